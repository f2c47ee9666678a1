// The engine's JavaScript host for AcroForm forms: the form runtime's script
// hook over the script engine, with a document's facts and scripts, a time
// budget for one edit, and the output its runs collect.
#pragma once

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cos/document.h"
#include "engine/features.h"
#include "forms/scripting.h"
#include "js/module.h"
#include "js/run.h"

namespace tavrel::js {

// One field as scripts see it; its display is read from the first widget's
// /F in `doc`.
FieldState field_state(const cos::Document& doc, const forms::Field& field);
// What a run changed, by the after list's order: value, display, read-only
// and required, each only when it differs.
std::vector<forms::scripting::FieldChange> changes(std::span<const FieldState> before,
                                                   std::span<const FieldState> after);

}  // namespace tavrel::js

namespace tavrel::engine {

// js::run through the script engine's module, which is loaded on the first
// call and kept; when it cannot be loaded the outcome carries why.
js::Outcome run_script(std::string_view script, const js::Event& event, const js::DocInfo& doc,
                       std::span<const js::FieldState> fields, std::span<const std::string> doc_scripts,
                       const js::Limits& limits);

// One XFA JavaScript event script through the same module; when it cannot
// be loaded the outcome's error says why.
js::xfa::XfaOutcome run_xfa_script(const js::ModuleXfaRun& run);

// For each before state, the first state of the outcome with its name, else
// the before state itself.
std::vector<js::FieldState> after_states(std::span<const js::FieldState> before, const js::Outcome& outcome);

inline constexpr std::string_view kBudgetSpent = "the form's scripts ran too long; the rest were skipped";
inline constexpr std::string_view kBudgetStopped = "the form's scripts took too long; the document was not changed";

// Thrown out of a form event once the edit's budget is spent: the whole edit
// stops there and fails with kBudgetStopped, its working copy dropped.
struct ScriptBudgetSpent : std::exception {
  const char* what() const noexcept override { return kBudgetStopped.data(); }
};

// One edit's script host: its runs (every event of one fill, reset or
// script change) share one script session, whose context each run resets.
class JsRunner final : public forms::scripting::Scripts {
 public:
  // The document's facts and scripts are read now, from a clone taken now.
  JsRunner(const cos::Document& doc, std::string file_name, ScriptBudget budget = {});

  // Throws ScriptBudgetSpent when the budget is spent before or during the
  // event: all the work of the edit's events counts, not only the scripts'.
  forms::scripting::ScriptResult run(forms::scripting::FieldEvent event, std::string_view script,
                                     const forms::Field& field, std::string_view value,
                                     const std::vector<forms::Field>& fields) override;
  // One script with the document's scripts before it, under what is left of
  // the budget; its output goes to the caller, not to the runner's. None
  // when the budget is spent (the runner's errors then say so, once).
  std::optional<js::Outcome> run_event(std::string_view script, const js::Event& event,
                                       std::span<const js::FieldState> before);

  const cos::Document& document() const { return doc_; }
  const js::DocInfo& facts() const { return facts_; }
  const std::vector<std::string>& doc_scripts() const { return doc_scripts_; }
  // What the runs so far collected; the runner's list is left empty.
  JsOutput take_output();

 private:
  std::chrono::steady_clock::time_point deadline();
  js::Outcome run_in_session(std::string_view script, const js::Event& event, std::span<const js::FieldState> before,
                             const js::Limits& limits);

  cos::Document doc_;
  js::DocInfo facts_;
  std::vector<std::string> doc_scripts_;
  JsOutput output_;
  ScriptBudget budget_;
  // When the budget runs out, counted from the first run.
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  bool skipped_ = false;
  // Made at the first run, through the module.
  std::shared_ptr<js::Session> session_;
};

// Fills `Features::scripts` with the runner.
void plug_scripts(Features& features);

}  // namespace tavrel::engine
