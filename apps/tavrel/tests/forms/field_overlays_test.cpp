// Form preparation on the page on the harness: placing fields with the
// field tools, selecting, moving and resizing them, the field menu, and the
// boxes drawn over the widgets.
#include <gtest/gtest.h>

#include <any>
#include <memory>

#include "canvas/area/canvas.h"
#include "canvas/canvas_fakes.h"
#include "forms/fields/field_drafts.h"
#include "forms/prepare/field_overlays.h"
#include "forms/prepare/prepare.h"
#include "panels/workspace/regions.h"
#include "ui/harness.h"

namespace tavrel::desktop {
namespace {

using engine::Edit;
using engine::FormField;
using forms::author::NewField;
using Shape = ui::PaintedShape;

// Runs the document area frame by frame on a UI harness and plays pointer and key input into it.
// Coordinates are given in the page's user space, where y grows upwards, and turned into screen
// points through the page's current transform. What the input did is read from the queued edits,
// the selection in the prepare view, the painted shapes and the accessibility nodes. Edits stay in
// the queue and are not applied here, so a field keeps its listed rectangle after a move and the
// tests clear the queue between steps.
constexpr ui::Color32 kAccent{20, 115, 230, 255};
constexpr ui::Color32 kBlack{0, 0, 0, 255};
constexpr ui::Color32 kRed{227, 34, 34, 255};

// Gives the field a single widget on the first page. The rectangle runs left, bottom, right, top.
FormField field(std::string name, UserRect rect, engine::FieldKind kind = engine::FieldKind::Text) {
  FormField f;
  f.name = std::move(name);
  f.kind = kind;
  engine::FormWidget w;
  w.page = 0;
  w.rect = rect;
  f.widgets.push_back(w);
  return f;
}

// One blank 600 by 800 page at 100 % with the form tool open; the fields
// are the list the test gives the document.
// A 600 by 800 page whose form holds text fields of those names and
// rectangles, for the tests whose fields must be in the document itself
// (Field Properties reads the field from the file).
cos::SharedBuffer text_fields_pdf(const std::vector<std::pair<std::string, UserRect>>& fields) {
  std::string kids;
  // The catalog and the page, objects 1 and 3, need the finished list of references, so they hold
  // empty places until the loop is done.
  std::vector<std::string> bodies{"", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", ""};
  for (const auto& [name, r] : fields) {
    // Taken before the push: with three bodies present the first field becomes object 4.
    kids += std::to_string(bodies.size() + 1) + " 0 R ";
    bodies.push_back("<< /Type /Annot /Subtype /Widget /FT /Tx /T (" + name + ") /Rect [" + std::to_string(r[0]) + " " +
                     std::to_string(r[1]) + " " + std::to_string(r[2]) + " " + std::to_string(r[3]) + "] /P 3 0 R >>");
  }
  bodies[0] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + kids + "] >> >>";
  bodies[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Annots [" + kids + "] >>";
  return engine::testing::pdf_of(bodies, "/Root 1 0 R");
}

// A tab with one open document, ready for input. A test sets the fields, sends clicks or drags,
// and reads the result through added, rect_set or count.
struct PrepCanvas {
  explicit PrepCanvas(cos::SharedBuffer pdf = testing::content_pdf(1, 600, 800)) {
    const auto id = app.session.open("doc.pdf", std::nullopt, std::move(pdf), std::nullopt);
    // A constructor can't use the ASSERT macros, which return from the function, so a failed
    // opening throws instead.
    if (!id) throw std::runtime_error("the test document did not open");
    app.tabs.emplace_back(*id, app.session.get(*id)->info.pages, app.view_defaults);
    // Fit is switched off so that the zoom set next holds.
    view().fit = Fit::None;
    view().zoom = 1;
    app.docking_left_open = true;
    app.selected_tool.tool = "form";
    // Replaces the list with an empty one, even if the file has fields; tests that open such a
    // file set the matching list themselves.
    set_fields({});
    // The first frame lays out the page; without it pages_on_screen has no entry for xform to
    // read.
    frame();
  }
  void set_fields(std::vector<FormField> fields) {
    doc().fields = std::make_shared<const std::vector<FormField>>(std::move(fields));
  }
  // Draws the canvas and then carries out its requests, in the order of a real frame, so a dialog
  // asked for during drawing is there on return.
  void frame() {
    out = h.frame([&](ui::Ui& ui) { canvas::document_area(app.canvas_area(), 0, ui); });
    app.requests.drain();
  }
  DocView& view() { return app.tabs[0]; }
  prepare::PrepareView& prep() { return view().prepare; }
  engine::Document& doc() { return *app.session.get(view().doc_id); }
  // Belongs to the last frame drawn, so a change of zoom needs a frame before positions are taken.
  const PageXform& xform() { return view().pages_on_screen.at(0).second; }
  ui::Vec2 screen(UserPoint u) { return xform().user_to_screen(doc().info.pages[0], u); }
  // The name must be one of kFieldTools, because the result is dereferenced at once. Placing a
  // field returns to Select, so the tool is chosen again before each placement.
  void use_tool(std::string_view name) {
    app.canvas_tool = {CanvasTool::Kind::FormField, *tool_choice(kFieldTools, name)};
  }
  // Press, halfway point, end point and release each get a frame of their own, so the canvas sees
  // a movement in progress and not a jump. The modifiers are set anew for every frame's input.
  void drag(ui::Vec2 from, ui::Vec2 to, ui::Modifiers mods = {}) {
    h.next_input().modifiers = mods;
    h.move_pointer(from);
    h.push(ui::event::PointerButton{from, ui::PointerButton::Primary, true, mods});
    frame();
    h.next_input().modifiers = mods;
    h.move_pointer(from + (to - from) * 0.5f);
    frame();
    h.next_input().modifiers = mods;
    h.move_pointer(to);
    frame();
    h.next_input().modifiers = mods;
    h.push(ui::event::PointerButton{to, ui::PointerButton::Primary, false, mods});
    frame();
    // Lets a second pass, so the next press isn't taken for the second half of a double click.
    h.advance_time(1);
  }
  void click(ui::Vec2 p, ui::Modifiers mods = {}, ui::PointerButton button = ui::PointerButton::Primary) {
    h.next_input().modifiers = mods;
    h.move_pointer(p);
    h.push(ui::event::PointerButton{p, button, true, mods});
    frame();
    h.next_input().modifiers = mods;
    h.push(ui::event::PointerButton{p, button, false, mods});
    frame();
    h.advance_time(1);
  }
  // Null when the queue is shorter than that or the edit is of another kind.
  const Edit::AddField* added(std::size_t i = 0) {
    return view().queued_edits.size() > i ? view().queued_edits[i].as<Edit::AddField>() : nullptr;
  }
  // The index of the widget and its new rectangle, or nothing if the edit is missing, is of
  // another kind or sets no rectangle.
  std::optional<std::pair<std::size_t, UserRect>> rect_set(std::size_t i = 0) {
    if (view().queued_edits.size() <= i) return std::nullopt;
    const auto* set = view().queued_edits[i].as<Edit::SetFieldProps>();
    const auto* props = set ? std::any_cast<forms::author::FieldProps>(&set->props) : nullptr;
    if (props == nullptr || !props->rect) return std::nullopt;
    return std::pair{props->rect->first, props->rect->second};
  }
  // Colour and width are compared exactly; a negative width accepts every width.
  std::size_t count(Shape::Kind kind, ui::Color32 colour, float width = -1) const {
    return static_cast<std::size_t>(std::ranges::count_if(h.shapes(), [&](const Shape& s) {
      return s.kind == kind && s.color == colour && (width < 0 || s.width == width);
    }));
  }

  ui::Harness h{{1000, 1000}};
  ui::FrameOutput out;
  testing::PoolApp app;
};

// The positions pass through screen coordinates in single precision and back, hence the slack.
void expect_rect(const UserRect& got, const UserRect& want, double slack = 0.01) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], slack) << "coordinate " << i;
}

TEST(PrepareInput, AClickWithEachToolPlacesItsDefaultSizeAtTheClick) {
  PrepCanvas c;
  // Width and height in points, each field hanging down and to the right from the click.
  const std::pair<std::string_view, std::array<double, 2>> tools[] = {
      {"text", {144, 22}},  {"checkbox", {14, 14}}, {"radio", {14, 14}}, {"combo", {144, 22}},    {"list", {144, 54}},
      {"button", {72, 22}}, {"image", {144, 108}},  {"date", {108, 22}}, {"signature", {180, 36}}};
  for (const auto& [tool, size] : tools) {
    SCOPED_TRACE(tool);
    // added() reads the first edit in the queue, which would otherwise still be the previous
    // tool's.
    c.view().queued_edits.clear();
    c.use_tool(tool);
    c.click(c.screen({100, 700}));
    ASSERT_NE(c.added(), nullptr);
    EXPECT_FALSE(c.added()->name);
    EXPECT_EQ(c.added()->page, 0u);
    // The click is the top-left corner. For the text tool that gives 100 to 244 across and 678 to
    // 700 upwards.
    expect_rect(c.added()->rect, {100, 700 - size[1], 100 + size[0], 700});
    EXPECT_EQ(c.app.canvas_tool.kind, CanvasTool::Kind::Select) << "the tool returns to Select";
    EXPECT_EQ(c.prep().pending_new, 0u);
  }
}

TEST(PrepareInput, OnATurnedPageTheDefaultSizeIsAsShownAndStaysOnThePage) {
  PrepCanvas c(
      engine::testing::pdf_of({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Rotate 90 >>"},
                              "/Root 1 0 R"));
  // Small enough for the whole page to be in view.
  c.view().zoom = 0.5f;
  c.frame();
  c.frame();
  const ui::Rect page = c.xform().rect;
  // A click outside the viewport would not reach the page, so the far corner must be visible
  // before the second case can mean anything.
  ASSERT_TRUE(c.view().viewport.contains(page.max - ui::Vec2{1, 1}));
  ASSERT_GT(page.width(), page.height()) << "shown sideways";
  struct Case {
    ui::Vec2 at;
    const char* where;
  };
  // Five screen points from the corner the image field has no room, so it must be pushed back onto
  // the page.
  const Case cases[] = {{page.min + ui::Vec2{100, 100}, "inside"}, {page.max - ui::Vec2{5, 5}, "at the corner"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.where);
    c.view().queued_edits.clear();
    c.use_tool("image");
    c.click(k.at);
    ASSERT_NE(c.added(), nullptr);
    const UserRect r = c.added()->rect;
    // 144 wide and 108 high as shown: across the page's own y axis.
    EXPECT_NEAR(r[3] - r[1], 144, 0.01);
    EXPECT_NEAR(r[2] - r[0], 108, 0.01);
    // The limits are those of the unturned page, 600 by 800, since the edit holds user space.
    EXPECT_GE(r[0], -0.01);
    EXPECT_GE(r[1], -0.01);
    EXPECT_LE(r[2], 600.01);
    EXPECT_LE(r[3], 800.01);
    // Turned back into screen coordinates, the top-left corner as shown must be the click. That
    // holds for the inside case alone; at the corner the field has been shifted.
    const ui::Rect shown = c.xform().user_rect(
        c.doc().info.pages, 0,
        {static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2]), static_cast<float>(r[3])});
    if (std::string_view(k.where) == "inside") {
      EXPECT_NEAR(shown.min.x, k.at.x, 0.05);
      EXPECT_NEAR(shown.min.y, k.at.y, 0.05);
    }
  }
}

