// comment_add: its argument table, the geometry of each type on turned and
// cropped pages, marking found text and replacing it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "annot/appearance.h"
#include "annot/dict.h"
#include "annot/read.h"
#include "automation/comments.h"
#include "automation/paths.h"
#include "automation_fixture.h"
#include "pdf_fixture.h"

namespace tavrel::automation {
namespace {

using namespace testing;
using json::Object;
using json::Value;

// One page showing "Hello World" in 12-point Helvetica at (72, 720), with
// the given extra page entries (/Rotate, /CropBox).
std::string hello_pdf(const std::string& page_entries = "") {
  return render::testing::one_page("BT /F1 12 Tf 72 720 Td (Hello World) Tj ET",
                                   "/MediaBox [0 0 612 792] " + page_entries,
                                   "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>");
}

struct Doc {
  TempDir dir;
  Automation a;

  explicit Doc(const std::string& pdf = hello_pdf()) {
    write_file(dir / "t.pdf", pdf);
    const Value opened = call_value(a, "doc_open", Object{{"path", (dir / "t.pdf").string()}});
    EXPECT_EQ(opened["doc"], Value(1)) << json::write(opened);
  }
  // The call with doc 1 and page 1 added to the arguments.
  Value add(std::string_view more) {
    Value v = args(more);
    v.as_object()->insert("doc", 1);
    v.as_object()->insert("page", 1);
    return call_value(a, "comment_add", v);
  }
  std::string error(std::string_view more) {
    const Value v = add(more);
    return v.as_string() ? *v.as_string() : json::write(v);
  }
  const cos::Document& graph() { return a.session().get(engine::DocId{1})->editor->graph; }
  std::vector<cos::Dict> annotations() {
    std::vector<cos::Dict> out;
    const cos::ObjRef page = (*annot::page_refs(graph()))[0];
    for (const cos::Object& entry : annot::annots(graph(), page)) out.push_back(*graph().resolve(entry)->dict_of());
    return out;
  }
  cos::Dict last() { return annotations().back(); }
  std::vector<double> nums(std::string_view key) {
    return annot::appearance::nums(last(), key).value_or(std::vector<double>{});
  }
  std::size_t steps() { return a.session().get(engine::DocId{1})->editor->undo.size(); }
};

void expect_near(const std::vector<double>& got, const std::vector<double>& want, double tolerance = 1e-3) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tolerance) << i;
}

TEST(CommentAdd, ArrowAnswersItsStepAndWhereItIs) {
  Doc d;
  const Value r = d.add(R"({"type": "arrow", "from": [100, 100], "to": [200, 150]})");
  EXPECT_EQ(r["undo"], Value("Add arrow")) << json::write(r);
  const Value& comment = r["comment"];
  EXPECT_EQ(comment["index"], Value(1));
  EXPECT_EQ(comment["page"], Value(1));
  EXPECT_EQ(comment["id"], Value(*annot::text_value(d.graph(), d.last(), "NM")));
  EXPECT_FALSE(comment.get("lines"));
  expect_near(d.nums("L"), {100, 692, 200, 642});
  EXPECT_EQ(*d.last().get("LE"), annot::ending_pair(annot::LineEnding::None, annot::LineEnding::OpenArrow));

  // A note comes with its pop-up: the comment found is the note, not the pop-up.
  const Value note = d.add(R"({"type": "note", "at": [300, 300], "contents": "Look"})");
  EXPECT_EQ(note["comment"]["index"], Value(2)) << json::write(note);
  EXPECT_EQ(note["undo"], Value("Add sticky note"));
}

