// Text boxes and pictures the program added to pages, as the window edits
// them: the add-text draft and how it ends, the character check with its
// one-entry memo, the selected item's upkeep, and the geometry of moving,
// resizing and turning an item. No drawing here; the page steps and the
// tools panel use it. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "canvas/view/page_xform.h"
#include "canvas/view/pending_typing.h"
#include "edit/added.h"
#include "engine/edit.h"
#include "ui/types.h"

namespace tavrel::desktop {
class DocView;
}

namespace tavrel::desktop::content_ui {

namespace added = edit::added;

// The text box being typed: a new one (no `existing`) or an added text
// item of its page reopened.
struct TextDraft {
  std::optional<std::size_t> existing;
  std::string text;
  // Size, colour, family, bold, italic and alignment; its text and box are
  // not used.
  added::TextBox look;
  std::size_t page = 0;
  added::Rect4 rect{};
  // The field takes the keyboard on its next frame; it had it last frame.
  bool want_focus = false;
  bool had_focus = false;
};

// Which corner a resize holds: the left (else the right) and the top (else
// the bottom) edge moves.
struct Corner {
  bool left = false;
  bool top = false;
  friend bool operator==(Corner, Corner) = default;
};

// An item being dragged on a page: moved (no corner) or resized.
struct ItemDrag {
  std::size_t page = 0;
  std::optional<Corner> corner;
  ui::Vec2 press;
};

// What the standard fonts cannot draw of a box: the first such character.
using UndrawableCheck = std::function<std::optional<char32_t>(const added::TextBox&)>;
// The library's check (Arabic letters against the built-in Arabic face).
UndrawableCheck library_check();

// The last look checked and its answer.
struct UndrawableMemo {
  std::optional<added::TextBox> look;
  std::optional<char32_t> answer;
};

// One tab's added-content state beside its `DocView::selected_item`.
class ContentView {
 public:
  // The item to select once its edit has been applied.
  std::optional<engine::ItemRef> select_next;
  std::optional<TextDraft> draft;
  std::optional<ItemDrag> drag;
  UndrawableMemo memo;
  // The item reopened as last told to the view's `content_edit`.
  std::optional<engine::ItemRef> told_editing;

  // The draft holds a character the fonts cannot draw and must stay open;
  // it then takes the keyboard again.
  bool hold_blocked(const UndrawableCheck& check = library_check());
};

// The added items of one page as (ordinal, item), in the engine's order.
std::vector<std::pair<std::size_t, const added::Added*>> on_page(std::span<const engine::LibraryRecord> items,
                                                                 std::size_t page);
std::size_t count_on_page(std::span<const engine::LibraryRecord> items, std::size_t page);

// The text without trailing white space.
std::string_view trimmed(std::string_view text);

// The first character of the draft that cannot be drawn, asking `check`
// only when the look differs from the memo's.
std::optional<char32_t> undrawable(const TextDraft& draft, UndrawableMemo& memo,
                                   const UndrawableCheck& check = library_check());
// "The standard fonts can't draw “α” (U+03B1). …", translated.
std::string undrawable_message(char32_t c);

// A new box at a click (user space): 200 points wide, 1.2 sizes high, its
// top left corner at the point.
TextDraft new_draft(const added::TextBox& defaults, std::size_t page, UserPoint at);
// The draft that edits an added text item.
TextDraft open_draft(const added::TextBox& box, engine::ItemRef item);

// The edit a finished draft makes, or none; a new box's sets `select_next`.
std::optional<engine::Edit> finish(const TextDraft& draft, std::span<const engine::LibraryRecord> items,
                                   ContentView& content);

// Each frame: `select_next` becomes the selection when its item exists,
// and a selection whose item went is dropped.
void upkeep(std::optional<engine::ItemRef>& selected, ContentView& content,
            std::span<const engine::LibraryRecord> items);

// --- Geometry (screen points, y down) ---

// Items are found within 2 points, corners within 6.
inline constexpr float kItemReach = 2;
inline constexpr float kCornerReach = 6;
// A drag that moved less than this is no change.
inline constexpr float kLeastTravel = 1;

// The last of the rectangles within reach of `at`.
std::optional<std::size_t> item_at(std::span<const ui::Rect> screen, ui::Vec2 at);
// The rectangle's corner within reach, tried top left, top right, bottom
// left, bottom right.
std::optional<Corner> corner_at(const ui::Rect& r, ui::Vec2 at);
// The rectangle after a drag by `by`: moved, or resized by its corner (a
// picture uniformly, at least 5 % of its size), normalised.
ui::Rect dragged(const ui::Rect& r, const std::optional<Corner>& corner, ui::Vec2 by, bool picture);
// The "Edit content" edit of a dragged item: its content in the new place
// (a moved text box keeps its height exactly); none for a drag shorter than
// kLeastTravel.
std::optional<engine::Edit> drag_edit(const added::Added& item, engine::ItemRef ref, const ui::Rect& before,
                                      ui::Vec2 by, const std::optional<Corner>& corner, const PageXform& xform,
                                      std::span<const engine::PageInfo> pages);

// The picture turned a quarter (counter-clockwise or clockwise), its box
// turned about its centre.
added::Picture turned(const added::Picture& picture, bool counterclockwise);
// The picture mirrored left to right (horizontal) or top to bottom as it is
// shown in its box.
added::Picture flipped(const added::Picture& picture, bool horizontal);

// The draft as the tab's pending typing, so that Save and Close commit it
// first and stop while it holds an undrawable character.
void follow_typing(DocView& view);

}  // namespace tavrel::desktop::content_ui
