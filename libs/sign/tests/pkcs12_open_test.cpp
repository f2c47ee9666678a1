// Opening digital-ID files built here from parts: the input's forms (binary,
// base64, PEM) and their faults, the base64 decoder's texts, the safe bags,
// the structure of the PFX, its MAC and authenticated safe, and the pairing of
// the key with its certificate.
#include "pkcs12_fixture.h"

namespace tavrel::sign::pkcs12 {
namespace {

using testing::cert_bag;
using testing::data_info;
using testing::explicit0;
using testing::friendly_name;
using testing::key_bag;
using testing::local_key_id;
using testing::octets;
using testing::unhex;

// The length is passed explicitly because DER may hold zero bytes, which would cut a C-style
// string short. The result is a copy, so it can outlive the viewed bytes.
std::string text(ByteView bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

// What an opening gives: the signer's and chain's common names and the name.
std::string show(const SignResult<DigitalId>& r) {
  // A failure becomes its error text, so the tables below can hold successes and failures in one
  // expected column.
  if (!r) return r.error().display();
  // The pairing is checked for every opened file, not just in the pairing tests. A mismatch gives
  // a text that no table expects, so the case fails whatever names the certificates carry.
  if (!(r->certificate.public_key == r->key.public_key())) return "a key of another certificate";
  // The signer stands first and the chain follows in its own order, so a text such as "CN=A + CN=B
  // name=(none)" pins both the choice of the signer and the order of the rest. An absent name
  // shows as "(none)", which differs from a name that is present but empty.
  std::string out = r->certificate.subject.display();
  for (const auto& c : r->chain) out += " + " + c.subject.display();
  return out + " name=" + r->name.value_or("(none)");
}

// A and B have keys of their own, while a2 is a second certificate over A's key under the subject
// A2. Matching by public key alone therefore cannot choose between a.cert and a2, which the
// tie-breaking cases rely on. Members are initialised in the order of declaration, so a must stay
// above a2, whose initialiser signs with a.key.
struct Ids {
  testing::Identity a = testing::identity("A");
  testing::Identity b = testing::identity("B");
  // A second certificate of A's key.
  x509::Certificate a2 = testing::must(x509::Certificate::self_signed(x509::Name::build("A2", "", "", "", ""), a.key,
                                                                      der::Time{2024, 1, 2, 3, 4, 5}, 3, Bytes{2}));
};
// The identities are made at the first call and then shared, so files and expected certificates
// built in different tests refer to the same keys. Being a local static, the object is also ready
// when the initialiser of file() asks for it, whichever test runs first.
const Ids& ids() {
  static const Ids all;
  return all;
}

// The one test file: A's key and certificate with a local key id and a name,
// under a SHA-256 MAC for "pw".
const Bytes& file() {
  // Both bags carry the local key id 7, which ties the certificate to the key, and only the key
  // bag has a name, hence "CN=A name=Ann" when it opens. The key bag is not encrypted, so the
  // password matters here for the MAC alone.
  static const Bytes bytes =
      testing::pfx({data_info(der::seq({key_bag(ids().a.key.pkcs8(), {local_key_id(Bytes{7}), friendly_name("Ann")}),
                                        cert_bag(ids().a.cert.der, {local_key_id(Bytes{7})})}))},
                   testing::Mac{}, "pw");
  return bytes;
}

// Cuts the base64 text into lines of the given width. Each line gets the line end, the last and
// possibly shorter one too: 100 characters at width 64 give lines of 64 and 36. PEM cases can
// therefore append the END marker directly. The width must be above zero, or the loop would not
// advance.
std::string base64_lines(ByteView bytes, std::size_t width, std::string_view line_end) {
  const std::string all = platform::base64_encode(text(bytes));
  std::string out;
  for (std::size_t at = 0; at < all.size(); at += width) out += all.substr(at, width) + std::string(line_end);
  return out;
}

// Text that is taken for neither PEM nor base64 ends up at the DER reader, which explains some of
// the messages. A byte-order mark reads as tag 0xEF with length byte 0xBB, which announces 59
// length bytes: "unsupported DER length". "Bag Attributes" reads as tag 'B' with length 'a', 97
// bytes, and the rest is trailing. "QUJD" decodes to "ABC", tag 'A' with 66 bytes to follow, which
// runs past the end.
TEST(Pkcs12Open, InputForms) {
  // White space after the raw file is tolerated, but the same blank inside the base64 is not: the
  // last case encodes binary + " " and expects the trailing-bytes error. Trimming applies to the
  // input as given, not to what was decoded from it.
  const std::string binary = text(file());
  const std::string b64 = base64_lines(file(), 64, "\n");
  // A certificate is a SEQUENCE too, and its second element, the signature algorithm, starts with
  // an OID just as authSafe does. That OID is not the one for plain data, so the message speaks of
  // public-key protection rather than of malformed data.
  const std::string cert_pem = x509::to_pem(ids().b.cert);
  const std::string opened = "CN=A name=Ann";
  // The inputs are std::string rather than C strings since the binary forms contain zero bytes and
  // most inputs are put together at run time.
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  } cases[] = {
      {"binary", binary, opened},
      {"binary after blank lines", "\r\n\n \t" + binary, opened},
      {"binary with white space after it", binary + "\r\n \f", opened},
      {"binary with a byte after it", binary + "x",
       "malformed data: PKCS #12: not a PKCS #12 file: trailing bytes after DER element"},
      {"base64 on one line", platform::base64_encode(binary), opened},
      {"base64 in lines", b64, opened},
      {"base64 in CRLF lines between blank lines", "\r\n\r\n" + base64_lines(file(), 76, "\r\n") + "\r\n\n", opened},
      {"PEM", "-----BEGIN PKCS12-----\n" + b64 + "-----END PKCS12-----\n", opened},
      {"PEM under any labels", "-----BEGIN ANY THING-----\n" + b64 + "-----END ELSE-----", opened},
      {"PEM with CRLF between blank lines",
       "\n\n-----BEGIN PKCS12-----\r\n" + base64_lines(file(), 64, "\r\n") + "-----END PKCS12-----\r\n\r\n", opened},
      {"PEM: only the first block counts",
       "-----BEGIN PKCS12-----\n" + b64 + "-----END PKCS12-----\n-----BEGIN PKCS12-----\n!!\n-----END PKCS12-----\n",
       opened},
      {"PEM of a certificate", cert_pem, "not supported: public-key protected PKCS #12 files"},
      {"empty", "", "malformed data: PKCS #12: not a PKCS #12 file: truncated DER"},
      {"white space only", " \r\n\t\f ", "malformed data: PKCS #12: not a PKCS #12 file: truncated DER"},
      {"PEM after a byte-order mark", "\xEF\xBB\xBF-----BEGIN PKCS12-----\n" + b64 + "-----END PKCS12-----\n",
       "malformed data: PKCS #12: not a PKCS #12 file: unsupported DER length"},
      {"PEM after a line of text", "Bag Attributes\n-----BEGIN PKCS12-----\n" + b64 + "-----END PKCS12-----\n",
       "malformed data: PKCS #12: not a PKCS #12 file: trailing bytes after DER element"},
      {"PEM that is not UTF-8", "-----BEGIN PKCS12-----\n\xFF\n-----END PKCS12-----\n",
       "malformed data: PKCS #12: PEM file is not valid text"},
      {"no BEGIN with a blank", "-----BEGINPKCS12-----\nQUJD\n-----END PKCS12-----\n",
       "malformed data: PKCS #12: PEM file has no BEGIN marker"},
      {"no END", "-----BEGIN PKCS12-----\n" + b64, "malformed data: PKCS #12: PEM file has no END marker"},
      {"END before the body", "-----BEGIN A -----END A-----\nQUJD\n",
       "malformed data: PKCS #12: PEM file has no END marker"},
      {"no line feed after BEGIN", "-----BEGIN PKCS12----- QUJD -----END PKCS12-----",
       "malformed data: PKCS #12: PEM file has no END marker"},
      {"empty body", "-----BEGIN PKCS12-----\n \r\n-----END PKCS12-----\n",
       "malformed data: PKCS #12: PEM file has an empty body"},
      {"a PEM header line", "-----BEGIN PKCS12-----\nProc-Type: 4,ENCRYPTED\n\n" + b64 + "-----END PKCS12-----\n",
       "malformed data: PKCS #12: base64: Invalid symbol 45, offset 4."},
      {"base64 of no PFX", "QUJD", "malformed data: PKCS #12: not a PKCS #12 file: DER element runs past the end"},
      {"base64 of a PFX with more after it", platform::base64_encode(binary + " "),
       "malformed data: PKCS #12: not a PKCS #12 file: trailing bytes after DER element"},
  };
  // EXPECT_EQ does not stop the loop, so one run reports each failing form, named by the case.
  for (const Case& c : cases) EXPECT_EQ(show(open(testing::view(c.input), "pw")), c.expected) << c.name;
}

// Decoding is strict about the unused bits of the last symbol. "QR==" has the values 16 and 17,
// bits 010000 010001: the first eight give 0x41 and the remaining 0001 is not zero, so 'R' at
// offset 1 is refused. "QUJ=" fails likewise on the last two bits of 'J', while "QUI=" passes.
// Padding may not be left out, and a fifth symbol alone is a length error with or without '='
// after it, as its six bits make no byte.
TEST(Pkcs12Open, Base64Texts) {
  struct Case {
    const char* input;
    const char* expected;
  } cases[] = {
      {"", ""},
      {"QUI=", "4142"},
      {"Q Q\r\n= =", "41"},
      {"QUJD", "414243"},
      {"QUJD\fRA==", "41424344"},
      {"QQ=!", "malformed data: PKCS #12: base64: Invalid symbol 33, offset 3."},
      {"Q-==", "malformed data: PKCS #12: base64: Invalid symbol 45, offset 1."},
      {"QQ=A", "malformed data: PKCS #12: base64: Invalid symbol 61, offset 2."},
      {"QUJDR", "malformed data: PKCS #12: base64: Invalid input length: 5"},
      {"QUJDR===", "malformed data: PKCS #12: base64: Invalid input length: 5"},
      {"QQ", "malformed data: PKCS #12: base64: Invalid padding"},
      {"QQ=", "malformed data: PKCS #12: base64: Invalid padding"},
      {"QQ===", "malformed data: PKCS #12: base64: Invalid padding"},
      {"QUJD====", "malformed data: PKCS #12: base64: Invalid padding"},
      {"QR==", "malformed data: PKCS #12: base64: Invalid last symbol 82, offset 1."},
      {"QUJ=", "malformed data: PKCS #12: base64: Invalid last symbol 74, offset 2."},
  };
  // Comparing in hex keeps the expected texts readable and the messages exact, with offset and
  // symbol value included.
  for (const Case& c : cases)
    EXPECT_EQ(testing::outcome(decode_base64(testing::view(c.input)), [](const Bytes& b) { return testing::hex(b); }),
              c.expected)
        << c.input;
}

// Lists the bags in the order found, with the kind, the raw bytes and just those attributes that
// are set. One text thus shows skipped bags, order and cleared attributes at once. The overload
// for an opened ID is chosen by the argument's type.
std::string show(const std::vector<Bag>& found) {
  std::string out;
  for (const Bag& bag : found) {
    if (!out.empty()) out += "; ";
    out += (bag.kind == Bag::Kind::Key ? "key " : "cert ") + testing::hex(bag.bytes);
    if (bag.local_key_id) out += " id=" + testing::hex(*bag.local_key_id);
    if (bag.friendly_name) out += " name=" + *bag.friendly_name;
  }
  return out;
}

TEST(Pkcs12Open, SafeBags) {
  using testing::safe_bag;
  // These five bytes, 30 03 02 01 01, are no private key, and the certificate below is not even
  // DER. Both come back unchanged, so reading the bags does not parse what they hold; that is left
  // to a later step of the opening.
  const Bytes key = der::seq({der::uint(Bytes{1})});
  const Bytes cert = unhex("c0ffee");
  const Bytes salt = unhex("0102030405060708");
  // The count is 0x10, sixteen iterations, so deriving a key costs next to nothing. The salt and
  // the IV are fixed, which makes the ciphertexts the same in each run.
  const Bytes pbes2 =
      testing::pbes2_algorithm(testing::pbkdf2_kdf(salt, der::uint(Bytes{0x10})),
                               der::seq({der::oid("2.16.840.1.101.3.4.1.42"), octets(Bytes(16, 0x21))}));
  // Encrypts any plaintext under "pw" and puts the same algorithm bytes into the bag that were
  // used for the encryption, so the reader derives the same key. The plaintext may be wrong on
  // purpose: 30 05 01 announces five bytes and has one, and such a result is reported as an
  // incorrect password, not as malformed data.
  const auto shrouded = [&](ByteView plaintext) {
    return safe_bag(testing::kShroudedKeyBag,
                    der::seq({pbes2, octets(testing::openssl_encrypt(pbes2, "pw", plaintext))}));
  };
  // Both attributes have the right OID but an INTEGER as value. The cases put them after a good
  // attribute of the same kind and expect that one to be gone: the last occurrence counts even
  // when its value is unusable. The other kind of attribute is untouched, as "id=09" shows beside
  // the lost name.
  const Bytes id_integer = testing::attribute(testing::kLocalKeyId, der::uint(Bytes{5}));
  const Bytes name_integer = testing::attribute(testing::kFriendlyName, der::uint(Bytes{5}));
  // The content of a constructed OCTET STRING is a run of primitive ones. The segments 01 02 and
  // 03 must be joined without their headers, giving "id=010203".
  Bytes segments = octets(Bytes{1, 2});
  const Bytes last_segment = octets(Bytes{3});
  segments.insert(segments.end(), last_segment.begin(), last_segment.end());
  const Bytes segmented_id = testing::attribute(testing::kLocalKeyId, der::tlv(der::kSegmentedOctetString, segments));
  struct Case {
    const char* name;
    Bytes contents;
    const char* expected;
  } cases[] = {
      {"secret, CRL and key bags",
       der::seq({safe_bag("1.2.840.113549.1.12.10.1.5", der::seq({})), safe_bag("1.2.840.113549.1.12.10.1.4", der::seq({})),
                 key_bag(key)}),
       "key 3003020101"},
      {"certificates of another type, without the OCTET STRING, without a value",
       der::seq({safe_bag(testing::kCertBag, der::seq({der::oid("1.2.840.113549.1.9.22.2"), explicit0(octets(cert))})),
                 safe_bag(testing::kCertBag, der::seq({der::oid(testing::kX509Certificate), explicit0(der::uint(cert))})),
                 safe_bag(testing::kCertBag, der::seq({der::oid(testing::kX509Certificate)})), cert_bag(cert)}),
       "cert c0ffee"},
      {"a value not tagged [0], an empty bag, a bag without OID",
       der::seq({der::seq({der::oid(testing::kKeyBag), der::tlv(der::context_constructed(1), key)}), der::seq({}),
                 der::seq({der::null(), explicit0(key)})}),
       ""},
      {"the second friendly name wins",
       der::seq({key_bag(key, {friendly_name("First"), friendly_name("Second")})}), "key 3003020101 name=Second"},
      {"a local key id that is no OCTET STRING clears an earlier one",
       der::seq({cert_bag(cert, {local_key_id(Bytes{9}), id_integer})}), "cert c0ffee"},
      {"a friendly name that is no text",
       der::seq({cert_bag(cert, {friendly_name("Gone"), name_integer, local_key_id(Bytes{9})})}),
       "cert c0ffee id=09"},
      {"a segmented local key id is joined", der::seq({key_bag(key, {segmented_id})}), "key 3003020101 id=010203"},
      {"attributes without values or OIDs are skipped",
       der::seq({key_bag(key, {der::seq({}), der::seq({der::oid(testing::kLocalKeyId)}),
                               der::seq({der::null(), der::set_of({octets(Bytes{1})})}), local_key_id(Bytes{4})})}),
       "key 3003020101 id=04"},
      {"a shrouded key", der::seq({shrouded(key)}), "key 3003020101"},
      {"a shrouded key that decrypts to no DER", der::seq({shrouded(Bytes{0x30, 0x05, 0x01})}),
       "the password is incorrect"},
      {"trailing bytes", [&] {
         // The zero is appended after the SEQUENCE has been encoded, so its length does not cover
         // the byte and it counts as trailing.
         Bytes b = der::seq({key_bag(key)});
         b.push_back(0);
         return b;
       }(),
       "malformed data: trailing bytes after DER element"},
      {"a bag that cannot be listed", der::seq({key_bag(key), octets(Bytes{0xFF, 0xFF})}),
       "malformed data: multi-byte DER tags are not supported"},
      {"attributes that cannot be listed",
       der::seq({der::seq({der::oid(testing::kKeyBag), explicit0(key), octets(Bytes{0xFF, 0xFF})})}),
       "malformed data: multi-byte DER tags are not supported"},
      {"a shrouded key of three parts",
       der::seq({safe_bag(testing::kShroudedKeyBag, der::seq({pbes2, octets(cert), der::null()}))}),
       "malformed data: PKCS #12: EncryptedPrivateKeyInfo"},
      {"a shrouded key that is no OCTET STRING",
       der::seq({safe_bag(testing::kShroudedKeyBag, der::seq({pbes2, der::uint(cert)}))}),
       "malformed data: encrypted private key: expected an OCTET STRING, found tag 0x02"},
  };
  for (const Case& c : cases) {
    // A fresh list for each case keeps the bags of one from showing up in the next. When reading
    // fails only the error is compared, so nothing is promised here about bags gathered before the
    // failure.
    std::vector<Bag> found;
    const auto read = bags(c.contents, "pw", found);
    EXPECT_EQ(read ? show(found) : read.error().display(), c.expected) << c.name;
  }
  // There is no MAC at this level, so a wrong password has to be noticed from the decryption
  // itself. With salt, IV and both passwords fixed, the outcome does not vary between runs.
  std::vector<Bag> found;
  const auto wrong = bags(der::seq({shrouded(key)}), "wrong", found);
  EXPECT_EQ(wrong ? "opened" : wrong.error().display(), "the password is incorrect");
}

// A PFX of the authenticated safe's contents with the MacData given as is.
Bytes with_mac_data(const std::vector<Bytes>& infos, const Bytes& mac_data) {
  // Wraps the contents the way a plain authSafe does: the data OID, then [0] around an OCTET
  // STRING holding the SEQUENCE of infos. Nothing is computed over them, so the caller can pass a
  // MacData that lacks parts or does not match.
  const Bytes outer = der::seq({der::oid(testing::kData), explicit0(octets(der::seq(infos)))});
  return der::seq({der::uint(Bytes{3}), outer, mac_data});
}

// One valid file, then variants that each break one thing, so a message can be traced to one
// check. The local key id case also shows that the id is binding: A's key and B's certificate
// share id 1, and the file is refused even though A's own certificate is in it.
TEST(Pkcs12Open, StructureOfTheFile) {
  const Ids& k = ids();
  const Bytes plain = data_info(der::seq({key_bag(k.a.key.pkcs8()), cert_bag(k.a.cert.der)}));
  const Bytes sha256 = der::algorithm("2.16.840.1.101.3.4.2.1", std::nullopt);
  // A well-formed digest of the right length that does not match the contents. Cases that add a
  // bad count to it expect the error about the count, which shows that the count is checked before
  // the MAC is compared; with no other fault the result is an incorrect password.
  const Bytes mac_value = der::seq({sha256, octets(Bytes(32, 0))});
  const Bytes salt = octets(Bytes(8, 1));
  // The same content as in a valid authSafe, so in the signed-data case the OID alone causes the
  // refusal.
  const Bytes wrapped = explicit0(octets(der::seq({plain})));
  // Takes the fields of the EncryptedContentInfo as a list, so that cases can leave them off from
  // the end. One field lacks the algorithm and two lack the content. With three, the content is
  // tagged as a plain OCTET STRING instead of [0] and is treated as absent.
  const auto encrypted = [](std::vector<Bytes> info_fields) {
    return der::seq(
        {der::oid(testing::kEncryptedData), explicit0(der::seq({der::uint(Bytes{0}), der::seq(info_fields)}))});
  };
  const Bytes pbes2 = testing::pbes2_algorithm(testing::pbkdf2_kdf(Bytes(8, 2), der::uint(Bytes{0x10})),
                                               der::seq({der::oid("2.16.840.1.101.3.4.1.42"), octets(Bytes(16, 3))}));
  struct Case {
    const char* name;
    Bytes file;
    const char* expected;
  } cases[] = {
      {"opens", testing::pfx({plain}, testing::Mac{}, "pw"), "CN=A name=(none)"},
      {"a PFX of one part", der::seq({der::uint(Bytes{3})}), "malformed data: PKCS #12: authSafe"},
      {"an empty authSafe", der::seq({der::uint(Bytes{3}), der::seq({})}),
       "not supported: public-key protected PKCS #12 files"},
      {"signed data", der::seq({der::uint(Bytes{3}), der::seq({der::oid("1.2.840.113549.1.7.2"), wrapped})}),
       "not supported: public-key protected PKCS #12 files"},
      {"authSafe without content", der::seq({der::uint(Bytes{3}), der::seq({der::oid(testing::kData)})}),
       "malformed data: PKCS #12: authSafe content"},
      {"authSafe content no OCTET STRING",
       der::seq({der::uint(Bytes{3}), der::seq({der::oid(testing::kData), explicit0(der::seq({}))})}),
       "malformed data: authSafe: expected an OCTET STRING, found tag 0x30"},
      {"empty MacData", with_mac_data({plain}, der::seq({})), "malformed data: PKCS #12: MacData"},
      {"empty DigestInfo", with_mac_data({plain}, der::seq({der::seq({}), salt})),
       "malformed data: PKCS #12: MAC algorithm"},
      {"empty MAC algorithm", with_mac_data({plain}, der::seq({der::seq({der::seq({})}), salt})),
       "malformed data: PKCS #12: MAC algorithm"},
      {"MD5",
       with_mac_data(
           {plain},
           der::seq({der::seq({der::algorithm("1.2.840.113549.2.5", der::null()), octets(Bytes(16, 0))}), salt})),
       "not supported: MAC digest 1.2.840.113549.2.5"},
      {"SHA3-256",
       with_mac_data(
           {plain},
           der::seq({der::seq({der::algorithm("2.16.840.1.101.3.4.2.8", std::nullopt), octets(Bytes(32, 0))}), salt})),
       "not supported: MAC digest 2.16.840.1.101.3.4.2.8"},
      {"no MAC value", with_mac_data({plain}, der::seq({der::seq({sha256}), salt})), "malformed data: PKCS #12: MAC"},
      {"no salt", with_mac_data({plain}, der::seq({mac_value})), "malformed data: PKCS #12: MAC salt"},
      {"a negative count", with_mac_data({plain}, der::seq({mac_value, salt, der::tlv(der::kInteger, Bytes{0xFF})})),
       "malformed data: expected a small non-negative INTEGER"},
      {"a count of 2^31", with_mac_data({plain}, der::seq({mac_value, salt, der::uint(unhex("80000000"))})),
       "not supported: PKCS #12 iteration count 2147483648 (more than 10000000)"},
      {"a MAC that differs", with_mac_data({plain}, der::seq({mac_value, salt})), "the password is incorrect"},
      {"a MAC of another password", testing::pfx({plain}, testing::Mac{}, "other"), "the password is incorrect"},
      {"an empty ContentInfo", testing::pfx({der::seq({})}), "malformed data: PKCS #12: ContentInfo"},
      {"a ContentInfo without content", testing::pfx({der::seq({der::oid(testing::kData)})}),
       "malformed data: PKCS #12: ContentInfo content"},
      {"EncryptedData of one part",
       testing::pfx({der::seq({der::oid(testing::kEncryptedData), explicit0(der::seq({der::uint(Bytes{0})}))})}),
       "malformed data: PKCS #12: EncryptedContentInfo"},
      {"EncryptedContentInfo of one part", testing::pfx({encrypted({der::oid(testing::kData)})}),
       "malformed data: PKCS #12: content encryption algorithm"},
      {"EncryptedContentInfo of two parts", testing::pfx({encrypted({der::oid(testing::kData), pbes2})}),
       "malformed data: PKCS #12: encryptedContent"},
      {"encrypted content as an OCTET STRING",
       testing::pfx({encrypted({der::oid(testing::kData), pbes2, octets(Bytes(16, 0))})}),
       "malformed data: PKCS #12: encryptedContent"},
      {"enveloped data is passed over",
       testing::pfx({der::seq({der::oid("1.2.840.113549.1.7.3"), explicit0(der::seq({}))})}),
       "malformed data: PKCS #12: no private key"},
      {"no certificate for the key",
       testing::pfx({data_info(der::seq({key_bag(k.a.key.pkcs8()), cert_bag(k.b.cert.der)}))}),
       "malformed data: PKCS #12: no certificate for the private key"},
      {"the local key id names another key's certificate",
       testing::pfx({data_info(der::seq({key_bag(k.a.key.pkcs8(), {local_key_id(Bytes{1})}), cert_bag(k.a.cert.der),
                                         cert_bag(k.b.cert.der, {local_key_id(Bytes{1})})}))}),
       "malformed data: PKCS #12: the certificate does not match the private key"},
      {"an Ed25519 key",
       testing::pfx({data_info(der::seq(
           {key_bag(der::seq({der::uint(Bytes{0}), der::seq({der::oid("1.3.101.112")}), octets(octets(Bytes(32, 1)))})),
            cert_bag(k.a.cert.der)}))}),
       "not supported: private key algorithm 1.3.101.112"},
  };
  // The password given is the same for all cases; the one about another password changes the
  // file's MAC instead.
  for (const Case& c : cases) EXPECT_EQ(show(open(c.file, "pw")), c.expected) << c.name;
}

// The first key in the file is the one used. A certificate sharing its local key id is preferred,
// then the first with its public key, and the other readable certificates form the chain. So key
// A, key B, certificate B, certificate A gives "CN=A + CN=B", and with id 3 on both A's key and
// its second certificate, A signs before A2.
TEST(Pkcs12Open, PairingMacsAndEncryptedParts) {
  const Ids& k = ids();
  // Valid DER but no certificate: a SEQUENCE with a single INTEGER. It stands before and after the
  // good one, so skipping it must disturb neither the pairing nor the chain.
  const Bytes broken_cert = unhex("3003020101");
  const Bytes pbes2 = testing::pbes2_algorithm(testing::pbkdf2_kdf(Bytes(8, 2), der::uint(Bytes{0x10})),
                                               der::seq({der::oid("2.16.840.1.101.3.4.1.42"), octets(Bytes(16, 3))}));
  // Encrypts under "pw" with the algorithm that is also written into the info. The plaintext 30 05
  // 01 02 03 announces five bytes and has three; without a MAC, that is the sign by which a wrong
  // password is told, so this error is expected even with the right one.
  const auto sealed = [&](const Bytes& plaintext) {
    return testing::encrypted_info(pbes2, testing::openssl_encrypt(pbes2, "pw", plaintext));
  };
  // B comes first on purpose of the check: expecting "CN=A + CN=B" proves that the signer was
  // found by its key and not by its position.
  const Bytes certs = der::seq({cert_bag(k.b.cert.der), cert_bag(k.a.cert.der)});
  // The encrypted content in two segments of a constructed [0].
  const Bytes sealed_certs = testing::openssl_encrypt(pbes2, "pw", certs);
  // The ciphertext is split after 16 bytes, each piece in an OCTET STRING of its own. Neither
  // piece can be decrypted alone to the whole plaintext, so the reader has to join them first. The
  // split needs more than 16 bytes, which two certificates exceed by far.
  Bytes segments = octets(ByteView(sealed_certs).first(16));
  const Bytes second = octets(ByteView(sealed_certs).subspan(16));
  segments.insert(segments.end(), second.begin(), second.end());
  const Bytes segmented = der::seq(
      {der::oid(testing::kEncryptedData),
       explicit0(der::seq({der::uint(Bytes{0}), der::seq({der::oid(testing::kData), pbes2,
                                                          der::tlv(der::context_constructed(0), segments)})}))});
  // The password is part of each case here. Files with neither MAC nor encryption are opened with
  // "x", which shows that a password has no bearing on them.
  struct Case {
    const char* name;
    Bytes file;
    const char* password;
    const char* expected;
  } cases[] = {
      {"the first of two keys, paired by its public key",
       testing::pfx({data_info(der::seq(
           {key_bag(k.a.key.pkcs8()), key_bag(k.b.key.pkcs8()), cert_bag(k.b.cert.der), cert_bag(k.a.cert.der)}))}),
       "x", "CN=A + CN=B name=(none)"},
      {"two certificates of the key: the first signs",
       testing::pfx({data_info(der::seq({cert_bag(k.a2.der), cert_bag(k.a.cert.der), key_bag(k.a.key.pkcs8())}))}), "x",
       "CN=A2 + CN=A name=(none)"},
      {"the local key id before the order",
       testing::pfx({data_info(der::seq({cert_bag(k.a2.der), cert_bag(k.a.cert.der, {local_key_id(Bytes{3})}),
                                         key_bag(k.a.key.pkcs8(), {local_key_id(Bytes{3})})}))}),
       "x", "CN=A + CN=A2 name=(none)"},
      {"the key's name wins",
       testing::pfx({data_info(der::seq(
           {cert_bag(k.a.cert.der, {friendly_name("Cert")}), key_bag(k.a.key.pkcs8(), {friendly_name("Key")})}))}),
       "x", "CN=A name=Key"},
      {"the certificate's name without the key's",
       testing::pfx({data_info(der::seq({cert_bag(k.a.cert.der, {friendly_name("Cert")}), key_bag(k.a.key.pkcs8())}))}),
       "x", "CN=A name=Cert"},
      {"unreadable certificates are left out",
       testing::pfx({data_info(der::seq(
           {cert_bag(broken_cert), cert_bag(k.a.cert.der), cert_bag(broken_cert), key_bag(k.a.key.pkcs8())}))}),
       "x", "CN=A name=(none)"},
      {"a SHA-1 MAC",
       testing::pfx({data_info(der::seq({key_bag(k.a.key.pkcs8()), cert_bag(k.a.cert.der)}))},
                    testing::Mac{keys::DigestAlg::Sha1}, "pw"),
       "pw", "CN=A name=(none)"},
      {"a SHA-224 MAC",
       testing::pfx({data_info(der::seq({key_bag(k.a.key.pkcs8()), cert_bag(k.a.cert.der)}))},
                    testing::Mac{keys::DigestAlg::Sha224}, "pw"),
       "pw", "CN=A name=(none)"},
      {"a SHA-384 MAC",
       testing::pfx({data_info(der::seq({key_bag(k.a.key.pkcs8()), cert_bag(k.a.cert.der)}))},
                    testing::Mac{keys::DigestAlg::Sha384}, "pw"),
       "pw", "CN=A name=(none)"},
      {"a SHA-512 MAC without a count",
       testing::pfx({data_info(der::seq({key_bag(k.a.key.pkcs8()), cert_bag(k.a.cert.der)}))},
                    testing::Mac{keys::DigestAlg::Sha512, std::nullopt}, "pw"),
       "pw", "CN=A name=(none)"},
      {"encrypted certificates and a shrouded key",
       testing::pfx(
           {sealed(certs), data_info(der::seq({testing::safe_bag(
                               testing::kShroudedKeyBag,
                               der::seq({pbes2, octets(testing::openssl_encrypt(pbes2, "pw", k.a.key.pkcs8()))}))}))}),
       "pw", "CN=A + CN=B name=(none)"},
      {"encrypted content in segments", testing::pfx({segmented, data_info(der::seq({key_bag(k.a.key.pkcs8())}))}),
       "pw", "CN=A + CN=B name=(none)"},
      {"no MAC and a wrong password", testing::pfx({sealed(certs), data_info(der::seq({key_bag(k.a.key.pkcs8())}))}),
       "wrong", "the password is incorrect"},
      {"no MAC and a plaintext that is no DER",
       testing::pfx({sealed(unhex("3005010203")), data_info(der::seq({key_bag(k.a.key.pkcs8())}))}), "pw",
       "the password is incorrect"},
  };
  for (const Case& c : cases) EXPECT_EQ(show(open(c.file, c.password)), c.expected) << c.name;
}

}  // namespace
}  // namespace tavrel::sign::pkcs12
