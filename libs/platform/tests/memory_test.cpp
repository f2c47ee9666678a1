#include "platform/memory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tavrel::platform {
namespace {

struct Range {
  std::uintptr_t begin = 0, end = 0;
  bool operator==(const Range&) const = default;
};

// The mappings within [begin, end) that carry the large-page advice
// ("hg" among their flags in /proc/self/smaps).
std::vector<Range> advised_within(std::uintptr_t begin, std::uintptr_t end) {
  std::ifstream smaps("/proc/self/smaps");
  std::vector<Range> found;
  Range current;
  for (std::string line; std::getline(smaps, line);) {
    std::uintptr_t from = 0, to = 0;
    char dash = 0;
    std::istringstream header(line);
    if (header >> std::hex >> from >> dash >> to && dash == '-') {
      current = {from, to};
    } else if (line.starts_with("VmFlags:") && (" " + line + " ").find(" hg ") != std::string::npos &&
               current.begin >= begin && current.end <= end) {
      found.push_back(current);
    }
  }
  return found;
}

TEST(Memory, LargePagesAreAskedForTheWholeLargePagesWithinTheRangeOnly) {
  if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage")) GTEST_SKIP() << "no large pages here";
  constexpr std::uintptr_t kLarge = std::uintptr_t{2} << 20;
  constexpr std::size_t kSpan = 8 * kLarge;
  struct Case {
    const char* name;
    std::uintptr_t from, to;     // offsets from a large-page boundary
    std::uintptr_t first, last;  // the advised offsets; equal when none
  };
  const Case cases[] = {
      {"unaligned ends", kLarge / 2 + 123, 5 * kLarge + 77, kLarge, 5 * kLarge},
      {"aligned ends", kLarge, 3 * kLarge, kLarge, 3 * kLarge},
      {"a byte into the pages at either end", kLarge + 1, 4 * kLarge - 1, 2 * kLarge, 3 * kLarge},
      {"within one page", kLarge + 5, 2 * kLarge - 5, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh mapping with a large-page boundary inside, a page to spare
    // at either end.
    void* mapped = ::mmap(nullptr, kSpan + kLarge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t base = (start + kLarge - 1) / kLarge * kLarge;
    ask_large_pages(reinterpret_cast<const void*>(base + c.from), reinterpret_cast<const void*>(base + c.to));
    const std::vector<Range> advised = advised_within(start, start + kSpan + kLarge);
    if (c.first == c.last) {
      EXPECT_TRUE(advised.empty());
    } else {
      EXPECT_EQ(advised, (std::vector<Range>{{base + c.first, base + c.last}}));
    }
    ::munmap(mapped, kSpan + kLarge);
  }
}

}  // namespace
}  // namespace tavrel::platform
