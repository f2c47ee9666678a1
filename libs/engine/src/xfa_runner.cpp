/*
 * Runs a form's XFA scripts and carries their effects into the document. Runner::run hands the
 * engine a copy of the live form tree, and Runner::apply turns the returned effects into data
 * operations, field values, overrides and user requests. These gather in memory, where later
 * scripts already see them, until flush writes them to the document. The tree, the field table and
 * the SOM map are caches built on demand, to be dropped when what they were built from changes.
 * Events run first, then calculates, then finish once. EngineRunner offers the same by full field
 * name.
 */
#include "xfa_runner.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <utility>

#include "forms/author.h"
#include "forms/listing.h"
#include "forms/scripting.h"
#include "forms/value.h"
#include "model/page.h"
#include "platform/text.h"
#include "xfa/write_back.h"

namespace tavrel::engine::xfa {
namespace {

using js::xfa::XfaEffect;
using js::xfa::XfaOutcome;
using tx::script::FormNode;
using tx::script::ScriptEvent;

constexpr std::uint32_t kMultiSelect = 1u << 21;
// Only the presence of this key is tested; its value is not read.
constexpr std::string_view kClickMarker = "LVXfaClick";

std::string joined(const std::vector<std::string>& values) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += '\n';
    out += values[i];
  }
  return out;
}

// Event scripts that answer the user get the longer limits.
bool interactive(std::string_view activity) {
  return activity == "exit" || activity == "change" || activity == "click" || activity == "enter";
}

// Turns text into the choices of a multi-select list: "a\n\n b\n" gives "a" and "b", and blank
// text gives an empty list.
std::vector<std::string> lines_of(std::string_view value) {
  std::vector<std::string> out;
  while (true) {
    const auto end = value.find('\n');
    const std::string_view line = platform::trim_white_space(value.substr(0, end));
    if (!line.empty()) out.emplace_back(line);
    if (end == std::string_view::npos) break;
    value.remove_prefix(end + 1);
  }
  return out;
}

// The new value texts of a field for a script's value; none for fields that
// take no value.
std::optional<std::vector<std::string>> field_values(const FieldInfo& field, const std::string& value) {
  switch (field.kind) {
    case forms::FieldKind::CheckBox:
      // Whatever spelling of "on" the script used, the field stores the name of its own on state;
      // anything else turns it off through an empty list.
      if (tx::data::is_on(value, field.on) || value == field.on) return std::vector<std::string>{field.on};
      return std::vector<std::string>{};
    case forms::FieldKind::Radio: {
      // Blank text clears the group instead of choosing an option with an empty name.
      const std::string_view trimmed = platform::trim_white_space(value);
      if (trimmed.empty()) return std::vector<std::string>{};
      return std::vector<std::string>{std::string(trimmed)};
    }
    case forms::FieldKind::PushButton:
    // No list at all means the field cannot take a value, while an empty list means its value is
    // cleared.
    case forms::FieldKind::Signature: return std::nullopt;
    case forms::FieldKind::List:
      if (field.multi) return lines_of(value);
      [[fallthrough]];
    default: return std::vector<std::string>{value};
  }
}

// Tells whether a write would change nothing, by what matters for the kind: on or off for a check
// box, the first value for a radio group, the full ordered list for multi-select. For the rest, a
// field without values equals empty text.
bool same_values(const FieldInfo& field, const std::vector<std::string>& now, const std::string& value) {
  switch (field.kind) {
    case forms::FieldKind::CheckBox: return field.values.empty() == now.empty();
    case forms::FieldKind::Radio:
      return field.values.empty() ? now.empty() : !now.empty() && field.values.front() == now.front();
    case forms::FieldKind::List:
      if (field.multi) return field.values == now;
      [[fallthrough]];
    default: return field.values.empty() ? value.empty() : field.values.front() == value;
  }
}

// What a field's data holds for its values.
std::string data_text(const FieldInfo& field, const std::vector<std::string>& values) {
  // The data of a checked box is its on state's name, and that of an unchecked one is empty text.
  if (field.kind == forms::FieldKind::CheckBox) return values.empty() ? std::string() : field.on;
  return joined(values);
}

// The segments of a SOM without instance indexes, empty pieces left out.
std::vector<std::string> segments(std::string_view som) {
  // For example, "form1[0]..Name[2]" gives "form1" and "Name".
  std::vector<std::string> out;
  const std::string plain = plain_som(som);
  std::string_view rest = plain;
  while (true) {
    const auto dot = rest.find('.');
    if (const std::string_view piece = rest.substr(0, dot); !piece.empty()) out.emplace_back(piece);
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  return out;
}

// A reset name matches a SOM when its segments run consecutively within the
// SOM's.
bool matches(const std::vector<std::string>& som, const std::string& name) {
  // Indexes are dropped on both sides, so a name selects all instances. For the SOM
  // "form1.page[1].Name", the names "page.Name" and "$form.page" match, but "form1.Name" does not
  // because its segments are not adjacent.
  std::string plain = plain_som(platform::trim_white_space(name));
  for (std::string_view prefix : {"xfa.form.", "$form."})
    if (plain.starts_with(prefix)) {
      plain.erase(0, prefix.size());
      break;
    }
  const std::vector<std::string> wanted = segments(plain);
  // std::search finds an empty pattern at the very start, so without this test a blank name would
  // match the whole form.
  if (wanted.empty() || wanted.size() > som.size()) return false;
  return std::search(som.begin(), som.end(), wanted.begin(), wanted.end()) != som.end();
}

bool has_marker(const cos::Document& doc, cos::ObjRef ref) {
  const cos::SharedObject object = doc.get(ref);
  const cos::Dict* dict = object->dict_of();
  return dict && dict->contains(kClickMarker);
}

// The numbers are positions in the effect's variant, as in the switch of Runner::apply. That
// switch calls this for 7 to 10 only, so the default stands for 10.
const char* action_word(const XfaEffect& effect) {
  switch (effect.kind.index()) {
    case 7: return "print";
    case 8: return "save";
    case 9: return "open a link";
    default: return "move the focus";
  }
}

}  // namespace

