// Finding text, following links and the secured notice in the running
// program on a virtual X display, driven through the control channel: the
// find's counter against pdftotext's count, a page link, a link that asks
// to launch a program, a line dragged over and copied to the system's
// clipboard, a page's columns copied whole, and the notice of a copy that
// may not be changed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "controlled_window.h"
#include "engine_fixture.h"
#include "json/write.h"
#include "news_page.h"
#include "peer_tools.h"
#include "running_program.h"
#include "test_files.h"
#include "virtual_display.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using testing::read_all;
using testing::TempDir;
using Window = testing::ControlledWindow;

// Three pages of 612 × 792 points; page 1 has a link to page 3 over
// (72, 600)..(272, 630) and a launching link over (72, 500)..(272, 530).
void write_text_pdf(const fs::path& path) {
  const std::vector<std::string> lines{"(a needle and a Needle) Tj", "(no hits here) Tj",
                                       "(needle, needle and needle) Tj"};
  std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R >>",
                                  "<< /Type /Pages /Kids [4 0 R 5 0 R 6 0 R] /Count 3 >>",
                                  "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  for (int i = 0; i < 3; ++i) {
    const std::string annots = i == 0 ? " /Annots [10 0 R 11 0 R]" : "";
    bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(7 + i) +
                     " 0 R /Resources << /Font << /F1 3 0 R >> >>" + annots + " >>");
  }
  for (const std::string& line : lines) {
    const std::string content = "BT /F1 14 Tf 72 700 Td " + line + " ET";
    bodies.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  bodies.push_back("<< /Type /Annot /Subtype /Link /Rect [72 600 272 630] /Border [0 0 0] /Dest [6 0 R /Fit] >>");
  bodies.push_back(
      "<< /Type /Annot /Subtype /Link /Rect [72 500 272 530] /Border [0 0 0]"
      " /A << /S /Launch /F (/bin/true) >> >>");
  const cos::SharedBuffer pdf = engine::testing::pdf_of(bodies, "/Root 1 0 R");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(pdf->data()), static_cast<std::streamsize>(pdf->size()));
}

std::uint64_t page_of(const json::Value& v) { return v["page"].as_u64().value_or(0); }

// A user-space point of page 1 on screen, from the report's page rectangle.
std::optional<std::pair<double, double>> on_page_one(const json::Value& view, double x, double y) {
  const json::Array* shown = view["pages_on_screen"].as_array();
  if (shown == nullptr) return std::nullopt;
  for (const json::Value& entry : *shown) {
    if (entry["page"].as_u64() != 1u) continue;
    const json::Array* r = entry["rect"].as_array();
    if (r == nullptr || r->size() != 4) return std::nullopt;
    const double x0 = (*r)[0].as_f64().value_or(0), y0 = (*r)[1].as_f64().value_or(0);
    const double x1 = (*r)[2].as_f64().value_or(0), y1 = (*r)[3].as_f64().value_or(0);
    return std::pair{x0 + x / 612 * (x1 - x0), y0 + (792 - y) / 792 * (y1 - y0)};
  }
  return std::nullopt;
}

// The label of the first widget found for `query`, or "".
std::string first_label(const json::Value& widgets) {
  const json::Array* list = widgets.as_array();
  if (list == nullptr || list->empty()) return {};
  const std::string* label = (*list)[0]["label"].as_string();
  return label ? *label : std::string();
}

