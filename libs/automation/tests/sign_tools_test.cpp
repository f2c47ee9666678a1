// The digital-ID creation tool: the default identity read back from its file,
// every argument case with its text, serials that differ under one clock,
// and files that are written whole and only inside the root folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "automation/signing.h"
#include "automation_fixture.h"
#include "sign/pkcs12.h"

namespace tavrel::automation {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// 2026-03-05 14:07:09 UTC.
constexpr std::int64_t kNow = 1772719629;

struct Tool {
  TempDir dir;
  Automation a;
  Tool() {
    a.set_root(fs::canonical(dir.path));
    a.session().set_clock([] { return kNow; });
  }
  json::Value create(std::string_view arguments) {
    return testing::call_value(a, "sign_id_create", testing::args(arguments));
  }
};

std::string text_of(const json::Value& v, std::string_view key) {
  const std::string* s = v[key].as_string();
  return s ? *s : "(none)";
}

unsigned mode_of(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(SignTools, DefaultIdentityReadBackFromItsFile) {
  Tool t;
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
  EXPECT_EQ(text_of(cert, "valid_to"), "2031.03.05 14:07:09 UTC");
  EXPECT_EQ(text_of(cert, "serial").size(), 32u);
  EXPECT_EQ(text_of(cert, "sha256").size(), 95u);
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_EQ(json::write(result).find("secret1"), std::string::npos);

  const auto file = sign::pkcs12::read_file(path);
  ASSERT_TRUE(file);
  const auto id = sign::pkcs12::open(*file, "secret1");
  ASSERT_TRUE(id) << id.error().display();
  EXPECT_EQ(signing::cert_json(id->certificate), cert);
  EXPECT_EQ(id->key.public_key(), id->certificate.public_key);
  EXPECT_EQ(id->name, "Ann Example");
  EXPECT_TRUE(id->chain.empty());
}

// What a call gives: the error, or the subject, key, years of validity and
// whether a file was written.
std::string outcome(Tool& t, std::string_view arguments) {
  const fs::path file = t.dir / "id.p12";
  fs::remove(file);
  const json::Value result = t.create(arguments);
  const bool written = fs::exists(file);
  if (const std::string* error = result.as_string()) return *error + (written ? " (written)" : "");
  const json::Value& cert = result["certificate"];
  const int years =
      std::stoi(text_of(cert, "valid_to").substr(0, 4)) - std::stoi(text_of(cert, "valid_from").substr(0, 4));
  return text_of(cert, "subject") + " | " + text_of(cert, "key") + " | " + std::to_string(years) +
         (written ? "" : " (not written)");
}

TEST(SignTools, Arguments) {
  Tool t;
  struct Case {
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
      if (arguments.find(std::string("\"") + key + "\"") != std::string::npos) continue;
      const std::string value = key == std::string("name")       ? "Ann"
                                : key == std::string("password") ? "secret1"
                                                                 : "id.p12";
      arguments += std::string(", \"") + key + "\": \"" + value + "\"";
    }
    EXPECT_EQ(outcome(t, arguments + "}"), c.expected) << arguments;
  }
  EXPECT_EQ(outcome(t, R"({"name": "Ann", "password": "secret1", "key": "p256", "path": "sub/../../outside.p12"})"),
            "error: sub/../../outside.p12 is outside the allowed directory " + t.a.root()->string());
  EXPECT_FALSE(fs::exists(t.dir.path.parent_path() / "outside.p12"));
  for (const char* missing : {"name", "password", "path"}) {
    json::Object all{{"name", "Ann"}, {"password", "secret1"}, {"path", "id.p12"}};
    all.erase(missing);
    EXPECT_EQ(json::write(testing::call_value(t.a, "sign_id_create", json::Value(all))),
              json::write(json::Value(std::string("error: sign_id_create: missing argument ") + missing)));
  }
}

TEST(SignTools, OneNameTwiceUnderOneClock) {
  Tool t;
  const json::Value first = t.create(R"({"name": "Ann", "password": "secret1", "path": "a.p12", "key": "p256"})");
  const json::Value second = t.create(R"({"name": "Ann", "password": "secret1", "path": "b.p12", "key": "p256"})");
  EXPECT_EQ(text_of(first["certificate"], "valid_from"), text_of(second["certificate"], "valid_from"));
  EXPECT_NE(text_of(first["certificate"], "serial"), text_of(second["certificate"], "serial"));
}

TEST(SignTools, AnExistingFileIsReplacedWhole) {
  Tool t;
  const fs::path path = t.dir / "id.p12";
  testing::write_file(path, "old");
  ::chmod(path.c_str(), 0640);
  const json::Value result = t.create(R"({"name": "Ann", "password": "secret1", "path": "id.p12", "key": "p256"})");
  ASSERT_TRUE(result.is_object()) << json::write(result);
  const std::string bytes = testing::read_file(path);
  const auto id =
      sign::pkcs12::open(sign::ByteView(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), "secret1");
  ASSERT_TRUE(id) << id.error().display();
  EXPECT_EQ(id->certificate.fingerprint(), text_of(result["certificate"], "sha256"));
  EXPECT_EQ(mode_of(path), 0640u) << "a replaced file keeps its permissions";
  EXPECT_EQ(std::distance(fs::directory_iterator(t.dir.path), fs::directory_iterator()), 1) << "no temporary file left";
}

}  // namespace
}  // namespace tavrel::automation
