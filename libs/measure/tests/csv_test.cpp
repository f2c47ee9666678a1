/*
 * Checks the CSV text of measurements byte for byte: header, row layout, number format, and the
 * quoting and guarding of text fields. Both tests start from one sample measurement and change the
 * fields they are about.
 */
#include "measure/csv.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace tavrel::measure {
namespace {

// A distance of 12.5 ft, the third annotation of the first page.
Measurement twelve_and_a_half() {
  Measurement m;
  // Page and index count from 0 here and from 1 in the CSV, so this row begins with 1,3.
  m.page = 0;
  m.index = 2;
  m.scale = *Scale::make(10.0 / 72, "ft", 2);
  m.scale.ratio = "1 in = 10 ft";
  m.reading.kind = MeasureKind::Distance;
  m.reading.value = 12.5;
  m.reading.unit = "ft";
  return m;
}

TEST(MeasureCsv, HeaderAndRows) {
  EXPECT_EQ(csv({}), "Page,Index,Type,Value,Unit,Label,Author,Scale\r\n");
  EXPECT_EQ(csv(std::vector{twelve_and_a_half()}),
            "Page,Index,Type,Value,Unit,Label,Author,Scale\r\n"
            "1,3,distance,12.5,\"ft\",\"\",\"\",\"1 in = 10 ft\"\r\n");

  // Values as plain digits; page and index saturate.
  const struct {
    // Large and small values must be written out in full, without an exponent.
    double value;
    const char* text;
  } values[] = {{3, "3"}, {0.1, "0.1"}, {1e21, "1000000000000000000000"}, {0, "0"}, {1e-7, "0.0000001"}};
  for (const auto& v : values) {
    Measurement m = twelve_and_a_half();
    m.reading.value = v.value;
    m.reading.kind = MeasureKind::Area;
    // Adding one to the largest page number would wrap to 0; the row must show the maximum
    // instead.
    m.page = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(csv(std::vector{m}), std::string(kCsvHeader) + "\r\n18446744073709551615,3,area," + v.text +
                                       ",\"ft\",\"\",\"\",\"1 in = 10 ft\"\r\n");
  }
}

TEST(MeasureCsv, FieldsAreGuardedAndQuoted) {
  const struct {
    const char* text;
    const char* field;
  } cases[] = {
      {"=SUM(A1)", "\"'=SUM(A1)\""},
      {"  -2", "\"'  -2\""},
      {"\tname", "\"'\tname\""},
      {"\rname", "\"'\rname\""},
      {"@x", "\"'@x\""},
      {"+1", "\"'+1\""},
      {"\xE3\x80\x80\xC2\xA0=1", "\"'\xE3\x80\x80\xC2\xA0=1\""},  // ideographic and no-break spaces
      {"\n=1", "\"'\n=1\""},
      {"a=1", "\"a=1\""},
      {" x-1", "\" x-1\""},
      {"\xE2\x80\x8B=1", "\"\xE2\x80\x8B=1\""},  // a zero-width space is not white space
      {"", "\"\""},
      {"   ", "\"   \""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"a,b", "\"a,b\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {"\"=x", "\"\"\"=x\""},
  };
  // An apostrophe goes before a field whose first character after white space is =, +, - or @, and
  // the white space stays. So "  -2" is guarded, while "a=1" and " x-1" are just quoted. Inner
  // quotes are doubled.
  for (const auto& c : cases) EXPECT_EQ(csv_field(c.text), c.field) << c.text;

  Measurement m = twelve_and_a_half();
  m.label = "=SUM(A1)";
  m.author = "Ann \"A\", PE";
  m.scale.ratio = "-1";
  EXPECT_EQ(csv(std::vector{m}),
            std::string(kCsvHeader) + "\r\n1,3,distance,12.5,\"ft\",\"'=SUM(A1)\",\"Ann \"\"A\"\", PE\",\"'-1\"\r\n");
}

}  // namespace
}  // namespace tavrel::measure
