// The security handler: password checks for every revision, new
// encryption, crypt filter choice, per-object keys and byte transforms.
#include <gtest/gtest.h>

#include "crypt/security.h"
#include "keys.h"
#include "primitives.h"
#include "test_hex.h"

namespace tavrel::crypt {
namespace {

using testing::hex;

// Shared by the tests as the file identifier. For revisions 2 to 4 it is mixed into the file key
// and /U, so a dictionary opens only with the bytes it was made with; create, open and legacy_dict
// must all be given this one value.
const ByteVector kId = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};

// Fills the seed with a fixed pattern (1, 8, 15 and so on, cut to a byte) in place of random
// bytes, so that equal requests give equal dictionaries. CreatedDictionaries compares two such
// results. The default permissions of -1 have all bits set.
EncryptionRequest request(EncryptLevel level, std::string user, std::string owner, std::int32_t perms = -1) {
  EncryptionRequest r;
  for (std::size_t i = 0; i < r.seed.size(); ++i) r.seed[i] = static_cast<std::uint8_t>(i * 7 + 1);
  r.user_password = std::move(user);
  r.owner_password = std::move(owner);
  r.permissions = perms;
  r.level = level;
  return r;
}

// A revision 2 to 4 dictionary made from raw password bytes, as another
// program may have made it.
EncryptDict legacy_dict(std::int64_t r, ByteSpan user, ByteSpan owner, bool encrypt_metadata = true) {
  EncryptDict d;
  d.filter = "Standard";
  // /V follows the revision: 2 gives 1, 3 gives 2 and 4 gives 4.
  d.v = r == 2 ? 1 : r == 3 ? 2 : 4;
  d.r = r;
  d.length = r == 2 ? 40 : 128;
  d.p = -4;
  d.encrypt_metadata = encrypt_metadata;
  // The order matters from here on: key_length reads the revision and length set above, and the
  // file key behind /U is computed from the dictionary, /O included. Computing /U before /O would
  // give a key that open could not reproduce.
  d.o = o_value_r4(user, owner, r, key_length(d));
  d.u = u_value_r4(file_key_r4(user, d, kId, encrypt_metadata), r, kId);
  return d;
}

constexpr EncryptLevel kLevels[] = {EncryptLevel::Rc4_40, EncryptLevel::Rc4_128, EncryptLevel::Aes_128,
                                    EncryptLevel::Aes_256};

// Passes only the dictionary and the identifier from create to open, so the file key has to be
// recovered from the password alone and then match the one create made.
TEST(SecurityHandler, CreatedEncryptionOpensWithEachPassword) {
  for (EncryptLevel level : kLevels) {
    SCOPED_TRACE(static_cast<int>(level));
    const SecurityHandler made = create(request(level, "view", "master"), kId);
    // A handler fresh from create has not been opened with a password, so it does not count as
    // opened by the user and reports no accepted bytes.
    EXPECT_FALSE(made.opened_as_user());
    EXPECT_TRUE(made.accepted_password().empty());
    struct Case {
      std::optional<std::string> password;
      bool opens;
      bool as_user;
    } cases[] = {{"view", true, true},
                 {"master", true, false},
                 {"wrong", false, false},
                 {"", false, false},
                 {std::nullopt, false, false}};
    for (const auto& c : cases) {
      auto opened = SecurityHandler::open(made.dict(), kId, c.password);
      // ASSERT rather than EXPECT, because the lines below read the error or the value and need
      // the outcome to be the expected one.
      ASSERT_EQ(opened.has_value(), c.opens) << c.password.value_or("(none)");
      if (!opened) {
        EXPECT_EQ(opened.error(), CryptError::wrong_password());
        EXPECT_EQ(opened.error().display(), "the password is incorrect");
        continue;
      }
      EXPECT_EQ(opened->file_key(), made.file_key());
      EXPECT_EQ(opened->opened_as_user(), c.as_user);
      // Only cases with a password get this far. These are plain ASCII, so their bytes are the
      // same in the legacy and the UTF-8 form and can be compared directly.
      EXPECT_EQ(opened->accepted_password(), ByteVector(c.password->begin(), c.password->end()));
    }
  }
}

TEST(SecurityHandler, EmptyUserPasswordAndSharedPasswords) {
  for (EncryptLevel level : kLevels) {
    SCOPED_TRACE(static_cast<int>(level));
    // An empty user password opens without one, as user.
    const SecurityHandler no_user = create(request(level, "", "master"), kId);
    // No password is tried as the empty one. The test above shows the opposite case, where the
    // same call fails because the user password is "view".
    auto d = SecurityHandler::open(no_user.dict(), kId, std::nullopt);
    ASSERT_TRUE(d.has_value());
    EXPECT_TRUE(d->opened_as_user());
    d = SecurityHandler::open(no_user.dict(), kId, "master");
    ASSERT_TRUE(d.has_value());
    EXPECT_FALSE(d->opened_as_user());
    // Without an owner password the user password serves as both: it opens
    // as owner.
    const SecurityHandler same = create(request(level, "view", ""), kId);
    // Both checks would accept "view" here, and the owner result is the one that has to be
    // reported.
    d = SecurityHandler::open(same.dict(), kId, "view");
    ASSERT_TRUE(d.has_value());
    EXPECT_FALSE(d->opened_as_user());
  }
}

TEST(SecurityHandler, CreatedDictionaries) {
  struct Case {
    EncryptLevel level;
    std::int64_t v, r, length;
    std::size_t key;
  } cases[] = {{EncryptLevel::Rc4_40, 1, 2, 40, 5},
               {EncryptLevel::Rc4_128, 2, 3, 128, 16},
               {EncryptLevel::Aes_128, 4, 4, 128, 16},
               {EncryptLevel::Aes_256, 5, 6, 256, 32}};
  for (const auto& c : cases) {
    EncryptionRequest req = request(c.level, "u", "o", -4);
    // Asked for at every level, though only the /V 4 and 5 rows may show it in the dictionary.
    req.encrypt_metadata = false;
    const SecurityHandler h = create(req, kId);
    const EncryptDict& d = h.dict();
    EXPECT_EQ(d.filter, "Standard");
    EXPECT_EQ(std::tie(d.v, d.r, d.length), std::tie(c.v, c.r, c.length));
    EXPECT_EQ(h.file_key().size(), c.key);
    // The 48 bytes of revision 6 are a 32-byte hash, an 8-byte salt for the check and an 8-byte
    // salt for the key wrapping. Older revisions store 32 bytes without salts.
    EXPECT_EQ(d.o.size(), c.r == 6 ? 48u : 32u);
    EXPECT_EQ(d.u.size(), c.r == 6 ? 48u : 32u);
    EXPECT_EQ(d.oe.size(), c.r == 6 ? 32u : 0u);
    EXPECT_EQ(d.ue.size(), c.r == 6 ? 32u : 0u);
    EXPECT_EQ(d.perms.size(), c.r == 6 ? 16u : 0u);
    EXPECT_TRUE(d.eff.empty());
    if (c.v < 4) {
      EXPECT_TRUE(d.cf.empty());
      EXPECT_TRUE(d.encrypt_metadata);  // the RC4 levels always encrypt metadata
    } else {
      EXPECT_EQ(d.cf,
                (std::vector<std::pair<std::string, Method>>{{"StdCF", c.v == 4 ? Method::AESV2 : Method::AESV3}}));
      EXPECT_EQ(d.stm_f, "StdCF");
      EXPECT_EQ(d.str_f, "StdCF");
      EXPECT_FALSE(d.encrypt_metadata);
    }
  }
  // Only bits 3-6 and 9-12 are taken; bits 1, 2 clear, the rest set.
  EXPECT_EQ(create(request(EncryptLevel::Aes_256, "u", "o", -1), kId).dict().p, -4);
  // With no permission granted only the fixed bits remain: 0xFFFFF0C0, which is -3904 as a signed
  // 32-bit number.
  EXPECT_EQ(create(request(EncryptLevel::Aes_256, "u", "o", 0), kId).dict().p, -3904);
  // 0x4 is bit 3 and 0x800 is bit 12, both in the permitted ranges, so they are added to the fixed
  // bits and give 0xFFFFF8C4.
  EXPECT_EQ(create(request(EncryptLevel::Rc4_40, "u", "o", 0x4 | 0x800), kId).dict().p,
            static_cast<std::int32_t>(0xFFFFF0C0u | 0x804u));
  // The same seed gives the same dictionary.
  EXPECT_EQ(create(request(EncryptLevel::Aes_256, "u", "o"), kId).dict(),
            create(request(EncryptLevel::Aes_256, "u", "o"), kId).dict());
}

TEST(SecurityHandler, RefusedDictionaries) {
  // Each case below changes one thing in a copy of this valid dictionary, so a refusal can only
  // come from that change.
  EncryptDict d = create(request(EncryptLevel::Aes_256, "u", "o"), kId).dict();
  EncryptDict r7 = d;
  r7.r = 7;
  EXPECT_EQ(SecurityHandler::open(r7, kId, "u").error().display(), "unsupported security handler: revision 7");
  EncryptDict foreign = d;
  foreign.filter = "FooSec";
  EXPECT_EQ(SecurityHandler::open(foreign, kId, "u").error().display(),
            "unsupported security handler: /Filter /FooSec");
  EncryptDict no_filter = d;
  no_filter.filter.clear();
  // An absent /Filter is accepted; only a different name is refused.
  EXPECT_TRUE(SecurityHandler::open(no_filter, kId, "u").has_value());
  // A short /U fails before any password is compared.
  EncryptDict short_u = d;
  // The user password, the owner password and a wrong one must all give the same message, which
  // shows that the length check comes first.
  short_u.u.resize(40);
  for (const char* pw : {"u", "o", "x"})
    EXPECT_EQ(SecurityHandler::open(short_u, kId, pw).error().display(),
              "malformed encryption dictionary: /O and /U must be 48 bytes for R5/R6");
  // A matching password whose /UE is short.
  EncryptDict short_ue = d;
  short_ue.ue.resize(31);
  EXPECT_EQ(SecurityHandler::open(short_ue, kId, "u").error().display(),
            "malformed encryption dictionary: /OE or /UE must be 32 bytes");
  // The owner password unwraps the file key from /OE, so the short /UE does not matter on this
  // path.
  EXPECT_TRUE(SecurityHandler::open(short_ue, kId, "o").has_value());
  // Longer values than needed are fine (only the leading bytes count).
  EncryptDict longer = d;
  // The added bytes are ones, not zeros, so they would change the result if they were read.
  longer.o.resize(60, 1);
  longer.u.resize(60, 1);
  longer.ue.resize(40, 1);
  EXPECT_TRUE(SecurityHandler::open(longer, kId, "u").has_value());
}

TEST(SecurityHandler, KeyLengths) {
  EncryptDict d;
  d.r = 2;
  d.length = 128;
  // Revision 2 always has a 40-bit key; the 128 in the dictionary is ignored.
  EXPECT_EQ(key_length(d), 5u);
  d.r = 3;
  // Bits are divided by 8 and rounded down, with 5 bytes as the least: 44 gives 5, 127 gives 15,
  // 132 gives 16, and 8 is raised from 1 to 5.
  for (auto [bits, bytes] : {std::pair{44, 5}, {132, 16}, {8, 5}, {128, 16}, {127, 15}}) {
    d.length = bits;
    EXPECT_EQ(key_length(d), static_cast<std::size_t>(bytes)) << bits;
  }
  // The file key really has that length.
  const ByteVector pw = {'p'};
  EncryptDict r3 = legacy_dict(3, pw, pw);
  r3.length = 44;
  // The changed length gives a different file key, so the /U made for 16 bytes no longer matches
  // and has to be computed again.
  r3.u = u_value_r4(file_key_r4(pw, r3, kId, true), 3, kId);
  auto h = SecurityHandler::open(r3, kId, "p");
  ASSERT_TRUE(h.has_value());
  EXPECT_EQ(h->file_key().size(), 5u);
}

TEST(SecurityHandler, PasswordsOutsidePdfDocEncoding) {
  // "pässω": ä has a PDFDocEncoding byte, ω does not.
  const std::string typed = "p\xC3\xA4ss\xCF\x89";
  const ByteVector pdfdoc = {'p', 0xE4, 's', 's'};
  const ByteVector utf8(typed.begin(), typed.end());
  // A character without a PDFDocEncoding byte is left out, so the six bytes and five characters
  // typed become four bytes.
  EXPECT_EQ(legacy_password(typed), pdfdoc);
  for (std::int64_t r : {2, 3, 4}) {
    // Programs differ in which bytes they store for such a password, so the one typed text has to
    // open both forms, and the accepted bytes tell which of them matched.
    for (const ByteVector& stored : {pdfdoc, utf8}) {
      const EncryptDict d = legacy_dict(r, stored, ByteVector{'o'});
      auto h = SecurityHandler::open(d, kId, typed);
      ASSERT_TRUE(h.has_value()) << r;
      EXPECT_TRUE(h->opened_as_user());
      EXPECT_EQ(h->accepted_password(), stored);
    }
  }
  // At most 32 bytes count.
  EXPECT_EQ(legacy_password(std::string(40, 'a')).size(), 32u);
  // The two passwords differ only in their 33rd character, which is cut off before the key is
  // made.
  EXPECT_TRUE(SecurityHandler::open(create(request(EncryptLevel::Rc4_128, std::string(32, 'a') + "b", "o"), kId).dict(),
                                    kId, std::string(32, 'a') + "c")
                  .has_value());
}

TEST(SecurityHandler, MetadataKeyWithoutTheMarker) {
  // /EncryptMetadata false, but the key was made without FF FF FF FF.
  const ByteVector pw = {'u'};
  // The flag is cleared only after the call, because legacy_dict uses its last argument for both
  // the flag and the key. This leaves a dictionary whose flag and /U disagree.
  EncryptDict d = legacy_dict(4, pw, ByteVector{'o'}, true);
  d.encrypt_metadata = false;
  auto h = SecurityHandler::open(d, kId, "u");
  ASSERT_TRUE(h.has_value());
  // The fourth argument is true although the dictionary says false: open has to fall back to the
  // key without the marker and keep that one.
  EXPECT_EQ(h->file_key(), file_key_r4(pw, d, kId, true));
  // Made with the marker, it opens on the first try with that key.
  const EncryptDict marked = legacy_dict(4, pw, ByteVector{'o'}, false);
  h = SecurityHandler::open(marked, kId, "u");
  ASSERT_TRUE(h.has_value());
  EXPECT_EQ(h->file_key(), file_key_r4(pw, marked, kId, false));
  // Shows that the marker really changes the key; otherwise the comparisons above could not tell
  // the two apart.
  EXPECT_NE(h->file_key(), file_key_r4(pw, marked, kId, true));
}

TEST(SecurityHandler, SaslPrepForRevision6) {
  // Decomposed and composed forms of "Grüße" are one password; so are a
  // no-break space and a space, and a soft hyphen is dropped.
  const std::string composed =
      "Gr\xC3\xBC\xC3\x9F"
      "e";
  // A plain u followed by the combining diaeresis U+0308. The literal is split before the last
  // letter because e is a hexadecimal digit and would be read as part of the escape.
  const std::string decomposed =
      "Gru\xCC\x88\xC3\x9F"
      "e";
  EXPECT_EQ(sasl_password(decomposed), sasl_password(composed));
  EXPECT_EQ(sasl_password("a\xC2\xA0"
                          "b"),
            sasl_password("a b"));
  EXPECT_EQ(sasl_password("I\xC2\xAD"
                          "X"),
            sasl_password("IX"));
  // A prohibited character: the text's own bytes are used.
  EXPECT_EQ(sasl_password("a\x07"), ByteVector({'a', 0x07}));
  // Revision 6 passwords are cut to 127 bytes.
  EXPECT_EQ(sasl_password(std::string(200, 'x')).size(), 127u);

  const SecurityHandler made = create(request(EncryptLevel::Aes_256, composed, "\xCE\xA9mega"), kId);
  auto h = SecurityHandler::open(made.dict(), kId, decomposed);
  ASSERT_TRUE(h.has_value());
  EXPECT_TRUE(h->opened_as_user());
  // The accepted bytes are the prepared form, not those typed: the decomposed text went in and the
  // composed one is reported.
  EXPECT_EQ(h->accepted_password(), ByteVector(composed.begin(), composed.end()));
  // Preparation normalises but does not transliterate: ü does not become u, nor ß ss.
  EXPECT_FALSE(SecurityHandler::open(made.dict(), kId, "Grusse").has_value());
  h = SecurityHandler::open(made.dict(), kId, "\xCE\xA9mega");
  ASSERT_TRUE(h.has_value());
  EXPECT_FALSE(h->opened_as_user());
}

TEST(SecurityHandler, Revision5) {
  // Revision 5 checks with a single SHA-256 and no 2.B rounds.
  const ByteVector salt = {1, 2, 3, 4, 5, 6, 7, 8};
  const auto single = sha256({as_bytes("pw"), salt});
  EXPECT_EQ(hash_r6(5, as_bytes("pw"), salt, {}), single);
  EXPECT_NE(hash_r6(6, as_bytes("pw"), salt, {}), single);

  // No level creates revision 5, so a revision 6 dictionary is taken and its password values are
  // rebuilt with the simpler hash.
  EncryptDict d = create(request(EncryptLevel::Aes_256, "user", "owner"), kId).dict();
  d.r = 5;
  const ByteVector key(32, 0x42);
  // Keeps the 16 salt bytes at the end of the check value and replaces the hash before them. The
  // first 8 salt bytes go into that hash, the last 8 into the key that wraps the file key.
  auto remake = [&](std::string_view pw, ByteVector& check, ByteVector& wrapped, ByteSpan extra) {
    const ByteVector salts(check.begin() + 32, check.begin() + 48);
    const Key32 h = hash_r6(5, as_bytes(pw), ByteSpan(salts).first(8), extra);
    std::copy(h.begin(), h.end(), check.begin());
    const aes_cbc::Cipher kek(hash_r6(5, as_bytes(pw), ByteSpan(salts).subspan(8), extra));
    wrapped = aes_cbc::aes_cbc_encrypt(kek, aes_cbc::Iv{}, key, false);
  };
  remake("user", d.u, d.ue, {});
  // Must come after the user's values: the owner hashes also cover /U, so a later change to it
  // would make the owner password fail.
  remake("owner", d.o, d.oe, d.u);
  for (auto [pw, as_user] : {std::pair{"user", true}, {"owner", false}}) {
    auto h = SecurityHandler::open(d, kId, pw);
    ASSERT_TRUE(h.has_value()) << pw;
    EXPECT_EQ(h->file_key(), key);
    EXPECT_EQ(h->opened_as_user(), as_user);
  }
  EXPECT_FALSE(SecurityHandler::open(d, kId, "other").has_value());
}

TEST(SecurityHandler, MethodChoice) {
  EncryptDict d;
  d.v = 2;
  d.r = 6;
  d.cf = {{"StdCF", Method::AESV3}};
  d.stm_f = d.str_f = "StdCF";
  // Built directly from a dictionary and a key, with no password check, which allows combinations
  // such as /V 2 with /R 6.
  const SecurityHandler rc4(d, ByteVector(32, 1), true);
  // Below /V 4 everything is RC4, whatever /R and the filters say.
  for (const CryptTarget& t :
       {CryptTarget::string(), CryptTarget::stream(), CryptTarget::embedded_file(), CryptTarget::named("Identity")})
    EXPECT_EQ(rc4.method(t), Method::V2);
  // With a 32-byte file key RC4 uses 16-byte per-object keys.
  EXPECT_EQ(SecurityHandler::object_key(rc4.file_key(), Method::V2, 7, 0).size(), 16u);

  d.v = 4;
  // StdCF is listed twice with different methods, so the checks below can tell which entry is
  // used.
  d.cf = {{"StdCF", Method::AESV2}, {"Other", Method::V2}, {"StdCF", Method::None}};
  d.stm_f = "StdCF";
  d.str_f = "Identity";
  d.eff = "";
  const SecurityHandler v4(d, ByteVector(16, 1), true);
  EXPECT_EQ(v4.method(CryptTarget::string()), Method::None);
  EXPECT_EQ(v4.method(CryptTarget::stream()), Method::AESV2);         // the first StdCF entry
  EXPECT_EQ(v4.method(CryptTarget::embedded_file()), Method::AESV2);  // /EFF empty: /StmF
  EXPECT_EQ(v4.method(CryptTarget::named("Other")), Method::V2);
  // A filter name that is not listed means no encryption, not an error.
  EXPECT_EQ(v4.method(CryptTarget::named("Missing")), Method::None);
  EXPECT_EQ(v4.method(CryptTarget::named("")), Method::None);
  d.eff = "Other";
  EXPECT_EQ(SecurityHandler(d, ByteVector(16, 1), true).method(CryptTarget::embedded_file()), Method::V2);
}

TEST(SecurityHandler, ObjectKeysAndTransforms) {
  const ByteVector key5 = {1, 2, 3, 4, 5};
  const ByteVector key16(16, 3), key32(32, 4);
  // Algorithm 1: MD5 over the key, 3 number bytes, 2 generation bytes.
  const std::uint8_t tail[5] = {0x39, 0x30, 0x00, 0x02, 0x00};  // 12345, generation 2
  // 12345 is 0x3039, stored low byte first as 39 30 00, and the generation follows as 02 00.
  const auto plain_md5 = md5({key5, tail});
  // A 5-byte file key gives a 10-byte object key, so only the start of the digest is used.
  EXPECT_EQ(SecurityHandler::object_key(key5, Method::V2, 12345, 2),
            ByteVector(plain_md5.begin(), plain_md5.begin() + 10));
  static constexpr std::uint8_t salt[4] = {'s', 'A', 'l', 'T'};
  // AESV2 appends four more bytes to the hashed input. With a 16-byte file key the whole digest is
  // kept, since 16 + 5 exceeds the limit.
  const auto salted = md5({key16, tail, salt});
  EXPECT_EQ(SecurityHandler::object_key(key16, Method::AESV2, 12345, 2), ByteVector(salted.begin(), salted.end()));
  // AESV3 uses the file key as it is, whatever the object number.
  EXPECT_EQ(SecurityHandler::object_key(key32, Method::AESV3, 12345, 2), key32);
  // Only the low three bytes of the number count.
  EXPECT_EQ(SecurityHandler::object_key(key5, Method::V2, 0x01000005, 0),
            SecurityHandler::object_key(key5, Method::V2, 5, 0));

  const ByteVector plain = {'s', 'e', 'c', 'r', 'e', 't'};
  EXPECT_EQ(SecurityHandler::apply(key16, Method::None, 1, 0, plain, Direction::Encrypt), plain);
  for (auto [method, key] : {std::pair{Method::V2, key5}, {Method::AESV2, key16}, {Method::AESV3, key32}}) {
    const ByteVector sealed = SecurityHandler::apply(key, method, 9, 1, plain, Direction::Encrypt);
    EXPECT_NE(sealed, plain);
    // The same object, number, generation and plaintext: the same bytes.
    EXPECT_EQ(SecurityHandler::apply(key, method, 9, 1, plain, Direction::Encrypt), sealed);
    // For AESV3 both objects share one key, so the difference has to come from an IV that depends
    // on the object number.
    EXPECT_NE(SecurityHandler::apply(key, method, 10, 1, plain, Direction::Encrypt), sealed);
    EXPECT_EQ(SecurityHandler::apply(key, method, 9, 1, sealed, Direction::Decrypt), plain);
    if (method != Method::V2) {
      // The 6 bytes are padded to 16 and preceded by the 16-byte IV.
      EXPECT_EQ(sealed.size(), 32u);  // IV and one padded block
      // 15 bytes cannot hold even the IV; the result is empty data rather than an error.
      EXPECT_TRUE(SecurityHandler::apply(key, method, 9, 1, ByteSpan(sealed).first(15), Direction::Decrypt).empty());
    }
  }
}

}  // namespace
}  // namespace tavrel::crypt
