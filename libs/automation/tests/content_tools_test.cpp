// The tools of added content and of page objects: listings in displayed
// points, the argument rules, one undo step per call, and the guard against
// stale object references.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <any>

#include "automation/paths.h"
#include "automation_fixture.h"
#include "edit/added.h"
#include "raw_png.h"

namespace tavrel::automation {
namespace {

using namespace testing;
using json::Array;
using json::Object;
using json::Value;
namespace added = edit::added;

// Page 1 (600 × 800): a line of Helvetica and a 4 × 2 image drawn 100 × 50
// at (300, 400). Page 2, turned 90 degrees, with one line.
cos::SharedBuffer objects_pdf() {
  // The image matrix puts it at x 300 to 400 and y 400 to 450, counted up from the bottom.
  // Displayed points count down from the top of the 800-point page, so the object listing gives
  // 800 - 450 = 350 to 800 - 400 = 400, the rect [300, 350, 400, 400] that the tests expect.
  const std::string content = "BT /F1 12 Tf 72 700 Td (Alpha line) Tj ET q 100 0 0 50 300 400 cm /Im0 Do Q";
  const std::string turned = "BT /F1 12 Tf 72 300 Td (Edge) Tj ET";
  const std::string resources = "/Resources << /Font << /F1 5 0 R >> /XObject << /Im0 6 0 R >> >>";
  // The references rely on position: the n-th string is object n, so 3 and 7 are the pages, 4 and
  // 8 their contents, 5 the font and 6 the image. A new object belongs at the end, or the
  // references after it must be renumbered. Both /Length values come from the strings, so the text
  // can change freely.
  return engine::testing::pdf_of(
      {
          "<< /Type /Catalog /Pages 2 0 R >>",
          "<< /Type /Pages /Kids [3 0 R 7 0 R] /Count 2 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Contents 4 0 R " + resources + " >>",
          "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
          "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
          "<< /Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 /Length "
          "8 >>\nstream\n" +
              std::string(8, '\x80') + "\nendstream",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Rotate 90 /Contents 8 0 R " + resources + " >>",
          "<< /Length " + std::to_string(turned.size()) + " >>\nstream\n" + turned + "\nendstream",
      },
      "/Root 1 0 R");
}

void write_png(const fs::path& path, std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> rows;
  for (std::uint32_t y = 0; y < height; ++y) {
    // A PNG scanline starts with a filter byte, and 0 means unfiltered. The width gray bytes after
    // it hold the row number, which wraps at 256, so row 256 is as dark as row 0.
    rows.push_back(0);
    rows.insert(rows.end(), width, static_cast<std::uint8_t>(y));
  }
  const auto file = create::testing::raw_png(width, height, 0, false, rows);
  write_file(path, std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
}

// The reference points into list. A result taken from a temporary has to be used within the same
// expression or copied into a Value, as the tests below do.
const Value& at(const Value& list, std::size_t i) { return list.as_array()->at(i); }

// Each test gets its own directory and its own Automation with the PDF opened as document 1, the
// number the helpers below hard-code. Members are destroyed in reverse order, so the Automation
// goes before the directory its files came from.
struct Doc {
  TempDir dir;
  Automation a;
  Doc() {
    const cos::SharedBuffer pdf = objects_pdf();
    write_file(dir / "o.pdf", std::string_view(reinterpret_cast<const char*>(pdf->data()), pdf->size()));
    EXPECT_EQ(call_value(a, "doc_open", Object{{"path", (dir / "o.pdf").string()}})["doc"], Value(1));
    write_png(dir / "wide.png", 2000, 1000);
    // The bytes begin like a PNG signature and then break off, so the file exists and can be read
    // but does not decode.
    write_file(dir / "broken.png", "\x89PNG not really");
  }
  // The arguments must be a JSON object, because the document number is inserted into it. That is
  // why the cases below leave out "doc".
  Value value(std::string_view tool, std::string_view more) {
    Value v = args(more);
    v.as_object()->insert("doc", 1);
    return call_value(a, tool, v);
  }
  // The reply is written back as JSON, so an error, which is a string, comes out with its quotes,
  // and quotes inside it are escaped. A check for the first 8 characters therefore compares with a
  // quote followed by "error: ".
  std::string run(std::string_view tool, std::string_view more) { return json::write(value(tool, more)); }
  std::string path(std::string_view name) const { return (dir / name).string(); }
  engine::Document& doc() { return *a.session().get(engine::DocId{1}); }
  std::size_t steps() { return doc().editor->undo.size(); }
  std::string top() { return doc().editor->undo.empty() ? "" : doc().editor->undo.back().label; }
  // Here i counts from 0 through the document's added items, while the tools count from 1 on each
  // page: item(0) is index 1 of page 1. The content is returned by value, so a saved one keeps its
  // state through later edits.
  added::Content item(std::size_t i) { return std::any_cast<const added::Added&>(doc().added.at(i)).content; }
};

TEST(ContentTools, AddListAndDelete) {
  Doc d;
  EXPECT_EQ(d.run("content_list", "{}"), R"({"count":0,"items":[]})");
  // Font names are matched whatever their case, and Arial is stored as Helvetica. With no size
  // given the text is 12 points, and its one line is 14.4 high, from 50 to 64.4.
  const Value added = d.value("page_add_text", R"({"page": 1, "at": [100, 50], "text": "Hi", "font": "ARIAL"})");
  EXPECT_EQ(added["index"], Value(1)) << json::write(added);
  EXPECT_EQ(added["undo"], Value("Add text"));
  // The box keeps its left, right and top edges; its height is one line.
  EXPECT_EQ(d.run("content_list", "{}"),
            R"({"count":1,"items":[{"bold":false,"font":"Helvetica","index":1,"italic":false,"page":1,)"
            R"("rect":[100.0,50.0,300.0,64.4],"size":12.0,"text":"Hi","type":"text"}]})");

  const Value image = d.value("page_add_image", R"({"page": 1, "path": ")" + d.path("wide.png") + "\"}");
  EXPECT_EQ(image["index"], Value(2)) << json::write(image);
  // Without a rect the picture is centred at 80% of the page width: 0.8 × 600 = 480 wide, and 240
  // high to keep its 2:1 shape. That leaves 60 at each side and (800 - 240) / 2 = 280 above and
  // below.
  EXPECT_EQ(json::write(image["rect"]), "[60.0,280.0,540.0,520.0]");
  EXPECT_EQ(json::write(at(d.value("content_list", "{}")["items"], 1)),
            R"({"crop":[0.0,0.0,0.0,0.0],"flip_h":false,"flip_v":false,"index":2,"page":1,)"
            R"("rect":[60.0,280.0,540.0,520.0],"rotate":0,"type":"image"})");
  // The second y is smaller than the first, and the tool still accepts the rect. The index is 1
  // again because numbering restarts on each page.
  const Value second = d.value("page_add_text", R"({"page": 2, "rect": [10, 20, 110, 5], "text": "P2"})");
  EXPECT_EQ(second["index"], Value(1));
  const Value listed = d.value("content_list", "{}");
  EXPECT_EQ(listed["count"], Value(3));
  EXPECT_EQ(at(listed["items"], 2)["page"], Value(2));
  EXPECT_EQ(at(listed["items"], 2)["index"], Value(1));

  EXPECT_EQ(d.run("content_delete", R"({"page": 1, "index": 1})").find("Delete content") != std::string::npos, true);
  EXPECT_EQ(d.value("content_list", "{}")["count"], Value(2));
  // Deleting item 1 closed the gap, so the image that was 2 is now 1. Indexes kept from before a
  // deletion may name another item or none.
  EXPECT_EQ(d.run("content_delete", R"({"page": 1, "index": 2})"),
            R"x("error: page 1 has no added item 2 (see content_list)")x");
}

TEST(ContentTools, ArgumentRules) {
  Doc d;
  // The cases share one document, so the accepted ones leave their text behind, and the first of
  // them, with a string among its numbers, gets index 1. A null at counts as absent, and a rect is
  // looked at before at. The font error shows the name in lower case, while align is
  // case-sensitive: "Center" is refused and "centre" is taken.
  const struct {
    std::string tool;
    std::string arguments;
    std::string want;  // a fragment of the reply
  } cases[] = {
      {"page_add_text", R"({"page": 1, "text": "x"})", "pass at [x, y] (the text's top-left) or rect"},
      {"page_add_text", R"({"page": 1, "at": null, "text": "x"})", "pass at [x, y] (the text's top-left) or rect"},
      {"page_add_text", R"({"page": 1, "at": [10], "text": "x"})", "at must be [x, y]"},
      {"page_add_text", R"({"page": 1, "at": "10 20", "text": "x"})", "at must be [x, y]"},
      {"page_add_text", R"({"page": 1, "at": ["a", 10, 20], "text": "x"})", "\"index\":1"},
      {"page_add_text", R"({"page": 1, "rect": [1, 2, 3], "at": "ignored", "text": "x"})", "rect must be 4 numbers"},
      {"page_add_text", R"({"page": 1, "at": [1, 1], "text": "x", "font": "Comic"})",
       R"(unknown font \"comic\" (helvetica, times, courier))"},
      {"page_add_text", R"({"page": 1, "at": [1, 1], "text": "x", "align": "Center"})", R"(unknown align \"Center\")"},
      {"page_add_text", R"({"page": 1, "at": [1, 1], "text": "x", "align": "centre"})", "\"index\":"},
      {"page_add_text", R"({"page": 1, "at": [1, 1], "text": "x", "size": "12"})", "size must be a number"},
      {"page_add_text", R"({"page": 1, "at": [1, 1], "text": "x", "bold": 1})", "bold must be true or false"},
      {"page_add_image", R"({"page": 1, "path": "gone.png", "rect": [1]})", "gone.png: "},
  };
  for (const auto& c : cases) {
    const std::string got = d.run(c.tool, c.arguments);
    EXPECT_NE(got.find(c.want), std::string::npos) << c.arguments << " → " << got;
  }
  // With a readable file the bad rect is reported, while the missing file above is reported
  // despite its equally bad rect: the file is checked first.
  EXPECT_EQ(d.run("page_add_image", R"({"page": 1, "path": ")" + d.path("wide.png") + R"(", "rect": [1, 2]})"),
            R"("error: rect must be 4 numbers")");
  // A size the tool passes on is refused by the engine, and nothing is added.
  const std::size_t steps = d.steps();
  EXPECT_EQ(d.run("page_add_text", R"({"page": 1, "at": [1, 1], "text": "x", "size": 0})").substr(0, 8), "\"error: ");
  EXPECT_EQ(d.steps(), steps);

  // A file over the limit of every tool is refused before it is read.
  const auto big = d.dir / "big.png";
  const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  // Extending the empty file sets its length to 257 MiB, one over the limit, without writing that
  // much data.
  ASSERT_EQ(::ftruncate(fd, off_t{257} << 20), 0);
  ::close(fd);
  EXPECT_EQ(d.run("page_add_image", R"({"page": 1, "path": ")" + big.string() + "\"}"),
            "\"error: " + big.string() + ": the file is larger than 256 MiB\"");
}

TEST(ContentTools, UpdatesImagesAndTextBoxes) {
  Doc d;
  ASSERT_EQ(d.value("page_add_image", R"({"page": 1, "path": ")" + d.path("wide.png") + "\"}")["index"], Value(1));
  ASSERT_EQ(d.value("page_add_text", R"({"page": 1, "at": [10, 10], "text": "Box"})")["index"], Value(2));
  const auto turns = [&] { return d.item(0).image()->quarter_turns; };
  // The fragment is spliced in after the index, so it must begin with a comma or be empty.
  const auto update = [&](std::string more) {
    return d.run("content_update", R"({"page": 1, "index": 1)" + more + "}");
  };

