// Moving, resizing and erasing comments.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "annot/appearance.h"
#include "annot/dict.h"
#include "annot/geometry.h"
#include "annot_fixture.h"

namespace tavrel::annot {
namespace {

using namespace annot::testing;

const Meta kMeta{"id-3", "D:20260105090300Z"};

// A page whose /Annots holds the given annotations written in PDF syntax,
// where "@i" stands for a reference to the i-th of them.
struct Page {
  Pages p{1};
  std::vector<ObjRef> refs;

  explicit Page(std::initializer_list<std::string> texts) {
    const std::uint32_t first = p.pages.back().num + 1;
    Array list;
    for (std::string text : texts) {
      for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@')) {
        text.replace(at, 2, std::to_string(first + static_cast<std::uint32_t>(text[at + 1] - '0')) + " 0 R");
      }
      refs.push_back(p.add(text));
      EXPECT_EQ(refs.back().num, first + refs.size() - 1);
      list.emplace_back(refs.back());
    }
    p.list(0, std::move(list));
  }
  Dict dict(std::size_t i = 0) const { return p.dict(refs[i]); }
  std::vector<double> numbers(std::string_view key, std::size_t i = 0) const {
    return appearance::nums(dict(i), key).value_or(std::vector<double>{});
  }
  // The strokes of /InkList as flat number lists.
  std::vector<std::vector<double>> strokes(std::size_t i = 0) const {
    std::vector<std::vector<double>> out;
    const Dict d = dict(i);
    for (const Object& s : *d.get("InkList")->as_array()) {
      std::vector<double> flat;
      for (const Object& n : *s.as_array()) flat.push_back(*n.as_f64());
      out.push_back(flat);
    }
    return out;
  }
};

std::string message(const AnnotError& e) { return e.display(); }

TEST(Move, ShiftsEveryPointListAndThePopUp) {
  Page page(
      {"<< /Type /Annot /Subtype /FreeText /Rect [0 0 100 50] /L [1 2 3 4 5] /CL [0 0 10 10 20 20] "
       "/QuadPoints [0 10 100 10 0 0 100 0] /Vertices [1 1 2 2] /InkList [[0 0 5 5] 7 0 R] "
       "/RD [1 2 3 4] /Popup @1 >>",
       "<< /Type /Annot /Subtype /Popup /Rect [200 200 300 300 9] /M (old) >>",
       "<< /Type /Annot /Subtype /Square /Rect 9 0 R >>"});
  ASSERT_TRUE(move_annotation(page.p.doc, 0, 0, 10, -5, kMeta));
  EXPECT_EQ(page.numbers("Rect"), (std::vector<double>{10, -5, 110, 45}));
  // Only the first four of /L; everything of /CL, /QuadPoints and /Vertices.
  EXPECT_EQ(page.numbers("L"), (std::vector<double>{11, -3, 13, -1, 5}));
  EXPECT_EQ(page.numbers("CL"), (std::vector<double>{10, -5, 20, 5, 30, 15}));
  EXPECT_EQ(page.numbers("QuadPoints"), (std::vector<double>{10, 5, 110, 5, 10, -5, 110, -5}));
  EXPECT_EQ(page.numbers("Vertices"), (std::vector<double>{11, -4, 12, -3}));
  EXPECT_EQ(page.numbers("RD"), (std::vector<double>{1, 2, 3, 4}));
  const Array ink = *page.dict().get("InkList")->as_array();
  EXPECT_EQ(appearance::nums(ink[0]), (std::vector<double>{10, -5, 15, 0}));
  EXPECT_EQ(ink[1], Object(ref(7)));  // a referenced stroke stays
  EXPECT_EQ(*page.dict().get("M"), Object::string("D:20260105090300Z"));
  // Numbers become reals; the pop-up's /M is left alone.
  EXPECT_TRUE(std::holds_alternative<double>(page.dict().get("Rect")->as_array()->at(0).variant()));
  EXPECT_EQ(page.numbers("Rect", 1), (std::vector<double>{210, 195, 310, 295, 9}));
  EXPECT_EQ(*page.dict(1).get("M"), Object::string("old"));

  // An indirect /Rect is not shifted.
  ASSERT_TRUE(move_annotation(page.p.doc, 0, 2, 10, -5, kMeta));
  EXPECT_EQ(*page.dict(2).get("Rect"), Object(ref(9)));

  // The offset is checked before the comment is looked up.
  for (const double dx : {1e7, -1e7, std::nan(""), HUGE_VAL}) {
    auto refused = move_annotation(page.p.doc, 5, 9, dx, 0, kMeta);
    ASSERT_FALSE(refused) << dx;
    EXPECT_EQ(message(refused.error()), "invalid offset");
  }
  EXPECT_EQ(message(move_annotation(page.p.doc, 0, 9, 1, 1, kMeta).error()),
            "there is no comment 10 on page 1");  // counted from 1
}

TEST(Resize, DrawingsKeepTheirMarginsAndStampsTheirAppearance) {
  Page page({"<< /Type /Annot /Subtype /Ink /C [0 0 1] /Rect [0 0 100 100] /InkList [[10 10 50 90 90 10]] >>",
             "<< /Type /Annot /Subtype /Ink /C [0 0 1] /Rect [0 0 100 100] /InkList [[10 50 90 50]] >>",
             "<< /Type /Annot /Subtype /Stamp /Rect [0 0 100 30] /AP << /N 9 0 R >> >>"});
  ASSERT_TRUE(set_rect(page.p.doc, 0, 0, {200, 100, 0, 0}, kMeta));
  EXPECT_EQ(page.numbers("Rect"), (std::vector<double>{0, 0, 200, 100}));
  EXPECT_EQ(page.strokes(), (std::vector<std::vector<double>>{{10, 10, 100, 90, 190, 10}}));
  EXPECT_TRUE(page.dict().contains("AP"));

  // A flat drawing sits on the middle of the inner box.
  ASSERT_TRUE(set_rect(page.p.doc, 0, 1, {0, 0, 200, 300}, kMeta));
  EXPECT_EQ(page.strokes(1), (std::vector<std::vector<double>>{{10, 150, 190, 150}}));

  // Half a point wide: too small for a drawing, enough for a stamp.
  auto thin = set_rect(page.p.doc, 0, 0, {0, 0, 0.5, 100}, kMeta);
  ASSERT_FALSE(thin);
  EXPECT_EQ(message(thin.error()), "invalid rectangle (too small)");
  const Dict stamp = page.dict(2);
  ASSERT_TRUE(set_rect(page.p.doc, 0, 2, {10, 10, 10.5, 40}, kMeta));
  Dict resized = page.dict(2);
  EXPECT_EQ(page.numbers("Rect", 2), (std::vector<double>{10, 10, 10.5, 40}));
  EXPECT_EQ(*resized.get("AP"), *stamp.get("AP"));
  resized.set("Rect", *stamp.get("Rect"));
  resized.remove("M");
  EXPECT_EQ(resized, stamp);
  EXPECT_FALSE(set_rect(page.p.doc, 0, 2, {10, 10, 10, 40}, kMeta));
}

TEST(Resize, RefusesKindsWithoutABox) {
  for (const char* kind : {"Line", "Polygon", "Highlight", "Text"}) {
    Page page({std::string("<< /Type /Annot /Subtype /") + kind + " /Rect [0 0 10 10] >>"});
    auto refused = set_rect(page.p.doc, 0, 0, {0, 0, 50, 50}, kMeta);
    ASSERT_FALSE(refused) << kind;
    EXPECT_EQ(message(refused.error()), std::string(kind) + " comments can't be resized");
  }
  Page empty({"<< /Type /Annot /Subtype /Ink /C [0 0 1] /Rect [0 0 10 10] /InkList [[] 5] >>"});
  EXPECT_EQ(message(set_rect(empty.p.doc, 0, 0, {0, 0, 50, 50}, kMeta).error()), "the drawing has no strokes");
}

TEST(Erase, SplitsStrokesAndKeepsWhatItMisses) {
  // Two strokes: a line across the middle and one far above it.
  Page page(
      {"<< /Type /Annot /Subtype /Ink /C [0 0 1] /Rect [0 0 100 100] /M (old) "
       "/InkList [[0 50 100 50] [0 90 33 91 100 90]] >>"});
  const Point far[] = {{500, 500}};
  auto missed = erase_ink(page.p.doc, 0, 0, far, 5, kMeta);
  ASSERT_TRUE(missed);
  EXPECT_FALSE(*missed);
  EXPECT_EQ(*page.dict().get("M"), Object::string("old"));

  const Point cut[] = {{51, 40}, {51, 60}};
  auto erased = erase_ink(page.p.doc, 0, 0, cut, 5, kMeta);
  ASSERT_TRUE(erased) << erased.error().display();
  EXPECT_TRUE(*erased);
  const auto strokes = page.strokes();
  ASSERT_EQ(strokes.size(), 3u);
  // The line is resampled every 2.5 points and loses what lies within 5 of
  // x = 51; the stroke above keeps its own three points.
  EXPECT_EQ(strokes[0].front(), 0);
  EXPECT_NEAR(strokes[0][strokes[0].size() - 2], 45, 1e-9);
  EXPECT_NEAR(strokes[1].front(), 57.5, 1e-9);
  EXPECT_EQ(strokes[1][strokes[1].size() - 2], 100);
  EXPECT_EQ(strokes[2], (std::vector<double>{0, 90, 33, 91, 100, 90}));
  // Without /BS the ink is framed 1.5 points wide.
  EXPECT_EQ(page.numbers("Rect"), (std::vector<double>{-1.5, 48.5, 101.5, 92.5}));
  EXPECT_EQ(*page.dict().get("M"), Object::string("D:20260105090300Z"));

  Page wide(
      {"<< /Type /Annot /Subtype /Ink /C [0 0 1] /Rect [0 0 100 100] /BS << /W 3 >> /InkList [[0 50 100 50]] >>"});
  const Point end[] = {{100, 50}};
  ASSERT_TRUE(erase_ink(wide.p.doc, 0, 0, end, 1, kMeta));
  EXPECT_EQ(wide.numbers("Rect"), (std::vector<double>{-2.5, 47.5, 101, 52.5}));
}

TEST(Erase, RubbingEverythingOutDeletesTheDrawingAndItsPopUp) {
  Page page({"<< /Type /Annot /Subtype /Ink /C [0 0 1] /Rect [0 0 100 100] /InkList [[0 50 100 50]] /Popup @1 >>",
             "<< /Type /Annot /Subtype /Popup /Rect [0 0 10 10] /Parent @0 >>",
             "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] >>"});
  const Point across[] = {{-10, 50}, {110, 50}};
  auto erased = erase_ink(page.p.doc, 0, 0, across, 3, kMeta);
  ASSERT_TRUE(erased);
  EXPECT_TRUE(*erased);
  EXPECT_EQ(page.p.listed(0), (std::vector<std::uint32_t>{page.refs[2].num}));
}

TEST(Erase, Refusals) {
  Page page({"<< /Type /Annot /Subtype /Ink /C [0 0 1] /Rect [0 0 100 100] /InkList [[0 50 100 50]] >>",
             "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] >>"});
  const Point one[] = {{0, 0}};
  const Point beyond[] = {{1e7, 0}};
  struct Case {
    std::uint64_t index;
    std::span<const Point> path;
    double radius;
    const char* text;
  };
  const Case cases[] = {
      {0, one, 0, "invalid eraser path"},
      {0, one, -1, "invalid eraser path"},
      {0, one, std::nan(""), "invalid eraser path"},
      {0, {}, 5, "invalid eraser path"},
      {0, beyond, 5, "invalid eraser path"},
      {1, one, 5, "only drawings can be erased"},
  };
  for (const Case& c : cases) {
    auto refused = erase_ink(page.p.doc, 0, c.index, c.path, c.radius, kMeta);
    ASSERT_FALSE(refused) << c.text;
    EXPECT_EQ(message(refused.error()), c.text);
  }

  // More than a million samples are refused before any is taken: here 500
  // segments long enough for 2,000 samples each, and the last point.
  Array huge;
  for (int i = 0; i < 501; ++i) {
    huge.emplace_back(i % 2 ? 10'000 : 0);
    huge.emplace_back(0);
  }
  Pages large(1);
  const ObjRef drawing = ref(large.doc.add(Dict{{"Type", Object::name("Annot")},
                                                {"Subtype", Object::name("Ink")},
                                                {"InkList", Object(Array{Object(std::move(huge))})}}));
  large.list(0, Array{Object(drawing)});
  auto refused = erase_ink(large.doc, 0, 0, one, 1, kMeta);
  ASSERT_FALSE(refused);
  EXPECT_EQ(message(refused.error()), "the drawing is too large to erase");
  EXPECT_FALSE(large.doc.get(drawing)->dict_of()->contains("M"));
}

TEST(Geometry, LockedCommentsRefuseEveryChange) {
  Page page({"<< /Type /Annot /Subtype /Ink /F 132 /Rect [0 0 100 100] /InkList [[0 50 100 50]] >>"});
  const Dict before = page.dict();
  const Point at[] = {{50, 50}};
  EXPECT_EQ(message(move_annotation(page.p.doc, 0, 0, 1, 1, kMeta).error()), "the comment is locked");
  EXPECT_EQ(message(set_rect(page.p.doc, 0, 0, {0, 0, 50, 50}, kMeta).error()), "the comment is locked");
  EXPECT_EQ(message(erase_ink(page.p.doc, 0, 0, at, 5, kMeta).error()), "the comment is locked");
  EXPECT_EQ(page.dict(), before);
}

}  // namespace
}  // namespace tavrel::annot