TEST(PrepareInput, SmallDragsPlaceTheDefaultSizeAtTheirStart) {
  PrepCanvas c;
  const ui::Vec2 at = c.screen({100, 700});
  c.use_tool("list");
  // Long enough downwards but only 3 points wide, so the list gets its default 144 by 54 and its
  // bottom edge is 700 - 54 = 646.
  c.drag(at, at + ui::Vec2{3, 30});
  ASSERT_NE(c.added(), nullptr);
  expect_rect(c.added()->rect, {100, 646, 244, 700});
  // The index is the position among the alternatives of NewField's kind, so reordering them
  // changes this number.
  EXPECT_EQ(std::any_cast<NewField>(c.added()->field).kind.index(), 5u) << "a list";
  c.view().queued_edits.clear();
  c.use_tool("text");
  // Four points each way is enough for a drag, and the field takes the dragged size.
  c.drag(at, at + ui::Vec2{4, 4});
  ASSERT_NE(c.added(), nullptr);
  // 4 by 4 screen points in user space.
  const double side = 4 / (c.screen({1, 0}).x - c.screen({0, 0}).x);
  expect_rect(c.added()->rect, {100, 700 - side, 100 + side, 700}, 0.05);
}

TEST(PrepareInput, TheRadioToolJoinsTheSelectedGroup) {
  PrepCanvas c;
  FormField group = field("Group1", {100, 600, 114, 614}, engine::FieldKind::Radio);
  group.widgets[0].on_state = "Choice1";
  // The copy brings all of the first widget along; its rectangle and state are then changed to
  // make the second button.
  group.widgets.push_back(group.widgets[0]);
  group.widgets[1].rect = {130, 600, 144, 614};
  group.widgets[1].on_state = "Choice3";
  c.set_fields({group});
  c.prep().primary = FieldPick{"Group1", 1};
  c.use_tool("radio");
  // The click lies to the right of both buttons, so it places a new one and doesn't pick an old
  // one.
  c.click(c.screen({200, 600}));
  ASSERT_NE(c.added(), nullptr);
  const auto radio = std::get<NewField::Radio>(std::any_cast<NewField>(c.added()->field).kind);
  // Choice1 and Choice3 are taken. Counting the buttons and adding one would give Choice3 again,
  // so the free value between them is used.
  EXPECT_EQ(radio.export_value, "Choice2");
  EXPECT_EQ(radio.group, "Group1");
}

