// The style and the memory of the context: the framework's looks, their
// copy into the toolkit, values kept between frames, animated values.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "context_impl.h"

namespace tavrel::ui {
namespace {

ImVec4 v4(Color32 c) { return ImGui::ColorConvertU32ToFloat4(IM_COL32(c.r, c.g, c.b, c.a)); }

// The fill serves both the strong and the weak background, and the foreground stroke is 1 wide.
// The radius is cut to a whole byte, so it must lie within 0 to 255. The background stroke keeps
// its default unless the caller sets it.
WidgetVisuals visuals_of(Color32 fill, Color32 fg, float radius) {
  WidgetVisuals v;
  v.bg_fill = fill;
  v.weak_bg_fill = fill;
  v.corner_radius = CornerRadius::same(static_cast<std::uint8_t>(radius));
  v.fg_stroke = {1, fg};
  return v;
}

}  // namespace

// Scales the alpha and leaves red, green and blue as they are: alpha 200 with factor 0.45 becomes
// 90. A factor outside 0 to 1 is clamped, and NaN or infinity gives full transparency, since NaN
// would pass through clamp and has no meaningful rounding.
Color32 scaled(Color32 c, float factor) {
  // Colours are premultiplied in the theme's terms: multiplying all four
  // channels keeps the colour and scales its opacity.
  const float f = std::isfinite(factor) ? std::clamp(factor, 0.0f, 1.0f) : 0;
  return {c.r, c.g, c.b, static_cast<std::uint8_t>(std::lround(c.a * f))};
}

Color32 Visuals::text_color() const {
  return override_text_color ? *override_text_color : widgets.noninteractive.fg_stroke.color;
}

// Lies halfway between the text colour and the window fill, rounded up, and is always opaque. In
// the light style, 60 and 248 give (60 + 248 + 1) / 2 = 154. Changing either colour, or the
// override, shifts this one too.
Color32 Visuals::weak_text_color() const {
  const Color32 t = text_color();
  const Color32 bg = window_fill;
  auto mix = [](std::uint8_t a, std::uint8_t b) { return static_cast<std::uint8_t>((a + b + 1) / 2); };
  return {mix(t.r, bg.r), mix(t.g, bg.g), mix(t.b, bg.b), 255};
}

Style Style::light() {
  Style s;
  // A reference into s, so the assignments below are part of the returned style. Whatever is not
  // assigned keeps its default.
  Visuals& v = s.visuals;
  const Color32 text = Color32::rgb(60, 60, 60);
  v.widgets.noninteractive = visuals_of(Color32::rgb(248, 248, 248), text, 2);
  v.widgets.noninteractive.bg_stroke = {1, Color32::rgb(190, 190, 190)};
  v.widgets.inactive = visuals_of(Color32::rgb(230, 230, 230), text, 2);
  v.widgets.hovered = visuals_of(Color32::rgb(220, 220, 220), Color32::black(), 3);
  v.widgets.active = visuals_of(Color32::rgb(165, 165, 165), Color32::black(), 2);
  v.widgets.open = visuals_of(Color32::rgb(220, 220, 220), Color32::black(), 2);
  v.selection_fill = Color32::rgb(144, 209, 255);
  v.selection_stroke = {1, Color32::rgb(0, 83, 125)};
  v.hyperlink_color = Color32::rgb(0, 155, 255);
  v.faint_bg_color = Color32::rgb(245, 245, 245);
  v.text_field_fill = Color32::white();
  v.panel_fill = Color32::rgb(248, 248, 248);
  v.window_fill = Color32::rgb(248, 248, 248);
  v.window_stroke = {1, Color32::rgb(190, 190, 190)};
  v.window_corner_radius = CornerRadius::same(6);
  v.window_shadow = {{10, 20}, 15, 0, {0, 0, 0, 25}};
  v.menu_corner_radius = CornerRadius::same(6);
  v.popup_shadow = {{6, 10}, 8, 0, {0, 0, 0, 25}};
  return s;
}

Style Style::dark() {
  Style s;
  // apply_style() picks ImGui's base palette by this flag, so it has to agree with the colours
  // below.
  s.visuals.dark_mode = true;
  Visuals& v = s.visuals;
  const Color32 text = Color32::rgb(140, 140, 140);
  v.widgets.noninteractive = visuals_of(Color32::rgb(27, 27, 27), text, 2);
  v.widgets.noninteractive.bg_stroke = {1, Color32::rgb(60, 60, 60)};
  // Unlike the light style, idle widgets here have brighter text than plain labels, 180 against
  // 140, and hovering raises it to 240.
  v.widgets.inactive = visuals_of(Color32::rgb(60, 60, 60), Color32::rgb(180, 180, 180), 2);
  v.widgets.hovered = visuals_of(Color32::rgb(70, 70, 70), Color32::rgb(240, 240, 240), 3);
  v.widgets.active = visuals_of(Color32::rgb(55, 55, 55), Color32::white(), 2);
  v.widgets.open = visuals_of(Color32::rgb(45, 45, 45), Color32::rgb(210, 210, 210), 2);
  v.selection_fill = Color32::rgb(0, 92, 128);
  v.selection_stroke = {1, Color32::rgb(192, 222, 255)};
  v.hyperlink_color = Color32::rgb(90, 170, 255);
  v.faint_bg_color = Color32::rgb(32, 32, 32);
  v.text_field_fill = Color32::rgb(10, 10, 10);
  v.panel_fill = Color32::rgb(27, 27, 27);
  v.window_fill = Color32::rgb(27, 27, 27);
  v.window_stroke = {1, Color32::rgb(60, 60, 60)};
  v.window_corner_radius = CornerRadius::same(6);
  // Black shadows show less on a dark background, hence alpha 96 where the light style has 25.
  v.window_shadow = {{10, 20}, 15, 0, {0, 0, 0, 96}};
  v.menu_corner_radius = CornerRadius::same(6);
  v.popup_shadow = {{6, 10}, 8, 0, {0, 0, 0, 96}};
  return s;
}

// Refers to the context's own copy, so a later set_style() changes what the reference shows.
const Style& Context::style() const { return impl_->style; }

void Context::set_style(Style style) {
  impl_->style = std::move(style);
  // apply_style() writes to the style of whichever ImGui context is current, so this one must be
  // made current first.
  impl_->make_current();
  impl_->apply_style();
}

// Builds a fresh ImGuiStyle and installs it in one assignment. Starting from ImGui's own dark or
// light palette gives the colours not mapped below a fitting value. Anything written directly into
// ImGui's style is lost when this runs.
void Context::Impl::apply_style() {
  ImGuiStyle st;
  if (style.visuals.dark_mode) {
    ImGui::StyleColorsDark(&st);
  } else {
    ImGui::StyleColorsLight(&st);
  }
  const Visuals& v = style.visuals;
  const WidgetStates& w = v.widgets;
  ImVec4* c = st.Colors;
  c[ImGuiCol_Text] = v4(v.text_color());
  c[ImGuiCol_TextDisabled] = v4(v.weak_text_color());
  c[ImGuiCol_WindowBg] = v4(v.window_fill);
  // Child regions stay clear so that the surface behind them shows through.
  c[ImGuiCol_ChildBg] = v4(Color32::transparent());
  c[ImGuiCol_PopupBg] = v4(v.window_fill);
  c[ImGuiCol_Border] = v4(v.window_stroke.color);
  c[ImGuiCol_FrameBg] = v4(v.text_field_fill);
  c[ImGuiCol_FrameBgHovered] = v4(w.hovered.bg_fill);
  c[ImGuiCol_FrameBgActive] = v4(w.active.bg_fill);
  c[ImGuiCol_Button] = v4(w.inactive.weak_bg_fill);
  c[ImGuiCol_ButtonHovered] = v4(w.hovered.weak_bg_fill);
  c[ImGuiCol_ButtonActive] = v4(w.active.weak_bg_fill);
  c[ImGuiCol_Header] = v4(w.open.weak_bg_fill);
  c[ImGuiCol_HeaderHovered] = v4(w.hovered.weak_bg_fill);
  c[ImGuiCol_HeaderActive] = v4(w.active.weak_bg_fill);
  c[ImGuiCol_Separator] = v4(w.noninteractive.bg_stroke.color);
  c[ImGuiCol_CheckMark] = v4(v.text_color());
  c[ImGuiCol_TextSelectedBg] = v4(v.selection_fill);
  c[ImGuiCol_NavHighlight] = v4(v.selection_stroke.color);
  c[ImGuiCol_TableRowBgAlt] = v4(v.faint_bg_color);
  c[ImGuiCol_ScrollbarBg] = v4(Color32::transparent());
  // The grab is the text colour at rising opacity, 30, 45 and 60 percent for idle, hovered and
  // dragged, so it follows both themes without colours of its own.
  c[ImGuiCol_ScrollbarGrab] = v4(scaled(v.text_color(), 0.3f));
  c[ImGuiCol_ScrollbarGrabHovered] = v4(scaled(v.text_color(), 0.45f));
  c[ImGuiCol_ScrollbarGrabActive] = v4(scaled(v.text_color(), 0.6f));
  // ImGui has one rounding for all corners of a window, so the north-west radius stands for the
  // four; the same goes for the frames and popups below.
  st.WindowRounding = v.window_corner_radius.nw;
  st.WindowBorderSize = v.window_stroke.width;
  st.ChildRounding = v.window_corner_radius.nw;
  st.FrameRounding = w.inactive.corner_radius.nw;
  st.FrameBorderSize = w.inactive.bg_stroke.width;
  st.PopupRounding = v.menu_corner_radius.nw;
  st.PopupBorderSize = v.window_stroke.width;
  st.GrabRounding = w.inactive.corner_radius.nw;
  // Half the bar's width gives the grab fully round ends.
  st.ScrollbarRounding = style.spacing.scroll_bar_width / 2;
  st.ScrollbarSize = style.spacing.scroll_bar_width;
  st.ItemSpacing = {style.spacing.item_spacing.x, style.spacing.item_spacing.y};
  st.FramePadding = {style.spacing.button_padding.x, style.spacing.button_padding.y};
  // Has ImGui draw smooth lines as geometry instead of sampling the line texture in its font
  // atlas.
  st.AntiAliasedLinesUseTex = false;
  ImGui::GetStyle() = st;
  style_dirty = false;
}

// Memory -------------------------------------------------------------------

const std::any* Context::data_find(std::type_index type, Id id) const {
  // Type and id together form the key, so values of different types can share an id. The pointer
  // leads into the store: don't keep it across a data_put() for the same key.
  const auto it = impl_->data.find({type, id.value});
  return it == impl_->data.end() ? nullptr : &it->second;
}

void Context::data_put(std::type_index type, Id id, std::any value) {
  // Storing an empty value removes the entry, so a reader gets null and not a pointer to an empty
  // std::any.
  if (!value.has_value()) {
    impl_->data.erase({type, id.value});
  } else {
    impl_->data.insert_or_assign({type, id.value}, std::move(value));
  }
}

float Context::animate_value(Id id, float target, float seconds) {
  Impl& d = *impl_;
  const double now = d.input.time;
  // The first call for an id starts and ends at the target, so a new item appears in place without
  // moving. Later calls find the existing entry and leave it untouched here.
  auto [it, fresh] = d.animations.try_emplace(id.value, Impl::Animation{target, target, now});
  Impl::Animation& a = it->second;
  auto current = [&] {
    // A duration of zero, below zero or NaN jumps straight to the target. Otherwise the movement
    // is linear: from 0 to 10 over one second, the value after 0.25 seconds is 2.5.
    if (!(seconds > 0)) return a.to;
    const double t = std::clamp((now - a.since) / seconds, 0.0, 1.0);
    return static_cast<float>(a.from + (a.to - a.from) * t);
  };
  if (!fresh && a.to != target) {
    // Must come before the new target and start time are stored, as current() reads both. Turning
    // back to 0 when 2.5 is showing then starts from 2.5, without a jump.
    a.from = current();
    a.to = target;
    a.since = now;
  }
  const float value = current();
  // Asks for another frame only while the value is still moving, so a finished animation causes no
  // more repaints.
  if (value != a.to) request_repaint();
  return value;
}

Rect Context::content_rect() const { return impl_->input.screen_rect; }

}  // namespace tavrel::ui
