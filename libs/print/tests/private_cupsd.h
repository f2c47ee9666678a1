// A print spooler of the test's own: cupsd with its own configuration
// folder, on a loopback port, with raw queues that keep every job's file.
// The system's spooler is never reached: CUPS_SERVER points here while the
// object lives.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// A listener that takes connections and never answers.
class SilentListener {
 public:
  SilentListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd_, 16) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
      port_ = ntohs(addr.sin_port);
  }
  ~SilentListener() { ::close(fd_); }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  std::string server() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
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
