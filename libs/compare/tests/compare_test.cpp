// The word diff against the cases where its rules bite, its hash against an
// independent implementation, and the visual regions on small bitmaps.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "compare/compare.h"
#include "platform/process.h"

namespace tavrel::compare {
namespace {

// Words laid out on lines 14 points apart from the top of page `page`,
// each 6 points a character wide and 10 high, 4 apart: "/" starts a new
// line, "|" a new page.
std::vector<Word> lay_out(std::string_view text) {
  std::vector<Word> out;
  std::size_t page = 0;
  double x = 72, y = 700;
  std::istringstream in{std::string(text)};
  for (std::string w; in >> w;) {
    if (w == "/") {
      x = 72, y -= 14;
      continue;
    }
    if (w == "|") {
      ++page, x = 72, y = 700;
      continue;
    }
    const double width = 6.0 * static_cast<double>(w.size());
    out.push_back({w, page, {x, y, x + width, y + 10}});
    x += width + 4;
  }
  return out;
}

// "K old -> new" per change, K the kind's initial.
std::vector<std::string> summary(const Comparison& c) {
  std::vector<std::string> out;
  for (const Change& ch : c.changes)
    out.push_back(std::string(1, kind_name(ch.kind)[0]) + " " + ch.older.text + " -> " + ch.newer.text);
  return out;
}

std::string repeated(std::string_view words, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) (out += words) += ' ';
  return out;
}

TEST(CompareWords, ChangesOfEachKindInDocumentOrder) {
  struct Case {
    const char* what;
    std::string older, newer;
    std::vector<std::string> changes;
  };
  const std::string a = repeated("x y", 1600), b = repeated("p q", 1600);
  const Case cases[] = {
      {"identical lists", "the quick brown fox", "the quick brown fox", {}},
      {"both empty", "", "", {}},
      {"empty old list", "", "new words", {"I  -> new words"}},
      {"words appended", "one two", "one two three four", {"I  -> three four"}},
      {"one word changed mid-sentence", "the quick brown fox", "the quick red fox", {"R brown -> red"}},
      {"case counts", "Word", "word", {"R Word -> word"}},
      {"an insertion and a deletion",
       "The quick brown fox over the dog",
       "The quick fox jumps over the dog",
       {"D brown -> ", "I  -> jumps"}},
      // Both scripts of length 2 (delete a ... insert a, insert b ... delete
      // b) are shortest: the deletion wins.
      {"a tie goes to the deletion", "a b", "b a", {"D a -> ", "I  -> a"}},
      {"a replaced stretch lists its deletions first", "k a b k", "k c d e k", {"R a b -> c d e"}},
      {"over 3,000 differing words, none unique, one passage",
       "start " + a + "end",
       "start " + b + "end",
       {"R " + a.substr(0, a.size() - 1) + " -> " + b.substr(0, b.size() - 1)}},
      // Each side has 3,200 words: above the exact limit, cut at the one
      // word unique on both sides.
      {"a large middle cut at a unique word",
       a + "pivot " + a,
       b + "pivot " + b,
       {"R " + a.substr(0, a.size() - 1) + " -> " + b.substr(0, b.size() - 1),
        "R " + a.substr(0, a.size() - 1) + " -> " + b.substr(0, b.size() - 1)}},
  };
  for (const Case& c : cases) {
    const std::vector<Word> older = lay_out(c.older), newer = lay_out(c.newer);
    const Comparison got = compare(older, newer);
    EXPECT_EQ(summary(got), c.changes) << c.what;
    EXPECT_EQ(got.old_words, older.size()) << c.what;
    EXPECT_EQ(got.new_words, newer.size()) << c.what;
  }
}

TEST(CompareWords, SidesAreAnchoredWhereTheyHaveNoWords) {
  const std::vector<Word> two = lay_out("one two | three"), more = lay_out("one two | three four five");
  // Appended: the old side sits at the last old word.
  const Comparison appended = compare(two, more);
  ASSERT_EQ(appended.changes.size(), 1u);
  EXPECT_EQ(appended.changes[0].older.page, 1u);
  EXPECT_EQ(appended.changes[0].older.at, two.back().rect);
  EXPECT_TRUE(appended.changes[0].older.rects.empty());
  EXPECT_EQ(appended.changes[0].newer.page, 1u);
  EXPECT_FALSE(appended.changes[0].newer.at);
  // Deleted in the middle: the new side sits at the word after the run.
  const Comparison deleted = compare(lay_out("a b c"), lay_out("a c"));
  ASSERT_EQ(deleted.changes.size(), 1u);
  EXPECT_EQ(deleted.changes[0].newer.at, lay_out("a c")[1].rect);
  // Against an empty list: no anchor, page 0.
  const Comparison fresh = compare({}, two);
  ASSERT_EQ(fresh.changes.size(), 1u);
  EXPECT_EQ(fresh.changes[0].kind, Kind::Inserted);
  EXPECT_EQ(fresh.changes[0].older, Side{});
  EXPECT_EQ(fresh.changes[0].newer.page, 0u);
}

TEST(CompareWords, LineBoxesJoinWordsOfOneLine) {
  struct Case {
    const char* what;
    std::vector<Word> words;
    std::vector<Rect> rects;
  };
  const Word left{"a", 0, {0, 100, 10, 110}};
  const Case cases[] = {
      {"two words of one line", lay_out("two words"), {{72, 700, 72 + 18 + 4 + 30, 710}}},
      {"a passage wrapped to the next line", lay_out("wrapped / passage"), {{72, 700, 114, 710}, {72, 686, 114, 696}}},
      // Half the height (5) is the most the bottoms may differ.
      {"bottoms 4.9 apart", {left, {"b", 0, {12, 104.9, 22, 114.9}}}, {{0, 100, 22, 114.9}}},
      {"bottoms 5 apart", {left, {"b", 0, {12, 105, 22, 115}}}, {left.rect, {12, 105, 22, 115}}},
      // A gap up to twice the height joins.
      {"a gap of 19.9", {left, {"b", 0, {29.9, 100, 39.9, 110}}}, {{0, 100, 39.9, 110}}},
      {"a gap of 20", {left, {"b", 0, {30, 100, 40, 110}}}, {left.rect, {30, 100, 40, 110}}},
      // Starting more than a point left of the box begins another.
      {"a word before the box",
       {{"b", 0, {20, 100, 30, 110}}, {"a", 0, {18.9, 100, 19, 110}}},
       {{20, 100, 30, 110}, {18.9, 100, 19, 110}}},
  };
  for (const Case& c : cases) EXPECT_EQ(side(c.words, nullptr).rects, c.rects) << c.what;
}

TEST(CompareReport, CountsThenEachChange) {
  const Comparison same = compare(lay_out("a b"), lay_out("a b"));
  EXPECT_EQ(report(same, "old.pdf", "new.pdf"),
            "Compare Report\n\nOld file: old.pdf\nNew file: new.pdf\n\n"
            "0 changes: 0 replaced, 0 inserted, 0 deleted.\n\nThe documents' text is identical.\n");
  const Comparison three = compare(lay_out("keep gone stay | old"), lay_out("keep stay | new added"));
  EXPECT_EQ(report(three, "v1", "v2 \xc3\xa9"),
            "Compare Report\n\nOld file: v1\nNew file: v2 \xc3\xa9\n\n"
            "2 changes: 1 replaced, 0 inserted, 1 deleted.\n"
            "\n1. Deleted (old page 1, new page 1)\n   Old: gone\n"
            "\n2. Replaced (old page 2, new page 2)\n   Old: old\n   New: new added\n");
  const Comparison one = compare(lay_out("a"), lay_out("a b"));
  EXPECT_EQ(report(one, "", ""),
            "Compare Report\n\nOld file: \nNew file: \n\n1 change: 0 replaced, 1 inserted, 0 deleted.\n"
            "\n1. Inserted (old page 1, new page 1)\n   New: b\n");
}

TEST(CompareHash, AgreesWithPythonsBytesHashUnderSeedZero) {
  EXPECT_EQ(hash("word"), 0xcbb99debb8abbaaeULL);
  std::mt19937 random(180);
  std::vector<std::string> words(1000);
  std::vector<std::string> argv = {"/usr/bin/env", "PYTHONHASHSEED=0", "python3", "-c",
                                   "import sys\nfor h in sys.argv[1:]: "
                                   "print(hash(bytes.fromhex(h[1:]) + b'\\xff') & (2**64 - 1))"};
  for (std::string& w : words) {
    // Lengths across the 8-byte blocks and past 64, bytes of every value.
    w.resize(random() % 100);
    for (char& c : w) c = static_cast<char>(random() % 256);
    std::string hex = "x";
    for (unsigned char c : w) hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
    argv.push_back(hex);
  }
  platform::RunOptions options;
  options.time_limit = std::chrono::seconds(60);
  const auto run = platform::run_captured(argv, options);
  ASSERT_TRUE(run && run->exit && run->exit->code == 0);
  std::istringstream out(run->out);
  for (const std::string& w : words) {
    std::uint64_t expected = 0;
    ASSERT_TRUE(out >> expected);
    EXPECT_EQ(hash(w), expected) << w.size() << " bytes";
  }
}

TEST(CompareDiff, ScriptsTurnTheFirstListIntoTheSecond) {
  // Random edits of random lists: every script is consistent, and below the
  // exact limit as short as the longest common subsequence allows.
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::uint64_t> a(random() % 60), b;
    for (auto& v : a) v = random() % 6;
    for (std::uint64_t v : a) {
      const unsigned r = random() % 10;
      if (r == 0) continue;
      if (r == 1) b.push_back(random() % 6);
      b.push_back(v);
    }
    std::vector<Op> ops;
    diff(a, b, ops, 0);
    std::size_t i = 0, j = 0, equal = 0;
    for (Op op : ops) {
      if (op == Op::Equal) {
        ASSERT_TRUE(i < a.size() && j < b.size() && a[i] == b[j]);
        ++i, ++j, ++equal;
      } else if (op == Op::Delete) {
        ++i;
      } else {
        ++j;
      }
    }
    ASSERT_EQ(i, a.size());
    ASSERT_EQ(j, b.size());
    // The longest common subsequence by the textbook table.
    std::vector<std::vector<std::size_t>> t(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t x = a.size(); x-- > 0;)
      for (std::size_t y = b.size(); y-- > 0;)
        t[x][y] = a[x] == b[y] ? t[x + 1][y + 1] + 1 : std::max(t[x + 1][y], t[x][y + 1]);
    EXPECT_EQ(equal, t[0][0]) << "round " << round;
  }
}

