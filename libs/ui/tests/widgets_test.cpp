// The shared widgets, the icon button, the toast, the progress notice and
// the appearance card, driven headless through the harness.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "ui/appearance.h"
#include "ui/harness.h"
#include "ui/i18n.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace tavrel::ui {
namespace {

// The narrowing casts keep the low byte of each shift, so 0x2A2A2F becomes red 0x2A, green 0x2A
// and blue 0x2F.
constexpr Color32 hex(std::uint32_t rgb) {
  return Color32::rgb(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                      static_cast<std::uint8_t>(rgb));
}

// Copies the matching shapes in paint order, so index 0 is the one painted first and the result
// stays valid when a later frame replaces the harness's list.
std::vector<PaintedShape> of_kind(const Harness& h, PaintedShape::Kind kind) {
  std::vector<PaintedShape> out;
  for (const PaintedShape& s : h.shapes())
    if (s.kind == kind) out.push_back(s);
  return out;
}

// Returns the first filled rectangle of exactly this colour, or null. The pointer leads into the
// harness's own list, so use it before running another frame.
const PaintedShape* filled_in(const Harness& h, Color32 c) {
  for (const PaintedShape& s : h.shapes())
    if (s.kind == PaintedShape::Kind::FilledRect && s.color == c) return &s;
  return nullptr;
}

// Compares whole text shapes, so a caption painted in several pieces is not found by its full
// text.
bool shows_text(const Harness& h, std::string_view text) {
  for (const PaintedShape& s : h.shapes())
    if (s.kind == PaintedShape::Kind::Text && s.text == text) return true;
  return false;
}

// A harness in the light theme whose clock moves only when told.
struct Themed {
  // The last harness argument, 0, is the time a frame adds to the clock. Starting at 10 instead of
  // 0 lets a test tell a recorded start time from an unset one.
  explicit Themed(Vec2 size = {800, 600}, bool dark = false) : h(size, 1, 0) {
    theme::apply(h.ctx(), dark);
    h.advance_time(10);
  }
  Harness h;
};

TEST(ThemeWidgets, ButtonKindsTakeTheirSizesAndColoursPerState) {
  const Tokens& t = Tokens::light();
  struct Case {
    const char* name;
    std::function<Response(Ui&)> show;
    FontId font;
    Vec2 extra;  // added to the label's width; height
    Color32 rest;
    Color32 hovered;
    std::optional<Color32> outline;
    Color32 label;
  };
  const Case cases[] = {
      {"primary pill",
       [](Ui& ui) { return widgets::pill_button(ui, "Save", true); },
       theme::medium(12.5f),
       {26, 28},
       t.accent,
       t.accent_strong,
       std::nullopt,
       Color32::white()},
      {"pill",
       [](Ui& ui) { return widgets::pill_button(ui, "Save", false); },
       theme::medium(12.5f),
       {26, 28},
       t.surface,
       t.hover,
       t.text_muted,
       t.text},
      {"ghost",
       [](Ui& ui) { return widgets::ghost_button_sized(ui, "folder", "Save", 34); },
       theme::medium(13),
       {38, 34},
       Color32::transparent(),
       t.hover,
       std::nullopt,
       t.text},
      {"primary icon pill",
       [](Ui& ui) { return widgets::icon_pill(ui, "globe", "Save", true); },
       theme::medium(12.5f),
       {46, 30},
       t.accent,
       t.accent_strong,
       std::nullopt,
       Color32::white()},
      {"icon pill",
       [](Ui& ui) { return widgets::icon_pill(ui, "globe", "Save", false); },
       theme::medium(12.5f),
       {46, 30},
       t.surface,
       t.hover,
       t.text_muted,
       t.text},
  };
  for (const Case& c : cases) {
    Themed th;
    Harness& h = th.h;
    auto content = [&](Ui& ui) { c.show(ui); };
    h.frames(2, content);
    const AccessNode* node = h.node("Save");
    ASSERT_NE(node, nullptr) << c.name;
    EXPECT_EQ(node->role, Role::Button);
    EXPECT_FALSE(node->disabled);
    // The rectangle is copied because the hover pass runs another frame, after which the node
    // pointer must not be relied on.
    const Rect r = *node->bounds;
    // The padding is part of the contract: a pill is its label plus 26 wide and 28 high, an icon
    // pill its label plus 46 wide and 30 high.
    EXPECT_FLOAT_EQ(r.width(), h.ctx().text_width(c.font, "Save") + c.extra.x) << c.name;
    EXPECT_FLOAT_EQ(r.height(), c.extra.y) << c.name;
    // The resting look has to be checked first, since the pointer is not moved away again.
    for (bool hover : {false, true}) {
      if (hover) {
        h.move_pointer(r.center());
        h.frame(content);
      }
      const Color32 fill = hover ? c.hovered : c.rest;
      const auto fills = of_kind(h, PaintedShape::Kind::FilledRect);
      // A transparent fill means that no rectangle is painted at all. This is the ghost button at
      // rest; hovered, it takes the other branch.
      if (fill.is_transparent()) {
        EXPECT_TRUE(fills.empty()) << c.name;
      } else {
        ASSERT_FALSE(fills.empty()) << c.name;
        EXPECT_EQ(fills[0].color, fill) << c.name << " hovered " << hover;
        EXPECT_EQ(fills[0].rect, r) << c.name;
      }
      const auto strokes = of_kind(h, PaintedShape::Kind::RectStroke);
      // Stops the test before strokes[0] is read from an empty list, and also catches an outline
      // on the primary kinds.
      ASSERT_EQ(strokes.size(), c.outline ? 1u : 0u) << c.name;
      if (c.outline) {
        EXPECT_EQ(strokes[0].color, *c.outline);
        EXPECT_FLOAT_EQ(strokes[0].width, 1.2f);
      }
      const auto texts = of_kind(h, PaintedShape::Kind::Text);
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_EQ(texts[0].color, c.label) << c.name;
    }
  }
}

TEST(ThemeWidgets, ModeTabsUnderlineTheSelectedOneAndFillOnlyUnselectedOnHover) {
  const Tokens& t = Tokens::light();
  for (bool selected : {false, true}) {
    Themed th;
    Harness& h = th.h;
    auto content = [&](Ui& ui) { widgets::mode_tab(ui, "Edit", selected); };
    h.frame(content);
    const AccessNode* node = h.node("Edit");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->selected, selected);
    const Rect r = *node->bounds;
    // The selected tab uses a heavier font, so its width has to be measured with that font.
    const FontId font = selected ? theme::semibold(13.5f) : theme::medium(13.5f);
    EXPECT_FLOAT_EQ(r.width(), h.ctx().text_width(font, "Edit") + 22);
    EXPECT_EQ(r.height(), 48);
    // Both kinds of tab are hovered, so the single fill found on the selected one shows that
    // hovering adds nothing there.
    h.move_pointer(r.center());
    h.frame(content);
    const auto fills = of_kind(h, PaintedShape::Kind::FilledRect);
    const auto texts = of_kind(h, PaintedShape::Kind::Text);
    ASSERT_EQ(texts.size(), 1u);
    if (selected) {
      ASSERT_EQ(fills.size(), 1u) << "the underline, no hover fill";
      // The inset of 11 on each side is half of the 22 added to the text width, so the underline
      // is exactly as wide as the label; it fills the bottom 3 points.
      EXPECT_EQ(fills[0].rect, (Rect{{r.min.x + 11, r.max.y - 3}, {r.max.x - 11, r.max.y}}));
      EXPECT_EQ(fills[0].color, t.text);
      EXPECT_EQ(texts[0].color, t.text);
    } else {
      ASSERT_EQ(fills.size(), 1u);
      // With 9 points taken off the top and bottom of the 48 high tab, the hover fill is 30 high.
      EXPECT_EQ(fills[0].rect, (Rect{{r.min.x + 2, r.min.y + 9}, {r.max.x - 2, r.max.y - 9}}));
      EXPECT_EQ(fills[0].color, t.hover);
      EXPECT_EQ(texts[0].color, t.text_muted);
    }
  }
}

