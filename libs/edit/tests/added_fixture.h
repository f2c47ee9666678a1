// Documents the added-item tests build: the pages of `pages_doc`, item
// streams made from their `LVAdded` text, and a face that stands in for the Arabic
// one with glyphs the test can predict.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "cos/document.h"
#include "edit/added.h"
#include "pages_doc.h"
#include "platform/text.h"
#include "syntax.h"

namespace tavrel::edit::added::testing {

using cos::testing::parse;

struct AddedDoc {
  explicit AddedDoc(std::size_t count, std::string_view extra = "") : doc(edit::testing::pages_doc(count, extra)) {}

  // An item stream under `num` whose LVAdded is the given dictionary text.
  void item(std::uint32_t num, std::string_view params, std::string_view mark = "/Added") {
    const cos::Object p = parse(params);
    cos::Dict dict;
    dict.set("LVMark", parse(mark));
    dict.set("LVAdded", p);
    doc.set(num, 0, cos::Object(cos::Stream::flate(std::move(dict), std::string_view("q Q\n"))));
  }
  void set_page(std::size_t i, std::string_view text) { doc.set(static_cast<std::uint32_t>(100 + i), 0, parse(text)); }
  cos::Object page(std::size_t i) const { return *doc.get(static_cast<std::uint32_t>(100 + i)); }
  // An image XObject of 2 by 2 samples under `num`.
  void image(std::uint32_t num) {
    const cos::Object dict =
        parse("<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 >>");
    doc.set(num, 0, cos::Object(cos::Stream::flate(*dict.as_dict(), std::string_view("\x00\xff\xff\x00", 4))));
  }
  // The decoded data of a stream object.
  std::string data(cos::ObjRef ref) const {
    const auto object = doc.get(ref.num);
    const auto bytes = object->as_stream()->decoded();
    return std::string(bytes->begin(), bytes->end());
  }

  cos::Document doc = cos::Document::new_empty();
};

// Every character of the Arabic range (and what `extra` names) is one
// cluster of one glyph whose id is the code point, half an em wide, drawn
// as a square; a space is a glyph without outline. Shaping lays a
// right-to-left text out reversed, as a shaper does.
inline ArabicFace fake_face(std::u32string extra = U" ") {
  ArabicFace face;
  face.has = [extra](char32_t c) { return in_arabic_range(c) || extra.find(c) != std::u32string::npos; };
  face.shape = [has = face.has](std::string_view text,
                                bool rtl) -> std::expected<std::vector<fonts::ShapedCluster>, fonts::GlyphError> {
    std::vector<fonts::ShapedCluster> out;
    for (const char32_t c : platform::decode_utf8_lossy(text)) {
      if (!has(c)) return std::unexpected(fonts::GlyphError::Unusable);
      fonts::ShapedCluster cluster;
      cluster.glyphs.push_back(fonts::ShapedGlyph{static_cast<std::uint32_t>(c), 0, 0});
      platform::append_utf8(cluster.text, c);
      cluster.advance = 0.5;
      out.push_back(std::move(cluster));
    }
    if (rtl) std::reverse(out.begin(), out.end());
    return out;
  };
  face.glyph = [](std::uint32_t id) -> std::expected<fonts::GlyphOutline, fonts::GlyphError> {
    fonts::GlyphOutline o;
    o.advance = 0.5;
    if (id == ' ') {
      o.max_x = 0.5;
      return o;
    }
    o.contours.push_back({{0.1, 0}, {0.4, 0}, {0.4, 0.5}, {0.1, 0.5}});
    o.min_x = 0.1;
    o.max_x = 0.4;
    o.max_y = 0.5;
    return o;
  };
  return face;
}

// A build without the Arabic face.
inline ArabicFace no_face() {
  ArabicFace face;
  face.has = [](char32_t) { return false; };
  face.shape = [](std::string_view, bool) -> std::expected<std::vector<fonts::ShapedCluster>, fonts::GlyphError> {
    return std::unexpected(fonts::GlyphError::NoFace);
  };
  face.glyph = [](std::uint32_t) -> std::expected<fonts::GlyphOutline, fonts::GlyphError> {
    return std::unexpected(fonts::GlyphError::NoFace);
  };
  return face;
}

}  // namespace tavrel::edit::added::testing
