// The right rail on the headless harness: the inspector page buttons and
// their markers, the view controls, the page field with page labels, its
// focus command, the page display button's menu, and the camera corner
// command's mapping.
#include <gtest/gtest.h>

#include <algorithm>

#include "a11y/a11y_drafts.h"
#include "app/tavrel_app.h"
#include "canvas/area/canvas.h"
#include "chrome/camera_command.h"
#include "chrome/right_rail.h"
#include "create/pixels.h"
#include "engine_fixture.h"
#include "labelled_pdf.h"
#include "panels/workspace/regions.h"
#include "recording_app.h"

namespace tavrel::desktop {
namespace {

using testing::labelled_pdf;
using testing::open_tab;
using testing::RecordingApp;
using testing::start_quickly;
using testing::widget;

// type_page looks the page field up by this text, so it has to change together with the label the
// rail gives the field.
constexpr std::string_view kFieldHover = "Current page — type a page number or label (such as iv) and press Enter";

// Opens the bytes as a new last tab and makes it active, as view() needs. It throws because
// gtest's ASSERT macros only work in functions returning void, and this one returns the tab's
// index.
std::size_t open_bytes(TavrelApp& app, const cos::SharedBuffer& bytes) {
  const auto id = app.session.open("doc.pdf", std::nullopt, bytes, std::nullopt);
  if (!id) throw std::runtime_error("the test document did not open");
  app.tabs.emplace_back(*id, app.session.get(*id)->info.pages, app.view_defaults);
  app.active = app.tabs.size() - 1;
  return *app.active;
}

// The harness is declared before the app, so it is destroyed after it: tests that point app.ctx at
// h.ctx() rely on that order.
struct Rail {
  ui::Harness h{{1000, 900}};
  RecordingApp app;

