// The seam between the form runtime and a script engine: the events a field's
// scripts receive, what a run gives back, and the engine that runs nothing;
// the writing of what scripts changed, the commit check of a typed value,
// and the store of field and document scripts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "forms/error.h"
#include "forms/field.h"

namespace tavrel::cos {
class Document;
}

namespace tavrel::forms::scripting {

// In this order; engines name them "Keystroke", "Validate", "Calculate" and
// "Format".
enum class FieldEvent : std::uint8_t { Keystroke, Validate, Calculate, Format };

// One change a script made to a field.
struct FieldChange {
  std::string name;
  // Absent when only flags or display changed; an empty list turns a check
  // box or radio group off.
  std::optional<std::vector<std::string>> value;
  // 0 visible, 1 hidden, 2 visible but not printed, 3 printed but not shown.
  std::optional<std::int64_t> display;
  std::optional<bool> read_only;
  std::optional<bool> required;
  bool operator==(const FieldChange&) const = default;
};

struct ScriptResult {
  std::string value;
  std::vector<FieldChange> changes;
  // The last alert of a script that refused the event.
  std::optional<std::string> message;
  bool accepted = true;
  bool operator==(const ScriptResult&) const = default;
};

// A script engine. A run cannot fail: a refused or failed script reports
// through `accepted` and `message`.
class Scripts {
 public:
  virtual ~Scripts() = default;
  virtual ScriptResult run(FieldEvent event, std::string_view script, const Field& field, std::string_view value,
                           const std::vector<Field>& fields) = 0;
};

// Runs nothing: every value is accepted unchanged.
class NoScripts final : public Scripts {
 public:
  ScriptResult run(FieldEvent, std::string_view, const Field&, std::string_view value,
                   const std::vector<Field>&) override {
    return ScriptResult{std::string(value), {}, std::nullopt, true};
  }
};

// Writes the changes in order, each against a fresh listing; the value of
// the field named `own` (whose event is running) is left to the caller.
FormResult<> apply_changes(cos::Document& doc, const std::vector<FieldChange>& changes, std::string_view own);
// apply_changes with no own field, then a recalculation with the hook.
FormResult<> apply_script_changes(cos::Document& doc, const std::vector<FieldChange>& changes, Scripts& scripts);
// The field's keystroke and then validate script on a typed value: the value
// to store, or the refusal.
FormResult<std::string> accept(cos::Document& doc, const Field& field, std::string_view value, Scripts& scripts);
// Sets or removes one script of a field: "keystroke", "format", "validate",
// "calculate" (which also keeps the calculation order) or "mouse_up".
FormResult<> set_field_script(cos::Document& doc, std::string_view name, std::string_view trigger,
                              const std::optional<std::string>& script);

// The document-level scripts as (name, script), sorted by name then script;
// damaged entries are skipped; at most 10,000 nodes of the tree are read.
std::vector<std::pair<std::string, std::string>> document_scripts_named(const cos::Document& doc);
std::vector<std::string> document_scripts(const cos::Document& doc);
// Adds, replaces or removes (no script) the document-level script of a name.
FormResult<> set_document_script(cos::Document& doc, std::string_view name, const std::optional<std::string>& script);

inline constexpr std::size_t kMaxNameTreeNodes = 10000;

}  // namespace tavrel::forms::scripting
