// Comparing page text with a peer program's: the words of a text, the
// pages a program writes, whether a page is read as one column, and the
// words two texts share. The text corpus tests and the automation's corpus
// test use them alike.
#pragma once

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corpus.h"
#include "platform/text.h"
#include "render/page_text.h"

namespace tavrel::render::testing {

using Words = std::vector<std::u32string>;

// Words are runs of letters, marks and digits after compatibility
// normalisation (so that an fi ligature reads as f and i on both sides):
// punctuation such as the dot leaders of a table of contents, which
// pdftotext splits dot by dot, is not a word.
inline bool word_character(char32_t c) {
  const auto cp = static_cast<UChar32>(c);
  return u_hasBinaryProperty(cp, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(cp) & (U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

// The text after compatibility normalisation (unchanged when ICU fails).
inline std::string normalised(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  std::string normal;
  if (U_SUCCESS(status)) {
    nfkc->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))),
                    status)
        .toUTF8String(normal);
  }
  if (U_FAILURE(status)) normal = text;
  return normal;
}

inline Words words_of(std::string_view text) {
  Words words;
  std::u32string word;
  for (char32_t c : platform::decode_utf8_lossy(normalised(text))) {
    if (word_character(c)) {
      word += c;
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// The text of each page that a program writes, each page ended by a form
// feed; none when it fails (unless `despite_errors`) or hangs.
inline std::vector<std::string> pages_written_by(const std::vector<std::string>& args, bool despite_errors = false) {
  std::vector<std::string> pages;
  const auto run = cos::testing::capture(args);
  if (!run || (run->status != 0 && !despite_errors)) return pages;
  std::size_t start = 0;
  for (std::size_t end; (end = run->out.find('\f', start)) != std::string::npos; start = end + 1) {
    pages.push_back(run->out.substr(start, end - start));
  }
  return pages;
}

// pdftotext -raw's text of every page.
inline std::vector<std::string> poppler_pages(const std::filesystem::path& file,
                                              const std::optional<std::string>& password) {
  std::vector<std::string> args = {"timeout", "10", "pdftotext", "-q", "-raw", "-enc", "UTF-8"};
  if (password) args.insert(args.end(), {"-upw", *password});
  args.insert(args.end(), {file.string(), "-"});
  return pages_written_by(args);
}

// The box of each line of the page text, in reading order.
inline std::vector<Rect> line_boxes(const PageText& text) {
  std::vector<Rect> lines;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const Rect& r = text.glyphs()[i].rect;
    if (i == 0 || text.lines()[i] != text.lines()[i - 1]) {
      lines.push_back(r);
      continue;
    }
    Rect& l = lines.back();
    l = {std::min(l.x0, r.x0), std::min(l.y0, r.y0), std::max(l.x1, r.x1), std::max(l.y1, r.y1)};
  }
  return lines;
}

// Whether the page is read as one column: at most one pair of lines sits
// side by side (such as a running head with the page number beside it).
// Side by side: sharing most of their height, with a gap of more than
// that height between them. Columns and tables have many such pairs.
inline bool single_column(const PageText& text) {
  const std::vector<Rect> lines = line_boxes(text);
  std::size_t pairs = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    for (std::size_t j = i + 1; j < lines.size(); ++j) {
      const Rect& a = lines[i];
      const Rect& b = lines[j];
      const float h = std::min(a.y1 - a.y0, b.y1 - b.y0);
      const float overlap = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
      const float gap = std::max(b.x0 - a.x1, a.x0 - b.x1);
      if (overlap > 0.5f * h && gap > h && ++pairs > 1) return false;
    }
  }
  return true;
}

// How many words the two lists have in common, counted as multisets.
inline std::size_t common_words(Words a, Words b) {
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  std::size_t common = 0;
  for (std::size_t i = 0, j = 0; i < a.size() && j < b.size();) {
    if (a[i] < b[j]) {
      ++i;
    } else if (b[j] < a[i]) {
      ++j;
    } else {
      ++common, ++i, ++j;
    }
  }
  return common;
}

}  // namespace tavrel::render::testing
