// Comparing page text with a peer program's: the words of a text, the
// pages a program writes, whether a page is read as one column, and the
// words two texts share. The text corpus tests and the automation's corpus
// test use them alike.
#pragma once

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corpus.h"
#include "corpus_words.h"
#include "platform/text.h"
#include "render/page_text.h"

namespace tavrel::render::testing {

using Words = std::vector<std::u32string>;

using cos::testing::normalised;
using cos::testing::word_character;
using cos::testing::words_of;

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
