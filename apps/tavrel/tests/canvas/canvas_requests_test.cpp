// The end of the document area's frame on the harness: the canvas's Escape
// and Delete keys, the links, marquees and marked text the pages leave, and
// the find bar with its counter, stepping and options.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "canvas/area/canvas.h"
#include "canvas_fakes.h"
#include "comments/comment_prefs.h"
#include "comments/dialogs/link_draft.h"
#include "comments/panel/comment_view.h"
#include "engine/signatures.h"
#include "forms/prepare/prepare.h"
#include "panels/workspace/regions.h"
#include "text_layer.h"
#include "ui/harness.h"

namespace tavrel::desktop {
namespace {

using ui::Key;
using Target = inspect::LinkTarget;

using testing::one_line;

// The requests the canvas makes of the features, recorded as text in the
// order they are handled.
class SeamApp : public testing::PoolApp {
 public:
  // Each handler turns a request into one line of text, so a test can compare the whole sequence
  // with a list of strings. An absent signature field prints as "-" and a rectangle as true or
  // false, which keeps the missing parts visible in the expected text.
  SeamApp() {
    record<asks::SignAt>([](const asks::SignAt& r) {
      return fmt::format("sign p{} rect {} field {} certify {}", r.page, r.rect.has_value(), r.field.value_or("-"),
                         r.certify);
    });
    record<asks::FileComment>(
        [](const asks::FileComment& r) { return fmt::format("attach p{} at {},{}", r.page, r.at[0], r.at[1]); });
    record<asks::CommentProps>(
        [](const asks::CommentProps& r) { return fmt::format("comment props p{} #{}", r.page, r.index); });
    record<asks::CommentDefault>(
        [](const asks::CommentDefault& r) { return fmt::format("comment default p{} #{}", r.page, r.index); });
    record<asks::FieldProps>(
        [](const asks::FieldProps& r) { return fmt::format("field props {} widget {}", r.name, r.widget); });
    record<asks::DuplicateField>([](const asks::DuplicateField& r) {
      return fmt::format("duplicate {} pages {}-{}", r.name, r.first_page, r.last_page);
    });
    // The rectangle decides which wording is used: without one the request edits an existing link
    // and prints its index, with one it asks for a new link there. An edit request that carries no
    // index prints #99, so it fails the comparison instead of dereferencing an empty optional.
    record<asks::LinkProps>([](const asks::LinkProps& r) {
      if (!r.rect) return fmt::format("edit link p{} #{}", r.page, r.index.value_or(99));
      return fmt::format("new link p{} {:.0f} {:.0f} {:.0f} {:.0f}", r.page, (*r.rect)[0], (*r.rect)[1], (*r.rect)[2],
                         (*r.rect)[3]);
    });
    record<asks::SignaturePad>(
        [](const asks::SignaturePad& r) { return fmt::format("pad initials {} by {}", r.initials, r.signer); });
    record<asks::PageBoxes>([](const asks::PageBoxes& r) { return fmt::format("page boxes p{}", r.page); });
  }

  // Grows until a test clears it, so a step that expects its own requests alone has to clear it
  // first.
  std::vector<std::string> calls;

 private:
  // R has to be named by the caller while Text is deduced from the lambda. The handler keeps a
  // copy of the lambda but a bare pointer to this object, so a SeamApp must stay at its address
  // once it is built.
  template <class R, class Text>
  void record(Text text) {
    requests.handle<R>([this, text](R& r) { calls.push_back(text(r)); });
  }
};

// One tab of a blank document of `pages` pages, its document area the
// harness's whole window.
struct Canvas {
  explicit Canvas(int pages = 3) : Canvas(testing::content_pdf(pages, 600, 800)) {}
  // Opens the bytes as an in-memory document and gives it tab 0, with the page count taken from
  // the opened document. A failure throws, because gtest's fatal assertions return from the
  // function they stand in and cannot be used in a constructor.
  explicit Canvas(cos::SharedBuffer bytes) {
    const auto id = app.session.open("doc.pdf", std::nullopt, std::move(bytes), std::nullopt);
    if (!id) throw std::runtime_error("the test document did not open");
    app.tabs.emplace_back(*id, app.session.get(*id)->info.pages, app.view_defaults);
  }
  // Draws tab 0 and then drains the queue, so requests made while drawing have been handled, and
  // recorded in calls, by the time this returns. Keys and pointer events have to be given to the
  // harness before the call that should see them.
  void frame() {
    h.frame([&](ui::Ui& ui) { canvas::document_area(app.canvas_area(), 0, ui); });
    app.requests.drain();
  }
  // The end of a frame as the canvas leaves it, and the requests handled.
  void end_of_frame(canvas::FrameRequests& slots) {
    // Nothing is drawn here: the test fills the slots itself and runs the last step of the frame
    // alone. The slots are passed by reference, so the caller can see afterwards which of them
    // were taken.
    canvas::canvas_requests(app.canvas_area(), 0, slots);
    app.requests.drain();
  }
  DocView& view() { return app.tabs[0]; }
  // Clicks the widget labelled `label` of what `draw` shows, a frame each
  // for showing, pressing and releasing.
  void click_on(std::string_view label, const std::function<void(ui::Ui&)>& draw) {
    // This first frame lays the widget out, and without it there would be no rectangle to look up.
    // The frames show just what draw shows, not the document area, and no requests are drained.
    // The ASSERT below returns from this helper alone, so a test goes on after a missing label.
    h.frame(draw);
    const auto r = h.rect_of(label);
    ASSERT_TRUE(r) << label;
    h.move_pointer(r->center());
    h.press();
    h.frame(draw);
    h.release();
    h.frame(draw);
  }
  // Gives direct write access to the open document. Tests set its comments, links, fields and
  // signatures here without going through the edit queue.
  engine::Document& doc() { return *app.session.get(view().doc_id); }
  std::string status() const { return app.status.value_or(""); }
  // Lists a comment in the document's info and leaves the PDF bytes as they are. The index is what
  // CommentRef names, so a test has to pass the same page and index to both.
  void comment(std::size_t page, std::size_t index, bool locked) {
    inspect::Annotation a;
    a.page = page;
    a.index = index;
    a.locked = locked;
    doc().info.annotations.push_back(a);
  }

