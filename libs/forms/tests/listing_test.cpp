// Listing a whole document: the form's tree, widgets adopted from the
// pages, the page of each widget.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "corpus.h"
#include "cos/writer.h"
#include "forms/listing.h"
#include "forms_fixture.h"
#include "json/read.h"

namespace tavrel::forms {
namespace {

using testing::Doc;
using testing::names;

// Adoption starts from a widget on a page, climbs /Parent to the top and lists the field from
// there. The orphan case climbs from 10 through 22 to 20 and so gets the full name "g.k". A chain
// that loops has no top, so nothing is adopted, even though the widget has a /T and /FT of its
// own.
TEST(Listing, Adoption) {
  struct Case {
    const char* what;
    const char* fields;  // the form's /Fields; null: no form at all
    std::vector<std::pair<std::uint32_t, std::string>> objects;
    // In order: fields of the form's tree come first, adopted ones after them.
    std::vector<std::string> names;
    // Counts fields, not widgets, so two radio buttons under one orphan parent count once.
    std::size_t adopted;
  };
  // Objects 10 and 11 are on the page.
  const Case cases[] = {
      {"no form: widgets with a field type are adopted",
       nullptr,
       {{10, "<< /Subtype /Widget /FT /Tx /T (x) /Rect [0 0 1 1] >>"},
        {11, "<< /Subtype /Widget /FT /Btn /T (y) /Rect [0 0 1 1] >>"}},
       {"x", "y"},
       2},
      {"a widget whose parent the tree lists is not adopted again",
       "20 0 R",
       {{20, "<< /T (t) /FT /Tx /Kids [10 0 R] >>"},
        {10, "<< /Subtype /Widget /Parent 20 0 R >>"},
        {11, "<< /Subtype /Widget /Parent 20 0 R >>"}},
       {"t"},
       0},
      {"a widget with neither /FT, /T nor /Parent is not a field",
       "",
       {{10, "<< /Subtype /Widget /Rect [0 0 1 1] >>"}, {11, "<< /Subtype /Link /FT /Tx /T (l) >>"}},
       {},
       0},
      {"two widgets under one orphan parent: one field, adopted once",
       "",
       {{20, "<< /T (o) /FT /Btn /Ff 32768 /Kids [10 0 R 11 0 R] >>"},
        {10, "<< /Subtype /Widget /Parent 20 0 R >>"},
        {11, "<< /Subtype /Widget /Parent 20 0 R >>"}},
       {"o"},
       1},
      {"an orphan under a tree field's kid is adopted from its own top",
       "21 0 R",
       {{21, "<< /T (listed) /FT /Tx /Rect [0 0 1 1] >>"},
        {20, "<< /T (g) /FT /Tx /Kids [22 0 R] >>"},
        {22, "<< /T (k) /Parent 20 0 R /Kids [10 0 R] >>"},
        {10, "<< /Subtype /Widget /Parent 22 0 R >>"}},
       {"listed", "g.k"},
       1},
      {"a looping /Parent chain is not adopted",
       "",
       {{10, "<< /Subtype /Widget /FT /Tx /T (w) /Parent 20 0 R >>"},
        {20, "<< /T (a) /Parent 21 0 R >>"},
        {21, "<< /T (b) /Parent 20 0 R >>"}},
       {},
       0},
  };
  for (const Case& c : cases) {
    Doc d;
    // The middle annotation is written in place and has no object number to refer to. No case
    // expects its name "direct".
    d.pages({"/Annots [10 0 R << /Subtype /Widget /FT /Tx /T (direct) >> 11 0 R]"});
    // Without the call the document keeps the catalog it was created with. An empty string is a
    // different case: a form whose /Fields is empty.
    if (c.fields) d.form(std::string("/Fields [") + c.fields + "]");
    for (const auto& [num, text] : c.objects) d.obj(num, text);
    const Listing listing = fields_with_adopted(d.doc);
    EXPECT_EQ(names(listing.fields), c.names) << c.what;
    EXPECT_EQ(listing.adopted, c.adopted) << c.what;
  }
}

// Each field's name and the page of each of its widgets (from 1; 0 for
// none), sorted.
using Placed = std::vector<std::pair<std::string, std::size_t>>;

// A field without widgets leaves no entry here. Page indexes count from 0, hence the added 1,
// which frees 0 to stand for no page.
Placed placed(const std::vector<Field>& fields) {
  Placed out;
  for (const Field& f : fields)
    for (const Widget& w : f.widgets) out.emplace_back(f.name, w.page ? *w.page + 1 : 0);
  // Sorted because qpdf may list widgets in another order than the listing does.
  std::ranges::sort(out);
  return out;
}

// The same as qpdf's form report gives it: one entry a widget.
std::optional<Placed> qpdf_placed(const std::filesystem::path& path) {
  const auto run = cos::testing::capture({"timeout", "60", "qpdf", "--json", "--json-key=acroform", path.string()});
  // qpdf exits with 3 when it succeeded with warnings, which odd files can provoke.
  if (!run || (run->status != 0 && run->status != 3)) return std::nullopt;
  const auto report = json::parse(run->out);
  // These pointers lead into the report, which has to stay alive until the loop below is done.
  const json::Value* form = report ? report->get("acroform") : nullptr;
  const json::Value* list = form ? form->get("fields") : nullptr;
  if (!list || !list->as_array()) return std::nullopt;
  Placed out;
  for (const json::Value& field : *list->as_array()) {
    const json::Value* name = field.get("fullname");
    const json::Value* page = field.get("pageposfrom1");
    if (!name || !name->as_string()) continue;
    // A missing page becomes 0, the same value that placed uses.
    out.emplace_back(*name->as_string(), page ? page->as_u64().value_or(0) : 0);
  }
  std::ranges::sort(out);
  return out;
}

// Odd trees as qpdf lists them: a field its widgets name as /Parent that
// has no /Kids, radio widgets that carry their parent's name as their own
// /T, and a signature widget the form's /Fields omits.
TEST(Listing, OddTreesAsQpdfListsThem) {
  // The group whose radio widgets repeat its /T shows how names are joined: a kid with its own /T
  // adds a part, giving "Group1.Group1". The two kids share that name and so form one field with
  // two widgets.
  struct Case {
    const char* what;
    const char* fields;
    std::vector<std::pair<std::uint32_t, std::string>> objects;
    Placed expected;
  };
  // The states differ between the widgets, carrot and potato, as they do in a real radio group.
  // Object 30 is an empty stream that serves for all of them.
  const std::string ap = " /AP << /N << /carrot 30 0 R /Off 30 0 R >> >>";
  const std::string ap2 = " /AP << /N << /potato 30 0 R /Off 30 0 R >> >>";
  const std::string w = "/Type /Annot /Subtype /Widget";
  const Case cases[] = {
      {"a parent without /Kids, outside /Fields",
       "12 0 R",
       {{20, "<< /T (veg) /FT /Btn /Ff 49152 /V /carrot >>"},
        {10, "<< " + w + " /Parent 20 0 R /Rect [0 0 10 10]" + ap + " >>"},
        {11, "<< " + w + " /Parent 20 0 R /Rect [20 0 30 10]" + ap2 + " >>"},
        {12, "<< " + w + " /FT /Tx /T (other) /Rect [40 0 50 10] >>"}},
       {{"other", 1}, {"veg", 1}, {"veg", 1}}},
      {"a parent without /Kids, in /Fields",
       "20 0 R 12 0 R",
       {{20, "<< /T (veg) /FT /Btn /Ff 49152 /V /carrot >>"},
        {10, "<< " + w + " /Parent 20 0 R /Rect [0 0 10 10]" + ap + " >>"},
        {11, "<< " + w + " /Parent 20 0 R /Rect [20 0 30 10]" + ap2 + " >>"},
        {12, "<< " + w + " /FT /Tx /T (other) /Rect [40 0 50 10] >>"}},
       {{"other", 1}, {"veg", 1}, {"veg", 1}}},
      {"radio widgets named as their group",
       "20 0 R",
       {{20, "<< /T (Group1) /FT /Btn /Ff 49152 /Kids [10 0 R 11 0 R] /V /carrot >>"},
        {10, "<< " + w + " /T (Group1) /Parent 20 0 R /Rect [0 0 10 10]" + ap + " >>"},
        {11, "<< " + w + " /T (Group1) /Parent 20 0 R /Rect [20 0 30 10]" + ap2 + " >>"},
        {12, "<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] >>"}},
       {{"Group1.Group1", 1}, {"Group1.Group1", 1}}},
      {"a signature widget the form omits",
       "",
       {{10, "<< " + w + " /FT /Sig /T (Signature1) /Rect [0 0 100 30] >>"},
        {11, "<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] >>"},
        {12, "<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] >>"}},
       {{"Signature1", 1}}},
  };
  // Without qpdf the listing is still checked against the expected places, and only the comparison
  // with its report is left out.
  const bool have_qpdf = std::filesystem::exists("/usr/bin/qpdf");
  for (const Case& c : cases) {
    Doc d;
    d.pages({"/Annots [10 0 R 11 0 R 12 0 R]"});
    d.form(std::string("/Fields [") + c.fields + "]");
    d.stream(30, "");
    for (const auto& [num, text] : c.objects) d.obj(num, text);
    const std::vector<Field> listed = fields_with_adopted(d.doc).fields;
    EXPECT_EQ(placed(listed), c.expected) << c.what;
    // placed repeats a name for each widget, so it cannot tell one field with two widgets from two
    // fields of the same name. This set does: a second "veg" field would fail to insert.
    std::set<std::string> distinct;
    for (const Field& f : listed) EXPECT_TRUE(distinct.insert(f.name).second) << c.what << ": " << f.name << " twice";
    if (!have_qpdf) continue;
    // qpdf reads files, so the document built in memory is written out first.
    const auto bytes = cos::writer::write_full(d.doc, {});
    ASSERT_TRUE(bytes);
    cos::testing::TempDir dir;
    cos::testing::write_file(dir / "odd.pdf",
                             std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    EXPECT_EQ(qpdf_placed(dir / "odd.pdf"), c.expected) << c.what;
  }
}

// A filled dynamic XFA form: its one AcroForm field's widget is on page 1.
TEST(Listing, TheSignatureFieldOfAFilledXfaFormIsOnItsPage) {
  const std::filesystem::path path =
      std::filesystem::path(TAVREL_CORPUS_DIR).parent_path() / "findings" / "xfa-dynamic-form-filled.pdf";
  // The sample is not present in every checkout, so its absence skips the test instead of failing
  // it.
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no " << path;
  const auto doc = cos::Document::open(cos::testing::read_file(path));
  ASSERT_TRUE(doc) << doc.error().display();
  // One widget, on the first page. The names keep their [0] indexes, since they are part of the /T
  // text.
  const Placed expected{{"form1[0].SignatureField3[0]", 1}};
  EXPECT_EQ(placed(fields_with_adopted(*doc).fields), expected);
  if (std::filesystem::exists("/usr/bin/qpdf")) {
    EXPECT_EQ(qpdf_placed(path), expected);
  }
}

// The limit holds at its exact edge: 63 parents above the widget are climbed, 64 are not. A chain
// that is too long is refused as a whole, not listed under a shortened name.
TEST(Listing, ParentChainsUpTo63LevelsAreClimbed) {
  for (const int levels : {63, 64}) {
    Doc d;
    d.pages({"/Annots [10 0 R]"});
    d.obj(10, "<< /Subtype /Widget /Rect [0 0 1 1] /Parent 200 0 R >>");
    // Object 200 is the widget's direct parent and higher numbers lie further up. With 63 levels
    // the top is object 262.
    for (int i = 0; i < levels; ++i) {
      // Only the top has the field type, in place of a /Parent, so the climb must reach it to
      // learn what the field is.
      const std::string parent = i + 1 < levels ? " /Parent " + std::to_string(201 + i) + " 0 R" : " /FT /Tx";
      // Each level names the one below as its kid, 199 + i being the previous object, so the links
      // agree in both directions.
      const std::string kid = i == 0 ? "10" : std::to_string(199 + i);
      d.obj(200 + i, "<< /T (n)" + parent + " /Kids [" + kid + " 0 R] >>");
    }
    const Listing listing = fields_with_adopted(d.doc);
    EXPECT_EQ(listing.adopted, levels == 63 ? 1u : 0u) << levels;
  }
}

// Page values count from 0, while the messages count from 1 as a reader would.
TEST(Listing, PagesOfWidgets) {
  Doc d;
  // Widget 10 is on the second and the fifth page, to show that the first one wins. The third page
  // names its /Annots through object 30, and widget 13 is on no page at all.
  d.pages({"", "/Annots [10 0 R]", "/Annots 30 0 R", "", "/Annots [10 0 R 11 0 R]"});
  d.form("/Fields [20 0 R 21 0 R 22 0 R]")
      .obj(30, "[12 0 R]")
      .obj(20, "<< /T (both) /FT /Tx /Kids [10 0 R] >>")
      .obj(10, "<< /Subtype /Widget /Parent 20 0 R /Rect [0 0 1 1] >>")
      .obj(21, "<< /T (fifth) /FT /Tx /Kids [11 0 R] >>")
      .obj(11, "<< /Subtype /Widget /Parent 21 0 R /Rect [0 0 1 1] >>")
      .obj(22, "<< /T (indirect) /FT /Tx /Kids [12 0 R 13 0 R] >>")
      .obj(12, "<< /Subtype /Widget /Parent 22 0 R /Rect [0 0 1 1] >>")
      .obj(13, "<< /Subtype /Widget /Parent 22 0 R /Rect [0 0 1 1] >>");
  const auto list = fields(d.doc);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].widgets[0].page, 1u) << "a widget on pages 2 and 5 belongs to page 2";
  EXPECT_EQ(list[1].widgets[0].page, 4u);
  EXPECT_EQ(list[2].widgets[0].page, 2u) << "through an indirect /Annots";
  // The field's /Kids still list this widget, so it is kept, with neither a page nor a tab
  // position.
  EXPECT_EQ(list[2].widgets[1].page, std::nullopt);
  EXPECT_EQ(list[2].widgets[1].tab, std::nullopt);
}

// The page table keeps the first slot of each reference also when the
// repeats pile up (one /Annots array named by many pages) and it drops them
// part way through.
TEST(Listing, PageTableKeepsTheFirstSlotOfEachReference) {
  // The first page adds 1500 references and the other four 3000 each. That makes 13500 additions
  // for 3000 distinct references, enough repeats for the table to drop some before the end.
  constexpr std::uint32_t kRefs = 3000;
  constexpr std::size_t kPages = 5;
  PageMap map;
  // Each page lists the references backwards, the first page only the odd.
  for (std::size_t p = 0; p < kPages; ++p)
    for (std::uint32_t n = kRefs; n > 0; --n)
      if (p > 0 || n % 2 == 1) map.add({n, 0}, {p, kRefs - n});
  // The number 7 with generation 1 is added last, so it must not be merged with 7 0.
  map.add({7, 1}, {kPages, 0});
  // Sealing comes after the last addition and before the first lookup.
  map.seal();
  // One entry for each distinct reference, plus the one for 7 1.
  ASSERT_EQ(map.size(), kRefs + 1);
  for (std::uint32_t n = 1; n <= kRefs; ++n) {
    const auto slot = map.find({n, 0});
    ASSERT_TRUE(slot) << n;
    // Odd numbers were already on the first page. Even ones first appear on the second, so their
    // page is 1.
    EXPECT_EQ(slot->page, n % 2 == 1 ? 0u : 1u) << n;
    // A reference has the same position on every page that lists it, so the page check above is
    // what tells the first slot from later ones.
    EXPECT_EQ(slot->position, kRefs - n) << n;
    // The index is the rank by number and then generation. 7 0 has index 6 and 7 1 takes index 7,
    // so 8 0 has index 8 instead of 7.
    EXPECT_EQ(map.index({n, 0}), n - 1 + (n > 7 ? 1 : 0)) << n;
  }
  EXPECT_EQ(map.find({7, 1})->page, kPages) << "another generation is another reference";
  // One number past the end and one before the start, neither of which was added.
  EXPECT_FALSE(map.find({kRefs + 1, 0}));
  EXPECT_FALSE(map.index({0, 0}));
}

// Widgets on the pages that the tree reaches only through their own
// /Parent: one whose field's /Kids omit it is one more widget of that field,
// one whose /Parent is written in place is named through it.
TEST(Listing, WidgetsTheKidsOmitAndParentsWrittenInPlace) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::uint32_t, std::string>> objects;
    std::vector<std::string> names;
    std::vector<std::size_t> widgets;  // of each field, all on page 2
  };
  // In the last case a widget without /T takes the name and type of its in-place parent. The other
  // one joins its own name to two nested parents, from the outermost inwards, giving "a.b.c" with
  // the type found on "a". The field "Other" stays in the list with no widgets.
  const Case cases[] = {
      {"kids that omit both widgets",
       {{20, "<< /T (Parent) /FT /Tx /Kids [] >>"},
        {10, "<< /Subtype /Widget /Parent 20 0 R /Rect [0 0 1 1] >>"},
        {11, "<< /Subtype /Widget /Parent 20 0 R /Rect [0 2 1 3] >>"}},
       {"Parent"},
       {2}},
      {"kids that omit one of two",
       {{20, "<< /T (Parent) /FT /Tx /Kids [11 0 R] >>"},
        {10, "<< /Subtype /Widget /Parent 20 0 R /Rect [0 0 1 1] >>"},
        {11, "<< /Subtype /Widget /Parent 20 0 R /Rect [0 2 1 3] >>"}},
       {"Parent"},
       {2}},
      {"parents written in place",
       {{20, "<< /T (Other) /FT /Tx /Kids [] >>"},
        {10, "<< /Subtype /Widget /Parent << /T (Inline) /FT /Tx >> /Rect [0 0 1 1] >>"},
        {11, "<< /Subtype /Widget /T (c) /Parent << /T (b) /Parent << /T (a) /FT /Btn >> >> /Rect [0 2 1 3] >>"}},
       {"Other", "Inline", "a.b.c"},
       {0, 1, 1}},
  };
  for (const Case& c : cases) {
    Doc d;
    // The widgets are on the second page, so a page index left at 0 would be noticed.
    d.pages({"", "/Annots [10 0 R 11 0 R]"});
    d.form("/Fields [20 0 R]");
    for (const auto& [num, text] : c.objects) d.obj(num, text);
    const std::vector<Field> list = fields(d.doc);
    EXPECT_EQ(names(list), c.names) << c.what;
    // Both bounds are checked because a wrong number of fields is already reported above and must
    // not lead to reading past either list.
    for (std::size_t i = 0; i < list.size() && i < c.widgets.size(); ++i) {
      EXPECT_EQ(list[i].widgets.size(), c.widgets[i]) << c.what << ": " << list[i].name;
      for (const Widget& w : list[i].widgets) EXPECT_EQ(w.page, 1u) << c.what << ": " << list[i].name;
    }
  }
}

