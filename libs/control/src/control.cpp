/*
 * Feeds injected input to the window pass by pass, records what each pass produced, and checks the
 * parameters of requests. The path runs through the guarded shared state: drag builds one-event
 * batches, inject appends them to the queue, input_hook takes one off as a pass begins, and
 * output_hook counts the pass and keeps its accessibility tree. The hooks and the Control read the
 * same clock, which set_clock places in that state, so their times can be subtracted. When the
 * lock is poisoned the hooks do nothing and the getters give 0.
 */
#include "control/control.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/text.h"

namespace tavrel::control {

// The pass is timed before the queue is looked at, so passes without injected input count as busy
// time too. At most one batch leaves the queue per call, which is why a press and a release queued
// as two batches reach the GUI in different passes.
void ControlPlugin::input_hook(ui::Context& ctx, ui::RawInput& input) {
  auto lock = shared_->lock();
  if (lock.poisoned()) return;
  if (lock->clock) lock->pass_began = lock->clock();
  lock->in_pass = true;
  if (lock->queue.empty()) return;
  Batch batch = std::move(lock->queue.front());
  lock->queue.pop_front();
  input.events.insert(input.events.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
  // Queued input keeps the passes coming until it is all delivered.
  if (!lock->queue.empty()) ctx.request_repaint();
}

// The count and the time are settled before the early returns, so a pass without an accessibility
// tree still counts for whoever waits on a pass number.
void ControlPlugin::output_hook(ui::Context&, const ui::FrameOutput& output) {
  auto lock = shared_->lock();
  if (lock.poisoned()) return;
  ++lock->passes;
  // An output with no input_hook before it adds nothing, because in_pass is false. A pass from 2.0
  // to 2.5 adds 0.5, and a clock that went backwards adds 0.
  if (lock->clock && lock->in_pass) lock->pass_seconds += std::max(0.0, lock->clock() - lock->pass_began);
  lock->in_pass = false;
  if (!output.access) return;
  const ui::AccessTree& tree = *output.access;
  if (tree.nodes == lock->listed && lock->root == tree.root && lock->focus == tree.focus) return;
  std::map<std::uint64_t, ui::AccessNode> nodes;
  // If two nodes carry the same id, the later one in the list stays.
  for (const ui::AccessNode& node : tree.nodes) nodes.insert_or_assign(node.id, node);
  // The maps compare by id, so the same nodes listed in another order are no change; only `listed`
  // is refreshed, and the next equal pass takes the short way out above. The pass number is
  // already counted up here, so a change in the first pass is recorded as 1.
  if (nodes != lock->nodes || lock->root != tree.root || lock->focus != tree.focus) {
    lock->tree_changed_at = lock->passes;
  }
  lock->nodes = std::move(nodes);
  lock->listed = tree.nodes;
  lock->root = tree.root;
  lock->focus = tree.focus;
}

namespace {

// Seconds since the first call, on the monotonic clock.
double process_seconds() {
  // The origin is fixed before the second reading is taken, so the result is not negative.
  static const auto origin = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin).count();
}

}  // namespace

Control::Control(std::shared_ptr<RequestQueue> requests, std::shared_ptr<SharedState> shared)
    : requests_(std::move(requests)), shared_(std::move(shared)) {
  // Locks the shared state at once, so shared_ must be set by then; the initializer list sees to
  // that.
  set_clock(process_seconds);
}

void Control::set_clock(std::function<double()> clock) {
  clock_ = std::move(clock);
  auto lock = shared_->lock();
  if (lock.poisoned()) return;
  lock->clock = clock_;
  // A pass under way is measured from here on, so a reading of the old clock is never subtracted
  // from one of the new. The seconds already summed stay.
  lock->pass_began = clock_();
}

// With 1.5 s in finished passes and a pass that began at 10.0, a clock at 10.25 gives 1.75.
double Control::busy_seconds() const {
  auto lock = shared_->lock();
  if (lock.poisoned()) return 0;
  return lock->pass_seconds + (lock->in_pass ? std::max(0.0, clock_() - lock->pass_began) : 0.0);
}

// The old members move into `old`, which is destroyed at the end of the block, once the new ones
// are in place; its destructor answers the old pending requests. Without the self check, assigning
// a Control to itself would close its own queue.
Control& Control::operator=(Control&& other) noexcept {
  if (this != &other) {
    // The channel held until now closes as it goes.
    Control old(std::move(*this));
    requests_ = std::move(other.requests_);
    pending_ = std::move(other.pending_);
    shared_ = std::move(other.shared_);
    next_screenshot_ = other.next_screenshot_;
    clock_ = std::move(other.clock_);
    unsettled_ = other.unsettled_;
  }
  return *this;
}

Control::~Control() {
  // A moved-from Control has no queue and so nothing to answer.
  if (!requests_) return;
  // Closing comes before draining: a request that arrived between the two the other way round
  // would be left in the queue without an answer.
  requests_->close();
  for (ControlRequest& request : requests_->drain()) {
    request.reply.send(std::unexpected(std::string("the app has closed")));
  }
  for (Pending& p : pending_) p.reply.send(std::unexpected(std::string("the app has closed")));
}

// The plug-in holds its own reference to the shared state, so its hooks still have it after the
// Control is gone.
Attached attach(ui::Context& ctx) {
  auto shared = std::make_shared<SharedState>();
  ctx.add_plugin(std::make_shared<ControlPlugin>(shared));
  ctx.set_accessibility_active(true);
  auto queue = std::make_shared<RequestQueue>();
  return Attached{Control(queue, std::move(shared)), ControlClient(queue, ctx.repaint_signal())};
}

std::uint32_t Control::inject(std::vector<Batch> batches) {
  // Three batches give 4, and an empty list still gives 1.
  const auto count = static_cast<std::uint32_t>(batches.size()) + 1;
  auto lock = shared_->lock();
  if (!lock.poisoned()) {
    for (Batch& batch : batches) lock->queue.push_back(std::move(batch));
  }
  return count;
}

std::uint64_t Control::passes() const {
  auto lock = shared_->lock();
  return lock.poisoned() ? 0 : lock->passes;
}

namespace {

// The member `name` as [x, y]: its first two numbers, other elements skipped.
std::optional<ui::Vec2> point_param(const json::Value& params, std::string_view name) {
  const json::Value* member = params.is_object() ? params.get(name) : nullptr;
  if (member == nullptr || !member->is_array()) return std::nullopt;
  double xy[2] = {};
  std::size_t count = 0;
  for (const json::Value& e : *member->as_array()) {
    const auto d = e.is_number() ? e.as_f64() : std::nullopt;
    if (!d) continue;
    // Elements that are not numbers are passed over, but a third number refuses the point: [10,
    // null, 20] gives (10, 20), [10, 20, 30] gives nothing.
    if (count == 2) return std::nullopt;
    xy[count++] = *d;
  }
  if (count != 2) return std::nullopt;
  return ui::Vec2{static_cast<float>(xy[0]), static_cast<float>(xy[1])};
}

// A whole number written without sign, fraction or exponent: 0 is 1, more
// than 200 is 200; anything else 8.
std::uint64_t drag_steps(const json::Value& params) {
  const json::Value* steps = params.get("steps");
  if (steps == nullptr || !steps->is_integer()) return 8;
  const auto n = steps->as_u64();
  if (!n) return 8;
  return std::clamp<std::uint64_t>(*n, 1, 200);
}

json::Value point_value(ui::Vec2 p) { return json::Array{json::Value(p.x), json::Value(p.y)}; }

}  // namespace

// Every parameter is checked before anything is queued, so a refused drag leaves no half gesture
// behind.
Answer Control::drag(const json::Value& params) {
  const auto from = point_param(params, "from");
  if (!from) return answer::Now{std::unexpected(std::string("ui.drag: from must be [x, y] in points"))};
  const auto to = point_param(params, "to");
  if (!to) return answer::Now{std::unexpected(std::string("ui.drag: to must be [x, y] in points"))};
  const std::uint64_t steps = drag_steps(params);
  const auto mods = modifiers(params.get("modifiers"));
  if (!mods) return answer::Now{std::unexpected(mods.error())};
  const auto button = pointer_button(params, "ui.drag");
  if (!button) return answer::Now{std::unexpected(button.error())};

  std::vector<Batch> batches;
  // The three extra batches are the move to the start, the press and the release. The default of 8
  // steps makes 11 batches, so the answer waits for 12 passes.
  batches.reserve(steps + 3);
  batches.push_back({ui::event::PointerMoved{*from}});
  batches.push_back({ui::event::PointerButton{*from, *button, true, *mods}});
  for (std::uint64_t i = 1; i <= steps; ++i) {
    // drag_steps gives at least 1, so the division is defined. From (0, 0) to (80, 40) in 8 steps
    // the first move goes to (10, 5) and the last, with t = 1, to (80, 40).
    const float t = static_cast<float>(i) / static_cast<float>(steps);
    batches.push_back({ui::event::PointerMoved{{t * (to->x - from->x) + from->x, t * (to->y - from->y) + from->y}}});
  }
  batches.push_back({ui::event::PointerButton{*to, *button, false, *mods}});
  const std::uint32_t passes = inject(std::move(batches));
  return answer::AfterPasses{passes, json::Object{{"dragged", json::Array{point_value(*from), point_value(*to)}}}};
}

std::expected<ui::PointerButton, std::string> pointer_button(const json::Value& params, std::string_view method) {
  const json::Value* member = params.get("button");
  const std::string name = member != nullptr && member->is_string() ? *member->as_string() : "primary";
  if (name == "primary" || name == "left") return ui::PointerButton::Primary;
  if (name == "secondary" || name == "right") return ui::PointerButton::Secondary;
  if (name == "middle") return ui::PointerButton::Middle;
  return std::unexpected(
      fmt::format("{}: unknown button {} (primary, secondary, middle)", method, platform::quoted(name)));
}

std::expected<ui::Modifiers, std::string> modifiers(const json::Value* value) {
  ui::Modifiers m;
  if (value == nullptr || !value->is_array()) return m;
  for (const json::Value& e : *value->as_array()) {
    // An element that is not a string becomes an empty name, which matches nothing below and is
    // refused.
    const std::string_view name = e.is_string() ? std::string_view(*e.as_string()) : std::string_view();
    if (name == "command" || name == "cmd") {
      m.command = true;
      m.ctrl = true;
    } else if (name == "ctrl" || name == "control") {
      m.ctrl = true;
    } else if (name == "alt" || name == "option") {
      m.alt = true;
    } else if (name == "shift") {
      m.shift = true;
    } else if (name == "mac_cmd") {
      m.mac_cmd = true;
    } else {
      return std::unexpected(
          fmt::format("ui.key: unknown modifier {} (command, shift, alt, ctrl)", platform::quoted(name)));
    }
  }
  return m;
}

std::expected<void, std::string> only_params(const json::Value& params, std::string_view method,
                                             std::span<const std::string_view> allowed) {
  if (allowed.empty() && params.is_null()) return {};
  const json::Object* object = params.as_object();
  if (object == nullptr) return std::unexpected(fmt::format("{}: params must be an object", method));
  // Members are held in ascending byte order of their keys.
  for (const json::Member& member : *object) {
    // Because of that order, the unknown name reported is the lowest one, whatever the order in
    // the request: with "zoom" and "area" both unknown, it is "area".
    if (std::find(allowed.begin(), allowed.end(), member.key) == allowed.end()) {
      return std::unexpected(fmt::format("{}: unknown parameter {}", method, platform::quoted(member.key)));
    }
  }
  return {};
}

std::expected<ui::Rect, std::string> rect_param(const json::Value& value) {
  const std::string error = "region must be [x0, y0, x1, y1] in points";
  if (!value.is_array()) return std::unexpected(error);
  float v[4] = {};
  std::size_t count = 0;
  for (const json::Value& e : *value.as_array()) {
    const auto d = e.is_number() ? e.as_f64() : std::nullopt;
    if (!d) continue;
    if (count == 4) return std::unexpected(error);
    v[count++] = static_cast<float>(*d);
  }
  // The comparison is made on the floats, so two edges that differ only beyond float precision,
  // such as 16777216 and 16777217, count as an empty range. Swapped edges are refused, not
  // reordered.
  if (count != 4 || !(v[0] < v[2]) || !(v[1] < v[3])) return std::unexpected(error);
  return ui::Rect{{v[0], v[1]}, {v[2], v[3]}};
}

}  // namespace tavrel::control
