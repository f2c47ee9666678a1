// The inventory of a page's selectable objects, its limits, and the group
// move of paragraphs, pictures and added items together.
#include "edit/objects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "corpus.h"
#include "cos/writer.h"
#include "edit/added.h"
#include "edit/images.h"
#include "edit/text/lines.h"
#include "edit/text/rewrite.h"
#include "edit_fixture.h"

namespace tavrel::edit::objects {
namespace {

using testing::TestDoc;

// Width 4 by height 2 at 8 bits of one grey channel is 8 bytes of samples, and the dictionary
// names no filter. Whatever data is paired with it must therefore be 8 raw bytes, as both the
// uniform grey below and the list of greys in the clip test are.
constexpr std::string_view kImage =
    "<< /Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 >>";

// A test page's document with the image Im0 (object 20) among its resources.
struct ObjectsDoc : TestDoc {
  ObjectsDoc() {
    doc.set(20, 0, cos::Object(cos::Stream::from_raw(*cos::testing::parse(kImage).as_dict(), cos::Buffer(8, 0x80))));
  }
  // A stream tagged as an added item with these parameters.
  std::string item(std::string_view content, std::string_view params) {
    // The result ends in " R", which is how page_of tells an item that already exists as an object
    // from content text it still has to put into a stream.
    return std::to_string(stream(content, "/LVMark /Added /LVAdded " + std::string(params))) + " 0 R";
  }
  // A page whose /Contents lists the references (or new streams of the
  // content texts given without " R").
  void page_of(const std::vector<std::string>& entries) {
    std::string refs;
    // The last two characters decide: "40 0 R" goes in as it stands, and "n" becomes a new stream.
    // Repeated texts get a stream each, while a repeated reference names the same object several
    // times.
    for (const std::string& e : entries) refs += (e.ends_with(" R") ? e : std::to_string(stream(e)) + " 0 R") + " ";
    // Each call adds a new page object instead of changing the earlier one, so a test can call
    // page_of again on the same document to try another page.
    page_num = doc.add(cos::testing::parse("<< /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] /Contents [" + refs +
                                           "] /Resources << /Font << /F1 10 0 R >> /XObject << /Im0 20 0 R >> >> >>"));
    // Object 1 is rewritten to hold just the newest page, which makes that page index 0 whatever
    // was built before it.
    obj(1, "<< /Type /Pages /Kids [" + std::to_string(page_num) + " 0 R] /Count 1 >>");
  }
  // The object number of the latest page, 0 until page_of has run. Tests use it to replace the
  // page dictionary with one that page_of cannot express, such as a page without /Contents.
  std::uint32_t page_num = 0;
  // Success is turned into the word "listed", so that accepted and refused pages are checked with
  // the same string comparison.
  std::string error(std::size_t page = 0) const {
    const auto listed = editable_objects(doc, page);
    return listed ? "listed" : listed.error().display();
  }
};

constexpr std::string_view kText = "BT /F1 12 Tf 72 700 Td (Hello) Tj ET";
// The matrix maps the unit square of the image to a width of 100 and a height of 50 from (300,
// 400), so the expected bounds are 300 400 400 450.
constexpr std::string_view kPicture = "q 100 0 0 50 300 400 cm /Im0 Do Q";
// The rectangle is in the item's own coordinates. It equals the page bounds only while the item's
// placement is the identity, as it is in the streams that the listing and group move tests pair
// with it.
constexpr std::string_view kBox = "<< /Kind /Text /Text (Box) /Rect [100 200 150 220] >>";

void expect_box(const std::array<double, 4>& got, const std::array<double, 4>& want) {
  // The bounds come out of matrix arithmetic on doubles, so they are compared within a small
  // tolerance; the index in the message tells which edge is off.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << i;
}

TEST(EditableObjects, ListsAddedItemsThenTextThenPictures) {
  ObjectsDoc t;
  t.page_of({std::string(kText), std::string(kPicture),
             t.item("q 1 0 0 1 0 0 cm BT /F1 12 Tf 100 205 Td (Box) Tj ET Q", kBox)});
  const auto objects = editable_objects(t.doc, 0).value();
  // The item comes last in /Contents but first in the list. The count of 3 also shows that the
  // paragraph drawn inside the item is not listed a second time as page text.
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(objects[0].target, (ObjectTarget{ObjectKind::Added, 0}));
  EXPECT_EQ(objects[0].label, "text");
  EXPECT_EQ(objects[0].text, "Box");
  expect_box(objects[0].bounds, {100, 200, 150, 220});
  EXPECT_EQ(objects[1].target, (ObjectTarget{ObjectKind::Text, 0}));
  EXPECT_EQ(objects[1].text, "Hello");
  EXPECT_EQ(objects[2].target, (ObjectTarget{ObjectKind::Image, 0}));
  EXPECT_EQ(objects[2].label, "image");
  EXPECT_EQ(objects[2].text, std::nullopt);
  expect_box(objects[2].bounds, {300, 400, 400, 450});

  // Text drawn before the page's own keeps the numbering of the page's
  // paragraphs: the item's paragraph is number 0 and is left out.
  ObjectsDoc first;
  first.page_of({first.item("q 1 0 0 1 0 0 cm BT /F1 12 Tf 100 205 Td (Box) Tj ET Q", kBox), std::string(kText)});
  const auto listed = editable_objects(first.doc, 0).value();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1].target, (ObjectTarget{ObjectKind::Text, 1}));

