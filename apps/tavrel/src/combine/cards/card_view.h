// The combine page's cards: each card drawn with its picture from the
// thumbnail cache; the cache's step at the frame's end; and what the state report tells of the pictures, the
// expanded files and the preview.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "combine/cards/card.h"
#include "combine/cards/thumbs.h"

namespace tavrel::ui {
class Ui;
struct Tokens;
}  // namespace tavrel::ui

namespace tavrel::desktop {

struct RoomContext;

namespace combine_ui {
struct Frame;
}

namespace combine_grid {

// A card's widget: a file card by its file, a page card by its place too.
ui::Id card_id(CardKind kind, std::uint64_t file, std::size_t position);

// A picture asked of the cache at `px` (nothing for a scale that is no
// positive number).
void ask_picture(Thumbs& thumbs, const CombineFile& file, ThumbKey key, ThumbSource source, ThumbPixels px,
                 bool visible);

// One card; the action of this frame's gesture on it.
std::optional<combine_ui::CombineAction> show_card(const Card& card, ui::Ui& ui, const ui::Tokens& tokens,
                                                   const CombineFile& file, Thumbs& thumbs);

// The frame's end for the pictures, shown page or not: the pages the page
// shows, the preview, and the cache's own step.
void thumbs_frame(RoomContext cx, ui::Context& ctx);

// The state report: each file's first picture, the expanded files by
// position, and the open preview (its file's name, 1-based page, picture).
std::vector<ThumbState> thumbnails(RoomContext cx);
std::vector<std::size_t> expanded_positions(RoomContext cx);
struct PreviewReport {
  std::string name;
  std::size_t page = 0;
  ThumbState state;
};
std::optional<PreviewReport> preview_report(RoomContext cx);

}  // namespace combine_grid
}  // namespace tavrel::desktop
