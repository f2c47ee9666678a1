#include "engine.h"

#include <js/BuildId.h>
#include <js/ContextOptions.h>
#include <js/Initialization.h>
#include <js/Stack.h>
#include <jsapi.h>
#include <jsfriendapi.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "control.h"

namespace tavrel::js::detail {
namespace {

// Room left between the quota and the end of the stack for the engine's own
// native frames that run after a failed check, and for ours.
constexpr std::size_t kStackMargin = std::size_t{1} << 20;

struct Engine {
  std::string failure;
  std::atomic<bool> started{false};
  // The built-in library compiled once; every context decodes it.
  std::vector<std::uint8_t> self_hosted;
};

// Contexts alive now: the engine is shut down at exit only when none is.
std::atomic<int> live_contexts{0};

Engine& engine();

Engine& engine() {
  // Never destroyed: runs may still end while the process exits.
  static Engine* instance = new Engine;
  return *instance;
}

bool keep_self_hosted(JSContext*, JS::SelfHostedCache cache) {
  engine().self_hosted.assign(cache.begin(), cache.end());
  return true;
}

void start() {
  Engine& e = engine();
  // A program that links this library and also loads the script module has
  // two copies of it over one SpiderMonkey, which may be started only once:
  // the copy that starts it is the one that shuts it down.
  const bool started_here = !JS_IsInitialized();
  if (started_here && !JS_Init()) {
    e.failure = "the JavaScript engine failed to initialise";
    return;
  }
  // The compiled built-in library is keyed by the build; one build runs here.
  JS::SetProcessBuildIdOp([](JS::BuildIdCharVector* id) { return id->append("tavrel-js-102", 13); });
  JSContext* cx = JS_NewContext(JS::DefaultHeapMaxBytes);
  if (cx == nullptr) {
    e.failure = "the JavaScript engine could not create a context";
    return;
  }
  if (!JS::InitSelfHostedCode(cx, nullptr, keep_self_hosted)) e.failure = "the JavaScript built-ins failed to load";
  JS_DestroyContext(cx);
  // Only the copy that started the engine shuts it down; every copy waits
  // for its workers at exit.
  if (started_here) e.started.store(true);
  at_exit_after_workers([] {
    if (engine().started.load() && live_contexts.load() == 0) JS_ShutDown();
  });
}

std::size_t stack_size_of_this_thread() {
  pthread_attr_t attributes;
  std::size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    pthread_attr_getstacksize(&attributes, &size);
    pthread_attr_destroy(&attributes);
  }
  return size;
}

}  // namespace

std::expected<void, std::string> start_engine() {
  static std::once_flag once;
  std::call_once(once, start);
  if (!engine().failure.empty()) return std::unexpected(engine().failure);
  return {};
}

std::expected<JSContext*, std::string> new_context(std::uint64_t heap_bytes) {
  if (auto started = start_engine(); !started) return std::unexpected(started.error());
  const auto capped = static_cast<std::uint32_t>(std::min<std::uint64_t>(heap_bytes, UINT32_MAX));
  JSContext* cx = JS_NewContext(capped);
  if (cx == nullptr) return std::unexpected(std::string("the JavaScript engine could not create a context"));
  ++live_contexts;
  const std::size_t stack = stack_size_of_this_thread();
  JS_SetNativeStackQuota(cx, stack > 2 * kStackMargin ? stack - kStackMargin : stack / 2);
  // Once for the context's life: every run's control answers through it.
  JS_AddInterruptCallback(cx, &RunControl::on_interrupt);
  // Form scripts need neither WebAssembly nor its compilers.
  JS::ContextOptionsRef(cx).setWasm(false);
  // Promise reactions are queued but never run, like the host's timers: a
  // run ends when its scripts end.
  if (!::js::UseInternalJobQueues(cx)) {
    destroy_context(cx);
    return std::unexpected(std::string("the JavaScript engine could not create a context"));
  }
  const auto& cache = engine().self_hosted;
  if (!JS::InitSelfHostedCode(cx, JS::SelfHostedCache(cache.data(), cache.size()))) {
    destroy_context(cx);
    return std::unexpected(std::string("the JavaScript built-ins failed to load"));
  }
  return cx;
}

JSObject* new_global(JSContext* cx, const JSClass* global_class) {
  static const JSClass kGlobalClass = {"global", JSCLASS_GLOBAL_FLAGS, &JS::DefaultGlobalClassOps};
  JS::RealmOptions realm_options;
  return JS_NewGlobalObject(cx, global_class ? global_class : &kGlobalClass, nullptr, JS::FireOnNewGlobalHook,
                            realm_options);
}

void destroy_context(JSContext* cx) {
  JS_DestroyContext(cx);
  --live_contexts;
}

}  // namespace tavrel::js::detail