TEST(ThemeWidgets, HeadingsListTextMenuRowsAndTheMark) {
  Themed th;
  Harness& h = th.h;
  const std::string long_name = "A very long file name that cannot fit into the row at all.pdf";
  h.frames(2, [&](Ui& ui) {
    widgets::section_title(ui, "Größe");
    // The last argument is the width the text may take. The three rows cover a name that is too
    // long, one that fits, and a negative width, which must still draw a lone ellipsis.
    widgets::row_text(ui, 20, 300, long_name, {"proportional", 13}, Color32::black(), 120);
    widgets::row_text(ui, 20, 340, "short.pdf", {"proportional", 13}, Color32::black(), 120);
    widgets::row_text(ui, 20, 380, "none", {"proportional", 13}, Color32::black(), -5);
    widgets::menu_item(ui, "Open…", "Ctrl+O");
    widgets::tavrel_mark(ui, 28);
  });
  // The title is upper-cased beyond ASCII, with ß growing to SS. The access node carries it in one
  // piece, however it is painted.
  const AccessNode* heading = h.node("GRÖSSE");
  ASSERT_NE(heading, nullptr);
  EXPECT_EQ(heading->role, Role::Label);
  std::string letters;
  std::vector<std::string> rows;
  // Colour tells the texts apart: pieces in the faint colour are joined back into the title, and
  // black ones are the three rows in the order they were drawn.
  for (const PaintedShape& s : of_kind(h, PaintedShape::Kind::Text)) {
    if (s.color == Tokens::light().text_faint) letters += s.text;
    if (s.color == Color32::black()) rows.push_back(s.text);
  }
  EXPECT_EQ(letters, "GRÖSSE");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_TRUE(rows[0].ends_with("\u2026")) << rows[0];
  // Both sizes are in bytes and the ellipsis takes three in UTF-8, so more than three bytes of the
  // name must have been cut.
  EXPECT_LT(rows[0].size(), long_name.size());
  EXPECT_LE(h.ctx().text_width({"proportional", 13}, rows[0]), 120);
  EXPECT_EQ(rows[1], "short.pdf");
  EXPECT_EQ(rows[2], "\u2026");
  EXPECT_TRUE(shows_text(h, "Ctrl+O"));
  const AccessNode* menu = h.node("Open…");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->role, Role::MenuItem);
  EXPECT_EQ(menu->description, "Ctrl+O");
  const AccessNode* mark = h.node("Tavrel");
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(mark->role, Role::Image);
  EXPECT_EQ(mark->bounds->size(), (Vec2{28, 28}));
  const auto images = of_kind(h, PaintedShape::Kind::Image);
  ASSERT_EQ(images.size(), 1u);
  // At scale 1 the texture has one pixel per point, so a 28 point mark is 28 pixels wide. The
  // pixel tested is in the middle of the top edge, one row down, and must be fully opaque.
  const ColorImage* px = h.texture_pixels(images[0].texture);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(px->width, 28);
  EXPECT_EQ(px->pixel(14, 1).a, 255) << "the mark's tile";
}

