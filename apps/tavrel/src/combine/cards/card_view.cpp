/*
 * Draws a single card of the combine page, turns the gestures on it into an action, and keeps the
 * picture cache in step with what the page shows. While drawing, show_card looks its picture up in
 * Thumbs and queues a request in thumbs.wants when the cache answers that it is waiting. At the
 * frame's end thumbs_frame gathers the pages the cards can show, adds the open preview and hands
 * both to Thumbs::finish. The report functions read the same CombineTab and Thumbs state and ask
 * for no pictures.
 */
#include "combine/cards/card_view.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "app/room_context.h"
#include "combine/cards/grid.h"
#include "combine/page/look.h"
#include "combine/page/page.h"
#include "combine/page/table.h"
#include "combine/plug_in.h"
#include "ui/bidi.h"
#include "ui/context.h"
#include "ui/drag_drop.h"
#include "ui/i18n.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace tavrel::desktop::combine_grid {

namespace i18n = ui::i18n;
namespace act = combine_ui::act;
using combine_ui::CombineAction;
using combine_ui::LockState;

namespace {

constexpr ui::Color32 kError = ui::Color32::rgb(215, 55, 63);
constexpr ui::Color32 kAmber = ui::Color32::rgb(230, 134, 25);

void centred_text(ui::Ui& ui, ui::Vec2 centre, const ui::FontId& font, std::string_view text, ui::Color32 colour) {
  const ui::Vec2 size = ui.ctx().text_size(font, text);
  ui.painter().text({centre.x - size.x / 2, centre.y - size.y / 2}, font, text, colour);
}

// The name fitted to `width` in `font`, in visual order.
std::string fitted(ui::Context& ctx, std::string_view name, float width, const ui::FontId& font) {
  // Candidates are measured in visual order because that is the form painted; the name chosen is
  // reordered once, after fitting.
  const std::string shown =
      fit_name(name, [&](std::string_view t) { return ctx.text_width(font, ui::bidi::visual(t).view()) <= width; });
  return std::string(ui::bidi::visual(shown).view());
}

}  // namespace

// The file part is the file's id, not its index, so a card stays the same widget when files change
// places. A page card adds its place among the taken pages, not the page number, so two cards of
// the same page stay apart.
ui::Id card_id(CardKind kind, std::uint64_t file, std::size_t position) {
  const ui::Id id = ui::Id::from("combine-card").with(file);
  return kind == CardKind::File ? id : id.with(static_cast<std::uint64_t>(position));
}

void ask_picture(Thumbs& thumbs, const CombineFile& file, ThumbKey key, ThumbSource source, ThumbPixels px,
                 bool visible) {
  // NaN passes the <= test unnoticed, hence the separate question of finiteness.
  if (!std::isfinite(px.scale) || px.scale <= 0) return;
  // The request holds its own copy of the password, null for a file without one, and so doesn't
  // refer back to the CombineFile for it.
  thumbs.wants.push_back({file.bytes,
                          key,
                          source,
                          {px.width, px.height},
                          file.password ? std::make_shared<const std::string>(*file.password) : nullptr,
                          px.scale,
                          visible});
}

