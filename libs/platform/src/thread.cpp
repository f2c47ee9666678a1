#include "platform/thread.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tavrel::platform {
namespace {

// Linux keeps 16 bytes including the terminating zero.
constexpr std::size_t kSystemNameBytes = 15;

thread_local std::string current_name;

struct Start {
  std::string name;
  std::function<void()> body;
  std::shared_ptr<std::atomic<int>> state;
};

extern "C" void* run_thread(void* raw) {
  std::unique_ptr<Start> start(static_cast<Start*>(raw));
  current_name = std::move(start->name);
  const std::string system_name(cut_utf8(current_name, kSystemNameBytes));
  pthread_setname_np(pthread_self(), system_name.c_str());
  std::function<void()> body = std::move(start->body);
  const std::shared_ptr<std::atomic<int>> state = std::move(start->state);
  start.reset();
  body();
  // Let go of by its owner while it ran: the thread lets itself go, since
  // the C library's detach of a thread that is ending can read its control
  // block after the ending thread freed it.
  if (state->exchange(Thread::kDone) == Thread::kReleased) pthread_detach(pthread_self());
  return nullptr;
}

}  // namespace

std::string_view cut_utf8(std::string_view name, std::size_t max_bytes) {
  if (name.size() <= max_bytes) return name;
  std::size_t end = max_bytes;
  // Step back over continuation bytes to the start of the cut sequence.
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

std::expected<Thread, Error> Thread::spawn(std::string name, std::function<void()> body, ThreadOptions options) {
  auto state = std::make_shared<std::atomic<int>>(kRunning);
  auto start = std::make_unique<Start>(Start{std::move(name), std::move(body), state});
  pthread_attr_t attributes;
  int rc = pthread_attr_init(&attributes);
  if (rc != 0) return std::unexpected(Error(Error::Kind::Thread, std::strerror(rc)));
  if (options.stack_size != 0) rc = pthread_attr_setstacksize(&attributes, options.stack_size);
  pthread_t handle{};
  if (rc == 0) rc = pthread_create(&handle, &attributes, run_thread, start.get());
  pthread_attr_destroy(&attributes);
  if (rc != 0) return std::unexpected(Error(Error::Kind::Thread, std::strerror(rc)));
  start.release();
  return Thread(handle, std::move(state));
}

Thread::Thread(Thread&& other) noexcept
    : handle_(other.handle_), open_(std::exchange(other.open_, false)), state_(std::move(other.state_)) {}

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    release();
    handle_ = other.handle_;
    open_ = std::exchange(other.open_, false);
    state_ = std::move(other.state_);
  }
  return *this;
}

Thread::~Thread() { release(); }

void Thread::release() {
  // A body still running lets its thread go itself; one that has ended is
  // at most a moment from its end, so it is waited for.
  if (open_ && state_->exchange(kReleased) == kDone) pthread_join(handle_, nullptr);
  open_ = false;
}

bool Thread::finished() {
  if (!open_) return true;
  if (pthread_tryjoin_np(handle_, nullptr) != 0) return false;
  open_ = false;
  return true;
}

void Thread::join() {
  if (!open_) return;
  pthread_join(handle_, nullptr);
  open_ = false;
}

std::string_view thread_name() { return current_name; }

// A fuzzing build runs the tasks one after another on the calling thread: a
// thread costs the sanitizers more than the tasks of a small input (its
// stacks' shadow mapped, cleared and unmapped on every core), and the tasks
// share work only through counters, never waiting on each other.
#ifdef TAVREL_FUZZING
constexpr bool kCallerOnly = true;
#else
constexpr bool kCallerOnly = false;
#endif

void run_parallel(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& task, Caller caller) {
  if (kCallerOnly) threads = 1, caller = Caller::Works;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::exception_ptr first;
  std::mutex first_mutex;
  auto work = [&] {
    for (std::size_t i; !stop && (i = next++) < count;) {
      try {
        task(i);
      } catch (...) {
        std::lock_guard lock(first_mutex);
        if (!first) first = std::current_exception();
        stop = true;
      }
    }
  };
  std::vector<std::jthread> pool;
  const std::size_t n = std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(count, 1));
  const std::size_t started = caller == Caller::Works ? n - 1 : n;
  for (std::size_t t = 0; t < started; ++t) pool.emplace_back(work);
  if (caller == Caller::Works) work();
  pool.clear();  // joins
  if (first) std::rethrow_exception(first);
}

}  // namespace tavrel::platform
