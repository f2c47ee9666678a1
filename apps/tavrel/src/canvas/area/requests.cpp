/*
 * Empties the queue one request at a time, each popped before its handler runs, so handlers may
 * push.
 */
#include "canvas/area/requests.h"

namespace tavrel::desktop {

void Requests::drain() {
  while (!queue_.empty()) {
    std::any next = std::move(queue_.front());
    queue_.pop_front();
    const auto handler = handlers_.find(std::type_index(next.type()));
    if (handler != handlers_.end()) handler->second(next);
  }
}

}  // namespace tavrel::desktop
