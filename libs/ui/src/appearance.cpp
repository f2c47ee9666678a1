/*
 * Draws the theme cards and the row that picks the appearance mode. A card frames its title, a
 * miniature of the window painted straight from the theme's tokens, and one radio line for each
 * variant; it reports nothing back. The mode row shows the current preference and hands a command
 * id to the caller's function, so the preference itself is changed elsewhere.
 */
#include "ui/appearance.h"

#include <cmath>

#include "ui/i18n.h"

namespace tavrel::ui::appearance {
namespace {

constexpr float kMiniatureHeight = 118;
constexpr Color32 kPage = Color32::white();
constexpr Color32 kPageTitle = Color32::rgb(0x30, 0x30, 0x30);
constexpr Color32 kPageText = Color32::rgb(0x60, 0x60, 0x60);

// Two variants are shown under other words than their own label, so they are matched by label
// first; any other label is its own translation key.
std::string_view translated(const ThemeVariant& v) {
  if (v.label == kLightVariant.label) return i18n::t("Light gray");
  if (v.label == kDarkVariant.label) return i18n::t("Dark gray");
  return i18n::t(v.label);
}

std::string_view mode_label(ThemePreference p) {
  switch (p) {
    case ThemePreference::System: return i18n::t("Use system setting");
    case ThemePreference::Light: return i18n::t("Light");
    case ThemePreference::Dark: return i18n::t("Dark");
  }
  return i18n::t("Use system setting");
}

}  // namespace

// Everything is placed relative to the top left corner of `rect`. Widths follow the rectangle, but
// heights are fixed by kMiniatureHeight, so a rectangle of another height is not filled exactly.
void miniature(Painter& p, Rect rect, ThemeKind kind) {
  const Tokens& t = Tokens::of(kind);
  const float w = rect.width();
  const Vec2 o = rect.min;
  auto at = [&](float x0, float y0, float x1, float y1) { return Rect{{o.x + x0, o.y + y0}, {o.x + x1, o.y + y1}}; };
  const CornerRadius r1 = CornerRadius::same(1);
  p.rect_filled(at(0, 0, w, kMiniatureHeight), CornerRadius::same(3), t.panel);
  // Title strip with a document tab and the close dot.
  p.rect_filled(at(0, 0, w, 12), {}, t.bg);
  p.rect_filled(at(6, 3, 42, 12), CornerRadius::same(2), t.panel);
  p.rect_filled(at(9, 6, 29, 8), r1, t.text);
  p.circle_filled({o.x + w - 7, o.y + 6}, 2.5f, t.icon);
  // Toolbar with eight icons, the first in the accent colour.
  p.rect_filled(at(0, 12, w, 24), {}, t.panel);
  for (int i = 0; i < 8; ++i) {
    const float x = 8 + 9 * static_cast<float>(i);
    p.rect_filled(at(x, 15.5f, x + 5, 20.5f), r1, i == 0 ? t.accent : t.icon);
  }
  // Left panel with three page thumbnails, the second highlighted.
  const float s = std::round(0.16f * w);
  // The side panels are rounded to whole points so that their edges stay crisp. At a width of 200
  // the left one is 32 wide and the right one, 44 wide, starts at 156, which leaves 124 for the
  // work area.
  p.rect_filled(at(0, 25, s, kMiniatureHeight), {}, t.panel);
  for (int i = 0; i < 3; ++i) {
    const float y = 31 + 26 * static_cast<float>(i);
    const Rect thumb = at(s / 4, y, 3 * s / 4, y + 20);
    if (i == 1) p.rect_filled(thumb.expand2({2, 2}), CornerRadius::same(2), t.accent_soft);
    p.rect_filled(thumb, r1, kPage);
    p.rect_stroke_inside(thumb, r1, 0.5f, t.border);
  }
  // Right panel: a heading and four lines.
  const float r = w - std::round(0.22f * w);
  const float panel_w = w - r;
  p.rect_filled(at(r, 25, w, kMiniatureHeight), {}, t.panel);
  p.rect_filled(at(r + 5, 30, r + 5 + panel_w / 2, 32.5f), r1, t.text);
  for (float y : {39.0f, 47.0f, 55.0f, 63.0f})
    p.rect_filled(at(r + 5, y, r + 5 + 0.7f * panel_w, y + 2), r1, t.text_muted);
  // The work area with a page and its shadow.
  const Rect work = at(s, 25, r, kMiniatureHeight);
  p.rect_filled(work, {}, t.sunken);
  // The work area is 118 - 25 = 93 high, and taking 10 off leaves 5 above and below the centred
  // page: 83 high and about 64 wide.
  const float h = kMiniatureHeight - 25 - 10;
  const Rect page = Rect::from_center_size(work.center(), {0.77f * h, h});
  p.rect_filled({page.min + Vec2{1, 1}, page.max + Vec2{1, 1}}, r1, t.shadow);
  p.rect_filled(page, r1, kPage);
  const float pw = page.width();
  const float left = page.min.x + 6;
  p.rect_filled({{left, page.min.y + 7}, {left + pw / 2, page.min.y + 10}}, {}, kPageTitle);
  for (float y : {15.0f, 21.0f, 27.0f, 33.0f, 39.0f, 45.0f, 51.0f, 57.0f}) {
    // The fourth and the last line are cut short like the ends of paragraphs. With the page about
    // 64 wide, a full line is about 45 long and a short one about 23.
    const float line_w = (y == 33 || y == 57 ? 0.45f : 0.8f) * pw - 6;
    p.rect_filled({{left, page.min.y + y}, {left + line_w, page.min.y + y + 1.5f}}, {}, kPageText);
  }
}

void card(Ui& ui, const Tokens& t, std::string_view title, bool active, std::span<const ThemeVariant> variants) {
  FrameStyle frame;
  frame.inner_margin = Margin::same(8);
  frame.corner_radius = CornerRadius::same(6);
  frame.fill = t.surface;
  frame.stroke = {1, active ? t.accent : t.border};
  ui.frame(frame, std::nullopt, [&](Ui& inside) {
    const float width = inside.available_rect().width();
    inside.horizontal([&](Ui& row) {
      row.label_in(title, theme::semibold(12.5f), t.text);
      if (active) row.label_in(i18n::t("Active"), row.ctx().style().text_style(TextStyle::Body), t.accent_strong);
    });
    inside.add_space(4);
    // The first variant decides which theme the whole card shows; an empty list counts as light.
    const ThemeKind kind =
        !variants.empty() && variants.front().kind == ThemeKind::Dark ? ThemeKind::Dark : ThemeKind::Light;
    // The space is taken from the layout before painting, because miniature only paints and would
    // otherwise be overlapped by the radio lines.
    const Rect area = inside.allocate_exact_size({width, kMiniatureHeight});
    Painter p = inside.painter();
    miniature(p, area, kind);
    inside.add_space(4);
    // The radio buttons only show which theme the card is.
    for (const ThemeVariant& v : variants) inside.radio(v.kind == kind, translated(v));
  });
}

void preferences_section(Ui& ui, ThemePreference current, const std::function<void(std::string_view)>& run) {
  ui.horizontal([&](Ui& row) {
    row.label(i18n::t("Appearance mode"));
    row.combo(i18n::t("Appearance mode"), mode_label(current), [&](Ui& list) {
      // Picking the entry that is already current still runs its command. The popup is closed by
      // hand after the command has run.
      auto choice = [&](ThemePreference p, std::string_view command) {
        if (list.selectable(current == p, mode_label(p)).clicked) {
          run(command);
          list.close_popup();
        }
      };
      choice(ThemePreference::System, "view.theme.system");
      choice(ThemePreference::Light, "view.theme.light");
      choice(ThemePreference::Dark, "view.theme.dark");
    });
  });
}

}  // namespace tavrel::ui::appearance
