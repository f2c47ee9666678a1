/*
 * Draws the swatch widgets and reports what was clicked in the current frame. Nothing is kept
 * between frames: the caller stores the picked colour and passes it back as `current`, which
 * swatch_of maps to the ringed swatch. fill_picker wraps swatch_grid and adds the choice of no
 * fill.
 */
#include "comments/quick_bar/swatches.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ui/i18n.h"

namespace tavrel::desktop::comments {
namespace {

constexpr float kCell = 22;
constexpr float kSpacing = 6;
constexpr float kDot = 9;
constexpr float kRing = 11;
constexpr std::size_t kPerRow = 5;
constexpr ui::Color32 kAccent{20, 115, 230, 255};
constexpr ui::Color32 kEdge{0, 0, 0, 40};

// One clickable swatch, named for accessibility.
bool cell(ui::Ui& ui, const ui::Rect& r, ui::Id id, const Swatch& swatch, bool current) {
  const ui::Response response = ui.interact(r, id, ui::Sense::clickable());
  ui::Painter p = ui.painter();
  p.circle_filled(r.center(), kDot, screen_color(swatch.color));
  paint_ring(p, r.center(), kDot, 1, kEdge);
  if (current || response.hovered) paint_ring(p, r.center(), kRing, 1.5f, kAccent);
  const std::string_view name = ui::i18n::t(swatch.name);
  ui.hover_text(response, name);
  record_clickable(ui, response, ui::Role::Button, name, current);
  return response.clicked;
}

}  // namespace

void record_clickable(ui::Ui& ui, const ui::Response& r, ui::Role role, std::string_view label,
                      std::optional<bool> selected) {
  ui::AccessNode& node = ui.ctx().access_node(r.id, role);
  node.label = std::string(label);
  node.bounds = r.rect;
  // Empty for a plain button, which has no selection; a swatch passes true or false.
  node.selected = selected;
  node.disabled = !r.enabled;
  if (r.enabled) node.actions = {ui::AccessAction::Click, ui::AccessAction::Focus};
}

void paint_ring(ui::Painter& p, ui::Vec2 centre, float radius, float width, ui::Color32 colour) {
  // The ring is 32 straight chords; the last ends at a full turn, where the first began.
  constexpr int kSegments = 32;
  ui::Vec2 last{centre.x + radius, centre.y};
  for (int i = 1; i <= kSegments; ++i) {
    const double t = 2 * 3.141592653589793 * i / kSegments;
    const ui::Vec2 next{centre.x + radius * static_cast<float>(std::cos(t)),
                        centre.y + radius * static_cast<float>(std::sin(t))};
    p.line(last, next, width, colour);
    last = next;
  }
}

std::optional<std::size_t> swatch_of(const std::optional<Rgb>& color) {
  if (!color) return std::nullopt;
  for (std::size_t i = 0; i < kPalette.size(); ++i) {
    bool near = true;
    // The extra 1e-9 keeps a difference of exactly 0.02 a match despite rounding: {0.52, 0.5, 0.5}
    // still finds Gray. A NaN part matches nothing.
    for (std::size_t c = 0; c < 3; ++c) near = near && std::abs((*color)[c] - kPalette[i].color[c]) <= 0.02 + 1e-9;
    if (near) return i;
  }
  return std::nullopt;
}

ui::Color32 screen_color(const Rgb& color) {
  const auto channel = [](double v) {
    // NaN is tested first because std::clamp would pass it on to std::lround. 0.54 gives 137.7, so
    // 138.
    return static_cast<std::uint8_t>(std::lround((std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0)) * 255));
  };
  return {channel(color[0]), channel(color[1]), channel(color[2]), 255};
}

std::optional<Rgb> swatch_grid(ui::Ui& ui, const std::optional<Rgb>& current) {
  const ui::Id grid = ui.make_id("swatches");
  const std::optional<std::size_t> marked = swatch_of(current);
  // The division must leave no remainder, or the last swatches would fall outside the allocated
  // area. Ten swatches make two rows, 134 wide and 50 high.
  constexpr std::size_t kRows = kPalette.size() / kPerRow;
  const ui::Rect area =
      ui.allocate_exact_size({kPerRow * kCell + (kPerRow - 1) * kSpacing, kRows * kCell + (kRows - 1) * kSpacing});
  std::optional<Rgb> picked;
  for (std::size_t i = 0; i < kPalette.size(); ++i) {
    // Index 7 is column 2 of row 1, so it starts 56 right and 28 down.
    const ui::Vec2 at{area.min.x + static_cast<float>(i % kPerRow) * (kCell + kSpacing),
                      area.min.y + static_cast<float>(i / kPerRow) * (kCell + kSpacing)};
    // The loop goes on after a click, so the remaining swatches are still drawn. Ids use the
    // untranslated name and so do not change with the language.
    if (cell(ui, ui::Rect::from_min_size(at, {kCell, kCell}), grid.with(kPalette[i].name), kPalette[i], marked == i)) {
      picked = kPalette[i].color;
    }
  }
  return picked;
}

FillChoice fill_picker(ui::Ui& ui, const std::optional<Rgb>& current) {
  // Starts as std::monostate, which means nothing was clicked.
  FillChoice out;
  ui.horizontal([&](ui::Ui& row) {
    if (row.selectable(!current, ui::i18n::t("No fill")).clicked) out = NoFill{};
    row.add_space(kSpacing);
    if (auto picked = swatch_grid(row, current)) out = *picked;
  });
  return out;
}

}  // namespace tavrel::desktop::comments
