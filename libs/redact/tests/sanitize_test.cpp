// Hidden information over small documents built with the object layer: the
// scan's counts kind by kind, the content pass that finds and cuts hidden
// text and hidden layers, and removal and sanitising.
#include "redact/sanitize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "content/op.h"
#include "cos/writer.h"
#include "model/page.h"
#include "redact/interp.h"
#include "syntax.h"

namespace tavrel::redact::sanitize {
namespace {

using cos::Array;
using cos::Dict;
using cos::Object;
using cos::ObjRef;
using cos::testing::parse;
using Counts = std::array<std::uint64_t, Hidden::kCount>;
using K = Hidden::Kind;

// A fragment without enclosing brackets, to be spliced into a /Resources dictionary next to other
// entries. Both fonts belong to the standard fourteen, so no /Widths are needed; the expected
// numbers below use 556 for a Helvetica "a" and 600 for a Courier one.
constexpr std::string_view kFonts =
    "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> /F2 << /Type /Font /Subtype /Type1 "
    "/BaseFont /Courier >> >>";

// A document whose page tree (object 1) holds `count` Letter pages with
// Helvetica as /F1 and Courier as /F2; the catalog is object 2.
struct Doc {
  cos::Document doc = cos::Document::new_empty();
  std::vector<ObjRef> pages;

