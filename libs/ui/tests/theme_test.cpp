// The themes' design tokens and style, and the interface fonts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fonts/faces.h"
#include "fonts/shaping.h"
#include "fonts/ui_faces.h"
#include "platform/log.h"
#include "ui/harness.h"
#include "ui/i18n.h"
#include "ui/theme.h"

// fontconfig loses a few bytes while it reads its configuration files, once
// per process; the leak checker of the sanitizer builds is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace tavrel::ui {
namespace {

// Takes 0xRRGGBB. Each cast keeps the low eight bits of the shifted value: for 0x1B63E0, rgb >> 8
// is 0x1B63, which is cut to 0x63, so the channels are 0x1B, 0x63 and 0xE0.
constexpr Color32 hex(std::uint32_t rgb) {
  return Color32::rgb(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                      static_cast<std::uint8_t>(rgb));
}

// The result of from_code is dereferenced unchecked, so `code` must be one it knows.
i18n::Lang lang(std::string_view code) { return *i18n::Lang::from_code(code); }

// Searches the families' lists of face names and not `data`: a face may have data while no family
// names it, so a test that wants it gone altogether checks both.
bool any_family_holds(const FontDefinitions& d, std::string_view face) {
  for (const auto& [family, faces] : d.families) {
    if (std::find(faces.begin(), faces.end(), face) != faces.end()) return true;
  }
  return false;
}

// Both themes go through one context, dark first, so the light half also shows that applying a
// theme replaces what the one before it set.
TEST(Theme, TokensAreLightUntilAThemeIsAppliedThenFollowIt) {
  Harness h;
  Tokens t = Tokens::get(h.ctx());
  EXPECT_EQ(t.text, hex(0x222226));
  EXPECT_FALSE(t.dark);

  theme::apply(h.ctx(), true);
  // `t` is a copy and still holds the light tokens after the theme is applied, so it has to be
  // fetched again.
  t = Tokens::get(h.ctx());
  EXPECT_EQ(t.bg, hex(0x1B1B1E));
  EXPECT_EQ(t.accent, hex(0x4B8BF5));
  // The parentheses are for the preprocessor: braces do not shield commas, so without them the
  // macro would see too many arguments.
  EXPECT_EQ(t.shadow, (Color32{0, 0, 0, 120}));
  EXPECT_TRUE(t.dark);
  EXPECT_EQ(t, Tokens::of(ThemeKind::Dark));
  const Style& dark = h.ctx().style();
  EXPECT_EQ(dark.visuals.text_field_fill, hex(0x1E1E22));
  EXPECT_TRUE(dark.visuals.dark_mode);
  EXPECT_EQ(dark.visuals.text_color(), hex(0xECECEF));
  EXPECT_EQ(dark.visuals.text_gamma, 1.0f);
  EXPECT_EQ(dark.visuals.window_shadow.color.a, 110);

  theme::apply(h.ctx(), false);
  EXPECT_EQ(Tokens::get(h.ctx()), Tokens::light());
  const Style& light = h.ctx().style();
  const WidgetStates& w = light.visuals.widgets;
  // Per state: fills, outlines, foreground and corners.
  EXPECT_EQ(w.inactive.weak_bg_fill, Color32::transparent());
  EXPECT_EQ(w.inactive.bg_fill, hex(0xFFFFFF));
  EXPECT_EQ(w.inactive.bg_stroke.width, 0);
  EXPECT_EQ(w.hovered.weak_bg_fill, hex(0xF0F0F3));
  EXPECT_EQ(w.active.bg_fill, hex(0xE4E4E9));
  EXPECT_EQ(w.open.weak_bg_fill, hex(0xF0F0F3));
  EXPECT_EQ(w.noninteractive.bg_stroke, (Stroke{1, hex(0xE8E8EB)}));
  // Fills and outlines differ from state to state, but the corners and the foreground are the same
  // in all five.
  for (const WidgetVisuals* v : {&w.noninteractive, &w.inactive, &w.hovered, &w.active, &w.open}) {
    EXPECT_EQ(v->corner_radius, CornerRadius::same(6));
    EXPECT_EQ(v->fg_stroke.color, hex(0x222226));
  }
  EXPECT_EQ(light.visuals.window_corner_radius, CornerRadius::same(10));
  EXPECT_EQ(light.visuals.window_shadow, (Shadow{{0, 8}, 28, 0, {0, 0, 0, 38}}));
  EXPECT_EQ(light.visuals.popup_shadow, (Shadow{{0, 4}, 16, 0, {0, 0, 0, 30}}));
  EXPECT_EQ(light.visuals.selection_stroke, (Stroke{1, hex(0x1B63E0)}));
  EXPECT_EQ(light.visuals.hyperlink_color, hex(0x1755C4));
  EXPECT_EQ(light.visuals.text_gamma, 0.75f);
  EXPECT_EQ(light.spacing.item_spacing, (Vec2{8, 6}));
  EXPECT_EQ(light.spacing.button_padding, (Vec2{10, 5}));
  EXPECT_EQ(light.spacing.menu_margin, Margin::same(6));
  EXPECT_TRUE(light.spacing.floating_scroll_bars);
  EXPECT_EQ(light.spacing.scroll_bar_width, 8);
  EXPECT_EQ(light.tooltip_delay, 0.35);
  EXPECT_EQ(light.text_style(TextStyle::Small), (FontId{"proportional", 11}));
  EXPECT_EQ(light.text_style(TextStyle::Body), (FontId{"proportional", 13}));
  EXPECT_EQ(light.text_style(TextStyle::Heading), theme::semibold(17));
  // Compared with a default Style rather than a size: the theme leaves the monospace text style as
  // the toolkit has it.
  EXPECT_EQ(light.text_style(TextStyle::Monospace), Style{}.text_style(TextStyle::Monospace));
  EXPECT_EQ(theme::semibold(12.5f), (FontId{"semibold", 12.5f}));
}

// Sums the alpha of the whole glyph atlas once per theme, for the same label, and compares the two
// sums.
TEST(Theme, LightTextIsDrawnHeavierThroughTheGlyphGamma) {
  // The same label's coverage in both themes: gamma 0.75 only raises alpha.
  auto ink = [](bool dark) {
    // A harness of its own for each call, so that the atlas measured holds nothing drawn under the
    // other theme.
    Harness h;
    theme::apply(h.ctx(), dark);
    h.frames(2, [](Ui& ui) { ui.label("Heavier"); });
    long sum = 0;
    // The font atlas is the largest texture the fake renderer holds.
    const ColorImage* atlas = nullptr;
    // Ids are simply tried from 1 to 63. An id without a texture gives null and is passed over,
    // and an atlas with a higher id would not be found.
    for (std::uint64_t id = 1; id < 64; ++id) {
      const ColorImage* img = h.texture_pixels(id);
      if (img && (!atlas || img->rgba.size() > atlas->rgba.size())) atlas = img;
    }
    // An ASSERT returns without a value, which does not compile in a lambda that returns a long;
    // hence EXPECT here and the `if` that guards the use below.
    EXPECT_NE(atlas, nullptr);
    if (atlas) {
      // Coverage only: the colour comes from the text, so every pixel is white.
      std::size_t tinted = 0;
      // Four bytes to a pixel: i stands on the alpha (3, 7, 11 and so on) and i - 3 to i - 1 are
      // the same pixel's red, green and blue.
      for (std::size_t i = 3; i < atlas->rgba.size(); i += 4) {
        sum += atlas->rgba[i];
        // The three channels ANDed give 0xFF only when each of them is 0xFF, so one lower channel
        // is enough to count the pixel.
        tinted += (atlas->rgba[i - 3] & atlas->rgba[i - 2] & atlas->rgba[i - 1]) != 0xFF;
      }
      EXPECT_EQ(tinted, 0u);
    }
    return sum;
  };
  // At least a tenth more ink in the light theme. The product is taken before the division, as 11
  // / 10 alone would be 1 in integers: a dark sum of 1005 gives 1105, and the light one must
  // exceed that.
  EXPECT_GT(ink(false), ink(true) * 11 / 10);
}

TEST(Theme, PreferencesAndKindsByName) {
  for (ThemePreference p : {ThemePreference::System, ThemePreference::Light, ThemePreference::Dark}) {
    EXPECT_EQ(preference_from_name(preference_name(p)), p);
  }
  // A name in another case is no match and gives an empty result, not some default preference.
  EXPECT_FALSE(preference_from_name("dark").has_value());
  EXPECT_EQ(kind_name(ThemeKind::Dark), "Dark");
  EXPECT_EQ(kind_name(ThemeKind::Light), "Light");
}

TEST(ThemeFonts, FamiliesPutTheCompiledInFacesFirstAndTheFallbackLast) {
  const FontDefinitions base = theme::font_definitions_for();
  EXPECT_EQ(base.data.at("Inter").bytes->size(), fonts::ui_faces::inter_regular().size());
  EXPECT_EQ(base.data.at("JetBrainsMono").bytes->size(), fonts::ui_faces::jetbrains_mono().size());
  EXPECT_FALSE(any_family_holds(base, "system-fallback"));

  const FontDefinitions installed = theme::installed_font_definitions(lang("en"));
  const auto defaults = FontDefinitions::defaults().families.at("proportional");
  // The expected list is built in order, since comparing vectors compares positions too: the
  // medium weight, the regular face, the toolkit's defaults, then the faces for further scripts.
  std::vector<std::string> medium = {"Inter-Medium", "Inter"};
  medium.insert(medium.end(), defaults.begin(), defaults.end());
  medium.insert(medium.end(), {"Noto Sans Hebrew", "Noto Sans Telugu", "Noto Sans CJK"});
  // Whether there is a fallback depends on the machine and the environment, so the expectation
  // asks the same function instead of assuming one.
  if (theme::system_fallback()) medium.push_back("system-fallback");
  EXPECT_EQ(installed.families.at("medium"), medium);
  EXPECT_EQ(installed.families.at("semibold").front(), "Inter-SemiBold");
  EXPECT_EQ(installed.families.at("monospace").front(), "JetBrainsMono");
  for (const auto& [family, faces] : installed.families) {
    // A count and not a mere search: a fallback listed twice in a family fails as well as one left
    // out.
    EXPECT_EQ(std::count(faces.begin(), faces.end(), "system-fallback"), theme::system_fallback() ? 1 : 0);
    // A family may only name faces that have an entry in `data`.
    for (const std::string& face : faces) EXPECT_TRUE(installed.data.contains(face)) << face;
  }
}

TEST(ThemeFonts, HanFormsFollowTheLanguage) {
  EXPECT_EQ(theme::han_forms(lang("ja")), theme::HanForms::Japanese);
  EXPECT_EQ(theme::han_forms(lang("en")), theme::HanForms::Japanese);
  EXPECT_EQ(theme::han_forms(lang("zh-hans")), theme::HanForms::Simplified);
  EXPECT_EQ(theme::han_forms(lang("zh-hant")), theme::HanForms::Traditional);
  // Copies, because the definitions they come from are temporaries that are gone at the end of
  // each statement; a reference into them would dangle.
  const auto ja = theme::installed_font_definitions(lang("ja")).data.at("Noto Sans CJK");
  const auto sc = theme::installed_font_definitions(lang("zh-hans")).data.at("Noto Sans CJK");
  const auto tc = theme::installed_font_definitions(lang("zh-hant")).data.at("Noto Sans CJK");
  // Two null pointers would compare equal, so this has to hold before the next check means
  // anything.
  ASSERT_NE(ja.file, nullptr);
  EXPECT_EQ(ja.file, sc.file) << "one collection file";
  // The language picks a face inside the shared collection by its index, not another file.
  EXPECT_NE(ja.index, sc.index);
  EXPECT_NE(sc.index, tc.index);
}

// The CJK collection (about 19 MiB) stays on disk until a text needs one of
// its letters, and goes when the fonts are installed anew.
TEST(ThemeFonts, TheCjkFaceIsReadWhenItsLettersAreDrawn) {
  const FontDefinitions d = theme::installed_font_definitions(lang("en"));
  // Looked up with find, not at: a machine without the face skips the test instead of failing it
  // with an exception.
  const auto cjk = d.data.find("Noto Sans CJK");
  if (cjk == d.data.end()) GTEST_SKIP() << "no CJK face installed";
  // This pointer keeps the FaceFile object alive to the end, so in_memory() can be asked at every
  // stage; what comes and goes is the content it has read.
  const std::shared_ptr<const FaceFile> file = cjk->second.file;
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(cjk->second.bytes, nullptr);
  EXPECT_FALSE(file->in_memory());

  Harness h;
  h.ctx().set_fonts(d);
  theme::apply(h.ctx(), false);
  // Letters outside Latin that have a face of their own, to show that looking beyond the Latin
  // faces does not by itself read the collection.
  const std::string hebrew_file = "\u05D3\u05D5\u05D7 2024.pdf";
  h.frames(2, [&](Ui& ui) {
    ui.label("Open a document");
    ui.label(hebrew_file);
  });
  EXPECT_FALSE(file->in_memory()) << "neither the atlas nor another script keeps it";
  h.frames(2, [&](Ui& ui) { ui.label("\u65E5\u672C\u8A9E.pdf"); });
  EXPECT_TRUE(file->in_memory());
  EXPECT_EQ(h.ctx().missing_glyphs({"proportional", 13}, "\u65E5\u672C\u8A9E"), 0u);
  // The very same definitions, with the same FaceFile, are set again: installing them is what
  // drops the content, even though `d` and `file` still point to the object.
  h.ctx().set_fonts(d);
  h.frames(2, [&](Ui& ui) { ui.label("Open a document"); });
  EXPECT_FALSE(file->in_memory());
}

// A face read on use gives the glyph atlas its letters from the file mapped
// in place; a file past its reading limit gives none (the toolkit's own face,
// which has no Greek, stands in).
TEST(ThemeFonts, AFaceReadOnUseFillsTheAtlasFromItsFile) {
  // The process id keeps test runs that go on at the same time from writing to one file.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("tavrel-ui-face-" + std::to_string(::getpid()) + ".ttf");
  const std::span<const std::uint8_t> inter = fonts::ui_faces::inter_regular();
  // The stream is a temporary, closed at the end of the statement, so the whole file is on disk
  // before a FaceFile opens it. A named stream could still hold its last bytes in its buffer.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(inter.data()), static_cast<std::streamsize>(inter.size()));
  const std::string greek = "\u03A9\u03B1";
  // The limit is inclusive: a limit equal to the file's size leaves no letter missing, while one
  // byte less refuses the whole file, and both Greek letters are missing.
  for (const auto& [limit, missing] : {std::pair{inter.size(), 0u}, std::pair{inter.size() - 1, 2u}}) {
    FontDefinitions d;
    const auto file = std::make_shared<const FaceFile>(path, limit);
    // No bytes, index 0 and a file: the form of FontData that is read on use.
    d.data["Inter-on-disk"] = FontData{nullptr, 0, file};
    d.families["proportional"] = {"Inter-on-disk"};
    d.families["monospace"] = {"Inter-on-disk"};
    Harness h;
    h.ctx().set_fonts(d);
    h.ctx().missing_glyphs({"proportional", 13}, greek);
    // Two frames, as a glyph that a text asks for in one frame is in the atlas from the next.
    h.frames(2, [&](Ui& ui) { ui.label(greek); });
    EXPECT_EQ(h.ctx().missing_glyphs({"proportional", 13}, greek), missing) << limit;
    EXPECT_FALSE(file->in_memory());
  }
  std::filesystem::remove(path);
}

TEST(ThemeFonts, NativeNamesAndAHebrewFileNameHaveEveryGlyph) {
  const std::string hebrew_file = "\u05D3\u05D5\u05D7 \u05E9\u05E0\u05EA\u05D9 2024.pdf";
  for (const char* code : {"en", "zh-hans"}) {
    Harness h;
    h.ctx().set_fonts(theme::installed_font_definitions(lang(code)));
    theme::apply(h.ctx(), false);
    h.frame([&](Ui& ui) { ui.label(hebrew_file); });
    // Each family has its own list of faces, so a script covered in one could still be missing in
    // another.
    for (const char* family : {"proportional", "medium", "semibold"}) {
      const FontId font{family, 13};
      for (const i18n::LangInfo& l : i18n::LANGUAGES) {
        EXPECT_EQ(h.ctx().missing_glyphs(font, l.native_name), 0u) << code << " " << family << " " << l.native_name;
      }
      EXPECT_EQ(h.ctx().missing_glyphs(font, hebrew_file), 0u) << code << " " << family;
    }
    // The framework's start-up fonts lack them.
    Harness bare;
    bare.frame([](Ui&) {});
    // This also shows that missing_glyphs does report gaps, without which the zeros above would
    // prove little.
    EXPECT_GT(bare.ctx().missing_glyphs({}, "\u65E5\u672C\u8A9E"), 0u);
  }
}

TEST(ThemeFonts, TeluguIsShapedIntoConjuncts) {
  // Three code points: a letter, the sign that joins it to the next, and a second letter. Set one
  // by one they would take three glyphs, so fewer than three means that they were joined.
  const std::string ksha = "\u0C15\u0C4D\u0C37";
  const FontDefinitions d = theme::installed_font_definitions(lang("te"));
  const FontData& telugu = d.data.at("Noto Sans Telugu");
  const FaceBytes bytes = telugu.get();
  ASSERT_NE(bytes, nullptr);
  auto face = fonts::ShapingFace::make(*bytes, static_cast<unsigned>(telugu.index));
  ASSERT_TRUE(face.has_value());
  auto shaped = face->shape(ksha, fonts::Direction::FromScript);
  ASSERT_TRUE(shaped.has_value());
  std::size_t glyphs = 0;
  // The glyphs are counted over all clusters, so the result does not depend on how the shaper
  // divides the text among them.
  for (const auto& c : shaped->clusters) glyphs += c.glyphs.size();
  // Without this lower bound, a shaper that returned nothing would pass the next check.
  EXPECT_GT(glyphs, 0u);
  EXPECT_LT(glyphs, 3u);

  // The window draws it shaped, as one piece.
  Harness h;
  h.ctx().set_fonts(d);
  h.frames(2, [&](Ui& ui) { ui.painter().text({10, 10}, {"proportional", 20}, ksha, Color32::black()); });
  std::size_t pieces = 0;
  // Only an image whose text is the whole conjunct counts; the comparison adds 1 or 0.
  for (const PaintedShape& s : h.shapes()) pieces += s.kind == PaintedShape::Kind::Image && s.text == ksha;
  EXPECT_EQ(pieces, 1u);
}

// `dir` must exist already. The temporary stream is closed before the return, so the caller may
// copy or resize the file at once.
std::filesystem::path write_file(const std::filesystem::path& dir, const char* name,
                                 std::span<const std::uint8_t> bytes) {
  const auto path = dir / name;
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

TEST(ThemeFonts, FallbackIsTheFirstReadableFaceThatMapsAlef) {
  if (fonts::quarn::ui_arabic_fonts().empty()) GTEST_SKIP() << "built without an Arabic face";
  const auto dir = std::filesystem::temp_directory_path() / ("tavrel-fallback-" + std::to_string(::getpid()));
  // Makes `dir` itself as well as a directory with a font's file name in it, so it has to come
  // before the files are written.
  std::filesystem::create_directories(dir / "folder.ttf");
  const auto latin = write_file(dir, "latin.otf", fonts::ui_faces::inter_regular());
  const auto arabic = write_file(dir, "arabic.ttf", fonts::quarn::ui_arabic_fonts().front()->data);
  const auto big = dir / "big.ttf";
  std::filesystem::copy_file(arabic, big);
  // One byte over 32 MiB (32 * 1024 * 1024 = 33,554,432). Growing the file only appends zeros, and
  // `exact`, made the same way but one byte shorter, is accepted: size alone rules this one out.
  std::filesystem::resize_file(big, 33'554'433);
  const auto exact = dir / "exact.ttf";
  std::filesystem::copy_file(arabic, exact);
  std::filesystem::resize_file(exact, 33'554'432);
  const std::uint8_t junk[] = {1, 2, 3};
  const auto broken = write_file(dir, "broken.ttf", junk);

  struct Case {
    std::vector<std::filesystem::path> candidates;
    std::optional<std::filesystem::path> taken;
  };
  // The first case passes over one candidate for each reason: absent, a directory, not a font,
  // without alef, too large. In the second both files would do, and the order decides.
  const Case cases[] = {
      {{dir / "missing.ttf", dir / "folder.ttf", broken, latin, big, arabic}, arabic},
      {{exact, arabic}, exact},  // 32 MiB exactly is still read
      {{latin, broken}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto found = system_fonts::first_mapping_alef(c.candidates);
    // Ends the test on a mismatch, so that *c.taken below is read only where a path is expected.
    ASSERT_EQ(found.has_value(), c.taken.has_value());
    if (found) {
      EXPECT_EQ(found->path, *c.taken);
      EXPECT_EQ(found->font.index, 0);
      // The bytes are the whole file, the zeros appended to `exact` included.
      EXPECT_EQ(found->font.bytes->size(), std::filesystem::file_size(*c.taken));
    }
  }
  std::filesystem::remove_all(dir);
}

// The fallback cell is filled once per process: these run in a child.
class ThemeFontsInChild : public ::testing::Test {
 protected:
  // In this style the child runs the test program anew instead of going on from a fork, so the
  // cell is still empty there even if an earlier test has filled it in the parent.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ThemeFontsInChild, NoSystemFallbackWhenSwitchedOff) {
  // The variable is set before the first call into the theme, since later the cell would already
  // be filled. The child's only answer is its exit code, 0 when every condition holds.
  EXPECT_EXIT(
      {
        setenv("TAVREL_SYSTEM_FONTS", "0", 1);
        const FontDefinitions d = theme::installed_font_definitions(lang("en"));
        std::exit(!theme::system_fallback() && !any_family_holds(d, "system-fallback") &&
                          !d.data.contains("system-fallback")
                      ? 0
                      : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The faces are looked up once, at the start: fontconfig's caches are not
// kept mapped afterwards.
TEST_F(ThemeFontsInChild, FontconfigsCachesGoOnceTheFacesAreFound) {
  // The Hebrew face must have been found as well: without that condition, a child in which no
  // lookup took place would pass, having no cache mapped either.
  EXPECT_EXIT(
      {
        const FontDefinitions d = theme::installed_font_definitions(lang("en"));
        std::ifstream maps("/proc/self/maps");
        bool mapped = false;
        for (std::string line; std::getline(maps, line);) {
          // Both parts must be in the line, so the mapping of the fontconfig library itself does
          // not count. Once set, the flag stays set for the remaining lines.
          mapped =
              mapped || (line.find("fontconfig/") != std::string::npos && line.find(".cache-") != std::string::npos);
        }
        std::exit(!mapped && d.data.contains("Noto Sans Hebrew") ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(ThemeFontsInChild, TheFallbackTakenIsLogged) {
  // The logger is installed before the first call of system_fallback, which is when the cell is
  // filled and the message written. The variable is unset first, in case the test run was started
  // with the fallback switched off.
  EXPECT_EXIT(
      {
        unsetenv("TAVREL_SYSTEM_FONTS");
        std::string logged;
        platform::set_logger(std::make_shared<const platform::Logger>([&](const platform::LogRecord& r) {
          // Only messages at Info level are gathered, and the text is compared whole, so a second
          // one, or the same one twice, fails the test.
          if (r.level == platform::LogLevel::Info) logged += std::string(r.message) + "\n";
        }));
        const auto& fallback = theme::system_fallback();
        const auto candidates = system_fonts::sans_candidates();
        const auto first = system_fonts::first_mapping_alef(candidates);
        const bool ok = fallback.has_value() && first &&
                        logged == "interface font fallback: " + first->path.string() + "\n" &&
                        fallback->bytes->size() == first->font.bytes->size();
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tavrel::ui
