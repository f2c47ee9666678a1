// The style controls of the active comment tool at the end of the canvas's
// quick bar: the pin that keeps the tool, its colour, its fill, its opacity
// and its line thickness. Each edits the tool's saved look at once; the
// document is never touched.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "comments/quick_bar/swatches.h"
#include "ui/context.h"

namespace tavrel::desktop::comments {

enum class CommentTool : std::uint8_t;
struct CommentPrefs;
struct CommentStyle;

// The controls a tool shows beyond the pin, colour and opacity.
struct ToolControls {
  bool fill = false;
  bool thickness = false;
  friend bool operator==(const ToolControls&, const ToolControls&) = default;
};
ToolControls controls_of(CommentTool tool);

// The saved look of `tool` the controls change: the first saved one, else
// a new one with the fallback look, kept from now on.
CommentStyle& style_slot(CommentPrefs& prefs, CommentTool tool);

// The opacity slider's position for an opacity: the nearest whole percent.
int opacity_percent(double opacity);
// The opacity a slider position sets: 10 to 100 percent; a position that
// is not a number sets full opacity.
double opacity_at(double percent);
// The line width a slider position sets: 0.5 to 12 points; none for a
// position that is not a number.
std::optional<double> width_at(double points);
// The fill picker's answer on a look: a finite colour fills (clamped into
// 0..1); no fill, a colour that is not finite, or a tool that does not
// fill removes the fill; no answer changes nothing.
void apply_fill(CommentStyle& style, const FillChoice& choice);

// A slider over [min, max] in steps of `step` from `min`, the value shown
// with `suffix` and recorded for accessibility as `label` with its value;
// true when it changed the value.
bool slider(ui::Ui& ui, std::string_view label, double& value, double min, double max, double step,
            std::string_view suffix);

// The controls of `tool`, drawn in the bar's row; `keep_tool` is the
// "Keep tool selected" preference.
void quick_bar_controls(ui::Ui& ui, CommentTool tool, CommentPrefs& prefs, bool& keep_tool);

}  // namespace tavrel::desktop::comments
