// Reading CMS signed data: values made by openssl in its several forms, the
// signature of a real signed file, values assembled here for the cases no
// program writes, and every error text.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "cms_fixture.h"
#include "corpus.h"
#include "sign/pdf.h"

namespace tavrel::sign::cms {
namespace {

using testing::kids;

const Bytes kContent = {'c', 'o', 'n', 't', 'e', 'n', 't', '\n'};
// Must stay below kContent: both are set up at program start in the order they are written here.
const Bytes kSha256 = keys::DigestAlg(keys::DigestAlg::Sha256).digest({kContent});

// Joins the notes in their order with a bar, so the tests compare their number and order along
// with their text; no notes give an empty string.
std::string notes_text(const keys::Notes& notes) {
  std::string out;
  for (const std::string_view n : notes) out += std::string(out.empty() ? "" : " | ") + std::string(n);
  return out;
}

// An openssl key with its self-signed certificate (which has a subject key
// identifier), made once.
struct OpensslSigner {
  // The members are initialised in the order they are declared: the paths need the directory, and
  // the certificate's initialiser needs all three paths. Moving one up would use it before it
  // exists.
  testing::TempDir dir;
  std::string key = (dir / "key.pem").string();
  std::string cert = (dir / "cert.pem").string();
  std::string data = (dir / "data.bin").string();
  // Runs openssl while the object is being built. It also writes the data file, so sign can be
  // called as soon as the constructor is done.
  x509::Certificate certificate = [this] {
    testing::openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-subj", "/CN=Openssl Signer",
                      "-days", "30", "-out", cert});
    // The name has to match the path in data, which sign passes to openssl as input.
    testing::write(dir, "data.bin", kContent);
    return testing::must(x509::load_certificates(testing::read_file(cert))).front();
  }();
  Bytes sign(const std::vector<std::string>& options) const {
    // Each call overwrites the same output file, which is why the bytes are read back before
    // returning.
    const std::string out = (dir / "s.der").string();
    // With -binary openssl leaves line ends alone. Without it the newline at the end of the
    // content would become CR LF, and the digest would no longer be that of kContent.
    std::vector<std::string> args = {"cms",    "-sign", "-binary",  "-in", data,   "-signer", cert,
                                     "-inkey", key,     "-outform", "DER", "-out", out};
    args.insert(args.end(), options.begin(), options.end());
    testing::openssl(args);
    return testing::read_file(out);
  }
};

// Made at the first call and not at program start, so the key is generated only when a test asks
// for it.
const OpensslSigner& openssl_signer() {
  static const OpensslSigner s;
  return s;
}

TEST(CmsRead, OpensslValues) {
  const OpensslSigner& s = openssl_signer();
  const std::string sha1_note(kNoteSha1);
  // The flags say what must come out: whether the signer is named by a key identifier and whether
  // the content is inside the value. The notes are the joined text of reading and verifying
  // together.
  struct Case {
    const char* name;
    std::vector<std::string> options;
    bool key_id;
    keys::DigestAlg digest;
    bool content;
    std::string notes;
  } cases[] = {
      {"CAdES", {"-cades"}, false, keys::DigestAlg::Sha256, false, ""},
      {"streamed",
       {"-stream"},
       false,
       keys::DigestAlg::Sha256,
       true,
       std::string(kNoteBer) + " | " + std::string(kNoteSegmentedContent)},
      {"key identifier", {"-keyid"}, true, keys::DigestAlg::Sha256, false, ""},
      {"attached SHA-1", {"-nodetach", "-md", "sha1"}, false, keys::DigestAlg::Sha1, true, sha1_note},
  };
  // The same checks run on every form openssl writes, so a row states only how its form differs.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes value = s.sign(c.options);
    const SignedData read = testing::must(SignedData::parse(value));
    EXPECT_EQ(std::holds_alternative<KeyIdentifier>(read.signer.sid), c.key_id);
    EXPECT_EQ(read.signer.digest, c.digest);
    // Detached values must read as having no content at all, which is not the same as empty
    // content.
    EXPECT_EQ(read.content, c.content ? std::optional<Bytes>(kContent) : std::nullopt);
    // The digest is recomputed with the row's own algorithm, so the SHA-1 row compares a SHA-1
    // value here.
    EXPECT_EQ(read.signer.message_digest, c.digest.digest({kContent}));
    EXPECT_EQ(read.signer.content_type, "1.2.840.113549.1.7.1");
    EXPECT_TRUE(read.signer.signing_time);
    // Looks at the first option only, so each row needs at least one and -cades has to stand
    // first.
    EXPECT_EQ(read.signer.has_signing_certificate, c.options[0] == "-cades");
    const x509::Certificate* signer = read.signer_certificate();
    ASSERT_TRUE(signer);
    EXPECT_EQ(*signer, s.certificate);
    // Starts from the notes of parsing; verification adds its own to this copy, and the joined
    // text holds both.
    keys::Notes notes = read.notes;
    // An empty content digest will do because openssl has signed the attributes. That the content
    // matches them is checked above through message_digest.
    EXPECT_TRUE(testing::must(read.verify_signature_noting(signer->public_key, {}, notes)));
    EXPECT_EQ(notes_text(notes), c.notes);
  }
}

