// The inspector's Fields page and shared field properties in the running
// program on a virtual X display, driven through the control channel:
// three rows selected, their properties changed in one dialog, a field
// moved later in the tab order, and the saved file read back by qpdf; and
// one change of 5,000 check boxes, made while the window goes on answering.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "forms/form_window.h"
#include "json/write.h"
#include "test_files.h"
#include "virtual_display.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using testing::read_all;
using testing::TempDir;
using Window = testing::ControlledWindow;

// The widget of that label and role once it is on screen (20 seconds at
// most); the one nearest the window's right edge when `rightmost`, else
// the topmost.
json::Value widget_when(Window& w, const std::string& label, std::string_view role, bool rightmost = false) {
  // Stays null when the time runs out, so callers can tell a missing widget by `is_null()`.
  json::Value found;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    const json::Value list = w.widgets(label);
    double best = 0;
    if (const json::Array* all = list.as_array()) {
      for (const json::Value& n : *all) {
        const json::Array* r = n["rect"].as_array();
        // Label and role are both compared exactly: the dialogs show one label on a check box and
        // on a drop-down, and only the role tells them apart. A node without a rect is passed
        // over, so a found node has one for `centre_of` to read.
        if (n["label"] != json::Value(label) || n["role"] != json::Value(std::string(role)) || r == nullptr) continue;
        // One "largest key wins" test serves both orders. The topmost widget has the smallest y,
        // so y is negated: tops at 40 and 100 give keys -40 and -100, and the one at 40 wins.
        const double key = rightmost ? (*r)[0].as_f64().value_or(0) : -(*r)[1].as_f64().value_or(0);
        // The first match is taken whatever its key, since negated keys lie below the initial
        // `best` of 0. On a tie the earlier one in the list stays.
        if (found.is_null() || key > best) {
          found = n;
          best = key;
        }
      }
    }
    if (!found.is_null()) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  return found;
}

std::string centre_of(const json::Value& node) {
  const json::Array& r = *node["rect"].as_array();
  const double x = ((r[0].as_f64().value_or(0)) + (r[2].as_f64().value_or(0))) / 2;
  const double y = ((r[1].as_f64().value_or(0)) + (r[3].as_f64().value_or(0))) / 2;
  return testing::json_point(x, y);
}

void click_id(Window& w, const json::Value& node) {
  // A null node from a timed-out `widget_when` has no id and is reported here. The assertion
  // leaves only this helper; the calling test goes on to its next step.
  ASSERT_TRUE(node["id"].as_string());
  w.call("ui.click", R"({"id":")" + *node["id"].as_string() + R"("})");
}