TEST(PrepareInput, ClicksMarqueesAndTheSecondaryClickSelect) {
  PrepCanvas c;
  // a and b share a row and c lies below a, so a marquee can take in one field without the others.
  c.set_fields({field("a", {100, 600, 200, 620}), field("b", {300, 600, 400, 620}), field("c", {100, 300, 200, 320})});
  const FieldPick a{"a", 0}, b{"b", 0}, cc{"c", 0};
  c.click(c.screen({150, 610}));
  EXPECT_EQ(c.prep().primary, a);
  c.click(c.screen({350, 610}), {.shift = true});
  EXPECT_EQ(c.prep().others, (std::vector<FieldPick>{b}));
  c.click(c.screen({150, 610}), {.shift = true});
  EXPECT_EQ(c.prep().primary, b) << "Shift on the primary promotes the first other";
  c.click(c.screen({350, 610}), {.shift = true});
  EXPECT_FALSE(c.prep().primary) << "Shift on the only one leaves none";

  // A marquee over b and c with Ctrl adds them to a.
  c.click(c.screen({150, 610}));
  // Covers 250 to 450 across and 310 to 700 upwards. Of the three, only b lies in that range; a
  // and c both end at 200.
  c.drag(c.screen({250, 700}), c.screen({450, 310}), {.command = true});
  EXPECT_EQ(c.prep().primary, a);
  EXPECT_EQ(c.prep().others, (std::vector<FieldPick>{b})) << "c lies outside";
  // Without a modifier the marquee replaces the selection.
  c.drag(c.screen({50, 350}), c.screen({250, 250}));
  EXPECT_EQ(c.prep().primary, cc);
  EXPECT_TRUE(c.prep().others.empty());

  // Escape during a marquee restores the selection and ignores the press.
  c.prep().others = {a};
  c.h.move_pointer(c.screen({450, 200}));
  c.h.press();
  c.frame();
  c.h.move_pointer(c.screen({300, 700}));
  c.frame();
  // While the marquee runs the primary is empty, and marquee_base is set until the selection is
  // restored.
  ASSERT_TRUE(c.prep().marquee_base);
  EXPECT_FALSE(c.prep().primary);
  c.h.key(ui::Key::Escape);
  c.frame();
  EXPECT_EQ(c.prep().primary, cc);
  EXPECT_EQ(c.prep().others, (std::vector<FieldPick>{a}));
  // The button is still down after Escape. Moving and letting go must not start another marquee,
  // and the hold ends with the release.
  c.h.move_pointer(c.screen({50, 750}));
  c.frame();
  c.h.release();
  c.frame();
  EXPECT_EQ(c.prep().primary, cc) << "the rest of the press is ignored";
  EXPECT_FALSE(c.prep().hold_until_release);

  // A secondary click on a non-primary makes it primary and keeps the rest.
  c.click(c.screen({150, 610}), {}, ui::PointerButton::Secondary);
  EXPECT_EQ(c.prep().primary, a);
  EXPECT_EQ(c.prep().others, (std::vector<FieldPick>{cc}));
}

