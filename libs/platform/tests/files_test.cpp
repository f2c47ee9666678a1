#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/files.h"
#include "platform/mapping.h"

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

// A file that someone names must be a regular file: a FIFO, a folder, a
// device and a socket are refused at once, before a byte is read; nothing
// waits for a writer that never comes (a watchdog ends the test after 2 s).
TEST(Files, OpensOnlyRegularFilesAndNeverWaits) {
  char pattern[] = "/tmp/tavrel-files-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  std::ofstream(dir / "plain", std::ios::binary) << "plain";
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = (dir / "socket").string();
  std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::symlink((dir / "fifo").c_str(), (dir / "link to fifo").c_str()), 0);

  // A writer that never writes: a read would wait for it without end.
  const int writer = ::open((dir / "fifo").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);

  std::atomic<bool> finished = false;
  std::thread watchdog([&] {
    for (int i = 0; i < 200 && !finished; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!finished) {
      std::fprintf(stderr, "a reader blocked on a file that is not a regular one\n");
      std::_Exit(1);
    }
  });
  for (const fs::path& path :
       {dir / "fifo", dir / "link to fifo", dir, fs::path("/dev/zero"), fs::path("/dev/null"), dir / "socket"}) {
    SCOPED_TRACE(path.string());
    const std::string expected = path.string() + " is not a regular file";
    const auto opened = open_regular(path);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind(), Error::Kind::NotRegularFile);
    EXPECT_EQ(opened.error().display(), expected);
    EXPECT_EQ(read_file(path, 100).error().display(), expected);
    EXPECT_EQ(read_file_bytes(path).error().display(), expected);
    // Documents are opened the same way, a FIFO that has a writer included.
    const auto mapped = FileMapping::open(path);
    ASSERT_FALSE(mapped);
    EXPECT_EQ(mapped.error().kind(), Error::Kind::NotRegularFile);
    EXPECT_EQ(mapped.error().display(), expected);
  }
  finished = true;
  watchdog.join();
  ::close(writer);
  ::close(listener);

  const auto plain = open_regular(dir / "plain");
  ASSERT_TRUE(plain);
  EXPECT_EQ(::fcntl(plain->get(), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(read_file_bytes(dir / "plain"), (std::vector<std::uint8_t>{'p', 'l', 'a', 'i', 'n'}));
  const auto missing = open_regular(dir / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), Error::Kind::Io);
  EXPECT_EQ(missing.error().code(), ENOENT);
  // A link to a regular file maps the file it names.
  ASSERT_EQ(::symlink((dir / "plain").c_str(), (dir / "link to plain").c_str()), 0);
  const auto mapped = FileMapping::open(dir / "link to plain");
  ASSERT_TRUE(mapped);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>((*mapped)->data()), (*mapped)->size()), "plain");
  const auto unmapped = FileMapping::open(dir / "missing");
  ASSERT_FALSE(unmapped);
  EXPECT_EQ(unmapped.error().kind(), Error::Kind::Io);
  EXPECT_EQ(unmapped.error().code(), ENOENT);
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
