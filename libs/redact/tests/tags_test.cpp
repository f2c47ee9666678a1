// Pruning tagged structure after a page was redacted: marked content
// compared by MCID before and after, the elements that referred to changed
// content rewritten (alternate descriptions dropped, gone kids removed), the
// references into redacted forms and images, the walk's bounds, and a tree
// that is not read when nothing changed.
#include "redact/tags.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "syntax.h"

namespace tavrel::redact::tags {
namespace {

using cos::testing::parse;

// The span points into the string passed in and copies nothing, so that string must outlive it;
// the literals used here last for the whole program.
std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Tags, ByMcid) {
  // MCID 2 nests inside 1, /X carries no MCID, one EMC too many follows 3, and 4 is written as the
  // real number 4.0. None of these may upset the numbering of what comes after.
  const McidMap map =
      by_mcid(bytes("/P <</MCID 1>> BDC BT (a) Tj /Span <</MCID 2>> BDC (b) Tj EMC ET EMC /X /Named BDC 0 g EMC "
                    "/Q <</MCID 3>> BDC 1 0 0 RG n EMC EMC /Q <</MCID 4.0>> BDC [()] TJ EMC"));
  EXPECT_EQ(map.mcids(), (std::vector<std::int64_t>{1, 2, 3, 4}));
  // An outer sequence includes the operators of the one nested in it, so (b) Tj appears under both
  // 1 and 2. The BDC and EMC lines themselves are left out, and each operator goes on its own
  // line.
  EXPECT_EQ(map.bytes(1), "BT\n(a) Tj\n(b) Tj\nET\n");
  EXPECT_EQ(map.bytes(2), "(b) Tj\n");
  EXPECT_TRUE(map.paints(1));
  EXPECT_TRUE(map.paints(2));
  // Sequence 3 only sets a colour and ends a path with n, and 4 shows an empty string, so both
  // exist but put nothing on the page.
  EXPECT_FALSE(map.paints(3));
  EXPECT_FALSE(map.paints(4));
  // Spacing and the inner /Span marks do not count as a difference, and a sequence still open when
  // the content ends is compared like a closed one.
  EXPECT_TRUE(map.same(1, by_mcid(bytes("/P <</MCID 1>> BDC  BT (a)Tj (b) Tj ET"))));
  EXPECT_FALSE(map.same(1, by_mcid(bytes("/P <</MCID 1>> BDC BT (a) Tj ET EMC"))));
}

TEST(Tags, McidOf) {
  const cos::ObjRef page{2, 0};
  const cos::ObjRef other{9, 0};
  // A bare integer has no page of its own, so it counts only if the inherited page, the second
  // argument, is the page asked about.
  EXPECT_EQ(mcid_of(cos::Object(3), page, page), 3);
  EXPECT_EQ(mcid_of(cos::Object(3), other, page), std::nullopt);
  EXPECT_EQ(mcid_of(cos::Object(3), std::nullopt, page), std::nullopt);
  EXPECT_EQ(mcid_of(parse("<< /Type /MCR /MCID 4 >>"), page, page), 4);
  // A /Pg in the reference itself takes precedence over the inherited page: here it supplies a
  // missing one, and in the next check it overrules a matching one.
  EXPECT_EQ(mcid_of(parse("<< /Type /MCR /Pg 2 0 R /MCID 4 >>"), std::nullopt, page), 4);
  EXPECT_EQ(mcid_of(parse("<< /Type /MCR /Pg 9 0 R /MCID 4 >>"), page, page), std::nullopt);
  EXPECT_EQ(mcid_of(parse("<< /MCID 4 >>"), page, page), std::nullopt);
  // With /Stm the number belongs to the content of that stream, so it must not be taken for an
  // MCID of the page.
  EXPECT_EQ(mcid_of(parse("<< /Type /MCR /Stm 7 0 R /MCID 4 >>"), page, page), std::nullopt);
  EXPECT_EQ(mcid_of(parse("<< /Type /OBJR /Obj 7 0 R >>"), page, page), std::nullopt);
  EXPECT_EQ(mcid_of(cos::Object(cos::ObjRef{12, 0}), page, page), std::nullopt);
}

// A one-page document whose content is `after`, with the structure
// elements given as object 10 on (object 5 is the tree root, whose /K is
// `top`).
cos::Document tagged(const std::string& after, const std::string& top, const std::vector<std::string>& elements) {
  cos::Document doc = cos::Document::new_empty();
  doc.set(1, 0, parse("<< /Type /Pages /Kids [2 0 R] /Count 1 >>"));
  doc.set(2, 0, parse("<< /Type /Page /Parent 1 0 R /Contents 3 0 R >>"));
  // Only the new content is stored in the document; the old content is handed to prune_page
  // separately.
  doc.set(3, 0, cos::Object(cos::Stream::flate({}, after)));
  doc.set(4, 0, parse("<< /Type /Catalog /Pages 1 0 R /StructTreeRoot 5 0 R >>"));
  doc.set(5, 0, parse("<< /Type /StructTreeRoot /K " + top + " >>"));
  // The first element becomes object 10, the second 11 and so on, which lets the element strings
  // refer to each other by number.
  for (std::size_t i = 0; i < elements.size(); ++i) doc.set(static_cast<std::uint32_t>(10 + i), 0, parse(elements[i]));
  doc.trailer_mut().set("Root", cos::Object(cos::ObjRef{4, 0}));
  return doc;
}

// The object must exist, since the result of get is dereferenced unchecked. Expected text goes
// through the same writer, so its spacing need not match.
std::string shown(const cos::Document& doc, std::uint32_t num) { return cos::writer::to_pdf(*doc.get(num)); }
// The object written as the writer writes it.
std::string pdf(const std::string& text) { return cos::writer::to_pdf(parse(text)); }

TEST(Tags, PruneRewritesElements) {
  const std::string before =
      "/P <</MCID 2>> BDC BT (two) Tj ET EMC /P <</MCID 3>> BDC BT (three) Tj ET EMC "
      "/P <</MCID 4>> BDC BT (four) Tj (more) Tj ET EMC";
  // MCID 2 is unchanged. MCID 3 keeps only a spacing adjustment, so it paints nothing and counts
  // as gone. MCID 4 loses (more) but still shows (four), so it is changed and its kid stays.
  const std::string after =
      "/P <</MCID 2>> BDC BT (two) Tj ET EMC /P <</MCID 3>> BDC BT [-500] TJ ET EMC "
      "/P <</MCID 4>> BDC BT [(four) -900] TJ ET EMC";
  // The first three entries can repeat the removed text and are dropped together; /T is expected
  // to survive in every case.
  const std::string alt = " /Alt (a) /ActualText (t) /E (e) /T (title)";
  const struct {
    const char* name;
    std::string element;
    std::string expected;  // the element afterwards
    // Counts object 10 alone; the child, object 11, is added in the check below.
    std::uint64_t count;
  } cases[] = {
      {"a single gone kid", "<< /S /P /Pg 2 0 R /K 3" + alt + " >>", "<</S /P /Pg 2 0 R /T (title)>>", 1},
      {"a changed kid stays", "<< /S /P /Pg 2 0 R /K 4" + alt + " >>", "<</S /P /Pg 2 0 R /K 4 /T (title)>>", 1},
      {"gone kids leave the array", "<< /S /P /Pg 2 0 R /K [2 3 11 0 R]" + alt + " >>",
       "<</S /P /Pg 2 0 R /K [2 11 0 R] /T (title)>>", 1},
      {"all gone: an empty array", "<< /S /P /Pg 2 0 R /K [3 << /Type /MCR /MCID 3 >>] >>", "<</S /P /Pg 2 0 R /K []>>",
       1},
      {"unchanged kids only", "<< /S /P /Pg 2 0 R /K [2]" + alt + " >>",
       "<</S /P /Pg 2 0 R /K [2]" + alt.substr(0) + ">>", 0},
      {"another page", "<< /S /P /Pg 9 0 R /K 3" + alt + " >>", "<</S /P /Pg 9 0 R /K 3" + alt + ">>", 0},
      {"no /S is no element", "<< /Pg 2 0 R /K 3" + alt + " >>", "<</Pg 2 0 R /K 3" + alt + ">>", 0},
      {"the page inherited", "<< /S /Div /Pg 2 0 R /K 11 0 R >>", "<</S /Div /Pg 2 0 R /K 11 0 R>>", 0},
  };
  for (const auto& c : cases) {
    // Object 11 is in every document but is reached only where the case lists 11 0 R among its
    // kids. It has no /Pg of its own.
    cos::Document doc = tagged(after, "10 0 R", {c.element, "<< /S /Span /K 3 /Alt (x) >>"});
    const std::vector<cos::Buffer> old{cos::Buffer(before.begin(), before.end())};
    auto count = prune_page(doc, {2, 0}, 0, old, {});
    ASSERT_TRUE(count) << c.name;
    // The child element (object 11) inherits the page through its parent.
    const bool child_pruned = c.element.find("11 0 R") != std::string::npos;
    // For the kids [2 3 11 0 R] this gives 1 + 1 = 2; for the element that only passes its page
    // down, 0 + 1 = 1.
    EXPECT_EQ(*count, c.count + (child_pruned ? 1 : 0)) << c.name;
    EXPECT_EQ(shown(doc, 10), pdf(c.expected)) << c.name;
    if (child_pruned) {
      EXPECT_EQ(shown(doc, 11), pdf("<</S /Span>>")) << c.name;
    }
  }
}

TEST(Tags, RedactedFormsAndImages) {
  // The content is the same before and after, so any rewriting must come from the list of redacted
  // objects.
  const std::string content = "/Fm0 Do";
  cos::Document doc = tagged(content, "[10 0 R 11 0 R 12 0 R]",
                             {"<< /S /Figure /Pg 2 0 R /Alt (face) /K << /Type /OBJR /Obj 20 0 R >> >>",
                              "<< /S /P /Pg 2 0 R /ActualText (name) /K [<< /Type /MCR /Stm 21 0 R /MCID 0 >> 5] >>",
                              "<< /S /P /Pg 2 0 R /Alt (kept) /K << /Type /MCR /Stm 22 0 R /MCID 0 >> >>"});
  const std::vector<cos::Buffer> old{cos::Buffer(content.begin(), content.end())};
  // Objects 20 to 22 are never created, so matching rests on the references alone. 22 is left off
  // the list, and the element naming it keeps its /Alt.
  const std::vector<cos::ObjRef> redacted{{20, 0}, {21, 0}};
  auto count = prune_page(doc, {2, 0}, 0, old, redacted);
  ASSERT_TRUE(count);
  EXPECT_EQ(*count, 2U);
  // The description goes but the kid stays, because the form or image is still referred to; this
  // differs from an MCID that no longer paints.
  EXPECT_EQ(shown(doc, 10), pdf("<</S /Figure /Pg 2 0 R /K <</Type /OBJR /Obj 20 0 R>>>>"));
  EXPECT_EQ(shown(doc, 11), pdf("<</S /P /Pg 2 0 R /K [<</Type /MCR /Stm 21 0 R /MCID 0>> 5]>>"));
  EXPECT_EQ(shown(doc, 12), pdf("<</S /P /Pg 2 0 R /Alt (kept) /K <</Type /MCR /Stm 22 0 R /MCID 0>>>>"));
}

TEST(Tags, WalkBoundsAndErrors) {
  const std::string before = "/P <</MCID 3>> BDC BT (x) Tj ET EMC";
  const std::string after = "/P <</MCID 3>> BDC EMC";
  const std::vector<cos::Buffer> old{cos::Buffer(before.begin(), before.end())};
  // A chain 10 -> 11 -> 12 -> 10 whose last element names MCID 3.
  const std::vector<std::string> chain{"<< /S /Div /Pg 2 0 R /K 11 0 R >>", "<< /S /Div /K [12 0 R 10 0 R] >>",
                                       "<< /S /P /K 3 /Alt (x) >>"};
  // A cap of 2 stops after objects 10 and 11, before the element with the MCID; 3 just reaches it.
  // The 0 row calls without a cap and expects 1, which also shows that the loop back to 10 ends.
  for (const auto& [cap, expected] : std::vector<std::pair<std::size_t, std::uint64_t>>{{2, 0}, {3, 1}, {0, 0}}) {
    cos::Document doc = tagged(after, "10 0 R", chain);
    auto count = cap ? prune_page(doc, {2, 0}, 0, old, {}, cap) : prune_page(doc, {2, 0}, 0, old, {});
    ASSERT_TRUE(count);
    EXPECT_EQ(*count, cap ? expected : 1U) << cap;
  }
  cos::Document doc = tagged(after, "10 0 R", chain);
  // Object 12 becomes a plain integer and is then passed as the page, which must be a dictionary.
  doc.set(12, 0, cos::Object(5));
  EXPECT_EQ(prune_page(doc, {12, 0}, 0, old, {}).error().display(), "object 12 0 R is not a dictionary");
  // Content that cannot be read afresh fails as unreadable.
  doc.set(3, 0, parse("<< /Length 0 >>"));
  // Object 3 is now a dictionary without stream data, so the page content cannot be decoded. Index
  // 0 is reported as 1.
  EXPECT_EQ(prune_page(doc, {2, 0}, 0, old, {}).error(), RedactError::unreadable(1));
}

TEST(Tags, NothingChangedLeavesTheTreeUnread) {
  // Saved and opened again, so that objects are loaded only when read.
  const std::string content = "/P <</MCID 3>> BDC BT (x) Tj ET EMC";
  cos::Document made = tagged(content, "10 0 R", {"<< /S /P /Pg 2 0 R /K 3 /Alt (x) >>"});
  auto written = cos::writer::write_full(made, {});
  ASSERT_TRUE(written);
  auto doc = cos::Document::open(std::make_shared<const cos::Buffer>(std::move(*written)));
  ASSERT_TRUE(doc);
  // Found without keeping anything in memory.
  const cos::ObjRef catalog = *doc->root();
  // The references are followed from the catalog with uncached reads, because an ordinary read
  // could leave the objects held and spoil the checks at the end.
  const auto tree = doc->read_uncached(catalog.num)->dict_of()->reference("StructTreeRoot");
  ASSERT_TRUE(tree);
  const auto element = doc->read_uncached(tree->num)->dict_of()->reference("K");
  ASSERT_TRUE(element);
  // The old content equals the saved content and no redacted objects are passed, so there is no
  // reason to walk the tree.
  const std::vector<cos::Buffer> old{cos::Buffer(content.begin(), content.end())};
  const cos::ObjRef page = *doc->read_uncached(element->num)->dict_of()->reference("Pg");
  auto count = prune_page(*doc, page, 0, old, {});
  ASSERT_TRUE(count);
  EXPECT_EQ(*count, 0U);
  // Neither the tree root nor its element may have been loaded by the call; a count of 0 alone
  // would not prove that.
  EXPECT_FALSE(doc->held(tree->num));
  EXPECT_FALSE(doc->held(element->num));
}

}  // namespace
}  // namespace tavrel::redact::tags
