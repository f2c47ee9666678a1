// Comparing the active document with an older open version: the choice of
// the older one, the last comparison with its visual regions, the marks it
// tints on the pages, and the Compare page's actions on it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compare/compare.h"
#include "cos/bytes.h"
#include "engine/session.h"

namespace tavrel::desktop {

struct CompareMark;
struct RoomContext;

namespace compare_ui {

using Color = std::array<std::uint8_t, 4>;

inline constexpr Color kInsertedColor = {51, 191, 76, 255};
inline constexpr Color kDeletedColor = {229, 63, 63, 255};
inline constexpr Color kReplacedColor = {51, 114, 242, 255};
inline constexpr Color kVisualColor = {240, 140, 26, 255};
// At most this many changes are listed.
inline constexpr std::size_t kMaxRows = 2000;

// The last comparison: the older and newer documents, their changes, the
// regions that look different, and the change selected in the list.
struct CompareState {
  std::optional<std::size_t> selected;
  compare::Comparison comparison;
  std::vector<engine::VisualDifference> regions;
  engine::DocId older{};
  engine::DocId newer{};
  // The regions tinted on their own (those off every text mark).
  std::size_t regions_drawn = 0;
};

// The engine's calls, each with the older and newer document (the tests
// put others in their place).
struct Comparer {
  std::function<engine::EditResult<compare::Comparison>(const engine::Session&, engine::DocId, engine::DocId)> text;
  std::function<engine::EditResult<std::vector<engine::VisualDifference>>(const engine::Session&, engine::DocId,
                                                                          engine::DocId)>
      visual;
  std::function<engine::EditResult<std::size_t>(engine::Session&, engine::DocId, engine::DocId)> mark;
  std::function<engine::EditResult<cos::SharedBuffer>(const engine::Session&, engine::DocId, engine::DocId)> report;
};

// The room's state of the whole run.
struct CompareRoom {
  // The document chosen as the older version.
  std::optional<engine::DocId> old;
  std::optional<CompareState> state;
  Comparer engine;

  CompareRoom();
};

// What the Compare page asks for, done after drawing.
struct CompareAction {
  enum class Kind : std::uint8_t { Select, Mark, Report, Clear };
  Kind kind = Kind::Select;
  std::size_t index = 0;
  friend bool operator==(const CompareAction&, const CompareAction&) = default;
};

struct Candidate {
  engine::DocId id{};
  std::string name;
};

// The documents of the other tabs, in tab order; none without an active tab.
std::vector<Candidate> candidates(RoomContext cx);
// The older choice kept when it is still a candidate, else the first one.
void keep_choice_valid(CompareRoom& room, const std::vector<Candidate>& others);

// "Inserted", "Deleted", "Replaced", translated.
std::string_view kind_label(compare::Kind kind);
Color color_of(compare::Kind kind);
// `+ "x"`, `− "x"`, `"a" → "b"`.
std::string change_text(const compare::Change& change);
// One mark per rectangle of each change, then each region that overlaps
// no text mark of its page (touching counts).
std::vector<CompareMark> marks_of(const compare::Comparison& comparison,
                                  const std::vector<engine::VisualDifference>& regions);
// The status after a comparison.
std::string summary_of(const compare::Comparison& comparison);
// Compares the chosen older document with the active one.
void run_compare(RoomContext cx);
// The Compare page's action on the active tab.
void act(RoomContext cx, CompareAction action);

// A marker's fill: each channel times 0.28, rounded (premultiplied).
Color tint_of(Color color);
// The flash outline's alpha `elapsed` seconds after it was first drawn;
// none once it has faded.
std::optional<std::uint8_t> flash_alpha(double elapsed);

// The dialog, the Compare page, the page markers and the actions.
void plug_in(RoomContext cx);

}  // namespace compare_ui
}  // namespace tavrel::desktop