TEST(PrepareInput, MovesAndResizesSendTheWidgetRectangle) {
  PrepCanvas c;
  c.set_fields({field("Text1", {100, 678, 244, 700})});
  // A movement of 0.6 points each way still selects the field, as a click would.
  c.drag(c.screen({150, 690}), c.screen({150.6, 690.6}));
  EXPECT_EQ(c.prep().primary, (FieldPick{"Text1", 0}));
  EXPECT_TRUE(c.view().queued_edits.empty()) << "under 1 pt: nothing";
  c.drag(c.screen({150, 690}), c.screen({200, 690}));
  ASSERT_TRUE(c.rect_set());
  EXPECT_EQ(c.rect_set()->first, 0u);
  // Both sides move by 50, from 100 and 244 to 150 and 294, and the height stays.
  expect_rect(c.rect_set()->second, {150, 678, 294, 700});
  c.view().queued_edits.clear();
  // The top-left corner (on screen) dragged past the bottom-right one.
  c.h.move_pointer(c.screen({101, 699}));
  // The queued move was cleared and never applied, so the corner is still at 100, 700. Hovering is
  // enough for the resize cursor.
  c.frame();
  EXPECT_EQ(c.out.cursor, ui::CursorIcon::ResizeNwSe);
  c.drag(c.screen({101, 699}), c.screen({300, 650}));
  ASSERT_TRUE(c.rect_set());
  // The corner moves by the pointer's 199 and -49, not to the pointer itself: 100, 700 becomes
  // 299, 651. The opposite corner stays at 244, 678, and since the two have crossed, the edges are
  // sorted again.
  expect_rect(c.rect_set()->second, {244, 651, 299, 678});
}

