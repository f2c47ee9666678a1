// Text laid out by the window: the toolkit draws left to right, and every
// stretch of right-to-left script is shaped and drawn in its own direction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fonts/faces.h"
#include "platform/text.h"
#include "ui/harness.h"
#include "ui/text.h"

namespace tavrel::ui {
namespace {

const std::string kAlef = "\u0627";
const std::string kBeh = "\u0628";
const std::string kSave = "\u062D\u0641\u0638";  // "save"
const std::string kShalom = "\u05E9\u05DC\u05D5\u05DD";
const std::string kArabicOne = "\u0661";
const std::string kArabicZero = "\u0660";
constexpr Vec2 kAt{10, 10};

std::vector<PaintedShape> images(const Harness& h) {
  std::vector<PaintedShape> out;
  for (const PaintedShape& s : h.shapes())
    if (s.kind == PaintedShape::Kind::Image) out.push_back(s);
  return out;
}

// Draws `text` at kAt for `frames` frames.
void show(Harness& h, const std::string& text, int frames = 1, FontId font = {}) {
  h.frames(frames, [&](Ui& ui) { ui.painter().text(kAt, font, text, Color32::black()); });
}

// The columns of the image with ink in its top third.
std::vector<int> tall_ink_columns(const ColorImage& img) {
  std::vector<int> out;
  for (int x = 0; x < img.width; ++x) {
    for (int y = 0; y < img.height / 3; ++y) {
      if (img.pixel(x, y).a > 128) {
        out.push_back(x);
        break;
      }
    }
  }
  return out;
}

class TextLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    if (fonts::quarn::ui_arabic_fonts().empty()) GTEST_SKIP() << "built without an Arabic face";
  }
};

TEST(RightToLeftScript, TheRangesAndTheirEdges) {
  struct Case {
    char32_t c;
    bool rtl;
  };
  const Case cases[] = {
      {U'A', false},    {0x058F, false}, {0x0590, true},  {0x05D0, true},   {0x0627, true},  {0x0661, true},
      {0x08FF, true},   {0x0900, false}, {0xFB1C, false}, {0xFB1D, true},   {0xFDFF, true},  {0xFE6F, false},
      {0xFE70, true},   {0xFEFC, true},  {0xFEFD, false}, {0x107FF, false}, {0x10800, true}, {0x10FFF, true},
      {0x1E7FF, false}, {0x1E800, true}, {0x1EFFF, true}, {0x1F000, false}, {0x202E, false}, {0x200F, false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_right_to_left_script(c.c), c.rtl) << std::hex << std::uint32_t(c.c);
  EXPECT_FALSE(has_right_to_left_script(""));
  EXPECT_FALSE(has_right_to_left_script("report (2).pdf \u202E\u200F"));
  EXPECT_FALSE(has_right_to_left_script("\xD7\xFF\xD8"));  // cut-off sequences
  EXPECT_TRUE(has_right_to_left_script("a" + kBeh));
}

TEST_F(TextLayout, TextWithoutRightToLeftScriptIsTheToolkitsAlone) {
  Harness h;
  const std::string name = "Annual report (v2).pdf";
  show(h, name);
  const std::size_t textures = h.created_textures();
  show(h, name, 2);
  EXPECT_EQ(h.created_textures(), textures);
  ASSERT_EQ(h.shapes().size(), 1u);
  EXPECT_EQ(h.shapes()[0].kind, PaintedShape::Kind::Text);
  EXPECT_EQ(h.shapes()[0].rect, Rect::from_min_size(kAt, {h.ctx().text_width({}, name), FontId{}.size}));
}

TEST_F(TextLayout, ArabicIsJoinedAndDrawnRightToLeft) {
  Harness h;
  show(h, "");
  // Joined, the first and middle behs are narrow; three alone would be
  // three times as wide as one.
  const float one = h.ctx().text_width({}, kBeh);
  EXPECT_GT(one, 3);
  EXPECT_LT(h.ctx().text_width({}, kBeh + kBeh + kBeh), 2.25 * one);

  // Alef then beh: the alef's tall stem stands at the right end, the beh's
  // bowl and dot at the left.
  show(h, kAlef + kBeh, 1, {"proportional", 40});
  const auto shown = images(h);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, kAlef + kBeh);
  const ColorImage* img = h.texture_pixels(shown[0].texture);
  ASSERT_NE(img, nullptr);
  const auto tall = tall_ink_columns(*img);
  ASSERT_FALSE(tall.empty());
  EXPECT_GT(tall.front(), img->width / 2);
  int low_left = 0;
  for (int x = 0; x < img->width / 2; ++x)
    for (int y = img->height / 2; y < img->height; ++y) low_left += img->pixel(x, y).a > 128;
  EXPECT_GT(low_left, 20);
}

