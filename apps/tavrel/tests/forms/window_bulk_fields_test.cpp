// The inspector's Fields page and shared field properties in the running
// program on a virtual X display, driven through the control channel:
// three rows selected, their properties changed in one dialog, a field
// moved later in the tab order, and the saved file read back by qpdf.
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
using testing::read_all;
using testing::TempDir;
using Window = testing::ControlledWindow;

// The widget of that label and role once it is on screen (20 seconds at
// most); the one nearest the window's right edge when `rightmost`, else
// the topmost.
json::Value widget_when(Window& w, const std::string& label, std::string_view role, bool rightmost = false) {
  json::Value found;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    const json::Value list = w.widgets(label);
    double best = 0;
    if (const json::Array* all = list.as_array()) {
      for (const json::Value& n : *all) {
        const json::Array* r = n["rect"].as_array();
        if (n["label"] != json::Value(label) || n["role"] != json::Value(std::string(role)) || r == nullptr) continue;
        const double key = rightmost ? (*r)[0].as_f64().value_or(0) : -(*r)[1].as_f64().value_or(0);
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
  ASSERT_TRUE(node["id"].as_string());
  w.call("ui.click", R"({"id":")" + *node["id"].as_string() + R"("})");
}

TEST(DesktopBulkFields, ThreeRowsShareOneDialogAndAFieldMovesLater) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  testing::use_folders_of(dir, x);
  const fs::path pdf = dir.path / "form.pdf";
  std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R 7 0 R] >> >>",
                                  "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 5 0 R 6 0 R "
                                  "7 0 R] /Tabs /R >>"};
  for (const char* name : {"A", "B", "C", "D"}) {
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
  const json::Value closed = testing::state_when(w, [](const json::Value& v) { return v["dialog"].is_null(); });
  EXPECT_TRUE(closed["dialog"].is_null()) << json::write(closed);

  // A's arrow is the topmost one.
  click_id(w, widget_when(w, "Later in tab order", "Button"));
  ASSERT_TRUE(testing::saved(w));
  const testing::SavedFields saved(pdf);
  for (const char* name : {"A", "B", "C", "D"}) {
    ASSERT_EQ(saved.widgets.count(name), 1u) << name;
    const auto ff = static_cast<std::uint32_t>(saved.widgets.at(name).front()["/Ff"].as_f64().value_or(0));
    EXPECT_EQ((ff & 1) != 0, name[0] != 'D') << name;
  }
  const json::Value& page = saved.objects.at("obj:3 0 R");
  EXPECT_EQ(json::write(page["/Annots"]), R"(["5 0 R","4 0 R","6 0 R","7 0 R"])");
  EXPECT_TRUE(page["/Tabs"].is_null());
}

}  // namespace
}  // namespace tavrel::desktop
