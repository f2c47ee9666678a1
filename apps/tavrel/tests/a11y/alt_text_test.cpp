// Set Alternate Text: the edits a draft asks for, the editor over small
// tagged files, the preview's region, and one undo step for all changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "a11y/alt_text.h"
#include "a11y/tagged_pdf.h"
#include "app/tavrel_app.h"
#include "dialogs/result_apply.h"
#include "recording_app.h"
#include "test_files.h"
#include "ui/harness.h"
#include "ui/images.h"

namespace tavrel::desktop {
namespace {

using a11y::alt::Figure;
using a11y_ui::AltDraft;

Figure figure(std::uint32_t num, std::optional<std::string> alt, std::optional<std::uint32_t> page = 0,
              std::optional<std::array<double, 4>> rect = std::array<double, 4>{72, 500, 272, 600}) {
  return Figure{{num, 0}, page, std::move(alt), rect};
}

TEST(AltTextEdits, OnlyRealChangesAndDecorationBecomeEdits) {
  AltDraft draft;
  draft.figures = {figure(1, "Chart"), figure(2, std::nullopt), figure(3, "Logo"), figure(4, "Map"),
                   figure(5, std::nullopt)};
  draft.texts = {"  Chart ", "A river", "Logo", "", "   "};
  draft.decorative = {false, false, true, false, false};
  std::vector<std::string> edits;
  for (const engine::Edit& e : a11y_ui::alt_edits(draft)) {
    if (const auto* alt = std::get_if<engine::Edit::SetAltText>(&e.value)) {
      edits.push_back("alt " + std::to_string(alt->object) + " '" + alt->text.value_or("(none)") + "'");
    } else if (const auto* d = std::get_if<engine::Edit::MarkDecorative>(&e.value)) {
      edits.push_back("decorative " + std::to_string(d->object));
    } else {
      edits.emplace_back("other");
    }
  }
  EXPECT_EQ(edits, (std::vector<std::string>{"alt 2 'A river'", "decorative 3", "alt 4 ''"}));
}

TEST(AltTextPreview, RegionFollowsRotationAndLimits) {
  const auto page = [](std::uint16_t rotation) {
    inspect::PageInfo p;
    p.crop_box = {0, 0, 612, 792};
    const bool turned = rotation % 180 != 0;
    p.width = turned ? 792 : 612;
    p.height = turned ? 612 : 792;
    p.rotation = rotation;
    return p;
  };
  const std::vector<inspect::PageInfo> upright{page(0)}, turned{page(90)};
  // 200 × 100 points: 1.9 pixels a point fills the width.
  const auto flat = a11y_ui::preview_region(figure(1, {}), upright, 1);
  ASSERT_TRUE(flat);
  EXPECT_FLOAT_EQ(flat->scale, 1.9f);
  EXPECT_EQ(std::pair(flat->width, flat->height), std::pair(380u, 190u));
  EXPECT_EQ(std::pair(flat->x, flat->y), std::pair(136u, 364u));
  // Turned a quarter, the figure stands 100 wide and 200 high.
  const auto standing = a11y_ui::preview_region(figure(1, {}), turned, 1);
  ASSERT_TRUE(standing);
  EXPECT_FLOAT_EQ(standing->scale, 1.1f);
  EXPECT_EQ(std::pair(standing->width, standing->height), std::pair(110u, 220u));
  // A tiny figure is rendered at no more than 32 pixels a point, and a
  // picture is never shown more than doubled.
  const auto tiny = a11y_ui::preview_region(figure(1, {}, 0, std::array<double, 4>{10, 10, 11, 11}), upright, 2);
  ASSERT_TRUE(tiny);
  EXPECT_FLOAT_EQ(tiny->scale, 32);
  EXPECT_FLOAT_EQ(a11y_ui::shown_scale(32, 32), 2);
  EXPECT_FLOAT_EQ(a11y_ui::shown_scale(760, 100), 0.5f);
  // No page, no rectangle, a page past the end, a picture far too large.
  EXPECT_FALSE(a11y_ui::preview_region(figure(1, {}, std::nullopt), upright, 1));
  EXPECT_FALSE(a11y_ui::preview_region(figure(1, {}, 0, std::nullopt), upright, 1));
  EXPECT_FALSE(a11y_ui::preview_region(figure(1, {}, 1), upright, 1));
  EXPECT_FALSE(a11y_ui::preview_region(figure(1, {}, 0, std::array<double, 4>{0, 0, 1e9, 1}), upright, 1));
}

// The editor drawn in the window over a document of the tests' own.
struct Editor : testing::AppFrames<testing::RecordingApp> {
  explicit Editor(cos::SharedBuffer bytes) {
    testing::open_tab(app, "Figures.pdf", std::move(bytes));
    EXPECT_EQ(app.TavrelApp::execute("a11y.alt_text").kind, CommandOutcome::Kind::Ran);
    frames();
  }
  AltDraft& draft() { return app.alt_draft; }
  engine::Document& doc() { return *app.session.get(app.tabs[0].doc_id); }
  bool disabled(std::string_view label) const {
    const ui::AccessNode* n = node(label);
    return n == nullptr || n->disabled;
  }
};

// The share of pixels of the preview within 32 levels of a peer's drawing
// of the same rectangle; 0 when their sizes differ.
double agreement(const ui::ColorImage& shown, const ui::ColorImage& peer) {
  if (shown.width != peer.width || shown.height != peer.height || shown.width == 0) return 0;
  std::size_t close = 0;
  for (int y = 0; y < peer.height; ++y) {
    for (int x = 0; x < peer.width; ++x) {
      const ui::Color32 a = shown.pixel(x, y), b = peer.pixel(x, y);
      close += std::abs(a.r - b.r) <= 32 && std::abs(a.g - b.g) <= 32 && std::abs(a.b - b.b) <= 32;
    }
  }
  return static_cast<double>(close) / (static_cast<double>(peer.width) * peer.height);
}

// A figure's preview on pages turned each way, and a figure half a point
// on each side, agree with pdftoppm's drawing of the figure's rectangle at
// the preview's scale, with nothing of the page around it.
TEST(AltTextPreview, AgreesWithAPeerOnTheFiguresExactRectangle) {
  struct Case {
    int rotate;
    testing::TaggedFigure figure;
  };
  // Blue with red bars and a green corner, its edges off the pixel grid.
  const std::string striped =
      "0.2 0.4 0.8 rg 100.3 400.6 150.2 90.7 re f 1 0 0 rg 110.3 400.6 3 90.7 re f 140.3 400.6 5 90.7 re f "
      "200.3 400.6 2 90.7 re f 0 0.7 0 rg 100.3 470.6 30 20.7 re f";
  const std::string tiny = "0 0 1 rg 300.35 200.15 0.5 0.5 re f 1 0 0 rg 300.35 200.4 0.25 0.25 re f";
  const Case cases[] = {
      {0, {0, 0, 0, 0, 0, std::nullopt, striped}},   {90, {0, 0, 0, 0, 0, std::nullopt, striped}},
      {180, {0, 0, 0, 0, 0, std::nullopt, striped}}, {270, {0, 0, 0, 0, 0, std::nullopt, striped}},
      {0, {0, 0, 0, 0, 0, std::nullopt, tiny}},      {90, {0, 0, 0, 0, 0, std::nullopt, tiny}},
  };
  const testing::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rotate) + (c.figure.paint == tiny ? " tiny" : ""));
    const cos::SharedBuffer bytes = testing::tagged_pdf({c.figure}, 1, c.rotate);
    const std::filesystem::path pdf = dir / "figure.pdf";
    std::ofstream(pdf, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    Editor e(bytes);
    ASSERT_EQ(e.draft().figures.size(), 1u);
    ASSERT_TRUE(e.draft().preview);
    const ui::ColorImage* shown = e.h.texture_pixels(e.draft().preview->id());
    ASSERT_NE(shown, nullptr);
    const auto region = a11y_ui::preview_region(e.draft().figures[0], e.doc().info.pages, 1);
    ASSERT_TRUE(region);
    // The figure's rectangle on the page as shown, in pixels at that scale.
    const auto& r = *e.draft().figures[0].rect;
    const double s = region->scale;
    const bool across = c.rotate % 180 != 0;
    double left = 0, top = 0;
    switch (c.rotate) {
      case 90: left = r[1], top = r[0]; break;
      case 180: left = 612 - r[2], top = r[1]; break;
      case 270: left = 792 - r[3], top = 612 - r[2]; break;
      default: left = r[0], top = 792 - r[3]; break;
    }
    const double w = across ? r[3] - r[1] : r[2] - r[0], h = across ? r[2] - r[0] : r[3] - r[1];
    const auto px = [&](double v) { return std::to_string(std::lround(v * s)); };
    const std::string command = "pdftoppm -png -singlefile -r " + std::to_string(72 * s) + " -x " + px(left) + " -y " +
                                px(top) + " -W " + px(w) + " -H " + px(h) + " '" + pdf.string() + "' '" +
                                (dir / "peer").string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string png = testing::read_all(dir / "peer.png");
    const auto peer = ui::rasterise_image(std::vector<std::uint8_t>(png.begin(), png.end()), "peer.png", 0, 0);
    ASSERT_TRUE(peer) << peer.error();
    EXPECT_EQ(std::pair(shown->width, shown->height), std::pair(peer->width, peer->height));
    EXPECT_GE(agreement(*shown, *peer), 0.9);
  }
}