// The signature dictionary's /Contents and the bytes its /ByteRange covers.
struct PdfSignature {
  // The string as the file holds it, including whatever follows the CMS value inside it.
  Bytes contents;
  Bytes covered;
};

PdfSignature signature_of(const std::filesystem::path& file) {
  // Kept beside the document because the covered bytes are copied from it at the end.
  const cos::SharedBuffer bytes = cos::testing::read_file(file);
  auto opened = cos::Document::open(bytes);
  if (!opened) throw std::runtime_error(opened.error().display());
  const cos::Document& doc = *opened;
  // Takes the first signature field, which must have a value: at throws when there is no field,
  // but /V is dereferenced directly.
  const std::vector<pdf::Field> fields = pdf::sig_fields(doc);
  const cos::SharedObject signature = doc.resolve(*fields.at(0).dict.get("V"));
  const cos::Dict& value = *signature->dict_of();
  const std::string& contents = value.get("Contents")->as_string()->bytes;
  PdfSignature out{Bytes(contents.begin(), contents.end()), {}};
  const cos::Array& range = *value.get("ByteRange")->as_array();
  // The array holds pairs of offset and length. For [0 100 200 50] the loop copies bytes 0 to 99
  // and 200 to 249, 150 in all, and leaves out the gap where /Contents stands. A number without a
  // partner at the end is not read.
  for (std::size_t i = 0; i + 1 < range.size(); i += 2) {
    const auto from = static_cast<std::size_t>(*range[i].as_int());
    const auto length = static_cast<std::size_t>(*range[i + 1].as_int());
    out.covered.insert(out.covered.end(), bytes->begin() + from, bytes->begin() + from + length);
  }
  return out;
}

TEST(CmsRead, TheSignatureOfARealFile) {
  const std::filesystem::path file = std::filesystem::path(TAVREL_CORPUS_DIR) / "qpdf" / "digitally-signed.pdf";
  // The corpus is optional, so its absence skips the test and does not fail it.
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "no corpus";
  const PdfSignature sig = signature_of(file);
  const SignedData read = testing::must(SignedData::parse(sig.contents));
  const x509::Certificate* signer = read.signer_certificate();
  ASSERT_TRUE(signer);
  EXPECT_EQ(signer->display_name(), "John Doe");
  // A DER integer whose first byte is 0x80 or more is negative. The serial must keep that byte as
  // it is, or the signer could not be matched to its certificate.
  EXPECT_GE(signer->serial.at(0), 0x80) << "a negative serial number";
  // Ties the value to the file: the digest the signer recorded must be that of the bytes outside
  // the gap.
  EXPECT_EQ(read.signer.message_digest, read.signer.digest.digest({sig.covered}));
  keys::Notes notes = read.notes;
  EXPECT_TRUE(testing::must(read.verify_signature_noting(signer->public_key, {}, notes)));
  EXPECT_EQ(notes_text(notes), "");

  // openssl agrees.
  const testing::TempDir dir;
  // Only the first element is written out, so bytes that follow it in /Contents do not reach
  // openssl.
  const std::string value =
      testing::write(dir, "s.der", testing::must(der::Tlv::read(sig.contents, true, 0)).first.raw);
  const std::string covered = testing::write(dir, "covered.bin", sig.covered);
  // With -noverify openssl skips the certificate chain and checks the content digest and the
  // signature only, which is what is compared here.
  const auto verified = testing::openssl_run({"cms", "-verify", "-noverify", "-binary", "-inform", "DER", "-in", value,
                                              "-content", covered, "-out", "/dev/null"});
  EXPECT_EQ(verified.code, 0) << verified.err;
}

