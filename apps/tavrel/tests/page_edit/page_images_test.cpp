// A page's own pictures under the Edit text tool on the headless canvas:
// resizing by a corner, moving, the edits a drag makes at two view
// rotations, Delete and a focused text field, a selection gone stale, the
// hand-over to the paragraphs, and the picture's context menu down to the
// engine's edit and the saved file.
#include "page_edit/objects/page_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "canvas/area/canvas.h"
#include "canvas/canvas_fakes.h"
#include "page_edit/gestures.h"
#include "page_edit/objects/image_menu.h"
#include "page_edit/objects/object_selection.h"
#include "page_edit/page_edit_pdf.h"
#include "peer_tools.h"
#include "recording_app.h"
#include "test_files.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using image_ui::PageImage;
using Box = std::array<double, 4>;

// Screen points a page point at 100 %.
constexpr double kScale = 4.0 / 3.0;

PageImage picture(Box bounds, bool form = false) {
  PageImage p;
  p.bounds = bounds;
  p.form = form;
  return p;
}

// The test page with its paragraphs drawing the pictures `boxes` instead of
// its own.
cos::SharedBuffer drawing(std::initializer_list<Box> boxes) {
  std::string content =
      "BT /F1 12 Tf 72 700 Td (First paragraph) Tj ET\nBT /F1 12 Tf 72 500 Td (Second paragraph) Tj ET\n";
  for (const Box& b : boxes) {
    content += "q " + std::to_string(b[2] - b[0]) + " 0 0 " + std::to_string(b[3] - b[1]) + " " + std::to_string(b[0]) +
               " " + std::to_string(b[1]) + " cm /Im1 Do Q\n";
  }
  return testing::paragraphs_pdf(0, content);
}

// The page at 100 % with the Edit text tool; `fake`, when given, is the
// page list the pictures are read from.
struct PictureCanvas : testing::Gestures {
  explicit PictureCanvas(std::optional<std::vector<PageImage>> fake = std::nullopt, std::uint16_t rotation = 0,
                         cos::SharedBuffer pdf = testing::paragraphs_pdf())
      : Gestures({1200, 1200}) {
    testing::open_tab(app, "doc.pdf", std::move(pdf));
    view().fit = Fit::None;
    view().zoom = 1;
    view().rotation = rotation;
    if (fake) view().page_images->read = [list = *fake](const engine::Document&, std::size_t) { return list; };
    app.canvas_tool = CanvasTool{CanvasTool::Kind::EditText, 0};
    frame();
    frame();
  }
  void frame() override {
    last = h.frame([&](ui::Ui& ui) { canvas::document_area(app.canvas_area(), 0, ui); });
    app.requests.drain();
  }
  DocView& view() { return app.tabs[0]; }
  engine::Document& doc() { return *app.session.get(view().doc_id); }
  const PageXform& xform(std::size_t page = 0) {
    for (const auto& [p, x] : view().pages_on_screen) {
      if (p == page) return x;
    }
    throw std::runtime_error("the page is not on screen");
  }
  ui::Rect screen(const Box& b, std::size_t page = 0) {
    return object_ui::screen_of(xform(page), doc().info.pages, page, b);
  }
  void secondary_click(ui::Vec2 at) {
    h.move_pointer(at);
    h.push(ui::event::PointerButton{at, ui::PointerButton::Secondary, true, {}});
    frame();
    h.push(ui::event::PointerButton{at, ui::PointerButton::Secondary, false, {}});
    frame();
    frame();
  }
  void choose(std::string_view label) {
    const auto row = h.rect_of(label);
    if (!row) throw std::runtime_error("no menu row " + std::string(label));
    click(row->center());
    frame();
  }
  std::size_t handles() const {
    return static_cast<std::size_t>(std::ranges::count_if(h.shapes(), [](const ui::PaintedShape& s) {
      return s.kind == ui::PaintedShape::Kind::FilledRect && s.color == ui::Color32::white() &&
             std::abs(s.rect.width() - 8) < 0.01f && std::abs(s.rect.height() - 8) < 0.01f;
    }));
  }
  const engine::Edit::EditImage* queued_image() {
    if (view().queued_edits.size() != 1) return nullptr;
    return view().queued_edits[0].as<engine::Edit::EditImage>();
  }

  testing::PoolApp app;
  ui::FrameOutput last;
};