// --- Small functions ---

js::xfa::XfaNode to_js(const FormNode& node) {
  // A deep copy that owns all its strings, so the script side can hold it while the live tree is
  // patched or dropped.
  js::xfa::XfaNode out;
  out.max = node.max;
  out.name = node.name;
  out.som = node.som;
  out.value = node.value;
  out.presence = node.presence;
  out.access = node.access;
  out.min = node.min;
  out.index = node.index;
  out.numeric = node.numeric;
  out.repeatable = node.repeatable;
  // Kinds are shifted up by one, so 1 becomes 2, and None is sent as 255.
  out.kind = node.kind == FormNode::None ? std::uint8_t{255} : static_cast<std::uint8_t>(node.kind + 1);
  for (const auto& object : node.variables)
    out.scripts.push_back({std::string(object.name.value_or("")), std::string(object.text.value_or(""))});
  out.children.reserve(node.children.size());
  for (const FormNode& child : node.children) out.children.push_back(to_js(child));
  return out;
}

// "a[0].b[12].c" gives "a.b.c". A bracket that is not closed swallows the rest of the text, and a
// stray closing one is dropped.
std::string plain_som(std::string_view som) {
  std::string out;
  out.reserve(som.size());
  bool inside = false;
  for (char c : som) {
    if (inside) {
      inside = c != ']';
      continue;
    }
    if (c == '[') {
      inside = true;
      continue;
    }
    if (c != ']') out += c;
  }
  return out;
}

// Splits an instance's SOM into what the data needs (parent path, name, index) and what the tree
// search needs (the container's SOM text). For "form1.table.row[2]" the container is
// "form1.table".
std::optional<InstanceAddress> split_instance(const tx::model::Template& tmpl, const std::string& som) {
  tx::data::DataPath path = tx::data::data_path(tmpl.root, som);
  // Also guards back() and pop_back() below, which need at least one step in the path.
  if (path.empty()) return std::nullopt;
  InstanceAddress address;
  address.name = path.back().name;
  address.index = path.back().occurrence;
  path.pop_back();
  address.parent = std::move(path);
  const auto dot = som.rfind('.');
  // Without a usable dot the container stays empty, which Runner::apply reads as the root.
  if (dot != std::string::npos && dot != 0) address.container = som.substr(0, dot);
  return address;
}

// Searches parents before children and gives the first match. A field is passed over even when its
// SOM fits, because it cannot hold instances. The depth limit bounds the recursion.
const FormNode* find_container(const FormNode& node, const std::string& container, std::size_t depth) {
  if (depth + 1 > tx::script::kMaxTreeDepth) return nullptr;
  if (node.som == container && node.kind != FormNode::Field) return &node;
  for (const FormNode& child : node.children)
    if (const FormNode* found = find_container(child, container, depth + 1)) return found;
  return nullptr;
}

// Gives the datasets stream only if this document has already edited it. For an untouched stream,
// or a form whose XFA entry is not an array, the result is empty.
std::optional<cos::ObjRef> edited_datasets(const cos::Document& doc) {
  auto form = tx::script::acroform(doc);
  if (!form) return std::nullopt;
  const cos::Object* xfa = form->dict.get("XFA");
  if (!xfa) return std::nullopt;
  const cos::SharedObject resolved = doc.resolve(*xfa);
  const cos::Array* array = resolved->as_array();
  if (!array) return std::nullopt;
  // The array alternates names and streams, hence the step of two; a trailing name without a
  // stream is not read.
  for (std::size_t i = 0; i + 1 < array->size(); i += 2) {
    const cos::PdfString* name = (*array)[i].as_string();
    if (!name || name->to_text() != "datasets") continue;
    const auto ref = (*array)[i + 1].as_ref();
    if (ref && doc.is_edited(ref->num)) return ref;
    // The first entry named "datasets" decides, whatever follows it.
    return std::nullopt;
  }
  return std::nullopt;
}

// --- The runner ---

