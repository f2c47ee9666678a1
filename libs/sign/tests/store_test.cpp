// Certificate-store identities over a scripted store: which certificates can
// sign and the reason for each that cannot, references and fingerprints,
// error texts, finding one identity (a reference before a common name, an
// ambiguous name refused) with its chain, signing through the store, and the
// empty store of this system.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "sign/private_key.h"
#include "sign/windows.h"
#include "sign_test.h"

namespace tavrel::sign::windows {
namespace {

using keys::DigestAlg;
using keys::PrivateKey;
using keys::PublicKey;
using testing::must;
using x509::Certificate;
using x509::Name;

const PrivateKey& rsa_key() {
  // Making an RSA key is slow, so one key serves the tests of this file. Certificates that share
  // it differ by their name or serial.
  static const PrivateKey key = must(PrivateKey::generate_rsa(2048));
  return key;
}
const PrivateKey& p256_key() {
  static const PrivateKey key = must(PrivateKey::generate_p256());
  return key;
}
const PrivateKey& p384_key() {
  // The scalar is fixed, 48 bytes for 384 bits, so this key is the same in each run. It comes in
  // through the PKCS #8 reader, with the curve named in the algorithm and not repeated inside the
  // key.
  static const PrivateKey key = must(PrivateKey::from_pkcs8(testing::ec_pkcs8(Bytes(48, 0x42), testing::kP384)));
  return key;
}

// The serial sets apart certificates that have the same name and key. The fingerprint covers the
// whole encoding, so a different serial also gives a different reference, and tests can recognise
// a certificate by its serial.
Certificate self_signed(const std::string& cn, const PrivateKey& key, std::uint8_t serial = 1) {
  return must(
      Certificate::self_signed(Name::build(cn, "", "", "", ""), key, der::Time{2024, 1, 1, 0, 0, 0}, 5, Bytes{serial}));
}

// One certificate of the scripted store and what its key does.
struct Scripted {
  // The cases below fill these fields by position, so their order matters. A field left out keeps
  // its default, and the defaults together describe a working RSA key of 2048 bits.
  Bytes der;
  StoreResult<bool> acquire = true;  // the silent acquisition
  StoreResult<KeyGroup> group = KeyGroup::Rsa;
  StoreResult<std::uint32_t> length = 2048;
  StoreResult<Bytes> signature = Bytes{};
  StoreResult<std::vector<Bytes>> chain = std::vector<Bytes>{};
  bool prompt_fails = false;  // acquisition with a prompt fails
};

// Stands for a certificate of the store by its position in FakeStore::certs. The store casts each
// context it receives back to this type without a check, so it must be given contexts of this type
// and with a valid index.
struct Context final : CertificateContext {
  explicit Context(std::size_t i) : index(i) {}
  std::size_t index;
};

// Plays back the answers in `certs` and records what it was asked. The listing hands out contexts,
// a context leads to a key handle, and the handle reads its answers from the same entry when it is
// called. A test can therefore change an entry between two calls and see the new answer.
class FakeStore final : public Store {
 public:
  std::optional<StoreError> open_error;
  std::vector<Scripted> certs;
  // What was asked, in order: "acquire 0 silent", "group 0", "sign 0 48 ec",
  // "release 0", ...
  std::vector<std::string> log;
  std::vector<Bytes> digests;

  StoreResult<std::vector<StoreCertificate>> certificates() override {
    if (open_error) return std::unexpected(*open_error);
    std::vector<StoreCertificate> out;
    // The index is the link to the script, so entries may be changed or appended later but not
    // moved or removed while a context is in use.
    for (std::size_t i = 0; i < certs.size(); ++i) out.push_back({std::make_shared<Context>(i), certs[i].der});
    return out;
  }

  // Defined below FakeHandle, because it creates one and needs the complete type.
  StoreResult<std::unique_ptr<KeyHandle>> acquire_key(const CertificateContext& context, bool silent) override;

  StoreResult<std::vector<Bytes>> chain(const CertificateContext& context) override {
    return certs[static_cast<const Context&>(context).index].chain;
  }

