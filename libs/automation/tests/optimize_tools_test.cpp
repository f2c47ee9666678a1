// The reduction, audit, protection and revision tools and the store
// listings, through the tool calls.
#include <gtest/gtest.h>

#include <sstream>

#include "../src/optimize_tools.h"
#include "automation_fixture.h"
#include "corpus.h"
#include "cos/writer.h"
#include "create/pixels.h"
#include "engine_fixture.h"

namespace tavrel::automation {
namespace {

namespace fs = std::filesystem;
using testing::args;
using testing::call;
using testing::call_value;
using testing::TempDir;

// Each row gives the argument and the settings it must yield. Wrong types fall back to the
// defaults, and numbers are kept in range: a ppi of 1 becomes 9, an above_ppi of 5000 becomes
// 2400, a quality of 250 becomes 100. A negative quality is ignored rather than raised to 1, and
// quality counts only when the compression is given as jpeg.
TEST(OptimizeTools, ImageSettingsFromTheArgument) {
  using optimize::Compression;
  struct Case {
    const char* given;
    // The resolution to reduce to, and the one above which an image is reduced. The second is
    // never below the first: 300 with 100 gives 300 and 300.
    double ppi, above;
    Compression compression;
    int quality;
  };
  const Case cases[] = {
      {"null", 150, 225, Compression::Jpeg, 60},
      {R"("high")", 150, 225, Compression::Jpeg, 60},
      {R"({"quality": 80})", 150, 225, Compression::Jpeg, 60},
      {R"({"compression": "jpeg", "quality": 80})", 150, 225, Compression::Jpeg, 80},
      {R"({"compression": "jpeg", "quality": 250})", 150, 225, Compression::Jpeg, 100},
      {R"({"compression": "jpeg", "quality": 0})", 150, 225, Compression::Jpeg, 1},
      {R"({"compression": "jpeg", "quality": -5})", 150, 225, Compression::Jpeg, 60},
      {R"({"ppi": 300, "above_ppi": 100})", 300, 300, Compression::Jpeg, 60},
      {R"({"ppi": 1})", 9, 225, Compression::Jpeg, 60},
      {R"({"ppi": "72", "above_ppi": 5000, "compression": "zip"})", 150, 2400, Compression::Zip, 60},
      {R"({"compression": "retain", "downsample": "no"})", 150, 225, Compression::Retain, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    const json::Value given = args(c.given);
    auto s = image_settings(&given);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->ppi, c.ppi);
    EXPECT_EQ(s->above_ppi, c.above);
    EXPECT_EQ(s->compression, c.compression);
    // Quality has a meaning for JPEG alone, so the 60 in the zip and retain rows is not compared.
    if (c.compression == Compression::Jpeg) {
      EXPECT_EQ(s->quality, c.quality);
    }
    // Holds for the row with "no" as well: a string is not taken as false.
    EXPECT_TRUE(s->downsample);
  }
  const json::Value off = args(R"({"downsample": false})");
  // Only a real JSON false turns the reduction of resolution off.
  EXPECT_FALSE(image_settings(&off)->downsample);
  const json::Value odd = args(R"({"compression": "lzw"})");
  // Unlike a wrong type, a compression name that is not known is refused, and the message lists
  // the accepted ones.
  EXPECT_EQ(image_settings(&odd).error().display(), R"(unknown compression "lzw" (jpeg, zip, retain))");
}

// Gives each test a fresh folder and an instance with the two-page a.pdf open as document 1. Files
// opened by a test are therefore numbered from 2.
class ToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::write_pdf(dir / "a.pdf", 2);
    ASSERT_EQ(call_value(a, "doc_open", json::Object{{"path", (dir / "a.pdf").string()}})["doc"], json::Value(1));
  }
  // Takes the arguments as JSON text and gives the reply as text, so a refusal can be compared
  // whole, with its "error: " in front.
  std::string run(std::string_view tool, const std::string& arguments) { return call(a, tool, args(arguments)); }
  std::string out(std::string_view name) { return (dir / name).string(); }

  // The order of these members matters. The instance is built from the probe, so the probe comes
  // first, and the folder is destroyed last, after the instance that has files open from it.
  TempDir dir;
  // Shared with the instance's features, so a test can change what the engine is told after the
  // instance has been built.
  std::shared_ptr<engine::testing::Probe> probe = std::make_shared<engine::testing::Probe>();
  Automation a{engine::testing::probed_features(probe)};
};

