// The Comments page on the harness, drawn from hand-made overviews: the
// empty states, the quick note, headings and counts, card clicks, the
// filter menu's "Show all", and the card's editor, reply composer, chip and
// menu, each read through the frame's accessibility nodes.
#include <gtest/gtest.h>

#include <algorithm>

#include "comments/comment_prefs.h"
#include "comments/panel/panel.h"
#include "recording_app.h"
#include "ui/harness.h"

namespace tavrel::desktop::comments_panel {
namespace {

using inspect::Annotation;
using ui::Role;

// Page and index together are the identity that a `CommentRef` selects, so two annotations on one
// page need different indices. Both count from zero.
Annotation comment(std::string subtype, std::uint64_t page, std::uint64_t index,
                   std::optional<std::string> author = "Mary", std::optional<std::string> name = std::nullopt) {
  Annotation a;
  a.subtype = std::move(subtype);
  a.page = page;
  a.index = index;
  a.author = std::move(author);
  a.name = std::move(name);
  a.rect = {100, 600, 120, 620};
  return a;
}

// Replies sit on page 0 next to their parents, so `index` has to differ from that of the other
// annotations there.
Annotation reply(std::string to, std::uint64_t index, std::optional<std::string> state, std::string text = "") {
  Annotation a = comment("Text", 0, index, "Rev");
  a.in_reply_to = std::move(to);
  a.state = std::move(state);
  if (!text.empty()) a.contents = std::move(text);
  return a;
}

inspect::PageInfo page(std::string label) {
  inspect::PageInfo p;
  p.label = std::move(label);
  p.crop_box = {0, 0, 600, 800};
  p.width = 600;
  p.height = 800;
  return p;
}

// Holds the state that the panel reads and changes. `show` gets it by reference in each frame, so
// a click's effect lands in these fields and a later frame draws it; tests read the fields or the
// access tree, and set fields directly to skip steps.
struct Panel {
  ui::Harness h{{420, 900}};
  inspect::DocInfo info;
  DocView view{engine::DocId{1}, 5};
  CommentPrefs prefs = CommentPrefs::make_default();
  bool can_comment = true;
  // Set when a card asks for its place on the page. Nothing here clears it between frames, so a
  // request stays until a test reads it.
  std::optional<ShowAt> nav;
  ui::Vec2 scroll_after;

