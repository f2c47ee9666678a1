/*
 * Checks whole-file replacement through a temporary file beside the target, and the sweep that
 * removes temporaries left behind. Each test works in its own TempDir and judges the outcome from
 * disk, where names_in shows leftovers and read_all the exact bytes. Recorder looks at a temporary
 * while its write is still open, by asking the system for the descriptor's path. The sweep tests
 * set file times back instead of waiting for files to grow old.
 */
#include "platform/atomic_write.h"
#include "platform/abandoned_staged.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "held_file.h"
#include "platform/files.h"

namespace tavrel::platform {
namespace {

namespace fs = std::filesystem;

// A fresh folder for the life of one test, removed with all it holds even when an ASSERT returns
// early. It must not be copied, since each copy would remove the same folder.
struct TempDir {
  fs::path path;
  TempDir() {
    char pattern[] = "/tmp/tavrel-atomic-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
    path = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    // A folder left without owner rights could not be emptied, so they are restored first. The
    // error code overloads report failures without throwing from the destructor.
    fs::permissions(path, fs::perms::owner_all, ec);
    fs::remove_all(path, ec);
  }
  fs::path operator/(std::string_view name) const { return path / name; }
};

// A missing file reads as an empty text, so comparing with non-empty content also shows that the
// file exists.
std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Hidden names are listed too, so a temporary left behind makes a comparison with the expected set
// fail.
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().native());
  return names;
}

// The path of the temporary file the writer hands to its fill, as the
// system sees it, and the bytes to write.
struct Recorder {
  std::vector<fs::path> temporaries;
  std::string bytes = "content";
  // The fill holds a pointer to this Recorder, which must outlive the write, and reads bytes only
  // when it runs.
  AtomicFill fill() {
    return [this](int fd) {
      char target[PATH_MAX] = {};
      const std::string link = "/proc/self/fd/" + std::to_string(fd);
      const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
      if (n > 0) temporaries.emplace_back(std::string(target, static_cast<std::size_t>(n)));
      return write_all(fd, bytes);
    };
  }
};

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

// First the naming alone, with a fixed suffix. In the Desktop form a name that is not valid UTF-8,
// or a target without a file name, becomes save; the Console form repairs the bad byte with U+FFFD
// instead.
TEST(AtomicWrite, TemporaryNamesSitBesideTheTargetInTheirForm) {
  TempDir dir;
  const std::string hex = "0123456789abcdef";
  // 66 two-byte characters: 132 bytes, the 65th straddles byte 128.
  std::string long_name;
  for (int i = 0; i < 100; ++i) long_name += "é";
  struct Case {
    std::string target;
    StagedForm form;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"report.pdf", StagedForm::Desktop, ".report.pdf.tavrel-" + hex + ".tmp"},
      {"report.pdf", StagedForm::Control, ".report.pdf." + hex + ".tmp"},
      {"report.pdf", StagedForm::Console, ".report.pdf." + hex + ".tavrel-tmp"},
      {"bad\xff.pdf", StagedForm::Desktop, ".save.tavrel-" + hex + ".tmp"},
      {"bad\xff.pdf", StagedForm::Console, ".bad\xef\xbf\xbd.pdf." + hex + ".tavrel-tmp"},
      {long_name, StagedForm::Desktop, "." + long_name.substr(0, 128) + ".tavrel-" + hex + ".tmp"},
      {std::string(200, 'x'), StagedForm::Desktop, "." + std::string(128, 'x') + ".tavrel-" + hex + ".tmp"},
      {"folder/", StagedForm::Desktop, ".save.tavrel-" + hex + ".tmp"},
  };
  for (const Case& c : cases) EXPECT_EQ(staged_name(c.target, hex, c.form), c.expected) << c.target;

  // Written for real: the temporary file is where and what the name says,
  // the target keeps its whole name, and only the target is left.
  struct Real {
    std::string name;
    std::string temp_start;
  };
  for (const Real& c : std::vector<Real>{{"bad\xff.pdf", ".save.tavrel-"},
                                         {long_name + ".pdf", "." + long_name.substr(0, 128) + ".tavrel-"},
                                         {std::string(200, 'y'), "." + std::string(128, 'y') + ".tavrel-"}}) {
    Recorder r;
    ASSERT_TRUE(write_staged(dir / c.name, r.fill())) << c.name;
    ASSERT_EQ(r.temporaries.size(), 1u);
    EXPECT_EQ(r.temporaries[0].parent_path(), dir.path);
    const std::string temp = r.temporaries[0].filename().native();
    EXPECT_TRUE(temp.starts_with(c.temp_start)) << temp;
    EXPECT_TRUE(temp.ends_with(".tmp")) << temp;
    // Sixteen hex digits and the four characters of .tmp follow the start: 13 + 16 + 4 = 33 for
    // .save.tavrel-.
    EXPECT_EQ(temp.size(), c.temp_start.size() + 16 + 4) << temp;
    EXPECT_EQ(read_all(dir / c.name), "content");
    EXPECT_EQ(names_in(dir.path), std::set<std::string>{c.name});
    fs::remove(dir / c.name);
  }
}

