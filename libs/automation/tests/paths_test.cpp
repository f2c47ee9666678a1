/*
 * Checks how tool paths are confined to a root folder and how files are written so that a name
 * holds its old or its new content in full. The Resolve tests build a small tree with links in and
 * out of the root, turn caller text into paths, and swap a folder for a link between that check
 * and the read or write. The AtomicWrite tests call the write functions directly on temporary
 * folders and look for leftover temporaries, kept modes and torn reads. The last tests cover pure
 * name rules: cleaned child names, unused names, share keys and path equality.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>

#include <atomic>
#include <thread>

#include "automation/paths.h"
#include "automation_fixture.h"

namespace tavrel::automation {
namespace {

using namespace testing;

// Looks only at entries directly in the folder, not below it, so a caller must pass the very
// folder in which the temporary would have been made.
std::vector<std::string> temporaries(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().string().ends_with(".tavrel-tmp")) out.push_back(e.path().filename().string());
  }
  return out;
}

// A root folder with a file, a sub-folder, a link pointing outside and a
// dangling link.
struct Rooted {
  // Declared before the automation object so that it is destroyed after it: members go in reverse
  // order, and the folder outlives its user.
  TempDir outer;
  fs::path root;
  Automation a;
  Rooted() {
    // Made canonical because the expected strings are compared with resolved paths; if the
    // system's temporary folder were itself reached through a link, the two spellings would
    // differ.
    root = fs::canonical(outer.path) / "root";
    fs::create_directories(root / "sub");
    write_file(root / "a.pdf", "a");
    write_file(outer / "secret.pdf", "s");
    fs::create_symlink(outer.path, root / "out");
    fs::create_symlink(outer / "secret.pdf", root / "secret-link.pdf");
    fs::create_symlink(outer / "gone.pdf", root / "dangling.pdf");
    fs::create_symlink(root / "sub", root / "sub-link");
    a.set_root(root);
  }
  // Folds the path and the error into one string, so that a table row can expect either; the
  // prefix "error: " tells them apart.
  std::string resolve(std::string_view text, bool may_be_new) {
    auto r = a.resolve(text, may_be_new);
    return r ? r->string() : "error: " + r.error().display();
  }
};

TEST(Resolve, ConfinesEveryPathToTheRoot) {
  Rooted t;
  const std::string root = t.root.string();
  // The refusal quotes the text as the caller gave it, not the resolved target, so the message
  // doesn't reveal where a link leads.
  auto outside = [&](std::string_view text) {
    return "error: " + std::string(text) + " is outside the allowed directory " + root;
  };
  struct Case {
    std::string text;
    bool may_be_new;
    std::string expected;
  };
  // A link that stays inside is followed: sub-link/new.pdf becomes sub/new.pdf. One that leaves is
  // refused with either flag, even when its target doesn't exist. A missing path passes only with
  // may_be_new, and then several missing folders may precede the name. Empty text is the root
  // itself.
  const Case cases[] = {
      {"a.pdf", false, root + "/a.pdf"},
      {"sub/../a.pdf", false, root + "/a.pdf"},
      {"./sub/./../a.pdf", false, root + "/a.pdf"},
      {root + "/a.pdf", false, root + "/a.pdf"},
      {"sub-link/new.pdf", true, root + "/sub/new.pdf"},
      {"new/deeper/x.pdf", true, root + "/new/deeper/x.pdf"},
      {"", false, root},
      {"../x", false, outside("../x")},
      {"../x", true, outside("../x")},
      {"sub/../../x", true, outside("sub/../../x")},
      {"/etc/passwd", false, outside("/etc/passwd")},
      {"/tmp/x.pdf", true, outside("/tmp/x.pdf")},
      {"out/secret.pdf", false, outside("out/secret.pdf")},
      {"out/new.pdf", true, outside("out/new.pdf")},
      {"secret-link.pdf", false, outside("secret-link.pdf")},
      {"secret-link.pdf", true, outside("secret-link.pdf")},
      {"dangling.pdf", false, outside("dangling.pdf")},
      {"dangling.pdf", true, outside("dangling.pdf")},
      {"new/x.pdf", false, "error: new/x.pdf: No such file or directory (os error 2)"},
  };
  // The rows share one tree, so resolving must not create anything: new/deeper/x.pdf is accepted
  // as new early on, yet the last row still finds no folder "new".
  for (const Case& c : cases) EXPECT_EQ(t.resolve(c.text, c.may_be_new), c.expected) << c.text << " " << c.may_be_new;
}

TEST(Resolve, AFolderSwappedForALinkAfterTheCheckIsRefused) {
  // A tool that checks its paths, then (as another process might) sees the
  // checked folder replaced by a link to the outside before it reads or
  // writes: the read and the write go through the folder's descriptor walk
  // and refuse the link instead of following it.
  Rooted t;
  // Both files have the same name but different content, so a read that followed the link would
  // return "outside" instead of failing unnoticed.
  write_file(t.root / "sub" / "in.pdf", "inside");
  write_file(t.outer / "in.pdf", "outside");
  std::string read_result, write_result, plain_result;
  t.a.install("printers", [&](Automation& a, const Args&) -> ToolResult<std::vector<Content>> {
    // All three paths are resolved while "sub" is still a real folder. What the later calls
    // receive is correct at this point and becomes stale only through the swap below.
    auto in = a.resolve("sub/in.pdf", false);
    auto out = a.resolve("sub/new.pdf", true);
    auto plain = a.resolve("a.pdf", false);
    EXPECT_TRUE(in && out && plain);
    fs::rename(t.root / "sub", t.root / "sub.old");
    fs::create_symlink(t.outer.path, t.root / "sub");
    auto read = read_limited(*in);
    read_result = read ? *read : read.error().display();
    auto written = write_atomic(*out, "x");
    write_result = written ? "written" : written.error().display();
    // The control: a file directly in the root isn't affected by the swap and must still be
    // readable, so the refusals come from the changed folder and not from the root as a whole.
    auto kept = read_limited(*plain);
    plain_result = kept ? *kept : kept.error().display();
    return std::vector<Content>{};
  });
  ASSERT_TRUE(t.a.call("printers", json::Value(json::Object{})));
  const std::string root = t.root.string();
  // Here the message names the resolved path, since the read and the write no longer have the
  // caller's text.
  EXPECT_EQ(read_result, root + "/sub/in.pdf is outside the allowed directory " + root);
  EXPECT_EQ(write_result, root + "/sub/new.pdf is outside the allowed directory " + root);
  EXPECT_FALSE(fs::exists(t.outer / "new.pdf"));
  EXPECT_TRUE(temporaries(t.outer.path).empty());
  EXPECT_EQ(plain_result, "a");

  // Folders that do not exist yet are made beneath the root.
  t.a.install("printers", [&](Automation& a, const Args&) -> ToolResult<std::vector<Content>> {
    auto out = a.resolve("new/deeper/x.pdf", true);
    EXPECT_TRUE(out);
    auto written = write_atomic(*out, "x");
    write_result = written ? "written" : written.error().display();
    return std::vector<Content>{};
  });
  ASSERT_TRUE(t.a.call("printers", json::Value(json::Object{})));
  EXPECT_EQ(write_result, "written");
  EXPECT_EQ(read_file(t.root / "new" / "deeper" / "x.pdf"), "x");
}

TEST(Resolve, AFolderSwappedBackAndForthWithALinkIsRefusedAsOutside) {
  // Another process exchanges the checked folder with a link to the outside
  // over and over while the tool reads and writes beneath it: each call
  // reaches the folder or is refused as outside, never an error of the
  // moment (a link seen by the open and a folder by a second look).
  Rooted t;
  write_file(t.root / "sub" / "in.pdf", "inside");
  write_file(t.outer / "in.pdf", "outside");
  // The second half of the exchange: "swap" starts as the link and "sub" as the folder, and each
  // exchange turns them round.
  fs::create_symlink(t.outer.path, t.root / "swap");
  const std::string root = t.root.string();
  std::vector<std::string> odd;
  int refused = 0;
  t.a.install("printers", [&](Automation& a, const Args&) -> ToolResult<std::vector<Content>> {
    auto in = a.resolve("sub/in.pdf", false);
    auto out = a.resolve("sub/new.pdf", true);
    EXPECT_TRUE(in && out);
    std::atomic<bool> done = false;
    // RENAME_EXCHANGE trades the two names in one atomic step, so "sub" exists at every moment, as
    // a folder or as a link. Two plain renames would leave a gap in which "no such file" would be
    // a correct answer.
    std::thread swapper([&] {
      const std::string sub = (t.root / "sub").string(), swap = (t.root / "swap").string();
      while (!done) ::renameat2(AT_FDCWD, sub.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE);
    });
    // Even rounds read and odd rounds write. The loop ends early after five unexpected results,
    // which is enough to show the failure without flooding it.
    for (int i = 0; i < 2000 && odd.size() < 5; ++i) {
      std::string got;
      if (i % 2 == 0) {
        auto read = read_limited(*in);
        got = read ? *read : read.error().display();
        // Only the inner file's content counts as success; the text "outside" would match neither
        // branch and be kept as an odd result.
        if (got == "inside") continue;
        if (got == in->string() + " is outside the allowed directory " + root) {
          ++refused;
          continue;
        }
      } else {
        auto written = write_atomic(*out, "x");
        // A successful write can't show here which folder it reached; that is settled after the
        // loop by looking for new.pdf in the outer folder.
        if (written) continue;
        got = written.error().display();
        if (got == out->string() + " is outside the allowed directory " + root) {
          ++refused;
          continue;
        }
      }
      odd.push_back(got);
    }
    // The flag must be set before the join, as the thread loops until it sees it.
    done = true;
    swapper.join();
    return std::vector<Content>{};
  });
  ASSERT_TRUE(t.a.call("printers", json::Value(json::Object{})));
  // The streamed message is evaluated only when the check fails, so front() is never called on an
  // empty vector.
  EXPECT_TRUE(odd.empty()) << odd.front();
  // Without at least one refusal the race was never met and the checks above would prove nothing.
  EXPECT_GT(refused, 0);
  EXPECT_FALSE(fs::exists(t.outer / "new.pdf"));
  EXPECT_TRUE(temporaries(t.outer.path).empty());
}

TEST(Resolve, WithoutRootPathsStayAsGiven) {
  Automation a;
  // Without a root nothing is normalised or looked up: missing files pass even with may_be_new
  // false, and "a/../../b" keeps its dots.
  for (std::string_view text : {"../x", "C:\\anything", "", "a/../../b"})
    EXPECT_EQ(a.resolve(text, false).value().string(), text);
}

TEST(AtomicWrite, ReplacesWholeFilesOnly) {
  TempDir dir;
  fs::create_directory(dir / "folder");
  auto r = write_atomic(dir / "folder", "x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), (dir / "folder").string() + ": is a folder, not a file");
  EXPECT_EQ(write_atomic(dir / "new" / "..", "x").error().display(),
            (dir / "new" / "..").string() + ": not a file path");

  // Missing folders are made; an existing file keeps its mode.
  ASSERT_TRUE(write_atomic(dir / "a" / "b" / "c.pdf", "first"));
  EXPECT_EQ(read_file(dir / "a" / "b" / "c.pdf"), "first");
  // Owner-only access differs from what a newly created file usually gets, so the mode must be
  // carried over to the file that takes the old one's place.
  fs::permissions(dir / "a" / "b" / "c.pdf", fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(write_atomic(dir / "a" / "b" / "c.pdf", "second"));
  EXPECT_EQ(read_file(dir / "a" / "b" / "c.pdf"), "second");
  EXPECT_EQ(fs::status(dir / "a" / "b" / "c.pdf").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(temporaries(dir / "a" / "b").empty());
}

TEST(AtomicWrite, NewFilesNeverReplaceAnything) {
  TempDir dir;
  auto fresh = write_atomic_new(dir / "new.pdf", "made");
  ASSERT_TRUE(fresh);
  // Two layers: the result says whether the call worked, the bool inside whether the file was
  // made. A taken name is therefore a success holding false, not an error.
  EXPECT_TRUE(*fresh);
  EXPECT_EQ(read_file(dir / "new.pdf"), "made");
  write_file(dir / "taken.pdf", "mine");
  // A dangling link: fs::exists follows it and would call the name free, yet the name is taken.
  // Writing through it would create "nowhere", which is checked below.
  fs::create_symlink(dir / "nowhere", dir / "link.pdf");
  for (const char* name : {"taken.pdf", "link.pdf", "new.pdf"}) {
    auto taken = write_atomic_new(dir / name, "other");
    ASSERT_TRUE(taken) << name;
    EXPECT_FALSE(*taken) << name;
  }
  EXPECT_EQ(read_file(dir / "taken.pdf"), "mine");
  EXPECT_EQ(read_file(dir / "new.pdf"), "made");
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
  EXPECT_TRUE(temporaries(dir.path).empty());
}

TEST(AtomicWrite, FailedWriteLeavesTheOldFileAndNoTemporary) {
  TempDir dir;
  write_file(dir / "doc.pdf", "old");
  // A file-size limit makes the write of the temporary file fail part way.
  ::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit is lowered, so the process can raise it again. It is restored before the
  // first check because it applies to every file the process writes. The signal is ignored because
  // its default action would end the process; ignored, it lets the write fail with error 27
  // (EFBIG) once 16 of the 4096 bytes are reached.
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 16;
  ::setrlimit(RLIMIT_FSIZE, &small);
  auto r = write_atomic(dir / "doc.pdf", std::string(4096, 'n'));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ASSERT_FALSE(r);
  // The error names the temporary, which lies beside the target and starts with a dot, the
  // target's name and another dot.
  EXPECT_TRUE(r.error().display().starts_with((dir / ".doc.pdf.").string())) << r.error().display();
  EXPECT_TRUE(r.error().display().ends_with("(os error 27)")) << r.error().display();
  EXPECT_EQ(read_file(dir / "doc.pdf"), "old");
  EXPECT_TRUE(temporaries(dir.path).empty());
}

TEST(AtomicWrite, TemporaryStemIsCutAtACharacterBoundary) {
  // In UTF-8 "é" takes two bytes, here the 128th and 129th. A cut at the limit of 128 bytes would
  // split it, so the stem falls back to 127; the 200 plain letters below are cut to exactly 128.
  const std::string name = std::string(127, 'a') + "é" + std::string(170, 'b');  // 300 characters
  const std::string stem = temporary_stem(name);
  EXPECT_EQ(stem, std::string(127, 'a'));
  EXPECT_EQ(temporary_stem("short.pdf"), "short.pdf");
  EXPECT_EQ(temporary_stem(std::string(200, 'x')).size(), 128u);
  // A long name writes through a temporary of that stem.
  TempDir dir;
  // 254 bytes is just under the 255 that common file systems allow for a name, so adding a suffix
  // to the full name would make the temporary's name too long.
  const std::string long_name = std::string(250, 'l') + ".pdf";
  ASSERT_TRUE(write_atomic(dir / long_name, "x"));
  EXPECT_EQ(read_file(dir / long_name), "x");
}

TEST(AtomicWrite, ReadersSeeOnlyTheOldOrTheNewFile) {
  // In memory where there is such a folder: what is tested is the rename,
  // and a thousand syncs to a shared disk would only make the test slow.
  TempDir dir(fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path());
  const fs::path target = dir / "shared.pdf";
  // The two contents differ in letter and in length, so a mixture, a shortened file or an empty
  // one equals neither.
  const std::string a(64 * 1024, 'a');
  const std::string b(96 * 1024, 'b');
  ASSERT_TRUE(write_atomic(target, a));
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    while (!done) {
      const std::string seen = read_file(target);
      if (seen != a && seen != b) ++torn;
      ++reads;
    }
  });
  // The target already holds a, so round 0 writes b and each later round changes the content
  // again.
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(write_atomic(target, i % 2 ? a : b));
  done = true;
  reader.join();
  EXPECT_EQ(torn, 0);
  EXPECT_GT(reads, 0);
  EXPECT_TRUE(temporaries(dir.path).empty());
}

TEST(FileNames, ChildAndUnused) {
  const fs::path folder = "/out";
  // Separators, colons and control characters each become one underscore, counted by character:
  // U+0085 is two bytes in UTF-8 but gives a single "_". A name of dots gets a prefix, so it can't
  // climb out of the folder, and an empty one becomes "_".
  EXPECT_EQ(child(folder, "a/b:c"), fs::path("/out/a_b_c"));
  EXPECT_EQ(child(folder, ".."), fs::path("/out/_.."));
  EXPECT_EQ(child(folder, ""), fs::path("/out/_"));
  EXPECT_EQ(child(folder, "x\\y\x01z\u0085"), fs::path("/out/x_y_z_"));
  TempDir dir;
  write_file(dir / "Report.pdf", "");
  write_file(dir / "Report (2).pdf", "");
  // Numbering starts at 2 and takes the first free number: Report and Report (2) exist, so 3
  // follows.
  EXPECT_EQ(unused(dir.path, "Report"), dir / "Report (3).pdf");
  EXPECT_EQ(unused(dir.path, "Other"), dir / "Other.pdf");
}

TEST(PathRules, SharesAndSamePaths) {
  struct Case {
    std::string_view path;
    std::optional<std::string> key;
  };
  const Case cases[] = {
      {"\\\\Server\\Share\\a.pdf", "unc\\server\\share"},
      {"\\\\?\\UNC\\server\\share\\b.pdf", "unc\\server\\share"},
      {"//server/share/c.pdf", "unc\\server\\share"},
      {"\\\\?\\Volume{X}\\a", "verbatim\\volume{x}\\"},
      {"\\\\.\\PIPE\\x", "device\\pipe\\"},
      {"\\\\?\\C:\\a.pdf", std::nullopt},
      {"C:\\work\\a.pdf", std::nullopt},
      {"relative\\a.pdf", std::nullopt},
      {"/srv/a.pdf", std::nullopt},
      {"\\\\ÄRGER\\Teil\\x", "unc\\ärger\\teil"},
  };
  for (const Case& c : cases) EXPECT_EQ(foreign_share::share(c.path), c.key) << c.path;

  // Drive paths ignore case and the kind and number of separators; slash paths ignore only
  // repeated separators, so a.pdf and A.pdf stay different.
  EXPECT_TRUE(same_path("C:\\work\\a.pdf", "c:/work//a.pdf"));
  EXPECT_TRUE(same_path("/srv/x/a.pdf", "/srv//x/a.pdf"));
  EXPECT_FALSE(same_path("/srv/x/a.pdf", "/srv/x/A.pdf"));
  EXPECT_FALSE(same_path("/srv/a.pdf", "srv/a.pdf"));
}

}  // namespace
}  // namespace tavrel::automation
