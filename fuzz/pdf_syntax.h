// A PDF object from fixed syntax, for the fuzz targets that build their
// documents around the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "cos/object.h"
#include "cos/parser.h"

namespace tavrel::fuzz {

// The object the text spells; null when it spells none.
inline cos::Object parsed(std::string_view text) {
  cos::parser::Lexer lexer(cos::parser::as_bytes(text), 0);
  auto object = lexer.object();
  return object ? std::move(*object) : cos::Object();
}

// The objects the bytes spell one after another, at most `limit`, a byte
// passed over wherever none starts; each with the offset just past it.
inline std::vector<std::pair<cos::Object, std::uint64_t>> objects(cos::parser::ByteSpan bytes, std::size_t limit) {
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
    out.emplace_back(std::move(*object), lexer.pos());
  }
  return out;
}

}  // namespace tavrel::fuzz
