// Certificates: every certificate of the system's CA bundle against what
// openssl shows of it, a three-level chain made with openssl, and the
// structural and extension cases on certificates built here.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/files.h"
#include "sign/x509.h"
#include "sign_test.h"

namespace tavrel::sign::x509 {
namespace {

using testing::extension;
using testing::hex;
using testing::Parts;
using testing::unhex;

using testing::openssl_time;

TEST(Certificate, EveryCertificateOfTheCaBundleAgreesWithOpenssl) {
  const auto blocks = testing::ca_bundle();
  // A floor on the count, since a nearly empty bundle would leave the loop below with little or
  // nothing to compare and the test would still pass.
  ASSERT_GT(blocks.size(), 100u);
  const testing::TempDir dir;
  std::vector<std::string> shown(blocks.size());
  // The elements are int, not bool: std::vector<bool> packs several elements into one word, so
  // calls running at the same time could overwrite each other's results. With int, call i writes
  // an object of its own, and both vectors have their full size before the calls start, so nothing
  // is reallocated under them.
  std::vector<int> verified(blocks.size());
  testing::four_at_a_time(blocks.size(), [&](std::size_t i) {
    // The index in the file name keeps the calls apart in the one shared folder: call 7 writes and
    // reads cert7.pem.
    const std::string path = testing::write(dir, "cert" + std::to_string(i) + ".pem", testing::view(blocks[i].text));
    shown[i] = testing::openssl({"x509", "-in", path, "-noout", "-serial", "-dates"});
    // The certificate as its own trust anchor: OK only when it is self-issued
    // and its own key verifies its signature.
    verified[i] = testing::openssl_run({"verify", "-check_ss_sig", "-no_check_time", "-CAfile", path, path}).code;
  });
  std::size_t self_signed = 0;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    SCOPED_TRACE("certificate " + std::to_string(i) + "\n" + blocks[i].text);
    const auto cert = Certificate::parse(blocks[i].der);
    // ASSERT ends the test at the first certificate that does not parse, because the lines after
    // it dereference the result.
    ASSERT_TRUE(cert) << cert.error().display();
    // The parsed certificate has to keep its input byte for byte; a re-encoding that differed
    // anywhere would fail here.
    EXPECT_EQ(cert->der, blocks[i].der);
    // openssl leaves out the INTEGER's sign byte, which the serial keeps as it stands.
    std::string serial = cert->serial_hex();
    // Drops a leading 00 only where it is there to keep the number positive, which is when the
    // next byte is 80 or higher: "008F12" becomes "8F12", while "007F" stays. The size test leaves
    // a lone "00" alone and also guards the read of serial[2].
    if (serial.size() > 2 && serial.starts_with("00") && serial[2] >= '8') serial.erase(0, 2);
    // The whole output is compared as one string, so the order of the three lines and the final
    // newline count too.
    EXPECT_EQ(shown[i], fmt::format("serial={}\nnotBefore={}\nnotAfter={}\n", serial, openssl_time(cert->not_before),
                                    openssl_time(cert->not_after)));
    // The stored value is an exit code, and 0 means that openssl accepted the certificate as its
    // own anchor.
    EXPECT_EQ(cert->is_self_signed(), verified[i] == 0);
    self_signed += cert->is_self_signed();
  }
  // Needed because the comparison in the loop also holds when both sides are false throughout, for
  // instance if openssl refused its arguments and returned an error for each certificate.
  EXPECT_GT(self_signed, 100u);
}

// The DER of the one certificate of a PEM file.
Bytes read_pem(const std::string& path) {
  // Failures in this helper are exceptions because it returns a value, and gtest's ASSERT macros
  // work only in functions returning void. gtest reports the exception as a failure of the running
  // test.
  const auto bytes = platform::read_bytes(path);
  if (!bytes) throw std::runtime_error("cannot read " + path);
  // The string_view borrows the memory of `bytes`, which therefore has to stay alive while the
  // blocks are being extracted.
  const auto blocks =
      testing::pem_blocks(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), "CERTIFICATE");
  // Exactly one block is required: a file with none and a file with two both throw, so blocks[0]
  // exists below.
  if (blocks.size() != 1) throw std::runtime_error("no certificate in " + path);
  return blocks[0].der;
}

