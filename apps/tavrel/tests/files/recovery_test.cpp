// The crash-recovery folder in temporary folders: the description's exact
// text, what listing keeps, deletes and leaves alone, the order of the list,
// the modes of what it makes, the ages the Recovery dialog shows, and the
// records of another process that is still running.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "files/recovery.h"
#include "test_files.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using testing::read_all;
using testing::TempDir;

// The four bytes only have to be stored, not opened: the store takes a snapshot as plain bytes, so
// nothing longer is needed here.
const cos::ByteStore kSnapshot(cos::Buffer{'%', 'P', 'D', 'F'});

void put(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

// A set makes the comparisons independent of the order the folder gives its entries in. The
// iterator throws when the folder does not exist, so call this only once something has created it.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

std::vector<std::string> keys_of(const std::vector<RecoveryMeta>& list) {
  std::vector<std::string> keys;
  for (const RecoveryMeta& m : list) keys.push_back(m.key);
  return keys;
}

// Goes through the real writer, so planted records have the form the store reads, and it lets a
// bad key through unchanged, which the listing test relies on. The default time suits records
// whose age does not matter.
std::string description(std::string_view key, std::uint64_t saved_at = 5) {
  return recovery::describe(RecoveryMeta{std::string(key), "n.pdf", std::nullopt, saved_at, false});
}

TEST(RecoveryStore, TheDescriptionIsTheFixedTextAndReadsBack) {
  const RecoveryMeta meta{"1700000000-42-7", "Été “draft”.pdf", std::nullopt, 1700000000, false};
  EXPECT_EQ(recovery::describe(meta),
            "{\n"
            "  \"key\": \"1700000000-42-7\",\n"
            "  \"name\": \"Été “draft”.pdf\",\n"
            "  \"path\": null,\n"
            "  \"saved_at\": 1700000000,\n"
            "  \"encrypted\": false\n"
            "}");
  EXPECT_EQ(recovery::parse_description(recovery::describe(meta)), meta);
  // Covers what the first record leaves out: a quote and a backslash in the name, which must be
  // escaped to read back, a path that is set, and the encrypted flag on.
  const RecoveryMeta with_path{"k", "a \"b\"\\.pdf", "/docs/a.pdf", 3, true};
  EXPECT_EQ(recovery::parse_description(recovery::describe(with_path)), with_path);

  // Any order, other members ignored, "path" may be missing.
  EXPECT_EQ(recovery::parse_description(R"({"encrypted":true,"x":[1],"saved_at":9,"name":"n","key":"k"})"),
            (RecoveryMeta{"k", "n", std::nullopt, 9, true}));
  // The object entries each break one rule of an otherwise good record, so a rejection points at
  // that rule; the last one is good JSON but not an object.
  for (const char* broken : {
           R"({"key":"k","name":"n","saved_at":9})",                             // no "encrypted"
           R"({"key":"k","name":"n","saved_at":-1,"encrypted":false})",          // negative
           R"({"key":"k","name":"n","saved_at":1.5,"encrypted":false})",         // fraction
           R"({"key":"k","name":"n","saved_at":1,"encrypted":0})",               // wrong type
           R"({"key":"k","name":"n","saved_at":1,"encrypted":false,"path":3})",  // path not text
           R"({"key":"k","name":"n","saved_at":1,"encrypted":false} x)",         // trailing text
           R"(["k"])",
       }) {
    EXPECT_FALSE(recovery::parse_description(broken)) << broken;
  }
}

TEST(RecoveryStore, WritingMakesPrivateFilesAndReplacesTheRecord) {
  TempDir dir;
  // Two levels are missing below the temporary folder, so the first write has to make both, and
  // the modes of both are checked further down.
  const fs::path folder = dir / "a" / "Recovery";
  RecoveryStore store(folder);
  EXPECT_TRUE(store.list().empty()) << "a missing folder lists empty";
  // The middle part of the key is the process id, here our own: a store lists what its own process
  // has written.
  RecoveryMeta meta{"10-" + std::to_string(::getpid()) + "-1", "a.pdf", "/docs/a.pdf", 10, false};
  ASSERT_TRUE(store.write(meta, cos::ByteStore(cos::Buffer{'1'})));
  // Same key with a new time and new bytes. The second write must replace both files of the pair,
  // so the folder still holds one record and the list shows time 11, not 10.
  meta.saved_at = 11;
  ASSERT_TRUE(store.write(meta, cos::ByteStore(cos::Buffer{'2'})));
  // The lock file is named after the process, not the record, so one is enough for both writes.
  const std::string lock = std::to_string(::getpid()) + ".lock";
  EXPECT_EQ(names_in(folder), (std::set<std::string>{meta.key + ".pdf", meta.key + ".json", lock}));
  EXPECT_EQ(read_all(folder / (meta.key + ".pdf")), "2");
  EXPECT_EQ(store.list(), std::vector<RecoveryMeta>{meta});
  const auto read = store.read(meta.key);
  ASSERT_TRUE(read);
  EXPECT_EQ((*read)->size(), 1u);
  // An unknown key gives no value.
  EXPECT_FALSE(store.read("missing"));

  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  // The mask drops the file type bits of st_mode and leaves the permissions: 0700 lets only the
  // owner in, and the files inside are 0600.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((dir / "a").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "missing parents too";
  for (const char* ext : {".pdf", ".json"}) {
    ASSERT_EQ(::stat((folder / (meta.key + ext)).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << ext;
  }

  store.remove(meta.key);
  // Removing a key that has no files must do no harm. The lock file outlives the record, because
  // it belongs to the running process.
  store.remove("never-there");
  EXPECT_EQ(names_in(folder), std::set<std::string>{lock});
}

TEST(RecoveryStore, ListingKeepsUsableRecordsAndTidiesTheRest) {
  TempDir dir;
  const fs::path f = dir.path;
  // Usable: two of the same second, one newer, and one under another stem.
  put(f / "1-1-1.json", description("1-1-1", 5));
  // The middle 1 of these keys reads as a process id, but the folder has no 1.lock, so the records
  // count as left behind and are offered.
  put(f / "1-1-1.pdf", "%PDF");
  put(f / "1-1-2.json", description("1-1-2", 5));
  put(f / "1-1-2.pdf", "%PDF");
  put(f / "1-1-3.json", description("1-1-3", 9));
  put(f / "1-1-3.pdf", "%PDF");
  // The file's stem and the key inside it differ. The snapshot is looked up by the key, so
  // inner.pdf completes this record, and the list gives "inner". The stem.pdf beside it stays too.
  put(f / "stem.json", description("inner", 7));
  put(f / "inner.pdf", "%PDF");
  put(f / "stem.pdf", "%PDF");
  // Broken, keyless or pointing outside, and orphans.
  put(f / "broken.json", "{\"key\":");
  // This description does not parse without "encrypted", so its snapshot is left without a usable
  // description and both files go.
  put(f / "noenc.json", R"({"key":"noenc","name":"n","saved_at":1})");
  put(f / "noenc.pdf", "%PDF");
  // None of these keys is a plain file stem: empty, the parent folder, a path separator and a
  // colon. Joined to the folder's path they could name something outside it, so the descriptions
  // are deleted.
  const std::pair<const char*, const char*> bad_keys[] = {
      {"bad1", ""}, {"bad2", ".."}, {"bad3", "a/b"}, {"bad4", "c:d"}};
  for (const auto& [stem, key] : bad_keys) put(f / (std::string(stem) + ".json"), description(key));
  // Half a record each way: a description whose snapshot is absent, and a snapshot no description
  // names. Both are deleted.
  put(f / "lonely.json", description("lonely"));
  put(f / "orphan.pdf", "%PDF");
  // Left alone: other extensions, letter case, temporaries.
  put(f / "A.PDF", "x");
  put(f / "x.JSON", "x");
  // The name contains ".pdf" but its extension is ".tmp", so it does not count as a snapshot.
  put(f / ".1-1-9.pdf.tavrel-0123.tmp", "x");
  put(f / "notes", "x");

  RecoveryStore store(f);
  const auto list = store.list();
  const auto keys = keys_of(list);
  // Fatal on a wrong count, because the lines below index the list up to 3. The order is newest
  // first: time 9, then 7, then the two records of time 5.
  ASSERT_EQ(keys.size(), 4u) << ::testing::PrintToString(keys);
  EXPECT_EQ(keys[0], "1-1-3");
  EXPECT_EQ(keys[1], "inner");
  // Equal times keep the folder's order.
  std::vector<std::string> folder_order;
  // The order of a folder's entries is unspecified, so the expected order of the tie is read from
  // the folder itself. The first five characters of "1-1-1.json" are its key.
  for (const auto& entry : fs::directory_iterator(f)) {
    const std::string name = entry.path().filename().string();
    if (name == "1-1-1.json" || name == "1-1-2.json") folder_order.push_back(name.substr(0, 5));
  }
  EXPECT_EQ((std::vector<std::string>{keys[2], keys[3]}), folder_order);

  // Whatever order the folder gives: a snapshot whose description went in
  // this listing goes with it.
  EXPECT_EQ(names_in(f), (std::set<std::string>{"1-1-1.json", "1-1-1.pdf", "1-1-2.json", "1-1-2.pdf", "1-1-3.json",
                                                "1-1-3.pdf", "stem.json", "inner.pdf", "stem.pdf", "A.PDF", "x.JSON",
                                                ".1-1-9.pdf.tavrel-0123.tmp", "notes"}));
  // One listing must finish the tidying: if it left half of a broken pair behind, a later listing
  // would still have work to do.
  EXPECT_EQ(keys_of(store.list()), keys) << "a second listing finds the same";
  EXPECT_TRUE(RecoveryStore(dir / "missing").list().empty());
}

TEST(RecoveryStore, KeysNameTheirProcessAndPlainStems) {
  EXPECT_EQ(recovery::key_pid("1700000000-4242-3"), 4242);
  // In turn: two parts only, an empty middle, a letter, a plus sign, process id zero, and no parts
  // at all.
  for (const char* key : {"", "1-2", "1--3", "1-x-3", "1-+2-3", "1-0-3", "stem"}) {
    EXPECT_FALSE(recovery::key_pid(key)) << key;
  }
  for (const char* bad : {"", ".", "..", "a/b", "a\\b", "c:"}) EXPECT_FALSE(recovery::plain_stem(bad)) << bad;
  // The length is given because a plain C string would end at the zero byte and test just "a".
  EXPECT_FALSE(recovery::plain_stem(std::string_view("a\0b", 3)));
  for (const char* good : {"1-2-3", "...", "a.b"}) EXPECT_TRUE(recovery::plain_stem(good)) << good;
}

TEST(RecoveryStore, AgesInWholeMinutesAndHours) {
  const std::uint64_t now = 1'000'000;
  const struct {
    std::int64_t age;
    const char* text;
  } cases[] = {{0, "just now"},   {59, "just now"},     {60, "1 min ago"}, {3599, "59 min ago"},
               {3600, "1 h ago"}, {172800, "48 h ago"}, {-500, "just now"}};
  for (const auto& c : cases) {
    // The age is taken off in signed arithmetic so that -500 gives a saved time of 1000500, later
    // than now, which must read "just now" instead of wrapping to a huge age. Units round down:
    // 3599 s is 59 whole minutes, and 172800 s stays 48 hours, not days.
    EXPECT_EQ(recovery::age_text(static_cast<std::uint64_t>(static_cast<std::int64_t>(now) - c.age), now), c.text)
        << c.age;
  }
}

TEST(RecoveryStore, DefaultFolder) {
  ui::portable::Portable portable;
  portable.data_folder = "/p/TavrelData";
  EXPECT_EQ(RecoveryStore::default_dir(portable), fs::path("/p/TavrelData/Recovery"));
  const char* saved = std::getenv("LOCALAPPDATA");
  // Copied before the variable changes, since the pointer from getenv may no longer be valid after
  // setenv or unsetenv.
  const std::string kept = saved ? saved : "";
  ::setenv("LOCALAPPDATA", "/l", 1);
  EXPECT_EQ(RecoveryStore::default_dir({}), fs::path("/l/Tavrel/Recovery"));
  ::unsetenv("LOCALAPPDATA");
  const auto fallback = RecoveryStore::default_dir({});
  ASSERT_TRUE(fallback);
  // Where the fallback starts depends on the machine, so only its last two folder names are
  // checked.
  EXPECT_EQ(fallback->filename(), "Recovery");
  EXPECT_EQ(fallback->parent_path().filename(), "Tavrel");
  // Put back only if it was set before; otherwise leaving it unset is already the old state.
  if (saved) ::setenv("LOCALAPPDATA", kept.c_str(), 1);
}

// A child process writes a record and a lone snapshot under its own pid and
// holds its lock until it is killed.
TEST(RecoveryStore, ALiveProcessesRecordsAreNeitherOfferedNorDeleted) {
  TempDir dir;
  // Made before the fork so that both processes hold it; the child uses it to say that its files
  // are in place.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    RecoveryStore store(dir.path);
    const std::string pid = std::to_string(::getpid());
    const bool ok =
        store.write(RecoveryMeta{"5-" + pid + "-1", "c.pdf", std::nullopt, 5, false}, kSnapshot).has_value();
    // A snapshot with no description would be deleted as an orphan, so its survival below shows
    // that the live process's lock protects it.
    put(dir / ("6-" + pid + "-2.pdf"), "%PDF");
    const char answer = ok ? 'y' : 'n';
    (void)!::write(ready[1], &answer, 1);
    // The child must not leave this branch, or it would go on to run the rest of the test program
    // as a second copy.
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char answer = 0;
  // Blocks until the child has written its files. The parent has closed its own writing end, so if
  // the child dies first the read returns 0 and the test fails instead of hanging.
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(answer, 'y');
  const std::string pid = std::to_string(child);
  const std::set<std::string> written = {"5-" + pid + "-1.json", "5-" + pid + "-1.pdf", "6-" + pid + "-2.pdf",
                                         pid + ".lock"};

  RecoveryStore mine(dir.path);
  EXPECT_TRUE(mine.list().empty());
  EXPECT_EQ(names_in(dir.path), written) << "kept while its lock is held";

  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // The kill gives the child no chance to tidy up, and waiting for it makes sure the process has
  // ended and its lock is gone before the folder is listed again.
  EXPECT_EQ(keys_of(mine.list()), std::vector<std::string>{"5-" + pid + "-1"});
  EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"5-" + pid + "-1.json", "5-" + pid + "-1.pdf"}))
      << "the lone snapshot and the unheld lock file go";

  // Our own pid found at start is an earlier process's.
  const std::string own = std::to_string(::getpid());
  put(dir / ("7-" + own + "-1.json"), description("7-" + own + "-1", 7));
  put(dir / ("7-" + own + "-1.pdf"), "%PDF");
  // This store has only listed, not written, so no lock stands for our own process id and the
  // planted record is offered. The other of the two is the dead child's.
  EXPECT_EQ(mine.list().size(), 2u);
}

}  // namespace
}  // namespace tavrel::desktop