  // Raised and lowered by the handles themselves; a count of zero after a call shows that no
  // handle was left open.
  int open_handles = 0;
};

class FakeHandle final : public KeyHandle {
 public:
  // The handle keeps a plain reference, so the store must outlive it.
  FakeHandle(FakeStore& store, std::size_t index) : store_(store), index_(index) { ++store_.open_handles; }
  // Closing is logged from the destructor, so "release" in the log marks the moment the owner let
  // go of the key, also when an operation failed before it.
  ~FakeHandle() override {
    --store_.open_handles;
    store_.log.push_back(fmt::format("release {}", index_));
  }
  StoreResult<KeyGroup> algorithm_group() override {
    store_.log.push_back(fmt::format("group {}", index_));
    return store_.certs[index_].group;
  }
  StoreResult<std::uint32_t> length() override {
    store_.log.push_back(fmt::format("length {}", index_));
    return store_.certs[index_].length;
  }
  // The answer comes from the script whatever the digest is. The digest is copied because the view
  // belongs to the caller, and the size and the padding flag go into the log, such as "sign 2 64
  // pkcs1".
  StoreResult<Bytes> sign_digest(ByteView digest, bool pkcs1) override {
    store_.log.push_back(fmt::format("sign {} {} {}", index_, digest.size(), pkcs1 ? "pkcs1" : "ec"));
    store_.digests.emplace_back(digest.begin(), digest.end());
    return store_.certs[index_].signature;
  }

