// The main menu on the headless harness: the command-table submenus in the
// states that decide their entries, the recent files, the View menu's zoom,
// fit, rotation and history entries, and its page display, theme and
// side-panel submenus. Entries are clicked as the accessibility tree offers
// them; the ids that reach `execute` are recorded.
#include <gtest/gtest.h>

#include <fstream>

#include "app/tavrel_app.h"
#include "chrome/menus.h"
#include "combine/list/model.h"
#include "engine/edit.h"
#include "engine_fixture.h"
#include "platform/files.h"
#include "recording_app.h"
#include "test_files.h"

namespace tavrel::desktop {
namespace {

using testing::open_tab;
using testing::RecordingApp;
using testing::start_quickly;
using testing::widget;

// The entries of the innermost open menu (the last one recorded).
std::vector<const ui::AccessNode*> innermost_entries(const ui::Harness& h) {
  // Later Menu nodes overwrite earlier ones, so the pick rests on the order in which the tree
  // lists its nodes. The pointers handed back refer to nodes of the harness's tree, so callers
  // read them before they draw another frame.
  const ui::AccessTree& tree = h.access_tree();
  const ui::AccessNode* menu = nullptr;
  for (const ui::AccessNode& n : tree.nodes) {
    if (n.role == ui::Role::Menu) menu = &n;
  }
  std::vector<const ui::AccessNode*> out;
  // With no menu open the list is empty, so `Window::entries` gives an empty list for enabled and
  // greyed entries alike.
  if (menu == nullptr) return out;
  for (std::uint64_t id : menu->children) {
    const ui::AccessNode* child = tree.find(id);
    // A submenu can be listed among its parent's children; leaving Menu nodes out keeps the result
    // to the rows themselves, which the row counts below depend on. An id that the tree does not
    // resolve is passed over.
    if (child != nullptr && child->role != ui::Role::Menu) out.push_back(child);
  }
  return out;
}

// The main menu drawn alone (after the window's first frame installed the
// look), so that the rest of the frame leaves the view and the queued
// reveals as the menu left them.
struct Window {
  ui::Harness h{{1400, 900}};
  RecordingApp app;

