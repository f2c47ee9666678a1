/*
 * Builds small PDF documents in memory, flattens their annotations and form fields into page
 * content, and compares the resulting objects as PDF text. FlatDoc holds the document and reads
 * back what flattening changed: the annotation lists, the drawn content and the XObject names.
 * Flattening alters the document in place, so each scenario starts from a fresh one. The first
 * tests cover which annotations are drawn, kept or dropped, and how names and lists are written;
 * the later ones cover missing appearances, the field tree and number formatting. Callbacks in
 * Helpers take the place of the code that builds appearances and redraws fields, and they record
 * what they were asked for.
 */
#include "edit/flatten.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cos/writer.h"
#include "edit/marks.h"
#include "syntax.h"

namespace tavrel::edit::flatten {
namespace {

using cos::testing::parse;

// A document of pages 100 + i (content stream 10 + i), each with the given
// /Annots entry text (empty: none); the catalog is object 2.
struct FlatDoc {
  // Content streams take numbers from 10 and the tests put their own objects from 20 up, so an
  // eleventh page would have its stream overwritten by a test's object 20.
  explicit FlatDoc(const std::vector<std::string>& annots, std::string_view catalog = "") {
    std::string kids;
    for (std::size_t i = 0; i < annots.size(); ++i) {
      const auto stream = static_cast<std::uint32_t>(10 + i);
      const auto page = static_cast<std::uint32_t>(100 + i);
      doc.set(stream, 0, cos::Object(cos::Stream::from_raw({}, cos::Buffer{'0', ' ', 'g', '\n'})));
      // An empty text leaves the key out altogether, which is not the same as the entry "[]".
      const std::string list = annots[i].empty() ? "" : " /Annots " + annots[i];
      obj(page, "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 600 800] /Contents " + std::to_string(stream) + " 0 R" +
                    list + " >>");
      kids += std::to_string(page) + " 0 R ";
    }
    obj(1, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(annots.size()) + " >>");
    obj(2, "<< /Type /Catalog /Pages 1 0 R " + std::string(catalog) + " >>");
    // The catalog, and with it any /AcroForm passed in, is found through this trailer entry.
    doc.trailer_mut().set("Root", cos::Object(cos::ObjRef{2, 0}));
  }

  // Replaces whatever the number held before; FieldTree relies on that to swap in another catalog
  // after construction.
  void obj(std::uint32_t num, std::string_view text) { doc.set(num, 0, parse(text)); }
  // An appearance stream.
  void form(std::uint32_t num, std::string_view entries = "/Type /XObject /Subtype /Form /BBox [0 0 50 50]") {
    // The default box is as large as the /Rect [0 0 50 50] used by many annotations here, so their
    // drawing matrix comes out as 1 0 0 1 0 0.
    const cos::Object dict = parse("<< " + std::string(entries) + " >>");
    doc.set(num, 0, cos::Object(cos::Stream::from_raw(*dict.as_dict(), cos::Buffer{'0', ' ', 'g'})));
  }

  // Shows the object itself without following references, and needs the number to exist.
  std::string text(std::uint32_t num) const { return cos::writer::to_pdf(*doc.get(num)); }
  // PDF text as the writer spells it.
  static std::string pdf(std::string_view text) { return cos::writer::to_pdf(parse(text)); }
  // Returns a copy: changing it leaves the document as it was, and it does not follow later
  // changes.
  cos::Dict page(std::size_t i) const { return *doc.get(static_cast<std::uint32_t>(100 + i))->dict_of(); }
  // The /Annots entry, references followed once, as PDF text; "none".
  std::string annots(std::size_t i) const {
    const cos::Dict dict = page(i);
    const auto* entry = dict.get("Annots");
    // "none" means that the key is missing, while an empty list that is still there reads "[]".
    return entry ? cos::writer::to_pdf(*doc.resolve(*entry)) : "none";
  }
  // The page's "Flattened" stream; empty when there is none.
  std::string drawn(std::size_t i) {
    // The page's own "0 g" carries no such tag and is left out. Several tagged streams would be
    // joined in content order.
    std::string out;
    for (const auto& item : contents(doc, static_cast<std::uint32_t>(100 + i))) {
      if (stream_tag(doc, item) != std::optional<std::string>("Flattened")) continue;
      const auto data = doc.resolve(item)->as_stream()->decoded();
      out.append(data->begin(), data->end());
    }
    return out;
  }
  // Needs a page that has /Resources with an /XObject entry, so it is for pages where something
  // was drawn or the test put names in itself.
  std::string xobjects(std::size_t i) const {
    const cos::Dict dict = page(i);
    const auto resources = doc.resolve(*dict.get("Resources"));
    return cos::writer::to_pdf(*resources->dict_of()->get("XObject"));
  }

