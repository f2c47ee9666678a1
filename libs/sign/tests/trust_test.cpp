// The verdict on a signature whose value verified: trust through the chain,
// the chain's note, what follows the signed version, the signer's validity
// at the validation time and which time that is, and the revocation data of
// the document security store, read within its bounds.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "filters/filters.h"
#include "revocation_fixture.h"
#include "sign/validation.h"
#include "sign_document_fixture.h"
#include "test_file.h"

namespace tavrel::sign::pdf {
namespace {

using testing::CaFixture;
using testing::must;

// The current time is passed in and fixed, so no expected text depends on the clock of the
// machine.
const der::Time kNow{2026, 3, 4, 5, 6, 7};
// Lies within the signer's validity and after the revocation date of 3 February 2025 used further
// down, so a revocation found there is already in force at signing.
const der::Time kSigned{2025, 6, 1, 0, 0, 0};

// Issues the certificates once, on first use, and shares them among all the tests here. The object
// is never deleted, so references to its certificates hold until the program ends. A test that
// issued one of these names again would change what the others see.
CaFixture& pki() {
  static CaFixture* made = [] {
    auto* f = new CaFixture;
    f->issue("signer", "Ann Signer");
    f->issue("other", "Other Signer");
    return f;
  }();
  return *made;
}

// A document whose catalog carries a /DSS of these CRL and OCSP items
// (each a stream of the bytes, hex-encoded), or none without items.
struct Store {
  std::vector<Bytes> crls;
  std::vector<Bytes> ocsps;
};
cos::Document with_store(const Store& store) {
  cos::testing::TestFile file;
  std::string catalog = "<< /Type /Catalog /Pages 2 0 R";
  // Objects 1 to 3 are the catalog, the page tree and the page, so the store's streams are
  // numbered from 4.
  std::uint32_t num = 4;
  std::string crls, ocsps;
  // CRLs are numbered first, then OCSP responses, and the address of the list tells which array a
  // reference joins. One of each gives /CRLs [ 4 0 R] and /OCSPs [ 5 0 R].
  for (const auto* list : {&store.crls, &store.ocsps})
    for (const Bytes& item : *list) {
      (list == &store.crls ? crls : ocsps) += fmt::format(" {} 0 R", num);
      file.stream(num++, testing::hex(item), "/Filter /ASCIIHexDecode");
    }
  if (!store.crls.empty() || !store.ocsps.empty())
    catalog += fmt::format(" /DSS << /CRLs [{}] /OCSPs [{}] >>", crls, ocsps);
  // The catalog is written after the streams because its text needs their numbers. Objects are
  // found through the cross-reference table, so their order in the file does not matter.
  file.object(1, catalog + " >>");
  file.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  file.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  // /Size is one more than the highest object number, which is what num holds after the loop: 4
  // without items, 6 with two.
  file.xref_table(fmt::format("/Size {} /Root 1 0 R", num));
  return testing::must_open(file.buffer());
}

// What one case gives finish_validation, and what it changes.
struct Case {
  // The cases fill these fields by position, so a field added anywhere but at the end shifts the
  // values in every initialiser that follows it.
  const char* name;
  // Names of certificates in pki(), looked up by run(): the user's own list of trusted ones.
  std::vector<std::string> trusted;
  // The certificates that come with the signature. They can complete the chain but give no trust
  // by themselves.
  std::vector<std::string> carried;
  // A case that stops before this field gets this time. An explicit {} or std::nullopt means that
  // the signature claims no time at all.
  std::optional<der::Time> signing_time = der::Time{2025, 6, 1, 0, 0, 0};
  // The time of a time-stamp already found valid and trusted; it decides over signing_time.
  std::optional<der::Time> timestamp_time;
  // The time of a time-stamp whose authority is not trusted. It is reported in a message but does
  // not decide the validation time.
  std::optional<der::Time> unverified;
  // The bytes that follow the signed version in the file.
  std::string tail;
  Store store;
  std::string expected;
};

// Puts one case through finish_validation and flattens the record into text: the status, each
// message in its order, then the chain from the signer up. Comparing the whole text also catches a
// message that is extra or out of place.
std::string run(const Case& c, const std::string& signer = "signer") {
  CaFixture& ca = pki();
  const cos::Document doc = with_store(c.store);
  std::vector<x509::Certificate> trusted, carried;
  for (const auto& n : c.trusted) trusted.push_back(ca[n]);
  for (const auto& n : c.carried) carried.push_back(ca[n]);
  // The signed version only has to be some bytes of known length here. The store is read from doc,
  // which is a separate document, while the check for later changes looks at this buffer.
  const std::string signed_part = "%PDF-1.7\n...%%EOF\n";
  const std::string file = signed_part + c.tail;
  const cos::SharedBuffer data = std::make_shared<const cos::Buffer>(file.begin(), file.end());
  SignatureInfo record;
  record.timestamp_time = c.timestamp_time;
  // The two fields of the record have to agree, so the flag follows from whether the case gives a
  // time.
  record.has_timestamp = c.timestamp_time.has_value();
  DigestCache cache;
  // The size of the signed part marks where the signed version ends: with the tail "\n%" the last
  // two bytes of the buffer lie beyond it.
  finish_validation(doc, data, trusted, record, cache, signed_part.size(), ca[signer], carried, c.signing_time,
                    c.unverified, kNow);
  std::string out = record.status == SignatureStatus::Valid     ? "valid"
                    : record.status == SignatureStatus::Unknown ? "unknown"
                                                                : "invalid";
  for (const std::string& m : record.messages) out += "\n" + m;
  out += "\nchain:";
  for (const auto& cert : record.chain) out += " " + cert.display_name();
  return out;
}

const std::string kSame = "This document has not been modified since this signature was applied.";
const std::string kValidId = "The signer's identity is valid.";
const std::string kUnknownId =
    "The signer's identity is unknown because it has not been included in your list of trusted certificates and none "
    "of its parent certificates are trusted certificates.";
const std::string kClock = "Signing time is from the clock on the signer's computer.";
const std::string kNotValid = "The signer's certificate was not valid at the time of signing.";

// Joins the parts with line breaks between them and none at the end, the form that run() gives.
std::string lines(std::initializer_list<std::string> parts) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "\n") + p;
  return out;
}

