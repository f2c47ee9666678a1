#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files.h"

namespace tavrel::platform {
namespace {

namespace fs = std::filesystem;

TEST(Files, ReadsWholeFilesWithinTheirLimit) {
  char pattern[] = "/tmp/tavrel-files-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  // More than one read's worth, with every byte value.
  std::string content;
  for (int i = 0; i < 200000; ++i) content += static_cast<char>(i * 7);
  std::ofstream(dir / "f", std::ios::binary) << content;

  auto bytes = read_bytes(dir / "f");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), content);
  EXPECT_EQ(read_file(dir / "f", content.size()), content);
  const auto over = read_file(dir / "f", content.size() - 1);
  ASSERT_FALSE(over);
  EXPECT_NE(over.error().display().find("too large"), std::string::npos) << over.error().display();

  EXPECT_EQ(read_bytes(dir / "missing").error(), ENOENT);
  EXPECT_EQ(read_bytes(dir).error(), EISDIR);
  EXPECT_FALSE(read_file(dir / "missing", 10));
  fs::remove_all(dir);
}

TEST(Files, WritesEveryByteOrGivesTheError) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  EXPECT_EQ(write_all(ends[1], "abc"), 0);
  char got[4] = {};
  ASSERT_EQ(::read(ends[0], got, 3), 3);
  EXPECT_STREQ(got, "abc");
  ::close(ends[0]);
  ::close(ends[1]);
  EXPECT_EQ(write_all(ends[1], "x"), EBADF);
  // Two draws that agree would point at a source that is not random.
  EXPECT_NE(random_u64(), random_u64());
  std::uint8_t a[32] = {};
  std::uint8_t b[32] = {};
  EXPECT_EQ(random_bytes(a), 0);
  EXPECT_EQ(random_bytes(b), 0);
  EXPECT_FALSE(std::equal(std::begin(a), std::end(a), std::begin(b)));
}

}  // namespace
}  // namespace tavrel::platform
