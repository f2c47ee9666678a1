// The panel workspace: its rules, showing and hiding panels, the control
// channel's docking requests, the workspace drawn on the headless harness,
// and the panel header and empty state.
#include <gtest/gtest.h>

#include <string>

#include "comments/comment_prefs.h"
#include "json/read.h"
#include "json/write.h"
#include "panels/workspace/docking.h"
#include "panels/workspace/panel_widgets.h"
#include "panels/workspace/workspace.h"
#include "recording_app.h"
#include "shell/desktop.h"
#include "ui/harness.h"
#include "ui/storage.h"

namespace tavrel::desktop {

// Failures show the workspace's JSON text.
void PrintTo(const Workspace& workspace, std::ostream* out) { *out << json::write(quarn_ui::to_json(workspace)); }

namespace {

using quarn_ui::Zone;
using testing::open_tab;
using testing::RecordingApp;
using testing::start_quickly;
using Action = quarn_ui::Action<Panel>;
using Node = quarn_ui::Node<Panel>;
using Placement = quarn_ui::Placement<Panel>;

// This text pins key order and number style as well as content, because the tests compare it as a
// plain string. In the tree, tools keeps a fixed 272 at the start, and the rest is split again
// with the inspector fixed at 330 at the end, so the document view takes what is left.
constexpr std::string_view kDefaultText =
    R"({"hidden":[],"layout":{"floating":[],"root":{"Split":{"axis":"Horizontal","first":{"Tabs":{"active":0,)"
    R"("panels":["tools"]}},"second":{"Split":{"axis":"Horizontal","first":{"Tabs":{"active":0,"panels":["canvas"]}},)"
    R"("second":{"Tabs":{"active":0,"panels":["inspector"]}},"size":{"FixedSecond":330.0}}},"size":{"FixedFirst":272.0}}}}})";
// The shared refusal for operations the document view does not permit: hiding or closing it,
// floating it, and moving another panel into its tab group.
constexpr std::string_view kNotPermitted = "this panel does not allow the requested docking operation";

// Reading does not validate. A layout whose active tab is 3 in a group of one panel still comes
// back as a Workspace, which is how the tests build values for validate() to refuse. Text that
// cannot be read at all throws and so fails the test.
Workspace read_workspace(std::string_view text) {
  auto read = quarn_ui::from_json_text<Workspace>(text);
  if (!read) throw std::runtime_error(read.error().display());
  return *read;
}

std::string text_of(const Workspace& w) { return json::write(quarn_ui::to_json(w)); }

// The value stays untyped JSON, so wrong types and absent fields get through to docking::command,
// which has to refuse them itself.
json::Value params(std::string_view text) {
  auto read = json::parse(text);
  if (!read) throw std::runtime_error("bad test JSON");
  return *read;
}

// A tab location beside `anchor`, as a hidden entry's JSON.
std::string tab_at(std::string_view anchor) {
  // The anchor is spliced in without escaping, so pass plain panel ids. A null "floating" means
  // the panel was docked, and a null "before" names no tab to stand in front of.
  return R"({"floating":null,"anchor":")" + std::string(anchor) +
         R"(","placement":{"Tab":{"before":null}},"size":null,"stack":null,"sibling":[]})";
}

TEST(WorkspaceModel, TheDefaultValidatesAndIsWrittenAsTheSettingsKeepIt) {
  const Workspace w = Workspace::make_default();
  EXPECT_TRUE(w.validate());
  EXPECT_EQ(text_of(w), kDefaultText);
  // Together with the line above, this checks both directions: the default writes to this text,
  // and the text reads back to an equal value.
  EXPECT_EQ(read_workspace(kDefaultText), w);
  // A workspace without "hidden" reads as its layout with nothing hidden.
  const Workspace layout_only =
      read_workspace(R"({"layout":{"floating":[],"root":{"Tabs":{"active":0,"panels":["canvas"]}}}})");
  EXPECT_TRUE(layout_only.hidden.empty());
  EXPECT_EQ(layout_only.layout.panels(), std::vector<Panel>{Panel::canvas});
  EXPECT_EQ(parse_panel("tools"), Panel::tools);
  // Panel ids match exactly: case counts and spaces are not trimmed. In the next case the message
  // shows two spaces, one from the message and one from the input itself.
  EXPECT_EQ(parse_panel("Tools").error(), "Unknown panel: Tools");
  EXPECT_EQ(parse_panel(" canvas").error(), "Unknown panel:  canvas");
}

