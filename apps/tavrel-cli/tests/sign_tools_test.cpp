// The signing tools run by the program: a new digital ID agrees with what
// openssl reads from the file written, a script that signs with it leaves a
// file that pdfsig accepts as the session's document, and a signer issued by
// a throw-away CA is judged by the trusted certificates and by the CRL or
// OCSP response a copy of the document carries.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>

#include <fmt/format.h>

#include "annot/dict.h"
#include "cli_fixture.h"
#include "cos/writer.h"
#include "json/write.h"
#include "test_file.h"

namespace tavrel::cli {
namespace {

using cos::testing::capture;
using testing::run_cli;
using testing::TempDir;

// A missing or non-string member gives "(none)", so a comparison fails with a readable message
// instead of following a null pointer.
std::string text_of(const json::Value& v, std::string_view key) {
  const std::string* s = v[key].as_string();
  return s ? *s : "(none)";
}

// The value after "{label}=" on the first line of openssl's answer.
std::string after(const std::string& out, std::string_view label) {
  // With the label "serial=", the output "serial=1A\n" gives "1A". If no newline follows, the
  // count stays huge and substr takes the rest of the text.
  const std::size_t at = out.find(label);
  if (at == std::string::npos) return "(missing)";
  const std::size_t start = at + label.size();
  return out.substr(start, out.find('\n', start) - start);
}

// Runs a single tool straight from the command line, then checks the certificate it reports
// against the PKCS #12 file on disk as openssl reads it.
TEST(SignTools, CreatedIdentityAgreesWithOpenssl) {
  const TempDir dir;
  // canonical() needs a path that exists, and "x" is never created, so its parent, the folder
  // itself, is resolved. Paths the program prints are compared as text below, and a symbolic link
  // in the temporary path would make them differ.
  const std::filesystem::path root = std::filesystem::canonical((dir / "x").parent_path());
  // The blanks around the name are deliberate: the name, subject and issuer expected below have
  // none. The folder ids is not made here, so the tool has to create it.
  const auto r = run_cli({"run", "sign_id_create", "name=  Ann Example ", "password=secret1", "path=ids/ann.p12",
                          "--root", root.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  // The password must not be echoed on either stream.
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
  // No key type was asked for, so this is the default; the scripts in the other tests ask for
  // "p256".
  EXPECT_EQ(text_of(cert, "key"), "RSA 2048-bit");
  EXPECT_EQ(cert["self_signed"], json::Value(true));
  const std::string from = text_of(cert, "valid_from");
  const std::string to = text_of(cert, "valid_to");
  // A time such as "2026.12.09 21:40:00 UTC" has 10 + 1 + 8 + 1 + 3 = 23 characters. The next
  // lines rely on the year being the first four.
  ASSERT_EQ(from.size(), 23u);
  // Valid for five calendar years to the second: 2026.12.09 becomes 2031.12.09 and the text after
  // the year stays the same.
  EXPECT_EQ(std::stoi(to.substr(0, 4)), std::stoi(from.substr(0, 4)) + 5);
  EXPECT_EQ(to.substr(4), from.substr(4));

  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask drops the file type and keeps the permission bits, including set-user-ID,
  // set-group-ID and sticky. What remains must be read and write for the owner alone, since the
  // file holds a private key.
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  // With -nokeys the private key stays out of the output, which then holds the certificate and its
  // bag attributes.
  const auto certs = capture({"openssl", "pkcs12", "-in", file.string(), "-nokeys", "-passin", "pass:secret1"});
  ASSERT_TRUE(certs && certs->status == 0);
  EXPECT_NE(certs->out.find("friendlyName: Ann Example"), std::string::npos) << certs->out;
  const std::string pem = (dir / "cert.pem").string();
  // openssl prints the bag attributes ahead of the certificate, so the PEM file is cut from the
  // BEGIN line on.
  testing::write_file(pem, certs->out.substr(certs->out.find("-----BEGIN CERTIFICATE-----")));
  const auto shown = capture({"openssl", "x509", "-in", pem, "-noout", "-serial", "-fingerprint", "-sha256"});
  ASSERT_TRUE(shown && shown->status == 0);
  std::string fingerprint = after(shown->out, "Fingerprint=");
  // openssl separates the bytes of a fingerprint with colons, the tool with blanks.
  std::replace(fingerprint.begin(), fingerprint.end(), ':', ' ');
  EXPECT_EQ(text_of(cert, "sha256"), fingerprint);
  EXPECT_EQ(text_of(cert, "serial"), after(shown->out, "serial="));
  // Two hex digits a byte: 16 bytes make 32 characters.
  EXPECT_EQ(text_of(cert, "serial").size(), 32u) << "16 bytes";
}

// One session creates an identity, edits a document and signs it. The last step is expected to
// fail, which shows that signing leaves no undo history behind.
TEST(SignTools, AScriptSignsADocument) {
  const TempDir dir;
  const std::filesystem::path root = std::filesystem::canonical((dir / "x").parent_path());
  testing::write_file(root / "F.pdf", testing::pages_pdf({"[0 0 612 792]"}));
  // The password is pasted into the JSON steps unescaped, so it must hold no quote or backslash;
  // "pw-" and a process id meet that. It is also distinctive enough to search the output for.
  const std::string password = "pw-" + std::to_string(getpid());
  // The title is changed before signing, so the document has an unsaved edit and an undo step when
  // sign_document writes out.pdf.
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
  // The whole of the error stream is compared, so a warning from an earlier step would fail here
  // too. Step 3 did make an edit, yet step 6 finds nothing to undo.
  EXPECT_EQ(r.err, "tavrel-cli: step 6 (edit_undo): nothing to undo\n");
  EXPECT_EQ(r.out.find(password), std::string::npos);
  const std::filesystem::path out = root / "out.pdf";
  // The reported size must be that of the finished file on disk. The text spans three members, so
  // it also depends on their printed order: bytes, path, signature.
  EXPECT_NE(r.out.find("\"bytes\": " + std::to_string(std::filesystem::file_size(out)) + ",\n  \"path\": \"" +
                       out.string() + "\",\n  \"signature\": {"),
            std::string::npos)
      << r.out;
  // The identity is self-signed and no step trusts it, so the signature cannot be called valid
  // even though nothing was altered.
  EXPECT_NE(r.out.find("\"summary\": \"Signature validity is unknown\""), std::string::npos) << r.out;
  // Document 1 is now the signed file: it has taken the name out.pdf and has no unsaved changes.
  EXPECT_NE(r.out.find("\"dirty\": false,\n      \"doc\": 1,\n      \"editable\": true,\n      "
                       "\"encrypted\": false,\n      \"name\": \"out.pdf\""),
            std::string::npos)
      << r.out;
  // With -nocert pdfsig leaves the certificate chain out and judges the signature value and the
  // bytes it covers.
  const auto checked = capture({"pdfsig", "-nocert", out.string()});
  ASSERT_TRUE(checked);
  EXPECT_NE(checked->out.find("Signature is Valid."), std::string::npos) << checked->out;
  // The capital T matters: "Not total document signed", which pdfsig prints for a file with bytes
  // outside the signature, does not contain this text.
  EXPECT_NE(checked->out.find("Total document signed"), std::string::npos) << checked->out;
  EXPECT_TRUE(testing::qpdf_check(out));
}

// A page certified for form filling, then a note added and saved in place:
// the listing finds the signature altered in a way it does not permit,
// while pdfsig still finds the signed bytes intact.
TEST(SignTools, ANoteAfterCertifyingForFormFillingIsDisallowed) {
  const TempDir dir;
  const std::filesystem::path root = std::filesystem::canonical((dir / "x").parent_path());
  testing::write_file(root / "F.pdf", testing::pages_pdf({"[0 0 612 792]"}));
  const std::string password = "pw-" + std::to_string(getpid());
  // Document 1 stays open after signing, so the signed file opened again is document 2. doc_save
  // gets no path and therefore writes back to out.pdf.
  testing::write_file(root / "s.json",
                      R"([
    {"tool": "sign_id_create", "args": {"name": "Ann Example", "password": ")" +
                          password +
                          R"(", "path": "ann.p12", "key": "p256"}},
    {"tool": "doc_open", "args": {"path": "F.pdf"}},
    {"tool": "sign_document", "args": {"doc": 1, "id": "ann.p12", "password": ")" +
                          password +
                          R"(", "page": 1, "rect": [100, 100, 300, 160], "certify": "form_fill", "out": "out.pdf"}},
    {"tool": "doc_open", "args": {"path": "out.pdf"}},
    {"tool": "comment_add", "args": {"doc": 2, "page": 1, "type": "note", "at": [50, 50], "contents": "Later"}},
    {"tool": "doc_save", "args": {"doc": 2}},
    {"tool": "sign_list", "args": {"doc": 2}}])");
  const auto r = run_cli({"run", "--root", root.string(), "--script", (root / "s.json").string()});
  ASSERT_EQ(r.code, 0) << r.err << r.out;
  // The answer of sign_document describes the signature too, from before the note. The last match
  // belongs to sign_list, the final step, so the verdict is read from there.
  const std::size_t listing = r.out.rfind("\"modification\"");
  ASSERT_NE(listing, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"modification\": \"disallowed\"", listing), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"changes\": [\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"comments\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("The document has been altered since this signature was applied in ways it does not permit "
                       "(comments)."),
            std::string::npos)
      << r.out;
  const auto checked = capture({"pdfsig", "-nocert", (root / "out.pdf").string()});
  ASSERT_TRUE(checked);
  EXPECT_NE(checked->out.find("Signature is Valid."), std::string::npos) << checked->out;
  // The save appended to the file: the signed bytes are unchanged, but what follows them lies
  // outside the byte range.
  EXPECT_NE(checked->out.find("Not total document signed"), std::string::npos) << checked->out;
}

// The results a script printed, one JSON value each (each printed pretty,
// ending with a line that closes it).
std::vector<json::Value> results(const std::string& out) {
  // A result ends at a brace in the first column. Braces of nested objects are indented and do not
  // match, so each result has to be an object with at least one member.
  std::vector<json::Value> values;
  std::size_t from = 0;
  for (std::size_t end; (end = out.find("\n}\n", from)) != std::string::npos; from = end + 3) {
    // The slice keeps the closing brace and drops the newline after it. For "{\n  \"a\": 1\n}\n"
    // the match is at 10, the slice is the first 12 characters and the next search starts at 13.
    auto value = json::parse(std::string_view(out).substr(from, end + 2 - from));
    EXPECT_TRUE(value) << out.substr(from, end + 2 - from);
    // A result that does not parse fails the test but still takes its place as a null, so callers
    // can go on picking results by step number.
    values.push_back(value ? std::move(*value) : json::Value());
  }
  return values;
}

// A page whose one text field "Name" is merged with its widget.
std::string text_field_pdf() {
  // The catalog, page tree and page are reserved first because the references run both ways: the
  // page lists the field in /Annots while the field names the page in /P.
  render::testing::PdfFixture pdf;
  const int catalog = pdf.reserve();
  const int pages = pdf.reserve();
  const int page = pdf.reserve();
  const int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const int content = pdf.add_stream("", "BT /F1 24 Tf 72 700 Td (Form) Tj ET");
  // Field and widget keys share one dictionary, so the same number goes into both /Annots and
  // /Fields.
  const int field = pdf.add("<< /FT /Tx /T (Name) /Type /Annot /Subtype /Widget /F 4 /Rect [72 600 272 620] /P " +
                            std::to_string(page) + " 0 R >>");
  pdf.set(page, "<< /Type /Page /Parent " + std::to_string(pages) +
                    " 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 " + std::to_string(font) +
                    " 0 R >> >> /Contents " + std::to_string(content) + " 0 R /Annots [" + std::to_string(field) +
                    " 0 R] >>");
  pdf.set(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R /AcroForm << /Fields [" +
                       std::to_string(field) + " 0 R] /DA (/Helv 0 Tf 0 g) >> >>");
  return pdf.build(catalog);
}

// Appends an update written by hand to `file`: the object bodies given
// (number, body), the numbers freed, and the trailer's /Root.
void append_update(const std::filesystem::path& file, const std::vector<std::pair<std::uint32_t, std::string>>& objects,
                   const std::vector<std::uint32_t>& freed, const std::string& root) {
  // The ASSERT lines return from this function alone: after a failure here the calling test
  // carries on with the file as it was.
  const auto bytes = cos::testing::read_file(file);
  ASSERT_TRUE(bytes);
  const std::string text(bytes->begin(), bytes->end());
  // Searched from the end, because a file that was already updated has several startxref lines and
  // the last one is in force.
  const std::size_t startxref = text.rfind("startxref");
  ASSERT_NE(startxref, std::string::npos);
  // The keyword has 9 letters; stoull skips the line break after it and stops behind the digits,
  // so "startxref\n1234\n%%EOF" gives 1234.
  const std::uint64_t previous = std::stoull(text.substr(startxref + 9));
  auto doc = cos::Document::open(bytes);
  ASSERT_TRUE(doc);
  // /Size is one more than the highest object number. It starts from the old value and grows with
  // new objects: number 20 added to a file of size 20 gives 21.
  std::uint32_t size = static_cast<std::uint32_t>(doc->trailer().get("Size")->as_int().value_or(0));
  // The update is built onto the existing text, so the signed bytes stay as they are and new
  // offsets count from the start of the file.
  cos::testing::TestFile update(text);
  for (const auto& [num, body] : objects) {
    update.object(num, body);
    size = std::max(size, num + 1);
  }
  // A free entry records the generation the number would have if used again, one above the present
  // one.
  for (const std::uint32_t num : freed) update.entry(num, cos::XrefEntry::free(doc->generation(num) + 1));
  // /Prev leads to the earlier cross-reference section, where objects this update does not mention
  // are still found.
  update.xref_table(fmt::format("/Size {} /Root {} /Prev {}", size, root, previous));
  testing::write_file(file, update.text());
}

// Each certification level, and none, judged after the changes it permits
// and those it does not; the updates a program makes through the tools and
// two written by hand (a content stream freed, the catalog replaced by a
// copy that runs a script on opening). pdfsig finds each signature intact.
TEST(SignTools, ChangesAfterSigningAreJudgedByTheCertificationLevel) {
  // Each case signs a fresh form, changes the result in its own way, and lists the signature in a
  // separate run, so the verdict comes from the file and not from the session that signed it.
  const TempDir dir;
  const std::filesystem::path root = std::filesystem::canonical((dir / "x").parent_path());
  const std::string password = "pw-" + std::to_string(getpid());
  struct Case {
    std::string name;
    std::string certify;  // empty: not certified
    std::string edit;     // steps on document 2 before it is saved; empty: untouched
    std::string modification;
    std::vector<std::string> changes;
    std::string status;
  };
  const std::string note =
      R"({"tool": "comment_add", "args": {"doc": 2, "page": 1, "type": "note", "at": [50, 50], "contents": "Later"}})";
  const std::string fill = R"({"tool": "form_fill", "args": {"doc": 2, "values": {"Name": "Ann"}}})";
  // The certified cases are changed through the tools. The last three have no edit: one stays as
  // signed and two are changed by hand further down. "unknown" is the best status to be had here,
  // since no step trusts the self-signed identity.
  const std::vector<Case> cases = {
      {"note-comments", "comments", note, "allowed", {"comments"}, "unknown"},
      {"fill-no-changes", "no_changes", fill, "disallowed", {"form fill"}, "invalid"},
      {"fill-form-fill", "form_fill", fill, "allowed", {"form fill"}, "unknown"},
      {"untouched", "", "", "none", {}, "unknown"},
      {"freed-content", "", "", "disallowed", {"page content"}, "invalid"},
      {"moved-root", "", "", "disallowed", {"document structure"}, "invalid"},
  };
  testing::write_file(root / "id.json", R"([{"tool": "sign_id_create", "args": {"name": "Ann Example", "password": ")" +
                                            password + R"(", "path": "ann.p12", "key": "p256"}}])");
  // Created once, outside the loop; the signing run of each case uses this same ann.p12.
  ASSERT_EQ(run_cli({"run", "--root", root.string(), "--script", (root / "id.json").string()}).code, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::write_file(root / (c.name + "-form.pdf"), text_field_pdf());
    const std::string out = c.name + ".pdf";
    // The steps are one JSON array put together piece by piece; its closing bracket is added when
    // the file is written. Without a certification level the "certify" argument is left out
    // altogether, not passed as empty text.
    std::string steps = R"([{"tool": "doc_open", "args": {"path": ")" + c.name +
                        R"(-form.pdf"}}, {"tool": "sign_document", "args": {"doc": 1, "id": "ann.p12", "password": ")" +
                        password + R"(", "page": 1, "rect": [100, 100, 300, 160], )" +
                        (c.certify.empty() ? "" : R"("certify": ")" + c.certify + R"(", )") + R"("out": ")" + out +
                        R"("}})";
    // The signed file is opened anew as document 2, the number that the edits in the table are
    // written for.
    if (!c.edit.empty())
      steps += R"(, {"tool": "doc_open", "args": {"path": ")" + out + R"("}}, )" + c.edit +
               R"(, {"tool": "doc_save", "args": {"doc": 2}})";
    testing::write_file(root / "s.json", steps + "]");
    const auto signing = run_cli({"run", "--root", root.string(), "--script", (root / "s.json").string()});
    ASSERT_EQ(signing.code, 0) << signing.err << signing.out;

    const auto written = cos::testing::read_file(root / out);
    ASSERT_TRUE(written);
    // Read from the file just signed, because the hand-written updates need its real object
    // numbers.
    const auto signed_doc = cos::Document::open(written);
    ASSERT_TRUE(signed_doc);
    const cos::ObjRef catalog = *signed_doc->trailer().reference("Root");
    // The case's name selects the hand-written change. Renaming the case without this line would
    // leave the file untouched and fail the expected verdict.
    if (c.name == "freed-content") {
      const cos::ObjRef page = annot::page_refs(*signed_doc)->front();
      // /Contents has to be a reference here, since an update can free an object of its own but
      // not a value inside the page.
      const auto content = signed_doc->get(page.num)->dict_of()->get("Contents")->as_ref();
      ASSERT_TRUE(content);
      // No object is rewritten: freeing the stream's number is enough, as the page's reference to
      // it then leads to nothing. /Root stays as it was.
      append_update(root / out, {}, {content->num}, fmt::format("{} {} R", catalog.num, catalog.gen));
    } else if (c.name == "moved-root") {
      std::string copy = cos::writer::to_pdf(*signed_doc->get(catalog.num));
      // The last ">>" closes the catalog itself, as nested dictionaries close before it, so the
      // new key lands on the outermost level.
      copy.insert(copy.rfind(">>"), " /OpenAction << /S /JavaScript /JS (app.alert\\(1\\)) >> ");
      const auto size = static_cast<std::uint32_t>(signed_doc->trailer().get("Size")->as_int().value_or(0));
      // /Size is the first unused number, so the copy becomes a new object of generation 0 and the
      // trailer points to it. The old catalog stays in the file, unchanged but no longer the root.
      append_update(root / out, {{size, copy}}, {}, fmt::format("{} 0 R", size));
    }

    testing::write_file(root / "list.json", R"([{"tool": "doc_open", "args": {"path": ")" + out +
                                                R"("}}, {"tool": "sign_list", "args": {"doc": 1}}])");
    const auto listing = run_cli({"run", "--root", root.string(), "--script", (root / "list.json").string()});
    ASSERT_EQ(listing.code, 0) << listing.err;
    const std::vector<json::Value> values = results(listing.out);
    // One result for each step: doc_open at 0 and sign_list at 1.
    ASSERT_EQ(values.size(), 2u) << listing.out;
    const json::Array* signatures = values[1]["signatures"].as_array();
    ASSERT_TRUE(signatures && signatures->size() == 1) << listing.out;
    const json::Value& signature = signatures->front();
    EXPECT_EQ(text_of(signature, "modification"), c.modification) << listing.out;
    // A save in a later second than the signing writes another /ModDate,
    // which is an allowed metadata change: it may or may not be listed.
    std::vector<std::string> changes;
    if (const json::Array* list = signature["changes"].as_array())
      for (const json::Value& kind : *list) {
        const std::string name = kind.as_string() ? *kind.as_string() : "(none)";
        // The metadata entry is passed over only where a tool saved the document. In the cases
        // without an edit it is kept, so it would fail the comparison.
        if (name != "metadata" || c.edit.empty()) changes.push_back(name);
      }
    // Compared as lists, so an additional kind of change or a repeated one fails as well.
    EXPECT_EQ(changes, c.changes) << listing.out;
    EXPECT_EQ(text_of(signature, "status"), c.status) << listing.out;

    const auto checked = capture({"pdfsig", "-nocert", (root / out).string()});
    ASSERT_TRUE(checked);
    EXPECT_NE(checked->out.find("Signature is Valid."), std::string::npos) << checked->out;
    // For the untouched case nothing is asked about coverage. The others have bytes appended after
    // the signed range.
    if (c.modification != "none") {
      EXPECT_NE(checked->out.find("Not total document signed"), std::string::npos) << checked->out;
    }
  }
}

