// The tools panel on the headless harness: the list of all tools, the
// panel's header, a group's pane with its rows, notice and redaction footer,
// the form preview switch, the stamp palette, and the editing extras over
// fake editing widgets.
#include "panels/tools/tools_panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "creation/create_ui.h"
#include "page_edit/objects/object_selection.h"
#include "page_edit/text/pane_extras.h"
#include "panels/workspace/regions.h"
#include "recording_app.h"

namespace tavrel::desktop {
namespace {

namespace catalog = engine::catalog;
namespace added = edit::added;
using testing::RecordingApp;

// Editing widgets that report what each test makes them report, and note
// what they were shown.
struct FakeWidgets : panels::PaneWidgets {
  // What format_panel() reports. Handing it out empties the field, so a scripted result reaches
  // one frame and later frames see no change.
  std::optional<added::Content> format_result;
  std::vector<added::Content> formats_shown;
  // Runs once, on the editor copy the panel passes to paragraph_extras(). The field is already
  // null when the function starts.
  std::function<void(LineEditor&)> extras;
  panels::ImageAction image_action = panels::ImageAction::None;
  std::function<void(added::Picture&)> image_change;
  // Percentages a test pretends were typed. Left empty, the fields count as untouched and
  // crop_fields() returns false.
  std::optional<std::array<int, 4>> crop_typed;
  // What the panel passed to crop_fields(), saved before typed values overwrite it, so a test can
  // check how a stored crop is turned into whole percents.
  std::array<int, 4> crop_shown{};
  std::vector<engine::ItemRef> replaced;
  std::optional<std::string> signature_choice;
  int measure_drawn = 0;
  int custom_drawn = 0;

  void measure_panel(const panels::PanelContext&, ui::Ui&) override { ++measure_drawn; }
  void custom_stamps(const panels::PanelContext&, ui::Ui&, ui::Color32) override { ++custom_drawn; }
  // The label leaves a node in the access tree, which lets a test check where the panel places
  // these entries among its own rows.
  std::optional<std::string> signature_entries(const panels::PanelContext&, ui::Ui& ui) override {
    ui.label("saved signature");
    return std::exchange(signature_choice, std::nullopt);
  }
  // Notes the incoming format before handing out the result, so formats_shown has one entry a
  // call, including calls that report nothing.
  std::optional<added::Content> format_panel(ui::Ui& ui, ui::Color32, const added::Content& format) override {
    ui.label("format panel");
    formats_shown.push_back(format);
    return std::exchange(format_result, std::nullopt);
  }
  void paragraph_extras(ui::Ui&, LineEditor& copy) override {
    if (extras) std::exchange(extras, nullptr)(copy);
  }
  // The change to the copy and the reported action are independent: a test can turn the picture
  // and still report None or Replace, to see whether the panel drops the altered copy.
  panels::ImageAction image_buttons(ui::Ui&, added::Picture& copy) override {
    if (image_change) image_change(copy);
    image_change = nullptr;
    return std::exchange(image_action, panels::ImageAction::None);
  }
  bool crop_fields(ui::Ui&, std::array<int, 4>& percents) override {
    crop_shown = percents;
    if (!crop_typed) return false;
    percents = *std::exchange(crop_typed, std::nullopt);
    return true;
  }
  // Opens no dialog; the item is noted so that a test can count the requests.
  void replace_image_dialog(const panels::PanelContext&, engine::ItemRef item) override { replaced.push_back(item); }
};

// The app, its fake widgets and a harness to draw them in. A test sets state, draws a frame, then
// reads the access tree or the painted shapes. Requested clicks are handled while the next frame
// is drawn, so what a click changes may show up one frame later still.
struct Panel {
  ui::Harness h;
  RecordingApp app;
  // Not owned: it points at the object held by app.pane_widgets and is good for as long as the app
  // keeps that object.
  FakeWidgets* widgets = nullptr;

