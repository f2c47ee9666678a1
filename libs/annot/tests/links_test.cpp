// Link annotations: the listing, adding, changing, deleting and removing,
// and the address finder.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "annot/links.h"
#include "annot_fixture.h"
#include "cos/writer.h"
#include "platform/text.h"

namespace tavrel::annot::links {
namespace {

using namespace annot::testing;

// Stands for a damaged coordinate or width in the tests below. It compares unequal to itself, so
// expected results never contain it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Pages are counted from 0 here, so go(2) is the third page. These three helpers keep the tables
// below to one line per case.
LinkAction go(std::uint64_t page) { return {LinkAction::GoTo{page}}; }
LinkAction uri(std::string text) { return {LinkAction::Uri{std::move(text)}}; }
LinkAction other(std::string text) { return {LinkAction::Other{std::move(text)}}; }

// The one link of a three-page document whose page 0 lists it by reference.
LinkItem listed_link(std::string_view body) {
  // Three pages, so that a target on the last one can't be mistaken for the page that holds the
  // link.
  Pages p(3);
  const std::string text = std::string(body);
  // "P3" stands for the third page's reference.
  std::string resolved = text;
  const std::string third = std::to_string(p.pages[2].num) + " 0 R";
  // Ends because the replacement is digits, blanks and an "R", which never form "P3" again.
  for (std::size_t at = resolved.find("P3"); at != std::string::npos; at = resolved.find("P3"))
    resolved.replace(at, 2, third);
  const ObjRef link = p.add(resolved);
  p.list(0, Array{Object(link)});
  const auto items = list(p.doc);
  EXPECT_EQ(items.size(), 1u) << body;
  // When nothing was listed, the check above has already failed; an empty item is returned so that
  // the caller's comparison doesn't read the front of an empty vector.
  return items.empty() ? LinkItem{} : items.front();
}

// Covers how a link's target is chosen. /Dest wins over /A when both are present. A destination
// that leads to no page, such as -1 or a reference to a missing object, is reported as a named
// one. A URI action without an address is still a web link with empty text, and an /S that is a
// string instead of a name counts as no action.
TEST(LinkList, ActionsAndTargets) {
  struct Case {
    std::string_view body;
    LinkAction action;
  };
  const Case cases[] = {
      {"<< /Subtype /Link /Rect [0 0 10 10] /Dest [P3 /XYZ 0 0 0] >>", go(2)},
      {"<< /Subtype /Link /Rect [0 0 10 10] /Dest /Chapter1 >>", other("named destination")},
      // Taken as the file says, though the document has three pages.
      {"<< /Subtype /Link /Rect [0 0 10 10] /Dest [5 /Fit] >>", go(5)},
      {"<< /Subtype /Link /Rect [0 0 10 10] /Dest [-1 /Fit] >>", other("named destination")},
      {"<< /Subtype /Link /Rect [0 0 10 10] /Dest [99 0 R /Fit] >>", other("named destination")},
      {"<< /Subtype /Link /Rect [0 0 10 10] /A << /S /URI /URI (x) >> /Dest [P3 /Fit] >>", go(2)},
      {"<< /Subtype /Link /Rect [0 0 10 10] /A << /S /URI /URI (https://example.org) >> >>",
       uri("https://example.org")},
      {"<< /Subtype /Link /Rect [0 0 10 10] /A << /S /URI >> >>", uri("")},
      {"<< /Subtype /Link /Rect [0 0 10 10] /A << /S /Launch /F (calc.exe) >> >>", other("Launch")},
      {"<< /Subtype /Link /Rect [0 0 10 10] /A << /S /GoTo /D [P3 /Fit] >> >>", go(2)},
      {"<< /Subtype /Link /Rect [0 0 10 10] /A << /S /GoTo /D (name) >> >>", other("named destination")},
      {"<< /Subtype /Link /Rect [0 0 10 10] /A << /S (URI) >> >>", other("no action")},
      {"<< /Subtype /Link /Rect [0 0 10 10] /A << >> >>", other("no action")},
      {"<< /Subtype /Link /Rect [0 0 10 10] >>", other("no action")},
  };
  for (const Case& c : cases) EXPECT_EQ(listed_link(c.body).action, c.action) << c.body;
}

// Every case leaves something out, so the defaults are tested along with the values: width 1,
// blue, and inverting as the highlight. A border of width 0 makes the link invisible but is listed
// with width 1. A colour of two numbers and an unknown /H name both fall back to the default.
TEST(LinkList, Looks) {
  struct Case {
    std::string_view body;
    bool visible;
    double width;
    bool dashed;
    bool underline;
    Rgb color;
    HighlightMode highlight;
  };
  constexpr Rgb kBlue{0, 0, 1};
  const Case cases[] = {
      {"<< /Subtype /Link /Rect [0 0 10 10] /Border [0 0 0] >>", false, 1, false, false, kBlue, HighlightMode::Invert},
      {"<< /Subtype /Link /Rect [0 0 10 10] /BS << /W 2 /S /D >> /H /P >>", true, 2, true, false, kBlue,
       HighlightMode::Push},
      {"<< /Subtype /Link /Rect [0 0 10 10] /BS << /S /U >> /H /I /C [1 0 0.5] >>",
       true,
       1,
       false,
       true,
       {1, 0, 0.5},
       HighlightMode::Invert},
      {"<< /Subtype /Link /Rect [0 0 10 10] /Border [0 0 3] /H /N /C [1 0] >>", true, 3, false, false, kBlue,
       HighlightMode::None},
      {"<< /Subtype /Link /Rect [0 0 10 10] /BS << /W 0 >> /H /Outline >>", false, 1, false, false, kBlue,
       HighlightMode::Invert},
      {"<< /Subtype /Link /Rect [0 0 10 10] /H /O >>", true, 1, false, false, kBlue, HighlightMode::Outline},
  };
  for (const Case& c : cases) {
    const LinkStyle s = listed_link(c.body).style;
    EXPECT_EQ(s.visible, c.visible) << c.body;
    EXPECT_EQ(s.width, c.width) << c.body;
    EXPECT_EQ(s.dashed, c.dashed) << c.body;
    EXPECT_EQ(s.underline, c.underline) << c.body;
    EXPECT_EQ(s.color, c.color) << c.body;
    EXPECT_EQ(s.highlight, c.highlight) << c.body;
  }
}

// The index is the position among all annotations of the page, so the link after the note is
// number 1. A rectangle of three numbers and a reference to nothing are skipped without an error.
TEST(LinkList, PositionsRectanglesAndInlineLinks) {
  Pages p(2);
  const ObjRef note = p.add("<< /Type /Annot /Subtype /Text /Rect [0 0 20 20] >>");
  const ObjRef link = p.add("<< /Subtype /Link /Rect [50 60 10 20] >>");
  const ObjRef bad_rect = p.add("<< /Subtype /Link /Rect [0 0 10] >>");
  p.list(0, Array{Object(note), Object(link), Object(bad_rect), Object(Object(ref(99)))});
  // Built from objects because PDF syntax has no way to write a value that is no number. Sorting
  // the corners puts the other y in its place, so [1 NaN 3 4] is listed as 1, 4, 3, 4. The link
  // stands directly in the array and so has no reference.
  p.list(1, Array{Object(Dict{{"Subtype", Object::name("Link")},
                              {"Rect", Object(Array{Object(1), Object(kNaN), Object(3), Object(4)})}})});
  const auto items = list(p.doc);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].page, 0u);
  EXPECT_EQ(items[0].index, 1u);
  EXPECT_EQ(items[0].rect, (Rect{10, 20, 50, 60}));
  EXPECT_EQ(items[0].reference, link);
  EXPECT_EQ(items[1].page, 1u);
  EXPECT_EQ(items[1].index, 0u);
  EXPECT_EQ(items[1].rect, (Rect{1, 4, 3, 4}));
  EXPECT_EQ(items[1].reference, std::nullopt);