// `openssl ARGS...` in the folder; a failed run fails the test.
std::string openssl(const std::vector<std::string>& args) {
  // The first argument is the openssl command, also used to name a failed run, so the list must
  // not be empty. The check is an EXPECT: the caller goes on with whatever was printed, or with an
  // empty string if the program did not start.
  std::vector<std::string> argv = {"openssl"};
  argv.insert(argv.end(), args.begin(), args.end());
  const auto run = capture(argv, true);
  EXPECT_TRUE(run && run->status == 0) << args[0] << ": " << (run ? run->out : "did not run");
  return run ? run->out : "";
}

// "Dec  9 21:40:00 2026 GMT" as Tavrel shows times: "2026.12.09 21:40:00 UTC".
std::string shown_time(const std::string& openssl_time) {
  static constexpr std::string_view kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  // Three letters a month: "Dec" is found at 33, and 33 / 3 + 1 = 12.
  const std::size_t month = kMonths.find(openssl_time.substr(0, 3)) / 3 + 1;
  // openssl pads the day with a blank, which stoi skips: " 9" gives 9, printed as 09. The
  // "(missing)" that after() returns has no digits here, so stoi throws and the test fails.
  const int day = std::stoi(openssl_time.substr(4, 2));
  // Fixed columns: the time is 8 characters from 7 and the year 4 from 16. A time with fractions
  // of a second would shift the year.
  return fmt::format("{}.{:02}.{:02} {} UTC", openssl_time.substr(16, 4), month, day, openssl_time.substr(7, 8));
}

