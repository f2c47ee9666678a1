// Named threads whose end the starter can see without waiting for them.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace tavrel::platform {

struct ThreadOptions {
  // Bytes of address space reserved for the thread's stack; the system
  // commits only the pages the thread touches. 0: the system's default.
  std::size_t stack_size = 0;
};

class Thread {
 public:
  // Starts `body` on a new thread. The system keeps at most 15 bytes of a
  // thread's name, so it gets `name` cut to that (never inside a UTF-8
  // sequence); thread_name() on the new thread gives the whole name, for
  // logs. `body` must not throw.
  static std::expected<Thread, Error> spawn(std::string name, std::function<void()> body, ThreadOptions options = {});

  Thread(Thread&& other) noexcept;
  Thread& operator=(Thread&& other) noexcept;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  // Never waits for a body still running: its thread goes on alone. A
  // thread whose body has returned is waited for to its end, a moment.
  ~Thread();

  // True once the thread has ended, its thread-local values destroyed
  // included. Never waits.
  bool finished();

  // Waits until the thread has ended (at once when it already has).
  void join();

  // Where the body and the owner are: whichever of them comes second lets
  // the thread go.
  static constexpr int kRunning = 0;
  static constexpr int kReleased = 1;
  static constexpr int kDone = 2;

 private:
  Thread(pthread_t handle, std::shared_ptr<std::atomic<int>> state)
      : handle_(handle), open_(true), state_(std::move(state)) {}
  void release();

  pthread_t handle_{};
  // Still to be joined or let go.
  bool open_ = false;
  std::shared_ptr<std::atomic<int>> state_;
};

// The name the current thread was started with by Thread::spawn; empty for
// other threads.
std::string_view thread_name();

// `name` cut to at most `max_bytes` without splitting a UTF-8 sequence.
std::string_view cut_utf8(std::string_view name, std::size_t max_bytes);

// Whether the calling thread takes tasks too, as one of the threads, rather
// than only waiting: a thread fewer to start where the tasks need nothing of
// a fresh thread.
enum class Caller : std::uint8_t { Waits, Works };

// Runs task(0) … task(count - 1) on at most `threads` scoped threads (at
// least one) and joins them; then rethrows the first exception a task threw
// (the tasks not yet started are skipped once one has thrown).
void run_parallel(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& task,
                  Caller caller = Caller::Waits);

}  // namespace tavrel::platform