TEST(WorkspaceModel, EachRuleRefusesWithItsMessage) {
  // These fragments leave out the outer braces so that a row can append its own "hidden" member
  // before closing the object.
  const std::string canvas_only = R"("layout":{"floating":[],"root":{"Tabs":{"active":0,"panels":["canvas"]}}})";
  const std::string canvas_tools =
      R"("layout":{"floating":[],"root":{"Split":{"axis":"Horizontal","size":{"Ratio":0.5},)"
      R"("first":{"Tabs":{"active":0,"panels":["tools"]}},"second":{"Tabs":{"active":0,"panels":["canvas"]}}}}})";
  struct Row {
    std::string name;
    std::string text;
    std::string message;  // empty: valid
  };
  // Some rows break more than one rule, and the expected message then shows which check comes
  // first. Four hidden entries also contain duplicates, yet the count is reported. In the last row
  // the active index 3 lies outside a group of one, and the docking layout's own limit answers
  // before the workspace rules do.
  const Row rows[] = {
      {"four hidden entries",
       "{" + canvas_only + R"(,"hidden":[["tools",)" + tab_at("canvas") + R"(],["inspector",)" + tab_at("canvas") +
           R"(],["tools",)" + tab_at("canvas") + R"(],["inspector",)" + tab_at("canvas") + "]]}",
       "The panel layout must contain its document view and bounded hidden panels"},
      {"no document view", R"({"layout":{"floating":[],"root":{"Tabs":{"active":0,"panels":["tools"]}}}})",
       "The panel layout must contain its document view and bounded hidden panels"},
      {"document view hidden", "{" + canvas_tools + R"(,"hidden":[["canvas",)" + tab_at("tools") + "]]}",
       "A hidden panel has an invalid or duplicate identity"},
      {"tools shown and hidden", "{" + canvas_tools + R"(,"hidden":[["tools",)" + tab_at("canvas") + "]]}",
       "A hidden panel has an invalid or duplicate identity"},
      {"a panel hidden twice",
       "{" + canvas_only + R"(,"hidden":[["tools",)" + tab_at("inspector") + R"(],["tools",)" + tab_at("inspector") +
           "]]}",
       "A hidden panel has an invalid or duplicate identity"},
      {"document view floating",
       R"({"layout":{"floating":[{"panels":["canvas"],"active":0,"rect":[0,0,300,300]}],)"
       R"("root":{"Tabs":{"active":0,"panels":["tools"]}}}})",
       "The document view cannot float"},
      {"document view sharing a group",
       R"({"layout":{"floating":[],"root":{"Tabs":{"active":0,"panels":["canvas","inspector"]}}}})",
       "The document view cannot share a tab group"},
      {"document view alone in a stack",
       R"({"layout":{"floating":[],"root":{"Stack":{"entries":[{"panel":"canvas","open":true,"height":null}]}}}})",
       "The document view cannot be collapsed"},
      {"reopening in the document view's group",
       "{" + canvas_only + R"(,"hidden":[["tools",)" + tab_at("canvas") + "]]}",
       "A hidden panel cannot restore over the document view"},
      {"a lost destination passes", "{" + canvas_only + R"(,"hidden":[["tools",)" + tab_at("inspector") + "]]}", ""},
      {"docking limits first", R"({"layout":{"floating":[],"root":{"Tabs":{"active":3,"panels":["canvas"]}}}})",
       "active docking tab is out of bounds"},
  };
  for (const Row& row : rows) {
    const Workspace w = read_workspace(row.text);
    const auto valid = w.validate();
    if (row.message.empty()) {
      // GoogleTest evaluates the streamed text when the expectation fails, so valid.error() is not
      // read while valid holds a success.
      EXPECT_TRUE(valid) << row.name << ": " << valid.error();
    } else {
      ASSERT_FALSE(valid) << row.name;
      EXPECT_EQ(valid.error(), row.message) << row.name;
      // Nothing is changed through a workspace that does not validate.
      Workspace copy = w;
      // Activating the document view is harmless in itself, so the error must come from validating
      // the workspace before the action. The message has to equal the one from validate().
      EXPECT_EQ(copy.apply(Action::Activate{Panel::canvas}).error(), row.message) << row.name;
      EXPECT_EQ(copy, w) << row.name;
    }
  }
}

TEST(WorkspaceVisibility, HidingAndShowingComeBackToTheSamePlace) {
  for (const Panel panel : {Panel::tools, Panel::inspector}) {
    Workspace w = Workspace::make_default();
    ASSERT_TRUE(w.set_visible(panel, false));
    EXPECT_FALSE(w.layout.contains(panel));
    ASSERT_EQ(w.hidden.size(), 1u);
    EXPECT_EQ(w.hidden[0].first, panel);
    // This snapshot is taken after the first hide. A second hide that stored another entry, or
    // replaced the remembered location now that the panel has left the layout, would differ from
    // it.
    const Workspace hidden = w;
    EXPECT_TRUE(w.set_visible(panel, false)) << "hiding again changes nothing";
    EXPECT_EQ(w, hidden);
    ASSERT_TRUE(w.set_visible(panel, true));
    // Comparing with the whole default covers more than the panel's presence: its side, its fixed
    // size and the emptied hidden list must all match again.
    EXPECT_EQ(w, Workspace::make_default()) << panel_id(panel);
    EXPECT_TRUE(w.set_visible(panel, true));
    EXPECT_EQ(w, Workspace::make_default());
  }
  Workspace w = Workspace::make_default();
  EXPECT_EQ(w.set_visible(Panel::canvas, false).error(), kNotPermitted);
  // Showing the document view is accepted and changes nothing, because it is already in the
  // layout. Hiding it is what gets refused.
  EXPECT_TRUE(w.set_visible(Panel::canvas, true));
  EXPECT_EQ(w, Workspace::make_default());
}

