// Text boxes and pictures added on the page: how a draft ends, the
// character check and its memo, the draft on the canvas with the Add text
// tool (the editor's buttons, a second box, Save refused), and the items'
// geometry (turns, flips, crops, corner drags, moves, overlaps, outlines).
#include "page_edit/added/added_content.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

#include "canvas/area/canvas.h"
#include "canvas/canvas_fakes.h"
#include "canvas/view/page_xform.h"
#include "creation/create_ui.h"
#include "edit/text/lines.h"
#include "page_edit/added/add_image.h"
#include "page_edit/added/image_panel.h"
#include "page_edit/gestures.h"
#include "page_edit/page_canvas.h"
#include "page_edit/page_edit_pdf.h"
#include "page_edit/text/pane_extras.h"
#include "peer_tools.h"
#include "recording_app.h"
#include "test_files.h"

namespace tavrel::desktop {
namespace {

namespace added = edit::added;
namespace fs = std::filesystem;
using content_ui::ContentView;
using content_ui::TextDraft;

// Compared whole, and also used to find the message's node on the canvas, so it must match the
// shown wording to the letter.
const std::string kAlphaMessage =
    "The standard fonts can't draw “α” (U+03B1). Only Western European characters can be added as text for now.";

// The rectangle is left, bottom, right, top in page points, so this box is 200 wide and 20 high.
// The size is left at its default, which the tests below expect to be 12.
added::Added text_item(std::size_t page, std::string text) {
  return {added::Content{added::TextBox{.text = std::move(text), .rect = {100, 100, 300, 120}}}, page, {}};
}
added::Added picture_item(std::size_t page) {
  return {added::Content{added::Picture{.rect = {10, 10, 110, 60}}}, page, {}};
}

// Grey pixels with each fourth byte, the alpha, set to 0xFF, so the picture is opaque.
cos::SharedBuffer png() {
  std::vector<std::uint8_t> pixels(4 * 4 * 4, 0x80);
  for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 0xFF;
  auto made = create_ui::png_from_rgba(4, 4, pixels);
  return std::make_shared<const std::vector<std::uint8_t>>(made.value());
}

TEST(AddedDrafts, FinishingMakesOneEditOrNone) {
  // Page 1 holds a text box (ordinal 0) and a picture (1); page 0 one box.
  const std::vector<engine::LibraryRecord> items{text_item(0, "Other"), text_item(1, "Hello"), picture_item(1)};
  enum class Made { None, Add, Delete, Update };
  struct Case {
    const char* name;
    // An ordinal within the draft's page, not an index into the whole list: 0 on page 1 means
    // "Hello", though "Other" comes first in `items`. None stands for a new box.
    std::optional<std::size_t> existing;
    std::string typed;
    Made made;
    std::string text;
  };
  // Trailing white space is cut before the text is judged. "Hello  \n" becomes "Hello", equals the
  // stored text and makes no edit, while "   " becomes empty and deletes the item it was opened
  // from.
  const Case cases[] = {
      {"trailing white space goes, leading stays", std::nullopt, "  a b   ", Made::Add, "  a b"},
      {"spaces only on a new box", std::nullopt, "  \n\t ", Made::None, ""},
      {"spaces only on an item deletes it", 0, "   ", Made::Delete, ""},
      {"reopened and unchanged", 0, "Hello  \n", Made::None, ""},
      {"reopened and retyped", 0, "Hi there", Made::Update, "Hi there"},
      {"a picture is not retyped", 1, "text", Made::None, ""},
      {"a vanished item", 5, "text", Made::None, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextDraft draft;
    draft.existing = c.existing;
    draft.text = c.typed;
    draft.page = 1;
    // Rectangle, size and family all differ from those of the stored item, so the Update case can
    // tell whether they came from the draft or from the item.
    draft.rect = {5, 6, 205, 20};
    draft.look.size = 18;
    draft.look.family = added::Family::Times;
    ContentView content;
    const std::optional<engine::Edit> edit = content_ui::finish(draft, items, content);
    ASSERT_EQ(edit.has_value(), c.made != Made::None);
    if (c.made == Made::Add) {
      const auto* add = edit->as<engine::Edit::AddText>();
      ASSERT_NE(add, nullptr);
      // The edit carries its content untyped. The pointer form of `any_cast` gives null for
      // another type instead of throwing, so the test can report it.
      const auto* made = std::any_cast<added::Content>(&add->content);
      ASSERT_NE(made, nullptr);
      const added::TextBox& box = *made->text();
      EXPECT_EQ(box.text, c.text);
      EXPECT_EQ(box.rect, draft.rect);
      EXPECT_EQ(box.size, 18);
      EXPECT_EQ(box.family, added::Family::Times);
      EXPECT_EQ(add->page, 1u);
      // Set while finishing, before the edit is applied: page 1 has ordinals 0 and 1, so the new
      // box will be 2.
      EXPECT_EQ(content.select_next, (engine::ItemRef{1, 2})) << "after the page's two items";
    } else {
      EXPECT_FALSE(content.select_next);
    }
    if (c.made == Made::Delete) {
      EXPECT_EQ(edit->as<engine::Edit::DeleteContent>()->item, (engine::ItemRef{1, 0}));
    }
    if (c.made == Made::Update) {
      const auto* update = edit->as<engine::Edit::UpdateContent>();
      ASSERT_NE(update, nullptr);
      EXPECT_EQ(update->item, (engine::ItemRef{1, 0}));
      const auto* changed = std::any_cast<added::Content>(&update->content);
      ASSERT_NE(changed, nullptr);
      const added::TextBox& box = *changed->text();
      EXPECT_EQ(box.text, c.text);
      EXPECT_EQ(box.rect, (added::Rect4{100, 100, 300, 120})) << "the item's box and look stay";
      // The item's 12, not the draft's 18: retyping replaces the text and nothing else.
      EXPECT_EQ(box.size, 12);
    }
  }
}

TEST(AddedDrafts, TheCharacterCheckAsksTheLibraryOncePerLook) {
  struct Case {
    std::string text;
    std::optional<std::string> message;
  };
  const Case cases[] = {
      {"Price: 10 €", std::nullopt},
      {"tab\there", std::nullopt},
      {"beta α", kAlphaMessage},
  };
  for (const Case& c : cases) {
    ContentView content;
    content.draft = TextDraft{.text = c.text};
    const auto bad = content_ui::undrawable(*content.draft, content.memo);
    EXPECT_EQ(bad ? std::optional(content_ui::undrawable_message(*bad)) : std::nullopt, c.message) << c.text;
    // This call also asks the draft to take the focus when it is blocked, so it must come before
    // the check of `want_focus`.
    EXPECT_EQ(content.hold_blocked(), c.message.has_value()) << c.text;
    EXPECT_EQ(content.draft->want_focus, c.message.has_value()) << "a held draft takes the keyboard again";
  }

  int asked = 0;
  // Wraps the real check to count how often it is reached. An answer from the memo leaves `asked`
  // alone.
  const content_ui::UndrawableCheck counting = [&](const added::TextBox& box) {
    ++asked;
    return added::first_undrawable(box);
  };
  content_ui::UndrawableMemo memo;
  TextDraft draft{.text = "same"};
  content_ui::undrawable(draft, memo, counting);
  content_ui::undrawable(draft, memo, counting);
  draft.text = "same  ";
  content_ui::undrawable(draft, memo, counting);
  EXPECT_EQ(asked, 1) << "the same look, trailing spaces aside, is answered from the memo";
  // The changes pile up on one draft, and each alters a single thing the check depends on. Each is
  // looked up twice: the first call asks again, the second is answered from the memo, so five
  // changes make 1 + 5 = 6 in all.
  const std::vector<std::function<void(TextDraft&)>> changes{
      [](TextDraft& d) { d.text = "other"; },
      [](TextDraft& d) { d.rect[2] = 400; },
      [](TextDraft& d) { d.look.size = 30; },
      [](TextDraft& d) {
        d.look.color = {1, 0, 0};
      },
      [](TextDraft& d) { d.look.family = added::Family::Courier; },
  };
  for (const auto& change : changes) {
    change(draft);
    content_ui::undrawable(draft, memo, counting);
    content_ui::undrawable(draft, memo, counting);
  }
  EXPECT_EQ(asked, 1 + static_cast<int>(changes.size()));
}

// The test page at 100 % (4/3 screen points a page point) with the Add text
// tool, its edits applied as the window applies them.
struct AddCanvas : testing::PageCanvas {
  // Two frames are drawn before a test starts, so clicks land on a page that is already laid out.
  explicit AddCanvas(cos::SharedBuffer pdf = testing::paragraphs_pdf())
      : PageCanvas(std::move(pdf), CanvasTool{CanvasTool::Kind::AddText, 0}) {
    frame();
    frame();
  }
  // Draws, then applies an edit the drawing left queued. The label is noted first, while the edit
  // is still in the queue. The result shows on the canvas only in the next frame, which is why the
  // tests often draw one more.
  void frame() override {
    draw();
    if (!view().queued_edits.empty()) {
      edits.push_back(view().queued_edits.front().label());
      EXPECT_TRUE(app.apply_queued_edit(0)) << app.status.value_or("");
    }
  }
  ContentView& content() { return view().content; }
  // Takes a point of page 0 in page space, where y grows upwards, and gives its place on the
  // screen, where y grows downwards.
  ui::Vec2 at(double x, double y) { return xform().user_to_screen(doc().info.pages[0], {x, y}); }
  std::vector<added::Added> items() {
    std::vector<added::Added> out;
    for (const auto& r : doc().added) out.push_back(std::any_cast<added::Added>(r));
    return out;
  }
  // Draws first so that the button's bounds belong to the current state. A failed ASSERT leaves
  // only this helper; the calling test runs on.
  void press_button(std::string_view label) {
    draw();
    const ui::AccessNode* node = h.node(label);
    ASSERT_NE(node, nullptr) << label;
    ASSERT_TRUE(node->bounds);
    click(node->bounds->center());
  }

  // Holds labels of edits applied by `frame` from the queue. Those made through `apply_edit` or
  // `commit_typing` are not in it.
  std::vector<std::string> edits;
};

TEST(AddedDrafts, OnTheCanvasWithTheAddTextTool) {
  AddCanvas t;
  // An empty spot of the page: a box 200 wide, its top left at the click.
  t.click(t.at(100, 400));
  ASSERT_TRUE(t.content().draft);
  const added::Rect4 r = t.content().draft->rect;
  EXPECT_NEAR(r[0], 100, 0.01);
  EXPECT_NEAR(r[3], 400, 0.01);
  EXPECT_NEAR(r[2] - r[0], 200, 0.01);
  // One line of text at the default size: 1.2 × 12 = 14.4 points high.
  EXPECT_NEAR(r[3] - r[1], 1.2 * 12, 0.01);
  t.frame();
  t.h.type("First box");
  t.frame();
  EXPECT_EQ(t.view().typing.size(), 1u) << "the draft is the tab's typing";

  // A second click finishes the first box and opens another.
  t.click(t.at(100, 300));
  ASSERT_EQ(t.items().size(), 1u);
  EXPECT_EQ(t.items()[0].content.text()->text, "First box");
  ASSERT_TRUE(t.content().draft);
  EXPECT_FALSE(t.content().draft->existing);
  t.frame();

  // A character the fonts can't draw: named under the box; Done, a click
  // for a new box, and Save all refused.
  t.h.type("Greek α");
  t.frame();
  t.frame();
  EXPECT_NE(t.h.node(kAlphaMessage), nullptr);
  t.press_button("Done adding text");
  ASSERT_TRUE(t.content().draft);
  t.click(t.at(100, 150));
  ASSERT_TRUE(t.content().draft);
  // 300 is the top of the second box. Had the click at 150 opened a new draft, the top would have
  // moved there.
  EXPECT_NEAR(t.content().draft->rect[3], 300, 0.01) << "the held draft stays where it was";
  // Save goes through this call. False means the typing could not be committed, and the reason is
  // left in the status.
  EXPECT_FALSE(t.app.room().host.commit_typing(t.view().doc_id));
  EXPECT_EQ(t.app.status, kAlphaMessage);
  EXPECT_EQ(t.items().size(), 1u);

  // Without it Done finishes, the new box is selected once it is there
  // and the tool goes back to Select.
  t.frame();
  // Removes only the α and leaves "Greek ". The space left at the end is cut on finishing, so the
  // item reads "Greek".
  t.h.key(ui::Key::Backspace);
  t.frame();
  t.press_button("Done adding text");
  t.frame();
  ASSERT_EQ(t.items().size(), 2u);
  EXPECT_EQ(t.items()[1].content.text()->text, "Greek");
  EXPECT_EQ(t.view().selected_item, (engine::ItemRef{0, 1}));
  EXPECT_EQ(t.app.canvas_tool.kind, CanvasTool::Kind::Select);
  t.frame();
  EXPECT_TRUE(t.view().typing.empty());

  // A box ended with Escape adds nothing; Save commits an open one.
  t.app.canvas_tool = CanvasTool{CanvasTool::Kind::AddText, 0};
  t.click(t.at(300, 600));
  t.frame();
  t.h.type("dropped");
  t.frame();
  t.h.key(ui::Key::Escape);
  t.frame();
  // The editor's area is gone from the window one frame later.
  t.frame();
  EXPECT_FALSE(t.content().draft);
  EXPECT_EQ(t.app.canvas_tool.kind, CanvasTool::Kind::AddText) << "Escape was the editor's";
  t.click(t.at(300, 600));
  t.frame();
  t.h.type("kept by Save");
  t.frame();
  ASSERT_TRUE(t.content().draft);
  EXPECT_EQ(t.content().draft->text, "kept by Save");
  // The edit is applied within the call, so the item is there without another frame.
  ASSERT_TRUE(t.app.room().host.commit_typing(t.view().doc_id)) << t.app.status.value_or("");
  ASSERT_EQ(t.items().size(), 3u);
  EXPECT_EQ(t.items()[2].content.text()->text, "kept by Save");
  // Three items but two labels: the box kept by Save was applied by `commit_typing` and did not
  // pass through the queue, and the dropped one made no edit.
  EXPECT_EQ(t.edits, (std::vector<std::string>{"Add text", "Add text"}));
}

// A box typed on a turned page starts at the click and reads upright as
// the page is shown, on every turn of the page and of the view.
TEST(AddedDrafts, PlacedAtTheClickAndUprightOnTurnedPages) {
  for (const std::uint16_t page_turn : {0, 90, 180, 270}) {
    for (const std::uint16_t view_turn : {0, 90}) {
      SCOPED_TRACE(fmt::format("page {} view {}", page_turn, view_turn));
      std::vector<engine::PageInfo> pages = testing::pages_of(1);
      // The page's width and height are given as shown: a quarter or three quarter turn makes the
      // upright 612 by 792 page 792 by 612.
      const bool sideways = page_turn % 180 != 0;
      pages[0].rotation = page_turn;
      pages[0].width = sideways ? 792 : 612;
      pages[0].height = sideways ? 612 : 792;
      const ui::Vec2 shown{pages[0].width, pages[0].height};
      const bool across = view_turn % 180 != 0;
      // One screen point to a page point, with the page's corner at the origin. A view turned by
      // 90 swaps the sides of the rectangle the page fills on screen.
      const PageXform xform{{{0, 0}, across ? ui::Vec2{shown.y, shown.x} : shown}, shown, view_turn};
      const ui::Vec2 click{100, 150};
      const TextDraft draft = content_ui::new_draft(added::TextBox{}, 0, shown::to_shown(xform, pages, 0, click));
      // The editor covers the box from the click.
      const ui::Rect editor = shown::shown_rect(xform, pages, 0, draft.rect);
      // Turned a quarter clockwise, the top left corner of the box lies at the top right on
      // screen. The click is then met by the editor's right edge instead of its left.
      EXPECT_NEAR(across ? editor.max.x : editor.min.x, click.x, 0.01);
      EXPECT_NEAR(editor.min.y, click.y, 0.01);

      const std::string rotate = fmt::format("/Rotate {}", page_turn);
      // A real page with the same turn as `pages`. Its MediaBox stays upright, so only /Rotate
      // turns it, and the text is drawn and read back in unturned page space.
      auto doc = cos::Document::open(
          engine::testing::pdf_of({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + rotate + " >>"},
                                  "/Root 1 0 R"));
      ASSERT_TRUE(doc);
      added::TextBox box;
      box.text = "Placed";
      box.rect = draft.rect;
      ASSERT_TRUE(added::add_content(*doc, 0, added::Content{box}));
      const auto lines = edit::text::text_lines(*doc, 0);
      ASSERT_TRUE(lines);
      ASSERT_EQ(lines->size(), 1u);
      const edit::text::TextLine& line = lines->front();
      EXPECT_EQ(line.text, "Placed");
      // Where the baseline starts and where it heads, on screen.
      const ui::Vec2 start = xform.user_to_screen(pages[0], {line.origin.x, line.origin.y});
      // A second point 10 units along the text's own x axis, taken through the text and page
      // matrices. Start and second point together give the direction the line runs on screen.
      const ui::Vec2 ahead = xform.user_to_screen(
          pages[0], {line.origin.x + 10 * line.tm.then(line.ctm).a, line.origin.y + 10 * line.tm.then(line.ctm).b});
      const ui::Vec2 along = ahead - start;
      const ui::Vec2 from_click = start - click;
      if (view_turn == 0) {
        EXPECT_GT(along.x, 0);
        EXPECT_NEAR(along.y, 0, 0.01);
        EXPECT_NEAR(from_click.x, 0, 0.01);
        // The baseline lies 0.95 × 12 = 11.4 points below the click, within the first line of the
        // box.
        EXPECT_NEAR(from_click.y, 0.95 * 12, 0.01);
      } else {
        // The view turns the page and what is on it a quarter clockwise.
        EXPECT_GT(along.y, 0);
        EXPECT_NEAR(along.x, 0, 0.01);
        EXPECT_NEAR(from_click.y, 0, 0.01);
        // The same 11.4 points, now to the left: the text runs down the screen, and what was below
        // it points left.
        EXPECT_NEAR(from_click.x, -0.95 * 12, 0.01);
      }
    }
  }
}

TEST(AddedDrafts, AnImageAddedBesideTwoItemsIsSelectedOnceApplied) {
  AddCanvas t;
  t.app.canvas_tool = CanvasTool::select();
  ASSERT_TRUE(t.app.apply_edit(engine::Edit::AddText{added::Content{text_item(0, "one").content}, 0}));
  ASSERT_TRUE(t.app.apply_edit(engine::Edit::AddText{added::Content{text_item(0, "two").content}, 0}));
  t.app.room().host.show_tool("edit");
  ASSERT_TRUE(content_ui::add_image(t.app.room(), "dot.png", png()));
  // The item exists already, but its selection waits in the content view until the next drawing
  // takes it up.
  EXPECT_FALSE(t.view().selected_item) << "not before the page is drawn again";
  t.frame();
  // Two boxes hold ordinals 0 and 1, so the picture is 2. Ordinals count text and pictures
  // together.
  EXPECT_EQ(t.view().selected_item, (engine::ItemRef{0, 2}));
  ASSERT_EQ(t.items().size(), 3u);
  EXPECT_TRUE(t.items()[2].content.image());
}

TEST(AddedItems, TurnsFlipsCropsAndDrags) {
  // Turns about the centre.
  const added::Picture wide{.rect = {0, 0, 100, 50}};
  // True turns counterclockwise. The centre (50, 25) stays and the sides swap: 50 wide gives x
  // from 25 to 75, 100 high gives y from -25 to 75. The box may reach past the page's edge.
  const added::Picture once = content_ui::turned(wide, true);
  EXPECT_EQ(once.quarter_turns, 1);
  EXPECT_EQ(once.rect, (added::Rect4{25, -25, 75, 75}));
  const added::Picture twice = content_ui::turned(once, true);
  EXPECT_EQ(twice.quarter_turns, 2);
  EXPECT_EQ(twice.rect, wide.rect);
  // The count wraps within 0 to 3: one turn clockwise from 0 is 3.
  EXPECT_EQ(content_ui::turned(wide, false).quarter_turns, 3);
  EXPECT_EQ(content_ui::turned(once, false), wide);
  // Flips act as the picture is shown: across its own axes once turned.
  EXPECT_TRUE(content_ui::flipped(wide, true).flip_h);
  // After one quarter turn the picture's own vertical axis lies across the screen, so a horizontal
  // flip as shown sets `flip_v`. After two turns the axes line up again and it sets `flip_h`.
  EXPECT_TRUE(content_ui::flipped(once, true).flip_v);
  EXPECT_FALSE(content_ui::flipped(once, true).flip_h);
  EXPECT_TRUE(content_ui::flipped(once, false).flip_h);
  EXPECT_TRUE(content_ui::flipped(twice, true).flip_h);

  // Corner drags: a picture keeps its aspect and stops at 5 %; a text box
  // flips past the opposite corner and is normalised.
  const ui::Rect box{{100, 100}, {300, 200}};
  struct Drag {
    const char* name;
    // The two flags are left and top, in screen space where y grows downwards: {false, false} is
    // the bottom right corner. None moves the whole box.
    std::optional<content_ui::Corner> corner;
    ui::Vec2 by;
    bool picture;
    ui::Rect want;
  };
  // For a picture the side that grew more sets the scale: by (100, 10) the 200 by 100 box asks for
  // 1.5 and 1.1, so it becomes 300 by 150. The corner opposite the dragged one stays fixed: from
  // the top left, 220 by 110 ends at (300, 200) and so starts at (80, 90). The lower limit of 5 %
  // leaves 10 by 5.
  const Drag drags[] = {
      {"move", std::nullopt, {10, -5}, false, {{110, 95}, {310, 195}}},
      {"picture grown by the bottom right",
       content_ui::Corner{false, false},
       {100, 10},
       true,
       {{100, 100}, {400, 250}}},
      {"picture past its top left", content_ui::Corner{false, false}, {-500, -500}, true, {{100, 100}, {110, 105}}},
      {"picture by the top left", content_ui::Corner{true, true}, {-20, 0}, true, {{80, 90}, {300, 200}}},
      {"text box past its top left", content_ui::Corner{false, false}, {-250, -150}, false, {{50, 50}, {100, 100}}},
      {"text box by the top right", content_ui::Corner{false, true}, {10, 30}, false, {{100, 130}, {310, 200}}},
  };
  for (const Drag& d : drags) {
    EXPECT_EQ(content_ui::dragged(box, d.corner, d.by, d.picture), d.want) << d.name;
  }

  // Hits: the last added wins; corners within 6 points.
  const std::vector<ui::Rect> screens{{{0, 0}, {100, 100}}, {{50, 50}, {150, 150}}};
  // The point lies in both rectangles, and the later one is on top.
  EXPECT_EQ(content_ui::item_at(screens, {75, 75}), 1u);
  EXPECT_EQ(content_ui::item_at(screens, {10, 10}), 0u);
  // 1.5 points past the right edge still hits; 153 is 3 points past and misses.
  EXPECT_EQ(content_ui::item_at(screens, {151.5f, 100}), 1u) << "within 2 points";
  EXPECT_FALSE(content_ui::item_at(screens, {153, 100}));
  // The bottom left corner is (100, 200), 4 points away on each axis. The middle of the box is
  // near no corner.
  EXPECT_EQ(content_ui::corner_at(box, {104, 196}), (content_ui::Corner{true, false}));
  EXPECT_FALSE(content_ui::corner_at(box, {200, 150}));

  // A drag under a point does nothing; a moved text box keeps its height.
  const std::vector<engine::PageInfo> pages = testing::pages_of(1);
  const PageXform xform{{{0, 0}, {612, 792}}, {612, 792}, 0};
  // The height, 100.3, differs on purpose from the 100 of the screen box, so the checks below can
  // tell which of the two is kept.
  const added::Added text{added::Content{added::TextBox{.rect = {100, 592, 300, 692.3}}}, 0, {}};
  EXPECT_FALSE(content_ui::drag_edit(text, {0, 0}, box, {0.5f, 0}, std::nullopt, xform, pages));
  const auto moved = content_ui::drag_edit(text, {0, 0}, box, {20, 10}, std::nullopt, xform, pages);
  ASSERT_TRUE(moved);
  const added::Rect4 now = std::any_cast<added::Content>(moved->as<engine::Edit::UpdateContent>()->content).rect();
  EXPECT_NEAR(now[0], 120, 0.01);
  // The top comes from the dragged screen box: 100 + 10 = 110 down the page is 792 - 110 = 682.
  // The height comes from the item, so the bottom lies 100.3 below that and rounding on screen
  // cannot change the size.
  EXPECT_NEAR(now[3], 682, 0.01);
  EXPECT_NEAR(now[3] - now[1], 692.3 - 592, 1e-9);
}

TEST(AddedItems, TheImageButtonsChangeTheWorkingCopy) {
  const added::Picture start{.rect = {0, 0, 100, 50}, .quarter_turns = 3};
  struct Case {
    std::vector<std::string_view> pressed;
    panels::ImageAction action;
    added::Picture want;
  };
  // Turned three quarters, the picture's own axes lie across its box's: a
  // flip as shown is the other one of its own.
  added::Picture flipped_h = start;
  flipped_h.flip_v = true;
  added::Picture flipped_v = start;
  flipped_v.flip_h = true;
  // Turning counterclockwise from 3 wraps to 0, clockwise gives 2. Two equal flips cancel out in
  // the picture, yet the action still says Changed, as it reports the press and not a difference.
  const Case cases[] = {
      {{"Rotate counterclockwise"}, panels::ImageAction::Changed, content_ui::turned(start, true)},
      {{"Rotate clockwise"}, panels::ImageAction::Changed, content_ui::turned(start, false)},
      {{"Flip horizontal"}, panels::ImageAction::Changed, flipped_h},
      {{"Flip vertical"}, panels::ImageAction::Changed, flipped_v},
      {{"Flip horizontal", "Flip horizontal"}, panels::ImageAction::Changed, start},
      {{"Replace image"}, panels::ImageAction::Replace, start},
  };
  for (const Case& c : cases) {
    ui::Harness h({600, 200});
    added::Picture copy = start;
    panels::ImageAction action = panels::ImageAction::None;
    const auto draw = [&] {
      h.frame([&](ui::Ui& ui) {
        ui.horizontal([&](ui::Ui& row) {
          const panels::ImageAction now = content_ui::image_buttons(row, copy);
          // Frames without a press return None, so only another answer is stored; otherwise the
          // last frame drawn would wipe the result.
          if (now != panels::ImageAction::None) action = now;
        });
      });
    };
    draw();
    for (const std::string_view label : c.pressed) {
      const ui::AccessNode* button = testing::widget(h, label, ui::Role::Button);
      ASSERT_NE(button, nullptr) << label;
      // Press and release are drawn in separate frames, as a button sees them in turn. The frame
      // before the loop gives the buttons the bounds used here.
      h.move_pointer(button->bounds->center());
      h.press();
      draw();
      h.release();
      draw();
      h.advance_time(1);
    }
    EXPECT_EQ(action, c.action) << c.pressed[0];
    EXPECT_EQ(copy, c.want) << c.pressed[0] << " ×" << c.pressed.size();
  }
}

TEST(AddedItems, CropFieldsStoreWholePercentsWhenADragEnds) {
  // A crop of 0.123 shows 12; a drag that does not move stores 0.12.
  ui::Harness h({600, 200});
  std::array<int, 4> percents{12, 0, 0, 0};
  bool done = false;
  const auto draw = [&] {
    // The fields work on a copy, which is kept only in the frame that reports `done`. What they
    // show during a drag does not reach `percents`.
    std::array<int, 4> shown = percents;
    h.frame([&](ui::Ui& ui) { ui.horizontal([&](ui::Ui& row) { done = content_ui::crop_fields(row, shown); }); });
    if (done) percents = shown;
  };
  draw();
  const ui::AccessNode* left = testing::widget(h, "L", ui::Role::TextInput);
  ASSERT_NE(left, nullptr);
  ASSERT_TRUE(left->numeric_value);
  EXPECT_EQ(*left->numeric_value, 12);
  // A point 5 to the left of the field and 8 below its top edge, on the grip beside it rather than
  // in the text.
  const ui::Vec2 grip = left->bounds->min - ui::Vec2{5, -8};
  h.move_pointer(grip);
  h.press();
  draw();
  EXPECT_FALSE(done) << "not while the grip is held";
  h.release();
  draw();
  ASSERT_TRUE(done);
  const added::Picture picture{.crop = {0.123, 0, 0, 0}};
  // The percents replace the stored fractions: 12 becomes 0.12 and the 0.003 is lost. That counts
  // as a change, so a picture comes back even though the pointer never moved.
  const auto cropped = page_edit::cropped(picture, percents);
  ASSERT_TRUE(cropped);
  EXPECT_EQ(cropped->crop, (std::array<double, 4>{0.12, 0, 0, 0}));
  // `done` is true for the one frame of the release. If it stayed true, each later frame would
  // store the crop again.
  draw();
  EXPECT_FALSE(done) << "once";
}

TEST(AddedItems, OutlinesOnTheCanvas) {
  AddCanvas t;
  t.app.canvas_tool = CanvasTool{CanvasTool::Kind::Select, 0};
  t.app.room().host.show_tool("edit");
  ASSERT_TRUE(t.app.apply_edit(
      engine::Edit::AddText{added::Content{added::TextBox{.text = "under", .rect = {100, 100, 300, 150}}}, 0}));
  ASSERT_TRUE(t.app.apply_edit(
      engine::Edit::AddText{added::Content{added::TextBox{.text = "over", .rect = {200, 120, 400, 145}}}, 0}));
  // Counts painted shapes by line width within the one outline colour: 1.5 for the selected item,
  // 1.0 for one under the pointer.
  const auto strokes = [&](float width) {
    return std::ranges::count_if(t.h.shapes(), [&](const ui::PaintedShape& s) {
      return s.width == width && s.color.r == 20 && s.color.g == 115 && s.color.b == 230;
    });
  };
  // Overlapping items: a click picks the one added last.
  t.click(t.at(250, 140));
  EXPECT_EQ(t.view().selected_item, (engine::ItemRef{0, 1}));
  t.h.move_pointer(t.at(250, 140));
  t.frame();
  EXPECT_EQ(strokes(1.5f), 1) << "the selected one's outline";
  EXPECT_EQ(strokes(1.0f), 1) << "the other one under the pointer";
  // Reopened by a double click, the item shows no outline of its own.
  t.double_click(t.at(350, 140));
  ASSERT_TRUE(t.content().draft);
  EXPECT_EQ(t.content().draft->existing, 1u);
  // Away from both boxes, so no outline can come from the pointer.
  t.h.move_pointer(t.at(50, 50));
  t.frame();
  EXPECT_EQ(strokes(1.5f), 0);
  // A move by its body is one edit.
  t.h.key(ui::Key::Escape);
  t.frame();
  t.frame();
  // 20 points to the right takes the left edge from 200 to 220. The looser tolerance leaves room
  // for the screen positions of the pointer.
  t.drag(t.at(350, 140), t.at(370, 140));
  t.frame();
  EXPECT_NEAR(t.items()[1].content.rect()[0], 220, 0.5);
  EXPECT_EQ(t.edits.back(), "Edit content");
}

// Two boxes typed on the canvas and a picture added and turned, saved and
// read back by the peer tools and by a fresh opening.
TEST(AddedItems, SavedAndReadBack) {
  testing::TempDir dir;
  // The page's own text only, no picture of its own.
  AddCanvas t(testing::paragraphs_pdf(0, "BT /F1 12 Tf 72 700 Td (First paragraph) Tj ET\n"));
  // Done selects the Select tool again, so the Add text tool is restored at the end for the next
  // box.
  const auto type_box = [&](double x, double y, const std::string& text) {
    t.click(t.at(x, y));
    t.frame();
    t.h.type(text);
    t.frame();
    t.press_button("Done adding text");
    t.frame();
    t.app.canvas_tool = CanvasTool{CanvasTool::Kind::AddText, 0};
  };
  type_box(100, 400, "Added by hand");
  // Sets the look for boxes opened from here on. The first box is already an item and keeps
  // Helvetica 12, as checked below.
  t.app.text_box_format = added::Content{added::TextBox{.bold = true, .family = added::Family::Times, .align = 1}};
  type_box(100, 300, "Times box");
  t.app.canvas_tool = CanvasTool::select();
  ASSERT_TRUE(content_ui::add_image(t.app.room(), "dot.png", png()));
  t.frame();
  ASSERT_EQ(t.view().selected_item, (engine::ItemRef{0, 2}));
  const added::Picture placed = *t.items()[2].content.image();
  // Turned before saving, so the file has to carry the quarter turn and the swapped box as well as
  // the pixels.
  ASSERT_TRUE(t.app.apply_edit(
      engine::Edit::UpdateContent{added::Content{content_ui::turned(placed, true)}, engine::ItemRef{0, 2}}));
  const std::vector<added::Added> before = t.items();
  ASSERT_EQ(before.size(), 3u);
  const added::TextBox& first = *before[0].content.text();
  EXPECT_EQ(first.family, added::Family::Helvetica);
  EXPECT_EQ(first.size, 12);
  const added::TextBox& second = *before[1].content.text();
  EXPECT_TRUE(second.bold);
  EXPECT_EQ(second.family, added::Family::Times);
  EXPECT_EQ(second.align, 1);
  EXPECT_EQ(before[2].content.image()->quarter_turns, 1);

  const fs::path saved = dir / "added.pdf";
  ASSERT_TRUE(t.app.save_doc_to(t.view().doc_id, saved.string()));
  const std::string text = testing::pdftotext_page(saved, 1);
  EXPECT_NE(text.find("Added by hand"), std::string::npos) << text;
  EXPECT_NE(text.find("Times box"), std::string::npos) << text;
  EXPECT_NE(
      testing::peer_output({"/usr/bin/qpdf", "--check", saved.string()}).find("No syntax or stream encoding errors"),
      std::string::npos);
  const std::string images = testing::peer_output({"/usr/bin/pdfimages", "-list", saved.string()});
  // The listing has two lines of heading, so three line ends mean a single image. This holds
  // because the page was made without a picture of its own.
  EXPECT_EQ(std::ranges::count(images, '\n'), 3) << images << "a heading, a rule and the one picture";
  EXPECT_NE(images.find(" image "), std::string::npos) << images;

  engine::Session& reopened = t.app.session;
  const std::string raw = testing::read_all(saved);
  // Opened from the bytes on disk as a second document with its own id. Its `added` list can
  // therefore only come from what was saved.
  const auto id = reopened.open(
      "added.pdf", saved, std::make_shared<const std::vector<std::uint8_t>>(raw.begin(), raw.end()), std::nullopt);
  ASSERT_TRUE(id);
  std::vector<added::Added> after;
  for (const auto& r : reopened.get(*id)->added) after.push_back(std::any_cast<added::Added>(r));
  ASSERT_EQ(after.size(), before.size());
  // Whole contents are compared in order: text, look, rectangle, turns and image must come back
  // equal, which lets a reopened file's items be edited like fresh ones.
  for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].content, before[i].content) << i;
}

}  // namespace
}  // namespace tavrel::desktop
