// A PDF object from fixed syntax, for the fuzz targets that build their
// documents around the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "cos/document.h"
#include "cos/object.h"
#include "cos/parser.h"

namespace tavrel::fuzz {

// The object the text spells; null when it spells none.
inline cos::Object parsed(std::string_view text) {
  cos::parser::Lexer lexer(cos::parser::as_bytes(text), 0);
  auto object = lexer.object();
  return object ? std::move(*object) : cos::Object();
}

// The input read as a sequence of objects stored under `first`, `first` + 1,
// ... (at most 4,096); reading stops at the first bytes that are no object.
inline void set_objects(cos::Document& doc, std::string_view input, std::uint32_t first) {
  cos::parser::Lexer lexer(cos::parser::as_bytes(input), 0);
  for (std::uint32_t num = first; num < first + 4096; ++num) {
    lexer.skip_ws();
    if (lexer.at_end()) break;
    const std::uint64_t before = lexer.pos();
    auto object = lexer.object();
    if (!object || lexer.pos() == before) break;
    doc.set(num, 0, std::move(*object));
  }
}

// The objects the bytes spell one after another, at most `limit`, a byte
// passed over wherever none starts; each with the offset just past it.
// `take`, when given, may change each object read with the bytes after it
// (at the offset given) and answers how many of them it took: reading goes
// on after those.
inline std::vector<std::pair<cos::Object, std::uint64_t>> objects(
    cos::parser::ByteSpan bytes, std::size_t limit,
    const std::function<std::uint64_t(cos::Object&, std::uint64_t)>& take = {}) {
  cos::parser::Lexer lexer(bytes, 0);
  std::vector<std::pair<cos::Object, std::uint64_t>> out;
  while (out.size() < limit) {
    lexer.skip_ws();
    if (lexer.at_end()) break;
    const std::uint64_t before = lexer.pos();
    auto object = lexer.object();
    if (!object) {
      if (lexer.pos() == before) lexer.set_pos(before + 1);
      continue;
    }
    if (take) lexer.set_pos(lexer.pos() + take(*object, lexer.pos()));
    out.emplace_back(std::move(*object), lexer.pos());
  }
  return out;
}

// A two-page document around the read objects, stored as objects 5, 6, …
// in order: the first is the first page's /Annots as written, the second
// page's /Annots refers to it, and the second object is the first page's
// /Contents (a dictionary becomes a stream over `bytes`). Letter media boxes
// when asked.
inline cos::Document two_pages_around(const std::vector<cos::Object>& objects, const std::uint8_t* bytes,
                                      std::size_t size, bool media_box) {
  cos::Document doc = cos::Document::new_empty();
  cos::Array kids;
  for (int i = 0; i < 2; ++i) {
    cos::Dict page{{"Type", cos::Object::name("Page")}, {"Parent", cos::Object(cos::ObjRef{1, 0})}};
    if (media_box)
      page.set("MediaBox", cos::Object(cos::Array{cos::Object(0), cos::Object(0), cos::Object(612), cos::Object(792)}));
    kids.emplace_back(cos::ObjRef{doc.add(std::move(page)), 0});
  }
  doc.set(1, 0, cos::Dict{{"Type", cos::Object::name("Pages")}, {"Kids", cos::Object(kids)}, {"Count", 2}});
  for (std::size_t i = 0; i < objects.size(); ++i) {
    cos::Object object = objects[i];
    if (i == 1)
      if (const cos::Dict* dict = object.as_dict())
        object = cos::Stream::from_raw(*dict, cos::Buffer(bytes, bytes + size));
    doc.set(static_cast<std::uint32_t>(5 + i), 0, std::move(object));
  }
  if (objects.empty()) return doc;
  (void)doc.update_dict(kids[0].as_ref()->num, 0, [&](cos::Dict& d) {
    d.set("Annots", objects[0]);
    d.set("Contents", cos::Object(cos::ObjRef{6, 0}));
  });
  (void)doc.update_dict(kids[1].as_ref()->num, 0, [&](cos::Dict& d) {
    d.set("Annots", cos::Object(cos::ObjRef{5, 0}));
  });
  return doc;
}

}  // namespace tavrel::fuzz
