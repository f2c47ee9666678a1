/*
 * Draws the file list as a table and records what the user does in it. Range fields, unlock links,
 * row clicks and drops set the Frame's action or flags, which the page carries out after drawing,
 * and a heading click asks for a sort the same way. Moving or resetting columns is done here, once
 * the table has been laid out. A column has a key, which indexes widths and headings, and a place
 * on screen, which columns.order maps to that key. Rows are addressed by index within a frame,
 * while widget ids use the file's id.
 */
#include "combine/page/table.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <numeric>
#include <type_traits>
#include <variant>

#include <fmt/format.h>

#include "app/room_context.h"
#include "combine/list/actions.h"
#include "combine/list/model.h"
#include "combine/page/page.h"
#include "files/files.h"
#include "ui/bidi.h"
#include "ui/context.h"
#include "ui/drag_drop.h"
#include "ui/i18n.h"
#include "ui/icons.h"
#include "ui/style.h"
#include "ui/table.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace tavrel::desktop::combine_ui {

namespace i18n = ui::i18n;

namespace {

constexpr ui::Color32 kError = ui::Color32::rgb(215, 55, 63);
constexpr ui::Color32 kAmber = ui::Color32::rgb(230, 134, 25);
// Column numbers are SortKey values, in the order in which heading_text lists the headings.
constexpr std::array<std::uint8_t, 5> kDefaultOrder = {0, 1, 2, 3, 4};
// How far the pointer moves with the button down before a heading is
// dragged rather than clicked.
constexpr float kDragStart = 4;

// The remainder keeps any stored number within the five keys.
SortKey key_at(std::uint8_t column) { return static_cast<SortKey>(column % 5); }

}  // namespace

// The three middle columns are fixed and add up to 364; the rest is split 55 to 45 between File
// name and Warnings. For x = 964 the rest is 600, giving 330, 170, 84, 110 and 270. In a narrow
// window the minimums win and the sum can exceed x, so x = 500 gives 143 and 120 for the outer
// two.
std::array<float, 5> fitted_widths(float x) {
  const float r = std::max(x - 364.0f, 260.0f);
  return {std::max(0.55f * r, 140.0f), 170, 84, 110, std::max(0.45f * r, 120.0f)};
}

// Kept widths are used as they are, whatever the window's size. Without them the columns follow
// the available width.
std::array<float, 5> frame_widths(const CombineColumns& columns, CombineTab& tab, float x) {
  if (columns.widths) return *columns.widths;
  if (std::abs(x - tab.fitted_width) > 1.0f) {
    tab.fitted_width = x;
    // The generation is part of the table's id in table(), so a bump makes the table start afresh
    // under a new id with the new widths.
    ++tab.table_generation;
  }
  // Fits to the stored width, not to x, so a change of 1 or less moves nothing.
  return fitted_widths(tab.fitted_width);
}

// One column that differs by more than half a unit is enough to store all five widths. From then
// on frame_widths stops fitting them to the window, until reset_columns clears them. Smaller
// differences are ignored, so rounding alone doesn't pin the layout.
void keep_widths(CombineColumns& columns, const std::array<float, 5>& given, const std::array<float, 5>& laid_out) {
  for (std::size_t k = 0; k < given.size(); ++k) {
    if (std::abs(laid_out[k] - given[k]) > 0.5f) {
      columns.widths = laid_out;
      return;
    }
  }
}

// Takes the column out, then puts it back beside `to`. Moving 0 after 2 in 0, 1, 2, 3, 4 leaves 1,
// 2, 3, 4, finds 2 at index 1, and inserts at gap 2 to give 1, 2, 0, 3, 4. The two keys must
// differ, which heading() sees to; otherwise `to` would already be gone from the list when it is
// looked up.
bool move_column(CombineColumns& columns, CombineTab& tab, SortKey from, SortKey to, bool after) {
  std::vector<std::uint8_t> order;
  for (const std::uint8_t c : columns.order) {
    if (key_at(c) != from) order.push_back(c);
  }
  const auto at = std::ranges::find(order, static_cast<std::uint8_t>(to));
  std::size_t gap = static_cast<std::size_t>(at - order.begin());
  if (at != order.end() && after) ++gap;
  order.insert(order.begin() + static_cast<std::ptrdiff_t>(gap), static_cast<std::uint8_t>(from));
  // The length fits only if `from` was listed exactly once. Otherwise the stored order is left as
  // it was.
  if (order.size() != columns.order.size()) return false;
  std::ranges::copy(order, columns.order.begin());
  ++tab.table_generation;
  return true;
}