// The annotations of a written file that are no widgets are told apart
// without being kept loaded, also beside a tree whose /Kids omit a widget:
// a page of a few hundred thousand links would otherwise stay in memory.
TEST(Listing, AnnotationsThatAreNoWidgetsAreNotKeptLoaded) {
  // Two widgets stand around a link and a note. The field's /Kids name only the first widget, so
  // the listing has to look at the page's other annotations to find object 13.
  Doc d;
  d.pages({"/Annots [10 0 R 11 0 R 12 0 R 13 0 R]"});
  d.form("/Fields [20 0 R]")
      .obj(20, "<< /T (Parent) /FT /Tx /Kids [10 0 R] >>")
      .obj(10, "<< /Subtype /Widget /Parent 20 0 R /Rect [0 0 1 1] >>")
      .obj(11, "<< /Subtype /Link /Rect [0 0 1 1] /A << /S /URI /URI (https://example.org) >> >>")
      .obj(12, "<< /Subtype /Text /Rect [0 0 1 1] /Contents (note) >>")
      .obj(13, "<< /Subtype /Widget /Parent 20 0 R /Rect [0 2 1 3] >>");
  // The document is written and opened again, so the listing works on objects read from the file's
  // bytes instead of those set by hand above.
  const auto bytes = cos::writer::write_full(d.doc, {});
  ASSERT_TRUE(bytes);
  const auto opened = cos::Document::open(std::make_shared<const cos::Buffer>(*bytes));
  ASSERT_TRUE(opened);
  const std::vector<Field> list = fields(*opened);
  ASSERT_EQ(names(list), std::vector<std::string>{"Parent"});
  EXPECT_EQ(list[0].widgets.size(), 2u) << "the widget the kids omit is the field's too";
  // The writer numbers objects anew: the link and the note are the page's
  // second and third.
  const auto pages = page_refs(*opened);
  ASSERT_EQ(pages.size(), 1u);
  const cos::SharedObject page = opened->get(pages[0]);
  // The annotations are found by their place on the page, because the numbers used above no longer
  // apply.
  const cos::Array* annots = page->as_dict()->get("Annots")->as_array();
  ASSERT_TRUE(annots && annots->size() == 4);
  // The check comes after the listing and goes by object number. It reads only the references in
  // the array, so it does not load the annotations itself.
  for (const std::size_t at : {1u, 2u}) EXPECT_FALSE(opened->held((*annots)[at].as_ref()->num)) << at;
}

