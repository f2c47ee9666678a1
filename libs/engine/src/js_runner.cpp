/*
 * Runs form and document scripts in a JavaScript module loaded with dlopen on first use, and turns
 * what they did into field changes. A JsRunner works on its own clone of the document: for a field
 * event it records the fields' states, runs the script in a session kept between events, and
 * compares the states before and after. Its events share one time budget, and run throws once that
 * is spent. What run collects from scripts gathers in output_ until take_output hands it over.
 * run_script and run_xfa_script work without a runner or a session.
 */
#include "js_runner.h"

#include <dlfcn.h>

#include <algorithm>
#include <expected>
#include <mutex>

#include "forms/listing.h"
#include "js/module.h"
#include "model/page.h"
#include "platform/text.h"

namespace tavrel::js {

namespace {

// The two lowest bits of a PDF field's flags.
constexpr std::uint32_t kReadOnly = 1, kRequired = 2;

// Written out case by case so that reordering forms::FieldKind can't change the numbers that
// scripts are given.
std::uint8_t script_kind(forms::FieldKind kind) {
  switch (kind) {
    case forms::FieldKind::Text: return 0;
    case forms::FieldKind::CheckBox: return 1;
    case forms::FieldKind::Radio: return 2;
    case forms::FieldKind::Combo: return 3;
    case forms::FieldKind::List: return 4;
    case forms::FieldKind::PushButton: return 5;
    case forms::FieldKind::Signature: return 6;
  }
  return 0;
}

// The annotation flags of the widget as scripts read them: the low byte of
// an integral /F, else 4 (printed).
std::uint32_t annotation_flags(const cos::Document& doc, cos::ObjRef widget) {
  const cos::SharedObject object = doc.get(widget);
  const cos::Dict* dict = object->dict_of();
  if (!dict) return 4;
  const cos::Object* f = dict->get("F");
  if (!f) return 4;
  const std::optional<std::int64_t> value = f->as_int();
  if (!value) return 4;
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(*value) & 0xff);
}

// Turns PDF annotation bits into the display numbers of Acrobat's scripting: 0 visible, 1 hidden,
// 2 not printed, 3 not viewed. The order matters, as hidden (2) outranks no-view (32), which
// outranks print (4): flags 36 give 3, 6 give 1, 4 give 0, and 0 gives 2.
std::uint32_t display_of(std::uint32_t flags) {
  if (flags & 2) return 1;
  if (flags & 32) return 3;
  if (flags & 4) return 0;
  return 2;
}

}  // namespace

FieldState field_state(const cos::Document& doc, const forms::Field& field) {
  FieldState state;
  state.name = field.name;
  state.kind = script_kind(field.kind);
  state.value = field.value;
  state.default_value = field.default_value;
  state.read_only = (field.flags & kReadOnly) != 0;
  state.required = (field.flags & kRequired) != 0;
  // The first widget speaks for the whole field; a field without widgets counts as visible.
  state.display = field.widgets.empty() ? 0 : display_of(annotation_flags(doc, field.widgets.front().object));
  if (field.kind == forms::FieldKind::CheckBox || field.kind == forms::FieldKind::Radio) {
    // A button's choices are the on states of its widgets, each serving as both halves of the
    // option pair. Widgets without an on state add nothing.
    for (const forms::Widget& w : field.widgets)
      if (w.on_state) state.options.emplace_back(*w.on_state, *w.on_state);
  } else {
    state.options = field.options;
  }
  state.max_len = field.max_length;
  return state;
}

