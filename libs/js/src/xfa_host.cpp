/*
 * Turns a form tree into a flat node list that a script can read and change, collects the script's
 * changes as a bounded list of effects, and runs work on a worker thread under time limits. Nodes
 * refer to their parent and children by index, parents come before their children, and index 0 is
 * a synthetic root. A host is built from the tree or from nodes kept by an earlier run; for a
 * versioned form, the run's changes are undone before the nodes are handed back. Setters write a
 * node through change and then report the write through push, which merges, clips and counts. The
 * worker half is separate: the body sends steps over a channel, and the calling thread waits for
 * them and gives up at a deadline.
 */
#include "js/xfa_host.h"

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine.h"
#include "js/error.h"
#include "kept_form.h"
#include "platform/text.h"
#include "platform/thread.h"

namespace tavrel::js::xfa {

namespace {

// 1 GiB of address space; the system commits only the pages a run touches.
constexpr std::size_t kWorkerStack = std::size_t{1} << 30;
constexpr auto kStartWait = std::chrono::seconds(10);

// The byte length of the first `chars` characters of `text`, or none when it
// has no more than that many.
std::optional<std::size_t> cut_point(std::string_view text, std::size_t chars) {
  if (text.size() <= chars) return std::nullopt;  // each character takes at least one byte
  std::size_t i = 0;
  bool ok = true;
  for (std::size_t n = 0; n < chars; ++n) {
    if (i >= text.size()) return std::nullopt;
    platform::next_code_point(text, i, ok);
  }
  // Text of exactly `chars` characters needs no cut either. With a limit of 5, a five-character
  // text of 6 bytes passes the size test above, but the loop leaves `i` at 6, the end, so the
  // answer is none.
  if (i >= text.size()) return std::nullopt;
  return i;
}

// How long each finished worker is held before it ends (testing only).
std::atomic<std::int64_t> g_hold_ms{0};

// How long an abandoned worker, told to stop, is waited for at once.
constexpr auto kStopGrace = std::chrono::seconds(2);

// Tells an overrunning worker to stop and waits a moment for it; one that
// still runs is waited for later.
void abandon(platform::Thread& worker, const std::function<void()>& on_abandon) {
  // The callback comes first because it is what asks the worker to stop; the polling below only
  // gives it up to kStopGrace to obey. The caller's thread is blocked for that time.
  if (on_abandon) on_abandon();
  const auto until = std::chrono::steady_clock::now() + kStopGrace;
  while (!worker.finished() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (worker.finished()) {
    worker.join();
    return;
  }
  detail::keep_worker(std::move(worker), true);
}

XfaOutcome failed(std::string error, bool abandoned = false) {
  XfaOutcome outcome;
  outcome.error = std::move(error);
  outcome.abandoned = abandoned;
  return outcome;
}

// Closed means the worker finished sending without another step; TimedOut means the deadline
// passed with nothing queued.
enum class Wait { Got, Closed, TimedOut };

// Waits for the next step at most until `deadline` (for ever without one).
Wait next_step(platform::Channel<Step>& channel, std::optional<std::chrono::steady_clock::time_point> deadline,
               std::optional<Step>& step) {
  for (;;) {
    if (!deadline) {
      step = channel.recv();
    } else {
      const auto now = std::chrono::steady_clock::now();
      if (now >= *deadline) {
        // A step already queued when the deadline passes still counts, so a result that arrived
        // just in time is not reported as a timeout.
        step = channel.try_recv();
        return step ? Wait::Got : Wait::TimedOut;
      }
      step = channel.recv_for(*deadline - now);
    }
    if (step) return Wait::Got;
    // The worker closes the channel after its last send: closed and empty
    // means nothing more will come.
    if (channel.closed()) {
      // The worker may send and close between the empty receive above and the closed() test, so
      // the channel is read once more before it is taken as finished.
      step = channel.try_recv();
      return step ? Wait::Got : Wait::Closed;
    }
  }
}

}  // namespace

// Adding a very long limit to `from` would overflow the clock, so such a limit gives no deadline
// and next_step then waits without one. The test subtracts from the maximum instead of adding,
// which keeps the check itself from overflowing. A negative limit counts as zero and gives `from`
// itself.
std::optional<std::chrono::steady_clock::time_point> deadline_after(std::chrono::steady_clock::time_point from,
                                                                    std::chrono::nanoseconds limit) {
  using Clock = std::chrono::steady_clock;
  if (limit < Clock::duration::zero()) limit = Clock::duration::zero();
  if (limit > Clock::time_point::max() - from) return std::nullopt;
  return from + std::chrono::duration_cast<Clock::duration>(limit);
}

namespace {

// Moves the texts out of a tree it may take, copies them from one it may not.
template <class Text>
std::string take(Text& text) {
  if constexpr (std::is_const_v<Text>)
    return text;
  else
    return std::move(text);
}

// Appends `node` and its subtree in document order and returns the node's index. A node too deep,
// or met when the list is full, is left out with everything below it, and the parent does not list
// it as a child. Linking the returned index into the parent's children is the caller's job.
template <class Node>
std::optional<std::size_t> flatten_node(Node& node, std::optional<std::size_t> parent, std::vector<HNode>& nodes,
                                        std::size_t depth) {
  if (depth > kMaxTreeDepth || nodes.size() >= kMaxNodes) return std::nullopt;
  const std::size_t index = nodes.size();
  // This reference holds only until the recursion below appends more nodes, so every field except
  // the children is filled in first.
  HNode& h = nodes.emplace_back();
  h.max = node.max;
  h.parent = parent;
  h.name = take(node.name);
  h.som = take(node.som);
  h.value = take(node.value);
  if constexpr (std::is_const_v<Node>)
    h.scripts = node.scripts;
  else
    h.scripts = std::move(node.scripts);
  // An empty presence or access means the default, so later code can compare against a real word.
  h.presence = node.presence.empty() ? std::string("visible") : take(node.presence);
  h.access = node.access.empty() ? std::string("open") : take(node.access);
  h.min = node.min;
  h.index = node.index;
  h.numeric = node.numeric;
  h.repeatable = node.repeatable;
  h.kind = node.kind == 255 ? 1 : node.kind;
  std::vector<std::size_t> children;
  children.reserve(node.children.size());
  for (auto& child : node.children)
    if (auto at = flatten_node(child, index, nodes, depth + 1)) children.push_back(*at);
  // `nodes` may have grown: reach the node by its index again.
  nodes[index].children = std::move(children);
  return index;
}

}  // namespace

// Empties the texts and scripts of the tree it is given; the const overload copies them and leaves
// the tree intact.
std::optional<std::size_t> flatten(XfaNode& node, std::optional<std::size_t> parent, std::vector<HNode>& nodes,
                                   std::size_t depth) {
  return flatten_node(node, parent, nodes, depth);
}

std::optional<std::size_t> flatten(const XfaNode& node, std::optional<std::size_t> parent, std::vector<HNode>& nodes,
                                   std::size_t depth) {
  return flatten_node(node, parent, nodes, depth);
}

namespace {

// The nodes flatten keeps of the tree below `node`, so that the list is
// made at its size once.
void count_kept(const XfaNode& node, std::size_t depth, std::size_t& count) {
  // These limits and this visiting order must match flatten_node, or the reserved size will differ
  // from the number of nodes stored.
  if (depth > kMaxTreeDepth || count >= kMaxNodes) return;
  ++count;
  for (const XfaNode& child : node.children) count_kept(child, depth + 1, count);
}

}  // namespace

namespace {

// The host's list: a synthetic node "form" (index 0) above the tree.
template <class Node>
void flatten_below_form(Node& root, std::vector<HNode>& nodes) {
  // Clearing keeps the vector's capacity, so storage handed over from an earlier run is reused.
  nodes.clear();
  XfaNode top;
  top.name = "form";
  top.kind = 0;
  std::size_t count = 1;
  // The count starts at 1 for the synthetic node and the root at depth 1, the same figures the
  // flatten calls below use. Counting must also come before flattening, which may move texts out
  // of the tree.
  count_kept(root, 1, count);
  nodes.reserve(count);
  flatten(top, std::nullopt, nodes, 0);
  if (auto at = flatten(root, 0, nodes, 1)) nodes[0].children.push_back(*at);
}

// Nodes of kind 0 are passed over, and the first match wins when several share a SOM. Without a
// match the tree's own root, index 1, is current, or index 0 when only the synthetic node exists.
std::size_t current_of(const std::vector<HNode>& nodes, std::string_view target) {
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].kind != 0 && nodes[i].som == target) return i;
  return nodes.size() >= 2 ? 1 : 0;
}

}  // namespace

