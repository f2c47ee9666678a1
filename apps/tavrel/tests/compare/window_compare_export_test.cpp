// Comparing and exporting in the running program on a virtual X display:
// two versions of a line compared from the Compare Files dialog, their
// differences made comments and saved (read back by qpdf), then the page
// exported as an image (its size checked against pdftoppm) and as text
// (checked against the console program's export), the folders answered from
// TAVREL_PICKER_ANSWERS.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_client.h"
#include "compare/text_pdf.h"
#include "json/read.h"
#include "json/write.h"
#include "peer_tools.h"
#include "running_program.h"
#include "test_files.h"
#include "virtual_display.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using testing::CliRun;
using testing::read_all;
using testing::TempDir;

// The stream is a temporary that closes at the end of the statement, so the file is complete on
// return and can be opened by the program started next.
void write_file(const fs::path& path, const cos::SharedBuffer& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
}

// A PNG's width and height from its header.
std::pair<std::uint32_t, std::uint32_t> png_size(const fs::path& path) {
  const std::string b = read_all(path);
  // A PNG begins with 8 bytes of signature, then the length and type of its first chunk, 4 bytes
  // each. Width and height follow at 16 and 20, so 24 bytes are needed. Anything shorter gives 0
  // by 0.
  if (b.size() < 24) return {0, 0};
  // PNG numbers are big-endian: the bytes 00 00 03 41 make 3 × 256 + 65 = 833. Each byte goes
  // through `unsigned char` first, because a plain `char` of 0x80 or more may be negative and
  // would fill the upper bits with ones.
  const auto at = [&](std::size_t i) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(b[i])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b[i + 1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b[i + 2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[i + 3]));
  };
  return {at(16), at(20)};
}

struct Program {
  fs::path control;
  pid_t pid = 0;
  bool ready = false;