std::string hex_text(std::string_view bytes) {
  std::string out;
  // The cast matters where char is signed: byte 0x82 would otherwise be formatted as a negative
  // number. With it the result is "82", and 0x04 gives "04".
  for (const char b : bytes) out += fmt::format("{:02X}", static_cast<unsigned char>(b));
  return out;
}

// An unreadable file gives an empty string just as an empty file does; the checks made on the
// result have to catch it.
std::string file_text(const std::filesystem::path& file) {
  const auto bytes = cos::testing::read_file(file);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

std::string hex_of(const std::filesystem::path& file) { return hex_text(file_text(file)); }

// One page whose catalog has a /DSS with these CRLs and OCSP responses.
std::string dss_pdf(const std::vector<std::filesystem::path>& crls, const std::vector<std::filesystem::path>& ocsps) {
  render::testing::PdfFixture pdf;
  // The catalog and page tree must be reserved first and in this order: the bodies below name the
  // page tree as 2 0 R in plain text.
  const int catalog = pdf.reserve();
  const int pages = pdf.reserve();
  const int page = pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  std::string lists[2];
  // Round 0 stores the CRLs and round 1 the OCSP responses, each file as a hex stream of its own,
  // and collects the references. A list with no files becomes an empty array.
  for (int i = 0; i < 2; ++i)
    for (const auto& file : i == 0 ? crls : ocsps)
      lists[i] += std::to_string(pdf.add_stream("/Filter /ASCIIHexDecode", hex_of(file))) + " 0 R ";
  pdf.set(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages 2 0 R /DSS << /CRLs [" + lists[0] + "] /OCSPs [" + lists[1] + "] >> >>");
  return pdf.build(catalog);
}

// A throw-away CA "Throwaway CA" in a folder, run with `openssl ca`: it
// issues P-256 keys and certificates with the extension sections of its
// configuration.
struct ThrowAwayCa {
  // The order counts: openssl ca needs its database, serial and CRL number files to exist,
  // request() reads ca.cnf, and the request must be there before it can be signed.
  explicit ThrowAwayCa(std::filesystem::path folder) : root(std::move(folder)) {
    std::filesystem::create_directories(root / "certs");
    testing::write_file(root / "index.txt", "");
    testing::write_file(root / "serial", "1000\n");
    testing::write_file(root / "crlnumber", "01\n");
    // "policy = any" points to the section below that asks for a common name and nothing else. The
    // sections authority, signer and stamper are chosen by -extensions. The dn section may be
    // empty because -subj supplies the subject.
    testing::write_file(root / "ca.cnf", "[ca]\ndefault_ca = here\n[here]\ndir = " + root.string() +
                                             "\ndatabase = $dir/index.txt\nnew_certs_dir = $dir/certs\n"
                                             "serial = $dir/serial\ncrlnumber = $dir/crlnumber\ndefault_md = sha256\n"
                                             "policy = any\ndefault_crl_days = 30\n[any]\ncommonName = supplied\n"
                                             "[authority]\nbasicConstraints = critical,CA:true\n"
                                             "keyUsage = critical,keyCertSign,cRLSign\n"
                                             "[signer]\nkeyUsage = critical,digitalSignature,nonRepudiation\n"
                                             "[stamper]\nkeyUsage = critical,digitalSignature\n"
                                             "extendedKeyUsage = critical,timeStamping\n"
                                             "[req]\ndistinguished_name = dn\n[dn]\n");
    request("ca", "Throwaway CA");
    // With -selfsign the certificate is signed by the key that made the request, so -keyfile has
    // to be ca.key from the line above. It runs from 2020 to 2040, which encloses the 2024 to 2039
    // of the certificates issued under it.
    openssl({"ca", "-batch", "-config", at("ca.cnf"), "-selfsign", "-keyfile", at("ca.key"), "-extensions", "authority",
             "-startdate", "200101000000Z", "-enddate", "400101000000Z", "-notext", "-in", at("ca.csr"), "-out",
             at("ca.pem")});
  }
  std::string at(const std::string& name) const { return (root / name).string(); }
  // `openssl ca ...` with this CA's configuration, certificate and key.
  std::string with_ca(std::vector<std::string> args) const {
    const std::vector<std::string> ca = {"-config", at("ca.cnf"), "-cert", at("ca.pem"), "-keyfile", at("ca.key")};
    // The options go right behind the command name: {"ca", "-revoke", file} becomes ca -config ...
    // -revoke file. So args must start with "ca".
    args.insert(args.begin() + 1, ca.begin(), ca.end());
    return openssl(args);
  }
  // NAME.key and NAME.pem, a certificate for CN `cn` with the extensions of
  // `section`, valid from 2024 to 2039.
  void issue(const std::string& name, const std::string& cn, const std::string& section) const {
    // Leaves NAME.csr behind as well, since the CA signs a request and does not see the private
    // key.
    request(name, cn);
    with_ca({"ca", "-batch", "-extensions", section, "-startdate", "240101000000Z", "-enddate", "390101000000Z",
             "-notext", "-in", at(name + ".csr"), "-out", at(name + ".pem")});
  }

  // Public because the tests place their own files beside those of the CA. It is written into
  // ca.cnf as the CA's folder, so it should be an absolute path.
  std::filesystem::path root;

 private:
  // Makes a P-256 key and a request signed with it. The constructor uses it for the CA's own key
  // too, so it must not depend on ca.pem.
  void request(const std::string& name, const std::string& cn) const {
    openssl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", at(name + ".key")});
    openssl({"req", "-config", at("ca.cnf"), "-new", "-key", at(name + ".key"), "-subj", "/CN=" + cn, "-out",
             at(name + ".csr")});
  }
};

// The same signer is judged at four points: unknown to the program, under a trusted CA, with that
// trust cleared, and finally revoked, once by CRL and once by OCSP.
TEST(SignTools, TrustAndRevocationOfAThrowAwayCa) {
  const TempDir dir;
  const std::filesystem::path root = std::filesystem::canonical((dir / "x").parent_path());
  const ThrowAwayCa authority(root);
  const auto at = [&](const std::string& name) { return authority.at(name); };
  const auto with_ca = [&](std::vector<std::string> args) { return authority.with_ca(std::move(args)); };
  // The same certificate in a second encoding, for checking that trusting both files adds one
  // entry.
  openssl({"x509", "-in", at("ca.pem"), "-outform", "DER", "-out", at("ca.der")});
  authority.issue("signer", "Ann Signer", "signer");
  const std::string password = "pw-" + std::to_string(getpid());
  // The CA's certificate goes into the bundle next to the signer's, so the program can learn the
  // chain from the identity file alone.
  openssl({"pkcs12", "-export", "-inkey", at("signer.key"), "-in", at("signer.pem"), "-certfile", at("ca.pem"),
           "-passout", "pass:" + password, "-out", at("signer.p12")});
  std::string fingerprint =
      after(openssl({"x509", "-in", at("ca.pem"), "-noout", "-fingerprint", "-sha256"}), "Fingerprint=");
  std::replace(fingerprint.begin(), fingerprint.end(), ':', ' ');

  // Before any revocation: untrusted, then trusted (PEM and DER give one
  // entry), then untrusted again.
  testing::write_file(root / "F.pdf", testing::pages_pdf({"[0 0 612 792]"}));
  // Used in the trust script and in both revocation scripts. It expects the document to be number
  // 1 and writes out.pdf anew each time.
  const std::string sign_step = R"({"tool": "sign_document", "args": {"doc": 1, "id": "signer.p12", "password": ")" +
                                password + R"(", "out": "out.pdf"}})";
  // After signing, document 1 is the signed file, so sign_list needs no second doc_open.
  testing::write_file(root / "trust.json", R"([{"tool": "doc_open", "args": {"path": "F.pdf"}}, )" + sign_step + R"(,
    {"tool": "sign_trust", "args": {"paths": ["ca.pem", "ca.der"]}},
    {"tool": "sign_list", "args": {"doc": 1}},
    {"tool": "sign_trust", "args": {"clear": true}},
    {"tool": "sign_list", "args": {"doc": 1}}])");
  const auto trusting = run_cli({"run", "--root", root.string(), "--script", at("trust.json")});
  ASSERT_EQ(trusting.code, 0) << trusting.err;
  const std::string untrusted =
      "The signer's identity is unknown because it has not been included in your list of trusted certificates and "
      "none of its parent certificates are trusted certificates.";
  const std::string& out = trusting.out;
  // The output is cut at the two answers of sign_trust into a part before trust, a part with it
  // and a part after clearing. An empty first answer would match both searches at one place,
  // leaving the middle part empty and failing the fingerprint check.
  const std::size_t first_trust = out.find("\"trusted\": [");
  const std::size_t cleared = out.find("\"trusted\": []");
  ASSERT_NE(first_trust, std::string::npos) << out;
  ASSERT_NE(cleared, std::string::npos) << out;
  const std::string signed_part = out.substr(0, first_trust);
  EXPECT_NE(signed_part.find("\"status\": \"unknown\""), std::string::npos) << out;
  EXPECT_NE(signed_part.find(untrusted), std::string::npos) << out;
  EXPECT_NE(signed_part.find("\"chain\": [\n"), std::string::npos) << out;
  EXPECT_NE(signed_part.find("\"name\": \"Throwaway CA\""), std::string::npos) << out;
  const std::string trusted_part = out.substr(first_trust, cleared - first_trust);
  const std::string entry = "\"sha256\": \"" + fingerprint + "\"";
  // Ends where the listing begins, so a fingerprint shown with the signature's certificates is not
  // counted as another trusted entry.
  const std::string answer = trusted_part.substr(0, trusted_part.find("\"all_valid\""));
  ASSERT_NE(answer.find(entry), std::string::npos) << out;
  // A second match after the first would mean that the PEM and the DER file were stored
  // separately.
  EXPECT_EQ(answer.find(entry, answer.find(entry) + 1), std::string::npos) << "one entry: " << answer;
  EXPECT_NE(trusted_part.find("\"status\": \"valid\""), std::string::npos) << out;
  EXPECT_NE(trusted_part.find("The signer's identity is valid."), std::string::npos) << out;
  EXPECT_NE(out.substr(cleared).find("\"status\": \"unknown\""), std::string::npos) << out;

  // Revoked, then the CRL and an OCSP response of the CA made; copies that
  // carry one of them and are signed after: invalid, with the revocation
  // time as openssl shows it.
  with_ca({"ca", "-revoke", at("signer.pem"), "-crl_reason", "keyCompromise"});
  with_ca({"ca", "-gencrl", "-out", at("crl.pem")});
  openssl({"crl", "-in", at("crl.pem"), "-outform", "DER", "-out", at("crl.der")});
  const std::string crl_time =
      shown_time(after(openssl({"crl", "-in", at("crl.pem"), "-noout", "-text"}), "Revocation Date: "));
  openssl({"ocsp", "-issuer", at("ca.pem"), "-cert", at("signer.pem"), "-no_nonce", "-reqout", at("req.der")});
  // openssl acts as the responder, reading index.txt and signing with the CA's own key, so no
  // separate responder certificate is involved.
  openssl({"ocsp", "-index", at("index.txt"), "-rsigner", at("ca.pem"), "-rkey", at("ca.key"), "-CA", at("ca.pem"),
           "-reqin", at("req.der"), "-ndays", "2", "-respout", at("resp.der")});
  const std::string ocsp_time =
      shown_time(after(openssl({"ocsp", "-respin", at("resp.der"), "-resp_text", "-noverify"}), "Revocation Time: "));
  // The revocation data is in each document before it is signed. One file carries just the CRL and
  // the other just the response, so each source has to be enough by itself.
  testing::write_file(root / "crl.pdf", dss_pdf({root / "crl.der"}, {}));
  testing::write_file(root / "ocsp.pdf", dss_pdf({}, {root / "resp.der"}));
  // The listing is not asked for here: the answer of sign_document already gives the status.
  for (const auto& [file, source, time] : {std::tuple{"crl.pdf", "CRL", crl_time}, {"ocsp.pdf", "OCSP", ocsp_time}}) {
    testing::write_file(root / "revoked.json", std::string(R"([{"tool": "doc_open", "args": {"path": ")") + file +
                                                   R"("}}, )" + sign_step + "]");
    const auto revoked = run_cli({"run", "--root", root.string(), "--script", at("revoked.json")});
    ASSERT_EQ(revoked.code, 0) << revoked.err;
    // These steps trust no certificate, yet the status is "invalid" and not "unknown": a
    // revocation found in the document outweighs the missing trust.
    EXPECT_NE(revoked.out.find("\"status\": \"invalid\""), std::string::npos) << revoked.out;
    EXPECT_NE(revoked.out.find(fmt::format("The signer's certificate has been revoked ({}, {}).", source, time)),
              std::string::npos)
        << revoked.out;
  }
}

