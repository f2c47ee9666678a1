// The inspection entry: how the interpreter's failures map to open errors,
// the page list's geometry, and which reading of the structure is used.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "corpus.h"
#include "inspect/inspect.h"
#include "inspect_files.h"
#include "model/page.h"
#include "scripted_interpreter.h"

namespace tavrel::inspect {
namespace {

using Objects = std::map<std::uint32_t, std::string>;

using render::OpenError;
using render::PageGeometry;
using render::ParseFailure;
using render::testing::box;
using render::testing::FakeInterpreter;
using render::testing::Script;

// Each character becomes one byte, with no terminator added. The view carries its own length, so a
// whole PDF held in a std::string keeps its zero bytes. Every call makes a buffer of its own,
// which the summary test relies on when it tells its two files apart by pointer.
cos::SharedBuffer text_bytes(std::string_view text) {
  return std::make_shared<const cos::Buffer>(text.begin(), text.end());
}

// The script gets no pages: the failure is meant to end the inspection before a page is asked for.
Script failing(ParseFailure::Kind kind, std::string message) {
  Script s;
  s.failure = ParseFailure{kind, std::move(message)};
  return s;
}

// Picks where the scripted interpreter crashes: on opening the file, or later, once a page is
// asked for. The two must lead to different messages, "the parser crashed" and "the page tree
// could not be read".
Script crashing(bool on_open) {
  Script s;
  // A crash on a page needs a page to ask for. An empty script ends in "the document has no pages"
  // instead, as the last case of the table below shows.
  s.pages = {box(10, 10)};
  (on_open ? s.crash_open : s.crash_page) = true;
  return s;
}

TEST(Inspect, InterpreterFailuresBecomeOpenErrors) {
  using Kind = ParseFailure::Kind;
  // The failure's kind picks the wording, and its own message is not always shown: "unknown crypt
  // filter" reaches the user, while "no xref" gives way to a general sentence.
  const struct {
    Script script;
    // Decides between the two password errors. The same Password failure reads "protected by a
    // password" when none was given and "incorrect" when one was.
    std::optional<std::string> password;
    std::string error;
  } cases[] = {
      {failing(Kind::Password, ""), std::nullopt, "the document is protected by a password"},
      {failing(Kind::Password, ""), "guess", "the password is incorrect"},
      {failing(Kind::Structure, "no xref"), std::nullopt,
       "the file is not a readable PDF: no readable page tree or cross-reference data was found"},
      {failing(Kind::Encryption, "unknown crypt filter"), std::nullopt,
       "encryption not supported: unknown crypt filter"},
      {crashing(true), std::nullopt, "the file is not a readable PDF: the parser crashed: open boom"},
      {crashing(false), std::nullopt, "the file is not a readable PDF: the page tree could not be read: page boom"},
      {Script(), std::nullopt, "the file is not a readable PDF: the document has no pages"},
  };
  for (const auto& c : cases) {
    // The bytes are a bare header line that is the same for all cases, so the differences in the
    // result come from the script and the password alone.
    auto info = inspect(text_bytes("%PDF-1.4\n"), c.password, FakeInterpreter(c.script));
    ASSERT_FALSE(info.has_value());
    EXPECT_EQ(info.error().display(), c.error);
  }
  // The real interpreter on a file without pages and on no PDF at all.
  Objects objects = {{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [] /Count 0 >>"}};
  // The call without an interpreter argument takes the real one. This file is well formed and its
  // tree is merely empty, so it must get the "no pages" error and not the one for unreadable
  // structure.
  auto empty = inspect(testing::pdf_file(objects), std::nullopt);
  ASSERT_FALSE(empty.has_value());
  // Compares the error value itself, where the table above compared the displayed text; the
  // display puts "the file is not a readable PDF: " before this reason.
  EXPECT_EQ(empty.error(), OpenError::not_pdf("the document has no pages"));
  auto garbage = inspect(text_bytes("hello"), std::nullopt);
  ASSERT_FALSE(garbage.has_value());
  EXPECT_EQ(garbage.error(), OpenError::not_pdf("no readable page tree or cross-reference data was found"));
}

TEST(Inspect, PagesTakeTheVisiblePartOfTheirBoxes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  PageGeometry apart = box(100, 100);
  // The crop box lies wholly outside the 100 by 100 media box. The visible part then collapses to
  // the point (200, 200), and the page takes the A4 size, 595.2756 by 841.8898, instead of a size
  // of zero.
  apart.crop_box = {200, 200, 300, 300};
  PageGeometry unit2 = box(612, 792);
  // The unit scales the size but not the crop box: 612 by 792 becomes 1224 by 1584, while the box
  // stays in the page's own units.
  unit2.user_unit = 2;
  PageGeometry turned = box(612, 792);
  // A quarter turn swaps width and height, giving 792 by 612; the crop box stays unturned.
  turned.rotation = 90;
  PageGeometry cropped = box(612, 792);
  // The edge that is not a number falls back to the media box's 0, and the top edge 900 is cut to
  // the media box's 792. That leaves 300 - 0 = 300 by 792 - 100 = 692.
  cropped.crop_box = {nan, 100, 300, 900};
  PageGeometry tiny = box(0.5f, 0.5f);
  // 0.5 * 0.5 = 0.25 is under one point, so the page is given 612 by 792. This is a different
  // fallback from the A4 size of the empty crop box, and the crop box itself is kept as it is.
  tiny.user_unit = 0.5f;
  const struct {
    PageGeometry page;
    Rect crop;
    float width, height;
  } cases[] = {
      {box(612, 792), {0, 0, 612, 792}, 612, 792}, {apart, {200, 200, 200, 200}, 595.2756f, 841.8898f},
      {unit2, {0, 0, 612, 792}, 1224, 1584},       {turned, {0, 0, 612, 792}, 792, 612},
      {cropped, {0, 100, 300, 792}, 300, 692},     {tiny, {0, 0, 0.5f, 0.5f}, 612, 792},  // below one point once scaled
  };
  Script script;
  for (const auto& c : cases) script.pages.push_back(c.page);
  // The bytes below hold no PDF header, so the "2.0" expected in the report can have come from the
  // interpreter alone.
  script.version = {2, 0};
  const cos::SharedBuffer bytes = text_bytes("not read by the structure stage");
  auto info = inspect(bytes, std::nullopt, FakeInterpreter(script));
  ASSERT_TRUE(info.has_value()) << info.error().display();
  // Guards the loop below, which indexes the report's pages by the position of the case.
  ASSERT_EQ(info->pages.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const PageInfo& p = info->pages[i];
    EXPECT_EQ(p.label, std::to_string(i + 1));
    EXPECT_EQ(p.crop_box, cases[i].crop) << i;
    EXPECT_EQ(p.width, cases[i].width) << i;
    EXPECT_EQ(p.height, cases[i].height) << i;
  }
  // Index 3 is the turned page. The rotation is reported as well as being applied to the size, so
  // changing the order of the cases means changing this index.
  EXPECT_EQ(info->pages[3].rotation, 90);
  // Neither reader makes sense of these bytes: pages, version and size
  // stay, with one warning.
  EXPECT_EQ(info->pdf_version, "2.0");
  EXPECT_EQ(info->file_size, bytes->size());
  ASSERT_EQ(info->warnings.size(), 1u);
  EXPECT_TRUE(
      info->warnings[0].starts_with("Some document structure (bookmarks, comments, fields) could not be read: "))
      << info->warnings[0];
  // The prefix has to be followed by a reason. Its wording is left open, so the test holds
  // whichever reader's message is used.
  EXPECT_GT(info->warnings[0].size(),
            std::string_view("Some document structure (bookmarks, comments, fields) could not be read: ").size());
}

// A small document with something in every section the routes must agree on.
Objects full_document() {
  // Page 3 carries a comment and a link inside the document, page 4 a link to the web. The label
  // rule counts in lower-case roman numerals from the first page, so the second page is "ii".
  Objects objects = testing::document_objects(
      {{3,
        "/Annots [<< /Subtype /Text /Rect [0 0 9 9] /NM (c) >> << /Subtype /Link /Rect [0 0 1 1] /Dest [4 0 R /Fit] "
        ">>]"},
       {4, "/Annots [<< /Subtype /Link /Rect [0 0 1 1] /A << /S /URI /URI (https://a.example/) >> >>]"}},
      "/Outlines << /First 10 0 R >> /PageLabels << /Nums [0 << /S /r >>] >>");
  objects[10] = "<< /Title (Start) /Dest [3 0 R /Fit] >>";
  // Nothing in the catalog refers to this object. It gives the document its title only when the
  // caller's trailer names it with "/Info 11 0 R".
  objects[11] = "<< /Title (Report) >>";
  return objects;
}

// Shared by the tests of both routes, so that the object layer and the fallback are held to the
// same report. A failed ASSERT here leaves this function alone; the calling test runs on.
void expect_full(const DocInfo& info) {
  EXPECT_EQ(info.title, "Report");
  ASSERT_EQ(info.pages.size(), 2u);
  EXPECT_EQ(info.pages[1].label, "ii");
  ASSERT_EQ(info.outline.size(), 1u);
  EXPECT_EQ(info.outline[0].title, "Start");
  // One entry, though the pages hold three annotations: the two links are listed under links and
  // not here.
  ASSERT_EQ(info.annotations.size(), 1u);
  ASSERT_EQ(info.links.size(), 2u);
  EXPECT_EQ(info.links[0].page, 0u);
  EXPECT_EQ(info.links[1].page, 1u);
  // Compared with an empty list rather than tested with empty(), so that a failure prints the
  // warnings.
  EXPECT_EQ(info.warnings, std::vector<std::string>{});
}

TEST(Inspect, TheObjectLayerReadsSoundFiles) {
  const cos::SharedBuffer bytes = testing::pdf_file(full_document(), "/Root 1 0 R /Info 11 0 R");
  auto first = inspect(bytes, std::nullopt);
  ASSERT_TRUE(first.has_value()) << first.error().display();
  expect_full(*first);
  EXPECT_EQ(first->pdf_version, "1.7");
  EXPECT_EQ(first->file_size, bytes->size());
  // Two inspections of one file give the same report.
  auto second = inspect(bytes, std::nullopt);
  ASSERT_TRUE(second.has_value());
  // Covers every field that the report's equality compares, so a result that depended on state
  // left by the first inspection would show here.
  EXPECT_EQ(*first, *second);
}

TEST(Inspect, ASummaryReadsEverythingButTheFontsAndTheLaterPageSizes) {
  Objects objects = full_document();
  // The last ">>" closes the page dictionary itself. The first one would lie inside /Annots, and
  // the resources would end up in an annotation.
  objects[3].insert(objects[3].rfind(">>"), " /Resources << /Font << /F1 12 0 R >> >> ");
  objects[12] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  const cos::SharedBuffer sound = testing::pdf_file(objects, "/Root 1 0 R /Info 11 0 R");
  std::string text(sound->begin(), sound->end());
  // Only the tail is replaced, so the objects keep their offsets. Offset 1 lies inside the header,
  // where no cross-reference table can start, and the object layer has to repair the file.
  text = text.substr(0, text.rfind("startxref\n")) + "startxref\n1\n%%EOF\n";
  // Through the object layer and, for the repaired copy, the fallback reader.
  for (const cos::SharedBuffer& bytes : {sound, text_bytes(text)}) {
    auto full = inspect(bytes, std::nullopt);
    // Receives what the summary keeps of its reading. Its type is hidden behind void, and the test
    // asks only that something was handed back.
    std::shared_ptr<const void> reading;
    auto summary = inspect(bytes, std::nullopt, Scope::Summary, &reading);
    ASSERT_TRUE(full.has_value() && summary.has_value());
    EXPECT_TRUE(reading);
    // Without a font in the full report, the empty font list of the summary would prove nothing.
    ASSERT_FALSE(full->fonts.empty());
    EXPECT_TRUE(summary->fonts.empty());
    // Fonts are an expected difference. Taking them out lets the rest of the two reports be
    // compared as a whole below.
    full->fonts.clear();
    // The object layer found the sound file's page tree sound, so the
    // interpreter did not walk it again: the first page alone is sized.
    ASSERT_EQ(full->pages.size(), 2u);
    // Compares pointers, not contents: true for the untouched file, false for the repaired copy,
    // whose summary must size both pages.
    if (bytes == sound) {
      EXPECT_EQ(summary->pages[1].width, 0);
      const std::string label = full->pages[1].label;
      // Brings the full report down to what the summary knows of a later page, its label and
      // otherwise default values. The comparison below then also proves that no other field of
      // that page was filled in.
      full->pages[1] = PageInfo();
      full->pages[1].label = label;
    }
    EXPECT_EQ(*summary, *full);
  }
}

TEST(Inspect, ASummaryTrustsOnlyAPageTreeEveryReaderWalksAlike) {
  // Each tree: the summary gives the full inspection's pages, labels and
  // first page; only the sound one spares the interpreter its walk (its
  // second page is then not sized).
  const auto with = [](std::map<std::uint32_t, std::string> changes) {
    Objects objects = testing::document_objects({{3, ""}, {4, ""}, {5, ""}}, "/PageLabels << /Nums [0 << /S /A >>] >>");
    // Replaces an object whole or adds a new one, so a changed page has to repeat its /Parent and
    // /MediaBox. Object 6 of the two-level trees is added this way.
    for (auto& [num, text] : changes) objects[num] = std::move(text);
    return testing::pdf_file(objects, "/Root 1 0 R");
  };
  // The first two pages under a node of their own that says `count`.
  const auto two_levels = [&](int count) {
    // The root's count stays right at 2 + 1 = 3 whatever `count` is, so an inner count of 1 is the
    // tree's sole flaw.
    return with({{2, "<< /Type /Pages /Kids [6 0 R 5 0 R] /Count 3 >>"},
                 {6, "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R 4 0 R] /Count " + std::to_string(count) + " >>"},
                 {3, "<< /Type /Page /Parent 6 0 R /MediaBox [0 0 612 792] >>"},
                 {4, "<< /Type /Page /Parent 6 0 R /MediaBox [0 0 612 792] >>"}});
  };
  const struct {
    const char* name;
    cos::SharedBuffer bytes;
    bool sound;
  } cases[] = {
      {"a flat tree", with({}), true},
      {"a tree of two levels", two_levels(2), true},
      {"an inner /Count that the tree does not bear out", two_levels(1), false},
      {"a root /Count too high", with({{2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 4 >>"}}), false},
      {"a /Parent elsewhere", with({{4, "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] >>"}}), false},
      {"a page without /Type", with({{4, "<< /Parent 2 0 R /MediaBox [0 0 400 500] >>"}}), false},
      {"a page listed twice", with({{2, "<< /Type /Pages /Kids [3 0 R 4 0 R 4 0 R] /Count 3 >>"}}), false},
      {"a root with a /Parent", with({{2, "<< /Type /Pages /Parent 1 0 R /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>"}}),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto full = inspect(c.bytes, std::nullopt);
    auto summary = inspect(c.bytes, std::nullopt, Scope::Summary);
    ASSERT_TRUE(full.has_value()) << full.error().display();
    ASSERT_TRUE(summary.has_value()) << summary.error().display();
    ASSERT_EQ(summary->pages.size(), full->pages.size());
    // The second page is read by index below.
    ASSERT_GE(full->pages.size(), 2u);
    for (std::size_t i = 0; i < full->pages.size(); ++i) EXPECT_EQ(summary->pages[i].label, full->pages[i].label);
    EXPECT_EQ(summary->pages[0], full->pages[0]);
    // Shows whether the interpreter sized the later pages. With a sound tree the summary's second
    // page has no size and differs from the full one; with any other tree the two must be equal.
    EXPECT_EQ(summary->pages[1] == full->pages[1], !c.sound);
    EXPECT_EQ(summary->warnings, full->warnings);
  }
}

// A damaged encrypted file whose tree lists its encryption dictionary as a
// page: the report shows the pages that the object layer lists, drawn from
// the rebuilt copy, in either scope.
TEST(Inspect, ARebuiltTreeShowsThePageListsPages) {
  // The render library's test file: the copy is that library's.
  const auto file =
      (std::filesystem::path(TAVREL_TEST_DATA_DIR) / "../../../render/tests/data/encryption-dictionary-as-page.pdf")
          .lexically_normal();
  // The object layer and the inspection below get the same bytes, so their page counts can be
  // compared.
  const cos::SharedBuffer bytes = cos::testing::read_file(file);
  ASSERT_FALSE(bytes->empty()) << file;
  auto doc = cos::Document::open_with_stream_limit(bytes, std::nullopt, cos::Document::kDefaultStreamLimit);
  ASSERT_TRUE(doc);
  // Taken from the object layer directly, independent of the inspection. The fixed 9 on the next
  // line makes sure that this yardstick has not itself moved.
  const std::size_t listed = model::pages(*doc).size();
  EXPECT_EQ(listed, 9u);
  for (Scope scope : {Scope::Full, Scope::Summary}) {
    auto info = inspect(bytes, std::nullopt, scope);
    ASSERT_TRUE(info.has_value()) << info.error().display();
    EXPECT_EQ(info->pages.size(), listed);
    EXPECT_TRUE(info->page_tree_rebuilt);
  }
}

// The real interpreter, counting the files it is asked to parse.
class CountingInterpreter final : public render::Interpreter {
 public:
  // Both ways of opening count before they pass the call on, so an attempt that fails is counted
  // too, and neither way can be used unnoticed.
  std::expected<std::shared_ptr<const render::Document>, ParseFailure> open(cos::SharedBuffer bytes,
                                                                            std::string_view password) const override {
    ++opened;
    return real_->open(std::move(bytes), password);
  }
  // Hands the number of walked pages on unchanged, so the real interpreter behaves as it would
  // without the counter.
  std::expected<std::shared_ptr<const render::Document>, ParseFailure> open_walked(cos::SharedBuffer bytes,
                                                                                   std::string_view password,
                                                                                   std::size_t walked) const override {
    ++opened;
    return real_->open_walked(std::move(bytes), password, walked);
  }
  // Mutable because both open methods are const and the test below resets the count on a const
  // object between two inspections.
  mutable int opened = 0;

 private:
  std::shared_ptr<const render::Interpreter> real_ = render::pdf_interpreter();
};

TEST(Inspect, ALargeSoundFileAsksTheInterpreterOnlyWhereTheFileLeavesDoubt) {
  // A sound tree of two pages under a root node, among enough other objects
  // to make the document large; the first page's values are its own or
  // inherited from the root. Every case must give the interpreter's version
  // and page sizes (the first page's alone in a summary), and the summary
  // the full inspection's warnings.
  const auto file = [](std::string header, std::string catalog, std::string root, std::string page,
                       bool unreadable_annotation = false, bool large = true) {
    cos::testing::TestFile f(header + "\n");
    f.object(1, "<< /Type /Catalog /Pages 2 0 R " + catalog + " >>");
    f.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 " + root + " >>");
    f.object(3, "<< /Type /Page /Parent 2 0 R " + page + (unreadable_annotation ? " /Annots [9 0 R]" : "") + " >>");
    f.object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
    // Objects 5 to 7 are targets for the cases that give a value through a reference. Object 8 is
    // left out on purpose: "/MediaBox 8 0 R" is the case of a missing box.
    f.object(5, "[0 0 595.276 841.89]");
    f.object(6, "/1.6");
    f.object(7, "90");
    // Object 9's entry points into object 1: it cannot be read.
    if (unreadable_annotation) f.entry(9, cos::XrefEntry::in_use(9, 0));
    // A large file gets kPrefetchFrom filler objects from number 10 on, so it reaches that
    // threshold whatever its value is. A small one stops at 10, and /Size still covers object 9.
    const std::uint32_t end = large ? 10 + static_cast<std::uint32_t>(structure::kPrefetchFrom) : 10;
    // The fillers refer to nothing and nothing refers to them; they count towards the size without
    // changing the report.
    for (std::uint32_t num = 10; num < end; ++num) f.object(num, "[" + std::to_string(num) + "]");
    f.xref_table("/Size " + std::to_string(end) + " /Root 1 0 R");
    return f.buffer();
  };
  // Hides the box() helper of the render tests within this test; here it is the text of a page
  // entry.
  const std::string box = "/MediaBox [0 0 612 792]";
  const struct {
    const char* name;
    cos::SharedBuffer bytes;
    // For doubtful files this is the interpreter's own reading: over a 1.4 header the name /1.x
    // gives "1.0", while the string (1.6) is passed over and leaves "1.4".
    std::string version;
    // Whether the inspection has to ask the interpreter. An absent or empty media box leaves no
    // doubt and does without it; a malformed value, a damaged annotation or a small document does
    // not.
    bool interpreter;
  } cases[] = {
      {"the page's own box", file("%PDF-1.7", "", "", box), "1.7", false},
      {"a catalog /Version over the header", file("%PDF-1.4", "/Version /1.6", "", box), "1.6", false},
      {"a /Version through a reference", file("%PDF-1.4", "/Version 6 0 R", "", box), "1.6", false},
      {"a version 2.0 header", file("%PDF-2.0", "", "", box), "2.0", false},
      {"boxes, turn and unit inherited and its own",
       file("%PDF-1.7", "", "/MediaBox [10 20 300.5 400] /CropBox [200 200 0 0] /Rotate -90", "/UserUnit 2"), "1.7",
       false},
      {"a box and a turn through references", file("%PDF-1.7", "", "/Rotate 7 0 R", "/MediaBox 5 0 R"), "1.7", false},
      {"no media box anywhere", file("%PDF-1.7", "", "", ""), "1.7", false},
      {"an empty media box", file("%PDF-1.7", "", "", "/MediaBox [5 5 5 5]"), "1.7", false},
      {"a /Version that is not d.d", file("%PDF-1.4", "/Version /1.x", "", box), "1.0", true},
      {"a /Version as a string", file("%PDF-1.4", "/Version (1.6)", "", box), "1.4", true},
      {"no header at the start", file("% PDF-1.4", "", "", box), "1.7", true},
      {"a turn by a real", file("%PDF-1.7", "", "", box + " /Rotate 45.5"), "1.7", true},
      {"a box of three numbers", file("%PDF-1.7", "", "", "/MediaBox [0 0 612]"), "1.7", true},
      {"a box of names", file("%PDF-1.7", "", "", "/MediaBox [/a /b /c /d]"), "1.7", true},
      {"a box that is missing", file("%PDF-1.7", "", "", "/MediaBox 8 0 R"), "1.7", true},
      {"a unit that is no number", file("%PDF-1.7", "", "", box + " /UserUnit /Two"), "1.7", true},
      {"a walk that meets damage", file("%PDF-1.7", "", "", box, true), "1.7", true},
      {"a small document", file("%PDF-1.7", "", "", box, false, false), "1.7", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The yardstick for version and sizes. It is opened through a separate interpreter, so it does
    // not add to the count checked below.
    auto parsed = render::pdf_interpreter()->open(c.bytes, "");
    ASSERT_TRUE(parsed.has_value());
    const render::Document& pdf = **parsed;
    const CountingInterpreter interpreter;
    auto full = inspect(c.bytes, std::nullopt, interpreter);
    ASSERT_TRUE(full.has_value()) << full.error().display();
    // Exactly one call, not at least one: a doubtful file must not be parsed twice.
    EXPECT_EQ(interpreter.opened, c.interpreter ? 1 : 0);
    EXPECT_EQ(full->pdf_version, std::to_string(pdf.version().major) + "." + std::to_string(pdf.version().minor));
    ASSERT_EQ(full->pages.size(), 2u);
    // Builds the expected page from the interpreter's geometry. Sizes worked out without the
    // interpreter must therefore equal its own, also for the crop box with reversed corners and
    // the turn of -90.
    for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(full->pages[i], page_info(i, pdf.page(i))) << "page " << i + 1;
    interpreter.opened = 0;
    auto summary = inspect(c.bytes, std::nullopt, interpreter, Scope::Summary);
    ASSERT_TRUE(summary.has_value()) << summary.error().display();
    EXPECT_EQ(interpreter.opened, c.interpreter ? 1 : 0);
    // The full report was compared with the interpreter, this one with the literal in the table.
    // Together they catch the case where the interpreter's own answer changes.
    EXPECT_EQ(summary->pdf_version, c.version);
    EXPECT_EQ(summary->pdf_version, full->pdf_version);
    ASSERT_EQ(summary->pages.size(), 2u);
    EXPECT_EQ(summary->pages[0], full->pages[0]);
    // Just the label, since a summary may leave the second page without a size.
    EXPECT_EQ(summary->pages[1].label, "2");
    EXPECT_EQ(summary->warnings, full->warnings);
    EXPECT_EQ(summary->links, full->links);
  }
}

TEST(Inspect, RepairedFilesAndUncountedPagesAreReadByTheFallback) {
  // A startxref that points nowhere: the object layer repairs the file, so
  // the fallback reads it, without a warning.
  const cos::SharedBuffer sound = testing::pdf_file(full_document(), "/Root 1 0 R /Info 11 0 R");
  std::string text(sound->begin(), sound->end());
  const std::size_t at = text.rfind("startxref\n");
  // Without the marker, substr would keep the whole text and the file would not be damaged as
  // intended.
  ASSERT_NE(at, std::string::npos);
  text = text.substr(0, at) + "startxref\n1\n%%EOF\n";
  const cos::SharedBuffer damaged = text_bytes(text);
  // Confirms that the object layer opens the file and notes a repair. Otherwise the test could
  // pass by the ordinary route and say nothing about the fallback.
  auto doc = cos::Document::open(damaged);
  ASSERT_TRUE(doc.has_value());
  ASSERT_FALSE(doc->repair_notes().empty());
  auto info = inspect(damaged, std::nullopt);
  ASSERT_TRUE(info.has_value()) << info.error().display();
  expect_full(*info);

  // A page given directly inside /Kids: the interpreter counts it, the view
  // does not.
  Objects objects = full_document();
  // The third page has no object number of its own. The count of 3 includes it, so the count is
  // not what sets the interpreter and the view apart.
  objects[2] =
      "<< /Type /Pages /Kids [3 0 R 4 0 R << /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>] /Count 3 >>";
  auto direct = inspect(testing::pdf_file(objects, "/Root 1 0 R /Info 11 0 R"), std::nullopt);
  ASSERT_TRUE(direct.has_value()) << direct.error().display();
  ASSERT_EQ(direct->pages.size(), 3u);
  // The width can come from the direct page's own box alone, as the other two pages are 612 wide.
  EXPECT_EQ(direct->pages[2].width, 100);
  EXPECT_EQ(direct->title, "Report");
  // The page that the view does not count must not cost the others their labels, nor the document
  // its title.
  EXPECT_EQ(direct->pages[1].label, "ii");
  EXPECT_EQ(direct->warnings, std::vector<std::string>{});
}

TEST(Inspect, EncryptedFilesNeedTheirPassword) {
  const auto path = std::filesystem::path(TAVREL_CORPUS_DIR) / "qpdf" / "enc-R3,V2,U=view,O=master.pdf";
  // The corpus is optional: without the file the test is skipped, not failed.
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no corpus";
  const cos::SharedBuffer bytes = cos::testing::read_file(path);
  // No password and a wrong one are told apart here with the real interpreter, as the scripted
  // cases did at the top.
  EXPECT_EQ(inspect(bytes, std::nullopt).error(), OpenError::password_required());
  EXPECT_EQ(inspect(bytes, "wrong").error(), OpenError::wrong_password());
  auto info = inspect(bytes, "view");
  ASSERT_TRUE(info.has_value()) << info.error().display();
  EXPECT_TRUE(info->encrypted);
  EXPECT_FALSE(info->pages.empty());
  // With the right password the structure has to be readable as well; a failure to decrypt it
  // would otherwise surface as a warning beside a good page list.
  EXPECT_EQ(info->warnings, std::vector<std::string>{});
}

}  // namespace
}  // namespace tavrel::inspect