TEST(CompareDiff, LargeMiddlesAreCutAtMostNineLevelsDeep) {
  // 3,201 elements a side, one of them unique on both: depths 0 to 8 cut
  // there, depth 9 takes the whole middle as one replaced passage.
  std::vector<std::uint64_t> a(1600, 1), b(1600, 2);
  a.push_back(9), b.push_back(9);
  a.insert(a.end(), 1600, 1), b.insert(b.end(), 1600, 2);
  std::vector<Op> cut(1600, Op::Delete);
  cut.insert(cut.end(), 1600, Op::Insert);
  cut.push_back(Op::Equal);
  cut.insert(cut.end(), 1600, Op::Delete);
  cut.insert(cut.end(), 1600, Op::Insert);
  std::vector<Op> whole(3201, Op::Delete);
  whole.insert(whole.end(), 3201, Op::Insert);
  for (int depth : {0, 8}) {
    std::vector<Op> ops;
    diff(a, b, ops, depth);
    EXPECT_EQ(ops, cut) << "depth " << depth;
  }
  std::vector<Op> deepest;
  diff(a, b, deepest, 9);
  EXPECT_EQ(deepest, whole);
}

// A bitmap of `w` × `h` pixels of one grey, with some pixels set.
struct Picture {
  std::uint32_t w, h;
  std::vector<std::uint8_t> bytes;
  Picture(std::uint32_t width, std::uint32_t height, std::uint8_t grey = 200)
      : w(width), h(height), bytes(std::size_t{width} * height * 4, grey) {}
  Picture& set(std::uint32_t x, std::uint32_t y, std::uint8_t r, std::uint8_t g = 200, std::uint8_t b = 200) {
    std::uint8_t* p = &bytes[(std::size_t{y} * w + x) * 4];
    p[0] = r, p[1] = g, p[2] = b;
    return *this;
  }
  Bitmap bitmap() const { return {bytes, w, h}; }
};