  // The pages are the first objects added after the two that exist already, so page one is 3 0 R,
  // the number the cases write into /P and destinations. A count of 0 gives an empty page tree.
  explicit Doc(std::size_t count = 1) {
    Array kids;
    for (std::size_t i = 0; i < count; ++i) {
      pages.push_back(
          add("<< /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] /Resources << " + std::string(kFonts) + " >> >>"));
      kids.emplace_back(pages.back());
    }
    // Object 1 is replaced once the kids are known. The pages could name it as their parent before
    // that, because a reference is just a number.
    doc.set(1, 0,
            Dict{{"Type", Object::name("Pages")},
                 {"Kids", Object(std::move(kids))},
                 {"Count", Object(static_cast<std::int64_t>(count))}});
  }
  // The text must parse as a PDF object. New objects have generation 0, and the newest one is
  // next_number() - 1, which the cases use to find what a helper has just added.
  ObjRef add(std::string_view pdf) { return {doc.add(parse(pdf)), 0}; }
  // The bytes are stored as given; no /Filter is added, so the content can be read as it stands in
  // the test. The first argument must be a dictionary.
  ObjRef stream(std::string_view dict, std::string_view bytes) {
    return {doc.add(Object(cos::Stream::from_raw(*parse(dict).as_dict(), cos::Buffer(bytes.begin(), bytes.end())))), 0};
  }
  void set(ObjRef ref, std::string_view key, Object value) {
    // ASSERT_TRUE returns from this helper only, so the test goes on after a failure here, already
    // marked as failed.
    ASSERT_TRUE(doc.update_dict(ref.num, ref.gen, [&](Dict& d) { d.set(key, std::move(value)); }));
  }
  void page(std::size_t i, std::string_view key, std::string_view pdf) { set(pages[i], key, parse(pdf)); }
  void root(std::string_view key, std::string_view pdf) { set({2, 0}, key, parse(pdf)); }
  // Each call makes a new stream and points the page at it, replacing the earlier /Contents
  // instead of adding to it.
  void content(std::size_t i, std::string_view ops) { set(pages[i], "Contents", Object(stream("<< >>", ops))); }
  // Adds the annotation as an object of its own at the end of the page's list. /Annots must be
  // absent or an array written directly in the page, as a reference is not followed here.
  void annot(std::size_t i, std::string_view pdf) {
    Dict d = *doc.get(pages[i])->dict_of();
    Array list = d.get("Annots") ? *d.get("Annots")->as_array() : Array{};
    list.emplace_back(add(pdf));
    set(pages[i], "Annots", Object(std::move(list)));
  }
  // Returns a copy, so the result stays as it was when the document is changed afterwards and does
  // not depend on the shared object's lifetime.
  Dict dict(ObjRef ref) const { return *doc.get(ref)->dict_of(); }
  Dict catalog() const { return dict({2, 0}); }
  std::string pdf(ObjRef ref) const { return cos::writer::to_pdf(*doc.get(ref)); }
};

// Turns the findings into an array indexed by kind. A scan has to report every kind, zeros
// included, in the order of their numbers; the checks here enforce that for each case.
Counts counts_of(const std::vector<Finding>& found) {
  Counts out{};
  EXPECT_EQ(found.size(), Hidden::kCount);
  // The size check above does not stop the function, so the loop has its own bound against writing
  // past the array.
  for (std::size_t i = 0; i < found.size() && i < Hidden::kCount; ++i) {
    EXPECT_EQ(found[i].first.number(), i);
    out[i] = found[i].second;
  }
  return out;
}

// Expected counts with a single kind set and all others 0, so that a case also proves that nothing
// else was counted.
Counts only(K kind, std::uint64_t n) {
  Counts c{};
  c[static_cast<std::size_t>(kind)] = n;
  return c;
}

// An outline of `levels` nested items, each the only child of the one
// above; or, with `chain`, that many items at one level.
void outline(Doc& d, std::size_t levels, std::size_t chain) {
  // One of the two numbers is expected to be 1, and the larger gives the number of items. There
  // must be at least one, because items[0] becomes the root's /First.
  const ObjRef root = d.add("<< /Type /Outlines >>");
  d.root("Outlines", root.shown());
  std::vector<ObjRef> items;
  // All items are added after the root, so the last is next_number() - 1 and the ones before it
  // count back from there. Several cases rely on this.
  for (std::size_t i = 0; i < std::max(levels, chain); ++i) items.push_back(d.add("<< /Title (x) >>"));
  // More than one level links the items through /First, each a child of the one before; otherwise
  // /Next makes them siblings.
  d.set(root, "First", Object(items[0]));
  for (std::size_t i = 0; i + 1 < items.size(); ++i)
    d.set(items[i], levels > 1 ? "First" : "Next", Object(items[i + 1]));
}

// A name tree of `levels` nodes, each with one entry and the next as its
// only kid (listed twice with `twice`).
Dict name_tree(Doc& d, std::size_t levels, bool twice) {
  // The nodes exist before they are linked, as each needs the number of the next. With `twice` the
  // number of paths doubles at every level: the last of 32 nodes can be reached along 2^31 of
  // them.
  std::vector<ObjRef> nodes;
  for (std::size_t i = 0; i < levels; ++i) nodes.push_back(d.add("<< /Names [(k) 1] >>"));
  for (std::size_t i = 0; i + 1 < nodes.size(); ++i)
    d.set(nodes[i], "Kids",
          twice ? Object(Array{Object(nodes[i + 1]), Object(nodes[i + 1])}) : Object(Array{Object(nodes[i + 1])}));
  // The top node is returned as a copy, so that callers can write it directly into the /Names
  // dictionary instead of referring to it.
  return d.dict(nodes[0]);
}

// Two groups, the second off, in the catalog's /OCProperties.
std::pair<ObjRef, ObjRef> layers(Doc& d, std::string_view config = {}) {
  const ObjRef on = d.add("<< /Type /OCG /Name (On) >>");
  const ObjRef off = d.add("<< /Type /OCG /Name (Off) >>");
  // A given config takes the place of the /OFF entry, and then it alone decides which group is
  // off.
  const std::string cfg = config.empty() ? "/OFF [" + off.shown() + "]" : std::string(config);
  d.root("OCProperties", "<< /OCGs [" + on.shown() + " " + off.shown() + "] /D << " + cfg + " >> >>");
  // This replaces the page's whole /Resources, so the fonts are repeated. Content can name the
  // groups as /On and /Off afterwards.
  d.page(0, "Resources",
         "<< " + std::string(kFonts) + " /Properties << /On " + on.shown() + " /Off " + off.shown() + " >> >>");
  return {on, off};
}

TEST(Hidden, IdsLabelsAndNumbers) {
  const std::array<std::string_view, Hidden::kCount> ids = {"metadata",    "attachments",           "comments",
                                                            "form-fields", "hidden-text",           "hidden-layers",
                                                            "bookmarks",   "links-actions-scripts", "private-data"};
  // The position in this list is the kind's number, and Counts is indexed by it. Moving a kind
  // would shift the expected arrays of all the cases below.
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const auto kind = Hidden::from_id(ids[i]);
    ASSERT_TRUE(kind) << ids[i];
    EXPECT_EQ(kind->number(), i);
    EXPECT_EQ(kind->id(), ids[i]);
    EXPECT_EQ(Hidden::from_number(i), kind);
    EXPECT_EQ(Hidden::all()[i], *kind);
  }
  EXPECT_EQ(Hidden(K::LinksActionsScripts).label(), "Links, actions and JavaScripts");
  EXPECT_EQ(Hidden(K::PrivateData).label(), "Private data of other applications");
  // Ids match exactly: a capital, an underscore or a trailing blank is enough to be refused.
  for (std::string_view bad : {"", "Metadata", "x", "form_fields", "metadata "}) EXPECT_FALSE(Hidden::from_id(bad));
  // The kinds are numbered 0 to 8, so 9 is the first number past the end.
  EXPECT_FALSE(Hidden::from_number(9));
}

TEST(Scan, CountsEachKind) {
  struct Case {
    std::string name;
    std::function<void(Doc&)> build;
    Counts expected;
  };
  // Some rows need arithmetic. Hidden text counts glyphs: two in mode 3, then "c" at x = 100 + 900
  // = 1000, right of the 612 wide page, and "d" below it at y = 700 - 900 = -200, four in all. An
  // outline 70 levels deep gives 65, since the count stops 64 levels below the first, and a chain
  // stops at 100,000 items.
  const Case cases[] = {
      {"nothing hidden", [](Doc&) {}, Counts{}},
      {"a /Root that is no reference reads no catalog, and so no pages",
       [](Doc& d) {
         // The catalog is written directly into the trailer here. Its metadata and private data
         // and those of the page are not counted; the 2 are the /Title and /Author of /Info, which
         // the trailer reaches without the catalog.
         d.doc.trailer_mut().set("Root", parse("<< /Type /Catalog /Pages 1 0 R /Metadata 9 0 R /PieceInfo << >> >>"));
         d.doc.trailer_mut().set("Info", Object(d.add("<< /Title (t) /Author (a) >>")));
         d.page(0, "PieceInfo", "<< >>");
       },
       only(K::Metadata, 2)},
      {"three Info entries and the catalog's XMP",
       [](Doc& d) {
         // Each entry of /Info counts for itself, so three entries and one XMP stream make 4.
         d.doc.trailer_mut().set("Info", Object(d.add("<< /Title (t) /Author (a) /Producer (p) >>")));
         d.root("Metadata", d.stream("<< /Type /Metadata >>", "<x/>").shown());
       },
       only(K::Metadata, 4)},
      {"/OpenAction as a destination", [](Doc& d) { d.root("OpenAction", "[3 0 R /Fit]"); }, Counts{}},
      {"/OpenAction as an action", [](Doc& d) { d.root("OpenAction", "<< /S /GoTo /D [3 0 R /Fit] >>"); },
       only(K::LinksActionsScripts, 1)},
      {"a Link with /AA counts twice",
       [](Doc& d) { d.annot(0, "<< /Subtype /Link /Rect [0 0 1 1] /AA << /E << /S /JavaScript /JS (1) >> >> >>"); },
       only(K::LinksActionsScripts, 2)},
      {"a Widget with /A is a field and an action",
       [](Doc& d) {
         // Field and widget are one dictionary, listed both in the page's /Annots and in /Fields.
         // It counts once as a field and once for its action, and not as a comment.
         const ObjRef w = d.add(
             "<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (b) /Rect [0 0 9 9] "
             "/A << /S /JavaScript /JS (1) >> /P 3 0 R >>");
         d.set(d.pages[0], "Annots", Object(Array{Object(w)}));
         d.root("AcroForm", "<< /Fields [" + w.shown() + "] >>");
       },
       Counts{0, 0, 0, 1, 0, 0, 0, 1, 0}},
      {"comments: no subtype is one, pop-ups, marks and widgets are not",
       [](Doc& d) {
         // The three are the annotation without a /Subtype, the one whose /Subtype is a number and
         // not a name, and the square.
         for (std::string_view a : {"<< /Rect [0 0 1 1] >>", "<< /Subtype 5 >>", "<< /Subtype /Popup >>",
                                    "<< /Subtype /Redact >>", "<< /Subtype /Square >>"})
           d.annot(0, a);
       },
       only(K::Comments, 3)},
      {"an annotation written directly into /Annots",
       [](Doc& d) { d.page(0, "Annots", "[<< /Subtype /Text /Contents (c) >>]"); }, only(K::Comments, 1)},
      {"an embedded-files /Names of five elements, and a file attachment",
       [](Doc& d) {
         // Names come in pairs of key and value. Five elements hold two pairs, and the lone key
         // (c) counts for nothing; the attachment annotation makes it 3.
         d.root("Names", "<< /EmbeddedFiles << /Names [(a) 1 (b) 2 (c)] >> >>");
         d.annot(0, "<< /Subtype /FileAttachment >>");
       },
       only(K::Attachments, 3)},
      {"an outline 70 levels deep", [](Doc& d) { outline(d, 70, 1); }, only(K::Bookmarks, 65)},
      {"an outline chain of 150,000", [](Doc& d) { outline(d, 1, 150'000); }, only(K::Bookmarks, 100'000)},
      {"an outline root without /First", [](Doc& d) { d.root("Outlines", "<< /Type /Outlines /Count 5 >>"); },
       Counts{}},
      {"an outline item whose /First is its ancestor",
       [](Doc& d) {
         // The third item is next_number() - 1. Its /First leads back to the first item and its
         // /Next to the second, so a walk that follows both would go round in circles; each of the
         // three is counted once.
         outline(d, 3, 1);
         const ObjRef third = {d.doc.next_number() - 1, 0};
         d.set(third, "First", Object(ObjRef{d.doc.next_number() - 3, 0}));
         d.set(third, "Next", Object(ObjRef{d.doc.next_number() - 2, 0}));
       },
       only(K::Bookmarks, 3)},
      {"a JavaScript tree 40 levels deep",
       [](Doc& d) {
         // Forty nodes with one entry each give 33: the top node and 32 levels below it are read,
         // and what lies deeper is left out.
         const Dict top = name_tree(d, 40, false);
         d.root("Names", "<< /JavaScript " + cos::writer::to_pdf(Object(top)) + " >>");
       },
       only(K::LinksActionsScripts, 33)},
      {"a JavaScript tree whose /Kids repeat a node at every level",
       [](Doc& d) {
         // Every node but the last lists its child twice, yet each entry counts once, so 32 nodes
         // give 32.
         const Dict top = name_tree(d, 32, true);
         d.root("Names", "<< /JavaScript " + cos::writer::to_pdf(Object(top)) + " >>");
       },
       only(K::LinksActionsScripts, 32)},
      {"document, page and annotation actions",
       [](Doc& d) {
         // An /AA counts by being present, even when empty: one for the catalog, one for the page
         // and one for the annotation. The square is a comment as well.
         d.root("AA", "<< >>");
         d.page(0, "AA", "<< >>");
         d.annot(0, "<< /Subtype /Square /AA << >> >>");
       },
       Counts{0, 0, 1, 0, 0, 0, 0, 3, 0}},
      {"a script in an outline item's action chain",
       [](Doc& d) {
         // Both bookmarks count as bookmarks. A plain /GoTo is not counted as an action, so the 1
         // comes from the script that follows in the /Next chain of the second item.
         outline(d, 1, 2);
         d.set({d.doc.next_number() - 1, 0}, "A", parse("<< /S /GoTo /D [3 0 R /Fit] /Next << /S /JavaScript >> >>"));
         d.set({d.doc.next_number() - 2, 0}, "A", parse("<< /S /GoTo /D [3 0 R /Fit] >>"));
       },
       Counts{0, 0, 0, 0, 0, 0, 2, 1, 0}},
      {"a parent field's /AA",
       [](Doc& d) {
         // Parent and kid refer to each other, so both are added first and linked afterwards. The
         // pair is one field, and the /AA that sits on the parent, which is no annotation itself,
         // is still found.
         const ObjRef parent = d.add("<< /T (p) /FT /Tx /AA << /K << /S /JavaScript /JS (1) >> >> >>");
         const ObjRef kid = d.add("<< /Subtype /Widget /Rect [0 0 9 9] /P 3 0 R /AP << /N 1 0 R >> >>");
         d.set(kid, "Parent", Object(parent));
         d.set(parent, "Kids", Object(Array{Object(kid)}));
         d.set(d.pages[0], "Annots", Object(Array{Object(kid)}));
         d.root("AcroForm", "<< /Fields [" + parent.shown() + "] >>");
       },
       Counts{0, 0, 0, 1, 0, 0, 0, 1, 0}},
      {"two scripts in the XFA packets",
       [](Doc& d) {
         // One script element stands bare and one has an attribute; both count. The empty
         // <scripts/> shares the first letters of the name and must not.
         const ObjRef xfa = d.stream("<< >>",
                                     "<xdp:xdp><template><subform><event><script>1</script></event><field>"
                                     "<script contentType='x'>2</script><scripts/></field></subform></template>"
                                     "</xdp:xdp>");
         d.root("AcroForm", "<< /Fields [] /XFA " + xfa.shown() + " >>");
       },
       only(K::LinksActionsScripts, 2)},
      {"metadata of fonts, font descriptors and images",
       [](Doc& d) {
         // All the owners share one XMP stream and the result is still 4: what counts is who
         // carries a /Metadata entry, not how many streams there are.
         const ObjRef xmp = d.stream("<< /Type /Metadata >>", "<x/>");
         const ObjRef desc = d.add("<< /Type /FontDescriptor /Metadata " + xmp.shown() + " >>");
         const ObjRef image = d.stream("<< /Subtype /Image /Width 1 /Height 1 /Metadata " + xmp.shown() + " >>", "");
         const ObjRef form = d.stream("<< /Subtype /Form /Resources << /XObject << /I " + image.shown() +
                                          " >> >> /Metadata " + xmp.shown() + " >>",
                                      "");
         d.page(0, "Resources",
                "<< /Font << /F1 << /Subtype /Type1 /BaseFont /A /Metadata " + xmp.shown() + " /FontDescriptor " +
                    desc.shown() + " >> >> /XObject << /Fm " + form.shown() + " /I " + image.shown() + " >> >>");
       },
       only(K::Metadata, 4)},
      {"private data of the catalog and the pages",
       [](Doc& d) {
         d.root("PieceInfo", "<< >>");
         d.page(0, "PieceInfo", "<< >>");
       },
       only(K::PrivateData, 2)},
      {"hidden text: invisible and off the page",
       [](Doc& d) { d.content(0, "BT /F1 12 Tf 100 700 Td 3 Tr (ab) Tj 0 Tr 900 0 Td (c) Tj 0 -900 Td (d) Tj ET"); },
       only(K::HiddenText, 4)},
      {"an off group that /OCGs does not list",
       [](Doc& d) {
         // The second /OCProperties replaces the one from layers, so the group that the content
         // calls /Off is no longer off. The one in /OFF is not a member of /OCGs, and so it does
         // not count either.
         layers(d);
         const ObjRef stray = d.add("<< /Type /OCG >>");
         d.root("OCProperties", "<< /OCGs [] /D << /OFF [" + stray.shown() + "] >> >>");
         d.content(0, "/OC /Off BDC BT /F1 9 Tf (x) Tj ET EMC");
       },
       Counts{}},
      {"two groups off and three sections, one nested",
       [](Doc& d) {
         // Four is two groups plus two sections: the inner section lies in one that is already
         // hidden and adds nothing, the one on /On is shown, and the last is counted anew.
         const auto [on, off] = layers(d);
         const ObjRef second = d.add("<< /Type /OCG >>");
         d.root("OCProperties", "<< /OCGs [" + on.shown() + " " + off.shown() + " " + second.shown() +
                                    "] /D << /OFF [" + off.shown() + " " + second.shown() + "] >> >>");
         d.content(0, "/OC /Off BDC /OC /Off BDC EMC EMC /OC /On BDC EMC /OC /Off BDC EMC");
       },
       only(K::HiddenLayers, 4)},
  };
  for (const Case& c : cases) {
    // Every row starts from a fresh document, because the builders rely on object numbers counted
    // from its start or its end.
    Doc d;
    c.build(d);
    // The snapshot is taken after building and compared after the scan, which must only read.
    const std::string before = cos::testing::snapshot(d.doc);
    // Without a record of visited objects the looping cases would take
    // billions of steps within the depth and chain limits.
    EXPECT_EQ(counts_of(scan(d.doc)), c.expected) << c.name;
    EXPECT_EQ(cos::testing::snapshot(d.doc), before) << c.name << ": the scan changed the document";
  }
}

TEST(Scan, HiddenLayersFollowTheBaseState) {
  Doc d;
  const ObjRef a = d.add("<< /Type /OCG >>"), b = d.add("<< /Type /OCG >>"), c = d.add("<< /Type /OCG >>");
  const std::string groups = "/OCGs [" + a.shown() + " " + b.shown() + " " + c.shown() + "]";
  d.root("OCProperties",
         "<< " + groups + " /D << /BaseState /OFF /ON [" + b.shown() + "] /OFF [" + b.shown() + "] >> >>");
  // With /BaseState /OFF every listed group is off unless /ON names it. b stands in both lists,
  // and /ON decides; the result follows the order of /OCGs.
  EXPECT_EQ(hidden_layers(d.doc), (std::vector<ObjRef>{a, c}));
  d.root("OCProperties",
         "<< " + groups + " /D << /BaseState /ON /OFF [" + c.shown() + " 7 0 R " + a.shown() + "] >> >>");
  // With /BaseState /ON the hidden groups are those in /OFF, in that list's order, so c comes
  // before a. 7 0 R is not in /OCGs and is passed over.
  EXPECT_EQ(hidden_layers(d.doc), (std::vector<ObjRef>{c, a}));
  // Without a default configuration no group is off.
  d.root("OCProperties", "<< " + groups + " >>");
  EXPECT_TRUE(hidden_layers(d.doc).empty());
}

// Counting and then writing one page's content: the count each gives and
// the page's content afterwards.
TEST(ContentPass, FindsAndCutsHiddenContent) {
  struct Case {
    std::string name;
    std::string ops;
    bool text, layers;
    std::uint64_t counted, removed;
    std::string after;  // empty: the page is not rewritten
  };
  // A cut glyph leaves its advance behind: TJ numbers are thousandths of the font size taken away
  // from the position, so -556 moves right by the width of a Helvetica "a" and later text stays
  // put. In the crop box row a Courier glyph at size 10 is 6 wide: from x = -3 it reaches 3 and is
  // partly visible, from -6 it ends at 0 and is hidden.
  const Case cases[] = {
      {"mode 7 inside and mode 3 outside, each once", "BT /F1 12 Tf 100 700 Td 7 Tr (a) Tj 3 Tr 900 0 Td (b) Tj ET",
       true, false, 2, 2, "BT /F1 12 Tf 100 700 Td 7 Tr [-556.0] TJ 3 Tr 900 0 Td [-556.0] TJ ET"},
      {"across the crop box edge kept, ending at it hidden", "BT /F2 10 Tf -3 700 Td (a) Tj -3 0 Td (b) Tj ET", true,
       false, 1, 1, "BT /F2 10 Tf -3 700 Td (a) Tj -3 0 Td [-600] TJ ET"},
      {"a glyph of size 0 far away is kept", "BT /F1 0 Tf 5000 5000 Td (a) Tj ET", true, false, 0, 0, ""},
      {"a nested hidden section counts once, a later one again",
       "/OC /Off BDC (x) Tj /OC /Off BDC EMC EMC /OC /On BDC (y) Tj EMC /OC /Off BDC EMC", false, true, 2, 2,
       "/OC /On BDC (y) Tj EMC"},
      {"no hidden text asked for", "BT /F1 12 Tf 7 Tr (a) Tj ET", false, true, 0, 0, ""},
  };
  for (const Case& c : cases) {
    Doc d;
    layers(d);
    d.content(0, c.ops);
    // The reference is read before the pass, so that it can be told afterwards whether the page
    // was pointed at another stream.
    const ObjRef old = *d.dict(d.pages[0]).reference("Contents");
    // Counting comes first, because the writing pass takes away what it counts.
    EXPECT_EQ(content_pass(d.doc, c.text, c.layers, false), c.counted) << c.name;
    EXPECT_EQ(content_pass(d.doc, c.text, c.layers, true), c.removed) << c.name;
    const Dict page = d.dict(d.pages[0]);
    const Object* contents = page.get("Contents");
    // With nothing to cut, the page must keep its very reference, not receive an equal copy of the
    // content.
    if (c.after.empty()) {
      EXPECT_EQ(contents->as_ref(), old) << c.name;
      continue;
    }
    // A rewritten page gets an array holding one new, compressed stream. ASSERT guards the
    // dereferences that follow.
    ASSERT_TRUE(contents->as_array() && contents->as_array()->size() == 1) << c.name;
    const auto fresh = d.doc.get(*(*contents->as_array())[0].as_ref());
    ASSERT_TRUE(fresh->as_stream()) << c.name;
    EXPECT_EQ(fresh->as_stream()->dict.name("Filter"), "FlateDecode") << c.name;
    const cos::Buffer bytes = *fresh->as_stream()->decoded();
    std::string text(bytes.begin(), bytes.end());
    // Line feeds become blanks and trailing ones go, so that the table can give the expected
    // content on a single line.
    std::replace(text.begin(), text.end(), '\n', ' ');
    while (!text.empty() && text.back() == ' ') text.pop_back();
    EXPECT_EQ(text, c.after) << c.name;
    EXPECT_TRUE(d.doc.get(old)->as_stream()) << c.name << ": the old stream stays";
  }
}

TEST(ContentPass, FormsOnHiddenLayersGoOnlyWhenWriting) {
  Doc d;
  const auto [on, off] = layers(d);
  const ObjRef form = d.stream("<< /Subtype /Form /BBox [0 0 9 9] /OC " + off.shown() + " >>", "0 0 9 9 re f");
  // The new /Resources has no /Properties, so the form's own /OC is the one thing that ties it to
  // the hidden group.
  d.page(0, "Resources", "<< /XObject << /Fm " + form.shown() + " >> >>");
  d.content(0, "/Fm Do");
  // The counting pass gives 0 although the form's group is off; the same call with writing reports
  // the form it drops.
  EXPECT_EQ(content_pass(d.doc, false, true, false), 0u);
  EXPECT_EQ(content_pass(d.doc, false, true, true), 1u);
  // Nor is it named any more, so that a full rewrite leaves it out.
  const Dict page = d.dict(d.pages[0]);
  EXPECT_TRUE(page.get("Resources")->as_dict()->get("XObject")->as_dict()->empty());
}

TEST(ContentPass, UnreadablePagesAreSkippedWhenCountingAndRefusedWhenWriting) {
  Doc d(3);
  d.content(0, "BT /F1 9 Tf 7 Tr (a) Tj ET");
  d.page(1, "Contents", "5");
  d.content(2, "BT /F1 9 Tf 7 Tr (b) Tj ET");
  // The page in the middle has a number as its /Contents. Counting passes over it and still adds
  // up the glyphs of the pages on both sides, 1 + 1.
  EXPECT_EQ(content_pass(d.doc, true, false, false), 2u);
  // When writing, the same page makes the whole call fail, since hidden text could remain in it
  // unnoticed. The message counts pages from 1, so index 1 is page 2.
  const auto written = content_pass(d.doc, true, false, true);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().display(), "page 2 has content that can't be read, so it can't be redacted safely");
  // Nothing asked for: no page is read at all.
  EXPECT_EQ(content_pass(d.doc, false, true, true), 0u);
  // A document without pages gives 0 and not an error, even with everything asked for.
  Doc empty(0);
  EXPECT_EQ(content_pass(empty.doc, true, true, true), 0u);
}

// What a removal leaves of a document: its result and a look at the parts
// the case is about.
TEST(Remove, TakesOutWhatWasAskedFor) {
  struct Case {
    std::string name;
    std::function<void(Doc&)> build;
    std::vector<Hidden> request;
    std::vector<Finding> result;
    std::function<void(const Doc&)> check;
  };
  // Captured by reference in the checks below; it lives in the same function as the table, so it
  // is there for as long as they run.
  const auto has = [](const Dict& d, std::string_view key) { return d.contains(key); };
  const Case cases[] = {
      {"bookmarks: every page gets a direct /Annots",
       [](Doc& d) {
         // The list of annotations is an object of its own here. Although bookmarks have nothing
         // to do with annotations, the page ends up with the array written directly into it.
         outline(d, 2, 1);
         d.page(0, "Annots", d.add("[" + d.add("<< /Subtype /Square >>").shown() + "]").shown());
       },
       {K::Bookmarks},
       {{K::Bookmarks, 2}},
       [&](const Doc& d) {
         EXPECT_FALSE(has(d.catalog(), "Outlines"));
         EXPECT_TRUE(d.dict(d.pages[0]).get("Annots")->as_array());
       }},
      {"comments twice give the pair twice; pop-ups of deleted comments go",
       [](Doc& d) {
         d.annot(0, "<< /Subtype /Square >>");
         // The square is the object annot has just added. Its number has to be read now, before
         // the next call adds another.
         const ObjRef square = {d.doc.next_number() - 1, 0};
         d.annot(0, "<< /Subtype /Popup /Parent " + square.shown() + " >>");
         for (std::string_view a : {"<< /Subtype /Redact >>", "<< /Subtype /Link >>", "<< /Subtype /FileAttachment >>",
                                    "<< /Subtype /Popup /Parent 1 0 R >>"})
           d.annot(0, a);
       },
       {K::Comments, K::Comments},
       {{K::Comments, 1}, {K::Comments, 1}},
       [](const Doc& d) {
         // What is left is compared as written PDF and in order. The first pop-up went with its
         // square; the second has a parent that is not a deleted comment, and so it stays.
         const Array annots = *d.dict(d.pages[0]).get("Annots")->as_array();
         std::vector<std::string> left;
         for (const Object& a : annots) left.push_back(d.pdf(*a.as_ref()));
         EXPECT_EQ(left,
                   (std::vector<std::string>{"<</Subtype /Redact>>", "<</Subtype /Link>>",
                                             "<</Subtype /FileAttachment>>", "<</Subtype /Popup/Parent 1 0 R>>"}));
       }},
      {"attachments without comments",
       [](Doc& d) {
         // The total of 2 is the embedded file and the attachment annotation; /AF is removed
         // without being counted. /Dests must keep the /Names dictionary alive, and the circle is
         // a comment, which was not asked for.
         d.root("Names", "<< /EmbeddedFiles << /Names [(a) 1] >> /Dests << >> >>");
         d.root("AF", "[]");
         d.annot(0, "<< /Subtype /FileAttachment >>");
         d.annot(0, "<< /Subtype /Circle >>");
       },
       {K::Attachments},
       {{K::Attachments, 2}},
       [&](const Doc& d) {
         const Dict names = *d.catalog().get("Names")->as_dict();
         EXPECT_FALSE(has(names, "EmbeddedFiles"));
         EXPECT_TRUE(has(names, "Dests"));
         EXPECT_FALSE(has(d.catalog(), "AF"));
         EXPECT_EQ(d.dict(d.pages[0]).get("Annots")->as_array()->size(), 1u);
       }},
      {"every attachment gone: the attachments page mode and the emptied /Names go too",
       [](Doc& d) {
         d.root("Names", "<< /EmbeddedFiles << /Names [(a) 1] >> >>");
         d.root("PageMode", "/UseAttachments");
       },
       {K::Attachments},
       {{K::Attachments, 1}},
       [&](const Doc& d) {
         // /EmbeddedFiles was the one entry of /Names, so the dictionary goes as well.
         // /UseAttachments would ask a viewer to open a panel with nothing to show.
         EXPECT_FALSE(has(d.catalog(), "Names"));
         EXPECT_FALSE(has(d.catalog(), "PageMode"));
       }},
      {"scripts alone: another page mode stays",
       [](Doc& d) {
         d.root("Names", "<< /JavaScript << /Names [(a) << /S /JavaScript /JS (1) >>] >> >>");
         d.root("PageMode", "/UseOutlines");
       },
       {K::LinksActionsScripts},
       {{K::LinksActionsScripts, 1}},
       [&](const Doc& d) {
         EXPECT_FALSE(has(d.catalog(), "Names"));
         EXPECT_EQ(d.catalog().name("PageMode"), "UseOutlines");
       }},
      {"links and scripts keep a destination /OpenAction and the bookmarks",
       [](Doc& d) {
         // The 7 are the catalog's /AA, the named script, the page's /AA, the link, the widget
         // once for its /A and /AA together, and one for each of the two outline items. The
         // destination in /OpenAction is no action and adds nothing.
         d.root("OpenAction", "[3 0 R /Fit]");
         d.root("AA", "<< >>");
         d.root("Names", "<< /JavaScript << /Names [(a) << /S /JavaScript /JS (app.alert(1)) >>] >> >>");
         d.page(0, "AA", "<< >>");
         d.annot(0, "<< /Subtype /Link /A << /S /URI /URI (http://x) >> >>");
         d.annot(0, "<< /Subtype /Widget /A << /S /JavaScript >> /AA << >> /T (w) >>");
         outline(d, 1, 2);
         // The two outline items are the newest objects, so the first is next_number() - 2. The
         // check finds them the same way, which needs the removal to add no objects.
         d.set({d.doc.next_number() - 2, 0}, "A", parse("<< /S /JavaScript /JS (1) >>"));
         d.set({d.doc.next_number() - 1, 0}, "A", parse("<< /S /GoTo /D [3 0 R /Fit] /Next << /S /JavaScript >> >>"));
       },
       {K::LinksActionsScripts},
       {{K::LinksActionsScripts, 7}},
       [&](const Doc& d) {
         const Dict root = d.catalog();
         EXPECT_TRUE(has(root, "OpenAction"));
         EXPECT_FALSE(has(root, "AA"));
         // The names dictionary held only the scripts: it goes with them
         // (it once stayed, empty).
         EXPECT_FALSE(has(root, "Names"));
         EXPECT_TRUE(has(root, "Outlines"));
         EXPECT_FALSE(has(d.dict(d.pages[0]), "AA"));
         const Array annots = *d.dict(d.pages[0]).get("Annots")->as_array();
         // The link is deleted as a whole, while the widget stays and loses just its actions.
         ASSERT_EQ(annots.size(), 1u);
         const Dict widget = *d.doc.get(*annots[0].as_ref())->dict_of();
         EXPECT_FALSE(has(widget, "A") || has(widget, "AA"));
         const Dict first = d.dict({d.doc.next_number() - 2, 0});
         EXPECT_FALSE(has(first, "A"));
         const Dict second = d.dict({d.doc.next_number() - 1, 0});
         // The chain is cut after the jump: the /GoTo survives, and the /Next that led to the
         // script is gone.
         EXPECT_EQ(cos::writer::to_pdf(*second.get("A")), "<</S /GoTo/D [3 0 R /Fit]>>");
         // Index 7 is the number of the links, actions and scripts kind, so a second scan must
         // find none of them.
         EXPECT_EQ(scan(d.doc)[7].second, 0u);
       }},
      {"bookmarks keep another page mode",
       [](Doc& d) {
         outline(d, 1, 1);
         d.root("PageMode", "/UseThumbs");
       },
       {K::Bookmarks},
       {{K::Bookmarks, 1}},
       [&](const Doc& d) { EXPECT_EQ(d.catalog().name("PageMode"), "UseThumbs"); }},
      {"hidden layers under /BaseState /OFF leave a nested /Order alone",
       [](Doc& d) {
         // /BaseState /OFF hides the group that /ON does not name. That group and its one section
         // in the content make 2.
         const auto [on, off] = layers(d);
         d.root("OCProperties", "<< /OCGs [" + on.shown() + " " + off.shown() + "] /D << /BaseState /OFF /ON [" +
                                    on.shown() + "] /Order [" + off.shown() + " [" + off.shown() + "] " + on.shown() +
                                    "] /Locked [" + off.shown() + "] >> >>");
         d.content(0, "/OC /Off BDC (x) Tj EMC");
       },
       {K::HiddenLayers},
       {{K::HiddenLayers, 2}},
       [&](const Doc& d) {
         const Dict props = *d.catalog().get("OCProperties")->as_dict();
         EXPECT_EQ(props.get("OCGs")->as_array()->size(), 1u);
         const Dict config = *props.get("D")->as_dict();
         // /Order starts as the hidden group, a nested array and the shown group. The top-level
         // entry goes, which leaves two, and the nested array, now first, still has its one
         // element.
         EXPECT_EQ(config.get("Order")->as_array()->size(), 2u);
         EXPECT_EQ((*config.get("Order")->as_array())[0].as_array()->size(), 1u);
         // /Locked loses its single group and remains as an empty array.
         EXPECT_TRUE(config.get("Locked")->as_array()->empty());
       }},
      {"an annotation written directly into /Annots goes like the others",
       [](Doc& d) { d.page(0, "Annots", "[<< /Subtype /Text /Contents (secret) >> << /Subtype /Link /AA << >> >>]"); },
       {K::Comments, K::LinksActionsScripts},
       {{K::Comments, 1}, {K::LinksActionsScripts, 2}},
       [&](const Doc& d) { EXPECT_FALSE(has(d.dict(d.pages[0]), "Annots")); }},
      {"metadata everywhere, with no /ModDate on the next save",
       [](Doc& d) {
         // One each for the /Title, the catalog's XMP, the page's and the font's makes 4.
         d.doc.trailer_mut().set("Info", Object(d.add("<< /Title (t) >>")));
         const ObjRef xmp = d.stream("<< /Type /Metadata >>", "<x/>");
         d.root("Metadata", xmp.shown());
         d.page(0, "Metadata", xmp.shown());
         d.page(0, "Resources", "<< /Font << /F1 << /Subtype /Type1 /Metadata " + xmp.shown() + " >> >> >>");
       },
       {K::Metadata},
       {{K::Metadata, 4}},
       [&](const Doc& d) {
         EXPECT_FALSE(has(d.doc.trailer(), "Info"));
         EXPECT_FALSE(has(d.catalog(), "Metadata"));
         EXPECT_EQ(scan(d.doc)[0].second, 0u);
         // A save that stamped a /ModDate would bring back an /Info dictionary, and with it the
         // metadata just removed.
         EXPECT_TRUE(d.doc.mod_date_withheld());
       }},
      {"field scripts and the XFA packets go, the fields stay",
       [](Doc& d) {
         // One script in the XFA packets and one empty /AA on the field make 2.
         const ObjRef xfa = d.stream("<< >>", "<xdp><template><script>1</script></template></xdp>");
         const ObjRef parent = d.add("<< /T (p) /FT /Tx /AA << >> >>");
         d.root("AcroForm", "<< /Fields [" + parent.shown() + "] /XFA " + xfa.shown() + " >>");
         d.root("NeedsRendering", "true");
       },
       {K::LinksActionsScripts},
       {{K::LinksActionsScripts, 2}},
       [&](const Doc& d) {
         const Dict form = *d.catalog().get("AcroForm")->as_dict();
         EXPECT_FALSE(has(form, "XFA"));
         EXPECT_EQ(form.get("Fields")->as_array()->size(), 1u);
         // /NeedsRendering tells a viewer to build the pages from XFA, so it has no meaning once
         // the packets are gone.
         EXPECT_FALSE(has(d.catalog(), "NeedsRendering"));
         EXPECT_FALSE(has(d.dict(*(*form.get("Fields")->as_array())[0].as_ref()), "AA"));
       }},
      {"hidden text cut out",
       [](Doc& d) { d.content(0, "BT /F1 12 Tf 100 700 Td (keep) Tj 3 Tr (gone) Tj ET"); },
       {K::HiddenText},
       {{K::HiddenText, 4}},
       [&](const Doc& d) {
         // Both strings stand in one text object and differ in rendering mode alone, so the
         // content has to be rewritten within it: the four visible glyphs remain and the four in
         // mode 3 go.
         const Dict page = d.dict(d.pages[0]);
         const Object* contents = page.get("Contents");
         const auto stream = d.doc.get(*(*contents->as_array())[0].as_ref());
         const cos::Buffer bytes = *stream->as_stream()->decoded();
         const std::string text(bytes.begin(), bytes.end());
         EXPECT_NE(text.find("(keep)"), std::string::npos);
         EXPECT_EQ(text.find("gone"), std::string::npos);
       }},
  };
  for (const Case& c : cases) {
    Doc d;
    c.build(d);
    const auto removed = remove_hidden(d.doc, c.request);
    // ASSERT ends the whole test at the first row that fails, since the lines after it read the
    // result.
    ASSERT_TRUE(removed) << c.name << ": " << removed.error().display();
    EXPECT_EQ(*removed, c.result) << c.name;
    // An incremental save appends changes and leaves the old bytes in the file, where removed
    // information could still be read. A removal therefore has to demand a full rewrite.
    EXPECT_TRUE(d.doc.full_rewrite_required()) << c.name;
    c.check(d);
  }
}

TEST(Remove, FlattensFieldsSoThatTheirValuesStay) {
  Doc d;
  // The field has a value but no /AP, so its text is not yet drawn anywhere. An appearance has to
  // be made from /DA, whose font Helv is found in the form's /DR below.
  const ObjRef field = d.add(
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Ada Lovelace) /Rect [50 700 "
      "250 720] /P 3 0 R /DA (/Helv 12 Tf 0 g) >>");
  d.set(d.pages[0], "Annots", Object(Array{Object(field)}));
  d.root("AcroForm", "<< /Fields [" + field.shown() +
                         "] /DR << /Font << /Helv << /Type /Font /Subtype /Type1 "
                         "/BaseFont /Helvetica >> >> >> >>");
  const auto removed = remove_hidden(d.doc, std::vector<Hidden>{K::FormFields});
  ASSERT_TRUE(removed) << removed.error().display();
  EXPECT_EQ(*removed, (std::vector<Finding>{{K::FormFields, 1}}));
  EXPECT_FALSE(d.catalog().contains("AcroForm"));
  // The widget was the page's one annotation, and the emptied list is removed with it.
  EXPECT_FALSE(d.dict(d.pages[0]).contains("Annots"));
  // The value is drawn by an appearance now painted from the page.
  std::string everything;
  // The test does not fix which stream holds the text: it joins the decoded bytes of all changed
  // streams and looks for the value there. A stream that can't be decoded is passed over.
  for (std::uint32_t num : d.doc.modified_objects()) {
    const auto object = d.doc.get(num);
    if (const cos::Stream* s = object->as_stream()) {
      const auto bytes = s->decoded();
      if (bytes) everything.append(bytes->begin(), bytes->end());
    }
  }
  EXPECT_NE(everything.find("Ada Lovelace"), std::string::npos);
}

TEST(Remove, RefusesWhenNothingIsFound) {
  Doc d;
  d.content(0, "BT /F1 9 Tf (seen) Tj ET");
  // Neither kind is present, and that is an error, as is the empty request below. Sanitising a
  // document with nothing to find succeeds instead with an empty result, and still demands the
  // rewrite and withholds the date.
  const auto none = remove_hidden(d.doc, std::vector<Hidden>{K::Comments, K::Bookmarks});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().display(), "there is no hidden information to remove");
  EXPECT_FALSE(remove_hidden(d.doc, std::vector<Hidden>{}));
  Doc clean;
  const auto all = sanitize(clean.doc);
  ASSERT_TRUE(all);
  EXPECT_TRUE(all->empty());
  EXPECT_TRUE(clean.doc.full_rewrite_required());
  EXPECT_TRUE(clean.doc.mod_date_withheld());

