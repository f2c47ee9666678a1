// The structure-tree walk over small generated documents: what it visits,
// in which order, and the frames it reports.
#include <gtest/gtest.h>

#include "a11y/structure.h"
#include "tagged.h"

namespace tavrel::a11y::structure {
namespace {

using testing::Objects;
using testing::tagged;

// Keeps copies of the frames, so that a test can read them after the walk. ancestors[i] belongs to
// entered[i]; exited has its own order, with kids before their parent, and is matched to entered
// by seq.
struct Recorder : Visitor {
  std::vector<Frame> entered;
  std::vector<std::size_t> ancestors;
  std::vector<Frame> exited;
  void enter(std::span<const Frame> a, const Frame& f) override {
    entered.push_back(f);
    ancestors.push_back(a.size());
  }
  void exit(std::span<const Frame>, const Frame& f) override { exited.push_back(f); }
};

// A document without a usable root gives an empty recorder, just as a root without kids does. A
// test that must tell the two apart has to ask struct_root itself.
Recorder walk(const cos::Document& doc) {
  Recorder r;
  if (const cos::SharedObject root = struct_root(doc)) {
    Walker walker(doc, *root, model::pages(doc));
    walker.run(root, r);
  }
  return r;
}

// The document is a temporary that ends with this call, so what the recorder holds must not point
// into it.
Recorder walk(const Objects& objects, std::string_view catalog = "/StructTreeRoot 10 0 R") {
  return walk(tagged(objects, catalog));
}

// One element 11 under the root, with `entries`.
Objects one(std::string_view entries, Objects more = {}) {
  // The numbers in `more` must keep clear of 1 to 5 (page tree, catalog and pages) and of 10 and
  // 11, which are set here.
  more.push_back({10, "<< /Type /StructTreeRoot /K 11 0 R >>"});
  more.push_back({11, "<< " + std::string(entries) + " >>"});
  return more;
}

TEST(Walk, NothingIsVisitedWithoutARootOrItsKids) {
  const struct {
    const char* name;
    Objects objects;
    std::string catalog;
    // Whether struct_root finds a root at all. The last two cases have one with nothing to walk,
    // which the recorder alone would not show.
    bool root;
  } cases[] = {
      {"no StructTreeRoot", {}, "", false},
      {"root is a number", {{10, "5"}}, "/StructTreeRoot 10 0 R", false},
      {"root is an array", {{10, "[<< /S /P >>]"}}, "/StructTreeRoot 10 0 R", false},
      {"root is missing", {}, "/StructTreeRoot 10 0 R", false},
      {"root without K", {{10, "<< /Type /StructTreeRoot >>"}}, "/StructTreeRoot 10 0 R", true},
      {"K of a number", {{10, "<< /K 3.5 >>"}}, "/StructTreeRoot 10 0 R", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const cos::Document doc = tagged(c.objects, c.catalog);
    EXPECT_EQ(struct_root(doc) != nullptr, c.root);
    const Recorder r = walk(doc);
    EXPECT_TRUE(r.entered.empty());
    EXPECT_TRUE(r.exited.empty());
  }
  // A direct root dictionary is a root too.
  EXPECT_EQ(walk({}, "/StructTreeRoot << /K << /S /P >> >>").entered.size(), 1u);
}

// has_alt is about the element's own entries, in_alt about those of an ancestor: the Span inside
// has no text itself and is in_alt exactly when the Figure has_alt. A blank /Alt does not hide a
// usable /ActualText, and a text given by reference is resolved.
TEST(Walk, AlternateTextMustBeNonBlank) {
  const std::pair<std::string, bool> cases[] = {
      {"/Alt ()", false},
      {"/Alt (  )", false},
      {"/Alt <FEFF20030009>", false},  // an em space and a tab
      {"/Alt /Name", false},
      {"/Alt (x)", true},
      {"/Alt ( x )", true},
      {"/ActualText (x)", true},
      {"/Alt () /ActualText (x)", true},
      {"/Alt 20 0 R", true},
  };
  for (const auto& [entries, has_alt] : cases) {
    // Object 20 is there in every case, but only the last one refers to it.
    const Recorder r = walk(one("/S /Figure " + entries + " /K << /S /Span >>", {{20, "(seen)"}}));
    ASSERT_EQ(r.entered.size(), 2u) << entries;
    EXPECT_EQ(r.entered[0].has_alt, has_alt) << entries;
    EXPECT_EQ(r.entered[1].in_alt, has_alt) << entries;
    EXPECT_FALSE(r.entered[1].has_alt);
  }
}

TEST(Walk, TypesAreMappedThroughTheRoleMap) {
  std::string chain;  // T0 to T13, then Figure
  // The links run from T0 to T1 up to T13 to T14, and the line below adds T14 to Figure. From T0,
  // twelve substitutions end at T12. From T3, eleven reach T14 and the twelfth gives Figure, so
  // that case uses the limit up exactly.
  for (int i = 0; i < 14; ++i) chain += "/T" + std::to_string(i) + " /T" + std::to_string(i + 1) + " ";
  chain += "/T14 /Figure";
  const struct {
    std::string role_map, type, mapped;
    Kind kind;
    int level;
  } cases[] = {
      {"/Fig /Figure", "Fig", "Figure", Kind::Figure, 0},
      {"/P /H1", "P", "P", Kind::Other, 0},  // standard types are never mapped
      {"/A /B /B /A", "A", "A", Kind::Other, 0},
      {"/A /B /B /A", "B", "B", Kind::Other, 0},
      {chain, "T0", "T12", Kind::Other, 0},  // twelve substitutions at most
      {chain, "T3", "Figure", Kind::Figure, 0},
      {"/X /X", "X", "X", Kind::Other, 0},
      {"/Y 20 0 R", "Y", "TH", Kind::HeaderCell, 0},
      {"/Z 5", "Z", "Z", Kind::Other, 0},
      {"/Z /H3", "Z", "H3", Kind::Heading, 3},
      {"", "H", "H", Kind::Other, 0},
      {"", "H7", "H7", Kind::Other, 0},
      {"", "H6", "H6", Kind::Heading, 6},
      {"", "THead", "THead", Kind::RowGroup, 0},
      {"", "FENote", "FENote", Kind::LabelOwner, 0},
      {"", "figure", "figure", Kind::Other, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.role_map + " : " + c.type);
    // Object 20 is the name that the /Y case maps to by reference. In the cases that loop, /A to
    // /B and back, the type comes out as the one it started from.
    const Recorder r = walk({{10, "<< /Type /StructTreeRoot /K 11 0 R /RoleMap << " + c.role_map + " >> >>"},
                             {11, "<< /S /" + c.type + " >>"},
                             {20, "/TH"}});
    ASSERT_EQ(r.entered.size(), 1u);
    EXPECT_EQ(r.entered[0].type, c.mapped);
    EXPECT_EQ(r.entered[0].kind, c.kind);
    // The level is compared for headings only; the 0 in the other rows is a filler.
    if (c.kind == Kind::Heading) {
      EXPECT_EQ(r.entered[0].level, c.level);
    }
  }
  // A RoleMap given by reference.
  const Recorder r =
      walk({{10, "<< /K 11 0 R /RoleMap 12 0 R >>"}, {11, "<< /S /Fig >>"}, {12, "<< /Fig /Formula >>"}});
  ASSERT_EQ(r.entered.size(), 1u);
  EXPECT_EQ(r.entered[0].kind, Kind::Formula);
}

// The root does not count as walked from the start: when a kid refers back to it and it has an /S,
// it is entered once as an element. A shared element goes to the parent that comes first, so P
// follows Sect and not Div. In the last case Span is never reached, as the elements without a
// usable /S and the array behind 15 0 R are not gone into, while the stream 16 is taken as an
// element by its dictionary.
TEST(Walk, EveryObjectIsWalkedOnce) {
  const struct {
    const char* name;
    Objects objects;
    std::vector<std::string> types;
  } cases[] = {
      {"listed twice", {{10, "<< /K [11 0 R 11 0 R] >>"}, {11, "<< /S /P >>"}}, {"P"}},
      {"kid back to its ancestor",
       {{10, "<< /K 11 0 R >>"},
        {11, "<< /S /Sect /K 12 0 R >>"},
        {12, "<< /S /P /K [11 0 R 12 0 R 13 0 R] >>"},
        {13, "<< /S /Span >>"}},
       {"Sect", "P", "Span"}},
      {"kid back to the root", {{10, "<< /S /Div /K [10 0 R 11 0 R] >>"}, {11, "<< /S /P >>"}}, {"Div", "P"}},
      {"shared by two parents",
       {{10, "<< /K [11 0 R 12 0 R] >>"},
        {11, "<< /S /Sect /K 13 0 R >>"},
        {12, "<< /S /Div /K 13 0 R >>"},
        {13, "<< /S /P >>"}},
       {"Sect", "P", "Div"}},
      {"no S or a mistyped one skips the subtree",
       {{10, "<< /K [11 0 R 12 0 R 14 0 R] >>"},
        {11, "<< /K 13 0 R >>"},
        {12, "<< /S (P) /K 13 0 R >>"},
        {13, "<< /S /Span >>"},
        {14, "<< /S /P /K [null true (x) /N 2.5 [] 15 0 R 16 0 R] >>"},
        {15, "[13 0 R]"},
        {16, "<< /S /Figure /Length 0 >>stream\n\nendstream"}},
       {"P", "Figure"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Recorder r = walk(c.objects);
    std::vector<std::string> types;
    for (const Frame& f : r.entered) types.push_back(f.type);
    EXPECT_EQ(types, c.types);
    EXPECT_EQ(r.exited.size(), r.entered.size());
  }
}

// Elements 11 to 310 each holding the next, by reference or in an array.
Objects chain(std::string_view before, std::string_view after) {
  Objects objects{{10, "<< /K 11 0 R >>"}};
  // Element 310 refers to 311, which is not among the objects. The 300 elements must be no fewer
  // than kMaxDepth + 1, or the chain would run out before the limit is met.
  for (std::uint32_t n = 11; n <= 310; ++n)
    objects.push_back(
        {n, "<< /S /Div /K " + std::string(before) + std::to_string(n + 1) + " 0 R" + std::string(after) + " >>"});
  return objects;
}

TEST(Walk, DeepTreesStopAtTheDepthLimit) {
  // Each reference adds one level, each array one more.
  const Recorder direct = walk(chain("", ""));
  // The first element stands at depth 0, so depths 0 to kMaxDepth make kMaxDepth + 1 elements.
  EXPECT_EQ(direct.entered.size(), kMaxDepth + 1);
  EXPECT_EQ(direct.exited.size(), kMaxDepth + 1);
  EXPECT_EQ(direct.ancestors.back(), kMaxDepth);
  // With arrays the elements stand at depths 0, 2, 4 and so on. A limit of 10, for example, would
  // let in 0, 2, 4, 6, 8 and 10, which is 10 / 2 + 1 = 6 elements.
  EXPECT_EQ(walk(chain("[", "]")).entered.size(), kMaxDepth / 2 + 1);
}

// A span that is not a whole number of at least 1 counts as 1, and a larger one is cut to 10000.
// In an array of attributes, dictionaries without the key are passed over and the first with it
// decides, even when its value is unusable: /ColSpan 0 before /ColSpan 2 gives 1. For /Summary the
// key alone is enough, as the null shows.
TEST(Walk, AttributesGiveSpansAndSummaries) {
  const struct {
    std::string type, a;
    std::uint64_t col, row;
    bool summary;
  } cases[] = {
      {"TD", "<< /ColSpan 2 /RowSpan 3 >>", 2, 3, false},
      {"TD", "<< /ColSpan 0 >>", 1, 1, false},
      {"TD", "<< /ColSpan -1 >>", 1, 1, false},
      {"TD", "<< /ColSpan 2.5 >>", 1, 1, false},
      {"TD", "<< /ColSpan (2) >>", 1, 1, false},
      {"TD", "<< /ColSpan 3.0 >>", 3, 1, false},
      {"TD", "<< /ColSpan 99999 /RowSpan 1e300 >>", 10000, 10000, false},
      {"TD", "<< /ColSpan 20 0 R >>", 1, 1, false},  // a span is taken as written
      {"TD", "21 0 R", 4, 1, false},                 // the attribute dictionary is resolved
      {"TD", "[<< /O /Table >> 21 0 R]", 4, 1, false},
      {"TD", "[<< /ColSpan 0 >> << /ColSpan 2 >>]", 1, 1, false},  // the first one decides
      {"TH", "[5 << /RowSpan 2 >>]", 1, 2, false},
      {"Table", "<< /Summary null >>", 1, 1, true},
      {"Table", "[<< /O /Layout >> << /Summary (s) >>]", 1, 1, true},
      {"Table", "(no dictionary)", 1, 1, false},
      {"P", "<< /ColSpan 2 /Summary (s) >>", 1, 1, false},  // other types read no attributes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type + " " + c.a);
    // Object 20 is a bare number, for the span by reference that is not followed; object 21 is a
    // whole attribute dictionary, which is.
    const Recorder r = walk(one("/S /" + c.type + " /A " + c.a, {{20, "2"}, {21, "<< /ColSpan 4 >>"}}));
    ASSERT_EQ(r.entered.size(), 1u);
    EXPECT_EQ(r.entered[0].col_span, c.col);
    EXPECT_EQ(r.entered[0].row_span, c.row);
    EXPECT_EQ(r.entered[0].has_summary, c.summary);
  }
}

TEST(Walk, AnElementsPageIsItsOwnOrItsParents) {
  const Recorder r = walk({
      {10, "<< /K [11 0 R 12 0 R 13 0 R] >>"},
      {11, "<< /S /Sect /Pg 4 0 R /K 14 0 R >>"},
      {14, "<< /S /P >>"},
      {12, "<< /S /P /Pg 2 0 R >>"},  // the catalog is no page
      {13, "<< /S /Sect /Pg 5 0 R /K [<< /S /P /Pg 3 0 R >> << /S /P /Pg (1) >>] >>"},
  });
  std::vector<std::optional<std::uint32_t>> pages;
  for (const Frame& f : r.entered) pages.push_back(f.page);
  // Pages count from 0, so objects 3, 4 and 5 are 0, 1 and 2. In walking order: 11 has page 1 and
  // 14 takes it over, 12 names no page and has no parent element to take one from, 13 has page 2,
  // its first kid names page 0, and the second, with an unusable /Pg, falls back to 2.
  EXPECT_EQ(pages, (std::vector<std::optional<std::uint32_t>>{1, 1, std::nullopt, 2, 0, 2}));
}

TEST(Walk, FramesCarryContentAndAnnotationsUpwards) {
  const Recorder r = walk({
      {10, "<< /K 11 0 R >>"},
      {11, "<< /S /Figure /Alt (a) /K [12 0 R 13 0 R 14 0 R] >>"},
      {12, "<< /S /Span /K [3 << /Type /MCR /MCID 0 >>] >>"},
      {13, "<< /S /Span /K << /Type /OBJR /Obj 20 0 R >> >>"},
      {14, "<< /S /Span /K << /Type /OBJR /Obj 21 0 R >> >>"},
      {20, "<< /Subtype /Link /Rect [0 0 1 1] >>"},
      {21, "<< /Subtype /Link >>"},
  });
  ASSERT_EQ(r.entered.size(), 4u);
  std::vector<std::uint64_t> seqs;
  for (const Frame& f : r.exited) seqs.push_back(f.seq);
  // seq is given on entering, so the Figure has 0, yet it is told last, after its three kids.
  EXPECT_EQ(seqs, (std::vector<std::uint64_t>{1, 2, 3, 0}));
  EXPECT_EQ(r.ancestors, (std::vector<std::size_t>{0, 1, 1, 1}));
  const Frame& mcid = r.exited[0];
  EXPECT_TRUE(mcid.content && !mcid.annot && mcid.in_alt);
  const Frame& link = r.exited[1];
  EXPECT_TRUE(link.content && link.annot);
  // Objects 20 and 21 differ only in the /Rect: without one the object still counts as content,
  // but not as an annotation.
  const Frame& not_annot = r.exited[2];
  EXPECT_TRUE(not_annot.content && !not_annot.annot);
  // The plain flags speak of an element's own kids, the inner ones of what lies in the elements
  // below it. The Figure holds only elements, so just the inner ones are set.
  const Frame& figure = r.exited[3];
  EXPECT_FALSE(figure.content || figure.annot);
  EXPECT_TRUE(figure.inner_content && figure.inner_annot);
}

// What the walk told of each element, in order: entered (type, page,
// ancestors), then exited (content flags).
std::vector<std::string> told(const Recorder& r) {
  std::vector<std::string> out;
  // 99 stands for no page; it cannot be mistaken for one, as the documents have pages 0 to 2 only.
  for (std::size_t i = 0; i < r.entered.size(); ++i)
    out.push_back(r.entered[i].type + " page " + std::to_string(r.entered[i].page.value_or(99)) + " in " +
                  std::to_string(r.ancestors[i]));
  for (const Frame& f : r.exited)
    out.push_back(f.type + " #" + std::to_string(f.seq) + (f.content ? " content" : "") +
                  (f.inner_content ? " inner" : ""));
  return out;
}

// A /K too long to read with its element (tens of thousands of
// marked-content numbers around kids of every kind) is read item by item,
// and the walk keeps none of the elements it reads: it tells what it tells
// of the same tree read whole, in memory already.
TEST(Walk, ElementsAreReadWithoutBeingKeptLongKidsItemByItem) {
  std::string numbers;
  // The remainder keeps each number to one digit, so the string is exactly 40,000 bytes and
  // element 11, which holds it twice, has a /K of over 80,000.
  for (int i = 0; i < 20'000; ++i) numbers += std::to_string(i % 10) + " ";
  // With a larger kLongKids the /K would no longer count as long, and the test would pass without
  // trying the reading item by item.
  ASSERT_GT(2 * numbers.size(), kLongKids);
  const Objects objects{
      {10, "<< /K [11 0 R 14 0 R] >>"},
      {11, "<< /S /Sect /Pg 4 0 R /K [" + numbers + "12 0 R << /S /Span /K 1 >> [13 0 R 2.5 null] 12 0 R " + numbers +
               "] >>"},
      {12, "<< /S /Span >>"},
      {13, "<< /S /Figure /K [" + numbers + "] >>"},
      {14, "<< /S /P /K 3 >>"},
  };
  // The first five are entries, the other five exits. Element 12 is listed twice in 11 but told
  // once. P has neither a /Pg nor a parent element, hence page 99.
  const std::vector<std::string> expected{
      "Sect page 1 in 0", "Span page 1 in 1", "Span page 1 in 1",  "Figure page 1 in 1",    "P page 99 in 0",
      "Span #1",          "Span #2 content",  "Figure #3 content", "Sect #0 content inner", "P #4 content",
  };
  // The writer numbers the objects afresh: the elements are told by /S.
  const auto elements_held = [](const cos::Document& doc) {
    std::size_t held = 0;
    for (std::uint32_t num = 1; num < 30; ++num)
      if (doc.held(num)) {
        const auto object = doc.read_uncached(num);
        // The /S tells elements from the pages, the catalog and the root, which may well be held.
        held += object && object->dict_of() && object->dict_of()->contains("S");
      }
    return held;
  };
  const cos::Document unread = tagged(objects);
  EXPECT_EQ(told(walk(unread)), expected);
  EXPECT_EQ(elements_held(unread), 0u);

  const cos::Document read = tagged(objects);
  for (std::uint32_t num = 1; num < 30; ++num) read.get(num);
  // Elements 11 to 14; the Span written directly inside 11 is no object of its own. This also
  // shows that the count does find held elements, which gives the 0 above its meaning.
  ASSERT_EQ(elements_held(read), 4u);
  EXPECT_EQ(told(walk(read)), expected);
}

}  // namespace
}  // namespace tavrel::a11y::structure
