// Applying redaction marks over small documents built with the object
// layer: one table of documents, each applied and then read back for what
// left the pages (content, annotations, fields, replacement texts,
// thumbnails) and what stayed.
#include "redact/apply.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cos/writer.h"
#include "forms/listing.h"
#include "model/page.h"
#include "redact/marks.h"
#include "syntax.h"

namespace tavrel::redact {
namespace {

using cos::Array;
using cos::Dict;
using cos::Object;
using cos::ObjRef;
using cos::testing::parse;

// /Widths from 32 to 126, 500 each: a glyph of size 10 is 5 points wide.
std::string widths() {
  // One width for each of the 95 codes from 32 to 126, matching /FirstChar 32 in the font that Doc
  // builds.
  std::string w = "[";
  for (int c = 32; c <= 126; ++c) w += " 500";
  return w + "]";
}

// The entry, or null when absent.
const Object& at(const Dict& dict, std::string_view key) {
  // Static, so the returned reference outlives the call and a lookup on a missing key can be
  // chained without a null check.
  static const Object kNull;
  const Object* value = dict.get(key);
  return value ? *value : kNull;
}

// "Secret" at (100, 700) and "Public" at (300, 700), size 10: 30 points
// wide each, from 697.7 to 707.2 high.
constexpr std::string_view kText = "BT /F1 10 Tf 100 700 Td (Secret) Tj 200 0 Td (Public) Tj ET";
// Encloses "Secret", which runs from x 100 to 130, with room on each side, and ends well short of
// "Public" at 300.
constexpr Rect kOverSecret{95, 690, 140, 715};

// A document whose page tree (object 1) holds `count` Letter pages, each
// with its own resources (Helvetica with widths as /F1) and kText unless
// told otherwise; the catalog is object 2.
struct Doc {
  cos::Document doc = cos::Document::new_empty();
  std::vector<ObjRef> pages;
  ObjRef font;