// Values no program of ours writes, assembled from parts.
TEST(CmsRead, AssembledValues) {
  const testing::Identity& rsa = testing::rsa_signer();
  // Signs the attributes as a SET, the form a verifier hashes, though build stores them under the
  // [0] tag. The digest is chosen apart from the one the SignerInfo names, so a row can make the
  // two disagree.
  const auto signed_by = [&](const testing::Assembly& a, keys::DigestAlg digest) {
    return a.build(testing::must(rsa.key.sign(digest, a.signed_set())));
  };
  const testing::Assembly plain = testing::assembly(rsa.cert, kContent);

  testing::Assembly two_signers = plain;
  // A SEQUENCE of one integer cannot be read as a signer. Only the first signer is wanted, so it
  // must not disturb the result.
  two_signers.further_signers = {der::seq({der::uint(Bytes{1})})};
  testing::Assembly broken_certificate = plain;
  // Two elements that are no certificates come before the real one. Both must be dropped, which
  // the check for exactly one certificate below confirms.
  broken_certificate.certificates = {der::seq({der::uint(Bytes{5})}), der::null(), rsa.cert.der};
  // The signature algorithm names SHA-1 with RSA while the SignerInfo says SHA-256. The signature
  // is made with SHA-256 and must verify, with a note on the mismatch.
  testing::Assembly sha1_named = testing::assembly(rsa.cert, kContent, "1.2.840.113549.1.1.5");
  testing::Assembly sha1_signer = plain;
  // The digest is replaced in the SignerInfo and in the declared set together, since a signer
  // digest missing from the set is refused. The signature algorithm still names SHA-256, and the
  // signature is made with it.
  sha1_signer.signer_prefix[2] = der::algorithm(oids::kDigests[0].oid, std::nullopt);
  sha1_signer.digest_algorithms = der::set_of({der::algorithm(oids::kDigests[0].oid, std::nullopt)});
  testing::Assembly no_message_digest = plain;
  // messageDigest is the last attribute that assembly adds, so pop_back removes exactly that one.
  no_message_digest.signed_attributes->pop_back();
  testing::Assembly no_attributes = plain;
  // With the optional empty, build leaves out the [0] element. signed_set must not be called on
  // such an assembly, so its value is built directly and not through signed_by.
  no_attributes.signed_attributes.reset();
  testing::Assembly stamps = plain;
  const Bytes first_token = der::seq({der::uint(Bytes{1})});
  const Bytes second_token = der::seq({der::uint(Bytes{2})});
  // The attributes are joined by hand and not with a set writer, to keep their order: the second
  // token has to come last for the check on timestamp_token below.
  Bytes unsigned_attributes;
  for (const Bytes& a : {attribute(oids::kTimeStampTokenAttr, first_token),
                         attribute(oids::kTimeStampTokenAttr, second_token), attribute("1.2.3.4", der::null())})
    unsigned_attributes.insert(unsigned_attributes.end(), a.begin(), a.end());
  // The tag 0xA1 is the constructed [1], under which a SignerInfo carries its unsigned attributes.
  stamps.signer_suffix = {der::tlv(0xA1, unsigned_attributes)};
  // The signature over the content digest itself, without attributes.
  const Bytes bare = no_attributes.build(testing::must(rsa.key.sign(keys::DigestAlg::Sha256, kContent)));

  struct Case {
    const char* name;
    Bytes value;
    const char* expected;
  } cases[] = {
      {"the usual signer", signed_by(plain, keys::DigestAlg::Sha256), "true"},
      {"a second, unreadable signer", signed_by(two_signers, keys::DigestAlg::Sha256), "true"},
      {"a broken certificate beside the signer's", signed_by(broken_certificate, keys::DigestAlg::Sha256), "true"},
      {"sha1WithRSA over a SHA-256 SignerInfo", signed_by(sha1_named, keys::DigestAlg::Sha256),
       "true: The signature algorithm and the SignerInfo's digest algorithm name different hashes; the signature was "
       "made with the SignerInfo's."},
      {"a SHA-1 SignerInfo", signed_by(sha1_signer, keys::DigestAlg::Sha256),
       "true: This signature uses SHA-1, a weak hash algorithm: collisions in it have been demonstrated. It still "
       "validates because many documents signed years ago use it, but it should not be relied on."},
      {"signed by another digest", signed_by(plain, keys::DigestAlg::Sha384), "false"},
      {"no signed attributes", bare, "true"},
      {"signed attributes without messageDigest", signed_by(no_message_digest, keys::DigestAlg::Sha256),
       "malformed data: CMS: signed attributes without messageDigest"},
      {"two time-stamp attributes", signed_by(stamps, keys::DigestAlg::Sha256), "true"},
  };
  // Parsing must succeed in every row, including those that go on to fail in verification.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SignedData read = testing::must(SignedData::parse(c.value));
    const x509::Certificate* signer = read.signer_certificate();
    ASSERT_TRUE(signer);
    EXPECT_EQ(read.certificates.size(), 1u);
    keys::Notes notes;
    // The content is detached here, so its digest is handed in.
    const auto verified = read.verify_signature_noting(signer->public_key, kSha256, notes);
    const std::string shown = verified ? (*verified ? "true" : "false") : verified.error().display();
    // A row without notes expects the bare result; otherwise the notes follow a colon.
    EXPECT_EQ(notes.empty() ? shown : shown + ": " + notes_text(notes), c.expected);
    // The variant without notes must agree with the noting one in all rows, down to the error.
    EXPECT_EQ(read.verify_signature(signer->public_key, kSha256), verified);
  }
  const SignedData stamped = testing::must(SignedData::parse(signed_by(stamps, keys::DigestAlg::Sha256)));
  EXPECT_TRUE(stamped.signer.has_timestamp);
  // Of two time-stamp attributes the later one is kept.
  EXPECT_EQ(stamped.signer.timestamp_token, second_token);
  const SignedData unstamped = testing::must(SignedData::parse(signed_by(plain, keys::DigestAlg::Sha256)));
  EXPECT_FALSE(unstamped.signer.has_timestamp || unstamped.signer.timestamp_token);
  // Without attributes, the content digest is what was signed.
  const SignedData read_bare = testing::must(SignedData::parse(bare));
  // A digest of the right length but the wrong value has to give false and not an error.
  EXPECT_FALSE(testing::must(read_bare.verify_signature(rsa.cert.public_key, Bytes(32, 0))));
}

