// The accessibility dialogs' working state, kept for the whole run and not
// saved: the checker's options and the rules kept from its last report, and
// Set Alternate Text's draft, which its confirmation takes as one undo step.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrel::desktop {

struct RoomContext;

namespace a11y_ui {

// Set Alternate Text: the figures with their current texts, and what the
// user typed and marked for each (the three lists have one entry a figure).
struct AltDraft {
  struct Figure {
    std::uint32_t id = 0;
    std::optional<std::string> alt;
  };
  std::vector<Figure> figures;
  std::vector<std::string> texts;
  std::vector<bool> decorative;
};

// The accessibility checker's dialog state.
struct A11yState {
  // The options dialog shows before each check.
  bool show_at_start = true;
  // The rules kept from the last report, by their codes; a new check from
  // the options dialog starts without them.
  std::vector<std::uint8_t> kept_rules;
};

// The two dialogs' headings and confirmations: Set Alternate Text's (each
// figure marked decorative, or given the text typed when it differs from its
// own, as one batch) and the checker options' (a new check keeps no rules).
void plug_in(RoomContext cx);

}  // namespace a11y_ui
}  // namespace tavrel::desktop
