// Field Properties in the running program on a virtual X display, driven
// through the control channel: an untouched "OK" leaves the document clean;
// a rename, a tooltip, a comb, a number format and a rotation in one "OK"
// are one step, undone and redone together, and the saved field is the one
// the console's form_set_props writes for the same changes.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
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

std::string labelled(std::string_view label) { return R"({"label":")" + std::string(label) + R"("})"; }

// Clicks the control of that name once it is on screen (20 seconds at
// most); the reply, or the last refusal.
std::string click(Window& w, std::string_view label) {
  std::string reply;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    reply = w.call("ui.click", labelled(label));
    if (reply.find("\"error\"") == std::string::npos) return reply;
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  return reply;
}

// Whether the first document has unsaved changes.
bool dirty(const json::Value& state) {
  const json::Array* docs = state["documents"].as_array();
  return docs != nullptr && !docs->empty() && (*docs)[0]["dirty"] == json::Value(true);
}

json::Value dialog_when(Window& w, bool open) {
  return testing::state_when(w, [open](const json::Value& s) {
    return open ? s["dialog"] == json::Value("FieldProps") : s["dialog"].is_null();
  });
}

TEST(DesktopFieldProps, OneOkIsOneStepAndAnUntouchedOneChangesNothing) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  testing::use_folders_of(dir, x);
  const fs::path pdf = dir.path / "form.pdf";
  const std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
                                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>",
                                        "<< /Type /Annot /Subtype /Widget /T (Road) /FT /Tx /Rect [100 600 300 640] "
                                        "/P 3 0 R /DA (/Helv 12 Tf 0 g) >>"};
  testing::write_bodies(pdf, bodies);
  // The same form for the console's run of the same changes.
  testing::write_bodies(dir.path / "copy.pdf", bodies);
  Window w(dir, {"--left", "closed", "--zoom", "80", pdf.string()});
  ASSERT_TRUE(w.client) << read_all(dir.path / "out.err");
  w.call("ui.command", R"({"id":"form.prepare"})");
  w.call("ui.set", R"({"key":"panel","value":"none"})");
  const std::optional<testing::Box> page = testing::page_one(w);
  ASSERT_TRUE(page) << json::write(w.view());
  const auto open = [&](const std::string& name) {
    const auto boxes = testing::boxes_when(w, name, *page, 1);
    ASSERT_EQ(boxes.size(), 1u);
    const double cx = (boxes[0][0] + boxes[0][2]) / 2;
    const double cy = (boxes[0][1] + boxes[0][3]) / 2;
    w.call("ui.click", R"({"x":)" + std::to_string(cx) + R"(,"y":)" + std::to_string(cy) + "}");
    w.call("ui.command", R"({"id":"form.field.properties"})");
    EXPECT_EQ(dialog_when(w, true)["dialog"], json::Value("FieldProps"));
  };

  open("Road");
  click(w, "OK");
  json::Value s = dialog_when(w, false);
  EXPECT_FALSE(dirty(s)) << json::write(s);

  open("Road");
  w.call("ui.focus", labelled("Name"));
  // Taking the focus selects the box's text: typing replaces it.
  w.call("ui.type", R"({"text":"Road2"})");
  w.call("ui.focus", labelled("Tooltip"));
  w.call("ui.type", R"({"text":"Street"})");
  click(w, "Options");
  click(w, "Comb of");
  click(w, "Format");
  click(w, "Select format category:");
  click(w, "Number");
  click(w, "Position");
  click(w, "Rotation:");
  click(w, "90°");
  click(w, "OK");
  s = dialog_when(w, false);
  EXPECT_TRUE(dirty(s)) << json::write(s);
  // An idle window draws no new frame: a pointer move brings the page's
  // boxes up to date.
  w.call("ui.move", R"({"x":20,"y":400})");
  // Turned about its centre: 40 wide and 200 high on the page.
  const auto upright = [](const std::vector<testing::Box>& boxes) {
    return boxes.size() == 1 && boxes[0][3] - boxes[0][1] > boxes[0][2] - boxes[0][0];
  };
  EXPECT_TRUE(upright(testing::boxes_when(w, "Road2", *page, 1)));

  w.call("ui.command", R"({"id":"edit.undo"})");
  const auto back = testing::boxes_when(w, "Road", *page, 1);
  ASSERT_EQ(back.size(), 1u) << "one undo takes the rename back";
  EXPECT_FALSE(upright(back)) << "and the rotation with it";
  w.call("ui.command", R"({"id":"edit.redo"})");
  EXPECT_TRUE(upright(testing::boxes_when(w, "Road2", *page, 1)));

  ASSERT_TRUE(testing::saved(w));
  const testing::SavedFields saved(pdf);
  ASSERT_EQ(saved.widgets.count("Road2"), 1u);
  const json::Value& widget = saved.widgets.at("Road2").front();
  EXPECT_EQ(testing::listed_text(widget["/TU"]), "Street");
  EXPECT_EQ(widget["/MaxLen"].as_f64(), 10);
  EXPECT_EQ(widget["/MK"]["/R"].as_f64(), 90);
  EXPECT_NE(static_cast<std::uint32_t>(widget["/Ff"].as_f64().value_or(0)) & 0x1000000, 0u) << "the comb";
  EXPECT_TRUE(widget["/AA"].as_object()) << "the number format's scripts";

  // The console's form_set_props with the same changes writes the same
  // field dictionary, appearances aside.
  const fs::path script = dir.path / "props.json";
  std::ofstream(script) << R"([{"tool": "doc_open", "args": {"path": ")" << (dir.path / "copy.pdf").string()
                        << R"("}}, {"tool": "form_set_props", "args": {"doc": 1, "field": "Road", "name": "Road2",
      "tooltip": "Street", "max_length": 10, "flags": {"comb": true}, "format": {"type": "number", "decimals": 2},
      "rotation": 90}}, {"tool": "doc_save", "args": {"doc": 1, "path": ")"
                        << (dir.path / "cli.pdf").string() << R"("}}])";
  EXPECT_NE(testing::peer_output({TAVREL_CLI, "run", "--script", script.string()}), "failed");
  const testing::SavedFields by_cli(dir.path / "cli.pdf");
  ASSERT_EQ(by_cli.widgets.count("Road2"), 1u);
  const json::Value& other = by_cli.widgets.at("Road2").front();
  for (const char* key : {"/T", "/TU", "/MaxLen", "/Ff", "/MK", "/Rect", "/DA", "/FT"}) {
    EXPECT_EQ(json::write(widget[key]), json::write(other[key])) << key;
  }
  // The scripts, through their action objects.
  const auto script_of = [](const testing::SavedFields& f, const json::Value& w, const char* event) {
    // A member given by reference is looked up among the objects.
    const auto resolved = [&](const json::Value& v) -> json::Value {
      const std::string* ref = v.as_string();
      if (ref == nullptr) return v;
      const auto found = f.objects.find("obj:" + *ref);
      return found == f.objects.end() ? json::Value() : found->second;
    };
    const json::Value action = resolved(resolved(w["/AA"])[event]);
    return action.is_null() ? std::string("none") : testing::listed_text(action["/JS"]);
  };
  for (const char* event : {"/F", "/K"}) {
    EXPECT_EQ(script_of(saved, widget, event), script_of(by_cli, other, event)) << event;
    EXPECT_NE(script_of(saved, widget, event), "none") << event;
  }
}

}  // namespace
}  // namespace tavrel::desktop
