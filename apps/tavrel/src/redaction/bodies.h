// The redaction dialogs' bodies: each draws its controls below the heading
// and edits its draft in place; the button row that ends them says what was
// pressed.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "redaction/redaction.h"
#include "ui/context.h"
#include "ui/theme.h"

namespace tavrel::desktop::redact_ui {

// What the button row was pressed for in this frame.
struct Buttons {
  bool primary = false;
  bool cancel = false;
};
// After 12 points, the primary button `label` (translated; enabled as
// given) and "Cancel", right-aligned in a scope of their own.
Buttons buttons(ui::Ui& ui, std::string_view label, bool enabled = true);

// Redaction Tool Properties' rows over the preferences.
void props_body(ui::Ui& ui, const ui::Tokens& t, RedactPrefs& prefs);
// Mark Page Range's choice over a document of `page_count` pages.
void pages_body(ui::Ui& ui, PageRangeDraft& draft, std::size_t page_count);

// What Find text and redact asks the host for besides its buttons.
struct SearchAsks {
  // Enter in "Text to find".
  bool run = false;
  // "Import list…".
  bool import_list = false;
};
SearchAsks search_body(ui::Ui& ui, const ui::Tokens& t, SearchDraft& draft);

// Apply redactions' warning for `marks` marks.
void apply_body(ui::Ui& ui, const ui::Tokens& t, std::size_t marks);
// Remove hidden information's rows, and its own buttons ("Remove" only
// while a ticked row found something).
Buttons hidden_body(ui::Ui& ui, const ui::Tokens& t, std::span<HiddenRow> rows);
// Sanitize document's explanation.
void sanitize_body(ui::Ui& ui, const ui::Tokens& t);

}  // namespace tavrel::desktop::redact_ui
