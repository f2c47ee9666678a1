/*
 * Turns the command table and a fixed set of gestures into pairs of key text and action text, then
 * draws such pairs as two aligned columns. shortcut_rows joins the command rows and the gesture
 * rows in that order, and shortcuts_table draws whatever rows it is handed, so building and
 * drawing share no state. The mac flag travels through each builder down to
 * commands::shortcut_label, which writes the key combinations.
 */
#include "dialogs/shortcuts.h"

#include <algorithm>
#include <string_view>

#include "ui/i18n.h"
#include "ui/theme.h"

namespace tavrel::desktop::dialogs {
namespace {

namespace i18n = ui::i18n;
using engine::commands::Shortcut;

constexpr std::string_view kEllipsis = "\u2026";

// The loop also clears repeated ellipses. The constant's own size is removed because remove_suffix
// counts bytes, and the character takes more than one in UTF-8.
std::string without_ellipsis(std::string_view label) {
  while (label.ends_with(kEllipsis)) label.remove_suffix(kEllipsis.size());
  return std::string(label);
}

// "Ctrl" plus a key, in the platform's notation.
std::string ctrl(std::string_view key, bool mac, bool shift = false) {
  return commands::shortcut_label(Shortcut{key, true, shift, false}, mac);
}

std::string either(std::string_view a, std::string_view b) { return std::string(a) + " / " + std::string(b); }

}  // namespace

std::vector<ShortcutRow> command_shortcut_rows(std::span<const engine::commands::CommandSpec> table, bool mac) {
  std::vector<ShortcutRow> rows;
  for (const engine::commands::CommandSpec& row : table) {
    // Commands without a shortcut are skipped, so the result can be shorter than the table.
    if (!row.shortcut) continue;
    rows.emplace_back(commands::shortcut_label(*row.shortcut, mac), without_ellipsis(i18n::t(row.label)));
  }
  return rows;
}

std::vector<ShortcutRow> gesture_rows(bool mac) {
  // The minus key is U+2212, as the zoom keys name it.
  constexpr std::string_view kMinus = "\u2212";
  // The modifier by itself, for the scroll gesture below, where no key follows it; ctrl() always
  // joins it to one.
  const std::string key = mac ? std::string("\u2318") : std::string(i18n::key_name("Ctrl"));
  std::vector<ShortcutRow> rows;
  // Matches the number of rows added below. It just avoids reallocation, so a further row would
  // still fit.
  rows.reserve(15);
  auto add = [&](std::string keys, std::string_view action) { rows.emplace_back(std::move(keys), action); };
  add(either(ctrl("G", mac), ctrl("G", mac, true)), i18n::t("Next / previous match"));
  add(ctrl("C", mac), i18n::t("Copy selected text"));
  add(std::string(i18n::t("Double-click")), i18n::t("Select a word"));
  add(std::string(i18n::key_name("Esc")), i18n::t("Clear selection / close find"));
  add(ctrl("1", mac), i18n::t("Actual size"));
  add(ctrl("0", mac), i18n::t("Zoom to page level"));
  add(ctrl("2", mac), i18n::t("Fit to width"));
  rows.emplace_back(either(ctrl("+", mac), ctrl(kMinus, mac)),
                    i18n::fmt(i18n::t("Zoom in / out (also pinch or {key}-scroll)"), {{"key", key}}));
  add(either(ctrl("+", mac, true), ctrl(kMinus, mac, true)), i18n::t("Rotate view"));
  add(either(i18n::key_name("Home"), i18n::key_name("End")), i18n::t("First / last page"));
  // Both the bare arrows and the arrows with the modifier turn pages, so the row lists the two
  // pairs.
  add("\u2190 / \u2192, " + either(ctrl("\u2190", mac), ctrl("\u2192", mac)), i18n::t("Previous / next page"));
  add(std::string(i18n::t("V")), i18n::t("Select (V)"));
  add(std::string(i18n::t("H / Space (hold)")), i18n::t("Hand (H)"));
  add(std::string(i18n::key_name("Delete")), i18n::t("Delete selected pages (Organize)"));
  add(ctrl("A", mac), i18n::t("Select all pages (Organize)"));
  return rows;
}

std::vector<ShortcutRow> shortcut_rows(bool mac) {
  std::vector<ShortcutRow> rows = command_shortcut_rows(engine::commands::table(), mac);
  std::vector<ShortcutRow> gestures = gesture_rows(mac);
  rows.insert(rows.end(), std::make_move_iterator(gestures.begin()), std::make_move_iterator(gestures.end()));
  return rows;
}

void shortcuts_table(ui::Ui& ui, std::span<const ShortcutRow> rows) {
  ui.scroll_area(ui::Id::from("tavrel-shortcuts-table"), 460, [&](ui::Ui& area) {
    // Two columns, the keys as wide as the widest, 24 points apart; 6
    // points between rows.
    const ui::FontId keys_font{"proportional", 12.5f};
    // A first pass over all rows finds the widest key text, since the second column can't be
    // placed before that is known. Without rows the width stays 0 and nothing is drawn.
    float keys_width = 0;
    for (const ShortcutRow& row : rows) keys_width = std::max(keys_width, area.ctx().text_width(keys_font, row.first));
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (i > 0) area.add_space(6);
      area.horizontal([&](ui::Ui& line) {
        line.label_in(rows[i].first, keys_font);
        // The spacer fills what the row's key text leaves free. With a widest text of 120 and one
        // of 80 it is 120 - 80 + 24 = 64; the widest row itself gets 24. It can't go negative as
        // long as both passes measure with the same font.
        line.allocate_exact_size({keys_width - line.ctx().text_width(keys_font, rows[i].first) + 24, 1});
        line.label(rows[i].second);
      });
    }
  });
}

}  // namespace tavrel::desktop::dialogs
