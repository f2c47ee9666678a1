// A page's own paragraphs under the Edit text tool on the headless canvas
// (moves, edge drags, opening the inline editor, pictures and unreadable
// pages), the group selection on the real document (dropped by an edit or
// an undo, left by a double click), the look guessed from a font name and
// the "Format text" panel.
#include "page_edit/text/paragraphs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <cmath>
#include <functional>
#include <string>

#include "canvas/area/canvas.h"
#include "canvas/canvas_fakes.h"
#include "page_edit/gestures.h"
#include "page_edit/objects/object_selection.h"
#include "page_edit/page_canvas.h"
#include "page_edit/page_edit_pdf.h"
#include "page_edit/text/format_panel.h"
#include "page_edit/text/line_field.h"
#include "page_edit/text/pane_extras.h"
#include "recording_app.h"

namespace tavrel::desktop {
namespace {

namespace added = edit::added;
using edit::text::BlockStyle;
using edit_text_ui::Part;

// The page at 100 % (4/3 screen points a page point) with the Edit text tool.
struct EditCanvas : testing::PageCanvas {
  explicit EditCanvas(cos::SharedBuffer pdf = testing::paragraphs_pdf())
      : PageCanvas(std::move(pdf), CanvasTool{CanvasTool::Kind::EditText, 0}) {
    frame();
    frame();
  }
  // Paragraph `i`'s outline on screen.
  ui::Rect outline(std::size_t i) {
    const edit::text::Rect b = doc().text_blocks(0).at(i).bbox;
    return xform()
        .user_rect(
            doc().info.pages, 0,
            {static_cast<float>(b.x0), static_cast<float>(b.y0), static_cast<float>(b.x1), static_cast<float>(b.y1)})
        .expand2({2, 2});
  }
  const BlockStyle* queued_style() {
    if (view().queued_edits.size() != 1) return nullptr;
    const auto* rewrite = view().queued_edits[0].as<engine::Edit::RewriteBlock>();
    return rewrite != nullptr ? std::any_cast<BlockStyle>(&rewrite->block) : nullptr;
  }
  // The paragraphs' own: rounded, unlike the pictures' outlines.
  std::size_t thin_outlines() const {
    return static_cast<std::size_t>(std::ranges::count_if(h.shapes(), [](const ui::PaintedShape& s) {
      return s.color == ui::Color32{20, 115, 230, 89} && s.width == 0.75f && s.radius.nw > 0;
    }));
  }
};

constexpr float kScale = 4.0f / 3.0f;

TEST(ParagraphEdits, MovesAndEdgeDragsBecomeOneTextEdit) {
  using Point = std::optional<content::Point>;
  struct Case {
    const char* name;
    int rotate;
    // The press, from the first paragraph's outline, and the pointer's way.
    std::function<ui::Vec2(const ui::Rect&)> from;
    std::vector<ui::Vec2> way;
    // The offset (none: no offset) and the width (none: no width), from the
    // outline and the paragraph's own width.
    std::function<Point(const ui::Rect&)> offset;
    std::function<std::optional<double>(double)> width;
  };
  const auto centre = [](const ui::Rect& r) { return r.center(); };
  const auto left = [](const ui::Rect& r) { return ui::Vec2{r.min.x + 1, r.center().y}; };
  const auto right = [](const ui::Rect& r) { return ui::Vec2{r.max.x - 1, r.center().y}; };
  const auto none = [](const ui::Rect&) { return Point{}; };
  const auto no_width = [](double) { return std::optional<double>{}; };
  const std::vector<Case> cases = {
      {"a move",
       0,
       centre,
       {{20, -10}, {40, -20}},
       [](const ui::Rect&) {
         return Point{{40 / kScale, 20 / kScale}};
       },
       no_width},
      {"a right edge: a width, no offset",
       0,
       right,
       {{15, 0}, {30, 0}},
       none,
       [](double w) { return std::optional(w + 30 / kScale); }},
      {"a left edge: a width and an offset",
       0,
       left,
       {{-10, 0}, {-20, 0}},
       [](const ui::Rect&) {
         return Point{{-20 / kScale, 0}};
       },
       [](double w) { return std::optional(w + 20 / kScale); }},
      {"a left edge past the right stops 12 points before it",
       0,
       left,
       {{250, 0}, {500, 0}},
       [](const ui::Rect& r) {
         return Point{{(r.width() - 12) / kScale, 0}};
       },
       [](double) { return std::optional((12 - 4) / kScale); }},
      {"a drag back to its start", 0, centre, {{30, 0}, {0, 0}}, none, no_width},
      // Down the screen on a page turned clockwise is along the page's x.
      {"a quarter-turned page offers moves only",
       90,
       left,
       {{0, 10}, {0, 20}},
       [](const ui::Rect&) {
         return Point{{20 / kScale, 0}};
       },
       no_width},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditCanvas t(testing::paragraphs_pdf(c.rotate));
    const ui::Rect box = t.outline(0);
    const ui::Vec2 from = c.from(box);
    std::vector<ui::Vec2> way;
    for (const ui::Vec2 step : c.way) way.push_back(from + step);
    const edit::text::Rect bounds = t.doc().text_blocks(0)[0].bbox;
    const Point offset = c.offset(box);
    const std::optional<double> width = c.width(bounds.x1 - bounds.x0);
    t.drag(from, way);
    if (!offset && !width) {
      EXPECT_TRUE(t.view().queued_edits.empty());
      continue;
    }
    const BlockStyle* style = t.queued_style();
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(t.view().queued_edits[0].label(), "Edit text");
    EXPECT_EQ(t.view().queued_edits[0].as<engine::Edit::RewriteBlock>()->text, "First paragraph");
    ASSERT_EQ(style->width.has_value(), width.has_value());
    if (width) {
      EXPECT_NEAR(*style->width, *width, 0.01);
    }
    ASSERT_EQ(style->offset.has_value(), offset.has_value());
    if (offset) {
      EXPECT_NEAR(style->offset->x, offset->x, 0.01);
      EXPECT_NEAR(style->offset->y, offset->y, 0.01);
    }
    EXPECT_FALSE(style->size || style->font || style->color) << "geometry only";
  }
}

TEST(ParagraphEdits, ClicksOpenTheEditorOnParagraphsOnly) {
  EditCanvas t;
  t.click(t.outline(0).center());
  ASSERT_TRUE(t.view().line_editor);
  const LineEditor& first = *t.view().line_editor;
  EXPECT_EQ(first.block, 0u);
  EXPECT_EQ(first.text, "First paragraph");
  EXPECT_EQ(first.applied_text, first.text);
  EXPECT_EQ(first.look.family, added::Family::Helvetica);
  EXPECT_EQ(first.look.size, 12);
  EXPECT_EQ(first.look.line_spacing, 0) << "not set until chosen";
  EXPECT_EQ(first.baseline, first.look);
  EXPECT_FALSE(first.multi_line);
  // Asked for on opening, the keyboard goes to the field drawn over it.
  t.frame();
  EXPECT_TRUE(t.h.ctx().text_field_focused());
  EXPECT_FALSE(t.view().line_editor->want_focus);

  t.click(t.outline(1).center());
  ASSERT_TRUE(t.view().line_editor);
  EXPECT_EQ(t.view().line_editor->block, 1u) << "another paragraph replaces the open editor";

  t.view().line_editor->text = "Typed";
  t.click(t.outline(0).center());
  EXPECT_EQ(t.view().line_editor->block, 1u) << "unapplied typing keeps the editor where it is";

  // The second paragraph drawn over a picture: the picture comes first.
  EditCanvas over(testing::paragraphs_pdf(0, testing::paragraphs_content() + "q 200 0 0 40 60 490 cm /Im1 Do Q\n"));
  over.click(over.outline(0).center());
  EXPECT_TRUE(over.view().line_editor) << "a paragraph beside the picture opens";
  over.view().line_editor.reset();
  over.click(over.outline(1).center());
  EXPECT_FALSE(over.view().line_editor) << "a click on a picture never opens the editor";
  EXPECT_TRUE(over.view().queued_edits.empty());
}

TEST(ParagraphEdits, APageWhoseParagraphsFailShowsNone) {
  EditCanvas readable;
  EXPECT_EQ(readable.thin_outlines(), 2u);
  // More operations than any page reader's budget.
  std::string content = testing::paragraphs_content();
  content.reserve(content.size() + 1'100'000);
  for (int i = 0; i < 270'000; ++i) content += "q Q\n";
  EditCanvas t(testing::paragraphs_pdf(0, content));
  ASSERT_TRUE(t.doc().text_blocks(0).empty());
  EXPECT_EQ(t.thin_outlines(), 0u);
  t.click(t.xform().user_to_screen(t.doc().info.pages[0], {100, 704}));
  EXPECT_FALSE(t.view().line_editor);
}

TEST(ParagraphEdits, TheGroupFollowsTheDocumentAndEscOrADoubleClickLeavesIt) {
  const ui::Modifiers shift{.shift = true};
  EditCanvas t;
  t.click(t.outline(0).center(), shift);
  t.click(t.outline(1).center(), shift);
  ASSERT_EQ(t.view().objects->selected.size(), 2u);
  t.h.key(ui::Key::Escape);
  t.frame();
  EXPECT_TRUE(t.view().objects->selected.empty()) << "Esc clears the group";
  t.click(t.outline(0).center(), shift);
  t.click(t.outline(1).center(), shift);
  ASSERT_EQ(t.view().objects->selected.size(), 2u);
  t.double_click(t.outline(0).center());
  EXPECT_TRUE(t.view().objects->selected.empty()) << "the double click clears the group";
  ASSERT_TRUE(t.view().line_editor) << "and reaches the paragraph";
  EXPECT_EQ(t.view().line_editor->block, 0u);

  // Shift-click beside the open editor: the group starts with the edited
  // paragraph and the editor closes.
  t.click(t.outline(1).center(), shift);
  ASSERT_EQ(t.view().objects->selected.size(), 2u);
  EXPECT_FALSE(t.view().line_editor);

  // A group dragged: one "Move objects", after which the group is gone
  // with the listing it was made from; undo leaves nothing selected either.
  const ui::Vec2 from = t.outline(1).center();
  t.drag(from, {from + ui::Vec2{20, 0}, from + ui::Vec2{40, 0}});
  ASSERT_EQ(t.view().queued_edits.size(), 1u);
  EXPECT_EQ(t.view().queued_edits[0].label(), "Move objects");
  ASSERT_TRUE(t.app.apply_queued_edit(0));
  t.frame();
  EXPECT_TRUE(t.view().objects->selected.empty());
  EXPECT_EQ(t.view().objects->cached_pages(), 0u);
  EXPECT_NEAR(t.doc().text_blocks(0)[0].bbox.x0 - 72, 40 / kScale, 0.5);

  t.click(t.outline(0).center(), shift);
  ASSERT_EQ(t.view().objects->selected.size(), 1u);
  t.app.undo();
  t.frame();
  EXPECT_TRUE(t.view().objects->selected.empty()) << "undo drops the group";
  EXPECT_NEAR(t.doc().text_blocks(0)[0].bbox.x0, 72, 0.5);
}

// The inline editor's field: its fill against the text colour, where it
// stands and how wide and large it is drawn.
TEST(InlineEditor, FieldFillPlaceAndFontFollowTheParagraph) {
  struct Fill {
    edit::Rgb color;
    bool dark;
  };
  for (const Fill& f :
       {Fill{{129 / 255.0, 129 / 255.0, 129 / 255.0}, false}, Fill{{130 / 255.0, 130 / 255.0, 130 / 255.0}, true},
        Fill{{1, 1, 1}, true}, Fill{{0, 0, 0}, false}, Fill{{-3, 0.2, std::nan("")}, false}}) {
    EXPECT_EQ(edit_text_ui::dark_fill(edit_text_ui::text_colour(f.color)), f.dark) << f.color[0];
  }

  // At 100 %, one screen point a page point.
  EditCanvas t;
  t.view().zoom = 0.75f;
  t.frame();
  t.frame();
  struct Place {
    double size;
    edit::text::Rect rect;
    bool multi_line;
    float font;
  };
  const float page_right = t.xform().rect.max.x;
  for (const Place& c : {Place{6, {72, 600, 112, 612}, false, 8}, Place{96, {72, 600, 112, 700}, false, 72},
                         Place{12, {72, 600, 112, 612}, true, 13.2f}}) {
    LineEditor e;
    e.rect = c.rect;
    e.multi_line = c.multi_line;
    e.look.size = c.size;
    const edit_text_ui::FieldPlace at = edit_text_ui::place(e, t.xform(), t.doc().info.pages, page_right);
    EXPECT_NEAR(at.font_points, c.font, 0.01) << c.size;
    EXPECT_NEAR(at.box.width(), 44, 0.01);
    // A 40-point paragraph of one line may grow to 6 short of the page's
    // edge and starts 120 wide; one of several lines keeps its width.
    const float limit = c.multi_line ? at.box.width() : page_right - 6 - at.box.min.x;
    EXPECT_NEAR(at.width_limit, limit, 0.01);
    EXPECT_EQ(edit_text_ui::field_width(at.box.width(), at.width_limit, 10), std::max(120.0f, at.box.width()));
    EXPECT_EQ(edit_text_ui::field_width(at.box.width(), at.width_limit, 1e6), std::max(120.0f, at.width_limit));
  }
}

// Opening, typing and ending the editor: Escape keeps nothing, Ctrl+Enter
// keeps what changed as one "Edit text", a click on the canvas keeps the
// editor open, and Save commits an open editor first.
TEST(InlineEditor, EndsAsOneTextEditOrNone) {
  const ui::Modifiers ctrl{.ctrl = true, .command = true};
  // Paragraph `i` opened and its whole text typed over.
  const auto retype = [&](EditCanvas& t, std::size_t i, const std::string& text) {
    t.click(t.outline(i).center());
    t.frame();
    t.h.key(ui::Key::A, ctrl);
    t.frame();
    t.h.type(text);
    t.frame();
  };
  {
    EditCanvas t;
    t.click(t.outline(0).center());
    ASSERT_TRUE(t.view().line_editor);
    t.frame();
    t.h.type("X");
    t.frame();
    EXPECT_EQ(t.view().typing.size(), 1u) << "the open editor is the tab's typing";
    t.h.key(ui::Key::Escape);
    t.frame();
    EXPECT_FALSE(t.view().line_editor);
    EXPECT_TRUE(t.view().queued_edits.empty()) << "Escape keeps nothing";
    t.frame();
    EXPECT_TRUE(t.view().typing.empty());
  }
  {
    EditCanvas t;
    t.click(t.outline(0).center());
    t.frame();
    t.h.key(ui::Key::Enter, ctrl);
    t.frame();
    EXPECT_FALSE(t.view().line_editor);
    EXPECT_TRUE(t.view().queued_edits.empty()) << "nothing changed, no edit";
  }
  {
    // A style change the document refused waits in the look; the commit
    // carries it with the text.
    EditCanvas t;
    t.click(t.outline(0).center());
    t.frame();
    t.view().line_editor->look.size = 20;
    t.click(t.outline(1).center() + ui::Vec2{300, 0});
    ASSERT_TRUE(t.view().line_editor) << "a click on the canvas keeps the editor";
    t.view().line_editor->want_focus = true;
    t.frame();
    t.h.key(ui::Key::Enter, ctrl);
    t.frame();
    ASSERT_NE(t.queued_style(), nullptr);
    EXPECT_EQ(t.queued_style()->size, 20.0);
    EXPECT_FALSE(t.queued_style()->width);
    EXPECT_FALSE(t.queued_style()->offset);
  }
  {
    // Typed and committed: one undo step, the text replaced.
    EditCanvas t;
    const std::size_t steps = t.doc().editor ? t.doc().editor->undo.size() : 0;
    retype(t, 0, "Gamma");
    t.h.key(ui::Key::Enter, ctrl);
    t.frame();
    ASSERT_EQ(t.view().queued_edits.size(), 1u);
    EXPECT_EQ(t.view().queued_edits[0].label(), "Edit text");
    ASSERT_TRUE(t.app.apply_queued_edit(0)) << t.app.status.value_or("");
    ASSERT_TRUE(t.doc().editor);
    EXPECT_EQ(t.doc().editor->undo.size(), steps + 1) << t.app.status.value_or("");
    EXPECT_EQ(t.doc().text_blocks(0).at(0).text, "Gamma");
  }
  {
    // A commit of the field itself that the document refuses gives the
    // editor back with what was typed; once accepted, it stays closed.
    EditCanvas t;
    retype(t, 0, "Zeta");
    t.view().line_editor->block = 99;
    t.h.key(ui::Key::Enter, ctrl);
    t.frame();
    ASSERT_EQ(t.view().queued_edits.size(), 1u);
    EXPECT_FALSE(t.view().line_editor);
    const std::uint64_t revision = t.doc().revision;
    t.app.apply_queued_edit(0);
    EXPECT_EQ(t.doc().revision, revision);
    EXPECT_FALSE(t.app.status.value_or("").empty()) << "the refusal is said";
    t.frame();
    ASSERT_TRUE(t.view().line_editor) << "the refused typing comes back";
    EXPECT_EQ(t.view().line_editor->text, "Zeta");
    t.view().line_editor->block = 0;
    t.frame();
    t.h.key(ui::Key::Enter, ctrl);
    t.frame();
    ASSERT_EQ(t.view().queued_edits.size(), 1u);
    ASSERT_TRUE(t.app.apply_queued_edit(0)) << t.app.status.value_or("");
    t.frame();
    t.frame();
    EXPECT_FALSE(t.view().line_editor);
    EXPECT_EQ(t.doc().text_blocks(0).at(0).text, "Zeta");
    EXPECT_TRUE(t.view().typing.empty());
  }
  {
    // Save and Close commit an editor still open.
    EditCanvas t;
    retype(t, 1, "Delta");
    ASSERT_TRUE(t.app.room().host.commit_typing(t.view().doc_id)) << t.app.status.value_or("");
    EXPECT_FALSE(t.view().line_editor);
    EXPECT_EQ(t.doc().text_blocks(0).at(1).text, "Delta");
    t.frame();
    EXPECT_TRUE(t.view().typing.empty());

    // A commit the document refuses gives the editor back, typing and all.
    retype(t, 0, "Epsilon");
    t.view().line_editor->block = 99;
    t.frame();
    EXPECT_FALSE(t.app.room().host.commit_typing(t.view().doc_id));
    t.frame();
    ASSERT_TRUE(t.view().line_editor);
    EXPECT_EQ(t.view().line_editor->text, "Epsilon");
    EXPECT_EQ(t.view().typing.size(), 1u);
  }
}

edit::text::TextBlock block(std::string font, double size, bool bold = false, bool italic = false) {
  edit::text::TextBlock b;
  b.font = std::move(font);
  b.size = size;
  b.bold = bold;
  b.italic = italic;
  b.color = {0.25, 0.5, 0.75};
  return b;
}

TEST(ParagraphLook, TheFontNameGivesFamilyAndStyle) {
  using F = added::Family;
  struct Case {
    edit::text::TextBlock paragraph;
    F family;
    bool bold;
    bool italic;
    double size;
  };
  const Case cases[] = {
      {block("SansSerif", 12), F::Helvetica, false, false, 12},
      {block("DejaVuSerif", 12), F::Times, false, false, 12},
      {block("CourierNewPS-BoldMT", 12), F::Courier, true, false, 12},
      {block("TimesNewRomanPS-BoldItalicMT", 12), F::Times, true, true, 12},
      {block("Arial", 12, true, false), F::Helvetica, true, false, 12},
      {block("", 12, false, true), F::Helvetica, false, true, 12},
      {block("ABCDEE+Monaco", 12), F::Courier, false, false, 12},
      {block("ABCDEF+NimbusRomNo9L-Regu", 12), F::Times, false, false, 12},
      // The capital É is not lower-cased: "TIMÉS" holds no family's word.
      {block("TIMÉS", 12), F::Helvetica, false, false, 12},
      {block("Helvetica", 11.96), F::Helvetica, false, false, 12},
      {block("Helvetica", 10.25), F::Helvetica, false, false, 10.3},
  };
  for (const Case& c : cases) {
    const added::TextBox look = edit_text_ui::look_of(c.paragraph);
    EXPECT_EQ(look.family, c.family) << c.paragraph.font;
    EXPECT_EQ(look.bold, c.bold) << c.paragraph.font;
    EXPECT_EQ(look.italic, c.italic) << c.paragraph.font;
    EXPECT_DOUBLE_EQ(look.size, c.size) << c.paragraph.font << " " << c.paragraph.size;
    EXPECT_EQ(look.color, (edit::Rgb{0.25, 0.5, 0.75}));
    EXPECT_TRUE(look.text.empty());
    EXPECT_EQ(look.align, 0);
  }
}

// A screen rectangle of a page back in user space, whatever the page's and
// the view's rotations.
TEST(ParagraphLook, UserBoxUndoesTheScreenPlacement) {
  const std::array<float, 4> user{100, 200, 300, 350};
  for (const std::uint16_t page_rotation : {0, 90, 180, 270}) {
    for (const std::uint16_t view_rotation : {0, 90, 180, 270}) {
      engine::PageInfo info;
      info.crop_box = {0, 0, 612, 792};
      info.rotation = page_rotation;
      const bool turned = page_rotation % 180 != 0;
      info.width = turned ? 792 : 612;
      info.height = turned ? 612 : 792;
      const bool shown_turned = (page_rotation + view_rotation) % 180 != 0;
      PageXform x;
      x.view_size = {info.width, info.height};
      x.rotation = view_rotation;
      const ui::Vec2 size = shown_turned ? ui::Vec2{792 * 1.5f, 612 * 1.5f} : ui::Vec2{612 * 1.5f, 792 * 1.5f};
      x.rect = ui::Rect::from_min_size({40, 30}, size);
      const std::vector<engine::PageInfo> pages{info};
      const edit_text_ui::UserBox back = edit_text_ui::user_box(x, pages, 0, x.user_rect(pages, 0, user));
      for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(back[i], user[i], 0.01) << page_rotation << " " << view_rotation << " " << i;
      }
    }
  }
}

TEST(ParagraphLook, TheGripsAndTheNarrowestBox) {
  const std::vector<ui::Rect> boxes{{{0, 0}, {100, 20}}, {{50, 0}, {62, 20}}, {{200, 0}, {200, 20}}};
  struct Case {
    ui::Vec2 at;
    bool edges;
    std::optional<edit_text_ui::Grab> grab;
  };
  const Case cases[] = {
      {{-6, 10}, true, edit_text_ui::Grab{Part::LeftEdge, 0}},
      {{-7, 10}, true, std::nullopt},
      {{56, 10}, true, edit_text_ui::Grab{Part::Body, 1}},
      {{53, 10}, true, edit_text_ui::Grab{Part::LeftEdge, 1}},
      {{59, 10}, true, edit_text_ui::Grab{Part::RightEdge, 1}},
      {{56, 10}, false, edit_text_ui::Grab{Part::Body, 1}},
      {{1, 10}, false, edit_text_ui::Grab{Part::Body, 0}},
      // As near the one edge as the other: the left one.
      {{200, 10}, true, edit_text_ui::Grab{Part::LeftEdge, 2}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(edit_text_ui::grab_at(boxes, c.at, c.edges), c.grab) << c.at.x << " " << c.edges;
  }
  const ui::Rect box{{10, 0}, {100, 20}};
  EXPECT_EQ(edit_text_ui::dragged(box, Part::LeftEdge, {500, 3}), (ui::Rect{{88, 0}, {100, 20}}));
  EXPECT_EQ(edit_text_ui::dragged(box, Part::RightEdge, {-500, 3}), (ui::Rect{{10, 0}, {22, 20}}));
  EXPECT_EQ(edit_text_ui::dragged(box, Part::Body, {5, 3}), (ui::Rect{{15, 3}, {105, 23}}));
}

TEST(FormatPanel, ShowsTheLookAndReturnsOnlyWhatTheUserChanged) {
  EXPECT_EQ(content_ui::size_label(12), "12 pt");
  EXPECT_EQ(content_ui::size_label(10.5), "10.5 pt");
  const added::Content look{added::TextBox{.text = "Hello", .rect = {1, 2, 3, 4}, .size = 10.5}};
  ui::Harness h;
  std::optional<added::Content> changed;
  const auto frame = [&] {
    h.frame([&](ui::Ui& ui) { changed = content_ui::format_panel(ui, ui::Color32::black(), look); });
  };
  frame();
  frame();
  EXPECT_FALSE(changed) << "no click, no change";
  const ui::AccessNode* size = testing::widget(h, "Size", ui::Role::ComboBox);
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(size->value, "10.5 pt");
  const ui::AccessNode* bold = testing::widget(h, "Bold", ui::Role::Button);
  ASSERT_NE(bold, nullptr);
  h.access_request(ui::Id{bold->id}, ui::AccessAction::Click);
  frame();
  ASSERT_TRUE(changed);
  const added::TextBox& box = *changed->text();
  EXPECT_TRUE(box.bold);
  EXPECT_EQ(box.text, "Hello") << "text and rectangle pass through";
  EXPECT_EQ(box.rect, (added::Rect4{1, 2, 3, 4}));
  EXPECT_EQ(box.size, 10.5) << "an unlisted size stays";
}

// The inline editor's extra rows change its look, and only a change from
// the look before makes an edit: the same line spacing chosen twice is one
// edit, and the rows never set it back to unset.
TEST(FormatPanel, TheParagraphRowsChangeTheLookOnce) {
  EXPECT_EQ(content_ui::spacing_label(1.15), "1.15\u00d7");
  EXPECT_EQ(content_ui::spacing_label(2), "2.00\u00d7");
  LineEditor editor;
  editor.text = "Para";
  editor.look.line_spacing = 0;
  ui::Harness h;
  const auto frame = [&] { h.frame([&](ui::Ui& ui) { content_ui::paragraph_extras(ui, editor); }); };
  frame();
  frame();
  const ui::AccessNode* spacing = testing::widget(h, "Line spacing", ui::Role::ComboBox);
  ASSERT_NE(spacing, nullptr);
  EXPECT_EQ(spacing->value, "Line spacing") << "unset until chosen";
  for (int i = 0; i < 2; ++i) {
    const LineEditor before = editor;
    h.access_request(ui::Id{testing::widget(h, "Line spacing", ui::Role::ComboBox)->id}, ui::AccessAction::Click);
    frame();
    const ui::AccessNode* item = testing::widget(h, "1.15\u00d7", ui::Role::ListItem);
    ASSERT_NE(item, nullptr);
    h.access_request(ui::Id{item->id}, ui::AccessAction::Click);
    frame();
    EXPECT_EQ(editor.look.line_spacing, 1.15);
    const auto edit = page_edit::paragraph_edit(before, editor);
    EXPECT_EQ(edit.has_value(), i == 0) << "choice " << i;
  }
  const LineEditor before = editor;
  h.access_request(ui::Id{testing::widget(h, "Underline", ui::Role::Button)->id}, ui::AccessAction::Click);
  frame();
  const auto underlined = page_edit::paragraph_edit(before, editor);
  ASSERT_TRUE(underlined);
  const auto& style = std::any_cast<const BlockStyle&>(underlined->as<engine::Edit::RewriteBlock>()->block);
  EXPECT_EQ(style.underline, true);
  EXPECT_FALSE(style.line_spacing);
  EXPECT_FALSE(style.size);
}

}  // namespace
}  // namespace tavrel::desktop
