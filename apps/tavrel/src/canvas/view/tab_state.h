// A feature room's state of one tab: the tab holds it, but only the room's
// code (and whoever includes the room's header) knows its type, so the view
// needs no feature header. The state is made on first use, default
// constructed, and goes with the tab.
#pragma once

#include <memory>

namespace tavrel::desktop {

template <class T>
class TabState {
 public:
  TabState() = default;
  TabState(TabState&&) noexcept = default;
  TabState& operator=(TabState&&) noexcept = default;

  // A const tab still makes its state on first use: an untouched state is
  // the default one.
  T& operator*() const { return get(); }
  T* operator->() const { return &get(); }
  // Where the room's code takes the state whole.
  operator T&() const { return get(); }  // NOLINT: stands for the state itself

 private:
  T& get() const {
    if (!value_) value_ = Owned(new T(), [](T* p) { delete p; });
    return *value_;
  }
  // The deleter is made where the type is complete, so the tab can be
  // destroyed where it is not.
  using Owned = std::unique_ptr<T, void (*)(T*)>;
  mutable Owned value_{nullptr, nullptr};
};

}  // namespace tavrel::desktop
