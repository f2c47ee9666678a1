// The "Format text" panel: the text look that the add-text tool and the
// inline editor of existing text share (family, size, bold, italic,
// alignment, colour), drawn in the tools panel. It never touches the
// document: the caller turns a changed look into an edit.
#pragma once

#include <optional>
#include <string>

#include "canvas/view/line_editor.h"
#include "edit/added.h"
#include "ui/context.h"

namespace tavrel::desktop::content_ui {

// A size as the size list shows it: its shortest decimal form and " pt".
std::string size_label(double size);

// The panel over `look`'s text form (text and rectangle passed through);
// the changed look when the user changed anything in this frame, else
// none. `note`: the colour of the closing note.
std::optional<edit::added::Content> format_panel(ui::Ui& ui, ui::Color32 note, const edit::added::Content& look);

// A line spacing as its list shows it: two decimals and "×" (1.15×).
std::string spacing_label(double factor);

// The inline editor's extra rows below the panel: underline, line spacing
// (only the list's factors can be chosen, so it never goes back to unset),
// character spacing and horizontal scale; they change `editor.look`.
void paragraph_extras(ui::Ui& ui, LineEditor& editor);

}  // namespace tavrel::desktop::content_ui
