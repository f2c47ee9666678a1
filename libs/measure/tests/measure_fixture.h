// Small documents and PDF values for the measuring tests.
#pragma once

#include <string_view>

#include "annot_fixture.h"
#include "cos/parser.h"

namespace tavrel::measure::testing {

using annot::testing::Pages;
using cos::Array;
using cos::Dict;
using cos::Object;
using cos::ObjRef;

// A value written in PDF syntax.
inline Object pdf(std::string_view text) {
  cos::parser::Lexer lexer(cos::parser::as_bytes(text), 0);
  auto object = lexer.object();
  return object ? std::move(*object) : Object();
}

// Changes the page's own dictionary.
inline void edit_page(Pages& doc, std::size_t i, std::string_view key, Object value) {
  (void)doc.doc.update_dict(doc.pages[i].num, doc.pages[i].gen, [&](Dict& d) { d.set(key, std::move(value)); });
}

}  // namespace tavrel::measure::testing
