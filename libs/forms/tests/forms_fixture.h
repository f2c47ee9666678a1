// Documents the form tests fill object by object from PDF syntax: pages at
// objects 100 onwards, the catalog (object 2) with a form whose /Fields the
// test gives, and the checks they share.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "cos/document.h"
#include "cos/writer.h"
#include "forms/field.h"
#include "syntax.h"

namespace tavrel::forms::testing {

using cos::testing::parse;
using cos::testing::snapshot;

struct Doc {
  cos::Document doc = cos::Document::new_empty();

  Doc& obj(std::uint32_t num, std::string_view text) {
    doc.set(num, 0, parse(text));
    return *this;
  }
  // A Flate stream of the data with the dictionary's entries.
  Doc& stream(std::uint32_t num, std::string_view data, std::string_view entries = "") {
    const cos::Object dict = parse("<< " + std::string(entries) + " >>");
    doc.set(num, 0, cos::Object(cos::Stream::flate(*dict.as_dict(), data)));
    return *this;
  }
  // One page per entry (object 100 + index), each with the entries given
  // (such as "/Annots [10 0 R]").
  Doc& pages(const std::vector<std::string>& entries) {
    std::string kids;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      obj(page(i), "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] " + entries[i] + " >>");
      kids += std::to_string(page(i)) + " 0 R ";
    }
    return obj(1, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(entries.size()) + " >>");
  }
  // The catalog with a form; `form` holds the form dictionary's entries.
  Doc& form(std::string_view entries) {
    return obj(2, "<< /Type /Catalog /Pages 1 0 R /AcroForm << " + std::string(entries) + " >> >>");
  }

  static std::uint32_t page(std::size_t index) { return static_cast<std::uint32_t>(100 + index); }
  std::string text(std::uint32_t num) const { return cos::writer::to_pdf(*doc.get(num)); }
};

inline std::vector<std::string> names(const std::vector<Field>& fields) {
  std::vector<std::string> out;
  for (const Field& f : fields) out.push_back(f.name);
  return out;
}

}  // namespace tavrel::forms::testing
