// Form preparation on the canvas: the selection and drag of a document
// tab, the field tools and the fields they add, the conversions between the
// screen and a page's user space, the arrange operations and deletion. No
// function here changes a document: each change leaves as one edit request
// on the tab's edit list, applied after the frame as one undo step.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "canvas/area/canvas_tool.h"
#include "canvas/view/page_xform.h"
#include "engine/edit.h"
#include "engine/features.h"
#include "forms/author.h"
#include "ui/context.h"

namespace tavrel::desktop {

// One selected widget: its field's full name and its index among the
// field's widgets.
struct FieldPick {
  std::string name;
  std::size_t widget = 0;
  friend bool operator==(const FieldPick&, const FieldPick&) = default;
};

namespace prepare {

// The pointer drag in progress.
struct Drag {
  // A field tool's rectangle, from its start point (screen).
  struct Place {
    ui::Vec2 start;
  };
  struct Marquee {
    ui::Vec2 start;
  };
  struct Move {};
  // `left`: the corner's x is the rectangle's minimum; `top`: its y is.
  struct Resize {
    bool left = false;
    bool top = false;
  };
  std::variant<Place, Marquee, Move, Resize> value;
};

// Form preparation's state of one document tab.
struct PrepareView {
  // The field count before a field was placed; the next frame selects the
  // new field.
  std::optional<std::size_t> pending_new;
  std::vector<FieldPick> others;
  std::optional<FieldPick> primary;
  // While a marquee is dragged: the selection it began from, primary first.
  std::optional<std::vector<FieldPick>> marquee_base;
  std::size_t drag_page = 0;
  std::optional<Drag> drag;
  ui::Vec2 drag_origin;
  // A cancelled marquee swallows the pointer until every button is up.
  bool hold_until_release = false;
  // A press on `drag_page` that has not moved far enough to be a drag: its
  // release is a click.
  std::optional<ui::Vec2> press;

  // Without `add` (or without a primary) `key` becomes the only selection;
  // with it, `key` is toggled: the primary's removal promotes the first
  // other.
  void select(const FieldPick& key, bool add);
  // The selected fields' full names, the primary's first, each once.
  std::vector<std::string> names() const;
  bool selected(const FieldPick& key) const;
  void clear();
};

// The selection looked up by field name, for passes over every widget of a
// page: it reads the view's own names, which must not change meanwhile. One
// sorted list, made once a pass, however many thousands are selected.
class SelectedLookup {
 public:
  explicit SelectedLookup(const PrepareView& view);
  bool contains(std::string_view name, std::size_t widget) const;

 private:
  std::vector<std::pair<std::string_view, std::size_t>> widgets_;
};

// A field tool and the field it adds.
struct FieldTool {
  enum class Kind : std::uint8_t { Text, CheckBox, Radio, Combo, List, Button, Image, Date, Signature };
  Kind kind = Kind::Text;

  // The tool of "form.add.text" … "form.add.signature", compared exactly.
  static std::optional<FieldTool> from_command(std::string_view id);
  // The field tool of the canvas's tool, none for any other tool.
  static std::optional<FieldTool> from_canvas(const CanvasTool& tool);
  // The field to add; a radio button joins the primary field when it is a
  // radio group.
  forms::author::NewField new_field(const engine::FormField* primary) const;
  // Width and height in points of user space for a click.
  std::array<double, 2> default_size() const;
  friend bool operator==(const FieldTool&, const FieldTool&) = default;
};

// The arrange operations, by the codes the menus hand over.
enum class ArrangeOp : std::uint8_t {
  Left = 0,
  Right = 1,
  Top = 2,
  Bottom = 3,
  CentreHorizontally = 4,
  CentreVertically = 5,
  DistributeHorizontally = 6,
  DistributeVertically = 7,
  SameWidth = 8,
  SameHeight = 9,
  SameSize = 10,
};

// A screen point of `page` in its user space, a screen rectangle as a
// normalised user-space rectangle, and a user-space rectangle on screen.
UserPoint to_user(const PageXform& xform, std::span<const engine::PageInfo> pages, std::size_t page, ui::Vec2 point);
UserRect user_rect(const PageXform& xform, std::span<const engine::PageInfo> pages, std::size_t page,
                   const ui::Rect& screen);
ui::Rect screen_rect(const PageXform& xform, std::span<const engine::PageInfo> pages, std::size_t page,
                     const UserRect& rect);
// A widget's screen rectangle during a move or resize by `delta`,
// normalised (a corner dragged past the opposite one flips the rectangle).
ui::Rect dragged(const ui::Rect& rect, const Drag& drag, ui::Vec2 delta);
// The first corner of `rect` within 6 points of `at`, in the order
// (min, min), (max, min), (min, max), (max, max).
std::optional<Drag::Resize> corner_at(const ui::Rect& rect, ui::Vec2 at);

// The widget a key names; none when its field or widget is gone.
const engine::FormWidget* widget_of(std::span<const engine::FormField> fields, const FieldPick& key);
const engine::FormField* field_of(std::span<const engine::FormField> fields, std::string_view name);

// Every widget of `page` selected, the first as the primary.
void select_all(PrepareView& view, std::span<const engine::FormField> fields, std::size_t page);
// Ends a marquee and brings back the selection it began from.
void cancel_marquee(PrepareView& view);
// The request deleting the selected fields; the selection is emptied.
std::optional<engine::Edit> delete_selected(PrepareView& view);
// The batch of one arrange operation, none when nothing changes.
std::optional<engine::Edit> arrange(std::span<const engine::FormField> fields, const FieldPick& primary,
                                    std::span<const FieldPick> others, ArrangeOp op);
// The frame's first step: a placed field becomes the primary once listed;
// a primary whose field or widget is gone is dropped.
void begin_frame(PrepareView& view, std::span<const engine::FormField> fields);

// One page's pointer input in preparation mode.
struct PageInput {
  const ui::Response& response;
  std::size_t page = 0;
  const PageXform& xform;
  std::span<const engine::PageInfo> pages;
  std::span<const engine::FormField> fields;
  std::optional<FieldTool> tool;
  PrepareView& view;
  std::vector<engine::Edit>& edits;
  bool may_modify = true;
};
struct PageInputResult {
  bool consumed = false;
  bool open_properties = false;
  bool field_placed = false;
};
PageInputResult page_input(ui::Ui& ui, const PageInput& in);

// The font resource name of a default-appearance text ("Helv" without one).
std::string da_font(std::string_view da);
// A check box bound to one bit of `flags`: checked when `inverted` differs
// from the bit; returns whether it was toggled.
bool flag_box(ui::Ui& ui, std::uint32_t& flags, std::uint32_t bit, bool inverted, std::string_view label);

}  // namespace prepare
}  // namespace tavrel::desktop