TEST(PagePictures, CornerResizesAndMovesBecomeOneMoveEdit) {
  const Box tiny{100, 600, 106, 606};  // 8 by 8 screen points
  const Box wide{100, 400, 250, 475};  // 200 by 100 screen points
  struct Case {
    const char* name;
    Box image;
    std::uint16_t rotation;
    // The press and the pointer's way, from the picture's screen rectangle.
    std::function<ui::Vec2(const ui::Rect&)> press;
    std::function<std::vector<ui::Vec2>(const ui::Rect&)> way;
    // The moved picture's box; none: no edit.
    std::optional<Box> moved;
  };
  const auto centre = [](const ui::Rect& r) { return r.center(); };
  const auto bottom_right = [](const ui::Rect& r) { return r.max; };
  const std::vector<Case> cases = {
      // Both top corners lie 4 points from the press: the top-left one is
      // held, about the bottom-right; its 24-point pull makes it 3 times as
      // large, up and to the left.
      {"a tiny picture resizes from its first corner in reach", tiny, 0,
       [](const ui::Rect& r) {
         return ui::Vec2{r.center().x, r.min.y};
       },
       [](const ui::Rect& r) {
         return std::vector{r.max - ui::Vec2{12, 12}, r.max - ui::Vec2{24, 24}};
       },
       Box{106 - 18, 600, 106, 618}},
      {"shrinking stops at 5 %", wide, 0, bottom_right,
       [](const ui::Rect& r) {
         return std::vector{r.min + ui::Vec2{50, 50}, r.min + ui::Vec2{1, 1}};
       },
       Box{100, 475 - 3.75, 107.5, 475}},
      {"past the anchor the rectangle changes side", wide, 0, bottom_right,
       [](const ui::Rect& r) {
         return std::vector{r.min, r.min - ui::Vec2{100, 50}};
       },
       Box{25, 475, 100, 512.5}},
      {"a drag back to its start makes nothing", wide, 0, centre,
       [](const ui::Rect& r) {
         return std::vector{r.center() + ui::Vec2{30, 0}, r.center()};
       },
       std::nullopt},
      {"a move", wide, 0, centre,
       [](const ui::Rect& r) {
         return std::vector{r.center() + ui::Vec2{60, 40}};
       },
       Box{100 + 45, 400 - 30, 250 + 45, 475 - 30}},
      // Turned clockwise, down the screen runs along the page's x and right
      // towards its top.
      {"a move in a view turned a quarter", wide, 90, centre,
       [](const ui::Rect& r) {
         return std::vector{r.center() + ui::Vec2{60, 40}};
       },
       Box{100 + 30, 400 + 45, 250 + 30, 475 + 45}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PictureCanvas t(std::nullopt, c.rotation, drawing({c.image}));
    const ui::Rect box = t.screen(c.image);
    t.click(box.center());
    ASSERT_EQ(t.view().page_images->selection.state, image_ui::ImageSelection::State::Selected);
    EXPECT_EQ(t.handles(), 4u);
    t.drag(c.press(box), c.way(box));
    EXPECT_EQ(t.view().page_images->selection.state, image_ui::ImageSelection::State::Selected);
    if (!c.moved) {
      EXPECT_TRUE(t.view().queued_edits.empty());
      continue;
    }
    const auto* edit = t.queued_image();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(t.view().queued_edits[0].label(), "Move image");
    EXPECT_EQ(edit->page, 0u);
    EXPECT_EQ(edit->index, 0u);
    const auto* move = std::get_if<engine::Edit::ImageEdit::Move>(&edit->edit.change);
    ASSERT_NE(move, nullptr) << "never a flip";
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(move->bounds[i], (*c.moved)[i], 0.01) << i;
  }
}

TEST(PagePictures, DeleteStaleSelectionsAndTheParagraphs) {
  const Box apart{300, 300, 400, 350};
  // Delete while a text field holds the keyboard deletes nothing; after it
  // let go, Delete takes the picture and the selection.
  {
    PictureCanvas t(std::nullopt, 0, drawing({apart}));
    t.click(t.screen(apart).center());
    const auto& para = t.doc().text_blocks(0).at(1).bbox;
    t.click(t.screen({para.x0, para.y0, para.x1, para.y1}).center());
    ASSERT_TRUE(t.view().line_editor) << "the paragraph's editor opened";
    t.frame();
    ASSERT_TRUE(t.h.ctx().text_field_focused());
    t.h.key(ui::Key::Delete);
    t.frame();
    EXPECT_TRUE(t.view().queued_edits.empty());
    EXPECT_EQ(t.view().page_images->selection.index, 0u);

    t.view().line_editor.reset();
    t.frame();
    t.frame();
    ASSERT_FALSE(t.h.ctx().text_field_focused());
    t.h.key(ui::Key::Delete);
    t.frame();
    ASSERT_NE(t.queued_image(), nullptr);
    EXPECT_EQ(t.view().queued_edits[0].label(), "Delete image");
    EXPECT_EQ(t.view().page_images->selection.state, image_ui::ImageSelection::State::None);
  }
  // A selection left past the end of the page's list by an edit shows
  // nothing and does nothing.
  {
    PictureCanvas t(std::nullopt, 0, drawing({apart}));
    t.click(t.screen(apart).center());
    ASSERT_EQ(t.handles(), 4u);
    ASSERT_TRUE(t.app.apply_edit(engine::Edit::EditImage{{engine::Edit::ImageEdit::Delete{}}, 0, 0}));
    t.frame();
    EXPECT_EQ(t.view().page_images->selection.state, image_ui::ImageSelection::State::Selected);
    EXPECT_EQ(t.handles(), 0u);
    t.h.key(ui::Key::Delete);
    t.frame();
    EXPECT_TRUE(t.view().queued_edits.empty());
  }
  // A picture over the first paragraph keeps it from opening and from its
  // hover outline; the click selects the picture.
  {
    PictureCanvas plain;
    const auto& b = plain.doc().text_blocks(0).at(0).bbox;
    const Box over{b.x0 - 2, b.y0 - 2, b.x1 + 2, b.y1 + 2};
    PictureCanvas t(std::vector{picture(over)});
    const ui::Vec2 at = t.screen(over).center();
    t.h.move_pointer(at);
    t.frame();
    EXPECT_EQ(t.last.cursor, ui::CursorIcon::PointingHand);
    t.click(at);
    EXPECT_FALSE(t.view().line_editor);
    EXPECT_EQ(t.view().page_images->selection.state, image_ui::ImageSelection::State::Selected);
    plain.click(at);
    EXPECT_TRUE(plain.view().line_editor) << "without the picture the paragraph opens";
  }
}

// Three pages, the third drawing four pictures side by side.
cos::SharedBuffer four_pictures() {
  std::string content;
  for (int i = 0; i < 4; ++i) content += "q 60 0 0 40 " + std::to_string(80 + 100 * i) + " 500 cm /Im1 Do Q\n";
  const std::string blank = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>";
  return engine::testing::pdf_of(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>", blank, blank,
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R /Resources << /XObject << /Im1 7 0 R "
       ">> >> >>",
       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
       "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Length 1 "
       ">>\nstream\nA\nendstream"},
      "/Root 1 0 R");
}

