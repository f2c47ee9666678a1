// Work that one tool call spreads over threads. A failure inside a worker
// comes back to the calling thread when the workers are joined, so the
// guards around a call see it like any other failure and the program goes
// on: tools start threads only through this.
#pragma once

#include "platform/thread.h"

namespace tavrel::automation {

// Runs task(0) … task(count - 1) on at most `threads` scoped threads (at
// least one) and joins them; then rethrows the first exception a task threw.
using platform::run_parallel;

}  // namespace tavrel::automation
