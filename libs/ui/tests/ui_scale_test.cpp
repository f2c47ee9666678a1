// Interface size and wheel speed: parsing the preference, the zoom a frame
// applies, applying it once per change, and the wheel's line distance.
#include <gtest/gtest.h>

#include <cmath>

#include "ui/harness.h"
#include "ui/scroll_speed.h"
#include "ui/ui_scale.h"

namespace tavrel::ui {
namespace {

// A parse ends in one of three ways: a factor (the percentage divided by 100), an empty optional
// for auto, or an error text. Both limits are accepted, so 50 gives 0.5 and 300 gives 3, while 49
// and 301 fail. Infinity, NaN and the overflowing 1e400 count as numbers and get the range error,
// not the one for unreadable text.
TEST(UiScale, ParseTheTextsUsersWrite) {
  struct Case {
    const char* text;
    std::optional<float> factor;  // none with an empty error: "auto"
    const char* error;
  };
  const Case cases[] = {
      {" Auto ", std::nullopt, ""},
      {"AUTO", std::nullopt, ""},
      {"125%", 1.25f, ""},
      {"125 %", 1.25f, ""},
      {"125%%", 1.25f, ""},
      {" +150 ", 1.5f, ""},
      {"50", 0.5f, ""},
      {"300", 3.0f, ""},
      {"49", std::nullopt, "ui-scale must be between 50% and 300%"},
      {"301", std::nullopt, "ui-scale must be between 50% and 300%"},
      {"inf", std::nullopt, "ui-scale must be between 50% and 300%"},
      {"nan", std::nullopt, "ui-scale must be between 50% and 300%"},
      {"1e400", std::nullopt, "ui-scale must be between 50% and 300%"},
      {"-100", std::nullopt, "ui-scale must be between 50% and 300%"},
      {"big", std::nullopt, "ui-scale must be auto or a percentage, not big"},
      {"", std::nullopt, "ui-scale must be auto or a percentage, not "},
      {" % ", std::nullopt, "ui-scale must be auto or a percentage, not %"},
      {"+-100", std::nullopt, "ui-scale must be auto or a percentage, not +-100"},
      {"12 5", std::nullopt, "ui-scale must be auto or a percentage, not 12 5"},
  };
  for (const Case& c : cases) {
    const auto got = ui_scale::parse(c.text);
    // An empty error marks a row that must parse.
    if (*c.error != '\0') {
      ASSERT_FALSE(got) << c.text;
      EXPECT_EQ(got.error(), c.error) << c.text;
    } else {
      ASSERT_TRUE(got) << c.text << ": " << got.error();
      // Both sides are optionals, so auto has to come back empty rather than as some default
      // factor.
      EXPECT_EQ(*got, c.factor) << c.text;
    }
  }
}

// A fixed size is divided by the display's native scale: 1.5 on a 1.5 display needs zoom 1, and
// 1.0 needs 1 / 1.5. A native scale of 0 or NaN counts as 1. The auto factor is taken as it is at
// 0.5 and 3, but 4, the float just below 0.5 and NaN fall back to 1.
TEST(UiScale, ZoomFollowsTheDisplayScale) {
  struct Case {
    std::optional<float> fixed;
    float auto_factor;
    float native;
    float zoom;
  };
  const Case cases[] = {
      {1.5f, 1, 1.5f, 1.0f},         {1.0f, 1, 1.5f, 1 / 1.5f},     {1.25f, 1, 0, 1.25f},
      {2.0f, 1, NAN, 2.0f},          {std::nullopt, 1.0f, 2, 1},    {std::nullopt, 4.0f, 1, 1},
      {std::nullopt, 0.5f, 1, 0.5f}, {std::nullopt, 3.0f, 1, 3.0f}, {std::nullopt, std::nextafter(0.5f, 0.0f), 1, 1},
      {std::nullopt, NAN, 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(ui_scale::zoom_to_apply(c.fixed, c.auto_factor, c.native), c.zoom)
        << c.fixed.value_or(-1) << " " << c.auto_factor << " " << c.native;
  }
}

TEST(UiScale, SyncAppliesOnceAndTheFrameWorksInZoomedPoints) {
  Harness h({800, 600}, 2.0f);
  // No repaint may be pending beforehand, or the one seen after sync could not be put down to it.
  h.frames(3, [](Ui&) {});
  ASSERT_EQ(h.ctx().repaint_delay(), std::nullopt);

  std::optional<float> last;
  ui_scale::sync(h.ctx(), 1.25f, last);
  EXPECT_EQ(last, 1.25f);
  EXPECT_TRUE(h.ctx().repaint_delay().has_value());
  h.frame([](Ui&) {});
  EXPECT_EQ(h.ctx().repaint_delay(), std::nullopt);
  // The remembered value already matches, so this call must not ask for another frame.
  ui_scale::sync(h.ctx(), 1.25f, last);
  EXPECT_EQ(h.ctx().repaint_delay(), std::nullopt);

  // Frames draw 2.5 physical pixels per point on a screen of 640 × 480
  // points; input arrives in those points.
  h.move_pointer({100, 50});
  h.frame([](Ui&) {});
  const InputState& in = h.ctx().input();
  EXPECT_FLOAT_EQ(in.pixels_per_point, 2.5f);
  EXPECT_FLOAT_EQ(in.native_pixels_per_point, 2.0f);
  EXPECT_EQ(in.screen_rect, (Rect{{0, 0}, {640, 480}}));
  ASSERT_TRUE(in.pointer_pos);
  EXPECT_EQ(*in.pointer_pos, (Vec2{80, 40}));
  h.frame([](Ui&) {});

  // Another zoom the window already has: remembered, no repaint.
  std::optional<float> other;
  // The caller's memory is empty here, so it is the comparison with the context's current zoom
  // that avoids the repaint.
  ui_scale::sync(h.ctx(), 1.25f, other);
  EXPECT_EQ(other, 1.25f);
  EXPECT_EQ(h.ctx().repaint_delay(), std::nullopt);
}

TEST(ScrollSpeed, LineDistanceWrittenOnlyOnChange) {
  Harness h;
  EXPECT_EQ(h.ctx().line_scroll_points(), 50);
  EXPECT_TRUE(scroll_speed::set_line_speed(ScrollSpeed::Fast, h.ctx()));
  EXPECT_FALSE(scroll_speed::set_line_speed(ScrollSpeed::Fast, h.ctx()));
  EXPECT_EQ(h.ctx().line_scroll_points(), 200);
  // Line steps are multiplied by the line distance and point steps are added unchanged: -1 * 200 +
  // 7 = -193.
  h.push(event::Wheel{WheelUnit::Line, {0, -1}, {}});
  h.push(event::Wheel{WheelUnit::Point, {0, 7}, {}});
  h.frame([](Ui&) {});
  EXPECT_EQ(h.ctx().input().wheel_delta(), (Vec2{0, -193}));
  EXPECT_TRUE(scroll_speed::set_line_speed(ScrollSpeed::Slow, h.ctx()));
  EXPECT_EQ(h.ctx().line_scroll_points(), 50);

  // Names must survive the round trip, and the lookup is exact: the capitalised "Fast" is unknown.
  for (ScrollSpeed s : {ScrollSpeed::Slow, ScrollSpeed::Normal, ScrollSpeed::Fast})
    EXPECT_EQ(scroll_speed::from_name(scroll_speed::name(s)), s);
  EXPECT_EQ(scroll_speed::points_per_line(ScrollSpeed::Normal), 100);
  EXPECT_EQ(scroll_speed::from_name("Fast"), std::nullopt);
}

}  // namespace
}  // namespace tavrel::ui