TEST(PagePictures, TheMenuTurnsFlipsDeletesAndSaves) {
  using Action = image_ui::MenuAction;
  struct Case {
    const char* name;
    bool form;
    // Rows offered, in the menu's order.
    std::vector<bool> offered;
    const char* row;
    // The edit queued: its label and, for a turn, the quarter turns.
    const char* label;
    int turns;
  };
  const std::vector<Case> cases = {
      {"Form artwork: no Replace, no Save",
       true,
       {true, true, true, true, false, false, true},
       "Flip Vertical",
       "Flip image",
       0},
      {"counterclockwise is three clockwise turns",
       false,
       {true, true, true, true, true, true, true},
       "Rotate Counterclockwise",
       "Rotate image",
       3},
      {"delete", false, {true, true, true, true, true, true, true}, "Delete", "Delete image", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The test page's own picture, or Form artwork in its place.
    const Box real{300, 200, 400, 250};
    PictureCanvas t(c.form ? std::optional(std::vector{picture(real, true)}) : std::nullopt);
    t.secondary_click(t.screen(real).center());
    ASSERT_TRUE(t.view().page_images->menu_target);
    const auto rows = image_ui::menu_rows();
    ASSERT_EQ(rows.size(), c.offered.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const ui::AccessNode* node = t.h.node(ui::i18n::t(rows[i].label));
      ASSERT_NE(node, nullptr) << rows[i].label;
      EXPECT_EQ(!node->disabled, c.offered[i]) << rows[i].label;
    }
    t.choose(c.row);
    EXPECT_FALSE(t.h.node(c.row)) << "the menu closed";
    const auto* edit = t.queued_image();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(t.view().queued_edits[0].label(), c.label);
    if (const auto* turn = std::get_if<engine::Edit::ImageEdit::Rotate>(&edit->edit.change)) {
      EXPECT_EQ(turn->quarter_turns, c.turns);
    }
    if (c.form) continue;
    const std::size_t before = t.doc().editor->undo.size();
    t.app.process_pending_edits();
    EXPECT_EQ(t.doc().editor->undo.size(), before + 1) << "one undo step";
  }
  const auto request = image_ui::choose(Action::Save, 2, 3).request;
  ASSERT_TRUE(request);
  EXPECT_EQ(request->kind, canvas::ImageRequest::Kind::Save);
  EXPECT_EQ(std::pair(request->page, request->image), (std::pair<std::size_t, std::size_t>{2, 3}));

  // Save on the fourth picture of page 3: the request, then the file.
  PictureCanvas t(std::nullopt, 0, four_pictures());
  t.view().page = 2;
  t.view().scroll_to = ScrollTarget{2, 0.0f};
  t.frame();
  t.frame();
  const Box fourth{380, 500, 440, 540};
  t.secondary_click(t.screen(fourth, 2).center());
  ASSERT_EQ(t.view().page_images->menu_target, (std::pair<std::size_t, std::size_t>{2, 3}));
  std::deque<Paths> answers;
  std::vector<Ask> asked;
  testing::answer_at_once(t.app.pickers, answers, asked);
  const testing::TempDir dir;
  answers.push_back({dir.path});
  t.choose(ui::i18n::t("Save Image As…"));
  t.app.file_layer.take_file_dialogs();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, "Save image");
  const fs::path saved = dir / "Image page 3 #4.png";
  ASSERT_TRUE(fs::exists(saved)) << t.app.status.value_or("");
  std::ifstream in(saved, std::ios::binary);
  std::string head(8, '\0');
  in.read(head.data(), 8);
  EXPECT_EQ(head, "\x89PNG\r\n\x1a\n");
  EXPECT_TRUE(t.view().queued_edits.empty());
}

