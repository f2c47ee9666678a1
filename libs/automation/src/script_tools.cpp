// The JavaScript tools: the session's switch, scripts run in a document as
// its console runs them, the document-level scripts, and a field's own
// scripts with the output their calculations print.
#include "script_tools.h"

#include <fmt/format.h>

#include "forms/actions.h"
#include "forms/author.h"
#include "js/run.h"
#include "platform/text.h"

namespace tavrel::automation {
namespace {

using json::Array;
using json::Object;
using json::Value;

Array texts(const std::vector<std::string>& list) {
  Array out;
  out.reserve(list.size());
  for (const std::string& t : list) out.emplace_back(t);
  return out;
}

// A host request as an object of one key.
Value request_json(const js::Request& request) {
  // Each branch is chosen at compile time from the type of the request held. A new kind of request
  // needs a branch of its own, because the lambda must return a value for every alternative.
  // Requests that carry no data answer with true under their key.
  return std::visit(
      [](const auto& r) -> Value {
        using T = std::decay_t<decltype(r)>;
        using R = js::Request;
        if constexpr (std::is_same_v<T, R::ResetForm>) return Object{{"reset", texts(r.names)}};
        if constexpr (std::is_same_v<T, R::Print>) return Object{{"print", true}};
        // The request holds a zero-based page, so page 0 is answered as 1.
        if constexpr (std::is_same_v<T, R::GoToPage>) return Object{{"page", r.page + 1}};
        if constexpr (std::is_same_v<T, R::OpenUrl>) return Object{{"url", r.url}};
        if constexpr (std::is_same_v<T, R::SubmitForm>) return Object{{"submit", r.url}};
        if constexpr (std::is_same_v<T, R::SetFocus>) return Object{{"focus", r.field}};
        if constexpr (std::is_same_v<T, R::Beep>) return Object{{"beep", true}};
        if constexpr (std::is_same_v<T, R::SaveAs>) return Object{{"save_as", true}};
      },
      request.kind);
}

// Reads and sets with one call: without an argument the switch is left alone and its state
// reported. The session stores the opposite sense, so enabled = false sets scripts_off to true,
// and the answer turns it round again to false.
ToolResult<Value> js_enabled(Automation& a, const Args& args) {
  auto enabled = args.opt_bool("enabled");
  if (!enabled) return std::unexpected(enabled.error());
  if (*enabled) a.session().scripts_off = !**enabled;
  return Object{{"enabled", !a.session().scripts_off}};
}

// There are two levels of failure. If the session cannot run the script, the tool itself fails; if
// the script ran into an error, the tool succeeds and puts the text under error, so alerts and
// console output gathered on the way still reach the caller.
ToolResult<Value> js_run(Automation& a, const Args& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto script = args.str("script");
  if (!script) return std::unexpected(script.error());
  auto field = args.opt_str("field");
  if (!field) return std::unexpected(field.error());
  // Makes an owned string for the session call, and keeps a missing field as an empty optional,
  // which differs from a field with an empty name.
  const std::optional<std::string> name = *field ? std::optional<std::string>(std::string(**field)) : std::nullopt;
  auto outcome = a.session().run_javascript((*d)->id, *script, name);
  if (!outcome) return std::unexpected(failed(outcome.error()));
  Array requests;
  // What the script asked of its host is handed back as data, in the order of the outcome's list.
  // Nothing in this function carries the requests out.
  for (const js::Request& r : outcome->requests) requests.push_back(request_json(r));
  return Object{{"alerts", texts(outcome->alerts)},
                {"console", texts(outcome->console)},
                {"error", outcome->error ? Value(outcome->error->display()) : Value()},
                {"requests", std::move(requests)},
                {"result", outcome->result ? Value(*outcome->result) : Value()}};
}

ToolResult<Value> js_document_scripts(Automation& a, const Args& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  Array scripts;
  for (auto& [name, script] : (*d)->document_scripts())
    scripts.push_back(Object{{"name", std::move(name)}, {"script", std::move(script)}});
  return Object{{"scripts", std::move(scripts)}};
}

// Answers with the complete list of document scripts, read again after the edit, so the caller
// sees the resulting state. The same args serve both steps, and therefore both look at the same
// document.
ToolResult<Value> js_set_document_script(Automation& a, const Args& args) {
  auto name = args.str("name");
  if (!name) return std::unexpected(name.error());
  auto script = args.opt_str("script");
  if (!script) return std::unexpected(script.error());
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  // The script starts out empty and is filled only when the argument is there, so a missing script
  // reaches the edit as no script and an empty text as an empty script.
  engine::Edit::SetDocumentScript edit{std::string(*name), std::nullopt};
  if (*script) edit.script = std::string(**script);
  if (auto applied = a.session().apply((*d)->id, std::move(edit)); !applied)
    return std::unexpected(failed(applied.error()));
  return js_document_scripts(a, args);
}

ToolResult<Value> form_set_script(Automation& a, const Args& args) {
  auto field = args.str("field");
  if (!field) return std::unexpected(field.error());
  auto event = args.str("event");
  if (!event) return std::unexpected(event.error());
  auto script = args.opt_str("script");
  if (!script) return std::unexpected(script.error());
  // Field and event are copied into the edit as they came. No list of event names is checked here;
  // whether the edit is accepted shows in the result of apply.
  engine::Edit::SetFieldScript edit{std::string(*field), std::string(*event), std::nullopt};
  if (*script) edit.script = std::string(**script);
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  if (auto applied = a.session().apply((*d)->id, std::move(edit)); !applied)
    return std::unexpected(failed(applied.error()));
  // Fetched after the edit has been applied, so that it can hold what the new script printed. When
  // the edit fails, the function has already returned and no output is fetched.
  const engine::JsOutput output = a.session().take_js_output((*d)->id);
  return Object{{"console", texts(output.console)},
                {"errors", texts(output.errors)},
                {"event", std::string(*event)},
                {"field", std::string(*field)}};
}

// --- Field actions ---

using forms::actions::FieldAction;

// An action item: the kind's key with its value, and the trigger.
Value action_item(forms::actions::Trigger trigger, const FieldAction& action) {
  // The keys written here are the ones that action_pair reads, so a listed item can be sent back
  // through form_set_actions. The exception is "other", which action_pair does not read: it names
  // the type of an action that has no key of its own.
  Object item;
  std::visit(
      [&](const auto& a) {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, FieldAction::JavaScript>) item.insert("javascript", a.script);
        if constexpr (std::is_same_v<T, FieldAction::Uri>) item.insert("url", a.address);
        if constexpr (std::is_same_v<T, FieldAction::ResetForm>)
          item.insert(a.exclude ? "reset_except" : "reset", texts(a.names));
        if constexpr (std::is_same_v<T, FieldAction::Named>) item.insert("menu", a.name);
        if constexpr (std::is_same_v<T, FieldAction::GoTo>) item.insert("page", a.page + 1);
        // One stored kind covers both directions, and the flag picks the key: hide = true with the
        // names a and b gives "hide": [a, b], and false gives "show". The reset pair above works
        // the same way with its exclude flag.
        if constexpr (std::is_same_v<T, FieldAction::Hide>) item.insert(a.hide ? "hide" : "show", texts(a.names));
        if constexpr (std::is_same_v<T, FieldAction::SubmitForm>) item.insert("submit", a.address);
        if constexpr (std::is_same_v<T, FieldAction::Other>) item.insert("other", a.type);
      },
      action.value);
  // Added outside the visit because each action has a trigger, whatever its kind.
  item.insert("trigger", std::string(forms::actions::trigger_id(trigger)));
  return item;
}

// Also gives form_set_actions its answer, which is why it takes the plain args and looks up the
// document and field itself.
ToolResult<Value> form_actions(Automation& a, const Args& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto field = args.str("field");
  if (!field) return std::unexpected(field.error());
  Array items;
  for (const auto& [trigger, action] : (*d)->field_actions(*field)) items.push_back(action_item(trigger, action));
  return Object{{"actions", std::move(items)}, {"field", std::string(*field)}};
}

// A list of field names under `key`: absent (or null) is none; an array gives
// its strings. Anything else is refused, so that a mistyped list does not
// reset or hide every field.
ToolResult<std::optional<std::vector<std::string>>> names_under(const json::Value& item, std::string_view key) {
  // Three results are possible: an error for a value of the wrong type, an empty optional when the
  // key is missing or null, and a list. An empty array counts as a list, so the key is taken as
  // given.
  const json::Value* value = item.is_object() ? item.get(key) : nullptr;
  if (!value || value->is_null()) return std::nullopt;
  const json::Array* list = value->as_array();
  if (!list) return std::unexpected(ToolError::invalid(fmt::format("{} must be an array of strings", key)));
  std::vector<std::string> names;
  for (const json::Value& v : *list)
    if (const std::string* s = v.as_string()) names.push_back(*s);
  return names;
}

// One item of form_set_actions as (trigger, action).
ToolResult<std::pair<forms::actions::Trigger, FieldAction>> action_pair(const json::Value& item) {
  const json::Value* given = item.is_object() ? item.get("trigger") : nullptr;
  const std::string* text = given ? given->as_string() : nullptr;
  // A missing trigger, or one that is not a string, is looked up as empty text, so both cases end
  // in the same error as an unknown name.
  const std::string trigger_text = text ? *text : std::string();
  const auto trigger = forms::actions::trigger_from_id(trigger_text);
  if (!trigger)
    return std::unexpected(ToolError::invalid(fmt::format("unknown trigger {}", platform::quoted(trigger_text))));
  // A value of another type counts as missing, so the search moves on to the next key. List keys
  // are stricter, as names_under refuses a wrong type outright.
  const auto string_of = [&](std::string_view key) -> const std::string* {
    const json::Value* v = item.get(key);
    return v ? v->as_string() : nullptr;
  };
  const auto pair = [&](FieldAction action) { return std::make_pair(*trigger, std::move(action)); };
  if (const std::string* s = string_of("javascript")) return pair(FieldAction{FieldAction::JavaScript{*s}});
  if (const std::string* s = string_of("url")) return pair(FieldAction{FieldAction::Uri{*s}});
  // Both keys build the same action and differ only in the flag. An error under either one ends
  // the conversion at once, before the remaining keys are tried.
  for (const auto& [key, exclude] : {std::pair<std::string_view, bool>{"reset", false}, {"reset_except", true}}) {
    auto names = names_under(item, key);
    if (!names) return std::unexpected(names.error());
    if (*names) return pair(FieldAction{FieldAction::ResetForm{std::move(**names), exclude}});
  }
  if (const std::string* s = string_of("menu")) return pair(FieldAction{FieldAction::Named{*s}});
  // Page numbers arrive one-based: 3 becomes 2, and 1 becomes 0. Zero is also taken as the first
  // page, since subtracting from it would wrap around in the unsigned type. Negative or fractional
  // numbers fall through to the keys below.
  if (const json::Value* page = item.get("page"); page && page->is_integer())
    if (const auto n = page->as_i64(); n && *n >= 0)
      return pair(FieldAction{FieldAction::GoTo{static_cast<std::size_t>(*n == 0 ? 0 : *n - 1)}});
  for (const auto& [key, hide] : {std::pair<std::string_view, bool>{"show", false}, {"hide", true}}) {
    auto names = names_under(item, key);
    if (!names) return std::unexpected(names.error());
    if (*names) return pair(FieldAction{FieldAction::Hide{std::move(**names), hide}});
  }
  if (const std::string* s = string_of("submit")) return pair(FieldAction{FieldAction::SubmitForm{*s}});
  // The trigger was valid but no key fitted. The message starts with the trigger so that the
  // caller can find the item in a longer list.
  return std::unexpected(ToolError::invalid(
      fmt::format("{}: give one action (javascript, url, reset, menu, page, show, hide or submit)", trigger_text)));
}

// Converts the whole list before the document is touched, so one bad item refuses the call and
// none of the others is applied.
ToolResult<Value> form_set_actions(Automation& a, const Args& args) {
  const json::Value* given = args.get("actions");
  const json::Array* items = given ? given->as_array() : nullptr;
  if (!items) return std::unexpected(ToolError::invalid("actions must be an array"));
  forms::actions::Pairs pairs;
  for (const json::Value& item : *items) {
    auto pair = action_pair(item);
    if (!pair) return std::unexpected(pair.error());
    pairs.push_back(std::move(*pair));
  }
  auto field = args.str("field");
  if (!field) return std::unexpected(field.error());
  // Only the actions are filled in; the other properties keep their defaults from FieldProps.
  forms::author::FieldProps props;
  props.actions = std::move(pairs);
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  if (auto applied = a.session().apply((*d)->id, engine::Edit::SetFieldProps{std::string(*field), std::move(props)});
      !applied)
    return std::unexpected(failed(applied.error()));
  // Reads the actions back from the document, so the answer shows what is stored after the edit
  // and not an echo of the input.
  return form_actions(a, args);
}

}  // namespace

// These tools are free functions that take the session object as a parameter, so the table holds
// plain function pointers. A new tool that returns one value needs just a row here.
void install_script_tools(Automation& automation) {
  static constexpr std::pair<std::string_view, ValueTool> kTools[] = {
      {"js_enabled", &js_enabled},
      {"js_run", &js_run},
      {"js_document_scripts", &js_document_scripts},
      {"js_set_document_script", &js_set_document_script},
      {"form_set_script", &form_set_script},
      {"form_actions", &form_actions},
      {"form_set_actions", &form_set_actions},
  };
  install_value_tools(automation, kTools);
}

}  // namespace tavrel::automation