  update(R"(, "rotate": 90)");
  update(R"(, "rotate": 90)");
  EXPECT_EQ(turns(), 2);
  // Rotation adds to the turns already stored, modulo four: 2 - 3 = -1, which is 3.
  update(R"(, "rotate": -270)");
  EXPECT_EQ(turns(), 3);
  EXPECT_EQ(update(R"(, "rotate": 45)"), R"("error: rotate must be a multiple of 90")");
  EXPECT_EQ(update(R"(, "rotate": 90.0)"), R"("error: rotate must be an integer")");
  update(R"(, "flip_h": true)");
  EXPECT_TRUE(d.item(0).image()->flip_h);
  update(R"(, "flip_h": true)");
  // The flag states the wanted result. Were each call a toggle, these three would leave the image
  // mirrored.
  update(R"(, "flip_h": false)");
  EXPECT_FALSE(d.item(0).image()->flip_h);
  EXPECT_EQ(update(R"(, "crop": [0, 0, 0.5, 0])"),
            R"x("error: crop takes fractions from 0 to under 0.5 (left, bottom, right, top)")x");
  update(R"(, "flip_v": true)");
  const added::Rect4 uncropped = d.item(0).image()->rect;
  update(R"(, "crop": [0.1, 0.1, 0.1, 0.1])");
  EXPECT_EQ(d.item(0).image()->crop, (std::array<double, 4>{0.1, 0.1, 0.1, 0.1}));
  // The crop trims the box: a tenth off each side.
  const added::Rect4 trimmed = d.item(0).image()->rect;
  // What remains of each side is 1 - 0.1 - 0.1 = 0.8 of its former length.
  EXPECT_NEAR(trimmed[2] - trimmed[0], 0.8 * (uncropped[2] - uncropped[0]), 1e-6);
  EXPECT_NEAR(trimmed[3] - trimmed[1], 0.8 * (uncropped[3] - uncropped[1]), 1e-6);
  // The listing says what the file stores.
  const Value listed = at(d.value("content_list", "{}")["items"], 0);
  EXPECT_EQ(listed["rotate"], Value(270));
  EXPECT_EQ(listed["flip_h"], Value(false));
  EXPECT_EQ(listed["flip_v"], Value(true));
  EXPECT_EQ(json::write(listed["crop"]), "[0.1,0.1,0.1,0.1]");
  EXPECT_EQ(update(R"(, "text": "no")"), R"("error: images have no text")");
  // Text is refused on an image, but a font is let through without an error.
  EXPECT_EQ(update(R"(, "font": "times")").find("error"), std::string::npos);
  EXPECT_EQ(d.run("content_update", R"({"page": 1, "index": 0})"),
            R"x("error: page 1 has no added item 0 (see content_list)")x");

