// Comments added and their text changed through the engine: one undoable
// step each, with the kind's label, and every kind drawn so that other
// readers show it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "annot/appearance.h"
#include "annot/dict.h"
#include "annot/read.h"
#include "content_tokens.h"
#include "cos/document.h"
#include "engine/comments.h"
#include "engine_fixture.h"
#include "peer_render.h"
#include "test_file.h"

namespace tavrel::engine {
namespace {

namespace fs = std::filesystem;
using annot::NewAnnotation;
using annot::Shape;

// A blank Letter page and a 2 by 2 image (object 5) for picture marks.
cos::SharedBuffer blank_page_with_image() {
  // Number 4 is left out: the page has no content stream, so ink in a rendering comes from
  // comments. The picture request in every_kind names object 5, so it needs a document made here.
  cos::testing::TestFile f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  f.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  f.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  // Two by two pixels of three 8-bit components take 12 bytes, the length passed with the string.
  f.stream(5, std::string("\x20\x40\xA0\xC0\x10\x10\x60\x90\x30\x80\x20\x50", 12),
           "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8");
  f.xref_table("/Size 6 /Root 1 0 R");
  return f.buffer();
}

// Gives the requests a common page (0), colour, width (2) and author, and no fill. A test that
// needs another page or a fill sets that field on the result.
NewAnnotation comment(Shape::Variant shape, std::string contents = "") {
  return NewAnnotation{0, Shape{std::move(shape)}, {0.1, 0.3, 0.8}, std::nullopt, 1,
                       2, std::move(contents),     "Reviewer"};
}

// The 19 kinds, one to a cell of a grid over the page, with their labels.
std::vector<std::pair<NewAnnotation, std::string>> every_kind() {
  // The cell at column c and row r: its left, bottom, right and top.
  const auto cell = [](int c, int r) {
    // Cells are 120 by 110 points, with gaps of 25 across and 40 down. Column 3 spans 465 to 585
    // and row 4 spans 50 to 160, so four columns and five rows fit on the 612 by 792 page.
    const double x = 30 + 145.0 * c, top = 760 - 150.0 * r;
    return annot::Rect{x, top - 110, x + 120, top};
  };
  // Corner order is upper left, upper right, lower left, lower right, not a walk round the
  // outline.
  const auto quad = [](const annot::Rect& r) { return annot::Quad{r[0], r[3], r[2], r[3], r[0], r[1], r[2], r[1]}; };
  // The margin must stay under half the shorter side, or the edges cross. In a cell of 120 by 110,
  // the largest margin used here, 40, leaves 40 by 30.
  const auto inset = [](const annot::Rect& r, double m) { return annot::Rect{r[0] + m, r[1] + m, r[2] - m, r[3] - m}; };
  // Nine points, 12.5 apart, run from 10 to 110 points right of the cell's left edge. Even ones
  // lie 20 above its bottom and odd ones 80, which makes a zigzag.
  const auto wave = [](const annot::Rect& r) {
    annot::Stroke s;
    for (int i = 0; i <= 8; ++i) s.push_back({r[0] + 10 + 12.5 * i, r[1] + 50 + (i % 2 ? 30 : -30)});
    return s;
  };
  std::vector<std::pair<NewAnnotation, std::string>> out;
  const auto add = [&](NewAnnotation a, std::string label) { out.emplace_back(std::move(a), std::move(label)); };

  add(comment(Shape::Note{annot::NoteIcon::Comment, {cell(0, 0)[0], cell(0, 0)[3]}}, "Note"), "Add sticky note");
  add(comment(Shape::TextMarkup{annot::MarkupKind::Highlight, {quad(inset(cell(1, 0), 30))}}), "Add highlight");
  NewAnnotation rectangle = comment(Shape::Rectangle{inset(cell(2, 0), 10)});
  rectangle.fill = annot::Rgb{1, 0.9, 0.6};
  add(std::move(rectangle), "Add rectangle");
  add(comment(Shape::Oval{inset(cell(3, 0), 10)}), "Add oval");
  const annot::Rect l = cell(0, 1);
  add(comment(Shape::Line{
          annot::LineEnding::None, annot::LineEnding::OpenArrow, {l[0] + 10, l[1] + 10}, {l[2] - 10, l[3] - 10}}),
      "Add arrow");
  // The second stroke is a single point, so a drawing with a dot in it is covered too.
  add(comment(Shape::Ink{{wave(cell(1, 1)), {{cell(1, 1)[0] + 60, cell(1, 1)[1] + 95}}}}), "Add drawing");
  NewAnnotation box = comment(Shape::TextBox{14, inset(cell(2, 1), 10)}, "Word");
  box.fill = annot::Rgb{0.95, 0.95, 1};
  add(std::move(box), "Add text box");
  add(comment(Shape::Typewriter{12, inset(cell(3, 1), 30)}, "Typed"), "Add text");
  add(comment(Shape::Mark{annot::SignMark::Check, inset(cell(0, 2), 30)}), "Add checkmark");
  add(comment(Shape::Signature{{wave(cell(1, 2))}}), "Add signature");
  const annot::Rect s = cell(2, 2);
  // A stamp's size depends on its kind, so it is asked for here and the rectangle hung from the
  // cell's upper left corner. A fixed size would have to be kept in step with the stamp kinds.
  const auto [sw, sh] = annot::StampKind(annot::StampKind::Approved).size();
  add(comment(Shape::Stamp{annot::StampKind::Approved, {s[0], s[3] - sh, s[0] + sw, s[3]}, std::nullopt}), "Add stamp");
  // The outlines use numbers from 0 to 1, while the box is in page coordinates.
  add(comment(
          Shape::TypedSignature{inset(cell(3, 2), 20), {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{0.2, 0.2}, {0.8, 0.2}}}}),
      "Add signature");
  // The reference {5, 0} and the size of 2 by 2 must match the image object in
  // blank_page_with_image.
  add(comment(Shape::Picture{true, inset(cell(0, 3), 20), {5, 0}, {2, 2}, "Signature"}), "Add stamp");
  add(comment(Shape::Redact{10, {0, 0, 0}, 0, annot::RedactFont::Helvetica, false, {quad(inset(cell(1, 3), 30))}, ""}),
      "Add redaction mark");
  const annot::Rect p = inset(cell(2, 3), 15);
  add(comment(Shape::Polygon{true, {{p[0], p[1]}, {p[2], p[1]}, {(p[0] + p[2]) / 2, p[3]}}}), "Add cloud");
  const annot::Rect q = inset(cell(3, 3), 15);
  add(comment(Shape::PolyLine{annot::LineEnding::Circle,
                              annot::LineEnding::ClosedArrow,
                              {{q[0], q[1]}, {q[0] + 30, q[3]}, {q[2], q[1] + 20}}}),
      "Add connected lines");
  const annot::Rect c = cell(0, 4);
  // The box takes the upper right of the cell, 70 by 40. The two points after it lie level with
  // the middle of the box, 20 to its left, and near the cell's lower left corner.
  add(comment(Shape::Callout{annot::LineEnding::OpenArrow,
                             {c[0] + 50, c[3] - 40, c[2], c[3]},
                             {c[0] + 30, c[3] - 20},
                             {c[0] + 5, c[1] + 5},
                             10},
              "Callout"),
      "Add callout");
  add(comment(Shape::Caret{inset(cell(1, 4), 40)}), "Add inserted text");
  add(comment(Shape::FileAttachment{
          annot::AttachIcon::Paperclip, {cell(2, 4)[0], cell(2, 4)[3]}, "notes.txt", "attached\n"}),
      "Add file attachment");
  return out;
}

// GoogleTest builds a new fixture for each test, so every test starts with its own session, an
// unedited document and an empty undo list.
class AnnotRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock is fixed before any edit, so dates written into comments can be compared with
    // constants.
    session.set_clock([] { return std::int64_t{1767603780}; });  // 2026-01-05 09:03:00 UTC
    id = *session.open("a.pdf", std::nullopt, blank_page_with_image(), std::nullopt);
  }
  Document& doc() { return *session.get(id); }
  cos::Document& graph() { return doc().editor->graph; }
  // The page's annotation dictionaries, in /Annots order.
  std::vector<cos::Dict> annotations() {
    // The dictionaries are copied, so lists taken before and after an edit can be compared whole.
    // References are followed without a check: a broken entry in /Annots would crash the test
    // instead of failing an expectation. Only the first page is read.
    std::vector<cos::Dict> out;
    const cos::ObjRef page = (*annot::page_refs(graph()))[0];
    for (const cos::Object& entry : annot::annots(graph(), page)) out.push_back(*graph().resolve(entry)->dict_of());
    return out;
  }
  Session session;
  DocId id;
};