XHost::XHost(XfaNode&& root, std::string_view target, const XfaDocFacts& facts, std::vector<HNode> storage)
    : nodes(std::move(storage)), title(facts.title), current_page(facts.current_page), page_count(facts.page_count) {
  flatten_below_form(root, nodes);
  current = current_of(nodes, target);
}

XHost::XHost(const XfaNode& root, std::string_view target, const XfaDocFacts& facts, std::vector<HNode> storage)
    : nodes(std::move(storage)), title(facts.title), current_page(facts.current_page), page_count(facts.page_count) {
  flatten_below_form(root, nodes);
  current = current_of(nodes, target);
}

// Takes a list that is already flat, synthetic node included, and does not rebuild it. A `current`
// outside the list becomes 0.
XHost::XHost(std::vector<HNode> flat, std::size_t current, const XfaDocFacts& facts)
    : nodes(std::move(flat)),
      title(facts.title),
      current_page(facts.current_page),
      page_count(facts.page_count),
      current(current < nodes.size() ? current : 0) {}

// Starts recording for restore. Only the size and one mark per node are set up here; a node is
// copied when change first touches it, so a run that alters little costs little.
void XHost::keep_for_restore() {
  kept_size = nodes.size();
  kept_mark.assign(nodes.size(), false);
  kept.clear();
}

