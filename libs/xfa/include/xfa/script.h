// What the engine's XFA runner and the write-back share of a document's
// form: its template and data as the scripts see them, the form tree with a
// SOM expression on every node and the script events of its nodes, the
// fields written for those SOM expressions, and the presence and access
// changes of scripts, kept in the AcroForm so that they survive saving.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cos/error.h"
#include "cos/object.h"
#include "xfa/data.h"
#include "xfa/error.h"
#include "xfa/model.h"
#include "xfa/report.h"

namespace tavrel::cos {
class Document;
}

namespace tavrel::xfa::script {

// Levels of template below the root list that the form tree names.
inline constexpr std::size_t kMaxTreeDepth = 64;
// Template nodes, further instances and group members one walk visits.
inline constexpr std::uint64_t kMaxWalkNodes = 200'000;
// Events one walk collects (a node reached below this adds all of its own).
inline constexpr std::size_t kMaxEvents = 20'000;
// Instances the form tree makes of one subform.
inline constexpr std::uint64_t kMaxTreeInstances = 50;
// Stored override entries read and written per map.
inline constexpr std::size_t kMaxStoredOverrides = 10'000;
// Entries `fields_by_som` gathers, and fields it visits in one walk.
inline constexpr std::size_t kMaxSomFields = 100'000;
inline constexpr std::size_t kMaxFieldVisits = 1'000'000;

// The presence and access changes of scripts, by SOM expression.
struct Overrides {
  // "visible", "invisible", "hidden", "inactive".
  std::map<std::string, std::string> presence;
  // "open", "readOnly", "protected", "nonInteractive".
  std::map<std::string, std::string> access;
  bool empty() const { return presence.empty() && access.empty(); }
  friend bool operator==(const Overrides&, const Overrides&) = default;
};

// One script of one node.
struct ScriptEvent {
  std::string som;
  // The event's activity, or "calculate" or "validate".
  std::string activity;
  // As the template holds it; never blank.
  std::string text;
  // A field's validation message, on its "validate" event only.
  std::optional<std::string> message;
  model::ScriptLanguage language = model::ScriptLanguage::FormCalc;
  friend bool operator==(const ScriptEvent&, const ScriptEvent&) = default;
};

// One node of the form tree as scripts see it.
struct FormNode {
  // In this order.
  enum Kind : std::uint8_t { Subform, Field, Group, Draw, Area, None = 255 };
  // A subform's maximum (none: unlimited); 1 for every other node.
  std::optional<std::uint64_t> max = 1;
  std::string name;
  std::string som;
  std::string value;
  std::string presence = "visible";
  std::string access = "open";
  std::vector<FormNode> children;
  // A subform's named script objects, which its scripts and those below it
  // reach by name.
  std::vector<model::ScriptObject> variables;
  std::uint64_t min = 1;
  // The index of the SOM expression's last step.
  std::uint64_t index = 0;
  bool numeric = false;
  // A subform whose maximum is not exactly 1.
  bool repeatable = false;
  std::uint8_t kind = Subform;
  friend bool operator==(const FormNode&, const FormNode&) = default;
};

// The form tree of a document with the script events of its nodes.
struct LiveForm {
  FormNode root;
  // In walk order.
  std::vector<ScriptEvent> events;
  // The node budget or the event cap stopped part of the walk.
  bool truncated = false;
};

// One walk over the template: it names every node, gives it its value from
// the data (else the template's default), its presence and access (an
// override's text first) and collects the events.
struct Walker {
  std::vector<ScriptEvent> events;
  const model::Subform& root;
  const Overrides& overrides;
  const data::DataNode* data = nullptr;
  std::uint64_t visited = 0;
  bool truncated = false;

  // The nodes of one list of template nodes under the parent's SOM; none
  // above kMaxTreeDepth (the root list is at depth 0).
  std::vector<FormNode> children(const std::vector<model::Node>& nodes, const std::string& parent, std::size_t depth);
  // The instances of one subform, appended to `out`: one node each (the
  // budget applies from the second), its events before its children's.
  void instances(const model::Subform& subform, const std::string& parent, std::uint64_t index, std::size_t depth,
                 std::vector<FormNode>& out);
  // A field; `group_value` is given to members of an exclusion group only.
  FormNode field(const model::Field& field, const std::string& parent, std::uint64_t index,
                 const std::optional<std::string>& group_value);
  // Appends the events of one node, unless kMaxEvents are held already.
  void push_events(const std::string& som, const std::vector<model::Script>& scripts,
                   const std::optional<model::Script>& calculate, const std::optional<model::Script>& validate,
                   const std::optional<std::string>& message);
  // The presence override for exactly this SOM, else the setting's text.
  static std::string presence(const Overrides& overrides, const std::string& som, model::Presence setting);

  // Counts one visit; false, with `truncated` set, once the budget is spent.
  bool take();
};

// The position of a SOM step: "{parent}.{name}[{index}]", "{name}[{index}]"
// under an empty parent, and the parent itself for an unnamed node.
std::string child_som(std::string_view parent, const std::optional<std::string_view>& name, std::uint64_t index);

// The form tree of the template with its data and overrides, page areas
// with content appended under the root as area nodes.
LiveForm form_tree(const model::Template& tmpl, const data::DataNode* data, const Overrides& overrides);

// Whether any script of the root subform, of its content (down to
// kMaxTreeDepth) or of its page areas' content has text that is not blank.
bool has_scripts(const model::Template& tmpl);

// The document's template, its parse warnings dropped. Fails with "not an
// XFA form" without packets, with the template error "the XFA packets hold
// no template" when their text is blank, else as `xfa::parse::parse`.
XfaResult<model::Template> template_of(const cos::Document& doc);

// The document's data tree; none without packets or datasets.
std::optional<data::DataNode> data_of(const cos::Document& doc);

// The catalog's AcroForm: whether it is a reference, which, and a copy of
// its dictionary (a stream's dictionary for a stream).
struct AcroFormEntry {
  bool indirect = false;
  cos::ObjRef reference{};
  cos::Dict dict;
};
std::optional<AcroFormEntry> acroform(const cos::Document& doc);

// SOM expression to full field name, for the fields with a name of their
// own that carry "LVSom". Each field is visited once per walk, at most
// kMaxFieldVisits in all, down to 64 levels, while the map holds at most
// kMaxSomFields entries.
std::map<std::string, std::string> fields_by_som(const cos::Document& doc);

// The overrides stored in the AcroForm's "LVXfaOverrides"; empty when none.
// Entries that are not strings are skipped.
Overrides overrides(const cos::Document& doc);

// Stores the overrides (both empty: removes the entry). Does nothing without
// a catalog reference or an AcroForm.
cos::CosResult<void> set_overrides(cos::Document& doc, const Overrides& overrides);

// A copy of the template whose nodes named by the overrides take their
// presence (and fields their access).
model::Template apply_overrides(const model::Template& tmpl, const Overrides& overrides);

// Lays the form out again after scripts changed it: the fields an earlier
// layout wrote are dropped from the AcroForm and the form is written anew
// with the document's data and overrides.
XfaResult<Report> rerender(cos::Document& doc, const model::Template& tmpl);

}  // namespace tavrel::xfa::script
