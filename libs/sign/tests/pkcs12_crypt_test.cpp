// Password-based decryption of digital-ID files: the password's BMPString
// form, the PKCS #12 key derivation and PBKDF2 against libcrypto's own on
// random cases and the RFC 6070 vectors, the padding test, and the
// encryption AlgorithmIdentifiers (every scheme encrypted by libcrypto's own
// PKCS #12 code, and each malformed one with its text).
#include <openssl/evp.h>
#include <openssl/pkcs12.h>

#include <random>

#include "pkcs12_fixture.h"

namespace tavrel::sign::pkcs12 {
namespace {

using keys::DigestAlg;
using testing::hex;
using testing::unhex;

// Gives the bytes in hex on success and the error's text on failure, so a case table needs just
// one expected string for both.
std::string show(const SignResult<keys::SecretBytes>& r) {
  return testing::outcome(r, [](const keys::SecretBytes& b) { return hex(b); });
}

// The form is UTF-16 in big-endian order with two zero bytes at the end, so an empty password
// still gives 0000. A character above U+FFFF takes a surrogate pair: U+1F600 less 0x10000 is
// 0xF600, whose upper ten bits give d83d and lower ten de00. A byte that is not valid UTF-8
// becomes U+FFFD.
TEST(Pkcs12Crypt, PasswordsInBmpForm) {
  struct Case {
    const char* password;
    const char* expected;
  } cases[] = {
      {"", "0000"},
      {"A", "00410000"},
      {"\xC3\xA9", "00e90000"},
      {"p\xC3\xA4\xE2\x82\xAC", "007000e420ac0000"},
      {"\xF0\x9F\x98\x80", "d83dde000000"},
      {"\xFF", "fffd0000"},
  };
  for (const Case& c : cases) EXPECT_EQ(hex(bmp(c.password)), c.expected) << c.password;
}

// libcrypto's digest of the same name, fetched once.
const EVP_MD* libcrypto_md(DigestAlg digest) {
  static std::array<EVP_MD*, DigestAlg::kCount> fetched{};
  EVP_MD*& md = fetched[digest.value()];
  // `md` is a reference into the array, so the fetched digest lands in its slot and the next call
  // for that digest finds it. The std::string supplies the terminating zero that EVP_MD_fetch
  // needs.
  if (md == nullptr) md = EVP_MD_fetch(nullptr, std::string(digest.name()).c_str(), nullptr);
  return md;
}

TEST(Pkcs12Crypt, KeyDerivationAgreesWithLibcrypto) {
  // The seed is fixed and the draws use plain remainders instead of library distributions, so a
  // failing case comes back on the next run. Adding, removing or reordering a draw changes the
  // cases that follow it.
  std::mt19937 rng(75);
  const DigestAlg digests[] = {DigestAlg::Sha1, DigestAlg::Sha224, DigestAlg::Sha256, DigestAlg::Sha384,
                               DigestAlg::Sha512};
  const auto bytes = [&rng](std::size_t n) {
    Bytes out(n);
    for (auto& b : out) b = static_cast<std::uint8_t>(rng());
    return out;
  };
  for (int i = 0; i < 300; ++i) {
    const DigestAlg digest = digests[rng() % 5];
    // About a third of the passwords are empty and the rest run up to 149 bytes. Lengths above 128
    // exceed the block size of SHA-512, the largest here, so input spanning several hash blocks is
    // covered. The bytes are random, not text, since both derivations take the password in its
    // final form.
    Bytes password = bytes(rng() % 3 == 0 ? 0 : rng() % 150);
    Bytes salt = bytes(rng() % 4 == 0 ? 0 : rng() % 140);
    // libcrypto fails when both are empty (it allocates no bytes for them).
    if (password.empty() && salt.empty()) salt.push_back(0x5A);
    // 1 to 3 are the purposes PKCS #12 defines: encryption key, IV and MAC key.
    const auto purpose = static_cast<std::uint8_t>(1 + rng() % 3);
    // Six of the 300 cases (i = 0, 50, up to 250) run 1000 to 1999 rounds; the others draw 0 to 5,
    // which keeps the test quick and makes a count of 0 common.
    const std::uint32_t count = i % 50 == 0 ? 1000 + rng() % 1000 : rng() % 6;
    // Up to 199 bytes, more than three times the longest digest of 64, so the output often needs
    // several chained blocks.
    const std::size_t length = rng() % 200;
    SCOPED_TRACE(std::string(digest.name()) + " count " + std::to_string(count) + " length " + std::to_string(length));

    // libcrypto refuses a count of 0, which derives as 1 does.
    const std::uint32_t rounds = std::max<std::uint32_t>(count, 1);
    Bytes theirs(length);
    ASSERT_EQ(
        PKCS12_key_gen_uni(password.data(), static_cast<int>(password.size()), salt.empty() ? nullptr : salt.data(),
                           static_cast<int>(salt.size()), purpose, static_cast<int>(rounds), static_cast<int>(length),
                           theirs.data(), libcrypto_md(digest)),
        1);
    // Our function gets the drawn `count`, libcrypto the raised `rounds`, so a drawn 0 also checks
    // that it derives as 1.
    EXPECT_EQ(hex(pkcs12_kdf(digest, password, salt, purpose, count, length)), hex(theirs));

    // This has to follow the PKCS #12 comparison, which uses the password unchanged. From here on
    // the added byte is kept out of the password by passing size() - 1 on both sides.
    password.push_back(0);  // a non-empty buffer for libcrypto's pointer
    ASSERT_EQ(
        PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password.data()), static_cast<int>(password.size() - 1),
                          salt.empty() ? password.data() : salt.data(), static_cast<int>(salt.size()),
                          static_cast<int>(rounds), libcrypto_md(digest), static_cast<int>(length), theirs.data()),
        1);
    EXPECT_EQ(hex(pbkdf2(digest, ByteView(password).first(password.size() - 1), salt, count, length)), hex(theirs));
  }
  // A count of 0 derives as 1 does, in both; cut lengths are prefixes.
  const keys::SecretBytes pw = bmp("pw");
  EXPECT_EQ(hex(pkcs12_kdf(DigestAlg::Sha256, pw, Bytes{1, 2}, 1, 0, 40)),
            hex(pkcs12_kdf(DigestAlg::Sha256, pw, Bytes{1, 2}, 1, 1, 40)));
  // 34 hex digits are 17 bytes. SHA-256 yields 32 bytes a block, so the 40-byte output reaches
  // into a second block while the 17-byte one is cut inside the first.
  EXPECT_EQ(hex(pkcs12_kdf(DigestAlg::Sha256, pw, Bytes{1, 2}, 1, 1, 40)).substr(0, 34),
            hex(pkcs12_kdf(DigestAlg::Sha256, pw, Bytes{1, 2}, 1, 1, 17)));
  EXPECT_EQ(hex(pbkdf2(DigestAlg::Sha256, pw, Bytes{1}, 0, 20)), hex(pbkdf2(DigestAlg::Sha256, pw, Bytes{1}, 1, 20)));
}