TEST(AtomicWrite, ABareNameWritesInTheCurrentFolderAndTwoWritesTakeTwoNames) {
  TempDir dir;
  const fs::path before = fs::current_path();
  fs::current_path(dir.path);
  Recorder r;
  const bool first = write_staged("out.pdf", r.fill()).has_value();
  r.bytes = "second";
  const bool second = write_staged("out.pdf", r.fill()).has_value();
  // The current folder belongs to the whole process, so it is put back before any ASSERT can
  // return; that is why the results are kept in first and second.
  fs::current_path(before);
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  ASSERT_EQ(r.temporaries.size(), 2u);
  EXPECT_EQ(r.temporaries[0].parent_path(), dir.path);
  EXPECT_NE(r.temporaries[0], r.temporaries[1]);
  EXPECT_EQ(read_all(dir / "out.pdf"), "second");
  EXPECT_EQ(names_in(dir.path), std::set<std::string>{"out.pdf"});
}

TEST(AtomicWrite, FailuresLeaveTheTargetAndNoTemporary) {
  TempDir dir;
  // A rename onto a folder that holds something.
  fs::create_directory(dir / "full");
  std::ofstream(dir / "full" / "inside") << "x";
  auto onto_folder = write_atomically(dir / "full", "bytes");
  ASSERT_FALSE(onto_folder);
  EXPECT_EQ(onto_folder.error().kind(), AtomicError::Kind::Io);
  EXPECT_EQ(onto_folder.error().path(), dir / "full");
  EXPECT_EQ(names_in(dir.path), std::set<std::string>{"full"});
  EXPECT_EQ(names_in(dir / "full"), std::set<std::string>{"inside"});

  // Content that cannot be written: the old file stays.
  std::ofstream(dir / "doc.pdf") << "old";
  auto refused = write_staged(dir / "doc.pdf", [](int) { return ENOSPC; });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), os_error_text(ENOSPC));
  EXPECT_EQ(refused.error().text(), "No space left on device (os error 28)");
  EXPECT_EQ(read_all(dir / "doc.pdf"), "old");
  EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"doc.pdf", "full"}));

  // A missing folder is the first creation's error.
  auto missing = write_atomically(dir / "nowhere" / "a.pdf", "x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code(), ENOENT);
  // The error names the folder in which the temporary could not be made, while the failed rename
  // above names the target.
  EXPECT_EQ(missing.error().path(), dir / "nowhere");

  // Sixteen temporary names taken.
  const staging::StagedSuffixes fixed(7, 9);
  for (std::uint64_t n = 0; n < staging::kAttempts; ++n)
    std::ofstream(dir / staged_name(dir / "doc.pdf", fixed.suffix(n), StagedForm::Desktop)) << "";
  AtomicOptions options;
  options.suffixes = fixed;
  auto taken = write_atomically(dir / "doc.pdf", "new", options);
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().kind(), AtomicError::Kind::NamesTaken);
  EXPECT_EQ(taken.error().text(), "every temporary file name tried is taken");
  EXPECT_EQ(read_all(dir / "doc.pdf"), "old");
  auto through_files = write_file_atomically(dir / "doc.pdf", "new", options);
  ASSERT_FALSE(through_files);
  EXPECT_EQ(through_files.error().display(), "every temporary file name tried is taken");
}

