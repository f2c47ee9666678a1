// Editing a page's own text through the engine: each edit one undoable
// step, a refused one leaving the document as it was.
#include <gtest/gtest.h>

#include "create/pixels.h"
#include "edit/text/lines.h"
#include "engine_fixture.h"

namespace tavrel::engine {
namespace {

using testing::pdf_of;

// A page with two Helvetica lines and, apart, a Times-Roman paragraph.
cos::SharedBuffer text_pdf() {
  // The second line starts 20 points below the first, at y 680, near enough for the two to be read
  // as one paragraph; the third stands 80 points lower again in another font and becomes a block
  // of its own.
  const std::string content =
      "BT /F1 12 Tf 72 700 Td (Alpha original) Tj 0 -20 Td (Beta original) Tj ET "
      "BT /F2 14 Tf 72 600 Td (Gamma original text) Tj ET";
  // The references rely on the order of this list: the first string is object 1, so the content
  // stream is object 4 and the two fonts are objects 5 and 6. A string put in between would shift
  // every number after it.
  return pdf_of(
      {
          "<< /Type /Catalog /Pages 2 0 R >>",
          "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R "
          "/F2 6 0 R >> >> >>",
          "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
          "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
          "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>",
      },
      "/Root 1 0 R");
}

// GoogleTest makes a new fixture for each test, so edits and undo steps never carry over from one
// test to the next.
class TextRowsTest : public ::testing::Test {
 protected:
  void SetUp() override { id = *session.open("t.pdf", std::nullopt, text_pdf(), std::nullopt); }
  // Looked up in the session at each use, so that no test holds a reference to the document across
  // an edit.
  Document& doc() { return *session.get(id); }
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    for (const edit::text::TextLine& l : doc().text_lines(0)) out.push_back(l.text);
    return out;
  }
  // Declared before the session because members are initialised in this order and the session's
  // features are made from the probe.
  std::shared_ptr<testing::Probe> probe = std::make_shared<testing::Probe>();
  Session session{testing::probed_features(probe)};
  DocId id;
};

using Texts = std::vector<std::string>;

// The steps build on each other: two edits, both undone in reverse order, both redone, then a
// third edit on the redone text.
TEST_F(TextRowsTest, LinesAndParagraphsAreEditedAsUndoableSteps) {
  const Texts original{"Alpha original", "Beta original", "Gamma original text"};
  EXPECT_EQ(lines(), original);
  ASSERT_EQ(doc().text_blocks(0).size(), 2U);
  EXPECT_EQ(doc().text_blocks(0)[0].text, "Alpha original Beta original");
  // Reading the lines of a page that does not exist gives an empty list, while an edit of such a
  // page is refused with an error.
  EXPECT_TRUE(doc().text_lines(5).empty());

  // The two numbers are the page and the line, both counted from 0.
  ASSERT_TRUE(session.apply(id, Edit::ReplaceLine{"Alpha edited", 0, 0}));
  EXPECT_EQ(doc().editor->undo.back().label, "Edit text");
  edit::text::BlockStyle style;
  style.align = edit::text::Align::Centre;
  // The centred style moves the text on the page but leaves its font, so the line still reads back
  // whole and no notice is due.
  ASSERT_TRUE(session.apply(id, Edit::RewriteBlock{style, "Gamma edited text", 0, 1}));
  const Texts edited{"Alpha edited", "Beta original", "Gamma edited text"};
  EXPECT_EQ(lines(), edited);

  // Undo and redo return the label of the step they handled. Both edits have the same label, so
  // the line texts after each call show which one was taken back.
  EXPECT_EQ(*session.undo(id), "Edit text");
  EXPECT_EQ(lines(), (Texts{"Alpha edited", "Beta original", "Gamma original text"}));
  EXPECT_EQ(*session.undo(id), "Edit text");
  EXPECT_EQ(lines(), original);
  EXPECT_EQ(*session.redo(id), "Edit text");
  EXPECT_EQ(*session.redo(id), "Edit text");
  EXPECT_EQ(lines(), edited);
  EXPECT_TRUE(session.take_js_output(id).notices.empty()) << "each in its own font";

  // A font other than the text's own is said.
  edit::text::BlockStyle bold;
  // Block 1 is set in Times-Roman, so bold needs Times-Bold, a font the page does not have. The
  // edit still succeeds and the change of font is reported as a notice.
  bold.bold = true;
  ASSERT_TRUE(session.apply(id, Edit::RewriteBlock{bold, "Gamma in bold", 0, 1}));
  EXPECT_EQ(session.take_js_output(id).notices,
            std::vector<std::string>{"Set in Times-Bold where the text's own font isn't used"});
}

TEST_F(TextRowsTest, RefusedEditsChangeNothing) {
  // The checks on the modified flag and the empty undo list hold only while no edit has succeeded
  // in this document, so a successful edit must not come before a call of this helper.
  const auto refused = [&](const Edit& edit, std::string_view text) {
    auto result = session.apply(id, edit);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), text);
    EXPECT_FALSE(doc().modified);
    EXPECT_TRUE(doc().editor->undo.empty());
  };
  refused(Edit::ReplaceLine{"x", 0, 8}, "page 1 has no line 9");
  refused(Edit::ReplaceLine{"x", 3, 0}, "page 3 does not exist");
  refused(Edit::RewriteBlock{edit::text::BlockStyle{}, "x", 0, 5}, "page 1 has no paragraph 6");
  // The style field can hold a value of another type, so the type is checked when the edit is
  // applied, and a string there counts as no style.
  refused(Edit::RewriteBlock{std::string("not a style"), "x", 0, 0}, "the paragraph's style is missing");
  EXPECT_EQ(lines(), (Texts{"Alpha original", "Beta original", "Gamma original text"}));
}

}  // namespace
}  // namespace tavrel::engine

