#include "combine/table.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <numeric>

#include <fmt/format.h>

#include "app/room_context.h"
#include "combine/actions.h"
#include "combine/model.h"
#include "combine/page.h"
#include "files/files.h"
#include "ui/bidi.h"
#include "ui/context.h"
#include "ui/i18n.h"
#include "ui/icons.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace tavrel::desktop::combine_ui {

namespace i18n = ui::i18n;

namespace {

constexpr ui::Color32 kError = ui::Color32::rgb(215, 55, 63);
constexpr ui::Color32 kAmber = ui::Color32::rgb(230, 134, 25);
constexpr std::array<std::uint8_t, 5> kDefaultOrder = {0, 1, 2, 3, 4};
// The grab area of a column's right edge.
constexpr float kEdge = 6;

SortKey key_at(std::uint8_t column) { return static_cast<SortKey>(column % 5); }

}  // namespace

std::array<float, 5> fitted_widths(float x) {
  const float r = std::max(x - 364.0f, 260.0f);
  return {std::max(0.55f * r, 140.0f), 170, 84, 110, std::max(0.45f * r, 120.0f)};
}

std::array<float, 5> frame_widths(const CombineColumns& columns, CombineTab& tab, float x) {
  if (columns.widths) return *columns.widths;
  if (std::abs(x - tab.fitted_width) > 1.0f) {
    tab.fitted_width = x;
    ++tab.table_generation;
  }
  return fitted_widths(tab.fitted_width);
}

void keep_widths(CombineColumns& columns, const std::array<float, 5>& given, const std::array<float, 5>& laid_out) {
  for (std::size_t k = 0; k < given.size(); ++k) {
    if (std::abs(laid_out[k] - given[k]) > 0.5f) {
      columns.widths = laid_out;
      return;
    }
  }
}

bool move_column(CombineColumns& columns, CombineTab& tab, SortKey from, SortKey to, bool after) {
  std::vector<std::uint8_t> order;
  for (const std::uint8_t c : columns.order) {
    if (key_at(c) != from) order.push_back(c);
  }
  const auto at = std::ranges::find(order, static_cast<std::uint8_t>(to));
  std::size_t gap = static_cast<std::size_t>(at - order.begin());
  if (at != order.end() && after) ++gap;
  order.insert(order.begin() + static_cast<std::ptrdiff_t>(gap), static_cast<std::uint8_t>(from));
  if (order.size() != columns.order.size()) return false;
  std::ranges::copy(order, columns.order.begin());
  ++tab.table_generation;
  return true;
}

void reset_columns(CombineColumns& columns, CombineTab& tab) {
  columns.widths.reset();
  columns.order = kDefaultOrder;
  tab.fitted_width = 0.0f;
}

std::string_view heading_text(SortKey key) {
  static constexpr std::array<std::string_view, 5> kHeadings = {"File name", "Pages", "Size", "Modified", "Warnings"};
  return i18n::t(kHeadings[static_cast<std::size_t>(key) % kHeadings.size()]);
}

std::string heading_name(SortKey key, const std::optional<std::pair<SortKey, bool>>& sort) {
  std::string name(heading_text(key));
  if (sort && sort->first == key) {
    name += ", ";
    name += sort->second ? i18n::t("sorted ascending") : i18n::t("sorted descending");
  }
  return name;
}

std::string count_text(const CombineFile& file, const RangeOutcome& range) {
  if (file.problem) return "\u2014";
  if (!range) return i18n::fmt(i18n::t("? of {n}"), {{"n", std::to_string(file.pages)}});
  return i18n::fmt(i18n::t("{k} of {n}"), {{"k", std::to_string(range->first)}, {"n", std::to_string(file.pages)}});
}

std::string utc_text(std::filesystem::file_time_type time) {
  const auto system = std::chrono::file_clock::to_sys(time);
  const auto minutes =
      std::max(std::chrono::floor<std::chrono::minutes>(system), std::chrono::sys_time<std::chrono::minutes>{});
  const std::chrono::sys_days day = std::chrono::floor<std::chrono::days>(minutes);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss clock{minutes - day};
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02} UTC", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), clock.hours().count(),
                     clock.minutes().count());
}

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

