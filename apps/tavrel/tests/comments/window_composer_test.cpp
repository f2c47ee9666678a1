// The quick bar and the composer in the running program on a virtual X
// display, driven with `tavrel-cli ui` on a generated Letter page: a tool
// chosen from a group's menu, a blank note refused and dropped with
// Escape, a note, a text box, an inserted text and a callout posted with
// Ctrl+Enter (the tool back to Select unless pinned), a double-clicked note
// edited at the end of its text; the saved file read back by qpdf.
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
using testing::point;
using testing::Rect;
using testing::text_of;
using testing::Window;

void write_letter(const fs::path& path) {
  const std::vector<std::string> bodies{
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
  };
  testing::write_pdf_file(path, bodies, "/Root 1 0 R");
}

// The first annotation of a subtype (without the slash), else null.
json::Value first_of(const std::vector<json::Value>& annots, std::string_view subtype) {
  for (const json::Value& a : annots) {
    if (text_of(a["/Subtype"]) == "/" + std::string(subtype)) return a;
  }
  return json::Value();
}

TEST(DesktopComposer, ToolsFromTheBarAndCommentsTypedInTheComposer) {
  VirtualDisplay x;
  ASSERT_TRUE(x.error().empty()) << x.error();
  testing::TempDir dir;
  testing::use_folders_of(dir, x);
  const fs::path pdf = dir.path / "letter.pdf";
  write_letter(pdf);
  Window w(dir, pdf);
  ASSERT_TRUE(w.ready) << testing::read_all(dir.path / "out.err");
  const auto ok = [&](const std::vector<std::string>& words) {
    const testing::CliRun run = w.ui(words);
    EXPECT_EQ(run.code, 0) << words.front() << ": " << run.err;
  };
  const auto click = [&](const std::array<double, 2>& p) {
    ok({"click", "x=" + std::to_string(p[0]), "y=" + std::to_string(p[1])});
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
  };
  const auto ctrl_enter = [&] { ok({"key", "key=Enter", R"(modifiers=["ctrl"])"}); };
  const auto active = [&](std::string_view key) { return w.state()["active"][std::string(key)]; };
  const auto tool = [&] { return text_of(w.state()["quick_tool"]); };

  // A tool from the first group's menu.
  ok({"click", "label=Add a sticky note"});
  EXPECT_EQ(tool(), "note");
  ok({"click", "label=Add a sticky note"});
  ok({"click", "label=Add a text box"});
  EXPECT_EQ(tool(), "freetext");
  // Arming a comment tool opened the comments panel: the page is placed
  // again beside it.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto page = w.page_rect(1);
  ASSERT_TRUE(page) << json::write(w.state());
  const auto at = [&](double px, double py) { return on_screen(*page, 0, px, py); };

  // A blank note is not posted; Escape drops it.
  ok({"set", "key=quick", "value=note"});
  click(at(100, 700));
  EXPECT_EQ(active("comment_composer_open"), json::Value(true));
  ctrl_enter();
  EXPECT_EQ(active("comment_composer_open"), json::Value(true));
  ok({"key", "key=Escape"});
  EXPECT_EQ(active("comment_composer_open"), json::Value(false));

  // A note: posted, the tool back to Select.
  ok({"set", "key=quick", "value=note"});
  click(at(100, 700));
  ok({"type", "text=Note text"});
  ctrl_enter();
  EXPECT_EQ(active("comment_composer_open"), json::Value(false));
  EXPECT_EQ(tool(), "select");

  // A text box with the tool pinned: the tool stays.
  ok({"set", "key=quick", "value=freetext"});
  ok({"click", "label=Keep tool selected"});
  click(at(300, 700));
  ok({"type", "text=Box"});
  ctrl_enter();
  EXPECT_EQ(tool(), "freetext");
  ok({"click", "label=Keep tool selected: on"});

  // An inserted text, and a callout dragged from its anchor to its box.
  ok({"set", "key=quick", "value=caret"});
  click(at(100, 500));
  ok({"type", "text=ins"});
  ctrl_enter();
  EXPECT_EQ(tool(), "select");
  ok({"set", "key=quick", "value=callout"});
  ok({"drag", "from=" + point(at(400, 400)), "to=" + point(at(450, 500)), "steps=10"});
  EXPECT_EQ(active("comment_composer_open"), json::Value(true));
  ok({"type", "text=Call"});
  ctrl_enter();
  EXPECT_EQ(active("comment_composer_open"), json::Value(false));

  // The note double-clicked with Select: its text edited.
  // Two clicks of the console client make a double click when they come
  // within 0.4 seconds, which a loaded machine may miss: tried a few times.
  const std::array<double, 2> note = at(105, 695);
  const std::string nx = "x=" + std::to_string(note[0]);
  const std::string ny = "y=" + std::to_string(note[1]);
  for (int i = 0; i < 6 && active("comment_composer_open") != json::Value(true); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    ok({"click", nx, ny});
    ok({"click", nx, ny});
  }
  ASSERT_EQ(active("comment_composer_open"), json::Value(true)) << "the double click edits";
  // Typed at the end of the note's text, not where the callout's caret was.
  ok({"type", "text=!"});
  ctrl_enter();
  EXPECT_EQ(active("comment_composer_open"), json::Value(false));

  ASSERT_TRUE(w.save());
  EXPECT_NE(testing::peer_output({"/usr/bin/qpdf", "--check", pdf.string()}), "failed");
  const auto listing = json::parse(testing::peer_output({"/usr/bin/qpdf", "--json", pdf.string()}));
  ASSERT_TRUE(listing);
  const auto pages = annotations_of(*listing);
  ASSERT_EQ(pages.size(), 1u);
  const std::vector<json::Value>& annots = pages[0];

  const json::Value text = first_of(annots, "Text");
  EXPECT_EQ(text["/Contents"], json::Value("u:Note text!"));
  const std::vector<double> r = numbers(text["/Rect"]);
  ASSERT_EQ(r.size(), 4u);
  EXPECT_NEAR(std::min(r[0], r[2]), 100, 1.5) << "the note's left edge at its point";
  EXPECT_NEAR(std::max(r[1], r[3]), 700, 1.5) << "its top edge";

  json::Value box;
  json::Value callout;
  for (const json::Value& a : annots) {
    if (text_of(a["/Subtype"]) != "/FreeText") continue;
    (a["/IT"] == json::Value("/FreeTextCallout") ? callout : box) = a;
  }
  testing::expect_rect(box, {300, 679.6, 340, 700}, "the text box");
  EXPECT_EQ(box["/Contents"], json::Value("u:Box"));
  testing::expect_rect(first_of(annots, "Caret"), {96, 492, 104, 500}, "the inserted text");
  const std::vector<double> line = numbers(callout["/CL"]);
  ASSERT_GE(line.size(), 4u) << json::write(callout);
  EXPECT_NEAR(line[0], 400, 1.5) << "the callout points at its anchor";
  EXPECT_NEAR(line[1], 400, 1.5);
  EXPECT_EQ(callout["/Contents"], json::Value("u:Call"));
}

}  // namespace
}  // namespace tavrel::desktop
