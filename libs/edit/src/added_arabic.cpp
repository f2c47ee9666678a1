/*
 * Turns laid-out lines that mix Arabic and Western pieces into page content, drawing Arabic
 * clusters with generated Type 3 fonts and the rest with a standard font. It passes over the same
 * lines twice: first to collect distinct clusters, load their outlines and store the fonts, then
 * to place the text, finding a cluster's font and code again through its key. The entry points
 * feed one another, from box to wrapped lines to laid lines to content. Errors are returned before
 * the document, the font dictionary or the content is touched.
 */
#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "added_internal.h"
#include "edit/added.h"
#include "edit/text/type3.h"
#include "fonts/written.h"

namespace tavrel::edit::added {
namespace {

// Clusters are the same when text, glyphs (ids and offsets, bit for bit)
// and advance are.
std::string cluster_key(const fonts::ShapedCluster& c) {
  std::string key = c.text;
  key.push_back('\0');
  const auto put = [&](std::uint64_t v) {
    for (int i = 0; i < 8; ++i) key.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  // Bit patterns are compared rather than values, so 0.0 and -0.0 give different keys and cost one
  // extra glyph.
  put(std::bit_cast<std::uint64_t>(c.advance));
  for (const fonts::ShapedGlyph& g : c.glyphs) {
    put(g.id);
    put(std::bit_cast<std::uint64_t>(g.x));
    put(std::bit_cast<std::uint64_t>(g.y));
  }
  return key;
}

struct Box {
  double llx = 0;
  double lly = 0;
  double urx = 0;
  double ury = 0;
};

// The glyph procedure of one cluster and its box in glyph space.
std::string procedure(const fonts::ShapedCluster& cluster, const std::map<std::uint32_t, fonts::GlyphOutline>& outlines,
                      Box& box) {
  // Inverted infinities let the first outline with contours set all four bounds. A cluster without
  // ink leaves min_x above max_x, and its box stays zero.
  double min_x = std::numeric_limits<double>::infinity();
  double min_y = min_x;
  double max_x = -min_x;
  double max_y = -min_x;
  std::string path;
  for (const fonts::ShapedGlyph& g : cluster.glyphs) {
    const fonts::GlyphOutline& o = outlines.at(g.id);
    if (o.contours.empty()) continue;
    min_x = std::min(min_x, o.min_x + g.x);
    min_y = std::min(min_y, o.min_y + g.y);
    max_x = std::max(max_x, o.max_x + g.x);
    max_y = std::max(max_y, o.max_y + g.y);
    for (const fonts::Contour& contour : o.contours) {
      for (std::size_t i = 0; i < contour.size(); ++i)
        path += fmt::format("{} {} {}\n", n((contour[i].x + g.x) * 1000), n((contour[i].y + g.y) * 1000),
                            i == 0 ? "m" : "l");
      path += "h\n";
    }
  }
  box = {};
  if (min_x <= max_x) {
    // Rounded outwards so that the box still encloses the ink: 0.0123 to 0.5678 em becomes 12 to
    // 568.
    box = {std::floor(min_x * 1000), std::floor(min_y * 1000), std::ceil(max_x * 1000), std::ceil(max_y * 1000)};
  }
  // The d1 operator has to come before the path. It makes the glyph take its colour from the text
  // being drawn, so the colour set after BT also applies to Arabic. A blank cluster still needs
  // this line for its advance.
  std::string p =
      fmt::format("{} 0 {} {} {} {} d1\n", n(cluster.advance * 1000), n(box.llx), n(box.lly), n(box.urx), n(box.ury));
  // One f fills the contours of all the cluster's glyphs together by the nonzero winding rule, so
  // the contours' directions decide what is ink and what is hole.
  if (!path.empty()) {
    p += path;
    p += "f\n";
  }
  return p;
}

}  // namespace

EditResult<void> draw_laid_arabic(cos::Document& doc, const Content::Text& box, const std::vector<LaidLine>& laid,
                                  const cos::Dict& existing, cos::Dict& fonts, std::string& content,
                                  const ArabicFace& face) {
  // Distinct clusters in order of first appearance.
  std::unordered_map<std::string, std::size_t> index_of;
  // Points into `laid`, which must stay unchanged meanwhile. A cluster is appended only when its
  // key is new, so its number in index_of is its position here: clusters A, B, A give A 0 and B 1.
  std::vector<const fonts::ShapedCluster*> distinct;
  for (const LaidLine& line : laid)
    for (const Piece& piece : line.pieces)
      if (const auto* arabic = std::get_if<Piece::Arabic>(&piece.part))
        for (const fonts::ShapedCluster& cluster : arabic->clusters)
          if (index_of.emplace(cluster_key(cluster), distinct.size()).second) distinct.push_back(&cluster);

  // Every outline first, so that a failure leaves everything as it was.
  std::map<std::uint32_t, fonts::GlyphOutline> outlines;
  for (const fonts::ShapedCluster* cluster : distinct) {
    for (const fonts::ShapedGlyph& g : cluster->glyphs) {
      if (outlines.contains(g.id)) continue;
      if (!face.glyph) return std::unexpected(no_arabic_face());
      auto outline = face.glyph(g.id);
      if (!outline) return std::unexpected(arabic_error(outline.error(), cluster->text));
      outlines.emplace(g.id, std::move(*outline));
    }
  }

  // Names in either dictionary count as used, so a new font can't replace an entry of `fonts` or
  // share a name with one in `existing`.
  std::unordered_set<std::string> taken;
  for (const auto& [key, value] : existing) taken.insert(key);
  for (const auto& [key, value] : fonts) taken.insert(key);

  std::vector<std::string> font_names;
  for (std::size_t first = 0; first < distinct.size(); first += kArabicGlyphs) {
    const std::size_t count = std::min(kArabicGlyphs, distinct.size() - first);
    text::Type3Glyphs glyphs;
    std::vector<std::pair<std::uint8_t, std::string>> codes;
    // Starts as a zero box, so the font's box contains the origin even when all its glyphs lie to
    // one side of it.
    Box bbox;
    for (std::size_t i = 0; i < count; ++i) {
      const fonts::ShapedCluster& cluster = *distinct[first + i];
      Box glyph_box;
      const std::string proc = procedure(cluster, outlines, glyph_box);
      // Type3Glyphs::add numbers glyphs from 1 by itself. It must be called once per cluster in
      // this order to agree with the code i + 1 recorded below for the ToUnicode map.
      glyphs.add(doc.add(cos::Object(cos::Stream::flate({}, proc))), cluster.advance);
      bbox = {std::min(bbox.llx, glyph_box.llx), std::min(bbox.lly, glyph_box.lly), std::max(bbox.urx, glyph_box.urx),
              std::max(bbox.ury, glyph_box.ury)};
      codes.emplace_back(static_cast<std::uint8_t>(i + 1), cluster.text);
    }
    const std::uint32_t cmap = doc.add(cos::Object(cos::Stream::flate({}, text::to_unicode_map(codes))));
    const std::uint32_t descriptor = text::add_type3_descriptor(doc, "Arabic", "Arabic", 4);
    cos::Array box_numbers{cos::Object(bbox.llx), cos::Object(bbox.lly), cos::Object(bbox.urx), cos::Object(bbox.ury)};
    const std::uint32_t font_num = doc.add(
        cos::Object(text::type3_font_dict(std::nullopt, descriptor, std::move(box_numbers), std::move(glyphs), cmap)));

    const std::string plain = fmt::format("LVAr{}", font_num);
    std::string name = plain;
    for (std::uint64_t k = 1; taken.contains(name); ++k) name = fmt::format("{}_{}", plain, k);
    taken.insert(name);
    fonts.set(name, cos::Object(cos::ObjRef{font_num, 0}));
    font_names.push_back(std::move(name));
  }

  const std::string standard = standard_font_name(box);
  const double left = std::min(box.rect[0], box.rect[2]);
  const double right = std::max(box.rect[0], box.rect[2]);
  const double top = std::max(box.rect[1], box.rect[3]);
  const double w = right - left;
  content += fmt::format("BT {}\n", rgb(box.color));
  for (std::size_t i = 0; i < laid.size(); ++i) {
    const LaidLine& line = laid[i];
    // The first baseline lies 0.95 of the size below the top and later ones follow 1.2 sizes
    // apart: at size 10 and top 700, they are 690.5, 678.5 and so on.
    const double y = top - (1.2 * static_cast<double>(i) + 0.95) * box.size;
    const auto gaps = static_cast<double>(std::count(line.text.begin(), line.text.end(), ' '));
    // Justified lines share their slack among the spaces, except the last line: width 200, text
    // 180 and 4 spaces give 5 each. A line wider than the box gets 0 rather than negative spacing.
    const double tw = box.align == 3 && i + 1 < laid.size() && gaps > 0 ? std::max(w - line.width, 0.0) / gaps : 0;
    double x = left;
    switch (box.align) {
      case 1: x = left + (w - line.width) * 0.5; break;
      case 2: x = right - line.width; break;
      // Pieces are placed from left to right even in a right-to-left line, so its start is found
      // by going back from the right edge by the stretched width. With right 300, text 180 and 4
      // gaps of 5, that is 100.
      case 3: x = line.rtl ? right - line.width - gaps * tw : left; break;
      default: break;
    }
    std::optional<std::string_view> selected;
    for (const Piece& piece : line.pieces) {
      if (const auto* arabic = std::get_if<Piece::Arabic>(&piece.part)) {
        for (const fonts::ShapedCluster& cluster : arabic->clusters) {
          // The first pass registered every cluster of these lines, so the lookup succeeds.
          // Dividing by kArabicGlyphs gives the font and the remainder plus 1 the code, matching
          // the order in which the fonts were filled.
          const std::size_t index = index_of.at(cluster_key(cluster));
          const std::string& font = font_names[index / kArabicGlyphs];
          if (selected != font) {
            content += fmt::format("/{} {} Tf ", font, n(box.size));
            selected = font;
          }
          const char code = static_cast<char>(index % kArabicGlyphs + 1);
          // Each cluster gets its own absolute position, so a Tw left from a Western piece can't
          // shift the next one. The extra space width is therefore added to x by hand.
          content += fmt::format("1 0 0 1 {} {} Tm {} Tj\n", n(x), n(y), fonts::literal(std::string_view(&code, 1)));
          x += cluster.advance * box.size + (cluster.text == " " ? tw : 0);
        }
      } else {
        const std::string& text = std::get<Piece::Latin>(piece.part).text;
        content += fmt::format("/{} {} Tf {} Tw 1 0 0 1 {} {} Tm {} Tj\n", standard, n(box.size), n(tw), n(x), n(y),
                               fonts::literal(fonts::win_ansi(text)));
        selected = standard;
        // Repeats in x what the viewer does with Tw, so that a following piece starts where this
        // text ends.
        x += western_width(box, text) + tw * static_cast<double>(std::count(text.begin(), text.end(), ' '));
      }
    }
  }
  content += "ET\n";
  return {};
}

EditResult<void> draw_arabic(cos::Document& doc, const Content::Text& box, const cos::Dict& existing, cos::Dict& fonts,
                             std::string& content, const ArabicFace& face) {
  return draw_arabic_lines(doc, box, wrapped(box, face), existing, fonts, content, face);
}

EditResult<void> draw_arabic_lines(cos::Document& doc, const Content::Text& box, const std::vector<Line>& lines,
                                   const cos::Dict& existing, cos::Dict& fonts, std::string& content,
                                   const ArabicFace& face) {
  std::vector<LaidLine> laid;
  laid.reserve(lines.size());
  for (const Line& line : lines) {
    // Wrapping keeps only text and direction, so the lines are laid out again here. Collecting all
    // of them before drawing means that a line that fails leaves no half-drawn box.
    auto layout = arabic_layout(box, line.text, line.rtl, face);
    if (!layout) return std::unexpected(layout.error());
    laid.push_back(LaidLine{line.text, line.rtl, std::move(layout->pieces), layout->width});
  }
  return draw_laid_arabic(doc, box, laid, existing, fonts, content, face);
}

}  // namespace tavrel::edit::added