RowMessages row_messages(const CombineFile& file, const RangeOutcome& range, bool duplicate) {
  RowMessages m;
  if (file.problem) m.errors.push_back(*file.problem);
  if (!range) m.errors.push_back(range.error());
  m.notes = file.notes;
  if (duplicate) m.notes.emplace_back(i18n::t("Added more than once"));
  return m;
}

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

// The grip: six dots, darker while hovered or while a row is dragged.
void grip(ui::Ui& ui, ui::Rect cell, ui::Id id, std::size_t row, bool dragging, const ui::Tokens& tokens,
          CombineTab& tab) {
  const ui::Rect area = ui::Rect::from_center_size(cell.center(), {12, 18});
  const ui::Response r = ui.interact(area, id, ui::Sense::draggable());
  if (r.drag_started) tab.row_drag = row;
  const ui::Color32 colour = r.hovered || dragging ? tokens.text_muted : tokens.text_faint;
  ui::Painter p = ui.painter();
  for (const float dx : {-2.5f, 2.5f}) {
    for (const float dy : {-5.0f, 0.0f, 5.0f})
      p.circle_filled({area.center().x + dx, area.center().y + dy}, 1.4f, colour);
  }
  ui.hover_text(r, i18n::t("Drag to reorder"));
}

// A one-line label cut to `width`, with the whole text on hover when cut.
ui::Response cut_label(ui::Ui& ui, std::string_view text, float width, const ui::FontId& font, ui::Color32 colour) {
  const std::string shown = ui.ctx().elided(font, text, width);
  const ui::Response r = ui.label_in(shown, font, colour);
  if (shown != text) ui.hover_text(r, text);
  return r;
}

}  // namespace

