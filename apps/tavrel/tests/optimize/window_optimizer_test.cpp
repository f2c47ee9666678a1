// Making smaller copies in the running program on a virtual X display: a
// two-page file of 300-ppi photos (ImageMagick) with text, through the PDF
// Optimizer and its Space Audit, then Reduce File Size, read back by qpdf,
// pdfinfo, pdftotext and pdfimages; the pickers answered from
// TAVREL_PICKER_ANSWERS.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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
using testing::read_all;
using testing::TempDir;

// Two Letter pages, each a line of text over a 600 × 600 JPEG photo drawn
// two inches square (300 ppi).
std::string photo_pdf(const std::string& jpeg) {
  const std::string photo =
      "<< /Type /XObject /Subtype /Image /Width 600 /Height 600 /ColorSpace /DeviceRGB "
      "/BitsPerComponent 8 /Filter /DCTDecode /Length " +
      std::to_string(jpeg.size()) + " >>\nstream\n" + jpeg + "\nendstream";
  std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R >>",
                                  "<< /Type /Pages /Kids [5 0 R 7 0 R] /Count 2 >>",
                                  "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", photo};
  for (const char* line : {"Quarterly report of the river survey", "Second page with the harbour photograph"}) {
    const std::string content =
        std::string("BT /F1 14 Tf 72 720 Td (") + line + ") Tj ET q 144 0 0 144 72 500 cm /Im1 Do Q";
    const std::size_t page = bodies.size() + 1;
    bodies.push_back(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
        "/XObject << /Im1 4 0 R >> >> /Contents " +
        std::to_string(page + 1) + " 0 R >>");
    bodies.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  const cos::SharedBuffer bytes = engine::testing::pdf_of(bodies, "/Root 1 0 R");
  return {bytes->begin(), bytes->end()};
}

std::string notice_of(const json::Value& report) {
  const std::string* notice = report["notice"].as_string();
  return notice == nullptr ? std::string() : *notice;
}

