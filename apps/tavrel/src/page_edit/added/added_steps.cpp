/*
 * Handles a page's added text boxes and pictures in two steps: one turns pointer input into
 * selections, drags and drafts, the other paints the outlines and runs the draft's floating
 * editor. Both work on the tab's shared state, its draft, drag and selected item, and leave a
 * change to the document as one queued edit. The selection is brought up to date only while that
 * queue is empty. Hit tests and painting use screen rectangles built from the page's items on each
 * call, in the same order as the items.
 */
#include "page_edit/added/added_steps.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "app/room_context.h"
#include "canvas/view/doc_view.h"
#include "engine/session.h"
#include "page_edit/added/added_content.h"
#include "page_edit/objects/object_selection.h"
#include "page_edit/text/line_field.h"
#include "ui/i18n.h"
#include "ui/icons.h"
#include "ui/popups.h"

namespace tavrel::desktop::page_edit {

namespace {

namespace i18n = ui::i18n;
using content_ui::ContentView;
using content_ui::Corner;
using content_ui::TextDraft;
using Tool = CanvasTool::Kind;

constexpr ui::Color32 kAccent{20, 115, 230, 255};
constexpr ui::Color32 kWarning{215, 55, 63, 255};

ui::Color32 accent(std::uint8_t alpha) { return {kAccent.r, kAccent.g, kAccent.b, alpha}; }

// Both steps read `pass.doc` unchecked once this has returned true, so the null test has to stay
// part of it.
bool content_editing(const canvas::PagePass& pass) {
  return pass.doc != nullptr && pass.content_edit_active && pass.permissions.may_modify;
}

using Items = std::vector<std::pair<std::size_t, const edit::added::Added*>>;

// Rectangle i belongs to item i, so a hit or a selection can index both lists.
std::vector<ui::Rect> screens_of(const canvas::PageStepCx& cx, const Items& items) {
  std::vector<ui::Rect> out;
  out.reserve(items.size());
  for (const auto& [ordinal, item] : items) {
    out.push_back(shown::shown_rect(cx.xform, cx.pass.pages, cx.page, item->content.rect()));
  }
  return out;
}

// The selected item's place in this page's list.
std::optional<std::size_t> selected_on(const DocView& view, std::size_t page, const Items& items) {
  // The stored ordinal is used as a position in `items`, which relies on the page's list being
  // numbered 0, 1, 2 in its own order. An index past the end gives no selection rather than a read
  // outside the list.
  if (!view.selected_item || view.selected_item->page != page || view.selected_item->index >= items.size()) {
    return std::nullopt;
  }
  return view.selected_item->index;
}

// A primary release with a click count of 2.
bool double_released(const ui::InputState& in) {
  // The second press is passed over, so a box is reopened when the button comes up and not while
  // it is still down.
  return std::ranges::any_of(in.clicks, [](const ui::PointerClick& c) {
    return c.button == ui::PointerButton::Primary && !c.pressed && c.count == 2;
  });
}

// Top left (both true) and bottom right (both false) lie on one diagonal; with unequal flags the
// corner is on the other.
ui::CursorIcon corner_cursor(Corner c) {
  return c.left == c.top ? ui::CursorIcon::ResizeNwSe : ui::CursorIcon::ResizeNeSw;
}

// One edit waits at a time: a draft's or a drag's replaces an earlier one.
void queue(DocView& view, engine::Edit edit) {
  // Whatever still waits is dropped, so the queue holds exactly one edit afterwards.
  view.queued_edits.clear();
  view.queued_edits.push_back(std::move(edit));
}

}  // namespace

// The numbered stages run in order, and the first that claims the input returns true. While
// content editing is on, the Add text tool makes the result true on every path.
bool added_content_step(ui::Ui& ui, canvas::PageStepCx& cx) {
  canvas::PagePass& pass = cx.pass;
  DocView& view = *pass.view;
  ContentView& content = view.content;
  // The item to select is taken once its edit has been applied, whatever
  // the tool has become since.
  if (pass.doc != nullptr && view.queued_edits.empty())
    content_ui::upkeep(view.selected_item, content, pass.doc->added);
  if (!content_editing(pass)) {
    // Leaving content editing drops a drag without an edit, but keeps the draft.
    content.drag.reset();
    return false;
  }
  const bool add_tool = pass.tool.kind == Tool::AddText;
  if (view.input_suspended) content.drag.reset();
  if (cx.taken || pass.input_blocked || view.input_suspended) return add_tool;

  ui::Context& ctx = ui.ctx();
  const ui::InputState& in = ctx.input();
  const Items items = content_ui::on_page(pass.doc->added, cx.page);
  const std::vector<ui::Rect> screens = screens_of(cx, items);
  const std::optional<std::size_t> selected = selected_on(view, cx.page, items);

  // 1. A drag of this page ends on release.
  if (content.drag && content.drag->page == cx.page) {
    // A button found up ends the drag too, even when the response did not report the stop.
    if (!cx.response.drag_stopped && in.button_down(ui::PointerButton::Primary)) return true;
    // The drag is taken out first, so that each way out below leaves none behind.
    const content_ui::ItemDrag drag = *std::exchange(content.drag, std::nullopt);
    // Without a pointer position the travel is zero, which counts as a click. A travel of (0.6,
    // 0.6) is about 0.85 points and a click as well; (0.8, 0.8) is about 1.13 and a drag.
    const ui::Vec2 by = in.pointer_pos.value_or(drag.press) - drag.press;
    // A drag begins with the press: one that hardly moved is a click,
    // handled below.
    if (std::hypot(by.x, by.y) >= content_ui::kLeastTravel) {
      // The selection may have been dropped while the button was held; then the drag ends without
      // an edit.
      if (selected) {
        if (auto edit = content_ui::drag_edit(*items[*selected].second, *view.selected_item, screens[*selected], by,
                                              drag.corner, cx.xform, pass.pages)) {
          queue(view, std::move(*edit));
        }
      }
      // Claimed even when no edit came of it, so that the release of a real drag is not also
      // handled as a click.
      return true;
    }
  }

  const std::optional<ui::Vec2> pointer = in.pointer_pos;
  const bool inside = pointer && cx.xform.rect.contains(*pointer);
  const std::optional<std::size_t> under = inside ? content_ui::item_at(screens, *pointer) : std::nullopt;
  // Only the selected item has corners to grab.
  const std::optional<Corner> corner =
      inside && selected ? content_ui::corner_at(screens[*selected], *pointer) : std::nullopt;

  // 2. and 3. The cursor; with the Add text tool a click on empty page
  // area starts a box.
  if (inside && add_tool && !under) {
    ctx.set_cursor_icon(ui::CursorIcon::Text);
    if (!cx.response.clicked) return true;
    // A draft with an undrawable character stays open, and the click starts no second box.
    if (content.hold_blocked()) return true;
    if (content.draft) {
      if (auto edit = content_ui::finish(*content.draft, pass.doc->added, content)) queue(view, std::move(*edit));
    }
    view.selected_item.reset();
    // Finishing the earlier draft may just have asked for its new item to be selected. That is
    // cancelled here, after the finish, so that the selection does not come back beside the new
    // box.
    content.select_next.reset();
    const edit::added::TextBox* defaults = pass.room != nullptr ? pass.room->host.text_box_format().text() : nullptr;
    content.draft = content_ui::new_draft(defaults != nullptr ? *defaults : edit::added::TextBox{}, cx.page,
                                          shown::to_shown(cx.xform, pass.pages, cx.page, *pointer));
    // Called after each change of the draft, so that the tab's pending typing matches it.
    content_ui::follow_typing(view);
    return true;
  }
  if (corner) {
    ctx.set_cursor_icon(corner_cursor(*corner));
  } else if (under) {
    ctx.set_cursor_icon(ui::CursorIcon::Move);
  }

  // 4. A drag starts on the selected item's corner or on any item.
  if (cx.response.drag_started) {
    // The pointer may have left the place of the press by now; the press decides what was grabbed.
    const std::optional<ui::Vec2> press = in.press_origin ? in.press_origin : pointer;
    if (press && cx.xform.rect.contains(*press)) {
      if (selected) {
        // Corners go first because they reach further than items: a press 5 points outside a
        // corner still resizes, where the item test, at 2 points, would miss it or find another
        // item.
        if (auto c = content_ui::corner_at(screens[*selected], *press)) {
          content.drag = content_ui::ItemDrag{cx.page, c, *press};
          return true;
        }
      }
      if (auto hit = content_ui::item_at(screens, *press)) {
        // Selecting at the press lets the end of the drag find its item through the selection.
        view.selected_item = engine::ItemRef{cx.page, items[*hit].first};
        content.drag = content_ui::ItemDrag{cx.page, std::nullopt, *press};
        return true;
      }
    }
  }

  // 5. Clicks.
  if (inside && double_released(in) && under) {
    const edit::added::TextBox* box = items[*under].second->content.text();
    // A picture has no text and falls through to the plain click below, as does a box when the
    // open draft must stay.
    if (box != nullptr && !content.hold_blocked()) {
      const engine::ItemRef ref{cx.page, items[*under].first};
      content.draft = content_ui::open_draft(*box, ref);
      view.selected_item = ref;
      content_ui::follow_typing(view);
      return true;
    }
  }
  if (inside && cx.response.clicked) {
    if (under) {
      view.selected_item = engine::ItemRef{cx.page, items[*under].first};
      return true;
    }
    // A corner can be hit outside its item's own reach; such a click keeps the selection instead
    // of clearing it.
    if (corner) return true;
    if (selected) view.selected_item.reset();
    return add_tool;
  }
  // 6. The Add text tool owns the pages.
  if (add_tool) return true;
  // Without the tool, a button held on an item is claimed from the press on, before it has become
  // a drag or a click.
  return cx.response.is_pointer_button_down_on && under.has_value();
}

namespace {

// The outlines and handles of the page's items.
void paint_items(ui::Ui& ui, canvas::PageStepCx& cx, const Items& items, const std::vector<ui::Rect>& screens) {
  const DocView& view = *cx.pass.view;
  const ContentView& content = view.content;
  const ui::InputState& in = ui.ctx().input();
  ui::Painter p = ui.painter();
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::size_t ordinal = items[i].first;
    // The item being retyped gets no outline. A new box has no `existing`, which equals no
    // ordinal, so nothing is skipped for it.
    if (content.draft && content.draft->page == cx.page && content.draft->existing == ordinal) continue;
    ui::Rect r = screens[i];
    const bool selected = view.selected_item && *view.selected_item == engine::ItemRef{cx.page, ordinal};
    if (selected) {
      // Only the painted rectangle follows the pointer; the item itself changes when the edit
      // queued on release is applied.
      if (in.pointer_pos && content.drag && content.drag->page == cx.page) {
        r = content_ui::dragged(r, content.drag->corner, *in.pointer_pos - content.drag->press,
                                items[i].second->content.image() != nullptr);
      }
      const ui::Rect outline = r.expand2({1, 1});
      p.rect_stroke_outside(outline, {}, 1.5f, kAccent);
      for (const ui::Vec2 at :
           {outline.min, ui::Vec2{outline.max.x, outline.min.y}, ui::Vec2{outline.min.x, outline.max.y}, outline.max}) {
        // A white disc of radius 2.75 over an accent one of 4.25 leaves a ring 1.5 wide.
        p.circle_filled(at, 3.5f + 0.75f, kAccent);
        p.circle_filled(at, 3.5f - 0.75f, ui::Color32::white());
      }
    } else if (in.pointer_pos &&
               r.expand2({content_ui::kItemReach, content_ui::kItemReach}).contains(*in.pointer_pos)) {
      p.rect_stroke_outside(r.expand2({1, 1}), {}, 1, accent(179));
    }
  }
}

// Finish comes from losing the keyboard and Done from the check button. Both commit the draft, but
// only Done also reports `added_text_finished`.
enum class Ending : std::uint8_t { None, Discard, Finish, Done };

// The floating editor over the draft's box; what the frame made of it.
Ending editor(ui::Ui& ui, canvas::PageStepCx& cx, TextDraft& draft, const std::optional<char32_t>& bad) {
  ui::Context& ctx = ui.ctx();
  const ui::Rect box = shown::shown_rect(cx.xform, cx.pass.pages, cx.page, draft.rect);
  // The lower bound of 1 keeps an empty view size from dividing by zero.
  const float scale = cx.xform.rect.width() / std::max(cx.xform.view_size.x, 1.0f);
  const double shown = draft.look.size * scale;
  // The size is limited for the editor only and the draft's look keeps its own. Size 4 at scale 1
  // is typed at 8 points. The finite test is needed because a clamp would let NaN through.
  const float points = std::isfinite(shown) ? static_cast<float>(std::clamp(shown, 8.0, 144.0)) : 12.0f;
  const float width = std::max(box.width(), 60.0f);
  const std::size_t rows = 1 + static_cast<std::size_t>(std::ranges::count(draft.text, '\n'));
  // Text with one line break has two rows: at 12 points, 2 × 12 × 1.35 + 8 = 40.4 high. Beyond 200
  // rows the height stops growing.
  const float height = std::min(static_cast<float>(rows), 200.0f) * points * 1.35f + 8;
  const ui::FontId font{draft.look.bold ? "semibold" : "proportional", points};
  const ui::Color32 ink = edit_text_ui::text_colour(draft.look.color);

  const ui::Id id = ui::Id::from("added-text").with(cx.pass.view->doc_id.value);
  // The wish for the keyboard is used up here, so it holds for one frame.
  const bool take_focus = std::exchange(draft.want_focus, false);
  ui::Response field;
  bool done = false;
  bool discard = false;
  ui::Rect buttons;
  const ui::Style saved = ctx.style();
  ui::Style style = saved;
  style.text_style(ui::TextStyle::Body) = font;
  style.visuals.override_text_color = ink;
  // The area is exactly as large as what it holds, so that it covers no
  // more of the page than it must.
  const ui::Vec2 area_size{bad ? std::max(width + 64, 320.0f) : width + 64, std::max(height, 32.0f) + (bad ? 72 : 0)};
  ctx.floating_area(id, ui::Rect::from_min_size(box.min, area_size), ctx.content_rect(), [&](ui::Ui& area) {
    ctx.set_style(style);
    area.horizontal([&](ui::Ui& row) {
      field = row.text_area(id.with("field"), draft.text, i18n::t("Type text"), {width, height}, take_focus);
      // The draft's font and ink are for the field alone; the buttons and the message are drawn in
      // the saved style.
      ctx.set_style(saved);
      ui::FrameStyle frame;
      frame.inner_margin = {2, 2, 2, 2};
      buttons = row.frame(frame, std::nullopt, [&](ui::Ui& inner) {
        inner.horizontal([&](ui::Ui& pair) {
          done = ui::icons::button(pair, "check", 24, false, "Done adding text").clicked;
          discard = ui::icons::button(pair, "x", 24, false, "Discard this text (Esc)").clicked;
        });
      });
    });
    ctx.set_style(saved);
    if (bad) {
      area.label_wrapped(content_ui::undrawable_message(*bad), ctx.style().text_style(ui::TextStyle::Body), kWarning);
    }
  });
  ctx.set_style(saved);

  ui::InputState& in = ctx.input_mut();
  // Escape also counts in the frame in which the field loses the keyboard; otherwise that loss
  // could commit the text instead of discarding it.
  if (in.key_pressed(ui::Key::Escape) && (field.has_focus || field.lost_focus)) {
    // The canvas's keys, later in the frame, must not see it too.
    in.consume_key_any(ui::Key::Escape);
    return Ending::Discard;
  }
  if (discard) return Ending::Discard;
  if (done) return Ending::Done;
  // Pressing a button takes the keyboard from the field before the click is complete. Without this
  // test the box would end as Finish and the button would be gone before its click.
  const bool over_buttons = in.pointer_pos && buttons.contains(*in.pointer_pos);
  // Only a field that had the keyboard can lose it to a click elsewhere.
  const bool had = std::exchange(draft.had_focus, field.has_focus);
  // A menu opened over the page (its context menu) does not end the box.
  if (field.lost_focus && had && !take_focus && !over_buttons && !ui::popup_open(ctx)) return Ending::Finish;
  return Ending::None;
}

}  // namespace

