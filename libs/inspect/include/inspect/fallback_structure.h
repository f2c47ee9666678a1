// The inspector's second reader: a document read by the qpdf library, seen
// through the same `Structure` interface as the object-layer view. It serves
// files that the object layer reads only after repair, or not at all. qpdf
// and the libraries it needs are loaded the first time a view is opened.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "cos/bytes.h"
#include "inspect/structure.h"

namespace tavrel::inspect::structure {

class FallbackStructure : public Structure {
 public:
  // Reads the file from the shared bytes (kept alive by the view). Stream
  // data that the view decodes or hands out are held to `stream_limit`
  // bytes each. Fails with the reader's error text, or with the reason the
  // reader could not be loaded.
  static std::expected<std::unique_ptr<FallbackStructure>, std::string> open(cos::SharedBuffer bytes,
                                                                             const std::optional<std::string>& password,
                                                                             std::uint64_t stream_limit);

  // (Its get_object gives the object stored under exactly that number and
  // generation; a stored reference is followed.)

  // The data of the stream stored under `id`, decoded through all its
  // filters, at most `bound` bytes; or the decoder's error text.
  virtual std::expected<cos::Buffer, std::string> decoded_stream(ObjRef id, std::uint64_t bound) const = 0;
};

}  // namespace tavrel::inspect::structure
