// The mode bar under the tab strip: the Menu button, the five mode tabs,
// and at the right edge the field that opens the command palette and the
// Document properties, Save and Print buttons.
#include <algorithm>
#include <array>
#include <string>

#include "app/tavrel_app.h"
#include "chrome/menus.h"
#include "dialogs/command_labels.h"
#include "panels/workspace/regions.h"
#include "ui/i18n.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace tavrel::desktop::chrome {
namespace {

namespace i18n = ui::i18n;
namespace widgets = ui::widgets;

// The tabs, the Menu button and the field have different heights; `span` centres each on the bar's
// middle line.
constexpr float kMenuHeight = 30;
constexpr float kTabHeight = 48;
constexpr float kButton = 32;
constexpr ui::Vec2 kField{260, 32};

// A child region over `rect` for one item of the bar.
void place(ui::Ui& ui, std::string_view id, ui::Rect rect, const std::function<void(ui::Ui&)>& add) {
  // Written as a negated `>` so that a NaN size is turned away too, which `<= 0` would let
  // through. `add` is not called then, so an item without area neither draws nor reacts.
  if (!(rect.width() > 0) || !(rect.height() > 0)) return;
  ui.child(ui.make_id(id), rect, add);
}

// The field that opens the palette: it looks like a text field, but typing
// happens in the palette.
void search_field(TavrelApp& app, ui::Ui& ui, const ui::Tokens& t) {
  ui::Context& ctx = ui.ctx();
  const ui::Rect rect = ui.allocate_exact_size(kField);
  const ui::Id id = ui.make_id("mode-bar-search");
  const ui::Response r = ui.interact(rect, id, ui::Sense::clickable());
  const std::string_view placeholder = i18n::t("Find tools and commands");
  // Announced as a button, not as a text field, because activating it opens the palette. The
  // actions are offered only while the field is enabled.
  ui::AccessNode& node = ctx.access_node(id, ui::Role::Button);
  node.label = std::string(placeholder);
  node.bounds = rect;
  node.disabled = !r.enabled;
  if (r.enabled) node.actions = {ui::AccessAction::Click, ui::AccessAction::Focus};

  ui::Painter p = ui.painter();
  const ui::CornerRadius round = ui::CornerRadius::same(16);
  p.rect_filled(rect, round, r.hovered ? t.hover : t.field);
  p.rect_stroke_inside(rect, round, 1, t.border);
  // The 16-point icon box sits 8 points from top and bottom of the 32-point field and ends at x
  // 26, which leaves 8 points before the placeholder at 34.
  ui::icons::paint(ui, ui::Rect::from_min_size(rect.min + ui::Vec2{10, 8}, {16, 16}), "search", 15, t.text_muted);

  // The hint comes from the command table. Without a row or a shortcut it stays empty, counts as
  // zero wide, and the placeholder gets its room.
  std::string shortcut;
  if (const auto* row = engine::commands::command("view.palette"); row != nullptr && row->shortcut) {
    shortcut = commands::shortcut_label(*row->shortcut);
  }
  const ui::FontId small{"proportional", 11.5f};
  const float shortcut_w = shortcut.empty() ? 0 : ctx.text_width(small, shortcut);
  const float shortcut_left = rect.max.x - 12 - shortcut_w;
  if (!shortcut.empty()) p.text({shortcut_left, rect.center().y - small.size / 2}, small, shortcut, t.text_faint);

  const ui::FontId font{"proportional", 13};
  // The two clamps keep `start` at or left of `limit`, so the room is never negative. With the
  // field at x 0 and a shortcut 40 wide, `shortcut_left` is 208, `limit` 198 and the room 164;
  // with one 230 wide they are 18 and 8, `start` moves back to 8 and the room is 0.
  const float limit = std::max(shortcut_left - 10, rect.min.x);
  const float start = std::min(rect.min.x + 34, limit);
  const std::string shown = ctx.elided(font, placeholder, limit - start);
  if (!shown.empty()) p.text({start, rect.center().y - font.size / 2}, font, shown, t.text_faint);
  if (r.hovered) {
    ctx.set_cursor_icon(ui::CursorIcon::Text);
    // The full text is offered on hover only when the drawn one was shortened.
    if (shown != placeholder) ui.hover_text(r, placeholder);
  }
  if (r.clicked) app.palette_open = true;
}

}  // namespace