TEST(Listing, FieldsAndWidgetsAreNotKeptLoaded) {
  // Kids merged with their widgets, a field with a widget of its own that
  // holds the field's scripts, and a top field merged with its widget.
  Doc d;
  // Object 11 is a field but no widget, so it is left off the page. Its widget is object 12.
  d.pages({"/Annots [10 0 R 12 0 R 13 0 R]"});
  d.form("/Fields [20 0 R 13 0 R]")
      .obj(20, "<< /T (Parent) /FT /Tx /Kids [10 0 R 11 0 R] >>")
      .obj(10, "<< /Subtype /Widget /T (a) /Parent 20 0 R /Rect [0 0 1 1] /V (one) >>")
      .obj(11, "<< /T (b) /Parent 20 0 R /Kids [12 0 R] >>")
      .obj(12,
           "<< /Subtype /Widget /Parent 11 0 R /Rect [0 2 1 3] "
           "/AA << /F << /S /JavaScript /JS (AFNumber_Format\\(2,0,0,0,\"\",true\\);) >> >> >>")
      .obj(13, "<< /Subtype /Widget /T (top) /FT /Btn /Rect [0 4 1 5] /AP << /N << /Yes 14 0 R >> >> >>")
      .stream(14, "");
  const auto bytes = cos::writer::write_full(d.doc, {});
  ASSERT_TRUE(bytes);
  const auto opened = cos::Document::open(std::make_shared<const cos::Buffer>(*bytes));
  ASSERT_TRUE(opened);
  const std::vector<Field> list = fields(*opened);
  // "Parent" is missing because its kids have names of their own. Only the fields at the ends of
  // the tree are listed.
  ASSERT_EQ(names(list), (std::vector<std::string>{"Parent.a", "Parent.b", "top"}));
  EXPECT_EQ(list[0].value, std::vector<std::string>{"one"});
  // Object 11 has no /AA. The number format comes from the script in widget 12, its only kid.
  EXPECT_TRUE(std::holds_alternative<af::Format::Number>(list[1].actions.format.value)) << "read from its widget";
  // The on state is the key under /AP /N that is not Off, here the only key there.
  EXPECT_EQ(list[2].widgets.at(0).on_state, "Yes");
  // The values checked above were already copied into the list. For "Parent.a" and "top" the field
  // and the widget are the same object, while "Parent.b" has one of each.
  for (const Field& field : list) {
    EXPECT_FALSE(opened->held(field.object.num)) << field.name;
    for (const Widget& widget : field.widgets) EXPECT_FALSE(opened->held(widget.object.num)) << field.name;
  }
}

