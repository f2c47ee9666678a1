/*
 * Runs numbered tasks on a few threads that draw indices from one shared counter, and rethrows the
 * first exception caught after all threads have ended.
 */
#include "automation/workers.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace tavrel::automation {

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
  // Count 3 with 8 threads gives 3; count 0 still starts one, which finds nothing.
  const std::size_t n = std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(count, 1));
  for (std::size_t t = 0; t < n; ++t) pool.emplace_back(work);
  // The joins let first be read below without the mutex.
  pool.clear();  // joins
  if (first) std::rethrow_exception(first);
}

}  // namespace tavrel::automation
