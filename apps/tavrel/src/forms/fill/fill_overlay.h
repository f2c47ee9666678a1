// Filling a form on the canvas: the editor over a focused text field, the
// choice popup of drop-downs and lists, the date picker, and Tab from field
// to field. The overlay never writes the document: a committed value joins
// the tab's queued edits as one "Fill in" request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "canvas/view/doc_view.h"
#include "engine/dates.h"
#include "forms/fill/form_view.h"

namespace tavrel::desktop::forms_ui {

// The field flags the overlay reads.
inline constexpr std::uint32_t kReadOnly = 1u << 0;
inline constexpr std::uint32_t kMultiline = 1u << 12;
inline constexpr std::uint32_t kPassword = 1u << 13;
inline constexpr std::uint32_t kMultiSelect = 1u << 21;

// The editor's text size in the field's own points: the size of the
// default appearance's "Tf" when above 0, else 0.6 × the widget's height
// within 6..12.
double base_font_size(std::string_view da, double widget_height);
// That size on screen at `zoom` screen points per page point, within 6..64.
float screen_font_size(double base, float zoom);

// The widget Tab (or Shift+Tab) moves to from `focus`: fields that are not
// read-only and are text, drop-down or list fields, their widgets on a page
// and shown, in tab order (stable; widgets without a place last), wrapping
// at either end. None when the focused field is not among them.
struct TabTarget {
  std::size_t field = 0;
  std::size_t widget = 0;
  friend bool operator==(const TabTarget&, const TabTarget&) = default;
};
std::optional<TabTarget> tab_target(std::span<const engine::FormField> fields, const FieldLooks& looks,
                                    const Focus& focus, bool backward);

// The date format of a field whose format is a date; none otherwise.
std::optional<std::string> date_format(const engine::FormField& field);

// One month of the date picker, weeks starting on Sunday: the column of
// the 1st (0 Sunday), the number of days and of rows.
struct MonthGrid {
  std::uint32_t first_column = 0;
  std::uint32_t days = 0;
  std::uint32_t rows = 0;
  friend bool operator==(const MonthGrid&, const MonthGrid&) = default;
};
MonthGrid month_grid(Month month);
Month next_month(Month month);
Month previous_month(Month month);
// The month the picker shows: the one it showed last, else that of the
// typed date, else today's.
Month picker_month(const Focus& focus, std::string_view format, engine::dates::Day today);
// The day of `shown` that the typed date names; none when it names another
// month or does not read as a date.
std::optional<std::uint32_t> typed_day(const Focus& focus, std::string_view format, Month shown);

// The date picker below `anchor` (screen) for the open focus: the formatted
// date of a day clicked this frame.
std::optional<std::string> calendar(ui::Context& ctx, Focus& focus, ui::Vec2 anchor, std::string_view format,
                                    engine::dates::Day today, engine::DocId doc);

// Once a frame after the pages, outside form preparation: draws the open
// focus's editor or choice popup and carries out its keys and clicks;
// committed values join the view's queued edits.
void overlay(ui::Context& ctx, DocView& view, const engine::Document& doc, engine::dates::Day today);

}  // namespace tavrel::desktop::forms_ui
