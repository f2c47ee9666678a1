/*
 * Checks page deletion, replacement and duplication on small documents built in memory, along with
 * the destination test goes_to and the page labels that result. A test builds a Doc, runs an edit
 * on its doc member and reads single entries back as text, so a failure can name the object and
 * key. The tags helper tells pages apart by a /Tag number, which shows their order independently
 * of object numbers. Several refused edits are bracketed by two snapshots that must be equal, so
 * input has to be checked before anything changes. Page indices count from 0, while the first page
 * of a flat fixture is object 3.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "organize/delete.h"
#include "organize/labels.h"
#include "organize/references.h"
#include "organize_fixture.h"

namespace tavrel::organize {
namespace {

using testing::Doc;
using testing::entry;
using testing::Item;
using testing::norm;
using testing::snapshot;
using Indices = std::vector<std::size_t>;

// The /Tag numbers of the pages in order.
std::vector<std::int64_t> tags(const cos::Document& doc) {
  // A page without an integer /Tag gives -1 and an entry that is no dictionary gives -2, so a
  // damaged tree shows up as a wrong list. The document must have a page tree, because the result
  // of walk is unwrapped without a test.
  std::vector<std::int64_t> out;
  const PageList list = walk(doc).value();
  for (const PageEntry& e : list) {
    const cos::SharedObject object = doc.get(e.ref);
    const cos::Dict* page = object->dict_of();
    out.push_back(page ? page->integer("Tag").value_or(-1) : -2);
  }
  return out;
}

// Three pages (objects 3, 4, 5); page 4 is the one deleted. Page 3 holds
// links, page 4 both widgets of a radio group and one widget of a text
// field whose other widget is on page 5; bookmarks, names, the old /Dests
// table and the open action lead to every page.
Doc linked() {
  // The catalog is written anew after the outline is built, so it has to name the outline root 99
  // itself. The bookmarks are objects 100 to 107 in the order listed.
  Doc d = Doc::flat(3);
  testing::outline(d, {
                          {0, "To deleted", "/Dest [4 0 R /XYZ 0 0 0]"},
                          {0, "By removed name", "/A << /S /GoTo /D (gone) >>"},
                          {0, "By kept name", "/A << /S /GoTo /D (kept) >>"},
                          {0, "To kept", "/Dest [3 0 R /Fit]"},
                          {0, "By number", "/Dest [1 /Fit]"},
                          {0, "Web", "/A << /S /URI /URI (https://example.org) >>"},
                          {0, "Through a dictionary", "/Dest (via)"},
                          {0, "Old table", "/Dest /old"},
                      });
  // Page 4 is reached directly, by (gone) in the name tree, by (via), whose value is dictionary 43
  // with a /D, and by /old in the older table. Object 42 lists both the root 40 and itself as
  // kids, so a walk that forgets which nodes it visited would not end. Object 70 is field and
  // widget in one, so it has to leave /Fields as well as the page.
  d.obj(2,
        "<< /Type /Catalog /Pages 1 0 R /Outlines 99 0 R /Names << /Dests 40 0 R >> /Dests 44 0 R "
        "/OpenAction [4 0 R /Fit] /AcroForm << /Fields [50 0 R 60 0 R 70 0 R] >> >>")
      .obj(3, "<< /Type /Page /Parent 1 0 R /Tag 0 /Annots [20 0 R 21 0 R 22 0 R 23 0 R 24 0 R] >>")
      .obj(4, "<< /Type /Page /Parent 1 0 R /Tag 1 /Annots [51 0 R 52 0 R 61 0 R 70 0 R 25 0 R] >>")
      .obj(5, "<< /Type /Page /Parent 1 0 R /Tag 2 /Annots [62 0 R] >>")
      .obj(20, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest [4 0 R /Fit] /AP << /N 30 0 R >> >>")
      .obj(21, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /A << /S /GoTo /D (gone) >> >>")
      .obj(22, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /A << /S /URI /URI (https://example.org) >> >>")
      .obj(23, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest [5 0 R /Fit] >>")
      .obj(24, "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Dest [4 0 R /Fit] >>")
      .obj(25, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest [3 0 R /Fit] >>")
      .obj(30, "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] >>")
      // A name tree whose second kid points back at the root.
      .obj(40, "<< /Kids [41 0 R 42 0 R] >>")
      .obj(41, "<< /Names [(gone) [4 0 R /Fit] (kept) [3 0 R /Fit]] /Limits [(gone) (kept)] >>")
      .obj(42, "<< /Kids [40 0 R 42 0 R] /Names [(via) 43 0 R (number) [1 /Fit]] /Limits [(number) (via)] >>")
      .obj(43, "<< /D [4 0 R /Fit] >>")
      .obj(44, "<< /old [4 0 R /Fit] /older [5 0 R /Fit] >>")
      .obj(50, "<< /FT /Btn /Ff 32768 /T (radio) /Kids [51 0 R 52 0 R] >>")
      .obj(51, "<< /Type /Annot /Subtype /Widget /Parent 50 0 R /Rect [0 0 10 10] >>")
      .obj(52, "<< /Type /Annot /Subtype /Widget /Parent 50 0 R /Rect [0 0 10 10] >>")
      .obj(60, "<< /FT /Tx /T (text) /Kids [61 0 R 62 0 R] >>")
      .obj(61, "<< /Type /Annot /Subtype /Widget /Parent 60 0 R /Rect [0 0 10 10] >>")
      .obj(62, "<< /Type /Annot /Subtype /Widget /Parent 60 0 R /Rect [0 0 10 10] >>")
      .obj(70, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (alone) /Rect [0 0 10 10] >>");
  return d;
}

TEST(DeletePages, WhatLedToTheDeletedPageLosesOnlyItsTarget) {
  Doc d = linked();
  const Indices one = {1, 1};  // the same page twice is deleted once
  ASSERT_TRUE(delete_pages(d.doc, one));
  EXPECT_EQ(tags(d.doc), (std::vector<std::int64_t>{0, 2}));
  // Object numbers 3 and 5 show that the remaining pages stay the same objects and are not
  // rewritten under new numbers.
  EXPECT_EQ(d.order(), (std::vector<std::uint32_t>{3, 5}));

  struct Case {
    std::uint32_t object;
    const char* key;
    const char* after;  // "(none)" when the entry is gone
  };
  // Bookmark 106 has the longest chain: (via) leads through tree node 42 to dictionary 43, whose
  // /D is page 4, so its /Dest goes. Destinations with a page number, such as [1 /Fit], stay
  // unchanged, since a number is no reference to the deleted object.
  const Case cases[] = {
      // Bookmarks stay; their target goes when it led to the page.
      {100, "Dest", "(none)"},
      {100, "Title", "(To deleted)"},
      {101, "A", "(none)"},
      {102, "A", "<< /S /GoTo /D (kept) >>"},
      {103, "Dest", "[3 0 R /Fit]"},
      {104, "Dest", "[1 /Fit]"},
      {105, "A", "<< /S /URI /URI (https://example.org) >>"},
      {106, "Dest", "(none)"},
      {107, "Dest", "(none)"},
      // Links on the remaining page keep their rectangle and appearance.
      {20, "Dest", "(none)"},
      {20, "AP", "<< /N 30 0 R >>"},
      {20, "Rect", "[0 0 10 10]"},
      {21, "A", "(none)"},
      {22, "A", "<< /S /URI /URI (https://example.org) >>"},
      {23, "Dest", "[5 0 R /Fit]"},
      // Only links are examined.
      {24, "Dest", "[4 0 R /Fit]"},
      // Names: dropped pairs leave the limits; the cycle ends.
      {41, "Names", "[(kept) [3 0 R /Fit]]"},
      {41, "Limits", "[(gone) (kept)]"},
      {42, "Names", "[(number) [1 /Fit]]"},
      {44, "old", "(none)"},
      {44, "older", "[5 0 R /Fit]"},
      {2, "OpenAction", "(none)"},
      // Both widgets of the radio group went: the group leaves the form.
      {2, "AcroForm", "<< /Fields [60 0 R] >>"},
      {50, "Kids", "[]"},
      {60, "Kids", "[62 0 R]"},
  };
  // The marker for an absent entry is compared as it stands; the other texts pass through norm, to
  // be in the form that entry returns.
  for (const Case& c : cases)
    EXPECT_EQ(entry(d.doc, {c.object, 0}, c.key), std::string(c.after) == "(none)" ? "(none)" : norm(c.after))
        << c.object << " " << c.key;
  // The page object is freed with its next generation.
  EXPECT_TRUE(d.doc.get(4)->is_null());
  // Link 24 still holds 4 0 R. With the generation raised to 1, that old reference can't match a
  // later object that reuses number 4.
  EXPECT_EQ(d.doc.generation(4), 1);
}

// An open action goes only if its target resolves to the deleted page. (elsewhere) is defined
// nowhere, so nothing shows that it led there and the action stays, as does one that isn't a GoTo.
TEST(DeletePages, OpenActions) {
  struct Case {
    const char* action;
    bool stays;
  };
  const Case cases[] = {
      {"[4 0 R /Fit]", false},
      {"[3 0 R /Fit]", true},
      {"<< /S /GoTo /D [4 0 R /Fit] >>", false},
      {"<< /S /JavaScript /JS (app.alert(1)) >>", true},
      {"<< /S /GoTo /D (gone) >>", false},
      {"<< /S /GoTo /D (elsewhere) >>", true},
  };
  for (const Case& c : cases) {
    Doc d = Doc::flat(3);
    // The table's key is the name /gone while the action holds the string (gone), so the row with
    // (gone) also requires that a string finds its entry in the old /Dests table.
    d.obj(2, std::string("<< /Type /Catalog /Pages 1 0 R /Dests << /gone [4 0 R] >> /OpenAction ") + c.action + " >>");
    ASSERT_TRUE(delete_pages(d.doc, Indices{1}));
    EXPECT_EQ(entry(d.doc, {2, 0}, "OpenAction") != "(none)", c.stays) << c.action;
  }
}

TEST(DeletePages, Refusals) {
  Doc d = Doc::flat(3);
  const std::string before = snapshot(d.doc);
  EXPECT_EQ(delete_pages(d.doc, Indices{0, 1, 2}).error().display(), "a document must keep at least one page");
  // Index 0 is valid and comes first, so deleting while still checking would already have removed
  // a page by the time 3 is refused. The snapshot below would show it.
  EXPECT_EQ(delete_pages(d.doc, Indices{0, 3}).error().display(), "page 3 does not exist");
  EXPECT_EQ(snapshot(d.doc), before);
  // The refused calls must leave the document usable: the same one now loses its outer pages and
  // keeps the middle one, with tag 1.
  ASSERT_TRUE(delete_pages(d.doc, Indices{0, 2}));
  EXPECT_EQ(tags(d.doc), (std::vector<std::int64_t>{1}));
  Doc none;
  none.doc.trailer_mut().remove("Root");
  EXPECT_EQ(delete_pages(none.doc, Indices{0}).error(), OrganizeError::no_page_tree());
}

TEST(GoesTo, DestinationShapes) {
  Doc d = Doc::flat(2);
  d.obj(10, "[3 0 R /Fit]").obj(11, "<< /D 10 0 R >>");
  // Targets are pairs of object number and generation, which is why [3 1 R /Fit] doesn't match
  // although its number does.
  const RefSet targets = {{3, 0}};
  // 11 0 R takes two steps: it is a dictionary whose /D is again a reference, to the array in
  // object 10. A page number, an empty array, an action without /D and bare names all give false.
  const std::pair<const char*, bool> cases[] = {
      {"[3 0 R /Fit]", true},  {"10 0 R", true},          {"11 0 R", true},    {"<< /D [3 0 R] >>", true},
      {"[4 0 R /Fit]", false}, {"[3 1 R /Fit]", false},   {"[0 /Fit]", false}, {"[]", false},
      {"(name)", false},       {"<< /S /GoTo >>", false}, {"/name", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(goes_to(d.doc, testing::parse(text), targets), expected) << text;
}

// Source pages with their own content and boxes.
Doc replacement_source() {
  Doc d = Doc::flat(3);
  // Each page differs in every value that a test reads: page 2 has tag 12, a /MediaBox 102 wide
  // and the content "% source 2". A mixed-up pair of pages can't go unnoticed.
  for (int i = 0; i < 3; ++i) {
    const std::uint32_t content = 20 + static_cast<std::uint32_t>(i);
    d.doc.set(content, 0, cos::Object(cos::Stream::flate({}, "% source " + std::to_string(i))));
    d.obj(3 + static_cast<std::uint32_t>(i), "<< /Type /Page /Parent 1 0 R /Tag " + std::to_string(10 + i) +
                                                 " /MediaBox [0 0 " + std::to_string(100 + i) + " 100] /Contents " +
                                                 std::to_string(content) + " 0 R /Rotate 90 >>");
  }
  return d;
}

TEST(ReplacePages, OldPagesKeepTheirObjectsAndTakeTheNewContent) {
  Doc d = Doc::flat(2);
  testing::outline(d, {{0, "Second", "/Dest [4 0 R /Fit]"}});
  d.obj(4, "<< /Type /Page /Parent 1 0 R /Tag 1 /CropBox [0 0 5 5] /Annots [30 0 R] >>")
      .obj(30, "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] >>");
  const Doc source = replacement_source();
  // The two lists are paired by position, not sorted: target page 1 (object 4) takes source page
  // 2, and target page 0 (object 3) takes source page 0. Hence the widths 102 and 100 below.
  ASSERT_TRUE(replace_pages(d.doc, Indices{1, 0}, source.doc, Indices{2, 0}));
  // Tags 0 and 1 instead of 10 and 12 show that /Tag is not among the keys carried over from the
  // source.
  EXPECT_EQ(tags(d.doc), (std::vector<std::int64_t>{0, 1}));
  EXPECT_EQ(d.order(), (std::vector<std::uint32_t>{3, 4}));
  // The bookmark needs no rewriting, because the page it names keeps its object number.
  EXPECT_EQ(entry(d.doc, {100, 0}, "Dest"), norm("[4 0 R /Fit]"));
  EXPECT_EQ(entry(d.doc, {4, 0}, "MediaBox"), norm("[0 0 102 100]"));
  EXPECT_EQ(entry(d.doc, {3, 0}, "MediaBox"), norm("[0 0 100 100]"));
  EXPECT_EQ(entry(d.doc, {4, 0}, "Rotate"), "90");
  // A carried key the replacement lacks goes; the page's comments stay.
  EXPECT_EQ(entry(d.doc, {4, 0}, "CropBox"), "(none)");
  EXPECT_EQ(entry(d.doc, {4, 0}, "Annots"), norm("[30 0 R]"));
  const cos::Dict replaced = testing::dict_of(d.doc, {4, 0});
  const cos::Object* contents = replaced.get("Contents");
  ASSERT_NE(contents, nullptr);
  // The copied content gets whatever number is free in the target, so it is followed through
  // /Contents and compared by its decoded bytes.
  const cos::SharedObject stream = d.doc.resolve(*contents);
  const auto decoded = stream->as_stream()->decoded();
  EXPECT_EQ(std::string(decoded->begin(), decoded->end()), "% source 2");
  // Exactly the two pages remain as /Type /Page objects.
  std::size_t page_objects = 0;
  // Counting over all objects, not over the page tree, also finds source pages that were copied
  // along and left behind unlinked.
  for (std::uint32_t num : d.doc.object_numbers()) {
    const cos::SharedObject object = d.doc.get(num);
    if (const cos::Dict* dict = object->dict_of(); dict && dict->name("Type") == "Page") ++page_objects;
  }
  EXPECT_EQ(page_objects, 2u);
}

TEST(ReplacePages, Refusals) {
  Doc d = Doc::flat(2);
  const Doc source = replacement_source();
  const std::string before = snapshot(d.doc);
  EXPECT_EQ(replace_pages(d.doc, Indices{0, 1}, source.doc, Indices{0, 1, 2}).error().display(),
            "3 pages can't replace 2");
  // Equal counts are not enough: two empty lists are refused too, unlike in duplicate_pages, where
  // an empty list succeeds.
  EXPECT_EQ(replace_pages(d.doc, Indices{}, source.doc, Indices{}).error().display(), "0 pages can't replace 0");
  // Both lists are checked against their own document: index 2 is past the two target pages, index
  // 5 past the three source pages. The message gives the index as passed, counted from 0.
  EXPECT_EQ(replace_pages(d.doc, Indices{2}, source.doc, Indices{0}).error().display(), "page 2 does not exist");
  EXPECT_EQ(replace_pages(d.doc, Indices{0}, source.doc, Indices{5}).error().display(), "page 5 does not exist");
  EXPECT_EQ(snapshot(d.doc), before);
}

TEST(DuplicatePages, CopiesGoAfterTheHighestInOrder) {
  Doc d = Doc::flat(5);
  // The selection is put in order and the repeated 3 counts once. Copies of pages 1 and 3 then
  // follow page 3, the highest selected, and the old page 4 moves to the end.
  ASSERT_TRUE(duplicate_pages(d.doc, Indices{3, 1, 3}));
  EXPECT_EQ(tags(d.doc), (std::vector<std::int64_t>{0, 1, 2, 3, 1, 3, 4}));
  const std::string before = snapshot(d.doc);
  ASSERT_TRUE(duplicate_pages(d.doc, Indices{}));
  EXPECT_EQ(snapshot(d.doc), before);
  EXPECT_EQ(duplicate_pages(d.doc, Indices{7}).error().display(), "page 7 does not exist");
  Doc none;
  none.doc.trailer_mut().remove("Root");
  // An empty selection still needs a page tree, so the tree is read before the call can end early.
  EXPECT_EQ(duplicate_pages(none.doc, Indices{}).error(), OrganizeError::no_page_tree());
}

// The label of every page.
std::vector<std::string> labels_of(const cos::Document& doc) {
  const std::vector<labels::LabelRange> ranges = labels::checked_ranges(doc).value();
  std::vector<std::string> out;
  const std::size_t count = page_count(doc).value();
  for (std::size_t page = 0; page < count; ++page) {
    const labels::LabelRange* range = nullptr;
    // Relies on ranges in ascending order of first_page, since the last match wins. With ranges at
    // 0 and 3, page 4 matches both and takes the second, where its number is 2.
    for (const labels::LabelRange& r : ranges)
      if (r.first_page <= page) range = &r;
    // Pages before the first range, or in a document without ranges, fall back to their position
    // counted from 1.
    out.push_back(range ? range->prefix + range->style.format(range->number(page).value()) : std::to_string(page + 1));
  }
  return out;
}

TEST(PageLabels, RemainingPagesKeepTheirLabels) {
  struct Case {
    const char* what;
    // A plain function pointer, so the edits can't capture anything. A failed ASSERT_TRUE inside
    // one leaves only that function, and the labels are still compared afterwards.
    void (*edit)(cos::Document&);
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {"delete the roman pages",
       [](cos::Document& doc) {
         ASSERT_TRUE(delete_pages(doc, Indices{0, 1, 2}));
       },
       {"1", "2", "3"}},
      // A range numbers its pages on; one whose first page went starts
      // with the number its next page had.
      {"delete one of each",
       [](cos::Document& doc) {
         // The pages left are 0, 2, 4 and 5. Page 2 was iii and becomes ii, because its range
         // counts on from its start; the decimal range lost its page 1 and now starts at 2.
         ASSERT_TRUE(delete_pages(doc, Indices{1, 3}));
       },
       {"i", "ii", "2", "3"}},
      // Copies continue the range before them.
      {"duplicate",
       [](cos::Document& doc) { ASSERT_TRUE(duplicate_pages(doc, Indices{1})); },
       {"i", "ii", "iii", "iv", "1", "2", "3"}},
      {"replace",
       [](cos::Document& doc) {
         // Replacing changes neither the number of pages nor their places, so the labels must come
         // out as they were, even with a page from each range replaced.
         const Doc source = replacement_source();
         ASSERT_TRUE(replace_pages(doc, Indices{0, 4}, source.doc, Indices{0, 1}));
       },
       {"i", "ii", "iii", "1", "2", "3"}},
  };
  for (const Case& c : cases) {
    Doc d = Doc::flat(6);
    // The six pages start out as i, ii, iii, 1, 2, 3: roman numerals from index 0 and decimal ones
    // from index 3.
    d.obj(2, "<< /Type /Catalog /Pages 1 0 R /PageLabels << /Nums [0 << /S /r >> 3 << /S /D >>] >> >>");
    c.edit(d.doc);
    EXPECT_EQ(labels_of(d.doc), c.labels) << c.what;
  }
}

}  // namespace
}  // namespace tavrel::organize
