// The command palette: its candidates (the commands, tools and tool items
// that match the query, best first, at most 12), its search field and its
// rows.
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
  // A shortcut, a menu group, the owning tool, or that the tool is not
  // available in this version.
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

// Where a query falls in a rank, lower ranking first.
inline constexpr std::uint32_t kInOrderScore = 100;
inline constexpr std::uint32_t kIdPenalty = 50;
inline constexpr std::uint32_t kToolPenalty = 1;

// The score of `text` for a trimmed, case-folded query: 0 for an empty
// query; the byte offset of the query's first occurrence in the case-folded
// text; under a right-to-left interface, for a query of several words that
// each occur, the smallest of their offsets; 100 when the query's
// characters occur in order with gaps; none otherwise. (So a match beyond
// byte 100 ranks after one in order only.)
std::optional<std::uint32_t> score(std::string_view text, std::string_view folded_query);

// The candidates for `query` in the application's state: every command of
// the table (by its label, else the untranslated label, else its id at 50
// more), every tool by its title and each of its catalogue items that is
// not a command (by title, else id at 50 more; one more for being an item),
// sorted by score with usable rows first (ties keep that order), cut to 12.
std::vector<Candidate> candidates(const TavrelApp& app, std::string_view query);

// The search field, editing `query` (taking the keyboard focus when
// `focus`), and one row per candidate, or "No matching tools"; the index of
// the row chosen in this frame (a click, or Enter for the first row). The
// rows fill `width` points.
std::optional<std::size_t> show(ui::Ui& ui, std::string& query, std::span<const Candidate> hits, bool focus,
                                float width);

}  // namespace palette
}  // namespace tavrel::desktop
