// The content interpreter over the real-world files: a mark over the middle
// third of each page (the first ten of a file), the result saved as a full
// rewrite. No fault, no qpdf --check error the source did not have, nothing
// left to count under the marks in the saved file, and in pdftotext's
// reading of unrotated pages the words wholly inside the mark are gone and
// those wholly outside stay where they were. Words that differ otherwise
// are listed: text drawn by annotations is not redacted yet, and a
// damaged file can lose a stream that the object layer cannot read.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <regex>
#include <thread>

#include "corpus.h"
#include "cos/writer.h"
#include "model/page.h"
#include "redact/interp.h"

namespace tavrel::redact::interp {
namespace {

namespace fs = std::filesystem;
using cos::testing::capture;

constexpr std::size_t kPagesPerFile = 10;

struct Word {
  std::string text;
  Rect box;
};

// pdftotext's words of each page (placed in the media box), in default user
// space.
std::map<int, std::vector<Word>> words(const std::string& file, const std::vector<Rect>& media) {
  std::map<int, std::vector<Word>> out;
  // pdftotext hangs on some of these files.
  auto run =
      cos::testing::run_peer({"/usr/bin/pdftotext", "-q", "-bbox", "-l", std::to_string(media.size()), file, "-"},
                             std::chrono::seconds(30), true);
  if (!run.out) return out;
  static const std::regex word(
      R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
  int index = -1;
  const std::string& text = *run.out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t next_page = text.find("<page width", at);
    const std::size_t next_word = text.find("<word ", at);
    if (next_word == std::string::npos) break;
    if (next_page != std::string::npos && next_page < next_word) {
      ++index;
      at = next_page + 1;
      continue;
    }
    const std::size_t end = text.find("</word>", next_word);
    if (end == std::string::npos) break;
    std::smatch m;
    const std::string one = text.substr(next_word, end + 7 - next_word);
    if (index >= 0 && static_cast<std::size_t>(index) < media.size() && std::regex_match(one, m, word)) {
      const Rect& box = media[static_cast<std::size_t>(index)];
      out[index].push_back(
          {m[5].str(),
           {std::stod(m[1]) + box[0], box[3] - std::stod(m[4]), std::stod(m[3]) + box[0], box[3] - std::stod(m[2])}});
    }
    at = end;
  }
  return out;
}

bool near(const Rect& a, const Rect& b) {
  for (std::size_t i = 0; i < 4; ++i)
    if (std::fabs(a[i] - b[i]) > 0.01) return false;
  return true;
}

struct Totals {
  std::atomic<std::size_t> files{0}, pages{0}, glyphs{0}, inside_gone{0}, outside_kept{0};
  std::mutex lock;
  std::vector<std::string> differences;
};

void walk(const fs::path& path, const cos::testing::TempDir& dir, Totals& totals) {
  auto doc = cos::Document::open(cos::testing::read_file(path));
  if (!doc) return;
  const std::vector<model::Page> pages = model::pages(*doc);
  if (pages.empty()) return;
  const std::size_t count = std::min(pages.size(), kPagesPerFile);
  std::vector<Rect> media, marks;
  std::vector<bool> turned, annotated, changed;
  cos::Document redacted = doc->clone();
  for (std::size_t i = 0; i < count; ++i) {
    const model::Rect c = pages[i].crop(*doc);
    const model::Rect b = model::rect(*doc, pages[i].dict.get("MediaBox")).value_or(model::Rect{0, 0, 612, 792});
    media.push_back({b.x0, b.y0, b.x1, b.y1});
    const double third = (c.y1 - c.y0) / 3;
    marks.push_back({c.x0, c.y0 + third, c.x1, c.y1 - third});
    turned.push_back(pages[i].rotation(*doc) != 0);
    annotated.push_back(!annots_of(*doc, pages[i].dict).empty());
    Tally tally;
    Scope scope(tally);
    scope.rects = {marks.back()};
    (void)process_page(redacted, i, scope);
    totals.glyphs += tally.glyphs_removed;
    changed.push_back(tally != Tally{});
  }
  redacted.require_full_rewrite();
  const auto bytes = cos::writer::write_full(redacted, {});
  if (!bytes) {
    std::lock_guard guard(totals.lock);
    totals.differences.push_back(fmt::format("{}: not saved: {}", path.string(), bytes.error().display()));
    return;
  }
  const fs::path out = dir / (path.parent_path().filename().string() + "-" + path.filename().string());
  cos::testing::write_file(out, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  ++totals.files;
  totals.pages += count;

  const auto before = capture({"qpdf", "--check", path.string()});
  const auto after = capture({"qpdf", "--check", out.string()});
  // qpdf's errors (not its warnings: stray bytes of a rewritten stream are
  // dropped, and what they began in it may end in a stream kept as it was).
  if (before && after) {
    const int was = cos::testing::qpdf_badness(before->status);
    const int is = cos::testing::qpdf_badness(after->status);
    EXPECT_TRUE(is <= was || is < 2) << path << "\n" << after->out;
    if (is > was) {
      std::lock_guard guard(totals.lock);
      totals.differences.push_back(fmt::format("{}: qpdf --check warns where it did not", path.string()));
    }
  }

  auto reopened = cos::Document::open(cos::testing::read_file(out));
  ASSERT_TRUE(reopened) << path;
  for (std::size_t i = 0; i < count; ++i) {
    Tally tally;
    Scope scope(tally);
    scope.rects = {marks[i]};
    scope.count_only = true;
    const auto found = process_page(*reopened, i, scope);
    if (found) {
      EXPECT_EQ(*found, 0u) << path << " page " << i + 1;
    }
  }

  const auto old_words = words(path.string(), media);
  const auto new_words = words(out.string(), media);
  for (const auto& [index, list] : old_words) {
    const auto i = static_cast<std::size_t>(index);
    if (turned[i]) continue;
    const Rect& m = marks[i];
    const auto it = new_words.find(index);
    for (const Word& w : list) {
      bool kept = false;
      if (it != new_words.end())
        for (const Word& n : it->second) kept = kept || (n.text == w.text && near(n.box, w.box));
      const bool inside = w.box[1] >= m[1] && w.box[3] <= m[3];
      const bool outside = w.box[3] <= m[1] || w.box[1] >= m[3];
      if (inside && !kept) ++totals.inside_gone;
      if (outside && kept) ++totals.outside_kept;
      // Text that annotations draw is not redacted yet; a page the
      // interpreter left alone can only lose words through the object
      // layer's reading of a damaged file.
      EXPECT_FALSE(inside && kept && !annotated[i]) << path << " page " << i + 1 << ": " << w.text;
      EXPECT_FALSE(outside && !kept && changed[i]) << path << " page " << i + 1 << ": " << w.text;
      if ((inside && kept) || (outside && !kept)) {
        std::lock_guard guard(totals.lock);
        totals.differences.push_back(fmt::format("{} page {}: \"{}\" [{:.2f} {:.2f} {:.2f} {:.2f}] {}{}", path.string(),
                                                 i + 1, w.text, w.box[0], w.box[1], w.box[2], w.box[3],
                                                 inside ? "inside, kept" : "outside, lost",
                                                 annotated[i] ? " (the page has annotations)" : ""));
      }
    }
  }
}

TEST(CorpusInterp, MiddleThirdOfEveryPage) {
  std::vector<fs::path> files;
  for (const char* folder : {"qpdf", "pdfjs"})
    for (const fs::path& p : cos::testing::corpus_files(folder)) files.push_back(p);
  if (files.empty()) GTEST_SKIP() << "the corpus is not there";
  cos::testing::TempDir dir;
  Totals totals;
  std::atomic<std::size_t> next{0};
  // Four workers: each also runs qpdf and pdftotext twice a file.
  std::vector<std::thread> pool;
  for (int t = 0; t < 4; ++t)
    pool.emplace_back([&] {
      for (std::size_t i; (i = next++) < files.size();) walk(files[i], dir, totals);
    });
  for (std::thread& t : pool) t.join();
  std::printf("%zu files, %zu pages, %zu glyphs removed; %zu words inside gone, %zu outside kept; %zu differ:\n",
              totals.files.load(), totals.pages.load(), totals.glyphs.load(), totals.inside_gone.load(),
              totals.outside_kept.load(), totals.differences.size());
  std::sort(totals.differences.begin(), totals.differences.end());
  for (const std::string& d : totals.differences) std::printf("  %s\n", d.c_str());
  EXPECT_GT(totals.files.load(), 100u);
}

}  // namespace
}  // namespace tavrel::redact::interp