// Asks for the state until `holds` is true of its notice, for up to two
// minutes; the last notice.
std::string wait_for(testing::Window& w, const std::function<bool(const std::string&)>& holds) {
  std::string notice;
  for (int i = 0; i < 600; ++i) {
    notice = notice_of(w.state());
    if (holds(notice)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return notice;
}

bool wait_for_dialog(testing::Window& w, std::string_view kind) {
  for (int i = 0; i < 100; ++i) {
    if (w.state()["dialog"] == json::Value(std::string(kind))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// The x-ppi column of `pdfimages -list`, one entry per image drawn.
std::vector<int> x_ppi(const fs::path& pdf) {
  std::istringstream lines(testing::peer_output({"/usr/bin/pdfimages", "-list", pdf.string()}));
  std::vector<int> out;
  std::string line;
  for (int row = 0; std::getline(lines, line); ++row) {
    if (row < 2) continue;  // the heading and its rule
    std::istringstream cells(line);
    std::vector<std::string> cell;
    for (std::string c; cells >> c;) cell.push_back(c);
    if (cell.size() >= 13) out.push_back(std::stoi(cell[12]));
  }
  return out;
}

std::string pages_of(const fs::path& pdf) {
  std::istringstream lines(testing::peer_output({"/usr/bin/pdfinfo", pdf.string()}));
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("Pages:")) return line;
  return "none";
}

std::string text_of(const fs::path& pdf) { return testing::peer_output({"/usr/bin/pdftotext", pdf.string(), "-"}); }

bool clean(const fs::path& pdf) { return testing::peer_output({"/usr/bin/qpdf", "--check", pdf.string()}) != "failed"; }

bool starts(const std::string& text, std::string_view prefix) { return text.starts_with(prefix); }

TEST(DesktopOptimizer, OptimizerAndReduceSaveSmallerCopiesAndLeaveTheFile) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  testing::use_folders_of(dir, x);
  ASSERT_NE(testing::peer_output({"/usr/bin/convert", "-size", "600x600", "-seed", "7", "plasma:fractal", "-quality",
                                  "95", (dir / "photo.jpg").string()}),
            "failed");
  const fs::path report = dir / "report.pdf";
  std::ofstream(report, std::ios::binary) << photo_pdf(read_all(dir / "photo.jpg"));
  const std::string source = read_all(report);
  ASSERT_TRUE(clean(report));
  const std::vector<int> before_ppi = x_ppi(report);
  ASSERT_EQ(before_ppi.size(), 2u);
  EXPECT_GE(before_ppi[0], 299);

  const fs::path optimized = dir / "report (optimized).pdf";
  const fs::path reduced = dir / "report (reduced).pdf";
  std::ofstream(dir / "answers") << optimized.string() << "\n" << reduced.string() << "\n";
  ::setenv("TAVREL_PICKER_ANSWERS", (dir / "answers").c_str(), 1);
  testing::Window w(dir, report);
  ::unsetenv("TAVREL_PICKER_ANSWERS");
  ASSERT_TRUE(w.ready) << read_all(dir / "out.err");

  // The PDF Optimizer, its Space Audit and back, then OK.
  ASSERT_EQ(w.ui({"command", "id=optimize.advanced"}).code, 0);
  ASSERT_TRUE(wait_for_dialog(w, "Optimize"));
  ASSERT_EQ(w.ui({"click", "label=Audit space usage…"}).code, 0);
  ASSERT_TRUE(wait_for_dialog(w, "AuditSpace")) << json::write(w.state());
  ASSERT_EQ(w.ui({"click", "label=OK"}).code, 0);
  ASSERT_TRUE(wait_for_dialog(w, "Optimize"));
  ASSERT_EQ(w.ui({"click", "label=OK"}).code, 0);
  const std::string saved = wait_for(w, [](const std::string& n) { return starts(n, "Saved "); });
  EXPECT_TRUE(starts(saved, "Saved " + optimized.string() + ": ")) << saved;
  EXPECT_TRUE(saved.ends_with("% smaller); 1 image optimized")) << saved;
  EXPECT_TRUE(clean(optimized));
  EXPECT_EQ(text_of(optimized), text_of(report));
  EXPECT_EQ(read_all(report), source) << "the open file is unchanged";

  // Reduce File Size: the preset resamples the photos to 150 ppi.
  ASSERT_EQ(w.ui({"command", "id=optimize.reduce"}).code, 0);
  const std::string smaller = wait_for(w, [&](const std::string& n) { return starts(n, "Saved " + reduced.string()); });
  EXPECT_NE(smaller.find("% smaller)"), std::string::npos) << smaller;
  ASSERT_TRUE(fs::exists(reduced));
  EXPECT_LT(fs::file_size(reduced), source.size());
  EXPECT_TRUE(clean(reduced));
  EXPECT_EQ(pages_of(reduced), pages_of(report));
  EXPECT_EQ(text_of(reduced), text_of(report));
  const std::vector<int> after_ppi = x_ppi(reduced);
  ASSERT_EQ(after_ppi.size(), 2u);
  for (const int ppi : after_ppi) EXPECT_LE(ppi, 151);
  EXPECT_EQ(read_all(report), source);

  // A JPEG written again at the same quality may lose a few more bytes, so
  // the copy is reduced by the console until nothing more goes; that file,
  // reduced in the window, gives no copy and asks for no place.
  fs::path settled = reduced;
  for (int i = 0; i < 6; ++i) {
    const fs::path next = dir / ("settled-" + std::to_string(i) + ".pdf");
    std::ofstream(dir / "again.json") << R"([{"tool": "doc_open", "args": {"path": ")" << settled.string()
                                      << R"("}}, {"tool": "doc_reduce", "args": {"doc": 1, "path": ")" << next.string()
                                      << R"("}}])";
    const std::string out = testing::peer_output({TAVREL_CLI, "run", "--script", (dir / "again.json").string()});
    ASSERT_NE(out, "failed");
    if (out.find("\"written\": false") != std::string::npos) break;
    settled = next;
  }
  char size[32];
  std::snprintf(size, sizeof size, "(%.1f KB)", static_cast<double>(fs::file_size(settled)) / 1024);
  ASSERT_EQ(w.ui({"open", "path=" + settled.string()}).code, 0);
  ASSERT_EQ(w.ui({"command", "id=optimize.reduce"}).code, 0);
  const std::string again = wait_for(w, [](const std::string& n) { return starts(n, "This file is already"); });
  EXPECT_EQ(again, "This file is already as small as it can be made " + std::string(size) + ". No copy was saved.");

  // A signed file is refused, in the engine's words.
  ASSERT_EQ(w.ui({"open", "path=" + (fs::path(TAVREL_CORPUS_DIR) / "qpdf" / "digitally-signed.pdf").string()}).code, 0);
  ASSERT_EQ(w.ui({"command", "id=optimize.reduce"}).code, 0);
  const std::string refused = wait_for(w, [](const std::string& n) { return starts(n, "Couldn't optimize"); });
  EXPECT_TRUE(starts(refused, "Couldn't optimize the file: this document is signed")) << refused;
}

}  // namespace
}  // namespace tavrel::desktop
