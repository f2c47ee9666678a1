// A set of object ids held in one table of open addressing, at most half
// full: the walks over every page and annotation meet thousands of ids, and
// a set of nodes would make and free an allocation for each.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "cos/ref.h"

namespace tavrel::inspect {

class RefSet {
 public:
  // Room for `expected` ids before the table first grows.
  explicit RefSet(std::size_t expected = 0) { reserve(expected); }

  // Whether `id` was not in the set yet; it is afterwards.
  bool insert(cos::ObjRef id) {
    if (2 * (size_ + 1) > slots_.size()) reserve(size_ + 1);
    const std::uint64_t key = key_of(id);
    std::size_t at = home(key, slots_.size());
    for (; slots_[at] != 0; at = (at + 1) & (slots_.size() - 1))
      if (slots_[at] == key) return false;
    slots_[at] = key;
    ++size_;
    return true;
  }

  std::size_t size() const { return size_; }

  void clear() {
    if (size_ == 0) return;
    std::ranges::fill(slots_, 0);
    size_ = 0;
  }

 private:
  // Each id plus one: 0 marks an empty slot.
  static std::uint64_t key_of(cos::ObjRef id) { return (std::uint64_t{id.num} << 16 | id.gen) + 1; }
  static std::size_t home(std::uint64_t key, std::size_t slots) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> 32) & (slots - 1);
  }

  void reserve(std::size_t count) {
    std::size_t slots = 16;
    while (slots < 2 * count) slots *= 2;
    if (slots <= slots_.size()) return;
    std::vector<std::uint64_t> old(slots, 0);
    old.swap(slots_);
    for (const std::uint64_t key : old) {
      if (key == 0) continue;
      std::size_t at = home(key, slots);
      while (slots_[at] != 0) at = (at + 1) & (slots - 1);
      slots_[at] = key;
    }
  }

  std::vector<std::uint64_t> slots_;
  std::size_t size_ = 0;
};

}  // namespace tavrel::inspect
