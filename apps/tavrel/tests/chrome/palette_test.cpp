// The command palette: its candidates and their ranking, the cut to 12,
// enablement, and how it closes (Escape, a press outside, a choice).
#include <gtest/gtest.h>

#include "chrome/palette.h"
#include "combine/list/model.h"
#include "engine/catalog.h"
#include "recording_app.h"
#include "ui/i18n.h"

namespace tavrel::desktop {
namespace {

namespace commands = engine::commands;
using testing::open_tab;
using testing::RecordingApp;
using testing::start;
using testing::start_quickly;

const palette::Candidate* find(const std::vector<palette::Candidate>& list, std::string_view command) {
  for (const auto& c : list) {
    if (c.second.command == command) return &c;
  }
  return nullptr;
}

// The labels of the palette's rows as drawn in the last frame.
std::vector<std::string> drawn_rows(const ui::Harness& h) {
  std::vector<std::string> out;
  for (const ui::AccessNode& n : h.access_tree().nodes) {
    if (n.role == ui::Role::ListItem && n.label) out.push_back(*n.label);
  }
  return out;
}

TEST(Palette, AnEmptyQueryListsTheFirstTwelveUsableCommandsInTableOrder) {
  std::vector<std::string> expected;
  for (const commands::CommandSpec& spec : commands::table()) {
    if (expected.size() < 12 && commands::is_enabled(spec, nullptr)) expected.push_back(std::string(spec.label));
  }
  ui::Harness h({1200, 800});
  RecordingApp app;
  start_quickly(h, app);
  const auto list = palette::candidates(app, "  ");
  ASSERT_EQ(list.size(), 12u);
  std::vector<std::string> labels;
  for (const auto& [score, hit] : list) {
    EXPECT_EQ(score, 0u);
    EXPECT_TRUE(hit.enabled);
    labels.push_back(hit.label);
  }
  EXPECT_EQ(labels, expected);
  EXPECT_EQ(list[0].second.hint, "Ctrl+O");
  EXPECT_EQ(list[1].second.hint, "File");

  app.palette_open = true;
  for (int i = 0; i < 3; ++i) h.frame(app);
  EXPECT_EQ(drawn_rows(h), expected);
  ASSERT_TRUE(h.node("Search tools and commands…"));
  EXPECT_TRUE(h.ctx().text_field_focused()) << "the search field takes the keys";
}

TEST(Palette, AnIdMatchRanksFiftyBehindLabelMatches) {
  RecordingApp app;
  const auto by_id = palette::candidates(app, "File.Save");
  ASSERT_EQ(by_id.size(), 2u);
  EXPECT_EQ(by_id[0].second.command, "file.save");
  EXPECT_EQ(by_id[0].first, 50u);
  EXPECT_EQ(by_id[1].second.command, "file.save_as");
  EXPECT_FALSE(by_id[0].second.enabled) << "no document";

  // Sorted by score, usable rows first among equals; label matches (the
  // label holds the query) below 50, id matches from 50.
  for (std::string_view query : {"save", "page", "rot", "e", "xlsx", "comment"}) {
    const auto list = palette::candidates(app, query);
    EXPECT_LE(list.size(), 12u);
    for (std::size_t i = 1; i < list.size(); ++i) {
      const auto& [a, ha] = list[i - 1];
      const auto& [b, hb] = list[i];
      EXPECT_TRUE(a < b || (a == b && (ha.enabled || !hb.enabled))) << query << " row " << i;
    }
    // A row's score is its label's (one more for a catalogue item), else
    // its id's 50 more.
    for (const auto& [score, hit] : list) {
      const auto by_label = palette::score(hit.label, query);
      if (!by_label) continue;
      const bool item = hit.tool.has_value() && hit.command.has_value();
      EXPECT_EQ(score, *by_label + (item ? 1u : 0u)) << query << ": " << hit.label;
    }
  }
  EXPECT_TRUE(palette::candidates(app, "no such thing at all").empty());
  EXPECT_EQ(palette::score("Rotate pages", "pages"), 7u);
  EXPECT_EQ(palette::score("Anything", ""), 0u);
  EXPECT_EQ(palette::score("İstanbul", "istanbul"), 0u) << "the search folding";
}

TEST(Palette, ScoresOffsetsThenCharactersInOrderAndWordsOnlyRightToLeft) {
  struct Case {
    std::string_view lang;
    std::string text;
    std::string_view query;
    std::optional<std::uint32_t> score;
  };
  const Case cases[] = {
      // Characters in order, gaps allowed, rank after any offset below 100.
      {"en", "Rotate pages", "rtp", 100},
      {"en", std::string(120, 'x') + "find", "find", 120},
      {"en", "Rotate pages", "ptr", std::nullopt},
      // Several words each found: only under a right-to-left interface.
      {"en", "Rotate pages", "pages rot", std::nullopt},
      {"ar", "Rotate pages", "pages rot", 0},
      {"en", "Rotate pages", "rot pages", 100},
      {"ar", "Rotate pages", "pages zz", std::nullopt},
  };
  for (const Case& c : cases) {
    ui::i18n::set_current(*ui::i18n::Lang::from_code(c.lang));
    EXPECT_EQ(palette::score(c.text, c.query), c.score) << c.lang << " " << c.text << " / " << c.query;
  }
  ui::i18n::set_current(ui::i18n::english());

  RecordingApp app;
  const auto by_id = palette::candidates(app, "palette");
  ASSERT_FALSE(by_id.empty());
  EXPECT_EQ(by_id[0].first, 55u);
  EXPECT_EQ(by_id[0].second.label, "Find tools and commands…");
}

TEST(Palette, NothingMatchingSaysSoAndEnterRunsNothing) {
  ui::Harness h({1200, 800});
  RecordingApp app;
  start_quickly(h, app);
  app.palette_open = true;
  app.palette_query = "zzz";
  for (int i = 0; i < 3; ++i) h.frame(app);
  EXPECT_TRUE(h.node("No matching tools"));
  EXPECT_TRUE(drawn_rows(h).empty());
  h.key(ui::Key::Enter);
  h.frame(app);
  h.frame(app);
  EXPECT_TRUE(app.palette_open);
  EXPECT_TRUE(app.commands_run.empty());
}

// Runs what the palette chooses as the window does.
struct RunningApp : RecordingApp {
  void run_command(std::string_view id) override { TavrelApp::run_command(id); }
};

TEST(Palette, APlannedItemOpensItsToolAndSaysItIsNotAvailable) {
  ui::Harness h({1200, 800});
  RunningApp app;
  start_quickly(h, app);
  app.palette_open = true;
  app.palette_query = "Spreadsheet";
  for (int i = 0; i < 3; ++i) h.frame(app);
  const ui::AccessNode* row = nullptr;
  for (const ui::AccessNode& n : h.access_tree().nodes) {
    if (n.role == ui::Role::ListItem && n.label == "Spreadsheet (.xlsx)") row = &n;
  }
  ASSERT_TRUE(row);
  EXPECT_TRUE(row->disabled) << "planned";
  EXPECT_EQ(row->description, "Not available in this version");
  h.access_request(ui::Id{row->id}, ui::AccessAction::Click);
  h.frame(app);
  EXPECT_EQ(app.selected_tool.tool, "export");
  EXPECT_TRUE(app.docking_left_open);
  EXPECT_EQ(app.status.value_or(""), "`export.xlsx` is not available in this version");
}

TEST(Palette, UndoFollowsTheCombinePageAndTheCoverPageTheTwoPageLayout) {
  RecordingApp app;
  app.combine->open = true;
  app.combine->shown = true;
  auto enabled = [&](std::string_view query, std::string_view id) {
    const auto list = palette::candidates(app, query);
    const palette::Candidate* c = find(list, id);
    EXPECT_TRUE(c) << id;
    return c != nullptr && c->second.enabled;
  };
  EXPECT_FALSE(enabled("undo", "edit.undo"));
  app.combine->undo.emplace_back();
  EXPECT_TRUE(enabled("undo", "edit.undo"));
  EXPECT_FALSE(enabled("redo", "edit.redo"));
  app.combine->redo.resize(2);
  EXPECT_TRUE(enabled("redo", "edit.redo"));
  // The combine page's lists stand for Undo and Redo only.
  EXPECT_FALSE(enabled("revert", "file.revert"));

  *app.combine = {};
  EXPECT_FALSE(enabled("cover page", "view.layout.cover")) << "no document";
  // A tool that runs as a command follows that command's rule.
  EXPECT_FALSE(enabled("audit space", "optimize.audit")) << "no document";
  const std::size_t tab = open_tab(app, "a.pdf");
  EXPECT_TRUE(enabled("audit space", "optimize.audit"));
  EXPECT_FALSE(enabled("cover page", "view.layout.cover"));
  app.tabs[tab].layout = PageLayout::TwoUp;
  EXPECT_TRUE(enabled("cover page", "view.layout.cover"));
  EXPECT_TRUE(enabled("file.save", "file.save"));
}

TEST(Palette, EscapeKeepsTheQueryAndAPressOutsideClearsIt) {
  ui::Harness h({1200, 800});
  RecordingApp app;
  start_quickly(h, app);
  app.palette_open = true;
  app.palette_query = "rot";
  for (int i = 0; i < 3; ++i) h.frame(app);
  const ui::AccessNode* field = h.node("Search tools and commands…");
  ASSERT_TRUE(field && field->bounds);
  EXPECT_EQ(field->value, "rot");
  const ui::Rect inside = *field->bounds;
  EXPECT_GE(inside.min.y, 96) << "96 points below the top";
  for (const ui::AccessNode& n : h.access_tree().nodes) {
    if (n.role != ui::Role::ListItem) continue;
    EXPECT_FLOAT_EQ(n.bounds->center().x, 600) << "centred";
    EXPECT_FLOAT_EQ(n.bounds->width(), 560);
  }

  h.key(ui::Key::Escape);
  h.frame(app);
  EXPECT_FALSE(app.palette_open);
  EXPECT_EQ(app.palette_query, "rot");
  EXPECT_FALSE(h.node("Search tools and commands…"));

  app.palette_open = true;
  for (int i = 0; i < 3; ++i) h.frame(app);
  // A press inside (on the search field) keeps it open.
  h.move_pointer(inside.center());
  h.press();
  h.frame(app);
  h.release();
  h.frame(app);
  EXPECT_TRUE(app.palette_open);
  h.move_pointer({5, 790});
  h.press();
  h.frame(app);
  EXPECT_FALSE(app.palette_open);
  EXPECT_EQ(app.palette_query, "");
  EXPECT_TRUE(app.executed.empty());
}

// A query set from outside while the palette is open (and its field holds
// the keyboard) replaces what the field shows, and Escape keeps the last
// one: the field's own copy of the first query must not win.
TEST(Palette, AQuerySetWhileOpenTakesAndEscapeKeepsTheLast) {
  ui::Harness h({1200, 800});
  RecordingApp app;
  start_quickly(h, app);
  ASSERT_TRUE(app.set_option("palette", "rot"));
  for (int i = 0; i < 3; ++i) h.frame(app);
  for (const std::string_view query : {"crop", "split"}) {
    ASSERT_TRUE(app.set_option("palette", query));
    for (int i = 0; i < 3; ++i) h.frame(app);
    EXPECT_EQ(app.palette_query, query);
    const ui::AccessNode* field = h.node("Search tools and commands…");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->value, query);
  }
  // The field keeps the keyboard, the query selected as on opening, so
  // what is typed replaces it.
  h.type("sign");
  h.frame(app);
  h.frame(app);
  EXPECT_EQ(app.palette_query, "sign");
  h.key(ui::Key::Escape);
  h.frame(app);
  EXPECT_FALSE(app.palette_open);
  EXPECT_EQ(app.palette_query, "sign");
  // Opened again, it shows the last query.
  app.palette_open = true;
  for (int i = 0; i < 3; ++i) h.frame(app);
  const ui::AccessNode* field = h.node("Search tools and commands…");
  ASSERT_TRUE(field);
  EXPECT_EQ(field->value, "sign");
}

TEST(Palette, ChoosingARowShowsItsToolAndRunsItsCommand) {
  struct Row {
    std::string_view query;
    std::string_view label;
    std::string_view runs;
    std::optional<std::string> tool;
  };
  const Row rows[] = {
      // A catalogue item that is not a command (planned, so not usable):
      // its tool shows and its id runs, which says it is not available.
      {"spreadsheet", "Spreadsheet (.xlsx)", "export.xlsx", "export"},
      // An item that is also a command is listed once, as the command.
      {"header_footer", "Add header & footer…", "edit.header_footer", std::nullopt},
      // A tool shows in the tools panel and runs nothing.
      {"organize pages", "Organize pages", std::string_view(), "organize"},
  };
  for (const Row& row : rows) {
    ui::Harness h({1200, 800});
    RecordingApp app;
    app.docking_left_open = false;
    start_quickly(h, app);
    app.palette_open = true;
    app.palette_query = std::string(row.query);
    for (int i = 0; i < 3; ++i) h.frame(app);
    const ui::AccessNode* node = nullptr;
    for (const ui::AccessNode& n : h.access_tree().nodes) {
      if (n.role == ui::Role::ListItem && n.label == row.label && !node) node = &n;
    }
    ASSERT_TRUE(node) << row.label;
    h.access_request(ui::Id{node->id}, ui::AccessAction::Click);
    h.frame(app);
    EXPECT_FALSE(app.palette_open) << row.label;
    EXPECT_EQ(app.palette_query, "");
    EXPECT_EQ(app.commands_run,
              row.runs.empty() ? std::vector<std::string>{} : std::vector<std::string>{std::string(row.runs)});
    EXPECT_EQ(app.selected_tool.tool, row.tool);
    EXPECT_EQ(app.docking_left_open, row.tool.has_value());
  }
  RecordingApp app;
  for (const auto& [score, hit] : palette::candidates(app, "header and footer")) {
    EXPECT_NE(hit.label, "Header and footer") << "listed only as its command";
  }
}

}  // namespace
}  // namespace tavrel::desktop
