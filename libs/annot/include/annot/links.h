// Link annotations: listing every link with its area, look and target;
// adding, changing, deleting and removing links; and finding the web and
// e-mail addresses in a page's text that "Create links from URLs" turns into
// links. Links are addressed like comments: page index and position in the
// page's /Annots, counting every entry.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "annot/error.h"
#include "annot/kinds.h"
#include "cos/document.h"

namespace tavrel::annot::links {

// What a link does. Only GoTo and Uri are ever written; Other describes
// whatever else a file holds ("named destination", "no action", or the
// action's /S name) and is left alone.
struct LinkAction {
  struct GoTo {
    std::uint64_t page;  // zero-based, as the file says (not range-checked)
    friend bool operator==(const GoTo&, const GoTo&) = default;
  };
  struct Uri {
    std::string text;
    friend bool operator==(const Uri&, const Uri&) = default;
  };
  struct Other {
    std::string text;
    friend bool operator==(const Other&, const Other&) = default;
  };
  std::variant<GoTo, Uri, Other> value;
  friend bool operator==(const LinkAction&, const LinkAction&) = default;
};

// In this order; the /H names are N, I, O and P.
enum class HighlightMode : std::uint8_t { None, Invert, Outline, Push };

// The defaults are the look of a new link: blue, 1 point, invert, no border.
struct LinkStyle {
  Rgb color{0, 0, 1};
  double width = 1;
  HighlightMode highlight = HighlightMode::Invert;
  bool visible = false;
  bool dashed = false;
  bool underline = false;
  friend bool operator==(const LinkStyle&, const LinkStyle&) = default;
};

struct LinkItem {
  LinkAction action;
  LinkStyle style;
  std::uint64_t page = 0;
  std::uint64_t index = 0;
  Rect rect{};  // min x, min y, max x, max y
  // None for an inline dictionary in /Annots, which cannot be edited.
  std::optional<cos::ObjRef> reference;
  friend bool operator==(const LinkItem&, const LinkItem&) = default;
};

// Web links to add on one page: one link per rectangle, all to `url`.
struct UrlMatch {
  std::uint64_t page = 0;
  std::string url;
  std::vector<Rect> rects;
};

// One address found in a list of characters: [start, end) and the address
// a link opens ("http://" before "www.", "mailto:" before a mail address).
struct TextAddress {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::string url;
  friend bool operator==(const TextAddress&, const TextAddress&) = default;
};

// Every link in page order, then /Annots order. Never fails: malformed links
// are passed over or read with defaults.
std::vector<LinkItem> list(const cos::Document& doc);

// Adds one link; gives its position in the page's /Annots. Refuses an area
// that is not finite or less than 2 points wide or high ("the link area is
// too small") and an Other action ("choose a page or a web address").
AnnotResult<std::size_t> add(cos::Document& doc, std::uint64_t page, const Rect& rect, const LinkAction& action,
                             const LinkStyle& style);

// Changes what is given of an editable link; nothing is stored on an error.
AnnotResult<> set(cos::Document& doc, std::uint64_t page, std::uint64_t index, const std::optional<Rect>& rect,
                  const std::optional<LinkAction>& action, const std::optional<LinkStyle>& style);

// Removes the entry from its page's /Annots; the object stays, unreferenced.
AnnotResult<> remove(cos::Document& doc, std::uint64_t page, std::uint64_t index);

// Removes every link of the given pages (every page when none are given);
// gives the number removed. Pages done before a failing one stay changed.
AnnotResult<std::size_t> remove_all(cos::Document& doc, std::optional<std::span<const std::uint64_t>> pages);

// One web link per rectangle of every match, in order, all with `style`;
// gives the number added. The first error ends the call (links added before
// it stay: the engine runs this on a copy it drops on failure).
AnnotResult<std::size_t> add_many(cos::Document& doc, std::span<const UrlMatch> matches, const LinkStyle& style);

// The page's and the link's references of an editable link: PageMissing,
// NoComment, "an inline link can't be edited", "that annotation isn't a link".
AnnotResult<std::pair<cos::ObjRef, cos::ObjRef>> link_at(const cos::Document& doc, std::uint64_t page,
                                                         std::uint64_t index);

// /BS, /C and /H of the style; /Border removed.
void write_style(cos::Dict& dict, const LinkStyle& style);
// /A (a URI action, the address trimmed) or /Dest ([page /Fit]); nothing for
// Other.
AnnotResult<> write_action(const cos::Document& doc, cos::Dict& dict, const LinkAction& action);

// The numbers of an array value (the value and each element resolved; other
// elements skipped); empty for anything but an array.
std::vector<double> nums(const cos::Document& doc, const cos::Object& value);

// The web and mail addresses in one page's characters, in order, never
// overlapping. Linear in the length apart from bounded runs.
std::vector<TextAddress> find_urls(std::u32string_view chars);

}  // namespace tavrel::annot::links
