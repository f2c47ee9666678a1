#include "edit/text/wrap.h"

#include <algorithm>
#include <unordered_map>

#include "fonts/standard.h"
#include "fonts/written.h"
#include "platform/text.h"
#include "separators.h"

namespace tavrel::edit::text {
namespace {

// Text the program sets in a standard face is measured with that face's
// own widths, as it is drawn.
double standard_measure(const Measuring& m, std::string_view text) {
  return fonts::standard_width(fonts::standard_face(m.family, m.bold, m.italic), text, m.size);
}

}  // namespace

double paragraph_width(const Measuring& m, std::string_view text) {
  double width = 0;
  if (m.own_font && m.own_font_usable) {
    if (auto bytes = m.own_font->encode(text)) {
      for (const fonts::pdf::Code& code : m.own_font->codes(*bytes)) {
        width += m.own_font->width(code.code) * m.size + m.char_spacing +
                 (code.code == 32 && code.bytes == 1 ? m.word_spacing : 0);
      }
    }
  } else {
    const std::u32string chars = platform::decode_utf8_lossy(text);
    if (!m.fallback) {
      width = standard_measure(m, text);
    } else {
      std::unordered_map<char32_t, std::size_t> counts;
      for (const char32_t c : chars) ++counts[c];
      for (const Advance& a : *m.fallback) {
        const auto it = counts.find(a.character);
        if (it != counts.end()) width += static_cast<double>(it->second) * a.advance * m.size;
      }
    }
    width += static_cast<double>(chars.size()) * m.char_spacing;
  }
  return width * m.horizontal_scale * m.scale;
}

std::vector<std::string> wrap(std::string_view text, double max_width,
                              const std::function<double(std::string_view)>& measure) {
  std::vector<std::string> lines;
  std::string current;
  for (const std::string_view word : platform::split_if(text, is_separator)) {
    if (current.empty()) {
      current = word;
      continue;
    }
    std::string candidate = current;
    candidate += ' ';
    candidate += word;
    if (measure(candidate) > max_width) {
      lines.push_back(std::move(current));
      current = word;
    } else {
      current = std::move(candidate);
    }
  }
  if (!current.empty()) lines.push_back(std::move(current));
  if (lines.empty()) lines.emplace_back();
  return lines;
}

}  // namespace tavrel::edit::text
