#include "control.h"

#include <js/GCAPI.h>
#include <js/Interrupt.h>
#include <js/MemoryCallbacks.h>
#include <js/MemoryMetrics.h>
#include <js/SavedFrameAPI.h>
#include <js/Stack.h>
#include <jsapi.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>

#include "context.h"
#include "platform/guarded.h"
#include "platform/thread.h"

namespace tavrel::js::detail {
namespace {

// Below this many stack bytes per allowed level no exact count is made: every
// script frame the engine builds takes more, so a shallower stack cannot hold
// too many frames. The engine's inlined frames take less; they are counted
// exactly once the gate is passed.
constexpr std::uintptr_t kGateBytesPerLevel = 32;

// Longer limits are taken as this: the clock's arithmetic stays in range.
constexpr auto kLongestTime = std::chrono::hours(24 * 365);

std::uintptr_t stack_position() { return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)); }

std::size_t malloc_size_of(const void* p) { return malloc_usable_size(const_cast<void*>(p)); }

// The engine's measuring walk asks embedders about their own object data;
// runs keep none in engine objects.
class NoPrivateData : public JS::ObjectPrivateVisitor {
 public:
  NoPrivateData() : ObjectPrivateVisitor([](JSObject*, nsISupports**) { return false; }) {}
  std::size_t sizeOfIncludingThis(nsISupports*) override { return 0; }
};

void out_of_memory(JSContext*, void* control) { static_cast<RunControl*>(control)->stop(Error::Kind::MemoryLimit); }

// One thread stops each run at its deadline, also inside a long regular
// expression, which only an urgent interrupt reaches. It serves every run
// under way and waits a moment after the last of them for the next (a batch
// of short runs would otherwise start and wait out a thread for each), then
// ends by itself.
constexpr auto kClockIdle = std::chrono::milliseconds(250);

class Clock {
 public:
  static Clock& instance() {
    // Never destroyed: a run may end while the process exits.
    static Clock* clock = new Clock;
    return *clock;
  }

  std::expected<void, std::string> add(RunControl* run, std::chrono::steady_clock::time_point deadline) {
    {
      auto state = state_.lock();
      if (!state->thread) {
        auto thread = platform::Thread::spawn("tavrel-js-clock", [this] { loop(); });
        if (!thread) return std::unexpected(thread.error().display());
        state->thread.emplace(std::move(*thread));
      }
      state->runs.emplace(deadline, run);
      ++state->users;
    }
    wake_.notify_all();
    return {};
  }

  // Once this returns, the clock no longer reaches `run`.
  void remove(RunControl* run) {
    {
      auto state = state_.lock();
      std::erase_if(state->runs, [run](const auto& entry) { return entry.second == run; });
      if (--state->users == 0) state->idle_since = std::chrono::steady_clock::now();
    }
    wake_.notify_all();
  }

 private:
  struct State {
    std::multimap<std::chrono::steady_clock::time_point, RunControl*> runs;
    // Runs added and not yet removed (the clock drops a run from `runs`
    // when it stops it).
    std::size_t users = 0;
    std::chrono::steady_clock::time_point idle_since;
    std::optional<platform::Thread> thread;
  };

  void loop() {
    std::optional<platform::Thread> self;
    {
      auto state = state_.lock();
      for (;;) {
        const auto now = std::chrono::steady_clock::now();
        while (!state->runs.empty() && state->runs.begin()->first <= now) {
          state->runs.begin()->second->stop(Error::Kind::TimeLimit);
          state->runs.erase(state->runs.begin());
        }
        if (state->users == 0) {
          if (now - state->idle_since >= kClockIdle) {
            // Let go of itself: the next run starts another.
            self = std::move(state->thread);
            state->thread.reset();
            break;
          }
          state.wait_for(wake_, state->idle_since + kClockIdle - now);
          continue;
        }
        state.wait_for(wake_, state->runs.empty() ? std::chrono::hours(1) : state->runs.begin()->first - now);
      }
    }
  }

  platform::Guarded<State> state_;
  std::condition_variable wake_;
};

}  // namespace

RunControl::RunControl(JSContext* cx, const Limits& limits) : cx_(cx), limits_(limits) {
  JS::SetOutOfMemoryCallback(cx, out_of_memory, this);
  measured_after_gc_ = JS_GetGCParameter(cx, JSGC_MAJOR_GC_NUMBER);
  if (limits_.cancel) {
    limits_.cancel->runs_.lock()->push_back(this);
    attached_to_cancel_ = true;
    if (limits_.cancel->requested()) stop(Error::Kind::Cancelled);
  }
}