// Writes that restore must undo have to go through here, since the old node is saved just before
// its first change. Nodes added after keep_for_restore are not saved, because restore cuts them
// off. The returned reference lasts only until the list grows.
HNode& XHost::change(std::size_t node) {
  if (kept_size && node < *kept_size && !kept_mark[node]) {
    kept_mark[node] = true;
    kept.emplace_back(node, nodes[node]);
  }
  return nodes[node];
}

// With 5 nodes at the start, a run that adds two and changes node 3 twice has one saved copy: the
// list shrinks from 7 to 5 and node 3 gets its first state back. Without keep_for_restore, or on a
// second call, nothing happens.
void XHost::restore() {
  if (!kept_size) return;
  nodes.resize(std::min(nodes.size(), *kept_size));
  for (auto& [at, node] : kept) nodes[at] = std::move(node);
  kept.clear();
  kept_mark.clear();
  kept_size.reset();
}

namespace {

// The host made from `kept`, which keeps what the run will give back.
XHost host_of(KeptForm& kept, const XfaNode& root, const XfaTreeEdits* edits, std::string_view target,
              const XfaDocFacts& facts) {
  const std::uint64_t version = edits ? edits->version : 0;
  std::size_t applied = 0;
  std::optional<XHost> made;
  // Kept nodes are reused only for the same nonzero version and when the edit list is no shorter
  // than the part already applied. Only the edits after that part are applied below, so within one
  // version the list may only grow at its end: with 3 applied and 5 listed, entries 3 and 4 are
  // written.
  if (version != 0 && kept.version == version && kept.edits <= edits->values.size() && !kept.nodes.empty()) {
    const auto at = kept.by_som.find(std::string(target));
    const std::size_t current = kept.nodes.size() < 2 ? 0 : at != kept.by_som.end() ? at->second : 1;
    made.emplace(std::exchange(kept.nodes, {}), current, facts);
    applied = kept.edits;
  } else {
    made.emplace(root, target, facts, std::exchange(kept.nodes, {}));
    kept.by_som.clear();
    if (version != 0 || (edits && !edits->values.empty()))
      for (std::size_t i = 1; i < made->nodes.size(); ++i) kept.by_som.try_emplace(made->nodes[i].som, i);
  }
  XHost& host = *made;
  if (edits)
    for (std::size_t i = applied; i < edits->values.size(); ++i)
      if (const auto at = kept.by_som.find(edits->values[i].first); at != kept.by_som.end())
        host.nodes[at->second].value = edits->values[i].second;
  // The edits above were written straight into the nodes before recording starts, so they survive
  // restore and count as applied for the next run.
  kept.version = version;
  kept.edits = version != 0 ? edits->values.size() : 0;
  if (version != 0)
    host.keep_for_restore();
  else
    kept.by_som.clear();
  // `host` is a reference, so without the move the whole node list would be copied.
  return std::move(host);
}

}  // namespace

KeptRun::KeptRun(KeptForm& kept, const XfaNode& root, const XfaTreeEdits* edits, std::string_view target,
                 const XfaDocFacts& facts)
    : kept_(kept), host_(host_of(kept, root, edits, target, facts)) {}

KeptRun::~KeptRun() {
  // A versioned form gets its nodes back as they were before the script ran, ready for the next
  // run of that version. Otherwise the nodes are dropped and just the vector's memory is kept, if
  // it is no larger than kKeptNodeBytes.
  if (kept_.version != 0) {
    host_.restore();
    kept_.nodes = std::move(host_.nodes);
    return;
  }
  host_.nodes.clear();
  if (host_.nodes.capacity() <= kKeptNodeBytes / sizeof(HNode)) kept_.nodes = std::move(host_.nodes);
}

