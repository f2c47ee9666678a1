// The pieces the home page and its folders section draw with: tiles, rows
// and links that record themselves as labelled buttons.
#pragma once

#include <string_view>

#include "ui/context.h"
#include "ui/theme.h"

namespace tavrel::desktop::home {

// The colour of the PDF file icon in the lists.
inline constexpr ui::Color32 kPdfRed = ui::Color32::rgb(224, 62, 62);

// Records the widget of `r` as a button labelled `label`.
void label_button(ui::Context& ctx, const ui::Response& r, std::string_view label);
// A clickable tile of `size`: rounded, filled while hovered, outlined.
ui::Response tile_button(ui::Ui& ui, ui::Id id, ui::Vec2 size, std::string_view label, const ui::Tokens& t);
// Paints `text` wrapped to `width` from `top_left`, at most `max_lines`
// lines, the last cut with "…"; true when something was cut.
bool paint_wrapped(ui::Ui& ui, ui::Vec2 top_left, std::string_view text, const ui::FontId& font, ui::Color32 color,
                   float width, std::size_t max_lines);
// A text that acts as a link, in the accent colour.
ui::Response text_link(ui::Ui& ui, ui::Id id, std::string_view text, const ui::Tokens& t);
// A row that reacts to clicks over the available width, `height` high,
// filled with the hover colour while hovered; labelled for accessibility.
ui::Response clickable_row(ui::Ui& ui, ui::Id id, float height, std::string_view label, const ui::Tokens& t);

// A borderless icon button (`ui::widgets::ghost_button_sized`, 30 high) at
// the right end of `row`, recorded under `access_label`.
ui::Response right_ghost_button(ui::Ui& ui, ui::Rect row, std::string_view icon, std::string_view label,
                                std::string_view access_label);

}  // namespace tavrel::desktop::home
