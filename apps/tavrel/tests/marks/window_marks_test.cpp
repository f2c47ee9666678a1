// The page-marks dialog in the running program on a virtual X display,
// driven by the console client and read back by the peer tools: a
// background on the odd pages and Bates numbers on all, each through OK,
// then saved and one of them undone; a watermark from page 2 of a chosen
// PDF.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cli_client.h"
#include "engine_fixture.h"
#include "json/read.h"
#include "peer_tools.h"
#include "running_program.h"
#include "test_files.h"
#include "virtual_display.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using testing::read_all;
using testing::ui;

// Letter pages reading "P1", "P2", ….
void write_pages(const fs::path& path, int pages) {
  std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R >>", "",
                                  "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (int k = 1; k <= pages; ++k) {
    kids += std::to_string(2 + 2 * k) + " 0 R ";
    bodies.push_back(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
        "/Contents " +
        std::to_string(3 + 2 * k) + " 0 R >>");
    const std::string text = "BT /F1 24 Tf 72 300 Td (P" + std::to_string(k) + ") Tj ET";
    bodies.push_back("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream");
  }
  bodies[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  const cos::SharedBuffer bytes = engine::testing::pdf_of(bodies, "/Root 1 0 R");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
}

// The colour of a page's top left corner area, rendered by pdftoppm.
std::array<int, 3> corner_colour(const fs::path& pdf, int page) {
  const std::string k = std::to_string(page);
  const std::string ppm = testing::peer_output({"/usr/bin/pdftoppm", "-f", k, "-l", k, "-r", "10", pdf.string()});
  std::istringstream in(ppm);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  in.get();
  if (magic != "P6" || w < 4 || h < 4) return {-1, -1, -1};
  const std::size_t at = static_cast<std::size_t>(in.tellg()) + static_cast<std::size_t>((2 * w + 2) * 3);
  if (at + 3 > ppm.size()) return {-1, -1, -1};
  return {static_cast<unsigned char>(ppm[at]), static_cast<unsigned char>(ppm[at + 1]),
          static_cast<unsigned char>(ppm[at + 2])};
}

std::string dialog_of(const fs::path& control) {
  const auto state = json::parse(ui(control, {"state"}).out);
  if (!state) return "?";
  const std::string* name = (*state)["dialog"].as_string();
  return name ? *name : std::string();
}

// The id of the widget of `role` labelled (or showing) exactly `text`.
std::optional<std::string> widget_id(const fs::path& control, const std::string& text, const std::string& role) {
  for (const json::Value& w : testing::widgets(control, text)) {
    const std::string* label = w["label"].as_string();
    const std::string* value = w["value"].as_string();
    const std::string* r = w["role"].as_string();
    if (r == nullptr || *r != role) continue;
    if ((label != nullptr && *label == text) || (value != nullptr && *value == text)) return *w["id"].as_string();
  }
  return std::nullopt;
}

bool click(const fs::path& control, const std::string& label, const std::string& role = "Button") {
  return testing::within_a_minute([&] {
    const auto id = widget_id(control, label, role);
    return id && ui(control, {"click", "id=" + *id}).code == 0;
  });
}

// Picks `entry` from the drop-down showing `shown`.
bool choose(const fs::path& control, const std::string& shown, const std::string& entry) {
  return click(control, shown, "ComboBox") && click(control, entry, "ListItem");
}

bool closed(const fs::path& control) {
  return testing::within_a_minute([&] { return dialog_of(control).empty(); });
}

// The window on a display and in a folder of its own, opened on
// "Report.pdf" of `pages` pages; the file dialogs answer with `answers`.
struct Program {
  VirtualDisplay x;
  testing::TempDir dir;
  fs::path pdf = dir.path / "Report.pdf";
  fs::path control = dir.path / "control.json";
  pid_t pid = -1;
  Program(int pages, const std::optional<fs::path>& answers = std::nullopt) {
    if (!x.error().empty()) return;
    testing::use_folders_of(dir, x);
    write_pages(pdf, pages);
    const char* kept = std::getenv("TAVREL_PICKER_ANSWERS");
    const std::string kept_answers = kept ? kept : "";
    if (answers) ::setenv("TAVREL_PICKER_ANSWERS", answers->c_str(), 1);
    pid = testing::start({"--control", control.string(), pdf.string()}, dir.path, dir.path / "out");
    if (kept) {
      ::setenv("TAVREL_PICKER_ANSWERS", kept_answers.c_str(), 1);
    } else {
      ::unsetenv("TAVREL_PICKER_ANSWERS");
    }
  }
  ::testing::AssertionResult ready() {
    if (!x.error().empty()) return ::testing::AssertionFailure() << x.error();
    if (testing::wait_for_control_file(control) && ui(control, {"resize", "width=1280", "height=1000"}).code == 0)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << read_all(dir.path / "out.err");
  }
  bool save() { return ui(control, {"command", "id=file.save"}).code == 0; }
  ~Program() {
    if (pid < 0) return;
    ::kill(pid, SIGTERM);
    testing::finish(pid);
  }
};

