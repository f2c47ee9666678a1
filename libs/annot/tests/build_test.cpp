// The appearance builder: the exact content each kind draws, the form's
// dictionary, and the dictionaries it refuses to draw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "annot/appearance.h"
#include "annot/dict.h"
#include "annot_fixture.h"
#include "content_tokens.h"
#include "cos/parser.h"
#include "cos/writer.h"
#include "fonts/written.h"

namespace tavrel::annot::appearance {
namespace {

using namespace annot::testing;

// A dictionary written in PDF syntax.
Dict parse(std::string_view text) {
  // The lexer starts at offset 0 and takes one object. Text that is no dictionary is reported as a
  // failure here and comes back as an empty Dict, so callers can go on without a null check. That
  // report matters in the refusal test, where a mistyped row would otherwise pass as one the
  // builder refused.
  cos::parser::Lexer lexer(cos::parser::as_bytes(text), 0);
  auto object = lexer.object();
  EXPECT_TRUE(object && object->as_dict()) << text;
  return object && object->as_dict() ? *object->as_dict() : Dict{};
}

// The stream is stored encoded, as its /Filter entry shows, so comparisons go through decoded().
// If decoding fails, the failure is recorded and an empty string returned.
std::string content(const cos::Stream& stream) {
  auto plain = stream.decoded();
  EXPECT_TRUE(plain);
  return plain ? std::string(plain->begin(), plain->end()) : std::string();
}

// Keys come out in the dictionary's own iteration order, so comparing this vector checks the order
// of the entries as well as their presence.
std::vector<std::string> keys(const Dict& dict) {
  std::vector<std::string> out;
  for (const auto& [key, value] : dict) out.push_back(key);
  return out;
}

// A refused dictionary records a failure and gives an empty string, so a caller that goes on to
// search the result doesn't dereference an empty stream.
std::string drawn(std::string_view text) {
  const auto stream = build(parse(text));
  EXPECT_TRUE(stream) << text;
  return stream ? content(*stream) : std::string();
}

// clang-format off
struct Golden {
  // The expected /Subtype, which also labels the row's failures.
  const char* kind;
  const char* dict;
  // The whole decoded content, compared byte for byte: operator order, spacing, line ends and
  // rounding to three decimals all count.
  const char* content;
};
// Worked numbers for a few rows. Line: at width 2 an ending measures 3·2 + 6 = 12, so the square
// at 10 10 is "4 4 12 12 re" and the arrow's sides are 12 long. Square: the path is inset by half
// the width, giving 11 11 38 28. FreeText: /RD [40 10 0 0] takes 40 off the left and 10 off the
// top of 120 by 80, leaving "40 0 80 70". Highlight: the quad lists top left, top right, bottom
// left, bottom right, so the last two corners swap to make an outline.
const Golden kGoldens[] = {
    {"Text", "<< /Subtype /Text /Rect [100 680 120 700] /Name /Comment /C [1 1 0] >>",
     "1 1 0 rg\n"
     "0.25 0.25 0.25 RG 0.8 w 1 j 1 J\n"
     "3 18.5 m 17 18.5 l 18.5 18.5 18.5 17 18.5 17 c 18.5 8 l 18.5 6.5 17 6.5 17 6.5 c 9.5 6.5 l 5 2 l 5.5 6.5 l 3 6.5 l 1.5 6.5 1.5 8 1.5 8 c 1.5 17 l 1.5 18.5 3 18.5 3 18.5 c h B\n"
     "4.5 15 m 15.5 15 l 4.5 12.5 m 15.5 12.5 l 4.5 10 m 11.5 10 l S\n"},
    {"FileAttachment", "<< /Subtype /FileAttachment /Rect [10 80 30 100] /Name /Tag /CA 0.5 >>",
     "/GS0 gs\n"
     "0 0.47 0.84 rg\n"
     "0 0.47 0.84 RG\n"
     "1.2 w 1 j 1 J\n"
     "3 10 m 8 15 l 17 15 l 17 5 l 8 5 l h S\n"
     "7.3 10 m 7.3 10.7 6.7 11.3 6 11.3 c 5.3 11.3 4.7 10.7 4.7 10 c 4.7 9.3 5.3 8.7 6 8.7 c 6.7 8.7 7.3 9.3 7.3 10 c f\n"},
    {"Line", "<< /Subtype /Line /Rect [0 0 120 60] /L [10 10 110 50] /LE [/Square /ClosedArrow] /C [0 0 1] /IC [1 0 0] "
     "/BS << /W 2 /S /D /D [4 2] >> /Measure << >> /LVMeasureValue (12.5 mm) >>",
     "0 0 1 RG\n"
     "1 0 0 rg\n"
     "2 w 1 J 1 j\n"
     "[4 2] 0 d\n"
     "10 10 m 110 50 l S\n"
     "[] 0 d\n"
     "4 4 12 12 re h B\n"
     "102.579 40.57 m 110 50 l 98.123 51.711 l h B\n"
     "0 0 1 rg\n"
     "BT /Helv 10 Tf 40.73 48 Td (12.5 mm) Tj ET\n"},
    {"Highlight", "<< /Subtype /Highlight /Rect [10 10 60 30] /QuadPoints [10 30 60 30 10 10 60 10] /C [1 1 0] >>",
     "/GS0 gs\n"
     "1 1 0 rg\n"
     "10 30 m 60 30 l 60 10 l 10 10 l h f\n"},
    {"Underline", "<< /Subtype /Underline /Rect [10 10 60 30] /QuadPoints [10 30 60 30 10 10 60 10] /C [0 0 1] /CA 0.5 >>",
     "/GS0 gs\n"
     "0 0 1 RG\n"
     "1.4 w\n"
     "10 11.6 m 60 11.6 l S\n"},
    {"StrikeOut", "<< /Subtype /StrikeOut /Rect [10 10 60 30] /QuadPoints [10 30 60 30 10 10 60 10] /C [1 0 0] >>",
     "1 0 0 RG\n"
     "1.4 w\n"
     "10 18.4 m 60 18.4 l S\n"},
    {"Squiggly", "<< /Subtype /Squiggly /Rect [10 10 20 30] /QuadPoints [10 30 20 30 10 10 20 10] /C [0 0.5 0] >>",
     "0 0.5 0 RG\n"
     "1 w 1 j\n"
     "10 12.4 m\n"
     "15 10 l\n"
     "20 12.4 l\n"
     "S\n"},
    {"Ink", "<< /Subtype /Ink /Rect [0 0 100 100] /InkList [[10 10] [20 20 30 40] [10 10 50 90 90 10]] /C [0 0 0] "
     "/BS << /W 3 >> >>",
     "0 0 0 RG\n"
     "3 w 1 J 1 j\n"
     "10 10 m\n"
     "10.01 10 l\n"
     "S\n"
     "20 20 m\n"
     "30 40 l\n"
     "S\n"
     "10 10 m\n"
     "16.667 23.333 36.667 90 50 90 c\n"
     "63.333 90 83.333 23.333 90 10 c\n"
     "S\n"},
    {"Stamp", "<< /Subtype /Stamp /Rect [10 10 40 40] /Name /LVCross /C [0 0 1] >>",
     "0 0 1 RG\n"
     "3.6 w 1 J\n"
     "15.4 15.4 m 34.6 34.6 l 15.4 34.6 m 34.6 15.4 l S\n"},
    {"Caret", "<< /Subtype /Caret /Rect [10 10 30 30] >>",
     "0 0.47 0.84 rg\n"
     "10 10 m 18 14 20 25 20 30 c 20 25 22 14 30 10 c h f\n"},
    {"Square", "<< /Subtype /Square /Rect [10 10 50 40] /C [1 0 0] /IC [1 1 0] /BS << /W 2 >> >>",
     "1 1 0 rg\n"
     "1 0 0 RG\n"
     "2 w\n"
     "11 11 38 28 re\n"
     "B\n"},
    {"Circle", "<< /Subtype /Circle /Rect [10 10 50 40] /C [0 0 1] /Border [0 0 0] >>",
     "0 0 1 RG\n"
     "0 w\n"
     "50 25 m\n"
     "50 33.284 41.046 40 30 40 c\n"
     "18.954 40 10 33.284 10 25 c\n"
     "10 16.716 18.954 10 30 10 c\n"
     "41.046 10 50 16.716 50 25 c\n"
     "h\n"
     "n\n"},
    {"Redact", "<< /Subtype /Redact /Rect [10 10 60 30] /QuadPoints [10 30 60 30 10 10 60 10] >>",
     "0.89 0.13 0.13 RG\n"
     "1 w\n"
     "10 30 m 60 30 l 60 10 l 10 10 l h S\n"},
    {"Polygon", "<< /Subtype /Polygon /Rect [0 0 60 60] /Vertices [10 10 50 10 30 50] /C [0 0 1] /IC [0.5 0.5 1] "
     "/BE << /S /C /I 1 >> /BS << /W 0 >> >>",
     "0.5 0.5 1 rg\n"
     "0 0 1 RG\n"
     "0 w 1 J 1 j\n"
     "10 10 m\n"
     "10 1.111 23.333 1.111 23.333 10 c\n"
     "23.333 1.111 36.667 1.111 36.667 10 c\n"
     "36.667 1.111 50 1.111 50 10 c\n"
     "56.667 13.333 51.667 23.333 45 20 c\n"
     "51.667 23.333 46.667 33.333 40 30 c\n"
     "46.667 33.333 41.667 43.333 35 40 c\n"
     "41.667 43.333 36.667 53.333 30 50 c\n"
     "23.333 53.333 18.333 43.333 25 40 c\n"
     "18.333 43.333 13.333 33.333 20 30 c\n"
     "13.333 33.333 8.333 23.333 15 20 c\n"
     "8.333 23.333 3.333 13.333 10 10 c\n"
     "h\n"
     "f\n"},
    {"PolyLine", "<< /Subtype /PolyLine /Rect [0 0 60 60] /Vertices [10 10 30 50 50 10] /LE [/Circle /OpenArrow] "
     "/C [0 0 0] >>",
     "0 0 0 RG\n"
     "1 w 1 J 1 j\n"
     "10 10 m\n"
     "30 50 l\n"
     "50 10 l\n"
     "S\n"
     "[] 0 d\n"
     "0 0 0 rg\n"
     "14.5 10 m\n"
     "14.5 12.485 12.485 14.5 10 14.5 c\n"
     "7.515 14.5 5.5 12.485 5.5 10 c\n"
     "5.5 7.515 7.515 5.5 10 5.5 c\n"
     "12.485 5.5 14.5 7.515 14.5 10 c\n"
     "h\n"
     "B\n"
     "42.489 14.959 m 50 10 l 50.539 18.984 l S\n"},
    {"FreeText", "<< /Subtype /FreeText /Rect [0 0 120 80] /Contents (Callout text here) /DA (0 0 1 rg /Helv 10 Tf) "
     "/C [1 1 0.8] /BS << /W 1 >> /CL [5 5 20 40 40 40] /RD [40 10 0 0] /LE /OpenArrow /Q 1 >>",
     "0 0 1 RG\n"
     "1 1 0.8 rg\n"
     "1 w 1 J 1 j\n"
     "5 5 m\n"
     "20 40 l\n"
     "40 40 l\n"
     "S\n"
     "3.934 13.937 m 5 5 l 12.206 10.391 l S\n"
     "1 1 0.8 rg\n"
     "40 0 80 70 re f\n"
     "0 0 1 RG\n"
     "1 w\n"
     "40.5 0.5 79 69 re S\n"
     "[] 0 d\n"
     "40 0 80 70 re W n\n"
     "BT\n"
     "/Helv 10 Tf\n"
     "0 0 1 rg\n"
     "1 0 0 1 54.085 58 Tm (Callout text) Tj\n"
     "1 0 0 1 69.995 46 Tm (here) Tj\n"
     "ET\n"},
};
// clang-format on

TEST(Build, GoldenContentOfEveryKind) {
  // Pins the size of the table, so a row that is dropped or added has to be accounted for here.
  ASSERT_EQ(std::size(kGoldens), 16u);
  for (const Golden& g : kGoldens) {
    const Dict dict = parse(g.dict);
    // Checks the label against the dictionary, since the failures below name the row by g.kind
    // alone.
    EXPECT_EQ(dict.name("Subtype"), g.kind);
    const auto stream = build(dict);
    // ASSERT rather than EXPECT, because the next lines dereference the stream.
    ASSERT_TRUE(stream) << g.kind;
    EXPECT_EQ(content(*stream), g.content) << g.kind;
    // The exact list also shows that none of these forms carries a /Matrix; turned ones append it
    // after /Filter.
    EXPECT_EQ(keys(stream->dict),
              (std::vector<std::string>{"Type", "Subtype", "FormType", "BBox", "Resources", "Filter"}))
        << g.kind;
  }
}

// Several rows sit one step away from something that is drawn elsewhere in these tests. A Line
// with /Measure is drawn once it has /LVMeasureValue, a cloudy /BE is drawn on a Polygon but not
// on a Square, and a Stamp named Approved is drawn when /LVStamp is true. The /QuadPoints rows
// hold 12 numbers, one whole quad of 8 and 4 left over, and the whole quad is not drawn by itself.
TEST(Build, NothingForWhatCannotBeDrawn) {
  const char* const kRefused[] = {
      // A measurement is redrawn only with its caption.
      "<< /Subtype /Line /Rect [0 0 10 10] /L [0 0 10 10] /C [0 0 0] /Measure << >> >>",
      "<< /Subtype /Square /Rect [0 0 10 10] /BE << /S /C >> >>",
      "<< /Subtype /Highlight /Rect [0 0 10 10] /QuadPoints [0 10 10 10 0 0 10 0 1 2 3 4] /C [1 1 0] >>",
      "<< /Subtype /Underline /Rect [0 0 10 10] /QuadPoints [0 10 10 10 0 0 10 0 1 2 3 4] /C [1 1 0] >>",
      "<< /Subtype /StrikeOut /Rect [0 0 10 10] /QuadPoints [0 10 10 10 0 0 10 0 1 2 3 4] /C [1 1 0] >>",
      "<< /Subtype /Squiggly /Rect [0 0 10 10] /QuadPoints [0 10 10 10 0 0 10 0 1 2 3 4] /C [1 1 0] >>",
      "<< /Subtype /Square /Rect [0 0 10 10] /C [1 0] >>",
      "<< /Subtype /Caret /Rect [0 0 10 10] /C (red) >>",
      "<< /Subtype /Line /Rect [0 0 10 10] /L [0 0 10 10] /C [0 0 0] /LE [/OpenArrow] >>",
      "<< /Subtype /Line /Rect [0 0 10 10] /L [0 0 10 10] /C [0 0 0] /LE [/OpenArrow /Spiral] >>",
      "<< /Subtype /PolyLine /Rect [0 0 10 10] /Vertices [0 0 10 10] /C [0 0 0] /LE /OpenArrow >>",
      "<< /Subtype /FreeText /Rect [0 0 100 50] /CL [0 0 10 10] /DA (0 g /Helv 12 Tf) >>",
      "<< /Subtype /FreeText /Rect [0 0 100 50] /CL [0 0 10 10] /RD [20 0 0 0] /LE [/OpenArrow] >>",
      "<< /Subtype /Popup /Rect [0 0 10 10] >>",
      "<< /Subtype /Link /Rect [0 0 10 10] >>",
      "<< /Subtype /Stamp /Rect [0 0 10 10] /Name /Approved >>",
      "<< /Subtype /Ink /Rect [0 0 10 10] /C [0 0 0] /InkList [[0 0 1 1] 5] >>",
      "<< /Rect [0 0 10 10] >>",
      "<< /Subtype /Text /Rect [0 0 10] >>",
  };
  for (const char* text : kRefused) EXPECT_FALSE(build(parse(text))) << text;
}

// A run over many notes draws each look once under its key: two
// dictionaries with one key must draw alike, and notes told apart only by
// what is not drawn (place, text, author) share a key.
TEST(Build, IconKeysAreEqualOnlyWhereTheDrawingsAre) {
  // The first two differ just in place, text, author, name and date. The others change the look,
  // the kind or the validity of an entry, and include dictionaries the builder refuses, such as a
  // /Rect of three numbers.
  const char* const kIcons[] = {
      "<< /Subtype /Text /Rect [20 30 20 30] /C [1 1 0] /Name /Comment /Contents (one) /T (A) /NM (c1) >>",
      "<< /Subtype /Text /Rect [400 700 420 720] /C [1 1 0] /Name /Comment /Contents (two) /T (B) /M (D:2026) >>",
      "<< /Subtype /Text /Rect [20 30 20 30] /C [0 0 1] /Name /Comment >>",
      "<< /Subtype /Text /Rect [20 30 20 30] /C [1 1 0] /Name /Key >>",
      "<< /Subtype /Text /Rect [20 30 20 30] /C [1 1 0] /Name /Comment /CA 0.5 >>",
      "<< /Subtype /Text /Rect [20 30 20 30] /C [1 1 0] /Name /Comment /BE << /S /C >> >>",
      "<< /Subtype /Text /Rect [20 30 20 30] /C [1 1 0] /Name /Comment /Measure << >> >>",
      "<< /Subtype /Text /Rect [20 30 20] /C [1 1 0] /Name /Comment >>",
      "<< /Subtype /Text /Rect [20 30 20 30] /C [1 0] /Name /Comment >>",
      "<< /Subtype /Text /Rect [20 30 20 30] >>",
      "<< /Subtype /FileAttachment /Rect [20 30 20 30] /C [1 1 0] /Name /Comment >>",
      "<< /Subtype /FileAttachment /Rect [20 30 20 30] /Name /Paperclip >>",
  };
  // Joins the form's dictionary and its stored bytes, so a difference in either shows. A refusal
  // becomes "none", which makes a drawn and a refused dictionary under one key fail the
  // comparison.
  const auto written = [](const Dict& dict) {
    const auto stream = build(dict);
    return stream ? cos::writer::to_pdf(Object(*stream)) + std::string(stream->data.view()) : std::string("none");
  };
  // Compares all 12 × 12 ordered pairs, each dictionary with itself included.
  for (const char* a : kIcons) {
    for (const char* b : kIcons) {
      const Dict da = parse(a), db = parse(b);
      const auto ka = build_key(da), kb = build_key(db);
      ASSERT_TRUE(ka && kb) << a;
      // The check runs one way: equal keys must mean equal drawings, while different keys may
      // still draw alike, which merely loses a chance to share.
      if (*ka == *kb) {
        EXPECT_EQ(written(da), written(db)) << a << "\n" << b;
      }
    }
  }
  // Without this, a key unique to each dictionary would pass the loop above and nothing would be
  // shared.
  EXPECT_EQ(build_key(parse(kIcons[0])), build_key(parse(kIcons[1])));
  // Kinds other than the two icons here get no key, so they are not looked up by one. A name of
  // 2,000 characters gets none either, although its kind is Text.
  EXPECT_FALSE(build_key(parse("<< /Subtype /Square /Rect [0 0 10 10] /C [0 0 0] >>")));
  EXPECT_FALSE(build_key(parse("<< /Subtype /FreeText /Rect [0 0 100 50] /Contents (x) >>")));
  EXPECT_FALSE(build_key(parse("<< /Subtype /Text /Rect [0 0 0 0] /Name /" + std::string(2000, 'N') + " >>")));
}

TEST(Build, HighlightIsAlwaysMultiplied) {
  // /CA 1 is full opacity, at which the StrikeOut golden, having no /CA, selects no graphics
  // state. The highlight still selects /GS0, because that is where its blend mode sits.
  const auto stream =
      build(parse("<< /Subtype /Highlight /Rect [0 0 10 10] /QuadPoints [0 10 10 10 0 0 10 0] "
                  "/C [1 1 0] /CA 1 >>"));
  ASSERT_TRUE(stream);
  EXPECT_TRUE(content(*stream).starts_with("/GS0 gs\n"));
  const Dict& resources = *stream->dict.get("Resources")->as_dict();
  // The whole resource is compared. /CA is the opacity of strokes and /ca that of fills, and both
  // are written even at 1.
  EXPECT_EQ(*resources.get("ExtGState"), Object(Dict{{"GS0", Dict{{"Type", Object::name("ExtGState")},
                                                                  {"BM", Object::name("Multiply")},
                                                                  {"CA", Object(1.0)},
                                                                  {"ca", Object(1.0)}}}}));
}

TEST(Build, BoxIsTheNormalisedRectangle) {
  // The corners come in reversed, 100 before 50 and 200 before 150; the box must list the smaller
  // x and y first.
  const auto stream = build(parse("<< /Subtype /Square /Rect [100 200 50 150] /C [0 0 0] >>"));
  ASSERT_TRUE(stream);
  EXPECT_EQ(nums(stream->dict, "BBox"), (std::vector<double>{50, 150, 100, 200}));
}

TEST(Build, CaptionsOfAtMost256Characters) {
  // The string ends inside an open parenthesis, so each use below supplies the caption and closes
  // both string and dictionary.
  const std::string line = "<< /Subtype /Line /Rect [0 0 100 40] /L [0 20 100 20] /C [0 0 0] /LVMeasureValue (";
  const std::string short_caption = drawn(line + "2 m) >>");
  EXPECT_NE(short_caption.find("Td (2 m) Tj ET\n"), std::string::npos);
  // A caption of 300 characters is over the limit. The line itself is still drawn, but without a
  // text block and without a font in its resources.
  const auto long_one = build(parse(line + std::string(300, 'x') + ") >>"));
  ASSERT_TRUE(long_one);
  EXPECT_EQ(content(*long_one).find("BT"), std::string::npos);
  EXPECT_FALSE(long_one->dict.get("Resources")->as_dict()->contains("Font"));
}

// The Tm lines of a text box's content.
std::vector<std::string> placed_lines(const std::string& text) {
  // Keeps the lines that place text with a Tm operator, leaving out the frame, the font and the
  // colour, so the tests below compare positions and words alone.
  std::vector<std::string> out;
  for (const std::string& l : lines(text)) {
    if (l.find(" Tm ") != std::string::npos) out.push_back(l);
  }
  return out;
}

TEST(Build, TextBoxLinesAndAlignment) {
  // 20 high: the first baseline 12.8 below the top, the second 27.2 (still
  // above the bottom less one size), the third not written.
  EXPECT_EQ(placed_lines(drawn("<< /Subtype /FreeText /Rect [0 0 200 20] /Contents (one\ntwo\nthree) >>")),
            (std::vector<std::string>{"1 0 0 1 2 7.2 Tm (one) Tj", "1 0 0 1 2 -7.2 Tm (two) Tj"}));
  // Left open so that each case can append its own entries. With size 10 in a box 40 high the
  // baseline lies 11 below the top, at 29.
  const std::string box = "<< /Subtype /FreeText /Rect [0 0 100 40] /Contents (ab) /DA (/Helv 10 Tf) ";
  const double width = fonts::helvetica_width("ab", 10);
  // A real 2.0 counts as the integer 2, right aligned: the text ends 2 short of the right edge, at
  // 98, so it starts at 98 less its width. A value outside the known ones, 5 below, falls back to
  // the left margin at 2.
  EXPECT_EQ(placed_lines(drawn(box + "/Q 2.0 >>")),
            (std::vector<std::string>{"1 0 0 1 " + n(98 - width) + " 29 Tm (ab) Tj"}));
  EXPECT_EQ(placed_lines(drawn(box + "/Q 5 >>")), (std::vector<std::string>{"1 0 0 1 2 29 Tm (ab) Tj"}));
  // The font is there after the transparency.
  const auto faded = build(parse(box + "/CA 0.5 >>"));
  ASSERT_TRUE(faded);
  EXPECT_EQ(keys(*faded->dict.get("Resources")->as_dict()), (std::vector<std::string>{"ExtGState", "Font"}));
}

TEST(Build, StampsWithoutColourTakeTheirKinds) {
  // Ends in a bare slash, so each case appends the stamp's name. The first three get a colour from
  // that name; the last has a /C of its own, which is used instead.
  const std::string stamp = "<< /Subtype /Stamp /Rect [0 0 100 30] /LVStamp true /Name /";
  EXPECT_NE(drawn(stamp + "Approved >>").find("0.13 0.55 0.13 RG\n"), std::string::npos);
  EXPECT_NE(drawn(stamp + "LVVoid >>").find("0.8 0.1 0.1 RG\n"), std::string::npos);
  EXPECT_NE(drawn(stamp + "LVSignHere >>").find("0.85 0.35 0.05 RG\n"), std::string::npos);
  EXPECT_NE(drawn(stamp + "Draft /C [0 0 0] >>").find("0 0 0 RG\n"), std::string::npos);
}

TEST(Build, TurnedPicture) {
  // 450 degrees is a full turn and a quarter, so it must give the matrix of 90. The picture is a
  // reference that build, given just the dictionary, cannot follow; the content merely names it
  // /Pic and scales the unit square to the 40 by 20 rectangle.
  const auto stream =
      build(parse("<< /Subtype /Stamp /Rect [10 10 50 30] /LVPicture 7 0 R /LVPictureImage true "
                  "/LVPictureRotate 450 >>"));
  ASSERT_TRUE(stream);
  EXPECT_EQ(content(*stream), "q 40 0 0 20 10 10 cm /Pic Do Q\n");
  EXPECT_EQ(keys(stream->dict),
            (std::vector<std::string>{"Type", "Subtype", "FormType", "BBox", "Resources", "Filter", "Matrix"}));
  EXPECT_EQ(nums(stream->dict, "Matrix"), (std::vector<double>{0, 1, -1, 0, 0, 0}));
}

// A turned text box is laid out in its rectangle as its text stands and
// turned into it; a callout's /Rotate turns nothing.
TEST(Build, TurnedTextBox) {
  // The rectangle is 30 wide and 200 high. A quarter turn swaps the sides to 200 by 30 and moves
  // the box to the origin, a half turn keeps the sides but also starts at the origin, and 45,
  // being no quarter turn, is treated like 0.
  const std::string box = "<< /Subtype /FreeText /Rect [100 100 130 300] /DA (0 g /Helv 10 Tf) /Contents (Upright) ";
  const struct {
    int rotate;
    std::vector<double> matrix;  // empty: none
    std::vector<double> bbox;
  } cases[] = {
      {0, {}, {100, 100, 130, 300}},
      {90, {0, 1, -1, 0, 0, 0}, {0, 0, 200, 30}},
      {180, {-1, 0, 0, -1, 0, 0}, {0, 0, 30, 200}},
      {270, {0, -1, 1, 0, 0, 0}, {0, 0, 200, 30}},
      {45, {}, {100, 100, 130, 300}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rotate);
    const auto stream = build(parse(box + "/Rotate " + std::to_string(c.rotate) + " >>"));
    ASSERT_TRUE(stream);
    // A form without /Matrix gives an empty vector here, which is how the table writes "none".
    EXPECT_EQ(nums(stream->dict, "Matrix").value_or(std::vector<double>{}), c.matrix);
    EXPECT_EQ(nums(stream->dict, "BBox"), c.bbox);
    // Turned a quarter, the frame is 200 wide and holds the word on one
    // line; upright it is 30 wide and breaks it.
    EXPECT_EQ(content(*stream).find("(Upright) Tj") != std::string::npos, c.rotate == 90 || c.rotate == 270);
  }
  const auto callout =
      build(parse("<< /Subtype /FreeText /Rect [0 0 120 80] /Contents (x) /DA (0 g /Helv 10 Tf) /CL [5 5 20 40 40 40] "
                  "/RD [40 10 0 0] /Rotate 90 >>"));
  ASSERT_TRUE(callout);
  EXPECT_FALSE(callout->dict.contains("Matrix"));
}

TEST(Build, HugeCloudsAndSquigglesAreRefusedAtOnce) {
  // 200 edges of 10^6, each capped at 10,000 arcs: 2,000,000 arcs in all.
  std::string vertices;
  // The outline runs along y = 0 to x = 99,000,000 and back along y = 1,000,000. That makes 99
  // edges each way plus the two short sides, 200 in all.
  for (int i = 0; i < 100; ++i) vertices += std::to_string(i * 1'000'000) + " 0 ";
  for (int i = 99; i >= 0; --i) vertices += std::to_string(i * 1'000'000) + " 1000000 ";
  EXPECT_FALSE(
      build(parse("<< /Subtype /Polygon /Rect [0 0 1 1] /BE << /S /C >> /C [0 0 0] /Vertices [" + vertices + "] >>")));
  // 101 quads of 10,000 steps each.
  std::string quads;
  // At 10,000 steps a quad, 101 quads come to 1,010,000 steps and are refused, while the 100
  // further down come to 1,000,000 and are drawn. The pair holds the limit from both sides.
  for (int i = 0; i < 101; ++i) quads += "0 1 100000 1 0 0 100000 0 ";
  EXPECT_FALSE(build(parse("<< /Subtype /Squiggly /Rect [0 0 1 1] /C [0 0 0] /QuadPoints [" + quads + "] >>")));
  // 100 such quads are drawn.
  quads.clear();
  for (int i = 0; i < 100; ++i) quads += "0 1 100000 1 0 0 100000 0 ";
  EXPECT_TRUE(build(parse("<< /Subtype /Squiggly /Rect [0 0 1 1] /C [0 0 0] /QuadPoints [" + quads + "] >>")));
}

TEST(Build, NumbersTooLargeNeverBecomeWords) {
  // About 10^400, beyond the largest double (near 1.8 · 10^308), so a plain conversion would
  // overflow to infinity. PDF has no token for infinity or NaN, and printing either would put a
  // stray word into the file.
  const std::string huge = "1" + std::string(400, '0') + ".5";
  for (const std::string& text :
       {"<< /Subtype /Ink /Rect [0 0 " + huge + " 100] /C [0 0 0] /InkList [[1 1 " + huge + " 5 7 8]] >>",
        "<< /Subtype /FreeText /Rect [-" + huge + " 0 100 " + huge + "] /Contents (x) >>",
        "<< /Subtype /Polygon /Rect [0 0 100 100] /C [0 0 0] /BE << /S /C >> /Vertices [0 0 100 0 50 " + huge +
            "] >>"}) {
    const auto stream = build(parse(text));
    // Refusing such input is an accepted answer; what is checked is that a form which does come
    // back holds proper numbers.
    if (!stream) continue;
    // The content and the form's dictionary as the writer puts them.
    const std::string written = content(*stream) + cos::writer::to_pdf(Object(stream->dict));
    for (const char* word : {"inf", "nan"}) EXPECT_EQ(written.find(word), std::string::npos) << text;
    EXPECT_EQ(cos::testing::long_number_tokens(content(*stream)), std::vector<std::string>{}) << text;
  }
}

TEST(Build, HostileWidthsAndPlacesGiveShortNumbers) {
  // Widths of 1e300 and places of 1e30, written as integer tokens a reader
  // takes as reals: every kind still draws with numbers of a few digits.
  const std::string width = "1" + std::string(300, '0');
  const std::string far = "1" + std::string(30, '0');
  const std::string look = " /C [0 0 0] /IC [1 0 0] /BS << /W " + width + " >> ";
  for (const Golden& g : kGoldens) {
    Dict dict = parse(g.dict);
    Dict hostile = parse("<< /Rect [0 0 " + far + " " + far + "] " + look + ">>");
    // Replaces /Rect, /C, /IC and /BS in each golden dictionary and leaves the rest, so points
    // such as /Vertices or /QuadPoints keep their ordinary values beside the huge box and border
    // width.
    for (const auto& [key, value] : hostile) dict.set(key, value);
    const auto stream = build(dict);
    if (!stream) continue;
    EXPECT_EQ(cos::testing::long_number_tokens(content(*stream)), std::vector<std::string>{}) << g.kind;
    EXPECT_NO_THROW(cos::writer::to_pdf(Object(stream->dict))) << g.kind;
  }
}

}  // namespace
}  // namespace tavrel::annot::appearance
