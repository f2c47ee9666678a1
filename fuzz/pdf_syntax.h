// A PDF object from fixed syntax, for the fuzz targets that build their
// documents around the input.
#pragma once

#include <cstdint>
#include <string_view>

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

}  // namespace tavrel::fuzz
