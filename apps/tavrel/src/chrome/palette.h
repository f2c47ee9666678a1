// The command palette: its candidates (the commands, tools and tool items
// that match the query, best first, at most 12) and, until the chrome's row
// list comes, its search field and rows drawn plainly.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/context.h"

namespace tavrel::desktop {

class TavrelApp;

namespace palette {

// One candidate row.
struct Hit {
  // Translated.
  std::string label;
  // A shortcut, a menu group or the owning tool.
  std::string hint;
  std::string_view icon;
  // The tool the tools panel shows when the row is chosen.
  std::optional<std::string_view> tool;
  // The command or catalogue item run when the row is chosen.
  std::optional<std::string_view> command;
  // Rows that cannot be used now come after the usable ones of equal score.
  bool enabled = true;
};

// A row and its score (lower is better).
using Candidate = std::pair<std::uint32_t, Hit>;

inline constexpr std::size_t kMaxRows = 12;

// The score of `text` for a case-folded query: 0 for an empty query, else
// the byte offset of the query in the case-folded text; none when it does
// not occur. (The chrome's ranking replaces this measure.)
std::optional<std::uint32_t> score(std::string_view text, std::string_view folded_query);

// The candidates for `query` in the application's state: every command of
// the table (by its label, else the untranslated label, else its id at 50
// more), every tool and every catalogue item that is not a command, sorted
// by score with usable rows first (ties keep that order), cut to 12.
std::vector<Candidate> candidates(const TavrelApp& app, std::string_view query);

// The search field, editing `query` (taking the keyboard focus when
// `focus`), and one row per candidate, or "No matching tools"; the index of
// the row chosen in this frame (a click, or Enter for the first row).
std::optional<std::size_t> show(ui::Ui& ui, std::string& query, std::span<const Candidate> hits, bool focus);

}  // namespace palette
}  // namespace tavrel::desktop
