// Field detection over an open document: the words of a rendered page, the
// pages chosen, names unique across pages, and the one undo step that adds
// the fields.
#include "engine/field_detection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "content_pages.h"
#include "engine_fixture.h"

namespace tavrel::engine {
namespace {

using forms::detect::Candidate;
using forms::detect::kCheckBox;
using forms::detect::Word;

// The rectangle is in displayed page coordinates: the origin is the page's top left and y grows
// downward, as the conversions tested below show.
render::TextGlyph glyph(std::string text, float x0, float y0, float x1, float y1) {
  render::TextGlyph g;
  g.text = std::move(text);
  g.rect = {x0, y0, x1, y1};
  return g;
}

// The crop box stays in unrotated user space at every rotation, while width and height describe
// the displayed page. They swap for 90 and 270, where `rotation % 180` is not zero: 792 wide and
// 612 high.
PageInfo letter(std::uint16_t rotation = 0) {
  PageInfo page;
  page.crop_box = {0, 0, 612, 792};
  page.width = rotation % 180 ? 792 : 612;
  page.height = rotation % 180 ? 612 : 792;
  page.rotation = rotation;
  return page;
}

std::vector<std::string> texts(const std::vector<Word>& words) {
  std::vector<std::string> out;
  for (const Word& w : words) out.push_back(w.text);
  return out;
}

// `lines` and `gaps` run parallel to `glyphs`, so each row needs three lists of equal length. A
// true gap flag belongs to the glyph after the gap: {false, true} parts "A" from "B".
TEST(PageWords, GlyphsRunTogether) {
  struct Case {
    const char* what;
    std::vector<std::string> glyphs;
    std::vector<std::uint32_t> lines;
    std::vector<bool> gaps;
    std::vector<std::string> words;
  };
  // Underscores and other text part in both directions, so a fill-in line never becomes part of
  // its label. White space ends a word without making an empty one, and a glyph holding several
  // characters is appended whole.
  const std::vector<Case> cases = {
      {"label then underscores",
       {"N", "a", "m", "e", ":", "_", "_", "_"},
       {0, 0, 0, 0, 0, 0, 0, 0},
       {false, false, false, false, false, false, false, false},
       {"Name:", "___"}},
      {"line change", {"A", "B"}, {0, 1}, {false, false}, {"A", "B"}},
      {"gap flag", {"A", "B"}, {0, 0}, {false, true}, {"A", "B"}},
      {"white space between", {"A", " ", "B"}, {0, 0, 0}, {false, false, false}, {"A", "B"}},
      {"white space first", {" ", "A", "B"}, {0, 0, 0}, {false, false, false}, {"AB"}},
      {"underscores then text", {"_", "_", "x"}, {0, 0, 0}, {false, false, false}, {"__", "x"}},
      {"ligature", {"f", "fi", "x"}, {0, 0, 0}, {false, false, false}, {"ffix"}},
  };
  for (const Case& c : cases) {
    std::vector<render::TextGlyph> glyphs;
    // Glyphs are 8 wide and start 10 apart, leaving the same 2-unit space in every case.
    // Differences between the rows therefore come from the characters, line numbers and gap flags,
    // not from the geometry.
    for (std::size_t i = 0; i < c.glyphs.size(); ++i)
      glyphs.push_back(glyph(c.glyphs[i], 10.0f * i, 100, 10.0f * i + 8, 110));
    const render::PageText text(std::move(glyphs), c.lines, c.gaps);
    EXPECT_EQ(texts(js::page_words(text, letter())), c.words) << c.what;
  }
}

TEST(PageWords, RectanglesInUserSpace) {
  // When no word comes back, the result is an all-zero rectangle, which keeps `front()` from being
  // called on an empty list.
  const auto one = [](render::TextGlyph g, const PageInfo& page) {
    const render::PageText text({std::move(g)}, {0}, {false});
    const auto words = js::page_words(text, page);
    return words.empty() ? forms::detect::Rect{} : words.front().rect;
  };
  // Upright: y flips about the crop box's top.
  EXPECT_EQ(one(glyph("A", 72, 92, 80, 100), letter()), (forms::detect::Rect{72, 692, 80, 700}));
  // A crop box away from the origin.
  PageInfo cropped = letter();
  // Same size as before but moved by (100, 200): x becomes 100 + 72 = 172, and y runs from 992 -
  // 100 = 892 to 992 - 92 = 900.
  cropped.crop_box = {100, 200, 712, 992};
  EXPECT_EQ(one(glyph("A", 72, 92, 80, 100), cropped), (forms::detect::Rect{172, 892, 180, 900}));
  // Turned a quarter: the displayed top left lies at the crop box's bottom
  // left.
  const forms::detect::Rect turned = one(glyph("A", 0, 0, 10, 10), letter(90));
  EXPECT_NEAR(turned[0], 0, 1e-9);
  EXPECT_NEAR(turned[1], 0, 1e-9);
  EXPECT_NEAR(turned[2], 10, 1e-3);
  EXPECT_NEAR(turned[3], 10, 1e-3);
  // At 180 only x is mirrored, as displayed y already grows in the direction of user y: 612 - 10 =
  // 602 on the left, 0 at the bottom. At 270 the displayed top left is the crop box's top right
  // corner, (612, 792).
  const forms::detect::Rect half = one(glyph("A", 0, 0, 10, 10), letter(180));
  EXPECT_NEAR(half[0], 602, 1e-3);
  EXPECT_NEAR(half[1], 0, 1e-3);
  const forms::detect::Rect three = one(glyph("A", 0, 0, 10, 10), letter(270));
  EXPECT_NEAR(three[2], 612, 1e-3);
  EXPECT_NEAR(three[3], 792, 1e-3);
  // A corner that is not a number takes the other corner's coordinate.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The word survives with zero width; had it been dropped, `one` would return 0 rather than 72.
  const forms::detect::Rect lost = one(glyph("A", 72, 92, nan, 100), letter());
  EXPECT_EQ(lost[0], 72);
  EXPECT_EQ(lost[2], 72);
}

// A page of a flat form: a label and a rule on one line, an empty box, a
// tick square with its label, and a box `tall` points high.
std::string flat_page(std::string_view label, double tall = 24) {
  // The label goes into a PDF literal string unescaped, so it must hold no backslash or unbalanced
  // parenthesis.
  return "BT /F1 10 Tf 72 700 Td (" + std::string(label) + ") Tj ET 0.5 w 130 698 m 330 698 l S " + "72 600 200 " +
         std::to_string(tall) + " re S 72 500 12 12 re S BT /F1 10 Tf 90 502 Td (Yes) Tj ET";
}

// Takes one content stream per page. It is separate from the fixture's `testing::form_pdf`, which
// has no parameters and builds another file.
cos::SharedBuffer form_pdf(const std::vector<std::string>& pages) { return testing::content_pages(pages); }

std::vector<std::pair<std::size_t, std::string>> listed(const std::vector<std::pair<std::size_t, Candidate>>& found) {
  std::vector<std::pair<std::size_t, std::string>> out;
  for (const auto& [page, c] : found) out.emplace_back(page, c.name);
  return out;
}

TEST(DetectFields, PagesChosenAndNamesAcrossPages) {
  Session session;
  const DocId id = *session.open("form.pdf", std::nullopt,
                                 form_pdf({flat_page("Name:"), flat_page("Name:"), flat_page("Phone:")}), std::nullopt);
  using List = std::vector<std::pair<std::size_t, std::string>>;
  // An empty page list means the whole document. The label's colon is dropped, the box without a
  // label is called Text with a number, and a repeated name gets a number from 2 up.
  const List all = listed(session.detect_fields(id, {}));
  EXPECT_EQ(all, (List{{0, "Name"},
                       {0, "Text1"},
                       {0, "Yes"},
                       {1, "Name2"},
                       {1, "Text2"},
                       {1, "Yes2"},
                       {2, "Phone"},
                       {2, "Text3"},
                       {2, "Yes3"}}));
  // Page 5 does not exist and is skipped. Names are made unique only among the pages asked for, so
  // page 1 now gives "Name" where the full run gave "Name2".
  const std::vector<std::size_t> some{5, 1};
  EXPECT_EQ(listed(session.detect_fields(id, some)), (List{{1, "Name"}, {1, "Text1"}, {1, "Yes"}}));
  const std::vector<std::size_t> past{3, 7};
  EXPECT_TRUE(session.detect_fields(id, past).empty());
  // An unknown document gives an empty list, not an error.
  EXPECT_TRUE(session.detect_fields(DocId{99}, {}).empty());

  // The kinds and rectangles of one page.
  const auto first = session.detect_fields(id, std::vector<std::size_t>{0});
  ASSERT_EQ(first.size(), 3u);
  // The field over the rule starts 1 above it (698 + 1) and is 16 high. The box, 72 to 272 by 600
  // to 624, is inset by 1 on each side.
  EXPECT_EQ(first[0].second.rect, (forms::detect::Rect{130, 699, 330, 715}));
  EXPECT_EQ(first[1].second.rect, (forms::detect::Rect{73, 601, 271, 623}));
  EXPECT_EQ(first[2].second.kind, kCheckBox);

  // Nothing to add past the end: no step.
  auto none = session.auto_detect_fields(id, past);
  ASSERT_TRUE(none) << none.error().display();
  EXPECT_TRUE(none->empty());
  // This also shows that the `detect_fields` calls above left no undo step: they report candidates
  // without changing the document.
  EXPECT_TRUE(session.get(id)->editor->undo.empty());
}

TEST(DetectFields, AddedInOneUndoStep) {
  Session session;
  // Inset by 1, the boxes are 31 and 30 high.
  const DocId id =
      *session.open("form.pdf", std::nullopt, form_pdf({flat_page("Name:", 33), flat_page("City", 32)}), std::nullopt);
  auto added = session.auto_detect_fields(id, {});
  ASSERT_TRUE(added) << added.error().display();
  EXPECT_EQ(*added, (std::vector<std::string>{"Name", "Text1", "Yes", "City", "Text2", "Yes2"}));
  const Document& doc = *session.get(id);
  ASSERT_EQ(doc.editor->undo.size(), 1u);
  EXPECT_EQ(doc.editor->undo.back().label, "Detect form fields");
  // Returns a pointer into the session's own list, or null when no field has the name, so the
  // lookups are asserted before they are dereferenced.
  const auto field = [&](std::string_view name) -> const FormField* {
    for (const FormField& f : *session.get(id)->fields)
      if (f.name == name) return &f;
    return nullptr;
  };
  // Bit position 13 of a text field's /Ff flags in PDF.
  constexpr std::uint32_t kMultiline = 1u << 12;
  ASSERT_TRUE(field("Text1") && field("Text2") && field("Yes"));
  // The two heights straddle the limit: 31 makes a multi-line field, 30 a single-line one.
  EXPECT_TRUE(field("Text1")->flags & kMultiline);
  EXPECT_FALSE(field("Text2")->flags & kMultiline);
  EXPECT_EQ(field("Yes")->kind, FieldKind::CheckBox);
  ASSERT_EQ(field("Yes2")->widgets.size(), 1u);
  EXPECT_EQ(field("Yes2")->widgets[0].page, 1u);
  // A check box keeps the full 12-point square, unlike a text box, which is inset by 1.
  EXPECT_EQ(field("Yes2")->widgets[0].rect, (Rect4{72, 500, 84, 512}));

  // Run again, everything found overlaps a field now.
  EXPECT_TRUE(session.detect_fields(id, {}).empty());

  auto undone = session.undo(id);
  ASSERT_TRUE(undone);
  EXPECT_EQ(*undone, "Detect form fields");
  // After the undo the list may be either unset or empty; both mean no fields.
  EXPECT_TRUE(!session.get(id)->fields || session.get(id)->fields->empty());
}

TEST(DetectFields, PasswordProtectedDocument) {
  crypt::EncryptionRequest r = cos::testing::request(crypt::EncryptLevel::Aes_256, "user", "owner");
  // In two's complement, -4 sets every permission bit but the lowest two, which PDF reserves as
  // zero.
  r.permissions = -4;
  cos::testing::EncryptedFile e(r);
  const std::string content = flat_page("Secret:");
  e.file.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  e.file.object(2, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
  e.file.object(3, e.encrypt_dict());
  e.file.object(4,
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 6 0 R >> >> "
                "/Contents 5 0 R >>");
  // The content is encrypted for object 5, the number it is stored under. /Length must count the
  // encrypted bytes, since AES output is longer than its input.
  const std::string data = e.data(5, content);
  e.file.object(5, "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
  e.file.object(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  e.file.xref_table("/Size 7 /Root 1 0 R /Encrypt 3 0 R " + e.id_entry());
  Session session;
  auto id = session.open("secret.pdf", std::nullopt, e.file.buffer(), "user");
  ASSERT_TRUE(id) << id.error().display();
  // The same three names as for a plain file: words and drawn lines are both read from the
  // decrypted content.
  EXPECT_EQ(listed(session.detect_fields(*id, {})),
            (std::vector<std::pair<std::size_t, std::string>>{{0, "Secret"}, {0, "Text1"}, {0, "Yes"}}));
}

}  // namespace
}  // namespace tavrel::engine
