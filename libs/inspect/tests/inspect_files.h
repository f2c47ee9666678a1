// Small PDF files for the inspector's tests, and the two views over them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corpus.h"
#include "cos/document.h"
#include "inspect/fallback_structure.h"
#include "inspect/inspector.h"
#include "inspect/lazy_structure.h"
#include "test_file.h"

namespace tavrel::inspect::testing {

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

// The overview that the walk gives over a view, from pages labelled "1",
// "2", ... as the inspection starts them.
inline inspect::DocInfo walk(const structure::Structure& view, inspect::Scope scope = inspect::Scope::Full) {
  const inspect::Inspector in(view);
  inspect::DocInfo info;
  for (std::uint64_t i = 0; i < in.page_count(); ++i) {
    inspect::PageInfo page;
    page.label = std::to_string(i + 1);
    info.pages.push_back(std::move(page));
  }
  in.fill(info, scope);
  return info;
}

// The real-world files of the inspector's corpus tests: qpdf's and pdf.js's.
inline std::vector<std::filesystem::path> corpus_pdfs() {
  std::vector<std::filesystem::path> files = cos::testing::corpus_files("qpdf");
  const auto pdfjs = cos::testing::corpus_files("pdfjs");
  files.insert(files.end(), pdfjs.begin(), pdfjs.end());
  return files;
}

// The user password that a file's name carries ("enc-R2,V1,U=view,O=master.pdf").
inline std::optional<std::string> password_of(const std::filesystem::path& path) {
  const std::string name = path.stem().string();
  for (std::size_t at = 0; at < name.size();) {
    std::size_t end = name.find(',', at);
    if (end == std::string::npos) end = name.size();
    if (name.compare(at, 2, "U=") == 0) return name.substr(at + 2, end - at - 2);
    at = end + 1;
  }
  return std::nullopt;
}

}  // namespace tavrel::inspect::testing
