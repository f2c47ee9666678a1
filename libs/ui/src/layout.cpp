// The framework's composite layouts and widgets: panels along the window's
// edges, rows from the right and wrapping rows, framed groups, overlay areas
// on the top layer, labels in a font of their own, wrapping labels, combo
// boxes, selectable rows, radio buttons, text fields and images; and the
// painter's circles, shadows and clipping.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "context_impl.h"
#include "platform/number_text.h"
#include "platform/text.h"

namespace tavrel::ui {
namespace {

ImVec2 im(Vec2 v) { return {v.x, v.y}; }
ImU32 col(Color32 c) { return IM_COL32(c.r, c.g, c.b, c.a); }

// Limits the width that widgets see as available to end at `right`, until
// the guard goes.
class RightEdge {
 public:
  // Changes both rectangles, since the toolkit's width calculations read one or the other. The
  // window is the one current here, so the guard belongs between that window's Begin and End.
  explicit RightEdge(float right) : w_(ImGui::GetCurrentWindow()) {
    work_ = w_->WorkRect.Max.x;
    content_ = w_->ContentRegionRect.Max.x;
    w_->WorkRect.Max.x = right;
    w_->ContentRegionRect.Max.x = right;
  }
  ~RightEdge() {
    w_->WorkRect.Max.x = work_;
    w_->ContentRegionRect.Max.x = content_;
  }
  // A copy would put the old edges back a second time, possibly over those of a guard made later.
  RightEdge(const RightEdge&) = delete;
  RightEdge& operator=(const RightEdge&) = delete;

 private:
  ImGuiWindow* w_;
  float work_;
  float content_;
};

// Moves the shapes recorded from `from` on to the front of those recorded
// from `start`, so that a background painted after its content is listed
// before it, as it is drawn.
void background_first(std::vector<PaintedShape>& shapes, std::size_t start, std::size_t from) {
  if (start < from && from <= shapes.size()) {
    std::rotate(shapes.begin() + static_cast<std::ptrdiff_t>(start), shapes.begin() + static_cast<std::ptrdiff_t>(from),
                shapes.end());
  }
}

}  // namespace

// Rows ----------------------------------------------------------------------

bool Ui::layout_right_to_left() const {
  const auto& row = ctx_->impl().row;
  using Kind = Context::Impl::Row::Kind;
  // A wrapping row that fills from the right counts as right to left too.
  return row.kind == Kind::RightToLeft || (row.kind == Kind::Wrapped && row.from_right);
}

namespace {

// Runs `add` as a row of `kind` over the available width and then takes the
// row's whole height from the layout.
void run_row(Ui& ui, Context::Impl::Row row, const std::function<void(Ui&)>& add) {
  Context::Impl& d = ui.ctx().impl();
  const Rect avail = ui.available_rect();
  row.left = avail.min.x;
  // Keeps the right edge from falling left of the left one when no width remains.
  row.right = std::max(avail.max.x, avail.min.x);
  row.top = avail.min.y;
  row.cursor = row.from_right || row.kind == Context::Impl::Row::Kind::RightToLeft ? row.right : row.left;
  const float start_top = row.top;
  const auto saved = d.row;
  d.row = row;
  add(ui);
  const Context::Impl::Row done = d.row;
  d.row = saved;
  // A wrapping row has moved `top` down to its last line. Starting at 100, with a last line at 140
  // that is 20 high, the row takes 60. If nothing was placed, `first` is still set and the height
  // is 0.
  const float height = done.first ? 0 : done.top + done.height - start_top;
  // The row as one item, for the widgets that follow.
  ImGui::SetCursorScreenPos({avail.min.x, start_top});
  ImGui::ItemSize(ImVec2(row.right - row.left, height));
}

}  // namespace

void Ui::horizontal_right_to_left(const std::function<void(Ui&)>& add) {
  Context::Impl::Row row;
  row.kind = Context::Impl::Row::Kind::RightToLeft;
  row.spacing = ctx_->style().spacing.item_spacing;
  run_row(*this, row, add);
}

// Takes its spacing from the caller, where horizontal_right_to_left uses the style's.
void Ui::horizontal_wrapped(Vec2 spacing, bool from_right, const std::function<void(Ui&)>& add) {
  Context::Impl::Row row;
  row.kind = Context::Impl::Row::Kind::Wrapped;
  row.spacing = spacing;
  row.from_right = from_right;
  run_row(*this, row, add);
}

// Can only narrow the region, measured from the cursor. It has no guard, so the limit holds until
// an enclosing guard or child region puts the edges back. A width that is not finite changes
// nothing, and a negative one counts as 0.
void Ui::set_max_width(float width) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  if (!std::isfinite(width)) return;
  const float right = w->DC.CursorPos.x + std::max(0.0f, width);
  w->WorkRect.Max.x = std::min(w->WorkRect.Max.x, right);
  w->ContentRegionRect.Max.x = std::min(w->ContentRegionRect.Max.x, right);
}

// Labels --------------------------------------------------------------------

namespace {

// A label of `text` shown as `shown` (the text with line breaks put in).
Response shown_label(Ui& ui, std::string_view text, std::string_view shown, const FontId& font,
                     std::optional<Color32> color) {
  const Rect r = ui.ctx().impl().text_item(ui, shown, font, color);
  Response resp;
  // Made from the original text: line breaks that move with the width would otherwise give the
  // label a new id whenever it is resized.
  resp.id = ui.auto_id(text);
  resp.rect = r;
  resp.enabled = ui.is_enabled();
  // Hovered, for its hover text.
  resp.hovered = ImGui::IsMouseHoveringRect(im(r.min), im(r.max)) && ImGui::IsWindowHovered();
  AccessNode& n = ui.ctx().access_node(resp.id, Role::Label);
  // The text without the inserted line breaks, which belong to the display only.
  n.label = std::string(text);
  n.bounds = r;
  return resp;
}

}  // namespace

Response Ui::label_in(std::string_view text, const FontId& font, std::optional<Color32> color) {
  return shown_label(*this, text, text, font, color);
}

Response Ui::label_wrapped(std::string_view text, const FontId& font, std::optional<Color32> color) {
  const float width = std::max(1.0f, available_rect().width());
  // One id and one access label come from `text`, while only the wrapped copy is drawn.
  return shown_label(*this, text, ctx_->impl().wrapped(font, text, width), font, color);
}

// Frames --------------------------------------------------------------------

