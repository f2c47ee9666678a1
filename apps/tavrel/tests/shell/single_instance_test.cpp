/*
 * Checks how launches of the program find each other through a Unix socket: a launch serves, hands
 * its files to the one that serves, or opens a window alone. The sockets are real and lie in
 * temporary folders. Accepted paths gather in a shared inbox, which the tests read directly or
 * through the hook that a window calls in each frame. LogCapture replaces the process-wide logger,
 * so two must not live at once, and it is declared before a Listener so that the listener's thread
 * has ended before the capture goes.
 */
#include "shell/single_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/log.h"
#include "test_files.h"
#include "ui/harness.h"

namespace tavrel::desktop::single_instance {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using namespace std::chrono_literals;

// The messages logged while it lives.
class LogCapture {
 public:
  // The logger keeps a pointer to this object, so the object must stay in place and the destructor
  // must take the logger away. Records arrive from listener threads too, hence the guarded list.
  LogCapture() {
    platform::set_logger(std::make_shared<const platform::Logger>([this](const platform::LogRecord& r) {
      lines_.with([&](auto& l) { l.push_back(std::string(r.target) + ": " + std::string(r.message)); });
    }));
  }
  ~LogCapture() { platform::set_logger(nullptr); }
  std::vector<std::string> lines() {
    // Returns a copy made under the lock, so the caller can look through it while more records
    // come in.
    return lines_.with([](auto& l) { return l; });
  }
  // The lines once there are `n` of them (the listener logs after it closed
  // the connection), or after a deadline only a fault reaches.
  std::vector<std::string> lines(std::size_t n) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (lines().size() < n && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    // After the deadline this gives what there is, so a missing line shows up as a failed
    // comparison and not as a hang.
    return lines();
  }

 private:
  platform::Guarded<std::vector<std::string>> lines_;
};

// The structure starts zeroed and at most size - 1 bytes are copied, so the path stays terminated.
// A longer path would be cut without an error, so test folders need short names.
sockaddr_un address(const fs::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  return addr;
}

// Clients can connect as soon as this returns, even before anyone calls accept, because the kernel
// queues them. The caller owns the descriptor; closing it leaves the socket's file in place.
int listen_at(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un addr = address(path);
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  EXPECT_EQ(::listen(fd, 8), 0);
  return fd;
}

int connect_to(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un addr = address(path);
  EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
  return fd;
}

// Sends `bytes` (giving up quietly when the listener stops reading) and
// gives whatever comes back before the listener closes.
std::string talk(const fs::path& socket, std::string_view bytes) {
  const int fd = connect_to(socket);
  // send may take only part of the bytes, so the rest is sent in further rounds. MSG_NOSIGNAL
  // keeps a connection closed by the listener from killing the test with SIGPIPE.
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) break;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  ::shutdown(fd, SHUT_WR);
  // Closing the sending side first tells the listener that the request is over, even without a
  // newline. The loop then ends on a normal close and on an error such as a reset, so both give an
  // empty reply if nothing came.
  std::string reply;
  char buf[64];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) reply.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return reply;
}

// A listener served on a thread of the test, stopped at the end.
class Listener {
 public:
  // The socket listens before the thread starts, so a test may connect right after construction.
  Listener(const fs::path& path, uid_t owner) : path_(path), fd_(listen_at(path)) {
    thread_ = std::thread([this, owner] { serve(fd_, inbox, owner); });
  }
  ~Listener() {
    ::shutdown(fd_, SHUT_RDWR);
    // The shutdown before this wakes a blocked accept; without it the join could wait forever.
    thread_.join();
  }
  std::vector<std::string> paths() {
    return inbox->with([](Inbox& in) { return in.paths; });
  }
  SharedInbox inbox = std::make_shared<platform::Guarded<Inbox>>();

 private:
  fs::path path_;
  int fd_;
  std::thread thread_;
};

// Takes the waiting hand-overs once, inside a frame, as the window does.
struct Taker : ui::App {
  OsEventsHook hook;
  std::vector<ui::OsEvent> taken;
  // Each frame replaces the list, so an empty one means that nothing arrived since the frame
  // before.
  void logic(ui::Context&) override { taken = hook(); }
  void ui(ui::Context&) override {}
};