  // The labels count from 1 while page numbers in annotations count from 0, so page 4 gets the
  // heading "Page 5".
  Panel() {
    prefs.author = "Ada";
    for (int i = 1; i <= 5; ++i) info.pages.push_back(page(std::to_string(i)));
  }
  void frame() {
    h.frame([&](ui::Ui& ui) {
      const ui::ScrollViewFrame area{ui.available_rect(), {{0, 0}, {420, 900}}, {}};
      // Cleared before the panel is drawn, so after a frame it holds only what that one frame
      // asked for. After `frames(2)` a scroll wanted by the first frame is already gone.
      scroll_after = {};
      show(ui, area, scroll_after, ui::Tokens::light(), info, view, prefs, can_comment, nav);
    });
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  const ui::AccessNode* node(std::string_view label, Role role) const { return testing::widget(h, label, role); }
  // Finds a widget by label and role and sends it an accessibility request, returning false when
  // there is none. The two frames let the panel handle the request and draw the result. Look nodes
  // up again afterwards, as the tree has been rebuilt.
  bool ask(std::string_view label, Role role, ui::AccessAction action) {
    const ui::AccessNode* n = node(label, role);
    if (n == nullptr) return false;
    h.access_request(ui::Id{n->id}, action);
    frames(2);
    return true;
  }
  bool click(std::string_view label, Role role = Role::Button) { return ask(label, role, ui::AccessAction::Click); }
  // Focuses the field, types `text` and presses Enter.
  void type_in(std::string_view hint, std::string text) {
    // A failed assertion leaves only this helper, and the calling test goes on. The hint in the
    // message tells which field was missing.
    ASSERT_TRUE(ask(hint, Role::TextInput, ui::AccessAction::Focus)) << hint;
    h.type(std::move(text));
    frame();
    h.key(ui::Key::Enter);
    frames(2);
  }
  // Gives -1 for a label that isn't drawn. Comparing two positions alone could therefore pass with
  // one of them missing, so check the smallest against 0 first.
  float top_of(std::string_view label) const {
    const ui::AccessNode* n = node(label, Role::Label);
    return n != nullptr && n->bounds ? n->bounds->min.y : -1;
  }
};

// The tooltip is also the card's accessible label. It must match the panel's text exactly, dash
// included, or no card is found.
std::string card_tip(std::string_view kind) { return std::string(kind) + " — click to show it on the page"; }

TEST(CommentsPanel, EmptyStatesAndTheQuickNote) {
  Panel p;
  p.frames(2);
  EXPECT_NE(p.node("No comments yet.", Role::Label), nullptr);
  EXPECT_NE(p.node("Pick a tool in the quick bar, or type above.", Role::Label), nullptr);
  p.can_comment = false;
  p.frames(2);
  EXPECT_EQ(p.node("Pick a tool in the quick bar, or type above.", Role::Label), nullptr);
  EXPECT_EQ(p.node("Add a comment", Role::TextInput), nullptr);

  // Only replies: nothing is listed.
  p.info.annotations = {reply("x", 0, std::nullopt, "hi")};
  p.frames(2);
  // The list isn't empty this time, so the message is a different one from "No comments yet."
  // although no card is drawn.
  EXPECT_NE(p.node("No comments match.", Role::Label), nullptr);

  p.can_comment = true;
  // The current page decides where a quick note goes: 2 is the third page and must come back
  // unchanged in the queued edit.
  p.view.page = 2;
  p.frames(2);
  p.type_in("Add a comment", "   ");
  EXPECT_TRUE(p.view.queued_edits.empty()) << "spaces add nothing";
  EXPECT_EQ(p.view.comments->draft, "   ") << "and stay";
  p.view.comments->draft.clear();
  p.type_in("Add a comment", " note ");
  ASSERT_EQ(p.view.queued_edits.size(), 1u);
  const auto* add = p.view.queued_edits[0].as<engine::Edit::AddAnnotation>();
  ASSERT_NE(add, nullptr);
  const auto& a = std::any_cast<const annot::NewAnnotation&>(add->annotation);
  EXPECT_EQ(a.page, 2u);
  EXPECT_EQ(a.contents, "note");
  EXPECT_TRUE(p.view.comments->draft.empty());

  p.view.queued_edits.clear();
  // Without a page there is nowhere to put the note. The draft has to survive, or the user would
  // lose the typed text.
  p.info.pages.clear();
  p.type_in("Add a comment", "kept");
  EXPECT_TRUE(p.view.queued_edits.empty()) << "no pages";
  EXPECT_EQ(p.view.comments->draft, "kept");
}

TEST(CommentsPanel, HeadingsCountAllAndACardClickShowsItsPage) {
  Panel p;
  // The rectangle differs from the default one, so the check on `nav` proves that the clicked
  // card's own place is passed on.
  Annotation ink = comment("Ink", 4, 2, "Bob");
  ink.rect = {10, 20, 30, 40};
  p.info.annotations = {comment("Text", 0, 0), comment("Square", 0, 1, "Zed"), ink};
  // Hides the square on page 1. One card is left there, but the heading must still say 2.
  p.view.comments->hidden_authors = {"Zed"};
  p.frames(2);
  EXPECT_NE(p.node("Page 1", Role::Label), nullptr);
  EXPECT_NE(p.node("Page 5", Role::Label), nullptr);
  EXPECT_NE(p.node("2", Role::Label), nullptr) << "the count ignores the filters";
  EXPECT_EQ(p.node(card_tip("Rectangle"), Role::Button), nullptr) << "hidden";

  ASSERT_TRUE(p.click(card_tip("Drawing")));
  EXPECT_EQ(p.view.comments->selected, (CommentRef{4, 2}));
  ASSERT_TRUE(p.nav);
  EXPECT_EQ(p.nav->page, 4u);
  EXPECT_EQ(p.nav->rect, (std::array<float, 4>{10, 20, 30, 40}));

  // A double click starts an edit only where comments may change.
  for (const bool allowed : {false, true}) {
    p.can_comment = allowed;
    p.frames(2);
    const ui::AccessNode* card = p.node(card_tip("Note"), Role::Button);
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(card->bounds);
    // A double click needs real pointer events, since an access request is a single click. The
    // point is taken from the card's bounds again in each round, because the layout may have
    // moved.
    p.h.move_pointer({card->bounds->min.x + 60, card->bounds->min.y + 4});
    p.frame();
    // Press and release get a frame each, so the panel sees both changes. The clock isn't advanced
    // by hand between the two clicks, which lets them count as a pair.
    for (int i = 0; i < 2; ++i) {
      p.h.press();
      p.frame();
      p.h.release();
      p.frame();
    }
    p.frames(2);
    // Moves the clock on so that the clicks of the next round aren't counted together with these.
    p.h.advance_time(2);
    EXPECT_EQ(p.view.comments->selected, (CommentRef{0, 0}));
    // The click selects the card in both rounds, but the edit opens only in the second, where
    // comments are allowed.
    EXPECT_EQ(p.view.comments->edit_text.has_value(), allowed) << allowed;
    // Ends the edit, so that no round inherits an open editor.
    p.view.comments->edit_text.reset();
  }
}

TEST(CommentsPanel, TheSelectedCardIsScrolledIntoViewOnce) {
  Panel p;
  // Spreads 40 notes over pages 0 to 3 with ten on each. The card asked for below, page 3 and
  // index 5, is number 35 counted from zero and lies far beneath the 900 high window.
  for (std::uint64_t i = 0; i < 40; ++i) p.info.annotations.push_back(comment("Text", i / 10, i % 10));
  p.frames(2);
  EXPECT_EQ(p.scroll_after.y, 0);
  // The canvas asks for a card far below; a filtered-out card waits.
  p.view.comments->selected = CommentRef{3, 5};
  p.view.comments->scroll_to_selected = true;
  p.view.comments->hidden_types = {"Note"};
  p.frames(2);
  EXPECT_TRUE(p.view.comments->scroll_to_selected) << "until its card is drawn";
  p.view.comments->hidden_types.clear();
  // Exactly one frame, because the scroll request appears only in the frame that first draws the
  // card and the next frame clears it.
  p.frame();
  EXPECT_FALSE(p.view.comments->scroll_to_selected);
  EXPECT_GT(p.scroll_after.y, 900) << "down to the card's middle";
  p.frame();
  EXPECT_EQ(p.scroll_after.y, 0) << "once";
}

TEST(CommentsPanel, AuthorHeadingsInOrderAndShowAllClearsAStaleFilter) {
  Panel p;
  p.info.annotations = {comment("Text", 0, 0, "Bob"), comment("Text", 0, 1, "ann"), comment("Ink", 0, 2, "Ann"),
                        comment("Text", 0, 3, std::nullopt)};
  // All four comments are on the same page, so the headings can only come from the authors.
  p.view.comments->sort = CommentSort::Author;
  p.frames(2);
  const float unknown = p.top_of("Unknown author");
  const float lower = p.top_of("ann");
  const float upper = p.top_of("Ann");
  const float bob = p.top_of("Bob");
  // A missing label gives -1, which would pass the comparison below unnoticed.
  ASSERT_GE(unknown, 0);
  EXPECT_LT(unknown, lower);
  EXPECT_LT(lower, upper) << "two headings, side by side";
  EXPECT_LT(upper, bob);

  // A filter for an author who has gone stays on until "Show all".
  p.view.comments->sort = CommentSort::Page;
  p.view.comments->hidden_authors = {"Gone"};
  std::vector<std::string> labels;
  // Draws the header controls in place of the panel. `click` and `ask` can't be used from here on,
  // as their frames would draw the panel again, so requests and frames are written out.
  p.h.frame([&](ui::Ui& ui) { header_controls(ui, p.info.annotations, p.view.comments, false); });
  const ui::AccessNode* filter = p.node("Filter comments", Role::Button);
  ASSERT_NE(filter, nullptr);
  // The button shows that a filter is set, not that it hides something: nobody in the list is
  // called "Gone".
  EXPECT_EQ(filter->selected, true);
  for (int i = 0; i < 3; ++i) {
    // The request is sent once, before the first of these frames, while `filter` still belongs to
    // the current tree. The other rounds only give the menu time to appear.
    if (i == 0) p.h.access_request(ui::Id{filter->id}, ui::AccessAction::Click);
    p.h.frame([&](ui::Ui& ui) { header_controls(ui, p.info.annotations, p.view.comments, false); });
  }
  const ui::AccessNode* show_all = p.node("Show all", Role::Button);
  ASSERT_NE(show_all, nullptr);
  p.h.access_request(ui::Id{show_all->id}, ui::AccessAction::Click);
  for (int i = 0; i < 2; ++i) {
    p.h.frame([&](ui::Ui& ui) { header_controls(ui, p.info.annotations, p.view.comments, false); });
  }
  EXPECT_FALSE(p.view.comments->filtered());
}

TEST(CommentCard, EditorRepliesChipAndMenu) {
  Panel p;
  // The second comment is locked and unselected at first, so one panel covers the lock on a closed
  // card and, later, the greyed menu entries.
  Annotation locked = comment("Stamp", 0, 1, "Lee", "n2");
  locked.locked = true;
  p.info.annotations = {comment("Text", 0, 0, "Mary", "n1"), locked, reply("n1", 2, "Accepted"),
                        reply("n1", 3, "Marked"), reply("n1", 4, std::nullopt, "a reply")};
  // The reply texts, the composer and the buttons used below belong to the open card, so the
  // selection has to be set first.
  p.view.comments->selected = CommentRef{0, 0};
  p.frames(2);
  EXPECT_NE(p.node("Accepted", Role::Label), nullptr) << "the chip, also after a mark";
  EXPECT_NE(p.node("Remove checkmark", Role::Button), nullptr);
  EXPECT_NE(p.node("a reply", Role::Label), nullptr);
  EXPECT_NE(p.node("Locked", Role::Image), nullptr) << "the lock of an unselected card";

  // Save keeps the spaces; Escape ends the edit without a request.
  p.view.comments->editing = CommentRef{0, 0};
  p.view.comments->edit_text = "  new text  ";
  p.frames(2);
  ASSERT_TRUE(p.click("Save"));
  ASSERT_EQ(p.view.queued_edits.size(), 1u);
  const auto* text = p.view.queued_edits[0].as<engine::Edit::EditAnnotationText>();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->contents, "  new text  ");
  EXPECT_EQ(text->annotation, (engine::AnnotRef{0, 0}));
  EXPECT_FALSE(p.view.comments->edit_text);
  p.view.comments->edit_text = "draft";
  p.frames(2);
  p.h.key(ui::Key::Escape);
  p.frames(2);
  EXPECT_FALSE(p.view.comments->edit_text);
  EXPECT_EQ(p.view.queued_edits.size(), 1u);
  // Ctrl+Enter in the field saves, as the composer on the page posts.
  p.view.comments->edit_text = "by key";
  p.frames(2);
  // Sets both modifier flags, so the shortcut is seen whichever of the two the field reads.
  p.h.key(ui::Key::Enter, ui::Modifiers{.ctrl = true, .command = true});
  p.frames(2);
  EXPECT_FALSE(p.view.comments->edit_text);
  ASSERT_EQ(p.view.queued_edits.size(), 2u);
  const auto* keyed = p.view.queued_edits[1].as<engine::Edit::EditAnnotationText>();
  ASSERT_NE(keyed, nullptr);
  EXPECT_EQ(keyed->contents, "by key");
  // Drops the edit again so that the counts below stay simple: the save is at 0, the reply at 1,
  // the mark at 2 and the status at 3.
  p.view.queued_edits.pop_back();

