// Every tool that reads a file the caller names (a document to open or to
// take pages from, an attachment, a picture for a mark, images and text to
// make a document from, pages to combine or insert) refuses what is not a
// regular file at once, before reading a byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "automation_fixture.h"

namespace tavrel::automation {
namespace {

using namespace testing;
using json::Array;
using json::Object;
using json::Value;

// Ends the program when no call has come back for two seconds: a reader that
// waits for a FIFO's writer would otherwise hang the run.
class Watchdog {
 public:
  Watchdog()
      : thread_([this] {
          int idle = 0;
          for (std::size_t seen = beats_; !done_; std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
            idle = seen == beats_ ? idle + 1 : 0;
            seen = beats_;
            if (idle == 200) {
              std::fprintf(stderr, "a tool blocked on a file that is not a regular one\n");
              std::_Exit(1);
            }
          }
        }) {}
  ~Watchdog() {
    done_ = true;
    thread_.join();
  }
  void beat() { ++beats_; }

 private:
  std::atomic<std::size_t> beats_ = 0;
  std::atomic<bool> done_ = false;
  std::thread thread_;
};

TEST(NamedFiles, ToolsReadOnlyRegularFiles) {
  TempDir dir;
  write_pdf(dir / "t.pdf");
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A FIFO whose writer never writes: a read would wait without end.
  const std::string silent = (dir / "silent").string();
  ASSERT_EQ(::mkfifo(silent.c_str(), 0600), 0);
  const int writer = ::open(silent.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  const std::string socket_path = (dir / "socket").string();
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  socket_path.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  Automation a;
  ASSERT_EQ(call_value(a, "doc_open", Object{{"path", (dir / "t.pdf").string()}})["doc"], Value(1));
  const std::string pdf = (dir / "t.pdf").string();
  Watchdog watchdog;
  for (const std::string& path : {fifo, silent, dir.path.string(), std::string("/dev/zero"), socket_path}) {
    SCOPED_TRACE(path);
    const std::string refused = "error: " + path + " is not a regular file";
    const std::vector<std::pair<std::string, Value>> calls = {
        {"comment_add", Object{{"doc", 1}, {"page", 1}, {"type", "attachment"}, {"at", Array{1, 1}}, {"path", path}}},
        {"doc_watermark", Object{{"doc", 1}, {"file", path}}},
        {"doc_background", Object{{"doc", 1}, {"file", path}}},
        {"doc_create", Object{{"from", "images"}, {"paths", Array{path}}}},
        {"doc_create", Object{{"from", "text"}, {"path", path}}},
        {"doc_create_multiple", Object{{"paths", Array{pdf, path}}}},
        {"doc_combine", Object{{"paths", Array{pdf, path}}}},
        {"page_insert_file", Object{{"doc", 1}, {"at", 1}, {"path", path}}},
        {"doc_open", Object{{"path", path}}},
        {"page_replace", Object{{"doc", 1}, {"pages", Array{1}}, {"path", path}}},
    };
    for (const auto& [tool, arguments] : calls) {
      EXPECT_EQ(call(a, tool, arguments), refused) << tool;
      watchdog.beat();
    }
  }
  ::close(writer);
  ::close(listener);
  // A link to a regular file opens the file it names.
  ASSERT_EQ(::symlink(pdf.c_str(), (dir / "link.pdf").c_str()), 0);
  Automation b;
  EXPECT_EQ(call_value(b, "doc_open", Object{{"path", (dir / "link.pdf").string()}})["doc"], Value(1));
}

}  // namespace
}  // namespace tavrel::automation
