// The inspector in the running program on a virtual X display, driven by
// the console program's `ui` client: an embedded file whose name climbs out
// of its folder is offered under its plain name and saved with the bytes
// pdfdetach reads; the Search page counts what pdftotext finds; two pages
// dragged below the last are saved in their new order.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_client.h"
#include "engine_fixture.h"
#include "json/read.h"
#include "running_program.h"
#include "test_files.h"
#include "virtual_display.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using testing::CliRun;
using testing::read_all;
using testing::rect_of;
using testing::TempDir;
using testing::ui;
using testing::within_a_minute;

// These bytes give the stream its /Length and are what the saved copy is compared with, so the
// final newline counts as content.
constexpr std::string_view kNotes = "<notes>\n  <item>ready</item>\n</notes>\n";

// Five short pages, page k reading "Pk" and then "alpha" k times, with the
// embedded file "../../notes.xml".
cos::SharedBuffer five_pages() {
  // The place in this list is the object number, starting at 1: catalog, page tree, file
  // specification, embedded stream, font. The pages therefore begin at object 6, and an entry
  // added or moved here shifts the numbers written in /Kids, /Names, /EF and the font resource.
  std::vector<std::string> bodies{
      "<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [(../../notes.xml) 3 0 R] >> >> >>",
      "<< /Type /Pages /Kids [6 0 R 8 0 R 10 0 R 12 0 R 14 0 R] /Count 5 >>",
      "<< /Type /Filespec /F (../../notes.xml) /UF (../../notes.xml) /EF << /F 4 0 R >> >>",
      "<< /Type /EmbeddedFile /Length " + std::to_string(kNotes.size()) + " >>\nstream\n" + std::string(kNotes) +
          "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"};
  for (int k = 1; k <= 5; ++k) {
    // "Pk" is drawn at height 200, above the words at 150, so it is the first line of the page's
    // extracted text, which the order check at the end reads.
    std::string text = "BT /F1 18 Tf 40 200 Td (P" + std::to_string(k) + ") Tj ET BT /F1 12 Tf 40 150 Td (";
    for (int i = 0; i < k; ++i) text += "alpha ";
    text += ") Tj ET";
    // Each page takes two objects, itself and then its content stream. Page 3 is object 10 and its
    // stream is 7 + 2 * 2 = 11, so the two pushes must stay in this order.
    bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 260] /Contents " +
                     std::to_string(7 + 2 * (k - 1)) + " 0 R /Resources << /Font << /F1 5 0 R >> >> >>");
    bodies.push_back("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream");
  }
  return engine::testing::pdf_of(bodies, "/Root 1 0 R");
}

// Returns what the command printed and drops its exit status. A pipe that cannot be opened gives
// an empty string, so callers compare the text with what they expect.
std::string shell(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// Strips only the end: "15\n" from wc becomes "15", and the form feed pdftotext puts after a page
// goes too.
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\f')) text.pop_back();
  return text;
}

std::string point(double x, double y) { return "[" + std::to_string(x) + "," + std::to_string(y) + "]"; }