Runner::Runner(cos::Document& doc, std::shared_ptr<const tx::model::Template> tmpl, RunContext& context,
               std::chrono::milliseconds budget, ScriptEngine engine, BudgetClock clock)
    : doc_(doc),
      template_(std::move(tmpl)),
      context_(context),
      engine_(std::move(engine)),
      clock_(std::move(clock)),
      budget_(budget),
      start_(clock_()),
      data_(tx::script::data_of(doc)),
      overrides_(tx::script::overrides(doc)) {}

// Only the clock starts anew: the number of runs and the skipped and dropped counts carry on.
void Runner::restart(std::chrono::milliseconds budget) {
  budget_ = budget;
  start_ = clock_();
}

// One entry into an output list while it holds fewer than `cap`; a full
// list counts it as dropped.
template <typename T>
void Runner::keep(std::vector<T>& list, std::size_t cap, T entry) {
  if (list.size() < cap)
    list.push_back(std::move(entry));
  else
    ++dropped_;
}

void Runner::console(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) keep(context_.output.console, kMaxConsole, line);
}

void Runner::error(std::string text) { keep(context_.output.errors, kMaxAlerts, std::move(text)); }

void Runner::alert(std::string text) { keep(context_.output.messages, kMaxAlerts, std::move(text)); }

void Runner::request(js::Request request) { context_.output.requests.emplace_back(std::move(request)); }

// Builds the tree from template, data and overrides when there is none. The reference holds only
// until live_ is reset, which data operations, override changes, flushes and layouts can do, so
// callers must not keep it across script effects.
const tx::script::LiveForm& Runner::live() {
  if (!live_) {
    // The script copy was made from the old tree and has to go with it; run() makes the next one.
    js_root_.reset();
    live_ = tx::script::form_tree(*template_, data_ ? &*data_ : nullptr, overrides_);
    // The tree may be rebuilt many times in one batch, but the warning is given once.
    if (live_->truncated && !size_warned_) {
      size_warned_ = true;
      error(
          fmt::format("The form has more than {} objects or 20000 scripted events; its scripts see only the first ones",
                      tx::script::kMaxWalkNodes));
    }
  }
  return *live_;
}

// Depends on the layout, so it outlives flushes and is dropped by relayout().
const std::map<std::string, std::string>& Runner::by_som() {
  if (!by_som_) by_som_ = tx::script::fields_by_som(doc_);
  return *by_som_;
}

// The table runs ahead of the document: set_value changes entries here at once, and flush writes
// them later and drops the table to be read again.
std::map<std::string, FieldInfo>& Runner::fields() {
  if (!fields_) {
    fields_.emplace();
    for (forms::Field& field : forms::fields_with_adopted(doc_).fields) {
      FieldInfo info;
      info.values = std::move(field.value);
      // The on state is taken from the first widget; the others are not looked at.
      if (!field.widgets.empty() && field.widgets.front().on_state) info.on = *field.widgets.front().on_state;
      info.kind = field.kind;
      info.multi = field.kind == forms::FieldKind::List && (field.flags & kMultiSelect) != 0;
      (*fields_)[field.name] = std::move(info);
    }
  }
  return *fields_;
}

// Gives copies, because running one event may drop the live tree that owns the originals.
std::vector<ScriptEvent> Runner::events_of(const std::string& som, const std::string& activity) {
  std::vector<ScriptEvent> out;
  for (const ScriptEvent& event : live().events)
    if (event.som == som && event.activity == activity) out.push_back(event);
  return out;
}

// Applies the change to the data in memory at once and queues it for flush(), so that the next
// script sees it before the document is written. The live tree is dropped because it shows the old
// data.
void Runner::data_op(tx::data::DataOp op) {
  if (!data_) data_.emplace();
  // Has to come before the push, which moves `op` away.
  data_->apply(op);
  pending_ops_.push_back(std::move(op));
  live_.reset();
}

// A SOM bound to a form field changes the field and its data together; any other SOM changes the
// data alone. A value equal to the present one leaves no trace and is not counted as a change.
void Runner::set_value(const std::string& som, const std::string& value) {
  tx::data::DataPath path = tx::data::data_path(template_->root, som);
  const auto& map = by_som();
  if (auto bound = map.find(som); bound != map.end()) {
    auto& table = fields();
    auto found = table.find(bound->second);
    // A bound name that is missing from the table changes nothing, not even the data.
    if (found == table.end()) return;
    FieldInfo& field = found->second;
    auto now = field_values(field, value);
    if (!now || same_values(field, *now, value)) return;
    // Updated now so that the next same_values test compares with this value, not with the one
    // still in the document.
    field.values = *now;
    // Keyed by full name: if several scripts set one field before a flush, only the last value is
    // written.
    pending_values_[bound->second] = *now;
    std::string text = data_text(field, *now);
    // A calculation pass sets field after field: the form tree is patched
    // rather than built again for each.
    std::optional<tx::script::LiveForm> kept = std::move(live_);
    // Drops live_, whose tree was moved into `kept` just before. Putting it back also keeps
    // js_root_ valid, since only a rebuild in live() discards that.
    data_op({tx::data::DataOp::Set{path, text}});
    live_ = std::move(kept);
    // A tree that could not be patched is stale, so it is dropped and the next live() call builds
    // a new one.
    if (live_ && !patch_live(som, path, text)) live_.reset();
    ++changes_.values;
    return;
  }
  if (data_) {
    // A path without text counts as different, so even an empty value is written there.
    if (const auto text = data_->text_at(path); text && *text == value) return;
  }
  data_op({tx::data::DataOp::Set{std::move(path), value}});
  ++changes_.values;
}

