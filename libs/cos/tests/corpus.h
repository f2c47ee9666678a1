// Helpers for the tests over the real-world files: listing them, reading
// them, running a peer program on them, and spreading the work over threads.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cos/bytes.h"
#include "platform/process.h"

extern char** environ;

namespace tavrel::cos::testing {

// The PDF files of one corpus folder, sorted; empty when it is not there.
inline std::vector<std::filesystem::path> corpus_files(std::string_view folder) {
  const std::filesystem::path dir = std::filesystem::path(TAVREL_CORPUS_DIR) / folder;
  std::vector<std::filesystem::path> files;
  if (!std::filesystem::is_directory(dir)) return files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".pdf") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

// A file of the shared findings, the folder beside the corpus that holds the
// files that showed a fault; the test that reads one skips without it.
inline std::filesystem::path finding(std::string_view name) {
  return std::filesystem::path(TAVREL_CORPUS_DIR).parent_path() / "findings" / name;
}

// A private folder that is removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavrel-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline SharedBuffer read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::make_shared<const Buffer>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// How many of this process's memory mappings and open descriptors still hold
// the file that was at `path` before something replaced or removed it.
inline int replaced_file_held(const std::filesystem::path& path) {
  const std::string gone = path.string() + " (deleted)";
  int held = 0;
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) held += line.ends_with(gone) ? 1 : 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    std::error_code unreadable;
    held += std::filesystem::read_symlink(e.path(), unreadable).string() == gone ? 1 : 0;
  }
  return held;
}

// Runs work() on as many threads as there are cores (at least 2).
template <class F>
void run_in_parallel(F&& work) {
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < std::max(2u, std::thread::hardware_concurrency()); ++t) pool.emplace_back(work);
  for (auto& t : pool) t.join();
}

// qpdf's exit status ranked from best to worst: clean, warnings, errors,
// anything else.
inline int qpdf_badness(int status) {
  switch (status) {
    case 0: return 0;
    case 3: return 1;
    case 2: return 2;
    default: return 3;
  }
}

struct Captured {
  std::string out;
  int status = -1;  // the exit code
};

// Runs a program (no shell) and returns its standard output, followed by its
// standard error when `with_stderr` is set.
inline std::optional<Captured> capture(const std::vector<std::string>& args, bool with_stderr = false) {
  int pipe_fds[2];
  // Close-on-exec, so that programs started by other threads at the same
  // time do not hold this pipe open.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  if (with_stderr)
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  else
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  if (rc != 0) {
    close(pipe_fds[0]);
    return std::nullopt;
  }
  Captured result;
  char buf[65536];
  for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;) result.out.append(buf, static_cast<std::size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// A peer program run on a real-world file, which it may fail on or hang on.
struct PeerRun {
  bool timed_out = false;
  // Its standard output when it exited with 0, or with any code when
  // `despite_errors` (errors on a page still leave what it made of it).
  std::optional<std::string> out;
};

// Runs the program (a full path) for at most `limit`, then kills it.
inline PeerRun run_peer(const std::vector<std::string>& args, std::chrono::seconds limit, bool despite_errors = false) {
  platform::RunOptions options;
  options.time_limit = limit;
  options.output_limit = std::size_t{256} << 20;
  auto run = platform::run_captured(args, options);
  PeerRun result;
  result.timed_out = run && !run->exit;
  if (run && run->exit && (run->exit->code == 0 || despite_errors)) result.out = std::move(run->out);
  return result;
}

}  // namespace tavrel::cos::testing
