#include "mupdf_context.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

#include "render/fonts.h"

namespace tavrel::render::mupdf {
namespace {

thread_local ThreadContext this_thread;

void on_warning(void* user, const char* message) {
  auto* thread = static_cast<ThreadContext*>(user);
  if (!thread || !thread->settings || !thread->settings->warnings || !message) return;
  InterpreterWarning warning;
  // MuPDF's content interpreter gives up on a page after too many syntax
  // errors; that is the page's safety budget running out.
  warning.kind = std::strstr(message, "ignoring rest of page") ? InterpreterWarning::Kind::ContentPastBudget
                                                               : InterpreterWarning::Kind::Other;
  warning.message = message;
  try {
    (*thread->settings->warnings)(warning);
  } catch (...) {
    // A C callback: nothing may unwind into MuPDF.
  }
}

// Errors reach the caller as exceptions; MuPDF would print them too.
void on_error(void*, const char*) {}

// The font substitution wrapper: MuPDF asks it for a non-embedded font of a
// CID collection. Japanese (Adobe-Japan1) requests follow the Mincho rule;
// every other request, and every request without the substitution setting,
// is left to MuPDF's own resolution (returning null). No C++ object may be
// alive here while MuPDF runs: fz_new_font_from_memory can longjmp.
fz_font* load_cjk_font(fz_context* ctx, const char* name, int ordering, int serif) {
  if (ordering != FZ_ADOBE_JAPAN) return nullptr;
  const InterpreterSettings* settings = this_thread.settings;
  if (!settings || settings->fonts != FontResolver::JapaneseSubstitution) return nullptr;
  if (choose_japanese_font(name ? name : "", serif != 0) != FontChoice::BuiltinFace) return nullptr;
  const std::span<const std::uint8_t> face = builtin_face();
  if (face.empty() || face.size() > static_cast<std::size_t>(INT32_MAX)) return nullptr;
  return fz_new_font_from_memory(ctx, name, face.data(), static_cast<int>(face.size()), 0, 0);
}

// The lock behind each of MuPDF's lock numbers. The render threads take
// the glyph-cache and allocation locks several times for every glyph they
// draw, each time for a few hundred cycles. A sleeping mutex turns every
// collision into system calls and context switches that cost far more than
// the work it guards. This lock spins briefly first and sleeps only when
// the holder keeps it longer (FreeType rendering a new glyph, say).
class SpinThenWaitLock {
 public:
  void lock() {
    for (int i = 0; i < kSpins; ++i) {
      std::uint32_t expected = kFree;
      if (state_.load(std::memory_order_relaxed) == kFree &&
          state_.compare_exchange_weak(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed)) {
        return;
      }
      pause();
    }
    // From here on the state says that someone may sleep, so that the
    // holder wakes a sleeper when it lets go.
    while (state_.exchange(kHeldWithSleepers, std::memory_order_acquire) != kFree) {
      state_.wait(kHeldWithSleepers, std::memory_order_relaxed);
    }
  }

  void unlock() {
    if (state_.exchange(kFree, std::memory_order_release) == kHeldWithSleepers) state_.notify_one();
  }

 private:
  static constexpr std::uint32_t kFree = 0;
  static constexpr std::uint32_t kHeld = 1;
  static constexpr std::uint32_t kHeldWithSleepers = 2;
  static constexpr int kSpins = 200;

  static void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }

  std::atomic<std::uint32_t> state_{kFree};
};

void lock_mutex(void* user, int lock) { static_cast<SpinThenWaitLock*>(user)[lock].lock(); }
void unlock_mutex(void* user, int lock) { static_cast<SpinThenWaitLock*>(user)[lock].unlock(); }

// Never freed: threads that outlive static destruction may still use it.
fz_context* base_context() {
  static fz_context* const base = [] {
    auto* mutexes = new SpinThenWaitLock[FZ_LOCK_MAX];
    fz_locks_context locks{mutexes, &lock_mutex, &unlock_mutex};
    fz_context* ctx = fz_new_context(nullptr, &locks, FZ_STORE_DEFAULT);
    if (!ctx) throw std::bad_alloc();
    fz_set_warning_callback(ctx, &on_warning, nullptr);
    fz_set_error_callback(ctx, &on_error, nullptr);
    fz_install_load_system_font_funcs(ctx, nullptr, &load_cjk_font, nullptr);
    return ctx;
  }();
  return base;
}

}  // namespace

ThreadContext::~ThreadContext() {
  if (ctx) fz_drop_context(ctx);
}

ThreadContext& thread_context() {
  if (!this_thread.ctx) {
    fz_context* ctx = fz_clone_context(base_context());
    if (!ctx) throw std::bad_alloc();
    fz_set_warning_callback(ctx, &on_warning, &this_thread);
    fz_set_error_callback(ctx, &on_error, nullptr);
    this_thread.ctx = ctx;
  }
  return this_thread;
}

fz_context* new_private_context(std::size_t store_bytes) {
  fz_context* ctx = fz_new_context(nullptr, nullptr, store_bytes);
  if (!ctx) return nullptr;
  fz_set_warning_callback(ctx, &on_warning, nullptr);
  fz_set_error_callback(ctx, &on_error, nullptr);
  fz_install_load_system_font_funcs(ctx, nullptr, &load_cjk_font, nullptr);
  return ctx;
}

ActiveSettings::ActiveSettings(ThreadContext& thread, const InterpreterSettings& settings)
    : thread_(thread), previous_(thread.settings) {
  fz_flush_warnings(thread_.ctx);
  thread_.settings = &settings;
}

void ActiveSettings::also(fz_context* private_ctx) {
  if (private_ || !private_ctx || private_ctx == thread_.ctx) return;
  private_ = private_ctx;
  fz_flush_warnings(private_);
  fz_set_warning_callback(private_, &on_warning, &thread_);
}

ActiveSettings::~ActiveSettings() {
  if (private_) {
    fz_flush_warnings(private_);
    fz_set_warning_callback(private_, &on_warning, nullptr);
  }
  fz_flush_warnings(thread_.ctx);
  thread_.settings = previous_;
}

}  // namespace tavrel::render::mupdf
