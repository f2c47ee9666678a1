// The signature pad in the running program on a virtual X display, driven by
// the console program's `ui` client: a typed signature made and applied,
// kept in the settings over a restart, changed and removed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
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

// The program and its control channel; widgets are found by their exact
// label, the last one listed (the dialog is drawn after the window's bars).
struct Program {
  fs::path control;
  pid_t pid = 0;

  void call(const std::vector<std::string>& words) {
    const CliRun run = testing::ui(control, words);
    EXPECT_EQ(run.code, 0) << words.front() << " " << run.err;
  }
  std::optional<json::Value> widget(const std::string& label) {
    std::optional<json::Value> found;
    for (const json::Value& w : testing::widgets(control, label))
      if (w["label"] == json::Value(label)) found = w;
    return found;
  }
  // A widget whose text holds `text` appears within a minute.
  bool shows(const std::string& text) {
    return testing::within_a_minute([&] { return !testing::widgets(control, text).empty(); });
  }
  std::optional<bool> enabled(const std::string& label) {
    const auto w = widget(label);
    return w ? std::optional((*w)["enabled"] == json::Value(true)) : std::nullopt;
  }
  std::string id(const std::string& label) {
    const auto w = widget(label);
    EXPECT_TRUE(w) << label;
    return w ? *(*w)["id"].as_string() : std::string();
  }
  void click(const std::string& label) { call({"click", "id=" + id(label)}); }
  // The state report once `key` is null (the dialog closed), or after a minute.
  json::Value state_without(const std::string& key) {
    json::Value s;
    testing::within_a_minute([&] {
      s = testing::state_report(control);
      return s.is_object() && s[key].is_null();
    });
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
  EXPECT_EQ(testing::state_report(p.control)["dialog"], json::Value("Signature"));
  p.click("Clear");
  EXPECT_EQ(p.enabled("Apply"), std::optional(false)) << "nothing to apply";
  p.call({"focus", "id=" + p.id("Type your signature.")});
  p.call({"type", "text=Ada Lovelace"});
  ASSERT_EQ(p.enabled("Apply"), std::optional(true));
  p.click("Apply");
  const json::Value after = p.state_without("dialog");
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
  EXPECT_EQ(testing::state_report(again.control)["dialog"], json::Value("Signature"));
  again.click("Cancel");
  again.state_without("dialog");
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