TEST(Trust, VerdictLines) {
  CaFixture& ca = pki();
  const x509::Certificate& signer = ca["signer"];
  // Expected only where the signer is not trusted directly. With the signer's own certificate in
  // the list the CA is not needed, and the note is left out.
  const std::string ca_note =
      "The certificate of Test CA was not valid at the time of signing, so it is not used to vouch for Ann Signer.";
  // Both ends of the validity count as valid, and one second outside gives unknown, not invalid,
  // even though the identity line still says valid. In 2031 both certificates have expired, so the
  // CA drops out of the chain. With a trusted stamp of 2025 the claimed 2031 does no harm, and an
  // unverified stamp of 2031 does not spoil a good signing time. The tail with a NUL gives its
  // length, 6, because a plain literal would end at the NUL.
  const Case cases[] = {
      {"the signer's own certificate trusted, no chain",
       {"signer"},
       {},
       kSigned,
       {},
       {},
       "",
       {},
       lines({"valid", kSame, kValidId, kClock, "chain: Ann Signer"})},
      {"a trusted certificate off the chain",
       {"other"},
       {"ca"},
       kSigned,
       {},
       {},
       "",
       {},
       lines({"unknown", kSame, kUnknownId, kClock, "chain: Ann Signer Test CA"})},
      {"the CA trusted",
       {"ca"},
       {},
       kSigned,
       {},
       {},
       "",
       {},
       lines({"valid", kSame, kValidId, kClock, "chain: Ann Signer Test CA"})},
      {"a chain note for an untrusted signer",
       {},
       {"ca"},
       der::Time{2031, 1, 1, 0, 0, 0},
       {},
       {},
       "",
       {},
       lines({"unknown", ca_note, kSame, kNotValid, kUnknownId, kClock, "chain: Ann Signer"})},
      {"no chain note for a trusted one",
       {"signer"},
       {"ca"},
       der::Time{2031, 1, 1, 0, 0, 0},
       {},
       {},
       "",
       {},
       lines({"unknown", kSame, kNotValid, kValidId, kClock, "chain: Ann Signer"})},
      {"CR, LF, blank and NUL after the signed version",
       {"ca"},
       {},
       kSigned,
       {},
       {},
       std::string("\r\n \0\t\f", 6),
       {},
       lines({"valid", kSame, kValidId, kClock, "chain: Ann Signer Test CA"})},
      {"one other byte after it",
       {"ca"},
       {},
       kSigned,
       {},
       {},
       "\n%",
       {},
       // What precedes the byte is no document, so nothing vouches for it.
       lines({"invalid",
              "The document has been altered since this signature was applied in ways it does not permit (the "
              "signed version could not be read).",
              kValidId, kClock, "chain: Ann Signer Test CA"})},
      {"signed at notBefore",
       {"ca"},
       {},
       signer.not_before,
       {},
       {},
       "",
       {},
       lines({"valid", kSame, kValidId, kClock, "chain: Ann Signer Test CA"})},
      {"signed at notAfter",
       {"ca"},
       {},
       signer.not_after,
       {},
       {},
       "",
       {},
       lines({"valid", kSame, kValidId, kClock, "chain: Ann Signer Test CA"})},
      {"a second before notBefore",
       {"ca"},
       {},
       signer.not_before.add_seconds(-1),
       {},
       {},
       "",
       {},
       lines({"unknown", kSame, kNotValid, kValidId, kClock, "chain: Ann Signer Test CA"})},
      {"a second after notAfter",
       {"ca"},
       {},
       signer.not_after.add_seconds(1),
       {},
       {},
       "",
       {},
       lines({"unknown", kSame, kNotValid, kValidId, kClock, "chain: Ann Signer Test CA"})},
      {"a trusted time-stamp time wins",
       {"ca"},
       {},
       der::Time{2031, 1, 1, 0, 0, 0},
       der::Time{2025, 1, 1, 0, 0, 0},
       {},
       "",
       {},
       lines({"valid", kSame, kValidId, "The signature includes an embedded timestamp.",
              "The embedded timestamp token is valid and its authority is trusted; trusted time is 2025.01.01 "
              "00:00:00 UTC.",
              "chain: Ann Signer Test CA"})},
      {"an unverified time-stamp",
       {"ca"},
       {},
       kSigned,
       {},
       der::Time{2031, 1, 1, 0, 0, 0},
       "",
       {},
       lines({"valid", kSame, kValidId, kClock,
              "The signature carries an unverified timestamp (2031.01.01 00:00:00 UTC): the timestamp authority is "
              "not in your list of trusted certificates, so the signing time claimed by the signer is used instead.",
              "chain: Ann Signer Test CA"})},
      {"no signing time at all: the current time",
       {"ca"},
       {},
       std::nullopt,
       {},
       {},
       "",
       {},
       lines({"valid",
              "The signature carries no signing time, so the signer's certificate was checked at the current time "
              "(2026.03.04 05:06:07 UTC).",
              kSame, kValidId, kClock, "chain: Ann Signer Test CA"})},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c), c.expected) << c.name;
}