// Characters such as "#" and "!" are dropped from the session name, and a name with nothing left
// counts as unset. The name is cut to 32 characters: 26 letters and the digits 0 to 5 in the last
// case.
TEST(SingleInstance, SocketNamesFollowTheSessionAndPortableMode) {
  struct Case {
    const char* session;
    bool portable;
    std::string_view name;
  };
  const Case cases[] = {
      {"RDP-Tcp#5", false, "instance-RDP-Tcp5.sock"},
      {nullptr, false, "instance.sock"},
      {nullptr, true, "portable-instance.sock"},
      {"Console", true, "portable-instance-Console.sock"},
      {"#!/", false, "instance.sock"},
      {"\xff", false, "instance.sock"},
      {"abcdefghijklmnopqrstuvwxyz0123456789", false, "instance-abcdefghijklmnopqrstuvwxyz012345.sock"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(socket_file_name(c.session, c.portable), c.name) << (c.session ? c.session : "unset");
  }
  EXPECT_EQ(lock_path("/run/Tavrel/instance-Console.sock"), "/run/Tavrel/instance-Console.lock");
  ::setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
  // XDG_RUNTIME_DIR gives the folder here; LOCALAPPDATA is tried next with the first variable
  // unset.
  EXPECT_EQ(socket_folder(), "/run/user/1000/Tavrel");
  ::unsetenv("XDG_RUNTIME_DIR");
  ::setenv("LOCALAPPDATA", "/data", 1);
  EXPECT_EQ(socket_folder(), "/data/Tavrel");
  ::unsetenv("LOCALAPPDATA");
}

TEST(SingleInstance, HandOversBetweenFramesArriveInOneTakeInOrder) {
  TempDir dir;
  const fs::path socket = dir.path / "Tavrel" / "instance.sock";
  ::mkdir((dir.path / "Tavrel").c_str(), 0755);
  // The folder was made with mode 0755 on purpose: the election has to narrow an existing folder,
  // not just create a private one.
  const Election first = elect_at(socket, {}, false);
  ASSERT_TRUE(std::holds_alternative<Serving>(first));
  // The socket's folder is this user's alone.
  EXPECT_EQ(fs::status(socket.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);

  ui::Harness harness;
  // Atomic because the waker is called from the listener's thread.
  std::atomic<int> wakes{0};
  harness.ctx().set_waker([&] { ++wakes; });
  Taker taker;
  taker.hook = Server::connect(std::get<Serving>(first).server, harness.ctx());
  harness.frame(taker);
  EXPECT_TRUE(taker.taken.empty());

  // Earlier frames may have woken the context as well, so only wakes after this point count.
  const int before = wakes.load();
  EXPECT_TRUE(std::holds_alternative<HandedOver>(elect_at(socket, {"/a.pdf"}, true)));
  EXPECT_TRUE(std::holds_alternative<HandedOver>(elect_at(socket, {"/b \"x\".pdf", "C:\\c.pdf"}, true)));
  // Read straight after the replies, so the listener has to wake the window before it confirms.
  // More than two wakes are allowed.
  EXPECT_GE(wakes.load(), before + 2);
  // A launch that wants a window of its own finds the running one and does
  // not listen; later hand-overs still reach the first.
  EXPECT_TRUE(std::holds_alternative<Alone>(elect_at(socket, {"/new.pdf"}, false)));

  const ui::FrameOutput out = harness.frame(taker);
  // Two hand-overs with three paths come as one Open event, in the order of the launches. Quotes
  // and backslashes survive the trip through JSON.
  ASSERT_EQ(taker.taken.size(), 1u);
  EXPECT_EQ(std::get<ui::os_event::Open>(taker.taken[0]).paths,
            (std::vector<std::string>{"/a.pdf", "/b \"x\".pdf", "C:\\c.pdf"}));
  // The window leaves the minimised state and comes to the front.
  ASSERT_EQ(out.commands.size(), 2u);
  EXPECT_EQ(std::get<ui::viewport::Minimized>(out.commands[0]).minimized, false);
  EXPECT_TRUE(std::holds_alternative<ui::viewport::Focus>(out.commands[1]));

  // The first take emptied the inbox, so only the new path may appear now, and nothing in the
  // frame after that.
  EXPECT_TRUE(std::holds_alternative<HandedOver>(elect_at(socket, {"/d.pdf"}, true)));
  harness.frame(taker);
  ASSERT_EQ(taker.taken.size(), 1u);
  EXPECT_EQ(std::get<ui::os_event::Open>(taker.taken[0]).paths, std::vector<std::string>{"/d.pdf"});
  harness.frame(taker);
  EXPECT_TRUE(taker.taken.empty());
}

TEST(SingleInstance, BadRequestsGetNoReplyAndTheListenerGoesOn) {
  TempDir dir;
  const fs::path socket = dir.path / "instance.sock";
  LogCapture log;
  Listener listener(socket, ::geteuid());
  const std::string_view bad[] = {
      "{\"open\":[]}\n",
      "{\"open\":[\"\"]}\n",
      "{\"open\":[\"/a.pdf\",1]}\n",
      "{\"open\":\"/a.pdf\"}\n",
      "{\"close\":[\"/a.pdf\"]}\n",
      "42\n",
      "not json\n",
      "\n",
      "{\"open\":[\"/\xff.pdf\"]}\n",
  };
  // A request is refused as a whole: "/a.pdf" beside the number 1 is not taken either, as the
  // empty inbox shows below.
  for (std::string_view request : bad) {
    EXPECT_EQ(talk(socket, request), "") << request;
  }
  // A line longer than 1 MiB is cut off unread.
  std::string huge = "{\"open\":[\"/" + std::string(1'048'576, 'a') + "\"]}\n";
  EXPECT_EQ(talk(socket, huge), "");
  EXPECT_TRUE(listener.paths().empty());

  // A launch that only looks for the window sends nothing: no reply, no warning.
  EXPECT_EQ(talk(socket, ""), "");
  // Trailing white space, a carriage return included, is accepted.
  EXPECT_EQ(talk(socket, "{\"open\":[\"/a.pdf\"]}\r  \n"), "ok\n");
  // No newline here: the end of the client's sending ends the request.
  EXPECT_EQ(talk(socket, " {\"open\" : [\"/b.pdf\"]}"), "ok\n");
  EXPECT_EQ(listener.paths(), (std::vector<std::string>{"/a.pdf", "/b.pdf"}));
  const auto lines = log.lines();
  // Each bad request once; the silent look-up not at all.
  EXPECT_EQ(lines.size(), std::size(bad) + 1);
  // Nine bad requests and the oversized one make ten lines. Eight share this text; the request
  // with the invalid byte is logged with another.
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "tavrel::single_instance: single instance: a launch's request failed "
                       "(not an open request)"),
            8);
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "tavrel::single_instance: single instance: a launch's request failed "
                       "(the request is longer than 1 MiB)"),
            1);
}

