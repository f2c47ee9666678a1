// The redaction content interpreter over small contents: the exact bytes of
// what it writes for text, paths, shadings and inline images under marks,
// the hidden-layer pass, hidden-text mode, counting mode and vertical fonts.
#include "redact/interp.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cos/writer.h"
#include "syntax.h"

namespace tavrel::redact::interp {
namespace {

using cos::testing::parse;

// /Widths from 32 to 126: 250 for the space, 0 for Z, 500 for the rest.
std::string widths() {
  std::string w = "[250";
  for (int c = 33; c <= 126; ++c) w += c == 'Z' ? " 0" : " 500";
  return w + "]";
}

// What one run produced. A stream without a value is one the interpreter left alone, which differs
// from an empty string, a stream rewritten to nothing.
struct Result {
  std::vector<std::optional<std::string>> streams;
  Tally tally;
  std::size_t found = 0;
  std::uint64_t layers_removed = 0;
};

// Every field has a default that switches its feature off, so a test names only the inputs it is
// about.
struct Options {
  std::vector<Rect> rects{};
  bool count_only = false;
  std::optional<Rect> hidden_text_area{};
  std::vector<cos::ObjRef> hidden{};
};

// Each test gets a fresh document with the same two layers and the same fonts, so object numbers
// and counts do not carry over between tests.
class Interp : public ::testing::Test {
 protected:
  cos::Document doc = cos::Document::new_empty();
  cos::ObjRef l1, l2;
  cos::Dict resources;

  void SetUp() override {
    l1 = {doc.add(parse("<< /Type /OCG /Name (One) >>")), 0};
    l2 = {doc.add(parse("<< /Type /OCG /Name (Two) >>")), 0};
    // Both composite fonts use two-byte codes and make glyphs 1 to 5 half an em wide. The vertical
    // one also sets a downward advance of 1000 and an origin 250 from the left edge, which centres
    // the glyph on its pen.
    const std::string composite =
        "<< /Type /Font /Subtype /Type0 /BaseFont /C /Encoding /Identity-H /DescendantFonts [<< /Type /Font "
        "/Subtype /CIDFontType2 /DW 1000 /W [1 [500 500 500 500 500]] >>] >>";
    const std::string vertical =
        "<< /Type /Font /Subtype /Type0 /BaseFont /V /Encoding /Identity-V /DescendantFonts [<< /Type /Font "
        "/Subtype /CIDFontType2 /DW 1000 /W [1 [500 500 500 500 500]] /W2 [1 5 -1000 250 880] >>] >>";
    // /Both and /One are membership dictionaries over two layers and one layer, for the cases
    // where visibility depends on a group. The font has a glyph of zero width, Z, for the cases
    // where a box has no area.
    resources = *parse(
                     "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 "
                     "/Widths " +
                     widths() + " >> /C " + composite + " /V " + vertical + " >> /Properties << /L1 " + l1.shown() +
                     " /L2 " + l2.shown() + " /Both << /Type /OCMD /OCGs [" + l1.shown() + " " + l2.shown() +
                     "] >> /One << /Type /OCMD /OCGs " + l1.shown() + " >> >> >>")
                     .as_dict();
  }