  ui::Harness h{{1000, 800}};
  SeamApp app;
};

TEST(CanvasEndKeys, EscapeAndDeleteOnTheSelectedComment) {
  Canvas c;
  c.comment(1, 0, false);
  c.comment(1, 1, true);

  // Escape first drops the comment and keeps the tool; the next leaves the
  // Comment tool.
  c.app.canvas_tool = {CanvasTool::Kind::Comment, 0};
  // Both things Escape can end are set at once, the selected comment and the Comment tool. That
  // way the first press shows which goes first, and the second shows that the other was still
  // waiting.
  c.view().comments->selected = CommentRef{1, 0};
  c.h.key(Key::Escape);
  c.frame();
  EXPECT_FALSE(c.view().comments->selected);
  EXPECT_EQ(c.app.canvas_tool.kind, CanvasTool::Kind::Comment);
  c.h.key(Key::Escape);
  c.frame();
  EXPECT_EQ(c.app.canvas_tool, CanvasTool::select());

  // A locked comment is not deleted and stays selected.
  c.view().comments->selected = CommentRef{1, 1};
  c.h.key(Key::Delete);
  c.frame();
  EXPECT_TRUE(c.view().queued_edits.empty());
  EXPECT_EQ(c.view().comments->selected, (CommentRef{1, 1}));
  EXPECT_EQ(c.status(), "the comment is locked");

  // Backspace deletes an unlocked one.
  c.view().comments->selected = CommentRef{1, 0};
  c.h.key(Key::Backspace);
  c.frame();
  EXPECT_FALSE(c.view().comments->selected);
  ASSERT_EQ(c.view().queued_edits.size(), 1u);
  // The expected label comes from building the same edit, so the test checks which comment is
  // deleted without fixing the wording of the label.
  EXPECT_EQ(c.view().queued_edits[0].label(), engine::Edit(engine::Edit::DeleteAnnotation{{1, 0}}).label());
  c.view().queued_edits.clear();

  // Not while a text field has the keyboard: the find bar's field here.
  c.view().comments->selected = CommentRef{1, 0};
  // The frame below has to run before Delete is pressed: it draws the find bar and lets its field
  // take the focus. A key given earlier would still reach the canvas and delete the comment.
  c.view().find = Find{};
  c.view().find->focus_query = true;
  c.frame();
  c.h.key(Key::Delete);
  c.frame();
  EXPECT_TRUE(c.view().queued_edits.empty());
  EXPECT_EQ(c.view().comments->selected, (CommentRef{1, 0}));
}

TEST(CanvasEndKeys, DeleteDoesNothingWhereCommentsMayNotChangeAndDeletesTheToolsLink) {
  EXPECT_FALSE(canvas::permissions_from(8).may_annotate) << "modify contents only";
  Canvas c;
  c.comment(0, 0, false);
  c.view().comments->selected = CommentRef{0, 0};
  c.h.key(Key::Delete);
  // Calls the key handling directly so that the test can choose the permissions, where
  // document_area would work out its own flags. The comment is unlocked, so the missing permission
  // is what stops the deletion.
  c.h.frame([&](ui::Ui& ui) {
    canvas::canvas_keys(c.app.canvas_area(), 0, ui.ctx(), canvas::ToolFlags{canvas::permissions_from(8)});
  });
  EXPECT_TRUE(c.view().queued_edits.empty());
  EXPECT_TRUE(c.view().comments->selected);

  // The Link tool's selected link; without the tool the selection goes.
  c.view().comments->selected.reset();
  c.app.canvas_tool = {CanvasTool::Kind::Link, 0};
  c.view().selected_link = LinkRef{0, 2};
  c.h.key(Key::Delete);
  c.frame();
  ASSERT_EQ(c.view().queued_edits.size(), 1u);
  EXPECT_EQ(c.view().queued_edits[0].label(), engine::Edit(engine::Edit::DeleteLink{0, 2}).label());
  // No key is pressed for this part. A frame drawn under another tool is enough to drop the
  // selected link, so a later Delete cannot act on a link the user no longer sees as selected.
  c.view().selected_link = LinkRef{0, 1};
  c.app.canvas_tool = CanvasTool::select();
  c.frame();
  EXPECT_FALSE(c.view().selected_link);
}

TEST(CanvasEndRequests, LinksAreFollowedOrRefusedInPlainWords) {
  // Twelve pages make index 7 a real target. Page numbers here count from zero, so the link leads
  // to the eighth page.
  Canvas c(12);
  // Starts with fresh slots for each target and checks that the action is gone afterwards. An
  // action left in its slot would be followed again at the end of the next frame.
  auto follow = [&](Target target) {
    canvas::FrameRequests slots;
    slots.link_action = std::move(target);
    c.end_of_frame(slots);
    EXPECT_FALSE(slots.link_action) << "taken once";
  };
  follow(Target{Target::Page{{7, {}}}});
  EXPECT_EQ(c.view().page, 7u);

  follow(Target{Target::Other{"Launch"}});
  EXPECT_EQ(c.status(), "This link's Launch action isn't supported");
  EXPECT_FALSE(c.app.pending_link) << "nothing launched";
  EXPECT_EQ(c.view().page, 7u);

  // A web address is parked in pending_link instead of being opened, unlike the page link above,
  // which takes effect at once.
  follow(Target{Target::Uri{"https://example.org/a"}});
  ASSERT_TRUE(c.app.pending_link) << "asked before opening";

  // The tooltips: the target page's label, "?" past the last page.
  std::vector<engine::PageInfo> pages = testing::pages_of(3);
  // Index 2 is the last of the three pages and shows its label "iii" in place of a number. Index 3
  // lies one past the end, so the tip must not read a page there and shows "?" instead.
  pages[2].label = "iii";
  EXPECT_EQ(canvas::link_tip(Target{Target::Page{{2, {}}}}, pages), "Go to page iii");
  EXPECT_EQ(canvas::link_tip(Target{Target::Page{{3, {}}}}, pages), "Go to page ?");
  EXPECT_EQ(canvas::link_tip(Target{Target::Uri{"mailto:a@b"}}, pages), "mailto:a@b");
  EXPECT_EQ(canvas::link_tip(Target{Target::Layers{}}, pages), "Set layer visibility");
  EXPECT_EQ(canvas::link_tip(Target{Target::Other{"JavaScript"}}, pages), "JavaScript action");
}

TEST(CanvasEndRequests, MarqueesZoomAndTinySnapshotsDoNothing) {
  Canvas c;
  // The marquee below is 3 by 4 points, which counts as a click and zooms in by half: 40 becomes
  // 60 and 2 becomes 3. From 50 the same step would give 75, but the zoom stops at 64.
  const struct {
    float zoom;
    float after;
  } clicks[] = {{40, 60}, {50, 64}, {2, 3}};
  c.app.canvas_tool = {CanvasTool::Kind::MarqueeZoom, 0};
  for (const auto& row : clicks) {
    c.view().zoom = row.zoom;
    c.view().marquee_done = MarqueeDone{ui::Rect{{100, 100}, {103, 104}}, 0, {}};
    canvas::FrameRequests slots;
    c.end_of_frame(slots);
    EXPECT_FLOAT_EQ(c.view().zoom, row.after) << row.zoom;
    EXPECT_FALSE(c.view().marquee_done);
  }
  c.app.canvas_tool = {CanvasTool::Kind::Snapshot, 0};
  c.app.status.reset();
  // The rectangle on screen is 50 by 50, yet the one in page units is 1.5 wide and 10 high, and it
  // is the page size that makes the snapshot too small. The status was reset just before, so any
  // message would have to come from this step.
  c.view().marquee_done = MarqueeDone{ui::Rect{{0, 0}, {50, 50}}, 0, {10, 10, 11.5f, 20}};
  canvas::FrameRequests slots;
  c.end_of_frame(slots);
  EXPECT_FALSE(c.app.status) << "a 1.5 × 10 snapshot says nothing";
}

TEST(CanvasEndRequests, MarkedTextBecomesTheMarkupToolsComment) {
  Canvas c;
  c.app.comment_prefs.author = "Ana";
  // The eight numbers are the x and y of four corners: (1, 2) and (3, 2) along the top, then (1,
  // 0) and (3, 0) along the bottom. One quad stands for one marked stretch of text on page 1.
  c.view().text_mark = TextMark{1, {{1, 2, 3, 2, 1, 0, 3, 0}}};
  canvas::FrameRequests slots;
  c.end_of_frame(slots);
  EXPECT_TRUE(c.view().queued_edits.empty()) << "the Select tool marks nothing";

  // The second member of the tool says which comment tool is meant, stored as a plain number,
  // hence the cast. The mark is set once more below so that this half does not depend on what the
  // Select tool did with the first one.
  c.app.canvas_tool = {CanvasTool::Kind::Comment, static_cast<std::uint32_t>(comments::CommentTool::Highlight)};
  c.view().text_mark = TextMark{1, {{1, 2, 3, 2, 1, 0, 3, 0}}};
  c.end_of_frame(slots);
  ASSERT_EQ(c.view().queued_edits.size(), 1u);
  const auto* add = c.view().queued_edits[0].as<engine::Edit::AddAnnotation>();
  ASSERT_NE(add, nullptr);
  // The edit carries its annotation as a std::any. The pointer form of any_cast gives null for
  // another type instead of throwing, so a wrong type fails at the ASSERT.
  const auto* made = std::any_cast<annot::NewAnnotation>(&add->annotation);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->page, 1u);
  EXPECT_EQ(made->author, "Ana");
  const auto* markup = std::get_if<annot::Shape::TextMarkup>(&made->shape.value);
  ASSERT_NE(markup, nullptr);
  EXPECT_EQ(markup->kind, annot::MarkupKind::Highlight);
  EXPECT_EQ(markup->quads.size(), 1u);
}

// --- The find bar ---

TEST(CanvasFindBar, TheCounterAndTheQueryAsSearched) {
  // The matches are merely counted, so default ones will do. The current match counts from zero,
  // and index 1 of 5 reads "2 of 5". The "+" is there while pages remain unsearched, as with 3 of
  // 10, and goes once all 10 are done. A blank query shows nothing, whatever the progress.
  const auto counter = [](std::string query, std::size_t hits, std::optional<std::size_t> current, std::size_t searched,
                          std::size_t total) {
    Find f;
    f.query = std::move(query);
    f.matches.resize(hits);
    f.current = current;
    return canvas::find_counter(f, searched, total);
  };
  EXPECT_EQ(counter("   ", 0, std::nullopt, 1, 10), "");
  EXPECT_EQ(counter("a", 0, std::nullopt, 3, 10), "Searching… 3/10");
  EXPECT_EQ(counter("a", 5, 1, 3, 10), "2 of 5+");
  EXPECT_EQ(counter("a", 5, std::nullopt, 10, 10), "0 of 5");
  EXPECT_EQ(counter("a", 0, std::nullopt, 10, 10), "No matches");

  // Runs of spaces, tabs and line breaks become one space and both ends are trimmed, so a query of
  // nothing but white space becomes empty.
  EXPECT_EQ(canvas::normalize_query("a\t\n b"), "a b");
  EXPECT_EQ(canvas::normalize_query("  \t\n"), "");
  EXPECT_EQ(canvas::normalize_query(" one  two "), "one two");
}

TEST(CanvasFindBar, AChangedQueryOrOptionSearchesAgain) {
  Canvas c(4);
  DocView& v = c.view();
  // The document is blank, so its text layers are put in by hand. Pages 1 and 3 hold two hits each
  // and pages 0 and 2 none, which gives the four matches expected below.
  for (std::size_t p = 0; p < 4; ++p) v.text_layers[p] = one_line(p == 1 || p == 3 ? "ab x ab" : "x");
  v.find = Find{};
  // One space, then two: each a new search that finds nothing.
  for (const std::string q : {" ", "  "}) {
    v.find->query = q;
    c.frame();
    EXPECT_EQ(v.find->searched, q);
    EXPECT_TRUE(v.find->matches.empty());
  }
  v.find->query = "AB";
  c.frame();
  EXPECT_EQ(v.find->matches.size(), 4u);
  // The options menu's body: a change empties what was searched.
  c.click_on("Case-sensitive",
             [&](ui::Ui& ui) { canvas::find_options(ui, v.find->searched, v.find->match_case, v.find->whole_word); });
  // An empty searched no longer equals the query "AB", so the next frame takes the query for a
  // changed one and searches again. With case counting, "AB" finds none of the "ab" in the layers.
  EXPECT_EQ(v.find->searched, "");
  c.frame();
  EXPECT_TRUE(v.find->match_case);
  EXPECT_TRUE(v.find->matches.empty()) << "searched again, case-sensitive";
}

TEST(CanvasFindBar, TypingSearchesEnterStepsAndEscapeCloses) {
  Canvas c(4);
  DocView& v = c.view();
  for (std::size_t p = 0; p < 4; ++p) v.text_layers[p] = one_line(p == 1 || p == 3 ? "ab x ab" : "x");
  v.find = Find{};
  // Asks for the focus before anything is drawn. Frames have to pass before the text is typed,
  // because the field must exist and hold the keyboard to receive it.
  v.find->focus_query = true;
  c.frame();
  c.frame();
  c.h.type("ab");
  c.frame();
  ASSERT_TRUE(v.find);
  EXPECT_EQ(v.find->searched, "ab");
  EXPECT_EQ(v.find->matches.size(), 4u);
  EXPECT_EQ(v.find->current, 0u);
  c.frame();
  EXPECT_NE(c.h.node("1 of 4"), nullptr) << "the counter is recorded";

  // Next from the last wraps to the first; Shift+Enter steps back and keeps
  // the field focused.
  v.find->current = 3;
  c.h.key(Key::Enter);
  c.frame();
  EXPECT_EQ(v.find->current, 0u);
  c.frame();
  c.frame();
  EXPECT_TRUE(c.h.ctx().wants_keyboard_input()) << "the field has the keyboard again";
  c.h.key(Key::Enter, {.shift = true});
  c.frame();
  EXPECT_EQ(v.find->current, 3u);
  EXPECT_EQ(v.page, 3u);
  c.frame();
  c.frame();
  EXPECT_TRUE(c.h.ctx().wants_keyboard_input()) << "the field keeps the keyboard";

  c.h.key(Key::Escape);
  c.frame();
  EXPECT_FALSE(v.find);
}

// --- Text on the page ---

// Page 0 of a blank tab at one point a PDF point, with the text layer
// "ab cd" / "ef" (glyphs of 10 × 12 from (50, 100), lines 20 apart).
struct TextPage : Canvas {
  TextPage() {
    // With no fit mode the zoom stays at the value set on the next line. The click positions in
    // these tests rely on it, since at() adds page points to screen points without scaling.
    view().fit = Fit::None;
    view().zoom = 0.75f;
    std::vector<render::TextGlyph> glyphs;
    std::vector<std::uint32_t> lines;
    std::vector<bool> gaps;
    const std::vector<std::string> text{"ab cd", "ef"};
    // A space makes no glyph but keeps its column, and the glyph after it is marked as following a
    // gap. The glyphs are therefore a 0, b 1, c 2, d 3, e 4 and f 5. For instance, c covers x 80
    // to 90 and y 100 to 112, and e covers x 50 to 60 and y 120 to 132.
    for (std::uint32_t l = 0; l < text.size(); ++l) {
      for (std::size_t i = 0; i < text[l].size(); ++i) {
        if (text[l][i] == ' ') continue;
        render::TextGlyph g;
        g.text = std::string(1, text[l][i]);
        const float x = 50 + 10 * static_cast<float>(i);
        const float y = 100 + 20 * static_cast<float>(l);
        g.rect = {x, y, x + 10, y + 12};
        glyphs.push_back(g);
        lines.push_back(l);
        gaps.push_back(i > 0 && text[l][i - 1] == ' ');
      }
    }
    view().text_layers[0] = std::make_shared<const render::PageText>(glyphs, lines, gaps);
    // The page has to be drawn once before at() is used, which reads the page's place on screen
    // from page_rects.
    frame();
  }
  // A displayed-page point of page 0 on screen.
  ui::Vec2 at(float x, float y) { return view().page_rects.at(0).second.min + ui::Vec2{x, y}; }
  // Press and release get a frame of their own, as the canvas would see them from a real mouse.
  // The modifiers travel with both events. Repeated calls at one spot build up a multiple click
  // unless the test advances the clock in between.
  void click(ui::Vec2 p, ui::Modifiers modifiers = {}) {
    h.move_pointer(p);
    h.push(ui::event::PointerButton{p, ui::PointerButton::Primary, true, modifiers});
    frame();
    h.push(ui::event::PointerButton{p, ui::PointerButton::Primary, false, modifiers});
    frame();
  }
  // Empty both when nothing is selected and when the selection is a box, so a test that means "no
  // selection" looks at view().selection itself.
  std::optional<Selection::Glyphs> glyphs() {
    if (!view().selection) return std::nullopt;
    const auto* g = std::get_if<Selection::Glyphs>(&view().selection->kind);
    return g ? std::optional(*g) : std::nullopt;
  }
};

TEST(CanvasPageText, MultiClicksSelectWordLineAndPage) {
  TextPage t;
  // This point lies inside the glyph c, so the word is "cd", glyphs 2 to 3, its line is 0 to 3 and
  // the page 0 to 5. Both ends of a range are included. The space and the line break in the
  // selected text come from the gap and line data, as neither has a glyph.
  const ui::Vec2 on_c = t.at(85, 105);
  t.click(on_c);
  EXPECT_FALSE(t.view().selection) << "a single click selects nothing";
  t.click(on_c);
  EXPECT_EQ(t.glyphs(), (Selection::Glyphs{2, 3})) << "word";
  t.click(on_c);
  EXPECT_EQ(t.glyphs(), (Selection::Glyphs{0, 3})) << "line";
  t.click(on_c);
  EXPECT_EQ(t.glyphs(), (Selection::Glyphs{0, 5})) << "page";
  EXPECT_EQ(t.view().selected_text(), "ab cd\nef");

  // Shift+click moves the focus of a range; a plain click clears it.
  t.h.advance_time(2);
  t.view().selection = Selection{Selection::Glyphs{0, 0}, 0};
  // The point is inside e, glyph 4. The anchor stays at glyph 0 and the focus moves, so the range
  // becomes 0 to 4 and crosses the line break.
  t.click(t.at(55, 125), {.shift = true});
  EXPECT_EQ(t.glyphs(), (Selection::Glyphs{0, 4}));
  t.h.advance_time(2);
  t.view().selection = Selection{Selection::Box{{0, 0}, {200, 200}}, 0};
  t.click(t.at(55, 125), {.shift = true});
  EXPECT_FALSE(t.view().selection) << "Shift+click clears a box";

  // A double click beside the text is a click.
  t.h.advance_time(2);
  // Something is selected beforehand, so the empty result shows that the clicks cleared it. The
  // point (300, 400) is far from any glyph, and the second click there finds no word to select.
  t.view().selection = Selection{Selection::Glyphs{0, 1}, 0};
  t.click(t.at(300, 400));
  t.click(t.at(300, 400));
  EXPECT_FALSE(t.view().selection);
}

TEST(CanvasPageText, AHighlightDoubleClickMakesOneCommentAndALinkIsFollowed) {
  TextPage t;
  t.app.canvas_tool = {CanvasTool::Kind::Comment, static_cast<std::uint32_t>(comments::CommentTool::Highlight)};
  t.click(t.at(55, 105));
  t.click(t.at(55, 105));
  EXPECT_FALSE(t.view().selection) << "the word became the highlight";
  ASSERT_EQ(t.view().queued_edits.size(), 1u);
  EXPECT_TRUE(t.view().queued_edits[0].as<engine::Edit::AddAnnotation>());

  // A link over the second line: a press there selects nothing, a click
  // follows it; the last of two overlapping links decides.
  t.h.advance_time(2);
  t.app.canvas_tool = CanvasTool::select();
  // User space counts y upwards from the bottom of an 800 point page, so the links reach from 662
  // to 687, which is 113 to 138 down the displayed page. The click at 125 falls inside. Both links
  // share that rectangle and differ in their target, so page 2 shows that the later one won.
  const float top = 800 - 118;
  t.doc().info.links = {
      inspect::Link{Target{Target::Page{{1, {}}}}, 0, {40, top - 20, 80, top + 5}},
      inspect::Link{Target{Target::Page{{2, {}}}}, 0, {40, top - 20, 80, top + 5}},
  };
  t.click(t.at(55, 125));
  EXPECT_FALSE(t.view().selection);
  EXPECT_EQ(t.view().page, 2u);
}

TEST(CanvasPageText, ColumnSelectsTripleClickClearsAndReplaceAndRedactTakeTheSelection) {
  TextPage t;
  const ui::Vec2 on_c = t.at(85, 105);
  // Column select: the third click only raises the level and clears.
  t.app.canvas_tool = {CanvasTool::Kind::ColumnSelect, 0};
  // A selection is put in place first, since otherwise its absence after three clicks would prove
  // nothing.
  t.view().selection = Selection{Selection::Glyphs{0, 1}, 0};
  t.click(on_c);
  t.click(on_c);
  t.click(on_c);
  EXPECT_FALSE(t.view().selection);
  EXPECT_EQ(t.view().click_count, 3u);

  // Replace: a double click on a word becomes a replacement's draft at the
  // word's top-right corner.
  t.h.advance_time(2);
  t.app.canvas_tool = {CanvasTool::Kind::Comment, static_cast<std::uint32_t>(comments::CommentTool::Replace)};
  t.click(on_c);
  t.click(on_c);
  EXPECT_FALSE(t.view().selection);
  ASSERT_TRUE(t.view().composer);
  EXPECT_EQ(t.view().composer->kind, ComposerDraft::Kind::ReplacementText);
  EXPECT_TRUE(t.view().composer->focus);
  // The d of "cd" spans x 90 to 100, which gives the right edge. The word's top is 100 points
  // below the page's top, so it is at 700 in user space.
  EXPECT_NEAR(t.view().composer->anchor[0], 100, 0.01) << "right edge of \"cd\"";
  EXPECT_NEAR(t.view().composer->anchor[1], 800 - 100, 0.01) << "its top in user space";
  ASSERT_TRUE(t.view().replace_target);
  EXPECT_EQ(t.view().replace_target->quads.size(), 1u);
  // The draft only holds the place for the new text. The word's quads wait in replace_target, and
  // no edit is queued by the double click itself.
  EXPECT_TRUE(t.view().queued_edits.empty());

  // Redact: the word becomes a redaction mark.
  t.h.advance_time(2);
  t.app.canvas_tool = {CanvasTool::Kind::Redact, 0};
  // The mark goes through the same kind of edit as a comment, and it is the shape inside that
  // makes it a redaction.
  t.click(on_c);
  t.click(on_c);
  EXPECT_FALSE(t.view().selection);
  ASSERT_EQ(t.view().queued_edits.size(), 1u);
  const auto* add = t.view().queued_edits[0].as<engine::Edit::AddAnnotation>();
  ASSERT_NE(add, nullptr);
  const auto* made = std::any_cast<annot::NewAnnotation>(&add->annotation);
  ASSERT_NE(made, nullptr);
  const auto* redact = std::get_if<annot::Shape::Redact>(&made->shape.value);
  ASSERT_NE(redact, nullptr);
  EXPECT_EQ(redact->quads.size(), 1u);
}

// --- The Link tool ---

TEST(CanvasLinkTool, DrawsLinksOfFourPointsClampedToThePageAndEditsOnAQuickSecondClick) {
  TextPage t;
  t.app.canvas_tool = {CanvasTool::Kind::Link, 0};
  // A link over displayed-page (40, 160)..(120, 200).
  t.doc().links = std::vector{engine::LinkItem{0, 0, {40, 600, 120, 640}, {}}};
  // The move gets its own frame between press and release, so the canvas sees a drag and not two
  // distant clicks. The pause at the end keeps one drag's press from pairing with the next as a
  // double click.
  const auto drag = [&](ui::Vec2 from, ui::Vec2 to) {
    t.h.move_pointer(from);
    t.h.press();
    t.frame();
    t.h.move_pointer(to);
    t.frame();
    t.h.release();
    t.frame();
    t.h.advance_time(2);
  };
  // The drag is 30 points high, so it is the width alone that turns it down.
  drag(t.at(300, 300), t.at(303, 330));
  EXPECT_TRUE(t.app.calls.empty()) << "3 points wide is no link";
  // Displayed y from 300 to 330 turns into 470 to 500 in user space, with the lower edge first.
  // The next drag runs to x = 650, past the page's 600, so its right edge is cut to 600 while its
  // height of 40 points stays.
  drag(t.at(300, 300), t.at(340, 330));
  drag(t.at(580, 300), t.at(650, 340));
  EXPECT_EQ(t.app.calls, (std::vector<std::string>{"new link p0 300 470 340 500", "new link p0 580 460 600 500"}))
      << "the second clamped to the page's right edge";
  EXPECT_FALSE(t.view().new_link_rect) << "taken in its frame";
  t.app.calls.clear();

  const ui::Vec2 on_link = t.at(60, 180);
  // The point lies within the link's displayed rectangle. The first click selects and asks for
  // nothing. A second one opens the link for editing if it comes soon enough: 0.4 seconds is in
  // time and 0.6 is too late, so the limit lies between them.
  t.click(on_link);
  EXPECT_EQ(t.view().selected_link, (LinkRef{0, 0}));
  EXPECT_TRUE(t.app.calls.empty());
  t.h.advance_time(0.4);
  t.click(on_link);
  EXPECT_EQ(t.app.calls, (std::vector<std::string>{"edit link p0 #0"})) << "0.4 s later: edited";
  t.app.calls.clear();

  // The wait makes the next click a first click again. Without it that click would follow closely
  // on the one that opened the link and could count as its second.
  t.h.advance_time(2);
  t.click(on_link);
  t.h.advance_time(0.6);
  t.click(on_link);
  EXPECT_TRUE(t.app.calls.empty()) << "0.6 s later: only selected";
  EXPECT_EQ(t.view().selected_link, (LinkRef{0, 0}));
  t.h.advance_time(2);
  t.click(t.at(300, 500));
  EXPECT_FALSE(t.view().selected_link) << "a click beside it selects none";
}

// Links among other annotations are numbered by their place in the page's
// /Annots, as the link dialog and the link edits look them up.
TEST(CanvasLinkTool, ADoubleClickEditsTheLinkUnderThePointerAmongOtherAnnotations) {
  // The entries become objects 1 to 7 in this order. The page lists objects 4 to 7 as annotations,
  // so the two links stand at places 1 and 3. Counting links alone would give 0 and 1, and the
  // test tells the two ways of numbering apart.
  const std::vector<std::string> bodies{
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Annots [4 0 R 5 0 R 6 0 R 7 0 R] >>",
      "<< /Type /Annot /Subtype /Square /Rect [300 300 400 400] >>",
      "<< /Type /Annot /Subtype /Link /Rect [40 600 120 640] /A << /S /URI /URI (https://a.example) >> >>",
      "<< /Type /Annot /Subtype /Text /Rect [300 500 320 520] >>",
      "<< /Type /Annot /Subtype /Link /Rect [40 400 120 440] /A << /S /URI /URI (https://b.example) >> >>"};
  Canvas c(engine::testing::pdf_of(bodies, "/Root 1 0 R"));
  c.view().fit = Fit::None;
  c.view().zoom = 0.75f;  // a page point is a screen point
  c.app.canvas_tool = {CanvasTool::Kind::Link, 0};
  c.frame();
  const ui::Vec2 page = c.view().page_rects.at(0).second.min;
  // The points are measured from the page's top left corner. Displayed y 180 is 620 in user space,
  // inside the first link's 600 to 640, and 380 is 420, inside the second's 400 to 440.
  const struct {
    ui::Vec2 at;
    std::string call;
    std::string url;
  } cases[] = {{{80, 180}, "edit link p0 #1", "https://a.example"},
               {{80, 380}, "edit link p0 #3", "https://b.example"}};
  for (const auto& k : cases) {
    c.app.calls.clear();
    // The first click selects the link and the second, well within the time limit, edits it. One
    // recorded call for the pair shows that selecting by itself asks for nothing.
    for (int n = 1; n <= 2; ++n) {
      const ui::Vec2 p = page + k.at;
      c.h.move_pointer(p);
      c.h.push(ui::event::PointerButton{p, ui::PointerButton::Primary, true, {}});
      c.frame();
      c.h.push(ui::event::PointerButton{p, ui::PointerButton::Primary, false, {}});
      c.frame();
      c.h.advance_time(0.2);
    }
    ASSERT_EQ(c.app.calls, std::vector<std::string>{k.call});
    // Takes the index from the last character of the expected text, which works for indexes of one
    // digit.
    const std::size_t index = k.call.back() - '0';
    // Looks the link up by the same page and index the request carried. Getting the right address
    // back shows that the canvas and the dialog mean the same link by that number.
    const link_ui::LinkDraft d = link_ui::draft_for(c.doc().links.get(), 0, index, std::nullopt);
    EXPECT_TRUE(d.existing) << k.call;
    EXPECT_EQ(d.url, k.url);
    c.h.advance_time(2);
  }
}

// --- Keys and requests of the tools ---

TEST(CanvasEndKeys, GesturesFieldMarqueesAndAddedItems) {
  Canvas c;
  c.comment(0, 0, false);
  c.app.canvas_tool = {CanvasTool::Kind::Comment, 0};
  c.view().comments->selected = CommentRef{0, 0};
  // A half finished drawing, a selected comment and a suspended input are set together. Escape
  // must end the drawing and leave the comment selected, so one press undoes one thing.
  c.view().comment_gesture = CommentGesture{0, {{1, 2}, {3, 4}}};
  c.view().comment_input_suspended = true;
  c.h.key(Key::Escape);
  c.frame();
  EXPECT_FALSE(c.view().comment_gesture) << "the drawing ends";
  EXPECT_EQ(c.view().comments->selected, (CommentRef{0, 0})) << "and nothing else";
  EXPECT_FALSE(c.view().comment_input_suspended) << "no button is held";

  // Preparing a form: Escape during a marquee brings the earlier selection
  // back; Delete deletes the selected fields.
  c.app.canvas_tool = {CanvasTool::Kind::FormField, 0};
  // The marquee's Escape does nothing else, so the comment is let go first.
  c.view().comments->selected.reset();
  // The selection names fields of the document: one without them is dropped.
  std::vector<engine::FormField> listed(2);
  listed[0].name = "name";
  listed[1].name = "city";
  // The picks below name widget 0 of "name" and widget 1 of "city", so the fields need at least
  // one and two widgets for the picks to point at something.
  listed[0].widgets.resize(1);
  listed[1].widgets.resize(2);
  c.doc().fields = std::make_shared<const std::vector<engine::FormField>>(std::move(listed));
  prepare::PrepareView& fields = c.view().prepare;
  // Holds the selection as it was before the marquee began. Escape puts it back, with the first
  // pick as the primary one and the rest in others. Delete then queues a single batch with one
  // edit for each of the two fields.
  fields.marquee_base = std::vector<FieldPick>{{"name", 0}, {"city", 1}};
  c.h.key(Key::Escape);
  c.frame();
  EXPECT_FALSE(fields.marquee_base);
  EXPECT_EQ(fields.primary, (FieldPick{"name", 0}));
  EXPECT_EQ(fields.others.size(), 1u);
  c.h.key(Key::Delete);
  c.frame();
  ASSERT_EQ(c.view().queued_edits.size(), 1u);
  const auto* batch = c.view().queued_edits[0].as<engine::Edit::Batch>();
  ASSERT_NE(batch, nullptr);
  EXPECT_EQ(batch->edits.size(), 2u);
  EXPECT_FALSE(fields.primary);
  c.view().queued_edits.clear();

  // The Add text tool: Delete removes the selected item, not while its
  // editor is open. The selection names an item of the document (one that
  // is not there is dropped).
  for (const char* text : {"one", "two", "three"}) {
    ASSERT_TRUE(c.app.session.apply(
        c.view().doc_id,
        engine::Edit::AddText{edit::added::Content{edit::added::TextBox{.text = text, .rect = {10, 10, 100, 30}}}, 0}));
  }
  c.app.canvas_tool = {CanvasTool::Kind::AddText, 0};
  // Three items were added to page 0, so index 2 names the last of them. The same item is both
  // selected and open in its editor, and while that lasts Delete belongs to the text being edited.
  c.view().selected_item = engine::ItemRef{0, 2};
  c.view().content_edit = engine::ItemRef{0, 2};
  c.h.key(Key::Delete);
  c.frame();
  EXPECT_TRUE(c.view().queued_edits.empty());
  c.view().content_edit.reset();
  c.h.key(Key::Backspace);
  c.frame();
  ASSERT_EQ(c.view().queued_edits.size(), 1u);
  EXPECT_EQ(c.view().queued_edits[0].label(), "Delete content");
  EXPECT_FALSE(c.view().selected_item);
}

TEST(CanvasEndRequests, EachRequestReachesItsServiceInOrder) {
  // Sets requests in both places they can come from, the view's own fields and the frame's slots,
  // and runs the end of the frame once. The page count matters too: duplicating a field covers
  // pages 1 to 12.
  Canvas c(12);
  DocView& v = c.view();
  c.app.comment_prefs.author = "Ana";
  // The first field has a value and counts as signed, the second has none. The same sign_field
  // request therefore asks for a signature in "Empty1" but shows "Signed1" in the panel.
  c.doc().info.fields = {inspect::Field{0, "Signed1", "x", {}, {}, false, inspect::FieldKind::Signature},
                         inspect::Field{2, "Empty1", {}, {}, {}, false, inspect::FieldKind::Signature}};
  c.app.canvas_tool = {CanvasTool::Kind::Sign, 1};
  v.page = 4;
  // The drawn rectangle names its own page, 3, while the field's request reports the page in view,
  // 4. Only the rectangle is recorded as certifying, although both requests are made under the
  // same tool.
  v.sign_rect = PageRect{3, {1, 2, 3, 4}};
  v.sign_field = "Empty1";
  v.attach_file_at = PagePoint{1, {5, 6}};
  v.make_default = CommentRef{2, 1};
  v.edit_link = LinkRef{0, 3};
  canvas::FrameRequests slots;
  slots.menu_result = comments::CanvasAction{comments::CanvasAction::CommentProperties{2, 0}};
  slots.field_request = canvas::FieldRequest{canvas::FieldRequest::Kind::Duplicate, "Total"};
  slots.new_initials = true;
  slots.open_page_boxes = true;
  c.end_of_frame(slots);
  // The order is the canvas's own and not the order of the assignments above: the comment
  // properties from the menu come before the view's default request, and the link follows the
  // field's duplication.
  EXPECT_EQ(c.app.calls, (std::vector<std::string>{
                             "sign p3 rect true field - certify true",
                             "sign p4 rect false field Empty1 certify false",
                             "attach p1 at 5,6",
                             "comment props p2 #0",
                             "comment default p2 #1",
                             "duplicate Total pages 1-12",
                             "edit link p0 #3",
                             "pad initials true by Ana",
                             "page boxes p4",
                         }));
  EXPECT_EQ(c.app.canvas_tool.kind, CanvasTool::Kind::Select) << "signing leaves the Sign tool";
  EXPECT_FALSE(v.sign_rect || v.sign_field || v.attach_file_at || v.make_default || v.edit_link) << "each taken";

  // A signed field is shown in the Signatures page, listed once.
  c.app.calls.clear();
  // Asking twice must not list the field twice. The slots are used again here and below, which
  // works because the earlier requests were taken out of them.
  for (int i = 0; i < 2; ++i) {
    v.sign_field = "Signed1";
    c.end_of_frame(slots);
  }
  EXPECT_TRUE(c.app.calls.empty());
  EXPECT_EQ(c.app.right_panel, RightPanel::Signatures);
  EXPECT_EQ(c.app.shown_signature_fields[0], (std::vector<std::string>{"Signed1"}));

  // Field properties while preparing; the page menu's edit and panel.
  c.app.canvas_tool = {CanvasTool::Kind::FormField, 0};
  v.prepare->primary = FieldPick{"Total", 2};
  slots.field_props_wanted = true;
  c.end_of_frame(slots);
  EXPECT_EQ(c.app.calls, (std::vector<std::string>{"field props Total widget 2"}));
  slots.menu_result = comments::CanvasAction{comments::CanvasAction::ShowCommentsPanel{}};
  c.end_of_frame(slots);
  EXPECT_EQ(c.app.right_panel, RightPanel::Comments);
  slots.menu_result = comments::CanvasAction{comments::CanvasAction::Apply{engine::Edit::DeleteAnnotation{{0, 0}}}};
  c.end_of_frame(slots);
  EXPECT_EQ(v.queued_edits.size(), 1u);

  // Tool changes: a placed stamp and a crop go back to Select.
  c.app.canvas_tool = {CanvasTool::Kind::Stamp, 0};
  slots.stamp_placed = true;
  c.end_of_frame(slots);
  EXPECT_EQ(c.app.canvas_tool, CanvasTool::select());
  c.app.canvas_tool = {CanvasTool::Kind::Crop, 0};
  // This replaces the deletion queued above. A page box edit in the queue is what ends the Crop
  // tool, with no separate flag as the stamp has.
  v.queued_edits = {engine::Edit::SetPageBox{{}, {0}, 1}};
  c.end_of_frame(slots);
  EXPECT_EQ(c.app.canvas_tool, CanvasTool::select());

  // An image that is not there cannot be saved; a replacement asks for a
  // picture.
  c.app.active = 0;
  // Page and image count from zero in the request and from one in the message, so 0 and 0 read as
  // page 1 and image 1.
  slots.image_request = canvas::ImageRequest{canvas::ImageRequest::Kind::Save, 0, 0};
  c.end_of_frame(slots);
  EXPECT_EQ(c.status(), "Couldn't save the image: page 1 has no image 1");
  // The list of answers stays empty, since the test looks at how the picture is asked for and not
  // at what is done with it.
  std::deque<Paths> answers;
  std::vector<Ask> asked;
  testing::answer_at_once(c.app.pickers, answers, asked);
  slots.image_request = canvas::ImageRequest{canvas::ImageRequest::Kind::Replace, 0, 0};
  c.end_of_frame(slots);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, "Replace image");
  ASSERT_EQ(asked[0].filters.size(), 1u);
  EXPECT_EQ(asked[0].filters[0].extensions.size(), 10u);
}

