// The page organiser on the harness with the real engine and a scripted
// render pool: the grid's layout, dragging pages, its keys and clipboard
// events, its zoom, the images its cells draw and ask for, and the toolbar.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "organizer/organizer.h"
#include "organizer_fixture.h"
#include "peer_tools.h"
#include "platform/files.h"
#include "test_files.h"

namespace tavrel::desktop {
namespace {

using testing::Organiser;
using Pages = std::vector<std::size_t>;

// Builds a set from a braced list. EXPECT_EQ can't deduce a type from bare braces, so
// `set_of({1})` names one.
std::set<std::size_t> set_of(std::initializer_list<std::size_t> pages) { return pages; }

// Null when the queue is empty, holds several edits, or holds one of another kind, so a non-null
// result also shows that nothing else was queued. It reads the tab's own queue because `queued()`
// returns a copy, and a pointer into that copy would dangle.
const engine::Edit::MovePages* only_move(const Organiser& o) {
  const auto& q = o.app.tabs[0].queued_edits;
  return q.size() == 1 ? q[0].as<engine::Edit::MovePages>() : nullptr;
}

// Kind and colour must match exactly, and each edge within 0.01 points, which absorbs float
// rounding in the layout but not a shape drawn with another inset.
bool has_shape(const Organiser& o, ui::PaintedShape::Kind kind, ui::Rect rect, ui::Color32 color) {
  for (const ui::PaintedShape& s : o.h.shapes()) {
    if (s.kind == kind && s.color == color && std::abs(s.rect.min.x - rect.min.x) < 0.01f &&
        std::abs(s.rect.min.y - rect.min.y) < 0.01f && std::abs(s.rect.max.x - rect.max.x) < 0.01f &&
        std::abs(s.rect.max.y - rect.max.y) < 0.01f) {
      return true;
    }
  }
  return false;
}

// Each block builds its own Organiser, so scroll, selection and the current page don't leak from
// one layout case to the next.
TEST(OrganiserLayout, ColumnsRowsAndTheCurrentPage) {
  {
    SCOPED_TRACE("a canvas narrower than a cell and 40 points: one column");
    Organiser o(3, {200, 900});
    o.frame();
    ASSERT_EQ(o.cells(), (std::vector<std::string>{"Page 1", "Page 2", "Page 3"}));
    // Equal left edges for the first and last cell, with rising bottoms on the next line, mean
    // that the cells are stacked and not placed side by side.
    EXPECT_EQ(o.cell(0).min.x, o.cell(2).min.x);
    EXPECT_LT(o.cell(0).max.y, o.cell(1).max.y);
  }
  {
    SCOPED_TRACE("of 300 pages only the rows within one of the visible part");
    Organiser o(300);
    o.frame();
    const std::vector<std::string> laid = o.cells();
    ASSERT_FALSE(laid.empty());
    // The bound only has to be far below 300: it fails if the grid lays out every page instead of
    // the rows near the visible part.
    EXPECT_LT(laid.size(), 40u);
    EXPECT_EQ(laid.front(), "Page 1");
    const float area_bottom = 800;
    // The last cell laid out must reach the window's bottom at 800, or a strip of the visible grid
    // would be left without cells.
    EXPECT_GE(o.rect(laid.back())->max.y, area_bottom);
    EXPECT_FALSE(o.node("Insert a file at the end"));
    // Scrolled to the last page, its cell and the last gap button come.
    o.view().grid_scroll_to = std::pair{std::size_t{299}, 0.0f};
    o.frame();
    EXPECT_TRUE(o.node("Page 300"));
    EXPECT_FALSE(o.node("Page 1"));
    EXPECT_TRUE(o.node("Insert a file at the end"));
    EXPECT_TRUE(o.node("Insert a file before page 300"));
  }
  {
    SCOPED_TRACE("nothing selected: the current page filled, without the outline");
    Organiser o(4);
    o.view().page = 2;
    o.frame();
    const ui::Tokens t = ui::Tokens::get(o.h.ctx());
    // The highlight is drawn 6 points inside the cell's edges, so the expected rectangle is the
    // cell shrunk by that much.
    const ui::Rect inner = o.cell(2).shrink(6);
    EXPECT_TRUE(has_shape(o, ui::PaintedShape::Kind::FilledRect, inner, t.accent_tint));
    EXPECT_FALSE(has_shape(o, ui::PaintedShape::Kind::RectStroke, inner, t.accent));
    o.view().selected_pages = {1};
    // With a selection present, page 2 gets the outline and the current page, page 3, loses its
    // fill: the fill on the current page stands in only while nothing is selected.
    o.frame();
    EXPECT_TRUE(has_shape(o, ui::PaintedShape::Kind::RectStroke, o.cell(1).shrink(6), t.accent));
    EXPECT_FALSE(has_shape(o, ui::PaintedShape::Kind::FilledRect, o.cell(2).shrink(6), t.accent_tint));
    EXPECT_EQ(o.node("Page 2")->selected, std::optional<bool>(true));
    EXPECT_EQ(o.node("Page 3")->selected, std::optional<bool>(false));
  }
}

// Each case is checked twice: mid-drag, for the selection the press left, and after the release,
// for the edit queued.
TEST(OrganiserDrag, DropsMoveTheDraggedPagesOrNothing) {
  struct Case {
    std::set<std::size_t> selected;
    std::size_t from;
    // Dropped in the left part of this page's cell, or past the last one.
    std::size_t gap;
    // `to` counts only the pages that stay. With {0, 5} dropped at gap 3, pages 1 and 2 stay in
    // front of it, so `to` is 2 and the pair lands at {2, 3}. With {1, 2} dropped at gap 8, it is
    // 8 - 2 = 6. Empty when the drop leaves the order as it was, such as 3, 4, 5 dropped at gap 3
    // or 6, the edges of their own block.
    std::optional<engine::Edit::MovePages> move;
    std::set<std::size_t> after;
  };
  const Case cases[] = {
      {{3, 4, 5}, 4, 3, std::nullopt, {3, 4, 5}},
      {{3, 4, 5}, 3, 6, std::nullopt, {3, 4, 5}},
      {{0, 5}, 5, 3, engine::Edit::MovePages{{0, 5}, 2}, {2, 3}},
      // An unselected page becomes the only selection and the anchor.
      {{0}, 6, 2, engine::Edit::MovePages{{6}, 2}, {2}},
      {{1, 2}, 1, 8, engine::Edit::MovePages{{1, 2}, 6}, {6, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "from " << c.from << " to gap " << c.gap);
    Organiser o(8);
    o.view().selected_pages = c.selected;
    o.frame();
    // Gap 8 has no cell to its right, so the drop goes just inside the right edge of the last
    // cell.
    const ui::Vec2 to = c.gap < 8 ? o.gap_before(c.gap) : ui::Vec2{o.cell(7).max.x - 5, o.cell(7).center().y};
    // The release is held back so that the drag state and the selection can be read while the
    // button is still down.
    o.drag(o.cell(c.from).center(), to, false);
    ASSERT_TRUE(o.view().grid_drag);
    if (!c.selected.contains(c.from)) {
      EXPECT_EQ(o.view().selected_pages, set_of({c.from}));
      EXPECT_EQ(o.view().page_anchor, std::optional<std::size_t>(c.from));
    }
    o.h.release();
    o.frame();
    EXPECT_FALSE(o.view().grid_drag);
    const engine::Edit::MovePages* move = only_move(o);
    if (!c.move) {
      EXPECT_TRUE(o.queued().empty());
    } else {
      ASSERT_NE(move, nullptr);
      EXPECT_EQ(move->pages, c.move->pages);
      EXPECT_EQ(move->to, c.move->to);
    }
    // The edit is still only queued here, yet the selection already names the places the pages
    // will have once it is applied.
    EXPECT_EQ(o.view().selected_pages, c.after);
  }
}

// Two pages are dragged so that the label has a count to show; the second half then ends the same
// drag without a pointer position.
TEST(OrganiserDrag, TheCountFollowsThePointerAndAReleaseWithoutItMovesNothing) {
  Organiser o(6);
  o.view().selected_pages = {0, 1};
  o.frame();
  const ui::Vec2 to = o.gap_before(4);
  o.drag(o.cell(0).center(), to, false);
  bool counted = false;
  for (const ui::PaintedShape& s : o.h.shapes()) {
    if (s.kind == ui::PaintedShape::Kind::Text && s.text == "2 pages") {
      // The label's top left corner is expected 14 points right of and below the pointer, which
      // the drag left at `to`.
      counted = std::abs(s.rect.min.x - (to.x + 14)) < 0.5f && std::abs(s.rect.min.y - (to.y + 14)) < 0.5f;
    }
  }
  EXPECT_TRUE(counted);
  // The button comes up as the pointer leaves the window.
  o.h.push(ui::event::PointerButton{to, ui::PointerButton::Primary, false, {}});
  // Both events reach the same frame, so the grid sees the button come up with no pointer over it.
  // The drag has to end there, without using the last known position as a drop.
  o.h.push(ui::event::PointerGone{});
  o.frame();
  EXPECT_FALSE(o.view().grid_drag);
  EXPECT_TRUE(o.queued().empty());
}

// Events are pushed together and handled in one frame, which shows how keys, clipboard events and
// the single page command slot act on each other.
TEST(OrganiserKeys, DeleteEscapeAndTheClipboardEvents) {
  using Key = ui::Key;
  struct Case {
    std::string name;
    std::set<std::size_t> selected;
    std::vector<ui::Event> events;
    // The edit queued: the pages deleted.
    std::optional<Pages> deleted;
    // The page command as the byte the view stores, where 255 means that none is waiting. There is
    // one slot, so with a copy and a paste in the same frame the paste is what remains.
    std::uint8_t command;
    // A cut uses the same command as a copy and differs by this flag; no deletion is queued in the
    // frame itself.
    bool cut;
    std::set<std::size_t> after;
  };
  const auto key = [](Key k, ui::Modifiers m = {}) { return ui::event::Key{k, true, false, m}; };
  const ui::Modifiers ctrl{.ctrl = true, .command = true};
  const auto copy = static_cast<std::uint8_t>(PageCommand::CopyPages);
  const auto paste = static_cast<std::uint8_t>(PageCommand::PastePages);
  // Deleting every page is refused and keeps the selection. In the Delete and Escape case the edit
  // still names pages 1 and 2, although the selection is empty by the end of the frame. With
  // nothing selected, Backspace falls back to the current page, 0.
  const Case cases[] = {
      {"Delete with every page picked", {0, 1, 2, 3}, {key(Key::Delete)}, std::nullopt, 255, false, {0, 1, 2, 3}},
      {"Delete and Escape in one frame", {1, 2}, {key(Key::Delete), key(Key::Escape)}, Pages{1, 2}, 255, false, {}},
      {"Backspace deletes the current page", {}, {key(Key::Backspace)}, Pages{0}, 255, false, {}},
      {"Ctrl+Delete is not a deletion", {1}, {key(Key::Delete, ctrl)}, std::nullopt, 255, false, {1}},
      {"copy and paste in one frame", {1}, {ui::event::Copy{}, ui::event::Paste{}}, std::nullopt, paste, false, {1}},
      {"a cut event", {1}, {ui::event::Cut{}}, std::nullopt, copy, true, {1}},
      {"an injected Ctrl+C and its event, once",
       {2},
       {key(Key::C, ctrl), ui::event::Copy{}},
       std::nullopt,
       copy,
       false,
       {2}},
      {"an injected Ctrl+X", {2}, {key(Key::X, ctrl)}, std::nullopt, copy, true, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Organiser o(4);
    o.view().selected_pages = c.selected;
    o.frame();
    for (const ui::Event& e : c.events) o.h.push(e);
    o.frame();
    // `queued()` returns by value; binding the copy to a const reference keeps it alive to the end
    // of the loop body.
    const auto& q = o.queued();
    if (c.deleted) {
      ASSERT_EQ(q.size(), 1u);
      ASSERT_TRUE(q[0].as<engine::Edit::DeletePages>());
      EXPECT_EQ(q[0].as<engine::Edit::DeletePages>()->pages, *c.deleted);
    } else {
      EXPECT_TRUE(q.empty());
    }
    EXPECT_EQ(o.view().page_command, c.command);
    EXPECT_EQ(o.view().page_command_flag, c.cut);
    EXPECT_EQ(o.view().selected_pages, c.after);
  }
}

// Delete, Escape and Paste would each act on the grid with page 2 selected; while a text field has
// focus they must leave the queue, the command and the selection alone.
TEST(OrganiserKeys, AFocusedTextFieldTakesThem) {
  Organiser o(4);
  o.view().selected_pages = {1};
  std::string typed;
  const auto field = [&](ui::Ui& ui) { ui.text_field(typed, "Find", true); };
  o.frame(field);
  o.frame(field);
  // Checked first, since a failure further down could otherwise mean only that the field never got
  // the focus.
  ASSERT_TRUE(o.h.ctx().text_field_focused());
  o.h.push(ui::event::Key{ui::Key::Delete, true, false, {}});
  o.h.push(ui::event::Key{ui::Key::Escape, true, false, {}});
  o.h.push(ui::event::Paste{});
  o.frame(field);
  EXPECT_TRUE(o.queued().empty());
  EXPECT_EQ(o.view().page_command, 255);
  EXPECT_EQ(o.view().selected_pages, set_of({1}));
}

TEST(OrganiserKeys, WithoutPermissionToOrganiseOnlyCopyingAndSelectingWork) {
  testing::TempDir dir;
  const auto plain = dir / "plain.pdf";
  const auto locked = dir / "locked.pdf";
  const cos::SharedBuffer bytes = testing::sized_pdf(std::vector<std::pair<float, float>>(4, {612, 792}));
  std::ofstream(plain, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  // The file gets the user password `u` and the owner password `o`, with changes and page assembly
  // denied to the user.
  const auto rc = platform::run_quietly({"timeout", "20", "qpdf", "--encrypt", "u", "o", "256", "--modify=none",
                                         "--assemble=n", "--", plain.string(), locked.string()});
  // qpdf exits with 3 when it succeeded with warnings; the output is written then too, so it
  // counts as success.
  ASSERT_TRUE(rc && (*rc == 0 || *rc == 3));
  // Opened with the user password, because the owner password would lift the restrictions under
  // test.
  Organiser o(engine::testing::bytes_of(testing::read_all(locked)), {1000, 800}, "u");
  o.frame();
  EXPECT_FALSE(o.node("Insert a file before page 1"));
  for (const char* tool : {"Rotate clockwise", "Delete pages (Delete)", "Move later"}) {
    EXPECT_FALSE(o.enabled(tool)) << tool;
  }
  EXPECT_TRUE(o.enabled("Select pages")) << "selecting changes nothing";
  EXPECT_TRUE(o.enabled("Close"));
  EXPECT_TRUE(o.enabled("Reset page size"));
  // The same gesture queues a move in an unrestricted document; here it must leave the queue
  // empty.
  o.drag(o.cell(1).center(), o.gap_before(3));
  EXPECT_TRUE(o.queued().empty());
  o.h.push(ui::event::Key{ui::Key::Delete, true, false, {}});
  o.h.push(ui::event::Paste{});
  o.frame();
  EXPECT_TRUE(o.queued().empty());
  EXPECT_EQ(o.view().page_command, 255);
  // Selecting and the menu's Copy still work.
  o.click_at(o.cell(2).center());
  EXPECT_EQ(o.view().selected_pages, set_of({2}));
  o.h.move_pointer(o.cell(2).center());
  o.h.press(ui::PointerButton::Secondary);
  o.frame();
  o.h.release(ui::PointerButton::Secondary);
  o.frame();
  // One more frame after the release, so that the menu's items are laid out before they are looked
  // up by label.
  o.frame();
  EXPECT_FALSE(o.enabled("Cut"));
  EXPECT_FALSE(o.enabled("Paste after"));
  ASSERT_TRUE(o.enabled("Copy"));
  o.click("Copy");
  EXPECT_EQ(o.view().page_command, static_cast<std::uint8_t>(PageCommand::CopyPages));
  // The command is shared with Cut, so the clear flag is what shows that this was a plain copy.
  EXPECT_FALSE(o.view().page_command_flag);
}

// The table tests the calculation alone; the Organiser below it then checks that a wheel gesture
// and a request both pass through it.
TEST(OrganiserZoom, RequestsAndGesturesAreClamped) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float zoom;
    std::optional<float> factor;
    std::optional<float> request;
    // Empty means that the zoom stays as it is. The range is 0.5 to 3: 2.5 × 2 = 5 is cut to 3,
    // and a request for 0.2 is raised to 0.5. When a gesture and a request arrive together the
    // gesture wins, 1 × 1.25 = 1.25. NaN needs its own refusal, since comparisons with it are
    // false and a plain clamp would let it through.
    std::optional<float> result;
  };
  const Case cases[] = {
      {2.5f, 2.0f, std::nullopt, 3.0f},        {1.0f, std::nullopt, 0.2f, 0.5f},
      {1.0f, std::nullopt, nan, std::nullopt}, {1.0f, 1.25f, 0.5f, 1.25f},
      {1.0f, nan, std::nullopt, std::nullopt}, {1.0f, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(organizer::next_grid_zoom(c.zoom, c.factor, c.request), c.result);
  // Through the frame: Ctrl with the wheel over the grid, and a request.
  Organiser o(20);
  o.frame();
  o.h.move_pointer(o.cell(1).center());
  // A wheel step far beyond any real one, so the zoom must end exactly at the upper limit whatever
  // factor the step gives.
  o.h.push(ui::event::Wheel{ui::WheelUnit::Point, {0, 10000}, {.ctrl = true, .command = true}});
  o.frame();
  EXPECT_EQ(o.view().grid_zoom, 3.0f);
  // A request that can't be used must still be cleared, or it would be looked at again in each
  // later frame.
  o.view().grid_zoom_request = nan;
  o.frame();
  EXPECT_EQ(o.view().grid_zoom, 3.0f);
  EXPECT_FALSE(o.view().grid_zoom_request);
}

// Zooming changes the cells' size and so where the rows fall; the scroll offset has to be
// corrected for one chosen cell to stay put on screen.
TEST(OrganiserZoom, TheAnchorCellKeepsItsTop) {
  struct Case {
    std::string name;
    bool pointer_on_cell;
  };
  for (const Case& c : {Case{"the cell under the pointer", true}, Case{"the first partly visible cell", false}}) {
    SCOPED_TRACE(c.name);
    Organiser o(200);
    o.frame();
    // Scrolled so that the row of page 16 stands 70 points above the
    // grid area's top.
    const float area_top = o.cell(0).min.y - organizer::kGridTop;
    o.view().grid_scroll_to = std::pair{std::size_t{15}, -70.0f};
    o.frame();
    ASSERT_NEAR(o.cell(15).min.y - area_top, -70, 0.5f);
    // Page 23 is the one under the pointer. Without a pointer on a cell the anchor is page 16,
    // whose row is cut by the top edge.
    const std::size_t anchor = c.pointer_on_cell ? 22 : 15;
    const float before = o.cell(anchor).min.y;
    if (c.pointer_on_cell) {
      o.h.move_pointer(o.cell(anchor).center());
      o.h.push(ui::event::Zoom{1.25f});
    } else {
      // Moves the pointer off the cells, so the request can't take its anchor from a cell under
      // it.
      o.h.move_pointer({500, 10});
      o.view().grid_zoom_request = 1.25f;
    }
    o.frame();
    EXPECT_EQ(o.view().grid_zoom, 1.25f);
    // The new zoom is set after one frame, but the cell's place is compared only after a second
    // one, drawn with that zoom from the start.
    o.frame();
    EXPECT_NEAR(o.cell(anchor).min.y, before, 0.5f);
  }
}

// An image is good enough from 0.9 of the wanted width up to a limit between 1.6 and 1.7 times it.
// Outside that range it is still drawn while a better one is asked for.
TEST(OrganiserImages, SharpEnoughImagesAreDrawnAndFailedPagesNeverAsked) {
  // At zoom 3 a US Letter cell wants 438 pixels, more than any ordinary
  // thumbnail gives.
  const float wanted = 438;
  struct Case {
    std::string name;
    std::optional<int> thumbnail;
    std::optional<std::uint32_t> grid_image;
    bool failed;
    bool drawn;
    bool requested;
  };
  // In numbers: 0.9 × 438 = 394.2, so a thumbnail 395 wide suffices and one of 393 brings a
  // request. A grid image of 700 is 1.598 times the width and is kept; one of 745 is 1.701 times
  // and is asked for again.
  const Case cases[] = {
      {"a thumbnail at 0.9 of the width", static_cast<int>(std::ceil(0.9f * wanted)), std::nullopt, false, true, false},
      {"a thumbnail just below", static_cast<int>(0.9f * wanted) - 1, std::nullopt, false, true, true},
      {"a grid image at 1.6", std::nullopt, 700, false, true, false},
      {"a grid image at 1.7", std::nullopt, 745, false, true, true},
      {"a failed page", std::nullopt, std::nullopt, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Organiser o(2);
    o.view().grid_zoom = 3;
    ui::TextureHandle texture;
    if (c.thumbnail) {
      texture = testing::blank_texture(o.h.ctx(), *c.thumbnail, 100);
      o.view().thumbnails[0] = PageTex{texture, render_key::thumbnail(1)};
    }
    if (c.grid_image) {
      texture = testing::blank_texture(o.h.ctx(), static_cast<int>(*c.grid_image), 100);
      o.view().grid_images[0] = GridImage{*c.grid_image, texture};
    }
    if (c.failed) o.view().page_errors[0] = "broken";
    o.frame();
    std::set<std::size_t> asked;
    for (const RenderRequest& r : o.view().render_requests) {
      // Thumbnail requests are in the same list, so only keys with the grid bit and without the
      // thumbnail bit are counted.
      if ((key_of(r) & render_key::kGrid) != 0 && (key_of(r) & render_key::kThumbnail) == 0) {
        asked.insert(static_cast<std::size_t>(r.page));
        // The scale is pixels per point: 438 / 612, about 0.716, for a Letter page.
        EXPECT_NEAR(r.scale, wanted / 612, 1e-4);
      }
    }
    EXPECT_EQ(asked.contains(0), c.requested);
    // The second page has no image in any case, so its request shows that the grid was asking at
    // all when the first page is absent from the list.
    EXPECT_TRUE(asked.contains(1));
    bool drawn = false;
    for (const ui::PaintedShape& s : o.h.shapes()) {
      // The failed page is given no texture, and the check on `texture` keeps its handle from
      // being asked for an id.
      drawn = drawn || (s.kind == ui::PaintedShape::Kind::Image && texture && s.texture == texture.id());
    }
    EXPECT_EQ(drawn, c.drawn);
  }
}

TEST(OrganiserToolbar, StatusTextsAndThePercentage) {
  struct Case {
    std::set<std::size_t> selected;
    float zoom;
    std::string status;
    std::string percent;
  };
  const Case cases[] = {
      {{}, 1.0f, "Page 1 of 10", "100%"},
      {{3}, 1.25f, "1 page selected", "125%"},
      {{1, 2, 3, 4}, 1.5625f, "4 pages selected", "156%"},
  };
  for (const Case& c : cases) {
    Organiser o(10);
    o.view().selected_pages = c.selected;
    o.view().grid_zoom = c.zoom;
    o.frame();
    EXPECT_TRUE(o.node(c.status)) << c.status;
    ASSERT_TRUE(o.node("Reset page size"));
    EXPECT_EQ(o.node("Reset page size")->value, c.percent);
  }
}

// A button is off when its action would have no effect or isn't allowed: moving past either end,
// zooming beyond 0.5 or 3, deleting every page, or saving a document without changes.
TEST(OrganiserToolbar, EnablementAtTheEnds) {
  struct Case {
    std::string name;
    std::set<std::size_t> selected;
    float zoom;
    std::vector<std::pair<std::string, bool>> enabled;
  };
  const Case cases[] = {
      {"the first page", {0}, 1, {{"Move earlier", false}, {"Move later", true}, {"Delete pages (Delete)", true}}},
      {"the last page", {4}, 3, {{"Move earlier", true}, {"Move later", false}, {"Larger pages", false}}},
      {"every page",
       {0, 1, 2, 3, 4},
       0.5f,
       {{"Delete pages (Delete)", false}, {"Smaller pages", false}, {"Larger pages", true}}},
      {"unsaved nothing", {2}, 1, {{"Save pages", false}, {"Smaller pages", true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Organiser o(5);
    o.view().selected_pages = c.selected;
    o.view().grid_zoom = c.zoom;
    o.frame();
    for (const auto& [label, on] : c.enabled) EXPECT_EQ(o.enabled(label), on) << label;
  }
}

// Moves gather the picked pages into one block. Without 2 and 5 the order is 0, 1, 3, 4, 6, 7,
// with two pages ahead of page 2; one step later puts the block at 3 and one step earlier at 1. A
// blank page goes after the last picked page, so {1, 3} gives 4, and with nothing picked the
// current page is used.
TEST(OrganiserToolbar, ButtonsQueueOneEditForThePickedPages) {
  struct Case {
    std::string button;
    std::set<std::size_t> selected;
    std::function<void(const engine::Edit&)> check;
  };
  const Case cases[] = {
      {"Move later",
       {2, 5},
       [](const engine::Edit& e) {
         // A failed ASSERT returns from this lambda only, which is enough to keep the lines below
         // from using a null pointer.
         ASSERT_TRUE(e.as<engine::Edit::MovePages>());
         EXPECT_EQ(e.as<engine::Edit::MovePages>()->pages, (Pages{2, 5}));
         EXPECT_EQ(e.as<engine::Edit::MovePages>()->to, 3u);
       }},
      {"Move earlier", {2, 5}, [](const engine::Edit& e) { EXPECT_EQ(e.as<engine::Edit::MovePages>()->to, 1u); }},
      {"Rotate clockwise",
       {1, 2, 3},
       [](const engine::Edit& e) {
         ASSERT_TRUE(e.as<engine::Edit::RotatePages>());
         EXPECT_EQ(e.as<engine::Edit::RotatePages>()->pages, (Pages{1, 2, 3}));
         EXPECT_EQ(e.as<engine::Edit::RotatePages>()->degrees, 90);
       }},
      {"Rotate counterclockwise",
       {},
       [](const engine::Edit& e) {
         EXPECT_EQ(e.as<engine::Edit::RotatePages>()->pages, (Pages{0}));
         EXPECT_EQ(e.as<engine::Edit::RotatePages>()->degrees, -90);
       }},
      {"Insert a blank page after the selection",
       {1, 3},
       [](const engine::Edit& e) {
         ASSERT_TRUE(e.as<engine::Edit::InsertBlankPage>());
         EXPECT_EQ(e.as<engine::Edit::InsertBlankPage>()->at, 4u);
         EXPECT_NEAR(e.as<engine::Edit::InsertBlankPage>()->width, 612, 1e-3);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    Organiser o(8);
    o.view().selected_pages = c.selected;
    o.frame();
    o.click(c.button);
    // Stops the test before the queue is indexed, and shows that one click made one edit even for
    // several pages.
    ASSERT_EQ(o.queued().size(), 1u);
    c.check(o.queued()[0]);
  }
}

// Calls the tool directly, without harness or document, because the page list can then be given a
// crop box of no width.
TEST(OrganiserToolbar, ABlankPageAfterAnEmptyCropBoxIsOnePointThere) {
  auto pages = testing::pages_of(2);
  pages[1].crop_box = {50, 0, 50, 300};
  DocView view(engine::DocId{1}, pages, ViewDefaults{});
  view.selected_pages = {1};
  organizer::run_tool(organizer::Tool::InsertBlank, view, pages, organizer::pick(view));
  ASSERT_EQ(view.queued_edits.size(), 1u);
  const auto* blank = view.queued_edits[0].as<engine::Edit::InsertBlankPage>();
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->at, 2u);
  // The crop box runs from 50 to 50, a width of 0, which is raised to 1; the height of 300 is
  // taken as it is.
  EXPECT_EQ(blank->width, 1.0);
  EXPECT_EQ(blank->height, 300.0);
}

// Odd and even go by the page numbers shown, which start at 1, so "Odd pages" picks the indices 0,
// 2 and 4. A square page counts as portrait.
TEST(OrganiserToolbar, SelectingByRule) {
  struct Case {
    std::vector<std::pair<float, float>> sizes;
    std::string rule;
    std::set<std::size_t> selected;
  };
  const std::vector<std::pair<float, float>> five(5, {612, 792});
  const std::vector<std::pair<float, float>> shapes{{500, 500}, {700, 400}, {400, 700}};
  const Case cases[] = {
      {five, "Odd pages", {0, 2, 4}},       {five, "Even pages", {1, 3}},
      {five, "All pages", {0, 1, 2, 3, 4}}, {five, "None", {}},
      {shapes, "Landscape pages", {1}},     {shapes, "Portrait pages", {0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    Organiser o(testing::sized_pdf(c.sizes));
    // Starts with a page picked to show that a rule replaces the selection: page 1 is gone after
    // "Odd pages" and "None".
    o.view().selected_pages = {1};
    o.frame();
    o.click("Select pages");
    o.click(c.rule);
    EXPECT_EQ(o.view().selected_pages, c.selected);
  }
}

TEST(OrganiserToolbar, SavePagesWaitsForChangesAndCloseAndADoubleClickLeave) {
  Organiser o(4);
  o.frame();
  EXPECT_FALSE(o.enabled("Save pages"));
  o.click("Rotate clockwise");
  (void)o.app.process_pending_edits();
  // The rotation is in the document once the pending edits are processed, but the toolbar's state
  // comes from the last frame, so another is needed before it is read.
  o.frame();
  ASSERT_TRUE(o.enabled("Save pages"));
  o.click("Save pages");
  EXPECT_EQ(o.view().page_command, static_cast<std::uint8_t>(PageCommand::SavePages));
  o.click("Close");
  EXPECT_FALSE(o.view().organize);

  o.view().organize = true;
  o.frame();
  const ui::Vec2 at = o.cell(2).center();
  o.h.move_pointer(at);
  // Two presses and releases at one point, each seen by its own frame, make the double click,
  // which leaves the organiser on the page clicked.
  for (int i = 0; i < 2; ++i) {
    o.h.press();
    o.frame();
    o.h.release();
    o.frame();
  }
  EXPECT_FALSE(o.view().organize);
  EXPECT_EQ(o.view().page, 2u);
}

// The command is set on the view by hand and no frame is drawn, so only the handling after the
// frame is tested.
TEST(OrganiserCommands, ThePageCommandsRunAfterTheFrame) {
  struct Case {
    PageCommand command;
    std::function<void(Organiser&)> check;
  };
  const Case cases[] = {
      {PageCommand::ExtractPages,
       [](Organiser& o) {
         ASSERT_TRUE(o.app.dialog);
         EXPECT_EQ(o.app.dialog->kind, Dialog::Kind::Extract);
       }},
      {PageCommand::SplitPages,
       [](Organiser& o) {
         ASSERT_TRUE(o.app.dialog);
         EXPECT_EQ(o.app.dialog->kind, Dialog::Kind::Split);
       }},
      {PageCommand::InsertFileAt, [](Organiser& o) { EXPECT_EQ(o.view().insert_at, std::optional<std::size_t>(2)); }},
      {PageCommand::InsertFromFile, [](Organiser& o) { EXPECT_FALSE(o.view().insert_at); }},
  };
  for (const Case& c : cases) {
    Organiser o(4);
    o.view().page_command = static_cast<std::uint8_t>(c.command);
    // Set for every case, though only InsertFileAt takes it over; InsertFromFile must leave
    // `insert_at` empty.
    o.view().page_command_at = 2;
    (void)o.app.process_pending_edits();
    // The slot is cleared once the command has run, or it would run again after the next frame.
    EXPECT_EQ(o.view().page_command, 255);
    c.check(o);
  }
}

// The place is the index the file's first page would take: 1 before page 2, and 3, the page count,
// at the end. Commands aren't processed between the clicks, so the second click replaces the first
// one's place.
TEST(OrganiserGaps, AGapButtonAsksForAFileAtItsPlace) {
  Organiser o(3);
  o.frame();
  o.click("Insert a file before page 2");
  EXPECT_EQ(o.view().page_command, static_cast<std::uint8_t>(PageCommand::InsertFileAt));
  EXPECT_EQ(o.view().page_command_at, 1u);
  o.click("Insert a file at the end");
  EXPECT_EQ(o.view().page_command_at, 3u);
}

}  // namespace
}  // namespace tavrel::desktop