TEST(CommentAdd, ArgumentTable) {
  Doc d;
  const std::string names =
      "None, Square, Circle, Diamond, OpenArrow, ClosedArrow, Butt, ROpenArrow, RClosedArrow, Slash";
  struct Case {
    const char* arguments;
    std::string answer;  // the failure, or the undo label
  };
  const Case cases[] = {
      {R"({"type": "line", "from": [1, 1], "to": [50, 50], "endings": []})",
       "endings takes one name for a callout, or two for a line or polyline"},
      {R"({"type": "line", "from": [1, 1], "to": [50, 50], "endings": "OpenArrow"})",
       "endings must be an array of line-ending names"},
      {R"({"type": "line", "from": [1, 1], "to": [50, 50], "endings": ["None", "openarrow"]})",
       "unknown line ending \"openarrow\" (" + names + ")"},
      {R"({"type": "line", "from": [1, 1], "to": [50, 50], "endings": [7, "None"]})",
       "endings must be line-ending names"},
      {R"({"type": "note", "at": [1, 1], "endings": ["None", "None"]})",
       "endings apply to a line, arrow, polyline or callout"},
      {R"({"type": "lien", "endings": ["None", "None"]})", "endings apply to a line, arrow, polyline or callout"},
      {R"({"type": "line", "from": [1, 1], "to": [50, 50], "endings": ["None"]})",
       "a line or polyline needs two endings, the start and the end"},
      {R"({"type": "arrow", "from": [1, 1], "to": [50, 50], "endings": ["Circle"]})",
       "a line or polyline needs two endings, the start and the end"},
      {R"({"type": "callout", "rect": [100, 100, 200, 150], "to": [50, 50], "endings": ["None", "Circle"]})",
       "a callout needs one ending"},
      {R"({"type": "line", "from": [1, 1], "to": [50, 50], "endings": ["None", "OpenArrow"]})", "Add arrow"},
      {R"({"type": "line", "from": [1, 1], "to": [50, 50]})", "Add line"},
      {R"({"type": "stamp", "stamp": "received", "at": [300, 300]})",
       "unknown stamp \"received\" (see the tool description)"},
      {R"({"type": "note", "at": [1, 1], "icon": "comment"})", "unknown icon \"comment\""},
      {R"({"type": "highlight", "quads": []})", "invalid text area (no quadrilaterals)"},
      {R"({"type": "highlight"})", "highlight needs `find` (text to mark) or `quads`"},
      {R"({"type": "underline", "quads": [[1, 2, 3]]})", "quads must be arrays of 8 numbers"},
      {R"({"type": "underline", "quads": 5})", "quads must be arrays of 8 numbers"},
      {R"({"type": "highlight", "find": "zzz"})", "\"zzz\" was not found on page 1"},
      {R"({"type": "replace", "find": "World", "contents": "  \n "})",
       "replace needs `contents`: the replacement text"},
      {R"({"type": "replace", "find": "World"})", "replace needs `contents`: the replacement text"},
      {R"({"type": "rectangle"})", "a rectangle needs `rect`"},
      {R"({"type": "oval", "rect": [1, 2, 3]})", "rect must be an array of 4 numbers"},
      {R"({"type": "textbox"})", "a text box needs `rect`"},
      {R"({"type": "callout", "rect": [100, 100, 200, 150]})", "a callout (the point it points at) needs `to`"},
      {R"({"type": "caret"})", "a caret (the insertion point on the baseline) needs `at`"},
      {R"({"type": "stamp"})", "a stamp (its centre) needs `at`"},
      {R"({"type": "attachment"})", "an attachment (its icon's top-left) needs `at`"},
      {R"({"type": "ink"})", "ink needs `strokes`"},
      {R"({"type": "ink", "strokes": [[[1, 2, 3]]]})", "strokes must be an array of arrays of [x, y] points"},
      {R"({"type": "cloud", "points": [[1, 2], "x"]})", "cloud needs `points`: an array of [x, y] points"},
      {R"({"type": "sticker"})", "unknown comment type sticker"},
      {R"({"type": "note", "at": [1, 1], "color": "#12"})", "\"#12\" is not a colour (use #RRGGBB or a name)"},
  };
  for (const Case& c : cases) {
    const Value r = d.add(c.arguments);
    const std::string got = r.as_string() ? *r.as_string() : r["undo"].as_string() ? *r["undo"].as_string() : "?";
    EXPECT_EQ(got, r.as_string() ? "error: " + c.answer : c.answer) << c.arguments;
  }
  // Refusals changed nothing.
  EXPECT_EQ(d.steps(), 2u);
}

TEST(CommentAdd, StampsByName) {
  Doc d;
  for (const char* name : {"For-Comment", "for_comment", "FOR COMMENT"}) {
    const Value r = d.add(std::string(R"({"type": "stamp", "at": [300, 400], "stamp": ")") + name + "\"}");
    ASSERT_TRUE(r.is_object()) << json::write(r);
    EXPECT_EQ(*d.last().get("Name"), cos::Object::name("ForComment")) << name;
  }
  d.add(R"({"type": "stamp", "at": [300, 400], "stamp": "approved", "dynamic": true})");
  EXPECT_EQ(*d.last().get("Name"), cos::Object::name("LVDynApproved"));
  EXPECT_TRUE(annot::text_value(d.graph(), d.last(), "LVByLine").value_or("").starts_with("By Tavrel at "));
  const cos::Dict dynamic = d.last();
  d.add(R"({"type": "stamp", "at": [300, 400]})");
  EXPECT_EQ(*d.last().get("Name"), cos::Object::name("Approved"));
  EXPECT_FALSE(d.last().contains("LVByLine"));
  // Only the dynamic stamp carries a by-line (it is taller).
  const auto height = [](const cos::Dict& s) {
    const auto r = annot::appearance::nums(s, "Rect").value_or(std::vector<double>{0, 0, 0, 0});
    return r[3] - r[1];
  };
  EXPECT_NEAR(height(dynamic), 42, 1e-3);
  EXPECT_NEAR(height(d.last()), 30, 1e-3);
}

TEST(CommentAdd, StyleArguments) {
  Doc d;
  d.add(R"({"type": "rectangle", "rect": [10, 10, 60, 60], "opacity": 1.5, "width": -3})");
  EXPECT_FALSE(d.last().contains("CA"));
  EXPECT_EQ(*d.last().get("BS")->as_dict()->get("W"), cos::Object(0.0));
  d.add(R"({"type": "rectangle", "rect": [10, 10, 60, 60], "opacity": -0.5, "fill": "yellow"})");
  EXPECT_EQ(*d.last().get("CA"), cos::Object(0.0));
  expect_near(d.nums("IC"), {1, 239 / 255.0, 0});
  expect_near(d.nums("C"), {0.89, 0.13, 0.13});
  // A text box without width has no border; its text is black.
  d.add(R"({"type": "textbox", "rect": [10, 100, 200, 160], "contents": "Hi"})");
  EXPECT_EQ(*d.last().get("BS")->as_dict()->get("W"), cos::Object(0.0));
}

TEST(CommentAdd, AttachmentsAreReadWithinTheLimit) {
  Doc d;
  write_file(d.dir / "notes.txt", "attached\n");
  const Value r = d.add(R"({"type": "attachment", "at": [100, 100], "icon": "paperclip", "path": ")" +
                        (d.dir / "notes.txt").string() + "\"}");
  EXPECT_EQ(r["undo"], Value("Add file attachment")) << json::write(r);
  EXPECT_EQ(*d.last().get("Name"), cos::Object::name("Paperclip"));
  EXPECT_EQ(d.error(R"({"type": "attachment", "at": [1, 1], "icon": "Pin", "path": ")" +
                    (d.dir / "notes.txt").string() + "\"}"),
            "error: unknown icon \"Pin\" (PushPin, Paperclip, Graph, Tag)");

  const std::string missing = (d.dir / "gone.txt").string();
  EXPECT_EQ(d.error(R"({"type": "attachment", "at": [1, 1], "path": ")" + missing + "\"}"),
            "error: " + missing + ": " + os_error(ENOENT));

  // A sparse file one MiB over the cap is refused without being read.
  const auto big = d.dir / "big.bin";
  const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, off_t{257} << 20), 0);
  ::close(fd);
  EXPECT_EQ(d.error(R"({"type": "attachment", "at": [1, 1], "path": ")" + big.string() + "\"}"),
            "error: " + big.string() + ": the file is larger than 256 MiB");
  EXPECT_EQ(d.steps(), 1u);
}

