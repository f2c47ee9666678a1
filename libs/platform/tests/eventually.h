// Waiting in tests for what other threads do: polling, as a caller does
// once a frame, with a deadline that only a fault reaches.
#pragma once

#include <chrono>
#include <thread>

namespace tavrel::platform::testing {

// Polls until `done` holds; false once `limit` has passed.
template <class F>
bool eventually(F done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace tavrel::platform::testing