  // Runs the interpreter once and gathers what it returned together with what it recorded in the
  // scope. The scope is built on the result's own tally, so the counts are in place when process
  // returns. The identity matrix makes content coordinates equal to page coordinates.
  Result run(const std::vector<std::string>& contents, const Options& o) {
    Result r;
    Scope scope(r.tally);
    scope.rects = o.rects;
    scope.count_only = o.count_only;
    scope.hidden_text_area = o.hidden_text_area;
    scope.hidden_layers = o.hidden;
    std::vector<cos::Buffer> streams;
    for (const std::string& c : contents) streams.emplace_back(c.begin(), c.end());
    const Output out = process(doc, scope, streams, resources, content::Matrix::identity());
    for (const auto& s : out.streams) {
      if (s)
        r.streams.emplace_back(std::string(s->begin(), s->end()));
      else
        r.streams.emplace_back(std::nullopt);
    }
    r.found = out.found;
    r.layers_removed = scope.layers_removed;
    return r;
  }
  Result run(const std::string& content, const Options& o) { return run(std::vector<std::string>{content}, o); }
};

// Full height around text on the baseline 700 at size 10.
Rect columns(double x0, double x1) { return {x0, 690, x1, 720}; }

// A removed glyph is replaced by a TJ number that moves the pen as far as the glyph would have. At
// size 10 a width of 500 is 5 units, so ABCD from x = 100 puts C at 110 to 115, and its gap is
// -500. Spacing is part of the advance: a space of 2.5 with 2 of word spacing gives 4.5 units, or
// -450. Horizontal scaling applies to the number as well, so at 50 percent it remains -500.
TEST_F(Interp, TextUnderMarks) {
  // The quote operators move to the next line and may set spacing, so they cannot just become a
  // TJ. They are written out as the separate operators they stand for, with the spacing set before
  // T*. In the double quote case each glyph advances 5 + 0.5 units, hence -550.
  const struct {
    const char* name;
    std::string content;
    std::vector<Rect> rects;
    std::optional<std::string> written;  // none: the stream stays
    std::uint64_t removed;
  } cases[] = {
      {"one glyph of a Tj",
       "BT /F1 10 Tf 100 700 Td (ABCD) Tj ET",
       {columns(110.5, 114.5)},
       "BT\n/F1 10 Tf\n100 700 Td\n[(AB) -500 (D)] TJ\nET\n",
       1},
      {"merged with the number before",
       "BT /F1 10 Tf 100 700 Td [(A) -100 (B)] TJ ET",
       {columns(106.5, 110.5)},
       "BT\n/F1 10 Tf\n100 700 Td\n[(A) -600] TJ\nET\n",
       1},
      {"a space with word spacing",
       "BT /F1 10 Tf 2 Tw 100 700 Td (A B) Tj ET",
       {columns(105.2, 107.3)},
       "BT\n/F1 10 Tf\n2 Tw\n100 700 Td\n[(A) -450 (B)] TJ\nET\n",
       1},
      {"a third of a thousand",
       "BT /F1 3 Tf -0.5 Tc 100 700 Td (AB) Tj ET",
       {columns(101.6, 103)},
       "BT\n/F1 3 Tf\n-0.5 Tc\n100 700 Td\n[(A) -333.3333] TJ\nET\n",
       1},
      {"size 0 writes no number",
       "BT /F1 0 Tf 5 Tc 100 700 Td (AB) Tj ET",
       {{104, 699, 106, 701}},
       "BT\n/F1 0 Tf\n5 Tc\n100 700 Td\n[(A)] TJ\nET\n",
       1},
      {"a 5-unit box at 0.75", "BT /F1 10 Tf 100 700 Td (A) Tj ET", {columns(104.25, 200)}, std::nullopt, 0},
      {"a 5-unit box at 1.25",
       "BT /F1 10 Tf 100 700 Td (A) Tj ET",
       {columns(103.75, 200)},
       "BT\n/F1 10 Tf\n100 700 Td\n[-500] TJ\nET\n",
       1},
      {"zero width, origin on the edge",
       "BT /F1 10 Tf 100 700 Td (Z) Tj ET",
       {{100, 700, 101, 701}},
       "BT\n/F1 10 Tf\n100 700 Td\n[] TJ\nET\n",
       1},
      {"zero width, origin outside", "BT /F1 10 Tf 100 700 Td (Z) Tj ET", {{100.001, 690, 101, 720}}, std::nullopt, 0},
      {"quote",
       "BT /F1 10 Tf 12 TL 100 712 Td (ABCD) ' ET",
       {columns(110.5, 114.5)},
       "BT\n/F1 10 Tf\n12 TL\n100 712 Td\nT*\n[(AB) -500 (D)] TJ\nET\n",
       1},
      {"double quote",
       "BT /F1 10 Tf 12 TL 100 712 Td 1 0.5 (ABCD) \" ET",
       {columns(111.5, 115.5)},
       "BT\n/F1 10 Tf\n12 TL\n100 712 Td\n1 Tw\n0.5 Tc\nT*\n[(AB) -550 (D)] TJ\nET\n",
       1},
      {"two-byte codes",
       "BT /C 10 Tf 100 700 Td <000100020003> Tj ET",
       {columns(105.5, 109.5)},
       "BT\n/C 10 Tf\n100 700 Td\n[<0001> -500 <0003>] TJ\nET\n",
       1},
      {"horizontal scaling",
       "BT /F1 10 Tf 50 Tz 100 700 Td (ABCD) Tj ET",
       {columns(105.3, 107.2)},
       "BT\n/F1 10 Tf\n50 Tz\n100 700 Td\n[(AB) -500 (D)] TJ\nET\n",
       1},
      {"a matrix and a rise",
       "BT /F1 10 Tf 5 Ts 2 0 0 2 50 690 Tm (AB) Tj ET",
       {{60.5, 690, 69.5, 720}},
       "BT\n/F1 10 Tf\n5 Ts\n2 0 0 2 50 690 Tm\n[(A) -500] TJ\nET\n",
       1},
      {"no marks", "BT /F1 10 Tf 100 700 Td (ABCD) Tj ET", {}, std::nullopt, 0},
  };
  // Some cases pin the borders of the decision. A 5-unit box overlapped by 0.75 stays and by 1.25
  // goes. A glyph without width is judged by its origin, with the mark's edge counting as inside:
  // 100 is hit and 100.001 is missed. At size 0 no TJ number could move the pen, so none is
  // written.
  for (const auto& c : cases) {
    const Result r = run(c.content, {.rects = c.rects});
    // The bytes are compared exactly, so a change in the writer's spacing or number format shows
    // up here as well as a wrong removal.
    EXPECT_EQ(r.streams.at(0), c.written) << c.name;
    EXPECT_EQ(r.tally.glyphs_removed, c.removed) << c.name;
  }
}

// Operands may end one stream while their operator starts the next.
TEST_F(Interp, OperatorSplitOverTwoStreams) {
  const Result r = run(std::vector<std::string>{"BT /F1 10 Tf 100 700", "Td (ABCD) Tj ET", "0 0 m"}, {});
  ASSERT_EQ(r.streams.size(), 3u);
  // The operands 100 700 move to the stream that holds Td, so both streams are rewritten although
  // nothing is marked. The third stream is not involved and stays.
  EXPECT_EQ(r.streams[0], "BT\n/F1 10 Tf\n");
  EXPECT_EQ(r.streams[1], "100 700 Td\n(ABCD) Tj\nET\n");
  EXPECT_EQ(r.streams[2], std::nullopt);
  // The state carries over: C of the second stream is found by the first's Td.
  const Result marked =
      run(std::vector<std::string>{"BT /F1 10 Tf 100 700 Td", "(ABCD) Tj ET"}, {.rects = {columns(110.5, 114.5)}});
  // Only the stream with the removed glyph is rewritten, even though the first one set the
  // position.
  EXPECT_EQ(marked.streams[0], std::nullopt);
  EXPECT_EQ(marked.streams[1], "[(AB) -500 (D)] TJ\nET\n");
}

TEST_F(Interp, PathsShadingsAndInlineImages) {
  const std::string image = "q 10 0 0 10 100 100 cm BI /W 1 /H 1 /BPC 8 /CS /G ID x EI Q";
  // The clip that keeps painting out of the mark. The outer rectangle is the path's box of 100 to
  // 150 grown by 10 on each side; the inner one is the mark. Under the even-odd rule of W* the
  // mark becomes a hole in the outer rectangle.
  const std::string group =
      "90 90 m\n160 90 l\n160 160 l\n90 160 l\nh\n125 0 m\n125 300 l\n300 300 l\n300 0 l\nh\nW*\nn\n";
  // A path that also sets a clip must still do so for the content that follows. Its painting is
  // wrapped in q and Q or dropped, and the path is then repeated with W and n. Without that, later
  // content would be drawn with no clip.
  const struct {
    const char* name;
    std::string content;
    std::vector<Rect> rects;
    // With a matrix that has no inverse the mark cannot be expressed in path coordinates, so the
    // whole path is dropped, though it is tallied as clipped.
    std::optional<std::string> written;
    Tally tally;
  } cases[] = {
      {"0.005 outside the mark",
       "0 0 1 rg 100 100 50 50 re f",
       {{100.005, 100.005, 149.995, 149.995}},
       "0 0 1 rg\n",
       {.paths_removed = 1}},
      {"half covered",
       "100 100 50 50 re f",
       {{125, 0, 300, 300}},
       "q\n" + group + "100 100 50 50 re\nf\nQ\n",
       {.paths_clipped = 1}},
      {"half covered clip filled",
       "100 100 50 50 re W f",
       {{125, 0, 300, 300}},
       "q\n" + group + "100 100 50 50 re\nf\nQ\n100 100 50 50 re\nW\nn\n",
       {.paths_clipped = 1}},
      {"outside every mark", "100 100 50 50 re f", {{150, 0, 300, 300}}, std::nullopt, {}},
      {"a clip ended by n", "100 100 50 50 re W n", {{0, 0, 300, 300}}, std::nullopt, {}},
      {"a covered clip filled",
       "100 100 50 50 re W f",
       {{0, 0, 300, 300}},
       "100 100 50 50 re\nW\nn\n",
       {.paths_removed = 1}},
      {"a matrix without inverse",
       "1 1 1 1 0 0 cm 100 100 50 50 re f",
       {{250, 0, 400, 400}},
       "1 1 1 1 0 0 cm\n",
       {.paths_clipped = 1}},
      {"curves count their control points",
       "100 100 m 200 300 300 300 400 100 c S",
       {{90, 90, 410, 310}},
       "",
       {.paths_removed = 1}},
      {"a shading far from marks", "/Sh0 sh", {{2e6, 2e6, 2e6 + 10, 2e6 + 10}}, "q\n/Sh0 sh\nQ\n", {}},
      {"a shading near a mark",
       "2 0 0 2 0 0 cm /Sh0 sh",
       {{0, 0, 10, 10}},
       "2 0 0 2 0 0 cm\nq\n-500005 -500005 m\n500005 -500005 l\n500005 500005 l\n-500005 500005 l\nh\n0 0 m\n0 5 "
       "l\n5 5 l\n5 0 l\nh\nW*\nn\n/Sh0 sh\nQ\n",
       {}},
      {"an image under a sliver",
       image,
       {{109.99, 0, 200, 200}},
       "q\n10 0 0 10 100 100 cm\nQ\n",
       {.images_removed = 1}},
      {"an image touching a mark", image, {{110, 0, 200, 200}}, std::nullopt, {}},
      {"a stray Q",
       "2 0 0 2 0 0 cm Q 50 50 25 25 re f",
       {{100, 100, 150, 150}},
       "2 0 0 2 0 0 cm\nQ\n",
       {.paths_removed = 1}},
      {"q and Q restore the matrix", "q 2 0 0 2 0 0 cm Q 50 50 25 25 re f", {{100, 100, 150, 150}}, std::nullopt, {}},
  };
  // A shading has no box of its own, so the outer rectangle is made very large: 1000010 units each
  // way, which a scale of 2 turns into 500005. In the stray Q case the scale stays in force, so
  // the square at 50 to 75 lands on 100 to 150 and is covered. After a matched q and Q it stays at
  // 50 and is not touched.
  for (const auto& c : cases) {
    const Result r = run(c.content, {.rects = c.rects});
    EXPECT_EQ(r.streams.at(0), c.written) << c.name;
    // The whole tally is compared, so a case also fails if a counter it does not name has moved.
    EXPECT_EQ(r.tally, c.tally) << c.name;
  }
}

TEST(ClipOut, GroupsForOverlappingMarksOnly) {
  const std::vector<Rect> rects{{0, 0, 10, 10}, {50, 50, 60, 60}, {20, 0, 30, 10}};
  const auto ops = clip_out(rects, content::Matrix{1, 0, 0, 1, 0, 0}, {5, 5, 25, 8});
  ASSERT_TRUE(ops);
  // Each group takes 12 operators: five for the outer rectangle, five for the mark, then W* and n.
  // Two groups make 24. Each mark needs its own group, since overlapping marks within one even-odd
  // path would cancel each other out.
  EXPECT_EQ(ops->size(), 24u);  // the first and third marks
  // An empty list means that no mark meets the box and painting can go ahead unclipped. It must be
  // kept apart from no value, which means that a clip is needed but cannot be built.
  EXPECT_EQ(clip_out(rects, content::Matrix{1, 0, 0, 1, 0, 0}, {100, 100, 200, 200}), std::vector<content::Op>{});
  EXPECT_EQ(clip_out(rects, content::Matrix{0, 0, 0, 0, 0, 0}, {5, 5, 25, 8}), std::nullopt);
  // The product of the two scales overflows a double, so this matrix is treated like the one
  // without an inverse.
  EXPECT_EQ(clip_out(rects, content::Matrix{1e300, 0, 0, 1e300, 0, 0}, {5, 5, 25, 8}), std::nullopt);
}

// The tolerance applies to each side separately, and one side beyond it is enough to fail. An
// empty list of marks covers nothing.
TEST(Covered, WithinOneHundredthOnEverySide) {
  const std::vector<Rect> rects{{10, 10, 20, 20}};
  EXPECT_TRUE(Scope::covered(rects, {9.99, 9.99, 20.01, 20.01}));
  EXPECT_FALSE(Scope::covered(rects, {9.98, 10, 20, 20}));
  EXPECT_FALSE(Scope::covered(rects, {10, 10, 20, 20.02}));
  EXPECT_FALSE(Scope::covered({}, {10, 10, 20, 20}));
}

// A hidden section is cut from its BDC to the matching EMC, which requires counting the marked
// content nested inside it. Stopping at the first EMC would leave the rest of the section visible
// and an EMC too many. A hidden section within another one goes with it and adds nothing to the
// count.
TEST_F(Interp, HiddenLayers) {
  const struct {
    const char* name;
    std::string content;
    std::vector<cos::ObjRef> hidden;
    std::optional<std::string> written;
    std::uint64_t sections;
  } cases[] = {
      {"a hidden section", "/OC /L1 BDC 0 0 m 1 1 l S EMC 1 w", {l1}, "1 w\n", 1},
      {"nested in a hidden one", "/OC /L1 BDC /OC /L1 BDC (x) Tj EMC /X BMC EMC EMC 1 w", {l1}, "1 w\n", 1},
      {"inside a shown one", "/Span << >> BDC /OC /L1 BDC 2 w EMC EMC", {l1}, "/Span <<>> BDC\nEMC\n", 1},
      {"a stray EMC", "EMC /OC /L1 BDC 1 w EMC", {l1}, "EMC\n", 1},
      {"a shown layer", "/OC /L2 BDC 1 w EMC", {l1}, std::nullopt, 0},
      {"a name not in Properties", "/OC /L9 BDC 1 w EMC", {l1}, std::nullopt, 0},
      {"an OCMD with one group hidden", "/OC /Both BDC 1 w EMC", {l1}, std::nullopt, 0},
      {"an OCMD with both hidden", "/OC /Both BDC 1 w EMC 2 w", {l1, l2}, "2 w\n", 1},
      {"an OCMD naming one group", "/OC /One BDC 1 w EMC", {l1}, "", 1},
      {"an inline membership dictionary", "/OC << /Type /OCMD /OCGs [" + l1.shown() + "] >> BDC 1 w EMC", {l1}, "", 1},
      {"no hidden layers", "/OC /L1 BDC 1 w EMC", {}, std::nullopt, 0},
  };
  // A membership dictionary over several groups is hidden only when all of its groups are, so
  // /Both stays while the second layer is shown. A name that /Properties does not define is left
  // alone, because nothing says that it is hidden.
  for (const auto& c : cases) {
    const Result r = run(c.content, {.hidden = c.hidden});
    EXPECT_EQ(r.streams.at(0), c.written) << c.name;
    EXPECT_EQ(r.layers_removed, c.sections) << c.name;
  }
  // Every stream is rewritten once the pass removed something, in counting mode too.
  const Result two = run(std::vector<std::string>{"/OC /L1 BDC 1 w EMC", "2 w"}, {.count_only = true, .hidden = {l1}});
  // The first stream consisted of nothing but the hidden section, so it becomes empty instead of
  // being reported as unchanged.
  EXPECT_EQ(two.streams[0], "");
  EXPECT_EQ(two.streams[1], "2 w\n");
}

// With an area set and no marks, the pass removes glyphs that a reader of the page would not see:
// those in render modes 3 and 7, and those whose box does not overlap the area. At x = 612 the
// glyph only touches the edge and goes; at 611 one unit of it is on the page and it stays. The
// gaps of neighbouring removed glyphs are added up, as in -1000 for two.
TEST_F(Interp, HiddenText) {
  const Rect page{0, 0, 612, 792};
  const struct {
    const char* name;
    std::string content;
    std::optional<std::string> written;
    std::uint64_t removed;
  } cases[] = {
      {"invisible text", "BT /F1 10 Tf 3 Tr 100 700 Td (AB) Tj ET", "BT\n/F1 10 Tf\n3 Tr\n100 700 Td\n[-1000] TJ\nET\n",
       2},
      {"invisible clipping text", "BT /F1 10 Tf 7 Tr 100 700 Td (A) Tj ET",
       "BT\n/F1 10 Tf\n7 Tr\n100 700 Td\n[-500] TJ\nET\n", 1},
      {"touching the crop box's edge", "BT /F1 10 Tf 612 700 Td (A) Tj ET",
       "BT\n/F1 10 Tf\n612 700 Td\n[-500] TJ\nET\n", 1},
      {"just inside", "BT /F1 10 Tf 611 700 Td (A) Tj ET", std::nullopt, 0},
      {"size 0 on the page", "BT /F1 0 Tf 100 700 Td (A) Tj ET", std::nullopt, 0},
      {"size 0 off the page", "BT /F1 0 Tf 900 700 Td (A) Tj ET", std::nullopt, 0},
      {"visible", "BT /F1 10 Tf 100 700 Td (AB) Tj ET", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    const Result r = run(c.content, {.hidden_text_area = page});
    EXPECT_EQ(r.streams.at(0), c.written) << c.name;
    EXPECT_EQ(r.tally.glyphs_removed, c.removed) << c.name;
  }
}

TEST_F(Interp, CountingChangesNothing) {
  const std::string content =
      "BT /F1 10 Tf 100 700 Td (ABCD) Tj ET 100 100 50 50 re f /Sh0 sh "
      "q 10 0 0 10 100 100 cm BI /W 1 /H 1 /BPC 8 /CS /G ID x EI Q";
  // The second mark fully covers the rectangle and the image, and the shading reaches under it
  // too. Paths and shadings are still left out of the number found, and the tally of changes must
  // stay at zero.
  const Result r = run(content, {.rects = {columns(110.5, 114.5), {0, 0, 300, 300}}, .count_only = true});
  EXPECT_EQ(r.streams.at(0), std::nullopt);
  EXPECT_EQ(r.found, 2u);  // C and the image
  EXPECT_EQ(r.tally, Tally{});
  // In hidden-text mode invisible glyphs are counted.
  const Result hidden =
      run("BT /F1 10 Tf 3 Tr 100 700 Td (AB) Tj ET", {.count_only = true, .hidden_text_area = Rect{0, 0, 612, 792}});
  EXPECT_EQ(hidden.found, 2u);
  EXPECT_EQ(hidden.streams.at(0), std::nullopt);
}

TEST_F(Interp, VerticalTextAdvancesDownward) {
  // Five glyphs from (100, 700) down, 10 apart; each box spans the vertical
  // advance below its pen, as the text layer shows it. The third (pen 680)
  // is under the mark.
  const std::string content = "BT /V 10 Tf 100 700 Td <0001000200030004 0005> Tj ET";
  // The third glyph's box spans 670 to 680, so this mark lies 1 unit inside it at both ends.
  const Result r = run(content, {.rects = {{95, 671, 105, 679}}});
  // The gap is positive here. A TJ number is subtracted from the pen's position, and in vertical
  // text the pen moves toward smaller y, so 1000 at size 10 moves it down by 10.
  EXPECT_EQ(r.streams.at(0), "BT\n/V 10 Tf\n100 700 Td\n[<00010002> 1000 <00040005>] TJ\nET\n");
  EXPECT_EQ(r.tally.glyphs_removed, 1u);
  // Numbers move the text down too: after 1000 the second glyph starts at 680.
  const Result moved = run("BT /V 10 Tf 100 700 Td [<0001> 1000 <0002>] TJ ET", {.rects = {{95, 671, 105, 679}}});
  // The 1000 already in the array and the 1000 for the removed glyph merge into one number.
  EXPECT_EQ(moved.streams.at(0), "BT\n/V 10 Tf\n100 700 Td\n[<0001> 2000] TJ\nET\n");
  // Marks drawn over the second and fourth glyphs' boxes take those two
  // alone, not their neighbours above.
  const Result two = run(content, {.rects = {{95, 680, 105, 690}, {95, 660, 105, 670}}});
  EXPECT_EQ(two.tally.glyphs_removed, 2u);
  EXPECT_EQ(two.streams.at(0), "BT\n/V 10 Tf\n100 700 Td\n[<0001> 1000 <0003> 1000 <0005>] TJ\nET\n");
  // Nothing beside the column is touched.
  const Result beside = run(content, {.rects = {{106, 600, 200, 710}}});
  EXPECT_EQ(beside.streams.at(0), std::nullopt);
}

TEST_F(Interp, RewrittenStreamsWriteOperandsBeyondADoubleAsTheLargestReal) {
  // The parser once read 1E99999 as an infinite real, written as 0 here; it
  // reads the largest real now, written as the largest single-precision one.
  const Result r = run("1E99999 w [-1E99999] 0 d /OC /L1 BDC 1 w EMC", {.hidden = {l1}});
  const std::string largest = "340282346638528859811704183484516925440.0";
  EXPECT_EQ(r.streams.at(0), largest + " w\n[-" + largest + "] 0 d\n");
}

// Gap numbers are rounded to four decimals, and whole values are written without a decimal point.
// An infinite value becomes 0, since PDF has no way to write infinity.
TEST(Number, FourDecimalsOrInteger) {
  EXPECT_EQ(cos::writer::to_pdf(number(-500)), "-500");
  EXPECT_EQ(cos::writer::to_pdf(number(-1000.0 / 3)), "-333.3333");
  EXPECT_EQ(cos::writer::to_pdf(number(0.5)), "0.5");
  EXPECT_EQ(cos::writer::to_pdf(number(std::numeric_limits<double>::infinity())), "0");
}

}  // namespace
}  // namespace tavrel::redact::interp