  // A reply is trimmed, unlike the edited text above, which is saved with its spaces.
  p.type_in("Add a reply", "  ok  ");
  ASSERT_EQ(p.view.queued_edits.size(), 2u);
  const auto* answer = p.view.queued_edits[1].as<engine::Edit::Reply>();
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer->text, "ok");
  EXPECT_EQ(answer->author, "Ada");
  EXPECT_TRUE(p.view.comments->reply_draft.empty());

  // The checkmark button removes the mark; "Set status" lists its five.
  ASSERT_TRUE(p.click("Remove checkmark"));
  ASSERT_EQ(p.view.queued_edits.size(), 3u);
  const auto* mark = p.view.queued_edits[2].as<engine::Edit::SetMarked>();
  ASSERT_NE(mark, nullptr);
  EXPECT_FALSE(mark->marked);
  ASSERT_TRUE(p.click("More"));
  ASSERT_TRUE(p.click("Set status", Role::MenuItem));
  std::vector<std::string> states;
  // Walks the nodes in tree order and keeps the five names, so the comparison checks the order of
  // the entries as well as their presence. Other menu entries are passed over.
  for (const ui::AccessNode& n : p.h.access_tree().nodes) {
    for (const char* s : {"None", "Accepted", "Cancelled", "Completed", "Rejected"}) {
      if (n.role == Role::MenuItem && n.label == s) states.emplace_back(s);
    }
  }
  EXPECT_EQ(states, (std::vector<std::string>{"None", "Accepted", "Cancelled", "Completed", "Rejected"}));
  ASSERT_TRUE(p.click("Rejected", Role::MenuItem));
  ASSERT_EQ(p.view.queued_edits.size(), 4u);
  const auto* state = p.view.queued_edits[3].as<engine::Edit::SetReviewState>();
  ASSERT_NE(state, nullptr);
  // "Rejected" is the last of the five entries but is sent as 2, so the state's number is not its
  // place in the menu.
  EXPECT_EQ(state->state, 2);
  EXPECT_EQ(p.node("Rejected", Role::MenuItem), nullptr) << "the menu closed";