TEST_F(ToolsTest, Refusals) {
  const std::string o = out("o.pdf");
  // In the first row a known category comes before the bad one: a single bad entry refuses the
  // whole call instead of being passed over.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"doc": 1, "path": ")" + o + R"(", "discard": ["metadata", 7]})", "error: unknown discard category 7"},
      {R"({"doc": 1, "path": ")" + o + R"(", "discard": ["secrets"]})", R"(error: unknown discard category "secrets")"},
      {R"({"doc": 1, "path": ")" + o + R"(", "discard_tags": "yes"})", "error: discard_tags must be true or false"},
      {R"({"doc": 1, "path": ")" + o + R"(", "color": {"compression": "png"}})",
       R"(error: unknown compression "png" (jpeg, zip, retain))"},
  };
  for (const auto& [given, expected] : cases) EXPECT_EQ(run("doc_optimize", given), expected) << given;
  EXPECT_EQ(run("doc_optimize", R"({"doc": 1, "path": ")" + o + R"(", "discard": "metadata"})"),
            "error: discard must be an array");
  // The arguments are checked before anything is written, so no refusal leaves a file at the
  // output path.
  EXPECT_FALSE(fs::exists(o));

  // A restriction without a permissions password is refused even when it would allow something, as
  // "copy": true does in the second row. Names are matched by case, so "Low" is not "low".
  const std::pair<const char*, const char*> protect[] = {
      {R"({"doc": 1, "open_password": "a", "copy": false})",
       "error: `copy` needs `permissions_password`: with open_password alone the document is encrypted but nothing "
       "is restricted"},
      {R"({"doc": 1, "open_password": "a", "printing": "low", "copy": true})",
       "error: `printing` needs `permissions_password`: with open_password alone the document is encrypted but "
       "nothing is restricted"},
      {R"({"doc": 1, "permissions_password": "o", "printing": "Low"})", R"(error: unknown printing "Low")"},
      {R"({"doc": 1, "permissions_password": "o", "changes": "all"})", R"(error: unknown changes "all")"},
      {R"({"doc": 1, "permissions_password": "o", "compatibility": "des"})", R"(error: unknown compatibility "des")"},
      {R"({"doc": 1, "open_password": "same", "permissions_password": "same"})",
       "error: the open password and the permissions password must be different"},
  };
  for (const auto& [given, expected] : protect) EXPECT_EQ(run("doc_protect", given), expected) << given;
  // A refused protection must not leave the document marked as changed, or a later save would
  // write for nothing.
  EXPECT_FALSE(a.session().get(engine::DocId{1})->modified);
}

TEST_F(ToolsTest, OptimizeWritesACopyAndLeavesTheDocument) {
  const json::Value r =
      call_value(a, "doc_optimize", args(R"({"doc": 1, "path": ")" + out("o.pdf") + R"(", "discard": ["metadata"]})"));
  ASSERT_TRUE(r.is_object()) << json::write(r);
  EXPECT_EQ(r["path"], json::Value(out("o.pdf")));
  // The sizes told are compared with the files on disk. A missing number is an empty optional,
  // which equals no size and so fails here.
  EXPECT_EQ(r["bytes_after"].as_u64(), fs::file_size(out("o.pdf")));
  EXPECT_EQ(r["bytes_before"].as_u64(), fs::file_size(dir / "a.pdf"));
  EXPECT_EQ(r["images"], json::Value(0));
  EXPECT_EQ(r["tags_removed"], json::Value(false));
  // The document's /Info is its metadata: removed in the copy, and told.
  const json::Array* discarded = r["discarded"].as_array();
  // The pointer and the length are tested first, because the next lines index the list.
  ASSERT_TRUE(discarded && discarded->size() == 1) << json::write(r["discarded"]);
  EXPECT_EQ((*discarded)[0]["category"], json::Value("metadata"));
  EXPECT_GE((*discarded)[0]["count"].as_u64(), 1u);
  EXPECT_FALSE(a.session().get(engine::DocId{1})->modified);
  // Reopening the copy shows that it is readable and kept both pages. It becomes document 2, which
  // the call below reduces again.
  EXPECT_EQ(call_value(a, "doc_open", json::Object{{"path", out("o.pdf")}})["pages"], json::Value(2));

  // Already as small as it gets: nothing written, the size still told.
  const json::Value again = call_value(a, "doc_reduce", args(R"({"doc": 2, "path": ")" + out("r.pdf") + R"("})"));
  EXPECT_EQ(again["written"], json::Value(false)) << json::write(again);
  // Tests that a number is there, not that it is other than zero.
  EXPECT_TRUE(again["bytes_after"].as_u64());
  EXPECT_FALSE(fs::exists(out("r.pdf")));
}