Rect Ui::frame(const FrameStyle& fs, std::optional<float> width, const std::function<void(Ui&)>& add) {
  Context::Impl& d = ctx_->impl();
  const Margin& m = fs.inner_margin;
  // In a row the frame needs its size first: the one of the frame before.
  const Id key = auto_id("##frame");
  // Zero in a frame's first appearance; from then on a row can place it by the size it had last.
  const Vec2 remembered = ctx_->data_get<Vec2>(key).value_or(Vec2{});
  next_item(remembered);
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  const ImVec2 start = w->DC.CursorPos;
  ImDrawListSplitter split;
  // Channel 1 takes the content and channel 0 the background; Merge puts channel 0 first, so the
  // fill lies under the content although it is drawn later.
  split.Split(w->DrawList, 2);
  split.SetCurrentChannel(w->DrawList, 1);
  const std::size_t first_shape = d.shapes.size();

  const float avail_right = std::max(start.x, w->WorkRect.Max.x);
  const float inner_left = start.x + m.left;
  // A given width counts from the inner left edge. Otherwise the content may reach the region's
  // edge less the margin: starting at 100 with margins of 8 and an edge at 300, it runs from 108
  // to 292.
  const float inner_right = width ? inner_left + std::max(0.0f, *width) : std::max(inner_left, avail_right - m.right);
  ImRect inner;
  {
    RightEdge edge(inner_right);
    ImGui::SetCursorScreenPos({inner_left, start.y + m.top});
    ImGui::BeginGroup();
    const auto saved = d.row;
    d.row = {};
    add(*this);
    d.row = saved;
    ImGui::EndGroup();
    // EndGroup makes the whole group the last item, so this is the box around everything that
    // `add` placed.
    inner = GImGui->LastItemData.Rect;
  }
  // A given width is kept whatever the content measures; without one the frame shrinks to fit its
  // content.
  const float inner_w = width ? std::max(0.0f, *width) : std::max(0.0f, inner.Max.x - inner_left);
  const float inner_h = std::max(0.0f, inner.Max.y - (start.y + m.top));
  const Rect r{{start.x, start.y}, {inner_left + inner_w + m.right, start.y + m.top + inner_h + m.bottom}};

  split.SetCurrentChannel(w->DrawList, 0);
  // Taken before the background is painted, as it marks where the content's shapes end.
  const std::size_t content_end = d.shapes.size();
  Painter p = painter();
  if (!fs.shadow.is_none()) p.shadow(r, fs.corner_radius, fs.shadow);
  p.rect_filled(r, fs.corner_radius, fs.fill);
  if (fs.stroke.width > 0) p.rect_stroke_inside(r, fs.corner_radius, fs.stroke.width, fs.stroke.color);
  split.Merge(w->DrawList);
  // Merge reorders only the toolkit's draw list; the recorded shapes need the same swap done here.
  background_first(d.shapes, first_shape, content_end);

  ctx_->data_insert(key, r.size());
  // Back to the frame's corner, so that the layout takes the outer size with its margins once, as
  // a single item. The id 0 given to ItemAdd makes it an item that does not interact.
  ImGui::SetCursorScreenPos(start);
  ImGui::ItemSize(ImVec2(r.width(), r.height()));
  ImGui::ItemAdd(ImRect(im(r.min), im(r.max)), 0);
  return r;
}

// Panels ----------------------------------------------------------------------

void Context::Impl::panel_window(const char* name, Rect rect, const FrameStyle& frame,
                                 const std::function<void(Ui&)>& add) {
  ImGui::SetNextWindowPos(im(rect.min));
  ImGui::SetNextWindowSize({std::max(1.0f, rect.width()), std::max(1.0f, rect.height())});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
  // NoBringToFrontOnFocus keeps a pressed panel from rising above the floating areas.
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                 ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoNav;
  ImGui::Begin(name, nullptr, flags);
  Ui ui(owner);
  Painter p = ui.painter();
  p.rect_filled(rect, frame.corner_radius, frame.fill);
  if (frame.stroke.width > 0) p.rect_stroke_inside(rect, frame.corner_radius, frame.stroke.width, frame.stroke.color);
  const Margin& m = frame.inner_margin;
  const Vec2 inner_min{rect.min.x + m.left, rect.min.y + m.top};
  {
    RightEdge edge(std::max(inner_min.x, rect.max.x - m.right));
    ImGui::SetCursorScreenPos(im(inner_min));
    const auto saved = row;
    row = {};
    // Makes each new line of the content start at the inner margin instead of at the window's
    // edge.
    ImGui::BeginGroup();
    add(ui);
    ImGui::EndGroup();
    row = saved;
  }
  ImGui::End();
  ImGui::PopStyleVar(3);
}

// Each panel cuts its strip off the space left by the ones before, so the order of the calls
// decides who gets the corners. In a space from 0 to 800, a left panel of 200 leaves 200 to 800
// for the next.
Rect Context::side_panel(Id id, const PanelOptions& o, const std::function<void(Ui&)>& add) {
  Impl& d = *impl_;
  d.make_current();
  const Rect space = d.panel_space;
  const bool across = o.side == PanelSide::Left || o.side == PanelSide::Right;
  const float room = std::max(0.0f, across ? space.width() : space.height());
  float size = std::isfinite(o.size) ? o.size : 0;
  if (o.resizable) {
    const auto [lo, hi] = *o.resizable;
    // A size set by dragging wins over the one in the options. std::clamp needs ordered bounds,
    // hence the larger of the two as the upper one.
    size = std::clamp(data_get<float>(id).value_or(size), lo, std::max(lo, hi));
  }
  // Limits only what is shown. The stored size stays as it was, so the panel gets it back when the
  // window grows again.
  size = std::clamp(size, 0.0f, room);
  Rect r = space;
  switch (o.side) {
    case PanelSide::Top:
      r.max.y = space.min.y + size;
      d.panel_space.min.y = r.max.y;
      break;
    case PanelSide::Bottom:
      r.min.y = space.max.y - size;
      d.panel_space.max.y = r.min.y;
      break;
    case PanelSide::Left:
      r.max.x = space.min.x + size;
      d.panel_space.min.x = r.max.x;
      break;
    case PanelSide::Right:
      r.min.x = space.max.x - size;
      d.panel_space.max.x = r.min.x;
      break;
  }
  char name[40];
  std::snprintf(name, sizeof name, "##panel%016llx", static_cast<unsigned long long>(id.value));
  d.panel_window(name, r, o.frame, [&](Ui& ui) {
    add(ui);
    if (!o.resizable) return;
    // A strip along the inner edge moves with the pointer; the size is kept
    // for the next frames.
    constexpr float kGrip = 4;
    // The strip lies inside the panel's own rectangle, four points deep, and so takes nothing from
    // the neighbouring space.
    Rect grip = r;
    switch (o.side) {
      case PanelSide::Top: grip.min.y = r.max.y - kGrip; break;
      case PanelSide::Bottom: grip.max.y = r.min.y + kGrip; break;
      case PanelSide::Left: grip.min.x = r.max.x - kGrip; break;
      case PanelSide::Right: grip.max.x = r.min.x + kGrip; break;
    }
    const Response edge = ui.interact(grip, id.with("resize"), Sense::draggable());
    if (edge.hovered || edge.dragged) {
      set_cursor_icon(across ? CursorIcon::ResizeHorizontal : CursorIcon::ResizeVertical);
    }
    if (!edge.dragged) return;
    const float moved = across ? d.input.pointer_delta.x : d.input.pointer_delta.y;
    // Dragging the inner edge of a right or bottom panel outwards shrinks it.
    const bool from_end = o.side == PanelSide::Right || o.side == PanelSide::Bottom;
    // Counts from the size now shown. A right panel of 200 whose edge moves 10 to the left has a
    // movement of -10 and becomes 210.
    const float wanted = size + (from_end ? -moved : moved);
    if (std::isfinite(wanted)) {
      // Stored within the panel's own bounds; the room left in the window is applied at the next
      // call.
      data_insert<float>(id, std::clamp(wanted, o.resizable->first, std::max(o.resizable->first, o.resizable->second)));
    }
  });
  return r;
}