TEST(SingleInstance, APeerOfAnotherUserIsRefused) {
  TempDir dir;
  const fs::path socket = dir.path / "instance.sock";
  LogCapture log;
  // The listener serves another user than the one this test runs as.
  Listener listener(socket, ::geteuid() + 1);
  EXPECT_EQ(talk(socket, "{\"open\":[\"/a.pdf\"]}\n"), "");
  EXPECT_TRUE(listener.paths().empty());
  // The uid in the message is that of the connecting process, here the test's own, not the one the
  // listener serves.
  const std::string refused =
      "tavrel::single_instance: single instance: a launch's request failed (a "
      "process of another user (uid " +
      std::to_string(::geteuid()) + ") was refused)";
  // Waits for the line, since talk can return before the listener has logged it.
  EXPECT_EQ(log.lines(1), std::vector<std::string>{refused});
}

TEST(SingleInstance, AStaleSocketIsReplacedAndAWrongAnswerOpensAWindow) {
  TempDir dir;
  const fs::path socket = dir.path / "instance.sock";
  // A window that ended without removing its socket.
  ::close(listen_at(socket));
  ASSERT_TRUE(fs::exists(socket));
  // The file left behind would make bind fail, so the election has to notice that nobody answers
  // there and clear the path first.
  const Election serving = elect_at(socket, {}, false);
  ASSERT_TRUE(std::holds_alternative<Serving>(serving));
  EXPECT_TRUE(std::holds_alternative<HandedOver>(elect_at(socket, {"/a.pdf"}, true)));
  // No window is connected to this server, so the path stays in the inbox and can be read
  // directly.
  EXPECT_EQ(std::get<Serving>(serving).server.inbox->with([](Inbox& in) { return in.paths; }),
            std::vector<std::string>{"/a.pdf"});

  // Something answers, but not with "ok".
  const fs::path other = dir.path / "other.sock";
  const int fd = listen_at(other);
  // Answers a single connection and ends. If the election never connected, accept would block and
  // the join below would hang.
  std::thread fake([fd] {
    const int c = ::accept(fd, nullptr, nullptr);
    char buf[256];
    (void)::recv(c, buf, sizeof buf, 0);
    (void)::send(c, "no\n", 3, MSG_NOSIGNAL);
    ::close(c);
  });
  LogCapture log;
  EXPECT_TRUE(std::holds_alternative<Alone>(elect_at(other, {"/a.pdf"}, true)));
  fake.join();
  ::close(fd);
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"tavrel::single_instance: couldn't hand the files to the running Tavrel "
                                     "(the running Tavrel didn't confirm); opening a new window"});
}

TEST(SingleInstance, AHeldLockIsAwaitedFiveSecondsThenSkipped) {
  TempDir dir;
  const fs::path socket = dir.path / "instance.sock";
  // flock belongs to the opened file, not the process, so the election's own open of the same path
  // conflicts with this one although both are in one process.
  const int held = ::open(lock_path(socket).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  LogCapture log;
  const auto start = std::chrono::steady_clock::now();
  const Election election = elect_at(socket, {}, false);
  const auto waited = std::chrono::steady_clock::now() - start;
  ::close(held);
  // The lock only orders launches; without it the election still goes on and serves.
  EXPECT_TRUE(std::holds_alternative<Serving>(election));
  EXPECT_GE(waited, 5s);
  // The wide upper bound leaves room for a slow machine, while the lower one proves the wait.
  EXPECT_LT(waited, 15s);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"tavrel::single_instance: single instance: no election "
                                                  "lock (Resource temporarily unavailable)"});
}

}  // namespace
}  // namespace tavrel::desktop::single_instance
