// Deleting a field: its widgets leave the pages, the field leaves its parent
// or the form, nothing else changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/author.h"
#include "forms/listing.h"
#include "forms_fixture.h"

namespace tavrel::forms {
namespace {

using testing::Doc;
using testing::names;
using testing::snapshot;

// Two pages; a top-level text field "name" (10), an "address" parent (20)
// with the kids "city" (11, with a widget on each page: 11 and 12) and
// "zip" (13), a radio group "choice" (21) of three widgets (14, 15, 16), a
// link (30) and a field the form does not list (17).
Doc form() {
  Doc d;
  // The two pages hold their annotations differently, directly on page 0 and through object 40 on
  // page 1. "address.city" and "choice" have widgets on both pages, so deleting either must edit
  // both kinds of array.
  d.pages({"/Annots [10 0 R 30 0 R 11 0 R 13 0 R 14 0 R 15 0 R]", "/Annots 40 0 R"});
  // Object 17 is missing from /Fields and reachable only through the annotations of page 1. The
  // listing still reports it, after the fields of the form.
  d.form("/Fields [10 0 R 20 0 R 21 0 R]")
      .obj(40, "[12 0 R 16 0 R 17 0 R]")
      .obj(30, "<< /Subtype /Link /Rect [0 0 1 1] >>")
      .obj(10, "<< /Subtype /Widget /T (name) /FT /Tx /Rect [0 0 1 1] >>")
      .obj(20, "<< /T (address) /FT /Tx /Kids [22 0 R 13 0 R] >>")
      .obj(22, "<< /T (city) /Parent 20 0 R /Kids [11 0 R 12 0 R] >>")
      .obj(11, "<< /Subtype /Widget /Parent 22 0 R /Rect [0 0 1 1] >>")
      .obj(12, "<< /Subtype /Widget /Parent 22 0 R /Rect [0 0 1 1] >>")
      .obj(13, "<< /Subtype /Widget /T (zip) /Parent 20 0 R /Rect [0 0 1 1] >>")
      .obj(21, "<< /T (choice) /FT /Btn /Ff 49152 /Kids [14 0 R 15 0 R 16 0 R] >>")
      .obj(14, "<< /Subtype /Widget /Parent 21 0 R /Rect [0 0 1 1] >>")
      .obj(15, "<< /Subtype /Widget /Parent 21 0 R /Rect [0 0 1 1] >>")
      .obj(16, "<< /Subtype /Widget /Parent 21 0 R /Rect [0 0 1 1] >>")
      .obj(17, "<< /Subtype /Widget /T (adopted) /FT /Tx /Rect [0 0 1 1] >>");
  return d;
}

// Deletes one field per fresh document and checks three places: the annotation arrays of both
// pages, the array that referred to the field, and the listing.
TEST(DeleteField, RemovesWidgetsAndUnlinks) {
  struct Case {
    const char* name;
    const char* first_annots;
    const char* second_annots;  // object 40
    const char* holder;         // the object whose array lost the field
    const char* array;          // that array after
  };
  // For "address.city", widgets 11 and 12 leave page 0 and object 40, and field 22 leaves the
  // /Kids of 20, so [22 0 R 13 0 R] becomes [13 0 R]. For "adopted", /Fields is expected unchanged
  // because it never held 17.
  const Case cases[] = {
      {"name", "[30 0 R 11 0 R 13 0 R 14 0 R 15 0 R]", "[12 0 R 16 0 R 17 0 R]", "form", "[20 0 R 21 0 R]"},
      {"address.city", "[10 0 R 30 0 R 13 0 R 14 0 R 15 0 R]", "[16 0 R 17 0 R]", "20", "[13 0 R]"},
      {"choice", "[10 0 R 30 0 R 11 0 R 13 0 R]", "[12 0 R 17 0 R]", "form", "[10 0 R 20 0 R]"},
      {"adopted", "[10 0 R 30 0 R 11 0 R 13 0 R 14 0 R 15 0 R]", "[12 0 R 16 0 R]", "form", "[10 0 R 20 0 R 21 0 R]"},
  };
  for (const Case& c : cases) {
    Doc d = form();
    // Taken before the deletion so that the later comparison also catches a field that vanished,
    // appeared or moved in the order.
    const std::vector<std::string> before = names(fields(d.doc));
    ASSERT_TRUE(author::delete_field(d.doc, c.name)) << c.name;
    const std::string page = d.text(Doc::page(0));
    EXPECT_NE(page.find(std::string("/Annots ") + c.first_annots), std::string::npos) << c.name << ": " << page;
    EXPECT_EQ(d.text(40), c.second_annots) << c.name;
    EXPECT_NE(d.text(Doc::page(1)).find("/Annots 40 0 R"), std::string::npos) << "the indirect array stays indirect";
    // Object 2 is the catalog, and its text includes the form dictionary written directly in it.
    // The only other holder in the table is the "address" parent, object 20.
    const std::string holder = std::string(c.holder) == "form" ? d.text(2) : d.text(20);
    EXPECT_NE(holder.find(c.array), std::string::npos) << c.name << ": " << holder;

    std::vector<std::string> expected = before;
    std::erase(expected, c.name);
    EXPECT_EQ(names(fields(d.doc)), expected) << c.name;
  }
}

// Emptying a parent leaves it in /Fields with an empty /Kids array. The deletion does not climb
// upwards to remove ancestors that have lost their last kid.
TEST(DeleteField, ParentWithoutKidsStays) {
  Doc d = form();
  ASSERT_TRUE(author::delete_field(d.doc, "address.city"));
  ASSERT_TRUE(author::delete_field(d.doc, "address.zip"));
  EXPECT_EQ(d.text(20), "<</T (address)/FT /Tx/Kids []>>");
  EXPECT_NE(d.text(2).find("/Fields [10 0 R 20 0 R 21 0 R]"), std::string::npos);
  const auto left = fields(d.doc);
  EXPECT_EQ(names(left), (std::vector<std::string>{"name", "address", "choice", "adopted"}))
      << "the parent without kids is now a field of its own";
  // Index 1 is "address", by the order checked just above.
  EXPECT_TRUE(left[1].widgets.empty());
  // Deleting unlinks the field but leaves its object in the document, with /Parent and /Kids as
  // they were. Only the references to it from the parent and the pages are gone.
  EXPECT_EQ(d.text(22), "<</T (city)/Parent 20 0 R/Kids [11 0 R 12 0 R]>>");
}

TEST(DeleteField, IndirectFieldsArrayBecomesDirect) {
  Doc d = form();
  // Replaces the direct /Fields of the fixture with a reference to object 41, which lists the same
  // three fields.
  d.form("/Fields 41 0 R").obj(41, "[10 0 R 20 0 R 21 0 R]");
  ASSERT_TRUE(author::delete_field(d.doc, "choice"));
  EXPECT_NE(d.text(2).find("/AcroForm <</Fields [10 0 R 20 0 R]>>"), std::string::npos) << d.text(2);
  // The shortened list is written into the form dictionary, so object 41 keeps the old three
  // entries and is no longer what /Fields refers to.
  EXPECT_EQ(d.text(41), "[10 0 R 20 0 R 21 0 R]");

  // An indirect form dictionary is changed in place.
  Doc e = form();
  // Here the catalog only refers to the form, so the edit has to land in object 42.
  e.obj(2, "<< /Type /Catalog /Pages 1 0 R /AcroForm 42 0 R >>").obj(42, "<< /Fields [10 0 R 20 0 R 21 0 R] >>");
  ASSERT_TRUE(author::delete_field(e.doc, "name"));
  EXPECT_EQ(e.text(42), "<</Fields [20 0 R 21 0 R]>>");
}

TEST(DeleteField, SeveralAtOnceChangeWhatDeletingEachInTurnDoes) {
  // The lists mix fields that share a holder with fields that don't: "address.city" and
  // "address.zip" empty the same /Kids array, while "adopted" is in no field array at all.
  const std::vector<std::vector<std::string_view>> cases = {
      {"name", "address.city", "choice", "adopted"},
      {"address.city", "address.zip"},
      {"address.zip", "name"},
      {"choice", "address.city"},
  };
  for (const auto& names : cases) {
    Doc together = form();
    Doc each = form();
    ASSERT_TRUE(author::delete_fields(together.doc, names)) << names.front();
    for (const std::string_view name : names) ASSERT_TRUE(author::delete_field(each.doc, name)) << name;
    // Comparing snapshots covers the documents as a whole, so a difference in an object that the
    // listing doesn't show would also fail.
    EXPECT_EQ(snapshot(together.doc), snapshot(each.doc)) << names.front() << ", " << names.back();
  }
  // The form's /Fields held indirectly, as one deletion sets it.
  Doc together = form();
  Doc each = form();
  together.form("/Fields 41 0 R").obj(41, "[10 0 R 20 0 R 21 0 R]");
  each.form("/Fields 41 0 R").obj(41, "[10 0 R 20 0 R 21 0 R]");
  // Deleted in turn, "choice" turns the indirect array into a direct one, and "name" then edits
  // that direct array. Deleting both at once must end in the same state, [20 0 R].
  const std::vector<std::string_view> top = {"choice", "name"};
  ASSERT_TRUE(author::delete_fields(together.doc, top));
  for (const std::string_view name : top) ASSERT_TRUE(author::delete_field(each.doc, name));
  EXPECT_EQ(snapshot(together.doc), snapshot(each.doc));
}

TEST(DeleteField, Failures) {
  Doc d = form();
  const std::string before = snapshot(d.doc);
  EXPECT_EQ(author::delete_field(d.doc, "nobody").error().display(), "there is no field named \"nobody\"");
  EXPECT_EQ(snapshot(d.doc), before);
  // One missing name of several: none is deleted.
  const std::vector<std::string_view> some = {"name", "nobody", "choice"};
  // "nobody" stands between two names that exist. Deleting while walking the list would already
  // have removed "name" here, and the snapshot below would differ.
  EXPECT_EQ(author::delete_fields(d.doc, some).error().display(), "there is no field named \"nobody\"");
  EXPECT_EQ(snapshot(d.doc), before);
}

}  // namespace
}  // namespace tavrel::forms