TEST(CommentAdd, FindMarksTextAndReplaceAddsACaret) {
  Doc d;
  const Value r = d.add(R"({"type": "highlight", "find": "hello", "quads": "not looked at"})");
  EXPECT_EQ(r["comment"]["lines"], Value(1)) << json::write(r);
  EXPECT_EQ(r["undo"], Value("Add highlight"));
  const std::vector<double> q = d.nums("QuadPoints");
  ASSERT_EQ(q.size(), 8u);
  // The word's box: from 72 across "Hello" in Helvetica 12, on the line at 720.
  EXPECT_NEAR(q[0], 72, 1);
  EXPECT_NEAR(q[2], 72 + 12 * 2.279, 1);
  EXPECT_GT(q[1], 720);
  EXPECT_LT(q[5], 720);

  const Value rep = d.add(R"({"type": "replace", "find": "World", "contents": "Earth", "color": "green"})");
  EXPECT_EQ(rep["undo"], Value("Replace text")) << json::write(rep);
  EXPECT_EQ(json::write(rep["comment"]), R"({"page":1,"type":"replace"})");
  const auto a = d.annotations();
  ASSERT_EQ(a.size(), 3u);
  const cos::Dict& strike = a[1];
  const cos::Dict& caret = a[2];
  EXPECT_EQ(*strike.get("Subtype"), cos::Object::name("StrikeOut"));
  expect_near(annot::appearance::nums(strike, "C").value_or(std::vector<double>{}),
              {0x2E / 255.0, 0x9E / 255.0, 0x5C / 255.0});
  EXPECT_EQ(*caret.get("Subtype"), cos::Object::name("Caret"));
  expect_near(annot::appearance::nums(caret, "C").value_or(std::vector<double>{}), {0, 0.47, 0.84});
  EXPECT_TRUE(caret.get("IRT")->as_ref());
  EXPECT_NE(*caret.get("NM"), *strike.get("NM"));
  EXPECT_EQ(annot::text_value(d.graph(), caret, "Contents"), "Earth");
}

