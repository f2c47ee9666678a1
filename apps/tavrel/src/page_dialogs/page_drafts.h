// What the page dialogs keep between openings and leave for the frame to
// carry out once they are confirmed (page_actions.cpp, page_bodies.cpp).
// The drafts outlive the dialogs: only the Extract name is offered afresh
// when its dialog opens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cos/bytes.h"
#include "engine/comment_summary.h"
#include "files/pickers.h"

namespace tavrel::desktop {

// Number Pages: the labels given to pages `first` to `last` (1-based).
struct LabelsDraft {
  std::string prefix;
  std::size_t first = 1;
  std::size_t last = 1;
  std::uint32_t start = 1;
  // 0 decimal, 1 upper-case roman, 2 lower-case roman, 3 upper-case
  // letters, 4 lower-case letters, 5 none (the prefix alone).
  std::uint8_t style = 0;
};

// Set Page Boxes: the box edited as margins in from the media box.
struct BoxesDraft {
  // Says the margins were never filled from the document.
  static constexpr std::uint8_t kNotLoaded = 255;

  // All pages, the current page, or pages `from` to `to` (1-based).
  enum class Choice : std::uint8_t { All, Current, Range };

  // 0 media, 1 crop, 2 bleed, 3 trim, 4 art box.
  std::uint8_t kind = 1;
  Choice choice = Choice::All;
  std::size_t from = 1;
  std::size_t to = 1;
  // 0 points, 1 inches, 2 millimetres.
  std::uint8_t unit = 1;
  double left = 0;
  double bottom = 0;
  double right = 0;
  double top = 0;
  // Where the margins were last filled from; every opening refills them.
  std::size_t loaded_page = 0;
  std::uint8_t loaded_kind = kNotLoaded;

  // The 0-based pages the choice names in a document of `count` pages
  // (page_dialogs/page_boxes.cpp).
  std::vector<std::size_t> pages(std::size_t current, std::size_t count) const;
};

// Rotate Pages.
struct RotateDraft {
  // 0 all pages, 1 the selected pages (else the current one), 2 the range.
  enum class Range : std::uint8_t { All, Selection, FromTo };
  // Degrees clockwise: 90, 180 or 270.
  std::int64_t angle = 90;
  std::size_t from = 1;
  std::size_t to = 1;
  Range range = Range::All;
  // 0 even and odd, 1 even only, 2 odd only.
  std::uint8_t parity = 0;
  // 0 any, 1 landscape only, 2 portrait only.
  std::uint8_t orientation = 0;
};

namespace page_dialogs {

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

// Every page dialog's draft, kept by the application for the whole run.
struct Drafts {
  LabelsDraft labels;
  BoxesDraft boxes;
  RotateDraft rotate;
  ExtractDraft extract;
  SplitDraft split;
  DuplicateDraft duplicate;
  std::optional<ReplaceDraft> replace;
  // Summarize Options' order.
  engine::SummarySort summary_sort;
};

}  // namespace page_dialogs
}  // namespace tavrel::desktop
