// Form preparation's model without a window: the conversions between the
// screen and user space, dragged rectangles and corners, selecting, the
// field tools, arrange, deletion, the frame's selection rule and da_font.
#include <gtest/gtest.h>

#include <any>
#include <cmath>

#include "forms/prepare/prepare.h"

namespace tavrel::desktop::prepare {
namespace {

using engine::Edit;
using engine::FormField;
using forms::author::NewField;

// Builds a field with one widget per rectangle, in the order given, so a rectangle's place in the
// list is the widget index a FieldPick names. Each widget starts on page 0; tests that need
// another page or an on_state set it afterwards.
FormField field(std::string name, std::vector<UserRect> rects, engine::FieldKind kind = engine::FieldKind::Text) {
  FormField f;
  f.name = std::move(name);
  f.kind = kind;
  for (const UserRect& r : rects) {
    engine::FormWidget w;
    w.page = 0;
    w.rect = r;
    f.widgets.push_back(w);
  }
  return f;
}

// The rectangles a batch of "Change field properties" requests sets, by
// field name and widget.
std::vector<std::tuple<std::string, std::size_t, UserRect>> rects_of(const Edit& edit) {
  std::vector<std::tuple<std::string, std::size_t, UserRect>> out;
  // A single request that is not wrapped in a batch gives an empty list.
  const auto* batch = edit.as<Edit::Batch>();
  if (batch == nullptr) return out;
  for (const Edit& e : batch->edits) {
    const auto* set = e.as<Edit::SetFieldProps>();
    // The pointer form of any_cast gives null for another type instead of throwing, so other
    // requests are skipped along with those that set no rectangle.
    const auto* props = set ? std::any_cast<forms::author::FieldProps>(&set->props) : nullptr;
    if (props == nullptr || !props->rect) continue;
    out.emplace_back(set->name, props->rect->first, props->rect->second);
  }
  return out;
}

TEST(PrepareConversions, RoundTripForEveryViewRotationAndPageRotation) {
  for (const std::uint16_t view : {0, 90, 180, 270}) {
    for (const std::uint16_t own : {0, 90, 180, 270}) {
      SCOPED_TRACE(::testing::Message() << "view " << view << ", /Rotate " << own);
      // A quarter turn by /Rotate swaps the sides: the 612 by 792 crop box is then 792 wide and
      // 612 high. The box starts at 10, 20 so that a conversion which forgets its origin fails.
      const bool own_turn = own == 90 || own == 270;
      engine::PageInfo info;
      info.crop_box = {10, 20, 622, 812};
      info.rotation = own;
      info.width = own_turn ? 792 : 612;
      info.height = own_turn ? 612 : 792;
      const std::vector<engine::PageInfo> pages{info};
      // Shown at 150 %, turned by the view.
      const bool view_turn = view == 90 || view == 270;
      // The view's turn swaps the sides once more, so /Rotate 90 in a view turned by 90 is shown
      // upright again, at 918 by 1188.
      const ui::Vec2 shown{(view_turn ? info.height : info.width) * 1.5f,
                           (view_turn ? info.width : info.height) * 1.5f};
      // The rectangle on screen already has the view's turn in it, while the page size beside it
      // has only the page's own.
      const PageXform xform{ui::Rect::from_min_size({40, 30}, shown), {info.width, info.height}, view};

      const UserRect r{100, 600, 244, 622};
      const ui::Rect screen = screen_rect(xform, pages, 0, r);
      // The area is compared because a turn may swap width and height but leaves their product:
      // 144 * 22 * 2.25 = 7128.
      EXPECT_NEAR(screen.width() * screen.height(), 144 * 22 * 1.5 * 1.5, 1) << "the area scales by the zoom";
      const UserRect back = user_rect(xform, pages, 0, screen);
      for (int i = 0; i < 4; ++i) EXPECT_NEAR(back[i], r[i], 0.01) << i;
      // Which corner of the rectangle lands at the top left of the screen depends on both turns,
      // so any of the four will do. With no turn it is 100, 622, since y goes up on the page and
      // down on screen.
      const UserPoint corner = to_user(xform, pages, 0, screen.min);
      EXPECT_TRUE((std::abs(corner[0] - 100) < 0.01 || std::abs(corner[0] - 244) < 0.01) &&
                  (std::abs(corner[1] - 600) < 0.01 || std::abs(corner[1] - 622) < 0.01));
    }
  }
}

TEST(PrepareDrag, MovesResizesAndFlipsPastTheOppositeCorner) {
  const ui::Rect r{{100, 100}, {200, 150}};
  struct Case {
    Drag drag;
    ui::Vec2 delta;
    ui::Rect want;
  };
  // The two flags of Resize are left and top, and the edges they don't name stay put. {false,
  // true} by -20, 20 thus moves the right edge from 200 to 180 and the top from 100 to 120. In the
  // flipped case left becomes 230 and top 180, and the edges are then put in order so that min
  // stays below max. Marquee and Place don't touch the rectangle.
  const Case cases[] = {
      {{Drag::Move{}}, {10, -5}, {{110, 95}, {210, 145}}},
      {{Drag::Resize{true, true}}, {10, 5}, {{110, 105}, {200, 150}}},
      {{Drag::Resize{false, false}}, {10, 5}, {{100, 100}, {210, 155}}},
      {{Drag::Resize{false, true}}, {-20, 20}, {{100, 120}, {180, 150}}},
      // The top-left corner dragged past the bottom-right one.
      {{Drag::Resize{true, true}}, {130, 80}, {{200, 150}, {230, 180}}},
      {{Drag::Marquee{{0, 0}}}, {50, 50}, r},
      {{Drag::Place{{0, 0}}}, {50, 50}, r},
  };
  for (const Case& c : cases) {
    const ui::Rect got = dragged(r, c.drag, c.delta);
    EXPECT_EQ(got.min, c.want.min);
    EXPECT_EQ(got.max, c.want.max);
  }
}

TEST(PrepareDrag, CornersWithinSixPointsInTheirOrder) {
  const ui::Rect r{{100, 100}, {200, 150}};
  const auto corner = [&](ui::Vec2 at) { return corner_at(r, at); };
  // Exactly 6 points away still counts; 6.1 does not.
  ASSERT_TRUE(corner({106, 100}));
  EXPECT_TRUE(corner({106, 100})->left && corner({106, 100})->top);
  EXPECT_FALSE(corner({106.1f, 100}));
  // A corner can also be caught from outside the rectangle, here 3 to the right and 4 above.
  EXPECT_TRUE(!corner({203, 96})->left && corner({203, 96})->top);
  EXPECT_TRUE(corner({98, 152})->left && !corner({98, 152})->top);
  EXPECT_TRUE(!corner({199, 149})->left && !corner({199, 149})->top);
  EXPECT_FALSE(corner({150, 125}));
  // A rectangle small enough for a point near all four: the first wins.
  const ui::Rect tiny{{0, 0}, {4, 4}};
  // The point is equally far from all four corners, so only the order in which they are tried
  // decides.
  const auto hit = corner_at(tiny, {2, 2});
  ASSERT_TRUE(hit);
  EXPECT_TRUE(hit->left && hit->top);
}

TEST(PrepareSelection, TogglesPromotesAndNamesEachFieldOnce) {
  PrepareView v;
  const FieldPick a{"a", 0}, b{"b", 0}, b1{"b", 1}, c{"c", 0};
  v.select(a, true);
  EXPECT_EQ(v.primary, a) << "add without a primary selects";
  // b is added through two of its widgets. The selection holds both picks, but names() gives the
  // field once.
  v.select(b, true);
  v.select(b1, true);
  v.select(c, true);
  EXPECT_EQ(v.names(), (std::vector<std::string>{"a", "b", "c"}));
  // Only this widget's pick goes; b's other widget stays selected.
  v.select(b1, true);
  EXPECT_EQ(v.others, (std::vector<FieldPick>{b, c})) << "a selected other is removed";
  v.select(a, true);
  EXPECT_EQ(v.primary, b) << "removing the primary promotes the first other";
  EXPECT_EQ(v.others, (std::vector<FieldPick>{c}));
  // Without add, the pick replaces the whole selection, others included.
  v.select(a, false);
  EXPECT_EQ(v.primary, a);
  EXPECT_TRUE(v.others.empty());
  v.select(a, true);
  EXPECT_FALSE(v.primary) << "the only one removed leaves nothing";

  // A marquee's cancel brings back the selection it began from.
  v.primary = c;
  // The saved selection is one flat list: on cancel its first entry becomes the primary again and
  // the rest the others.
  v.marquee_base = std::vector<FieldPick>{a, b};
  v.drag = Drag{Drag::Marquee{{1, 1}}};
  cancel_marquee(v);
  EXPECT_EQ(v.primary, a);
  EXPECT_EQ(v.others, (std::vector<FieldPick>{b}));
  EXPECT_FALSE(v.drag);
  EXPECT_FALSE(v.marquee_base);
  EXPECT_TRUE(v.hold_until_release);

  // Select all takes the current page's widgets in walk order.
  std::vector<FormField> fields{field("x", {{0, 0, 1, 1}, {0, 0, 1, 1}}), field("y", {{0, 0, 1, 1}})};
  // With x's first widget on page 1, page 0 begins with x's widget 1, which shows that picks keep
  // the index within the field and are not renumbered per page.
  fields[0].widgets[0].page = 1;
  select_all(v, fields, 0);
  EXPECT_EQ(v.primary, (FieldPick{"x", 1}));
  EXPECT_EQ(v.others, (std::vector<FieldPick>{{"y", 0}}));
  // A page without widgets clears the selection rather than leaving the earlier one.
  select_all(v, fields, 3);
  EXPECT_FALSE(v.primary);
  EXPECT_TRUE(v.others.empty());
}

TEST(PrepareSelection, TheFrameSelectsAPlacedFieldAndDropsAVanishedPrimary) {
  std::vector<FormField> fields{field("Text1", {{0, 0, 1, 1}}),
                                field("Group1", {{0, 0, 1, 1}, {0, 0, 1, 1}}, engine::FieldKind::Radio)};
  PrepareView v;
  v.others = {{"Text1", 0}};
  // pending_new is compared with the length of the field list: 1 against the 2 fields here means
  // that one was added.
  v.pending_new = 1;
  begin_frame(v, fields);
  EXPECT_EQ(v.primary, (FieldPick{"Group1", 0})) << "the list grew: its last field";
  // Selecting the new field leaves the others as they were.
  EXPECT_EQ(v.others.size(), 1u);
  // The mark is used up by one frame; if it stayed, later frames would go on changing the
  // selection.
  EXPECT_FALSE(v.pending_new);
  // Now the count equals the list's length, so no field was added and the new button must be a
  // further widget of a group.
  v.pending_new = 2;
  begin_frame(v, fields);
  EXPECT_EQ(v.primary, (FieldPick{"Group1", 1})) << "a button joined the group: its last widget";
  // Group1 has widgets 0 and 1, so index 2 names nothing although the field itself still exists.
  v.primary = FieldPick{"Group1", 2};
  begin_frame(v, fields);
  EXPECT_FALSE(v.primary);
}

TEST(PrepareTools, CommandsDefaultSizesAndNewFields) {
  struct Case {
    std::string_view command;
    std::array<double, 2> size;
    std::size_t kind;  // the NewField alternative
  };
  // The last number is the position of the alternative in NewField's variant, so reordering those
  // alternatives breaks this table.
  const Case cases[] = {
      {"form.add.text", {144, 22}, 0},   {"form.add.checkbox", {14, 14}, 2}, {"form.add.radio", {14, 14}, 3},
      {"form.add.combo", {144, 22}, 4},  {"form.add.list", {144, 54}, 5},    {"form.add.button", {72, 22}, 6},
      {"form.add.image", {144, 108}, 7}, {"form.add.date", {108, 22}, 1},    {"form.add.signature", {180, 36}, 8}};
  for (const Case& c : cases) {
    const auto tool = FieldTool::from_command(c.command);
    ASSERT_TRUE(tool) << c.command;
    EXPECT_EQ(tool->default_size(), c.size) << c.command;
    EXPECT_EQ(tool->new_field(nullptr).kind.index(), c.kind) << c.command;
  }
  // Commands match exactly: neither a capital letter nor a trailing space is forgiven.
  EXPECT_FALSE(FieldTool::from_command("form.add.Text"));
  EXPECT_FALSE(FieldTool::from_command("form.add.text "));
  // The canvas index follows the tools' own order, not that of the NewField alternatives: List is
  // 3 here and 5 in the table above.
  EXPECT_EQ(FieldTool::from_canvas({CanvasTool::Kind::FormField, 3}), FieldTool{FieldTool::Kind::List});
  // Nine tools take the indices 0 to 8, so 9 is the first one out of range.
  EXPECT_FALSE(FieldTool::from_canvas({CanvasTool::Kind::FormField, 9}));
  EXPECT_FALSE(FieldTool::from_canvas(CanvasTool::select()));
  const NewField text = FieldTool{FieldTool::Kind::Text}.new_field(nullptr);
  EXPECT_FALSE(std::get<NewField::Text>(text.kind).multiline);
}

TEST(PrepareTools, ARadioButtonJoinsTheSelectedGroupWithTheFirstFreeChoice) {
  FormField group = field("Group1", {{0, 0, 1, 1}, {0, 0, 1, 1}}, engine::FieldKind::Radio);
  group.widgets[0].on_state = "Choice1";
  group.widgets[1].on_state = "Choice3";
  const FieldTool radio{FieldTool::Kind::Radio};
  const auto joined = std::get<NewField::Radio>(radio.new_field(&group).kind);
  // Choice1 and Choice3 are taken, so the gap between them is filled. Counting the widgets and
  // adding one would give Choice3 a second time.
  EXPECT_EQ(joined.export_value, "Choice2");
  EXPECT_EQ(joined.group, "Group1");
  group.widgets[0].on_state = "Choice2";
  EXPECT_EQ(std::get<NewField::Radio>(radio.new_field(&group).kind).export_value, "Choice1");
  // A selected field that is not a radio group can't be joined, so the button starts a group of
  // its own with no group name given.
  const FormField text = field("Text1", {{0, 0, 1, 1}});
  const auto fresh = std::get<NewField::Radio>(radio.new_field(&text).kind);
  EXPECT_EQ(fresh.export_value, "Choice1");
  EXPECT_FALSE(fresh.group);
}

TEST(PrepareArrange, OperationsMoveTheOthersAndSendOnlyChanges) {
  // The primary p at x 100..200, y 500..520; a and b elsewhere.
  const std::vector<FormField> fields{field("p", {{100, 500, 200, 520}}), field("a", {{10, 400, 40, 410}}),
                                      field("b", {{300, 600, 380, 640}, {0, 0, 5, 5}})};
  const FieldPick p{"p", 0};
  // "gone" stands between two real fields to show that a pick without a field is skipped and does
  // not end the work on the rest.
  const std::vector<FieldPick> others{{"a", 0}, {"gone", 0}, {"b", 0}};
  struct Case {
    ArrangeOp op;
    std::string label;
    UserRect a, b;
  };
  // Rectangles are left, bottom, right, top with y going up. Aligning keeps each size: for Right,
  // b is 80 wide and ends at p's 200, so it starts at 120. Centring uses p's middle, 150 across
  // and 510 up. Matching keeps the left and top edges: at p's height of 20, a keeps its top at 410
  // and its bottom drops to 390.
  const Case cases[] = {
      {ArrangeOp::Left, "Align fields", {100, 400, 130, 410}, {100, 600, 180, 640}},
      {ArrangeOp::Right, "Align fields", {170, 400, 200, 410}, {120, 600, 200, 640}},
      {ArrangeOp::Top, "Align fields", {10, 510, 40, 520}, {300, 480, 380, 520}},
      {ArrangeOp::Bottom, "Align fields", {10, 500, 40, 510}, {300, 500, 380, 540}},
      {ArrangeOp::CentreHorizontally, "Align fields", {135, 400, 165, 410}, {110, 600, 190, 640}},
      {ArrangeOp::CentreVertically, "Align fields", {10, 505, 40, 515}, {300, 490, 380, 530}},
      {ArrangeOp::SameWidth, "Match field sizes", {10, 400, 110, 410}, {300, 600, 400, 640}},
      {ArrangeOp::SameHeight, "Match field sizes", {10, 390, 40, 410}, {300, 620, 380, 640}},
      {ArrangeOp::SameSize, "Match field sizes", {10, 390, 110, 410}, {300, 620, 400, 640}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.op));
    const auto edit = arrange(fields, p, others, c.op);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->as<Edit::Batch>()->label, c.label);
    const auto rects = rects_of(*edit);
    ASSERT_EQ(rects.size(), 2u) << "the missing field is skipped";
    // The requests follow the order of the others, and each names the widget picked: b's second
    // widget gets no request.
    EXPECT_EQ(rects[0], std::make_tuple(std::string("a"), std::size_t{0}, c.a));
    EXPECT_EQ(rects[1], std::make_tuple(std::string("b"), std::size_t{0}, c.b));
  }

