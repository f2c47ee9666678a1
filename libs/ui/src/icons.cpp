/*
 * Keeps sets of SVG icons and paints them sharp at a given size. A set rewrites colour and stroke
 * width in the SVG text once, when it is built; the shared white set leaves the final colour to
 * the tint given at paint time. button() draws through paint(), which takes an icon's bytes from
 * that set, registers them with the context under their URI and asks for a texture of the exact
 * pixel size.
 */
#include "ui/icons.h"

#include <cmath>

#include "platform/text.h"
#include "ui/buttons.h"
#include "ui/theme.h"

namespace tavrel::ui::icons {

// The generated icon table (from the npm package's SVG files).
extern const std::pair<std::string_view, std::string_view> kIconTable[];
// Must equal the number of entries in kIconTable, because table() builds its span from the two.
extern const std::size_t kIconCount;

namespace {

// The search goes on behind the inserted text, so a replacement that contains the searched text
// does not loop. An empty search text would match everywhere, hence the early return.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  for (std::size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size())) {
    s.replace(pos, from.size(), to);
  }
}

}  // namespace

// The set keeps its own copies, so the entries need not outlive the constructor. If a name occurs
// twice, the later entry wins.
SvgIconSet::SvgIconSet(std::span<const std::pair<std::string_view, std::string_view>> entries, const SvgTint& tint,
                       std::string uri_prefix, std::string fallback)
    : uri_prefix_(std::move(uri_prefix)), fallback_(std::move(fallback)) {
  std::string stroke;
  if (tint.stroke_width) stroke = "stroke-width=\"" + *tint.stroke_width + "\"";
  for (const auto& [name, svg] : entries) {
    std::string text = platform::utf8_lossy(svg);
    replace_all(text, "currentColor", tint.color);
    // Matches this exact attribute only; strokes written with another width keep it.
    if (tint.stroke_width) replace_all(text, "stroke-width=\"2\"", stroke);
    icons_.insert_or_assign(std::string(name),
                            std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end()));
  }
}

// An unknown name gets the fallback's bytes but keeps its own name in the URI. If the fallback is
// missing too, bytes is an empty vector, not a null pointer.
ImageSource SvgIconSet::source(std::string_view name) const {
  ImageSource src;
  src.uri = uri_prefix_ + std::string(name) + ".svg";
  if (auto it = icons_.find(name); it != icons_.end()) {
    src.bytes = it->second;
  } else if (auto fb = icons_.find(fallback_); fb != icons_.end()) {
    src.bytes = fb->second;
  } else {
    src.bytes = std::make_shared<const std::vector<std::uint8_t>>();
  }
  return src;
}

// The view points at the set's own key, not at the argument, so it may outlive the string passed
// in.
std::optional<std::string_view> SvgIconSet::canonical_name(std::string_view name) const {
  auto it = icons_.find(name);
  if (it == icons_.end()) return std::nullopt;
  return std::string_view(it->first);
}

std::span<const std::pair<std::string_view, std::string_view>> table() { return {kIconTable, kIconCount}; }

// Built on the first call and shared from then on.
const SvgIconSet& white_icons() {
  static const SvgIconSet set(table(), SvgTint{"#ffffff", "1.75"}, "bytes://icons/", "square");
  return set;
}

Rect snapped_square(Vec2 center, float size, float pixels_per_point) {
  const float p = pixels_per_point;
  auto snap = [p](float v) { return std::round(p * v) / p; };
  const float half = size / 2;
  return {{snap(center.x - half), snap(center.y - half)}, {snap(center.x + half), snap(center.y + half)}};
}

void paint(Ui& ui, Rect rect, std::string_view name, float size, Color32 tint) {
  const SvgIconSet& set = white_icons();
  // Replaced before the URI is made, so that all unknown names share one URI instead of
  // registering the same bytes under many.
  const std::string_view use = set.canonical_name(name) ? name : std::string_view("square");
  ImageSource src = set.source(use);
  Context& ctx = ui.ctx();
  if (!ctx.has_bytes(src.uri)) ctx.include_bytes(src.uri, src.bytes);
  const float p = ctx.input().pixels_per_point;
  const Rect square = snapped_square(rect.center(), size, p);
  // The edges lie on whole pixels, but the division in snapped_square() can leave 7.9999; rounding
  // gives 8 where a cast would give 7.
  const int w = static_cast<int>(std::lround(p * square.width()));
  const int h = static_cast<int>(std::lround(p * square.height()));
  if (!(w > 0 && h > 0)) return;
  auto texture = ctx.image_texture(src.uri, w, h);
  // Without a texture nothing is painted in this frame.
  if (texture) ui.painter().image(*texture, square, tint);
}

Response button(Ui& ui, std::string_view name, float size, bool selected, std::string_view tooltip) {
  const Tokens t = Tokens::get(ui.ctx());
  buttons::IconButtonStyle style;
  style.press_feedback = true;
  style.idle = {0, {}, {}, t.icon};
  style.hovered = {0, {}, t.hover, t.icon};
  style.pressed = {0, {}, t.pressed, t.icon};
  style.selected = {0, {}, t.accent_soft, t.accent_strong};
  style.corner_radius = CornerRadius::same(t.radius);
  style.focus_width = 1;
  style.focus_color = t.accent;
  // The icon's name stands in for an empty tooltip. The button holds a pointer to the local style,
  // so it must not outlive this call.
  const buttons::IconButton b{std::string(tooltip.empty() ? name : tooltip), {size, size}, &style, selected};
  // The icon takes half the button's size in whole points: 25 gives 12.5, rounded to 13.
  const float icon = std::round(size / 2);
  const Response r = b.show(ui, [&](Ui& u, Rect rect, Color32 tint) { paint(u, rect, name, icon, tint); });
  ui.hover_text(r, tooltip);
  return r;
}

}  // namespace tavrel::ui::icons
