// What the "edit" group of the tools panel shows above its sections: the
// selection hints, the paragraph being edited with its look and extras, the
// selected added item's controls or the add-text format; and the edits
// that result.
#pragma once

#include <array>
#include <optional>

#include "canvas/view/line_editor.h"
#include "edit/added.h"
#include "engine/edit.h"
#include "ui/context.h"
#include "ui/theme.h"

namespace tavrel::desktop::panels {
struct PanelContext;
}

namespace tavrel::desktop::page_edit {

// The group's extras (registered as the "edit" group's).
void edit_extras(const panels::PanelContext& cx, ui::Ui& ui, const ui::Tokens& tokens);

// The "Edit text" restyle of the paragraph from `before` to `after`: each
// property only where it differs (line spacing only above 0), the font as
// family, bold and italic together. None when nothing differs.
std::optional<engine::Edit> paragraph_edit(const LineEditor& before, const LineEditor& after);

// The picture cropped to the four whole percentages, or none when they
// equal its fractions already.
std::optional<edit::added::Picture> cropped(const edit::added::Picture& picture, const std::array<int, 4>& percents);

}  // namespace tavrel::desktop::page_edit
