#include "platform/secret.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <utility>

namespace tavrel::platform {
namespace {

std::function<void(std::string_view)>& hook() {
  static std::function<void(std::string_view)> seen;
  return seen;
}

// The stores go through a volatile pointer, so that they are not left out
// as dead.
void overwrite(char* bytes, std::size_t size) {
  volatile char* at = bytes;
  for (std::size_t i = 0; i < size; ++i) at[i] = 0;
}

}  // namespace

void wipe_secret(std::string& secret) {
  // Growing to the capacity never reallocates and makes every byte of the
  // buffer part of the text.
  secret.resize(secret.capacity());
  overwrite(secret.data(), secret.size());
  if (hook()) hook()(secret);
  secret.clear();
}

void wipe_secret(std::vector<std::uint8_t>& secret) {
  secret.resize(secret.capacity());
  overwrite(reinterpret_cast<char*>(secret.data()), secret.size());
  if (hook()) hook()({reinterpret_cast<const char*>(secret.data()), secret.size()});
  secret.clear();
}

void set_wipe_hook(std::function<void(std::string_view)> seen) { hook() = std::move(seen); }

}  // namespace tavrel::platform

namespace tavrel::platform {

Secret::Secret(std::string_view bytes) {
  if (bytes.empty()) return;
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t mapped = (bytes.size() + page - 1) / page * page;
  void* at = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) throw std::bad_alloc();
  data_ = static_cast<char*>(at);
  mapped_ = mapped;
  // Both are refused under some limits (RLIMIT_MEMLOCK, old kernels): the
  // secret is then kept as ordinary memory.
  undumped_ = ::madvise(at, mapped, MADV_DONTDUMP) == 0;
  locked_ = ::mlock(at, mapped) == 0;
  std::memcpy(data_, bytes.data(), bytes.size());
  size_ = bytes.size();
}

Secret::Secret(std::span<const std::uint8_t> bytes)
    : Secret(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())) {}

Secret::Secret(Secret&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapped_(std::exchange(other.mapped_, 0)),
      undumped_(std::exchange(other.undumped_, false)),
      locked_(std::exchange(other.locked_, false)) {}

Secret& Secret::operator=(Secret&& other) noexcept {
  if (this != &other) {
    reset();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
    undumped_ = std::exchange(other.undumped_, false);
    locked_ = std::exchange(other.locked_, false);
  }
  return *this;
}

void Secret::reset() noexcept {
  if (!data_) return;
  overwrite(data_, mapped_);
  if (hook()) hook()(std::string_view(data_, mapped_));
  if (locked_) ::munlock(data_, mapped_);
  ::munmap(data_, mapped_);
  data_ = nullptr;
  size_ = 0;
  mapped_ = 0;
  undumped_ = false;
  locked_ = false;
}

}  // namespace tavrel::platform
