// Objects written in PDF syntax for the tests of the libraries above the
// object layer, and a text snapshot of a document's changes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "cos/document.h"
#include "cos/parser.h"
#include "cos/writer.h"

namespace tavrel::cos::testing {

inline Object parse(std::string_view text) {
  parser::Lexer lexer(parser::as_bytes(text), 0);
  auto object = lexer.object();
  EXPECT_TRUE(object) << text;
  return object ? std::move(*object) : Object();
}

// The edited objects and the trailer, as text: equal snapshots mean that
// nothing was changed in between.
inline std::string snapshot(const Document& doc) {
  std::string out = writer::to_pdf(Object(doc.trailer()));
  for (std::uint32_t num : doc.modified_objects())
    out += "\n" + std::to_string(num) + ": " + writer::to_pdf(*doc.get(num));
  return out;
}

}  // namespace tavrel::cos::testing