// A one-page PDF whose signature field holds the value that `sign` makes of
// the bytes its /ByteRange covers, laid out by hand as a signer does.
std::string signed_pdf(const std::function<Bytes(const Bytes&)>& sign) {
  // Counts hex digits, two to a byte, so the value may take up to 8192 bytes.
  constexpr std::size_t kContentsHex = 16384;
  // Reserves room for the byte range, whose numbers are known only when the file is laid out. It
  // starts with "0 " and has two more spaces, which leaves 26 digits for the other three numbers.
  const std::string placeholder(30, ' ');
  std::string pdf = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  // The offset is noted before the object is written, and the count of offsets then gives its
  // number, from 1 up.
  const auto object = [&](const std::string& body) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  // The order of these calls sets the numbers the objects use for each other: catalog 1, page tree
  // 2, page 3, field 4, signature 5. A call put in between would shift the references.
  object("<</Type/Catalog/Pages 2 0 R/AcroForm<</Fields[4 0 R]/SigFlags 3>>>>");
  object("<</Type/Pages/Kids[3 0 R]/Count 1>>");
  object("<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]/Annots[4 0 R]>>");
  object("<</Type/Annot/Subtype/Widget/FT/Sig/T(Signature1)/Rect[0 0 0 0]/F 132/P 3 0 R/V 5 0 R>>");
  object("<</Type/Sig/Filter/Adobe.PPKLite/SubFilter/adbe.pkcs7.detached/ByteRange[" + placeholder + "]/Contents<" +
         std::string(kContentsHex, '0') + ">>>");
  const std::size_t xref = pdf.size();
  // Six entries: the free one that heads the table and the five objects.
  pdf += "xref\n0 6\n0000000000 65535 f \n";
  // An entry has to be exactly 20 bytes: ten digits, a space, five digits, a space, the letter, a
  // space and the line end.
  for (const std::size_t o : offsets) pdf += fmt::format("{:010} 00000 n \n", o);
  pdf += fmt::format("trailer\n<</Size 6/Root 1 0 R>>\nstartxref\n{}\n%%EOF\n", xref);
  // "/Contents" has nine characters, so this is the position of the opening bracket. The gap takes
  // in both brackets: with the opening one at 700 it ends at 700 + 16384 + 2 = 17086.
  const std::size_t gap_from = pdf.find("/Contents<") + 9;
  const std::size_t gap_to = gap_from + kContentsHex + 2;
  const std::string range = fmt::format("0 {} {} {}", gap_from, gap_to, pdf.size() - gap_to);
  // Done before the covered bytes are copied, because the byte range is itself covered. Only as
  // many spaces as the numbers need are replaced, so the length of the file and the offsets stay
  // as they are.
  pdf.replace(pdf.find(placeholder), range.size(), range);
  Bytes covered(pdf.begin(), pdf.begin() + static_cast<std::ptrdiff_t>(gap_from));
  covered.insert(covered.end(), pdf.begin() + static_cast<std::ptrdiff_t>(gap_to), pdf.end());
  const std::string value = testing::hex(sign(covered));
  // Overwrites the zeros from just after the bracket; the digits left over remain as padding. The
  // value must fit in kContentsHex digits, or it would run over the closing bracket and the signed
  // bytes behind it.
  pdf.replace(gap_from + 1, value.size(), value);
  return pdf;
}

