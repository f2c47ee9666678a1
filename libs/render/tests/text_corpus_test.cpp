// The page text of real documents against poppler's pdftotext -raw, which
// writes a page's text in the order its content draws it. On single-column
// pages that order is nearly always the reading order, so the two word
// sequences must agree almost everywhere. The documents are the shared
// corpus and PDF manuals that Debian packages install.
#include <gtest/gtest.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <tuple>

#include "corpus.h"
#include "corpus_paths.h"
#include "edit/text/lines.h"
#include "platform/text.h"
#include "render/config.h"
#include "render/raster.h"
#include "render/text_extraction.h"
#include "text_compare.h"

namespace tavrel::render {
namespace {

namespace fs = std::filesystem;
using testing::common_words;
using testing::line_boxes;
using testing::normalised;
using testing::pages_written_by;
using testing::password_of;
using testing::poppler_pages;
using testing::single_column;
using testing::word_character;
using testing::Words;
using testing::words_of;

constexpr double kMinSimilarity = 0.97;

// Words of both sides that agree: `in_order` those of the longest common
// subsequence; `moved` those outside it that still agree in runs of three
// or more words, read at another place of the page. Such runs are text
// that the page draws out of reading order (a heading drawn after the
// body, a form field's value after the page content): pdftotext keeps the
// drawing order, the reading order moves them.
struct Agreement {
  std::size_t in_order = 0;
  std::size_t moved = 0;
};

constexpr std::size_t kMinRun = 3;

Agreement agreement(const Words& a, const Words& b) {
  const std::size_t n = a.size(), m = b.size();
  std::vector<std::uint32_t> table((n + 1) * (m + 1), 0);
  auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& { return table[i * (m + 1) + j]; };
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = m; j-- > 0;) {
      at(i, j) = a[i] == b[j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    }
  }
  std::vector<bool> used_a(n, false), used_b(m, false);
  Agreement result;
  for (std::size_t i = 0, j = 0; i < n && j < m;) {
    if (a[i] == b[j]) {
      used_a[i++] = used_b[j++] = true;
      ++result.in_order;
    } else if (at(i + 1, j) >= at(i, j + 1)) {
      ++i;
    } else {
      ++j;
    }
  }
  // Then the longest run of unpaired words that both sides share, again
  // and again, until none of three words is left.
  for (;;) {
    std::size_t best = 0, best_i = 0, best_j = 0;
    std::vector<std::uint32_t> row(m + 1, 0), next(m + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < m; ++j) {
        next[j + 1] = !used_a[i] && !used_b[j] && a[i] == b[j] ? row[j] + 1 : 0;
        if (next[j + 1] > best) {
          best = next[j + 1];
          best_i = i + 1 - best;
          best_j = j + 1 - best;
        }
      }
      std::swap(row, next);
    }
    if (best < kMinRun) break;
    for (std::size_t k = 0; k < best; ++k) used_a[best_i + k] = used_b[best_j + k] = true;
    result.moved += best;
  }
  return result;
}

struct PageScore {
  double similarity = 0;
  std::string page;
};

// Word counts over all compared pages (both sides together), and each
// page's own similarity.
struct Tally {
  std::size_t pages = 0;
  std::size_t others = 0;  // pages with text side by side, not compared
  std::size_t in_order = 0;
  std::size_t moved = 0;
  std::size_t total = 0;
  std::vector<PageScore> scores;

  double strict() const { return total ? double(in_order) / double(total) : 1; }
  double similarity() const { return total ? double(in_order + moved) / double(total) : 1; }
};

void compare_file(const fs::path& file, Tally& tally) {
  const std::optional<std::string> password = password_of(file);
  auto document = raster::parse(cos::testing::read_file(file), password ? &*password : nullptr);
  if (!document) return;
  const std::vector<std::string> theirs = poppler_pages(file, password);
  if (theirs.size() != document->page_count()) return;
  const InterpreterSettings settings = RenderConfig::settings(nullptr, false);
  for (std::size_t index = 0; index < theirs.size(); ++index) {
    std::optional<PageText> ours;
    try {
      ours = text::extract_page(*document, index, settings);
    } catch (const std::exception&) {
      continue;  // a page MuPDF cannot load: the render corpus test covers it
    }
    if (!ours) continue;
    if (!single_column(*ours)) {
      ++tally.others;
      continue;
    }
    const Words a = words_of(ours->plain_text());
    const Words b = words_of(theirs[index]);
    if (a.empty() && b.empty()) continue;
    const Agreement agree = agreement(a, b);
    ++tally.pages;
    tally.in_order += 2 * agree.in_order;
    tally.moved += 2 * agree.moved;
    tally.total += a.size() + b.size();
    tally.scores.push_back({double(2 * (agree.in_order + agree.moved)) / double(a.size() + b.size()),
                            file.filename().string() + " page " + std::to_string(index + 1) + " (" +
                                std::to_string(a.size()) + " words against " + std::to_string(b.size()) + ", " +
                                std::to_string(agree.moved) + " moved)"});
  }
}

