// The shared small things: formats by extension, error texts, XML escaping
// and the numbers of the comment writer.
#include <gtest/gtest.h>

#include <cmath>

#include "xfdf/data.h"

namespace tavrel::xfdf {
namespace {

// Matching ignores case but takes the whole extension without its dot, so "xfd" and ".xfdf" both
// give nullopt.
TEST(Data, FormatFromExtension) {
  const struct {
    const char* extension;
    std::optional<Format> format;
  } cases[] = {
      {"xfdf", Format::Xfdf},  {"XFDF", Format::Xfdf}, {"fdf", Format::Fdf},  {"xml", Format::Xml},
      {"Csv", Format::Csv},    {"TXT", Format::Text},  {"tab", Format::Text}, {"TSV", Format::Text},
      {".xfdf", std::nullopt}, {"xfd", std::nullopt},  {"", std::nullopt},    {"pdf", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Format::from_extension(c.extension), c.format) << c.extension;
}

TEST(Data, ErrorTexts) {
  EXPECT_EQ(DataError::not_data().display(), "this file isn't XFDF, FDF, XML or text form data");
  EXPECT_EQ(DataError::unreadable("no /Root").display(), "the file can't be read: no /Root");
  EXPECT_EQ(DataError::no_match().display(), "nothing in the file matches this document");
  // A wrapped cos error shows its own text with no prefix, unlike unreadable(), which puts its
  // reason after a colon.
  EXPECT_EQ(DataError::cos(cos::CosError::not_dictionary({7, 0})).display(),
            cos::CosError::not_dictionary({7, 0}).display());
}

TEST(Data, Escaping) {
  // The carriage return must travel as a character reference, because an XML parser turns a raw
  // one into a line feed. Control character 1 has no XML 1.0 form and is dropped; the apostrophe
  // stays.
  EXPECT_EQ(esc("<&\"'\r\x01"), "&lt;&amp;&quot;'&#13;");
  EXPECT_EQ(esc("a\tb\nc>"), "a\tb\nc&gt;");
  EXPECT_EQ(esc("Gr\xC3\xBC\xC3\x9F\x7F"), "Gr\xC3\xBC\xC3\x9F\x7F");
  // Characters XML cannot hold go; other characters and stray bytes stay.
  EXPECT_EQ(esc("a\xEF\xBF\xBE\xEF\xBF\xBF\x1F\xEF\xBF\xBD\xF0\x9F\x98\x80\xFFz"),
            "a\xEF\xBF\xBD\xF0\x9F\x98\x80\xFFz");
}

TEST(Data, Numbers) {
  // Numbers round to four decimals and then lose trailing zeros: 1.23456 gives 1.2346, 72.00004
  // gives 72. A value that rounds to zero must not keep its minus sign, and large values are
  // written without an exponent.
  const struct {
    double v;
    const char* text;
  } cases[] = {
      {2, "2"},         {0.5, "0.5"},
      {72, "72"},       {72.00004, "72"},
      {0.125, "0.125"}, {1.23456, "1.2346"},
      {-0.00001, "0"},  {-0.0, "0"},
      {-2.5, "-2.5"},   {1e20, "100000000000000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(n(c.v), c.text) << c.v;
}

}  // namespace
}  // namespace tavrel::xfdf