  // Without a page tree there is nothing to list.
  EXPECT_TRUE(list(cos::Document::new_empty()).empty());
}

TEST(LinkList, AnOpenedFileKeepsNoAnnotationInMemory) {
  // A note, a link named twice and one whose rectangle is short, read from
  // the written file: listed as from the objects in memory, and none of
  // them is kept loaded after (a page of a few hundred thousand would
  // otherwise stay in memory).
  Pages p(1);
  const ObjRef note = p.add("<< /Type /Annot /Subtype /Text /Rect [0 0 20 20] >>");
  const ObjRef link = p.add("<< /Subtype /Link /Rect [50 60 10 20] /A << /S /URI /URI (https://example.org) >> >>");
  const ObjRef bad_rect = p.add("<< /Subtype /Link /Rect [0 0 10] >>");
  // The same object is listed at positions 1 and 3 and must give two items, equal except for their
  // index. The short rectangle at 2 is skipped but still takes up its position.
  p.list(0, Array{Object(note), Object(link), Object(bad_rect), Object(link)});
  const auto bytes = cos::writer::write_full(p.doc, {});
  ASSERT_TRUE(bytes);
  const auto opened = cos::Document::open(std::make_shared<const cos::Buffer>(*bytes));
  ASSERT_TRUE(opened);
  const auto items = list(*opened);
  ASSERT_EQ(items.size(), 2u);
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].index, i == 0 ? 1u : 3u);
    EXPECT_EQ(items[i].rect, (Rect{10, 20, 50, 60}));
    EXPECT_EQ(items[i].action, uri("https://example.org"));
    EXPECT_EQ(items[i].reference, link);
  }
  // held tells whether the object stays loaded. The note and the badly formed link are checked
  // too, since both have to be read before they can be passed over.
  for (const ObjRef listed : {note, link, bad_rect}) EXPECT_FALSE(opened->held(listed.num)) << listed.num;
}

