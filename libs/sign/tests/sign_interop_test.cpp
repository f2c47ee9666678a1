// Signed files judged by other verifiers: pdfsig and mutool validate the
// signature, qpdf reads the file cleanly, openssl verifies the CMS value over
// the byte ranges, and the input is a byte prefix of the output; on the
// real-world files, on a form with an empty signature field (also
// encrypted, opened with its user password), and after a second signing.
#include <gtest/gtest.h>

#include <mutex>

#include "corpus.h"
#include "sign_document_fixture.h"

namespace tavrel::sign::pdf {
namespace {

using cos::testing::capture;

// Without a field name the signer adds a new field, which the tests below expect to be called
// Signature1.
SignOptions options_for(std::optional<std::string> field) {
  SignOptions o;
  o.date = "D:20260301120000Z";
  o.field = std::move(field);
  o.reason = "Approved";
  o.show_name = o.show_date = o.show_labels = true;
  return o;
}

// The exit status comes first, so a caller can test for success with the prefix "0: " and still
// has the tool's output for the message.
std::string run(const std::vector<std::string>& args) {
  const auto r = capture(args, true);
  return r ? std::to_string(r->status) + ": " + r->out : "did not start";
}

// What the peers say about the newest signature of the file at `path`; an
// empty text when all of them accept it.
std::string peer_faults(const std::string& path, const testing::SignedFile& f, const testing::MadeId& id,
                        const testing::TempDir& dir, std::size_t signatures, const std::string& password = "") {
  // Complaints are collected rather than returned at the first one, so a single failure shows
  // which of the tools disagree.
  std::string faults;
  std::vector<std::string> pdfsig = {"pdfsig", "-nocert"};
  if (!password.empty()) pdfsig.insert(pdfsig.end(), {"-upw", password});
  pdfsig.push_back(path);
  const std::string listed = run(pdfsig);
  std::size_t valid = 0;
  // Counts every occurrence, because pdfsig reports on each signature in the file and not just the
  // newest.
  for (std::size_t at = listed.find("Signature is Valid."); at != std::string::npos;
       at = listed.find("Signature is Valid.", at + 1))
    ++valid;
  // The count must match exactly: after a second signing both must be valid, so an update that
  // broke the first one is caught here.
  if (valid != signatures || listed.find("ETSI.CAdES.detached") == std::string::npos ||
      listed.find("Total document signed") == std::string::npos)
    faults += "pdfsig: " + listed + "\n";

  std::vector<std::string> qpdf = {"qpdf"};
  if (!password.empty()) qpdf.push_back("--password=" + password);
  qpdf.insert(qpdf.end(), {"--check", path});
  // A nonzero status also covers files that qpdf can read but warns about, so the output has to be
  // free of warnings.
  if (const auto checked = capture(qpdf, true); !checked || checked->status != 0)
    faults += "qpdf: " + (checked ? checked->out : "did not start") + "\n";

  // mutool is asked only about files that open without a password.
  if (password.empty()) {
    const std::string told = run({"mutool", "sign", "-v", path});
    if (told.find("The document is unchanged since signing.") == std::string::npos) faults += "mutool: " + told + "\n";
  }

  const std::string contents = testing::write(dir, "contents.der", f.contents);
  const std::string ranges = testing::write(dir, "ranges.bin", testing::signed_ranges(f));
  const std::string cert = testing::write(dir, "cert.pem", testing::view(id.cert_pem));
  // The certificate is self-signed, so it is passed as its own trust anchor, and "-purpose any"
  // drops the demand for a mail-signing certificate. "-binary" keeps openssl from translating line
  // ends, which would change the digest of the ranges.
  const std::string verified = run({testing::openssl_path(), "cms", "-verify", "-binary", "-purpose", "any", "-inform",
                                    "DER", "-in", contents, "-content", ranges, "-CAfile", cert, "-out", "/dev/null"});
  if (!verified.starts_with("0: ")) faults += "openssl cms: " + verified + "\n";
  return faults;
}

// Signs the file's bytes, writes the result and has the peers judge it; the
// signed bytes.
cos::SharedBuffer sign_and_judge(const cos::SharedBuffer& source, const testing::MadeId& id,
                                 const std::optional<std::string>& field, const std::string& expected_field,
                                 std::size_t signatures, const std::string& password = "") {
  // A directory for each call keeps the fixed file names apart when several threads sign at once.
  const testing::TempDir dir;
  const cos::Document doc = testing::must_open(source, password.empty() ? std::nullopt : std::optional(password));
  auto bytes = sign(doc, id.id, options_for(field));
  if (!bytes) {
    // Records the failure and returns null, so a caller that goes on to use the bytes has to test
    // them first.
    ADD_FAILURE() << bytes.error().display();
    return nullptr;
  }
  EXPECT_TRUE(std::equal(source->begin(), source->end(), (*bytes)->begin())) << "the input is no byte prefix";
  const std::string path = testing::write(dir, "signed.pdf", (*bytes)->span());
  const testing::SignedFile f =
      testing::read_signed(*bytes, expected_field, password.empty() ? std::nullopt : std::optional(password));
  // The caller states how many signatures the file should hold by now, including those already in
  // the source.
  EXPECT_EQ(peer_faults(path, f, id, dir, signatures, password), "");
  // Returned so that a later signing can build on this result.
  return *bytes;
}

TEST(SignInterop, PeersAcceptOurSignatures) {
  std::vector<std::filesystem::path> files;
  for (const auto& file : cos::testing::corpus_files("qpdf"))
    if (file.filename().string().starts_with("good")) files.push_back(file);
  // With no matching files the loop would do nothing and the test would pass without having judged
  // any signature.
  ASSERT_FALSE(files.empty());
  const char* kinds[] = {"RSA-2048", "P-256"};
  // made_id() fills a static map without a lock. Once both kinds are in it, the threads only look
  // them up.
  for (const char* kind : kinds) testing::made_id(kind);  // made before the threads start
  std::mutex failures;
  // Each file is signed with both kinds: i / 2 picks the file and i % 2 the key, so i = 5 is the
  // third file with P-256.
  testing::four_at_a_time(files.size() * 2, [&](std::size_t i) {
    const auto& file = files[i / 2];
    const testing::MadeId& id = testing::made_id(kinds[i % 2]);
    SCOPED_TRACE(file.filename().string() + " " + kinds[i % 2]);
    auto mapped = cos::map_file(file.string());
    ASSERT_TRUE(mapped);
    sign_and_judge(*mapped, id, std::nullopt, "Signature1", 1);
  });
}

TEST(SignInterop, AFormSignedTwice) {
  for (const char* kind : {"RSA-2048", "P-256"}) {
    SCOPED_TRACE(kind);
    const testing::MadeId& id = testing::made_id(kind);
    const cos::Document form = testing::open_file(testing::form_bodies());
    // Starts from the form's own bytes and fills its empty field; the result is the source of the
    // next signing.
    const cos::SharedBuffer once = sign_and_judge(form.source(), id, "Approval", "Approval", 1);
    ASSERT_TRUE(once);
    // No field is named this time, so Signature1 is added beside Approval, and the peers must find
    // two valid signatures.
    sign_and_judge(once, id, std::nullopt, "Signature1", 2);
  }
}

TEST(SignInterop, AnEncryptedFormOpenedWithItsUserPassword) {
  const testing::TempDir dir;
  const cos::Document form = testing::open_file(testing::form_bodies());
  const std::string plain = testing::write(dir, "form.pdf", form.source()->span());
  const std::string locked = (dir / "locked.pdf").string();
  // The file is encrypted by qpdf and not by this library, so reading another writer's encryption
  // is tested too. Form filling stays allowed, while annotating and other changes do not.
  const auto encrypted = capture({"qpdf", "--encrypt", "u1u1u1", "o1o1o1", "256", "--form=y", "--annotate=n",
                                  "--modify-other=n", "--", plain, locked},
                                 true);
  ASSERT_TRUE(encrypted && encrypted->status == 0) << (encrypted ? encrypted->out : "");
  const cos::SharedBuffer source = cos::testing::read_file(locked);
  const testing::MadeId& id = testing::made_id("P-256");
  // Filling the existing field needs only the form permission, so the user password is enough.
  sign_and_judge(source, id, "Approval", "Approval", 1, "u1u1u1");

  // Opened again from the same locked bytes, with the same password, to try the two things that
  // its permissions refuse.
  const cos::Document doc = testing::must_open(source, "u1u1u1");
  EXPECT_EQ(sign(doc, id.id, options_for(std::nullopt)).error().display(),
            "the document's security settings don't allow adding new signature fields; open it with the permissions "
            "password, or sign an existing signature field");
  // The field exists, so it is certifying alone that is refused here.
  SignOptions certify = options_for("Approval");
  certify.certify = true;
  EXPECT_EQ(sign(doc, id.id, certify).error().display(),
            "the document's security settings don't allow certifying it; open it with the permissions password, or "
            "sign an existing signature field");
}

}  // namespace
}  // namespace tavrel::sign::pdf
