/*
 * Builds small PDF documents in memory, joins them through the combine entry points and compares
 * the outcome with literal lists and strings. source() makes inputs whose pages can be told apart
 * by /Tag, and tags(), bookmarks() and attachments() reduce a combined document to string lists.
 * Where a Combiner is used directly, the order is fixed: add() for each source, then finish() on
 * the moved object, which yields the document. Page selections count from 0 in the order wanted.
 * The outline tests also call source_outline() alone, to see how a source's bookmarks are read
 * before they are joined.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "organize/combine.h"
#include "organize/info.h"
#include "organize_fixture.h"

namespace tavrel::organize::import {
namespace {

using testing::dict_of;
using testing::Doc;
using testing::entry;
using testing::norm;
using testing::syntax;
using Indices = std::vector<std::size_t>;

// `count` pages tagged `tag`0, `tag`1, …, sharing one content stream (30),
// one font and one dictionary of their own (33); an attachment named after
// the tag.
Doc source(int count, const std::string& tag) {
  // Page objects take the numbers from 3 upwards, so count may be at most 27: a 28th page would be
  // object 30, which is the shared content stream.
  Doc d = Doc::flat(count);
  std::string kids;
  for (int i = 0; i < count; ++i)
    d.obj(3 + i,
          "<< /Type /Page /Parent 1 0 R /Contents 30 0 R /Resources << /Font << /F 31 0 R >> >> /Shared 33 0 R /Tag (" +
              tag + std::to_string(i) + ") >>");
  // The font in 31 reads the same for every tag, while 32 and 33 contain the tag. That lets a test
  // tell the merging of equal objects across sources from the sharing of one object within a
  // source.
  d.stream(30, "<< >>", "BT /F 12 Tf (x) Tj ET")
      .obj(31, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
      .obj(2, "<< /Type /Catalog /Pages 1 0 R /Names << /EmbeddedFiles << /Names [(" + tag + ".txt) 32 0 R] >> >> >>")
      .obj(32, "<< /Type /Filespec /F (" + tag + ".txt) >>")
      .obj(33, "<< /Source (" + tag + ") >>");
  return d;
}

// Gives one string per page in page-tree order. A page without a string /Tag yields "?", so a lost
// tag shows at its own position instead of shortening the list.
std::vector<std::string> tags(const cos::Document& doc) {
  std::vector<std::string> out;
  const PageList pages = walk(doc).value();
  for (const PageEntry& page : pages) {
    const cos::Dict dict = dict_of(doc, page.ref);
    const cos::Object* tag = dict.get("Tag");
    out.push_back(tag && tag->as_string() ? tag->as_string()->bytes : "?");
  }
  return out;
}

// The titles of the top-level bookmarks.
std::vector<std::string> bookmarks(const cos::Document& doc) {
  std::vector<std::string> out;
  const cos::Dict catalog = dict_of(doc, doc.root().value());
  const auto root = catalog.reference("Outlines");
  // Starts at the outline root's /First and follows /Next, without going down into an item's own
  // children. A catalog without an /Outlines reference gives an empty list. Each item must have a
  // string /Title, since the result is dereferenced unchecked.
  for (auto item = root ? dict_of(doc, *root).reference("First") : std::nullopt; item;
       item = dict_of(doc, *item).reference("Next"))
    out.push_back(dict_of(doc, *item).get("Title")->as_string()->to_text());
  return out;
}

// The keys of the /EmbeddedFiles tree.
std::vector<std::string> attachments(const cos::Document& doc) {
  std::vector<std::string> out;
  const cos::Dict catalog = dict_of(doc, doc.root().value());
  const cos::Object* names = catalog.get("Names");
  const cos::Dict* dict = names ? names->as_dict() : nullptr;
  // Only a tree held by reference is read, as in the combined documents tested here; one written
  // directly into the catalog, as source() does it, would give an empty list.
  const auto tree = dict ? dict->reference("EmbeddedFiles") : std::nullopt;
  if (!tree) return out;
  const cos::Dict node = dict_of(doc, *tree);
  const cos::Object* pairs = node.get("Names");
  // /Names alternates key and value, so the step is 2: for [(a.txt) 5 0 R (b.txt) 6 0 R] the loop
  // reads positions 0 and 2. Only this one node is read, not any /Kids.
  for (std::size_t i = 0; pairs && i < pairs->as_array()->size(); i += 2)
    out.push_back((*pairs->as_array())[i].as_string()->bytes);
  return out;
}

TEST(Combine, GroupedEntriesCopyEachSourceOnce) {
  const auto a = std::make_shared<const cos::Document>(source(10, "a").doc.clone());
  const auto b = std::make_shared<const cos::Document>(source(2, "b").doc.clone());
  // The number in each entry says which entries belong to one source. "A again" repeats the 0 of
  // "A", so its pages come from the same copy of a and its title makes no bookmark, yet they stay
  // in third place in the page order.
  const std::vector<CombineEntry> entries = {
      {"A", a, 0, Indices{0, 1, 2}}, {"B", b, 1, std::nullopt}, {"A again", a, 0, Indices{6, 7, 8}}};
  const cos::Document combined = combine_grouped(entries).value();
  EXPECT_EQ(tags(combined), (std::vector<std::string>{"a0", "a1", "a2", "b0", "b1", "a6", "a7", "a8"}));
  EXPECT_EQ(bookmarks(combined), (std::vector<std::string>{"A", "B"}));
  // A's pages share one copy of what they share; the equal fonts of A and
  // B are merged into one.
  std::set<std::string> shared, fonts;
  const PageList pages = walk(combined).value();
  for (const PageEntry& page : pages) {
    // The sets hold the written text of the entries, so references to one object collapse into one
    // element. The eight pages leave two texts for /Shared, one per source, but a single one for
    // /Resources.
    shared.insert(entry(combined, page.ref, "Shared"));
    fonts.insert(entry(combined, page.ref, "Resources"));
  }
  EXPECT_EQ(shared.size(), 2u);
  EXPECT_EQ(fonts.size(), 1u);
  EXPECT_EQ(attachments(combined), (std::vector<std::string>{"a.txt", "b.txt"}));
  // A's bookmark goes to the copy of its page 0.
  const cos::Dict catalog = dict_of(combined, combined.root().value());
  const cos::ObjRef first = dict_of(combined, *catalog.reference("Outlines")).reference("First").value();
  EXPECT_EQ(entry(combined, first, "Dest"), "[" + std::to_string(pages[0].ref.num) + " 0 R /Fit]");
  EXPECT_EQ(entry(combined, combined.root().value(), "PageMode"), "/UseOutlines");

  // A bad index in the last entry fails the whole call.
  const std::vector<CombineEntry> bad = {{"A", a, 0, Indices{0}}, {"B", b, 1, Indices{1, 2}}};
  // B has two pages, so index 1 is valid and 2 is the first one out of range. The message repeats
  // the index as it was given, counted from 0.
  EXPECT_EQ(combine_grouped(bad).error().display(), "page 2 does not exist");
  // No entries: no pages, no outline, no attachments.
  const cos::Document empty = combine_grouped({}).value();
  EXPECT_EQ(page_count(empty).value(), 0u);
  // entry() gives "(none)" for a key that is absent, so the catalog must lack both keys
  // altogether; an empty outline or name dictionary would not pass.
  EXPECT_EQ(entry(empty, empty.root().value(), "Outlines"), "(none)");
  EXPECT_EQ(entry(empty, empty.root().value(), "Names"), "(none)");
}

// Separates two cases that are easily confused: Indices{} selects no pages, while leaving the
// argument out takes the whole source. It also covers a page listed twice and a rejected add() in
// the middle of a run.
TEST(Combine, EmptySelectionGivesAttachmentsButNoBookmark) {
  const Doc a = source(3, "a");
  const Doc b = source(2, "b");
  Combiner combiner;
  ASSERT_TRUE(combiner.add("A", a.doc, Indices{}));
  ASSERT_TRUE(combiner.add("B", b.doc, Indices{1, 1}));
  ASSERT_TRUE(combiner.add("B", b.doc));
  // A failed check changes nothing.
  const std::string before = testing::snapshot(combiner.document);
  // The valid index 0 stands before the bad 3 on purpose: if indices were checked one at a time
  // while copying, page 0 would already be in the document when the error came up, and the
  // snapshots would differ.
  EXPECT_EQ(combiner.add("A", a.doc, Indices{0, 3}).error().display(), "page 3 does not exist");
  EXPECT_EQ(testing::snapshot(combiner.document), before);
  const cos::Document combined = std::move(combiner).finish().value();
  EXPECT_EQ(tags(combined), (std::vector<std::string>{"b1", "b1", "b0", "b1"}));
  const PageList pages = walk(combined).value();
  // Listing page 1 twice must give two page objects with the same content. One object placed twice
  // in the page tree would have equal references here.
  EXPECT_NE(pages[0].ref, pages[1].ref);
  EXPECT_EQ(bookmarks(combined), (std::vector<std::string>{"B", "B"}));
  // A brought no page and has no bookmark, but its attachment is here. The source b was added
  // twice, so its second key gets " (2)" to keep the keys of the name tree distinct.
  EXPECT_EQ(attachments(combined), (std::vector<std::string>{"a.txt", "b.txt", "b.txt (2)"}));
}

TEST(Combine, SelectedSourcesAreCopiedOncePerEntry) {
  const Doc a = source(3, "a");
  const Doc b = source(2, "b");
  // Selected holds plain pointers, so a and b have to stay alive until the call returns. The order
  // inside a selection counts too: {2, 0} puts a2 before a0.
  const std::vector<Selected> entries = {
      {"A", &a.doc, Indices{2, 0}}, {"B", &b.doc, std::nullopt}, {"A", &a.doc, Indices{2}}};
  const cos::Document combined = combine_selected(entries).value();
  EXPECT_EQ(tags(combined), (std::vector<std::string>{"a2", "a0", "b0", "b1", "a2"}));
  EXPECT_EQ(bookmarks(combined), (std::vector<std::string>{"A", "B", "A"}));
  // Listed twice, a source is copied twice: its page 2 twice over.
  const PageList pages = walk(combined).value();
  EXPECT_NE(pages[0].ref, pages[4].ref);

  const std::vector<Titled> whole = {{"B", &b.doc}, {"A", &a.doc}};
  const cos::Document both = combine(whole).value();
  EXPECT_EQ(tags(both), (std::vector<std::string>{"b0", "b1", "a0", "a1", "a2"}));
  EXPECT_EQ(bookmarks(both), (std::vector<std::string>{"B", "A"}));

  const std::vector<Selected> bad = {{"A", &a.doc, Indices{0}}, {"B", &b.doc, Indices{2}}};
  EXPECT_EQ(combine_selected(bad).error().display(), "page 2 does not exist");
  // A null source is reported as an error in the result, with the same message as for a document
  // lacking a page tree, and the valid first entry does not save the call.
  const std::vector<Titled> missing = {{"A", &a.doc}, {"B", nullptr}};
  EXPECT_EQ(combine(missing).error().display(), "the document has no page tree");
}

TEST(Combine, PrintStandardIsCarriedOnlyWhenEverySourceAgrees) {
  const Doc x = testing::pdfx_source();
  const Doc other = testing::pdfx_source("another profile");
  const Doc plain = Doc::flat(1);
  // One row is a list of sources, added in order, and whether their print standard should reach
  // the result. The row with x, x and other matters because the first two agree: the decision
  // cannot be final before the last source has been added.
  struct Case {
    const char* what;
    std::vector<const Doc*> sources;
    bool carried;
  };
  const std::vector<Case> cases = {
      {"two PDF/X sources", {&x, &x}, true},
      {"a PDF/X and a plain source", {&x, &plain}, false},
      {"a plain and a PDF/X source", {&plain, &x}, false},
      {"a third source that differs", {&x, &x, &other}, false},
      {"plain sources", {&plain, &plain}, false},
  };
  for (const Case& c : cases) {
    Combiner combiner;
    for (const Doc* s : c.sources) ASSERT_TRUE(combiner.add("s", s->doc));
    const cos::Document combined = std::move(combiner).finish().value();
    const cos::Dict catalog = dict_of(combined, combined.root().value());
    // The standard leaves traces in the catalog and in the document information. Testing all three
    // against the same flag catches a result that carries some of them and drops the rest.
    EXPECT_EQ(catalog.contains("OutputIntents"), c.carried) << c.what;
    EXPECT_EQ(catalog.contains("Metadata"), c.carried) << c.what;
    EXPECT_EQ(info(combined, "GTS_PDFXVersion").has_value(), c.carried) << c.what;
    if (c.carried) {
      EXPECT_TRUE(pdfx::PrintStandard::of(combined).same_as(pdfx::PrintStandard::of(x.doc)));
    }
  }
}

// --- The outline ---

std::size_t node_count(const std::vector<OutlineNode>& nodes) {
  // Counts every node: the size of this level plus the counts below it, so one node with two
  // childless children gives 1 + 2 = 3.
  std::size_t n = nodes.size();
  for (const OutlineNode& node : nodes) n += node_count(node.children);
  return n;
}
std::size_t node_depth(const std::vector<OutlineNode>& nodes) {
  // An empty list has depth 0, so a node without children counts as 1 and a chain of three nested
  // nodes as 3.
  std::size_t deepest = 0;
  for (const OutlineNode& node : nodes) deepest = std::max(deepest, node_depth(node.children));
  return nodes.empty() ? 0 : deepest + 1;
}

TEST(CombinedOutline, SourcesWithoutOutlineGetOneBookmarkEach) {
  const Doc a = Doc::flat(2);
  Combiner combiner;
  ASSERT_TRUE(combiner.add("First", a.doc, Indices{1}));
  ASSERT_TRUE(combiner.add("Second", a.doc));
  const cos::Document combined = std::move(combiner).finish().value();
  const cos::ObjRef root = dict_of(combined, combined.root().value()).reference("Outlines").value();
  const cos::Dict outlines = dict_of(combined, root);
  EXPECT_EQ(syntax(outlines.get("Type")), "/Outlines");
  EXPECT_EQ(syntax(outlines.get("Count")), "2");
  const cos::ObjRef first = outlines.reference("First").value();
  const cos::ObjRef last = outlines.reference("Last").value();
  const PageList pages = walk(combined).value();
  const auto ref = [](cos::ObjRef r) { return std::to_string(r.num) + " 0 R"; };
  // The whole dictionary is compared, so an extra key fails too: the first item has no /Prev, the
  // last no /Next, and neither has a /Count. "First" leads to pages[0], the copy of source page 1,
  // because only that page was selected for it.
  EXPECT_EQ(testing::syntax(dict_of(combined, first)), norm("<< /Title (First) /Parent " + ref(root) + " /Dest [" +
                                                            ref(pages[0].ref) + " /Fit] /Next " + ref(last) + " >>"));
  EXPECT_EQ(testing::syntax(dict_of(combined, last)), norm("<< /Title (Second) /Parent " + ref(root) + " /Dest [" +
                                                           ref(pages[1].ref) + " /Fit] /Prev " + ref(first) + " >>"));
}

TEST(CombinedOutline, SourceOutlinesAreBounded) {
  // 40 levels read as 33.
  {
    Doc d = Doc::flat(1);
    std::vector<testing::Item> items;
    // Each item's level equals its index, so every item is the only child of the one before it and
    // the forty form a single chain.
    for (int i = 0; i < 40; ++i) items.push_back({i, "L" + std::to_string(i), ""});
    testing::outline(d, items);
    EXPECT_EQ(node_depth(source_outline(d.doc, {})), 33u);
  }
  // 12,000 items read as the first 10,000.
  {
    Doc d = Doc::flat(1);
    std::vector<testing::Item> items;
    // Every thousandth item is at the top and the 999 after it are its children, which makes 12
    // groups. The limit counts in reading order, down before across: 10,000 items are exactly 10
    // full groups. Counting level by level would have kept all 12 top items.
    for (int i = 0; i < 12000; ++i) items.push_back({i % 1000 == 0 ? 0 : 1, "I" + std::to_string(i), ""});
    testing::outline(d, items);
    const auto nodes = source_outline(d.doc, {});
    EXPECT_EQ(node_count(nodes), 10000u);
    EXPECT_EQ(nodes.size(), 10u);
  }
  // A /Next that leads back ends the chain.
  {
    Doc d = Doc::flat(1);
    testing::outline(d, {{0, "A", ""}, {0, "B", ""}, {0, "C", ""}});
    // The outline helper numbers its root 99 and its items from 100, so this replaces C and points
    // its /Next back at A. Reading must stop at A the second time, or the count would exceed 3.
    d.obj(102, "<< /Title (C) /Parent 99 0 R /Prev 101 0 R /Next 100 0 R >>");
    EXPECT_EQ(node_count(source_outline(d.doc, {})), 3u);
  }
}

TEST(CombinedOutline, ItemsKeepTheirLookAndMappedDestinations) {
  Doc d = Doc::flat(3);
  // An item is a level, a title and extra entries. The rows cover open, closed and real-valued
  // counts, a web action, a named destination, a destination on a page left out of the selection,
  // and a title held by reference.
  testing::outline(d, {{0, "Open", "/Count 3 /C [1 0 0] /F 2 /Dest [3 0 R /XYZ 0 10 0]"},
                       {1, "Web", "/A << /S /URI /URI (http://x.example/) >>"},
                       {1, "Named", "/Dest (there)"},
                       {1, "Unselected", "/A << /S /GoTo /D [4 0 R /Fit] >>"},
                       {0, "Closed", "/Count -3 /Title 90 0 R"},
                       {1, "c1", ""},
                       {1, "c2", ""},
                       {1, "c3", ""},
                       {0, "Plain", "/Count 2.0 /C [3 0 R 0 0]"},
                       {1, "p1", ""},
                       {1, "p2", ""},
                       {1, "p3", ""}});
  d.obj(90, "(Closed by reference)");
  d.obj(2,
        "<< /Type /Catalog /Pages 1 0 R /Outlines 99 0 R /Names << /Dests << /Names [(there) [5 0 R /FitH 7]] >> >> "
        ">>");
  Combiner combiner;
  // Pages 0 and 2 are objects 3 and 5, so destinations on those can be mapped to pages[0] and
  // pages[1], while object 4, the target of "Unselected", has no copy.
  ASSERT_TRUE(combiner.add("Source", d.doc, Indices{0, 2}));
  const cos::Document combined = std::move(combiner).finish().value();
  const PageList pages = walk(combined).value();
  const auto ref = [](cos::ObjRef r) { return std::to_string(r.num) + " 0 R"; };

  const cos::ObjRef root = dict_of(combined, combined.root().value()).reference("Outlines").value();
  const cos::ObjRef mark = dict_of(combined, root).reference("First").value();
  // The bookmark added for the source is closed, hence the minus sign. The 3 stands for its direct
  // children Open, Closed and Plain; the items nested below those are not counted in.
  EXPECT_EQ(entry(combined, mark, "Count"), "-3");
  std::vector<cos::ObjRef> top;
  for (auto item = dict_of(combined, mark).reference("First"); item; item = dict_of(combined, *item).reference("Next"))
    top.push_back(*item);
  ASSERT_EQ(top.size(), 3u);
  const cos::Dict open = dict_of(combined, top[0]);
  EXPECT_EQ(syntax(open.get("C")), "[1 0 0]");
  EXPECT_EQ(syntax(open.get("F")), "2");
  EXPECT_EQ(syntax(open.get("Dest")), "[" + ref(pages[0].ref) + " /XYZ 0 10 0]");
  EXPECT_EQ(syntax(open.get("Count")), "3");
  EXPECT_EQ(entry(combined, top[1], "Title"), "(Closed by reference)");
  EXPECT_EQ(entry(combined, top[1], "Count"), "-3");
  EXPECT_EQ(entry(combined, top[2], "Count"), "3");  // an integral real above 0 is open
  // A colour naming a source object would name an unrelated one here.
  EXPECT_EQ(entry(combined, top[2], "C"), "(none)");

  std::vector<cos::Dict> children;
  for (auto item = open.reference("First"); item; item = dict_of(combined, *item).reference("Next"))
    children.push_back(dict_of(combined, *item));
  ASSERT_EQ(children.size(), 3u);
  EXPECT_EQ(syntax(children[0].get("Title")), "(Web)");
  // An item whose target cannot be carried over stays as a bare title instead of vanishing, as the
  // count of three children shows. The web action is dropped here, and so is the destination of
  // "Unselected" below.
  EXPECT_EQ(syntax(children[0].get("Dest")), "(none)");
  EXPECT_EQ(syntax(children[0].get("A")), "(none)");
  // The name "there" was looked up in the source's name tree and replaced by what it stands for:
  // object 5 became the second copied page, and the view /FitH 7 was kept.
  EXPECT_EQ(syntax(children[1].get("Dest")), "[" + ref(pages[1].ref) + " /FitH 7]");
  EXPECT_EQ(syntax(children[2].get("Dest")), "(none)");
}

}  // namespace
}  // namespace tavrel::organize::import