  explicit Doc(std::size_t count, bool text = true) {
    // The font comes first because each page's resources name it by reference.
    font = add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /Widths " + widths() + " >>");
    Array kids;
    for (std::size_t i = 0; i < count; ++i) {
      pages.push_back(add("<< /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 " +
                          font.shown() + " >> >> >>"));
      kids.emplace_back(pages.back());
      if (text) content(i, kText);
    }
    // Written last, when the references of all pages are known. The pages already point to object
    // 1 as their parent.
    doc.set(1, 0,
            Dict{{"Type", Object::name("Pages")},
                 {"Kids", Object(std::move(kids))},
                 {"Count", Object(static_cast<std::int64_t>(count))}});
  }
  ObjRef add(std::string_view pdf) { return {doc.add(parse(pdf)), 0}; }
  ObjRef stream(std::string_view dict, std::string_view bytes) {
    return {doc.add(Object(cos::Stream::from_raw(*parse(dict).as_dict(), cos::Buffer(bytes.begin(), bytes.end())))), 0};
  }
  // Returns nothing because ASSERT_TRUE needs a void function; a failure leaves this helper but
  // not the case that called it.
  void set(ObjRef ref, std::string_view key, Object value) {
    ASSERT_TRUE(doc.update_dict(ref.num, ref.gen, [&](Dict& d) { d.set(key, std::move(value)); }));
  }
  void content(std::size_t i, std::string_view ops, std::string_view dict = "<< >>") {
    set(pages[i], "Contents", Object(stream(dict, ops)));
  }
  // Appends to the page's /Annots.
  ObjRef annot(std::size_t i, std::string_view pdf) {
    // The page must have no /Annots or a direct array; a case that wants the list behind a
    // reference sets the entry itself. Call order is drawing order in the array, which some checks
    // rely on when they index the annotations left.
    const ObjRef ref = add(pdf);
    Dict d = dict(pages[i]);
    Array list = d.get("Annots") ? *at(d, "Annots").as_array() : Array{};
    list.emplace_back(ref);
    set(pages[i], "Annots", Object(std::move(list)));
    return ref;
  }
  ObjRef mark(std::size_t i, const Rect& r, std::string_view extra = "") {
    return annot(i,
                 "<< /Type /Annot /Subtype /Redact /Rect [" + nums(r) + "] /IC [0 0 0] " + std::string(extra) + " >>");
  }
  static std::string nums(const Rect& r) { return fmt(r[0]) + " " + fmt(r[1]) + " " + fmt(r[2]) + " " + fmt(r[3]); }
  // Drops the fraction, so marks made through mark() need whole coordinates: 139.5 would become
  // 139. Rectangles with fractions are spelled out in the case's own text.
  static std::string fmt(double v) { return std::to_string(static_cast<long long>(v)); }
  // Returns a copy, which stays usable while the document is changed. The reference must lead to a
  // dictionary.
  Dict dict(ObjRef ref) const { return *doc.get(ref)->dict_of(); }
  Dict page(std::size_t i) const { return dict(pages[i]); }
  std::string pdf(const Object* o) const { return o ? cos::writer::to_pdf(*o) : "(none)"; }
  // The page's /Annots entries as written, resolved one level.
  std::vector<ObjRef> annots(std::size_t i) const {
    // Collects references only; an annotation written in place in the array is not listed.
    std::vector<ObjRef> out;
    for (const Object& o : annots_of(doc, page(i)))
      if (auto r = o.as_ref()) out.push_back(*r);
    return out;
  }
  // The decoded content of the page, its streams joined by newlines.
  std::string text(std::size_t i) const {
    auto content = page_streams(doc, model::pages(doc)[i].dict, i);
    std::string out;
    if (!content) return "(unreadable)";
    for (const cos::Buffer& b : content->bytes) out += std::string(b.begin(), b.end()) + "\n";
    return out;
  }
};

bool has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// One row of the table, filled by position, so a new field belongs at the end with a default.
// Without pages, marks on all pages are applied. The check is left empty in rows that expect an
// error, since the loop does not reach it there. The seam is handed to apply as its hook before
// verification.
struct Case {
  std::string name;
  std::function<void(Doc&)> build;
  std::optional<std::vector<std::size_t>> pages;
  // Failure: the error's text; success: none.
  std::optional<std::string> error;
  std::function<void(const Doc&, const Tally&)> check;
  std::size_t page_count = 1;
  BeforeVerification seam = {};
};

TEST(Apply, RemovesWhatLiesUnderTheMarks) {
  std::string before;  // a snapshot of the document of the case being run
  const std::vector<Case> cases = {
      {"pages naming only unmarked pages: NoMarks, nothing changed",
       [](Doc& d) { d.mark(0, kOverSecret); },
       std::vector<std::size_t>{1},
       "there are no redaction marks to apply",
       {},
       2},
      {"two marks on one page and one on another",
       [](Doc& d) {
         d.mark(0, kOverSecret);
         // Covers "Public", which runs from x 300 to 330, so the first page loses both words.
         d.mark(0, {295, 690, 340, 715});
         d.mark(2, kOverSecret);
       },
       std::nullopt, std::nullopt,
       [](const Doc& d, const Tally& t) {
         EXPECT_EQ(t.marks, 3u);
         // Pages are counted once each, however many marks they carry: indexes 0 and 2.
         EXPECT_EQ(t.pages, 2u);
         // Three words of six glyphs: two from the first page and one from the third.
         EXPECT_EQ(t.glyphs_removed, 18u);
         EXPECT_FALSE(has(d.text(0), "Secret") || has(d.text(0), "Public")) << d.text(0);
         EXPECT_TRUE(has(d.text(1), "(Secret) Tj")) << "an unmarked page keeps its text";
         EXPECT_FALSE(has(d.text(2), "Secret"));
         EXPECT_TRUE(has(d.text(2), "Public"));
         EXPECT_TRUE(d.annots(0).empty() && d.annots(2).empty());
         // With the last annotation gone the entry itself goes, not just its contents.
         EXPECT_FALSE(d.page(0).contains("Annots"));
         EXPECT_TRUE(d.doc.full_rewrite_required());
       },
       3},
      {"a mark over empty space rewrites neither content nor resources",
       [](Doc& d) {
         // Far below the text at y 700, so no glyph is touched and only the overlay is drawn.
         d.mark(0, {400, 100, 450, 150});
         d.annot(0, "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] >>");
       },
       std::nullopt, std::nullopt,
       [](const Doc& d, const Tally& t) {
         EXPECT_EQ(t.glyphs_removed, 0u);
         const Dict page = d.page(0);
         ASSERT_TRUE(at(page, "Contents").as_array()) << d.pdf(page.get("Contents"));
         // The old stream first, then the overlay (with its wrap around
         // the old content when one is needed).
         EXPECT_TRUE(has(d.text(0), "(Secret) Tj"));
         // The fill is written as corner, width and height: 450 - 400 and 150 - 100 both give 50.
         EXPECT_TRUE(has(d.text(0), "400 100 50 50 re")) << d.text(0);
         EXPECT_EQ(d.annots(0).size(), 1u);
         EXPECT_TRUE(at(page, "Annots").as_array()) << "a direct array";
       }},
      {"a link touching the mark stays, one overlapping it goes",
       [](Doc& d) {
         d.mark(0, kOverSecret);
         // Starts at x 140, exactly the mark's right edge, so the two share a line and no area.
         d.annot(0, "<< /Type /Annot /Subtype /Link /Rect [140 690 160 715] >>");
         // Reaches 0.5 into the mark from the right and 0.1 from above, which is enough overlap to
         // be removed.
         d.annot(0, "<< /Type /Annot /Subtype /Link /Rect [139.5 714.9 160 730] >>");
       },
       std::nullopt, std::nullopt,
       [](const Doc& d, const Tally& t) {
         EXPECT_EQ(t.annotations_removed, 1u);
         ASSERT_EQ(d.annots(0).size(), 1u);
         EXPECT_EQ(d.pdf(d.dict(d.annots(0)[0]).get("Rect")), "[140 690 160 715]");
       }},
      {"a field with widgets on pages 1 and 3, one under a mark",
       [](Doc& d) {
         const ObjRef field = d.add("<< /FT /Tx /T (ssn) /V (123-45-6789) >>");
         const ObjRef w1 =
             d.annot(0, "<< /Type /Annot /Subtype /Widget /Rect [100 600 200 620] /Parent " + field.shown() + " >>");
         const ObjRef w3 =
             d.annot(2, "<< /Type /Annot /Subtype /Widget /Rect [100 600 200 620] /Parent " + field.shown() + " >>");
         // Set only now, because the field needs its widgets' references and the widgets needed
         // the field's.
         d.set(field, "Kids", parse("[" + w1.shown() + " " + w3.shown() + "]"));
         // This field is its own widget and lies at x 300, clear of the mark that ends at 210. It
         // must survive with its place in the calculation order.
         const ObjRef other = d.add("<< /FT /Tx /T (name) /Rect [300 600 400 620] /Subtype /Widget >>");
         // Replaces the list that annot() began, so that it holds both widgets. The mark has to be
         // added after this or it would be lost.
         d.set(d.pages[0], "Annots", parse("[" + w1.shown() + " " + other.shown() + "]"));
         // Object 2 is the catalog. The form names both fields in each list, so the check can tell
         // taking out one entry from dropping the whole list.
         d.set({2, 0}, "AcroForm",
               parse("<< /Fields [" + field.shown() + " " + other.shown() + "] /CO [" + field.shown() + " " +
                     other.shown() + "] /XFA [(datasets) 9 0 R] /NeedsRendering true >>"));
         d.set({2, 0}, "NeedsRendering", Object(true));
         d.mark(0, {90, 590, 210, 630});
       },
       std::nullopt, std::nullopt,
       [](const Doc& d, const Tally& t) {
         EXPECT_EQ(t.fields_removed, 1u);
         // The two widgets are accounted for by their field and do not count again as annotations.
         EXPECT_EQ(t.annotations_removed, 0u);
         EXPECT_EQ(d.annots(0).size(), 1u) << "the other field's widget";
         EXPECT_TRUE(d.annots(2).empty()) << "the widget on the unmarked page went with its field";
         std::vector<std::string> names;
         for (const forms::Field& f : forms::fields_with_adopted(d.doc).fields) names.push_back(f.name);
         EXPECT_EQ(names, std::vector<std::string>{"name"});
         // The calculation order and the XFA datasets no longer reach it.
         const Dict catalog = d.dict({2, 0});
         const Dict* form = at(catalog, "AcroForm").as_dict();
         ASSERT_TRUE(form);
         // What is left in the list is the other field's widget, which is also the field.
         EXPECT_EQ(d.pdf(form->get("CO")), "[" + d.annots(0)[0].shown() + "]");
         EXPECT_FALSE(form->contains("XFA") || form->contains("NeedsRendering") || catalog.contains("NeedsRendering"));
       },
       3},
      {"a note outside with its pop-up inside stays; one inside goes with its pop-up",
       [](Doc& d) {
         d.mark(0, kOverSecret);
         // The pop-up that follows lies under the mark but belongs to this note, so the note's
         // position decides for both.
         const ObjRef outside = d.annot(0, "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] >>");
         d.annot(0, "<< /Type /Annot /Subtype /Popup /Rect [100 695 130 710] /Parent " + outside.shown() + " >>");
         const ObjRef inside = d.annot(0, "<< /Type /Annot /Subtype /Text /Rect [100 695 120 710] >>");
         d.annot(0, "<< /Type /Annot /Subtype /Popup /Rect [400 400 500 500] /Parent " + inside.shown() + " >>");
         // A reply placed well outside the mark: it goes because the note it answers goes.
         d.annot(0, "<< /Type /Annot /Subtype /Text /Rect [500 10 520 30] /IRT " + inside.shown() + " /Parent " +
                        inside.shown() + " >>");
       },
       std::nullopt, std::nullopt,
       [](const Doc& d, const Tally& t) {
         EXPECT_EQ(t.annotations_removed, 1u) << "pop-ups and replies go uncounted";
         ASSERT_EQ(d.annots(0).size(), 2u);
         EXPECT_EQ(d.pdf(d.dict(d.annots(0)[0]).get("Subtype")), "/Text");
         EXPECT_EQ(d.pdf(d.dict(d.annots(0)[1]).get("Subtype")), "/Popup");
       }},
      {"a Redact annotation that is no mark stays, as do marks on other pages",
       [](Doc& d) {
         d.mark(0, kOverSecret);
         // A rectangle of three numbers is no rectangle, so this annotation does not count as a
         // mark and is not consumed.
         d.annot(0, "<< /Type /Annot /Subtype /Redact /Rect [1 2 3] >>");
         d.mark(1, kOverSecret);
       },
       std::vector<std::size_t>{0}, std::nullopt,
       [](const Doc& d, const Tally& t) {
         EXPECT_EQ(t.marks, 1u);
         EXPECT_EQ(d.annots(0).size(), 1u);
         // The remaining mark is the one on the second page; the malformed annotation is not
         // listed either.
         EXPECT_EQ(marks(d.doc).size(), 1u);
         EXPECT_EQ(marks(d.doc).front().page, 1u);
         EXPECT_TRUE(has(d.text(1), "Secret"));
       },
       2},
      {"/Annots by reference ends direct; a mark written in place is applied too",
       [](Doc& d) {
         const ObjRef link = d.add("<< /Type /Annot /Subtype /Link /Rect [10 10 30 30] >>");
         // The array is an object of its own and holds the mark as a dictionary without an object
         // number, next to a link held by reference.
         const ObjRef list = d.add("[<< /Type /Annot /Subtype /Redact /Rect [95 690 140 715] >> " + link.shown() + "]");
         d.set(d.pages[0], "Annots", Object(list));
       },
       std::nullopt, std::nullopt,
       [](const Doc& d, const Tally& t) {
         EXPECT_EQ(t.marks, 1u);
         // Only the link is left, in an array written straight into the page.
         EXPECT_EQ(d.pdf(d.page(0).get("Annots")), "[" + d.annots(0)[0].shown() + "]");
         EXPECT_FALSE(has(d.text(0), "Secret"));
       }},
      {"a rewritten stream loses /LVAdded and keeps its other entries",
       [](Doc& d) {
         // The /LVMark value is one the check can recognize, and /DecodeParms describes an
         // encoding that the rewritten stream no longer has.
         d.content(0, std::string(kText), "<< /LVAdded true /LVMark /Other /DecodeParms << /Predictor 1 >> >>");
         d.mark(0, kOverSecret);
       },
       std::nullopt, std::nullopt,
       [](const Doc& d, const Tally&) {
         const Dict page = d.page(0);
         const Array* contents = at(page, "Contents").as_array();
         ASSERT_TRUE(contents);
         // The redacted stream, among the overlay and its wrap.
         Dict dict;
         // The array now also holds streams added by apply, so the page's own is found by its
         // /LVMark value and not by position.
         for (const Object& element : *contents) {
           const cos::SharedObject stream = d.doc.resolve(element);
           if (stream && stream->as_stream() && stream->as_stream()->dict.contains("LVMark") &&
               d.pdf(stream->as_stream()->dict.get("LVMark")) == "/Other")
             dict = stream->as_stream()->dict;
         }
         EXPECT_FALSE(dict.contains("LVAdded") || dict.contains("DecodeParms"));
         EXPECT_EQ(d.pdf(dict.get("LVMark")), "/Other");
         EXPECT_EQ(d.pdf(dict.get("Filter")), "/FlateDecode");
       }},
      {"inherited resources are copied only onto a page that changed",
       [](Doc& d) {
         for (const ObjRef p : d.pages)
           ASSERT_TRUE(d.doc.update_dict(p.num, 0, [](Dict& x) { x.remove("Resources"); }));
         // Object 1 is the page tree node, from which both pages now inherit the font.
         d.set({1, 0}, "Resources", parse("<< /Font << /F1 " + d.font.shown() + " >> >>"));
         d.mark(0, kOverSecret);
         // Lies over empty space, so this page gets an overlay but has nothing removed.
         d.mark(1, {400, 100, 450, 150});
       },
       std::nullopt, std::nullopt,
       [](const Doc& d, const Tally&) {
         EXPECT_TRUE(at(d.page(0), "Resources").as_dict());
         // The overlay registers its font on a copy of its own either way;
         // the page with nothing removed keeps its content untouched.
         EXPECT_TRUE(has(d.text(1), "(Secret) Tj"));
         EXPECT_FALSE(has(d.text(0), "(Secret)"));
       },
       2},
      {"a new mark over an earlier overlay removes its text; both overlays are skipped by the check",
       [](Doc& d) {
         d.mark(0, kOverSecret, "/OverlayText (Old) /DA (/Helv 8 Tf 1 0 0 rg)");
         // A first full run inside the setup leaves an overlay on the page; the run made by the
         // table is then the second.
         ASSERT_TRUE(apply(d.doc));
         // Larger than the first mark on all sides, so the old overlay lies inside it.
         d.mark(0, {90, 680, 150, 720}, "/OverlayText (New)");
       },
       std::nullopt, std::nullopt,
       [](const Doc& d, const Tally& t) {
         // "Secret" went in the first run, which leaves the three letters of "Old" for this one.
         EXPECT_EQ(t.glyphs_removed, 3u) << "the old overlay's text";
         EXPECT_FALSE(has(d.text(0), "(Old)"));
         EXPECT_TRUE(has(d.text(0), "(New)"));
       }},
      {"text still found under a mark fails the check with the count",
       [](Doc& d) { d.mark(0, kOverSecret); },
       std::nullopt,
       "redaction could not be verified: 3 item(s) were still found under the marks, so nothing was changed",
       {},
       1,
       [](cos::Document& doc) {
         const model::Page page = model::pages(doc)[0];
         // The overlay has already made /Contents an array by the time this hook runs.
         Array contents = *at(page.dict, "Contents").as_array();
         // Puts three glyphs back under the mark, from x 100 to 115, which is where the 3 in the
         // expected message comes from.
         contents.emplace_back(
             ObjRef{doc.add(Object(cos::Stream::flate(Dict{}, "BT /F1 10 Tf 100 700 Td (abc) Tj ET"))), 0});
         ASSERT_TRUE(doc.update_dict(page.id.num, page.id.gen, [&](Dict& x) { x.set("Contents", Object(contents)); }));
       }},
      {"replacement texts around removed glyphs go; elsewhere they stay",
       [](Doc& d) {
         // P1 has an entry besides its replacement text and P2 has none, so the check can see both
         // a trimmed list and an emptied one.
         d.set(d.pages[0], "Resources",
               parse("<< /Font << /F1 " + d.font.shown() +
                     " >> /Properties << /P1 << /ActualText (Secret) /Lang (en) >> /P2 << /ActualText (Public) >> >> "
                     ">>"));
         // "Secret" is drawn twice at the same place: once inside a property list written in
         // place, once inside two nested named lists. "Public" has a list of its own that encloses
         // nothing removed.
         d.content(0,
                   "/Span << /ActualText (Secret) /Alt (s) /E (S.) /MCID 0 >> BDC BT /F1 10 Tf 100 700 Td (Secret) Tj "
                   "ET EMC /Span /P1 BDC /Span /P2 BDC BT /F1 10 Tf 100 700 Td (Secret) Tj ET EMC EMC "
                   "/Span << /ActualText (Public) >> BDC BT /F1 10 Tf 300 700 Td (Public) Tj ET EMC");
         d.mark(0, kOverSecret);
       },
       std::nullopt, std::nullopt,
       [](const Doc& d, const Tally&) {
         const std::string text = d.text(0);
         EXPECT_FALSE(has(text, "(Secret)") || has(text, "(s)") || has(text, "(S.)")) << text;
         // The id stays while the texts go, since the structure tree refers to the content by it.
         EXPECT_TRUE(has(text, "/Span <</MCID 0>> BDC")) << text;
         EXPECT_TRUE(has(text, "/Span <</ActualText (Public)>> BDC")) << "nothing removed inside";
         // Each named list replaced by a copy under a fresh name.
         EXPECT_TRUE(has(text, "/Span /LVRedacted2 BDC\n/Span /LVRedacted1 BDC")) << text;
         const Dict page = d.page(0);
         const Dict* resources = at(page, "Resources").as_dict();
         ASSERT_TRUE(resources);
         const Dict* names = at(*resources, "Properties").as_dict();
         ASSERT_TRUE(names) << d.pdf(resources->get("Properties"));
         EXPECT_EQ(d.pdf(d.doc.resolve(at(*names, "LVRedacted2")).get()), "<</Lang (en)>>");
         // P2 held nothing but its replacement text, so its copy is empty.
         EXPECT_EQ(d.pdf(d.doc.resolve(at(*names, "LVRedacted1")).get()), "<<>>");
         // The originals leave this page's resources: they once stayed, and
         // the replacement texts with them in the saved file. Other pages'
         // resources are not this page's copy and keep theirs.
         EXPECT_FALSE(names->contains("P1") || names->contains("P2")) << d.pdf(resources->get("Properties"));
       }},
      {"a tagged stamp under a mark leaves no object reference or alternate text naming it",
       [](Doc& d) {
         const ObjRef stamp =
             d.annot(0,
                     "<< /Type /Annot /Subtype /Stamp /Rect [100 695 120 710] /Contents (Stamp secret) "
                     "/RC (<p>Stamp secret</p>) /StructParent 0 >>");
         const ObjRef kept = d.annot(0, "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (Note) >>");
         // An object reference stored as an object, so that the element below names the stamp
         // through one more step.
         const ObjRef objr = d.add("<< /Type /OBJR /Obj " + stamp.shown() + " >>");
         // Two kids of different kinds: an object reference to the stamp, written in place, and
         // marked-content id 0.
         const ObjRef figure = d.add("<< /S /Figure /Pg " + d.pages[0].shown() +
                                     " /Alt (Real text for stamp) /ActualText (Real text "
                                     "for stamp) /E (RTS) /K [<< /Type /OBJR /Obj " +
                                     stamp.shown() + " >> 0] >>");
         const ObjRef stored = d.add("<< /S /Figure /Alt (Stored reference) /K " + objr.shown() + " >>");
         // Has the same shape as the others but points to the note outside the mark, so it must
         // come through unchanged.
         const ObjRef other = d.add("<< /S /Annot /Alt (Kept note) /K << /Type /OBJR /Obj " + kept.shown() + " >> >>");
         const ObjRef tree = d.add("<< /Type /StructTreeRoot /K [" + figure.shown() + " " + stored.shown() + " " +
                                   other.shown() + "] >>");
         d.set({2, 0}, "StructTreeRoot", Object(tree));
         d.mark(0, kOverSecret);
       },
       std::nullopt, std::nullopt,
       [](const Doc& d, const Tally& t) {
         EXPECT_EQ(t.annotations_removed, 1u);
         const Dict tree = *d.doc.resolve(at(d.dict({2, 0}), "StructTreeRoot"))->dict_of();
         const Array& top = *at(tree, "K").as_array();
         const Dict figure = d.dict(*top[0].as_ref());
         // The page's text has no marked content, so id 0 is in neither map of ids and nothing
         // calls for its removal.
         EXPECT_EQ(d.pdf(figure.get("K")), "[0]") << "the marked content stays";
         EXPECT_FALSE(figure.contains("Alt") || figure.contains("ActualText") || figure.contains("E"));
         const Dict stored = d.dict(*top[1].as_ref());
         EXPECT_FALSE(stored.contains("K")) << "its one kid went";
         EXPECT_FALSE(stored.contains("Alt"));
         const Dict other = d.dict(*top[2].as_ref());
         EXPECT_EQ(d.pdf(other.get("Alt")), "(Kept note)");
         EXPECT_TRUE(at(other, "K").as_dict());
         // The figure and the stored reference are the two elements known to change; the check
         // sets only a lower bound.
         EXPECT_GE(t.elements_changed, 2u);
       }},
      {"a field that is its own widget leaves the calculation order",
       [](Doc& d) {
         // Field and widget are one dictionary here, so removing the widget removes the field, and
         // the lists in the form name the annotation itself.
         const ObjRef field = d.annot(0,
                                      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (ssn) /V (Fieldvalue) /Rect [100 "
                                      "695 140 710] >>");
         d.set({2, 0}, "AcroForm", parse("<< /Fields [" + field.shown() + "] /CO [" + field.shown() + "] >>"));
         d.mark(0, kOverSecret);
       },
       std::nullopt, std::nullopt,
       [](const Doc& d, const Tally& t) {
         EXPECT_EQ(t.fields_removed, 1u);
         const Dict catalog = d.dict({2, 0});
         const Dict* form = at(catalog, "AcroForm").as_dict();
         ASSERT_TRUE(form);
         // The list stays as an empty array once its one entry is gone.
         EXPECT_EQ(d.pdf(form->get("CO")), "[]");
         EXPECT_TRUE(forms::fields_with_adopted(d.doc).fields.empty());
       }},
      {"a redacted page loses its thumbnail; an unmarked one keeps it",
       [](Doc& d) {
         // Both pages get a thumbnail so that the unmarked one can show that only redacted pages
         // lose theirs.
         for (const ObjRef p : d.pages) d.set(p, "Thumb", Object(d.stream("<< /Width 1 /Height 1 >>", "x")));
         d.mark(0, kOverSecret);
       },
       std::nullopt, std::nullopt,
       [](const Doc& d, const Tally&) {
         EXPECT_FALSE(d.page(0).contains("Thumb"));
         EXPECT_TRUE(d.page(1).contains("Thumb"));
       },
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Doc d(c.page_count);
    c.build(d);
    // Taken after the setup, which may itself run apply, so it shows the document exactly as the
    // call below receives it.
    before = cos::testing::snapshot(d.doc);
    const auto result = apply(d.doc, c.pages, c.seam);
    if (c.error) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().display(), *c.error);
      // When no mark is selected the document must be identical to the snapshot; other errors are
      // compared by their text alone.
      if (result.error().kind() == RedactError::Kind::NoMarks) {
        EXPECT_EQ(cos::testing::snapshot(d.doc), before);
      }
      continue;
    }
    ASSERT_TRUE(result) << result.error().display();
    c.check(d, *result);
    // Holds for each row that succeeds: an incremental save would append to the file and leave the
    // redacted content in its earlier bytes.
    EXPECT_TRUE(d.doc.full_rewrite_required());
  }
}

}  // namespace
}  // namespace tavrel::redact