namespace tavrel::engine {
namespace {

using testing::pdf_of;

// One 4 × 2 grey image drawn twice, and a form drawn once.
cos::SharedBuffer image_pdf() {
  // The matrices scale the unit square an image is drawn in: 200 0 0 100 50 500 covers x 50 to 250
  // and y 500 to 600, and the second drawing covers 300 to 400 and 500 to 550. The form is drawn
  // without a matrix and keeps its own box, 0 to 10 both ways.
  const std::string content = "q 200 0 0 100 50 500 cm /Im0 Do Q q 100 0 0 50 300 500 cm /Im0 Do Q /Fm0 Do";
  // Four by two pixels of one 8-bit component are 8 bytes, which must agree with the Width, Height
  // and Length entries of the image below.
  const std::string pixels(8, '\x80');
  return pdf_of(
      {
          "<< /Type /Catalog /Pages 2 0 R >>",
          "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /XObject << /Im0 5 0 "
          "R /Fm0 6 0 R >> >> >>",
          "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
          "<< /Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 /Length "
          "8 >>\nstream\n" +
              pixels + "\nendstream",
          "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 0 >>\nstream\n\nendstream",
      },
      "/Root 1 0 R");
}

// A 1 × 1 PNG.
cos::SharedBuffer dot_png() {
  const std::uint8_t red[] = {255, 0, 0};
  return std::make_shared<const cos::Buffer>(create::encode_png(1, 1, 3, red, 6).value());
}

class ImageRowsTest : public ::testing::Test {
 protected:
  void SetUp() override { id = *session.open("i.pdf", std::nullopt, image_pdf(), std::nullopt); }
  Document& doc() { return *session.get(id); }
  // The box is left, bottom, right, top in page units. An index past the last image throws and
  // fails the test.
  std::array<double, 4> bounds(std::size_t index) { return doc().page_images(0).at(index).bounds; }
  std::shared_ptr<testing::Probe> probe = std::make_shared<testing::Probe>();
  Session session{testing::probed_features(probe)};
  DocId id;
};

using Box = std::array<double, 4>;

// For boxes that come out of matrix arithmetic. A restored box is compared exactly instead, since
// undo has to bring back the very same numbers.
void near(const Box& got, const Box& want) {
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << i;
}

TEST_F(ImageRowsTest, EachChangeIsOneUndoableStep) {
  // Each drawing counts, not each resource: Im0 appears as images 0 and 1, and the form as image
  // 2.
  ASSERT_EQ(doc().page_images(0).size(), 3U);
  EXPECT_EQ(bounds(0), (Box{50, 500, 250, 600}));
  using IE = Edit::ImageEdit;
  const cos::SharedBuffer bytes = dot_png();
  // The expected boxes assume the page as first opened. A quarter turn either way keeps the
  // centre: image 0, 200 by 100 around (150, 550), becomes 100 by 200, so x runs from 100 to 200
  // and y from 450 to 650. A flip leaves the box as it was.
  const struct {
    IE edit;
    std::size_t index;
    std::string label;
    Box after;
  } cases[] = {
      {{IE::Move{{10, 10, 110, 60}}}, 1, "Move image", {10, 10, 110, 60}},
      {{IE::Rotate{1}}, 0, "Rotate image", {100, 450, 200, 650}},
      {{IE::Rotate{-1}}, 0, "Rotate image", {100, 450, 200, 650}},
      {{IE::Flip{true}}, 0, "Flip image", {50, 500, 250, 600}},
      {{IE::Flip{false}}, 2, "Flip image", {0, 0, 10, 10}},
      {{IE::Replace{SourceFile{"dot.png", bytes}}}, 1, "Replace image", {300, 500, 400, 550}},
  };
  for (const auto& c : cases) {
    const Box before = bounds(c.index);
    auto applied = session.apply(id, Edit::EditImage{c.edit, 0, c.index});
    ASSERT_TRUE(applied) << c.label << ": " << applied.error().display();
    EXPECT_EQ(doc().editor->undo.back().label, c.label);
    near(bounds(c.index), c.after);
    EXPECT_EQ(*session.undo(id), c.label);
    EXPECT_EQ(bounds(c.index), before);
    EXPECT_EQ(*session.redo(id), c.label);
    near(bounds(c.index), c.after);
    // Takes the redone step back again, so that the next case starts from the original page.
    ASSERT_TRUE(session.undo(id));
  }
  // The replacement is the new picture, in the old place.
  ASSERT_TRUE(session.apply(id, Edit::EditImage{{IE::Replace{SourceFile{"dot.png", bytes}}}, 0, 1}));
  // The width is now the 1 of the PNG and not the 4 of the old image. The name has to differ from
  // Im0, because image 0 is still drawn under that name.
  EXPECT_EQ(doc().page_images(0).at(1).width, 1U);
  EXPECT_NE(doc().page_images(0).at(1).name, "Im0");

  ASSERT_TRUE(session.apply(id, Edit::EditImage{{IE::Delete{}}, 0, 0}));
  EXPECT_EQ(doc().editor->undo.back().label, "Delete image");
  EXPECT_EQ(doc().page_images(0).size(), 2U);
}

TEST_F(ImageRowsTest, RefusalsAndFiles) {
  using IE = Edit::ImageEdit;
  const auto refused = [&](const Edit& edit, std::string_view text) {
    auto result = session.apply(id, edit);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().text(), text);
    EXPECT_FALSE(doc().modified);
  };
  const cos::SharedBuffer bytes = dot_png();
  // Image numbers in messages start from 1, so index 3, one past the last of three, is reported as
  // image 4.
  refused(Edit::EditImage{{IE::Delete{}}, 0, 3}, "page 1 has no image 4");
  refused(Edit::EditImage{{IE::Replace{SourceFile{"dot.png", bytes}}}, 0, 2},
          "grouped Form artwork cannot be replaced with a bitmap");
  refused(Edit::EditImage{{IE::Delete{}}, 4, 0}, "page 4 does not exist");