Tally compare_files(const std::vector<fs::path>& files) {
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  Tally all;
  cos::testing::run_in_parallel([&] {
    Tally own;
    for (std::size_t f; (f = next++) < files.size();) compare_file(files[f], own);
    std::lock_guard lock(mutex);
    all.pages += own.pages;
    all.others += own.others;
    all.in_order += own.in_order;
    all.moved += own.moved;
    all.total += own.total;
    all.scores.insert(all.scores.end(), own.scores.begin(), own.scores.end());
  });
  return all;
}

void report(const char* what, Tally tally) {
  std::stable_sort(tally.scores.begin(), tally.scores.end(),
                   [](const PageScore& a, const PageScore& b) { return a.similarity < b.similarity; });
  std::cout << what << ": " << tally.pages << " single-column pages (" << tally.others << " others), " << tally.total
            << " words, similarity " << tally.similarity() * 100 << "% (in pdftotext's order alone "
            << tally.strict() * 100 << "%); worst pages:\n";
  for (std::size_t i = 0; i < std::min<std::size_t>(tally.scores.size(), 10); ++i) {
    std::cout << "  " << tally.scores[i].similarity * 100 << "% " << tally.scores[i].page << "\n";
  }
  EXPECT_GE(tally.similarity(), kMinSimilarity) << what;
}

TEST(TextCorpus, SingleColumnPagesReadLikePdftotext) {
  const std::vector<fs::path> files = testing::corpus_files();
  if (files.empty()) GTEST_SKIP() << "no corpus at " << TAVREL_CORPUS_DIR;
  report("corpus", compare_files(files));
}

// The PDF manuals that Debian packages install, unpacked into `folder`;
// those not installed are left out.
std::vector<fs::path> manual_files(const cos::testing::TempDir& folder) {
  const char* manuals[] = {"/usr/share/doc/bzip2/manual.pdf.gz",
                           "/usr/share/doc/libtasn1-doc/libtasn1.pdf",
                           "/usr/share/doc/zlib1g-dev/crc-doc.1.0.pdf.gz",
                           "/usr/share/doc/fontconfig/fontconfig-user.pdf.gz",
                           "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf",
                           "/usr/share/doc/nettle-dev/nettle.pdf.gz",
                           "/usr/share/doc/gnucobol3/gnucobol.pdf.gz",
                           "/usr/share/doc/valgrind/valgrind_manual.pdf.gz"};
  std::vector<fs::path> files;
  for (const fs::path source : manuals) {
    if (!fs::exists(source)) continue;
    fs::path file = folder / source.filename().string();
    fs::copy_file(source, file);
    if (file.extension() == ".gz") {
      const auto unpacked = cos::testing::capture({"gzip", "-d", file.string()});
      if (!unpacked || unpacked->status != 0) throw std::runtime_error("gzip failed on " + file.string());
      file.replace_extension();
    }
    files.push_back(file);
  }
  return files;
}

TEST(TextCorpus, DebianManualsReadLikePdftotext) {
  const cos::testing::TempDir folder;
  const Tally tally = compare_files(manual_files(folder));
  if (tally.pages == 0) GTEST_SKIP() << "no Debian manual installed";
  report("Debian manuals", tally);
}