TEST(DesktopBulkFields, ThreeRowsShareOneDialogAndAFieldMovesLater) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  testing::use_folders_of(dir, x);
  const fs::path pdf = dir.path / "form.pdf";
  // The body at index i is object i + 1: catalog 1, page tree 2, page 3. The fields appended below
  // become objects 4 to 7, the numbers that /Fields and /Annots already name.
  std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R 7 0 R] >> >>",
                                  "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 5 0 R 6 0 R "
                                  "7 0 R] /Tabs /R >>"};
  for (const char* name : {"A", "B", "C", "D"}) {
    // A sits at y 600, B at 540, C at 480 and D at 420, so row order from the top is also the
    // order of /Annots before the move.
    const int y = 600 - 60 * (name[0] - 'A');
    bodies.push_back("<< /Type /Annot /Subtype /Widget /T (" + std::string(name) + ") /FT /Tx /Rect [100 " +
                     std::to_string(y) + " 300 " + std::to_string(y + 30) + "] /P 3 0 R /DA (/Helv 12 Tf 0 g) >>");
  }
  testing::write_bodies(pdf, bodies);
  Window w(dir, {"--left", "closed", "--zoom", "60", pdf.string()});
  ASSERT_TRUE(w.client) << read_all(dir.path / "out.err");
  w.call("ui.command", R"({"id":"form.prepare"})");
  w.call("ui.set", R"({"key":"panel","value":"fields"})");

  // The inspector's rows lie right of the page's widget boxes.
  click_id(w, widget_when(w, "A", "Button", true));
  for (const char* name : {"B", "C"}) {
    const std::string at = centre_of(widget_when(w, name, "Button", true));
    // A one-step drag that starts and ends at the same point acts as a click with Shift held,
    // adding the row to the selection that the plain click on A began.
    w.call("ui.drag", R"({"from":)" + at + R"(,"to":)" + at + R"(,"steps":1,"modifiers":["shift"]})");
  }
  ASSERT_FALSE(widget_when(w, "3 selected", "Label").is_null()) << json::write(w.widgets("selected"));
  click_id(w, widget_when(w, "Properties…", "Button"));
  const json::Value s =
      testing::state_when(w, [](const json::Value& v) { return v["dialog"] == json::Value("BulkFieldProps"); });
  ASSERT_EQ(s["dialog"], json::Value("BulkFieldProps")) << json::write(s);
  EXPECT_FALSE(widget_when(w, "3 fields selected", "Label").is_null());
  click_id(w, widget_when(w, "Read Only", "CheckBox"));
  click_id(w, widget_when(w, "Read Only", "ComboBox"));
  click_id(w, widget_when(w, "Yes", "ListItem"));
  click_id(w, widget_when(w, "OK", "Button"));
  // The dialog has to be gone before the Fields page is used again and the file saved.
  const json::Value closed = testing::state_when(w, [](const json::Value& v) { return v["dialog"].is_null(); });
  EXPECT_TRUE(closed["dialog"].is_null()) << json::write(closed);

  // A's arrow is the topmost one.
  click_id(w, widget_when(w, "Later in tab order", "Button"));
  ASSERT_TRUE(testing::saved(w));
  const testing::SavedFields saved(pdf);
  for (const char* name : {"A", "B", "C", "D"}) {
    ASSERT_EQ(saved.widgets.count(name), 1u) << name;
    // Field and widget are one dictionary here, so /Ff is found on the widget. Bit 1 is ReadOnly.
    // D was left out of the selection, and a missing /Ff counts as 0, so D passes with no entry at
    // all.
    const auto ff = static_cast<std::uint32_t>(saved.widgets.at(name).front()["/Ff"].as_f64().value_or(0));
    EXPECT_EQ((ff & 1) != 0, name[0] != 'D') << name;
  }
  const json::Value& page = saved.objects.at("obj:3 0 R");
  // A is object 4 and B object 5: moving A one place later turns 4 5 6 7 into 5 4 6 7.
  EXPECT_EQ(json::write(page["/Annots"]), R"(["5 0 R","4 0 R","6 0 R","7 0 R"])");
  // With /Tabs /R still in place a viewer would go by rows, where A comes first whatever /Annots
  // says.
  EXPECT_TRUE(page["/Tabs"].is_null());
}

// 5,000 check boxes of three widgets each with the Check style: the first
// widget of each on page 1 (a grid of 100 by 50), the other two on page 2.
std::vector<std::string> check_box_grid() {
  constexpr int kFields = 5000;
  std::vector<std::string> bodies(4);
  std::string fields;
  std::array<std::string, 2> annots;
  for (int f = 0; f < kFields; ++f) {
    // Objects 1 to 4 are the catalog, the page tree and two pages. Each field then takes four
    // numbers, its own and its three widgets': field 0 is 5 with widgets 6 to 8, field 1 is 9, and
    // the last is 20001.
    const int num = 5 + 4 * f;
    fields += std::to_string(num) + " 0 R ";
    std::string widgets;
    for (int k = 0; k < 3; ++k) {
      // `n` is the cell on the page. Page 1 holds one widget per field, so n is f; page 2 holds
      // two, so field 3 takes cells 6 and 7, and the last field 9998 and 9999.
      const int page = k == 0 ? 0 : 1, n = k == 0 ? f : 2 * f + k - 1;
      const int x = 4 + 6 * (n % 100), y = 20 + 7 * (n / 100 % 100);
      const std::string ref = std::to_string(num + 1 + k) + " 0 R ";
      widgets += ref;
      annots[static_cast<std::size_t>(page)] += ref;
      // Growing to the widget's own number makes `back()` that object. For the first widget this
      // adds two slots, the earlier one kept for the field, whose body needs the finished /Kids
      // list.
      bodies.resize(static_cast<std::size_t>(num + 1 + k));
      bodies.back() = "<< /Type /Annot /Subtype /Widget /Parent " + std::to_string(num) + " 0 R /P " +
                      std::to_string(3 + page) + " 0 R /Rect [" + std::to_string(x) + " " + std::to_string(y) + " " +
                      std::to_string(x + 4) + " " + std::to_string(y + 5) + "] /MK << /CA (4) >> /AS /Off >>";
    }
    bodies[static_cast<std::size_t>(num - 1)] =
        "<< /FT /Btn /T (c" + std::to_string(f) + ") /V /Off /Kids [" + widgets + "] >>";
  }
  // Written last, since /Fields and both /Annots lists are complete only after the loop.
  bodies[0] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + fields + "] /DA (/Helv 0 Tf 0 g) >> >>";
  bodies[1] = "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>";
  for (std::size_t p = 0; p < 2; ++p)
    bodies[2 + p] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots[p] + "] >>";
  return bodies;
}

