/*
 * Lets one running window take over the files of later launches through a Unix socket. elect_at()
 * decides a launch's role under a lock file: it hands its paths to a listener that answers,
 * becomes the listener itself, or goes on alone when anything fails. The listener's thread runs
 * serve(), which checks each peer and puts the paths into an inbox shared with the window.
 * Server::connect ties that inbox to the UI: the waker asks for a repaint, and the returned hook
 * empties the inbox into an open event. On the wire a request is one line of JSON, {"open":[...]},
 * answered by "ok" and a line feed.
 */
#include "shell/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "json/read.h"
#include "json/write.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "platform/unique_fd.h"
#include "shell/logging.h"
#include "ui/context.h"
#include "ui/portable.h"

namespace tavrel::desktop::single_instance {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::LogLevel;

constexpr std::size_t kMaxRequest = 1'048'576;
constexpr std::size_t kReadChunk = 8192;
constexpr std::size_t kMaxReply = 16;
// Applies to each single receive or send, not to the exchange as a whole.
constexpr auto kTimeout = 5s;
// Keeps the listener thread from spinning and flooding the log when errors repeat.
constexpr auto kPauseAfterError = 100ms;

std::string system_error(int e) { return std::strerror(e); }

using platform::UniqueFd;

// The socket address of `path`; none when the path does not fit.
std::optional<sockaddr_un> address_of(const fs::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string& text = path.native();
  // One byte must remain for the terminating zero, which the copy below includes; a path as long
  // as the field is therefore refused, not cut.
  if (text.size() >= sizeof addr.sun_path) return std::nullopt;
  std::memcpy(addr.sun_path, text.c_str(), text.size() + 1);
  return addr;
}

// Connects to the socket at `path`; the error number on failure.
std::expected<int, int> connect_to(const fs::path& path) {
  const auto addr = address_of(path);
  if (!addr) return std::unexpected(ENAMETOOLONG);
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return std::unexpected(errno);
  while (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0) {
    if (errno != EINTR) return std::unexpected(errno);
  }
  return fd.release();
}

// A listening socket bound at `path`; the error number on failure.
std::expected<int, int> listen_at(const fs::path& path) {
  const auto addr = address_of(path);
  if (!addr) return std::unexpected(ENAMETOOLONG);
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return std::unexpected(errno);
  // A bind to an existing socket file fails with EADDRINUSE even when nobody listens there, so
  // elect_at() removes a leftover file first.
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0 || ::listen(fd.get(), 16) != 0) {
    return std::unexpected(errno);
  }
  return fd.release();
}

bool set_timeouts(int fd) {
  const timeval tv{std::chrono::duration_cast<std::chrono::seconds>(kTimeout).count(), 0};
  return ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0 &&
         ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
}

// Sends every byte; 0 or the error number.
int send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a peer that has gone away into an EPIPE error; a SIGPIPE would by default
    // end the program.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EPIPE;
    // send may take only part of the bytes; the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// Reads up to and without the first line feed, at most `limit` bytes in
// chunks of `chunk`. The flag says whether a line feed ended it.
std::expected<std::pair<std::string, bool>, int> read_line(int fd, std::size_t limit, std::size_t chunk) {
  std::string line;
  char buf[kReadChunk];
  while (line.size() < limit) {
    // Never asks for more than is left of the limit, so the line can't outgrow it.
    const std::size_t want = std::min({chunk, sizeof buf, limit - line.size()});
    const ssize_t n = ::recv(fd, buf, want, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(errno);
    // The peer closed its end. The text so far is returned with the flag false, and the caller
    // decides whether that is enough.
    if (n == 0) break;
    const std::string_view got(buf, static_cast<std::size_t>(n));
    if (const std::size_t lf = got.find('\n'); lf != std::string_view::npos) {
      // Bytes after the line feed in the same chunk are dropped, as a connection carries one line
      // each way.
      line.append(got.substr(0, lf));
      return std::pair{std::move(line), true};
    }
    line.append(got);
  }
  return std::pair{std::move(line), false};
}

// The folder that holds the socket: made when missing, and only usable when
// it is a folder of this user that no one else may enter.
std::expected<void, std::string> private_folder(const fs::path& folder) {
  std::error_code ec;
  // The result is not looked at: if the parent is still missing, the mkdir below fails and reports
  // it.
  fs::create_directories(folder.parent_path(), ec);
  // A folder that already exists is fine here, but its kind, owner and mode are then checked.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(system_error(errno));
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return std::unexpected(system_error(errno));
  if (!S_ISDIR(st.st_mode)) return std::unexpected(std::string("not a folder"));
  if (st.st_uid != ::geteuid()) return std::unexpected(std::string("the folder belongs to another user"));
  // Any access bit for group or others is taken away, so 0755 becomes 0700; failing that, the
  // folder is not used.
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
    return std::unexpected(system_error(errno));
  }
  return {};
}

