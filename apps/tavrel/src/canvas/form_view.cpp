/*
 * Turns the text or the list choices held in a focus into a fill edit for the first field of that
 * name, and yields nothing when there is no change to store.
 */
#include "canvas/form_view.h"

namespace tavrel::desktop::forms_ui {

std::optional<engine::Edit> draft_edit(const Focus& focus, const engine::Document& doc) {
  if (!doc.fields) return std::nullopt;
  for (const engine::FormField& field : *doc.fields) {
    if (field.name != focus.field) continue;
    using Kind = engine::FieldKind;
    engine::FieldValue value;
    if (field.kind == Kind::List) {
      if (focus.chosen == field.values) return std::nullopt;
      value.value = engine::FieldValue::Choices{focus.chosen};
    } else if (field.kind == Kind::Text || field.kind == Kind::Combo) {
      // A field without stored values counts as holding the empty string, so leaving it blank
      // queues no edit.
      const std::string stored = field.values.empty() ? std::string() : field.values.front();
      if (focus.draft == stored) return std::nullopt;
      value.value = engine::FieldValue::Text{focus.draft};
    } else {
      // Buttons, check boxes and signatures take no typing.
      return std::nullopt;
    }
    return engine::Edit::FillField{field.name, std::move(value)};
  }
  return std::nullopt;
}

}  // namespace tavrel::desktop::forms_ui
