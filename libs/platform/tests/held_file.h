// A file held locked by another process, as a writer that is still writing
// holds its temporary file; the process is killed with the object, as a
// writer killed mid-write.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace tavrel::platform::testing {

class HeldByAnotherProcess {
 public:
  explicit HeldByAnotherProcess(const std::filesystem::path& path) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      const int fd = ::open(path.c_str(), O_CREAT | O_RDWR, 0600);
      ::flock(fd, LOCK_EX);
      (void)::write(ready[1], "x", 1);
      ::pause();
      ::_exit(0);
    }
    char c = 0;
    held_ = pid_ > 0 && ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    ::close(ready[1]);
  }
  ~HeldByAnotherProcess() { end(); }
  HeldByAnotherProcess(const HeldByAnotherProcess&) = delete;
  HeldByAnotherProcess& operator=(const HeldByAnotherProcess&) = delete;

  bool held() const { return held_; }
  // The process dies, and its lock with it.
  void end() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};

}  // namespace tavrel::platform::testing
