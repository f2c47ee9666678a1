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
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "test_files.h"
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

}  // namespace tavrel::desktop::testing