// Loops back to the root end; a page listed twice is a page at both places.
TEST(Listing, PageTreeLoopsEndAndEveryPlaceIsAPage) {
  // The walk visits 3, then 4 and its kid 5, skips the link from 4 back to 1, visits 3 again and
  // skips 1. Remembering every node ever seen would lose the second 3, so only a return to a node
  // still being walked may end a branch. Object 5 counts as a page though it has no /Parent.
  Doc d;
  d.obj(1, "<< /Type /Pages /Kids [3 0 R 4 0 R 3 0 R 1 0 R] >>")
      .obj(3, "<< /Type /Page /Parent 1 0 R >>")
      .obj(4, "<< /Type /Pages /Kids [5 0 R 1 0 R] >>")
      .obj(5, "<< /Type /Page >>");
  EXPECT_EQ(page_refs(d.doc), (std::vector<cos::ObjRef>{{3, 0}, {5, 0}, {3, 0}}));
  // Without a catalog there are neither pages nor fields, and both calls return empty lists
  // instead of failing.
  d.doc.trailer_mut().remove("Root");
  EXPECT_TRUE(page_refs(d.doc).empty());
  EXPECT_TRUE(fields_with_adopted(d.doc).fields.empty());
}

// The form may be a reference or written in place in the catalog, and both ways are followed. Each
// lookup reads the document anew, so it sees the objects replaced in between.
TEST(Listing, FormDictionary) {
  Doc d;
  EXPECT_FALSE(acroform(d.doc));
  d.obj(2, "<< /Type /Catalog /Pages 1 0 R /AcroForm 9 0 R >>").obj(9, "<< /DA (x) >>");
  ASSERT_TRUE(acroform(d.doc));
  EXPECT_TRUE(acroform(d.doc)->contains("DA"));
  // An /AcroForm that leads to something other than a dictionary counts as no form.
  d.obj(9, "[1 2]");
  EXPECT_FALSE(acroform(d.doc));
  d.obj(2, "<< /Type /Catalog /Pages 1 0 R /AcroForm << /DA (y) >> >>");
  ASSERT_TRUE(acroform(d.doc));
  EXPECT_TRUE(acroform(d.doc)->contains("DA"));
}

