// The page the content-editing fuzz targets build around their input: the
// input is drawn by two forms (7 and 8, the second with resources, so they can
// draw each other) and, cut in two, as the contents (9 and 10) of the one page
// (11) under the page tree (1). Also the small grey image they may draw.
#pragma once

#include <cstdint>

#include "cos/document.h"

namespace tavrel::fuzz {

// A 2 × 2 grey image under that number.
inline void add_gray_image(cos::Document& doc, std::uint32_t num) {
  const auto name = [](std::string_view n) { return cos::Object::name(n); };
  doc.set(num, 0,
          cos::Object(cos::Stream::from_raw(cos::Dict{{"Type", name("XObject")},
                                                      {"Subtype", name("Image")},
                                                      {"Width", 2},
                                                      {"Height", 2},
                                                      {"ColorSpace", name("DeviceGray")},
                                                      {"BitsPerComponent", 8}},
                                            cos::Buffer(4, 0x80))));
}

inline void add_page_with_forms(cos::Document& doc, const cos::Buffer& content, const cos::Dict& resources) {
  const auto name = [](std::string_view n) { return cos::Object::name(n); };
  for (std::uint32_t form : {7u, 8u}) {
    cos::Dict dict{{"Type", name("XObject")},
                   {"Subtype", name("Form")},
                   {"BBox", cos::Object(cos::Array{0, 0, 100, 100})},
                   {"Matrix", cos::Object(cos::Array{0.5, 0, 0, 0.5, 10, form})}};
    if (form == 8) dict.set("Resources", cos::Object(resources));
    doc.set(form, 0, cos::Object(cos::Stream::from_raw(std::move(dict), content)));
  }
  const std::size_t half = content.size() / 2;
  doc.set(9, 0, cos::Object(cos::Stream::from_raw({}, cos::Buffer(content.begin(), content.begin() + half))));
  doc.set(10, 0, cos::Object(cos::Stream::from_raw({}, cos::Buffer(content.begin() + half, content.end()))));
  doc.set(11, 0,
          cos::Dict{{"Type", name("Page")},
                    {"Parent", cos::Object(cos::ObjRef{1, 0})},
                    {"Resources", cos::Object(resources)},
                    {"Contents", cos::Object(cos::Array{cos::ObjRef{9, 0}, cos::ObjRef{10, 0}})}});
  doc.set(1, 0,
          cos::Dict{{"Type", name("Pages")}, {"Kids", cos::Object(cos::Array{cos::ObjRef{11, 0}})}, {"Count", 1}});
}

}  // namespace tavrel::fuzz
