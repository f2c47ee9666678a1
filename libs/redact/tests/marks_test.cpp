// Reading redaction marks, clearing them without applying them, and the
// content streams of a page, over small documents built with the object
// layer.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "cos/writer.h"
#include "filters/filters.h"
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
using cos::testing::snapshot;

// PDF text has no way to write infinity, so tests put this value into arrays after parsing them.
constexpr double kInf = std::numeric_limits<double>::infinity();

// A document whose page tree (object 1) holds `count` Letter pages.
struct Pages {
  // The empty document already holds objects 1 and 2, the page tree and the catalog. The first
  // page becomes object 3, so in a one-page document the next object added is 4.
  cos::Document doc = cos::Document::new_empty();
  std::vector<ObjRef> pages;

  explicit Pages(std::size_t count) {
    Array kids;
    for (std::size_t i = 0; i < count; ++i) {
      // Pages are added before the tree is filled in, because /Kids needs their numbers. Their
      // /Parent already names object 1.
      pages.push_back({doc.add(parse("<< /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] >>")), 0});
      kids.emplace_back(pages.back());
    }
    doc.set(1, 0,
            Dict{{"Type", Object::name("Pages")},
                 {"Kids", Object(std::move(kids))},
                 {"Count", Object(static_cast<std::int64_t>(count))}});
  }
  ObjRef add(std::string_view pdf) { return {doc.add(parse(pdf)), 0}; }
  // ASSERT_TRUE returns from this helper only; after a failure the calling test still runs on.
  void set(std::size_t page, std::string_view key, Object value) {
    ASSERT_TRUE(doc.update_dict(pages[page].num, 0, [&](Dict& d) { d.set(key, std::move(value)); }));
  }
  Dict page(std::size_t i) const { return *doc.get(pages[i])->dict_of(); }
  // Gives the entry as the page stores it: a null object when there is no /Annots, and an
  // unresolved reference when the list is indirect. Tests rely on that to tell a direct list from
  // an indirect one.
  Object annots(std::size_t i) const {
    const Dict d = page(i);
    const Object* a = d.get("Annots");
    return a ? *a : Object();
  }
};

// Gives the "n 0 R" text of a reference, to be spliced into a string that is then parsed, such as
// a pop-up's /Parent.
std::string written(ObjRef ref) { return cos::writer::to_pdf(Object(ref)); }

// Starts from a default Mark with the same rectangle as the `rect` text below, so a row states
// only what its entries change. An entry that must be ignored is shown by a mark equal to these
// defaults.
Mark mark_with(const std::function<void(Mark&)>& change) {
  Mark m;
  m.rects = {{10, 20, 30, 40}};
  change(m);
  return m;
}