  explicit Panel(ui::Vec2 size = {300, 1400}) : h(size) {
    testing::start_quickly(h, app);
    auto fake = std::make_unique<FakeWidgets>();
    // The plain pointer has to be taken before the move below, which leaves `fake` empty.
    widgets = fake.get();
    app.pane_widgets = std::move(fake);
  }
  void frame() {
    h.frame([&](ui::Ui& ui) { panels::tools_panel(app.panel_context(), ui, ui::Tokens::get(ui.ctx())); });
  }
  // Sets the selection directly instead of clicking a row in the list, so the mode and the canvas
  // tool stay as the test set them. It also draws a frame: one-shot results in the fake widgets
  // must be filled in before this call.
  void open_group(std::string id) {
    app.selected_tool = LeftPanel{std::move(id)};
    frame();
  }
  // Opens the bytes in the session and adds a tab for them, which becomes the active one. The
  // returned document belongs to the session.
  engine::Document& open(const cos::SharedBuffer& bytes) {
    const auto id = app.session.open("doc.pdf", std::nullopt, bytes, std::nullopt);
    // Throws because gtest's ASSERT macros return without a value and so cannot be used in a
    // function that returns something.
    if (!id) throw std::runtime_error("the test document did not open");
    app.tabs.emplace_back(*id, app.session.get(*id)->info.pages, app.view_defaults);
    app.active = app.tabs.size() - 1;
    return *app.session.get(*id);
  }
  // Needs a document opened with open() first, since it dereferences the active tab's index.
  DocView& view() { return app.tabs[*app.active]; }
  const ui::AccessNode* node(std::string_view label, ui::Role role = ui::Role::Button) const {
    return testing::widget(h, label, role);
  }
  // Queues a click without drawing, so several clicks can land in the same frame. A missing widget
  // throws and fails the test by name instead of dereferencing null.
  void request(std::string_view label, ui::Role role = ui::Role::Button) {
    const ui::AccessNode* n = node(label, role);
    if (n == nullptr) throw std::runtime_error("no widget " + std::string(label));
    h.access_request(ui::Id{n->id}, ui::AccessAction::Click);
  }
  void click(std::string_view label, ui::Role role = ui::Role::Button) {
    request(label, role);
    frame();
  }
  // The labels of the buttons, in the order they were recorded.
  std::vector<std::string> buttons() const {
    std::vector<std::string> out;
    for (const ui::AccessNode& n : h.access_tree().nodes) {
      if (n.role == ui::Role::Button && n.label) out.push_back(*n.label);
    }
    return out;
  }
  // Counts the catalogue's groups whose title is a button in the last frame; each comparison adds
  // 0 or 1. With a group's pane open the title is a label, which node() does not match here.
  std::size_t group_rows() const {
    std::size_t n = 0;
    for (const catalog::ToolGroup& g : catalog::TOOL_GROUPS) n += node(g.title) != nullptr;
    return n;
  }
  // Looks for the exact text among the painted shapes, not in the access tree. The two differ: a
  // row's description can hold a hint that is not on screen.
  bool painted(std::string_view text) const {
    return std::ranges::any_of(h.shapes(), [&](const ui::PaintedShape& s) {
      return s.kind == ui::PaintedShape::Kind::Text && s.text == text;
    });
  }
  // The colour of the first shape with exactly this text, or nothing when it is not painted.
  std::optional<ui::Color32> text_colour(std::string_view text) const {
    for (const ui::PaintedShape& s : h.shapes()) {
      if (s.kind == ui::PaintedShape::Kind::Text && s.text == text) return s.color;
    }
    return std::nullopt;
  }
  // Hovers the widget for longer than the tooltip's delay.
  void hover(std::string_view label) {
    const ui::AccessNode* n = node(label);
    if (n == nullptr || !n->bounds) throw std::runtime_error("no widget " + std::string(label));
    h.move_pointer(n->bounds->center());
    // This frame lets the panel see the pointer over the widget before the clock moves; the two
    // after it are drawn with the delay already past.
    frame();
    h.advance_time(1);
    frame();
    frame();
  }
};

TEST(ToolsPanelList, ShortAndFullListsAndTheirLink) {
  Panel p;
  p.frame();
  // The short list leaves out groups that the full one has: 14 rows against 23, and print
  // production is among those left out.
  EXPECT_EQ(p.group_rows(), 14u);
  EXPECT_EQ(p.node("Use print production"), nullptr);
  p.click("View more");
  // A frame after the click's own, so that the count reads a list drawn from start to end in its
  // new state.
  p.frame();
  EXPECT_EQ(p.group_rows(), 23u);
  ASSERT_NE(p.node("View less"), nullptr);
  // Kept across a group's pane.
  p.click("Export a PDF");
  p.frame();
  EXPECT_EQ(p.app.selected_tool, LeftPanel{"export"});
  p.click("Back to all tools");
  p.frame();
  EXPECT_EQ(p.group_rows(), 23u);
  p.click("View less");
  p.frame();
  EXPECT_EQ(p.group_rows(), 14u);
  EXPECT_NE(p.node("View more"), nullptr);
}

TEST(ToolsPanelList, HintsBadgesAndTooltipsByStatus) {
  Panel p;
  // Print production is missing from the short list, so the full list is switched on directly.
  p.app.all_tools_expanded = true;
  p.frame();
  const std::string planned_tip = "Not available in this version — open to see what works today";
  const std::string ai_tip = "Optional: needs an AI provider you configure";
  EXPECT_EQ(p.node("Use print production")->description, planned_tip);
  EXPECT_EQ(p.node("AI assistant")->description, ai_tip);
  EXPECT_EQ(p.node("Export a PDF")->description, "Available");
  // An unhovered planned row keeps its status in the description alone, while the Optional badge
  // is painted all the time.
  EXPECT_FALSE(p.painted("Planned"));
  EXPECT_TRUE(p.painted("Optional"));

  p.hover("Use print production");
  EXPECT_TRUE(p.painted("Planned"));
  EXPECT_TRUE(p.painted(planned_tip));
  // Moving to another row must take the first row's badge away again.
  p.hover("AI assistant");
  EXPECT_FALSE(p.painted("Planned"));
  EXPECT_TRUE(p.painted(ai_tip));
  EXPECT_EQ(p.text_colour("Optional"), ui::Color32::white());
  // painted() compares whole strings; the prefix also catches a badge or tooltip with more text
  // after the word.
  EXPECT_FALSE(
      std::ranges::any_of(p.h.shapes(), [](const ui::PaintedShape& s) { return s.text.starts_with("Planned"); }));
}

TEST(ToolsPanelList, AClickShowsTheGroupFromTheNextFrame) {
  Panel p;
  p.frame();
  p.click("Redact a PDF");
  // The selection changes during the click's frame, yet that frame goes on drawing the list. The
  // pane replaces it in the next one.
  EXPECT_EQ(p.app.selected_tool, LeftPanel{"redact"});
  EXPECT_NE(p.node("All tools", ui::Role::Label), nullptr) << "the list was drawn to the end of the frame";
  p.frame();
  EXPECT_NE(p.node("Redact a PDF", ui::Role::Label), nullptr);
  EXPECT_EQ(p.node("All tools", ui::Role::Label), nullptr);
}

TEST(ToolsPanelShell, UnknownGroupBackAndClose) {
  {
    Panel p;
    p.app.mode = Mode::Edit;
    // An id the catalogue does not know draws no buttons and resets the selection. The mode is
    // left alone, and the following frame shows the list again.
    p.open_group("no-such-group");
    EXPECT_TRUE(p.buttons().empty());
    EXPECT_EQ(p.app.selected_tool, LeftPanel{});
    EXPECT_EQ(p.app.mode, Mode::Edit);
    p.frame();
    EXPECT_EQ(p.group_rows(), 14u);
  }
  {
    Panel p;
    // A mode other than AllTools, so that the change made by the back button is visible.
    p.app.mode = Mode::Convert;
    p.open_group("export");
    p.click("Back to all tools");
    EXPECT_EQ(p.app.selected_tool, LeftPanel{});
    EXPECT_EQ(p.app.mode, Mode::AllTools);
    EXPECT_TRUE(p.app.docking_left_open);
  }
  {
    Panel p;
    p.app.mode = Mode::Convert;
    p.open_group("export");
    // Closing hides the dock but keeps the group and the mode, unlike going back, which resets
    // both and leaves the dock open.
    p.click("Close panel");
    EXPECT_FALSE(p.app.docking_left_open);
    EXPECT_EQ(p.app.selected_tool, LeftPanel{"export"});
    EXPECT_EQ(p.app.mode, Mode::Convert);
  }
  {
    Panel p;
    p.app.mode = Mode::Convert;
    p.open_group("export");
    // Both requests are queued before one frame, which must carry out both: the first may not end
    // the pane's drawing before the second button is reached.
    p.request("Back to all tools");
    p.request("Close panel");
    p.frame();
    EXPECT_EQ(p.app.selected_tool, LeftPanel{});
    EXPECT_EQ(p.app.mode, Mode::AllTools);
    EXPECT_FALSE(p.app.docking_left_open);
  }
}

TEST(ToolsPanelPane, NoticeRowsBadgesAndTheChosenCommand) {
  constexpr std::string_view kNotice = "Not available in this version. Items marked Ready work today.";
  {
    Panel p;
    p.open_group("export");
    // The notice depends on the group, not on its items: export has a planned row and still shows
    // no notice.
    EXPECT_EQ(p.node(kNotice, ui::Role::Label), nullptr);
    const ui::AccessNode* xlsx = p.node("Spreadsheet (.xlsx)");
    ASSERT_NE(xlsx, nullptr);
    // The description of a row that works is its command id; a planned row explains itself
    // instead.
    EXPECT_EQ(xlsx->description, "Not available in this version");
    EXPECT_EQ(p.node("Microsoft Word (.docx)")->description, "export.docx");
    EXPECT_TRUE(p.painted("Planned"));
    EXPECT_TRUE(p.painted("Ready"));
    const ui::Tokens& t = ui::Tokens::light();
    EXPECT_EQ(p.text_colour("Spreadsheet (.xlsx)"), t.text_muted);
    EXPECT_EQ(p.text_colour("Microsoft Word (.docx)"), t.text);
    EXPECT_EQ(p.text_colour("Ready"), ui::Color32::rgb(0x1e, 0x7b, 0x43));
    // A planned row is muted but not disabled: clicking it still runs its command.
    p.click("Spreadsheet (.xlsx)");
    EXPECT_EQ(p.app.commands_run, std::vector<std::string>{"export.xlsx"});
    // Draws once more without a click, to show that the command is not run again.
    p.frame();
    EXPECT_EQ(p.app.commands_run.size(), 1u) << "one run a click";
  }
  {
    // Every tool of "edit" works: no notice above its extras.
    Panel p;
    // The hint about selecting objects is checked with the object editing tool armed; the add-text
    // tool replaces it with a hint of its own.
    p.app.canvas_tool = CanvasTool{CanvasTool::Kind::EditText, 0};
    p.open_group("edit");
    EXPECT_EQ(p.node(kNotice, ui::Role::Label), nullptr);
    EXPECT_NE(p.node("Shift-click to select several objects. Drag empty space to select an area.", ui::Role::Label),
              nullptr);
    EXPECT_FALSE(p.painted("Planned"));
  }
  {
    // A group that is not available says so above its rows.
    Panel p;
    p.open_group("print_production");
    const ui::AccessNode* notice = p.node(kNotice, ui::Role::Label);
    const ui::AccessNode* row = p.node("Output preview");
    // Guards the bounds read below, which would otherwise go through a null pointer.
    ASSERT_TRUE(notice && row);
    // y grows downwards, so the notice's lower edge being smaller than the row's upper edge puts
    // it above.
    EXPECT_LT(notice->bounds->max.y, row->bounds->min.y);
  }
  {
    Panel p;
    p.open_group("fill_sign");
    std::vector<std::string> rows;
    for (const std::string& b : p.buttons()) {
      // Drops the two header buttons, leaving the tool rows in the order they were drawn.
      if (b != "Back to all tools" && b != "Close panel") rows.push_back(b);
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"Add text", "Checkmark", "Cross", "Dot", "Line", "Date"}));
    const ui::AccessNode* heading = p.node("SIGN YOURSELF", ui::Role::Label);
    const ui::AccessNode* saved = p.node("saved signature", ui::Role::Label);
    ASSERT_TRUE(heading && saved);
    EXPECT_GT(heading->bounds->min.y, p.node("Date")->bounds->max.y);
    // The choice is set after the first frame, so the frame below is the one that takes it. The
    // panel runs the returned string as a command.
    p.widgets->signature_choice = "sign.fill.signature";
    p.frame();
    EXPECT_EQ(p.app.commands_run, std::vector<std::string>{"sign.fill.signature"});
  }
  // These two groups draw their own widgets in place of the catalogue's rows, so none of their
  // item labels may appear as a button.
  for (const std::string_view group : {"stamp", "measure"}) {
    Panel p;
    p.open_group(std::string(group));
    for (const catalog::ToolSection& s : catalog::group(group)->sections) {
      for (const catalog::ToolItem& item : s.items) EXPECT_EQ(p.node(item.label), nullptr) << item.label;
    }
    // A stamp tile arms the canvas tool and does not run a command, so the list of commands must
    // stay empty even after this click.
    if (group == "stamp") p.click("VOID");
    p.frame();
    EXPECT_TRUE(p.app.commands_run.empty()) << group;
    // Compares both ways: the measuring widgets are drawn for "measure" and not for "stamp". The
    // next check does the reverse.
    EXPECT_EQ(p.widgets->measure_drawn > 0, group == "measure");
    EXPECT_EQ(p.widgets->custom_drawn > 0, group == "stamp");
  }
}

