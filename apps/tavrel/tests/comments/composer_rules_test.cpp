// The rules behind the quick bar's controls and the composer, without a
// window: which controls a tool shows, the swatch a colour marks, the
// slider positions of opacity and thickness, the fill picker's answers, and
// what each kind of post asks the engine for.
#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <limits>

#include "annot/appearance.h"
#include "annot/dict.h"
#include "canvas/view/page_xform.h"
#include "comments/comment_prefs.h"
#include "comments/quick_bar/quick_controls.h"
#include "comments/quick_bar/swatches.h"
#include "comments/tools/comment_tools.h"
#include "comments/tools/composer.h"
#include "comments/tools/drawing.h"

namespace tavrel::desktop::comments {
namespace {

// Tools that mark text, place a note or text box, or erase expect neither flag. The closed shapes
// expect both, and the open strokes only the second. A failure prints the tool's command id, since
// the loop's line alone would not tell which row broke.
TEST(QuickBarRules, ControlsOfEachTool) {
  struct Case {
    CommentTool tool;
    ToolControls want;
  };
  const Case cases[] = {
      {CommentTool::Highlight, {false, false}}, {CommentTool::Note, {false, false}},
      {CommentTool::FreeText, {false, false}},  {CommentTool::Eraser, {false, false}},
      {CommentTool::Square, {true, true}},      {CommentTool::Cloud, {true, true}},
      {CommentTool::Ink, {false, true}},        {CommentTool::PolyLine, {false, true}},
  };
  for (const Case& c : cases) EXPECT_EQ(controls_of(c.tool), c.want) << command_id(c.tool);
}

TEST(QuickBarRules, SwatchesOpacityThicknessAndFill) {
  EXPECT_EQ(swatch_of(Rgb{1.0, 0.94, 0.0}), 0u);
  // Green 0.95 is 0.01 from the 0.94 above, so it still marks swatch 0. Likewise 0.51 against 0.5
  // marks swatch 8, while 0.53 is 0.03 away and marks none.
  EXPECT_EQ(swatch_of(Rgb{1.0, 0.95, 0.0}), 0u) << "within 0.02";
  EXPECT_EQ(swatch_of(Rgb{0.5, 0.51, 0.5}), 8u);
  EXPECT_EQ(swatch_of(Rgb{0.5, 0.53, 0.5}), std::nullopt);
  EXPECT_EQ(swatch_of(std::nullopt), std::nullopt);
  EXPECT_EQ(kPalette[8].name, "Gray");
  // Channels are clamped to 0..1 before scaling: 1.2 becomes 255 and -1 becomes 0. 0.5 * 255 is
  // 127.5 and rounds up to 128. The result is opaque.
  EXPECT_EQ(screen_color({1.2, 0.5, -1}), (ui::Color32{255, 128, 0, 255}));

  EXPECT_EQ(opacity_percent(0.87), 87);
  EXPECT_DOUBLE_EQ(opacity_at(100), 1.0);
  // The slider speaks in percent and never goes below 10, so 5 gives 0.1. A value that is not a
  // number gives full opacity instead of reaching the annotation.
  EXPECT_DOUBLE_EQ(opacity_at(5), 0.1);
  EXPECT_DOUBLE_EQ(opacity_at(std::numeric_limits<double>::quiet_NaN()), 1.0);
  EXPECT_EQ(width_at(0.1), 0.5);
  EXPECT_EQ(width_at(20), 12.0);
  // Finite widths are held to 0.5..12, but an infinite one gives no answer at all, not the upper
  // limit of 12.
  EXPECT_EQ(width_at(std::numeric_limits<double>::infinity()), std::nullopt);

  CommentStyle square{CommentTool::Square};
  // The answers below act on the same style one after another, so their order matters: the empty
  // answer can only show that it changes nothing while a fill is set.
  apply_fill(square, Rgb{0.2, 1.5, -0.5});
  EXPECT_EQ(square.fill, (Rgb{0.2, 1.0, 0.0})) << "clamped";
  apply_fill(square, std::monostate{});
  EXPECT_TRUE(square.fill) << "no answer changes nothing";
  apply_fill(square, Rgb{0.2, std::numeric_limits<double>::quiet_NaN(), 0});
  EXPECT_FALSE(square.fill) << "a colour that is not a number removes it";
  // The previous answer already removed the fill. Without setting one again, the NoFill check
  // would pass even if NoFill did nothing.
  apply_fill(square, Rgb{0.2, 0.2, 0.2});
  apply_fill(square, NoFill{});
  EXPECT_FALSE(square.fill);
  CommentStyle line{CommentTool::Line};
  apply_fill(line, Rgb{0.2, 0.2, 0.2});
  EXPECT_FALSE(line.fill) << "a line has no fill";
}

// The default-constructed prefs hold no styles, so the first style_slot call has to add one,
// starting from the fallback colour.
TEST(QuickBarRules, AToolWithoutSavedLookGetsOneToChange) {
  CommentPrefs prefs;
  CommentStyle& made = style_slot(prefs, CommentTool::Cloud);
  EXPECT_EQ(made.color, (Rgb{1.0, 0.82, 0.0}));
  // This writes through the returned reference. Reading 3 back from prefs.styles[0] at the end
  // shows that the slot is the stored look and not a copy of it.
  made.width = 3;
  ASSERT_EQ(prefs.styles.size(), 1u);
  EXPECT_EQ(&style_slot(prefs, CommentTool::Cloud), &prefs.styles[0]) << "kept, not made again";
  EXPECT_DOUBLE_EQ(prefs.styles[0].width, 3);
}

// Gives null for no edit, for another kind of edit, and for an annotation of another type, because
// the pointer form of any_cast does not throw. The result points into the edit, so callers keep
// the edit in a local variable for as long as they read it.
const annot::NewAnnotation* added(const std::optional<engine::Edit>& edit) {
  const auto* add = edit ? edit->as<engine::Edit::AddAnnotation>() : nullptr;
  return add != nullptr ? std::any_cast<annot::NewAnnotation>(&add->annotation) : nullptr;
}

// New comments need at least one character that is not white space. An edit of an existing comment
// may be empty, which is how its text gets cleared; WhatEachPostAsksFor posts such an edit.
TEST(ComposerRules, TextsThatMayBePosted) {
  struct Case {
    ComposerKind kind;
    std::string_view text;
    bool postable;
  };
  const Case cases[] = {
      {ComposerKind::Note, "", false},          {ComposerKind::Note, " \n\t ", false},
      {ComposerKind::TextBox, "", false},       {ComposerKind::ReplacementText, "  ", false},
      {ComposerKind::Note, " x", true},         {ComposerKind::EditComment, "", true},
      {ComposerKind::EditComment, " \n", true},
  };
  for (const Case& c : cases) EXPECT_EQ(can_post(c.kind, c.text), c.postable) << c.text;
  // Only the end is trimmed. The two leading spaces stay, so an indented first line survives.
  EXPECT_EQ(without_trailing_space("  hi \n"), "  hi");
  EXPECT_EQ(without_trailing_space(" \n"), "");
  EXPECT_EQ(composer_title(ComposerKind::InsertedText), "Inserted text");
  EXPECT_EQ(composer_hint(ComposerKind::Callout), "Type text");
}

TEST(ComposerRules, CalloutKnee) {
  // The knee's height is the middle of the box, (200 + 240) / 2 = 220, wherever the tip is. Beside
  // the box its x is the mean of the tip and the nearer edge: (40 + 100) / 2 = 70 and (300 + 200)
  // / 2 = 250.
  const UserRect box{100, 200, 200, 240};
  EXPECT_EQ(callout_knee({150, 100}, box), (UserPoint{150, 220})) << "within the span: the middle";
  EXPECT_EQ(callout_knee({40, 100}, box), (UserPoint{70, 220})) << "left: halfway to the left edge";
  EXPECT_EQ(callout_knee({300, 100}, box), (UserPoint{250, 220})) << "right: halfway to the right edge";
}

// A text box posted on a turned page or view starts at the click and its
// text reads upright as shown; a text too long for the room down to the
// page's edge is kept to the page and said not to fit.
TEST(ComposerRules, TextBoxesAtTheClickAndUprightOnTurnedPages) {
  CommentPrefs prefs = CommentPrefs::make_default();
  for (const std::uint16_t page_turn : {0, 90, 180, 270}) {
    for (const std::uint16_t view_turn : {0, 90}) {
      SCOPED_TRACE(std::to_string(page_turn) + " " + std::to_string(view_turn));
      engine::PageInfo info;
      // The page's width and height are given as shown, so they swap at 90 and 270, while the crop
      // box stays in the unturned 612 by 792 of user space.
      const bool sideways = page_turn % 180 != 0;
      info.crop_box = {0, 0, 612, 792};
      info.rotation = page_turn;
      info.width = sideways ? 792 : 612;
      info.height = sideways ? 612 : 792;
      const std::vector<engine::PageInfo> pages{info};
      const ui::Vec2 shown{info.width, info.height};
      // A quarter turn of the view swaps the sides once more, so a page turned 90 in a view turned
      // 90 fills a 612 by 792 rectangle on screen again.
      const bool across = view_turn % 180 != 0;
      const PageXform xform{{{0, 0}, across ? ui::Vec2{shown.y, shown.x} : shown}, shown, view_turn};
      const ui::Vec2 click{100, 150};
      // The draft keeps its anchor in user space, so the screen click is taken back through the
      // same transform that later checks the box.
      ComposerDraft draft{ComposerKind::TextBox, 0, crop::to_user(xform, pages, 0, click), "", false};
      // The two turns add up and wrap: 270 + 90 gives 0, so that text needs no turn of its own.
      draft.turn = static_cast<std::uint16_t>((page_turn + view_turn) % 360);
      const auto posted = posted_edit(draft, "Upright", prefs, std::nullopt, UserRect{0, 0, 612, 792});
      ASSERT_NE(added(posted), nullptr);
      const auto* box = std::get_if<annot::Shape::TextBox>(&added(posted)->shape.value);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->rotate, draft.turn);
      // Which corner of the box lies at the click depends on the turn in user space. Mapping the
      // whole rectangle to the screen lets one check of its top left cover all eight cases.
      const ui::Rect on_screen = xform.user_rect(pages, 0,
                                                 {static_cast<float>(box->rect[0]), static_cast<float>(box->rect[1]),
                                                  static_cast<float>(box->rect[2]), static_cast<float>(box->rect[3])});
      EXPECT_NEAR(on_screen.min.x, click.x, 0.01);
      EXPECT_NEAR(on_screen.min.y, click.y, 0.01);
      // The way its text runs: the appearance's matrix, then the page and
      // the view.
      const cos::Dict dict{{"Subtype", cos::Object::name("FreeText")},
                           {"Rect", annot::num_array(box->rect)},
                           {"Rotate", cos::Object(static_cast<std::int64_t>(box->rotate))},
                           {"DA", cos::Object::string("0 g /Helv 12 Tf")},
                           {"Contents", cos::Object::string("Upright")}};
      const auto appearance = annot::appearance::build(dict);
      ASSERT_TRUE(appearance);
      const std::vector<double> m =
          annot::appearance::nums(appearance->dict, "Matrix").value_or(std::vector<double>{1, 0, 0, 1, 0, 0});
      // The first two matrix entries say where one unit along the text's line goes. Ten such units
      // from a corner, less the corner itself, both taken to the screen, give the direction the
      // reader sees. The matrix's offset plays no part in a direction and is left out.
      const UserPoint at{box->rect[0], box->rect[1]};
      const ui::Vec2 along =
          xform.user_to_screen(info, {at[0] + 10 * m[0], at[1] + 10 * m[1]}) - xform.user_to_screen(info, at);
      // Upright text runs to the right and stays level; upside-down text would fail here and
      // sideways text on the next line.
      EXPECT_GT(along.x, 0);
      EXPECT_NEAR(along.y, 0, 0.01);
    }
  }
  std::string long_text;
  while (long_text.size() < 20'000) long_text += "twenty thousand characters ";
  // The anchor at y 700 leaves 700 units down to the page's edge, far too few for this text at
  // size 12. The top stays at the anchor and the bottom stops at 0.
  const PlacedTextBox kept = placed_text_box({100, 700}, long_text, 12, 0, {0, 0, 612, 792});
  EXPECT_FALSE(kept.fits);
  EXPECT_NEAR(kept.rect[1], 0, 1e-9);
  EXPECT_NEAR(kept.rect[3], 700, 1e-9);
  EXPECT_TRUE(placed_text_box({100, 700}, "Hi", 12, 90, {0, 0, 612, 792}).fits);
}

TEST(ComposerRules, WhatEachPostAsksFor) {
  CommentPrefs prefs = CommentPrefs::make_default();
  prefs.author = "Ada";
  // One draft serves all the posts below with only its kind changed, so page 2 and the anchor
  // {100, 200} hold until a target or a comment index takes over.
  ComposerDraft draft{ComposerKind::InsertedText, 2, {100, 200}, "", false};

  const auto caret = posted_edit(draft, "ins", prefs, std::nullopt);
  ASSERT_NE(added(caret), nullptr);
  const auto* mark = std::get_if<annot::Shape::Caret>(&added(caret)->shape.value);
  ASSERT_NE(mark, nullptr);
  // The caret's box is 8 by 8, centred on the anchor's x and hanging down from its y: 100 - 4, 200
  // - 8, 100 + 4, 200.
  EXPECT_EQ(mark->rect, (annot::Rect{96, 192, 104, 200}));
  EXPECT_EQ(added(caret)->page, 2u);
  EXPECT_EQ(added(caret)->contents, "ins");
  EXPECT_EQ(added(caret)->author, "Ada");

  draft.kind = ComposerKind::TextBox;
  const auto box = posted_edit(draft, "Hi", prefs, std::nullopt);
  ASSERT_NE(added(box), nullptr);
  const auto* text_box = std::get_if<annot::Shape::TextBox>(&added(box)->shape.value);
  ASSERT_NE(text_box, nullptr);
  // Two letters at size 12 take much less than 40, so a short text still gets a box of usable
  // width.
  EXPECT_NEAR(text_box->rect[2] - text_box->rect[0], 40, 1e-9);
  EXPECT_NEAR(text_box->rect[3] - text_box->rect[1], 20.4, 1e-9);
  EXPECT_DOUBLE_EQ(text_box->font_size, 12);

  draft.kind = ComposerKind::Note;
  const auto note = posted_edit(draft, "n", prefs, std::nullopt);
  ASSERT_NE(added(note), nullptr);
  const auto* icon = std::get_if<annot::Shape::Note>(&added(note)->shape.value);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->icon, annot::NoteIcon::Comment);
  EXPECT_EQ(added(note)->color, style_of(prefs, CommentTool::Note).color);

