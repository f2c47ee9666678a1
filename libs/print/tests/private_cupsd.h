// A print spooler of the test's own: cupsd with its own configuration
// folder, on a loopback port, with raw queues that keep every job's file.
// The system's spooler is never reached: CUPS_SERVER points here while the
// object lives.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "corpus.h"

extern char** environ;

namespace tavrel::print::testing {

namespace fs = std::filesystem;

// A loopback port that nothing listens on right now.
inline int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

inline bool answers(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// Sets an environment variable for the object's life.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A socket listening on a loopback port of its own; `port` is left 0 when
// it cannot listen.
inline int listen_on_loopback(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd, 16) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  return fd;
}

// A listener that takes connections and never answers.
class SilentListener {
 public:
  SilentListener() { fd_ = listen_on_loopback(port_); }
  ~SilentListener() { ::close(fd_); }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  std::string server() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A spooler in front of a real one that misbehaves at one operation: it
// passes the traffic on until the client sends a request of `operation`
// (an IPP operation code: 5 Create-Job, 6 Send-Document), then either drops
// the connection or answers with bytes that are no IPP answer.
class FaultySpooler {
 public:
  enum class Fault : std::uint8_t { Drop, Garbage };

  FaultySpooler(std::string upstream, int operation, Fault fault)
      : upstream_port_(std::stoi(upstream.substr(upstream.rfind(':') + 1))), operation_(operation), fault_(fault) {
    fd_ = listen_on_loopback(port_);
    accepting_ = std::thread([this] { accept_loop(); });
  }
  ~FaultySpooler() {
    stop_ = true;
    accepting_.join();
    for (std::thread& t : relays_) t.join();
    ::close(fd_);
  }
  FaultySpooler(const FaultySpooler&) = delete;
  FaultySpooler& operator=(const FaultySpooler&) = delete;
  std::string server() const { return "127.0.0.1:" + std::to_string(port_); }
  // Whether the operation was met (and the fault done).
  bool struck() const { return struck_; }

 private:
  void accept_loop() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) continue;
      relays_.emplace_back([this, client] { relay(client); });
    }
  }

  // The operation code of each request that starts in `seen` from `from`
  // on, with the offset just past its header; none when it is not all there.
  std::optional<int> operation_at(const std::string& seen, std::size_t& from) {
    const std::size_t post = seen.find("POST ", from);
    if (post == std::string::npos) return std::nullopt;
    const std::size_t end = seen.find("\r\n\r\n", post);
    if (end == std::string::npos) return std::nullopt;
    std::size_t body = end + 4;
    if (seen.substr(post, end - post).find("chunked") != std::string::npos) {
      const std::size_t line = seen.find("\r\n", body);
      if (line == std::string::npos) return std::nullopt;
      body = line + 2;
    }
    if (seen.size() < body + 4) return std::nullopt;
    from = body + 4;
    return (static_cast<unsigned char>(seen[body + 2]) << 8) | static_cast<unsigned char>(seen[body + 3]);
  }

  void relay(int client) {
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(upstream_port_));
    if (::connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(client);
      ::close(server);
      return;
    }
    std::string seen;
    std::size_t scanned = 0;
    char buffer[65536];
    bool open = true;
    while (open && !stop_) {
      pollfd p[2]{{client, POLLIN, 0}, {server, POLLIN, 0}};
      if (::poll(p, 2, 50) <= 0) continue;
      if (p[0].revents != 0) {
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        seen.append(buffer, static_cast<std::size_t>(n));
        while (const auto op = operation_at(seen, scanned)) {
          if (*op != operation_) continue;
          struck_ = true;
          if (fault_ == Fault::Garbage) {
            const std::string answer =
                "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: 12\r\n\r\n\x7f\x01garbage!!!";
            ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
          }
          open = false;
          break;
        }
        if (open && ::send(server, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) break;
      }
      if (open && p[1].revents != 0) {
        const ssize_t n = ::recv(server, buffer, sizeof buffer, 0);
        if (n <= 0 || ::send(client, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) break;
      }
    }
    ::close(client);
    ::close(server);
  }

  int fd_ = -1;
  int port_ = 0;
  int upstream_port_ = 0;
  int operation_ = 0;
  Fault fault_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> struck_{false};
  std::thread accepting_;
  std::vector<std::thread> relays_;
};