namespace {

// The node at the SOM below `node`, with its parent; depth bounded as the
// tree is.
template <class Node>
std::pair<Node*, Node*> node_at(Node& node, Node* parent, std::string_view som, std::size_t depth) {
  // An ancestor's SOM begins its descendants' SOMs, which lets whole branches be passed over. The
  // test is on plain text, so "a.b" is also entered when looking for "a.bc"; that costs time but
  // finds no wrong node, as the match itself is exact.
  if (node.som == som) return {&node, parent};
  if (depth >= tx::script::kMaxTreeDepth || !som.starts_with(node.som)) return {nullptr, nullptr};
  for (Node& child : node.children)
    if (auto found = node_at(child, &node, som, depth + 1); found.first) return found;
  return {nullptr, nullptr};
}

}  // namespace

// Changes one field's value in the existing tree, and gives false when the tree must be rebuilt
// instead: no such node, not a field, a field directly in a group, or no childless data node at
// the path.
bool Runner::patch_live(const std::string& som, const tx::data::DataPath& path, const std::string& text) {
  auto [node, parent] = node_at(live_->root, static_cast<FormNode*>(nullptr), som, 0);
  if (!node || node->kind != FormNode::Field || (parent && parent->kind == FormNode::Group)) return false;
  // A data node with children shows their values, not its own text.
  const tx::data::DataNode* data = data_ ? data_->find(path) : nullptr;
  if (!data || !data->children.empty()) return false;
  node->value = text;
  if (js_root_) {
    // A run that was given up on may still read its edits.
    if (js_edits_.use_count() > 1) js_edits_ = std::make_shared<js::xfa::XfaTreeEdits>(*js_edits_);
    // The script copy itself is shared and constant, so the change is added to the list handed
    // over beside it.
    js_edits_->values.emplace_back(som, text);
  }
  return true;
}

// Resets the named fields, or the whole form when `names` is empty, then brings the XFA data into
// line with the values the fields have afterwards.
std::expected<void, std::string> Runner::reset(const std::vector<std::string>& names) {
  // Pending values must reach the document first; left in the queue, they would be written over
  // the reset values by the next flush.
  if (auto flushed = flush(); !flushed) return flushed;
  std::vector<std::string> selected;
  if (!names.empty()) {
    for (const auto& [som, full] : by_som()) {
      const std::vector<std::string> parts = segments(som);
      // Several SOMs can lead to one field, so its full name is added only once.
      if (std::any_of(names.begin(), names.end(), [&](const std::string& n) { return matches(parts, n); }))
        if (std::find(selected.begin(), selected.end(), full) == selected.end()) selected.push_back(full);
    }
    // Names were given but none fits, so nothing is reset; this must not turn into a reset of the
    // whole form.
    if (selected.empty()) return {};
  }
  auto reset = forms::reset(doc_, names.empty() ? std::nullopt : std::optional(selected));
  if (!reset) return std::unexpected(reset.error().display());
  // The document's values have just changed, so the table is read anew for the comparison with the
  // data.
  fields_.reset();
  auto& table = fields();
  for (const auto& [som, full] : by_som()) {
    if (!names.empty() && std::find(selected.begin(), selected.end(), full) == selected.end()) continue;
    auto found = table.find(full);
    if (found == table.end()) continue;
    const FieldInfo& field = found->second;
    if (field.kind == forms::FieldKind::PushButton || field.kind == forms::FieldKind::Signature) continue;
    std::string text = data_text(field, field.values);
    tx::data::DataPath path = tx::data::data_path(template_->root, som);
    // Missing text reads as empty, so a field reset to nothing adds no data node where there was
    // none. The view points into data_ and must not be used after data_op().
    const std::string_view current = data_ ? data_->text_at(path).value_or("") : std::string_view();
    if (current == text) continue;
    data_op({tx::data::DataOp::Set{std::move(path), std::move(text)}});
    ++changes_.values;
  }
  // Needed for the case where no datum differed and data_op() did not drop the tree.
  live_.reset();
  return {};
}

