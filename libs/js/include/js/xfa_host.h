// What every XFA form script sees and leaves behind, whatever its language:
// the event, facts about the document, a flat copy of the form tree, the
// changes it asks for and the outcome of its run. Scripts never touch the
// document: the engine applies the outcome's effects afterwards. Also the
// waiting side of a run on a worker thread that may be abandoned.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/channel.h"
#include "platform/thread.h"

namespace tavrel::js::xfa {

// The event a script runs for.
struct XfaEvent {
  std::string name;       // "click", "exit", "change", "enter", …
  std::string target;     // SOM expression of the node whose script runs
  std::string new_text;   // the field's new text
  std::string prev_text;  // the field's previous text
};

struct XfaDocFacts {
  std::string title;
  std::uint64_t current_page = 0;  // 0-based
  std::uint64_t page_count = 0;
};

// One node of the form tree handed to a run.
// A named object of a subform's form variables: the members its source
// declares, reached by its name from scripts of the subform and below.
struct XfaScriptObject {
  std::string name;
  std::string source;
  friend bool operator==(const XfaScriptObject&, const XfaScriptObject&) = default;
};

struct XfaNode {
  std::optional<std::uint64_t> max;  // none: unlimited instances
  std::string name;
  std::string som;
  std::string value;
  std::string presence;  // empty reads as "visible"
  std::string access;    // empty reads as "open"
  std::vector<XfaNode> children;
  std::vector<XfaScriptObject> scripts;
  std::uint64_t min = 0;
  std::uint64_t index = 0;  // instance index among same-named siblings
  bool numeric = false;     // the value reads as a number when it parses as one
  bool repeatable = false;
  // 1 subform, 2 field, 3 exclusion group, 4 draw, 5 area; 255 none (a subform).
  std::uint8_t kind = 255;
};

// One node of the host's flat tree, addressed by its position.
struct HNode {
  std::optional<std::uint64_t> max;
  std::optional<std::size_t> parent;  // none only for the root
  std::string name;
  std::string som;
  std::string value;
  std::string presence;
  std::string access;
  std::vector<std::size_t> children;
  std::vector<XfaScriptObject> scripts;
  std::uint64_t min = 0;
  std::uint64_t index = 0;
  bool numeric = false;
  bool repeatable = false;
  // Set when a script removed this instance: lookups, child lists and value
  // changes skip it.
  bool removed = false;
  // 0 the synthetic root "form", then as XfaNode (a subform for none).
  std::uint8_t kind = 0;
};

// One change or request of a script, in order of arrival. The variant's
// position is the effect's number, which callers match on.
struct XfaEffect {
  struct SetValue {
    std::string som;
    std::string value;
    bool operator==(const SetValue&) const = default;
  };
  struct SetPresence {
    std::string som;
    std::string presence;
    bool operator==(const SetPresence&) const = default;
  };
  struct SetAccess {
    std::string som;
    std::string access;
    bool operator==(const SetAccess&) const = default;
  };
  struct AddInstance {
    std::string som;
    bool operator==(const AddInstance&) const = default;
  };
  struct RemoveInstance {
    std::string som;
    bool operator==(const RemoveInstance&) const = default;
  };
  struct Message {
    std::string text;
    bool operator==(const Message&) const = default;
  };
  struct ResetData {
    std::vector<std::string> names;
    bool operator==(const ResetData&) const = default;
  };
  struct Print {
    bool operator==(const Print&) const = default;
  };
  struct Save {
    bool operator==(const Save&) const = default;
  };
  struct GotoUrl {
    std::string url;
    bool operator==(const GotoUrl&) const = default;
  };
  struct SetFocus {
    std::string target;
    bool operator==(const SetFocus&) const = default;
  };
  struct Beep {
    bool operator==(const Beep&) const = default;
  };
  struct Recalculate {
    bool operator==(const Recalculate&) const = default;
  };
  struct Relayout {
    bool operator==(const Relayout&) const = default;
  };

  std::variant<SetValue, SetPresence, SetAccess, AddInstance, RemoveInstance, Message, ResetData, Print, Save, GotoUrl,
               SetFocus, Beep, Recalculate, Relayout>
      kind;