// Paints from back to front, then reads the gestures. The picture comes before the badge,
// description, buttons and tooltip because a failed preview sets the message that all of these
// depend on. At most one action comes back: a menu choice replaces a strip button's, and a click
// on the card replaces both.
std::optional<CombineAction> show_card(const Card& card, ui::Ui& ui, const ui::Tokens& tokens, const CombineFile& file,
                                       Thumbs& thumbs) {
  ui::Context& ctx = ui.ctx();
  std::optional<CombineAction> result;
  const ui::Id id = card_id(card.kind, file.id, card.position);
  const ui::Rect hit = card.rect.shrink(4);
  // Drag sense alone: a press released where it began, without moving
  // away, is the click; one that moves on starts a card drag.
  const ui::Response r = ui.interact(hit, id, ui::Sense::draggable());
  ui::Painter p = ui.painter();

  const std::string pages = pages_text(card, file);
  std::optional<CardMessage> message = message_before_picture(card, file);

  const ui::Rect back = card.rect.shrink(6);
  if (card.selected) {
    p.rect_filled(back, ui::CornerRadius::same(8), tokens.accent_tint);
    p.rect_stroke_inside(back, ui::CornerRadius::same(8), 1.5f, tokens.accent);
  } else if (r.hovered) {
    p.rect_filled(back, ui::CornerRadius::same(8), tokens.hover);
  }

  const std::optional<std::size_t> page = shown_page(card, file);
  const auto [pw, ph] = page_size(file, page);
  // The smaller ratio fits the whole page with its shape kept: a 612 by 792 page in a 132 by 172
  // box has ratios 0.2157 and 0.2172, and is drawn 132 by about 170.8.
  const float s = std::min(card.thumb_box.x / pw, card.thumb_box.y / ph);
  const ui::Vec2 thumb_size{pw * s, ph * s};
  const float top = card.rect.min.y + 32;
  // Pages stand on the bottom edge of the box, so pages of different heights line up above their
  // names. The shift of 3 to the left centres the thumb together with its stacked sheets, which
  // reach 6 to the right.
  const ui::Rect thumb = ui::Rect::from_min_size(
      {card.rect.center().x - thumb_size.x / 2 - 3, top + card.thumb_box.y - thumb_size.y}, thumb_size);
  const auto moved = [](ui::Rect rect, float dx, float dy) {
    return ui::Rect{{rect.min.x + dx, rect.min.y + dy}, {rect.max.x + dx, rect.max.y + dy}};
  };
  if (card.kind == CardKind::File && stack_count(card, file) >= 2) {
    // Furthest sheet first: the nearer one covers it, and the thumb then covers both.
    for (const float d : {6.0f, 3.0f}) {
      const ui::Rect sheet = moved(thumb, d, -d);
      p.rect_filled(sheet, {}, ui::Color32::white());
      p.rect_stroke_inside(sheet, {}, 1, tokens.border);
    }
  }
  p.rect_filled(moved(thumb, 0, 1.5f), ui::CornerRadius::same(1), tokens.shadow);
  p.rect_filled(thumb, {}, ui::Color32::white());

  if (!message && page) {
    const ThumbPixels px = thumb_pixels({pw, ph}, thumb_size, card.pixels_per_point);
    // Keyed by origin, so files of one origin share a picture per page.
    const ThumbKey key{file.origin, *page};
    const ThumbSource source{file.bytes.get(), file.generation, *page};
    const Look look = thumbs.look(key, source, {px.width, px.height});
    if (const auto* current = std::get_if<LookCurrent>(&look)) {
      p.image(current->texture, thumb, ui::Color32::white());
    } else if (const auto* waiting = std::get_if<LookWaiting>(&look)) {
      if (waiting->stale) p.image(waiting->stale, thumb, ui::Color32::white());
      const ui::Rect clip = ui.clip_rect();
      // The grid also lays out a row beyond each edge of the view; those cards ask for pictures
      // too, but marked as not visible.
      const bool visible = card.rect.max.y >= clip.min.y && card.rect.min.y <= clip.max.y &&
                           card.rect.max.x >= clip.min.x && card.rect.min.x <= clip.max.x;
      ask_picture(thumbs, file, key, source, px, visible);
    } else {
      message = preview_failed(std::get<LookFailed>(look).failure);
    }
  }
  if (message)
    ui::icons::paint(ui, ui::Rect::from_center_size(thumb.center(), {28, 28}), message->icon, 28, message->colour);
  p.rect_stroke_inside(thumb, {}, 1, tokens.border);

  // Any message but the missing preview hides the warning badge, even on a file with notes or a
  // duplicate.
  const bool no_preview = message && message->icon == "eye-off";
  if (card.kind == CardKind::File && (!file.notes.empty() || card.duplicate) && (!message || no_preview)) {
    const ui::Vec2 c{thumb.max.x - 2, thumb.min.y + 2};
    p.circle_filled(c, 10, tokens.surface);
    ui::icons::paint(ui, ui::Rect::from_center_size(c, {18, 18}), "triangle-alert", 15, kAmber);
  }

  const float name_y = top + card.thumb_box.y + 16;
  const float fit_width = card.rect.width() - 20;
  if (card.kind == CardKind::File) {
    const ui::FontId font{"medium", 12.5f};
    centred_text(ui, {card.rect.center().x, name_y}, font, fitted(ctx, file.name, fit_width, font), tokens.text);
    // A range of nothing but blanks counts as no range. std::isspace is undefined for negative
    // values, hence the casts.
    std::string_view trimmed = file.range;
    while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.front()))) trimmed.remove_prefix(1);
    while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back()))) trimmed.remove_suffix(1);
    if (!trimmed.empty()) {
      const ui::FontId small{"proportional", 11.5f};
      if (card.range) {
        centred_text(ui, {card.rect.center().x, name_y + 17}, small,
                     i18n::fmt(i18n::t("Pages: {k} of {n}"),
                               {{"k", std::to_string(card.range->first)}, {"n", std::to_string(file.pages)}}),
                     tokens.text_muted);
      } else {
        centred_text(ui, {card.rect.center().x, name_y + 17}, small, i18n::t("Check the pages"), kError);
      }
    }
  } else {
    centred_text(ui, {card.rect.center().x, name_y}, ui::FontId{"semibold", 12.5f}, page_label(card.page), tokens.text);
    const ui::FontId small{"proportional", 11.5f};
    centred_text(ui, {card.rect.center().x, name_y + 17}, small, fitted(ctx, file.name, fit_width, small),
                 tokens.text_muted);
  }

  ui::AccessNode& node = ctx.access_node(id, ui::Role::ListItem);
  node.label = card_label(card, file);
  node.selected = card.selected;
  node.description = message ? pages + ". " + message->text : pages;
  node.bounds = hit;
  node.actions = {ui::AccessAction::Click, ui::AccessAction::Focus};

  const std::vector<CardButton> buttons = card_buttons(card, file, message.has_value());
  bool on_strip = false;
  const ui::InputState& in = ctx.input();
  // Buttons are 26 wide with 2 between them and 4 at either end, so three take 78 + 4 + 8 = 90.
  // The thumb starts at least 32 below the card's top, which puts the strip at least 6.5 below it,
  // inside the hit area that begins at 4; moving up to a button therefore doesn't close the strip.
  if (in.pointer_pos && hit.contains(*in.pointer_pos) && !ui::drag_drop::active(ctx)) {
    const auto n = static_cast<float>(buttons.size());
    const ui::Rect strip{{thumb.center().x - (26 * n + 2 * (n - 1) + 8) / 2, thumb.min.y - 25.5f},
                         {thumb.center().x + (26 * n + 2 * (n - 1) + 8) / 2, thumb.min.y + 8.5f}};
    on_strip = strip.contains(*in.pointer_pos);
    // On a layer of its own above the page, so that its buttons, not the
    // card under them, take the pointer.
    ctx.top_layer_area(id.with("strip"), strip.min, {0, 0}, [&](ui::Ui& s) {
      const ui::Rect at = s.allocate_exact_size(strip.size());
      ui::Painter sp = s.painter();
      sp.rect_filled(at, ui::CornerRadius::same(8), tokens.surface);
      sp.rect_stroke_inside(at, ui::CornerRadius::same(8), 1, tokens.border);
      float x = at.min.x + 4;
      for (const CardButton& b : buttons) {
        // The icon is part of the button's id, so the buttons of one card need different icons.
        s.child(id.with(b.icon), ui::Rect::from_min_size({x, at.min.y + 4}, {26, 26}), [&](ui::Ui& cell) {
          if (ui::icons::button(cell, b.icon, 26, false, b.label).clicked) result = b.action;
        });
        x += 28;
      }
    });
  }

  if (!on_strip) {
    ui.hover_text(r, card_tooltip(card, file, message));
  }
  ui.context_menu(r, [&](ui::Ui& menu) {
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
      if (ui::widgets::ghost_button_sized(menu, it->icon, it->label, 28).clicked) {
        result = it->action;
        menu.close_popup();
      }
    }
    if (file.lock != LockState::Open &&
        ui::widgets::ghost_button_sized(menu, "lock-open", i18n::t("Unlock\u2026"), 28).clicked) {
      result = act::AskUnlock{{hit.min.x, hit.max.y}, card.file};
      menu.close_popup();
    }
  });

  const GridDrag* dragging = ui::drag_drop::peek<GridDrag>(ctx);
  // A press becomes a card drag once it has moved more than 4 on either axis: from (100, 100), the
  // point (104, 104) is not yet a drag and (105, 100) is. The null test keeps a running drag from
  // being set again.
  if (r.dragged && dragging == nullptr && in.press_origin && in.pointer_pos) {
    const ui::Vec2 by = *in.pointer_pos - *in.press_origin;
    if (std::abs(by.x) > 4 || std::abs(by.y) > 4) {
      // The file's id fills both page_id and file, as page drops read the one and file drops the
      // other.
      ui::drag_drop::set(ctx, GridDrag{card.kind, file.id, card.position, file.id, card.stamp});
    }
  }
  // A click on the hover strip is its button's, not the card's.
  const bool clicked =
      (r.drag_stopped && dragging == nullptr && in.pointer_pos && hit.contains(*in.pointer_pos) && !on_strip) ||
      !ctx.input_mut().consume_access_requests(id.value, ui::AccessAction::Click).empty() ||
      (r.has_focus && ctx.input_mut().consume_key_any(ui::Key::Enter) > 0);
  // Enter and a click from assistive technology count like the pointer's. A file card answers with
  // its index in the list, a page card with the file's id and its place among the taken pages.
  if (clicked) {
    if (card.kind == CardKind::File) {
      result = act::SelectRow{in.modifiers, card.file};
    } else {
      result = act::ClickPage{in.modifiers, file.id, card.position};
    }
  }
  return result;
}