// Writes what is pending, in the order data, field values, overrides, and does nothing when none
// is waiting. An error part way leaves the earlier writes in the document.
std::expected<void, std::string> Runner::flush() {
  bool wrote_data = false;
  if (!pending_ops_.empty()) {
    // The queue is emptied before the write, so operations that failed are not tried again by a
    // later flush.
    std::vector<tx::data::DataOp> ops = std::exchange(pending_ops_, {});
    auto written = tx::data::write_data_ops(doc_, ops, context_.datasets);
    if (!written) return std::unexpected(written.error().display());
    // Remembered so that the next flush replaces this stream.
    if (written->stream) context_.datasets = written->stream;
    console(written->notes);
    wrote_data = true;
  }
  if (!pending_values_.empty()) {
    std::vector<forms::scripting::FieldChange> changes;
    for (auto& [name, values] : std::exchange(pending_values_, {})) {
      forms::scripting::FieldChange change;
      change.name = name;
      change.value = std::move(values);
      changes.push_back(std::move(change));
    }
    if (auto applied = forms::scripting::apply_changes(doc_, changes, ""); !applied)
      return std::unexpected(applied.error().display());
    forms::scripting::NoScripts none;
    if (auto recalculated = forms::recalculate_with(doc_, none); !recalculated)
      return std::unexpected(recalculated.error().display());
    // Recalculation can change fields beyond those just written, so the whole table is read again.
    fields_.reset();
  }
  if (overrides_changed_) {
    if (auto stored = tx::script::set_overrides(doc_, overrides_); !stored)
      return std::unexpected(stored.error().display());
    // Cleared only after the overrides were stored; after a failure they stay marked for the next
    // flush.
    overrides_changed_ = false;
  }
  // The data is read back from the document so that memory matches what was written, and the tree
  // is rebuilt from it.
  if (wrote_data) {
    data_ = tx::script::data_of(doc_);
    live_.reset();
  }
  return {};
}

// Lays the form out now, or puts it off to finish() once the limit would be passed. A request is
// met or put off as a whole: were the limit 5 with 4 used, a run asking twice would be put off and
// the count would stay 4.
std::expected<void, std::string> Runner::relayout(std::uint64_t asks) {
  // Each request counts, also those of one run that are met by one layout.
  if (relayouts_ + asks <= kMaxRelayouts) {
    relayouts_ += asks;
    // The layout is made from the document, so pending data, values and overrides have to be in it
    // first.
    if (auto flushed = flush(); !flushed) return flushed;
    auto report = tx::script::rerender(doc_, *template_);
    if (!report) return std::unexpected(report.error().display());
    console(report->warnings);
    if (auto redrawn = forms::author::redraw_unsigned_fields(doc_); !redrawn)
      return std::unexpected(redrawn.error().first + ": " + redrawn.error().second.display());
    // A new layout may bring other fields and SOMs, so all three caches are dropped, the SOM map
    // included.
    by_som_.reset();
    fields_.reset();
    live_.reset();
    return {};
  }
  // The message is given once, however many requests follow.
  if (!relayout_deferred_) {
    relayout_deferred_ = true;
    error(fmt::format(
        "The form's scripts asked to lay it out again more than {} times; the form is laid out once more when they "
        "finish",
        kMaxRelayouts));
  }
  return {};
}

// An empty optional means the script was skipped, and an unexpected means the document could not
// be updated. A failure inside the script itself is neither: it comes back in the outcome.
std::expected<std::optional<XfaOutcome>, std::string> Runner::run(const ScriptEvent& event, const std::string& change) {
  if (runs_ >= kMaxRuns) {
    ++skipped_;
    return std::nullopt;
  }
  const auto elapsed = clock_() - start_;
  // The time is checked between scripts and does not interrupt one. While the clock has not moved,
  // even a budget of zero lets a script start. After an abandoned run, all later ones are skipped.
  if ((elapsed > std::chrono::steady_clock::duration::zero() && elapsed >= budget_) || context_.stopped) {
    ++skipped_;
    return std::nullopt;
  }
  ++runs_;
  const js::xfa::XfaEvent record{event.activity, event.som, change, std::string()};
  const js::xfa::XfaDocFacts facts{std::string(), 0, context_.page_count};
  ScriptCall call;
  call.text = event.text;
  call.language = event.language;
  call.event = &record;
  call.facts = &facts;
  // Must come before the test of js_root_: a rebuild inside live() drops the old copy.
  const FormNode& live_root = live().root;
  if (!js_root_) {
    // Unique in the process, so that a worker never takes another form's
    // list for this one.
    static std::atomic<std::uint64_t> versions{0};
    // Made once for a tree and shared by later runs; values patched since then travel in
    // js_edits_.
    js_root_ = std::make_shared<const js::xfa::XfaNode>(to_js(live_root));
    js_edits_ = std::make_shared<js::xfa::XfaTreeEdits>();
    js_edits_->version = ++versions;
  }
  call.root = js_root_;
  call.edits = js_edits_;
  const bool longer = interactive(event.activity);
  // A click script may loop 1,000,000 times, recurse 256 deep and take 3 seconds; a calculate
  // script gets 100,000, 64 and 1 second.
  call.loop_limit = longer ? 1'000'000 : 100'000;
  call.recursion_limit = longer ? 256 : 64;
  call.time_limit = longer ? std::chrono::seconds(3) : std::chrono::seconds(1);
  XfaOutcome outcome = engine_(call);
  // With these references gone, only an abandoned run can still hold the edits, which is what
  // patch_live() tests through use_count().
  call.root.reset();
  call.edits.reset();
  if (outcome.abandoned) context_.stopped = true;
  console(outcome.console);
  for (const std::string& note : outcome.notes) error(fmt::format("{} ({}): {}", event.som, event.activity, note));
  // A script that failed has none of its effects applied, not even those from before the error.
  // The outcome is still returned so callers can see the error.
  if (outcome.error) {
    error(fmt::format("{} ({}): {}", event.som, event.activity, *outcome.error));
    return outcome;
  }
  if (auto applied = apply(event, outcome); !applied) return std::unexpected(applied.error());
  return outcome;
}

