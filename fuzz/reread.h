// What the fuzz targets that make documents do with each: write it in full
// and read its page list back.
#pragma once

#include <memory>

#include "cos/document.h"
#include "cos/writer.h"
#include "organize/pages.h"

namespace tavrel::fuzzing {

inline void write_and_reread(const cos::Document& doc) {
  auto written = cos::writer::write_full(doc, {});
  if (!written) return;
  auto again = cos::Document::open(std::make_shared<const cos::Buffer>(std::move(*written)));
  if (again) (void)organize::page_count(*again);
}

}  // namespace tavrel::fuzzing
