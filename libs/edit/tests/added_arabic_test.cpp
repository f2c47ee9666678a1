/*
 * Tests how added boxes lay out, wrap and draw Arabic and mixed text. Most tests use a fake face
 * with fixed advances and outlines, so exact widths, positions and PDF bytes can be expected; one
 * runs the built-in face where there is one. The drawing tests make laid lines straight from glyph
 * ids, which leaves shaping out, and then read the fonts and the content back from the document.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "added_fixture.h"
#include "edit/added.h"
#include "platform/text.h"
#include "syntax.h"

namespace tavrel::edit::added {
namespace {

using cos::testing::snapshot;
using testing::AddedDoc;
using testing::fake_face;

// The left edge at 100 and the top at 700 are where the text positions expected in the drawing
// tests come from.
TextBox box(double size = 10) {
  TextBox t;
  t.rect = {100, 600, 300, 700};
  t.size = size;
  return t;
}

// A piece as text: a Latin piece as it is, an Arabic one as its clusters'
// texts between brackets.
std::vector<std::string> shown(const Layout& layout) {
  std::vector<std::string> out;
  for (const Piece& p : layout.pieces) {
    if (const auto* latin = std::get_if<Piece::Latin>(&p.part)) {
      out.push_back(latin->text);
    } else {
      std::string s = "[";
      for (const auto& c : std::get<Piece::Arabic>(p.part).clusters) s += c.text;
      out.push_back(s + "]");
    }
  }
  return out;
}

const std::string kWord = "\u0645\u0631\u062D\u0628\u0627";  // marhaba

TEST(AddedLayout, OrderAndPieces) {
  const auto face = fake_face();
  struct Case {
    std::string text;
    bool rtl;
    std::vector<std::string> pieces;
  };
  // U+202E forces right-to-left order, so "abc" shows as "cba", and paired marks are mirrored as
  // well: "(a" turns round to "a(" and is drawn "a)". The controls themselves must not appear in
  // any piece.
  const std::vector<Case> cases = {
      {"", false, {}},
      {"abc", false, {"abc"}},
      // After Arabic letters the digits take their own run, shown first.
      {kWord + " 12", true, {"12", "[ \u0627\u0628\u062D\u0631\u0645]"}},
      {"\u202Eabc\u202C", false, {"cba"}},
      {"\u202E(a\u202C", false, {"a)"}},
      {"\u202E\u00ABx/y\u00BB\u202C", false, {"\u00ABy/x\u00BB"}},
      // Arabic-Indic digits in a left-to-right paragraph: shaped left to right.
      {"a \u0661\u0662\u0663", false, {"a ", "[\u0661\u0662\u0663]"}},
      {"\u200Fa\u200E\u061C\u2067b\u2069", false, {"a", "b"}},
  };
  for (const Case& c : cases) {
    auto laid = arabic_layout(box(), c.text, c.rtl, face);
    ASSERT_TRUE(laid) << c.text;
    EXPECT_EQ(shown(*laid), c.pieces) << c.text;
  }
  // Widths: Latin pieces in the box's own face, Arabic clusters by advance.
  TextBox courier = box(10);
  // Courier's glyphs are all 0.6 wide, bold too, so two letters at size 10 make 12, and both ways
  // of measuring must agree on it.
  courier.family = Family::Courier;
  courier.bold = true;
  EXPECT_EQ(arabic_layout(courier, "ab", false, face)->width, 12);
  EXPECT_EQ(western_width(courier, "ab"), 12);
  // Five letters of half the size each: 5 * 0.5 * 10 = 25.
  EXPECT_DOUBLE_EQ(arabic_layout(box(10), kWord, true, face)->width, 25);

  EXPECT_EQ(arabic_layout(box(), kWord, true, testing::no_face()).error().display(),
            "Arabic text needs Tavrel's Arabic font, which this build doesn't include (to build it in, set "
            "QUARN_FONTS_DIR to a quarn-fonts checkout that has an Arab face)");
  // The face is there but its shaping fails, which must give a different message from a missing
  // face, quoting the text.
  auto lacking = fake_face();
  lacking.shape = [](std::string_view, bool) -> std::expected<std::vector<fonts::ShapedCluster>, fonts::GlyphError> {
    return std::unexpected(fonts::GlyphError::Unusable);
  };
  EXPECT_EQ(arabic_layout(box(), kWord, true, lacking).error().display(),
            "the Arabic font can't show \"" + kWord + "\"");
}

// The face built into the program, where this build carries it.
TEST(AddedLayout, BuiltInFace) {
  if (!fonts::arabic::arabic_has(U'\u0645')) GTEST_SKIP() << "no Arabic face in this build";
  auto laid = arabic_layout(box(), kWord + " 12", true);
  ASSERT_TRUE(laid);
  const auto pieces = shown(*laid);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0], "12");
  // The shaper joins letters, so clusters may hold several: the texts come
  // back whole in visual order.
  EXPECT_NE(pieces[1].find(' '), std::string::npos);
  // Real shaping must drop the direction marks too: neither the Arabic nor the Latin part may
  // carry them into a piece.
  auto marked = arabic_layout(box(), "\u200F" + kWord + "\u202E\u061C ab\u202C", true);
  ASSERT_TRUE(marked);
  for (const std::string& piece : shown(*marked))
    for (const char32_t c : platform::decode_utf8_lossy(piece)) EXPECT_FALSE(c == 0x200F || c == 0x202E || c == 0x61C);
}

TEST(AddedLayout, Wrapping) {
  const auto face = fake_face();
  TextBox t = box(10);
  t.rect = {0, 0, 60, 100};
  // Covers leading and doubled spaces, a long word that stays whole, an empty paragraph that keeps
  // its line, and a change of direction between paragraphs. A third Arabic word would bring the
  // line to 85, past the width of 60.
  t.text = "  aaa bbb  cccc dddddddddddddd\n\n" + kWord + " " + kWord + " " + kWord;
  const auto lines = wrapped(t, face);
  // 25 wide per Arabic word and 5 per space: two words fit in 60.
  const std::vector<Line> expected = {
      {"aaa bbb ", false},         {"cccc", false}, {"dddddddddddddd", false}, {"", false},
      {kWord + " " + kWord, true}, {kWord, true},
  };
  EXPECT_EQ(lines, expected);
  // A box given with x1 below x0 wraps at the size.
  t.rect = {100, 0, 0, 10};
  t.text = "a b";
  EXPECT_EQ(added::lines(t, face), (std::vector<std::string>{"a", "b"}));
  // A line break at the end opens one more line, which is empty.
  t.text = "x\n";
  EXPECT_EQ(added::lines(t, face), (std::vector<std::string>{"x", ""}));
}

// Laid lines of clusters with the given glyph ids, one text each.
std::vector<LaidLine> laid_of(const std::vector<std::vector<std::uint32_t>>& lines) {
  // The glyph id doubles as the cluster's character, so the ToUnicode entry to expect for a glyph
  // is its own id. Each cluster advances 0.5, and a line's width is the sum.
  std::vector<LaidLine> out;
  for (const auto& ids : lines) {
    Piece::Arabic arabic;
    for (const std::uint32_t id : ids) {
      fonts::ShapedCluster c;
      c.glyphs.push_back({id, 0, 0});
      platform::append_utf8(c.text, id);
      c.advance = 0.5;
      arabic.clusters.push_back(std::move(c));
    }
    out.push_back(LaidLine{"", true, {Piece{std::move(arabic)}}, 0.5 * static_cast<double>(ids.size())});
  }
  return out;
}

// Consecutive ids, all distinct, so each one needs a code of its own: ids(0x600, 3) is 0x600,
// 0x601, 0x602.
std::vector<std::uint32_t> ids(std::uint32_t first, std::size_t count) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(first + static_cast<std::uint32_t>(i));
  return out;
}

TEST(AddedDrawing, FontsOfAtMost240Glyphs) {
  const auto face = fake_face();
  // Both sides of the limit: 240 glyphs fill one font, and the 241st opens a second whose codes
  // start again at 1.
  for (const std::size_t count : {240u, 241u}) {
    AddedDoc d(1);
    cos::Dict fonts;
    std::string content;
    ASSERT_TRUE(draw_laid_arabic(d.doc, box(), laid_of({ids(0x600, count)}), {}, fonts, content, face));
    ASSERT_EQ(fonts.size(), count == 240 ? 1u : 2u);
    // The last font shows what spilled over; the first one, checked further down, is full in both
    // rounds.
    const auto& last = *d.doc.get(fonts.entries().back().second.as_ref()->num)->as_dict();
    EXPECT_EQ(last.integer("FirstChar"), 1);
    EXPECT_EQ(last.integer("LastChar"), count == 240 ? 240 : 1);
    EXPECT_EQ(last.get("Widths")->as_array()->size(), count == 240 ? 240u : 1u);
    const auto& first = *d.doc.get(fonts.entries().front().second.as_ref()->num)->as_dict();
    const auto cmap = d.data(*first.get("ToUnicode")->as_ref());
    EXPECT_NE(cmap.find("100 beginbfchar\n<01> <0600>\n"), std::string::npos);
    // The third block starts after two full ones, at code 201, which is C9, and at character 0x600
    // + 200 = 0x6C8.
    EXPECT_NE(cmap.find("40 beginbfchar\n<C9> <06C8>\n"), std::string::npos);
    // Eleven lines of head and tail, one for each glyph, and a begin and an end line for each of
    // the three blocks.
    EXPECT_EQ(std::count(cmap.begin(), cmap.end(), '\n'), 11 + 240 + 6);
    // The font's entries and objects in their order.
    std::vector<std::string> keys;
    for (const auto& [key, value] : first) keys.push_back(key);
    // There is no Name entry, which type3_font_dict writes only when it is given one.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"Type", "Subtype", "FontDescriptor", "FontBBox", "FontMatrix", "FirstChar",
                                        "LastChar", "Widths", "Encoding", "CharProcs", "ToUnicode"}));
    // The box reaches back to the origin although the ink starts at 100.
    EXPECT_EQ(nums(d.doc, first.get("FontBBox")), (std::vector<double>{0, 0, 400, 500}));
    EXPECT_EQ(first.get("Widths")->as_array()->front().as_f64(), 500);
    const auto descriptor = d.doc.get(first.get("FontDescriptor")->as_ref()->num);
    EXPECT_EQ(descriptor->as_dict()->name("FontName"), "Arabic");
    const auto g01 = first.get("CharProcs")->as_dict()->get("g01")->as_ref();
    // The fake outline is a box from 0.1 to 0.4 across and 0 to 0.5 up, written in thousandths.
    EXPECT_EQ(d.data(*g01), "500 0 100 0 400 500 d1\n100 0 m\n400 0 l\n400 500 l\n100 500 l\nh\nf\n");
    // Objects are numbered as they are added: procedures, map, descriptor, then the font. The name
    // test below counts on this order to foretell the font's number.
    EXPECT_LT(g01->num, first.get("ToUnicode")->as_ref()->num);
    EXPECT_LT(first.get("ToUnicode")->as_ref()->num, first.get("FontDescriptor")->as_ref()->num);
    EXPECT_LT(first.get("FontDescriptor")->as_ref()->num, fonts.entries().front().second.as_ref()->num);
  }
}

TEST(AddedDrawing, TextObject) {
  const auto face = fake_face();
  AddedDoc d(1);
  cos::Dict fonts;
  // Put in before drawing, so the last entry afterwards is the Arabic font.
  fonts.set("LVFHelvetica", cos::Object(cos::Dict{}));
  std::string content;
  // Codes 10, 13, 40, 41 and 92 in their escapes; a space without ink; the
  // same cluster again on a later line keeps its code, and a Latin piece
  // between two clusters makes the second select its font again.
  auto laid = laid_of({ids(0x600, 100), {' '}});
  laid[1].pieces.push_back(Piece{Piece::Latin{"ok"}});
  laid[1].pieces.push_back(laid_of({{0x600}})[0].pieces[0]);
  TextBox t = box(10);
  // Colour parts outside 0 to 1 are clamped: 1.5 is written as 1 and -0.2 as 0.
  t.color = {1.5, -0.2, 0.25};
  ASSERT_TRUE(draw_laid_arabic(d.doc, t, laid, {}, fonts, content, face));
  for (const char* code : {"(\\n)", "(\\r)", "(\\()", "(\\))", "(\\\\)"})
    EXPECT_NE(content.find(std::string(code) + " Tj"), std::string::npos) << code;
  const std::string font = fonts.entries().back().first;
  EXPECT_TRUE(content.starts_with(fmt::format("BT 1 0 0.25 rg\n/{} 10 Tf 1 0 0 1 100 690.5 Tm (\x01) Tj\n", font)))
      << content.substr(0, 60);
  // The second line lies 12 lower. The space advances 0.5 * 10 to 105, and "ok" in Helvetica is
  // 0.556 + 0.5 wide, so the last cluster starts at 115.56.
  EXPECT_TRUE(
      content.ends_with(fmt::format("/{0} 10 Tf 1 0 0 1 100 678.5 Tm (e) Tj\n"
                                    "/LVFHelvetica 10 Tf 0 Tw 1 0 0 1 105 678.5 Tm (ok) Tj\n"
                                    "/{0} 10 Tf 1 0 0 1 115.56 678.5 Tm (\x01) Tj\nET\n",
                                    font)))
      << content.substr(content.size() - 200);
  std::size_t selections = 0;
  for (std::size_t at = content.find(" Tf "); at != std::string::npos; at = content.find(" Tf ", at + 1)) ++selections;
  // One selection for the whole first line and three on the second, where the font changes with
  // each piece.
  EXPECT_EQ(selections, 4u);
  const auto& dict = *d.doc.get(fonts.get(font)->as_ref()->num)->as_dict();
  const auto space = dict.get("CharProcs")->as_dict()->get("g65")->as_ref();
  EXPECT_EQ(d.data(*space), "500 0 0 0 0 0 d1\n");
  // A hundred letters and the space; the repeated cluster adds no width.
  EXPECT_EQ(dict.get("Widths")->as_array()->size(), 101u);

  // No lines: the colour alone, and no font.
  std::string empty;
  cos::Dict none;
  ASSERT_TRUE(draw_laid_arabic(d.doc, box(), {}, {}, none, empty, face));
  EXPECT_EQ(empty, "BT 0 0 0 rg\nET\n");
  EXPECT_TRUE(none.empty());
}

TEST(AddedDrawing, NamesAndFailures) {
  const auto face = fake_face();
  AddedDoc d(1);
  // A throwaway object shows which number the document has reached, so the font's number, and the
  // name made from it, can be worked out.
  const std::uint32_t next = d.doc.add(cos::Object(cos::Null{}));
  // One glyph procedure, the map and the descriptor come before the font.
  const std::uint32_t font_num = next + 4;
  cos::Dict existing;
  // The plain name is taken in the existing resources and the _1 name in the fonts being added, so
  // the free name is _2 only if both are searched.
  existing.set(fmt::format("LVAr{}", font_num), cos::Object(cos::Null{}));
  cos::Dict fonts;
  fonts.set(fmt::format("LVAr{}_1", font_num), cos::Object(cos::Null{}));
  std::string content;
  ASSERT_TRUE(draw_laid_arabic(d.doc, box(), laid_of({{0x600}}), existing, fonts, content, face));
  EXPECT_TRUE(fonts.contains(fmt::format("LVAr{}_2", font_num)));

  // A glyph that can't be drawn adds nothing at all.
  auto broken = fake_face();
  // The first glyph draws and the second fails, so anything written for the first before the
  // failure would show in the snapshot.
  broken.glyph = [](std::uint32_t id) -> std::expected<fonts::GlyphOutline, fonts::GlyphError> {
    if (id == 0x601) return std::unexpected(fonts::GlyphError::TooComplex);
    return fonts::GlyphOutline{};
  };
  const std::string before = snapshot(d.doc);
  cos::Dict untouched;
  std::string nothing;
  const auto failed = draw_laid_arabic(d.doc, box(), laid_of({{0x600, 0x601}}), {}, untouched, nothing, broken);
  ASSERT_FALSE(failed);
  // The message quotes only the cluster that failed, not the whole line.
  EXPECT_EQ(failed.error().display(), "the Arabic font's glyphs for \"\u0601\" are too complex");
  EXPECT_EQ(snapshot(d.doc), before);
  EXPECT_TRUE(untouched.empty());
  EXPECT_TRUE(nothing.empty());
  // A missing face must be noticed before anything is added, also when drawing starts from a text
  // box and not from laid lines.
  const auto no_face = draw_arabic(d.doc, TextBox{kWord, {0, 0, 100, 100}}, {}, untouched, nothing, testing::no_face());
  EXPECT_TRUE(no_face.error().display().starts_with("Arabic text needs Tavrel's Arabic font"));
  EXPECT_EQ(snapshot(d.doc), before);
}

}  // namespace
}  // namespace tavrel::edit::added