// A page whose signature field "Stamp" holds the signature dictionary of
// `entries`, its byte range patched in and its /Contents (8192 bytes) the
// DER that `value` gives for the signed bytes.
std::string hand_signed(const std::string& entries, const std::function<std::string(const std::string&)>& value) {
  render::testing::PdfFixture pdf;
  const int catalog = pdf.reserve();
  const int pages = pdf.reserve();
  const int page = pdf.reserve();
  const int content = pdf.add_stream("", "0 0 1 rg 72 600 200 100 re f");
  // Placeholders of fixed width: the byte range is 34 characters, 1 + 3 blanks + 3 numbers of 10
  // digits, and 16384 zeros hold 8192 bytes in hex. Both are overwritten in place once the offsets
  // are known.
  const int signature = pdf.add("<< " + entries + " /ByteRange [0 1111111111 2222222222 3333333333] /Contents <" +
                                std::string(16384, '0') + "> >>");
  // The empty rectangle makes the field invisible on the page. Flags 132 are 4 for print and 128
  // for locked.
  const int field = pdf.add(
      fmt::format("<< /FT /Sig /T (Stamp) /Type /Annot /Subtype /Widget /F 132 /Rect [0 0 0 0] /P {} 0 R /V {} 0 R >>",
                  page, signature));
  pdf.set(page,
          fmt::format("<< /Type /Page /Parent {} 0 R /MediaBox [0 0 612 792] /Contents {} 0 R /Annots [{} 0 R] >>",
                      pages, content, field));
  pdf.set(pages, fmt::format("<< /Type /Pages /Kids [{} 0 R] /Count 1 >>", page));
  // /SigFlags 3 says that signatures exist (1) and that the file should be changed by appending
  // only (2).
  pdf.set(catalog,
          fmt::format("<< /Type /Catalog /Pages {} 0 R /AcroForm << /Fields [{} 0 R] /SigFlags 3 >> >>", pages, field));
  std::string text = pdf.build(catalog);
  // b is the index of "<" and c the one just past ">". The page's own /Contents is a reference, so
  // it does not match the search text with its bracket.
  const std::size_t b = text.find("/Contents <") + 10, c = text.find('>', b) + 1;
  // Covers the file except the bracketed hex text. With b = 1000, c is 1000 + 1 + 16384 + 1 =
  // 17386, and a file of 18000 bytes gives "0 1000 17386 614".
  std::string range = fmt::format("0 {} {} {}", b, c, text.size() - c);
  // Blanks fill the range up to the placeholder's width. A shorter text would move the bytes
  // behind it, and b and c would no longer fit.
  range.resize(34, ' ');
  text.replace(text.find("0 1111111111 2222222222 3333333333"), 34, range);
  // The range is already in place at this point. It lies inside the signed bytes, so patching it
  // later would break the signature.
  const std::string digits = hex_text(value(text.substr(0, b) + text.substr(c)));
  EXPECT_LE(digits.size(), 16384u);
  // Overwrites as many zeros as there are digits and leaves the others as padding, so the length
  // of the file does not change. A value that is too long has failed the check above and is cut
  // here.
  text.replace(b + 1, std::min<std::size_t>(digits.size(), 16384), digits.substr(0, 16384));
  return text;
}