TEST(Certificate, ThreeLevelChainMadeWithOpenssl) {
  // Each issuing step reads the issuer's certificate and key from this folder, so root,
  // intermediate and leaf have to be made in that order. The three are then read back and checked
  // link by link and field by field.
  const testing::TempDir dir;
  const auto path = [&](const char* name) { return (dir / name).string(); };
  // Extension lines for the intermediate. A pathlen of 0 still allows a signer directly below it.
  // The keyid setting copies the issuer's subject key identifier into the certificate being
  // issued.
  const std::string ca =
      "basicConstraints=critical,CA:true,pathlen:0\nkeyUsage=critical,keyCertSign,cRLSign\n"
      "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n";
  // There is no basicConstraints line here, which is why has_basic_constraints is expected to be
  // false for the leaf. With these key usages and the emailProtection purpose, signing_problem is
  // expected to return nothing.
  const std::string leaf =
      "keyUsage=critical,digitalSignature,nonRepudiation\nextendedKeyUsage=emailProtection\n"
      "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n"
      "crlDistributionPoints=URI:http://crl.example/ca.crl\n"
      "authorityInfoAccess=OCSP;URI:http://ocsp.example/\n";
  testing::write(dir, "ca.cnf", testing::view(ca));
  testing::write(dir, "leaf.cnf", testing::view(leaf));
  // An RSA root, an Ed25519 intermediate (so that the leaf carries an
  // Ed25519 signature) and a P-256 leaf.
  testing::openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", path("root.key"), "-out",
                    path("root.pem"), "-subj", "/CN=Chain Root", "-days", "30", "-addext",
                    "basicConstraints=critical,CA:true"});
  testing::openssl({"req", "-new", "-newkey", "ed25519", "-nodes", "-keyout", path("int.key"), "-out", path("int.csr"),
                    "-subj", "/O=Chain/CN=Chain Intermediate"});
  // The request supplies the subject and the Ed25519 key, the root's RSA key makes the signature,
  // and the extensions come from the -extfile. The intermediate's own key type and the algorithm
  // of the signature on it therefore differ.
  testing::openssl({"x509", "-req", "-in", path("int.csr"), "-CA", path("root.pem"), "-CAkey", path("root.key"),
                    "-set_serial", "2", "-days", "30", "-extfile", path("ca.cnf"), "-out", path("int.pem")});
  testing::openssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
                    path("leaf.key"), "-out", path("leaf.csr"), "-subj", "/CN=Chain Signer"});
  // The serial's first byte is 01, so the INTEGER needs no sign byte and its content is 01 23 AB.
  // The expected "0123AB" shows that serial_hex writes two digits per byte and keeps the leading
  // zero digit.
  testing::openssl({"x509", "-req", "-in", path("leaf.csr"), "-CA", path("int.pem"), "-CAkey", path("int.key"),
                    "-set_serial", "0x0123AB", "-days", "30", "-extfile", path("leaf.cnf"), "-out", path("leaf.pem")});
  const auto root = Certificate::parse(read_pem(path("root.pem")));
  const auto middle = Certificate::parse(read_pem(path("int.pem")));
  const auto signer = Certificate::parse(read_pem(path("leaf.pem")));
  // All three must have parsed before any of them is dereferenced below.
  ASSERT_TRUE(root && middle && signer);

  EXPECT_TRUE(signer->signed_by(*middle));
  // The root is in the chain but did not sign the leaf: signed_by is about the direct issuer, not
  // about any ancestor.
  EXPECT_FALSE(signer->signed_by(*root));
  EXPECT_TRUE(middle->signed_by(*root));
  // The signature on the intermediate is the root's, so its own Ed25519 key must not pass for the
  // issuer's.
  EXPECT_FALSE(middle->signed_by(*middle));
  EXPECT_TRUE(root->is_self_signed());
  EXPECT_FALSE(middle->is_self_signed());
  EXPECT_FALSE(signer->is_self_signed());

  EXPECT_EQ(signer->serial_hex(), "0123AB");
  EXPECT_EQ(signer->display_name(), "Chain Signer");
  EXPECT_EQ(signer->issuer, middle->subject);
  EXPECT_EQ(signer->public_key.describe(), "ECDSA P-256");
  // The keyid line in leaf.cnf made openssl copy this value from int.pem, so the two fields must
  // come out equal although they are read from different extensions of different certificates.
  EXPECT_EQ(signer->extensions.authority_key_id, middle->extensions.subject_key_id);
  // Bit n of the BIT STRING becomes the value 1 << n: digitalSignature is bit 0 and nonRepudiation
  // bit 1, so the leaf's usage is 1 | 2 = 3. An absent extension would leave the optional empty
  // and fail the comparison.
  EXPECT_EQ(signer->extensions.key_usage, kDigitalSignature | kNonRepudiation);
  EXPECT_EQ(signer->extensions.crl_urls, std::vector<std::string>{"http://crl.example/ca.crl"});
  EXPECT_EQ(signer->extensions.ocsp_urls, std::vector<std::string>{"http://ocsp.example/"});
  EXPECT_FALSE(signer->extensions.has_basic_constraints);
  EXPECT_EQ(signer->signing_problem(), std::nullopt);
  EXPECT_TRUE(middle->extensions.is_ca);
  // A path length of 0 is a limit and differs from having no limit, so the optional must hold 0
  // and not be empty.
  EXPECT_EQ(middle->extensions.path_len, 0u);
  EXPECT_EQ(middle->extensions.key_usage, kKeyCertSign | kCrlSign);
  // basicConstraints and keyUsage are both marked critical in ca.cnf; being recognised, neither
  // may be listed here.
  EXPECT_TRUE(middle->unrecognised_critical.empty());

  // Both ends of the validity count.
  EXPECT_TRUE(signer->valid_at(signer->not_before));
  EXPECT_TRUE(signer->valid_at(signer->not_after));
  // One second is the smallest step a certificate time can express, so this and the next line test
  // the nearest moments outside the validity.
  EXPECT_FALSE(signer->valid_at(signer->not_after.add_seconds(1)));
  EXPECT_FALSE(signer->valid_at(signer->not_before.add_seconds(-1)));
}

