/*
 * Turns a card and its file into texts, sizes and actions, as functions that keep no state between
 * calls. message_before_picture decides whether a picture can be shown at all; when it returns
 * nothing, shown_page names a page within the file and page_size gives that page's own size rather
 * than the fallback. That size goes into thumb_pixels for the render scale and bitmap size.
 * Whether a message is shown then feeds card_buttons, which drops the preview action, and
 * card_tooltip, which adds the text. A file card's range may hold an error, so it is tested before
 * its value is read.
 */
#include "combine/cards/card.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "canvas/render/render_queue.h"
#include "files/files.h"
#include "ui/i18n.h"

namespace tavrel::desktop::combine_grid {

namespace i18n = ui::i18n;
using combine_ui::LockState;

namespace {

constexpr ui::Color32 kGrey = ui::Color32::rgb(94, 94, 102);
constexpr ui::Color32 kError = ui::Color32::rgb(215, 55, 63);
constexpr ui::Color32 kAmber = ui::Color32::rgb(230, 134, 25);

// Where each character of `text` starts (UTF-8), and the end.
std::vector<std::size_t> char_starts(std::string_view text) {
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Continuation bytes have the form 10xxxxxx; any other byte begins a character, so cutting at
    // these offsets never splits one.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) at.push_back(i);
  }
  // The end offset makes size() - 1 the character count, and gives empty text one entry, so
  // callers can index the result without a check.
  at.push_back(text.size());
  return at;
}

// The pixels of a side, rounded up to a multiple of 16 (saturating).
std::uint32_t pixels(float side, float scale) {
  const std::uint32_t p = pixel_side(side, scale);
  // Adding 15 near the type's maximum would wrap to a tiny size, so such values become the largest
  // multiple of 16 instead. Normally 264 gives 279 / 16 * 16 = 272.
  return p > std::numeric_limits<std::uint32_t>::max() - 15 ? std::numeric_limits<std::uint32_t>::max() / 16 * 16
                                                            : (p + 15) / 16 * 16;
}

}  // namespace

ui::Vec2 cell_size(float zoom) { return {132 * zoom + 52, 172 * zoom + 90}; }

std::size_t columns_for(float width, float zoom) {
  const float cell = cell_size(zoom).x;
  const float n = std::floor((width - 16) / cell);
  // At zoom 1 a cell is 184 wide, so a width of 936 gives 920 / 184 = 5 columns. Too narrow or
  // non-finite input gives 1, so the result is never zero, and the cap keeps the cast in range.
  return std::isfinite(n) && n >= 1 ? static_cast<std::size_t>(std::min(n, 100000.0f)) : 1;
}