TEST_F(AnnotRowsTest, EveryKindIsOneUndoableStep) {
  const auto kinds = every_kind();
  ASSERT_EQ(kinds.size(), 19u);
  for (const auto& [request, label] : kinds) {
    // Comments from earlier rounds stay on the page, so counts are taken relative to this one. It
    // is also the index at which the new comment must appear.
    const std::size_t before = annotations().size();
    auto applied = session.apply(id, add_annotation_edit(request));
    ASSERT_TRUE(applied) << label << ": " << applied.error().display();
    EXPECT_EQ(doc().editor->undo.back().label, label);
    const std::vector<cos::Dict> after = annotations();
    // The kind numbered 0 puts two entries in /Annots and the others one. In both cases the
    // comment itself comes first, so the date and identifier are read at the index held in before.
    ASSERT_EQ(after.size(), before + (request.shape.kind() == 0 ? 2 : 1)) << label;
    EXPECT_EQ(after[before].get("M")->as_string()->bytes, "D:20260105090300Z") << label;
    // Identifiers differ from comment to comment, so the length is checked and not the value.
    EXPECT_EQ(after[before].get("NM")->as_string()->bytes.size(), 36u) << label;

    // Undo and redo return the label of the step they moved over. Ending on a redo leaves the
    // comment in place, which is why the undo list holds 19 steps after the loop.
    EXPECT_EQ(*session.undo(id), label);
    EXPECT_EQ(annotations().size(), before) << label;
    EXPECT_EQ(*session.redo(id), label);
    EXPECT_EQ(annotations().size(), after.size()) << label;
  }
  EXPECT_EQ(doc().editor->undo.size(), 19u);
}