  // Nothing to change is still a step.
  const std::size_t steps = d.steps();
  update("");
  EXPECT_EQ(d.steps(), steps + 1);
  EXPECT_EQ(d.top(), "Edit content");

  // A replacement picture and the other changes are one step, or none.
  const added::Content before = d.item(0);
  // The rotation alone would be valid; the unreadable picture must hold it back too, leaving the
  // content and the undo stack as they were.
  EXPECT_EQ(update(R"(, "rotate": 90, "image": ")" + d.path("broken.png") + "\"").substr(0, 8), "\"error: ");
  EXPECT_EQ(d.steps(), steps + 1);
  EXPECT_EQ(d.item(0), before);
  EXPECT_EQ(update(R"(, "rotate": 90, "image": ")" + d.path("wide.png") + "\"").find("error"), std::string::npos);
  EXPECT_EQ(d.steps(), steps + 2);
  EXPECT_EQ(d.top(), "Replace image");
  EXPECT_EQ(turns(), (before.image()->quarter_turns + 1) % 4);
  // The same file is loaded again, yet the stored image must differ from the old one, which shows
  // that a replacement took place.
  EXPECT_NE(d.item(0).image()->image, before.image()->image);
  ASSERT_TRUE(d.a.session().undo(engine::DocId{1}));
  EXPECT_EQ(d.item(0), before);

  const auto box = [&](std::string more) { return d.run("content_update", R"({"page": 1, "index": 2)" + more + "}"); };
  // A null rotate counts as not given, so it does not trip the images-only rule. The all-zero crop
  // below does, although it would trim nothing.
  EXPECT_EQ(box(R"(, "rotate": null, "text": "New", "bold": true)").find("error"), std::string::npos);
  EXPECT_EQ(d.item(1).text()->text, "New");
  EXPECT_TRUE(d.item(1).text()->bold);
  EXPECT_EQ(box(R"(, "crop": [0, 0, 0, 0])"), R"("error: rotate, flip, crop and image apply to images")");
  EXPECT_EQ(box(R"(, "text": 5)"), R"("error: text must be a string")");
}

