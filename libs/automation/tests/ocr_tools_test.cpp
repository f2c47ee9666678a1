// The text-recognition tools on a scanned page made from a generated text
// page: the settings reader, the status, recognising an open document and
// making files searchable into a folder, never replacing a file.
#include <gtest/gtest.h>

#include "automation_fixture.h"
#include "create/pixels.h"
#include "engine/ocr.h"
#include "render/interpreter.h"
#include "text_page.h"

namespace tavrel::automation::testing {
namespace {

// The bare message, without the "error: " that a tool reply puts before it. The replies are
// compared with it whole, so a change of wording in the engine must be repeated here.
const std::string kNotInstalled =
    "the text recognition models are not installed (reinstall Tavrel, or set TAVREL_MODELS to the folder that holds "
    "them)";
// Spliced unescaped into the raw JSON of an expected reply, so it must hold no quote or backslash.
const std::string kHasText = "the page already contains text";

// The generated text page rendered at 300 dpi and made a one-page scan.
const std::string& scan_pdf() {
  // Built on the first call and then shared by the tests, since rendering and encoding a 300 dpi
  // page is slow. The reference returned stays good until the program ends.
  static const std::string pdf = [] {
    const cos::SharedBuffer page = render::testing::shared(ocr::testing::text_pdf());
    // Page units are 1/72 inch, so 300/72 gives 300 pixels to the inch: a page 612 units wide
    // would come out 2550 pixels wide.
    const auto raster = ocr::testing::render_page(page, 0, 300.0f / 72);
    std::vector<std::uint8_t> rgb;
    // Copies three bytes out of each four and leaves the alpha out, as the picture is encoded with
    // 3 channels: for i = 4 bytes 4, 5 and 6 are taken and byte 7 is passed over.
    for (std::size_t i = 0; i < raster.rgba.size(); i += 4)
      rgb.insert(rgb.end(), raster.rgba.begin() + static_cast<std::ptrdiff_t>(i),
                 raster.rgba.begin() + static_cast<std::ptrdiff_t>(i + 3));
    auto png = create::encode_png(raster.width, raster.height, 3, rgb, 1);
    engine::Session session;
    // The resolution must match the one used for rendering, or the scanned page would differ in
    // size from the text page it shows.
    auto made = session.create_from_images_with_resolution(
        {engine::SourceFile{"scan.png", std::make_shared<const cos::Buffer>(png->begin(), png->end())}}, 300);
    return std::string(made.value()->begin(), made.value()->end());
  }();
  return pdf;
}

// The entry of the i-th file of an ocr_recognize_files answer.
const json::Value& file(const json::Value& answer, std::size_t i) {
  // Static because a reference to it is returned. A missing list or entry thus reads as null and
  // fails the caller's expectation instead of indexing past the end.
  static const json::Value none;
  const json::Array* files = answer["files"].as_array();
  return files && i < files->size() ? (*files)[i] : none;
}

// A string comes back without its quotes, so a prefix can be tested directly. Anything else comes
// back as JSON text, so an entry without an error gives "null" and fails the test with a readable
// value.
std::string text_of(const json::Value& v) { return v.is_string() ? *v.as_string() : json::write(v); }

std::string bytes_text(const cos::SharedBuffer& b) { return std::string(b->begin(), b->end()); }

// Numbers out of range are pulled to the nearest bound (10 becomes 72, 5000 becomes 600) and null
// counts as not given, while a wrong type is an error. The last row has two bad settings and
// expects the complaint about dpi, which fixes the order of the checks.
TEST(OcrTools, SettingsReader) {
  struct Case {
    const char* arguments;
    std::string want;  // dpi language skip, or the error
  } cases[] = {
      {"{}", "300 en 1"},
      {R"({"dpi": 10})", "72 en 1"},
      {R"({"dpi": 5000})", "600 en 1"},
      {R"({"dpi": 150.5})", "150.5 en 1"},
      {R"({"dpi": null, "language": null, "skip_text_pages": false})", "300 en 0"},
      {R"({"dpi": "300"})", "dpi must be a number"},
      {R"({"language": "EN"})", "unsupported language \"EN\""},
      {R"({"language": "d\"e"})", "unsupported language \"d\\\"e\""},
      {R"({"language": 7})", "language must be a string"},
      {R"({"skip_text_pages": "yes"})", "skip_text_pages must be true or false"},
      {R"({"dpi": "x", "language": "de"})", "dpi must be a number"},
  };
  for (const Case& c : cases) {
    const json::Value given = args(c.arguments);
    const auto settings = Automation::ocr_settings(Args(given));
    // A whole dpi prints without a decimal point, so 300 and 150.5 both compare as written in the
    // table.
    const std::string got =
        settings ? fmt::format("{} {} {}", settings->dpi, settings->language, settings->skip_text_pages ? 1 : 0)
                 : settings.error().display();
    EXPECT_EQ(got, c.want) << c.arguments;
  }
}