// The index at the end of Nettle's manual is set in two columns, each
// broken into blocks by its letter headings. Below the running head, every
// line of the left half comes before every line of the right half.
TEST(TextCorpus, TwoColumnPagesReadTheirLeftColumnFirst) {
  const fs::path source = "/usr/share/doc/nettle-dev/nettle.pdf.gz";
  if (!fs::exists(source)) GTEST_SKIP() << "nettle-dev is not installed";
  const cos::testing::TempDir folder;
  const fs::path file = folder / "nettle.pdf";
  const auto unpacked = cos::testing::capture({"gzip", "-dc", source.string()});
  ASSERT_TRUE(unpacked && unpacked->status == 0);
  cos::testing::write_file(file, unpacked->out);
  auto document = raster::parse(cos::testing::read_file(file), nullptr);
  ASSERT_TRUE(document);
  ASSERT_GE(document->page_count(), 110u);
  const InterpreterSettings settings = RenderConfig::settings(nullptr, false);
  for (std::size_t index = 105; index < 110; ++index) {
    const std::optional<PageText> text = text::extract_page(*document, index, settings);
    ASSERT_TRUE(text);
    const std::vector<Rect> lines = line_boxes(*text);
    ASSERT_GT(lines.size(), 20u);
    float left = lines[0].x0, right = lines[0].x1, head = lines[0].y1;
    for (const Rect& l : lines) {
      left = std::min(left, l.x0);
      right = std::max(right, l.x1);
      head = std::min(head, l.y1);
    }
    const float middle = (left + right) / 2;
    std::string sides;
    for (const Rect& l : lines) {
      if (l.y0 < head) continue;  // the running head
      sides += l.x1 < middle ? 'L' : l.x0 > middle ? 'R' : '-';
    }
    const std::size_t first_right = sides.find('R');
    EXPECT_NE(first_right, std::string::npos);
    EXPECT_EQ(sides.find('L', first_right), std::string::npos) << "page " << index + 1 << ": " << sides;
  }
}

// Every file of the shared corpus and the Debian manuals, unpacked into
// `folder`.
std::vector<fs::path> corpus_and_manuals(const cos::testing::TempDir& folder) {
  std::vector<fs::path> files = testing::corpus_files();
  const std::vector<fs::path> manuals = manual_files(folder);
  files.insert(files.end(), manuals.begin(), manuals.end());
  return files;
}

// Runs `each(file, password, document)` for every file, spread over the
// cores; files that do not parse are left out.
template <class Each>
void each_file(const std::vector<fs::path>& files, Each each) {
  std::atomic<std::size_t> next{0};
  cos::testing::run_in_parallel([&] {
    for (std::size_t f; (f = next++) < files.size();) {
      const std::optional<std::string> password = password_of(files[f]);
      auto document = raster::parse(cos::testing::read_file(files[f]), password ? &*password : nullptr);
      if (document) each(files[f], password, *document);
    }
  });
}

std::string page_name(const fs::path& file, std::size_t index) {
  return file.filename().string() + " page " + std::to_string(index + 1);
}

// The characters of the recorded glyphs that the page text lacks: each
// recorded glyph must be in the page text, unless it is an overprinted copy
// of a glyph there (the same text at nearly the same place), which the
// reading order drops on purpose. Characters of glyphs the page text has
// but the recording lacks are returned after a "+".
std::string lost_characters(const text::RecordedPage& recorded, const PageText& out) {
  using Key = std::tuple<std::string, float, float, float, float, float, float>;
  auto key = [](const TextGlyph& g) {
    return Key{g.text, g.rect.x0, g.rect.y0, g.rect.x1, g.rect.y1, g.quad[0].x, g.quad[0].y};
  };
  std::map<Key, std::size_t> emitted;
  std::multimap<std::string, const TextGlyph*> by_text;
  for (const TextGlyph& g : out.glyphs()) {
    ++emitted[key(g)];
    by_text.emplace(g.text, &g);
  }
  auto centre = [](const TextGlyph& g) { return Point{(g.rect.x0 + g.rect.x1) / 2, (g.rect.y0 + g.rect.y1) / 2}; };
  auto side = [](Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); };
  std::string lost;
  for (const text::ExtractedGlyph& r : recorded.glyphs) {
    const TextGlyph& g = r.glyph;
    auto found = emitted.find(key(g));
    if (found != emitted.end() && found->second > 0) {
      --found->second;
      continue;
    }
    const float size = std::max({side(g.quad[0], g.quad[1]), side(g.quad[0], g.quad[3]), 0.1f});
    const Point c = centre(g);
    bool copy = false;
    for (auto [it, end] = by_text.equal_range(g.text); it != end && !copy; ++it) {
      const Point o = centre(*it->second);
      copy = std::hypot(o.x - c.x, o.y - c.y) < 0.3f * size;
    }
    if (!copy) lost += g.text;
  }
  std::string invented;
  for (const auto& [k, count] : emitted) {
    for (std::size_t i = 0; i < count; ++i) invented += std::get<0>(k);
  }
  return invented.empty() ? lost : lost + "+" + invented;
}