TEST(ObjectTools, ListsWithReferencesAndMovesTogether) {
  Doc d;
  ASSERT_EQ(d.value("page_add_text", R"({"page": 1, "at": [400, 100], "text": "Box"})")["index"], Value(1));
  const Value listed = d.value("object_list", R"({"page": 1})");
  ASSERT_EQ(listed["count"], Value(3)) << json::write(listed);
  const Value& objects = listed["objects"];
  // Added items come first, then the page's own text and images. Indexes count within a kind, so
  // all three objects here have index 1 and a reference needs both fields.
  EXPECT_EQ(json::write(at(objects, 0)),
            R"({"index":1,"kind":"added","rect":[400.0,100.0,600.0,114.4],"text":"Box","type":"text"})");
  EXPECT_EQ(at(objects, 1)["kind"], Value("text"));
  EXPECT_EQ(at(objects, 1)["text"], Value("Alpha line"));
  EXPECT_EQ(json::write(at(objects, 2)),
            R"({"index":1,"kind":"image","rect":[300.0,350.0,400.0,400.0],"text":null,"type":"image"})");
  const Value generation = listed["generation"];
  // Listing alone must not change the generation, or a reference would be stale as soon as it was
  // handed out.
  EXPECT_EQ(d.value("object_list", R"({"page": 1})")["generation"], generation);

  const std::string all =
      R"("objects": [{"kind": "added", "index": 1}, {"kind": "text", "index": 1}, {"kind": "image", "index": 1}])";
  const Value moved = d.value("object_move", "{\"page\": 1, " + all + R"(, "offset": [30, 10], "generation": )" +
                                                 json::write(generation) + "}");
  EXPECT_EQ(moved["moved"], Value(3)) << json::write(moved);
  EXPECT_EQ(moved["undo"], Value("Move objects"));
  const Value after = d.value("object_list", R"({"page": 1})");
  EXPECT_EQ(json::write(at(after["objects"], 2)["rect"]), "[330.0,360.0,430.0,410.0]");
  EXPECT_EQ(json::write(at(after["objects"], 0)["rect"]), "[430.0,110.0,630.0,124.4]");
  EXPECT_EQ(at(d.value("content_list", "{}")["items"], 0)["index"], at(after["objects"], 0)["index"]);
  // The move above changed the document, so the generation from the first listing is refused, even
  // though the same indexes still exist.
  EXPECT_EQ(d.run("object_move",
                  "{\"page\": 1, " + all + R"(, "offset": [1, 1], "generation": )" + json::write(generation) + "}"),
            R"("error: the document changed; call object_list again before moving")");

  // Without a generation the staleness check is skipped, and the reference is taken against the
  // current state.
  const Value one =
      d.value("object_move", R"({"page": 1, "objects": [{"kind": "image", "index": 1}], "offset": [1, 0]})");
  EXPECT_EQ(one["undo"], Value("Move object"));
}