TEST(OcrTools, StatusListsEveryFolder) {
  std::string dirs;
  // Writes the inside of a JSON array by hand, with a comma before each folder but the first: /x
  // and /y become "/x","/y". The order is that of the search, which the reply must keep.
  for (const auto& dir : ocr::Models::search_dirs()) dirs += (dirs.empty() ? "\"" : ",\"") + dir.string() + "\"";
  const std::string languages = R"("languages":[{"code":"en","name":"English"}])";
  Automation a;
  // Uses the default features, so this passes only where the recognition models are installed.
  EXPECT_EQ(call(a, "ocr_status", args("{}")), "{\"available\":true," + languages + ",\"search_dirs\":[" + dirs + "]}");

  // Without the model: not available, the same folders, and recognising
  // fails with the models message, the document as it was.
  engine::Features features = engine::Features::defaults();
  // Both hooks are replaced together, so that the status and the recogniser itself agree that
  // there is no model.
  features.services.recognition_available = [] { return false; };
  features.services.recognizer = []() -> std::expected<std::shared_ptr<const ocr::Ocr>, std::string> {
    return std::unexpected(ocr::OcrError::not_installed().display());
  };
  Automation none(features);
  EXPECT_EQ(call(none, "ocr_status", args("{}")),
            "{\"available\":false," + languages + ",\"search_dirs\":[" + dirs + "]}");
  TempDir dir;
  write_pdf(dir / "blank.pdf");
  call(none, "doc_open", json::Object{{"path", (dir / "blank.pdf").string()}});
  EXPECT_EQ(call(none, "ocr_recognize", args(R"({"doc": 1})")), "error: " + kNotInstalled);
  EXPECT_FALSE(none.session().get(engine::DocId{1})->modified);
  EXPECT_EQ(
      call(none, "ocr_recognize_files",
           json::Object{{"paths", json::Array{(dir / "blank.pdf").string()}}, {"folder", (dir / "out").string()}}),
      "error: " + kNotInstalled);
  // The output folder is there although the whole call failed, so making it does not depend on the
  // models.
  EXPECT_TRUE(fs::is_directory(dir / "out"));
}

