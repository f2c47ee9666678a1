// The script workers kept until they have ended, and the process exit that
// waits for them. Apart from the engine's start so that the FormCalc runs,
// which need no engine, keep their workers the same way.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "engine.h"

namespace tavrel::js::detail {
namespace {

// How long the exit waits for kept workers before it ends the process
// without its teardown.
constexpr auto kExitGrace = std::chrono::seconds(2);

struct Worker {
  platform::Thread thread;
  bool abandoned;
};

struct Workers {
  std::mutex mutex;
  std::vector<Worker> kept;
};

// Never destroyed: the exit handler reads it after static destruction began.
Workers& workers() {
  static Workers* instance = new Workers;
  return *instance;
}

std::atomic<void (*)()> g_teardown{nullptr};
// One for each pool of standing workers in the program.
constexpr std::size_t kMaxReleases = 4;
std::atomic<void (*)()> g_release_idle[kMaxReleases] = {};

// Runs before every teardown registered after the engine started or the
// first worker was kept, so before anything a worker could still touch.
void on_process_exit(int status, void*) {
  for (auto& slot : g_release_idle)
    if (void (*release)() = slot.load()) release();
  Workers& w = workers();
  bool all_ended = true;
  {
    const std::lock_guard lock(w.mutex);
    const auto until = std::chrono::steady_clock::now() + kExitGrace;
    for (Worker& worker : w.kept) {
      while (!worker.thread.finished() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      all_ended = all_ended && worker.thread.finished();
    }
  }
  if (!all_ended) {
    std::fflush(nullptr);
    std::_Exit(status);
  }
  if (void (*teardown)() = g_teardown.load()) teardown();
}

void handle_exit() {
  static std::once_flag once;
  std::call_once(once, [] { ::on_exit(on_process_exit, nullptr); });
}

}  // namespace

void at_exit_after_workers(void (*teardown)()) {
  g_teardown.store(teardown);
  handle_exit();
}

void at_exit_release_idle(void (*release)()) {
  for (auto& slot : g_release_idle) {
    void (*none)() = nullptr;
    if (slot.compare_exchange_strong(none, release) || none == release) break;
  }
  handle_exit();
}

void keep_worker(platform::Thread worker, bool abandoned) {
  handle_exit();
  Workers& w = workers();
  const std::lock_guard lock(w.mutex);
  std::erase_if(w.kept, [](Worker& kept) { return kept.thread.finished(); });
  if (!worker.finished()) w.kept.push_back(Worker{std::move(worker), abandoned});
}

void wait_for_abandoned() {
  Workers& w = workers();
  std::vector<Worker> abandoned;
  {
    const std::lock_guard lock(w.mutex);
    for (auto it = w.kept.begin(); it != w.kept.end();) {
      if (it->abandoned) {
        abandoned.push_back(std::move(*it));
        it = w.kept.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (Worker& worker : abandoned) worker.thread.join();
}

}  // namespace tavrel::js::detail
