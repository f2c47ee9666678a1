#include "mupdf_context.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>
#include <utility>

#include "platform/memory.h"
#include "render/fonts.h"

namespace tavrel::render {
namespace {

// The environment's bound, read once; the default when unset or unusable.
std::uint64_t configured_bound() {
  const char* text = std::getenv("TAVREL_RENDER_MEMORY_MIB");
  if (!text) return kDefaultMemoryBound;
  const std::string_view value(text);
  std::uint64_t mib = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), mib);
  if (error != std::errc() || end != value.data() + value.size() || mib == 0 ||
      mib > std::numeric_limits<std::uint64_t>::max() >> 21) {
    return kDefaultMemoryBound;
  }
  return mib << 20;
}

std::atomic<std::uint64_t>& bound_setting() {
  static std::atomic<std::uint64_t> bound{configured_bound()};
  return bound;
}

}  // namespace

std::uint64_t memory_bound() { return bound_setting().load(std::memory_order_relaxed); }

void set_memory_bound(std::uint64_t bytes) {
  bound_setting().store(bytes ? bytes : configured_bound(), std::memory_order_relaxed);
}

std::string bound_text(std::uint64_t bytes) {
  constexpr std::uint64_t kMib = std::uint64_t{1} << 20;
  constexpr std::uint64_t kGib = std::uint64_t{1} << 30;
  if (bytes >= kGib && bytes % kGib == 0) return fmt::format("{} GiB", bytes / kGib);
  if (bytes >= kMib && bytes % kMib == 0) return fmt::format("{} MiB", bytes / kMib);
  return fmt::format("{} bytes", bytes);
}

MemoryLimitExceeded::MemoryLimitExceeded(std::uint64_t bound)
    : std::runtime_error(fmt::format("more than {} of memory was needed", bound_text(bound))), bound_(bound) {}

}  // namespace tavrel::render

