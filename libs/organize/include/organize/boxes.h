// The five boxes of every page (media, crop, bleed, trim, art) as PDF reads
// them, with their defaults and clipping, and setting or removing one box on
// chosen pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "cos/document.h"
#include "model/page.h"
#include "organize/error.h"

namespace tavrel::organize::boxes {

using Rect = model::Rect;

// The kind of box, in this order.
class PageBox {
 public:
  enum Value : std::uint8_t { MediaBox, CropBox, BleedBox, TrimBox, ArtBox };
  constexpr PageBox(Value value) : value_(value) {}  // NOLINT: a kind reads as its value
  constexpr operator Value() const { return value_; }

  // The page dictionary key: "MediaBox", "CropBox", ….
  std::string_view key() const;
  // "crop", "CropBox", "cropbox" and "cropboxbox" all name the crop box:
  // ASCII letters are lower-cased and every trailing "box" dropped.
  static std::optional<PageBox> from_name(std::string_view text);

 private:
  Value value_;
};

struct BoxSetting {
  struct Remove {
    friend bool operator==(const Remove&, const Remove&) = default;
  };
  // Corners in any order.
  struct Rect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
  };
  // Insets from the page's media box.
  struct Margins {
    double left = 0, bottom = 0, right = 0, top = 0;
    friend bool operator==(const Margins&, const Margins&) = default;
  };
  std::variant<Remove, Rect, Margins> value;
};

struct BoxSet {
  Rect media, crop, bleed, trim, art;
  friend bool operator==(const BoxSet&, const BoxSet&) = default;
};

// The rectangle of a box value: four finite numbers among the array's
// elements (others skipped), put in order.
inline std::optional<Rect> rect_of(const cos::Object* value, const cos::Document& doc) {
  return model::rect(doc, value);
}

// Every page's boxes in page order: the media box defaults to US Letter,
// the crop box (own or inherited) is clipped to the media box, the bleed,
// trim and art boxes (own only) are clipped to the media box and default to
// the crop box.
OrganizeResult<std::vector<BoxSet>> page_boxes(const cos::Document& doc);

// Sets or removes one box on the listed pages (in order; a repeat is handled
// again). Every check runs before anything is written: the indices, removing
// the media box, a rectangle that is not a number, negative margins, and a
// box smaller than a point. A new rectangle other than the media box is
// clipped to the media box. Removing a crop box that the page inherits
// writes the media box, so that the page shows its whole sheet. A media or
// crop box that intermediate nodes of the tree hold is removed from them
// once every page holds its own.
OrganizeResult<> set_page_box(cos::Document& doc, std::span<const std::size_t> pages, PageBox kind,
                              const BoxSetting& setting);

}  // namespace tavrel::organize::boxes
