// The XFA text that the template, the data and the opening read, with the
// warnings of packets that had to be left out of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "xfa/error.h"

namespace tavrel::cos {
class Document;
}

namespace tavrel::xfa {

struct FormText {
  // The packets joined; when that is not well-formed XML, the well-formed
  // template, datasets and form packets in a wrapper instead.
  std::string xml;
  // "the XFA {name} packet is not well-formed XML and was left out".
  std::vector<std::string> warnings;
  // The length of the joined packets.
  std::uint64_t bytes = 0;
  bool needs_rendering = false;
  bool has_fields = false;
};

// None without an XFA entry; the packet reader's errors.
XfaResult<std::optional<FormText>> form_text(const cos::Document& doc);

}  // namespace tavrel::xfa