// The spacing between items is 6, and added space comes on top of it once: 6 + 10 = 16. The
// section title brings the same 10 above itself without an add_space call.
TEST(ThemeLayout, SpaceAddsExactlyToTheItemSpacing) {
  Themed th;
  th.h.frames(2, [](Ui& ui) {
    ui.label("above");
    ui.add_space(10);
    ui.label("below");
    widgets::section_title(ui, "Pages");
  });
  EXPECT_FLOAT_EQ(th.h.rect_of("below")->min.y - th.h.rect_of("above")->max.y, 6 + 10);
  EXPECT_FLOAT_EQ(th.h.rect_of("PAGES")->min.y - th.h.rect_of("below")->max.y, 6 + 10);
}

TEST(ThemeWidgets, CommunityLinksAnswerTheCommandOfTheLinkClicked) {
  Themed th;
  Harness& h = th.h;
  std::optional<std::string_view> got;
  // The result is overwritten in each frame, so it holds a command just for the frame that handles
  // the click.
  auto content = [&](Ui& ui) { got = widgets::community_links(ui); };
  h.frame(content);
  EXPECT_FALSE(got.has_value());
  const char* labels[] = {"Contact us", "Tavrel web page", "Veltrane Labs website"};
  const char* commands[] = {"help.contact", "help.app_page", "help.website"};
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(h.node(labels[i]), nullptr);
    // The node is looked up again for each click because the frame before it has rebuilt the
    // access tree.
    h.access_request(Id{h.node(labels[i])->id}, AccessAction::Click);
    h.frame(content);
    EXPECT_EQ(got, std::optional<std::string_view>(commands[i]));
  }
  // Side by side, wrapping when narrow.
  EXPECT_EQ(h.rect_of("Contact us")->min.y, h.rect_of("Tavrel web page")->min.y);
  // At 200 points the second link no longer fits beside the first and starts a new row, 8 points
  // below it.
  Themed narrow({200, 400});
  narrow.h.frames(2, content);
  EXPECT_EQ(narrow.h.rect_of("Tavrel web page")->min.y, narrow.h.rect_of("Contact us")->max.y + 8);
}

