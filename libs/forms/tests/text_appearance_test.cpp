// The normal appearances of text fields, combo boxes and list boxes: the
// shown text, the font chosen from the form's resources, sizes, layouts and
// the stream around them.
#include <gtest/gtest.h>

#include <regex>

#include "cos/writer.h"
#include "fonts/standard.h"
#include "fonts/written.h"
#include "forms/appearance.h"
#include "forms/listing.h"
#include "forms/look.h"
#include "forms_fixture.h"

namespace tavrel::forms {
namespace {

using testing::Doc;

// The form's resource fonts: F1 Helvetica, Zapf ZapfDingbats, Cour Courier,
// TiRo Times, Sym a Type3 font.
constexpr const char* kResources =
    "/DR << /Font << /F1 40 0 R /Zapf 41 0 R /Cour 42 0 R /TiRo 43 0 R /Sym 44 0 R >> >>";

// One field "f" (object 20) of the given entries with one widget (object 10).
Doc field(const std::string& entries, const std::string& rect, const std::string& widget = "",
          const std::string& form = kResources) {
  Doc d;
  d.pages({"/Annots [10 0 R]"});
  d.form("/Fields [20 0 R] " + form)
      .obj(20, "<< /T (f) " + entries + " /Kids [10 0 R] >>")
      .obj(10, "<< /Subtype /Widget /Parent 20 0 R /Rect " + rect + " " + widget + " >>")
      .obj(40, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
      .obj(41, "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>")
      .obj(42, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>")
      .obj(43, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>")
      .obj(44, "<< /Type /Font /Subtype /Type3 >>");
  return d;
}

struct Drawn {
  std::string content;
  cos::Dict dict;

  // The shown strings of the text lines, in order.
  std::vector<std::string> shown() const {
    std::vector<std::string> out;
    static const std::regex line(R"(Tm \((.*)\) Tj)");
    for (std::sregex_iterator it(content.begin(), content.end(), line), end; it != end; ++it) out.push_back((*it)[1]);
    return out;
  }
  // The "… Tf" line.
  std::string font_line() const {
    static const std::regex tf(R"(\n(/\S+ \S+ Tf)\n)");
    std::smatch m;
    return std::regex_search(content, m, tf) ? m[1].str() : "";
  }
};

Drawn draw(const Doc& d, std::optional<std::vector<std::string>> values = std::nullopt, bool apply_format = true) {
  const std::vector<Field> all = fields(d.doc);
  const Field& f = all.at(0);
  const cos::Object stream =
      appearance::field_appearance_as(d.doc, f, f.widgets.at(0), values.value_or(f.value), apply_format);
  const auto data = stream.as_stream()->decoded();
  return {data ? std::string(data->begin(), data->end()) : "", stream.as_stream()->dict};
}

TEST(AppearanceText, TheWorkedSingleLine) {
  const Doc d = field("/FT /Tx /DA (/Helv 0 Tf 0 g) /V (Hi)", "[10 10 130 30]", "/MK << /BC [0 0 0] >>", "");
  const Drawn drawn = draw(d);
  EXPECT_EQ(drawn.content,
            "0 0 0 RG\n1 w\n0.5 0.5 119 19 re S\n[] 0 d\n/Tx BMC\nq\n1 1 118 18 re W n\nBT\n/Helv 12 Tf\n0 g\n"
            "1 0 0 1 3 6.934 Tm (Hi) Tj\nET\nQ\nEMC\n");
  EXPECT_EQ(cos::writer::to_pdf(cos::Object(drawn.dict)),
            "<</Type /XObject/Subtype /Form/BBox [0.0 0.0 120.0 20.0]/Resources <</Font <</Helv <</Type /Font/Subtype "
            "/Type1/BaseFont /Helvetica/Encoding /WinAnsiEncoding>>>>>>/Filter /FlateDecode>>");
}

TEST(AppearanceText, ShownText) {
  struct Case {
    const char* entries;
    std::vector<std::string> values;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {"/FT /Tx /Ff 8192", {"abc"}, {"***"}},
      {"/FT /Tx /Ff 8192", {"\xC3\xA9t\xC3\xA9"}, {"***"}},
      // A password field with the comb bit is not a comb.
      {"/FT /Tx /Ff 16785408 /MaxLen 5", {"abc"}, {"***"}},
      {"/FT /Ch /Ff 131072 /Opt [[(1) (One)] [(2) (Two)] [(3) ()]]", {"1", "2"}, {"One, Two"}},
      {"/FT /Ch /Ff 131072 /Opt [[(1) (One)] [(3) ()]]", {"4", "3", "1"}, {"4, , One"}},
      {"/FT /Tx", {}, {""}},
      {"/FT /Tx", {"a", "b"}, {"a"}},
      // A comb of five cells shows the first five characters, one a cell.
      {"/FT /Tx /Ff 16777216 /MaxLen 5", {"abcdefg"}, {"a", "b", "c", "d", "e"}},
      // The native format applies to one value.
      {"/FT /Tx /AA << /F << /S /JavaScript /JS (AFNumber_Format\\(2, 0, 0, 0, \"\", true\\);) >> >>",
       {"1234.5"},
       {"1,234.50"}},
      // Characters outside WinAnsiEncoding become "?" in the built-in font.
      {"/FT /Tx", {"a\xE2\x82\xAC\xE4\xB8\x80"}, {"a\x80?"}},
  };
  for (const Case& c : cases) {
    const Doc d = field(c.entries, "[0 0 200 20]");
    EXPECT_EQ(draw(d, c.values).shown(), c.shown) << c.entries;
  }
  // Without the flag the format is not applied.
  const Doc formatted = field(
      "/FT /Tx /AA << /F << /S /JavaScript /JS (AFNumber_Format\\(2, 0, 0, 0, \"\", true\\);) >> >>", "[0 0 200 20]");
  EXPECT_EQ(draw(formatted, std::vector<std::string>{"1234.5"}, false).shown(), std::vector<std::string>{"1234.5"});
}

TEST(AppearanceText, FontChoice) {
  struct Case {
    const char* da;
    const char* value;
    const char* font_line;
    const char* resource;
  };
  const Case cases[] = {
      {"/F1 10 Tf 0 g", "x", "/F1 10 Tf", "40 0 R"},
      {"/Cour 10 Tf 0 g", "x", "/Cour 10 Tf", "42 0 R"},
      // A font /DR does not hold, a symbol font, an unusable subtype.
      {"/Missing 10 Tf 0 g", "x", "/Helv 10 Tf",
       "<</Type /Font/Subtype /Type1/BaseFont /Helvetica/Encoding "
       "/WinAnsiEncoding>>"},
      {"/Zapf 10 Tf 0 g", "4", "/Helv 10 Tf", nullptr},
      {"/Sym 10 Tf 0 g", "x", "/Helv 10 Tf", nullptr},
      // A character the resource font cannot encode.
      {"/F1 10 Tf 0 g", "a\xE4\xB8\x80", "/Helv 10 Tf", nullptr},
  };
  for (const Case& c : cases) {
    const Doc d = field(std::string("/FT /Tx /DA (") + c.da + ") /V (" + c.value + ")", "[0 0 200 20]");
    const Drawn drawn = draw(d);
    EXPECT_EQ(drawn.font_line(), c.font_line) << c.da;
    const cos::Object* font = drawn.dict.get("Resources")->as_dict()->get("Font");
    ASSERT_EQ(font->as_dict()->size(), 1u);
    if (c.resource) {
      EXPECT_EQ(cos::writer::to_pdf(font->as_dict()->entries()[0].second), c.resource) << c.da;
    }
  }
  const Doc unencodable = field("/FT /Tx /DA (/F1 10 Tf 0 g) /V <FEFF00614E00>", "[0 0 200 20]");
  EXPECT_EQ(draw(unencodable).shown(), std::vector<std::string>{"a?"});
}

TEST(AppearanceText, Sizes) {
  struct Case {
    const char* entries;
    const char* rect;
    const char* font_line;
  };
  const Case cases[] = {
      // A box 8 high: the smallest automatic size, not a negative one.
      {"/FT /Tx /DA (/Helv 0 Tf 0 g) /V (x)", "[0 0 100 8]", "/Helv 4 Tf"},
      {"/FT /Tx /DA (/Helv 0 Tf 0 g) /V (x)", "[0 0 100 12]", "/Helv 6.957 Tf"},
      // Too wide at 12: shrunk to fit the padded width (4 × 260 / 1000 × s = 96).
      {"/FT /Tx /DA (/Helv 0 Tf 0 g) /V (iiii)", "[0 0 100 30]", "/Helv 12 Tf"},
      {"/FT /Tx /DA (/Helv 0 Tf 0 g) /V (WWWWWWWWWWWWWWWWWWWW)", "[0 0 100 30]", "/Helv 5.085 Tf"},
      // A fixed size stays.
      {"/FT /Tx /DA (/Helv 30 Tf 0 g) /V (WWWWWWWWWWWWWWWWWWWW)", "[0 0 100 30]", "/Helv 30 Tf"},
      // A comb is not shrunk to its text.
      {"/FT /Tx /Ff 16777216 /MaxLen 3 /DA (/Helv 0 Tf 0 g) /V (WWWWWWWWWW)", "[0 0 30 30]", "/Helv 12 Tf"},
      // A list box without a size draws at 12.
      {"/FT /Ch /Opt [(a)] /DA (/Helv 0 Tf 0 g)", "[0 0 100 100]", "/Helv 12 Tf"},
  };
  for (const Case& c : cases) EXPECT_EQ(draw(field(c.entries, c.rect)).font_line(), c.font_line) << c.entries;
}

TEST(AppearanceText, Layouts) {
  // Alignment from the widget's /Q over the field's.
  const Doc right = field("/FT /Tx /Q 1 /DA (/Helv 10 Tf 0 g) /V (ab)", "[0 0 100 20]", "/Q 2");
  EXPECT_NE(draw(right).content.find("1 0 0 1 86.88 7.445 Tm (ab) Tj"), std::string::npos) << draw(right).content;
  const Doc centred = field("/FT /Tx /Q 1 /DA (/Helv 10 Tf 0 g) /V (ab)", "[0 0 100 20]");
  EXPECT_NE(draw(centred).content.find("1 0 0 1 44.44 7.445 Tm (ab) Tj"), std::string::npos);

  // A comb places each character in the middle of its cell.
  const Doc comb = field("/FT /Tx /Ff 16777216 /MaxLen 2 /DA (/Helv 10 Tf 0 g) /V (ab)", "[0 0 40 20]");
  EXPECT_NE(draw(comb).content.find("1 0 0 1 7.22 7.445 Tm (a) Tj\n1 0 0 1 27.22 7.445 Tm (b) Tj\n"),
            std::string::npos);

  // A multiline text that cannot fit even at 4 is drawn at 4, and the lines
  // far below the box are dropped.
  std::string words;
  for (int i = 0; i < 60; ++i) words += "word ";
  const Doc multiline = field("/FT /Tx /Ff 4096 /DA (/Helv 0 Tf 0 g) /V (" + words + ")", "[0 0 40 20]");
  const Drawn wrapped = draw(multiline);
  EXPECT_EQ(wrapped.font_line(), "/Helv 4 Tf");
  const auto lines = wrapped.shown();
  ASSERT_FALSE(lines.empty());
  // Baselines from 20 - 2 - 3.4 = 14.6 down by 4.6 while at least -4.
  EXPECT_EQ(lines.size(), 5u);
  EXPECT_NE(wrapped.content.find("1 0 0 1 2 14.6 Tm"), std::string::npos);
  EXPECT_NE(wrapped.content.find("1 0 0 1 2 -3.8 Tm"), std::string::npos);
  EXPECT_LT(lines.size(), fonts::wrap(words, 4, 36).size());

  // Lines that fit shrink the size until they do.
  const Doc two_lines = field("/FT /Tx /Ff 4096 /DA (/Helv 0 Tf 0 g) /V (one\\ntwo\\nthree)", "[0 0 100 30]");
  const Drawn fitted = draw(two_lines);
  EXPECT_EQ(fitted.font_line(), "/Helv 7.5 Tf");
  EXPECT_EQ(fitted.shown(), (std::vector<std::string>{"one", "two", "three"}));
}

TEST(AppearanceText, ListBoxes) {
  const char* options = "/FT /Ch /Opt [[(a) (Alpha)] [(b) (Beta)] [(c) (Gamma)]] /DA (/Helv 10 Tf 0 g) /V (b)";
  const Doc list = field(options, "[0 0 100 30]", "/MK << /BC [0] >>");
  const Drawn drawn = draw(list);
  // Rows of 11.5 from the top (30 - 3) while they start inside the box, the
  // chosen one highlighted.
  EXPECT_EQ(drawn.shown(), (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_NE(drawn.content.find("[] 0 d\n0.6 0.75 0.86 rg\n1 4 98 11.5 re f\n/Tx BMC\n"), std::string::npos);
  EXPECT_NE(drawn.content.find("1 0 0 1 3 18 Tm (Alpha) Tj\n1 0 0 1 3 6.5 Tm (Beta) Tj\n"), std::string::npos);

  // The top index: from the second row on; past the end only the frame;
  // a negative one counts as 0.
  EXPECT_EQ(draw(field(options, "[0 0 100 30]", "/TI 1")).shown(), (std::vector<std::string>{"Beta", "Gamma"}));
  const Drawn past = draw(field(options, "[0 0 100 30]", "/TI 7 /MK << /BC [0] >>"));
  EXPECT_TRUE(past.shown().empty());
  EXPECT_EQ(past.content,
            "0 G\n1 w\n0.5 0.5 99 29 re S\n[] 0 d\n/Tx BMC\nq\n1 1 98 28 re W n\nBT\n/Helv 10 Tf\n0 g\nET\nQ\nEMC\n");
  EXPECT_EQ(draw(field(options, "[0 0 100 30]", "/TI -2")).shown(), (std::vector<std::string>{"Alpha", "Beta"}));
}

TEST(AppearanceText, RotatedWidget) {
  const Doc d = field("/FT /Tx /DA (/Helv 10 Tf 0 g) /V (x)", "[0 0 100 20]", "/MK << /R 90 >>");
  const Drawn drawn = draw(d);
  EXPECT_EQ(cos::writer::to_pdf(*drawn.dict.get("BBox")), "[0.0 0.0 20.0 100.0]");
  EXPECT_EQ(cos::writer::to_pdf(*drawn.dict.get("Matrix")), "[0.0 1.0 -1.0 0.0 100.0 0.0]");
  EXPECT_NE(drawn.content.find("0 0 20 100 re W n"), std::string::npos);
}

// Resource fonts are measured with their own widths: a standard font without
// /Widths with the standard face's, a font with /Widths with those.
TEST(AppearanceText, ResourceFontsMeasuredWithTheirOwnWidths) {
  const std::string value = "illicit fill 1111";
  // Courier: every character 600 wide; shrunk so that the text fills the
  // padded width 96 exactly.
  const Doc courier = field("/FT /Tx /DA (/Cour 0 Tf 0 g) /V (" + value + ")", "[0 0 100 30]");
  const double size = 12 * 96 / fonts::standard_width(fonts::StandardFace::Courier, value, 12);
  EXPECT_EQ(draw(courier).font_line(), "/Cour " + appearance::n(size) + " Tf");
  EXPECT_NEAR(size * 0.6 * static_cast<double>(value.size()), 96, 1e-9);

  // Centred Times: the text's middle is the box's middle.
  const Doc times = field("/FT /Tx /Q 1 /DA (/TiRo 10 Tf 0 g) /V (HAVANA)", "[0 0 100 20]");
  const double tw = fonts::standard_width(fonts::StandardFace::TimesRoman, "HAVANA", 10);
  EXPECT_NE(draw(times).content.find("1 0 0 1 " + appearance::n(50 - tw / 2) + " "), std::string::npos);

  // A font with /Widths: each code its own width.
  Doc widths =
      field("/FT /Tx /Q 2 /DA (/W1 10 Tf 0 g) /V (ab)", "[0 0 100 20]", "", "/DR << /Font << /W1 45 0 R >> >>");
  widths.obj(45,
             "<< /Type /Font /Subtype /TrueType /BaseFont /Narrow /FirstChar 97 /LastChar 98 /Widths [100 300] "
             "/Encoding /WinAnsiEncoding >>");
  EXPECT_NE(draw(widths).content.find("1 0 0 1 94 7.445 Tm (ab) Tj"), std::string::npos) << draw(widths).content;
}

}  // namespace
}  // namespace tavrel::forms
