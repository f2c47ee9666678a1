#include "platform/thread.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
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
};

extern "C" void* run_thread(void* raw) {
  std::unique_ptr<Start> start(static_cast<Start*>(raw));
  current_name = std::move(start->name);
  const std::string system_name(cut_utf8(current_name, kSystemNameBytes));
  pthread_setname_np(pthread_self(), system_name.c_str());
  std::function<void()> body = std::move(start->body);
  start.reset();
  body();
  return nullptr;
}

// Threads let go while they may still run are joined here, never detached:
// the C library's detach reads the thread's control block after marking it
// detached, and a thread ending at that moment may already have freed it
// (its stack unmapped), which crashes the process.
class Reaper {
 public:
  void add(pthread_t handle) {
    std::lock_guard lock(mutex_);
    waiting_.push_back(handle);
    if (!started_) {
      started_ = true;
      // Lives to the end of the process, so detaching it races with nothing.
      std::thread([this] { loop(); }).detach();
    }
    changed_.notify_one();
  }

 private:
  void loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return !waiting_.empty(); });
      std::erase_if(waiting_, [](pthread_t handle) { return pthread_tryjoin_np(handle, nullptr) != EBUSY; });
      if (!waiting_.empty()) changed_.wait_for(lock, std::chrono::milliseconds(20));
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<pthread_t> waiting_;
  bool started_ = false;
};

// Never destroyed: threads may be let go while the process ends.
Reaper& reaper() {
  static Reaper* const instance = new Reaper;
  return *instance;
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
  auto start = std::make_unique<Start>(Start{std::move(name), std::move(body)});
  pthread_attr_t attributes;
  int rc = pthread_attr_init(&attributes);
  if (rc != 0) return std::unexpected(Error(Error::Kind::Thread, std::strerror(rc)));
  if (options.stack_size != 0) rc = pthread_attr_setstacksize(&attributes, options.stack_size);
  pthread_t handle{};
  if (rc == 0) rc = pthread_create(&handle, &attributes, run_thread, start.get());
  pthread_attr_destroy(&attributes);
  if (rc != 0) return std::unexpected(Error(Error::Kind::Thread, std::strerror(rc)));
  start.release();
  return Thread(handle);
}

Thread::Thread(Thread&& other) noexcept : handle_(other.handle_), open_(std::exchange(other.open_, false)) {}

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    release();
    handle_ = other.handle_;
    open_ = std::exchange(other.open_, false);
  }
  return *this;
}

Thread::~Thread() { release(); }

void Thread::release() {
  if (open_ && pthread_tryjoin_np(handle_, nullptr) == EBUSY) reaper().add(handle_);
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

void run_parallel(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& task) {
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
  for (std::size_t t = 0; t < n; ++t) pool.emplace_back(work);
  pool.clear();  // joins
  if (first) std::rethrow_exception(first);
}

}  // namespace tavrel::platform