// The input is untidy on purpose: corners in reverse, blanks around the address, a colour outside
// 0 to 1, and both dashed and underline set. The dictionary must come out sorted, trimmed and
// clamped, so {2, -1, 0.5} is stored as 1, 0, 0.5. Dashed wins over underline.
TEST(LinkAdd, WritesTheLinkDictionary) {
  Pages p(2);
  LinkStyle style;
  style.visible = true;
  style.width = 2;
  style.dashed = true;
  style.underline = true;
  style.color = {2, -1, 0.5};
  style.highlight = HighlightMode::Push;
  auto at = add(p.doc, 0, {100, 200, 10, 20}, uri("  https://example.org  "), style);
  ASSERT_TRUE(at) << at.error().display();
  // The returned value is the link's position in the page's /Annots, which is also the index that
  // set and remove take.
  EXPECT_EQ(*at, 0u);
  const Dict d = p.dict(ref(p.listed(0)[0]));
  std::vector<std::string> keys;
  for (const auto& [k, v] : d) keys.push_back(k);
  // Compared as a list, so the order of the keys is fixed as well as their presence.
  EXPECT_EQ(keys, (std::vector<std::string>{"Type", "Subtype", "Rect", "P", "F", "BS", "C", "H", "A"}));
  EXPECT_EQ(*d.get("Rect"), Object(Array{Object(10.0), Object(20.0), Object(100.0), Object(200.0)}));
  EXPECT_EQ(*d.get("P"), Object(p.pages[0]));
  // 4 is the Print flag of /F.
  EXPECT_EQ(*d.get("F"), Object(4));
  EXPECT_EQ(*d.get("BS"), Object(Dict{{"W", Object(2.0)}, {"S", Object::name("D")}, {"D", Object(Array{Object(3)})}}));
  EXPECT_EQ(*d.get("C"), Object(Array{Object(1.0), Object(0.0), Object(0.5)}));
  EXPECT_EQ(*d.get("H"), Object::name("P"));
  EXPECT_EQ(*d.get("A"), Object(Dict{{"S", Object::name("URI")}, {"URI", Object::string("https://example.org")}}));

  // A page link goes after the first, to the second page with /Fit.
  ASSERT_EQ(add(p.doc, 0, {0, 0, 5, 5}, go(1), LinkStyle{}), 1u);
  const Dict g = p.dict(ref(p.listed(0)[1]));
  EXPECT_EQ(*g.get("Dest"), Object(Array{Object(p.pages[1]), Object::name("Fit")}));
  EXPECT_FALSE(g.contains("A"));
  // A default style is invisible, which is written as a border of width 0, solid and without a
  // dash array.
  EXPECT_EQ(*g.get("BS"), Object(Dict{{"W", Object(0.0)}, {"S", Object::name("S")}}));
  EXPECT_EQ(list(p.doc)[1].action, go(1));
}