void reset_columns(CombineColumns& columns, CombineTab& tab) {
  columns.widths.reset();
  columns.order = kDefaultOrder;
  // Zero differs from any real table width, so the next frame_widths call refits the columns and
  // bumps the generation; no bump is needed here.
  tab.fitted_width = 0.0f;
}

std::string_view heading_text(SortKey key) {
  static constexpr std::array<std::string_view, 5> kHeadings = {"File name", "Pages", "Size", "Modified", "Warnings"};
  return i18n::t(kHeadings[static_cast<std::size_t>(key) % kHeadings.size()]);
}

// The spoken name carries the sort direction, which the heading otherwise shows only as a chevron.
std::string heading_name(SortKey key, const std::optional<std::pair<SortKey, bool>>& sort) {
  std::string name(heading_text(key));
  if (sort && sort->first == key) {
    name += ", ";
    name += sort->second ? i18n::t("sorted ascending") : i18n::t("sorted descending");
  }
  return name;
}

// With 4 of 10 pages taken this reads "4 of 10". A range that doesn't read leaves the count as
// "?", and a file with a problem gets a dash, since its page count isn't shown.
std::string count_text(const CombineFile& file, const RangeOutcome& range) {
  if (file.problem) return "\u2014";
  if (!range) return i18n::fmt(i18n::t("? of {n}"), {{"n", std::to_string(file.pages)}});
  return i18n::fmt(i18n::t("{k} of {n}"), {{"k", std::to_string(range->first)}, {"n", std::to_string(file.pages)}});
}

std::string utc_text(std::filesystem::file_time_type time) {
  const auto system = std::chrono::file_clock::to_sys(time);
  // Rounds down to the minute, so 09:41:59 shows as 09:41. Times before 1970 are raised to the
  // epoch and show as 1970-01-01 00:00 UTC.
  const auto minutes =
      std::max(std::chrono::floor<std::chrono::minutes>(system), std::chrono::sys_time<std::chrono::minutes>{});
  const std::chrono::sys_days day = std::chrono::floor<std::chrono::days>(minutes);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss clock{minutes - day};
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02} UTC", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), clock.hours().count(),
                     clock.minutes().count());
}

// Errors come before notes, one message a line, with no line break at the end.
std::string RowMessages::joined() const {
  std::string out;
  for (const auto* list : {&errors, &notes}) {
    for (const std::string& m : *list) {
      if (!out.empty()) out += '\n';
      out += m;
    }
  }
  return out;
}

// The order counts: the Warnings cell shows the first error, or the first note if there is no
// error, and leaves the rest to the hover text. The file's own problem therefore goes ahead of a
// bad range, and the duplicate note comes last.
RowMessages row_messages(const CombineFile& file, const RangeOutcome& range, bool duplicate) {
  RowMessages m;
  if (file.problem) m.errors.push_back(*file.problem);
  if (!range) m.errors.push_back(range.error());
  m.notes = file.notes;
  if (duplicate) m.notes.emplace_back(i18n::t("Added more than once"));
  return m;
}

// Flags entries that share a name and size but come from different origins; the contents aren't
// compared. With origins 7, 7 and 9 under one name and size, all three are flagged. With only 7
// and 7 none is, as both are entries of one added file.
std::vector<bool> duplicate_flags(std::span<const CombineFile> files) {
  std::vector<bool> flags(files.size(), false);
  // By name and size, the origins seen with it and where they stand.
  std::map<std::pair<std::string_view, std::size_t>, std::vector<std::size_t>> same;
  for (std::size_t i = 0; i < files.size(); ++i) {
    same[{files[i].name, files[i].bytes ? files[i].bytes->size() : 0}].push_back(i);
  }
  for (const auto& [key, at] : same) {
    for (const std::size_t i : at) {
      flags[i] = std::ranges::any_of(at, [&](std::size_t j) { return files[j].origin != files[i].origin; });
    }
  }
  return flags;
}

