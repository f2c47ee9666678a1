// What the control channel asks of the window: the commands with their
// enablement, running one, options, opening, quitting and the state report.
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "app/tavrel_app.h"
#include "combine/list/model.h"
#include "comments/panel/comment_view.h"
#include "comments/stamps/custom_stamp.h"
#include "engine/commands.h"
#include "json/read.h"
#include "json/write.h"
#include "platform/files.h"
#include "quarn_ui/docking/json_form.h"
#include "recording_app.h"
#include "test_files.h"
#include "ui/harness.h"

namespace tavrel::desktop {
namespace {

using testing::open_tab;

// A window whose handler of "view.palette" fails and whose "help.shortcuts"
// is refused on its way, as a command whose operation is missing is.
struct App : TavrelApp {
  // The theme is a fixed default because the report of a fresh window is compared whole below, its
  // "Light" included.
  App() : TavrelApp(platform::DesktopTheme{}) {}
  // Two ids are intercepted and the others go to the real handler, so the remaining cases exercise
  // the window's own commands. The exception must not leave command(): the case for "view.palette"
  // expects it turned into an error reply that quotes "boom".
  CommandOutcome execute_unguarded(std::string_view id) override {
    if (id == "view.palette") throw std::runtime_error("boom");
    if (id == "help.shortcuts") return CommandOutcome::refused("`help.shortcuts` is not available yet");
    return TavrelApp::execute_unguarded(id);
  }
};

// Flattens success and failure into one string, so that a case can state either as a single
// expected value.
std::string text(const control::Reply& reply) { return reply ? json::write(*reply) : "error: " + reply.error(); }

// The entry of the command `id` in the listing.
json::Value entry(const TavrelApp& app, std::string_view id) {
  // The listing is kept in a local because the loop walks an array inside it. The entry found is
  // returned by value and so outlives the listing.
  const json::Value listing = app.commands();
  for (const json::Value& e : *listing.get("commands")->as_array()) {
    if (*e.get("id")->as_string() == id) return e;
  }
  // An id that is not listed gives a default value here, not a test failure.
  return {};
}

// Covers the order of the listing, the form of an entry and its "enabled" flag. The flag is worked
// out anew for each listing, so the test changes the window's state step by step and asks again
// after each change.
TEST(ControlHost, CommandsAreListedWithWhetherTheyMayRunNow) {
  App app;
  const json::Value listing = app.commands();
  const json::Array& entries = *listing.get("commands")->as_array();
  // The count is exact: adding or removing a command means changing it here and in the console
  // client's test, which expects the same 187.
  ASSERT_EQ(entries.size(), 187u);
  // Keys are written in alphabetical order. A key that does not apply is left out rather than
  // null: "ui.dock" has "params" but neither "menu" nor "shortcut", while "file.open" below has it
  // the other way round.
  EXPECT_EQ(json::write(entries.back()),
            R"({"enabled":true,"id":"ui.dock","label":"Arrange Panel","params":"action, or operation/panel; move: )"
            R"(target/zone/before; float/moveFloating: rect; resizeSplit: path/size; setStackOpen: open; )"
            R"(resizeStack: height"})");
  // This checks the lookup helper as well, since finding "file.open" by its id must give the same
  // entry as taking the first one.
  EXPECT_EQ(json::write(entries.front()), json::write(entry(app, "file.open")));
  EXPECT_EQ(json::write(entry(app, "file.open")),
            R"({"enabled":true,"id":"file.open","label":"Open…","menu":"File","shortcut":"Ctrl+O"})");
  // Without a document, no command that needs one is enabled.
  std::size_t i = 0;
  // The engine's table leads the listing in its own order. The index advances for every row, not
  // just for those that need a document, so that row and entry stay in step; the comparison of ids
  // catches any drift.
  for (const auto& row : engine::commands::table()) {
    if (row.rule.kind == engine::commands::Enablement::Kind::Document) {
      EXPECT_EQ(*entries[i].get("enabled"), json::Value(false)) << row.id;
    }
    EXPECT_EQ(*entries[i].get("id")->as_string(), row.id);
    ++i;
  }

