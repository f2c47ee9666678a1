// The colour widgets of the comment tools, shared by the quick bar and the
// dialogs that colour comments, links, fields and marks: the ten-colour
// swatch grid and the fill picker (no fill, or a swatch).
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <variant>

#include "ui/context.h"

namespace tavrel::desktop::comments {

// A colour, each part 0..1 (the comment styles' own, comments/comment_style.h).
using Rgb = std::array<double, 3>;

struct Swatch {
  std::string_view name;
  Rgb color;
};

// The palette in display order, five to a row.
inline constexpr std::array<Swatch, 10> kPalette{{
    {"Yellow", {1.0, 0.94, 0.0}},
    {"Orange", {1.0, 0.54, 0.0}},
    {"Red", {0.89, 0.13, 0.13}},
    {"Pink", {1.0, 0.37, 0.64}},
    {"Purple", {0.54, 0.25, 0.82}},
    {"Blue", {0.0, 0.47, 0.84}},
    {"Light blue", {0.36, 0.75, 0.98}},
    {"Green", {0.18, 0.62, 0.36}},
    {"Gray", {0.5, 0.5, 0.5}},
    {"Black", {0.0, 0.0, 0.0}},
}};

// The swatch `color` shows: the first whose every component lies within
// 0.02 of it; none without a colour or a match.
std::optional<std::size_t> swatch_of(const std::optional<Rgb>& color);

// A colour on the screen: each component clamped into 0..1, times 255,
// rounded; opaque.
ui::Color32 screen_color(const Rgb& color);

// Records a clickable widget of the comment controls for accessibility:
// its role, label, place, selection and whether it may be clicked.
void record_clickable(ui::Ui& ui, const ui::Response& r, ui::Role role, std::string_view label,
                      std::optional<bool> selected = std::nullopt);

// A ring of `radius` around `centre`, as swatches are ringed.
void paint_ring(ui::Painter& p, ui::Vec2 centre, float radius, float width, ui::Color32 colour);

// The grid of swatches, the current colour's ringed; the colour clicked in
// this frame.
std::optional<Rgb> swatch_grid(ui::Ui& ui, const std::optional<Rgb>& current);

// What the fill picker was asked for in this frame.
struct NoFill {
  friend bool operator==(const NoFill&, const NoFill&) = default;
};
using FillChoice = std::variant<std::monostate, NoFill, Rgb>;

// "No fill" beside the swatch grid.
FillChoice fill_picker(ui::Ui& ui, const std::optional<Rgb>& current);

}  // namespace tavrel::desktop::comments
