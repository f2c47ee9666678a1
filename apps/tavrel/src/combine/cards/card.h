// One card of the combine page's card view: a file, or one page of an
// expanded file. What it shows and offers is worked out here apart from its
// drawing, so that a grid of cards lays them out by one rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "combine/list/actions.h"
#include "combine/list/combine_tab.h"
#include "ui/types.h"

namespace tavrel::desktop::combine_grid {

// The longest side of a card's picture, in pixels.
inline constexpr std::uint32_t kLongestThumb = 768;

enum class CardKind : std::uint8_t { File, Page };

struct Card {
  CardKind kind = CardKind::File;
  // A page card: its place in the file's page list, its page, and how many
  // page cards the file has.
  std::size_t position = 0;
  std::size_t page = 0;
  std::size_t count = 0;
  // This frame's range check: the pages taken, or the error.
  combine_ui::RangeOutcome range;
  std::size_t file = 0;
  ui::Rect rect;
  std::uint64_t stamp = 0;
  ui::Vec2 thumb_box;
  float pixels_per_point = 1;
  bool selected = false;
  bool duplicate = false;
};

// A card's cell at page size `zoom`, and how many fit across `width`.
ui::Vec2 cell_size(float zoom);
std::size_t columns_for(float width, float zoom);

// `name` shortened with "…" until `fits` takes it; a short extension (".pdf")
// stays after the "…".
std::string fit_name(std::string_view name, const std::function<bool(std::string_view)>& fits);

// "Page 3"; "Page 3 of 10" for a page card, "1 page" or "4 pages" for a file.
std::string page_label(std::size_t page);
std::string pages_text(const Card& card, const CombineFile& file);
// What the card is called for assistive technology: the name, or
// "Page 3 · report.pdf".
std::string card_label(const Card& card, const CombineFile& file);

// The pages a file card's paper stack stands for.
std::size_t stack_count(const Card& card, const CombineFile& file);
// A file card offers "Expand" for 2 to 2,000 pages taken of an open,
// readable file whose range is good.
bool can_expand(const Card& card, const CombineFile& file);

// Why a card shows an icon instead of its picture (before the picture is
// asked for: locks, problems, a bad range, no page to show).
struct CardMessage {
  std::string text;
  std::string_view icon;
  ui::Color32 colour;
};
std::optional<CardMessage> message_before_picture(const Card& card, const CombineFile& file);
CardMessage preview_failed(std::string_view failure);

// The page a card shows (none: a file card with a bad range) and its size in
// points (612 × 792 when the file has no usable size for it).
std::optional<std::size_t> shown_page(const Card& card, const CombineFile& file);
std::pair<float, float> page_size(const CombineFile& file, std::optional<std::size_t> page);

// A picture asked for at `thumb` points on a display of `pixels_per_point`:
// the render scale and the pixel size, each side rounded up to a multiple of
// 16, the longer at most `longest` (768 for cards) before rounding.
struct ThumbPixels {
  float scale = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
ThumbPixels thumb_pixels(std::pair<float, float> page, ui::Vec2 thumb, float pixels_per_point,
                         std::uint32_t longest = kLongestThumb);

// A hover button and context-menu entry.
struct CardButton {
  std::string label;
  std::string_view icon;
  combine_ui::CombineAction action;
};
std::vector<CardButton> card_buttons(const Card& card, const CombineFile& file, bool shows_message);

// The tooltip: name, pages and size (or page label), the message, the notes.
std::string card_tooltip(const Card& card, const CombineFile& file, const std::optional<CardMessage>& message);

}  // namespace tavrel::desktop::combine_grid
