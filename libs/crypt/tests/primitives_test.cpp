// Known answers for the building blocks, and the AES-CBC rules that go
// beyond the standard mode (tolerated lengths and padding).
#include <gtest/gtest.h>

#include "primitives.h"
#include "test_hex.h"

namespace tavrel::crypt {
namespace {

using testing::hex;
using testing::unhex;

TEST(Primitives, DigestsKnownAnswers) {
  const ByteSpan abc = as_bytes("abc");
  EXPECT_EQ(hex(md5({abc})), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(hex(md5({as_bytes("a"), as_bytes("bc")})), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(hex(sha256({abc})), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hex(sha384(abc)),
            "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7");
  EXPECT_EQ(hex(sha512(abc)),
            "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
            "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
}

TEST(Primitives, Rc4KnownAnswers) {
  struct Case {
    const char* key;
    const char* plain;
    const char* cipher;
  } cases[] = {
      {"Key", "Plaintext", "bbf316e8d940af0ad3"},
      {"Wiki", "pedia", "1021bf0420"},
      {"Secret", "Attack at dawn", "45a01f645fc35b383552544b9bf5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hex(rc4::rc4(as_bytes(c.key), as_bytes(c.plain))), c.cipher) << c.key;
    EXPECT_EQ(rc4::rc4(as_bytes(c.key), unhex(c.cipher)), ByteVector(c.plain, c.plain + std::strlen(c.plain)));
  }
  EXPECT_EQ(rc4::rc4({}, as_bytes("same")), ByteVector({'s', 'a', 'm', 'e'}));
}

TEST(Primitives, AesCbcKnownAnswers) {
  // NIST SP 800-38A, F.2.1 and F.2.5.
  const ByteVector iv_bytes = unhex("000102030405060708090a0b0c0d0e0f");
  aes_cbc::Iv iv;
  std::copy(iv_bytes.begin(), iv_bytes.end(), iv.begin());
  const ByteVector plain = unhex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
  const aes_cbc::Cipher aes128(unhex("2b7e151628aed2a6abf7158809cf4f3c"));
  EXPECT_EQ(hex(aes_cbc::aes_cbc_encrypt(aes128, iv, plain, false)),
            "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2");
  const aes_cbc::Cipher aes256(unhex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4"));
  const ByteVector c256 = aes_cbc::aes_cbc_encrypt(aes256, iv, plain, false);
  EXPECT_EQ(hex(c256).substr(0, 32), "f58c4c04d6e5f1ba779eabfb5f7bfbd6");
  EXPECT_EQ(aes_cbc::aes_cbc_decrypt_raw(aes256, iv, c256), plain);
}

TEST(Primitives, AesCbcPaddingAndTolerance) {
  const aes_cbc::Cipher cipher(as_bytes("0123456789abcdef"));
  const aes_cbc::Iv iv{};
  auto with_iv = [&](const ByteVector& body) {
    ByteVector out(iv.begin(), iv.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
  };
  // Every length round-trips with PKCS #7 padding of 1 to 16 bytes.
  for (std::size_t n : {0u, 1u, 15u, 16u, 17u, 33u}) {
    const ByteVector plain(n, 0x5A);
    const ByteVector body = aes_cbc::aes_cbc_encrypt(cipher, iv, plain, true);
    EXPECT_EQ(body.size(), (n / 16 + 1) * 16) << n;
    EXPECT_EQ(aes_cbc::aes_cbc_decrypt(cipher, with_iv(body)), plain) << n;
    ByteVector longer = with_iv(body);
    longer.insert(longer.end(), {1, 2, 3});  // beyond a whole block: ignored
    EXPECT_EQ(aes_cbc::aes_cbc_decrypt(cipher, longer), plain) << n;
  }
  // Without padding the last block is filled with zero bytes.
  EXPECT_EQ(aes_cbc::aes_cbc_decrypt_raw(cipher, iv, aes_cbc::aes_cbc_encrypt(cipher, iv, as_bytes("abc"), false)),
            ByteVector({'a', 'b', 'c', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // Shorter than an IV: nothing.
  EXPECT_TRUE(aes_cbc::aes_cbc_decrypt(cipher, ByteVector(15, 1)).empty());
  // Malformed padding stays in place.
  ByteVector block(16, 7);
  block[15] = 3;  // claims 3 bytes of 3, but the two before are 7
  EXPECT_EQ(aes_cbc::aes_cbc_decrypt(cipher, with_iv(aes_cbc::aes_cbc_encrypt(cipher, iv, block, false))), block);
  block[15] = 17;  // beyond 16
  EXPECT_EQ(aes_cbc::aes_cbc_decrypt(cipher, with_iv(aes_cbc::aes_cbc_encrypt(cipher, iv, block, false))), block);
  // A key shorter than 16 bytes is filled with zeros; longer than 32 uses 32.
  const aes_cbc::Cipher short_key(as_bytes("abc"));
  const aes_cbc::Cipher zero_filled(ByteVector({'a', 'b', 'c', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(aes_cbc::aes_cbc_encrypt(short_key, iv, as_bytes("x"), true),
            aes_cbc::aes_cbc_encrypt(zero_filled, iv, as_bytes("x"), true));
  const ByteVector k40(40, 9);
  const aes_cbc::Cipher long_key(k40), k32(ByteSpan(k40).first(32));
  EXPECT_EQ(aes_cbc::aes_cbc_encrypt(long_key, iv, as_bytes("x"), true),
            aes_cbc::aes_cbc_encrypt(k32, iv, as_bytes("x"), true));
}

}  // namespace
}  // namespace tavrel::crypt
