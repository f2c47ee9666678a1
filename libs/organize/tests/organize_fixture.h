// Documents the tests fill object by object from PDF syntax, and the
// checks they share.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "cos/document.h"
#include "cos/parser.h"
#include "cos/writer.h"
#include "organize/pages.h"

namespace tavrel::organize::testing {

inline cos::Object parse(std::string_view text) {
  cos::parser::Lexer lexer(cos::parser::as_bytes(text), 0);
  auto object = lexer.object();
  EXPECT_TRUE(object) << text;
  return object ? std::move(*object) : cos::Object();
}

// A new document (object 1 the page-tree root, object 2 the catalog) in
// which the test sets objects from their syntax.
struct Doc {
  cos::Document doc = cos::Document::new_empty();

  Doc& obj(std::uint32_t num, std::string_view text) {
    doc.set(num, 0, parse(text));
    return *this;
  }
  // A flat tree of `count` pages, objects 3 onwards, each with /Tag n.
  static Doc flat(int count) {
    Doc d;
    std::string kids;
    for (int i = 0; i < count; ++i) {
      d.obj(3 + i, "<< /Type /Page /Parent 1 0 R /Tag " + std::to_string(i) + " >>");
      kids += std::to_string(3 + i) + " 0 R ";
    }
    d.obj(1, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>");
    return d;
  }

  std::string text(std::uint32_t num) const { return cos::writer::to_pdf(*doc.get(num)); }
  // The object numbers of the pages in walk order.
  std::vector<std::uint32_t> order() const {
    std::vector<std::uint32_t> out;
    const PageList list = walk(doc).value();
    for (const PageEntry& e : list) out.push_back(e.ref.num);
    return out;
  }
};

// The syntax of a dictionary or a value.
inline std::string syntax(const cos::Dict& dict) { return cos::writer::to_pdf(cos::Object(dict)); }
inline std::string syntax(const cos::Object* value) { return value ? cos::writer::to_pdf(*value) : "(none)"; }

// The edited objects and the trailer, as text: equal snapshots mean that
// nothing was changed in between.
inline std::string snapshot(const cos::Document& doc) {
  std::string out = cos::writer::to_pdf(cos::Object(doc.trailer()));
  for (std::uint32_t num : doc.modified_objects())
    out += "\n" + std::to_string(num) + ": " + cos::writer::to_pdf(*doc.get(num));
  return out;
}

}  // namespace tavrel::organize::testing