// The SignedData's digestAlgorithms must hold the signer's digest: a value
// that declares only others is refused with both named, as openssl (content
// verify error) and pdfsig (digest mismatch) refuse it.
TEST(CmsRead, ASignerDigestTheSignedDataDoesNotDeclare) {
  const testing::Identity& rsa = testing::rsa_signer();
  const Bytes sha1 = der::algorithm(oids::kDigests[0].oid, std::nullopt);
  // Declared with a NULL parameter while the SignerInfo from assembly carries none, so the two
  // have to be matched by identifier and not byte for byte.
  const Bytes sha256 = der::algorithm(oids::kDigests[2].oid, der::null());
  // The declared set lies outside the signed attributes, so it can vary without spoiling the
  // signature: a refusal comes from the declaration alone.
  const auto value = [&](const std::vector<Bytes>& declared, const Bytes& content) {
    testing::Assembly a = testing::assembly(rsa.cert, content);
    a.digest_algorithms = der::set_of(std::span(declared));
    return a.build(testing::must(rsa.key.sign(keys::DigestAlg::Sha256, a.signed_set())));
  };
  const std::string refused =
      "malformed data: CMS: the SignerInfo's digest algorithm SHA-256 is not among the "
      "SignedData's ";
  struct Case {
    const char* name;
    std::vector<Bytes> declared;
    std::string expected;
    // pdfsig digests the content with the first algorithm declared only
    // (openssl with the signer's): where they part, openssl decides.
    bool pdfsig_agrees = true;
  } cases[] = {
      {"SHA-256 declared", {sha256}, "true"},
      {"SHA-1 and SHA-256 declared", {sha1, sha256}, "true", false},
      {"only SHA-1 declared", {sha1}, refused + "(SHA-1)"},
      {"SHA-1 and an unknown digest declared (in DER order)",
       {sha1, der::algorithm("1.2.3.4", std::nullopt)},
       refused + "(1.2.3.4, SHA-1)"},
      {"nothing declared", {}, refused + "(none)"},
  };
  const testing::TempDir dir;
  const std::string content = testing::write(dir, "content.bin", kContent);
  // pdfsig is used only where it is installed; openssl is needed in any case.
  const bool have_pdfsig = ::access("/usr/bin/pdfsig", X_OK) == 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = value(c.declared, kContent);
    const SignedData read = testing::must(SignedData::parse(bytes));
    keys::Notes notes;
    const auto verified = read.verify_signature_noting(rsa.cert.public_key, kSha256, notes);
    EXPECT_EQ(verified ? (*verified ? "true" : "false") : verified.error().display(), c.expected);
    // The other programs only accept or refuse, so the expected text is reduced to that for them.
    const bool valid = c.expected == "true";

    const std::string in = testing::write(dir, "value.der", bytes);
    const auto peer = testing::openssl_run({"cms", "-verify", "-noverify", "-binary", "-inform", "DER", "-in", in,
                                            "-content", content, "-out", "/dev/null"});
    EXPECT_EQ(peer.code == 0, valid) << peer.err;

    // Rows marked as not agreeing are still checked against openssl above.
    if (!have_pdfsig || !c.pdfsig_agrees) continue;
    // The value is made afresh over the bytes the PDF covers, because messageDigest has to match
    // those and not kContent.
    const std::string pdf = testing::write(
        dir, "signed.pdf", testing::view(signed_pdf([&](const Bytes& covered) { return value(c.declared, covered); })));
    platform::RunOptions options;
    options.capture_errors = true;
    const auto run = platform::run_captured({"/usr/bin/pdfsig", pdf}, options);
    ASSERT_TRUE(run) << run.error().display();
    // Looks for pdfsig's own verdict on the signature in its output and not at the exit code.
    EXPECT_EQ(run->out.find("Signature Validation: Signature is Valid.") != std::string::npos, valid) << run->out;
  }
}