TEST(DesktopCanvasText, FindCountsWhatPdftotextFindsLinksAreFollowedOrRefusedAndSecuredCopiesSaySo) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  testing::use_folders_of(dir, x);
  const fs::path pdf = dir.path / "needles.pdf";
  write_text_pdf(pdf);
  const std::string counted = (dir.path / "count").string();
  ASSERT_EQ(std::system(("pdftotext " + pdf.string() + " - | grep -oi needle | wc -l > " + counted).c_str()), 0);
  const int expected = std::stoi(read_all(counted));
  ASSERT_EQ(expected, 5);

  Window w(dir, {"--left", "closed", "--zoom", "100", pdf.string()});
  ASSERT_TRUE(w.client) << read_all(dir.path / "out.err");
  ASSERT_EQ(page_of(w.until([](const json::Value& v) { return page_of(v) == 1; })), 1u);
  {
    SCOPED_TRACE("find from page 2: the counter of every hit, the view at the first hit from there");
    w.call("ui.set", R"({"key":"page","value":"2"})");
    ASSERT_EQ(page_of(w.until([](const json::Value& v) { return page_of(v) == 2; })), 2u);
    // Every page's text read first, so that the current hit is chosen among
    // all of them.
    w.call("ui.set", R"({"key":"find","value":"haystack"})");
    const json::Value none = w.wait_for([&] { return w.widgets("No matches"); },
                                        [](const json::Value& v) { return first_label(v) == "No matches"; });
    ASSERT_EQ(first_label(none), "No matches");
    w.call("ui.set", R"({"key":"find","value":"needle"})");
    const std::string want = "3 of " + std::to_string(expected);
    const json::Value found =
        w.wait_for([&] { return w.widgets(" of "); }, [&](const json::Value& v) { return first_label(v) == want; });
    EXPECT_EQ(first_label(found), want) << json::write(found);
    EXPECT_EQ(page_of(w.view()), 3u);
    w.key("Escape");
  }
  {
    SCOPED_TRACE("links on page 1");
    w.key("Home");
    const json::Value top = w.until([](const json::Value& v) { return on_page_one(v, 100, 615).has_value(); });
    const auto go_to = on_page_one(top, 100, 615);
    ASSERT_TRUE(go_to) << json::write(top);
    w.call("ui.click", R"({"x":)" + std::to_string(go_to->first) + R"(,"y":)" + std::to_string(go_to->second) + "}");
    EXPECT_EQ(page_of(w.until([](const json::Value& v) { return page_of(v) == 3; })), 3u);

    w.key("Home");
    const json::Value again = w.until([](const json::Value& v) { return on_page_one(v, 100, 515).has_value(); });
    const auto launch = on_page_one(again, 100, 515);
    ASSERT_TRUE(launch);
    w.call("ui.click", R"({"x":)" + std::to_string(launch->first) + R"(,"y":)" + std::to_string(launch->second) + "}");
    const json::Value said = w.wait_for(
        [&] { return w.state(); },
        [](const json::Value& s) { return s["notice"] == json::Value("This link's Launch action isn't supported"); });
    EXPECT_EQ(said["notice"], json::Value("This link's Launch action isn't supported")) << json::write(said);
    EXPECT_EQ(page_of(w.view()), 1u);
  }
  // xclip reads the clipboard as any other program would (scripts/setup
  // installs it).
  if (fs::exists("/usr/bin/xclip")) {
    SCOPED_TRACE("a drag across page 1's line, then Ctrl+C: the system clipboard holds what pdftotext reads there");
    const json::Value want("a needle and a Needle");
    const std::string line = testing::peer_output({"/usr/bin/pdftotext", "-f", "1", "-l", "1", pdf.string(), "-"});
    ASSERT_EQ(line.substr(0, line.find_first_of("\n\f")), *want.as_string());
    const json::Value top = w.until([](const json::Value& v) { return on_page_one(v, 60, 704).has_value(); });
    const auto from = on_page_one(top, 60, 704), to = on_page_one(top, 400, 704);
    ASSERT_TRUE(from && to) << json::write(top);
    w.call("ui.drag", "{\"from\":[" + std::to_string(from->first) + "," + std::to_string(from->second) + "],\"to\":[" +
                          std::to_string(to->first) + "," + std::to_string(to->second) + "]}");
    w.call("ui.key", R"({"key":"c","modifiers":["ctrl"]})");
    const json::Value copied = w.wait_for(
        [] {
          return json::Value(testing::peer_output({"/usr/bin/xclip", "-o", "-selection", "clipboard"}));
        },
        [&](const json::Value& v) { return v == want; });
    EXPECT_EQ(json::write(copied), json::write(want));
  }
  {
    SCOPED_TRACE("a copy that may not be changed");
    const fs::path secured = dir.path / "secured.pdf";
    ASSERT_EQ(
        std::system(("qpdf --encrypt '' owner 256 --modify=none -- " + pdf.string() + " " + secured.string()).c_str()),
        0);
    w.call("ui.open", R"({"path":")" + secured.string() + R"("})");
    const std::string text = "This document is secured. Some changes are restricted by its security settings.";
    const json::Value shown = w.wait_for([&] { return w.widgets("is secured"); },
                                         [&](const json::Value& v) { return first_label(v) == text; });
    EXPECT_EQ(first_label(shown), text) << json::write(shown);
    w.call("ui.click", R"({"label":"Security settings"})");
    const json::Value opened =
        w.wait_for([&] { return w.state(); },
                   [](const json::Value& s) { return s["dialog"] == json::Value("Properties(Security)"); });
    EXPECT_EQ(opened["dialog"], json::Value("Properties(Security)")) << json::write(opened);
  }
}