TEST(ToolsPanelFooter, CountAndButtonsFollowTheMarks) {
  // Builds n redaction marks and one annotation of another kind. marks(3) has four entries and the
  // footer must say "3 marks", so counting all annotations would fail.
  const auto marks = [](std::size_t n) {
    std::vector<inspect::Annotation> list(n + 1);
    for (std::size_t i = 0; i < n; ++i) list[i].subtype = "Redact";
    list[n].subtype = "Text";
    return list;
  };
  {
    // No document is open here, so there is nothing to count and both buttons are disabled.
    Panel p;
    p.open_group("redact");
    EXPECT_TRUE(p.node("Redact all")->disabled);
    EXPECT_TRUE(p.node("Clear all")->disabled);
    EXPECT_FALSE(p.painted("1 mark") || p.painted("0 marks"));
    // The harness accepts a click request on a disabled button; it is the panel that must not act
    // on it.
    p.click("Redact all");
    EXPECT_TRUE(p.app.commands_run.empty());
  }
  for (const auto& [n, text] : {std::pair<std::size_t, std::string>{1, "1 mark"}, {3, "3 marks"}}) {
    Panel p;
    // The list is written straight into the document's info, and before open_group(), whose frame
    // reads it.
    p.open(engine::testing::make_pdf()).info.annotations = marks(n);
    p.open_group("redact");
    EXPECT_NE(p.node(text, ui::Role::Label), nullptr) << text;
    EXPECT_FALSE(p.node("Redact all")->disabled);
    EXPECT_FALSE(p.node("Clear all")->disabled);
    EXPECT_LT(p.node("Clear all")->bounds->max.x, p.node("Redact all")->bounds->min.x);
    p.click("Redact all");
    p.click("Clear all");
    EXPECT_EQ(p.app.commands_run, (std::vector<std::string>{"redact.apply", "redact.clear"}));
  }
}