// One window serves all the steps. The attachment and the search come first, while the file is
// still as written here; the reorder comes last because its save replaces that file.
TEST(DesktopInspector, SavesAnAttachmentSearchesAndReordersPages) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  testing::use_folders_of(dir, x);
  const fs::path file = dir / "five.pdf";
  {
    const cos::SharedBuffer bytes = five_pages();
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  }
  // A zenity that notes its arguments and answers with a path of ours.
  const fs::path bin = dir / "bin";
  fs::create_directories(bin);
  const fs::path saved = dir / "saved.xml";
  {
    // The block closes the script before the program can run it.
    std::ofstream script(bin / "zenity");
    // Each argument goes on its own line, so the check below can match a whole one; the last
    // printf answers with the path to save to.
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << (dir / "zenity-args").string()
           << "'; done\nprintf '%s\\n' '" << saved.string() << "'\n";
  }
  ::chmod((bin / "zenity").c_str(), 0755);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  ::setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
  const char* answers = std::getenv("TAVREL_PICKER_ANSWERS");
  // The value is copied before the variable is unset; afterwards `answers` is only tested for
  // null.
  const std::string kept_answers = answers ? answers : "";
  ::unsetenv("TAVREL_PICKER_ANSWERS");

  const fs::path control = dir / "control.json";
  // The changed PATH and the removed variable are for this start alone, and both are put back
  // right after it.
  const pid_t window = testing::start({"--control", control.string(), file.string()}, dir.path, dir / "out");
  ::setenv("PATH", path.c_str(), 1);
  if (answers) ::setenv("TAVREL_PICKER_ANSWERS", kept_answers.c_str(), 1);
  ASSERT_TRUE(testing::wait_for_control_file(control)) << read_all(dir / "out.err");
  ASSERT_EQ(ui(control, {"resize", "width=1200", "height=900"}).code, 0);

  // The attachment, under its plain name.
  ASSERT_EQ(ui(control, {"set", "key=panel", "value=attachments"}).code, 0);
  // The list shows the name as stored, path included; the plain name is checked in the picker's
  // arguments.
  ASSERT_TRUE(within_a_minute([&] { return rect_of(control, "../../notes.xml").has_value(); }));
  const CliRun save = ui(control, {"click", "label=Save attachment…"});
  ASSERT_EQ(save.code, 0) << save.err;
  // Comparing the whole content keeps the wait going while the file is absent or only partly
  // written.
  ASSERT_TRUE(within_a_minute([&] { return read_all(saved) == kNotes; })) << read_all(saved);
  const std::string args = read_all(dir / "zenity-args");
  // With "=" before the name and the newline after it, "--filename=../../notes.xml" would not
  // match.
  EXPECT_NE(args.find("--filename=notes.xml\n"), std::string::npos) << args;
  const std::string detach =
      "pdfdetach -save 1 -o '" + (dir / "peer.xml").string() + "' '" + file.string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(detach.c_str()), 0);
  EXPECT_EQ(read_all(saved), read_all(dir / "peer.xml"));

  // The Search page's count is what pdftotext finds.
  const std::string hits = trimmed(shell("pdftotext '" + file.string() + "' - 2>/dev/null | grep -oi alpha | wc -l"));
  // Page k holds the word k times, and 1 + 2 + 3 + 4 + 5 = 15.
  ASSERT_EQ(hits, "15");
  ASSERT_EQ(ui(control, {"command", "id=edit.advanced_search"}).code, 0);
  // Nothing is clicked first, so the command must leave the keyboard focus in the search field.
  ASSERT_EQ(ui(control, {"type", "text=alpha"}).code, 0);
  EXPECT_TRUE(within_a_minute([&] { return rect_of(control, hits + " instances").has_value(); }))
      << ui(control, {"inspect", "query=instance"}).out;

  // Pages 1 and 2 dragged below page 5, then saved.
  ASSERT_EQ(ui(control, {"set", "key=panel", "value=pages"}).code, 0);
  ASSERT_TRUE(within_a_minute([&] { return rect_of(control, "Page 5").has_value(); }));
  const auto first = rect_of(control, "Page 1");
  const auto second = rect_of(control, "Page 2");
  const auto last = rect_of(control, "Page 5");
  ASSERT_TRUE(first && second && last);
  ASSERT_EQ(ui(control, {"click", "label=Page 1"}).code, 0);
  const double sx = ((*second)[0] + (*second)[2]) / 2;
  const double sy = ((*second)[1] + (*second)[3]) / 2;
  // A drag that ends where it began, with shift held, acts as a shift-click: it extends the
  // selection from page 1 to page 2.
  ASSERT_EQ(
      ui(control, {"drag", "from=" + point(sx, sy), "to=" + point(sx, sy), "steps=1", R"(modifiers=["shift"])"}).code,
      0);
  const double fx = ((*first)[0] + (*first)[2]) / 2;
  const double fy = ((*first)[1] + (*first)[3]) / 2;
  // The drag starts on page 1, inside the selection, and ends 8 units under the bottom edge of
  // page 5, so both pages land after it.
  const CliRun dragged = ui(control, {"drag", "from=" + point(fx, fy), "to=" + point(fx, (*last)[3] + 8), "steps=8"});
  ASSERT_EQ(dragged.code, 0) << dragged.err;
  const CliRun saving = ui(control, {"command", "id=file.save"});
  ASSERT_EQ(saving.code, 0) << saving.err;
  const char* order[] = {"P3", "P4", "P5", "P1", "P2"};
  // The pages are read once, without polling, so this relies on the file being written when the
  // save command answers.
  for (int k = 1; k <= 5; ++k) {
    const std::string text = shell("pdftotext -f " + std::to_string(k) + " -l " + std::to_string(k) + " '" +
                                   file.string() + "' - 2>/dev/null | head -1");
    EXPECT_EQ(trimmed(text), order[k - 1]) << "page " << k;
  }
  EXPECT_EQ(std::system(("qpdf --check '" + file.string() + "' >/dev/null 2>&1").c_str()), 0);

  ::kill(window, SIGTERM);
  // The process is ended before `dir` and `x` are destroyed, as it uses both the folder and the
  // display.
  testing::finish(window);
}

}  // namespace
}  // namespace tavrel::desktop
