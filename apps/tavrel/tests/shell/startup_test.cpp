/*
 * Checks that an old data folder is moved only when no new one exists, and where data and settings
 * are kept with and without a portable folder. The first test uses real folders and captures log
 * messages; the second only compares paths.
 */
#include "shell/startup.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/log.h"
#include "test_files.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;

TEST(Startup, OnlyAnOldFolderWithoutANewOneIsMoved) {
  const testing::TempDir temp;
  const fs::path& dir = temp.path;
  std::vector<std::string> logged;
  // The logger refers to the local list, so it must be removed before the test returns.
  platform::set_logger(
      std::make_shared<const platform::Logger>([&](const platform::LogRecord& r) { logged.emplace_back(r.message); }));

  struct Case {
    bool old_exists;
    bool new_exists;
    bool moved;
  };
  for (const Case c : {Case{true, false, true}, Case{true, true, false}, Case{false, false, false}}) {
    const fs::path old_folder = dir / "old";
    const fs::path new_folder = dir / "deeper" / "new";
    // Clears what the round before left, a moved folder included.
    fs::remove_all(dir / "old");
    fs::remove_all(dir / "deeper");
    if (c.old_exists) {
      fs::create_directories(old_folder);
      std::ofstream(old_folder / "settings") << "old";
    }
    if (c.new_exists) {
      fs::create_directories(new_folder);
      std::ofstream(new_folder / "settings") << "new";
    }
    logged.clear();
    migrate_folder(old_folder, new_folder);
    // With both folders present the old one stays where it is.
    EXPECT_EQ(fs::exists(old_folder), c.old_exists && !c.moved);
    if (c.moved) {
      // "deeper" does not exist yet, so the move has to create the parent first.
      EXPECT_EQ(logged, std::vector<std::string>{"moved " + old_folder.string() + " to " + new_folder.string()});
      EXPECT_TRUE(fs::exists(new_folder / "settings"));
    } else {
      EXPECT_TRUE(logged.empty());
    }
    // Nothing is merged into a folder that exists.
    if (c.new_exists) {
      std::string kept;
      std::ifstream(new_folder / "settings") >> kept;
      EXPECT_EQ(kept, "new");
    }
  }
  platform::set_logger(nullptr);
}

TEST(Startup, SettingsAndLogsLiveInThePortableFolderWhenThereIsOne) {
  ui::portable::Portable portable{fs::path("/usb/TavrelData"), std::nullopt};
  EXPECT_EQ(data_folder(portable), "/usb/TavrelData");
  EXPECT_EQ(settings_path(portable), fs::path("/usb/TavrelData/window-settings.txt"));
  ::setenv("XDG_DATA_HOME", "/home/me/.data", 1);
  EXPECT_EQ(data_folder({}), "/home/me/.data/Tavrel");
  // Without a portable folder there is no settings path at all, although data_folder still gives
  // one.
  EXPECT_EQ(settings_path({}), std::nullopt);
}

}  // namespace
}  // namespace tavrel::desktop
