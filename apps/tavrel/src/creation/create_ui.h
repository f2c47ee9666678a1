// Making new documents from the window: what the clipboard gives, the
// pending import of chosen image files, and the body of the "Create PDF
// from images" dialog that confirms it. The commands themselves are
// members of TavrelApp (creating.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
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

class TavrelApp;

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
// its dialog.
struct Creation {
  std::optional<ImageImport> import;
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
// text through the window (read while the app has a context).
std::unique_ptr<platform::Clipboard> window_clipboard(const TavrelApp& app);

}  // namespace create_ui
}  // namespace tavrel::desktop