// Fills what the side panels have left, so it comes after them in a frame; a side panel called
// later would be cut from the same space. The window's name is fixed, without an id.
Rect Context::central_panel(const FrameStyle& frame, const std::function<void(Ui&)>& add) {
  Impl& d = *impl_;
  d.make_current();
  const Rect r = d.panel_space;
  d.panel_window("##central", r, frame, add);
  return r;
}

// Overlay areas ---------------------------------------------------------------

Rect Context::top_layer_area(Id id, Vec2 pos, Vec2 pivot, const std::function<void(Ui&)>& add) {
  Impl& d = *impl_;
  d.make_current();
  char name[40];
  std::snprintf(name, sizeof name, "##area%016llx", static_cast<unsigned long long>(id.value));
  ImGui::SetNextWindowPos(im(pos), ImGuiCond_Always, im(pivot));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                 ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoBackground |
                                 ImGuiWindowFlags_AlwaysAutoResize;
  ImGui::Begin(name, nullptr, flags);
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  ImGui::BringWindowToDisplayFront(w);
  // An area that appears is measured in this frame and shown in the next.
  if (ImGui::IsWindowAppearing()) request_repaint();
  {
    // The area grows with its content: widgets see the screen's width.
    RightEdge edge(std::max(w->DC.CursorPos.x, d.input.screen_rect.max.x));
    Ui ui(*this);
    const auto saved = d.row;
    d.row = {};
    ImGui::BeginGroup();
    add(ui);
    ImGui::EndGroup();
    d.row = saved;
  }
  // The window's size was settled in Begin from the content of the frame before, so the rectangle
  // follows a change of content one frame late.
  const Rect r{{w->Pos.x, w->Pos.y}, {w->Pos.x + w->Size.x, w->Pos.y + w->Size.y}};
  ImGui::End();
  ImGui::PopStyleVar(3);
  return r;
}

// Modals --------------------------------------------------------------------

