// Reads for the scans of signature validation over many objects.
#pragma once

#include <cstdint>
#include <optional>

#include "cos/document.h"

namespace tavrel::sign::pdf {

// What the document holds in memory already (its edits above all) shared as
// it is; anything else read through one ObjectReader, made at the first such
// read. A reader copies the document's edits, which after an import of
// hundreds of thousands of comments are tens of megabytes: a scan that finds
// everything in memory makes no copy.
class ScanReader {
 public:
  explicit ScanReader(const cos::Document& doc) : doc_(doc) {}

  cos::CosResult<cos::SharedObject> try_get(std::uint32_t num) {
    if (auto in_memory = doc_.held(num)) return std::move(*in_memory);
    if (!reader_) reader_.emplace(doc_.object_reader());
    return reader_->try_get(num);
  }

 private:
  const cos::Document& doc_;
  std::optional<cos::ObjectReader> reader_;
};

}  // namespace tavrel::sign::pdf
