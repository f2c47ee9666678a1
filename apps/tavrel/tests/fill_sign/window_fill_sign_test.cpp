// The signature pad in the running program on a virtual X display, driven by
// the console program's `ui` client: a typed signature made and applied,
// kept in the settings over a restart, changed and removed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_client.h"
#include "engine_fixture.h"
#include "json/read.h"
#include "json/write.h"
#include "running_program.h"
#include "test_files.h"
#include "virtual_display.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using testing::CliRun;
using testing::read_all;
using testing::TempDir;

struct Program {
  fs::path control;
  pid_t pid = 0;

  json::Value call(const std::vector<std::string>& words) {
    const CliRun run = testing::ui(control, words);
    EXPECT_EQ(run.code, 0) << words.front() << " " << run.err;
    return json::parse(run.out).value_or(json::Value());
  }
  // Waits up to 30 s for a widget whose label holds `text`.
  bool shows(std::string_view text) {
    for (int i = 0; i < 150; ++i) {
      const json::Value listing = call({"inspect", "query=" + std::string(text)});
      if (const json::Array* list = listing["widgets"].as_array(); list && !list->empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
  }
  // The last widget labelled `label` that takes `what` (the dialog is drawn
  // after the window's bars), and whether it is enabled.
  std::pair<std::string, bool> last(const std::string& label, std::string_view what) {
    std::pair<std::string, bool> found;
    const json::Value listing = call({"inspect", "query=" + label});
    if (const json::Array* list = listing["widgets"].as_array())
      for (const json::Value& w : *list)
        if (w["label"] == json::Value(label) && w[what] == json::Value(true))
          found = {*w["id"].as_string(), w["enabled"] == json::Value(true)};
    EXPECT_FALSE(found.first.empty()) << label;
    return found;
  }
  void click(const std::string& label) { call({"click", "id=" + last(label, "clickable").first}); }
  json::Value state() { return call({"state"}); }
  // The state once `key` holds `value`, or after 10 s.
  json::Value state_with(const std::string& key, const json::Value& value) {
    json::Value s;
    for (int i = 0; i < 50; ++i) {
      s = state();
      if (s[key] == value) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return s;
  }
};

Program start(const TempDir& dir, const fs::path& pdf) {
  Program p{dir / "control.json"};
  fs::remove(p.control);
  p.pid = testing::start({pdf.string(), "--control", p.control.string()}, dir.path, dir / "out");
  EXPECT_TRUE(testing::wait_for_control_file(p.control)) << read_all(dir / "out.err");
  EXPECT_TRUE(p.shows("report.pdf"));
  return p;
}

// The settings file: the one that holds the signature keys.
std::string settings_text(const TempDir& dir) {
  for (const auto& e : fs::recursive_directory_iterator(dir.path))
    if (e.is_regular_file() && e.path().extension() != ".pdf")
      if (std::string text = read_all(e.path()); text.find("\"signature_text\"") != std::string::npos) return text;
  return {};
}

TEST(DesktopFillSign, ATypedSignatureIsSavedKeptAndRemoved) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  testing::use_folders_of(dir, x);
  const cos::SharedBuffer bytes = engine::testing::make_pdf(1);
  const fs::path pdf = dir / "report.pdf";
  std::ofstream(pdf, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));

  Program p = start(dir, pdf);
  p.call({"command", "id=sign.fill.signature.change"});
  ASSERT_TRUE(p.shows("Create signature"));
  EXPECT_EQ(p.state()["dialog"], json::Value("Signature"));
  p.click("Clear");
  EXPECT_FALSE(p.last("Apply", "clickable").second) << "nothing to apply";
  p.call({"focus", "id=" + p.last("Your name", "focusable").first});
  p.call({"type", "text=Ada Lovelace"});
  ASSERT_TRUE(p.last("Apply", "clickable").second);
  p.click("Apply");
  const json::Value after = p.state_with("dialog", json::Value());
  EXPECT_TRUE(after["dialog"].is_null()) << json::write(after);
  EXPECT_EQ(after["quick_tool"], json::Value("fill-signature"));
  p.call({"quit"});
  EXPECT_EQ(testing::finish(p.pid), 0) << read_all(dir / "out.err");
  const std::string kept = settings_text(dir);
  EXPECT_NE(kept.find(R"("signature_text":"Ada Lovelace")"), std::string::npos) << kept;
  EXPECT_NE(kept.find(R"("signature":null)"), std::string::npos) << kept;

  // Back at the next start; removed at once.
  Program again = start(dir, pdf);
  again.call({"command", "id=sign.fill.signature.change"});
  ASSERT_TRUE(again.shows("Change signature"));
  again.click("Cancel");
  again.state_with("dialog", json::Value());
  again.call({"command", "id=sign.fill.signature.remove"});
  again.call({"command", "id=sign.fill.signature.change"});
  EXPECT_TRUE(again.shows("Create signature"));
  again.click("Cancel");
  again.call({"quit"});
  EXPECT_EQ(testing::finish(again.pid), 0) << read_all(dir / "out.err");
  EXPECT_NE(settings_text(dir).find(R"("signature_text":null)"), std::string::npos);
}

}  // namespace
}  // namespace tavrel::desktop
