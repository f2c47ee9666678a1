// The console, the scripts editor and the Preferences in the running
// program on a virtual display, driven with `tavrel-cli ui`: a script run on
// a three-page file, a document script saved and read back by the console
// program, a refused date pattern, and JavaScript turned off, refused by the
// console and kept in the settings after quitting.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli_client.h"
#include "engine_fixture.h"
#include "json/read.h"
#include "json/write.h"
#include "peer_tools.h"
#include "running_program.h"
#include "test_files.h"
#include "virtual_display.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using testing::read_all;
using testing::TempDir;

// The console's input, named by its hint.
const std::string kInput = "JavaScript, e.g. getField(\"total\").value";

struct Program {
  fs::path control;
  pid_t pid = -1;
  void call(const std::vector<std::string>& words) {
    const testing::CliRun run = testing::ui(control, words);
    ASSERT_EQ(run.code, 0) << words[0] << ": " << run.out << run.err;
  }
  // A widget labelled exactly `label` is shown, waited for.
  bool shows(const std::string& label) {
    return testing::within_a_minute([&] { return testing::rect_of(control, label).has_value(); });
  }
  void type_into(const std::string& label, const std::string& text) {
    call({"focus", "label=" + label});
    call({"key", "key=A", R"(modifiers=["command"])"});
    call({"type", "text=\"" + text + "\""});
  }
};

// The settings file: the one that holds the "javascript" key.
std::string settings_text(const TempDir& dir) {
  for (const auto& e : fs::recursive_directory_iterator(dir.path))
    if (e.is_regular_file() && e.path().extension() != ".pdf")
      if (std::string text = read_all(e.path()); text.find("\"javascript\"") != std::string::npos) return text;
  return {};
}

TEST(DesktopScriptsAndPreferences, ConsoleScriptsDatesAndTheJavaScriptSwitch) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  testing::use_folders_of(dir, x);
  const fs::path pdf = dir / "three.pdf";
  const cos::SharedBuffer bytes = engine::testing::make_pdf(3);
  std::ofstream(pdf, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  Program p{dir / "control.json"};
  p.pid = testing::start({pdf.string(), "--control", p.control.string()}, dir.path, dir / "out");
  ASSERT_TRUE(testing::wait_for_control_file(p.control)) << read_all(dir / "out.err");

  // The console: the value of the script's last statement under its echo.
  p.call({"command", "id=tools.js_console"});
  ASSERT_TRUE(p.shows("Output appears here."));
  p.type_into(kInput, "this.numPages");
  p.call({"click", "label=Run"});
  ASSERT_TRUE(p.shows("> this.numPages"));
  const auto echo = testing::rect_of(p.control, "> this.numPages");
  ASSERT_TRUE(echo);
  bool value_below = false;
  for (const json::Value& w : testing::widgets(p.control, "\"3\"")) {
    const json::Array* r = w["rect"].as_array();
    if (w["label"] == json::Value("3") && r != nullptr && r->size() == 4 &&
        std::abs(*(*r)[0].as_f64() - (*echo)[0]) < 1 && *(*r)[1].as_f64() > (*echo)[1])
      value_below = true;
  }
  EXPECT_TRUE(value_below);
  p.call({"click", "label=Close"});

  // A document script saved in the editor, then the file saved.
  p.call({"command", "id=tools.document_js"});
  ASSERT_TRUE(p.shows("This document has no document-level scripts."));
  p.type_into("Script Name:", "greet");
  p.type_into("Script", "var greeting = 1;");
  p.call({"click", "label=Save"});
  ASSERT_TRUE(p.shows("greet"));
  p.call({"click", "label=Close"});
  p.call({"command", "id=file.save"});
  ASSERT_TRUE(testing::within_a_minute([&] {
    const json::Value s = testing::state_report(p.control);
    const json::Array* docs = s["documents"].as_array();
    return docs != nullptr && !docs->empty() && (*docs)[0]["dirty"] == json::Value(false);
  }));
  const fs::path script = dir / "scripts.json";
  std::ofstream(script) << R"([{"tool": "doc_open", "args": {"path": ")" << pdf.string()
                        << R"("}}, {"tool": "js_document_scripts", "args": {"doc": 1}}])";
  const std::string listed = testing::peer_output({TAVREL_CLI, "run", "--script", script.string()});
  EXPECT_NE(listed.find(R"("name": "greet")"), std::string::npos) << listed;

  // A pattern with an unescaped time letter is refused with its reason.
  p.call({"command", "id=app.preferences"});
  ASSERT_TRUE(p.shows("Enable Acrobat JavaScript"));
  p.type_into("Pattern", "Date: dd/mm/yyyy");
  EXPECT_TRUE(p.shows("`t` is a time letter (H h M s t); put \\ before it to show it as is"));

  // JavaScript turned off: the console refuses, and the choice is kept.
  p.call({"click", "label=Enable Acrobat JavaScript"});
  p.call({"click", "label=OK"});
  p.call({"command", "id=tools.js_console"});
  ASSERT_TRUE(p.shows("JavaScript is turned off (Preferences ▸ JavaScript)."));
  p.type_into(kInput, "1+1");
  p.call({"click", "label=Run"});
  EXPECT_TRUE(p.shows("Error: JavaScript is turned off (Preferences ▸ JavaScript)"));
  p.call({"quit"});
  EXPECT_EQ(testing::finish(p.pid), 0) << read_all(dir / "out.err");
  const std::string kept = settings_text(dir);
  EXPECT_NE(kept.find(R"("javascript":false)"), std::string::npos) << kept;
}

}  // namespace
}  // namespace tavrel::desktop