TEST(ThemeIconButton, IconSizeSelectedLookAndTooltip) {
  const Tokens& t = Tokens::light();
  // The icon is half the button's side: 28 gives 14 and 30 gives 15.
  for (auto [size, icon] : {std::pair{28.0f, 14.0f}, std::pair{30.0f, 15.0f}}) {
    Themed th;
    th.h.frame([&](Ui& ui) { icons::button(ui, "printer", size, false, "Print"); });
    const auto images = of_kind(th.h, PaintedShape::Kind::Image);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].rect.width(), icon) << size;
    EXPECT_EQ(images[0].color, t.icon);
    EXPECT_EQ(th.h.node("Print")->bounds->size(), (Vec2{size, size}));
  }

  Themed th;
  Harness& h = th.h;
  bool selected = true;
  std::string tooltip;
  // Selection and tooltip are captured by reference, so changing the variables below changes the
  // same button in the next frame.
  auto content = [&](Ui& ui) { icons::button(ui, "printer", 28, selected, tooltip); };
  h.frame(content);
  const AccessNode* node = h.node("printer");
  ASSERT_NE(node, nullptr) << "an empty tooltip names the button by its icon";
  EXPECT_EQ(node->selected, true);
  h.move_pointer(node->bounds->center());
  h.frame(content);
  // One second is well past the tooltip delay, so the missing text is due to the empty tooltip and
  // not to waiting too briefly.
  h.advance_time(1);
  h.frame(content);
  EXPECT_EQ(of_kind(h, PaintedShape::Kind::FilledRect).at(0).color, t.accent_soft) << "selected wins over hovered";
  EXPECT_EQ(of_kind(h, PaintedShape::Kind::Image).at(0).color, t.accent_strong);
  EXPECT_TRUE(of_kind(h, PaintedShape::Kind::Text).empty()) << "no hover text";

  // A tooltip shows after the pointer rests 0.35 seconds.
  tooltip = "Print";
  selected = false;
  // The second already spent hovering with an empty tooltip does not count: the text is still
  // absent in this frame and appears 0.36 seconds later.
  h.frame(content);
  EXPECT_FALSE(shows_text(h, "Print"));
  EXPECT_EQ(of_kind(h, PaintedShape::Kind::FilledRect).at(0).color, t.hover);
  h.advance_time(0.36);
  h.frame(content);
  EXPECT_TRUE(shows_text(h, "Print"));
}

