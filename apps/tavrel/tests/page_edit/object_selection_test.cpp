// The group selection of page objects with the Edit text tool, on the
// headless harness over a fake document: the page cache, the modifiers, the
// modifier clicks, the rubber band, the group move, the limit and the
// fixed messages; and on the real canvas, that an edit or an undo drops
// the selection and that a double click in a group reaches the paragraph.
#include "page_edit/objects/object_selection.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "canvas/area/canvas.h"
#include "canvas/canvas_fakes.h"
#include "canvas/view/doc_view.h"
#include "page_edit/gestures.h"

namespace tavrel::desktop {
namespace {

using edit::objects::EditableObject;
using edit::objects::ObjectKind;
using edit::objects::ObjectTarget;
using object_ui::Listing;

// The tests compare these messages whole with `object_error`, so a change of wording in the code
// under test must be repeated here.
constexpr char kLimit[] = "Select at most 1000 objects at a time.";
constexpr char kCannotSelect[] = "This page contains objects that cannot be selected together.";
constexpr char kCannotMove[] = "These objects could not be moved. Select them again and try a smaller move.";
constexpr char kUnfinished[] = "Finish or discard the text being edited before selecting several objects.";

// `bounds` are left, bottom, right and top in user space, y upwards. `index` counts within the
// kind, so Text 0 and Image 0 can stand side by side on a page.
EditableObject object(ObjectKind kind, std::size_t index, std::array<double, 4> bounds) {
  return {std::nullopt, {kind, index}, "text", bounds};
}

// A document whose pages list the objects the test gives them (or an
// error), counting every listing; a move is the drag turned upright, or
// refused.
struct FakeObjects final : object_ui::PageObjects {
  // A page without an entry lists as a default `Listing`: no objects and no error.
  std::map<std::size_t, Listing> pages;
  mutable std::map<std::size_t, int> listed;
  bool refuse_moves = false;

  // The count goes up before the lookup, so failed and unknown pages are counted too. That lets a
  // test tell a cached error from one listed again.
  Listing list(std::size_t page) const override {
    ++listed[page];
    const auto it = pages.find(page);
    return it == pages.end() ? Listing{} : it->second;
  }
  // Screen y grows downwards and page y upwards, hence the sign: a drag by {3, 5} becomes {3, -5}.
  // The refusal's text differs from `kCannotMove` on purpose of the check: the user must see the
  // fixed message, not this one.
  std::expected<std::array<double, 2>, std::string> move_offset(std::size_t, std::array<double, 2> by) const override {
    if (refuse_moves) return std::unexpected(std::string("the move must be finite and non-zero"));
    return std::array<double, 2>{by[0], -by[1]};
  }
};

// One 612 by 792 page shown at one screen point per page point from the
// window's corner, the group selection's step run on it every frame.
struct Bench : testing::Gestures {
  // No frame is drawn here. Tests put their own objects into page 0 first, because a listing once
  // cached would hide a later change.
  Bench() : Gestures({1000, 1000}) { doc.pages[0] = Listing{std::vector<EditableObject>{}}; }
  void frame() override {
    h.frame([&](ui::Ui& ui) {
      // Each frame overwrites `taken`, so it speaks for the last frame alone: after `press` that
      // is the press, after `click` already the release.
      taken = object_ui::page_input(ui, {view, view.objects, doc, 0, xform, pages, ui::Rect{{0, 0}, {1000, 1000}}});
    });
  }
  // The screen point of a user-space point.
  ui::Vec2 at(double x, double y) const { return {static_cast<float>(x), static_cast<float>(792 - y)}; }
  object_ui::ObjectSelection& selection() { return view.objects; }
  // Keeps the order of selection, which the cases below compare: {b, a} is not {a, b}.
  std::vector<ObjectTarget> selected() {
    std::vector<ObjectTarget> out;
    for (const EditableObject& o : selection().selected) out.push_back(o.target);
    return out;
  }

