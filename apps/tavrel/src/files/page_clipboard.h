// The page clipboard: pages copied or cut from one open document, to paste
// into any open one. It holds a share of the source's bytes as they were at
// the copy, unsaved changes included; never a password.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cos/bytes.h"

namespace tavrel::desktop {

struct PageClip {
  // The source's display name, for the undo label of the paste.
  std::string source_name;
  // Ascending, without repeats.
  std::vector<std::size_t> pages;
  cos::SharedBuffer source;
};

}  // namespace tavrel::desktop
