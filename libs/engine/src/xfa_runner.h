// The XFA script runner: one batch of a laid-out form's script runs over a
// document, their effects applied to a live copy of the form, and what they
// changed written back as field values, data, stored presence and access,
// and a new layout when the form's shape changed.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cos/document.h"
#include "engine/features.h"
#include "js/run.h"
#include "js/xfa_host.h"
#include "xfa/data.h"
#include "xfa/model.h"
#include "xfa/script.h"

namespace tavrel::engine::xfa {

namespace tx = ::tavrel::xfa;

// Output caps of a document's script output: console lines, and alerts and
// errors. Requests have none: each one a script recorded is the user's (a run
// records at most the host's effect cap, and a batch runs a bounded number).
inline constexpr std::size_t kMaxConsole = 1000;
inline constexpr std::size_t kMaxAlerts = 100;
inline constexpr std::uint64_t kMaxRuns = 2000;
inline constexpr std::uint64_t kMaxRelayouts = 50;

// What a batch's caller owns and keeps between batches of one document.
struct RunContext {
  JsOutput& output;
  std::uint64_t page_count = 0;
  // The datasets stream an earlier write of this document made, which the
  // next write replaces instead of adding another.
  std::optional<cos::ObjRef> datasets;
  // A run was abandoned on its time limit: no further run starts.
  bool stopped = false;
};

// One script run as the runner asks for it.
struct ScriptCall {
  std::string_view text;
  tx::model::ScriptLanguage language = tx::model::ScriptLanguage::FormCalc;
  const js::xfa::XfaEvent* event = nullptr;
  const js::xfa::XfaDocFacts* facts = nullptr;
  // The live form as scripts see it, shared with the runner, which changes
  // it only once no run holds it.
  std::shared_ptr<const js::xfa::XfaNode> root;
  // The values set since that copy was made, read with it.
  std::shared_ptr<const js::xfa::XfaTreeEdits> edits;
  std::uint64_t loop_limit = 0;
  std::uint64_t recursion_limit = 0;
  std::chrono::nanoseconds time_limit{0};
};
// Runs one script; tests give a recording one.
using ScriptEngine = std::function<js::xfa::XfaOutcome(ScriptCall&)>;
// The clock of a batch's budget; tests give a slowed one.
using BudgetClock = std::function<std::chrono::steady_clock::time_point()>;
inline std::chrono::steady_clock::time_point steady_now() { return std::chrono::steady_clock::now(); }
// FormCalc in process, JavaScript through the script engine's module.
js::xfa::XfaOutcome run_script_call(ScriptCall& call);

// One AcroForm field as the runner sees it.
struct FieldInfo {
  std::vector<std::string> values;
  // The first widget's on state; "1" without one.
  std::string on = "1";
  bool multi = false;
  forms::FieldKind kind = forms::FieldKind::Text;
};

class Runner {
 public:
  Runner(cos::Document& doc, std::shared_ptr<const tx::model::Template> tmpl, RunContext& context,
         std::chrono::milliseconds budget, ScriptEngine engine = run_script_call, BudgetClock clock = steady_now);

  // Nothing when a budget refused the run; an error text ends the batch.
  std::expected<std::optional<js::xfa::XfaOutcome>, std::string> run(const tx::script::ScriptEvent& event,
                                                                     const std::string& change);
  std::expected<void, std::string> calculates();
  std::expected<XfaChanges, std::string> finish();
  // The live form's events of this node SOM and activity, in event order.
  std::vector<tx::script::ScriptEvent> events_of(const std::string& som, const std::string& activity);
  void restart(std::chrono::milliseconds budget);

  void console(const std::vector<std::string>& lines);
  void set_value(const std::string& som, const std::string& value);
  void data_op(tx::data::DataOp op);
  std::expected<void, std::string> reset(const std::vector<std::string>& names);
  std::expected<void, std::string> flush();
  // Lays the form out again for `asks` requests of one run; past
  // kMaxRelayouts requests in the batch, once more at finish instead.
  std::expected<void, std::string> relayout(std::uint64_t asks = 1);
  const tx::script::LiveForm& live();
  const std::map<std::string, std::string>& by_som();
  std::map<std::string, FieldInfo>& fields();

