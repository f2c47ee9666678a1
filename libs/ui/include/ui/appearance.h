// The theme section of the preferences: the "Appearance mode" choice and the
// two theme cards, each with a miniature of the window in its theme.
#pragma once

#include <functional>
#include <span>
#include <string_view>

#include "ui/context.h"
#include "ui/theme.h"

namespace tavrel::ui::appearance {

// A theme a card offers: its kind and its English label.
struct ThemeVariant {
  ThemeKind kind = ThemeKind::Light;
  std::string_view label;
};
inline constexpr ThemeVariant kLightVariant{ThemeKind::Light, "Light gray"};
inline constexpr ThemeVariant kDarkVariant{ThemeKind::Dark, "Dark gray"};

// One card: the title (translated), "Active" and an accent outline when
// `active`, the miniature in the palette of the first variant's kind, and a
// radio button per variant.
void card(Ui& ui, const Tokens& tokens, std::string_view title, bool active, std::span<const ThemeVariant> variants);

// The miniature window of `kind` over the whole of `rect` (118 high).
void miniature(Painter& painter, Rect rect, ThemeKind kind);

// The "Appearance mode" row: a drop-down of the three modes; choosing one
// hands its command ("view.theme.system", "view.theme.light" or
// "view.theme.dark") to `run`.
void preferences_section(Ui& ui, ThemePreference current, const std::function<void(std::string_view)>& run);

}  // namespace tavrel::ui::appearance
