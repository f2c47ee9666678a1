// Form preparation in the running program on a virtual X display, driven
// through the control channel: fields placed with the field tools, a radio
// group grown by a second click, a field dragged, one deleted and brought
// back, the properties opened by a double click; the saved file read back
// by qpdf.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "forms/form_window.h"
#include "json/write.h"
#include "test_files.h"
#include "virtual_display.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using testing::Box;
using testing::json_point;
using testing::read_all;
using testing::SavedFields;
using testing::TempDir;
using Window = testing::ControlledWindow;

// Builds a one-page PDF, opens it in the program and works on it only through the control channel.
// Results are checked twice: in the window, through the boxes of the field widgets, and at the end
// in the saved file, through the field rectangles in page points. The page's box in the window
// turns page points into window coordinates, so it has to be current whenever a click or drag is
// aimed. The steps build on each other: the saved rectangles are right only if the earlier drag,
// the undo and the second radio click all took effect.
std::string at(const std::array<double, 2>& p) {
  return R"({"x":)" + std::to_string(p[0]) + R"(,"y":)" + std::to_string(p[1]) + "}";
}

// A box is two opposite corners, x then y, so each coordinate is the mean of two entries: {100,
// 200, 300, 260} gives (200, 230).
std::array<double, 2> centre(const Box& b) { return {(b[0] + b[2]) / 2, (b[1] + b[3]) / 2}; }