  // An /Added stream without a valid Kind is the page's own content.
  ObjectsDoc not_item;
  // The parameters hold a /Rect but no /Kind, so the stream's paragraph counts as text number 0
  // and no added object is listed.
  not_item.page_of({not_item.item("q 1 0 0 1 0 0 cm BT /F1 12 Tf 100 205 Td (Box) Tj ET Q", "<< /Rect [0 0 1 1] >>")});
  EXPECT_EQ(editable_objects(not_item.doc, 0).value().at(0).target, (ObjectTarget{ObjectKind::Text, 0}));

  // Page indexes start at 0, so index 1 is already past the end of this document with one page.
  EXPECT_EQ(editable_objects(t.doc, 1).error(), EditError::page_missing(1));
  ObjectsDoc empty;
  empty.page_of({});
  // The page is replaced by one that has no /Contents key at all. That is an empty page with
  // nothing to select, unlike the reference to an absent object that the limits test expects to be
  // refused.
  empty.obj(empty.page_num, "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] >>");
  EXPECT_TRUE(editable_objects(empty.doc, 0).value().empty());
}

TEST(EditableObjects, ItemPlacements) {
  // A placement is the "q" and "cm" that open the item. Without /MoveOrigin the rectangle goes
  // through that cm: [0 0 50 20] under "2 0 0 2 100 200" gives 100 200 200 240. With /MoveOrigin
  // it goes through the origin instead: x from 30 to 80 with an origin at 100 gives 130 to 180,
  // where the current cm at 130 would give 160 to 210.
  const struct {
    std::string content;
    std::string params;
    std::string want;  // bounds, or the refusal
  } cases[] = {
      {"q 1 0 0 1 0 0 cm Q", std::string(kBox), "100 200 150 220"},
      {"q 1 0 0 1 100 200 cm Q", "<< /Kind /Text /Rect [0 0 50 20] >>", "100 200 150 220"},
      {"q 1 0 0 1 130 200 cm Q", "<< /Kind /Text /Rect [30 0 80 20] /MoveOrigin [1 0 0 1 100 200] >>",
       "130 200 180 220"},
      {"q 2 0 0 2 100 200 cm Q", "<< /Kind /Text /Rect [0 0 50 20] >>", "100 200 200 240"},
      {"1 0 0 1 0 0 cm Q", std::string(kBox), "an added item has an unsupported placement"},
      {"q /G gs 1 0 0 1 0 0 cm Q", std::string(kBox), "an added item has an unsupported placement"},
      {"q 1 0 0 cm Q", std::string(kBox), "an added item has invalid geometry"},
      {"q 1 0 0 1 2e12 0 cm Q", std::string(kBox), "an added item has invalid geometry"},
      {"q 1 0 0 1 0 0 cm Q", "<< /Kind /Text /Rect [50 0 0 20] >>", "an added item has invalid geometry"},
      {"q 1 0 0 1 0 0 cm Q", "<< /Kind /Text /Rect [0 /a 0 100 50] >>", "an added item has invalid geometry"},
      {"q 1 0 0 1 0 0 cm Q", "<< /Kind /Text /Rect [0 0 1 1] /MoveOrigin [1 0 0] >>",
       "an added item has invalid geometry"},
      {"q 1 0 0 1 0 0 cm Q", "<< /Kind /Text /Rect [0 0 1 1] /MoveOrigin [0 0 0 0 0 0] >>",
       "an object has invalid geometry"},
      {"q", std::string(kBox), "an added item has no placement"},
      {"", std::string(kBox), "an added item has no placement"},
  };
  for (const auto& c : cases) {
    ObjectsDoc t;
    t.page_of({t.item(c.content, c.params)});
    const auto listed = editable_objects(t.doc, 0);
    // A row that expects bounds but meets a refusal fails here too, because the error text is then
    // compared with the numbers.
    if (!listed) {
      EXPECT_EQ(listed.error().display(), c.want) << c.content << " " << c.params;
      continue;
    }
    ASSERT_EQ(listed->size(), 1u) << c.content;
    const auto& b = listed->front().bounds;
    // The numbers are compared as printed text, with whole values written without a decimal point,
    // so the rows need results that doubles hold exactly.
    EXPECT_EQ(fmt::format("{} {} {} {}", b[0], b[1], b[2], b[3]), c.want) << c.content << " " << c.params;
  }
  // Parameters and a rectangle are looked for in the stream's dictionary.
  ObjectsDoc t;
  t.page_of({t.item("q 1 0 0 1 0 0 cm Q", kBox)});
  const auto g = added_geometry(t.doc, 0).value();
  ASSERT_EQ(g.items.size(), 1u);
  // Operators are counted from 0 within the stream: "q" is 0 and the placement's "cm" is 1. The
  // stream index is likewise the position in /Contents.
  EXPECT_EQ(g.items[0].op, 1u);
  EXPECT_EQ(g.items[0].stream, 0u);
}

