/*
 * Creates a temporary file under a name that nothing else holds: a function from the caller turns
 * each hex suffix into a path, and exclusive creation settles whether that name was free. Suffixes
 * are keyed hashes of a counter, so a source built from the same two keys repeats the same
 * sequence.
 */
#include "platform/staging.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"
#include "platform/siphash.h"

namespace tavrel::platform::staging {
namespace {

// This thread's key pair; the first key moves on with every source made.
struct ThreadKeys {
  std::uint64_t k0 = random_u64();
  std::uint64_t k1 = random_u64();
};

}  // namespace

std::string StagedSuffixes::suffix(std::uint64_t n) const {
  unsigned char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(n >> (8 * i));
  std::uint64_t v = siphash<1, 3>(k0_, k1_, {bytes, 8});
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s(16, '0');
  for (int i = 15; i >= 0; --i, v >>= 4) s[static_cast<std::size_t>(i)] = kDigits[v & 15];
  return s;
}

std::string StagedSuffixes::next() { return suffix(attempt_++); }

StagedSuffixes staging_suffixes() {
  thread_local ThreadKeys keys;
  const StagedSuffixes source(keys.k0, keys.k1);
  // Another key for the next source on this thread, so that its names do not repeat this one's.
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
    // A taken name is worth another suffix. EACCES counts as taken only when something is there at
    // that path; a folder that refuses the creation ends the loop at once.
    if (e == EEXIST || (e == EACCES && ::lstat(path.c_str(), &taken) == 0)) continue;
    return std::unexpected(e);
  }
  return std::unexpected(EEXIST);
}

}  // namespace tavrel::platform::staging