TEST(WorkspaceVisibility, FloatingPanelsComeBackFloating) {
  const quarn_ui::WindowRect rect{600, 100, 330, 400};
  {
    // Alone in its window: the window's rectangle, no anchor.
    Workspace w = Workspace::make_default();
    ASSERT_TRUE(w.apply(Action::Float{Panel::inspector, rect}));
    ASSERT_TRUE(w.set_visible(Panel::inspector, false));
    ASSERT_EQ(w.hidden.size(), 1u);
    // A panel alone in its window has no neighbour to be placed against, so the rectangle is the
    // whole memory of where it was.
    EXPECT_EQ(w.hidden[0].second.floating, rect);
    EXPECT_FALSE(w.hidden[0].second.anchor);
    ASSERT_TRUE(w.set_visible(Panel::inspector, true));
    ASSERT_EQ(w.layout.floating.size(), 1u);
    EXPECT_EQ(w.layout.floating[0].panels, std::vector<Panel>{Panel::inspector});
    EXPECT_EQ(w.layout.floating[0].rect, rect);
  }
  {
    // Sharing a window that is gone by the time it shows again.
    Workspace w = Workspace::make_default();
    ASSERT_TRUE(w.apply(Action::Float{Panel::tools, rect}));
    // The inspector joins the window as its second tab, giving the order tools, inspector. That
    // order decides which placement is recorded when tools is hidden below.
    ASSERT_TRUE(w.apply(Action::Move{Panel::inspector, Panel::tools, Placement::tab()}));
    ASSERT_TRUE(w.set_visible(Panel::tools, false));
    ASSERT_EQ(w.hidden.size(), 1u);
    // This refers to an entry inside w.hidden, so it is read before the next set_visible call
    // changes that list.
    const auto& location = w.hidden[0].second;
    EXPECT_EQ(location.floating, rect);
    EXPECT_EQ(location.anchor, Panel::inspector);
    // Tools stood in front of the inspector, so its place is remembered as the tab before the
    // inspector rather than as an index.
    EXPECT_EQ(location.placement, Placement::tab(Panel::inspector));
    // The inspector was the last panel in the window, so hiding it removes the window too. The
    // anchor remembered for tools now points to a panel that is not in the layout.
    ASSERT_TRUE(w.set_visible(Panel::inspector, false));
    EXPECT_TRUE(w.layout.floating.empty());
    // With the anchor gone, the stored rectangle is enough to open a new window, and tools returns
    // there alone.
    ASSERT_TRUE(w.set_visible(Panel::tools, true));
    ASSERT_EQ(w.layout.floating.size(), 1u);
    EXPECT_EQ(w.layout.floating[0].panels, std::vector<Panel>{Panel::tools});
    EXPECT_EQ(w.layout.floating[0].rect, rect);
  }
}

TEST(WorkspaceVisibility, ALostDestinationOpensBesideTheDocumentView) {
  const std::string canvas_only = R"({"layout":{"floating":[],"root":{"Tabs":{"active":0,"panels":["canvas"]}}},)";
  for (const Panel panel : {Panel::tools, Panel::inspector}) {
    const std::string other = panel == Panel::tools ? "inspector" : "tools";
    // The hidden panel is anchored to the other side panel, which is neither shown nor hidden
    // here. Such a workspace is valid, so the missing anchor has to be dealt with when the panel
    // is shown.
    Workspace w =
        read_workspace(canvas_only + R"("hidden":[[")" + std::string(panel_id(panel)) + "\"," + tab_at(other) + "]]}");
    ASSERT_TRUE(w.set_visible(panel, true)) << panel_id(panel);
    ASSERT_TRUE(w.layout.root && w.layout.root->as_split());
    const auto& split = *w.layout.root->as_split();
    // Here "left" holds the reopened panel and "right" the document view, whichever side they are
    // on. Tools is expected as the first child of the split and the inspector as the second,
    // matching their sides in the default layout.
    const Node& left = panel == Panel::tools ? *split.first : *split.second;
    const Node& right = panel == Panel::tools ? *split.second : *split.first;
    EXPECT_EQ(left, Node::tabs({panel})) << panel_id(panel);
    EXPECT_EQ(right, Node::tabs({Panel::canvas}));
    EXPECT_TRUE(w.hidden.empty());
  }
}

// The panel state a request must leave alone when it fails.
struct PanelState {
  // Kept as JSON text so that one comparison covers the layout and the hidden entries, including
  // their remembered locations.
  std::string workspace;
  bool tools_open;
  std::optional<RightPanel> right_panel;
  bool comments_closed;
  // The defaulted comparison takes in each field, so a field added here is checked by the refusal
  // test without further work, provided state_of fills it.
  bool operator==(const PanelState&) const = default;
};
PanelState state_of(const TavrelApp& app) {
  return {text_of(app.workspace), app.docking_left_open, app.right_panel, app.comments_panel_closed};
}