namespace tavrel::render::mupdf {
namespace {

// --- Memory accounts ---
//
// Each block carries a header naming the account it was charged to, so that
// a block freed through another context (a document parsed by one thread
// and dropped by another) is credited to the right one. An account lives
// while its context does or any of its blocks does: `state` holds the live
// bytes plus kAlive while the context exists, and whoever brings it to zero
// frees the account.
struct Account {
  static constexpr std::uint64_t kAlive = std::uint64_t{1} << 62;
  std::atomic<std::uint64_t> state{kAlive};
};

struct alignas(16) Header {
  std::size_t size;
  Account* account;
};
static_assert(sizeof(Header) == 16);

// The bound of the last allocation refused on this thread; 0 when none.
thread_local std::uint64_t t_refused = 0;

void credit(Account* account, std::size_t size) {
  if (account->state.fetch_sub(size, std::memory_order_acq_rel) == size) delete account;
}

// Charges `size` more bytes to a living account; false (and nothing
// charged) when that would pass the bound.
bool charge(Account* account, std::size_t size) {
  const std::uint64_t bound = memory_bound();
  if (size > bound) {
    t_refused = bound;
    return false;
  }
  const std::uint64_t now = account->state.fetch_add(size, std::memory_order_relaxed) + size;
  if (now - Account::kAlive > bound) {
    account->state.fetch_sub(size, std::memory_order_relaxed);
    t_refused = bound;
    return false;
  }
  return true;
}

Header* header_of(void* block) { return static_cast<Header*>(block) - 1; }

void* counted_malloc(void* user, std::size_t size) {
  auto* account = static_cast<Account*>(user);
  if (size > std::numeric_limits<std::size_t>::max() - sizeof(Header) || !charge(account, size)) return nullptr;
  void* raw = std::malloc(size + sizeof(Header));
  if (!raw) {
    credit(account, size);
    return nullptr;
  }
  // A block of several mebibytes (a group or mask the size of the page)
  // is cleared or filled at once: in 4 KiB pages a page-sized group at
  // 150 dpi cost 1,500 faults more, 5-7 % of a one-page render's processor
  // time.
  constexpr std::size_t kLarge = std::size_t{4} << 20;
  if (size >= kLarge) platform::ask_large_pages(raw, static_cast<char*>(raw) + size + sizeof(Header));
  auto* header = new (raw) Header{size, account};
  return header + 1;
}

void counted_free(void*, void* block) {
  if (!block) return;
  Header* header = header_of(block);
  Account* account = header->account;
  const std::size_t size = header->size;
  std::free(header);
  credit(account, size);
}

void* counted_realloc(void* user, void* block, std::size_t size) {
  if (!block) return counted_malloc(user, size);
  if (size == 0) {
    counted_free(user, block);
    return nullptr;
  }
  auto* account = static_cast<Account*>(user);
  Header* header = header_of(block);
  const std::size_t old = header->size;
  if (header->account != account) {
    // Charged elsewhere: the new block belongs to this context.
    void* moved = counted_malloc(user, size);
    if (!moved) return nullptr;
    std::memcpy(moved, block, std::min(old, size));
    counted_free(user, block);
    return moved;
  }
  if (size > std::numeric_limits<std::size_t>::max() - sizeof(Header)) return nullptr;
  if (size > old && !charge(account, size - old)) return nullptr;
  void* raw = std::realloc(header, size + sizeof(Header));
  if (!raw) {
    if (size > old) credit(account, size - old);
    return nullptr;
  }
  header = static_cast<Header*>(raw);
  header->size = size;
  // The context is alive (it is allocating), so this never frees the account.
  if (size < old) credit(account, old - size);
  return header + 1;
}

fz_alloc_context new_allocator() { return {new Account, &counted_malloc, &counted_realloc, &counted_free}; }

// Drops a context and the context's hold on its account.
void drop_counted(fz_context* ctx) {
  if (!ctx) return;
  auto* account = static_cast<Account*>(ctx->alloc.user);
  fz_drop_context(ctx);
  credit(account, Account::kAlive);
}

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
//
// The holder may take it again: MuPDF's store compares keys with the
// allocation lock held, and comparing a key can read its document's cross-
// reference table, which may allocate and so take the same lock. A plain
// lock leaves that thread, and every thread after it, waiting for ever.
class SpinThenWaitLock {
 public:
  void lock() {
    // Only this thread ever writes its own mark here.
    if (owner_.load(std::memory_order_relaxed) == &this_thread_mark) {
      ++depth_;
      return;
    }
    acquire();
    owner_.store(&this_thread_mark, std::memory_order_relaxed);
  }

  void unlock() {
    if (depth_ > 0) {
      --depth_;
      return;
    }
    owner_.store(nullptr, std::memory_order_relaxed);
    if (state_.exchange(kFree, std::memory_order_release) == kHeldWithSleepers) state_.notify_one();
  }

 private:
  void acquire() {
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

  static constexpr std::uint32_t kFree = 0;
  static constexpr std::uint32_t kHeld = 1;
  static constexpr std::uint32_t kHeldWithSleepers = 2;
  static constexpr int kSpins = 200;

  static void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }

  static inline thread_local char this_thread_mark = 0;