RunControl::~RunControl() {
  if (attached_to_cancel_) {
    auto runs = limits_.cancel->runs_.lock();
    std::erase(*runs, this);
  }
  if (on_clock_) Clock::instance().remove(this);
  JS::SetOutOfMemoryCallback(cx_, nullptr, nullptr);
}

std::expected<void, std::string> RunControl::start() {
  const auto limit = std::min<std::chrono::nanoseconds>(limits_.time, kLongestTime);
  if (auto added = Clock::instance().add(this, std::chrono::steady_clock::now() + limit); !added)
    return std::unexpected(added.error());
  on_clock_ = true;
  JS_RequestInterruptCallbackCanWait(cx_);
  return {};
}

void RunControl::mark_stack_base() {
  const std::uintptr_t base = stack_position();
  const std::uintptr_t room =
      static_cast<std::uintptr_t>(std::min<std::uint64_t>(limits_.recursion, 1u << 24)) * kGateBytesPerLevel;
  gate_ = base > room ? base - room : 0;
  counted_at_ = 0;
}

void RunControl::stop(Error::Kind why) {
  int running = 0;
  stopped_.compare_exchange_strong(running, static_cast<int>(why) + 1);
  // Urgent: a running regular expression only gives way to this kind.
  JS_RequestInterruptCallback(cx_);
}

std::optional<Error::Kind> RunControl::stopped() const {
  const int value = stopped_.load();
  if (value == 0) return std::nullopt;
  return static_cast<Error::Kind>(value - 1);
}

bool RunControl::on_interrupt(JSContext* cx) {
  ContextData* data = context_data(cx);
  if (data == nullptr || data->control == nullptr) return true;
  return data->control->check(cx);
}

bool RunControl::check(JSContext* cx) {
  if (stopped_.load() != 0) return false;
  if (++count_ > limits_.loops) {
    stop(Error::Kind::LoopLimit);
    return false;
  }
  const std::uintptr_t position = stack_position();
  if (position < gate_) {
    // A loop at one depth comes back at the same position: one count serves.
    if (position != counted_at_) {
      counted_at_ = position;
      counted_depth_ = script_depth(cx);
    }
    if (counted_depth_ > limits_.recursion) {
      stop(Error::Kind::DepthLimit);
      return false;
    }
  }
  // The engine's memory outside its object heap (string characters, array
  // elements) is measured after each full collection, which the engine runs
  // as that memory grows; the object heap itself is capped by the engine.
  const std::uint32_t collections = JS_GetGCParameter(cx, JSGC_MAJOR_GC_NUMBER);
  if (collections != measured_after_gc_) {
    measured_after_gc_ = collections;
    if (memory_in_use(cx) > limits_.memory) {
      stop(Error::Kind::MemoryLimit);
      return false;
    }
  }
  // Not urgent, so that regular expressions run on undisturbed.
  JS_RequestInterruptCallbackCanWait(cx);
  return true;
}

std::uint64_t RunControl::script_depth(JSContext* cx) {
  JS::RootedObject stack(cx);
  if (!JS::CaptureCurrentStack(cx, &stack)) {
    JS_ClearPendingException(cx);
    return counted_depth_;
  }
  if (!stack) return 0;
  // The engine's own library functions (the callers of callbacks in map,
  // sort and the like) are not the script's nesting: each step goes to the
  // next frame of script code, the first counting for the youngest one.
  JS::RootedObject frame(cx, stack);
  std::uint64_t depth = 0;
  while (frame) {
    ++depth;
    JS::RootedObject parent(cx);
    if (JS::GetSavedFrameParent(cx, nullptr, frame, &parent, JS::SavedFrameSelfHosted::Exclude) !=
        JS::SavedFrameResult::Ok)
      break;
    frame = parent;
  }
  return depth;
}

std::uint64_t RunControl::memory_in_use(JSContext* cx) {
  JS::RootedObject global(cx, JS::CurrentGlobalOrNull(cx));
  if (!global) return 0;
  JS::TabSizes sizes;
  NoPrivateData visitor;
  if (!JS::AddSizeOfTab(cx, global, malloc_size_of, &visitor, &sizes)) {
    JS_ClearPendingException(cx);
    return 0;
  }
  return sizes.objects_ + sizes.strings_ + sizes.private_ + sizes.other_;
}

}  // namespace tavrel::js::detail
