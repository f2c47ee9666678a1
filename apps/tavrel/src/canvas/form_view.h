// The form view of a tab as far as committing typed values needs it: the
// focused field with the text typed into it, whether it is being typed
// into, and the focus to put back when a queued value is refused. Form
// filling on the canvas replaces this record with its own.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "engine/edit.h"
#include "engine/session.h"

namespace tavrel::desktop::forms_ui {

// The focused field: its full name, the widget, the typed text and, for
// lists, the chosen values.
struct Focus {
  std::string field;
  std::size_t widget = 0;
  std::string draft;
  std::vector<std::string> chosen;
  friend bool operator==(const Focus&, const Focus&) = default;
};

struct FormView {
  std::optional<Focus> focus;
  // The focused field is being typed into.
  bool typing = false;
  // The focus a queued value edit came from; it comes back, being typed
  // into, when the value is refused.
  std::optional<Focus> restore;
};

// The value edit for what was typed into the focused field; none when it
// equals the stored value or the field is not there.
std::optional<engine::Edit> draft_edit(const Focus& focus, const engine::Document& doc);

}  // namespace tavrel::desktop::forms_ui
