#include "forms_rows.h"

#include <fmt/format.h>

#include "engine/edit_ctx.h"
#include "forms/author.h"
#include "forms/listing.h"
#include "forms/look.h"
#include "forms/tab_order.h"

namespace tavrel::engine {
namespace {

EditResult<> done(const forms::FormResult<>& result) {
  if (!result) return std::unexpected(EditError(EditError::Kind::Form, result.error().display()));
  return {};
}

// The row of edit variant `T`, running `run` on the working copy.
template <class T, class Run>
void row(Features& features, Run run) {
  features.rows[Edit(T{}).index()] = [run](cos::Document& doc, const Edit& edit, EditCtx&) -> EditResult<> {
    return run(doc, *edit.as<T>());
  };
}

static_assert(static_cast<int>(FieldKind::Text) == static_cast<int>(forms::FieldKind::Text) &&
              static_cast<int>(FieldKind::PushButton) == static_cast<int>(forms::FieldKind::PushButton) &&
              static_cast<int>(FieldKind::Signature) == static_cast<int>(forms::FieldKind::Signature));

FormField engine_field(forms::Field&& field) {
  FormField out;
  out.name = std::move(field.name);
  out.kind = static_cast<FieldKind>(field.kind);
  out.flags = field.flags;
  out.values = std::move(field.value);
  out.options = std::move(field.options);
  if (field.button) out.button_action = std::move(*field.button);
  out.ref = field.object;
  for (const forms::Widget& w : field.widgets)
    out.widgets.push_back(FormWidget{w.object, w.page, w.rect, w.on_state, w.rotation, w.tab});
  return out;
}

}  // namespace

void plug_forms(Features& features) {
  features.forms.fields_with_adopted = [](const cos::Document& doc) {
    forms::Listing listing = forms::fields_with_adopted(doc);
    FieldList list;
    list.adopted = listing.adopted;
    list.fields.reserve(listing.fields.size());
    for (forms::Field& field : listing.fields) list.fields.push_back(engine_field(std::move(field)));
    return list;
  };
  features.forms.field_look = [](const cos::Document& doc,
                                 const std::string& name) -> std::optional<forms::author::Look> {
    for (const forms::Field& field : forms::fields(doc))
      if (field.name == name) return forms::author::look(doc, field);
    return std::nullopt;
  };
  features.forms.field_check_style = [](const cos::Document& doc,
                                        const std::string& name) -> std::optional<forms::author::CheckStyle> {
    for (const forms::Field& field : forms::fields(doc)) {
      if (field.name != name) continue;
      if (field.kind != forms::FieldKind::CheckBox && field.kind != forms::FieldKind::Radio) return std::nullopt;
      return forms::author::check_style(doc, field);
    }
    return std::nullopt;
  };
  row<Edit::DeleteField>(features, [](cos::Document& doc, const Edit::DeleteField& e) {
    return done(forms::author::delete_field(doc, e.name));
  });
  row<Edit::SetTabOrder>(features, [](cos::Document& doc, const Edit::SetTabOrder& e) -> EditResult<> {
    if (e.order > static_cast<std::uint8_t>(forms::TabOrder::Unspecified))
      return std::unexpected(EditError::invalid(fmt::format("unknown tab order {}", e.order)));
    return done(forms::set_tab_order(doc, e.pages, static_cast<forms::TabOrder>(e.order)));
  });
  row<Edit::MoveInTabOrder>(features, [](cos::Document& doc, const Edit::MoveInTabOrder& e) {
    return done(forms::move_in_tab_order(doc, e.name, !e.later));
  });
}

}  // namespace tavrel::engine