bool Context::modal(Id id, bool top_most, const std::function<void(Ui&)>& add) {
  Impl& d = *impl_;
  d.make_current();
  // Pop-ups open inside the modal take Escape first.
  const bool popup_open = GImGui->OpenPopupStack.Size > 0;
  const Rect content = content_rect();
  const Style& st = d.style;
  const ImGuiWindowFlags fixed = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav |
                                 ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollWithMouse;
  bool close = false;
  char name[48];

  std::snprintf(name, sizeof name, "##modal-backdrop%016llx", static_cast<unsigned long long>(id.value));
  ImGui::SetNextWindowPos(im(content.min), ImGuiCond_Always);
  ImGui::SetNextWindowSize({std::max(1.0f, content.width()), std::max(1.0f, content.height())}, ImGuiCond_Always);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
  ImGui::Begin(name, nullptr, fixed);
  // The backdrop goes to the front first and the dialog after it. The other order would cover the
  // dialog with its own backdrop.
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  {
    Ui ui(*this);
    ui.painter().rect_filled(content, {}, Color32{0, 0, 0, 100});
    // Not focusable: Tab and Enter stay with the modal's own widgets.
    close = ui.interact(content, id.with("##backdrop"), Sense{.click = true, .drag = true}).clicked;
  }
  ImGui::End();

  std::snprintf(name, sizeof name, "##modal%016llx", static_cast<unsigned long long>(id.value));
  ImGui::SetNextWindowPos(im(content.center()), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  // Begins under the four style values pushed for the backdrop, which are popped only after this
  // window ends.
  ImGui::Begin(name, nullptr, fixed | ImGuiWindowFlags_AlwaysAutoResize);
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  ImGui::BringWindowToDisplayFront(w);
  // A modal that appears is measured in this frame and shown in the next.
  if (ImGui::IsWindowAppearing()) request_repaint();
  ImGui::PushOverrideID(static_cast<ImGuiID>(id.value));
  {
    RightEdge edge(std::max(w->DC.CursorPos.x, d.input.screen_rect.max.x));
    Ui ui(*this);
    const auto saved = d.row;
    d.row = {};
    FrameStyle frame;
    frame.inner_margin = Margin::same(16);
    frame.fill = st.visuals.window_fill;
    frame.stroke = st.visuals.window_stroke;
    frame.corner_radius = st.visuals.window_corner_radius;
    frame.shadow = st.visuals.window_shadow;
    // The shadow may reach outside the window, not outside the screen: a
    // clip rectangle without bounds is one that no renderer can scissor.
    ImGui::PushClipRect(im(d.input.screen_rect.min), im(d.input.screen_rect.max), false);
    ui.frame(frame, std::nullopt, add);
    ImGui::PopClipRect();
    d.row = saved;
  }
  ImGui::PopID();
  ImGui::End();
  ImGui::PopStyleVar(4);

  if (top_most && !popup_open) {
    int presses = 0;
    // Removes the presses it uses, so that nothing later in the frame reacts to the same Escape.
    // Releases, and Escape with a modifier, stay in the list.
    std::erase_if(d.input.events_, [&](const Event& e) {
      const auto* k = std::get_if<event::Key>(&e);
      const bool match = k != nullptr && k->pressed && k->key == Key::Escape && !k->modifiers.any();
      if (match) ++presses;
      return match;
    });
    if (presses > 0) close = true;
  }
  return close;
}

// Pop-up windows -------------------------------------------------------------

bool Context::Impl::popup_window(unsigned popup, int extra_flags, const std::function<void()>& add, bool menu) {
  const Style& st = style;
  const Margin mm = st.spacing.menu_margin;
  // The toolkit has one padding for each axis, so the left and top margins serve for the right and
  // bottom as well.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(mm.left, mm.top));
  ImGui::PushStyleVar(ImGuiStyleVar_PopupBorderSize, 0.0f);
  const ImGuiWindowFlags flags = ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_NoBackground | extra_flags;
  const bool open = ImGui::BeginPopupEx(static_cast<ImGuiID>(popup), flags);
  if (open) {
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    const Rect area{{w->Pos.x, w->Pos.y}, {w->Pos.x + w->Size.x, w->Pos.y + w->Size.y}};
    // Shadow, fill and outline drawn by hand, so that the shadow may reach
    // outside the window.
    Ui ui(owner);
    Painter p = ui.painter();
    // Passing false replaces the clip instead of intersecting with it, which lets the shadow reach
    // past the window's edge. The fill and outline are painted after the window's own clip is
    // back.
    ImGui::PushClipRect(im(input.screen_rect.min), im(input.screen_rect.max), false);
    p.shadow(area, st.visuals.menu_corner_radius, st.visuals.popup_shadow);
    ImGui::PopClipRect();
    p.rect_filled(area, st.visuals.menu_corner_radius, st.visuals.window_fill);
    p.rect_stroke_inside(area, st.visuals.menu_corner_radius, st.visuals.window_stroke.width,
                         st.visuals.window_stroke.color);
    const auto saved = row;
    row = {};
    if (menu) {
      AccessNode& n = owner.access_node(Id{popup}, Role::Menu);
      n.bounds = area;
      // Nodes recorded by `add` hang below this menu while it is on the stack. The node has to be
      // recorded first, because at() throws for an unknown key.
      access_parents.push_back(node_index.at(popup));
    }
    add();
    if (menu) access_parents.pop_back();
    row = saved;
    // Belongs to an open pop-up only: after BeginPopupEx returned false there is nothing to end.
    // The style values below are popped in both cases.
    ImGui::EndPopup();
  }
  ImGui::PopStyleVar(2);
  return open;
}

// Choices ---------------------------------------------------------------------

Response Ui::combo(std::string_view id_text, std::string_view shown, const std::function<void(Ui&)>& add) {
  // The id text serves as the access label too.
  return combo(id_text, id_text, shown, add);
}

Response Ui::combo(std::string_view id_text, std::string_view label, std::string_view shown,
                   const std::function<void(Ui&)>& add) {
  Context::Impl& d = ctx_->impl();
  const Style& st = d.style;
  const FontId font = st.text_style(TextStyle::Button);
  const Vec2 pad = st.spacing.button_padding;
  const float arrow = font.size;
  const Vec2 text = d.lay_out_text(nullptr, {}, font, shown, 0);
  // Text of 50.2 with padding 6 and an arrow of 14 gives 51 + 12 + 14 + 6 = 83: padding on both
  // sides, the arrow, and one more padding between text and arrow.
  const Vec2 size{std::ceil(text.x) + 2 * pad.x + arrow + pad.x, std::max(text.y, font.size) + 2 * pad.y};
  const Id id = auto_id(id_text);
  const Rect rect = allocate_exact_size(size);
  Response r = interact(rect, id, Sense::clickable());
  const ImGuiID popup = static_cast<ImGuiID>(id.with("##list").value);
  bool open = ImGui::IsPopupOpen(popup, ImGuiPopupFlags_None);
  if (r.clicked && !open) {
    ImGui::OpenPopupEx(popup);
    // Lets the list be built in the frame of the click, and the box show its open look at once.
    open = true;
  }
  // The first match wins: an open box looks open even while it is pressed or hovered.
  const WidgetVisuals& v = open                          ? st.visuals.widgets.open
                           : r.is_pointer_button_down_on ? st.visuals.widgets.active
                           : r.hovered                   ? st.visuals.widgets.hovered
                                                         : st.visuals.widgets.inactive;
  Painter p = painter();
  p.rect_filled(rect, v.corner_radius, v.weak_bg_fill);
  if (v.bg_stroke.width > 0) p.rect_stroke_inside(rect, v.corner_radius, v.bg_stroke.width, v.bg_stroke.color);
  const Color32 fg = st.visuals.override_text_color.value_or(v.fg_stroke.color);
  p.text({rect.min.x + pad.x, rect.center().y - text.y / 2}, font, shown, fg);
  // A small downward triangle at the right.
  {
    const Vec2 c{rect.max.x - pad.x - arrow / 2, rect.center().y};
    const float h = arrow * 0.25f;
    ImGui::GetWindowDrawList()->AddTriangleFilled({c.x - h * 1.4f, c.y - h * 0.6f}, {c.x + h * 1.4f, c.y - h * 0.6f},
                                                  {c.x, c.y + h * 0.8f}, col(fg));
  }
  AccessNode& n = ctx_->access_node(id, Role::ComboBox);
  n.label = std::string(label);
  n.value = std::string(shown);
  n.bounds = rect;
  n.disabled = !r.enabled;
  // Lets assistive tools tell whether the list is showing.
  n.expanded = open;
  if (r.enabled) n.actions = {AccessAction::Click, AccessAction::Focus};

  if (open) {
    // Both settings apply to the next window begun, so they stand directly before popup_window and
    // inside the check for an open list. The list is at least as wide as the box and may grow with
    // its rows.
    ImGui::SetNextWindowPos({rect.min.x, rect.max.y + 2});
    ImGui::SetNextWindowSizeConstraints({rect.width(), 0}, {FLT_MAX, FLT_MAX});
    d.popup_window(popup, 0, [&] {
      add(*this);
      // Escape closes the open list, as it closes a menu.
      if (d.input.key_pressed(Key::Escape)) ImGui::CloseCurrentPopup();
    });
  }
  return r;
}

// To be called from the content of the pop-up, as it closes the one being built.
void Ui::close_popup() { ImGui::CloseCurrentPopup(); }

// Reports clicks but changes nothing: `selected` is the caller's state. The row spans the region,
// so the space beside the text can be clicked too.
Response Ui::selectable(bool selected, std::string_view text) {
  Context::Impl& d = ctx_->impl();
  const Style& st = d.style;
  const FontId font = st.text_style(TextStyle::Button);
  const Vec2 pad = st.spacing.button_padding;
  const Vec2 text_size = d.lay_out_text(nullptr, {}, font, text, 0);
  const float width = std::max(std::ceil(text_size.x) + 2 * pad.x, available_rect().width());
  const Id id = auto_id(text);
  const Rect rect = allocate_exact_size({width, std::max(text_size.y, font.size) + 2 * pad.y});
  Response r = interact(rect, id, Sense::clickable());
  Painter p = painter();
  const WidgetVisuals& v = r.hovered ? st.visuals.widgets.hovered : st.visuals.widgets.inactive;
  // The selection fill takes precedence over the hover fill; hovering a selected row affects only
  // its corner radius.
  if (selected) {
    p.rect_filled(rect, v.corner_radius, st.visuals.selection_fill);
  } else if (r.hovered) {
    p.rect_filled(rect, v.corner_radius, v.weak_bg_fill);
  }
  p.text({rect.min.x + pad.x, rect.center().y - text_size.y / 2}, font, text, st.visuals.text_color());
  AccessNode& n = ctx_->access_node(id, Role::ListItem);
  n.label = std::string(text);
  n.bounds = rect;
  n.selected = selected;
  n.disabled = !r.enabled;
  if (r.enabled) n.actions = {AccessAction::Click, AccessAction::Focus};
  return r;
}

namespace {

// A radio button or check box: the mark (drawn by `paint_mark` in the
// box-sized square at the left, with the state's visuals) and the label,
// recorded as `role` with its toggle state.
Response toggle_row(Ui& ui, bool checked, std::string_view text, Role role,
                    const std::function<void(Painter&, Rect, const WidgetVisuals&)>& paint_mark) {
  Context& ctx = ui.ctx();
  Context::Impl& d = ctx.impl();
  const Style& st = d.style;
  const FontId font = st.text_style(TextStyle::Button);
  const float box = font.size;
  const float gap = st.spacing.item_spacing.x / 2;
  const Vec2 text_size = d.lay_out_text(nullptr, {}, font, text, 0);
  const Id id = ui.auto_id(text);
  // Mark and label form one rectangle, so a click on the text works like one on the mark. With a
  // box of 14, a gap of 4 and text of 30.5, it is 14 + 4 + 31 = 49 wide.
  const Rect rect = ui.allocate_exact_size({box + gap + std::ceil(text_size.x), std::max(box, text_size.y)});
  Response r = ui.interact(rect, id, Sense::clickable());
  const WidgetVisuals& v = r.is_pointer_button_down_on ? st.visuals.widgets.active
                           : r.hovered                 ? st.visuals.widgets.hovered
                                                       : st.visuals.widgets.inactive;
  Painter p = ui.painter();
  // Centres the square vertically, for text that is taller than the mark.
  paint_mark(p, Rect::from_min_size({rect.min.x, rect.center().y - box / 2}, {box, box}), v);
  Color32 fg = st.visuals.text_color();
  if (!r.enabled) fg.a = static_cast<std::uint8_t>(fg.a * 2 / 5);
  p.text({rect.min.x + box + gap, rect.center().y - text_size.y / 2}, font, text, fg);
  AccessNode& n = ctx.access_node(id, role);
  n.label = std::string(text);
  n.bounds = rect;
  // The state passed in, not the result of a click in this frame; the caller changes it and shows
  // it at the next call.
  n.toggled = checked ? Toggled::True : Toggled::False;
  n.disabled = !r.enabled;
  if (r.enabled) n.actions = {AccessAction::Click, AccessAction::Focus};
  return r;
}

}  // namespace

Response Ui::radio(bool checked, std::string_view text) {
  const Color32 dot = ctx_->style().visuals.text_color();
  return toggle_row(*this, checked, text, Role::RadioButton, [&](Painter& p, Rect square, const WidgetVisuals& v) {
    const Vec2 c = square.center();
    // One point less than half the square, so that the outline stays inside. A square of 16 gives
    // a radius of 7 and a dot of 3.15.
    const float radius = square.width() / 2 - 1;
    p.circle_filled(c, radius, v.bg_fill);
    // Goes straight to the draw list, so the outline is not among the recorded shapes, unlike the
    // two filled circles.
    ImGui::GetWindowDrawList()->AddCircle(im(c), radius, col(v.fg_stroke.color), 0, 1);
    if (checked) p.circle_filled(c, radius * 0.45f, dot);
  });
}

Response Ui::checkbox(bool checked, std::string_view text) {
  const Color32 mark = ctx_->style().visuals.text_color();
  return toggle_row(*this, checked, text, Role::CheckBox, [&](Painter& p, Rect square, const WidgetVisuals& v) {
    p.rect_filled(square, v.corner_radius, v.bg_fill);
    p.rect_stroke_inside(square, v.corner_radius, 1, v.fg_stroke.color);
    if (!checked) return;
    // The tick's corners are fractions of the square, so it scales with the font. In a square of
    // 16 it runs from (3.5, 8.3) down to (6.7, 11.5) and up to (12.5, 4.8).
    const float box = square.width();
    const Vec2 a{square.min.x + box * 0.22f, square.min.y + box * 0.52f};
    const Vec2 b{square.min.x + box * 0.42f, square.min.y + box * 0.72f};
    const Vec2 c{square.min.x + box * 0.78f, square.min.y + box * 0.3f};
    p.line(a, b, 1.6f, mark);
    p.line(b, c, 1.6f, mark);
  });
}

void Ui::separator() {
  const Style& st = ctx_->impl().style;
  const float spacing = st.spacing.item_spacing.y;
  const Rect rect = allocate_exact_size({std::max(available_rect().width(), 1.0f), spacing});
  // Half a point puts a line one point thick exactly over one row: a centre of 20.3 becomes 20.5,
  // and the line covers 20 to 21 instead of being smeared over two rows.
  const float y = std::round(rect.center().y) + 0.5f;
  painter().line({rect.min.x, y}, {rect.max.x, y}, 1, st.visuals.widgets.noninteractive.bg_stroke.color);
}

namespace {

// Lets the toolkit's text field grow the string it edits.
int resize_string(ImGuiInputTextCallbackData* data) {
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    auto* text = static_cast<std::string*>(data->UserData);
    text->resize(static_cast<std::size_t>(data->BufTextLen));
    data->Buf = text->data();
  }
  return 0;
}

// A Focus or Click asked of the field gives it the keyboard.
bool focus_asked(InputState& in, Id id) {
  // Both kinds are taken before they are combined. Joining the calls directly with || would leave
  // the Click requests waiting whenever a Focus request was found.
  const bool focus = !in.consume_access_requests(id.value, AccessAction::Focus).empty();
  const bool click = !in.consume_access_requests(id.value, AccessAction::Click).empty();
  return focus || click;
}

// What the toolkit's text field just drawn did.
Response field_response(Id id, bool enabled, bool edited) {
  Response r;
  r.id = id;
  r.rect = {{ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y},
            {ImGui::GetItemRectMax().x, ImGui::GetItemRectMax().y}};
  r.enabled = enabled;
  r.hovered = ImGui::IsItemHovered();
  r.has_focus = ImGui::IsItemActive();
  r.gained_focus = ImGui::IsItemActivated();
  r.changed = edited;
  r.lost_focus = ImGui::IsItemDeactivated();
  return r;
}

// A text field's node, with its text unless `value` is null.
void record_field(Context& ctx, const Response& r, std::string_view hint, const std::string* value) {
  AccessNode& n = ctx.access_node(r.id, Role::TextInput);
  n.label = std::string(hint);
  if (value != nullptr) n.value = *value;
  n.bounds = r.rect;
  n.disabled = !r.enabled;
  if (r.enabled) n.actions = {AccessAction::Focus, AccessAction::Click};
}

}  // namespace

