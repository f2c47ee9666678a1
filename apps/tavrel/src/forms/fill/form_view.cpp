/*
 * Turns what was typed into a focused field into at most one queued edit, and keeps what the
 * engine's field list lacks for drawing and hit tests. A focus starts as a copy of the stored
 * value, changes apart from the document, and is compared with the stored value again when commit
 * takes it. FieldLooks must be refreshed for the current list before its indexes are used.
 */
#include "forms/fill/form_view.h"

#include "forms/listing.h"

namespace tavrel::desktop::forms_ui {

std::optional<engine::Edit> draft_edit(const Focus& focus, const engine::Document& doc) {
  if (!doc.fields) return std::nullopt;
  return draft_edit(focus, std::span<const engine::FormField>(*doc.fields));
}

std::optional<engine::Edit> draft_edit(const Focus& focus, std::span<const engine::FormField> fields) {
  for (const engine::FormField& field : fields) {
    if (field.name != focus.field) continue;
    using Kind = engine::FieldKind;
    engine::FieldValue value;
    // Lists compare all chosen values, in order; text and drop-down fields compare the draft with
    // the first stored value, where no value counts as empty text. So opening an empty field and
    // leaving it untouched gives no edit.
    if (field.kind == Kind::List) {
      if (focus.chosen == field.values) return std::nullopt;
      value.value = engine::FieldValue::Choices{focus.chosen};
    } else if (field.kind == Kind::Text || field.kind == Kind::Combo) {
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

namespace tavrel::desktop::forms_ui {

Focus open_focus(const engine::FormField& field, std::size_t widget) {
  Focus focus;
  focus.field = field.name;
  focus.widget = widget;
  focus.draft = field.values.empty() ? std::string() : field.values.front();
  focus.chosen = field.values;
  return focus;
}

void commit(FormView& view, std::span<const engine::FormField> fields, std::vector<engine::Edit>& queued) {
  // The focus is taken out first, so it is closed on every path, including those that queue
  // nothing.
  std::optional<Focus> focus = std::exchange(view.focus, std::nullopt);
  view.typing = false;
  if (!focus) return;
  std::optional<engine::Edit> edit = draft_edit(*focus, fields);
  if (!edit) return;
  queued.push_back(std::move(*edit));
  // Reached only with an edit queued. Leaving a field unchanged therefore keeps the earlier
  // restore focus, whose own edit may still be waiting.
  view.restore = std::move(focus);
}

}  // namespace tavrel::desktop::forms_ui

namespace tavrel::desktop::forms_ui {

void FieldLooks::refresh(const engine::Document& doc) {
  if (of == doc.fields) return;
  // Remembered before anything can fail, so a list that does not match is not read again on each
  // call, only when another list arrives.
  of = doc.fields;
  da.clear();
  hidden.clear();
  if (!doc.fields || !doc.editor) return;
  const std::vector<forms::Field> listed = forms::fields_with_adopted(doc.editor->graph).fields;
  // The engine lists the same fields in the same order; anything else
  // (a list made elsewhere) is left unknown.
  if (listed.size() != doc.fields->size()) return;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    if (listed[i].name != (*doc.fields)[i].name || listed[i].widgets.size() != (*doc.fields)[i].widgets.size()) {
      // The entries gathered so far go too: the looks are known for the whole list or for none of
      // it, never for a part.
      da.clear();
      hidden.clear();
      return;
    }
    da.push_back(listed[i].da);
    std::vector<bool> flags;
    for (const forms::Widget& w : listed[i].widgets) flags.push_back(w.hidden);
    hidden.push_back(std::move(flags));
  }
}

bool FieldLooks::is_hidden(std::size_t field, std::size_t widget) const {
  // Out-of-range indexes and unknown looks both read as shown.
  return field < hidden.size() && widget < hidden[field].size() && hidden[field][widget];
}

std::string_view FieldLooks::da_of(std::size_t field) const {
  // The view points into `da`, so it must not be kept across a refresh. In the fallback, size 0 is
  // PDF's automatic text size.
  return field < da.size() ? std::string_view(da[field]) : std::string_view("/Helv 0 Tf 0 g");
}

}  // namespace tavrel::desktop::forms_ui
