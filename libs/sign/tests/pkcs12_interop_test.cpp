// Digital-ID files made by `openssl pkcs12 -export` open in every form with
// their key, certificate, chain and name, under every encryption openssl
// offers; a wrong password is told from a damaged file. Iteration counts past
// the limit are refused before any derivation, binary files may end in a
// white-space byte, and files are read only up to their limit.
#include <sys/stat.h>

#include <chrono>

#include "pkcs12_fixture.h"

namespace tavrel::sign::pkcs12 {
namespace {

using testing::openssl;
using testing::TempDir;

std::string text(ByteView bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

// Keys, certificates and a chain made by openssl once for all the tests.
struct Material {
  TempDir dir;
  std::string chain = (dir / "chain.pem").string();
  std::vector<Bytes> chain_der;
  struct Key {
    const char* name;
    std::string key;
    std::string cert;
    Bytes spki;
    Bytes cert_der;
  };
  std::vector<Key> keys;

  Material() {
    std::string chain_text;
    for (const char* ca : {"Chain One", "Chain Two"}) {
      const std::string pem = (dir / (std::string(ca) + ".pem")).string();
      openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
               (dir / (std::string(ca) + ".key")).string(), "-subj", std::string("/CN=") + ca, "-days", "30", "-out",
               pem});
      chain_text += text(testing::read_file(pem));
      chain_der.push_back(testing::bytes_of(openssl({"x509", "-in", pem, "-outform", "DER"})));
    }
    cos::testing::write_file(chain, chain_text);
    const std::pair<const char*, std::vector<std::string>> kinds[] = {
        {"RSA-2048", {"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048"}},
        {"P-384", {"-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-384"}},
    };
    for (const auto& [name, options] : kinds) {
      Key k{name, (dir / (std::string(name) + ".key")).string(), (dir / (std::string(name) + ".pem")).string(), {}, {}};
      std::vector<std::string> genpkey = {"genpkey"};
      genpkey.insert(genpkey.end(), options.begin(), options.end());
      genpkey.insert(genpkey.end(), {"-out", k.key});
      openssl(genpkey);
      openssl({"req", "-x509", "-new", "-key", k.key, "-subj", std::string("/CN=") + name + " Signer", "-days", "30",
               "-out", k.cert});
      k.spki = testing::bytes_of(openssl({"pkey", "-in", k.key, "-pubout", "-outform", "DER"}));
      k.cert_der = testing::bytes_of(openssl({"x509", "-in", k.cert, "-outform", "DER"}));
      keys.push_back(std::move(k));
    }
  }

  // `openssl pkcs12 -export` of the key, its certificate and the chain.
  Bytes exported(const Key& k, const std::vector<std::string>& options, const std::string& name) const {
    const std::string out = (dir / (name + ".p12")).string();
    std::vector<std::string> args = {"pkcs12",   "-export",      "-inkey", k.key,   "-in",
                                     k.cert,     "-certfile",    chain,    "-name", "Ann Example",
                                     "-passout", "pass:secret1", "-out",   out};
    args.insert(args.end(), options.begin(), options.end());
    openssl(args);
    return testing::read_file(out);
  }
};

const Material& material() {
  static const Material m;
  return m;
}

std::string pem(ByteView der) {
  const std::string b64 = platform::base64_encode(text(der));
  std::string out = "-----BEGIN PKCS12-----\n";
  for (std::size_t at = 0; at < b64.size(); at += 64) out += b64.substr(at, 64) + "\n";
  return out + "-----END PKCS12-----\n";
}

struct Variant {
  const char* name;
  std::vector<std::string> options;
};
const Variant kVariants[] = {
    {"defaults", {}},
    {"legacy", {"-legacy"}},
    {"2-key Triple DES key", {"-keypbe", "PBE-SHA1-2DES"}},
    {"128-bit RC2 certificates", {"-certpbe", "PBE-SHA1-RC2-128", "-legacy"}},
    {"SHA-512 MAC of one iteration", {"-macalg", "sha512", "-nomaciter"}},
    {"no MAC", {"-nomac"}},
    {"10 iterations", {"-iter", "10"}},
};

TEST(Pkcs12Interop, OpensslFilesOpenInEveryForm) {
  const Material& m = material();
  for (const Material::Key& k : m.keys) {
    for (const Variant& v : kVariants) {
      SCOPED_TRACE(std::string(k.name) + ", " + v.name);
      const Bytes file = m.exported(k, v.options, std::string(k.name) + v.name);
      const std::string forms[] = {text(file), platform::base64_encode(text(file)), pem(file)};
      for (const std::string& form : forms) {
        const auto id = open(testing::view(form), "secret1");
        ASSERT_TRUE(id) << id.error().display();
        EXPECT_EQ(id->key.public_key().spki(), k.spki);
        EXPECT_EQ(id->certificate.der, k.cert_der);
        ASSERT_EQ(id->chain.size(), 2u);
        EXPECT_EQ(id->chain[0].der, m.chain_der[0]);
        EXPECT_EQ(id->chain[1].der, m.chain_der[1]);
        EXPECT_EQ(id->name, "Ann Example");
        const auto wrong = open(testing::view(form), "secret2");
        ASSERT_FALSE(wrong);
        EXPECT_EQ(wrong.error().kind(), SignError::Kind::BadPassword) << wrong.error().display();
      }
    }
  }
}

// The fastest of three openings, in milliseconds, and the result.
std::pair<double, std::string> timed_open(const Bytes& file) {
  double best = 1e9;
  std::string result;
  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const auto id = open(file, "secret1");
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    result = id ? "opened" : id.error().display();
  }
  return {best, result};
}