TEST(WorkspaceRequest, EachRefusalHasItsTextAndChangesNothing) {
  // The rows also fix the order of the checks. An unknown operation without a panel is told "panel
  // is required", so the panel is read before the operation name is judged, while resizeSplit
  // needs no panel. An empty path is a valid one, so the next complaint is about the size. A null
  // "before" is still refused for a side zone, because its presence is what counts.
  const std::pair<std::string_view, std::string_view> rows[] = {
      {R"({})", "operation is required"},
      {R"([1])", "operation is required"},
      {R"({"operation": 5, "panel": "tools"})", "operation is required"},
      {R"({"operation": "resizeSplit"})", "path is required"},
      {R"({"operation": "resizeSplit", "path": []})", "size is required"},
      {R"({"operation": "bogus"})", "panel is required"},
      {R"({"operation": "close", "panel": "sidebar"})", "Unknown panel: sidebar"},
      {R"({"operation": "bogus", "panel": "tools"})",
       "operation must be open, close, activate, float, move, moveFloating, resizeSplit, setStackOpen or resizeStack"},
      {R"({"operation": "move", "panel": "tools", "target": 3})", "target is required"},
      {R"({"operation": "move", "panel": "tools", "target": "inspector", "zone": "middle"})",
       "zone must be center, left, right, top or bottom"},
      {R"({"operation": "move", "panel": "tools", "target": "inspector", "zone": "left", "before": null})",
       "before only applies to a center move"},
      {R"({"operation": "move", "panel": "tools", "target": "inspector", "before": 5})",
       "before must be a panel ID or null"},
      {R"({"operation": "move", "panel": "tools", "target": "inspector", "before": "nav"})", "Unknown panel: nav"},
      {R"({"operation": "float", "panel": "tools", "rect": [0, 0, 300]})", "rect must be [x,y,width,height]"},
      {R"({"operation": "float", "panel": "tools", "rect": [0, 0, 300, 2000000]})",
       "rect values must be finite and bounded"},
      {R"({"operation": "moveFloating", "panel": "tools", "rect": [0, "0", 300, 200]})",
       "rect values must be finite and bounded"},
      {R"({"operation": "setStackOpen", "panel": "tools", "open": "yes"})", "open must be a boolean"},
      {R"({"operation": "resizeStack", "panel": "tools"})", "height is required"},
      {R"({"operation": "resizeStack", "panel": "tools", "height": -1})", "height must be finite and bounded"},
      {R"({"operation": "resizeStack", "panel": "tools", "height": "9"})", "height must be finite and bounded"},
      {R"({"operation": "close", "panel": "canvas"})", kNotPermitted},
      {R"({"operation": "move", "panel": "tools", "target": "canvas"})", kNotPermitted},
      {R"({"operation": "float", "panel": "canvas", "rect": [0, 0, 300, 200]})", kNotPermitted},
      {R"({"operation": "resizeStack", "panel": "tools", "height": 10})",
       "source panel is not present in the docking layout"},
      {R"({"action": {"Close": {"panel": "nav"}}})", "invalid type: string \"nav\", expected a panel id"},
  };
  for (const auto& [request, message] : rows) {
    // Each row gets a new app, so a request that did change something could not influence the rows
    // after it.
    RecordingApp app;
    // The inspector is set to Comments and marked as not closed, so a refused "close" that had
    // already cleared the page or set the flag would show up in the comparison.
    app.right_panel = RightPanel::Comments;
    app.comments_panel_closed = false;
    ASSERT_TRUE(app.workspace.set_visible(Panel::tools, true));
    const PanelState before = state_of(app);
    // The second argument selects a reset. With false, the request's own text decides what
    // happens.
    const auto answer = docking::command(app.panel_context(), false, params(request));
    ASSERT_FALSE(answer) << request;
    EXPECT_EQ(answer.error(), message) << request;
    EXPECT_EQ(state_of(app), before) << request;
  }
  // A split path far beyond any tree is refused before it is followed.
  RecordingApp app;
  std::string path = R"({"operation": "resizeSplit", "size": {"Ratio": 0.5}, "path": [false)";
  // The loop starts at 1 because the literal already holds the first step, which makes 100,000
  // steps in total. The size is a valid one, so the refusal can only concern the path.
  for (int i = 1; i < 100000; ++i) path += ",true";
  path += "]}";
  EXPECT_EQ(docking::command(app.panel_context(), false, params(path)).error(),
            "docking layout exceeds its size or depth limit");
}

