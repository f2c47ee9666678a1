// MuPDF contexts: each parsed document has contexts of its own (a base with
// locking callbacks and clones of it lent to the threads that use the
// document), and a private context serves one thread at a time. Only the
// adapter includes this header.
//
// MuPDF reports errors with setjmp/longjmp (fz_try). Functions that use
// fz_try create every C++ object before the fz_try, call only C inside it,
// mark the pointers they change there with fz_var, and turn a caught error
// into a C++ exception after the block.
#pragma once

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/guarded.h"
#include "render/interpreter.h"

namespace tavrel::render::mupdf {

// What MuPDF's callbacks need to know of the operation running on this
// thread: the warning sink and the font resolver read its settings.
struct ThreadContext {
  const InterpreterSettings* settings = nullptr;
};

ThreadContext& thread_context();

// The MuPDF contexts of one parsed document: a base context of its own (its
// own store, glyph cache, fonts and locks) and clones of it, each lent to
// one operation at a time. A store is not shared between documents: MuPDF
// finds a resource given inline (a font, a shading) by the words of its
// dictionary alone, so another file's same words, naming other objects,
// found this file's resource, and comparing the two read one document's
// cross-reference table at the other's object numbers, writing past its end.
class DocumentContexts {
 public:
  // Throws std::bad_alloc when MuPDF cannot make the base context.
  explicit DocumentContexts(std::size_t store_bytes);
  ~DocumentContexts();
  DocumentContexts(const DocumentContexts&) = delete;
  DocumentContexts& operator=(const DocumentContexts&) = delete;

  // A clone for one operation on the calling thread, with its own memory
  // account; its warnings go to this thread's current settings until it is
  // handed back, flushed, when the lease ends. Throws std::bad_alloc when
  // MuPDF cannot make a clone.
  class Lease {
   public:
    explicit Lease(DocumentContexts& contexts);
    ~Lease();
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    fz_context* ctx() const { return ctx_; }

   private:
    DocumentContexts& contexts_;
    fz_context* ctx_;
  };

 private:
  struct Locks;
  std::unique_ptr<Locks> locks_;
  fz_context* base_ = nullptr;
  // Clones not lent now.
  platform::Guarded<std::vector<fz_context*>> idle_;
};

// A context of its own, not a clone: its own store (of at most
// `store_bytes`), glyph cache and fonts, and no locks. Nothing made in it is
// shared with any other context, so a thread drawing with it never waits
// for another thread; it must be used by one thread at a time. Null when
// MuPDF cannot make one. Freed with drop_private_context.
fz_context* new_private_context(std::size_t store_bytes);

// Empties the context's store and glyph cache of everything no one holds
// now (MuPDF takes its own locks: what a running render holds stays).
void let_go_of_kept(fz_context* ctx);

// The bytes MuPDF holds now on the context's account.
std::uint64_t charged_bytes(fz_context* ctx);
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
// life of the object. Leases flush MuPDF's repeated-warning buffer when they
// end, so a lease taken within the object's life reports to these settings.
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