// A page drawing one 4 by 2 picture at (50, 500), 200 by 100.
cos::SharedBuffer one_picture() {
  const std::string content = "q 200 0 0 100 50 500 cm /Im1 Do Q\n";
  return engine::testing::pdf_of(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /XObject << /Im1 5 0 R "
       ">> >> >>",
       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
       "<< /Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 /Length 8 "
       ">>\nstream\nABCDEFGH\nendstream"},
      "/Root 1 0 R");
}

TEST(PagePictures, TurnedMovedAndSavedOnTheEngine) {
  PictureCanvas t(std::nullopt, 0, one_picture());
  const Box start{50, 500, 250, 600};
  t.secondary_click(t.screen(start).center());
  t.choose("Rotate Clockwise");
  t.app.process_pending_edits();
  t.frame();
  // A quarter turn about its centre stands it upright.
  const Box turned{100, 450, 200, 650};
  ASSERT_EQ(t.doc().page_images(0).size(), 1u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(t.doc().page_images(0)[0].bounds[i], turned[i], 0.01) << i;

  const ui::Vec2 centre = t.screen(turned).center();
  t.click(centre);
  t.drag(centre, centre + ui::Vec2{60, 40});
  t.app.process_pending_edits();
  t.frame();
  const Box moved{100 + 60 / kScale, 450 - 40 / kScale, 200 + 60 / kScale, 650 - 40 / kScale};
  ASSERT_EQ(t.doc().page_images(0).size(), 1u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(t.doc().page_images(0)[0].bounds[i], moved[i], 0.01) << i;
  EXPECT_EQ(t.doc().editor->undo.size(), 2u);

  const testing::TempDir dir;
  const fs::path out = dir / "turned.pdf";
  ASSERT_TRUE(t.app.save_doc_to(t.view().doc_id, out.string())) << t.app.status.value_or("");
  const std::string listed = testing::peer_output({"/usr/bin/pdfimages", "-list", out.string()});
  EXPECT_EQ(std::ranges::count(listed, '\n'), 3) << listed;  // two heading lines and one image
  EXPECT_NE(testing::peer_output({"/usr/bin/qpdf", "--check", out.string()}), "failed");
}

}  // namespace
}  // namespace tavrel::desktop
