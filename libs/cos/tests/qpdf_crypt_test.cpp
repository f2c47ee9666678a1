// Encrypted files read and written as qpdf reads them: files that qpdf
// encrypts at each level open with the same passwords and decrypt to the
// objects of qpdf's own decrypted copy, and files we encrypt or update open
// in qpdf with our passwords and decrypt there to what we wrote; so does
// every encrypted file of the corpus, read and rewritten.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <sstream>

#include "corpus.h"
#include "cos/document.h"
#include "cos/writer.h"
#include "crypt/security.h"
#include "crypt_file.h"
#include "filters/filters.h"
#include "graph.h"
#include "test_file.h"

namespace tavrel::cos {
namespace {

namespace fs = std::filesystem;

// True only when the program starts and exits with 0. Tests that need qpdf call this first and
// skip, so a machine without it reports skipped tests, not failures.
bool have_qpdf() {
  const auto v = testing::capture({"qpdf", "--version"});
  return v && v->status == 0;
}

// A small unencrypted file with the kinds of strings and streams that
// encryption treats differently.
std::string plain_file() {
  // Strings come as a plain literal, a literal with escaped parentheses, UTF-16 with a byte order
  // mark and raw hex bytes. Object 4 is an ordinary stream, while object 6 is marked /Type
  // /Metadata, the one kind that encryption may be told to leave readable. Tests search saved
  // files for "Plain title" and "<x:xmpmeta", so keep both texts if this file changes.
  testing::TestFile f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 6 0 R >>");
  f.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  f.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [7 0 R] >>");
  f.stream(4, "BT /F1 12 Tf 10 10 Td (Hello) Tj ET");
  f.object(5, "<< /Title (Plain title) /Producer <FEFF00E90020004100420043> >>");
  f.stream(6, "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>", "/Type /Metadata /Subtype /XML");
  f.object(7, "<< /Type /Annot /Subtype /Text /Rect [10 10 20 20] /Contents (Note \\(1\\)) /NM <00FF10> >>");
  f.xref_table(
      "/Size 8 /Root 1 0 R /Info 5 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
  return f.text();
}

// With no password the file is opened without one, as a decrypted copy needs. The reason for a
// failed open is dropped: callers learn only that there is no document.
std::optional<Document> open_path(const fs::path& path, std::optional<std::string> password) {
  auto d =
      Document::open_with_stream_limit(testing::read_file(path), std::move(password), Document::kDefaultStreamLimit);
  if (!d) return std::nullopt;
  return std::move(*d);
}

// Our decryption compared with qpdf's decrypted copy of the same file.
std::string differs_from_qpdf(const fs::path& encrypted, const std::string& password, const Document& ours,
                              const fs::path& scratch) {
  // --stream-data=preserve keeps qpdf from recompressing streams, so that the stored data can be
  // compared too. Exit status 3 means that qpdf succeeded with warnings, which damaged corpus
  // files may well cause, so it counts as decrypted. An empty result means no difference.
  // `scratch` is overwritten, so calls that run at the same time need different paths.
  const auto r = testing::capture(
      {"qpdf", "--password=" + password, "--decrypt", "--stream-data=preserve", encrypted.string(), scratch.string()});
  if (!r || (r->status != 0 && r->status != 3)) return "qpdf could not decrypt";
  const auto theirs = open_path(scratch, std::nullopt);
  if (!theirs) return "qpdf's decrypted copy does not open";
  return testing::first_difference(ours, *theirs);
}

// What qpdf says of a file's encryption when given a password.
struct QpdfEncryption {
  // Holds "no qpdf" instead when the program could not be run; the numbers then stay 0.
  std::string verdict;  // "user", "owner", "wrong" or "clear"
  std::int64_t r = 0;
  std::int64_t p = 0;
  std::size_t key_bits = 0;
};

QpdfEncryption qpdf_encryption(const fs::path& path, const std::string& password) {
  QpdfEncryption e{"no qpdf"};
  const auto run =
      testing::capture({"qpdf", "--password=" + password, "--show-encryption", "--show-encryption-key", path.string()});
  if (!run) return e;
  const std::string& out = run->out;
  // The order decides the verdict. A password that serves as both owner and user is reported as
  // "owner", because that phrase is looked for first. "wrong" is what remains when none of the
  // three phrases appears, so any other failure of qpdf lands there too.
  e.verdict = out.find("File is not encrypted") != std::string::npos                 ? "clear"
              : out.find("Supplied password is owner password") != std::string::npos ? "owner"
              : out.find("Supplied password is user password") != std::string::npos  ? "user"
                                                                                     : "wrong";
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("R = "))
      e.r = std::stoll(line.substr(4));
    else if (line.starts_with("P = "))
      e.p = std::stoll(line.substr(4));
    else if (line.starts_with("Encryption key = "))
      e.key_bits = (line.size() - 17) * 4;
  }
  return e;
}

// qpdf --check's exit status.
int qpdf_check(const fs::path& path, const std::string& password) {
  // -1 says that qpdf did not run at all, so it cannot be taken for the 0 of a file without errors
  // or warnings.
  const auto r = testing::capture({"qpdf", "--password=" + password, "--check", path.string()});
  return r ? r->status : -1;
}

fs::path save(const fs::path& path, const CosResult<Buffer>& out) {
  // EXPECT and not ASSERT, since gtest's fatal assertions return without a value and this function
  // returns a path. The error is read only when the check fails. After a failed save nothing is
  // written, but the path is still returned.
  EXPECT_TRUE(out.has_value()) << out.error().display();
  if (out) testing::write_file(path, std::string_view(reinterpret_cast<const char*>(out->data()), out->size()));
  return path;
}

// Copies the bytes, so the result may outlive a temporary string passed in.
SharedBuffer buffer(const std::string& text) { return std::make_shared<const Buffer>(text.begin(), text.end()); }

// One encryption strength described from both sides: `args` follow the two passwords on qpdf's
// command line, `level` asks our writer for the same thing, and `r` and `key_bits` are what either
// result must report.
struct Level {
  const char* name;
  std::vector<std::string> args;  // qpdf's
  std::int64_t r;
  crypt::EncryptLevel level;  // ours
  std::size_t key_bits;
};

// Tests below pick entries by position, kLevels[1] for RC4 128 and kLevels[3] for AES 256, so a
// new level belongs at the end.
const Level kLevels[] = {{"RC4 40", {"40"}, 2, crypt::EncryptLevel::Rc4_40, 40},
                         {"RC4 128", {"128", "--use-aes=n"}, 3, crypt::EncryptLevel::Rc4_128, 128},
                         {"AES 128", {"128", "--use-aes=y"}, 4, crypt::EncryptLevel::Aes_128, 128},
                         {"AES 256", {"256"}, 6, crypt::EncryptLevel::Aes_256, 256}};

// A copy of the plain file that qpdf encrypted at `level` with the user
// password "view" and the owner password "master".
fs::path qpdf_encrypted(const testing::TempDir& dir, const Level& level) {
  // Both names are fixed, so a second call with the same directory replaces the earlier files;
  // callers that loop over levels read or use enc.pdf before the next round.
  const fs::path plain = dir / "plain.pdf", enc = dir / "enc.pdf";
  testing::write_file(plain, plain_file());
  // qpdf can refuse to write RC4 files unless weak encryption is allowed explicitly. The two
  // passwords must come straight after --encrypt, user first, then the options of the level, and
  // "--" closes that group before the file names.
  std::vector<std::string> args = {"qpdf", "--allow-weak-crypto", "--encrypt", "view", "master"};
  args.insert(args.end(), level.args.begin(), level.args.end());
  args.insert(args.end(), {"--", plain.string(), enc.string()});
  const auto made = testing::capture(args);
  EXPECT_TRUE(made && made->status == 0);
  return enc;
}

TEST(QpdfCrypt, FilesQpdfEncryptsOpenAndDecryptAlike) {
  if (!have_qpdf()) GTEST_SKIP() << "qpdf is not installed";
  testing::TempDir dir;
  for (const Level& level : kLevels) {
    SCOPED_TRACE(level.name);
    const fs::path enc = qpdf_encrypted(dir, level);
    const SharedBuffer bytes = testing::read_file(enc);

    // The same bytes are opened once with each password. Both must lead to the same objects, and
    // only the handler's opened_as_user() tells the two apart.
    for (auto [password, as_user] : {std::pair{"view", true}, {"master", false}}) {
      auto d = Document::open_with_password(bytes, password);
      ASSERT_TRUE(d.has_value()) << password << ": " << d.error().display();
      EXPECT_EQ(d->handlers()[0]->dict().r, level.r);
      EXPECT_EQ(d->handlers()[0]->opened_as_user(), as_user);
      EXPECT_EQ(differs_from_qpdf(enc, password, *d, dir / "dec.pdf"), "") << password;
      const SharedObject info = d->resolve(*d->trailer().get("Info"));
      EXPECT_EQ(info->as_dict()->get("Title")->as_string()->bytes, "Plain title");
    }
    // A password that does not fit and a missing password are separate errors, so a caller can
    // tell when to ask for one and when to ask again.
    EXPECT_EQ(Document::open_with_password(bytes, "nothing").error().display(), "the password is incorrect");
    EXPECT_EQ(Document::open(bytes).error().display(), "the document is protected by a password");
  }
}

// Revision 6 normalises a password before using it, so two Unicode spellings of the same text must
// open the same file: "u" followed by CC 88 becomes the single character C3 BC.
TEST(QpdfCrypt, NonAsciiRevision6Password) {
  if (!have_qpdf()) GTEST_SKIP() << "qpdf is not installed";
  testing::TempDir dir;
  const fs::path plain = dir / "plain.pdf", enc = dir / "enc.pdf";
  testing::write_file(plain, plain_file());
  // The literal is split before "e" because a hex escape takes every hex digit that follows:
  // unsplit, \x9Fe would be read as one value too large for a char.
  const std::string composed =
      "Gr\xC3\xBC\xC3\x9F"
      "e";  // Grüße, precomposed
  const std::string decomposed =
      "Gru\xCC\x88\xC3\x9F"
      "e";                                                            // u and a combining diaeresis
  const std::string owner = "\xCE\xA9mega \xE6\x97\xA5\xE6\x9C\xAC";  // Ωmega 日本
  const auto made = testing::capture({"qpdf", "--encrypt", composed, owner, "256", "--", plain.string(), enc.string()});
  ASSERT_TRUE(made && made->status == 0);
  const SharedBuffer bytes = testing::read_file(enc);
  for (const std::string& typed : {composed, decomposed}) {
    auto d = Document::open_with_password(bytes, typed);
    ASSERT_TRUE(d.has_value()) << d.error().display();
    EXPECT_TRUE(d->handlers()[0]->opened_as_user());
    // qpdf gets the composed spelling in both rounds, the one the file was made with, so the
    // comparison does not rest on how qpdf treats the other spelling.
    EXPECT_EQ(differs_from_qpdf(enc, composed, *d, dir / "dec.pdf"), "");
  }
  auto d = Document::open_with_password(bytes, owner);
  ASSERT_TRUE(d.has_value()) << d.error().display();
  EXPECT_FALSE(d->handlers()[0]->opened_as_user());
  // Normalising joins a letter with its accent but does not drop accents or turn ß into ss, so
  // this plain spelling has to be refused.
  EXPECT_FALSE(Document::open_with_password(bytes, "Grusse").has_value());

  // And the other way: qpdf opens what we encrypt with these passwords.
  Document ours = Document::open(buffer(plain_file())).value();
  ours.set_encryption(testing::request(crypt::EncryptLevel::Aes_256, composed, owner));
  const fs::path mine = save(dir / "ours.pdf", writer::write_full(ours, {}));
  EXPECT_EQ(qpdf_check(mine, composed), 0);
  EXPECT_EQ(qpdf_encryption(mine, composed).verdict, "user");
  EXPECT_EQ(qpdf_encryption(mine, owner).verdict, "owner");
  EXPECT_EQ(qpdf_encryption(mine, "Grusse").verdict, "wrong");
  EXPECT_TRUE(Document::open_with_password(testing::read_file(mine), decomposed).has_value());
}

TEST(QpdfCrypt, FilesWeEncryptPassQpdfAtEachLevel) {
  if (!have_qpdf()) GTEST_SKIP() << "qpdf is not installed";
  testing::TempDir dir;
  const Document plain = Document::open(buffer(plain_file())).value();
  // Printing and extraction for accessibility: bits 3 and 10.
  const std::int32_t asked = 0x4 | 0x200;
  // The high bits and bits 7 and 8 are reserved and always set in /P, which gives 0xFFFFF2C4 here.
  // The cast to 32 bits comes before widening so that the value is -3388, the signed number qpdf
  // prints, and not 4294963908.
  const std::int64_t expected_p = static_cast<std::int32_t>(0xFFFFF0C0u | 0x204u);
  // Each level plain with encrypted metadata, and compact with metadata in
  // the clear (which the RC4 levels ignore).
  for (const Level& level : kLevels) {
    for (const auto& [compact, metadata] : {std::pair{false, true}, {true, false}}) {
      SCOPED_TRACE(fmt::format("{}{}{}", level.name, compact ? ", compact" : "", metadata ? "" : ", clear metadata"));
      // Encryption is set on a clone, so `plain` stays the unencrypted reference that every result
      // is compared with.
      Document d = plain.clone();
      crypt::EncryptionRequest request = testing::request(level.level, "view", "master");
      request.permissions = asked;
      request.encrypt_metadata = metadata;
      d.set_encryption(request);
      const writer::WriteOptions options{.compact = compact};
      // A change of encryption makes the incremental save a full rewrite.
      const auto out = writer::write_incremental(d, options);
      // Byte equality also requires that two saves of one document agree in their encrypted
      // strings and streams: if a save drew fresh random values each time, this would fail at the
      // AES levels.
      EXPECT_EQ(out, writer::write_full(d, options));
      const fs::path enc = save(dir / "ours.pdf", out);
      EXPECT_EQ(qpdf_check(enc, "view"), 0);
      for (auto [password, verdict] : {std::pair{"view", "user"}, {"master", "owner"}, {"wrong", "wrong"}}) {
        const QpdfEncryption e = qpdf_encryption(enc, password);
        EXPECT_EQ(e.verdict, verdict) << password;
        // A refused password gives no key, so there is no key length to check and no decrypted
        // copy to compare.
        if (e.verdict == "wrong") continue;
        EXPECT_EQ(e.r, level.r);
        EXPECT_EQ(e.p, expected_p);
        EXPECT_EQ(e.key_bits, level.key_bits);
        EXPECT_EQ(differs_from_qpdf(enc, password, plain, dir / "dec.pdf"), "") << password;
      }
      // Metadata stays readable in the file only when asked, and only at the AES levels.
      const std::string text(out->begin(), out->end());
      // With `metadata` false the XMP text must show at revisions 4 and 6 and stay hidden at 2 and
      // 3; with `metadata` true it must be hidden at all four.
      EXPECT_EQ(text.find("<x:xmpmeta") != std::string::npos, !metadata && level.r >= 4);
      EXPECT_EQ(text.find("Plain title"), std::string::npos);
      const SharedBuffer bytes = testing::read_file(enc);
      for (auto [password, as_user] : {std::pair{"view", true}, {"master", false}}) {
        auto back = Document::open_with_password(bytes, password);
        ASSERT_TRUE(back.has_value()) << back.error().display();
        EXPECT_EQ(back->handlers()[0]->opened_as_user(), as_user);
        EXPECT_EQ(testing::first_difference(plain, *back), "");
      }
    }
  }
}

TEST(QpdfCrypt, IncrementalSaveKeepsEncryptionAndId) {
  if (!have_qpdf()) GTEST_SKIP() << "qpdf is not installed";
  testing::TempDir dir;
  const std::string title = "Changed (title)";
  for (const Level& level : kLevels) {
    SCOPED_TRACE(level.name);
    const SharedBuffer bytes = testing::read_file(qpdf_encrypted(dir, level));
    // Opened with the user password alone: the update reuses the file's existing key, so the owner
    // password is not needed to write it.
    Document d = Document::open_with_password(bytes, "view").value();
    // These are copies taken before the update, so the later comparisons are with the values as
    // they were read.
    const Object encrypt = *d.trailer().get("Encrypt");
    const Object id = *d.trailer().get("ID");
    const ObjRef info = *d.trailer().reference("Info");
    ASSERT_TRUE(d.update_dict(info.num, info.gen, [&](Dict& i) { i.set("Title", Object::string(title)); }));
    const auto out = writer::write_incremental(d, {.mod_date = "D:20240101000000Z"});
    ASSERT_TRUE(out.has_value());
    // Must stop the test before the next line: std::equal reads as many bytes from `out` as the
    // source has, and would run past the end of a shorter result.
    ASSERT_GT(out->size(), bytes->size());
    EXPECT_TRUE(std::equal(bytes->begin(), bytes->end(), out->begin()));
    const std::string appended(out->begin() + static_cast<std::ptrdiff_t>(bytes->size()), out->end());
    EXPECT_EQ(appended.find("Changed"), std::string::npos);  // the new title is encrypted

    const fs::path path = save(dir / "updated.pdf", out);
    EXPECT_EQ(qpdf_check(path, "view"), 0);
    const QpdfEncryption e = qpdf_encryption(path, "view");
    EXPECT_EQ(e.verdict, "user");
    EXPECT_EQ(e.r, level.r);
    auto back = Document::open_with_password(testing::read_file(path), "view");
    ASSERT_TRUE(back.has_value()) << back.error().display();
    // The old objects remain as they were in the front of the file, so the key must not change.
    // /Encrypt has to stay the same, and so does /ID, whose first string goes into the key up to
    // revision 4. The whole array is compared, second string included.
    EXPECT_EQ(*back->trailer().get("Encrypt"), encrypt);
    EXPECT_EQ(*back->trailer().get("ID"), id);
    EXPECT_EQ(back->get(info)->as_dict()->get("Title")->as_string()->bytes, title);
    EXPECT_EQ(differs_from_qpdf(path, "view", *back, dir / "dec.pdf"), "");
  }
}

// A damaged encrypted file: one content stream that its writer left in the
// clear, and a trailer without /ID (the key made without one). The stream
// reads as stored, and the rewrite encrypts both streams once with the
// file's key under an /ID that keeps that key, so qpdf checks it clean.
TEST(QpdfCrypt, ClearStreamsAndAMissingIdRewriteToFilesQpdfChecksClean) {
  if (!have_qpdf()) GTEST_SKIP() << "qpdf is not installed";
  testing::TempDir dir;
  const std::string sealed = "BT /F1 12 Tf 10 10 Td (Sealed) Tj ET", clear = "BT /F1 12 Tf 10 40 Td (Clear) Tj ET";
  const auto flate = [](std::string_view text) {
    const Buffer packed = filters::encode_flate(filters::as_bytes(text));
    return std::string(packed.begin(), packed.end());
  };
  // A stream that fails to decode yields a text that matches neither expected content, so the
  // comparison fails with a readable message and the test goes on.
  const auto decoded = [](const Document& d, std::uint32_t num) {
    const auto data = d.get(num)->as_stream()->decoded();
    return data ? std::string(data->begin(), data->end()) : "(undecodable)";
  };
  // One level whose key depends on /ID and one whose key does not, since the missing /ID matters
  // only to the first.
  for (const Level& level : {kLevels[1], kLevels[3]}) {
    SCOPED_TRACE(level.name);
    testing::EncryptedFile e(testing::request(level.level, "", "owner"));
    // Replaces the handler with one made from an empty identifier, to match the trailer below.
    // With any other identifier the RC4 key derived on opening would differ and object 4 would not
    // decrypt.
    e.handler = crypt::create(testing::request(level.level, "", "owner"), {});
    testing::TestFile f;
    f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    f.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    f.object(3,
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents [4 0 R 5 0 R] /Resources << /Font << /F1 "
             "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>");
    // The number given to e.data() must be the stream's own object number, because RC4 mixes it
    // into the key of each object. Compression comes before encryption, as a reader undoes them in
    // the opposite order.
    f.stream(4, e.data(4, flate(sealed)), "/Filter /FlateDecode");
    f.stream(5, flate(clear), "/Filter /FlateDecode");
    // Written as it is: strings in the encryption dictionary are never encrypted, as they are
    // needed to find the key.
    f.object(6, e.encrypt_dict());
    f.xref_table("/Size 7 /Root 1 0 R /Encrypt 6 0 R");
    // No password is passed. The user password is empty, and such a file opens without one.
    const Document d = Document::open(buffer(f.text())).value();
    EXPECT_EQ(decoded(d, 4), sealed);
    EXPECT_EQ(decoded(d, 5), clear);

    const fs::path path = save(dir / "rewritten.pdf", writer::write_full(d, {}));
    const auto checked = testing::capture({"qpdf", "--check", path.string()}, true);
    ASSERT_TRUE(checked);
    // Only 0 will do here: warnings make qpdf exit with 3. The output is shown on failure to tell
    // which object it complained about.
    EXPECT_EQ(checked->status, 0) << checked->out;
    const Document back = Document::open(testing::read_file(path)).value();
    const Object* ids = back.trailer().get("ID");
    ASSERT_TRUE(ids && ids->as_array() && ids->as_array()->size() == 2) << back.trailer().size();
    const Array& id = *ids->as_array();
    // RC4 keys are made with the first /ID string: still none; AES-256 keys
    // are not, and the file gets an identifier of its own.
    EXPECT_EQ(id[0].as_string()->bytes.size(), level.r >= 5 ? 16u : 0u);
    // The pages and streams are found by following references from the root, so the check does not
    // depend on the writer keeping object numbers 4 and 5.
    const SharedObject pages = back.resolve(*back.get(*back.root())->as_dict()->get("Pages"));
    const SharedObject page = back.resolve(pages->as_dict()->get("Kids")->as_array()->front());
    const Array& contents = *page->as_dict()->get("Contents")->as_array();
    EXPECT_EQ(decoded(back, contents[0].as_ref()->num), sealed);
    EXPECT_EQ(decoded(back, contents[1].as_ref()->num), clear);
  }
}

// A stream left in the clear reads as stored whatever it inflates to: the
// look ahead stops early on a long one.
TEST(QpdfCrypt, ClearStreamsOfAnyLengthReadAsStored) {
  // 200 lines of 36 bytes, 7200 bytes in all, though the repetition makes the compressed stream
  // very short.
  const std::string long_text = [] {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "BT /F1 12 Tf 10 40 Td (Clear) Tj ET\n";
    return text;
  }();
  for (const std::string& clear : {std::string("BT (Clear) Tj ET"), long_text}) {
    SCOPED_TRACE(clear.size());
    testing::EncryptedFile e(testing::request(kLevels[1].level, "", "owner"));
    testing::TestFile f;
    f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    f.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    f.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>");
    const Buffer packed = filters::encode_flate(filters::as_bytes(clear));
    f.stream(4, std::string(packed.begin(), packed.end()), "/Filter /FlateDecode");
    f.object(5, e.encrypt_dict());
    // The /ID entry is the one the handler's key was made with, so the file is regular except for
    // the stream stored without encryption.
    f.xref_table("/Size 6 /Root 1 0 R /Encrypt 5 0 R " + e.id_entry());
    const Document d = Document::open(buffer(f.text())).value();
    const auto data = d.get(4)->as_stream()->decoded();
    ASSERT_TRUE(data);
    EXPECT_EQ(std::string(data->begin(), data->end()), clear);
  }
}

TEST(QpdfCrypt, RemovedOrReplacedEncryption) {
  if (!have_qpdf()) GTEST_SKIP() << "qpdf is not installed";
  testing::TempDir dir;
  for (const Level& level : kLevels) {
    SCOPED_TRACE(level.name);
    const fs::path enc = qpdf_encrypted(dir, level);
    const Document source = Document::open_with_password(testing::read_file(enc), "master").value();

    Document removed = source.clone();
    removed.remove_encryption();
    // Nothing of the source can be kept in place, since its strings and streams are encrypted and
    // the new trailer has no key for them. The checks below show that the whole file is readable
    // without a password.
    const fs::path clear = save(dir / "clear.pdf", writer::write_incremental(removed, {}));
    EXPECT_EQ(qpdf_encryption(clear, "").verdict, "clear");
    EXPECT_EQ(qpdf_check(clear, ""), 0);
    auto back = Document::open(testing::read_file(clear));
    ASSERT_TRUE(back.has_value()) << back.error().display();
    // A null handler is how a document without encryption shows itself.
    EXPECT_FALSE(back->handlers()[0]);
    EXPECT_EQ(*back->trailer().get("ID"), *source.trailer().get("ID"));
    EXPECT_EQ(differs_from_qpdf(enc, "master", *back, dir / "dec.pdf"), "");

    // New passwords at another level in place of the source's.
    Document replaced = source.clone();
    replaced.set_encryption(testing::request(crypt::EncryptLevel::Aes_256, "new", ""));
    const fs::path again = save(dir / "again.pdf", writer::write_incremental(replaced, {.compact = true}));
    EXPECT_EQ(qpdf_check(again, "new"), 0);
    // The request leaves the owner password empty, so "new" fits both roles and the verdict is the
    // one looked for first.
    EXPECT_EQ(qpdf_encryption(again, "new").verdict, "owner");  // no owner password: the user's serves
    EXPECT_EQ(qpdf_encryption(again, "view").verdict, "wrong");
    EXPECT_EQ(qpdf_encryption(again, "new").r, 6);
    EXPECT_EQ(differs_from_qpdf(again, "new", source, dir / "dec.pdf"), "");
  }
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

// Runs `check` (given a file's index and path, giving its problems) on
// every file of the qpdf corpus, on a few threads; each problem fails the
// test with the file's name.
template <class F>
void check_corpus(const std::vector<fs::path>& files, F&& check) {
  // Each worker takes the next index from this counter, so a file is checked once and a slow file
  // holds up only its own thread.
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::vector<std::string> failures;
  testing::run_in_parallel([&] {
    for (std::size_t i; (i = next++) < files.size();) {
      // Runs outside the lock, so several calls overlap. `check` must therefore count with atomics
      // and give its scratch files names that differ from file to file, for which it receives the
      // index.
      const std::vector<std::string> problems = check(i, files[i]);
      std::lock_guard lock(mutex);
      for (const auto& p : problems) failures.push_back(files[i].filename().string() + ": " + p);
    }
  });
  // Reported after the parallel run, by the calling thread. The order follows the order in which
  // the files were finished, so it can change between runs.
  for (const auto& f : failures) ADD_FAILURE() << f;
}

TEST(QpdfCrypt, EveryEncryptedCorpusFileOpensAsQpdfOpensIt) {
  const auto files = testing::corpus_files("qpdf");
  if (files.empty() || !have_qpdf()) GTEST_SKIP() << "no corpus or no qpdf";
  testing::TempDir dir;
  std::atomic<int> encrypted{0}, opened{0};
  check_corpus(files, [&](std::size_t i, const fs::path& path) {
    std::vector<std::string> problems;
    const std::string name = path.filename().string();
    const SharedBuffer bytes = testing::read_file(path);
    const auto plain = Document::open(bytes);
    // An encrypted file shows up in two ways: it opens without a password and has a handler,
    // because its user password is empty, or it is refused for want of one. A file that fails for
    // another reason is left out.
    const bool protected_file =
        plain ? plain->handlers()[0] != nullptr : plain.error().kind() == CosError::Kind::PasswordRequired;
    if (!protected_file) return problems;
    ++encrypted;
    // Passwords that the name does not give are passed over, but the empty one is tried on every
    // encrypted file, so refusals are compared with qpdf's as well.
    for (const auto& password :
         {named_password(name, 'U'), named_password(name, 'O'), std::optional<std::string>("")}) {
      if (!password) continue;
      const auto d = Document::open_with_password(bytes, *password);
      const std::string verdict = qpdf_encryption(path, *password).verdict;
      // An error other than a wrong password becomes its own text, which equals none of qpdf's
      // verdicts and so is reported as a problem.
      const std::string ours = !d ? (d.error().kind() == CosError::Kind::WrongPassword ? "wrong" : d.error().display())
                               : d->handlers()[0]->opened_as_user() ? "user"
                                                                    : "owner";
      if (ours != verdict) {
        problems.push_back(fmt::format("password \"{}\": ours {}, qpdf {}", *password, ours, verdict));
        continue;
      }
      // Both sides refused the password: that is agreement, with nothing to decrypt.
      if (!d) continue;
      ++opened;
      const std::string diff = differs_from_qpdf(path, *password, *d, dir / (std::to_string(i) + ".pdf"));
      if (!diff.empty()) problems.push_back(fmt::format("password \"{}\": {}", *password, diff));
    }
    return problems;
  });
  std::printf("%d encrypted files, %d openings compared with qpdf\n", encrypted.load(), opened.load());
  // Guards against an empty success: if encrypted files were no longer recognised, the loop above
  // would find no problems at all.
  EXPECT_GT(encrypted.load(), 30);
}

TEST(QpdfCrypt, EncryptedCorpusFilesRewriteToFilesQpdfAccepts) {
  const auto files = testing::corpus_files("qpdf");
  if (files.empty() || !have_qpdf()) GTEST_SKIP() << "no corpus or no qpdf";
  testing::TempDir dir;
  std::atomic<int> rewritten{0};
  check_corpus(files, [&](std::size_t i, const fs::path& path) {
    std::vector<std::string> problems;
    const std::string name = path.filename().string();
    // The user password comes first, then the owner's, then the empty one. A "U=" in the name
    // counts as found, so the owner password is then not used.
    const std::string password = named_password(name, 'U').value_or(named_password(name, 'O').value_or(""));
    const auto d = Document::open_with_password(testing::read_file(path), password);
    // Files whose passwords their names do not carry stay closed, as in qpdf.
    if (!d || !d->output_handler()) return problems;
    ++rewritten;
    // Some sources already make qpdf complain, so a rewrite is judged against its own source and
    // not against a perfect result.
    const int source_status = qpdf_check(path, password);
    // The title is changed on a clone because `d` is also the reference for the full rewrites.
    // Where /Info is not a reference, the clone is saved without that change.
    Document titled = d->clone();
    if (auto info = titled.trailer().reference("Info"))
      (void)titled.update_dict(info->num, info->gen, [](Dict& i) { i.set("Title", Object::string("Rewritten")); });
    const std::pair<const char*, CosResult<Buffer>> saves[] = {
        {"plain", writer::write_full(*d, {})},
        {"compact", writer::write_full(*d, {.compact = true})},
        {"incremental", writer::write_incremental(titled, {.mod_date = "D:20240101000000Z"})},
    };
    for (const auto& [kind, out] : saves) {
      if (!out) {
        problems.push_back(fmt::format("{}: {}", kind, out.error().display()));
        continue;
      }
      const fs::path file = dir / fmt::format("{}-{}.pdf", i, kind);
      save(file, out);
      const int status = qpdf_check(file, password);
      // The statuses are ranked before they are compared, since their numbers do not follow
      // severity: qpdf exits with 2 for errors but with 3 for warnings alone.
      if (testing::qpdf_badness(status) > testing::qpdf_badness(source_status))
        problems.push_back(fmt::format("{}: qpdf --check exit {} (source {})", kind, status, source_status));
      // The updated file carries the new title, so it would differ from `d`. `kind` is a char
      // pointer, and the string_view makes this a comparison of text and not of addresses.
      if (std::string_view(kind) == "incremental") continue;
      const std::string diff = differs_from_qpdf(file, password, *d, dir / (std::to_string(i) + ".pdf"));
      if (!diff.empty()) problems.push_back(fmt::format("{}: {}", kind, diff));
    }
    return problems;
  });
  std::printf("%d encrypted files rewritten\n", rewritten.load());
  EXPECT_GT(rewritten.load(), 20);
}

}  // namespace
}  // namespace tavrel::cos