TEST(WorkspaceRequest, RequestsMoveThePanelsAndTheAppFollows) {
  // Gives null for an empty layout and for a root that is not a split, so each use asserts the
  // result before following it.
  const auto split_of = [](const Workspace& w) { return w.layout.root ? w.layout.root->as_split() : nullptr; };
  {
    // "action" wins over "operation".
    RecordingApp app;
    app.right_panel = RightPanel::Bookmarks;
    // The operation "bogus" would be refused if it were read, so success here proves that "action"
    // was used.
    const auto answer = docking::command(app.panel_context(), false,
                                         params(R"({"action": {"Close": {"panel": "tools"}}, "operation": "bogus"})"));
    ASSERT_TRUE(answer);
    EXPECT_FALSE(app.workspace.layout.contains(Panel::tools));
    EXPECT_FALSE(app.docking_left_open);
    // The answer carries the workspace as it stands after the change, under the key "docking".
    EXPECT_EQ(json::write(*answer), R"({"docking":)" + text_of(app.workspace) + "}");
  }
  {
    RecordingApp app;
    app.right_panel = RightPanel::Bookmarks;
    ASSERT_TRUE(docking::command(app.panel_context(), false,
                                 params(R"({"operation": "move", "panel": "tools", "target": "inspector"})")));
    const auto* root = split_of(app.workspace);
    ASSERT_TRUE(root);
    // Without a zone the move goes to the centre: tools is added after the inspector and becomes
    // the active tab, index 1.
    EXPECT_EQ(*root->second, Node::tabs({Panel::inspector, Panel::tools}, 1));
    ASSERT_TRUE(
        docking::command(app.panel_context(), false,
                         params(R"({"operation": "move", "panel": "tools", "target": "canvas", "zone": "left"})")));
    // The root is fetched again because the move rebuilt part of the tree. Tools left the
    // inspector's group, and the document view's place became a split with tools first and the
    // document view second.
    root = split_of(app.workspace);
    ASSERT_TRUE(root && root->first->as_split());
    EXPECT_EQ(*root->first->as_split()->first, Node::tabs({Panel::tools}));
    EXPECT_EQ(*root->first->as_split()->second, Node::tabs({Panel::canvas}));
  }
  {
    // Closing the inspector on Comments clears the page and remembers that
    // Comments was closed; opening it brings it back where it was, on
    // Comments, its tab to the front.
    RecordingApp app;
    app.right_panel = RightPanel::Comments;
    ASSERT_TRUE(docking::command(app.panel_context(), false,
                                 params(R"({"operation": "move", "panel": "tools", "target": "inspector"})")));
    // Tools is put in front on purpose. Otherwise the inspector might already be the active tab,
    // and its coming to the front on reopening would prove nothing.
    ASSERT_TRUE(docking::command(app.panel_context(), false, params(R"({"operation": "activate", "panel": "tools"})")));
    const Workspace placed = app.workspace;
    ASSERT_TRUE(
        docking::command(app.panel_context(), false, params(R"({"operation": "close", "panel": "inspector"})")));
    EXPECT_FALSE(app.right_panel);
    EXPECT_TRUE(app.comments_panel_closed);
    // Reveals from the earlier requests are dropped, so the list compared below holds what "open"
    // alone asked for.
    app.reveals.clear();
    ASSERT_TRUE(docking::command(app.panel_context(), false, params(R"({"operation": "open", "panel": "inspector"})")));
    EXPECT_EQ(app.right_panel, RightPanel::Comments);
    EXPECT_FALSE(app.comments_panel_closed);
    EXPECT_EQ(app.reveals, std::vector<Panel>{Panel::inspector});
    const auto* root = split_of(app.workspace);
    ASSERT_TRUE(root);
    // The inspector is back at index 0, in front of tools in the order, and it is now active
    // although tools was active before the close.
    EXPECT_EQ(*root->second, Node::tabs({Panel::inspector, Panel::tools}, 0));
    EXPECT_EQ(app.workspace.layout.root->as_split()->first, placed.layout.root->as_split()->first);
  }
  {
    // A reset follows the inspector page only: the tools panel always shows.
    RecordingApp app;
    app.docking_left_open = false;
    // A reset does not look for an operation: null and an empty object are both accepted, while an
    // empty object without the reset flag is refused with "operation is required".
    const auto answer = docking::command(app.panel_context(), true, params("null"));
    ASSERT_TRUE(answer);
    Workspace expected = Workspace::make_default();
    // No inspector page is chosen in this app, so the expected result is the default with the
    // inspector hidden. Once Pages is chosen below, the same reset gives the full default.
    ASSERT_TRUE(expected.set_visible(Panel::inspector, false));
    EXPECT_EQ(app.workspace, expected);
    EXPECT_TRUE(app.docking_left_open);
    app.right_panel = RightPanel::Pages;
    ASSERT_TRUE(docking::command(app.panel_context(), true, params("{}")));
    EXPECT_EQ(text_of(app.workspace), kDefaultText);
  }
}

// The central region of a 1000 × 700 window starts 86 points down.
constexpr float kTop = 86;

// The result points into the harness's access tree, so use it before drawing another frame and
// look the tab up again afterwards. It is null when no such tab was drawn.
const ui::AccessNode* tab_node(const ui::Harness& h, std::string_view label) {
  for (const ui::AccessNode& n : h.access_tree().nodes)
    if (n.role == ui::Role::Tab && n.label == label) return &n;
  return nullptr;
}

// The widgets labelled so, in recording order (the tools panel's header
// has a "Close panel" button of its own).
std::vector<const ui::AccessNode*> labelled(const ui::Harness& h, std::string_view label) {
  std::vector<const ui::AccessNode*> out;
  for (const ui::AccessNode& n : h.access_tree().nodes)
    if (n.label == label) out.push_back(&n);
  return out;
}

// A failed ASSERT leaves this helper but not the calling test, which then carries on without an
// open menu.
void open_tab_menu(ui::Harness& h, RecordingApp& app, std::string_view tab) {
  const ui::AccessNode* node = tab_node(h, tab);
  ASSERT_TRUE(node && node->bounds) << tab;
  h.move_pointer(node->bounds->center());
  // Press and release are each given a frame of their own, and one more frame is drawn so that the
  // menu is in the access tree when the caller looks for it.
  h.press(ui::PointerButton::Secondary);
  h.frame(app);
  h.release(ui::PointerButton::Secondary);
  h.frame(app);
  h.frame(app);
}