  Doc unreadable(2);
  unreadable.content(0, "BT /F1 9 Tf 7 Tr (a) Tj ET");
  unreadable.page(1, "Contents", "5");
  // Page one does have hidden text to remove, yet the page that can't be read makes the whole
  // removal fail.
  const auto refused = remove_hidden(unreadable.doc, std::vector<Hidden>{K::HiddenText});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "page 2 has content that can't be read, so it can't be redacted safely");
}

TEST(Remove, SanitisingLeavesNothingToFind) {
  Doc d;
  // The document gets something of each kind except form fields.
  d.doc.trailer_mut().set("Info", Object(d.add("<< /Title (t) >>")));
  d.root("Names", "<< /EmbeddedFiles << /Names [(a) 1] >> /JavaScript << /Names [(a) 1] >> >>");
  d.annot(0, "<< /Subtype /Square >>");
  outline(d, 2, 1);
  d.root("PieceInfo", "<< >>");
  layers(d);
  d.content(0, "BT /F1 9 Tf 100 700 Td (seen) Tj 3 Tr (unseen) Tj ET /OC /Off BDC EMC");
  const auto done = sanitize(d.doc);
  ASSERT_TRUE(done) << done.error().display();
  std::vector<std::uint8_t> kinds;
  for (const auto& [kind, count] : *done) kinds.push_back(kind.number());
  // Kinds with nothing to remove are left out of the result, so 3, the form fields, is missing;
  // the others come in the order of their numbers.
  EXPECT_EQ(kinds, (std::vector<std::uint8_t>{0, 1, 2, 4, 5, 6, 7, 8}));
  // A new scan must give 0 for all nine kinds, including those that one removal could have
  // uncovered for another.
  EXPECT_EQ(counts_of(scan(d.doc)), Counts{});
}