// Fields are matched by name, and only value, display, read-only and required are compared. A name
// missing from either side yields no change.
std::vector<forms::scripting::FieldChange> changes(std::span<const FieldState> before,
                                                   std::span<const FieldState> after) {
  std::vector<forms::scripting::FieldChange> out;
  for (const FieldState& now : after) {
    const auto was =
        std::find_if(before.begin(), before.end(), [&](const FieldState& s) { return s.name == now.name; });
    if (was == before.end()) continue;
    forms::scripting::FieldChange change;
    change.name = now.name;
    if (now.value != was->value) change.value = now.value;
    if (now.display != was->display) change.display = now.display;
    if (now.read_only != was->read_only) change.read_only = now.read_only;
    if (now.required != was->required) change.required = now.required;
    // Only what differs is set, and an untouched field gives no entry: if Total goes from "1" to
    // "2", the result is one change holding just its value.
    if (change.value || change.display || change.read_only || change.required) out.push_back(std::move(change));
  }
  return out;
}

}  // namespace tavrel::js

namespace tavrel::engine {

namespace {

// The module's entry points.
struct Module {
  // module() accepts the library only when all of these pointers were found, so callers use them
  // without testing each one.
  js::RunEntry* run = nullptr;
  js::SessionOpenEntry* open = nullptr;
  js::SessionRunEntry* session_run = nullptr;
  js::SessionCloseEntry* close = nullptr;
  js::XfaRunEntry* xfa_run = nullptr;
};

// The module, or why it could not be had.
const std::expected<Module, std::string>& module() {
  // The outcome of the single attempt is kept for the whole process, a failure too: later calls
  // get the same error text and don't try again.
  static std::once_flag once;
  static std::expected<Module, std::string> loaded = std::unexpected(std::string());
  std::call_once(once, [] {
    // Bound at once, so that a missing library fails here; local, so that
    // nothing of SpiderMonkey joins the program's symbols.
    void* handle = dlopen(TAVREL_JS_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      // dlerror may return null, which a std::string can't be built from.
      const char* why = dlerror();
      loaded = std::unexpected(why ? std::string(why) : std::string("unknown error"));
      return;
    }
    Module m;
    m.run = reinterpret_cast<js::RunEntry*>(dlsym(handle, js::kRunEntry));
    m.open = reinterpret_cast<js::SessionOpenEntry*>(dlsym(handle, js::kSessionOpenEntry));
    m.session_run = reinterpret_cast<js::SessionRunEntry*>(dlsym(handle, js::kSessionRunEntry));
    m.close = reinterpret_cast<js::SessionCloseEntry*>(dlsym(handle, js::kSessionCloseEntry));
    m.xfa_run = reinterpret_cast<js::XfaRunEntry*>(dlsym(handle, js::kXfaRunEntry));
    if (!m.run || !m.open || !m.session_run || !m.close || !m.xfa_run) {
      loaded = std::unexpected(std::string("its entry point is missing"));
      return;
    }
    // The library stays loaded, so these pointers remain valid while the process runs.
    loaded = m;
  });
  return loaded;
}

// Stands in for a run that never happened: the event's value and change come back as they were,
// with the reason as the error.
js::Outcome could_not_start(const js::Event& event, const std::string& why) {
  js::Outcome out;
  out.value = event.value;
  out.change = event.change;
  out.error = js::Error(js::Error::Kind::EngineCouldNotStart, why);
  return out;
}

const char* event_name(forms::scripting::FieldEvent event) {
  switch (event) {
    case forms::scripting::FieldEvent::Keystroke: return "Keystroke";
    case forms::scripting::FieldEvent::Validate: return "Validate";
    case forms::scripting::FieldEvent::Calculate: return "Calculate";
    case forms::scripting::FieldEvent::Format: return "Format";
  }
  return "Keystroke";
}

// The Info entries whose values are strings, keys in lower case.
std::vector<std::pair<std::string, std::string>> info_entries(const cos::Document& doc) {
  std::vector<std::pair<std::string, std::string>> out;
  const cos::Object* info = doc.trailer().get("Info");
  if (!info) return out;
  // Info is normally an indirect reference, and so may each value be, hence the resolving at both
  // levels. The resolved objects are held in locals while pointers into them are used.
  const cos::SharedObject resolved = doc.resolve(*info);
  const cos::Dict* dict = resolved->dict_of();
  if (!dict) return out;
  for (const auto& [key, value] : dict->entries()) {
    const cos::SharedObject v = doc.resolve(value);
    if (const cos::PdfString* text = v->as_string())
      out.emplace_back(platform::lowercase(platform::utf8_lossy(key)), text->to_text());
  }
  return out;
}

// Moves the texts out and empties the outcome's lists, so anything still wanted from them, such as
// the last alert, must be copied beforehand.
void append_outcome(JsOutput& output, js::Outcome& outcome) {
  std::move(outcome.alerts.begin(), outcome.alerts.end(), std::back_inserter(output.messages));
  std::move(outcome.console.begin(), outcome.console.end(), std::back_inserter(output.console));
  for (js::Request& r : outcome.requests) output.requests.emplace_back(std::move(r));
  outcome.alerts.clear();
  outcome.console.clear();
  outcome.requests.clear();
}

}  // namespace

// A single run outside any session; the caller supplies the event, document facts, fields,
// document scripts and limits.
js::Outcome run_script(std::string_view script, const js::Event& event, const js::DocInfo& doc,
                       std::span<const js::FieldState> fields, std::span<const std::string> doc_scripts,
                       const js::Limits& limits) {
  const auto& m = module();
  if (!m) return could_not_start(event, m.error());
  js::Outcome out;
  m->run(js::ModuleRun{script, &event, &doc, fields, doc_scripts, &limits}, out);
  return out;
}

js::xfa::XfaOutcome run_xfa_script(const js::ModuleXfaRun& run) {
  js::xfa::XfaOutcome out;
  const auto& m = module();
  if (!m) {
    // The XFA outcome carries its error as plain text, so the load failure is formatted here.
    out.error = js::Error(js::Error::Kind::EngineCouldNotStart, m.error()).display();
    return out;
  }
  m->xfa_run(run, out);
  return out;
}

// Completes the picture for js::changes: the result has the length and order of before, with a
// state from the outcome wherever the name matches. Names that before doesn't hold are dropped.
std::vector<js::FieldState> after_states(std::span<const js::FieldState> before, const js::Outcome& outcome) {
  std::vector<js::FieldState> after;
  after.reserve(before.size());
  for (const js::FieldState& state : before) {
    const auto changed = std::find_if(outcome.fields.begin(), outcome.fields.end(),
                                      [&](const js::FieldState& s) { return s.name == state.name; });
    after.push_back(changed != outcome.fields.end() ? *changed : state);
  }
  return after;
}

// All facts come from the clone and are read once, here, so later edits to the caller's document
// don't show. Only the texts of the document scripts are kept, not their names.
JsRunner::JsRunner(const cos::Document& doc, std::string file_name, ScriptBudget budget)
    : doc_(doc.clone()), budget_(budget) {
  facts_.file_name = std::move(file_name);
  facts_.page_count = model::pages(doc_).size();
  facts_.info = info_entries(doc_);
  facts_.current_page = 0;
  for (auto& [name, text] : forms::scripting::document_scripts_named(doc_)) doc_scripts_.push_back(std::move(text));
}

// The clock starts at the first call, not at construction, and is never restarted: the total
// covers every later event of this runner.
std::chrono::steady_clock::time_point JsRunner::deadline() {
  if (!deadline_) deadline_ = std::chrono::steady_clock::now() + budget_.total;
  return *deadline_;
}

std::optional<js::Outcome> JsRunner::run_event(std::string_view script, const js::Event& event,
                                               std::span<const js::FieldState> before) {
  const auto left = deadline() - std::chrono::steady_clock::now();
  if (left <= std::chrono::nanoseconds::zero()) {
    // The message is added once, however many events are skipped after the time runs out.
    if (!skipped_) output_.errors.emplace_back(kBudgetSpent);
    skipped_ = true;
    return std::nullopt;
  }
  js::Limits limits;
  // With 5 seconds allowed per run but 2 left of the total, the script gets 2.
  limits.time = std::min<std::chrono::nanoseconds>(budget_.per_run, left);
  return run_in_session(script, event, before, limits);
}

forms::scripting::ScriptResult JsRunner::run(forms::scripting::FieldEvent event, std::string_view script,
                                             const forms::Field& field, std::string_view value,
                                             const std::vector<forms::Field>& fields) {
  // Checked before the field states are built, which would be wasted work once the time is gone.
  if (std::chrono::steady_clock::now() >= deadline()) throw ScriptBudgetSpent();
  std::vector<js::FieldState> before;
  before.reserve(fields.size());
  for (const forms::Field& f : fields) before.push_back(js::field_state(doc_, f));
  const js::Event e = js::Event::field(event_name(event), field.name, std::string(value));
  std::optional<js::Outcome> outcome = run_event(script, e, before);
  // Checked again because the script itself may have used up the time. Its result is then
  // discarded, along with its alerts and console lines, which haven't reached output_ yet.
  if (!outcome || std::chrono::steady_clock::now() >= deadline()) throw ScriptBudgetSpent();
  std::optional<std::string> last_alert;
  // Copied now because append_outcome empties the list.
  if (!outcome->alerts.empty()) last_alert = outcome->alerts.back();
  append_outcome(output_, *outcome);
  if (outcome->error) {
    output_.errors.push_back(outcome->error->display());
    // A failed script changes nothing: the value that came in goes back, with no field changes and
    // no message.
    return forms::scripting::ScriptResult{std::string(value), {}, std::nullopt, true};
  }
  const std::vector<js::FieldState> after = after_states(before, *outcome);
  forms::scripting::ScriptResult result;
  result.value = std::move(outcome->value);
  result.changes = js::changes(before, after);
  // The last alert explains a refusal. When the script accepts the value, its alerts are found
  // only in output_.
  if (!outcome->rc) result.message = std::move(last_alert);
  result.accepted = outcome->rc;
  return result;
}

js::Outcome JsRunner::run_in_session(std::string_view script, const js::Event& event,
                                     std::span<const js::FieldState> before, const js::Limits& limits) {
  const auto& m = module();
  if (!m) return could_not_start(event, m.error());
  // Made on the first event and reused by the later ones. A failed attempt leaves session_ empty,
  // so the next event tries again.
  if (!session_) {
    js::Session* made = m->open();
    if (!made) return could_not_start(event, "the script session could not be made");
    // The module made the session, so the module's own close function is the deleter.
    session_ = std::shared_ptr<js::Session>(made, m->close);
  }
  js::Outcome out;
  m->session_run(session_.get(), js::ModuleRun{script, &event, &facts_, before, doc_scripts_, &limits}, out);
  return out;
}

// Leaves an empty output behind, so each call returns only what was gathered since the last one.
JsOutput JsRunner::take_output() { return std::exchange(output_, JsOutput{}); }

void plug_scripts(Features& features) {
  features.scripts.js_runner = [](cos::Document& copy, const std::string& name,
                                  const ScriptBudget& budget) -> LibraryRecord {
    // Stored as a pointer to the Scripts base on purpose: any_cast below matches the exact type
    // and wouldn't find a shared_ptr to JsRunner.
    return std::shared_ptr<forms::scripting::Scripts>(std::make_shared<JsRunner>(copy, name, budget));
  };
  features.scripts.output = [](LibraryRecord& runner) -> JsOutput {
    // The pointer form of any_cast gives null for another type instead of throwing, so a foreign
    // record yields an empty output.
    auto* host = std::any_cast<std::shared_ptr<forms::scripting::Scripts>>(&runner);
    if (!host) return {};
    auto* js = dynamic_cast<JsRunner*>(host->get());
    return js ? js->take_output() : JsOutput{};
  };
}

}  // namespace tavrel::engine
