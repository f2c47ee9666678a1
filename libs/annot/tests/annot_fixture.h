// Small documents for the annotation tests, built with the object layer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "annot/dict.h"
#include "cos/document.h"
#include "cos/parser.h"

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

  // Adds an object written in PDF syntax under the next free object number
  // (the first after the catalog, the page tree and the pages) and gives
  // its reference.
  ObjRef add(std::string_view text) {
    cos::parser::Lexer lexer(cos::parser::as_bytes(text), 0);
    auto object = lexer.object();
    return ref(doc.add(object ? std::move(*object) : Object()));
  }
  // Stores the page's /Annots as a direct array of these entries.
  void list(std::size_t i, Array entries) { (void)set_annots(doc, pages[i], std::move(entries)); }
  // A copy of the dictionary of an object.
  Dict dict(ObjRef r) const { return *doc.get(r)->dict_of(); }
  // The page's /Annots as object numbers (0 for a direct entry).
  std::vector<std::uint32_t> listed(std::size_t i) const {
    std::vector<std::uint32_t> out;
    const Dict dict = page(i);
    const Object* a = dict.get("Annots");
    if (!a || !a->as_array()) return out;
    for (const Object& entry : *a->as_array()) out.push_back(entry.as_ref() ? entry.as_ref()->num : 0);
    return out;
  }
};

}  // namespace tavrel::annot::testing
