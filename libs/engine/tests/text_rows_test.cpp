// Editing a page's own text through the engine: each edit one undoable
// step, a refused one leaving the document as it was.
#include <gtest/gtest.h>

#include "edit/text/lines.h"
#include "engine_fixture.h"

namespace tavrel::engine {
namespace {

using testing::pdf_of;

// A page with two Helvetica lines and, apart, a Times-Roman paragraph.
cos::SharedBuffer text_pdf() {
  const std::string content =
      "BT /F1 12 Tf 72 700 Td (Alpha original) Tj 0 -20 Td (Beta original) Tj ET "
      "BT /F2 14 Tf 72 600 Td (Gamma original text) Tj ET";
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

class TextRowsTest : public ::testing::Test {
 protected:
  void SetUp() override { id = *session.open("t.pdf", std::nullopt, text_pdf(), std::nullopt); }
  Document& doc() { return *session.get(id); }
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    for (const edit::text::TextLine& l : doc().text_lines(0)) out.push_back(l.text);
    return out;
  }
  std::shared_ptr<testing::Probe> probe = std::make_shared<testing::Probe>();
  Session session{testing::probed_features(probe)};
  DocId id;
};

using Texts = std::vector<std::string>;

TEST_F(TextRowsTest, LinesAndParagraphsAreEditedAsUndoableSteps) {
  const Texts original{"Alpha original", "Beta original", "Gamma original text"};
  EXPECT_EQ(lines(), original);
  ASSERT_EQ(doc().text_blocks(0).size(), 2U);
  EXPECT_EQ(doc().text_blocks(0)[0].text, "Alpha original Beta original");
  EXPECT_TRUE(doc().text_lines(5).empty());

  ASSERT_TRUE(session.apply(id, Edit::ReplaceLine{"Alpha edited", 0, 0}));
  EXPECT_EQ(doc().editor->undo.back().label, "Edit text");
  edit::text::BlockStyle style;
  style.align = edit::text::Align::Centre;
  ASSERT_TRUE(session.apply(id, Edit::RewriteBlock{style, "Gamma edited text", 0, 1}));
  const Texts edited{"Alpha edited", "Beta original", "Gamma edited text"};
  EXPECT_EQ(lines(), edited);

  EXPECT_EQ(*session.undo(id), "Edit text");
  EXPECT_EQ(lines(), (Texts{"Alpha edited", "Beta original", "Gamma original text"}));
  EXPECT_EQ(*session.undo(id), "Edit text");
  EXPECT_EQ(lines(), original);
  EXPECT_EQ(*session.redo(id), "Edit text");
  EXPECT_EQ(*session.redo(id), "Edit text");
  EXPECT_EQ(lines(), edited);
}

TEST_F(TextRowsTest, RefusedEditsChangeNothing) {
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
  refused(Edit::RewriteBlock{std::string("not a style"), "x", 0, 0}, "the paragraph's style is missing");
  EXPECT_EQ(lines(), (Texts{"Alpha original", "Beta original", "Gamma original text"}));
}

}  // namespace
}  // namespace tavrel::engine