TEST(AltTextEditor, WalksTheFiguresWithTheirPictures) {
  Editor e(testing::tagged_pdf({{0, 72, 500, 200, 100, "Chart"}, {0, 300, 100, 50, 50}, {1}}, 2));
  ASSERT_EQ(testing::opened(e.app.dialog), testing::opened(Dialog{Dialog::Kind::AltText}));
  ASSERT_EQ(e.draft().figures.size(), 3u);
  EXPECT_EQ(e.draft().texts, (std::vector<std::string>{"Chart", "", ""}));
  EXPECT_TRUE(e.shows("Figure 1 of 3 on page 1"));
  EXPECT_TRUE(e.disabled("Previous figure"));
  EXPECT_FALSE(e.disabled("Next figure"));
  ASSERT_TRUE(e.draft().preview);
  EXPECT_FALSE(e.shows("No preview"));
  const ui::AccessNode* field = e.node("Alternate text");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->value, "Chart");
  // What a click changes shows in the frame after it.
  e.act("Next figure", ui::AccessAction::Click, {}, 2);
  e.act("Next figure", ui::AccessAction::Click, {}, 2);
  EXPECT_TRUE(e.shows("Figure 3 of 3 on page 2"));
  EXPECT_FALSE(e.disabled("Previous figure"));
  EXPECT_TRUE(e.disabled("Next figure"));
  EXPECT_EQ(e.draft().preview_for, 2u);
  // Decorative keeps what was typed, the field disabled.
  e.draft().texts[2] = "A river";
  e.act("Decorative figure", ui::AccessAction::Click, {}, 2);
  EXPECT_TRUE(e.draft().decorative[2]);
  EXPECT_TRUE(e.disabled("Alternate text"));
  EXPECT_EQ(e.draft().texts[2], "A river");

  // A figure recorded on a page past the end has no picture.
  e.draft().figures[0].page = 7;
  e.draft().current = 0;
  e.draft().preview.reset();
  e.frames();
  EXPECT_TRUE(e.shows("No preview"));
}