// --- Notices and gaps ---

TEST(CanvasNotices, TheFirstRuleThatAppliesWins) {
  using Facts = canvas::NoticeFacts;
  using Kind = inspect::FieldKind;
  const Facts::Signature valid{true, false, Facts::Status::Valid, std::nullopt};
  // The permission value has every bit set except 8, the one for modifying contents, so the
  // document counts as restricted.
  const engine::SecuritySummary secured{"AES, 256-bit", -1 & ~8, false, false, false};
  {
    SCOPED_TRACE("signed and secured: the signature bar alone, also once dismissed");
    Facts f;
    f.signatures = {valid};
    f.security = secured;
    // The signature bar wins over the security notice and ignores the dismissal. Once the
    // signatures are removed below, the security notice takes its place, and that one can be
    // dismissed.
    for (bool hidden : {false, true}) {
      const auto n = canvas::choose_notice(f, hidden);
      ASSERT_TRUE(n);
      EXPECT_EQ(n->text, "Signed and all signatures are valid.");
      EXPECT_TRUE(n->signature_bar);
    }
    f.signatures = {};
    const auto n = canvas::choose_notice(f, false);
    ASSERT_TRUE(n);
    EXPECT_TRUE(n->security_button);
    EXPECT_FALSE(canvas::choose_notice(f, true)) << "dismissed";
  }
  {
    SCOPED_TRACE("certified: the name, no organisation, an unknown issuer");
    Facts f;
    f.signatures = {{true, true, Facts::Status::Valid, Facts::Signer{"Ana Reyes", std::nullopt, std::nullopt}}};
    EXPECT_EQ(canvas::choose_notice(f, false)->text,
              "Certified by Ana Reyes, certificate issued by an unknown issuer.");
    // An invalid signature outranks the certification, so the signer's name gives way to the
    // warning.
    f.signatures[0].status = Facts::Status::Invalid;
    EXPECT_EQ(canvas::choose_notice(f, false)->text, "At least one signature is invalid.");
  }
  {
    SCOPED_TRACE("forms and repairs");
    Facts f;
    // Push buttons alone raise no form notice, so the repair is reported, but their presence still
    // takes away its Details button. Adding one text field changes both: the form notice comes
    // first and counts all four fields, buttons included.
    f.field_kinds = {Kind::PushButton, Kind::PushButton};
    f.repaired = true;
    auto n = canvas::choose_notice(f, false);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->text, "This file was damaged and has been repaired. Saving keeps the repaired version.");
    EXPECT_FALSE(n->details_button) << "not with fields";
    f.field_kinds = {Kind::Text, Kind::PushButton, Kind::PushButton, Kind::PushButton};
    n = canvas::choose_notice(f, false);
    EXPECT_EQ(n->text, "This document contains 4 interactive form fields.");
    EXPECT_TRUE(n->field_button);
    EXPECT_FALSE(n->details_button);
    f.field_kinds.clear();
    EXPECT_TRUE(canvas::choose_notice(f, false)->details_button);
    f.repaired = false;
    EXPECT_FALSE(canvas::choose_notice(f, false));
  }
}