std::string fit_name(std::string_view name, const std::function<bool(std::string_view)>& fits) {
  if (fits(name)) return std::string(name);
  std::string_view tail;
  const std::size_t dot = name.rfind('.');
  // The tail is kept only when the dot and what follows take at most 6 bytes. A leading dot does
  // not count, so ".pdf" is shortened like a plain name.
  if (dot != std::string_view::npos && dot != 0 && name.size() - dot < 7) tail = name.substr(dot);
  const std::string_view head = name.substr(0, name.size() - tail.size());
  const std::vector<std::size_t> starts = char_starts(head);
  const auto with = [&](std::size_t chars) {
    return std::string(head.substr(0, starts[chars])) + "\u2026" + std::string(tail);
  };
  std::size_t lo = 0;
  std::size_t hi = starts.size() - 1;
  // Binary search for the most leading characters that fit, which relies on `fits` accepting any
  // shorter text once it accepts a longer one. With room for 10 characters, "quarterly.pdf" tries
  // 5 (fits), 7 and 6 (too long) and ends as "quart….pdf". Rounding mid up is needed: with lo 0
  // and hi 1, rounding down would repeat 0 forever.
  while (lo < hi) {
    const std::size_t mid = (lo + hi + 1) / 2;
    if (fits(with(mid))) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  // When nothing fits, lo is still 0 and "…" plus the extension is returned although `fits`
  // refused it or was never asked about it.
  return with(lo);
}

std::string page_label(std::size_t page) {
  return i18n::fmt(i18n::t("Page {label}"), {{"label", std::to_string(page + 1)}});
}

std::string pages_text(const Card& card, const CombineFile& file) {
  if (card.kind == CardKind::Page) {
    return i18n::fmt(i18n::t("Page {p} of {n}"),
                     {{"p", std::to_string(card.page + 1)}, {"n", std::to_string(file.pages)}});
  }
  if (file.pages == 1) return std::string(i18n::t("1 page"));
  return i18n::fmt(i18n::t("{n} pages"), {{"n", std::to_string(file.pages)}});
}

std::string card_label(const Card& card, const CombineFile& file) {
  if (card.kind == CardKind::File) return file.name;
  return page_label(card.page) + " \u00b7 " + file.name;
}

std::size_t stack_count(const Card& card, const CombineFile& file) {
  return card.range ? card.range->first : file.pages;
}

bool can_expand(const Card& card, const CombineFile& file) {
  return card.kind == CardKind::File && combine_ui::expandable(file, card.range);
}

std::optional<std::size_t> shown_page(const Card& card, const CombineFile&) {
  if (card.kind == CardKind::Page) return card.page;
  if (!card.range) return std::nullopt;
  return card.range->second;
}

namespace {

std::optional<std::pair<float, float>> usable_size(const CombineFile& file, std::optional<std::size_t> page) {
  if (!page || !file.sizes || *page >= file.sizes->size()) return std::nullopt;
  const auto [w, h] = (*file.sizes)[*page];
  if (!std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0) return std::nullopt;
  return std::pair{w, h};
}

}  // namespace

std::pair<float, float> page_size(const CombineFile& file, std::optional<std::size_t> page) {
  return usable_size(file, page).value_or(std::pair{612.0f, 792.0f});
}

std::optional<CardMessage> message_before_picture(const Card& card, const CombineFile& file) {
  // The first match wins, so a lock hides a problem, and a problem hides a bad range.
  if (file.lock == LockState::Locked) return CardMessage{std::string(i18n::t("Password-protected")), "lock", kGrey};
  if (file.lock == LockState::Restricted) {
    return CardMessage{std::string(i18n::t("Its security settings don't allow copying pages")), "lock", kGrey};
  }
  if (file.problem) return CardMessage{*file.problem, "circle-x", kError};
  if (card.kind == CardKind::File && !card.range) return CardMessage{card.range.error(), "circle-x", kError};
  const std::optional<std::size_t> page = shown_page(card, file);
  if (!page || *page >= file.pages || !usable_size(file, page)) {
    return CardMessage{std::string(i18n::t("No preview")), "eye-off", kGrey};
  }
  return std::nullopt;
}

CardMessage preview_failed(std::string_view failure) {
  return {i18n::fmt(i18n::t("Preview unavailable: {e}"), {{"e", std::string(failure)}}), "triangle-alert", kAmber};
}

ThumbPixels thumb_pixels(std::pair<float, float> page, ui::Vec2 thumb, float pixels_per_point, std::uint32_t longest) {
  const auto [w, h] = page;
  ThumbPixels out;
  // The tightest of the three limits wins, which keeps the page's proportions. A 612 × 792 page in
  // a 132 × 172 box at 2 pixels per point compares 0.431, 0.434 and 0.970, and takes 0.431.
  out.scale = std::min(
      {thumb.x * pixels_per_point / w, thumb.y * pixels_per_point / h, static_cast<float>(longest) / std::max(w, h)});
  if (!std::isfinite(out.scale) || out.scale <= 0) return out;
  out.width = pixels(w, out.scale);
  out.height = pixels(h, out.scale);
  return out;
}

std::vector<CardButton> card_buttons(const Card& card, const CombineFile& file, bool shows_message) {
  namespace act = combine_ui::act;
  std::vector<CardButton> out;
  if (card.kind == CardKind::Page) {
    out.push_back({std::string(i18n::t("Collapse")), "minimize-2", act::SetExpanded{false, file.id}});
    // The page is identified by its position in the file's page list, not its page number, so two
    // cards of the same page stay distinct.
    out.push_back(
        {std::string(i18n::t("Remove page")), "trash-2", act::RemovePages{std::pair{file.id, card.position}}});
  } else {
    if (can_expand(card, file)) {
      out.push_back({std::string(i18n::t("Expand")), "maximize-2", act::SetExpanded{true, file.id}});
    }
    out.push_back({i18n::fmt(i18n::t("Remove {name}"), {{"name", file.name}}), "trash-2", act::RemoveFile{file.id}});
  }
  if (!shows_message) {
    if (card.kind == CardKind::Page) {
      out.push_back({std::string(i18n::t("Preview")), "search", act::PreviewPage{file.id, card.position}});
    } else {
      out.push_back({std::string(i18n::t("Preview")), "search", act::PreviewFile{file.id}});
    }
  }
  return out;
}

std::string card_tooltip(const Card& card, const CombineFile& file, const std::optional<CardMessage>& message) {
  std::string out = file.name + "\n";
  if (card.kind == CardKind::Page) {
    out += page_label(card.page);
  } else {
    out += pages_text(card, file) + " \u00b7 " + files::size_text(file.bytes ? file.bytes->size() : 0);
  }
  if (message) out += "\n" + message->text;
  for (const std::string& note : file.notes) out += "\n" + note;
  if (card.duplicate) out += "\n" + std::string(i18n::t("Added more than once"));
  if (card.kind == CardKind::File && !card.range) {
    out += "\n" + std::string(i18n::t("Switch to List view to change the pages it takes."));
  }
  return out;
}

}  // namespace tavrel::desktop::combine_grid
