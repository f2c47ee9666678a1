// MuPDF contexts: one base context with locking callbacks, and one clone per
// thread that uses MuPDF. Only the adapter includes this header.
//
// MuPDF reports errors with setjmp/longjmp (fz_try). Functions that use
// fz_try create every C++ object before the fz_try, call only C inside it,
// mark the pointers they change there with fz_var, and turn a caught error
// into a C++ exception after the block.
#pragma once

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <stdexcept>
#include <string>
#include <type_traits>

#include "render/interpreter.h"

namespace tavrel::render::mupdf {

struct ThreadContext {
  fz_context* ctx = nullptr;
  // The settings of the operation running on this thread: the warning sink
  // and the font resolver read them from MuPDF's callbacks.
  const InterpreterSettings* settings = nullptr;

  ThreadContext() = default;
  ThreadContext(const ThreadContext&) = delete;
  ThreadContext& operator=(const ThreadContext&) = delete;
  ~ThreadContext();
};

// This thread's context, cloned from the base context on first use.
// Throws std::bad_alloc when MuPDF cannot make one.
ThreadContext& thread_context();

// A context of its own, not a clone of the base: its own store (of at most
// `store_bytes`), glyph cache and fonts, and no locks. Nothing made in it is
// shared with any other context, so a thread drawing with it never waits
// for another thread; it must be used by one thread at a time. Null when
// MuPDF cannot make one. Freed with drop_private_context.
fz_context* new_private_context(std::size_t store_bytes);
void drop_private_context(fz_context* ctx);

// Every context allocates through a memory account of its own, which
// refuses an allocation that would take the context past memory_bound().
// A watch notes whether an allocation made on this thread was refused
// while it lived (MuPDF turns a refusal into an error it may catch and go
// on from, so the result of the operation alone does not tell).
class MemoryWatch {
 public:
  MemoryWatch();
  ~MemoryWatch();
  MemoryWatch(const MemoryWatch&) = delete;
  MemoryWatch& operator=(const MemoryWatch&) = delete;

  // The bound that refused an allocation since the watch began; 0 if none.
  std::uint64_t refused() const;
  // Throws MemoryLimitExceeded when an allocation was refused.
  void check() const;

 private:
  std::uint64_t outer_;
};

// Runs `operation`; when an allocation was refused meanwhile, its failure
// (or its success) becomes MemoryLimitExceeded.
template <class F>
decltype(auto) within_memory_bound(F&& operation) {
  MemoryWatch watch;
  try {
    if constexpr (std::is_void_v<decltype(operation())>) {
      operation();
      watch.check();
    } else {
      decltype(auto) result = operation();
      watch.check();
      return result;
    }
  } catch (const MemoryLimitExceeded&) {
    throw;
  } catch (...) {
    watch.check();
    throw;
  }
}

// Makes `settings` the current operation's settings on this thread for the
// life of the object, with MuPDF's repeated-warning buffer flushed on both
// ends so that every operation sees its own first warnings.
class ActiveSettings {
 public:
  ActiveSettings(ThreadContext& thread, const InterpreterSettings& settings);
  ~ActiveSettings();
  ActiveSettings(const ActiveSettings&) = delete;
  ActiveSettings& operator=(const ActiveSettings&) = delete;

  // Sends the warnings of a private context (new_private_context) used in
  // this operation to the same settings, until the operation ends.
  void also(fz_context* private_ctx);

 private:
  ThreadContext& thread_;
  const InterpreterSettings* previous_;
  fz_context* private_ = nullptr;
};

// A MuPDF error, turned into an exception at the adapter.
class InterpreterError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tavrel::render::mupdf
