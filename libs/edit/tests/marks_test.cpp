/*
 * Checks the header, footer, watermark and background marks that are added to pages as content
 * streams of their own and found again by their tags. The tests build a small document in memory,
 * run one or more edits, then read back the order of the tags, the decoded drawing operators and
 * the page's resources, or compare snapshots to show that a refused edit changed nothing. Page i
 * is object 100 + i, and object 10 is the content stream the pages start with. The expected
 * coordinates rely on pages of 600 by 800 points unless a test sets another box. Two tests write
 * the document to a temporary directory, have pdftoppm draw it and measure the pixels.
 */
#include "edit/marks.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "content_tokens.h"
#include "cos/writer.h"
#include "fonts/standard.h"
#include "fonts/written.h"
#include "pages_doc.h"
#include "platform/process.h"
#include "syntax.h"

namespace tavrel::edit {
namespace {

using cos::testing::parse;
using cos::testing::snapshot;

// The pages of `testing::pages_doc`, with what the tests read of them.
struct MarkDoc {
  // `extra` is PDF text of further page entries, for example "/CropBox [100 50 400 650] /Rotate
  // 90".
  explicit MarkDoc(std::size_t count, std::string_view extra = "") : doc(testing::pages_doc(count, extra)) {}

  // Returns a copy, and the object must exist since the result of get is dereferenced. Changes to
  // the copy reach the document only when it is set again, and pointers taken from it last only as
  // long as the copy.
  cos::Object page(std::size_t i) const { return *doc.get(static_cast<std::uint32_t>(100 + i)); }
  void set_page(std::size_t i, std::string_view text) { doc.set(static_cast<std::uint32_t>(100 + i), 0, parse(text)); }
  // The tags of the page's /Contents in order ("-" for untagged).
  std::vector<std::string> tags(std::size_t i) {
    std::vector<std::string> out;
    for (const auto& item : contents(doc, static_cast<std::uint32_t>(100 + i)))
      out.push_back(stream_tag(doc, item).value_or("-"));
    return out;
  }
  // The decoded data of the page's streams with that tag, in order.
  std::vector<std::string> marks(std::size_t i, std::string_view tag) {
    std::vector<std::string> out;
    for (const auto& item : contents(doc, static_cast<std::uint32_t>(100 + i))) {
      // Comparing optionals leaves out untagged streams as well, since an empty optional differs
      // from one that holds a tag.
      if (stream_tag(doc, item) != std::optional<std::string>(tag)) continue;
      const auto data = doc.resolve(item)->as_stream()->decoded();
      out.emplace_back(data->begin(), data->end());
    }
    return out;
  }
  // For pages expected to carry exactly one mark of the tag. It uses EXPECT, as ASSERT can't leave
  // a function that returns a value, so the empty case must be handled before front() is reached.
  std::string mark(std::size_t i, std::string_view tag) {
    auto all = marks(i, tag);
    EXPECT_EQ(all.size(), 1u) << tag;
    return all.empty() ? std::string() : all.front();
  }