TEST_F(TextLayout, NumbersOfRightToLeftScriptsReadLeftToRight) {
  Harness h;
  // One then zero: the one's stroke comes first, on the left.
  show(h, kArabicOne + kArabicZero, 1, {"proportional", 40});
  auto shown = images(h);
  ASSERT_EQ(shown.size(), 1u);
  const ColorImage* img = h.texture_pixels(shown[0].texture);
  ASSERT_NE(img, nullptr);
  const auto tall = tall_ink_columns(*img);
  ASSERT_FALSE(tall.empty());
  EXPECT_LT(tall.back(), img->width / 2);

  // Letters and the number that follows them are two stretches, kept in
  // the order given.
  show(h, kSave + kArabicOne + kArabicZero);
  shown = images(h);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, kSave);
  EXPECT_EQ(shown[1].text, kArabicOne + kArabicZero);
  EXPECT_LT(shown[0].rect.center().x, shown[1].rect.center().x);
}

TEST_F(TextLayout, StretchesKeepTheirOrderAndMeasureAsTheirSum) {
  Harness h;
  const std::string before = "File ";
  const std::string word = kAlef + kBeh;
  const std::string after = " (2).pdf";
  show(h, before + word + after);
  const float w_before = h.ctx().text_width({}, before);
  const float w_word = h.ctx().text_width({}, word);
  const float w_all = h.ctx().text_width({}, before + word + after);
  EXPECT_NEAR(w_all, w_before + w_word + h.ctx().text_width({}, after), 0.01);
  ASSERT_EQ(h.shapes().size(), 2u);
  EXPECT_EQ(h.shapes()[0].kind, PaintedShape::Kind::Text);
  EXPECT_NEAR(h.shapes()[0].rect.width(), w_all, 0.01);
  const Rect ink = h.shapes()[1].rect;
  EXPECT_NEAR(ink.min.x, kAt.x + w_before, 1.5);
  EXPECT_NEAR(ink.max.x, kAt.x + w_before + w_word, 1.5);
  EXPECT_GT(ink.min.y, kAt.y);
  EXPECT_LT(ink.max.y, kAt.y + FontId{}.size + 4);
}

TEST_F(TextLayout, ShapedStretchesAreKeptWhileShownAndFreedAfter) {
  Harness h;
  show(h, "", 2);
  const std::size_t live = h.live_textures();
  const std::size_t created = h.created_textures();
  show(h, kSave, 3);
  EXPECT_EQ(h.created_textures(), created + 1);
  EXPECT_EQ(h.live_textures(), live + 1);
  // Measuring makes no texture.
  h.ctx().text_width({}, kSave + " " + kBeh);
  show(h, "", 3);
  EXPECT_EQ(h.live_textures(), live);
  EXPECT_EQ(h.created_textures(), created + 1);
}

