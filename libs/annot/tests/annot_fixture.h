// Small documents for the annotation tests, built with the object layer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cos/document.h"

namespace tavrel::annot::testing {

using cos::Array;
using cos::Dict;
using cos::Object;
using cos::ObjRef;

inline ObjRef ref(std::uint32_t num) { return ObjRef{num, 0}; }

// The lines of a content text, without their line feeds.
inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t lf = text.find('\n', start);
    out.push_back(text.substr(start, lf - start));
    start = lf + 1;
  }
  return out;
}

// A document whose page tree (object 1) holds `count` Letter pages.
struct Pages {
  cos::Document doc = cos::Document::new_empty();
  std::vector<ObjRef> pages;

  explicit Pages(std::size_t count) {
    Array kids;
    for (std::size_t i = 0; i < count; ++i) {
      const ObjRef page =
          ref(doc.add(Dict{{"Type", Object::name("Page")},
                           {"Parent", Object(ref(1))},
                           {"MediaBox", Object(Array{Object(0), Object(0), Object(612), Object(792)})}}));
      pages.push_back(page);
      kids.emplace_back(page);
    }
    doc.set(1, 0,
            Dict{{"Type", Object::name("Pages")},
                 {"Kids", Object(std::move(kids))},
                 {"Count", Object(static_cast<std::int64_t>(count))}});
  }

  // A copy of the page's dictionary.
  Dict page(std::size_t i) const { return *doc.get(pages[i])->dict_of(); }
};

}  // namespace tavrel::annot::testing
