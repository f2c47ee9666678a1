/*
 * Checks how page boxes are read, written and named, using small documents assembled from object
 * text. Most tests are tables of cases, each run on a fresh document where it writes, so no case
 * sees the changes of another. Written boxes are checked through the entry in the page or tree
 * node, and refused ones by comparing snapshots of the whole document. Page lists hold zero-based
 * indices, with index 0 being object 3.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "organize/boxes.h"
#include "organize_fixture.h"

namespace tavrel::organize::boxes {
namespace {

using testing::Doc;
using testing::entry;
using testing::norm;
using testing::parse;
using testing::snapshot;
using Indices = std::vector<std::size_t>;

// Swapped corners come back in order. Items that are not numbers are skipped before counting: five
// items with one name still make a rectangle, while three or five numbers do not.
TEST(RectOf, Shapes) {
  const Doc d;
  const std::pair<const char*, std::optional<Rect>> cases[] = {
      {"[0 0 612 792]", Rect{0, 0, 612, 792}},    {"[612 792 0 0]", Rect{0, 0, 612, 792}},
      {"[0 /X 0 612 792]", Rect{0, 0, 612, 792}}, {"[0 0 612]", std::nullopt},
      {"[0 0 612 792 1]", std::nullopt},          {"(box)", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    const cos::Object value = parse(text);
    EXPECT_EQ(rect_of(&value, d.doc), expected) << text;
  }
  // A null pointer stands for an entry the dictionary does not have.
  EXPECT_EQ(rect_of(nullptr, d.doc), std::nullopt);
}

TEST(PageBoxes, DefaultsInheritanceAndClipping) {
  Doc d;
  // The crop box on the node reaches the pages without their own, and is cut to their media box:
  // for object 4, 300 by 300 on a sheet 200 wide gives [0 0 200 300].
  d.obj(1, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /CropBox [0 0 300 300] /TrimBox [0 0 1 1] >>")
      .obj(3, "<< /Type /Page /Parent 1 0 R >>")
      .obj(4, "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 200 400] /BleedBox [-10 -10 500 500] >>")
      .obj(5,
           "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] /CropBox [0 0 1000 1000] /ArtBox [700 0 800 10] >>");
  // The expected sets below list media, crop, bleed, trim and art. A page without one of the last
  // three takes its crop box for it.
  const std::vector<BoxSet> boxes = page_boxes(d.doc).value();
  ASSERT_EQ(boxes.size(), 3u);
  // No media box anywhere: Letter; the inherited crop box applies; the
  // tree node's trim box does not.
  EXPECT_EQ(boxes[0],
            (BoxSet{{0, 0, 612, 792}, {0, 0, 300, 300}, {0, 0, 300, 300}, {0, 0, 300, 300}, {0, 0, 300, 300}}));
  // The bleed box is clipped to the media box, not to the smaller crop box.
  EXPECT_EQ(boxes[1],
            (BoxSet{{0, 0, 200, 400}, {0, 0, 200, 300}, {0, 0, 200, 400}, {0, 0, 200, 300}, {0, 0, 200, 300}}));
  // A box outside the media box keeps its corners out of order.
  EXPECT_EQ(boxes[2].crop, (Rect{0, 0, 612, 792}));
  // Only the right edge is cut, from 800 to 612; the left edge stays at 700 and so ends up beyond
  // it.
  EXPECT_EQ(boxes[2].art, (Rect{700, 0, 612, 10}));
}

TEST(SetPageBox, Writes) {
  struct Case {
    const char* page;  // the page's own entries
    PageBox kind;
    BoxSetting setting;
    const char* key;
    const char* written;  // "(none)" when removed
  };
  using S = BoxSetting;
  // Margins run left, bottom, right, top and are measured from the media box: 1, 2, 3, 4 on [10 10
  // 100 100] gives 10+1, 10+2, 100-3 and 100-4. A crop rectangle is cut to the media box, whereas
  // a media box may grow. Negative zero must be written as plain 0.0.
  const Case cases[] = {
      {"/MediaBox [0 0 612 792]", PageBox::CropBox, {S::Rect{0, 0, 1000, 1000}}, "CropBox", "[0.0 0.0 612.0 792.0]"},
      {"/MediaBox [0 0 612 792]",
       PageBox::MediaBox,
       {S::Rect{0, 0, 1000, 1000}},
       "MediaBox",
       "[0.0 0.0 1000.0 1000.0]"},
      {"/MediaBox [0 0 612 792]",
       PageBox::TrimBox,
       {S::Rect{500, 700, 100, 100}},
       "TrimBox",
       "[100.0 100.0 500.0 700.0]"},
      {"/MediaBox [0 0 612 792]", PageBox::CropBox, {S::Margins{36, 36, 36, 36}}, "CropBox", "[36.0 36.0 576.0 756.0]"},
      {"/MediaBox [10 10 100 100]", PageBox::MediaBox, {S::Margins{1, 2, 3, 4}}, "MediaBox", "[11.0 12.0 97.0 96.0]"},
      {"/MediaBox [0 0 612 792]", PageBox::CropBox, {S::Margins{-0.0, 0, 0, 0}}, "CropBox", "[0.0 0.0 612.0 792.0]"},
      {"/MediaBox [0 0 612 792]", PageBox::CropBox, {S::Rect{0, 0, 1, 1}}, "CropBox", "[0.0 0.0 1.0 1.0]"},
      // Removing a crop box the page only inherits shows the whole sheet.
      {"/MediaBox [0 0 612 792]", PageBox::CropBox, {S::Remove{}}, "CropBox", "[0.0 0.0 612.0 792.0]"},
      {"/MediaBox [0 0 612 792] /TrimBox [1 1 2 2]", PageBox::TrimBox, {S::Remove{}}, "TrimBox", "(none)"},
      {"/MediaBox [0 0 612 792]", PageBox::ArtBox, {S::Remove{}}, "ArtBox", "(none)"},
  };
  for (const Case& c : cases) {
    Doc d;
    // The small inherited crop box is there to be ignored: margins of 36 counted from it would
    // leave 14 as the right edge, not 576.
    d.obj(1, "<< /Type /Pages /Kids [3 0 R] /CropBox [0 0 50 50] >>")
        .obj(3, std::string("<< /Type /Page /Parent 1 0 R ") + c.page + " >>");
    ASSERT_TRUE(set_page_box(d.doc, Indices{0}, c.kind, c.setting)) << c.written;
    // An absent key reads as "(none)", which is compared as it stands; other expectations go
    // through norm first so that both sides have the same form.
    EXPECT_EQ(entry(d.doc, {3, 0}, c.key), std::string(c.written) == "(none)" ? "(none)" : norm(c.written))
        << c.key << " " << c.written;
  }
}

TEST(SetPageBox, RefusalsChangeNothing) {
  using S = BoxSetting;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    Indices pages;
    PageBox kind;
    BoxSetting setting;
    const char* message;
  };
  // Margins of 306 on both sides use up the full 612 width, and a rectangle wholly off the sheet
  // has nothing left after the cut. Infinity gets the same message as NaN. The last case has two
  // faults, a missing page and a NaN margin, and expects the page to be reported first.
  const Case cases[] = {
      {{0, 1}, PageBox::CropBox, {S::Margins{306, 0, 306, 0}}, "page 1 would be smaller than a point"},
      {{1}, PageBox::CropBox, {S::Rect{0, 0, 100, 0.5}}, "page 2 would be smaller than a point"},
      {{0}, PageBox::CropBox, {S::Rect{2000, 2000, 3000, 3000}}, "page 1 would be smaller than a point"},
      {{0}, PageBox::MediaBox, {S::Remove{}}, "the media box can't be removed"},
      {{0}, PageBox::CropBox, {S::Rect{0, nan, 1, 1}}, "the rectangle is not a number"},
      {{0}, PageBox::CropBox, {S::Rect{0, 0, inf, 1}}, "the rectangle is not a number"},
      {{0}, PageBox::CropBox, {S::Margins{0, -1, 0, 0}}, "margins must be zero or more"},
      {{0}, PageBox::CropBox, {S::Margins{0, 0, nan, 0}}, "margins must be zero or more"},
      {{1, 2}, PageBox::CropBox, {S::Margins{nan, 0, 0, 0}}, "page 2 does not exist"},
  };
  for (const Case& c : cases) {
    Doc d = Doc::flat(2);
    // Gives the tree the 612 by 792 sheet that the expected messages are worked out from.
    d.obj(1, "<< /Type /Pages /Kids [3 0 R 4 0 R] /MediaBox [0 0 612 792] >>");
    const std::string before = snapshot(d.doc);
    const auto result = set_page_box(d.doc, c.pages, c.kind, c.setting);
    ASSERT_FALSE(result) << c.message;
    EXPECT_EQ(result.error().display(), c.message);
    // Matters most for the case with two pages: a refusal must not leave one page changed and the
    // other not.
    EXPECT_EQ(snapshot(d.doc), before) << c.message;
  }
  // No pages: no check and no change.
  Doc d = Doc::flat(1);
  EXPECT_TRUE(set_page_box(d.doc, Indices{}, PageBox::CropBox, {S::Rect{nan, 0, 0, 0}}));
}

TEST(SetPageBox, InheritedBoxLeavesTheTreeOnlyWhenNoPageTakesIt) {
  using S = BoxSetting;
  struct Case {
    Indices pages;
    BoxSetting setting;
    // Kept means that at least one page outside the selection still inherits its crop box from a
    // node.
    bool kept;  // the nodes' crop boxes stay
  };
  const Case cases[] = {
      {{0, 1, 2}, {S::Margins{0, 0, 0, 0}}, false},
      {{0, 1, 2}, {S::Remove{}}, false},
      {{0, 1}, {S::Margins{0, 0, 0, 0}}, true},  // page 3 still shows the inherited box
      {{2}, {S::Margins{10, 10, 10, 10}}, true},
  };
  for (const Case& c : cases) {
    Doc d;
    // Pages 1 to 3 are objects 3, 4 and 5. The first inherits 300 by 300 from object 1, the other
    // two 200 by 200 from object 6, whose box is nearer.
    d.obj(1, "<< /Type /Pages /Kids [3 0 R 6 0 R] /MediaBox [0 0 612 792] /CropBox [0 0 300 300] >>")
        .obj(6, "<< /Type /Pages /Parent 1 0 R /Kids [4 0 R 5 0 R] /CropBox [0 0 200 200] >>")
        .obj(3, "<< /Type /Page /Parent 1 0 R >>")
        .obj(4, "<< /Type /Page /Parent 6 0 R >>")
        .obj(5, "<< /Type /Page /Parent 6 0 R >>");
    ASSERT_TRUE(set_page_box(d.doc, c.pages, PageBox::CropBox, c.setting));
    // Object 1 is checked only when its box must go. In both kept cases object 4 or object 5
    // remains unselected, so the box on object 6 is the one that has to stay.
    if (!c.kept) {
      EXPECT_EQ(entry(d.doc, {1, 0}, "CropBox"), "(none)");
    }
    EXPECT_EQ(entry(d.doc, {6, 0}, "CropBox") == "(none)", !c.kept) << c.pages.size();
    // The media box that pages still inherit stays.
    EXPECT_EQ(entry(d.doc, {1, 0}, "MediaBox"), norm("[0 0 612 792]"));
    if (!c.kept) {
      const std::vector<BoxSet> boxes = page_boxes(d.doc).value();
      // Zero margins and removal end alike, with each page showing its whole sheet. A crop box
      // left on either node must not show through.
      for (const BoxSet& box : boxes) EXPECT_EQ(box.crop, box.media);
    }
  }
}

// Case does not matter and the "box" ending is optional, even when doubled as in "cropboxbox".
// "box" alone leaves no kind to match and gives nothing, like the empty text.
TEST(PageBox, FromName) {
  const std::pair<const char*, std::optional<PageBox>> cases[] = {
      {"crop", PageBox::CropBox},       {"CropBox", PageBox::CropBox},
      {"cropboxbox", PageBox::CropBox}, {"TrimBox", PageBox::TrimBox},
      {"MEDIA", PageBox::MediaBox},     {"art", PageBox::ArtBox},
      {"bleedBOX", PageBox::BleedBox},  {"box", std::nullopt},
      {"text", std::nullopt},           {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(PageBox::from_name(text), expected) << text;
}

}  // namespace
}  // namespace tavrel::organize::boxes
