/*
 * Draws the open page preview once a frame and moves it between pages. Each frame the file is
 * found again by its id, the cached page list is brought up to date and the index clamped before
 * the modal is built. Keys and buttons leave only a step or a close request, applied after the
 * modal is drawn, so a new page shows from the next frame. The picture comes from the shared
 * Thumbs under kPreviewKey: look returns it, a failure or a wait, and a wait asks for it.
 */
#include "combine/cards/preview.h"

#include <algorithm>
#include <cmath>

#include "app/room_context.h"
#include "combine/cards/card.h"
#include "combine/cards/card_view.h"
#include "combine/cards/thumbs.h"
#include "combine/page/page.h"
#include "ui/bidi.h"
#include "ui/context.h"
#include "ui/i18n.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace tavrel::desktop::combine_grid {

namespace i18n = ui::i18n;
using combine_ui::LockState;

namespace {

constexpr ui::Color32 kQuiet = ui::Color32::rgb(94, 94, 102);
constexpr std::uint32_t kLongestPreview = 2048;
const ui::Id kPreviewModal = ui::Id::from("combine-preview");

// The page list on show, made again when the range or the page count
// changed; false when the preview can't go on.
bool current_list(combine_ui::Preview& preview, const CombineFile& file) {
  if (!preview.range || *preview.range != file.range || preview.pages != file.pages || !preview.list) {
    auto taken = file.pages_taken();
    if (!taken) return false;
    preview.list = std::make_shared<const std::vector<std::size_t>>(std::move(*taken));
    preview.range = file.range;
    preview.pages = file.pages;
  }
  // An empty list ends the preview as well; preview() relies on this, since it computes count - 1
  // on an unsigned count.
  return !preview.list->empty();
}

}  // namespace

ui::Vec2 preview_area(ui::Vec2 window) {
  // A 1000 by 800 window gives 860 by 578. The floors keep at least 320 by 200 in a small window,
  // even where that exceeds the share.
  return {std::max(0.86f * window.x, 320.0f), std::max(0.86f * window.y - 110, 200.0f)};
}

