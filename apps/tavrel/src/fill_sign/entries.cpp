// The "Sign yourself" entries of the tools panel and the quick bar's menu:
// "Add …" while a slot is empty, else its preview (which places it) with
// Change and Remove.
#include <algorithm>
#include <cmath>

#include "fill_sign/fill_sign.h"
#include "ui/i18n.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace tavrel::desktop::fill_sign {
namespace {

namespace i18n = ui::i18n;

// The fixed texts of one slot: `word` fills the labels and names the typed texture, the other
// three are the ids that signature_entries returns.
struct Slot {
  bool initials;
  std::string_view word;
  std::string_view tool, change, remove;
};
// The position here is also the index into the caches and the scope's number, so both must keep
// the same order.
constexpr Slot kSlots[] = {
    {false, "signature", "sign.fill.signature", "sign.fill.signature.change", "sign.fill.signature.remove"},
    {true, "initials", "sign.fill.initials", "sign.fill.initials.change", "sign.fill.initials.remove"},
};

// Translates the sentence and the word separately, then joins them: "Add {what}" with "signature"
// gives "Add signature" in English.
std::string with_what(std::string_view english, const Slot& slot) {
  return i18n::fmt(i18n::t(english), {{"what", i18n::t(slot.word)}});
}

// Finds the bounds of all finite points, then draws the strokes centred in the box at one scale
// for both directions, so the drawing is not distorted.
void drawn_preview(ui::Ui& ui, const Strokes& strokes, ui::Rect box, ui::Color32 ink) {
  float left = INFINITY, bottom = INFINITY, right = -INFINITY, top = -INFINITY;
  for (const auto& stroke : strokes) {
    for (const auto& p : stroke) {
      if (!std::isfinite(p[0]) || !std::isfinite(p[1])) continue;
      left = std::min(left, p[0]), right = std::max(right, p[0]);
      bottom = std::min(bottom, p[1]), top = std::max(top, p[1]);
    }
  }
  // Without a finite point the bounds are still infinite, and no scale could be computed from
  // them.
  if (strokes.empty() || !std::isfinite(left) || !std::isfinite(bottom)) return;
  // Strokes 200 wide and 50 high in a box of 100 by 36 give min(0.5, 0.72) = 0.5. The floor of
  // 0.01 keeps a dot or a perfectly straight line from dividing by zero.
  const float t = std::min(box.width() / std::max(right - left, 0.01f), box.height() / std::max(top - bottom, 0.01f));
  const ui::Vec2 mid{(left + right) / 2, (bottom + top) / 2};
  const ui::Vec2 centre = box.center();
  const auto at = [&](const std::array<float, 2>& p) {
    // The vertical difference is turned round because stroke coordinates grow upwards and screen
    // coordinates downwards.
    return ui::Vec2{(p[0] - mid.x) * t + centre.x, (mid.y - p[1]) * t + centre.y};
  };
  ui::Painter painter = ui.painter();
  for (const auto& stroke : strokes) {
    const std::array<float, 2>* last = nullptr;
    for (const auto& p : stroke) {
      if (!std::isfinite(p[0]) || !std::isfinite(p[1])) continue;
      if (last != nullptr) painter.line(at(*last), at(p), 1.5f, ink);
      last = &p;
    }
  }
}

// Pictures are tinted white, which leaves their colours as they are, while drawn strokes take the
// theme's text colour.
void saved_preview(ui::Ui& ui, const SavedSig& saved, const Slot& slot, ui::Rect box, TextureCache& cache,
                   const ui::Tokens& tokens) {
  const ui::Color32 white{255, 255, 255, 255};
  if (const auto* typed = std::get_if<saved_sig::Typed>(&saved)) {
    const std::string name = "saved-" + std::string(slot.word);
    // The size asked for here and the one fitted into the box below must agree, or the text would
    // be stretched.
    const ui::TextureHandle texture = typed_texture(ui.ctx(), typed->text, 480, 104, name, cache);
    if (texture) ui.painter().image(texture, fitted({480, 104}, box), white);
  } else if (const auto* image = std::get_if<saved_sig::Image>(&saved)) {
    const ui::TextureHandle texture = image_texture(ui.ctx(), image->picture, cache);
    const ui::Vec2 size{static_cast<float>(image->picture.width()), static_cast<float>(image->picture.height())};
    if (texture) ui.painter().image(texture, fitted(size, box), white);
  } else {
    drawn_preview(ui, std::get<saved_sig::Drawn>(saved).strokes, box, tokens.text);
  }
}

}  // namespace

// Draws both slots and returns the id of the entry clicked in this frame, or none. It changes no
// saved signature itself: acting on the id is left to the caller.
std::optional<std::string_view> signature_entries(ui::Ui& ui, FillSign& state, std::array<TextureCache, 2>& caches) {
  std::optional<std::string_view> chosen;
  const ui::Tokens tokens = ui::Tokens::get(ui.ctx());
  // 200 available gives 240 and 300 gives 248, so the column can be wider than a very narrow
  // parent.
  const float width = std::clamp(ui.available_rect().width(), 240.0f, 248.0f);
  for (std::size_t i = 0; i < 2; ++i) {
    const Slot& slot = kSlots[i];
    const std::optional<SavedSig>& saved = state.slot(slot.initials);
    ui.scope("sign-yourself", i, [&](ui::Ui& column) {
      column.set_max_width(width);
      if (!saved) {
        // An empty slot drops its cached texture, so a removed signature's picture is not kept.
        caches[i] = {};
        if (ui::widgets::icon_pill(column, "plus", with_what("Add {what}", slot), false).clicked) chosen = slot.tool;
        return;
      }
      column.horizontal([&](ui::Ui& row) {
        // The 68 leaves room for the two buttons of 26 and 16 more for spacing: a row of 248 gives
        // a preview of 180.
        const float box_width = std::max(row.available_rect().width() - 68, 140.0f);
        const ui::Rect rect = row.allocate_exact_size({box_width, 52});
        const ui::Response r = row.interact(rect, row.make_id("saved-preview"), ui::Sense::clickable());
        const std::string use = with_what("Use {what}", slot);
        // The preview is painted by hand, so its role, label and click action have to be given to
        // assistive technology here.
        ui::AccessNode& node = row.ctx().access_node(r.id, ui::Role::Button);
        node.label = use;
        node.bounds = rect;
        node.actions = {ui::AccessAction::Click};
        row.painter().rect_filled(rect, ui::CornerRadius::same(tokens.radius), r.hovered ? tokens.hover : tokens.field);
        row.painter().rect_stroke_inside(rect, ui::CornerRadius::same(tokens.radius), 1, tokens.border);
        saved_preview(row, *saved, slot, rect.shrink(8), caches[i], tokens);
        row.hover_text(r, with_what("Place saved {what}", slot));
        // The same id as the "Add" entry returns; whether the slot is filled tells the two apart.
        if (r.clicked) chosen = slot.tool;
        if (ui::icons::button(row, "pencil", 26, false, with_what("Change {what}", slot)).clicked) chosen = slot.change;
        if (ui::icons::button(row, "x", 26, false, with_what("Remove saved {what}", slot)).clicked)
          chosen = slot.remove;
      });
      column.add_space(4);
    });
  }
  return chosen;
}

}  // namespace tavrel::desktop::fill_sign