TEST(Pkcs12Crypt, Rfc6070Vectors) {
  using namespace std::string_view_literals;
  struct Case {
    // A view and not a C string, because one vector has a zero byte inside both password and salt;
    // built from a plain literal it would end at "pass".
    std::string_view password;
    std::string_view salt;
    // The largest count, 2^24, is above the 10000000 iterations at which pbe_decrypt refuses a
    // file. That limit does not apply to pbkdf2 itself, which must run this vector to its end, and
    // the row takes most of this test's rounds.
    std::uint32_t count;
    // SHA-1 gives 20 bytes a block, so the 25-byte vector takes a second block and keeps five
    // bytes of it.
    std::size_t length;
    const char* expected;
  } cases[] = {
      {"password", "salt", 1, 20, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
      {"password", "salt", 2, 20, "ea600e44311f192490414fa62d3027f05da0c066"},
      {"password", "salt", 4096, 20, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
      {"password", "salt", 16777216, 20, "ee8b5fbd5898576167fd25b99fd19a2286c8d528"},
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
       "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
      {"pass\0word"sv, "sa\0lt"sv, 4096, 16, "56fa6aa75548099dcc37d7f03425e0c3"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(hex(pbkdf2(DigestAlg::Sha1, testing::view(c.password), testing::view(c.salt), c.count, c.length)),
              c.expected)
        << c.count;
}

// CBC without padding, by libcrypto, so that any last block can be made.
Bytes raw_cbc(ByteView key, ByteView iv, ByteView plaintext) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // EVP_EncryptUpdate may write up to a block more than it is given, hence the 16 spare bytes.
  Bytes out(plaintext.size() + 16);
  int n = 0;
  int last = 0;
  // AES-128-CBC reads 16 bytes from each pointer whatever the views' sizes are, so callers must
  // pass a key and an IV of at least 16 bytes.
  EVP_EncryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key.data(), iv.data());
  // Set after the init call, which selects the cipher, and before the final one, which would
  // otherwise add a padding block. With padding off the plaintext must be a multiple of 16 bytes.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_EncryptUpdate(ctx, out.data(), &n, plaintext.data(), static_cast<int>(plaintext.size()));
  EVP_EncryptFinal_ex(ctx, out.data() + n, &last);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(static_cast<std::size_t>(n + last));
  return out;
}

TEST(Pkcs12Crypt, PaddingAndLengths) {
  const Bytes key(16, 0x4B);
  const Bytes iv(16, 0x17);
  const Bytes block = unhex("00112233445566778899aabbccddeeff");
  // Puts a hand-written last block behind `block`, so its final bytes act as the padding. A tail
  // ending in 01 loses one byte and leaves 31; sixteen bytes of 0x10 are removed whole and leave
  // 16. In the tail ending 03 04 03 the last byte asks for three equal bytes, and the 04 breaks
  // the run.
  const auto padded = [&](const char* tail) {
    Bytes p = block;
    const Bytes t = unhex(tail);
    p.insert(p.end(), t.begin(), t.end());
    return p;
  };
  struct Case {
    const char* name;
    Bytes key;
    Bytes iv;
    Bytes data;
    // Bad padding, data that is empty or no whole number of blocks, and a key or IV of the wrong
    // length share one text, so a caller cannot tell these failures apart.
    const char* expected;
  } cases[] = {
      {"one pad byte", key, iv, raw_cbc(key, iv, padded("0102030405060708090a0b0c0d0e0f01")),
       "00112233445566778899aabbccddeeff0102030405060708090a0b0c0d0e0f"},
      {"a full block of 16", key, iv, raw_cbc(key, iv, padded("10101010101010101010101010101010")),
       "00112233445566778899aabbccddeeff"},
      {"last byte 0", key, iv, raw_cbc(key, iv, padded("0102030405060708090a0b0c0d0e0f00")),
       "the password is incorrect"},
      {"last byte 17", key, iv, raw_cbc(key, iv, padded("11111111111111111111111111111111")),
       "the password is incorrect"},
      {"pad bytes differ", key, iv, raw_cbc(key, iv, padded("0102030405060708090a0b0c0d030403")),
       "the password is incorrect"},
      {"no data", key, iv, {}, "the password is incorrect"},
      {"15 bytes", key, iv, Bytes(15, 1), "the password is incorrect"},
      {"a 15-byte key", Bytes(15, 0x4B), iv, raw_cbc(key, iv, block), "the password is incorrect"},
      {"an 8-byte IV", key, Bytes(8, 0x17), raw_cbc(key, iv, block), "the password is incorrect"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(show(Cipher(Cipher::Aes128Cbc).decrypt(c.key, c.iv, c.data)), c.expected) << c.name;
  // Encryption pads a whole block onto whole blocks, and reads back.
  const Bytes sealed = testing::must(Cipher(Cipher::Aes256Cbc).encrypt(Bytes(32, 1), iv, block));
  // The 16 bytes of `block` leave no room for padding, so a second block of sixteen 0x10 bytes
  // follows.
  EXPECT_EQ(sealed.size(), 32u);
  EXPECT_EQ(show(Cipher(Cipher::Aes256Cbc).decrypt(Bytes(32, 1), iv, sealed)), hex(block));
}

TEST(Pkcs12Crypt, EverySchemeDecryptsWhatLibcryptoEncrypts) {
  using testing::pbes2_algorithm;
  using testing::pbkdf2_kdf;
  const Bytes salt = unhex("0102030405060708");
  // 0x03E8 is 1000, the count that three of the four legacy rows also use.
  const Bytes count = der::uint(Bytes{0x03, 0xE8});
  const Bytes iv16 = Bytes(16, 0x21);
  // An OID with the IV as its parameter. The Triple DES row uses it too, with an IV of 8 bytes to
  // match that cipher's block.
  const auto aes = [&](const char* oid, ByteView iv) { return der::seq({der::oid(oid), testing::octets(iv)}); };
  const auto prf = [](const char* oid) { return der::algorithm(oid, der::null()); };
  struct Case {
    const char* name;
    Bytes algorithm;
  } cases[] = {
      {"3-key Triple DES", testing::legacy_algorithm(3, salt, 1000)},
      {"2-key Triple DES", testing::legacy_algorithm(4, salt, 1000)},
      {"128-bit RC2", testing::legacy_algorithm(5, salt, 1000)},
      {"40-bit RC2", testing::legacy_algorithm(6, salt, 1)},
      {"PBES2 AES-128, HMAC-SHA-1 by default",
       pbes2_algorithm(pbkdf2_kdf(salt, count), aes("2.16.840.1.101.3.4.1.2", iv16))},
      {"PBES2 AES-192, HMAC-SHA-384",
       pbes2_algorithm(pbkdf2_kdf(salt, count, {prf("1.2.840.113549.2.10")}), aes("2.16.840.1.101.3.4.1.22", iv16))},
      {"PBES2 AES-256, HMAC-SHA-512",
       pbes2_algorithm(pbkdf2_kdf(salt, count, {prf("1.2.840.113549.2.11")}), aes("2.16.840.1.101.3.4.1.42", iv16))},
      {"PBES2 Triple DES, HMAC-SHA-256",
       pbes2_algorithm(pbkdf2_kdf(salt, count, {prf("1.2.840.113549.2.9")}), aes("1.2.840.113549.3.7", Bytes(8, 3)))},
      {"PBES2 keyLength and no PRF: HMAC-SHA-1",
       pbes2_algorithm(pbkdf2_kdf(salt, count, {der::uint(Bytes{32})}), aes("2.16.840.1.101.3.4.1.42", iv16))},
      {"PBES2 keyLength, then the PRF",
       pbes2_algorithm(pbkdf2_kdf(salt, count, {der::uint(Bytes{32}), prf("1.2.840.113549.2.9")}),
                       aes("2.16.840.1.101.3.4.1.42", iv16))},
  };
  // 18 bytes fill no whole number of blocks for any of these ciphers: those with 8-byte blocks add
  // 6 pad bytes, AES adds 14.
  const Bytes plaintext = unhex("300602010102010200112233445566778899");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The password goes beyond ASCII because the schemes encode it differently: the legacy ones
    // derive from its BMPString form, PBES2 from its UTF-8 bytes. For ä that is 00 E4 against C3
    // A4, so a mix-up gives another key.
    const Bytes sealed = testing::openssl_encrypt(c.algorithm, "pässwörd€", plaintext);
    const der::Tlv algorithm = testing::element(c.algorithm);
    EXPECT_EQ(show(pbe_decrypt(algorithm, "pässwörd€", sealed)), hex(plaintext));
    // One letter differs (a for ä). A wrong key can leave valid padding by chance, about once in
    // 256 tries, but salts, counts and IVs are fixed here, so a row gives the same result on each
    // run. Changing those inputs may change it.
    EXPECT_EQ(show(pbe_decrypt(algorithm, "passwörd€", sealed)), "the password is incorrect");
  }
}

TEST(Pkcs12Crypt, AlgorithmIdentifiersThatCannotBeUsed) {
  using testing::pbes2_algorithm;
  using testing::pbkdf2_kdf;
  const Bytes salt = unhex("0102030405060708");
  const Bytes count = der::uint(Bytes{0x08, 0x00});
  const Bytes aes256 = der::seq({der::oid("2.16.840.1.101.3.4.1.42"), testing::octets(Bytes(16, 0x21))});
  // The OID stands alone so that the rows can add the parameters, the salt and the count one at a
  // time, each stopping at the next element that is absent or has the wrong type.
  const Bytes legacy = der::oid("1.2.840.113549.1.12.1.3");
  struct Case {
    const char* name;
    Bytes algorithm;
    // "malformed data" marks a structure that cannot be read, "not supported" an algorithm or
    // count that is refused. A short IV is noticed by the cipher and so gets the password text.
    // The count limit is met at its edge: 0x989681 is 10000001, one more than allowed. A cipher
    // SEQUENCE without an OID is shown as "?".
    const char* expected;
  } cases[] = {
      {"empty", der::seq({}), "malformed data: PKCS #12: algorithm"},
      {"no OID", der::seq({der::null()}), "malformed data: expected an OID"},
      {"no parameters", der::seq({legacy}), "malformed data: PKCS #12: algorithm parameters"},
      {"RC4", der::algorithm("1.2.840.113549.1.12.1.1", der::seq({})),
       "not supported: PKCS #12 encryption 1.2.840.113549.1.12.1.1"},
      {"PBES1", der::algorithm("1.2.840.113549.1.5.3", der::seq({})),
       "not supported: PKCS #12 encryption 1.2.840.113549.1.5.3"},
      {"legacy without salt", der::seq({legacy, der::seq({})}), "malformed data: PKCS #12: salt"},
      {"legacy salt an INTEGER", der::seq({legacy, der::seq({count})}),
       "malformed data: salt: expected an OCTET STRING, found tag 0x02"},
      {"legacy without count", der::seq({legacy, der::seq({testing::octets(salt)})}),
       "malformed data: PKCS #12: iterations"},
      {"legacy negative count",
       der::seq({legacy, der::seq({testing::octets(salt), der::tlv(der::kInteger, Bytes{0x80})})}),
       "malformed data: expected a small non-negative INTEGER"},
      {"legacy count of 10000001", der::seq({legacy, der::seq({testing::octets(salt), der::uint(unhex("989681"))})}),
       "not supported: PKCS #12 iteration count 10000001 (more than 10000000)"},
      {"PBES2 of one part", der::algorithm("1.2.840.113549.1.5.13", der::seq({aes256})),
       "malformed data: PKCS #12: PBES2 parameters"},
      {"key derivation empty", pbes2_algorithm(der::seq({}), aes256),
       "not supported: PBES2 key derivation other than PBKDF2"},
      {"scrypt", pbes2_algorithm(der::algorithm("1.3.6.1.4.1.11591.4.11", der::seq({})), aes256),
       "not supported: PBES2 key derivation other than PBKDF2"},
      {"PBKDF2 without parameters", pbes2_algorithm(der::seq({der::oid("1.2.840.113549.1.5.12")}), aes256),
       "malformed data: PKCS #12: PBKDF2 parameters"},
      {"PBKDF2 without salt", pbes2_algorithm(der::algorithm("1.2.840.113549.1.5.12", der::seq({})), aes256),
       "malformed data: PKCS #12: salt"},
      {"PBKDF2 without count",
       pbes2_algorithm(der::algorithm("1.2.840.113549.1.5.12", der::seq({testing::octets(salt)})), aes256),
       "malformed data: PKCS #12: iterations"},
      {"PBKDF2 count of 2^31", pbes2_algorithm(pbkdf2_kdf(salt, der::uint(unhex("80000000"))), aes256),
       "not supported: PKCS #12 iteration count 2147483648 (more than 10000000)"},
      {"HMAC-SHA-224",
       pbes2_algorithm(pbkdf2_kdf(salt, count, {der::algorithm("1.2.840.113549.2.8", der::null())}), aes256),
       "not supported: PBKDF2 PRF 1.2.840.113549.2.8"},
      {"cipher empty", pbes2_algorithm(pbkdf2_kdf(salt, count), der::seq({})), "not supported: PBES2 cipher ?"},
      {"RC2 under PBES2",
       pbes2_algorithm(pbkdf2_kdf(salt, count),
                       der::seq({der::oid("1.2.840.113549.3.2"), testing::octets(Bytes(8, 1))})),
       "not supported: PBES2 cipher 1.2.840.113549.3.2"},
      {"cipher without IV", pbes2_algorithm(pbkdf2_kdf(salt, count), der::seq({der::oid("2.16.840.1.101.3.4.1.42")})),
       "malformed data: PKCS #12: IV"},
      {"an 8-byte AES IV",
       pbes2_algorithm(pbkdf2_kdf(salt, count),
                       der::seq({der::oid("2.16.840.1.101.3.4.1.42"), testing::octets(Bytes(8, 0x21))})),
       "the password is incorrect"},
  };
  // 32 bytes are whole blocks for 8-byte and 16-byte ciphers alike, so the length of the data
  // gives no reason for refusal and the result depends on the AlgorithmIdentifier.
  for (const Case& c : cases)
    EXPECT_EQ(show(pbe_decrypt(testing::element(c.algorithm), "pw", Bytes(32, 7))), c.expected) << c.name;
}

}  // namespace
}  // namespace tavrel::sign::pkcs12
