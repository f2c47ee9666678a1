// The inspector's Fields page: the document's fields by page in tab order,
// one row each. A click shows the field; while a form is prepared the page
// also selects fields, asks for their properties and moves a field in its
// page's tab order. It changes only the selection and the request slots.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/edit.h"
#include "engine/features.h"
#include "forms/prepare/prepare.h"
#include "inspect/records.h"
#include "panels/inspector/inspector.h"
#include "ui/context.h"
#include "ui/theme.h"

namespace tavrel::desktop::forms_ui {

// One row: a field of the engine's list (the fields `form_fields` lists),
// shown by its name, the page of its first widget and the value, tooltip
// and actions the overview read for it; the widget it selects (none
// without widgets).
struct FieldRow {
  inspect::Field field;
  std::optional<FieldPick> key;
  std::optional<std::size_t> page;
};

// The engine's fields, unplaced first, then by page and by their smallest
// tab position; a field without one last on its page; ties keep the list's
// order. The n-th field of a name takes what the overview read of the n-th
// of that name.
std::vector<FieldRow> field_rows(const inspect::DocInfo& overview, std::span<const engine::FormField> fields);
// The value as the row shows it: 18 characters whole, a longer one cut to
// 17 and "…".
std::string shown_value(std::string_view value);
// "Text field — Street", and a line on JavaScript actions.
std::string row_tooltip(const inspect::Field& field);

// What the page is drawn over.
struct FieldsPage {
  const inspect::DocInfo& overview;
  std::span<const engine::FormField> fields;
  bool preparing = false;
  prepare::PrepareView& selection;
  std::optional<panels::NavTarget>& navigation;
  std::optional<engine::Edit>& edit;
};
// The page for one frame; the field whose properties are asked for.
std::optional<FieldPick> fields_page(ui::Ui& ui, const ui::Tokens& tokens, const FieldsPage& page);

// Makes it the inspector's Fields page.
void plug_in_fields_page();

}  // namespace tavrel::desktop::forms_ui
