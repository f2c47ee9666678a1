// A highlight made on the canvas and saved, read back by the peer tools: a
// double click on a word of real text, extracted by the render pool,
// becomes one Highlight annotation whose quadrilateral is the word's box as
// pdftotext measures it. The text layer's glyphs reach from 0.2 em below
// the baseline to 0.8 em above it, where pdftotext takes the font's own
// ascent (0.718 em for Helvetica): at 12 points that stays within a point.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "canvas/area/canvas.h"
#include "canvas_fakes.h"
#include "comments/comment_prefs.h"
#include "json/read.h"
#include "panels/workspace/regions.h"
#include "platform/process.h"
#include "test_files.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;

// Anything but a clean exit with code 0 gives an empty string, so a missing tool, a failure or a
// run past 20 seconds shows up in the checks that read the output.
std::string run(const std::vector<std::string>& argv) {
  platform::RunOptions options;
  options.time_limit = std::chrono::seconds(20);
  auto r = platform::run_captured(argv, options);
  if (!r || !r->exit || r->exit->code != 0) return {};
  return r->out;
}

// Every dictionary of qpdf's JSON whose /Subtype is /Highlight.
void highlights(const json::Value& v, std::vector<const json::Object*>& out) {
  // The walk also descends into a dictionary that matched. The collected pointers point into `v`,
  // so the parsed value must outlive `out`.
  if (const auto* o = v.as_object()) {
    if (const json::Value* sub = o->find("/Subtype"); sub && sub->as_string() && *sub->as_string() == "/Highlight") {
      out.push_back(o);
    }
    for (const auto& [key, member] : *o) highlights(member, out);
  } else if (const auto* a = v.as_array()) {
    for (const json::Value& member : *a) highlights(member, out);
  }
}

TEST(CanvasHighlight, ADoubleClickedWordIsSavedWithItsQuadrilateral) {
  // The objects are numbered from 1 in list order, which is what references such as 4 0 R for the
  // content stream rely on.
  const std::vector<std::string> bodies{
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
      " /Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length 42 >>\nstream\nBT /F1 12 Tf 72 700 Td (Hello world) Tj ET\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  };
  ui::Harness h({1000, 900});
  testing::RecordingApp app;
  const auto id =
      app.session.open("words.pdf", std::nullopt, engine::testing::pdf_of(bodies, "/Root 1 0 R"), std::nullopt);
  ASSERT_TRUE(id);
  app.tabs.emplace_back(*id, app.session.get(*id)->info.pages, app.view_defaults);
  app.active = 0;
  DocView& view = app.tabs[0];
  view.fit = Fit::None;
  // The click position below adds glyph coordinates to the page's screen corner without scaling,
  // so it depends on this zoom; another zoom would need a factor there.
  view.zoom = 0.75f;
  const auto frame = [&] {
    h.frame([&](ui::Ui& ui) { canvas::document_area(app.canvas_area(), 0, ui); });
    app.requests.drain();
    app.finish_render_frame(h.ctx());
  };
  // The text layer arrives some frames later, so frames are drawn until it is there. The deadline
  // turns a layer that never comes into a failed assertion instead of a hang.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!view.text_layers.contains(0) && std::chrono::steady_clock::now() < deadline) {
    frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(view.text_layers.contains(0)) << "the page's text arrived";
  const render::PageText& text = *view.text_layers.at(0);
  // The "w" of "world": the seventh glyph.
  ASSERT_GE(text.size(), 7u);
  // The space counts as a glyph: "Hello" takes 0 to 4, the space 5, so "w" is 6.
  const render::Rect w = text.glyphs()[6].rect;
  frame();
  const ui::Vec2 at = view.page_rects.at(0).second.min + ui::Vec2{(w.x0 + w.x1) / 2, (w.y0 + w.y1) / 2};

  app.canvas_tool = {CanvasTool::Kind::Comment, static_cast<std::uint32_t>(comments::CommentTool::Highlight)};
  // Press and release get a frame each, and the second round at the same spot makes it a double
  // click.
  for (int i = 0; i < 2; ++i) {
    h.move_pointer(at);
    h.push(ui::event::PointerButton{at, ui::PointerButton::Primary, true, {}});
    frame();
    h.push(ui::event::PointerButton{at, ui::PointerButton::Primary, false, {}});
    frame();
  }
  // Exactly one edit: the first click of the pair must not queue one of its own.
  ASSERT_EQ(view.queued_edits.size(), 1u);
  // The highlight is only queued until here; it has to be applied before the save to reach the
  // file.
  ASSERT_TRUE(app.apply_queued_edit(0));

  const testing::TempDir dir;
  const fs::path saved = dir / "saved.pdf";
  ASSERT_TRUE(app.save_doc_to(*id, saved.string()));

  const std::string qpdf_json = run({"/usr/bin/qpdf", "--json", saved.string()});
  const auto parsed = json::parse(qpdf_json);
  ASSERT_TRUE(parsed) << parsed.error().display() << " of " << qpdf_json.size();
  std::vector<const json::Object*> found;
  highlights(*parsed, found);
  ASSERT_EQ(found.size(), 1u) << "one Highlight annotation";
  const json::Value* quad_points = found[0]->find("/QuadPoints");
  ASSERT_TRUE(quad_points && quad_points->as_array());
  const json::Array& q = *quad_points->as_array();
  ASSERT_EQ(q.size(), 8u) << "one quadrilateral";
  std::vector<double> xs, ys;
  // The numbers alternate x and y. One that isn't a number becomes -1, far outside the tolerance
  // of the minimum checks.
  for (std::size_t i = 0; i < 8; ++i) (i % 2 == 0 ? xs : ys).push_back(q[i].as_f64().value_or(-1));

  const fs::path box_file = dir / "words.html";
  run({"/usr/bin/pdftotext", "-bbox", saved.string(), box_file.string()});
  std::smatch m;
  const std::string page = testing::read_all(box_file);
  // The matches point into `page`, so it must be a named string that lives on. The `re` delimiter
  // is needed because the pattern itself contains a parenthesis followed by a quote.
  ASSERT_TRUE(std::regex_search(
      page, m, std::regex(R"re(xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">world<)re")));
  const double x_min = std::stod(m[1]);
  // pdftotext counts y downwards from the page's top, PDF upwards from the bottom: a yMin of 83.4
  // is 708.6 here.
  const double top = 792 - std::stod(m[2]);
  const double x_max = std::stod(m[3]);
  const double bottom = 792 - std::stod(m[4]);
  // Comparing extremes leaves the order of the corners open. The top is the tightest: 700 + 0.8 ×
  // 12 = 709.6 against 700 + 0.718 × 12 = 708.6.
  EXPECT_NEAR(*std::ranges::min_element(xs), x_min, 1);
  EXPECT_NEAR(*std::ranges::max_element(xs), x_max, 1);
  EXPECT_NEAR(*std::ranges::max_element(ys), top, 1);
  EXPECT_NEAR(*std::ranges::min_element(ys), bottom, 1);
}

}  // namespace
}  // namespace tavrel::desktop
