// New files from documents and sources: creating, converting, splitting,
// extracting and combining, each returning bytes and changing no document.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "cos/document.h"
#include "engine/creation.h"
#include "engine/session.h"
#include "engine_fixture.h"
#include "organize/outline.h"
#include "organize/pages.h"
#include "platform/files.h"
#include "test_file.h"

namespace tavrel::engine {
namespace {

// `pages` pages whose widths are 101, 102, …, so that each part shows which
// pages it holds; with `outline`, top-level bookmarks (title, page index).
cos::SharedBuffer numbered_pdf(int pages, const std::vector<std::pair<std::string, int>>& outline = {}) {
  // Object numbers are fixed by role: 1 the catalog, 2 the page tree, 3 the outline root, pages
  // from 10, bookmarks from 1000. Pages therefore stay clear of bookmarks up to 990 pages, and the
  // /Size of 1100 has room for 100 bookmarks.
  cos::testing::TestFile f;
  f.object(1,
           outline.empty() ? "<< /Type /Catalog /Pages 2 0 R >>" : "<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R >>");
  std::string kids;
  for (int i = 0; i < pages; ++i) kids += std::to_string(10 + i) + " 0 R ";
  f.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  const auto n = static_cast<int>(outline.size());
  if (n > 0)
    f.object(3, "<< /Type /Outlines /First 1000 0 R /Last " + std::to_string(999 + n) + " 0 R /Count " +
                    std::to_string(n) + " >>");
  // Bookmarks form a doubly linked list: item 1 is object 1001, with /Prev 1000 and /Next 1002.
  // The first has no /Prev and the last no /Next. A page index of 4 becomes a /Dest to object 14,
  // the fifth page.
  for (int i = 0; i < n; ++i) {
    std::string item = "<< /Title (" + outline[i].first + ") /Parent 3 0 R /Dest [" +
                       std::to_string(10 + outline[i].second) + " 0 R /Fit]";
    if (i > 0) item += " /Prev " + std::to_string(999 + i) + " 0 R";
    if (i + 1 < n) item += " /Next " + std::to_string(1001 + i) + " 0 R";
    f.object(1000 + i, item + " >>");
  }
  for (int i = 0; i < pages; ++i)
    f.object(10 + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(101 + i) + " 200] >>");
  f.xref_table("/Size 1100 /Root 1 0 R");
  return f.buffer();
}

// The page widths of a written file, less 100: its one-based page numbers.
std::vector<int> page_numbers(const cos::SharedBuffer& bytes) {
  // A file that does not open is recorded as a failure and gives an empty list, so the caller's
  // comparison fails too and the test can go on.
  auto doc = cos::Document::open(bytes);
  EXPECT_TRUE(doc);
  if (!doc) return {};
  std::vector<int> out;
  const auto pages = organize::walk(*doc);
  if (!pages) return {};
  for (const organize::PageEntry& page : *pages) {
    // The third number of the box is its right edge: [0 0 105 200] reads as page 5. This works for
    // pages made by numbered_pdf, whose boxes start at 0 and have whole-number widths.
    const cos::Object* box = page.attributes.get("MediaBox");
    out.push_back(static_cast<int>(*(*box->as_array())[2].as_int()) - 100);
  }
  return out;
}

// GoogleTest builds a new fixture for each test, so no test sees documents that another one opened
// in its session.
struct NewFilesTest : ::testing::Test {
  Session session;
  DocId open(const cos::SharedBuffer& bytes, std::optional<std::string> password = std::nullopt) {
    auto id = session.open("x.pdf", std::nullopt, bytes, std::move(password));
    EXPECT_TRUE(id);
    return *id;
  }
};

// qpdf finds nothing wrong with the written file.
void expect_clean(const cos::SharedBuffer& bytes) {
  namespace fs = std::filesystem;
  // The process id keeps test programs that run at the same time from writing to each other's
  // file.
  const fs::path path = fs::temp_directory_path() / ("tavrel-new-file-" + std::to_string(::getpid()) + ".pdf");
  // The stream is a temporary that is destroyed at the end of this statement, which flushes and
  // closes the file before qpdf reads it.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  // Only exit status 0 passes. Status 3, which qpdf gives for warnings, fails here, and so does a
  // run that yields no status.
  const auto rc = platform::run_quietly({"qpdf", "--check", path.string()});
  EXPECT_TRUE(rc && *rc == 0);
  fs::remove(path);
}

using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;
// Besides collecting the ranges, this checks each part's contents: first and last are one-based
// and inclusive, so a part {4, 6} must hold exactly the pages numbered 4, 5 and 6 and pass qpdf's
// check.
Ranges ranges_of(const std::vector<SplitPart>& parts) {
  Ranges out;
  for (const SplitPart& p : parts) {
    out.emplace_back(p.first, p.last);
    std::vector<int> want;
    for (std::size_t i = p.first; i <= p.last; ++i) want.push_back(static_cast<int>(i));
    EXPECT_EQ(page_numbers(p.bytes), want);
    expect_clean(p.bytes);
  }
  return out;
}

TEST_F(NewFilesTest, SplitByRuleAndBySize) {
  const DocId ten = open(numbered_pdf(10));
  struct Case {
    const char* what;
    SplitRule rule;
    Ranges want;
  };
  // Every cuts after each n pages and leaves the rest in a shorter last part, so 10 pages by 3 end
  // with {10, 10}. At names the pages after which to cut: 3 and 7 give parts ending at 3, 7 and
  // 10.
  const std::vector<Case> cases = {
      {"every 3", {SplitRule::Every{3}}, {{1, 3}, {4, 6}, {7, 9}, {10, 10}}},
      {"every 0 as 1",
       {SplitRule::Every{0}},
       {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, 10}}},
      {"points", {SplitRule::At{{3, 7}}}, {{1, 3}, {4, 7}, {8, 10}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto parts = session.split(ten, c.rule);
    ASSERT_TRUE(parts) << parts.error().display();
    EXPECT_EQ(ranges_of(*parts), c.want);
  }
  const DocId seven = open(numbered_pdf(7));
  // Points that cut nothing are passed over: 0 lies before the first page, 99 beyond the last, and
  // the second 5 repeats a cut. One cut after page 5 remains.
  auto at = session.split(seven, SplitRule{SplitRule::At{{0, 5, 5, 99}}});
  ASSERT_TRUE(at);
  EXPECT_EQ(ranges_of(*at), (Ranges{{1, 5}, {6, 7}}));

  // No page fits into 10 bytes, yet the split succeeds: a page that is too large alone still gets
  // a part of its own, so there are seven parts.
  auto tiny = session.split_by_size(seven, 10);
  ASSERT_TRUE(tiny);
  EXPECT_EQ(ranges_of(*tiny).size(), 7u);
  auto roomy = session.split_by_size(seven, 1u << 30);
  ASSERT_TRUE(roomy);
  EXPECT_EQ(ranges_of(*roomy), (Ranges{{1, 7}}));
  // Each page alone is a little over a few hundred bytes: a limit of two
  // and a half pages makes parts of two.
  const std::size_t one = (*tiny)[0].bytes->size();
  auto pairs = session.split_by_size(seven, one * 5 / 2);
  ASSERT_TRUE(pairs);
  EXPECT_EQ(ranges_of(*pairs), (Ranges{{1, 2}, {3, 4}, {5, 6}, {7, 7}}));

  // An unknown id is answered with an error of its own kind, and the splits above have left the
  // source document unmodified.
  EXPECT_EQ(session.split(DocId{999}, SplitRule{SplitRule::Every{1}}).error().kind(), EditError::Kind::NoSuchDocument);
  EXPECT_FALSE(session.get(ten)->modified);
}

TEST_F(NewFilesTest, ExtractKeepsOrderAndRepeats) {
  const DocId ten = open(numbered_pdf(10));
  // These indexes are zero-based while page_numbers counts from 1, so 4, 0, 4 come back as 5, 1,
  // 5: order is kept and a repeated page is written twice.
  const std::size_t pages[] = {4, 0, 4};
  auto bytes = session.extract(ten, pages);
  ASSERT_TRUE(bytes) << bytes.error().display();
  EXPECT_EQ(page_numbers(*bytes), (std::vector<int>{5, 1, 5}));
  expect_clean(*bytes);
  // Index 10 is the first one past the end of a ten-page document.
  const std::size_t missing[] = {10};
  EXPECT_EQ(session.extract(ten, missing).error().kind(), EditError::Kind::Organize);
}

TEST_F(NewFilesTest, EncryptionWithoutCopyingRefusesSplitAndExtract) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("tavrel-split-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    // The inner scope only keeps the plain bytes short-lived; the stream is again a temporary,
    // closed before qpdf opens the file.
    const cos::SharedBuffer plain = numbered_pdf(3);
    std::ofstream(dir / "plain.pdf", std::ios::binary)
        .write(reinterpret_cast<const char*>(plain->data()), static_cast<std::streamsize>(plain->size()));
  }
  // The two passwords are "user" and "owner". The restrictions bind whoever opens the file with
  // the first, and the second lifts them, which the two halves of this test compare.
  auto rc = platform::run_quietly({"qpdf", "--encrypt", "user", "owner", "256", "--modify=none", "--assemble=n", "--",
                                   (dir / "plain.pdf").string(), (dir / "locked.pdf").string()});
  ASSERT_TRUE(rc && (*rc == 0 || *rc == 3));  // 3: warnings only
  std::ifstream in(dir / "locked.pdf", std::ios::binary);
  // The iterators read the whole file into memory, so the folder can be removed before the session
  // opens the bytes.
  const auto locked =
      std::make_shared<const cos::Buffer>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  fs::remove_all(dir);

  const DocId user = open(locked, "user");
  auto split = session.split(user, SplitRule{SplitRule::Every{1}});
  ASSERT_FALSE(split);
  EXPECT_EQ(split.error().display(),
            "the document's security settings don't allow splitting the document; open it with the owner password to "
            "make this change");
  // Splitting by size is held to the same permission as splitting by rule, even with a limit as
  // small as 100 bytes.
  EXPECT_EQ(session.split_by_size(user, 100).error().kind(), EditError::Kind::NotPermitted);
  const std::size_t first[] = {0};
  EXPECT_EQ(session.extract(user, first).error().display(),
            "the document's security settings don't allow extracting pages; open it with the owner password to make "
            "this change");
  const DocId owner = open(locked, "owner");
  auto parts = session.split(owner, SplitRule{SplitRule::Every{2}});
  ASSERT_TRUE(parts) << parts.error().display();
  EXPECT_EQ(ranges_of(*parts), (Ranges{{1, 2}, {3, 3}}));
}

TEST_F(NewFilesTest, BookmarkSplitPoints) {
  // The bookmarks are given out of page order and two share page index 4. The result is sorted by
  // page and keeps the first title for a page, so "Later" stays and "Same page" is dropped.
  const DocId id = open(numbered_pdf(6, {{"Intro", 0}, {"Later", 4}, {"Same page", 4}, {"Middle", 2}}));
  EXPECT_EQ(session.bookmark_splits(id), (std::vector<BookmarkSplit>{{0, "Intro"}, {2, "Middle"}, {4, "Later"}}));
  // Here an unknown id gives an empty list, not an error as split does.
  EXPECT_TRUE(session.bookmark_splits(DocId{999}).empty());
}

TEST_F(NewFilesTest, CombineGroupedEntries) {
  const cos::SharedBuffer a = numbered_pdf(10), b = numbered_pdf(2);
  // The spaces around 7-9 must not matter when the range is read.
  const std::vector<CombineEntry> entries = {{"a.pdf", a, "1-3"}, {"b.pdf", b, std::nullopt}, {"a.pdf", a, " 7-9 "}};
  // Groups match entries by position: the first and third entry share group 1, the second stands
  // alone. Pages still follow the order of the entries, so those of b.pdf come between the two
  // ranges of a.pdf.
  const std::vector<std::optional<std::uint64_t>> groups = {1, std::nullopt, 1};
  auto grouped = session.combine_grouped(entries, groups, {});
  ASSERT_TRUE(grouped) << grouped.error().display();
  EXPECT_EQ(page_numbers(*grouped), (std::vector<int>{1, 2, 3, 1, 2, 7, 8, 9}));
  expect_clean(*grouped);
  // A shared source is one file of the result: one bookmark for a.pdf.
  auto doc = cos::Document::open(*grouped);
  std::vector<std::string> titles;
  for (const auto& mark : organize::outline::top_level_bookmarks(*doc)) titles.push_back(mark.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"a.pdf", "b.pdf"}));
  // Without groups each entry is a source of its own.
  auto apart = session.combine_grouped(entries, {}, {});
  ASSERT_TRUE(apart);
  titles.clear();
  for (const auto& mark : organize::outline::top_level_bookmarks(*cos::Document::open(*apart)))
    titles.push_back(mark.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"a.pdf", "b.pdf", "a.pdf"}));

  // The open range 12- starts past the two pages of b.pdf. The message names the entry at fault
  // and the pages it does have.
  const std::vector<CombineEntry> bad_range = {{"a.pdf", a, "1-3"}, {"b.pdf", b, "12-"}};
  EXPECT_EQ(session.combine_grouped(bad_range, {}, {}).error().display(), "b.pdf: page 12 is out of range (1\u20132)");

  const cos::SharedBuffer locked = testing::encrypted_pdf(-1);
  // Passwords also go by position, with nullopt for a source that needs none. A wrong password and
  // an absent one give different messages.
  const std::vector<CombineEntry> secret = {{"a.pdf", a, std::nullopt}, {"x.pdf", locked, std::nullopt}};
  const std::vector<std::optional<std::string>> wrong = {std::nullopt, "guess"};
  EXPECT_EQ(session.combine_grouped(secret, {}, wrong).error().display(), "couldn't use x.pdf: the password is wrong");
  const std::vector<std::optional<std::string>> right = {std::nullopt, "user"};
  EXPECT_TRUE(session.combine_grouped(secret, {}, right));
  EXPECT_EQ(session.combine_grouped(secret, {}, {}).error().display(), "couldn't use x.pdf: it is password-protected");
  // The check returns the problem it found, so an empty result means that the source can be used.
  EXPECT_EQ(combine_source_check(locked, "guess")->kind(), SourceProblem::Kind::WrongPassword);
  EXPECT_FALSE(combine_source_check(locked, "user"));
  EXPECT_EQ(source_page_count(a, std::nullopt), 10u);
  // source_page_count gives no number for a locked file without its password, whereas
  // page_count_of below explains the refusal in an error.
  EXPECT_EQ(source_page_count(locked, std::nullopt), std::nullopt);
  EXPECT_EQ(source_page_count(locked, "user"), 1u);
  EXPECT_EQ(*session.page_count_of("a.pdf", a), 10u);
  EXPECT_EQ(session.page_count_of("x.pdf", locked).error().display(), "couldn't use x.pdf: it is password-protected");
}