  bool operator==(const XfaEffect&) const = default;
};

// The result of one run.
struct XfaOutcome {
  std::vector<XfaEffect> effects;
  std::vector<std::string> console;
  std::vector<std::string> notes;
  // Why the run failed or was abandoned; none on success.
  std::optional<std::string> error;
  // The text of the script's final value; none when it had none.
  std::optional<std::string> result;
  // The worker overran a wait and was left running.
  bool abandoned = false;
  // The truth of the final value, when it has one.
  std::optional<bool> result_bool;

  bool operator==(const XfaOutcome&) const = default;
};

// Bounds of the host tree and of what scripts record.
inline constexpr std::size_t kMaxTreeDepth = 64;
inline constexpr std::size_t kMaxNodes = 200'000;
inline constexpr std::size_t kMaxEffects = 10'000;
inline constexpr std::size_t kMaxMessages = 100;
inline constexpr std::size_t kMaxConsoleLines = 1'000;
inline constexpr std::size_t kMaxValueChars = 65'536;
inline constexpr std::size_t kMaxMessageChars = 4'096;
inline constexpr std::uint64_t kMaxAddedInstances = 1'000;

// Values set in a tree since it was made, each at its node's SOM (the first
// node of that SOM), in order, under a version that names the tree: runs
// over one version may keep its flat list between them (0: never kept).
struct XfaTreeEdits {
  std::uint64_t version = 0;
  std::vector<std::pair<std::string, std::string>> values;
};

// The tree with the edits' values in place.
void apply_edits(XfaNode& root, const XfaTreeEdits& edits);

// The host state of one run.
struct XHost {
  // Flattens `root` below a synthetic node "form" (index 0; the root is 1).
  // The current node is the first one whose SOM expression is `target`, else
  // the root (or the synthetic node when the tree is empty).
  // The list is made in `storage`'s memory (emptied first); a tree given as
  // a constant is copied.
  XHost(XfaNode&& root, std::string_view target, const XfaDocFacts& facts, std::vector<HNode> storage = {});
  XHost(const XfaNode& root, std::string_view target, const XfaDocFacts& facts, std::vector<HNode> storage = {});
  // Over a list flattened before, the current node given.
  XHost(std::vector<HNode> flat, std::size_t current, const XfaDocFacts& facts);

  // From here on each node of the list as it stands is kept before its
  // first change (through `change`), so that `restore` can give the list
  // back as it was: added nodes dropped, changed ones put back.
  void keep_for_restore();
  HNode& change(std::size_t node);
  void restore();

  // The notes on what the host dropped or cut, in a fixed order.
  std::vector<std::string> notes() const;

  // Records an effect under the limits: values are clipped, messages beyond
  // 100 and effects beyond 10,000 dropped and counted. A value, presence or
  // access change replaces the node's previous one of that kind unless an
  // instance change or data reset came between them.
  void push(XfaEffect effect);
  // Stores a clipped value in a live field or exclusion group and records
  // it; false (nothing changed) for any other node.
  bool set_value(std::size_t node, std::string_view text);
  // Whether `node` is outside the list, removed, or inside a removed
  // instance. A live instance may since have taken its SOM, so nothing is
  // changed through it.
  bool gone(std::size_t node) const;

  // Instance operations on the instances named `name` under `parent`.
  // Adds a copy of the first instance (without values) after the last one
  // when it is repeatable, below its maximum and fewer than 1,000 were added
  // this run; the new node's index.
  std::optional<std::size_t> add_instance(std::size_t parent, std::string_view name);
  // Removes the instance at `position` while more than its minimum (at
  // least one) remain; later instances move down one index.
  void remove_instance(std::size_t parent, std::string_view name, std::uint64_t position);
  // Adds or removes instances towards min(count, 1,000), one at a time,
  // stopping where that no longer changes anything.
  void set_instances(std::size_t parent, std::string_view name, std::uint64_t count);
  // Whether the run was told to stop: the instance operations, whose work
  // grows with the tree, then end where they are.
  bool stopping() const { return stop && stop->load(std::memory_order_relaxed); }

  // Set by the run when it can be told to stop.
  const std::atomic<bool>* stop = nullptr;