  // Reading an image out works on the same index as the edits, but a form gets a different message
  // here than it gets on replacement.
  auto file = doc().page_image_file(0, 0);
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(file->extension, "png");
  EXPECT_EQ(doc().page_image_file(0, 3).error(), "page 1 has no image 4");
  EXPECT_EQ(doc().page_image_file(0, 2).error(),
            "grouped Form artwork is not a bitmap; Save Image As is only available for raster images");
}

TEST_F(ImageRowsTest, AnImageStoredInTheResourcesHasNoObjectOfItsOwn) {
  cos::Document& graph = doc().editor->graph;
  // Object 3 is the page. Its new resources hold the image stream directly instead of a reference,
  // so the image can still be found by its name but has no object number to be read from.
  ASSERT_TRUE(graph.update_dict(3, 0, [](cos::Dict& page) {
    cos::Dict image{{"Subtype", cos::Object::name("Image")}, {"Width", cos::Object(std::int64_t{1})}};
    cos::Dict xobjects{{"Im0", cos::Object(cos::Stream::from_raw(std::move(image), {}))}};
    page.set("Resources", cos::Object(cos::Dict{{"XObject", cos::Object(std::move(xobjects))}}));
  }));
  EXPECT_EQ(doc().page_image_file(0, 0).error(), "the image has no object");
}

}  // namespace
}  // namespace tavrel::engine

