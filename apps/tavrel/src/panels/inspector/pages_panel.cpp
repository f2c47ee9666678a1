// The inspector's Pages page: a column of page thumbnails to select (plain,
// range and toggle clicks), drag into a new order, delete with the keyboard,
// and copy, cut, paste, extract or delete from a context menu. It changes
// nothing itself: moves and deletions join the view's queued edits, the
// other operations wait in its page command.
#include <algorithm>
#include <cmath>
#include <string>

#include "panels/inspector/inspector.h"
#include "ui/i18n.h"

namespace tavrel::desktop::panels {
namespace {

namespace i18n = ui::i18n;

constexpr float kMaxThumbnail = 150;
// Added once to each dimension of a cell. The paper is the cell shrunk by 8 on every side, so it
// comes out exactly as wide as the thumbnail width and keeps the page's proportions.
constexpr float kCellPadding = 16;
constexpr float kEntryGap = 4;
// Pages this near the visible area already ask for their thumbnails.
constexpr float kThumbnailReach = 200;
// How far the pointer travels with the button down before a press drags.
constexpr float kDragStart = 6;
// While pages are dragged, a pointer within this distance of the visible area's top or bottom, or
// beyond it, scrolls the column by one step each frame.
constexpr float kAutoScrollEdge = 40;
constexpr float kAutoScrollStep = 10;

// Keeps the page index and the text of the page field in step: the index counts from 0, the text
// from 1, so p = 4 writes "5".
void set_current(DocView& view, std::size_t p) {
  view.page = p;
  view.page_input = std::to_string(p + 1);
}

// Makes p the whole selection unless it is already in the effective one.
void select_if_outside(DocView& view, std::size_t p) {
  // A drag or context menu on a selected page therefore acts on the whole selection, and on
  // another page only on that one. Pressing the current page with nothing selected leaves the
  // selection empty, since that page already is the effective selection.
  const std::vector<std::size_t> sel = effective_selection(view);
  if (std::find(sel.begin(), sel.end(), p) != sel.end() || p >= view.page_count) return;
  view.selected_pages = {p};
  view.page_anchor = p;
}

// Counts the listed pages before `limit`. Subtracting this from an index turns a position in the
// old order into one among the pages left after the listed ones are taken out.
std::size_t count_below(const std::vector<std::size_t>& pages, std::size_t limit) {
  return static_cast<std::size_t>(std::count_if(pages.begin(), pages.end(), [&](std::size_t q) { return q < limit; }));
}

// Moves the dragged pages to the insertion position `at` (a gap index).
void drop_pages(DocView& view, std::vector<std::size_t> dragged, std::size_t at) {
  // Sorted and free of duplicates, the first and last entries are the extremes and an entry's
  // position is its rank in the moved block; the steps below rely on both.
  std::sort(dragged.begin(), dragged.end());
  dragged.erase(std::unique(dragged.begin(), dragged.end()), dragged.end());
  const std::size_t n = dragged.size();
  if (n == 0) return;
  // `at` counts gaps in the old order, `dest` in the order without the dragged pages. Dragging {1,
  // 3} of six pages to gap 5 gives below = 2 and dest = 3, so the result is 0, 2, 4, 1, 3, 5.
  const std::size_t below = count_below(dragged, at);
  const std::size_t dest = at > below ? at - below : 0;
  // An unbroken block dropped on itself changes nothing, so no edit is queued: {2, 3} at gap 2, 3
  // or 4 gives dest = 2 each time. A selection with holes goes on, because gathering it changes
  // the order.
  const bool run = dragged.back() - dragged.front() + 1 == n;
  if (run && dest == dragged.front()) return;
  // The current page keeps showing the same content under its new index. A dragged page lands at
  // dest plus its rank; another one first moves up past the removed pages, then down by n if the
  // block lands before it. With {1, 3} going to dest 3, page 4 becomes 2 and page 5 stays 5.
  const auto k = std::find(dragged.begin(), dragged.end(), view.page);
  if (k != dragged.end()) {
    set_current(view, dest + static_cast<std::size_t>(k - dragged.begin()));
  } else {
    const std::size_t under = count_below(dragged, view.page);
    const std::size_t c = view.page > under ? view.page - under : 0;
    set_current(view, c >= dest ? c + n : c);
  }
  // The moved pages now occupy dest to dest + n - 1, so the selection is renumbered to follow
  // them, while the edit carries their old indices.
  view.selected_pages.clear();
  for (std::size_t i = 0; i < n; ++i) view.selected_pages.insert(dest + i);
  view.queued_edits.emplace_back(engine::Edit::MovePages{dragged, dest});
}

// The insertion position for a pointer at `y`: the index of the cell whose
// vertical centre is nearest (the first on a tie), plus one at or below it.
std::size_t insertion_at(const std::vector<ui::Rect>& cells, float y) {
  // Needs at least one cell, as the first is read unconditionally. With centres at 100, 200 and
  // 300, y = 160 gives 1 and y = 210 gives 2; the result ranges from 0 to the number of cells.
  std::size_t best = 0;
  float distance = std::abs(cells[0].center().y - y);
  for (std::size_t i = 1; i < cells.size(); ++i) {
    const float d = std::abs(cells[i].center().y - y);
    if (d < distance) {
      best = i;
      distance = d;
    }
  }
  return y >= cells[best].center().y ? best + 1 : best;
}

void context_menu(ui::Ui& menu, DocView& view, std::size_t p, bool may_change, std::size_t page_total) {
  select_if_outside(view, p);
  const auto entry = [&](std::string_view label, bool enabled, PageCommand command) {
    menu.add_enabled(enabled, [&](ui::Ui& u) {
      const std::string_view text = i18n::t(label);
      if (u.menu_button(text, text).clicked) {
        view.page_command = static_cast<std::uint8_t>(command);
        u.close_menu();
      }
    });
  };
  entry("Extract pages", true, PageCommand::ExtractPages);
  menu.separator();
  entry("Cut", may_change, PageCommand::CutPages);
  entry("Copy", true, PageCommand::CopyPages);
  entry("Paste after", may_change, PageCommand::PastePages);
  menu.separator();
  // Counted after the right-clicked page has joined or replaced the selection, so it matches what
  // the deletion would take. The entry is off when no page would be left.
  const std::size_t m = effective_selection(view).size();
  menu.add_enabled(may_change && m < page_total, [&](ui::Ui& u) {
    const std::string_view text = i18n::t("Delete pages");
    if (u.menu_button(text, text).clicked) {
      delete_pages(view, page_total);
      u.close_menu();
    }
  });
}

}  // namespace

std::vector<std::size_t> effective_selection(const DocView& view) {
  // The result is a copy, so a caller can clear the selection and still hand the old indices to an
  // edit.
  if (!view.selected_pages.empty()) return {view.selected_pages.begin(), view.selected_pages.end()};
  return {view.page};
}

void delete_pages(DocView& view, std::size_t page_total) {
  const std::vector<std::size_t> doomed = effective_selection(view);
  const std::size_t m = doomed.size();
  // Besides keeping at least one page, this guard stops the subtraction in the clamp below from
  // wrapping around.
  if (m == 0 || m >= page_total) return;
  // The current page moves up by the number of deleted pages before it. Of five pages, deleting
  // {1, 2} while on 3 leads to 1; deleting {3, 4} while on 4 gives 3, clamped to 2, the new last
  // page.
  const std::size_t below = count_below(doomed, view.page);
  const std::size_t shifted = view.page > below ? view.page - below : 0;
  set_current(view, std::min(shifted, page_total - m - 1));
  view.selected_pages.clear();
  view.page_anchor.reset();
  view.queued_edits.emplace_back(engine::Edit::DeletePages{doomed});
}

void pages(ui::Ui& ui, const ui::ScrollViewFrame& area, ui::Vec2& scroll_after, const ui::Tokens& t,
           const inspect::DocInfo& overview, DocView& view, bool may_change, bool keys_off,
           std::optional<NavTarget>& navigation) {
  ui::Context& ctx = ui.ctx();
  ui::InputState& in = ctx.input_mut();
  const ui::Rect visible = area.screen;
  const std::size_t page_total = overview.pages.size();

  const bool pointer_over = in.pointer_pos && visible.contains(*in.pointer_pos) && ui.pointer_on_layer();
  // The keys count only while the pointer is over this panel and no text field has the focus.
  // Escape is consumed only if there is a selection to clear; otherwise it stays available to
  // others.
  if (!keys_off && !ctx.text_field_focused() && pointer_over) {
    if (!view.selected_pages.empty() && in.count_and_consume_key({}, ui::Key::Escape) > 0) {
      view.selected_pages.clear();
      view.page_anchor = view.page < view.page_count ? std::optional<std::size_t>(view.page) : std::nullopt;
    }
    if (may_change &&
        (in.count_and_consume_key({}, ui::Key::Delete) > 0 || in.count_and_consume_key({}, ui::Key::Backspace) > 0)) {
      delete_pages(view, page_total);
    }
  }

  const float row_width = std::max(0.0f, ui.available_rect().width());
  const float w = std::max(0.0f, std::min(row_width - 40, kMaxThumbnail));
  // Sampled before the loop, so the release that ends a drag is not also taken as a click on the
  // page under the pointer.
  const bool dragging = view.dragged_pages.has_value();
  const bool released = in.button_released(ui::PointerButton::Primary);
  const bool drop = dragging && released;
  const ui::Rect near = visible.expand2({kThumbnailReach, kThumbnailReach});
  // Gets one cell per page in page order, off-screen pages included, so a cell's index is its
  // page's index; the drop position depends on that.
  std::vector<ui::Rect> cells;
  cells.reserve(page_total);

  for (std::size_t p = 0; p < page_total; ++p) {
    const inspect::PageInfo& info = overview.pages[p];
    // A width below 1 is raised to 1 to avoid dividing by zero. A 612 by 792 page at thumbnail
    // width 150 gets a cell of 166 by about 210; a height that is not finite falls back to the
    // padding alone below.
    const float pw = std::max(info.width, 1.0f);
    const ui::Vec2 size{w + kCellPadding, w * info.height / pw + kCellPadding};
    const ui::Rect row = ui.allocate_exact_size({row_width, std::isfinite(size.y) ? size.y : kCellPadding});
    const ui::Rect cell = ui::Rect::from_min_size({row.center().x - size.x / 2, row.min.y}, {size.x, row.height()});
    cells.push_back(cell);
    const ui::Response r = ui.interact(cell, ui.make_id("tavrel-page-card").with(p), ui::Sense::clickable());

    const bool overlaps = cell.max.y >= visible.min.y && cell.min.y <= visible.max.y;
    if (cell.max.y >= near.min.y && cell.min.y <= near.max.y) view.need_thumbnail(p, overlaps);

    // A press that travels far enough drags the page, or the selection it
    // belongs to.
    if (may_change && !view.dragged_pages && r.is_pointer_button_down_on && in.press_origin && in.pointer_pos) {
      const ui::Vec2 moved = *in.pointer_pos - *in.press_origin;
      if (std::hypot(moved.x, moved.y) >= kDragStart) {
        select_if_outside(view, p);
        view.dragged_pages = effective_selection(view);
      }
    }

    const bool current = p == view.page;
    const bool selected = view.selected_pages.contains(p);
    const std::string name = i18n::fmt(i18n::t("Page {label}"), {{"label", info.label}});
    ui::AccessNode& node = ctx.access_node(r.id, ui::Role::Button);
    node.label = name;
    node.bounds = cell;
    node.selected = selected;
    node.actions = {ui::AccessAction::Click, ui::AccessAction::Focus};

    ui::Painter paint = ui.painter();
    const ui::CornerRadius round = ui::CornerRadius::same(8);
    if (current || selected) {
      paint.rect_filled(cell, round, t.accent_tint);
      if (selected) paint.rect_stroke_inside(cell, round, 1.5f, t.accent);
    } else if (r.hovered) {
      paint.rect_filled(cell, round, t.hover);
    }
    const ui::Rect paper = cell.shrink(8);
    // The white sheet goes under the thumbnail, so a page whose texture has not arrived shows as
    // blank paper.
    paint.rect_filled(paper, ui::CornerRadius{}, ui::Color32::white());
    if (const auto tex = view.thumbnails.find(p); tex != view.thumbnails.end() && tex->second.texture) {
      paint.image(tex->second.texture, paper, ui::Color32::white());
    }
    if (current) {
      paint.rect_stroke_outside(paper, ui::CornerRadius{}, 2, t.accent);
    } else {
      paint.rect_stroke_outside(paper, ui::CornerRadius{}, 1, t.border);
    }

    const ui::FontId font = ui::theme::medium(12);
    const std::string label = ctx.elided(font, info.label, row_width);
    const ui::Vec2 label_size = ctx.text_size(font, label);
    const ui::Rect line = ui.allocate_exact_size({row_width, label_size.y});
    paint.text({line.center().x - label_size.x / 2, line.min.y}, font, label,
               current || selected ? t.accent_strong : t.text_muted);
    ui.add_space(kEntryGap);

    // Clicks with a modifier go to the view's own selection logic. A plain click drops the
    // selection, makes the page the anchor for later ranges and only asks for the navigation.
    if (r.clicked && !dragging) {
      const ui::Modifiers mods = in.modifiers;
      if (mods.shift || mods.ctrl || mods.command || mods.mac_cmd) {
        view.click_page(p, mods, true);
      } else {
        view.selected_pages.clear();
        view.page_anchor = p < view.page_count ? std::optional<std::size_t>(p) : std::nullopt;
        navigation = NavTarget{NavTarget::Page{p}};
      }
    }
    ui.context_menu(r, [&](ui::Ui& menu) { context_menu(menu, view, p, may_change, page_total); });
  }

  if (!view.dragged_pages) return;
  // The button is up but no release was seen for a drag that was already running when the frame
  // began: the drag is dropped without moving anything.
  if (!drop && !in.button_down(ui::PointerButton::Primary)) {
    view.dragged_pages.reset();
    return;
  }
  std::optional<std::size_t> at;
  if (in.pointer_pos && !cells.empty()) {
    const ui::Vec2 pointer = *in.pointer_pos;
    at = insertion_at(cells, pointer.y);
    // The marker stands just above the cell that will follow the dropped pages or, after the last
    // page, below that page's cell.
    const float y = *at < cells.size() ? cells[*at].min.y - 3 : cells.back().max.y + 20;
    ui::Painter paint = ui.painter();
    paint.line({cells.front().min.x, y}, {cells.front().max.x, y}, 3, t.accent);
    const std::size_t n = view.dragged_pages->size();
    const std::string badge =
        n == 1 ? std::string(i18n::t("1 page")) : i18n::fmt(i18n::t("{n} pages"), {{"n", std::to_string(n)}});
    ctx.foreground_layer(ui::Id::from("tavrel-page-drag-badge"), [&](ui::Ui& top) {
      top.painter().text(pointer + ui::Vec2{14, 14}, ui::theme::medium(12), badge, t.accent_strong);
    });
    if (pointer.y < visible.min.y + kAutoScrollEdge) {
      scroll_after.y = kAutoScrollStep;
    } else if (pointer.y > visible.max.y - kAutoScrollEdge) {
      scroll_after.y = -kAutoScrollStep;
    }
    // Keeps frames coming while the pointer rests near an edge, so scrolling continues without
    // further input.
    ctx.request_repaint();
  }
  if (drop) {
    // The drag ends before the move is worked out, so it is over even when there is no pointer
    // position and nothing is dropped.
    std::vector<std::size_t> dragged = std::move(*view.dragged_pages);
    view.dragged_pages.reset();
    if (at) drop_pages(view, std::move(dragged), *at);
  }
}

}  // namespace tavrel::desktop::panels
