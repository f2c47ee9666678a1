// The link dialog ("Create Link" for a drawn rectangle, "Link Properties"
// for an existing link): its working copy, kept for the whole run, the edit
// its OK makes, and "Create links from URLs".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "annot/links.h"
#include "engine/edit.h"
#include "engine/features.h"

namespace tavrel::desktop {

struct RoomContext;

namespace link_ui {

struct LinkDraft {
  bool existing = false;
  std::size_t index = 0;
  std::string url = "https://";
  annot::links::LinkStyle look;
  std::size_t page = 0;
  // The new link's rectangle in user space (x0, y0, x1, y1).
  std::array<double, 4> rect{};
  // The target of a page action, counted from 1.
  std::size_t page_number = 1;
  bool web = true;
  // The Link Action section was changed: only then does an existing link's
  // action change (one the dialog cannot show is kept otherwise).
  bool action_touched = false;
};

// The draft for link `index` of `page` among `links` when it is there,
// else for a new link in `rect`.
LinkDraft draft_for(std::span<const engine::LinkItem> links, std::size_t page, std::optional<std::size_t> index,
                    const std::optional<std::array<double, 4>>& rect);

// OK may be pressed: a page action, or a web address of at least 4 bytes
// (white space trimmed) other than the bare "https://".
bool valid(const LinkDraft& draft);

// The line thickness's label for a width: "Thin" up to 1, "Medium" up to
// 2, else "Thick".
std::string_view thickness_label(double width);
// The line style's label: "Dashed", "Underline" or "Solid".
std::string_view line_style_label(const annot::links::LinkStyle& look);
// Choosing a line style (0 Solid, 1 Dashed, 2 Underline): at most one flag.
void set_line_style(annot::links::LinkStyle& look, std::size_t style);

// OK's edit: a new link, or the existing one's look (and its action when
// the Link Action section was touched).
engine::Edit edit_for(const LinkDraft& draft);

// "Create links from URLs" on the active document: every web address of its
// text not yet linked becomes a link, in one undo step; the status says how
// many, or that none were found.
void links_from_urls(RoomContext cx);

// The dialog, and the answer to the request for it.
void plug_in(RoomContext cx);

}  // namespace link_ui
}  // namespace tavrel::desktop