TEST(Marks, ReadFromOneAnnotationEach) {
  struct Case {
    std::string name;
    std::string entries;  // besides /Subtype /Redact
    // Runs on the parsed dictionary before it joins the document, for values the text can't carry:
    // infinities and raw bytes, or a replaced /Subtype.
    std::function<void(Dict&)> tweak;
    // No value means that the annotation must not be read as a mark at all, which differs from a
    // mark with default fields.
    std::optional<Mark> expected;
  };
  const auto same = [](Mark&) {};
  const auto text = [](std::string bytes) { return [bytes](Dict& d) { d.set("DA", Object::string(bytes)); }; };
  const std::string rect = "/Rect [10 20 30 40] ";
  // Later rows show the two ways a bad entry is handled. A whole /Q out of range is clamped, -3 to
  // 0 and 7 to 2, while 2.5 or a numeric /Repeat leaves the default. An unusable /DA part does not
  // spoil the rest: a bad font name still lets the size 12 through.
  const Case cases[] = {
      {"rect only", rect, {}, mark_with(same)},
      {"twelve quad numbers give one area",
       "/QuadPoints [1 9 5 9 1 2 5 2 100 100 200 200] " + rect,
       {},
       mark_with([](Mark& m) {
         // Eight numbers make one group, and its area is the box around the four points: x from 1
         // to 5, y from 2 to 9. The four numbers left over fill no group and are ignored. /Rect is
         // not used once a group is usable.
         m.rects = {{1, 2, 5, 9}};
       })},
      {"two groups, the second unusable", "/QuadPoints [1 9 5 9 1 2 5 2 0 0 0 0 0 0 0 0] " + rect,
       [](Dict& d) { d.get_mut("QuadPoints")->as_array_mut()->at(12) = Object(kInf); }, mark_with([](Mark& m) {
         // Index 12 lies in the second group (8 to 15), so only that group is lost and the first
         // still counts.
         m.rects = {{1, 2, 5, 9}};
       })},
      {"every group infinite falls back to the rectangle", "/QuadPoints [0 0 0 0 0 0 0 0] " + rect,
       [](Dict& d) { d.get_mut("QuadPoints")->as_array_mut()->at(3) = Object(-kInf); }, mark_with(same)},
      {"references in quad points are dropped",
       "/QuadPoints [1 9 5 9 4 0 R 1 2 5 2] " + rect,
       {},
       mark_with([](Mark& m) {
         // The reference is taken out before the numbers are grouped. Nine elements become eight,
         // which again form the box 1 2 5 9; were it kept as a place, the group would shift.
         m.rects = {{1, 2, 5, 9}};
       })},
      {"rectangle normalised", "/Rect [100 700 20 650]", {}, mark_with([](Mark& m) {
         // Corners may come in either order: x 100 and 20 become 20 to 100, y 700 and 650 become
         // 650 to 700.
         m.rects = {{20, 650, 100, 700}};
       })},
      {"three numbers are no rectangle", "/Rect [1 2 3]", {}, std::nullopt},
      {"an infinite side is no rectangle", "/Rect [1 2 3 4]",
       [](Dict& d) { d.get_mut("Rect")->as_array_mut()->at(2) = Object(kInf); }, std::nullopt},
      {"subtype through a reference", rect,
       [](Dict& d) {
         // Object 4 is the name /Redact, yet the subtype is not resolved, so this is no mark.
         d.set("Subtype", Object(ObjRef{4, 0}));
       },
       std::nullopt},
      {"cmyk zeros are white", rect + "/IC [0 0 0 0]", {}, mark_with([](Mark& m) {
         m.fill = Rgb{1, 1, 1};
       })},
      {"cmyk", rect + "/IC [1 0 0.5 0.5]", {}, mark_with([](Mark& m) {
         // Each channel is (1 - ink) * (1 - black): red 0 * 0.5 = 0, green 1 * 0.5 = 0.5, blue 0.5
         // * 0.5 = 0.25. Simply adding black to the ink would give blue 0 instead.
         m.fill = Rgb{0, 0.5, 0.25};
       })},
      {"grey", rect + "/IC [0.5]", {}, mark_with([](Mark& m) {
         m.fill = Rgb{0.5, 0.5, 0.5};
       })},
      {"rgb kept unclamped", rect + "/IC [2 0 -1]", {}, mark_with([](Mark& m) {
         // Values outside 0 to 1 survive reading, so code that uses the fill can't assume that
         // range.
         m.fill = Rgb{2, 0, -1};
       })},
      {"empty colour", rect + "/IC []", {}, mark_with(same)},
      {"two numbers are no colour", rect + "/IC [1 0]", {}, mark_with(same)},
      {"overlay text", rect + "/OverlayText <FEFF00C40042>", {}, mark_with([](Mark& m) {
         // FEFF marks the string as UTF-16, big end first; the result is UTF-8, where 00C4 takes
         // two bytes. The literal is split because B is a hex digit and would otherwise be read as
         // part of the \x84 escape.
         m.overlay_text =
             "\xC3\x84"
             "B";
       })},
      {"times at size 0 in black", rect + "/DA (/TiRo 0 Tf 0 g)", {}, mark_with([](Mark& m) {
         // Size 0 does not replace the default size, but the font name beside it and the colour
         // still count.
         m.font = OverlayFont::Times;
         m.text_colour = {0, 0, 0};
       })},
      {"negative size", rect + "/DA (/Helv -4 Tf)", {}, mark_with(same)},
      {"courier, the last operator wins",
       rect + "/DA (//Courier 9 Tf 0 0 1 rg 0.25 g /Cour 12.5 Tf)",
       {},
       mark_with([](Mark& m) {
         // Both kinds of operator are overwritten independently: the second Tf replaces size 9
         // with 12.5, and the later g replaces the blue set by rg.
         m.font = OverlayFont::Courier;
         m.font_size = 12.5;
         m.text_colour = {0.25, 0.25, 0.25};
       })},
      {"four-colour operator not read", rect + "/DA (1 0 0 k)", {}, mark_with(same)},
      {"two numbers before rg", rect + "/DA (0 0 rg)", {}, mark_with(same)},
      {"g first is no operator", rect + "/DA (g 0.5 g)", {}, mark_with([](Mark& m) {
         // The first g has no number before it and is passed over; reading goes on and finds 0.5
         // g.
         m.text_colour = {0.5, 0.5, 0.5};
       })},
      {"unicode white space separates", rect,
       text("/Cour 12 Tf\xC2\xA0"
            "0.5 g"),
       mark_with([](Mark& m) {
         // C2 A0 is a no-break space in UTF-8, so it parts Tf from 0.5 and both operators are
         // read. In the next row a lone A0 is not valid UTF-8, Tf and 0.5 stay one word, and
         // neither operator takes effect.
         m.font = OverlayFont::Courier;
         m.font_size = 12;
         m.text_colour = {0.5, 0.5, 0.5};
       })},
      {"an invalid byte is no separator", rect,
       text("/Cour 12 Tf\xA0"
            "0.5 g"),
       mark_with(same)},
      {"an invalid byte in the name", rect, text("/Cour\xFF 12 Tf"), mark_with([](Mark& m) { m.font_size = 12; })},
      {"alignment with a fraction", rect + "/Q 2.5", {}, mark_with(same)},
      {"alignment below", rect + "/Q -3", {}, mark_with([](Mark& m) { m.align = 0; })},
      {"alignment above", rect + "/Q 7", {}, mark_with([](Mark& m) { m.align = 2; })},
      {"alignment as a whole real", rect + "/Q 0.0", {}, mark_with([](Mark& m) { m.align = 0; })},
      {"repeat as a number", rect + "/Repeat 1", {}, mark_with(same)},
      {"repeat", rect + "/Repeat true", {}, mark_with([](Mark& m) { m.repeat = true; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pages p(1);
    const ObjRef redact_name = p.add("/Redact");
    // Guards the numbering that the literal "4 0 R" in the rows depends on. A change in what an
    // empty document holds would stop the test here instead of giving confusing mismatches.
    ASSERT_EQ(redact_name, (ObjRef{4, 0})) << "the rows refer to it as 4 0 R";
    Object annot = parse("<< /Type /Annot /Subtype /Redact " + c.entries + " >>");
    if (c.tweak) c.tweak(*annot.as_dict_mut());
    const ObjRef ref{p.doc.add(std::move(annot)), 0};
    // The annotation has to be listed by reference, since one written directly into /Annots is not
    // read as a mark.
    p.set(0, "Annots", Object(Array{Object(ref)}));
    const std::vector<Mark> read = marks(p.doc);
    if (!c.expected) {
      EXPECT_TRUE(read.empty());
      continue;
    }
    Mark expected = *c.expected;
    // The object number exists only after the annotation is added, so the table can't hold it. The
    // page keeps its default, as the annotation is on the first page.
    expected.annot = ref;
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0], expected);
  }
}

TEST(Marks, OnlyReferencedRedactAnnotationsInPageOrder) {
  Pages p(2);
  const ObjRef first = p.add("<< /Subtype /Redact /Rect [0 0 1 1] >>");
  const ObjRef second = p.add("<< /Subtype /Redact /Rect [0 0 2 2] >>");
  const ObjRef note = p.add("<< /Subtype /Text /Rect [0 0 1 1] >>");
  // Added as a plain dictionary first to get a number and an easily parsed dictionary, then
  // replaced under that number by a stream carrying it.
  const ObjRef stream = p.add("<< /Subtype /Redact /Rect [0 0 3 3] /Length 0 >>");
  // A stream's dictionary counts too.
  p.doc.set(stream.num, 0, cos::Stream::from_raw(*p.doc.get(stream)->as_dict(), {}));
  // Only the last of the four elements counts: the others are a direct dictionary, a note and a
  // reference to an object that doesn't exist.
  p.set(0, "Annots",
        Object(Array{parse("<< /Subtype /Redact /Rect [0 0 9 9] >>"), Object(note), Object(ObjRef{99, 0}),
                     Object(second)}));
  // The list itself is an indirect object here. It names the stream before the older `first`, so
  // the result must follow list order, not object numbers.
  p.set(1, "Annots", Object(ObjRef{p.doc.add(Object(Array{Object(stream), Object(first)})), 0}));
  std::vector<std::pair<std::size_t, ObjRef>> read;
  for (const Mark& m : marks(p.doc)) read.emplace_back(m.page, m.annot);
  EXPECT_EQ(read, (std::vector<std::pair<std::size_t, ObjRef>>{{0, second}, {1, stream}, {1, first}}));
}

TEST(ClearMarks, PagesWithoutMarksChangeNothing) {
  Pages p(2);
  const ObjRef mark = p.add("<< /Subtype /Redact /Rect [0 0 1 1] >>");
  p.set(1, "Annots", Object(Array{Object(mark)}));
  // With three numbers in its /Rect this direct dictionary is neither read nor cleared, so page 0
  // has nothing to remove.
  p.set(0, "Annots", Object(Array{parse("<< /Subtype /Redact /Rect [1 2 3] >>")}));
  const std::string before = snapshot(p.doc);
  // The usable mark is on page 1, which is not listed. Having nothing to clear is an error, and
  // the document must then be left exactly as it was.
  EXPECT_EQ(clear_marks(p.doc, std::vector<std::size_t>{0}).error(), RedactError::no_marks());
  EXPECT_EQ(snapshot(p.doc), before);
  Pages empty(1);
  EXPECT_EQ(clear_marks(empty.doc).error(), RedactError::no_marks());
}

TEST(ClearMarks, MarksAndTheirPopUpsLeaveTheListedPages) {
  Pages p(3);
  const ObjRef mark = p.add("<< /Subtype /Redact /Rect [0 0 1 1] >>");
  const ObjRef popup = p.add("<< /Subtype /Popup /Parent " + written(mark) + " >>");
  const ObjRef note = p.add("<< /Subtype /Text /Rect [0 0 1 1] >>");
  const ObjRef note_popup = p.add("<< /Subtype /Popup /Parent " + written(note) + " >>");
  const ObjRef other = p.add("<< /Subtype /Redact /QuadPoints [0 0 1 0 0 1 1 1] >>");
  const ObjRef untouched = p.add("<< /Subtype /Redact /Rect [0 0 1 1] >>");
  const Object direct = parse("<< /Subtype /Square /Rect [0 0 1 1] >>");
  const Object mark_object = *p.doc.get(mark);
  p.set(0, "Annots",
        Object(Array{Object(note), Object(mark), direct, Object(popup), Object(note_popup), Object(ObjRef{77, 0})}));
  // The pop-up of the mark on page 0 is listed here too. It has to go from both pages, although
  // its parent is not on this one.
  p.set(1, "Annots", Object(Array{Object(other), Object(popup)}));
  p.set(2, "Annots", Object(Array{Object(untouched)}));

  // Two marks are counted, `mark` and `other`; pop-ups go with them but add nothing to the count.
  // The order of the page list doesn't matter.
  ASSERT_EQ(clear_marks(p.doc, std::vector<std::size_t>{1, 0}), 2u);
  // What stays keeps its order, including the direct dictionary, the pop-up whose parent is a
  // note, and the reference to the absent object 77.
  EXPECT_EQ(p.annots(0), Object(Array{Object(note), direct, Object(note_popup), Object(ObjRef{77, 0})}));
  // Marks only: an empty list stays.
  EXPECT_EQ(p.annots(1), Object(Array{}));
  EXPECT_EQ(p.annots(2), Object(Array{Object(untouched)}));
  // The annotation objects themselves are left as they were.
  EXPECT_EQ(*p.doc.get(mark), mark_object);
  EXPECT_EQ(marks(p.doc).size(), 1u);
  // Without a page list every page is cleared, so the mark on page 2 goes now.
  EXPECT_EQ(clear_marks(p.doc), 1u);
  EXPECT_EQ(p.annots(2), Object(Array{}));
}

// Clearing looks only as far as it needs into each annotation; it removes
// exactly what is read as a mark.
TEST(ClearMarks, RemovesWhatIsReadAsAMark) {
  // No row states whether it is a mark: marks() decides, and clearing must agree with it. A new
  // way of writing an annotation needs only a new row.
  const char* annotations[] = {
      "<< /Subtype /Redact /Rect [0 0 1 1] >>",
      "<< /Subtype /Redact /QuadPoints [0 0 1 0 0 1 1 1] >>",
      "<< /Subtype /Redact /QuadPoints [0 0 1 0 0 1 1] >>",
      "<< /Subtype /Redact /QuadPoints [0 0 1 0 0 1 1] /Rect [0 0 5 5] >>",
      "<< /Subtype /Redact /QuadPoints [0 0 1 0 0 1 1 /Inf 0 0 1 0 0 1 1 1] >>",
      "<< /Subtype /Redact /QuadPoints [/Inf 0 1 0 0 1 1 1] >>",
      "<< /Subtype /Redact /QuadPoints [/Inf 0 1 0 0 1 1 1] /Rect [0 0 1 1] >>",
      "<< /Subtype /Redact /QuadPoints [0 0 1 0 9 0 R 0 1 1 1] >>",
      "<< /Subtype /Redact /QuadPoints [0 0 1 0 (x) 0 1 1 1] >>",
      "<< /Subtype /Redact /QuadPoints 9 0 R >>",
      "<< /Subtype /Redact /Rect [0 0 1] >>",
      "<< /Subtype /Redact >>",
      "<< /Subtype /Text /Rect [0 0 1 1] >>",
  };
  for (const char* annotation : annotations) {
    Pages p(1);
    // The object that the "9 0 R" rows refer to: eight finite numbers, one full group.
    p.doc.set(9, 0, parse("[0 0 2 0 0 2 2 2]"));
    // /Inf in the text stands for an infinite number.
    Object dict = parse(annotation);
    // Only a direct array is rewritten. The row with an indirect /QuadPoints has no array here and
    // passes through unchanged.
    if (const Object* quads = dict.as_dict()->get("QuadPoints"); quads && quads->as_array()) {
      Array numbers = *quads->as_array();
      for (Object& n : numbers)
        if (n.is_name("Inf")) n = Object(kInf);
      dict.as_dict_mut()->set("QuadPoints", Object(std::move(numbers)));
    }
    const ObjRef ref{p.doc.add(std::move(dict)), 0};
    p.set(0, "Annots", Object(Array{Object(ref)}));
    // Has to be asked before clearing, which takes the annotation off the page.
    const bool read = !marks(p.doc).empty();
    // Read back from a file (where no number is infinite), the annotation
    // is looked at as the file stores it, not as the memory holds it: the
    // same marks go.
    std::optional<cos::Document> from_file;
    // The copy is written before clear_marks changes the document, so both start from the same
    // annotation.
    if (!std::string_view(annotation).contains("/Inf"))
      from_file =
          cos::Document::open(std::make_shared<const cos::Buffer>(cos::writer::write_full(p.doc, {}).value())).value();
    const auto cleared = clear_marks(p.doc);
    EXPECT_EQ(cleared.has_value(), read) << annotation;
    // When nothing was read, the list must still hold its one reference, not just fail to clear.
    EXPECT_EQ(p.annots(0), read ? Object(Array{}) : Object(Array{Object(ref)})) << annotation;
    if (!from_file) continue;
    EXPECT_EQ(clear_marks(*from_file).has_value(), read) << annotation;
    EXPECT_EQ(annots_of(*from_file, model::pages(*from_file).at(0).dict).size(), read ? 0u : 1u) << annotation;
  }
}

// A page may name one mark many times, and pages may share one; each page
// has it once, and clearing counts it once.
TEST(ClearMarks, AMarkNamedManyTimesIsOneMark) {
  Pages p(2);
  const ObjRef mark = p.add("<< /Subtype /Redact /Rect [0 0 1 1] >>");
  const ObjRef popup = p.add("<< /Subtype /Popup /Parent " + written(mark) + " >>");
  const ObjRef note = p.add("<< /Subtype /Text /Rect [0 0 1 1] >>");
  // The repeats come first, then the note, then a thousand repeats of the pop-up, so the note must
  // survive between two runs of removed elements.
  Array many(100000, Object(mark));
  many.emplace_back(note);
  many.insert(many.end(), 1000, Object(popup));
  p.set(0, "Annots", Object(std::move(many)));
  p.set(1, "Annots", Object(Array{Object(mark), Object(mark)}));
  std::vector<std::pair<std::size_t, ObjRef>> read;
  for (const Mark& m : marks(p.doc)) read.emplace_back(m.page, m.annot);
  EXPECT_EQ(read, (std::vector<std::pair<std::size_t, ObjRef>>{{0, mark}, {1, mark}}));
  // Reading gives one entry for each page that names the mark, two here, but clearing counts the
  // annotation itself, once over both pages.
  ASSERT_EQ(clear_marks(p.doc), 1u);
  EXPECT_EQ(p.annots(0), Object(Array{Object(note)}));
  EXPECT_EQ(p.annots(1), Object(Array{}));
}

// Clearing the marks of a document read from a file shares what was in
// memory before and keeps nothing of what it had to load.
TEST(ClearMarks, KeepsNothingItLoads) {
  Pages p(1);
  const ObjRef mark = p.add("<< /Subtype /Redact /Rect [0 0 1 1] >>");
  const ObjRef popup = p.add("<< /Subtype /Popup /Parent " + written(mark) + " >>");
  const ObjRef note = p.add("<< /Subtype /Text /Rect [0 0 1 1] >>");
  const ObjRef loaded = p.add("<< /Subtype /Redact /Rect [0 0 2 2] >>");
  // This order fixes the indexes used below: 0 mark, 1 pop-up, 2 note, 3 the mark that is loaded
  // beforehand.
  p.set(0, "Annots", Object(Array{Object(mark), Object(popup), Object(note), Object(loaded)}));
  cos::Document d =
      cos::Document::open(std::make_shared<const cos::Buffer>(cos::writer::write_full(p.doc, {}).value())).value();
  // The saved file numbers its objects afresh.
  std::vector<ObjRef> refs;
  for (const Object& element : annots_of(d, model::pages(d).at(0).dict)) refs.push_back(element.as_ref().value());
  ASSERT_EQ(refs.size(), 4u);
  // Loads this one object into memory before clearing, so that it can be told apart from the three
  // that clearing has to load by itself.
  const cos::SharedObject before = d.get(refs[3]);
  ASSERT_EQ(clear_marks(d), 2u);
  // The mark, its pop-up and the note must be examined to decide what goes, but none of them may
  // stay in memory afterwards.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_FALSE(d.held(refs[i].num)) << i;
  EXPECT_EQ(d.held(refs[3].num).value().value(), before);
  EXPECT_EQ(annots_of(d, model::pages(d).at(0).dict), Array{Object(refs[2])});
}

// Many marks, each with a pop-up, among notes on a few pages of a file:
// the marks are looked at in runs on several threads, and exactly the marks
// and their pop-ups go.
TEST(ClearMarks, ManyMarksOfAFileGoWithTheirPopUps) {
  constexpr int kPages = 3;
  constexpr int kPerPage = 3000;
  Pages p(kPages);
  for (int page = 0; page < kPages; ++page) {
    Array list;
    for (int i = 0; i < kPerPage; ++i) {
      const ObjRef mark = p.add("<< /Subtype /Redact /Rect [0 0 1 1] >>");
      list.emplace_back(mark);
      list.emplace_back(p.add("<< /Subtype /Popup /Parent " + written(mark) + " >>"));
      // True for i = 0, 1000 and 2000, which gives the three notes a page that are expected to
      // remain below.
      if (i % 1000 == 0) list.emplace_back(p.add("<< /Subtype /Text /Rect [0 0 1 1] >>"));
    }
    p.set(static_cast<std::size_t>(page), "Annots", Object(std::move(list)));
  }
  cos::Document d =
      cos::Document::open(std::make_shared<const cos::Buffer>(cos::writer::write_full(p.doc, {}).value())).value();
  // 3 * 3000 = 9000 marks; the 9000 pop-ups are removed as well but not counted.
  ASSERT_EQ(clear_marks(d), static_cast<std::size_t>(kPages * kPerPage));
  for (const model::Page& page : model::pages(d)) {
    const Array left = annots_of(d, page.dict);
    ASSERT_EQ(left.size(), 3u);
    for (const Object& element : left)
      EXPECT_TRUE(d.get(element.as_ref().value())->dict_of()->get("Subtype")->is_name("Text"));
  }
}

TEST(ClearMarks, AnIndirectListIsReplacedAndKept) {
  Pages p(1);
  const ObjRef mark = p.add("<< /Subtype /Redact /Rect [0 0 1 1] >>");
  const ObjRef note = p.add("<< /Subtype /Text /Rect [0 0 1 1] >>");
  const ObjRef list{p.doc.add(Object(Array{Object(mark), Object(note)})), 0};
  p.set(0, "Annots", Object(list));
  ASSERT_EQ(clear_marks(p.doc), 1u);
  // The page now holds a direct, shortened array in place of the reference.
  EXPECT_EQ(p.annots(0), Object(Array{Object(note)}));
  // The old list object is not edited, so anything else that refers to it still sees both
  // elements.
  EXPECT_EQ(*p.doc.get(list), Object(Array{Object(mark), Object(note)}));
}

// A Redact dictionary written directly into /Annots shows as a comment; it
// is removed with the others, though it is not read as a mark.
TEST(ClearMarks, DirectRedactDictionariesAreClearedToo) {
  Pages p(2);
  const Object direct = parse("<< /Subtype /Redact /Rect [0 0 9 9] >>");
  // A rectangle of three numbers is unusable, so this one stays in the list even though its
  // subtype is Redact.
  const Object unusable = parse("<< /Subtype /Redact /Rect [0 0 9] >>");
  const ObjRef note = p.add("<< /Subtype /Text /Rect [0 0 1 1] >>");
  p.set(0, "Annots", Object(Array{direct, Object(note), unusable}));
  const ObjRef list{p.doc.add(Object(Array{direct})), 0};
  p.set(1, "Annots", Object(list));
  EXPECT_TRUE(marks(p.doc).empty());

  // The count includes direct dictionaries, so clearing can succeed where marks() finds nothing.
  ASSERT_EQ(clear_marks(p.doc, std::vector<std::size_t>{0}), 1u);
  EXPECT_EQ(p.annots(0), Object(Array{Object(note), unusable}));
  // Page 1 was not listed and still holds its reference, not a rewritten array.
  EXPECT_EQ(p.annots(1), Object(list));
  ASSERT_EQ(clear_marks(p.doc), 1u);
  EXPECT_EQ(p.annots(1), Object(Array{}));
  EXPECT_TRUE(marks(p.doc).empty());
}

TEST(PageStreams, WhatContentReadsAs) {
  Pages p(1);
  const std::string plain = "0 0 m 10 10 l S\n";
  const ObjRef stream{p.doc.add(Object(cos::Stream::flate(Dict{}, plain))), 0};
  // Puts the given value in a bare page dictionary as /Contents; the dictionary need not belong to
  // the document, which only serves to resolve references.
  const auto read = [&](Object contents, std::uint64_t budget = kPageContentBudget) {
    Dict page;
    page.set("Contents", std::move(contents));
    return page_streams(p.doc, page, 0, budget);
  };

  // A page without /Contents is a success with nothing in it, not an error.
  const auto none = page_streams(p.doc, Dict{}, 0);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->streams.empty() && none->bytes.empty());

  // A reference to an absent object counts as an empty stream. It keeps its place, so `streams`
  // and `bytes` stay the same length and match by index.
  const auto missing = read(Object(ObjRef{50, 0}));
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->streams, (Array{Object(ObjRef{50, 0})}));
  EXPECT_EQ(missing->bytes, (std::vector<cos::Buffer>{{}}));

  const auto both = read(Object(Array{Object(stream), Object()}));
  ASSERT_TRUE(both);
  EXPECT_EQ(both->streams, (Array{Object(stream), Object()}));
  ASSERT_EQ(both->bytes.size(), 2u);
  EXPECT_EQ(std::string(both->bytes[0].begin(), both->bytes[0].end()), plain);
  EXPECT_TRUE(both->bytes[1].empty());

  EXPECT_EQ(read(parse("<< /Length 0 >>")).error().display(),
            "page 1 has content that can't be read, so it can't be redacted safely");
  // One element that is no stream fails the whole page, even though the stream before it can be
  // read.
  EXPECT_EQ(read(Object(Array{Object(stream), Object(5)})).error(), RedactError::unreadable(1));
  // Bytes that are no Flate data decode leniently to nothing, and would be
  // lost when the page is written back.
  cos::Dict flate;
  flate.set("Filter", Object::name("FlateDecode"));
  const ObjRef not_flate{p.doc.add(Object(cos::Stream::from_raw(std::move(flate), cos::Buffer{'q', ' ', 'Q'}))), 0};
  EXPECT_EQ(read(Object(Array{Object(stream), Object(not_flate)})).error(), RedactError::unreadable(1));
  Dict page;
  page.set("Contents", Object(ObjRef{2, 0}));  // the catalog
  // The page index counts from 0 and the error from 1, so index 6 is reported as page 7.
  EXPECT_EQ(page_streams(p.doc, page, 6).error(), RedactError::unreadable(7));
}

