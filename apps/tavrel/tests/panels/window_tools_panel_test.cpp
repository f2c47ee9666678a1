// The tools panel in the running program on a virtual X display, driven by
// the console program's `ui` client over a document with one redaction
// mark: the short and full list, each group's pane with no milestone and
// the notice only where the group is not available, the Space Audit opened
// from its row, a planned row's status, the Fill & Sign rows, the mark
// count, and the stamp tiles arming their stamps.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "annot/kinds.h"
#include "cli_client.h"
#include "engine/catalog.h"
#include "engine_fixture.h"
#include "json/read.h"
#include "running_program.h"
#include "test_files.h"
#include "virtual_display.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using testing::CliRun;
using testing::read_all;
using testing::TempDir;
using testing::ui;

void write_pdf(const fs::path& path) {
  const cos::SharedBuffer pdf =
      engine::testing::pdf_of({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>",
                               "<< /Type /Annot /Subtype /Redact /Rect [72 600 300 640] >>"},
                              "/Root 1 0 R");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(pdf->data()), static_cast<std::streamsize>(pdf->size()));
}

json::Value state_of(const fs::path& control) {
  auto parsed = json::parse(ui(control, {"state"}).out);
  return parsed ? std::move(*parsed) : json::Value();
}

// The buttons of the last frame, in the tree's order: (label, id).
std::vector<std::pair<std::string, std::string>> buttons(const fs::path& control) {
  std::vector<std::pair<std::string, std::string>> out;
  const auto parsed = json::parse(ui(control, {"inspect", "role=button", "limit=2000"}).out);
  const json::Array* list = parsed ? (*parsed)["widgets"].as_array() : nullptr;
  if (list == nullptr) return out;
  for (const json::Value& w : *list) {
    const std::string* label = w["label"].as_string();
    const json::Value& id = w["id"];
    const std::string* id_text = id.as_string();
    const auto id_number = id.as_u64();
    if (label == nullptr) continue;
    out.emplace_back(*label, id_text ? *id_text : std::to_string(id_number.value_or(0)));
  }
  return out;
}

std::size_t group_rows(const fs::path& control) {
  // Each title once: the canvas's quick bar has a "Fill & Sign" button too.
  std::set<std::string> titles;
  for (const auto& [label, id] : buttons(control)) {
    for (const engine::catalog::ToolGroup& g : engine::catalog::TOOL_GROUPS) {
      if (label == g.title) titles.insert(label);
    }
  }
  return titles.size();
}

bool shows(const fs::path& control, const std::string& text) {
  const auto parsed = json::parse(ui(control, {"inspect", "query=" + text}).out);
  const json::Array* list = parsed ? (*parsed)["widgets"].as_array() : nullptr;
  if (list == nullptr) return false;
  for (const json::Value& w : *list) {
    if (w["label"] == json::Value(text)) return true;
  }
  return false;
}

// The widgets whose label, value or description holds `text`, any case.
std::size_t matches(const fs::path& control, const std::string& text) {
  const auto parsed = json::parse(ui(control, {"inspect", "query=" + text, "limit=2000"}).out);
  const json::Array* list = parsed ? (*parsed)["widgets"].as_array() : nullptr;
  return list == nullptr ? std::size_t(-1) : list->size();
}

// A widget labelled `label` that can be used.
bool enabled(const fs::path& control, const std::string& label) {
  const auto parsed = json::parse(ui(control, {"inspect", "query=" + label}).out);
  const json::Array* list = parsed ? (*parsed)["widgets"].as_array() : nullptr;
  if (list == nullptr) return false;
  for (const json::Value& w : *list) {
    if (w["label"] == json::Value(label) && w["enabled"] == json::Value(true)) return true;
  }
  return false;
}

bool soon(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return false;
}