TEST(DesktopMarks, BackgroundOnOddPagesAndBatesNumbersReachTheFile) {
  Program p(3);
  ASSERT_TRUE(p.ready());
  const fs::path& pdf = p.pdf;

  ASSERT_EQ(ui(p.control, {"command", "id=edit.background"}).code, 0);
  ASSERT_TRUE(choose(p.control, "All pages in range", "Odd pages only"));
  ASSERT_TRUE(testing::within_a_minute([&] { return !testing::widgets(p.control, "Applies to 2 pages").empty(); }));
  ASSERT_TRUE(click(p.control, "OK"));
  ASSERT_TRUE(closed(p.control));

  // The range is kept between openings: all pages again for the numbers.
  ASSERT_EQ(ui(p.control, {"command", "id=edit.bates"}).code, 0);
  ASSERT_TRUE(choose(p.control, "Odd pages only", "All pages in range"));
  ASSERT_TRUE(click(p.control, "OK"));
  ASSERT_TRUE(closed(p.control));
  ASSERT_TRUE(p.save());
  EXPECT_NE(testing::pdftotext_page(pdf, 3).find("000003"), std::string::npos) << testing::pdftotext_page(pdf, 3);
  const std::array<int, 3> white{255, 255, 255};
  const std::array<int, 3> yellow{255, 255, 217};
  for (const auto& [page, colour] : {std::pair{1, yellow}, std::pair{2, white}, std::pair{3, yellow}}) {
    const std::array<int, 3> seen = corner_colour(pdf, page);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(seen[i], colour[i], 3) << "page " << page;
  }

  // One undo takes the numbers away and leaves the background.
  ASSERT_EQ(ui(p.control, {"command", "id=edit.undo"}).code, 0);
  ASSERT_TRUE(p.save());
  EXPECT_EQ(testing::pdftotext_page(pdf, 3).find("000003"), std::string::npos);
  EXPECT_NEAR(corner_colour(pdf, 1)[2], 217, 3);
}

TEST(DesktopMarks, AWatermarkFromPageTwoOfAChosenPdf) {
  // The chosen file lies beside the answers, in a folder of the test's own.
  testing::TempDir files;
  const fs::path source = files / "Logo.pdf";
  write_pages(source, 2);
  const fs::path answers = files / "answers.txt";
  std::ofstream(answers) << source.string() << "\n";
  Program p(2, answers);
  ASSERT_TRUE(p.ready());
  const fs::path& pdf = p.pdf;

  ASSERT_EQ(ui(p.control, {"command", "id=edit.watermark"}).code, 0);
  ASSERT_TRUE(click(p.control, "File", "RadioButton"));
  ASSERT_TRUE(click(p.control, "Browse…"));
  ASSERT_TRUE(testing::within_a_minute([&] { return widget_id(p.control, "Page number", "TextInput").has_value(); }));
  for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
           {"focus", "label=Page number"}, {"key", "key=A", "modifiers=[\"command\"]"}, {"type", "text=\"2\""}}) {
    ASSERT_EQ(ui(p.control, words).code, 0) << words[0];
  }
  ASSERT_TRUE(click(p.control, "OK"));
  ASSERT_TRUE(closed(p.control));
  ASSERT_TRUE(p.save());
  const std::string check = testing::peer_output({"/usr/bin/qpdf", "--check", pdf.string()});
  EXPECT_NE(check, "failed");
  EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
  // Page 2 of the chosen file ("P2") is drawn on both pages.
  EXPECT_NE(testing::pdftotext_page(pdf, 1).find("P2"), std::string::npos) << testing::pdftotext_page(pdf, 1);
}

}  // namespace
}  // namespace tavrel::desktop
