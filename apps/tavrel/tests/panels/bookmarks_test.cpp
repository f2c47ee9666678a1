// The Bookmarks page on the headless harness: the search and the rows it
// keeps, the tree's empty state, note, page labels and open states, the
// row menu and a document that forbids changing its outline, renaming in
// place, and the edit each action asks the engine for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "chrome/document_commands.h"
#include "engine_fixture.h"
#include "outlined_pdf.h"
#include "panels/inspector/bookmarks.h"
#include "panels/inspector/inspector.h"
#include "panels/workspace/regions.h"
#include "recording_app.h"

namespace tavrel::desktop {
namespace {

using panels::BmAction;
using panels::BookmarkPath;
using Kind = BmAction::Kind;

// `page` counts from zero. Leaving it out gives a bookmark with no destination at all, which is
// not the same as page 0.
inspect::OutlineItem bm(std::string title, std::vector<inspect::OutlineItem> children = {},
                        std::optional<std::uint64_t> page = std::nullopt, bool open = false) {
  inspect::OutlineItem item;
  item.title = std::move(title);
  item.children = std::move(children);
  if (page) item.dest = inspect::Destination{*page, {}};
  item.open = open;
  return item;
}

// The application with the bookmark actions asked for recorded, and carried
// out only when asked to.
class BookmarkApp : public testing::RecordingApp {
 public:
  BookmarkApp() {
    // The action is recorded first, as a copy, because carrying it out moves it away. With
    // `carry_out` false a test sees what was asked for while the document stays as it was.
    requests.handle<asks::Bookmark>([this](asks::Bookmark& r) {
      actions.push_back(r.action);
      if (carry_out) panels::bookmark_action(panel_context(), std::move(r.action));
    });
  }
  std::vector<BmAction> actions;
  bool carry_out = false;
};

// The inspector's Bookmarks page over a document the test opens, whose
// overview's outline the test may replace.
struct Page {
  ui::Harness h{{360, 900}};
  BookmarkApp app;