TEST_F(ToolsTest, SignedDocumentsAreNotRewritten) {
  // Set before s.pdf is opened, so that document 2 counts as signed whether the engine asks on
  // opening or later.
  probe->signatures = {engine::SignatureInfo{"Signature1", true, {}}};
  testing::write_pdf(dir / "s.pdf");
  ASSERT_EQ(call_value(a, "doc_open", json::Object{{"path", (dir / "s.pdf").string()}})["doc"], json::Value(2));
  const std::string text =
      "error: this document is signed: rewriting it would invalidate its signatures (save it incrementally instead)";
  EXPECT_EQ(run("doc_optimize", R"({"doc": 2, "path": ")" + out("o.pdf") + R"("})"), text);
  EXPECT_EQ(run("doc_reduce", R"({"doc": 2, "path": ")" + out("o.pdf") + R"("})"), text);
  // Both tools were given the same output path, so this one check covers the two refusals.
  EXPECT_FALSE(fs::exists(out("o.pdf")));
}

TEST_F(ToolsTest, ProtectAsksAndTellsNoPassword) {
  const std::string r = run("doc_protect", R"({"doc": 1, "open_password": "secret-open"})");
  EXPECT_EQ(r.find("error"), std::string::npos) << r;
  // Searching for the first part of the password also catches a reply that shows it cut short.
  EXPECT_EQ(r.find("secret"), std::string::npos) << r;
  EXPECT_NE(r.find("\"security\""), std::string::npos);
  // Protecting only changes the open document. The file on disk stays as it is until a save.
  EXPECT_TRUE(a.session().get(engine::DocId{1})->modified);
}

TEST_F(ToolsTest, Revisions) {
  // Taken before the first save, as this is where the first revision must still end afterwards.
  const auto size = fs::file_size(dir / "a.pdf");
  EXPECT_EQ(
      run("doc_revisions", R"({"doc": 1})"),
      fmt::format(R"({{"revisions":[{{"bytes":{0},"end":{0},"revision":1,"signed_by":[]}}],"unsaved_changes":false}})",
                  size));
  ASSERT_EQ(run("doc_set_info", R"({"doc": 1, "key": "Title", "value": "Second"})").find("error"), std::string::npos);
  ASSERT_EQ(run("doc_save", R"({"doc": 1})").find("error"), std::string::npos);
  // This change is not saved: it must show up as unsaved_changes and not as a third revision.
  ASSERT_EQ(run("doc_set_info", R"({"doc": 1, "key": "Title", "value": "Third"})").find("error"), std::string::npos);
  const json::Value r = call_value(a, "doc_revisions", args(R"({"doc": 1})"));
  const json::Array& list = *r["revisions"].as_array();
  ASSERT_EQ(list.size(), 2u);
  // The save appended to the file, so the original bytes still end where they did. A full rewrite
  // would have left no first revision to find.
  EXPECT_EQ(list[0]["end"].as_u64(), size);
  EXPECT_GT(*list[1]["end"].as_u64(), size);
  // The length of a revision is its end less the end of the one before: with ends at 1000 and 1400
  // the second has 400 bytes.
  EXPECT_EQ(list[1]["bytes"].as_u64(), *list[1]["end"].as_u64() - size);
  EXPECT_EQ(r["unsaved_changes"], json::Value(true));
}