std::expected<void, std::string> Runner::apply(const ScriptEvent& event, const XfaOutcome& outcome) {
  // Instance counts as the live form has them before any effect.
  std::map<std::pair<std::string, std::string>, std::uint64_t> counts;
  for (const XfaEffect& effect : outcome.effects) {
    const std::string* som = nullptr;
    if (const auto* add = std::get_if<XfaEffect::AddInstance>(&effect.kind)) som = &add->som;
    if (const auto* remove = std::get_if<XfaEffect::RemoveInstance>(&effect.kind)) som = &remove->som;
    if (!som) continue;
    auto address = split_instance(*template_, *som);
    // One count for a pair of container and name serves all effects on it. Two adds to 2 rows then
    // work with 3 and 4, although the first add has already dropped the tree they were counted in.
    if (!address || counts.contains({address->container, address->name})) continue;
    const FormNode& root = live().root;
    const FormNode* container = nullptr;
    // The root is handled apart because the search below starts at its children, and an empty
    // container means the root.
    if (address->container.empty() || (address->container == root.som && root.kind != FormNode::Field)) {
      container = &root;
    } else {
      for (const FormNode& child : root.children)
        if ((container = find_container(child, address->container, 0))) break;
    }
    std::uint64_t count = 0;
    if (container)
      for (const FormNode& child : container->children) count += child.name == address->name ? 1 : 0;
    counts[{address->container, address->name}] = count;
  }

  bool relayout_asked = false;
  std::uint64_t relayout_asks = 0;
  const bool click = event.activity == "click";
  for (const XfaEffect& effect : outcome.effects) {
    // The case numbers are positions in the effect's variant, so the order of its alternatives
    // must stay in step with this switch and with action_word().
    switch (effect.kind.index()) {
      case 0: {
        const auto& e = std::get<XfaEffect::SetValue>(effect.kind);
        set_value(e.som, e.value);
        break;
      }
      case 1:
      case 2: {
        const bool presence = effect.kind.index() == 1;
        const std::string& som = presence ? std::get<XfaEffect::SetPresence>(effect.kind).som
                                          : std::get<XfaEffect::SetAccess>(effect.kind).som;
        const std::string& text = presence ? std::get<XfaEffect::SetPresence>(effect.kind).presence
                                           : std::get<XfaEffect::SetAccess>(effect.kind).access;
        auto& map = presence ? overrides_.presence : overrides_.access;
        auto [it, inserted] = map.try_emplace(som, text);
        // Setting the same override again asks for no new layout.
        if (!inserted && it->second == text) break;
        it->second = text;
        overrides_changed_ = true;
        ++changes_.presence;
        // The tree was built with the old overrides.
        live_.reset();
        relayout_asked = true;
        break;
      }
      case 3:
      case 4: {
        const bool add = effect.kind.index() == 3;
        const std::string& som = add ? std::get<XfaEffect::AddInstance>(effect.kind).som
                                     : std::get<XfaEffect::RemoveInstance>(effect.kind).som;
        auto address = split_instance(*template_, som);
        if (!address) break;
        std::uint64_t& count = counts[{address->container, address->name}];
        if (add) {
          ++count;
          // The index can ask for more than one new row: adding index 4 to 2 rows raises the count
          // to 3 but requests 5.
          data_op({tx::data::DataOp::Instances{address->parent, address->name, std::max(count, address->index + 1)}});
        } else {
          // The count is unsigned, so going below zero would wrap to a huge number of instances.
          count = count == 0 ? 0 : count - 1;
          data_op({tx::data::DataOp::Instances{address->parent, address->name, count}});
          // After the count is lowered, the data of the removed instance itself is taken out,
          // addressed by parent, name and index.
          tx::data::DataPath path = address->parent;
          path.push_back({address->name, address->index});
          data_op({tx::data::DataOp::Remove{std::move(path)}});
        }
        ++changes_.rows;
        relayout_asked = true;
        break;
      }
      case 5: alert(std::get<XfaEffect::Message>(effect.kind).text); break;
      case 6:
        // The reset takes place at this point in the sequence: values set by earlier effects are
        // reset too, and later ones stay. An error ends the run's remaining effects.
        if (auto reset = this->reset(std::get<XfaEffect::ResetData>(effect.kind).names); !reset) return reset;
        break;
      case 7:
      case 8:
      case 9:
      case 10:
        // Outside a click these effects are dropped with a console note, and the effects after
        // them still apply.
        if (!click) {
          console({fmt::format("{} ({}): a script may only {} when a button is clicked; ignored", event.som,
                               event.activity, action_word(effect))});
        } else if (effect.kind.index() == 7) {
          request(js::Request{js::Request::Print{}});
        } else if (effect.kind.index() == 8) {
          request(js::Request{js::Request::SaveAs{}});
        } else if (effect.kind.index() == 9) {
          request(js::Request{js::Request::OpenUrl{std::get<XfaEffect::GotoUrl>(effect.kind).url}});
        } else {
          const auto& map = by_som();
          // Requests use the full field name, so the SOM is looked up; a target bound to no field
          // makes no request.
          if (auto found = map.find(std::get<XfaEffect::SetFocus>(effect.kind).target); found != map.end())
            request(js::Request{js::Request::SetFocus{found->second}});
        }
        break;
      case 11: request(js::Request{js::Request::Beep{}}); break;
      // Explicit requests are counted one by one, while changes of rows or overrides only set the
      // flag.
      case 13:
        relayout_asked = true;
        ++relayout_asks;
        break;
      default: break;
    }
  }
  // One layout meets all effects of the run but is charged for every explicit request: three count
  // as 3, and row changes alone count as 1.
  if (relayout_asked) return relayout(std::max<std::uint64_t>(relayout_asks, 1));
  return {};
}