TEST(OcrTools, RecognizeOpenDocuments) {
  TempDir dir;
  write_file(dir / "scan.pdf", scan_pdf());
  write_file(dir / "text.pdf", text_pdf({{"Hello world"}, {"Second page"}}));
  write_pdf(dir / "blank.pdf", 3);
  struct Case {
    const char* name;
    const char* file;
    const char* arguments;  // without doc
    std::string want;       // the exact reply, or a part of it after "~"
    // Whether the call must leave an undo step behind.
    bool changes;
  } cases[] = {
      {"a scan", "scan.pdf", "{}", "~The quick brown fox jumps over the lazy dog", true},
      {"pages in the given order; blank pages give no words", "blank.pdf", R"({"pages": [3, 1], "dpi": 72})",
       R"({"pages":[{"page":3,"text":"","words":0},{"page":1,"text":"","words":0}],"words":0})", false},
      {"an empty page list", "blank.pdf", R"({"pages": []})", "error: pages must list at least one page", false},
      {"a page past the end", "blank.pdf", R"({"pages": [4]})",
       "error: page 4 is out of range: the document has 3 pages", false},
      {"pages with text are skipped", "text.pdf", "{}",
       R"({"pages":[{"page":1,"skipped":")" + kHasText + R"("},{"page":2,"skipped":")" + kHasText + R"("}],"words":0})",
       false},
      {"or read as well", "text.pdf", R"({"skip_text_pages": false})", "~\"text\":\"Hello world\"", true},
      {"a bad setting first", "text.pdf", R"({"dpi": "300", "pages": []})", "error: dpi must be a number", false},
      {"language", "text.pdf", R"({"language": "EN"})", "error: unsupported language \"EN\"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new instance for each case, so the document is always number 1 and no undo step is carried
    // over from the case before.
    Automation a;
    call(a, "doc_open", json::Object{{"path", (dir / c.file).string()}});
    json::Value arguments = args(c.arguments);
    arguments.as_object()->insert("doc", 1);
    const std::string got = call(a, "ocr_recognize", arguments);
    // The mark is cut off before the search. Partial matches serve the rows whose full reply
    // depends on what the recogniser makes of the picture.
    if (c.want.starts_with("~"))
      EXPECT_NE(got.find(c.want.substr(1)), std::string::npos) << got;
    else
      EXPECT_EQ(got, c.want);
    // Undo serves as the probe for a change: it succeeds only if the call recorded an edit.
    // Skipped pages, blank pages and refused arguments must leave nothing to undo.
    const auto undone = a.session().undo(engine::DocId{1});
    EXPECT_EQ(undone.has_value(), c.changes);
    if (undone) {
      EXPECT_EQ(*undone, "Recognize text");
    }
  }
}

TEST(OcrTools, RecognizeFilesIntoAFolder) {
  TempDir dir;
  // Two folders, so that two inputs can share the name scan.pdf and collide in the output folder.
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  write_file(dir / "a" / "scan.pdf", scan_pdf());
  write_file(dir / "b" / "scan.pdf", scan_pdf());
  const std::string text = text_pdf({{"Hello world"}, {"Second page"}});
  write_file(dir / "text.pdf", text);
  write_file(dir / "notes.pdf", "plain words");
  const cos::SharedBuffer locked = engine::testing::encrypted_pdf(-4);
  write_file(dir / "locked.pdf", bytes_text(locked));
  write_file(dir / "hostile.pdf", render::testing::hostile_pdf(render::testing::HostilePage::Jbig2Content));

  Automation a;
  write_pdf(dir / "open.pdf");
  call(a, "doc_open", json::Object{{"path", (dir / "open.pdf").string()}});
  // Leaves one undo step in a document that takes no part in the batch. The end of the test
  // expects to find this step on top and nothing below it.
  ASSERT_TRUE(a.session().apply(engine::DocId{1}, engine::Edit::RotatePages{{0}, 90}));
  const auto run = [&](std::vector<std::string> paths, const fs::path& folder) {
    json::Array list;
    for (auto& p : paths) list.push_back(p);
    return call_value(a, "ocr_recognize_files", json::Object{{"paths", list}, {"folder", folder.string()}});
  };

  // Same names, and the inputs' own folder: nothing is replaced.
  const json::Value same = run({(dir / "a/scan.pdf").string(), (dir / "b/scan.pdf").string()}, dir / "out");
  EXPECT_EQ(file(same, 0)["output"], json::Value((dir / "out/scan.pdf").string())) << json::write(same);
  EXPECT_EQ(file(same, 1)["output"], json::Value((dir / "out/scan (2).pdf").string()));
  // A missing count reads as 0 and fails. The second copy is checked because its output was
  // renamed, which must not cost it its text.
  EXPECT_GT(file(same, 1)["words"].as_u64().value_or(0), 100u);
  EXPECT_EQ(json::write(file(same, 1)["skipped_pages"]), "[]");
  // The output folder already holds the input itself, so the name scan.pdf is taken and the result
  // becomes scan (2).pdf.
  const json::Value beside = run({(dir / "a/scan.pdf").string()}, dir / "a");
  EXPECT_EQ(file(beside, 0)["output"], json::Value((dir / "a/scan (2).pdf").string()));
  EXPECT_EQ(read_file(dir / "a/scan.pdf"), scan_pdf());

  // An all-text file is written as it was; the failures are the entries'.
  // The hostile file's middle page needs more than the render memory bound.
  struct Bound {
    // The bound is 256 * 2^20 = 268435456 bytes and applies to the renderer as a whole, not to
    // this instance. The destructor puts it back to 0 however the test ends, so later tests are
    // not held to it.
    Bound() { render::set_memory_bound(std::uint64_t{256} << 20); }
    ~Bound() { render::set_memory_bound(0); }
  } bound;
  const json::Value mixed =
      run({(dir / "text.pdf").string(), (dir / "missing.pdf").string(), (dir / "notes.pdf").string(),
           (dir / "locked.pdf").string(), (dir / "hostile.pdf").string(), (dir / "sub").string() + "/.."},
          dir / "mixed");
  const std::string reply = json::write(mixed);
  // Compared as text, which also fixes the keys and their order. Both pages have text, so both are
  // listed as skipped and the word count is 0.
  EXPECT_EQ(json::write(file(mixed, 0)), R"({"failed_pages":[],"output":")" + (dir / "mixed/text.pdf").string() +
                                             R"(","path":")" + (dir / "text.pdf").string() +
                                             R"(","skipped_pages":[1,2],"words":0})");
  EXPECT_EQ(read_file(dir / "mixed/text.pdf"), text);
  EXPECT_EQ(file(mixed, 1)["error"], json::Value("No such file or directory (os error 2)")) << reply;
  // Only the start is compared, because the rest is the parser's own account of what is wrong.
  EXPECT_TRUE(text_of(file(mixed, 2)["error"]).starts_with("the file is not a readable PDF: ")) << reply;
  EXPECT_EQ(file(mixed, 3)["error"], json::Value("the document is protected by a password"));
  // Its pages with text are skipped, the middle one cannot be drawn: no
  // word, so not written as though it were searchable.
  EXPECT_TRUE(text_of(file(mixed, 4)["error"]).starts_with("1 page(s) could not be read: page 2 needed more")) << reply;
  EXPECT_FALSE(fs::exists(dir / "mixed/hostile.pdf"));
  // The folder "sub" was never made, so the system cannot resolve "sub/..". Shortening the path as
  // text would instead have given the existing parent folder and another error.
  EXPECT_EQ(file(mixed, 5)["error"], json::Value("No such file or directory (os error 2)")) << reply;

  // Nothing to do still makes the folder.
  EXPECT_EQ(json::write(run({}, dir / "empty")), R"({"files":[]})");
  EXPECT_TRUE(fs::is_directory(dir / "empty"));

  // The open document is as it was.
  EXPECT_EQ(a.session().undo(engine::DocId{1}).value(), "Rotate page");
  // A second undo finds nothing, so the batch added no step to the open document.
  EXPECT_FALSE(a.session().undo(engine::DocId{1}));
}