TEST(TextCorpus, EveryRecordedGlyphReachesThePageText) {
  const cos::testing::TempDir folder;
  const std::vector<fs::path> files = corpus_and_manuals(folder);
  if (files.empty()) GTEST_SKIP() << "no corpus at " << TAVREL_CORPUS_DIR;
  const InterpreterSettings settings = RenderConfig::settings(nullptr, false);
  std::mutex mutex;
  std::size_t pages = 0, glyphs = 0;
  std::vector<std::string> failures;
  each_file(files, [&](const fs::path& file, const auto&, const Document& document) {
    for (std::size_t index = 0; index < document.page_count(); ++index) {
      std::optional<text::RecordedPage> recorded;
      try {
        recorded = document.record_text(index, settings);
      } catch (const std::exception&) {
        continue;  // a page MuPDF cannot load: the render corpus test covers it
      }
      ASSERT_TRUE(recorded);
      const PageText out = text::arrange_page(recorded->glyphs, recorded->width, recorded->height);
      const std::string lost = lost_characters(*recorded, out);
      std::lock_guard lock(mutex);
      ++pages;
      glyphs += recorded->glyphs.size();
      if (!lost.empty()) failures.push_back(page_name(file, index) + ": " + lost);
    }
  });
  std::sort(failures.begin(), failures.end());
  std::cout << pages << " pages, " << glyphs << " recorded glyphs\n";
  for (const std::string& f : failures) ADD_FAILURE() << "characters lost on " << f;
}

// Whitespace-separated words after compatibility normalisation, those
// without a letter, mark or digit left out (a dot leader on its own, a
// dash). Punctuation that touches a word stays part of it, so a word glued
// to a leader or to its neighbour does not agree.
Words spaced_words_of(std::string_view text) {
  Words words;
  std::u32string word;
  bool counts = false;
  auto end_word = [&] {
    if (counts) words.push_back(word);
    word.clear();
    counts = false;
  };
  for (char32_t c : platform::decode_utf8_lossy(normalised(text))) {
    if (u_isUWhiteSpace(static_cast<UChar32>(c))) {
      end_word();
    } else {
      word += c;
      counts |= word_character(c);
    }
  }
  end_word();
  return words;
}

// 2 × the words both have (as multisets) / the words of both.
double multiset_similarity(const Words& a, const Words& b) {
  if (a.empty() && b.empty()) return 1;
  return double(2 * common_words(a, b)) / double(a.size() + b.size());
}

// mutool draw's text of every page. mutool ends with status 1 after any
// error on a damaged file, pages written or not; the caller checks the
// page count.
std::vector<std::string> mupdf_pages(const fs::path& file, const std::optional<std::string>& password) {
  std::vector<std::string> args = {"timeout", "60", "mutool", "draw", "-q", "-F", "txt", "-o", "-"};
  if (password) args.insert(args.end(), {"-p", *password});
  args.push_back(file.string());
  return pages_written_by(args, true);
}

// Pages on which our words may agree less than the peers agree with each
// other, and why. (A note comment whose appearance lies outside the crop
// box was one; only text meeting the crop box is read now.)
const std::map<std::string, std::string> kDisagreements = {};