TEST(ToolsPanelPreview, TurningPreviewOnDisarmsTheFieldToolAndOffRestoresNothing) {
  Panel p;
  // A form field tool is armed, so that turning the preview on has something to disarm.
  p.app.canvas_tool = CanvasTool{CanvasTool::Kind::FormField, 2};
  p.open_group("form");
  EXPECT_FALSE(*p.node("Preview")->selected);
  EXPECT_EQ(p.node("Preview")->description, "Try the form as people filling it in will see it");
  p.click("Preview");
  EXPECT_TRUE(p.app.form_preview);
  // A field tool left armed would let a click place a field while the form is being tried out.
  EXPECT_EQ(p.app.canvas_tool, CanvasTool::select());
  EXPECT_FALSE(p.app.is_preparing());
  p.frame();
  EXPECT_TRUE(*p.node("Edit fields")->selected);
  p.click("Edit fields");
  EXPECT_FALSE(p.app.form_preview);
  // Leaving the preview keeps the select tool; field tool 2 from the start of the test is not
  // armed again.
  EXPECT_EQ(p.app.canvas_tool, CanvasTool::select());
}

// The palette alone in a column `width` wide.
struct Palette : Panel {
  float width = 300;
  // Hides Panel::frame() instead of overriding it. The inherited click() and open_group() still
  // call the base version and would draw the whole tools panel, so palette tests send requests
  // through the harness and call this function themselves.
  void frame() {
    h.frame([&](ui::Ui& ui) {
      ui.child(ui.make_id("palette"), ui::Rect::from_min_size({0, 0}, {width, 1400}),
               [&](ui::Ui& column) { panels::stamp_palette(app.panel_context(), column, ui::Tokens::get(ui.ctx())); });
    });
  }
  // The widths of the framed chips.
  std::vector<float> chip_widths() const {
    std::vector<float> out;
    for (const ui::PaintedShape& s : h.shapes()) {
      // Chips are told from other outlines by their stroke width. 1.5 is exact in binary, so the
      // equality test is sound for a float.
      if (s.kind == ui::PaintedShape::Kind::RectStroke && s.width == 1.5f) out.push_back(s.rect.width());
    }
    return out;
  }
};