// One budget for all the streams of a page: naming one compressed stream
// many times does not multiply what it may decode to.
TEST(PageStreams, OneBudgetForThePage) {
  Pages p(1);
  const ObjRef stream{p.doc.add(Object(cos::Stream::flate(Dict{}, std::string(1000, 'q')))), 0};
  Dict page;
  // The same stream three times, 1000 bytes each when decoded, makes 3000 bytes charged to the
  // page.
  page.set("Contents", Object(Array(3, Object(stream))));
  // The budget is inclusive: exactly 3000 is enough, 2999 fails on the third stream, and 999
  // already on the first.
  EXPECT_TRUE(page_streams(p.doc, page, 0, 3000));
  EXPECT_EQ(page_streams(p.doc, page, 0, 2999).error(), RedactError::unreadable(1));
  EXPECT_EQ(page_streams(p.doc, page, 0, 999).error(), RedactError::unreadable(1));
}

TEST(RectOf, NumbersAfterResolving) {
  Pages p(1);
  const ObjRef four = p.add("[4 3 2 1]");
  const ObjRef number = p.add("7");
  struct Case {
    Object value;
    std::optional<Rect> rect;
  };
  // Unlike in quad points, a reference to a number is resolved here: object 5 puts its 7 into the
  // third place. Names and strings are skipped, and exactly four numbers must remain, so five are
  // refused just like three.
  const Case cases[] = {
      {Object(four), Rect{2, 1, 4, 3}},
      {parse("[1 /N 2 (s) 3 4]"), Rect{1, 2, 3, 4}},
      {Object(Array{Object(1), Object(2), Object(number), Object(4)}), Rect{1, 2, 7, 4}},
      {parse("[1 2 3 4 5]"), std::nullopt},
      {parse("[1 2 3]"), std::nullopt},
      {Object(5), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(rect_of(p.doc, &c.value), c.rect) << cos::writer::to_pdf(c.value);
  // A null pointer stands for an entry the dictionary doesn't have, and gives no rectangle.
  EXPECT_EQ(rect_of(p.doc, nullptr), std::nullopt);
}

}  // namespace
}  // namespace tavrel::redact