// Takes the election lock, waiting up to `wait` while another launch holds it.
// The open lock file, or none (with the reason logged when locking failed).
UniqueFd take_lock(const fs::path& path, std::chrono::milliseconds wait) {
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (fd.get() < 0) return UniqueFd();
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    // Non-blocking, so that the wait can end at the deadline; a blocking flock would have no time
    // limit. The lock goes when the descriptor is closed, also when the process dies, so the lock
    // file itself can stay behind.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return fd;
    const int e = errno;
    if (e == EINTR) continue;
    // Tries again every 10 ms only while another launch holds the lock. Any other error, or the
    // deadline, ends the wait without the lock, and elect_at() goes on regardless.
    if (e == EWOULDBLOCK && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
      continue;
    }
    logging::logf(LogLevel::Info, kLogTarget, "single instance: no election lock ({})", system_error(e));
    return UniqueFd();
  }
}

// Answers one connection: the peer's user, then one request line.
std::expected<void, std::string> serve_one(int fd, const SharedInbox& inbox, uid_t owner) {
  ucred peer{};
  socklen_t size = sizeof peer;
  // The kernel supplies these credentials, so the peer can't choose them. They are checked before
  // a byte of the request is read.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
    return std::unexpected(system_error(errno));
  }
  if (peer.uid != owner) {
    return std::unexpected(fmt::format("a process of another user (uid {}) was refused", peer.uid));
  }
  // Connections are served one after another, so a silent peer would otherwise hold up every later
  // launch.
  if (!set_timeouts(fd)) return std::unexpected(system_error(errno));
  auto read = read_line(fd, kMaxRequest, kReadChunk);
  if (!read) return std::unexpected(system_error(read.error()));
  auto& [line, ended] = *read;
  // A launch that only looked for a running window closes without a word.
  if (!ended && line.empty()) return {};
  // A request that closes without a line feed is still accepted if it is shorter than the limit;
  // one that fills the limit without a line feed is refused.
  if (!ended && line.size() >= kMaxRequest) {
    return std::unexpected(std::string("the request is longer than 1 MiB"));
  }
  if (!platform::is_valid_utf8(line)) return std::unexpected(std::string("the request is not UTF-8"));
  std::u32string chars = platform::decode_utf8_lossy(line);
  while (!chars.empty() && platform::is_white_space(chars.back())) chars.pop_back();

  const std::string not_open = "not an open request";
  const auto value = json::parse(platform::to_utf8(chars));
  if (!value) return std::unexpected(not_open);
  const json::Value* open = value->get("open");
  const json::Array* list = open != nullptr ? open->as_array() : nullptr;
  if (list == nullptr || list->empty()) return std::unexpected(not_open);
  // Collected in full before the inbox is touched, so one bad entry refuses the request and no
  // part of it is opened.
  std::vector<std::string> paths;
  for (const json::Value& item : *list) {
    const std::string* path = item.as_string();
    if (path == nullptr || path->empty()) return std::unexpected(not_open);
    paths.push_back(*path);
  }
  try {
    inbox->with([&](Inbox& in) {
      // Paths go in before the waker runs, so the window that wakes finds them. Without a waker,
      // before Server::connect, they simply wait in the inbox.
      in.paths.insert(in.paths.end(), paths.begin(), paths.end());
      if (in.waker) in.waker();
    });
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  // Confirmed only once the paths are stored. On an earlier error the connection closes without a
  // reply, and hand_over() reports failure to the other launch.
  if (const int e = send_all(fd, "ok\n"); e != 0) return std::unexpected(system_error(e));
  return {};
}

}  // namespace

