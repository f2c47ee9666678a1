// One window per login session: a launch that only names files hands them to
// the running window over a local socket and ends; the first window listens.
// The socket lies in a folder only this user can enter, and the listener
// serves only peers of its own user.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/guarded.h"
#include "ui/os_event.h"

namespace tavrel::ui {
class Context;
}

namespace tavrel::desktop::single_instance {

inline constexpr std::string_view kLogTarget = "tavrel::single_instance";

// The paths received from later launches and what wakes the window, shared
// by the listener thread and the window.
struct Inbox {
  std::vector<std::string> paths;
  std::function<void()> waker;
};
using SharedInbox = std::shared_ptr<platform::Guarded<Inbox>>;

// Called once a frame: the paths handed over since the last call.
using OsEventsHook = std::function<std::vector<ui::OsEvent>()>;

// The serving launch's handle on its listener.
struct Server {
  SharedInbox inbox;

  // Makes a hand-over wake the window and gives the hook that takes the
  // waiting paths, bringing the window to the front when there were some.
  static OsEventsHook connect(const Server& server, ui::Context& ctx);
};

struct HandedOver {};
struct Serving {
  Server server;
};
struct Alone {};
// The outcome: the running window took the files, this launch serves later
// ones, or it opens a window without listening.
using Election = std::variant<HandedOver, Serving, Alone>;

// "Tavrel" under $XDG_RUNTIME_DIR, else under the local data folder; empty
// when neither is known.
std::filesystem::path socket_folder();
// "instance-{session}.sock" from the session name's letters, digits and
// dashes (at most 32), "instance.sock" without one; "portable-" in front in
// portable mode.
std::string socket_file_name(const char* session_name, bool portable);
// The election lock beside the socket: its extension replaced by "lock".
std::filesystem::path lock_path(const std::filesystem::path& socket_path);

// Elects over the socket of this session (see socket_folder()).
Election elect(const std::vector<std::string>& paths, bool hand_over);
// The election at a given socket path. `paths` are absolute; with
// `hand_over` a running window is given them.
Election elect_at(const std::filesystem::path& socket_path, const std::vector<std::string>& paths, bool hand_over,
                  std::chrono::milliseconds lock_wait = std::chrono::seconds(5));

// The client side: sends {"open": paths} on a connected socket and waits for
// "ok"; the error text otherwise.
std::expected<void, std::string> hand_over(int connection, const std::vector<std::string>& paths);

// The listener thread's body: serves one request per connection until the
// listener stops accepting, then closes it. Peers of a user other than
// `owner` are refused unanswered.
void serve(int listener, SharedInbox inbox, uid_t owner);

}  // namespace tavrel::desktop::single_instance