TEST(OcrTools, RecognizeFilesInsideTheRoot) {
  TempDir dir;
  fs::create_directories(dir / "root");
  write_file(dir / "outside.pdf", scan_pdf());
  Automation a;
  a.set_root(dir / "root");
  const std::string outside = call(
      a, "ocr_recognize_files",
      json::Object{{"paths", json::Array{(dir / "outside.pdf").string()}}, {"folder", (dir / "root/out").string()}});
  EXPECT_TRUE(outside.starts_with("error: ")) << outside;
  // An input outside the root fails the whole call, and before the output folder is made. A
  // missing file inside the root, below, is only an error of its own entry.
  EXPECT_FALSE(fs::exists(dir / "root/out"));
  const json::Value missing = call_value(a, "ocr_recognize_files",
                                         json::Object{{"paths", json::Array{(dir / "root/missing.pdf").string()}},
                                                      {"folder", (dir / "root/out").string()}});
  EXPECT_TRUE(file(missing, 0)["error"].is_string()) << json::write(missing);
  // With a root set, the missing file is reported in other words than the system's message that
  // the test without a root expects.
  EXPECT_NE(file(missing, 0)["error"], json::Value("No such file or directory (os error 2)"));
}

}  // namespace
}  // namespace tavrel::automation::testing