  draft.kind = ComposerKind::Callout;
  draft.callout_tip = {20, 300};
  const auto callout = posted_edit(draft, "c", prefs, std::nullopt);
  ASSERT_NE(added(callout), nullptr);
  const auto* line = std::get_if<annot::Shape::Callout>(&added(callout)->shape.value);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->tip, (annot::Point{20, 300}));
  EXPECT_EQ(line->ending, annot::LineEnding::OpenArrow);
  EXPECT_DOUBLE_EQ(line->knee[0], 60) << "halfway to the box's left edge at 100";
  EXPECT_DOUBLE_EQ(line->font_size, 10);

  draft.kind = ComposerKind::ReplacementText;
  EXPECT_FALSE(posted_edit(draft, "new", prefs, std::nullopt)) << "no target, no request";
  // Without saved looks both marks take the fallback look.
  CommentPrefs bare;
  bare.author = "Bo";
  // The quad runs upper left, upper right, lower left, lower right. Its page is 1 while the
  // draft's is 2, so the checks below show that a replacement follows its target and not the
  // draft.
  const TextMark target{1, {{10, 20, 30, 20, 10, 10, 30, 10}}};
  const auto replace = posted_edit(draft, "new", bare, target);
  ASSERT_TRUE(replace);
  const auto* r = replace->as<engine::Edit::ReplaceText>();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->page, 1u);
  EXPECT_EQ(r->quads, target.quads);
  EXPECT_EQ(r->replacement, "new");
  EXPECT_EQ(r->author, "Bo");
  EXPECT_EQ(r->strike.colour, (engine::Rgb{1.0, 0.82, 0.0}));

  draft.kind = ComposerKind::EditComment;
  // The comment's index joins the draft's page to name the annotation, hence {2, 4}. The empty
  // text must still produce an edit.
  draft.comment = 4;
  const auto edit = posted_edit(draft, "", prefs, std::nullopt);
  ASSERT_TRUE(edit);
  const auto* text = edit->as<engine::Edit::EditAnnotationText>();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->contents, "");
  EXPECT_EQ(text->annotation, (engine::AnnotRef{2, 4}));
}

}  // namespace
}  // namespace tavrel::desktop::comments