// The caption of every widget of the saved file's check boxes, counted.
std::map<std::string, std::size_t> captions(const fs::path& pdf) {
  std::map<std::string, std::size_t> counts;
  const testing::SavedFields saved(pdf);
  // One name holds several widgets, so the count is of widgets, not fields. A widget without a
  // caption is counted under the empty string and so shows up as an extra entry in the comparisons
  // below.
  for (const auto& [name, widgets] : saved.widgets)
    for (const json::Value& widget : widgets) ++counts[testing::listed_text(widget["/MK"]["/CA"])];
  return counts;
}

TEST(DesktopBulkFields, FiveThousandFieldsChangeWhileTheWindowAnswers) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  testing::use_folders_of(dir, x);
  const fs::path pdf = dir.path / "boxes.pdf";
  testing::write_bodies(pdf, check_box_grid());
  Window w(dir, {"--left", "closed", "--zoom", "60", pdf.string()});
  ASSERT_TRUE(w.client) << read_all(dir.path / "out.err");
  w.call("ui.command", R"({"id":"form.prepare"})");
  w.call("ui.set", R"({"key":"panel","value":"none"})");
  ASSERT_TRUE(testing::page_one(w));
  w.call("ui.key", R"({"key":"A","modifiers":["command"]})");
  w.call("ui.command", R"({"id":"form.field.properties"})");
  const json::Value open =
      testing::state_when(w, [](const json::Value& v) { return v["dialog"] == json::Value("BulkFieldProps"); });
  ASSERT_EQ(open["dialog"], json::Value("BulkFieldProps")) << json::write(open);
  // The count is of fields: the three widgets of a check box, on two pages, make one.
  EXPECT_FALSE(widget_when(w, "5000 fields selected", "Label").is_null());
  click_id(w, widget_when(w, "Options", "Tab"));
  click_id(w, widget_when(w, "Button Style:", "CheckBox"));
  click_id(w, widget_when(w, "Button Style:", "ComboBox"));
  click_id(w, widget_when(w, "Star", "ListItem"));
  click_id(w, widget_when(w, "OK", "Button"));

  // Each state asked for while the change runs is answered, and says so.
  std::size_t running = 0;
  // The predicate also serves as a probe: it sees the states fetched while waiting and counts
  // those that carry the progress label. The dialog stays in the state until the change is done,
  // which is what ends the wait.
  const json::Value closed = testing::state_when(w, [&](const json::Value& v) {
    if (v["progress"]["label"] == json::Value("Changing the properties of 5000 fields…")) ++running;
    return v["dialog"].is_null();
  });
  ASSERT_TRUE(closed["dialog"].is_null()) << json::write(closed);
  EXPECT_GT(running, 0u) << "no state was answered while the change ran";
  EXPECT_TRUE(closed["progress"].is_null()) << json::write(closed);

  ASSERT_TRUE(testing::saved(w));
  // Comparing the whole map checks that 5,000 times 3 widgets have the new caption and that no
  // other caption is left, on either page.
  EXPECT_EQ(captions(pdf), (std::map<std::string, std::size_t>{{"H", 15000}}));
  // One undo takes every field back.
  w.call("ui.command", R"({"id":"edit.undo"})");
  // Saved again over the same file, so that qpdf reads the document as it is after the undo.
  ASSERT_TRUE(testing::saved(w));
  EXPECT_EQ(captions(pdf), (std::map<std::string, std::size_t>{{"4", 15000}}));
}

}  // namespace
}  // namespace tavrel::desktop
