// Writing digital IDs: openssl reads our files with the MAC and encryption
// they should have, files round trip with their chain and name (absent and
// empty too), two writes differ, a password beyond ASCII works both ways, and
// a key held outside the process is not exported.
#include "pkcs12_fixture.h"

namespace tavrel::sign::pkcs12 {
namespace {

using testing::openssl_run;
using testing::TempDir;

// The static is built on the first call and kept for the process, so the identities built by ann
// share one key and RSA generation is paid for once.
const keys::PrivateKey& rsa_key() {
  static const keys::PrivateKey key = testing::must(keys::PrivateKey::generate_rsa(2048));
  return key;
}

// The leaf is self-signed, so the chain certificates are not its issuers. The tests depend on
// their number, order and content, not on a valid path.
DigitalId ann(std::optional<std::string> name, std::size_t chain_length) {
  const keys::PrivateKey& key = rsa_key();
  x509::Certificate cert = testing::must(x509::Certificate::self_signed(
      x509::Name::build("Ann Example", "", "", "", ""), key, der::Time{2025, 6, 1, 9, 0, 0}, 5, Bytes{0x42}));
  std::vector<x509::Certificate> chain;
  for (std::size_t i = 0; i < chain_length; ++i) chain.push_back(testing::identity("Chain " + std::to_string(i)).cert);
  return DigitalId{key, std::move(cert), std::move(chain), std::move(name)};
}

// Every bag of a file of ours: the certificates' SafeContents decrypted.
std::vector<Bag> all_bags(const Bytes& file, std::string_view password) {
  // The walk below goes by fixed positions and fits only the layout that write produces: encrypted
  // certificates first, then the key in plain data.
  const der::Tlv pfx = testing::element(file);
  const der::Tlv outer = testing::must(pfx.children())[1];
  // The second child of a ContentInfo is its [0] wrapper. The OCTET STRING inside holds the DER of
  // the list of SafeContents.
  const der::Tlv safe_octets = testing::must(der::Tlv::only(testing::must(outer.children())[1].value, false));
  const Bytes safe(safe_octets.value.begin(), safe_octets.value.end());
  const std::vector<der::Tlv> infos = testing::must(testing::element(safe).children());
  const der::Tlv encrypted = testing::must(testing::must(infos[0].children())[1].children())[0];
  // EncryptedData is a version and then the content info, whose children are the type, the
  // algorithm (info[1]) and the ciphertext (info[2]).
  const std::vector<der::Tlv> info = testing::must(testing::must(encrypted.children())[1].children());
  std::vector<Bag> out;
  const keys::SecretBytes certs = testing::must(pbe_decrypt(info[1], password, info[2].value));
  // Both calls to bags add to the same vector, so the certificates stand before the key in the
  // result.
  EXPECT_TRUE(bags(certs, password, out));
  // This part is not encrypted as a whole, but the key bag in it is shrouded, so bags still needs
  // the password.
  const der::Tlv key_octets = testing::must(der::Tlv::only(testing::must(infos[1].children())[1].value, false));
  EXPECT_TRUE(bags(key_octets.value, password, out));
  return out;
}

// Gives a line that can be compared at a glance, such as [cert id "Ann"][key id "Ann"]. An absent
// name prints nothing and an empty one prints "", which keeps the two cases apart.
std::string names(const std::vector<Bag>& found) {
  std::string out;
  for (const Bag& bag : found) {
    out += bag.kind == Bag::Kind::Key ? "[key" : "[cert";
    if (bag.local_key_id) out += " id";
    if (bag.friendly_name) out += " \"" + *bag.friendly_name + "\"";
    out += "]";
  }
  return out;
}

TEST(Pkcs12Write, OpensslReadsOurFiles) {
  const TempDir dir;
  const DigitalId id = ann("Ann Example", 2);
  const std::string path = testing::write(dir, "ann.p12", testing::must(write(id, "secret1")));
  const auto info = openssl_run({"pkcs12", "-info", "-noout", "-passin", "pass:secret1", "-in", path});
  EXPECT_EQ(info.code, 0) << info.err;
  // The two streams are joined so that the checks don't depend on which one openssl uses for its
  // report.
  const std::string shown = info.out + info.err;
  EXPECT_NE(shown.find("MAC: sha256, Iteration 2048"), std::string::npos) << shown;
  EXPECT_NE(shown.find("PKCS7 Encrypted data: PBES2, PBKDF2, AES-256-CBC, Iteration 2048, PRF hmacWithSHA256"),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("Shrouded Keybag: PBES2, PBKDF2, AES-256-CBC, Iteration 2048, PRF hmacWithSHA256"),
            std::string::npos)
      << shown;
  EXPECT_NE(openssl_run({"pkcs12", "-info", "-noout", "-passin", "pass:secret2", "-in", path}).code, 0);

  // The certificates in order, the first with its name, and the key.
  const std::string certs = testing::openssl({"pkcs12", "-nokeys", "-passin", "pass:secret1", "-in", path});
  // openssl prints a bag's attributes before its subject, so a name found ahead of the first
  // subject belongs to the first certificate.
  const std::size_t name = certs.find("friendlyName: Ann Example");
  const std::size_t first = certs.find("subject=CN = Ann Example");
  const std::size_t second = certs.find("subject=CN = Chain 0");
  const std::size_t third = certs.find("subject=CN = Chain 1");
  EXPECT_TRUE(name < first && first < second && second < third) << certs;
  const std::string key_pem = (dir / "key.pem").string();
  // With -nodes the key is written unencrypted, so the pkey command after it needs no password.
  testing::openssl({"pkcs12", "-nocerts", "-nodes", "-passin", "pass:secret1", "-in", path, "-out", key_pem});
  const std::string spki = testing::openssl({"pkey", "-in", key_pem, "-pubout", "-outform", "DER"});
  // Comparing public keys proves that the right private key came out, however openssl chose to
  // encode it.
  EXPECT_EQ(testing::bytes_of(spki), id.key.public_key().spki());
}

TEST(Pkcs12Write, RoundTrips) {
  // The bags field is the text that names should give for the file. A nullopt name and an empty
  // one are separate rows because they must stay distinct through write and open.
  struct Case {
    const char* name;
    std::optional<std::string> id_name;
    std::size_t chain;
    const char* password;
    const char* bags;
  } cases[] = {
      {"a chain of two and a name", "Ann Example", 2, "secret1",
       "[cert id \"Ann Example\"][cert][cert][key id \"Ann Example\"]"},
      {"no name", std::nullopt, 0, "secret1", "[cert id][key id]"},
      {"an empty name", "", 1, "secret1", "[cert id \"\"][cert][key id \"\"]"},
      {"an empty password", "Ann", 0, "", "[cert id \"Ann\"][key id \"Ann\"]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DigitalId id = ann(c.id_name, c.chain);
    const Bytes file = testing::must(write(id, c.password));
    const Bytes again = testing::must(write(id, c.password));
    EXPECT_NE(file, again) << "fresh salts and IVs";
    // Both files are opened, since the random parts may change the bytes but not what is read
    // back.
    for (const Bytes* f : {&file, &again}) {
      const auto opened = open(*f, c.password);
      ASSERT_TRUE(opened) << opened.error().display();
      EXPECT_EQ(testing::hex(opened->key.pkcs8()), testing::hex(id.key.pkcs8()));
      EXPECT_EQ(opened->certificate, id.certificate);
      EXPECT_EQ(opened->chain, id.chain);
      EXPECT_EQ(opened->name, id.name);
      const auto wrong = open(*f, "wrong password");
      EXPECT_EQ(wrong ? "opened" : wrong.error().display(), "the password is incorrect");
    }
    const std::vector<Bag> found = all_bags(file, c.password);
    EXPECT_EQ(names(found), c.bags);
    // The text from names shows only that an id is present. This pins its value on the leaf
    // certificate: the SHA-1 of the certificate's DER.
    EXPECT_EQ(found.front().local_key_id, keys::DigestAlg(keys::DigestAlg::Sha1).digest({id.certificate.der}));
  }
}

TEST(Pkcs12Write, PasswordsBeyondAsciiBothWays) {
  const TempDir dir;
  // The euro sign lies outside Latin-1: it is three bytes in UTF-8 and 20 AC in UTF-16. Widening
  // single bytes would therefore derive a different key than openssl does.
  const std::string password = "pässwörd€";
  const DigitalId id = ann("Ann", 0);
  const std::string ours = testing::write(dir, "ours.p12", testing::must(write(id, password)));
  const auto read = openssl_run({"pkcs12", "-nokeys", "-passin", "pass:" + password, "-in", ours});
  EXPECT_EQ(read.code, 0) << read.err;
  EXPECT_NE(read.out.find("friendlyName: Ann"), std::string::npos) << read.out;

  const std::string cert = testing::write(dir, "cert.pem", testing::view(x509::to_pem(id.certificate)));
  const std::string key = (dir / "key.pem").string();
  testing::openssl({"pkcs12", "-nocerts", "-nodes", "-passin", "pass:" + password, "-in", ours, "-out", key});
  // The first round uses openssl's default encryption, the second its older PKCS #12 algorithms,
  // which derive keys from the password in another way. Our reader has to handle both.
  for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"-legacy"}}) {
    const std::string theirs = (dir / "theirs.p12").string();
    std::vector<std::string> args = {"pkcs12", "-export",  "-inkey",           key,    "-in",
                                     cert,     "-passout", "pass:" + password, "-out", theirs};
    args.insert(args.end(), options.begin(), options.end());
    testing::openssl(args);
    const auto opened = open(testing::read_file(theirs), password);
    ASSERT_TRUE(opened) << opened.error().display();
    EXPECT_EQ(opened->certificate, id.certificate);
  }
}

TEST(Pkcs12Write, KeysHeldOutsideAreNotExported) {
  struct Keeper : keys::ExternalKey {
    SignResult<Bytes> sign(keys::DigestAlg, ByteView) const override { return Bytes{}; }
  };
  // The external key is given the public key of this certificate, so key and certificate match and
  // the refusal can only come from where the key is held.
  const DigitalId mine = ann("Ann", 0);
  const DigitalId outside{keys::PrivateKey::external(std::make_shared<Keeper>(), mine.certificate.public_key),
                          mine.certificate,
                          {},
                          std::nullopt};
  const auto written = write(outside, "secret1");
  EXPECT_EQ(written ? "written" : written.error().display(), "not supported: exporting a key held outside the process");
}

}  // namespace
}  // namespace tavrel::sign::pkcs12