TEST(Pkcs12Interop, CountsPastTheLimitAreRefusedAtOnce) {
  const Material& m = material();
  const Bytes big = der::uint(testing::unhex("80000000"));
  const char* refused = "not supported: PKCS #12 iteration count 2147483648 (more than 10000000)";
  // The MacData's count.
  const Bytes mac_count = testing::rebuild(m.exported(m.keys[1], {}, "mac"), {2, 2}, big);
  // The PBKDF2 count of the shrouded key in a file without MAC (whose
  // certificates are not encrypted): PFX, authSafe, [0], OCTET STRING, the
  // second ContentInfo, [0], OCTET STRING, SafeContents, SafeBag, [0],
  // EncryptedPrivateKeyInfo, AlgorithmIdentifier, PBES2 parameters, PBKDF2,
  // its parameters, the count.
  const Bytes pbkdf2_count = testing::rebuild(m.exported(m.keys[1], {"-nomac"}, "nomac"),
                                              {1, 1, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 1, 0, 1, 1}, big);
  for (const Bytes* file : {&mac_count, &pbkdf2_count}) {
    const auto [ms, result] = timed_open(*file);
    EXPECT_EQ(result, refused);
    EXPECT_LT(ms, 50.0);
  }
}

TEST(Pkcs12Interop, BinaryFilesEndingInWhiteSpaceBytes) {
  const Material& m = material();
  const Bytes file = m.exported(m.keys[1], {"-iter", "10"}, "iter10");
  ASSERT_EQ(file.back(), 0x0A) << "a MAC count of 10 ends the file";
  Bytes with_lf = file;
  with_lf.push_back('\n');
  for (const Bytes* f : {&file, static_cast<const Bytes*>(&with_lf)}) {
    const auto id = open(*f, "secret1");
    EXPECT_TRUE(id) << id.error().display();
  }
}

TEST(Pkcs12Interop, FilesAreReadUpToTheirLimit) {
  const TempDir dir;
  const std::string at_limit = (dir / "at-limit.p12").string();
  const std::string past_limit = (dir / "past-limit.p12").string();
  cos::testing::write_file(at_limit, std::string(kMaxFileSize, 'A'));
  cos::testing::write_file(past_limit, std::string(kMaxFileSize + 1, 'A'));
  // What is not a regular file is refused before a byte is read: a FIFO
  // that no one writes to does not hold the reader.
  const std::string fifo = (dir / "fifo.p12").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = (dir / ".").string();
  struct Case {
    std::string path;
    std::string expected;
  } cases[] = {
      {at_limit, "16777216 bytes"},
      {past_limit, "the digital ID file is larger than 16 MiB"},
      {"/dev/zero", "/dev/zero is not a regular file"},
      {fifo, fifo + " is not a regular file"},
      {folder, folder + " is not a regular file"},
      {(dir / "missing.p12").string(), "cannot open " + (dir / "missing.p12").string() + ": No such file or directory"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(testing::outcome(read_file(c.path), [](const Bytes& b) { return std::to_string(b.size()) + " bytes"; }),
              c.expected)
        << c.path;
}

}  // namespace
}  // namespace tavrel::sign::pkcs12
