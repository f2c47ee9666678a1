// Visual order through ICU's implementation of the Unicode Bidirectional
// Algorithm: ICU resolves the levels and orders the runs; each run is then
// written in the form the window's text drawing completes.
#include "ui/bidi.h"

#include <unicode/ubidi.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/bidi.h"
#include "platform/text.h"
#include "ui/text.h"

namespace tavrel::ui {

bool has_right_to_left_script(std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size();) {
    // Every such character takes two bytes or more.
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      ++i;
      continue;
    }
    bool ok = true;
    if (is_right_to_left_script(platform::next_code_point(utf8, i, ok)) && ok) return true;
  }
  return false;
}

namespace bidi {

namespace {

struct BidiCloser {
  void operator()(UBiDi* b) const { ubidi_close(b); }
};
using BidiPtr = std::unique_ptr<UBiDi, BidiCloser>;

// A right-to-left run: its stretches of right-to-left script in reverse
// order, each as it stands; everything else character by character from the
// last, brackets mirrored.
void write_reversed(std::string& out, std::u32string_view run) {
  std::size_t end = run.size();
  while (end > 0) {
    const bool script = is_right_to_left_script(run[end - 1]);
    std::size_t start = end;
    while (start > 0 && is_right_to_left_script(run[start - 1]) == script) --start;
    if (script) {
      for (std::size_t i = start; i < end; ++i) platform::append_utf8(out, run[i]);
    } else {
      for (std::size_t i = end; i > start; --i) platform::append_utf8(out, platform::bidi::bracket_partner(run[i - 1]));
    }
    end = start;
  }
}

}  // namespace

void push_visual(std::string& out, std::string_view text, bool rtl) {
  if (text.empty()) return;
  const std::u32string chars = platform::decode_utf8_lossy(text);
  const auto keep_logical = [&] {
    for (char32_t c : chars)
      if (!platform::bidi::is_directional_format(c)) platform::append_utf8(out, c);
  };
  // ICU counts in 32-bit UTF-16 offsets.
  if (chars.size() > static_cast<std::size_t>(INT32_MAX) / 2) return keep_logical();
  // Which character each UTF-16 unit belongs to.
  std::vector<UChar> units;
  std::vector<std::uint32_t> char_of;
  units.reserve(chars.size());
  char_of.reserve(chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    if (c > 0xFFFF) {
      units.push_back(static_cast<UChar>(0xD7C0 + (c >> 10)));
      units.push_back(static_cast<UChar>(0xDC00 | (c & 0x3FF)));
      char_of.push_back(static_cast<std::uint32_t>(i));
    } else {
      units.push_back(static_cast<UChar>(c));
    }
    char_of.push_back(static_cast<std::uint32_t>(i));
  }
  const auto length = static_cast<int32_t>(units.size());

  UErrorCode status = U_ZERO_ERROR;
  BidiPtr para(ubidi_openSized(length, 0, &status));
  BidiPtr line(ubidi_openSized(length, 0, &status));
  if (U_FAILURE(status)) return keep_logical();
  ubidi_setPara(para.get(), units.data(), length, rtl ? 1 : 0, nullptr, &status);
  const int32_t paragraphs = ubidi_countParagraphs(para.get());
  if (U_FAILURE(status)) return keep_logical();

  // Written aside first, so that a failure leaves only the logical text.
  std::string visual;
  visual.reserve(text.size());
  std::u32string run;
  for (int32_t p = 0; p < paragraphs && U_SUCCESS(status); ++p) {
    int32_t start = 0;
    int32_t limit = 0;
    ubidi_getParagraphByIndex(para.get(), p, &start, &limit, nullptr, &status);
    ubidi_setLine(para.get(), start, limit, line.get(), &status);
    const int32_t runs = ubidi_countRuns(line.get(), &status);
    for (int32_t r = 0; r < runs && U_SUCCESS(status); ++r) {
      int32_t first = 0;
      int32_t count = 0;
      ubidi_getVisualRun(line.get(), r, &first, &count);
      if (count <= 0) continue;
      const bool odd = (ubidi_getLevelAt(line.get(), first) & 1) != 0;
      const std::size_t from = char_of[static_cast<std::size_t>(start + first)];
      const std::size_t to = char_of[static_cast<std::size_t>(start + first + count - 1)] + 1;
      run.clear();
      for (std::size_t i = from; i < to; ++i)
        if (!platform::bidi::is_directional_format(chars[i])) run.push_back(chars[i]);
      if (odd) {
        write_reversed(visual, run);
      } else {
        for (char32_t c : run) platform::append_utf8(visual, c);
      }
    }
  }
  if (U_FAILURE(status)) return keep_logical();
  out.append(visual);
}

CowText visual(std::string_view text) {
  if (!has_right_to_left_script(text)) return CowText::borrowed(text);
  std::string out;
  out.reserve(text.size());
  push_visual(out, text, false);
  return CowText::owned(std::move(out));
}

}  // namespace bidi
}  // namespace tavrel::ui