 private:
  FakeStore& store_;
  std::size_t index_;
};

StoreResult<std::unique_ptr<KeyHandle>> FakeStore::acquire_key(const CertificateContext& context, bool silent) {
  const std::size_t i = static_cast<const Context&>(context).index;
  // Logged before the outcome is known, so a refused acquisition leaves an "acquire" entry with no
  // "release" after it.
  log.push_back(fmt::format("acquire {} {}", i, silent ? "silent" : "prompt"));
  const Scripted& s = certs[i];
  // This asks whether `acquire` holds a value or an error; the bool inside isn't looked at. The
  // silent and the prompting path fail independently, which lets a script describe a key that
  // can't be opened silently but can be with a prompt.
  if (silent && !s.acquire) return std::unexpected(s.acquire.error());
  if (!silent && s.prompt_fails) return std::unexpected(StoreError::windows(0x80090030));
  return std::make_unique<FakeHandle>(*this, i);
}

// Turns a shown fingerprint, upper-case pairs with spaces between them, into the plain form that
// testing::hex() gives and references use.
std::string lower_without_spaces(std::string text) {
  std::erase(text, ' ');
  std::transform(text.begin(), text.end(), text.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Lists one store that holds a certificate per case and compares what comes out, case by case. A
// case is either usable or expected with its name, its reason and the flag that marks a missing
// private key.
TEST(Store, EachCertificateUsableOrWithItsReason) {
  testing::Parts no_key;
  // A NULL in place of the key leaves the subject readable, so the entry can still be listed under
  // its name.
  no_key.key = der::null();
  testing::Parts p521;
  p521.subject = Name::build("Big Curve", "", "", "", "").der;
  // An uncompressed P-521 point has 1 + 2 * 66 = 133 bytes and starts with 4.
  p521.key = PublicKey(PublicKey::P521{Bytes(133, 4)}).spki();
  testing::Parts ed25519;
  ed25519.subject = Name::build("Edwards", "", "", "", "").der;
  // The result converts to a StoreResult of whatever type the field has, so one helper serves the
  // acquisition and the length.
  const auto err = [](std::uint32_t code) { return std::unexpected(StoreError::windows(code)); };
  const StoreError key_group{StoreError::Kind::KeyGroup};

  struct Case {
    const char* name;
    Scripted scripted;
    std::string expected;  // "usable", else the name, the reason and the no-key flag
  };
  // The position of a case is its index in the store, and the log checks at the end use 1 and 4,
  // so new cases belong after those. The two cases that need a prompt or a user interface carry a
  // group that contradicts their certificate: they would be refused if the listing looked at it.
  const Case cases[] = {
      {"RSA", {self_signed("Rsa", rsa_key()).der}, "usable"},
      {"RSA with a key size not compared",
       {self_signed("Rsa 1024", rsa_key()).der, true, KeyGroup::Rsa, 1024},
       "usable"},
      {"P-256", {self_signed("P256", p256_key()).der, true, KeyGroup::Ecdsa, 256}, "usable"},
      {"P-384", {self_signed("P384", p384_key()).der, true, KeyGroup::Ecdsa, 384}, "usable"},
      {"a key that needs a prompt",
       {self_signed("Prompt", p256_key()).der, err(kSilentContext), KeyGroup::Rsa, 1},
       "usable"},
      {"a key that needs a user interface",
       {self_signed("Ui", rsa_key()).der, err(kUiRequired), KeyGroup::Ecdh},
       "usable"},
      {"a subject but no readable key",
       {no_key.der()},
       "Test Signer | the certificate can't be read: malformed data: SubjectPublicKeyInfo | false"},
      {"nothing readable",
       {Bytes{0x30, 0x03, 0x02, 0x01, 0x00}},
       "(unreadable certificate) | the certificate can't be read: malformed data: Certificate | false"},
      {"P-521",
       {p521.der()},
       "Big Curve | its ECDSA P-521 key can't sign through Tavrel yet (RSA, P-256 and P-384 only) | false"},
      {"Ed25519",
       {ed25519.der()},
       "Edwards | its Ed25519 key can't sign through Tavrel yet (RSA, P-256 and P-384 only) | false"},
      {"no private key",
       {self_signed("No Key", rsa_key()).der, err(kNoKeyProperty)},
       "No Key | it has no private key in the store | true"},
      {"a key that is gone",
       {self_signed("Gone", rsa_key()).der, err(0x80090016)},
       "Gone | its private key can't be opened: the key is missing from its key store (deleted, or imported under "
       "another Windows account) (Windows error 0x80090016) | false"},
      {"an unknown key group",
       {self_signed("Group", rsa_key()).der, true, std::unexpected(key_group)},
       "Group | its private key's algorithm couldn't be read: Unsupported key algorithm group | false"},
      {"an RSA certificate over an ECDSA key",
       {self_signed("Mixed", rsa_key()).der, true, KeyGroup::Ecdsa},
       "Mixed | its certificate holds an RSA key but the store's private key is an ECDSA key | false"},
      {"an ECDSA certificate over an RSA key",
       {self_signed("Mixed 2", p256_key()).der, true, KeyGroup::Rsa},
       "Mixed 2 | its certificate holds an ECDSA key but the store's private key is an RSA key | false"},
      {"an ECDSA certificate over an ECDH key",
       {self_signed("Ecdh", p256_key()).der, true, KeyGroup::Ecdh},
       "Ecdh | its certificate holds an ECDSA key but the store's private key is a Ecdh key | false"},
      {"P-256 over a 384-bit key",
       {self_signed("Sizes", p256_key()).der, true, KeyGroup::Ecdsa, 384},
       "Sizes | its certificate holds a P-256 key but the store's private key has 384 bits | false"},
      {"a size that cannot be read",
       {self_signed("Size", p384_key()).der, true, KeyGroup::Ecdsa, err(5)},
       "Size | its private key's size couldn't be read: Windows error 0x00000005 | false"},
  };
  auto store = std::make_shared<FakeStore>();
  for (const Case& c : cases) store->certs.push_back(c.scripted);
  const auto all = entries(store);
  ASSERT_TRUE(all) << all.error().display();
  EXPECT_EQ(store->open_handles, 0) << "every key is closed before the listing returns";
  // The two lists are expected in store order, so each case takes the next element of one of them.
  // The checks after the loop make sure that neither list has anything left over.
  auto usable = all->usable.begin();
  auto unusable = all->unusable.begin();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes& der = c.scripted.der;
    if (c.expected == "usable") {
      ASSERT_NE(usable, all->usable.end());
      const pkcs12::DigitalId& id = usable->id;
      EXPECT_EQ(id.certificate.der, der);
      EXPECT_EQ(id.name, id.certificate.subject.display_name());
      EXPECT_TRUE(id.chain.empty());
      // The public key is taken from the certificate, while the private part stays in the store:
      // the key is an external one and has no PKCS #8 bytes to give out.
      EXPECT_EQ(id.key.public_key(), id.certificate.public_key);
      EXPECT_TRUE(std::holds_alternative<PrivateKey::External>(id.key.inner()));
      EXPECT_TRUE(id.key.pkcs8().empty());
      ++usable;
      continue;
    }
    ASSERT_NE(unusable, all->unusable.end());
    EXPECT_EQ(fmt::format("{} | {} | {}", unusable->name, unusable->reason, unusable->no_private_key), c.expected);
    const std::string& print = unusable->fingerprint;
    // A SHA-256 digest has 32 bytes, so this is 64 digits and 31 spaces between the pairs.
    EXPECT_EQ(print.size(), 95u);
    EXPECT_EQ(lower_without_spaces(print), testing::hex(DigestAlg(DigestAlg::Sha256).digest({der})));
    EXPECT_TRUE(std::none_of(print.begin(), print.end(), [](char ch) { return std::islower(ch); }));
    // Skipped for the entries that don't parse, since reference() needs a certificate. Where it
    // applies, the length is 8 for "windows:" plus 64 digits.
    if (auto cert = Certificate::parse(der)) {
      const std::string ref = reference(*cert);
      EXPECT_EQ(ref.size(), 72u);
      EXPECT_EQ(ref, "windows:" + lower_without_spaces(print));
    }
    ++unusable;
  }
  EXPECT_EQ(usable, all->usable.end());
  EXPECT_EQ(unusable, all->unusable.end());
  // A key that opens only with a prompt is not examined further.
  EXPECT_NE(std::find(store->log.begin(), store->log.end(), "acquire 4 silent"), store->log.end());
  // Looking at the group would need an open key, and opening this one would show the user a prompt
  // during a mere listing.
  EXPECT_EQ(std::find(store->log.begin(), store->log.end(), "group 4"), store->log.end());
  EXPECT_EQ(std::find(store->log.begin(), store->log.end(), "length 1"), store->log.end()) << "RSA sizes";

  // The listing is the same without the contexts.
  const auto listing = list(store);
  ASSERT_TRUE(listing);
  EXPECT_EQ(listing->ids.size(), all->usable.size());
  EXPECT_EQ(listing->unusable, all->unusable);
}

TEST(Store, ErrorTexts) {
  // Codes with 0x8010 in the upper half share one text, and the entries at 0x80100000, 0x8010FFFF
  // and 0x80110000 mark the edges of that range. A code without a text of its own is shown alone,
  // padded to eight digits: 5 becomes 0x00000005.
  const std::pair<StoreError, std::string> cases[] = {
      {StoreError::windows(0x8010000C), "the smart card isn't available (Windows error 0x8010000C)"},
      {StoreError::windows(0x80100000), "the smart card isn't available (Windows error 0x80100000)"},
      {StoreError::windows(0x8010FFFF), "the smart card isn't available (Windows error 0x8010FFFF)"},
      {StoreError::windows(0x80110000), "Windows error 0x80110000"},
      {StoreError::windows(0x80090016),
       "the key is missing from its key store (deleted, or imported under another Windows account) (Windows error "
       "0x80090016)"},
      {StoreError::windows(0x80090010), "access to the key was denied (Windows error 0x80090010)"},
      {StoreError::windows(0x8009001E),
       "its key provider isn't available to CNG (a legacy CryptoAPI-only provider, or its driver isn't installed) "
       "(Windows error 0x8009001E)"},
      {StoreError::windows(kUiRequired), "the key needs a prompt to open (Windows error 0x8009002E)"},
      {StoreError::windows(0x80090029), "its key provider doesn't support the operation (Windows error 0x80090029)"},
      {StoreError::windows(0x80090035), "the smart card or token isn't available (Windows error 0x80090035)"},
      {StoreError::windows(0x80090036), "the request was cancelled (Windows error 0x80090036)"},
      {StoreError::windows(kNoKeyProperty), "the certificate has no private key (Windows error 0x8009200B)"},
      {StoreError::windows(5), "Windows error 0x00000005"},
      {StoreError{StoreError::Kind::DigestLength}, "Invalid hash length"},
      {StoreError{StoreError::Kind::KeyGroup}, "Unsupported key algorithm group"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(describe(error), text);

  auto store = std::make_shared<FakeStore>();
  // With the store itself failing there are no entries to explain, so the whole listing is an
  // error.
  store->open_error = StoreError::windows(2);
  EXPECT_EQ(testing::outcome(list(store), [](const Listing&) { return "listed"; }),
            "the Windows Current User Personal store couldn't be opened: Windows error 0x00000002");
}

TEST(Store, FindingAnIdentityWithItsChain) {
  // Root and Issuer aren't put in the store; they reach the result through the scripted chain.
  // They are self-signed like the others, so the expected chain follows from what the store
  // returns and not from who signed whom.
  const Certificate root = self_signed("Root", rsa_key(), 1);
  const Certificate issuer = self_signed("Issuer", rsa_key(), 2);
  const Certificate older = self_signed("Alice", p256_key(), 3);
  const Certificate newer = self_signed("Alice", p256_key(), 4);
  const Certificate bob = self_signed("Bob", p384_key(), 5);
  // A common name that is another identity's fingerprint.
  const Certificate lookalike = self_signed(reference(bob).substr(8), rsa_key(), 6);
  const Certificate twin_a = self_signed("Twin", rsa_key(), 7);
  const Certificate twin_b = self_signed("Twin", rsa_key(), 8);
  const Certificate twin_unusable = self_signed("Lone", rsa_key(), 9);
  const Certificate lone = self_signed("Lone", rsa_key(), 10);

  auto store = std::make_shared<FakeStore>();
  // Takes the script by value, so one Scripted can be adjusted and added again, and fills in the
  // certificate itself.
  const auto add = [&](const Certificate& cert, Scripted s) {
    s.der = cert.der;
    store->certs.push_back(std::move(s));
  };
  Scripted ec;
  ec.group = KeyGroup::Ecdsa;
  ec.length = 256;
  // As a store might return it: the certificate itself first, then its issuers. The empty SEQUENCE
  // in between can't be read as a certificate and has to be dropped without losing the root after
  // it.
  ec.chain = std::vector<Bytes>{older.der, issuer.der, Bytes{0x30, 0x00}, root.der};
  add(older, ec);
  // A failing chain must not hide the identity: it is still found, with an empty chain.
  ec.chain = std::unexpected(StoreError::windows(5));
  add(newer, ec);
  Scripted rsa;
  rsa.chain = std::vector<Bytes>{lookalike.der};
  add(lookalike, rsa);
  Scripted ec384;
  ec384.group = KeyGroup::Ecdsa;
  ec384.length = 384;
  add(bob, ec384);
  add(twin_a, {});
  add(twin_b, {});
  Scripted no_key;
  // Shares the name "Lone" with the next certificate but has no key. Unusable entries don't count
  // towards an ambiguous name, so the name still finds the usable one.
  no_key.acquire = std::unexpected(StoreError::windows(kNoKeyProperty));
  add(twin_unusable, no_key);
  add(lone, {});

  // The subject and chain of what was found, or the error.
  const auto found = [&](std::string_view wanted) {
    return testing::outcome(find(store, wanted), [](const pkcs12::DigitalId& id) {
      std::string out = id.certificate.serial_hex();
      for (const Certificate& c : id.chain) out += " > " + c.display_name();
      return out;
    });
  };
  struct Case {
    const char* name;
    std::string wanted;
    std::string expected;
  } cases[] = {
      {"by reference, with its chain (own certificate and unreadable ones left out)", reference(older),
       "03 > Issuer > Root"},
      {"by reference, a chain that cannot be built", reference(newer), "04"},
      {"a reference beats an earlier identity whose name is its text", reference(bob), "05"},
      {"by common name after windows:", "windows:Bob", "05"},
      {"by common name alone", "Bob", "05"},
      {"the lookalike by its own reference; its chain holds only itself", reference(lookalike), "06"},
      {"two usable identities of one name", "Twin",
       "several Windows certificate store identities have the common name Twin; use a windows: reference"},
      {"two of one name, by reference", reference(twin_b), "08"},
      {"one usable of a name, one not", "windows:Lone", "0A"},
      {"an unusable identity's reference", reference(twin_unusable),
       "no Windows certificate store identity " + reference(twin_unusable)},
      {"a name in another case", "bob", "no Windows certificate store identity bob"},
      {"nothing", "windows:", "no Windows certificate store identity windows:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(found(c.wanted), c.expected);
  }
  // The chain of one of the two can't be built, but both are usable, so the name stays ambiguous.
  EXPECT_EQ(found("Alice"),
            "several Windows certificate store identities have the common name Alice; use a windows: reference");
  EXPECT_EQ(store->open_handles, 0);
}

TEST(Store, SigningThroughTheStore) {
  const std::string message = "The bytes of a document.";
  const Certificate p384 = self_signed("P384", p384_key());
  const Certificate p256 = self_signed("P256", p256_key());
  const Certificate rsa = self_signed("Rsa", rsa_key());

  // The store answers with r and s of a real signature over the message.
  const auto real = p384_key().sign(DigestAlg::Sha384, testing::view(message));
  ASSERT_TRUE(real);
  keys::Notes notes;
  // Splits the DER signature into r and s of 48 bytes, the raw form a store answers with for an
  // ECDSA key. Signing has to put them back into DER.
  const auto raw = keys::ecdsa_rs(*real, 48, notes);
  ASSERT_TRUE(raw);

  auto store = std::make_shared<FakeStore>();
  Scripted ec;
  ec.group = KeyGroup::Ecdsa;
  ec.length = 384;
  ec.signature = *raw;
  store->certs.push_back(ec);
  store->certs.back().der = p384.der;
  Scripted short_signature;
  short_signature.group = KeyGroup::Ecdsa;
  short_signature.length = 256;
  // A P-256 signature has 2 * 32 = 64 bytes, so this one is a byte short.
  short_signature.signature = Bytes(63, 1);
  store->certs.push_back(short_signature);
  store->certs.back().der = p256.der;
  Scripted rsa_script;
  rsa_script.signature = Bytes{9, 8, 7};
  store->certs.push_back(rsa_script);
  store->certs.back().der = rsa.der;

  // Looks the identity up afresh for each signature. Finding it opens keys too, so the log is
  // cleared afterwards and holds just what the signing asked for.
  const auto sign = [&](std::string_view wanted, DigestAlg digest) {
    auto id = find(store, wanted);
    if (!id) return id.error().display();
    store->log.clear();
    return testing::outcome(id->key.sign(digest, testing::view(message)),
                            [](const Bytes& b) { return testing::hex(b); });
  };
  // r and s come back as DER, which verifies over the digest.
  EXPECT_EQ(sign("P384", DigestAlg::Sha384), testing::hex(*real));
  // Signing opens the key with a prompt allowed, unlike the listing, and closes it after this one
  // signature. The digest has 48 bytes for SHA-384.
  EXPECT_EQ(store->log, (std::vector<std::string>{"acquire 0 prompt", "sign 0 48 ec", "release 0"}));
  // The store is handed the digest of the message and not the message itself.
  EXPECT_EQ(store->digests.back(), DigestAlg(DigestAlg::Sha384).digest({testing::view(message)}));
  EXPECT_EQ(
      p384.public_key.verify_noting(keys::Scheme::Ecdsa{}, DigestAlg::Sha384, store->digests.back(), *real, notes),
      true);
  // RSA values come back unchanged, padded by the store.
  EXPECT_EQ(sign("Rsa", DigestAlg::Sha512), "090807");
  // The digest goes out with its bare 64 bytes and the flag asks the store for the PKCS #1
  // padding.
  EXPECT_EQ(store->log, (std::vector<std::string>{"acquire 2 prompt", "sign 2 64 pkcs1", "release 2"}));
  EXPECT_EQ(sign("P256", DigestAlg::Sha256), "the key store returned an invalid P-256 signature: signature error");

  store->certs[0].signature = std::unexpected(StoreError::windows(0x80090036));
  EXPECT_EQ(sign("P384", DigestAlg::Sha256),
            "the Windows certificate store didn't sign (key use may have been cancelled): the request was cancelled "
            "(Windows error 0x80090036)");
  // The key is closed after a refused signature as well. The digest has 32 bytes here although the
  // curve is P-384: its size follows the digest algorithm and not the key.
  EXPECT_EQ(store->log, (std::vector<std::string>{"acquire 0 prompt", "sign 0 32 ec", "release 0"}));
  // The silent acquisition still works, so the identity is found and the failure comes up at
  // signing. The scripted signature error from above stays in place but isn't reached.
  store->certs[0].prompt_fails = true;
  EXPECT_EQ(sign("P384", DigestAlg::Sha256),
            "the Windows certificate store key couldn't be opened for signing (is the smart card or token "
            "connected?): the smart card or token isn't available (Windows error 0x80090030)");

  // Called directly with a digest the store does not sign: refused before
  // the store is asked.
  const WindowsKey key(store, rsa.public_key, std::make_shared<Context>(2));
  store->log.clear();
  EXPECT_EQ(testing::outcome(key.sign(DigestAlg::Sha1, testing::view(message)),
                             [](const Bytes& b) { return testing::hex(b); }),
            "the Windows certificate store didn't sign (key use may have been cancelled): Invalid hash length");
  // The key is opened and closed again with no "sign" entry between, so the digest was refused
  // before it reached the handle.
  EXPECT_EQ(store->log, (std::vector<std::string>{"acquire 2 prompt", "release 2"}));
}

TEST(Store, TheStoreOfThisSystemIsEmpty) {
  // Without an argument the listing goes to the system's own store in place of a scripted one. An
  // empty store is a successful result and not an error.
  const auto listing = list();
  ASSERT_TRUE(listing) << listing.error().display();
  EXPECT_TRUE(listing->ids.empty());
  EXPECT_TRUE(listing->unusable.empty());
  // A reference of the right length, 64 digits, so the lookup fails because nothing matches and
  // not because of its form.
  const std::string wanted = "windows:" + std::string(64, 'a');
  EXPECT_EQ(testing::outcome(find(wanted), [](const pkcs12::DigitalId&) { return "found"; }),
            "no Windows certificate store identity " + wanted);
}

}  // namespace
}  // namespace tavrel::sign::windows