  cos::Document doc = cos::Document::new_empty();
};

using Tags = std::vector<std::string>;

HeaderFooter header(std::string text) {
  HeaderFooter s;
  s.header_left = std::move(text);
  return s;
}

// A fixed date keeps the expanded date tokens independent of the day the tests run. Its one-digit
// month and day tell padded forms (03/05) from plain ones (3/5).
constexpr Date kMarch5{2026, 3, 5};

TEST(TaggedStreams, PlacingInFrontAndBehind) {
  MarkDoc d(1);
  // A page without /Contents: the one new stream, no wrap.
  d.set_page(0, "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 600 800] >>");
  ASSERT_TRUE(place_tagged(d.doc, 100, 0, "Added", "0 g\n", false));
  EXPECT_EQ(d.tags(0), (Tags{"Added"}));

  // One reference: four after, the wrap around the page's own stream; the
  // second placement goes last without a second wrap; behind goes first.
  MarkDoc e(1);
  ASSERT_TRUE(place_tagged(e.doc, 100, 0, "Watermark", "1 g\n", false));
  EXPECT_EQ(e.tags(0), (Tags{"Wrap", "-", "Wrap", "Watermark"}));
  ASSERT_TRUE(place_tagged(e.doc, 100, 0, "HeaderFooter", "2 g\n", false));
  ASSERT_TRUE(place_tagged(e.doc, 100, 0, "Background", "3 g\n", true));
  EXPECT_EQ(e.tags(0), (Tags{"Background", "Wrap", "-", "Wrap", "Watermark", "HeaderFooter"}));
  EXPECT_TRUE(e.page(0).as_dict()->get("Contents")->as_array());
  const auto list = contents(e.doc, 100);
  // In the list checked above, index 1 is the opening wrap and index 4 the watermark. The wrap is
  // stored as plain bytes without a /Filter, while the mark's own stream has one.
  const auto open = e.doc.resolve(list[1])->as_stream();
  const auto raw = open->raw_within(100);
  EXPECT_EQ(std::string(raw->begin(), raw->end()), "q %Tavrel\n");
  EXPECT_FALSE(open->dict.contains("Filter"));
  EXPECT_TRUE(e.doc.resolve(list[4])->as_stream()->dict.contains("Filter"));

  // A shared array object stays as it is; a direct stream becomes indirect.
  MarkDoc f(2);
  // Both pages point at the same array object, so adding to that array in place would put page 0's
  // mark on page 1 too. Object 50 must stay as written and page 1 untagged.
  f.doc.set(50, 0, parse("[10 0 R]"));
  f.set_page(0, "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 600 800] /Contents 50 0 R >>");
  f.set_page(1, "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 600 800] /Contents 50 0 R >>");
  ASSERT_TRUE(place_tagged(f.doc, 100, 0, "Watermark", "1 g\n", false));
  EXPECT_EQ(cos::writer::to_pdf(*f.doc.get(50)), cos::writer::to_pdf(parse("[10 0 R]")));
  EXPECT_EQ(f.tags(1), (Tags{"-"}));
  // Page 1 gets a stream written directly inside its dictionary. After the placement its four
  // entries (wrap, own content, wrap, mark) must all be references.
  cos::Object direct = f.page(1);
  direct.as_dict_mut()->set("Contents", cos::Object(cos::Stream::from_raw({}, cos::Buffer{'0', ' ', 'g'})));
  f.doc.set(101, 0, direct);
  ASSERT_TRUE(place_tagged(f.doc, 101, 0, "Watermark", "1 g\n", false));
  const cos::Object second = f.page(1);
  const auto items = *second.as_dict()->get("Contents")->as_array();
  ASSERT_EQ(items.size(), 4u);
  for (const auto& item : items) EXPECT_TRUE(item.as_ref());

  // A page object that is not a dictionary.
  f.doc.set(102, 0, parse("42"));
  EXPECT_EQ(place_tagged(f.doc, 102, 0, "Watermark", "", false).error().kind(), EditError::Kind::Cos);
}

TEST(TaggedStreams, WrapGoesWhenNothingTaggedIsLeftInFront) {
  // Both orders of removal are run, so that the wrap is shown to depend on whether any mark in
  // front remains and not on which kind was added last.
  for (const bool header_first : {true, false}) {
    MarkDoc d(1);
    ASSERT_TRUE(add_header_footer(d.doc, {0}, header("top"), false, kMarch5));
    WatermarkSettings w;
    w.text = "DRAFT";
    ASSERT_TRUE(add_watermark(d.doc, {0}, w, false));
    const MarkKind first = header_first ? MarkKind::HeaderFooter : MarkKind::Watermark;
    const MarkKind second = header_first ? MarkKind::Watermark : MarkKind::HeaderFooter;
    EXPECT_EQ(remove_marks(d.doc, {0}, first).value(), 1u);
    // One mark in front still needs the wrap; only the second removal, below, brings the page back
    // to its single untagged stream.
    EXPECT_EQ(d.tags(0), (Tags{"Wrap", "-", "Wrap", std::string(kind_name(second))}));
    EXPECT_EQ(remove_marks(d.doc, {0}, second).value(), 1u);
    EXPECT_EQ(d.tags(0), (Tags{"-"}));
  }
  // A kind the page lacks still drops a wrap nothing needs, counting 0.
  MarkDoc e(1);
  ASSERT_TRUE(place_tagged(e.doc, 100, 0, "Watermark", "", false));
  // Rebuilds /Contents from entries 0 and 2, the two wraps, around object 10 and leaves out entry
  // 3, the watermark. The text is put together before set_page runs, so it still reads the old
  // page.
  e.set_page(0, "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 600 800] /Contents [" +
                    cos::writer::to_pdf(contents(e.doc, 100)[0]) + " 10 0 R " +
                    cos::writer::to_pdf(contents(e.doc, 100)[2]) + "] >>");
  EXPECT_EQ(remove_marks(e.doc, {0}, MarkKind::Background).value(), 0u);
  EXPECT_EQ(e.tags(0), (Tags{"-"}));
}

TEST(TaggedStreams, MissingPageChangesNothing) {
  MarkDoc d(5);
  WatermarkSettings w;
  w.text = "X";
  ASSERT_TRUE(add_watermark(d.doc, {0}, w, false));
  const std::string before = snapshot(d.doc);
  // Page 0 exists and has a watermark to remove, page 9 does not exist. The equal snapshot shows
  // that the bad index is found before page 0 is touched.
  const auto r = remove_marks(d.doc, {0, 9}, MarkKind::Watermark);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "page 9 does not exist");
  EXPECT_EQ(snapshot(d.doc), before);
  // Indexes count from 0, so 5 is the first one past a document of five pages.
  EXPECT_EQ(stamp(d.doc, 5, "OCR", "").error().display(), "page 5 does not exist");
}

TEST(TaggedStreams, MarksPresentInOrderOfDiscovery) {
  MarkDoc d(4);
  EXPECT_TRUE(marks_present(d.doc).empty());
  WatermarkSettings w;
  w.text = "X";
  // The watermark goes on first but on page 2, the header afterwards on page 0. The header is
  // expected first, as a walk from page 0 meets it.
  ASSERT_TRUE(add_watermark(d.doc, {2}, w, false));
  ASSERT_TRUE(add_header_footer(d.doc, {0}, header("h"), false, kMarch5));
  EXPECT_EQ(marks_present(d.doc), (std::vector<MarkKind>{MarkKind::HeaderFooter, MarkKind::Watermark}));
  // A string tag is untagged.
  d.doc.set(10, 0, cos::Object(cos::Stream::from_raw(*parse("<< /LVMark (Background) >>").as_dict(), {})));
  EXPECT_EQ(stream_tag(d.doc, cos::Object(cos::ObjRef{10, 0})), std::nullopt);
  EXPECT_EQ(marks_present(d.doc).size(), 2u);
  // A tag is read from a plain dictionary too, not only from a stream behind a reference.
  EXPECT_EQ(stream_tag(d.doc, parse("<< /LVMark /Wrap >>")), std::optional<std::string>("Wrap"));
}

TEST(TaggedStreams, NumbersColoursAndUndrawable) {
  struct Case {
    double v;
    const char* text;
  };
  // Numbers are rounded to three decimals and lose trailing zeros: 2/3 gives 0.667 and 100.0004
  // gives 100. A small negative gives "0" and not "-0", and NaN and infinity also give "0", so
  // that no text a PDF reader can't parse gets into a stream.
  for (const Case& c : {Case{0.0004, "0"},
                        {-0.0004, "0"},
                        {2.0, "2"},
                        {1.0 / 3, "0.333"},
                        {2.0 / 3, "0.667"},
                        {100.0004, "100"},
                        {0.1, "0.1"},
                        {std::nan(""), "0"},
                        {std::numeric_limits<double>::infinity(), "0"}})
    EXPECT_EQ(n(c.v), c.text) << c.v;
  // Each component is limited to 0..1 before it is written: 1.5 becomes 1 and -1 becomes 0.
  EXPECT_EQ(rgb({1.5, -1, 0.25}), "1 0 0.25 rg");
  EXPECT_EQ(opacity_name(0.5), "LVGS50");
  // The name carries the opacity as a whole percentage, so 0.5 and 0.501 share one name.
  EXPECT_EQ(opacity_name(0.501), "LVGS50");
  EXPECT_EQ(opacity_name(std::nan("")), "LVGS0");
  // The name function does not cap at 100: a huge value stops at the largest signed 64-bit
  // integer. The cap on a mark's opacity shows in the marks themselves, where 1.7 gives LVGS100.
  EXPECT_EQ(opacity_name(1e300), "LVGS9223372036854775807");
  EXPECT_EQ(undrawable(U'\u0416').display(),
            "the standard fonts can't draw \"\u0416\" (U+0416); only Western European characters can be added as "
            "text for now");
}

TEST(TaggedStreams, ResourcesRegistered) {
  MarkDoc d(1);
  const auto page = model::page_at(d.doc, 0);
  ASSERT_TRUE(add_resources(d.doc, *page, 0.5, std::string_view("/LVCour 8 Tf")));
  // The page is looked up again, so that this call works on the page as the first call left it.
  // 0.501 maps to the same name as 0.5, and the later value must replace the earlier one under
  // that single entry.
  ASSERT_TRUE(add_resources(d.doc, *model::page_at(d.doc, 0), 0.501, std::nullopt));
  // The copy is kept in a named variable because the dictionary pointers below point into it.
  const cos::Object object = d.page(0);
  const auto* resources = object.as_dict()->get("Resources")->as_dict();
  const auto* fonts = resources->get("Font")->as_dict();
  EXPECT_TRUE(fonts->contains("LVHelv"));
  EXPECT_TRUE(fonts->contains("LVCour"));
  // LVCour is registered because the content names it; LVTimes appears in no content and must not
  // be added.
  EXPECT_FALSE(fonts->contains("LVTimes"));
  EXPECT_EQ(cos::writer::to_pdf(*fonts->get("LVCour")),
            "<</Type /Font/Subtype /Type1/BaseFont /Courier/Encoding /WinAnsiEncoding>>");
  const auto* states = resources->get("ExtGState")->as_dict();
  EXPECT_EQ(states->size(), 1u);
  EXPECT_EQ(states->get("LVGS50")->as_dict()->get("CA")->as_f64(), 0.501);
}

TEST(HeaderFooterText, EveryToken) {
  struct Case {
    const char* text;
    const char* expanded;
  };
  // Page 16 of 40, Bates number 7, on 5 March 2026.
  for (const Case& c : {Case{"<<1>>", "16"},
                        {"<<n>>", "40"},
                        {"<<1/n>>", "16/40"},
                        {"<<1 of n>>", "16 of 40"},
                        {"<<Page 1>>", "Page 16"},
                        {"<<Page 1 of n>>", "Page 16 of 40"},
                        {"<<m/d>>", "3/5"},
                        {"<<m/d/yy>>", "3/5/26"},
                        {"<<d/m/yy>>", "5/3/26"},
                        {"<<m/d/yyyy>>", "3/5/2026"},
                        {"<<d/m/yyyy>>", "5/3/2026"},
                        {"<<mm/dd/yy>>", "03/05/26"},
                        {"<<mm/dd/yyyy>>", "03/05/2026"},
                        {"<<dd/mm/yyyy>>", "05/03/2026"},
                        {"<<yyyy-mm-dd>>", "2026-03-05"},
                        {"<<mmmm d, yyyy>>", "March 5, 2026"},
                        {"<<Bates Number>>", "000007"},
                        {"<<Bates Number#0>>", "7"},
                        {"<<Bates Number#x>>", "000007"},
                        {"<<Bates Number#40>>", "000000000000007"},
                        {"<<Bates Number#+3#5#P#S#more>>", "P007S"},
                        {"a <<page>> b", "a <<page>> b"},
                        {"<<Page 1", "<<Page 1"},
                        {"x<<1>>y<<n>>", "x16y40"}})
    EXPECT_EQ(expand(c.text, 16, 40, 7, kMarch5), c.expanded) << c.text;
  // Out-of-range dates must not fail: month 13 is named as December but printed as 13 in digits,
  // and the two-digit year of -1 is 99.
  EXPECT_EQ(expand("<<mmmm d, yyyy>> <<m/d/yy>>", 1, 1, 1, Date{-1, 13, 2}), "December 2, -1 13/2/99");
}

TEST(HeaderFooterText, PagesNumberedInTheOrderChosen) {
  MarkDoc d(10);
  HeaderFooter s = header("<<1>>/<<n>>");
  // Four digits starting at 98, with prefix "A-" and suffix "/X": the three pages get A-0098/X,
  // A-0099/X and A-0100/X.
  s.footer_right = "<<Bates Number#4#98#A-#/X>>";
  s.footer_left = "   ";
  ASSERT_TRUE(add_header_footer(d.doc, {5, 2, 9}, s, false, kMarch5));
  // <<1>> counts the position in the list of chosen pages, not the page's place in the document:
  // index 5 comes first and reads 1. <<n>> is still the document's 10 pages, not the 3 chosen.
  const std::vector<std::pair<std::size_t, std::string>> expected = {{5, "1/10"}, {2, "2/10"}, {9, "3/10"}};
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const std::string text = d.mark(expected[k].first, "HeaderFooter");
    EXPECT_NE(text.find("(" + expected[k].second + ") Tj"), std::string::npos) << text;
    EXPECT_NE(text.find(fmt::format("(A-{:04}/X) Tj", 98 + k)), std::string::npos) << text;
    // The artifact dictionary marks the text as pagination, apart from the page's real content.
    // The balanced q and Q, with BDC and EMC between them, keep the mark's state changes to
    // itself.
    EXPECT_TRUE(
        text.starts_with("q\n/Artifact <</Type /Pagination /Subtype /Header /LVMark /HeaderFooter>> BDC\n"
                         "1 0 0 1 0 0 cm\nBT\n/LVHelv 8 Tf\n0 0 0 rg\n"))
        << text;
    EXPECT_TRUE(text.ends_with("ET\nEMC\nQ\n"));
  }
  EXPECT_TRUE(d.marks(0, "HeaderFooter").empty());
  // Replacing leaves one per page.
  ASSERT_TRUE(add_header_footer(d.doc, {5}, header("again"), true, kMarch5));
  EXPECT_EQ(d.marks(5, "HeaderFooter").size(), 1u);
}