TEST_F(AnnotRowsTest, RefusalsLeaveTheDocumentAsItWas) {
  // A name made of a space and a tab counts as no name at all.
  NewAnnotation unnamed = comment(Shape::FileAttachment{annot::AttachIcon::PushPin, {100, 700}, " \t", "x"});
  NewAnnotation elsewhere = comment(Shape::Rectangle{{10, 10, 50, 50}});
  elsewhere.page = 3;
  NewAnnotation scaled = comment(Shape::Picture{false, {10, 10, 50, 50}, {5, 0}, {0, 0}, "logo"});
  struct Case {
    NewAnnotation request;
    const char* text;
  };
  const Case cases[] = {
      {unnamed, "the attached file needs a name"},
      {elsewhere, "page 3 does not exist"},
      // A picture of no size cannot be drawn: its objects stay in the
      // discarded copy.
      {scaled, "Stamp comments can't be restyled yet (their appearance can't be regenerated)"},
  };
  // Counting the objects in the overlay as well as the undo steps shows that a refused request
  // leaves no half-made objects in the live graph, even when it fails late, as the picture does.
  const std::size_t objects = graph().overlay().size();
  for (const Case& c : cases) {
    auto applied = session.apply(id, add_annotation_edit(c.request));
    ASSERT_FALSE(applied) << c.text;
    EXPECT_EQ(applied.error().kind(), EditError::Kind::Annot);
    EXPECT_EQ(applied.error().display(), c.text);
  }
  EXPECT_TRUE(doc().editor->undo.empty());
  EXPECT_EQ(graph().overlay().size(), objects);
  EXPECT_FALSE(doc().modified);
}

TEST_F(AnnotRowsTest, TextChangesRefitTheBox) {
  ASSERT_TRUE(session.apply(id, add_annotation_edit(comment(Shape::TextBox{12, {100, 100, 300, 200}}, "Hi"))));
  ASSERT_TRUE(session.apply(id, Edit::EditAnnotationText{"one two three four five six seven eight nine ten eleven "
                                                         "twelve thirteen fourteen fifteen sixteen seventeen",
                                                         {0, 0}}));
  EXPECT_EQ(doc().editor->undo.back().label, "Edit comment");
  // Left, top and width kept; the height is that of the wrapped text.
  const auto rect = annot::appearance::nums(annotations()[0], "Rect");
  ASSERT_TRUE(rect);
  // The bottom edge is compared with itself, so this line fixes the other three. The next one
  // bounds the bottom: below 160 with the top at 200 means a height of more than 40 points for the
  // wrapped text.
  EXPECT_EQ(*rect, (std::vector<double>{100, (*rect)[1], 300, 200}));
  EXPECT_LT((*rect)[1], 160);

  // The reference {0, 4} counts page and comment from 0; the message speaks of comment 5 on page
  // 1.
  auto missing = session.apply(id, Edit::EditAnnotationText{"x", {0, 4}});
  ASSERT_FALSE(missing);
  // Counted from 1, as the tools' arguments and the comment lists are.
  EXPECT_EQ(missing.error().display(), "there is no comment 5 on page 1");
}

