/*
 * Connects the form library to the engine: plug_forms fills the table of edit rows and the form
 * callbacks, and two group functions run whole batches in one library call. A row unpacks its
 * edit, converts values and calls the library on the working copy; done or a like line turns a
 * library error into an EditError of kind Form. Rows that can set off form scripts go through
 * scripted_row, which picks the script host. Listing goes the other way, with engine_field turning
 * library records into the engine's own.
 */
#include "forms_rows.h"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>

#include "cos/document.h"
#include "engine/edit_ctx.h"
#include "engine/images.h"
#include "forms/author.h"
#include "forms/listing.h"
#include "forms/look.h"
#include "forms/scripting.h"
#include "forms/tab_order.h"
#include "forms/value.h"
#include "js_runner.h"
#include "platform/memory.h"

namespace tavrel::engine {
namespace {

EditResult<> done(const forms::FormResult<>& result) {
  if (!result) return std::unexpected(EditError(EditError::Kind::Form, result.error().display()));
  return {};
}

// The row of edit variant `T`, running `run` on the working copy.
template <class T, class Run>
void row(Features& features, Run run) {
  // The index of a default-built edit picks the slot, so as<T>() below is given an edit of the
  // matching type. The edit context is dropped here; a row that needs it has to be plugged in
  // directly, as AddField is.
  features.rows[Edit(T{}).index()] = [run](cos::Document& doc, const Edit& edit, EditCtx&) -> EditResult<> {
    return run(doc, *edit.as<T>());
  };
}

// The row of edit variant `T`, whose form events run through the edit's
// script host when it has one, else without scripts.
template <class T, class Run>
void scripted_row(Features& features, Run run) {
  features.rows[Edit(T{}).index()] = [run](cos::Document& doc, const Edit& edit, EditCtx& ctx) -> EditResult<> {
    forms::scripting::NoScripts none;
    forms::scripting::Scripts* scripts = &none;
    // The runner is type-erased. If it is absent, holds another type or holds a null pointer,
    // scripts keeps pointing at none, and the edit goes ahead without scripts.
    if (ctx.script_runner)
      if (auto* host = std::any_cast<std::shared_ptr<forms::scripting::Scripts>>(&*ctx.script_runner); host && *host)
        scripts = host->get();
    try {
      return run(doc, *edit.as<T>(), *scripts);
    } catch (const ScriptBudgetSpent&) {
      return std::unexpected(EditError::failed(std::string(kBudgetStopped)));
    }
  };
}

// engine_field casts one enum straight to the other, so both must number their kinds alike. These
// three values are checked at compile time; a kind added to one enum has to be added at the same
// place in the other.
static_assert(static_cast<int>(FieldKind::Text) == static_cast<int>(forms::FieldKind::Text) &&
              static_cast<int>(FieldKind::PushButton) == static_cast<int>(forms::FieldKind::PushButton) &&
              static_cast<int>(FieldKind::Signature) == static_cast<int>(forms::FieldKind::Signature));

// Takes the library's record apart, moving its strings and lists out, so the caller must not use
// the field afterwards.
FormField engine_field(const cos::Document& doc, forms::Field&& field) {
  FormField out;
  // The style is read first, while the field is still whole: the moves below empty its name,
  // values and options.
  if (field.kind == forms::FieldKind::CheckBox || field.kind == forms::FieldKind::Radio)
    out.check_style = forms::author::check_style(doc, field);
  out.name = std::move(field.name);
  out.kind = static_cast<FieldKind>(field.kind);
  out.flags = field.flags;
  out.values = std::move(field.value);
  out.options = std::move(field.options);
  if (field.button) out.button_action = std::move(*field.button);
  out.ref = field.object;
  out.max_length = field.max_length;
  out.tooltip = std::move(field.tooltip);
  out.actions = std::move(field.actions);
  for (const forms::Widget& w : field.widgets)
    out.widgets.push_back(FormWidget{w.object, w.page, w.rect, w.on_state, w.rotation, w.tab});
  return out;
}

// The names do not line up between the two sides: the engine's Choice is the library's Radio, and
// the engine's Choices is the library's Choice.
forms::FieldValue library_value(const FieldValue& value) {
  using V = forms::FieldValue;
  return std::visit(
      [](const auto& v) -> V {
        using T = std::decay_t<decltype(v)>;
        // Each alternative needs its own branch, as the lambda has no return after the last one.
        if constexpr (std::is_same_v<T, FieldValue::Text>) return V{V::Text{v.text}};
        if constexpr (std::is_same_v<T, FieldValue::Check>) return V{V::Check{v.on}};
        if constexpr (std::is_same_v<T, FieldValue::Choice>) return V{V::Radio{v.option}};
        if constexpr (std::is_same_v<T, FieldValue::Choices>) return V{V::Choice{v.items}};
      },
      value.value);
}

}  // namespace

// Changes the properties of several fields in one library call. The outer optional tells whether
// the batch was taken on: nullopt means it was not and the document is untouched, while a value
// holds the outcome, good or bad.
std::optional<EditResult<>> run_field_props_group(cos::Document& doc, const Edit::Batch& batch) {
  // A batch of one gains nothing from grouping, and a single edit of another type, or one whose
  // props hold something else, turns down the whole batch. The dereferences below rely on this
  // check.
  if (batch.edits.size() < 2 || !std::ranges::all_of(batch.edits, [](const Edit& e) {
        const auto* set = e.as<Edit::SetFieldProps>();
        return set != nullptr && std::any_cast<forms::author::FieldProps>(&set->props) != nullptr;
      }))
    return std::nullopt;
  std::vector<std::pair<std::string, forms::author::FieldProps>> changes;
  changes.reserve(batch.edits.size());
  for (const Edit& e : batch.edits) {
    const auto& set = *e.as<Edit::SetFieldProps>();
    changes.emplace_back(set.name, *std::any_cast<forms::author::FieldProps>(&set.props));
  }
  auto changed = forms::author::set_props_each(doc, changes);
  if (!changed) return EditResult<>(std::unexpected(EditError(EditError::Kind::Form, changed.error().display())));
  return EditResult<>{};
}

// Deletes several fields in one library call, with the same meaning of nullopt as in
// run_field_props_group.
std::optional<EditResult<>> run_delete_group(cos::Document& doc, const Edit::Batch& batch) {
  if (batch.edits.size() < 2 ||
      !std::ranges::all_of(batch.edits, [](const Edit& e) { return e.as<Edit::DeleteField>(); }))
    return std::nullopt;
  // The views borrow the names held by the batch, which outlives the call.
  std::vector<std::string_view> names;
  names.reserve(batch.edits.size());
  for (const Edit& e : batch.edits) names.push_back(e.as<Edit::DeleteField>()->name);
  // A name given twice deletes two fields of that name one after the other.
  std::unordered_set<std::string_view> distinct(names.begin(), names.end());
  // The names a, b, a make two distinct ones out of three, so the batch is left to the caller
  // before anything has been deleted.
  if (distinct.size() != names.size()) return std::nullopt;
  return done(forms::author::delete_fields(doc, names));
}

void plug_forms(Features& features) {
  features.forms.fields_with_adopted = [](const cos::Document& doc) {
    forms::Listing listing = forms::fields_with_adopted(doc);
    FieldList list;
    list.adopted = listing.adopted;
    std::vector<forms::Field>& fields = listing.fields;
    list.fields.reserve(fields.size());
    // From the last, each listed record let go once it is converted and the
    // room it took given back a few pages at a time: a form of a few hundred
    // thousand fields then never holds both lists whole.
    constexpr std::size_t kGivenBack = std::size_t{1} << 20;
    // The end of the records still alive. pop_back never reallocates a vector, so this address
    // only moves down, and the room between it and released holds no live record.
    const auto end_of = [&] { return reinterpret_cast<const char*>(fields.data() + fields.size()); };
    const char* released = end_of();
    while (!fields.empty()) {
      // The record is converted before it is popped, as engine_field moves out of it in place.
      list.fields.push_back(engine_field(doc, std::move(fields.back())));
      fields.pop_back();
      // Waits until a mebibyte has piled up, which spares a call for each field: with records of
      // 256 bytes it would be one call per 4096 fields.
      if (released - end_of() >= static_cast<std::ptrdiff_t>(kGivenBack)) {
        platform::release_pages(end_of(), released);
        released = end_of();
      }
    }
    // Records were taken from the back, so A, B, C arrived as C, B, A; this restores the listing
    // order.
    std::ranges::reverse(list.fields);
    return list;
  };
  // Lists the form anew on each call and takes the first field of that name; nullopt means there
  // is none.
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
      // The first field of that name decides: if it is neither a check box nor a radio button, the
      // search ends without a style.
      if (field.kind != forms::FieldKind::CheckBox && field.kind != forms::FieldKind::Radio) return std::nullopt;
      return forms::author::check_style(doc, field);
    }
    return std::nullopt;
  };
  features.forms.set_value_without_scripts = [](cos::Document& doc, const std::string& name,
                                                const FieldValue& value) -> std::expected<void, std::string> {
    if (auto set = forms::set_value(doc, name, library_value(value)); !set)
      return std::unexpected(set.error().display());
    return {};
  };
  scripted_row<Edit::FillField>(features,
                                [](cos::Document& doc, const Edit::FillField& e, forms::scripting::Scripts& scripts) {
                                  return done(forms::set_value_with(doc, e.name, library_value(e.value), scripts));
                                });
  scripted_row<Edit::SetFieldScript>(
      features,
      [](cos::Document& doc, const Edit::SetFieldScript& e, forms::scripting::Scripts& scripts) -> EditResult<> {
        // The script is stored before the recalculation, so that the new script already takes part
        // in it. If either step fails, the edit fails.
        if (auto set = forms::scripting::set_field_script(doc, e.field, e.trigger, e.script); !set) return done(set);
        if (auto calculated = forms::recalculate_with(doc, scripts); !calculated)
          return std::unexpected(EditError(EditError::Kind::Form, calculated.error().display()));
        return {};
      });
  scripted_row<Edit::ApplyScriptChanges>(
      features,
      [](cos::Document& doc, const Edit::ApplyScriptChanges& e, forms::scripting::Scripts& scripts) -> EditResult<> {
        // The changes travel as std::any; a content of any other type is reported as missing.
        const auto* changes = std::any_cast<std::vector<forms::scripting::FieldChange>>(&e.changes);
        if (!changes) return std::unexpected(EditError::failed("the script changes are missing"));
        return done(forms::scripting::apply_script_changes(doc, *changes, scripts));
      });
  row<Edit::SetDocumentScript>(features, [](cos::Document& doc, const Edit::SetDocumentScript& e) {
    return done(forms::scripting::set_document_script(doc, e.name, e.script));
  });
  row<Edit::ResetForm>(features, [](cos::Document& doc, const Edit::ResetForm& e) -> EditResult<> {
    // The library's count is used only to tell success from failure and is not passed on.
    if (auto count = forms::reset(doc, e.names); !count)
      return std::unexpected(EditError(EditError::Kind::Form, count.error().display()));
    return {};
  });
  features.forms.redraw_field = [](cos::Document& doc, const std::string& name) -> std::expected<void, std::string> {
    if (auto redrawn = forms::author::redraw_field(doc, name); !redrawn)
      return std::unexpected(redrawn.error().display());
    return {};
  };
  features.forms.redraw_unsigned_fields = [](cos::Document& doc) -> std::expected<void, std::string> {
    // This error is a pair, and its first half is put before the message, separated by a colon.
    if (auto redrawn = forms::author::redraw_unsigned_fields(doc); !redrawn)
      return std::unexpected(redrawn.error().first + ": " + redrawn.error().second.display());
    return {};
  };
  // The name is chosen from the fields the document lists already, when
  // they still stand for the working copy: listing a large form again for
  // it costs more than everything else the addition does.
  features.rows[Edit(Edit::AddField{}).index()] = [](cos::Document& doc, const Edit& edit,
                                                     EditCtx& ctx) -> EditResult<> {
    const Edit::AddField& e = *edit.as<Edit::AddField>();
    const auto* kind = std::any_cast<forms::author::NewField>(&e.field);
    if (!kind) return std::unexpected(EditError::failed("the new field is missing"));
    // Names come from field_names if the context has them, else from listed_fields. With neither,
    // nullopt goes to add_field, which is different from an empty list: that one says the form has
    // no fields.
    std::optional<std::vector<std::string_view>> names;
    if (ctx.field_names) {
      names.emplace(ctx.field_names->begin(), ctx.field_names->end());
    } else if (ctx.listed_fields) {
      names.emplace();
      names->reserve(ctx.listed_fields->size());
      for (const FormField& field : *ctx.listed_fields) names->push_back(field.name);
    }
    auto added =
        forms::author::add_field(doc, e.page, e.rect, *kind, e.name,
                                 names ? std::optional<std::span<const std::string_view>>(*names) : std::nullopt);
    if (!added) return std::unexpected(EditError(EditError::Kind::Form, added.error().display()));
    // Done only after add_field has returned, since names holds views into these strings and
    // growing the list may move them. The name recorded is the one add_field gave back, so a later
    // addition with this context takes it into account.
    if (ctx.field_names) ctx.field_names->push_back(std::move(*added));
    return {};
  };
  row<Edit::DuplicateField>(features, [](cos::Document& doc, const Edit::DuplicateField& e) -> EditResult<> {
    auto copied = forms::author::duplicate_field(doc, e.name, e.pages);
    if (!copied) return std::unexpected(EditError(EditError::Kind::Form, copied.error().display()));
    return {};
  });
  // The picture, embedded under the field's name, becomes the button's icon
  // at its size in pixels.
  row<Edit::SetButtonImage>(features, [](cos::Document& doc, const Edit::SetButtonImage& e) -> EditResult<> {
    if (!e.image) return std::unexpected(EditError::failed("the picture is missing"));
    auto placed = embed_image(doc, e.name, *e.image);
    if (!placed) return std::unexpected(EditError(EditError::Kind::Create, placed.error().display()));
    // image keeps hold of the object for as long as dict points into it.
    const cos::SharedObject image = doc.get(placed->ref);
    const cos::Dict* dict = image->dict_of();
    const auto pixels = [&](std::string_view key) -> std::uint32_t {
      const auto v = dict ? dict->integer(key) : std::nullopt;
      // A missing, zero or negative size becomes 0, and one too large for 32 bits is capped:
      // 5000000000 becomes 4294967295.
      return v && *v > 0 ? static_cast<std::uint32_t>(std::min<std::int64_t>(*v, UINT32_MAX)) : 0;
    };
    return done(forms::author::set_button_icon(doc, e.name, placed->ref, pixels("Width"), pixels("Height")));
  });
  row<Edit::DeleteField>(features, [](cos::Document& doc, const Edit::DeleteField& e) {
    return done(forms::author::delete_field(doc, e.name));
  });
  row<Edit::SetTabOrder>(features, [](cos::Document& doc, const Edit::SetTabOrder& e) -> EditResult<> {
    // The order arrives as a plain number, so it is checked against Unspecified, the highest value
    // accepted, before the cast to the enum.
    if (e.order > static_cast<std::uint8_t>(forms::TabOrder::Unspecified))
      return std::unexpected(EditError::invalid(fmt::format("unknown tab order {}", e.order)));
    return done(forms::set_tab_order(doc, e.pages, static_cast<forms::TabOrder>(e.order)));
  });
  row<Edit::MoveInTabOrder>(features, [](cos::Document& doc, const Edit::MoveInTabOrder& e) {
    // The library's flag runs opposite to the edit's: later set to true is passed as false.
    return done(forms::move_in_tab_order(doc, e.name, !e.later));
  });
  // The properties travel unread; a refused change leaves the working copy
  // to be dropped, so a batch of them applies to every field or to none.
  row<Edit::SetFieldProps>(features, [](cos::Document& doc, const Edit::SetFieldProps& e) -> EditResult<> {
    // The pointer form of any_cast gives null on another type instead of throwing, so a wrong
    // content ends as a failed edit.
    const auto* props = std::any_cast<forms::author::FieldProps>(&e.props);
    if (!props) return std::unexpected(EditError::failed("the field properties are missing"));
    auto changed = forms::author::set_props(doc, e.name, *props);
    if (!changed) return std::unexpected(EditError(EditError::Kind::Form, changed.error().display()));
    return {};
  });
}

}  // namespace tavrel::engine