TEST(HeaderFooterText, LineBaselinesTabsAndUnderline) {
  MarkDoc d(1);
  HeaderFooter s;
  s.header_center = "one\r\ntwo";
  // The tab is drawn as a single space, and the line break at the end adds no third line, so "c"
  // is the last line and stands on the bottom margin with "a b" 12 points above it.
  s.footer_left = "a\tb\nc\n";
  s.font_size = 10;
  s.underline = true;
  ASSERT_TRUE(add_header_footer(d.doc, {0}, s, false, kMarch5));
  const std::string text = d.mark(0, "HeaderFooter");
  // A centred line starts at half of what its width leaves of the 600 points, so the expectation
  // needs the same Helvetica widths as the code that draws.
  const double one = fonts::helvetica_width("one", 10);
  // Header: 800 - 36 - 8 = 756, then 12 lower; footer: the last line on 36.
  EXPECT_NE(text.find(fmt::format("1 0 0 1 {} 756 Tm (one) Tj\n", n((600 - one) / 2))), std::string::npos) << text;
  EXPECT_NE(text.find(" 744 Tm (two) Tj\n"), std::string::npos);
  EXPECT_NE(text.find("1 0 0 1 72 48 Tm (a b) Tj\n"), std::string::npos);
  EXPECT_NE(text.find("1 0 0 1 72 36 Tm (c) Tj\n"), std::string::npos);
  // The underline is a filled rectangle, 1.5 points below the baseline of 756 and 0.6 high at size
  // 10. It comes after ET, since path operators are not allowed inside a text object.
  EXPECT_NE(text.find(fmt::format("ET\n0 0 0 rg\n{} 754.5 {} 0.6 re f\n", n((600 - one) / 2), n(one))),
            std::string::npos)
      << text;
}