// Ed25519 signs the signed attributes themselves; openssl makes the
// signatures, as no key of ours is Ed25519.
TEST(CmsRead, Ed25519Signers) {
  const testing::TempDir dir;
  const std::string key = (dir / "ed.pem").string();
  testing::openssl({"genpkey", "-algorithm", "ed25519", "-out", key});
  // openssl writes the public key as a DER SubjectPublicKeyInfo, the form from_spki reads.
  const keys::PublicKey public_key = testing::must(keys::PublicKey::from_spki(
      testing::element(testing::bytes_of(testing::openssl({"pkey", "-in", key, "-pubout", "-outform", "DER"})))));
  const testing::Identity& rsa = testing::rsa_signer();
  // The message is passed whole with -rawin, as Ed25519 takes the message itself and not a digest
  // made beforehand.
  const auto ed_sign = [&](ByteView message) {
    const std::string in = testing::write(dir, "message.bin", message);
    return testing::bytes_of(testing::openssl({"pkeyutl", "-sign", "-rawin", "-inkey", key, "-in", in}));
  };
  // The certificate inside is still the RSA signer's. That does no harm, because the tests hand
  // the Ed25519 key to the verification and do not look up the signer.
  const auto ed_assembly = [&](bool attributes, bool message_digest) {
    testing::Assembly a = testing::assembly(rsa.cert, kContent);
    a.signature_algorithm = der::algorithm("1.3.101.112", std::nullopt);
    if (!attributes) a.signed_attributes.reset();
    // The attributes must be there before one can be taken off, so the first flag is tested as
    // well.
    if (attributes && !message_digest) a.signed_attributes->pop_back();
    return a;
  };
  const testing::Assembly with = ed_assembly(true, true);
  const testing::Assembly without_digest = ed_assembly(true, false);
  const testing::Assembly without = ed_assembly(false, false);
  // Without attributes the content itself is what was signed, but verification is given only its
  // digest. Ed25519 cannot be checked from that, so the row expects "not supported" and not false.
  struct Case {
    const char* name;
    Bytes value;
    const char* expected;
  } cases[] = {
      {"signed attributes", with.build(ed_sign(with.signed_set())), "true"},
      {"signed attributes, signature of other bytes", with.build(ed_sign(kContent)), "false"},
      {"signed attributes without messageDigest", without_digest.build(ed_sign(without_digest.signed_set())),
       "malformed data: CMS: signed attributes without messageDigest"},
      {"no signed attributes", without.build(ed_sign(kContent)),
       "not supported: Ed25519 signature without signed attributes"},
  };
  for (const Case& c : cases) {
    const SignedData read = testing::must(SignedData::parse(c.value));
    keys::Notes notes;
    const auto verified = read.verify_signature_noting(public_key, kSha256, notes);
    EXPECT_EQ(verified ? (*verified ? "true" : "false") : verified.error().display(), c.expected) << c.name;
    EXPECT_TRUE(notes.empty());
  }
}

