// The PDF/A dialog's working state, kept for the whole run and not saved;
// the command that opens the dialog forgets the last verification.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrel::desktop {

struct RoomContext;

namespace pdfa_ui {

// One problem found by verifying against a PDF/A level.
struct PdfaIssue {
  std::optional<std::size_t> page;
  std::string message;
  // The clause of the standard, such as "6.6.3".
  std::string clause;
  bool fixable = false;
};

// The level aimed at (0 PDF/A-2b, 1 PDF/A-3b) and the last verification's
// issues.
struct PdfaState {
  std::uint8_t level = 0;
  std::optional<std::vector<PdfaIssue>> result;
};

// The dialog's heading, a name shown untranslated; its body comes with
// PDF/A verification.
void plug_in(RoomContext cx);

}  // namespace pdfa_ui
}  // namespace tavrel::desktop
