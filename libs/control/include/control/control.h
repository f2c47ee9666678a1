// The control channel inside the window: the plug-in that feeds injected
// input into the GUI one batch per pass and counts the passes, the `Control`
// that the application keeps and runs once a frame, and the methods it
// answers. Everything here runs on the UI thread.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "control/endpoint.h"
#include "json/value.h"
#include "platform/guarded.h"
#include "ui/context.h"

namespace tavrel::control {

// Input events delivered together, in one pass.
using Batch = std::vector<ui::Event>;

// What the control's plug-in and the `Control` share.
struct Shared {
  // The latest accessibility tree: its root, focus and nodes.
  std::optional<std::uint64_t> root;
  std::optional<std::uint64_t> focus;
  std::map<std::uint64_t, ui::AccessNode> nodes;
  // Those nodes as the pass listed them: a pass that lists the same is
  // not taken apart again (a form being prepared lists thousands).
  std::vector<ui::AccessNode> listed;
  // Batches waiting for their pass.
  std::deque<Batch> queue;
  // Passes whose output the plug-in has seen.
  std::uint64_t passes = 0;
  // The last pass whose tree differed from the one before it.
  std::uint64_t tree_changed_at = 0;
  // The seconds the window spent inside its passes, counted as each pass
  // ends, and when the pass under way began: a wait that a pass took up is
  // the window being busy, not the window not being drawn.
  double pass_seconds = 0;
  double pass_began = 0;
  bool in_pass = false;
  // The clock of both (the `Control`'s).
  std::function<double()> clock;
};
using SharedState = platform::Guarded<Shared>;

// Appends one waiting batch to each pass's input, after the window's own
// events, and keeps the tree of each pass.
class ControlPlugin : public ui::Plugin {
 public:
  explicit ControlPlugin(std::shared_ptr<SharedState> shared) : shared_(std::move(shared)) {}
  std::string_view debug_name() const override { return "tavrel-control"; }
  void input_hook(ui::Context& ctx, ui::RawInput& input) override;
  void output_hook(ui::Context& ctx, const ui::FrameOutput& output) override;

 private:
  std::shared_ptr<SharedState> shared_;
};

// What running one method gives.
namespace answer {
// Sent at once.
struct Now {
  Reply result;
};
// Sent once the GUI has run `passes` more passes.
struct AfterPasses {
  std::uint32_t passes = 0;
  json::Value value;
};
// A picture of the window, or of the region (in points), once it is taken.
struct Screenshot {
  std::optional<ui::Rect> region;
};
}  // namespace answer
using Answer = std::variant<answer::Now, answer::AfterPasses, answer::Screenshot>;

// A request whose answer waits for the GUI.
struct Pending {
  struct Input {
    std::uint64_t target = 0;
    json::Value value;
  };
  struct Shot {
    std::uint64_t id = 0;
    std::optional<ui::Rect> region;
  };
  // "ui.inspect" or "ui.state" asked after a method that changes the
  // window: run once a pass from `target` on has drawn a tree like the one
  // before it, or at the latest at pass `limit`.
  struct Read {
    std::string method;
    json::Value params;
    std::uint64_t target = 0;
    std::uint64_t limit = 0;
  };
  ReplySender reply;
  // When the request was handled, in seconds of the control's clock, and
  // the window's seconds in its passes by then.
  double asked = 0;
  double busy_at = 0;
  std::variant<Input, Shot, Read> kind;
};

// The application's operations that the channel reaches. Each runs on the
// UI thread with the application borrowed for the call.
class Host {
 public:
  virtual ~Host() = default;
  // The report of what the window shows (without "window"); reads only.
  virtual json::Value state() const = 0;
  // Runs one command of the command table as if the user chose it:
  // {"ran": id}, or why it did not run.
  virtual Reply command(std::string_view id) = 0;
  // {"commands": [...]}: every command with its enablement now.
  virtual json::Value commands() const = 0;
  // Sets one named option: {"set": name, "value": value}, or the option's
  // error text.
  virtual Reply set(std::string_view name, std::string_view value) = 0;
  // Opens a file in a tab: {"opened": path, "password_prompt": bool}, or why
  // not.
  virtual Reply open(std::string_view path) = 0;
  // Closes the window (true), or raises the unsaved-changes prompt (false).
  virtual bool quit(ui::Context& ctx) = 0;
  // One layout operation on the panel workspace, or its reset.
  virtual Reply dock(bool reset, const json::Value& params) = 0;
};

// A widget id of a request: a JSON integer that is not negative, or a text
// of decimal digits with an optional leading "+" that fits in 64 bits.
std::optional<std::uint64_t> widget_id(const json::Value& value);

// How long an answer waits for the window to draw.
inline constexpr double kWindowWaitSeconds = 5.0;
// How many passes a read after a change waits at most for the window's
// tree to stop changing (an animation never does).
inline constexpr std::uint64_t kSettlePasses = 30;

class Control {
 public:
  Control(std::shared_ptr<RequestQueue> requests, std::shared_ptr<SharedState> shared);
  Control(Control&&) noexcept = default;
  Control& operator=(Control&&) noexcept;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;
  // Closes the queue: later requests are answered "the app has closed".
  ~Control();