Response Ui::text_field(std::string& text, std::string_view hint, bool take_focus) {
  return edit_field(text, hint, take_focus, false);
}

Response Ui::password_field(std::string& text, std::string_view hint, bool take_focus) {
  return edit_field(text, hint, take_focus, true);
}

Response Ui::text_field_with_id(Id id, std::string& text, std::string_view hint, float width, const FontId& font,
                                bool take_focus, bool select_all) {
  // Only these fields, which the program gives the keyboard, keep what is
  // typed before they have it.
  ctx_->impl().keeps_early_typing = id.value;
  ctx_->impl().early_typing_selects_all = select_all;
  // Selecting the text goes with being given the keyboard; without `take_focus` the flag has no
  // effect here.
  return edit_field_as(id, text, hint, take_focus, false, width, font, take_focus && select_all);
}

Response Ui::edit_field(std::string& text, std::string_view hint, bool take_focus, bool masked) {
  // Without a hint the id is made from a fixed text.
  const Id id = auto_id(hint.empty() ? std::string_view("text field") : hint);
  return edit_field_as(id, text, hint, take_focus, masked, std::nullopt, std::nullopt, false);
}

namespace {

// The toolkit's copy of the text of the field being edited, replaced by
// `text`, the caret after it.
void reload_edited_text(ImGuiInputTextState& state, const std::string& text) {
  // One unit for each UTF-8 byte and one for the terminator is always enough, since no character
  // decodes to more units than it has bytes.
  state.TextW.resize(static_cast<int>(text.size()) + 1);
  const char* end = nullptr;
  state.CurLenW = ImTextStrFromUtf8(state.TextW.Data, state.TextW.Size, text.data(), text.data() + text.size(), &end);
  // The toolkit counts the text twice: an "é" is one unit in CurLenW and two bytes in CurLenA.
  state.CurLenA = static_cast<int>(end - text.data());
  state.TextA.resize(0);
  // Marks the UTF-8 copy as stale, so that the toolkit makes it again from the wide text instead
  // of using the old one.
  state.TextAIsValid = false;
  state.Stb.cursor = state.Stb.select_start = state.Stb.select_end = state.CurLenW;
  state.CursorFollow = true;
}

// A one-line field that the program gave the keyboard takes it in the
// toolkit's next frame, selecting all of its text, and drops what is typed
// in that frame: typing at once after Tab would lose letters. Once it has
// the keyboard, the letters go over its whole text (`select_all`) or after
// it, and the caret follows them.
void took_asked_focus(Context::Impl& d, Id id, std::string& text, bool select_all, bool take_focus, bool edited) {
  const int frame = ImGui::GetFrameCount();
  // Renewed in each frame that asks, so the frame kept is that of the latest request.
  if (take_focus) d.focus_asks[id.value] = {select_all, frame};
  if (!ImGui::IsItemActivated()) return;
  const auto ask = d.focus_asks.find(id.value);
  if (ask == d.focus_asks.end()) return;
  const auto [all, asked_at] = ask->second;
  // Removed before the checks below, so that one request serves at most one activation.
  d.focus_asks.erase(ask);
  ImGuiInputTextState* state = ImGui::GetInputTextState(ImGui::GetItemID());
  // A request older than the frame before is not what activated the field.
  if (state == nullptr || frame - asked_at > 1) return;
  const std::string typed = d.input.text();
  // If the toolkit reports an edit, it took the letters itself, and adding them again would double
  // them.
  if (!edited && !typed.empty()) {
    text = all ? typed : text + typed;
    reload_edited_text(*state, text);
  } else if (!all) {
    state->Stb.cursor = state->Stb.select_start = state->Stb.select_end = state->CurLenW;
    state->CursorFollow = true;
  }
}

}  // namespace

