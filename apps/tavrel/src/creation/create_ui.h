// Making new documents from the window: what the clipboard gives, the
// pending import of chosen image files, and the body of the "Create PDF
// from images" dialog that confirms it. The commands themselves are
// members of TavrelApp (creating.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "engine/edit.h"
#include "platform/clipboard.h"
#include "ui/context.h"
#include "ui/theme.h"

namespace tavrel::desktop {

struct RoomContext;

namespace create_ui {

// What a PDF is made of from the clipboard: raw pixels, the PNG file the
// system's clipboard holds, or a text.
// A type of its own rather than an alias, so that the application can name
// it without this header.
struct Clip : std::variant<platform::ClipPixels, platform::ClipPng, std::string> {
  using variant::variant;
};

// How the dialog maps image pixels to page size.
enum class ResolutionChoice : std::uint8_t { Image, Dpi72, Custom };

// The image files chosen for a new document, waiting for the dialog.
struct ImageImport {
  // Each file's name (its path's last component) and its whole contents.
  std::vector<engine::SourceFile> files;
  ResolutionChoice choice = ResolutionChoice::Image;
  // Kept between 1 and 1200 by the dialog.
  double custom_resolution = 300;

  // What the choice passes on: none for each image's own resolution, 72, or
  // the custom value (72 whatever the custom field holds).
  std::optional<double> resolution() const;
};

// What the application keeps of making documents: the import waiting for
// its dialog, and the clipboard's image being read for "create.clipboard".
struct Creation {
  std::optional<ImageImport> import;
  std::optional<std::future<std::expected<std::optional<platform::ClipImage>, platform::ClipError>>> clipboard_read;
};

// The PNG file of RGBA pixels (4 bytes a pixel, row by row): "number too
// large to fit in target type" when a side exceeds 32 bits, "the clipboard
// image is empty or malformed" when a side is 0 or the byte count is not
// width × height × 4, else the encoder's error.
std::expected<std::vector<std::uint8_t>, std::string> png_from_rgba(std::size_t width, std::size_t height,
                                                                    std::span<const std::uint8_t> pixels);

// The document name of images made into one PDF: one file's name up to its
// last full stop followed by ".pdf", else "Images.pdf".
std::string images_document_name(const std::vector<engine::SourceFile>& files);

// The body of "Create PDF from images" below its heading: the file count,
// the three resolution choices with the custom field, the note and the
// "Create" and "Cancel" buttons. With no import pending it closes at once.
// `create` is "Create" pressed; `close` either pressed.
void image_import_body(ui::Ui& ui, std::optional<ImageImport>& import, const ui::Tokens& colours, bool& create,
                       bool& close);

// The window's clipboard: images through the system's clipboard programs,
// text through the window (read while the pointer names a context).
std::unique_ptr<platform::Clipboard> window_clipboard(ui::Context* const& window);

// Making documents. Each opens what it made as a new, unsaved, active tab,
// or says "Couldn't create a PDF: {e}".

// "create.blank": one blank US Letter page, "Untitled.pdf".
void create_blank(RoomContext cx);
// "create.clipboard": the clipboard's image, else its text when that is
// more than white space, as "Clipboard.pdf". The image is read on a
// worker: a quick answer is taken at once, a slow one under the progress
// notice by `take_clipboard`.
void from_clipboard(RoomContext cx);
// Takes a finished read of the clipboard's image and goes on with it;
// nothing while the read runs.
void take_clipboard(RoomContext cx);
// Makes and opens the PDF of one clip; the error text when it cannot.
std::optional<std::string> from_clip(RoomContext cx, Clip clip);
// "create.images": the chosen image files are read and become the pending
// import.
void images_dialog(RoomContext cx);
// Reads the launch's image files ("--create-images") in order and starts
// their import; the first that cannot be read gives "Couldn't read {path}:
// {e}" and nothing starts.
std::optional<std::string> begin_import_paths(RoomContext cx, std::vector<std::string> paths);
// Makes the files the pending import (replacing one pending) and opens its
// dialog; an empty list does nothing.
void begin_import(RoomContext cx, std::vector<engine::SourceFile> files);
// The dialog's "Create": the pending files, taken out of the import, at the
// resolution its choice gives.
void create_pending(RoomContext cx);
// One document of the images in order, at each image's own resolution
// (none) or at `resolution` DPI; an empty list does nothing.
void from_images(RoomContext cx, std::vector<engine::SourceFile> files, std::optional<double> resolution);

}  // namespace create_ui
}  // namespace tavrel::desktop
