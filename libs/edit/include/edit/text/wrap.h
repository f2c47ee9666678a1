// The width that paragraph text takes once drawn, and the line breaking of
// paragraph rewrites.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "edit/family.h"
#include "fonts/metrics.h"

namespace tavrel::edit::text {

// A character of a generated fallback font and its advance in em.
struct Advance {
  char32_t character = 0;
  double advance = 0;
};

// What a paragraph is measured in, fixed for one rewrite.
struct Measuring {
  // The paragraph's own font, when it was read from the page, and whether it
  // encodes the whole new text and is the one used.
  const fonts::pdf::Metrics* own_font = nullptr;
  bool own_font_usable = false;
  // When the own font shows only some of the new text: the characters it
  // shows. The others are set in the standard family, and a space it lacks
  // is a gap of `gap` em.
  const std::unordered_set<char32_t>* own_characters = nullptr;
  double gap = 0.25;
  double size = 0;          // the Tf size
  double char_spacing = 0;  // Tc, text-space units
  double word_spacing = 0;  // Tw, text-space units
  double horizontal_scale = 1;
  // The advances of the fallback fonts built for the new text, when used.
  std::optional<std::span<const Advance>> fallback;
  // The standard font used when neither the own font nor the fallback is.
  added::Family family = added::Family::Helvetica;
  bool bold = false;
  bool italic = false;
  // Text-space units to page units (the first line's scale, at least 1e-6).
  double scale = 1;
};

// The width of a text in page units.
double paragraph_width(const Measuring& m, std::string_view text);

// Greedy line breaking: words split at runs of separators (U+3000 excepted),
// a word joins the current line while the line measures at most
// `max_width`; a word wider than that stands alone. Text of scripts written
// without spaces (Japanese, Chinese, Thai) also breaks between its
// characters where the Unicode line breaking rules allow it, the pieces
// joining without a space. At least one line.
std::vector<std::string> wrap(std::string_view text, double max_width,
                              const std::function<double(std::string_view)>& measure);

}  // namespace tavrel::edit::text
