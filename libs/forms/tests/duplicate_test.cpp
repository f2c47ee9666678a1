// Repeating a field onto other pages: the split of a merged field, the
// copies, the pages already holding a widget, and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/author.h"
#include "forms/listing.h"
#include "forms_fixture.h"

namespace tavrel::forms {
namespace {

using testing::Doc;
using testing::snapshot;

// Four pages; page 0 holds the merged text field "Name" (10) and a link
// (30); page 3 keeps its /Annots in object 40. "Kids" (20) has its widget
// 21 on page 0 under /Kids already.
Doc four_pages() {
  Doc d;
  // The pages cover the forms /Annots can take when a widget is added: a direct array on pages 0
  // and 2, no entry on page 1, and a reference to an empty array on page 3.
  d.pages({"/Annots [30 0 R 10 0 R 21 0 R]", "", "/Annots [30 0 R]", "/Annots 40 0 R"}).obj(40, "[]");
  d.form("/Fields [10 0 R 20 0 R] /DA (/Helv 0 Tf 0 g)");
  d.obj(30, "<< /Subtype /Link /Rect [0 0 1 1] >>");
  // One dictionary serves as both field and widget. It mixes keys that must stay with the field,
  // such as /T and /V, with keys that belong to the widget, such as /Rect and /MK.
  d.obj(10,
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Name) /V (Ann) /DA (/Helv 9 Tf 0 g) /Rect [10 10 110 30] "
        "/P 100 0 R /F 4 /MK << /BC [0 0 1] >> /StructParent 7 /H /P >>");
  d.obj(20, "<< /FT /Tx /T (Kids) /Kids 22 0 R >>").obj(22, "[21 0 R]");
  d.obj(21, "<< /Type /Annot /Subtype /Widget /Parent 20 0 R /Rect [0 0 50 20] /StructParent 8 >>");
  return d;
}

// Gives an entry as PDF text, or "none" when the key is absent. The reference must name an
// existing dictionary object, since neither step is checked for null.
std::string entry(const Doc& d, cos::ObjRef ref, std::string_view key) {
  const cos::Object* value = d.doc.get(ref)->as_dict()->get(key);
  return value ? cos::writer::to_pdf(*value) : "none";
}

// The result refers into the vector passed in, so callers keep that vector in a named variable; a
// temporary would leave the reference dangling. An unknown name gives an empty field, which then
// fails the widget count.
const Field& field(const std::vector<Field>& fields, std::string_view name) {
  for (const Field& f : fields)
    if (f.name == name) return f;
  static const Field none;
  return none;
}

TEST(DuplicateField, SplitsAMergedFieldAndCopies) {
  Doc d = four_pages();
  const std::size_t to[] = {1, 2};
  auto added = author::duplicate_field(d.doc, "Name", to);
  ASSERT_TRUE(added) << added.error().display();
  EXPECT_EQ(*added, 2u);

  const std::vector<Field> listed = fields(d.doc);
  const Field& name = field(listed, "Name");
  ASSERT_EQ(name.widgets.size(), 3u);
  // Object 10 stays the field, so the reference in /Fields remains valid. It is the widget part
  // that moves to a new object.
  EXPECT_EQ(name.object, (cos::ObjRef{10, 0}));
  for (const char* gone : {"Rect", "P", "AP", "MK", "F", "StructParent", "H", "Type", "Subtype"})
    EXPECT_EQ(entry(d, name.object, gone), "none") << gone;
  for (const char* kept : {"FT", "T", "V", "DA"}) EXPECT_NE(entry(d, name.object, kept), "none") << kept;

  const cos::ObjRef split = name.widgets[0].object;
  EXPECT_EQ(entry(d, split, "StructParent"), "7") << "the split-off widget keeps its place in the structure";
  EXPECT_EQ(entry(d, split, "Parent"), "10 0 R");
  EXPECT_EQ(d.text(Doc::page(0)).find("10 0 R"), std::string::npos) << "page 0 names the split-off widget";
  // The split-off widget takes the exact position of 10, between 30 and 21, so the order of
  // annotations on the page is kept.
  EXPECT_NE(d.text(Doc::page(0)).find("[30 0 R " + std::to_string(split.num) + " 0 R 21 0 R]"), std::string::npos);
  // The index serves as both widget and page number: widget 0 is the split-off one on page 0, and
  // the copies went to pages 1 and 2 in that order.
  for (std::size_t i = 1; i < 3; ++i) {
    const Widget& copy = name.widgets[i];
    EXPECT_EQ(copy.page, i);
    EXPECT_EQ(copy.rect, (Rect{10, 10, 110, 30}));
    // /StructParent is a key into the structure tree and identifies one annotation, so a copy
    // carrying the 7 as well would claim the place of the first widget.
    EXPECT_EQ(entry(d, copy.object, "StructParent"), "none");
    EXPECT_EQ(entry(d, copy.object, "P"), std::to_string(Doc::page(i)) + " 0 R");
    EXPECT_EQ(entry(d, copy.object, "MK"), "<</BC [0 0 1]>>");
    // The source has no /AP, so the appearance must have been made for the copy rather than
    // copied.
    EXPECT_NE(entry(d, copy.object, "AP"), "none");
  }
  EXPECT_NE(d.text(Doc::page(2)).find("/Annots [30 0 R "), std::string::npos);

  // These pages all hold a widget of the field by now, so the call succeeds with a count of 0.
  const std::size_t again[] = {0, 1, 2};
  const std::string before = snapshot(d.doc);
  EXPECT_EQ(*author::duplicate_field(d.doc, "Name", again), 0u);
  EXPECT_EQ(snapshot(d.doc), before) << "nothing written";

  // Page 2 is skipped because it has a widget and page 3 gets one, which makes the count 1.
  const std::size_t more[] = {2, 3};
  EXPECT_EQ(*author::duplicate_field(d.doc, "Name", more), 1u);
  const std::vector<Field> relisted = fields(d.doc);
  const Field& grown = field(relisted, "Name");
  ASSERT_EQ(grown.widgets.size(), 4u);
  EXPECT_EQ(grown.widgets[3].page, 3u);
  // The new widget is added inside object 40, the array that page 3 refers to.
  EXPECT_EQ(d.text(40), "[" + std::to_string(grown.widgets[3].object.num) + " 0 R]");
  EXPECT_NE(d.text(Doc::page(3)).find("/Annots 40 0 R"), std::string::npos) << "the page keeps its reference";
}

TEST(DuplicateField, KidsGrowWithoutSplit) {
  Doc d = four_pages();
  // Page 3 comes first and is repeated, which tests the order of the new widgets and the handling
  // of duplicates together.
  const std::size_t to[] = {3, 1, 3};
  ASSERT_EQ(*author::duplicate_field(d.doc, "Kids", to), 2u) << "a page listed twice gets one widget";
  const std::vector<Field> listed = fields(d.doc);
  const Field& kids = field(listed, "Kids");
  ASSERT_EQ(kids.widgets.size(), 3u);
  EXPECT_EQ(kids.widgets[0].object, (cos::ObjRef{21, 0}));
  EXPECT_EQ(kids.widgets[1].page, 3u) << "in the order given";
  EXPECT_EQ(kids.widgets[2].page, 1u);
  EXPECT_EQ(entry(d, kids.widgets[1].object, "StructParent"), "none");
  // No split is needed here, so the existing widget keeps its object number and its entries.
  EXPECT_EQ(entry(d, cos::ObjRef{21, 0}, "StructParent"), "8");
  EXPECT_EQ(d.text(22), "[21 0 R]") << "the indirect /Kids array is left; the field gets a direct one";
}

TEST(DuplicateField, Refusals) {
  struct Case {
    const char* name;
    std::vector<std::size_t> pages;
    const char* message;
  };
  // Page arguments count from 0 and messages from 1, so index 5 is reported as page 6. Index 1
  // before it is valid, and the unchanged snapshot shows that no widget was added there before the
  // refusal.
  const Case cases[] = {
      {"Name", {1, 5}, "page 6 does not exist"},
      {"Nobody", {1}, "there is no field named \"Nobody\""},
      {"Bare", {1}, "Bare has no widget"},
  };
  for (const Case& c : cases) {
    Doc d = four_pages();
    // Object 50 has neither /Kids nor widget entries of its own, so there is nothing to copy from.
    d.obj(50, "<< /FT /Tx /T (Bare) >>").form("/Fields [10 0 R 20 0 R 50 0 R]");
    const std::string before = snapshot(d.doc);
    auto refused = author::duplicate_field(d.doc, c.name, c.pages);
    ASSERT_FALSE(refused) << c.name;
    EXPECT_EQ(refused.error().display(), c.message);
    EXPECT_EQ(snapshot(d.doc), before) << c.name;
  }
  Doc three;
  three.pages({"/Annots [10 0 R]", "", ""}).form("/Fields [10 0 R]");
  three.obj(10, "<< /Subtype /Widget /FT /Tx /T (Name) /Rect [0 0 50 20] >>");
  const std::size_t five[] = {5};
  EXPECT_EQ(author::duplicate_field(three.doc, "Name", five).error().display(), "page 6 does not exist");
}

}  // namespace
}  // namespace tavrel::forms
