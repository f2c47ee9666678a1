// The document the page-mark and added-item tests start from: `count` pages
// of 600 by 800 points, each drawn by one stream of its own (object
// 10 + page), with the page objects 100 + page; `extra` adds entries to
// every page.
#pragma once

#include <string>
#include <string_view>

#include "cos/document.h"
#include "syntax.h"

namespace tavrel::edit::testing {

inline cos::Document pages_doc(std::size_t count, std::string_view extra = "") {
  using cos::testing::parse;
  cos::Document doc = cos::Document::new_empty();
  std::string kids;
  for (std::size_t i = 0; i < count; ++i) {
    const auto stream = static_cast<std::uint32_t>(10 + i);
    const auto page = static_cast<std::uint32_t>(100 + i);
    doc.set(stream, 0, cos::Object(cos::Stream::from_raw({}, cos::Buffer{'0', ' ', 'g', '\n'})));
    doc.set(page, 0,
            parse("<< /Type /Page /Parent 1 0 R /MediaBox [0 0 600 800] " + std::string(extra) + " /Contents " +
                  std::to_string(stream) + " 0 R >>"));
    kids += std::to_string(page) + " 0 R ";
  }
  doc.set(1, 0, parse("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>"));
  doc.set(2, 0, parse("<< /Type /Catalog /Pages 1 0 R >>"));
  doc.trailer_mut().set("Root", cos::Object(cos::ObjRef{2, 0}));
  return doc;
}

}  // namespace tavrel::edit::testing