class PrivateCupsd {
 public:
  struct Queue {
    std::string name;
    bool is_default = false;
  };

  explicit PrivateCupsd(const std::vector<Queue>& queues) {
    for (const char* sub : {"conf", "spool", "cache", "state", "tmp", "log", "out"}) fs::create_directories(dir_ / sub);
    port_ = free_port();
    {
      std::ofstream conf(dir_ / "conf/cupsd.conf");
      conf << "Listen 127.0.0.1:" << port_ << "\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
           << "PreserveJobFiles Yes\nPreserveJobHistory Yes\nLogLevel warn\n"
           << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
           << "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
      std::ofstream files(dir_ / "conf/cups-files.conf");
      files << "ServerRoot " << (dir_ / "conf").string() << "\nRequestRoot " << spool().string() << "\nCacheDir "
            << (dir_ / "cache").string() << "\nStateDir " << (dir_ / "state").string() << "\nTempDir "
            << (dir_ / "tmp").string() << "\nErrorLog " << (dir_ / "log/error_log").string() << "\nAccessLog "
            << (dir_ / "log/access_log").string() << "\nPageLog " << (dir_ / "log/page_log").string()
            << "\nFileDevice Yes\n";
      std::ofstream printers(dir_ / "conf/printers.conf");
      for (const Queue& q : queues) {
        const char* tag = q.is_default ? "DefaultPrinter" : "Printer";
        printers << "<" << tag << " " << q.name << ">\nDeviceURI file://" << (dir_ / "out").string() << "/" << q.name
                 << "\nState Idle\nAccepting Yes\nShared No\n</" << tag << ">\n";
      }
    }
    // Running as root, cupsd hands its files to the lp group.
    fs::permissions(dir_ / "out", fs::perms::all);
    const std::vector<std::string> args{
        "cupsd", "-f", "-c", (dir_ / "conf/cupsd.conf").string(), "-s", (dir_ / "conf/cups-files.conf").string()};
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string path = "/usr/sbin/cupsd";
    if (!fs::exists(path)) path = "cupsd";
    if (posix_spawnp(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; pid_ != 0 && i < 200 && !answers(port_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (pid_ != 0 && answers(port_)) server_.emplace("CUPS_SERVER", server());
  }

  ~PrivateCupsd() {
    server_.reset();
    if (pid_ != 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  PrivateCupsd(const PrivateCupsd&) = delete;
  PrivateCupsd& operator=(const PrivateCupsd&) = delete;

  // False when cupsd could not be started here (the tests then skip).
  bool running() const { return server_.has_value(); }
  std::string server() const { return "127.0.0.1:" + std::to_string(port_); }
  fs::path spool() const { return dir_ / "spool"; }

  // The file the spooler keeps of job `id`'s first document.
  std::string job_file(int id) const {
    char name[32];
    std::snprintf(name, sizeof name, "d%05d-001", id);
    std::ifstream in(spool() / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  fs::path job_path(int id) const {
    char name[32];
    std::snprintf(name, sizeof name, "d%05d-001", id);
    return spool() / name;
  }

  // The numbers of the jobs the spooler holds, in order.
  std::vector<int> jobs() const {
    std::vector<int> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(spool(), ec)) {
      const std::string name = e.path().filename().string();
      if (name.size() == 10 && name[0] == 'd' && name.ends_with("-001")) out.push_back(std::atoi(name.c_str() + 1));
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  // Job `id`'s attributes as ipptool lists them ("name (type) = value" lines).
  std::string job_attributes(int id) const {
    const fs::path test = dir_ / "get-job.test";
    {
      std::ofstream t(test);
      t << "{\n NAME \"job\"\n OPERATION Get-Job-Attributes\n GROUP operation-attributes-tag\n"
        << " ATTR charset attributes-charset utf-8\n ATTR naturalLanguage attributes-natural-language en\n"
        << " ATTR uri job-uri $uri\n ATTR name requesting-user-name $user\n ATTR keyword requested-attributes all\n}\n";
    }
    auto ran =
        cos::testing::capture({"ipptool", "-tv", "ipp://" + server() + "/jobs/" + std::to_string(id), test.string()});
    return ran ? ran->out : "";
  }

 private:
  cos::testing::TempDir dir_;
  int port_ = 0;
  pid_t pid_ = 0;
  std::optional<ScopedEnv> server_;
};

}  // namespace tavrel::print::testing
