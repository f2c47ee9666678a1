#include "mupdf_context.h"

#include <cstring>
#include <mutex>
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

void lock_mutex(void* user, int lock) { static_cast<std::mutex*>(user)[lock].lock(); }
void unlock_mutex(void* user, int lock) { static_cast<std::mutex*>(user)[lock].unlock(); }

// Never freed: threads that outlive static destruction may still use it.
fz_context* base_context() {
  static fz_context* const base = [] {
    auto* mutexes = new std::mutex[FZ_LOCK_MAX];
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

ActiveSettings::ActiveSettings(ThreadContext& thread, const InterpreterSettings& settings)
    : thread_(thread), previous_(thread.settings) {
  fz_flush_warnings(thread_.ctx);
  thread_.settings = &settings;
}

ActiveSettings::~ActiveSettings() {
  fz_flush_warnings(thread_.ctx);
  thread_.settings = previous_;
}

}  // namespace tavrel::render::mupdf
