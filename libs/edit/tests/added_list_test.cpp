/*
 * Checks how added items are found on pages and read back into content values. Item streams and
 * page dictionaries are written by hand as PDF text and put into an AddedDoc, so the code that
 * writes items takes no part. list_added or find then reads them, and the result is compared with
 * values built in the test. Page i is object 100 + i, and an item counts once the page's /Contents
 * refers to its stream. The table tests build a new document for each row, so no row sees
 * another's objects.
 */
#include <gtest/gtest.h>

#include "added_fixture.h"
#include "edit/added.h"
#include "filters/count.h"

namespace tavrel::edit::added {
namespace {

using testing::AddedDoc;
using testing::parse;

// An item needs the right mark, a known kind given as a name, four numbers in its rectangle and,
// for an image, a reference to it. A stream that fails one of these is left out of the list
// without an error.
TEST(AddedListing, WhichStreamsAreItems) {
  struct Case {
    const char* what;
    std::string contents;  // the page's /Contents
    std::string params;    // LVAdded of object 50
    std::string mark = "/Added";
    std::size_t count;
  };
  const std::string text = "<< /Kind /Text /Rect [0 0 100 50] >>";
  // A stream named twice in the array is listed twice, both times with the same reference.
  const std::vector<Case> cases = {
      {"a reference", "50 0 R", text, "/Added", 1},
      {"an array naming it twice", "[10 0 R 50 0 R 50 0 R]", text, "/Added", 2},
      {"another tag", "[50 0 R]", text, "/Watermark", 0},
      {"three numbers", "[50 0 R]", "<< /Kind /Text /Rect [0 0 100] >>", "/Added", 0},
      {"an unknown kind", "[50 0 R]", "<< /Kind /Shape /Rect [0 0 100 50] >>", "/Added", 0},
      {"a kind that is a string", "[50 0 R]", "<< /Kind (Text) /Rect [0 0 100 50] >>", "/Added", 0},
      {"an image that is a number", "[50 0 R]", "<< /Kind /Image /Image 5 /Rect [0 0 100 50] >>", "/Added", 0},
      {"an image reference", "[50 0 R]", "<< /Kind /Image /Image 5 0 R /Rect [0 0 100 50] >>", "/Added", 1},
      {"parameters behind a reference", "[50 0 R]", "51 0 R", "/Added", 1},
  };
  for (const Case& c : cases) {
    AddedDoc d(1);
    // Object 51 serves the last row, whose parameters are a reference to it. The other rows leave
    // it unused.
    d.doc.set(51, 0, parse(text));
    d.item(50, c.params, c.mark);
    d.set_page(0, "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 600 800] /Contents " + c.contents + " >>");
    const auto items = list_added(d.doc);
    ASSERT_EQ(items.size(), c.count) << c.what;
    for (const Added& a : items) {
      EXPECT_EQ(a.stream, (cos::ObjRef{50, 0})) << c.what;
      EXPECT_EQ(a.page, 0u);
    }
  }
  // A direct stream is never an item.
  AddedDoc d(1);
  d.item(50, text);
  cos::Object page = d.page(0);
  page.as_dict_mut()->set("Contents", *d.doc.get(50));
  // page() hands out a value, so the changed page has to be stored again under its number.
  d.doc.set(100, 0, page);
  EXPECT_TRUE(list_added(d.doc).empty());
}

// A bad value in an optional entry falls back to its default and doesn't cost the item its place
// in the list.
TEST(AddedListing, ValuesAndTheirDefaults) {
  struct Case {
    std::string params;
    Content expected;
  };
  TextBox plain;
  plain.rect = {0, 0, 100, 50};
  const auto text = [&](auto change) {
    TextBox t = plain;
    change(t);
    return Content{t};
  };
  Picture pic;
  pic.rect = {0, 0, 100, 50};
  pic.image = {5, 0};
  const auto image = [&](auto change) {
    Picture p = pic;
    change(p);
    return Content{p};
  };
  // The name between the numbers is skipped, so this reads as 0 0 100 50.
  const std::string rect = "/Rect [0 /a 0 100 50]";
  // Align takes 3.0 as 3, while 7 and -1 fall back. Rotate is brought into one full turn: -90
  // gives 3 quarter turns and 450 gives 1, but 45 is no multiple of 90 and leaves the default.
  const std::vector<Case> cases = {
      {"<< /Kind /Text " + rect + " >>", Content{plain}},
      {"<< /Kind /Text /Rect [0 0 100 50] /Text (caf\\351) /Font /Times-BoldItalic /Size 9.5 /Color [1 0 0.5] "
       "/Align 2 >>",
       text([](TextBox& t) {
         // The octal escape 351 is byte 0xE9, which is é in PDFDocEncoding.
         t.text = "café";
         t.family = Family::Times;
         t.bold = t.italic = true;
         t.size = 9.5;
         t.color = {1, 0, 0.5};
         t.align = 2;
       })},
      {"<< /Kind /Text " + rect + " /Align 7 /Size (12) /Color [1 0] /Font (Courier) /Text 5 >>", Content{plain}},
      {"<< /Kind /Text " + rect + " /Align -1 >>", Content{plain}},
      {"<< /Kind /Text " + rect + " /Align 3.0 >>", text([](TextBox& t) { t.align = 3; })},
      {"<< /Kind /Text " + rect + " /Size 12 /UserUnit 2 >>", text([](TextBox& t) {
         // Stored at unit 2 and read on a page of unit 1, lengths are multiplied by 1/2: 100 by 50
         // becomes 50 by 25, and size 12 becomes 6.
         t.rect = {0, 0, 50, 25};
         t.size = 6;
       })},
      {"<< /Kind /Text " + rect + " /UserUnit 0.5 >>", Content{plain}},
      {"<< /Kind /Image /Image 5 0 R " + rect + " >>", Content{pic}},
      {"<< /Kind /Image /Image 5 0 R " + rect + " /Rotate -90 >>", image([](Picture& p) { p.quarter_turns = 3; })},
      {"<< /Kind /Image /Image 5 0 R " + rect + " /Rotate 450 >>", image([](Picture& p) { p.quarter_turns = 1; })},
      {"<< /Kind /Image /Image 5 0 R " + rect + " /Rotate 45 >>", Content{pic}},
      {"<< /Kind /Image /Image 5 0 R " + rect + " /Rotate 90.0 >>", image([](Picture& p) { p.quarter_turns = 1; })},
      {"<< /Kind /Image /Image 5 0 R " + rect + " /FlipH true /FlipV 1 /Crop [0.1 0.2 0.3 0.4] >>",
       image([](Picture& p) {
         // FlipV is the number 1 and not a boolean, so flip_v stays false.
         p.flip_h = true;
         p.crop = {0.1, 0.2, 0.3, 0.4};
       })},
      {"<< /Kind /Image /Image 5 0 R " + rect + " /Crop [0.1 0.2 0.3] /UserUnit 4 >>", image([](Picture& p) {
         // Three numbers make no crop, so the default stays, while the unit of 4 still divides the
         // rectangle.
         p.rect = {0, 0, 25, 12.5};
       })},
  };
  for (const Case& c : cases) {
    AddedDoc d(1);
    d.item(50, c.params);
    d.set_page(0, "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 600 800] /Contents [50 0 R] >>");
    const auto items = list_added(d.doc);
    ASSERT_EQ(items.size(), 1u) << c.params;
    EXPECT_EQ(items[0].content, c.expected) << c.params;
  }
  // The page's user unit now scales what was stored at another.
  AddedDoc d(1);
  d.item(50, "<< /Kind /Text /Rect [0 0 100 50] /Size 10 /UserUnit 2 >>");
  d.set_page(0, "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 600 800] /UserUnit 3 /Contents [50 0 R] >>");
  const auto items = list_added(d.doc);
  ASSERT_EQ(items.size(), 1u);
  // The factor is the page's unit over the stored one, 3/2, so 100 by 50 becomes 150 by 75 and
  // size 10 becomes 15.
  EXPECT_EQ(items[0].content.rect(), (Rect4{0, 0, 150, 75}));
  EXPECT_EQ(items[0].content.text()->size, 15);
}

TEST(AddedListing, FindingAndReplacingTheBox) {
  AddedDoc d(3);
  d.item(50, "<< /Kind /Text /Rect [0 0 100 50] /Text (one) >>");
  d.item(51, "<< /Kind /Text /Rect [0 0 100 50] /Text (two) >>");
  // Object 11 is no item and takes up no index, so object 51, third in the array, is item 1.
  d.set_page(1, "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 600 800] /Contents [50 0 R 11 0 R 51 0 R] >>");
  auto second = find(d.doc, 1, 1);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->content.text()->text, "two");
  EXPECT_EQ(second->stream, (cos::ObjRef{51, 0}));
  // find counts pages and items from 0, its messages from 1. A page past the end gets the same
  // message as a page without items.
  EXPECT_EQ(find(d.doc, 2, 0).error().display(), "page 3 has no added item 1");
  EXPECT_EQ(find(d.doc, 1, 2).error().display(), "page 2 has no added item 3");
  EXPECT_EQ(find(d.doc, 7, 0).error().display(), "page 8 has no added item 1");

