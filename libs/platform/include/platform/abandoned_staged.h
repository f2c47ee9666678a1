// Clearing away the temporary files of atomic writes (atomic_write.h) whose
// writer died before it could rename them into place.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>

namespace tavrel::platform {

// Removes from `folder` the temporary files that writers of ours left when
// they died mid-write: names of the desktop's or the console's form, regular
// files of this user unchanged for `min_age` (a writer on another host may
// still be writing a younger one), that no writer holds any more (a writer
// holds its temporary file locked until it is renamed into place, and the lock
// ends with its process). Nothing else is touched; at most 100,000 entries are
// looked at. Returns how many were removed.
std::size_t remove_abandoned_staged(const std::filesystem::path& folder,
                                    std::chrono::seconds min_age = std::chrono::seconds(60));

}  // namespace tavrel::platform