// A visible border is held between 0.5 and 12, so 20 becomes 12 and 0.1 becomes 0.5. A width that
// is no number ends at the lower limit. An invisible border is written as 0 whatever width was
// asked for, here 3.
TEST(LinkAdd, BorderWidths) {
  struct Case {
    bool visible;
    double width;
    double written;
  };
  const Case cases[] = {{true, 20, 12}, {true, 0.1, 0.5}, {false, 3, 0}, {true, kNaN, 0.5}, {true, 1.5, 1.5}};
  for (const Case& c : cases) {
    Pages p(1);
    LinkStyle style;
    style.visible = c.visible;
    style.width = c.width;
    ASSERT_TRUE(add(p.doc, 0, {0, 0, 10, 10}, uri("https://a.example"), style));
    EXPECT_EQ(*p.dict(ref(p.listed(0)[0])).get("BS")->as_dict()->get("W"), Object(c.written)) << c.width;
  }
}

// The areas are refused when either side is too short, 1.5 or 1 point here, or when a coordinate
// isn't finite. An action that was listed as "Launch" can be read but not written back. The
// address is judged after trimming, so blanks alone count as empty.
TEST(LinkAdd, Refusals) {
  struct Case {
    std::uint64_t page;
    Rect rect;
    LinkAction action;
    std::string_view error;
  };
  // The library's texts count pages and positions from 0.
  const Case cases[] = {
      {0, {10, 10, 11.5, 200}, uri("https://example.org"), "the link area is too small"},
      {0, {10, 10, 200, 11}, uri("https://example.org"), "the link area is too small"},
      {0, {kNaN, 10, 200, 200}, uri("https://example.org"), "the link area is too small"},
      {0,
       {0, 0, std::numeric_limits<double>::infinity(), 200},
       uri("https://example.org"),
       "the link area is too small"},
      {0, {0, 0, 50, 50}, other("Launch"), "choose a page or a web address"},
      {0, {0, 0, 50, 50}, uri(" \t "), "type the web address first"},
      {0, {0, 0, 50, 50}, go(2), "page 2 does not exist"},
      {5, {0, 0, 50, 50}, uri("https://example.org"), "page 5 does not exist"},
  };
  for (const Case& c : cases) {
    Pages p(2);
    // Taken before the call and compared after it: a refused link must not leave an unused object
    // behind, so all checks have to come before the first object is made.
    const auto objects = p.doc.next_number();
    auto at = add(p.doc, c.page, c.rect, c.action, LinkStyle{});
    ASSERT_FALSE(at);
    EXPECT_EQ(at.error().display(), c.error);
    EXPECT_TRUE(p.listed(0).empty());
    EXPECT_EQ(p.doc.next_number(), objects) << c.error;
  }
}

// An empty optional for the rectangle, the action or the style means that part is left alone. The
// link is first given a web address and then a page, so that the old target key has to go when the
// new one is written; a link with both would still follow /Dest.
TEST(LinkSet, ChangesOnlyWhatIsGiven) {
  Pages p(2);
  LinkStyle style;
  style.visible = true;
  style.width = 2;
  style.dashed = true;
  ASSERT_TRUE(add(p.doc, 0, {0, 0, 50, 50}, uri("https://example.org"), style));
  const ObjRef link = ref(p.listed(0)[0]);
  const Dict before = p.dict(link);

  ASSERT_TRUE(set(p.doc, 0, 0, std::nullopt, go(1), std::nullopt));
  Dict after = p.dict(link);
  EXPECT_FALSE(after.contains("A"));
  EXPECT_EQ(*after.get("Dest"), Object(Array{Object(p.pages[1]), Object::name("Fit")}));
  // The call above gave only an action, so the place and the look must be the very same objects as
  // before.
  for (const char* key : {"Rect", "BS", "C", "H"}) EXPECT_EQ(*after.get(key), *before.get(key)) << key;

  // A new look keeps the target; a web address replaces the destination.
  LinkStyle plain;
  // All three parts at once, with the corners in reverse.
  ASSERT_TRUE(set(p.doc, 0, 0, Rect{60, 60, 10, 10}, uri("https://example.com"), plain));
  after = p.dict(link);
  EXPECT_FALSE(after.contains("Dest"));
  const auto items = list(p.doc);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].rect, (Rect{10, 10, 60, 60}));
  EXPECT_EQ(items[0].action, uri("https://example.com"));
  // The invisible border is stored with width 0 and listed with width 1, so this equality also
  // relies on the default style having width 1.
  EXPECT_EQ(items[0].style, plain);
}