TEST(WorkspaceDrawing, WithoutADocumentTheInspectorIsKeptButNotDrawn) {
  ui::Harness h({1000, 700});
  RecordingApp app;
  // A page is chosen, so the inspector belongs in the workspace. It stays undrawn because no
  // document is open, and neither the saved layout nor the page may change for that.
  app.right_panel = RightPanel::Bookmarks;
  start_quickly(h, app);
  h.frame(app);
  EXPECT_TRUE(tab_node(h, "Tools"));
  EXPECT_FALSE(tab_node(h, "Inspector"));
  EXPECT_EQ(app.workspace, Workspace::make_default());
  EXPECT_EQ(app.right_panel, RightPanel::Bookmarks);

  // The split between the tools panel and the rest, dragged 40 points right.
  const float y = 400;
  // Tools is 272 wide, so 274 lands on the divider. Four steps of 10 bring the pointer to 314, and
  // 272 + 40 gives the 312 expected below, within 4 points.
  h.move_pointer({274, y});
  h.frame(app);
  h.press();
  h.frame(app);
  for (float x = 284; x <= 314; x += 10) {
    h.move_pointer({x, y});
    h.frame(app);
  }
  h.release();
  h.frame(app);
  const auto* root = app.workspace.layout.root->as_split();
  ASSERT_TRUE(root);
  EXPECT_EQ(root->size.kind, quarn_ui::SplitSize::Kind::FixedFirst);
  EXPECT_NEAR(root->size.value, 312, 4);
  // The drag happened in a displayed tree that lacks the inspector. The saved subtree holding the
  // document view and the inspector must come through unchanged, with its 330 intact.
  EXPECT_EQ(*root->second, *Workspace::make_default().layout.root->as_split()->second)
      << "the inspector keeps its width";

  open_tab(app, "a.pdf");
  h.frame(app);
  h.frame(app);
  const ui::AccessNode* inspector = tab_node(h, "Inspector");
  ASSERT_TRUE(inspector && inspector->bounds);
  // 48 for the right rail, 330 for the inspector.
  EXPECT_NEAR(inspector->bounds->min.x, 1000 - 48 - 330, 1);
  // The app leaves the inspector's rectangle in the UI context under this id, so changing the id
  // string in one place breaks this lookup.
  const auto rect = h.ctx().data_get<ui::Rect>(ui::Id::from("tavrel-inspector-rect"));
  ASSERT_TRUE(rect);
  EXPECT_NEAR(rect->width(), 330, 1);
  EXPECT_GT(rect->min.y, kTop);
}

TEST(WorkspaceDrawing, ClosingTheInspectorsTabClearsItsPage) {
  for (const RightPanel page : {RightPanel::Bookmarks, RightPanel::Comments}) {
    ui::Harness h({1000, 700});
    RecordingApp app;
    open_tab(app, "a.pdf");
    app.right_panel = page;
    start_quickly(h, app);
    h.frame(app);
    // Counted before the menu opens, because panel headers have buttons with the same label. The
    // menu must add exactly one.
    const std::size_t header_buttons = labelled(h, "Close panel").size();
    open_tab_menu(h, app, "Inspector");
    const auto closers = labelled(h, "Close panel");
    ASSERT_EQ(closers.size(), header_buttons + 1);
    // Nodes come in recording order and the menu is recorded after the panels, so the last match
    // is the menu's entry. Clicking an earlier one could close the tools panel instead.
    h.access_request(ui::Id{closers.back()->id}, ui::AccessAction::Click);
    h.frame(app);
    h.frame(app);
    EXPECT_FALSE(app.right_panel);
    // The flag is tied to the Comments page: closing the inspector on Bookmarks must leave it
    // false.
    EXPECT_EQ(app.comments_panel_closed, page == RightPanel::Comments);
    EXPECT_FALSE(app.workspace.layout.contains(Panel::inspector));
    EXPECT_FALSE(tab_node(h, "Inspector"));

    // Choosing a page reopens it where it was, its tab in front.
    app.choose_right_panel(RightPanel::Layers);
    h.frame(app);
    EXPECT_EQ(app.workspace, Workspace::make_default());
    EXPECT_TRUE(tab_node(h, "Inspector"));
  }
}

TEST(WorkspaceDrawing, AnUnusableWorkspaceGivesTheDefaultAndSaysSoOnce) {
  ui::Harness h({1000, 700});
  RecordingApp app;
  // This layout can be read but does not validate, because a stack could collapse the document
  // view. The refusal therefore comes when the app draws, not while the text is read.
  app.workspace = read_workspace(
      R"({"layout":{"floating":[],"root":{"Stack":{"entries":[{"panel":"canvas","open":true,"height":null}]}}}})");
  app.docking_left_open = false;
  app.right_panel = RightPanel::Pages;
  start_quickly(h, app);
  EXPECT_EQ(app.status, "Panel layout could not be restored: The document view cannot be collapsed");
  Workspace expected = Workspace::make_default();
  // The replacement default still follows the app's own state: tools was closed, so it is hidden,
  // and the inspector stays because Pages is chosen. A requested reset differs, since it always
  // shows tools.
  ASSERT_TRUE(expected.set_visible(Panel::tools, false));
  EXPECT_EQ(app.workspace, expected);
  // The notice is cleared by hand before another frame. If the app judged the workspace unusable
  // again, the status would be set once more.
  app.status.reset();
  h.frame(app);
  EXPECT_FALSE(app.status);
  EXPECT_FALSE(tab_node(h, "Tools"));
}