TEST(EditableObjects, LimitsOfGroupSelection) {
  const auto with_streams = [](std::size_t count) {
    ObjectsDoc t;
    // Every entry becomes a stream of its own with the single operator "n", so the number of
    // streams reaches its limit while the number of operators stays small.
    t.page_of(std::vector<std::string>(count, "n"));
    return t.error();
  };
  EXPECT_EQ(with_streams(10'000), "listed");
  EXPECT_EQ(with_streams(10'001), "this page has too many content streams to select objects together");

  const auto nested = [](std::size_t first, std::size_t second) {
    ObjectsDoc t;
    std::string a, b;
    for (std::size_t i = 0; i < first; ++i) a += "q ";
    for (std::size_t i = 0; i < second; ++i) b += "q ";
    t.page_of({a, b});
    return t.error();
  };
  // The depth carries over from one stream to the next: 600 + 424 = 1024 open states are accepted
  // and one more is refused, though neither stream comes near that alone.
  EXPECT_EQ(nested(600, 424), "listed");
  EXPECT_EQ(nested(600, 425), "the page graphics state is nested too deeply");

  std::string many;
  for (int i = 0; i < 60'000; ++i) many += "n\n";
  ObjectsDoc ops;
  // Two streams of 60,000 operators each put 120,000 on the page, with only two streams and no
  // nesting, so the other limits play no part.
  ops.page_of({many, many});
  EXPECT_EQ(ops.error(), "this page has too many content operations for group selection");

  const auto big = [](std::size_t mib) {
    // Shifting by 20 turns MiB into bytes. Spaces compress to very little and contain no
    // operators, so only the decoded size can be what is refused.
    return cos::Object(cos::Stream::flate(cos::Dict(), std::string(mib << 20, ' ')));
  };
  ObjectsDoc huge;
  huge.doc.set(40, 0, big(70));
  huge.page_of({"40 0 R"});
  // 70 MiB is less than the 128 MiB a page may use in total, so this refusal comes from a smaller
  // bound on a single stream, one that 50 MiB still meets.
  EXPECT_EQ(huge.error(), "the page content cannot be decoded within its size limit");
  // Two of 50 MiB fit the page's 128 MiB; the third has 28 MiB left.
  ObjectsDoc three;
  three.doc.set(40, 0, big(50));
  three.page_of({"40 0 R", "40 0 R"});
  EXPECT_EQ(three.error(), "listed");
  // The same object is named three times and its decoded size counts each time: 50 + 50 leaves 28
  // MiB, too little for another 50.
  three.page_of({"40 0 R", "40 0 R", "40 0 R"});
  EXPECT_EQ(three.error(), "the page content cannot be decoded within its size limit");

  ObjectsDoc missing;
  // No object 77 is set in this document, so the reference leads nowhere; the page is refused
  // rather than listed without that stream.
  missing.page_of({"77 0 R"});
  EXPECT_EQ(missing.error(), "a page content stream is missing");
  missing.obj(missing.page_num, "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] /Contents null >>");
  EXPECT_EQ(missing.error(), "a page content stream is missing");

  // One paragraph without width refuses the whole page.
  ObjectsDoc flat;
  flat.page_of({std::string(kPicture), "BT /F1 12 Tf 0 Tz 72 700 Td (Hello) Tj ET"});
  EXPECT_EQ(flat.error(), "an object has invalid geometry");
}

std::string serialised(const cos::Document& doc) {
  std::string out;
  // Going through the numbers in order gives a text that can be compared directly. Absent and null
  // objects are left out, and an object newly added below 200 would show as a difference as well.
  for (std::uint32_t num = 1; num < 200; ++num) {
    const auto object = doc.get(num);
    if (object && !object->is_null()) out += std::to_string(num) + ": " + cos::writer::to_pdf(*object) + "\n";
  }
  return out;
}

// Every edit that writes a page's content back refuses a page with a stream
// it cannot decode whole (bytes that are no Flate data decode leniently to
// nothing), so that nothing of it is lost; the document stays as it was.
TEST(MoveObjects, EditsRefuseContentThatDoesNotDecodeWhole) {
  ObjectsDoc d;
  // The stream claims to be Flate data but holds plain operators, so its filter cannot decode it.
  const std::string broken = std::to_string(d.stream("q 0 0 9 9 re f Q", "/Filter /FlateDecode")) + " 0 R";
  d.page_of({std::string(kText), std::string(kPicture), broken});
  const std::string before = cos::testing::snapshot(d.doc);
  // The message counts pages from 1, while the calls below pass index 0 for the same page.
  const std::string refused = "page 1 has content that can't be read";
  // The one index serves both as paragraph 0 for translate_blocks and as picture 0 for
  // translate_images.
  const std::size_t first = 0;
  const ObjectTarget text{ObjectKind::Text, 0};
  EXPECT_EQ(d.error(), refused);
  EXPECT_EQ(move_objects(d.doc, 0, std::span(&text, 1), 5, 5).error().display(), refused);
  EXPECT_EQ(text::replace_line(d.doc, 0, 0, "Bye").error().display(), refused);
  EXPECT_EQ(text::translate_blocks(d.doc, 0, std::span(&first, 1), 5, 5).error().display(), refused);
  EXPECT_EQ(images::translate_images(d.doc, 0, std::span(&first, 1), 5, 5).error().display(), refused);
  // One snapshot after all the calls is enough, since a change left behind by any of them would
  // still be there.
  EXPECT_EQ(cos::testing::snapshot(d.doc), before);
  // Reading the page still works, from what decodes.
  const auto lines = text::text_lines(d.doc, 0);
  ASSERT_TRUE(lines);
  // The one line is "Hello"; the undecodable stream adds none.
  ASSERT_EQ(lines->size(), 1u);
}

TEST(MoveObjects, ChecksTheSelectionAndTheOffset) {
  ObjectsDoc t;
  t.page_of({std::string(kText), std::string(kPicture)});
  const ObjectTarget text{ObjectKind::Text, 0}, image{ObjectKind::Image, 0};
  const auto error = [&](std::vector<ObjectTarget> selection, double dx, double dy) {
    // Each call works on its own clone, so a move that succeeds does not shift the objects for the
    // checks that follow.
    cos::Document copy = t.doc.clone();
    const auto moved = move_objects(copy, 0, selection, dx, dy);
    return moved ? std::string("moved") : moved.error().display();
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(error({}, 1, 1), "select between 1 and 1000 objects to move");
  // The 1001 entries are all the same paragraph, yet the count is what is reported, so the size of
  // the selection is checked before duplicates are.
  EXPECT_EQ(error(std::vector<ObjectTarget>(1001, text), 1, 1), "select between 1 and 1000 objects to move");
  EXPECT_EQ(error({text}, 0, 0), "the move must be finite and non-zero");
  EXPECT_EQ(error({text}, 1.5e9, 0), "the move must be finite and non-zero");
  // NaN makes every ordered comparison false, so a plain range test could let it through; it has
  // to be refused explicitly.
  EXPECT_EQ(error({text}, nan, 1), "the move must be finite and non-zero");
  EXPECT_EQ(error({text}, 0, 0.5), "moved");
  // Paragraph 7 does not exist either, but the duplicate is reported, so that check comes before
  // the objects are looked up.
  EXPECT_EQ(error({text, text, {ObjectKind::Text, 7}}, 1, 1), "an object was selected more than once");
  EXPECT_EQ(error({image, {ObjectKind::Added, 0}}, 1, 1),
            "a selected object no longer exists; select the objects again");
  // An offset of 1e9 passes the check that 1.5e9 fails above, and is then refused with a different
  // message when the picture is to be moved.
  EXPECT_EQ(error({image}, 1e9, 0), "the object move is too large");

  // 1,000 pictures move in one go.
  std::string pictures;
  std::vector<ObjectTarget> all;
  for (std::size_t i = 0; i < 1000; ++i) {
    // The pictures form a grid of 40 columns, 10 units wide at steps of 15, so none overlap. The
    // last, number 999, is in column 39 and row 24, at (585, 360), and the move by (2, 3) takes it
    // to (587, 363).
    pictures += fmt::format("q 10 0 0 10 {} {} cm /Im0 Do Q\n", (i % 40) * 15, (i / 40) * 15);
    all.push_back({ObjectKind::Image, i});
  }
  ObjectsDoc crowd;
  crowd.page_of({pictures});
  // The selection holds exactly the largest number of objects allowed.
  ASSERT_TRUE(move_objects(crowd.doc, 0, all, 2, 3));
  expect_box(editable_objects(crowd.doc, 0).value().at(999).bounds,
             {39 * 15 + 2, 24 * 15 + 3, 39 * 15 + 12, 24 * 15 + 13});
}

// The first page as pdftoppm draws it at 72 dpi (PPM bytes).
std::string drawn(const cos::Document& doc) {
  // The catalog and the trailer's Root are needed to write a complete file. They are set on a
  // clone so that drawing does not alter the document under test.
  cos::Document copy = doc.clone();
  copy.set(2, 0, cos::testing::parse("<< /Type /Catalog /Pages 1 0 R >>"));
  copy.trailer_mut().set("Root", cos::Object(cos::ObjRef{2, 0}));
  const auto bytes = cos::writer::write_full(copy, {});
  if (!bytes) return "not written";
  const cos::testing::TempDir dir;
  const std::string pdf = (dir / "page.pdf").string();
  cos::testing::write_file(pdf, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  // With no output name given, pdftoppm writes the image to standard output, where it is captured.
  // At 72 dpi one pixel is one point of the page.
  const auto run = cos::testing::capture({"pdftoppm", "-q", "-r", "72", "-f", "1", "-l", "1", pdf});
  return run && run->status == 0 ? run->out : "not drawn";
}

// A picture cut by a clip set before its own group (as office exports
// write) moves with its clip, drawing exactly what the shifted original
// draws; a clip that other objects share stays, and the picture may not
// leave it.
TEST(MoveObjects, ClippedPicturesMoveWithTheirClip) {
  // This square lies well away from the pictures and is never selected, so it must be drawn in the
  // same place before and after. Placed inside a clip's group, it also makes that clip a shared
  // one.
  const std::string blue = "0 0 1 rg 10 10 50 50 re f ";
  // The shifted content has both the clip path and the picture's matrix moved. Under the scale of
  // 2 the page move (-100, -150) is (-50, -75) in local units, so the path's start 150 200 becomes
  // 100 125 and the picture's 125 187.5 becomes 75 112.5.
  const struct {
    const char* name;
    std::string content;
    std::vector<std::size_t> pictures;
    std::string shifted;  // the content as moved by (-100, -150); empty: refused
  } cases[] = {
      {"a clip before the picture's group",
       blue + "q 300 400 100 50 re W* n q 200 0 0 100 250 375 cm /Im0 Do Q Q",
       {0},
       blue + "q 200 250 100 50 re W* n q 200 0 0 100 150 225 cm /Im0 Do Q Q"},
      {"inside a page clip shared with other drawing",
       "q 0 0 612 792 re W n " + blue + "q 300 400 100 50 re W n q 200 0 0 100 250 375 cm /Im0 Do Q Q Q",
       {0},
       "q 0 0 612 792 re W n " + blue + "q 200 250 100 50 re W n q 200 0 0 100 150 225 cm /Im0 Do Q Q Q"},
      {"a path clip under a scaled space",
       "q 2 0 0 2 0 0 cm 150 200 m 200 200 l 175 225 l h W n q 100 0 0 50 125 187.5 cm /Im0 Do Q Q",
       {0},
       "q 2 0 0 2 0 0 cm 100 125 m 150 125 l 125 150 l h W n q 100 0 0 50 75 112.5 cm /Im0 Do Q Q"},
      {"two selected pictures under one clip",
       "q 300 400 200 50 re W n q 100 0 0 100 300 375 cm /Im0 Do Q q 100 0 0 100 400 375 cm /Im0 Do Q Q",
       {0, 1},
       "q 200 250 200 50 re W n q 100 0 0 100 200 225 cm /Im0 Do Q q 100 0 0 100 300 225 cm /Im0 Do Q Q"},
      {"a clip shared with a fill",
       "q 300 400 100 50 re W n " + blue + "q 200 0 0 100 250 375 cm /Im0 Do Q Q",
       {0},
       ""},
      {"a clip shared with an unselected picture",
       "q 300 400 100 50 re W n q 50 0 0 50 300 400 cm /Im0 Do Q q 200 0 0 100 250 375 cm /Im0 Do Q Q",
       {1},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ObjectsDoc t;
    // A picture of distinct greys, so a shift within the clip shows.
    const cos::Buffer greys = {0, 40, 80, 120, 160, 200, 240, 255};
    t.doc.set(20, 0, cos::Object(cos::Stream::from_raw(*cos::testing::parse(kImage).as_dict(), greys)));
    t.page_of({c.content});
    std::vector<ObjectTarget> selection;
    for (const std::size_t i : c.pictures) selection.push_back({ObjectKind::Image, i});
    const auto moved = move_objects(t.doc, 0, selection, -100, -150);
    // In the refused rows the clip spans 300 to 400 by 400 to 450, while the moved picture would
    // span 150 to 350 by 225 to 325, wholly below it. Leaving the clip in place would hide the
    // picture, and moving it would change what the other object shows.
    if (c.shifted.empty()) {
      ASSERT_FALSE(moved);
      EXPECT_EQ(moved.error().display(),
                "the picture is clipped together with other objects, so it cannot be moved out of its clip");
      continue;
    }
    ASSERT_TRUE(moved) << moved.error().display();
    ObjectsDoc expected;
    expected.doc.set(20, 0, cos::Object(cos::Stream::from_raw(*cos::testing::parse(kImage).as_dict(), greys)));
    expected.page_of({c.shifted});
    const std::string got = drawn(t.doc);
    // The images are compared inside EXPECT_TRUE so that a mismatch prints this short message and
    // not two whole pictures of raw bytes.
    EXPECT_TRUE(got == drawn(expected.doc)) << "the moved picture draws differently";
    // If pdftoppm failed for both documents, the two results would be equal, so the comparison
    // above needs this check beside it.
    EXPECT_NE(got, "not drawn");
  }
}

TEST(MoveObjects, ALateFailureLeavesTheDocumentAsItWas) {
  ObjectsDoc t;
  // The picture inside a text object refuses to move after the paragraph
  // has moved on the copy.
  t.page_of({std::string(kText), "BT q 100 0 0 50 300 400 cm /Im0 Do Q ET"});
  const std::string before = serialised(t.doc);
  // The paragraph can be moved on its own, so a document that is unchanged afterwards shows that
  // the selection is applied as a whole or not at all.
  const std::vector<ObjectTarget> both{{ObjectKind::Text, 0}, {ObjectKind::Image, 0}};
  EXPECT_EQ(move_objects(t.doc, 0, both, 5, 5).error().display(),
            "an image inside a text object cannot be moved in a group");
  EXPECT_EQ(serialised(t.doc), before);
}

TEST(MoveObjects, MovesTextPicturesAndItemsTogether) {
  ObjectsDoc t;
  const std::string item = t.item("q 1 0 0 1 0 0 cm BT /F1 12 Tf 100 205 Td (Box) Tj ET Q", kBox);
  t.page_of({std::string(kText), std::string(kPicture), item});
  const auto before = editable_objects(t.doc, 0).value();
  const std::vector<ObjectTarget> all{{ObjectKind::Added, 0}, {ObjectKind::Text, 0}, {ObjectKind::Image, 0}};
  ASSERT_TRUE(move_objects(t.doc, 0, all, 30, -10));
  const auto after = editable_objects(t.doc, 0).value();
  ASSERT_EQ(after.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    // The targets must stay the same through a move, so that a selection made before it still
    // names the same objects after it.
    EXPECT_EQ(after[i].target, before[i].target);
    const auto& b = before[i].bounds;
    expect_box(after[i].bounds, {b[0] + 30, b[1] - 10, b[2] + 30, b[3] - 10});
  }
  // The item's stream is a new object that keeps its tag and its new
  // parameters; the listing reads the moved rectangle.
  const model::Page page = text::page_dict(t.doc, 0).value();
  const cos::Object entry = page.dict.get("Contents")->as_array()->at(2);
  EXPECT_NE(cos::writer::to_pdf(entry) + " R", item);
  const cos::Dict& dict = *t.doc.get(entry.as_ref()->num)->dict_of();
  EXPECT_TRUE(dict.get("LVMark")->is_name("Added"));
  // The rectangle moves by (30, -10), from 100 200 to 130 190, and /MoveOrigin records the
  // placement as it was before the move. /Kind and /Text are carried over unchanged.
  EXPECT_EQ(cos::writer::to_pdf(*dict.get("LVAdded")),
            "<</Kind /Text/Text (Box)/Rect [130 190 180 210]/MoveOrigin [1 0 0 1 0 0]>>");
  const auto listed = added::list_added(t.doc);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].content.rect(), (added::Rect4{130, 190, 180, 210}));
  const auto streams = text::content_streams(t.doc, page.dict);
  // Only the operands of the placement's cm differ; the text operators inside the item keep their
  // own coordinates and follow the new matrix.
  EXPECT_EQ(std::string(streams[2].bytes.begin(), streams[2].bytes.end()),
            "q 1 0 0 1 30 -10 cm BT /F1 12 Tf 100 205 Td (Box) Tj ET Q");

  // A second move keeps the first origin.
  ASSERT_TRUE(translate_added(t.doc, 0, std::vector<std::size_t>{0}, 5, 5));
  // The page is read again because moving an item puts a new object into /Contents, so the entry
  // fetched earlier no longer stands for the item.
  const model::Page again = text::page_dict(t.doc, 0).value();
  const cos::Object moved_twice = again.dict.get("Contents")->as_array()->at(2);
  // The rectangle adds up both moves, 100 + 30 + 5 = 135, and is still read through the first
  // placement. Were the origin replaced by the one at (30, -10), the first move would count twice
  // and the left edge would land at 165.
  EXPECT_EQ(cos::writer::to_pdf(*t.doc.get(moved_twice.as_ref()->num)->dict_of()->get("LVAdded")),
            "<</Kind /Text/Text (Box)/Rect [135 195 185 215]/MoveOrigin [1 0 0 1 0 0]>>");
}

TEST(TranslateAdded, WritesThePlacementAndTheRectangle) {
  const struct {
    // Content streams of a page run on from each other, so a cm left open here also applies to the
    // item after it.
    std::string outer;  // before the item
    std::string cm;
    std::string params;
    // The two results move in different spaces. The cm takes the offset in the space around the
    // item, the rectangle in the item's own: under "2 0 0 2 100 200" the cm goes to 130 190, but
    // the rectangle shifts by only (15, -5).
    std::string want_cm;
    std::string want_params;
  } cases[] = {
      {"", "1 0 0 1 100 200", "<< /Kind /Text /Rect [0 0 50 20] >>", "1 0 0 1 130 190",
       "<</Kind /Text/Rect [30 -10 80 10]/MoveOrigin [1 0 0 1 100 200]>>"},
      {"", "2 0 0 2 100 200", "<< /Kind /Text /Rect [0 0 50 20] >>", "2 0 0 2 130 190",
       "<</Kind /Text/Rect [15 -5 65 15]/MoveOrigin [2 0 0 2 100 200]>>"},
      // Under a half scale the placement moves twice as far.
      {"0.5 0 0 0.5 0 0 cm", "1 0 0 1 0 0", "<< /Kind /Text /Rect [0 0 50 20] >>", "1 0 0 1 60 -20",
       "<</Kind /Text/Rect [60 -20 110 0]/MoveOrigin [1 0 0 1 0 0]>>"},
  };
  for (const auto& c : cases) {
    ObjectsDoc t;
    // An empty outer text still becomes a stream, so the item is entry 1 in every row and the
    // checks can read streams[1] throughout.
    t.page_of({c.outer, t.item("q " + c.cm + " cm Q", c.params)});
    ASSERT_TRUE(translate_added(t.doc, 0, std::vector<std::size_t>{0}, 30, -10)) << c.cm;
    const model::Page page = text::page_dict(t.doc, 0).value();
    const auto streams = text::content_streams(t.doc, page.dict);
    EXPECT_EQ(std::string(streams[1].bytes.begin(), streams[1].bytes.end()), "q " + c.want_cm + " cm Q");
    // The parameters are reached through the stream's entry in /Contents, so they are read from
    // the object that the page now uses.
    EXPECT_EQ(cos::writer::to_pdf(*t.doc.get(streams[1].entry.as_ref()->num)->dict_of()->get("LVAdded")),
              c.want_params);
  }
  ObjectsDoc flat;
  // An origin of six zeros maps the whole rectangle to a single point and has no inverse, so an
  // offset on the page cannot be carried back to the rectangle.
  flat.page_of({flat.item("q 1 0 0 1 0 0 cm Q", "<< /Kind /Text /Rect [0 0 1 1] /MoveOrigin [0 0 0 0 0 0] >>")});
  EXPECT_EQ(translate_added(flat.doc, 0, std::vector<std::size_t>{0}, 1, 1).error().display(),
            "an added item has no area");
  // The page has one item, number 0, so index 1 is the first that does not exist.
  EXPECT_EQ(translate_added(flat.doc, 0, std::vector<std::size_t>{1}, 1, 1).error().display(),
            "a selected added item no longer exists");
  // An empty selection succeeds before the page matters: this document has no page 5. A caller can
  // therefore pass its list of items without checking first whether it holds any.
  EXPECT_TRUE(translate_added(flat.doc, 5, {}, 1, 1));
}

}  // namespace
}  // namespace tavrel::edit::objects
