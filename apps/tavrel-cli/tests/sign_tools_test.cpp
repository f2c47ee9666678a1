// The signing tools run by the program: a new digital ID agrees with what
// openssl reads from the file written, and a script that signs with it
// leaves a file that pdfsig accepts as the session's document.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "cli_fixture.h"

namespace tavrel::cli {
namespace {

using cos::testing::capture;
using testing::run_cli;
using testing::TempDir;

std::string text_of(const json::Value& v, std::string_view key) {
  const std::string* s = v[key].as_string();
  return s ? *s : "(none)";
}

// The value after "{label}=" on the first line of openssl's answer.
std::string after(const std::string& out, std::string_view label) {
  const std::size_t at = out.find(label);
  if (at == std::string::npos) return "(missing)";
  const std::size_t start = at + label.size();
  return out.substr(start, out.find('\n', start) - start);
}

TEST(SignTools, CreatedIdentityAgreesWithOpenssl) {
  const TempDir dir;
  const std::filesystem::path root = std::filesystem::canonical((dir / "x").parent_path());
  const auto r = run_cli({"run", "sign_id_create", "name=  Ann Example ", "password=secret1", "path=ids/ann.p12",
                          "--root", root.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.find("secret1"), std::string::npos);
  EXPECT_EQ(r.err.find("secret1"), std::string::npos);
  const auto parsed = json::parse(r.out);
  ASSERT_TRUE(parsed) << r.out;
  const json::Value& cert = (*parsed)["certificate"];
  const std::filesystem::path file = root / "ids" / "ann.p12";
  EXPECT_EQ(text_of(*parsed, "path"), file.string());
  EXPECT_EQ(text_of(cert, "name"), "Ann Example");
  EXPECT_EQ(text_of(cert, "subject"), "CN=Ann Example");
  EXPECT_EQ(text_of(cert, "issuer"), "CN=Ann Example");
  EXPECT_EQ(text_of(cert, "key"), "RSA 2048-bit");
  EXPECT_EQ(cert["self_signed"], json::Value(true));
  const std::string from = text_of(cert, "valid_from");
  const std::string to = text_of(cert, "valid_to");
  ASSERT_EQ(from.size(), 23u);
  EXPECT_EQ(std::stoi(to.substr(0, 4)), std::stoi(from.substr(0, 4)) + 5);
  EXPECT_EQ(to.substr(4), from.substr(4));

  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  const auto certs = capture({"openssl", "pkcs12", "-in", file.string(), "-nokeys", "-passin", "pass:secret1"});
  ASSERT_TRUE(certs && certs->status == 0);
  EXPECT_NE(certs->out.find("friendlyName: Ann Example"), std::string::npos) << certs->out;
  const std::string pem = (dir / "cert.pem").string();
  testing::write_file(pem, certs->out.substr(certs->out.find("-----BEGIN CERTIFICATE-----")));
  const auto shown = capture({"openssl", "x509", "-in", pem, "-noout", "-serial", "-fingerprint", "-sha256"});
  ASSERT_TRUE(shown && shown->status == 0);
  std::string fingerprint = after(shown->out, "Fingerprint=");
  std::replace(fingerprint.begin(), fingerprint.end(), ':', ' ');
  EXPECT_EQ(text_of(cert, "sha256"), fingerprint);
  EXPECT_EQ(text_of(cert, "serial"), after(shown->out, "serial="));
  EXPECT_EQ(text_of(cert, "serial").size(), 32u) << "16 bytes";
}

TEST(SignTools, AScriptSignsADocument) {
  const TempDir dir;
  const std::filesystem::path root = std::filesystem::canonical((dir / "x").parent_path());
  testing::write_file(root / "F.pdf", testing::pages_pdf({"[0 0 612 792]"}));
  const std::string password = "pw-" + std::to_string(getpid());
  testing::write_file(root / "s.json", R"([
    {"tool": "sign_id_create", "args": {"name": "Ann Example", "password": ")" +
                                           password +
                                           R"(", "path": "ann.p12", "key": "p256"}},
    {"tool": "doc_open", "args": {"path": "F.pdf"}},
    {"tool": "doc_set_info", "args": {"doc": 1, "key": "Title", "value": "Signed"}},
    {"tool": "sign_document", "args": {"doc": 1, "id": "ann.p12", "password": ")" +
                                           password + R"(", "page": 1, "rect": [100, 100, 300, 160], "out": "out.pdf"}},
    {"tool": "doc_list", "args": {}},
    {"tool": "edit_undo", "args": {"doc": 1}}])");
  const auto r = run_cli({"run", "--root", root.string(), "--script", (root / "s.json").string()});
  EXPECT_EQ(r.err, "tavrel-cli: step 6 (edit_undo): nothing to undo\n");
  EXPECT_EQ(r.out.find(password), std::string::npos);
  const std::filesystem::path out = root / "out.pdf";
  EXPECT_NE(r.out.find("\"bytes\": " + std::to_string(std::filesystem::file_size(out)) + ",\n  \"path\": \"" +
                       out.string() + "\",\n  \"signature\": {"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\"summary\": \"Signature validity is unknown\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"dirty\": false,\n      \"doc\": 1,\n      \"editable\": true,\n      "
                       "\"encrypted\": false,\n      \"name\": \"out.pdf\""),
            std::string::npos)
      << r.out;
  const auto checked = capture({"pdfsig", "-nocert", out.string()});
  ASSERT_TRUE(checked);
  EXPECT_NE(checked->out.find("Signature is Valid."), std::string::npos) << checked->out;
  EXPECT_NE(checked->out.find("Total document signed"), std::string::npos) << checked->out;
  EXPECT_TRUE(testing::qpdf_check(out));
}

}  // namespace
}  // namespace tavrel::cli
