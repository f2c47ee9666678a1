// The generated 10,000-field form that the form benchmarks share, written
// once per program into a private folder.
#pragma once

#include <string>

#include "bench_files.h"

namespace tavrel::bench {

inline constexpr int kFormPages = 100;
inline constexpr int kFieldsPerPage = 100;

// 100 pages (or `pages`), each with a parent field "pN" of 100 text fields merged with
// their widgets (every fourth with a number format and a range check), laid
// out in rows, and the page's /Tabs /R.
inline Buffer make_form(int pages = kFormPages) {
  Document d = Document::new_empty();
  Array kids, top;
  for (int p = 0; p < pages; ++p) {
    const std::uint32_t page = d.add(Dict{});
    const std::uint32_t parent = d.add(Dict{});
    Array annots, fields;
    for (int i = 0; i < kFieldsPerPage; ++i) {
      const double x = 36 + (i % 5) * 110, y = 740 - (i / 5) * 34;
      Dict field{{"Type", Object::name("Annot")},
                 {"Subtype", Object::name("Widget")},
                 {"T", Object::string(std::string("f") + std::to_string(i))},
                 {"Parent", Object(ObjRef{parent, 0})},
                 {"P", Object(ObjRef{page, 0})},
                 {"V", Object::string(std::string("value ") + std::to_string(i))},
                 {"Rect", Object(Array{Object(x), Object(y), Object(x + 100), Object(y + 20)})}};
      if (i % 4 == 0)
        field.set("AA", Object(Dict{{"F", Object(Dict{{"S", Object::name("JavaScript")},
                                                      {"JS", Object::string("AFNumber_Format(2,0,0,0,\"\",true);")}})},
                                    {"V", Object(Dict{{"S", Object::name("JavaScript")},
                                                      {"JS", Object::string("AFRange_Validate(true,0,true,99);")}})}}));
      const ObjRef ref{d.add(std::move(field)), 0};
      annots.emplace_back(ref);
      fields.emplace_back(ref);
    }
    d.set(parent, 0,
          Object(Dict{{"T", Object::string(std::string("p") + std::to_string(p))},
                      {"FT", Object::name("Tx")},
                      {"DA", Object::string("/Helv 10 Tf 0 g")},
                      {"Kids", Object(std::move(fields))}}));
    d.set(page, 0,
          Object(Dict{{"Type", Object::name("Page")},
                      {"Parent", Object(ObjRef{1, 0})},
                      {"MediaBox", Object(Array{Object(0), Object(0), Object(612), Object(792)})},
                      {"Tabs", Object::name("R")},
                      {"Annots", Object(std::move(annots))}}));
    kids.emplace_back(ObjRef{page, 0});
    top.emplace_back(ObjRef{parent, 0});
  }
  d.set(1, 0,
        Object(Dict{{"Type", Object::name("Pages")}, {"Kids", Object(std::move(kids))}, {"Count", Object(pages)}}));
  d.update_dict(2, 0, [&](Dict& catalog) {
     catalog.set("AcroForm", Object(Dict{{"Fields", Object(std::move(top))}}));
   }).value();
  return cos::writer::write_full(d, {}).value();
}

inline const Sample& form_sample() {
  static const Sample s([] { return make_form(); });
  return s;
}

}  // namespace tavrel::bench