// A single pass over the calculate events as they stand at the start. They are copied first
// because a run may rebuild the tree, so events that appear during the pass do not run in it.
std::expected<void, std::string> Runner::calculates() {
  std::vector<ScriptEvent> events;
  for (const ScriptEvent& event : live().events)
    if (event.activity == "calculate") events.push_back(event);
  for (const ScriptEvent& event : events) {
    auto ran = run(event, std::string());
    if (!ran) return std::unexpected(ran.error());
    // Skipped scripts do not end the pass, so each remaining one is counted for the message in
    // finish().
    if (!*ran) continue;
    const XfaOutcome& outcome = **ran;
    if (outcome.error) continue;
    // A value the script set on its own field wins over its result: setting "5" and returning "7"
    // leaves "5".
    const bool own = std::any_of(outcome.effects.begin(), outcome.effects.end(), [&](const XfaEffect& e) {
      const auto* value = std::get_if<XfaEffect::SetValue>(&e.kind);
      return value && value->som == event.som;
    });
    if (!own && outcome.result) set_value(event.som, *outcome.result);
  }
  return {};
}

// Ends a batch: it makes the layout that was put off, writes what is still pending and sums up
// what was skipped or left out.
std::expected<XfaChanges, std::string> Runner::finish() {
  if (relayout_deferred_) {
    // Without this the put-off layout would meet the same limit and be refused again.
    relayouts_ = 0;
    relayout_deferred_ = false;
    if (auto laid = relayout(); !laid) return std::unexpected(laid.error());
  }
  if (auto flushed = flush(); !flushed) return std::unexpected(flushed.error());
  if (skipped_ != 0) {
    // An abandoned script is named first, then the number of runs, and time only if neither
    // applies. The budget is shown in whole seconds, so 3000 ms reads as 3.
    std::string reason = context_.stopped ? std::string("one ran too long")
                         : runs_ >= kMaxRuns
                             ? fmt::format("more than {} scripts ran", kMaxRuns)
                             : fmt::format("the scripts took more than {} seconds", budget_.count() / 1000);
    // Added directly and not through keep(), so that the summary appears even when the error list
    // is full.
    context_.output.errors.push_back(
        fmt::format("The form's scripts were stopped: {}; {} more were skipped", reason, skipped_));
  }
  if (dropped_ != 0)
    context_.output.errors.push_back(
        fmt::format("The form's scripts produced too much output; {} more messages were left out", dropped_));
  return changes_;
}

// Runs the scripts of one event on one object, then the calculations, then finish(). Having no
// such script is an error, and any error ends the sequence before finish().
std::expected<void, std::string> on_event(cos::Document& doc, std::shared_ptr<const tx::model::Template> tmpl,
                                          const std::string& som, const std::string& activity, RunContext& context,
                                          ScriptEngine engine) {
  Runner runner(doc, std::move(tmpl), context, std::chrono::milliseconds(5000), std::move(engine));
  const std::vector<ScriptEvent> events = runner.events_of(som, activity);
  if (events.empty()) return std::unexpected(fmt::format("{} has no {} script", som, activity));
  for (const ScriptEvent& event : events)
    if (auto ran = runner.run(event, std::string()); !ran) return std::unexpected(ran.error());
  // The calculations get 3 seconds of their own, however much of the event's 5 were used.
  runner.restart(std::chrono::milliseconds(3000));
  if (auto calculated = runner.calculates(); !calculated) return calculated;
  if (auto finished = runner.finish(); !finished) return std::unexpected(finished.error());
  return {};
}

// Gives a script action to push buttons whose field or any widget carries the click marker. A
// button that already has an action is left alone.
void mark_script_buttons(const cos::Document& doc, std::vector<FormField>& fields) {
  for (FormField& field : fields) {
    if (field.kind != FieldKind::PushButton || field.button_action) continue;
    bool marked = has_marker(doc, field.ref);
    for (std::size_t i = 0; !marked && i < field.widgets.size(); ++i) marked = has_marker(doc, field.widgets[i].ref);
    if (!marked) continue;
    field.button_action = forms::af::ButtonAction{forms::af::ButtonAction::Script{}};
    field.runs_xfa_click = true;
  }
}

namespace {

// Its type marks the handles this library made.
struct TemplateDeleter {
  // Does what the default deleter would; its distinct type is what parsed_template() asks for.
  void operator()(const tx::model::Template* tmpl) const { delete tmpl; }
};

}  // namespace

