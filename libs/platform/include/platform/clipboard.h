// The system clipboard as the desktop program uses it: its text and its
// image, read and put. Images travel through the desktop's own clipboard
// programs (xclip under X, wl-paste and wl-copy under Wayland), which the
// window library cannot reach; the text comes from and goes to whoever owns
// the window (a reader and a writer handed in). Tests put a fake in its
// place.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace tavrel::platform {

// Raw pixels: width × height, 4 bytes a pixel (red, green, blue, alpha),
// row by row. The sizes are as the source gave them, unchecked.
struct ClipPixels {
  std::size_t width = 0;
  std::size_t height = 0;
  std::vector<std::uint8_t> rgba;
};
// The encoded PNG file that the clipboard holds.
struct ClipPng {
  std::vector<std::uint8_t> bytes;
};
using ClipImage = std::variant<ClipPng, ClipPixels>;

// Why the clipboard's image could not be read.
struct ClipError {
  // Unavailable: no clipboard program on this system; Failed: the program
  // failed, did not answer in time, or the image was too large.
  enum class Kind : std::uint8_t { Unavailable, Failed };
  Kind kind = Kind::Failed;
  // Lower case, no final full stop: "the clipboard did not answer", …
  std::string text;
};

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // The clipboard's image; none when it holds no image.
  virtual std::expected<std::optional<ClipImage>, ClipError> image() = 0;
  // The clipboard's text; none when it holds none.
  virtual std::optional<std::string> text() = 0;
  // Puts text on the clipboard.
  virtual void put_text(std::string text) = 0;
  // Puts a PNG image on the clipboard; the error text when it could not.
  virtual std::optional<std::string> put_png(std::span<const std::uint8_t> png) = 0;
};

// Limits of the system clipboard's programs.
struct ClipboardLimits {
  // Each run of a clipboard program; one that runs longer is stopped.
  std::chrono::milliseconds time_limit{10'000};
  // A larger image is refused rather than cut; reading stops there, so
  // that a huge image costs no more memory than this.
  std::size_t max_image_bytes = std::size_t{64} << 20;
};

// The clipboard of the session this program runs in. Under Wayland
// (WAYLAND_DISPLAY set) wl-paste and wl-copy are tried before xclip,
// otherwise xclip alone. An image is asked for only when the clipboard
// lists "image/png" among its targets (xclip answers any target with what it
// holds, text included). `read_text` gives the text, none when there is
// none; `write_text` puts text there. Without them there is no text and
// text put is dropped.
std::unique_ptr<Clipboard> system_clipboard(std::function<std::optional<std::string>()> read_text,
                                            std::function<void(std::string)> write_text, ClipboardLimits limits = {});

}  // namespace tavrel::platform