TEST(DesktopFormPrepare, PlacesMovesDeletesAndOpensFieldsOnThePage) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  testing::use_folders_of(dir, x);
  const fs::path pdf = dir.path / "letter.pdf";
  // The references 2 0 R and 3 0 R rely on the bodies being numbered from 1 in list order. The
  // page width of 612 is used again for the scale below.
  testing::write_bodies(pdf, {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"});
  Window w(dir, {"--left", "closed", "--zoom", "80", pdf.string()});
  ASSERT_TRUE(w.client) << read_all(dir.path / "out.err");
  w.call("ui.command", R"({"id":"form.prepare"})");
  // The field list beside the page would cover its right part.
  w.call("ui.set", R"({"key":"panel","value":"none"})");
  std::optional<Box> page = testing::page_one(w);
  ASSERT_TRUE(page) << json::write(w.view());
  // Window units per page point. It is computed once, so it holds only while the zoom stays as it
  // was at the start.
  const double scale = ((*page)[2] - (*page)[0]) / 612;
  // Captures the page by reference, so a box read again by the tool step below is used by the next
  // conversion.
  const auto p = [&](double px, double py) { return testing::on_page(*page, px, py); };
  std::string last_command;
  // The side panels may change width as fields come: the page is read
  // again, once it stands still, before each field tool is used.
  const auto tool = [&](const std::string& id) {
    last_command = w.call("ui.command", R"({"id":"form.add.)" + id + R"("})");
    // When no box can be read the previous one stays, so the page is never left empty for the
    // conversions.
    if (auto now = testing::page_one(w)) page = now;
  };

  tool("text");
  w.call("ui.click", at(p(100, 700)));
  ASSERT_EQ(testing::boxes_when(w, "Text1", *page, 1).size(), 1u) << json::write(w.widgets("Text"));
  tool("checkbox");
  w.call("ui.click", at(p(300, 700)));
  ASSERT_EQ(testing::boxes_when(w, "Check Box1", *page, 1).size(), 1u) << last_command;
  tool("list");
  // The drag is only 3 units wide. The saved list is still expected to be 144 by 54 points, the
  // size checked at the end.
  const auto list_from = p(100, 500);
  w.call("ui.drag", R"({"from":)" + json_point(list_from[0], list_from[1]) + R"(,"to":)" +
                        json_point(list_from[0] + 3, list_from[1] + 30) + R"(,"steps":4})");
  ASSERT_EQ(testing::boxes_when(w, "List Box1", *page, 1).size(), 1u) << "the list is placed before the next tool";
  tool("radio");
  w.call("ui.click", at(p(100, 400)));
  ASSERT_EQ(testing::boxes_when(w, "Group1", *page, 1).size(), 1u);
  // The new group is selected: the second radio button joins it.
  tool("radio");
  w.call("ui.click", at(p(150, 400)));
  ASSERT_EQ(testing::boxes_when(w, "Group1", *page, 2).size(), 2u);

  // No further tool step will read the page again, and the drag and clicks below need its place
  // after the last radio button.
  if (auto now = testing::page_one(w)) page = now;
  {
    SCOPED_TRACE("Text1 dragged 50 points to the right");
    const Box before = testing::field_boxes(w, "Text1", *page).at(0);
    const auto from = centre(before);
    w.call("ui.drag", R"({"from":)" + json_point(from[0], from[1]) + R"(,"to":)" +
                          json_point(from[0] + 50 * scale, from[1]) + R"(,"steps":10})");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<Box> moved;
    // Leaves the loop at 40 of the 50 points, so a slightly inexact landing does not use up the 20
    // seconds. The check after the loop is the strict one, within 1.5 points.
    while (std::chrono::steady_clock::now() < deadline) {
      moved = testing::field_boxes(w, "Text1", *page);
      if (moved.size() == 1 && moved[0][0] > before[0] + 40 * scale) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_NEAR(moved[0][0] - before[0], 50 * scale, 1.5 * scale);
  }
  {
    SCOPED_TRACE("Check Box1 deleted, then undone");
    // The click selects the field, which the Delete key then acts on.
    w.call("ui.click", at(centre(testing::field_boxes(w, "Check Box1", *page).at(0))));
    w.key("Delete");
    EXPECT_EQ(testing::boxes_when(w, "Check Box1", *page, 0).size(), 0u);
    w.call("ui.command", R"({"id":"edit.undo"})");
    EXPECT_EQ(testing::boxes_when(w, "Check Box1", *page, 1).size(), 1u);
  }
  {
    SCOPED_TRACE("a double click on Text1 opens its properties");
    const auto target = centre(testing::field_boxes(w, "Text1", *page).at(0));
    json::Value s;
    // Two clicks of the channel may miss the double-click time on a loaded
    // machine: a pair that did is tried again after a pause.
    for (int attempt = 0; attempt < 5 && s["dialog"] != json::Value("FieldProps"); ++attempt) {
      w.call("ui.click", at(target));
      w.call("ui.click", at(target));
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
      while (std::chrono::steady_clock::now() < until) {
        s = w.state();
        if (s["dialog"] == json::Value("FieldProps")) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      // The pause keeps the last click of this pair from counting as the first half of a double
      // click with the next pair.
      if (s["dialog"] != json::Value("FieldProps")) std::this_thread::sleep_for(std::chrono::milliseconds(800));
    }
    EXPECT_EQ(s["dialog"], json::Value("FieldProps")) << json::write(s);
    w.key("Escape");
    // Waits for the dialog to go, so that the save is not asked for while it is still open.
    testing::state_when(w, [](const json::Value& v) { return v["dialog"].is_null(); });
  }

  ASSERT_TRUE(testing::saved(w));
  EXPECT_NE(testing::peer_output({"/usr/bin/qpdf", "--check", pdf.string()}), "failed");
  const SavedFields saved(pdf);
  ASSERT_EQ(saved.widgets.count("Text1"), 1u) << "fields: " << saved.widgets.size();
  // Left, bottom, right, top in page points. The click at (100, 700) set the top left corner and
  // the drag added 50: 150 to 294 across, 678 to 700 up.
  testing::expect_box(SavedFields::rect(saved.widgets.at("Text1").at(0)), {150, 678, 294, 700}, "Text1");
  ASSERT_EQ(saved.widgets.count("Check Box1"), 1u);
  // This field is in the file only because the undo brought it back, at its old place.
  testing::expect_box(SavedFields::rect(saved.widgets.at("Check Box1").at(0)), {300, 686, 314, 700}, "Check Box1");
  ASSERT_EQ(saved.widgets.count("Group1"), 1u);
  const std::vector<json::Value>& radios = saved.widgets.at("Group1");
  ASSERT_EQ(radios.size(), 2u);
  testing::expect_box(SavedFields::rect(radios[0]), {100, 386, 114, 400}, "the first radio button");
  testing::expect_box(SavedFields::rect(radios[1]), {150, 386, 164, 400}, "the second radio button");
  // Collects the names of a button's states other than /Off. Buttons of one group need different
  // names here, or choosing one could not be told from choosing the other.
  const auto exports = [](const json::Value& widget) {
    std::vector<std::string> names;
    if (const json::Object* n = widget["/AP"]["/N"].as_object()) {
      for (const auto& [key, value] : *n) {
        if (key != "/Off") names.push_back(key);
      }
    }
    return names;
  };
  EXPECT_EQ(exports(radios[0]), std::vector<std::string>{"/Choice1"});
  EXPECT_EQ(exports(radios[1]), std::vector<std::string>{"/Choice2"});
  // Without this flag the loop would pass silently when no field name starts with "List".
  bool list_found = false;
  for (const auto& [name, widgets] : saved.widgets) {
    if (name.starts_with("List")) {
      list_found = true;
      testing::expect_box(SavedFields::rect(widgets.at(0)), {100, 446, 244, 500}, name);
    }
  }
  EXPECT_TRUE(list_found);
}

}  // namespace
}  // namespace tavrel::desktop
