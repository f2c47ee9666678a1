// Child regions, floating areas with their order, the foreground layer,
// menus (context menus, menus below a button, submenus, scroll areas) and the
// end of a drag: what a surface drawn over several layers needs of the
// toolkit.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "context_impl.h"

namespace tavrel::ui {
namespace {

ImVec2 im(Vec2 v) { return {v.x, v.y}; }
// Keeps the low 32 bits of the id, so two ids that differ only above them are one and the same to
// the toolkit.
ImGuiID iid(Id id) { return static_cast<ImGuiID>(id.value); }

// floating_name writes this prefix and layer_order looks for it, so both depend on the one
// spelling.
constexpr char kFloatingPrefix[] = "##float";

// Sixteen zero-padded hex digits follow the prefix: id 0x2a gives "##float000000000000002a", 23
// characters, which fits the buffer. raise_layer builds the same name to find the window again.
std::string floating_name(Id id) {
  char name[40];
  std::snprintf(name, sizeof name, "%s%016" PRIx64, kFloatingPrefix, id.value);
  return name;
}

// The layout state of a window's cursor, put back after a child region so
// that the child takes no space from its parent.
struct CursorState {
  // Copies the state at once, so it has to be made before the first call that moves the cursor or
  // narrows the regions. The window pointer is borrowed and must still be valid at restore().
  explicit CursorState(ImGuiWindow* w)
      : window(w),
        pos(w->DC.CursorPos),
        max_pos(w->DC.CursorMaxPos),
        prev_line(w->DC.CursorPosPrevLine),
        line(w->DC.CurrLineSize),
        prev_line_size(w->DC.PrevLineSize),
        baseline(w->DC.CurrLineTextBaseOffset),
        prev_baseline(w->DC.PrevLineTextBaseOffset),
        work(w->WorkRect),
        content(w->ContentRegionRect) {}
  void restore() const {
    window->DC.CursorPos = pos;
    window->DC.CursorMaxPos = max_pos;
    window->DC.CursorPosPrevLine = prev_line;
    window->DC.CurrLineSize = line;
    window->DC.PrevLineSize = prev_line_size;
    window->DC.CurrLineTextBaseOffset = baseline;
    window->DC.PrevLineTextBaseOffset = prev_baseline;
    window->WorkRect = work;
    window->ContentRegionRect = content;
  }
  ImGuiWindow* window;
  ImVec2 pos, max_pos, prev_line, line, prev_line_size;
  float baseline, prev_baseline;
  ImRect work, content;
};

}  // namespace

// Regions ---------------------------------------------------------------------

void Ui::child(Id id, Rect rect, const std::function<void(Ui&)>& add) {
  // Runs `add` in the parent's own window, not in a new one: clip, ids, width and cursor are set
  // for the rectangle and then all put back. A rectangle that is not finite skips `add`
  // altogether.
  Context::Impl& d = ctx_->impl();
  if (!rect.is_finite()) return;
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  const CursorState saved(w);
  const auto saved_row = d.row;
  // An empty row makes the child's widgets lay themselves out from the child's corner instead of
  // joining a row that the parent has under way.
  d.row = {};
  // The last argument intersects with the clip in force, so a child cannot paint outside its
  // parent's visible part.
  ImGui::PushClipRect(im(rect.min), im(rect.max), true);
  ImGui::PushOverrideID(iid(id));
  w->WorkRect = ImRect(im(rect.min), im(rect.max));
  w->ContentRegionRect.Max = im(rect.max);
  ImGui::SetCursorScreenPos(im(rect.min));
  // The group makes new lines start at the rectangle's left edge instead of at the window's.
  ImGui::BeginGroup();
  add(*this);
  ImGui::EndGroup();
  ImGui::PopID();
  ImGui::PopClipRect();
  d.row = saved_row;
  // Comes last because EndGroup moves the cursor and the window's content extent; restoring
  // earlier would let the child take space after all.
  saved.restore();
}

Rect Ui::clip_rect() const {
  const ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec4 c = dl->_ClipRectStack.back();
  return {{c.x, c.y}, {c.z, c.w}};
}

// Compares root windows, so a scroll area inside the layer counts as the layer itself. With no
// window under the pointer the answer is false.
bool Ui::pointer_on_layer() const {
  const ImGuiContext& g = *GImGui;
  return g.HoveredWindow != nullptr && g.HoveredWindow->RootWindow == ImGui::GetCurrentWindow()->RootWindow;
}

// Layers ----------------------------------------------------------------------

void Context::floating_area(Id id, Rect rect, Rect bounds, const std::function<void(Ui&)>& add) {
  Impl& d = *impl_;
  // The toolkit works on one global context, so this one has to be current before the first ImGui
  // call.
  d.make_current();
  if (!rect.is_finite()) return;
  Vec2 pos = rect.min;
  // Keeps the area inside `bounds`, with the left and top edges winning when it does not fit. With
  // bounds from 0 to 100 and x at 90, a width of 30 gives 70, while a width of 130 gives -30 and
  // then 0. Bounds that are not finite leave the position alone.
  if (bounds.is_finite()) {
    pos.x = std::max(bounds.min.x, std::min(pos.x, bounds.max.x - rect.width()));
    pos.y = std::max(bounds.min.y, std::min(pos.y, bounds.max.y - rect.height()));
  }
  const std::string name = floating_name(id);
  ImGui::SetNextWindowPos(im(pos), ImGuiCond_Always);
  // At least one point each way, since the toolkit reads a size of 0 as a request to fit the
  // content.
  ImGui::SetNextWindowSize({std::max(1.0f, rect.width()), std::max(1.0f, rect.height())}, ImGuiCond_Always);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  // NoBringToFrontOnFocus is not among the flags, so a press on the area can bring it forward;
  // layer_order then reports the new order.
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav |
                                 ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollWithMouse;
  ImGui::Begin(name.c_str(), nullptr, flags);
  ImGui::PushOverrideID(iid(id));
  {
    Ui ui(*this);
    const auto saved = d.row;
    d.row = {};
    add(ui);
    d.row = saved;
  }
  ImGui::PopID();
  ImGui::End();
  // Must equal the number of PushStyleVar calls above, or the style stack is left unbalanced.
  ImGui::PopStyleVar(5);
}

// The toolkit keeps its windows from back to front, so the result has the frontmost area last. A
// window stays in that list after its area is no longer drawn, so an id here need not be on the
// screen in this frame.
std::vector<Id> Context::layer_order() const {
  impl_->make_current();
  std::vector<Id> out;
  const std::size_t prefix = std::strlen(kFloatingPrefix);
  for (const ImGuiWindow* w : GImGui->Windows) {
    if (w->Name == nullptr || std::strncmp(w->Name, kFloatingPrefix, prefix) != 0) continue;
    out.push_back(Id{std::strtoull(w->Name + prefix, nullptr, 16)});
  }
  return out;
}

// Does nothing for an id whose area has not been begun yet, as there is no window of that name to
// find.
void Context::raise_layer(Id id) {
  impl_->make_current();
  if (ImGuiWindow* w = ImGui::FindWindowByName(floating_name(id).c_str())) ImGui::BringWindowToDisplayFront(w);
}

// Covers the whole screen but takes no input, so the pointer reaches the layers below. Being
// brought to the front on each call, the layer called last in a frame ends up on top.
void Context::foreground_layer(Id id, const std::function<void(Ui&)>& add) {
  Impl& d = *impl_;
  d.make_current();
  char name[40];
  std::snprintf(name, sizeof name, "##foreground%016" PRIx64, id.value);
  const Rect screen = d.input.screen_rect;
  ImGui::SetNextWindowPos({0, 0}, ImGuiCond_Always);
  ImGui::SetNextWindowSize({std::max(1.0f, screen.width()), std::max(1.0f, screen.height())}, ImGuiCond_Always);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav |
                                 ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoInputs |
                                 ImGuiWindowFlags_NoFocusOnAppearing;
  ImGui::Begin(name, nullptr, flags);
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  {
    Ui ui(*this);
    const auto saved = d.row;
    d.row = {};
    add(ui);
    d.row = saved;
  }
  ImGui::End();
  ImGui::PopStyleVar(2);
}

// Drags -----------------------------------------------------------------------

std::optional<Id> Context::dragged() const {
  // Reports whichever item the toolkit holds active, so a pressed button or a field being edited
  // counts as well as a drag. The id carries only the 32 bits of an ImGuiID.
  impl_->make_current();
  const ImGuiID active = GImGui->ActiveId;
  if (active == 0) return std::nullopt;
  return Id{active};
}

void Context::stop_drag() {
  impl_->make_current();
  ImGui::ClearActiveID();
}

// Menus -----------------------------------------------------------------------

namespace {

// Closes the pop-up with the ones opened from it.
void close_popup_id(ImGuiID popup) {
  const ImGuiContext& g = *GImGui;
  for (int level = 0; level < g.OpenPopupStack.Size; ++level) {
    if (g.OpenPopupStack[level].PopupId == popup) {
      ImGui::ClosePopupToLevel(level, true);
      return;
    }
  }
}

// Escape closes the menus; the toolkit's keyboard navigation, which would do
// it, is off.
void close_on_escape(Context& ctx, ImGuiID popup) {
  if (ctx.input().key_pressed(Key::Escape)) close_popup_id(popup);
}

}  // namespace

void Ui::context_menu(const Response& owner, const std::function<void(Ui&)>& add) {
  Context::Impl& d = ctx_->impl();
  const ImGuiID popup = iid(owner.id.with("##context-menu"));
  close_on_escape(*ctx_, popup);
  const InputState& in = ctx_->input();
  // Opens on the release of the secondary button over the owner. A menu that is already open is
  // left where it is.
  if (owner.hovered && in.button_released(PointerButton::Secondary) &&
      !ImGui::IsPopupOpen(popup, ImGuiPopupFlags_None)) {
    ImGui::OpenPopupEx(popup, ImGuiPopupFlags_None);
    // Set only in the opening frame, so the menu stays where it appeared while the pointer moves
    // on. Without a pointer position the toolkit chooses the place.
    if (in.pointer_pos) ImGui::SetNextWindowPos(im(*in.pointer_pos));
  }
  d.popup_window(
      popup, 0, [&] { add(*this); }, true);
}

void Ui::menu_below(const Response& owner, const std::function<void(Ui&)>& add) {
  menu_at(owner, {owner.rect.min.x, owner.rect.max.y}, {0, 0}, add);
}

// A click on the owner toggles the menu: it opens a closed one and closes an open one with its
// submenus.
void Ui::menu_at(const Response& owner, Vec2 pos, Vec2 pivot, const std::function<void(Ui&)>& add) {
  Context::Impl& d = ctx_->impl();
  const ImGuiID popup = iid(owner.id.with("##menu"));
  close_on_escape(*ctx_, popup);
  const bool open = ImGui::IsPopupOpen(popup, ImGuiPopupFlags_None);
  if (owner.clicked) {
    if (open) {
      close_popup_id(popup);
    } else {
      ImGui::OpenPopupEx(popup, ImGuiPopupFlags_None);
    }
  }
  // Set in every frame, so the menu follows its owner. `pivot` is the point of the menu, as a
  // fraction of its size, that lands on `pos`: {1, 0} puts its top right corner there. For a
  // closed pop-up BeginPopupEx discards the setting, so it does not reach the next window.
  ImGui::SetNextWindowPos(im(pos), ImGuiCond_Always, im(pivot));
  d.popup_window(
      popup, 0, [&] { add(*this); }, true);
}

namespace {

// A row of a menu over the whole width: hover fill, `text` from the left
// padding, and room for the submenu arrow when `arrow`.
Response menu_row(Ui& ui, std::string_view text, std::string_view access_label, bool arrow, bool open) {
  Context& ctx = ui.ctx();
  Context::Impl& d = ctx.impl();
  const Style& st = d.style;
  const FontId font = st.text_style(TextStyle::Button);
  const Vec2 pad = st.spacing.button_padding;
  const Vec2 text_size = d.lay_out_text(nullptr, {}, font, text, 0);
  const float arrow_w = arrow ? font.size : 0;
  // As wide as the region, or wider if the text needs it. Text of 40.3 with padding 6 and an arrow
  // of 14 needs 41 + 12 + 14 = 67; in a region of 120 the row takes 120.
  const float width = std::max(std::ceil(text_size.x) + 2 * pad.x + arrow_w, ui.available_rect().width());
  const Id id = ui.auto_id(std::string(access_label) + "##menu-entry");
  const Rect rect = ui.allocate_exact_size({width, std::max(text_size.y, font.size) + 2 * pad.y});
  Response r = ui.interact(rect, id, Sense::clickable());
  // A row whose submenu is open stays highlighted while the pointer is inside that submenu.
  const WidgetVisuals& v = r.hovered || open ? st.visuals.widgets.hovered : st.visuals.widgets.inactive;
  Painter p = ui.painter();
  if (r.hovered || open) p.rect_filled(rect, v.corner_radius, v.weak_bg_fill);
  Color32 fg = st.visuals.text_color();
  // Two fifths of the opacity for a disabled row: 255 becomes 102.
  if (!r.enabled) fg.a = static_cast<std::uint8_t>(fg.a * 2 / 5);
  p.text({rect.min.x + pad.x, rect.center().y - text_size.y / 2}, font, text, fg);
  if (arrow) {
    const Vec2 c{rect.max.x - pad.x - arrow_w / 2, rect.center().y};
    const float h = arrow_w * 0.25f;
    ImGui::GetWindowDrawList()->AddTriangleFilled({c.x - h * 0.6f, c.y - h * 1.2f}, {c.x - h * 0.6f, c.y + h * 1.2f},
                                                  {c.x + h * 0.8f, c.y}, IM_COL32(fg.r, fg.g, fg.b, fg.a));
  }
  AccessNode& n = ctx.access_node(id, Role::MenuItem);
  n.label = std::string(access_label);
  n.bounds = rect;
  n.disabled = !r.enabled;
  // Left unset on plain rows, which would otherwise be announced as something that can be
  // expanded.
  if (arrow) n.expanded = open;
  if (r.enabled) n.actions = {AccessAction::Click, AccessAction::Focus};
  return r;
}

}  // namespace

Response Ui::menu_button(std::string_view text, std::string_view access_label) {
  return menu_row(*this, text, access_label, false, false);
}

void Ui::submenu(std::string_view text, std::string_view access_label, const std::function<void(Ui&)>& add) {
  Context::Impl& d = ctx_->impl();
  const ImGuiID popup = iid(make_id(std::string(access_label) + "##submenu"));
  const bool open = ImGui::IsPopupOpen(popup, ImGuiPopupFlags_None);
  const Response r = menu_row(*this, text, access_label, true, open);
  // Hovering is enough to open. The toolkit opens a pop-up at the level of the menu being built,
  // so it replaces a sibling submenu that was open there.
  if ((r.hovered || r.clicked) && !open) ImGui::OpenPopupEx(popup, ImGuiPopupFlags_None);
  ImGui::SetNextWindowPos({r.rect.max.x, r.rect.min.y});
  // ChildMenu ties the pop-up to the menu around it: close_menu called from inside then closes the
  // parent menus as well.
  d.popup_window(
      popup, ImGuiWindowFlags_ChildMenu, [&] { add(*this); }, true);
}

void Ui::close_menu() { ImGui::CloseCurrentPopup(); }

// The height comes from the content measured in the frame before. The first frame is therefore one
// point high, and the measurement at the end asks for another frame with the right height.
void Ui::scroll_area(Id id, float max_height, const std::function<void(Ui&)>& add) {
  Context::Impl& d = ctx_->impl();
  struct Remembered {
    Vec2 content{1, 1};
  };
  const Id key = id.with("##scroll-area");
  const Vec2 content = ctx_->data_get<Remembered>(key).value_or(Remembered{}).content;
  const float limit = std::isfinite(max_height) ? std::max(1.0f, max_height) : 1.0f;
  // As wide as the region, so that wrapped text inside takes its full width.
  const ImVec2 size{std::max(1.0f, available_rect().width()), std::clamp(content.y, 1.0f, limit)};
  const ImGuiWindowFlags flags = content.y > limit ? 0 : ImGuiWindowFlags_NoScrollbar;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  if (ImGui::BeginChild(iid(id), size, false, flags)) {
    const auto saved = d.row;
    d.row = {};
    ImGui::BeginGroup();
    add(*this);
    ImGui::EndGroup();
    d.row = saved;
  }
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  // Both positions shift with the scrolling, so their difference is the content's size at any
  // offset. It has to be read before EndChild, after which the parent is the current window.
  const Vec2 now{w->DC.CursorMaxPos.x - w->DC.CursorStartPos.x, w->DC.CursorMaxPos.y - w->DC.CursorStartPos.y};
  ImGui::EndChild();
  ImGui::PopStyleVar();
  if (now.is_finite() && !(now == content)) {
    ctx_->data_insert(key, Remembered{{std::max(1.0f, now.x), std::max(1.0f, now.y)}});
    ctx_->request_repaint();
  }
}

}  // namespace tavrel::ui

