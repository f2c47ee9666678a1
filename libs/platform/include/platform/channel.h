// The one thread-safe queue of the system: channels between workers and
// inboxes drained by the main thread. Any number of senders and receivers.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace tavrel::platform {

template <class T>
class Channel {
 public:
  // Queues a value; false (and the value dropped) once the channel is closed.
  bool send(T value) {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      if (closed_) return false;
      items_.push_back(std::move(value));
    }
    ready_.notify_one();
    return true;
  }

  // The oldest value, without waiting.
  std::optional<T> try_recv() {
    std::lock_guard<std::mutex> guard(mutex_);
    return take();
  }

  // Waits for a value; none once the channel is closed and empty.
  std::optional<T> recv() {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] { return !items_.empty() || closed_; });
    return take();
  }

  // Waits at most `timeout` for a value.
  template <class Rep, class Period>
  std::optional<T> recv_for(std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait_for(lock, timeout, [&] { return !items_.empty() || closed_; });
    return take();
  }

  // Everything queued now, oldest first.
  std::deque<T> drain() {
    std::lock_guard<std::mutex> guard(mutex_);
    return std::exchange(items_, {});
  }

  // Refuses further sends and wakes every waiting receiver; queued values
  // can still be received.
  void close() {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }

  bool closed() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return closed_;
  }

  std::size_t size() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return items_.size();
  }

 private:
  std::optional<T> take() {
    if (items_.empty()) return std::nullopt;
    T value = std::move(items_.front());
    items_.pop_front();
    return value;
  }

  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<T> items_;
  bool closed_ = false;
};

}  // namespace tavrel::platform
