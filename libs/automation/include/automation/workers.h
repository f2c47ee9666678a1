// Work that one tool call spreads over threads. A failure inside a worker
// comes back to the calling thread when the workers are joined, so the
// guards around a call see it like any other failure and the program goes
// on: tools start threads only through this.
#pragma once

#include <cstddef>
#include <functional>

namespace tavrel::automation {

// Runs task(0) … task(count - 1) on at most `threads` scoped threads (at
// least one) and joins them; then rethrows the first exception a task threw.
void run_parallel(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& task);

}  // namespace tavrel::automation
