// The folder walk that finds the files a folder gives the combine page.
#pragma once

#include <filesystem>
#include <vector>

namespace tavrel::desktop::combine_ui {

struct FolderFiles {
  // In natural order of their paths.
  std::vector<std::filesystem::path> files;
  // More than 1,000 files turned up; the first 1,000 found are kept.
  bool truncated = false;
};

// The PDFs, images and text files of a folder and, with `subfolders`, of
// its folders down to 16 levels, never through a link nor into a folder
// whose name begins with ".".
FolderFiles combinable_in(const std::filesystem::path& folder, bool subfolders);

}  // namespace tavrel::desktop::combine_ui
