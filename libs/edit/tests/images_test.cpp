// Listing a page's pictures and changing, replacing, deleting and moving them.
#include "edit/images.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cos/writer.h"
#include "edit/text/interpret.h"
#include "edit_fixture.h"
#include "group_number.h"

namespace tavrel::edit::images {
namespace {

using testing::TestDoc;

// Four by two samples at one grey byte each take 8 bytes, which is why the streams built from this
// dictionary carry a Buffer of 8. Changing the width, height or depth means changing those buffers
// too.
constexpr std::string_view kImage =
    "/Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceGray "
    "/BitsPerComponent 8";

// A page drawing `content` with the image Im0 (object 20) and, when given,
// more XObject entries.
TestDoc image_page(const std::vector<std::string>& content, std::string_view more = "") {
  TestDoc t;
  t.doc.set(20, 0,
            cos::Object(cos::Stream::from_raw(*cos::testing::parse("<< " + std::string(kImage) + " >>").as_dict(),
                                              cos::Buffer(8, 0x80))));
  t.page(content, "/XObject << /Im0 20 0 R " + std::string(more) + " >>");
  return t;
}
// Wraps a single string as a one-stream page, so /Contents-level cases are needed only where a
// test depends on more than one stream.
TestDoc image_page(std::string_view content, std::string_view more = "") {
  return image_page(std::vector<std::string>{std::string(content)}, more);
}

// Joins the page's content streams and closes each with a bar, so an expected string also shows
// where one stream ends. A rewritten stream ends in a line break before its bar ("Q\n|"), while an
// untouched one keeps its own last byte ("0 0 m|").
std::string content_of(const cos::Document& doc, std::size_t page = 0) {
  const model::Page p = text::page_dict(doc, page).value();
  std::string out;
  for (const text::ContentStream& s : text::content_streams(doc, p.dict)) {
    out.append(s.bytes.begin(), s.bytes.end());
    out += '|';
  }
  return out;
}

// Lists the page afresh on each call, so it reads the state after an edit. The at() throws when
// the picture is not listed, which fails the test rather than reading past the end.
std::array<double, 4> bounds(const cos::Document& doc, std::size_t index = 0) {
  return page_images(doc, 0).value().at(index).bounds;
}

void expect_near(const std::array<double, 4>& got, const std::array<double, 4>& want) {
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << i;
}

// Bounds are the unit square taken through the matrix in force at the Do: 200 0 0 100 50 600 spans
// x from 50 to 250 and y from 600 to 700. An image without area gets no record here.
TEST(PageImages, ListsWhatThePageDraws) {
  const struct {
    std::vector<std::string> content;
    std::string more;
    std::vector<std::array<double, 4>> bounds;
  } cases[] = {
      {{"q 200 0 0 100 50 600 cm /Im0 Do Q"}, "", {{50, 600, 250, 700}}},
      // Twice: two records.
      {{"q 10 0 0 10 0 0 cm /Im0 Do Q q 20 0 0 20 5 5 cm /Im0 Do Q"}, "", {{0, 0, 10, 10}, {5, 5, 25, 25}}},
      // A cm of one stream applies in the next.
      {{"20 0 0 10 1 2 cm", "/Im0 Do"}, "", {{1, 2, 21, 12}}},
      // Zero width, an unknown name, a name that is no XObject stream.
      {{"0 0 0 100 0 0 cm /Im0 Do"}, "", {}},
      {{"/Nope Do /Direct Do"}, "/Direct << /Subtype /Image >>", {}},
      // Q on an empty stack changes nothing.
      {{"Q Q 2 0 0 2 0 0 cm /Im0 Do"}, "", {{0, 0, 2, 2}}},
  };
  for (const auto& c : cases) {
    const TestDoc t = image_page(c.content, c.more);
    const auto list = page_images(t.doc, 0).value();
    // The sizes must match before the loop runs, because it uses the index of the list to read the
    // expected bounds.
    ASSERT_EQ(list.size(), c.bounds.size()) << c.content.front();
    for (std::size_t i = 0; i < list.size(); ++i) expect_near(list[i].bounds, c.bounds[i]);
  }

  // The op counts every operation from zero: q 0, cm 1, Do 2, Q 3, Do 4. The second Do follows the
  // Q, so it draws under the identity matrix and still counts, with a one by one area.
  const TestDoc t = image_page("q 200 0 0 100 50 600 cm /Im0 Do Q /Im0 Do");
  const auto list = page_images(t.doc, 0).value();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "Im0");
  EXPECT_EQ(list[0].op, 2u);
  EXPECT_EQ(list[1].op, 4u);
  EXPECT_EQ(list[0].matrix, (Matrix{200, 0, 0, 100, 50, 600}));
  EXPECT_EQ(list[0].object, (cos::ObjRef{20, 0}));
  EXPECT_EQ(list[0].width, 4u);
  EXPECT_EQ(list[0].height, 2u);
  EXPECT_FALSE(list[0].form);

