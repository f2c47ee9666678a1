// The inspector's Pages page on the headless harness: clicks that select
// and navigate, drags that queue one page move, the keys and the context
// menu, and a document whose permissions forbid changing its pages.
#include <gtest/gtest.h>

#include "inspector_fixture.h"

namespace tavrel::desktop {
namespace {

using testing::InspectorHarness;

struct Pages : InspectorHarness {
  // Card positions are read from the access tree, so the panel must have been drawn before a test
  // asks for one.
  explicit Pages(int pages = 5) {
    open(engine::testing::make_pdf(pages), RightPanel::Pages);
    frame();
    frame();
  }
  // Cards are labelled from 1 while the tests count pages from 0. Throws when no such card was
  // drawn.
  ui::Vec2 card(std::size_t page) const { return centre_of("Page " + std::to_string(page + 1)); }
  ui::Rect card_rect(std::size_t page) const { return *node("Page " + std::to_string(page + 1))->bounds; }
  // Press and release each get a frame, after one in which the pointer already rests on the
  // target. The modifiers travel with both button events.
  void pointer_click(ui::Vec2 at, ui::Modifiers mods = {}) {
    h.move_pointer(at);
    frame();
    h.push(ui::event::PointerButton{at, ui::PointerButton::Primary, true, mods});
    frame();
    h.push(ui::event::PointerButton{at, ui::PointerButton::Primary, false, mods});
    frame();
  }
  // Presses on the card of `from`, moves in steps to `to`, releases there.
  void drag(std::size_t from, ui::Vec2 to) {
    const ui::Vec2 start = card(from);
    h.move_pointer(start);
    frame();
    h.press();
    frame();
    // A short step comes first, in a frame of its own, so that the pointer really moves even when
    // the target is the card where the drag began.
    h.move_pointer(start + ui::Vec2{0, 12});
    frame();
    h.move_pointer(to);
    frame();
    h.release();
    frame();
  }
  // Null unless exactly one edit is queued and it is a page move, so a non-null result also proves
  // that nothing else was queued. It points into the queue and holds only while the queue stays
  // unchanged.
  const engine::Edit::MovePages* move() const {
    if (app.tabs[0].queued_edits.size() != 1) return nullptr;
    return app.tabs[0].queued_edits[0].as<engine::Edit::MovePages>();
  }
  void key_over_list(ui::Key key) {
    // The list takes keys only while the pointer is over it, so the pointer is first put on the
    // first card.
    h.move_pointer(card(0));
    frame();
    h.key(key);
    frame();
  }
};

TEST(InspectorPages, APlainClickClearsTheSelectionAnchorsAndNavigates) {
  Pages p;
  p.view().selected_pages = {0, 1, 2};
  p.pointer_click(p.card(3));
  EXPECT_TRUE(p.view().selected_pages.empty());
  EXPECT_EQ(p.view().page_anchor, 3u);
  EXPECT_EQ(p.view().page, 3u);
}

TEST(InspectorPages, CtrlClickAddsTheCurrentPageFirst) {
  Pages p;
  p.view().go_to_page(1);
  // Nothing is selected yet, so the current page 1 joins page 3 in the selection. The current page
  // itself stays where it is.
  p.pointer_click(p.card(3), {.ctrl = true});
  EXPECT_EQ(p.view().selected_pages, (std::set<std::size_t>{1, 3}));
  EXPECT_EQ(p.view().page, 1u);
  // From two selected pages the header says how many.
  p.frame();
  EXPECT_NE(p.node("2 pages selected", ui::Role::Label), nullptr);
  p.view().selected_pages = {3};
  p.frame();
  EXPECT_EQ(p.node("1 pages selected", ui::Role::Label), nullptr);
}

TEST(InspectorPages, AnUnselectedPageDragsAloneAndARunDroppedOnItselfQueuesNothing) {
  Pages p;
  p.view().selected_pages = {0, 1};
  // Page 3 is not part of the selection, so the drag replaces {0, 1} with {3}. It is dropped where
  // it started, so no edit is queued.
  p.drag(3, p.card(3));
  EXPECT_EQ(p.view().selected_pages, (std::set<std::size_t>{3}));
  EXPECT_FALSE(p.view().dragged_pages);
  EXPECT_TRUE(p.view().queued_edits.empty());

  p.view().selected_pages = {1, 2};
  // Just above the centre of page 2's card means before page 2, that is between the two dragged
  // pages. The order would not change, so nothing is queued.
  p.drag(1, p.card(2) + ui::Vec2{0, -2});
  EXPECT_TRUE(p.view().queued_edits.empty());
  EXPECT_EQ(p.view().selected_pages, (std::set<std::size_t>{1, 2}));
}

TEST(InspectorPages, TwoPagesDroppedBelowTheLastMoveToTheEnd) {
  Pages p;
  p.view().selected_pages = {1, 2};
  p.view().go_to_page(2);
  p.drag(1, p.card(4) + ui::Vec2{0, 10});
  const auto* moved = p.move();
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->pages, (engine::Pages{1, 2}));
  // The target counts the pages left once the dragged ones are taken out: 0, 3, 4 remain, so 3 is
  // the end. The new order is 0, 3, 4, 1, 2, which puts the dragged pages at 3 and 4.
  EXPECT_EQ(moved->to, 3u);
  EXPECT_EQ(p.view().selected_pages, (std::set<std::size_t>{3, 4}));
  // The current page was the second dragged one.
  EXPECT_EQ(p.view().page, 4u);
}

TEST(InspectorPages, APageDroppedJustBelowACardCentreGoesAfterIt) {
  Pages p;
  p.view().go_to_page(0);
  p.drag(1, p.card(3) + ui::Vec2{0, 1});
  const auto* moved = p.move();
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->pages, (engine::Pages{1}));
  // Without page 1 the rest is 0, 2, 3, 4, and the place after page 3 is index 3, not 4. The
  // current page 0 lies before the move and keeps its index.
  EXPECT_EQ(moved->to, 3u);
  EXPECT_EQ(p.view().selected_pages, (std::set<std::size_t>{3}));
  EXPECT_EQ(p.view().page, 0u);
}

