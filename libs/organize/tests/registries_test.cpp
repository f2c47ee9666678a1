/*
 * Checks what an import leaves in the target document besides the pages: form fields, layers,
 * attachments and annotation links. Each test builds small documents from object text, calls a
 * registering function or a whole page import, and compares the resulting dictionaries as text.
 * Object numbers carry much of the meaning, so a source number that slips through, or objects
 * created in another order, fail the comparison.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "organize/import.h"
#include "organize/registries.h"
#include "organize_fixture.h"

namespace tavrel::organize::import {
namespace {

using testing::dict_of;
using testing::Doc;
using testing::entry;
using testing::norm;
using testing::parse;
using testing::snapshot;
using testing::syntax;
using Indices = std::vector<std::size_t>;

// register_fields appends the copier's fields to the target form's /Fields and keeps what is
// there, including entries that are not references. In the last case 20 is already listed and 21
// comes twice, so [20 0 R 5] gains one entry, 21 0 R. A /Fields that is no array, such as 7, gives
// way to a new one.
TEST(Registries, FieldsAreListedOnce) {
  struct Case {
    const char* catalog_form;  // the catalog's /AcroForm entry, if any
    std::vector<std::uint32_t> fields;
    const char* form;  // the form dictionary afterwards
    bool new_object;   // whether the catalog refers to a new object
  };
  const Case cases[] = {
      {"", {20, 21}, "<< /Fields [20 0 R 21 0 R] >>", true},
      {"/AcroForm << /DA (/Helv 0 Tf) /Fields [22 0 R] >>",
       {20, 21},
       "<< /DA (/Helv 0 Tf) /Fields [22 0 R 20 0 R 21 0 R] >>",
       true},
      {"/AcroForm 30 0 R", {20}, "<< /Fields [22 0 R 20 0 R] /NeedAppearances true >>", false},
      {"/AcroForm << /Fields 7 >>", {20, 21}, "<< /Fields [20 0 R 21 0 R] >>", true},
      {"/AcroForm << /Fields [20 0 R 5] >>", {20, 21, 21}, "<< /Fields [20 0 R 5 21 0 R] >>", true},
  };
  for (const Case& c : cases) {
    Doc d;
    d.obj(2, std::string("<< /Type /Catalog /Pages 1 0 R /Lang (en) ") + c.catalog_form + " >>")
        .obj(20, "<< /FT /Tx /T (a) >>")
        .obj(21, "<< /FT /Tx /T (b) >>")
        .obj(22, "<< /FT /Tx /T (c) >>")
        .obj(30, "<< /Fields 31 0 R /NeedAppearances true >>")
        .obj(31, "[22 0 R]");
    Doc empty_source;
    Copier copier(empty_source.doc);
    for (std::uint32_t f : c.fields) copier.fields.push_back({f, 0});
    ASSERT_TRUE(register_fields(d.doc, copier)) << c.catalog_form;
    // Reading /AcroForm as a reference also checks that a form written directly in the catalog has
    // moved to an object of its own.
    const cos::ObjRef form = *dict_of(d.doc, {2, 0}).reference("AcroForm");
    EXPECT_EQ(syntax(d.doc.get(form).get()), norm(c.form)) << c.catalog_form;
    EXPECT_EQ(form.num != 30, c.new_object) << c.catalog_form;
    EXPECT_EQ(entry(d.doc, {2, 0}, "Lang"), "(en)");
  }
  // Nothing to register touches nothing, even without a catalog.
  Doc none;
  none.doc.trailer_mut().remove("Root");
  Doc empty_source;
  Copier idle(empty_source.doc);
  EXPECT_TRUE(register_fields(none.doc, idle));
  idle.fields.push_back({20, 0});
  // One field is enough to make the missing catalog an error.
  EXPECT_EQ(register_fields(none.doc, idle).error(), OrganizeError::no_page_tree());
}

// A one-page source whose form has defaults, fonts and two root fields.
Doc form_source() {
  // Field 20 is not in /Annots and is reached through its widget 21, while 22 is field and widget
  // in one. Field 20 has no /DA, which leaves the form's default to be carried over.
  Doc d;
  d.obj(1, "<< /Type /Pages /Kids [10 0 R] /Count 1 >>")
      .obj(2,
           "<< /Type /Catalog /Pages 1 0 R /AcroForm << /Fields [20 0 R 22 0 R] /DA (/Helv 0 Tf 0 g) "
           "/DR << /Font << /Helv 30 0 R /F9 31 0 R >> >> /NeedAppearances true >> >>")
      .obj(10, "<< /Type /Page /Parent 1 0 R /Annots [21 0 R 22 0 R] >>")
      .obj(20, "<< /FT /Tx /T (total) /Kids [21 0 R] >>")
      .obj(21, "<< /Type /Annot /Subtype /Widget /Rect [0 0 1 1] /Parent 20 0 R /DA (0 g /F9 9 Tf) >>")
      .obj(22, "<< /Type /Annot /Subtype /Widget /Rect [0 0 1 1] /FT /Tx /T (name) /DA (/F9 12 Tf 0 g) >>")
      .obj(30, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
      .obj(31, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
  return d;
}

// Imports the same page twice, so the second round meets the fields and fonts that the first one
// left. The name "total" clashes at once and becomes total#2, then total#3; "name" is free at
// first and becomes name#2 in the second round.
TEST(Registries, CopiedFormsKeepTheirDefaultsAndDistinctNames) {
  // The target has a root field "total", an equal Helvetica under /Helv and
  // another font under /F9.
  Doc to = Doc::flat(1);
  to.obj(2, "<< /Type /Catalog /Pages 1 0 R /AcroForm 40 0 R >>")
      .obj(40, "<< /Fields [41 0 R] /DR << /Font 42 0 R >> >>")
      .obj(41, "<< /FT /Tx /T (total) >>")
      .obj(42, "<< /Helv 43 0 R /F9 44 0 R >>")
      .obj(43, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
      .obj(44, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>");
  const Doc from = form_source();
  const Indices page = {0};
  for (const char* suffix : {"#2", "#3"}) {
    const auto imported = import_pages_mapped(to.doc, from.doc, page, 1).value();
    const cos::ObjRef total = imported.object_map.at({20, 0}), name = imported.object_map.at({22, 0});
    const cos::ObjRef widget = imported.object_map.at({21, 0});
    EXPECT_EQ(entry(to.doc, total, "T"), std::string("(total") + suffix + ")");
    EXPECT_EQ(entry(to.doc, name, "T"), std::string(suffix) == "#2" ? "(name)" : "(name#2)");
    // The form's default appearance arrives on the root field without one;
    // the renamed font is followed wherever copied texts name it.
    EXPECT_EQ(entry(to.doc, total, "DA"), "(/Helv 0 Tf 0 g)");
    EXPECT_EQ(entry(to.doc, widget, "DA"), "(0 g /F9_2 9 Tf)");
    EXPECT_EQ(entry(to.doc, name, "DA"), "(/F9_2 12 Tf 0 g)");
  }
  const cos::Dict& form = dict_of(to.doc, {40, 0});
  const cos::Dict& fonts = *form.get("DR")->as_dict()->get("Font")->as_dict();
  EXPECT_EQ(syntax(fonts.get("Helv")), "43 0 R");
  EXPECT_EQ(syntax(fonts.get("F9")), "44 0 R");
  // Both rounds expect /F9_2, so the second import must find the Courier already there and not
  // make a third name for it.
  ASSERT_TRUE(fonts.get("F9_2"));
  EXPECT_EQ(entry(to.doc, *fonts.get("F9_2")->as_ref(), "BaseFont"), "/Courier");
  // Field 41 of the target plus two root fields from each of the two imports; widget 21 is a kid
  // and is not listed.
  EXPECT_EQ(form.get("Fields")->as_array()->size(), 5u);
  // The copied appearances are as stale here as in the source.
  EXPECT_EQ(syntax(form.get("NeedAppearances")), "true");
}

// Source layers 10 and 11 stand for 3 and 4 in the target, so /OFF [11 0 R] puts 3 under /ON and 4
// under /OFF. With /BaseState /OFF, a layer is hidden unless /ON names it. In the last case the
// target already lists 4, so 3 alone is added, and 4 gets no new state or place in /Order.
TEST(Registries, LayersKeepTheSourcesVisibility) {
  struct Case {
    const char* source_config;  // the source's /OCProperties /D entries
    const char* properties;     // the target's /OCProperties entry
    const char* expected;       // the target's properties afterwards
  };
  const Case cases[] = {
      {"/OFF [11 0 R]", "", "<< /OCGs [3 0 R 4 0 R] /D << /ON [3 0 R] /OFF [4 0 R] /Order [3 0 R 4 0 R] >> >>"},
      // Hidden by the base state unless listed as on.
      {"/BaseState /OFF /ON [10 0 R]", "",
       "<< /OCGs [3 0 R 4 0 R] /D << /ON [3 0 R] /OFF [4 0 R] /Order [3 0 R 4 0 R] >> >>"},
      {"/BaseState /OFF", "", "<< /OCGs [3 0 R 4 0 R] /D << /ON [] /OFF [3 0 R 4 0 R] /Order [3 0 R 4 0 R] >> >>"},
      {"/BaseState /ON /OFF [10 0 R]", "/OCProperties << /OCGs [4 0 R] /D << /Order [9 0 R] /Name (t) >> >>",
       "<< /OCGs [4 0 R 3 0 R] /D << /Order [9 0 R 3 0 R] /Name (t) /ON [] /OFF [3 0 R] >> >>"},
  };
  for (const Case& c : cases) {
    Doc from;
    from.obj(2, std::string("<< /Type /Catalog /Pages 1 0 R /OCProperties << /OCGs [10 0 R 11 0 R] /D << ") +
                    c.source_config + " >> >> >>");
    Doc to;
    to.obj(2, std::string("<< /Type /Catalog /Pages 1 0 R ") + c.properties + " >>");
    // Each pair is a source layer and its counterpart in the target: the state is looked up under
    // the first and written under the second.
    const std::pair<cos::ObjRef, cos::ObjRef> layers[] = {{{10, 0}, {3, 0}}, {{11, 0}, {4, 0}}};
    ASSERT_TRUE(register_layers(to.doc, from.doc, layers));
    EXPECT_EQ(entry(to.doc, {2, 0}, "OCProperties"), norm(c.expected)) << c.source_config;
  }
}

// Gathering runs once for each source and fills one list, which set_attachments then writes as a
// single name tree. The first source keeps its names one level down under /Kids, the second in a
// direct dictionary, and both forms must be read.
TEST(Registries, AttachmentsAreGatheredUnderDistinctNames) {
  Doc first, second;
  first.obj(2, "<< /Type /Catalog /Pages 1 0 R /Names << /EmbeddedFiles 10 0 R >> >>")
      .obj(10, "<< /Kids [11 0 R] >>")
      .obj(11, "<< /Names [(report.pdf) 12 0 R (a.txt) 13 0 R] >>")
      .obj(12, "<< /Type /Filespec /F (report.pdf) >>")
      .obj(13, "<< /Type /Filespec /F (a.txt) >>");
  second.obj(2, "<< /Type /Catalog /Pages 1 0 R /Names << /EmbeddedFiles << /Names [(report.pdf) 12 0 R] >> >> >>")
      .obj(12, "<< /Type /Filespec /F (second) >>");
  // The target's /Names is once direct and once object 20. In both forms /Dests has to survive the
  // new /EmbeddedFiles entry.
  for (const char* names : {"<< /Dests 9 0 R >>", "20 0 R"}) {
    Doc to;
    to.obj(2, std::string("<< /Type /Catalog /Pages 1 0 R /Names ") + names + " >>").obj(20, "<< /Dests 9 0 R >>");
    std::vector<NameTreeEntry> gathered;
    collect_attachments(to.doc, first.doc, gathered);
    collect_attachments(to.doc, second.doc, gathered);
    collect_attachments(to.doc, Doc().doc, gathered);
    ASSERT_EQ(gathered.size(), 3u);
    ASSERT_TRUE(set_attachments(to.doc, std::move(gathered)));
    // Sorted by name; the second report.pdf gets a suffix.
    const cos::Dict& holder =
        std::string(names) == "20 0 R" ? dict_of(to.doc, {20, 0}) : *dict_of(to.doc, {2, 0}).get("Names")->as_dict();
    EXPECT_EQ(syntax(holder.get("Dests")), "9 0 R") << names;
    const cos::ObjRef tree = *holder.reference("EmbeddedFiles");
    // New objects start after 20, the highest number in the target: the first report.pdf becomes
    // 21, a.txt 22 and the second report.pdf 23. The numbers follow the order of copying, the tree
    // follows the names.
    EXPECT_EQ(syntax(to.doc.get(tree).get()),
              norm("<< /Names [(a.txt) 22 0 R (report.pdf) 21 0 R (report.pdf \\(2\\)) 23 0 R] >>"));
    EXPECT_EQ(entry(to.doc, {23, 0}, "F"), "(second)");
  }
  Doc none;
  EXPECT_TRUE(set_attachments(none.doc, {}));
  EXPECT_EQ(snapshot(none.doc), snapshot(Doc().doc));
}

TEST(Registries, AnnotationLinksNeverKeepSourceNumbers) {
  // A page whose note has a direct pop-up with its own links, and links
  // whose /A is no dictionary.
  Doc from;
  from.obj(1, "<< /Type /Pages /Kids [10 0 R 11 0 R] /Count 2 >>")
      .obj(10, "<< /Type /Page /Parent 1 0 R /Annots [20 0 R 21 0 R 22 0 R] >>")
      .obj(11, "<< /Type /Page /Parent 1 0 R >>")
      .obj(20,
           "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /Popup << /Type /Annot /Subtype /Popup "
           "/Rect [0 0 1 1] /Dest [10 0 R /Fit] /A << /S /GoTo /D [11 0 R /Fit] >> /P 10 0 R >> >>")
      .obj(21, "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /A /Named >>")
      .obj(22, "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /A 99 0 R /Dest 99 0 R >>");
  Doc to = Doc::flat(1);
  const Indices first = {0};
  const auto imported = import_pages_mapped(to.doc, from.doc, first, 1).value();
  const cos::ObjRef page = imported.new_pages[0];
  // /Dest follows page 10 to its copy. The /A that leads to page 11, which is not imported, is
  // dropped, and so is /P, because a reference with its old number would point at whatever has
  // that number in the target.
  EXPECT_EQ(
      entry(to.doc, imported.object_map.at({20, 0}), "Popup"),
      norm("<< /Type /Annot /Subtype /Popup /Rect [0 0 1 1] /Dest [" + std::to_string(page.num) + " 0 R /Fit] >>"));
  for (std::uint32_t link : {21u, 22u}) {
    EXPECT_EQ(entry(to.doc, imported.object_map.at({link, 0}), "A"), "(none)") << link;
    EXPECT_EQ(entry(to.doc, imported.object_map.at({link, 0}), "Dest"), "(none)") << link;
  }
}

}  // namespace
}  // namespace tavrel::organize::import
