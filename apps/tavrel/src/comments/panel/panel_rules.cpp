/*
 * Works out which top-level comments the panel lists, in what order and under which heading, from
 * the flat annotation list and the view's lists of hidden keys. Replies indexes the answers by the
 * name they refer to, thread_of folds one comment's answers into a Thread, and listed combines
 * both with the search, the filters and the sort. The filter menu's types, authors and colours
 * come from the same key functions that listed tests, so a key stored by set_shown matches
 * exactly. Indices, views and pointers handed out refer to the caller's annotations, which must
 * stay alive and unchanged meanwhile.
 */
#include "comments/panel/panel_rules.h"

#include <algorithm>
#include <cmath>

#include "comments/quick_bar/swatches.h"
#include "comments/tools/comment_tools.h"
#include "platform/text.h"
#include "render/page_text.h"

namespace tavrel::desktop::comments_panel {
namespace {

bool is_mark(std::string_view state) { return state == "Marked" || state == "Unmarked"; }

bool hidden(const std::vector<std::string>& list, std::string_view key) {
  return std::ranges::find(list, key) != list.end();
}

// A search applies to a text with a character that is not white space.
bool searching(const std::optional<std::string>& search) {
  if (!search) return false;
  return !platform::trim_white_space(*search).empty();
}

}  // namespace

// The map's keys are views of the names held by the annotations, so the annotations must outlive
// this index.
Replies::Replies(std::span<const inspect::Annotation> annotations) {
  by_name_.reserve(annotations.size() / 2 + 1);
  for (std::size_t i = 0; i < annotations.size(); ++i) {
    // A reply to a reply is filed under that reply's name, so it is not among the answers of the
    // top-level comment.
    if (annotations[i].in_reply_to) by_name_[*annotations[i].in_reply_to].push_back(i);
  }
}

// The span points into the map, so it is valid only as long as this Replies object.
std::span<const std::size_t> Replies::of(const inspect::Annotation& comment) const {
  if (!comment.name) return {};
  const auto found = by_name_.find(*comment.name);
  if (found == by_name_.end()) return {};
  return found->second;
}

Thread thread_of(std::span<const inspect::Annotation> annotations, std::span<const std::size_t> replies) {
  Thread t;
  for (const std::size_t i : replies) {
    const inspect::Annotation& r = annotations[i];
    // Later replies overwrite earlier ones: Accepted, Marked, Rejected, Unmarked in list order
    // give the status Rejected and no checkmark. A reply with a state never counts as a text
    // reply, whatever its contents.
    if (!r.state) {
      t.text_replies.push_back(&r);
    } else if (is_mark(*r.state)) {
      t.checked = *r.state == "Marked";
    } else {
      t.status = *r.state;
    }
  }
  return t;
}

std::string colour_key(const std::optional<std::array<float, 3>>& colour) {
  if (!colour) return "";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const float c : *colour) {
    // A NaN would pass through std::clamp unchanged, and casting it to int is undefined, so it
    // counts as 0.
    const double v = std::isnan(c) ? 0.0 : std::clamp(static_cast<double>(c), 0.0, 1.0);
    // A channel of 0.5 becomes 127.5, is cut to 127 and written as 7F.
    const int n = std::clamp(static_cast<int>(v * 255), 0, 255);
    out += kHex[n >> 4];
    out += kHex[n & 15];
  }
  return out;
}

std::string_view author_key(const inspect::Annotation& a) { return a.author ? std::string_view(*a.author) : ""; }
// A comment without a status and one whose last status reply says None share this key, so hiding
// None hides both.
std::string_view status_key(const Thread& t) { return t.status.value_or("None"); }
std::string_view check_key(const Thread& t) { return t.checked ? "Checked" : "Unchecked"; }

