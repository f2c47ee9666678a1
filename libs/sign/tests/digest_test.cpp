// The twelve digests against the openssl program, streaming over slices,
// and the exact identifier lookup.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "sign/digest.h"
#include "sign_test.h"

namespace tavrel::sign::keys {
namespace {

using testing::hex;
using testing::view;

// One row for each algorithm: the name our code reports, the option that selects it in openssl
// dgst, and the digest size in bytes.
struct Expected {
  const char* name;
  const char* openssl_flag;
  std::size_t size;
};
// In the order of DigestAlg.
constexpr Expected kTable[] = {
    {"SHA-1", "-sha1", 20},
    {"SHA-224", "-sha224", 28},
    {"SHA-256", "-sha256", 32},
    {"SHA-384", "-sha384", 48},
    {"SHA-512", "-sha512", 64},
    {"SHA-512/224", "-sha512-224", 28},
    {"SHA-512/256", "-sha512-256", 32},
    {"SHA3-224", "-sha3-224", 28},
    {"SHA3-256", "-sha3-256", 32},
    {"SHA3-384", "-sha3-384", 48},
    {"SHA3-512", "-sha3-512", 64},
    {"RIPEMD-160", "-ripemd160", 20},
};

// The order matters beyond this test: AgreesWithOpenssl pairs rows and algorithms by index, so a
// swapped row would be checked against another algorithm's output. The size is asserted first
// because the loop indexes both lists.
TEST(Digest, TwelveAlgorithmsInOrder) {
  ASSERT_EQ(DigestAlg::all().size(), std::size(kTable));
  for (std::size_t i = 0; i < std::size(kTable); ++i) {
    const DigestAlg alg = DigestAlg::all()[i];
    EXPECT_EQ(alg.value(), i);
    EXPECT_EQ(alg.name(), kTable[i].name);
    EXPECT_EQ(alg.size(), kTable[i].size);
    // The round trip also shows that no two algorithms share an identifier, as the lookup could
    // return only one of them.
    EXPECT_EQ(DigestAlg::from_oid(alg.oid()), alg);
  }
}

// The openssl program runs once per algorithm over all three files. With -r it prints one line per
// file, digest first and path second, in the order of the arguments.
TEST(Digest, AgreesWithOpenssl) {
  Bytes random(1 << 20);
  std::mt19937 rng(7);
  for (auto& b : random) b = static_cast<std::uint8_t>(rng());
  const testing::TempDir dir;
  const Bytes abc = {'a', 'b', 'c'};
  const std::vector<Bytes> inputs = {{}, abc, random};
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < inputs.size(); ++i)
    paths.push_back(testing::write(dir, "input" + std::to_string(i), inputs[i]));
  for (std::size_t a = 0; a < std::size(kTable); ++a) {
    const DigestAlg alg = DigestAlg::all()[a];
    std::vector<std::string> args = {"dgst", kTable[a].openssl_flag, "-r"};
    args.insert(args.end(), paths.begin(), paths.end());
    std::istringstream lines(testing::openssl(args));
    for (const Bytes& input : inputs) {
      std::string peer;
      std::string path;
      // The path is read only to step over it; results are matched to inputs by position.
      lines >> peer >> path;
      const Bytes ours = alg.digest({input});
      EXPECT_EQ(hex(ours), peer) << alg.name() << " of " << input.size() << " bytes";
      EXPECT_EQ(ours.size(), alg.size());
      // In three uneven slices, as the signed ranges of a file are given.
      const ByteView whole(input);
      // The cuts never cross, even on tiny input: 3 bytes give cuts at 1 and 3, so slices of 1, 2
      // and 0 bytes, and empty input gives three empty slices.
      const std::size_t cut1 = input.size() / 3;
      const std::size_t cut2 = input.size() - input.size() / 5;
      EXPECT_EQ(alg.digest({whole.first(cut1), whole.subspan(cut1, cut2 - cut1), whole.subspan(cut2)}), ours)
          << alg.name();
    }
  }
}

// Only the joined bytes count, not where the slices begin and end. No slices, two empty ones and
// an empty text must all give the digest of the empty message.
TEST(Digest, SlicesJoinAndEmptyLists) {
  for (const DigestAlg alg : DigestAlg::all()) {
    EXPECT_EQ(alg.digest({view("ab"), view("c")}), alg.digest({view("abc")})) << alg.name();
    const Bytes empty = alg.digest(std::span<const ByteView>());
    EXPECT_EQ(alg.digest({ByteView(), ByteView()}), empty) << alg.name();
    EXPECT_EQ(alg.digest({view("")}), empty) << alg.name();
  }
  // SHA-512/224 has initial values of its own: not a cut SHA-512.
  EXPECT_EQ(hex(DigestAlg(DigestAlg::Sha512_224).digest({view("abc")})),
            "4634270f707b6a54daae7530460842e20e37ed265ceee9a43e8924aa");
}

// The whole text has to match. SHA-256's identifier is a prefix of SHA3-512's, so a prefix
// comparison would confuse the two; an extra arc, a trailing blank or a leading zero is refused as
// well.
TEST(Digest, FromOidMatchesExactly) {
  struct Case {
    const char* oid;
    std::optional<DigestAlg> expected;
  } cases[] = {
      {"2.16.840.1.101.3.4.2.10", DigestAlg::Sha3_512},
      {"2.16.840.1.101.3.4.2.1", DigestAlg::Sha256},
      {"1.3.14.3.2.26", DigestAlg::Sha1},
      {"1.3.36.3.2.1", DigestAlg::Ripemd160},
      {"2.16.840.1.101.3.4.2.1.1", std::nullopt},
      {"2.16.840.1.101.3.4.2.1 ", std::nullopt},
      {"2.16.840.1.101.3.4.2.01", std::nullopt},
      {"", std::nullopt},
      {"1.2.840.113549.2.5", std::nullopt},       // MD5
      {"2.16.840.1.101.3.4.2.11", std::nullopt},  // SHAKE128
  };
  for (const Case& c : cases) EXPECT_EQ(DigestAlg::from_oid(c.oid), c.expected) << c.oid;
}

}  // namespace
}  // namespace tavrel::sign::keys
