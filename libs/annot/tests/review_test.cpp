// Replies, review states, checkmarks, locks and deletion.
#include <gtest/gtest.h>

#include "annot/read.h"
#include "annot/review.h"
#include "annot_fixture.h"

namespace tavrel::annot {
namespace {

using namespace annot::testing;

// Fixed values keep the results the same on each run. The id ends up in /NM, and several replies
// share it here, so the tests find replies by list position.
const Meta kMeta{"id-7", "D:20260105090300Z"};

// A missing key and a value that is no string both give "(none)", so a failed comparison prints
// something readable instead of reading through a null pointer.
std::string text_of(const Dict& d, std::string_view key) {
  const Object* v = d.get(key);
  return v && v->as_string() ? v->as_string()->to_text() : "(none)";
}

// The keys come in stored order, so comparing them checks the order of writing as well as the set.
std::vector<std::string> keys(const Dict& d) {
  std::vector<std::string> out;
  for (const auto& [k, v] : d) out.emplace_back(k);
  return out;
}

// A reply is an annotation of its own, appended to the page's list. The returned value is its
// index, 2 here after the two entries already present.
TEST(Reply, CopiesRectAndColourAndGoesLast) {
  Pages p(1);
  const ObjRef note = p.add("<< /Type /Annot /Subtype /Text /Rect [1 2 21 22] /F 4 >>");
  // No object 9 exists when the reply is made, so the reference can only have been copied as it
  // stands.
  const ObjRef highlight = p.add("<< /Type /Annot /Subtype /Highlight /Rect 9 0 R /C [1 0.5 0] /F 132 >>");
  p.list(0, Array{Object(note), Object(highlight)});

  // The comment is locked: replies are still taken.
  auto at = add_reply(p.doc, 0, 1, "I agree", "Ann", kMeta);
  ASSERT_TRUE(at) << at.error().display();
  EXPECT_EQ(*at, 2u);
  const auto listed = p.listed(0);
  ASSERT_EQ(listed.size(), 3u);
  const Dict r = p.dict(ref(listed[2]));
  EXPECT_EQ(keys(r), (std::vector<std::string>{"Type", "Subtype", "Rect", "Contents", "T", "M", "CreationDate", "NM",
                                               "P", "F", "IRT", "Name", "C", "AP"}));
  EXPECT_EQ(*r.get("Rect"), Object(ref(9)));  // unresolved
  EXPECT_EQ(*r.get("C"), *p.dict(highlight).get("C"));
  // The reply has its own flags and does not take over the parent's 132. The 128 is not in 28, so
  // a reply to a locked comment is itself unlocked.
  EXPECT_EQ(*r.get("F"), Object(28));
  EXPECT_EQ(*r.get("IRT"), Object(highlight));
  EXPECT_EQ(*r.get("Name"), Object::name("Comment"));
  EXPECT_EQ(text_of(r, "Contents"), "I agree");
  EXPECT_EQ(text_of(r, "NM"), "id-7");
  // The reply carries a normal appearance that draws nothing: an empty stream with a box of no
  // size.
  const cos::SharedObject ap = p.doc.resolve(*r.get("AP")->as_dict()->get("N"));
  ASSERT_TRUE(ap && ap->as_stream());
  EXPECT_EQ(ap->as_stream()->data.size(), 0u);
  EXPECT_EQ(*ap->as_stream()->dict.get("BBox"), Object(Array{Object(0.0), Object(0.0), Object(0.0), Object(0.0)}));

  // No /Rect and no /C on the parent.
  auto bare = add_reply(p.doc, 0, 0, "x", "", kMeta);
  ASSERT_TRUE(bare);
  // Three entries were listed before, so this reply is at 3. The empty author leaves /T out rather
  // than writing an empty string.
  const Dict b = p.dict(ref(p.listed(0)[3]));
  EXPECT_EQ(*b.get("Rect"), *p.dict(note).get("Rect"));
  EXPECT_FALSE(b.contains("C"));
  EXPECT_FALSE(b.contains("T"));
  // A parent without /Rect still gets a reply, with a rectangle of four zeros. The list is
  // replaced first, so that reply is at index 1.
  const ObjRef no_rect = p.add("<< /Type /Annot /Subtype /Square >>");
  p.list(0, Array{Object(no_rect)});
  ASSERT_TRUE(add_reply(p.doc, 0, 0, "x", "Bo", kMeta));
  EXPECT_EQ(*p.dict(ref(p.listed(0)[1])).get("Rect"),
            Object(Array{Object(0.0), Object(0.0), Object(0.0), Object(0.0)}));
}

// A state is recorded by adding a reply, never by changing the comment. Setting Rejected after
// Accepted leaves both, at 1 and 2, and the two marks follow at 3 and 4.
TEST(Reply, ReviewStatesAndCheckmarks) {
  Pages p(1);
  const ObjRef square = p.add("<< /Type /Annot /Subtype /Square /Rect [0 0 50 50] >>");
  p.list(0, Array{Object(square)});

  ASSERT_TRUE(set_review_state(p.doc, 0, 0, ReviewState::Accepted, "Ann", kMeta));
  Dict s = p.dict(ref(p.listed(0)[1]));
  EXPECT_EQ(text_of(s, "Contents"), "Accepted set by Ann");
  EXPECT_EQ(text_of(s, "State"), "Accepted");
  EXPECT_EQ(text_of(s, "StateModel"), "Review");
  EXPECT_EQ(text_of(s, "Subj"), "Status");
  EXPECT_EQ(text_of(s, "T"), "Ann");

  ASSERT_TRUE(set_review_state(p.doc, 0, 0, ReviewState::Rejected, "", kMeta));
  s = p.dict(ref(p.listed(0)[2]));
  // With no author the sentence says "unknown", while /T is left out.
  EXPECT_EQ(text_of(s, "Contents"), "Rejected set by unknown");
  EXPECT_FALSE(s.contains("T"));

  for (const bool marked : {true, false}) {
    auto at = set_marked(p.doc, 0, 0, marked, "Ann", kMeta);
    ASSERT_TRUE(at);
    const Dict m = p.dict(ref(p.listed(0)[*at]));
    // A mark has no /Name, /C or /AP, unlike a plain reply, and ends with the state and its model.
    EXPECT_EQ(keys(m), (std::vector<std::string>{"Type", "Subtype", "Rect", "Contents", "T", "M", "CreationDate", "NM",
                                                 "P", "F", "IRT", "State", "StateModel"}));
    // 28 + 2, one bit more than a plain reply has.
    EXPECT_EQ(*m.get("F"), Object(30));
    EXPECT_EQ(text_of(m, "State"), marked ? "Marked" : "Unmarked");
    EXPECT_EQ(text_of(m, "StateModel"), "Marked");
    EXPECT_EQ(text_of(m, "Contents"), marked ? "Marked set by Ann" : "Unmarked set by Ann");
  }
}

// A pop-up is turned down before anything is written, so the list still has one entry after three
// attempts. The wording for marks differs from that for replies and states.
TEST(Reply, PopupsAndMissingCommentsAreRefused) {
  Pages p(1);
  const ObjRef popup = p.add("<< /Type /Annot /Subtype /Popup /Rect [0 0 9 9] >>");
  p.list(0, Array{Object(popup)});
  EXPECT_EQ(add_reply(p.doc, 0, 0, "x", "A", kMeta).error(), AnnotError::message("pop-ups can't be replied to"));
  EXPECT_EQ(set_review_state(p.doc, 0, 0, ReviewState::Completed, "A", kMeta).error(),
            AnnotError::message("pop-ups can't be replied to"));
  EXPECT_EQ(set_marked(p.doc, 0, 0, true, "A", kMeta).error(), AnnotError::message("pop-ups can't be marked"));
  EXPECT_EQ(p.listed(0).size(), 1u);
  EXPECT_EQ(add_reply(p.doc, 0, 1, "x", "A", kMeta).error(), AnnotError::no_comment(1, 0));
  EXPECT_EQ(set_locked(p.doc, 1, 0, true).error(), AnnotError::page_missing(1));
}

// Locking sets 128 and keeps the rest: 4 becomes 132 and then 4 again. Unlocking twice is no error
// and changes nothing, which a plain flip of the bit would get wrong.
TEST(SetLocked, TogglesOnlyTheLockedBit) {
  Pages p(1);
  const ObjRef a = p.add("<< /Type /Annot /Subtype /Square /Rect [0 0 5 5] /F 4 >>");
  p.list(0, Array{Object(a)});
  ASSERT_TRUE(set_locked(p.doc, 0, 0, true));
  EXPECT_EQ(*p.dict(a).get("F"), Object(132));
  ASSERT_TRUE(set_locked(p.doc, 0, 0, false));
  EXPECT_EQ(*p.dict(a).get("F"), Object(4));
  ASSERT_TRUE(set_locked(p.doc, 0, 0, false));
  EXPECT_EQ(*p.dict(a).get("F"), Object(4));
}

// Deletion follows three links: /Popup from a comment, /Parent from a pop-up and /IRT from a
// reply. It goes on from whatever it finds, so 8 goes because 6 goes, and 7 because 6 names it.
TEST(DeleteAnnotation, TakesEverythingThatHangsOnTheComment) {
  // 4 the comment, 5 its pop-up (both ways), 6 a reply, 7 the reply's
  // pop-up (named by the reply only), 8 a reply to the reply, 9 a locked
  // state reply, 10 a pop-up that names 4 as its parent only, 11 another
  // comment, 12 a strike-out and 13 its caret.
  Pages p(1);
  const ObjRef c = p.add("<< /Subtype /Text /Popup 5 0 R >>");
  p.add("<< /Subtype /Popup /Parent 4 0 R >>");
  p.add("<< /Subtype /Text /IRT 4 0 R /Popup 7 0 R >>");
  p.add("<< /Subtype /Popup >>");
  p.add("<< /Subtype /Text /IRT 6 0 R >>");
  // The lock protects a comment from being deleted itself; it does not hold back a reply whose
  // parent goes.
  p.add("<< /Subtype /Text /IRT 4 0 R /State (Accepted) /F 132 >>");
  p.add("<< /Subtype /Popup /Parent 4 0 R >>");
  p.add("<< /Subtype /Square >>");
  p.add("<< /Subtype /StrikeOut /F 4 >>");
  p.add("<< /Subtype /Caret /IRT 12 0 R /RT /Group >>");
  // The texts above name their targets by number, so one more object added ahead of them would
  // make every link point at the wrong entry.
  ASSERT_EQ(c.num, 4u);  // objects 1 to 3 are the page tree, the catalog and the page
  Array all;
  for (std::uint32_t n = 4; n <= 13; ++n) all.emplace_back(ref(n));
  p.list(0, all);

  ASSERT_TRUE(delete_annotation(p.doc, 0, 0));
  EXPECT_EQ(p.listed(0), (std::vector<std::uint32_t>{11, 12, 13}));
  // The caret goes, the strike-out stays; then the strike-out takes its caret.
  cos::Document copy = p.doc.clone();
  // Index 2 is the caret, 13. It points at the strike-out, and deletion does not go from a reply
  // up to its parent.
  ASSERT_TRUE(delete_annotation(p.doc, 0, 2));
  EXPECT_EQ(p.listed(0), (std::vector<std::uint32_t>{11, 12}));
  // Back to the state before the caret went, so that index 1, the strike-out, still has a caret to
  // take along.
  p.doc = std::move(copy);
  ASSERT_TRUE(delete_annotation(p.doc, 0, 1));
  EXPECT_EQ(p.listed(0), (std::vector<std::uint32_t>{11}));
  // The last direct entry removes /Annots.
  ASSERT_TRUE(delete_annotation(p.doc, 0, 0));
  // The key itself goes, rather than an empty array staying behind. A list in an object of its own
  // is handled differently: there the array is rewritten.
  EXPECT_FALSE(p.page(0).contains("Annots"));
}

// The lock, the index and the page number are each checked before the list is touched.
TEST(DeleteAnnotation, RefusalsChangeNothing) {
  Pages p(1);
  const ObjRef locked = p.add("<< /Subtype /Square /F 128 >>");
  ASSERT_EQ(locked.num, 4u);
  const ObjRef reply = p.add("<< /Subtype /Text /IRT 4 0 R >>");
  // The circle is a direct dictionary without an object number, which p.listed reports as 0.
  p.list(0, Array{Object(locked), Object(reply), Object(Dict{{"Subtype", Object::name("Circle")}})});
  EXPECT_EQ(delete_annotation(p.doc, 0, 0).error(), AnnotError::message("the comment is locked"));
  // The reply, 5, is still there too: a refused deletion must not have begun with what hangs on
  // the comment.
  EXPECT_EQ(p.listed(0), (std::vector<std::uint32_t>{4, 5, 0}));
  EXPECT_EQ(delete_annotation(p.doc, 0, 3).error(), AnnotError::no_comment(3, 0));
  EXPECT_EQ(delete_annotation(p.doc, 1, 0).error(), AnnotError::page_missing(1));
  // A direct entry goes alone and stays direct elsewhere.
  ASSERT_TRUE(delete_annotation(p.doc, 0, 2));
  EXPECT_EQ(p.listed(0), (std::vector<std::uint32_t>{4, 5}));
}

// The chain is 100,000 deep, so a function calling itself once per reply could run out of stack.
TEST(DeleteAnnotation, LongReplyChainsGoInOneStep) {
  // 100,000 replies, each answering the one before; the first answers 4.
  constexpr std::uint32_t kReplies = 100'000;
  Pages p(1);
  Array all;
  all.emplace_back(p.add("<< /Subtype /Square >>"));
  ASSERT_EQ(all[0].as_ref()->num, 4u);
  for (std::uint32_t i = 0; i < kReplies; ++i) {
    // Reply i becomes object 5 + i and answers 4 + i, the object added just before it. The first
    // answers the square, 4, and the last reply is 100,004.
    const ObjRef r = ref(p.doc.add(Dict{{"Subtype", Object::name("Text")}, {"IRT", Object(ref(4 + i))}}));
    all.emplace_back(r);
  }
  // Listed from the newest down, the order a pass-by-pass walk likes least.
  std::reverse(all.begin() + 1, all.end());
  // A comment outside the chain, listed last as object 100,005. It must survive, and it keeps
  // /Annots from being removed with the rest.
  all.emplace_back(p.add("<< /Subtype /Circle >>"));
  p.list(0, all);
  // With the newest listed first, a front-to-back pass that looks for replies to entries already
  // found would gain one reply each time: 5, then 6, and so on, for 100,000 passes over the list.
  ASSERT_TRUE(delete_annotation(p.doc, 0, 0));
  EXPECT_EQ(p.listed(0), (std::vector<std::uint32_t>{4 + kReplies + 1}));
}

}  // namespace
}  // namespace tavrel::annot