// An empty query would match every comment, since the kind label is tested for each and an empty
// text is found in it; listed therefore calls this only when searching says so.
bool matches(const inspect::Annotation& a, std::string_view query) {
  const std::string q = render::text::fold_case(query);
  const auto in = [&](std::string_view text) { return render::text::fold_case(text).find(q) != std::string::npos; };
  return (a.author && in(*a.author)) || (a.contents && in(*a.contents)) || in(kind_label(a));
}

std::vector<std::size_t> listed(std::span<const inspect::Annotation> annotations, const Replies& replies,
                                const CommentView& view) {
  const bool search = searching(view.search);
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < annotations.size(); ++i) {
    const inspect::Annotation& a = annotations[i];
    if (a.in_reply_to) continue;
    const std::span<const std::size_t> answers = replies.of(a);
    // One matching reply keeps the whole comment in the list, and replies that only set a state
    // are tested too.
    if (search && !matches(a, *view.search) &&
        std::ranges::none_of(answers, [&](std::size_t r) { return matches(annotations[r], *view.search); })) {
      continue;
    }
    if (hidden(view.hidden_types, kind_label(a)) || hidden(view.hidden_authors, author_key(a))) continue;
    // The thread is built only when a status or check is hidden, as no other filter reads it.
    if (!view.hidden_statuses.empty() || !view.hidden_checks.empty()) {
      const Thread t = thread_of(annotations, answers);
      if (hidden(view.hidden_statuses, status_key(t)) || hidden(view.hidden_checks, check_key(t))) continue;
    }
    if (!view.hidden_colours.empty() && hidden(view.hidden_colours, colour_key(a.color))) continue;
    out.push_back(i);
  }
  // Sorts out by a key computed once per comment rather than at each comparison. The sort is
  // stable, so comments with equal keys stay in annotation order. The annotations[0] inside
  // decltype is never evaluated, so an empty list is no problem.
  const auto by = [&](auto key) {
    std::vector<std::pair<decltype(key(annotations[0])), std::size_t>> keyed;
    keyed.reserve(out.size());
    for (const std::size_t i : out) keyed.emplace_back(key(annotations[i]), i);
    std::ranges::stable_sort(keyed, {}, &decltype(keyed)::value_type::first);
    for (std::size_t k = 0; k < out.size(); ++k) out[k] = keyed[k].second;
  };
  switch (view.sort) {
    case CommentSort::Page: break;
    case CommentSort::Author:
      by([](const inspect::Annotation& a) { return platform::lowercase(author_key(a)); });
      break;
    case CommentSort::Date: {
      // Newest first by the text, undated last.
      std::ranges::stable_sort(out, [&](std::size_t x, std::size_t y) {
        const auto& a = annotations[x].modified;
        const auto& b = annotations[y].modified;
        // With a date missing, x goes first only if it is the dated one. Two undated comments
        // compare as equal, which the sort needs for a valid order and which keeps them in list
        // order.
        if (!a || !b) return a.has_value() && !b.has_value();
        return *a > *b;
      });
      break;
    }
    case CommentSort::Type: by([](const inspect::Annotation& a) { return kind_label(a); }); break;
    case CommentSort::Colour: by([](const inspect::Annotation& a) { return colour_key(a.color); }); break;
  }
  return out;
}

std::optional<std::string> group_key(const inspect::Annotation& a, CommentSort sort) {
  switch (sort) {
    case CommentSort::Author: return a.author ? *a.author : std::string("Unknown author");
    case CommentSort::Type: return std::string(kind_label(a));
    case CommentSort::Colour: return a.color ? "#" + colour_key(a.color) : std::string("No colour");
    case CommentSort::Page:
    case CommentSort::Date: break;
  }
  return std::nullopt;
}