// Each signature is listed with the revision it signs, and only there: the
// unsigned original, two signatures in revisions of their own, and an
// incremental save after them that no signature covers.
TEST(OptimizeTools, RevisionsNameTheirSignatures) {
  TempDir dir;
  Automation a;
  // The root is given with its links resolved, since a temporary folder may itself be reached
  // through a link and paths are compared with the root.
  a.set_root(fs::canonical(dir.path));
  const std::string password = "pw-" + std::to_string(getpid());
  const json::Value made = call_value(
      a, "sign_id_create",
      json::Object{
          {"name", "Ann Example"}, {"password", password}, {"path", (dir / "ann.p12").string()}, {"key", "p256"}});
  ASSERT_TRUE(made.is_object()) << json::write(made);
  testing::write_pdf(dir / "a.pdf");
  ASSERT_EQ(call_value(a, "doc_open", json::Object{{"path", (dir / "a.pdf").string()}})["doc"], json::Value(1));
  // The output names are relative to the root. Document 1 is signed twice in a row, so the second
  // file carries both signatures, each in a revision of its own.
  for (const char* out : {"one.pdf", "two.pdf"}) {
    const std::string signed_file =
        call(a, "sign_document",
             json::Object{{"doc", 1}, {"id", "ann.p12"}, {"password", password}, {"out", out}, {"page", 1}});
    // A successful reply is a JSON object and a refusal starts with "error: ", so the first
    // character tells them apart.
    ASSERT_EQ(signed_file.substr(0, 1), "{") << signed_file;
  }
  ASSERT_EQ(call(a, "doc_set_info", args(R"({"doc": 1, "key": "Title", "value": "After"})")).find("error"),
            std::string::npos);
  // No path is given, so the save goes to the file the document now belongs to. The size check at
  // the end shows that this is two.pdf, the last one signed.
  ASSERT_EQ(call(a, "doc_save", args(R"({"doc": 1})")).find("error"), std::string::npos);

  const json::Value r = call_value(a, "doc_revisions", args(R"({"doc": 1})"));
  const json::Array* list = r["revisions"].as_array();
  ASSERT_TRUE(list && list->size() == 4) << json::write(r);
  // One entry per revision, oldest first: the original, the two signatures and the later title
  // change.
  const char* expected[] = {"[]", R"(["Signature1"])", R"(["Signature2"])", "[]"};
  std::uint64_t previous = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const json::Value& row = (*list)[i];
    EXPECT_EQ(json::write(row["signed_by"]), expected[i]);
    EXPECT_EQ(row["revision"], json::Value(i + 1));
    // Adding up as it goes proves that the revisions follow one another without gap or overlap,
    // and the check after the loop that the last one reaches the end of the file.
    EXPECT_EQ(*row["bytes"].as_u64(), *row["end"].as_u64() - previous);
    previous = *row["end"].as_u64();
  }
  EXPECT_EQ(previous, fs::file_size(dir / "two.pdf"));
  EXPECT_EQ(r["unsaved_changes"], json::Value(false));
}

TEST_F(ToolsTest, AuditAndStoreListings) {
  const json::Value r = call_value(a, "doc_audit_space", args(R"({"doc": 1})"));
  const json::Array& rows = *r["categories"].as_array();
  // The list has a fixed length and order, whatever the document contains: a category with nothing
  // in it still has its row.
  ASSERT_EQ(rows.size(), 16u);
  EXPECT_EQ(rows[0]["category"], json::Value("Images"));
  EXPECT_EQ(rows[15]["category"], json::Value("Document Overhead"));
  std::uint64_t total = 0;
  for (const json::Value& row : rows) total += *row["bytes"].as_u64();
  // The categories share out the whole file: each byte is counted once, so the sum must be exactly
  // the file size.
  EXPECT_EQ(total, fs::file_size(dir / "a.pdf"));

  engine::Document& doc = *a.session().get(engine::DocId{1});
  // Puts the open document by hand into the state of one that could not be read, with no editor
  // and a reason given. The audit then answers with an empty list, not with an error.
  doc.editor.reset();
  doc.unreadable = "unreadable";
  EXPECT_EQ(run("doc_audit_space", R"({"doc": 1})"), R"({"categories":[]})");

  // A store that offers nothing gives an empty listing and no error. The two replies differ in
  // shape, as only the first has a list of unusable entries.
  EXPECT_EQ(run("sign_windows_ids", "{}"), R"({"count":0,"ids":[],"unusable":[]})");
  EXPECT_EQ(run("sign_keychain_ids", "{}"), R"({"count":0,"ids":[]})");
}

