// A value that is only reached under its own mutex, so no code can touch the
// data without the lock. A failure (exception) while the lock is held marks
// the value poisoned: later users can see that it may be half-changed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace tavrel::platform {

template <class T>
class Guarded {
 public:
  class Lock {
   public:
    T& operator*() { return owner_->value_; }
    T* operator->() { return &owner_->value_; }
    bool poisoned() const { return owner_->poisoned_; }
    void mark_poisoned() { owner_->poisoned_ = true; }
    // Releases the lock while waiting on `cv` for at most `timeout` (or a
    // spurious wake-up), then holds it again: the caller checks its
    // condition anew.
    template <class Rep, class Period>
    void wait_for(std::condition_variable& cv, std::chrono::duration<Rep, Period> timeout) {
      cv.wait_for(lock_, timeout);
    }

   private:
    friend class Guarded;
    explicit Lock(Guarded* owner) : owner_(owner), lock_(owner->mutex_) {}
    Guarded* owner_;
    std::unique_lock<std::mutex> lock_;
  };

  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  Lock lock() { return Lock(this); }

  // Runs f(value) under the lock. When f throws, the value is marked
  // poisoned and the exception goes on to the caller.
  template <class F>
  decltype(auto) with(F&& f) {
    std::lock_guard<std::mutex> guard(mutex_);
    try {
      return std::forward<F>(f)(value_);
    } catch (...) {
      poisoned_ = true;
      throw;
    }
  }

  bool poisoned() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return poisoned_;
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
  bool poisoned_ = false;
};

}  // namespace tavrel::platform