// The page lists a note at 0, a link at 1 and an inline link at 2, so each kind of refusal has its
// own index. Comments are counted from 1 in the message, but pages from 0.
TEST(LinkSet, Refusals) {
  Pages p(1);
  const ObjRef note = p.add("<< /Type /Annot /Subtype /Text /Rect [0 0 20 20] >>");
  const ObjRef link = p.add("<< /Subtype /Link /Rect [0 0 20 20] /A << /S /URI /URI (https://a.example) >> >>");
  p.list(0,
         Array{Object(note), Object(link), Object(Dict{{"Subtype", Object::name("Link")}, {"Rect", Object(Array{})}})});
  const Dict before = p.dict(link);
  struct Case {
    std::uint64_t page;
    std::uint64_t index;
    std::optional<Rect> rect;
    std::optional<LinkAction> action;
    std::string_view error;
  };
  const Case cases[] = {
      {0, 2, std::nullopt, go(0), "an inline link can't be edited"},
      {0, 0, std::nullopt, go(0), "that annotation isn't a link"},
      {0, 3, std::nullopt, go(0), "there is no comment 4 on page 1"},  // counted from 1
      {1, 0, std::nullopt, go(0), "page 1 does not exist"},
      {0, 1, Rect{kNaN, 0, 50, 50}, std::nullopt, "the link area is too small"},
      {0, 1, Rect{0, 0, 50, 1}, std::nullopt, "the link area is too small"},
      {0, 1, Rect{0, 0, 50, 50}, uri(""), "type the web address first"},
      {0, 1, Rect{0, 0, 50, 50}, go(4), "page 4 does not exist"},
  };
  for (const Case& c : cases) {
    // A style is passed with every case, and some cases pair a good rectangle with a bad action.
    // Unless everything is checked before the first write, the dictionary would differ from the
    // copy taken above.
    auto changed = set(p.doc, c.page, c.index, c.rect, c.action, LinkStyle{});
    ASSERT_FALSE(changed) << c.error;
    EXPECT_EQ(changed.error().display(), c.error);
    EXPECT_EQ(p.dict(link), before) << c.error;
  }
}

// The note is listed on both pages and must stay on each. Page 1 also holds an inline link, which
// remove_all takes although set refuses to edit it, so the count there is 3.
TEST(LinkRemove, OneAndAllOfChosenPages) {
  Pages p(2);
  const ObjRef note = p.add("<< /Type /Annot /Subtype /Text /Rect [0 0 20 20] >>");
  const ObjRef a = p.add("<< /Subtype /Link /Rect [0 0 20 20] >>");
  const ObjRef b = p.add("<< /Subtype /Link /Rect [0 0 20 20] >>");
  const ObjRef c = p.add("<< /Subtype /Link /Rect [0 0 20 20] >>");
  p.list(0, Array{Object(a), Object(note)});
  p.list(1, Array{Object(b), Object(note), Object(c),
                  Object(Dict{{"Subtype", Object::name("Link")}, {"Rect", Object(Array{})}})});

  const std::uint64_t second[] = {1};
  auto removed = remove_all(p.doc, std::span<const std::uint64_t>(second));
  ASSERT_TRUE(removed);
  EXPECT_EQ(*removed, 3u);
  EXPECT_EQ(p.listed(0), (std::vector<std::uint32_t>{a.num, note.num}));
  EXPECT_EQ(p.listed(1), (std::vector<std::uint32_t>{note.num}));
  // A second pass finds nothing, which is a success with a count of 0.
  EXPECT_EQ(remove_all(p.doc, std::span<const std::uint64_t>(second)), 0u);

  EXPECT_EQ(remove(p.doc, 0, 1).error().display(), "that annotation isn't a link");
  ASSERT_TRUE(remove(p.doc, 0, 0));
  EXPECT_EQ(p.listed(0), (std::vector<std::uint32_t>{note.num}));
  EXPECT_TRUE(p.doc.get(a));  // unreferenced, still there
  // Without a choice of pages, every page is searched. The last link was removed above, so none is
  // left to count.
  EXPECT_EQ(remove_all(p.doc, std::nullopt), 0u);
}