TEST(ToolsPanelStamps, TilesInTheirSetsArmingAndChipWidths) {
  Palette p;
  p.frame();
  // The sets below add up to this: 5 dynamic, 5 to sign and 12 business stamps.
  EXPECT_EQ(panels::stamp_order().size(), 22u);
  // The numbers in the sets below are indexes into this array.
  const std::array<annot::StampKind, annot::StampKind::kCount> kinds = annot::StampKind::all();
  std::vector<std::string> expected;
  const std::vector<std::pair<std::string, std::vector<int>>> sets = {
      {"DYNAMIC", {17, 18, 19, 20, 21}},
      {"SIGN HERE", {12, 13, 14, 15, 16}},
      {"STANDARD BUSINESS", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}};
  for (const auto& [heading, members] : sets) {
    // The "# " prefix marks headings, so one list can check the order of headings and tiles
    // together.
    expected.push_back("# " + heading);
    for (const int k : members) expected.push_back(std::string(kinds[k].text()));
  }
  std::vector<std::string> shown;
  std::vector<std::uint64_t> tiles;
  for (const ui::AccessNode& n : p.h.access_tree().nodes) {
    if (n.role == ui::Role::Label && n.label) shown.push_back("# " + *n.label);
    if (n.role == ui::Role::Button && n.label) {
      shown.push_back(*n.label);
      // Ids are kept because labels are not unique here: a search for "APPROVED" could not say
      // which of two tiles it found.
      tiles.push_back(n.id);
    }
  }
  EXPECT_EQ(shown, expected);
  ASSERT_EQ(tiles.size(), 22u);

  // The first APPROVED is the Dynamic one.
  p.h.access_request(ui::Id{tiles[0]}, ui::AccessAction::Click);
  p.frame();
  // The first frame takes the click and arms the tool; this one draws the tile as selected.
  p.frame();
  // 17 is the first member of the dynamic set, so the tile's kind is stored and not its position,
  // which is 0.
  EXPECT_EQ(p.app.canvas_tool, (CanvasTool{CanvasTool::Kind::Stamp, 17}));
  EXPECT_EQ(quick_tool_text(p.app.canvas_tool), "stamp-dynapproved");
  std::vector<std::string> selected;
  for (const ui::AccessNode& n : p.h.access_tree().nodes) {
    // The field is optional: comparing with true skips nodes that have no selected state as well
    // as those that are not selected.
    if (n.selected == true) selected.push_back(*n.label);
  }
  EXPECT_EQ(selected, std::vector<std::string>{"APPROVED"});
  // Two tiles share the label, so the id is needed to prove that the dynamic one is lit.
  EXPECT_EQ(p.h.access_tree().find(tiles[0])->selected, true);

  // At 150 the chip is 16 narrower than its column. At 400 the same margin would give 384, but the
  // chip stops at 200.
  for (const auto& [width, chip] : {std::pair{150.0f, 134.0f}, std::pair{400.0f, 200.0f}}) {
    p.width = width;
    p.frame();
    const std::vector<float> widths = p.chip_widths();
    // Of the 22 tiles 17 have a frame; the count also keeps the loop below from passing on an
    // empty list.
    ASSERT_EQ(widths.size(), 17u) << "the framed kinds";
    for (const float w : widths) EXPECT_FLOAT_EQ(w, chip) << width;
  }
}