// The one-line fields all end here. It works in a fixed order: requests, space in the layout,
// style and focus, the toolkit's field, and then what is read back from that field while it is
// still the last item.
Response Ui::edit_field_as(Id id, std::string& text, std::string_view hint, bool take_focus, bool masked,
                           std::optional<float> fixed_width, std::optional<FontId> fixed_font, bool select_all) {
  Context::Impl& d = ctx_->impl();
  const Style& st = d.style;
  d.used_ids.insert(id.value);
  InputState& in = d.input;
  // A request from assistive tools has the same effect as the caller's `take_focus`.
  if (focus_asked(in, id)) take_focus = true;
  float size = 0;
  ImFont* font = d.font_for(fixed_font ? *fixed_font : st.text_style(TextStyle::Body), &size);
  const Vec2 pad = st.spacing.button_padding;
  const float width = std::max(1.0f, fixed_width ? *fixed_width : available_rect().width());
  next_item({width, size + 2 * pad.y});
  ImGui::PushFont(font);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(pad.x, pad.y));
  // The toolkit rounds all corners of a field alike, so the style's first corner stands for the
  // four.
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, static_cast<float>(st.visuals.widgets.inactive.corner_radius.nw));
  ImGui::SetNextItemWidth(width);
  // Applies to the next widget, so nothing may be drawn between this and the field. The keyboard
  // arrives in the frame after.
  if (take_focus) ImGui::SetKeyboardFocusHere();
  char label[40];
  std::snprintf(label, sizeof label, "##text%016llx", static_cast<unsigned long long>(id.value));
  // A string view need not end in a zero, which the toolkit's call requires.
  const std::string hint_text(hint);
  const ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackResize |
                                    (masked ? ImGuiInputTextFlags_Password : ImGuiInputTextFlags_None) |
                                    (select_all ? ImGuiInputTextFlags_AutoSelectAll : ImGuiInputTextFlags_None);
  // The toolkit draws the field's text and hint itself (a masked field only
  // as '*').
  d.want_glyphs(hint_text);
  if (!masked) d.want_glyphs(text);
  const bool edited =
      ImGui::InputTextWithHint(label, hint_text.c_str(), text.data(), text.capacity() + 1, flags, resize_string, &text);
  // Typing may have brought in characters that were not in the text requested above.
  if (edited && !masked) d.want_glyphs(text);
  ImGui::PopStyleVar(2);
  ImGui::PopFont();
  Response r = field_response(id, is_enabled(), edited);
  // Cleared by whichever field is drawn next, matching or not, so an id left behind cannot act on
  // a later one.
  if (std::exchange(d.keeps_early_typing, 0) == id.value)
    took_asked_focus(d, id, text, d.early_typing_selects_all, take_focus, edited);
  // The toolkit ends the editing of a one-line field on Enter, so losing focus together with that
  // key means submitting. Losing it through a click or Tab does not count.
  r.submitted = r.lost_focus && in.key_pressed(Key::Enter);
  if (const ImGuiInputTextState* state = r.has_focus ? ImGui::GetInputTextState(ImGui::GetItemID()) : nullptr) {
    // Without a selection its ends are left where one was: the anchor is the
    // caret then.
    const ImStb::STB_TexteditState& stb = state->Stb;
    // The anchor is the end of the selection away from the caret. For a selection from 2 to 5, a
    // caret at 5 gives 2 and a caret at 2 gives 5. The numbers count the toolkit's wide
    // characters, not bytes.
    const int anchor = stb.select_start == stb.select_end ? stb.cursor
                       : stb.cursor == stb.select_end     ? stb.select_start
                                                          : stb.select_end;
    d.text_selections[id.value] = {static_cast<std::size_t>(std::max(anchor, 0)),
                                   static_cast<std::size_t>(std::max(stb.cursor, 0))};
  } else {
    d.text_selections.erase(id.value);
  }
  // What is typed into a masked field never leaves it.
  record_field(*ctx_, r, hint, masked ? nullptr : &text);
  return r;
}

