// A card of the combine page's card view apart from its drawing: names fitted
// to the card, its texts, what it offers, the picture size it asks for.
#include <gtest/gtest.h>

#include <limits>

#include "combine/cards/card.h"
#include "combine/cards/card_view.h"
#include "combine_entries.h"
#include "engine_fixture.h"
#include "ui/drag_drop.h"
#include "ui/harness.h"
#include "ui/theme.h"

namespace tavrel::desktop {
namespace {

using namespace combine_grid;
using testing::entry;

Card file_card(CombineFile& f) {
  Card c;
  c.range = f.checked_range();
  return c;
}

TEST(CombineCard, ExpandIsOfferedForTwoToTwoThousandPagesTaken) {
  struct Case {
    std::size_t pages;
    combine_ui::LockState lock;
    bool expand;
  };
  using enum combine_ui::LockState;
  for (const Case c : {Case{2000, Open, true}, Case{2001, Open, false}, Case{1, Open, false}, Case{2, Open, true},
                       Case{5, Locked, false}}) {
    CombineFile f = entry(1, "a.pdf", c.pages);
    f.lock = c.lock;
    const Card card = file_card(f);
    EXPECT_EQ(can_expand(card, f), c.expand) << c.pages;
    const auto buttons = card_buttons(card, f, c.lock != Open);
    EXPECT_EQ(buttons.front().label == "Expand", c.expand) << c.pages;
  }
  // A locked file offers its removal alone (the menu adds "Unlock…").
  CombineFile locked = entry(1, "a.pdf", 4);
  locked.lock = Locked;
  const Card card = file_card(locked);
  const auto message = message_before_picture(card, locked);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->icon, "lock");
  const auto buttons = card_buttons(card, locked, true);
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_EQ(buttons[0].label, "Remove a.pdf");
}

TEST(CombineCard, Texts) {
  CombineFile ten = entry(1, "report.pdf", 10);
  Card page;
  page.kind = CardKind::Page;
  page.page = 0;
  EXPECT_EQ(page_label(0), "Page 1");
  EXPECT_EQ(pages_text(page, ten), "Page 1 of 10");
  EXPECT_EQ(card_label(page, ten), "Page 1 \u00b7 report.pdf");
  CombineFile one = entry(2, "one.pdf", 1);
  EXPECT_EQ(pages_text(file_card(one), one), "1 page");
  EXPECT_EQ(pages_text(file_card(ten), ten), "10 pages");

  for (const auto& [bytes, size] :
       std::initializer_list<std::pair<std::size_t, std::string>>{{1023, "1023 bytes"}, {1024, "1.0 KB"}}) {
    one.bytes = engine::testing::bytes_of(std::string(bytes, 'x'));
    EXPECT_EQ(card_tooltip(file_card(one), one, std::nullopt), "one.pdf\n1 page \u00b7 " + size);
  }
  // A bad range: the error, and where to mend it.
  ten.range = "12";
  ten.notes = {"Has forms"};
  Card bad = file_card(ten);
  bad.duplicate = true;
  const auto message = message_before_picture(bad, ten);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->icon, "circle-x");
  EXPECT_EQ(card_tooltip(bad, ten, message), "report.pdf\n10 pages \u00b7 0 bytes\n" + message->text +
                                                 "\nHas forms\nAdded more than once\nSwitch to List view to change "
                                                 "the pages it takes.");
  EXPECT_EQ(preview_failed("boom").text, "Preview unavailable: boom");
}

