// Staged file names: the random suffixes from which atomic writes name the
// temporary file they write before renaming it over the target, and the
// exclusive creation of that file under the first free name.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace tavrel::platform::staging {

// A writer's source of suffixes: attempt 0, 1, 2, ... each give 16 lowercase
// hexadecimal digits of a keyed hash of the attempt number. Sources made one
// after the other never share keys, so their suffixes differ from the first.
class StagedSuffixes {
 public:
  StagedSuffixes(std::uint64_t k0, std::uint64_t k1) : k0_(k0), k1_(k1) {}
  // The suffix of the next attempt.
  std::string next();
  // The suffix of attempt `n`, without moving on.
  std::string suffix(std::uint64_t n) const;

 private:
  std::uint64_t k0_;
  std::uint64_t k1_;
  std::uint64_t attempt_ = 0;
};

// A new source with keys from this thread's random state (seeded once per
// thread from the system's random source).
StagedSuffixes staging_suffixes();

// How many names a writer tries before it gives up.
inline constexpr int kAttempts = 16;

struct StagedFile {
  int fd = -1;
  std::filesystem::path path;
};

// Creates a new file for writing and reading (exclusively, mode 0600) at the first free
// path that `name_for(suffix)` gives over kAttempts suffixes of one source.
// A name that exists (or is refused and exists) is skipped; EEXIST once all
// are taken, or the error number of any other failure.
std::expected<StagedFile, int> create_staged(
    const std::function<std::filesystem::path(std::string_view suffix)>& name_for);
// The same over the suffixes of a given source.
std::expected<StagedFile, int> create_staged_from(
    StagedSuffixes suffixes, const std::function<std::filesystem::path(std::string_view suffix)>& name_for);

}  // namespace tavrel::platform::staging
