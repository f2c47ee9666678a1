// The Comments page and the canvas's context menu in the running program on
// a virtual X display, driven with `tavrel-cli ui`: quick notes on a plain
// and a turned page, a reply typed on a card, the Author order's headings,
// a locked card's menu, and a checkmark, a status and a colour chosen with
// a right click; the saved file read back by qpdf.
#include <gtest/gtest.h>

#include <fstream>

#include "comment_window.h"
#include "engine_fixture.h"
#include "json/write.h"
#include "peer_tools.h"
#include "virtual_display.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using testing::annotations_of;
using testing::numbers;
using testing::on_screen;
using testing::text_of;
using testing::Window;

// A plain Letter page with a locked square by "ann" and an oval by "Ann",
// and a Letter page turned by a quarter.
void write_review(const fs::path& path) {
  const std::vector<std::string> bodies{
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R 6 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 >>",
      "<< /Type /Annot /Subtype /Square /Rect [100 500 200 600] /T (ann) /NM (s1) /F 128 /C [1 0 0] >>",
      "<< /Type /Annot /Subtype /Circle /Rect [300 300 400 400] /T (Ann) /NM (c1) /Contents (Round) >>",
  };
  testing::write_pdf_file(path, bodies, "/Root 1 0 R");
}

TEST(DesktopCommentsPanel, QuickNotesRepliesOrdersAndTheContextMenu) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  testing::TempDir dir;
  testing::use_folders_of(dir, x);
  const fs::path pdf = dir.path / "review.pdf";
  write_review(pdf);
  Window w(dir, pdf);
  ASSERT_TRUE(w.ready) << testing::read_all(dir.path / "out.err");
  const auto ok = [&](const std::vector<std::string>& words) {
    const testing::CliRun run = w.ui(words);
    EXPECT_EQ(run.code, 0) << words.front() << " " << (words.size() > 1 ? words[1] : "") << ": " << run.err;
  };
  // The widgets labelled `label` on screen, waited for (or their absence).
  const auto widgets = [&](std::string_view label, bool present = true) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::vector<json::Value> found;
    do {
      found.clear();
      const auto listing = json::parse(w.ui({"inspect", "query=" + std::string(label), "limit=500"}).out);
      if (listing) {
        if (const json::Array* list = (*listing)["widgets"].as_array()) {
          for (const json::Value& v : *list) {
            if (v["label"] == json::Value(std::string(label))) found.push_back(v);
          }
        }
      }
      if (found.empty() != present) return found;
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    } while (std::chrono::steady_clock::now() < deadline);
    return found;
  };
  const auto type_line = [&](std::string_view field, std::string text) {
    ASSERT_FALSE(widgets(field).empty()) << field;
    ok({"focus", "label=" + std::string(field)});
    ok({"type", "text=" + text});
    ok({"key", "key=Enter"});
    ASSERT_FALSE(widgets(text).empty()) << "the card of " << text;
  };

  ok({"command", "id=comment.list"});
  type_line("Add a comment", "Quick one");
  ok({"set", "key=page", "value=2"});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  type_line("Add a comment", "Turned");

  // A reply on the oval's card.
  ok({"click", "label=Oval — click to show it on the page"});
  type_line("Add a reply", "Thanks");

  // In Author order "ann" and "Ann" head groups of their own, in that order.
  ok({"click", "label=More options"});
  ASSERT_FALSE(widgets("Author").empty());
  ok({"click", "label=Author"});
  const auto top_of = [&](std::string_view label) {
    const std::vector<json::Value> found = widgets(label);
    double top = 1e9;
    for (const json::Value& v : found) top = std::min(top, numbers(v["rect"]).at(1));
    return top;
  };
  const double lower = top_of("ann");
  const double upper = top_of("Ann");
  EXPECT_LT(lower, upper);
  EXPECT_LT(upper, top_of("Quick one")) << "the notes' author after both";
  ok({"click", "label=More options"});
  ok({"click", "label=Page"});

  // A locked card's menu offers no deletion.
  ok({"click", "label=Rectangle — click to show it on the page"});
  ASSERT_FALSE(widgets("More").empty());
  ok({"click", "label=More"});
  const std::vector<json::Value> del = widgets("Delete");
  ASSERT_FALSE(del.empty());
  EXPECT_EQ(del[0]["enabled"], json::Value(false));
  ok({"key", "key=Escape"});
  widgets("Delete", false);

  // A right click on the oval: the checkmark, a status and a colour.
  ok({"set", "key=page", "value=1"});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto page = w.page_rect(1);
  ASSERT_TRUE(page) << json::write(w.state());
  const std::array<double, 2> oval = on_screen(*page, 0, 350, 350);
  const auto menu = [&] {
    ok({"click", "x=" + std::to_string(oval[0]), "y=" + std::to_string(oval[1]), "button=secondary"});
    ASSERT_FALSE(widgets("Copy text").empty()) << "the comment menu";
  };
  // The menu's entry (the selected card shows a checkmark button too).
  const auto choose = [&](std::string_view label) {
    const std::vector<json::Value> found = widgets(label);
    ASSERT_FALSE(found.empty()) << label;
    std::string id = text_of(found.front()["id"]);
    for (const json::Value& v : found) {
      if (v["role"] == json::Value("MenuItem")) id = text_of(v["id"]);
    }
    ok({"click", "id=" + id});
    widgets("Copy text", false);
  };
  menu();
  choose("Mark with checkmark");
  menu();
  ok({"click", "label=Set status"});
  choose("Rejected");
  menu();
  ok({"click", "label=Colour"});
  choose("Blue");
  menu();
  EXPECT_FALSE(widgets("Remove checkmark").empty()) << "the mark is read back";
  ok({"key", "key=Escape"});

  ASSERT_TRUE(w.save());
  EXPECT_NE(testing::peer_output({"/usr/bin/qpdf", "--check", pdf.string()}), "failed");
  const auto listing = json::parse(testing::peer_output({"/usr/bin/qpdf", "--json", pdf.string()}));
  ASSERT_TRUE(listing);
  const auto pages = annotations_of(*listing);
  ASSERT_EQ(pages.size(), 2u);
  const auto note = [&](std::size_t p, std::string_view contents) {
    for (const json::Value& a : pages[p]) {
      if (a["/Contents"] == json::Value("u:" + std::string(contents)) && a["/IRT"] == json::Value()) return a;
    }
    return json::Value();
  };
  // 44 from the right and 24 from the top as shown: (568, 768) upright,
  // (24, 748) on the page turned by 90.
  const std::vector<double> quick = numbers(note(0, "Quick one")["/Rect"]);
  ASSERT_EQ(quick.size(), 4u);
  EXPECT_NEAR(std::min(quick[0], quick[2]), 568, 1.5);
  EXPECT_NEAR(std::max(quick[1], quick[3]), 768, 1.5);
  const std::vector<double> turned = numbers(note(1, "Turned")["/Rect"]);
  ASSERT_EQ(turned.size(), 4u);
  EXPECT_NEAR(std::min(turned[0], turned[2]), 24, 1.5);
  EXPECT_NEAR(std::max(turned[1], turned[3]), 748, 1.5);

  std::vector<std::string> states;
  bool reply = false;
  for (const json::Value& a : pages[0]) {
    if (a["/IRT"] == json::Value()) continue;
    if (a["/State"] != json::Value()) states.push_back(text_of(a["/State"]));
    reply = reply || a["/Contents"] == json::Value("u:Thanks");
  }
  EXPECT_TRUE(reply);
  EXPECT_NE(std::ranges::find(states, "u:Marked"), states.end());
  EXPECT_NE(std::ranges::find(states, "u:Rejected"), states.end());
  json::Value circle;
  for (const json::Value& a : pages[0]) {
    if (a["/Subtype"] == json::Value("/Circle")) circle = a;
  }
  const std::vector<double> colour = numbers(circle["/C"]);
  ASSERT_EQ(colour.size(), 3u);
  EXPECT_NEAR(colour[0], 0.0, 1e-3);
  EXPECT_NEAR(colour[1], 0.47, 1e-3);
  EXPECT_NEAR(colour[2], 0.84, 1e-3);
}

}  // namespace
}  // namespace tavrel::desktop
