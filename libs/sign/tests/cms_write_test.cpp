// Writing the detached CMS value of a signature: openssl verifies it and
// shows exactly the attributes we mean; the layout of certificates, serial
// numbers and digests; a time-stamp token added without touching the rest.
#include <gtest/gtest.h>

#include "cms_fixture.h"

namespace tavrel::sign::cms {
namespace {

using testing::kids;
using testing::raw;

// The bytes are both hashed in memory and written to a file for openssl, so the two must agree to
// the last byte. The closing newline matters: a tool that rewrites line ends would change the
// digest.
const Bytes kContent = {'s', 'i', 'g', 'n', 'e', 'd', ' ', 'b', 'y', 't', 'e', 's', '\n'};

// The key pair is generated once, on the first call, and shared by later callers, because the
// lambda initialises a function-local static. The temporary directory goes away when the lambda
// returns, so the key has to be read into memory before that.
const testing::Identity& p384_signer() {
  static const testing::Identity s = [] {
    const testing::TempDir dir;
    const std::string pem = (dir / "p384.pem").string();
    const std::string key = (dir / "p384.der").string();
    testing::openssl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-384", "-out", pem});
    // genpkey writes PEM, while from_pkcs8 is given the DER file. This second step turns the key
    // into an unencrypted PKCS#8 structure in DER.
    testing::openssl({"pkcs8", "-topk8", "-nocrypt", "-in", pem, "-outform", "DER", "-out", key});
    return testing::identity_of(testing::must(keys::PrivateKey::from_pkcs8(testing::read_file(key))), "P-384 Signer",
                                der::Time{2025, 1, 1, 0, 0, 0}, Bytes{0x11, 0x22});
  }();
  return s;
}

// The parts of a value we wrote, named so a case can show them.
struct Layout {
  // In order: version, digest algorithms, content info, certificates, signerInfos. Index 4 is
  // signerInfos only because the certificates are present and no CRLs stand between the two.
  std::vector<der::Tlv> signed_data;
  // In order: version, sid, digest algorithm, signed attributes, signature algorithm, signature. A
  // stamped signer has a seventh element, the unsigned attributes.
  std::vector<der::Tlv> signer;
  std::vector<der::Tlv> attributes;
};

// Finds each part by position and checks no counts, so it suits only values that carry
// certificates, signed attributes and at least one signer. The elements are views into `cms`, so
// that buffer must outlive the returned Layout.
Layout layout(const Bytes& cms) {
  Layout l;
  const der::Tlv info = testing::element(cms);
  // Child 1 of the ContentInfo is the [0] wrapper. Its contents must be exactly one element, the
  // SignedData, and `only` refuses anything after it.
  l.signed_data = kids(testing::must(der::Tlv::only(kids(info)[1].value, false)));
  l.signer = kids(kids(l.signed_data[4])[0]);
  l.attributes = kids(l.signer[3]);
  return l;
}

TEST(CmsWrite, OpensslVerifiesOurValues) {
  struct Case {
    const char* name;
    const testing::Identity& signer;
    keys::DigestAlg digest;
  } cases[] = {
      {"RSA-2048 with SHA-256", testing::rsa_signer(), keys::DigestAlg::Sha256},
      {"P-384 with SHA-384", p384_signer(), keys::DigestAlg::Sha384},
  };
  const testing::TempDir dir;
  const std::string data = testing::write(dir, "data.bin", kContent);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // build gets the digest and never the content itself. The value is therefore detached, and
    // openssl has to be handed the data separately through -content.
    const Bytes cms = testing::must(build(c.signer.key, c.signer.cert, {}, c.digest, c.digest.digest({kContent})));
    const std::string value = testing::write(dir, "s.der", cms);
    const std::string cert = testing::write(dir, "cert.pem", testing::view(x509::to_pem(c.signer.cert)));
    // The signer's own certificate serves as the trust anchor. -binary keeps openssl from
    // converting line ends before hashing, and -purpose any lifts the check that the certificate
    // is meant for S/MIME.
    const auto verified = testing::openssl_run({"cms", "-verify", "-binary", "-inform", "DER", "-in", value, "-content",
                                                data, "-CAfile", cert, "-purpose", "any", "-out", "/dev/null"});
    EXPECT_EQ(verified.code, 0) << verified.err;
    EXPECT_NE(verified.err.find("Verification successful"), std::string::npos) << verified.err;

    // Other content does not verify.
    const std::string other = testing::write(dir, "other.bin", testing::view("other bytes\n"));
    EXPECT_NE(testing::openssl_run({"cms", "-verify", "-binary", "-inform", "DER", "-in", value, "-content", other,
                                    "-CAfile", cert, "-purpose", "any", "-out", "/dev/null"})
                  .code,
              0);

    const std::string printed = testing::openssl({"cms", "-cmsout", "-print", "-inform", "DER", "-in", value});
    // "signedAttrs:" is also the tail of "unsignedAttrs:", but the signed ones are printed first,
    // so the first hit is the right one. The end marker is searched from there, since certificates
    // print a signature algorithm of their own further up.
    const std::size_t start = printed.find("signedAttrs:");
    const std::size_t end = printed.find("signatureAlgorithm:", start);
    ASSERT_NE(start, std::string::npos) << printed;
    std::vector<std::string> objects;
    // "object: " is 8 characters long, so the name runs from at + 8 to the next space. When no
    // further match exists, find returns npos, the largest size_t, which is never below `end` and
    // so ends the loop.
    for (std::size_t at = printed.find("object: ", start); at < end; at = printed.find("object: ", at + 1))
      objects.push_back(printed.substr(at + 8, printed.find(' ', at + 8) - at - 8));
    // The comparison is exact, so an additional attribute such as a signing time fails the test,
    // and so does another order. The other tests index the attributes by this order.
    EXPECT_EQ(objects, (std::vector<std::string>{"contentType", "messageDigest", "id-smime-aa-signingCertificateV2"}));
    // 14 is the length of "unsignedAttrs:". The first text after the label, past blanks and line
    // breaks, must be the <ABSENT> marker.
    const std::size_t unsigned_attrs = printed.find("unsignedAttrs:");
    EXPECT_EQ(printed.find_first_not_of(" \n", unsigned_attrs + 14), printed.find("<ABSENT>", unsigned_attrs))
        << printed;
  }
}

// What a value shows of its layout: the certificates' subjects, the digest
// identifiers, the sid and issuerSerial serial numbers, the lengths of the
// messageDigest and of the certHash, and whether the ESSCertIDv2 names a
// hash algorithm.
std::string shape(const Bytes& cms) {
  // Everything is read back from the encoded value, not from the inputs of build. One string per
  // value lets a failing case show the whole layout at once.
  const Layout l = layout(cms);
  std::string out = "certs";
  for (const der::Tlv& c : kids(l.signed_data[3]))
    out += " " + testing::must(x509::Certificate::parse(c.raw)).display_name();
  // The number after each OID counts the elements of the AlgorithmIdentifier: 1 means the OID
  // alone, 2 would mean that parameters such as NULL follow it.
  const der::Tlv set_alg = kids(l.signed_data[1])[0];
  out += " | digest " + testing::must(kids(set_alg)[0].oid()) + " " + std::to_string(kids(set_alg).size()) + "/" +
         testing::must(kids(l.signer[2])[0].oid()) + " " + std::to_string(kids(l.signer[2]).size());
  out += " | sid " + testing::hex(kids(l.signer[1])[1].raw);
  const der::Tlv md = kids(kids(l.attributes[1])[1])[0];
  // From the inside out: the attribute's SET of values, its one SigningCertificateV2, the list of
  // certificate identifiers in that, and the first ESSCertIDv2 of the list.
  const der::Tlv cert_id = kids(kids(kids(kids(l.attributes[2])[1])[0])[0])[0];
  const std::vector<der::Tlv> id = kids(cert_id);
  // hashAlgorithm defaults to SHA-256, and DER leaves a default out. The first element is then the
  // certHash, an OCTET STRING, and the second is issuerSerial, whose child 1 is the serial number.
  out += " | ess " + testing::hex(kids(id[1])[1].raw) + " | md " + std::to_string(md.value.size()) + " hash " +
         std::to_string(id[0].value.size()) + (id[0].tag == der::kOctetString ? "" : " with hashAlgorithm");
  return out;
}

TEST(CmsWrite, Layouts) {
  const testing::Identity& rsa = testing::rsa_signer();
  const x509::Certificate one = testing::identity("Chain One").cert;
  const x509::Certificate two = testing::identity("Chain Two").cert;
  // Only the parsed serial of this copy changes; its DER stays as it was. The serial 00 00 42 must
  // come out as the shortest INTEGER, 02 01 42, in both the sid and the issuerSerial.
  x509::Certificate padded = rsa.cert;
  padded.serial = {0x00, 0x00, 0x42};
  struct Case {
    const char* name;
    const x509::Certificate& cert;
    // The signer's certificate goes first and is not repeated when the chain holds it too. Other
    // duplicates stay: {one, signer, two, two} gives signer, one, two, two.
    std::vector<x509::Certificate> chain;
    // This choice governs the messageDigest and the digest identifiers but not the certHash: with
    // SHA-384 the messageDigest grows to 48 bytes while the certHash remains a 32-byte SHA-256.
    keys::DigestAlg digest;
    const char* expected;
  } cases[] = {
      {"a chain holding the signer, and one certificate twice",
       rsa.cert,
       {one, rsa.cert, two, two},
       keys::DigestAlg::Sha256,
       "certs RSA Signer Chain One Chain Two Chain Two | digest 2.16.840.1.101.3.4.2.1 1/2.16.840.1.101.3.4.2.1 1 | "
       "sid 0203008501 | ess 0203008501 | md 32 hash 32"},
      {"SHA-384",
       rsa.cert,
       {},
       keys::DigestAlg::Sha384,
       "certs RSA Signer | digest 2.16.840.1.101.3.4.2.2 1/2.16.840.1.101.3.4.2.2 1 | sid 0203008501 | ess "
       "0203008501 | md 48 hash 32"},
      {"a serial with superfluous zero bytes",
       padded,
       {},
       keys::DigestAlg::Sha256,
       "certs RSA Signer | digest 2.16.840.1.101.3.4.2.1 1/2.16.840.1.101.3.4.2.1 1 | sid 020142 | ess 020142 | md "
       "32 hash 32"},
  };
  for (const Case& c : cases) {
    const Bytes cms = testing::must(build(rsa.key, c.cert, c.chain, c.digest, c.digest.digest({kContent})));
    EXPECT_EQ(shape(cms), c.expected) << c.name;
  }
}

TEST(CmsWrite, AttributesAndTheSignature) {
  const testing::Identity& rsa = testing::rsa_signer();
  const Bytes digest = keys::DigestAlg(keys::DigestAlg::Sha256).digest({kContent});
  const Bytes cms = testing::must(build(rsa.key, rsa.cert, {}, keys::DigestAlg::Sha256, digest));
  const Layout l = layout(cms);
  // These two counts are asserted because the lines below index into both lists, and a shorter
  // list would be read out of bounds.
  ASSERT_EQ(l.signer.size(), 6u);
  ASSERT_EQ(l.attributes.size(), 3u);
  EXPECT_EQ(testing::hex(l.attributes[0].raw), "301806092a864886f70d010903310b06092a864886f70d010701");
  EXPECT_EQ(testing::hex(kids(kids(l.attributes[1])[1])[0].value), testing::hex(digest));
  const der::Tlv cert_id = kids(kids(kids(kids(l.attributes[2])[1])[0])[0])[0];
  EXPECT_EQ(testing::hex(kids(cert_id)[0].value),
            testing::hex(keys::DigestAlg(keys::DigestAlg::Sha256).digest({rsa.cert.der})));
  // issuerSerial names the issuer as a GeneralName of the directoryName kind. Its tag [4] wraps
  // the complete Name, so the issuer's DER must appear inside it unchanged.
  EXPECT_EQ(testing::hex(kids(kids(kids(cert_id)[1])[0])[0].raw), testing::hex(der::tlv(0xA4, rsa.cert.issuer.der)));
  EXPECT_EQ(testing::hex(l.signer[4].raw), testing::hex(der::algorithm("1.2.840.113549.1.1.11", der::null())));
  EXPECT_EQ(testing::hex(testing::element(cms).raw), testing::hex(cms)) << "one element, nothing after it";

  // The [0] with the SET tag is what was signed.
  Bytes signed_set = raw(l.signer[3]);
  ASSERT_EQ(signed_set[0], 0xA0);
  // The [0] tag is implicit: it replaces the SET tag and leaves length and contents alone.
  // Swapping this one byte in a copy therefore restores the signed encoding.
  signed_set[0] = der::kSet;
  keys::Notes notes;
  // The signature covers the digest of the attributes, not that of the content. The content is
  // bound only through the messageDigest attribute among them.
  EXPECT_TRUE(testing::must(rsa.cert.public_key.verify_noting(
      keys::Scheme::RsaPkcs1v15{}, keys::DigestAlg::Sha256,
      keys::DigestAlg(keys::DigestAlg::Sha256).digest({signed_set}), l.signer[5].value, notes)));

  // A key that cannot sign ends the build with its own error.
  struct Refusing : keys::ExternalKey {
    SignResult<Bytes> sign(keys::DigestAlg, ByteView) const override {
      return std::unexpected(SignError::failed("the card refused"));
    }
  };
  const auto refused = build(keys::PrivateKey::external(std::make_shared<Refusing>(), rsa.cert.public_key), rsa.cert,
                             {}, keys::DigestAlg::Sha256, digest);
  // The conditional keeps error() from being called on a value that was built, and such a result
  // shows up as "built" in the failure message.
  EXPECT_EQ(refused ? "built" : refused.error().display(), "the card refused");
}

TEST(CmsWrite, AttachingATimestampToken) {
  const testing::Identity& rsa = testing::rsa_signer();
  const std::vector<x509::Certificate> chain = {testing::identity("Chain One").cert};
  const Bytes cms = testing::must(build(rsa.key, rsa.cert, chain, keys::DigestAlg::Sha256, Bytes(32, 7)));
  const Bytes token = der::seq({der::oid("1.2.840.113549.1.7.2"), der::tlv(0xA0, der::seq({der::uint(Bytes{3})}))});
  const Bytes stamped = testing::must(attach_timestamp_token(cms, token));
  const Layout before = layout(cms);
  const Layout after = layout(stamped);
  ASSERT_EQ(after.signed_data.size(), 5u);
  // The signerInfos at index 4 are left out, since they hold the signer that has grown. Everything
  // before them must match byte for byte.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(raw(after.signed_data[i]), raw(before.signed_data[i])) << i;
  ASSERT_EQ(after.signer.size(), 7u);
  // The signed attributes and the signature are among these six. Re-encoding the attributes in any
  // other form would invalidate the signature.
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(raw(after.signer[i]), raw(before.signer[i])) << i;
  EXPECT_EQ(testing::hex(after.signer[6].raw),
            testing::hex(der::tlv(0xA1, der::seq({der::oid("1.2.840.113549.1.9.16.2.14"), der::set_of({token})}))));
  // Read back: the token is the signer's.
  const SignedData read = testing::must(SignedData::parse(stamped));
  EXPECT_TRUE(read.signer.has_timestamp);
  EXPECT_EQ(read.signer.timestamp_token, token);
  EXPECT_TRUE(read.notes.empty());

  const testing::Assembly five = testing::assembly(rsa.cert, kContent);
  testing::Assembly four = five;
  // Without signed attributes this assembly builds a SignerInfo of five elements, one short of
  // what attaching asks for, whereas `five` builds one of six.
  four.signed_attributes.reset();
  const Bytes id_data = der::seq({der::oid("1.2.840.113549.1.7.1"), der::tlv(0xA0, der::seq({}))});
  Bytes indefinite = cms;
  // Byte 1 is the first length byte of the outer SEQUENCE, and 0x80 there announces an indefinite
  // length. The reader must refuse it at the header, before it looks at the contents.
  indefinite[1] = 0x80;
  const Bytes no_infos =
      der::seq({der::oid("1.2.840.113549.1.7.2"),
                der::tlv(0xA0, der::seq({der::uint(Bytes{1}), der::seq({der::oid("1.2.840.113549.1.7.1")})}))});
  // The only SET here follows the version directly and is still taken as the signerInfos. The
  // refusal is thus about its being empty, not about the other fields that are absent.
  const Bytes no_signer = der::seq({der::oid("1.2.840.113549.1.7.2"),
                                    der::tlv(0xA0, der::seq({der::uint(Bytes{1}), der::tlv(der::kSet, Bytes{})}))});
  struct Case {
    const char* name;
    Bytes cms;
    const char* expected;
  } cases[] = {
      {"a ContentInfo of id-data", id_data, "malformed data: CMS: not SignedData"},
      {"a SignerInfo of five elements", four.build(Bytes(4, 1)), "malformed data: CMS: malformed signerInfo"},
      {"a signer already stamped", stamped, "malformed data: CMS: signer already has unsigned attributes"},
      {"an indefinite length", indefinite, "malformed data: indefinite lengths are not allowed in DER"},
      {"no SET in the SignedData", no_infos, "malformed data: CMS: no signerInfos"},
      {"an empty signerInfos", no_signer, "malformed data: CMS: no signer"},
      {"a ContentInfo of three elements", der::seq({der::oid("1.2.840.113549.1.7.2"), der::null(), der::null()}),
       "malformed data: CMS: ContentInfo"},
      {"no SEQUENCE", der::set_of({der::null()}), "malformed data: ContentInfo: expected tag 0x30, found 0x31"},
      {"content not [0]", der::seq({der::oid("1.2.840.113549.1.7.2"), der::tlv(0xA1, der::null())}),
       "malformed data: content: expected tag 0xa0, found 0xa1"},
      {"nothing", Bytes{}, "malformed data: truncated DER"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(
        testing::outcome(attach_timestamp_token(c.cms, token), [](const Bytes&) { return std::string("attached"); }),
        c.expected)
        << c.name;
  EXPECT_TRUE(attach_timestamp_token(five.build(Bytes(4, 1)), token)) << "six elements are enough";
}

}  // namespace
}  // namespace tavrel::sign::cms