// Every kind on one page, written by the engine and read by other programs:
// the file stays in the working folder as comment-kinds.pdf for a look.
TEST_F(AnnotRowsTest, EveryKindShowsInOtherReaders) {
  for (const auto& [request, label] : every_kind()) {
    auto applied = session.apply(id, add_annotation_edit(request));
    ASSERT_TRUE(applied) << label << ": " << applied.error().display();
  }
  auto bytes = session.save_full_bytes(id);
  ASSERT_TRUE(bytes) << bytes.error().display();
  const fs::path pdf = fs::absolute("comment-kinds.pdf");
  {
    // The stream lives in its own block so that it is flushed and closed before the other programs
    // open the file.
    std::ofstream out(pdf, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>((*bytes)->data()), static_cast<std::streamsize>((*bytes)->size()));
  }

  // Each appearance's box is the normalised rectangle, or the icon's box.
  auto written = cos::Document::open(*bytes);
  // The checks read the saved bytes through a new document, not the session's graph, so they see
  // what was really written.
  ASSERT_TRUE(written);
  std::vector<annot::Rect> rects;
  const cos::ObjRef page = (*annot::page_refs(*written))[0];
  for (const cos::Object& entry : annot::annots(*written, page)) {
    const cos::Dict dict = *written->resolve(entry)->dict_of();
    const std::string subtype(*dict.name("Subtype"));
    // A popup is the window of another comment and not one of the 19 kinds. Skipping it keeps the
    // rectangles in the order of every_kind, so the index in a failure message below points to the
    // kind.
    if (subtype == "Popup") continue;
    const cos::Dict ap = *written->resolve(*dict.get("AP"))->dict_of();
    const cos::SharedObject normal = written->resolve(*ap.get("N"));
    ASSERT_TRUE(normal->as_stream()) << subtype;
    const auto rect = annot::appearance::nums(dict, "Rect");
    // A PDF rectangle may name any two opposite corners, so the edges are sorted before they are
    // compared or used to look for ink.
    const annot::Rect r{std::min((*rect)[0], (*rect)[2]), std::min((*rect)[1], (*rect)[3]),
                        std::max((*rect)[0], (*rect)[2]), std::max((*rect)[1], (*rect)[3])};
    // Sticky notes and attachments are drawn as icons in a box of 20 by 20 at the origin. The
    // other kinds draw in page coordinates, so their box equals the rectangle.
    const annot::Rect expected = subtype == "Text" || subtype == "FileAttachment" ? annot::Rect{0, 0, 20, 20} : r;
    const auto bbox = annot::appearance::nums(normal->as_stream()->dict, "BBox");
    EXPECT_EQ(bbox, (std::vector<double>(expected.begin(), expected.end()))) << subtype;
    rects.push_back(r);
  }
  ASSERT_EQ(rects.size(), 19u);
  EXPECT_EQ(cos::testing::long_number_tokens(*written), std::vector<std::string>{});

  using annot::peers::run;
  // qpdf exits with 0 when it finds neither errors nor warnings, so a file that it merely warns
  // about fails here too.
  const auto check = run({"/usr/bin/qpdf", "--check", pdf.string()});
  ASSERT_TRUE(check.exit);
  EXPECT_EQ(check.exit->code, 0) << check.out << check.err;

  const fs::path mutool_ppm = fs::absolute("comment-kinds-mutool.ppm");
  // At 72 dots per inch a point is a pixel. The raster therefore measures 612 by 792, as checked
  // below, and page rectangles need no scaling.
  const auto mutool = run(
      {"/usr/bin/mutool", "draw", "-q", "-r", "72", "-c", "rgb", "-F", "pnm", "-o", mutool_ppm.string(), pdf.string()});
  ASSERT_TRUE(mutool.exit);
  EXPECT_EQ(mutool.exit->code, 0);
  // This one warning tells of how mutool was built and not of the file, so it is let through;
  // other messages fail the test.
  EXPECT_EQ(annot::peers::unusual(mutool.err, "warning: ICC support is not available"), "");

  const fs::path stem = fs::absolute("comment-kinds-poppler");
  // With -singlefile, pdftoppm adds no page number to the name, so the output is the stem followed
  // by ".ppm".
  const auto poppler = run({"/usr/bin/pdftoppm", "-r", "72", "-singlefile", pdf.string(), stem.string()});
  ASSERT_TRUE(poppler.exit);
  EXPECT_EQ(poppler.exit->code, 0);
  EXPECT_EQ(poppler.err, "");

  for (const fs::path& raster_file : {mutool_ppm, fs::path(stem.string() + ".ppm")}) {
    const auto raster = annot::peers::Raster::read(raster_file);
    ASSERT_TRUE(raster) << raster_file;
    ASSERT_EQ(raster->width, 612);
    ASSERT_EQ(raster->height, 792);
    // The kinds sit in separate cells of the grid, so ink inside a rectangle is taken to mean that
    // its own kind was drawn.
    for (std::size_t i = 0; i < rects.size(); ++i) EXPECT_TRUE(raster->ink(rects[i])) << raster_file << " " << i;
  }
}