  RunContext& context() { return context_; }
  const tx::model::Template& form_template() const { return *template_; }
  std::uint64_t runs() const { return runs_; }

 private:
  std::expected<void, std::string> apply(const tx::script::ScriptEvent& event, const js::xfa::XfaOutcome& outcome);
  // Gives the live form's field at the SOM the data's new text, when the
  // rebuilt form would show just that; false when it must be rebuilt.
  bool patch_live(const std::string& som, const tx::data::DataPath& path, const std::string& text);
  void error(std::string text);
  void alert(std::string text);
  void request(js::Request request);
  template <typename T>
  void keep(std::vector<T>& list, std::size_t cap, T entry);

  cos::Document& doc_;
  std::shared_ptr<const tx::model::Template> template_;
  RunContext& context_;
  ScriptEngine engine_;
  BudgetClock clock_;
  std::chrono::milliseconds budget_;
  std::chrono::steady_clock::time_point start_;
  std::optional<tx::script::LiveForm> live_;
  // The live form's script-side copy, made again when the live form is,
  // and the value patches the live form took since, under a version of its
  // own: the copy stays as it was made, so that a run of a large form
  // neither copies nor flattens all of it again.
  std::shared_ptr<const js::xfa::XfaNode> js_root_;
  std::shared_ptr<js::xfa::XfaTreeEdits> js_edits_;
  std::optional<tx::data::DataNode> data_;
  std::vector<tx::data::DataOp> pending_ops_;
  std::map<std::string, std::vector<std::string>> pending_values_;
  tx::script::Overrides overrides_;
  std::optional<std::map<std::string, std::string>> by_som_;
  std::optional<std::map<std::string, FieldInfo>> fields_;
  std::uint64_t runs_ = 0, skipped_ = 0, relayouts_ = 0, dropped_ = 0;
  XfaChanges changes_;
  bool relayout_deferred_ = false, size_warned_ = false, overrides_changed_ = false;
};

// The script-side copy of a form tree.
js::xfa::XfaNode to_js(const tx::script::FormNode& node);
// The SOM without its bracketed instance indexes.
std::string plain_som(std::string_view som);
struct InstanceAddress {
  tx::data::DataPath parent;
  std::string container;
  std::string name;
  std::uint64_t index = 0;
};
std::optional<InstanceAddress> split_instance(const tx::model::Template& tmpl, const std::string& som);
const tx::script::FormNode* find_container(const tx::script::FormNode& node, const std::string& container,
                                           std::size_t depth);

// One field event with the calculations that follow it: the event's
// scripts within 5 s, then the calculations within 3 s.
std::expected<void, std::string> on_event(cos::Document& doc, std::shared_ptr<const tx::model::Template> tmpl,
                                          const std::string& som, const std::string& activity, RunContext& context,
                                          ScriptEngine engine = run_script_call);

// Push buttons without an action that carry the form writer's click marker
// get the script action that runs their XFA click script.
void mark_script_buttons(const cos::Document& doc, std::vector<FormField>& fields);

// The datasets stream the document's XFA entry names, when it was written
// since the document was read (so that writing over it loses nothing of the
// file).
std::optional<cos::ObjRef> edited_datasets(const cos::Document& doc);

// The engine's handle of a parsed template, and the template inside a
// handle when this library made it (none for any other kind of handle).
XfaTemplate template_handle(tx::model::Template tmpl);
std::shared_ptr<const tx::model::Template> parsed_template(const XfaTemplate& handle);

// The SOM of the XFA field that the AcroForm field stands for, when that
// field has a click script.
std::optional<std::string> click_som(const cos::Document& doc, const XfaTemplate& tmpl, const std::string& field);

// The engine's runner over a document: `runner` of the XFA feature.
std::unique_ptr<XfaRunner> make_runner(cos::Document& copy, const XfaTemplate& tmpl, JsOutput& output,
                                       std::chrono::milliseconds budget, ScriptEngine engine = run_script_call,
                                       BudgetClock clock = steady_now);

}  // namespace tavrel::engine::xfa