  // Already aligned: nothing; a primary that is gone: nothing.
  const std::vector<FormField> aligned{field("p", {{100, 500, 200, 520}}), field("a", {{100, 400, 130, 410}})};
  // a already starts at 100, so there is no change to send and no edit at all, not an empty batch.
  EXPECT_FALSE(arrange(aligned, p, std::vector<FieldPick>{{"a", 0}}, ArrangeOp::Left));
  // The field p exists but has no widget 1, which counts as a primary that is gone.
  EXPECT_FALSE(arrange(aligned, {"p", 1}, std::vector<FieldPick>{{"a", 0}}, ArrangeOp::Left));
  EXPECT_FALSE(arrange(aligned, p, std::vector<FieldPick>{{"gone", 0}}, ArrangeOp::Left));
}

TEST(PrepareArrange, DistributionNeedsThreeAndEvensTheGaps) {
  const std::vector<FormField> fields{field("p", {{100, 500, 120, 520}}), field("a", {{0, 700, 10, 710}}),
                                      field("b", {{400, 100, 440, 110}})};
  const FieldPick p{"p", 0};
  EXPECT_FALSE(arrange(fields, p, std::vector<FieldPick>{{"a", 0}}, ArrangeOp::DistributeHorizontally));
  // The picks are given out of order on purpose: the places on the page decide the sequence, not
  // the selection.
  const std::vector<FieldPick> both{{"b", 0}, {"a", 0}};
  // Widths 10, 20, 40 over 0..440: gaps of 185; sorted a, p, b.
  const auto across = arrange(fields, p, both, ArrangeOp::DistributeHorizontally);
  ASSERT_TRUE(across);
  EXPECT_EQ(across->as<Edit::Batch>()->label, "Distribute fields");
  const auto moved = rects_of(*across);
  ASSERT_EQ(moved.size(), 1u) << "only the primary moves";
  // The outer fields hold still and share the free space: (440 - 70) / 2 = 185. p starts at 10 +
  // 185 = 195 and ends at 215, and another 185 reaches b at 400.
  EXPECT_EQ(moved[0], std::make_tuple(std::string("p"), std::size_t{0}, UserRect{195, 500, 215, 520}));
  // Heights 10, 20, 10 from 710 down to 100: gaps of 285; sorted a, p, b.
  const auto down = arrange(fields, p, both, ArrangeOp::DistributeVertically);
  ASSERT_TRUE(down);
  const auto lowered = rects_of(*down);
  ASSERT_EQ(lowered.size(), 1u);
  // Downwards from a's bottom edge: 700 - 285 = 415 is p's new top and 395 its bottom, and 395 -
  // 285 = 110 is b's top.
  EXPECT_EQ(lowered[0], std::make_tuple(std::string("p"), std::size_t{0}, UserRect{100, 395, 120, 415}));
}