  Window() { start_quickly(h, app); }
  void frame() {
    // The tokens are read inside the frame because they come from the context of the `Ui` that the
    // frame hands over.
    h.frame([&](ui::Ui& ui) { chrome::main_menu(app, ui, ui::Tokens::get(ui.ctx()).text_faint); });
  }
  // Clicks the widget and runs the frame that sees it, then one more.
  void click(std::string_view label, ui::Role role) {
    const ui::AccessNode* n = widget(h, label, role);
    // In a helper a failed ASSERT leaves only the helper: the test goes on after the message, so
    // the first failure printed is the one to read.
    ASSERT_NE(n, nullptr) << label;
    // The request only names a widget by id; the entry reacts when the next frame draws it. The
    // second frame records what the click left behind: an entry that closes the menu is still in
    // the tree after the first frame and gone after the second, as the "Fit visible" test shows.
    h.access_request(ui::Id{n->id}, ui::AccessAction::Click);
    frame();
    frame();
  }
  // Opens the main menu and the submenus along `path`.
  void open(std::initializer_list<std::string_view> path) {
    // `click` looks labels up in the tree already recorded, so one frame has to put the Menu
    // button there first.
    frame();
    click("Menu", ui::Role::Button);
    // Each click ends with drawn frames, so the submenu it opens is in the tree before the next
    // label of the path is looked up.
    for (std::string_view entry : path) click(entry, ui::Role::MenuItem);
  }
  // The entries of the innermost menu: enabled ones or greyed ones.
  std::vector<std::string> entries(bool enabled) const {
    std::vector<std::string> out;
    for (const ui::AccessNode* n : innermost_entries(h)) {
      // `disabled != enabled` keeps a row when the two flags disagree: with `enabled` true it
      // takes the rows whose `disabled` is false, with `enabled` false the greyed ones. Nodes
      // without a label are left out. The labels are copied, so the result outlives the tree it
      // was read from.
      if (n->label && n->disabled != enabled) out.push_back(*n->label);
    }
    return out;
  }
};

void write(const std::filesystem::path& path, const cos::SharedBuffer& bytes) {
  // Binary mode keeps the PDF's bytes as they are. The stream is a temporary that closes at the
  // end of the statement, so the file is complete before qpdf or the app reads it.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
}

// A file that opens without a password but allows neither assembling nor
// modifying.
cos::SharedBuffer restricted_pdf() {
  testing::TempDir dir;
  write(dir / "plain.pdf", engine::testing::make_pdf(2));
  // `timeout` ends qpdf after 20 seconds, so a stuck process fails the test instead of hanging the
  // whole run. The two switches withhold the permissions that the Restricted cases expect to grey
  // entries.
  const auto rc = platform::run_quietly({"timeout", "20", "qpdf", "--encrypt", "", "o", "256", "--modify=none",
                                         "--assemble=n", "--", (dir / "plain.pdf").string(), (dir / "r.pdf").string()});
  // qpdf exits with 3 when it wrote the output but had warnings, which is good enough here. No
  // exit code at all, an error code, or the 124 that `timeout` gives for a killed command throws,
  // so no case runs on a file that was not made.
  if (!rc || (*rc != 0 && *rc != 3)) throw std::runtime_error("qpdf did not encrypt the test file");
  const std::string bytes = testing::read_all(dir / "r.pdf");
  // The bytes are copied into memory, so the document opened from them does not need the temporary
  // directory after this function returns.
  return std::make_shared<const cos::Buffer>(bytes.begin(), bytes.end());
}

// The lists are compared as whole vectors, so the order of the labels counts as well as their
// text.
const std::vector<std::string> kHelp = {"Keyboard shortcuts",    "Contact Veltrane Labs", "Tavrel web page",
                                        "Veltrane Labs website", "Check for updates…",    "About Tavrel"};
// The File entries that need no document. "Open Recent" is not among them: it is greyed until
// there is a recent file.
const std::vector<std::string> kFileWithoutDocument = {"Open…",
                                                       "Pin folder to Home…",
                                                       "New blank PDF",
                                                       "Create PDF from file…",
                                                       "Create PDF from multiple files…",
                                                       "Create PDF from images…",
                                                       "Create PDF from clipboard",
                                                       "Combine files…"};

// Every case names one side of a submenu, the enabled or the greyed entries, whichever is listed.
// The other side is not spelled out but is held by the row count at the end.
TEST(MainMenu, EntriesFollowTheDocumentItsHistoryAndItsPermissions) {
  enum class State { Nothing, CombineUndo, PlainUndo, Restricted };
  struct Case {
    State state;
    std::string_view group;
    // The entries listed enabled (`enabled`) or greyed.
    bool enabled;
    std::vector<std::string> labels;
  };
  // The label is asked of the same edit that the PlainUndo state applies below, so a change of its
  // wording does not break the test.
  const std::string undo = "Undo " + engine::Edit(engine::Edit::RotatePages{{0}, 90}).label();
  // An empty list is a real expectation: enabled and empty means that every row of the submenu is
  // greyed, as for Pages without a document; greyed and empty means that every row is enabled, as
  // for Pages with a plain document.
  const std::vector<Case> cases = {
      {State::Nothing, "File", true, kFileWithoutDocument},
      {State::Nothing, "Edit", true, {"Preferences…"}},
      {State::Nothing, "Pages", true, {}},
      {State::Nothing, "Help", true, kHelp},
      // The combine page's own history enables Undo, and only Undo.
      {State::CombineUndo, "File", true, kFileWithoutDocument},
      {State::CombineUndo, "Edit", true, {"Undo", "Preferences…"}},
      {State::PlainUndo, "File", false, {"Open Recent", "Remove security"}},
      {State::PlainUndo, "Edit", false, {"Redo", "Clear form"}},
      {State::PlainUndo, "Pages", false, {}},
      {State::Restricted, "File", false, {"Open Recent", "Revert", "Protect using password…", "Remove security"}},
      {State::Restricted, "Edit", false, {"Undo", "Redo", "Clear form"}},
      {State::Restricted, "Pages", true, {"Organize pages"}},
  };
  for (const Case& c : cases) {
    // A new window per case keeps tabs, undo steps and open menus of one case out of the next.
    Window w;
    switch (c.state) {
      case State::Nothing: break;
      case State::CombineUndo:
        // No tab is opened here, so the one undo step on the combine page is all that can enable
        // Undo. Its content does not matter, only that the history is not empty.
        w.app.combine->open = true;
        w.app.combine->shown = true;
        w.app.combine->undo.emplace_back();
        break;
      case State::PlainUndo:
        open_tab(w.app, "a.pdf");
        // The edit leaves one step to undo and none to redo, which is why Redo is still expected
        // greyed. If it fails, the app's status text is printed as the reason.
        ASSERT_TRUE(w.app.apply_edit(engine::Edit::RotatePages{{0}, 90})) << w.app.status.value_or("");
        break;
      // The braces give `id` a scope of its own; a case label after an initialised variable in the
      // same scope would not compile.
      case State::Restricted: {
        // `open_tab` takes only a name, so this document goes through the session and its tab is
        // built by hand. `active` must be set too, because adding a tab to the list does not
        // select it.
        const auto id = w.app.session.open("r.pdf", std::nullopt, restricted_pdf(), std::nullopt);
        ASSERT_TRUE(id);
        w.app.tabs.emplace_back(*id, w.app.session.get(*id)->info.pages, w.app.view_defaults);
        w.app.active = 0;
        break;
      }
    }
    w.open({c.group});
    // The state shows up in failure messages as its number: 0 for Nothing, 1 for CombineUndo, 2
    // for PlainUndo, 3 for Restricted.
    const std::string what = std::string(c.group) + " in state " + std::to_string(static_cast<int>(c.state));
    EXPECT_EQ(w.entries(c.enabled), c.labels) << what;
    std::size_t rows = 0;
    for (const auto& row : engine::commands::table()) rows += row.menu == c.group ? 1 : 0;
    // Enabled and greyed entries together must number as many as the group's rows in the command
    // table, so a row that is dropped or drawn twice fails even when the list compared above is
    // right.
    EXPECT_EQ(w.entries(true).size() + w.entries(false).size(), rows) << what;
    if (c.state == State::PlainUndo && c.group == "Edit") {
      // Undo comes first among the enabled entries of Edit, and with a document it carries the
      // name of the step it would take back; the combine page's Undo above is the bare word.
      EXPECT_EQ(w.entries(true).front(), undo) << "the newest step's label";
    }
  }
}

TEST(MainMenu, AChosenEntryRunsAndClosesAndAGreyedOneRunsNothing) {
  Window w;
  w.open({"File"});
  const ui::AccessNode* save = widget(w.h, "Save", ui::Role::MenuItem);
  ASSERT_TRUE(save);
  EXPECT_TRUE(save->disabled);
  EXPECT_EQ(save->description, "Ctrl+S");
  // The request is sent although the entry is greyed, to show that the entry itself refuses it.
  // The menu stays open afterwards, so "Open…" can be clicked without opening the menu again.
  w.h.access_request(ui::Id{save->id}, ui::AccessAction::Click);
  w.frame();
  EXPECT_TRUE(w.app.executed.empty());
  w.click("Open…", ui::Role::MenuItem);
  EXPECT_EQ(w.app.executed, std::vector<std::string>{"file.open"});
  // The File row belongs to the main menu, one level above the entry clicked; its absence shows
  // that the parent closed along with the submenu.
  EXPECT_FALSE(widget(w.h, "File", ui::Role::MenuItem)) << "the whole menu closed";
}

TEST(MainMenu, RecentFilesActivateAnOpenTabOpenOthersAndClear) {
  Window w;
  w.open({"File"});
  const ui::AccessNode* recent = widget(w.h, "Open Recent", ui::Role::MenuItem);
  ASSERT_TRUE(recent);
  EXPECT_TRUE(recent->disabled) << "no recent files";
  EXPECT_FALSE(recent->expanded) << "a plain entry, no submenu";
  // Escape and a frame dismiss the menu, so the next `open` starts again from the Menu button.
  w.h.key(ui::Key::Escape);
  w.frame();

  testing::TempDir dir;
  write(dir / "a.pdf", engine::testing::make_pdf(1));
  // With `really_open` set, `open_path` makes a real tab and a recent entry, as the checks below
  // confirm. It is switched off again so that later opens are only recorded in `opened`.
  w.app.really_open = true;
  w.app.open_path((dir / "a.pdf").string());
  w.app.really_open = false;
  ASSERT_EQ(w.app.tabs.size(), 1u);
  // This file is never written: choosing it has to show only which path is asked for.
  w.app.recent.push_back({"gone.pdf", (dir / "gone.pdf").string()});
  // A second tab takes the focus, so that going back to a.pdf changes `active` from 1 to 0 and can
  // be seen. It adds no recent entry, hence still two of them.
  open_tab(w.app, "b.pdf");
  ASSERT_EQ(w.app.active, 1u);
  ASSERT_EQ(w.app.recent.size(), 2u);
  ASSERT_EQ(w.app.recent[0].name, "a.pdf");
  // The opening of a.pdf above must not count when the test checks that nothing was opened again.
  w.app.opened.clear();

  w.open({"File", "Open Recent"});
  EXPECT_EQ(w.entries(true), (std::vector<std::string>{"a.pdf", "gone.pdf", "Clear Recent Files"}));
  w.click("a.pdf", ui::Role::MenuItem);
  EXPECT_EQ(w.app.active, 0u) << "its tab";
  EXPECT_TRUE(w.app.opened.empty()) << "not opened again";
  EXPECT_FALSE(widget(w.h, "Open Recent", ui::Role::MenuItem)) << "the menu closed";

  w.open({"File", "Open Recent"});
  w.click("gone.pdf", ui::Role::MenuItem);
  EXPECT_EQ(w.app.opened, std::vector<std::string>{(dir / "gone.pdf").string()});

  w.open({"File", "Open Recent"});
  w.click("Clear Recent Files", ui::Role::MenuItem);
  // Clearing is left to a command; the recorded id is what is checked here, not the list of recent
  // files.
  EXPECT_EQ(w.app.executed, std::vector<std::string>{"file.clear_recent"});
}

TEST(ViewMenu, WithoutADocumentOnlyTheTableRowsAndTheTwoSubmenus) {
  Window w;
  w.open({"View"});
  std::vector<std::string> expected;
  // The expected labels come from the command table itself, so renaming a View command needs no
  // change here.
  for (const auto& row : engine::commands::table()) {
    if (row.menu == "View") expected.emplace_back(row.label);
  }
  // The count is pinned so that a new View command is noticed: 9 rows and the 2 submenus make 11
  // entries.
  ASSERT_EQ(expected.size(), 9u);
  expected.insert(expected.end(), {"Display theme", "Side panels"});
  std::vector<std::string> shown = w.entries(true);
  for (const std::string& greyed : w.entries(false)) shown.push_back(greyed);
  // Enabled and greyed entries are gathered one list after the other, which loses the order on
  // screen, so both sides are sorted before they are compared.
  std::sort(shown.begin(), shown.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(shown, expected);
}

TEST(ViewMenu, ZoomStepsFitsAndRotations) {
  struct Case {
    std::string_view entry;
    float zoom;
    std::uint16_t rotation;
    float zoom_after;
    Fit fit_after;
    std::uint16_t rotation_after;
    bool scrolls;
  };
  // Zooming moves along fixed steps instead of adding or multiplying: 40 goes out to 32, and 0.08
  // goes in to 0.1. A zoom very near a step counts as being on it, so 1.005 goes out to 0.75 and
  // not to 1. From 0.98, though, zooming in stops at 1 first. Rotation wraps: 0 turned
  // counterclockwise is 270, and 270 turned clockwise is 0.
  const Case cases[] = {
      {"Zoom in", 1.0f, 0, 1.25f, Fit::None, 0, false},
      {"Zoom out", 1.0f, 0, 0.75f, Fit::None, 0, false},
      {"Zoom out", 1.005f, 0, 0.75f, Fit::None, 0, false},
      {"Zoom in", 0.98f, 0, 1.0f, Fit::None, 0, false},
      {"Zoom out", 40.0f, 0, 32.0f, Fit::None, 0, false},
      {"Zoom in", 0.08f, 0, 0.1f, Fit::None, 0, false},
      // Nothing past the ends.
      {"Zoom in", 32.0f, 0, 32.0f, Fit::Width, 0, false},
      {"Zoom out", 0.1f, 0, 0.1f, Fit::Width, 0, false},
      {"Actual size", 2.0f, 0, 1.0f, Fit::None, 0, false},
      {"Zoom to page level", 2.0f, 0, 2.0f, Fit::Page, 0, false},
      {"Fit to width", 2.0f, 0, 2.0f, Fit::Width, 0, false},
      {"Fit to height", 2.0f, 0, 2.0f, Fit::Height, 0, true},
      {"Rotate view counterclockwise", 1.0f, 0, 1.0f, Fit::Width, 270, true},
      {"Rotate view clockwise", 1.0f, 270, 1.0f, Fit::Width, 0, true},
  };
  for (const Case& c : cases) {
    Window w;
    const std::size_t tab = open_tab(w.app, "a.pdf");
    w.frame();
    // The reference points into the list of tabs, so no tab may be added while it is in use.
    DocView& view = w.app.tabs[tab];
    view.zoom = c.zoom;
    // Starting from Width tells the outcomes apart: None afterwards means that the zoom was set,
    // while Width at either end of the range means that the entry left the view alone.
    view.fit = Fit::Width;
    view.rotation = c.rotation;
    // A page under the view's centre: zooming keeps its point there.
    view.viewport = {{0, 0}, {800, 600}};
    // The one page fills the 800 by 600 viewport, so the view's centre, (400, 300), lies on page
    // 0.
    view.page_rects = {{0, view.viewport}};
    // Emptied so that a target found afterwards was put there by the entry clicked.
    view.scroll_to.reset();
    w.open({"View"});
    w.click(c.entry, ui::Role::MenuItem);
    const std::string what = std::string(c.entry) + " from " + std::to_string(c.zoom);
    EXPECT_FLOAT_EQ(view.zoom, c.zoom_after) << what;
    EXPECT_EQ(view.fit, c.fit_after) << what;
    EXPECT_EQ(view.rotation, c.rotation_after) << what;
    EXPECT_EQ(view.scroll_to.has_value(), c.scrolls) << what;
    // These entries change the view directly; no command id may reach `execute`.
    EXPECT_TRUE(w.app.executed.empty()) << what;
  }
}

TEST(ViewMenu, FitVisibleClosesTheMenuAndDrawsNothingBelowIt) {
  Window w;
  open_tab(w.app, "a.pdf");
  w.open({"View"});
  ASSERT_TRUE(widget(w.h, "Zoom in", ui::Role::MenuItem));
  const ui::AccessNode* fit = widget(w.h, "Fit visible", ui::Role::MenuItem);
  ASSERT_TRUE(fit);
  EXPECT_EQ(fit->description, "Ctrl+3");
  // The request is sent by hand because `click` would draw two frames, and the first of them is
  // the one to look at.
  w.h.access_request(ui::Id{fit->id}, ui::AccessAction::Click);
  w.frame();
  EXPECT_EQ(w.app.executed, std::vector<std::string>{"view.fit_visible"});
  // The entry is drawn before its click is answered, so it is still in this frame's tree, while
  // the rows after it are not.
  EXPECT_TRUE(widget(w.h, "Fit visible", ui::Role::MenuItem));
  EXPECT_FALSE(widget(w.h, "Zoom in", ui::Role::MenuItem)) << "nothing below it in that frame";
  EXPECT_FALSE(widget(w.h, "Side panels", ui::Role::MenuItem));
  w.frame();
  EXPECT_FALSE(widget(w.h, "Fit visible", ui::Role::MenuItem)) << "closed";
}

TEST(ViewMenu, HistoryEntriesAreGreyedNotHiddenAndStepThroughTheHistory) {
  Window w;
  const std::size_t tab = open_tab(w.app, "a.pdf");
  DocView& view = w.app.tabs[tab];
  // Eight pages make both page 5 and page 2 valid places to go.
  view.page_count = 8;
  view.page = 5;
  w.open({"View"});
  for (std::string_view entry : {"Previous view", "Next view"}) {
    const ui::AccessNode* n = widget(w.h, entry, ui::Role::MenuItem);
    ASSERT_TRUE(n) << entry;
    EXPECT_TRUE(n->disabled) << entry;
  }
  // The history is filled while the menu is open; the next frame draws the entry enabled without
  // the menu being opened again.
  view.back_history = {2};
  w.frame();
  w.click("Previous view", ui::Role::MenuItem);
  EXPECT_EQ(view.page, 2u);
  // Pages are stored from 0 and typed from 1, so page 2 reads "3" in the page field.
  EXPECT_EQ(view.page_input, "3");
  // The page that was left, 5, moves to the forward history, and the entry used up leaves the back
  // history.
  EXPECT_EQ(view.forward_history, std::vector<std::size_t>{5});
  EXPECT_TRUE(view.back_history.empty());
}

TEST(ViewMenu, SubmenusChoosePagesThemesAndLayouts) {
  {
    // Choosing the page already checked reveals the inspector again.
    Window w;
    w.app.right_panel = RightPanel::Pages;
    w.open({"View", "Side panels"});
    const ui::AccessNode* pages = widget(w.h, "Pages", ui::Role::RadioButton);
    ASSERT_TRUE(pages);
    EXPECT_EQ(pages->toggled, ui::Toggled::True);
    // Reveals queued while the menu was being opened are dropped, so the one found below comes
    // from the click.
    w.app.reveals.clear();
    w.click("Pages", ui::Role::RadioButton);
    // Choosing the checked page again does not switch it off.
    EXPECT_EQ(w.app.right_panel, RightPanel::Pages);
    EXPECT_NE(std::find(w.app.reveals.begin(), w.app.reveals.end(), Panel::inspector), w.app.reveals.end());
  }
  {
    // In Read mode the page Read mode would restore is forgotten.
    Window w;
    w.app.mode = Mode::Read;
    w.app.mode_right_panel = RightPanel::Comments;
    w.open({"View", "Side panels"});
    w.click("Accessibility Checker", ui::Role::RadioButton);
    EXPECT_EQ(w.app.right_panel, RightPanel::Accessibility);
    EXPECT_FALSE(w.app.mode_right_panel);
  }
  {
    Window w;
    w.open({"View", "Display theme"});
    w.click("Dark gray", ui::Role::RadioButton);
    EXPECT_EQ(w.app.executed, std::vector<std::string>{"view.theme.dark"});
    EXPECT_FALSE(widget(w.h, "Dark gray", ui::Role::RadioButton)) << "the menu closed";
    // Both the theme submenu and the main menu above it have to be gone.
    EXPECT_FALSE(widget(w.h, "View", ui::Role::MenuItem));
  }
  {
    Window w;
    // A dialog already open must not block the entry: About is replaced by Preferences.
    w.app.dialog = Dialog{Dialog::Kind::About};
    w.open({"View", "Display theme"});
    w.click("Appearance settings…", ui::Role::MenuItem);
    ASSERT_TRUE(w.app.dialog);
    EXPECT_EQ(dialog_name(*w.app.dialog), "Preferences");
    EXPECT_TRUE(w.app.executed.empty()) << "set directly";
  }
}

TEST(ViewMenu, PageDisplayRunsItsCommandsAndTheCoverBoxOnlyInTwoUp) {
  struct Case {
    PageLayout layout;
    std::string_view entry;
    ui::Role role;
    std::vector<std::string> runs;
  };
  // An empty `runs` stands for a greyed entry, and the checks below rely on that: the entry must
  // be disabled, its click must run nothing, and the menu must stay open.
  const Case cases[] = {
      // Choosing the layout already in force still runs its command.
      {PageLayout::Single, "Single page", ui::Role::RadioButton, {"view.layout.single"}},
      {PageLayout::Continuous, "Two-page view", ui::Role::RadioButton, {"view.layout.two_up"}},
      {PageLayout::Continuous, "Show cover page in two-page view", ui::Role::CheckBox, {}},
      {PageLayout::Single, "Show cover page in two-page view", ui::Role::CheckBox, {}},
      {PageLayout::TwoUp, "Show cover page in two-page view", ui::Role::CheckBox, {"view.layout.cover"}},
  };
  for (const Case& c : cases) {
    Window w;
    const std::size_t tab = open_tab(w.app, "a.pdf");
    w.app.tabs[tab].layout = c.layout;
    w.open({"View"});
    const ui::AccessNode* n = widget(w.h, c.entry, c.role);
    ASSERT_TRUE(n) << c.entry;
    EXPECT_EQ(n->disabled, c.runs.empty()) << c.entry;
    w.h.access_request(ui::Id{n->id}, ui::AccessAction::Click);
    w.frame();
    w.frame();
    EXPECT_EQ(w.app.executed, c.runs) << c.entry;
    // Both sides are truth values: the View row is missing exactly when a command ran.
    EXPECT_EQ(widget(w.h, "View", ui::Role::MenuItem) == nullptr, !c.runs.empty()) << "a command closes the menu";
  }
}

}  // namespace
}  // namespace tavrel::desktop
