// Named SVG icons: a set recoloured once when it is built, handed to the
// image loaders under one stable address per icon name; and the program's
// own set of line icons.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/context.h"
#include "ui/types.h"

namespace tavrel::ui::icons {

struct SvgTint {
  // Replaces every "currentColor".
  std::string color;
  // When present, replaces the value of every stroke-width="2".
  std::optional<std::string> stroke_width;
};

// An image for the image loaders: its address and its bytes.
struct ImageSource {
  std::string uri;
  SharedBytes bytes;
};

class SvgIconSet {
 public:
  // Entries in order; a later entry of the same name replaces an earlier one.
  SvgIconSet(std::span<const std::pair<std::string_view, std::string_view>> entries, const SvgTint& tint,
             std::string uri_prefix, std::string fallback);

  // The bytes stored under `name`, else under the fallback name, else none;
  // the address is always the prefix, the requested name and ".svg".
  ImageSource source(std::string_view name) const;
  // The set's own copy of `name` when it holds that icon.
  std::optional<std::string_view> canonical_name(std::string_view name) const;
  std::size_t size() const { return icons_.size(); }
  const std::string& uri_prefix() const { return uri_prefix_; }
  const std::string& fallback() const { return fallback_; }

 private:
  std::map<std::string, SharedBytes, std::less<>> icons_;
  std::string uri_prefix_;
  std::string fallback_;
};

// The compiled-in icon table: (name, SVG text) in alphabetical order.
std::span<const std::pair<std::string_view, std::string_view>> table();

// The process-wide white icon set (tint "#ffffff", stroke width "1.75",
// addresses "bytes://icons/" + name, fallback "square"), built on first use.
const SvgIconSet& white_icons();

// The square of side `size` centred on `center`, its corners snapped to the
// physical pixel grid; and its size in pixels.
Rect snapped_square(Vec2 center, float size, float pixels_per_point);

// Paints the icon `name` (the fallback "square" when the set lacks it) at
// `size` points centred on `rect`, rasterised at its exact pixel size and
// multiplied by `tint`.
void paint(Ui& ui, Rect rect, std::string_view name, float size, Color32 tint);

// The standard square icon button of toolbars, panel headers and rails, in
// the current theme: `size` points a side, the icon at half of it. Named by
// `tooltip` (shown on hover), or by the icon's name when it is empty.
Response button(Ui& ui, std::string_view name, float size, bool selected, std::string_view tooltip);

}  // namespace tavrel::ui::icons