  open_tab(app, "a.pdf");
  EXPECT_EQ(*entry(app, "file.save").get("enabled"), json::Value(true));
  // An open document is not enough for the cover layout: it is off in a new tab and comes on once
  // the tab's layout is TwoUp.
  EXPECT_EQ(*entry(app, "view.layout.cover").get("enabled"), json::Value(false));
  app.tabs[0].layout = PageLayout::TwoUp;
  EXPECT_EQ(*entry(app, "view.layout.cover").get("enabled"), json::Value(true));

  // The combine page decides Undo and Redo by its own history.
  app.active.reset();
  app.combine->open = app.combine->shown = true;
  EXPECT_EQ(*entry(app, "edit.undo").get("enabled"), json::Value(false));
  // One default entry in the history is enough to enable Undo. Redo stays off because nothing has
  // been undone.
  app.combine->undo.emplace_back();
  EXPECT_EQ(*entry(app, "edit.undo").get("enabled"), json::Value(true));
  EXPECT_EQ(*entry(app, "edit.redo").get("enabled"), json::Value(false));
  // Revert stays disabled even with something to undo on the combine page, as no document is
  // active.
  EXPECT_EQ(*entry(app, "file.revert").get("enabled"), json::Value(false));
}

// The cases cover the ways a command can end: unknown id, disabled, refused by its handler,
// stopped by an exception, or run. Only the last one answers with "ran"; each of the others must
// give its reason as an error.
TEST(ControlHost, ACommandRunsOnlyWhenItMayAndOtherwiseSaysWhy) {
  struct Case {
    // Whether a document is opened before the command runs.
    bool tab;
    std::string id, want;
  };
  // Ids are matched with their case: "File.Open" is unknown although "file.open" is listed.
  const std::vector<Case> cases = {
      {false, "File.Open", R"(error: unknown command "File.Open" (see ui.commands))"},
      {false, "file.save", "error: file.save is disabled right now"},
      {true, "view.layout.cover", "error: view.layout.cover is disabled right now"},
      {true, "view.layout.two_up", R"({"ran":"view.layout.two_up"})"},
      {false, "help.about", R"({"ran":"help.about"})"},
      // Refused or failed on its way: not reported as run.
      {true, "help.shortcuts", "error: `help.shortcuts` is not available yet"},
      {false, "view.palette",
       "error: That didn't work: an internal error stopped it (boom). Your documents are unchanged."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Each case gets a new window, so that a layout or dialog left by one command cannot change
    // whether the next may run.
    App app;
    if (c.tab) open_tab(app, "a.pdf");
    EXPECT_EQ(text(app.command(c.id)), c.want);
  }
  // The cases above compare replies only; here one window is kept to see the effect. Running
  // two_up changes the tab's layout, and that enables cover, which was refused for a new tab.
  App app;
  open_tab(app, "a.pdf");
  ASSERT_TRUE(app.command("view.layout.two_up"));
  EXPECT_EQ(app.tabs[0].layout, PageLayout::TwoUp);
  EXPECT_EQ(text(app.command("view.layout.cover")), R"({"ran":"view.layout.cover"})");
}

TEST(ControlHost, OptionsOpeningAndQuitting) {
  App app;
  EXPECT_EQ(text(app.set("theme", "dark")), R"({"set":"theme","value":"dark"})");
  EXPECT_EQ(app.theme, ui::ThemePreference::Dark);
  // The expected text is taken from set_option() itself, so the channel has to pass its message on
  // unchanged. No tab is open yet when the zoom is refused.
  EXPECT_EQ(text(app.set("nonsense", "1")), "error: " + app.set_option("nonsense", "1").error());
  EXPECT_EQ(text(app.set("zoom", "150")), "error: " + app.set_option("zoom", "150").error());

  // A file opens in a tab; a protected one asks for its password; a message
  // shown before a failure is not its reason.
  testing::TempDir dir;
  const cos::SharedBuffer plain = engine::testing::make_pdf(2);
  std::ofstream(dir.path / "plain.pdf", std::ios::binary)
      .write(reinterpret_cast<const char*>(plain->data()), static_cast<std::streamsize>(plain->size()));
  // Encrypts with "u" as the user password, "o" as the owner password and a 256-bit key, so the
  // copy cannot be opened without a password. `timeout` ends a qpdf that hangs after 20 seconds.
  // Status 3 means that qpdf wrote its output with warnings, so it is accepted beside 0.
  const auto rc = platform::run_quietly({"timeout", "20", "qpdf", "--encrypt", "u", "o", "256", "--",
                                         (dir.path / "plain.pdf").string(), (dir.path / "locked.pdf").string()});
  ASSERT_TRUE(rc && (*rc == 0 || *rc == 3));
  const std::string plain_path = (dir.path / "plain.pdf").string();
  EXPECT_EQ(text(app.open(plain_path)), R"({"opened":")" + plain_path + R"(","password_prompt":false})");
  EXPECT_EQ(app.tabs.size(), 1u);
  const std::string locked_path = (dir.path / "locked.pdf").string();
  // Raising the prompt counts as success, with the path under "opened" all the same. A caller has
  // to read "password_prompt" to learn that the document is not there yet, and the number of tabs
  // stays at one.
  EXPECT_EQ(text(app.open(locked_path)), R"({"opened":")" + locked_path + R"(","password_prompt":true})");
  EXPECT_EQ(app.tabs.size(), 1u);
  EXPECT_TRUE(app.state().get("password_prompt")->as_bool().value_or(false));
  app.password_prompt.reset();
  app.notify("Saved");
  const std::string missing = (dir.path / "missing.pdf").string();
  const control::Reply failed = app.open(missing);
  ASSERT_FALSE(failed);
  // The message names the file without its folder. Only its beginning is compared, which leaves
  // the system's wording of the reason open.
  EXPECT_TRUE(failed.error().starts_with("Couldn't read missing.pdf: ")) << failed.error();
  // One text serves both sides: the caller gets it as the error and the window shows it as its
  // notice, in place of "Saved".
  EXPECT_EQ(app.status, std::optional<std::string>(failed.error()));

  ui::Harness h;
  // The tab of plain.pdf is still open from above; clearing the list makes tabs[0] the document
  // opened next.
  app.tabs.clear();
  app.active.reset();
  open_tab(app, "a.pdf");
  app.session.get(app.tabs[0].doc_id)->modified = true;
  // With unsaved changes quit() returns false and leaves the question in pending_close, while
  // `quitting` stays false. Once nothing is unsaved it returns true and sets `quitting` at once.
  EXPECT_FALSE(app.quit(h.ctx()));
  EXPECT_TRUE(app.pending_close && std::holds_alternative<pending_close::Quit>(*app.pending_close));
  EXPECT_FALSE(app.quitting);
  // The question from the first attempt is dropped, so that the last check can tell that the
  // second attempt raised none.
  app.pending_close.reset();
  app.session.get(app.tabs[0].doc_id)->modified = false;
  EXPECT_TRUE(app.quit(h.ctx()));
  EXPECT_TRUE(app.quitting);
  EXPECT_FALSE(app.pending_close);
}

// The report without "docking", as written.
std::string report(const TavrelApp& app) {
  json::Value state = app.state();
  // The panel arrangement is compared with the workspace's own JSON form and then cut out, so that
  // the expected texts need not spell it out. The erase touches only the local report, not the
  // window.
  EXPECT_EQ(*state.get("docking"), quarn_ui::to_json(app.workspace));
  state.as_object()->erase("docking");
  return json::write(state);
}

TEST(ControlHost, TheStateOfAFreshWindowAndOfATab) {
  App app;
  // With nothing open the keys are still present: single things are null, lists are empty and
  // flags are false. A client can therefore read a key without first asking whether it exists.
  EXPECT_EQ(report(app),
            R"({"active":null,"close_prompt":false,"combine":{"expanded":[],"files":[],"preview":null,"problems":[],)"
            R"("selected":[],"showing":false,"thumbnails":[],"view":"grid","zoom":1.0},"default_mode":"all",)"
            R"("dialog":null,"documents":[],"home":true,"language":"auto","left_panel":"AllTools",)"
            R"("mode":"AllTools","notice":null,"palette_open":false,"password_prompt":false,"progress":null,)"
            R"("quick_tool":"select","right_panel":null,"theme":"Light","theme_preference":"Light"})");
  const std::string written = json::write(app.state());
  // The helper removed "docking", so its place in the alphabetical order is checked here. A
  // missing "docking" fails as well, since find() then gives npos, which is below no position.
  EXPECT_LT(written.find("\"docking\""), written.find("\"documents\""));

  open_tab(app, "b.pdf");
  open_tab(app, "a.pdf");
  // A tab whose document has gone is left out; the others keep their index.
  app.tabs.insert(app.tabs.begin(), DocView(engine::DocId{99}, 1));
  // With the stray tab at index 0, b.pdf moves to 1 and a.pdf to 2. The list of documents below
  // keeps these numbers instead of counting again from 0.
  app.active = 2;
  // The reference is taken after the insertion, which shifts the tabs and would leave an earlier
  // one invalid.
  DocView& view = app.tabs[2];
  // 0.125 is exactly 12.5 percent and is reported as 13.0: whole percents with the half rounded
  // up, where rounding to even would give 12.
  view.set_zoom(0.125f);
  // Pages count from 0 inside the window and from 1 in the report, where they are also in
  // ascending order: errors on 2 and 0 come out as pages 1 and 3, and the selection {4, 1} as
  // [2,5]. The comment {1, 0} likewise becomes page 2, index 1.
  view.page_errors = {{2, "bad stream"}, {0, "no font"}};
  view.selected_pages = {4, 1};
  view.comments->selected = CommentRef{1, 0};
  app.session.get(view.doc_id)->modified = true;
  const json::Value state = app.state();
  EXPECT_EQ(json::write(*state.get("documents")),
            R"([{"active":false,"dirty":false,"doc":1,"name":"b.pdf","pages":1,"path":null,"tab":1},)"
            R"({"active":true,"dirty":true,"doc":2,"name":"a.pdf","pages":1,"path":null,"tab":2}])");
  // No frame has been drawn in this test, so the viewport is four nulls, no page is on screen and
  // the raster counts are zero.
  EXPECT_EQ(json::write(*state.get("active")),
            R"({"auto_scrolling":false,"comment_composer_open":false,"doc":2,"find_open":false,"fit":"None",)"
            R"("grid_zoom":1.0,"layout":"Continuous","organize":false,"page":1,"page_errors":)"
            R"([{"error":"no font","page":1},{"error":"bad stream","page":3}],"pages_on_screen":[],)"
            R"("raster_memory":{"page_bytes":0,"page_count":0,"pending_requests":0,"thumbnail_bytes":0,)"
            R"("thumbnail_count":0,"thumbnail_demand":0,"tile_bytes":0,"tile_count":0},)"
            R"("selected_comment":{"index":1,"page":2},"selected_pages":[2,5],)"
            R"("viewport":[null,null,null,null],"zoom_percent":13.0})");
  EXPECT_EQ(*state.get("home"), json::Value(false));
  view.set_zoom(1.0f);
  EXPECT_EQ(*app.state().get("active")->get("zoom_percent"), json::Value(100.0));
  // An active index past the tabs shows none.
  app.active = 7;
  EXPECT_TRUE(app.state().get("active")->is_null());
  // "home" depends on finding a tab at the active index, not on the index being set: 7 is set
  // here, but there are only three tabs.
  EXPECT_EQ(*app.state().get("home"), json::Value(true));
}

TEST(ControlHost, TheStateNamesDialogsToolsPanelsAndNotices) {
  // A dialog that opens on a choice is named with that choice in brackets; the others go by their
  // kind alone.
  const std::vector<std::pair<Dialog, std::string>> dialogs = {
      {Dialog::export_of(ExportKind::Text), "Export(Text)"},
      {Dialog::properties(PropertiesTab::Fonts), "Properties(Fonts)"},
      {Dialog::marks(engine::commands::MarkKind::Watermark), "Marks(Watermark)"},
      {Dialog{Dialog::Kind::CreateImages}, "CreateImages"},
      {Dialog{Dialog::Kind::SummarizeComments}, "SummarizeComments"},
      {Dialog{Dialog::Kind::CertificateViewer}, "CertificateViewer"},
  };
  for (const auto& [dialog, name] : dialogs) {
    App app;
    app.dialog = dialog;
    EXPECT_EQ(*app.state().get("dialog"), json::Value(name));
  }

  // Each tool the option names is reported by that name.
  App app;
  open_tab(app, "a.pdf");
  // Gives "custom-stamp-2" an existing stamp to name.
  app.custom_stamps.resize(3);
  for (const std::string_view tool : {"select",
                                      "hand",
                                      "note",
                                      "freetext",
                                      "strikeout",
                                      "eraser",
                                      "measure-distance",
                                      "measure-calibrate",
                                      "crop",
                                      "enhance-camera",
                                      "fill-text",
                                      "fill-initials",
                                      "field-text",
                                      "field-signature",
                                      "redact",
                                      "add-text",
                                      "edit-text",
                                      "stamp-approved",
                                      "stamp-dynconfidential",
                                      "stamp-void",
                                      "custom-stamp-2",
                                      "link",
                                      "sign",
                                      "certify",
                                      "marquee-zoom",
                                      "snapshot",
                                      "column-select"}) {
    // The name that sets a tool must be the name the report gives back, so that a client can store
    // one and set it again later. A refused name stops the test here, as the comparison would
    // otherwise look at the previous tool.
    ASSERT_TRUE(app.set_option("quick", tool)) << tool;
    EXPECT_EQ(*app.state().get("quick_tool"), json::Value(tool));
  }

  app.selected_tool.tool = "form";
  EXPECT_EQ(*app.state().get("left_panel"), json::Value(R"(Tool("form"))"));
  // The tool stays selected, but with the left side closed the report names no panel.
  app.docking_left_open = false;
  EXPECT_TRUE(app.state().get("left_panel")->is_null());
  app.right_panel = RightPanel::Bookmarks;
  app.mode = Mode::Read;
  // The two modes are spelled differently in the report: the current one as "Read", the default
  // one in lower case as "sign".
  app.default_mode = Mode::Sign;
  // "theme" follows this flag; the preference is a separate key and is not touched here.
  app.dark = true;
  app.notify("Saved");
  // Only the label and the fraction are reported; the third member does not appear.
  app.progress = ui::widgets::Progress{"Optimizing", 0.5f, true};
  app.palette_open = true;
  app.pending_close = pending_close::Quit{};
  const json::Value state = app.state();
  for (const auto& [key, want] : std::vector<std::pair<std::string, std::string>>{
           {"right_panel", R"("Bookmarks")"},
           {"mode", R"("Read")"},
           {"default_mode", R"("sign")"},
           {"theme", R"("Dark")"},
           {"notice", R"("Saved")"},
           {"progress", R"({"fraction":0.5,"label":"Optimizing"})"},
           {"palette_open", "true"},
           {"close_prompt", "true"},
       }) {
    EXPECT_EQ(json::write(*state.get(key)), want) << key;
  }
  // "Close Combine files?" is a close prompt too.
  app.pending_close.reset();
  EXPECT_EQ(json::write(*app.state().get("close_prompt")), "false");
  app.combine->close_prompt = true;
  EXPECT_EQ(json::write(*app.state().get("close_prompt")), "true");
}

}  // namespace
}  // namespace tavrel::desktop
