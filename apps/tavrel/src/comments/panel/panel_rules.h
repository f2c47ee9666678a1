// What the comments panel decides without drawing: a comment's replies,
// review status and checkmark, the keys its filter and orders compare, the
// search test, the list in its order, the values the filter menu offers,
// and the small texts of the cards (initials, icons, chips, colour names).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "comments/panel/comment_view.h"
#include "inspect/records.h"
#include "ui/types.h"

namespace tavrel::desktop::comments {
struct CommentPrefs;
// A colour, each part 0..1 (the comment styles' own, comments/comment_style.h).
using Rgb = std::array<double, 3>;
}  // namespace tavrel::desktop::comments

namespace tavrel::desktop::comments_panel {

using comments::CommentPrefs;
using comments::CommentSort;
using comments::CommentView;
using comments::Rgb;

// Every reply of the annotation list by the /NM it answers, in list order;
// built once a frame so that each comment finds its replies at once.
class Replies {
 public:
  explicit Replies(std::span<const inspect::Annotation> annotations);
  // The replies of `comment`: none for a comment without /NM.
  std::span<const std::size_t> of(const inspect::Annotation& comment) const;

 private:
  std::unordered_map<std::string_view, std::vector<std::size_t>> by_name_;
};

// What the replies say about one comment.
struct Thread {
  // The state of the last reply whose state is neither "Marked" nor
  // "Unmarked".
  std::optional<std::string_view> status;
  // The last "Marked" or "Unmarked" reply says "Marked".
  bool checked = false;
  // The replies without a state, in list order.
  std::vector<const inspect::Annotation*> text_replies;
};
Thread thread_of(std::span<const inspect::Annotation> annotations, std::span<const std::size_t> replies);

// The colour key: each channel clamped into 0..1, times 255, truncated, as
// two upper-case hexadecimal digits ("FFD100"); empty without a colour.
std::string colour_key(const std::optional<std::array<float, 3>>& colour);
// The filter's five keys of a comment.
std::string_view author_key(const inspect::Annotation& a);
std::string_view status_key(const Thread& t);
std::string_view check_key(const Thread& t);

// Whether the folded query lies in the folded author, contents or English
// kind label.
bool matches(const inspect::Annotation& a, std::string_view query);

// The top-level comments the view lists, as indices into `annotations`:
// those that pass the search and the filters, in the view's order.
std::vector<std::size_t> listed(std::span<const inspect::Annotation> annotations, const Replies& replies,
                                const CommentView& view);

// The heading a comment is grouped under in Author, Type and Colour order
// (untranslated: "Unknown author", the kind label, "#" and the colour key or
// "No colour"); none in Page and Date order.
std::optional<std::string> group_key(const inspect::Annotation& a, CommentSort sort);

// The values the filter menu offers, from every top-level comment.
struct FilterValues {
  std::vector<std::string> types;
  std::vector<std::string> authors;
  std::vector<std::pair<std::string, std::optional<Rgb>>> colours;
};
FilterValues filter_values(std::span<const inspect::Annotation> annotations);

// A filter row's change: showing `key` removes every copy of it from
// `hidden`, hiding it appends one.
void set_shown(std::vector<std::string>& hidden, std::string_view key, bool shown);

// A colour row's label, untranslated: the palette colour's name within
// 0.02 on every channel, else "#" and the key, else "No colour".
std::string colour_label(std::string_view key, const std::optional<Rgb>& colour);

// The initials of a reply's author: the first characters of its first two
// words, upper-cased; "?" without a word.
std::string initials(const std::optional<std::string>& author);

// The card's icon of a subtype ("message-square-text" for notes and every
// kind without its own).
std::string_view kind_icon(std::string_view subtype);

// The chip of a review state: its icon and colour; none but for
// "Accepted", "Completed", "Rejected" and "Cancelled".
struct Chip {
  std::string_view icon;
  ui::Color32 colour;
};
std::optional<Chip> status_chip(std::string_view state);

// The avatar's icon colour: on a light theme a colour lighter than 150
// (0.2126 r + 0.7152 g + 0.0722 b) is darkened to 0.55 of each channel.
ui::Color32 avatar_icon_colour(ui::Color32 colour, bool dark);

// The review states of the status menus, in the order they are listed,
// with the engine's value of each.
struct StateEntry {
  std::string_view label;
  std::uint8_t value;
};
inline constexpr std::array<StateEntry, 5> kStatusMenu{
    {{"None", 0}, {"Accepted", 1}, {"Cancelled", 3}, {"Completed", 4}, {"Rejected", 2}}};

}  // namespace tavrel::desktop::comments_panel