// Edits are applied in order, so the last one for a SOM wins, and one whose SOM is not found is
// skipped. The map borrows the SOM texts and node addresses from the tree, which is sound because
// only values are written while it is in use.
void apply_edits(XfaNode& root, const XfaTreeEdits& edits) {
  if (edits.values.empty()) return;
  std::unordered_map<std::string_view, XfaNode*> by_som;
  std::vector<std::pair<XfaNode*, std::size_t>> stack{{&root, 0}};
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    by_som.try_emplace(node->som, node);
    if (depth >= kMaxTreeDepth) continue;
    // Children in reverse, so that the first of a SOM is met first.
    for (auto child = node->children.rbegin(); child != node->children.rend(); ++child)
      stack.emplace_back(&*child, depth + 1);
  }
  for (const auto& [som, value] : edits.values)
    if (auto found = by_som.find(som); found != by_som.end()) found->second->value = value;
}

std::vector<std::string> XHost::notes() const {
  std::vector<std::string> out;
  if (dropped_changes > 0)
    out.push_back(
        fmt::format("the script made more than {} changes; {} more were left out", kMaxEffects, dropped_changes));
  if (dropped_messages > 0)
    out.push_back(
        fmt::format("the script showed more than {} messages; {} more were left out", kMaxMessages, dropped_messages));
  if (dropped_lines > 0)
    out.push_back(fmt::format("the script printed more than {} console lines; {} more were left out", kMaxConsoleLines,
                              dropped_lines));
  if (cut_values > 0)
    out.push_back(
        fmt::format("the script set {} value(s) longer than {} characters; they were cut", cut_values, kMaxValueChars));
  return out;
}

// A repeated change of the same kind to the same SOM replaces the earlier effect in place, so it
// takes no new slot and succeeds even when the list is full. Anything else is appended, or counted
// as dropped once kMaxEffects is reached.
void XHost::push(XfaEffect effect) {
  if (auto* set = std::get_if<XfaEffect::SetValue>(&effect.kind)) {
    auto [text, cut] = clip_value(set->value);
    if (cut) ++cut_values;
    set->value = std::move(text);
  }
  if (auto* message = std::get_if<XfaEffect::Message>(&effect.kind)) {
    message->text = clip(message->text);
    if (shown >= kMaxMessages) {
      ++dropped_messages;
      return;
    }
    ++shown;
  }
  const std::string* som = nullptr;
  if (const auto* e = std::get_if<XfaEffect::SetValue>(&effect.kind)) som = &e->som;
  if (const auto* e = std::get_if<XfaEffect::SetPresence>(&effect.kind)) som = &e->som;
  if (const auto* e = std::get_if<XfaEffect::SetAccess>(&effect.kind)) som = &e->som;
  if (som) {
    auto key = std::make_pair(effect.kind.index(), *som);
    // Only an effect at or after the barrier may be overwritten. With a value set at index 0 and
    // an instance added at index 1, the barrier is 2, so setting that value again appends a new
    // effect instead of changing the one at 0.
    if (auto at = latest.find(key); at != latest.end() && at->second >= barrier && at->second < effects.size()) {
      effects[at->second] = std::move(effect);
      return;
    }
    if (effects.size() >= kMaxEffects) {
      ++dropped_changes;
      return;
    }
    latest.insert_or_assign(std::move(key), effects.size());
    effects.push_back(std::move(effect));
    return;
  }
  if (effects.size() >= kMaxEffects) {
    ++dropped_changes;
    return;
  }
  // These effects change the form as a whole, so writes made after them must not be merged into
  // writes made before them.
  if (std::holds_alternative<XfaEffect::AddInstance>(effect.kind) ||
      std::holds_alternative<XfaEffect::RemoveInstance>(effect.kind) ||
      std::holds_alternative<XfaEffect::ResetData>(effect.kind))
    barrier = effects.size() + 1;
  effects.push_back(std::move(effect));
}

// A node counts as gone when it or one of its ancestors is removed, so removing a subform need not
// mark everything inside it. An index outside the list is gone too.
bool XHost::gone(std::size_t node) const {
  std::optional<std::size_t> at = node;
  // The tree is at most 64 levels deep below the synthetic root.
  for (std::size_t level = 0; at && level <= kMaxTreeDepth + 1; ++level) {
    if (*at >= nodes.size() || nodes[*at].removed) return true;
    at = nodes[*at].parent;
  }
  return false;
}

// Returns false, with nothing changed, for a node that is gone or of a kind other than 2 or 3. The
// node is updated even if push drops the effect because the list is full, so the script reads back
// what it wrote.
bool XHost::set_value(std::size_t node, std::string_view text) {
  if (gone(node) || (nodes[node].kind != 2 && nodes[node].kind != 3)) return false;
  auto [value, cut] = clip_value(text);
  if (cut) ++cut_values;
  change(node).value = value;
  // Clipped already: push must not count the cut twice.
  push(XfaEffect{XfaEffect::SetValue{nodes[node].som, std::move(value)}});
  return true;
}

