// Signature algorithm identifiers, RSASSA-PSS parameters and ECDSA values.
#include <gtest/gtest.h>

#include "sign/keys.h"
#include "sign_test.h"

namespace tavrel::sign::keys {
namespace {

using testing::hex;
using testing::unhex;
using D = DigestAlg;

// "scheme digest" of a reading, or its error.
std::string shown(const SignResult<SignatureAlgorithm>& r) {
  // An error becomes text like a reading does, so one expected string per case covers both
  // outcomes.
  if (!r) return r.error().display();
  // Indexed by the position of the alternative in the scheme variant, so the names must stay in
  // the variant's order.
  static constexpr const char* kSchemes[] = {"pkcs1", "pss", "ecdsa", "ed25519"};
  std::string out = kSchemes[r->scheme.variant().index()];
  // PSS also shows its salt length and mask digest: the defaults read as pss(20 SHA-1), followed
  // by the message digest.
  if (const auto* pss = r->scheme.get<Scheme::RsaPss>())
    out += "(" + std::to_string(pss->salt_len) + " " + std::string(pss->mgf_digest.name()) + ")";
  // An identifier that names only the key type or scheme fixes no digest and shows none.
  return out + " " + (r->digest ? std::string(r->digest->name()) : "none");
}

std::string read_algorithm(const Bytes& identifier) { return shown(signature_algorithm(testing::element(identifier))); }

// Each OID is read twice, without parameters and with NULL, and must give the same text both
// times.
TEST(SignatureAlgorithm, EveryKnownIdentifier) {
  struct Case {
    const char* oid;
    const char* expected;
  } cases[] = {
      {"1.2.840.113549.1.1.1", "pkcs1 none"},
      {"1.2.840.113549.1.1.5", "pkcs1 SHA-1"},
      {"1.2.840.113549.1.1.14", "pkcs1 SHA-224"},
      {"1.2.840.113549.1.1.11", "pkcs1 SHA-256"},
      {"1.2.840.113549.1.1.12", "pkcs1 SHA-384"},
      {"1.2.840.113549.1.1.13", "pkcs1 SHA-512"},
      {"1.2.840.113549.1.1.15", "pkcs1 SHA-512/224"},
      {"1.2.840.113549.1.1.16", "pkcs1 SHA-512/256"},
      {"2.16.840.1.101.3.4.3.13", "pkcs1 SHA3-224"},
      {"2.16.840.1.101.3.4.3.14", "pkcs1 SHA3-256"},
      {"2.16.840.1.101.3.4.3.15", "pkcs1 SHA3-384"},
      {"2.16.840.1.101.3.4.3.16", "pkcs1 SHA3-512"},
      {"1.3.36.3.3.1.2", "pkcs1 RIPEMD-160"},
      {"1.2.840.113549.1.1.10", "pss(20 SHA-1) SHA-1"},
      {"1.2.840.10045.2.1", "ecdsa none"},
      {"1.2.840.10045.4.1", "ecdsa SHA-1"},
      {"1.2.840.10045.4.3.1", "ecdsa SHA-224"},
      {"1.2.840.10045.4.3.2", "ecdsa SHA-256"},
      {"1.2.840.10045.4.3.3", "ecdsa SHA-384"},
      {"1.2.840.10045.4.3.4", "ecdsa SHA-512"},
      {"2.16.840.1.101.3.4.3.9", "ecdsa SHA3-224"},
      {"2.16.840.1.101.3.4.3.10", "ecdsa SHA3-256"},
      {"2.16.840.1.101.3.4.3.11", "ecdsa SHA3-384"},
      {"2.16.840.1.101.3.4.3.12", "ecdsa SHA3-512"},
      {"0.4.0.127.0.7.1.1.4.1.1", "ecdsa SHA-1"},
      {"0.4.0.127.0.7.1.1.4.1.2", "ecdsa SHA-224"},
      {"0.4.0.127.0.7.1.1.4.1.3", "ecdsa SHA-256"},
      {"0.4.0.127.0.7.1.1.4.1.4", "ecdsa SHA-384"},
      {"0.4.0.127.0.7.1.1.4.1.5", "ecdsa SHA-512"},
      {"0.4.0.127.0.7.1.1.4.1.6", "ecdsa RIPEMD-160"},
      {"1.3.101.112", "ed25519 none"},
      // DSA with SHA-256, and MD5 with RSA.
      {"2.16.840.1.101.3.4.3.2", "not supported: signature algorithm 2.16.840.1.101.3.4.3.2"},
      {"1.2.840.113549.1.1.4", "not supported: signature algorithm 1.2.840.113549.1.1.4"},
  };
  for (const Case& c : cases) {
    // Parameters other than those of PSS are not looked at.
    const Bytes oid = *der::try_oid(c.oid);
    // For the PSS row, absent and NULL parameters both stand for the defaults, hence SHA-1 and a
    // salt of 20.
    EXPECT_EQ(read_algorithm(der::seq({oid})), c.expected);
    EXPECT_EQ(read_algorithm(der::seq({oid, der::null()})), c.expected);
  }
  // A sequence with nothing in it and one that starts with something other than an OID are told
  // apart by their errors.
  EXPECT_EQ(read_algorithm(der::seq({})), "malformed data: empty algorithm");
  EXPECT_EQ(read_algorithm(der::seq({der::null()})), "malformed data: expected an OID");
}

constexpr std::string_view kPss = "1.2.840.113549.1.1.10";
constexpr std::string_view kSha256 = "2.16.840.1.101.3.4.2.1";
constexpr std::string_view kMgf1 = "1.2.840.113549.1.1.8";

// Wraps a complete element in a constructed context tag: tag 2 around the INTEGER 32 gives A2 03
// 02 01 20.
Bytes explicit_tag(std::uint8_t n, const Bytes& inner) { return der::tlv(der::context_constructed(n), inner); }
// The fields are views, often of temporaries. These live until the end of the full expression, by
// which time the sequence has been built in bytes of its own.
Bytes pss_identifier(std::initializer_list<ByteView> fields) { return der::seq({der::oid(kPss), der::seq(fields)}); }

TEST(SignatureAlgorithm, PssParameters) {
  const Bytes sha256 = der::algorithm(kSha256, der::null());
  // The parameter of MGF1 is itself a hash identifier, so the hash sits one level deeper here than
  // in field 0.
  const Bytes mgf1_sha256 = der::algorithm(kMgf1, sha256);
  Bytes sha256_then_null = sha256;
  // 05 00 is a complete NULL. Placed after the hash identifier, it gives one tagged field two
  // elements, which the last case expects to be refused.
  sha256_then_null.insert(sha256_then_null.end(), {0x05, 0x00});
  // Fields left out keep their defaults one by one: naming SHA-256 as the hash alone leaves the
  // mask digest at SHA-1 and the salt at 20. Salt lengths are written in hex, so 20 reads as 32
  // and 30 as 48, and ff is the INTEGER -1.
  struct Case {
    const char* what;
    Bytes identifier;
    const char* expected;
  } cases[] = {
      {"explicit",
       pss_identifier({explicit_tag(0, sha256), explicit_tag(1, mgf1_sha256), explicit_tag(2, der::uint(unhex("20")))}),
       "pss(32 SHA-256) SHA-256"},
      {"trailer of any value",
       pss_identifier({explicit_tag(0, sha256), explicit_tag(1, mgf1_sha256), explicit_tag(2, der::uint(unhex("20"))),
                       explicit_tag(3, der::uint(unhex("07")))}),
       "pss(32 SHA-256) SHA-256"},
      {"empty sequence: defaults", pss_identifier({}), "pss(20 SHA-1) SHA-1"},
      {"hash without parameters", pss_identifier({explicit_tag(0, der::algorithm(kSha256, std::nullopt))}),
       "pss(20 SHA-1) SHA-256"},
      {"later field replaces",
       pss_identifier({explicit_tag(2, der::uint(unhex("20"))), explicit_tag(2, der::uint(unhex("30")))}),
       "pss(48 SHA-1) SHA-1"},
      {"mgf1 without hash", pss_identifier({explicit_tag(1, der::algorithm(kMgf1, std::nullopt))}),
       "malformed data: MGF1 hash"},
      {"mgf1 with null hash", pss_identifier({explicit_tag(1, der::algorithm(kMgf1, der::null()))}),
       "malformed data: PSS hash"},
      {"negative salt", pss_identifier({explicit_tag(2, der::tlv(der::kInteger, unhex("ff")))}),
       "malformed data: expected a small non-negative INTEGER"},
      {"salt not an integer", pss_identifier({explicit_tag(2, der::null())}),
       "malformed data: expected a small non-negative INTEGER"},
      {"empty hash", pss_identifier({explicit_tag(0, der::seq({}))}), "malformed data: PSS hash"},
      {"md5 hash", pss_identifier({explicit_tag(0, der::algorithm("1.2.840.113549.2.5", der::null()))}),
       "not supported: digest 1.2.840.113549.2.5"},
      {"other mask function", pss_identifier({explicit_tag(1, der::algorithm("1.2.840.113549.1.1.9", sha256))}),
       "not supported: PSS mask generation function other than MGF1"},
      {"empty mask function", pss_identifier({explicit_tag(1, der::seq({}))}),
       "not supported: PSS mask generation function other than MGF1"},
      {"trailing bytes in a field", pss_identifier({explicit_tag(0, sha256_then_null)}),
       "malformed data: trailing bytes after DER element"},
  };
  // The case's name goes into the failure message, since several cases share one expected text.
  for (const Case& c : cases) EXPECT_EQ(read_algorithm(c.identifier), c.expected) << c.what;
  // Parameters that are absent altogether equal a default-constructed PssParams.
  EXPECT_EQ(pss_params(std::nullopt), PssParams{});
}

// An ECDSA-Sig-Value of the INTEGER contents r and s, then `after`.
Bytes ecdsa_value(std::string_view r, std::string_view s, std::string_view after = "") {
  // The contents go in exactly as given, so a case can build INTEGERs that strict DER forbids.
  // With 01 and 02 the result is 30 06 02 01 01 02 01 02.
  Bytes out = der::seq({der::tlv(der::kInteger, unhex(r)), der::tlv(der::kInteger, unhex(s))});
  // The tail is added after the sequence is closed, so the sequence's length does not count it.
  const Bytes tail = unhex(after);
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

// Only strict DER or raw r and s are read: any other encoding of a DER value
// would let one signature pass in many forms.
TEST(EcdsaValue, StrictDerAndRawForms) {
  // The note expected when a signature is taken as raw r and s; a DER reading leaves no note.
  const std::string_view raw = kNoteEcdsaRaw;
  // Twice 32 bytes, the size of a raw signature at width 32.
  const Bytes raw64(64, 0x55);
  // The width is the byte count of r and of s, and a reading is both padded to it: 1 and 2 at
  // width 4 give 0000000100000002. Raw needs exactly twice the width. The value with the tail 01ff
  // has 8 + 2 = 10 bytes and so passes as raw at width 5, while the three integers take 11 bytes,
  // not the 8 of width 4, and are refused.
  struct Case {
    const char* what;
    Bytes signature;
    std::size_t width;
    std::optional<std::string> expected;
    Notes notes;
  } cases[] = {
      {"canonical", ecdsa_value("01", "02"), 4, "0000000100000002", {}},
      {"sign bytes kept", ecdsa_value("0080", "00ff"), 2, "008000ff", {}},
      {"superfluous zero", ecdsa_value("0001", "02"), 4, std::nullopt, {}},
      {"missing sign byte (negative)", ecdsa_value("80", "02"), 2, std::nullopt, {}},
      {"empty integer", ecdsa_value("", "02"), 2, std::nullopt, {}},
      {"trailing zeros", ecdsa_value("01", "02", "0000"), 1, std::nullopt, {}},
      // SEQUENCE { INTEGER 1, INTEGER 2 } with lengths written otherwise.
      {"long-form sequence length", unhex("308106020101020102"), 4, std::nullopt, {}},
      {"zero-padded sequence length", unhex("30820006020101020102"), 4, std::nullopt, {}},
      {"long-form integer length", unhex("300702810101020102"), 4, std::nullopt, {}},
      {"zero-padded integer length", unhex("30080282000101020102"), 4, std::nullopt, {}},
      {"one byte too long", ecdsa_value("01" + std::string(64, 'a'), "02"), 32, std::nullopt, {}},
      {"raw", raw64, 32, hex(raw64), {raw}},
      {"raw of the wrong size", Bytes(63, 0x55), 32, std::nullopt, {}},
      {"trailing non-zero byte: raw", ecdsa_value("01", "02", "01ff"), 5, "300602010102010201ff", {raw}},
      {"three integers: raw",
       der::seq({der::uint(unhex("01")), der::uint(unhex("02")), der::uint(unhex("03"))}),
       4,
       std::nullopt,
       {}},
      {"not a sequence: raw", der::tlv(der::kSet, ecdsa_value("01", "02")), 4, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so a note from one signature can't count for the next.
    Notes notes;
    const auto rs = ecdsa_rs(c.signature, c.width, notes);
    // Any error counts as no value, whatever its text.
    EXPECT_EQ(rs ? std::optional(hex(*rs)) : std::nullopt, c.expected) << c.what;
    // Checked for refusals too, which must leave no note behind.
    EXPECT_EQ(notes, c.notes) << c.what;
  }
}

}  // namespace
}  // namespace tavrel::sign::keys
