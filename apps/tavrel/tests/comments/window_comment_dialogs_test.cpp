// Comment Properties, custom stamps and links in the running program on a
// virtual display, driven with `tavrel-cli ui` and the file dialogs answered
// from TAVREL_PICKER_ANSWERS: a locked rectangle unlocked and recoloured and
// that undone in one step, links made from the page's web addresses (then
// none left), a link drawn, a stamp made from a PNG and placed, one of 4 MB
// and a byte refused; the saved file read back by qpdf.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "comment_window.h"
#include "peer_tools.h"
#include "virtual_display.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using testing::annotations_of;
using testing::numbers;
using testing::on_screen;
using testing::point;
using testing::text_of;
using testing::Window;

// Two Letter pages; the first shows three web addresses and holds a locked
// red rectangle and a link to a named destination.
void write_pdf(const fs::path& path) {
  std::string content = "BT /F1 11 Tf 72 700 Td 20 TL";
  for (const char* line :
       {"See https://example.org/one and", "www.example.com/two or", "https://example.net/three today"}) {
    content += std::string(" (") + line + ") Tj T*";
  }
  content += " ET";
  testing::write_pdf_file(
      path,
      {
          "<< /Type /Catalog /Pages 2 0 R >>",
          "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R /Resources << /Font << /F1 6 0 R >> "
          ">> /Annots [7 0 R 8 0 R] >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
          "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
          "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
          "<< /Type /Annot /Subtype /Square /Rect [100 300 200 400] /C [1 0 0] /F 132 /NM (sq) >>",
          "<< /Type /Annot /Subtype /Link /Rect [300 100 400 120] /Dest (chapter) /Border [0 0 0] >>",
      },
      "/Root 1 0 R");
}

std::map<std::string, std::vector<json::Value>> saved_by_kind(const fs::path& pdf) {
  EXPECT_NE(testing::peer_output({"/usr/bin/qpdf", "--check", pdf.string()}), "failed");
  const auto listing = json::parse(testing::peer_output({"/usr/bin/qpdf", "--json", pdf.string()}));
  std::map<std::string, std::vector<json::Value>> out;
  if (!listing) return out;
  const auto pages = annotations_of(*listing);
  if (pages.empty()) return out;
  for (const json::Value& a : pages[0]) out[text_of(a["/Subtype"])].push_back(a);
  return out;
}