struct ToastClock {
  widgets::StatusRecord app;
  Themed th;
  // One frame at the harness's time; whether the toast drew the message.
  bool frame() {
    th.h.frame([&](Ui& ui) { widgets::toast(app, ui.ctx()); });
    // Knows just these two messages; for any other text it returns false even while the toast is
    // on screen.
    return th.h.node("Saved") != nullptr || th.h.node("Saved again") != nullptr;
  }
};

TEST(ThemeToast, ShowsForThreeAndAHalfSecondsFromItsFirstFrame) {
  ToastClock c;
  EXPECT_FALSE(c.frame());
  c.app.notify("Saved");
  EXPECT_TRUE(c.frame());
  // The start time is the harness clock, which Themed set to 10 and which no frame has moved.
  EXPECT_EQ(c.app.status_since, 10);
  c.th.h.advance_time(3.5);
  EXPECT_TRUE(c.frame()) << "still there at exactly 3.5 s";
  c.th.h.advance_time(0.01);
  EXPECT_FALSE(c.frame());
  // Expiry also clears the message in the record, so drawing the toast changes the state it is
  // given.
  EXPECT_FALSE(c.app.status.has_value());

  // A new message at 3 s restarts the time.
  ToastClock d;
  d.app.notify("Saved");
  d.frame();
  d.th.h.advance_time(3);
  d.app.notify("Saved again");
  // This frame has to run before the clock moves on, because drawing is what stamps the new
  // message's start, here 13.
  EXPECT_TRUE(d.frame());
  // The clock reads 16.4: 6.4 seconds after the first message but 3.4 after the second, so the
  // toast is still due. The next step makes it 3.6 and ends it.
  d.th.h.advance_time(3.4);
  EXPECT_TRUE(d.frame());
  d.th.h.advance_time(0.2);
  EXPECT_FALSE(d.frame());
}

TEST(ThemeToast, SitsAboveTheNoticeAndAsksForRepaints) {
  for (bool with_notice : {false, true}) {
    ToastClock c;
    c.app.notify("Saved");
    if (with_notice) c.app.progress = widgets::Progress{"Reducing file size", 0.5f, true};
    FrameOutput out;
    // The last of the three frames is the one measured, when sizes learned in earlier frames can
    // have settled. Its output also carries the repaint delay checked at the end.
    for (int i = 0; i < 3; ++i) {
      out = c.th.h.frame([&](Ui& ui) {
        if (c.app.progress) widgets::progress_notice(ui.ctx(), *c.app.progress);
        widgets::toast(c.app, ui.ctx());
      });
    }
    // Toast and notice are the two frames in the inverted fill: radius 8
    // and 10.
    std::optional<Rect> toast, notice;
    for (const PaintedShape& s : of_kind(c.th.h, PaintedShape::Kind::FilledRect)) {
      // A fill of this colour with any radius other than 8 is taken for the notice, so a stray one
      // would fail the has_value check when no notice is shown.
      if (s.color != hex(0x2A2A2F)) continue;
      (s.radius == CornerRadius::same(8) ? toast : notice) = s.rect;
    }
    ASSERT_TRUE(toast.has_value());
    ASSERT_EQ(notice.has_value(), with_notice);
    // The notice sits 28 above the bottom edge and the toast 10 above the notice. A notice 50 high
    // would put the toast at 50 + 28 + 10 = 88; alone, it takes the 28 itself.
    const float expected = with_notice ? notice->height() + 28 + 10 : 28;
    EXPECT_FLOAT_EQ(600 - toast->max.y, expected);
    EXPECT_FLOAT_EQ(toast->center().x, 400);
    if (with_notice) {
      EXPECT_FLOAT_EQ(600 - notice->max.y, 28);
    }
    ASSERT_TRUE(out.repaint_after.has_value());
    // The toast by itself needs a repaint within 0.1 seconds to expire on time, and the notice
    // shortens that to 0.033. The lower bounds catch a request to repaint at once, which would
    // keep the window redrawing without pause.
    EXPECT_LE(*out.repaint_after, with_notice ? 0.033 : 0.1);
    EXPECT_GT(*out.repaint_after, with_notice ? 0.01 : 0.05);
  }
}