// What the listing says of the one signature of a file, before and after
// the CA (ca.pem of the folder) is trusted.
std::pair<json::Value, json::Value> listed_untrusted_and_trusted(const std::filesystem::path& root,
                                                                 const std::string& file) {
  // Both listings come from one session, so the document is the same and the trusted CA is the one
  // thing that differs.
  testing::write_file(root / "list.json", R"([{"tool": "doc_open", "args": {"path": ")" + file +
                                              R"("}}, {"tool": "sign_list", "args": {"doc": 1}},
    {"tool": "sign_trust", "args": {"paths": ["ca.pem"]}}, {"tool": "sign_list", "args": {"doc": 1}}])");
  const auto r = run_cli({"run", "--root", root.string(), "--script", (root / "list.json").string()});
  EXPECT_EQ(r.code, 0) << r.err;
  const std::vector<json::Value> values = results(r.out);
  // Checked before indexing: the results are doc_open, sign_list, sign_trust, sign_list, so the
  // listings stand at 1 and 3.
  if (values.size() != 4) {
    ADD_FAILURE() << r.out;
    return {};
  }
  // Gives a null value unless there is exactly one signature, so a file with none or several
  // cannot pass for the expected one.
  const auto only = [](const json::Value& listing) {
    const json::Array* list = listing["signatures"].as_array();
    return list && list->size() == 1 ? list->front() : json::Value();
  };
  return {only(values[1]), only(values[3])};
}