// Files of one origin are merged: the first gives the bytes and generation, the others add their
// pages. It goes through all files with a valid range, not just the cards drawn, so scrolling a
// card out of view doesn't drop its page from the set.
void thumbs_frame(RoomContext cx, ui::Context& ctx) {
  CombineTab& tab = cx.state<CombineTab>();
  std::map<std::uint64_t, Shown> shown;
  for (CombineFile& f : tab.files) {
    const combine_ui::RangeOutcome range = f.checked_range();
    if (!range) continue;
    Shown& s = shown.try_emplace(f.origin, Shown{{}, f.bytes.get(), f.generation}).first->second;
    s.pages.push_back(range->second);
    if (!tab.expanded.contains(f.id)) continue;
    if (const auto it = tab.page_lists.find(f.id); it != tab.page_lists.end() && it->second.taken) {
      s.pages.insert(s.pages.end(), it->second.taken->begin(), it->second.taken->end());
    }
  }
  for (auto& [source, s] : shown) {
    // unique removes equal neighbours, so sorting comes first: 3, 0, 3 turns into 0, 3, 3 and then
    // 0, 3.
    std::ranges::sort(s.pages);
    s.pages.erase(std::ranges::unique(s.pages).begin(), s.pages.end());
  }
  std::optional<ThumbSource> preview;
  const bool page_shown = !cx.active && tab.open && tab.shown;
  if (tab.preview && !page_shown) {
    tab.preview.reset();
  } else if (tab.preview) {
    const auto it = std::ranges::find(tab.files, tab.preview->file, &CombineFile::id);
    if (it != tab.files.end()) {
      // A preview with no page yet, or whose file has left the list, passes nothing to the cache.
      if (tab.preview->page) preview = ThumbSource{it->bytes.get(), it->generation, *tab.preview->page};
    }
  }
  cx.state<Thumbs>().finish(ctx, shown, preview);
}

