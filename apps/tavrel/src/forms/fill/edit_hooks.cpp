// The form field being filled as the edit path sees it: the focus copied
// out as an opaque value, put back when its value was refused, and shown as
// stored once its fill was accepted.
#include "forms/fill/edit_hooks.h"

#include <any>
#include <optional>
#include <string>
#include <utility>

#include "canvas/view/doc_view.h"
#include "files/edit_hooks.h"
#include "forms/fill/form_view.h"

namespace tavrel::desktop::forms_ui {
namespace {

std::any as_any(const std::optional<Focus>& focus) { return focus ? std::any(*focus) : std::any(); }

}  // namespace

void plug_edit_hooks() {
  files::EditHooks& hooks = files::edit_hooks();
  hooks.focus = [](const DocView& view) { return as_any(view.form_view->focus); };
  hooks.take_restore = [](DocView& view) { return as_any(std::exchange(view.form_view->restore, std::nullopt)); };
  hooks.field_of = [](const std::any& focus) {
    const auto* f = std::any_cast<Focus>(&focus);
    return f != nullptr ? f->field : std::string();
  };
  hooks.typed = [](const std::any& focus, const engine::Document& doc) {
    const auto* f = std::any_cast<Focus>(&focus);
    return f != nullptr ? draft_edit(*f, doc) : std::nullopt;
  };
  hooks.refocus = [](DocView& view, const std::any& focus) {
    FormView& form = view.form_view;
    const auto* f = std::any_cast<Focus>(&focus);
    if (f == nullptr) {
      form.focus.reset();
      return;
    }
    form.focus = *f;
    form.focus->request_focus = true;
    form.typing = true;
  };
  hooks.stored = [](DocView& view, const std::string& field, const engine::Document& doc) {
    FormView& form = view.form_view;
    if (!form.focus || !form.typing || form.focus->field != field || !doc.fields) return;
    // The field shows its value as the document now stores it.
    for (const engine::FormField& f : *doc.fields) {
      if (f.name != field) continue;
      form.focus->draft = f.values.empty() ? std::string() : f.values.front();
      form.focus->chosen = f.values;
      break;
    }
  };
}

}  // namespace tavrel::desktop::forms_ui
