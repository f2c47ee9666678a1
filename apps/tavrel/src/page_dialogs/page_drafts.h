// What the page dialogs keep between openings and leave for the frame to
// carry out once they are confirmed (page_actions.cpp, page_bodies.cpp).
// The drafts outlive the dialogs: only the Extract name is offered afresh
// when its dialog opens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "cos/bytes.h"
#include "files/pickers.h"

namespace tavrel::desktop::page_dialogs {

struct ExtractDraft {
  // The wanted file name.
  std::string name;
  // One file a page in a chosen folder, else one new tab.
  bool separate = false;
  // Delete the pages from the document once extracted.
  bool delete_after = false;
};

// The Split dialog's choice.
enum class SplitMode : std::uint8_t { PagesPerFile, BeforeSelected, FileSize, TopBookmarks };

struct SplitDraft {
  std::size_t pages_per_file = 1;
  double max_mb = 2.0;
  SplitMode mode = SplitMode::PagesPerFile;
};

// Duplicate Field: the field copied (none: the dialog closes) and the pages
// it goes onto, 1-based.
struct DuplicateDraft {
  std::optional<std::string> field;
  std::size_t from = 1;
  std::size_t to = 1;
  bool all_pages = true;
};

// Replace Pages: the replacement file, the document's pages it replaces
// and the first of its own pages used (all 1-based).
struct ReplaceDraft {
  PickTarget target;
  std::string name;
  cos::SharedBuffer source;
  std::size_t source_pages = 0;
  std::size_t first = 1;
  std::size_t last = 1;
  std::size_t source_first = 1;
};

}  // namespace tavrel::desktop::page_dialogs
