// What the benchmarks of whole processes share: running a program with its
// wall time and peak memory, the median of their timings and a private
// folder for their files, removed at the end.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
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
#include <fstream>
#include <optional>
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
  double ms = -1;       // negative when the command failed or ran out of time
  double mb = 0;        // peak resident memory
  double wall_ms = -1;  // negative only when it ran out of time
  int exit_code = -1;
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
  // The child shares this process's memory until it runs the program, and
  // the kernel then counts this process's high-water mark as the child's: a
  // benchmark that made a large file first would report its own peak as the
  // program's. The mark is brought down to what this process holds now.
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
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
  r.wall_ms = elapsed.count();
  if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
  if (r.exit_code == 0) r.ms = elapsed.count();
  r.mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return r;
}

// A new folder "<prefix>-XXXXXX" in the temporary folder; kept when
// TAVREL_BENCH_KEEP is set, for running its files by hand.
struct Folder {
  std::filesystem::path path;
  explicit Folder(std::string_view prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    path = mkdtemp(pattern.data());
  }
  ~Folder() {
    std::error_code ec;
    if (std::getenv("TAVREL_BENCH_KEEP") == nullptr) std::filesystem::remove_all(path, ec);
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

// Writes objects 1 to n, each given by `body`, with a classic table; object
// 1 is the catalog. False when the file could not be written.
template <class Body>
bool write_pdf(const std::string& path, std::size_t objects, const Body& body) {
  return !write_objects(path, objects, body, "/Root 1 0 R").empty();
}

// What a program writes to its standard output; none when it fails.
inline std::optional<std::string> output_of(const std::vector<std::string>& args) {
  std::string command;
  for (const std::string& a : args) command += "'" + a + "' ";
  std::FILE* pipe = ::popen((command + "2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char chunk[65536];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
  if (::pclose(pipe) != 0) return std::nullopt;
  return out;
}

// A 64-bit FNV-1a digest of a script's output after its first step, which
// opens the file, with the (random) folder of its files written "FOLDER":
// results checked against those that earlier builds gave.
inline std::uint64_t digest_after_open(std::string_view output, const std::string& folder) {
  const std::size_t first = output.find("\n}\n");
  if (first != std::string_view::npos) output.remove_prefix(first + 3);
  std::string text(output);
  for (std::size_t at = 0; !folder.empty() && (at = text.find(folder, at)) != std::string::npos;)
    text.replace(at, folder.size(), "FOLDER");
  std::uint64_t h = 14695981039346656037ull;
  for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}

// Fails the benchmark unless the script's output has the digest.
inline void check_digest(benchmark::State& state, const std::string& cli, const std::string& script_file,
                         std::uint64_t expected) {
  const auto out = output_of({cli, "run", "--script", script_file});
  const std::uint64_t got =
      out ? digest_after_open(*out, std::filesystem::path(script_file).parent_path().string()) : 0;
  state.counters["digest_ok"] = got == expected;
  // Recording: no digest yet.
  if (expected == 0)
    std::fprintf(stderr, "%s: output digest %llu\n", script_file.c_str(), static_cast<unsigned long long>(got));
  if (got != expected && expected != 0) {
    std::fprintf(stderr, "%s: output digest %llu, expected %llu\n", script_file.c_str(),
                 static_cast<unsigned long long>(got), static_cast<unsigned long long>(expected));
    state.SkipWithError("the result at a tenth of the size differs from the recorded one");
  }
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

// The console program to run: TAVREL_BENCH_CLI when set (an earlier build,
// timed in the same conditions), else the one built with the benchmark.
inline std::string cli(const char* built) {
  const char* other = std::getenv("TAVREL_BENCH_CLI");
  return other != nullptr ? other : built;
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

// Ours and the peer's take turns, each stopped after `limit`.
inline void versus(benchmark::State& state, const std::vector<std::string>& ours, const std::vector<std::string>& peer,
                   std::chrono::seconds limit = std::chrono::seconds(120)) {
  std::vector<Run> a, b;
  for (auto _ : state) {
    a.push_back(run(ours, limit));
    b.push_back(run(peer, limit));
  }
  report(state, "ours", a);
  report(state, "peer", b);
  const double peer_ms = state.counters["peer_ms"];
  state.counters["ratio"] = peer_ms > 0 ? state.counters["ours_ms"] / peer_ms : 0;
}

// The output of `script(folder, true)`, run in a folder of its own, checked
// against `expected`.
template <class Script>
void check_tenth(benchmark::State& state, const std::string& cli, const std::string& prefix, const Script& script,
                 std::uint64_t expected) {
  Folder tenth(prefix);
  check_digest(state, cli, script(tenth, true), expected);
}

// A console benchmark of one script, made by `script(folder, tenth)` in a
// folder of its own: the result at a tenth of the size checked against
// `expected` first, then the whole script run at each iteration and its
// median time and memory reported under `name`.
template <class Script>
void console_benchmark(benchmark::State& state, const std::string& cli, const std::string& prefix,
                       const std::string& name, const Script& script, std::uint64_t expected,
                       std::chrono::seconds limit = std::chrono::seconds(120)) {
  check_tenth(state, cli, prefix, script, expected);
  Folder folder(prefix);
  const std::string steps = script(folder, false);
  std::vector<Run> runs;
  for (auto _ : state) runs.push_back(run({cli, "run", "--script", steps}, limit));
  report(state, name, runs);
}

// As console_benchmark, with `qpdf --check` of the script's input (`file`
// in its folder) taking turns with it in the same run, and whether ours is
// within `bound_ms` and `bound_mib`.
template <class Script>
void console_versus_qpdf(benchmark::State& state, const std::string& cli, const std::string& prefix,
                         const std::string& file, const Script& script, std::uint64_t expected, double bound_ms,
                         double bound_mib) {
  check_tenth(state, cli, prefix, script, expected);
  Folder folder(prefix);
  const std::string steps = script(folder, false);
  versus(state, {cli, "run", "--script", steps}, {"qpdf", "--check", (folder.path / file).string()});
  state.counters["within"] = state.counters["ours_ms"] <= bound_ms && state.counters["ours_MB"] <= bound_mib;
}

}  // namespace tavrel::bench
