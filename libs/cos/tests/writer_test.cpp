/*
 * Checks what the writer produces against exact expected text: serialised values, cross-reference
 * tables and streams, dates, file identifiers and the stamped modification date, and also the
 * letters and numerals of page labels. Expected values are mostly literals, and richer inputs come
 * from parse, so many cases rest on the parser as well as the writer. Cross-reference streams go
 * back through decode_xref, so their rows are compared as numbers and not as encoded bytes. The
 * tests build their own inputs and can run in any order. One of them writes a file to the working
 * directory and runs qpdf on it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "corpus.h"
#include "cos/page_labels.h"
#include "cos/parser.h"
#include "cos/writer.h"
#include "test_file.h"

namespace tavrel::cos {
namespace {

using writer::to_pdf;

std::string text_of(const Buffer& b) { return std::string(b.begin(), b.end()); }

// Reads one object from the start of the text; anything after it is not looked at.
Object parse(std::string_view text) {
  parser::Lexer lx(parser::as_bytes(text), 0);
  return lx.object().value();
}

// The expected text doubles as the label of a failed case.
struct Case {
  Object value;
  std::string_view pdf;
};

TEST(Serialize, ScalarsAndContainers) {
  // A real keeps a fraction even when it is whole (3.0), so it cannot be read back as an integer,
  // and negative zero loses its sign. In a dictionary a space follows each key, but nothing
  // separates one entry from the next, since the next key's slash ends the value before it.
  const Case cases[] = {
      {Object(), "null"},
      {Object(true), "true"},
      {Object(false), "false"},
      {Object(0), "0"},
      {Object(-17), "-17"},
      {Object(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {Object(3.0), "3.0"},
      {Object(-0.0), "0.0"},
      {Object(1e15), "1000000000000000.0"},
      {Object(-1.5e16), "-15000000000000000.0"},
      {Object(999999999999999.0), "999999999999999.0"},
      {Object(1e-7), "0.0000001"},
      {Object(0.1), "0.1"},
      {Object(0.5), "0.5"},
      {Object(-2.25), "-2.25"},
      {Object(1e15 + 0.5), "1000000000000000.5"},
      {Object(ObjRef{12, 0}), "12 0 R"},
      {Object(ObjRef{4294967295u, 65535}), "4294967295 65535 R"},
      {Object(Array{}), "[]"},
      {parse("[1 /a (x) [true] 2 0 R]"), "[1 /a (x) [true] 2 0 R]"},
      {Object(Dict{}), "<<>>"},
      {parse("<< /Type /Catalog /Pages 1 0 R /K << /A [] >> >>"), "<</Type /Catalog/Pages 1 0 R/K <</A []>>>>"},
  };
  for (const Case& c : cases) EXPECT_EQ(to_pdf(c.value), c.pdf) << c.pdf;
}

TEST(Serialize, RealsReadBackExactly) {
  // All of these lie within the normal range of single precision, so none is clamped and plain
  // equality of doubles is the right test. The last is the largest float.
  for (double d : {1.0 / 3, -2.0 / 3, 1.5e-38, 123456.789, 9.87654321e-5, 3.4028234663852886e38}) {
    const std::string text = to_pdf(Object(d));
    // PDF has no exponent notation, so even 1.5e-38 must be written out in plain decimals.
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    EXPECT_EQ(parser::parse_float(text), d) << text;
  }
}

// A real is written as a real token within the range of single precision,
// the range PDF readers hold; an integer as an integer. Each reads back, in
// our parser and in qpdf, as the kind and (clamped) value written.
TEST(Serialize, NumbersReadBackAsTheirKind) {
  // The largest float is exact as a double, so the clamped cases can be compared with equality.
  constexpr double kFloatMax = std::numeric_limits<float>::max();
  const struct {
    Object value;
    std::string_view pdf;
    // Differs from the value where the writer clamps: 1e300 comes back as the largest float and
    // 1e-40 as zero. Only the range is that of a float, not the precision: 123456789.125 keeps all
    // its digits.
    Object back;
  } cases[] = {
      {Object(1e30), "1000000000000000019884624838656.0", Object(1e30)},
      {Object(-1e30), "-1000000000000000019884624838656.0", Object(-1e30)},
      {Object(1e300), "340282346638528859811704183484516925440.0", Object(kFloatMax)},
      {Object(-3.5e38), "-340282346638528859811704183484516925440.0", Object(-kFloatMax)},
      {Object(1e-40), "0.0", Object(0.0)},
      {Object(-1e-39), "0.0", Object(0.0)},
      {Object(0.5), "0.5", Object(0.5)},
      {Object(123456789.125), "123456789.125", Object(123456789.125)},
      {Object(-0.0), "0.0", Object(0.0)},
      {Object(std::int64_t{1} << 31), "2147483648", Object(std::int64_t{1} << 31)},
      {Object(std::int64_t{1} << 53), "9007199254740992", Object(std::int64_t{1} << 53)},
      {Object(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808",
       Object(std::numeric_limits<std::int64_t>::min())},
  };
  Array all;
  for (const auto& c : cases) {
    const std::string text = to_pdf(c.value);
    EXPECT_EQ(text, c.pdf);
    const Object read = parse(text);
    // The kind is checked apart because the next comparison turns integers and reals alike into
    // doubles, which would let 2147483648.0 pass for 2147483648.
    EXPECT_EQ(read.kind(), c.value.kind()) << text;
    EXPECT_EQ(read.as_f64(), c.back.as_f64()) << text;
    all.push_back(c.value);
  }

  // A file holding them: qpdf reads every number, none as null.
  Document doc = Document::new_empty();
  // A copy is changed and then stored again under the same number, so the new key reaches the
  // written file through the document's own set.
  Dict pages = *doc.get(1)->as_dict();
  pages.set("Numbers", Object(all));
  doc.set(1, 0, Object(std::move(pages)));
  const auto bytes = writer::write_full(doc, {});
  ASSERT_TRUE(bytes);
  // The name is fixed and the file stays after the test, so two runs in one directory write to the
  // same path.
  const std::filesystem::path path = std::filesystem::absolute("numbers_read_back.pdf");
  testing::write_file(path, text_of(*bytes));
  const auto check = testing::capture({"qpdf", "--check", path.string()}, true);
  ASSERT_TRUE(check);
  EXPECT_EQ(check->status, 0) << check->out;
  EXPECT_EQ(check->out.find("WARNING"), std::string::npos) << check->out;
  const auto json = testing::capture({"qpdf", "--json", "--json-key=qpdf", path.string()}, true);
  ASSERT_TRUE(json);
  EXPECT_EQ(json->status, 0) << json->out;
  for (const auto& c : cases) EXPECT_NE(json->out.find(std::string(c.pdf)), std::string::npos) << c.pdf;
  // The word anywhere in the output fails the test, so nothing else put into this document may be
  // null.
  EXPECT_EQ(json->out.find("null"), std::string::npos) << json->out;
}

// The parser never makes a real that is not finite: one that reaches the
// writer is the program's fault, refused rather than written as a token
// that reads back as something else.
TEST(Serialize, RefusesRealsThatAreNotFinite) {
  // Infinity is refused, although a finite real that is too large, such as 1e300, is clamped.
  for (const double d : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity()}) {
    EXPECT_THROW(to_pdf(Object(d)), std::logic_error) << d;
    // The same refusal has to come from inside a container, after a valid element has already been
    // handled.
    EXPECT_THROW(to_pdf(Object(Array{Object(1), Object(d)})), std::logic_error) << d;
  }
}

TEST(Serialize, Strings) {
  // A string turns hexadecimal when four times its control bytes exceed its length. Line feed, tab
  // and carriage return do not count: "a\nb\tc\rd" has three of them in seven bytes and stays
  // literal. Octal escapes always have three digits, so a digit that follows cannot be taken as
  // part of the escape. The last case gives its length because a plain literal would end at the
  // zero byte.
  const Case cases[] = {
      {Object::string("ab"), "(ab)"},
      {Object::string(""), "()"},
      {Object::string("", true), "<>"},
      {Object::string("ab", true), "<6162>"},
      // One control byte in three: 4 > 3, hexadecimal.
      {Object::string("a\x01z"), "<61017A>"},
      // One control byte in four: 4 does not exceed 4, literal.
      {Object::string("ab\x01z"), "(ab\\001z)"},
      {Object::string("\x01"), "<01>"},
      {Object::string("(x) \\"), "(\\(x\\) \\\\)"},
      {Object::string(")("), "(\\)\\()"},
      {Object::string("a\nb\tc\rd"), "(a\\nb\\tc\\rd)"},
      {Object::string("abcdefgh\b\f"), "(abcdefgh\\b\\f)"},
      {Object::string("abc\x0b"), "(abc\\013)"},
      {Object::string("caf\xe9"), "(caf\\351)"},
      {Object::string("abc\x7f"), "(abc\\177)"},
      {Object::string(std::string("ab\0c", 4)), "(ab\\000c)"},
  };
  for (const Case& c : cases) EXPECT_EQ(to_pdf(c.value), c.pdf) << c.pdf;
}

TEST(Serialize, Names) {
  // Bytes from "!" to "~" stand as they are, except "#" and the delimiters; the others become "#"
  // and two uppercase hexadecimal digits. The case with "!", "~" and 7F tests both ends of that
  // range.
  const Case cases[] = {
      {Object::name("Type"), "/Type"},      {Object::name(""), "/"},
      {Object::name("a b"), "/a#20b"},      {Object::name("a/b"), "/a#2Fb"},
      {Object::name("caf\xe9"), "/caf#E9"}, {Object::name("#%()<>[]{}"), "/#23#25#28#29#3C#3E#5B#5D#7B#7D"},
      {Object::name("!~\x7f"), "/!~#7F"},   {Object::name(std::string("\0", 1)), "/#00"},
  };
  for (const Case& c : cases) EXPECT_EQ(to_pdf(c.value), c.pdf) << c.pdf;
}

TEST(Serialize, ValuesParseBackUnchanged) {
  const std::string_view sources[] = {
      "<< /A [1 2.5 -3 (s\\(t\\)r) <00FF> /N#20a true null] /B << /C 4 0 R >> >>",
      "[/#00 /#23 (\\r\\n) 0.0001]",
  };
  for (auto text : sources) {
    const Object o = parse(text);
    // Objects are compared, not texts, since the writer drops spacing that the sources have.
    EXPECT_EQ(parse(to_pdf(o)), o) << text;
  }
  // Every byte value survives, whichever form the string takes.
  std::string all;
  // The counter is an int because an 8-bit one would wrap before 256 and the loop would not end.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  for (const std::string& bytes : {all, std::string("text with one \xff byte")})
    EXPECT_EQ(parse(to_pdf(Object::string(bytes))).as_string()->bytes, bytes);
}

TEST(Serialize, StreamLength) {
  // An existing /Length keeps its place; otherwise /Length comes last.
  Stream with{Dict{{"A", Object(1)}, {"Length", Object(99)}, {"B", Object(2)}}, Bytes::owned("hello")};
  // The stale 99 gives way to 5, the bytes of "hello"; the line feed before endstream is not
  // counted.
  EXPECT_EQ(to_pdf(Object(with)), "<</A 1/Length 5/B 2>>\nstream\nhello\nendstream");
  EXPECT_EQ(*with.dict.integer("Length"), 99);  // the caller's dictionary is untouched

  Stream without{Dict{{"A", Object(1)}}, Bytes::owned("xy")};
  EXPECT_EQ(to_pdf(Object(without)), "<</A 1/Length 2>>\nstream\nxy\nendstream");

  // A view outside its buffer holds nothing.
  Stream broken{Dict{}, Bytes(std::make_shared<const Buffer>(Buffer(4, 'x')), 2, 9)};
  // The view starts inside the four bytes but runs past them. It counts as empty, not as the two
  // bytes that do exist, and the stream keywords are still written around nothing.
  EXPECT_EQ(to_pdf(Object(broken)), "<</Length 0>>\nstream\n\nendstream");

  Buffer out;
  // The arguments are the object number and then the generation, as they appear in "7 1 obj".
  writer::write_indirect(7, 1, Object(without), out);
  EXPECT_EQ(text_of(out), "7 1 obj\n<</A 1/Length 2>>\nstream\nxy\nendstream\nendobj\n");
}

TEST(XrefTable, SubsectionsAndEntries) {
  // Each row is an object number with its offset, generation and whether it is in use. Objects 3
  // to 5 are consecutive and share one subsection; the gap before 9 starts another.
  writer::TableRows rows{
      {3, {15, 0, true}}, {4, {120, 2, true}}, {5, {0, 1, false}}, {9, {12345678901ULL, 65535, true}}};
  Buffer out;
  writer::write_xref_table(out, rows, false);
  EXPECT_EQ(text_of(out),
            "xref\n"
            "3 3\n"
            "0000000015 00000 n \n"
            "0000000120 00002 n \n"
            "0000000000 00001 f \n"
            "9 1\n"
            "12345678901 65535 n \n");

  out.clear();
  // With true, the writer adds the free entry of object 0 itself, so two rows give a subsection of
  // three.
  writer::write_xref_table(out, {{1, {9, 0, true}}, {2, {30, 0, true}}}, true);
  EXPECT_EQ(text_of(out), "xref\n0 3\n0000000000 65535 f \n0000000009 00000 n \n0000000030 00000 n \n");

  out.clear();
  writer::write_xref_table(out, {}, false);
  EXPECT_EQ(text_of(out), "xref\n");
}

// The rows of a written cross-reference stream, decoded.
struct DecodedXref {
  Dict dict;
  // The entry type comes first, then the two fields whose meaning depends on it: offset and
  // generation for type 1, object stream and index for type 2.
  std::vector<std::array<std::uint64_t, 3>> rows;
};

DecodedXref decode_xref(std::string_view text) {
  const auto at = text.find(" 0 obj\n");
  // Steps back to the start of the line that holds the object number. When the object opens the
  // text, rfind finds nothing and adding 1 to npos wraps to 0, which is the right position.
  const auto ind = parser::parse_indirect_in(parser::as_bytes(text), nullptr, text.rfind('\n', at) + 1, {});
  const Stream& s = *ind.value().object.as_stream();
  // The dictionary is copied because the parsed object it belongs to ends with this function.
  DecodedXref x{s.dict, {}};
  const Buffer data = s.decoded_strict().value();
  const Array& w = *s.dict.get("W")->as_array();
  const std::size_t w1 = *w[0].as_int(), w2 = *w[1].as_int(), w3 = *w[2].as_int();
  // The decoded data has no predictor bytes left, so a row is exactly the sum of the three widths.
  // A remainder shorter than a row is ignored.
  for (std::size_t p = 0; p + w1 + w2 + w3 <= data.size(); p += w1 + w2 + w3) {
    std::array<std::uint64_t, 3> f{};
    std::size_t q = p;
    // Fields are big-endian: the bytes 01 11 70 give 70000. A field of width 0 stays 0.
    for (int k = 0; k < 3; ++k)
      for (std::size_t i = 0; i < (k == 0 ? w1 : k == 1 ? w2 : w3); ++i) f[k] = f[k] << 8 | data[q++];
    x.rows.push_back(f);
  }
  return x;
}

TEST(XrefStream, WidthsIndexAndRows) {
  writer::Rows rows{{1, writer::Row::in_use(0, 17)},
                    {2, writer::Row::in_use(0, 70000)},
                    {3, writer::Row::compressed(9, 4)},
                    {7, writer::Row::free(3)}};
  Dict trailer{{"Root", Object(ObjRef{1, 0})}, {"Prev", Object(3)}};
  Buffer out(100, ' ');  // bytes already written
  // The 1000 is the file position at which the buffer begins. With 100 bytes already in it, the
  // stream's own object stands at 1100, the number that startxref and its own row must give.
  writer::write_xref_stream(out, 1000, trailer, rows, 8);

  const std::string text = text_of(out).substr(100);
  EXPECT_TRUE(text.starts_with("8 0 obj\n")) << text;
  EXPECT_TRUE(text.ends_with("\nendobj\nstartxref\n1100\n%%EOF\n")) << text;
  // The caller's trailer is updated too: the stream is object 8, so the size becomes 9.
  EXPECT_EQ(*trailer.integer("Size"), 9);

  const DecodedXref x = decode_xref(text);
  // /W for a largest offset of 70000: three bytes.
  EXPECT_EQ(to_pdf(*x.dict.get("W")), "[1 3 1]");
  // Object 8, the stream itself, is added to the rows and joins object 7 in one run.
  EXPECT_EQ(to_pdf(*x.dict.get("Index")), "[1 3 7 2]");
  // The columns are the width of a row: 1 + 3 + 1.
  EXPECT_EQ(to_pdf(*x.dict.get("DecodeParms")), "<</Predictor 12/Columns 5>>");
  EXPECT_EQ(*x.dict.integer("Size"), 9);
  EXPECT_EQ(*x.dict.name("Type"), "XRef");
  EXPECT_EQ(*x.dict.reference("Root"), (ObjRef{1, 0}));
  const std::vector<std::array<std::uint64_t, 3>> expected{
      {1, 17, 0}, {1, 70000, 0}, {2, 9, 4}, {0, 0, 3}, {1, 1100, 0}};
  EXPECT_EQ(x.rows, expected);
}

TEST(XrefStream, OffsetWidths) {
  // The values sit at the edges where another byte is needed: 255 fits in one, 256 takes two. The
  // stream itself stands at offset 0, so only the row under test sets the width.
  const std::pair<std::uint64_t, std::string_view> cases[] = {
      {255, "[1 1 1]"}, {256, "[1 2 1]"}, {70000, "[1 3 1]"}, {1ULL << 32, "[1 5 1]"}, {~0ULL, "[1 8 1]"}};
  for (const auto& [offset, w] : cases) {
    writer::Rows rows{{1, writer::Row::in_use(0, offset)}};
    Dict trailer{{"Prev", Object(1)}};
    Buffer out;
    writer::write_xref_stream(out, 0, trailer, rows, 2);
    const DecodedXref x = decode_xref(text_of(out));
    EXPECT_EQ(to_pdf(*x.dict.get("W")), w) << offset;
    // Index 0 is object 1 here, because a trailer with /Prev gets no row for object 0.
    EXPECT_EQ(x.rows.at(0)[1], offset);
  }
}

TEST(XrefStream, WithoutPrevRowZeroIsFree) {
  writer::Rows rows{{1, writer::Row::in_use(0, 15)}};
  Dict trailer;
  Buffer out;
  writer::write_xref_stream(out, 0, trailer, rows, 2);
  const DecodedXref x = decode_xref(text_of(out));
  // Generation 65535 of the added row 0 is what makes the third field two bytes wide.
  EXPECT_EQ(to_pdf(*x.dict.get("W")), "[1 1 2]");
  EXPECT_EQ(to_pdf(*x.dict.get("Index")), "[0 3]");
  const std::vector<std::array<std::uint64_t, 3>> expected{{0, 0, 65535}, {1, 15, 0}, {1, 0, 0}};
  EXPECT_EQ(x.rows, expected);
}

TEST(PdfDate, Table) {
  // Seconds count from 1970 in UTC, and times before it round down: -1 is the last second of 1969.
  // The year has at least four digits and grows to five after 9999.
  const std::pair<std::int64_t, std::string_view> cases[] = {
      {0, "D:19700101000000Z"},
      {-1, "D:19691231235959Z"},
      {951782400, "D:20000229000000Z"},
      {951868799, "D:20000229235959Z"},
      {1709251199, "D:20240229235959Z"},
      {-62135596800, "D:00010101000000Z"},
      {253402300799, "D:99991231235959Z"},
      {253402300800, "D:100000101000000Z"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(writer::pdf_date(seconds), text) << seconds;
  // The extremes do not overflow.
  EXPECT_TRUE(writer::pdf_date(std::numeric_limits<std::int64_t>::min()).starts_with("D:-"));
  EXPECT_TRUE(writer::pdf_date(std::numeric_limits<std::int64_t>::max()).ends_with("Z"));
}

TEST(EnsureId, KeepsTwoElementsReplacesOthers) {
  // Two elements are enough to keep the array, even though the second is a name and not a string.
  Dict kept{{"ID", parse("[(a) /NotAString]")}};
  writer::ensure_id(kept, 1, {});
  EXPECT_EQ(to_pdf(*kept.get("ID")), "[(a) /NotAString]");

  // Digests computed independently for these inputs.
  Dict one{{"Root", Object(ObjRef{1, 0})}, {"ID", parse("[<00>]")}, {"Size", Object(3)}};
  writer::ensure_id(one, writer::kIdSeed, {});
  // The new array takes the old one's place between the other keys, and both halves are the same
  // digest.
  EXPECT_EQ(to_pdf(Object(one)),
            "<</Root 1 0 R/ID [<87A7D1B2C56C67779E01D2478AE6AE6E> <87A7D1B2C56C67779E01D2478AE6AE6E>]/Size 3>>");

  Dict none;
  writer::ensure_id(none, writer::kIdSeed, parser::as_bytes("%PDF-1.7\nhello\n"));
  EXPECT_EQ(to_pdf(*none.get("ID")), "[<B74C98D20181D5931CE019854FEDA922> <B74C98D20181D5931CE019854FEDA922>]");

  Buffer large(10000);
  // The pattern repeats every 251 bytes, a prime, so blocks at different power-of-two offsets do
  // not hold the same bytes.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i % 251);
  Dict sampled;
  writer::ensure_id(sampled, 7, large);
  EXPECT_EQ(to_pdf(*sampled.get("ID")), "[<E11C911C21933A8EA1598E6AE4D1F0DF> <E11C911C21933A8EA1598E6AE4D1F0DF>]");
}

TEST(StampModDate, InfoKinds) {
  const writer::WriteOptions stamp{.mod_date = "D:20240101000000Z"};
  testing::TestFile f;
  f.object(1, "<< /Type /Catalog >>");
  // Generation 3 lets the test see whether stamping keeps it.
  f.object(2, "<< /Title (T) >>", 3);
  f.stream(3, "xmp", "/Producer (P)");
  f.object(4, "[1 2]");

  struct InfoCase {
    std::string_view info;         // the trailer's /Info, parsed
    std::string_view expect_info;  // the trailer's /Info afterwards
    std::uint32_t stored;          // the object that holds the date; 0: none
    std::string_view stored_text;
  };
  // An Info that refers to a dictionary or a stream is dated in place. A reference to an array or
  // to a missing object is left alone. Anything else, or no Info at all, gets a new object,
  // numbered 5 because the file ends at 4.
  const InfoCase cases[] = {
      {"2 3 R", "2 3 R", 2, "<</Title (T)/ModDate (D:20240101000000Z)>>"},
      {"3 0 R", "3 0 R", 3, "<</Length 3/Producer (P)/ModDate (D:20240101000000Z)>>\nstream\nxmp\nendstream"},
      {"4 0 R", "4 0 R", 0, ""},
      {"40 0 R", "40 0 R", 0, ""},
      // A direct dictionary keeps its entries in the new Info object.
      {"<< /Title (Kept) /Author (A) >>", "5 0 R", 5, "<</Title (Kept)/Author (A)/ModDate (D:20240101000000Z)>>"},
      {"17", "5 0 R", 5, "<</ModDate (D:20240101000000Z)>>"},
      {"", "5 0 R", 5, "<</ModDate (D:20240101000000Z)>>"},
  };
  for (const InfoCase& c : cases) {
    Dict trailer{{"Root", Object(ObjRef{1, 0})}};
    if (!c.info.empty()) trailer.set("Info", parse(c.info));
    // Stamping changes the document, so each case starts from a fresh one.
    Document d = f.document(trailer);
    writer::stamp_mod_date(d, stamp);
    EXPECT_EQ(to_pdf(*d.trailer().get("Info")), c.expect_info) << c.info;
    if (c.stored == 0) {
      EXPECT_TRUE(d.modified_objects().empty()) << c.info;
      continue;
    }
    EXPECT_EQ(d.modified_objects(), std::vector<std::uint32_t>{c.stored}) << c.info;
    EXPECT_EQ(to_pdf(*d.get(c.stored)), c.stored_text) << c.info;
    if (c.stored == 2) {
      // With any other generation the trailer's "2 3 R" would no longer match the object.
      EXPECT_EQ(d.overlay().at(2).gen, 3);
    }
  }

  Document untouched = f.document(Dict{{"Info", Object(ObjRef{2, 3})}});
  // Without a date in the options nothing is stamped, even though Info is there.
  writer::stamp_mod_date(untouched, {});
  EXPECT_TRUE(untouched.modified_objects().empty());
}

TEST(PageLabels, Alpha) {
  // Letters repeat instead of counting in base 26: 53 is the first letter of the third round,
  // hence "aaa". Zero is treated as 1. A label longer than the limit gives none, and 1024 letters
  // is a cap of its own: 26650 needs 1025 and fails although the limit is 5000.
  const std::tuple<std::uint64_t, std::size_t, std::optional<std::string>> cases[] = {
      {0, 10, "a"},
      {1, 10, "a"},
      {26, 10, "z"},
      {27, 10, "aa"},
      {28, 10, "bb"},
      {52, 2, "zz"},
      {53, 2, std::nullopt},
      {53, 3, "aaa"},
      {702, 100, std::string(27, 'z')},
      {26624, 5000, std::string(1024, 'z')},
      {26650, 5000, std::nullopt},
      {std::numeric_limits<std::uint64_t>::max(), 1024, std::nullopt},
  };
  for (const auto& [n, limit, expected] : cases) EXPECT_EQ(page_labels::alpha(n, limit), expected) << n;
}

TEST(PageLabels, Roman) {
  // Zero gives an empty label, not a missing one. Thousands simply repeat "m", so 1024000 takes
  // 1024 letters and fits exactly, while 1025000 needs 1025 and fails even with a limit of 100000.
  const std::tuple<std::uint64_t, std::size_t, std::optional<std::string>> cases[] = {
      {0, 10, ""},
      {4, 10, "iv"},
      {9, 10, "ix"},
      {14, 10, "xiv"},
      {40, 10, "xl"},
      {1994, 10, "mcmxciv"},
      {3999, 20, "mmmcmxcix"},
      {4000, 10, "mmmm"},
      {8, 3, std::nullopt},
      {8, 4, "viii"},
      {1024000, 1024, std::string(1024, 'm')},
      {1024000, 1023, std::nullopt},
      {1025000, 100000, std::nullopt},
      {std::numeric_limits<std::uint64_t>::max(), 1024, std::nullopt},
  };
  for (const auto& [n, limit, expected] : cases) EXPECT_EQ(page_labels::roman(n, limit), expected) << n;
}

}  // namespace
}  // namespace tavrel::cos