TEST(AtomicWrite, TheTargetKeepsItsModeAndNewFilesGetTheirs) {
  TempDir dir;
  struct Case {
    std::optional<mode_t> before;
    AtomicOptions options;
    mode_t after;
  };
  // umask can only be read by setting it, so it is set to 0 and put back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  AtomicOptions usual;
  usual.private_new = false;
  AtomicOptions always;
  always.always_private = true;
  // By default a replaced file keeps its mode and a new one gets 0600. With private_new off a new
  // file follows the umask: 022 gives 0666 & ~022 = 0644. always_private narrows even an existing
  // 0644 to 0600.
  const std::vector<Case> cases = {
      {0600, {}, 0600},
      {0640, {}, 0640},
      {0644, usual, 0644},
      {std::nullopt, {}, 0600},
      {std::nullopt, usual, 0666 & ~mask},
      {0644, always, 0600},
  };
  int i = 0;
  for (const Case& c : cases) {
    const fs::path target = dir / ("f" + std::to_string(i++));
    if (c.before) {
      // The umask trims the mode of a file as it is created, so the wanted mode is set afterwards.
      std::ofstream(target) << "old";
      ::chmod(target.c_str(), *c.before);
    }
    ASSERT_TRUE(write_atomically(target, "new", c.options));
    EXPECT_EQ(mode_of(target), c.after) << target;
    EXPECT_EQ(read_all(target), "new");
  }
}

TEST(AtomicWrite, NewFilesNeverReplaceOneThatIsThereOrAppears) {
  TempDir dir;
  std::ofstream(dir / "a.pdf") << "mine";
  // Two answers in one: the outer result tells of a failure, and the bool inside says whether the
  // file was made. A taken name is false, not an error.
  auto taken = write_new_atomically(dir / "a.pdf", "other");
  ASSERT_TRUE(taken);
  EXPECT_FALSE(*taken);
  EXPECT_EQ(read_all(dir / "a.pdf"), "mine");

  // The name is free when the write starts and taken before it ends.
  AtomicOptions no_replace;
  no_replace.replace = false;
  // The fill itself creates b.pdf, so a check made before the write cannot catch it; the name has
  // to be claimed without replacing once the content is written.
  auto raced = write_staged(
      dir / "b.pdf",
      [&](int fd) {
        std::ofstream(dir / "b.pdf") << "theirs";
        return write_all(fd, "ours");
      },
      no_replace);
  ASSERT_TRUE(raced);
  EXPECT_FALSE(*raced);
  EXPECT_EQ(read_all(dir / "b.pdf"), "theirs");

  auto fresh = write_new_atomically(dir / "c.pdf", "made");
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(*fresh);
  EXPECT_EQ(read_all(dir / "c.pdf"), "made");
  EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"a.pdf", "b.pdf", "c.pdf"}));
}

TEST(AtomicWrite, EightThreadsWritingAtOnceLeaveExactContents) {
  TempDir dir;
  std::vector<std::thread> threads;
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      // Length and letter belong together: thread 3 writes 1000 + 3 * 37 = 1111 times d. A shared
      // file mixed from two writers or cut short cannot fit both.
      const std::string mine(1000 + t * 37, static_cast<char>('a' + t));
      for (int i = 0; i < 100; ++i) {
        if (!write_atomically(dir / "shared.pdf", mine)) ++failures[t];
        if (!write_atomically(dir / ("own" + std::to_string(t)), mine + std::to_string(i))) ++failures[t];
      }
    });
  }
  for (std::thread& t : threads) t.join();
  std::set<std::string> expected{"shared.pdf"};
  for (int t = 0; t < 8; ++t) {
    EXPECT_EQ(failures[t], 0);
    const std::string mine(1000 + t * 37, static_cast<char>('a' + t));
    EXPECT_EQ(read_all(dir / ("own" + std::to_string(t))), mine + "99");
    expected.insert("own" + std::to_string(t));
  }
  const std::string shared = read_all(dir / "shared.pdf");
  ASSERT_FALSE(shared.empty());
  // Any thread may have written last; the first letter tells which one, and from it the full
  // length follows.
  EXPECT_EQ(shared, std::string(1000 + (shared[0] - 'a') * 37, shared[0]));
  EXPECT_EQ(names_in(dir.path), expected);
}

}  // namespace
}  // namespace tavrel::platform

