/*
 * Supplies edits with their seed, annotation names and random bytes. make_seed mixes a document's
 * numbers into one seed, while meta and entropy both advance the shared counter, so successive
 * calls on one context start from different states. Equal seed and counter make meta repeat its
 * name; entropy also mixes in the system's random source.
 */
#include "engine/edit_ctx.h"

#include <fmt/format.h>
#include <sys/random.h>

#include <bit>
#include <cstring>

namespace tavrel::engine {
namespace {

constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ULL;

std::uint64_t system_random() {
  std::uint64_t value = 0;
  auto* out = reinterpret_cast<unsigned char*>(&value);
  std::size_t got = 0;
  // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop resumes
  // at the first unfilled byte.
  while (got < sizeof value) {
    ssize_t n = getrandom(out + got, sizeof value - got, 0);
    if (n > 0)
      got += static_cast<std::size_t>(n);
    else if (errno != EINTR)
      throw std::runtime_error("the system random source failed");
  }
  return value;
}

}  // namespace

std::uint64_t splitmix64(std::uint64_t& state) {
  state += kGolden;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

AnnotationMeta EditCtx::meta() {
  std::uint64_t state = seed + counter * kGolden;
  std::uint64_t z1 = splitmix64(state);
  std::uint64_t z2 = splitmix64(state);
  // Two splitmix64 steps were taken, so the next call carries on behind them: counter 0 uses steps
  // 1 and 2, counter 2 uses steps 3 and 4.
  counter += 2;
  // The literal 4 and the 0x8000 set over 14 bits are the version and variant marks of a random
  // UUID.
  std::string name = fmt::format("{:08x}-{:04x}-4{:03x}-{:04x}-{:012x}", z1 >> 32, (z1 >> 16) & 0xFFFF, z1 & 0xFFF,
                                 ((z2 >> 48) & 0x3FFF) | 0x8000, z2 & 0xFFFFFFFFFFFFULL);
  return {std::move(name), pdf_date};
}

std::array<std::uint8_t, 32> EditCtx::entropy() {
  std::array<std::uint8_t, 32> out{};
  for (std::uint64_t block = 0; block < 4; ++block) {
    std::uint64_t state = (block ^ seed) + counter * kGolden;
    std::uint64_t mixed = system_random() ^ splitmix64(state);
    ++counter;
    std::memcpy(out.data() + block * 8, &mixed, 8);
  }
  return out;
}

std::uint64_t EditCtx::make_seed(std::uint64_t id, std::uint64_t revision, std::optional<std::int64_t> secs,
                                 std::uint64_t nanos) {
  std::uint64_t seed = (id << 48) ^ revision ^ kGolden;
  // Without secs, nanos is ignored too, and the seed depends on id and revision alone.
  if (secs) seed ^= std::rotl(static_cast<std::uint64_t>(*secs), 17) ^ (nanos << 32);
  return seed;
}

}  // namespace tavrel::engine