TEST(HeaderFooterText, Refusals) {
  struct Case {
    HeaderFooter settings;
    std::vector<std::size_t> pages;
    const char* message;  // empty: accepted
  };
  HeaderFooter big = header("x");
  // 200 is the largest size accepted and 200.5 is refused; at the other end 0 is refused, while
  // margins may be 0 but not negative.
  big.font_size = 200;
  HeaderFooter too_big = big;
  too_big.font_size = 200.5;
  HeaderFooter zero = big;
  zero.font_size = 0;
  HeaderFooter margin = header("x");
  margin.margins = {0, 0, 0, 0};
  HeaderFooter negative = header("x");
  negative.margins[2] = -1;
  HeaderFooter late = header("x");
  // Two pages use 4294967294 and 4294967295, the last value of an unsigned 32-bit number; a third
  // page would wrap round to 0, so it is refused.
  late.start_number = 4294967294u;
  const std::vector<Case> cases = {
      {big, {0}, ""},
      {too_big, {0}, "invalid font size or margins"},
      {zero, {0}, "invalid font size or margins"},
      {margin, {0}, ""},
      {negative, {0}, "invalid font size or margins"},
      {header(" \t\n"), {0}, "type the header or footer text first"},
      {header("<<1>> \u0416"),
       {0},
       "the standard fonts can't draw \"\u0416\" (U+0416); only Western European characters can be added as text for "
       "now"},
      {header("x"), {0, 3}, "page 3 does not exist"},
      {late, {0, 1}, ""},
      {late,
       {0, 1, 2},
       "the header start number 4294967294 leaves no room for 3 pages (page numbers stop at 4294967295)"},
      {header("x"), {}, ""},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh document, so that an accepted case can't affect the snapshot of a
    // refused one.
    MarkDoc d(3);
    const std::string before = snapshot(d.doc);
    const auto r = add_header_footer(d.doc, c.pages, c.settings, false, kMarch5);
    if (std::string_view(c.message).empty()) {
      EXPECT_TRUE(r) << r.error().display();
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().display(), c.message);
      EXPECT_EQ(snapshot(d.doc), before);
    }
  }
}