TEST(DesktopToolsPanel, ListsGroupsShowsPanesAndArmsStamps) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  testing::use_folders_of(dir, x);
  const fs::path pdf = dir.path / "marked.pdf";
  write_pdf(pdf);
  const fs::path control = dir.path / "control.json";
  const pid_t window = testing::start({"--control", control.string(), pdf.string()}, dir.path, dir.path / "out");
  ASSERT_TRUE(testing::wait_for_control_file(control)) << read_all(dir.path / "out.err");
  ASSERT_EQ(ui(control, {"resize", "width=1200", "height=1100"}).code, 0);

  ASSERT_TRUE(soon([&] { return group_rows(control) == 14; })) << group_rows(control);
  ASSERT_EQ(ui(control, {"click", "label=View more"}).code, 0);
  EXPECT_TRUE(soon([&] { return group_rows(control) == 23; })) << group_rows(control);
  ASSERT_EQ(ui(control, {"click", "label=View less"}).code, 0);
  EXPECT_TRUE(soon([&] { return group_rows(control) == 14; })) << group_rows(control);

  // No text of the panel names a milestone: not the list, not a group's
  // pane; a group whose tools all work has no notice.
  constexpr std::string_view kNotice = "Not available in this version. Items marked Ready work today.";
  ASSERT_EQ(ui(control, {"click", "label=View more"}).code, 0);
  EXPECT_TRUE(soon([&] { return group_rows(control) == 23; }));
  EXPECT_EQ(matches(control, "milestone"), 0u);
  for (const engine::catalog::ToolGroup& g : engine::catalog::TOOL_GROUPS) {
    SCOPED_TRACE(g.id);
    ASSERT_EQ(ui(control, {"set", "key=tool", "value=" + std::string(g.id)}).code, 0);
    // The pane is drawn once its first row, or its title, is there.
    const std::string_view first = g.sections.front().items.front().label;
    const std::string shown(g.id != "stamp" && g.id != "measure" ? first : g.title);
    const bool planned = g.availability.kind == engine::catalog::Availability::Kind::Planned;
    EXPECT_TRUE(soon([&] { return shows(control, shown) && shows(control, std::string(kNotice)) == planned; }));
    EXPECT_EQ(matches(control, "milestone"), 0u);
  }

  // The Space Audit opens from the tools panel.
  ASSERT_EQ(ui(control, {"set", "key=tool", "value=compress"}).code, 0);
  ASSERT_TRUE(soon([&] { return enabled(control, "Audit space usage"); }));
  const CliRun audit = ui(control, {"click", "label=Audit space usage"});
  ASSERT_EQ(audit.code, 0) << audit.err;
  EXPECT_TRUE(soon([&] { return state_of(control)["dialog"] == json::Value("AuditSpace"); }))
      << json::write(state_of(control));
  EXPECT_TRUE(soon([&] { return shows(control, "Total"); }));
  ASSERT_EQ(ui(control, {"key", "key=Escape"}).code, 0);
  EXPECT_TRUE(soon([&] { return state_of(control)["dialog"].is_null(); })) << json::write(state_of(control));

  ASSERT_EQ(ui(control, {"set", "key=tool", "value=export"}).code, 0);
  ASSERT_TRUE(soon([&] { return shows(control, "Spreadsheet (.xlsx)"); }));
  const CliRun xlsx = ui(control, {"click", "label=Spreadsheet (.xlsx)"});
  ASSERT_EQ(xlsx.code, 0) << xlsx.err;
  EXPECT_TRUE(soon([&] {
    return state_of(control)["notice"] == json::Value("`export.xlsx` is not available in this version");
  })) << json::write(state_of(control));

  ASSERT_EQ(ui(control, {"set", "key=tool", "value=fill_sign"}).code, 0);
  const std::vector<std::string> fill = {"Add text", "Checkmark", "Cross", "Dot", "Line", "Date"};
  std::vector<std::string> rows;
  EXPECT_TRUE(soon([&] {
    rows.clear();
    for (const auto& [label, id] : buttons(control)) {
      for (const engine::catalog::ToolSection& s : engine::catalog::group("fill_sign")->sections) {
        for (const engine::catalog::ToolItem& item : s.items) {
          if (label == item.label) rows.push_back(label);
        }
      }
    }
    return rows == fill;
  })) << rows.size();

  ASSERT_EQ(ui(control, {"set", "key=tool", "value=redact"}).code, 0);
  EXPECT_TRUE(soon([&] { return shows(control, "1 mark"); }));

  ASSERT_EQ(ui(control, {"set", "key=tool", "value=stamp"}).code, 0);
  // Dynamic, Sign Here, then Standard Business.
  std::vector<std::string> tiles;
  for (const int k : {17, 18, 19, 20, 21, 12, 13, 14, 15, 16, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}) {
    tiles.emplace_back(annot::StampKind::all()[k].text());
  }
  std::vector<std::pair<std::string, std::string>> shown;
  EXPECT_TRUE(soon([&] {
    shown.clear();
    for (const auto& b : buttons(control)) {
      if (std::find(tiles.begin(), tiles.end(), b.first) != tiles.end()) shown.push_back(b);
    }
    return shown.size() == tiles.size();
  })) << shown.size();
  ASSERT_EQ(shown.size(), tiles.size());
  for (std::size_t i = 0; i < tiles.size(); ++i) EXPECT_EQ(shown[i].first, tiles[i]) << i;
  for (const auto& [index, quick] :
       {std::pair<std::size_t, std::string>{0, "stamp-dynapproved"}, {10, "stamp-approved"}}) {
    const CliRun clicked = ui(control, {"click", "id=" + shown[index].second});
    ASSERT_EQ(clicked.code, 0) << clicked.err;
    EXPECT_TRUE(soon([&] { return state_of(control)["quick_tool"] == json::Value(quick); }))
        << json::write(state_of(control));
  }

  ::kill(window, SIGTERM);
  testing::finish(window);
}

}  // namespace
}  // namespace tavrel::desktop
