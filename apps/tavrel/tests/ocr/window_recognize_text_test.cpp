// Text recognition in the running program on a virtual X display, with the
// real recogniser: a three-page 300-dpi grey scan of printed lines (made by
// pdftoppm and the console program's doc_create) recognised from the Recognize
// Text dialog, saved and read back by pdftotext, undone, and then made
// searchable as a batch into its own folder, the picker answered from
// TAVREL_PICKER_ANSWERS.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_client.h"
#include "comments/comment_window.h"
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
using testing::CliRun;
using testing::read_all;
using testing::TempDir;

const std::vector<std::vector<std::string>>& page_lines() {
  static const std::vector<std::vector<std::string>> lines = {
      {"The quick brown fox jumps over the lazy dog near the river.",
       "Invoices must be paid within thirty days of the date shown.",
       "Please call our office on Monday, Tuesday or Friday morning."},
      {"A scanned page becomes searchable when its words are found.",
       "Seven large boxes arrived at the station before noon today.",
       "Our team reviewed many contracts and signed most of them."},
      {"Weather reports predict heavy rain across the northern hills.",
       "Every reader may borrow four books for up to two weeks.",
       "The museum opens at nine and closes early on public holidays."},
  };
  return lines;
}

// Three short pages of 12-point Helvetica lines.
cos::SharedBuffer printed_pdf() {
  std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R >>", "",
                                  "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (const auto& lines : page_lines()) {
    const std::size_t page = bodies.size() + 1;
    kids += std::to_string(page) + " 0 R ";
    std::string content = "BT /F1 12 Tf 18 TL 1 0 0 1 40 206 Tm";
    for (const std::string& line : lines) content += " (" + line + ") Tj T*";
    content += " ET";
    bodies.push_back(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 236] /Resources << /Font << /F1 3 0 R >> >> "
        "/Contents " +
        std::to_string(page + 1) + " 0 R >>");
    bodies.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  bodies[1] = "<< /Type /Pages /Kids [" + kids + "] /Count 3 >>";
  return engine::testing::pdf_of(bodies, "/Root 1 0 R");
}

std::vector<std::string> words_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The share of the printed words (with repeats) that `got` holds, in percent.
double recall(const std::string& got) {
  std::map<std::string, int> left;
  for (const auto& w : words_of(got)) ++left[w];
  std::size_t found = 0;
  std::size_t all = 0;
  for (const auto& lines : page_lines()) {
    for (const auto& line : lines) {
      for (const auto& w : words_of(line)) {
        ++all;
        if (left[w]-- > 0) ++found;
      }
    }
  }
  return 100.0 * static_cast<double>(found) / static_cast<double>(all);
}

std::string notice_of(const json::Value& report) {
  const std::string* notice = report["notice"].as_string();
  return notice == nullptr ? std::string() : *notice;
}

// Asks for the state until `holds` is true of its notice, for up to three
// minutes (recognition is slow on a loaded machine); every notice seen on
// the way is kept.
std::string wait_for(testing::Window& w, const std::function<bool(const std::string&)>& holds,
                     std::vector<std::string>* seen = nullptr) {
  std::string notice;
  for (int i = 0; i < 900; ++i) {
    notice = notice_of(w.state());
    if (seen != nullptr && (seen->empty() || seen->back() != notice)) seen->push_back(notice);
    if (holds(notice)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return notice;
}

bool starts(const std::string& text, std::string_view prefix) { return text.starts_with(prefix); }

TEST(DesktopRecognizeText, RecognizesAScanThenMakesASearchableCopyIntoItsFolder) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  testing::use_folders_of(dir, x);
  const fs::path printed = dir / "printed.pdf";
  {
    const cos::SharedBuffer bytes = printed_pdf();
    std::ofstream(printed, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  }
  ASSERT_NE(testing::peer_output(
                {"/usr/bin/pdftoppm", "-r", "300", "-gray", "-png", printed.string(), (dir / "page").string()}),
            "failed");
  const fs::path scan = dir / "scan.pdf";
  std::ofstream(dir / "make.json") << R"([{"tool": "doc_create", "args": {"from": "images", "paths": [")"
                                   << (dir / "page-1.png").string() << R"(", ")" << (dir / "page-2.png").string()
                                   << R"(", ")" << (dir / "page-3.png").string() << R"("]}}, )"
                                   << R"({"tool": "doc_save", "args": {"doc": 1, "path": ")" << scan.string()
                                   << R"("}}])";
  ASSERT_NE(testing::peer_output({TAVREL_CLI, "run", "--script", (dir / "make.json").string()}), "failed");
  ASSERT_TRUE(fs::exists(scan));
  ASSERT_TRUE(words_of(testing::peer_output({"/usr/bin/pdftotext", scan.string(), "-"})).empty());

  // The batch's two dialogs: the scan as its one file, its own folder.
  std::ofstream(dir / "answers") << scan.string() << "\n" << dir.path.string() << "\n";
  ::setenv("TAVREL_PICKER_ANSWERS", (dir / "answers").c_str(), 1);
  testing::Window w(dir, scan);
  ::unsetenv("TAVREL_PICKER_ANSWERS");
  ASSERT_TRUE(w.ready) << read_all(dir / "out.err");

  ASSERT_EQ(w.ui({"command", "id=ocr.recognize"}).code, 0);
  for (int i = 0; i < 100 && w.state()["dialog"] != json::Value("RecognizeText"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const CliRun go = w.ui({"click", "label=Recognize text"});
  ASSERT_EQ(go.code, 0) << go.err;
  std::vector<std::string> seen;
  const std::string done = wait_for(
      w, [](const std::string& n) { return starts(n, "Recognized"); }, &seen);
  EXPECT_TRUE(std::ranges::any_of(seen, [](const std::string& n) { return starts(n, "Recognizing text… page "); }))
      << json::write(w.state());
  EXPECT_TRUE(starts(done, "Recognized ") && done.ends_with(" words on 3 pages")) << done;
  ASSERT_TRUE(w.save());
  const std::string read = testing::peer_output({"/usr/bin/pdftotext", scan.string(), "-"});
  EXPECT_GE(recall(read), 95.0) << read;

  // One undo takes every page's words away again.
  ASSERT_EQ(w.ui({"command", "id=edit.undo"}).code, 0);
  ASSERT_TRUE(w.save());
  EXPECT_TRUE(words_of(testing::peer_output({"/usr/bin/pdftotext", scan.string(), "-"})).empty());
  const std::string input = read_all(scan);

  // The batch into the input's own folder: the input stays, the copy is new.
  ASSERT_EQ(w.ui({"command", "id=ocr.recognize_batch"}).code, 0);
  const std::string summary =
      wait_for(w, [](const std::string& n) { return starts(n, "Recognized") && n.find(" in ") != n.npos; });
  EXPECT_TRUE(starts(summary, "Recognized ") && summary.ends_with(" words in 1 file")) << summary;
  EXPECT_EQ(read_all(scan), input);
  EXPECT_GE(recall(testing::peer_output({"/usr/bin/pdftotext", (dir / "scan (2).pdf").string(), "-"})), 95.0);
}
}  // namespace
}  // namespace tavrel::desktop
