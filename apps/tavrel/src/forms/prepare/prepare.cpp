// Form preparation's model: selection, field tools, conversions, arrange,
// deletion, and one page's pointer input.
#include "forms/prepare/prepare.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <functional>
#include <ranges>
#include <unordered_set>
#include <utility>

#include "ui/i18n.h"

namespace tavrel::desktop::prepare {
namespace {

namespace i18n = ui::i18n;
using engine::Edit;
using engine::FormField;
using forms::author::NewField;

// Distance on the screen from a corner of the primary widget within which a press grabs that
// corner; it reaches outside the widget as well as into it.
constexpr float kCornerReach = 6;
// A move or resize that ends less than this far from its press, measured on the screen, writes no
// edit.
constexpr float kMinMove = 1;
// Both sides of a drawn box must be at least this long on the screen; a 40 by 3 box counts as a
// click and gets the tool's default size.
constexpr float kMinPlace = 4;
// How far a press moves before it is a drag rather than a click.
constexpr float kDragSlop = 2;
// Arrangement recomputes edges in floating point, so an edge that differs by no more than this
// counts as unmoved.
constexpr double kRectEpsilon = 0.000001;

// The position of an id is the numeric value of its FieldTool::Kind, because from_command casts
// the index. A reordering here has to be matched in the enum and in kDefaultSizes.
constexpr std::array<std::string_view, 9> kCommands = {"form.add.text",  "form.add.checkbox", "form.add.radio",
                                                       "form.add.combo", "form.add.list",     "form.add.button",
                                                       "form.add.image", "form.add.date",     "form.add.signature"};
// Width and height by Kind, in the units of the page's own width; place_default scales them to the
// screen.
constexpr std::array<std::array<double, 2>, 9> kDefaultSizes = {
    {{144, 22}, {14, 14}, {14, 14}, {144, 22}, {144, 54}, {72, 22}, {144, 108}, {108, 22}, {180, 36}}};

// Sets nothing but the rectangle in the props. The widget index goes with it because one field can
// have several widgets, each with its own rectangle.
Edit rect_edit(const std::string& name, std::size_t widget, const UserRect& rect) {
  forms::author::FieldProps props;
  props.rect = std::pair{widget, forms::Rect{rect}};
  return Edit::SetFieldProps{name, std::move(props)};
}

// Edges count as part of both rectangles, so a marquee that merely touches a widget, or has no
// width at all, still meets it.
bool meets(const ui::Rect& a, const ui::Rect& b) {
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y;
}

// Puts the corners in order whichever way the drag went: (50, 80) and (20, 100) give min (20, 80)
// and max (50, 100).
ui::Rect spanned(ui::Vec2 a, ui::Vec2 b) {
  return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

ui::Vec2 clamp_into(ui::Vec2 p, const ui::Rect& r) {
  return {std::clamp(p.x, r.min.x, r.max.x), std::clamp(p.y, r.min.y, r.max.y)};
}

// The primary goes first because restore() makes the first key the primary again.
std::vector<FieldPick> whole_selection(const PrepareView& view) {
  std::vector<FieldPick> out;
  if (view.primary) out.push_back(*view.primary);
  out.insert(out.end(), view.others.begin(), view.others.end());
  return out;
}

// Replaces the selection with `keys`: the first becomes the primary, the rest keep their order,
// and an empty list leaves nothing selected.
void restore(PrepareView& view, std::vector<FieldPick> keys) {
  view.primary.reset();
  view.others.clear();
  if (keys.empty()) return;
  view.primary = std::move(keys.front());
  view.others.assign(std::make_move_iterator(keys.begin() + 1), std::make_move_iterator(keys.end()));
}

// The widgets of `page` in walk order, with their keys.
template <typename F>
void each_widget_on(std::span<const FormField> fields, std::size_t page, F&& f) {
  // The order matters to callers: the pointer hit test takes the first widget that contains the
  // point, and select_all makes the first one the primary.
  for (const FormField& field : fields) {
    for (std::size_t i = 0; i < field.widgets.size(); ++i) {
      if (field.widgets[i].page == page) f(FieldPick{field.name, i}, field.widgets[i]);
    }
  }
}

}  // namespace

// --- Selection ---

void PrepareView::select(const FieldPick& key, bool add) {
  // Without a primary there is nothing to add to, so the key starts a fresh selection even when
  // `add` is set.
  if (!add || !primary) {
    primary = key;
    others.clear();
    return;
  }
  // Adding the primary again takes it out. The first of the others moves up, so that a selection
  // with widgets left in it still has the primary that arranging and resizing work from.
  if (*primary == key) {
    if (others.empty()) {
      primary.reset();
    } else {
      primary = std::move(others.front());
      others.erase(others.begin());
    }
    return;
  }
  if (const auto it = std::ranges::find(others, key); it != others.end()) {
    others.erase(it);
  } else {
    others.push_back(key);
  }
}

std::vector<std::string> PrepareView::names() const {
  std::vector<std::string> out;
  // Views of this selection's own names: a marquee selects thousands.
  std::unordered_set<std::string_view> seen;
  // Two selected widgets of one field give its name once, so deletion does not ask for the same
  // field twice. The set decides what is new, while the vector keeps selection order with the
  // primary's name first.
  const auto add = [&](const FieldPick& key) {
    if (seen.insert(key.name).second) out.push_back(key.name);
  };
  if (primary) add(*primary);
  for (const FieldPick& key : others) add(key);
  return out;
}

// A sorted snapshot for testing many widgets against a large selection by binary search, where
// PrepareView::selected scans the list on each call. Widgets selected after construction are not
// found.
SelectedLookup::SelectedLookup(const PrepareView& view) {
  widgets_.reserve(view.others.size() + 1);
  if (view.primary) widgets_.emplace_back(view.primary->name, view.primary->widget);
  for (const FieldPick& key : view.others) widgets_.emplace_back(key.name, key.widget);
  std::ranges::sort(widgets_);
}

bool SelectedLookup::contains(std::string_view name, std::size_t widget) const {
  return std::ranges::binary_search(widgets_, std::pair{name, widget});
}

bool PrepareView::selected(const FieldPick& key) const {
  return primary == key || std::ranges::find(others, key) != others.end();
}

void PrepareView::clear() {
  primary.reset();
  others.clear();
}

const FormField* field_of(std::span<const FormField> fields, std::string_view name) {
  const auto it = std::ranges::find(fields, name, &FormField::name);
  return it == fields.end() ? nullptr : &*it;
}

// Keys are a name and an index, so they can outlive what they point at. Null covers both a field
// that is gone and an index past its remaining widgets; callers must test for it.
const engine::FormWidget* widget_of(std::span<const FormField> fields, const FieldPick& key) {
  const FormField* field = field_of(fields, key.name);
  if (field == nullptr || key.widget >= field->widgets.size()) return nullptr;
  return &field->widgets[key.widget];
}

void select_all(PrepareView& view, std::span<const FormField> fields, std::size_t page) {
  std::vector<FieldPick> keys;
  each_widget_on(fields, page, [&](FieldPick key, const engine::FormWidget&) { keys.push_back(std::move(key)); });
  restore(view, std::move(keys));
}

// The button is still down when a marquee is cancelled. hold_until_release makes page_input
// swallow the rest of that press, which would otherwise go on as new input. The selection goes
// back to what it was before the marquee, if that was recorded.
void cancel_marquee(PrepareView& view) {
  view.drag.reset();
  view.hold_until_release = true;
  if (auto base = std::exchange(view.marquee_base, std::nullopt)) restore(view, std::move(*base));
}

// Deletes whole fields: one selected widget is enough to remove its field with the widgets that
// are not selected. The names are collected before the selection is cleared, since they come from
// it. A single field gives a plain edit, several give one batch with a counted label.
std::optional<Edit> delete_selected(PrepareView& view) {
  if (!view.primary) return std::nullopt;
  std::vector<std::string> names = view.names();
  view.clear();
  if (names.size() == 1) return Edit::DeleteField{std::move(names[0])};
  Edit::Batch batch{i18n::fmt(i18n::t("Delete {n} fields"), {{"n", std::to_string(names.size())}}), {}};
  for (std::string& name : names) batch.edits.emplace_back(Edit::DeleteField{std::move(name)});
  return Edit(std::move(batch));
}

// Selects what the last placement created. pending_new holds the field count from before the edit,
// and taking it out makes this happen once. With 4 fields before and 5 now, the last field becomes
// the primary. This relies on new fields being appended.
void begin_frame(PrepareView& view, std::span<const FormField> fields) {
  if (const auto before = std::exchange(view.pending_new, std::nullopt)) {
    if (fields.size() > *before) {
      view.primary = FieldPick{fields.back().name, 0};
    } else if (view.primary) {
      // A radio button joined the primary's group: it is that group's last.
      const FormField* field = field_of(fields, view.primary->name);
      if (field != nullptr && !field->widgets.empty()) view.primary->widget = field->widgets.size() - 1;
    }
  }
  // The field may have been deleted, or have lost widgets, since the last frame. Dropping the key
  // here keeps later steps from working on a widget that no longer exists.
  if (view.primary && widget_of(fields, *view.primary) == nullptr) view.primary.reset();
}

// --- Field tools ---

std::optional<FieldTool> FieldTool::from_command(std::string_view id) {
  for (std::size_t i = 0; i < kCommands.size(); ++i) {
    if (kCommands[i] == id) return FieldTool{static_cast<Kind>(i)};
  }
  return std::nullopt;
}

// The canvas tool carries an index into kFieldTools, checked before use. The name found there is
// appended to the command prefix, so both ways of choosing a tool end in the same table.
std::optional<FieldTool> FieldTool::from_canvas(const CanvasTool& tool) {
  if (tool.kind != CanvasTool::Kind::FormField || tool.choice >= kFieldTools.size()) return std::nullopt;
  return from_command(std::string("form.add.") + std::string(kFieldTools[tool.choice]));
}

NewField FieldTool::new_field(const FormField* primary) const {
  switch (kind) {
    case Kind::Text: return {NewField::Text{false}};
    case Kind::CheckBox: return {NewField::CheckBox{}};
    case Kind::Radio: {
      // A radio button joins the primary's group when the primary is a radio field; otherwise it
      // starts a group of its own.
      if (primary == nullptr || primary->kind != engine::FieldKind::Radio) return {NewField::Radio{"Choice1", {}}};
      // Takes the lowest free number, because the buttons of a group are told apart by their on
      // state: with Choice1 and Choice3 present the new one is Choice2. The loop ends because the
      // group has finitely many widgets.
      for (std::size_t n = 1;; ++n) {
        std::string value = "Choice" + std::to_string(n);
        const bool taken =
            std::ranges::any_of(primary->widgets, [&](const engine::FormWidget& w) { return w.on_state == value; });
        if (!taken) return {NewField::Radio{std::move(value), primary->name}};
      }
    }
    case Kind::Combo: return {NewField::Combo{{}, false}};
    case Kind::List: return {NewField::List{{}, false}};
    case Kind::Button: return {NewField::Button{""}};
    case Kind::Image: return {NewField::Image{}};
    case Kind::Date: return {NewField::Date{}};
    case Kind::Signature: return {NewField::Signature{}};
  }
  return {NewField::Text{false}};
}

std::array<double, 2> FieldTool::default_size() const { return kDefaultSizes[static_cast<std::size_t>(kind)]; }

// --- Conversions ---

UserPoint to_user(const PageXform& xform, std::span<const engine::PageInfo> pages, std::size_t page, ui::Vec2 point) {
  return crop::to_user(xform, pages, page, point);
}

UserRect user_rect(const PageXform& xform, std::span<const engine::PageInfo> pages, std::size_t page,
                   const ui::Rect& screen) {
  // Opposite screen corners need not map to the lower left and upper right in page space, as the
  // vertical axis can flip and the page can be turned. Taking min and max restores the order left,
  // bottom, right, top.
  const UserPoint a = to_user(xform, pages, page, screen.min);
  const UserPoint b = to_user(xform, pages, page, screen.max);
  return {std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[0], b[0]), std::max(a[1], b[1])};
}

ui::Rect screen_rect(const PageXform& xform, std::span<const engine::PageInfo> pages, std::size_t page,
                     const UserRect& rect) {
  return xform.user_rect(pages, page,
                         {static_cast<float>(rect[0]), static_cast<float>(rect[1]), static_cast<float>(rect[2]),
                          static_cast<float>(rect[3])});
}

// A move shifts both corners, a resize shifts the two edges that meet at the grabbed corner.
// Dragging past the opposite edge turns the rectangle over instead of giving a negative size: 100
// to 150 with its left edge moved by 70 becomes 150 to 170. Other drags leave it unchanged.
ui::Rect dragged(const ui::Rect& rect, const Drag& drag, ui::Vec2 delta) {
  if (std::holds_alternative<Drag::Move>(drag.value)) return {rect.min + delta, rect.max + delta};
  const auto* resize = std::get_if<Drag::Resize>(&drag.value);
  if (resize == nullptr) return rect;
  ui::Vec2 a = rect.min;
  ui::Vec2 b = rect.max;
  (resize->left ? a.x : b.x) += delta.x;
  (resize->top ? a.y : b.y) += delta.y;
  return spanned(a, b);
}

// On a widget so small that several corners are in reach, the first in this list wins, beginning
// with the top left.
std::optional<Drag::Resize> corner_at(const ui::Rect& rect, ui::Vec2 at) {
  const std::array<std::pair<ui::Vec2, Drag::Resize>, 4> corners{{
      {{rect.min.x, rect.min.y}, {true, true}},
      {{rect.max.x, rect.min.y}, {false, true}},
      {{rect.min.x, rect.max.y}, {true, false}},
      {{rect.max.x, rect.max.y}, {false, false}},
  }};
  for (const auto& [point, corner] : corners) {
    if (std::hypot(point.x - at.x, point.y - at.y) <= kCornerReach) return corner;
  }
  return std::nullopt;
}

// --- Arrange ---

std::optional<Edit> arrange(std::span<const FormField> fields, const FieldPick& primary,
                            std::span<const FieldPick> others, ArrangeOp op) {
  // The primary is the reference the others are arranged by. Nothing is returned when it has no
  // widget, when no other key resolves, or when no rectangle would change.
  const engine::FormWidget* reference = widget_of(fields, primary);
  if (reference == nullptr) return std::nullopt;
  const UserRect p = reference->rect;
  struct Item {
    FieldPick key;
    UserRect rect;
    UserRect before;
  };
  std::vector<Item> items;
  for (const FieldPick& key : others) {
    // Keeps the rectangle twice, one copy to work on and one to compare with at the end. Keys that
    // no longer resolve are skipped.
    if (const engine::FormWidget* w = widget_of(fields, key)) items.push_back({key, w->rect, w->rect});
  }
  if (items.empty()) return std::nullopt;

  std::string_view label = "Align fields";
  const double pcx = (p[0] + p[2]) / 2;
  const double pcy = (p[1] + p[3]) / 2;
  // Width and height are measured before the rule runs, so a rule may overwrite the edges in any
  // order and still keep the size.
  const auto each = [&](auto rule) {
    for (Item& item : items) {
      const double w = item.rect[2] - item.rect[0];
      const double h = item.rect[3] - item.rect[1];
      rule(item.rect, w, h);
    }
  };
  // Rectangles are left, bottom, right, top with y growing upwards. Aligning left to a primary at
  // 100 takes a widget from 30 to 80 and puts it at 100 to 150: the near edge is copied and the
  // far one follows from the old width.
  switch (op) {
    case ArrangeOp::Left: each([&](UserRect& r, double w, double) { r[0] = p[0], r[2] = p[0] + w; }); break;
    case ArrangeOp::Right: each([&](UserRect& r, double w, double) { r[2] = p[2], r[0] = p[2] - w; }); break;
    case ArrangeOp::Top: each([&](UserRect& r, double, double h) { r[3] = p[3], r[1] = p[3] - h; }); break;
    case ArrangeOp::Bottom: each([&](UserRect& r, double, double h) { r[1] = p[1], r[3] = p[1] + h; }); break;
    case ArrangeOp::CentreHorizontally:
      each([&](UserRect& r, double w, double) { r[0] = pcx - w / 2, r[2] = pcx + w / 2; });
      break;
    case ArrangeOp::CentreVertically:
      each([&](UserRect& r, double, double h) { r[1] = pcy - h / 2, r[3] = pcy + h / 2; });
      break;
    case ArrangeOp::SameWidth:
    case ArrangeOp::SameHeight:
    case ArrangeOp::SameSize: {
      label = "Match field sizes";
      // A new width keeps the left edge and a new height keeps the top edge, so a resized widget
      // stays put at its top left corner.
      const bool width = op != ArrangeOp::SameHeight;
      const bool height = op != ArrangeOp::SameWidth;
      each([&](UserRect& r, double, double) {
        if (width) r[2] = r[0] + (p[2] - p[0]);
        if (height) r[1] = r[3] - (p[3] - p[1]);
      });
      break;
    }
    case ArrangeOp::DistributeHorizontally:
    case ArrangeOp::DistributeVertically: {
      label = "Distribute fields";
      // The primary takes part here like the others and may be moved itself. Two widgets have no
      // gap to even out, hence the minimum of three.
      items.push_back({primary, p, p});
      if (items.size() < 3) return std::nullopt;
      const bool across = op == ArrangeOp::DistributeHorizontally;
      if (across) {
        // strong_order gives a total order over doubles, which the sort needs even for odd values
        // such as NaN. Being stable, it leaves widgets with equal edges in selection order.
        std::ranges::stable_sort(
            items, [](const Item& a, const Item& b) { return std::strong_order(a.rect[0], b.rect[0]) < 0; });
      } else {
        // Compared the other way round, so the highest top edge comes first and the walk below
        // goes down the page.
        std::ranges::stable_sort(
            items, [](const Item& a, const Item& b) { return std::strong_order(b.rect[3], a.rect[3]) < 0; });
      }
      double sizes = 0;
      for (const Item& item : items) sizes += across ? item.rect[2] - item.rect[0] : item.rect[3] - item.rect[1];
      const double span =
          across ? items.back().rect[2] - items.front().rect[0] : items.front().rect[3] - items.back().rect[1];
      // Spreads what is left between the outer edges evenly. Widgets 20 wide at 0, 30 and 100 span
      // 120 and fill 60, so the gap is 30 and they land at 0, 50 and 100. When the sizes exceed
      // the span the gap is negative and the widgets overlap evenly.
      const double gap = (span - sizes) / static_cast<double>(items.size() - 1);
      double at = across ? items.front().rect[0] : items.front().rect[3];
      for (Item& item : items) {
        UserRect& r = item.rect;
        if (across) {
          const double w = r[2] - r[0];
          r[0] = at, r[2] = at + w;
          at = r[2] + gap;
        } else {
          const double h = r[3] - r[1];
          r[3] = at, r[1] = at - h;
          at = r[1] - gap;
        }
      }
      break;
    }
  }

  Edit::Batch batch{std::string(i18n::t(label)), {}};
  for (const Item& item : items) {
    // Widgets already in place get no edit, and if that leaves the batch empty the whole operation
    // yields nothing.
    const bool changed = std::ranges::any_of(
        std::views::iota(0, 4), [&](int i) { return std::abs(item.rect[i] - item.before[i]) > kRectEpsilon; });
    if (changed && widget_of(fields, item.key) != nullptr) {
      batch.edits.push_back(rect_edit(item.key.name, item.key.widget, item.rect));
    }
  }
  if (batch.edits.empty()) return std::nullopt;
  return Edit(std::move(batch));
}

// --- Page input ---

namespace {

// A press held on its page: a drag once it moves, a click on release.
bool pressed_step(const PageInput& in, const ui::InputState& input, bool released, PageInputResult& out,
                  const std::function<std::optional<FieldPick>(ui::Vec2)>& widget_at,
                  const std::function<std::optional<Drag::Resize>(ui::Vec2)>& primary_corner) {
  PrepareView& v = in.view;
  // Copied because v.press is reset before the position is last used. The caller must have checked
  // that a press is held.
  const ui::Vec2 press = *v.press;
  const bool add = input.modifiers.shift || input.modifiers.command;
  const ui::Vec2 at = input.pointer_pos.value_or(press);
  out.consumed = true;
  if (!released) {
    // Still close enough to be a click, so the press stays pending and the selection is untouched.
    if (std::hypot(at.x - press.x, at.y - press.y) <= kDragSlop) return true;
    v.press.reset();
    // The tests use the press position, since the pointer has already moved by now. The primary's
    // corner comes before any widget, because its reach can overlap a neighbour that would
    // otherwise be picked up.
    if (const auto grabbed = primary_corner(press)) {
      v.drag = Drag{*grabbed};
    } else if (const auto under = widget_at(press)) {
      // A move writes the primary's rectangle, so the widget under the press must become the
      // primary. Erasing it from the others first keeps a key from being in the selection twice.
      std::erase(v.others, *under);
      v.primary = *under;
      v.drag = Drag{Drag::Move{}};
    } else {
      // Saved before the clear below, as this is what cancel_marquee puts back. With Shift or
      // Command held the selection stays and the marquee adds to it.
      v.marquee_base = whole_selection(v);
      if (!add) v.clear();
      v.drag = Drag{Drag::Marquee{press}};
    }
    v.drag_origin = press;
    return true;
  }
  v.press.reset();
  const auto hit = widget_at(press);
  // A release in this frame carries the click count; the highest one decides, and 2 means a double
  // click.
  int count = 1;
  for (const ui::PointerClick& c : input.clicks) {
    if (c.button == ui::PointerButton::Primary && !c.pressed) count = std::max(count, c.count);
  }
  // A plain double click leaves the selection alone, as its first click has already selected the
  // widget. With Shift or Command the toggle below still runs.
  if (count == 2 && hit) {
    out.open_properties = true;
    if (!add) return true;
  }
  // A click beside the widgets clears the selection, except within reach of the primary's corner:
  // that spot can lie just outside the widget and belongs to its handle.
  if (hit) {
    v.select(*hit, add);
  } else if (!primary_corner(press)) {
    v.clear();
  }
  return true;
}

}  // namespace

// The stages run in a fixed order and most end the call: Escape, the wait for release, a pending
// press, a running drag, the field tool, then hovering and new presses. Press and drag live in the
// shared view with the page they began on, so calls for other pages must not act on them.
PageInputResult page_input(ui::Ui& ui, const PageInput& in) {
  PrepareView& v = in.view;
  ui::Context& ctx = ui.ctx();
  ui::InputState& input = ctx.input_mut();
  const ui::Response& r = in.response;
  const ui::Rect& page_rect = in.xform.rect;
  PageInputResult out;
  const auto screen_of = [&](const engine::FormWidget& w) { return screen_rect(in.xform, in.pages, in.page, w.rect); };
  const auto widget_at = [&](ui::Vec2 at) -> std::optional<FieldPick> {
    std::optional<FieldPick> hit;
    each_widget_on(in.fields, in.page, [&](FieldPick key, const engine::FormWidget& w) {
      if (!hit && screen_of(w).contains(at)) hit = std::move(key);
    });
    return hit;
  };
  const auto primary_corner = [&](ui::Vec2 at) -> std::optional<Drag::Resize> {
    if (!v.primary) return std::nullopt;
    const engine::FormWidget* w = widget_of(in.fields, *v.primary);
    if (w == nullptr || w->page != in.page) return std::nullopt;
    return corner_at(screen_of(*w), at);
  };
  const auto place = [&](const UserRect& rect) {
    // Handed to new_field so that a radio button can join the primary's group.
    const FormField* primary = v.primary ? field_of(in.fields, v.primary->name) : nullptr;
    // The count must be the one from before the edit is applied; begin_frame compares it with the
    // new list to find the field.
    v.pending_new = in.fields.size();
    in.edits.emplace_back(Edit::AddField{std::nullopt, in.tool->new_field(primary), in.page, rect});
    out.field_placed = true;
  };
  // The default size is as the page is shown (a turned page too), from the
  // click down and to the right, moved back onto the page where it would
  // run off it.
  const auto place_default = [&](ui::Vec2 at) {
    const auto [w, h] = in.tool->default_size();
    // Screen units per page unit: a page 612 wide shown 1224 wide gives 2, so a 144 by 22 text
    // field covers 288 by 44. A missing or zero width falls back to 1 and avoids the division.
    const float shown = in.page < in.pages.size() ? in.pages[in.page].width : 0;
    const float scale = shown > 0 ? page_rect.width() / shown : 1;
    // Capped at the page's size so that the upper limits of the clamps below do not fall under
    // their lower ones, which std::clamp does not allow.
    const ui::Vec2 size{std::min(static_cast<float>(w) * scale, page_rect.width()),
                        std::min(static_cast<float>(h) * scale, page_rect.height())};
    const ui::Vec2 min{std::clamp(at.x, page_rect.min.x, page_rect.max.x - size.x),
                       std::clamp(at.y, page_rect.min.y, page_rect.max.y - size.y)};
    place(user_rect(in.xform, in.pages, in.page, {min, min + size}));
  };

  // Comes before the other stages so that it works while the button is down. The key is consumed
  // to keep the same press from also triggering another Escape action.
  if (v.marquee_base && input.key_pressed(ui::Key::Escape)) {
    input.consume_key_any(ui::Key::Escape);
    cancel_marquee(v);
    out.consumed = true;
    return out;
  }
  if (v.hold_until_release) {
    const bool any_down = input.button_down(ui::PointerButton::Primary) ||
                          input.button_down(ui::PointerButton::Secondary) ||
                          input.button_down(ui::PointerButton::Middle);
    // The frame in which the last button comes up is still swallowed, so that this release does
    // not count as a click.
    if (!any_down) v.hold_until_release = false;
    out.consumed = true;
    return out;
  }
  if (!in.may_modify) return out;
  out.consumed = in.tool.has_value();

  if (v.press && v.drag_page == in.page) {
    // The button state is checked too, so the press ends even when the response reports no stop.
    const bool released = r.drag_stopped || !input.button_down(ui::PointerButton::Primary);
    pressed_step(in, input, released, out, widget_at, primary_corner);
    return out;
  }
  if (v.drag && v.drag_page == in.page) {
    // Nothing is written while the button is down; the whole drag becomes at most one edit on
    // release.
    if (!r.drag_stopped && input.button_down(ui::PointerButton::Primary)) {
      out.consumed = true;
      return out;
    }
    // Taken out of the view first, so that every path below leaves no drag behind.
    const Drag drag = *std::exchange(v.drag, std::nullopt);
    // With no pointer position the drag ends where it began, and a move or resize then writes
    // nothing.
    const ui::Vec2 end = input.pointer_pos.value_or(v.drag_origin);
    const ui::Vec2 delta = end - v.drag_origin;
    if (const auto* m = std::get_if<Drag::Marquee>(&drag.value)) {
      v.marquee_base.reset();
      const ui::Rect band = spanned(clamp_into(m->start, page_rect), clamp_into(end, page_rect));
      // Added after the walk, which looks the selection up as it stands.
      std::vector<FieldPick> met;
      {
        const SelectedLookup selected(v);
        for (const FormField& field : in.fields) {
          for (std::size_t i = 0; i < field.widgets.size(); ++i) {
            const engine::FormWidget& w = field.widgets[i];
            if (w.page == in.page && meets(screen_of(w), band) && !selected.contains(field.name, i)) {
              met.push_back({field.name, i});
            }
          }
        }
      }
      auto next = met.begin();
      // The first widget met fills an empty primary and the rest follow it; an existing primary
      // keeps its role.
      if (!v.primary && next != met.end()) v.primary = std::move(*next++);
      v.others.insert(v.others.end(), std::make_move_iterator(next), std::make_move_iterator(met.end()));
    } else if (const auto* p = std::get_if<Drag::Place>(&drag.value)) {
      if (in.tool) {
        const ui::Rect box = spanned(clamp_into(p->start, page_rect), clamp_into(end, page_rect));
        if (box.width() >= kMinPlace && box.height() >= kMinPlace) {
          place(user_rect(in.xform, in.pages, in.page, box));
        } else {
          place_default(p->start);
        }
      }
    } else if (std::hypot(delta.x, delta.y) >= kMinMove && v.primary) {
      // Looked up again and measured from its stored rectangle, since the fields may have changed
      // during the drag.
      if (const engine::FormWidget* w = widget_of(in.fields, *v.primary)) {
        const UserRect moved = user_rect(in.xform, in.pages, in.page, dragged(screen_of(*w), drag, delta));
        in.edits.push_back(rect_edit(v.primary->name, v.primary->widget, moved));
      }
    }
    out.consumed = true;
    return out;
  }

  const auto pointer = input.pointer_pos;
  if (!pointer || !page_rect.contains(*pointer)) return out;
  const ui::Vec2 at = *pointer;

  if (in.tool) {
    ctx.set_cursor_icon(ui::CursorIcon::Crosshair);
    if (r.drag_started || r.clicked) {
      // The pointer may have moved since the button went down, so the press position is preferred
      // as the box's corner, provided it lies on this page.
      const ui::Vec2 start = input.press_origin && page_rect.contains(*input.press_origin) ? *input.press_origin : at;
      v.drag = Drag{Drag::Place{start}};
      v.drag_page = in.page;
      v.drag_origin = start;
      // A click that arrives without a drag start has no later release to wait for, so the field
      // is placed at once and the drag just set up is dropped.
      if (r.clicked && !r.drag_started) {
        v.drag.reset();
        place_default(start);
      }
    }
    return out;
  }

  const auto corner = primary_corner(at);
  const auto hit = widget_at(at);
  const bool secondary = std::ranges::any_of(
      input.clicks, [](const ui::PointerClick& c) { return c.button == ui::PointerButton::Secondary && !c.pressed; });
  // The menu works on the primary, so a secondary click makes the widget under it the primary. If
  // it was already among the others the two change places and the whole selection survives; a
  // widget outside the selection replaces it.
  if (secondary && hit && v.primary != hit) {
    if (const auto it = std::ranges::find(v.others, *hit); it != v.others.end()) {
      v.others.erase(it);
      if (v.primary) v.others.push_back(*v.primary);
      v.primary = *hit;
    } else {
      v.primary = *hit;
      v.others.clear();
    }
  }
  if (corner) {
    // Equal flags mean the top left or bottom right corner, which share one diagonal.
    ctx.set_cursor_icon(corner->left == corner->top ? ui::CursorIcon::ResizeNwSe : ui::CursorIcon::ResizeNeSw);
  } else if (hit) {
    ctx.set_cursor_icon(ui::CursorIcon::Move);
  }
  if (r.drag_started) {
    // The toolkit reports every press as a drag start: it becomes a drag
    // once it moves, and a click when released where it was.
    v.press = input.press_origin.value_or(at);
    v.drag_page = in.page;
    out.consumed = true;
  }
  if (r.is_pointer_button_down_on && hit) out.consumed = true;
  return out;
}

// --- The properties dialogs' helpers ---

std::string da_font(std::string_view da) {
  std::vector<std::string_view> tokens;
  std::size_t start = 0;
  // Runs one step past the end so that a last token with no separator after it is still stored.
  for (std::size_t i = 0; i <= da.size(); ++i) {
    if (i == da.size() || std::string_view(" \t\r\n\f").find(da[i]) != std::string_view::npos) {
      if (i > start) tokens.push_back(da.substr(start, i - start));
      start = i + 1;
    }
  }
  std::optional<std::string> font;
  // Later Tf operators override earlier ones, so the last decides. The font name stands two tokens
  // before it: "/Helv 12 Tf 0 g" gives Helv.
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i] != "Tf") continue;
    if (i < 2) {
      font = "";
      continue;
    }
    std::string_view name = tokens[i - 2];
    while (name.starts_with('/')) name.remove_prefix(1);
    font = std::string(name);
  }
  return font.value_or("Helv");
}

bool flag_box(ui::Ui& ui, std::uint32_t& flags, std::uint32_t bit, bool inverted, std::string_view label) {
  // With `inverted` the box shows the opposite of the bit: a clear bit appears ticked, and
  // unticking it sets the bit. The flags change only on a click, which the return value reports.
  const bool checked = inverted != ((flags & bit) != 0);
  if (!ui.checkbox(checked, ui::i18n::t(label)).clicked) return false;
  if (!checked == inverted) {
    flags &= ~bit;
  } else {
    flags |= bit;
  }
  return true;
}

}  // namespace tavrel::desktop::prepare