// The protection as the peer reads the saved file: revision 6, the bits
// asked for, either password opens it, and no answer holds one.
TEST_F(ToolsTest, ProtectedFileAsThePeerReadsIt) {
  // Both passwords end in "-pw", so the single search below finds either of them in a reply.
  const std::string asked =
      R"({"doc": 1, "open_password": "open-pw", "permissions_password": "owner-pw", "printing": "low", "copy": true})";
  const std::string protect = run("doc_protect", asked);
  // The protection reaches the file only here: doc_protect changed the open document and wrote
  // nothing.
  const std::string saved = run("doc_save", R"({"doc": 1, "path": ")" + out("p.pdf") + R"("})");
  for (const std::string& answer : {protect, saved}) {
    EXPECT_EQ(answer.find("error"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("-pw"), std::string::npos) << answer;
  }
  // The same request written as the engine's own type, to work out the expected bits. Screen
  // reader access is set although the call did not name it, so it must be on by default.
  engine::Protection expected;
  expected.open_password = "open-pw";
  expected.permissions_password = "owner-pw";
  expected.printing = 1;
  expected.allow_copy = true;
  expected.allow_screen_readers = true;
  const auto shown = cos::testing::capture({"qpdf", "--password=owner-pw", "--show-encryption", out("p.pdf")});
  ASSERT_TRUE(shown);
  EXPECT_NE(shown->out.find("R = 6"), std::string::npos) << shown->out;
  // The meaningful bits (3 to 6 and 9 to 12) as asked; the rest are the
  // reserved ones a writer sets.
  const auto at = shown->out.find("P = ");
  ASSERT_NE(at, std::string::npos) << shown->out;
  // The value is printed as a signed number and is usually negative, as the high reserved bits are
  // set. It is read with its sign, and the mask then keeps only the low bits.
  const std::int64_t bits = std::stoll(shown->out.substr(at + 4));
  // 0xF3C is 0x3C for bits 3 to 6 plus 0xF00 for bits 9 to 12, counting from 1 as the PDF format
  // does.
  EXPECT_EQ(bits & 0xF3C, expected.permission_bits()) << shown->out;
  for (const char* password : {"--password=open-pw", "--password=owner-pw"}) {
    const auto checked = cos::testing::capture({"qpdf", password, "--check", out("p.pdf")});
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->status, 0) << password;
  }
  // Without a password the check must fail, which shows that the open password is really needed.
  const auto refused = cos::testing::capture({"qpdf", "--check", out("p.pdf")});
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->status, 0);
}

std::string output_of(const std::vector<std::string>& argv) {
  const auto ran = cos::testing::capture(argv);
  // An expectation and not an assertion, because the fatal form cannot be used in a function that
  // returns a value. After a failure the caller goes on with what output there is.
  EXPECT_TRUE(ran && ran->status == 0) << argv[0];
  return ran ? ran->out : std::string();
}

// A photograph-like picture: gradients with noise.
std::vector<std::uint8_t> photo(std::uint32_t side) {
  std::vector<std::uint8_t> out(std::size_t{side} * side * 3);
  // A fixed start value gives the same picture in each run, so sizes and results can be repeated.
  // The unsigned arithmetic wraps by definition.
  std::uint32_t noise = 99;
  for (std::size_t i = 0; i < out.size(); ++i) {
    noise = noise * 1103515245u + 12345u;
    const std::size_t pixel = i / 3;
    // The three parts cannot overflow a byte: at most 199 from the column, 49 from the row and 7
    // from the top three noise bits, 255 together. The noise moves on with each byte, so the
    // channels of a pixel differ slightly.
    out[i] = static_cast<std::uint8_t>((pixel % side) * 200 / side + (pixel / side) * 50 / side + (noise >> 29));
  }
  return out;
}

