// Page text layers made by hand for the tests of text selection.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "render/page_text.h"

namespace tavrel::desktop::testing {

// A text layer of one line, one glyph a letter of 10 × 12 points from
// (50, 100); a space is a gap before the next letter.
inline std::shared_ptr<const render::PageText> one_line(const std::string& line) {
  std::vector<render::TextGlyph> glyphs;
  std::vector<std::uint32_t> lines;
  std::vector<bool> gaps;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == ' ') continue;
    render::TextGlyph g;
    g.text = std::string(1, line[i]);
    const float x = 50 + 10 * static_cast<float>(i);
    g.rect = {x, 100, x + 10, 112};
    glyphs.push_back(g);
    lines.push_back(0);
    gaps.push_back(i > 0 && line[i - 1] == ' ');
  }
  return std::make_shared<const render::PageText>(std::move(glyphs), std::move(lines), std::move(gaps));
}

}  // namespace tavrel::desktop::testing