TEST_F(TextLayout, CharactersNoFaceHasAreLeftToTheToolkit) {
  Harness h;
  show(h, "", 2);
  const std::size_t created = h.created_textures();
  // No built-in face has Hebrew: its letters show as the toolkit's
  // replacement glyph, taking space (the atlas built once more to hold it).
  show(h, kShalom, 2);
  EXPECT_TRUE(images(h).empty());
  EXPECT_EQ(h.created_textures(), created + 1);
  EXPECT_GT(h.ctx().text_width({}, kShalom), 10);
  // In one stretch, the letters a face has are shaped and the rest left over.
  show(h, kShalom + kBeh);
  ASSERT_EQ(images(h).size(), 1u);
  EXPECT_EQ(images(h)[0].text, kBeh);

  // A family without Arabic leaves Arabic to the toolkit as well.
  FontDefinitions latin = FontDefinitions::builtin();
  latin.families["proportional"] = {"Inter-Regular"};
  h.ctx().set_fonts(latin);
  show(h, kSave, 2);
  EXPECT_TRUE(images(h).empty());
  EXPECT_GT(h.ctx().text_width({}, kSave), 5);
}

// The atlas holds a common set of glyphs and then those that texts ask for,
// each from the frame after a text first does.
TEST(GlyphAtlas, AGlyphIsThereFromTheFrameAfterATextFirstAsksForIt) {
  const FontId font{"proportional", 13};
  const std::string greek = "\u03A9\u03B1";
  Harness h;
  h.ctx().set_fonts(FontDefinitions::builtin());
  h.frames(2, [](Ui& ui) { ui.label("Open"); });
  std::vector<std::size_t> missing;
  h.frames(3, [&](Ui& ui) {
    missing.push_back(h.ctx().missing_glyphs(font, greek));
    ui.label(greek);
  });
  EXPECT_EQ(missing, (std::vector<std::size_t>{2, 0, 0}));
  // Between frames the atlas is built at once.
  EXPECT_EQ(h.ctx().missing_glyphs(font, "\u0416\u00E9"), 0u);
}

// What the toolkit has no glyph for shows the replacement glyph, which the
// atlas then holds: a letter no face has, bytes that are no UTF-8, a control
// character, a character beyond the ranges. A text of common glyphs does not
// bring it in (the toolkit's '?' stands in where it is missing).
TEST(GlyphAtlas, WhatHasNoGlyphBringsInTheReplacementGlyph) {
  const FontId font{"proportional", 13};
  const std::string four = "\uFFFD\uFFFD\uFFFD\uFFFD";
  const struct {
    std::string text;
    bool replaced;
  } cases[] = {
      {"Open \u2014 \u00E9t\u00E9", false}, {kShalom, true}, {"a\xFF", true}, {"a\x01", true}, {"\U0001F600", true},
  };
  for (const auto& c : cases) {
    Harness h;
    h.ctx().set_fonts(FontDefinitions::builtin());
    h.frames(2, [&](Ui& ui) { ui.label(c.text); });
    const float questions = h.ctx().text_width(font, "????");
    EXPECT_EQ(h.ctx().text_width(font, four) != questions, c.replaced) << c.text;
  }
}

TEST_F(TextLayout, LabelsAndButtonsLayOutTheirTextTheSameWay) {
  Harness h;
  int clicks = 0;
  const std::string title = kSave + " " + kAlef + kBeh;
  auto content = [&](Ui& ui) {
    ui.label(title);
    ui.button("ab");
    if (ui.button(kSave).clicked) ++clicks;
    ui.button(kSave + "##second");
  };
  h.frames(2, content);
  const float w_save = h.ctx().text_width({}, kSave);
  const auto label = h.rect_of(title);
  ASSERT_TRUE(label.has_value());
  EXPECT_EQ(label->width(), std::ceil(h.ctx().text_width({}, title)));
  const auto plain = h.rect_of("ab");
  const auto save = h.rect_of(kSave);
  const auto second = h.rect_of(kSave + "##second");
  ASSERT_TRUE(plain && save && second);
  EXPECT_EQ(save->width() - plain->width(), std::ceil(w_save) - std::ceil(h.ctx().text_width({}, "ab")));
  EXPECT_EQ(second->width(), save->width()) << "the part from ## on is not shown";
  // Two words in the label and one in each button.
  EXPECT_EQ(images(h).size(), 4u);
  h.move_pointer(save->center());
  h.press();
  h.frame(content);
  h.release();
  h.frame(content);
  EXPECT_EQ(clicks, 1);
}

