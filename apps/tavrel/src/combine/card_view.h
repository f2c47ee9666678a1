// The combine page's card view: the cards laid out plainly in rows, each
// card drawn with its picture from the thumbnail cache; the cache's step at
// the frame's end; and what the state report tells of the pictures, the
// expanded files and the preview.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "combine/card.h"
#include "combine/thumbs.h"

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

// One card; the action of this frame's gesture on it.
std::optional<combine_ui::CombineAction> show_card(const Card& card, ui::Ui& ui, const ui::Tokens& tokens,
                                                   const CombineFile& file, Thumbs& thumbs);

// The cards of the list in its order (a card per taken page of an expanded
// file), `columns` to a row of cells of `cell` points, from `origin`.
struct CardPlace {
  CardKind kind = CardKind::File;
  std::size_t file = 0;
  std::size_t position = 0;
  std::size_t page = 0;
  std::size_t count = 0;
  ui::Rect rect;
};
std::vector<CardPlace> lay_out_cards(RoomContext cx, ui::Vec2 origin, ui::Vec2 cell, std::size_t columns);

// The card view, once a frame in the grid view with at least one file.
void cards(RoomContext cx, ui::Ui& ui, const ui::Tokens& tokens, combine_ui::Frame& frame);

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