// A stamp made from a page whose only ink is a stamp comment (empty content)
// shows that comment, as the page is shown: other readers draw ink inside
// the new stamp's rectangle.
TEST_F(AnnotRowsTest, AStampFromAPageOfCommentsShowsTheComments) {
  // The source page is 200 by 100 with an empty content stream. Its one comment has an appearance
  // that fills the whole page with black, so a stamp made from the content alone would come out
  // blank.
  cos::testing::TestFile f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  f.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  f.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Annots [5 0 R] >>");
  f.stream(4, "");
  f.object(5, "<< /Type /Annot /Subtype /Stamp /Rect [0 0 200 100] /F 4 /AP << /N 6 0 R >> >>");
  f.stream(6, "0 0 0 rg 0 0 200 100 re f", "/Type /XObject /Subtype /Form /BBox [0 0 200 100]");
  f.xref_table("/Size 7 /Root 1 0 R");
  const std::string text = f.text();
  const auto source = std::make_shared<cos::Buffer>(text.begin(), text.end());
  // The rectangle has no size and gives just the point (300, 400). The stamp takes its size from
  // the source page, hence the width of 200 checked below.
  auto applied = session.apply(
      id, Edit::AddImageStamp{"Seen", MarkFile{"seen.pdf", source, 0}, "Ann", 0, Rect4{300, 400, 300, 400}});
  ASSERT_TRUE(applied) << applied.error().display();
  const auto rect = annot::appearance::nums(annotations().back(), "Rect");
  ASSERT_TRUE(rect && rect->size() == 4);
  const std::array<double, 4> drawn{(*rect)[0], (*rect)[1], (*rect)[2], (*rect)[3]};
  EXPECT_DOUBLE_EQ(drawn[2] - drawn[0], 200);

  auto bytes = session.save_full_bytes(id);
  ASSERT_TRUE(bytes) << bytes.error().display();
  const fs::path pdf = fs::absolute("stamp-of-comments.pdf");
  {
    std::ofstream out(pdf, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>((*bytes)->data()), static_cast<std::streamsize>((*bytes)->size()));
  }
  const fs::path stem = fs::absolute("stamp-of-comments");
  const auto poppler = annot::peers::run({"/usr/bin/pdftoppm", "-r", "72", "-singlefile", pdf.string(), stem.string()});
  ASSERT_TRUE(poppler.exit);
  ASSERT_EQ(poppler.exit->code, 0) << poppler.err;
  const auto raster = annot::peers::Raster::read(fs::path(stem.string() + ".ppm"));
  ASSERT_TRUE(raster);
  EXPECT_TRUE(raster->ink(drawn));
}