// What a parsed certificate holds, in one line.
std::string summary(const Certificate& c) {
  // Optional parts are appended in a fixed order and leave no trace when absent, so a case below
  // also proves that nothing unexpected was read.
  const Extensions& e = c.extensions;
  // The version is the number as encoded, one less than the usual name: v2 is a version 3
  // certificate and v0 a version 1 one.
  std::string out = fmt::format("v{} serial {}", c.version, c.serial_hex());
  // Tests for presence, not for a nonzero value, so a key usage without any bit set prints "ku
  // 0000" and differs from a certificate without the extension.
  if (e.key_usage) out += fmt::format(" ku {:04x}", *e.key_usage);
  if (e.has_basic_constraints)
    out += fmt::format(" ca {} pathlen {}", e.is_ca, e.path_len ? std::to_string(*e.path_len) : "-");
  // An extension that is present but lists no purpose prints " eku" with nothing after it, which
  // keeps it apart from an absent one.
  if (e.extended_key_usage) {
    out += " eku";
    for (const auto& purpose : *e.extended_key_usage) out += " " + purpose;
  }
  if (e.authority_key_id) out += " aki " + hex(*e.authority_key_id);
  if (e.subject_key_id) out += " ski " + hex(*e.subject_key_id);
  for (const auto& url : e.crl_urls) out += " crl " + url;
  for (const auto& url : e.ocsp_urls) out += " ocsp " + url;
  for (const auto& oid : c.unrecognised_critical) out += " critical " + oid;
  // The refusal text comes last, behind a bar, so a case can check the parsed fields and the
  // verdict on them in one string.
  if (const auto problem = c.signing_problem()) out += " | " + *problem;
  return out;
}

