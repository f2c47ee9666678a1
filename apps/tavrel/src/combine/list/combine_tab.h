// The combine page's list of files and its tab state: the entries with their
// page ranges and assessments, the undo history of the list, the selection,
// and the layout of the page's table, which the settings keep.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cos/bytes.h"
#include "ui/types.h"

namespace tavrel::desktop {

namespace combine_ui {

// Whether a file can be read as it stands, in this order.
enum class LockState : std::uint8_t {
  // The document password is needed to open it.
  Locked,
  // It opens, but forbids both modifying and assembling: the permissions
  // password is needed.
  Restricted,
  // It can be read (it may still carry a problem that leaves it out).
  Open,
};

// The table's columns and sort keys, in this order.
enum class SortKey : std::uint8_t { Name, Pages, Size, Modified, Warnings };
// Their names in the settings ("combine_columns").
inline constexpr std::array<std::string_view, 5> kSortKeyNames = {"name", "pages", "size", "modified", "warnings"};
// A settings name back to its key; any other text is refused.
std::optional<SortKey> sort_key_named(std::string_view name);

// Page sizes in PDF points, one per page.
using PageSizes = std::shared_ptr<const std::vector<std::pair<float, float>>>;

// What a range check gives: (pages taken, first page index), or the message.
using RangeOutcome = std::expected<std::pair<std::size_t, std::size_t>, std::string>;

// The reading of a file's bytes.
struct Assessed {
  std::vector<std::string> notes;
  std::optional<std::string> problem;
  PageSizes sizes;
  std::size_t pages = 0;
  LockState lock = LockState::Open;
};

// The open unlock prompt: the files the one password is tried on, what was
// typed (wiped when the prompt closes) and where the prompt stands.
struct UnlockPrompt {
  std::vector<std::uint64_t> ids;
  std::string password;
  // "Wrong password" after a failed attempt, until the next edit.
  std::optional<std::string> error;
  ui::Vec2 at;
  // The password in clear instead of masked.
  bool show = false;
  // The field has taken the keyboard focus since opening or the last failure.
  bool focused = false;
};

// The pages an expanded file shows as cards, for the range and page count
// it was made for.
struct PageList {
  std::string range;
  std::size_t pages = 0;
  std::shared_ptr<const std::vector<std::size_t>> taken;
  // `taken` in ascending order.
  std::shared_ptr<const std::vector<std::size_t>> sorted;
};

// The open page preview: a file and the place of the page on show among the
// pages its range takes, with that list as last worked out.
struct Preview {
  // The page on show, from the last frame that drew the preview.
  std::optional<std::size_t> page = std::nullopt;
  // The range text and page count `list` was made for; none: not made yet.
  std::optional<std::string> range = std::nullopt;
  std::size_t pages = 0;
  std::shared_ptr<const std::vector<std::size_t>> list = nullptr;
  std::uint64_t file = 0;
  std::size_t index = 0;
};

// The card the last zoom change kept in place: its file, its place among the
// file's cards, its top below the grid's top, and when (input clock).
struct ZoomAnchor {
  std::uint64_t file = 0;
  std::size_t offset = 0;
  float y = 0;
  double time = 0;
};

}  // namespace combine_ui

// One file of the combine list.
struct CombineFile {
  std::string name;
  // The PDF bytes (images and text converted); none when the file could
  // not be read at all.
  cos::SharedBuffer bytes;
  // Empty or white space only: every page.
  std::string range;
  // The last range check: the text checked and its outcome.
  std::optional<std::pair<std::string, combine_ui::RangeOutcome>> checked;
  std::size_t pages = 0;
  combine_ui::PageSizes sizes;
  // `note`, the lock note, then at most five of the inspector's warnings.
  std::vector<std::string> notes;
  // Handed in with the file; kept first in `notes` on every assessment.
  std::optional<std::string> note;
  // Why the file can't be combined as it stands.
  std::optional<std::string> problem;
  combine_ui::LockState lock = combine_ui::LockState::Open;
  // The password that opened it; lives only in memory.
  std::optional<std::string> password;
  std::optional<std::filesystem::file_time_type> modified;
  std::uint64_t id = 0;
  // The added file this entry came from (pieces split off keep it).
  std::uint64_t origin = 0;
  // Renewed by every assessment; older thumbnails are stale.
  std::uint64_t generation = 0;

  // The 0-based pages the range takes, in its order, or the message.
  std::expected<std::vector<std::size_t>, std::string> pages_taken() const;
  // The range's outcome, cached for the current text.
  combine_ui::RangeOutcome checked_range();
  // Stores an assessment, made with `password`.
  void take(combine_ui::Assessed assessed, std::optional<std::string> password);

  // Buffers and size lists compare by identity.
  friend bool operator==(const CombineFile&, const CombineFile&) = default;
};

namespace combine_ui {

// One undo or redo step: the list, the selection and the sort. An entry left
// unchanged since the step before shares that step's copy, so a hundred steps
// of a long list cost little more than one.
struct Snapshot {
  std::vector<std::shared_ptr<const CombineFile>> files;
  std::set<std::uint64_t> selected;
  std::optional<std::pair<SortKey, bool>> sort;
};

}  // namespace combine_ui

// The combine tab's state with its list of files.
struct CombineTab {
  // The files in combine order.
  std::vector<CombineFile> files;
  std::optional<std::uint64_t> anchor;
  std::optional<std::uint64_t> current;
  std::optional<std::uint64_t> reveal;
  std::optional<std::pair<std::uint64_t, std::size_t>> current_card;
  std::optional<std::pair<std::uint64_t, std::size_t>> page_anchor;
  std::optional<combine_ui::Preview> preview;
  // Oldest first, at most 100.
  std::vector<combine_ui::Snapshot> undo;
  std::vector<combine_ui::Snapshot> redo;
  std::vector<std::size_t> card_files;
  // Taken when a page-range field gains focus, pushed on its first change.
  std::optional<combine_ui::Snapshot> pending;
  std::optional<combine_ui::UnlockPrompt> unlock;
  std::optional<float> zoom_request;
  std::optional<combine_ui::ZoomAnchor> zoom_anchor;
  // The card grid's scroll offset to take in its next frame (a zoom change).
  std::optional<float> grid_offset;
  std::set<std::uint64_t> selected;
  std::uint64_t next_id = 0;
  std::uint64_t table_generation = 0;
  // Undo pushes and history steps; drags started before a change are refused.
  std::uint64_t edits = 0;
  std::size_t grid_columns = 0;
  std::set<std::uint64_t> expanded;
  std::set<std::pair<std::uint64_t, std::size_t>> picked;
  std::map<std::uint64_t, combine_ui::PageList> page_lists;
  // The page-size slider and the card with keyboard focus, by widget.
  std::optional<ui::Id> zoom_slider;
  std::optional<ui::Id> current_card_id;
  float fitted_width = 0.0f;
  // The sort last applied (key, ascending); none once reordered by hand.
  std::optional<std::pair<combine_ui::SortKey, bool>> sort;
  bool open = false;
  // The page is the one in front (no document tab is).
  bool shown = false;
  // The leave-out prompt is open.
  bool skip_prompt = false;
  // Closing the tab waits for the user: files are listed.
  bool close_prompt = false;
};

// The column order and widths of the combine page's table, by SortKey.
struct CombineColumns {
  std::array<std::uint8_t, 5> order{0, 1, 2, 3, 4};
  // In the fixed column order, not the display order.
  std::optional<std::array<float, 5>> widths;

  friend bool operator==(const CombineColumns&, const CombineColumns&) = default;
};

}  // namespace tavrel::desktop