TEST(PrepareDelete, OneRequestPerFieldNotPerWidget) {
  PrepareView v;
  EXPECT_FALSE(delete_selected(v));
  // g is selected through both of its widgets. Deleting works on whole fields, so it must be named
  // once; a second request would be for a field already deleted.
  v.primary = FieldPick{"g", 1};
  v.others = {{"t", 0}, {"g", 0}};
  const auto edit = delete_selected(v);
  ASSERT_TRUE(edit);
  const auto* batch = edit->as<Edit::Batch>();
  ASSERT_NE(batch, nullptr);
  // The label counts fields, not the three picks, and the primary's field comes first.
  EXPECT_EQ(batch->label, "Delete 2 fields");
  ASSERT_EQ(batch->edits.size(), 2u);
  EXPECT_EQ(batch->edits[0].as<Edit::DeleteField>()->name, "g");
  EXPECT_EQ(batch->edits[1].as<Edit::DeleteField>()->name, "t");
  // The selection is emptied as the request is made, so no pick is left pointing at a deleted
  // field.
  EXPECT_FALSE(v.primary);
  EXPECT_TRUE(v.others.empty());
  v.primary = FieldPick{"t", 0};
  const auto one = delete_selected(v);
  // One field gives a plain DeleteField without a batch around it.
  ASSERT_TRUE(one && one->as<Edit::DeleteField>());
  EXPECT_EQ(one->as<Edit::DeleteField>()->name, "t");
}

TEST(PrepareDaFont, TheFontBeforeTheLastTf) {
  // The font is the word two places before the last Tf, with its leading slashes removed and a tab
  // counting as a space. Without a Tf the answer is Helv, as for "0 g" and the empty string. "12
  // Tf" has a Tf but no word where the font belongs, which gives an empty name and not the
  // default.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/Helv 12 Tf 0 g", "Helv"},         {"0 g", "Helv"},      {"12 Tf", ""}, {"", "Helv"},
      {"//Cour 9 Tf /TiRo\t0 Tf", "TiRo"}, {"Tf /F1 1 Tf", "F1"}};
  for (const auto& [da, font] : cases) EXPECT_EQ(da_font(da), font) << da;
}

}  // namespace
}  // namespace tavrel::desktop::prepare