TEST(CanvasNotices, XfaFormsComeBeforeOtherFields) {
  using Facts = canvas::NoticeFacts;
  Facts f;
  f.field_kinds = {inspect::FieldKind::Text};
  f.xfa = Facts::Xfa::Static;
  auto n = canvas::choose_notice(f, false);
  ASSERT_TRUE(n);
  EXPECT_EQ(n->text, "XFA form: its fields and its XFA data are kept in step, so other viewers show what you fill in.");
  EXPECT_TRUE(n->field_button);
  // Without a layout there is nothing to fill in, so the highlight button goes. With one the
  // fields exist again and the button returns. The counts follow the number, "1 page" but "3
  // fields", and the notes are joined by semicolons with a full stop at the end.
  f.xfa = Facts::Xfa::Dynamic;
  n = canvas::choose_notice(f, false);
  EXPECT_EQ(n->text,
            "This is a dynamic XFA form, which Tavrel can't display yet. What you see is the file's placeholder page.");
  EXPECT_FALSE(n->field_button);
  f.xfa_layout = Facts::XfaLayout{1, 3, {}};
  n = canvas::choose_notice(f, false);
  EXPECT_EQ(n->text, "Dynamic XFA form laid out from its template: 1 page, 3 fields.");
  EXPECT_TRUE(n->field_button);
  f.xfa_layout->notes = {"a table was cut", "an image is missing"};
  EXPECT_EQ(canvas::choose_notice(f, false)->text,
            "Dynamic XFA form laid out from its template: 1 page, 3 fields. a table was cut; an image is missing.");

  Facts buttons;
  buttons.field_kinds = {inspect::FieldKind::PushButton};
  EXPECT_FALSE(canvas::choose_notice(buttons, false)) << "push buttons only";
}