namespace tavrel::platform {
namespace {

// Makes the file look untouched for two minutes.
void age(const fs::path& p) {
  const timespec times[2] = {{::time(nullptr) - 120, 0}, {::time(nullptr) - 120, 0}};
  ::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

TEST(AbandonedStagedFiles, OnlyOurOwnOldUnheldTemporariesAreRemoved) {
  TempDir dir;
  // Several kept rows break one part of the form: capital hex digits, fifteen digits instead of
  // sixteen, no leading dot, or no file name before the suffix. They are old, so age is not what
  // spares them.
  struct Case {
    const char* name;
    bool old;
    bool removed;
  } cases[] = {
      {".paper.pdf.tavrel-0123456789abcdef.tmp", true, true},
      {".paper.pdf.0123456789abcdef.tavrel-tmp", true, true},
      // Perhaps still being written from another host.
      {".young.pdf.tavrel-0123456789abcdef.tmp", false, false},
      // Not ours beyond doubt, or not a staged name at all.
      {".paper.pdf.0123456789abcdef.tmp", true, false},
      {".paper.pdf.tavrel-0123456789ABCDEF.tmp", true, false},
      {".paper.pdf.tavrel-0123456789abcde.tmp", true, false},
      {"paper.pdf.tavrel-0123456789abcdef.tmp", true, false},
      {".tavrel-0123456789abcdef.tmp", true, false},
      {"paper.pdf", true, false},
  };
  for (const Case& c : cases) {
    std::ofstream(dir / c.name) << "partial";
    if (c.old) age(dir / c.name);
  }
  // A link or a folder of a staged name is never followed or removed.
  fs::create_symlink(dir / "paper.pdf", dir / ".link.pdf.tavrel-0123456789abcdef.tmp");
  // Ages the link itself, not the paper.pdf it points to, so the link is not spared for being
  // young.
  age(dir / ".link.pdf.tavrel-0123456789abcdef.tmp");
  fs::create_directory(dir / ".dir.pdf.tavrel-0123456789abcdef.tmp");
  age(dir / ".dir.pdf.tavrel-0123456789abcdef.tmp");

  EXPECT_EQ(remove_abandoned_staged(dir.path), 2u);
  for (const Case& c : cases) EXPECT_EQ(fs::exists(dir / c.name), !c.removed) << c.name;
  EXPECT_TRUE(fs::is_symlink(dir / ".link.pdf.tavrel-0123456789abcdef.tmp"));
  EXPECT_TRUE(fs::is_directory(dir / ".dir.pdf.tavrel-0123456789abcdef.tmp"));
  EXPECT_EQ(remove_abandoned_staged(dir / "missing"), 0u);
}

TEST(AbandonedStagedFiles, ATemporaryOfALiveWriterStaysUntilItsProcessEnds) {
  TempDir dir;
  {
    SCOPED_TRACE("another process that still writes");
    const fs::path temp = dir / ".big.pdf.tavrel-00000000deadbeef.tmp";
    testing::HeldByAnotherProcess writer(temp);
    ASSERT_TRUE(writer.held());
    // Old enough to be removed, so only the writer's hold can keep it.
    age(temp);
    EXPECT_EQ(remove_abandoned_staged(dir.path), 0u);
    EXPECT_TRUE(fs::exists(temp));
    // Killed mid-write: the next save into the folder clears it.
    writer.end();
    EXPECT_EQ(remove_abandoned_staged(dir.path), 1u);
    EXPECT_FALSE(fs::exists(temp));
  }
  {
    SCOPED_TRACE("this process's own write, however long it has taken");
    bool kept = false;
    auto written = write_staged(dir / "slow.pdf", [&](int fd) {
      // Ten minutes back, well past the two minutes that sufficed for removal above, so youth
      // cannot explain why it stays.
      const timespec times[2] = {{::time(nullptr) - 600, 0}, {::time(nullptr) - 600, 0}};
      ::futimens(fd, times);
      // The sweep runs in the middle of the write, when the open temporary is the only staged file
      // in the folder.
      kept = remove_abandoned_staged(dir.path) == 0;
      return write_all(fd, "done");
    });
    ASSERT_TRUE(written);
    EXPECT_TRUE(kept);
    EXPECT_EQ(read_all(dir / "slow.pdf"), "done");
  }
}

}  // namespace
}  // namespace tavrel::platform