namespace {

// A one-line label cut to `width`, with the whole text on hover when cut.
ui::Response cut_label(ui::Ui& ui, std::string_view text, float width, const ui::FontId& font, ui::Color32 colour) {
  const std::string shown = ui.ctx().elided(font, text, width);
  const ui::Response r = ui.label_in(shown, font, colour);
  if (shown != text) ui.hover_text(r, text);
  return r;
}

// The six dots of a row's grip.
void paint_grip(ui::Ui& ui, ui::Rect area, ui::Color32 colour) {
  ui::Painter p = ui.painter();
  for (const float dx : {-2.5f, 2.5f}) {
    for (const float dy : {-5.0f, 0.0f, 5.0f})
      p.circle_filled({area.center().x + dx, area.center().y + dy}, 1.4f, colour);
  }
}

// The dragged heading's name in a box beside the pointer, above everything.
void heading_ghost(ui::Context& ctx, const ui::Tokens& tokens) {
  const HeadingDrag* drag = ui::drag_drop::peek<HeadingDrag>(ctx);
  const std::optional<ui::Vec2> at = ctx.input().pointer_pos;
  if (drag == nullptr || !at) return;
  const ui::FontId font{"medium", 12.5f};
  const std::string_view text = heading_text(drag->key);
  const ui::Vec2 size = ctx.text_size(font, text);
  // The box is 16 wider and 8 taller than the text, which leaves the margins of 8 and 4 used when
  // the text is drawn.
  const ui::Rect box = ui::Rect::from_min_size({at->x + 10, at->y + 8}, {size.x + 16, size.y + 8});
  ctx.foreground_layer(ui::Id::from("combine-heading-ghost"), [&](ui::Ui& top) {
    ui::Painter p = top.painter();
    p.clipped(ctx.content_rect(), [&] {
      p.rect_filled(box, ui::CornerRadius::same(4), tokens.surface);
      p.rect_stroke_inside(box, ui::CornerRadius::same(4), 1, tokens.accent);
      p.text({box.min.x + 8, box.min.y + 4}, font, text, tokens.text);
    });
  });
}

// One data column's cell of a row.
void data_cell(ui::Ui& h, SortKey key, float w, CombineFile& file, std::size_t i, const RangeOutcome& range,
               const RowMessages& messages, ui::Id row_id, const ui::Tokens& tokens, Frame& frame) {
  ui::Context& ctx = h.ctx();
  const ui::FontId font = ctx.style().text_style(ui::TextStyle::Body);
  const ui::FontId small = ctx.style().text_style(ui::TextStyle::Small);
  ui::Painter p = h.painter();
  switch (key) {
    case SortKey::Name: {
      const ui::Rect icon = h.allocate_exact_size({16, 16});
      ui::icons::paint(h, icon, "file-text", 16, tokens.icon);
      const ui::CowText shown = ui::bidi::visual(file.name);
      (void)cut_label(h, shown.view(), std::max(w - 24, 8.0f), font, tokens.text);
      break;
    }
    case SortKey::Pages: {
      h.add_enabled(!file.problem, [&](ui::Ui& e) {
        // Edits file.range in place. The outline and the count still use the check made at the
        // start of the frame, so they follow a change one frame later. The id comes from the file,
        // not the row, so the field keeps its identity when rows are reordered.
        const ui::Response field =
            e.text_field_with_id(row_id.with("range"), file.range, i18n::t("All pages"), 88, font, false);
        if (range) {
          p.rect_stroke_inside(field.rect, ui::CornerRadius::same(4), 1, tokens.border);
          e.hover_text(field, i18n::fmt(i18n::t("Pages of {name} to combine, e.g. 1-3, 6"), {{"name", file.name}}));
        } else {
          p.rect_stroke_inside(field.rect, ui::CornerRadius::same(4), 1.5f, kError);
          e.hover_text(field, range.error());
        }
        // Entering the field selects its row as a click without modifiers would. The flag has
        // finish_frame take the snapshot that a later edit turns into an undo step.
        if (field.gained_focus) {
          frame.action = act::SelectRow{{}, i};
          frame.range_focused = true;
        }
        if (field.changed) frame.range_edited = true;
      });
      h.label_in(count_text(file, range), small, range ? tokens.text_faint : kError);
      break;
    }
    case SortKey::Size:
      h.label_in(files::size_text(file.bytes ? file.bytes->size() : 0), font, tokens.text_muted);
      break;
    case SortKey::Modified:
      if (file.modified) {
        const ui::Response r =
            h.label_in(ago(*file.modified, std::filesystem::file_time_type::clock::now()), font, tokens.text_muted);
        h.hover_text(r, utc_text(*file.modified));
      } else {
        h.label_in("\u2014", font, tokens.text_faint);
      }
      break;
    case SortKey::Warnings: {
      if (!messages.empty()) {
        const ui::Rect icon = h.allocate_exact_size({15, 15});
        ui::icons::paint(h, icon, messages.icon(), 15, messages.errors.empty() ? kAmber : kError);
      }
      if (file.lock != LockState::Open) {
        const ui::Response link = h.label_in(i18n::t("Unlock\u2026"), font, tokens.accent);
        // The label itself isn't a button, so a clickable area with its own id is laid over it and
        // described as a button to assistive technology.
        const ui::Response click = h.interact(link.rect, row_id.with("unlock"), ui::Sense::clickable());
        ui::AccessNode& node = ctx.access_node(click.id, ui::Role::Button);
        node.label = std::string(i18n::t("Unlock\u2026"));
        node.bounds = link.rect;
        node.actions = {ui::AccessAction::Click};
        h.hover_text(click, file.lock == LockState::Locked
                                ? i18n::t("Enter the password that opens it")
                                : i18n::t("Enter the permissions password to allow combining"));
        // The prompt opens 6 below the link, level with its left edge.
        if (click.clicked) frame.action = act::AskUnlock{{link.rect.min.x, link.rect.max.y + 6}, i};
      }
      if (!messages.empty()) {
        // The check above rules out an empty set of messages, so without errors there is a first
        // note to show.
        const std::string& head = messages.errors.empty() ? messages.notes.front() : messages.errors.front();
        const ui::Response r = cut_label(h, head, std::max(h.available_rect().width(), 8.0f), font,
                                         messages.errors.empty() ? tokens.text : kError);
        h.hover_text(r, messages.joined());
      }
      break;
    }
  }
}

}  // namespace

