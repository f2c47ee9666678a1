// Deterministic ECDSA: the test vectors of RFC 6979 (A.2.5, P-256 with
// SHA-256; A.2.6, P-384 with SHA-384) reproduce r and s exactly. With other
// digests the nonce's HMAC stays SHA-256 for P-256 and SHA-384 for P-384;
// those rows were computed by a separate implementation of the same rules.
#include <gtest/gtest.h>

#include "sign/private_key.h"
#include "sign_test.h"

namespace tavrel::sign::keys {
namespace {

using testing::unhex;

// The key of the scalar `x` on the curve named by `curve`.
PrivateKey key(std::string_view curve, std::string_view x) {
  return testing::must(PrivateKey::from_pkcs8(testing::ec_pkcs8(unhex(x), curve)));
}

TEST(Rfc6979, TestVectorsReproduceRAndS) {
  const PrivateKey p256 = key(testing::kP256, "C9AFA9D845BA75166B5C215767B1D6934E50C3DB36E89B127B8A622B120F6721");
  const PrivateKey p384 = key(testing::kP384,
                              "6B9D3DAD2E1B8C1C05B19875B6659F4DE23C3B667BF297BA9AA47740787137D8"
                              "96D5724E4C70A825F872C9EA60D2EDF5");
  // The public keys of the vectors: the scalars were read as meant.
  EXPECT_EQ(testing::hex(p256.public_key().get<PublicKey::P256>()->point),
            "0460fed4ba255a9d31c961eb74c6356d68c049b8923b61fa6ce669622e60f29fb6"
            "7903fe1008b8bc99a41ae9e95628bc64f2f1b20c2d7e9f5177a3c294d4462299");
  EXPECT_EQ(testing::hex(p384.public_key().get<PublicKey::P384>()->point),
            "04ec3a4e415b4e19a4568618029f427fa5da9a8bc4ae92e02e06aae5286b300c64def8f0ea9055866064a254515480bc13"
            "8015d9b72d7d57244ea8ef9ac0c621896708a59367f9dfb9f54ca84b3f1c9db1288b231c3ae0d4fe7344fd2533264720");
  struct Case {
    const char* name;
    const PrivateKey* key;
    DigestAlg digest;
    std::string message;
    std::string r;
    std::string s;
  } cases[] = {
      {"A.2.5 SHA-256 sample", &p256, DigestAlg::Sha256, "sample",
       "EFD48B2AACB6A8FD1140DD9CD45E81D69D2C877B56AAF991C34D0EA84EAF3716",
       "F7CB1C942D657C41D436C7A1B6E29F65F3E900DBB9AFF4064DC4AB2F843ACDA8"},
      {"A.2.5 SHA-256 test", &p256, DigestAlg::Sha256, "test",
       "F1ABB023518351CD71D881567B1EA663ED3EFCF6C5132B354F28D3B0B7D38367",
       "019F4113742A2B14BD25926B49C649155F267E60D3814B4C0CC84250E46F0083"},
      {"A.2.6 SHA-384 sample", &p384, DigestAlg::Sha384, "sample",
       "94EDBB92A5ECB8AAD4736E56C691916B3F88140666CE9FA73D64C4EA95AD133C81A648152E44ACF96E36DD1E80FABE46",
       "99EF4AEB15F178CEA1FE40DB2603138F130E740A19624526203B6351D0A3A94FA329C145786E679E7B82C71A38628AC8"},
      {"A.2.6 SHA-384 test", &p384, DigestAlg::Sha384, "test",
       "8203B63D3C853E8D77227FB377BCF7B7B772E97892A80F36AB775D509D7A5FEB0542A7F0812998DA8F1DD3CA3CF023DB",
       "DDD0760448D42D8A43AF45AF836FCE4DE8BE06B485E9B61B827C2F13173923E06A739F040649A667BF3B828246BAA5A5"},
      // SHA-512 cut to 256 bits; the nonce from HMAC-SHA-256.
      {"P-256 SHA-512 sample", &p256, DigestAlg::Sha512, "sample",
       "962705D612647B04822C6060F31270F4B4CD703F6BA8FC1308C2A562EE600FC0",
       "AF713DC0B1A1423422198A0EDBCE3B096F25C8E47D80988880FF472E579AB61F"},
      // SHA-256 shorter than the order, used whole; the nonce from HMAC-SHA-384.
      {"P-384 SHA-256 sample", &p384, DigestAlg::Sha256, "sample",
       "E454A531A5674FD24DBF9503F732782C50E93EF0FD188A6FE41AF1F30C9451330FF226D61E89CB0B11E62FDC501E76A4",
       "6243D35650CBA065F0A4001AD0CA4EF03160665E9237815C1BB2A576150446E5622228984B84F41827DB839B6BE132AD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto signature = c.key->sign(c.digest, testing::view(c.message));
    ASSERT_TRUE(signature) << signature.error().display();
    EXPECT_EQ(testing::hex(*signature), testing::hex(der::seq({der::uint(unhex(c.r)), der::uint(unhex(c.s))})));
  }
}

}  // namespace
}  // namespace tavrel::sign::keys
