/*
 * Supplies the light and dark colour tables, writes the chosen one into a context as tokens and
 * style, and assembles the list of fonts the interface draws with. The colours go in through
 * theme::apply and come back through Tokens::get. Fonts start from the compiled-in faces, to which
 * faces found through fontconfig are appended as fallbacks at the end of every family. The lookups
 * are kept in function-local statics, so they run once per process, and a font installed later is
 * not noticed until the next start. They share one fontconfig configuration for as long as some
 * caller holds it.
 */
#include "ui/theme.h"

#include <fmt/format.h>
#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include "fonts/outline.h"
#include "fonts/ui_faces.h"
#include "platform/files.h"
#include "platform/log.h"

namespace tavrel::ui {
namespace {

constexpr std::string_view kLogTarget = "tavrel::ui::theme";
// The largest fallback file read.
constexpr std::uintmax_t kMaxFallbackBytes = 33'554'432;
// The script faces are read whole as well, while drawn from; the CJK
// collection is about 19 MiB.
constexpr std::size_t kMaxScriptFaceBytes = 64u << 20;
constexpr Id kTokensKey{0x746f6b656e73};  // "tokens"

// Splits 0xRRGGBB by shifting and letting the cast drop the higher bits: 0x1B63E0 gives 0x1B, then
// 0x1B63 cut to 0x63, then 0xE0.
constexpr Color32 hex(std::uint32_t rgb) {
  return Color32::rgb(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                      static_cast<std::uint8_t>(rgb));
}

// clang-format off
constexpr Tokens kLight{
    hex(0xE9E9EB), hex(0xFFFFFF), hex(0xFFFFFF), hex(0xF1F1F3), hex(0xFFFFFF), hex(0xDADADE), hex(0xE8E8EB),
    hex(0x222226), hex(0x5E5E66), hex(0x6B6B73), hex(0x44444B), hex(0xF0F0F3), hex(0xE4E4E9), hex(0xE6EEFD),
    hex(0x1B63E0), hex(0x1755C4), hex(0xE3ECFD), hex(0xFFFFFF), hex(0x1B63E0), Color32{0, 0, 0, 34},
    6, false};
// Both tables are filled by position, so a field added to or moved in Tokens needs the same change
// at the same place in each of them.
constexpr Tokens kDark{
    hex(0x1B1B1E), hex(0x26262A), hex(0x26262A), hex(0x19191C), hex(0x2E2E33), hex(0x3C3C43), hex(0x333339),
    hex(0xECECEF), hex(0xAEAEB6), hex(0x97979E), hex(0xD4D4DA), hex(0x34343A), hex(0x3E3E45), hex(0x233A63),
    hex(0x4B8BF5), hex(0x8CB6FA), hex(0x243657), hex(0x1E1E22), hex(0x3D7DEE), Color32{0, 0, 0, 120},
    6, true};
// clang-format on

// fontconfig's configuration, with the system's font caches mapped, while
// anyone holds it: the window looks its faces up once, at the start, and
// the caches then go. Null when fontconfig cannot load one.
std::shared_ptr<FcConfig> fontconfig() {
  // Held across the load, so that two threads asking at once get one configuration instead of
  // loading two.
  static std::mutex lock;
  static std::weak_ptr<FcConfig> held;
  const std::scoped_lock guard(lock);
  // Succeeds only while an earlier caller still has its pointer; the weak one here does not keep
  // the configuration alive.
  if (auto config = held.lock()) return config;
  FcConfig* loaded = FcInitLoadConfigAndFonts();
  // Nothing is remembered about a failure, so the next call tries the load again.
  if (loaded == nullptr) return nullptr;
  std::shared_ptr<FcConfig> config(loaded, FcConfigDestroy);
  held = config;
  return config;
}

// The file and face index of the regular style of a family, when installed.
std::optional<std::pair<std::filesystem::path, int>> installed_face(const char* family) {
  // Kept to the end of the function, since the raw pointer below is good only while a shared one
  // exists.
  const std::shared_ptr<FcConfig> held = fontconfig();
  FcConfig* config = held.get();
  if (config == nullptr) return std::nullopt;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddString(pattern, FC_STYLE, reinterpret_cast<const FcChar8*>("Regular"));
  // Only these two properties are filled in for the listed fonts, so no others can be read from
  // the result.
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
  FcFontSet* set = FcFontList(config, pattern, objects);
  std::optional<std::pair<std::filesystem::path, int>> found;
  if (set != nullptr) {
    // The lowest index of the lowest file name, so that the choice does not
    // depend on fontconfig's cache order.
    for (int i = 0; i < set->nfont; ++i) {
      // Points into the font set and is not freed here; the path built from it below is a copy
      // that outlives the set.
      FcChar8* file = nullptr;
      int index = 0;
      if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
      // The result is not checked: a font without an index keeps the 0 set above, the first face
      // of its file.
      FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
      std::pair<std::filesystem::path, int> f{reinterpret_cast<const char*>(file), index};
      // Pairs compare by path first and by index second, so index 3 of a.ttc wins over index 0 of
      // b.ttc.
      if (!found || f < *found) found = std::move(f);
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return found;
}

// The faces for scripts that the compiled-in ones lack, found once and read
// only while drawn from; the CJK collection is one file whose faces differ
// in their Han forms.
struct ScriptFaces {
  // Empty when the family is not installed or its file cannot be mapped or parsed.
  std::optional<FontData> hebrew;
  std::optional<FontData> telugu;
  // Holds only the forms that loaded, so it may have from none to three entries.
  std::map<theme::HanForms, FontData> cjk;
};

const ScriptFaces& script_faces() {
  static const ScriptFaces faces = [] {
    ScriptFaces f;
    // Each file mapped once here, to offer only faces that can be read: the
    // parse touches a few pages of its tables, where reading the CJK
    // collection whole put 19 MiB on the window's start.
    std::map<std::filesystem::path,
             std::pair<std::shared_ptr<const FaceFile>, std::shared_ptr<const platform::FileMapping>>>
        files;
    // Gives the face of an installed family once its tables have parsed, or nothing, which leaves
    // that script to the later fallbacks.
    auto load = [&](const char* family) -> std::optional<FontData> {
      auto at = installed_face(family);
      if (!at) return std::nullopt;
      // Keyed by file, so that families in one collection share a FaceFile: the three CJK names
      // can lead to one path and differ only in their index.
      auto [it, fresh] = files.try_emplace(at->first);
      auto& [file, mapping] = it->second;
      // A file that failed to map stays in the table with a null mapping, so a second family in it
      // fails at once without another attempt.
      if (fresh) {
        file = std::make_shared<const FaceFile>(at->first, kMaxScriptFaceBytes);
        mapping = file->map();
      }
      // The mapping is tested first, because the parse arguments read through it.
      if (!mapping || !fonts::ParsedFace::parse({mapping->data(), static_cast<std::size_t>(mapping->size())},
                                                static_cast<unsigned>(at->second))) {
        return std::nullopt;
      }
      // The bytes are left null and the file is given instead, so that the face does not hold the
      // whole file in memory.
      return FontData{nullptr, at->second, file};
    };
    f.hebrew = load("Noto Sans Hebrew");
    f.telugu = load("Noto Sans Telugu");
    const std::pair<theme::HanForms, const char*> cjk[] = {{theme::HanForms::Japanese, "Noto Sans CJK JP"},
                                                           {theme::HanForms::Simplified, "Noto Sans CJK SC"},
                                                           {theme::HanForms::Traditional, "Noto Sans CJK TC"}};
    for (const auto& [forms, family] : cjk) {
      if (auto face = load(family)) f.cjk.emplace(forms, *face);
    }
    return f;
  }();
  return faces;
}

}  // namespace

std::string_view preference_name(ThemePreference p) {
  switch (p) {
    case ThemePreference::System: return "System";
    case ThemePreference::Light: return "Light";
    case ThemePreference::Dark: return "Dark";
  }
  // Reached only by a value outside the enumeration, such as one cast from an integer.
  return "System";
}

// Searches with preference_name, so the two directions cannot drift apart. The match is exact:
// "Dark" is found and "dark" is not. A new preference has to be added to this list as well as to
// the switch.
std::optional<ThemePreference> preference_from_name(std::string_view name) {
  for (ThemePreference p : {ThemePreference::System, ThemePreference::Light, ThemePreference::Dark}) {
    if (preference_name(p) == name) return p;
  }
  return std::nullopt;
}

std::string_view kind_name(ThemeKind k) { return k == ThemeKind::Dark ? "Dark" : "Light"; }

const Tokens& Tokens::light() { return kLight; }
const Tokens& Tokens::dark_tokens() { return kDark; }
const Tokens& Tokens::of(ThemeKind kind) { return kind == ThemeKind::Dark ? kDark : kLight; }

// Returns a copy, and the light tokens for a context to which apply has not yet been called.
Tokens Tokens::get(const Context& ctx) { return ctx.data_get<Tokens>(kTokensKey).value_or(kLight); }

namespace theme {

// Replaces the whole style of the context. It starts from the stock dark or light style, so
// whatever is not assigned here keeps the stock value, and changes made to the previous style are
// lost.
void apply(Context& ctx, bool dark) {
  const Tokens& t = dark ? kDark : kLight;
  ctx.data_insert<Tokens>(kTokensKey, t);

  Style s = dark ? Style::dark() : Style::light();
  Visuals& v = s.visuals;
  const CornerRadius r6 = CornerRadius::same(6);
  // Takes precedence over the per-state text colours in widgets that consult it, as menu_item
  // does.
  v.override_text_color = t.text;
  WidgetStates& w = v.widgets;
  w.noninteractive.bg_stroke = {1, t.divider};
  w.noninteractive.fg_stroke.color = t.text;
  w.noninteractive.corner_radius = r6;
  w.inactive.bg_stroke = {0, Color32::transparent()};
  w.inactive.fg_stroke.color = t.text;
  // Lets a menu entry at rest show the surface behind it, since menu_item fills its rectangle with
  // this colour in every state.
  w.inactive.weak_bg_fill = Color32::transparent();
  w.inactive.bg_fill = t.field;
  w.inactive.corner_radius = r6;
  w.hovered.bg_stroke = {0, Color32::transparent()};
  w.hovered.fg_stroke.color = t.text;
  w.hovered.bg_fill = t.hover;
  w.hovered.weak_bg_fill = t.hover;
  w.hovered.corner_radius = r6;
  w.active.fg_stroke.color = t.text;
  w.active.bg_fill = t.pressed;
  w.active.weak_bg_fill = t.pressed;
  w.active.corner_radius = r6;
  w.open.fg_stroke.color = t.text;
  w.open.weak_bg_fill = t.hover;
  w.open.corner_radius = r6;
  v.window_corner_radius = CornerRadius::same(10);
  v.window_fill = t.surface;
  v.window_stroke = {1, t.border};
  // The shadow needs more opacity to show on dark surfaces: 110 of 255 is about 43%, against about
  // 15% for 38.
  v.window_shadow = {{0, 8}, 28, 0, Color32{0, 0, 0, static_cast<std::uint8_t>(dark ? 110 : 38)}};
  v.menu_corner_radius = CornerRadius::same(8);
  v.popup_shadow = {{0, 4}, 16, 0, Color32{0, 0, 0, static_cast<std::uint8_t>(dark ? 90 : 30)}};
  v.panel_fill = t.panel;
  v.selection_fill = t.accent_soft;
  v.selection_stroke = {1, t.accent};
  v.hyperlink_color = t.accent_strong;
  v.faint_bg_color = t.hover;
  v.text_field_fill = t.field;
  v.text_gamma = dark ? 1.0f : 0.75f;

  s.spacing.item_spacing = {8, 6};
  s.spacing.button_padding = {10, 5};
  s.spacing.menu_margin = Margin::same(6);
  s.spacing.floating_scroll_bars = true;
  s.spacing.scroll_bar_width = 8;
  s.tooltip_delay = 0.35;
  s.text_style(TextStyle::Small) = {"proportional", 11};
  s.text_style(TextStyle::Body) = {"proportional", 13};
  s.text_style(TextStyle::Button) = {"proportional", 13};
  // "semibold" is not a stock family; font_definitions_for creates it, so the context needs those
  // definitions for headings.
  s.text_style(TextStyle::Heading) = {"semibold", 17};
  ctx.set_style(std::move(s));
}

FontId semibold(float size) { return {"semibold", size}; }
FontId medium(float size) { return {"medium", size}; }

// Builds the definitions on the first call and hands out a copy each time, which the caller may
// extend without touching the shared one.
FontDefinitions font_definitions_for() {
  static const FontDefinitions defs = [] {
    FontDefinitions d = FontDefinitions::defaults();
    // The compiled-in faces as every context already holds them: one copy
    // of each for the process.
    const FontDefinitions builtin = FontDefinitions::builtin();
    // at() throws when a built-in face is missing under that name, so a renamed face shows up at
    // the first call and not as wrong text.
    d.data["Inter"] = builtin.data.at("Inter-Regular");
    d.data["Inter-Medium"] = builtin.data.at("Inter-Medium");
    d.data["Inter-SemiBold"] = builtin.data.at("Inter-SemiBold");
    d.data["JetBrainsMono"] = builtin.data.at("JetBrainsMono-Regular");
    auto& proportional = d.families["proportional"];
    // Families are tried from the front, so this makes Inter the first choice and leaves the
    // defaults behind it.
    proportional.insert(proportional.begin(), "Inter");
    auto& mono = d.families["monospace"];
    mono.insert(mono.begin(), "JetBrainsMono");
    for (const auto& [family, head] : {std::pair<const char*, const char*>{"medium", "Inter-Medium"},
                                       std::pair<const char*, const char*>{"semibold", "Inter-SemiBold"}}) {
      // Each weight begins with its own face and goes on with the proportional list, which already
      // starts with Inter. The order is thus Inter-Medium, Inter, then the defaults, and a
      // character missing from the heavier face is still drawn.
      std::vector<std::string> faces = {head};
      faces.insert(faces.end(), proportional.begin(), proportional.end());
      d.families[family] = std::move(faces);
    }
    return d;
  }();
  return defs;
}

// Compares the code exactly. Languages other than the two Chinese ones get the Japanese forms,
// which then serve any Han characters in their text.
HanForms han_forms(i18n::Lang lang) {
  const std::string_view code = lang.code();
  if (code == "zh-hans") return HanForms::Simplified;
  if (code == "zh-hant") return HanForms::Traditional;
  return HanForms::Japanese;
}

// Extends a copy of the base definitions. The order of the appends is the order of preference:
// Hebrew, Telugu, one CJK face, then the system fallback.
FontDefinitions installed_font_definitions(i18n::Lang lang) {
  FontDefinitions d = font_definitions_for();
  // The first call looks every face up, with one loading of fontconfig.
  std::shared_ptr<FcConfig> lookups;
  static std::once_flag first;
  // Holds the configuration until this function returns, so that script_faces and sans_candidates
  // both find it loaded. On later calls it stays null, as their results are already cached.
  std::call_once(first, [&] { lookups = fontconfig(); });
  auto append = [&](const std::string& name, const FontData& font) {
    d.data[name] = font;
    // Goes to the back of every family, monospace and the weights included, so an appended face
    // serves only what the earlier ones lack.
    for (auto& [family, faces] : d.families) faces.push_back(name);
  };
  const ScriptFaces& scripts = script_faces();
  if (scripts.hebrew) append("Noto Sans Hebrew", *scripts.hebrew);
  if (scripts.telugu) append("Noto Sans Telugu", *scripts.telugu);
  // One CJK face is offered and under one name, because several would compete for the same
  // characters and the first would win whatever the language.
  if (auto it = scripts.cjk.find(han_forms(lang)); it != scripts.cjk.end()) {
    append("Noto Sans CJK", it->second);
  } else if (!scripts.cjk.empty()) {
    // Other Han forms are better than missing glyphs: with only the Japanese face installed,
    // Simplified Chinese is drawn with it. The map's order makes the choice stable.
    append("Noto Sans CJK", scripts.cjk.begin()->second);
  }
  if (const auto& fallback = system_fallback()) append("system-fallback", *fallback);
  return d;
}

const std::optional<FontData>& system_fallback() {
  static const std::optional<FontData> cell = []() -> std::optional<FontData> {
    const char* env = std::getenv("TAVREL_SYSTEM_FONTS");
    // Only the exact value "0" turns the fallback off. The variable is read once, so changing it
    // later in the process has no effect.
    if (env != nullptr && std::string_view(env) == "0") return std::nullopt;
    const auto candidates = system_fonts::sans_candidates();
    auto found = system_fonts::first_mapping_alef(candidates);
    if (!found) return std::nullopt;
    platform::log(platform::LogLevel::Info, kLogTarget,
                  fmt::format("interface font fallback: {}", found->path.string()));
    // The log line above needs the path, and the font is moved out only after it.
    return std::move(found->font);
  }();
  return cell;
}

}  // namespace theme

namespace system_fonts {

// Returns the first face, by candidate order and then by index, that has a glyph for U+0627, the
// Arabic letter alef. Files that cannot be used are passed over.
std::optional<Found> first_mapping_alef(std::span<const std::filesystem::path> candidates) {
  for (const std::filesystem::path& path : candidates) {
    // Mapped, not read: the window keeps the face for its run, and only the
    // pages its glyphs are read from cost memory.
    auto mapping = platform::FileMapping::open(path);
    // Has to come before the mapping is moved from below. A file of exactly the limit, 32 MiB, is
    // still accepted.
    if (!mapping || (*mapping)->size() == 0 || (*mapping)->size() > kMaxFallbackBytes) continue;
    const FaceBytes bytes = mapped_face(*std::move(mapping));
    // A collection holds several faces and the right one need not be the first; the bound keeps
    // the search short.
    for (unsigned index = 0; index < 16; ++index) {
      const auto face = fonts::ParsedFace::parse(*bytes, index);
      if (!face) continue;
      if (face->glyph_index(0x0627)) return Found{path, FontData{bytes, static_cast<int>(index)}};
    }
  }
  return std::nullopt;
}

// Lists up to eight distinct files in fontconfig's order of preference for sans-serif; empty when
// no configuration loads.
std::vector<std::filesystem::path> sans_candidates() {
  std::vector<std::filesystem::path> out;
  const std::shared_ptr<FcConfig> held = fontconfig();
  FcConfig* config = held.get();
  if (config == nullptr) return out;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
  FcCharSet* alef = FcCharSetCreate();
  FcCharSetAddChar(alef, 0x0627);
  FcPatternAddCharSet(pattern, FC_CHARSET, alef);
  // Both substitutions have to precede the sort: they apply the configured aliases and fill in the
  // defaults that matching relies on.
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  // FcFalse turns trimming off, so fonts that add no new characters over earlier ones are still
  // listed.
  FcFontSet* set = FcFontSort(config, pattern, FcFalse, nullptr, &result);
  if (set != nullptr) {
    for (int i = 0; i < set->nfont; ++i) {
      FcCharSet* chars = nullptr;
      FcChar8* file = nullptr;
      // The character set in the pattern only influences the order, so each font is checked for
      // the letter itself. The set read here belongs to the font and is not destroyed.
      if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &chars) != FcResultMatch ||
          !FcCharSetHasChar(chars, 0x0627)) {
        continue;
      }
      if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
      std::filesystem::path p(reinterpret_cast<const char*>(file));
      // Faces of one collection come up separately but share a file, and first_mapping_alef goes
      // through the indexes itself.
      if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(std::move(p));
      // A handful is plenty: the first that reads is taken.
      if (out.size() >= 8) break;
    }
    FcFontSetDestroy(set);
  }
  FcCharSetDestroy(alef);
  FcPatternDestroy(pattern);
  return out;
}

}  // namespace system_fonts
}  // namespace tavrel::ui