// The ellipsis is added after the cut, so a clipped message is one character longer than
// kMaxMessageChars.
std::string clip(std::string_view text) {
  const auto cut = cut_point(text, kMaxMessageChars);
  if (!cut) return std::string(text);
  std::string out(text.substr(0, *cut));
  out += "\u2026";
  return out;
}

// Unlike clip, adds no ellipsis, since the text becomes a field's value; the flag tells the caller
// that a cut was made.
std::pair<std::string, bool> clip_value(std::string_view text) {
  const auto cut = cut_point(text, kMaxValueChars);
  if (!cut) return {std::string(text), false};
  return {std::string(text.substr(0, *cut)), true};
}

void clip_result(XfaOutcome& outcome) {
  if (!outcome.result) return;
  auto [text, cut] = clip_value(*outcome.result);
  if (!cut) return;
  outcome.result = std::move(text);
  outcome.notes.push_back(fmt::format("the script's result was longer than {} characters; it was cut", kMaxValueChars));
}

std::expected<platform::Thread, platform::Error> spawn_worker(std::string thread_name, std::function<void()> body) {
  return platform::Thread::spawn(std::move(thread_name), std::move(body), {.stack_size = kWorkerStack});
}

void hold_finished_worker() {
  if (const std::int64_t hold = g_hold_ms.load()) std::this_thread::sleep_for(std::chrono::milliseconds(hold));
}

XfaOutcome engine_could_not_start(const std::string& why) {
  return failed(Error(Error::Kind::EngineCouldNotStart, why).display());
}

// Expects a first step within kStartWait and a Done step after it. The script's time limit begins
// only once the first step has arrived, so slow engine start-up is not charged to the script.
XfaOutcome wait_on_worker(platform::Thread& worker, platform::Channel<Step>& channel,
                          std::chrono::nanoseconds time_limit, const std::function<void()>& on_abandon) {
  const std::string internal = Error(Error::Kind::Internal).display();
  std::optional<Step> step;
  switch (next_step(channel, deadline_after(std::chrono::steady_clock::now(), kStartWait), step)) {
    case Wait::Closed: return failed(internal);
    case Wait::TimedOut:
      abandon(worker, on_abandon);
      return failed(fmt::format("the script engine took longer than {} s to start", kStartWait.count()), true);
    case Wait::Got: break;
  }
  // A worker may finish without a separate start step; its outcome is then returned at once.
  if (auto* done = std::get_if<Step::Done>(&step->kind)) return std::move(done->outcome);

  switch (next_step(channel, deadline_after(std::chrono::steady_clock::now(), time_limit), step)) {
    case Wait::Closed: return failed(internal);
    case Wait::TimedOut: {
      abandon(worker, on_abandon);
      const double seconds = std::chrono::duration<double>(time_limit).count();
      return failed(fmt::format("the script ran longer than {:.1f} s and was abandoned", seconds), true);
    }
    case Wait::Got: break;
  }
  if (auto* done = std::get_if<Step::Done>(&step->kind)) return std::move(done->outcome);
  return failed(internal);  // a second Started: not a worker of ours
}

XfaOutcome run_on_worker(std::string thread_name, std::chrono::nanoseconds time_limit,
                         std::function<void(platform::Channel<Step>&)> body, std::function<void()> on_abandon) {
  // Waits for earlier abandoned workers before a new one is started.
  detail::wait_for_abandoned();
  // Shared with the worker, which may outlive this call.
  auto channel = std::make_shared<platform::Channel<Step>>();
  auto worker = spawn_worker(std::move(thread_name), [channel, body = std::move(body)] {
    try {
      body(*channel);
    } catch (...) {
      // The waiting side reports the closed channel as an internal error.
    }
    hold_finished_worker();
    channel->close();
  });
  if (!worker) return engine_could_not_start(worker.error().display());
  // However the run ends, its worker is kept until it has ended, so that
  // the process never exits under it; an abandoned one is also stopped and
  // waited for before the next run.
  struct KeepAtEnd {
    platform::Thread& worker;
    ~KeepAtEnd() { detail::keep_worker(std::move(worker), false); }
  } keep_at_end{*worker};
  return wait_on_worker(*worker, *channel, time_limit, on_abandon);
}

void hold_workers_for_testing(std::chrono::milliseconds hold) { g_hold_ms.store(hold.count()); }

}  // namespace tavrel::js::xfa
