// The reading of document-information entries through the object layer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrel::cos {
class Document;
}

namespace tavrel::engine {

// The text of one entry of the trailer's Info dictionary, NUL characters
// removed and white space trimmed; none when absent, not text, or empty.
std::optional<std::string> info_entry(const cos::Document& doc, std::string_view key);

}  // namespace tavrel::engine