TEST(InspectorPages, TheCurrentPageFollowsPagesMovedPastIt) {
  Pages p;
  p.view().go_to_page(3);
  p.drag(0, p.card(4) + ui::Vec2{0, 10});
  ASSERT_NE(p.move(), nullptr);
  EXPECT_EQ(p.move()->to, 4u);
  // The order becomes 1, 2, 3, 4, 0, so the page that was at index 3 is now at 2. The view keeps
  // showing the same page, not the same index.
  EXPECT_EQ(p.view().page, 2u);
}

TEST(InspectorPages, DeleteKeepsAtLeastOnePage) {
  Pages p;
  p.view().selected_pages = {0, 1, 2, 3, 4};
  // Deleting all five pages would leave none, so the key is ignored and the selection is kept.
  p.key_over_list(ui::Key::Delete);
  EXPECT_TRUE(p.view().queued_edits.empty());
  EXPECT_EQ(p.view().selected_pages.size(), 5u);
  p.view().selected_pages = {1, 3};
  p.view().go_to_page(4);
  p.key_over_list(ui::Key::Escape);
  EXPECT_TRUE(p.view().selected_pages.empty());
  p.view().selected_pages = {1, 3};
  p.key_over_list(ui::Key::Backspace);
  ASSERT_EQ(p.view().queued_edits.size(), 1u);
  const auto* deleted = p.view().queued_edits[0].as<engine::Edit::DeletePages>();
  ASSERT_NE(deleted, nullptr);
  EXPECT_EQ(deleted->pages, (engine::Pages{1, 3}));
  // Both deleted pages lie before the current one, so its index drops from 4 to 2. The selection
  // and the anchor are cleared because their indices no longer name the same pages.
  EXPECT_EQ(p.view().page, 2u);
  EXPECT_TRUE(p.view().selected_pages.empty());
  EXPECT_FALSE(p.view().page_anchor);

  // With every page selected the menu's entry is disabled.
  p.view().selected_pages = {0, 1, 2, 3, 4};
  p.menu_at(p.card(2));
  const ui::AccessNode* entry = p.node("Delete pages", ui::Role::MenuItem);
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->disabled);
  EXPECT_FALSE(p.node("Copy", ui::Role::MenuItem)->disabled);
}

TEST(InspectorPages, KeysAreIgnoredWithThePointerOutsideOrADialogOpen) {
  Pages p;
  p.view().selected_pages = {1};
  // A spot inside the window but away from the list.
  p.h.move_pointer({5, 895});
  p.frame();
  p.h.key(ui::Key::Delete);
  p.frame();
  EXPECT_TRUE(p.view().queued_edits.empty());

  p.app.dialog = Dialog{Dialog::Kind::About};
  // The helper puts the pointer over the list, so only the open dialog can be the reason that the
  // keys do nothing.
  p.key_over_list(ui::Key::Delete);
  p.key_over_list(ui::Key::Escape);
  p.app.dialog.reset();
  // The dialog is closed first, so that the palette is tested alone.
  p.app.palette_open = true;
  p.key_over_list(ui::Key::Delete);
  EXPECT_TRUE(p.view().queued_edits.empty());
  EXPECT_EQ(p.view().selected_pages.size(), 1u);
}

TEST(InspectorPages, TheMenuLeavesItsRequestAndSelectsThePageItWasOpenedOn) {
  Pages p;
  p.view().selected_pages = {0};
  p.menu_at(p.card(2));
  // The menu was opened on a page outside the selection, so that page replaces it; otherwise "Cut"
  // would act on page 0.
  EXPECT_EQ(p.view().selected_pages, (std::set<std::size_t>{2}));
  p.click("Cut", ui::Role::MenuItem);
  // The panel only leaves the command in the view, stored as a number.
  EXPECT_EQ(p.view().page_command, static_cast<std::uint8_t>(PageCommand::CutPages));
}

TEST(InspectorPages, PagesThatMayNotChangeNeitherDragNorCutPasteOrDelete) {
  InspectorHarness p;
  // Printing and copying only: neither modifying (8) nor assembling (1024).
  p.open(engine::testing::encrypted_pdf(-1 & ~8 & ~1024 & ~32), RightPanel::Pages, "user");
  p.frame();
  p.frame();
  const ui::Vec2 start = p.centre_of("Page 1");
  p.h.move_pointer(start);
  p.frame();
  p.h.press();
  p.frame();
  p.h.move_pointer(start + ui::Vec2{0, 40});
  p.frame();
  // Checked while the button is still held, as a release would end a drag in any case. The 40
  // units moved exceed the first step with which the other tests start theirs.
  EXPECT_FALSE(p.view().dragged_pages);
  p.h.release();
  p.frame();
  p.menu_at(start);
  for (std::string_view entry : {"Cut", "Paste after", "Delete pages"}) {
    ASSERT_NE(p.node(entry, ui::Role::MenuItem), nullptr) << entry;
    EXPECT_TRUE(p.node(entry, ui::Role::MenuItem)->disabled) << entry;
  }
  // Extracting and copying leave the document as it is, so they stay available.
  EXPECT_FALSE(p.node("Extract pages", ui::Role::MenuItem)->disabled);
  EXPECT_FALSE(p.node("Copy", ui::Role::MenuItem)->disabled);
}

}  // namespace
}  // namespace tavrel::desktop