TEST(Watermarks, TextFittedTurnedAndPlaced) {
  MarkDoc d(1);
  WatermarkSettings w;
  w.text = "CONFIDENTIAL";
  // The matrix expected below is cos 45 and sin 45, rounded to 0.707, around the page's centre at
  // 300, 400.
  w.rotation = 45;
  ASSERT_TRUE(add_watermark(d.doc, {0}, w, false));
  const std::string text = d.mark(0, "Watermark");
  EXPECT_NE(text.find("/LVGS50 gs\n0.707 0.707 -0.707 0.707 300 400 cm\nBT\n/LVHelv "), std::string::npos) << text;
  // The 8 skips "/LVHelv " itself, so that stod starts at the font size. The size is fitted so
  // that the text is half the page's diagonal wide: hypot(600, 800) is 1000, so 500 points.
  const auto at = text.find("/LVHelv ") + 8;
  const double size = std::stod(text.substr(at));
  EXPECT_NEAR(fonts::standard_width(fonts::StandardFace::Helvetica, "CONFIDENTIAL", size), 0.5 * std::hypot(600, 800),
              0.5);
  EXPECT_NE(text.find("0.6 0.6 0.6 rg"), std::string::npos);
  EXPECT_EQ(d.tags(0), (Tags{"Wrap", "-", "Wrap", "Watermark"}));

  struct Case {
    double rotation, opacity;
    bool behind;
    const char* matrix;
    const char* state;
    Tags tags;
  };
  // Opacities outside 0..1 are limited, 1.7 to LVGS100 and -0.2 to LVGS0. The mark behind the page
  // needs no wrap, because it is drawn before the page's own content can change the graphics
  // state.
  for (const Case& c : {Case{0, 1.7, false, "1 0 0 1 300 400 cm", "LVGS100", {"Wrap", "-", "Wrap", "Watermark"}},
                        Case{0, -0.2, true, "1 0 0 1 300 400 cm", "LVGS0", {"Watermark", "-"}}}) {
    MarkDoc e(1);
    WatermarkSettings s;
    s.text = "A\nB";
    s.rotation = c.rotation;
    s.opacity = c.opacity;
    s.behind = c.behind;
    // A given size switches the fitting off, which makes the leading of 23 and the first baseline
    // of 4.5 below independent of the text's width.
    s.font_size = 20;
    ASSERT_TRUE(add_watermark(e.doc, {0}, s, false));
    const std::string body = e.mark(0, "Watermark");
    EXPECT_NE(body.find(c.matrix), std::string::npos) << body;
    EXPECT_NE(body.find(std::string("/") + c.state + " gs"), std::string::npos) << body;
    // Two lines of 23 leading centred on the origin.
    EXPECT_NE(body.find(fmt::format("1 0 0 1 {} 4.5 Tm (A) Tj",
                                    n(-0.5 * fonts::standard_width(fonts::StandardFace::Helvetica, "A", 20)))),
              std::string::npos)
        << body;
    EXPECT_EQ(e.tags(0), c.tags);
    const cos::Object object = e.page(0);
    const auto* states = object.as_dict()->get("Resources")->as_dict()->get("ExtGState")->as_dict();
    EXPECT_TRUE(states->contains(c.state));
  }
}