// Serials are compared after at most one leading zero is dropped from each. So 00 80 01 matches 80
// 01, but 00 00 80 becomes 00 80 and does not match 80. A zero that is the only byte stays, and so
// differs from an empty serial.
TEST(CmsRead, FindingTheSignerCertificate) {
  const testing::Identity& rsa = testing::rsa_signer();
  // Only the parsed field is changed and not the certificate's DER, so the lookup has to go by the
  // parsed key identifier.
  x509::Certificate with_key_id = rsa.cert;
  with_key_id.extensions.subject_key_id = Bytes{1, 2, 3};
  x509::Certificate without_key_id = rsa.cert;
  without_key_id.extensions.subject_key_id.reset();
  struct Case {
    const char* name;
    SignerId sid;
    Bytes cert_serial;
    // A reference, so the certificates above must outlive the table.
    const x509::Certificate& cert;
    bool found;
  } cases[] = {
      {"the same serial", IssuerAndSerial{rsa.cert.issuer.der, {0x00, 0x80, 0x01}}, {0x00, 0x80, 0x01}, rsa.cert, true},
      {"a sid serial with a leading zero",
       IssuerAndSerial{rsa.cert.issuer.der, {0x00, 0x80, 0x01}},
       {0x80, 0x01},
       rsa.cert,
       true},
      {"a certificate serial with a leading zero",
       IssuerAndSerial{rsa.cert.issuer.der, {0x80, 0x01}},
       {0x00, 0x80, 0x01},
       rsa.cert,
       true},
      {"only one zero is dropped",
       IssuerAndSerial{rsa.cert.issuer.der, {0x00, 0x00, 0x80}},
       {0x00, 0x80},
       rsa.cert,
       false},
      {"a lone zero is kept", IssuerAndSerial{rsa.cert.issuer.der, {0x00}}, {}, rsa.cert, false},
      {"empty serials", IssuerAndSerial{rsa.cert.issuer.der, {}}, {}, rsa.cert, true},
      {"another issuer",
       IssuerAndSerial{x509::Name::build("Other", "", "", "", "").der, {0x01}},
       {0x01},
       rsa.cert,
       false},
      {"a key identifier", KeyIdentifier{{1, 2, 3}}, {0x01}, with_key_id, true},
      {"another key identifier", KeyIdentifier{{1, 2}}, {0x01}, with_key_id, false},
      {"a certificate without one", KeyIdentifier{{}}, {0x01}, without_key_id, false},
  };
  // The data is put together by hand without parsing, as the lookup needs just the certificates
  // and the signer's identifier. The serial is set on the copy, which leaves the shared
  // certificate as it was.
  for (const Case& c : cases) {
    SignedData data;
    data.certificates = {c.cert};
    data.certificates[0].serial = c.cert_serial;
    data.signer.sid = c.sid;
    EXPECT_EQ(data.signer_certificate() != nullptr, c.found) << c.name;
  }
}

