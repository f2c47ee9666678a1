// Scripts run on demand: a console, button or batch-step script on an open
// document, whose field changes and form resets become one undo step, and
// the script output documents collect.
#include <algorithm>

#include "engine/session.h"
#include "forms/listing.h"
#include "js_runner.h"
#include "xfa_runner.h"

namespace tavrel::engine {

namespace {

constexpr std::string_view kTurnedOff = "JavaScript is turned off (Preferences ▸ JavaScript)";

// Whether `name` is `wanted` or lies beneath it in the field hierarchy.
bool within(std::string_view name, std::string_view wanted) {
  return name == wanted || (name.size() > wanted.size() && name.starts_with(wanted) && name[wanted.size()] == '.');
}

// The reset requests taken out of the outcome, in request order.
std::vector<std::vector<std::string>> take_resets(js::Outcome& outcome) {
  std::vector<std::vector<std::string>> resets;
  std::vector<js::Request> kept;
  for (js::Request& r : outcome.requests) {
    if (auto* reset = std::get_if<js::Request::ResetForm>(&r.kind))
      resets.push_back(std::move(reset->names));
    else
      kept.push_back(std::move(r));
  }
  outcome.requests = std::move(kept);
  return resets;
}

}  // namespace

forms::actions::Pairs Document::field_actions(std::string_view name) const {
  if (!editor) return {};
  auto read = forms::actions::field_actions(editor->graph, name);
  return read ? std::move(*read) : forms::actions::Pairs{};
}

std::vector<std::pair<std::string, std::string>> Document::document_scripts() const {
  if (!editor) return {};
  return forms::scripting::document_scripts_named(editor->graph);
}

EditResult<js::Outcome> Session::run_javascript(DocId id, std::string_view script,
                                                const std::optional<std::string>& field) {
  if (scripts_off) return std::unexpected(EditError(EditError::Kind::Message, std::string(kTurnedOff)));
  Document* doc = get(id);
  if (!doc) return std::unexpected(EditError::no_such_document());
  if (!doc->editor) return std::unexpected(EditError::not_editable(doc->unreadable.value_or("")));

  // A button of a laid-out XFA form with a click script runs that script
  // as the form's own edit, in place of the script given.
  if (field && doc->xfa_template) {
    if (auto som = xfa::click_som(doc->editor->graph, *doc->xfa_template, *field)) {
      if (auto applied = apply(id, Edit::RunXfaEvent{*som, "click"}); !applied) return std::unexpected(applied.error());
      JsOutput output = take_js_output(id);
      js::Outcome outcome;
      outcome.alerts = std::move(output.messages);
      outcome.console = std::move(output.console);
      for (LibraryRecord& request : output.requests)
        if (auto* r = std::any_cast<js::Request>(&request)) outcome.requests.push_back(std::move(*r));
      if (!output.errors.empty()) outcome.error = js::Error(js::Error::Kind::Thrown, output.errors.front());
      return outcome;
    }
  }
  JsRunner runner(doc->editor->graph, doc->name, features_.scripts.budget);
  const std::vector<forms::Field> fields = forms::fields_with_adopted(runner.document()).fields;
  std::vector<js::FieldState> before;
  before.reserve(fields.size());
  for (const forms::Field& f : fields) before.push_back(js::field_state(runner.document(), f));
  const js::Event event = field ? js::Event::field("Mouse Up", *field, "") : js::Event::doc("Console");
  // A fresh runner's budget is never spent before its first run.
  js::Outcome outcome = runner.run_event(script, event, before).value_or(js::Outcome{});

  const std::vector<js::FieldState> after = after_states(before, outcome);
  std::vector<forms::scripting::FieldChange> changes = js::changes(before, after);
  std::vector<Edit> edits;
  if (!changes.empty()) edits.emplace_back(Edit::ApplyScriptChanges{std::move(changes)});
  for (const std::vector<std::string>& names : take_resets(outcome)) {
    if (names.empty()) {
      edits.emplace_back(Edit::ResetForm{std::nullopt});
      continue;
    }
    std::vector<std::string> matched;
    for (const forms::Field& f : fields)
      if (std::any_of(names.begin(), names.end(), [&](const std::string& n) { return within(f.name, n); }))
        matched.push_back(f.name);
    edits.emplace_back(Edit::ResetForm{std::move(matched)});
  }
  if (!edits.empty())
    if (auto applied = apply(id, Edit::Batch{"Run JavaScript", std::move(edits)}); !applied)
      return std::unexpected(applied.error());
  return outcome;
}

JsOutput Session::take_js_output(DocId id) {
  Document* doc = get(id);
  if (!doc) return {};
  return std::exchange(doc->js_output, JsOutput{});
}

}  // namespace tavrel::engine