TEST(ObjectTools, MoveRefusals) {
  Doc d;
  std::string thousand, one_more;
  for (int i = 0; i < 1000; ++i) thousand += std::string(i ? ", " : "") + R"({"kind": "text", "index": 1})";
  const std::string image = R"([{"kind": "image", "index": 1}])";
  // Two layers refuse here. An offset of 1.5e9 fails the tool's own argument rule, while 1e9
  // passes it and is turned down as too large a move. The added reference has a valid form but
  // names nothing, as this document has no added content.
  const struct {
    std::string arguments;
    std::string want;
  } cases[] = {
      {R"("objects": [], "offset": [1, 1])", "objects must contain 1\u20131000 references from object_list"},
      {R"("objects": [)" + thousand + R"(, {"kind": "text", "index": 1}], "offset": [1, 1])",
       "objects must contain 1\u20131000 references from object_list"},
      // A thousand pass the tool; the engine finds the repeat.
      {R"("objects": [)" + thousand + R"(], "offset": [1, 1])", "an object was selected more than once"},
      {R"("objects": [5], "offset": [1, 1])", "each object must contain kind and index"},
      {R"("objects": [{"kind": "Text", "index": 1}], "offset": [1, 1])",
       "object kind must be added, text or image (see object_list)"},
      {R"("objects": [{"kind": "text", "index": 1, "type": "text"}], "offset": [1, 1])",
       "an object reference accepts only kind and index"},
      {R"("objects": [{"kind": "text", "index": 1.0}], "offset": [1, 1])",
       "object index must be a positive integer from object_list"},
      {R"("objects": [{"kind": "text", "index": 0}], "offset": [1, 1])",
       "object index must be a positive integer from object_list"},
      {R"("objects": )" + image + R"(, "offset": [0, 1.5e9])",
       "offset must contain two finite numbers [dx, dy] in displayed points"},
      {R"("objects": )" + image + R"(, "offset": [1])",
       "offset must contain two finite numbers [dx, dy] in displayed points"},
      {R"("objects": )" + image + R"(, "offset": [1e9, 0])", "the object move is too large"},
      {R"("objects": )" + image + R"(, "offset": [0, 0])", "the move must be finite and non-zero"},
      {R"("objects": )" + image + R"(, "offset": [1, 1], "generation": -1)",
       "generation must be a non-negative integer from object_list"},
      {R"("objects": [{"kind": "added", "index": 1}], "offset": [1, 1])",
       "a selected object no longer exists; select the objects again"},
  };
  const std::uint64_t generation = d.doc().revision;
  for (const auto& c : cases) {
    EXPECT_EQ(d.run("object_move", "{\"page\": 1, " + c.arguments + "}"), "\"error: " + c.want + "\"")
        << c.arguments.substr(0, 80);
  }
  // No refusal may touch the revision or leave an undo step; otherwise a failed call would make
  // the caller's references stale.
  EXPECT_EQ(d.doc().revision, generation);
  EXPECT_EQ(d.steps(), 0u);
  EXPECT_EQ(d.value("object_move",
                    R"({"page": 1, "objects": )" + image + R"(, "offset": [1, 1], "generation": null})")["moved"],
            Value(1));
}