// Gives one entry per file in list order; a file without a first page gets ThumbNone, which keeps
// the places in step with the list.
std::vector<ThumbState> thumbnails(RoomContext cx) {
  CombineTab& tab = cx.state<CombineTab>();
  const Thumbs& thumbs = cx.state<Thumbs>();
  std::vector<ThumbState> out;
  for (const CombineFile& f : tab.files) {
    std::optional<std::size_t> first;
    // The stored check counts while its text equals the current range, and if it failed there is
    // no first page. Once the text differs, the taken pages are asked for instead.
    if (f.checked && f.checked->first == f.range) {
      if (f.checked->second) first = f.checked->second->second;
    } else if (const auto taken = f.pages_taken(); taken && !taken->empty()) {
      first = taken->front();
    }
    out.push_back(first ? thumbs.state({f.origin, *first}) : ThumbState{ThumbNone{}});
  }
  return out;
}

// Walking the files rather than the set gives ascending positions and skips ids without a file:
// files 7, 3, 9 with 9 and 7 expanded give 0, 2.
std::vector<std::size_t> expanded_positions(RoomContext cx) {
  CombineTab& tab = cx.state<CombineTab>();
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < tab.files.size(); ++i) {
    if (tab.expanded.contains(tab.files[i].id)) out.push_back(i);
  }
  return out;
}

// Empty when no preview is open, its file has left the list, or its index lies past the taken
// pages. With pages 4 and 7 taken and index 1, page 7 is reported.
std::optional<PreviewReport> preview_report(RoomContext cx) {
  CombineTab& tab = cx.state<CombineTab>();
  if (!tab.preview) return std::nullopt;
  const auto it = std::ranges::find(tab.files, tab.preview->file, &CombineFile::id);
  if (it == tab.files.end()) return std::nullopt;
  const ThumbState state = cx.state<Thumbs>().state(kPreviewKey);
  // The page on show once drawn; before that the page it opens at.
  if (tab.preview->page) return PreviewReport{it->name, *tab.preview->page, state};
  const auto taken = it->pages_taken();
  if (!taken || tab.preview->index >= taken->size()) return std::nullopt;
  return PreviewReport{it->name, (*taken)[tab.preview->index], state};
}

}  // namespace tavrel::desktop::combine_grid

namespace tavrel::desktop::combine_ui {

void thumbs_frame(RoomContext cx, ui::Context& ctx) { combine_grid::thumbs_frame(cx, ctx); }

}  // namespace tavrel::desktop::combine_ui