namespace tavrel::engine {
namespace {

TEST_F(TextRowsTest, ObjectsMoveTogetherAsOneStepAndTheGenerationCounts) {
  using edit::objects::ObjectKind;
  const auto objects = doc().editable_objects(0);
  ASSERT_TRUE(objects);
  // Each BT to ET pair of the content is one object, so the two Helvetica lines move as a unit.
  ASSERT_EQ(objects->size(), 2u);
  // Listing the objects must not raise the revision, or a list would be out of date as soon as it
  // was made.
  const std::uint64_t listed = doc().revision;
  EXPECT_TRUE(doc().editable_objects(0));
  EXPECT_EQ(doc().revision, listed);

  // Two objects in one edit give one undo step with the plural label; the single move at the end
  // of the test gets "Move object".
  ASSERT_TRUE(session.apply(id, Edit::MoveObjects{{{1, 0}, {1, 1}}, 0, 10, -5}));
  EXPECT_EQ(doc().editor->undo.back().label, "Move objects");
  EXPECT_GT(doc().revision, listed);
  const auto moved = doc().editable_objects(0).value();
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_NEAR(moved[i].bounds[0], (*objects)[i].bounds[0] + 10, 1e-9);
    EXPECT_NEAR(moved[i].bounds[1], (*objects)[i].bounds[1] - 5, 1e-9);
  }
  const std::uint64_t after = doc().revision;
  ASSERT_TRUE(session.undo(id));
  // Undo raises the revision further instead of going back to the earlier number, even though the
  // objects are equal to the first list again. Redo does the same.
  EXPECT_GT(doc().revision, after);
  EXPECT_EQ(doc().editable_objects(0).value(), *objects);
  const std::uint64_t undone = doc().revision;
  ASSERT_TRUE(session.redo(id));
  EXPECT_GT(doc().revision, undone);

  // A refused move is no step and leaves the generation.
  const std::size_t steps = doc().editor->undo.size();
  const std::uint64_t before = doc().revision;
  // A move by nothing is refused, so it cannot leave an empty step in the undo list.
  const auto refused = session.apply(id, Edit::MoveObjects{{{1, 0}}, 0, 0, 0});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "the move must be finite and non-zero");
  EXPECT_FALSE(session.apply(id, Edit::MoveObjects{{{7, 0}}, 0, 1, 1}));
  EXPECT_EQ(doc().editor->undo.size(), steps);
  EXPECT_EQ(doc().revision, before);
  EXPECT_EQ(doc().editable_objects(5).error(), "page 5 does not exist");
  ASSERT_TRUE(session.apply(id, Edit::MoveObjects{{{1, 1}}, 0, 1, 1}));
  EXPECT_EQ(doc().editor->undo.back().label, "Move object");
}

}  // namespace
}  // namespace tavrel::engine