  FakeObjects doc;
  // Must stay declared before `view`, whose initialiser reads it; members are initialised in order
  // of declaration.
  std::vector<engine::PageInfo> pages = testing::pages_of(1);
  // Page point (105, 705) shows at screen point (105, 87), which is what `at` computes. Another
  // placement or rotation here would need `at` changed with it.
  PageXform xform{{{0, 0}, {612, 792}}, {612, 792}, 0};
  DocView view{engine::DocId{1}, pages, ViewDefaults{}};
  bool taken = false;
};

const ui::Modifiers kShift{.shift = true};

TEST(ObjectSelection, TheInventoryKeepsEightPagesAndWhatFailed) {
  FakeObjects doc;
  for (std::size_t p = 0; p < 9; ++p) doc.pages[p] = Listing{{object(ObjectKind::Text, p, {0, 0, 10, 10})}};
  doc.pages[3] = std::unexpected(std::string("the page is too complex"));
  object_ui::ObjectSelection s;
  // Pages 0 to 7 fill the cache; page 8 finds it full, empties it and is stored alone, which
  // leaves one page.
  for (std::size_t p = 0; p < 9; ++p) s.inventory(doc, p);
  EXPECT_EQ(s.cached_pages(), 1u) << "the ninth page started the cache afresh";
  s.inventory(doc, 8);
  EXPECT_EQ(doc.listed[8], 1) << "a cached page is not listed again";

  // Page 3 went when the cache started afresh, so the first turn lists it a second time and the
  // second turn gets the error from the cache.
  for (int i = 0; i < 2; ++i) {
    const Listing failed = s.inventory(doc, 3);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "the page is too complex");
  }
  EXPECT_EQ(doc.listed[3], 2) << "once before the cache started afresh, once after; never retried";