// Items are placed by two running offsets, `lead` from the leading edge and `trail` from the
// trailing one, each grown by an item's width and gap after it is placed. A new item must advance
// its offset in the same way.
void mode_bar(TavrelApp& app, ui::Ui& ui) {
  // The order here is the order on screen. Each label is both the translation key and the id of
  // the tab's child region, so ids stay the same when the language changes.
  static constexpr std::array<std::pair<std::string_view, Mode::Value>, 5> kTabs = {{
      {"All tools", Mode::AllTools},
      {"Read", Mode::Read},
      {"Edit", Mode::Edit},
      {"Convert", Mode::Convert},
      {"E-Sign", Mode::Sign},
  }};
  ui::Context& ctx = ui.ctx();
  const ui::Tokens t = ui::Tokens::get(ctx);
  const ui::Rect bar = ui.available_rect();
  const bool rtl = ui.layout_right_to_left();
  // A rectangle `width` wide from `from` points after the bar's leading
  // (`leading`) or trailing edge, `height` high and centred.
  const auto span = [&](bool leading, float from, float width, float height) {
    const float top = bar.center().y - height / 2;
    // True when exactly one of the two holds, which mirrors the bar for right-to-left text. On a
    // bar from 0 to 1000, `span(true, 10, 50, …)` covers 10 to 60, and 940 to 990 when mirrored.
    const bool left = leading != rtl;
    const float x0 = left ? bar.min.x + from : bar.max.x - from - width;
    return ui::Rect{{x0, top}, {x0 + width, top + height}};
  };
  constexpr float kSpacing = 2;

  float lead = 0;
  const float menu_w = ctx.text_width(ui::theme::medium(13), i18n::t("Menu")) + 38;
  place(ui, "mode-bar-menu", span(true, lead, menu_w, kMenuHeight),
        [&](ui::Ui& u) { main_menu(app, u, t.text_faint); });
  lead += menu_w + kSpacing + 6;
  const ui::Rect divider = span(true, lead, 1, bar.height());
  // The half point puts the centre of the 1-point stroke in the middle of its 1-point rectangle,
  // so it covers exactly that.
  ui.painter().line({divider.min.x + 0.5f, bar.min.y + 12}, {divider.min.x + 0.5f, bar.max.y - 12}, 1, t.divider);
  lead += 1 + kSpacing + 10;
  for (const auto& [label, mode] : kTabs) {
    const bool selected = app.mode == mode;
    const std::string_view text = i18n::t(label);
    // The width is measured in the weight picked here, so the tabs after the selected one can
    // shift when the selection changes.
    const ui::FontId font = selected ? ui::theme::semibold(13.5f) : ui::theme::medium(13.5f);
    const float w = ctx.text_width(font, text) + 22;
    place(ui, label, span(true, lead, w, kTabHeight), [&](ui::Ui& u) {
      // Goes through `choose_mode` because a mode change also sets the left panel and puts away or
      // restores the inspector.
      if (widgets::mode_tab(u, text, selected).clicked) app.choose_mode(mode);
    });
    lead += w + kSpacing;
  }

  struct DocButton {
    std::string_view icon;
    std::string_view tip;
    std::string_view id;
  };
  // Placed from the trailing edge inwards, so the first entry is the outermost: left to right the
  // user sees properties, Save, Print.
  static constexpr std::array<DocButton, 3> kButtons = {{
      {"printer", "Print ({key})", "print.dialog"},
      {"save", "Save ({key})", "file.save"},
      {"info", "Document properties ({key})", "file.properties"},
  }};
  constexpr float kGap = 4;
  const bool document = app.active_doc().has_value();
  // The buttons start at 0, 36 and 72 from the trailing edge; the loop leaves 108, and the 8 added
  // after it puts the field at 116.
  float trail = 0;
  for (const DocButton& b : kButtons) {
    place(ui, b.id, span(false, trail, kButton, kButton), [&](ui::Ui& u) {
      u.add_enabled(document, [&](ui::Ui& inner) {
        const std::string tip = commands::command_tip(i18n::t(b.tip), b.id);
        if (!ui::icons::button(inner, b.icon, kButton, false, tip).clicked) return;
        if (b.id == "file.properties") {
          // The command's own effect, without its checks: the button is
          // only usable with a document.
          app.dialog = Dialog::properties(PropertiesTab::Description);
        } else {
          app.run_command(b.id);
        }
      });
    });
    trail += kButton + kGap;
  }
  trail += 8;
  place(ui, "mode-bar-search", span(false, trail, kField.x, kField.y), [&](ui::Ui& u) { search_field(app, u, t); });
}

}  // namespace tavrel::desktop::chrome
