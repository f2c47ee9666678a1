// Links through the engine: each change one undoable step that re-lists the
// links, addresses that may not be opened refused before anything is
// written, and the addresses of the page text found for "Create links from
// URLs".
#include <gtest/gtest.h>

#include "annot/links.h"
#include "engine/link_safety.h"
#include "engine_fixture.h"
#include "test_file.h"

namespace tavrel::engine {
namespace {

using annot::links::LinkAction;
using annot::links::LinkStyle;

LibraryRecord uri(std::string text) { return LinkAction{LinkAction::Uri{std::move(text)}}; }

std::vector<std::string> urls_of(const Document& doc) {
  std::vector<std::string> out;
  for (const LinkItem& link : doc.links) {
    const auto& details = std::any_cast<const annot::links::LinkItem&>(link.details);
    const auto* u = std::get_if<LinkAction::Uri>(&details.action.value);
    out.push_back(u ? u->text : "(other)");
  }
  return out;
}

TEST(LinkRows, LinksAreListedWhenFirstAskedForAndAgainAfterAChange) {
  cos::testing::TestFile file;
  file.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  file.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  file.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>");
  file.object(4, "<< /Type /Annot /Subtype /Link /Rect [10 10 110 60] /A << /S /URI /URI (https://a.example) >> >>");
  file.xref_table("/Size 5 /Root 1 0 R");
  Session session;
  const DocId id = *session.open("link.pdf", std::nullopt, file.buffer(), std::nullopt);
  Document& doc = *session.get(id);
  EXPECT_FALSE(doc.links.made());
  const LinkList opened = doc.links;
  EXPECT_EQ(urls_of(doc), (std::vector<std::string>{"https://a.example"}));
  EXPECT_TRUE(opened.made());

  ASSERT_TRUE(session.apply(id, Edit::AddLink{LinkStyle{}, uri("https://b.example"), 0, {100, 100, 200, 120}}));
  EXPECT_FALSE(doc.links.made());
  EXPECT_EQ(urls_of(doc), (std::vector<std::string>{"https://a.example", "https://b.example"}));
  // A listing taken before stands for the document as it was.
  EXPECT_EQ(opened.size(), 1u);
  ASSERT_TRUE(session.undo(id));
  EXPECT_EQ(urls_of(doc), (std::vector<std::string>{"https://a.example"}));
}

TEST(LinkRows, EachChangeIsOneUndoableStep) {
  Session session;
  const DocId id = *session.open("links.pdf", std::nullopt, testing::text_pdf({"x"}, "/Annots [7 0 R]"), std::nullopt);
  Document& doc = *session.get(id);
  EXPECT_TRUE(doc.links.empty());

  LinkStyle visible;
  visible.visible = true;
  ASSERT_TRUE(session.apply(id, Edit::AddLink{visible, uri(" https://example.org "), 0, {100, 100, 200, 120}}));
  ASSERT_TRUE(session.apply(id, Edit::AddLink{LinkStyle{}, LinkAction{LinkAction::GoTo{1}}, 1, {10, 10, 50, 50}}));
  EXPECT_EQ(doc.editor->undo.back().label, "Add link");
  ASSERT_EQ(doc.links.size(), 2u);
  EXPECT_EQ(doc.links[0].page, 0u);
  EXPECT_EQ(doc.links[0].index, 1u);  // after the note
  EXPECT_EQ(doc.links[0].rect, (Rect4{100, 100, 200, 120}));
  EXPECT_EQ(urls_of(doc), (std::vector<std::string>{"https://example.org", "(other)"}));

  Edit::SetLinkProps change;
  change.page = 0;
  change.index = 1;
  change.action = uri("mailto:ann@example.org");
  ASSERT_TRUE(session.apply(id, change));
  EXPECT_EQ(doc.editor->undo.back().label, "Change link properties");
  EXPECT_EQ(doc.links[0].rect, (Rect4{100, 100, 200, 120}));
  EXPECT_TRUE(std::any_cast<const annot::links::LinkItem&>(doc.links[0].details).style.visible);
  EXPECT_EQ(urls_of(doc)[0], "mailto:ann@example.org");

  ASSERT_TRUE(session.apply(id, Edit::DeleteLink{1, 0}));
  EXPECT_EQ(doc.editor->undo.back().label, "Delete link");
  EXPECT_EQ(doc.links.size(), 1u);

  ASSERT_TRUE(session.apply(id, Edit::RemoveAllLinks{}));
  EXPECT_EQ(doc.editor->undo.back().label, "Remove all links");
  EXPECT_TRUE(doc.links.empty());
  const auto none = session.apply(id, Edit::RemoveAllLinks{});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().display(), "there are no links to remove");

