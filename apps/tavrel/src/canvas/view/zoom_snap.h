// Fit Visible and the area snapshot of a tab's page: both render the page
// once, synchronously, outside the render pool.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "engine/session.h"

namespace tavrel::platform {
class Clipboard;
}

namespace tavrel::desktop {

class DocView;

// A rendered area of a page: premultiplied RGBA.
struct Snapshot {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

namespace canvas {

// Fit Visible for the tab's current page: zooms to the page's visible
// content (fit Width when it has none); an error text otherwise.
std::optional<std::string> fit_visible(engine::Session& session, std::vector<DocView>& tabs, std::size_t tab);
// Renders an area of a page (displayed-page points: left, top, right,
// bottom) at `pixels_per_point` and the view's zoom, at most 64 million
// pixels; an error text otherwise.
std::expected<Snapshot, std::string> snapshot(engine::Session& session, const DocView& view, std::size_t page,
                                              const std::array<float, 4>& area, float pixels_per_point);
// Puts the pixels on the clipboard as a PNG image; the error text when it
// cannot.
std::optional<std::string> copy_image(platform::Clipboard* clipboard, const Snapshot& image);

}  // namespace canvas
}  // namespace tavrel::desktop
