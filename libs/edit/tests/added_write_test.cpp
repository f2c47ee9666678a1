/*
 * Checks what adding, updating and deleting items does to a document: the drawing operators, the
 * stored parameters, the page's fonts and images, and the errors for refused input. Most tests add
 * content to an AddedDoc, list it again to get the stream references, and then compare the decoded
 * stream or its LVAdded dictionary with exact text and numbers. Expected positions follow from the
 * font's widths, a line height of 1.2 times the size and a first baseline 0.95 times the size
 * below the top. Tests that need Arabic pass fake_face, so their results don't depend on the face
 * in the build.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "added_fixture.h"
#include "edit/added.h"
#include "syntax.h"

namespace tavrel::edit::added {
namespace {

using cos::testing::snapshot;
using testing::AddedDoc;
using testing::fake_face;
using testing::parse;

TextBox box(std::string text, Rect4 rect = {100, 600, 300, 700}, double size = 10) {
  TextBox t;
  t.text = std::move(text);
  t.rect = rect;
  t.size = size;
  return t;
}

// The lines of a stream that draw text (with Tm), in order.
std::vector<std::string> text_lines(const std::string& data) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < data.size()) {
    std::size_t end = data.find('\n', start);
    // A last line without a line break is still taken: end becomes the size, and start then moves
    // past it and ends the loop.
    if (end == std::string::npos) end = data.size();
    const std::string line = data.substr(start, end - start);
    if (line.find(" Tm ") != std::string::npos) out.push_back(line);
    start = end + 1;
  }
  return out;
}

// The reference must name an item stream whose LVAdded is a direct dictionary, since nothing is
// checked on the way. The result is a copy, so it doesn't follow later updates.
cos::Dict params(const AddedDoc& d, cos::ObjRef ref) {
  return *d.doc.get(ref.num)->as_stream()->dict.get("LVAdded")->as_dict();
}

// Works once the page has a Font dictionary directly in its Resources, so a text item has to be
// added first.
cos::Dict page_fonts(const AddedDoc& d, std::size_t i) {
  return *d.page(i).as_dict()->get("Resources")->as_dict()->get("Font")->as_dict();
}

// Besides the messages, this holds the rule that a refused write changes nothing: the document's
// snapshot must be the same before and after.
TEST(AddedWriting, ChecksEachValueAtItsBoundary) {
  const auto face = fake_face();
  struct Case {
    Content content;
    std::string error;  // empty: accepted
  };
  Picture pic;
  pic.image = {60, 0};
  const auto picture = [&](Rect4 r) {
    Picture p = pic;
    p.rect = r;
    return Content{p};
  };
  const auto sized = [](double size) { return Content{box("a", {100, 600, 300, 700}, size)}; };
  const std::string size_error = "the font size must be between 1 and 500 points";
  const std::string arabic = "\u0645\u0631\u062D\u0628\u0627";
  // Limits are inclusive: sizes 1 and 500 pass, 0.99 and 500.01 don't, and NaN gets the size error
  // too. A text box of no height passes because its height is set from its lines, but a width of
  // 0.5 is refused. A picture needs both sides, so 100 by 0.5 is too small and 1 by 1 passes. é
  // isn't in the fake face, so the mixed row needs a standard font beside it.
  const std::vector<Case> cases = {
      {Content{box("a", {0, 0, std::nan(""), 5})}, "invalid position"},
      {picture({0, 0, 100, std::numeric_limits<double>::infinity()}), "invalid position"},
      {Content{box("   ")}, "type some text first"},
      {sized(0.99), size_error},
      {sized(1), ""},
      {sized(500), ""},
      {sized(500.01), size_error},
      {sized(std::nan("")), size_error},
      {Content{box("a", {100, 600, 100.5, 700})}, "the text box is too narrow"},
      {Content{box("a", {100, 600, 300, 600})}, ""},
      {picture({0, 0, 100, 0.5}), "the image is too small"},
      {picture({0, 0, 1, 1}), ""},
      {Content{box("\u20AC\tx")}, ""},
      {Content{box("a\u4E2D")}, undrawable(U'\u4E2D').display()},
      {Content{box(arabic + " \u00E9")}, ""},
      {Content{box(arabic + "\u200F")}, undrawable(U'\u200F').display()},
  };
  for (const Case& c : cases) {
    AddedDoc d(1);
    d.image(60);
    const std::string before = snapshot(d.doc);
    const auto written = write(d.doc, 0, c.content, std::nullopt, face);
    if (c.error.empty()) {
      EXPECT_TRUE(written) << (written ? "" : written.error().display());
    } else {
      ASSERT_FALSE(written) << c.error;
      EXPECT_EQ(written.error().display(), c.error);
      EXPECT_EQ(snapshot(d.doc), before) << c.error;
    }
  }
  EXPECT_NE(undrawable(U'\u4E2D').display().find("4E2D"), std::string::npos);
  // The add-text tool's rule: the first letter the face lacks, else the
  // first Arabic letter, else the first character the standard fonts lack.
  EXPECT_EQ(first_undrawable(box(arabic), face), U'\u0645');
  // The line break is passed over, and the Cyrillic letter is the first that neither the face nor
  // the standard fonts have.
  EXPECT_EQ(first_undrawable(box("ab\nc\u0416"), face), U'\u0416');
  EXPECT_EQ(first_undrawable(box("ab\tc\n\u00E9"), face), std::nullopt);
  EXPECT_EQ(first_undrawable(box("x\u0645"), testing::no_face()), U'\u0645');

  AddedDoc d(5);
  // Indexes start at 0, so 5 is the first one past a document of five pages. The message repeats
  // the index as it was passed.
  EXPECT_EQ(write(d.doc, 5, Content{box("a")}, std::nullopt, face).error().display(), "page 5 does not exist");
  // A form is an XObject as well, so this shows that the subtype is checked and not just the type.
  d.doc.set(61, 0, parse("<< /Type /XObject /Subtype /Form >>"));
  Picture form = pic;
  form.image = {61, 0};
  form.rect = {0, 0, 10, 10};
  EXPECT_EQ(write(d.doc, 0, Content{form}, std::nullopt, face).error().display(), "not an image");
}

TEST(AddedWriting, TextBoxFontsLinesAndParameters) {
  AddedDoc d(1);
  // Top and bottom are given the wrong way round. The stored rectangle has them in order, with 700
  // as the top edge from which the height is counted.
  TextBox t = box("a\n\nb", {100, 700, 300, 600}, 10);
  t.family = Family::Times;
  t.bold = true;
  t.color = {1.5, -0.2, 0.5};
  auto index = add_content(d.doc, 0, Content{t});
  ASSERT_TRUE(index);
  EXPECT_EQ(*index, 0u);
  const auto items = list_added(d.doc);
  ASSERT_EQ(items.size(), 1u);
  const cos::Dict fonts = page_fonts(d, 0);
  EXPECT_EQ(fonts.get("LVFTimesBold")->as_dict()->name("BaseFont"), "Times-Bold");
  EXPECT_EQ(fonts.get("LVFTimesBold")->as_dict()->name("Encoding"), "WinAnsiEncoding");
  const cos::Dict p = params(d, items[0].stream);
  EXPECT_EQ(p.name("Font"), "Times-Bold");
  // Three lines: the box keeps its top edge and is 3 × 1.2 × size high.
  EXPECT_EQ(nums(d.doc, p.get("Rect")), (std::vector<double>{100, 664, 300, 700}));
  // The colour is stored as it was given, while the stream below draws it limited to 0 to 1, as 1
  // 0 0.5.
  EXPECT_EQ(nums(d.doc, p.get("Color")), (std::vector<double>{1.5, -0.2, 0.5}));
  EXPECT_FALSE(p.contains("UserUnit"));
  const std::string data = d.data(items[0].stream);
  // The page has no turn and no user unit, so the opening matrix changes nothing.
  EXPECT_TRUE(data.starts_with("q 1 0 0 1 0 0 cm\nBT /LVFTimesBold 10 Tf 1 0 0.5 rg\n")) << data;
  EXPECT_TRUE(data.ends_with("ET\nQ\n")) << data;
  // Lines are 1.2 × 10 = 12 apart and the first baseline is 700 - 9.5 = 690.5. The empty line
  // still gets its own Tj, which keeps the third one at 666.5.
  EXPECT_EQ(text_lines(data),
            (std::vector<std::string>{"1 0 0 1 100 690.5 Tm 0 Tw (a) Tj", "1 0 0 1 100 678.5 Tm 0 Tw () Tj",
                                      "1 0 0 1 100 666.5 Tm 0 Tw (b) Tj"}));
  // The stream is tagged and the page's own content wrapped once.
  const auto& stream_dict = d.doc.get(items[0].stream.num)->as_stream()->dict;
  EXPECT_EQ(stream_dict.entries().front().first, "LVMark");
  EXPECT_EQ(stream_dict.name("Filter"), "FlateDecode");
}

TEST(AddedWriting, AlignmentAndJustification) {
  AddedDoc d(1);
  // Times-Roman "n" is half an em: "nn" at 40 is 40 wide.
  TextBox centred = box("nn", {100, 700, 200, 800}, 40);
  centred.family = Family::Times;
  centred.align = 1;
  ASSERT_TRUE(add_content(d.doc, 0, Content{centred}));
  // In Helvetica at size 10 a word is 16.68 wide and a space 2.78. Five words take 94.52 and a
  // sixth would pass 100, so the 13 words fall into lines of 5, 5 and 3.
  TextBox justified = box("aaa aaa aaa aaa aaa aaa aaa aaa aaa aaa aaa aaa aaa", {0, 700, 100, 800}, 10);
  justified.align = 3;
  ASSERT_TRUE(add_content(d.doc, 0, Content{justified}));
  TextBox right = box("aa", {0, 700, 100, 800}, 36);
  right.align = 2;
  ASSERT_TRUE(add_content(d.doc, 0, Content{right}));
  const auto items = list_added(d.doc);
  ASSERT_EQ(items.size(), 3u);
  // The free width is 100 - 40 = 60, and half of it puts the text at x = 130. The baseline is 800
  // - 0.95 × 40 = 762.
  EXPECT_EQ(text_lines(d.data(items[0].stream)), std::vector<std::string>{"1 0 0 1 130 762 Tm 0 Tw (nn) Tj"});
  const auto stretched = text_lines(d.data(items[1].stream));
  ASSERT_EQ(stretched.size(), 3u);
  // Justified lines are stretched by word spacing, so Tw must not be 0 on the first two. The last
  // line of the paragraph keeps its natural width.
  for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(stretched[i].find(" 0 Tw "), std::string::npos) << stretched[i];
  EXPECT_NE(stretched[2].find(" 0 Tw "), std::string::npos) << stretched[2];
  // Two letters of 0.556 em at size 36 are 40.032 wide, and 100 - 40.032 = 59.968.
  EXPECT_EQ(text_lines(d.data(items[2].stream)), std::vector<std::string>{"1 0 0 1 59.968 765.8 Tm 0 Tw (aa) Tj"});
  // A word wider than the box stays whole on one line.
  EXPECT_EQ(lines(box("abcdefghijklmnop", {0, 0, 10, 10}, 10)), std::vector<std::string>{"abcdefghijklmnop"});
}

TEST(AddedWriting, PictureMatrices) {
  struct Case {
    std::uint8_t turns;
    bool flip_h;
    bool flip_v;
    std::array<double, 4> crop;
    std::string drawing;
  };
  // The clip is the item's box, 50 by 20, whatever the turn, flip or crop. It hides the cropped
  // parts of an image drawn larger than the box.
  const std::string clip = "q 1 0 0 1 0 0 cm\n100 200 50 20 re W n ";
  // A matrix maps the image's unit square to the page. One turn sends the image's width up the
  // page and its height to the left, which is a quarter turn anticlockwise. Crops of 0.25 left and
  // right leave half the image, so it is drawn 50 / 0.5 = 100 wide from 100 - 25 = 75. Crops of
  // 0.6 and 0.6 would leave nothing. They are drawn as 0.45 each, so a tenth stays shown and the
  // image is 500 wide.
  const std::vector<Case> cases = {
      {0, false, false, {}, "50 0 0 20 100 200 cm"},
      {1, false, false, {}, "0 20 -50 0 150 200 cm"},
      {0, true, false, {}, "-50 0 0 20 150 200 cm"},
      {0, false, false, {0.25, 0, 0.25, 0}, "100 0 0 20 75 200 cm"},
      {0, false, false, {0.6, 0, 0.6, 0}, "500 0 0 20 -125 200 cm"},
      // Two turns and a left-right flip: mirrored top to bottom.
      {2, true, false, {}, "50 0 0 -20 100 220 cm"},
      {0, false, true, {}, "50 0 0 -20 100 220 cm"},
  };
  for (const Case& c : cases) {
    AddedDoc d(1);
    d.image(60);
    Picture p;
    // Both pairs of corners are swapped on purpose; the item reads back with them in order.
    p.rect = {150, 220, 100, 200};
    p.image = {60, 0};
    p.quarter_turns = c.turns;
    p.flip_h = c.flip_h;
    p.flip_v = c.flip_v;
    p.crop = c.crop;
    ASSERT_TRUE(add_content(d.doc, 0, Content{p}));
    const auto items = list_added(d.doc);
    ASSERT_EQ(items.size(), 1u);
    // The resource name carries the image's object number, 60.
    EXPECT_EQ(d.data(items[0].stream), clip + c.drawing + " /LVImg60 Do\nQ\n") << c.drawing;
    // What was stored reads back as given, the crop unclamped.
    Picture expected = p;
    expected.rect = {100, 200, 150, 220};
    expected.quarter_turns = c.turns % 4;
    EXPECT_EQ(items[0].content, Content{expected}) << c.drawing;
    EXPECT_EQ(d.page(0).as_dict()->get("Resources")->as_dict()->get("XObject")->as_dict()->get("LVImg60")->as_ref(),
              (cos::ObjRef{60, 0}));
  }
}

// A new crop trims the box, or grows it back, and leaves what stays shown
// where it was and at its size, whatever the turns and flips.
TEST(AddedWriting, RecroppingTrimsTheBox) {
  struct Case {
    std::uint8_t turns;
    bool flip_h;
    bool flip_v;
    std::array<double, 4> from, to;
    Rect4 want;  // {} when only the drawing is checked
  };
  // A quarter off the left of a box 50 wide moves its left side by 12.5 to 112.5. With a flip that
  // edge lies on the right, so the right side moves to 137.5. Taking the crop away again widens 50
  // to 50 / 0.75 = 66.667, which puts the left side at 83.333.
  const std::vector<Case> cases = {
      {0, false, false, {}, {0.25, 0, 0, 0}, {112.5, 200, 150, 220}},
      // The image's left edge lies at the bottom after a turn.
      {1, false, false, {}, {0.25, 0, 0, 0}, {100, 205, 150, 220}},
      {0, true, false, {}, {0.25, 0, 0, 0}, {100, 200, 137.5, 220}},
      {0, false, false, {0.25, 0, 0, 0}, {}, {83.3333, 200, 150, 220}},
      {3, false, true, {0, 0.1, 0.2, 0}, {0.3, 0, 0.1, 0.2}, {}},
      {2, true, true, {0.1, 0.2, 0.3, 0.4}, {0.4, 0.3, 0.2, 0.1}, {}},
  };
  // The page point where the image's own point (u, v) is drawn, from the
  // item's stream.
  const auto drawn = [](const std::string& data, double u, double v) {
    // The six characters skipped are the clip operators themselves, so reading starts at the
    // numbers of the picture's matrix.
    std::istringstream in(data.substr(data.find("re W n") + 6));
    double a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
    in >> a >> b >> c >> d >> e >> f;
    // With 50 0 0 20 100 200, for example, the middle (0.5, 0.5) lands on (125, 210).
    return std::array<double, 2>{a * u + c * v + e, b * u + d * v + f};
  };
  for (const Case& c : cases) {
    // The leading colons are needed because plain testing would name the fixture's namespace here.
    SCOPED_TRACE(::testing::PrintToString(c.to));
    AddedDoc d(1);
    d.image(60);
    const Picture p{.rect = {100, 200, 150, 220},
                    .crop = c.from,
                    .image = {60, 0},
                    .quarter_turns = c.turns,
                    .flip_h = c.flip_h,
                    .flip_v = c.flip_v};
    ASSERT_TRUE(add_content(d.doc, 0, Content{p}));
    const Picture after = recropped(p, c.to);
    EXPECT_EQ(after.crop, c.to);
    // An empty rectangle stands for a row that checks the drawn points alone.
    if (c.want != Rect4{}) {
      for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(after.rect[i], c.want[i], 1e-3) << i;
    }
    // The recropped picture goes on the same page as a second item, so index 0 is the drawing
    // before and index 1 the one after.
    ASSERT_TRUE(add_content(d.doc, 0, Content{after}));
    const auto items = list_added(d.doc);
    ASSERT_EQ(items.size(), 2u);
    // The image's middle is shown before and after; so are its quarters.
    for (const auto& [u, v] : {std::pair{0.5, 0.5}, std::pair{0.5, 0.6}, std::pair{0.6, 0.5}}) {
      const auto was = drawn(d.data(items[0].stream), u, v);
      const auto now = drawn(d.data(items[1].stream), u, v);
      EXPECT_NEAR(now[0], was[0], 1e-3) << u << " " << v;
      EXPECT_NEAR(now[1], was[1], 1e-3) << u << " " << v;
    }
  }
}

TEST(AddedWriting, UpdatingAndDeleting) {
  const auto face = fake_face();
  AddedDoc d(1);
  d.image(60);
  for (const char* text : {"one", "two", "three"}) ASSERT_TRUE(add_content(d.doc, 0, Content{box(text)}, face));
  auto items = list_added(d.doc);
  ASSERT_EQ(items.size(), 3u);
  const cos::ObjRef second = items[1].stream;

  // In place: same reference, same index; the kind can't change.
  ASSERT_TRUE(update_content(d.doc, 0, 1, Content{box("\u0645\u0631 x")}, face));
  // list_added returns a snapshot, so the test lists again after a change before it looks at the
  // items.
  items = list_added(d.doc);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1].stream, second);
  EXPECT_EQ(items[1].content.text()->text, "\u0645\u0631 x");
  // own_fonts names the fonts that belong to this one item, unlike the standard entries that boxes
  // on a page share.
  const auto arabic_fonts = own_fonts(d.doc, second);
  ASSERT_EQ(arabic_fonts.size(), 1u);
  EXPECT_TRUE(page_fonts(d, 0).contains(arabic_fonts[0]));
  Picture p;
  p.rect = {0, 0, 10, 10};
  p.image = {60, 0};
  EXPECT_EQ(update_content(d.doc, 0, 1, Content{p}, face).error().display(),
            "an item can't change between text and image");
  EXPECT_EQ(update_content(d.doc, 0, 3, Content{box("x")}, face).error().display(), "page 1 has no added item 4");

  // Written again in Arabic, the old fonts go and new ones come.
  ASSERT_TRUE(update_content(d.doc, 0, 1, Content{box("\u0645 y")}, face));
  const auto again = own_fonts(d.doc, second);
  ASSERT_EQ(again.size(), 1u);
  // The rewritten item gets a new font name and doesn't take over the old one, so both the removal
  // and the addition can be seen in the page's fonts.
  EXPECT_NE(again[0], arabic_fonts[0]);
  EXPECT_FALSE(page_fonts(d, 0).contains(arabic_fonts[0]));
  EXPECT_TRUE(page_fonts(d, 0).contains(again[0]));

  // Deleting the Arabic item drops its fonts, the standard one stays; the
  // later items move down.
  ASSERT_TRUE(delete_content(d.doc, 0, 1));
  EXPECT_FALSE(page_fonts(d, 0).contains(again[0]));
  // Items "one" and "three" still draw with this entry, so dropping it with the Arabic item would
  // leave them without a font.
  EXPECT_TRUE(page_fonts(d, 0).contains("LVFHelvetica"));
  EXPECT_EQ(find(d.doc, 0, 1)->content.text()->text, "three");
  ASSERT_TRUE(delete_content(d.doc, 0, 0));
  items = list_added(d.doc);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].content.text()->text, "three");
  EXPECT_TRUE(d.page(0).as_dict()->get("Contents")->as_array());
  EXPECT_EQ(delete_content(d.doc, 0, 1).error().display(), "page 1 has no added item 2");
}

// Courier boxes of one page share their font entry: written without an
// encoding for an all-ASCII box, that entry would draw a later box's
// "café" with the font's own encoding. Every box keeps WinAnsi.
TEST(AddedWriting, DeletingTheFirstOfThree) {
  AddedDoc d(1);
  for (const char* text : {"one", "two", "three"}) ASSERT_TRUE(add_content(d.doc, 0, Content{box(text)}));
  ASSERT_TRUE(delete_content(d.doc, 0, 0));
  const auto items = list_added(d.doc);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(find(d.doc, 0, 0)->content.text()->text, "two");
  EXPECT_EQ(find(d.doc, 0, 1)->content.text()->text, "three");
  // The page's own content, its wrap and the two items, directly.
  const cos::Object page = d.page(0);
  // This pointer leads into the page object above, which has to be a named value that outlives it.
  const cos::Array* contents = page.as_dict()->get("Contents")->as_array();
  ASSERT_TRUE(contents);
  // One stream of the page's own, two for the wrap around it and two items make five. With the
  // first item still there it would be six.
  EXPECT_EQ(contents->size(), 5u);
}

TEST(AddedWriting, SharedCourierEntryKeepsWinAnsi) {
  AddedDoc d(1);
  TextBox accented = box("caf\u00E9");
  accented.family = Family::Courier;
  TextBox ascii = box("it's `quoted`");
  ascii.family = Family::Courier;
  ASSERT_TRUE(add_content(d.doc, 0, Content{accented}));
  // The plain ASCII box comes second, so if it rewrote the shared entry without an encoding, the
  // check below would see it.
  ASSERT_TRUE(add_content(d.doc, 0, Content{ascii}));
  const cos::Dict fonts = page_fonts(d, 0);
  EXPECT_EQ(fonts.get("LVFCourier")->as_dict()->name("Encoding"), "WinAnsiEncoding");
}

TEST(AddedWriting, PagesWithAUserUnitAndATurn) {
  AddedDoc d(1, "/UserUnit 2 /Rotate 90");
  ASSERT_TRUE(add_content(d.doc, 0, Content{box("a", {10, 20, 110, 120}, 10)}));
  const auto items = list_added(d.doc);
  ASSERT_EQ(items.size(), 1u);
  // The unit is stored with the item, so that its lengths can be scaled if the page's unit is
  // another one later.
  EXPECT_EQ(params(d, items[0].stream).get("UserUnit")->as_f64(), 2);
  // The matrix undoes the unit with 1/2 and follows the page's turn: a point (x, y) goes to (600 -
  // y / 2, x / 2), so the box's corner (10, 120) lands on (540, 5).
  EXPECT_TRUE(d.data(items[0].stream).starts_with("q 0 0.5 -0.5 0 600 0 cm\n"));
  // One line of size 10 is 12 high, so the box keeps its top at 120 and its bottom moves to 108.
  // Stored and current unit are both 2, so reading back scales nothing.
  EXPECT_EQ(items[0].content.rect(), (Rect4{10, 108, 110, 120}));
}

}  // namespace
}  // namespace tavrel::edit::added