void preview(RoomContext cx, ui::Context& ctx, const ui::Tokens& tokens) {
  CombineTab& tab = cx.state<CombineTab>();
  if (!tab.preview) return;
  combine_ui::Preview& pv = *tab.preview;
  const auto it = std::ranges::find(tab.files, pv.file, &CombineFile::id);
  // The reset destroys what pv refers to, so nothing may touch pv after it and the function
  // returns at once.
  if (it == tab.files.end() || it->lock != LockState::Open || it->problem || !current_list(pv, *it)) {
    tab.preview.reset();
    return;
  }
  const CombineFile& file = *it;
  const std::size_t count = pv.list->size();
  // The list may have become shorter since the last frame: index 7 of a list that now has 3 pages
  // becomes 2. The index counts within the taken pages, while page is the file's own page index.
  pv.index = std::min(pv.index, count - 1);
  const std::size_t page = (*pv.list)[pv.index];
  pv.page = page;

  // The zoom keys are the preview's while it is open: nothing under it
  // zooms.
  ui::InputState& in = ctx.input_mut();
  const ui::Modifiers command{.command = true};
  for (const ui::Key k : {ui::Key::Plus, ui::Key::Equals, ui::Key::Minus, ui::Key::Num0}) {
    in.count_and_consume_key(command, k);
  }
  int step = 0;
  if (!ctx.text_field_focused()) {
    const ui::Modifiers none;
    // The single | runs both take_key calls; with || a pressed ArrowLeft would leave PageUp
    // untaken.
    const bool back =
        combine_ui::take_key(in, ui::Key::ArrowLeft, none) | combine_ui::take_key(in, ui::Key::PageUp, none);
    const bool forward =
        combine_ui::take_key(in, ui::Key::ArrowRight, none) | combine_ui::take_key(in, ui::Key::PageDown, none);
    step = (forward ? 1 : 0) - (back ? 1 : 0);
  }

  const ui::Vec2 area = preview_area(ctx.input().screen_rect.size());
  // Thumbs::finish refuses a preview picture above 2048 or the texture limit, so the request is
  // held to the same bounds. The lower bound of 1 keeps a negative limit from wrapping in the
  // cast.
  const auto longest =
      static_cast<std::uint32_t>(std::clamp(ctx.max_texture_side(), 1, static_cast<int>(kLongestPreview)));
  Thumbs& thumbs = cx.state<Thumbs>();
  bool close = false;
  const bool asks_close = ctx.modal(kPreviewModal, true, [&](ui::Ui& ui) {
    ui.set_max_width(area.x);
    ui.horizontal([&](ui::Ui& row) {
      row.label_in(ui::bidi::visual(file.name).view(), ui::theme::semibold(15));
      row.horizontal_right_to_left([&](ui::Ui& right) {
        if (ui::icons::button(right, "x", 30, false, i18n::t("Close")).clicked) close = true;
        right.label_in(
            i18n::fmt(i18n::t("Page {p} of {n}"), {{"p", std::to_string(pv.index + 1)}, {"n", std::to_string(count)}}),
            ctx.style().text_style(ui::TextStyle::Body), tokens.text_muted);
      });
    });
    ui.add_space(8);

    const ui::Rect box = ui.allocate_exact_size(area);
    // The size divides below, so it must be positive and finite. Otherwise the default size shapes
    // a blank sheet and no picture is asked for.
    const bool sized = file.sizes && page < file.sizes->size() && (*file.sizes)[page].first > 0 &&
                       (*file.sizes)[page].second > 0 && std::isfinite((*file.sizes)[page].first) &&
                       std::isfinite((*file.sizes)[page].second);
    const auto [pw, ph] = sized ? (*file.sizes)[page] : std::pair{612.0f, 792.0f};
    // The smaller ratio fits the whole page with 4 points free on each side: 612 by 792 in 860 by
    // 578 scales by about 0.72 to 440 by 570.
    const float s = std::min((area.x - 8) / pw, (area.y - 8) / ph);
    const ui::Rect rect = ui::Rect::from_center_size(box.center(), {pw * s, ph * s});
    ui::Painter p = ui.painter();
    p.rect_filled({{rect.min.x, rect.min.y + 2}, {rect.max.x, rect.max.y + 2}}, ui::CornerRadius::same(1),
                  tokens.shadow);
    p.rect_filled(rect, {}, ui::Color32::white());
    if (!sized) {
      ui::icons::paint(ui, ui::Rect::from_center_size(rect.center(), {36, 36}), "eye-off", 36, kQuiet);
    } else {
      const ThumbPixels px = thumb_pixels({pw, ph}, rect.size(), ctx.input().pixels_per_point, longest);
      const ThumbSource source{file.bytes.get(), file.generation, page};
      // A stale texture from look has the same source, so it is this page at another size and not
      // the page shown before.
      const Look look = thumbs.look(kPreviewKey, source, {px.width, px.height});
      if (const auto* current = std::get_if<LookCurrent>(&look)) {
        p.image(current->texture, rect, ui::Color32::white());
      } else if (const auto* failed = std::get_if<LookFailed>(&look)) {
        const ui::FontId font{"proportional", 13};
        const std::string text = i18n::fmt(i18n::t("Preview unavailable: {e}"), {{"e", failed->failure}});
        const ui::Vec2 size = ctx.text_size(font, text);
        p.text(rect.center() - size * 0.5f, font, text, kQuiet);
      } else {
        // Meanwhile the card's picture of the page, else the last preview.
        const auto card = thumbs.entries.find(ThumbKey{file.origin, page});
        // Pieces of one added file share its origin and so its card pictures; the generation check
        // keeps out a picture of other bytes.
        if (card != thumbs.entries.end() && card->second.source.generation == file.generation && card->second.texture) {
          p.image(card->second.texture, rect, ui::Color32::white());
        } else if (const auto& stale = std::get<LookWaiting>(look).stale) {
          p.image(stale, rect, ui::Color32::white());
        }
        // A failed look doesn't get here, so a broken page isn't asked for again each frame while
        // its entry stands.
        ask_picture(thumbs, file, kPreviewKey, source, px, true);
      }
    }
    p.rect_stroke_inside(rect, {}, 1, tokens.border);
    ui.add_space(8);

    ui.horizontal([&](ui::Ui& row) {
      row.add_space(std::round((area.x - 66) / 2 * 32) / 32);
      row.add_enabled(pv.index > 0, [&](ui::Ui& b) {
        if (ui::icons::button(b, "chevron-left", 30, false, i18n::t("Previous page")).clicked) step = -1;
      });
      row.add_enabled(pv.index + 1 < count, [&](ui::Ui& b) {
        if (ui::icons::button(b, "chevron-right", 30, false, i18n::t("Next page")).clicked) step = 1;
      });
    });
  });
  // Closing is tested first because the reset leaves pv dangling.
  if (close || asks_close) {
    tab.preview.reset();
  } else if (step < 0) {
    // Keys work even where the buttons are disabled, so both ends are held here.
    pv.index = pv.index > 0 ? pv.index - 1 : 0;
  } else if (step > 0) {
    pv.index = std::min(pv.index + 1, count - 1);
  }
}

}  // namespace tavrel::desktop::combine_grid