// Compares whole lines, not parts of them, so a changed word or time in the explanation makes it
// false.
bool has_line(const json::Value& signature, const std::string& line) {
  if (const json::Array* details = signature["details"].as_array())
    for (const json::Value& d : *details)
      if (d.as_string() && *d.as_string() == line) return true;
  return false;
}

// The time-stamp authority "Test TSA" of the CA, answering with `openssl ts
// -reply` under the configuration ts.cnf.
void make_authority(const ThrowAwayCa& ca) {
  // The stamper section carries the critical timeStamping purpose that a time-stamp authority's
  // certificate must have.
  ca.issue("tsa", "Test TSA", "stamper");
  testing::write_file(ca.root / "tsaserial", "01\n");
  // The signer's certificate and key are not named here, so they have to be given with -signer and
  // -inkey at each reply. Requests must use SHA-256, the one digest listed.
  testing::write_file(ca.root / "ts.cnf", "[tsa]\ndefault_tsa = here\n[here]\nserial = " + ca.at("tsaserial") +
                                              "\nsigner_digest = sha256\ndefault_policy = 1.2.3.4.1\n"
                                              "digests = sha256\ness_cert_id_alg = sha256\n");
}

// The generation time `openssl ts` shows of an answer, as Tavrel shows times.
std::string gen_time_of(const std::string& response) {
  // Takes the path of the response file. The configuration asks for no fractions of a second,
  // which keeps the time in the columns shown_time() reads.
  return shown_time(after(openssl({"ts", "-reply", "-in", response, "-text"}), "Time stamp: "));
}

