// What the operating system hands the window between frames: the files that
// later launches of the program passed on to it.
#pragma once

#include <string>
#include <variant>
#include <vector>

namespace tavrel::ui {

namespace os_event {
// Files to open, in the order they arrived.
struct Open {
  std::vector<std::string> paths;
  bool operator==(const Open&) const = default;
};
}  // namespace os_event

using OsEvent = std::variant<os_event::Open>;

}  // namespace tavrel::ui