// The names that each content (page or form, with its resources) gives to
// BDC and DP as property lists, missing from its /Properties; and whether a
// group named "Off" is among the objects.
struct Written {
  std::vector<std::string> dangling;
  bool off_group = false;
};

// Reads a saved document back by going through its objects one by one instead of from the catalog,
// so a hidden group is noticed even if nothing refers to it any more.
Written read_back(const cos::Document& doc) {
  Written out;
  for (const std::uint32_t num : doc.object_numbers()) {
    const cos::SharedObject object = doc.get(num);
    const Dict* dict = object ? object->dict_of() : nullptr;
    if (!dict) continue;
    // The name is compared as a parsed object, and "Off" is the name that layers gives to its
    // hidden group.
    if (dict->name("Type") == "OCG" && dict->get("Name") && *dict->get("Name") == parse("(Off)")) out.off_group = true;
    const Object* contents = dict->get("Contents");
    std::vector<cos::SharedObject> streams;
    if (object->as_stream() && dict->name("Subtype") == "Form") streams.push_back(object);
    // A rewritten page holds its /Contents as an array, and that is the form read here.
    if (contents && contents->as_array())
      for (const Object& part : *contents->as_array()) streams.push_back(doc.resolve(part));
    // The same dictionary supplies the content and the resources, for a form as for a page, so a
    // name is looked up where that content itself would find it.
    const Dict resources = interp::res_dict(doc, *dict, "Resources");
    const Dict properties = interp::res_dict(doc, resources, "Properties");
    for (const cos::SharedObject& stream : streams) {
      const cos::Buffer bytes = *stream->as_stream()->decoded();
      // The second operand of BDC and DP is either a name to look up in /Properties or a
      // dictionary written in place. The latter can't dangle and is passed over.
      for (const content::Op& op : content::parse(bytes).ops)
        if ((op.operator_name == "BDC" || op.operator_name == "DP") && op.operands.size() >= 2)
          if (auto name = op.operands[1].as_name(); name && !properties.get(*name)) out.dangling.emplace_back(*name);
    }
  }
  return out;
}

