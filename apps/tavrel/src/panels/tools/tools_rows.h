// The pieces the tools panel's list, panes and stamp palette share.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "ui/context.h"

namespace tavrel::desktop::panels {

// A clickable row over the available width, `height` high, recorded for
// accessibility as a button named `label` (and selected or not).
ui::Response tool_row(ui::Ui& ui, std::string_view id, std::string_view label, float height,
                      std::optional<bool> selected);
// The tooltip of a widget, also its accessibility description.
void describe(ui::Ui& ui, const ui::Response& r, std::string_view tip);
// A badge at the row's right end: the text in semibold 9.5 points on a
// rounded fill 16 high, 10 points in from the edge.
void paint_badge(ui::Ui& ui, ui::Rect row, std::string_view text, ui::Color32 fg, ui::Color32 fill);
// A vertical scroll area at most `height` high that keeps that height below
// shorter content.
void fill_scroll(ui::Ui& ui, std::string_view id, float height, const std::function<void(ui::Ui&)>& add);

}  // namespace tavrel::desktop::panels
