// The end-of-frame requests of form filling: notices and push buttons.
#include "forms/fill/button_actions.h"

#include <algorithm>
#include <variant>

#include "app/room_context.h"
#include "canvas/area/requests.h"
#include "canvas/view/doc_view.h"
#include "cos/document.h"
#include "forms/author.h"
#include "forms/button_script.h"
#include "platform/excerpt.h"
#include "platform/text.h"
#include "ui/i18n.h"

namespace tavrel::desktop {
namespace forms_ui {
namespace {

namespace i18n = ui::i18n;

// C0 and C1 controls, DEL, and the marks and embeddings that reorder text.
bool hidden_character(char32_t c) {
  // Tab and line feed fall under the first range, so they go too. The test is on whole code
  // points: U+202E, which turns text right to left, is caught by 0x202A to 0x202E.
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Whether the pressed button's action is a script: always for what only a
// script does, else as the document says.
bool runs_script(const engine::Document& doc, std::span<const engine::FormField> fields, std::string_view name,
                 const forms::af::ButtonAction& action) {
  using A = forms::af::ButtonAction;
  // These three are settled by their type alone, before the field list or the document graph is
  // looked at.
  if (std::holds_alternative<A::Script>(action.value) || std::holds_alternative<A::Alert>(action.value) ||
      std::holds_alternative<A::ImportIcon>(action.value))
    return true;
  const auto field = std::ranges::find_if(fields, [&](const engine::FormField& f) { return f.name == name; });
  // A name not in the list, or a document without an editor, counts as no script, so
  // button_requests goes on to run the action natively.
  if (field == fields.end() || !doc.editor) return false;
  const cos::Document& graph = doc.editor->graph;
  // The object stays in a local for as long as `dict` is used, because `dict` points into it.
  const cos::SharedObject object = graph.get(field->ref);
  const cos::Dict* dict = object ? object->dict_of() : nullptr;
  if (dict == nullptr) return false;
  std::vector<cos::ObjRef> widgets;
  // In a PDF the action can sit on a widget annotation that is a separate object from its field,
  // so the widgets' references go along with the field's dictionary.
  for (const engine::FormWidget& w : field->widgets) widgets.push_back(w.ref);
  return forms::af::button_runs_script(graph, *dict, widgets);
}

}  // namespace

bool name_matches(std::string_view listed, std::string_view full) {
  // With "a.b" listed, "a.b" and "a.b.c" match but "a.bc" doesn't. The size test comes first so
  // that full[listed.size()] is a character of the name.
  return full == listed || (full.size() > listed.size() && full.starts_with(listed) && full[listed.size()] == '.');
}

std::optional<engine::Edit> reset_edit(std::span<const engine::FormField> fields,
                                       const forms::af::ButtonAction::ResetForm& reset) {
  // An empty list means every field whatever `exclude` says. The nullopt inside the edit carries
  // that meaning; a nullopt returned in place of the edit means there is nothing to reset.
  if (reset.names.empty()) return engine::Edit::ResetForm{std::nullopt};
  std::vector<std::string> names;
  for (const engine::FormField& field : fields) {
    const bool named =
        std::ranges::any_of(reset.names, [&](const std::string& n) { return name_matches(n, field.name); });
    // The inequality covers both modes. With "a" listed and fields "a.x" and "b", a plain reset
    // keeps "a.x" and an excluding one keeps "b".
    if (named != reset.exclude) names.push_back(field.name);
  }
  if (names.empty()) return std::nullopt;
  return engine::Edit::ResetForm{std::move(names)};
}

std::optional<engine::Edit> hide_edit(std::span<const engine::FormField> fields,
                                      const forms::af::ButtonAction::Hide& hide) {
  std::vector<engine::Edit> edits;
  for (const engine::FormField& field : fields) {
    if (!std::ranges::any_of(hide.names, [&](const std::string& n) { return name_matches(n, field.name); })) continue;
    forms::author::FieldProps props;
    // Only `hidden` is set; the other properties stay as FieldProps leaves them by default.
    props.hidden = hide.hide;
    edits.push_back(engine::Edit::SetFieldProps{field.name, std::move(props)});
  }
  if (edits.empty()) return std::nullopt;
  // One batch holds the change of every matched field, and its label follows the direction of the
  // action.
  return engine::Edit::Batch{hide.hide ? "Hide a field" : "Show a field", std::move(edits)};
}

std::size_t last_page_within(std::size_t page, std::size_t page_count) {
  // Zero pages is handled apart because page_count - 1 would wrap around to a huge number. Page 9
  // of a 5-page document gives 4.
  return page_count == 0 ? 0 : std::min(page, page_count - 1);
}

std::string shown_address(std::string_view address) {
  std::string clean;
  // The text is filtered after decoding, not byte by byte: the bytes 0x80 to 0x9F also occur
  // inside ordinary multi-byte characters, which have to stay whole.
  for (const char32_t c : platform::decode_utf8_lossy(address)) {
    if (!hidden_character(c)) platform::append_utf8(clean, c);
  }
  // The cut comes after the filter, so dropped characters don't use up the length.
  return platform::excerpt(clean);
}

std::string submit_notice(std::string_view name, std::string_view address) {
  return i18n::fmt(i18n::t("{name} submits the form to {url}; Tavrel doesn't send form data. Save the document to "
                           "keep your entries."),
                   {{"name", platform::excerpt(name)}, {"url", shown_address(address)}});
}

std::string blocked_notice(const BlockedField& blocked) {
  switch (blocked.reason) {
    case BlockedField::Reason::NotAllowed:
      return std::string(i18n::t("The document's security settings don't allow filling in form fields"));
    case BlockedField::Reason::ReadOnly:
      return i18n::fmt(i18n::t("{name} is read-only"), {{"name", platform::excerpt(blocked.name)}});
    // Leaves the switch for the return below, which also gives the function a result for any other
    // value of `reason`.
    case BlockedField::Reason::NoAction: break;
  }
  return i18n::fmt(i18n::t("{name} has no action"), {{"name", platform::excerpt(blocked.name)}});
}

}  // namespace forms_ui

void forms_ui::button_requests(RoomContext room, std::size_t tab) {
  if (tab >= room.tabs.size()) return;
  DocView& view = room.tabs[tab];
  forms_ui::FormView& form = view.form_view;
  // The exchange empties the slot as it is read, so a notice shows once. It doesn't end the
  // function: a press left in the same frame is still carried out.
  if (auto blocked = std::exchange(form.blocked_field, std::nullopt)) room.notify(forms_ui::blocked_notice(*blocked));
  // Taken before the document is looked up, so a press whose document isn't in the session is
  // dropped, not tried again in the next frame.
  auto press = std::exchange(form.button_press, std::nullopt);
  if (!press) return;
  const engine::DocId id = view.doc_id;
  const engine::Document* doc = room.session.get(id);
  if (doc == nullptr) return;
  // A document without a field list gives an empty span, which the helpers simply loop over
  // without finding a field.
  const std::span<const engine::FormField> fields =
      doc->fields ? std::span<const engine::FormField>(*doc->fields) : std::span<const engine::FormField>{};
  const std::size_t page_count = doc->page_count();
  using A = forms::af::ButtonAction;
  const std::string name = platform::excerpt(press->name);
  // With scripts off, a script's calls carried out natively are refused
  // where every script is: the button's run says why.
  if (room.session.scripts_off && runs_script(*doc, fields, press->name, press->action)) {
    room.requests.push(asks::ButtonScript{id, press->name, {}});
    // Leaving here keeps the visit below from carrying the action out natively.
    return;
  }
  // Each branch is compiled only for its own alternative, which is why it can use members the
  // others lack.
  std::visit(
      [&](const auto& action) {
        using T = std::decay_t<decltype(action)>;
        if constexpr (std::is_same_v<T, A::ResetForm>) {
          // The focus goes without a commit, so a half-typed draft isn't written over the values
          // being reset. This happens even when reset_edit finds no field.
          form.focus.reset();
          form.typing = false;
          if (auto edit = forms_ui::reset_edit(fields, action)) view.queued_edits.push_back(std::move(*edit));
        } else if constexpr (std::is_same_v<T, A::Named>) {
          if (action.name == "Print") {
            room.requests.push(asks::OpenPrint{});
          } else if (action.name == "SaveAs") {
            room.host.execute("file.save_as");
          } else if (action.name == "NextPage" || action.name == "PrevPage") {
            view.step_page(action.name == "NextPage");
          } else if (action.name == "FirstPage") {
            view.go_to_page(0);
          } else if (action.name == "LastPage") {
            view.go_to_page(page_count == 0 ? 0 : page_count - 1);
          } else {
            room.notify_fmt("{name}: the {other} action isn't supported yet",
                            {{"name", name}, {"other", platform::excerpt(action.name)}});
          }
        } else if constexpr (std::is_same_v<T, A::Uri>) {
          room.requests.push(asks::OpenAddress{action.uri, LinkSource::Button});
        } else if constexpr (std::is_same_v<T, A::GoToPage>) {
          view.go_to_page(forms_ui::last_page_within(action.page, page_count));
        } else if constexpr (std::is_same_v<T, A::Hide>) {
          if (auto edit = forms_ui::hide_edit(fields, action)) view.queued_edits.push_back(std::move(*edit));
        } else if constexpr (std::is_same_v<T, A::SetLayers>) {
          std::vector<engine::LayerChange> changes;
          // The cast keeps the step's number as it is, so the steps and engine::LayerState must go
          // on using the same numbering.
          for (const auto& [op, layer] : action.steps) {
            changes.push_back(engine::LayerChange{static_cast<engine::LayerState>(op), layer});
          }
          // The drawn content is invalidated only when the session answers true.
          if (room.session.set_layer_state(id, changes, action.preserve_radio_groups)) view.invalidate_content();
        } else if constexpr (std::is_same_v<T, A::Alert>) {
          room.notify(action.text);
        } else if constexpr (std::is_same_v<T, A::SubmitForm>) {
          room.notify(forms_ui::submit_notice(press->name, action.target));
        } else if constexpr (std::is_same_v<T, A::ImportIcon>) {
          room.requests.push(asks::ChooseFieldImage{press->name});
        } else {
          // Takes whatever the branches above leave, which includes Script. A new alternative
          // would land here too, and would compile only if it has a `text` member.
          room.requests.push(asks::ButtonScript{id, press->name, action.text});
        }
      },
      press->action.value);
}

}  // namespace tavrel::desktop
