// The working copy of the page-marks dialogs (Header & Footer, Watermark and
// Background), kept for the whole run and not saved: the commands that open
// a dialog prepare some of its fields, the dialog edits them in place and
// keeps the rest between openings; its confirmation makes one edit of them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cos/bytes.h"
#include "engine/edit.h"
#include "engine/queries.h"
#include "marks/page_range.h"

namespace tavrel::desktop {

struct RoomContext;

namespace marks_ui {

struct MarksDraft {
  // Marks of the dialog's kind exist and are being updated.
  bool present = false;
  // The header's left, centre and right texts, then the footer's.
  std::array<std::string, 6> texts;
  // The header or footer text that last had the keyboard focus, 0 to 5:
  // where the token buttons insert (the centre header until one is chosen).
  std::size_t active_box = 1;
  // The page-number and date tokens the token row offers, by index.
  std::size_t number_format = 0;
  std::size_t date_format = 0;
  // The header and footer's look, as the page-marks library takes it (kept
  // flat here so the library's header stays out of the room's).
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

// The dialog of the three kinds (its heading, width and body) and its
// confirmation: the header and footer (0), the watermark (1) or the
// background (2), by the dialog's choice, on the pages of the range as one
// edit that updates the marks of that kind when they exist; an empty range
// says so and changes nothing.
void plug_in(RoomContext cx);

}  // namespace marks_ui
}  // namespace tavrel::desktop