  // The frame step: settles the answers that waited for passes or
  // screenshots (or for longer than 5 s), then runs every queued request.
  void handle(Host& host, ui::Context& ctx);
  // Runs one method.
  Answer run(Host& host, ui::Context& ctx, std::string_view method, const json::Value& params);

  // Queues the batches behind those still waiting; the passes to wait for:
  // one per batch and one more.
  std::uint32_t inject(std::vector<Batch> batches);
  // Passes so far (0 when the shared state is poisoned).
  std::uint64_t passes() const;
  // "ui.drag": from, to, steps, modifiers and button read, the drag
  // injected one event a pass.
  Answer drag(const json::Value& params);

  const std::shared_ptr<SharedState>& shared() const { return shared_; }
  const std::vector<Pending>& pending() const { return pending_; }
  // The clock of the waits and of the passes, in seconds (tests give their
  // own).
  void set_clock(std::function<double()> clock);
  // The seconds the window has spent inside its passes, the one under way
  // included.
  double busy_seconds() const;

 private:
  void settle(Host& host, ui::Context& ctx);
  void park(ui::Context& ctx, ReplySender reply, Answer answer);
  // Runs a read now, or parks it until the window has drawn what the
  // methods before it changed.
  void read(Host& host, ui::Context& ctx, ControlRequest& request);
  // The widget methods over the latest accessibility tree.
  Answer inspect(const json::Value& params);
  Answer click(const json::Value& params);
  Answer focus(const json::Value& params);

  std::shared_ptr<RequestQueue> requests_;
  std::vector<Pending> pending_;
  std::shared_ptr<SharedState> shared_;
  std::uint64_t next_screenshot_ = 1;
  std::function<double()> clock_;
  // The pass from which the window shows what the methods run so far did;
  // none once a read has seen it.
  std::optional<std::uint64_t> unsettled_;
};

struct Attached {
  Control control;
  ControlClient client;
};

// Registers the plug-in on the context, switches its accessibility tree on
// and makes the request queue: the `Control` for the application and the
// client for the endpoint.
Attached attach(ui::Context& ctx);

// The "button" of the params ("primary" when absent or not a string):
// primary or left, secondary or right, middle.
std::expected<ui::PointerButton, std::string> pointer_button(const json::Value& params, std::string_view method);
// The "modifiers" array (none when absent or not an array).
std::expected<ui::Modifiers, std::string> modifiers(const json::Value* value);
// Params that may only hold the allowed names (null too when none are).
std::expected<void, std::string> only_params(const json::Value& params, std::string_view method,
                                             std::span<const std::string_view> allowed);
// [x0, y0, x1, y1] in points, a non-empty range.
std::expected<ui::Rect, std::string> rect_param(const json::Value& value);
// The answer to "ui.screenshot" from the delivered image (premultiplied
// RGBA) at `pixels_per_point`: the region's pixels in straight alpha as a
// PNG in Base64, with its size.
Reply screenshot_reply(const ui::ColorImage& image, std::optional<ui::Rect> region, float pixels_per_point);

}  // namespace tavrel::control
