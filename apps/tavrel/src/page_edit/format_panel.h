// The "Format text" panel: the text look that the add-text tool and the
// inline editor of existing text share (family, size, bold, italic,
// alignment, colour), drawn in the tools panel. It never touches the
// document: the caller turns a changed look into an edit.
#pragma once

#include <optional>
#include <string>

#include "edit/added.h"
#include "ui/context.h"

namespace tavrel::desktop::content_ui {

// A size as the size list shows it: its shortest decimal form and " pt".
std::string size_label(double size);

// The panel over `look`'s text form (text and rectangle passed through);
// the changed look when the user changed anything in this frame, else
// none. `note`: the colour of the closing note.
std::optional<edit::added::Content> format_panel(ui::Ui& ui, ui::Color32 note, const edit::added::Content& look);

}  // namespace tavrel::desktop::content_ui