TEST(Remove, NothingNamesAHiddenLayerAfterSanitising) {
  // The hidden group named by the page's /Properties and its parent's, by a
  // form's own resources (one form drawing a section on it, one only listing it), as
  // the property list of a tag other than /OC, and by a membership
  // dictionary that the shown group keeps showing, by a radio-button group
  // and a usage rule; the shown group stays where content still uses it.
  Doc d;
  const auto [on, off] = layers(d);
  // A membership dictionary is shown by default when any of its groups is on, so content under it
  // stays visible through the shown group although the other is hidden.
  const ObjRef both = d.add("<< /Type /OCMD /OCGs [" + on.shown() + " " + off.shown() + "] >>");
  // The form calls the groups /L and /M in its own resources, so the page's names are of no help
  // in finding them.
  const ObjRef drawn = d.stream("<< /Subtype /Form /BBox [0 0 9 9] /Resources << /Properties << /L " + off.shown() +
                                    " /M " + on.shown() + " >> >> >>",
                                "/OC /L BDC 0 0 9 9 re f EMC /OC /M BDC 1 1 2 2 re f EMC");
  const ObjRef listing = d.stream(
      "<< /Subtype /Form /BBox [0 0 9 9] /Resources << /Properties << /L " + off.shown() + " >> >> >>", "0 0 9 9 re f");
  d.page(0, "Resources",
         "<< " + std::string(kFonts) + " /XObject << /A " + drawn.shown() + " /B " + listing.shown() +
             " >> /Properties << /On " + on.shown() + " /Off " + off.shown() + " /Both " + both.shown() + " >> >>");
  // Object 1 is the page tree node. A page with its own /Resources does not inherit these, but the
  // reference alone would carry the group into the saved file.
  d.set({1, 0}, "Resources", parse("<< /Properties << /Handed " + off.shown() + " >> >>"));
  // This replaces the configuration from layers. The hidden group now also stands in two
  // radio-button groups, in one of them alone, and in a usage rule.
  d.root("OCProperties", "<< /OCGs [" + on.shown() + " " + off.shown() + "] /D << /OFF [" + off.shown() +
                             "] /RBGroups [[" + on.shown() + " " + off.shown() + "] [" + off.shown() +
                             "]] /AS [<< /Event /View /Category [/View] /OCGs [" + on.shown() + " " + off.shown() +
                             "] >>] >> >>");
  d.content(0,
            "/OC /Off BDC 0 0 5 5 re f EMC /Span /Off BDC 0 0 6 6 re f EMC /Span /Off DP /OC /On BDC 1 1 3 3 re f EMC "
            "/OC /Both BDC 2 2 4 4 re f EMC /A Do /B Do");
  ASSERT_TRUE(sanitize(d.doc));
  // The document is written in full and opened again, because an object that nothing names any
  // more disappears in the writing and not in the removal.
  const auto bytes = cos::writer::write_full(d.doc, {});
  ASSERT_TRUE(bytes);
  const auto saved = cos::Document::open(std::make_shared<const cos::Buffer>(*bytes));
  ASSERT_TRUE(saved);
  const Written written = read_back(*saved);
  EXPECT_FALSE(written.off_group);
  EXPECT_EQ(written.dangling, std::vector<std::string>{});
  // What was not on the hidden layer is still drawn, the shown layer's
  // sections as they were.
  std::string page;
  // The page's content is joined from all its streams, so the checks do not depend on how many
  // there are.
  const std::vector<model::Page> pages = model::pages(*saved);
  for (const Object& c : *pages.at(0).dict.get("Contents")->as_array()) {
    const cos::Buffer b = *saved->resolve(c)->as_stream()->decoded();
    page.append(b.begin(), b.end());
  }
  std::replace(page.begin(), page.end(), '\n', ' ');
  // With the property list gone, BDC becomes BMC and DP becomes MP, the operators that take a tag
  // alone. The drawing under /Span stays, because a tag other than /OC does not hide anything.
  EXPECT_NE(page.find("/Span BMC 0 0 6 6 re f EMC /Span MP"), std::string::npos) << page;
  EXPECT_NE(page.find("/OC /On BDC 1 1 3 3 re f EMC"), std::string::npos) << page;
  EXPECT_NE(page.find("/OC /Both BDC 2 2 4 4 re f EMC"), std::string::npos) << page;
  // The rectangle of the section on the hidden layer has to be gone along with its marks.
  EXPECT_EQ(page.find("0 0 5 5 re"), std::string::npos) << page;
}