// Draws one heading and reports at most one request, which table() carries out after the layout.
// One press can end in two ways: let go on the heading it is a sort, moved past the threshold it
// becomes a column drag.
std::optional<HeadingAction> heading(ui::Ui& ui, ui::Rect cell, const ui::Tokens& tokens, SortKey key,
                                     const std::optional<std::pair<SortKey, bool>>& sort) {
  ui::Context& ctx = ui.ctx();
  std::optional<HeadingAction> action;
  const ui::InputState& in = ctx.input();
  const ui::Id id = ui::Id::from("combine-heading").with(static_cast<std::uint64_t>(key));
  // Drag sense alone: the press is a click only when it is released on the
  // heading before the pointer moved away, so moving a column never sorts.
  const ui::Response r = ui.interact(cell, id, ui::Sense::draggable());
  ui::AccessNode& node = ctx.access_node(id, ui::Role::Button);
  node.label = heading_name(key, sort);
  node.bounds = cell;
  // Added only if absent, so the node doesn't list Click twice.
  if (!node.supports(ui::AccessAction::Click)) node.actions.push_back(ui::AccessAction::Click);
  const bool sorted = sort && sort->first == key;
  const HeadingDrag* dragged = ui::drag_drop::peek<HeadingDrag>(ctx);
  // Starts once for a press, when the pointer is more than 4 away along either axis: a move of 3
  // across and 3 down can still be a click, 5 across can't.
  if (r.dragged && dragged == nullptr && in.press_origin && in.pointer_pos) {
    const ui::Vec2 moved = *in.pointer_pos - *in.press_origin;
    if (std::abs(moved.x) > kDragStart || std::abs(moved.y) > kDragStart) {
      ui::drag_drop::set(ctx, HeadingDrag{key});
      dragged = ui::drag_drop::peek<HeadingDrag>(ctx);
    }
  }
  const bool own_drag = dragged != nullptr && dragged->key == key;
  ui::Painter p = ui.painter();
  if (own_drag || r.is_pointer_button_down_on) {
    p.rect_filled(cell, ui::CornerRadius::same(4), tokens.pressed);
  } else if (r.hovered) {
    p.rect_filled(cell, ui::CornerRadius::same(4), tokens.hover);
  }
  if (r.hovered || own_drag) ctx.set_cursor_icon(own_drag ? ui::CursorIcon::Grabbing : ui::CursorIcon::PointingHand);
  const ui::FontId font{"medium", 12.5f};
  p.clipped(cell, [&] {
    p.text({cell.min.x + 4, cell.center().y - 8}, font, heading_text(key), sorted ? tokens.text : tokens.text_muted);
  });
  if (sorted) {
    const float end = cell.min.x + 4 + ctx.text_width(font, heading_text(key));
    ui::icons::paint(ui, ui::Rect::from_center_size({end + 10, cell.center().y}, {12, 12}),
                     sort->second ? "chevron-up" : "chevron-down", 12, tokens.text);
  }
  // The half under the pointer picks the side: a drop on the right half puts the column after this
  // one, on the left half before it. The marker line is drawn at the matching edge.
  const bool right_half = in.pointer_pos && in.pointer_pos->x > cell.center().x;
  const ui::drag_drop::Drop<HeadingDrag> drop = ui::drag_drop::accept<HeadingDrag>(ctx, cell);
  if (drop.hovering && drop.hovering->key != key) {
    const float lx = right_half ? cell.max.x : cell.min.x;
    p.clipped(cell.expand2({3, 3}), [&] { p.line({lx, cell.min.y}, {lx, cell.max.y}, 2.5f, tokens.accent); });
  }
  // A heading dropped on itself is ignored, which gives move_column the two different keys it
  // needs.
  if (drop.dropped && drop.dropped->key != key) action = MoveColumn{drop.dropped->key, key, right_half};
  ui.hover_text(r, i18n::t("Click to sort, drag to move the column. Drag its edge to resize it."));
  ui.context_menu(r, [&](ui::Ui& menu) {
    if (ui::widgets::menu_item(menu, i18n::t("Reset columns"), "").clicked) {
      action = ResetColumns{};
      menu.close_popup();
    }
  });
  // Released on itself without having become a drag: a click.
  const bool clicked = r.drag_stopped && dragged == nullptr && in.pointer_pos && cell.contains(*in.pointer_pos);
  // Assistive technology and Enter on the focused heading sort as a click does. The Enter press is
  // consumed only when this heading has focus.
  if (clicked || !ctx.input_mut().consume_access_requests(id.value, ui::AccessAction::Click).empty() ||
      (r.has_focus && ctx.input_mut().consume_key_any(ui::Key::Enter) > 0)) {
    action = act::Sort{key};
  }
  return action;
}