TEST(CmsRead, ErrorTexts) {
  const testing::Identity& rsa = testing::rsa_signer();
  const testing::Assembly plain = testing::assembly(rsa.cert, kContent);
  // Eight bytes that sign nothing; the rows fail while reading, before a signature would be
  // checked.
  const Bytes sig(8, 1);
  const Bytes version = der::uint(Bytes{1});
  const Bytes sid = der::seq({rsa.cert.issuer.der, der::uint(rsa.cert.serial)});
  const Bytes sha256 = der::algorithm(oids::kDigests[2].oid, std::nullopt);
  const auto content_info = [](const std::vector<Bytes>& signed_data) {
    return der::seq({der::oid(oids::kSignedData), der::tlv(0xA0, der::seq(signed_data))});
  };
  // A SignerInfo of exactly these elements.
  const auto signer_only = [&](const std::vector<Bytes>& elements) {
    return content_info({version, plain.digest_algorithms, plain.encap, der::set_of({der::seq(elements)})});
  };
  // The attributes with the [0] tag they carry inside a SignerInfo, as build writes them.
  Bytes attrs_only = plain.signed_set();
  attrs_only[0] = 0xA0;
  // Two rows end in broken lengths: 30 05 promises five bytes and has none, and a lone 30 lacks
  // even its length. Their errors come from the DER reader and name no CMS element.
  struct Case {
    const char* name;
    Bytes value;
    const char* expected;
  } cases[] = {
      {"nothing", {}, "malformed data: truncated DER"},
      {"no SEQUENCE", der::set_of({der::null()}), "malformed data: ContentInfo: expected tag 0x30, found 0x31"},
      {"one element", der::seq({der::oid(oids::kSignedData)}), "malformed data: CMS: ContentInfo"},
      {"id-data", der::seq({der::oid(oids::kData), der::tlv(0xA0, der::null())}),
       "malformed data: CMS: not SignedData"},
      {"content not [0]", der::seq({der::oid(oids::kSignedData), der::tlv(0xA1, der::null())}),
       "malformed data: content: expected tag 0xa0, found 0xa1"},
      {"two elements", content_info({version, plain.digest_algorithms}), "malformed data: CMS: encapContentInfo"},
      {"no signerInfos", content_info({version, plain.digest_algorithms, plain.encap}),
       "malformed data: CMS: no signerInfos"},
      {"an empty signerInfos", content_info({version, plain.digest_algorithms, plain.encap, der::tlv(0x31, Bytes{})}),
       "malformed data: CMS: no signer"},
      {"a bad certificates set",
       content_info({version, plain.digest_algorithms, plain.encap, der::tlv(0xA0, Bytes{0x30, 0x05})}),
       "malformed data: DER element runs past the end"},
      {"no sid", signer_only({version}), "malformed data: CMS: sid"},
      {"a sid of one element", signer_only({version, der::seq({sid})}), "malformed data: CMS: issuerAndSerialNumber"},
      {"no digestAlgorithm", signer_only({version, sid}), "malformed data: CMS: digestAlgorithm"},
      {"an empty digestAlgorithm", signer_only({version, sid, der::seq({})}), "malformed data: CMS: digestAlgorithm"},
      {"an unknown digest", signer_only({version, sid, der::algorithm("1.2.3.4", std::nullopt)}),
       "not supported: digest 1.2.3.4"},
      {"no signatureAlgorithm", signer_only({version, sid, sha256}), "malformed data: CMS: signatureAlgorithm"},
      {"signed attributes, then nothing", signer_only({version, sid, sha256, attrs_only}),
       "malformed data: CMS: signatureAlgorithm"},
      {"an unknown signature algorithm", signer_only({version, sid, sha256, der::algorithm("1.2.3.4", std::nullopt)}),
       "not supported: signature algorithm 1.2.3.4"},
      {"no signature", signer_only({version, sid, sha256, plain.signature_algorithm}),
       "malformed data: CMS: signature"},
      {"a signature that is no OCTET STRING",
       signer_only({version, sid, sha256, plain.signature_algorithm, der::null()}),
       "malformed data: signature: expected an OCTET STRING, found tag 0x05"},
      {"unsigned attributes that do not read",
       signer_only({version, sid, sha256, plain.signature_algorithm, der::tlv(4, sig), der::tlv(0xA1, Bytes{0x30})}),
       "malformed data: truncated DER length"},
  };
  // A value that reads gives "read", which no row expects, so a missing error fails the row.
  for (const Case& c : cases)
    EXPECT_EQ(testing::outcome(SignedData::parse(c.value), [](const SignedData&) { return std::string("read"); }),
              c.expected)
        << c.name;
  // What readers skip: a version of any kind, unreadable attribute types
  // and values, CRLs, padding after the value.
  Bytes padded = signer_only({der::null(), sid, sha256, plain.signature_algorithm, der::tlv(4, sig),
                              der::tlv(0xA1, der::seq({der::seq({der::null()}), der::seq({der::oid("1.2.3")})}))});
  // A hundred zero bytes after the value, like the unused rest of a signature's /Contents, must be
  // ignored.
  padded.resize(padded.size() + 100, 0);
  EXPECT_TRUE(SignedData::parse(padded));
}

}  // namespace
}  // namespace tavrel::sign::cms
