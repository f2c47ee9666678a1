// The built desktop program run by the window tests: started in a folder of
// the test's, with its own display and home, and waited for within a limit.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdlib.h>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "json/read.h"
#include "json/write.h"
#include "platform/base64.h"
#include "test_files.h"
#include "ui/images.h"
#include "virtual_display.h"

namespace tavrel::desktop::testing {

// Starts the program in `cwd` with `args`, its output into `out` and errors
// into `out` + ".err"; the environment is the test's.
inline pid_t start(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                   const std::filesystem::path& out) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = ::open((out.string() + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(o, 1);
    ::dup2(e, 2);
    std::vector<char*> argv{const_cast<char*>(TAVREL_DESKTOP)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(TAVREL_DESKTOP, argv.data());
    ::_exit(127);
  }
  return pid;
}

// Waits for the program to end, at most `limit` (then it is killed); its
// exit status, or 128 plus the signal that ended it.
inline int finish(pid_t pid, std::chrono::seconds limit = std::chrono::seconds(120)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) return -1;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The window's display, and its home, data and runtime folders in `dir`.
inline void use_folders_of(const TempDir& dir, const VirtualDisplay& x) {
  ::setenv("DISPLAY", x.display().c_str(), 1);
  ::setenv("HOME", dir.path.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (dir.path / "data").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (dir.path / "run").c_str(), 1);
  ::unsetenv("SESSIONNAME");
  ::unsetenv("LOCALAPPDATA");
  ::mkdir((dir.path / "run").c_str(), 0700);
}

// Sends a request of the control channel, again while the answer says that
// the window is not drawing yet (a loaded machine can take longer than the
// channel's wait to draw the first frames); the last answer.
template <class Client>
std::string call_once_drawing(Client& client, const std::string& request) {
  std::string answer;
  for (int attempt = 0; attempt < 6; ++attempt) {
    answer = client.call(request);
    if (answer.find("the window is not being drawn") == std::string::npos) break;
  }
  return answer;
}

// What the control file of a running program says.
struct ControlDetails {
  std::uint64_t pid = 0;
  std::uint16_t port = 0;
  std::string token;
};

// Waits up to 30 s for the control file to hold its compact JSON object of
// three members; none when it never does.
inline std::optional<ControlDetails> wait_for_control_file(const std::filesystem::path& path) {
  for (int i = 0; i < 600; ++i) {
    const std::string text = read_all(path);
    auto parsed = json::parse(text);
    if (parsed && json::write(*parsed) == text && parsed->is_object() && parsed->as_object()->size() == 3) {
      const auto pid = (*parsed)["pid"].as_u64();
      const auto port = (*parsed)["port"].as_u64();
      const std::string* token = (*parsed)["token"].as_string();
      if (!pid || !port || token == nullptr || *port > 65535) return std::nullopt;
      return ControlDetails{*pid, static_cast<std::uint16_t>(*port), *token};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

// The control channel's authentication request with the control file's token.
inline std::string auth_request(const std::string& token) {
  return R"({"jsonrpc":"2.0","id":1,"method":"auth","params":{"token":")" + token + "\"}}";
}

// The picture of a "ui.screenshot" reply and its pixels per point.
struct Screenshot {
  ui::ColorImage image;
  double pixels_per_point = 1;
};

// The reply's picture decoded, or why it could not be.
inline std::expected<Screenshot, std::string> screenshot_of(const std::string& reply) {
  const auto parsed = json::parse(reply);
  const json::Value* result = parsed ? (*parsed).get("result") : nullptr;
  const std::string* png = result ? (*result)["png_base64"].as_string() : nullptr;
  const auto ppp = result ? (*result)["pixels_per_point"].as_f64() : std::nullopt;
  if (png == nullptr || !ppp) return std::unexpected("no screenshot: " + reply.substr(0, 300));
  const auto bytes = platform::base64_decode(*png);
  if (!bytes) return std::unexpected(std::string("the screenshot is not valid Base64"));
  auto image = ui::rasterise_image(*bytes, "shot.png", 0, 0);
  if (!image) return std::unexpected(image.error());
  return Screenshot{std::move(*image), *ppp};
}

}  // namespace tavrel::desktop::testing
