/*
 * Runs child programs and captures their output, and answers a few questions about the process and
 * its machine. run_captured connects the child to pipes, then loops in the calling thread: it
 * checks whether the child ended, applies the time limit, sleeps in poll until output comes, and
 * drains the pipes into the result. After a successful spawn, the return paths first try to reap
 * the child, killing it if it still runs, so that no zombie stays behind. The remaining functions
 * stand alone and keep no state, except keep_until_exit, whose list only grows.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/guarded.h"
#include "platform/unique_fd.h"

extern char** environ;

namespace tavrel::platform {
namespace {

Error spawn_error(const std::string& program, int e) {
  return Error(Error::Kind::Spawn, program + ": " + std::strerror(e));
}

// One captured stream: its read end and what was read.
struct Sink {
  UniqueFd fd;
  std::string* text = nullptr;
};

// Reads what is there without blocking; closes the end at end of file.
void drain(Sink& sink, std::size_t limit) {
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(sink.fd.get(), buf, sizeof buf);
    if (n > 0) {
      // Bytes past the limit are still read but thrown away, so that the child does not block on a
      // full pipe. With a limit of 100 and 90 bytes held, a read of 50 adds 10.
      const std::size_t room = limit > sink.text->size() ? limit - sink.text->size() : 0;
      sink.text->append(buf, std::min(room, static_cast<std::size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    sink.fd.reset();  // end of file, or an error that ends the stream
    return;
  }
}

// The status must come from a waitpid that reports only ended children, as the calls here do;
// whatever was not ended by a signal then has an exit code.
ProcessExit exit_of(int status) {
  ProcessExit exit;
  if (WIFSIGNALED(status))
    exit.signal = WTERMSIG(status);
  else
    exit.code = WEXITSTATUS(status);
  return exit;
}

}  // namespace

std::string ProcessExit::display() const {
  if (signal) return "signal " + std::to_string(*signal);
  return "exit code: " + std::to_string(code.value_or(0));
}

std::expected<CapturedRun, Error> run_captured(const std::vector<std::string>& argv, const RunOptions& options) {
  if (argv.empty()) return std::unexpected(Error(Error::Kind::Spawn, "no program given"));
  CapturedRun run;
  std::array<Sink, 2> sinks;
  sinks[0].text = &run.out;
  sinks[1].text = &run.err;
  std::array<UniqueFd, 2> write_ends;
  const int streams = options.capture_errors ? 2 : 1;
  for (int i = 0; i < streams; ++i) {
    int ends[2];
    // Close-on-exec keeps these descriptors out of the new program; the copies that dup2 makes at
    // 1 and 2 do not carry the flag and stay open there.
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(spawn_error(argv[0], errno));
    sinks[i].fd.reset(ends[0]);
    write_ends[i].reset(ends[1]);
    ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
  }

  std::vector<char*> args;
  // The pointers refer to the strings in argv, which must stay unchanged until the spawn;
  // posix_spawn does not write through them.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, write_ends[0].get(), 1);
  // Without an input file the child shares this process's standard input.
  if (options.input_file) posix_spawn_file_actions_addopen(&actions, 0, options.input_file->c_str(), O_RDONLY, 0);
  if (options.capture_errors)
    posix_spawn_file_actions_adddup2(&actions, write_ends[1].get(), 2);
  else
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // The program is taken as a path, with no search of PATH; find_program does that. The error is
  // the return value, not errno.
  const int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return std::unexpected(spawn_error(argv[0], rc));
  // The parent's write ends must be closed, or the pipes would never report end of file.
  for (UniqueFd& end : write_ends) end.reset();

  const auto start = std::chrono::steady_clock::now();
  // At least 1 ms: a zero would make the loop spin, and a negative value would let poll wait
  // without end, past the time limit.
  const int interval = static_cast<int>(std::max<std::int64_t>(options.poll_interval.count(), 1));
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      run.exit = exit_of(status);
      break;
    }
    if (done < 0 && errno != EINTR) {
      const int e = errno;
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return std::unexpected(spawn_error(argv[0], e));
    }
    // A run stopped here returns what was read so far as a success, with run.exit not assigned.
    // The limit is checked once per round, so it can be overrun by about one interval.
    if (options.time_limit && std::chrono::steady_clock::now() - start > *options.time_limit) {
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return std::unexpected(spawn_error(argv[0], errno));
      }
      return run;
    }
    // Sleeping in poll lets the child's output be read as it comes.
    std::array<pollfd, 2> fds{};
    nfds_t count = 0;
    std::array<Sink*, 2> polled{};
    for (Sink& sink : sinks) {
      if (sink.fd.get() < 0) continue;
      fds[count] = pollfd{sink.fd.get(), POLLIN, 0};
      polled[count++] = &sink;
    }
    // The child can close its output and go on running; with nothing to poll, the loop just sleeps
    // between checks.
    if (count == 0) {
      ::usleep(static_cast<useconds_t>(interval) * 1000);
      continue;
    }
    if (::poll(fds.data(), count, interval) > 0) {
      // Any event counts, not only POLLIN: a hang-up without data must reach drain too, which
      // reads the end of file and closes the descriptor. Otherwise poll would return at once every
      // round.
      for (nfds_t i = 0; i < count; ++i)
        if (fds[i].revents != 0) drain(*polled[i], options.output_limit);
    }
    // Only standard output counts towards this stop. Unlike after a timeout, run.exit is set,
    // normally to the SIGKILL sent here, or to the child's own ending if that came first.
    if (options.stop_at_output_limit && run.out.size() >= options.output_limit) {
      ::kill(pid, SIGKILL);
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return std::unexpected(spawn_error(argv[0], errno));
      }
      run.exit = exit_of(status);
      return run;
    }
  }
  // What the child wrote before it ended is in the pipes; a descendant that
  // still holds a pipe open is not waited for.
  for (Sink& sink : sinks)
    if (sink.fd.get() >= 0) drain(sink, options.output_limit);
  return run;
}

std::optional<std::filesystem::path> find_program(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::string_view rest = path;
  while (true) {
    // With no colon left, find gives npos and min turns it into the length, which marks the last
    // folder.
    const std::size_t end = std::min(rest.find(':'), rest.size());
    const std::string_view folder = rest.substr(0, end);
    // Empty entries are skipped rather than read as the current folder.
    if (!folder.empty()) {
      const std::filesystem::path candidate = std::filesystem::path(folder) / name;
      struct stat st {};
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    if (end == rest.size()) return std::nullopt;
    rest.remove_prefix(end + 1);
  }
}

std::expected<std::string, Error> own_executable() {
  std::string path(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  if (n < 0) return std::unexpected(Error(Error::Kind::Io, std::strerror(errno)));
  // readlink cuts a long path without an error and adds no terminator, so a completely filled
  // buffer is taken as a path that did not fit.
  if (static_cast<std::size_t>(n) >= path.size())
    return std::unexpected(Error(Error::Kind::Io, std::strerror(ENAMETOOLONG)));
  path.resize(static_cast<std::size_t>(n));
  return path;
}

std::optional<std::size_t> idle_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return std::nullopt;
  const auto usable = static_cast<std::size_t>(CPU_COUNT(&set));
  // "0.52 0.58 0.59 3/467 12345": the fourth field counts the threads
  // running or ready to run, the caller included.
  const UniqueFd fd(::open("/proc/loadavg", O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  std::array<char, 128> text{};
  // One byte is left unread and stays zero, so looking at *end below stays inside the array even
  // if the number ends the text.
  const ssize_t n = ::read(fd.get(), text.data(), text.size() - 1);
  if (n <= 0) return std::nullopt;
  const std::string_view line(text.data(), static_cast<std::size_t>(n));
  std::size_t at = 0;
  // Steps past three spaces to the start of the fourth field.
  for (int field = 0; field < 3; ++field) {
    at = line.find(' ', at);
    if (at == std::string_view::npos) return std::nullopt;
    ++at;
  }
  std::size_t runnable = 0;
  const auto [end, error] = std::from_chars(line.data() + at, line.data() + line.size(), runnable);
  if (error != std::errc() || end == line.data() + at || *end != '/') return std::nullopt;
  // The caller is running and is taken off. For the line above with 8 usable processors, 3
  // runnable leaves 2 others, so 6 are idle; the result stops at 0 when others outnumber
  // processors.
  const std::size_t others = runnable > 0 ? runnable - 1 : 0;
  return usable > others ? usable - others : 0;
}

void keep_until_exit(std::shared_ptr<const void> object) {
  // Never destroyed, so nothing runs at exit; reachable, so a leak checker
  // does not count it.
  static auto* const kept = new Guarded<std::vector<std::shared_ptr<const void>>>();
  kept->lock()->push_back(std::move(object));
}

}  // namespace tavrel::platform
