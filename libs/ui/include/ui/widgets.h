// The small widgets that give the window its look, drawn in the current
// theme's tokens: pill, ghost and icon-pill buttons, mode tabs, menu rows,
// section headings, list text, the product mark, the community links, the
// status toast and the progress notice. Each lays itself out in the region,
// records itself for accessibility and returns the response; the caller
// decides what a click does. Texts passed in are already translated unless
// said otherwise.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ui/context.h"
#include "ui/fonts.h"
#include "ui/types.h"

namespace tavrel::ui::widgets {

// The addresses behind the community links (those `tavrel-cli --version`
// prints).
inline constexpr std::string_view kContactAddress = "mailto:tavrel@veltrane.example";
inline constexpr std::string_view kProductPage = "https://veltrane.example/tavrel";
inline constexpr std::string_view kMakerSite = "https://veltrane.example";

// A rounded button 28 high; `primary` fills it with the accent colour.
Response pill_button(Ui& ui, std::string_view label, bool primary);
// A borderless button with an icon, `height` high, filled while hovered.
Response ghost_button_sized(Ui& ui, std::string_view icon, std::string_view label, float height);
// A rounded button 30 high with an icon before its label.
Response icon_pill(Ui& ui, std::string_view icon, std::string_view label, bool primary);
// A tab of a segmented control (the mode bar), 48 high; the selected one is
// underlined. Recorded as a tab, selected or not.
Response mode_tab(Ui& ui, std::string_view label, bool selected);
// A menu row over the available width: the label, and the shortcut dimmed at
// the right. Recorded as a menu item described by its shortcut.
Response menu_item(Ui& ui, std::string_view label, std::string_view shortcut);
// An upper-case heading; `english` is translated here.
void section_title(Ui& ui, std::string_view english);
// One line of text painted with its left edge at `x`, centred on the line
// `center_y`, without taking layout space; ended with "…" where it is wider
// than `max_width`.
void row_text(Ui& ui, float x, float center_y, std::string_view text, const FontId& font, Color32 color,
              float max_width);
// The product mark, `size` points square.
Response tavrel_mark(Ui& ui, float size);
// The three community links; the command id of the one clicked this frame.
std::optional<std::string_view> community_links(Ui& ui);

// A long job's progress as the notice shows it.
struct Progress {
  std::string text;
  // Share of the work done, nominally 0 to 1.
  float fraction = 0;
  bool cancellable = false;
};

// What the toast and the progress notice show; the application object
// holds it. Setting a message sets `status_since` to 0.
struct StatusRecord {
  std::optional<std::string> status;
  // GUI-clock seconds at which the toast first drew the message; 0 until then.
  double status_since = 0;
  std::optional<Progress> progress;

  // Shows `message` in the toast from the next frame on, for 3.5 seconds.
  void notify(std::string message) {
    status = std::move(message);
    status_since = 0;
  }
};

// How long the toast shows a message, in seconds.
inline constexpr double kToastSeconds = 3.5;

// The status toast, once per frame after the dialogs and the progress
// notice: the message above the bottom of the window for 3.5 seconds.
void toast(StatusRecord& app, Context& ctx);
// The progress notice, once per frame while a job reports progress; true
// when Cancel was clicked this frame.
bool progress_notice(Context& ctx, const Progress& progress);

}  // namespace tavrel::ui::widgets