TEST_F(TextLayout, LinesAndPixelDensity) {
  const std::string two_lines = kSave + "\n" + kSave;
  Harness one;
  show(one, two_lines);
  ASSERT_EQ(one.shapes().size(), 3u);
  EXPECT_EQ(one.shapes()[0].rect.height(), 2 * FontId{}.size);
  EXPECT_EQ(one.shapes()[2].rect.min.y - one.shapes()[1].rect.min.y, FontId{}.size);
  EXPECT_EQ(one.shapes()[2].rect.min.x, one.shapes()[1].rect.min.x);

  // Twice the pixels per point: twice the pixels, the same place in points.
  Harness two({800, 600}, 2);
  show(two, two_lines, 2);
  ASSERT_EQ(two.shapes().size(), 3u);
  const Rect r1 = one.shapes()[1].rect;
  const Rect r2 = two.shapes()[1].rect;
  EXPECT_NEAR(r2.width(), r1.width(), 1);
  EXPECT_NEAR(r2.min.x, r1.min.x, 1);
  EXPECT_NEAR(r2.min.y, r1.min.y, 1);
  const ColorImage* p1 = one.texture_pixels(one.shapes()[1].texture);
  const ColorImage* p2 = two.texture_pixels(two.shapes()[1].texture);
  ASSERT_TRUE(p1 && p2);
  EXPECT_NEAR(p2->width, 2 * p1->width, 3);
}

TEST_F(TextLayout, HostileTextStaysBounded) {
  Harness h({800, 200});
  // A stretch far wider than any texture.
  std::string wide;
  for (int i = 0; i < 20000; ++i) wide += kBeh;
  show(h, wide);
  ASSERT_EQ(images(h).size(), 1u);
  EXPECT_LE(h.texture_pixels(images(h)[0].texture)->width, 8192);
  EXPECT_GT(h.ctx().text_width({}, wide), 20000);

  // Thousands of different short stretches: only those the window shows
  // get textures.
  std::string many;
  for (char32_t i = 0; i < 3000; ++i) {
    many += 'a';
    platform::append_utf8(many, 0x0628 + i % 20);
    platform::append_utf8(many, 0x0628 + i / 20 % 20);
  }
  const std::size_t before = h.created_textures();
  show(h, many);
  EXPECT_LT(h.created_textures() - before, 200u);
  EXPECT_GT(h.created_textures() - before, 10u);

  // Broken UTF-8 around and inside the stretches.
  for (const std::string& text :
       {"\xFF" + kBeh + "\xC0" + kBeh + "\xE2\x82", kBeh + "\xD8", std::string("\xD8\xD8\xA8\xA8")}) {
    show(h, text);
    const float w = h.ctx().text_width({}, text);
    EXPECT_TRUE(std::isfinite(w) && w > 0) << w;
  }
}

TEST(Fonts, TheBuiltInFamiliesFallBackOnTheInHouseArabicFaces) {
  const FontDefinitions defs = FontDefinitions::builtin();
  std::vector<std::string> arabic;
  for (const auto* f : fonts::quarn::ui_arabic_fonts()) arabic.push_back(f->name());
  std::vector<std::string> proportional = {"Inter-Regular", "JetBrainsMono-Regular"};
  proportional.insert(proportional.end(), arabic.begin(), arabic.end());
  EXPECT_EQ(defs.families.at("proportional"), proportional);
  std::vector<std::string> medium = {"Inter-Medium"};
  medium.insert(medium.end(), proportional.begin(), proportional.end());
  EXPECT_EQ(defs.families.at("medium"), medium);
  EXPECT_EQ(defs.families.at("semibold").front(), "Inter-SemiBold");
  EXPECT_EQ(defs.families.at("monospace").front(), "JetBrainsMono-Regular");
  for (const auto& [family, faces] : defs.families)
    for (const std::string& face : faces) EXPECT_TRUE(defs.data.contains(face)) << face;
}

}  // namespace
}  // namespace tavrel::ui