TEST(CanvasNotices, TheBarFollowsTheSignaturesAndDetailsOpensTheAdvancedProperties) {
  Canvas c;
  // The document area reads the signatures the validation left.
  sign::pdf::SignatureInfo valid;
  valid.is_signed = true;
  valid.status = sign::pdf::SignatureStatus::Valid;
  // The list is shared and constant, so the whole of it is replaced instead of being changed in
  // place.
  c.doc().signatures = std::make_shared<const std::vector<engine::SignatureInfo>>(
      std::vector<engine::SignatureInfo>{{"Sig1", true, valid}});
  c.view().notices_hidden = true;
  c.frame();
  EXPECT_NE(c.h.node("Signed and all signatures are valid."), nullptr) << "also once dismissed";
  EXPECT_NE(c.h.node("Signature panel"), nullptr);
  EXPECT_EQ(c.h.node("Dismiss"), nullptr);

  canvas::NoticeFacts repaired;
  repaired.repaired = true;
  // The dereference relies on a repaired file giving a notice when nothing else applies and it has
  // not been dismissed.
  canvas::Notice n = *canvas::choose_notice(repaired, false);
  ASSERT_TRUE(n.details_button);
  c.click_on("Details", [&](ui::Ui& ui) { canvas::notice_bar(c.view(), c.app.view_defaults, c.app.dialog, ui, n); });
  ASSERT_TRUE(c.app.dialog);
  EXPECT_EQ(dialog_name(*c.app.dialog), "Properties(Advanced)");
}

