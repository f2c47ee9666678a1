// The DER writers: exact encodings, the validated OID writer, times, every
// OID constant of the library, and random element trees read back.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "oids.h"
#include "sign/der.h"
#include "sign_test.h"

namespace tavrel::sign::der {
namespace {

using testing::hex;
using testing::unhex;

// The sizes sit on both sides of each step in the length form. Up to 127 one octet is the length
// itself; from 128 on, 0x80 plus the number of length octets comes first, so 256 gives 82 01 00
// after the tag.
TEST(DerWrite, LengthsTakeTheShortestForm) {
  struct Case {
    std::size_t size;
    const char* header;
  } cases[] = {
      {0, "0400"},       {127, "047f"},       {128, "048180"},       {255, "0481ff"},
      {256, "04820100"}, {65535, "0482ffff"}, {65536, "0483010000"},
  };
  for (const Case& c : cases) {
    const Bytes contents(c.size, 0xAB);
    const Bytes encoded = tlv(kOctetString, contents);
    const std::string h = c.header;
    // Two hexadecimal digits stand for one octet, so "04820100" asks for the first 4 octets of the
    // element.
    EXPECT_EQ(hex(ByteView(encoded).first(h.size() / 2)), h) << c.size;
    // The header alone would not show contents cut short or written twice; the total size does.
    EXPECT_EQ(encoded.size(), h.size() / 2 + c.size);
  }
}

// An INTEGER drops leading zero octets but gets one back when its top bit is set, since 80 alone
// would read as negative: 80 becomes 00 80, and 00 7f becomes 7f. Empty input is written as zero.
// A BIT STRING starts with its count of unused bits, here 0. seq keeps the given order, while
// set_of sorts by encoding.
TEST(DerWrite, Elements) {
  struct Case {
    Bytes written;
    const char* expected;
  } cases[] = {
      {uint({}), "020100"},
      {uint(unhex("00 00")), "020100"},
      {uint(unhex("80")), "02020080"},
      {uint(unhex("00 7f")), "02017f"},
      {uint(unhex("00 00 01 00")), "02020100"},
      {null(), "0500"},
      {bit_string(unhex("ab")), "030200ab"},
      {bit_string({}), "030100"},
      {seq({unhex("31 00"), unhex("30 00")}), "300431003000"},
      {set_of({unhex("31 00"), unhex("30 00")}), "310430003100"},
      // Octet by octet, a prefix first.
      {set_of({unhex("04 02 41 42"), unhex("04 02 41"), unhex("04 01 41")}), "310a04014104024104024142"},
      {set_of({}), "3100"},
      {oid("1.2.840.113549"), "06062a864886f70d"},
      {oid("2.999"), "06028837"},
      {oid("0.0"), "060100"},
      {algorithm("2.16.840.1.101.3.4.2.1", std::nullopt), "300b0609608648016503040201"},
      {algorithm("2.16.840.1.101.3.4.2.1", null()), "300d06096086480165030402010500"},
  };
  for (const Case& c : cases) EXPECT_EQ(hex(c.written), c.expected);
  // The owned-list forms write the same.
  const std::vector<Bytes> parts = {unhex("31 00"), unhex("30 00")};
  // The parts are given with 31 00 before 30 00, so the set_of check on the next line also shows
  // that both forms sort.
  EXPECT_EQ(seq(parts), seq({parts[0], parts[1]}));
  EXPECT_EQ(set_of(parts), set_of({parts[0], parts[1]}));
}

// The first two arcs share one number, 40 times the first plus the second, written in base 128:
// 2.999 is 1079 = 8 * 128 + 55, hence 88 37. The sum must fit 64 bits, so under 2 the second arc
// ends 80 below the largest value, while a later arc may use the full range. Under 0 and 1 the
// second arc ends at 39. Arcs are parsed before they are counted: "1." fails on its empty arc, "1"
// on the count.
TEST(DerWrite, ValidatedObjectIdentifiers) {
  struct Case {
    const char* text;
    // Hexadecimal octets on success, otherwise the full error text, so a row also fixes which
    // check refuses the input.
    const char* expected;
  } cases[] = {
      {"1.2", "06012a"},
      {"2.40", "060178"},
      {"2.18446744073709551535", "060a81ffffffffffffffff7f"},
      {"2.999.1", "0603883701"},
      {"1.2.18446744073709551615", "060b2a81ffffffffffffffff7f"},
      {"1", "malformed data: OID needs two arcs"},
      {"3.1", "malformed data: invalid OID prefix"},
      {"1.40", "malformed data: invalid OID prefix"},
      {"2.18446744073709551536", "malformed data: invalid OID prefix"},
      {"1..2", "malformed data: invalid OID arc"},
      {"1.2.", "malformed data: invalid OID arc"},
      {"1.2.x", "malformed data: invalid OID arc"},
      {"1.", "malformed data: invalid OID arc"},
      {"", "malformed data: invalid OID arc"},
      {"-1.2", "malformed data: invalid OID arc"},
      {"+1.2", "malformed data: invalid OID arc"},
      {" 1.2", "malformed data: invalid OID arc"},
      {"1.2.18446744073709551616", "malformed data: invalid OID arc"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(testing::outcome(try_oid(c.text), [](const Bytes& b) { return hex(b); }), c.expected) << c.text;
}

// oid() ends the program on malformed text, so a bad constant has to show up here and not at its
// first use. A table new to oids.h is covered only once it is added to this list.
TEST(DerWrite, EveryOidConstantEncodesAndReadsBack) {
  std::vector<std::string_view> all(oids::kSingles.begin(), oids::kSingles.end());
  all.insert(all.end(), oids::kPkcs12.begin(), oids::kPkcs12.end());
  all.insert(all.end(), oids::kCms.begin(), oids::kCms.end());
  for (const auto& row : oids::kLegacyPbe) all.push_back(row.oid);
  for (const auto& row : oids::kPbkdf2Prfs) all.push_back(row.oid);
  for (const auto& row : oids::kPbes2Ciphers) all.push_back(row.oid);
  for (const auto& row : oids::kDigests) all.push_back(row.oid);
  for (const auto& row : oids::kCurves) all.push_back(row.oid);
  for (const auto& row : oids::kNameLabels) all.push_back(row.oid);
  for (const auto& row : oids::kSignatureAlgorithms) all.push_back(row.oid);
  // A signing row carries two identifiers, one for each key type, and both go in.
  for (const auto& row : oids::kSigningAlgorithms) all.insert(all.end(), {row.rsa, row.ecdsa});
  all.insert(all.end(), oids::kRecognisedExtensions.begin(), oids::kRecognisedExtensions.end());
  all.insert(all.end(), oids::kDocumentSigningPurposes.begin(), oids::kDocumentSigningPurposes.end());
  for (const std::string_view text : all) {
    const Bytes encoded = oid(text);
    // Comparing the text, not just decoding it, also catches a constant that encodes to the octets
    // of a different spelling.
    EXPECT_EQ(testing::element(encoded).oid(), std::string(text));
  }
}

// Unlike try_oid, oid() returns no error. EXPECT_DEATH runs the call in a child process and looks
// for the message in what that process writes to stderr.
TEST(DerWriteDeathTest, MalformedConstantStopsTheProgram) {
  EXPECT_DEATH(oid("1.2.x"), "valid OID constant");
  EXPECT_DEATH(oid("1"), "valid OID constant");
}

// UTCTime (tag 17) has a two-digit year, where 50 to 99 mean 19xx and 00 to 49 mean 20xx. Years
// outside that window need GeneralizedTime (tag 18) with four digits, so year 7 is padded to 0007.
TEST(DerWrite, TimesTakeUtcTimeFrom1950To2049) {
  struct Case {
    Time time;
    const char* expected;
  } cases[] = {
      {{2049, 12, 31, 23, 59, 59}, "17 491231235959Z"}, {{1950, 1, 1, 0, 0, 0}, "17 500101000000Z"},
      {{2050, 1, 1, 0, 0, 0}, "18 20500101000000Z"},    {{1949, 12, 31, 23, 59, 59}, "18 19491231235959Z"},
      {{7, 1, 2, 3, 4, 5}, "18 00070102030405Z"},
  };
  for (const Case& c : cases) {
    const Bytes encoded = c.time.encode();
    const Tlv t = testing::element(encoded);
    EXPECT_EQ(fmt::format("{:02x} {}", t.tag, std::string(t.value.begin(), t.value.end())), c.expected);
    // Reading back must restore the century too: 49 has to return as 2049, not 1949.
    EXPECT_EQ(*t.time(), c.time);
  }
}

// A random element with the encoding the writers gave it and the elements
// it holds, in the order they were written (sorted for a SET OF).
struct Node {
  // The whole identifier octet; bit 0x20 tells a constructed element from a primitive one.
  std::uint8_t tag = 0;
  Bytes contents;  // primitive elements
  std::vector<Node> children;
  // Header and contents together, ready to be placed inside the parent.
  Bytes encoded;
};

// Depth 5 forces a primitive element, which bounds the recursion; above that about one element in
// three is primitive, and a constructed one has 0 to 4 children.
Node random_node(std::mt19937& rng, int depth) {
  // Bit 0x20 is clear in these and set in the next list. 0x9e and 0xbe carry tag number 30, the
  // highest that fits in one octet.
  static constexpr std::uint8_t kPrimitive[] = {0x01, 0x02, 0x04, 0x05, 0x06, 0x0c, 0x13, 0x17, 0x80, 0x85, 0x9e};
  static constexpr std::uint8_t kConstructed[] = {0x30, 0x31, 0xa0, 0xa3, 0xbe, 0x24};
  Node n;
  if (depth >= 5 || rng() % 3 == 0) {
    n.tag = kPrimitive[rng() % std::size(kPrimitive)];
    // Mostly short contents, sometimes across the one-, two- and three-octet lengths.
    const std::size_t sizes[] = {0, 1, 127, 128, 255, 256, 65535, 65536};
    const std::size_t size = rng() % 8 == 0 ? sizes[rng() % std::size(sizes)] : rng() % 40;
    n.contents.resize(size);
    // Contents are random whatever the tag, so a BOOLEAN may hold 39 octets: the trees test tags,
    // lengths and nesting, not the meaning of values.
    for (auto& b : n.contents) b = static_cast<std::uint8_t>(rng());
    n.encoded = tlv(n.tag, n.contents);
    return n;
  }
  n.tag = kConstructed[rng() % std::size(kConstructed)];
  const std::size_t count = rng() % 5;
  // Children come first, because the parent's encoding is built from theirs.
  for (std::size_t i = 0; i < count; ++i) n.children.push_back(random_node(rng, depth + 1));
  std::vector<Bytes> parts;
  for (const Node& c : n.children) parts.push_back(c.encoded);
  if (n.tag == kSet) {
    n.encoded = set_of(parts);
    // set_of has sorted the encodings, so the children must follow in the same order or
    // expect_same would pair them wrongly by index.
    std::stable_sort(n.children.begin(), n.children.end(), [](const Node& a, const Node& b) {
      return std::lexicographical_compare(a.encoded.begin(), a.encoded.end(), b.encoded.begin(), b.encoded.end());
    });
  } else if (n.tag == kSequence) {
    n.encoded = seq(parts);
  } else {
    // The other constructed tags are joined by hand, in order, and given a header by tlv.
    Bytes joined;
    for (const Bytes& p : parts) joined.insert(joined.end(), p.begin(), p.end());
    n.encoded = tlv(n.tag, joined);
  }
  return n;
}

// A failed ASSERT leaves only the current call, not the callers up the recursion, so the test has
// to ask for fatal failures itself.
void expect_same(const Node& n, const Tlv& t) {
  ASSERT_EQ(t.tag, n.tag);
  EXPECT_TRUE(std::equal(t.raw.begin(), t.raw.end(), n.encoded.begin(), n.encoded.end()));
  if (!t.constructed()) {
    EXPECT_TRUE(std::equal(t.value.begin(), t.value.end(), n.contents.begin(), n.contents.end()));
    return;
  }
  const auto kids = t.children();
  ASSERT_TRUE(kids) << kids.error().display();
  // The sizes must match before the loop indexes both lists together.
  ASSERT_EQ(kids->size(), n.children.size());
  for (std::size_t i = 0; i < kids->size(); ++i) expect_same(n.children[i], (*kids)[i]);
}

TEST(DerWrite, RandomTreesReadBackToTheSameTagsAndContents) {
  // The fixed seed gives the same trees on each run, so a failure can be repeated.
  std::mt19937 rng(20240229);
  for (int round = 0; round < 300; ++round) {
    const Node root = random_node(rng, 0);
    // DER is a subset of BER, so the writers' output must read the same in both modes.
    for (const bool ber : {false, true}) {
      const auto t = Tlv::only(root.encoded, ber);
      ASSERT_TRUE(t) << t.error().display();
      expect_same(root, *t);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

}  // namespace
}  // namespace tavrel::sign::der
