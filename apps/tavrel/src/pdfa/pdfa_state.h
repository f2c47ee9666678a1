// The PDF/A dialog's working state, kept for the whole run and not saved;
// the command that opens the dialog forgets the last verification.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::preflight {
struct Declared;
}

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

  // Another level makes the last verdict meaningless: it is dropped.
  void choose(std::uint8_t chosen);
};

// "PDF/A-2b" or "PDF/A-3b".
std::string_view level_name(std::uint8_t level);
// What the document declares, "PDF/A-" with the part and the conformance
// letter in lower case; none when it declares no PDF/A conformance.
std::optional<std::string> declared_text(const preflight::Declared& declared);
// An issue's two lines: the message with its page (counted from 1), and
// the clause with a note when converting cannot fix it.
std::string issue_line(const PdfaIssue& issue);
std::string clause_line(const PdfaIssue& issue);
// The status message after a conversion left `remaining`.
std::string converted_message(const std::optional<std::vector<PdfaIssue>>& remaining, std::uint8_t level);

// Verifies the active document at the chosen level and keeps the issues.
void verify(RoomContext cx, PdfaState& state);
// Converts the active document (one undoable step), verifies it again and
// says in the status what is left.
void convert(RoomContext cx, PdfaState& state);

// The dialog's heading and body.
void plug_in(RoomContext cx);

}  // namespace pdfa_ui
}  // namespace tavrel::desktop
