// Tagged documents for the tests: three pages (objects 3, 4 and 5 are pages
// 1 to 3), a catalog whose /StructTreeRoot is 10 0 R unless told otherwise,
// and the structure objects given in PDF syntax; written by our writer and
// opened again from the bytes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "a11y/structure.h"
#include "cos/writer.h"
#include "syntax.h"

namespace tavrel::a11y::testing {

using Objects = std::vector<std::pair<std::uint32_t, std::string>>;

inline cos::SharedBuffer tagged_bytes(const Objects& objects, std::string_view catalog = "/StructTreeRoot 10 0 R") {
  cos::Document doc = cos::Document::new_empty();
  doc.set(1, 0, cos::testing::parse("<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>"));
  doc.set(2, 0, cos::testing::parse("<< /Type /Catalog /Pages 1 0 R " + std::string(catalog) + " >>"));
  for (std::uint32_t n = 3; n <= 5; ++n)
    doc.set(n, 0, cos::testing::parse("<< /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] >>"));
  for (const auto& [num, text] : objects) doc.set(num, 0, cos::testing::parse(text));
  auto bytes = cos::writer::write_full(doc, {});
  EXPECT_TRUE(bytes);
  return std::make_shared<const cos::Buffer>(bytes ? std::move(*bytes) : cos::Buffer{});
}

inline cos::Document tagged(const Objects& objects, std::string_view catalog = "/StructTreeRoot 10 0 R") {
  auto doc = cos::Document::open(tagged_bytes(objects, catalog));
  EXPECT_TRUE(doc);
  return doc ? std::move(*doc) : cos::Document::new_empty();
}

// The thirteen structure rules.
inline std::set<Rule> structure_rules() {
  std::set<Rule> rules;
  for (std::size_t n = Rule::FiguresAltText; n <= Rule::HeadingNesting; ++n) rules.insert(Rule::at(n));
  return rules;
}

inline structure::Results check(const cos::Document& doc, const std::set<Rule>& rules = structure_rules()) {
  return structure::run(doc, model::pages(doc), rules);
}

// "<< /Type /StructTreeRoot /K [11 0 R 12 0 R ...] >>" for objects first..last.
inline std::string root_over(std::uint32_t first, std::uint32_t last, std::string_view extra = "") {
  std::string kids;
  for (std::uint32_t n = first; n <= last; ++n) kids += std::to_string(n) + " 0 R ";
  return "<< /Type /StructTreeRoot /K [" + kids + "] " + std::string(extra) + " >>";
}

}  // namespace tavrel::a11y::testing
