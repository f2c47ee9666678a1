// The worker threads a run leaves behind, and the process's peak memory.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <thread>

namespace tavrel::js::testing {

// The thread ids of this process's threads named `name`.
inline std::set<std::string> thread_ids_named(std::string_view name) {
  std::set<std::string> ids;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    std::getline(comm, line);
    if (line == name) ids.insert(task.path().filename().string());
  }
  return ids;
}

// The threads of this process named `name`.
inline int threads_named(std::string_view name) { return static_cast<int>(thread_ids_named(name).size()); }

// Whether none is left at `deadline`, looking until then.
inline bool threads_gone_by(std::string_view name, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    if (threads_named(name) == 0) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The process's peak resident memory so far.
inline std::uint64_t peak_resident_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  return 0;
}

}  // namespace tavrel::js::testing
