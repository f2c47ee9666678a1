// The comment summary's text and the new PDF it is set in.
#include <gtest/gtest.h>

#include "annot/dict.h"
#include "engine/comment_summary.h"
#include "engine/comments.h"
#include "engine_fixture.h"

namespace tavrel::engine {
namespace {

// Pages are zero-based here, while the summary prints them from 1, so page 2 comes out as "Page:
// 3". A reply is tied to its parent by giving the parent's name in reply_to. Contents, date,
// intent and state stay unset unless the caller fills them in.
Annotation record(std::uint64_t page, std::string subtype, std::optional<std::string> author,
                  std::optional<std::string> name = std::nullopt, std::optional<std::string> reply_to = std::nullopt) {
  Annotation a;
  a.page = page;
  a.subtype = std::move(subtype);
  a.author = std::move(author);
  a.name = std::move(name);
  a.in_reply_to = std::move(reply_to);
  return a;
}

// Three comments on page 1 and two on page 3, with replies two deep and
// review states that are never shown.
std::vector<Annotation> reviewed() {
  std::vector<Annotation> r;
  r.push_back(record(0, "Text", "Zoe", "a"));
  r.back().contents = "First";
  r.back().modified = "2026-01-05 09:03";
  // With no author the header still prints the "Author:" label with nothing after it. The intent
  // outranks the subtype, giving "Callout".
  r.push_back(record(0, "FreeText", std::nullopt, "b"));
  r.back().intent = "FreeTextCallout";
  // Empty contents must come out like absent ones, with no text line under the header.
  r.push_back(record(0, "Watermark", "Ann"));
  r.back().contents = "";
  r.push_back(record(2, "Ink", "Bo", "d"));
  r.push_back(record(2, "StrikeOut", "Ann", "e"));
  r.back().contents = "two\r\nlines";
  // The replies follow all the top-level comments in the list, so the summary has to find parents
  // by name and not by position: a2 answers a1, which answers a.
  r.push_back(record(0, "Text", "Bo", "a1", "a"));
  r.back().contents = "Reply one\r\nsecond line\n";
  r.back().modified = "2026-01-06 10:00";
  r.push_back(record(0, "Text", "Zoe", "a2", "a1"));
  r.back().contents = "Deeper";
  // This answers "a" just as a1 does, but its state keeps both its header and its contents out of
  // the expected text.
  r.push_back(record(0, "Text", "Ann", std::nullopt, "a"));
  r.back().state = "Accepted";
  r.back().contents = "Accepted set by Ann";
  r.push_back(record(2, "Text", "Cy", std::nullopt, "d"));
  return r;
}

TEST(CommentSummary, ByPage) {
  // Numbers restart on each page, and page 2 gets no heading because it has no comments. Replies
  // carry no number and are indented four spaces per level. Their CRLF breaks are split so that
  // each line gets the indent, and a final newline adds no blank line, while a top-level comment
  // keeps its CRLF as it is.
  EXPECT_EQ(comment_summary("report.pdf", reviewed(), SummarySort::Page),
            "Summary of Comments on report.pdf\n\n"
            "Page: 1\n"
            "Number: 1  Author: Zoe  Subject: Sticky Note  Date: 2026-01-05 09:03\n"
            "First\n"
            "    Author: Bo  Subject: Reply  Date: 2026-01-06 10:00\n"
            "    Reply one\n"
            "    second line\n"
            "        Author: Zoe  Subject: Reply  Date: \n"
            "        Deeper\n"
            "\n"
            "Number: 2  Author:   Subject: Callout  Date: \n"
            "\n"
            "Number: 3  Author: Ann  Subject: Watermark  Date: \n"
            "\n"
            "Page: 3\n"
            "Number: 1  Author: Bo  Subject: Pencil  Date: \n"
            "    Author: Cy  Subject: Reply  Date: \n"
            "\n"
            "Number: 2  Author: Ann  Subject: Strikethrough  Date: \n"
            "two\r\nlines\n"
            "\n");
}

TEST(CommentSummary, ByAuthorKeepsTheNumbers) {
  // The missing author sorts first, and Ann's two comments stay in page order. With no page
  // headings, the page moves into each top-level header. Numbers are still those of the page
  // order, so they read 2, 3, 2, 1, 1.
  EXPECT_EQ(comment_summary("r", reviewed(), SummarySort::Author),
            "Summary of Comments on r\n\n"
            "Number: 2  Author:   Subject: Callout  Page: 1  Date: \n"
            "\n"
            "Number: 3  Author: Ann  Subject: Watermark  Page: 1  Date: \n"
            "\n"
            "Number: 2  Author: Ann  Subject: Strikethrough  Page: 3  Date: \n"
            "two\r\nlines\n"
            "\n"
            "Number: 1  Author: Bo  Subject: Pencil  Page: 3  Date: \n"
            "    Author: Cy  Subject: Reply  Date: \n"
            "\n"
            "Number: 1  Author: Zoe  Subject: Sticky Note  Page: 1  Date: 2026-01-05 09:03\n"
            "First\n"
            "    Author: Bo  Subject: Reply  Date: 2026-01-06 10:00\n"
            "    Reply one\n"
            "    second line\n"
            "        Author: Zoe  Subject: Reply  Date: \n"
            "        Deeper\n"
            "\n");
}

TEST(CommentSummary, NoCommentsAndOnlyStates) {
  const std::string none = "Summary of Comments on x\n\nThis document has no comments.\n";
  EXPECT_EQ(comment_summary("x", {}, SummarySort::Type), none);
  // A lone state that replies to nothing must not count as a comment either, so the result equals
  // that of an empty list.
  std::vector<Annotation> states{record(0, "Text", "Ann")};
  states[0].state = "Rejected";
  EXPECT_EQ(comment_summary("x", states, SummarySort::Page), none);
}

// Replies that share their parent's name would otherwise be written again
// under every one of them, doubling at each level.
TEST(CommentSummary, EachReplyIsWrittenOnce) {
  // The first record is the only one that replies to nothing. The 200 after it name "same" as both
  // themselves and their parent, so each one matches as its own parent too.
  std::vector<Annotation> r{record(0, "Text", "Ann", "same")};
  for (int i = 0; i < 200; ++i) {
    r.push_back(record(0, "Text", "Bo", "same", "same"));
    r.back().contents = std::to_string(i);
  }
  // Two that reply to each other end too.
  r.push_back(record(0, "Text", "Cy", "p", "q"));
  // Neither p nor q has a parent outside the pair, and the expected count of 200 leaves no Reply
  // line for them.
  r.push_back(record(0, "Text", "Cy", "q", "p"));
  const std::string text = comment_summary("x", r, SummarySort::Page);
  std::size_t written = 0;
  // Stepping one past each match keeps find from returning the same position forever.
  for (std::size_t at = 0; (at = text.find("Subject: Reply", at)) != std::string::npos; ++at) ++written;
  EXPECT_EQ(written, 200u);
  for (int i = 0; i < 200; ++i) EXPECT_NE(text.find(" " + std::to_string(i) + "\n"), std::string::npos) << i;
}

TEST(CommentSummary, SortNamesAndKinds) {
  EXPECT_EQ(SummarySort::parse("AuThOr"), SummarySort::Author);
  EXPECT_EQ(SummarySort::parse("type"), SummarySort::Type);
  // Case is ignored, but the whole word must match, so a longer word is refused.
  EXPECT_EQ(SummarySort::parse("pages"), std::nullopt);
  Annotation cloud = record(0, "Polygon", std::nullopt);
  cloud.intent = "PolygonCloud";
  EXPECT_EQ(comment_kind(cloud), "Cloud");
  EXPECT_EQ(comment_type_name("PolyLine"), "Polygonal Line");
  // Subtype lookup does heed case: "Ink" is shown as "Pencil", but "ink" is not recognised and
  // comes back unchanged.
  EXPECT_EQ(comment_type_name("ink"), "ink");
}

TEST(CommentSummary, TheSessionSetsItAsANewPdf) {
  Session session;
  EXPECT_EQ(session.summarize_comments(DocId{99}, SummarySort::Page).error().kind(), EditError::Kind::NoSuchDocument);
  // Objects are numbered from 1 in list order, which the references rely on: 1 is the catalog, 2
  // the page tree and 3 the single page.
  const DocId id =
      *session.open("a.pdf", std::nullopt,
                    testing::pdf_of({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"},
                                    "/Root 1 0 R"),
                    std::nullopt);
  annot::NewAnnotation note{0,           annot::Shape{annot::Shape::Note{annot::NoteIcon::Note, {100, 700}}},
                            {1, 1, 0},   std::nullopt,
                            1,           1,
                            "Look here", "Ann"};
  ASSERT_TRUE(session.apply(id, add_annotation_edit(note)));
  auto bytes = session.summarize_comments(id, SummarySort::Page);
  ASSERT_TRUE(bytes) << bytes.error().display();
  // Parsing the bytes again shows that the result is a readable PDF in its own right, and one
  // short note fills just one page.
  auto written = cos::Document::open(*bytes);
  ASSERT_TRUE(written);
  EXPECT_EQ(annot::page_refs(*written)->size(), 1u);

  // Text the standard fonts can't draw fails the summary with the reason.
  ASSERT_TRUE(session.apply(id, Edit::EditAnnotationText{"\u6f22\u5b57", {0, 0}}));
  // The edit itself is accepted, so the failure comes from setting the text in the summary and not
  // from storing it in the document.
  EXPECT_FALSE(session.summarize_comments(id, SummarySort::Page));
}

}  // namespace
}  // namespace tavrel::engine