TEST(CanvasNotices, ButtonsActAndNarrowBarsCutTheirText) {
  Canvas c;
  canvas::Notice n;
  n.text = "This document is secured. Some changes are restricted by its security settings.";
  n.icon = "lock";
  n.security_button = true;
  n.field_button = true;
  // Shows the notice bar alone and works its buttons through references to the view, the defaults
  // and the dialog, so the effects of one press remain for the next.
  const auto press = [&](std::string_view label) {
    c.click_on(label, [&](ui::Ui& ui) { canvas::notice_bar(c.view(), c.app.view_defaults, c.app.dialog, ui, n); });
  };
  press("Security settings");
  ASSERT_TRUE(c.app.dialog);
  EXPECT_EQ(dialog_name(*c.app.dialog), "Properties(Security)");
  press("Highlight fields");
  // The switch is written to the open tab and to the defaults for new ones, and it is the defaults
  // that appear in the saved settings.
  EXPECT_TRUE(c.view().highlight_fields);
  EXPECT_TRUE(c.app.view_defaults.highlight_fields) << "saved with the settings";
  EXPECT_NE(c.app.persist().find("\"highlight_fields\":true"), std::string::npos);
  press("Dismiss");
  EXPECT_TRUE(c.view().notices_hidden);

  const ui::FontId font{"proportional", 14};
  const std::string cut = canvas::ellipsized(c.h.ctx(), n.text, font, 100);
  EXPECT_TRUE(cut.ends_with("…"));
  EXPECT_LE(c.h.ctx().text_size(font, cut).x, 100);
  EXPECT_EQ(canvas::ellipsized(c.h.ctx(), "ok", font, 100), "ok");

  // A bar too narrow for 120 points of message keeps it on one line, cut.
  ui::Harness narrow({420, 200});
  narrow.frame([&](ui::Ui& ui) { canvas::notice_bar(c.view(), c.app.view_defaults, c.app.dialog, ui, n); });
  bool cut_label = false;
  for (const ui::AccessNode& node : narrow.access_tree().nodes) {
    const std::string label = node.label.value_or("");
    cut_label = cut_label || (label.ends_with("…") && label.starts_with("This doc"));
  }
  EXPECT_TRUE(cut_label);
}