  // Starts the program with its files and waits for the control file through which the `ui` calls
  // reach it. The window is resized only when that file has appeared; a test has to check `ready`
  // before calling anything else.
  Program(const TempDir& dir, const std::vector<fs::path>& files) : control(dir / "control.json") {
    std::vector<std::string> args{"--control", control.string(), "--left", "closed"};
    for (const fs::path& f : files) args.push_back(f.string());
    pid = testing::start(args, dir.path, dir / "out");
    ready = testing::wait_for_control_file(control).has_value();
    if (ready) call({"resize", "width=1200", "height=900"});
  }
  ~Program() {
    ::kill(pid, SIGTERM);
    // Waits for the process to end, so that it is gone before the folder and display it uses are.
    testing::finish(pid);
  }
  // A failing command is recorded as a test failure but does not stop the test. Output that is not
  // JSON becomes null, which the polling methods below treat as "not yet".
  json::Value call(const std::vector<std::string>& words) {
    const CliRun run = testing::ui(control, words);
    EXPECT_EQ(run.code, 0) << words.front() << " " << run.err;
    return json::parse(run.out).value_or(json::Value());
  }
  json::Value state() { return call({"state"}); }
  std::string notice() {
    // Kept in a local because `as_string` gives a pointer into it.
    const json::Value s = state();
    const std::string* n = s["notice"].as_string();
    return n == nullptr ? std::string() : *n;
  }
  // Waits up to a minute for a notice that starts with `prefix`.
  std::string wait_notice(std::string_view prefix) {
    std::string n;
    for (int i = 0; i < 300 && !(n = notice()).starts_with(prefix); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // After a timeout this is the last notice seen, so the caller's comparison prints what the
    // program said instead.
    return n;
  }
  bool wait_dialog(std::string_view name) {
    for (int i = 0; i < 150; ++i) {
      if (state()["dialog"] == json::Value(std::string(name))) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // The last enabled clickable widget labelled `label` (a dialog is drawn
  // after the window's bars), waited for up to 30 s.
  std::string last(const std::string& label) {
    // Each round asks for a fresh listing and compares the label exactly, whatever else the query
    // matched. `id` is overwritten by each match, so the last one wins. An empty result means that
    // none turned up in 150 rounds.
    for (int i = 0; i < 150; ++i) {
      std::string id;
      const json::Value listing = call({"inspect", "query=" + label});
      if (const json::Array* list = listing["widgets"].as_array())
        for (const json::Value& w : *list)
          if (w["label"] == json::Value(label) && w["clickable"] == json::Value(true) &&
              w["enabled"] == json::Value(true))
            id = *w["id"].as_string();
      if (!id.empty()) return id;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return {};
  }
  ::testing::AssertionResult click(const std::string& label) {
    // Clicks by id because a label can occur more than once, such as a dialog's button and a
    // widget of the window behind it.
    const std::string id = last(label);
    if (id.empty()) return ::testing::AssertionFailure() << "no widget " << label;
    call({"click", "id=" + id});
    return ::testing::AssertionSuccess();
  }
  // Polls until the named document is no longer dirty. An unchanged document passes at once, so
  // the edit must have arrived before the save is asked for.
  bool saved(std::string_view name) {
    for (int i = 0; i < 300; ++i) {
      const json::Value s = state();
      if (const json::Array* docs = s["documents"].as_array())
        for (const json::Value& d : *docs)
          if (d["name"] == json::Value(std::string(name)) && d["dirty"] == json::Value(false)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
  }
};

TEST(DesktopCompareExport, ComparesMarksSavesAndExportsTheNewerVersion) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  testing::use_folders_of(dir, x);
  const fs::path older = dir / "old.pdf";
  const fs::path newer = dir / "new.pdf";
  write_file(older, testing::text_pdf({"The quick brown fox over the lazy dog"}));
  write_file(newer, testing::text_pdf({"The quick red fox jumps over the lazy dog"}));
  fs::create_directory(dir / "images");
  fs::create_directory(dir / "text");
  // One folder per line in the order in which the exports below ask: images first, then text.
  std::ofstream(dir / "answers") << (dir / "images").string() << "\n" << (dir / "text").string() << "\n";
  ::setenv("TAVREL_PICKER_ANSWERS", (dir / "answers").c_str(), 1);
  // The program inherits the variable when it starts, so it can be unset right afterwards. The
  // newer file comes last and is the one compared with the older. Declared after the folder and
  // the display, `w` is destroyed before them.
  Program w(dir, {older, newer});
  ::unsetenv("TAVREL_PICKER_ANSWERS");
  ASSERT_TRUE(w.ready) << read_all(dir / "out.err");

  w.call({"command", "id=doc.compare"});
  ASSERT_TRUE(w.wait_dialog("CompareFiles"));
  ASSERT_TRUE(w.click("Compare"));
  EXPECT_EQ(w.wait_notice("2 differences"), "2 differences found");
  EXPECT_FALSE(w.last("\"brown\" \u2192 \"red\"").empty());
  EXPECT_FALSE(w.last("+ \"jumps\"").empty());
  // Comparing leaves the dialog open. Cancel only closes it; the result stays for the next click.
  ASSERT_TRUE(w.click("Cancel"));
  ASSERT_TRUE(w.click("Mark as comments"));
  // Waiting for this notice makes sure that the comments exist before the file is saved.
  EXPECT_EQ(w.wait_notice("Added"), "Added 2 comments");
  w.call({"command", "id=file.save"});
  ASSERT_TRUE(w.saved("new.pdf")) << w.notice();
  // The comments "Compare" wrote, among qpdf's objects.
  const std::string listed = testing::peer_output({"/usr/bin/qpdf", "--json", "--json-key=qpdf", newer.string()});
  const json::Value parsed = json::parse(listed).value_or(json::Value());
  std::size_t annotations = 0;
  // In qpdf's JSON this key holds two parts, a header and the map of objects. With any other shape
  // the count stays 0 and the check below prints the listing.
  if (const json::Array* parts = parsed["qpdf"].as_array(); parts != nullptr && parts->size() == 2) {
    if (const json::Object* objects = (*parts)[1].as_object()) {
      // Adds 1 for each object whose author is "Compare"; qpdf writes text strings with a "u:"
      // prefix. Objects without these keys do not match.
      for (const json::Member& m : *objects) annotations += m.value["value"]["/T"] == json::Value("u:Compare");
    }
  }
  EXPECT_EQ(annotations, 2u) << listed;
  EXPECT_NE(testing::peer_output({"/usr/bin/qpdf", "--check", newer.string()}), "failed");

  // The page as a 150-dpi PNG, the size pdftoppm draws it at.
  w.call({"command", "id=export.image"});
  ASSERT_TRUE(w.wait_dialog("Export(Image)"));
  ASSERT_TRUE(w.click("Export"));
  EXPECT_EQ(w.wait_notice("Exported"), "Exported 1 image to " + (dir / "images").string());
  ASSERT_NE(testing::peer_output({"/usr/bin/pdftoppm", "-r", "150", "-png", newer.string(), (dir / "ref").string()}),
            "failed");
  const auto [width, height] = png_size(dir / "images" / "new_page_1.png");
  const auto [ref_width, ref_height] = png_size(dir / "ref-1.png");
  // Without this, two unreadable images would both measure 0 by 0 and pass as equal.
  ASSERT_GT(ref_width, 0u);
  // The page is 400 by 200 points, at 150 dpi 833.3 by 416.7 pixels. One pixel of tolerance allows
  // for different rounding.
  EXPECT_NEAR(width, ref_width, 1);
  EXPECT_NEAR(height, ref_height, 1);

  // The text, as the console program exports it.
  w.call({"command", "id=export.text"});
  ASSERT_TRUE(w.wait_dialog("Export(Text)"));
  ASSERT_TRUE(w.click("Export"));
  EXPECT_EQ(w.wait_notice("Exported the text"), "Exported the text of 1 page to " + (dir / "text").string());
  // Two steps for the console program: open the saved file, then export the text of document 1 to
  // a path of its own.
  std::ofstream(dir / "text.json") << R"([{"tool": "doc_open", "args": {"path": ")" << newer.string()
                                   << R"("}}, {"tool": "doc_export_text", "args": {"doc": 1, "path": ")"
                                   << (dir / "cli.txt").string() << R"("}}])";
  ASSERT_NE(testing::peer_output({TAVREL_CLI, "run", "--script", (dir / "text.json").string()}), "failed");
  EXPECT_EQ(read_all(dir / "text" / "new.txt"), read_all(dir / "cli.txt"));
  // Two empty files would also be equal, so the text itself is looked for, in words only the newer
  // version has.
  EXPECT_NE(read_all(dir / "cli.txt").find("red fox jumps"), std::string::npos);
}

}  // namespace
}  // namespace tavrel::desktop
