#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/files.h"
#include "platform/siphash.h"
#include "platform/staging.h"

namespace tavrel::platform::staging {
namespace {

namespace fs = std::filesystem;

bool is_suffix(const std::string& s) {
  if (s.size() != 16) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

TEST(Staging, KeyedHashMatchesTheReferenceVectors) {
  // The reference vectors of the keyed hash: key 00..0f over the empty
  // message and over the 15 bytes 00..0e (two rounds per block, four at the end).
  const std::uint64_t k0 = 0x0706050403020100ULL;
  const std::uint64_t k1 = 0x0f0e0d0c0b0a0908ULL;
  std::string fifteen;
  for (char c = 0; c < 15; ++c) fifteen.push_back(c);
  EXPECT_EQ((siphash<2, 4>(k0, k1, "")), 0x726fdb47dd0e0e31ULL);
  EXPECT_EQ((siphash<2, 4>(k0, k1, fifteen)), 0xa129ca6149be45e5ULL);
  // Fewer rounds give another value under the same key.
  EXPECT_NE((siphash<1, 3>(k0, k1, fifteen)), (siphash<2, 4>(k0, k1, fifteen)));
}

TEST(Staging, SuffixesAreSixteenHexDigitsFreshForEveryAttemptAndSource) {
  StagedSuffixes a = staging_suffixes();
  StagedSuffixes b = staging_suffixes();
  const std::string a0 = a.next();
  const std::string b0 = b.next();
  EXPECT_NE(a0, b0) << "two sources on one thread share keys";
  std::set<std::string> seen{a0, b0};
  for (int i = 0; i < 200; ++i) {
    const std::string s = a.next();
    EXPECT_TRUE(is_suffix(s)) << s;
    seen.insert(s);
  }
  EXPECT_EQ(seen.size(), 202u);
  // The same keys and attempt give the same suffix; leading zeros stay.
  const StagedSuffixes fixed(1, 2);
  EXPECT_EQ(fixed.suffix(7), StagedSuffixes(1, 2).suffix(7));
  bool leading_zero = false;
  for (std::uint64_t n = 0; n < 4096 && !leading_zero; ++n) {
    const std::string s = fixed.suffix(n);
    EXPECT_TRUE(is_suffix(s)) << s;
    leading_zero = s[0] == '0';
  }
  EXPECT_TRUE(leading_zero);
}

TEST(Staging, CreatesUnderTheFirstFreeNameAndGivesUpAfterSixteen) {
  char pattern[] = "/tmp/tavrel-staging-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  std::ofstream(dir / "taken") << "x";

  // Two names taken, then a free one.
  int calls = 0;
  auto made = create_staged(
      [&](std::string_view suffix) { return ++calls <= 2 ? dir / "taken" : dir / ("t-" + std::string(suffix)); });
  ASSERT_TRUE(made);
  EXPECT_EQ(calls, 3);
  EXPECT_TRUE(fs::is_regular_file(made->path));
  EXPECT_EQ(fs::status(made->path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  ::close(made->fd);

  calls = 0;
  auto none = create_staged([&](std::string_view) {
    ++calls;
    return dir / "taken";
  });
  EXPECT_EQ(calls, kAttempts);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), EEXIST);
  // A failure other than a taken name ends the attempts at once.
  calls = 0;
  auto missing = create_staged([&](std::string_view) {
    ++calls;
    return dir / "no-such-folder" / "t";
  });
  EXPECT_EQ(calls, 1);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), ENOENT);
  fs::remove_all(dir);
}

TEST(Staging, AtomicWritesLeaveOnlyTheTarget) {
  char pattern[] = "/tmp/tavrel-staging-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  ASSERT_TRUE(write_file_atomically(dir / "settings.txt", "one"));
  ASSERT_TRUE(write_file_atomically(dir / "settings.txt", "two"));
  EXPECT_EQ(read_file(dir / "settings.txt", 10), "two");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"settings.txt"});
  // A folder that cannot hold the temporary file: the target stays as it was.
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
  if (::geteuid() != 0) {
    const auto refused = write_file_atomically(dir / "settings.txt", "three");
    EXPECT_FALSE(refused);
    EXPECT_EQ(read_file(dir / "settings.txt", 10), "two");
  }
  fs::permissions(dir, fs::perms::owner_all);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tavrel::platform::staging
