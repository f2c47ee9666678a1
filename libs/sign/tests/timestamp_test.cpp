// RFC 3161: the query in exact bytes and as openssl reads it, answers of a
// local authority (`openssl ts -reply`) read and compared with what openssl
// shows of them, answers built around a token, and tokens built from
// TSTInfo parts (and by `openssl cms`) that each break one check.
#include <gtest/gtest.h>

#include "sign/timestamp.h"
#include "timestamp_fixture.h"

namespace tavrel::sign::timestamp {
namespace {

using keys::DigestAlg;
using testing::hex;
using testing::must;
using testing::tsa;

// Counts up from first, one value per byte, and the cast wraps past 0xFF to 0x00; bytes_from(0x10,
// 32) gives 10, 11 and so on to 2f. Distinct bytes make a shifted or reversed imprint show up in a
// comparison.
Bytes bytes_from(std::uint8_t first, std::size_t count) {
  Bytes out(count);
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>(first + i);
  return out;
}

// The serial, the generation time and the imprint of a token, or the error.
std::string read(const SignResult<TimestampToken>& token) {
  // A sound token reads as "01 2026.01.02 03:04:05 UTC SHA-256 1.2.3.4.1": serial in hex, time,
  // digest name, policy. The imprint bytes are not part of this text, so two tokens that differ
  // only there read the same.
  return testing::outcome(token, [](const TimestampToken& t) {
    return hex(t.serial) + " " + t.gen_time.display() + " " + std::string(t.digest.name()) + " " + t.policy;
  });
}

TEST(Timestamp, QueryBytesAndOpensslReadsThem) {
  const Bytes imprint = bytes_from(0x10, 32);
  const TimestampQuery query = must(TimestampQuery::make(DigestAlg::Sha256, imprint));
  const Bytes encoded = must(query.encode());
  // The lengths add up from the inside: the algorithm takes 13 bytes and the octet string 34, so
  // the imprint's SEQUENCE holds 47 (0x2f). With 3 bytes each for the version and certReq around
  // those 49, the outer SEQUENCE holds 55 (0x37), and its 2-byte header makes 57.
  EXPECT_EQ(hex(encoded), "3037020101302f300b0609608648016503040201" + std::string("0420") + hex(imprint) + "0101ff");
  EXPECT_EQ(encoded.size(), 57u);

  // DER leaves out a field that has its default value, and certReq defaults to FALSE. A query
  // without it is therefore the same bytes less the last three: 54 in all, with the outer length
  // down from 0x37 to 0x34.
  TimestampQuery no_cert = query;
  no_cert.cert_req = false;
  EXPECT_EQ(hex(must(no_cert.encode())), hex(encoded).substr(0, 2 * 54).replace(2, 2, "34"));
  // Policy and nonce stand between the imprint and certReq, so the first 54 bytes keep their
  // places; the outer length changes but still fits one octet. The arcs 1.2 share the byte 1 * 40
  // + 2 = 0x2a, and the nonce 0x80 needs a leading 00 or it would read as a negative INTEGER.
  TimestampQuery full = query;
  full.policy = "1.2.3.4.1";
  full.nonce = 0x80;
  EXPECT_EQ(hex(must(full.encode())).substr(2 * 54), "0604" + std::string("2a030401") + "02020080" + "0101ff");
  // An object identifier needs at least two arcs, so encoding has to fail here. Only the 16
  // characters of the error's prefix are compared, which leaves the rest of the wording free.
  full.policy = "1";
  EXPECT_EQ(testing::outcome(full.encode(), hex<Bytes>).substr(0, 16), "malformed data: ");

  // SHA-256 needs 32 bytes, so 20 are refused, while the same 20 bytes pass as SHA-1 below. The
  // length is judged against the algorithm and not against one fixed size.
  EXPECT_EQ(testing::outcome(TimestampQuery::make(DigestAlg::Sha256, Bytes(20)), [](const auto&) { return "made"; }),
            "malformed data: RFC 3161 imprint length does not match its digest algorithm");
  EXPECT_EQ(testing::outcome(TimestampQuery::make(DigestAlg::Sha1, Bytes(20)), [](const auto&) { return "made"; }),
            "made");

  const testing::TempDir dir;
  const std::string shown = testing::openssl({"ts", "-query", "-in", testing::write(dir, "q.tsq", encoded), "-text"});
  for (const std::string line : {"Hash Algorithm: sha256", "Nonce: unspecified", "Certificate required: yes"})
    EXPECT_NE(shown.find(line), std::string::npos) << shown;
}

TEST(Timestamp, AnswersOfALocalAuthorityAgreeWithOpenssl) {
  const TimestampQuery query = must(TimestampQuery::make(DigestAlg::Sha256, bytes_from(1, 32)));
  const Bytes response = tsa().reply(must(query.encode()));
  const auto token = parse_response(response, query);
  ASSERT_TRUE(token) << token.error().display();
  // The fixture's reply() left this answer in r.tsr, and its next call writes over the file. The
  // text has to be taken before anything else asks the authority.
  const std::string text = testing::openssl({"ts", "-reply", "-in", tsa().path("r.tsr"), "-text"});
  const std::size_t serial = text.find("Serial number: 0x");
  ASSERT_NE(serial, std::string::npos) << text;
  // The label "Serial number: 0x" is 17 characters long, so the digits start there and run to the
  // end of the line.
  std::string digits = text.substr(serial + 17, text.find('\n', serial) - serial - 17);
  // hex() writes two lower-case digits for each byte, so openssl's number is brought to that form:
  // an odd count gets a leading zero, as 0x1 becomes 01, and capitals are lowered.
  if (digits.size() % 2) digits = "0" + digits;
  for (char& c : digits) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(hex(token->serial), digits);
  EXPECT_NE(text.find("Time stamp: " + testing::openssl_time(token->gen_time)), std::string::npos) << text;
  EXPECT_EQ(token->policy, "1.2.3.4.1");
  const auto authority = token->signer_certificate();
  ASSERT_TRUE(authority);
  EXPECT_EQ(authority->display_name(), "Test TSA");
  // The fixture names a signer to openssl but no chain, so the token holds the authority's own
  // certificate and not that of its CA.
  EXPECT_EQ(token_certs(token->der).size(), 1u);

  // The same answer to another imprint, or to the same bytes under another
  // algorithm of their length.
  TimestampQuery other = query;
  // Both changes are made after make() has run, so its length check does not see them. SHA3-256
  // also gives 32 bytes, which means that only a comparison of the algorithm itself can tell the
  // second query from the token.
  other.imprint[0] ^= 1;
  TimestampQuery other_algorithm = query;
  other_algorithm.digest = DigestAlg::Sha3_256;
  for (const TimestampQuery& q : {other, other_algorithm})
    EXPECT_EQ(read(parse_response(response, q)),
              "malformed data: RFC 3161: message imprint does not match the requested digest");
}

TEST(Timestamp, ResponsesAroundAToken) {
  const TimestampQuery query = must(TimestampQuery::make(DigestAlg::Sha256, bytes_from(7, 32)));
  // The token carries the query's own imprint, so the cases below differ only in what surrounds
  // it.
  const Bytes token = testing::token_of(der::seq(testing::tst_fields(DigestAlg::Sha256, query.imprint)));
  // Builds a PKIStatusInfo: the status number and, when text_bytes is not zero, a statusString of
  // one UTF8String with that many x characters.
  const auto status = [](std::uint8_t value, std::size_t text_bytes = 0) {
    std::vector<Bytes> parts = {der::uint(Bytes{value})};
    if (text_bytes) parts.push_back(der::seq({der::tlv(der::kUtf8String, Bytes(text_bytes, 'x'))}));
    return der::seq(parts);
  };
  // The answer padded (inside statusString, which is not read) to `size` bytes.
  const auto of_size = [&](std::size_t size) {
    // The first guess assumes that the length fields stay as short as for one byte of text. Near 4
    // MiB the string, its sequence and the status sequence each need four length octets instead of
    // one, so the guess comes out a few bytes too large. The size asked for must not be below the
    // bare size, or the unsigned subtraction wraps.
    const std::size_t bare = der::seq({status(0, 1), token}).size();
    std::size_t text = size - bare + 1;
    // Longer lengths take more length octets: shrink until it fits.
    while (der::seq({status(0, text), token}).size() > size) --text;
    return der::seq({status(0, text), token});
  };
  const Bytes exact = of_size(kResponseLimit);
  // Shrinking the text stops at the first size that is not too large, which could in principle be
  // below the target. The boundary cases mean something only if the size is met exactly.
  ASSERT_EQ(exact.size(), kResponseLimit);
  Bytes trailing = der::seq({status(0), token});
  trailing.push_back(0);

  const std::string prefix = "malformed data: RFC 3161: ";
  const std::string granted = "01 2026.01.02 03:04:05 UTC SHA-256 1.2.3.4.1";
  // Statuses 0 and 1 both let the token through. The rejected case carries a sound token as well,
  // so its error shows that the status decides before the token counts.
  const struct {
    const char* name;
    Bytes response;
    std::string expected;
  } cases[] = {
      {"granted", der::seq({status(0), token}), granted},
      {"granted with modifications", der::seq({status(1), token}), granted},
      {"rejected", der::seq({status(2), token}), prefix + "TSA rejected the request (status 2)"},
      {"no token", der::seq({status(0)}), prefix + "granted response has no time-stamp token"},
      {"no status", der::seq({}), prefix + "missing status"},
      {"no status value", der::seq({der::seq({})}), prefix + "missing status value"},
      {"empty", {}, prefix + "response is empty or exceeds the 4 MiB limit"},
      {"exactly 4 MiB", exact, granted},
      {"a byte more",
       [&] {
         // This is the accepted response plus one byte. The error names the limit and not trailing
         // bytes, so the size is checked before any DER is read.
         Bytes b = exact;
         b.push_back(0);
         return b;
       }(),
       prefix + "response is empty or exceeds the 4 MiB limit"},
      {"trailing bytes", trailing, "malformed data: trailing bytes after DER element"},
      {"not a sequence", der::set_of({status(0)}), "malformed data: TimeStampResp: expected tag 0x30, found 0x31"},
  };
  for (const auto& c : cases) EXPECT_EQ(read(parse_response(c.response, query)), c.expected) << c.name;

  // BER around the token is refused; the token itself may be BER.
  const Bytes definite = der::seq({status(0), token});
  // The byte 0x80 opens an indefinite length, which BER allows and DER does not; the two zero
  // bytes added at the end close it. The contents are those of the accepted definite form, so only
  // the outer encoding can cause the refusal.
  Bytes indefinite = {0x30, 0x80};
  const ByteView contents = testing::element(definite).value;
  indefinite.insert(indefinite.end(), contents.begin(), contents.end());
  indefinite.insert(indefinite.end(), {0, 0});
  EXPECT_EQ(read(parse_response(indefinite, query)).substr(0, 16), "malformed data: ");
}

TEST(Timestamp, TokensThatBreakOneCheck) {
  const DigestAlg sha256 = DigestAlg::Sha256;
  const Bytes imprint = bytes_from(3, 32);
  // Keeps the first count of the five elements, so fields(3) ends before the serial number and
  // fields(5) is whole.
  const auto fields = [&](std::size_t count) {
    std::vector<Bytes> f = testing::tst_fields(sha256, imprint);
    f.resize(count);
    return der::seq(f);
  };
  // Swaps one element and keeps the others; index 2 is the message imprint.
  const auto with_field = [&](std::size_t index, Bytes value) {
    std::vector<Bytes> f = testing::tst_fields(sha256, imprint);
    f[index] = std::move(value);
    return der::seq(f);
  };
  const Bytes sound = testing::token_of(fields(5));
  Bytes altered = sound;
  const std::string time = "20260102030405Z";
  const auto at = std::search(altered.begin(), altered.end(), time.begin(), time.end());
  ASSERT_NE(at, altered.end());
  // Turns the seconds from 05 into 06. The time stays well formed and no length changes, so the
  // signed digest of the content is what no longer agrees.
  at[13] = '6';
  Bytes corrupt = sound;
  const Bytes value = must(cms::SignedData::parse(sound)).signer.signature;
  // Byte 10 lies inside the first of the two integers of an ECDSA signature, past the headers. The
  // value still parses as DER, and the failure comes from verification.
  std::search(corrupt.begin(), corrupt.end(), value.begin(), value.end())[10] ^= 1;
  Bytes padded = sound;
  padded.resize(kTokenLimit, 0);
  Bytes too_long = padded;
  too_long.push_back(0);

  const std::string prefix = "malformed data: RFC 3161: ";
  const std::string read_ok = "01 2026.01.02 03:04:05 UTC SHA-256 1.2.3.4.1";
  // The TSTInfo cases are signed after their change, so digest and signature hold and the error
  // comes from reading the fields. The altered and corrupt tokens are changed after signing
  // instead. A serial loses the zero that only keeps it positive, 00 FF reading as ff, while a
  // lone 00 stays.
  const struct {
    const char* name;
    Bytes token;
    std::string expected;
  } cases[] = {
      {"sound", sound, read_ok},
      {"padded to 2 MiB", padded, read_ok},
      {"a byte more", too_long, prefix + "token is empty or exceeds the 2 MiB limit"},
      {"empty", {}, prefix + "token is empty or exceeds the 2 MiB limit"},
      {"serial 00 FF", testing::token_of(der::seq(testing::tst_fields(sha256, imprint, {0x00, 0xFF}))),
       "ff 2026.01.02 03:04:05 UTC SHA-256 1.2.3.4.1"},
      {"serial 00", testing::token_of(der::seq(testing::tst_fields(sha256, imprint, {0x00}))),
       "00 2026.01.02 03:04:05 UTC SHA-256 1.2.3.4.1"},
      {"SHA-1 imprint", testing::token_of(der::seq(testing::tst_fields(DigestAlg::Sha1, Bytes(20)))),
       "01 2026.01.02 03:04:05 UTC SHA-1 1.2.3.4.1"},
      {"other content", testing::token_of(fields(5), "tsa", {.content_type = "1.2.840.113549.1.7.1"}),
       prefix + "token content is not TSTInfo"},
      {"no messageDigest", testing::token_of(fields(5), "tsa", {.message_digest = false}),
       prefix + "token signed message digest does not match TSTInfo"},
      {"altered TSTInfo", altered, prefix + "token signed message digest does not match TSTInfo"},
      {"no signer certificate", testing::token_of(fields(5), "tsa", {.with_certificate = false}),
       prefix + "TSA certificate is missing"},
      {"corrupt signature", corrupt, prefix + "TSA signature is invalid"},
      {"no policy", testing::token_of(fields(1)), prefix + "TSTInfo has no policy"},
      {"no imprint", testing::token_of(fields(2)), prefix + "TSTInfo has no message imprint"},
      {"no serial", testing::token_of(fields(3)), prefix + "TSTInfo has no serial number"},
      {"no time", testing::token_of(fields(4)), prefix + "TSTInfo has no generation time"},
      {"empty imprint", testing::token_of(with_field(2, der::seq({}))), prefix + "message imprint has no algorithm"},
      {"empty algorithm", testing::token_of(with_field(2, der::seq({der::seq({})}))),
       prefix + "message imprint has no digest algorithm"},
      {"unknown algorithm", testing::token_of(with_field(2, der::seq({der::seq({der::oid("1.2.3.4")})}))),
       prefix + "unsupported imprint digest algorithm"},
      {"no digest", testing::token_of(with_field(2, der::seq({der::seq({der::oid(sha256.oid())})}))),
       prefix + "message imprint has no digest"},
      {"TSTInfo trailing bytes", testing::token_of([&] {
         // This zero lies inside the signed content, after the SEQUENCE, and is refused. The zeros
         // of the padded case follow the whole token and are accepted.
         Bytes b = fields(5);
         b.push_back(0);
         return b;
       }()),
       "malformed data: trailing bytes after DER element"},
  };
  for (const auto& c : cases) EXPECT_EQ(read(parse_token(c.token)), c.expected) << c.name;
  // The token keeps the padding it was given: der is the full input and not just the element at
  // its start.
  EXPECT_EQ(must(parse_token(padded)).der.size(), kTokenLimit);
  // An empty SEQUENCE is no CMS message; the answer is an empty list and not an error.
  EXPECT_TRUE(token_certs(Bytes{0x30, 0x00}).empty());
}

TEST(Timestamp, TokensSignedByOpensslCms) {
  const testing::TempDir dir;
  const Bytes tst = der::seq(testing::tst_fields(DigestAlg::Sha256, bytes_from(9, 32), {0x00, 0xFF}));
  const std::string in = testing::write(dir, "tst.der", tst);
  for (const bool stream : {false, true}) {
    // Without -binary openssl would treat the DER as text and could change its line endings, and
    // without -nodetach the token would not contain the TSTInfo.
    std::vector<std::string> args = {"cms",
                                     "-sign",
                                     "-binary",
                                     "-nodetach",
                                     "-in",
                                     in,
                                     "-signer",
                                     tsa().ca.path("tsa.pem"),
                                     "-inkey",
                                     tsa().ca.path("tsa.key"),
                                     "-econtent_type",
                                     "1.2.840.113549.1.9.16.1.4",
                                     "-md",
                                     "sha256",
                                     "-outform",
                                     "DER",
                                     "-out",
                                     (dir / "tok.der").string()};
    if (stream) args.push_back("-stream");
    testing::openssl(args);
    const Bytes token = testing::read_file((dir / "tok.der").string());
    // The second byte is the first length octet, where 0x80 means an indefinite length. This makes
    // sure that the two rounds really test different encodings.
    EXPECT_EQ(token[1] == 0x80, stream) << "BER with -stream";
    EXPECT_EQ(read(parse_token(token)), "ff 2026.01.02 03:04:05 UTC SHA-256 1.2.3.4.1") << stream;
  }
}

}  // namespace
}  // namespace tavrel::sign::timestamp
