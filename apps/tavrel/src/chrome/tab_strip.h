// The document tab strip along the window's top edge, which is also its
// title bar: Home, one tab per open document and the combine page, the
// scroll arrows while the tabs overflow, Open, and the theme, shortcuts and
// Contact buttons. The measuring and fitting of the tabs are free functions
// so that they can be tested and timed on their own.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ui/context.h"
#include "ui/theme.h"

namespace tavrel::desktop::chrome {

// Tabs are never narrowed below this before the row scrolls instead; an
// arrow scrolls by it plus the item spacing.
inline constexpr float kTabCap = 180;
inline constexpr float kStripSpacing = 4;
inline constexpr float kArrowWidth = 24;

// A name of at most 28 characters unchanged, a longer one as its first 27
// characters and "…".
std::string tab_name(std::string_view name);
// The text in visual order, laid out on one line in the tab font, is at most
// `width` wide (exactly as wide fits).
bool tab_title_fits(ui::Context& ctx, std::string_view text, float width);
// The width the tab of `name` takes unsqueezed.
float tab_natural_width(ui::Context& ctx, std::string_view name);
// What the tab shows for `name`: its shortened name, and while the strip
// squeezes to `cap`, the longest prefix with "…" that fits cap − 64 ("…"
// alone when none does).
std::string tab_label(ui::Context& ctx, std::string_view name, std::optional<float> cap);

// How the strip fits tabs of these natural widths into `budget`: whether
// they overflow (then the budget has lost the room of the two arrows), and
// the common cap of the squeezed tabs (none: natural widths).
struct TabFit {
  float budget = 0;
  bool overflow = false;
  std::optional<float> cap;
};
TabFit fit_tabs(std::span<const float> widths, float budget);

// The tab strip's scroll state as last drawn: the row's offset and its
// largest offset.
struct TabScroll {
  float offset = 0;
  float max = 0;
};
std::optional<TabScroll> tab_scroll(ui::Context& ctx);

// One tab of the strip (document or combine page) at `rect`: its click as
// the response; a click on its close button sets `close`.
struct TabLook {
  std::string_view icon;
  std::string_view name;
  std::string_view second_line;
  bool unsaved = false;
  bool active = false;
};
ui::Response tab(ui::Ui& ui, ui::Id id, const ui::Tokens& tokens, const TabLook& look, std::string_view label,
                 ui::Rect rect, bool& close);

// A 24-point arrow button, greyed and inert unless `enabled`; clicked.
bool arrow(ui::Ui& ui, std::string_view icon, bool enabled, std::string_view tooltip);

}  // namespace tavrel::desktop::chrome
