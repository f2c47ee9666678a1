/*
 * Wraps system calls for reading and writing files, random bytes, data directories and child
 * processes, and reports failures as error numbers or Error values. The file readers share one
 * loop, read_rest. read_file and read_file_bytes reach it through open_regular, which turns away
 * what isn't a regular file, while read_bytes opens its path directly. Programs are started from
 * an argument list without a shell; spawn_detached leaves the child to run and run_quietly waits
 * for it.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/atomic_write.h"

extern char** environ;

namespace tavrel::platform {
namespace {

std::string errno_text(int e) { return std::strerror(e); }

Error io_error(const std::filesystem::path& path, std::string_view what, int e) {
  return Error(Error::Kind::Io, std::string(what) + " " + path.string() + ": " + errno_text(e), e);
}

// Appends the rest of the open file to `out`, at most `limit` bytes in all;
// 0, EFBIG past the limit, or the error number of the failed read.
template <class Bytes>
int read_rest(int fd, std::size_t limit, Bytes& out) {
  // The size is only a hint for reserving memory. The file may grow or shrink meanwhile, and some
  // report a size of 0, so the loop reads until the end.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    out.reserve(std::min(limit, static_cast<std::size_t>(st.st_size)));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      // A signal arrived before any data did; the read is simply tried again.
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    // `out` must not start above the limit; then the subtraction can't wrap. With a limit of 10
    // and 8 bytes held, 2 more fit and 3 give EFBIG.
    if (static_cast<std::size_t>(n) > limit - out.size()) return EFBIG;
    out.insert(out.end(), buf, buf + n);
  }
}

}  // namespace

int random_bytes(std::span<std::uint8_t> out) {
  std::size_t got = 0;
  while (got < out.size()) {
    // getrandom may return fewer bytes than asked for, so the loop carries on from where it
    // stopped.
    const ssize_t n = getrandom(out.data() + got, out.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    got += static_cast<std::size_t>(n);
  }
  return 0;
}

std::uint64_t random_u64() {
  std::uint8_t raw[8] = {};
  (void)random_bytes(raw);
  std::uint64_t v = 0;
  for (const std::uint8_t b : raw) v = v << 8 | b;
  return v;
}

// A single write may take only part of the bytes; the view shrinks by what was taken. After an
// error, some of the bytes may already be written.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

std::filesystem::path data_home() {
  // A relative path is ignored here and for HOME, because it would mean a different place in each
  // working directory.
  if (const char* x = std::getenv("XDG_DATA_HOME"); x != nullptr && x[0] == '/') return x;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    const passwd* pw = getpwuid(getuid());
    home = pw != nullptr ? pw->pw_dir : nullptr;
  }
  // With no home directory to be found the result is an empty path, which callers must check for.
  if (home == nullptr || home[0] == 0) return {};
  return std::filesystem::path(home) / ".local" / "share";
}

std::filesystem::path local_app_data() {
  if (const char* v = std::getenv("LOCALAPPDATA"); v != nullptr && v[0] != 0) return v;
  return data_home();
}

std::expected<void, Error> write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                                                 const AtomicOptions& options) {
  auto written = write_atomically(path, bytes, options);
  if (!written) return std::unexpected(Error(Error::Kind::Io, written.error().text(), written.error().code()));
  return {};
}

std::expected<UniqueFd, Error> open_regular(const std::filesystem::path& path) {
  const auto not_regular = [&] {
    return std::unexpected(Error(Error::Kind::NotRegularFile, path.string() + " is not a regular file"));
  };
  // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer, and a
  // terminal or device does not wait either; it is refused below.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) {
    // Saved at once, because the stat below may overwrite errno.
    const int e = errno;
    // A socket cannot be opened at all (ENXIO); name what it is.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return not_regular();
    return std::unexpected(io_error(path, "cannot open", e));
  }
  struct stat st {};
  // Asks about the open descriptor, not the path, so the answer holds for the very file that will
  // be read even if the path is replaced meanwhile.
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(io_error(path, "cannot open", errno));
  if (!S_ISREG(st.st_mode)) return not_regular();
  // Reads of a regular file never wait; the flag goes for the sake of
  // whoever gets the descriptor.
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return fd;
}

namespace {

template <class Bytes>
std::expected<Bytes, Error> read_regular(const std::filesystem::path& path, std::size_t limit) {
  auto fd = open_regular(path);
  if (!fd) return std::unexpected(std::move(fd.error()));
  Bytes out;
  const int e = read_rest(fd->get(), limit, out);
  // EFBIG gets its own wording, so that a file over the limit isn't reported as a failed read.
  if (e == EFBIG) return std::unexpected(io_error(path, "too large to read:", EFBIG));
  if (e != 0) return std::unexpected(io_error(path, "cannot read", e));
  return out;
}

}  // namespace

std::expected<std::string, Error> read_file(const std::filesystem::path& path, std::size_t limit) {
  return read_regular<std::string>(path, limit);
}

std::expected<std::vector<std::uint8_t>, Error> read_file_bytes(const std::filesystem::path& path, std::size_t limit) {
  return read_regular<std::vector<std::uint8_t>>(path, limit);
}

// Sets no limit of its own and accepts more than regular files: on a pipe it waits until the
// writers have closed it. The error is the bare errno.
std::expected<std::vector<std::uint8_t>, int> read_bytes(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  std::vector<std::uint8_t> out;
  const int e = read_rest(fd, out.max_size(), out);
  ::close(fd);
  if (e != 0) return std::unexpected(e);
  return out;
}

std::expected<void, Error> spawn_detached(const std::vector<std::string>& argv) {
  if (argv.empty()) return std::unexpected(Error(Error::Kind::Spawn, "no program given"));
  std::vector<char*> args;
  // The pointers borrow the strings in `argv`, which must stay unchanged until the spawn returns.
  // The cast only suits the C signature; the strings aren't written to.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp searches PATH and returns its error number instead of setting errno.
  const int rc = ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
  if (rc != 0) {
    return std::unexpected(Error(Error::Kind::Spawn, argv[0] + ": " + errno_text(rc)));
  }
  // Someone must wait for the child, or it would stay a zombie after it ends. The thread does only
  // that, and the exit status is dropped, so success here means no more than that the program
  // started.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

std::expected<int, Error> run_quietly(const std::vector<std::string>& argv) {
  if (argv.empty()) return std::unexpected(Error(Error::Kind::Spawn, "no program given"));
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Output and errors go to /dev/null; standard input is still the one of this process.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    return std::unexpected(Error(Error::Kind::Spawn, argv[0] + ": " + errno_text(rc)));
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(Error(Error::Kind::Spawn, argv[0] + ": " + errno_text(errno)));
  }
  // Follows the shells' convention: a child killed by signal 9 gives 137, the same as one that
  // exits with 137 itself.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace tavrel::platform