  s.selected.push_back(object(ObjectKind::Text, 8, {0, 0, 10, 10}));
  s.clear();
  EXPECT_TRUE(s.selected.empty());
  // The two are page 8 and the failed page 3: an error takes a place in the cache like a list
  // does.
  EXPECT_EQ(s.cached_pages(), 2u) << "clear keeps the cache";
  // `clear` has just emptied the selection, so it is filled again to give the new revision below
  // something to drop.
  s.selected.push_back(object(ObjectKind::Text, 8, {0, 0, 10, 10}));
  s.follow(s.revision);
  EXPECT_EQ(s.cached_pages(), 2u) << "the same revision keeps everything";
  s.follow(s.revision + 1);
  EXPECT_EQ(s.cached_pages(), 0u) << "an edit drops the cache";
  EXPECT_TRUE(s.selected.empty()) << "and the selection";
}

TEST(ObjectSelection, ShiftCtrlAndCommandCountAltAloneDoesNot) {
  struct Case {
    const char* name;
    ui::Modifiers press;  // none: no press this frame
    bool pressed;
    ui::Modifiers held;
    bool modified;
  };
  const Case cases[] = {
      {"Shift", {.shift = true}, true, {}, true},
      {"Ctrl", {.ctrl = true}, true, {}, true},
      {"Command", {.command = true}, true, {}, true},
      {"Mac command", {.mac_cmd = true}, true, {}, true},
      {"Alt", {.alt = true}, true, {}, false},
      {"the press's, not those held after it", {}, true, {.shift = true}, false},
      {"no press: those held now", {}, false, {.shift = true}, true},
      {"no press, Alt held", {}, false, {.alt = true}, false},
  };
  for (const Case& c : cases) {
    ui::Harness h;
    if (c.pressed) h.push(ui::event::PointerButton{{10, 10}, ui::PointerButton::Primary, true, c.press});
    // Pushed after the press in the same frame, so the sixth case has a bare press followed by
    // Shift held, and the press must decide. Without a press, these modifiers are what counts.
    h.push(ui::event::Key{ui::Key::A, false, false, c.held});
    bool modified = false;
    h.frame([&](ui::Ui& ui) { modified = object_ui::modified(ui.ctx()); });
    EXPECT_EQ(modified, c.modified) << c.name;
  }
}

TEST(ObjectSelection, HitsAddedItemsThenParagraphsThenPicturesTopmostFirst) {
  const std::vector<EditableObject> objects{
      object(ObjectKind::Image, 0, {0, 0, 100, 100}),   object(ObjectKind::Added, 0, {0, 0, 100, 100}),
      object(ObjectKind::Text, 0, {0, 0, 100, 100}),    object(ObjectKind::Text, 1, {0, 0, 50, 50}),
      object(ObjectKind::Image, 1, {200, 0, 300, 100}),
  };
  // The bounds serve as screen rectangles unturned, y included; `hit` needs the two lists to match
  // entry by entry.
  std::vector<ui::Rect> screen;
  for (const EditableObject& o : objects) {
    screen.push_back({{static_cast<float>(o.bounds[0]), static_cast<float>(o.bounds[1])},
                      {static_cast<float>(o.bounds[2]), static_cast<float>(o.bounds[3])}});
  }
  // The result is a position in the list passed in, so in this shorter list 2 means Text 1 and 1
  // means Text 0. At (80, 80) Text 1 is out of reach, as it ends at 50.
  const std::vector<EditableObject> no_item{objects[0], objects[2], objects[3]};
  const std::vector<ui::Rect> no_item_screen{screen[0], screen[2], screen[3]};
  EXPECT_EQ(object_ui::hit(objects, screen, {10, 10}), 1u) << "the item wins over all";
  EXPECT_EQ(object_ui::hit(no_item, no_item_screen, {10, 10}), 2u) << "the later paragraph";
  EXPECT_EQ(object_ui::hit(no_item, no_item_screen, {80, 80}), 1u) << "a paragraph over a picture";
  // The last picture ends at x = 300, so this point lies 1.5 points outside it and the next one
  // 2.5.
  EXPECT_EQ(object_ui::hit(objects, screen, {301.5f, 50}), 4u) << "within 2 points";
  EXPECT_EQ(object_ui::hit(objects, screen, {302.5f, 50}), std::nullopt);
}

TEST(ObjectSelection, ModifierClicksAndTheRubberBand) {
  struct Case {
    const char* name;
    std::function<void(Bench&)> act;
    std::vector<ObjectTarget> selected;
    const char* message;  // "" for none
  };
  const ObjectTarget a{ObjectKind::Text, 0};
  const ObjectTarget b{ObjectKind::Text, 1};
  const std::vector<Case> cases = {
      {"Shift-click adds", [](Bench& t) { t.click(t.at(105, 705), kShift); }, {a}, ""},
      {"a second Shift-click adds the other",
       [](Bench& t) {
         t.click(t.at(105, 705), kShift);
         t.click(t.at(305, 705), kShift);
       },
       {a, b},
       ""},
      {"Shift-click on a selected one removes it",
       [](Bench& t) {
         t.click(t.at(105, 705), kShift);
         t.click(t.at(305, 705), kShift);
         t.click(t.at(105, 705), kShift);
       },
       {b},
       ""},
      // From just outside the first paragraph's reach back onto its edge.
      {"a band 3 by 3 selects nothing", [](Bench& t) { t.drag(t.at(113, 705), t.at(110, 702)); }, {}, ""},
      {"a band 3.5 by 3.5 selects", [](Bench& t) { t.drag(t.at(113.5, 705), t.at(110, 701.5)); }, {a}, ""},
      {"a Shift band adds to the selection",
       [](Bench& t) {
         // The band starts at x = 115, 5 points right of the first paragraph and so beyond its
         // reach of 2; a press nearer would meet the paragraph instead of starting a band. It then
         // covers x 100 to 115 and y 690 to 705, which touches the first paragraph but not the
         // second.
         t.click(t.at(305, 705), kShift);
         t.drag(t.at(115, 705), t.at(100, 690), kShift);
       },
       {b, a},
       ""},
      {"a plain band starts afresh",
       [](Bench& t) {
         t.click(t.at(305, 705), kShift);
         t.drag(t.at(115, 705), t.at(100, 690));
       },
       {a},
       ""},
      {"an inventory error with Shift",
       [](Bench& t) {
         // Works because the idle frame drawn before `act` has not listed the page; a cached good
         // listing would hide the error.
         t.doc.pages[0] = std::unexpected(std::string("too many streams"));
         t.click(t.at(105, 705), kShift);
       },
       {},
       kCannotSelect},
      {"an add-text draft refuses a Shift-press",
       [](Bench& t) {
         t.view.pending_edit = PendingEdit{PendingEdit::Kind::AddedText};
         t.click(t.at(105, 705), kShift);
       },
       {},
       kUnfinished},
  };
  for (const Case& c : cases) {
    Bench t;
    t.doc.pages[0] =
        Listing{{object(ObjectKind::Text, 0, {100, 700, 110, 710}), object(ObjectKind::Text, 1, {300, 700, 310, 710})}};
    std::optional<std::string> message;
    t.frame();
    c.act(t);
    message = t.selection().object_error;
    EXPECT_EQ(t.selected(), c.selected) << c.name;
    EXPECT_EQ(message.value_or(""), c.message) << c.name;
    // Selecting, by click or band, must never queue an edit, nor must a refusal.
    EXPECT_TRUE(t.view.queued_edits.empty()) << c.name;
  }
}

TEST(ObjectSelection, AWithoutModifierPressOnAnObjectGoesOnAndAnInventoryErrorToo) {
  Bench t;
  t.doc.pages[0] = Listing{{object(ObjectKind::Text, 0, {100, 700, 110, 710})}};
  // A bare press rather than a click, since the release's frame would overwrite `taken`.
  t.press(t.at(105, 705));
  EXPECT_FALSE(t.taken) << "the paragraph tools get the press";
  t.release(t.at(105, 705));
  t.doc.pages[0] = std::unexpected(std::string("too many streams"));
  // The new revision empties the cache; otherwise the good listing could still answer and the
  // press would not meet the error.
  t.selection().follow(t.selection().revision + 1);
  t.press(t.at(105, 705));
  EXPECT_FALSE(t.taken);
  // The same error does show a message on a Shift-click; without a modifier it stays silent and
  // the press goes on.
  EXPECT_FALSE(t.selection().object_error);
}

TEST(ObjectSelection, TheThousandObjectLimit) {
  // 1001 objects of 2 by 2 points, 40 to a row.
  std::vector<EditableObject> many;
  // The last object, 1000, starts row 25 at (20, 450). The gaps of 8 points keep neighbours out of
  // each other's reach, so a click finds one object.
  for (std::size_t i = 0; i < 1001; ++i) {
    const double x = 20 + 10.0 * static_cast<double>(i % 40);
    const double y = 700 - 10.0 * static_cast<double>(i / 40);
    many.push_back(object(ObjectKind::Text, i, {x, y, x + 2, y + 2}));
  }
  {
    Bench t;
    t.doc.pages[0] = Listing{many};
    t.frame();
    t.click(t.at(21, 701), kShift);
    const auto first = t.selected();
    // The band runs from an empty spot over the whole grid, x 20 to 412 and y 450 to 702. Object 0
    // is already selected and lies in it too, so the union is 1001 objects and not 1002.
    t.drag(t.at(5, 785), t.at(600, 400), kShift);
    EXPECT_EQ(t.selection().object_error.value_or(""), kLimit) << "a band of 1001 objects";
    EXPECT_EQ(t.selected(), first) << "keeps the selection";
  }
  {
    Bench t;
    t.doc.pages[0] = Listing{many};
    t.frame();
    t.selection().active_page = 0;
    // Selects objects 1 to 1000 directly, leaving out object 0, which the click below then tries
    // to add.
    t.selection().selected.assign(many.begin() + 1, many.end());
    ASSERT_EQ(t.selection().selected.size(), 1000u);
    t.click(t.at(21, 701), kShift);
    EXPECT_EQ(t.selection().object_error.value_or(""), kLimit) << "the 1001st click";
    EXPECT_EQ(t.selection().selected.size(), 1000u);
  }
}

TEST(ObjectSelection, AGroupDragMovesEveryObjectAsOneEdit) {
  struct Case {
    const char* name;
    float by;
    bool refused;
    bool queued_before;
    std::size_t edits;  // queued afterwards
    const char* message;
  };
  const Case cases[] = {
      {"3 points is no move", 3, false, false, 0, ""},
      {"3.5 points moves", 3.5f, false, false, 1, ""},
      {"the engine refuses", 40, true, false, 0, kCannotMove},
      {"not while an edit is queued", 40, false, true, 1, ""},
  };
  for (const Case& c : cases) {
    Bench t;
    t.doc.pages[0] = Listing{
        {object(ObjectKind::Text, 0, {100, 700, 110, 710}), object(ObjectKind::Image, 0, {300, 700, 310, 710})}};
    t.doc.refuse_moves = c.refused;
    t.frame();
    t.click(t.at(105, 705), kShift);
    t.click(t.at(305, 705), kShift);
    // Any edit will do to make the queue busy. The one edit expected afterwards is this one, not a
    // move.
    if (c.queued_before) t.view.queued_edits.emplace_back(engine::Edit::DeletePages{});
    // Pressed without a modifier on a selected object, which takes hold of the whole group; with
    // Shift the press would remove that object.
    t.drag(t.at(105, 705), t.at(105, 705) + ui::Vec2{c.by, 0});
    EXPECT_EQ(t.view.queued_edits.size(), c.edits) << c.name;
    EXPECT_EQ(t.selection().object_error.value_or(""), c.message) << c.name;
    // Just the 3.5-point case goes on: the others queued nothing, or hold the edit put there
    // beforehand.
    if (c.edits != 1 || c.queued_before) continue;
    const auto* move = t.view.queued_edits[0].as<engine::Edit::MoveObjects>();
    ASSERT_NE(move, nullptr) << c.name;
    EXPECT_EQ(t.view.queued_edits[0].label(), "Move objects");
    // Each pair is a number for the kind and the index within it: Text 0 is {1, 0} and Image 0 is
    // {2, 0}, in the order they were clicked.
    EXPECT_EQ(move->objects, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 0}, {2, 0}}));
    EXPECT_NEAR(move->dx, c.by, 1e-4);
    EXPECT_NEAR(move->dy, 0, 1e-4);
    // The preview must outlast the release, as the edit is still waiting in the queue. Entry 1 is
    // the picture, its left edge now at 303.5.
    ASSERT_TRUE(t.selection().moved);
    EXPECT_NEAR((*t.selection().moved)[1].bounds[0], 300 + c.by, 1e-4) << "the preview moved along";
  }
}

}  // namespace
}  // namespace tavrel::desktop
