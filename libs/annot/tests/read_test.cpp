/*
 * Checks how annotations are found and read: from a page and list index to an object, then its
 * flags, its texts, its subtype and the rich text made for a text box. The tests build small
 * documents in memory through Pages and compare whole objects afterwards, because a lookup may
 * itself write: an annotation held directly in /Annots is moved into an object of its own. The
 * reference chain test takes one comment through listing, lookup, change, lock and deletion in
 * turn, so its steps depend on their order. The later tests are tables of inputs with the exact
 * value expected for each.
 */
#include <gtest/gtest.h>

#include "annot/change.h"
#include "annot/dict.h"
#include "annot/listing.h"
#include "annot/read.h"
#include "annot/review.h"
#include "annot_fixture.h"

namespace tavrel::annot {
namespace {

using namespace testing;

// The same value serves as a stored object and as a direct list entry, so the tests tell the two
// apart by reference and not by content.
const Dict kSquare{{"Type", Object::name("Annot")}, {"Subtype", Object::name("Square")}};

// annot_ref answers with the page's reference and the annotation's. For a direct dictionary it
// adds a new object and writes the reference to it back into the list.
TEST(AnnotRef, InlineAnnotationBecomesAnObjectOnce) {
  Pages p(2);
  const ObjRef stored = ref(p.doc.add(kSquare));
  // The entries are a reference, a direct dictionary, a number, the catalog and an object that
  // does not exist. Each index below picks one of them.
  p.doc.update_dict(p.pages[1].num, 0, [&](Dict& d) {
    d.set("Annots", Object(Array{Object(stored), Object(kSquare), Object(5), Object(ref(2)), Object(ref(77))}));
  });

  const auto first = annot_ref(p.doc, 1, 1);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->first, p.pages[1]);
  // The direct entry equals the stored square, yet it gets a new object. Sharing one would make a
  // change to either comment show in both.
  EXPECT_NE(first->second, stored);
  EXPECT_EQ(*p.doc.get(first->second), Object(kSquare));
  const Array list = annots(p.doc, p.pages[1]);
  ASSERT_EQ(list.size(), 5u);
  // Just this entry is replaced; the list keeps its length, so indexes already handed out stay
  // valid.
  EXPECT_EQ(list[1], Object(first->second));
  EXPECT_EQ(list[0], Object(stored));
  // A second call finds the reference the first one stored.
  EXPECT_EQ(annot_ref(p.doc, 1, 1), first);