TEST(CanvasGaps, TheNearestCellsSideNamesTheGap) {
  // Cells 0 and 1 share a row and cell 2 stands below cell 0, with 40 points between the rows. The
  // nearest cell is found first, then its centre decides between the gap before it and the one
  // after. At y = 120 the point is 20 from both rows.
  const std::vector<std::pair<std::size_t, ui::Rect>> cells{
      {0, ui::Rect{{0, 0}, {100, 100}}}, {1, ui::Rect{{120, 0}, {220, 100}}}, {2, ui::Rect{{0, 140}, {100, 240}}}};
  EXPECT_EQ(canvas::drop_gap(cells, 50, 50), 1u) << "on the centre line: after";
  EXPECT_EQ(canvas::drop_gap(cells, 49, 50), 0u);
  EXPECT_EQ(canvas::drop_gap(cells, 20, 120), 0u) << "a tie between rows: the earlier cell";
  // The point is 80 to the right of cell 1 and 100 below it, but 200 to the right of cell 2. Cell
  // 1 is therefore the nearer one, and the gap after it is 2.
  EXPECT_EQ(canvas::drop_gap(cells, 300, 200), 2u) << "beyond the last row's end: after its last cell";
  EXPECT_EQ(canvas::drop_gap({}, 1, 1), std::nullopt);
  const std::vector<std::pair<std::size_t, ui::Rect>> empty_rect{{4, ui::Rect{{10, 10}, {0, 0}}}};
  EXPECT_EQ(canvas::drop_gap(empty_rect, 0, 0), 4u) << "a rectangle of no extent is infinitely far yet the only one";
}