  // A locked stamp: no deletion, no default look.
  p.view.comments->selected = CommentRef{0, 1};
  p.frames(2);
  ASSERT_TRUE(p.click("More"));
  const ui::AccessNode* del = p.node("Delete", Role::MenuItem);
  const ui::AccessNode* make_default = p.node("Make Current Properties Default", Role::MenuItem);
  ASSERT_NE(del, nullptr);
  ASSERT_NE(make_default, nullptr);
  EXPECT_TRUE(del->disabled);
  EXPECT_TRUE(make_default->disabled);
  EXPECT_FALSE(p.node("Properties…", Role::MenuItem)->disabled);
  ASSERT_TRUE(p.click("Properties…", Role::MenuItem));
  // Properties stay available for a locked comment. The click leaves a request in the view's state
  // and doesn't queue an edit.
  EXPECT_EQ(p.view.comments->props_request, (CommentRef{0, 1}));
}

TEST(CommentCard, ACopyThatForbidsCommentsGreysWhatWouldChangeThem) {
  Panel p;
  p.can_comment = false;
  p.info.annotations = {comment("Text", 0, 0, "Mary", "n1")};
  p.view.comments->selected = CommentRef{0, 0};
  p.frames(2);
  EXPECT_EQ(p.node("Mark with checkmark", Role::Button), nullptr) << "no checkmark button";
  // The card's own menu, opened with the secondary button.
  const ui::AccessNode* card = p.node(card_tip("Note"), Role::Button);
  ASSERT_NE(card, nullptr);
  ASSERT_TRUE(card->bounds);
  // The menu is opened with a real secondary click, which needs the pointer over the card, and a
  // frame before the press so that the card is seen as hovered.
  p.h.move_pointer(card->bounds->center());
  p.frame();
  p.h.press(ui::PointerButton::Secondary);
  p.frame();
  p.h.release(ui::PointerButton::Secondary);
  p.frames(2);
  for (const char* label : {"Edit", "Set status", "Mark with checkmark", "Delete"}) {
    const ui::AccessNode* entry = p.node(label, Role::MenuItem);
    ASSERT_NE(entry, nullptr) << label;
    EXPECT_TRUE(entry->disabled) << label;
    // Clicks each greyed entry all the same, to prove that it ignores the request. The menu must
    // stay open throughout, since the next round and the "Copy text" check look for their entries
    // in it.
    p.h.access_request(ui::Id{entry->id}, ui::AccessAction::Click);
    p.frames(2);
  }
  EXPECT_TRUE(p.view.queued_edits.empty());
  EXPECT_FALSE(p.view.comments->edit_text);
  EXPECT_EQ(p.node("Rejected", Role::MenuItem), nullptr) << "no status list opened";
  EXPECT_FALSE(p.node("Copy text", Role::MenuItem)->disabled) << "copying changes nothing";
}

}  // namespace
}  // namespace tavrel::desktop::comments_panel