TEST(Certificate, HandBuiltStructuresAndExtensions) {
  // Content octets for the critical BOOLEAN. DER writes true as FF; the cases with 01 and with no
  // octet at all expect to be treated as critical too, and only 00 or a missing BOOLEAN as not
  // critical.
  const Bytes ff = {0xFF};
  const Bytes bool01 = {0x01};
  const Bytes bool00 = {0x00};
  const Bytes name_constraints = der::seq({der::tlv(der::context_constructed(0), Bytes{})});
  const Bytes server_auth = der::oid("1.3.6.1.5.5.7.3.1");
  const Bytes email = der::oid("1.3.6.1.5.5.7.3.4");
  const Bytes twenty = unhex("000102030405060708090a0b0c0d0e0f10111213");
  // The messages are spelled out in full, so a change to the wording shown by signing_problem has
  // to be made here as well.
  const std::string no_signing =
      "The signer's certificate does not allow digital signatures (its key usage has neither digital signature nor "
      "non-repudiation).";
  const std::string not_for_documents =
      "The signer's certificate is not issued for signing documents (its extended key usage has no document-signing "
      "purpose).";
  const std::string unrecognised =
      "The signer's certificate has critical extensions Tavrel does not recognize (2.5.29.30).";
  // Each call starts from a new Parts, applies one change and encodes it, so a change made for one
  // case cannot leak into the next.
  auto with = [](auto change) {
    Parts p;
    change(p);
    return p.der();
  };
  auto ext = [&](std::initializer_list<Bytes> list) { return with([&](Parts& p) { p.extensions = list; }); };
  // In this helper and the next two, std::nullopt leaves the critical BOOLEAN out, so these cases
  // test how the value is read and not the handling of critical extensions.
  const auto bc = [](const Bytes& v) { return extension("2.5.29.19", std::nullopt, v); };
  const auto ku = [](const Bytes& v) { return extension("2.5.29.15", std::nullopt, v); };
  const auto eku = [](const Bytes& v) { return extension("2.5.29.37", std::nullopt, v); };

  struct Case {
    const char* name;
    Bytes der;
    // Either the summary of the parsed certificate or, when parsing fails, the error text.
    std::string expected;
  } cases[] = {
      {"version 3", Parts().der(), "v2 serial 01"},
      {"version 1: no [0] element", with([](Parts& p) { p.version.reset(); }), "v0 serial 01"},
      {"[0] holding no INTEGER", with([](Parts& p) { p.version = der::tlv(0xA0, der::null()); }), "v2 serial 01"},
      {"[0] holding two INTEGERs", with([](Parts& p) {
         // Two INTEGERs, each with the value 0. The expected version is still v2 and not v0: a [0]
         // that does not hold exactly one INTEGER gives 2, whatever the numbers inside say.
         p.version = der::tlv(0xA0, Bytes{0x02, 0x01, 0x00, 0x02, 0x01, 0x00});
       }),
       "v2 serial 01"},
      {"version 1 in [0]", with([](Parts& p) { p.version = der::tlv(0xA0, der::uint(Bytes{})); }), "v0 serial 01"},
      {"serial 00 FF", with([](Parts& p) {
         // Without the 00 the byte FF would be a negative INTEGER. The serial keeps it, so the
         // result is 00FF.
         p.serial = der::tlv(der::kInteger, Bytes{0x00, 0xFF});
       }),
       "v2 serial 00FF"},
      {"serial 01 23 AB", with([](Parts& p) {
         p.serial = der::tlv(der::kInteger, Bytes{0x01, 0x23, 0xAB});
       }),
       "v2 serial 0123AB"},
      {"empty serial", with([](Parts& p) { p.serial = der::tlv(der::kInteger, Bytes{}); }), "v2 serial "},
      {"two children", der::seq({Parts().tbs(), Parts().algorithm}), "malformed data: Certificate"},
      {"four children", der::seq({Parts().tbs(), Parts().algorithm, der::bit_string(Bytes{1}), der::null()}),
       "malformed data: Certificate"},
      {"not a SEQUENCE", der::tlv(der::kSet, Parts().tbs()),
       "malformed data: Certificate: expected tag 0x30, found 0x31"},
      {"trailing bytes",
       [] {
         Bytes d = Parts().der();
         // One byte after the outer SEQUENCE, whose own length does not cover it; it makes the
         // parse fail instead of being ignored.
         d.push_back(0);
         return d;
       }(),
       "malformed data: trailing bytes after DER element"},
      {"TBS ending after the serial", with([](Parts& p) { p.cut_after_serial = true; }), "malformed data: issuer"},
      {"no serial", with([](Parts& p) {
         // With the version gone as well, the NULL is the first child of the TBS. Its tag 0x05 is
         // met where the serial's 0x02 is due, and that is the error expected.
         p.cut_after_serial = true;
         p.serial = der::null();
         p.version.reset();
       }),
       "malformed data: serial: expected tag 0x02, found 0x05"},
      {"one validity time", with([](Parts& p) {
         p.validity = der::seq({der::Time{2024, 1, 1, 0, 0, 0}.encode()});
       }),
       "malformed data: validity"},
      {"validity time with an offset", with([](Parts& p) {
         // Only the first time has an offset; the second is well formed, so the error has to come
         // from the first.
         p.validity = der::seq(
             {der::tlv(der::kUtcTime, testing::view("240101000000+0100")), der::Time{2034, 1, 1, 0, 0, 0}.encode()});
       }),
       "malformed data: times must be in UTC (Z)"},
      {"unique identifiers skipped", with([](Parts& p) {
         // 0x81 is the context tag [1], which X.509 gives to the issuer's unique identifier. Its
         // content is that of a BIT STRING: no unused bits, then one byte.
         p.tail = {der::tlv(0x81, Bytes{0x00, 0x01})};
       }),
       "v2 serial 01"},
      // Critical extensions.
      {"critical nameConstraints", ext({extension("2.5.29.30", ff, name_constraints)}),
       "v2 serial 01 critical 2.5.29.30 | " + unrecognised},
      {"nameConstraints not critical", ext({extension("2.5.29.30", bool00, name_constraints)}), "v2 serial 01"},
      {"nameConstraints without BOOLEAN", ext({extension("2.5.29.30", std::nullopt, name_constraints)}),
       "v2 serial 01"},
      {"BOOLEAN 01 is critical", ext({extension("2.5.29.30", bool01, name_constraints)}),
       "v2 serial 01 critical 2.5.29.30 | " + unrecognised},
      {"empty BOOLEAN is critical", ext({extension("2.5.29.30", Bytes{}, name_constraints)}),
       "v2 serial 01 critical 2.5.29.30 | " + unrecognised},
      {"critical and recognised", ext({extension("2.5.29.17", ff, der::seq({}))}), "v2 serial 01"},
      {"extension that is not an OID is skipped", ext({der::seq({der::null(), der::tlv(der::kOctetString, Bytes{})})}),
       "v2 serial 01"},
      {"extension without its OCTET STRING is skipped",
       ext({der::seq({der::oid("2.5.29.30"), der::tlv(der::kBoolean, ff), der::null()})}), "v2 serial 01"},
      // keyUsage.
      {"keyUsage 07 80", ext({ku(der::tlv(der::kBitString, Bytes{0x07, 0x80}))}), "v2 serial 01 ku 0001"},
      {"keyUsage 07 00", ext({ku(der::tlv(der::kBitString, Bytes{0x07, 0x00}))}),
       "v2 serial 01 ku 0000 | " + no_signing},
      {"keyUsage 06 40", ext({ku(der::tlv(der::kBitString, Bytes{0x06, 0x40}))}), "v2 serial 01 ku 0002"},
      {"keyUsage 07 06 80 (keyCertSign, cRLSign, decipherOnly)",
       ext({ku(der::tlv(der::kBitString, Bytes{0x07, 0x06, 0x80}))}), "v2 serial 01 ku 0160 | " + no_signing},
      {"keyUsage unreadable", ext({ku(Bytes{0xFF})}), "v2 serial 01 ku 0000 | " + no_signing},
      // basicConstraints.
      {"basicConstraints cA and pathLen 0",
       ext({bc(der::seq({der::tlv(der::kBoolean, ff), der::tlv(der::kInteger, Bytes{0x00})}))}),
       "v2 serial 01 ca true pathlen 0"},
      {"basicConstraints empty", ext({bc(der::seq({}))}), "v2 serial 01 ca false pathlen -"},
      {"basicConstraints pathLen of five octets",
       ext({bc(der::seq({der::tlv(der::kInteger, Bytes{0x01, 0x00, 0x00, 0x00, 0x00})}))}),
       "v2 serial 01 ca false pathlen 4294967295"},
      {"basicConstraints negative pathLen", ext({bc(der::seq({der::tlv(der::kInteger, Bytes{0xFF})}))}),
       "v2 serial 01 ca false pathlen 0"},
      {"basicConstraints unreadable", ext({bc(Bytes{0x30})}), "v2 serial 01 ca false pathlen -"},
      {"basicConstraints read twice, the second unreadable",
       ext({bc(der::seq({der::tlv(der::kBoolean, ff), der::tlv(der::kInteger, Bytes{0x03})})), bc(Bytes{0x30})}),
       "v2 serial 01 ca true pathlen 3"},
      // extKeyUsage.
      {"extKeyUsage serverAuth", ext({eku(der::seq({server_auth}))}),
       "v2 serial 01 eku 1.3.6.1.5.5.7.3.1 | " + not_for_documents},
      {"extKeyUsage serverAuth and emailProtection", ext({eku(der::seq({server_auth, email}))}),
       "v2 serial 01 eku 1.3.6.1.5.5.7.3.1 1.3.6.1.5.5.7.3.4"},
      {"extKeyUsage empty", ext({eku(der::seq({}))}), "v2 serial 01 eku | " + not_for_documents},
      {"extKeyUsage with a child that is no OID", ext({eku(der::seq({der::null(), email}))}),
       "v2 serial 01 eku 1.3.6.1.5.5.7.3.4"},
      {"key usage tested before extended key usage",
       ext({ku(der::tlv(der::kBitString, Bytes{0x07, 0x00})), eku(der::seq({server_auth}))}),
       "v2 serial 01 ku 0000 eku 1.3.6.1.5.5.7.3.1 | " + no_signing},
      // Key identifiers and locations.
      {"authorityKeyIdentifier [0]",
       ext({extension("2.5.29.35", std::nullopt, der::seq({der::tlv(der::context(0), twenty)}))}),
       "v2 serial 01 aki " + hex(twenty)},
      {"authorityKeyIdentifier without [0]",
       ext({extension("2.5.29.35", std::nullopt, der::seq({der::tlv(der::context(2), twenty)}))}), "v2 serial 01"},
      {"subjectKeyIdentifier", ext({extension("2.5.29.14", std::nullopt, der::tlv(der::kOctetString, twenty))}),
       "v2 serial 01 ski " + hex(twenty)},
      {"cRLDistributionPoints full names",
       ext({extension("2.5.29.31", std::nullopt,
                      der::seq({der::seq({der::tlv(
                          0xA0, der::tlv(0xA0,
                                         [] {
                                           // In a GeneralName the tag 0x86 is a URI and 0x82 a DNS
                                           // name. Of the three names built here the two URIs are
                                           // expected in the result, in their order, and the DNS
                                           // name is left out.
                                           Bytes names = der::tlv(0x86, testing::view("http://a.example/1.crl"));
                                           const Bytes other = der::tlv(0x82, testing::view("dns.example"));
                                           // The byte FF cannot occur in UTF-8, so the expected
                                           // URL has U+FFFD in its place, written as EF BF BD.
                                           const Bytes second = der::tlv(0x86, testing::view("ldap://b.example/\xFF"));
                                           // The names are joined without a wrapper of their own,
                                           // because the inner 0xA0 around them already stands for
                                           // the list.
                                           names.insert(names.end(), other.begin(), other.end());
                                           names.insert(names.end(), second.begin(), second.end());
                                           return names;
                                         }()))})}))}),
       "v2 serial 01 crl http://a.example/1.crl crl ldap://b.example/\xEF\xBF\xBD"},
      {"authorityInfoAccess OCSP and CA issuers",
       ext({extension(
           "1.3.6.1.5.5.7.1.1", std::nullopt,
           der::seq(
               {der::seq({der::oid("1.3.6.1.5.5.7.48.2"), der::tlv(0x86, testing::view("http://ca.example/ca.crt"))}),
                der::seq({der::oid("1.3.6.1.5.5.7.48.1"), der::tlv(0x86, testing::view("http://ocsp.example/"))})}))}),
       "v2 serial 01 ocsp http://ocsp.example/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto cert = Certificate::parse(c.der);
    // Parsed and refused certificates go through the same comparison, and EXPECT lets the
    // remaining cases run after a failure.
    EXPECT_EQ(testing::outcome(cert, summary), c.expected);
  }
}

TEST(Certificate, SignatureChecksThatCannotBeMadeAreFalse) {
  // `p` is used twice: `plain` is parsed from it before the algorithm is changed, so the two
  // certificates differ only in that field.
  Parts p;
  const auto plain = Certificate::parse(p.der());
  ASSERT_TRUE(plain);
  // MD5 with RSA is not supported; a DSA issuer key cannot be used.
  p.algorithm = der::algorithm("1.2.840.113549.1.1.4", der::null());
  const auto md5 = Certificate::parse(p.der());
  ASSERT_TRUE(md5);
  Parts dsa;
  // An algorithm identifier with the DSA OID and no parameters, then a key holding the INTEGER 5.
  // Parsing must still succeed, since a key that cannot be used is reported by describe and makes
  // signed_by return false.
  dsa.key = der::seq({der::seq({der::oid("1.2.840.10040.4.1")}), der::bit_string(Bytes{0x02, 0x01, 0x05})});
  const auto unsupported = Certificate::parse(dsa.der());
  ASSERT_TRUE(unsupported);
  EXPECT_EQ(unsupported->public_key.describe(), "unsupported (public key algorithm 1.2.840.10040.4.1)");
  // The unsupported algorithm is in the certificate being checked here, and in the issuer's key on
  // the next line; each alone is enough for false.
  EXPECT_FALSE(md5->signed_by(*plain));
  EXPECT_FALSE(plain->signed_by(*unsupported));
  // An RSA signature algorithm over an Ed25519 issuer key.
  EXPECT_FALSE(plain->signed_by(*plain));
  // Follows from the check above: a certificate that its own key does not verify is not
  // self-signed.
  EXPECT_FALSE(plain->is_self_signed());
}

}  // namespace
}  // namespace tavrel::sign::x509
