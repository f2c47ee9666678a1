// The working copies of the page-marks, security, redaction, action,
// standards and accessibility dialogs, kept by the application for the whole run and not
// saved. The commands that open a dialog prepare some of their fields; the
// dialogs edit them in place and keep the rest between openings.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/actions.h"
#include "engine/edit.h"
#include "engine/queries.h"

namespace tavrel::desktop {

// Protect Using Password. A fresh draft: nothing typed, "Viewing", the
// advanced options closed, 256-bit AES, everything encrypted, printing at
// high resolution, screen readers allowed, copying and changes not.
struct ProtectDraft {
  static engine::Protection fresh_protection() {
    engine::Protection p;
    p.allow_screen_readers = true;
    p.printing = 2;
    return p;
  }

  std::string password;
  std::string confirm;
  // The permissions and level as the engine takes them; the passwords are
  // set only in the copy made when applying.
  engine::Protection protection = fresh_protection();
  // "Viewing": the password opens the document; else it guards the
  // restrictions only.
  bool open_password = true;
  bool advanced_open = false;
};

// The page choice of the page-marks dialog: all pages or a span of 1-based
// page numbers, narrowed to even or odd numbers.
struct PageRange {
  std::size_t from = 1;
  std::size_t to = 1;
  engine::PageParity parity = engine::PageParity::Both;
  bool all = true;

  // The chosen 0-based page indexes, ascending; the span is clamped to the
  // document each time, and one that ends before it starts chooses none.
  static std::vector<std::size_t> pages(const PageRange& range, std::size_t page_count);
};

// Header & Footer, Watermark and Background.
struct MarksDraft {
  // Marks of the dialog's kind exist and are being updated.
  bool present = false;
  // The header's left, centre and right texts, then the footer's.
  std::array<std::string, 6> texts;
  // The header or footer text being edited, 0 to 5.
  std::size_t active_box = 0;
  // The header and footer's look, as the page-marks library takes it (kept
  // flat here so the library's header stays out of the application's).
  double size = 8;
  engine::Rgb color{0, 0, 0};
  // Top, bottom, left, right, in points.
  std::array<double, 4> margins{36, 36, 72, 72};
  // The number the first chosen page gets.
  std::uint32_t start = 1;
  bool underline = false;
  // The watermark: a text, or the picked file's picture; the size is in
  // points (0 fits the text to the page), the offset moves it from the
  // page centre.
  std::string wm_text;
  double wm_scale = 0.5;
  double wm_size = 0;
  engine::Rgb wm_color{0.6, 0.6, 0.6};
  double wm_opacity = 0.5;
  double wm_rotation = 45;
  std::array<double, 2> wm_offset{0, 0};
  bool wm_behind = false;
  bool fit = true;
  // The picture source shared by the watermark and the background: a file's
  // name and bytes, the 1-based page of a PDF, and whether it is used.
  std::optional<std::pair<std::string, cos::SharedBuffer>> picked;
  std::size_t file_page = 1;
  bool from_file = false;
  engine::Rgb bg_color{1, 1, 0.85};
  double bg_opacity = 1;
  double bg_scale = 1;
  PageRange range;
};

// Mark Page Range for redaction: the current page, or `first` to `last`
// (1-based).
struct RedactPagesDraft {
  bool current_page = true;
  std::size_t first = 1;
  std::size_t last = 1;
};

// The Action Wizard: the chosen action and the one being edited (its old
// name when it is an existing user action, and the draft).
struct ActionWizardState {
  std::optional<std::string> selected;
  std::optional<std::pair<std::optional<std::string>, engine::actions::Action>> edit;
  // The step kind chosen in the editor's "Add Step" list.
  std::size_t step_choice = 0;
};

// One problem found by verifying against a PDF/A level.
struct PdfaIssue {
  std::optional<std::size_t> page;
  std::string message;
  // The clause of the standard, such as "6.6.3".
  std::string clause;
  bool fixable = false;
};

// The PDF/A dialog: the level aimed at (0 PDF/A-2b, 1 PDF/A-3b) and the last
// verification's issues.
struct PdfaState {
  std::uint8_t level = 0;
  std::optional<std::vector<PdfaIssue>> result;
};

// The accessibility checker's dialog state.
struct A11yState {
  // The options dialog shows before each check.
  bool show_at_start = true;
};

}  // namespace tavrel::desktop