XfaTemplate template_handle(tx::model::Template tmpl) {
  return std::shared_ptr<const tx::model::Template>(new tx::model::Template(std::move(tmpl)), TemplateDeleter{});
}

// The handle's own type does not say what it points to, so the cast below is valid only for
// handles from template_handle(). An empty or foreign one gives null. The result shares ownership
// with the handle.
std::shared_ptr<const tx::model::Template> parsed_template(const XfaTemplate& handle) {
  if (!handle || !std::get_deleter<TemplateDeleter>(handle)) return nullptr;
  return std::static_pointer_cast<const tx::model::Template>(handle);
}

// Gives the field's SOM if it has a click script. The first SOM in key order bound to the field is
// used, and the form tree is built afresh from the document as it stands.
std::optional<std::string> click_som(const cos::Document& doc, const XfaTemplate& handle, const std::string& field) {
  const auto tmpl = parsed_template(handle);
  if (!tmpl) return std::nullopt;
  std::optional<std::string> som;
  for (const auto& [expression, full] : tx::script::fields_by_som(doc))
    if (full == field) {
      som = expression;
      break;
    }
  if (!som) return std::nullopt;
  const auto data = tx::script::data_of(doc);
  const tx::script::LiveForm form = tx::script::form_tree(*tmpl, data ? &*data : nullptr, tx::script::overrides(doc));
  for (const ScriptEvent& event : form.events)
    if (event.som == *som && event.activity == "click") return som;
  return std::nullopt;
}

// --- The engine's runner ---

namespace {

// The engine's view of a batch: full field names, events as records.
class EngineRunner final : public XfaRunner {
 public:
  EngineRunner(cos::Document& copy, std::shared_ptr<const tx::model::Template> tmpl, JsOutput& output,
               std::chrono::milliseconds budget, ScriptEngine engine, BudgetClock clock)
      : context_{output, model::page_refs_with(copy, "").refs.size(), edited_datasets(copy), false},
        runner_(copy, std::move(tmpl), context_, budget, std::move(engine), std::move(clock)) {}

  std::vector<Event> live_events() override {
    std::vector<Event> out;
    // The script event travels inside the record as a copy, so the records stay usable when the
    // live tree is dropped.
    for (const ScriptEvent& event : runner_.live().events) out.push_back({event.activity, event});
    return out;
  }
  std::optional<std::vector<Event>> events_of(const std::string& name, const std::string& activity) override {
    auto som = som_of(name);
    // A field unknown to the XFA form gives no list, while a known one without such scripts gives
    // an empty list.
    if (!som) return std::nullopt;
    std::vector<Event> out;
    for (ScriptEvent& event : runner_.events_of(*som, activity)) out.push_back({activity, std::move(event)});
    return out;
  }
  // Reads the runner's table, so values set by scripts are seen before they are flushed.
  std::optional<std::string> value_of(const std::string& name) override {
    auto& table = runner_.fields();
    auto found = table.find(name);
    if (found == table.end()) return std::nullopt;
    return joined(found->second.values);
  }
  std::expected<std::optional<Outcome>, std::string> run(const Event& event, const std::string& value) override {
    const auto* script = std::any_cast<ScriptEvent>(&event.script);
    // A record that holds no script event is treated like a skipped run.
    if (!script) return std::optional<Outcome>();
    auto ran = runner_.run(*script, value);
    if (!ran) return std::unexpected(ran.error());
    if (!*ran) return std::optional<Outcome>();
    Outcome outcome;
    // Only a validate script that ran without error and returned false makes the value invalid. An
    // error, or no boolean result, lets it pass.
    outcome.valid = script->activity != "validate" || (*ran)->error || (*ran)->result_bool.value_or(true);
    if (!outcome.valid) outcome.message = script->message;
    return std::optional<Outcome>(std::move(outcome));
  }
  std::expected<void, std::string> calculates() override { return runner_.calculates(); }
  std::expected<XfaChanges, std::string> finish() override { return runner_.finish(); }
  bool ran_too_long() const override { return context_.stopped; }

 private:
  // The first SOM, in key order, bound to the field.
  std::optional<std::string> som_of(const std::string& name) {
    for (const auto& [som, full] : runner_.by_som())
      if (full == name) return som;
    return std::nullopt;
  }

  // Must stay declared before runner_, which is constructed with it and shares its state:
  // ran_too_long() reads the flag the runner sets here.
  RunContext context_;
  Runner runner_;
};

}  // namespace

// Gives null when the template is not one of this library's. The runner works on `copy` and
// `output` in place, so both must outlive it.
std::unique_ptr<XfaRunner> make_runner(cos::Document& copy, const XfaTemplate& tmpl, JsOutput& output,
                                       std::chrono::milliseconds budget, ScriptEngine engine, BudgetClock clock) {
  auto parsed = parsed_template(tmpl);
  if (!parsed) return nullptr;
  return std::make_unique<EngineRunner>(copy, std::move(parsed), output, budget, std::move(engine), std::move(clock));
}

}  // namespace tavrel::engine::xfa