// Words in any order against the better of two peers, pdftotext -raw and
// mutool, page by page. Pages whose fonts map no text (mutool shows U+FFFD
// for their glyphs) are left out.
TEST(TextCorpus, WordsAgreeWithTheBetterOfTwoPeers) {
  const cos::testing::TempDir folder;
  const std::vector<fs::path> files = corpus_and_manuals(folder);
  if (files.empty()) GTEST_SKIP() << "no corpus at " << TAVREL_CORPUS_DIR;
  const InterpreterSettings settings = RenderConfig::settings(nullptr, false);
  struct Score {
    double ours = 0;
    double peers = 0;  // the peers with each other; -1 with one peer
    std::string page;
  };
  std::mutex mutex;
  std::vector<Score> scores;
  each_file(files, [&](const fs::path& file, const std::optional<std::string>& password, const Document& document) {
    const std::size_t count = document.page_count();
    std::vector<std::string> poppler = poppler_pages(file, password);
    std::vector<std::string> mupdf = mupdf_pages(file, password);
    if (poppler.size() != count) poppler.clear();
    if (mupdf.size() != count) mupdf.clear();
    if (poppler.empty() && mupdf.empty()) return;
    for (std::size_t index = 0; index < count; ++index) {
      if (!mupdf.empty() && mupdf[index].find("\xEF\xBF\xBD") != std::string::npos) continue;
      std::optional<PageText> text;
      try {
        text = text::extract_page(document, index, settings);
      } catch (const std::exception&) {
        continue;  // a page MuPDF cannot load: the render corpus test covers it
      }
      const Words ours = spaced_words_of(text ? text->plain_text() : std::string());
      const Words first = poppler.empty() ? Words{} : spaced_words_of(poppler[index]);
      const Words second = mupdf.empty() ? Words{} : spaced_words_of(mupdf[index]);
      if (ours.empty() && first.empty() && second.empty()) continue;
      Score score{0, -1, page_name(file, index)};
      if (!poppler.empty()) score.ours = multiset_similarity(ours, first);
      if (!mupdf.empty()) score.ours = std::max(score.ours, multiset_similarity(ours, second));
      if (!poppler.empty() && !mupdf.empty()) score.peers = multiset_similarity(first, second);
      std::lock_guard lock(mutex);
      scores.push_back(std::move(score));
    }
  });
  ASSERT_FALSE(scores.empty());
  std::sort(scores.begin(), scores.end(),
            [](const Score& a, const Score& b) { return a.ours < b.ours || (a.ours == b.ours && a.page < b.page); });
  const double median = scores[scores.size() / 2].ours;
  double sum = 0;
  std::size_t below = 0;
  for (const Score& s : scores) {
    sum += s.ours;
    below += s.ours < 0.9;
  }
  std::cout << scores.size() << " pages, median " << median * 100 << "%, mean " << sum / double(scores.size()) * 100
            << "%, " << below << " under 90%; worst pages (ours, peers; -100% with one peer):\n";
  for (std::size_t i = 0; i < std::min<std::size_t>(scores.size(), 30); ++i) {
    std::cout << "  " << scores[i].ours * 100 << "% " << scores[i].peers * 100 << "% " << scores[i].page << "\n";
  }
  EXPECT_GE(median, 0.99);
  for (const Score& s : scores) {
    if (s.ours >= 0.9 || s.peers <= 0.95 || kDisagreements.contains(s.page)) continue;
    ADD_FAILURE() << s.page << ": " << s.ours * 100 << "% of its words agree, the peers agree on " << s.peers * 100
                  << "%";
  }
}

// The reader that page text editing is built on (paragraphs in reading
// order, forms entered) against the page text layer, words in any order,
// page by page. They read the same content apart from what only the text
// layer reads: annotations' appearances, text outside the crop box, codes
// only the font program maps; the pages that differ are listed.
TEST(TextCorpus, TheEditingReaderReadsTheWordsOfThePageText) {
  const std::vector<fs::path> files = testing::corpus_files();
  if (files.empty()) GTEST_SKIP() << "no corpus at " << TAVREL_CORPUS_DIR;
  const InterpreterSettings settings = RenderConfig::settings(nullptr, false);
  std::mutex mutex;
  std::vector<std::pair<double, std::string>> scores;
  each_file(files, [&](const fs::path& file, const std::optional<std::string>& password, const Document& document) {
    const cos::SharedBuffer bytes = cos::testing::read_file(file);
    auto doc = password ? cos::Document::open_with_password(bytes, *password) : cos::Document::open(bytes);
    if (!doc) return;
    for (std::size_t index = 0; index < document.page_count(); ++index) {
      std::optional<PageText> text;
      try {
        text = text::extract_page(document, index, settings);
      } catch (const std::exception&) {
        continue;  // a page MuPDF cannot load: the render corpus test covers it
      }
      const auto blocks = edit::text::reading_blocks(*doc, index);
      if (!text || !blocks) continue;
      std::string edited;
      for (const edit::text::TextBlock& b : *blocks) edited += b.text + "\n";
      const Words ours = words_of(edited);
      const Words layer = words_of(text->plain_text());
      if (ours.empty() && layer.empty()) continue;
      const double agree = multiset_similarity(ours, layer);
      std::lock_guard lock(mutex);
      scores.emplace_back(agree, page_name(file, index) + " (" + std::to_string(ours.size()) + " words against " +
                                     std::to_string(layer.size()) + ")");
    }
  });
  ASSERT_FALSE(scores.empty());
  std::sort(scores.begin(), scores.end());
  const double median = scores[scores.size() / 2].first;
  std::cout << scores.size() << " pages, median " << median * 100 << "%; pages under 90%:\n";
  for (const auto& [agree, page] : scores) {
    if (agree < 0.9) std::cout << "  " << agree * 100 << "% " << page << "\n";
  }
  EXPECT_GE(median, 0.98);
}

}  // namespace
}  // namespace tavrel::render
