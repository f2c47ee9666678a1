// The digital-ID creation tool: the default identity read back from its file,
// every argument case with its text, serials that differ under one clock,
// and files that are written whole and only inside the root folder; and the
// trusted-certificates tool over certificate files and digital IDs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "automation/signing.h"
#include "automation_fixture.h"
#include "sign/pkcs12.h"
#include "sign/private_key.h"

namespace tavrel::automation {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// 2026-03-05 14:07:09 UTC.
constexpr std::int64_t kNow = 1772719629;

// A session whose root is its own folder and whose clock stands still, so relative paths land in
// `dir` and validity dates can be compared to the second.
struct Tool {
  TempDir dir;
  Automation a;
  Tool() {
    a.set_root(fs::canonical(dir.path));
    // Without the fixed clock, the expected dates would depend on the day of the run.
    a.session().set_clock([] { return kNow; });
  }
  // Gives the tool's answer object, or a JSON string with the error text when the call fails.
  json::Value create(std::string_view arguments) {
    return testing::call_value(a, "sign_id_create", testing::args(arguments));
  }
};

// A missing key and a value that is no string both give "(none)", so a comparison fails with
// readable text and no null pointer is followed.
std::string text_of(const json::Value& v, std::string_view key) {
  const std::string* s = v[key].as_string();
  return s ? *s : "(none)";
}

// The mask keeps the permission bits with set-user-ID, set-group-ID and sticky, and drops the file
// type that `st_mode` also holds. A file that cannot be read by `stat` gives 0, which matches none
// of the modes expected here.
unsigned mode_of(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Leaves out everything optional, checks the defaults in the answer, then opens the file and
// checks that it holds the same identity.
TEST(SignTools, DefaultIdentityReadBackFromItsFile) {
  Tool t;
  // The blanks around the name must be trimmed, and the folder ids does not exist yet, so the tool
  // has to create it.
  const json::Value result = t.create(R"({"name": "  Ann Example ", "password": "secret1", "path": "ids/ann.p12"})");
  ASSERT_TRUE(result.is_object()) << json::write(result);
  const fs::path path = fs::canonical(t.dir.path) / "ids" / "ann.p12";
  EXPECT_EQ(text_of(result, "path"), path.string());
  const json::Value& cert = result["certificate"];
  EXPECT_EQ(text_of(cert, "name"), "Ann Example");
  EXPECT_EQ(text_of(cert, "subject"), "CN=Ann Example");
  EXPECT_EQ(text_of(cert, "issuer"), "CN=Ann Example");
  EXPECT_EQ(text_of(cert, "key"), "RSA 2048-bit");
  EXPECT_EQ(cert["self_signed"], json::Value(true));
  EXPECT_TRUE(cert["email"].is_null());
  EXPECT_EQ(text_of(cert, "valid_from"), "2026.03.05 14:07:09 UTC");
  // Five years after the fixed clock, to the second: the default when no years are given.
  EXPECT_EQ(text_of(cert, "valid_to"), "2031.03.05 14:07:09 UTC");
  // 32 hexadecimal digits, a serial of 16 bytes.
  EXPECT_EQ(text_of(cert, "serial").size(), 32u);
  // A SHA-256 value has 32 bytes: 64 digits and 31 separators make 95 characters.
  EXPECT_EQ(text_of(cert, "sha256").size(), 95u);
  // The file holds a private key, so a new one may be read and written by its owner alone.
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_EQ(json::write(result).find("secret1"), std::string::npos);

  const auto file = sign::pkcs12::read_file(path);
  ASSERT_TRUE(file);
  const auto id = sign::pkcs12::open(*file, "secret1");
  ASSERT_TRUE(id) << id.error().display();
  // The certificate read from the file goes through the same JSON function as the answer, so one
  // comparison covers all its fields.
  EXPECT_EQ(signing::cert_json(id->certificate), cert);
  // The private key stored beside the certificate must be the one it was made for; otherwise
  // signatures made with it would not verify.
  EXPECT_EQ(id->key.public_key(), id->certificate.public_key);
  EXPECT_EQ(id->name, "Ann Example");
  // A self-signed certificate has no issuers to carry along.
  EXPECT_TRUE(id->chain.empty());
}

// What a call gives: the error, or the subject, key, years of validity and
// whether a file was written.
std::string outcome(Tool& t, std::string_view arguments) {
  // Looks at id.p12 whatever path the arguments name, so "written" means something only for calls
  // that use this name.
  const fs::path file = t.dir / "id.p12";
  // Removes what an earlier call left, so that `written` speaks of this call. Removing a file that
  // is not there is no error.
  fs::remove(file);
  const json::Value result = t.create(arguments);
  const bool written = fs::exists(file);
  // A string is the error text. " (written)" is added if a failed call left a file behind, which
  // no expected text contains.
  if (const std::string* error = result.as_string()) return *error + (written ? " (written)" : "");
  const json::Value& cert = result["certificate"];
  // Subtracts the first four characters of the two dates: 2031 - 2026 = 5. A date that is missing
  // reads "(none)", and `stoi` then throws and fails the test.
  const int years =
      std::stoi(text_of(cert, "valid_to").substr(0, 4)) - std::stoi(text_of(cert, "valid_from").substr(0, 4));
  return text_of(cert, "subject") + " | " + text_of(cert, "key") + " | " + std::to_string(years) +
         (written ? "" : " (not written)");
}

TEST(SignTools, Arguments) {
  Tool t;
  struct Case {
    // The inside of a JSON object without its braces; the loop adds them along with the required
    // arguments a case leaves out.
    const char* arguments;
    const char* expected;
  } cases[] = {
      {R"("key": "p256")", "CN=Ann | ECDSA P-256 | 5"},
      {R"("key": "p256", "password": "éééééé")", "CN=Ann | ECDSA P-256 | 5"},
      {R"("key": "p256", "name": " \u00a0 ")", "error: name must not be empty"},
      {R"("key": "p256", "password": "12345")", "error: the password must have at least 6 characters"},
      {R"("key": "p256", "password": "éé\u00a0é\n")", "error: the password must have at least 6 characters"},
      {R"("key": "RSA2048")", R"(error: unknown key "RSA2048" (rsa2048, rsa3072, rsa4096, p256))"},
      {R"("key": "p2\"56")", R"(error: unknown key "p2\"56" (rsa2048, rsa3072, rsa4096, p256))"},
      {R"("key": "p256", "years": 0)", "CN=Ann | ECDSA P-256 | 1"},
      {R"("key": "p256", "years": -3)", "CN=Ann | ECDSA P-256 | 1"},
      {R"("key": "p256", "years": 80)", "CN=Ann | ECDSA P-256 | 50"},
      {R"("key": "p256", "country": " de ")", "C=DE, CN=Ann | ECDSA P-256 | 5"},
      {R"("key": "p256", "country": "deu")", "CN=Ann | ECDSA P-256 | 5"},
      {R"("key": "p256", "country": "")", "CN=Ann | ECDSA P-256 | 5"},
      {R"("key": "p256", "unit": "Signing", "organization": "Acme", "email": "ann@example.com", "country": "za")",
       "C=ZA, O=Acme, OU=Signing, CN=Ann, E=ann@example.com | ECDSA P-256 | 5"},
      {R"("key": "p256", "name": 5)", "error: name must be a string"},
      {R"("key": "p256", "years": "5")", "error: years must be an integer"},
      {R"("key": "p256", "password": "123", "path": "../outside.p12")",
       "error: the password must have at least 6 characters"},
      {R"("key": "x", "country": 5)", R"(error: unknown key "x" (rsa2048, rsa3072, rsa4096, p256))"},
      {R"("key": "p256", "country": 5)", "error: country must be a string"},
  };
  for (const Case& c : cases) {
    std::string arguments = std::string("{") + c.arguments;
    for (const char* key : {"name", "password", "path"}) {
      // Looks for the quoted key in the text, so a case that gives its own name, password or path
      // keeps it.
      if (arguments.find(std::string("\"") + key + "\"") != std::string::npos) continue;
      // `key` is a plain pointer. Comparing it with a `std::string` compares the letters and not
      // the addresses.
      const std::string value = key == std::string("name")       ? "Ann"
                                : key == std::string("password") ? "secret1"
                                                                 : "id.p12";
      // Starts with a comma, so a case must give at least one argument of its own; each of them
      // gives the key.
      arguments += std::string(", \"") + key + "\": \"" + value + "\"";
    }
    EXPECT_EQ(outcome(t, arguments + "}"), c.expected) << arguments;
  }
  // The path starts inside the root but climbs out: sub/.. leads back to the root and the next ..
  // to its parent. The error repeats the path as it was given.
  EXPECT_EQ(outcome(t, R"({"name": "Ann", "password": "secret1", "key": "p256", "path": "sub/../../outside.p12"})"),
            "error: sub/../../outside.p12 is outside the allowed directory " + t.a.root()->string());
  // Looks where that path would have led, one folder above the root.
  EXPECT_FALSE(fs::exists(t.dir.path.parent_path() / "outside.p12"));
  for (const char* missing : {"name", "password", "path"}) {
    // Built anew in each round, so exactly one required argument is missing at a time.
    json::Object all{{"name", "Ann"}, {"password", "secret1"}, {"path", "id.p12"}};
    all.erase(missing);
    EXPECT_EQ(json::write(testing::call_value(t.a, "sign_id_create", json::Value(all))),
              json::write(json::Value(std::string("error: sign_id_create: missing argument ") + missing)));
  }
}

// A serial made from the name and the time alone would be the same in both certificates, and an
// issuer must not use one serial twice.
TEST(SignTools, OneNameTwiceUnderOneClock) {
  Tool t;
  const json::Value first = t.create(R"({"name": "Ann", "password": "secret1", "path": "a.p12", "key": "p256"})");
  const json::Value second = t.create(R"({"name": "Ann", "password": "secret1", "path": "b.p12", "key": "p256"})");
  // Confirms that both were made at the same moment; without this the differing serials could be
  // due to the clock.
  EXPECT_EQ(text_of(first["certificate"], "valid_from"), text_of(second["certificate"], "valid_from"));
  EXPECT_NE(text_of(first["certificate"], "serial"), text_of(second["certificate"], "serial"));
}

// Overwrites a file that has other contents and another mode, then checks contents, mode and
// folder.
TEST(SignTools, AnExistingFileIsReplacedWhole) {
  Tool t;
  const fs::path path = t.dir / "id.p12";
  // Contents that are no digital ID: the open below succeeds only if they have been replaced.
  testing::write_file(path, "old");
  ::chmod(path.c_str(), 0640);
  const json::Value result = t.create(R"({"name": "Ann", "password": "secret1", "path": "id.p12", "key": "p256"})");
  ASSERT_TRUE(result.is_object()) << json::write(result);
  const std::string bytes = testing::read_file(path);
  // The view borrows the characters of `bytes`, which therefore has to stay alive during the call.
  const auto id =
      sign::pkcs12::open(sign::ByteView(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), "secret1");
  ASSERT_TRUE(id) << id.error().display();
  EXPECT_EQ(id->certificate.fingerprint(), text_of(result["certificate"], "sha256"));
  // 0640 differs from the 0600 of a new file, so the two rules can be told apart.
  EXPECT_EQ(mode_of(path), 0640u) << "a replaced file keeps its permissions";
  // The folder began with id.p12 alone, so a second entry would be something the tool left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(t.dir.path), fs::directory_iterator()), 1) << "no temporary file left";
}

// --- The trusted certificates ---

// Files of certificates made here in one folder: three self-signed
// identities A, B and C, each certificate as PEM and DER, and C's digital
// ID with A (and C's own certificate again) as its chain.
struct TrustFiles {
  TempDir dir;
  Automation a;
  // Kept by letter, so that tests can compare an answer with the certificate a file was made from.
  std::map<std::string, sign::x509::Certificate> certs;
  TrustFiles() {
    a.set_root(fs::canonical(dir.path));
    // Filled in the order A, B, C; the digital ID below takes C's key by its index 2.
    std::vector<sign::keys::PrivateKey> keys;
    for (const std::string name : {"A", "B", "C"}) {
      auto key = sign::keys::PrivateKey::generate_p256();
      auto cert = sign::x509::Certificate::self_signed(sign::x509::Name::build("Cert " + name, "", "", "", ""), *key,
                                                       sign::der::Time{2024, 1, 1, 0, 0, 0}, 3, sign::Bytes{0x01});
      testing::write_file(dir / (name + ".pem"), sign::x509::to_pem(*cert));
      testing::write_file(dir / (name + ".der"), std::string(cert->der.begin(), cert->der.end()));
      certs.emplace(name, *cert);
      // Moved only after the certificate has been signed with it.
      keys.push_back(std::move(*key));
    }
    // Two PEM blocks in one file, A first; the trusted list is expected in the same order.
    testing::write_file(dir / "AB.pem", sign::x509::to_pem(certs.at("A")) + sign::x509::to_pem(certs.at("B")));
    // PEM text under a name that often stands for DER, to show that contents decide how a
    // certificate is read.
    testing::write_file(dir / "A.cer", sign::x509::to_pem(certs.at("A")));
    // Takes the key out of `keys`, which is not used afterwards. C's certificate is listed in its
    // own chain on purpose: adding the ID must still trust it once.
    const sign::pkcs12::DigitalId id{std::move(keys[2]), certs.at("C"), {certs.at("A"), certs.at("C")}, "C"};
    const auto p12 = sign::pkcs12::write(id, "secret1");
    // The same bytes under three names. The first two are opened as digital IDs, .PFX despite its
    // capitals; C.bin is read as a certificate file and fails.
    for (const std::string file : {"C.p12", "C.PFX", "C.bin"})
      testing::write_file(dir / file, std::string(p12->begin(), p12->end()));
    // One byte over the bound of trusted files.
    testing::write_file(dir / "big.pem", std::string((std::size_t{16} << 20) + 1, 'x'));
    // Exactly 16 MiB, which is still within the limit: this file must fail for holding no
    // certificate, while big.pem with one byte more fails for its size.
    testing::write_file(dir / "big.txt", std::string(std::size_t{16} << 20, 'x'));
  }
  // The names of the trusted list after the call, or its error.
  std::string trust(std::string_view arguments) {
    // An error comes back as its text and a success as names in brackets, such as "[Cert B,Cert
    // A]", so that a single string comparison covers both and also the order.
    const json::Value r = testing::call_value(a, "sign_trust", testing::args(arguments));
    if (const std::string* error = r.as_string()) return *error;
    std::string out = "[";
    if (const json::Array* list = r["trusted"].as_array())
      for (const json::Value& c : *list) out += (out.size() > 1 ? "," : "") + text_of(c, "name");
    return out + "]";
  }
};

// Each case starts with B trusted and makes one call. New certificates go to the end, one already
// trusted is not added again whichever format it comes in, and `clear` empties the list before the
// paths are added. A password of the wrong type matters only when a digital ID is among the paths.
TEST(SignTools, TrustedCertificates) {
  const struct {
    const char* name;
    std::string arguments;
    // A list in brackets, an error text without its "error: ", or "(missing)" or "(big)" for
    // errors that are worked out in the loop.
    std::string expected;
  } cases[] = {
      {"no arguments keep the list", "{}", "[Cert B]"},
      {"a PEM file", R"({"paths": ["A.pem"]})", "[Cert B,Cert A]"},
      {"a DER file already trusted", R"({"paths": ["B.der"]})", "[Cert B]"},
      {"one file twice", R"({"paths": ["A.pem", "A.der", "A.pem"]})", "[Cert B,Cert A]"},
      {"two certificates of one PEM file", R"({"clear": true, "paths": ["AB.pem"]})", "[Cert A,Cert B]"},
      {"PEM text in a .cer file", R"({"clear": true, "paths": ["A.cer"]})", "[Cert A]"},
      {"clear alone", R"({"clear": true})", "[]"},
      {"clear false", R"({"clear": false, "paths": ["C.der"]})", "[Cert B,Cert C]"},
      {"a digital ID: its own certificate, then its chain once", R"({"paths": ["C.p12"], "password": "secret1"})",
       "[Cert B,Cert C,Cert A]"},
      {"a digital ID named in capitals", R"({"clear": true, "paths": ["C.PFX"], "password": "secret1"})",
       "[Cert C,Cert A]"},
      {"a digital ID under another name", R"({"paths": ["C.bin"], "password": "secret1"})",
       "malformed data: truncated DER length"},
      {"a file of no certificate", R"({"paths": ["big.txt"]})",
       "malformed data: no certificate found (expected DER or PEM)"},
      {"a wrong password", R"({"paths": ["C.p12"], "password": "wrong1"})", "the password is incorrect"},
      {"a password that is no string", R"({"paths": ["C.p12"], "password": 7})", "password must be a string"},
      {"the password unread without a digital ID", R"({"paths": ["A.pem"], "password": 7})", "[Cert B,Cert A]"},
      {"a failing second path keeps nothing", R"({"paths": ["A.pem", "missing.pem"]})", "(missing)"},
      {"paths of a number", R"({"paths": ["A.pem", 3]})", "paths must be strings"},
      {"paths as one string", R"({"paths": "A.pem"})", "paths must be an array"},
      {"clear of another type", R"({"clear": "yes"})", "clear must be true or false"},
      {"a file over 16 MiB", R"({"paths": ["big.pem"]})", "(big)"},
      {"null values count as absent", R"({"clear": null, "paths": null, "password": null})", "[Cert B]"},
  };
  for (const auto& c : cases) {
    // New files and a new session for each case, so no trust is carried from one to the next.
    TrustFiles t;
    // One certificate is trusted beforehand; with an empty list, keeping it and clearing it would
    // look the same.
    ASSERT_EQ(t.trust(R"({"paths": ["B.pem"]})"), "[Cert B]");
    std::string expected = c.expected;
    const std::string root = fs::canonical(t.dir.path).string();
    // The text for a missing file is taken from a call with that path alone, so it need not be
    // spelled out here. That call fails too and leaves the list as it was.
    if (expected == "(missing)") expected = t.trust(R"({"paths": ["missing.pem"]})");
    if (expected == "(big)") expected = "error: " + root + "/big.pem: the file is larger than 16 MiB";
    // Adds the prefix to the plain error texts. Lists start with "[" and the two texts worked out
    // above already have it.
    if (expected.front() != '[' && !expected.starts_with("error: ")) expected = "error: " + expected;
    EXPECT_EQ(t.trust(c.arguments), expected) << c.name;
    // A failure leaves the list as it was.
    if (expected.starts_with("error:")) {
      // A call without arguments reads the list back. In the case of the failing second path this
      // shows that A.pem, read before the failure, was not kept.
      EXPECT_EQ(t.trust("{}"), "[Cert B]") << c.name;
    }
  }
  TrustFiles t;
  // The loop compared this error only with itself, so here it must at least name the file.
  EXPECT_NE(t.trust(R"({"paths": ["missing.pem"]})").find("missing.pem"), std::string::npos);
  // The answer describes each certificate as the signing tools do.
  const json::Value r = testing::call_value(t.a, "sign_trust", testing::args(R"({"paths": ["A.der"]})"));
  // The earlier failure trusted nothing, so A stands alone. Comparing the whole answer also shows
  // that it has no key besides "trusted".
  EXPECT_EQ(r, json::Value(json::Object{{"trusted", json::Array{signing::cert_json(t.certs.at("A"))}}}));
}

}  // namespace
}  // namespace tavrel::automation