TEST(ObjectTools, OffsetsOnATurnedPage) {
  Doc d;
  // The bounds are in the page's own unturned space, and page index 1 is page 2. They are read
  // afresh on each call, so every check sees the latest move.
  const auto box = [&] { return d.doc().editable_objects(1).value().at(0).bounds; };
  const auto before = box();
  const std::string edge = R"({"page": 2, "objects": [{"kind": "text", "index": 1}], "offset": )";
  ASSERT_EQ(d.value("object_move", edge + "[10, 0]}")["moved"], Value(1));
  EXPECT_NEAR(box()[0], before[0], 1e-6);
  // Turned 90 degrees clockwise, the page's upward direction points right on screen and its
  // rightward direction points down. A displayed [10, 0] therefore adds 10 to y, and [0, 10] adds
  // 10 to x.
  EXPECT_NEAR(box()[1], before[1] + 10, 1e-6);
  ASSERT_EQ(d.value("object_move", edge + "[0, 10]}")["moved"], Value(1));
  EXPECT_NEAR(box()[0], before[0] + 10, 1e-6);
  ASSERT_EQ(d.value("object_move", edge + "[-10, -10]}")["moved"], Value(1));
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(box()[i], before[i], 1e-6) << i;
}

}  // namespace
}  // namespace tavrel::automation