// A line editor on block `block` of page 0 showing the default look.
LineEditor editor(std::size_t block, std::string text = "First line Second line") {
  // Look and baseline keep their defaults, so whatever a test changes in the look is the whole
  // difference.
  LineEditor e;
  e.text = std::move(text);
  e.block = block;
  return e;
}

// The style travels inside a std::any; a wrong type throws std::bad_any_cast. The reference points
// into the edit, which must outlive it.
const edit::text::BlockStyle& style_of(const engine::Edit& edit) {
  return std::any_cast<const edit::text::BlockStyle&>(edit.as<engine::Edit::RewriteBlock>()->block);
}

TEST(ToolsPanelExtras, SelectionHintsByCount) {
  const std::string drag = "Drag the selection to move it. Esc clears the selection.";
  const std::string shift = "Shift-click to select several objects. Drag empty space to select an area.";
  for (const auto& [n, text] :
       {std::pair<std::size_t, std::string>{0, ""}, {1, "1 object selected"}, {3, "3 objects selected"}}) {
    Panel p;
    p.open(engine::testing::make_pdf());
    // The hint needs just the number of selected objects, so default entries will do.
    p.view().objects->selected.resize(n);
    p.app.canvas_tool = CanvasTool{CanvasTool::Kind::EditText, 0};
    p.open_group("edit");
    // The two hints exclude each other: with nothing selected the panel tells how to select, and
    // from one object on how to move the selection.
    EXPECT_EQ(p.node(shift, ui::Role::Label) != nullptr, n == 0) << n;
    EXPECT_EQ(p.node(drag, ui::Role::Label) != nullptr, n > 0) << n;
    if (n > 0) {
      EXPECT_NE(p.node(text, ui::Role::Label), nullptr) << text;
    }
  }
}

TEST(ToolsPanelExtras, TheParagraphEditMakesOnlyWhatChanged) {
  const LineEditor before = editor(0);
  LineEditor underlined = before;
  underlined.look.underline = true;
  // Compares the two editors and makes an edit that sets the changed properties alone, so
  // formatting the user did not touch is not rewritten.
  const auto edit = page_edit::paragraph_edit(before, underlined);
  ASSERT_TRUE(edit);
  EXPECT_EQ(edit->label(), "Edit text");
  edit::text::BlockStyle only_underline;
  only_underline.underline = true;
  EXPECT_EQ(style_of(*edit), only_underline);
  EXPECT_EQ(edit->as<engine::Edit::RewriteBlock>()->text, before.text);

  LineEditor no_spacing = before;
  // A spacing of 0 is not taken as a change: alone it makes no edit, and next to an underline the
  // edit has the underline and nothing for the spacing.
  no_spacing.look.line_spacing = 0;
  EXPECT_FALSE(page_edit::paragraph_edit(before, no_spacing));
  no_spacing.look.underline = true;
  const auto underline_only = page_edit::paragraph_edit(before, no_spacing);
  ASSERT_TRUE(underline_only);
  EXPECT_EQ(style_of(*underline_only), only_underline);

  LineEditor italic = before;
  // Turning on italic names the whole font, family and weight included, while the size is a
  // property of its own.
  italic.look.italic = true;
  italic.look.size = 14;
  const auto restyled = page_edit::paragraph_edit(before, italic);
  ASSERT_TRUE(restyled);
  const edit::text::BlockStyle& s = style_of(*restyled);
  EXPECT_EQ(s.font, (edit::text::FontChoice{added::Family::Helvetica, false, true}));
  EXPECT_EQ(s.size, 14);
  EXPECT_FALSE(s.underline || s.color || s.align || s.scale);
}

