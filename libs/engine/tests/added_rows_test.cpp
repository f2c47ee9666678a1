// Added text boxes and pictures through the engine: each change one
// undoable step that lists the items again.
#include <gtest/gtest.h>

#include "edit/added.h"
#include "engine_fixture.h"
#include "raw_png.h"

namespace tavrel::engine {
namespace {

namespace added = edit::added;

// Copies the records out, so a list taken before an edit still holds the old items afterwards. The
// cast to a reference throws std::bad_any_cast if a record holds another type, which fails the
// test.
std::vector<added::Added> items_of(const Document& doc) {
  std::vector<added::Added> out;
  for (const LibraryRecord& r : doc.added) out.push_back(std::any_cast<const added::Added&>(r));
  return out;
}

// Writes one filter byte of 0 (no filter) before the pixels of a row, then one byte per pixel: a
// width of 100 gives rows of 101 bytes. The cast wraps larger values round at 256.
cos::SharedBuffer png(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> rows;
  for (std::uint32_t y = 0; y < height; ++y) {
    rows.push_back(0);
    for (std::uint32_t x = 0; x < width; ++x) rows.push_back(static_cast<std::uint8_t>(x * 7 + y));
  }
  const auto file = create::testing::raw_png(width, height, 0, false, rows);
  return std::make_shared<const cos::Buffer>(file.begin(), file.end());
}

// The box is the same for any string, so a whole expected item can be built again with this
// function and compared.
added::Content text(std::string s) {
  added::TextBox t;
  t.text = std::move(s);
  t.rect = {72, 700, 300, 740};
  return added::Content{t};
}

// Pages of 600 by 800 points.
cos::SharedBuffer pages_pdf(int count) {
  // Objects are numbered from 1 in list order: the catalog is 1, the page tree 2 and the pages
  // start at 3. Two pages give the kids "3 0 R 4 0 R ".
  std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R >>"};
  std::string kids;
  for (int i = 0; i < count; ++i) kids += std::to_string(3 + i) + " 0 R ";
  bodies.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>");
  for (int i = 0; i < count; ++i) bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] >>");
  return testing::pdf_of(bodies, "/Root 1 0 R");
}

TEST(AddedRows, AppliedUndoneAndRedone) {
  Session session;
  const DocId id = *session.open("added.pdf", std::nullopt, pages_pdf(2), std::nullopt);
  Document& doc = *session.get(id);
  EXPECT_TRUE(doc.added.empty());

  ASSERT_TRUE(session.apply(id, Edit::AddText{text("one"), 1}));
  EXPECT_EQ(doc.editor->undo.back().label, "Add text");
  ASSERT_TRUE(session.apply(id, Edit::AddImage{std::nullopt, "wide.png", png(2000, 1000), 1}));
  EXPECT_EQ(doc.editor->undo.back().label, "Add image");
  ASSERT_TRUE(session.apply(id, Edit::AddImage{std::nullopt, "small.png", png(100, 50), 1}));
  auto items = items_of(doc);
  ASSERT_EQ(items.size(), 3u);
  // Left, right and top stay as asked for, and the bottom rises from 700 to 725.6, so the box
  // shrinks from 40 to 14.4 points high.
  EXPECT_EQ(items[0].content, text("one").with_rect({72, 725.6, 300, 740}));
  // With no box given, the wide picture is scaled to 480 points, 80% of the page's 600, and its
  // 2:1 shape gives 240 in height, centred on (300, 400). The small one below keeps a point per
  // pixel, 100 by 50, about the same centre.
  EXPECT_EQ(items[1].content.rect(), (added::Rect4{60, 280, 540, 520}));
  EXPECT_EQ(items[2].content.rect(), (added::Rect4{250, 375, 350, 425}));
  const cos::ObjRef first_picture = items[1].content.image()->image;

  ASSERT_TRUE(session.apply(id, Edit::UpdateContent{text("two"), ItemRef{1, 0}}));
  EXPECT_EQ(doc.editor->undo.back().label, "Edit content");
  EXPECT_EQ(items_of(doc)[0].content.text()->text, "two");

  // A new picture keeps the item's box; a text box is not a picture.
  ASSERT_TRUE(session.apply(id, Edit::ReplaceAddedImage{"other.png", png(10, 10), ItemRef{1, 1}}));
  EXPECT_EQ(doc.editor->undo.back().label, "Replace image");
  items = items_of(doc);
  EXPECT_NE(items[1].content.image()->image, first_picture);
  EXPECT_EQ(items[1].content.rect(), (added::Rect4{60, 280, 540, 520}));
  // Item 0 on this page is the text box, so the same request that worked on item 1 is refused.
  const auto not_image = session.apply(id, Edit::ReplaceAddedImage{"other.png", png(10, 10), ItemRef{1, 0}});
  ASSERT_FALSE(not_image);
  EXPECT_EQ(not_image.error(), EditError::invalid("that item is not an image"));

  ASSERT_TRUE(session.apply(id, Edit::DeleteContent{ItemRef{1, 0}}));
  EXPECT_EQ(doc.editor->undo.back().label, "Delete content");
  EXPECT_EQ(items_of(doc).size(), 2u);

  // The three undos take back the deletion, the new picture and the new text, in that order; the
  // three redos then bring back the state with two items.
  ASSERT_TRUE(session.undo(id));
  EXPECT_EQ(items_of(doc).size(), 3u);
  ASSERT_TRUE(session.undo(id));
  EXPECT_EQ(items_of(doc)[1].content.image()->image, first_picture);
  ASSERT_TRUE(session.undo(id));
  EXPECT_EQ(items_of(doc)[0].content.text()->text, "one");
  ASSERT_TRUE(session.redo(id));
  ASSERT_TRUE(session.redo(id));
  ASSERT_TRUE(session.redo(id));
  EXPECT_EQ(items_of(doc).size(), 2u);

  // Refusals leave the document as it was.
  const auto depth = doc.editor->undo.size();
  // Pages count from 0, so page 2 is past the end of a document of two. The other two requests
  // fail on text of blanks alone and on page 0, which holds no items.
  EXPECT_FALSE(session.apply(id, Edit::AddImage{std::nullopt, "small.png", png(100, 50), 2}));
  EXPECT_FALSE(session.apply(id, Edit::AddText{text("   "), 0}));
  EXPECT_FALSE(session.apply(id, Edit::DeleteContent{ItemRef{0, 0}}));
  EXPECT_EQ(doc.editor->undo.size(), depth);
  EXPECT_EQ(items_of(doc).size(), 2u);
}

TEST(AddedRows, ItemsListedWhenADocumentOpens) {
  Session session;
  const DocId id = *session.open("added.pdf", std::nullopt, pages_pdf(1), std::nullopt);
  ASSERT_TRUE(session.apply(id, Edit::AddText{text("kept"), 0}));
  auto saved = session.save_full_bytes(id);
  ASSERT_TRUE(saved);
  // The saved bytes are opened as a second document with its own id, so the item listed there has
  // to come from the file and not from the first document's state.
  const DocId again = *session.open("again.pdf", std::nullopt, *saved, std::nullopt);
  const auto items = items_of(*session.get(again));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].content.text()->text, "kept");
}

}  // namespace
}  // namespace tavrel::engine