TEST(ThemeToast, DarkThemeInvertsTheColours) {
  ToastClock c;
  // Replaces the light theme set by Themed before anything is drawn. The toast then has a light
  // fill and dark text.
  theme::apply(c.th.h.ctx(), true);
  c.app.notify("Saved");
  c.frame();
  c.frame();
  EXPECT_NE(filled_in(c.th.h, hex(0xECECEF)), nullptr);
  const auto texts = of_kind(c.th.h, PaintedShape::Kind::Text);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].color, hex(0x222226));
}

TEST(ThemeProgress, PercentageFillAndShineFollowTheFraction) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Themed th;
  Harness& h = th.h;
  // Starts with NaN, which must count as 0 in the text, the bar and the access value alike. The
  // last field is false, so no Cancel button may appear.
  widgets::Progress p{"Reducing file size", nan, false};
  auto content = [&](Ui& ui) { widgets::progress_notice(ui.ctx(), p); };
  h.frames(2, content);
  EXPECT_TRUE(shows_text(h, "0%"));
  EXPECT_EQ(filled_in(h, Tokens::light().accent), nullptr) << "no fill";
  EXPECT_EQ(filled_in(h, Color32{255, 255, 255, 56}), nullptr) << "no shine";
  const AccessNode* bar = nullptr;
  // The bar is found by its role, not by a label.
  for (const AccessNode& n : h.access_tree().nodes)
    if (n.role == Role::ProgressIndicator) bar = &n;
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->numeric_value, 0);
  EXPECT_EQ(h.node("Cancel"), nullptr);

  p.fraction = 1.7f;
  // This frame shows the new fraction to the notice before the clock moves, so the glide starts
  // here. After 0.15 seconds it is still under way; after 0.35 it has arrived. The 1.7 is limited
  // to 1, hence 100%.
  h.frame(content);
  h.advance_time(0.15);
  h.frame(content);
  EXPECT_FALSE(shows_text(h, "100%")) << "gliding";
  h.advance_time(0.2);
  h.frame(content);
  EXPECT_TRUE(shows_text(h, "100%"));
  const PaintedShape* fill = filled_in(h, Tokens::light().accent);
  ASSERT_NE(fill, nullptr);
  const PaintedShape* track = filled_in(h, scaled(Color32::white(), 0.18f));
  ASSERT_NE(track, nullptr);
  // At 100% the accent fill covers the whole track; the track itself is white at 0.18 strength.
  EXPECT_EQ(fill->rect, track->rect);
  EXPECT_EQ(track->rect.height(), 6);
  EXPECT_NE(filled_in(h, Color32{255, 255, 255, 56}), nullptr) << "the shine";
  for (const AccessNode& n : h.access_tree().nodes) {
    if (n.role == Role::ProgressIndicator) {
      EXPECT_EQ(n.numeric_value, 100);
    }
  }
  const auto texts = of_kind(h, PaintedShape::Kind::Text);
  for (const PaintedShape& s : texts) {
    if (s.text == "100%") {
      EXPECT_EQ(s.color, scaled(Color32::white(), 0.7f));
    }
  }
}

