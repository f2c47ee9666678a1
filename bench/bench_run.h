// What the benchmarks of whole processes share: running a program with its
// wall time and peak memory, the median of their timings and a private
// folder for their files, removed at the end.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace tavrel::bench {

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Run {
  double ms = -1;  // negative when the command failed or ran out of time
  double mb = 0;   // peak resident memory
};

// Runs a program with its output thrown away, stopped after `limit`.
inline Run run(const std::vector<std::string>& args, std::chrono::seconds limit = std::chrono::seconds(120)) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  Run r;
  if (spawned != 0) return r;
  int status = 0;
  rusage usage{};
  for (;;) {
    const pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() - start > limit) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      return r;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) r.ms = elapsed.count();
  r.mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return r;
}

// A new folder "<prefix>-XXXXXX" in the temporary folder.
struct Folder {
  std::filesystem::path path;
  explicit Folder(std::string_view prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    path = mkdtemp(pattern.data());
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
};

// The end of a generated file after its objects, which begin at the given
// offsets with object 1: a classic cross-reference table, the trailer with
// /Size and `entries`, and startxref pointing at the table, which starts at
// offset `at`. `put` appends text to the file.
template <class Put>
void put_xref_table(const Put& put, const std::vector<std::uint64_t>& offsets, std::uint64_t at,
                    const std::string& entries) {
  put("xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n");
  char line[32];
  for (std::uint64_t o : offsets) {
    std::snprintf(line, sizeof line, "%010llu 00000 n \n", static_cast<unsigned long long>(o));
    put(line);
  }
  put("trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " " + entries + " >>\nstartxref\n" +
      std::to_string(at) + "\n%%EOF\n");
}

// A generated file at `path` of objects 1 to `objects`, each the text that
// `body` gives for its number, then a cross-reference table and the trailer
// with `entries`. Gives the path, or empty when it could not be written.
template <class Body>
std::string write_objects(const std::string& path, std::size_t objects, const Body& body, const std::string& entries) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return std::string();
  std::vector<std::uint64_t> offsets;
  offsets.reserve(objects);
  std::uint64_t at = 0;
  auto put = [&](const std::string& s) {
    std::fwrite(s.data(), 1, s.size(), f);
    at += s.size();
  };
  put("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
  for (std::size_t num = 1; num <= objects; ++num) {
    offsets.push_back(at);
    put(std::to_string(num) + " 0 obj\n" + body(num) + "\nendobj\n");
  }
  put_xref_table(put, offsets, at, entries);
  return std::fclose(f) == 0 ? path : std::string();
}

// A `tavrel-cli run --script` file of the given steps in the folder.
inline std::string script(const Folder& folder, const std::string& name, const std::string& steps) {
  const std::string path = (folder.path / name).string();
  std::FILE* f = std::fopen(path.c_str(), "w");
  std::fprintf(f, "[%s]\n", steps.c_str());
  std::fclose(f);
  return path;
}

inline std::string open_step(const std::string& file) {
  return "{\"tool\": \"doc_open\", \"args\": {\"path\": \"" + file + "\"}}";
}

inline void report(benchmark::State& state, const std::string& name, const std::vector<Run>& runs) {
  std::vector<double> ms, mb;
  for (const Run& r : runs) {
    if (r.ms < 0) state.SkipWithError((name + " failed or ran out of time").c_str());
    ms.push_back(r.ms);
    mb.push_back(r.mb);
  }
  state.counters[name + "_ms"] = median(ms);
  state.counters[name + "_MB"] = median(mb);
}

// Ours and the peer's take turns.
inline void versus(benchmark::State& state, const std::vector<std::string>& ours,
                   const std::vector<std::string>& peer) {
  std::vector<Run> a, b;
  for (auto _ : state) {
    a.push_back(run(ours));
    b.push_back(run(peer));
  }
  report(state, "ours", a);
  report(state, "peer", b);
  const double peer_ms = state.counters["peer_ms"];
  state.counters["ratio"] = peer_ms > 0 ? state.counters["ours_ms"] / peer_ms : 0;
}

}  // namespace tavrel::bench
