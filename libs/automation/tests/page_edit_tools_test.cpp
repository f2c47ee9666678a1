// The page text and image tools: listings in displayed points, line and
// paragraph edits, image changes and saved image files, and their refusals.
#include <gtest/gtest.h>

#include "automation_fixture.h"
#include "image_headers.h"

namespace tavrel::automation {
namespace {

using namespace testing;
using json::Array;
using json::Object;
using json::Value;

// Helvetica "Alpha line" and "Beta line"; one 4 × 2 image drawn 200 × 100
// at (50, 500) and 100 × 50 at (300, 500). A second page, turned 90
// degrees, with a line along its left edge, an empty third page and a fourth
// whose content does not decode.
cos::SharedBuffer page_pdf() {
  // The second Td is relative to the start of the first line, which puts "Beta line" at 700 − 20 =
  // 680. Both Do operators name the same image object, so the two pictures differ only in their
  // placement.
  const std::string content =
      "BT /F1 12 Tf 72 700 Td (Alpha line) Tj 0 -20 Td (Beta line) Tj ET "
      "q 200 0 0 100 50 500 cm /Im0 Do Q q 100 0 0 50 300 500 cm /Im0 Do Q";
  const std::string turned = "BT /F1 12 Tf 0 300 Td (Edge) Tj ET";
  // 4 × 2 pixels of one grey byte each: 8 bytes, matching the image's /Length.
  const std::string pixels(8, '\x80');
  const std::string fonts = "/Resources << /Font << /F1 5 0 R >> /XObject << /Im0 6 0 R >> >>";
  // The bodies are numbered from 1 in this order, and the references in them are written out by
  // hand: 3, 7, 9 and 10 are the pages, 4, 8 and 11 their contents. A body added anywhere but at
  // the end shifts every reference after it.
  return engine::testing::pdf_of(
      {
          "<< /Type /Catalog /Pages 2 0 R >>",
          "<< /Type /Pages /Kids [3 0 R 7 0 R 9 0 R 10 0 R] /Count 4 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R " + fonts + " >>",
          "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
          "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
          "<< /Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 /Length "
          "8 >>\nstream\n" +
              pixels + "\nendstream",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 /Contents 8 0 R " + fonts + " >>",
          "<< /Length " + std::to_string(turned.size()) + " >>\nstream\n" + turned + "\nendstream",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 11 0 R " + fonts + " >>",
          "<< /Filter /FlateDecode /Length 5 >>\nstream\nnot z\nendstream",
      },
      "/Root 1 0 R");
}

// Opens the four-page file as doc 1 and wraps the calls so that tests leave out the document. The
// root is set to the folder's canonical path, which lets tests pass relative paths such as
// "photo.jpg".
struct Doc {
  TempDir dir;
  Automation a;
  Doc() {
    const cos::SharedBuffer pdf = page_pdf();
    write_file(dir / "p.pdf", std::string_view(reinterpret_cast<const char*>(pdf->data()), pdf->size()));
    EXPECT_EQ(call_value(a, "doc_open", Object{{"path", (dir / "p.pdf").string()}})["doc"], Value(1));
    a.set_root(fs::canonical(dir.path));
  }
  // `more` must be a JSON object, since the doc member is inserted into it. A refusal comes back
  // as a string value that starts with "error: ".
  Value value(std::string_view tool, std::string_view more) {
    Value v = args(more);
    v.as_object()->insert("doc", 1);
    return call_value(a, tool, v);
  }
  std::string run(std::string_view tool, std::string_view more) { return json::write(value(tool, more)); }
  // `image` counts from 0 here, while the tools number images from 1: rect(0) is image 1. The
  // listing is fetched anew each time, so it shows the edits made so far.
  std::string rect(std::size_t image) {
    return json::write(value("page_images", R"({"page": 1})")["images"].as_array()->at(image)["rect"]);
  }
  engine::Document& doc() { return *a.session().get(engine::DocId{1}); }
};

TEST(PageEditTools, Listings) {
  Doc d;
  // Rectangles are left, top, right, bottom, measured from the top of the page. The first picture
  // reaches from 500 to 600 in PDF space, so its top is 792 − 600 = 192 and its bottom 792 − 500 =
  // 292.
  EXPECT_EQ(d.run("page_images", R"({"page": 1})"),
            R"({"count":2,"images":[{"image":1,"kind":"image","name":"Im0","pixels":[4,2],)"
            R"("rect":[50.0,192.0,250.0,292.0]},{"image":2,"kind":"image","name":"Im0","pixels":[4,2],)"
            R"("rect":[300.0,242.0,400.0,292.0]}],"page":1})");
  const Value lines = d.value("text_lines", R"({"page": 1})");
  EXPECT_EQ(lines["count"], Value(2));
  EXPECT_EQ(lines["lines"].as_array()->at(1)["text"], Value("Beta line"));
  EXPECT_EQ(lines["lines"].as_array()->at(1)["font"], Value("F1"));
  EXPECT_EQ(lines["lines"].as_array()->at(1)["size"], Value(12.0));
  const Value paragraphs = d.value("text_paragraphs", R"({"page": 1})");
  // A paragraph names its lines by the numbers that text_lines gives them, and its text joins them
  // with a space.
  EXPECT_EQ(json::write(paragraphs["paragraphs"].as_array()->at(0)["lines"]), "[1,2]");
  EXPECT_EQ(paragraphs["paragraphs"].as_array()->at(0)["text"], Value("Alpha line Beta line"));

  // Along the left edge of a page turned 90 degrees: along the top.
  const Value turned = d.value("text_lines", R"({"page": 2})");
  const Array& r = *turned["lines"].as_array()->at(0)["rect"].as_array();
  EXPECT_EQ(r[1], Value(0.0)) << json::write(turned);
  // The text now runs down the displayed page, so its rectangle is taller than it is wide.
  EXPECT_GT(r[3].as_f64().value(), r[2].as_f64().value() - r[0].as_f64().value());

  // A page without contents and one whose stream fails to decode both give an empty listing, not
  // an error.
  for (const std::string_view tool : {"text_lines", "text_paragraphs", "page_images"})
    for (const std::string_view page : {R"({"page": 3})", R"({"page": 4})"})
      EXPECT_EQ(d.value(tool, page)["count"], Value(0)) << tool << page;
}

// A figure drawn as a Form XObject, its labels text of its own: they follow
// the page's own paragraphs, numbered on, with no lines, and no edit takes
// them.
TEST(PageEditTools, TheTextOfFiguresIsListedButNotEdited) {
  const std::string content = "BT /F1 10 Tf 72 700 Td (Body text) Tj ET q 1 0 0 1 100 400 cm /Fig Do Q";
  // "Trace" is drawn first but sits below "Number", at 10 against 50 units. The listing below
  // keeps the drawing order instead of sorting from the top.
  const std::string figure = "BT /F1 8 Tf 10 10 Td (Trace) Tj 0 40 Td (Number) Tj ET";
  const cos::SharedBuffer pdf = engine::testing::pdf_of(
      {
          "<< /Type /Catalog /Pages 2 0 R >>",
          "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
          "/XObject << /Fig 6 0 R >> >> >>",
          "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
          "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
          "<< /Type /XObject /Subtype /Form /BBox [0 0 200 100] /Resources << /Font << /F1 5 0 R >> >> /Length " +
              std::to_string(figure.size()) + " >>\nstream\n" + figure + "\nendstream",
      },
      "/Root 1 0 R");
  TempDir dir;
  write_file(dir / "f.pdf", std::string_view(reinterpret_cast<const char*>(pdf->data()), pdf->size()));
  Automation a;
  ASSERT_EQ(call_value(a, "doc_open", Object{{"path", (dir / "f.pdf").string()}})["doc"], Value(1));
  const Value listed = call_value(a, "text_paragraphs", args(R"({"doc": 1, "page": 1})"));
  EXPECT_EQ(listed["count"], Value(3));
  const Array& paragraphs = *listed["paragraphs"].as_array();
  // Fatal, because the checks below index up to paragraphs[2].
  ASSERT_EQ(paragraphs.size(), 3u) << json::write(listed);
  EXPECT_EQ(paragraphs[0]["text"], Value("Body text"));
  EXPECT_EQ(paragraphs[0]["form"], Value());
  // For "Trace" the baseline is 400 + 10 = 410 in PDF space, or 792 − 410 = 382 from the top. The
  // box reaches 7.2 above it and 2 below: 374.8 to 384. "Number" stands 40 points higher, so both
  // its edges are 40 less.
  for (std::size_t i : {1u, 2u}) {
    EXPECT_EQ(paragraphs[i]["text"], Value(i == 1 ? "Trace" : "Number"));
    EXPECT_EQ(paragraphs[i]["paragraph"], Value(i + 1));
    EXPECT_EQ(paragraphs[i]["form"], Value(true));
    EXPECT_EQ(json::write(paragraphs[i]["lines"]), "[]");
    // Where the figure puts them: at 10 and 50 units up its box from (100, 400).
    EXPECT_EQ(json::write(paragraphs[i]["rect"]), i == 1 ? "[110.0,374.8,130.45,384.0]" : "[110.0,334.8,138.45,344.0]");
  }
  EXPECT_EQ(json::write(call_value(a, "text_edit", args(R"({"doc": 1, "page": 1, "paragraph": 2, "text": "x"})"))),
            R"("error: paragraph 2 is drawn inside a Form XObject and can't be edited")");
  EXPECT_EQ(json::write(call_value(a, "text_edit", args(R"({"doc": 1, "page": 1, "paragraph": 4, "text": "x"})"))),
            R"("error: paragraph 4 is out of range: page 1 has 3 paragraphs")");
}

TEST(PageEditTools, TextEdits) {
  Doc d;
  // The two line edits of this test build up the text that the paragraph edit further down reads
  // back as "First Gamma line".
  const Value edited = d.value("text_edit", R"({"page": 1, "line": 2, "text": "Gamma line"})");
  EXPECT_EQ(json::write(edited["line"]), R"({"font":"F1","text":"Gamma line"})") << json::write(edited);
  EXPECT_EQ(edited["undo"], Value("Edit text"));
  EXPECT_EQ(d.run("text_edit", R"({"page": 1, "line": 0, "text": "x"})"),
            R"("error: line 0 is out of range: page 1 has 2 lines")");
  // paragraph null: a line edit.
  EXPECT_EQ(d.value("text_edit", R"({"page": 1, "line": 1, "paragraph": null, "text": "First"})")["line"]["text"],
            Value("First"));
  // Both: a paragraph edit; only align keeps the text.
  const Value centred = d.value("text_edit", R"({"page": 1, "line": 1, "paragraph": 1, "align": "center"})");
  EXPECT_EQ(centred["paragraph"]["text"], Value("First Gamma line")) << json::write(centred);
  EXPECT_EQ(d.run("text_edit", R"({"page": 1, "paragraph": 1, "align": "middle"})"),
            R"("error: unknown align \"middle\"")");
  // The range is checked even though the call asks for no change.
  EXPECT_EQ(d.run("text_edit", R"({"page": 1, "paragraph": 2})"),
            R"("error: paragraph 2 is out of range: page 1 has 1 paragraphs")");
  // The raw string needs a delimiter of its own, here x, because the message contains a closing
  // parenthesis followed by a quote.
  EXPECT_EQ(d.run("text_edit", R"({"page": 1, "paragraph": 1, "color": "nope"})"),
            R"x("error: \"nope\" is not a colour (use #RRGGBB or a name)")x");

  // A second document, as the paragraph of the first has been edited and centred. `box` reads the
  // blocks again on each call and returns a copy, so `before` keeps the old position after the
  // edit.
  Doc fresh;
  const auto box = [&] { return fresh.doc().text_blocks(0).at(0).bbox; };
  const content::Rect before = box();
  ASSERT_EQ(fresh.value("text_edit", R"({"page": 1, "paragraph": 1, "dy": 10})")["undo"], Value("Edit text"));
  // A positive dy raises y0 by as much and leaves x alone.
  EXPECT_NEAR(box().y0, before.y0 + 10, 0.01);
  EXPECT_NEAR(box().x0, before.x0, 0.01);
}

TEST(PageEditTools, ImageEdits) {
  Doc d;
  ASSERT_EQ(d.value("image_edit", R"({"page": 1, "image": 1, "action": "rotate"})")["undo"], Value("Rotate image"));
  // Without `quarters` the image makes one quarter turn about its centre, here (150, 242): 200 ×
  // 100 becomes 100 × 200, from 150 − 50 to 150 + 50 across and from 242 − 100 to 242 + 100 down.
  EXPECT_EQ(d.rect(0), "[100.0,142.0,200.0,342.0]");
  // −1: three quarters, which with the one before is a whole turn.
  ASSERT_EQ(d.value("image_edit", R"({"page": 1, "image": 1, "action": "rotate", "quarters": -1})")["undo"],
            Value("Rotate image"));
  EXPECT_EQ(d.rect(0), "[50.0,192.0,250.0,292.0]");
  // Entries that aren't numbers are skipped before counting, so the "x" leaves the four numbers
  // 10, 20, 30 and 40. The three numbers in the refusals are too few.
  ASSERT_EQ(
      d.value("image_edit", R"({"page": 1, "image": 2, "action": "move", "rect": [10, "x", 20, 30, 40]})")["undo"],
      Value("Move image"));
  EXPECT_EQ(d.rect(1), "[10.0,20.0,30.0,40.0]");
  ASSERT_EQ(d.value("image_edit", R"({"page": 1, "image": 2, "action": "flip_vertical"})")["undo"],
            Value("Flip image"));
  // A flip mirrors the picture within its rectangle, which stays as it was.
  EXPECT_EQ(d.rect(1), "[10.0,20.0,30.0,40.0]");

  const struct {
    std::string_view arguments;
    std::string_view error;
  } refusals[] = {
      {R"({"page": 1, "image": 2, "action": "move", "rect": [10, 20, 30]})", "move needs rect: 4 numbers"},
      {R"({"page": 1, "image": 3, "action": "delete"})", "image 3 is out of range: page 1 has 2 images"},
      {R"({"page": 1, "image": 1, "action": "spin"})", "unknown action \"spin\""},
      {R"({"page": 3, "image": 1, "action": "delete"})", "image 1 is out of range: page 3 has 0 images"},
  };
  for (const auto& r : refusals)
    EXPECT_EQ(d.value("image_edit", r.arguments), Value("error: " + std::string(r.error))) << r.arguments;

  ASSERT_EQ(d.value("image_edit", R"({"page": 1, "image": 2, "action": "delete"})")["undo"], Value("Delete image"));
  // Deleting one placement leaves the other, though both draw the same image object.
  EXPECT_EQ(d.value("page_images", R"({"page": 1})")["count"], Value(1));
}

TEST(PageEditTools, SavedImages) {
  Doc d;
  const auto jpeg = create::testing::jpeg_file(8, 4, 72);
  write_file(d.dir / "photo.jpg", std::string_view(reinterpret_cast<const char*>(jpeg.data()), jpeg.size()));
  // Only this placement gets the JPEG. Image 2 drew the same object, yet it still saves as a PNG
  // below.
  ASSERT_EQ(d.value("image_edit", R"({"page": 1, "image": 1, "action": "replace", "path": "photo.jpg"})")["undo"],
            Value("Replace image"));
  EXPECT_EQ(d.run("image_edit", R"({"page": 1, "image": 1, "action": "replace", "path": "missing.jpg"})"),
            R"x("error: missing.jpg: No such file or directory (os error 2)")x");

  // The folder `out` doesn't exist yet and is created by the save. A path without an extension
  // gets the one of the format, while "picture.bin" below keeps its own and still holds a JPEG.
  const Value saved = d.value("image_save", R"({"page": 1, "image": 1, "path": "out/picture"})");
  EXPECT_EQ(saved["format"], Value("jpg")) << json::write(saved);
  // The JPEG data comes out byte for byte as it went in, with no new encoding.
  EXPECT_EQ(read_file(d.dir / "out/picture.jpg"), std::string(jpeg.begin(), jpeg.end()));
  EXPECT_EQ(saved["bytes"], Value(jpeg.size()));
  EXPECT_EQ(d.value("image_save", R"({"page": 1, "image": 1, "path": "out/picture.bin"})")["format"], Value("jpg"));
  EXPECT_TRUE(fs::exists(d.dir / "out/picture.bin"));
  EXPECT_EQ(d.value("image_save", R"({"page": 1, "image": 2, "path": "raw"})")["format"], Value("png"));
  EXPECT_TRUE(fs::exists(d.dir / "raw.png"));

  // The message gives the full path under the root, which was set in canonical form; a temporary
  // folder reached through a symbolic link would not match otherwise.
  EXPECT_EQ(d.run("image_save", R"({"page": 1, "image": 1, "path": "out"})"),
            "\"error: " + (fs::canonical(d.dir.path) / "out").string() + ": is a folder, not a file\"");
  EXPECT_EQ(d.run("image_save", R"({"page": 1, "image": 3, "path": "x"})"),
            R"("error: image 3 is out of range: page 1 has 2 images")");
}

}  // namespace
}  // namespace tavrel::automation