// The note's icon, a stamp's centre and a caret's box, on the page as shown,
// at every rotation and with a crop box away from the origin.
TEST(CommentAdd, GeometryOnTurnedAndCroppedPages) {
  for (const char* entries : {"", "/Rotate 90", "/Rotate 180", "/Rotate 270", "/CropBox [50 60 550 700]",
                              "/Rotate 90 /CropBox [50 60 550 700]"}) {
    SCOPED_TRACE(entries);
    Doc d(hello_pdf(entries));
    const inspect::PageInfo page = d.a.session().get(engine::DocId{1})->info.pages[0];
    const auto shown = [&](const std::vector<double>& rect) {
      const auto v = comments::rect_to_view(page, {static_cast<float>(rect[0]), static_cast<float>(rect[1]),
                                                   static_cast<float>(rect[2]), static_cast<float>(rect[3])});
      return std::vector<double>(v.begin(), v.end());
    };
    ASSERT_TRUE(d.add(R"({"type": "note", "at": [100, 120]})").is_object());
    // The note is first; its icon box is 20 by 20 from its top-left.
    const cos::Dict note = d.annotations()[0];
    expect_near(shown(annot::appearance::nums(note, "Rect").value_or(std::vector<double>{0, 0, 0, 0})),
                {100, 120, 120, 140}, 0.02);
    ASSERT_TRUE(d.add(R"({"type": "stamp", "at": [300, 400]})").is_object());
    const std::vector<double> stamp = shown(d.nums("Rect"));
    EXPECT_NEAR((stamp[0] + stamp[2]) / 2, 300, 0.02);
    EXPECT_NEAR((stamp[1] + stamp[3]) / 2, 400, 0.02);
    ASSERT_TRUE(d.add(R"({"type": "caret", "at": [200, 250]})").is_object());
    expect_near(shown(d.nums("Rect")), {196, 250, 204, 258}, 0.02);
  }
}

TEST(CommentAdd, CalloutKnee) {
  Doc d;
  struct Case {
    const char* to;
    std::vector<double> knee;  // user space
  };
  // The box [100, 100, 200, 150] as shown is [100, 642, 200, 692] in user space.
  for (const Case& c : {Case{"[20, 300]", {60, 667}}, Case{"[300, 300]", {250, 667}}, Case{"[120, 300]", {135, 667}}}) {
    const Value r = d.add(std::string(R"({"type": "callout", "rect": [100, 100, 200, 150], "to": )") + c.to + "}");
    ASSERT_TRUE(r.is_object()) << json::write(r);
    const std::vector<double> cl = d.nums("CL");
    ASSERT_EQ(cl.size(), 6u);
    expect_near({cl[2], cl[3]}, c.knee);
    EXPECT_EQ(*d.last().get("LE"), cos::Object::name("OpenArrow"));
  }
}

}  // namespace
}  // namespace tavrel::automation