  EXPECT_EQ(annot_ref(p.doc, 1, 0), (std::pair{p.pages[1], stored}));
  // A number, the catalog is a dictionary (counted), a missing object.
  EXPECT_EQ(annot_ref(p.doc, 1, 2).error(), AnnotError::no_comment(2, 1));
  // A dictionary is enough for a lookup: neither /Type nor /Subtype is checked here.
  EXPECT_TRUE(annot_ref(p.doc, 1, 3));
  EXPECT_EQ(annot_ref(p.doc, 1, 4).error(), AnnotError::no_comment(4, 1));
  // An index past the end and a page without /Annots give the same error, with the index before
  // the page. A page number past the last page has an error of its own.
  EXPECT_EQ(annot_ref(p.doc, 1, 5).error(), AnnotError::no_comment(5, 1));
  EXPECT_EQ(annot_ref(p.doc, 0, 0).error(), AnnotError::no_comment(0, 0));
  EXPECT_EQ(annot_ref(p.doc, 2, 0).error(), AnnotError::page_missing(2));
}

// The new reference goes into the array object, and the page keeps pointing at that array. Writing
// a direct list into the page instead would cut it off from the shared object.
TEST(AnnotRef, InlineAnnotationInAnIndirectList) {
  Pages p(1);
  const ObjRef list = ref(p.doc.add(Object(Array{Object(kSquare)})));
  p.doc.update_dict(p.pages[0].num, 0, [&](Dict& d) { d.set("Annots", Object(list)); });
  const auto found = annot_ref(p.doc, 0, 0);
  ASSERT_TRUE(found);
  EXPECT_EQ(*p.doc.get(list), Object(Array{Object(found->second)}));
  EXPECT_EQ(*p.page(0).get("Annots"), Object(list));
}

// A page whose /Annots and entries lead to their objects through chains of
// references: each comment that is listed can be read, changed and deleted
// through the same chain; a cycle and a chain past the bound lead nowhere.
TEST(AnnotRef, ReferenceChainsAreFollowedInListingAndEditing) {
  Pages p(1);
  Dict note = kSquare;
  note.set("Contents", cos::PdfString::text("behind two steps"));
  note.set("Rect", Object(Array{Object(10), Object(10), Object(50), Object(50)}));
  const ObjRef comment = ref(p.doc.add(note));
  // This object's whole value is a reference, and so is the next one's: the list leads to entry,
  // then step, then comment.
  const ObjRef step = ref(p.doc.add(Object(comment)));
  const ObjRef entry = ref(p.doc.add(Object(step)));
  // A cycle of two objects, and a chain one longer than the bound.
  const ObjRef loop_a = ref(p.doc.add(Object(0)));
  const ObjRef loop_b = ref(p.doc.add(Object(loop_a)));
  // The first object was added as 0 because the second needs its number; overwriting it now closes
  // the cycle.
  p.doc.set(loop_a.num, 0, Object(loop_b));
  // Each round puts one more object in front of the comment, so kMaxReferenceChain objects lie
  // between the list entry and the dictionary.
  ObjRef far = comment;
  for (std::size_t i = 0; i < kMaxReferenceChain; ++i) far = ref(p.doc.add(Object(far)));
  const ObjRef list = ref(p.doc.add(Object(Array{Object(entry), Object(loop_a), Object(far)})));
  const ObjRef list_step = ref(p.doc.add(Object(list)));
  p.doc.update_dict(p.pages[0].num, 0, [&](Dict& d) { d.set("Annots", Object(list_step)); });

  // annots returns the entries as they stand, dead ends included, while summaries leaves out those
  // that reach no dictionary.
  ASSERT_EQ(annots(p.doc, p.pages[0]).size(), 3u);
  const std::vector<Summary> listed = summaries(p.doc);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].index, 0u);
  EXPECT_EQ(listed[0].contents, "behind two steps");
  ASSERT_TRUE(props(p.doc, 0, 0));
  // The reference is that of the dictionary at the chain's end, so that edits do not overwrite the
  // steps in between.
  EXPECT_EQ(annot_ref(p.doc, 0, 0), (std::pair{p.pages[0], comment}));
  EXPECT_EQ(annot_ref(p.doc, 0, 1).error(), AnnotError::no_comment(1, 0));
  EXPECT_EQ(annot_ref(p.doc, 0, 2).error(), AnnotError::no_comment(2, 0));

  ASSERT_TRUE(set_contents(p.doc, 0, 0, "changed", {}));
  EXPECT_EQ(p.dict(comment).get("Contents")->as_string()->to_text(), "changed");
  ASSERT_TRUE(set_locked(p.doc, 0, 0, true));
  EXPECT_EQ(flags(p.doc, comment) & 128, 128);
  // The lock has to come off first, as a locked comment cannot be deleted.
  ASSERT_TRUE(set_locked(p.doc, 0, 0, false));
  // Deleting writes the shorter list into the array object at the chain's end.
  ASSERT_TRUE(delete_annotation(p.doc, 0, 0));
  EXPECT_EQ(*p.doc.get(list), Object(Array{Object(loop_a), Object(far)}));
  EXPECT_EQ(*p.page(0).get("Annots"), Object(list_step));
  EXPECT_TRUE(summaries(p.doc).empty());
}

// Whole numbers count, written as integer or real, and negative ones are kept. A fraction or a
// name gives 0, and a real too large for 64 bits stops at INT64_MAX.
TEST(Flags, NumbersOnly) {
  struct Case {
    Object f;
    std::int64_t flags;
  };
  const Case cases[] = {
      {Object(132), 132},     {Object(132.0), 132},       {Object(4.5), 0},
      {Object::name("F"), 0}, {Object(1e300), INT64_MAX}, {Object(-8), -8},
  };
  for (const Case& c : cases) {
    Pages p(0);
    const ObjRef a = ref(p.doc.add(Dict{{"F", c.f}}));
    EXPECT_EQ(flags(p.doc, a), c.flags);
  }
  Pages p(0);
  const ObjRef value = ref(p.doc.add(Object(28)));
  EXPECT_EQ(flags(p.doc, ref(p.doc.add(Dict{{"F", Object(value)}}))), 28);
  EXPECT_EQ(flags(p.doc, ref(p.doc.add(Dict{}))), 0);
  // No object has this number, and the flags are 0 rather than an error.
  EXPECT_EQ(flags(p.doc, ref(404)), 0);
}