  explicit Page(const cos::SharedBuffer& bytes = engine::testing::make_pdf(3),
                std::optional<std::string> password = std::nullopt) {
    testing::start_quickly(h, app);
    const auto id = app.session.open("doc.pdf", std::nullopt, bytes, std::move(password));
    // ASSERT macros cannot be used in a constructor, so a document that fails to open ends the
    // test with an exception.
    if (!id) throw std::runtime_error("the test document did not open");
    app.tabs.emplace_back(*id, app.session.get(*id)->info.pages, app.view_defaults);
    app.active = 0;
    app.right_panel = RightPanel::Bookmarks;
  }
  // The document of the first tab, whichever tab is active; a test that opens a second one has to
  // fetch it by its id.
  engine::Document& doc() { return *app.session.get(app.tabs[0].doc_id); }
  DocView& view() { return app.tabs[0]; }
  // Input handed to the harness and state set by a test take effect when the panel is next drawn,
  // so a check made without a frame in between would see the old rows.
  void frames(int n = 2) {
    for (int i = 0; i < n; ++i) h.frame([&](ui::Ui& ui) { panels::right_panel(app.panel_context(), ui); });
  }
  // Puts the text straight where the search field keeps it, without focus or typing; the rows
  // follow at the next frame.
  void search(std::string text) { h.ctx().data_insert(panels::bookmark_search_id(), std::move(text)); }
  const ui::AccessNode* node(std::string_view label, ui::Role role = ui::Role::Button) const {
    return testing::widget(h, label, role);
  }
  ui::Rect rect(std::string_view label) const {
    const ui::AccessNode* n = node(label);
    if (n == nullptr || !n->bounds) throw std::runtime_error("no row " + std::string(label));
    return *n->bounds;
  }
  // Clicks through the accessibility tree, so the place on screen plays no part. Tests that depend
  // on where a click lands use `pointer_click`.
  void click(std::string_view label, ui::Role role = ui::Role::Button) {
    const ui::AccessNode* n = node(label, role);
    if (n == nullptr) throw std::runtime_error("no widget " + std::string(label));
    h.access_request(ui::Id{n->id}, ui::AccessAction::Click);
    frames(1);
  }
  // Move, press and release each get a frame of their own, so the panel sees them one after the
  // other; the last two frames let the outcome show.
  void pointer_click(ui::Vec2 at, ui::PointerButton button = ui::PointerButton::Primary) {
    h.move_pointer(at);
    frames(1);
    h.press(button);
    frames(1);
    h.release(button);
    frames(2);
  }
  void double_click(ui::Vec2 at) {
    h.move_pointer(at);
    frames(1);
    for (int i = 0; i < 2; ++i) {
      h.press();
      frames(1);
      h.release();
      frames(1);
    }
  }
  // Where the chevron of a row is painted.
  ui::Vec2 chevron(std::string_view label, std::size_t depth = 0) const {
    // Each level indents by 16 points, and the chevron's middle is 8 further in and 14 below the
    // row's top. A row at depth 1 whose corner is (20, 100) gives (44, 114). These numbers have to
    // follow the panel's layout.
    const ui::Rect r = rect(label);
    return {r.min.x + 16 * static_cast<float>(depth) + 8, r.min.y + 14};
  }
  // The bookmark rows shown, in order, among `titles`.
  std::vector<std::string> rows(const std::vector<std::string>& titles) const {
    std::vector<std::string> shown;
    // The panel has other buttons, so only labels found in `titles` count. A bookmark being
    // renamed is a text field and not a button, and so is missing here.
    for (const ui::AccessNode& n : h.access_tree().nodes) {
      if (n.role == ui::Role::Button && n.label && std::ranges::find(titles, *n.label) != titles.end()) {
        shown.push_back(*n.label);
      }
    }
    return shown;
  }
  const ui::AccessNode* rename_field() const { return node("Bookmark title", ui::Role::TextInput); }
};

// Alpha (One, Two), Beta (First, Second, Intro to it, Fourth), Gamma.
std::vector<inspect::OutlineItem> sample_outline() {
  // Beta leads to page index 2 and "Intro to it", at path [1,2], to index 1; the others have no
  // destination.
  return {bm("Alpha", {bm("One"), bm("Two")}),
          bm("Beta", {bm("First"), bm("Second"), bm("Intro to it", {}, 1), bm("Fourth")}, 2), bm("Gamma")};
}
// In the order the rows show, parents before their children, so comparing with it checks the order
// as well.
const std::vector<std::string> kSampleTitles{"Alpha",  "One",         "Two",    "Beta", "First",
                                             "Second", "Intro to it", "Fourth", "Gamma"};

TEST(BookmarksSearch, ShowsTheMatchesWithTheirAncestorsAndTheBookmarkBeingRenamed) {
  struct Case {
    std::string search;
    std::optional<BookmarkPath> renaming;
    std::vector<std::string> rows;
    bool no_matches;
  };
  const Case cases[] = {
      {"intro", std::nullopt, {"Beta", "Intro to it"}, false},
      {"  INTRO ", std::nullopt, {"Beta", "Intro to it"}, false},
      // Blanks are no search: every row shows as it is stored.
      {" \t ", std::nullopt, kSampleTitles, false},
      {"zzz", std::nullopt, {}, true},
      // The bookmark being renamed shows as its field, under its ancestors.
      {"zzz", BookmarkPath{1, 3}, {"Beta"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.search);
    // A new page for each case, since the search text and the rows' open states live on in the
    // interface's context.
    Page p;
    p.doc().info.outline = sample_outline();
    p.search(c.search);
    // Path [1,3] is Fourth. The document's id goes with it because a rename belongs to one
    // document.
    if (c.renaming) p.app.renaming_bookmark = panels::BookmarkRename{*c.renaming, "Fourth", p.doc().id};
    p.frames();
    EXPECT_EQ(p.rows(kSampleTitles), c.rows);
    EXPECT_EQ(p.node("No matches.", ui::Role::Label) != nullptr, c.no_matches);
    EXPECT_EQ(p.rename_field() != nullptr, c.renaming.has_value());
    // The cases with two rows are Beta and its match: Beta has to be reported open for the match
    // to show beneath it.
    if (c.rows.size() == 2) {
      EXPECT_EQ(p.node("Beta")->expanded, true);
    }
  }
}

TEST(BookmarksSearch, TheChevronIsNotClickableAndClearRestoresTheStoredStates) {
  Page p;
  p.doc().info.outline = sample_outline();
  // The rows must be drawn once before the click, which takes its position from the last frame.
  p.frames();
  // Beta closed by its chevron before the search.
  p.pointer_click(p.chevron("Beta"));
  ASSERT_EQ(p.rows(kSampleTitles), (std::vector<std::string>{"Alpha", "One", "Two", "Beta", "Gamma"}));

  p.search("intro");
  p.frames();
  ASSERT_EQ(p.rows(kSampleTitles), (std::vector<std::string>{"Beta", "Intro to it"}));
  // A click where the chevron is painted is the row's: it follows Beta.
  p.pointer_click(p.chevron("Beta"));
  EXPECT_EQ(p.rows(kSampleTitles), (std::vector<std::string>{"Beta", "Intro to it"}));
  // The search shows Beta open without touching its stored state, which is still closed. The page,
  // index 2 from the sample outline, shows that the row took the click.
  EXPECT_EQ(p.h.ctx().data_get<bool>(panels::bookmark_row_id({1})), false);
  EXPECT_EQ(p.view().page, 2u);

  p.click("Clear");
  p.frames(1);
  // Clear leaves an empty text in place and does not remove the entry. Beta is closed again, as it
  // was before the search.
  EXPECT_EQ(p.h.ctx().data_get<std::string>(panels::bookmark_search_id()), "");
  EXPECT_EQ(p.rows(kSampleTitles), (std::vector<std::string>{"Alpha", "One", "Two", "Beta", "Gamma"}));
}

TEST(BookmarksTree, EmptyOutlineIncompleteListingAndLongPageLabels) {
  {
    Page p;
    p.frames();
    // Without bookmarks there is nothing to search, so the field is left out along with the rows.
    EXPECT_NE(p.node("This document has no bookmarks.", ui::Role::Label), nullptr);
    EXPECT_EQ(p.node("Search", ui::Role::TextInput), nullptr);
  }
  {
    Page p;
    p.doc().info.outline = {bm("Only", {}, 0)};
    // Set by hand: it marks the outline as listed only in part, which is what brings up the note
    // looked for below.
    p.doc().info.outline_more = true;
    p.doc().info.pages[0].label = std::string(80, 'W');
    p.frames();
    EXPECT_NE(p.node("Search", ui::Role::TextInput), nullptr);
    bool note = false;
    for (const ui::AccessNode& n : p.h.access_tree().nodes) {
      note = note || (n.label && n.label->starts_with("Some bookmarks are not shown here"));
    }
    EXPECT_TRUE(note);
    // The label painted at the row's end is cut to fit 72 points.
    bool painted = false;
    // The shortened label is looked for among the painted texts, by the W's it begins with, since
    // the row's own label is its title.
    for (const ui::PaintedShape& s : p.h.shapes()) {
      if (s.kind != ui::PaintedShape::Kind::Text || !s.text.starts_with("WW")) continue;
      painted = true;
      EXPECT_TRUE(s.text.ends_with("…")) << s.text;
      // Sizes are in bytes: at most 64 of the label and the 3 that "…" takes in UTF-8, 67
      // together. The width gets half a point of tolerance.
      EXPECT_LE(s.text.size(), 64 + std::string_view("…").size());
      EXPECT_LE(s.rect.width(), 72.5f);
    }
    EXPECT_TRUE(painted);
  }
}

TEST(BookmarksTree, PageLabelsFitSeventyTwoPoints) {
  ui::Harness h;
  h.frame([](ui::Ui&) {});
  ui::Context& ctx = h.ctx();
  const ui::FontId font{"proportional", 11};
  EXPECT_EQ(panels::fitted_page_label(ctx, "12"), "12");
  EXPECT_EQ(panels::fitted_page_label(ctx, ""), "");
  // The twenty M's are far fewer than 64 characters, so the width alone must cut them. The umlauts
  // take two bytes each, which makes that label 76 bytes but 73 characters long.
  for (const std::string& label :
       {std::string(80, 'W'), std::string(80, 'i'), std::string(20, 'M'), std::string("ÄÖÜ") + std::string(70, 'x')}) {
    const std::string fitted = panels::fitted_page_label(ctx, label);
    SCOPED_TRACE(label);
    EXPECT_TRUE(fitted.ends_with("…"));
    EXPECT_LE(ctx.text_width(font, fitted), 72.0f);
    // The longest that fits: one character more would not.
    const std::string kept = fitted.substr(0, fitted.size() - std::string_view("…").size());
    // With the ellipsis taken off, what is left must be the unchanged beginning of the label.
    EXPECT_TRUE(label.starts_with(kept));
  }
  // A label of exactly 64 narrow characters that fits stays whole.
  const std::string narrow(64, '.');
  // Sixty-four dots fit into 72 points only if each is at most 1.125 wide, so the check depends on
  // the font's measure.
  if (ctx.text_width(font, narrow) <= 72) {
    EXPECT_EQ(panels::fitted_page_label(ctx, narrow), narrow);
  }
}

TEST(BookmarksTree, CollapseAllThenOpeningOneShowsItsChildrenAsTheyWere) {
  Page p;
  // A (A1 (A1a), A2), B (B1); A1 is stored open.
  p.doc().info.outline = {bm("A", {bm("A1", {bm("A1a")}), bm("A2")}), bm("B", {bm("B1")})};
  const std::vector<std::string> titles{"A", "A1", "A1a", "A2", "B", "B1"};
  // Path [0,0] is A1. Top-level rows show their children without this; a deeper row such as A1
  // needs its state set for A1a to be there from the first frame.
  p.h.ctx().data_insert(panels::bookmark_row_id({0, 0}), true);
  p.frames();
  ASSERT_EQ(p.rows(titles), titles);

  p.click("Bookmark options");
  p.click("Collapse all bookmarks", ui::Role::MenuItem);
  EXPECT_EQ(p.rows(titles), (std::vector<std::string>{"A", "B"}));
  p.pointer_click(p.chevron("A"));
  // Only A was clicked, yet A1a is back: collapsing closed the top-level rows and kept the state
  // of A1 beneath them.
  EXPECT_EQ(p.rows(titles), (std::vector<std::string>{"A", "A1", "A1a", "A2", "B"}));

  p.click("Bookmark options");
  p.click("Expand top-level bookmarks", ui::Role::MenuItem);
  // A1a is gone, so this command also closes what lies below the top level, A1 included, and does
  // not just open A and B.
  EXPECT_EQ(p.rows(titles), (std::vector<std::string>{"A", "A1", "A2", "B", "B1"}));
  p.click("Bookmark options");
  p.click("Expand all bookmarks", ui::Role::MenuItem);
  EXPECT_EQ(p.rows(titles), titles);
}

TEST(BookmarksMenu, MovesAreOfferedOnlyWhereTheyLead) {
  struct Case {
    std::string row;
    std::vector<std::string> disabled;
  };
  // A row can be indented only into a sibling before it, so A and A1 cannot, while B can go into
  // A. Outdent needs a parent, which A and B lack, and a move needs a neighbour on that side.
  const Case cases[] = {
      {"A", {"Move up", "Indent", "Outdent"}},
      {"B", {"Move down", "Outdent"}},
      {"A1", {"Move up", "Indent"}},
      {"A2", {}},
      {"A3", {"Move down"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    Page p;
    p.doc().info.outline = {bm("A", {bm("A1"), bm("A2"), bm("A3")}), bm("B")};
    // The page is stored as index 2, and the menu item names it as page 3.
    p.view().page = 2;
    p.frames();
    p.pointer_click(p.rect(c.row).center(), ui::PointerButton::Secondary);
    for (const std::string item :
         {"Rename", "Set to current page (3)", "Move up", "Move down", "Indent", "Outdent", "Delete"}) {
      const ui::AccessNode* n = p.node(item, ui::Role::MenuItem);
      // A move that leads nowhere stays in the menu, greyed out, so the item has to be found
      // before its state is read.
      ASSERT_NE(n, nullptr) << item;
      EXPECT_EQ(n->disabled, std::ranges::find(c.disabled, item) != c.disabled.end()) << item;
    }
  }
  // An item sets its action with the row's path.
  Page p;
  p.doc().info.outline = {bm("A", {bm("A1"), bm("A2"), bm("A3")}), bm("B")};
  p.frames();
  p.pointer_click(p.rect("A2").center(), ui::PointerButton::Secondary);
  p.click("Indent", ui::Role::MenuItem);
  p.frames(1);
  // The request is recorded but not carried out; [0,1] is the path of A2, the row the menu was
  // opened on. Choosing an item also closes the menu.
  EXPECT_EQ(p.app.actions, (std::vector<BmAction>{{Kind::Indent, {0, 1}, {}}}));
  EXPECT_EQ(p.node("Indent", ui::Role::MenuItem), nullptr);
}

TEST(BookmarksMenu, ADocumentForbiddingChangesOffersNoRenameNoMenuAndStillNavigates) {
  // The mask has every bit set except those of value 8 and 1024. In a document opened with these
  // rights the panel offers no way to change the outline.
  Page p(engine::testing::encrypted_pdf(-1 & ~8 & ~1024), "user");
  p.doc().info.outline = {bm("Target", {}, 0)};
  p.frames();
  EXPECT_EQ(p.node("Bookmark options") != nullptr, true);
  const ui::Vec2 at = p.rect("Target").center();
  p.pointer_click(at, ui::PointerButton::Secondary);
  EXPECT_EQ(p.node("Rename", ui::Role::MenuItem), nullptr);
  p.click("Bookmark options");
  EXPECT_EQ(p.node("New bookmarks from structure", ui::Role::MenuItem), nullptr);
  EXPECT_NE(p.node("Collapse all bookmarks", ui::Role::MenuItem), nullptr);
  // Closes the options menu, so that the double click below reaches the row.
  p.h.key(ui::Key::Escape);
  p.frames();

  // A double click navigates twice and renames nothing.
  p.view().scroll_to.reset();
  p.double_click(at);
  // Both lists are checked: no rename was asked for, and none was begun directly. The scroll
  // target, cleared beforehand, can only have been set again by the double click.
  EXPECT_TRUE(p.app.actions.empty());
  EXPECT_FALSE(p.app.renaming_bookmark);
  EXPECT_TRUE(p.view().scroll_to);

  // In a document that may change, the same double click starts renaming.
  Page open;
  open.doc().info.outline = {bm("Target", {}, 0)};
  open.frames();
  open.double_click(open.rect("Target").center());
  // The page index and title are the same as above, so only the document's rights make the
  // difference. The request is not carried out, and no field opens.
  EXPECT_EQ(open.app.actions, (std::vector<BmAction>{{Kind::StartRename, {0}, {}}}));
}

// Renaming in the field, on a document with a real outline: only a new,
// non-blank title becomes an edit (one undo step).
TEST(BookmarksRename, OnlyANewTitleBecomesAnEdit) {
  struct Case {
    std::string typed;
    ui::Key key;
    std::optional<std::string> title;
  };
  // No title means the bookmark keeps "Body": the same title typed again, blanks alone, or Escape.
  // In the last case the blanks around the title are dropped and the one inside stays.
  const Case cases[] = {
      {"Body", ui::Key::Enter, std::nullopt},
      {" \t ", ui::Key::Enter, std::nullopt},
      {"Chapter", ui::Key::Escape, std::nullopt},
      {"  Chapter two ", ui::Key::Enter, "Chapter two"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Page p(testing::outlined_pdf());
    p.app.carry_out = true;
    panels::bookmark_action(p.app.panel_context(), {Kind::StartRename, {1}, {}});
    ASSERT_EQ(p.app.renaming_bookmark, (panels::BookmarkRename{{1}, "Body", p.doc().id}));
    // The field must have been drawn with its title selected before anything is typed, or the text
    // would not replace the old title.
    p.frames(3);
    ASSERT_NE(p.rename_field(), nullptr);
    // The whole title is selected: typing replaces it.
    p.h.type(c.typed);
    p.frames(1);
    p.h.key(c.key);
    p.frames(2);
    EXPECT_FALSE(p.app.renaming_bookmark);
    EXPECT_EQ(p.rename_field(), nullptr);
    EXPECT_EQ(p.doc().info.outline[1].title, c.title.value_or("Body"));
    // The document is freshly opened, so an undo step exists exactly when the rename became an
    // edit. This comes after the title check because the undo takes the new title back.
    EXPECT_EQ(p.app.session.undo(p.doc().id).has_value(), c.title.has_value());
  }
}

// A bookmark into another file shows that file where a page label goes and
// leads nowhere in this document; a title stored with spaces keeps them when
// its rename field is left as it was.
TEST(BookmarksTree, ARemoteBookmarkShowsItsFileAndATitleKeepsItsSpaces) {
  Page p;
  inspect::OutlineItem remote = bm("Annex");
  remote.file = "../docs/Annex.pdf";
  p.doc().info.outline = {remote, bm("Spaced  ", {}, 1)};
  p.frames();
  const ui::AccessNode* row = p.node("Annex");
  ASSERT_NE(row, nullptr);
  // The description gives the whole path, while the row paints only the file's name.
  EXPECT_EQ(row->description, "In another file: ../docs/Annex.pdf");
  const auto painted = [&](std::string_view text) {
    return std::ranges::any_of(p.h.shapes(), [&](const ui::PaintedShape& s) { return s.text == text; });
  };
  EXPECT_TRUE(painted("Annex.pdf"));
  // "1" would be the label of this document's first page, which a missing destination must not be
  // taken for.
  EXPECT_FALSE(painted("1")) << "no page of this document";
  p.view().scroll_to.reset();
  p.click("Annex");
  p.frames();
  EXPECT_FALSE(p.view().scroll_to);
  // A backslash separates folders as well, and a name without folders comes back whole.
  EXPECT_EQ(panels::remote_file_name("C:\\docs\\Annex.pdf"), "Annex.pdf");
  EXPECT_EQ(panels::remote_file_name("Annex.pdf"), "Annex.pdf");

  ASSERT_NE(p.node("Spaced  "), nullptr);
  // The rename is set directly, with the title as stored. If Enter compared a trimmed "Spaced"
  // with it, an edit would be asked for; the empty list of actions shows that none was.
  p.app.renaming_bookmark = panels::BookmarkRename{{1}, "Spaced  ", p.doc().id};
  p.frames(3);
  ASSERT_NE(p.rename_field(), nullptr);
  p.h.key(ui::Key::Enter);
  p.frames(2);
  EXPECT_FALSE(p.app.renaming_bookmark);
  EXPECT_TRUE(p.app.actions.empty());
}

TEST(BookmarksRename, TheFieldShowsOnlyInTheDocumentItBelongsTo) {
  Page p(testing::outlined_pdf());
  p.app.carry_out = true;
  // The same bytes opened again: both documents have a Body at path [1], so only the document's id
  // tells whose rename it is.
  const auto other = p.app.session.open("other.pdf", std::nullopt, testing::outlined_pdf(), std::nullopt);
  ASSERT_TRUE(other);
  p.app.tabs.emplace_back(*other, p.app.session.get(*other)->info.pages, p.app.view_defaults);
  panels::bookmark_action(p.app.panel_context(), {Kind::StartRename, {1}, {}});
  p.frames(3);
  ASSERT_NE(p.rename_field(), nullptr);
  // Typed but not yet confirmed, so the rename is still pending when the other tab comes forward.
  p.h.type("Mine");
  p.frames(1);

  // Another document's Bookmarks page: its Body keeps its row.
  p.app.active = 1;
  p.frames(2);
  EXPECT_EQ(p.rename_field(), nullptr);
  EXPECT_NE(p.node("Body"), nullptr);
  p.h.key(ui::Key::Enter);
  p.frames(2);
  // With no field shown, Enter must not reach the bookmark at the same path here; revision 0 says
  // that the document was not edited at all.
  EXPECT_EQ(p.app.session.get(*other)->info.outline[1].title, "Body");
  EXPECT_EQ(p.app.session.get(*other)->revision, 0u);
  // Switching away neither ends nor confirms the rename, so the field is back once its own
  // document is active.
  ASSERT_TRUE(p.app.renaming_bookmark);

  p.app.active = 0;
  p.frames(3);
  EXPECT_NE(p.rename_field(), nullptr);
}

// Turns an edit into a short line, so that the table below can compare kind, paths and positions
// at once. `as` gives null for another kind, so the first match decides. An empty path prints as
// [], the top level.
std::string describe(const std::optional<engine::Edit>& edit) {
  if (!edit) return "none";
  const auto path = [](const BookmarkPath& p) {
    std::string s = "[";
    for (std::size_t i = 0; i < p.size(); ++i) s += (i ? "," : "") + std::to_string(p[i]);
    return s + "]";
  };
  // The largest index stands for the place after the last child and reads as "end", so Indent need
  // not know how many children the new parent has.
  const auto at = [](std::size_t i) { return i == SIZE_MAX ? std::string("end") : std::to_string(i); };
  if (const auto* e = edit->as<engine::Edit::AddBookmark>()) {
    return "add " + path(e->parent) + " " + at(e->position) + " " + e->title + " p" + std::to_string(e->page);
  }
  if (const auto* e = edit->as<engine::Edit::MoveBookmark>()) {
    return "move " + path(e->path) + " to " + path(e->new_parent) + " " + at(e->index);
  }
  if (const auto* e = edit->as<engine::Edit::RenameBookmark>()) return "rename " + path(e->path) + " " + e->title;
  if (const auto* e = edit->as<engine::Edit::SetBookmarkPage>()) {
    return "page " + path(e->path) + " p" + std::to_string(e->page);
  }
  if (const auto* e = edit->as<engine::Edit::DeleteBookmark>()) return "delete " + path(e->path);
  if (edit->as<engine::Edit::BookmarksFromStructure>()) return "structure";
  return "other";
}

TEST(BookmarksActions, EachActionAsksForItsEdit) {
  struct Case {
    BmAction action;
    std::string edit;
  };
  // The index of a move counts with the bookmark taken out: [1] moved down goes to 2. Moving a
  // first child up stays at 0 and is still an edit. Outdent lands right behind the old parent, so
  // [0,4,1] goes to index 5 under [0]. An empty path names no bookmark and gives no move.
  const Case cases[] = {
      // Four top-level bookmarks, the current page 2.
      {{Kind::New, {}, {}}, "add [] 4 Untitled p2"},
      {{Kind::StartRename, {1}, {}}, "none"},
      {{Kind::Rename, {1}, "New title"}, "rename [1] New title"},
      {{Kind::SetPage, {2, 1}, {}}, "page [2,1] p2"},
      {{Kind::Delete, {0}, {}}, "delete [0]"},
      {{Kind::MoveUp, {2, 0}, {}}, "move [2,0] to [2] 0"},
      {{Kind::MoveUp, {3}, {}}, "move [3] to [] 2"},
      {{Kind::MoveDown, {1}, {}}, "move [1] to [] 2"},
      {{Kind::Indent, {0, 3}, {}}, "move [0,3] to [0,2] end"},
      // A first child has no previous sibling to go into.
      {{Kind::Indent, {0, 0}, {}}, "none"},
      {{Kind::Indent, {0}, {}}, "none"},
      {{Kind::Outdent, {1, 2}, {}}, "move [1,2] to [] 2"},
      {{Kind::Outdent, {0, 4, 1}, {}}, "move [0,4,1] to [0] 5"},
      {{Kind::Outdent, {3}, {}}, "none"},
      {{Kind::MoveUp, {}, {}}, "none"},
      {{Kind::MoveDown, {}, {}}, "none"},
      {{Kind::Indent, {}, {}}, "none"},
      {{Kind::Outdent, {}, {}}, "none"},
      {{Kind::FromStructure, {}, {}}, "structure"},
  };
  for (const Case& c : cases) {
    // Works from the number of top-level bookmarks and the current page alone, without a document,
    // so the paths in the table need not exist anywhere.
    EXPECT_EQ(describe(panels::bookmark_edit(c.action, 4, 2)), c.edit);
  }
}

TEST(BookmarksActions, NewRenamesTheAddedBookmarkAndStartRenameReadsTheTitle) {
  Page p(testing::outlined_pdf());
  p.app.carry_out = true;
  // Starts on another panel, so that the check below shows New bringing the Bookmarks page
  // forward, where the rename field is.
  p.app.right_panel = RightPanel::Pages;
  p.view().go_to_page(3);
  panels::bookmark_action(p.app.panel_context(), {Kind::New, {}, {}});
  const std::vector<inspect::OutlineItem>& outline = p.doc().info.outline;
  // The file has three top-level bookmarks, so the new one is the fourth, at path [3], and leads
  // to the current page, index 3.
  ASSERT_EQ(outline.size(), 4u);
  EXPECT_EQ(outline[3].title, "Untitled");
  ASSERT_TRUE(outline[3].dest);
  EXPECT_EQ(outline[3].dest->page, 3u);
  EXPECT_EQ(p.app.renaming_bookmark, (panels::BookmarkRename{{3}, "Untitled", p.doc().id}));
  EXPECT_EQ(p.app.right_panel, RightPanel::Bookmarks);
  EXPECT_TRUE(p.app.reveals.empty());

  panels::bookmark_action(p.app.panel_context(), {Kind::StartRename, {1, 1}, {}});
  EXPECT_EQ(p.app.renaming_bookmark, (panels::BookmarkRename{{1, 1}, "Results", p.doc().id}));
  panels::bookmark_action(p.app.panel_context(), {Kind::StartRename, {1, 7}, {}});
  // Body has two children, so [1,7] names nothing: the rename still begins, with an empty title.
  EXPECT_EQ(p.app.renaming_bookmark, (panels::BookmarkRename{{1, 7}, "", p.doc().id}));

  // Nowhere to go: no edit, no message.
  const std::uint64_t revision = p.doc().revision;
  p.app.status.reset();
  // Scope, the first child of Intro, has no sibling before it to go into, and End is already at
  // the top level. Neither makes an edit, so the engine is not asked and has nothing to refuse.
  panels::bookmark_action(p.app.panel_context(), {Kind::Indent, {0, 0}, {}});
  panels::bookmark_action(p.app.panel_context(), {Kind::Outdent, {2}, {}});
  EXPECT_EQ(p.doc().revision, revision);
  EXPECT_FALSE(p.app.status);

  // A refused move is the engine's message.
  panels::bookmark_action(p.app.panel_context(), {Kind::Delete, {9}, {}});
  // There is no tenth bookmark. The path is not checked when the edit is made, so the refusal
  // comes from the engine and reaches the status with the action's name before it.
  ASSERT_TRUE(p.app.status);
  EXPECT_TRUE(p.app.status->starts_with("Delete bookmark failed: ")) << *p.app.status;
  // Without tagged headings the structure's bookmarks are refused, and the
  // page shows.
  p.app.right_panel = RightPanel::Pages;
  panels::bookmark_action(p.app.panel_context(), {Kind::FromStructure, {}, {}});
  EXPECT_EQ(p.app.right_panel, RightPanel::Bookmarks);
  // The prefix tells this message from the one Delete left in the status. A refused edit leaves
  // the revision as it was.
  EXPECT_TRUE(p.app.status->starts_with("New bookmarks from structure failed: ")) << *p.app.status;
  EXPECT_EQ(p.doc().revision, revision);
}

TEST(BookmarksActions, TheHeaderButtonAndTheCommandAddABookmark) {
  Page p(testing::outlined_pdf());
  p.frames();
  const ui::AccessNode* add = nullptr;
  for (const ui::AccessNode& n : p.h.access_tree().nodes) {
    // Found by how its label begins, since more may follow those words.
    if (n.role == ui::Role::Button && n.label && n.label->starts_with("New bookmark")) add = &n;
  }
  ASSERT_NE(add, nullptr);
  p.h.access_request(ui::Id{add->id}, ui::AccessAction::Click);
  p.frames(1);
  // The handlers run in the order of their table, and the expected list relies on bookmark.add
  // coming before bookmark.from_structure.
  for (const chrome::HandlerRow& row : chrome::document_handlers()) {
    if (row.id == "bookmark.add" || row.id == "bookmark.from_structure") row.run(p.app);
  }
  // The first New is the button's and the second the command's. Nothing is carried out, so the two
  // are alike and the document does not change between them.
  EXPECT_EQ(p.app.actions,
            (std::vector<BmAction>{{Kind::New, {}, {}}, {Kind::New, {}, {}}, {Kind::FromStructure, {}, {}}}));
}

}  // namespace
}  // namespace tavrel::desktop
