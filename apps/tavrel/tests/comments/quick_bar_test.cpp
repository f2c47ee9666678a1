// The canvas's quick bar on the harness: the group buttons run their last
// tool or open their menus, the menus list their tools in order, Fill & Sign
// runs its first tool, and the active comment tool's controls change its
// saved look.
#include <gtest/gtest.h>

#include "bar_canvas.h"
#include "comments/quick_bar/quick_bar.h"
#include "comments/quick_bar/quick_controls.h"
#include "comments/tools/comment_tools.h"

namespace tavrel::desktop {
namespace {

using comments::CommentTool;
using testing::BarCanvas;
using ui::Role;

// Wraps a comment tool as the canvas tool, with the enum's value in `choice`. Comparisons with
// `canvas_tool` and the failure messages below use that number.
CanvasTool comment(CommentTool t) { return {CanvasTool::Kind::Comment, static_cast<std::uint32_t>(t)}; }

// Each step sets the active tool and the group's last tool, then clicks and reads `executed`. A
// group button has two behaviours: it runs its last tool when its group isn't active, and opens
// its menu when it is.
TEST(QuickBar, GroupButtonsRunTheirToolOrOpenTheirMenu) {
  BarCanvas c;
  c.app.canvas_tool = comment(CommentTool::Highlight);
  // The group's button carries the label of its last tool, so this entry decides under which name
  // the test can find it. Index 1 is the group with the text marks, and 2 below the one with the
  // drawing tools.
  c.app.comment_prefs.last_comment_tool[1] = CommentTool::Highlight;
  c.frames(2);
  const ui::AccessNode* highlight = c.node("Highlight", Role::Button);
  ASSERT_NE(highlight, nullptr);
  EXPECT_EQ(highlight->selected, true) << "the group of the active tool";
  // Only the group of the active tool may look selected; the note group keeps its own label and
  // stays plain.
  EXPECT_EQ(c.node("Add a sticky note", Role::Button)->selected, false);
  EXPECT_TRUE(c.labels(Role::MenuItem).empty());

  ASSERT_TRUE(c.click("Highlight"));
  EXPECT_TRUE(c.app.executed.empty()) << "the selected button opens its menu";
  ASSERT_NE(c.node("Underline", Role::MenuItem), nullptr);
  EXPECT_EQ(c.node("Highlight", Role::MenuItem)->selected, true) << "the active tool is checked";
  ASSERT_TRUE(c.click("Underline", Role::MenuItem));
  EXPECT_EQ(c.app.executed, (std::vector<std::string>{"comment.underline"}));
  EXPECT_TRUE(c.labels(Role::MenuItem).empty()) << "the menu closed";

  // With Select a drawing-group click runs that group's last tool.
  c.app.executed.clear();
  c.app.canvas_tool = CanvasTool::select();
  c.app.comment_prefs.last_comment_tool[2] = CommentTool::Cloud;
  c.frames(2);
  EXPECT_EQ(c.node("Select (V)", Role::Button)->selected, true);
  ASSERT_TRUE(c.click("Cloud"));
  EXPECT_EQ(c.app.executed, (std::vector<std::string>{"comment.cloud"}));
  EXPECT_TRUE(c.labels(Role::MenuItem).empty());

  // A right click opens the menu and keeps the tool.
  c.app.executed.clear();
  // Uses the pointer, as the accessibility click has no secondary button. The menu opens although
  // the group isn't active, and no command may run.
  c.pointer_click("Cloud", ui::PointerButton::Secondary);
  EXPECT_TRUE(c.app.executed.empty());
  EXPECT_EQ(c.app.canvas_tool, CanvasTool::select());
  EXPECT_NE(c.node("Eraser", Role::MenuItem), nullptr);

  // Hand and Select are set at once.
  c.h.key(ui::Key::Escape);
  c.frames(2);
  ASSERT_TRUE(c.click("Hand (H)"));
  EXPECT_EQ(c.app.canvas_tool, CanvasTool::hand());
  ASSERT_TRUE(c.click("Select (V)"));
  EXPECT_EQ(c.app.canvas_tool, CanvasTool::select());

  // Fill & Sign: its first tool, then its menu.
  ASSERT_TRUE(c.click("Fill & Sign"));
  EXPECT_EQ(c.app.executed, (std::vector<std::string>{"sign.fill.text"}));
  // The first click is checked through `executed` alone, so the tool is made active by hand here.
  // With it active, the same button opens the menu.
  c.app.canvas_tool = {CanvasTool::Kind::FillSign, 0};
  c.frames(2);
  ASSERT_TRUE(c.click("Fill & Sign"));
  EXPECT_EQ(c.labels(Role::MenuItem),
            (std::vector<std::string>{"Add text", "Cross", "Checkmark", "Dot", "Line", "Date"}));
  ASSERT_TRUE(c.click("Dot", Role::MenuItem));
  EXPECT_EQ(c.app.executed.back(), "sign.fill.dot");
}

// Compares the whole list of menu items, so an added, missing or moved tool fails. The order is
// what the user sees, and must be kept when a tool is added.
TEST(QuickBar, TheMenusListTheirToolsInOrder) {
  BarCanvas c;
  const std::vector<std::string> want[] = {
      {"Add a sticky note", "Add a text box", "Add a callout", "Attach file"},
      {"Highlight", "Underline", "Strikethrough", "Squiggly underline", "Insert text", "Replace text"},
      {"Draw", "Line", "Arrow", "Rectangle", "Oval", "Connected lines", "Polygon", "Cloud", "Eraser"},
  };
  for (std::size_t group = 0; group < 3; ++group) {
    // The first tool of the group is made both active and last. As the last tool it gives the
    // button its label, and as the active one it makes the click open the menu.
    const CommentTool first = canvas::group_menu(group).front();
    c.app.canvas_tool = comment(first);
    c.app.comment_prefs.last_comment_tool[group] = first;
    c.frames(2);
    ASSERT_TRUE(c.click(canvas::tool_tooltip(first))) << group;
    EXPECT_EQ(c.labels(Role::MenuItem), want[group]) << group;
    c.h.key(ui::Key::Escape);
    c.frames(2);
    EXPECT_TRUE(c.labels(Role::MenuItem).empty()) << "Escape closes it";
  }
}

// Pin, colour and opacity are there for each tool in the table; fill and thickness depend on the
// tool. The rectangle has both, the pen thickness alone, the others neither.
TEST(QuickBar, TheControlsFollowTheTool) {
  struct Case {
    CanvasTool tool;
    bool fill;
    bool thickness;
  };
  const Case cases[] = {
      {comment(CommentTool::Highlight), false, false}, {comment(CommentTool::Square), true, true},
      {comment(CommentTool::Eraser), false, false},    {comment(CommentTool::FreeText), false, false},
      {comment(CommentTool::Ink), false, true},
  };
  BarCanvas c;
  EXPECT_EQ(c.node("Colour", Role::Button), nullptr) << "no controls with Select";
  for (const Case& k : cases) {
    c.app.canvas_tool = k.tool;
    c.frames(2);
    EXPECT_NE(c.node("Keep tool selected", Role::Button), nullptr);
    EXPECT_NE(c.node("Colour", Role::Button), nullptr);
    EXPECT_NE(c.node("Opacity", Role::Button), nullptr);
    // The button's label changes when no fill is set, so either of the two names counts as the
    // control being there.
    const bool fill = c.node("Fill colour", Role::Button) || c.node("Fill colour: none", Role::Button);
    EXPECT_EQ(fill, k.fill) << k.tool.choice;
    EXPECT_EQ(c.node("Line thickness", Role::Button) != nullptr, k.thickness) << k.tool.choice;
  }
}

// Every control writes to the style saved for the active tool. The test changes that style
// directly to set up a case and reads it back after each click.
TEST(QuickBar, TheControlsChangeTheToolsSavedLook) {
  BarCanvas c;
  c.app.comment_prefs.styles.clear();
  c.app.canvas_tool = comment(CommentTool::Square);
  c.frames(2);
  // Reads the style anew on each call, so a check sees the latest change and not a copy taken at
  // the start.
  const auto look = [&] { return comments::style_of(c.app.comment_prefs, CommentTool::Square); };

  ASSERT_TRUE(c.click("Keep tool selected"));
  EXPECT_TRUE(c.app.keep_tool_selected);
  EXPECT_EQ(c.node("Keep tool selected: on", Role::Button)->selected, true);

  // The colour: the current swatch ringed, a picked one taken.
  comments::style_slot(c.app.comment_prefs, CommentTool::Square).color = {1.0, 0.95, 0.0};
  ASSERT_TRUE(c.click("Colour"));
  EXPECT_EQ(c.node("Yellow", Role::Button)->selected, true);
  ASSERT_TRUE(c.click("Red"));
  EXPECT_EQ(look().color, (comments::Rgb{0.89, 0.13, 0.13}));
  EXPECT_EQ(c.node("Yellow", Role::Button), nullptr) << "picking closes the popup";
  // This green-tinted gray is close to a palette colour but not close enough, so no swatch may be
  // ringed. The loop below goes over the whole palette to check it.
  comments::style_slot(c.app.comment_prefs, CommentTool::Square).color = {0.5, 0.53, 0.5};
  ASSERT_TRUE(c.click("Colour"));
  for (const auto& swatch : comments::kPalette) EXPECT_EQ(c.node(swatch.name, Role::Button)->selected, false);
  ASSERT_TRUE(c.click("Colour")) << "a second click closes it";
  EXPECT_EQ(c.node("Yellow", Role::Button), nullptr);

  // The fill: none, then a swatch.
  comments::style_slot(c.app.comment_prefs, CommentTool::Square).fill = comments::Rgb{0, 0, 0};
  c.frames(2);
  ASSERT_TRUE(c.click("Fill colour"));
  ASSERT_TRUE(c.click("No fill", Role::ListItem));
  // No fill is stored as an absent value, not as a colour. The black set above is a real fill, so
  // the two can't be mixed up.
  EXPECT_FALSE(look().fill);
  ASSERT_NE(c.node("Fill colour: none", Role::Button), nullptr);
  ASSERT_TRUE(c.click("Fill colour: none"));
  ASSERT_TRUE(c.click("Blue"));
  EXPECT_EQ(look().fill, (comments::Rgb{0.0, 0.47, 0.84}));

  // The opacity: 10 to 100 in steps of 5.
  comments::style_slot(c.app.comment_prefs, CommentTool::Square).opacity = 0.87;
  ASSERT_TRUE(c.click("Opacity"));
  const ui::AccessNode* opacity = c.node("Opacity", Role::Slider);
  ASSERT_NE(opacity, nullptr);
  // The slider shows the saved 0.87 as it is, although 87 isn't a multiple of 5. Snapping happens
  // only when a value is set.
  EXPECT_EQ(opacity->numeric_value, 87);
  EXPECT_EQ(opacity->value, "87 %");
  // A value sent to a slider and the one expected in the style. The thickness loop uses the type
  // too, and there `opacity` holds the expected width.
  struct Step {
    double set;
    double opacity;
  };
  // Covers the lower limit, the rounding and the upper limit: 5 is raised to 10 and saved as 0.1,
  // 62 goes to the nearest step, 60, and 100 is kept as 1.0.
  for (const Step s : {Step{5, 0.1}, Step{62, 0.6}, Step{100, 1.0}}) {
    ASSERT_TRUE(c.ask("Opacity", Role::Slider, ui::AccessAction::SetValue, s.set));
    EXPECT_DOUBLE_EQ(look().opacity, s.opacity) << s.set;
  }
  ASSERT_TRUE(c.click("Opacity"));

  // The thickness: 0.5 to 12.
  ASSERT_TRUE(c.click("Line thickness"));
  // The first two values are outside the range and are clamped to its ends; 2.4 is rounded to 2.5.
  // It comes last because the text check after the loop expects "2.5 pt".
  for (const Step s : {Step{0.1, 0.5}, Step{20, 12}, Step{2.4, 2.5}}) {
    ASSERT_TRUE(c.ask("Line thickness", Role::Slider, ui::AccessAction::SetValue, s.set));
    EXPECT_DOUBLE_EQ(look().width, s.opacity) << s.set;
  }
  EXPECT_EQ(c.node("Line thickness", Role::Slider)->value, "2.5 pt");
}

TEST(QuickBar, AClickOnTheBarIsNotAClickOnThePageBelow) {
  BarCanvas c;
  // The page runs under the bar.
  c.view().zoom = 2;
  c.app.canvas_tool = comment(CommentTool::Note);
  c.frames(2);
  const ui::AccessNode* pin = c.node("Keep tool selected", Role::Button);
  ASSERT_NE(pin, nullptr);
  // Makes sure that the page really lies under the button. Without this the last check could pass
  // just because there was no page to click.
  ASSERT_TRUE(c.view().page_rects.at(0).second.contains(pin->bounds->center()));
  // A pointer click goes through the canvas at a position, where bar and page overlap. An
  // accessibility click names its widget and would never test that.
  c.pointer_click("Keep tool selected", ui::PointerButton::Primary);
  EXPECT_TRUE(c.app.keep_tool_selected);
  EXPECT_FALSE(c.view().composer) << "no note placed under the bar";
}

}  // namespace
}  // namespace tavrel::desktop
