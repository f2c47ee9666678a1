// Running commands: the dispatcher's refusals for every rule, with and
// without a tab, on real files; the guard around a failing handler; running
// catalogue items; modes and inspector pages; shortcut labels and tips.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>

#include "app/tavrel_app.h"
#include "chrome/document_commands.h"
#include "combine/list/model.h"
#include "comments/comment_prefs.h"
#include "comments/tools/comment_tools.h"
#include "dialogs/command_labels.h"
#include "engine/catalog.h"
#include "engine_fixture.h"
#include "platform/files.h"
#include "test_files.h"

namespace tavrel::desktop {
namespace {

using Kind = CommandOutcome::Kind;

// An application object without the desktop-theme thread.
struct App : TavrelApp {
  App() : TavrelApp(platform::DesktopTheme{}) {}

  // Opens `bytes` in a new tab and makes it active.
  engine::DocId open(cos::SharedBuffer bytes, std::optional<std::string> password = std::nullopt,
                     std::string name = "doc.pdf") {
    const auto id = session.open(std::move(name), std::nullopt, std::move(bytes), std::move(password));
    if (!id) throw std::runtime_error("the test document did not open: " + id.error().display());
    const engine::Document* doc = session.get(*id);
    tabs.emplace_back(*id, doc->page_count());
    active = tabs.size() - 1;
    return *id;
  }
};

cos::SharedBuffer read_file(const std::filesystem::path& path) {
  const std::string bytes = testing::read_all(path);
  return std::make_shared<const cos::Buffer>(bytes.begin(), bytes.end());
}

// The file under qpdf's AES-256 with the user password "u", the owner
// password "o" and the permissions option given.
cos::SharedBuffer encrypted(const cos::SharedBuffer& plain, std::string_view permissions) {
  testing::TempDir dir;
  std::ofstream(dir.path / "plain.pdf", std::ios::binary)
      .write(reinterpret_cast<const char*>(plain->data()), static_cast<std::streamsize>(plain->size()));
  const auto rc =
      platform::run_quietly({"timeout", "20", "qpdf", "--encrypt", "u", "o", "256", std::string(permissions), "--",
                             (dir.path / "plain.pdf").string(), (dir.path / "locked.pdf").string()});
  if (!rc || (*rc != 0 && *rc != 3)) throw std::runtime_error("qpdf did not encrypt the test file");
  return read_file(dir.path / "locked.pdf");
}

// A three-page file that only its owner may change, opened with "u".
cos::SharedBuffer locked_pdf() { return encrypted(engine::testing::make_pdf(3), "--modify=none"); }

TEST(Commands, EachRuleRefusesWithItsSentenceWithAndWithoutATab) {
  enum class Doc { Plain, Locked };
  struct Case {
    std::string_view id;
    Doc doc;
    // Empty: the command runs.
    std::string_view with_tab;
    std::string_view without_tab;
  };
  constexpr std::string_view kOpen = "Open a document first";
  constexpr std::string_view kSecurity = "The document's security settings don't allow this change";
  constexpr std::string_view kOwner =
      "Only the document's owner can change its security (open it with the permissions password)";
  const Case cases[] = {
      {"edit.header_footer.update", Doc::Plain, "This document has no header or footer to change", kOpen},
      {"edit.watermark.update", Doc::Plain, "This document has no watermark to change", kOpen},
      {"edit.background.remove", Doc::Plain, "This document has no background to change", kOpen},
      {"help.about", Doc::Plain, "", ""},
      {"edit.find", Doc::Plain, "", kOpen},
      {"page.rotate", Doc::Locked, kSecurity, kOpen},
      {"edit.text", Doc::Locked, kSecurity, kOpen},
      {"comment.note", Doc::Locked, kSecurity, kOpen},
      {"form.clear", Doc::Plain, "This document has no form fields you can fill in", kOpen},
      {"comment.flatten", Doc::Plain, "This document has no comments to flatten", kOpen},
      {"form.flatten", Doc::Plain, "This document has no form fields to flatten", kOpen},
      {"redact.apply", Doc::Plain, "There are no redaction marks (mark text, areas or pages first)", kOpen},
      {"protect.password", Doc::Locked, kOwner, kOpen},
      {"protect.remove", Doc::Locked, kOwner, kOpen},
      {"protect.remove", Doc::Plain, "This document isn't password-protected", kOpen},
      {"edit.undo", Doc::Plain, "Nothing to undo", "Nothing to undo"},
      {"edit.redo", Doc::Plain, "Nothing to redo", "Nothing to redo"},
      {"view.layout.cover", Doc::Plain, "Switch to two-page view first to show the cover page", kOpen},
  };
  const cos::SharedBuffer locked = locked_pdf();
  for (const Case& c : cases) {
    for (const bool tab : {true, false}) {
      SCOPED_TRACE(std::string(c.id) + (tab ? " with a tab" : " without a tab"));
      App app;
      if (tab && c.doc == Doc::Locked) app.open(locked, "u");
      if (tab && c.doc == Doc::Plain) app.open(engine::testing::make_pdf(3));
      const std::string_view expected = tab ? c.with_tab : c.without_tab;
      const CommandOutcome outcome = app.execute(c.id);
      if (expected.empty()) {
        EXPECT_EQ(outcome.kind, Kind::Ran);
      } else {
        EXPECT_EQ(outcome, CommandOutcome::refused(std::string(expected)));
        EXPECT_EQ(app.status, expected);
      }
    }
  }

  // In the two-page layout the cover switch runs and turns the cover on.
  App app;
  app.open(engine::testing::make_pdf(3));
  app.tabs[0].layout = PageLayout::TwoUp;
  EXPECT_EQ(app.execute("view.layout.cover"), CommandOutcome::ran());
  EXPECT_TRUE(app.tabs[0].two_up_cover);

  // An id the table does not hold changes nothing, not even the status.
  app.notify("before");
  EXPECT_EQ(app.execute("no.such.command"), CommandOutcome::unknown());
  EXPECT_EQ(app.status, "before");
}

TEST(Commands, HandlersOfTheWindowsOwnCommands) {
  struct Case {
    std::string_view id;
    std::function<void(App&)> before;
    std::function<void(App&)> check;
  };
  const Case cases[] = {
      {"view.layout.single",
       {},
       [](App& a) {
         EXPECT_EQ(a.tabs[0].layout, PageLayout::Single);
         EXPECT_EQ(a.tabs[0].scroll_to, (ScrollTarget{1, 0}));
       }},
      {"view.layout.single", [](App& a) { a.tabs[0].layout = PageLayout::Single; },
       [](App& a) { EXPECT_FALSE(a.tabs[0].scroll_to) << "already single: nothing changes"; }},
      {"view.fit_one_page",
       {},
       [](App& a) {
         EXPECT_EQ(a.tabs[0].layout, PageLayout::Single);
         EXPECT_EQ(a.tabs[0].fit, Fit::Page);
       }},
      // The command runs on the active tab's current page: a blank one
      // has no visible content to zoom to, so the view fits its width.
      {"view.fit_visible", [](App& a) { a.tabs[0].fit = Fit::Page; },
       [](App& a) {
         EXPECT_EQ(a.tabs[0].fit, Fit::Width);
         EXPECT_FALSE(a.status);
       }},
      {"view.fit_width_scrolling", [](App& a) { a.tabs[0].layout = PageLayout::TwoUp; },
       [](App& a) {
         EXPECT_EQ(a.tabs[0].layout, PageLayout::Continuous);
         EXPECT_EQ(a.tabs[0].fit, Fit::Width);
       }},
      {"edit.find",
       [](App& a) {
         a.tabs[0].find = Find{};
         a.tabs[0].find->query = "kept";
       },
       [](App& a) {
         // Ctrl+F comes here first, also from a text field: the find field
         // is to take the keys.
         ASSERT_TRUE(a.tabs[0].find);
         EXPECT_TRUE(a.tabs[0].find->focus_query);
         EXPECT_EQ(a.tabs[0].find->query, "kept");
         EXPECT_FALSE(a.tabs[0].find->shown_in_panel);
       }},
      {"edit.advanced_search",
       {},
       [](App& a) {
         ASSERT_TRUE(a.tabs[0].find);
         EXPECT_TRUE(a.tabs[0].find->shown_in_panel);
         EXPECT_EQ(a.right_panel, RightPanel::Search);
       }},
      {"edit.snapshot",
       {},
       [](App& a) {
         EXPECT_EQ(a.canvas_tool.kind, CanvasTool::Kind::Snapshot);
         EXPECT_EQ(a.status, "Drag a rectangle around the area to copy");
       }},
      {"file.open_recent", {}, [](App& a) { EXPECT_EQ(a.status, "No recent files"); }},
      {"file.open_recent",
       [](App& a) {
         a.recent.push_back({"other.pdf", "/nowhere/other.pdf", 1, 1});
       },
       [](App& a) { EXPECT_EQ(a.status, "Couldn't read other.pdf: No such file or directory (os error 2)"); }},
      {"file.clear_recent",
       [](App& a) {
         a.recent.push_back({"a.pdf", "/a.pdf", 1, 1});
       },
       [](App& a) {
         EXPECT_TRUE(a.recent.empty());
         EXPECT_FALSE(a.status);
       }},
      {"page.combine",
       {},
       [](App& a) {
         EXPECT_TRUE(a.combine->open && a.combine->shown);
         EXPECT_FALSE(a.active);
       }},
      {"view.theme", {}, [](App& a) { EXPECT_TRUE(a.dark); }},
      {"file.properties",
       {},
       [](App& a) { EXPECT_EQ(a.dialog->choice, static_cast<std::uint8_t>(PropertiesTab::Description)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    App app;
    app.open(engine::testing::make_pdf(3));
    app.tabs[0].page = 1;
    if (c.before) c.before(app);
    EXPECT_EQ(app.execute(c.id), CommandOutcome::ran());
    c.check(app);
  }

  // Every command of the table has a handler: none says it is not available.
  for (const engine::commands::CommandSpec& row : engine::commands::table()) {
    EXPECT_NE(chrome::handler_of(row.id), nullptr) << row.id;
  }
  App app;
  app.open(engine::testing::make_pdf(3));
  EXPECT_EQ(app.execute("help.website"), CommandOutcome::ran());
  EXPECT_EQ(app.last_url, "https://veltrane.example");
  // Page commands get the selection in ascending order, else the current page.
  app.tabs[0].page = 1;
  app.execute("edit.find");
  EXPECT_EQ(app.pages, std::vector<std::size_t>{1});
  app.tabs[0].selected_pages = {2, 0};
  app.execute("edit.find");
  EXPECT_EQ(app.pages, (std::vector<std::size_t>{0, 2}));
}

TEST(Commands, TheCombinePageDecidesUndoAndRedoOnly) {
  App app;
  app.combine->open = true;
  app.combine->shown = true;
  app.combine->undo.emplace_back();
  // Its own history lets Undo through, and the step undone lets Redo through.
  EXPECT_EQ(app.execute("edit.redo"), CommandOutcome::refused("Nothing to redo"));
  EXPECT_NE(app.execute("edit.undo").text, "Nothing to undo");
  EXPECT_EQ(app.combine->redo.size(), 1u);
  EXPECT_NE(app.execute("edit.redo").text, "Nothing to redo");
  EXPECT_EQ(app.combine->undo.size(), 1u);
  // Revert shares the Undo rule but is judged as without a document.
  EXPECT_EQ(app.execute("file.revert"), CommandOutcome::refused("Nothing to undo"));
  EXPECT_FALSE(app.dialog);
}

// A handler that fails, optionally after applying an edit.
struct FailingApp : App {
  CommandOutcome execute_unguarded(std::string_view id) override {
    if (id == "test.boom") throw std::runtime_error("boom");
    if (id == "test.nameless") throw 42;
    if (id == "test.edit_then_boom") {
      if (!session.apply(*active_doc(), engine::Edit::SetInfo{"Title", "changed"})) throw std::logic_error("no edit");
      throw std::runtime_error("boom");
    }
    return App::execute_unguarded(id);
  }
};

TEST(Commands, AFailingHandlerIsReportedAndItsEditsTakenBack) {
  constexpr std::string_view kBoom =
      "That didn't work: an internal error stopped it (boom). Your documents are unchanged.";
  FailingApp app;
  const engine::DocId id = app.open(engine::testing::make_pdf(2, "/Title (Original)"));
  EXPECT_EQ(app.execute("test.boom"), CommandOutcome::failed(std::string(kBoom)));
  EXPECT_EQ(app.status, kBoom);
  EXPECT_EQ(app.execute("test.nameless").text,
            "That didn't work: an internal error stopped it (unknown error). Your documents are unchanged.");
  // The next command runs.
  EXPECT_EQ(app.execute("view.palette"), CommandOutcome::ran());
  EXPECT_TRUE(app.palette_open);

  // An edit applied before the failure is undone: the title and the undo
  // depth are as before.
  ASSERT_TRUE(app.session.apply(id, engine::Edit::SetInfo{"Author", "kept"}));
  EXPECT_EQ(app.execute("test.edit_then_boom"), CommandOutcome::failed(std::string(kBoom)));
  const engine::Document* doc = app.session.get(id);
  EXPECT_EQ(doc->editor->undo.size(), 1u);
  EXPECT_EQ(doc->info_value("Title"), "Original");
  EXPECT_EQ(doc->info_value("Author"), "kept");

  // With a full undo list the edit cannot be told apart, so the message
  // does not claim the documents are unchanged.
  for (std::size_t i = doc->editor->undo.size(); i < engine::kUndoLimit; ++i) {
    ASSERT_TRUE(app.session.apply(id, engine::Edit::SetInfo{"Subject", std::to_string(i)}));
  }
  EXPECT_EQ(app.execute("test.edit_then_boom").text, "That didn't work: an internal error stopped it (boom).");
}

TEST(Commands, RunningCatalogueItemsAndCommandsWithoutADocument) {
  struct Case {
    std::string_view id;
    std::string_view status;
  };
  const Case cases[] = {
      {"export.xlsx", "`export.xlsx` is not available in this version"},
      {"ai.summary", "`ai.summary` needs an AI provider (off by default)"},
      {"no.such.thing", "`no.such.thing` is not available yet"},
  };
  for (const Case& c : cases) {
    App app;
    app.run_command(c.id);
    EXPECT_EQ(app.status, c.status);
    EXPECT_FALSE(app.file_dialog);
  }

  // A catalogue tool that needs a document asks for one, titled by its label.
  App app;
  app.run_command("page.rotate");
  EXPECT_EQ(app.file_dialog, (FileDialogRequest{"Rotate pages clockwise", "page.rotate"}));
  EXPECT_FALSE(app.status);
  // One file dialog at a time; the ellipsis of a label is not in the title.
  app.run_command("page.extract");
  EXPECT_EQ(app.status, "Another file dialog is still open. Finish with it first.");
  EXPECT_EQ(app.file_dialog->then_run, "page.rotate");
  app.file_dialog.reset();
  app.run_command("page.extract");
  EXPECT_EQ(app.file_dialog->title, "Extract pages");

  // Always-available commands and Undo go straight to the dispatcher.
  App other;
  other.run_command("help.about");
  EXPECT_EQ(other.dialog->kind, Dialog::Kind::About);
  other.run_command("edit.undo");
  EXPECT_EQ(other.status, "Nothing to undo");
  EXPECT_FALSE(other.file_dialog);
}

// Every tool of the catalogue that is Ready runs: its command, or the one
// it runs as, has a handler and is enabled on a document that has what the
// tools need (a field, a comment, a password, opened by its owner). Tools
// that are not available have no handler and say so.
TEST(Commands, TheCataloguesReadyToolsRunAndTheOthersSaySo) {
  using Status = engine::catalog::Availability::Kind;
  App owner;
  owner.open(encrypted(engine::testing::hidden_pdf(), "--modify=all"), "o");
  std::set<std::string_view> seen;
  for (const engine::catalog::ToolGroup& group : engine::catalog::TOOL_GROUPS) {
    for (const engine::catalog::ToolSection& section : group.sections) {
      for (const engine::catalog::ToolItem& item : section.items) {
        if (!seen.insert(item.command).second) continue;
        SCOPED_TRACE(item.command);
        const std::string_view id = item.command;
        const std::string_view as = engine::catalog::runs_as(id).value_or(id);
        const engine::commands::CommandSpec* row = engine::commands::command(as);
        if (item.availability.kind != Status::Ready) {
          EXPECT_EQ(row, nullptr);
          EXPECT_EQ(chrome::handler_of(id), nullptr);
          owner.run_command(id);
          EXPECT_EQ(owner.status,
                    "`" + std::string(id) + "` " +
                        (item.availability.kind == Status::Planned ? "is not available in this version"
                                                                   : "needs an AI provider (off by default)"));
          continue;
        }
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(chrome::handler_of(id) != nullptr || chrome::handler_of(as) != nullptr);
        EXPECT_TRUE(owner.command_enabled(*row));
      }
    }
  }

  // The tools that run a feature under another name, on a plain document.
  struct Case {
    std::string_view id;
    std::function<void(const App&)> check;
  };
  const auto comment_tool = [](comments::CommentTool tool) {
    return [tool](const App& a) {
      EXPECT_EQ(a.canvas_tool, (CanvasTool{CanvasTool::Kind::Comment, static_cast<std::uint32_t>(tool)}));
    };
  };
  const auto dialog = [](Dialog::Kind kind) {
    return [kind](const App& a) {
      ASSERT_TRUE(a.dialog);
      EXPECT_EQ(a.dialog->kind, kind);
    };
  };
  const Case cases[] = {
      {"optimize.audit", dialog(Dialog::Kind::AuditSpace)},
      {"js.console", dialog(Dialog::Kind::JsConsole)},
      {"js.document", dialog(Dialog::Kind::DocumentJs)},
      {"edit.attach", comment_tool(comments::CommentTool::Attach)},
      {"comment.cloud", comment_tool(comments::CommentTool::Cloud)},
      {"comment.stamp", [](const App& a) { EXPECT_EQ(a.selected_tool, LeftPanel{"stamp"}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    App app;
    app.open(engine::testing::make_pdf(2));
    app.run_command(c.id);
    EXPECT_FALSE(app.status) << *app.status;
    c.check(app);
  }
  // Without a document the audit asks for one, titled by the tool.
  App app;
  app.run_command("optimize.audit");
  EXPECT_EQ(app.file_dialog, (FileDialogRequest{"Audit space usage", "optimize.audit"}));
}

TEST(Commands, ReadModeHidesTheInspectorPageAndBringsItBack) {
  App app;
  app.open(engine::testing::make_pdf());
  app.choose_right_panel(RightPanel::Bookmarks);
  app.reveals.clear();
  app.execute("view.read_mode");
  EXPECT_EQ(app.mode, Mode::Read);
  EXPECT_FALSE(app.right_panel);
  EXPECT_TRUE(app.reveals.empty());
  app.execute("view.read_mode");
  EXPECT_EQ(app.mode, Mode::AllTools);
  EXPECT_EQ(app.right_panel, RightPanel::Bookmarks);
  EXPECT_EQ(app.reveals, std::vector<Panel>{Panel::inspector});

  // A page chosen in Read mode is the one kept.
  app.switch_mode(Mode::Read);
  app.choose_right_panel(RightPanel::Comments);
  app.switch_mode(Mode::AllTools);
  EXPECT_EQ(app.right_panel, RightPanel::Comments);
  EXPECT_FALSE(app.mode_right_panel);

  // Closing Comments remembers it; closing another page does not.
  app.choose_right_panel(std::nullopt);
  EXPECT_TRUE(app.comments_panel_closed);
  app.choose_right_panel(RightPanel::Pages);
  EXPECT_TRUE(app.comments_panel_closed) << "only choosing Comments again clears it";
  app.comments_panel_closed = false;
  app.choose_right_panel(std::nullopt);
  EXPECT_FALSE(app.comments_panel_closed);

  // A mode chosen for a document opens the tools panel on its tool.
  app.reveals.clear();
  app.docking_left_open = false;
  app.select_mode(Mode::Sign);
  EXPECT_EQ(app.selected_tool.tool, "fill_sign");
  EXPECT_TRUE(app.docking_left_open);
  EXPECT_EQ(app.reveals, std::vector<Panel>{Panel::tools});
}

TEST(Commands, ShortcutLabelsInBothNotationsAndTips) {
  struct Case {
    std::string_view id;
    std::string_view label;
    std::string_view mac;
  };
  const Case cases[] = {
      {"view.read_mode", "Ctrl+H", "⌃⌘H"},
      {"file.save_as", "Ctrl+Shift+S", "⇧⌘S"},
      {"app.preferences", "Ctrl+,", "⌘,"},
  };
  for (const Case& c : cases) {
    const auto& shortcut = engine::commands::command(c.id)->shortcut;
    ASSERT_TRUE(shortcut) << c.id;
    EXPECT_EQ(commands::shortcut_label(*shortcut, false), c.label);
    EXPECT_EQ(commands::shortcut_label(*shortcut, true), c.mac);
  }
  EXPECT_EQ(commands::command_tip("Print ({key})", "print.dialog", false), "Print (Ctrl+P)");
  EXPECT_EQ(commands::command_tip("Print ({key})", "bookmark.from_structure", false), "Print ()");
  EXPECT_EQ(commands::command_tip("Print ({key})", "no.such.command", true), "Print ()");
}

}  // namespace
}  // namespace tavrel::desktop