TEST(ThemeProgress, NarrowWindowsAndCancel) {
  // 150 points of content: the notice is 160 wide and the toast's text at
  // most 86.
  Themed th({150, 400});
  Harness& h = th.h;
  widgets::StatusRecord app;
  app.notify("A rather long message that has to wrap over several lines");
  app.progress = widgets::Progress{"Working", 0.25f, true};
  bool cancelled = false;
  auto content = [&](Ui& ui) {
    // The notice must stay on the left of the ||. With the operands swapped, a cancelled flag that
    // is already true would skip the call and the notice would not be drawn. The || also keeps a
    // click from being forgotten in later frames.
    cancelled = widgets::progress_notice(ui.ctx(), *app.progress) || cancelled;
    widgets::toast(app, ui.ctx());
  };
  h.frames(2, content);
  const PaintedShape* track = filled_in(h, scaled(Color32::white(), 0.18f));
  ASSERT_NE(track, nullptr);
  // The notice keeps its 160 points even though the window is just 150 wide.
  EXPECT_EQ(track->rect.width(), 160);
  const AccessNode* label = h.node(*app.status);
  ASSERT_NE(label, nullptr);
  EXPECT_LE(label->bounds->width(), 86);
  // The lower bound makes sure the text uses most of the room it has instead of collapsing to a
  // narrow column.
  EXPECT_GT(label->bounds->width(), 60);
  // More than 38 points high means about three lines of 13 or more.
  EXPECT_GT(label->bounds->height(), 3 * 13 - 1) << "wrapped";

  const AccessNode* cancel = h.node("Cancel");
  // The button exists because the progress was built with true as its last field.
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->role, Role::Button);
  EXPECT_FALSE(cancelled);
  h.access_request(Id{cancel->id}, AccessAction::Click);
  h.frame(content);
  EXPECT_TRUE(cancelled);
}

TEST(ThemeAppearance, CardsOutlineTheActiveThemeAndShowTheirOwnPalette) {
  Themed th;
  Harness& h = th.h;
  // Taken by value, so the cards are drawn with the dialog's tokens while each miniature brings
  // its own palette.
  const Tokens t = Tokens::get(h.ctx());
  auto content = [&](Ui& ui) {
    ui.set_max_width(316);
    appearance::card(ui, t, "Light theme", !t.dark, std::span(&appearance::kLightVariant, 1));
    appearance::card(ui, t, "Dark theme", t.dark, std::span(&appearance::kDarkVariant, 1));
  };
  h.frames(2, content);
  const auto strokes = of_kind(h, PaintedShape::Kind::RectStroke);
  std::vector<Color32> outlines;
  // Width 1 separates the two card outlines from the other strokes. They come in drawing order:
  // light card first with the active colour, then the dark card with the plain one.
  for (const PaintedShape& s : strokes)
    if (s.width == 1) outlines.push_back(s.color);
  ASSERT_EQ(outlines.size(), 2u);
  EXPECT_EQ(outlines[0], hex(0x1B63E0));
  EXPECT_EQ(outlines[1], hex(0xDADADE));
  int active = 0;
  // Adds one for each node labelled "Active"; exactly one card may carry the badge.
  for (const AccessNode& n : h.access_tree().nodes) active += n.label == "Active";
  EXPECT_EQ(active, 1);
  EXPECT_LT(h.rect_of("Active")->max.y, h.rect_of("Dark theme")->min.y) << "on the light card";
  EXPECT_NE(filled_in(h, hex(0x26262A)), nullptr) << "the dark miniature on a light dialog";
  // Each card is given a single variant, so both radio buttons are on, including the one on the
  // inactive card.
  for (const char* radio : {"Light gray", "Dark gray"}) {
    const AccessNode* n = h.node(radio);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->role, Role::RadioButton);
    EXPECT_EQ(n->toggled, Toggled::True);
  }
}