// The review changes on a page holding a highlight (0), an arrow (1) and a
// rectangle (2): each one step with its label, undone and redone.
TEST_F(AnnotRowsTest, ReviewChangesAreUndoableSteps) {
  const annot::Quad quad{100, 520, 200, 520, 100, 500, 200, 500};
  ASSERT_TRUE(session.apply(id, add_annotation_edit(comment(Shape::TextMarkup{annot::MarkupKind::Highlight, {quad}}))));
  ASSERT_TRUE(session.apply(id, add_annotation_edit(comment(Shape::Line{
                                    annot::LineEnding::None, annot::LineEnding::OpenArrow, {100, 100}, {200, 150}}))));
  ASSERT_TRUE(session.apply(id, add_annotation_edit(comment(Shape::Rectangle{{300, 300, 400, 400}}))));
  // A missing key or a value that isn't a string becomes "(none)", so a wrong dictionary shows up
  // as a failed comparison and not as a null pointer.
  const auto text = [](const cos::Dict& d, std::string_view key) {
    const cos::Object* v = d.get(key);
    return v && v->as_string() ? v->as_string()->to_text() : std::string("(none)");
  };
  struct Case {
    Edit edit;
    std::string label;
    std::function<void(const std::vector<cos::Dict>&)> check;
  };
  // The order matters, since each case is left applied for the next one. References are page and
  // index from 0, and replies and states are added at the end, so the first three comments keep
  // their indexes until the deletion. The flag values add up bits of the PDF standard: locking
  // turns 4 (print) into 132 by adding 128 (locked), and unlocking gives 4 again.
  const std::vector<Case> cases = {
      {Edit::Reply{"Agreed", "Ann", {0, 0}}, "Reply",
       [&](const auto& a) {
         EXPECT_EQ(text(a.back(), "Contents"), "Agreed");
         // 28 is 4 (print), 8 (no zoom) and 16 (no rotate).
         EXPECT_EQ(*a.back().get("F"), cos::Object(28));
       }},
      {Edit::SetReviewState{"Ann", {0, 0}, 1}, "Set status Accepted",
       [&](const auto& a) { EXPECT_EQ(text(a.back(), "Contents"), "Accepted set by Ann"); }},
      {Edit::SetMarked{"Ann", {0, 1}, true}, "Mark with checkmark",
       [&](const auto& a) { EXPECT_EQ(text(a.back(), "State"), "Marked"); }},
      {Edit::SetMarked{"Ann", {0, 1}, false}, "Remove checkmark",
       [&](const auto& a) { EXPECT_EQ(text(a.back(), "State"), "Unmarked"); }},
      {Edit::SetLocked{{0, 1}, true}, "Lock comment",
       [&](const auto& a) { EXPECT_EQ(*a[1].get("F"), cos::Object(132)); }},
      {Edit::SetLocked{{0, 1}, false}, "Unlock comment",
       [&](const auto& a) { EXPECT_EQ(*a[1].get("F"), cos::Object(4)); }},
      {Edit::SetAnnotationStyle{
           Rgb{0, 1, 0}, 0.5, 3.0, std::vector<LineEnding>{LineEnding::Circle, LineEnding::Slash}, {0, 1}},
       "Change comment properties",
       [&](const auto& a) {
         EXPECT_EQ(*a[1].get("CA"), cos::Object(0.5));
         EXPECT_EQ(*a[1].get("LE"), annot::ending_pair(LineEnding::Circle, LineEnding::Slash));
       }},
      {Edit::SetAnnotationFill{Rgb{1, 1, 0}, {0, 2}}, "Change comment properties",
       [&](const auto& a) {
         EXPECT_EQ(*a[2].get("IC"), annot::rgb({1, 1, 0}));
       }},
      {Edit::SetAnnotationInfo{"Bo", "Arrow", {0, 1}}, "Change comment properties",
       [&](const auto& a) { EXPECT_EQ(text(a[1], "T"), "Bo"); }},
      // The highlight goes with its reply and its state reply.
      {Edit::DeleteAnnotation{{0, 0}}, "Delete comment",
       [&](const auto& a) {
         // Three comments, the reply, the status and the two checkmark states make seven. The
         // deletion takes the highlight, its reply and its status, which leaves four: the arrow
         // moves to index 0 and the last checkmark state to index 3.
         ASSERT_EQ(a.size(), 4u);
         EXPECT_EQ(*a[0].get("Subtype"), cos::Object::name("Line"));
         EXPECT_EQ(text(a[3], "State"), "Unmarked");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<cos::Dict> before = annotations();
    auto applied = session.apply(id, c.edit);
    ASSERT_TRUE(applied) << applied.error().display();
    EXPECT_EQ(doc().editor->undo.back().label, c.label);
    const std::vector<cos::Dict> after = annotations();
    if (c.check) c.check(after);
    // Whole dictionaries are compared after undo and redo, so a change to a key that the case's
    // own check doesn't look at is still caught.
    EXPECT_EQ(*session.undo(id), c.label);
    EXPECT_EQ(annotations(), before);
    EXPECT_EQ(*session.redo(id), c.label);
    EXPECT_EQ(annotations(), after);
  }
  // Only sticky notes take an icon; a locked comment refuses changes.
  auto icon = session.apply(id, Edit::SetAnnotationInfo{std::nullopt, std::nullopt, {0, 0}, 2});
  ASSERT_FALSE(icon);
  EXPECT_EQ(icon.error().display(), "only sticky notes have an icon");
  ASSERT_TRUE(session.apply(id, Edit::SetLocked{{0, 0}, true}));
  // Counted after the lock, which is a step of its own; the two refused edits must add none.
  const std::size_t steps = doc().editor->undo.size();
  for (const Edit& refused :
       {Edit(Edit::SetAnnotationStyle{Rgb{1, 0, 0}, {}, {}, {}, {0, 0}}), Edit(Edit::DeleteAnnotation{{0, 0}})}) {
    auto r = session.apply(id, refused);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "the comment is locked");
  }
  EXPECT_EQ(doc().editor->undo.size(), steps);
}

TEST_F(AnnotRowsTest, ReplacingTextIsOneStep) {
  Edit::ReplaceText replace;
  replace.strike = {{0.89, 0.13, 0.13}, 1, 1};
  replace.caret = {{0, 0.47, 0.84}, 1, 1};
  replace.quads = {{100, 110, 300, 110, 100, 100, 300, 100}};
  replace.replacement = "new words";
  replace.author = "Ann";
  ASSERT_TRUE(session.apply(id, replace));
  EXPECT_EQ(doc().editor->undo.back().label, "Replace text");
  const auto a = annotations();
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(*a[1].get("Subtype"), cos::Object::name("Caret"));
  // Each has an identifier of its own, with the same date.
  EXPECT_NE(*a[0].get("NM"), *a[1].get("NM"));
  EXPECT_EQ(*a[0].get("M"), *a[1].get("M"));
  // The caret is 6 by 6 and centred on x = 300, the right end of the marked text. It reaches from
  // 3.6 below the text's bottom edge at 100 to 2.4 above it.
  EXPECT_EQ(annot::appearance::nums(a[1], "Rect"), (std::vector<double>{297, 96.4, 303, 102.4}));
  EXPECT_EQ(*session.undo(id), "Replace text");
  EXPECT_TRUE(annotations().empty());
  EXPECT_EQ(*session.redo(id), "Replace text");
  // Identifiers and dates are part of the comparison, so redo has to bring back the same comments
  // and not make new ones.
  EXPECT_EQ(annotations(), a);
  // Clears the page, so that the failed attempts below can be checked against an empty list.
  ASSERT_TRUE(session.undo(id));

  // A caret that can't be placed (beyond the coordinate limit, where the
  // strike-out still fits) leaves nothing behind.
  const std::size_t objects = graph().overlay().size();
  // The text ends at 9'999'999. A caret of the same size as above would reach 3 further, to
  // 10'000'002, while the strike-out stays within the text. The failure thus comes from the second
  // half of the edit, and the first half must be dropped with it.
  replace.quads = {{9'999'000, 110, 9'999'999, 110, 9'999'000, 100, 9'999'999, 100}};
  auto failed = session.apply(id, replace);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(annotations().empty());
  EXPECT_EQ(graph().overlay().size(), objects);
  replace.quads.clear();
  failed = session.apply(id, replace);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().display(), "select the text to replace first");
}