TEST(PrepareInput, ADoubleClickAsksForTheProperties) {
  PrepCanvas c(text_fields_pdf({{"Text1", {100, 678, 244, 700}}}));
  // The constructor leaves the active tab unset, and opening the dialog relies on it.
  c.app.active = 0;
  c.set_fields({field("Text1", {100, 678, 244, 700})});
  const ui::Vec2 at = c.screen({150, 690});
  // The presses are sent by hand because click() lets a second pass after each one, which would
  // make two single clicks.
  c.h.move_pointer(at);
  c.h.press();
  c.frame();
  c.h.release();
  c.frame();
  c.h.press();
  c.frame();
  c.h.release();
  c.frame();
  ASSERT_TRUE(c.app.dialog);
  EXPECT_EQ(c.app.dialog->kind, Dialog::Kind::FieldProps);
  ASSERT_TRUE(c.app.field_drafts->one);
  EXPECT_EQ(c.app.field_drafts->one->full_name, "Text1");
}

TEST(PrepareMenu, RowsFollowTheSelectionAndThePermissions) {
  PrepCanvas c;
  c.set_fields({field("a", {100, 600, 200, 620}), field("b", {300, 600, 400, 620})});
  c.click(c.screen({150, 610}), {}, ui::PointerButton::Secondary);
  c.frame();
  ASSERT_NE(c.h.node("Delete"), nullptr);
  EXPECT_EQ(c.h.node("Align"), nullptr) << "one field: no submenus";
  EXPECT_NE(c.h.node("Properties…"), nullptr);
  EXPECT_NE(c.h.node("Duplicate…"), nullptr);
  c.h.key(ui::Key::Escape);
  c.frame();

  // Selects a, then b, so that the secondary click on b works on two fields and makes b the
  // primary.
  c.click(c.screen({150, 610}));
  c.click(c.screen({350, 610}), {.shift = true});
  c.click(c.screen({350, 610}), {}, ui::PointerButton::Secondary);
  c.frame();
  EXPECT_EQ(c.prep().primary, (FieldPick{"b", 0}));
  ASSERT_NE(c.h.node("Delete selected fields"), nullptr);
  EXPECT_NE(c.h.node("Align"), nullptr);
  EXPECT_NE(c.h.node("Distribute"), nullptr);
  EXPECT_NE(c.h.node("Set Fields to Same Size"), nullptr);
  EXPECT_FALSE(c.h.node("Delete selected fields")->disabled);

  // A click with an edit waiting keeps both, in order.
  c.view().queued_edits.push_back(Edit::DeleteAnnotation{{0, 0}});
  const auto row = c.h.rect_of("Delete selected fields");
  ASSERT_TRUE(row);
  c.click(row->center());
  ASSERT_EQ(c.view().queued_edits.size(), 2u);
  EXPECT_NE(c.view().queued_edits[0].as<Edit::DeleteAnnotation>(), nullptr);
  // Both deletions arrive as one batch, labelled with their number.
  const auto* batch = c.view().queued_edits[1].as<Edit::Batch>();
  ASSERT_NE(batch, nullptr);
  EXPECT_EQ(batch->label, "Delete 2 fields");
  // The selection is emptied, since its picks would name fields that are to be deleted.
  EXPECT_FALSE(c.prep().primary);
}