// Each full name repeats the parent's 16 MiB, so the cost grows with the number of kids although
// the document stays small. The listing must stop on the total size of the names and keep the
// fields found so far.
TEST(Listing, HugeInheritedNamesStopTheListingInsteadOfExhaustingMemory) {
  // A 16 MiB name shared by 40 kids would make 640 MiB of names.
  Doc d;
  d.pages({""});
  d.form("/Fields [20 0 R]");
  std::string kids;
  for (int i = 0; i < 40; ++i) {
    d.obj(30 + i, "<< /T (k" + std::to_string(i) + ") /Rect [0 0 1 1] >>");
    kids += std::to_string(30 + i) + " 0 R ";
  }
  // The parent is built from objects, so the long name does not have to be written out as PDF
  // syntax and parsed.
  d.doc.set(20, 0,
            cos::Object(cos::Dict{{"T", cos::Object::string(std::string(16 << 20, 'n'))},
                                  {"FT", cos::Object::name("Tx")},
                                  {"Kids", testing::parse("[" + kids + "]")}}));
  const auto list = fields(d.doc);
  // At least 6 fields, about 96 MiB of names, must be listed, and at most 15, about 240 MiB. The
  // range leaves room to adjust the limit without touching this test.
  EXPECT_GT(list.size(), 5u);
  EXPECT_LT(list.size(), 16u);
}

}  // namespace
}  // namespace tavrel::forms