// The waker owns a share of the repaint signal, so the listener thread can call it without
// touching `ctx`. The returned hook keeps a reference to `ctx`, which must outlive it.
OsEventsHook Server::connect(const Server& server, ui::Context& ctx) {
  std::shared_ptr<ui::RepaintSignal> signal = ctx.repaint_signal();
  server.inbox->with([&](Inbox& in) { in.waker = [signal] { signal->request_repaint(); }; });
  return [inbox = server.inbox, &ctx]() -> std::vector<ui::OsEvent> {
    // Swaps the list out under the lock, so each path is delivered once and the listener isn't
    // held up while the window reacts.
    std::vector<std::string> paths = inbox->with([](Inbox& in) { return std::exchange(in.paths, {}); });
    if (paths.empty()) return {};
    // The window is restored before it is focused, so that a minimized one comes to the front with
    // the new files.
    ctx.send_viewport_cmd(ui::viewport::Minimized{false});
    ctx.send_viewport_cmd(ui::viewport::Focus{});
    return {ui::os_event::Open{std::move(paths)}};
  };
}

fs::path socket_folder() {
  // A relative value is ignored, since the socket's place would then depend on the directory each
  // launch starts in. An empty result makes elect() answer Alone.
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run != nullptr && run[0] == '/') {
    return fs::path(run) / "Tavrel";
  }
  const fs::path data = platform::local_app_data();
  return data.empty() ? fs::path() : data / "Tavrel";
}

// Keeps only ASCII letters, digits and '-', at most 32 of them, so the session name can't add a
// path separator. "RDP-Tcp#3" gives "instance-RDP-Tcp3.sock", with "portable-" in front in
// portable mode. An unset name, or one with nothing left, gives "instance.sock".
std::string socket_file_name(const char* session_name, bool portable) {
  std::string session;
  if (session_name != nullptr && platform::is_valid_utf8(session_name)) {
    for (const char* c = session_name; *c != 0 && session.size() < 32; ++c) {
      const char ch = *c;
      if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-') {
        session.push_back(ch);
      }
    }
  }
  std::string name = session.empty() ? "instance.sock" : "instance-" + session + ".sock";
  return portable ? "portable-" + name : name;
}

fs::path lock_path(const fs::path& socket_path) {
  // "instance.sock" gets "instance.lock" beside it, so each socket has its own election.
  fs::path lock = socket_path;
  return lock.replace_extension("lock");
}

Election elect(const std::vector<std::string>& paths, bool hand_over) {
  const fs::path folder = socket_folder();
  if (folder.empty()) return Alone{};
  return elect_at(folder / socket_file_name(std::getenv("SESSIONNAME"), ui::portable::data_dir().has_value()), paths,
                  hand_over);
}