TEST(PrepareMenu, WithoutMayModifyTheRowsAreDisabled) {
  PrepCanvas c;
  c.set_fields({field("a", {100, 600, 200, 620}), field("b", {300, 600, 400, 620})});
  c.prep().primary = FieldPick{"a", 0};
  c.prep().others = {{"b", 0}};
  canvas::FrameRequests requests;
  canvas::FieldMenuCx cx{c.prep(), *c.doc().fields, c.view().queued_edits, requests, false};
  // The menu is drawn alone on its own harness, with the permission passed as false, so no
  // document with restrictions is needed.
  ui::Harness h;
  h.frame([&](ui::Ui& ui) { canvas::field_menu(ui, cx); });
  ASSERT_NE(h.node("Delete selected fields"), nullptr);
  EXPECT_TRUE(h.node("Delete selected fields")->disabled);
  EXPECT_TRUE(h.node("Duplicate…")->disabled);
  // Properties… stays enabled without the permission, unlike the rows that would change the form.
  EXPECT_FALSE(h.node("Properties…")->disabled);
}

TEST(FieldOverlays, BoxesChipsAndHandles) {
  PrepCanvas c;
  c.set_fields({field("a.b.c", {100, 600, 200, 640}), field("plain", {300, 600, 400, 640}),
                field("other", {100, 300, 200, 340})});
  c.prep().primary = FieldPick{"a.b.c", 0};
  c.prep().others = {{"plain", 0}};
  c.frame();
  const auto painted = [&](std::string_view text) {
    return std::ranges::count_if(c.h.shapes(),
                                 [&](const Shape& s) { return s.kind == Shape::Kind::Text && s.text == text; });
  };
  EXPECT_EQ(painted("c"), 1) << "the chip shows the last part";
  EXPECT_EQ(painted("a.b.c"), 0);
  EXPECT_EQ(painted("plain"), 1);
  EXPECT_EQ(c.count(Shape::Kind::RectStroke, kAccent, 1), 1u) << "the primary's inner outline";
  // The primary has a thin and a thick outline and the other selected field a thick one, which
  // makes one of width 1 and two of width 2.
  EXPECT_EQ(c.count(Shape::Kind::RectStroke, kAccent, 2), 2u) << "its outer outline and the other's";
  EXPECT_EQ(c.count(Shape::Kind::FilledRect, kAccent), 1u) << "the primary's chip";
  // Black marks both "plain", selected but not primary, and "other", not selected at all.
  EXPECT_EQ(c.count(Shape::Kind::FilledRect, kBlack), 2u) << "the others' chips";
  // The handles belong to the primary alone; a second set would make eight.
  EXPECT_EQ(c.count(Shape::Kind::Circle, ui::Color32::white()), 4u) << "four handles";

  // Each box is a button named by its full name; the selected ones say so.
  const ui::AccessNode* primary = c.h.node("a.b.c");
  ASSERT_NE(primary, nullptr);
  EXPECT_EQ(primary->role, ui::Role::Button);
  EXPECT_EQ(primary->selected, true);
  ASSERT_NE(c.h.node("other"), nullptr);
  EXPECT_EQ(c.h.node("other")->selected, false);

  // Highlighting marks required fields in red.
  std::vector<FormField> fields = *c.doc().fields;
  // Bit 2 of the field flags means required. Only "plain" gets it, hence the single red outline
  // below.
  fields[1].flags = 1u << 1;
  c.set_fields(fields);
  c.view().highlight_fields = true;
  c.frame();
  EXPECT_EQ(c.count(Shape::Kind::RectStroke, kRed, 2), 1u);
}