  std::atomic<std::uint32_t> state_{kFree};
  std::atomic<char*> owner_{nullptr};
  // How many times the holder took it again; only the holder touches it.
  int depth_ = 0;
};

void lock_mutex(void* user, int lock) { static_cast<SpinThenWaitLock*>(user)[lock].lock(); }
void unlock_mutex(void* user, int lock) { static_cast<SpinThenWaitLock*>(user)[lock].unlock(); }

// A context with the program's allocator and callbacks; null when MuPDF
// cannot make one.
fz_context* new_context(const fz_locks_context* locks, std::size_t store_bytes) {
  const fz_alloc_context alloc = new_allocator();
  fz_context* ctx = fz_new_context(&alloc, locks, store_bytes);
  if (!ctx) {
    credit(static_cast<Account*>(alloc.user), Account::kAlive);
    return nullptr;
  }
  fz_set_warning_callback(ctx, &on_warning, nullptr);
  fz_set_error_callback(ctx, &on_error, nullptr);
  fz_install_load_system_font_funcs(ctx, nullptr, &load_cjk_font, nullptr);
  return ctx;
}

}  // namespace

ThreadContext& thread_context() { return this_thread; }

struct DocumentContexts::Locks {
  SpinThenWaitLock at[FZ_LOCK_MAX];
};

DocumentContexts::DocumentContexts(std::size_t store_bytes) : locks_(std::make_unique<Locks>()) {
  const fz_locks_context locks{locks_->at, &lock_mutex, &unlock_mutex};
  base_ = new_context(&locks, store_bytes);
  if (!base_) throw std::bad_alloc();
}

DocumentContexts::~DocumentContexts() {
  // Every lease has ended: whoever held one held the contexts too.
  idle_.with([](std::vector<fz_context*>& idle) {
    for (fz_context* clone : idle) drop_counted(clone);
    idle.clear();
  });
  drop_counted(base_);
}

DocumentContexts::Lease::Lease(DocumentContexts& contexts)
    : contexts_(contexts), ctx_(contexts.idle_.with([&](std::vector<fz_context*>& idle) -> fz_context* {
        if (!idle.empty()) {
          fz_context* clone = idle.back();
          idle.pop_back();
          return clone;
        }
        // Cloned under the lock: the base is never used by two threads.
        auto* account = new (std::nothrow) Account;
        if (!account) return nullptr;
        fz_context* clone = fz_clone_context(contexts.base_);
        if (!clone) {
          delete account;
          return nullptr;
        }
        // A clone shares the base's allocator; its work is counted on an
        // account of its own.
        clone->alloc.user = account;
        fz_set_error_callback(clone, &on_error, nullptr);
        return clone;
      })) {
  if (!ctx_) throw std::bad_alloc();
  fz_set_warning_callback(ctx_, &on_warning, &this_thread);
}

DocumentContexts::Lease::~Lease() {
  fz_flush_warnings(ctx_);
  fz_set_warning_callback(ctx_, &on_warning, nullptr);
  auto idle = contexts_.idle_.lock();
  try {
    idle->push_back(ctx_);
  } catch (...) {
    drop_counted(ctx_);
  }
}

fz_context* new_private_context(std::size_t store_bytes) { return new_context(nullptr, store_bytes); }

void drop_private_context(fz_context* ctx) { drop_counted(ctx); }

void let_go_of_kept(fz_context* ctx) {
  fz_try(ctx) {
    fz_empty_store(ctx);
    fz_purge_glyph_cache(ctx);
  }
  fz_catch(ctx) {}
}

std::uint64_t charged_bytes(fz_context* ctx) {
  return static_cast<Account*>(ctx->alloc.user)->state.load(std::memory_order_relaxed) - Account::kAlive;
}

MemoryWatch::MemoryWatch() : outer_(std::exchange(t_refused, 0)) {}

MemoryWatch::~MemoryWatch() {
  // An enclosing watch sees what this one saw.
  if (t_refused == 0) t_refused = outer_;
}

std::uint64_t MemoryWatch::refused() const { return t_refused; }

void MemoryWatch::check() const {
  if (t_refused != 0) throw MemoryLimitExceeded(t_refused);
}

ActiveSettings::ActiveSettings(ThreadContext& thread, const InterpreterSettings& settings)
    : thread_(thread), previous_(thread.settings) {
  thread_.settings = &settings;
}

void ActiveSettings::also(fz_context* private_ctx) {
  if (private_ || !private_ctx) return;
  private_ = private_ctx;
  fz_flush_warnings(private_);
  fz_set_warning_callback(private_, &on_warning, &thread_);
}

ActiveSettings::~ActiveSettings() {
  if (private_) {
    fz_flush_warnings(private_);
    fz_set_warning_callback(private_, &on_warning, nullptr);
  }
  thread_.settings = previous_;
}

}  // namespace tavrel::render::mupdf