  cos::Document doc = cos::Document::new_empty();
};

// Marks an annotation as Fill & Sign only when /LVFillSign is the boolean true; a missing key or a
// value of another type does not count. The other callbacks stay unset.
Helpers fill_sign_by_marker() {
  Helpers h;
  h.is_fill_sign = [](const cos::Document&, const cos::Dict& d) {
    return d.get("LVFillSign") && d.get("LVFillSign")->as_bool() == true;
  };
  return h;
}

// One row of the table below, run on its own one-page document. The count is of annotations drawn,
// not of those removed: the row with the pop-up and the reply removes four and counts 1.
struct Case {
  const char* name;
  std::string annots;
  std::vector<std::pair<std::uint32_t, std::string>> objects;
  FlattenSelection selection;
  // "[]" here stands for a list that emptied, which the page shows by having no /Annots key.
  std::string left;   // /Annots afterwards
  std::string lines;  // the Flattened stream
  std::size_t count;
};

// The first flag takes comments and the second form widgets, so kComments leaves widgets in the
// list.
constexpr FlattenSelection kAll{true, true, false};
constexpr FlattenSelection kComments{true, false, false};
const FlattenSelection kFillSign = FlattenSelection::fill_sign();

// Each row gives the annotations, what must stay in /Annots and the exact drawing operators. A row
// can expect removal without drawing, which is why the list and the stream are checked apart.
TEST(Flatten, WhatIsDrawnAndWhatGoes) {
  // The rectangle matches form 30, so these rows draw with the identity matrix and show only the
  // choice of annotations. In the reversed row, [100 700 50 650] becomes [50 650 100 700]: still
  // 50 by 50, so the scale is 1 and the move is 50 650.
  const std::string sq = "/Subtype /Square /AP << /N 30 0 R >> /Rect [0 0 50 50]";
  // In the rows, /F 2 is hidden and /F 32 is no-view. A hidden reply still goes when the comment
  // it answers goes, and its own pop-up goes with it. A check box picks its appearance by /AS, so
  // without /AS no state is chosen and the widget is removed undrawn. The Fill & Sign mark has no
  // effect on a link, a pop-up or a widget.
  const std::vector<Case> cases = {
      {"hidden and no-view stay, no print flag drawn",
       "[20 0 R 21 0 R 22 0 R]",
       {{20, "<< " + sq + " /F 2 >>"}, {21, "<< " + sq + " /F 32 >>"}, {22, "<< " + sq + " /F 0 >>"}},
       kAll,
       "[20 0 R 21 0 R]",
       "q 1 0 0 1 0 0 cm /LVFl0 Do Q\n",
       1},
      {"links and pop-ups never",
       "[20 0 R 21 0 R]",
       {{20, "<< /Subtype /Link /Rect [0 0 5 5] >>"}, {21, "<< /Subtype /Popup /Rect [0 0 5 5] >>"}},
       kAll,
       "[20 0 R 21 0 R]",
       "",
       0},
      {"pop-up of a removed parent and a reply go",
       "[20 0 R 21 0 R 22 0 R 23 0 R]",
       {{20, "<< " + sq + " /Popup 21 0 R >>"},
        {21, "<< /Subtype /Popup /Parent 20 0 R >>"},
        {22, "<< /Subtype /Text /IRT 20 0 R /F 2 >>"},
        {23, "<< /Subtype /Popup /Parent 22 0 R >>"}},
       kAll,
       "[]",
       "q 1 0 0 1 0 0 cm /LVFl0 Do Q\n",
       1},
      {"check box Off drawn Off, no /AS undrawn",
       "[20 0 R 21 0 R]",
       {{20, "<< /Subtype /Widget /FT /Btn /AS /Off /AP << /N << /Yes 31 0 R /Off 30 0 R >> >> /Rect [0 0 50 50] >>"},
        {21, "<< /Subtype /Widget /FT /Btn /AP << /N << /Yes 31 0 R /Off 30 0 R >> >> /Rect [0 0 50 50] >>"}},
       kAll,
       "[]",
       "q 1 0 0 1 0 0 cm /LVFl0 Do Q\n",
       1},
      {"a reversed rectangle is normalised",
       "[20 0 R]",
       {{20, "<< /Subtype /Square /AP << /N 30 0 R >> /Rect [100 700 50 650] >>"}},
       kAll,
       "[]",
       "q 1 0 0 1 50 650 cm /LVFl0 Do Q\n",
       1},
      {"quarter turn",
       "[20 0 R]",
       {{20, "<< /Subtype /Square /AP << /N 32 0 R >> /Rect [10 10 110 210] >>"}},
       kAll,
       "[]",
       "q 1 0 0 1 110 10 cm /LVFl0 Do Q\n",
       1},
      {"a tiny scale keeps its digits",
       "[20 0 R]",
       {{20, "<< /Subtype /Square /AP << /N 33 0 R >> /Rect [0 0 0.1 1000] >>"}},
       kAll,
       "[]",
       "q 0.0001 0 0 1 0 0 cm /LVFl0 Do Q\n",
       1},
      {"no rectangle, no box, a direct appearance: removed undrawn",
       "[20 0 R 21 0 R 22 0 R]",
       {{20, "<< /Subtype /Square /AP << /N 30 0 R >> /Rect [0 0 50] >>"},
        {21, "<< /Subtype /Square /AP << /N 34 0 R >> /Rect [0 0 5 5] >>"},
        {22, "<< /Subtype /Square /AP << /N << /BBox [0 0 1 1] >> >> /Rect [0 0 5 5] >>"}},
       kAll,
       "[]",
       "",
       0},
      {"comments only keeps widgets",
       "[20 0 R 21 0 R]",
       {{20, "<< " + sq + " >>"}, {21, "<< /Subtype /Widget /FT /Tx /AP << /N 30 0 R >> /Rect [0 0 5 5] >>"}},
       kComments,
       "[21 0 R]",
       "q 1 0 0 1 0 0 cm /LVFl0 Do Q\n",
       1},
      {"Fill & Sign only keeps the rest",
       "[20 0 R 21 0 R 22 0 R 23 0 R 24 0 R]",
       {{20, "<< " + sq + " /LVFillSign true >>"},
        {21, "<< " + sq + " >>"},
        {22, "<< /Subtype /Link /LVFillSign true /Rect [0 0 5 5] >>"},
        {23, "<< /Subtype /Popup /LVFillSign true >>"},
        {24, "<< /Subtype /Widget /LVFillSign true /AP << /N 30 0 R >> /Rect [0 0 5 5] >>"}},
       kFillSign,
       "[21 0 R 22 0 R 23 0 R 24 0 R]",
       "q 1 0 0 1 0 0 cm /LVFl0 Do Q\n",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlatDoc d({c.annots});
    d.form(30);
    d.form(31);
    // The matrix sends (x, y) to (-y, x), so the box becomes [-100 0 0 200]. That is 100 by 200,
    // the size of the rectangle [10 10 110 210], so the scale is 1 and the move is 10 + 100 = 110
    // across and 10 up.
    d.form(32, "/Type /XObject /Subtype /Form /BBox [0 0 200 100] /Matrix [0 1 -1 0 0 0]");
    // Fitted into [0 0 0.1 1000] this box scales by 0.1 / 1000 = 0.0001 across and by 1 upwards;
    // rounding to a few decimals would turn the first into 0.
    d.form(33, "/Type /XObject /Subtype /Form /BBox [0 0 1000 1000]");
    // A box of zero width gives no scale to divide by, so its annotation is dropped without being
    // drawn.
    d.form(34, "/Type /XObject /Subtype /Form /BBox [0 0 0 10]");
    // Set after the shared forms, so a row could replace one of them.
    for (const auto& [num, text] : c.objects) d.obj(num, text);
    const auto count = flatten_which(d.doc, {0}, c.selection, fill_sign_by_marker());
    ASSERT_TRUE(count) << count.error().display();
    EXPECT_EQ(*count, c.count);
    // The expected list goes through the same writer as the real one, so spacing in the table does
    // not matter. The drawn stream below is compared character by character.
    EXPECT_EQ(d.annots(0), c.left == "[]" ? "none" : FlatDoc::pdf(c.left));
    EXPECT_EQ(d.drawn(0), c.lines);
  }
}

TEST(Flatten, NamesAndPages) {
  // A taken name is skipped; each page counts from 0.
  FlatDoc d({"[20 0 R 21 0 R]", "[22 0 R]"});
  d.form(30);
  const std::string sq = "<< /Subtype /Square /AP << /N 30 0 R >> /Rect [0 0 50 50] >>";
  d.obj(20, sq);
  d.obj(21, sq);
  d.obj(22, sq);
  // The page object is a copy, so it has to be set back for the names to reach the document.
  cos::Object page = *d.doc.get(100);
  page.as_dict_mut()->set("Resources", parse("<< /XObject << /LVFl0 30 0 R /LVFl2 30 0 R >> >>"));
  d.doc.set(100, 0, page);
  const auto count = flatten(d.doc, {0, 1}, true, true, {});
  ASSERT_TRUE(count);
  EXPECT_EQ(*count, 3u);
  // With 0 and 2 taken, the counter goes on to 1 and then 3. Page 1 has no names yet and starts
  // again at 0.
  EXPECT_EQ(d.drawn(0), "q 1 0 0 1 0 0 cm /LVFl1 Do Q\nq 1 0 0 1 0 0 cm /LVFl3 Do Q\n");
  EXPECT_EQ(d.drawn(1), "q 1 0 0 1 0 0 cm /LVFl0 Do Q\n");
  EXPECT_EQ(d.xobjects(0), FlatDoc::pdf("<< /LVFl0 30 0 R /LVFl2 30 0 R /LVFl1 30 0 R /LVFl3 30 0 R >>"));
  // The appearance itself is shared, not copied.
  EXPECT_EQ(d.xobjects(1), FlatDoc::pdf("<< /LVFl0 30 0 R >>"));

  // Drawn in the counter's order, the new names are listed in byte order
  // after the existing ones.
  std::string list;
  // Twelve annotations with number 5 taken use the names 0 to 12, enough to tell counting order
  // from byte order.
  for (std::uint32_t i = 0; i < 12; ++i) list += std::to_string(40 + i) + " 0 R ";
  FlatDoc many({"[" + list + "]"});
  many.form(30);
  for (std::uint32_t i = 0; i < 12; ++i) many.obj(40 + i, sq);
  cos::Object crowded = *many.doc.get(100);
  crowded.as_dict_mut()->set("Resources", parse("<< /XObject << /Z 30 0 R /LVFl5 30 0 R >> >>"));
  many.doc.set(100, 0, crowded);
  ASSERT_TRUE(flatten(many.doc, {0}, true, true, {}));
  std::string lines;
  for (const char* name : {"0", "1", "2", "3", "4", "6", "7", "8", "9", "10", "11", "12"})
    lines += std::string("q 1 0 0 1 0 0 cm /LVFl") + name + " Do Q\n";
  EXPECT_EQ(many.drawn(0), lines);
  // In byte order LVFl10 comes before LVFl2. /Z stays first because existing entries keep their
  // places and are not sorted in with the new ones.
  EXPECT_EQ(many.xobjects(0), FlatDoc::pdf("<< /Z 30 0 R /LVFl5 30 0 R /LVFl0 30 0 R /LVFl1 30 0 R /LVFl10 30 0 R "
                                           "/LVFl11 30 0 R /LVFl12 30 0 R /LVFl2 30 0 R /LVFl3 30 0 R /LVFl4 30 0 R "
                                           "/LVFl6 30 0 R /LVFl7 30 0 R /LVFl8 30 0 R /LVFl9 30 0 R >>"));
}

TEST(Flatten, AnnotsListsAndMissingPages) {
  // A direct list that empties loses the key; an indirect one is emptied in
  // place and the page keeps naming it.
  FlatDoc d({"[20 0 R]", "40 0 R"});
  d.form(30);
  d.obj(20, "<< /Subtype /Square /AP << /N 30 0 R >> /Rect [0 0 50 50] >>");
  d.obj(21, "<< /Subtype /Square /AP << /N 30 0 R >> /Rect [0 0 50 50] >>");
  d.obj(40, "[21 0 R]");
  ASSERT_TRUE(flatten(d.doc, {0, 1}, true, true, {}));
  EXPECT_FALSE(d.page(0).contains("Annots"));
  // The reference has to survive, since other objects could name the same list.
  EXPECT_EQ(d.page(1).reference("Annots"), (cos::ObjRef{40, 0}));
  EXPECT_EQ(d.text(40), FlatDoc::pdf("[]"));

  // An index past the end fails before page 0 changes.
  FlatDoc e({"[20 0 R]", "", "", "", ""});
  e.form(30);
  e.obj(20, "<< /Subtype /Square /AP << /N 30 0 R >> /Rect [0 0 50 50] >>");
  const std::string before = cos::testing::snapshot(e.doc);
  // The valid index comes first on purpose: if pages were checked one at a time, page 0 would
  // already be flattened when 7 is refused. The equal snapshots show that all indexes are checked
  // before anything is written.
  const auto missing = flatten(e.doc, {0, 7}, true, true, {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), EditError::page_missing(7));
  EXPECT_EQ(missing.error().display(), "page 7 does not exist");
  EXPECT_EQ(cos::testing::snapshot(e.doc), before);
}

TEST(Flatten, AppearancesAreMadeForms) {
  // An appearance without /Subtype gets /Type /XObject /Subtype /Form; an
  // existing /Type is kept.
  FlatDoc d({"[20 0 R 21 0 R]"});
  // The Do operator draws a stream as a form only when its /Subtype says so, and an appearance
  // used as an XObject therefore needs the entry.
  d.form(30, "/BBox [0 0 50 50]");
  d.form(31, "/Type /Foo /BBox [0 0 50 50]");
  d.obj(20, "<< /Subtype /Square /AP << /N 30 0 R >> /Rect [0 0 50 50] >>");
  d.obj(21, "<< /Subtype /Square /AP << /N 31 0 R >> /Rect [0 0 50 50] >>");
  ASSERT_TRUE(flatten(d.doc, {0}, true, true, {}));
  // Read from the same object number as before, which shows that the appearance is completed in
  // place and not copied.
  const cos::Dict& a = d.doc.get(30)->as_stream()->dict;
  EXPECT_EQ(a.name("Type"), "XObject");
  EXPECT_EQ(a.name("Subtype"), "Form");
  const cos::Dict& b = d.doc.get(31)->as_stream()->dict;
  EXPECT_EQ(b.name("Type"), "Foo");
  EXPECT_EQ(b.name("Subtype"), "Form");
}

TEST(Flatten, CommentsWithoutAppearanceGetOne) {
  // Only a comment referenced from /Annots is given an appearance; a direct
  // one is removed undrawn, and a builder that fails changes nothing.
  FlatDoc d({"[20 0 R 21 0 R << /Subtype /Circle /Rect [0 0 5 5] >>]"});
  d.obj(20, "<< /Subtype /Square /Rect [0 0 50 50] >>");
  d.obj(21, "<< /Subtype /Circle /Rect [0 0 50 50] >>");
  std::vector<std::uint32_t> asked;
  Helpers h;
  // Succeeds for 20 by adding stream 30 and returning its reference, and gives nothing for 21.
  // That one call thus covers both outcomes.
  h.build_appearance = [&](cos::Document& doc, cos::ObjRef ref) -> std::optional<cos::ObjRef> {
    asked.push_back(ref.num);
    if (ref.num != 20) return std::nullopt;
    doc.set(30, 0, cos::Object(cos::Stream::from_raw(*parse("<< /Subtype /Form /BBox [0 0 50 50] >>").as_dict(), {})));
    return cos::ObjRef{30, 0};
  };
  const auto count = flatten(d.doc, {0}, true, false, h);
  ASSERT_TRUE(count);
  // All three annotations go, but only 20 was drawn. The circle written directly into the list has
  // no reference to hand to the builder, so it is missing from asked.
  EXPECT_EQ(*count, 1u);
  EXPECT_EQ(asked, (std::vector<std::uint32_t>{20, 21}));
  EXPECT_EQ(d.annots(0), "none");
}

TEST(Flatten, FieldTree) {
  // Field 50 has one widget (60); field 51 is a parent of 52 (widget kid
  // 61) and of the unflattened hidden widget 62's field 53; field 54 has no
  // kids left; 55 is untouched.
  const std::string widget = "/Subtype /Widget /AP << /N 30 0 R >> /Rect [0 0 50 50]";
  // The AcroForm text goes straight into the catalog, so a test can pass a reference or a direct
  // dictionary. With a reference the caller still has to set the object itself.
  const auto build = [&](std::string_view acroform) {
    auto d = std::make_unique<FlatDoc>(std::vector<std::string>{"[60 0 R 61 0 R 62 0 R 63 0 R]"},
                                       "/AcroForm " + std::string(acroform));
    d->form(30);
    d->obj(60, "<< " + widget + " /FT /Tx /T (a) >>");
    d->obj(61, "<< " + widget + " /Parent 52 0 R >>");
    d->obj(62, "<< " + widget + " /Parent 53 0 R /F 2 >>");
    d->obj(63, "<< /Subtype /Square /AP << /N 30 0 R >> /Rect [0 0 50 50] >>");
    d->obj(52, "<< /T (b) /Parent 51 0 R /Kids [61 0 R] >>");
    d->obj(53, "<< /T (c) /Parent 51 0 R /Kids [62 0 R] >>");
    d->obj(51, "<< /T (p) /Kids [52 0 R 53 0 R] >>");
    d->obj(54, "<< /T (e) /Kids [] >>");
    d->obj(55, "<< /T (f) >>");
    // This field names widget 61 although the widget's /Parent is 52, so pruning has to work from
    // /Kids and not only from /Parent.
    d->obj(56, "<< /T (q) /Kids [61 0 R] >>");
    return d;
  };
  auto d = build("70 0 R");
  d->obj(70, "<< /Fields [60 0 R 51 0 R 54 0 R 55 0 R 56 0 R] /XFA 71 0 R >>");
  d->obj(2, "<< /Type /Catalog /Pages 1 0 R /AcroForm 70 0 R /NeedsRendering true >>");
  ASSERT_TRUE(flatten(d->doc, {0}, false, true, {}));
  // 60 goes as field and widget in one, 54 and 56 because no kids are left, while 55 never had
  // /Kids and stays. The /XFA entry goes too, as it would describe fields that are no longer
  // there.
  EXPECT_EQ(d->text(70), FlatDoc::pdf("<< /Fields[51 0 R 55 0 R] >>"));
  // 52 lost its only widget and is taken out of its parent; 53 stays because its widget is hidden
  // and was not flattened.
  EXPECT_EQ(d->text(51), FlatDoc::pdf("<< /T(p)/Kids[53 0 R] >>"));
  EXPECT_FALSE(d->doc.get(2)->dict_of()->contains("NeedsRendering"));
  // 62 is hidden, and 63 is a comment, which this call did not ask for.
  EXPECT_EQ(d->annots(0), FlatDoc::pdf("[62 0 R 63 0 R]"));

  // Comments only: the tree and the XFA stay. A direct AcroForm without
  // /Fields gets an empty list once a widget went.
  auto c = build("70 0 R");
  c->obj(70, "<< /Fields [60 0 R] /XFA 71 0 R >>");
  ASSERT_TRUE(flatten(c->doc, {0}, true, false, {}));
  EXPECT_EQ(c->text(70), FlatDoc::pdf("<< /Fields[60 0 R]/XFA 71 0 R >>"));
  auto e = build("<< /DA (x) >>");
  // The default appearance entry is kept. The AcroForm is read from the catalog below because it
  // has no object number of its own here.
  ASSERT_TRUE(flatten(e->doc, {0}, false, true, {}));
  EXPECT_EQ(cos::writer::to_pdf(*e->doc.get(2)->dict_of()->get("AcroForm")), FlatDoc::pdf("<< /DA(x)/Fields[] >>"));
}

TEST(Flatten, SharedKidsAreExaminedOnce) {
  // 64 levels, each field naming the next twice: without remembering the
  // answers this is 2^64 visits.
  FlatDoc d({"[60 0 R]"}, "/AcroForm << /Fields [200 0 R] >>");
  d.form(30);
  d.obj(60, "<< /Subtype /Widget /FT /Tx /AP << /N 30 0 R >> /Rect [0 0 50 50] /T (w) >>");
  // Fields 200 to 263 form a chain: level 0 names 201 twice, and level 63 names widget 60 twice.
  // Each level also names 61, which is never flattened, so no level runs out of kids and the whole
  // chain stays.
  for (std::uint32_t level = 0; level < 64; ++level) {
    const std::uint32_t next = level == 63 ? 60 : 201 + level;
    d.obj(200 + level, "<< /Kids [" + std::to_string(next) + " 0 R " + std::to_string(next) + " 0 R 61 0 R] >>");
  }
  d.obj(61, "<< /T (x) >>");
  ASSERT_TRUE(flatten(d.doc, {0}, false, true, {}));
  EXPECT_EQ(d.text(263), FlatDoc::pdf("<< /Kids [61 0 R] >>"));
  // A loop through /Kids ends too.
  FlatDoc l({"[60 0 R]"}, "/AcroForm << /Fields [80 0 R] >>");
  l.form(30);
  l.obj(60, "<< /Subtype /Widget /FT /Tx /AP << /N 30 0 R >> /Rect [0 0 50 50] >>");
  // 80 and 81 name each other. Widget 60 is removed from 80, while 81 stays although it leads only
  // back to 80.
  l.obj(80, "<< /Kids [81 0 R 60 0 R] >>");
  l.obj(81, "<< /Kids [80 0 R] >>");
  ASSERT_TRUE(flatten(l.doc, {0}, false, true, {}));
  EXPECT_EQ(l.text(80), FlatDoc::pdf("<< /Kids [81 0 R] >>"));
}

TEST(Flatten, FieldsAreRedrawnWhereTheViewerWouldDraw) {
  // Under /NeedAppearances a text field with an appearance is redrawn too;
  // a check box only when its state has no appearance; never signatures or
  // push buttons; each field once.
  const std::string at = " /Rect [0 0 50 50]";
  // 62 belongs to the same field as 61 and its Off state has an appearance. 65 is hidden and
  // therefore not flattened. 66 has no /AS, so there is no state to miss.
  FlatDoc d({"[60 0 R 61 0 R 62 0 R 63 0 R 64 0 R 65 0 R 66 0 R]"}, "/AcroForm << /Fields [] /NeedAppearances true >>");
  d.form(30);
  d.obj(60, "<< /Subtype /Widget /FT /Tx /T (name) /V (Ann) /AP << /N 30 0 R >>" + at + " >>");
  d.obj(61, "<< /Subtype /Widget /Parent 50 0 R /AS /On /AP << /N << /Off 30 0 R >> >>" + at + " >>");
  d.obj(62, "<< /Subtype /Widget /Parent 50 0 R /AS /Off /AP << /N << /Off 30 0 R >> >>" + at + " >>");
  d.obj(50, "<< /FT /Btn /T (box) /Parent 51 0 R >>");
  d.obj(51, "<< /T (group) >>");
  d.obj(63, "<< /Subtype /Widget /FT /Sig /T (sig)" + at + " >>");
  d.obj(64, "<< /Subtype /Widget /FT /Btn /Ff 65536 /T (push)" + at + " >>");
  d.obj(65, "<< /Subtype /Widget /FT /Ch /T (choice) /F 2" + at + " >>");
  d.obj(66, "<< /Subtype /Widget /FT /Btn /T (noas) /AP << /N << /Off 30 0 R >> >>" + at + " >>");
  std::vector<std::string> asked;
  Helpers h;
  // Only records the name and reports success, so the test sees which fields were asked for and in
  // what order.
  h.redraw_field = [&](cos::Document&, const std::string& name) -> std::expected<void, std::string> {
    asked.push_back(name);
    return {};
  };
  // Page 0 is passed twice, which must not ask for any field a second time.
  ASSERT_TRUE(flatten(d.doc, {0, 0}, false, true, h));
  // The full name joins the /T entries from the topmost parent down with dots: 51 is "group" and
  // 50 is "box".
  EXPECT_EQ(asked, (std::vector<std::string>{"name", "group.box"}));

  // A failed redraw of a field with a value refuses the flattening with the
  // forms text; without a value the widget goes as it was written.
  h.redraw_field = [](cos::Document&, const std::string&) -> std::expected<void, std::string> {
    return std::unexpected("the field can't be drawn");
  };
  FlatDoc empty({"[60 0 R]"});
  // There is no appearance, so a redraw is tried and fails. The value is empty, so nothing a
  // reader entered is lost: the widget is removed and the count stays 0.
  empty.obj(60, "<< /Subtype /Widget /FT /Tx /T (name) /V ()" + at + " >>");
  const auto quiet = flatten(empty.doc, {0}, false, true, h);
  ASSERT_TRUE(quiet);
  EXPECT_EQ(*quiet, 0u);
  FlatDoc valued({"[60 0 R]"});
  // Removing this widget undrawn would lose the text "New" from the page, so the whole call fails.
  valued.obj(60, "<< /Subtype /Widget /FT /Tx /T (name) /V (New)" + at + " >>");
  const auto refused = flatten(valued.doc, {0}, false, true, h);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "the field can't be drawn");
}

TEST(Flatten, Numbers) {
  // Six significant digits are kept and never an exponent, which PDF numbers do not allow:
  // -0.000123456 keeps all its digits and 123456.7 rounds to 123457. A huge value is capped at
  // 10000000.
  const std::vector<std::pair<double, std::string>> cases = {
      {1, "1"},
      {0.0001, "0.0001"},
      {0.5, "0.5"},
      {1.23456789, "1.23457"},
      {123456.7, "123457"},
      {-0.000123456, "-0.000123456"},
      {0, "0"},
      {1e300, "10000000"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(scale_number(v), text) << v;
  FlatDoc d({""});
  // The list is reached through a reference and its last element is one too; both are followed, so
  // 30 0 R reads as 4.
  d.obj(20, "[1 2.5 30 0 R]");
  d.obj(30, "4");
  const cos::Object ref(cos::ObjRef{20, 0});
  EXPECT_EQ(nums(d.doc, &ref), (std::vector<double>{1, 2.5, 4}));
  // One element that is not a number refuses the whole list instead of being skipped. A value that
  // is no array and a null pointer give no result either.
  const cos::Object bad = parse("[1 /x]");
  EXPECT_FALSE(nums(d.doc, &bad));
  const cos::Object none = parse("5");
  EXPECT_FALSE(nums(d.doc, &none));
  EXPECT_FALSE(nums(d.doc, nullptr));
}

}  // namespace
}  // namespace tavrel::edit::flatten