// Top-level bookmark titles of a written file.
std::vector<std::string> top_titles(const cos::SharedBuffer& bytes) {
  // An unreadable file gives no titles after recording the failure, so callers comparing with a
  // list of titles fail as well.
  std::vector<std::string> titles;
  auto doc = cos::Document::open(bytes);
  EXPECT_TRUE(doc);
  if (!doc) return titles;
  for (const auto& mark : organize::outline::top_level_bookmarks(*doc)) titles.push_back(mark.title);
  return titles;
}

TEST_F(NewFilesTest, CombineWholeSourcesOrUnlockedWithRanges) {
  const cos::SharedBuffer a = numbered_pdf(6), b = numbered_pdf(2);
  const std::vector<SourceFile> whole = {{"one", a}, {"two", b}};
  auto combined = session.combine(whole);
  ASSERT_TRUE(combined) << combined.error().display();
  EXPECT_EQ(page_numbers(*combined), (std::vector<int>{1, 2, 3, 4, 5, 6, 1, 2}));
  EXPECT_EQ(top_titles(*combined), (std::vector<std::string>{"one", "two"}));
  {
    // Each bookmark goes to the first page of its source.
    auto doc = cos::Document::open(*combined);
    const auto marks = organize::outline::top_level_bookmarks(*doc);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].page, 0u);
    EXPECT_EQ(marks[1].page, 6u);
  }
  expect_clean(*combined);
  // Combining works on the bytes it is given and leaves no document open in the session.
  EXPECT_TRUE(session.documents().empty());

  struct Case {
    std::optional<std::string> range;
    std::vector<int> pages;  // of the first source; empty: refused
    std::string error;
  };
  // A missing or blank range means every page. A range may run backwards, lack its start or its
  // end, or repeat a page. A lone comma selects nothing and is refused, as is a page past the
  // sixth.
  const std::vector<Case> cases = {
      {std::nullopt, {1, 2, 3, 4, 5, 6}, ""},
      {" 	 ", {1, 2, 3, 4, 5, 6}, ""},
      {"3-1", {3, 2, 1}, ""},
      {"-2", {1, 2}, ""},
      {"5-", {5, 6}, ""},
      {"2,2", {2, 2}, ""},
      {",", {}, "one: there are no pages to print"},
      {"7", {}, "one: page 7 is out of range (1\u20136)"},
  };
  for (const Case& c : cases) {
    // The same bytes twice are two sources: copied and bookmarked twice.
    const std::vector<CombineEntry> entries = {{"one", a, c.range}, {"one", a, "1"}};
    auto made = session.combine_unlocked(entries, {});
    if (c.pages.empty()) {
      ASSERT_FALSE(made);
      EXPECT_EQ(made.error().display(), c.error);
      continue;
    }
    ASSERT_TRUE(made) << made.error().display();
    // The second entry always adds its page 1, so the range 5- must give 5, 6, 1.
    std::vector<int> expected = c.pages;
    expected.push_back(1);
    EXPECT_EQ(page_numbers(*made), expected) << c.range.value_or("none");
    EXPECT_EQ(top_titles(*made), (std::vector<std::string>{"one", "one"}));
  }

  const cos::SharedBuffer locked = testing::encrypted_pdf(-1);
  const std::vector<CombineEntry> secret = {{"a", a, std::nullopt}, {"x", locked, std::nullopt}};
  const std::vector<std::optional<std::string>> wrong = {std::nullopt, "guess"}, right = {std::nullopt, "user"};
  EXPECT_EQ(session.combine_unlocked(secret, {}).error().display(), "couldn't use x: it is password-protected");
  EXPECT_EQ(session.combine_unlocked(secret, wrong).error().display(), "couldn't use x: the password is wrong");
  auto unlocked = session.combine_unlocked(secret, right);
  ASSERT_TRUE(unlocked);
  // A PDF names its encryption in the trailer or the cross-reference stream's dictionary, both
  // plain text, so searching the bytes is enough to show that the result needs no password.
  const std::string written((*unlocked)->begin(), (*unlocked)->end());
  EXPECT_EQ(written.find("/Encrypt"), std::string::npos);
  // combine takes no passwords, so a locked source is refused outright.
  const std::vector<SourceFile> with_locked = {{"a", a}, {"x", locked}};
  EXPECT_EQ(session.combine(with_locked).error().display(), "couldn't use x: it is password-protected");
}