void table(RoomContext cx, ui::Ui& ui, const ui::Tokens& tokens, Frame& frame) {
  ui::Context& ctx = ui.ctx();
  CombineTab& tab = cx.state<CombineTab>();
  CombineColumns& columns = cx.state<CombineColumns>();
  std::vector<CombineFile>& files = tab.files;
  const float gap = ctx.style().spacing.item_spacing.x;
  const ui::Rect area = ui.allocate_exact_size({ui.available_rect().width(), ui.available_rect().height()});
  const float x = area.width() - kGripColumn - 6 * gap;
  const std::array<float, 5> given = frame_widths(columns, tab, x);
  std::array<float, 5> laid = given;
  for (std::size_t k = 0; k < laid.size(); ++k) laid[k] = std::max(laid[k], kMinColumnWidths[k]);
  const std::vector<bool> duplicates = duplicate_flags(files);
  const std::size_t count = std::min({files.size(), frame.ranges.size(), frame.selected_flags.size()});
  const ui::InputState& in = ctx.input();
  const bool released = in.button_released(ui::PointerButton::Primary);
  std::optional<CombineAction> heading_action;
  std::optional<std::pair<std::size_t, bool>> edge_drag;

  float content_width = kGripColumn + gap;
  for (const float w : laid) content_width += w + gap;
  ui::ScrollViewOptions options;
  options.content_size = {std::max(content_width, area.width()),
                          kHeaderHeight + static_cast<float>(count) * kRowHeight};
  const ui::Id table_id = ui::Id::from("combine-files").with(tab.table_generation);
  ui.child(ui.make_id("combine-table"), area, [&](ui::Ui& box) {
    box.scroll_view(table_id, options, [&](ui::Ui& body, ui::ScrollViewFrame& f) {
      const ui::Vec2 origin{f.screen.min.x - f.viewport.min.x, f.screen.min.y - f.viewport.min.y};
      // The left edge of each data column, by display position.
      std::array<float, 5> lefts{};
      float at = origin.x + kGripColumn + gap;
      for (std::size_t pos = 0; pos < 5; ++pos) {
        lefts[pos] = at;
        at += laid[static_cast<std::size_t>(columns.order[pos] % 5)] + gap;
      }
      const float right = std::max(at, f.screen.max.x);
      const auto first = static_cast<std::size_t>(std::max(0.0f, (f.viewport.min.y - kHeaderHeight) / kRowHeight));
      const auto last = std::min(
          count, static_cast<std::size_t>(std::max(0.0f, (f.viewport.max.y - kHeaderHeight) / kRowHeight)) + 1);
      ui::Painter p = body.painter();
      for (std::size_t i = first; i < last; ++i) {
        CombineFile& file = files[i];
        const RangeOutcome& range = frame.ranges[i];
        const float y = origin.y + kHeaderHeight + static_cast<float>(i) * kRowHeight;
        const ui::Rect row{{origin.x, y}, {right, y + kRowHeight}};
        const ui::Id row_id = body.make_id("combine-row").with(file.id);
        // The grip's column is left to the grip, so that a press there drags.
        const ui::Rect sensed{{row.min.x + kGripColumn, row.min.y}, row.max};
        const ui::Response rr = body.interact(sensed, row_id, ui::Sense::clickable());
        if (frame.selected_flags[i]) {
          p.rect_filled(row, ui::CornerRadius::same(0), tokens.accent_tint);
        } else if (rr.hovered) {
          p.rect_filled(row, ui::CornerRadius::same(0), tokens.hover);
        } else if (i % 2 == 1) {
          p.rect_filled(row, ui::CornerRadius::same(0), tokens.sunken);
        }
        grip(body, ui::Rect{{origin.x, y}, {origin.x + kGripColumn, y + kRowHeight}},
             ui::Id::from("combine-drag").with(file.id), i, tab.row_drag.has_value(), tokens, tab);
        const RowMessages messages = row_messages(file, range, duplicates[i]);
        for (std::size_t pos = 0; pos < 5; ++pos) {
          const SortKey key = key_at(columns.order[pos]);
          const float w = laid[static_cast<std::size_t>(key)];
          const ui::Rect cell{{lefts[pos], y}, {lefts[pos] + w, y + kRowHeight}};
          const ui::FontId font = ctx.style().text_style(ui::TextStyle::Body);
          const ui::FontId small = ctx.style().text_style(ui::TextStyle::Small);
          body.child(row_id.with(static_cast<std::uint64_t>(key)), cell, [&](ui::Ui& c) {
            c.horizontal([&](ui::Ui& h) {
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
                    const ui::Response field =
                        e.text_field_with_id(row_id.with("range"), file.range, i18n::t("All pages"), 88, font, false);
                    if (range) {
                      p.rect_stroke_inside(field.rect, ui::CornerRadius::same(4), 1, tokens.border);
                      e.hover_text(
                          field, i18n::fmt(i18n::t("Pages of {name} to combine, e.g. 1-3, 6"), {{"name", file.name}}));
                    } else {
                      p.rect_stroke_inside(field.rect, ui::CornerRadius::same(4), 1.5f, kError);
                      e.hover_text(field, range.error());
                    }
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
                    const ui::Response r = h.label_in(
                        ago(*file.modified, std::filesystem::file_time_type::clock::now()), font, tokens.text_muted);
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
                    const ui::Response click = h.interact(link.rect, row_id.with("unlock"), ui::Sense::clickable());
                    ui::AccessNode& node = ctx.access_node(click.id, ui::Role::Button);
                    node.label = std::string(i18n::t("Unlock\u2026"));
                    node.bounds = link.rect;
                    h.hover_text(click, file.lock == LockState::Locked
                                            ? i18n::t("Enter the password that opens it")
                                            : i18n::t("Enter the permissions password to allow combining"));
                    if (click.clicked) frame.action = act::AskUnlock{{link.rect.min.x, link.rect.max.y + 6}, i};
                  }
                  if (!messages.empty()) {
                    const std::string& head =
                        messages.errors.empty() ? messages.notes.front() : messages.errors.front();
                    const ui::Response r = cut_label(h, head, std::max(h.available_rect().width(), 8.0f), font,
                                                     messages.errors.empty() ? tokens.text : kError);
                    h.hover_text(r, messages.joined());
                  }
                  break;
                }
              }
            });
          });
        }
        if (file.lock != LockState::Open) {
          body.context_menu(rr, [&](ui::Ui& menu) {
            if (ui::widgets::ghost_button_sized(menu, "lock-open", i18n::t("Unlock\u2026"), 28).clicked) {
              frame.action = act::AskUnlock{{row.min.x, row.max.y}, i};
              menu.close_popup();
            }
          });
        }
        if (rr.clicked) frame.action = act::SelectRow{in.modifiers, i};
        const bool over = in.pointer_pos && row.contains(*in.pointer_pos);
        if (over && tab.row_drag) {
          const std::size_t d = *tab.row_drag;
          if (d != i) {
            const float line_y = i < d ? row.min.y : row.max.y;
            ctx.foreground_layer(ui::Id::from("combine-drop-line"), [&](ui::Ui& top) {
              top.painter().line({row.min.x, line_y}, {row.max.x, line_y}, 2, tokens.accent);
            });
          }
          if (released) {
            frame.action = act::DropRow{d, i};
            tab.row_drag.reset();
          }
        }
      }

      // The header, kept at the top of the view.
      const float top = f.screen.min.y;
      p.rect_filled(ui::Rect{{f.screen.min.x, top}, {f.screen.max.x, top + kHeaderHeight}}, ui::CornerRadius::same(0),
                    tokens.surface);
      for (std::size_t pos = 0; pos < 5; ++pos) {
        const SortKey key = key_at(columns.order[pos]);
        const float w = laid[static_cast<std::size_t>(key)];
        const ui::Rect cell{{lefts[pos], top}, {lefts[pos] + w, top + kHeaderHeight}};
        const ui::Id id = ui::Id::from("combine-heading").with(static_cast<std::uint64_t>(key));
        // Drag sense alone: a press starts a drag, and a release on the same
        // heading is the click, so moving a column never sorts.
        const ui::Response r = body.interact(cell, id, ui::Sense::draggable());
        ui::AccessNode& node = ctx.access_node(id, ui::Role::Button);
        node.label = heading_name(key, tab.sort);
        node.bounds = cell;
        if (!node.supports(ui::AccessAction::Click)) node.actions.push_back(ui::AccessAction::Click);
        const bool sorted = tab.sort && tab.sort->first == key;
        if (tab.heading_drag == key || r.is_pointer_button_down_on) {
          p.rect_filled(cell, ui::CornerRadius::same(4), tokens.pressed);
        } else if (r.hovered) {
          p.rect_filled(cell, ui::CornerRadius::same(4), tokens.hover);
        }
        const ui::FontId font{"medium", 12.5f};
        p.clipped(cell, [&] {
          p.text({cell.min.x + 4, cell.center().y - 8}, font, heading_text(key),
                 sorted ? tokens.text : tokens.text_muted);
        });
        if (sorted) {
          const float end = cell.min.x + 4 + ctx.text_width(font, heading_text(key));
          ui::icons::paint(body, ui::Rect::from_center_size({end + 10, cell.center().y}, {12, 12}),
                           tab.sort->second ? "chevron-up" : "chevron-down", 12, tokens.text);
        }
        if (r.drag_started) tab.heading_drag = key;
        const bool inside = in.pointer_pos && cell.contains(*in.pointer_pos);
        const bool right_half = inside && in.pointer_pos->x > cell.center().x;
        if (inside && tab.heading_drag && *tab.heading_drag != key) {
          const float lx = right_half ? cell.max.x : cell.min.x;
          p.line({lx, cell.min.y}, {lx, cell.max.y}, 2.5f, tokens.accent);
        }
        if (inside && released && tab.heading_drag) {
          if (*tab.heading_drag != key) {
            (void)move_column(columns, tab, *tab.heading_drag, key, right_half);
          } else {
            heading_action = act::Sort{key};
          }
          tab.heading_drag.reset();
        }
        if (!ctx.input_mut().consume_access_requests(id.value, ui::AccessAction::Click).empty() ||
            (r.has_focus && ctx.input_mut().consume_key_any(ui::Key::Enter) > 0)) {
          heading_action = act::Sort{key};
        }
        body.hover_text(r, i18n::t("Click to sort, drag to move the column. Drag its edge to resize it."));
        body.context_menu(r, [&](ui::Ui& menu) {
          if (ui::widgets::menu_item(menu, i18n::t("Reset columns"), "").clicked) {
            reset_columns(columns, tab);
            menu.close_popup();
          }
        });
        // The right edge resizes the column.
        const ui::Rect edge{{cell.max.x - kEdge / 2, top}, {cell.max.x + kEdge / 2, top + kHeaderHeight}};
        const ui::Response e = body.interact(edge, id.with("edge"), ui::Sense::draggable());
        if (e.dragged)
          laid[static_cast<std::size_t>(key)] =
              std::max(w + in.pointer_delta.x, kMinColumnWidths[static_cast<std::size_t>(key)]);
      }
    });
  });
  keep_widths(columns, given, laid);
  if (heading_action) frame.action = std::move(*heading_action);
  if (released) {
    tab.row_drag.reset();
    tab.heading_drag.reset();
  }
}

}  // namespace tavrel::desktop::combine_ui