TEST(CanvasGaps, TheGapButtonShowsItsLineOnHoverAndFilesShowTheirGap) {
  Canvas c;
  const ui::Tokens tokens = ui::Tokens::get(c.h.ctx());
  // Overwritten by each frame, so it is read right after the frame that sees the release.
  bool clicked = false;
  const auto button = [&] {
    c.h.frame([&](ui::Ui& ui) { clicked = canvas::gap_button(ui, 3, 200, 200, 120, "Insert pages here", tokens); });
  };
  // Picks out the insertion line by its width of 3, which leaves aside the other shapes drawn in
  // the frame.
  const auto lines = [&] {
    std::vector<ui::Rect> out;
    for (const ui::PaintedShape& s : c.h.shapes()) {
      if (s.kind == ui::PaintedShape::Kind::Line && s.width == 3) out.push_back(s.rect);
    }
    return out;
  };
  c.h.move_pointer({500, 500});
  button();
  EXPECT_NE(c.h.node("Insert pages here"), nullptr) << "a button labelled with its tooltip";
  EXPECT_TRUE(lines().empty());
  c.h.move_pointer({205, 195});
  button();
  ASSERT_EQ(lines().size(), 1u) << "the insertion line";
  EXPECT_FLOAT_EQ(lines()[0].height(), 120);
  c.h.press();
  button();
  c.h.release();
  button();
  EXPECT_TRUE(clicked);

  // Files dragged over the organiser: the outline, the gap's line, the badge.
  const std::vector<std::pair<std::size_t, ui::Rect>> cells{{0, ui::Rect{{20, 20}, {120, 160}}},
                                                            {1, ui::Rect{{140, 20}, {240, 160}}}};
  const ui::Rect area{{0, 0}, {600, 400}};
  const auto drop = [&](bool may_organise, bool grid_drag) {
    // The hovered files belong to one frame's input, so they are set again before every call.
    c.h.next_input().hovered_files = {"/tmp/a.pdf"};
    c.h.frame(
        [&](ui::Ui& ui) { canvas::file_drop_feedback(ui, c.view(), cells, area, may_organise, grid_drag, tokens); });
  };
  // The pointer is over cell 1, right of its centre at x = 190, so the gap is the one after it, 2.
  // The later calls keep pointer and files as they are, so the flags alone explain why the target
  // goes.
  c.h.move_pointer({230, 90});
  drop(true, false);
  EXPECT_EQ(c.view().drop_target, 2u);
  ASSERT_EQ(lines().size(), 1u);
  EXPECT_FLOAT_EQ(lines()[0].min.x, 237) << "after the last cell";
  drop(true, true);
  EXPECT_FALSE(c.view().drop_target) << "pages of the grid are being dragged";
  EXPECT_TRUE(lines().empty());
  drop(false, false);
  EXPECT_FALSE(c.view().drop_target);
  EXPECT_TRUE(c.h.shapes().empty()) << "nothing drawn where pages may not be organised";
}

TEST(CanvasFindBar, EachToggleOfAnOptionSearchesAgain) {
  Canvas c(2);
  DocView& v = c.view();
  // "Ab ab" holds two hits a page when case is ignored and one when it counts, so the two pages
  // give 4 and 2.
  for (std::size_t p = 0; p < 2; ++p) v.text_layers[p] = one_line("Ab ab");
  v.find = Find{};
  v.find->query = "ab";
  c.frame();
  EXPECT_EQ(v.find->matches.size(), 4u);
  // The click shows the options by themselves, so the search runs in the frame of the document
  // area that follows. Toggling twice shows that switching the option off empties what was
  // searched just as switching it on does.
  const auto toggle = [&] {
    c.click_on("Case-sensitive",
               [&](ui::Ui& ui) { canvas::find_options(ui, v.find->searched, v.find->match_case, v.find->whole_word); });
    c.frame();
  };
  toggle();
  EXPECT_EQ(v.find->matches.size(), 2u) << "case-sensitive";
  toggle();
  EXPECT_EQ(v.find->matches.size(), 4u) << "searched again";
}

}  // namespace
}  // namespace tavrel::desktop