// Moving, resizing and erasing on a page holding a drawing (0) and a
// rectangle (1): one step each with its label, and the overview's comment
// records follow every change, undo and redo.
TEST_F(AnnotRowsTest, GeometryChangesAreUndoableSteps) {
  ASSERT_TRUE(session.apply(id, add_annotation_edit(comment(Shape::Ink{{{{100, 500}, {300, 500}}}}))));
  ASSERT_TRUE(session.apply(id, add_annotation_edit(comment(Shape::Rectangle{{300, 300, 400, 400}}))));
  // Reads the overview's records and not the dictionaries. An index that isn't listed gives all
  // zeros, which matches none of the rectangles expected below.
  const auto rect_of = [&](std::size_t index) {
    for (const Annotation& a : doc().info.annotations)
      if (a.index == index) return std::array<float, 4>{a.rect.x0, a.rect.y0, a.rect.x1, a.rect.y1};
    return std::array<float, 4>{};
  };
  struct Case {
    Edit edit;
    std::string label;
    std::function<void()> check;
  };
  // Moving by (10, -5) takes the rectangle from 300, 300 to 310, 295 with its size kept. Resizing
  // sets the new edges outright. The eraser goes straight down x = 200, across the middle of the
  // one stroke from 100 to 300, and so cuts it into two.
  const std::vector<Case> cases = {
      {Edit::MoveAnnotation{{0, 1}, 10, -5}, "Move comment",
       [&] {
         EXPECT_EQ(rect_of(1), (std::array<float, 4>{310, 295, 410, 395}));
       }},
      {Edit::ResizeAnnotation{{100, 100, 250, 200}, {0, 1}}, "Resize comment",
       [&] {
         EXPECT_EQ(rect_of(1), (std::array<float, 4>{100, 100, 250, 200}));
       }},
      {Edit::EraseInk{{{200, 480}, {200, 520}}, {0, 0}, 5}, "Erase",
       [&] { EXPECT_EQ(annotations()[0].get("InkList")->as_array()->size(), 2u); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<cos::Dict> before = annotations();
    // Copied, because the live list is changed by the edit and is compared with this one after the
    // undo.
    const std::vector<Annotation> records = doc().info.annotations;
    auto applied = session.apply(id, c.edit);
    ASSERT_TRUE(applied) << applied.error().display();
    EXPECT_EQ(doc().editor->undo.back().label, c.label);
    c.check();
    const std::vector<Annotation> changed = doc().info.annotations;
    EXPECT_EQ(*session.undo(id), c.label);
    EXPECT_EQ(annotations(), before);
    EXPECT_EQ(doc().info.annotations, records);
    EXPECT_EQ(*session.redo(id), c.label);
    EXPECT_EQ(doc().info.annotations, changed);
  }

  // An eraser that touches nothing makes no step; a locked comment stays.
  const std::size_t steps = doc().editor->undo.size();
  auto missed = session.apply(id, Edit::EraseInk{{{500, 700}}, {0, 0}, 5});
  ASSERT_FALSE(missed);
  EXPECT_EQ(missed.error().display(), "the eraser touched no ink");
  ASSERT_TRUE(session.apply(id, Edit::SetLocked{{0, 1}, true}));
  auto locked = session.apply(id, Edit::MoveAnnotation{{0, 1}, 1, 1});
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error().display(), "the comment is locked");
  // The one extra step is the lock; the missed eraser and the refused move add nothing.
  EXPECT_EQ(doc().editor->undo.size(), steps + 1);

  // A reply is listed at once, tied to its comment by name.
  ASSERT_TRUE(session.apply(id, Edit::Reply{"Agreed", "Ann", {0, 1}}));
  const std::vector<Annotation>& listed = doc().info.annotations;
  // The drawing and the rectangle answer no other comment, so the first record with this field set
  // is the reply.
  const auto reply = std::find_if(listed.begin(), listed.end(), [](const Annotation& a) { return a.in_reply_to; });
  ASSERT_NE(reply, listed.end());
  EXPECT_EQ(reply->contents, "Agreed");
  EXPECT_EQ(reply->modified, "2026-01-05 09:03");
  // The link is the /NM identifier of the rectangle, at index 1, and not its position, which can
  // shift when comments are deleted.
  EXPECT_EQ(reply->in_reply_to, annotations()[1].get("NM")->as_string()->to_text());
}

// The properties of a comment through the document's query.
TEST_F(AnnotRowsTest, CommentPropertiesAreRead) {
  NewAnnotation rectangle = comment(Shape::Rectangle{{300, 300, 400, 400}});
  rectangle.fill = annot::Rgb{1, 1, 0};
  ASSERT_TRUE(session.apply(id, add_annotation_edit(rectangle)));
  // The values come back from the stored comment: Square is the PDF name for a rectangle, and the
  // width and author are those that comment() fills in.
  const auto props = doc().comment_props(0, 0);
  ASSERT_TRUE(props);
  EXPECT_EQ(props->subtype, "Square");
  EXPECT_EQ(props->fill, (annot::Rgb{1, 1, 0}));
  EXPECT_EQ(props->width, 2);
  EXPECT_EQ(props->author, "Reviewer");
  EXPECT_TRUE(props->fillable);
  // The page has a single comment, so index 1 gives an empty result and not an error.
  EXPECT_EQ(doc().comment_props(0, 1), std::nullopt);
}

}  // namespace
}  // namespace tavrel::engine