  // The inspector is docked as in the default workspace.
  Rail() {
    start_quickly(h, app);
    app.workspace = Workspace::make_default();
  }
  // Draws the rail alone, not the whole window, so buttons_above counts no buttons from other
  // parts of the app.
  void frame() {
    h.frame([&](ui::Ui& ui) { chrome::right_rail(app, ui); });
  }
  // Dereferences app.active, so a document must be open before this is called.
  DocView& view() { return app.tabs[*app.active]; }
  const ui::AccessNode* node(std::string_view label, ui::Role role = ui::Role::Button) const {
    return widget(h, label, role);
  }
  // A missing widget fails the test but only leaves this helper; the test body goes on. Two frames
  // follow the request: one to handle it, one to redraw the rail from the changed state, so
  // callers can check the tree at once.
  void click(std::string_view label, ui::Role role = ui::Role::Button) {
    const ui::AccessNode* n = node(label, role);
    ASSERT_NE(n, nullptr) << label;
    h.access_request(ui::Id{n->id}, ui::AccessAction::Click);
    frame();
    frame();
  }
  // Counts the buttons that end above y, which grows downwards. With y at 400 in the 900-point
  // window this takes in the inspector page buttons and leaves out the controls further down.
  std::size_t buttons_above(float y) const {
    std::size_t n = 0;
    for (const ui::AccessNode& node : h.access_tree().nodes) {
      if (node.role == ui::Role::Button && node.bounds && node.bounds->max.y < y) ++n;
    }
    return n;
  }
  // A marker dot of the button labelled `label` was painted.
  bool marker(std::string_view label) const {
    // The button must have been drawn in the last frame, as the lookup is dereferenced unchecked.
    // The dot's centre is expected 8 points in from the right edge and 8 down from the top: a
    // button whose top right corner is (990, 20) has it at (982, 28).
    const ui::Rect b = *node(label)->bounds;
    const ui::Vec2 at{b.max.x - 8, b.min.y + 8};
    return std::any_of(h.shapes().begin(), h.shapes().end(), [&](const ui::PaintedShape& s) {
      // Only circles count, and within half a point, so other shapes painted on the button do not
      // pass for its marker.
      return s.kind == ui::PaintedShape::Kind::Circle && std::abs(s.rect.center().x - at.x) < 0.5f &&
             std::abs(s.rect.center().y - at.y) < 0.5f;
    });
  }
  // Types into the page field, with Enter or by clicking away.
  void type_page(std::string_view text, bool enter) {
    const ui::AccessNode* field = node(kFieldHover, ui::Role::TextInput);
    ASSERT_NE(field, nullptr);
    h.access_request(ui::Id{field->id}, ui::AccessAction::Focus);
    frame();
    frame();
    // Selects what the field already shows, so the typed text replaces it instead of being added
    // to it.
    h.key(ui::Key::A, {.ctrl = true});
    frame();
    h.type(std::string(text));
    frame();
    if (enter) {
      h.key(ui::Key::Enter);
    } else {
      // A press in the far corner, well away from the rail, takes the focus from the field without
      // Enter.
      h.move_pointer({5, 5});
      frame();
      h.press();
      frame();
      h.release();
    }
    frame();
    frame();
  }
};

TEST(RightRail, SevenPageButtonsAndTheCheckerWithItsReport) {
  Rail r;
  open_bytes(r.app, engine::testing::marked_pdf());
  r.frame();
  EXPECT_EQ(r.buttons_above(400), 7u);
  EXPECT_EQ(r.node("Accessibility Checker"), nullptr);
  // An empty report is enough to bring up the eighth button; it needs no findings.
  r.app.a11y->report.emplace(r.app.tabs[0].doc_id, a11y::Report{});
  r.frame();
  EXPECT_EQ(r.buttons_above(400), 8u);
  ASSERT_NE(r.node("Accessibility Checker"), nullptr);
}

TEST(RightRail, MarkersShowOnClosedPagesOnly) {
  Rail r;
  open_bytes(r.app, engine::testing::marked_pdf());
  // With no page chosen every button counts as closed, so a missing marker means there is nothing
  // to mark, not that the page is showing.
  r.app.right_panel.reset();
  r.frame();
  EXPECT_TRUE(r.marker("Comments"));
  EXPECT_FALSE(r.marker("Bookmarks"));
  EXPECT_FALSE(r.marker("Page thumbnails"));
  r.click("Comments");
  EXPECT_EQ(r.app.right_panel, std::optional<RightPanel>(RightPanel::Comments));
  EXPECT_EQ(r.node("Comments")->selected, std::optional<bool>(true));
  EXPECT_FALSE(r.marker("Comments"));
}

TEST(RightRail, ClicksHideTheShownPageOrShowAndRevealTheInspector) {
  Rail r;
  open_tab(r.app, "a.pdf");
  r.app.right_panel = RightPanel::Comments;
  r.frame();
  ASSERT_EQ(r.node("Comments")->selected, std::optional<bool>(true));
  // Drops whatever was recorded so far, so the check below sees only what the click itself
  // reveals.
  r.app.reveals.clear();
  r.click("Comments");
  EXPECT_FALSE(r.app.right_panel);
  EXPECT_TRUE(r.app.comments_panel_closed);
  EXPECT_TRUE(r.app.reveals.empty());

  // The page is chosen but the inspector hidden: unselected, and a click
  // chooses it again and reveals the inspector.
  r.app.right_panel = RightPanel::Bookmarks;
  ASSERT_TRUE(r.app.workspace.set_visible(Panel::inspector, false));
  r.frame();
  EXPECT_EQ(r.node("Bookmarks")->selected, std::optional<bool>(false));
  r.app.reveals.clear();
  r.click("Bookmarks");
  EXPECT_EQ(r.app.right_panel, std::optional<RightPanel>(RightPanel::Bookmarks));
  EXPECT_EQ(r.app.reveals, std::vector<Panel>{Panel::inspector});

  // Read mode shows the chosen page selected whatever the layout.
  r.app.mode = Mode::Read;
  r.frame();
  EXPECT_EQ(r.node("Bookmarks")->selected, std::optional<bool>(true));
}

TEST(RightRail, AFloatingInspectorCountsAsVisible) {
  Workspace w = Workspace::make_default();
  EXPECT_TRUE(chrome::inspector_visible(w));
  ASSERT_TRUE(w.set_visible(Panel::inspector, false));
  EXPECT_FALSE(chrome::inspector_visible(w));
  // The floating group holds two panels and index 1, the inspector, is in front. Setting the index
  // to 0 below puts the tools in front, and an inspector behind another tab does not count as
  // visible.
  w.layout.floating.push_back({{Panel::tools, Panel::inspector}, 1, {}});
  EXPECT_TRUE(chrome::inspector_visible(w));
  w.layout.floating.back().active = 0;
  EXPECT_FALSE(chrome::inspector_visible(w));
}

TEST(RightRail, ZoomFitAndPercentage) {
  struct Case {
    float zoom;
    std::string_view button;
    float after;
  };
  // From 100% a step is a quarter either way. The last two cases start at the limits, 32 and 0.1,
  // where a further step must leave the zoom unchanged.
  const std::vector<Case> cases = {
      {1.0f, "Zoom in (Ctrl++)", 1.25f},
      {1.0f, "Zoom out (Ctrl+\u2212)", 0.75f},
      {32.0f, "Zoom in (Ctrl++)", 32.0f},
      {0.1f, "Zoom out (Ctrl+\u2212)", 0.1f},
  };
  for (const Case& c : cases) {
    Rail r;
    open_tab(r.app, "a.pdf");
    r.view().zoom = c.zoom;
    r.frame();
    r.click(c.button);
    EXPECT_FLOAT_EQ(r.view().zoom, c.after) << c.button << " from " << c.zoom;
  }
  Rail r;
  open_tab(r.app, "a.pdf");
  // Only fit width turns into fit page; the other three, fit height and no fit included, turn into
  // fit width.
  for (const auto& [from, to] : std::vector<std::pair<Fit, Fit>>{
           {Fit::Width, Fit::Page}, {Fit::Page, Fit::Width}, {Fit::Height, Fit::Width}, {Fit::None, Fit::Width}}) {
    r.view().fit = from;
    // Cleared on each round, so the target found afterwards was set by this click.
    r.view().scroll_to.reset();
    r.frame();
    r.click("Toggle fit page / fit width");
    EXPECT_EQ(r.view().fit, to);
    EXPECT_TRUE(r.view().scroll_to);
  }
  EXPECT_EQ(chrome::zoom_percent(0.66f), "66%");
  EXPECT_EQ(chrome::zoom_percent(0.33f), "33%");
  EXPECT_EQ(chrome::zoom_percent(1.25f), "125%");
  r.view().zoom = 0.66f;
  r.frame();
  EXPECT_NE(r.node("66%", ui::Role::Label), nullptr);
}

TEST(RightRail, NextOnTheLastPageScrollsToItsTop) {
  Rail r;
  open_bytes(r.app, labelled_pdf());
  // Pages count from zero, so 7 is the eighth and last. Next cannot advance, yet it still sets a
  // scroll target at offset 0 of that page.
  r.view().go_to_page(7);
  r.view().scroll_to.reset();
  r.frame();
  r.click("Next page");
  EXPECT_EQ(r.view().page, 7u);
  EXPECT_EQ(r.view().scroll_to, std::optional<ScrollTarget>(ScrollTarget{7, 0}));
  r.click("Previous page");
  EXPECT_EQ(r.view().page, 6u);
}

TEST(RightRail, ThePageFieldTakesLabelsAndNumbers) {
  struct Case {
    std::string typed;
    std::size_t page;
    std::string text;
  };
  // Each case starts on index 5, shown as "6". "iv" is the label of index 3, and the field then
  // shows the position "4", not the label. "+3" reads as the number 3, so index 2. Input that
  // names no page, such as "0" or "9" in eight pages, leaves the page alone and puts "6" back.
  const std::vector<Case> cases = {
      {"iv", 3, "4"}, {"+3", 2, "3"}, {"0", 5, "6"}, {"+0", 5, "6"}, {"9", 5, "6"}, {"xyz", 5, "6"},
  };
  for (const Case& c : cases) {
    Rail r;
    open_bytes(r.app, labelled_pdf());
    r.view().go_to_page(5);
    r.frame();
    r.type_page(c.typed, true);
    EXPECT_EQ(r.view().page, c.page) << c.typed;
    EXPECT_EQ(r.view().page_input, c.text) << c.typed;
  }
  // Without Enter the typed text stays and the page does not change.
  Rail r;
  open_bytes(r.app, labelled_pdf());
  r.frame();
  r.type_page("ii", false);
  EXPECT_EQ(r.view().page, 0u);
  EXPECT_EQ(r.view().page_input, "ii");
}

TEST(RightRail, FocusingThePageFieldSelectsItsWholeText) {
  struct Case {
    std::string text;
    std::pair<std::size_t, std::size_t> selection;
  };
  // The second text is a single Roman numeral character that takes three bytes in UTF-8. Its
  // selection ends at 1, so the range counts characters, not bytes.
  for (const Case& c : std::vector<Case>{{"12", {0, 2}}, {"\u2163", {0, 1}}}) {
    Rail r;
    open_bytes(r.app, labelled_pdf());
    r.app.ctx = &r.h.ctx();
    r.frame();
    r.view().page_input = c.text;
    // The qualified call runs the real command; RecordingApp's own execute notes the id in
    // executed.
    r.app.TavrelApp::execute("view.focus_page_input");
    r.frame();
    r.frame();
    EXPECT_EQ(r.h.ctx().text_selection(canvas::page_input_id()), std::optional(c.selection)) << c.text;
  }
  // Before the first frame, and on Home, nothing is focused.
  TavrelApp fresh;
  open_bytes(fresh, labelled_pdf());
  chrome::focus_page_input(fresh);
  Rail r;
  r.app.ctx = &r.h.ctx();
  chrome::focus_page_input(r.app);
  r.frame();
  EXPECT_FALSE(r.h.ctx().has_focus(canvas::page_input_id()));
}

TEST(RightRail, ThePageDisplayMenu) {
  Rail r;
  open_bytes(r.app, labelled_pdf());
  r.view().layout = PageLayout::TwoUp;
  r.view().zoom = 2.0f;
  r.frame();
  // The button's label names the current layout, so this lookup also depends on the two-page
  // layout set above.
  r.click("Page display: Two-page view");
  r.click("Zoom to page level", ui::Role::MenuItem);
  EXPECT_EQ(r.view().fit, Fit::Page);
  EXPECT_EQ(r.view().layout, PageLayout::TwoUp);
  // This item changes the fit directly and keeps the layout, without going through a command,
  // unlike "Fit one full page" below.
  EXPECT_TRUE(r.app.executed.empty());

  r.click("Page display: Two-page view");
  r.click("Fit one full page", ui::Role::MenuItem);
  EXPECT_EQ(r.app.executed, std::vector<std::string>{"view.fit_one_page"});

  // Actual size zooms about the centre of the view, not the pointer.
  r.view().viewport = {{100, 100}, {500, 700}};
  r.view().page_rects = {{0, {{120, 110}, {480, 690}}}};
  r.click("Page display: Two-page view");
  r.click("Actual size", ui::Role::MenuItem);
  EXPECT_FLOAT_EQ(r.view().zoom, 1.0f);
  EXPECT_EQ(r.view().fit, Fit::None);
  ASSERT_TRUE(r.view().zoom_anchor);
  EXPECT_EQ(r.view().zoom_anchor->offset, (ui::Vec2{200, 300}));
}

TEST(CameraCorners, MapByThePageRotation) {
  inspect::PageInfo page;
  page.crop_box = {0, 0, 100, 200};
  struct Case {
    std::uint16_t rotation;
    float width;
    float height;
    ui::Vec2 seen;
  };
  // The page-space corner (10, 190) is 0.1 across and 0.05 down the crop box.
  const std::vector<Case> cases = {
      {0, 100, 200, {10, 10}},
      {90, 200, 100, {190, 10}},
      {180, 100, 200, {90, 190}},
      {270, 200, 100, {10, 90}},
  };
  for (const Case& c : cases) {
    // Width and height are those of the page as displayed, so they swap at 90 and 270. At 90 the
    // 0.05 down becomes 0.95 across, 190 of 200, and the 0.1 across becomes 0.1 down, 10 of 100.
    page.rotation = c.rotation;
    page.width = c.width;
    page.height = c.height;
    const ui::Vec2 v = chrome::camera_corner_to_view(page, 10, 190);
    EXPECT_NEAR(v.x, c.seen.x, 1e-3) << c.rotation;
    EXPECT_NEAR(v.y, c.seen.y, 1e-3) << c.rotation;
  }
  // A crop box with no width or height must not lead to a division by zero that yields infinity or
  // NaN.
  page.crop_box = {50, 0, 50, 0};
  page.rotation = 0;
  const ui::Vec2 v = chrome::camera_corner_to_view(page, 60, 10);
  EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
}

TEST(CameraCorners, TheCommandChoosesTheToolAndSaysHowToGoOn) {
  Rail r;
  open_tab(r.app, "a.pdf");
  // Starts from a value other than kNoCorners, so the check below shows that the command itself
  // reset it.
  r.view().camera_edit.state = 0;
  r.app.TavrelApp::execute("ocr.enhance_camera");
  EXPECT_EQ(r.app.canvas_tool.kind, CanvasTool::Kind::Straighten);
  // No sheet on the page: the corners stay absent for the default handles.
  EXPECT_EQ(r.view().camera_edit.state, CameraEdit::kNoCorners);
  EXPECT_EQ(r.app.status, "Drag the corners onto the document's edges, then choose Enhance page.");
}

TEST(CameraCorners, TheCommandPresetsTheSheetItFinds) {
  Rail r;
  // A 600 x 800 photograph at 100 dpi (432 x 576 points): a pale sheet from
  // (100, 150) to (500, 650) pixels on a dark ground.
  std::vector<std::uint8_t> rgb(600 * 800 * 3);
  // Three equal bytes per pixel, row by row from the top: 235 inside the sheet, 30 around it. The
  // right and bottom bounds are exclusive.
  for (std::uint32_t y = 0; y < 800; ++y)
    for (std::uint32_t x = 0; x < 600; ++x)
      std::fill_n(&rgb[(y * 600 + x) * 3], 3, x >= 100 && x < 500 && y >= 150 && y < 650 ? 235 : 30);
  const auto png = create::encode_png(600, 800, 3, rgb, 1);
  ASSERT_TRUE(png);
  auto pdf = r.app.session.create_from_images_with_resolution(
      {engine::SourceFile{"photo.png", std::make_shared<const cos::Buffer>(png->begin(), png->end())}}, 100.0);
  ASSERT_TRUE(pdf);
  open_bytes(r.app, *pdf);
  r.app.TavrelApp::execute("ocr.enhance_camera");
  // Stops here if no sheet was found, since the corners compared below would then mean nothing.
  ASSERT_EQ(r.view().camera_edit.state, 0);
  // The corners in displayed points, top-left first and clockwise.
  const std::array<ui::Vec2, 4> want{{{72, 108}, {360, 108}, {360, 468}, {72, 468}}};
  for (std::size_t i = 0; i < 4; ++i) {
    // At 100 dpi a pixel is 0.72 points, so the sheet's left edge at 100 pixels is 72 and its
    // bottom at 650 is 468. The tolerance of 3 points allows the detection about 4 pixels of
    // error.
    EXPECT_NEAR(r.view().camera_edit.corners[i].x, want[i].x, 3) << i;
    EXPECT_NEAR(r.view().camera_edit.corners[i].y, want[i].y, 3) << i;
  }
}

}  // namespace
}  // namespace tavrel::desktop