TEST(Trust, RevocationVerdicts) {
  CaFixture& ca = pki();
  const x509::Certificate& issuer = ca["ca"];
  const keys::PrivateKey key = ca.private_key("ca");
  const Bytes serial(revocation::normalised_serial(ca["signer"].serial).begin(),
                     revocation::normalised_serial(ca["signer"].serial).end());
  const der::Time when{2025, 2, 3, 4, 5, 6};
  // The CRL is signed with the CA's key whatever name it bears. One issued under another name
  // therefore has to be set aside for the name, not for a bad signature.
  const auto crl = [&](bool revoking, const Bytes& name) {
    testing::CrlParts parts;
    parts.issuer = name;
    if (revoking) parts.revoked.emplace_back(serial, when);
    return parts.build(key);
  };
  const Bytes good_crl = crl(false, issuer.subject.der);
  const Bytes revoking_crl = crl(true, issuer.subject.der);
  // Lists the signer's serial as revoked but under the name of another certificate, so the entry
  // says nothing about this signer.
  const Bytes foreign_crl = crl(true, ca["other"].subject.der);
  // A single answer starts out as good. Its status is changed between the calls below, and each
  // response keeps the status it was built with, so the order of these lines matters.
  testing::SingleParts single{serial};
  const Bytes good_ocsp = testing::ocsp_response(issuer, {single}, key);
  // In OCSP the certificate status is a tagged choice: tag 2 with no content means unknown.
  single.status = der::tlv(der::context(2), {});
  const Bytes unknown_ocsp = testing::ocsp_response(issuer, {single}, key);
  // Tag 1 means revoked and holds the time of revocation, so it is constructed where the unknown
  // status is primitive.
  single.status = der::tlv(der::context_constructed(1), when.encode());
  const Bytes revoking_ocsp = testing::ocsp_response(issuer, {single}, key);
  // A well-formed but empty SEQUENCE: it decodes as DER and is neither a CRL nor an OCSP response.
  const Bytes junk = {0x30, 0x00};

  // The placeholder takes the sources consulted, in order. The pattern is an ordinary string and
  // not a compile-time constant, which is why fmt::runtime is needed where it is filled in.
  const std::string revoked = "The signer's certificate has been revoked ({}, 2025.02.03 04:05:06 UTC).";
  const std::string not_revoked =
      "The document's embedded revocation information shows that the signer's certificate has not been revoked.";
  // The revocation line stands between the status and the other messages; an empty one is left
  // out, which is the expected text when the store gives no answer.
  const auto verdict = [&](const std::string& status, const std::string& revocation_line) {
    std::vector<std::string> parts = {status};
    if (!revocation_line.empty()) parts.push_back(revocation_line);
    for (const std::string& p : {kSame, kValidId, kClock, std::string("chain: Ann Signer Test CA")}) parts.push_back(p);
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : "\n") + p;
    return out;
  };
  // The source list shows how far the lookup went. A good CRL does not end it, since a later one
  // may revoke, but a revocation does: the good OCSP response behind it is not named. A CRL for
  // another issuer still counts as consulted, while junk does not. An unknown answer neither
  // lowers the verdict nor cancels a good CRL.
  const struct {
    const char* name;
    Store store;
    std::string expected;
  } cases[] = {
      {"no store", {}, verdict("valid", "")},
      {"a good CRL", {{good_crl}, {}}, verdict("valid", not_revoked)},
      {"two CRLs, the second revoking",
       {{good_crl, revoking_crl}, {}},
       verdict("invalid", fmt::format(fmt::runtime(revoked), "CRL, CRL"))},
      {"a CRL that does not apply, an OCSP response that revokes",
       {{foreign_crl}, {revoking_ocsp}},
       verdict("invalid", fmt::format(fmt::runtime(revoked), "CRL, OCSP"))},
      {"items that do not read add no source",
       {{junk, revoking_crl}, {junk}},
       verdict("invalid", fmt::format(fmt::runtime(revoked), "CRL"))},
      {"a revoking CRL ends the lookup",
       {{revoking_crl}, {good_ocsp}},
       verdict("invalid", fmt::format(fmt::runtime(revoked), "CRL"))},
      {"a good CRL and an unknown OCSP answer", {{good_crl}, {unknown_ocsp}}, verdict("valid", not_revoked)},
      {"only unknown answers", {{foreign_crl}, {unknown_ocsp}}, verdict("valid", "")},
  };
  for (const auto& c : cases) {
    // Trusting the CA brings the issuer into the chain, whose key must have signed the revocation
    // data. The signing time keeps its default of 1 June 2025, after the revocation.
    Case given{c.name, {"ca"}, {}};
    given.store = c.store;
    EXPECT_EQ(run(given), c.expected) << c.name;
  }

  // Without any time of its own the signature is judged now, revocation
  // included: leaving the time out does not hide a revoked signer.
  Case untimed{"untimed", {"ca"}, {}, std::nullopt};
  untimed.store = {{revoking_crl}, {}};
  // The time used is now kNow, in March 2026, which also lies after the revocation. The note about
  // the missing time comes first and the revocation line second.
  EXPECT_EQ(run(untimed),
            lines({"invalid",
                   "The signature carries no signing time, so the signer's certificate was checked at the current "
                   "time (2026.03.04 05:06:07 UTC).",
                   fmt::format(fmt::runtime(revoked), "CRL"), kSame, kValidId, kClock, "chain: Ann Signer Test CA"}));
}