TEST(AltTextEditor, OneFigureAndNone) {
  Editor one(testing::tagged_pdf({{0}}));
  EXPECT_TRUE(one.disabled("Previous figure"));
  EXPECT_TRUE(one.disabled("Next figure"));

  Editor none(engine::testing::make_pdf(1));
  EXPECT_EQ(testing::opened(none.app.dialog), testing::opened(Dialog{Dialog::Kind::AltText}));
  EXPECT_TRUE(none.shows("This document has no tagged figures."));
  EXPECT_NE(none.node("Close"), nullptr);
  EXPECT_EQ(none.node("Save & Close"), nullptr);
  none.act("Close", ui::AccessAction::Click);
  EXPECT_FALSE(none.app.dialog);
}

TEST(AltTextEditor, SaveAndCloseIsOneUndoStep) {
  Editor e(testing::tagged_pdf({{0, 72, 500, 200, 100, "Chart"}, {0, 300, 100, 50, 50, "Logo"}, {0, 72, 300}}));
  ASSERT_EQ(e.draft().figures.size(), 3u);
  e.draft().texts = {"Sales by quarter", "", "Chart "};
  e.draft().decorative = {false, true, false};
  e.act("Save & Close", ui::AccessAction::Click);
  EXPECT_FALSE(e.app.dialog);
  EXPECT_TRUE(e.draft().figures.empty());
  ASSERT_EQ(e.doc().editor->undo.size(), 1u);
  EXPECT_EQ(e.doc().editor->undo.back().label, "Set alternate text");
  const std::vector<Figure> now = e.doc().figures();
  ASSERT_EQ(now.size(), 2u);
  EXPECT_EQ(now[0].alt, "Sales by quarter");
  EXPECT_EQ(now[1].alt, "Chart");

  // Nothing changed: nothing applied.
  ASSERT_EQ(e.app.TavrelApp::execute("a11y.alt_text").kind, CommandOutcome::Kind::Ran);
  e.frames();
  e.act("Save & Close", ui::AccessAction::Click);
  EXPECT_EQ(e.doc().editor->undo.size(), 1u);
}

// A refused edit keeps what was typed and the editor open.
TEST(AltTextResults, ARefusedEditKeepsTheDraft) {
  testing::RecordingApp app;
  testing::open_tab(app, "Report.pdf");
  app.alt_draft->figures = {figure(1, "Chart"), figure(2, std::nullopt), figure(3, "Logo")};
  app.alt_draft->texts = {" Chart ", "A river", "Logo"};
  app.alt_draft->decorative = {false, false, true};
  DialogOutcome o;
  o.alt_text = true;
  // The engine refuses alt text on a document without structure.
  dialogs::apply_after_close(app.room(), o, Dialog{Dialog::Kind::AltText});
  ASSERT_TRUE(app.status);
  EXPECT_TRUE(app.status->starts_with("Set alternate text failed: ")) << *app.status;
  EXPECT_EQ(app.alt_draft->figures.size(), 3u);
  EXPECT_EQ(app.alt_draft->texts, (std::vector<std::string>{" Chart ", "A river", "Logo"}));
  EXPECT_EQ(app.alt_draft->decorative, (std::vector<bool>{false, false, true}));
  EXPECT_EQ(testing::opened(app.dialog), testing::opened(Dialog{Dialog::Kind::AltText}));
}

}  // namespace
}  // namespace tavrel::desktop
