// The page-marks dialog's parts: the kind's form, the picture source, when
// OK may be pressed, and the schematic preview, whose geometry is worked
// out apart from its drawing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/dialog.h"
#include "marks/marks_draft.h"
#include "ui/types.h"

namespace tavrel::ui {
class Ui;
struct Tokens;
}  // namespace tavrel::ui

namespace tavrel::desktop {
struct DialogOutcome;
}

namespace tavrel::desktop::marks_ui {

// The dialog's choice: which mark it adds or updates.
inline constexpr std::uint8_t kHeaderFooter = 0;
inline constexpr std::uint8_t kWatermark = 1;
inline constexpr std::uint8_t kBackground = 2;

// The largest picture file read into memory; a larger one counts as
// unreadable.
inline constexpr std::uintmax_t kMaxPicture = std::uintmax_t{256} << 20;

// The body of the dialog of the kind `dialog` carries: true, it ends with
// its own buttons. Without an active document it closes at once.
bool body(RoomContext cx, ui::Ui& ui, Dialog dialog, const ui::Tokens& colours, DialogOutcome& outcome);
// The dialog is no longer open: a picture asked for in it is not taken.
void forget_opening(RoomContext cx);

// "Add Watermark", "Update Background" and so on (English keys).
std::string_view heading_of(const MarksDraft& draft, std::uint8_t kind);
// The draft makes a mark of the kind on at least one page.
bool ready(const MarksDraft& draft, std::uint8_t kind, std::size_t page_count);
// The picked file begins as a PDF does.
bool picked_pdf(const MarksDraft& draft);
// The chosen file becomes the picture (its name and bytes); one that cannot
// be read or is larger than kMaxPicture leaves none and gives the message
// saying why.
std::optional<std::string> take_picture(MarksDraft& draft, const std::filesystem::path& path);

// The header and footer form: the font row, the six boxes, the token row.
void header_footer_form(ui::Ui& ui, MarksDraft& draft);
// The watermark and background forms; true when "Browse…" was clicked.
bool watermark_form(ui::Ui& ui, MarksDraft& draft);
bool background_form(ui::Ui& ui, MarksDraft& draft);
// The picture-source rows of the watermark (kind 1) or the background
// (kind 2); true when "Browse…" was clicked.
bool file_source(ui::Ui& ui, MarksDraft& draft, std::uint8_t kind);

// The preview area's side, and the page outline's longest side in it.
inline constexpr float kPreviewSide = 210;
inline constexpr float kPreviewPage = 190;

// One text of the preview: its lines, the point it is anchored at (its
// left, centre or right edge by `align`, 0 to 2, and its vertical centre),
// its size in points, its colour (premultiplied) and its turn in degrees
// counter-clockwise about its centre.
struct PreviewText {
  std::string text;
  ui::Vec2 at;
  int align = 1;
  float size = 10;
  ui::Color32 color;
  float rotation = 0;
  friend bool operator==(const PreviewText&, const PreviewText&) = default;
};

// Everything the preview draws, in points from the area's top left.
struct Preview {
  // The page's outline, white.
  ui::Rect page;
  // Page points to area points.
  float scale = 1;
  // A colour over the whole page (a background), premultiplied.
  std::optional<ui::Color32> fill;
  // A picture's place, outlined in grey.
  std::optional<ui::Rect> picture;
  std::vector<PreviewText> texts;
};

// The preview of the draft's mark of the kind on a page of `page_size`
// points; `picture` is the chosen file's name when the mark is a picture.
Preview preview_of(const MarksDraft& draft, std::uint8_t kind, ui::Vec2 page_size,
                   std::optional<std::string_view> picture);
// The caption lines beside it: the page shown, how many pages the range
// chooses, and whether the mark replaces one.
std::vector<std::string> preview_captions(const MarksDraft& draft, std::size_t page, std::size_t page_count);
// The preview area and the captions in one row.
void preview_row(ui::Ui& ui, const Preview& preview, const std::vector<std::string>& captions,
                 const ui::Tokens& colours);

}  // namespace tavrel::desktop::marks_ui
