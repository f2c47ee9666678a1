#include "platform/memory.h"

#include <elf.h>
#include <link.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>

namespace tavrel::platform {

void release_pages(const void* from, const void* to) {
  static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(from) + page - 1) / page * page;
  const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(to) / page * page;
  if (first < last) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

void ask_large_pages(const void* from, const void* to) {
  constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
  const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(from) + kLargePage - 1) / kLargePage * kLargePage;
  const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(to) / kLargePage * kLargePage;
  if (first < last) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void give_back_freed() {
  static std::mutex one_at_a_time;
  const std::lock_guard lock(one_at_a_time);
  ::malloc_trim(0);
}

namespace {

// Whether a debugger follows the process: its breakpoints are written into
// copies of code pages, which letting go would drop.
bool traced() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("TracerPid:")) return std::strtol(line.c_str() + 10, nullptr, 10) != 0;
  }
  return false;
}

}  // namespace

void let_go_of_program_pages() {
  if (traced()) return;
  // The first object listed is the program itself. Only segments that are
  // never written qualify: dropping a relocated or written page would bring
  // back the file's bytes in its place.
  ::dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void*) {
        for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& segment = info->dlpi_phdr[i];
          if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) != 0) continue;
          const auto* from = reinterpret_cast<const char*>(info->dlpi_addr + segment.p_vaddr);
          release_pages(from, from + segment.p_memsz);
        }
        return 1;
      },
      nullptr);
}

}  // namespace tavrel::platform