TEST(FieldOverlays, ThousandsOfSmallBoxesTakeAFewDrawCallsSelectedOrNot) {
  // A draw call a box made a real window's frame take a fifth of a second.
  PrepCanvas c;
  c.view().zoom = 0.6f;
  c.frame();
  // Counted before there are fields, so the limits below measure what the boxes add.
  const std::size_t bare = c.h.draw_commands();
  std::vector<FormField> grid;
  for (int f = 0; f < 2000; ++f) {
    // Fifty columns by forty rows, each box 9 by 5 with a gap of 2. The last column ends at 568
    // and the top row at 308, so all lie on the page.
    const double x = 20 + 11 * (f % 50), y = 30 + 7 * (f / 50);
    grid.push_back(field("t" + std::to_string(f), {x, y, x + 9, y + 5}));
  }
  c.set_fields(grid);
  c.frame();
  // Twenty calls for 2000 boxes can only be met if boxes share draw calls.
  EXPECT_LT(c.h.draw_commands(), bare + 20) << "nothing selected";
  c.prep().primary = FieldPick{"t0", 0};
  // Starts at 1 because t0 is already the primary.
  for (int f = 1; f < 2000; ++f) c.prep().others.push_back({"t" + std::to_string(f), 0});
  c.frame();
  EXPECT_LT(c.h.draw_commands(), bare + 20) << "all selected";
}

TEST(PrepareMenu, TheFieldPropertiesCommandOpensThePrimarySelection) {
  // The command as the dispatcher runs it (the recording app only records),
  // then the frame's end, where its request is handled.
  PrepCanvas c(text_fields_pdf({{"one", {100, 600, 200, 640}}, {"two", {300, 600, 400, 640}}}));
  const auto run = [&] {
    // The qualified call skips the recording override. The command only queues its request, so
    // without the drain no dialog would open.
    c.app.TavrelApp::execute("form.field.properties");
    c.app.requests.drain();
  };
  c.app.active = 0;
  c.set_fields({field("one", {100, 600, 200, 640}), field("two", {300, 600, 400, 640})});
  c.frame();
  run();
  EXPECT_FALSE(c.app.dialog) << "nothing is selected";
  c.prep().primary = FieldPick{"two", 0};
  run();
  ASSERT_TRUE(c.app.dialog);
  EXPECT_EQ(c.app.dialog->kind, Dialog::Kind::FieldProps);
  // Removed so that the next check sees the dialog of the next run and not this one.
  c.app.dialog.reset();
  // One further field is enough to switch from the single dialog to the one for several fields.
  c.prep().others = {{"one", 0}};
  run();
  ASSERT_TRUE(c.app.dialog);
  EXPECT_EQ(c.app.dialog->kind, Dialog::Kind::BulkFieldProps);
}

}  // namespace
}  // namespace tavrel::desktop
