// The window's look: the light and dark themes as design tokens, applied to
// the framework's style, and the interface fonts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "ui/context.h"
#include "ui/fonts.h"
#include "ui/i18n.h"
#include "ui/types.h"

namespace tavrel::ui {

// The user's choice; saved as "System", "Light" or "Dark".
enum class ThemePreference : std::uint8_t { System, Light, Dark };
// The theme in force.
enum class ThemeKind : std::uint8_t { Light, Dark };

std::string_view preference_name(ThemePreference p);
std::optional<ThemePreference> preference_from_name(std::string_view name);
// "Light" or "Dark".
std::string_view kind_name(ThemeKind k);

// The design tokens of one theme. Every widget reads them when it draws.
struct Tokens {
  Color32 bg;
  Color32 panel;
  Color32 card;
  Color32 sunken;
  Color32 surface;
  Color32 border;
  Color32 divider;
  Color32 text;
  Color32 text_muted;
  Color32 text_faint;
  Color32 icon;
  Color32 hover;
  Color32 pressed;
  Color32 accent_tint;
  Color32 accent;
  Color32 accent_strong;
  Color32 accent_soft;
  Color32 field;
  Color32 accent_solid;
  Color32 shadow;
  std::uint8_t radius = 6;
  bool dark = false;

  static const Tokens& light();
  static const Tokens& dark_tokens();
  static const Tokens& of(ThemeKind kind);
  // The tokens that theme::apply stored in `ctx`, else the light ones.
  static Tokens get(const Context& ctx);
  friend bool operator==(const Tokens&, const Tokens&) = default;
};

namespace theme {

// Sets the context's style to the theme and stores its tokens.
void apply(Context& ctx, bool dark);

// The family "semibold" at `size` points.
FontId semibold(float size);
// The family "medium" at `size` points.
FontId medium(float size);

// The compiled-in faces ("Inter", "Inter-Medium", "Inter-SemiBold",
// "JetBrainsMono") at the head of the framework's default families, and the
// families "medium" and "semibold".
FontDefinitions font_definitions_for();

// Which face of the CJK collection the language wants: its Han characters
// take the forms of Japan, of mainland China or of Taiwan.
enum class HanForms : std::uint8_t { Japanese, Simplified, Traditional };
HanForms han_forms(i18n::Lang lang);

// The interface's fonts for `lang`: font_definitions_for(), then the system's
// faces for scripts the compiled-in ones lack (Hebrew, Telugu, and the CJK
// face of han_forms(lang)), then "system-fallback" when one was found. Finds
// the system's script faces once per process and reads each only while it is
// drawn from (FaceFile). Install them again when han_forms of the language
// changes.
FontDefinitions installed_font_definitions(i18n::Lang lang);

// The process-wide fallback face: the first sans-serif face of the system
// that maps U+0627, at most 32 MiB, looked for once; none when
// TAVREL_SYSTEM_FONTS is "0".
const std::optional<FontData>& system_fallback();

}  // namespace theme

namespace system_fonts {

// The fallback search over candidate files in order: the first regular file
// of at most 32 MiB with a face (of the first 16) that maps U+0627.
struct Found {
  std::filesystem::path path;
  FontData font;
};
std::optional<Found> first_mapping_alef(std::span<const std::filesystem::path> candidates);

// The system's sans-serif faces in fontconfig's order of preference for
// Arabic text (file names only).
std::vector<std::filesystem::path> sans_candidates();

}  // namespace system_fonts

}  // namespace tavrel::ui
