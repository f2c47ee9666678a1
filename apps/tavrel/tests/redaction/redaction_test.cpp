// The redaction tools: the look every mark takes and its controls' rules,
// screen points into page space, Find text and redact over generated files,
// Mark Page Range, Remove hidden information, the dialogs' buttons on the
// harness, and the confirmations' statuses.
#include <gtest/gtest.h>

#include <cmath>
#include <ranges>
#include <string>
#include <utility>
#include <vector>

#include "canvas/area/requests.h"
#include "canvas/view/page_xform.h"
#include "dialogs/result_apply.h"
#include "engine/comments.h"
#include "files/files.h"
#include "recording_app.h"
#include "redaction/redaction.h"

namespace tavrel::desktop {
namespace {

using testing::open_tab;
using Kind = Dialog::Kind;
using redact_ui::RedactPrefs;
using redact_ui::Rgb;
using redact_ui::SearchDraft;
using redact_ui::SearchMode;

// A PDF whose pages are given as content streams (empty: no contents), in
// Helvetica, each page's own extra entries (such as "/Rotate 90") beside.
cos::SharedBuffer pages_pdf(const std::vector<std::string>& contents, const std::vector<std::string>& extra = {}) {
  const std::size_t n = contents.size();
  // The body at position k becomes object k + 1, so the catalog is object 1, the font object 3.
  // Slot 1, the page tree, stays empty here because its /Kids list is known once the loop has
  // numbered the pages.
  std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R >>", "",
                                  "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"};
  std::string kids;
  for (std::size_t i = 0; i < n; ++i) {
    // Each page takes two object numbers, itself and then its contents: with two pages, the pages
    // are objects 4 and 6 and their streams 5 and 7. The two push_back calls below must stay in
    // this order, or /Contents points at the wrong object.
    const std::size_t page = 4 + 2 * i;
    kids += std::to_string(page) + " 0 R ";
    // `extra` may be shorter than `contents`: pages past its end get no entries of their own.
    bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(page + 1) +
                     " 0 R /Resources << /Font << /F1 3 0 R >> >> " + (i < extra.size() ? extra[i] : "") + " >>");
    bodies.push_back(engine::testing::stream_body("", contents[i]));
  }
  bodies[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>";
  return engine::testing::pdf_of(bodies, "/Root 1 0 R");
}

// Lines of text from the top of the page, 20 points apart.
std::string lines(const std::vector<std::string>& text) {
  // TL sets the 20-point step that each T* then moves down by. The text goes between the
  // parentheses as it is, so callers must pass none with a backslash or an unbalanced parenthesis.
  std::string s = "BT /F1 11 Tf 72 700 Td 20 TL";
  for (const std::string& line : text) s += " (" + line + ") Tj T*";
  return s + " ET";
}

// Needs an active tab, which open_tab() provides; the tests that read through it or doc_of() open
// one first.
DocView& view_of(TavrelApp& app) { return app.tabs[*app.active]; }
const engine::Document& doc_of(TavrelApp& app) { return *app.session.get(view_of(app).doc_id); }

// The annotation travels in the edit as a std::any. The reference returned is into the edit's own
// data, so the edit must outlive it: a named edit, or a temporary used up within one expression.
const annot::NewAnnotation& made(const engine::Edit& edit) {
  const auto* add = edit.as<engine::Edit::AddAnnotation>();
  if (add == nullptr) throw std::runtime_error("not an added annotation");
  return *std::any_cast<annot::NewAnnotation>(&add->annotation);
}
// std::get throws when the annotation has another shape, so a wrong kind of mark ends the test
// instead of being read as a redaction.
const annot::Shape::Redact& shape(const engine::Edit& edit) {
  return std::get<annot::Shape::Redact>(made(edit).shape.value);
}

// --- The look of a mark ---

TEST(RedactPrefs, DefaultsAndTheControlsRules) {
  // The expectations that follow pin the look a mark gets when nobody has touched the controls:
  // black fill, red outline, centred overlay style, and no overlay text.
  RedactPrefs prefs;
  const engine::Edit edit = prefs.mark(2, {annot::Quad{1, 2, 3, 2, 1, 0, 3, 0}}, "Ann");
  const annot::NewAnnotation& a = made(edit);
  EXPECT_EQ(a.page, 2u);
  EXPECT_EQ(a.fill, (Rgb{0, 0, 0}));
  EXPECT_EQ(a.color, (Rgb{0.89, 0.13, 0.13}));
  EXPECT_EQ(a.opacity, 1);
  EXPECT_EQ(a.width, 1);
  EXPECT_EQ(a.author, "Ann");
  EXPECT_TRUE(a.contents.empty());
  const annot::Shape::Redact& s = shape(edit);
  EXPECT_EQ(s.overlay_text, "");
  EXPECT_EQ(s.font_size, 0) << "auto-size";
  EXPECT_EQ(s.text_color, (Rgb{1, 0, 0}));
  EXPECT_EQ(s.align, 1);
  EXPECT_EQ(s.font, annot::RedactFont::Helvetica);
  EXPECT_FALSE(s.repeat);
  EXPECT_EQ(s.quads.size(), 1u);

  // Codes: none ticked gives nothing; set order, not tick order.
  prefs.overlay = true;
  // Both switches are needed for codes to reach the mark: `overlay` turns the text on and
  // `use_code` picks the ticked codes over the custom text.
  prefs.use_code = true;
  EXPECT_EQ(prefs.overlay_text(), "");
  prefs.toggle_code("(b)(6)");
  prefs.toggle_code("(b)(1)(A)");
  // The list itself keeps the order of ticking; overlay_text() puts the codes in the order of the
  // set when it builds the text.
  EXPECT_EQ(prefs.codes, (std::vector<std::string>{"(b)(6)", "(b)(1)(A)"}));
  EXPECT_EQ(prefs.overlay_text(), "(b)(1)(A), (b)(6)");
  EXPECT_EQ(shape(prefs.mark(0, {}, "")).overlay_text, "(b)(1)(A), (b)(6)");
  // A second toggle of the same code takes its tick away.
  prefs.toggle_code("(b)(6)");
  EXPECT_EQ(prefs.overlay_text(), "(b)(1)(A)");
  // The same set again keeps the ticks; another clears them.
  prefs.choose_code_set(redact::CodeSet::builtin()[0]);
  EXPECT_EQ(prefs.codes.size(), 1u);
  // Ticks belong to one set: codes left over from the set before would name entries the new set
  // may not have.
  prefs.choose_code_set(redact::CodeSet::builtin()[1]);
  EXPECT_EQ(prefs.code_set.id, "privacy-act");
  EXPECT_TRUE(prefs.codes.empty());
  // A custom text is used as typed; the overlay off writes nothing.
  prefs.use_code = false;
  prefs.custom_text = " Withheld ";
  EXPECT_EQ(prefs.overlay_text(), " Withheld ");
  // The switch wins over the content: the custom text is still stored, but it is not written.
  prefs.overlay = false;
  EXPECT_EQ(prefs.overlay_text(), "");

  // Auto-size off starts at 10 and holds 2 to 144.
  prefs.set_auto_size(false);
  EXPECT_EQ(prefs.style.font_size, 10);
  // The sizes are asked in turn on the same prefs. NaN comes after 36 and gives 10, so a value
  // that is no number falls back to the starting size and does not keep the last one.
  for (const auto& [asked, held] : {std::pair{1.0, 2.0}, {500.0, 144.0}, {36.0, 36.0}, {NAN, 10.0}}) {
    prefs.set_font_size(asked);
    EXPECT_EQ(prefs.style.font_size, held) << asked;
  }
  prefs.set_auto_size(true);
  EXPECT_EQ(prefs.style.font_size, 0);

  // "No colour" off again is black, not the colour picked before.
  prefs.fill = Rgb{0, 0.47, 0.84};
  // No colour is an empty `fill`, and the picked blue is dropped with it; that is why switching it
  // off has nothing but the default black to return to.
  prefs.set_no_colour(true);
  EXPECT_FALSE(prefs.fill);
  EXPECT_FALSE(made(prefs.mark(0, {}, "")).fill);
  prefs.set_no_colour(false);
  EXPECT_EQ(prefs.fill, (Rgb{0, 0, 0}));
}

// A screen point through the view's and the page's rotations into user
// space: the page's crop box is 100 × 200 at (10, 20), shown 100 × 200 (or
// turned) in a square of 200 points from (0, 0).
TEST(RedactPrefs, ScreenPointsTurnIntoPageSpaceThroughBothRotations) {
  struct Case {
    std::uint16_t view;
    std::uint16_t page;
    ui::Vec2 point;
    UserPoint user;
  };
  // Most cases follow the crop box's upper left corner, (10, 220) in user space, to where the
  // rotations put it on the screen: a quarter turn of either the view or the page moves it to the
  // upper right, (200, 0). A view of 90 on a page of 270 adds up to a full turn, so the corner is
  // back at (0, 0).
  const Case cases[] = {
      {0, 0, {0, 0}, {10, 220}},       {0, 0, {200, 200}, {110, 20}}, {90, 0, {200, 0}, {10, 220}},
      {180, 0, {200, 200}, {10, 220}}, {270, 0, {0, 200}, {10, 220}}, {0, 90, {200, 0}, {10, 220}},
      {0, 270, {0, 200}, {10, 220}},   {90, 270, {0, 0}, {10, 220}},  {90, 270, {200, 200}, {110, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "view " << c.view << " page " << c.page);
    engine::PageInfo info;
    info.crop_box = {10, 20, 110, 220};
    info.rotation = c.page;
    // The page's width and height are given as shown, after its own rotation, so a quarter turn
    // swaps the crop box's 100 and 200. The view's rotation is not in them; it goes to PageXform
    // separately.
    const bool turned = c.page == 90 || c.page == 270;
    info.width = turned ? 200 : 100;
    info.height = turned ? 100 : 200;
    const std::vector<engine::PageInfo> pages{info};
    // The screen square is the same for every case, so the two axes scale differently: unturned,
    // 200 screen points across cover 100 units of the page, and 200 down cover 200.
    const PageXform x{{{0, 0}, {200, 200}}, {info.width, info.height}, c.view};
    const UserPoint p = crop::to_user(x, pages, 0, c.point);
    EXPECT_NEAR(p[0], c.user[0], 1e-3);
    EXPECT_NEAR(p[1], c.user[1], 1e-3);
  }
  // A screen rectangle without width divides by 0.001.
  engine::PageInfo info;
  info.crop_box = {0, 0, 100, 100};
  info.width = 100;
  info.height = 100;
  const std::vector<engine::PageInfo> pages{info};
  // The point lies 0.001 right of a rectangle with no width, which gives the full width, 100. The
  // tolerance is wide because a float near 5 has steps of about 0.0000005, enough to shift the
  // quotient by some 0.02 of those 100 units.
  const UserPoint p = crop::to_user(PageXform{{{5, 0}, {5, 100}}, {100, 100}, 0}, pages, 0, {5.001f, 50});
  EXPECT_NEAR(p[0], 100, 0.5) << "(0.001 / 0.001) of the width";
  EXPECT_NEAR(p[1], 50, 1e-3);
}

// --- Find text and redact ---

struct Search {
  // One document in an application of its own, so a run's marks and undo steps cannot mix with
  // another case's.
  testing::RecordingApp app;
  engine::DocId doc;
  explicit Search(cos::SharedBuffer bytes) { doc = app.tabs[open_tab(app, "s.pdf", std::move(bytes))].doc_id; }
  SearchDraft& draft() { return *app.redact_search; }
  void run() { redact_ui::run_search(app.room(), "Ann"); }
  const engine::Document& document() { return *app.session.get(doc); }
  // The pointers are into the document's own annotation list, which runs and undo change: call
  // this again after either, and do not keep an earlier result.
  std::vector<const inspect::Annotation*> marks() {
    std::vector<const inspect::Annotation*> out;
    for (const inspect::Annotation& a : document().info.annotations) {
      if (a.subtype == "Redact") out.push_back(&a);
    }
    return out;
  }
};

// Each case runs one search through the application and checks three things that must agree: the
// count kept in the draft, the marks in the document and the undo history.
TEST(RedactSearch, TermsListsAndPatternsMarkEveryHitInOneStep) {
  const auto jane = pages_pdf(
      {lines({"Jane Doe wrote to JANE DOE", "and jane doe replied"}), lines({"Call Jane"}), lines({"Doe at noon"})});
  struct Case {
    std::string name;
    cos::SharedBuffer bytes;
    SearchMode mode;
    std::string query;
    std::string words;
    std::uint8_t pattern;
    std::size_t marks;
    std::vector<std::size_t> quads;  // per mark, when given
  };
  // The phrase cases find 3 in `jane`: two on the first line and one on the second; "Call Jane"
  // and "Doe at noon" are on separate pages and do not join. The list case finds 5: "doe" counts
  // once as a term and hits four times, three on the first page and one on the last, and "wrote"
  // hits once.
  const Case cases[] = {
      {"a phrase, whatever its case", jane, SearchMode::Single, "Jane Doe", "", 0, 3, {1, 1, 1}},
      {"spaces around and between", jane, SearchMode::Single, "  jane   DOE ", "", 0, 3, {}},
      {"spaces only", jane, SearchMode::Single, "   ", "", 0, 0, {}},
      {"over two lines: two quadrilaterals",
       pages_pdf({lines({"Please call Jane", "Doe today"})}),
       SearchMode::Single,
       "jane doe",
       "",
       0,
       1,
       {2}},
      {"a list with repeats and blanks", jane, SearchMode::Multiple, "", "doe\n\n  doe \nwrote\n", 0, 5, {}},
      {"an entry inside another: both marked",
       pages_pdf({lines({"Jane Doe"})}),
       SearchMode::Multiple,
       "",
       "Jane\nJane Doe",
       0,
       2,
       {}},
      {"an e-mail address",
       pages_pdf({lines({"Write to jane.doe@example.com or call"})}),
       SearchMode::Patterns,
       "",
       "",
       1,
       1,
       {1}},
      {"a phone number over a line break",
       pages_pdf({lines({"Call 555 123", "4567 today"})}),
       SearchMode::Patterns,
       "",
       "",
       0,
       1,
       {2}},
      {"a page of an image only",
       pages_pdf({"q 10 0 0 10 0 0 cm BI /W 1 /H 1 /CS /G /BPC 8 ID \x80 EI Q"}),
       SearchMode::Single,
       "Jane",
       "",
       0,
       0,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Search s(c.bytes);
    s.draft().mode = c.mode;
    s.draft().query = c.query;
    s.draft().words = c.words;
    s.draft().pattern = c.pattern;
    s.run();
    EXPECT_EQ(s.draft().last_count, c.marks);
    const auto marks = s.marks();
    // This must stop the case on a mismatch, since the next loop indexes `marks` by the expected
    // quadrilaterals.
    ASSERT_EQ(marks.size(), c.marks);
    for (std::size_t i = 0; i < c.quads.size(); ++i) EXPECT_EQ(marks[i]->quads.size(), c.quads[i]) << i;
    const auto& undo = s.document().editor->undo;
    // A search without hits must not leave an empty undo step. The exact "No matches." also shows
    // that the page holding just an image counts as searched, as no page count follows it.
    if (c.marks == 0) {
      EXPECT_TRUE(undo.empty());
      EXPECT_EQ(redact_ui::result_line(s.draft()), "No matches.");
    } else {
      ASSERT_EQ(undo.size(), 1u) << "one step";
      EXPECT_EQ(undo.back().label, "Mark for redaction");
      EXPECT_EQ(redact_ui::result_line(s.draft()), std::to_string(c.marks) + " match(es) marked for redaction.");
      for (const inspect::Annotation* m : marks) EXPECT_EQ(m->author, "Ann");
    }
  }
}

TEST(RedactSearch, MarksFollowPageOrderAndUndoTakesThemAllAway) {
  Search s(pages_pdf({lines({"Doe"}), lines({"Jane Doe, Jane"})}));
  s.draft().mode = SearchMode::Multiple;
  s.draft().words = "Jane\nDoe";
  // search() hands back the edits and leaves the document alone: the first run further down still
  // ends with 4 marks, not 8.
  const redact_ui::SearchResult found =
      redact_ui::search(s.document().bytes, std::nullopt, s.document().info.pages, s.draft(), RedactPrefs{}, "Ann");
  ASSERT_EQ(found.marks.size(), 4u);
  // Page by page, then term by term, then in page order.
  const std::vector<std::size_t> pages{0, 1, 1, 1};
  for (std::size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(made(found.marks[i]).page, pages[i]) << i;
  // Marks 1 and 2 are the two hits of "Jane", and "Doe", which lies between them on the page,
  // comes last because it is the second term. Element 0 of a quadrilateral is the x of its first
  // corner.
  EXPECT_LT(shape(found.marks[1]).quads[0][0], shape(found.marks[2]).quads[0][0]) << "the first Jane first";

  // A long document is searched on workers: the marks still come in page
  // order.
  std::vector<std::string> many;
  // Every third page holds two hits: 10 pages with two and 20 with one make the 40 expected. The
  // draft's other term, "Doe", is on none of them.
  for (int i = 0; i < 30; ++i) many.push_back(lines({i % 3 == 0 ? "Jane and Jane" : "Jane"}));
  Search long_one(pages_pdf(many));
  const redact_ui::SearchResult all = redact_ui::search(long_one.document().bytes, std::nullopt,
                                                        long_one.document().info.pages, s.draft(), RedactPrefs{}, "");
  ASSERT_EQ(all.marks.size(), 40u);
  std::vector<std::size_t> order;
  for (const engine::Edit& e : all.marks) order.push_back(made(e).page);
  EXPECT_TRUE(std::ranges::is_sorted(order));
  EXPECT_EQ(order.back(), 29u);

  // Each run is a step of its own, so the one undo after two runs takes away the second run's 4
  // marks and leaves the first run's.
  s.run();
  EXPECT_EQ(s.marks().size(), 4u);
  s.run();
  EXPECT_EQ(s.marks().size(), 8u) << "a second run marks the same text again";
  ASSERT_TRUE(s.app.session.undo(s.doc));
  EXPECT_EQ(s.marks().size(), 4u);
}

TEST(RedactSearch, ListsAreCappedAndUnreadablePagesAreCounted) {
  // 1,200 distinct lines: the count and the search stop at 1,000.
  std::string words;
  // The closing "x" keeps a word from being the start of a longer one, as "w100" would be of
  // "w1000". Counting from w0x, w999x is the 1,000th word and the last one searched for.
  for (int i = 0; i < 1200; ++i) words += "w" + std::to_string(i) + "x\n";
  EXPECT_EQ(redact_ui::word_count(words), 1000u);
  Search s(pages_pdf({lines({"w999x w1000x"})}));
  s.draft().mode = SearchMode::Multiple;
  s.draft().words = words;
  s.run();
  EXPECT_EQ(s.draft().last_count, 1u) << "w1000x is past the first 1,000";

  // A page the renderer cannot give (the list runs past the file's pages)
  // is counted; the others are still searched.
  const auto bytes = pages_pdf({lines({"Jane"})});
  // The list grows to three pages while the file has one, so pages 2 and 3 cannot be rendered and
  // `unsearched` must be 2.
  std::vector<engine::PageInfo> pages = s.app.session.get(s.doc)->info.pages;
  pages.push_back(pages.back());
  pages.push_back(pages.back());
  SearchDraft draft;
  draft.query = "jane";
  const redact_ui::SearchResult found = redact_ui::search(bytes, std::nullopt, pages, draft, RedactPrefs{}, "");
  EXPECT_EQ(found.marks.size(), 1u);
  EXPECT_EQ(found.unsearched, 2u);

  // The count has to be set: an unset one means that no search has run yet, and the line would be
  // empty whatever `last_unsearched` says.
  draft.last_count = 0;
  for (const auto& [unsearched, line] : {std::pair<std::size_t, std::string>{0, "No matches."},
                                         {1, "No matches. 1 page couldn't be searched."},
                                         {2, "No matches. 2 pages couldn't be searched."}}) {
    draft.last_unsearched = unsearched;
    EXPECT_EQ(redact_ui::result_line(draft), line);
  }
  draft.last_count.reset();
  EXPECT_EQ(redact_ui::result_line(draft), "") << "before the first search";
}

// A word list read from a file is bounded and never trusted.
TEST(RedactSearch, HostileWordListsAreReadBounded) {
  testing::RecordingApp app;
  std::string hostile = "\xff\xfe\x00zz\n";
  // The lone \xc3 and the pair \xe2\x82 are UTF-8 sequences broken off before their last byte. The
  // zero bytes are built with a count, because a string literal would end at the first of them.
  hostile += std::string(5000, 'a') + "\n\xc3\n\xe2\x82\n" + std::string(3, '\0') + "\r\nlast";
  // The list goes in through the request an opened word-list file makes, and call() has handled it
  // on return, so the draft can be checked at once.
  const auto read = [&](std::string bytes) {
    asks::WordList list{NamedFile{"w.txt", std::make_shared<const cos::Buffer>(bytes.begin(), bytes.end())}};
    app.requests.call(std::move(list));
  };
  read(hostile);
  EXPECT_EQ(app.redact_search->mode, SearchMode::Multiple);
  for (std::string_view line : std::views::split(std::string_view(app.redact_search->words), '\n') |
                                   std::views::transform([](auto r) { return std::string_view(r.begin(), r.end()); })) {
    // A UTF-8 character takes at most 4 bytes, so 256 characters fit in 1,024 bytes; the line of
    // 5,000 letters is the one that has to be cut.
    EXPECT_LE(line.size(), 4u * 256) << "cut to 256 characters";
  }
  // Over the limit: refused, nothing changes.
  const std::string before = app.redact_search->words;
  // One byte over the limit is the smallest size that must be refused. `before` is a copy, so a
  // draft overwritten by mistake would show.
  read(std::string(kMaxWordListBytes + 1, 'x'));
  EXPECT_EQ(app.redact_search->words, before);
  ASSERT_TRUE(app.status);
  EXPECT_EQ(*app.status, "w.txt is too large for a word list (at most 1 MB).");
}

// --- Mark Page Range and hidden information ---

TEST(RedactPages, RangesMarkCropBoxesAsOneStepOrOneMark) {
  std::vector<std::string> contents(10, "");
  std::vector<std::string> extra(10, "/CropBox [10 20 300 400]");
  // This page gives its crop box with the corners swapped and is turned, yet must get the same
  // quadrilateral as the others: the box is put in order and the rotation is left out.
  extra[3] = "/CropBox [300 400 10 20] /Rotate 90";
  struct Case {
    redact_ui::PageRangeDraft draft;
    std::size_t current;
    std::vector<std::size_t> pages;
    std::string step;
  };
  // The draft counts pages from 1 and the marks from 0, so 3 to 5 marks pages 2, 3 and 4. With the
  // flag set the range is ignored for the current page. An end past the document is cut to the
  // last page (9 to 40 marks 8 and 9), but a range that starts past it, 12 to 14, marks nothing
  // and leaves no undo step. The step's name depends on how many marks were made, not on how the
  // range was given.
  const Case cases[] = {
      {{false, 3, 5}, 0, {2, 3, 4}, "Mark pages for redaction"},
      {{false, 4, 4}, 0, {3}, "Add redaction mark"},
      {{true, 3, 5}, 6, {6}, "Add redaction mark"},
      {{false, 9, 40}, 0, {8, 9}, "Mark pages for redaction"},
      {{false, 0, 1}, 0, {0}, "Add redaction mark"},
      {{false, 12, 14}, 0, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.draft.from << " to " << c.draft.to);
    testing::RecordingApp app;
    open_tab(app, "ten.pdf", pages_pdf(contents, extra));
    view_of(app).page = c.current;
    app.redact_drafts->pages = c.draft;
    redact_ui::redact_pages(app.room(), "Ann");
    const engine::Document& doc = doc_of(app);
    std::vector<std::size_t> marked;
    for (const inspect::Annotation& a : doc.info.annotations) {
      if (a.subtype != "Redact") continue;
      marked.push_back(a.page);
      ASSERT_EQ(a.quads.size(), 1u);
      // The crop box, unturned, corners upper left to lower right.
      EXPECT_EQ(a.quads[0], (std::array<float, 8>{10, 400, 300, 400, 10, 20, 300, 20})) << a.page;
    }
    EXPECT_EQ(marked, c.pages);
    const auto& undo = doc.editor->undo;
    EXPECT_EQ(undo.size(), c.pages.empty() ? 0u : 1u);
    if (!undo.empty()) {
      EXPECT_EQ(undo.back().label, c.step);
    }
  }
}

// The page count, "to" following "from", and which buttons may be pressed.
struct Dialogs : testing::AppFrames<testing::RecordingApp> {
  // The frames must follow the change: labels and buttons are looked up in the last frame drawn,
  // which would still be the one before the dialog.
  void show(Dialog d) {
    app.dialog = d;
    frames();
  }
  const ui::AccessNode* checkbox(std::string_view label) const { return testing::widget(h, label, ui::Role::CheckBox); }
};

// The checks build on each other: the first document has no marks and disables Apply, the second
// has marks and hidden items and enables both dialogs' buttons.
TEST(RedactDialogs, TheButtonsFollowWhatTheDocumentHolds) {
  Dialogs w;
  open_tab(w.app, "twelve.pdf", engine::testing::make_pdf(12));
  w.app.redact_drafts->pages = {false, 5, 5};
  w.show(Dialog{Kind::RedactPages});
  EXPECT_TRUE(w.shows("of 12"));
  w.act("Pages from", ui::AccessAction::SetValue, 7);
  EXPECT_EQ(w.app.redact_drafts->pages.from, 7u);
  EXPECT_EQ(w.app.redact_drafts->pages.to, 7u) << "to follows from in the same frame";

  // Apply: the sentence by count, and nothing to press at 0.
  EXPECT_EQ(redact_ui::apply_sentence(1).substr(0, 42), "You are about to apply 1 redaction mark. T");
  for (const std::size_t n : {0, 2}) {
    EXPECT_TRUE(redact_ui::apply_sentence(n).starts_with("You are about to apply " + std::to_string(n) +
                                                         " redaction marks. Text, images"));
  }
  w.show(Dialog{Kind::RedactApply});
  EXPECT_NE(w.node(redact_ui::apply_sentence(0)), nullptr);
  EXPECT_FALSE(w.enabled("Apply"));
  EXPECT_TRUE(w.enabled("Cancel"));

  // Remove hidden information over the marked file: kinds found nothing
  // show "None found" and cannot be ticked; nothing ticked, no Remove.
  testing::RecordingApp& app = w.app;
  open_tab(app, "marked.pdf", engine::testing::marked_pdf());
  w.show(Dialog{Kind::RedactApply});
  EXPECT_TRUE(w.enabled("Apply"));
  // Unlike show(), this opens the dialog by the program's own way, which also fills the rows with
  // what the document holds; the frames are run after it so that the rows are drawn.
  redact_ui::open_remove_hidden(app.room());
  ASSERT_TRUE(app.dialog && app.dialog->kind == Kind::RemoveHidden);
  w.frames();
  // A reference, so the ticks changed by the clicks below are seen through it.
  const auto& rows = app.redact_drafts->hidden;
  ASSERT_EQ(rows.size(), 9u);
  EXPECT_EQ(rows[1].label, "File attachments");
  EXPECT_EQ(rows[1].count, 0u);
  EXPECT_TRUE(w.shows("None found"));
  const ui::AccessNode* attachments = w.checkbox("File attachments");
  ASSERT_NE(attachments, nullptr);
  EXPECT_TRUE(attachments->disabled);
  ASSERT_GT(rows[2].count, 0u) << "the comments";
  EXPECT_TRUE(w.enabled("Remove"));
  // A click toggles, so just the ticked rows are clicked; rows with a count of 0 are skipped
  // because their boxes are disabled.
  for (const redact_ui::HiddenRow& r : rows) {
    if (r.ticked && r.count > 0) w.act(r.label, ui::AccessAction::Click);
  }
  EXPECT_FALSE(w.enabled("Remove"));
  // With everything unticked, this ticks the comments alone, so the status must give the count of
  // that row and no other.
  w.act("Comments and markups", ui::AccessAction::Click);
  w.act("Remove", ui::AccessAction::Click, std::nullopt, 2);
  EXPECT_FALSE(app.dialog);
  EXPECT_EQ(app.status, redact_ui::hidden_removed(rows[2].count));
  EXPECT_EQ(doc_of(app).editor->undo.back().label, "Remove hidden information");

  // Without a document nothing opens.
  app.active.reset();
  app.dialog.reset();
  redact_ui::open_remove_hidden(app.room());
  EXPECT_FALSE(app.dialog);
}

// Every way of closing is tried on the same draft. "OK" must stay last: the mark requested after
// the loop is checked against the look it kept.
TEST(RedactDialogs, PropertiesApplyAtOnceAndCancelPutsThemBack) {
  Dialogs w;
  open_tab(w.app, "p.pdf");
  redact_ui::Drafts& d = *w.app.redact_drafts;
  for (const std::string_view close : {"Cancel", "", "OK"}) {
    SCOPED_TRACE(close);
    // Each round starts from the defaults; otherwise a look left by the round before could turn
    // the clicks into the opposite change.
    d.prefs = RedactPrefs{};
    w.show(Dialog{Kind::RedactProps});
    w.act("No colour", ui::AccessAction::Click);
    EXPECT_FALSE(d.prefs.fill) << "applies while open";
    w.act("Use overlay text", ui::AccessAction::Click);
    EXPECT_TRUE(d.prefs.overlay);
    if (close.empty()) {
      // Nothing is pressed here: the dialog just disappears, and the old look must be back after
      // the next frames.
      w.app.dialog.reset();  // Escape or the backdrop
      w.frames();
    } else {
      w.act(close, ui::AccessAction::Click, std::nullopt, 2);
    }
    EXPECT_FALSE(w.app.dialog);
    const bool kept = close == "OK";
    EXPECT_EQ(d.prefs.fill.has_value(), !kept);
    EXPECT_EQ(d.prefs.overlay, kept);
  }
  // The marks of the Redact tool take the look that was kept.
  w.app.requests.push(asks::RedactMark{*w.app.active, 0, {{1, 2, 3, 2, 1, 0, 3, 0}}});
  w.app.requests.drain();
  ASSERT_EQ(view_of(w.app).queued_edits.size(), 1u);
  EXPECT_FALSE(made(view_of(w.app).queued_edits[0]).fill);
}

// --- The confirmations ---

TEST(RedactionResults, MessagesAndCodes) {
  EXPECT_EQ(redact_ui::redactions_applied(1), "Applied 1 redaction mark. Save to remove the content from the file.");
  EXPECT_EQ(redact_ui::redactions_applied(0), "Applied 0 redaction marks. Save to remove the content from the file.");
  EXPECT_EQ(redact_ui::hidden_removed(1), "Removed 1 hidden item. Save to remove them from the file.");
  EXPECT_EQ(redact_ui::hidden_removed(3), "Removed 3 hidden items. Save to remove them from the file.");

  // Each row gives a count, a code and a tick. Codes 4 and 9 are ticked and found, with 2 + 1 = 3
  // items; the 5 items of code 1 are unticked and not counted.
  const redact_ui::HiddenRow categories[] = {{2, 4, true}, {0, 7, true}, {5, 1, false}, {1, 9, true}};
  const auto [codes, items] = redact_ui::hidden_codes(categories);
  EXPECT_EQ(codes, (std::vector<std::uint8_t>{4, 9})) << "a checked category of count 0 adds no code";
  EXPECT_EQ(items, 3u);
  EXPECT_TRUE(redact_ui::can_remove(categories));
  // One row is ticked but empty and the other found but not ticked; neither alone lets Remove be
  // pressed.
  const redact_ui::HiddenRow nothing[] = {{0, 1, true}, {3, 2, false}};
  EXPECT_FALSE(redact_ui::can_remove(nothing));
}

// The dialog's main button pressed, through the dialog host's fixed order.
void confirm(testing::RecordingApp& app, Kind kind) {
  // No frame is drawn and no button looked up, so a confirmation can be tried that the dialog
  // would not allow, such as Apply on a file without marks.
  DialogOutcome o;
  o.confirmed = Dialog{kind};
  dialogs::apply_before_close(app.room(), o, Dialog{kind});
}

TEST(RedactionResults, ARefusedRedactionSaysWhyInsteadOfItsMessage) {
  // A file without marks has nothing to apply, and the marked file holds no
  // metadata (category 0) to remove: the refusal is what the status says.
  for (const auto& [kind, bytes] : {std::pair{Kind::RedactApply, engine::testing::make_pdf(1)},
                                    std::pair{Kind::RemoveHidden, engine::testing::marked_pdf()}}) {
    testing::RecordingApp app;
    open_tab(app, "r.pdf", bytes);
    // The row is made by hand and claims one item of category 0, so the removal is really asked
    // for and refused by the document, not dropped earlier as an empty choice.
    app.redact_drafts->hidden = {{1, 0, true}};
    confirm(app, kind);
    ASSERT_TRUE(app.status);
    EXPECT_NE(app.status->find(" failed: "), std::string::npos) << *app.status;
    EXPECT_NE(*app.status, redact_ui::redactions_applied(2));
  }
  // Marks that apply give the dialog's own message.
  {
    testing::RecordingApp app;
    open_tab(app, "r.pdf", engine::testing::marked_pdf());
    confirm(app, Kind::RedactApply);
    // The count in the message comes from the document, as no dialog was opened to count the
    // file's two marks beforehand.
    EXPECT_EQ(app.status, redact_ui::redactions_applied(2));
  }
  // Sanitising succeeds even with nothing to remove.
  testing::RecordingApp app;
  open_tab(app, "r.pdf", engine::testing::marked_pdf());
  // Success is judged by the absence of " failed: ", the words a refusal puts in the status,
  // whatever the message itself says.
  confirm(app, Kind::Sanitize);
  ASSERT_TRUE(app.status);
  EXPECT_EQ(app.status->find(" failed: "), std::string::npos) << *app.status;
}

}  // namespace
}  // namespace tavrel::desktop
