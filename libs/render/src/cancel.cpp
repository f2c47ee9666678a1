#include "render/interpreter.h"

namespace tavrel::render {

// Both sides work under the watcher lock, so a callback runs exactly once
// and never after its watch has ended.
void CancelFlag::set() {
  watchers_.with([&](Watchers& w) {
    if (set_.exchange(true, std::memory_order_acq_rel)) return;
    for (auto& [id, callback] : w.callbacks) callback();
  });
}

CancelFlag::Watch CancelFlag::watch(std::function<void()> on_set) {
  return watchers_.with([&](Watchers& w) {
    const std::uint64_t id = w.next_id++;
    if (set_.load(std::memory_order_acquire)) {
      on_set();
    } else {
      w.callbacks.emplace(id, std::move(on_set));
    }
    return Watch(this, id);
  });
}

CancelFlag::Watch::~Watch() {
  if (flag_) flag_->watchers_.with([&](Watchers& w) { w.callbacks.erase(id_); });
}

}  // namespace tavrel::render