// A fitted "DRAFT" turned 45 degrees on a page with an offset crop box, at
// every page turn, as poppler draws the page as shown: its ink centred
// within 2 % of the diagonal and spanning half the diagonal within 5 %
// (measured with widths other than Helvetica's own, it fell 5.3 % short).
TEST(Watermarks, CentredOnThePageAsShownAtEveryTurnInPoppler) {
  // The process number in the name keeps test runs going on at the same time out of each other's
  // files.
  const auto dir = std::filesystem::temp_directory_path() / fmt::format("tavrel-watermarks-{}", ::getpid());
  std::filesystem::create_directories(dir);
  for (const int turn : {0, 90, 180, 270}) {
    SCOPED_TRACE(turn);
    // The crop box is 400 by 650 points and starts at 100, 50, so a mark centred on the media box
    // or on the origin would land visibly off.
    MarkDoc d(1, fmt::format("/CropBox [100 50 500 700] /Rotate {}", turn));
    // Empties the page's own content, so that all the ink measured below belongs to the watermark.
    d.doc.set(10, 0, cos::Object(cos::Stream::from_raw({}, {})));
    WatermarkSettings w;
    w.text = "DRAFT";
    w.rotation = 45;
    ASSERT_TRUE(add_watermark(d.doc, {0}, w, false));
    const auto bytes = cos::writer::write_full(d.doc, {});
    ASSERT_TRUE(bytes);
    const auto pdf = dir / "marked.pdf";
    // The stream is a temporary that closes at the end of this statement, so the whole file is on
    // disk before pdftoppm opens it.
    std::ofstream(pdf, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    platform::RunOptions options;
    options.time_limit = std::chrono::seconds(60);
    // At 72 dpi one pixel is one point, so pixel distances compare directly with the page's size.
    // With -singlefile the output is named marked.pgm, without a page number.
    const std::vector<std::string> argv = {"/usr/bin/pdftoppm", "-r",          "72",         "-gray",
                                           "-cropbox",          "-singlefile", pdf.string(), (dir / "marked").string()};
    ASSERT_TRUE(platform::run_captured(argv, options));
    std::ifstream in(dir / "marked.pgm", std::ios::binary);
    std::string magic;
    int width = 0, height = 0, max = 0;
    ASSERT_TRUE(in >> magic >> width >> height >> max);
    // Takes the one whitespace byte between the header and the pixels; without it every pixel
    // would be shifted by one.
    in.get();
    std::string pixels(static_cast<std::size_t>(width) * height, '\0');
    in.read(pixels.data(), static_cast<std::streamsize>(pixels.size()));
    // A quarter turn swaps width and height, so the two are compared without regard to order.
    EXPECT_EQ(std::minmax(width, height), std::minmax(400, 650));
    // The ink's extent along the text (up and to the right) and across it.
    double along0 = 1e9, along1 = -1e9, across0 = 1e9, across1 = -1e9;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // Pixels lighter than 245 count as paper, which leaves out the faintest edges of smoothed
        // glyphs. The cast matters where char is signed: white, 255, would read as -1 and pass for
        // ink.
        if (static_cast<unsigned char>(pixels[static_cast<std::size_t>(y) * width + x]) > 245) continue;
        // Takes the pixel's centre and turns y upwards, as image rows run down from the top. The
        // sums below project it on axes turned by 45 degrees.
        const double u = x + 0.5, v = height - y - 0.5;
        along0 = std::min(along0, (u + v) / std::sqrt(2.0)), along1 = std::max(along1, (u + v) / std::sqrt(2.0));
        across0 = std::min(across0, (v - u) / std::sqrt(2.0)), across1 = std::max(across1, (v - u) / std::sqrt(2.0));
      }
    ASSERT_LT(along0, along1);
    const double a = 0.5 * (along0 + along1), b = 0.5 * (across0 + across1);
    const double diagonal = std::hypot(width, height);
    // Turns the middle of the ink back from the 45-degree axes to x and y. The diagonal of 400 by
    // 650 is about 763, so the centre may be off by 15 points and the span must be 382 give or
    // take 19.
    EXPECT_LT(std::hypot((a - b) / std::sqrt(2.0) - 0.5 * width, (a + b) / std::sqrt(2.0) - 0.5 * height),
              0.02 * diagonal);
    EXPECT_NEAR(along1 - along0, 0.5 * diagonal, 0.05 * 0.5 * diagonal);
  }
  std::filesystem::remove_all(dir);
}

TEST(Watermarks, RefusalsAndReplacement) {
  MarkDoc d(2);
  // One snapshot serves all the refusals below, so none of them may leave even a partial change
  // behind.
  const std::string before = snapshot(d.doc);
  WatermarkSettings s;
  s.text = "  ";
  EXPECT_EQ(add_watermark(d.doc, {0}, s, false).error().display(), "type the watermark text first");
  s.text = "\u0416";
  EXPECT_EQ(add_watermark(d.doc, {0}, s, false).error().display(), undrawable(U'\u0416').display());
  s.text = "ok";
  s.rotation = std::numeric_limits<double>::infinity();
  EXPECT_EQ(add_watermark(d.doc, {0}, s, false).error().display(), "invalid watermark settings");
  s.rotation = 0;
  s.font_size = -1;
  EXPECT_EQ(add_watermark(d.doc, {0}, s, false).error().display(), "invalid watermark settings");
  // Size 0 passes the settings check that -1 fails, so the error now comes from the missing page.
  s.font_size = 0;
  EXPECT_EQ(add_watermark(d.doc, {2}, s, false).error().display(), "page 2 does not exist");
  EXPECT_EQ(snapshot(d.doc), before);
  // A picture ignores its (blank) text.
  WatermarkSettings p;
  p.text = "";
  p.picture = MarkPicture{10, 0, 10, 10, true};
  EXPECT_TRUE(add_watermark(d.doc, {0}, p, false));
  // Added without replacing, so page 0 now has the picture mark and a text mark. The next call
  // replaces, and must take both away to leave a single one.
  ASSERT_TRUE(add_watermark(d.doc, {0, 1}, s, false));
  ASSERT_TRUE(add_watermark(d.doc, {0, 1}, s, true));
  EXPECT_EQ(d.marks(0, "Watermark").size(), 1u);
  EXPECT_EQ(d.marks(1, "Watermark").size(), 1u);
}

