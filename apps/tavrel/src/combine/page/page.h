// The combine page's frame: the bookkeeping at its start, why Combine is
// off, its keys, the heading, toolbar, body and status line, and what runs
// after drawing (range-edit steps, the action, combining); the prompt that
// asks before the tab closes with files listed; and the page lists of
// expanded files.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "combine/list/actions.h"
#include "ui/context.h"
#include "ui/theme.h"

namespace tavrel::desktop {

struct RoomContext;

namespace combine_grid {

// The pages an expanded file shows as cards, cached in `lists` under its id;
// none for a file that can't show page cards (locked, unreadable, a bad
// range, or fewer than 1 or more than 2,000 pages).
std::optional<combine_ui::PageList> pages_shown(std::map<std::uint64_t, combine_ui::PageList>& lists,
                                                const CombineFile& file);

}  // namespace combine_grid

namespace combine_ui {

// What one frame works out at its start and hands to what it draws.
struct Frame {
  std::vector<RangeOutcome> ranges;
  std::vector<bool> selected_flags;
  std::size_t selected_count = 0;
  std::size_t file_count = 0;
  std::optional<std::string> blocker;
  std::optional<CombineAction> action;
  bool grid_view = true;
  bool files_hovering = false;
  bool combine_requested = false;
  // Raised by a page-range field: it gained focus, its text changed.
  bool range_focused = false;
  bool range_edited = false;
};

// Why Combine can't run now, or none.
std::optional<std::string> blocker(std::span<const CombineFile> files, std::span<const RangeOutcome> ranges);

// The start of a frame: stale ids pruned, ranges checked, the blocker.
Frame begin_frame(RoomContext cx, bool files_hovering);

// What the keyboard may reach of the page this frame.
struct KeyFocus {
  // A prompt, the preview or a window dialog is open.
  bool modal = false;
  bool text_field = false;
  bool popup = false;
  bool slider = false;
  // Nothing has keyboard focus, or the current card has.
  bool free_focus = true;
};
KeyFocus key_focus(RoomContext cx, ui::Context& ctx);
// The page's list and zoom keys, before anything is drawn.
void read_keys(RoomContext cx, ui::InputState& in, Frame& frame, const KeyFocus& focus);

// A press of `key` with exactly these modifiers (Ctrl and the command key
// as one), consumed when there is one.
bool take_key(ui::InputState& in, ui::Key key, ui::Modifiers want);

// The page size one step larger or smaller.
float zoom_larger(float zoom);
float zoom_smaller(float zoom);

// After drawing: the range-edit step, the action, combining.
void finish_frame(RoomContext cx, Frame& frame);

// The toolbar, the status line and the empty state (combine/page/toolbar.cpp).
void toolbar(ui::Ui& ui, RoomContext cx, const ui::Tokens& tokens, Frame& frame);
// "3 files · 6 pages · 1.2 MB", and the files that need attention (0: none).
std::string status_text(std::span<const CombineFile> files, std::span<const RangeOutcome> ranges);
std::size_t needing_attention(std::span<const CombineFile> files, std::span<const RangeOutcome> ranges);
void status_line(ui::Ui& ui, std::span<const CombineFile> files, std::span<const RangeOutcome> ranges,
                 const ui::Tokens& tokens);
void empty_state(ui::Ui& ui, bool files_hovering, const ui::Tokens& tokens, RoomContext cx);

}  // namespace combine_ui
}  // namespace tavrel::desktop