// The bytes are copied as they stand, without any check of their encoding, so tests can pass text
// that is not UTF-8.
cos::SharedBuffer bytes_of(std::string_view text) {
  return std::make_shared<const cos::Buffer>(text.begin(), text.end());
}

TEST_F(NewFilesTest, SourcesConvertedOrPassedThrough) {
  const cos::SharedBuffer pdf = numbered_pdf(2);
  auto same = session.as_pdf("a.pdf", pdf);
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, pdf);  // the same shared bytes
  const cos::SharedBuffer not_pdf = bytes_of("no PDF at all");
  // as_pdf goes by the extension, in either case, and hands the bytes on unread. convert_to_pdf
  // below reads them and refuses the same input.
  EXPECT_EQ(*session.as_pdf("scan.PDF", not_pdf), not_pdf);
  EXPECT_EQ(session.as_pdf("report.docx", not_pdf).error().display(),
            "couldn't use report.docx: this file type can't be converted; use a PDF, an image or a .txt file");
  EXPECT_EQ(session.convert_to_pdf("scan.PDF", not_pdf).error().kind(), EditError::Kind::Source);
  EXPECT_EQ(session.convert_to_pdf("broken.pdf", bytes_of("%PDF-1.7\ngarbage")).error().kind(),
            EditError::Kind::Source);

  // The byte 0xE9 alone is not valid UTF-8, so the text has to be read in a single-byte encoding.
  // The form feed starts a new page, hence two pages, and the title loses only the last extension.
  auto text = session.convert_to_pdf("notes.v2.txt", bytes_of("caf\xe9\fsecond page"));
  ASSERT_TRUE(text) << text.error().display();
  EXPECT_EQ(text->kind, create::SourceKind::Text);
  auto doc = cos::Document::open(text->bytes);
  ASSERT_TRUE(doc);
  EXPECT_EQ(organize::page_count(*doc), 2u);
  EXPECT_EQ(testing::stored_info(*doc, "Title"), "notes.v2");
  // windows-1254: 0xF0 is ğ, which Helvetica's encoding lacks.
  EXPECT_EQ(session.convert_to_pdf("t\u00fcrk.txt", bytes_of("a\xf0\xe7")).error().display(),
            "the standard fonts can't draw \"\u011f\" (U+011F); only Western European characters can be added as text "
            "for now");
  auto blank = session.create_blank(612, 792, 2);
  ASSERT_TRUE(blank);
  EXPECT_EQ(session.create_blank(612, 792, 0).error().display(), "invalid page size or count");
  // The list of images is empty here too, but the message is about the resolution: that is checked
  // before the images are.
  EXPECT_EQ(session.create_from_images_with_resolution({}, 0.5).error().display(),
            "image DPI must be finite and between 1 and 1200");
  EXPECT_EQ(session.create_from_images({}).error().display(), "no images");
  auto from_text = session.create_from_text("Text", "hello");
  ASSERT_TRUE(from_text);

  // A document opened as new counts as modified from the start, unlike one opened from bytes with
  // open.
  auto id = session.open_new("Untitled.pdf", *blank);
  ASSERT_TRUE(id);
  EXPECT_TRUE(session.get(*id)->modified);
  EXPECT_EQ(session.get(*id)->name, "Untitled.pdf");
  EXPECT_EQ(session.get(*id)->page_count(), 2u);
}

}  // namespace
}  // namespace tavrel::engine