  std::vector<HNode> nodes;
  std::vector<XfaEffect> effects;
  std::vector<std::string> console;
  std::string title;
  std::uint64_t current_page = 0;
  std::uint64_t page_count = 0;
  // Where the last value, presence or access change of a node stands in
  // `effects`, keyed by (effect number, SOM).
  std::map<std::pair<std::size_t, std::string>, std::size_t> latest;
  std::uint64_t added = 0;
  std::size_t current = 0;
  std::size_t barrier = 0;
  std::uint64_t shown = 0;
  std::uint64_t dropped_changes = 0;
  std::uint64_t cut_values = 0;
  std::uint64_t dropped_messages = 0;
  std::uint64_t dropped_lines = 0;
  // What keep_for_restore kept: the list's size then, and each changed
  // node's earlier state.
  std::optional<std::size_t> kept_size;
  std::vector<bool> kept_mark;
  std::vector<std::pair<std::size_t, HNode>> kept;
};

// Appends `node` and its subtree to `nodes` below `parent`; none (the node
// and its subtree left out) below 64 levels or past 200,000 nodes.
std::optional<std::size_t> flatten(XfaNode& node, std::optional<std::size_t> parent, std::vector<HNode>& nodes,
                                   std::size_t depth);
// The same, copying the subtree.
std::optional<std::size_t> flatten(const XfaNode& node, std::optional<std::size_t> parent, std::vector<HNode>& nodes,
                                   std::size_t depth);

// Texts cut by characters, never inside one. clip: more than 4,096
// characters become the first 4,096 and "…". clip_value: more than 65,536
// become the first 65,536; the flag tells whether it was cut.
std::string clip(std::string_view text);
std::pair<std::string, bool> clip_value(std::string_view text);
// Cuts the outcome's result like a value and notes it when it was cut.
void clip_result(XfaOutcome& outcome);

// The moment `limit` after `from`; none when it cannot be represented. A
// negative limit counts as zero.
std::optional<std::chrono::steady_clock::time_point> deadline_after(std::chrono::steady_clock::time_point from,
                                                                    std::chrono::nanoseconds limit);

// The messages from a worker to the thread waiting for it: Started once the
// worker is ready, then Done with the outcome.
struct Step {
  struct Started {};
  struct Done {
    XfaOutcome outcome;
  };
  std::variant<Started, Done> kind;
};

// Starts `body` on a new thread `thread_name` with a 1 GiB stack reservation
// and waits for its steps: at most 10 s for Started, then the time limit from
// that moment for Done. A worker that overruns is abandoned: its late
// result dropped, `on_abandon` (when given) called to ask it to stop, and
// the worker waited for up to 2 s; one still running then is waited for
// before the next run starts, so no abandoned worker outlives its run into
// another. At the process's exit every worker gets 2 s to end; should one
// still run, the process ends with its exit status without the teardown
// that would pull the engine out from under it. One that throws or ends without
// Done is an internal error. Never fails as a call: every problem comes back
// in the outcome.
XfaOutcome run_on_worker(std::string thread_name, std::chrono::nanoseconds time_limit,
                         std::function<void(platform::Channel<Step>&)> body, std::function<void()> on_abandon = {});

// The pieces run_on_worker is made of, for workers that take more than one
// run: a new worker thread with the 1 GiB stack reservation; the hold of a
// worker whose run has ended (testing only, see below); the outcome of a
// worker that could not start; and the wait for one run's steps, which
// abandons an overrunning `worker` (leaving the handle empty, the thread
// kept or joined).
std::expected<platform::Thread, platform::Error> spawn_worker(std::string thread_name, std::function<void()> body);
void hold_finished_worker();
XfaOutcome engine_could_not_start(const std::string& why);
XfaOutcome wait_on_worker(platform::Thread& worker, platform::Channel<Step>& channel,
                          std::chrono::nanoseconds time_limit, const std::function<void()>& on_abandon);

// For tests: every worker, once its run has ended, stays that long before
// it ends, as one starved of processor time on a loaded machine would.
void hold_workers_for_testing(std::chrono::milliseconds hold);

}  // namespace tavrel::js::xfa