  // Page indexes start at zero and the document has one page, so index 1 is an error and not an
  // empty list.
  EXPECT_EQ(page_images(t.doc, 1).error(), EditError::page_missing(1));
}

// A name that cannot be looked up is passed over. Missing XObject entries, or a page with no
// /Resources at all, give an empty list and no error.
TEST(PageImages, NeedsResourcesWithXObjects) {
  TestDoc t;
  t.page("q 200 0 0 100 50 600 cm /Im0 Do Q");
  EXPECT_TRUE(page_images(t.doc, 0).value().empty());
  TestDoc bare = image_page("q 200 0 0 100 50 600 cm /Im0 Do Q");
  const model::Page p = text::page_dict(bare.doc, 0).value();
  ASSERT_TRUE(bare.doc.update_dict(p.id.num, p.id.gen, [](cos::Dict& d) { d.remove("Resources"); }));
  EXPECT_TRUE(page_images(bare.doc, 0).value().empty());
}

// A form's bounds are its /BBox taken through its /Matrix: 0 0 100 50 under 2 0 0 2 10 10 gives 10
// to 210 across and 10 to 110 up. A box that is missing, reversed or short, or a matrix of five
// numbers, drops the form from the list. The Im0 drawn inside it never gets a record of its own.
TEST(PageImages, FormArtworkIsOneItem) {
  const struct {
    std::string entries;
    std::optional<std::array<double, 4>> bounds;
  } cases[] = {
      {"/BBox [0 0 100 50] /Matrix [2 0 0 2 10 10]", std::array<double, 4>{10, 10, 210, 110}},
      {"/BBox [0 0 100 50]", std::array<double, 4>{0, 0, 100, 50}},
      {"/BBox [100 50 0 0]", std::nullopt},
      {"/BBox [0 0 100]", std::nullopt},
      {"/BBox [0 0 100 50] /Matrix [2 0 0 2 10]", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    TestDoc t = image_page("/Fm0 Do", "/Fm0 30 0 R");
    t.doc.set(30, 0,
              cos::Object(cos::Stream::from_raw(
                  *cos::testing::parse("<< /Type /XObject /Subtype /Form " + c.entries + " >>").as_dict(),
                  cos::Buffer{'/', 'I', 'm', '0', ' ', 'D', 'o'})));
    const auto list = page_images(t.doc, 0).value();
    ASSERT_EQ(list.size(), c.bounds ? 1u : 0u) << c.entries;
    if (!c.bounds) continue;
    expect_near(list[0].bounds, *c.bounds);
    EXPECT_TRUE(list[0].form);
    EXPECT_EQ(list[0].width, 0u);
    // The ctm holds the page's matrix alone. It stays the identity even in the case where the form
    // brings 2 0 0 2 10 10, which shows up only in the bounds.
    EXPECT_EQ(list[0].ctm, Matrix{});
  }
}

// A width that does not fit is held at the largest 32-bit value, 4294967295; a negative or
// fractional one becomes 0. The image is listed all the same, and both listings must agree.
TEST(PageImages, PixelSizes) {
  const struct {
    std::string width;
    std::uint32_t want;
  } cases[] = {{"5000000000", 4294967295u}, {"-3", 0}, {"100.5", 0}, {"7", 7}};
  for (const auto& c : cases) {
    TestDoc t;
    t.doc.set(20, 0,
              cos::Object(cos::Stream::from_raw(
                  *cos::testing::parse("<< /Subtype /Image /Height 3 /Width " + c.width + " >>").as_dict(), {})));
    t.page("/Im0 Do", "/XObject << /Im0 20 0 R >>");
    EXPECT_EQ(page_images(t.doc, 0).value().at(0).width, c.want) << c.width;
    EXPECT_EQ(reading_images(t.doc, 0).value().at(0).width, c.want) << c.width;
  }
}

TEST(ReadingImages, EntersFormsAndSkipsNoTests) {
  // Zero width is listed here.
  const TestDoc flat = image_page("0 0 0 100 0 0 cm /Im0 Do");
  // page_images drops this same content for its lack of area, so the two lists can differ in
  // length and an index from one must not be used with the other.
  ASSERT_EQ(reading_images(flat.doc, 0).value().size(), 1u);

  // An image inside a form: the form content's operation, the page's stream.
  TestDoc t = image_page(std::vector<std::string>{"q", "/Fm0 Do Q"}, "/Fm0 30 0 R");
  t.form(30, "q 5 0 0 5 1 1 cm /Im0 Do Q", "/Matrix [2 0 0 2 0 0] /Resources << /XObject << /Im0 20 0 R >> >>");
  const auto reading = reading_images(t.doc, 0).value();
  ASSERT_EQ(reading.size(), 1u);
  EXPECT_EQ(reading[0].stream, 1u);
  EXPECT_EQ(reading[0].op, 2u);
  // The form's cm puts the image at 1 to 6 on both axes, and the form's /Matrix then doubles that
  // to 2 to 12. Stream 1 is where the page draws the form; op 2 counts inside the form, after its
  // q and cm.
  expect_near(reading[0].bounds, {2, 2, 12, 12});
  const auto listed = page_images(t.doc, 0).value();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_TRUE(listed[0].form);
}

TEST(ReadingImages, TwelveFormsDeep) {
  // Form k draws form k + 1; the last one draws the image.
  for (const int depth : {12, 13}) {
    TestDoc t = image_page("/Fm0 Do", "/Fm0 30 0 R");
    // With depth 12 the forms are objects 30 to 41 and the image sits in the twelfth. With 13 it
    // sits in object 42, one level too deep to be entered, so nothing is listed. The last form's
    // Fm0 names an object that is not set, but it is never drawn.
    for (int k = 0; k < depth; ++k) {
      t.form(30 + k, k + 1 < depth ? "/Fm0 Do" : "/Im0 Do",
             "/Resources << /XObject << /Im0 20 0 R /Fm0 " + std::to_string(31 + k) + " 0 R >> >>");
    }
    EXPECT_EQ(reading_images(t.doc, 0).value().size(), depth == 12 ? 1u : 0u) << depth;
  }
}

TEST(ExclusiveClip, RecognisesTheCroppedImageShape) {
  const struct {
    std::string content;
    std::optional<std::size_t> re;
  } cases[] = {
      {"q 1 0 0 1 5 5 cm 0 0 10 10 re W n 10 0 0 10 0 0 cm /Im0 Do Q", 2},
      {"q 1 0 0 1 5 5 cm 0 0 10 10 re W* n 10 0 0 10 0 0 cm /Im0 Do Q", 2},
      {"q 1 0 0 1 5 5 cm 0 0 10 10 re W f 10 0 0 10 0 0 cm /Im0 Do Q", std::nullopt},
      {"1 0 0 1 5 5 cm 1 0 0 1 5 5 cm 0 0 10 10 re W n 10 0 0 10 0 0 cm /Im0 Do Q", std::nullopt},
      {"q 1 0 0 1 5 5 cm 0 0 10 10 re W n 10 0 0 10 0 0 cm /Im0 Do", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto ops = content::parse(c.content).ops;
    // Index 6 is the Do: q 0, cm 1, re 2, W 3, n 4, cm 5. The result pairs the index of the re
    // with the matrix of the cm just before the Do, not the earlier cm. A path that is painted, a
    // missing q or a missing closing Q means the clip may reach other content, so there is no
    // match.
    const auto clip = exclusive_clip(ops, 6);
    ASSERT_EQ(clip.has_value(), c.re.has_value()) << c.content;
    if (!clip) continue;
    EXPECT_EQ(clip->first, *c.re);
    EXPECT_EQ(clip->second, (Matrix{10, 0, 0, 10, 0, 0}));
  }
  const auto ops = content::parse("q 0 0 1 1 re W n 1 0 0 1 0 0 cm /Im0 Do Q").ops;
  // Here index 4 is the cm, as the Do is at 5. An index that is not a Do, or lies past the end,
  // gives no clip rather than a failure.
  EXPECT_FALSE(exclusive_clip(ops, 4));
  EXPECT_FALSE(exclusive_clip(ops, 99));
}

// The box is 100 by 50 with its centre at 50, 25, which must stay fixed. One turn maps x, y to y +
// 25, 75 - x, so the middle of the right edge, 100, 25, lands at 50, -25: a clockwise quarter
// turn. Four turns must equal the identity exactly, as the comparison allows no tolerance.
TEST(TurnAboutCentre, TurnsAndMirrors) {
  EXPECT_EQ(turn_about_centre({0, 0, 100, 50}, 1, false, false), (Matrix{0, -1, 1, 0, 25, 75}));
  EXPECT_EQ(turn_about_centre({0, 0, 100, 50}, 0, false, false), Matrix{});
  EXPECT_EQ(turn_about_centre({0, 0, 100, 50}, 4, false, false), Matrix{});
  EXPECT_EQ(turn_about_centre({0, 0, 100, 50}, 0, true, false), (Matrix{-1, 0, 0, 1, 100, 0}));
  const Matrix turn = turn_about_centre({0, 0, 100, 50}, 1, false, false);
  EXPECT_EQ(turn.apply({50, 25}), (content::Point{50, 25}));
  EXPECT_EQ(turn.apply({100, 25}), (content::Point{50, -25}));
}

TEST(ChangeImage, TransformsWritesOneCmAndKeepsTheRest) {
  // The transform is given in page space but written in the image's own space. Under 100 0 0 50 0
  // 0 a move of 10, 20 becomes 10 / 100 = 0.1 and 20 / 50 = 0.4; 33.3333 / 100 is written with
  // four decimals as 0.3333. The added q and Q keep the new cm from reaching later operations.
  // With an exclusive clip the cm goes before the re, so clip and image move together inside the q
  // already there.
  const struct {
    std::string content;
    Matrix transform;
    std::string result;
  } cases[] = {
      {"q 100 0 0 50 0 0 cm /Im0 Do Q",
       {1, 0, 0, 1, 10, 20},
       "q\n100 0 0 50 0 0 cm\nq\n1 0 0 1 0.1 0.4 cm\n/Im0 Do\nQ\nQ\n|"},
      {"q 100 0 0 50 0 0 cm /Im0 Do Q",
       {1, 0, 0, 1, 33.3333, 0},
       "q\n100 0 0 50 0 0 cm\nq\n1 0 0 1 0.3333 0 cm\n/Im0 Do\nQ\nQ\n|"},
      // A flattening transform is written as it is.
      {"/Im0 Do", {0, 0, 0, 0, 0, 0}, "q\n0 0 0 0 0 0 cm\n/Im0 Do\nQ\n|"},
      // An exclusive clip: one cm before the re, the Do where it was.
      {"q 0 0 10 10 re W n 10 0 0 10 0 0 cm /Im0 Do Q",
       {1, 0, 0, 1, 5, 0},
       "q\n1 0 0 1 5 0 cm\n0 0 10 10 re\nW\nn\n10 0 0 10 0 0 cm\n/Im0 Do\nQ\n|"},
  };
  for (const auto& c : cases) {
    TestDoc t = image_page(c.content);
    ASSERT_TRUE(change_image(t.doc, 0, 0, {ImageChange::Transform{c.transform}})) << c.content;
    EXPECT_EQ(content_of(t.doc), c.result);
  }
  TestDoc t = image_page("q 100 0 0 50 0 0 cm /Im0 Do Q");
  ASSERT_TRUE(change_image(t.doc, 0, 0, {ImageChange::Transform{{1, 0, 0, 1, 10, 20}}}));
  expect_near(bounds(t.doc), {10, 20, 110, 70});
  // The page keeps one /Contents reference, to a new stream.
  const model::Page p = text::page_dict(t.doc, 0).value();
  EXPECT_TRUE(p.dict.get("Contents")->as_ref());

  TestDoc clip = image_page("q 0 0 10 10 re W n 10 0 0 10 0 0 cm /Im0 Do Q");
  ASSERT_TRUE(change_image(clip.doc, 0, 0, {ImageChange::Transform{{2, 0, 0, 2, 0, 0}}}));
  expect_near(bounds(clip.doc), {0, 0, 20, 20});
}

TEST(ChangeImage, Refusals) {
  const double inf = std::numeric_limits<double>::infinity();
  // The arguments count from zero, the messages from one. In the third case the input is finite,
  // but 1e305 / 0.00001 is 1e310, beyond a double, so the check has to look at the computed matrix
  // as well.
  const struct {
    std::string content;
    ImageChange change;
    std::size_t image;
    std::string message;
  } cases[] = {
      {"/Im0 Do", {ImageChange::Transform{{1, 0, 0, 1, inf, 0}}}, 0, "the image transform must be finite"},
      {"/Im0 Do", {ImageChange::Delete{}}, 1, "page 1 has no image 2"},
      {"0.00001 0 0 0.00001 0 0 cm /Im0 Do",
       {ImageChange::Transform{{1, 0, 0, 1, 1e305, 0}}},
       0,
       "the image transform is too large"},
      {"/Fm0 Do",
       {ImageChange::Replace{{20, 0}}},
       0,
       "grouped Form artwork can be moved, resized, rotated, flipped or deleted; replacing it with a bitmap is not "
       "supported"},
  };
  for (const auto& c : cases) {
    TestDoc t = image_page(c.content, "/Fm0 30 0 R");
    t.form(30, "");
    const std::string before = content_of(t.doc);
    // The next object number is compared as well as the content, so a refused change may not leave
    // a new, unused object in the document.
    const auto size = t.doc.next_number();
    const auto result = change_image(t.doc, 0, c.image, c.change);
    ASSERT_FALSE(result) << c.content;
    EXPECT_EQ(result.error().display(), c.message);
    EXPECT_EQ(content_of(t.doc), before);
    EXPECT_EQ(t.doc.next_number(), size);
  }
}

// The stream is written again whole. A number beyond the range of a double
// was once read as infinite, which cannot be written, and the change was
// refused; it is read as the largest real now and written back as the
// largest single-precision one. The refusal stays for values made here.
TEST(ChangeImage, ANumberBeyondADoubleIsWrittenBackAsTheLargestReal) {
  TestDoc t = image_page("7e700 w /Im0 Do");
  ASSERT_TRUE(change_image(t.doc, 0, 0, {ImageChange::Delete{}}));
  EXPECT_EQ(content_of(t.doc), "340282346638528859811704183484516925440.0 w\n|");
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(detail::writable(content::Op("w", {cos::Object(inf)})));
  // Infinity inside an array operand has to be found too, not only one standing directly among the
  // operands.
  EXPECT_FALSE(detail::writable(content::Op("d", {cos::Object(cos::Array{cos::Object(-inf)}), cos::Object(0)})));
  EXPECT_TRUE(detail::writable(content::Op("w", {cos::Object(std::numeric_limits<double>::max())})));
}

TEST(ChangeImage, FormArtworkMovesAndDeletes) {
  TestDoc t = image_page("/Fm0 Do", "/Fm0 30 0 R");
  t.form(30, "");
  ASSERT_TRUE(change_image(t.doc, 0, 0, {ImageChange::Transform{{1, 0, 0, 1, 5, 5}}}));
  // The fixture's form covers 0 0 612 792, hence 617 and 797 after a move of 5. The delete that
  // follows works on the content already rewritten, so the q, cm and Q added by the move remain
  // around nothing.
  expect_near(bounds(t.doc), {5, 5, 617, 797});
  ASSERT_TRUE(change_image(t.doc, 0, 0, {ImageChange::Delete{}}));
  EXPECT_EQ(content_of(t.doc), "q\n1 0 0 1 5 5 cm\nQ\n|");
}

TEST(ChangeImage, DeleteLeavesTheStateOperations) {
  TestDoc t = image_page(std::vector<std::string>{"q 100 0 0 50 0 0 cm /Im0 Do Q", "0 0 m"});
  const model::Page before = text::page_dict(t.doc, 0).value();
  // A copy taken before the change, so the references can be compared afterwards. Only the stream
  // holding the Do is replaced by a new object; the second entry must still be the same reference.
  const cos::Array old = *before.dict.get("Contents")->as_array();
  ASSERT_TRUE(change_image(t.doc, 0, 0, {ImageChange::Delete{}}));
  EXPECT_EQ(content_of(t.doc), "q\n100 0 0 50 0 0 cm\nQ\n|0 0 m|");
  const model::Page after = text::page_dict(t.doc, 0).value();
  const cos::Array now = *after.dict.get("Contents")->as_array();
  ASSERT_EQ(now.size(), 2u);
  EXPECT_NE(now[0], old[0]);
  EXPECT_EQ(now[1], old[1]);
  // The old stream is untouched.
  const cos::Buffer kept = *t.doc.resolve(old[0])->as_stream()->decoded();
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "q 100 0 0 50 0 0 cm /Im0 Do Q");
}

// Both pages point to the same resources, object 5, and the same content, object 6. Replacing on
// the first page therefore has to give it a content stream and resources of its own; editing
// either shared object would change the second page too.
TEST(ChangeImage, ReplaceOnSharedResourcesChangesThisPageOnly) {
  cos::Document doc = cos::Document::new_empty();
  const auto set = [&](std::uint32_t n, std::string_view text) { doc.set(n, 0, cos::testing::parse(text)); };
  doc.set(20, 0,
          cos::Object(cos::Stream::from_raw(*cos::testing::parse("<< " + std::string(kImage) + " >>").as_dict(),
                                            cos::Buffer(8, 0))));
  doc.set(57, 0,
          cos::Object(cos::Stream::from_raw(*cos::testing::parse("<< " + std::string(kImage) + " >>").as_dict(),
                                            cos::Buffer(8, 0xFF))));
  set(5, "<< /XObject << /Im0 20 0 R >> >>");
  doc.set(6, 0, cos::Object(cos::Stream::from_raw(cos::Dict(), cos::Buffer{'/', 'I', 'm', '0', ' ', 'D', 'o'})));
  set(3, "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 100 100] /Resources 5 0 R /Contents 6 0 R >>");
  set(4, "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 100 100] /Resources 5 0 R /Contents 6 0 R >>");
  set(1, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  set(2, "<< /Type /Catalog /Pages 1 0 R >>");

  ASSERT_TRUE(change_image(doc, 0, 0, {ImageChange::Replace{{57, 0}}}));
  EXPECT_EQ(content_of(doc, 0), "/LVImg57 Do\n|");
  EXPECT_EQ(content_of(doc, 1), "/Im0 Do|");
  const auto first = page_images(doc, 0).value();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].object, (cos::ObjRef{57, 0}));
  // The first page now holds a dictionary directly in place of the reference to object 5. Im0
  // stays in it beside the new entry, whose name ends in the replacement's object number, 57.
  EXPECT_EQ(cos::writer::to_pdf(*text::page_dict(doc, 0).value().dict.get("Resources")),
            "<</XObject <</Im0 20 0 R/LVImg57 57 0 R>>>>");
  EXPECT_EQ(*text::page_dict(doc, 1).value().dict.get("Resources"), cos::Object(cos::ObjRef{5, 0}));
  EXPECT_EQ(page_images(doc, 1).value().at(0).object, (cos::ObjRef{20, 0}));
}

TEST(TranslateImages, MovesTheChosenPictures) {
  // Nothing to move: not even the page is read.
  TestDoc none;
  EXPECT_TRUE(translate_images(none.doc, 7, {}, 1, 1));

  // Unlike change_image, the bytes around the Do are kept and not written again. The move of 5, 10
  // under a 10 by 10 image becomes 0.5, 1. Where the Do follows the cm directly, a line break is
  // put in first, or the two operators would run together as "cmq". Before a clip the matrix is
  // still the identity, so 5, 10 is written unchanged.
  const struct {
    std::vector<std::string> content;
    std::vector<std::size_t> images;
    std::string result;
  } cases[] = {
      // Listed twice, moved once; the other stream keeps its bytes.
      {{"q 10 0 0 10 0 0 cm /Im0 Do Q", "0 0 m"},
       {0, 0},
       "q 10 0 0 10 0 0 cm q\n1 0 0 1 0.5 1 cm\n/Im0 Do\nQ\n Q|0 0 m|"},
      // No white space before the Do.
      {{"10 0 0 10 0 0 cm/Im0 Do"}, {0}, "10 0 0 10 0 0 cm\nq\n1 0 0 1 0.5 1 cm\n/Im0 Do\nQ\n|"},
      // A clip moves with its image.
      {{"q 0 0 10 10 re W n 10 0 0 10 0 0 cm /Im0 Do Q"},
       {0},
       "q 1 0 0 1 5 10 cm\n0 0 10 10 re W n 10 0 0 10 0 0 cm /Im0 Do Q|"},
  };
  for (const auto& c : cases) {
    TestDoc t = image_page(c.content);
    const model::Page before = text::page_dict(t.doc, 0).value();
    ASSERT_TRUE(translate_images(t.doc, 0, c.images, 5, 10)) << c.content.front();
    EXPECT_EQ(content_of(t.doc), c.result);
    if (c.content.size() == 2) {
      const model::Page after = text::page_dict(t.doc, 0).value();
      EXPECT_EQ(after.dict.get("Contents")->as_array()->at(1), before.dict.get("Contents")->as_array()->at(1));
    }
  }

  // Under a turned CTM the move is exactly (dx, dy) on the page.
  TestDoc turned = image_page("0 1 -1 0 100 0 cm 20 0 0 10 0 0 cm /Im0 Do");
  // The picture starts at 90 0 100 20. Its matrix is 0 20 -10 0 100 0, so a move of 7, -3 on the
  // page is a step of -0.15, -0.7 in its own space. The bounds are compared exactly, so rounding
  // may not shift them.
  const auto old = bounds(turned.doc);
  ASSERT_TRUE(translate_images(turned.doc, 0, std::vector<std::size_t>{0}, 7, -3));
  const auto now = bounds(turned.doc);
  EXPECT_EQ(now[0], old[0] + 7);
  EXPECT_EQ(now[1], old[1] - 3);
}

// The BT stands in the first stream and the Do in the second, so being inside a text object must
// carry over between streams. In the last case the area is 1e-14, which is not zero but counts as
// none.
TEST(TranslateImages, Refusals) {
  const struct {
    std::vector<std::string> content;
    std::size_t image;
    std::string message;
  } cases[] = {
      {{"BT", "/Im0 Do ET"}, 0, "an image inside a text object cannot be moved in a group"},
      {{"/Im0 Do"}, 1, "a selected image no longer exists"},
      {{"0.0000001 0 0 0.0000001 0 0 cm /Im0 Do"}, 0, "a selected image has no area"},
  };
  for (const auto& c : cases) {
    TestDoc t = image_page(c.content);
    const std::string before = content_of(t.doc);
    const auto result = translate_images(t.doc, 0, std::vector<std::size_t>{c.image}, 1, 1);
    ASSERT_FALSE(result) << c.content.back();
    EXPECT_EQ(result.error().display(), c.message);
    EXPECT_EQ(content_of(t.doc), before);
  }
}

}  // namespace
}  // namespace tavrel::edit::images