TEST(DesktopCommentDialogs, PropertiesLinksAndCustomStamps) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  testing::TempDir dir;
  testing::use_folders_of(dir, x);
  const fs::path pdf = dir.path / "dialogs.pdf";
  write_pdf(pdf);
  const fs::path png = dir.path / "seal.png";
  ASSERT_TRUE(testing::write_png(png, 40, 20));
  const fs::path big = dir.path / "big.png";
  std::ofstream(big).close();
  fs::resize_file(big, (4u << 20) + 1);
  std::ofstream(dir.path / "answers") << png.string() << "\n" << big.string() << "\n";
  ::setenv("TAVREL_PICKER_ANSWERS", (dir.path / "answers").c_str(), 1);
  Window w(dir, pdf);
  ::unsetenv("TAVREL_PICKER_ANSWERS");
  ASSERT_TRUE(w.ready) << testing::read_all(dir.path / "out.err");
  const auto ok = [&](const std::vector<std::string>& words) {
    const testing::CliRun run = w.ui(words);
    EXPECT_EQ(run.code, 0) << words.front() << " " << (words.size() > 1 ? words[1] : "") << ": " << run.err;
  };
  // Waits until the state's `key` reads `want`.
  const auto wait_for = [&](std::string_view key, const json::Value& want) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    json::Value s;
    while (std::chrono::steady_clock::now() < deadline) {
      s = w.state();
      if (s[key] == want) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    ADD_FAILURE() << key << " is " << json::write(s[key]) << ", not " << json::write(want);
  };
  const auto shown = [&](std::string_view label) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      for (const json::Value& v : testing::widgets(w.control, std::string(label))) {
        if (v["label"] == json::Value(std::string(label))) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    return false;
  };
  const auto page = w.page_rect(1);
  ASSERT_TRUE(page) << json::write(w.state());
  const auto at = [&](double px, double py) { return on_screen(*page, 0, px, py); };

  // The locked rectangle unlocked and made blue, undone in one step.
  const auto square = at(150, 350);
  ok({"click", "x=" + std::to_string(square[0]), "y=" + std::to_string(square[1]), "button=secondary"});
  ASSERT_TRUE(shown("Properties…"));
  ok({"click", "label=Properties…"});
  wait_for("dialog", json::Value("CommentProps"));
  ok({"click", "label=Locked"});
  ok({"click", "label=Blue"});
  ok({"click", "label=OK"});
  wait_for("dialog", json::Value());
  ok({"command", "id=edit.undo"});
  ASSERT_TRUE(w.save());
  {
    auto saved = saved_by_kind(pdf);
    ASSERT_EQ(saved["/Square"].size(), 1u);
    EXPECT_EQ(numbers(saved["/Square"][0]["/C"]), (std::vector<double>{1, 0, 0})) << "undone";
    EXPECT_EQ(saved["/Square"][0]["/F"].as_f64(), 132) << "locked again by the same undo";
  }
  ok({"command", "id=edit.redo"});

  // Links from the text's addresses, once.
  ok({"command", "id=edit.links_from_urls"});
  wait_for("notice", json::Value("Created 3 links"));
  ok({"command", "id=edit.links_from_urls"});
  wait_for("notice", json::Value("No unlinked web addresses were found in the text"));

  // A link drawn to go to a page.
  ok({"set", "key=quick", "value=link"});
  ok({"drag", "from=" + point(at(100, 600)), "to=" + point(at(250, 560)), "steps=10"});
  wait_for("dialog", json::Value("LinkProps"));
  ASSERT_TRUE(shown("Create Link"));
  ok({"click", "label=Go to a page view"});
  ok({"click", "label=OK"});
  wait_for("dialog", json::Value());

  // A stamp made from the picture and placed; the next file is too large.
  ok({"set", "key=quick", "value=select"});
  ok({"command", "id=comment.stamp"});
  ASSERT_TRUE(shown("Create custom stamp…"));
  ok({"click", "label=Create custom stamp…"});
  wait_for("dialog", json::Value("CreateStamp"));
  ASSERT_TRUE(shown("From seal.png"));
  ok({"click", "label=OK"});
  wait_for("dialog", json::Value());
  EXPECT_EQ(w.state()["quick_tool"], json::Value("custom-stamp-0"));
  const auto place = at(450, 650);
  ok({"click", "x=" + std::to_string(place[0]), "y=" + std::to_string(place[1])});
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  ok({"click", "label=Create custom stamp…"});
  wait_for("notice", json::Value("big.png is too large for a stamp (at most 4 MB)"));
  EXPECT_EQ(w.state()["dialog"], json::Value());

  ASSERT_TRUE(w.save());
  auto saved = saved_by_kind(pdf);
  ASSERT_EQ(saved["/Square"].size(), 1u);
  const std::vector<double> blue = numbers(saved["/Square"][0]["/C"]);
  ASSERT_EQ(blue.size(), 3u);
  EXPECT_NEAR(blue[2], 0.84, 0.01);
  EXPECT_EQ(saved["/Square"][0]["/F"].as_f64(), 4);
  std::size_t web = 0;
  std::size_t named = 0;
  std::size_t drawn = 0;
  for (const json::Value& link : saved["/Link"]) {
    if (text_of(link["/Dest"]) == "u:chapter") ++named;
    if (text_of(link["/A"]["/S"]) == "/URI") ++web;
    if (text_of(link["/A"]["/S"]) == "/GoTo" || link["/Dest"].is_array()) ++drawn;
  }
  EXPECT_EQ(web, 3u);
  EXPECT_EQ(named, 1u) << "the named destination is kept";
  EXPECT_EQ(drawn, 1u);
  ASSERT_EQ(saved["/Stamp"].size(), 1u);
  EXPECT_FALSE(saved["/Stamp"][0]["/AP"].is_null());

  // The console program reads the links the window made.
  const fs::path script = dir.path / "links.json";
  std::ofstream(script) << R"([{"tool": "doc_open", "args": {"path": ")" << pdf.string()
                        << R"("}}, {"tool": "link_list", "args": {"doc": 1}}])";
  const std::string listed = testing::peer_output({TAVREL_CLI, "run", "--script", script.string()});
  EXPECT_NE(listed.find("https://example.org/one"), std::string::npos) << listed;
}

}  // namespace
}  // namespace tavrel::desktop
