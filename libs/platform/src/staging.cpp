#include "platform/staging.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"

namespace tavrel::platform::staging {
namespace {

constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct State {
  std::uint64_t v0, v1, v2, v3;
  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
  void compress(std::uint64_t m, int c) {
    v3 ^= m;
    for (int i = 0; i < c; ++i) round();
    v0 ^= m;
  }
};

std::uint64_t load_le(const unsigned char* p, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return v;
}

// This thread's key pair; the first key moves on with every source made.
struct ThreadKeys {
  std::uint64_t k0 = random_u64();
  std::uint64_t k1 = random_u64();
};

}  // namespace

std::uint64_t siphash(int c, int d, std::uint64_t k0, std::uint64_t k1, std::string_view bytes) {
  State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
          k1 ^ 0x7465646279746573ULL};
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t whole = bytes.size() / 8 * 8;
  for (std::size_t i = 0; i < whole; i += 8) s.compress(load_le(p + i, 8), c);
  const std::uint64_t last =
      (static_cast<std::uint64_t>(bytes.size() & 0xff) << 56) | load_le(p + whole, bytes.size() - whole);
  s.compress(last, c);
  s.v2 ^= 0xff;
  for (int i = 0; i < d; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::string StagedSuffixes::suffix(std::uint64_t n) const {
  unsigned char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(n >> (8 * i));
  std::uint64_t v = siphash(1, 3, k0_, k1_, {reinterpret_cast<const char*>(bytes), 8});
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s(16, '0');
  for (int i = 15; i >= 0; --i, v >>= 4) s[static_cast<std::size_t>(i)] = kDigits[v & 15];
  return s;
}

std::string StagedSuffixes::next() { return suffix(attempt_++); }

StagedSuffixes staging_suffixes() {
  thread_local ThreadKeys keys;
  const StagedSuffixes source(keys.k0, keys.k1);
  ++keys.k0;
  return source;
}

std::expected<StagedFile, int> create_staged(
    const std::function<std::filesystem::path(std::string_view suffix)>& name_for) {
  return create_staged_from(staging_suffixes(), name_for);
}

std::expected<StagedFile, int> create_staged_from(
    StagedSuffixes suffixes, const std::function<std::filesystem::path(std::string_view suffix)>& name_for) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::filesystem::path path = name_for(suffixes.next());
    // Readable too: a saved document maps the file it was written to.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return StagedFile{fd, std::move(path)};
    const int e = errno;
    struct stat taken {};
    if (e == EEXIST || (e == EACCES && ::lstat(path.c_str(), &taken) == 0)) continue;
    return std::unexpected(e);
  }
  return std::unexpected(EEXIST);
}

}  // namespace tavrel::platform::staging