Response Ui::text_area(Id id, std::string& text, std::string_view hint, Vec2 size, bool take_focus) {
  return area_in(id, text, hint, size, take_focus, TextStyle::Body);
}

Response Ui::code_area(Id id, std::string& text, std::string_view hint, Vec2 size, bool take_focus) {
  return area_in(id, text, hint, size, take_focus, TextStyle::Monospace);
}

Response Ui::area_in(Id id, std::string& text, std::string_view hint, Vec2 size, bool take_focus, TextStyle style) {
  Context::Impl& d = ctx_->impl();
  const Style& st = d.style;
  d.used_ids.insert(id.value);
  if (focus_asked(d.input, id)) take_focus = true;
  float font_size = 0;
  ImFont* font = d.font_for(st.text_style(style), &font_size);
  const Vec2 pad = st.spacing.button_padding;
  // A width of 0 or less means the whole region; the height has no such default and is only kept
  // at one point or more.
  const Vec2 shown{std::max(1.0f, size.x > 0 ? size.x : available_rect().width()), std::max(1.0f, size.y)};
  next_item(shown);
  ImGui::PushFont(font);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(pad.x, pad.y));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, static_cast<float>(st.visuals.widgets.inactive.corner_radius.nw));
  if (take_focus) ImGui::SetKeyboardFocusHere();
  char label[40];
  std::snprintf(label, sizeof label, "##area%016llx", static_cast<unsigned long long>(id.value));
  // Tabs are text here, as typed or pasted; the keyboard focus moves
  // with Tab only outside a field being edited.
  d.want_glyphs(text);
  const bool edited = ImGui::InputTextMultiline(label, text.data(), text.capacity() + 1, im(shown),
                                                ImGuiInputTextFlags_CallbackResize | ImGuiInputTextFlags_AllowTabInput,
                                                resize_string, &text);
  if (edited) d.want_glyphs(text);
  ImGui::PopStyleVar(2);
  const Response r = field_response(id, is_enabled(), edited);
  // The toolkit keeps the caret of the field it edited last under the same
  // id; a field given the focus by the program starts at the end of its text
  // instead of at an offset from another text.
  if (take_focus && ImGui::IsItemActivated()) {
    if (ImGuiInputTextState* state = ImGui::GetInputTextState(ImGui::GetItemID())) {
      state->Stb.cursor = state->Stb.select_start = state->Stb.select_end = state->CurLenW;
      state->CursorFollow = true;
    }
  }
  // Popped only now, after the calls that still read the field as the last item.
  ImGui::PopFont();
  // The toolkit's field of several lines shows no hint of its own.
  if (text.empty() && !hint.empty()) {
    // Painted by hand at the place where the text would begin, in the text colour at two fifths of
    // its opacity.
    Color32 faint = st.visuals.text_color();
    faint.a = static_cast<std::uint8_t>(faint.a * 2 / 5);
    painter().text(r.rect.min + pad, st.text_style(style), hint, faint);
  }
  record_field(*ctx_, r, hint, &text);
  return r;
}

Response Ui::number_field(double& value, double min, double max, std::string_view suffix, std::string_view label,
                          float width) {
  Context::Impl& d = ctx_->impl();
  const Id id = auto_id(label.empty() ? std::string_view("number field") : label);
  // With `max` below `min` the range shrinks to `min`, as std::clamp needs ordered bounds.
  const auto clamped = [&](double v) { return std::clamp(v, min, std::max(min, max)); };
  const double before = value;
  const bool enabled = is_enabled();
  for (const event::AccessRequest& req : d.input.consume_access_requests(id.value, AccessAction::SetValue)) {
    // A disabled field uses up its requests without following them. Dropping the typed text makes
    // the field show the new value instead of what was being typed.
    if (enabled && req.value && std::isfinite(*req.value)) {
      value = clamped(*req.value);
      d.number_texts.erase(id.value);
    }
  }
  const auto typed = d.number_texts.find(id.value);
  // While the field is edited its own text is shown, so that "1." or "-" is not rewritten under
  // the caret. Otherwise the text is made from the value.
  std::string text = typed != d.number_texts.end() ? typed->second : platform::plain_number(value);
  Response r;
  horizontal([&](Ui& row) {
    r = row.edit_field_as(id, text, label, false, false, width, std::nullopt, false);
    if (!suffix.empty()) row.label(suffix);
  });
  if (r.changed) {
    // Text that is no number leaves the value as it was. With a range of 0 to 100, typing "250"
    // makes the value 100 while the field still reads "250"; once the focus is gone, it shows 100.
    if (const auto number = platform::parse_decimal(platform::trim_white_space(text)); number && std::isfinite(*number))
      value = clamped(*number);
  }
  if (r.has_focus) {
    d.number_texts[id.value] = std::move(text);
  } else {
    d.number_texts.erase(id.value);
  }
  // Speaks of the value, not the text: typing "1.0" over 1 is no change, while a value set by an
  // access request is one.
  r.changed = value != before;
  AccessNode& n = ctx_->access_node(id, Role::TextInput);
  n.numeric_value = value;
  n.min_value = min;
  n.max_value = max;
  if (r.enabled) n.actions.push_back(AccessAction::SetValue);
  return r;
}

