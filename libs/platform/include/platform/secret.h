// Overwriting what a secret (a password, a key) held before its memory is
// let go, so that no copy of it outlives its use; and a buffer of its own
// for the one copy of a secret that must be kept a while.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::platform {

// Overwrites every byte the buffer holds (its whole capacity, so that what a
// shorter or moved-from text left there goes too) and empties it; the
// capacity stays, so that the next secret typed into it needs no new buffer.
void wipe_secret(std::string& secret);
void wipe_secret(std::vector<std::uint8_t>& secret);

// Seen by the tests: called with each overwritten buffer before it is
// emptied. Empty: none.
void set_wipe_hook(std::function<void(std::string_view wiped)> hook);

// The one copy of a secret the program keeps while it needs it, in pages of
// its own: kept out of core dumps and out of swap where the system allows
// (a refusal is no error: the secret is then held all the same), and
// overwritten when it is reset or destroyed. It is never copied: it moves,
// or it is shared (`SharedSecret`).
class Secret {
 public:
  Secret() = default;
  // A copy of `bytes`; the caller wipes its own.
  explicit Secret(std::string_view bytes);
  explicit Secret(std::span<const std::uint8_t> bytes);
  Secret(Secret&& other) noexcept;
  Secret& operator=(Secret&& other) noexcept;
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  ~Secret() { reset(); }

  // Overwrites the bytes and lets the pages go: the secret is empty.
  void reset() noexcept;

  std::string_view view() const { return {data_, size_}; }
  std::span<const std::uint8_t> bytes() const { return {reinterpret_cast<const std::uint8_t*>(data_), size_}; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Whether the system agreed to keep the pages out of core dumps, and out
  // of swap.
  bool undumped() const { return undumped_; }
  bool locked() const { return locked_; }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_ = 0;
  bool undumped_ = false;
  bool locked_ = false;
};

// A kept secret that several holders read (the states of one document that
// the same password opens) without a copy each.
using SharedSecret = std::shared_ptr<const Secret>;

}  // namespace tavrel::platform