  EXPECT_EQ(*session.undo(id), "Remove all links");
  EXPECT_EQ(urls_of(doc), (std::vector<std::string>{"mailto:ann@example.org"}));
  EXPECT_EQ(doc.editor->undo.size(), 4u);
}

TEST(LinkRows, AddressesThatMayNotBeOpenedAreRefused) {
  Session session;
  const DocId id = *session.open("links.pdf", std::nullopt, testing::text_pdf({"x"}), std::nullopt);
  Document& doc = *session.get(id);
  ASSERT_TRUE(session.apply(id, Edit::AddLink{LinkStyle{}, uri("https://example.org"), 0, {0, 0, 50, 50}}));
  const std::size_t steps = doc.editor->undo.size();

  const std::string planted[] = {"javascript:x", "file:///etc/passwd", "mailto:a@example.org?attach=/etc/passwd",
                                 "https://exa\u200Bmple.org"};
  for (const std::string& address : planted) {
    const std::string reason =
        "this address can't be used for a link: " + links::document_url(address).error().display();
    const auto added = session.apply(id, Edit::AddLink{LinkStyle{}, uri(address), 0, {0, 0, 50, 50}});
    ASSERT_FALSE(added) << address;
    EXPECT_EQ(added.error().display(), reason);
    Edit::SetLinkProps change;
    change.action = uri(address);
    const auto changed = session.apply(id, change);
    ASSERT_FALSE(changed) << address;
    EXPECT_EQ(changed.error().display(), reason);
    const std::vector<links::FoundUrl> found{{0, {{0, 0, 50, 50}}, address}};
    const auto created = session.apply(id, Edit::CreateLinksFromText{found, 1, LinkStyle{}});
    ASSERT_FALSE(created) << address;
    EXPECT_EQ(created.error().display(), reason);
  }
  EXPECT_EQ(doc.editor->undo.size(), steps);
  EXPECT_EQ(urls_of(doc), (std::vector<std::string>{"https://example.org"}));

  // An empty address is the library's to refuse, in its own words.
  const auto blank = session.apply(id, Edit::AddLink{LinkStyle{}, uri("   "), 0, {0, 0, 50, 50}});
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().display(), "type the web address first");
}

TEST(LinkRows, FindsUnlinkedAddressesInThePageText) {
  Session session;
  const DocId id = *session.open("text.pdf", std::nullopt,
                                 testing::text_pdf({"mail john@example.com", "see www.example.org.",
                                                    "bad http://example.com:99999/ port", "and https://example.net/x"}),
                                 std::nullopt);
  Document& doc = *session.get(id);
  std::vector<links::FoundUrl> found = session.find_urls(id);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].url, "mailto:john@example.com");
  EXPECT_EQ(found[1].url, "http://www.example.org");
  EXPECT_EQ(found[2].url, "https://example.net/x");
  for (const links::FoundUrl& f : found) {
    EXPECT_EQ(f.page, 0u);
    ASSERT_EQ(f.rects.size(), 1u) << f.url;
  }
  // The mail address sits on the first line, right of "mail ", in user space.
  const links::PageRect mail = found[0].rects[0];
  EXPECT_GT(mail[0], 90);
  EXPECT_LT(mail[0], 105);
  EXPECT_LT(mail[1], 700);
  EXPECT_GT(mail[3], 700);
  EXPECT_GT(found[1].rects[0][3], 680);
  EXPECT_LT(found[1].rects[0][3], 700);

  // A link over the second address hides it from the next search.
  ASSERT_TRUE(session.apply(id, Edit::AddLink{LinkStyle{}, uri("https://other.example"), 0, found[1].rects[0]}));
  const std::vector<links::FoundUrl> again = session.find_urls(id);
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[1].url, "https://example.net/x");

  const std::size_t count = again.size();
  ASSERT_TRUE(session.apply(id, Edit::CreateLinksFromText{again, count, LinkStyle{}}));
  EXPECT_EQ(doc.editor->undo.back().label, "Create links");
  EXPECT_EQ(urls_of(doc),
            (std::vector<std::string>{"https://other.example", "mailto:john@example.com", "https://example.net/x"}));
  EXPECT_TRUE(session.find_urls(id).empty());
  EXPECT_TRUE(session.find_urls(DocId{99}).empty());
}

TEST(LinkRows, CommentChangesMoveTheListedPositions) {
  Session session;
  const DocId id = *session.open("links.pdf", std::nullopt, testing::text_pdf({"x"}, "/Annots [7 0 R]"), std::nullopt);
  Document& doc = *session.get(id);
  ASSERT_TRUE(session.apply(id, Edit::AddLink{LinkStyle{}, uri("https://example.org"), 0, {0, 0, 50, 50}}));
  ASSERT_EQ(doc.links.at(0).index, 1u);
  ASSERT_TRUE(session.apply(id, Edit::DeleteAnnotation{AnnotRef{0, 0}}));
  ASSERT_EQ(doc.links.size(), 1u);
  EXPECT_EQ(doc.links[0].index, 0u);
}

}  // namespace
}  // namespace tavrel::engine