TEST(ToolsPanelExtras, ARefusedEditKeepsTheBaselineAnAppliedOneTakesTheBlock) {
  const cos::SharedBuffer text = engine::testing::text_pdf({"First line", "Second line"});
  for (const bool refused : {true, false}) {
    Panel p;
    engine::Document& doc = p.open(text);
    const std::vector<edit::text::TextBlock> blocks = doc.text_blocks(0);
    ASSERT_FALSE(blocks.empty());
    // The document has two lines, so block 9 does not exist and the edit is refused; block 0 does
    // and the edit is applied.
    p.view().line_editor = editor(refused ? 9 : 0);
    // This change and the bold one from the format panel are made in the same frame, and both must
    // survive in the look.
    p.widgets->extras = [](LineEditor& copy) { copy.look.underline = true; };
    p.widgets->format_result = added::Content{added::TextBox{.size = 12, .bold = true}};
    p.open_group("edit");
    const LineEditor& after = *p.view().line_editor;
    EXPECT_TRUE(after.look.underline && after.look.bold) << refused;
    // The baseline is what the next comparison starts from. After a refusal it must stay behind
    // the look, or the change would count as done; after success it has to catch up, or the same
    // edit would be made again.
    EXPECT_EQ(after.baseline.underline, !refused);
    EXPECT_EQ(after.baseline.bold, !refused);
    ASSERT_EQ(p.widgets->formats_shown.size(), 1u);
    EXPECT_EQ(p.widgets->formats_shown[0], (added::Content{added::TextBox{}}));
    if (refused) {
      EXPECT_TRUE(p.app.status.value_or("").starts_with("Edit text failed")) << p.app.status.value_or("");
      // A refused edit takes no geometry from the document, so the rectangle is still the default
      // one.
      EXPECT_EQ(after.rect, edit::text::Rect{});
      continue;
    }
    // Read again after the edit, because the rewritten block can have another box and another
    // number of lines than the one in `blocks`.
    const std::vector<edit::text::TextBlock> now = p.app.session.get(p.view().doc_id)->text_blocks(0);
    ASSERT_FALSE(now.empty());
    EXPECT_EQ(after.rect, now[0].bbox);
    EXPECT_EQ(after.multi_line, now[0].lines.size() >= 2);
    // Nothing differs any more: the next frame edits nothing.
    const std::uint64_t revision = p.app.session.get(p.view().doc_id)->revision;
    p.frame();
    EXPECT_EQ(p.app.session.get(p.view().doc_id)->revision, revision);
  }
}

// A document whose page 0 holds an added picture cropped by `crop` and an
// added text box; the picture is item 0, the box item 1.
void add_items(Panel& p, std::array<double, 4> crop) {
  // 4 by 4 pixels with 4 bytes each, 64 in all.
  const std::vector<std::uint8_t> pixels(4 * 4 * 4, 0x80);
  const auto png = create_ui::png_from_rgba(4, 4, pixels);
  ASSERT_TRUE(png);
  ASSERT_TRUE(p.app.apply_edit(engine::Edit::AddImage{engine::Rect4{100, 100, 200, 200}, "dot.png",
                                                      std::make_shared<const std::vector<std::uint8_t>>(*png), 0}));
  added::Content box{added::TextBox{.text = "Hello", .rect = {300, 300, 400, 340}}};
  ASSERT_TRUE(p.app.apply_edit(engine::Edit::AddText{box, 0}));
  const auto& items = p.app.session.get(p.view().doc_id)->added;
  ASSERT_EQ(items.size(), 2u);
  // A copy of the stored picture is changed and sent back as an edit, so the crop takes the same
  // way into the document as a user's change.
  added::Picture picture = *std::any_cast<const added::Added&>(items[0]).content.image();
  picture.crop = crop;
  ASSERT_TRUE(p.app.apply_edit(engine::Edit::UpdateContent{added::Content{picture}, engine::ItemRef{0, 0}}));
}

// Looks the item up in the session at each call, so it shows the state after the latest edit. An
// index past the end throws.
const added::Added& item(Panel& p, std::size_t i) {
  return std::any_cast<const added::Added&>(p.app.session.get(p.view().doc_id)->added.at(i));
}

