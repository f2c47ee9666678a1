// A page as the comment tools see it: conversions under every pair of page
// and view rotation, the comment under the pointer, handles, and where a
// moved or resized comment stands.
#include <gtest/gtest.h>

#include <limits>

#include "comments/tools/page_geometry.h"

namespace tavrel::desktop::comments {
namespace {

inspect::Annotation comment(std::string subtype, std::uint64_t index, inspect::Rect rect) {
  inspect::Annotation a;
  a.subtype = std::move(subtype);
  a.index = index;
  a.rect = rect;
  return a;
}

// A 600 by 800 page (crop box 10 20 610 820) at its own size, its top-left
// corner at (100, 50) on screen.
struct Page {
  Page(std::uint16_t page_rotation = 0, std::uint16_t view_rotation = 0) {
    const bool turned = page_rotation % 180 != 0;
    info.crop_box = {10, 20, 610, 820};
    info.width = turned ? 800 : 600;
    info.height = turned ? 600 : 800;
    info.rotation = page_rotation;
    pages = {info};
    ui::Vec2 size{info.width, info.height};
    if (view_rotation % 180 != 0) size = {size.y, size.x};
    cx.xform = PageXform{ui::Rect::from_min_size({100, 50}, size), {info.width, info.height}, view_rotation};
    cx.pages = pages;
    cx.annotations = annotations;
    cx.can_comment = true;
  }
  void set(std::vector<inspect::Annotation> list) {
    annotations = std::move(list);
    cx.annotations = annotations;
  }
  engine::PageInfo info;
  std::vector<engine::PageInfo> pages;
  std::vector<inspect::Annotation> annotations;
  PageCx cx;
};

TEST(CommentGeometry, ScreenAndUserSpaceRoundTripUnderEveryRotation) {
  for (const std::uint16_t page : {0, 90, 180, 270}) {
    for (const std::uint16_t view : {0, 90, 180, 270}) {
      Page p(page, view);
      for (const UserPoint u : {UserPoint{10, 20}, UserPoint{610, 820}, UserPoint{123.25, 456.5}}) {
        const ui::Vec2 s = p.cx.to_screen(u);
        EXPECT_TRUE(p.cx.xform.rect.expand2({0.01f, 0.01f}).contains(s)) << page << " " << view;
        const UserPoint back = p.cx.to_user(s);
        EXPECT_NEAR(back[0], u[0], 0.01) << page << " " << view;
        EXPECT_NEAR(back[1], u[1], 0.01) << page << " " << view;
      }
    }
  }
  // A page turned a quarter: the crop box's top-left corner at the top right.
  Page turned(90, 0);
  const ui::Vec2 corner = turned.cx.to_screen({10, 820});
  EXPECT_NEAR(corner.x, turned.cx.xform.rect.max.x, 0.01);
  EXPECT_NEAR(corner.y, turned.cx.xform.rect.min.y, 0.01);
  const UserRect r = turned.cx.rect_to_user(turned.cx.rect_to_screen({100, 200, 300, 250}));
  EXPECT_NEAR(r[0], 100, 0.01);
  EXPECT_NEAR(r[3], 250, 0.01);
}

TEST(CommentGeometry, WhatThePointerHits) {
  Page p;
  // User (100, 100)..(200, 200) is screen x 190..290, y 670..770.
  inspect::Annotation box = comment("Square", 0, {100, 100, 200, 200});
  inspect::Annotation reply = comment("Square", 1, {100, 100, 200, 200});
  reply.in_reply_to = "box";
  inspect::Annotation popup = comment("Popup", 2, {100, 100, 200, 200});
  inspect::Annotation other_page = comment("Square", 3, {100, 100, 200, 200});
  other_page.page = 1;
  p.set({box, reply, popup, other_page});
  const auto hit_index = [&](ui::Vec2 at) -> std::optional<std::uint64_t> {
    const inspect::Annotation* a = p.cx.hit(at);
    return a ? std::optional(a->index) : std::nullopt;
  };
  EXPECT_EQ(hit_index({293, 720}), 0u) << "3 points outside";
  EXPECT_EQ(hit_index({240, 666.5f}), std::nullopt) << "3.5 points outside";
  EXPECT_EQ(hit_index({240, 720}), 0u) << "never a reply, a pop-up or another page's";
  p.cx.hide_comments = true;
  EXPECT_EQ(hit_index({240, 720}), std::nullopt);
  p.cx.hide_comments = false;

  // A highlight over two lines: two rectangles, nothing between them.
  inspect::Annotation mark = comment("Highlight", 4, {100, 300, 300, 400});
  mark.quads = {{100, 400, 300, 400, 100, 380, 300, 380}, {100, 320, 300, 320, 100, 300, 300, 300}};
  p.set({mark});
  EXPECT_EQ(p.cx.screen_rects(mark).size(), 2u);
  EXPECT_EQ(hit_index({250, 520}), std::nullopt);
  EXPECT_EQ(hit_index({250, 480}), 4u);

  // Overlapping comments listed by their top edges, not in /Annots order:
  // the higher index is drawn on top and wins.
  p.set({comment("Square", 5, {100, 100, 200, 300}), comment("Circle", 2, {120, 120, 180, 180})});
  EXPECT_EQ(hit_index({240, 720}), 5u);
  p.set({comment("Circle", 2, {120, 120, 180, 180}), comment("Square", 5, {100, 100, 200, 300})});
  EXPECT_EQ(hit_index({240, 720}), 5u);
}

TEST(CommentGeometry, HandlesAndResizing) {
  Page p;
  inspect::Annotation callout = comment("FreeText", 0, {100, 100, 200, 200});
  callout.intent = "FreeTextCallout";
  EXPECT_FALSE(resizable(callout));
  EXPECT_TRUE(resizable(comment("FreeText", 0, {100, 100, 200, 200})));
  EXPECT_FALSE(resizable(comment("Line", 0, {100, 100, 200, 200})));
  const inspect::Annotation box = comment("Square", 0, {100, 100, 200, 200});
  EXPECT_EQ(handle_at(p.cx, box, {194, 674}), (Handle{-1, -1})) << "within 7 of the top-left corner";
  EXPECT_EQ(handle_at(p.cx, box, {290, 720}), (Handle{1, 0}));
  EXPECT_EQ(handle_at(p.cx, box, {240, 720}), std::nullopt);
  EXPECT_EQ(handle_at(p.cx, box, {197, 670}), (Handle{-1, -1})) << "7 points away still hits";
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(handle_at(p.cx, box, {nan, 675}), std::nullopt) << "a distance that is not a number";
  p.cx.can_comment = false;
  EXPECT_EQ(handle_at(p.cx, box, {194, 674}), std::nullopt) << "where commenting is forbidden";
  p.cx.can_comment = true;

  // Free: the right edge dragged 50 left of a 30-wide rectangle flips it.
  CommentGesture g{0, {}, CommentGesture::Kind::Resize};
  g.hx = 1;
  g.from = {30, 5};
  EXPECT_EQ(resized({{0, 0}, {30, 10}}, g, {-20, 5}), (ui::Rect{{-20, 0}, {0, 10}}));
  // Keeping a ratio of 2 from a corner: never below 8 by 4.
  g.hy = 1;
  g.keep_aspect = true;
  g.ratio = 2;
  g.from = {40, 20};
  EXPECT_EQ(resized({{0, 0}, {40, 20}}, g, {-100, -100}), (ui::Rect{{0, 0}, {8, 4}}));
  EXPECT_EQ(resized({{0, 0}, {40, 20}}, g, {60, 20}), (ui::Rect{{0, 0}, {60, 30}}));
  EXPECT_EQ(clamp_to({-5, 900}, {{0, 0}, {10, 10}}), (ui::Vec2{0, 10}));

  // A waiting move draws the comment at its new place.
  const engine::Edit moved = engine::Edit::MoveAnnotation{{0, 0}, 10, -5};
  const ui::Rect at = p.cx.adjusted_rect(box, nullptr, std::nullopt, &moved);
  EXPECT_EQ(at, (ui::Rect{{200, 675}, {300, 775}}));
  CommentGesture move{0, {}, CommentGesture::Kind::Move};
  move.from = {200, 700};
  EXPECT_EQ(p.cx.adjusted_rect(box, &move, ui::Vec2{210, 690}, nullptr), (ui::Rect{{200, 660}, {300, 760}}));
}

}  // namespace
}  // namespace tavrel::desktop::comments