// A grip to drag on the left and a number field beside it, both working on the same value. One
// point of pointer travel is one step.
Response Ui::drag_value(double& value, double min, double max, double step, std::string_view suffix,
                        std::string_view label, float width) {
  Context::Impl& d = ctx_->impl();
  const double top = std::max(min, max);
  const Id grip_id = auto_id(label.empty() ? std::string_view("drag value grip") : label).with("grip");
  // The start value and the distance moved are both doubles, so each needs an id of its own in the
  // store.
  const Id moved_id = grip_id.with("moved");
  Response r;
  bool dragged = false;
  horizontal([&](Ui& row) {
    const Style& st = d.style;
    float size = 0;
    d.font_for(st.text_style(TextStyle::Body), &size);
    const Rect grip = row.allocate_exact_size({10, size + 2 * st.spacing.button_padding.y});
    const Response held = row.interact(grip, grip_id, Sense::draggable());
    if (held.enabled && (held.hovered || held.dragged)) ctx_->set_cursor_icon(CursorIcon::ResizeHorizontal);
    const Color32 colour = st.visuals.widgets.noninteractive.fg_stroke.color;
    for (const float x : {grip.min.x + 3.5f, grip.min.x + 6.5f}) {
      row.painter().line({x, grip.min.y + 6}, {x, grip.max.y - 6}, 1, colour);
    }
    // The drag counts from the value it began at, so that moves smaller
    // than a step add up instead of being rounded away frame by frame.
    if (held.drag_started) {
      // A start value that is not finite would spoil every sum made from it, so `min` takes its
      // place.
      ctx_->data_insert<double>(grip_id, std::isfinite(value) ? value : min);
      ctx_->data_insert<double>(moved_id, 0.0);
    }
    if (held.dragged && held.enabled && step > 0 && std::isfinite(step)) {
      const double moved = ctx_->data_get<double>(moved_id).value_or(0) + d.input.pointer_delta.x;
      ctx_->data_insert<double>(moved_id, moved);
      const double start = ctx_->data_get<double>(grip_id).value_or(value);
      // With a step of 0.5, five moves of 0.4 points add up to 2 and change the value by 1. The
      // distance goes on counting beyond a bound: from 8 with a step of 1 and a maximum of 10, a
      // movement of 5 gives 10, and coming back to 1 gives 9.
      const double wanted = std::clamp(start + std::round(moved) * step, min, top);
      if (std::isfinite(wanted) && wanted != value) {
        value = wanted;
        dragged = true;
      }
    } else if (!held.dragged) {
      ctx_->data_remove<double>(grip_id);
      ctx_->data_remove<double>(moved_id);
    }
    // Drawn after the drag is applied. number_field therefore takes the dragged value as its
    // starting point and does not report it as changed, which is why the result is completed
    // below.
    r = row.number_field(value, min, max, suffix, label, width);
  });
  r.changed = r.changed || dragged;
  return r;
}

Response Ui::image(const TextureHandle& texture, Vec2 size, std::string_view alt_text) {
  // Without alternative text the id comes from a fixed word, while the node's label stays empty.
  const Id id = auto_id(alt_text.empty() ? std::string_view("image") : alt_text);
  const Rect rect = allocate_exact_size(size);
  Response r = interact(rect, id, Sense::hover());
  painter().image(texture, rect, Color32::white());
  AccessNode& n = ctx_->access_node(id, Role::Image);
  n.label = std::string(alt_text);
  n.bounds = rect;
  return r;
}

// Painter ---------------------------------------------------------------------

namespace {

// Appends in painting order, which background_first relies on when it swaps the parts of a frame.
void record(Context::Impl& d, PaintedShape::Kind kind, Rect rect, Color32 color, float width, CornerRadius radius) {
  PaintedShape s;
  s.kind = kind;
  s.rect = rect;
  s.color = color;
  s.width = width;
  s.radius = radius;
  d.shapes.push_back(std::move(s));
}

}  // namespace

void Painter::circle_filled(Vec2 center, float radius, Color32 fill) {
  // The test is written as a negation so that a radius that is not a number is turned away too.
  if (fill.is_transparent() || !(radius > 0) || !center.is_finite()) return;
  Context::Impl& d = ctx_->impl();
  if (d.record_shapes)
    record(d, PaintedShape::Kind::Circle, Rect::from_center_size(center, {2 * radius, 2 * radius}), fill, radius, {});
  ImGui::GetWindowDrawList()->AddCircleFilled(im(center), radius, col(fill));
}

// Imitates a blur by stacking translucent rounded rectangles. In the recorded shapes it is a
// single entry: the base rectangle with the blur as its width.
void Painter::shadow(Rect rect, CornerRadius radius, const Shadow& s) {
  if (s.is_none() || !rect.is_finite()) return;
  Context::Impl& d = ctx_->impl();
  const Rect base = Rect{rect.min + s.offset, rect.max + s.offset}.expand2({s.spread, s.spread});
  if (d.record_shapes) record(d, PaintedShape::Kind::Shadow, base, s.color, s.blur, radius);
  // Layers from the widest and faintest to the base shape: their alphas
  // add up to the shadow's near its middle and fade out over the blur.
  const int layers = std::clamp(static_cast<int>(std::ceil(s.blur / 2)), 1, 12);
  const float step = s.blur / 2 / static_cast<float>(layers);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float alpha = static_cast<float>(s.color.a) / static_cast<float>(layers);
  for (int i = layers; i >= 1; --i) {
    // The layers lie on both sides of the base edge. With a blur of 16 the step is 1, so the
    // widest reaches 4 points out and the last ends 3 points inside.
    const float grow = step * static_cast<float>(i) - s.blur / 4;
    const Rect r = base.expand2({grow, grow});
    const float rr = std::max(0.0f, static_cast<float>(radius.nw) + grow);
    // At least 1, or a faint shadow would vanish: an alpha of 5 over 12 layers is 0.42 each, which
    // rounds to 0.
    const Color32 c{s.color.r, s.color.g, s.color.b,
                    static_cast<std::uint8_t>(std::clamp(std::lround(alpha), 1L, 255L))};
    // The rounding is held to half of the shorter side, beyond which a rectangle has no room for
    // its corners.
    dl->AddRectFilled(im(r.min), im(r.max), col(c), std::min(rr, std::min(r.width(), r.height()) / 2));
  }
}

// Intersects with the clip in force, so a nested call can only narrow what is visible. It limits
// what is drawn, not what is recorded.
void Painter::clipped(Rect rect, const std::function<void()>& paint) {
  ImGui::PushClipRect(im(rect.min), im(rect.max), true);
  paint();
  ImGui::PopClipRect();
}

}  // namespace tavrel::ui