// Each match may cover several rectangles, as an address broken over two lines does, and each
// rectangle becomes a link of its own. The second page's match comes first in the input, yet list
// returns the first page's links first because it goes by page.
TEST(LinkAddMany, EveryRectangleInMatchOrder) {
  Pages p(2);
  const UrlMatch matches[] = {
      {1, "https://one.example", {{0, 0, 10, 10}, {0, 20, 10, 30}}},
      {0, "mailto:a@b.example", {{5, 5, 50, 50}, {60, 60, 90, 90}}},
  };
  EXPECT_EQ(add_many(p.doc, matches, LinkStyle{}), 4u);
  const auto items = list(p.doc);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].action, uri("mailto:a@b.example"));
  EXPECT_EQ(items[0].rect, (Rect{5, 5, 50, 50}));
  EXPECT_EQ(items[1].rect, (Rect{60, 60, 90, 90}));
  EXPECT_EQ(items[2].action, uri("https://one.example"));
  EXPECT_EQ(items[3].rect, (Rect{0, 20, 10, 30}));
  // The page's links were added in match order (the second page first).
  EXPECT_EQ(p.listed(1)[0] + 2, p.listed(0)[0]);

  // The first rectangle would be accepted; the second, one point square, is enough to make the
  // call fail.
  const UrlMatch bad[] = {{0, "https://x.example", {{0, 0, 10, 10}, {0, 0, 1, 1}}}};
  auto failed = add_many(p.doc, bad, LinkStyle{});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().display(), "the link area is too small");
}

// --- Finding addresses ---

std::vector<TextAddress> found_in(std::string_view utf8) { return find_urls(platform::decode_utf8_lossy(utf8)); }

TEST(FindUrls, StoredForms) {
  const std::string local64(64, 'a');
  const std::string label63(63, 'b');
  // Four labels of 63 and a last one of 1 + 63 + 1 = 253 characters in all
  // with "x.y" padding: 63*3 + 3 dots = 192; + "c" * 58 + ".de" = 253.
  const std::string domain253 = label63 + "." + label63 + "." + label63 + "." + std::string(58, 'c') + ".de";
  struct Case {
    std::string text;
    std::vector<std::string> urls;
  };
  const Case cases[] = {
      {"see www.example.org. next", {"http://www.example.org"}},
      {"(www.example.org)", {"http://www.example.org"}},
      {"HTTP://Example.org", {"HTTP://Example.org"}},
      {"Www.Example.org", {"http://Www.Example.org"}},
      {"https://example.org/a?b=c#d, then", {"https://example.org/a?b=c#d"}},
      {"xhttp://example.org", {}},
      {"www.ab", {}},
      {"http://localhost", {}},
      {"https://user@example.org/x", {"https://user@example.org/x"}},
      {"mail john@example.com, now", {"mailto:john@example.com"}},
      {"john@example.com.", {"mailto:john@example.com"}},
      {"a@example.c", {}},
      {"a@localhost", {}},
      {".a@example.com", {}},
      {"a..b@example.com", {}},
      {"a.@example.com", {}},
      {"a@example.com_", {}},
      {"a@-example.com", {}},
      {local64 + "@example.com", {"mailto:" + local64 + "@example.com"}},
      {local64 + "a@example.com", {}},
      {"a@" + label63 + ".com", {"mailto:a@" + label63 + ".com"}},
      {"a@" + label63 + "b.com", {}},
      {"a@" + domain253, {"mailto:a@" + domain253}},
      {"a@c" + domain253, {}},
      {"see www.a.org and x@y.org", {"http://www.a.org", "mailto:x@y.org"}},
      {"", {}},
      {"héllo www.ü.de", {"http://www.ü.de"}},
  };
  // If the name built above had another length, the case meant to sit exactly on the limit would
  // pass or fail for the wrong reason.
  ASSERT_EQ(domain253.size(), 253u);
  for (const Case& c : cases) {
    std::vector<std::string> urls;
    // Collected in the order found, so a text with two addresses also checks that they come back
    // from left to right.
    for (const TextAddress& a : found_in(c.text)) urls.push_back(a.url);
    EXPECT_EQ(urls, c.urls) << c.text;
  }
}

// The end is exclusive: the address starts at 2, is 15 characters long and ends at 17, where the
// dropped full stop stands. The "é" takes two bytes in UTF-8 but one position here, so byte
// offsets would all be one too high.
TEST(FindUrls, RangesAreCharacterPositions) {
  const auto found = found_in("é www.example.org. x@y.org");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], (TextAddress{2, 17, "http://www.example.org"}));
  EXPECT_EQ(found[1], (TextAddress{19, 26, "mailto:x@y.org"}));
}

}  // namespace
}  // namespace tavrel::annot::links