  Picture p;
  p.rect = {1, 2, 3, 4};
  // These fields get values other than the defaults, so with_rect losing one of them would show in
  // the comparison.
  p.crop = {0.1, 0, 0, 0.2};
  p.image = {9, 1};
  p.quarter_turns = 3;
  p.flip_v = true;
  const Content moved = Content{p}.with_rect({5, 6, 7, 8});
  Picture expected = p;
  expected.rect = {5, 6, 7, 8};
  EXPECT_EQ(moved, Content{expected});
  EXPECT_EQ(nums(d.doc, nullptr), std::vector<double>{});
  const cos::Object mixed = parse("[1 /X 2.5 (s) 3 0 R 4]");
  // The name and the string are dropped, and 3 0 R is one reference, so its 3 and 0 don't count as
  // numbers.
  EXPECT_EQ(nums(d.doc, &mixed), (std::vector<double>{1, 2.5, 4}));
}

// Listing reads dictionaries only: not one stream of a large document is
// decoded.
TEST(AddedListing, DecodesNoStream) {
  AddedDoc d(50);
  for (std::uint32_t i = 0; i < 50; ++i) {
    // Items 1000 to 1049 stay clear of the page objects 100 to 149 and the contents 10 to 59.
    const std::uint32_t num = 1000 + i;
    d.item(num, "<< /Kind /Text /Rect [0 0 100 50] /Text (x) >>");
    d.set_page(i, "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 600 800] /Contents [" + std::to_string(10 + i) +
                      " 0 R " + std::to_string(num) + " 0 R] >>");
  }
  // The counter isn't reset, so the test compares differences and not absolute values.
  const std::uint64_t before = filters::chains_decoded();
  EXPECT_EQ(list_added(d.doc).size(), 50u);
  EXPECT_EQ(filters::chains_decoded(), before);
  // The counter does count a decode.
  ASSERT_TRUE(d.doc.get(1000)->as_stream()->decoded());
  EXPECT_EQ(filters::chains_decoded(), before + 1);
}

}  // namespace
}  // namespace tavrel::edit::added