TEST(Remove, TreeNodesLoseHiddenLayersWhateverThePagesParent) {
  // Pages inherit from the nodes the walk passes through: a /Parent that is
  // missing or names another dictionary changes nothing of that.
  for (const std::string parent : {"", "<< /Resources << /Properties << >> >> >>"}) {
    // Names the variant in any failure message, since both run through the same lines.
    SCOPED_TRACE(parent);
    Doc d;
    const auto [on, off] = layers(d);
    // The hidden group is named by the tree node itself, which the page reaches through its place
    // in /Kids whatever its /Parent says.
    d.set({1, 0}, "Resources", parse("<< /Properties << /Handed " + off.shown() + " >> >>"));
    // The page loses its link to the tree node, and in the second variant gets one to a dictionary
    // outside the tree whose /Properties is empty.
    ASSERT_TRUE(d.doc.update_dict(d.pages[0].num, d.pages[0].gen, [&](Dict& page) {
      page.remove("Parent");
      if (!parent.empty()) page.set("Parent", Object(d.add(parent)));
    }));
    d.content(0, "/OC /Off BDC 0 0 5 5 re f EMC");
    ASSERT_TRUE(sanitize(d.doc));
    const auto bytes = cos::writer::write_full(d.doc, {});
    ASSERT_TRUE(bytes);
    const auto saved = cos::Document::open(std::make_shared<const cos::Buffer>(*bytes));
    ASSERT_TRUE(saved);
    // Had the node been looked for through the page's /Parent, its /Handed entry would have
    // remained and kept the group in the saved file.
    EXPECT_FALSE(read_back(*saved).off_group);
  }
}

}  // namespace
}  // namespace tavrel::redact::sanitize
