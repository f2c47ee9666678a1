// A PDF object from fixed syntax, for the fuzz targets that build their
// documents around the input.
#pragma once

#include <string_view>

#include "cos/object.h"
#include "cos/parser.h"

namespace tavrel::fuzz {

// The object the text spells; null when it spells none.
inline cos::Object parsed(std::string_view text) {
  cos::parser::Lexer lexer(cos::parser::as_bytes(text), 0);
  auto object = lexer.object();
  return object ? std::move(*object) : cos::Object();
}

}  // namespace tavrel::fuzz