FilterValues filter_values(std::span<const inspect::Annotation> annotations) {
  FilterValues v;
  for (const inspect::Annotation& a : annotations) {
    if (a.in_reply_to) continue;
    v.types.emplace_back(kind_label(a));
    v.authors.emplace_back(author_key(a));
    std::optional<Rgb> rgb;
    if (a.color) rgb = Rgb{(*a.color)[0], (*a.color)[1], (*a.color)[2]};
    v.colours.emplace_back(colour_key(a.color), rgb);
  }
  for (auto* list : {&v.types, &v.authors}) {
    std::ranges::sort(*list);
    list->erase(std::unique(list->begin(), list->end()), list->end());
  }
  // The stable sort lets the first comment of a key supply the colour: channels of 0.5 and 0.501
  // both give 7F, and the earlier one's value is kept.
  std::ranges::stable_sort(v.colours, {}, &std::pair<std::string, std::optional<Rgb>>::first);
  v.colours.erase(
      std::unique(v.colours.begin(), v.colours.end(), [](const auto& x, const auto& y) { return x.first == y.first; }),
      v.colours.end());
  return v;
}

void set_shown(std::vector<std::string>& hidden, std::string_view key, bool shown) {
  if (shown) {
    std::erase(hidden, key);
  } else {
    hidden.emplace_back(key);
  }
}

std::string colour_label(std::string_view key, const std::optional<Rgb>& colour) {
  if (const auto swatch = comments::swatch_of(colour)) return std::string(comments::kPalette[*swatch].name);
  if (!key.empty()) return "#" + std::string(key);
  return "No colour";
}

std::string initials(const std::optional<std::string>& author) {
  std::string out;
  if (!author) return "?";
  const std::u32string text = platform::decode_utf8_lossy(*author);
  int words = 0;
  bool in_word = false;
  for (const char32_t c : text) {
    const bool space = platform::is_white_space(c);
    // Only the first character of a word passes, and only for two words: "north wind press" gives
    // NW.
    if (!space && !in_word && words < 2) {
      platform::append_upper(out, c);
      ++words;
    }
    in_word = !space;
  }
  return out.empty() ? "?" : out;
}

std::string_view kind_icon(std::string_view subtype) {
  static constexpr std::pair<std::string_view, std::string_view> kIcons[] = {
      {"Ink", "pencil"},
      {"Line", "move-right"},
      {"Stamp", "stamp"},
      {"Caret", "text-select"},
      {"Square", "square"},
      {"Circle", "circle"},
      {"Redact", "rectangle-horizontal"},
      {"Polygon", "pen-tool"},
      {"PolyLine", "pen-tool"},
      {"Squiggly", "spline"},
      {"FreeText", "type"},
      {"Highlight", "highlighter"},
      {"Underline", "underline"},
      {"StrikeOut", "strikethrough"},
      {"FileAttachment", "paperclip"},
  };
  for (const auto& [name, icon] : kIcons) {
    if (name == subtype) return icon;
  }
  return "message-square-text";
}

std::optional<Chip> status_chip(std::string_view state) {
  constexpr ui::Color32 kGreen{45, 157, 91, 255};
  if (state == "Accepted") return Chip{"thumbs-up", kGreen};
  if (state == "Completed") return Chip{"check", kGreen};
  if (state == "Rejected") return Chip{"thumbs-down", {211, 47, 47, 255}};
  if (state == "Cancelled") return Chip{"circle-x", {142, 142, 142, 255}};
  return std::nullopt;
}

ui::Color32 avatar_icon_colour(ui::Color32 c, bool dark) {
  // White weighs 255, above 150, so on a light theme each channel drops to 255 * 0.55 = 140.25,
  // cut to 140. A darkened colour is opaque whatever its alpha was; an unchanged one keeps its
  // own.
  if (dark || 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b <= 150) return c;
  const auto darker = [](std::uint8_t v) {
    return static_cast<std::uint8_t>(std::clamp(static_cast<double>(v) * 0.55, 0.0, 255.0));
  };
  return {darker(c.r), darker(c.g), darker(c.b), 255};
}

}  // namespace tavrel::desktop::comments_panel
