#include "platform/mapping.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/unique_fd.h"

namespace tavrel::platform {

// The open file under one or more mappings, and where each of them maps
// its file bytes, so that they can all be moved to a copy of the file.
struct FileMapping::File {
  UniqueFd fd;
  struct Region {
    std::uint8_t* base;
    std::uint64_t length;  // whole pages that read the file alone
    bool shared_page;      // the page after them holds the file's last bytes and the tail
  };
  // Mappings are made, moved and unmapped under this lock, so that a move
  // never maps over an address range that was just given back.
  mutable std::mutex lock;
  mutable std::vector<Region> regions;
};

namespace {

// The fault guard: a fixed table of mapped address ranges that the SIGBUS
// handler can read without locks or allocation.
constexpr int kSlots = 4096;

struct Slot {
  std::atomic<bool> used{false};
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uintptr_t> end{0};
  std::atomic<bool> faulted{false};
};

Slot g_slots[kSlots];
std::uintptr_t g_page = 4096;
struct sigaction g_previous {};
std::once_flag g_installed;

void on_sigbus(int sig, siginfo_t* info, void* context) {
  const auto addr = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (Slot& slot : g_slots) {
    if (!slot.used.load(std::memory_order_acquire)) continue;
    if (addr < slot.begin.load(std::memory_order_acquire) || addr >= slot.end.load(std::memory_order_acquire)) continue;
    // The file under this page is gone: zeros in its place, and the
    // mapping's owner learns of it through intact().
    void* page = reinterpret_cast<void*>(addr & ~(g_page - 1));
    if (::mmap(page, g_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
      slot.faulted.store(true, std::memory_order_release);
      return;
    }
    break;
  }
  // Not a fault of ours: whoever handled it before, or the default.
  if ((g_previous.sa_flags & SA_SIGINFO) != 0 && g_previous.sa_sigaction != nullptr) {
    g_previous.sa_sigaction(sig, info, context);
    return;
  }
  if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN && g_previous.sa_handler != nullptr) {
    g_previous.sa_handler(sig);
    return;
  }
  ::signal(SIGBUS, SIG_DFL);  // the faulting read runs again and ends the program
}

void install_guard() {
  std::call_once(g_installed, [] {
    g_page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    struct sigaction action {};
    action.sa_sigaction = on_sigbus;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &g_previous);
  });
}

int claim_slot(const void* begin, std::uint64_t length) {
  for (int i = 0; i < kSlots; ++i) {
    bool expected = false;
    if (!g_slots[i].used.load(std::memory_order_relaxed) &&
        g_slots[i].used.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) {
      // Closed range until both ends are set: begin past end matches nothing.
      g_slots[i].end.store(0, std::memory_order_release);
      g_slots[i].faulted.store(false, std::memory_order_release);
      g_slots[i].begin.store(reinterpret_cast<std::uintptr_t>(begin), std::memory_order_release);
      g_slots[i].end.store(reinterpret_cast<std::uintptr_t>(begin) + length, std::memory_order_release);
      return i;
    }
  }
  return -1;
}

void free_slot(int i) {
  if (i < 0) return;
  g_slots[i].end.store(0, std::memory_order_release);
  g_slots[i].begin.store(0, std::memory_order_release);
  g_slots[i].used.store(false, std::memory_order_release);
}

std::uint64_t round_up(std::uint64_t n, std::uint64_t page) { return (n + page - 1) / page * page; }

std::expected<std::uint64_t, int> file_size(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(errno);
  if (!S_ISREG(st.st_mode)) return std::unexpected(EINVAL);
  return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace

std::expected<std::shared_ptr<const FileMapping>, Error> FileMapping::open(const std::filesystem::path& path) {
  const auto failed = [&](std::string_view what, int e) {
    return std::unexpected(
        Error(Error::Kind::Io, std::string(what) + " " + path.string() + ": " + std::strerror(e), e));
  };
  auto opened = open_regular(path);
  if (!opened) return std::unexpected(std::move(opened.error()));
  auto file = std::make_shared<File>();
  file->fd = std::move(*opened);
  auto size = file_size(file->fd.get());
  if (!size) return failed("cannot open", size.error());
  std::shared_ptr<FileMapping> mapping(new FileMapping());
  mapping->file_ = file;
  mapping->file_length_ = *size;
  mapping->size_ = *size;
  if (*size == 0) return mapping;
  install_guard();
  std::lock_guard hold(file->lock);
  void* base = ::mmap(nullptr, *size, PROT_READ, MAP_PRIVATE, file->fd.get(), 0);
  if (base == MAP_FAILED) return failed("cannot map", errno);
  mapping->base_ = static_cast<std::uint8_t*>(base);
  mapping->reserved_ = *size;
  mapping->data_ = mapping->base_;
  file->regions.push_back({mapping->base_, round_up(*size, g_page), false});
  mapping->guard_ = claim_slot(base, *size);
  if (mapping->guard_ < 0) return failed("cannot map", ENOMEM);  // the destructor unmaps
  return mapping;
}

std::expected<std::shared_ptr<const FileMapping>, int> FileMapping::followed_by(
    std::span<const std::uint8_t> tail) const {
  return followed_by(tail.size(), [tail](std::uint8_t* at) {
    if (!tail.empty()) std::memcpy(at, tail.data(), tail.size());
  });
}

std::expected<std::shared_ptr<const FileMapping>, int> FileMapping::followed_by(
    std::uint64_t tail_size, const std::function<void(std::uint8_t*)>& fill) const {
  install_guard();
  const std::uint64_t page = g_page;
  if (tail_size > std::numeric_limits<std::uint64_t>::max() - file_length_ - page) return std::unexpected(ENOMEM);
  const std::uint64_t total = file_length_ + tail_size;
  std::shared_ptr<FileMapping> mapping(new FileMapping());
  mapping->file_ = file_;
  mapping->file_length_ = file_length_;
  mapping->size_ = total;
  if (total == 0) return mapping;
  // The file can no longer give the bytes this mapping stands for.
  if (auto now = file_size(file_->fd.get()); !now || *now < file_length_) return std::unexpected(EIO);

  // One anonymous reservation, the file mapped over its start; the tail is
  // written after the file's last byte, so only that page becomes a copy.
  const std::uint64_t reserved = round_up(total, page);
  std::lock_guard hold(file_->lock);
  void* base = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) return std::unexpected(errno);
  mapping->base_ = static_cast<std::uint8_t*>(base);
  mapping->reserved_ = reserved;
  mapping->data_ = mapping->base_;
  mapping->guard_ = claim_slot(base, reserved);
  if (mapping->guard_ < 0) return std::unexpected(ENOMEM);
  if (file_length_ > 0) {
    void* over =
        ::mmap(base, round_up(file_length_, page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, file_->fd.get(), 0);
    if (over == MAP_FAILED) return std::unexpected(errno);
    // The page the tail shares is a private copy once the tail is written.
    const bool shared = tail_size > 0 && file_length_ % page != 0;
    file_->regions.push_back(
        {mapping->base_, shared ? file_length_ / page * page : round_up(file_length_, page), shared});
  }
  if (tail_size > 0) fill(mapping->base_ + file_length_);
  // Nothing fails once the tail is in: `fill` may have let go of its
  // source. Left writable, the mapping still holds the right bytes.
  (void)::mprotect(base, reserved, PROT_READ);
  return mapping;
}

FileMapping::~FileMapping() {
  if (base_ != nullptr) {
    std::lock_guard hold(file_->lock);
    std::erase_if(file_->regions, [this](const File::Region& r) { return r.base == base_; });
    ::munmap(base_, reserved_);
  }
  free_slot(guard_);
}

int FileMapping::move_to(int fd) const {
  auto size = file_size(fd);
  if (!size) return size.error();
  if (*size < file_length_) return EINVAL;
  std::lock_guard hold(file_->lock);
  if (!intact()) return EIO;
  const std::uint64_t page = g_page;
  for (File::Region& r : file_->regions) {
    // Each page is replaced at once by one with the same bytes, so that a
    // reader on another thread never sees anything else.
    if (r.length > 0 && ::mmap(r.base, r.length, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, 0) == MAP_FAILED) return errno;
    if (!r.shared_page) continue;
    // Its copy still belongs to the old file's mapping: a copy of it that
    // belongs to none is moved in its place.
    void* fresh = ::mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (fresh == MAP_FAILED) return errno;
    std::memcpy(fresh, r.base + r.length, page);
    if (::mprotect(fresh, page, PROT_READ) != 0 ||
        ::mremap(fresh, page, page, MREMAP_MAYMOVE | MREMAP_FIXED, r.base + r.length) == MAP_FAILED) {
      const int e = errno;
      ::munmap(fresh, page);
      return e;
    }
    r.shared_page = false;
  }
  // Nothing maps the old file any more. Its cached pages are dropped first:
  // that is several times faster than leaving them to the final close of a
  // replaced file (about 0.3 s less per GB).
  (void)::posix_fadvise(file_->fd.get(), 0, 0, POSIX_FADV_DONTNEED);
  // The descriptor's number stays; whoever uses it meanwhile reads one of
  // two files that begin with the same bytes.
  if (::dup3(fd, file_->fd.get(), O_CLOEXEC) < 0) return errno;
  return 0;
}

int FileMapping::fd() const { return file_->fd.get(); }

bool FileMapping::intact() const {
  if (guard_ >= 0 && g_slots[guard_].faulted.load(std::memory_order_acquire)) return false;
  auto now = file_size(file_->fd.get());
  return now && *now >= file_length_;
}

void FileMapping::release(std::uint64_t from, std::uint64_t to) const {
  if (base_ == nullptr) return;
  const std::uint64_t page = g_page;
  // Only whole pages of file bytes: the page the tail shares is a private
  // copy and must stay.
  const std::uint64_t first = round_up(from, page);
  const std::uint64_t last = std::min(to, file_length_) / page * page;
  if (first >= last) return;
  ::madvise(base_ + first, last - first, MADV_DONTNEED);
}

int FileMapping::write_to(int out) const {
  if (file_length_ > 0) {
    if (auto now = file_size(file_->fd.get()); !now || *now < file_length_) return EIO;
    if (const int e = copy_file_bytes(out, file_->fd.get(), 0, file_length_); e != 0) return e;
  }
  if (size_ == file_length_) return 0;
  return write_all(out, std::string_view(reinterpret_cast<const char*>(data_ + file_length_), size_ - file_length_));
}

int copy_file_bytes(int out, int in, std::uint64_t offset, std::uint64_t length) {
  auto off = static_cast<off_t>(offset);
  std::uint64_t left = length;
  bool kernel = true;
  // Each copied piece starts on its way to the disk while the next is
  // copied, so that the caller's sync waits for less (a hint: where it is
  // refused, nothing changes).
  off_t written = ::lseek(out, 0, SEEK_CUR);
  while (left > 0 && kernel) {
    const ssize_t n = ::copy_file_range(in, &off, out, nullptr, std::min<std::uint64_t>(left, 64u << 20), 0);
    if (n > 0) {
      left -= static_cast<std::uint64_t>(n);
      if (written >= 0) {
        ::sync_file_range(out, written, n, SYNC_FILE_RANGE_WRITE);
        written += n;
      }
      continue;
    }
    if (n == 0) return EIO;
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EPERM) {
      kernel = false;
      break;
    }
    return errno;
  }
  std::vector<char> chunk(left > 0 ? (1u << 20) : 0);
  while (left > 0) {
    const ssize_t n = ::pread(in, chunk.data(), std::min<std::uint64_t>(left, chunk.size()), off);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    if (const int e = write_all(out, std::string_view(chunk.data(), static_cast<std::size_t>(n))); e != 0) return e;
    off += n;
    left -= static_cast<std::uint64_t>(n);
  }
  return 0;
}

}  // namespace tavrel::platform