TEST(WorkspaceDrawing, TheDocumentViewOffersNoFloatOrClose) {
  ui::Harness h({1000, 700});
  RecordingApp app;
  app.right_panel = RightPanel::Bookmarks;
  start_quickly(h, app);
  h.frame(app);
  // Alone and without a permission, the document view shows no tab at all:
  // a secondary click where its tab would be opens no menu.
  EXPECT_FALSE(tab_node(h, "Document"));
  const std::size_t header_buttons = labelled(h, "Close panel").size();
  // At x = 500 the pointer is over the document view, to the right of the 272 wide tools panel,
  // and 13 points below the top of the region, where a tab would be.
  h.move_pointer({500, kTop + 13});
  h.press(ui::PointerButton::Secondary);
  h.frame(app);
  h.release(ui::PointerButton::Secondary);
  h.frame(app);
  h.frame(app);
  EXPECT_TRUE(labelled(h, "Float panel").empty());
  EXPECT_EQ(labelled(h, "Close panel").size(), header_buttons);
  // The same click on a tab that does permit these operations finds both entries, which shows that
  // their absence above is not a failure of the clicking itself.
  open_tab_menu(h, app, "Tools");
  EXPECT_EQ(labelled(h, "Float panel").size(), 1u);
  EXPECT_EQ(labelled(h, "Close panel").size(), header_buttons + 1);
  EXPECT_EQ(app.workspace, Workspace::make_default());
}

TEST(WorkspaceDrawing, ASplitResizedWithoutADocumentMapsOntoTheSavedSplit) {
  const Workspace saved = Workspace::make_default();
  quarn_ui::Layout<Panel> displayed = saved.layout;
  ASSERT_TRUE(displayed.apply(Action::Close{Panel::inspector}));
  // A path lists the choices from the root down, false for the first child and true for the
  // second. An empty path is the root itself, and here both trees have the same root split.
  EXPECT_EQ(docking::saved_split_path(displayed, saved.layout, {}), std::vector<bool>{});
  // The inspector beside the tools panel: the displayed root is a split that
  // stands one level down in the saved tree.
  Workspace nested = saved;
  // The saved tree is ((tools | canvas) | inspector). Closing the inspector leaves the inner split
  // as the displayed root, so the empty displayed path must become {false} in the saved tree.
  // Using it unchanged would resize the inspector's split instead.
  nested.layout.root = docking::split(
      quarn_ui::SplitSize::fixed_second(330),
      docking::split(quarn_ui::SplitSize::fixed_first(272), Node::tabs({Panel::tools}), Node::tabs({Panel::canvas})),
      Node::tabs({Panel::inspector}));
  displayed = nested.layout;
  ASSERT_TRUE(displayed.apply(Action::Close{Panel::inspector}));
  EXPECT_EQ(docking::saved_split_path(displayed, nested.layout, {}), std::vector<bool>{false});
  // The second child of the displayed root is the document view's tab group, not a split, so there
  // is no path to give. The overlong path below also ends without a result.
  EXPECT_FALSE(docking::saved_split_path(displayed, nested.layout, {true}));
  EXPECT_FALSE(docking::saved_split_path(displayed, nested.layout, std::vector<bool>(100000, false)));
}

TEST(WorkspacePanelHeader, OnlyItsButtonsAreInteractive) {
  for (const bool back : {false, true}) {
    ui::Harness h({400, 300});
    const ui::Tokens t = ui::Tokens::light();
    ui::Rect row;
    panels::HeaderClicks clicks;
    // Both values are captured by reference and overwritten in each frame, so the checks see the
    // outcome of the latest one.
    const auto draw = [&](ui::Ui& ui) {
      row = ui.available_rect();
      clicks = panels::panel_header(ui, t, "All tools", back);
    };
    h.frame(draw);
    std::vector<std::string> buttons;
    // A node counts as interactive when it offers at least one action. The title must therefore
    // offer none, or its label would appear in this list.
    for (const ui::AccessNode& n : h.access_tree().nodes)
      if (!n.actions.empty()) buttons.push_back(n.label.value_or(""));
    const std::vector<std::string> expected =
        back ? std::vector<std::string>{"Back to all tools", "Close panel"} : std::vector<std::string>{"Close panel"};
    EXPECT_EQ(buttons, expected);
    const auto title = h.rect_of("All tools");
    const auto close = h.rect_of("Close panel");
    ASSERT_TRUE(title && close);
    // The back button is 26 wide and followed by a gap of 8, so the title starts 34 points in.
    // Without the button it starts at the row's edge.
    EXPECT_EQ(title->min.x, back ? row.min.x + 26 + 8 : row.min.x);
    EXPECT_EQ(close->max.x, row.max.x);
    EXPECT_EQ(close->width(), 26);

    // The request is handled by the next frame drawn, so the click is seen after that frame and is
    // gone again after the one that follows.
    h.access_request(ui::Id{h.node("Close panel")->id}, ui::AccessAction::Click);
    h.frame(draw);
    EXPECT_TRUE(clicks.close);
    EXPECT_FALSE(clicks.back);
    h.frame(draw);
    EXPECT_FALSE(clicks.close) << "only in the frame of the click";
  }
}