// An updated mark takes away the opacity states and pictures only the old
// mark drew with, and keeps those another mark on the page still uses.
TEST(Watermarks, UpdatingLeavesNoResourceOnlyTheOldMarkUsed) {
  struct Case {
    std::string name;
    std::optional<double> background;  // a background's opacity, added first
    bool old_picture;
    double old_opacity;
    bool update_background;
    Tags states;
    bool picture_kept;
  };
  // The update has opacity 0.6, hence LVGS60 in every case. The old LVGS30 goes unless a
  // background of 0.3 shares it; in the last case the background's LVGS50 goes, while the
  // watermark's LVGS30 and its picture stay because that mark is untouched.
  const std::vector<Case> cases = {
      {"text to text", std::nullopt, false, 0.3, false, {"LVGS60"}, false},
      {"state shared with a background", 0.3, false, 0.3, false, {"LVGS30", "LVGS60"}, false},
      {"picture to text", std::nullopt, true, 0.3, false, {"LVGS60"}, false},
      {"background updated under a watermark", 0.5, true, 0.3, true, {"LVGS30", "LVGS60"}, true},
  };
  for (const auto& c : cases) {
    MarkDoc d(1);
    // Object 57 stands for the picture; its number gives the resource name LVPic57 looked for
    // below.
    d.doc.set(57, 0, cos::Object(cos::Stream::from_raw({}, {})));
    if (c.background) {
      BackgroundSettings b;
      b.opacity = *c.background;
      ASSERT_TRUE(add_background(d.doc, {0}, b, false)) << c.name;
    }
    WatermarkSettings old;
    old.text = "DRAFT";
    old.opacity = c.old_opacity;
    if (c.old_picture) old.picture = MarkPicture{57, 0, 10, 10, true};
    ASSERT_TRUE(add_watermark(d.doc, {0}, old, false)) << c.name;
    if (c.update_background) {
      BackgroundSettings b;
      b.opacity = 0.6;
      ASSERT_TRUE(add_background(d.doc, {0}, b, true)) << c.name;
    } else {
      WatermarkSettings updated;
      updated.text = "FINAL";
      updated.opacity = 0.6;
      ASSERT_TRUE(add_watermark(d.doc, {0}, updated, true)) << c.name;
    }
    const cos::Object object = d.page(0);
    const auto* resources = object.as_dict()->get("Resources")->as_dict();
    Tags states;
    for (const auto& [key, value] : *resources->get("ExtGState")->as_dict()) states.emplace_back(key);
    // Sorted, so that the test does not depend on the order of the dictionary's keys.
    std::sort(states.begin(), states.end());
    EXPECT_EQ(states, c.states) << c.name;
    const cos::Object* xobjects = resources->get("XObject");
    // A missing /XObject dictionary counts as the picture being gone, just like one without its
    // key.
    EXPECT_EQ(xobjects != nullptr && xobjects->as_dict()->contains("LVPic57"), c.picture_kept) << c.name;
    EXPECT_TRUE(resources->get("Font")->as_dict()->contains("LVHelv")) << c.name;
  }
}

TEST(Watermarks, PicturesFittedAndCentred) {
  // Fitting 100 by 50 into 600 by 800 gives the smaller of 6 and 16; at a scale of 0.5 that is a
  // factor of 3, so 300 by 150, moved back by half to centre it. The last field tells how it is
  // drawn: true writes the full size into the matrix, as an image fills the unit square, while
  // false writes only the factor 3, for content in its own units.
  EXPECT_EQ(picture(MarkPicture{57, 0, 100, 50, true}, 600, 800, 0.5, 0, 0, 0),
            "1 0 0 1 300 400 cm\n300 0 0 150 -150 -75 cm\n/LVPic57 Do\n");
  EXPECT_EQ(picture(MarkPicture{8, 0, 100, 50, false}, 600, 800, 0.5, 90, 10, -20),
            "0 1 -1 0 310 380 cm\n3 0 0 3 -150 -75 cm\n/LVPic8 Do\n");
  // No size and a negative scale still give a usable matrix, the same as a 1 by 1 picture at scale
  // 1: 600 by 600, limited by the page's width.
  EXPECT_EQ(picture(MarkPicture{8, 0, 0, 0, true}, 600, 800, -1, 0, 0, 0),
            "1 0 0 1 300 400 cm\n600 0 0 600 -300 -300 cm\n/LVPic8 Do\n");
  MarkDoc d(1);
  d.doc.set(57, 0, cos::Object(cos::Stream::from_raw({}, {})));
  ASSERT_TRUE(add_picture_resource(d.doc, 100, 0, MarkPicture{57, 0, 100, 50, true}));
  EXPECT_EQ(d.page(0).as_dict()->get("Resources")->as_dict()->get("XObject")->as_dict()->get("LVPic57")->as_ref(),
            (cos::ObjRef{57, 0}));
}