// One page with a heading over two columns of six lines each, the right
// column's lines level with the left's but one, drawn row by row as many
// producers write columns.
void write_two_columns(const fs::path& path) {
  std::string content = "BT /F1 16 Tf 1 0 0 1 72 730 Tm (A heading across both columns) Tj ET\nBT /F1 10 Tf\n";
  for (int i = 1; i <= 6; ++i) {
    const std::string y = std::to_string(700 - 12 * i);
    content += "1 0 0 1 72 " + y + " Tm (left column line " + std::to_string(i) + " reads on) Tj\n";
    if (i != 4) content += "1 0 0 1 310 " + y + " Tm (right column line " + std::to_string(i) + " follows) Tj\n";
  }
  content += "ET";
  const std::vector<std::string> bodies{
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R /Resources << /Font << /F1 3 0 R >> >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
  const cos::SharedBuffer pdf = engine::testing::pdf_of(bodies, "/Root 1 0 R");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(pdf->data()), static_cast<std::streamsize>(pdf->size()));
}

// Opens `pdf` in the program, presses Ctrl+A, Ctrl+C and reads what the
// system's clipboard then holds.
std::string copy_all(const TempDir& dir, const fs::path& pdf) {
  Window w(dir, {"--left", "closed", pdf.string()});
  if (!w.client) return "no window: " + read_all(dir.path / "out.err");
  w.until([](const json::Value& v) { return on_page_one(v, 72, 700).has_value(); });
  const json::Value copied = w.wait_for(
      [&] {
        w.call("ui.key", R"({"key":"a","modifiers":["ctrl"]})");
        w.call("ui.key", R"({"key":"c","modifiers":["ctrl"]})");
        return json::Value(testing::peer_output({"/usr/bin/xclip", "-o", "-selection", "clipboard"}));
      },
      [&](const json::Value& v) { return v.as_string() != nullptr && !v.as_string()->empty(); });
  return copied.as_string() ? *copied.as_string() : std::string();
}

// Ctrl+A, Ctrl+C on a page of two columns copies one column after the
// other, as pdftotext reads the page, not their lines interleaved.
TEST(DesktopCanvasText, SelectAllAndCopyKeepTheColumnsInReadingOrder) {
  if (!fs::exists("/usr/bin/xclip")) GTEST_SKIP() << "xclip reads the clipboard";
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  testing::use_folders_of(dir, x);
  const fs::path pdf = dir.path / "columns.pdf";
  write_two_columns(pdf);
  std::string want = testing::peer_output({"/usr/bin/pdftotext", pdf.string(), "-"});
  // pdftotext ends the page with a form feed and parts with blank lines.
  std::erase(want, '\f');
  while (want.find("\n\n") != std::string::npos) want.replace(want.find("\n\n"), 2, "\n");
  while (!want.empty() && want.back() == '\n') want.pop_back();
  ASSERT_NE(want.find("line 6 reads on\nright column line 1"), std::string::npos) << want;
  EXPECT_EQ(json::write(json::Value(copy_all(dir, pdf))), json::write(json::Value(want)));
}

// The words of a text, a word broken at a line's end by a hyphen read
// whole, as pdftotext reads it.
std::vector<std::string> words_of(std::string text) {
  for (std::size_t at; (at = text.find("-\n")) != std::string::npos;) text.erase(at, 2);
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Ctrl+A, Ctrl+C on a news page whose columns are set 18 points apart and
// drawn interleaved, a line in marked content at a time, under a structure
// tree that reads them in that order: the clipboard holds the columns one
// after the other, as the console's text and pdftotext read them.
TEST(DesktopCanvasText, CopyAllOfInterleavedColumnsKeepsTheColumnsApart) {
  if (!fs::exists("/usr/bin/xclip")) GTEST_SKIP() << "xclip reads the clipboard";
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  TempDir dir;
  testing::use_folders_of(dir, x);
  const fs::path pdf = dir.path / "news.pdf";
  const render::testing::NewsPage page = render::testing::news_page({.gutter = 18, .tagged = true});
  std::ofstream(pdf, std::ios::binary) << page.pdf;
  const std::vector<std::string> read = words_of(page.reading);
  ASSERT_EQ(words_of(testing::peer_output({"/usr/bin/pdftotext", pdf.string(), "-"})), read);
  std::string console = testing::peer_output({TAVREL_CLI, "text", pdf.string()});
  while (!console.empty() && (console.back() == '\n' || console.back() == '\f')) console.pop_back();
  EXPECT_EQ(console, page.reading);
  EXPECT_EQ(copy_all(dir, pdf), page.reading);
}

}  // namespace
}  // namespace tavrel::desktop