TEST(WorkspacePanelHeader, AnUnknownIconShowsTheSquareAboveTheMessage) {
  ui::Harness h({400, 300});
  const ui::Tokens t = ui::Tokens::light();
  const auto image_of = [&](std::string_view icon) {
    h.frame([&](ui::Ui& ui) { panels::empty(ui, t, icon, "This document has no bookmarks."); });
    for (const ui::PaintedShape& s : h.shapes())
      if (s.kind == ui::PaintedShape::Kind::Image) return s;
    // Returned when the frame painted no image at all.
    return ui::PaintedShape{};
  };
  const ui::PaintedShape square = image_of("square");
  const ui::PaintedShape unknown = image_of("no-such-icon");
  // Without this check, two searches that found no image would compare equal and the test would
  // pass for the wrong reason.
  ASSERT_NE(unknown.texture, 0u);
  EXPECT_EQ(unknown.texture, square.texture);
  EXPECT_EQ(unknown.rect.width(), 36);
  EXPECT_EQ(unknown.rect.height(), 36);
  EXPECT_EQ(unknown.color, t.text_faint);
  const auto message = h.rect_of("This document has no bookmarks.");
  ASSERT_TRUE(message);
  EXPECT_GE(message->min.y, unknown.rect.max.y + 8);
  EXPECT_NEAR(message->center().x, unknown.rect.center().x, 1);
  EXPECT_GE(unknown.rect.min.y, 40);
}

// A hostile stored layout (too deep, too wide, megabytes of text, half a
// million levels) costs the panel layout alone: the window starts with the
// default layout, says why in one short notice that draws in a frame of its
// own time, and keeps every other preference.
TEST(WorkspaceLimits, AHostileStoredLayoutStartsWithTheDefaultAndOneStatus) {
  std::string splits = R"({"layout":{"floating":[],"root":)";
  // Each step opens two objects, which the second loop closes again with two braces. Nesting
  // through "first" makes the text 100,000 splits deep, so the recursion limit must stop the
  // reader rather than the stack running out.
  for (int i = 0; i < 100000; ++i) splits += R"({"Split":{"axis":"Horizontal","size":{"Ratio":0.5},"first":)";
  splits += R"({"Tabs":{"active":0,"panels":["canvas"]}})";
  for (int i = 0; i < 100000; ++i) splits += "}}";
  splits += "}}";
  std::string wide = R"({"layout":{"floating":[],"root":{"Tabs":{"active":0,"panels":["canvas")";
  // This case is wide but shallow, so the recursion limit does not apply and the layout's own size
  // limit has to refuse it.
  for (int i = 0; i < 100000; ++i) wide += R"(,"tools")";
  wide += "]}}}}";
  const std::string arrays = std::string(500'000, '[') + std::string(500'000, ']');
  const struct {
    const char* name;
    std::string docking;
    // Compared as a prefix, since the full notice goes on with a column number or with the
    // expected type.
    std::string notice;
  } cases[] = {
      {"100,000 splits", splits, "Panel layout could not be restored: recursion limit exceeded at line 1 column "},
      {"100,000 tabs", wide, "Panel layout could not be restored: docking layout exceeds its size or depth limit"},
      {"a 5 MB string", '"' + std::string(5'000'000, 'Z') + '"',
       "Panel layout could not be restored: invalid type: string \"" + std::string(200, 'Z') + "\u2026\", expected "},
      {"half a million levels", arrays,
       "Panel layout could not be restored: recursion limit exceeded at line 1 column "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui::Harness harness;
    ui::MemoryStorage storage;
    // The layout is spliced in as raw JSON between other settings. The author stands before it and
    // the language, theme and scale after it, so the checks below show that settings on both sides
    // survive.
    storage.set_string(std::string(kSettingsKey), R"({"author":"Ann","docking":)" + c.docking +
                                                      R"(,"language":"de","theme":"Dark","ui_scale":1.5})");
    ui::CreationContext cc{harness.ctx(), storage};
    auto made = create_app(cc);
    ASSERT_TRUE(made.has_value());
    auto& app = dynamic_cast<TavrelApp&>(**made);
    EXPECT_EQ(app.workspace, Workspace::make_default());
    ASSERT_TRUE(app.status);
    EXPECT_EQ(app.status->substr(0, c.notice.size()), c.notice);
    // The bound matters most for the 5 MB string: the notice quotes 200 of its characters and an
    // ellipsis instead of the whole value.
    EXPECT_LT(app.status->size(), 400u);
    EXPECT_EQ(app.comment_prefs.author, "Ann");
    EXPECT_EQ(app.language, "de");
    EXPECT_TRUE(app.dark);
    // 1.5 has an exact binary representation, so comparing for equality is sound here.
    EXPECT_EQ(app.ui_scale, 1.5f);
    // The notice is drawn: its layout ends (an unbounded one never did).
    for (int i = 0; i < 3; ++i) harness.frame(**made);
  }
}

}  // namespace
}  // namespace tavrel::desktop
