// The drawings the eraser's benchmarks erase: a Letter page holding one Ink
// annotation of one stroke, either zig-zagging across 500 points or along a
// sine with its points 0.0005 points apart.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>

#include "cos/document.h"
#include "cos/writer.h"

namespace tavrel::bench {

enum InkShape : int { ZigZag, Sine };

// The file of a page with one drawing of `points` points.
inline cos::SharedBuffer ink_drawing(std::uint64_t points, InkShape shape) {
  cos::Array stroke;
  stroke.reserve(points * 2);
  for (std::uint64_t i = 0; i < points; ++i) {
    const double t = static_cast<double>(i);
    if (shape == ZigZag) {
      stroke.emplace_back(cos::Object::real(i % 2 ? 550.0 : 50.0));
      stroke.emplace_back(cos::Object::real(100 + t * 500 / static_cast<double>(points)));
    } else {
      stroke.emplace_back(cos::Object::real(50 + t * 0.0005));
      stroke.emplace_back(cos::Object::real(400 + 100 * std::sin(t * 0.0005 / 20)));
    }
  }
  cos::Document d = cos::Document::new_empty();
  const std::uint32_t ink = d.add(cos::Dict{{"Type", cos::Object::name("Annot")},
                                            {"Subtype", cos::Object::name("Ink")},
                                            {"Rect", cos::Object(cos::Array{0, 0, 612, 792})},
                                            {"C", cos::Object(cos::Array{0, 0, 1})},
                                            {"InkList", cos::Object(cos::Array{cos::Object(std::move(stroke))})}});
  const std::uint32_t page = d.add(cos::Dict{{"Type", cos::Object::name("Page")},
                                             {"Parent", cos::Object(cos::ObjRef{1, 0})},
                                             {"MediaBox", cos::Object(cos::Array{0, 0, 612, 792})},
                                             {"Annots", cos::Object(cos::Array{cos::Object(cos::ObjRef{ink, 0})})}});
  d.set(1, 0,
        cos::Object(cos::Dict{{"Type", cos::Object::name("Pages")},
                              {"Kids", cos::Object(cos::Array{cos::Object(cos::ObjRef{page, 0})})},
                              {"Count", cos::Object(1)}}));
  return std::make_shared<const cos::Buffer>(*cos::writer::write_full(d, {}));
}

}  // namespace tavrel::bench