TEST(ToolsPanelExtras, CropFieldsAndImageButtons) {
  // A stored crop of 0.123 is shown as 12. Once any field differs, all four values are taken from
  // the fields, so typing 5 in the second one also turns 0.123 into 0.12.
  EXPECT_EQ(page_edit::cropped(added::Picture{.crop = {0.123, 0, 0, 0}}, {12, 5, 0, 0})->crop,
            (std::array<double, 4>{0.12, 0.05, 0, 0}));
  // The fields match the stored crop, so there is no new picture and no edit.
  EXPECT_FALSE(page_edit::cropped(added::Picture{.crop = {0.12, 0, 0, 0.5}}, {12, 0, 0, 50}));

  struct Case {
    std::string name;
    std::optional<std::array<int, 4>> typed;
    panels::ImageAction action;
    std::array<double, 4> before;
    std::array<double, 4> crop;  // after
    std::uint8_t turns;          // after
    std::size_t replaced;
  };
  // Chosen to lie between whole percents, which shows whether a crop was rewritten from the fields
  // or left alone.
  constexpr std::array<double, 4> kCut{0.123, 0, 0, 0};
  const std::vector<Case> cases = {
      {"bottom field", std::array<int, 4>{12, 5, 0, 0}, panels::ImageAction::None, kCut, {0.12, 0.05, 0, 0}, 0, 0},
      {"equal fields, a turn",
       std::array<int, 4>{12, 0, 0, 0},
       panels::ImageAction::Changed,
       {0.12, 0, 0, 0},
       {0.12, 0, 0, 0},
       1,
       0},
      {"crop beats a turn",
       std::array<int, 4>{12, 5, 0, 0},
       panels::ImageAction::Changed,
       kCut,
       {0.12, 0.05, 0, 0},
       0,
       0},
      {"crop beats replace",
       std::array<int, 4>{12, 5, 0, 0},
       panels::ImageAction::Replace,
       kCut,
       {0.12, 0.05, 0, 0},
       0,
       0},
      {"replace", std::nullopt, panels::ImageAction::Replace, kCut, kCut, 0, 1},
  };
  for (const Case& c : cases) {
    Panel p;
    p.open(engine::testing::make_pdf());
    add_items(p, c.before);
    p.view().selected_item = engine::ItemRef{0, 0};
    p.widgets->crop_typed = c.typed;
    p.widgets->image_action = c.action;
    // The copy is turned in each case, whatever the action. The turn may reach the document just
    // when the action is Changed and the fields ask for no new crop.
    p.widgets->image_change = [](added::Picture& copy) { copy.quarter_turns = 1; };
    p.open_group("edit");
    // Both starting crops, 0.123 and 0.12, are shown as 12.
    EXPECT_EQ(p.widgets->crop_shown, (std::array<int, 4>{12, 0, 0, 0})) << c.name;
    EXPECT_NE(p.node("EDIT IMAGE", ui::Role::Label), nullptr);
    const added::Picture& now = *item(p, 0).content.image();
    EXPECT_EQ(now.crop, c.crop) << c.name;
    EXPECT_EQ(now.quarter_turns, c.turns) << c.name;
    // The dialog is asked for when no crop change takes precedence; one frame handles one of the
    // two.
    EXPECT_EQ(p.widgets->replaced.size(), c.replaced) << c.name;
  }
}

TEST(ToolsPanelExtras, ARestyledTextBoxBecomesTheNewBoxFormat) {
  Panel p;
  p.open(engine::testing::make_pdf());
  add_items(p, {});
  p.view().selected_item = engine::ItemRef{0, 1};
  // Text and rectangle are those of the box on the page; size and weight are the new choice.
  added::TextBox chosen{.text = "Hello", .rect = {300, 300, 400, 340}, .size = 18, .bold = true};
  p.widgets->format_result = added::Content{chosen};
  p.open_group("edit");
  ASSERT_EQ(p.widgets->formats_shown.size(), 1u);
  // With a box selected, the format panel gets that box's own content and not the app's format for
  // new boxes.
  EXPECT_EQ(p.widgets->formats_shown[0].text()->text, "Hello");
  const added::TextBox& format = *p.app.text_box_format.text();
  // The format for new boxes takes the style and drops the text and the place, or the next box
  // would start out reading "Hello" on top of this one.
  EXPECT_TRUE(format.text.empty());
  EXPECT_EQ(format.rect, (added::Rect4{0, 0, 0, 0}));
  EXPECT_EQ(format.size, 18);
  EXPECT_TRUE(format.bold);
  const added::TextBox& box = *item(p, 1).content.text();
  EXPECT_EQ(box.text, "Hello");
  EXPECT_EQ(box.size, 18);
  EXPECT_TRUE(box.bold);
}

TEST(ToolsPanelExtras, TheAddTextToolShowsItsHintFormatAndSeparator) {
  const std::string hint =
      "Click on the page to add text; each click starts a new box, and ✓ finishes. Drag items to move them, drag a "
      "corner to resize, double-click text to edit it.";
  // Counts the painted line shapes, so that the separator can be found by comparing two panels.
  const auto lines = [](const Panel& p) {
    return std::ranges::count_if(p.h.shapes(),
                                 [](const ui::PaintedShape& s) { return s.kind == ui::PaintedShape::Kind::Line; });
  };
  // The same pane without the tool gives the number of lines to compare with, so the test does not
  // depend on how many the pane draws anyway.
  Panel other;
  other.open_group("edit");
  const auto without = lines(other);
  EXPECT_EQ(other.node(hint, ui::Role::Label), nullptr);

  Panel p;
  p.app.canvas_tool = CanvasTool{CanvasTool::Kind::AddText, 0};
  p.widgets->format_result = added::Content{added::TextBox{.italic = true}};
  p.open_group("edit");
  EXPECT_NE(p.node(hint, ui::Role::Label), nullptr);
  EXPECT_EQ(p.node("Shift-click to select several objects. Drag empty space to select an area.", ui::Role::Label),
            nullptr);
  // No document is open, so the format shown is the app's own for new boxes, still at its default.
  EXPECT_EQ(p.widgets->formats_shown, std::vector<added::Content>{added::Content{}});
  EXPECT_TRUE(p.app.text_box_format.text()->italic);
  EXPECT_EQ(lines(p), without + 1) << "the separator";
}

}  // namespace
}  // namespace tavrel::desktop