// The signer and the authority are issued by the same CA, so trusting ca.pem settles both the
// identity and the time stamp at once.
TEST(SignTools, ATimestampedSignatureTrustsItsTimeWithTheAuthority) {
  const TempDir dir;
  const std::filesystem::path root = std::filesystem::canonical((dir / "x").parent_path());
  const ThrowAwayCa ca(root);
  ca.issue("signer", "Ann Signer", "signer");
  make_authority(ca);
  const std::string password = "pw-" + std::to_string(getpid());
  openssl({"pkcs12", "-export", "-inkey", ca.at("signer.key"), "-in", ca.at("signer.pem"), "-certfile", ca.at("ca.pem"),
           "-passout", "pass:" + password, "-out", ca.at("signer.p12")});
  testing::write_file(root / "F.pdf", testing::pages_pdf({"[0 0 612 792]"}));
  // The authority's answer is kept for openssl's own reading of it.
  const std::string reply = "openssl ts -reply -config '" + ca.at("ts.cnf") + "' -queryfile /dev/stdin -inkey '" +
                            ca.at("tsa.key") + "' -signer '" + ca.at("tsa.pem") + "' | tee '" + ca.at("r.tsr") + "'";
  // Signing is done by a separate helper program, which receives the files, the password and the
  // command line of the authority.
  const auto signing = capture({TAVREL_SIGN_TIMESTAMPED, ca.at("F.pdf"), ca.at("out.pdf"), ca.at("signer.p12"),
                                password, "/bin/sh", "-c", reply},
                               true);
  ASSERT_TRUE(signing && signing->status == 0) << (signing ? signing->out : "did not run");

  std::size_t certificates = 0;
  // The DER sizes are needed because the space set aside in the file depends on the certificates
  // of the chain.
  for (const std::string name : {"signer", "ca"}) {
    openssl({"x509", "-in", ca.at(name + ".pem"), "-outform", "DER", "-out", ca.at(name + ".der")});
    certificates += std::filesystem::file_size(root / (name + ".der"));
  }
  const std::string text = file_text(root / "out.pdf");
  // Index of the "<" of the last signature value in the file; the digits run from the next
  // character up to ">".
  const std::size_t open = text.rfind("/Contents <") + 10;
  const std::size_t close = text.find('>', open);
  // Two digits for each byte set aside, a fixed 24576 plus the certificates. With 780 bytes of
  // certificates that is 2 * 25356 = 50712 digits.
  EXPECT_EQ(close - open - 1, 2 * (24576 + certificates));
  // The token's attribute and its TSTInfo are in the CMS value.
  const std::string contents = text.substr(open + 1, close - open - 1);
  // The search is by upper-case hex digits, so it depends on the file being written that way.
  EXPECT_NE(contents.find("060B2A864886F70D010910020E"), std::string::npos);
  EXPECT_NE(contents.find("060B2A864886F70D0109100104"), std::string::npos);
  const auto checked = capture({"pdfsig", "-nocert", ca.at("out.pdf")});
  ASSERT_TRUE(checked);
  EXPECT_NE(checked->out.find("Signature is Valid."), std::string::npos) << checked->out;

  const std::string gen_time = gen_time_of(ca.at("r.tsr"));
  // The wording changes with trust: first the time claimed by the signer is used, then the one
  // from the token. Both lines must quote the time openssl shows.
  const auto [untrusted, trusted] = listed_untrusted_and_trusted(root, "out.pdf");
  EXPECT_EQ(text_of(untrusted, "status"), "unknown");
  EXPECT_TRUE(has_line(untrusted, "The signature carries an unverified timestamp (" + gen_time +
                                      "): the timestamp authority is not in your list of trusted certificates, so "
                                      "the signing time claimed by the signer is used instead."))
      << json::write(untrusted);
  EXPECT_EQ(text_of(trusted, "status"), "valid") << json::write(trusted);
  EXPECT_TRUE(has_line(
      trusted, "The embedded timestamp token is valid and its authority is trusted; trusted time is " + gen_time + "."))
      << json::write(trusted);
  EXPECT_EQ(text_of(trusted, "timestamp_time"), gen_time);
}

