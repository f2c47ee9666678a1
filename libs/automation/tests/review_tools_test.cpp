// The comment review tools on a page holding a link, a note, the note's
// pop-up and a highlight: listing with threads, naming a comment, changing,
// locking, hiding and summarising.
#include <gtest/gtest.h>

#include "annot/appearance.h"
#include "annot/dict.h"
#include "annot/read.h"
#include "automation_fixture.h"
#include "pdf_fixture.h"

namespace tavrel::automation {
namespace {

using namespace testing;
using json::Object;
using json::Value;

// The page: a link, a note (1 0 R … its pop-up), the pop-up and a highlight,
// with the given extra page entries (/Rotate).
std::string review_pdf(const std::string& page_entries = "") {
  // The fixture's numbers are relied on by the tests below: note and highlight have fixed ids and
  // rectangles, and their places in /Annots serve as indexes.
  render::testing::PdfFixture pdf;
  const int catalog = pdf.reserve();
  const int pages = pdf.reserve();
  const int link = pdf.add("<< /Type /Annot /Subtype /Link /Rect [10 10 50 50] /NM (link-1) >>");
  // The note names its pop-up and the pop-up its parent, so one of the two needs its number before
  // it is written.
  const int note = pdf.reserve();
  const int popup =
      pdf.add("<< /Type /Annot /Subtype /Popup /Rect [130 600 330 700] /Parent " + std::to_string(note) + " 0 R >>");
  pdf.set(note,
          "<< /Type /Annot /Subtype /Text /Rect [100 700 120 720] /NM (note-1) /T (Ann) /Contents (Look) "
          "/C [1 1 0] /M (D:20260105090300Z) /Popup " +
              std::to_string(popup) + " 0 R >>");
  // The quad is given as upper left, upper right, lower left, lower right, covering the same area
  // as /Rect. The colour's 0.5 is 127.5 of 255, rounded up to 128, hence #FF8000 in the listing.
  const int highlight = pdf.add(
      "<< /Type /Annot /Subtype /Highlight /Rect [72 500 200 520] /NM (hl-1) /C [1 0.5 0] "
      "/QuadPoints [72 520 200 520 72 500 200 500] >>");
  const std::string r = " 0 R ";
  // The order fixes the indexes the tools use: link 1, note 2, pop-up 3, highlight 4. Adding an
  // annotation before the last would shift them.
  const int page = pdf.add("<< /Type /Page /Parent " + std::to_string(pages) + " 0 R /MediaBox [0 0 612 792] " +
                           page_entries + " /Annots [" + std::to_string(link) + r + std::to_string(note) + r +
                           std::to_string(popup) + r + std::to_string(highlight) + r + "] >>");
  pdf.set(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>");
  return pdf.build(catalog);
}

// Item i of an array value.
const Value& at(const Value& array, std::size_t i) { return array.as_array()->at(i); }

// A session with the review page open as document 1. The directory is declared first and so
// destroyed last, after the Automation that opened a file in it.
struct Review {
  TempDir dir;
  Automation a;

  explicit Review(const std::string& pdf = review_pdf()) {
    write_file(dir / "review.pdf", pdf);
    const Value opened = call_value(a, "doc_open", Object{{"path", (dir / "review.pdf").string()}});
    EXPECT_EQ(opened["doc"], Value(1)) << json::write(opened);
  }
  // The call with doc 1 added; a failure as its text.
  Value run(std::string_view tool, std::string_view more = "{}") {
    // The arguments must be a JSON object, since the document id is inserted into it. For example
    // {"id": "hl-1"} is sent with "doc": 1 beside the id.
    Value v = args(more);
    v.as_object()->insert("doc", 1);
    return call_value(a, tool, v);
  }
  Value list() { return run("comment_list"); }
  // The whole height of the undo stack, not the steps of the last call, so the tests compare it
  // with the running total.
  std::size_t steps() { return a.session().get(engine::DocId{1})->editor->undo.size(); }
};

TEST(ReviewTools, ListingNumbersCommentsByTheirPlaceInAnnots) {
  Review r;
  const Value listed = r.list();
  // The link and the pop-up are not comments and are left out of the count, yet they keep their
  // numbers: the two listed comments have the indexes 2 and 4.
  EXPECT_EQ(listed["count"], Value(2)) << json::write(listed);
  const Value& note = at(listed["comments"], 0);
  // The rectangle is measured from the top left of the displayed page, 792 high: the user-space
  // top 720 becomes 792 - 720 = 72 and the bottom 700 becomes 92.
  EXPECT_EQ(json::write(note),
            R"({"author":"Ann","color":"#FFFF00","contents":"Look","id":"note-1","index":2,"locked":false,)"
            R"("marked":false,"modified":"2026-01-05 09:03","page":1,"rect":[100.0,72.0,120.0,92.0],"replies":[],)"
            R"("status":null,"type":"Text"})");
  const Value& highlight = at(listed["comments"], 1);
  EXPECT_EQ(highlight["index"], Value(4));
  EXPECT_EQ(highlight["color"], Value("#FF8000"));

  struct Case {
    const char* tool;
    const char* args;
    const char* answer;
  };
  // Index 3 is the pop-up, which cannot be addressed as a comment. Index 0 is read as 1, the link,
  // and refused under that number. A page beyond the end gives an empty listing rather than an
  // error. Hiding twice gives the same answer twice, so the tool sets a state and does not toggle
  // it.
  const Case cases[] = {
      {"comment_delete", R"({"page": 1, "index": 3})", "error: there is no comment 3 on page 1 (see comment_list)"},
      {"comment_delete", R"({"page": 1, "index": 0})", "error: there is no comment 1 on page 1 (see comment_list)"},
      {"comment_delete", R"({"page": 1})", "error: pass the comment's id, or page and index"},
      {"comment_delete", R"({"id": 5})", "error: id must be a string"},
      {"comment_delete", R"({"id": "link-1"})", "error: no comment with id \"link-1\" (see comment_list)"},
      {"comment_list", R"({"page": "2"})", "error: page must be an integer"},
      {"comment_list", R"({"page": 7})", R"({"comments":[],"count":0})"},
      {"comment_set_status", R"({"id": "hl-1", "status": "maybe"})", "error: unknown status \"maybe\""},
      {"comment_edit", R"({"id": "hl-1"})",
       "error: nothing to change: pass contents, color, opacity, width, rect or move"},
      {"comment_edit", R"({"id": "hl-1", "contents": 3})", "error: contents must be a string"},
      {"comments_summarize", R"({"sort": "size"})", "error: unknown sort \"size\""},
      {"comments_hide", "{}", R"({"hidden":true})"},
      {"comments_hide", "{}", R"({"hidden":true})"},
  };
  for (const Case& c : cases) {
    const Value got = r.run(c.tool, c.args);
    // A refusal arrives as a string value and is compared as plain text; written as JSON it would
    // carry quotes and escapes.
    EXPECT_EQ(got.as_string() ? *got.as_string() : json::write(got), c.answer) << c.tool << " " << c.args;
  }
  // page 0 lists page 1; an id wins over a page of the wrong type.
  EXPECT_EQ(r.run("comment_list", R"({"page": 0})")["count"], Value(2));
  // The highlight was not locked, and the call still adds its step.
  EXPECT_EQ(r.run("comment_lock", R"({"id": "hl-1", "page": "x", "locked": false})")["undo"], Value("Unlock comment"));
  // That one step is the unlocking, so the refusals, the listings and the hiding above added none.
  EXPECT_EQ(r.steps(), 1u);
}

TEST(ReviewTools, ThreadsStatusesAndCheckmarks) {
  Review r;
  EXPECT_EQ(r.run("comment_reply", R"({"id": "note-1", "text": "Agreed", "author": "Bo"})")["undo"], Value("Reply"));
  EXPECT_EQ(r.run("comment_set_status", R"({"id": "note-1", "status": "accepted"})")["undo"],
            Value("Set status Accepted"));
  // Status names are accepted in either case and reported in one form. This names the same note by
  // its place instead of its id, and the newer status takes over from "Accepted".
  EXPECT_EQ(r.run("comment_set_status", R"({"page": 1, "index": 2, "status": "REJECTED"})")["undo"],
            Value("Set status Rejected"));
  EXPECT_EQ(r.run("comment_mark", R"({"id": "note-1"})")["undo"], Value("Mark with checkmark"));
  // A copy, so it stays as it was while later calls change the document; it has to be fetched
  // again to see them.
  Value note = at(r.list()["comments"], 0);
  EXPECT_EQ(note["status"], Value("Rejected"));
  EXPECT_EQ(note["marked"], Value(true));
  // Two statuses and a checkmark were added besides the reply. They show in status and marked and
  // must not be counted as replies.
  ASSERT_EQ(note["replies"].as_array()->size(), 1u) << json::write(note);
  EXPECT_EQ(at(note["replies"], 0)["contents"], Value("Agreed"));
  EXPECT_EQ(at(note["replies"], 0)["author"], Value("Bo"));

  // A reply to the reply joins the same thread.
  const std::string reply_id = *at(note["replies"], 0)["id"].as_string();
  // The reply's id was made by the tool, so it is read from the listing and not written out here.
  ASSERT_EQ(r.run("comment_reply", R"({"id": ")" + reply_id + R"(", "text": "Me too"})")["undo"], Value("Reply"));
  EXPECT_EQ(r.run("comment_mark", R"({"id": "note-1", "marked": false})")["undo"], Value("Remove checkmark"));
  note = at(r.list()["comments"], 0);
  EXPECT_EQ(note["marked"], Value(false));
  // Threads are listed flat: the answer to the reply stands next to it under the note, in the
  // order added, not nested inside it.
  ASSERT_EQ(note["replies"].as_array()->size(), 2u);
  // No author was passed with this reply, so the default name is used.
  EXPECT_EQ(at(note["replies"], 1)["author"], Value("Tavrel"));
  EXPECT_EQ(r.list()["count"], Value(2));
}

// A reply and a state on a comment without /NM hang under it, as it gets a
// name when they are added.
TEST(ReviewTools, RepliesToACommentWithoutAName) {
  std::string pdf = review_pdf();
  const std::string nm = "/NM (hl-1) ";
  // Overwritten with as many spaces, so that no byte moves and the offsets in the cross-reference
  // table still hold.
  pdf.replace(pdf.find(nm), nm.size(), std::string(nm.size(), ' '));
  Review r(pdf);
  ASSERT_EQ(r.run("comment_reply", R"({"page": 1, "index": 4, "text": "Why?"})")["undo"], Value("Reply"));
  // Index 4 still means the highlight after the reply was added, so new annotations must go behind
  // the existing ones in /Annots.
  ASSERT_EQ(r.run("comment_set_status", R"({"page": 1, "index": 4, "status": "accepted"})")["undo"],
            Value("Set status Accepted"));
  const Value listed = r.list();
  EXPECT_EQ(listed["count"], Value(2)) << json::write(listed);
  const Value& highlight = at(listed["comments"], 1);
  EXPECT_EQ(highlight["status"], Value("Accepted"));
  ASSERT_EQ(highlight["replies"].as_array()->size(), 1u) << json::write(highlight);
  EXPECT_EQ(at(highlight["replies"], 0)["contents"], Value("Why?"));
  // One step for each call: giving the comment its name belongs to the reply's step and is not an
  // undo step of its own.
  EXPECT_EQ(r.steps(), 2u);
}

TEST(ReviewTools, EditsAreOneStepAndLocksHold) {
  Review r;
  // Two properties in one call must be undone together, so they share one step and one label.
  const Value both = r.run("comment_edit", R"({"id": "hl-1", "contents": "Why?", "color": "#0000FF"})");
  EXPECT_EQ(both["undo"], Value("Edit comment")) << json::write(both);
  EXPECT_EQ(r.steps(), 1u);
  Value highlight = at(r.list()["comments"], 1);
  EXPECT_EQ(highlight["contents"], Value("Why?"));
  EXPECT_EQ(highlight["color"], Value("#0000FF"));

  ASSERT_EQ(r.run("comment_lock", R"({"id": "hl-1"})")["undo"], Value("Lock comment"));
  EXPECT_EQ(at(r.list()["comments"], 1)["locked"], Value(true));
  // The lock covers place and existence, not the text: moving and deleting are refused, while
  // changing the contents alone still works below.
  EXPECT_EQ(r.run("comment_edit", R"({"id": "hl-1", "move": [10, 0]})"), Value("error: the comment is locked"));
  EXPECT_EQ(r.run("comment_delete", R"({"id": "hl-1"})"), Value("error: the comment is locked"));
  // A batch that fails part way leaves nothing behind.
  EXPECT_EQ(r.run("comment_edit", R"({"id": "hl-1", "contents": "x", "move": [10, 0]})"),
            Value("error: the comment is locked"));
  EXPECT_EQ(at(r.list()["comments"], 1)["contents"], Value("Why?"));
  EXPECT_EQ(r.run("comment_edit", R"({"id": "hl-1", "contents": "Still mine"})")["undo"], Value("Edit comment"));
  // The first edit, the lock and the last edit. The refused calls left no step.
  EXPECT_EQ(r.steps(), 3u);

  // Moving the note brings its pop-up along.
  ASSERT_EQ(r.run("comment_edit", R"({"id": "note-1", "move": [10, 20]})")["undo"], Value("Move comment"));
  // Moves are given in displayed units with y pointing down: [100,72,120,92] shifted by 10 and 20.
  EXPECT_EQ(json::write(at(r.list()["comments"], 0)["rect"]), "[110.0,92.0,130.0,112.0]");
  const cos::Document& graph = r.a.session().get(engine::DocId{1})->editor->graph;
  const cos::Array list = annot::annots(graph, (*annot::page_refs(graph))[0]);
  // Array positions count from 0, so the pop-up, number 3 for the tools, is at 2.
  const std::vector<double> popup = *annot::appearance::nums(*graph.resolve(list[2])->dict_of(), "Rect");
  // In user space y points up, so moving down by 20 lowers the values: [130 600 330 700] becomes
  // [140 580 340 680].
  const std::vector<double> moved{140, 580, 340, 680};
  ASSERT_EQ(popup.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(popup[i], moved[i], 1e-3) << i;
}

TEST(ReviewTools, MovesFollowTheTurnedPage) {
  Review r(review_pdf("/Rotate 90"));
  const cos::Document& graph = r.a.session().get(engine::DocId{1})->editor->graph;
  // Looks the highlight up again on each call, as an edit may replace the objects read before.
  // Position 3 is the tools' index 4.
  const auto rect = [&] {
    const cos::Array list = annot::annots(graph, (*annot::page_refs(graph))[0]);
    return *annot::appearance::nums(*graph.resolve(list[3])->dict_of(), "Rect");
  };
  ASSERT_EQ(r.run("comment_edit", R"({"id": "hl-1", "move": [10, 0]})")["undo"], Value("Move comment"));
  // Right on the displayed page is up in user space on a page turned a
  // quarter clockwise.
  EXPECT_EQ(rect(), (std::vector<double>{72, 510, 200, 530}));
  // A width below zero is not refused, and two appearance properties together make one step with a
  // label of their own, unlike an edit that includes contents.
  ASSERT_EQ(r.run("comment_edit", R"({"id": "hl-1", "width": -4, "opacity": 0.5})")["undo"],
            Value("Change comment properties"));
}

TEST(ReviewTools, SummaryIsDeliveredAsANewPdf) {
  Review r;
  const Value written =
      r.run("comments_summarize", R"({"out": ")" + (r.dir / "summary.pdf").string() + R"(", "sort": "Author"})");
  // A refusal would come back as a string, so this stops with its text before the keys are read.
  ASSERT_TRUE(written.as_object()) << json::write(written);
  EXPECT_GT(written["bytes"].as_u64().value_or(0), 0u);
  EXPECT_EQ(written["path"], Value((r.dir / "summary.pdf").string()));
  // With an output path the summary is only written. Without one, as in the next call, it is
  // opened as a new document named after the reviewed file.
  EXPECT_EQ(written.get("document"), nullptr);
  const Value opened = r.run("comments_summarize", "{}");
  EXPECT_EQ(opened["document"]["name"], Value("Summary of comments on review.pdf")) << json::write(opened);
}

}  // namespace
}  // namespace tavrel::automation