// In "\0\0Ann \0" the last blank sits in front of a NUL. Taking the NULs off first bares it; the
// other order would leave "Ann ". A text with nothing left is the same as no text.
TEST(TextValue, TrimsNulsThenWhiteSpace) {
  Pages p(0);
  // The literal is split because B is a hex digit and would be read as part of the escape. The two
  // bytes are a no-break space in UTF-8, which is trimmed like a blank.
  const ObjRef indirect =
      ref(p.doc.add(Object::string(" \xC2\xA0"
                                   "Bob\t")));
  struct Case {
    const char* name;
    Object value;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"nuls and blanks", Object::string(std::string("\0\0Ann \0", 7)), "Ann"},
      {"blanks only", Object::string("   "), std::nullopt},
      {"empty", Object::string(""), std::nullopt},
      {"nul inside stays", Object::string(std::string("a\0b", 3)), std::string("a\0b", 3)},
      {"UTF-16", Object::string(std::string("\xFE\xFF\x00 \x04\x10", 6)), "\xD0\x90"},
      {"name, invalid UTF-8 replaced", Object::name("Ann\xFF"), "Ann\xEF\xBF\xBD"},
      {"through a reference", Object(indirect), "Bob"},
      {"number", Object(5), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(text_value(p.doc, Dict{{"T", c.value}}, "T"), c.text) << c.name;
  EXPECT_EQ(text_value(p.doc, Dict{}, "T"), std::nullopt);
}

// The test is a list of exclusions compared byte for byte, so unknown names, an empty one and
// "widget" in lower case all pass as comments.
TEST(CommentSubtypes, ExactBytes) {
  for (std::string_view yes : {"Sound", "widget", "Redact", "FileAttachment", "Whatever", ""})
    EXPECT_TRUE(is_comment_subtype(yes)) << yes;
  for (std::string_view no : {"Widget", "Link", "Popup", "3D", "PrinterMark", "RichMedia", "Watermark"})
    EXPECT_FALSE(is_comment_subtype(no)) << no;
}

// Without q the dictionary has no /Q at all, which the tests expect to mean left alignment.
Dict text_box(std::string contents, std::string da, std::optional<Object> q) {
  Dict d{{"Contents", Object::string(contents)}, {"DA", Object::string(da)}};
  if (q) d.set("Q", *q);
  return d;
}

// rich_text reads /Contents, /DA and /Q and writes /RC and /DS into the same dictionary. The pair
// \r\n is one break, giving two paragraphs; /Q 2 is right, and "1 0 0 rg" becomes #FF0000.
TEST(RichText, ByteExact) {
  Dict d = text_box("a<b\r\nc", "1 0 0 rg /Helv 10 Tf", Object(2));
  d.set("RC", Object::string("old"));
  rich_text(d);
  EXPECT_EQ(d.get("RC")->as_string()->bytes,
            R"(<?xml version="1.0"?><body xmlns="http://www.w3.org/1999/xhtml" )"
            R"(xmlns:xfa="http://www.xfa.org/schema/xfa-data/1.0/" xfa:spec="2.0.2" )"
            R"(style="font-size:10pt;text-align:right;color:#FF0000;font-weight:normal;font-style:normal;)"
            R"(font-family:Helvetica;font-stretch:normal"><p dir="ltr">a&lt;b</p><p dir="ltr">c</p></body>)");
  EXPECT_EQ(d.get("DS")->as_string()->bytes, "font: Helvetica 10pt; text-align:right; color:#FF0000");
  // An existing key keeps its place; a new one is appended.
  std::vector<std::string> keys;
  for (const auto& [k, v] : d) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"Contents", "DA", "Q", "RC", "DS"}));
}

TEST(RichText, ParagraphsAlignmentAndColour) {
  struct Case {
    Dict dict;
    std::string_view body;  // the paragraphs
    std::string_view ds;
  };
  const Case cases[] = {
      {text_box("x\n", "0.5 g /Helv 12.25 Tf", Object(1)), R"(<p dir="ltr">x</p><p dir="ltr"></p>)",
       "font: Helvetica 12.25pt; text-align:center; color:#808080"},
      {text_box("", "", std::nullopt), R"(<p dir="ltr"></p>)", "font: Helvetica 12pt; text-align:left; color:#000000"},
      {text_box("&\"'>\r\r", "0 0 1 rg", Object(1.5)), R"(<p dir="ltr">&amp;&quot;'&gt;</p>)",
       "font: Helvetica 12pt; text-align:left; color:#0000FF"},
      {text_box("r", "1 1 1 rg 9 Tf", Object(2.0)), R"(<p dir="ltr">r</p>)",
       "font: Helvetica 9pt; text-align:right; color:#FFFFFF"},
  };
  for (const Case& c : cases) {
    Dict d = c.dict;
    rich_text(d);
    const std::string& rc = d.get("RC")->as_string()->bytes;
    // The search starts at "<body" to pass over the XML declaration, which has a '>' of its own.
    // The 7 taken off below is the length of "</body>".
    const std::size_t start = rc.find('>', rc.find("<body")) + 1;
    EXPECT_EQ(rc.substr(start, rc.size() - start - 7), c.body) << c.ds;
    EXPECT_EQ(d.get("DS")->as_string()->bytes, c.ds);
  }
  // Text that is not a direct string counts as empty.
  Dict indirect{{"Contents", Object(ref(3))}};
  rich_text(indirect);
  EXPECT_NE(indirect.get("RC")->as_string()->bytes.find(R"(<p dir="ltr"></p></body>)"), std::string::npos);
}

}  // namespace
}  // namespace tavrel::annot