// Two photographs on a page of text, 600 pixels drawn 2 inches wide (300
// ppi) and 200 pixels drawn as wide (100 ppi); the x-ppi column of the
// peer's image list after optimising.
TEST_F(ToolsTest, OptimisedPhotosAsThePeersReadThem) {
  cos::Document doc = cos::Document::new_empty();
  cos::Dict xobjects;
  for (std::uint32_t side : {600u, 200u}) {
    const auto jpeg = create::encode_jpeg(side, side, 3, photo(side), 92);
    ASSERT_TRUE(jpeg);
    cos::Dict dict{{"Type", cos::Object::name("XObject")},         {"Subtype", cos::Object::name("Image")},
                   {"Width", cos::Object::integer(side)},          {"Height", cos::Object::integer(side)},
                   {"ColorSpace", cos::Object::name("DeviceRGB")}, {"BitsPerComponent", cos::Object::integer(8)},
                   {"Filter", cos::Object::name("DCTDecode")}};
    // The number becomes part of the resource name, so the pictures are /P600 and /P200, as the
    // drawing below calls them.
    xobjects.set(fmt::format("P{}", side),
                 cos::Object(cos::ObjRef{doc.add(cos::Object(cos::Stream::from_raw(std::move(dict), *jpeg))), 0}));
  }
  const std::uint32_t font = doc.add(cos::Dict{{"Type", cos::Object::name("Font")},
                                               {"Subtype", cos::Object::name("Type1")},
                                               {"BaseFont", cos::Object::name("Helvetica")}});
  // 144 units are 2 inches, so the 600 pixels come to 300 ppi and the 200 pixels to 100 ppi.
  const std::string_view drawing =
      "q 144 0 0 144 72 500 cm /P600 Do Q q 144 0 0 144 300 500 cm /P200 Do Q BT /F1 12 Tf 72 400 Td (Holiday "
      "photographs) Tj ET";
  const std::uint32_t content =
      doc.add(cos::Object(cos::Stream::from_raw(cos::Dict{}, cos::Buffer(drawing.begin(), drawing.end()))));
  cos::Dict resources{{"XObject", cos::Object(std::move(xobjects))},
                      {"Font", cos::Object(cos::Dict{{"F1", cos::Object(cos::ObjRef{font, 0})}})}};
  const std::uint32_t page =
      doc.add(cos::Dict{{"Type", cos::Object::name("Page")},
                        {"Parent", cos::Object(cos::ObjRef{1, 0})},
                        {"MediaBox", cos::Object(cos::Array{cos::Object::integer(0), cos::Object::integer(0),
                                                            cos::Object::integer(612), cos::Object::integer(792)})},
                        {"Resources", cos::Object(std::move(resources))},
                        {"Contents", cos::Object(cos::ObjRef{content, 0})}});
  // Object 1 is filled in last because its Kids need the page's number, while the page already
  // names object 1 as its parent. The two must keep agreeing on that number.
  doc.set(1, 0,
          cos::Object(cos::Dict{{"Type", cos::Object::name("Pages")},
                                {"Kids", cos::Object(cos::Array{cos::Object(cos::ObjRef{page, 0})})},
                                {"Count", cos::Object::integer(1)}}));
  const auto bytes = cos::writer::write_full(doc, {});
  ASSERT_TRUE(bytes);
  testing::write_file(dir / "photos.pdf",
                      std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  ASSERT_EQ(call_value(a, "doc_open", json::Object{{"path", out("photos.pdf")}})["doc"], json::Value(2));
  const json::Value r = call_value(a, "doc_optimize", args(R"({"doc": 2, "path": ")" + out("small.pdf") + R"("})"));
  ASSERT_TRUE(r.is_object()) << json::write(r);
  // With the default settings an image is reduced only above 225 ppi, so the one at 300 is
  // resampled and the one at 100 is left alone.
  EXPECT_EQ(r["images_resampled"], json::Value(1));
  EXPECT_LT(*r["bytes_after"].as_u64(), *r["bytes_before"].as_u64());

  // Only the exit status matters here, and output_of itself expects it to be 0.
  output_of({"qpdf", "--check", out("small.pdf")});
  // Cuts out the one line to compare, since other lines, such as the file size, rightly differ
  // between the two files.
  const auto pages_line = [](const std::string& info) {
    const auto at = info.find("Pages:");
    return at == std::string::npos ? std::string() : info.substr(at, info.find('\n', at) - at);
  };
  EXPECT_EQ(pages_line(output_of({"pdfinfo", out("small.pdf")})),
            pages_line(output_of({"pdfinfo", out("photos.pdf")})));
  EXPECT_EQ(output_of({"pdftotext", out("small.pdf"), "-"}), output_of({"pdftotext", out("photos.pdf"), "-"}));
  // page num type width height color comp bpc enc interp object ID x-ppi ...
  std::istringstream list(output_of({"pdfimages", "-list", out("small.pdf")}));
  std::string line;
  std::vector<std::pair<int, int>> sizes_and_ppi;
  for (int n = 0; std::getline(list, line); ++n) {
    // The first two lines are the column titles and a rule.
    if (n < 2) continue;
    std::istringstream fields(line);
    std::vector<std::string> cells;
    for (std::string cell; fields >> cell;) cells.push_back(cell);
    // The object ID takes two cells, its number and its generation, which puts the width in cell 3
    // and x-ppi in cell 12. Thirteen cells are thus the least that can be indexed.
    ASSERT_GE(cells.size(), 13u) << line;
    sizes_and_ppi.emplace_back(std::stoi(cells[3]), std::stoi(cells[12]));
  }
  ASSERT_EQ(sizes_and_ppi.size(), 2u);
  // Two inches at the default 150 ppi make 300 pixels. The small picture must keep its 200 pixels,
  // and the tolerance of 2 allows for rounding in the listed resolution.
  EXPECT_EQ(sizes_and_ppi[0].first, 300);
  EXPECT_NEAR(sizes_and_ppi[0].second, 150, 2);
  EXPECT_EQ(sizes_and_ppi[1].first, 200);
  EXPECT_NEAR(sizes_and_ppi[1].second, 100, 2);
}

}  // namespace
}  // namespace tavrel::automation