void table(RoomContext cx, ui::Ui& ui, const ui::Tokens& tokens, Frame& frame) {
  ui::Context& ctx = ui.ctx();
  CombineTab& tab = cx.state<CombineTab>();
  CombineColumns& columns = cx.state<CombineColumns>();
  std::vector<CombineFile>& files = tab.files;
  const float gap = ctx.style().spacing.item_spacing.x;
  // What is left for the five data columns after the grip column and six gaps.
  const float x = ui.available_rect().width() - kGripColumn - 6 * gap;
  const std::array<float, 5> given = frame_widths(columns, tab, x);
  const std::vector<bool> duplicates = duplicate_flags(files);
  // Rows are drawn only as far as all three lists reach, so the indexing below stays in range.
  const std::size_t count = std::min({files.size(), frame.ranges.size(), frame.selected_flags.size()});
  const ui::InputState& in = ctx.input();
  const bool row_dragging = ui::drag_drop::peek<RowDrag>(ctx) != nullptr;
  heading_ghost(ctx, tokens);

  ui::table::Spec spec;
  // The grip is always table column 0, so the data column at place n in the order is table column
  // n + 1.
  spec.columns.push_back({"", kGripColumn, kGripColumn, false});
  for (const std::uint8_t c : columns.order) {
    const auto k = static_cast<std::size_t>(key_at(c));
    // Widths and minimums are looked up by key, while the columns are added in screen order.
    spec.columns.push_back({std::string(heading_text(key_at(c))), given[k], kMinColumnWidths[k], true});
  }
  spec.rows = count;
  spec.row_height = kRowHeight;
  spec.header_height = kHeaderHeight;
  spec.row_sense_from = 1;
  spec.selected = [&](std::size_t i) { return static_cast<bool>(frame.selected_flags[i]); };
  spec.look = {tokens.surface, tokens.sunken, tokens.hover, tokens.accent_tint, tokens.accent};

  // Held until the layout is finished, because the callbacks and the width mapping below read
  // columns.order and need the same order throughout.
  std::optional<HeadingAction> heading_action;
  const std::vector<float> laid_out = ui::table::show(
      ui, ui::Id::from("combine-files").with(tab.table_generation), spec,
      [&](ui::Ui& head, std::size_t column, ui::Rect cell) {
        if (column == 0) return;
        if (auto a = heading(head, cell, tokens, key_at(columns.order[column - 1]), tab.sort)) {
          heading_action = std::move(a);
        }
      },
      [&](ui::Ui& rows, ui::table::Row& row) {
        const std::size_t i = row.index;
        CombineFile& file = files[i];
        const RangeOutcome& range = frame.ranges[i];
        // Ids built from the file's id follow the file when the list is reordered; the drag itself
        // carries the row index.
        const ui::Id row_id = ui::Id::from("combine-row").with(file.id);
        const ui::Rect grip = ui::Rect::from_center_size(row.cell_rect(0).center(), {12, 18});
        const ui::Response g = ui::drag_drop::source<RowDrag>(
            rows, ui::Id::from("combine-drag").with(file.id), grip, RowDrag{i},
            [&](ui::Ui& on, ui::Rect at, const ui::Response& r) {
              paint_grip(on, at, r.hovered || row_dragging ? tokens.text_muted : tokens.text_faint);
            });
        rows.hover_text(g, i18n::t("Drag to reorder"));
        const RowMessages messages = row_messages(file, range, duplicates[i]);
        for (std::size_t pos = 0; pos < 5; ++pos) {
          const SortKey key = key_at(columns.order[pos]);
          const float w = row.cell_rect(pos + 1).width();
          row.cell(pos + 1, [&](ui::Ui& h) { data_cell(h, key, w, file, i, range, messages, row_id, tokens, frame); });
        }
        if (file.lock != LockState::Open) {
          rows.context_menu(row.response, [&](ui::Ui& menu) {
            if (ui::widgets::ghost_button_sized(menu, "lock-open", i18n::t("Unlock\u2026"), 28).clicked) {
              frame.action = act::AskUnlock{{row.rect.min.x, row.rect.max.y}, i};
              menu.close_popup();
            }
          });
        }
        // The Frame holds a single action, so a later assignment replaces an earlier one.
        if (row.response.clicked) frame.action = act::SelectRow{in.modifiers, i};
        // Only the part of the row in view takes a drop.
        const ui::Rect clip = rows.clip_rect();
        // The row's area cut to the visible part. A row from 100 to 132 in a view that starts at
        // 110 takes drops from 110 to 132, and a row wholly above or below the view takes none.
        const ui::Rect seen{{std::max(row.rect.min.x, clip.min.x), std::max(row.rect.min.y, clip.min.y)},
                            {std::min(row.rect.max.x, clip.max.x), std::min(row.rect.max.y, clip.max.y)}};
        if (seen.min.y >= seen.max.y) return;
        const ui::drag_drop::Drop<RowDrag> drop = ui::drag_drop::accept<RowDrag>(ctx, seen);
        if (drop.hovering && drop.hovering->row != i) {
          // The line shows where the row will land. Row 4 held over row 1 marks the top of row 1,
          // and row 1 held over row 4 marks the bottom of row 4.
          const float line_y = i < drop.hovering->row ? row.rect.min.y : row.rect.max.y;
          ctx.foreground_layer(ui::Id::from("combine-drop-line"), [&](ui::Ui& top) {
            top.painter().line({row.rect.min.x, line_y}, {row.rect.max.x, line_y}, 2, tokens.accent);
          });
        }
        if (drop.dropped) frame.action = act::DropRow{drop.dropped->row, i};
      });

  // What the table laid out, by column.
  std::array<float, 5> laid = given;
  for (std::size_t pos = 0; pos < 5 && pos + 1 < laid_out.size(); ++pos) {
    // Turns screen places back into keys. With the order 1, 2, 0, 3, 4 the file name is at place
    // 2, so laid_out[3] goes to laid[0].
    laid[static_cast<std::size_t>(key_at(columns.order[pos]))] = laid_out[pos + 1];
  }
  // Runs before the heading action, while the order still matches the layout. A reset in the same
  // frame then also clears widths kept here.
  keep_widths(columns, given, laid);
  if (!heading_action) return;
  // A sort goes to the Frame and waits for finish_frame. The column changes take effect at once
  // and show in the next frame's layout.
  std::visit(
      [&](auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, act::Sort>) {
          frame.action = a;
        } else if constexpr (std::is_same_v<A, MoveColumn>) {
          (void)move_column(columns, tab, a.from, a.to, a.after);
        } else {
          reset_columns(columns, tab);
        }
      },
      *heading_action);
}

}  // namespace tavrel::desktop::combine_ui
