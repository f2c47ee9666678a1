// The peak resident memory that one piece of work takes: the process's
// high-water mark is reset where the work starts, and what it rises to above
// the resident size of that moment is the work's. Linux only (the kernel's
// clear_refs and status files).
#pragma once

#include <malloc.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace tavrel::bench {

class PeakMemory {
 public:
  PeakMemory() {
    // Memory freed before stays resident and would be reused unseen.
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    before_ = kib("VmRSS:");
  }

  // The rise of the peak since construction, in MiB.
  double mib() const {
    const std::uint64_t peak = kib("VmHWM:");
    return peak > before_ ? static_cast<double>(peak - before_) / 1024.0 : 0.0;
  }

  // A line of /proc/self/status, in KiB; 0 when it cannot be read.
  static std::uint64_t kib(const char* key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
      if (!line.starts_with(key)) continue;
      std::istringstream value(line.substr(std::string(key).size()));
      std::uint64_t n = 0;
      value >> n;
      return n;
    }
    return 0;
  }

 private:
  std::uint64_t before_ = 0;
};

}  // namespace tavrel::bench
