// The render pool of one open document: worker threads render the pages,
// tiles and text layers that the caller wants, most urgent first. Once a
// frame the caller hands over its whole wanted list (set_queue) when it has
// changed, then collects finished results (try_recv) until none is left.
// Whatever it no longer wants is dropped or cancelled by the pool; the
// caller never waits for a render and never cancels anything itself.
//
// Every failure arrives as a result with an error text. A worker that hangs
// is abandoned by a watchdog and replaced; a page that crashes the
// interpreter or hangs on a fresh parse fails at once from then on.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "cos/bytes.h"
#include "render/config.h"
#include "render/interpreter.h"
#include "render/request.h"

namespace tavrel::platform {
class Thread;
}

namespace tavrel::render::raster {

// The threads of a retired pool, watched without waiting for them.
class Retiring {
 public:
  Retiring();
  Retiring(Retiring&&) noexcept;
  Retiring& operator=(Retiring&&) noexcept;
  ~Retiring();

  // Forgets the threads that have ended and returns how many still run.
  std::size_t running();

 private:
  friend class RenderPool;
  std::vector<platform::Thread> threads_;
};

struct PoolOptions {
  // Null: the PDF interpreter. Tests put one in that hangs or crashes.
  std::shared_ptr<const Interpreter> interpreter;
  // A render running longer is abandoned by the watchdog.
  std::chrono::nanoseconds time_limit = std::chrono::seconds(20);
  // The document parsed already from the same bytes and password: the
  // workers share it instead of parsing the bytes again.
  std::shared_ptr<const Document> parsed;
  // The bytes to draw, made when a render first needs them (on a worker,
  // once for all); the bytes given beside are then not read.
  std::function<cos::SharedBuffer()> source;
};

class RenderPool {
 public:
  // Starts `workers` threads (0 counts as 1) that share the bytes, never
  // copied, and parse them once for all.
  RenderPool(cos::SharedBuffer bytes, unsigned workers, RenderConfig config);
  // With `inline_mode` no thread starts: try_recv renders one request per
  // call on the caller's thread. A pool whose threads cannot be started
  // renders the same way.
  static RenderPool with_mode(cos::SharedBuffer bytes, unsigned workers, RenderConfig config, bool inline_mode,
                              PoolOptions options = {});

  RenderPool(RenderPool&&) noexcept;
  RenderPool& operator=(RenderPool&&) noexcept;
  // Cancels every render and returns at once; the workers end on their own.
  ~RenderPool();

  // Everything wanted now, most urgent first. Anything not in the list is
  // dropped; an empty list cancels everything.
  void set_queue(const std::vector<work_queue::Key>& wanted);
  // The finished result of the most urgent wanted request, if any. Runs the
  // watchdog. Never waits for a render (except inline, where it renders).
  std::optional<RenderedPage> try_recv();
  // try_recv, waiting at most `limit` for a result (the watchdog runs all
  // the while): for callers that render synchronously, such as the
  // console program.
  std::optional<RenderedPage> recv_for(std::chrono::nanoseconds limit);
  // Each worker lets go of the fonts, images and glyphs its renders keep,
  // once it has no request left (never under a running render), and gives
  // the freed memory back to the system: for a caller that went idle.
  void trim();
  // This pool's worker threads still running.
  std::size_t threads() const;
  // The pool renders on the thread that polls it (made inline, or its
  // threads could not be started): one request per try_recv.
  bool renders_inline() const;

  // No replacement is started for abandoned workers.
  RenderPool without_replacements() &&;
  // Releases the pool and hands over its threads, to be watched until they end.
  Retiring retire() &&;

 private:
  struct Impl;
  explicit RenderPool(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavrel::render::raster
