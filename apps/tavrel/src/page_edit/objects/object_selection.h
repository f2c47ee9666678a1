// Page objects picked together with the Edit text tool: paragraphs,
// pictures and added items of one page, selected with a modifier click or a
// rubber band and dragged as one "Move object" edit. The selection of a tab
// lives in its view (`DocView::objects`); the page step over it is
// `object_ui::page_input`, tested without the document through
// `PageObjects`. Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "canvas/view/page_xform.h"
#include "edit/objects.h"
#include "engine/overview.h"
#include "ui/context.h"

namespace tavrel::desktop {
class DocView;
}
namespace tavrel::engine {
class Document;
}

namespace tavrel::desktop::object_ui {

using edit::objects::EditableObject;
using Listing = std::expected<std::vector<EditableObject>, std::string>;

// At most this many objects are selected at a time.
inline constexpr std::size_t kMaxSelected = edit::objects::kMaxSelection;
// A page's objects are hit within this many points around their bounds.
inline constexpr float kHitReach = 2;
// Moves and rubber bands of at most this many points do nothing.
inline constexpr float kSlop = 3;

// What the selection asks of the document: a page's objects, and a drag in
// displayed-page points as a move in user space.
class PageObjects {
 public:
  virtual ~PageObjects() = default;
  virtual Listing list(std::size_t page) const = 0;
  virtual std::expected<std::array<double, 2>, std::string> move_offset(std::size_t page,
                                                                        std::array<double, 2> by) const = 0;
};

// The engine document's objects.
class EngineObjects final : public PageObjects {
 public:
  explicit EngineObjects(const engine::Document& doc) : doc_(doc) {}
  Listing list(std::size_t page) const override;
  std::expected<std::array<double, 2>, std::string> move_offset(std::size_t page,
                                                                std::array<double, 2> by) const override;

 private:
  const engine::Document& doc_;
};

enum class DragKind : std::uint8_t { Move, Marquee };

struct ObjectSelection {
  // The page the group belongs to, and its objects in the order added.
  std::optional<std::size_t> active_page;
  std::vector<EditableObject> selected;
  // The selection shifted by the move last asked for, drawn until the
  // document changes.
  std::optional<std::vector<EditableObject>> moved;
  // A message for the user, taken by the page step.
  std::optional<std::string> object_error;
  // The drag under way: where it began and where the pointer is now
  // (screen), what it does, and whether it began with a modifier.
  std::optional<DragKind> drag;
  bool additive = false;
  ui::Vec2 drag_origin;
  ui::Vec2 drag_current;
  // A modifier press refused while a text edit is unfinished: its page and
  // whether the button is still down.
  std::optional<std::size_t> blocked_page;
  bool blocked_press = false;
  bool refused = false;
  // The document revision the selection and the cache stand for.
  std::uint64_t revision = 0;

  // Empties the selection, its drag and its moved preview; the cache stays.
  void clear();
  // The page's objects (a copy), listed once and kept for up to eight pages;
  // a ninth page starts the cache afresh. An error text is kept as such.
  Listing inventory(const PageObjects& doc, std::size_t page);
  // After the document changed (undo, redo, an edit) a cached list names
  // objects by old indexes: the selection and the cache go.
  void follow(std::uint64_t document_revision);
  std::size_t cached_pages() const { return cache_.size(); }

 private:
  std::unordered_map<std::size_t, Listing> cache_;
};

// User-space bounds (x0, y0, x1, y1) of `pages[page]` on screen.
ui::Rect screen_of(const PageXform& xform, std::span<const engine::PageInfo> pages, std::size_t page,
                   const std::array<double, 4>& bounds);

// Shift, Ctrl or Command with the click being handled: the modifiers of the
// frame's first primary press, else those held now. Alt never counts.
bool modified(const ui::Context& ctx);

// Leaves single-object editing: the selected added item, the paragraph drag
// and the inline paragraph editor (unapplied typing dropped).
void leave_single(DocView& view);

// An add-text draft is open, or the inline editor holds changes not yet
// applied: group selection waits.
bool text_unfinished(const DocView& view);

// The object under `at` among `objects`: added items, then paragraphs,
// then pictures, each searched from the last to the first, hit within
// `kHitReach` of its screen rectangle.
std::optional<std::size_t> hit(std::span<const EditableObject> objects, std::span<const ui::Rect> screen, ui::Vec2 at);

// One page's part of the frame as the group selection sees it.
struct PageInput {
  DocView& view;
  ObjectSelection& selection;
  const PageObjects& doc;
  std::size_t page = 0;
  const PageXform& xform;
  std::span<const engine::PageInfo> pages;
  // The visible part of the canvas.
  ui::Rect visible;
};

// The group selection's step on one page (Edit text tool, may modify);
// true when it took the pointer, so that the later steps of the page leave
// it alone. The only request it leaves is a "Move object" edit on the
// view's queued edits.
bool page_input(ui::Ui& ui, const PageInput& in);

// The selection outlines, the moved group while it is dragged, and the
// rubber band, on the page the selection belongs to.
void paint_selection(ui::Ui& ui, const ObjectSelection& selection, std::size_t page, const PageXform& xform,
                     std::span<const engine::PageInfo> pages);

}  // namespace tavrel::desktop::object_ui
