// The icon set, the program's icons and the icon button.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ui/buttons.h"
#include "ui/harness.h"
#include "ui/icons.h"

namespace tavrel::ui {
namespace {

using icons::SvgIconSet;
using icons::SvgTint;
using Entry = std::pair<std::string_view, std::string_view>;

// Copies by iterators rather than as a C string, so zero bytes would be kept. The pointer must not
// be null.
std::string text_of(const SharedBytes& b) { return {b->begin(), b->end()}; }

TEST(SvgIconSet, RecoloursEveryCurrentColorAndOnlyTheStandardStrokeWidth) {
  const Entry entries[] = {
      {"a", R"(<svg stroke="currentColor" stroke-width="2"><path fill="currentColor" stroke-width="2.5"/></svg>)"},
      {"bad", "<svg>\xff\xfe</svg>"},
      {"dup", "first"},
      {"dup", "second"},
  };
  // The arguments after the entries are the tint, the start of every address and the name of the
  // fallback icon. Only a stroke width of exactly 2 is replaced; 2.5 keeps its value.
  const SvgIconSet thin(entries, SvgTint{"#ffffff", "1.75"}, "bytes://icons/", "a");
  EXPECT_EQ(text_of(thin.source("a").bytes),
            R"(<svg stroke="#ffffff" stroke-width="1.75"><path fill="#ffffff" stroke-width="2.5"/></svg>)");
  // Each of the two bytes that are not UTF-8 becomes one replacement character, EF BF BD.
  EXPECT_EQ(text_of(thin.source("bad").bytes), "<svg>\xEF\xBF\xBD\xEF\xBF\xBD</svg>");
  EXPECT_EQ(text_of(thin.source("dup").bytes), "second");
  // Four entries give three icons, because the second "dup" replaces the first.
  EXPECT_EQ(thin.size(), 3u);

  // Without a width in the tint only the colour changes, and the stroke stays at 2.
  const SvgIconSet plain(entries, SvgTint{"red", std::nullopt}, "p/", "a");
  EXPECT_EQ(text_of(plain.source("a").bytes),
            R"(<svg stroke="red" stroke-width="2"><path fill="red" stroke-width="2.5"/></svg>)");
}

TEST(SvgIconSet, MissingNamesGiveTheFallbackUnderTheirOwnAddress) {
  const Entry entries[] = {{"square", "<svg>sq</svg>"}, {"x", "<svg>x</svg>"}};
  const SvgIconSet set(entries, SvgTint{"#fff", {}}, "bytes://icons/", "square");
  const auto missing = set.source("nope");
  // The address follows the requested name while the bytes are those of the fallback, so the
  // address alone does not tell that an icon was missing.
  EXPECT_EQ(missing.uri, "bytes://icons/nope.svg");
  EXPECT_EQ(text_of(missing.bytes), "<svg>sq</svg>");
  EXPECT_EQ(set.source("x").uri, "bytes://icons/x.svg");
  EXPECT_EQ(set.canonical_name("x"), "x");
  // canonical_name does not use the fallback, which lets a caller find out whether a name really
  // exists.
  EXPECT_FALSE(set.canonical_name("nope").has_value());

  // When the fallback is missing too, the source still has a byte buffer, only an empty one, so it
  // can be dereferenced.
  const SvgIconSet no_fallback(entries, SvgTint{"#fff", {}}, "i/", "gone");
  EXPECT_TRUE(no_fallback.source("nope").bytes->empty());
  EXPECT_EQ(no_fallback.source("nope").uri, "i/nope.svg");
}

TEST(ProgramIcons, TableHoldsEveryNameAsAWhiteThinnerLineIcon) {
  const auto table = icons::table();
  // Adding or removing an icon changes this count.
  ASSERT_EQ(table.size(), 186u);
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (i > 0) {
      // Strictly ascending names also rule out duplicates.
      EXPECT_LT(table[i - 1].first, table[i].first);
    }
    EXPECT_NE(table[i].second.find("viewBox=\"0 0 24 24\""), std::string_view::npos) << table[i].first;
    EXPECT_NE(table[i].second.find("currentColor"), std::string_view::npos) << table[i].first;
  }
  const auto& white = icons::white_icons();
  // Both calls return the same object, so the tinted set is not built anew for each caller.
  EXPECT_EQ(&white, &icons::white_icons());
  const std::string printer = text_of(white.source("printer").bytes);
  EXPECT_EQ(printer.find("currentColor"), std::string::npos);
  EXPECT_NE(printer.find("stroke=\"#ffffff\""), std::string::npos);
  EXPECT_NE(printer.find("stroke-width=\"1.75\""), std::string::npos);
  EXPECT_EQ(white.source("printer").uri, "bytes://icons/printer.svg");
}

// Each edge is rounded to a physical pixel on its own, so equal squares may differ by one pixel.
// At scale 1.5 a centre of 100.2 puts the edges at 139.05 and 161.55, which round to 139 and 162,
// 23 pixels; a centre of 100 gives 138.75 and 161.25, so 139 and 161, 22 pixels.
TEST(ProgramIcons, SquaresSnapToThePhysicalPixelGrid) {
  struct Case {
    float x;
    float left;
    float right;
    int pixels;
  } cases[] = {{100.2f, 139 / 1.5f, 108, 23}, {100.0f, 139 / 1.5f, 161 / 1.5f, 22}};
  for (const Case& c : cases) {
    const Rect r = icons::snapped_square({c.x, 50}, 15, 1.5f);
    EXPECT_FLOAT_EQ(r.min.x, c.left) << c.x;
    EXPECT_FLOAT_EQ(r.max.x, c.right) << c.x;
    EXPECT_EQ(std::lround(1.5f * r.width()), c.pixels) << c.x;
  }
}

TEST(ProgramIcons, PaintRasterisesAtThePixelSizeAndUnknownNamesDrawTheSquare) {
  // Two pixels a point: the icon of 16 points needs a texture 32 pixels wide.
  Harness h({200, 100}, 2);
  auto paint = [&](std::string_view name) {
    h.frame([&](Ui& ui) { icons::paint(ui, {{10, 10}, {30, 30}}, name, 16, Color32::rgb(200, 0, 0)); });
    EXPECT_EQ(h.shapes().size(), 1u);
    return h.shapes().empty() ? PaintedShape{} : h.shapes().back();
  };
  const PaintedShape square = paint("square");
  const PaintedShape unknown = paint("no-such-icon");
  // The 16-point icon is centred in the 20-point rectangle, which leaves 2 points on each side: 10
  // to 30 becomes 12 to 28.
  EXPECT_EQ(square.rect, (Rect{{12, 12}, {28, 28}}));
  EXPECT_EQ(square.color, Color32::rgb(200, 0, 0));
  // Painting resolves an unknown name to the square before it asks for a texture, so both share
  // one texture instead of making a second under the missing name.
  EXPECT_EQ(unknown.texture, square.texture) << "both are bytes://icons/square.svg";
  const ColorImage* px = h.texture_pixels(square.texture);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(px->width, 32);
  int opaque = 0;
  for (int y = 0; y < px->height; ++y) {
    for (int x = 0; x < px->width; ++x) {
      const Color32 c = px->pixel(x, y);
      if (c.a > 200) {
        ++opaque;
        // The texture stays white and the red is carried by the shape, so one texture can serve
        // icons of different colours.
        EXPECT_EQ(c.r, 255);
      }
    }
  }
  EXPECT_GT(opaque, 40) << "the outline of the square";
  const PaintedShape printer = paint("printer");
  EXPECT_NE(printer.texture, square.texture);
}

// The states have different fills, so a painted colour tells which state was chosen. The idle fill
// is transparent, and only the selected state has another icon colour.
buttons::IconButtonStyle test_style() {
  buttons::IconButtonStyle s;
  s.idle = {0, {}, {}, Color32::rgb(1, 1, 1)};
  s.hovered = {0, {}, Color32::rgb(2, 2, 2), Color32::rgb(1, 1, 1)};
  s.pressed = {0, {}, Color32::rgb(3, 3, 3), Color32::rgb(1, 1, 1)};
  s.selected = {0, {}, Color32::rgb(4, 4, 4), Color32::rgb(5, 5, 5)};
  s.corner_radius = CornerRadius::same(6);
  s.focus_width = 1;
  s.focus_color = Color32::rgb(9, 9, 9);
  return s;
}

// With feedback off, a pressed button looks as if it were not pressed: it shows the hovered fill
// under the pointer and the idle one elsewhere.
TEST(IconButtonStyle, SelectedWinsThenPressedWithFeedbackThenHovered) {
  auto style = test_style();
  struct Case {
    bool feedback, selected, hovered, pressed;
    Color32 fill;
  } cases[] = {
      {true, true, true, true, Color32::rgb(4, 4, 4)},   {true, false, true, true, Color32::rgb(3, 3, 3)},
      {false, false, true, true, Color32::rgb(2, 2, 2)}, {false, false, false, true, Color32{}},
      {true, false, true, false, Color32::rgb(2, 2, 2)}, {true, false, false, false, Color32{}},
  };
  for (const Case& c : cases) {
    style.press_feedback = c.feedback;
    EXPECT_EQ(style.visuals(c.selected, c.hovered, c.pressed).fill, c.fill)
        << c.feedback << c.selected << c.hovered << c.pressed;
  }
}

TEST(IconButton, InvalidSizesTakeNoSpaceNeverClickAndReportDisabled) {
  const auto style = test_style();
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (Vec2 size : {Vec2{0, 0}, Vec2{-4, 20}, Vec2{4097, 20}, Vec2{20, nan}, Vec2{inf, 20}}) {
    Harness h;
    int clicks = 0;
    int painted = 0;
    auto content = [&](Ui& ui) {
      buttons::IconButton b{"Odd", size, &style, false};
      clicks += b.show(ui, [&](Ui&, Rect, Color32) { ++painted; }).clicked;
      ui.button("Next");
    };
    h.frame(content);
    // A frame holding only "Next" gives the position to compare with. An invalid button must add
    // neither its size nor any spacing before the next widget.
    Harness reference;
    reference.frame([](Ui& ui) { ui.button("Next"); });
    EXPECT_EQ(h.rect_of("Next"), reference.rect_of("Next")) << size.x << "x" << size.y;
    const AccessNode* node = h.node("Odd");
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->disabled);
    EXPECT_EQ(node->role, Role::Button);
    // The refused button still has a rectangle and an accessibility node, so both a pointer press
    // and an access request are aimed at it.
    h.move_pointer(h.rect_of("Odd")->min);
    h.press();
    h.frame(content);
    h.release();
    h.access_request(Id{node->id}, AccessAction::Click);
    h.frame(content);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(painted, 0);
    EXPECT_TRUE(h.shapes().empty());
  }
}

TEST(IconButton, ValidButtonTakesItsSizePaintsByStateAndClicks) {
  auto style = test_style();
  Harness h;
  int clicks = 0;
  Color32 icon_colour;
  bool selected = false;
  // The lambda captures by reference, so setting selected later changes what the following frames
  // show.
  auto content = [&](Ui& ui) {
    buttons::IconButton b{"Print", {28, 24}, &style, selected};
    clicks += b.show(ui, [&](Ui&, Rect, Color32 c) { icon_colour = c; }).clicked;
  };
  // The button has no rectangle until a frame has laid it out, so this must run before the pointer
  // can be aimed.
  h.frame(content);
  const Rect r = *h.rect_of("Print");
  EXPECT_EQ(r.size(), (Vec2{28, 24}));
  EXPECT_TRUE(h.shapes().empty()) << "a transparent idle fill paints nothing";
  EXPECT_FALSE(h.node("Print")->disabled);

  h.move_pointer(r.center());
  h.frame(content);
  ASSERT_EQ(h.shapes().size(), 1u);
  EXPECT_EQ(h.shapes()[0].color, Color32::rgb(2, 2, 2));
  EXPECT_EQ(h.shapes()[0].rect, r);
  EXPECT_EQ(h.shapes()[0].radius, CornerRadius::same(6));

  h.press();
  h.frame(content);
  EXPECT_EQ(h.shapes()[0].color, Color32::rgb(3, 3, 3));
  h.release();
  h.frame(content);
  // The clicks of all frames are added up, so 1 also shows that the press alone did not count.
  EXPECT_EQ(clicks, 1);

  selected = true;
  h.press();
  h.frame(content);
  EXPECT_EQ(h.shapes()[0].color, Color32::rgb(4, 4, 4)) << "selected wins while pressed";
  EXPECT_EQ(icon_colour, Color32::rgb(5, 5, 5));
  EXPECT_EQ(h.node("Print")->selected, true);
}

TEST(IconButton, BorderIsClampedAndFocusRingNeedsMoreThanFourPoints) {
  auto style = test_style();
  style.idle.stroke_width = 100;
  style.idle.stroke_color = Color32::rgb(7, 7, 7);
  // A border may take at most half the shorter side: 100 becomes 5 for 20 by 10 and 2 for 4 by 30.
  // The focus ring lies 2 points inside every edge, so a width of 4 leaves no room for it.
  for (auto [size, ring] : {std::pair{Vec2{20, 10}, true}, std::pair{Vec2{4, 30}, false}}) {
    Harness h;
    auto content = [&](Ui& ui) { buttons::IconButton{"B", size, &style, false}.show(ui, {}); };
    h.frame(content);
    // The node id is known only after the first frame, and the request takes effect in the next
    // one.
    h.access_request(Id{h.node("B")->id}, AccessAction::Focus);
    h.frame(content);
    std::vector<PaintedShape> strokes;
    for (const auto& s : h.shapes()) {
      if (s.kind == PaintedShape::Kind::RectStroke) strokes.push_back(s);
    }
    ASSERT_EQ(strokes.size(), ring ? 2u : 1u) << size.x;
    EXPECT_FLOAT_EQ(strokes[0].width, std::min(size.x, size.y) / 2);
    if (ring) {
      // The border is painted first and the ring after it; for the larger button the ring measures
      // 16 by 6.
      EXPECT_EQ(strokes[1].rect, h.rect_of("B")->shrink(2));
      EXPECT_EQ(strokes[1].color, Color32::rgb(9, 9, 9));
      EXPECT_FLOAT_EQ(strokes[1].width, 1);
    }
  }
}

}  // namespace
}  // namespace tavrel::ui