// Two kinds of signature built by hand with hand_signed(), so the reader is tested on values made
// by openssl and not by the program itself.
TEST(SignTools, DocumentTimestampsAndLegacySignatures) {
  const TempDir dir;
  const std::filesystem::path root = std::filesystem::canonical((dir / "x").parent_path());
  const ThrowAwayCa ca(root);
  make_authority(ca);

  // A document time-stamp over a token of `openssl ts`.
  const std::string stamped = hand_signed(
      "/Type /DocTimeStamp /Filter /Adobe.PPKLite /SubFilter /ETSI.RFC3161", [&](const std::string& signed_bytes) {
        testing::write_file(root / "signed.bin", signed_bytes);
        // -cert asks the authority to put its certificate into the token, which is where a reader
        // finds the signer's name.
        openssl(
            {"ts", "-query", "-data", ca.at("signed.bin"), "-sha256", "-cert", "-no_nonce", "-out", ca.at("q.tsq")});
        openssl({"ts", "-reply", "-config", ca.at("ts.cnf"), "-queryfile", ca.at("q.tsq"), "-inkey", ca.at("tsa.key"),
                 "-signer", ca.at("tsa.pem"), "-out", ca.at("r.tsr")});
        // The reply wraps the token in a status; -token_out takes the bare token out, and that is
        // what belongs in /Contents.
        openssl({"ts", "-reply", "-in", ca.at("r.tsr"), "-token_out", "-out", ca.at("token.der")});
        return file_text(root / "token.der");
      });
  testing::write_file(root / "stamped.pdf", stamped);
  // r.tsr is written while hand_signed() runs, so the time can be read only after that call.
  const std::string gen_time = gen_time_of(ca.at("r.tsr"));
  const auto shown = capture({"pdfsig", "-nocert", ca.at("stamped.pdf")});
  ASSERT_TRUE(shown);
  const std::string common_name = after(shown->out, "Signer Certificate Common Name: ");
  {
    const auto [untrusted, trusted] = listed_untrusted_and_trusted(root, "stamped.pdf");
    EXPECT_EQ(text_of(untrusted, "status"), "unknown") << json::write(untrusted);
    EXPECT_EQ(text_of(untrusted, "signer"), common_name) << shown->out;
    EXPECT_EQ(text_of(untrusted, "signer"), "Test TSA");
    EXPECT_EQ(text_of(untrusted, "algorithm"), "RFC 3161 timestamp (SHA-256)");
    EXPECT_EQ(text_of(untrusted, "timestamp_time"), gen_time);
    EXPECT_EQ(text_of(trusted, "status"), "valid") << json::write(trusted);
  }
  // A covered byte flipped: the rectangle's colour.
  std::string flipped = stamped;
  // Both texts have 8 characters, so no offset moves and the byte range still fits: the digest of
  // the covered bytes is the one thing that goes wrong. The content stream is stored plain, so it
  // can be found by its text.
  flipped.replace(flipped.find("0 0 1 rg"), 8, "0 1 1 rg");
  testing::write_file(root / "flipped.pdf", flipped);
  // The result under the trusted CA is used, which shows that trust does not make up for an
  // altered byte.
  EXPECT_EQ(text_of(listed_untrusted_and_trusted(root, "flipped.pdf").second, "status"), "invalid");

  // A legacy signature: openssl's PKCS #1 SHA-1 value under a certificate
  // the CA issued.
  openssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", ca.at("rsa.key")});
  openssl({"req", "-config", ca.at("ca.cnf"), "-new", "-key", ca.at("rsa.key"), "-subj", "/CN=Old Signer", "-out",
           ca.at("rsa.csr")});
  ca.with_ca({"ca", "-batch", "-extensions", "signer", "-startdate", "240101000000Z", "-enddate", "390101000000Z",
              "-notext", "-in", ca.at("rsa.csr"), "-out", ca.at("rsa.pem")});
  openssl({"x509", "-in", ca.at("rsa.pem"), "-outform", "DER", "-out", ca.at("rsa.der")});
  // In this format the certificate stands in the dictionary's /Cert entry and not in the signature
  // value. It is outside /Contents and so among the signed bytes.
  const std::string cert_hex = hex_of(root / "rsa.der");
  const std::string legacy = hand_signed(
      "/Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.x509.rsa_sha1 /M (D:20260101120000Z) /Cert <" + cert_hex +
          ">",
      [&](const std::string& signed_bytes) {
        testing::write_file(root / "signed.bin", signed_bytes);
        openssl({"dgst", "-sha1", "-sign", ca.at("rsa.key"), "-out", ca.at("value.bin"), ca.at("signed.bin")});
        const std::string value = file_text(root / "value.bin");
        // The raw signature is wrapped as a DER octet string: tag 04, then 82 for two length
        // bytes, then 0100, which is 256 bytes or 2048 bits. The length 4 must be given because
        // the header ends in a zero byte, where a C string would stop.
        return std::string("\x04\x82\x01\x00", 4) + value;
      });
  testing::write_file(root / "legacy.pdf", legacy);
  const auto [untrusted, trusted] = listed_untrusted_and_trusted(root, "legacy.pdf");
  EXPECT_EQ(text_of(untrusted, "status"), "unknown") << json::write(untrusted);
  EXPECT_EQ(text_of(untrusted, "algorithm"), "RSA 2048-bit with SHA-1");
  EXPECT_TRUE(has_line(untrusted, "The signature uses the legacy adbe.x509.rsa_sha1 format."));
  EXPECT_TRUE(has_line(untrusted,
                       "This signature uses SHA-1, a weak hash algorithm: collisions in it have been demonstrated. It "
                       "still validates because many documents signed years ago use it, but it should not be relied "
                       "on."));
  // The weak hash is reported as a line of detail and does not lower the status once the CA is
  // trusted.
  EXPECT_EQ(text_of(trusted, "status"), "valid") << json::write(trusted);
}

}  // namespace
}  // namespace tavrel::cli