// The result is false on every path: this step paints and edits the draft but claims no pointer
// input.
bool added_items_step(ui::Ui& ui, canvas::PageStepCx& cx) {
  canvas::PagePass& pass = cx.pass;
  if (!content_editing(pass)) return false;
  DocView& view = *pass.view;
  ContentView& content = view.content;
  const Items items = content_ui::on_page(pass.doc->added, cx.page);
  paint_items(ui, cx, items, screens_of(cx, items));
  if (!content.draft || content.draft->page != cx.page || view.input_suspended) return false;

  // Asked before the editor runs, because the answer decides the size of its area and whether the
  // message is shown.
  const std::optional<char32_t> bad = content_ui::undrawable(*content.draft, content.memo);
  const Ending ending = editor(ui, cx, *content.draft, bad);
  if (ending == Ending::Discard) {
    // No edit is needed: a reopened item is still unchanged in the document.
    content.draft.reset();
  } else if (ending != Ending::None) {
    if (bad) {
      // Refused: the draft stays with its message and takes the keyboard.
      content.draft->want_focus = true;
    } else {
      const TextDraft draft = *std::exchange(content.draft, std::nullopt);
      if (auto edit = content_ui::finish(draft, pass.doc->added, content)) queue(view, std::move(*edit));
      if (ending == Ending::Done) pass.requests.added_text_finished = true;
    }
  }
  // Runs in each frame of the editor, after typing and after any ending, so that pending typing
  // never lags behind the draft.
  content_ui::follow_typing(view);
  return false;
}

}  // namespace tavrel::desktop::page_edit