Election elect_at(const fs::path& socket_path, const std::vector<std::string>& paths, bool hand_over_files,
                  std::chrono::milliseconds lock_wait) {
  const fs::path folder = socket_path.parent_path();
  if (auto ready = private_folder(folder); !ready) {
    logging::logf(LogLevel::Info, kLogTarget, "single instance off: can't use {} ({})", folder.string(), ready.error());
    return Alone{};
  }
  // Held until the outcome is known, so that two launches at once do not
  // both listen.
  const UniqueFd lock = take_lock(lock_path(socket_path), lock_wait);

  // A further round follows only when the old socket file can't be removed for lack of access or
  // when another launch binds first. All other outcomes return at once.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (auto connected = connect_to(socket_path)) {
      UniqueFd connection(*connected);
      // A window is already listening, so this launch opens its own without serving. Closing the
      // connection unused is what serve_one() accepts as a mere probe.
      if (!hand_over_files) return Alone{};
      auto handed = hand_over(connection.get(), paths);
      if (handed) return HandedOver{};
      logging::logf(LogLevel::Warn, kLogTarget,
                    "couldn't hand the files to the running Tavrel ({}); opening a new window", handed.error());
      return Alone{};
    }
    // Nobody listens: a socket file left by a window that ended goes.
    if (::unlink(socket_path.c_str()) != 0 && errno != ENOENT) {
      if (errno == EACCES) {
        std::this_thread::sleep_for(50ms);
        continue;
      }
      logging::logf(LogLevel::Info, kLogTarget, "single instance off: can't clear {} ({})", socket_path.string(),
                    system_error(errno));
      return Alone{};
    }
    (void)private_folder(folder);
    auto listener = listen_at(socket_path);
    // Another launch bound the path after the unlink; the next round tries to connect to it.
    if (!listener && listener.error() == EADDRINUSE) continue;
    if (!listener) {
      logging::logf(LogLevel::Info, kLogTarget, "single instance off: can't listen at {} ({})", socket_path.string(),
                    system_error(listener.error()));
      return Alone{};
    }
    auto inbox = std::make_shared<platform::Guarded<Inbox>>();
    // The descriptor is a plain number here: serve() closes it once the thread runs, and the
    // branch below does when no thread could start.
    const int fd = *listener;
    const uid_t owner = ::geteuid();
    auto thread = platform::Thread::spawn("single-instance", [fd, inbox, owner] { serve(fd, inbox, owner); });
    if (!thread) {
      ::close(fd);
      logging::logf(LogLevel::Warn, kLogTarget, "single instance off: no listener thread ({})",
                    thread.error().display());
      return Alone{};
    }
    return Serving{Server{std::move(inbox)}};
  }
  return Alone{};
}

// `paths` must not be empty, because the receiver refuses an empty list. The caller keeps
// `connection` and closes it.
std::expected<void, std::string> hand_over(int connection, const std::vector<std::string>& paths) {
  if (!set_timeouts(connection)) return std::unexpected(system_error(errno));
  json::Array list(paths.begin(), paths.end());
  std::string request = json::write(json::Object{{"open", json::Value(std::move(list))}});
  request += '\n';
  if (const int e = send_all(connection, request); e != 0) return std::unexpected(system_error(e));
  // The expected reply has 3 bytes, so 16 are plenty, and a peer that sends something else is not
  // read for long.
  auto reply = read_line(connection, kMaxReply, kMaxReply);
  if (!reply) return std::unexpected(system_error(reply.error()));
  // A missing line feed counts as no confirmation, even after "ok", since the reply may have been
  // cut short.
  if (!reply->second || reply->first != "ok") {
    return std::unexpected(std::string("the running Tavrel didn't confirm"));
  }
  return {};
}

// Runs until accept4 reports that the listener is no longer usable, and owns `listener` from the
// start. `owner` is the user whose launches are accepted.
void serve(int listener, SharedInbox inbox, uid_t owner) {
  for (;;) {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      const int e = errno;
      if (e == EINTR) continue;
      // The listener was shut down or closed: nothing more will come.
      if (e == EBADF || e == EINVAL || e == ENOTSOCK) break;
      // Other errors, such as running out of descriptors, can pass, so the loop waits a moment and
      // goes on.
      logging::logf(LogLevel::Warn, kLogTarget, "single instance: a launch's request failed ({})", system_error(e));
      std::this_thread::sleep_for(kPauseAfterError);
      continue;
    }
    auto served = serve_one(fd, inbox, owner);
    ::close(fd);
    if (!served) {
      logging::logf(LogLevel::Warn, kLogTarget, "single instance: a launch's request failed ({})", served.error());
      // The pause holds back the next connection too, which limits how fast failing requests can
      // fill the log.
      std::this_thread::sleep_for(kPauseAfterError);
    }
  }
  ::close(listener);
}

}  // namespace tavrel::desktop::single_instance