// For a width of 300 the left panel takes 48 (16%), the work area 186 (62%) and the right panel 66
// (22%). They meet without gaps and add up to 300.
TEST(ThemeAppearance, MiniaturePanelsScaleWithTheWidth) {
  Themed th;
  th.h.frame([](Ui& ui) {
    Painter p = ui.painter();
    appearance::miniature(p, Rect::from_min_size({0, 0}, {300, 118}), ThemeKind::Dark);
  });
  const Tokens& d = Tokens::dark_tokens();
  std::vector<Rect> panels;
  // The start at y 25 keeps out other shapes painted in the panel colour.
  for (const PaintedShape& s : of_kind(th.h, PaintedShape::Kind::FilledRect))
    if (s.color == d.panel && s.rect.min.y == 25) panels.push_back(s.rect);
  ASSERT_EQ(panels.size(), 2u);
  EXPECT_EQ(panels[0], (Rect{{0, 25}, {48, 118}}));
  EXPECT_EQ(panels[1], (Rect{{234, 25}, {300, 118}}));
  const PaintedShape* work = filled_in(th.h, d.sunken);
  ASSERT_NE(work, nullptr);
  EXPECT_EQ(work->rect, (Rect{{48, 25}, {234, 118}}));
}

TEST(ThemeAppearance, ChoosingAModeHandsOverItsCommand) {
  Themed th;
  Harness& h = th.h;
  std::vector<std::string> ran;
  ThemePreference current = ThemePreference::Light;
  auto content = [&](Ui& ui) {
    // The callback just records the command and leaves the current preference alone, so the
    // section goes on showing Light after Dark is chosen.
    appearance::preferences_section(ui, current, [&](std::string_view id) { ran.emplace_back(id); });
  };
  h.frame(content);
  const AccessNode* combo = h.node("Appearance mode");
  // The role decides: a combo box found here replaces whatever the label lookup returned.
  for (const AccessNode& n : h.access_tree().nodes)
    if (n.role == Role::ComboBox) combo = &n;
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->role, Role::ComboBox);
  EXPECT_EQ(combo->value, "Light");
  EXPECT_EQ(combo->expanded, false);
  h.access_request(Id{combo->id}, AccessAction::Click);
  h.frame(content);
  // Entries have access nodes just while the list is open, so finding "Dark" doubles as the test
  // for an open list.
  const AccessNode* dark = h.node("Dark");
  ASSERT_NE(dark, nullptr) << "the open list";
  EXPECT_EQ(dark->selected, false);
  EXPECT_EQ(h.node("Light")->selected, true);
  h.access_request(Id{dark->id}, AccessAction::Click);
  h.frame(content);
  // Comparing the whole vector also proves that opening the list ran no command and that the
  // choice ran its command once.
  EXPECT_EQ(ran, std::vector<std::string>{"view.theme.dark"});
  // The closed list is checked one frame after the choice.
  h.frame(content);
  EXPECT_EQ(h.node("Dark"), nullptr) << "the list closed";
}

TEST(ThemeAppearance, TheModeListOpensAndClosesWithThePointer) {
  // Unlike Themed, this clock advances 0.016 seconds with each frame, so the press and the release
  // happen at different times, as with a real pointer.
  Harness h({800, 600}, 1, 0.016);
  theme::apply(h.ctx(), false);
  auto content = [&](Ui& ui) { appearance::preferences_section(ui, ThemePreference::Light, [](std::string_view) {}); };
  h.frame(content);
  // The box's place is copied once and used for all clicks on it, which relies on the box staying
  // put while the list opens and closes.
  Rect combo;
  for (const AccessNode& n : h.access_tree().nodes) {
    if (n.role == Role::ComboBox) combo = *n.bounds;
  }
  // Press and release go into separate frames, and two more frames run before the answer is read.
  // It returns whether the list is open afterwards.
  auto click_at = [&](Vec2 at) {
    h.move_pointer(at);
    h.press();
    h.frame(content);
    h.release();
    h.frames(2, content);
    return h.node("Dark") != nullptr;
  };
  EXPECT_TRUE(click_at(combo.center()));
  EXPECT_FALSE(click_at(combo.center())) << "a second click closes it";
  EXPECT_TRUE(click_at(combo.center()));
  EXPECT_FALSE(click_at({700, 500})) << "a click elsewhere closes it";
}

}  // namespace
}  // namespace tavrel::ui