TEST(Trust, StoreBounds) {
  CaFixture& ca = pki();
  const x509::Certificate& signer = ca["signer"];
  const x509::Certificate& issuer = ca["ca"];
  const keys::PrivateKey key = ca.private_key("ca");
  testing::CrlParts parts;
  parts.issuer = issuer.subject.der;
  parts.revoked.emplace_back(
      Bytes(revocation::normalised_serial(signer.serial).begin(), revocation::normalised_serial(signer.serial).end()),
      der::Time{2025, 2, 3, 4, 5, 6});
  const Bytes revoking = parts.build(key);
  // Zeros compress to a small fraction of their size, so the test file stays small while its
  // streams unpack to megabytes.
  const auto packed = [](std::size_t size) {
    const Bytes zeros(size, 0);
    const auto flate = filters::encode_flate(zeros);
    return std::string(flate.begin(), flate.end());
  };
  const std::string bomb = packed(std::size_t{64} << 20);
  const std::string two_mib = packed(std::size_t{2} << 20);

  // A file whose /CRLs lists `before` references to one object of
  // `stream` bytes (flate), then the revoking CRL.
  const auto lookup = [&](const std::string& stream, std::size_t before, std::size_t distinct) {
    cos::testing::TestFile file;
    std::string refs;
    // References go round the distinct objects, so distinct must not be 0 when before is not. With
    // 1000 and 1 each of them names object 4; with 31 and 31 they name objects 4 to 34 once each.
    for (std::size_t i = 0; i < before; ++i) refs += fmt::format(" {} 0 R", 4 + i % distinct);
    // The revoking CRL is the last object and the last reference, so it is found only if the
    // lookup still has room after everything before it.
    refs += fmt::format(" {} 0 R", 4 + distinct);
    file.object(1, "<< /Type /Catalog /Pages 2 0 R /DSS << /CRLs [" + refs + "] >> >>");
    file.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    file.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    for (std::size_t i = 0; i < distinct; ++i)
      file.stream(static_cast<std::uint32_t>(4 + i), stream, "/Filter /FlateDecode");
    file.stream(static_cast<std::uint32_t>(4 + distinct), testing::hex(revoking), "/Filter /ASCIIHexDecode");
    file.xref_table(fmt::format("/Size {} /Root 1 0 R", 5 + distinct));
    const cos::Document doc = testing::must_open(file.buffer());
    // Asks the store directly, without a full validation, at a time after the revocation date. The
    // answer can then depend only on whether the last CRL was reached.
    const RevocationAnswer answer = check_dss_revocation(doc, der::Time{2025, 6, 1, 0, 0, 0}, signer, issuer);
    // Every result other than a revocation reads as "no answer". Both are string literals, so the
    // pointer stays valid after the return, and the callers compare the text with EXPECT_STREQ.
    return answer.kind == RevocationAnswer::Kind::Revoked ? "revoked" : "no answer";
  };
  // Items of 2 MiB read but do not parse (padding); one past the item bound
  // stops decoding there.
  EXPECT_STREQ(lookup(two_mib, 31, 31), "revoked");
  // The store's 64 MiB are spent after 32 items of 2 MiB: the rest is
  // skipped, and so is a bomb named a thousand times after 32 of its names.
  EXPECT_STREQ(lookup(two_mib, 32, 32), "no answer");
  EXPECT_STREQ(lookup(bomb, 1000, 1), "no answer");
  // Fully unpacked, 31 names of a 64 MiB stream would come to 1984 MiB. The CRL is still reached,
  // so each name costs about 2 MiB at most: 62 MiB are spent and 2 MiB are left. In the case
  // above, repeated names of one object are charged each time, or the thousand would not use up
  // the store.
  EXPECT_STREQ(lookup(bomb, 31, 1), "revoked");
}

}  // namespace
}  // namespace tavrel::sign::pdf