TEST(Backgrounds, NewestFirstAndAlwaysBehind) {
  MarkDoc d(1);
  BackgroundSettings red;
  red.color = {1, 0, 0};
  BackgroundSettings blue;
  blue.color = {0, 0, 1};
  // A background whose opacity is NaN is drawn opaque, as LVGS100 below shows, although the name
  // function alone turns NaN into LVGS0.
  blue.opacity = std::nan("");
  ASSERT_TRUE(add_background(d.doc, {0}, red, false));
  ASSERT_TRUE(add_background(d.doc, {0}, blue, false));
  EXPECT_EQ(d.tags(0), (Tags{"Background", "Background", "-"}));
  const auto marks = d.marks(0, "Background");
  EXPECT_NE(marks[0].find("/LVGS100 gs\n0 0 1 rg\n0 0 600 800 re f\n"), std::string::npos) << marks[0];
  EXPECT_NE(marks[1].find("1 0 0 rg"), std::string::npos);
  // Replacing takes away both earlier backgrounds, not only the newest. No wrap is left or needed,
  // as nothing tagged stands in front.
  ASSERT_TRUE(add_background(d.doc, {0}, red, true));
  EXPECT_EQ(d.tags(0), (Tags{"Background", "-"}));
}

// A rotated page with an offset crop box: the background covers the whole
// displayed page, so every corner pixel is coloured.
TEST(Backgrounds, CoversARotatedCroppedPageInPoppler) {
  // The crop box is 300 by 600 points and the quarter turn shows it as 600 by 300.
  MarkDoc d(1, "/CropBox [100 50 400 650] /Rotate 90");
  BackgroundSettings s;
  s.color = {0, 0, 1};
  ASSERT_TRUE(add_background(d.doc, {0}, s, false));
  // The page's own content: nothing drawn.
  d.doc.set(10, 0, cos::Object(cos::Stream::from_raw({}, {})));
  const auto bytes = cos::writer::write_full(d.doc, {});
  ASSERT_TRUE(bytes);
  const auto dir = std::filesystem::temp_directory_path() / fmt::format("tavrel-marks-{}", ::getpid());
  std::filesystem::create_directories(dir);
  const auto pdf = dir / "bg.pdf";
  std::ofstream(pdf, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  platform::RunOptions options;
  options.time_limit = std::chrono::seconds(60);
  const std::vector<std::string> argv = {"/usr/bin/pdftoppm",  "-r", "18", "-cropbox", "-singlefile", pdf.string(),
                                         (dir / "bg").string()};
  const auto run = platform::run_captured(argv, options);
  ASSERT_TRUE(run);
  std::ifstream in(dir / "bg.ppm", std::ios::binary);
  std::string magic;
  int width = 0, height = 0, max = 0;
  ASSERT_TRUE(in >> magic >> width >> height >> max);
  in.get();
  // The colour output has three bytes a pixel, red, green and blue.
  std::string pixels(static_cast<std::size_t>(width) * height * 3, '\0');
  in.read(pixels.data(), static_cast<std::streamsize>(pixels.size()));
  // 600 wide, 300 high as shown, at a quarter of 72 dpi.
  EXPECT_EQ(width, 150);
  EXPECT_EQ(height, 75);
  for (const auto& [x, y] : {std::pair{0, 0}, {width - 1, 0}, {0, height - 1}, {width - 1, height - 1}}) {
    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
    // White paper has blue at 255 as well, so the red value of 0 is what shows that the corner is
    // covered.
    EXPECT_EQ(static_cast<unsigned char>(pixels[at]), 0) << x << "," << y;
    EXPECT_EQ(static_cast<unsigned char>(pixels[at + 2]), 255) << x << "," << y;
  }
  std::filesystem::remove_all(dir);
}

TEST(Marks, FarOutSettingsAndPagesGiveShortNumbers) {
  // Pages of 10^30 points and settings that are finite but far out: every
  // mark still draws with numbers of a few digits.
  const std::string far = "1" + std::string(30, '0');
  MarkDoc d(2, "/CropBox [0 0 " + far + " " + far + "]");
  HeaderFooter h = header("top");
  h.footer_right = "<<1>> of <<n>>";
  h.margins = {1e300, 1e300, 1e300, 1e300};
  ASSERT_TRUE(add_header_footer(d.doc, {0, 1}, h, false, kMarch5));
  WatermarkSettings w;
  w.text = "DRAFT";
  w.font_size = 1e300;
  // These values are huge but finite, so they pass the check that refuses an infinite rotation and
  // must be brought into range when the mark is drawn.
  w.rotation = 1e300;
  w.offset_x = -1e300;
  w.offset_y = 1e300;
  ASSERT_TRUE(add_watermark(d.doc, {0, 1}, w, false));
  BackgroundSettings b;
  b.scale = 1e300;
  ASSERT_TRUE(add_background(d.doc, {0, 1}, b, false));
  // Lists the overlong numbers found in the document and so must be empty. The full write after it
  // must not throw on these pages either.
  EXPECT_EQ(cos::testing::long_number_tokens(d.doc), std::vector<std::string>{});
  EXPECT_NO_THROW(cos::writer::write_full(d.doc, {}));
}

}  // namespace
}  // namespace tavrel::edit
