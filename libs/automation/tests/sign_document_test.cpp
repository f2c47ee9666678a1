// The signing tool: a signed file that becomes the session's document with
// no history, the new field placed from displayed points, and every
// argument case with its text.
#include <gtest/gtest.h>

#include "automation_fixture.h"
#include "cos/document.h"
#include "json/read.h"
#include "platform/process.h"
#include "sign/pdf.h"
#include "sign/pkcs12.h"
#include "sign/validation.h"

namespace tavrel::automation {
namespace {

namespace fs = std::filesystem;
using testing::args;
using testing::call;
using testing::TempDir;

// A digital ID file made once by the ID tool; its password is made here.
struct MadeId {
  // Declared before `path`, whose initializer uses it: members are initialized in the order of
  // declaration.
  TempDir dir;
  std::string path = (dir / "ann.p12").string();
  std::string password = "pw-" + std::to_string(getpid());
  // Asks the ID tool itself for a P-256 identity, so the signing tests run on a file written the
  // way a user would get it. `a` lives only for the constructor; the file stays behind in `dir`.
  MadeId() {
    Automation a;
    const json::Value made = testing::call_value(
        a, "sign_id_create",
        json::Object{{"name", "Ann Example"}, {"password", password}, {"path", path}, {"key", "p256"}});
    // A failed call yields the error as a JSON string, which is what gets printed here. The check
    // records the failure and lets the constructor finish; a fatal ASSERT returns early, which
    // gtest does not support in a constructor.
    EXPECT_TRUE(made.is_object()) << json::write(made);
  }
};
// The static is built on the first call and kept until the program ends, so the tests of one
// process share one ID file and one password, and its folder outlives each of them.
const MadeId& made_id() {
  static const MadeId id;
  return id;
}

// The element of an array at `i` (null past its end or for a non-array).
const json::Value& item(const json::Value& array, std::size_t i) {
  // Static because the function returns a reference: a local null would be gone by the time the
  // caller compares it.
  static const json::Value none;
  const json::Array* a = array.as_array();
  return a && i < a->size() ? (*a)[i] : none;
}

// Reads the file from disk, not from the session, so checks built on it see the bytes that were
// written. It throws because a document has to be returned; gtest reports the exception as a
// failure of the running test.
cos::Document signed_file(const fs::path& path) {
  const std::string text = testing::read_file(path);
  auto doc = cos::Document::open(std::make_shared<const cos::Buffer>(text.begin(), text.end()));
  if (!doc) throw std::runtime_error("the signed file does not open: " + doc.error().display());
  return std::move(*doc);
}

// A session with `pdf` open as document 1 (written as a.pdf).
struct Signing {
  // Declared before `a` and so destroyed after it: the session goes first, then the folder its
  // files lie in.
  TempDir dir;
  Automation a;
  // Leaves a session in which document 1 is a.pdf and ann.p12 lies beside it, inside the root
  // folder. Other fixtures pass their own PDF, such as a page with /Rotate.
  explicit Signing(const cos::SharedBuffer& pdf = engine::testing::make_pdf(1, "/Title (Fixture)")) {
    // The canonical form resolves symbolic links in the temporary path. Tests that compare paths
    // in answers build theirs with `fs::canonical` too.
    a.set_root(fs::canonical(dir.path));
    testing::write_file(dir / "a.pdf", std::string_view(reinterpret_cast<const char*>(pdf->data()), pdf->size()));
    // The shared ID lies in another folder, outside the root set above. A copy inside it lets
    // `sign` name the file plainly as ann.p12.
    fs::copy_file(made_id().path, dir / "ann.p12");
    // The helpers below write the number 1 for the document, so the first file opened has to get
    // that id.
    EXPECT_EQ(testing::call_value(a, "doc_open", json::Object{{"path", (dir / "a.pdf").string()}})["doc"],
              json::Value(1));
  }
  // Dereferences the lookup unchecked, so document 1 must still be open.
  engine::Document& doc() { return *a.session().get(engine::DocId{1}); }
  // sign_document with the ID, document 1 and out "signed.pdf" added to
  // the arguments given.
  std::string sign(std::string_view extra) {
    // `extra` must be the text of a JSON object, since the next line dereferences `as_object()`
    // without a check.
    json::Value v = args(extra);
    json::Object& o = *v.as_object();
    // The defaults look at whether the key is present, not at its value. An explicit null is
    // therefore passed on: `{"out": null}` reaches the tool and gives the missing-argument error.
    if (!o.contains("id")) o["id"] = "ann.p12";
    if (!o.contains("password")) o["password"] = made_id().password;
    if (!o.contains("doc")) o["doc"] = 1;
    if (!o.contains("out")) o["out"] = "signed.pdf";
    return call(a, "sign_document", v);
  }
  // The widget /Rect of the signed file's field.
  std::string rect(const std::string& field = "Signature1") {
    // Opens the signed file anew, so the rectangle is in the file's own coordinates, with y
    // running upward, and not in the displayed points given to the tool.
    const cos::Document doc = signed_file(dir / "signed.pdf");
    for (const sign::pdf::Field& f : sign::pdf::sig_fields(doc))
      if (f.name == field && !f.widgets.empty())
        if (const auto r = sign::pdf::nums(doc, f.widgets.front().second, "Rect")) {
          // `{:g}` drops trailing zeros, so whole numbers read as "100 632 300 692" with a blank
          // between them.
          std::string out;
          for (const double x : *r) out += fmt::format("{}{:g}", out.empty() ? "" : " ", x);
          return out;
        }
    // A text instead of a failure: the caller's comparison then shows it beside the rectangle it
    // expected.
    return "no field";
  }
};

// Edits, signs, and then looks at the result from three sides: the answer, the file on disk and
// the session, which must now hold the signed file.
TEST(SignDocumentTool, TheSignedFileBecomesTheDocument) {
  Signing s;
  // This edit gives the session something to undo and an unsaved change. Without it, the later
  // checks for an empty history and a clean document would prove nothing. An answer starting with
  // "{" is a success, since failures start with "error: ".
  ASSERT_EQ(call(s.a, "doc_set_info", args(R"({"doc": 1, "key": "Title", "value": "Signed"})")).substr(0, 1), "{")
      << call(s.a, "doc_set_info", args(R"({"doc": 1, "key": "Title", "value": "Signed"})"));
  // The rectangle is in displayed points, measured from the top left corner of the page.
  const std::string answer = s.sign(R"({"page": 1, "rect": [100, 100, 300, 160], "reason": "Approved"})");
  const fs::path out = fs::canonical(s.dir.path) / "signed.pdf";
  // An answer that is no JSON, such as an error text, becomes null here, so the comparisons below
  // fail instead of the parse stopping the test.
  const json::Value result = json::parse(answer).value_or(json::Value());
  EXPECT_EQ(json::write(result["bytes"]), std::to_string(fs::file_size(out)));
  EXPECT_EQ(result["path"], json::Value(out.string()));
  // The signature made is the one sign_list describes.
  const json::Value listed_signatures = testing::call_value(s.a, "sign_list", args(R"({"doc": 1})"));
  // `item` gives null for an empty list, so a signature that was not listed shows up as a
  // difference.
  EXPECT_EQ(result["signature"], item(listed_signatures["signatures"], 0));
  // The password went in with the arguments and must not come back in the answer.
  EXPECT_EQ(answer.find(made_id().password), std::string::npos);
  // The page is 792 points high, so y is turned over: 792 - 160 = 632 for the bottom edge and 792
  // - 100 = 692 for the top. The x values stay as given.
  EXPECT_EQ(s.rect(), "100 632 300 692");
  // The title edit could be undone before signing; after it the history is empty.
  EXPECT_EQ(call(s.a, "edit_undo", args(R"({"doc": 1})")), "error: nothing to undo");
  const std::string listed = call(s.a, "doc_list", args("{}"));
  EXPECT_NE(listed.find(R"("dirty":false)"), std::string::npos) << listed;
  EXPECT_NE(listed.find(out.string()), std::string::npos) << listed;
  // The title had not been saved before signing, so this shows that pending edits are part of what
  // gets signed and survive the change of document.
  EXPECT_EQ(s.doc().info_value("Title"), "Signed");
}

// Each case is one call that must fail with exactly this text. The table also fixes the order of
// the checks: a wrong password is reported even with document 99, so the ID is opened before the
// document is looked up, and page 2 is refused before field "x" is searched for. An empty field
// name counts as a name given. The keychain texts are those of a system other than macOS.
TEST(SignDocumentTool, ArgumentCases) {
  struct Case {
    const char* name;
    std::string arguments;
    std::string expected;
  } cases[] = {
      {"a keychain identity", R"({"id": "keychain:x"})",
       "error: keychain:x: Keychain identities are only available on macOS"},
      {"a keychain identity, no such document", R"({"id": "keychain:x", "doc": 99})",
       "error: keychain:x: Keychain identities are only available on macOS"},
      {"no Windows store on this system", R"({"id": "windows:Ann Example"})",
       "error: no Windows certificate store identity windows:Ann Example"},
      {"a wrong password, no such document", R"({"password": "wrong", "doc": 99})",
       "error: the digital ID password is incorrect"},
      {"no such document", R"({"doc": 99})", "error: no open document with id 99 (see doc_list)"},
      {"page 0", R"({"page": 0})", "error: page 0 does not exist"},
      {"a negative page", R"({"page": -2})", "error: page -2 does not exist"},
      {"a page past the end", R"({"page": 2, "field": "x"})", "error: page 2 does not exist"},
      {"page 2.0", R"({"page": 2.0})", "error: page must be an integer"},
      {"a page text", R"({"page": "1"})", "error: page must be an integer"},
      {"a rect 3.9 wide", R"({"rect": [100, 100, 103.9, 200]})", "error: the signature rectangle is too small"},
      {"a rect of three numbers", R"({"rect": [1, 2, 3]})", "error: rect must be an array of 4 numbers"},
      {"a certify name with capitals", R"({"certify": "Form_Fill"})",
       R"(error: unknown certify level "Form_Fill" (no_changes, form_fill, comments))"},
      {"certify true", R"({"certify": true})", "error: certify must be 1, 2 or 3"},
      {"certify 4", R"({"certify": 4})", "error: certify must be 1, 2 or 3"},
      {"a field that is no string", R"({"field": 5})", "error: field must be a string"},
      {"no such field", R"({"field": ""})", R"(error: there is no signature field "")"},
      {"a reason that is no string", R"({"reason": 5})", "error: reason must be a string"},
      {"no out", R"({"out": null})", "error: sign_document: missing argument out"},
  };
  // One session serves all the cases, as none of them may change it.
  Signing s;
  for (const Case& c : cases) EXPECT_EQ(s.sign(c.arguments), c.expected) << c.name;
  // Checked once after the loop: had one of the failing calls written its output, the file would
  // still be here.
  EXPECT_FALSE(fs::exists(s.dir / "signed.pdf"));

  // "Windows:" is no store prefix: it names a file.
  const std::string as_path = s.sign(R"({"id": "Windows:x"})");
  // The prefix is matched with its case. "windows:" in the table gives the certificate store
  // error, while "Windows:x" fails as a path: the error names it and says nothing of a store.
  EXPECT_NE(as_path.find("Windows:x"), std::string::npos) << as_path;
  EXPECT_EQ(as_path.find("certificate store"), std::string::npos) << as_path;
}

// Successful placements, each read back from the file, then the two spellings of a certification
// level. The 4 point square is the counterpart of the 3.9 wide one refused in the argument cases.
TEST(SignDocumentTool, RectanglesAndLevels) {
  // A page stored 612 wide and 792 high, but shown 792 wide and 612 high because of /Rotate 90. On
  // it a displayed x becomes the file's y and a displayed y the file's x: [100, 100, 300, 160] is
  // stored as 100 100 160 300.
  const cos::SharedBuffer rotated =
      engine::testing::pdf_of({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 >>"},
                              "/Root 1 0 R");
  struct Case {
    const char* name;
    // Null stands for the one-page default document.
    cos::SharedBuffer pdf;
    std::string arguments;
    std::string rect;
  } cases[] = {
      {"4 points square is accepted", nullptr, R"({"rect": [100, 100, 104, 104]})", "100 688 104 692"},
      {"corners in reverse", nullptr, R"({"rect": [300, 160, 100, 100]})", "100 632 300 692"},
      {"a page shown turned: wide on screen, tall in the file", rotated, R"({"rect": [100, 100, 300, 160]})",
       "100 100 160 300"},
      {"invisible without rect", nullptr, R"({"certify": 2})", "0 0 0 0"},
  };
  for (const Case& c : cases) {
    // The choice is made here because a null passed to the constructor would replace its default
    // argument and then be dereferenced.
    Signing s(c.pdf ? c.pdf : engine::testing::make_pdf(1, "/Title (Fixture)"));
    const std::string answer = s.sign(c.arguments);
    // The nine characters `{"bytes":` open a successful answer, so an error is told apart without
    // comparing sizes that vary.
    EXPECT_EQ(answer.substr(0, 9), R"({"bytes":)") << c.name << ": " << answer;
    // Without a rect the field still has a widget, with a rectangle of zeros, so "0 0 0 0" is
    // expected and not "no field".
    EXPECT_EQ(s.rect(), c.rect) << c.name;
  }

  // "form_fill" and 2 certify alike.
  for (const char* level : {R"("form_fill")", "2"}) {
    // A new session for each level, so that both sign an unsigned document.
    Signing s;
    // The level is pasted into the JSON as it stands: `"form_fill"` carries its own quotes and 2
    // has none. Doubled braces are how fmt writes single ones.
    ASSERT_EQ(s.sign(fmt::format(R"({{"certify": {}}})", level)).substr(0, 9), R"({"bytes":)");
    const cos::Document doc = signed_file(s.dir / "signed.pdf");
    // `sig_fields` returns a temporary list here, so the field is copied out of it and not bound
    // by reference.
    const sign::pdf::Field field = sign::pdf::sig_fields(doc).front();
    // /V of the field leads to the signature dictionary, from which the permission is read. Both
    // spellings must store 2.
    EXPECT_EQ(sign::pdf::docmdp_permission(doc, *doc.resolve(*field.dict.get("V"))->dict_of()), 2) << level;
  }
}

// Signing replaces the session's document only once the file is written. When the write fails, the
// open document has to keep its path, its edit and its history.
TEST(SignDocumentTool, AnOutputThatCannotBeWrittenKeepsTheDocument) {
  Signing s;
  // Exactly one edit, which is the single undo step counted below.
  ASSERT_EQ(call(s.a, "doc_set_info", args(R"({"doc": 1, "key": "Title", "value": "Changed"})")).substr(0, 1), "{");
  // A folder bearing the output's name makes the write fail whatever rights the test runs with.
  fs::create_directory(s.dir / "folder");
  const std::string answer = s.sign(R"({"out": "folder"})");
  EXPECT_EQ(answer.substr(0, 7), "error: ") << answer;
  // The step is still there; a successful signing would have emptied the history.
  EXPECT_EQ(s.doc().editor->undo.size(), 1u);
  EXPECT_EQ(s.doc().path, fs::path(s.dir / "a.pdf"));
  EXPECT_TRUE(s.doc().modified);
}

// What openssl says of the ID's certificate: its SHA-256 fingerprint with
// blanks for colons, and its serial.
std::pair<std::string, std::string> openssl_facts(const TempDir& dir) {
  // The certificate is written as PEM into the caller's folder for openssl to read.
  const std::string pem = (dir / "cert.pem").string();
  // Gives the program's output, or an empty text when it could not be run or ended with a code
  // other than 0. The facts are then empty and the caller's comparison fails.
  const auto run = [](std::vector<std::string> argv) {
    // Uses the bare name when the search finds nothing, so the failure arises in the run itself.
    argv[0] = platform::find_program(argv[0]).value_or(argv[0]).string();
    auto r = platform::run_captured(argv, {});
    return r && r->exit && r->exit->code == 0 ? r->out : std::string();
  };
  const auto file = sign::pkcs12::read_file(made_id().path);
  // Carries an error of the read over into `id`, so the one check below covers both a file that
  // cannot be read and one that cannot be opened.
  const auto id = file ? sign::pkcs12::open(*file, made_id().password) : std::unexpected(file.error());
  if (!id) return {};
  testing::write_file(pem, sign::x509::to_pem(id->certificate));
  std::string fingerprint = run({"openssl", "x509", "-in", pem, "-noout", "-fingerprint", "-sha256"});
  // The value follows the '=' of openssl's line. With no '=' the search gives npos, and npos + 1
  // wraps to 0, so the text is kept whole and an empty one stays empty.
  fingerprint = fingerprint.substr(fingerprint.find('=') + 1);
  // The tool writes the bytes of a fingerprint with blanks between them, openssl with colons.
  std::replace(fingerprint.begin(), fingerprint.end(), ':', ' ');
  std::string serial = run({"openssl", "x509", "-in", pem, "-noout", "-serial"});
  serial = serial.substr(serial.find('=') + 1);
  while (!fingerprint.empty() && fingerprint.back() == '\n') fingerprint.pop_back();
  while (!serial.empty() && serial.back() == '\n') serial.pop_back();
  return {fingerprint, serial};
}

// Signs a real file and reads it back through sign_list. The certificate's fingerprint and serial
// are compared with what openssl says, so an error shared by the tool and its library would show.
TEST(SignListTool, ListsTheSignatureMade) {
  Signing s;
  // Fractions of a point, to show that the rectangle is not rounded on its way into the file and
  // back.
  ASSERT_EQ(s.sign(R"({"page": 1, "rect": [100.25, 100, 300, 160.5]})").substr(0, 1), "{");
  const json::Value listed = testing::call_value(s.a, "sign_list", args(R"({"doc": 1})"));
  EXPECT_EQ(listed["count"], json::Value(1));
  EXPECT_EQ(listed["signed"], json::Value(1));
  // The one signature is intact, yet its signer is not trusted: its status is "unknown", and that
  // is enough to make all_valid false.
  EXPECT_EQ(listed["all_valid"], json::Value(false));
  const json::Value& sig = item(listed["signatures"], 0);
  EXPECT_EQ(sig["status"], json::Value("unknown"));
  EXPECT_EQ(sig["summary"], json::Value("Signature validity is unknown"));
  EXPECT_EQ(sig["sub_filter"], json::Value("ETSI.CAdES.detached"));
  EXPECT_EQ(sig["revision"], json::Value(2));
  EXPECT_EQ(sig["field"], json::Value("Signature1"));
  EXPECT_EQ(sig["page"], json::Value(1));
  // The listed rectangle is in displayed points again, so these are the numbers given to
  // sign_document and not the file's flipped ones.
  const double expected_rect[] = {100.25, 100, 300, 160.5};
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_NEAR(item(sig["rect"], i).as_f64().value_or(-1), expected_rect[i], 0.001) << i;
  const auto [fingerprint, serial] = openssl_facts(s.dir);
  EXPECT_EQ(json::write(sig["certificate"]["sha256"]), json::write(json::Value(fingerprint)));
  EXPECT_EQ(json::write(sig["certificate"]["serial"]), json::write(json::Value(serial)));
  // The whole text is compared, so the lines must also keep their order: changes to the document,
  // the signer's identity, then the source of the time.
  EXPECT_EQ(json::write(sig["details"]),
            "[\"This document has not been modified since this signature was applied.\",\"The signer's identity is "
            "unknown because it has not been included in your list of trusted certificates and none of its parent "
            "certificates are trusted certificates.\",\"Signing time is from the clock on the signer's computer.\"]");
  // Signing put the new file in the place of document 1 and opened no second one.
  EXPECT_EQ(call(s.a, "sign_list", args(R"({"doc": 2})")), "error: no open document with id 2 (see doc_list)");
}

// Builds signature records by hand and passes them straight to `sig_json`. This reaches states
// that signing with the test ID does not give: an unsigned field, a rectangle without width, a
// valid status and a chain of several certificates.
TEST(SignListTool, SignatureObjects) {
  using SignatureInfo = sign::pdf::SignatureInfo;
  // A page of 612 × 792 turned a quarter, with a signed field and an empty
  // one.
  const cos::SharedBuffer turned =
      engine::testing::pdf_of({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 >>"},
                              "/Root 1 0 R");
  Signing s(turned);
  const json::Value doc_args = args(R"({"doc": 1})");
  const Args a(doc_args);
  SignatureInfo empty;
  empty.field_name = "Empty";
  // Counted from 0 in the record and from 1 in the JSON, where this page is expected as 1.
  empty.page = 0;
  // In file coordinates. On the turned page they change places: y 700 to 750 becomes the displayed
  // x and x 72 to 172 the displayed y, which gives 700 72 750 172.
  empty.rect = {{72, 700, 172, 750}};
  empty.visible = true;
  SignatureInfo flat = empty;
  flat.field_name = "Flat";
  // Left and right are both 72, so there is no area to show: the rect is expected as null while
  // the page is still given.
  flat.rect = {{72, 700, 72, 750}};
  flat.visible = false;

  // A chain of three: the root, an intermediate and the signer.
  const auto make_cert = [](std::string_view name) {
    auto key = sign::keys::PrivateKey::generate_p256();
    // Each certificate is self-signed, so none was issued by the next. For this test the chain is
    // just an ordered list of names.
    return *sign::x509::Certificate::self_signed(sign::x509::Name::build(name, "", "", "", ""), *key,
                                                 sign::der::Time{2026, 1, 1, 0, 0, 0}, 1,
                                                 std::vector<std::uint8_t>{0x01});
  };
  SignatureInfo chained;
  chained.field_name = "Chained";
  chained.is_signed = true;
  chained.status = sign::pdf::SignatureStatus::Valid;
  // The signer comes first here. In the JSON it is described under "certificate", and "chain"
  // keeps the other two.
  chained.chain = {make_cert("Signer"), make_cert("Intermediate"), make_cert("Root")};
  chained.certificate = chained.chain[0];
  chained.certified = true;
  chained.docmdp_permission = 2;
  chained.modification = {sign::pdf::Modification::Kind::Allowed, {"form fill-in"}};
  chained.messages = {"A line."};

  // Copies the field name and the signed flag from `info` so the record agrees with itself. An
  // error comes back as a JSON string and shows in the comparison.
  const auto object_of = [&](const SignatureInfo& info) {
    engine::SignatureInfo record{info.field_name, info.is_signed, info};
    auto v = s.a.sig_json(a, record);
    return v ? *v : json::Value(v.error().display());
  };
  // Three fixed decimals hide rounding noise from the change of coordinates. A missing number
  // prints as -1.000.
  const auto rect_text = [](const json::Value& rect) {
    if (rect.is_null()) return std::string("null");
    std::string out;
    for (std::size_t i = 0; i < 4; ++i)
      out += fmt::format("{}{:.3f}", i ? " " : "", item(rect, i).as_f64().value_or(-1));
    return out;
  };
  const json::Value e = object_of(empty);
  EXPECT_EQ(rect_text(e["rect"]), "700.000 72.000 750.000 172.000");
  // The complete object, so a key added, renamed or dropped fails here. Absent values are null,
  // while chain, changes and details are empty lists. The rect is pasted in from the answer
  // itself, because its numbers were checked just above.
  EXPECT_EQ(json::write(e),
            R"({"algorithm":null,"certificate":null,"certify":null,"chain":[],"changes":[],"contact":null,)"
            R"("date":null,"details":[],"field":"Empty","location":null,"modification":"none","page":1,)"
            R"("reason":null,"rect":)" +
                json::write(e["rect"]) +
                R"(,"revision":0,"signed":false,"signer":null,"status":"unsigned",)"
                R"("sub_filter":null,"summary":"Unsigned signature field","timestamp":false,)"
                R"("timestamp_time":null,"visible":true})");
  const json::Value f = object_of(flat);
  EXPECT_EQ(rect_text(f["rect"]) + " page " + json::write(f["page"]), "null page 1");
  const json::Value c = object_of(chained);
  // Two entries, without "Signer": a client reading the chain does not meet the signing
  // certificate twice.
  EXPECT_EQ(json::write(item(c["chain"], 0)["name"]) + json::write(item(c["chain"], 1)["name"]) + " " +
                std::to_string(c["chain"].as_array()->size()),
            R"("Intermediate""Root" 2)");
  // The certify value is the permission 2 of the record, and the details are its messages
  // unchanged.
  EXPECT_EQ(json::write(c["certificate"]["name"]) + " " + json::write(c["certify"]) + " " +
                json::write(c["modification"]) + " " + json::write(c["changes"]) + " " + json::write(c["status"]) +
                " " + json::write(c["summary"]) + " " + json::write(c["details"]),
            R"("Signer" 2 "allowed" ["form fill-in"] "valid" "Signature is valid" ["A line."])");

  // No fields at all.
  Signing plain;
  // With no signature to judge, all_valid is false: an empty list does not count as valid.
  EXPECT_EQ(json::write(testing::call_value(plain.a, "sign_list", args(R"({"doc": 1})"))),
            R"({"all_valid":false,"count":0,"signatures":[],"signed":0})");
}

}  // namespace
}  // namespace tavrel::automation
