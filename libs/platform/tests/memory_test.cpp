#include "platform/memory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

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

// How many of the pages within [from, to) the process has in place (its
// page table's "present" bit, /proc/self/pagemap).
std::size_t pages_in_place(const void* from, const void* to) {
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const int pagemap = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  std::size_t present = 0;
  for (std::uintptr_t p = reinterpret_cast<std::uintptr_t>(from) / page;
       p < reinterpret_cast<std::uintptr_t>(to) / page; ++p) {
    std::uint64_t entry = 0;
    if (::pread(pagemap, &entry, sizeof entry, static_cast<off_t>(p * sizeof entry)) == sizeof entry &&
        entry >> 63 != 0)
      ++present;
  }
  ::close(pagemap);
  return present;
}

// Data of each kind the program's pages hold: a constant table of 2 MiB
// (in the file: its first byte is not zero), a relocated table of pointers
// and a variable written since the start.
constexpr std::size_t kTableSize = std::size_t{2} << 20;
alignas(4096) const std::uint8_t kTable[kTableSize] = {7};
const char* const kNames[] = {"first", "second", "third"};
int written = 1;

std::uint64_t sum_of_table() {
  std::uint64_t sum = 0;
  for (volatile const std::uint8_t& n : kTable) sum += n;
  return sum;
}

TEST(Memory, TheProgramsReadOnlyPagesAreLetGoAndComeBackWithTheirBytes) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("TracerPid:") && std::stoi(line.substr(10)) != 0) GTEST_SKIP() << "a debugger keeps them";
  }
  written = 42;
  const std::uint64_t sum = sum_of_table();
  ASSERT_EQ(sum, 7u);
  const void* begin = kTable;
  const void* end = kTable + kTableSize;
  const std::size_t pages = pages_in_place(begin, end);
  ASSERT_GT(pages, 500u) << "the table was read";
  let_go_of_program_pages();
  // Only pages next to data read since may be back (the system maps a
  // fault's neighbours with it).
  EXPECT_LT(pages_in_place(begin, end), pages / 10) << "of " << pages;
  // Touched again, every kind of page reads as it did.
  EXPECT_EQ(sum_of_table(), sum);
  EXPECT_EQ(pages_in_place(begin, end), pages);
  EXPECT_EQ(written, 42);
  EXPECT_EQ(std::string(kNames[2]), "third");
  EXPECT_EQ(std::filesystem::path("/a/b").filename(), "b");
}

}  // namespace
}  // namespace tavrel::platform