TEST(CombineCard, FitName) {
  // Fits when at most `width` bytes long.
  const auto fit = [](std::string_view name, std::size_t width) {
    return fit_name(name, [&](std::string_view t) { return t.size() <= width; });
  };
  struct Case {
    std::string_view name;
    std::size_t width;
    std::string_view shown;
  };
  const Case cases[] = {
      {"short.pdf", 20, "short.pdf"},
      {"a-very-long-report-name.pdf", 16, "a-very-lo\u2026.pdf"},
      {"archive.backup1", 12, "archive.b\u2026"},
      {"no-dot-at-all-here", 12, "no-dot-at\u2026"},
      {".hidden-settings", 12, ".hidden-s\u2026"},
      // Not even "…" and the tail fits: they are shown all the same.
      {"a-long-name.pdf", 3, "\u2026.pdf"},
      // Cut between characters, never inside one.
      {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9.pdf", 12, "\u00e9\u00e9\u2026.pdf"},
  };
  for (const Case& c : cases) EXPECT_EQ(fit(c.name, c.width), c.shown) << c.name;
}

TEST(CombineCard, PicturesAreAskedForInSixteensAtMost768) {
  struct Case {
    std::pair<float, float> page;
    ui::Vec2 thumb;
    float ppp;
    std::uint32_t width;
    std::uint32_t height;
  };
  const Case cases[] = {
      {{612, 792}, {132, 172}, 1, 144, 176},  // 132 × 170.8
      {{612, 792}, {132, 172}, 2, 272, 352},  // 264 × 341.6
      {{612, 792}, {660, 860}, 2, 608, 768},  // the longer side held at 768
      {{2000, 10}, {132, 172}, 1, 144, 16},   // a thin strip keeps a row
  };
  for (const Case& c : cases) {
    const ThumbPixels p = thumb_pixels(c.page, c.thumb, c.ppp);
    EXPECT_EQ(p.width, c.width) << c.page.first << " at " << c.ppp;
    EXPECT_EQ(p.height, c.height) << c.page.first << " at " << c.ppp;
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(thumb_pixels({612, 792}, {nan, 172}, 1).width, 0u);
  EXPECT_EQ(thumb_pixels({612, 792}, {132, 172}, 0).width, 0u);
}

// A card drawn on the harness with the picture cache beside it.
struct DrawnCard {
  ui::Harness h{{500, 400}};
  Thumbs thumbs;
  CombineFile file = entry(1, "a.pdf", 3);
  Card card;
  std::optional<combine_ui::CombineAction> action;
  DrawnCard() {
    file.notes = {"Has forms"};
    card.rect = ui::Rect::from_min_size({20, 20}, cell_size(1));
    card.thumb_box = {132, 172};
  }
  void frame() {
    card.range = file.checked_range();
    h.frame([&](ui::Ui& ui) { action = show_card(card, ui, ui::Tokens::get(ui.ctx()), file, thumbs); });
  }
  bool badge() const {
    return std::ranges::any_of(h.shapes(), [](const ui::PaintedShape& s) {
      return s.kind == ui::PaintedShape::Kind::Circle && std::abs(s.rect.width() - 20) < 0.01f;
    });
  }
};

TEST(CombineCard, ACardAsksForItsPictureAndOffersItsButtonsOnHover) {
  DrawnCard c;
  c.frame();
  // Waiting for its picture: one want at the drawn size, and the badge of
  // its warnings.
  ASSERT_EQ(c.thumbs.wants.size(), 1u);
  EXPECT_EQ(c.thumbs.wants[0].size, (ThumbSize{144, 176}));
  EXPECT_EQ(c.thumbs.wants[0].key, (ThumbKey{1, 0}));
  EXPECT_TRUE(c.thumbs.wants[0].visible);
  EXPECT_TRUE(c.badge());
  const ui::AccessNode* node = c.h.node("a.pdf");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->description, "3 pages");

  c.h.move_pointer(c.card.rect.center());
  c.frame();
  c.frame();
  EXPECT_NE(c.h.node("Expand"), nullptr);
  EXPECT_NE(c.h.node("Remove a.pdf"), nullptr);
  EXPECT_NE(c.h.node("Preview"), nullptr);
  // A button's click is the button's, not a click on the card under it.
  const auto expand = c.h.rect_of("Expand");
  ASSERT_TRUE(expand);
  c.h.move_pointer(expand->center());
  c.frame();
  c.h.press();
  c.frame();
  c.h.release();
  c.frame();
  ASSERT_TRUE(c.action);
  ASSERT_TRUE(std::holds_alternative<combine_ui::act::SetExpanded>(*c.action));
  EXPECT_TRUE(std::get<combine_ui::act::SetExpanded>(*c.action).expanded);
  c.h.move_pointer(c.card.rect.center());
  c.frame();
  // While anything is dragged no card offers its buttons.
  ui::drag_drop::set(c.h.ctx(), 7);
  c.h.press();
  c.frame();
  EXPECT_EQ(c.h.node("Expand"), nullptr);
  c.h.release();
  c.frame();

  // A bad range: the red cross instead of a picture, no badge, no want.
  c.thumbs.wants.clear();
  c.file.range = "9";
  c.frame();
  EXPECT_TRUE(c.thumbs.wants.empty());
  EXPECT_FALSE(c.badge());
  // A scale that is no number asks for nothing.
  c.file.range.clear();
  c.card.pixels_per_point = std::numeric_limits<float>::quiet_NaN();
  c.frame();
  EXPECT_TRUE(c.thumbs.wants.empty());
}

TEST(CombineCard, AClickSelectsTheFileAndAPageCardItsPage) {
  for (const CardKind kind : {CardKind::File, CardKind::Page}) {
    DrawnCard c;
    c.card.kind = kind;
    c.card.position = 1;
    c.card.page = 1;
    c.card.file = 4;
    c.frame();
    // On the card's name line, away from the hover strip.
    c.h.move_pointer({c.card.rect.center().x, c.card.rect.min.y + 32 + 172 + 16});
    c.frame();
    c.h.press();
    c.frame();
    c.h.release();
    c.frame();
    ASSERT_TRUE(c.action);
    if (kind == CardKind::File) {
      ASSERT_TRUE(std::holds_alternative<combine_ui::act::SelectRow>(*c.action));
      EXPECT_EQ(std::get<combine_ui::act::SelectRow>(*c.action).row, 4u);
    } else {
      ASSERT_TRUE(std::holds_alternative<combine_ui::act::ClickPage>(*c.action));
      EXPECT_EQ(std::get<combine_ui::act::ClickPage>(*c.action).position, 1u);
    }
  }
}

}  // namespace
}  // namespace tavrel::desktop
