// A page of ten lines of 12 pt Helvetica for the recognition tests: the PDF,
// its render, and the words the page draws with the boxes of their ink in
// the render, so that what was recognised can be checked against them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ocr/ocr.h"
#include "pdf_fixture.h"
#include "render/page_renderer.h"

namespace tavrel::ocr::testing {

inline const std::vector<std::string>& text_lines() {
  static const std::vector<std::string> lines = {
      "The quick brown fox jumps over the lazy dog near the river.",
      "Invoices must be paid within 30 days of the date shown above.",
      "Please call our office on Monday, Tuesday or Friday morning.",
      "A scanned page becomes searchable when its words are found.",
      "Seven large boxes arrived at the station before noon today.",
      "Our team reviewed 128 contracts and signed most of them.",
      "Weather reports predict heavy rain across the northern hills.",
      "Every reader may borrow four books for up to two weeks.",
      "The museum opens at nine and closes early on public holidays.",
      "Thank you for choosing our service; we value your feedback.",
  };
  return lines;
}

// The page is as tall as the text needs, so that recognising it is quick.
inline constexpr double kPageWidth = 612, kPageHeight = 236;

inline std::string text_pdf() {
  std::string content = "BT\n/F1 12 Tf\n18 TL\n1 0 0 1 40 206 Tm\n";
  for (const std::string& line : text_lines()) content += "(" + line + ") Tj T*\n";
  content += "ET\n";
  return render::testing::one_page(content, "/MediaBox [0 0 612 236]",
                                   "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>");
}

struct Raster {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0, height = 0;
};

inline Raster render_page(const cos::SharedBuffer& bytes, std::size_t page, float scale) {
  render::PageRenderer renderer(bytes, render::RenderConfig{});
  render::raster::work_queue::Key key;
  key.page = page;
  key.scale = scale;
  render::RenderedPage rendered = renderer.render(key);
  Raster out;
  out.rgba.assign(rendered.pixels.bytes().begin(), rendered.pixels.bytes().end());
  out.width = rendered.width;
  out.height = rendered.height;
  return out;
}

// The words of the page, each with the box of its dark pixels in a raster
// at `scale`, found inside the word's glyph boxes.
inline std::vector<Word> source_words(const cos::SharedBuffer& bytes, const Raster& raster, float scale) {
  render::PageRenderer renderer(bytes, render::RenderConfig{});
  render::raster::work_queue::Key key;
  key.text = true;
  const render::RenderedPage rendered = renderer.render(key);
  std::vector<Word> words;
  if (!rendered.text) return words;
  const render::PageText& text = *rendered.text;
  // Words: runs of glyphs on one line, broken at blank glyphs and gaps.
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  for (std::size_t g = 0; g < text.size(); ++g) {
    const bool blank = text.glyphs()[g].text.find_first_not_of(" \t\u00a0") == std::string::npos;
    if (blank) continue;
    const bool starts =
        runs.empty() || runs.back().second != g || text.gaps()[g] || text.lines()[g] != text.lines()[g - 1];
    if (starts)
      runs.emplace_back(g, g + 1);
    else
      runs.back().second = g + 1;
  }
  for (const auto& [first, end] : runs) {
    Word word;
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (std::size_t g = first; g < end; ++g) {
      const render::TextGlyph& glyph = text.glyphs()[g];
      word.text += glyph.text;
      x0 = std::min(x0, glyph.rect.x0), y0 = std::min(y0, glyph.rect.y0);
      x1 = std::max(x1, glyph.rect.x1), y1 = std::max(y1, glyph.rect.y1);
    }
    // The ink inside the glyph boxes.
    const auto px = [&](float v, std::uint32_t limit) {
      return static_cast<std::uint32_t>(std::clamp(v * scale, 0.0f, static_cast<float>(limit)));
    };
    word.left = 1e9f, word.top = 1e9f, word.right = -1, word.bottom = -1;
    for (std::uint32_t y = px(y0, raster.height); y < px(y1, raster.height); ++y)
      for (std::uint32_t x = px(x0, raster.width); x < px(x1, raster.width); ++x) {
        const std::uint8_t* p = raster.rgba.data() + (std::size_t{y} * raster.width + x) * 4;
        if (p[0] + p[1] + p[2] >= 3 * 128) continue;
        word.left = std::min(word.left, float(x)), word.top = std::min(word.top, float(y));
        word.right = std::max(word.right, float(x + 1)), word.bottom = std::max(word.bottom, float(y + 1));
      }
    words.push_back(std::move(word));
  }
  return words;
}

// Words of `found` whose box overlaps the source word's most, text equal.
struct Match {
  std::size_t exact = 0;
  float worst_edge = 0;  // the largest edge distance of the exact matches
};

inline Match match(const std::vector<Word>& source, const std::vector<Line>& lines) {
  Match out;
  for (const Word& want : source) {
    const Word* best = nullptr;
    float best_overlap = 0;
    for (const Line& line : lines)
      for (const Word& got : line.words) {
        const float w = std::min(want.right, got.right) - std::max(want.left, got.left);
        const float h = std::min(want.bottom, got.bottom) - std::max(want.top, got.top);
        if (w > 0 && h > 0 && w * h > best_overlap) best_overlap = w * h, best = &got;
      }
    if (!best || best->text != want.text) continue;
    ++out.exact;
    out.worst_edge = std::max({out.worst_edge, std::abs(best->left - want.left), std::abs(best->top - want.top),
                               std::abs(best->right - want.right), std::abs(best->bottom - want.bottom)});
  }
  return out;
}

}  // namespace tavrel::ocr::testing
