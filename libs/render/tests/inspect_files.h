// Small PDF files for the inspector's tests, and the two views over them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "cos/document.h"
#include "render/fallback_structure.h"
#include "render/inspector.h"
#include "render/lazy_structure.h"
#include "test_file.h"

namespace tavrel::render::testing {

enum class Reader { Lazy, Fallback };

inline std::string reader_name(const ::testing::TestParamInfo<Reader>& info) {
  return info.param == Reader::Lazy ? "Lazy" : "Fallback";
}

// A file of the objects (number to body) with a cross-reference table; the
// catalog is object 1 unless the trailer entries say otherwise.
inline cos::SharedBuffer pdf_file(const std::map<std::uint32_t, std::string>& objects,
                                  const std::string& trailer = "/Root 1 0 R") {
  cos::testing::TestFile f;
  for (const auto& [num, body] : objects) f.object(num, body);
  const std::uint32_t size = objects.empty() ? 1 : objects.rbegin()->first + 1;
  f.xref_table("/Size " + std::to_string(size) + " " + trailer);
  return f.buffer();
}

// The view of one reader over the bytes; fails the test when it cannot open.
inline std::unique_ptr<structure::Structure> open_view(const cos::SharedBuffer& bytes, Reader reader) {
  if (reader == Reader::Lazy) {
    auto doc = cos::Document::open_with_stream_limit(bytes, std::nullopt, inspect::kInspectStreamLimit);
    if (!doc) {
      ADD_FAILURE() << doc.error().display();
      return nullptr;
    }
    EXPECT_TRUE(doc->repair_notes().empty()) << doc->repair_notes().front();
    auto view = structure::LazyStructure::create(std::move(*doc));
    if (!view) {
      ADD_FAILURE() << view.error().display();
      return nullptr;
    }
    return std::make_unique<structure::LazyStructure>(std::move(*view));
  }
  auto view = structure::FallbackStructure::open(bytes, std::nullopt, inspect::kInspectStreamLimit);
  if (!view) {
    ADD_FAILURE() << view.error();
    return nullptr;
  }
  return std::move(*view);
}

// A page tree (object 2) over the given page objects, each "<< /Type /Page
// /Parent 2 0 R ... >>" with its extra entries; a catalog (object 1) with
// its extra entries.
inline std::map<std::uint32_t, std::string> document_objects(const std::map<std::uint32_t, std::string>& pages,
                                                             const std::string& catalog_extra = "") {
  std::map<std::uint32_t, std::string> objects;
  objects[1] = "<< /Type /Catalog /Pages 2 0 R " + catalog_extra + " >>";
  std::string kids;
  for (const auto& [num, extra] : pages) {
    kids += std::to_string(num) + " 0 R ";
    objects[num] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + extra + " >>";
  }
  objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
  return objects;
}

}  // namespace tavrel::render::testing
