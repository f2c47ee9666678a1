// The element reader and its typed readers, on hand-made encodings: each
// case gives what reads or the exact message.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "sign/der.h"
#include "sign_test.h"

namespace tavrel::sign::der {
namespace {

using testing::hex;
using testing::outcome;
using testing::unhex;

// "tag value-hex raw-size rest-hex" of a read.
std::string shown(const SignResult<std::pair<Tlv, ByteView>>& r) {
  // An empty value or rest still leaves its separating space. "a0  2 0500" therefore has two
  // spaces in the middle, and an element that uses up the input ends in a space.
  return outcome(r, [](const auto& p) {
    return fmt::format("{:02x} {} {} {}", p.first.tag, hex(p.first.value), p.first.raw.size(), hex(p.second));
  });
}

TEST(DerRead, Elements) {
  // For 30 80 02 01 05 00 00 the value is 02 01 05 without the closing zeros, but the raw size of
  // 7 counts them. Lengths longer than needed, such as 81 03, pass even in DER mode. Five length
  // bytes are refused even when the number they hold is small.
  struct Case {
    const char* bytes;
    bool ber;
    const char* expected;
  } cases[] = {
      {"30 80 02 01 05 00 00", true, "30 020105 7 "},
      {"30 80 02 01 05 00 00", false, "malformed data: indefinite lengths are not allowed in DER"},
      {"04 80 00 00", true, "malformed data: an indefinite length needs a constructed element"},
      {"30 81 03 02 01 05", false, "30 020105 6 "},
      {"30 82 00 01 05 ff", false, "30 05 5 ff"},
      {"30 85 00 00 00 00 01 00", false, "malformed data: unsupported DER length"},
      {"30 82 01", false, "malformed data: unsupported DER length"},
      {"30 05 02 01", false, "malformed data: DER element runs past the end"},
      {"30 84 ff ff ff ff", false, "malformed data: DER element runs past the end"},
      {"1f 01 00", false, "malformed data: multi-byte DER tags are not supported"},
      {"", false, "malformed data: truncated DER"},
      {"30", false, "malformed data: truncated DER length"},
      {"30 80 02 01 05", true, "malformed data: an indefinite length with no end-of-contents"},
      // A single zero byte is no end-of-contents: it is read as an element.
      {"30 80 00", true, "malformed data: truncated DER length"},
      {"30 80 30 80 00 00 00 00 01", true, "30 30800000 8 01"},
      {"a0 00 05 00", false, "a0  2 0500"},
  };
  for (const Case& c : cases) {
    const Bytes bytes = unhex(c.bytes);
    EXPECT_EQ(shown(Tlv::read(bytes, c.ber, 0)), c.expected) << c.bytes << (c.ber ? " (BER)" : " (DER)");
  }
}

TEST(DerRead, OnlyRefusesTrailingBytes) {
  const Bytes bytes = unhex("30 03 02 01 05 00");
  EXPECT_EQ(Tlv::only(bytes, false).error().display(), "malformed data: trailing bytes after DER element");
  const Bytes exact = unhex("30 03 02 01 05");
  // The buffer is a named variable because the element only points into it. The header takes two
  // bytes, so the value must start at offset 2.
  ASSERT_TRUE(Tlv::only(exact, false));
  // Nothing is copied: the views point into the caller's buffer.
  EXPECT_EQ(Tlv::only(exact, false)->value.data(), exact.data() + 2);
}

// `levels` indefinite-length SEQUENCEs, one inside the other, around `inner`.
Bytes nested_indefinite(int levels, const Bytes& inner = {}) {
  // Each level costs four bytes, two in front and two zeros behind: 40 levels around nothing make
  // 160 bytes.
  Bytes out;
  for (int i = 0; i < levels; ++i) out.insert(out.end(), {0x30, 0x80});
  out.insert(out.end(), inner.begin(), inner.end());
  for (int i = 0; i < levels; ++i) out.insert(out.end(), {0x00, 0x00});
  return out;
}

TEST(DerRead, IndefiniteLengthsNestAtMost48Levels) {
  const Bytes ok = nested_indefinite(48);
  // The end of an indefinite-length element is found only by reading through the elements inside
  // it, so depth has to be bounded. 48 levels must read and 49 must not.
  auto read = Tlv::only(ok, true);
  ASSERT_TRUE(read) << read.error().display();
  EXPECT_EQ(read->raw.size(), ok.size());
  EXPECT_EQ(Tlv::only(nested_indefinite(49), true).error().display(), "malformed data: BER elements nested too deeply");
  // A definite length in between is skipped whole; what lies inside is read
  // later, from the depth of its own reading.
  const Bytes deep = nested_indefinite(40);
  // 160 is above 127, so the length needs the long form: 0x81 and then one byte. That single byte
  // holds lengths up to 255, which limits how deep `deep` may be made.
  Bytes wrapped = {0x30, 0x81, static_cast<std::uint8_t>(deep.size())};
  wrapped.insert(wrapped.end(), deep.begin(), deep.end());
  const Bytes both = nested_indefinite(40, wrapped);
  read = Tlv::only(both, true);
  ASSERT_TRUE(read) << read.error().display();
  Tlv t = *read;
  // The value has 81 levels in all: 40 indefinite, one definite, 40 indefinite. 39 steps reach the
  // innermost of the outer 40, the 40th reaches the definite SEQUENCE, and the 41st enters the
  // inner group, which must still be readable.
  for (int i = 0; i < 41; ++i) t = t.children()->at(0);
  EXPECT_TRUE(t.children());
}

TEST(DerRead, ChildrenExpectAndModeInheritance) {
  const Bytes bytes = unhex("30 80 31 80 02 01 07 00 00 00 00");
  const Tlv outer = testing::element(bytes, true);
  const auto kids = outer.children();
  ASSERT_TRUE(kids);
  ASSERT_EQ(kids->size(), 1u);
  // The child has an indefinite length itself, so it can be read only if the parent's BER mode is
  // passed down to it.
  EXPECT_TRUE((*kids)[0].ber);
  EXPECT_EQ(*(*kids)[0].children()->at(0).u64(), 7u);
  EXPECT_TRUE(testing::element(unhex("30 00")).children()->empty());
  // A primitive element's contents can be listed too.
  EXPECT_EQ(testing::element(unhex("04 03 05 01 00")).children()->size(), 1u);
  // The outer element is sound, so reading it succeeds. The INTEGER inside claims five bytes where
  // one is left, and that comes out only when the children are listed.
  EXPECT_EQ(testing::element(unhex("30 03 02 05 00")).children().error().display(),
            "malformed data: DER element runs past the end");
  // On a matching tag, expect hands back the same element, header included. The name passed in is
  // used for the message when the tag differs.
  EXPECT_EQ(outer.expect(0x30, "Name")->raw.size(), bytes.size());
  EXPECT_EQ(testing::element(unhex("a3 00")).expect(0x30, "Name").error().display(),
            "malformed data: Name: expected tag 0x30, found 0xa3");
}

TEST(DerRead, ObjectIdentifiers) {
  // The first number packs two arcs as 40 times the first plus the second, and the first is at
  // most 2. So 0x57 is 87 and gives 2.7, while 88 37 is 8 * 128 + 55 = 1079 and gives 2.999.
  // Padding as in 80 01 is accepted, and empty contents give an empty string, not an error.
  struct Case {
    const char* bytes;
    const char* expected;
  } cases[] = {
      {"06 09 2a 86 48 86 f7 0d 01 01 0b", "1.2.840.113549.1.1.11"},
      {"06 02 2a 86", "malformed data: truncated OID"},
      {"06 0a ff ff ff ff ff ff ff ff ff 7f", "malformed data: OID arc too large"},
      // The largest arc, 2^64 - 1.
      {"06 0b 2a 81 ff ff ff ff ff ff ff ff 7f", "1.2.18446744073709551615"},
      {"06 00", ""},
      {"06 01 57", "2.7"},
      {"06 02 88 37", "2.999"},
      {"06 02 80 01", "0.1"},
      {"02 01 05", "malformed data: expected an OID"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(outcome(testing::element(unhex(c.bytes)).oid(), [](const std::string& s) { return s; }), c.expected)
        << c.bytes;
}

TEST(DerRead, SmallIntegersAndBitStrings) {
  // Nine content bytes are accepted only if the first is zero, which leaves the 64 bits of the
  // result. Ten are refused even for the value 1. A leading 0x80 makes the number negative, and a
  // superfluous zero as in 00 05 is tolerated.
  struct Case {
    const char* bytes;
    const char* expected;
  } cases[] = {
      {"02 09 00 ff ff ff ff ff ff ff ff", "18446744073709551615"},
      {"02 02 00 05", "5"},
      {"02 01 00", "0"},
      {"02 09 01 00 00 00 00 00 00 00 00", "malformed data: expected a small non-negative INTEGER"},
      {"02 01 80", "malformed data: expected a small non-negative INTEGER"},
      {"02 00", "malformed data: expected a small non-negative INTEGER"},
      {"02 0a 00 00 00 00 00 00 00 00 00 01", "malformed data: expected a small non-negative INTEGER"},
      {"0a 01 05", "malformed data: expected a small non-negative INTEGER"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(outcome(testing::element(unhex(c.bytes)).u64(), [](std::uint64_t v) { return std::to_string(v); }),
              c.expected)
        << c.bytes;

  // The first content byte of a BIT STRING counts the unused bits at its end. It must be present
  // and zero, and it is not part of the result.
  const Case bit_cases[] = {
      {"03 01 00", ""},
      {"03 03 00 ab cd", "abcd"},
      {"03 02 01 80", "malformed data: expected a whole-byte BIT STRING"},
      {"03 00", "malformed data: expected a whole-byte BIT STRING"},
      {"04 02 00 01", "malformed data: expected a whole-byte BIT STRING"},
  };
  for (const Case& c : bit_cases)
    EXPECT_EQ(outcome(testing::element(unhex(c.bytes)).bits(), [](ByteView v) { return hex(v); }), c.expected)
        << c.bytes;
}

// `levels` definite-length segmented OCTET STRINGs around one segment "A".
Bytes nested_segments(int levels) {
  Bytes out = {0x04, 0x01, 0x41};
  for (int i = 0; i < levels; ++i) {
    // The size is taken before the two header bytes go in front, so it is the length of what the
    // new level wraps. At 17 levels the whole is 3 + 2 * 17 = 37 bytes, well within the one-byte
    // length form.
    out.insert(out.begin(), {0x24, static_cast<std::uint8_t>(out.size())});
  }
  return out;
}

TEST(DerRead, OctetStrings) {
  // Segments are joined in order, and an empty one adds nothing: 41, an empty indefinite string
  // and 42 give 4142. Constructed strings are taken in BER mode only, and each segment must itself
  // be an OCTET STRING. 16 levels of nesting pass, 17 do not.
  struct Case {
    Bytes bytes;
    bool ber;
    const char* expected;
  } cases[] = {
      {unhex("04 02 41 42"), false, "4142"},
      {unhex("24 80 04 01 41 04 01 42 00 00"), true, "4142"},
      {unhex("24 0a 04 01 41 24 80 00 00 04 01 42"), true, "4142"},
      {unhex("24 06 04 01 41 04 01 42"), false, "malformed data: content: expected an OCTET STRING, found tag 0x24"},
      {unhex("24 03 02 01 41"), true, "malformed data: content: expected an OCTET STRING, found tag 0x02"},
      {unhex("02 01 41"), true, "malformed data: content: expected an OCTET STRING, found tag 0x02"},
      {nested_segments(16), true, "41"},
      {nested_segments(17), true, "malformed data: content: OCTET STRING segments nested too deeply"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(
        outcome(testing::element(c.bytes, c.ber).join("content", 0), [](const Octets& o) { return hex(o.bytes()); }),
        c.expected)
        << hex(c.bytes);
  // The segmented form in DER mode stops at the indefinite length already.
  EXPECT_EQ(Tlv::only(unhex("24 80 04 01 41 04 01 42 00 00"), false).error().display(),
            "malformed data: indefinite lengths are not allowed in DER");
  // A primitive string is a view of the contents, not a copy.
  const Bytes primitive = unhex("04 02 41 42");
  EXPECT_EQ(testing::element(primitive).join("content", 0)->bytes().data(), primitive.data() + 2);
}

TEST(DerRead, Texts) {
  // Tag 1e is read as big-endian UTF-16: a lone surrogate becomes U+FFFD, a proper pair one
  // character, and an odd last byte is dropped. Tag 14 is read as Latin-1, so e9 gives C3 A9.
  struct Case {
    const char* bytes;
    // nullopt means that the tag is not one read as text. Bad bytes under a known tag are replaced
    // instead. The literals are split before "B" because a \x escape would otherwise take that
    // letter as another hex digit.
    std::optional<std::string> expected;
  } cases[] = {
      {"1e 06 00 41 d8 00 00 42",
       "A\xEF\xBF\xBD"
       "B"},
      {"1e 04 d8 3d de 00", "\xF0\x9F\x98\x80"},
      {"1e 05 00 41 00 42 00", "AB"},
      {"1e 02 dc 00", "\xEF\xBF\xBD"},
      {"14 01 e9", "\xC3\xA9"},
      {"0c 03 41 ff 42",
       "A\xEF\xBF\xBD"
       "B"},
      {"13 02 5a 41", "ZA"},
      {"16 03 61 40 62", "a@b"},
      {"12 01 31", std::nullopt},
      {"1a 01 31", std::nullopt},
      {"1c 04 00 00 00 41", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(testing::element(unhex(c.bytes)).text(), c.expected) << c.bytes;
}

std::string tlv_of(std::uint8_t tag, std::string_view contents) {
  const Bytes bytes = der::tlv(tag, testing::view(contents));
  return outcome(testing::element(bytes).time(), [](const Time& t) { return t.display(); });
}

TEST(DerRead, Times) {
  // Two-digit years up to 49 fall in the 2000s, and from 50 on in the 1900s. Seconds may be
  // missing and fractions are dropped. The Z is checked before the digits, so empty contents
  // report the time zone. Fields are not checked for range: month 13 and minute 60 are returned as
  // written.
  struct Case {
    std::uint8_t tag;
    const char* contents;
    const char* expected;
  } cases[] = {
      {0x17, "491231235959Z", "2049.12.31 23:59:59 UTC"},
      {0x17, "500101000000Z", "1950.01.01 00:00:00 UTC"},
      {0x17, "2401011200Z", "2024.01.01 12:00:00 UTC"},
      {0x17, "240101120000+0100", "malformed data: times must be in UTC (Z)"},
      {0x17, "", "malformed data: times must be in UTC (Z)"},
      {0x17, "24010112Z", "malformed data: time"},
      {0x17, "2x0101120000Z", "malformed data: time"},
      {0x17,
       "2401\xFF"
       "1120000Z",
       "malformed data: time"},
      {0x17, "991399996061Z", "1999.13.99 99:60:61 UTC"},
      {0x18, "20240101120000.5Z", "2024.01.01 12:00:00 UTC"},
      {0x18, "202401011200Z", "2024.01.01 12:00:00 UTC"},
      {0x18, "2024Z", "malformed data: time"},
      {0x04, "240101120000Z", "malformed data: expected a time"},
  };
  for (const Case& c : cases) EXPECT_EQ(tlv_of(c.tag, c.contents), c.expected) << c.contents;
}

TEST(Time, PdfDates) {
  // The offset is subtracted to reach UTC, so midnight at +01'00' is 23:00 the day before. Missing
  // fields take their lowest value, and unreadable offset hours count as zero while the minutes
  // still apply. With any offset the date is normalised: day 40 of month 13 of 2024 is 9 February
  // 2025.
  struct Case {
    const char* text;
    const char* expected;  // "" for absent
  } cases[] = {
      {"D:20240229", "2024.02.29 00:00:00 UTC"},
      {"D:20240101000000+01'00'", "2023.12.31 23:00:00 UTC"},
      {"D:20240101000000-05'30'", "2024.01.01 05:30:00 UTC"},
      {"D:20240101000000+01", "2023.12.31 23:00:00 UTC"},
      {"D:20240101000000+xx'30'", "2023.12.31 23:30:00 UTC"},
      {"D:2024", "2024.01.01 00:00:00 UTC"},
      {"D:0000", ""},
      {"D:20x4", ""},
      {"D:202", ""},
      {"D:202401x1", ""},
      {"D:20240101123456Z", "2024.01.01 12:34:56 UTC"},
      {"20240101123456", "2024.01.01 12:34:56 UTC"},
      // Without an offset the fields stand as written, unnormalised.
      {"D:20241340", "2024.13.40 00:00:00 UTC"},
      {"D:20241340000000+00'00'", "2025.02.09 00:00:00 UTC"},
  };
  for (const Case& c : cases) {
    const auto t = Time::from_pdf(c.text);
    EXPECT_EQ(t ? t->display() : "", c.expected) << c.text;
  }
}

TEST(Time, UnixSecondsAndArithmetic) {
  EXPECT_EQ(Time::from_unix(0), (Time{1970, 1, 1, 0, 0, 0}));
  // Seconds before 1970 must round towards the earlier day; plain division towards zero would put
  // -1 on 1 January.
  EXPECT_EQ(Time::from_unix(-1), (Time{1969, 12, 31, 23, 59, 59}));
  // 86400 seconds are one day. 2024 is a leap year and reaches 29 February, while the same step in
  // 2023 goes straight to 1 March.
  EXPECT_EQ((Time{2024, 2, 28, 0, 0, 0}).add_seconds(86400), (Time{2024, 2, 29, 0, 0, 0}));
  EXPECT_EQ((Time{2023, 2, 28, 0, 0, 0}).add_seconds(86400), (Time{2023, 3, 1, 0, 0, 0}));
  EXPECT_EQ((Time{2024, 1, 1, 0, 0, 0}).add_seconds(-1), (Time{2023, 12, 31, 23, 59, 59}));
  // Times order as the calendar does, year first.
  EXPECT_LT((Time{2023, 12, 31, 23, 59, 59}), (Time{2024, 1, 1, 0, 0, 0}));
  EXPECT_LT((Time{2024, 1, 1, 0, 0, 0}), (Time{2024, 1, 1, 0, 0, 1}));
  EXPECT_EQ((Time{2024, 3, 5, 14, 7, 9}).display(), "2024.03.05 14:07:09 UTC");
  // The year is padded to four digits like the other fields to two, so the text keeps its width
  // for small years.
  EXPECT_EQ((Time{7, 3, 5, 4, 7, 9}).display(), "0007.03.05 04:07:09 UTC");
}

}  // namespace
}  // namespace tavrel::sign::der
