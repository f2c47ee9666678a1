// Encrypted files read as qpdf reads them: files that qpdf encrypts at each
// level open with the same passwords and decrypt to the objects of qpdf's
// own decrypted copy; so does every encrypted file of the corpus.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "corpus.h"
#include "cos/document.h"
#include "crypt/security.h"
#include "graph.h"
#include "test_file.h"

namespace tavrel::cos {
namespace {

namespace fs = std::filesystem;

bool have_qpdf() {
  const auto v = testing::capture({"qpdf", "--version"});
  return v && v->status == 0;
}

// A small unencrypted file with the kinds of strings and streams that
// encryption treats differently.
std::string plain_file() {
  testing::TestFile f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 6 0 R >>");
  f.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  f.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [7 0 R] >>");
  f.stream(4, "BT /F1 12 Tf 10 10 Td (Hello) Tj ET");
  f.object(5, "<< /Title (Plain title) /Producer <FEFF00E90020004100420043> >>");
  f.stream(6, "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>", "/Type /Metadata /Subtype /XML");
  f.object(7, "<< /Type /Annot /Subtype /Text /Rect [10 10 20 20] /Contents (Note \\(1\\)) /NM <00FF10> >>");
  f.xref_table("/Size 8 /Root 1 0 R /Info 5 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
  return f.text();
}

std::optional<Document> open_path(const fs::path& path, std::optional<std::string> password) {
  auto d = Document::open_with_stream_limit(testing::read_file(path), std::move(password), Document::kDefaultStreamLimit);
  if (!d) return std::nullopt;
  return std::move(*d);
}

// Our decryption compared with qpdf's decrypted copy of the same file.
std::string differs_from_qpdf(const fs::path& encrypted, const std::string& password, const Document& ours,
                              const fs::path& scratch) {
  const auto r = testing::capture({"qpdf", "--password=" + password, "--decrypt", "--stream-data=preserve",
                                   encrypted.string(), scratch.string()});
  if (!r || (r->status != 0 && r->status != 3)) return "qpdf could not decrypt";
  const auto theirs = open_path(scratch, std::nullopt);
  if (!theirs) return "qpdf's decrypted copy does not open";
  return testing::first_difference(ours, *theirs);
}

struct Level {
  const char* name;
  std::vector<std::string> args;
  std::int64_t r;
};

const Level kLevels[] = {{"RC4 40", {"40"}, 2},
                         {"RC4 128", {"128", "--use-aes=n"}, 3},
                         {"AES 128", {"128", "--use-aes=y"}, 4},
                         {"AES 256", {"256"}, 6}};

TEST(QpdfCrypt, FilesQpdfEncryptsOpenAndDecryptAlike) {
  if (!have_qpdf()) GTEST_SKIP() << "qpdf is not installed";
  testing::TempDir dir;
  const fs::path plain = dir / "plain.pdf";
  testing::write_file(plain, plain_file());
  for (const Level& level : kLevels) {
    SCOPED_TRACE(level.name);
    const fs::path enc = dir / "enc.pdf";
    std::vector<std::string> args = {"qpdf", "--allow-weak-crypto", "--encrypt", "view", "master"};
    args.insert(args.end(), level.args.begin(), level.args.end());
    args.insert(args.end(), {"--", plain.string(), enc.string()});
    const auto made = testing::capture(args);
    ASSERT_TRUE(made && made->status == 0);
    const SharedBuffer bytes = testing::read_file(enc);

    for (auto [password, as_user] : {std::pair{"view", true}, {"master", false}}) {
      auto d = Document::open_with_password(bytes, password);
      ASSERT_TRUE(d.has_value()) << password << ": " << d.error().display();
      EXPECT_EQ(d->handlers()[0]->dict().r, level.r);
      EXPECT_EQ(d->handlers()[0]->opened_as_user(), as_user);
      EXPECT_EQ(differs_from_qpdf(enc, password, *d, dir / "dec.pdf"), "") << password;
      const SharedObject info = d->resolve(*d->trailer().get("Info"));
      EXPECT_EQ(info->as_dict()->get("Title")->as_string()->bytes, "Plain title");
    }
    EXPECT_EQ(Document::open_with_password(bytes, "nothing").error().display(), "the password is incorrect");
    EXPECT_EQ(Document::open(bytes).error().display(), "the document is protected by a password");
  }
}

TEST(QpdfCrypt, NonAsciiRevision6Password) {
  if (!have_qpdf()) GTEST_SKIP() << "qpdf is not installed";
  testing::TempDir dir;
  const fs::path plain = dir / "plain.pdf", enc = dir / "enc.pdf";
  testing::write_file(plain, plain_file());
  const std::string composed = "Gr\xC3\xBC\xC3\x9F" "e";       // Grüße, precomposed
  const std::string decomposed = "Gru\xCC\x88\xC3\x9F" "e";    // u and a combining diaeresis
  const std::string owner = "\xCE\xA9mega \xE6\x97\xA5\xE6\x9C\xAC";  // Ωmega 日本
  const auto made = testing::capture({"qpdf", "--encrypt", composed, owner, "256", "--", plain.string(), enc.string()});
  ASSERT_TRUE(made && made->status == 0);
  const SharedBuffer bytes = testing::read_file(enc);
  for (const std::string& typed : {composed, decomposed}) {
    auto d = Document::open_with_password(bytes, typed);
    ASSERT_TRUE(d.has_value()) << d.error().display();
    EXPECT_TRUE(d->handlers()[0]->opened_as_user());
    EXPECT_EQ(differs_from_qpdf(enc, composed, *d, dir / "dec.pdf"), "");
  }
  auto d = Document::open_with_password(bytes, owner);
  ASSERT_TRUE(d.has_value()) << d.error().display();
  EXPECT_FALSE(d->handlers()[0]->opened_as_user());
  EXPECT_FALSE(Document::open_with_password(bytes, "Grusse").has_value());
}

// The passwords a corpus file's name carries: "U=view", "O=master".
std::optional<std::string> named_password(std::string_view name, char which) {
  if (name.ends_with(".pdf")) name.remove_suffix(4);
  const std::string key = std::string(1, which) + "=";
  for (std::size_t at = 0; at < name.size();) {
    std::size_t end = name.find(',', at);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(at, end - at);
    if (part.starts_with(key)) return std::string(part.substr(2));
    at = end + 1;
  }
  return std::nullopt;
}

// qpdf's verdict on a password: "user", "owner", "wrong" or "clear".
std::string qpdf_verdict(const fs::path& path, const std::string& password) {
  const auto r = testing::capture({"qpdf", "--password=" + password, "--show-encryption", path.string()});
  if (!r) return "no qpdf";
  if (r->out.find("File is not encrypted") != std::string::npos) return "clear";
  if (r->out.find("Supplied password is owner password") != std::string::npos) return "owner";
  if (r->out.find("Supplied password is user password") != std::string::npos) return "user";
  return "wrong";
}

TEST(QpdfCrypt, EveryEncryptedCorpusFileOpensAsQpdfOpensIt) {
  const auto files = testing::corpus_files("qpdf");
  if (files.empty() || !have_qpdf()) GTEST_SKIP() << "no corpus or no qpdf";
  testing::TempDir dir;
  std::atomic<std::size_t> next{0};
  std::atomic<int> encrypted{0}, opened{0};
  std::mutex mutex;
  std::vector<std::string> failures;
  testing::run_in_parallel([&] {
    for (std::size_t i; (i = next++) < files.size();) {
      const fs::path& path = files[i];
      const std::string name = path.filename().string();
      const SharedBuffer bytes = testing::read_file(path);
      const auto plain = Document::open(bytes);
      const bool protected_file =
          plain ? plain->handlers()[0] != nullptr : plain.error().kind() == CosError::Kind::PasswordRequired;
      if (!protected_file) continue;
      ++encrypted;
      std::vector<std::string> problems;
      for (const auto& password : {named_password(name, 'U'), named_password(name, 'O'), std::optional<std::string>("")}) {
        if (!password) continue;
        const auto d = Document::open_with_password(bytes, *password);
        const std::string verdict = qpdf_verdict(path, *password);
        const std::string ours = !d ? (d.error().kind() == CosError::Kind::WrongPassword ? "wrong" : d.error().display())
                                 : d->handlers()[0]->opened_as_user() ? "user" : "owner";
        if (ours != verdict) {
          problems.push_back(fmt::format("password \"{}\": ours {}, qpdf {}", *password, ours, verdict));
          continue;
        }
        if (!d) continue;
        ++opened;
        const std::string diff = differs_from_qpdf(path, *password, *d, dir / (std::to_string(i) + ".pdf"));
        if (!diff.empty()) problems.push_back(fmt::format("password \"{}\": {}", *password, diff));
      }
      std::lock_guard lock(mutex);
      for (const auto& p : problems) failures.push_back(name + ": " + p);
    }
  });
  std::printf("%d encrypted files, %d openings compared with qpdf\n", encrypted.load(), opened.load());
  EXPECT_GT(encrypted.load(), 30);
  for (const auto& f : failures) ADD_FAILURE() << f;
}

}  // namespace
}  // namespace tavrel::cos
