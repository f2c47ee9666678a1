// Filling a form in the running program on a virtual X display, driven
// through the control channel: a typed name, Tab past a read-only field to
// a date field and a day picked there, a check box, two radio buttons, a
// drop-down, the read-only notice, a button with a javascript: address
// refused, and a reset of one field; the saved values read back by qpdf.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "forms/fill_form.h"
#include "forms/form_window.h"
#include "json/write.h"
#include "test_files.h"
#include "virtual_display.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using testing::FillFormRects;
using testing::listed_text;
using testing::read_all;
using testing::SavedFields;
using testing::TempDir;
using Window = testing::ControlledWindow;

// The file `name` of the folder, holding `bytes`.
fs::path written(const TempDir& dir, std::string_view name, const cos::SharedBuffer& bytes) {
  const fs::path path = dir.path / name;
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  return path;
}

TEST(DesktopFormFill, FillsTabsPicksAndPressesOnThePage) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  testing::use_folders_of(dir, x);
  const fs::path pdf = written(dir, "form.pdf", testing::fill_form_pdf());
  Window w(dir, {"--left", "closed", "--zoom", "80", pdf.string()});
  ASSERT_TRUE(w.client) << read_all(dir.path / "out.err");
  const auto page = testing::page_one(w);
  ASSERT_TRUE(page) << json::write(w.view());
  const auto click = [&](const std::array<double, 4>& r) {
    const auto at = testing::on_page(*page, r[0] + 5, (r[1] + r[3]) / 2);
    w.call("ui.click", R"({"x":)" + std::to_string(at[0]) + R"(,"y":)" + std::to_string(at[1]) + "}");
  };
  // A widget labelled `label` once it shows.
  const auto shown = [&](const std::string& label) {
    return w.wait_for([&] { return w.widgets(label); },
                      [&](const json::Value& v) {
                        const json::Array* list = v.as_array();
                        if (list == nullptr) return false;
                        for (const json::Value& node : *list) {
                          if (node["label"] == json::Value(label)) return true;
                        }
                        return false;
                      });
  };
  const auto notice_when = [&](const std::function<bool(const std::string&)>& done) {
    const json::Value s = testing::state_when(w, [&](const json::Value& v) { return done(listed_text(v["notice"])); });
    return listed_text(s["notice"]);
  };

  click(FillFormRects::name);
  shown("name");
  w.call("ui.type", R"({"text":"Ada"})");
  w.key("Tab");
  ASSERT_NE(json::write(shown("when")).find("\"when\""), std::string::npos) << "Tab passes the read-only field";
  // Today's month, from the machine's clock as the window reads it.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char want_date[16];
  std::strftime(want_date, sizeof want_date, "%m/15/%Y", &local);
  shown("15");
  w.call("ui.click", R"({"label":"15"})");

  click(FillFormRects::agree);
  click(FillFormRects::red);
  click(FillFormRects::blue);
  click(FillFormRects::size);
  shown("M");
  w.call("ui.click", R"({"label":"M"})");

  click(FillFormRects::ro);
  EXPECT_EQ(notice_when([](const std::string& n) { return n == "ro is read-only"; }), "ro is read-only");
  click(FillFormRects::js);
  const std::string refused = notice_when([](const std::string& n) { return n.starts_with("A button"); });
  EXPECT_TRUE(refused.starts_with("A button in this document tried to open an address Tavrel won't open")) << refused;
  EXPECT_FALSE(w.state()["dialog"].is_string()) << "nothing asks to open it";

  click(FillFormRects::city);
  shown("address.city");
  w.call("ui.type", R"({"text":"Paris"})");
  click(FillFormRects::addressee);
  shown("addressee");
  w.call("ui.type", R"({"text":"Bob"})");
  click({560, 100, 560, 100});
  click(FillFormRects::reset);

  ASSERT_TRUE(testing::saved(w));
  EXPECT_NE(testing::peer_output({"/usr/bin/qpdf", "--check", pdf.string()}), "failed");
  const SavedFields fields(pdf);
  ASSERT_EQ(fields.values.count("name"), 1u);
  EXPECT_EQ(listed_text(fields.values.at("name")), "Ada");
  EXPECT_EQ(listed_text(fields.values.at("when")), want_date);
  EXPECT_EQ(listed_text(fields.values.at("agree")), "/Yes");
  EXPECT_EQ(listed_text(fields.values.at("color")), "/blue");
  EXPECT_EQ(listed_text(fields.values.at("size")), "M");
  EXPECT_EQ(listed_text(fields.values.at("address.city")), "") << "reset";
  EXPECT_EQ(listed_text(fields.values.at("addressee")), "Bob") << "not named by the reset";
}

// Tab from the only text field of page 1 passes the buttons and opens the
// text field on page 3, scrolled to; the next Tab comes round to page 1.
TEST(DesktopFormFill, TabReachesTheTextFieldTwoPagesOn) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  testing::use_folders_of(dir, x);
  const fs::path pdf = written(dir, "three.pdf", testing::three_page_form());
  Window w(dir, {"--left", "closed", "--zoom", "80", pdf.string()});
  ASSERT_TRUE(w.client) << read_all(dir.path / "out.err");
  const auto page = testing::page_one(w);
  ASSERT_TRUE(page) << json::write(w.view());
  // The field editor of `label` once it shows.
  const auto editor = [&](const std::string& label) {
    const json::Value found =
        w.wait_for([&] { return w.widgets(label); },
                   [&](const json::Value& v) {
                     const json::Array* list = v.as_array();
                     if (list == nullptr) return false;
                     for (const json::Value& node : *list) {
                       if (node["label"] == json::Value(label) && node["role"] == json::Value("TextInput")) {
                         return true;
                       }
                     }
                     return false;
                   });
    return json::write(found).find("TextInput") != std::string::npos;
  };
  const auto at = testing::on_page(*page, 105, 711);
  w.call("ui.click", R"({"x":)" + std::to_string(at[0]) + R"(,"y":)" + std::to_string(at[1]) + "}");
  ASSERT_TRUE(editor("Text Box 1"));
  w.call("ui.type", R"({"text":"val01"})");
  w.key("Tab");
  ASSERT_TRUE(editor("Text Box 2")) << "Tab opens the text field on page 3";
  EXPECT_EQ(w.view()["page"].as_u64(), 3u) << json::write(w.view());
  w.call("ui.type", R"({"text":"val02"})");
  w.key("Tab");
  ASSERT_TRUE(editor("Text Box 1")) << "and comes round";
  w.key("Escape");

  ASSERT_TRUE(testing::saved(w));
  const SavedFields fields(pdf);
  ASSERT_EQ(fields.values.count("Text Box 1") + fields.values.count("Text Box 2"), 2u);
  EXPECT_EQ(listed_text(fields.values.at("Text Box 1")), "val01");
  EXPECT_EQ(listed_text(fields.values.at("Text Box 2")), "val02");
}

}  // namespace
}  // namespace tavrel::desktop