TEST(CompareVisual, RegionsOfDifferingCells) {
  struct Case {
    const char* what;
    Picture a, b;
    std::vector<Region> regions;
  };
  const Case cases[] = {
      {"the last pixel of 20 x 10 (3 x 2 cells)", Picture(20, 10), Picture(20, 10).set(19, 9, 0), {{16, 8, 20, 10}}},
      {"a channel 24 apart is no difference", Picture(16, 16), Picture(16, 16).set(3, 3, 224).set(9, 9, 200, 176), {}},
      {"25 apart is", Picture(16, 16), Picture(16, 16).set(9, 3, 200, 200, 225), {{8, 0, 16, 8}}},
      {"alpha is ignored",
       Picture(8, 8),
       [] {
         Picture p(8, 8);
         p.bytes[3] = 0;
         return p;
       }(),
       {}},
      {"cells in columns 0 and 2 join", Picture(40, 8), Picture(40, 8).set(0, 0, 0).set(16, 0, 0), {{0, 0, 24, 8}}},
      {"cells in columns 0 and 3 do not",
       Picture(40, 8),
       Picture(40, 8).set(0, 0, 0).set(24, 0, 0),
       {{0, 0, 8, 8}, {24, 0, 32, 8}}},
      {"cells two apart join diagonally, three apart not",
       Picture(48, 48),
       Picture(48, 48).set(0, 0, 0).set(16, 16, 0).set(47, 47, 0),
       {{0, 0, 24, 24}, {40, 40, 48, 48}}},
      {"regions listed by their first cell",
       Picture(48, 24),
       Picture(48, 24).set(40, 0, 0).set(0, 16, 0).set(44, 20, 0),
       {{40, 0, 48, 24}, {0, 16, 8, 24}}},
      {"an empty second bitmap", Picture(8, 8), Picture(0, 0), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(visual_regions(c.a.bitmap(), c.b.bitmap(), 24), c.regions) << c.what;
}

TEST(CompareVisual, ASmallerSecondBitmapIsSampledAtTheFirstsScale) {
  // b half the size: its pixel (5, 2) stands for a's block (10..11, 4..5).
  Picture a(32, 16), b(16, 8);
  b.set(5, 2, 0);
  EXPECT_EQ(visual_regions(a.bitmap(), b.bitmap(), 24), (std::vector<Region>{{8, 0, 16, 8}}));
  // Painting that block like b's pixel leaves nothing; any one of its
  // four pixels left out still differs.
  const std::pair<std::uint32_t, std::uint32_t> block[] = {{10, 4}, {11, 4}, {10, 5}, {11, 5}};
  for (const auto& left_out : block) {
    Picture painted(32, 16);
    for (const auto& [x, y] : block)
      if (std::pair{x, y} != left_out) painted.set(x, y, 0);
    EXPECT_EQ(visual_regions(painted.bitmap(), b.bitmap(), 24), (std::vector<Region>{{8, 0, 16, 8}}));
    painted.set(left_out.first, left_out.second, 0);
    EXPECT_TRUE(visual_regions(painted.bitmap(), b.bitmap(), 24).empty());
  }
}

TEST(CompareVisual, BuffersShorterThanTheirSizeAreReadOnlyAsFarAsTheyGo) {
  Picture a(8, 8), b(8, 8);
  b.set(0, 0, 0).set(7, 7, 0);
  // Only the first row of b is there: the later difference is never seen.
  const Bitmap short_b{std::span(b.bytes).first(8 * 4), 8, 8};
  EXPECT_EQ(visual_regions(a.bitmap(), short_b, 24), (std::vector<Region>{{0, 0, 8, 8}}));
  // A huge size over a few bytes neither reads past them nor claims memory
  // for cells nothing reaches.
  const Bitmap huge{std::span(b.bytes).first(8 * 4), 0xFFFFFFFFu, 0xFFFFFFFFu};
  EXPECT_EQ(visual_regions(huge, a.bitmap(), 24), (std::vector<Region>{{0, 0, 8, 8}}));
  const Bitmap crumbs{std::span(b.bytes).first(2), 8, 8};
  EXPECT_TRUE(visual_regions(crumbs, a.bitmap(), 24).empty());
}

}  // namespace
}  // namespace tavrel::compare