namespace tavrel::ui {
namespace {

// The offset of a two-way scroll area, kept between frames.
struct ScrollViewKept {
  Vec2 offset;
};

// A negative `max`, from content smaller than its view, allows only 0, and so does a value that is
// not finite.
float clamp_axis(float v, float max) {
  if (!std::isfinite(v)) return 0;
  return std::clamp(v, 0.0f, std::max(0.0f, max));
}

// One scroll bar: the track along an edge and the thumb showing the
// visible part; dragging the thumb moves the content the other way round.
struct ScrollBar {
  Rect track;
  Rect thumb;
  // Content points per point of thumb travel.
  float ratio = 1;
};

// The bar along the right edge (`vertical`) or the bottom edge of `outer`.
ScrollBar bar_of(Rect outer, bool vertical, float width, float content, float offset) {
  const float view = vertical ? outer.height() : outer.width();
  const Rect track = vertical ? Rect{{outer.max.x - width, outer.min.y}, outer.max}
                              : Rect{{outer.min.x, outer.max.y - width}, outer.max};
  // The thumb has the visible share of the track, but at least 24 points so that it can be
  // grabbed, or the whole track when that is shorter.
  const float length = std::max(std::min(view * view / std::max(content, 1.0f), view), std::min(24.0f, view));
  const float travel = std::max(view - length, 0.0f);
  const float range = std::max(content - view, 1.0f);
  const float start = (vertical ? track.min.y : track.min.x) + travel * std::clamp(offset / range, 0.0f, 1.0f);
  const Rect thumb = vertical ? Rect{{track.min.x, start}, {track.max.x, start + length}}
                              : Rect{{start, track.min.y}, {start + length, track.max.y}};
  return {track, thumb, travel > 0 ? range / travel : 0};
}

}  // namespace

// The offset passes through fixed stages: the kept one, the caller's overrides and delta, the
// wheel, the bars, and after the content `scroll_after`. The result is returned and kept for the
// next frame.
Vec2 Ui::scroll_view(Id id, const ScrollViewOptions& o, const std::function<void(Ui&, ScrollViewFrame&)>& add) {
  const Rect outer = allocate_exact_size(available_rect().size());
  if (!outer.is_finite()) return {};
  const Id key = id.with("##scroll-view");
  const Vec2 content{std::isfinite(o.content_size.x) ? std::max(o.content_size.x, 0.0f) : 0.0f,
                     std::isfinite(o.content_size.y) ? std::max(o.content_size.y, 0.0f) : 0.0f};
  const Vec2 limit{content.x - outer.width(), content.y - outer.height()};
  const InputState& in = ctx_->input();
  Vec2 off = ctx_->data_get<ScrollViewKept>(key).value_or(ScrollViewKept{}).offset;
  if (o.offset_x) off.x = *o.offset_x;
  if (o.offset_y) off.y = *o.offset_y;
  off = off - o.scroll_delta;
  const bool over =
      in.pointer_pos && outer.contains(*in.pointer_pos) && clip_rect().contains(*in.pointer_pos) && pointer_on_layer();
  if (o.wheel && over) {
    for (const Event& e : in.events()) {
      const auto* w = std::get_if<event::Wheel>(&e);
      if (w == nullptr || w->modifiers.ctrl || w->modifiers.command || w->modifiers.mac_cmd) continue;
      Vec2 p = in.wheel_points(*w);
      // Shift turns the wheel sideways: {0, 40} becomes {40, 0}.
      if (w->modifiers.shift) p = {p.x + p.y, 0};
      off = off - p;
    }
  }
  off = {clamp_axis(off.x, limit.x), clamp_axis(off.y, limit.y)};

  // The bars sense before the content, so that a press on a bar is the bar's.
  const Style& st = ctx_->style();
  const float bar = std::max(4.0f, std::min(st.spacing.scroll_bar_width, 10.0f));
  const bool show_v = o.bars == ScrollBars::Always || (o.bars == ScrollBars::Auto && limit.y > 0);
  const bool show_h = o.bars == ScrollBars::Always || (o.bars == ScrollBars::Auto && limit.x > 0);
  std::optional<Response> v_use;
  std::optional<Response> h_use;
  if (show_v) {
    const ScrollBar b = bar_of(outer, true, bar, content.y, off.y);
    v_use = interact(b.thumb, id.with("##scroll-v"), Sense::draggable());
    if (v_use->dragged) off.y = clamp_axis(off.y + in.pointer_delta.y * b.ratio, limit.y);
  }
  if (show_h) {
    const ScrollBar b = bar_of(outer, false, bar, content.x, off.x);
    h_use = interact(b.thumb, id.with("##scroll-h"), Sense::draggable());
    if (h_use->dragged) off.x = clamp_axis(off.x + in.pointer_delta.x * b.ratio, limit.x);
  }

  ScrollViewFrame frame{outer, Rect::from_min_size(off, outer.size()), {}};
  child(id, outer, [&](Ui& inner) {
    // child() put the cursor at the view's corner; this moves the content's origin by the offset,
    // so at 30 down the content begins 30 points above the view.
    ImGui::SetCursorScreenPos(im(outer.min - off));
    add(inner, frame);
  });

  Painter p = painter();
  const WidgetStates& ws = st.visuals.widgets;
  auto paint_bar = [&](const ScrollBar& b, const Response& use) {
    const WidgetVisuals& v = use.dragged ? ws.active : use.hovered ? ws.hovered : ws.inactive;
    p.rect_filled(b.thumb.shrink(1), CornerRadius::same(static_cast<std::uint8_t>(bar / 2)), v.bg_fill);
  };
  // The bar is worked out again because a drag may have changed the offset since it was sensed,
  // and it is painted after the content so as to lie on top.
  if (v_use) paint_bar(bar_of(outer, true, bar, content.y, off.y), *v_use);
  if (h_use) paint_bar(bar_of(outer, false, bar, content.x, off.x), *h_use);

  // The content was already drawn at the old offset, so what it asked for shows only in the next
  // frame, which is requested below.
  off = off - frame.scroll_after;
  off = {clamp_axis(off.x, limit.x), clamp_axis(off.y, limit.y)};
  ctx_->data_insert(key, ScrollViewKept{off});
  if (!(frame.scroll_after == Vec2{})) ctx_->request_repaint();
  return off;
}

}  // namespace tavrel::ui
