/*
 * Checks how portable mode is decided from the files in a given folder, using real temporary
 * directories. find_marker names the marker it accepts, resolve answers with a data folder, a
 * refusal or neither, and current and data_dir give the answer for the running process. The first
 * two tests pass resolve a folder of their own, so they don't depend on the stored decision that
 * the last one reads.
 */
#include "ui/portable.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace tavrel::ui::portable {
namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp overwrites the six X characters in place, so the pattern must be a writable array,
    // not a pointer to a literal.
    char pattern[] = "/tmp/tavrel-portable-XXXXXX";
    path = ::mkdtemp(pattern);
  }
  ~TempDir() { fs::remove_all(path); }
};

TEST(Portable, AMarkerFileBesideTheProgramKeepsDataInTavrelData) {
  struct Case {
    std::vector<std::string> files;
    std::vector<std::string> folders;
    std::optional<std::string> marker;
  };
  // With both markers present portable.txt wins. A folder of that name doesn't count, so the fifth
  // row falls through to Tavrel.portable, and names that differ in case are ignored.
  const Case cases[] = {
      {{}, {}, std::nullopt},
      {{"portable.txt"}, {}, "portable.txt"},
      {{"Tavrel.portable"}, {}, "Tavrel.portable"},
      {{"portable.txt", "Tavrel.portable"}, {}, "portable.txt"},
      {{"Tavrel.portable"}, {"portable.txt"}, "Tavrel.portable"},
      {{}, {"portable.txt", "Tavrel.portable"}, std::nullopt},
      {{"tavrel.portable", "Portable.txt"}, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const auto& f : c.files) std::ofstream(dir.path / f);
    for (const auto& f : c.folders) fs::create_directory(dir.path / f);
    const auto marker = find_marker(dir.path);
    EXPECT_EQ(marker, c.marker ? std::optional(dir.path / *c.marker) : std::nullopt)
        << ::testing::PrintToString(c.files);
    const Portable p = resolve(dir.path);
    if (c.marker) {
      EXPECT_EQ(p, (Portable{dir.path / "TavrelData", std::nullopt}));
      // The probe is gone again.
      EXPECT_TRUE(fs::is_empty(dir.path / "TavrelData"));
    } else {
      EXPECT_EQ(p, Portable{});
      EXPECT_FALSE(fs::exists(dir.path / "TavrelData"));
    }
  }
  EXPECT_EQ(resolve(std::nullopt), Portable{});
}

TEST(Portable, AFolderThatCannotBeWrittenTurnsPortableModeOff) {
  TempDir dir;
  std::ofstream(dir.path / "portable.txt");
  // With two markers present, the refusal below must name portable.txt, the one that takes
  // precedence.
  std::ofstream(dir.path / "Tavrel.portable") << "content does not matter";
  // A file in the way of the data folder.
  std::ofstream(dir.path / "TavrelData") << "not a folder";
  const Portable p = resolve(dir.path);
  EXPECT_EQ(p.data_folder, std::nullopt);
  ASSERT_TRUE(p.refusal);
  EXPECT_EQ(p.refusal->marker, dir.path / "portable.txt");
  EXPECT_EQ(p.refusal->folder, dir.path / "TavrelData");
  EXPECT_FALSE(p.refusal->error.empty());
  EXPECT_EQ(p.refusal->display(), "portable mode is off: " + (dir.path / "portable.txt").string() + " was found, but " +
                                      (dir.path / "TavrelData").string() + " can't be written (" + p.refusal->error +
                                      "); settings are kept in the user folder instead");
}

TEST(Portable, TheDecisionIsMadeOncePerProcess) {
  // The test program has no marker beside it.
  EXPECT_EQ(current(), Portable{});
  // Equal addresses show that both calls refer to one stored object.
  EXPECT_EQ(&current(), &current());
  EXPECT_EQ(data_dir(), std::nullopt);
}

}  // namespace
}  // namespace tavrel::ui::portable
