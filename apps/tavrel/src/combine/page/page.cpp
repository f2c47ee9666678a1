/*
 * Runs one frame of the combine page in a fixed order. begin_frame prunes stale state and checks
 * the ranges, read_keys turns key presses into an action or a zoom request, drawing adds its own
 * requests to the same Frame, and finish_frame carries them out. Actions on the list therefore
 * wait until drawing is over. The preview and the unlock and leave-out prompts follow, while
 * close_prompt is a separate entry point that draws on top of them.
 */
#include "combine/page/page.h"
#include "combine/cards/card_view.h"
#include "combine/cards/grid.h"
#include "combine/cards/preview.h"

#include <algorithm>
#include <set>

#include "app/room_context.h"
#include "canvas/view/doc_view.h"
#include "combine/list/list.h"
#include "combine/list/model.h"
#include "combine/list/prompts.h"
#include "combine/page/look.h"
#include "combine/page/table.h"
#include "combine/plug_in.h"
#include "ui/i18n.h"
#include "ui/popups.h"
#include "ui/style.h"
#include "ui/widgets.h"

namespace tavrel::desktop {

namespace i18n = ui::i18n;

namespace combine_grid {

// The cached list is rebuilt only when the file's range text or page count has changed. It holds
// the pages twice, in the order taken and sorted: pages taken as 6, 1, 2 are also kept as 1, 2, 6.
// The count limit is tested after caching, so a list that is too long is cached but not returned.
std::optional<combine_ui::PageList> pages_shown(std::map<std::uint64_t, combine_ui::PageList>& lists,
                                                const CombineFile& file) {
  if (file.lock != combine_ui::LockState::Open || file.problem) return std::nullopt;
  auto it = lists.find(file.id);
  if (it == lists.end() || it->second.range != file.range || it->second.pages != file.pages) {
    // Without a list to build, an older cache entry stays until begin_frame drops it along with
    // the file's expansion.
    auto taken = file.pages_taken();
    if (!taken) return std::nullopt;
    // Copied here because the original is moved into the list below.
    std::vector<std::size_t> sorted = *taken;
    std::ranges::sort(sorted);
    combine_ui::PageList list{file.range, file.pages,
                              std::make_shared<const std::vector<std::size_t>>(std::move(*taken)),
                              std::make_shared<const std::vector<std::size_t>>(std::move(sorted))};
    it = lists.insert_or_assign(file.id, std::move(list)).first;
  }
  const std::size_t count = it->second.taken->size();
  if (count < 1 || count > combine_ui::kMaxExpandPages) return std::nullopt;
  return it->second;
}

}  // namespace combine_grid

namespace combine_ui {
namespace {

using ui::Key;

// Ascending order lets both zoom functions stop at the first match.
constexpr float kZoomSteps[] = {0.6f, 0.8f, 1.0f, 1.25f, 1.5f, 1.75f, 2.0f};
// A zoom this close to a step counts as being on it, so 1.2499 goes up to 1.5, not to 1.25.
constexpr float kZoomTolerance = 0.001f;

const ui::Id kClosePromptModal = ui::Id::from("combine-close-prompt");

// A problem rules a file out only when its lock state is Open. One that is still locked counts as
// usable, since a password may yet open it, and blocker() holds up combining until then. A file
// that isn't usable is sure to have its problem set.
bool usable(const CombineFile& f) { return !(f.problem && f.lock == LockState::Open); }

}  // namespace

// Shift and Alt must match exactly, which keeps plain Up, Shift+Up and Alt+Up apart for read_keys.
// Releases are skipped.
bool take_key(ui::InputState& in, Key key, ui::Modifiers want) {
  const auto command = [](const ui::Modifiers& m) { return m.command || m.ctrl; };
  for (const ui::Event& e : in.events()) {
    const auto* k = std::get_if<ui::event::Key>(&e);
    if (k == nullptr || !k->pressed || k->key != key) continue;
    if (k->modifiers.shift == want.shift && k->modifiers.alt == want.alt && command(k->modifiers) == command(want)) {
      ui::Modifiers consume = want;
      if (want.command) consume.ctrl = false;
      in.count_and_consume_key(consume, key);
      return true;
    }
  }
  return false;
}

// From 1.0 or 1.1 this gives 1.25; from 2.0 it stays at 2.0.
float zoom_larger(float zoom) {
  for (const float step : kZoomSteps) {
    if (step > zoom + kZoomTolerance) return step;
  }
  return kZoomSteps[std::size(kZoomSteps) - 1];
}

float zoom_smaller(float zoom) {
  // Decrementing inside the test visits index 0 without using a wrapped unsigned index. From 1.1
  // the answer is 1.0.
  for (std::size_t i = std::size(kZoomSteps); i-- > 0;) {
    if (kZoomSteps[i] < zoom - kZoomTolerance) return kZoomSteps[i];
  }
  return kZoomSteps[0];
}

// Sources are counted by origin, so two entries of one added file are still one source. Too few
// sources are reported first; then, file by file, a range that doesn't read or a file still locked
// with a problem. An open file with a problem doesn't block two usable sources, because
// finish_frame asks about leaving it out.
std::optional<std::string> blocker(std::span<const CombineFile> files, std::span<const RangeOutcome> ranges) {
  std::set<std::uint64_t> origins;
  for (const CombineFile& f : files) {
    if (usable(f)) origins.insert(f.origin);
  }
  const auto cant = [](const CombineFile& f) {
    return i18n::fmt(i18n::t("{name} can't be combined: {why}"), {{"name", f.name}, {"why", *f.problem}});
  };
  if (origins.size() < 2) {
    // Naming the file that can't be read explains more than asking for another one.
    for (const CombineFile& f : files) {
      if (!usable(f)) return cant(f);
    }
    return std::string(i18n::t("Add at least two files"));
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    const CombineFile& f = files[i];
    if (!f.problem && i < ranges.size() && !ranges[i]) {
      return i18n::fmt(i18n::t("Check the pages of {name}: {why}"), {{"name", f.name}, {"why", ranges[i].error()}});
    }
    if (f.problem && f.lock != LockState::Open) return cant(f);
  }
  return std::nullopt;
}

// The order of pruning matters. Picked cards are tested against the ranges, so those are checked
// first, and page lists go after the expanded set has been pruned. The ranges and selected flags
// follow the file list, one entry per file, so an index into one fits the others.
Frame begin_frame(RoomContext cx, bool files_hovering) {
  CombineTab& tab = cx.state<CombineTab>();
  Frame frame;
  frame.files_hovering = files_hovering;
  frame.grid_view = cx.state<CombineLook>().view != 1;
  frame.file_count = cx.state<CombineTab>().files.size();
  frame.ranges.reserve(cx.state<CombineTab>().files.size());
  std::map<std::uint64_t, const CombineFile*> by_id;
  for (CombineFile& f : cx.state<CombineTab>().files) {
    frame.ranges.push_back(f.checked_range());
    // These pointers hold only while the file list isn't resized, and nothing in this function
    // adds or removes files.
    by_id.emplace(f.id, &f);
  }
  std::erase_if(tab.selected, [&](std::uint64_t id) { return !by_id.contains(id); });
  if (!frame.grid_view) {
    tab.picked.clear();
  } else {
    std::erase_if(tab.picked, [&](const std::pair<std::uint64_t, std::size_t>& card) {
      const auto it = by_id.find(card.first);
      if (it == by_id.end() || !tab.expanded.contains(card.first)) return true;
      const std::size_t at =
          static_cast<std::size_t>(std::ranges::find(cx.state<CombineTab>().files, card.first, &CombineFile::id) -
                                   cx.state<CombineTab>().files.begin());
      const RangeOutcome& range = frame.ranges[at];
      // A card is known by its place among the taken pages. With 4 pages taken, places 0 to 3 stay
      // and place 4 is dropped; a range that doesn't read drops them all.
      return !range || card.second >= range->first;
    });
  }
  if (tab.picked.empty()) tab.page_anchor.reset();
  std::erase_if(tab.expanded, [&](std::uint64_t id) {
    const auto it = by_id.find(id);
    // This call also refreshes the cached list of each expanded file, so the lists are current
    // before the cards are drawn.
    return it == by_id.end() || !combine_grid::pages_shown(tab.page_lists, *it->second);
  });
  std::erase_if(tab.page_lists, [&](const auto& entry) { return !tab.expanded.contains(entry.first); });
  frame.selected_flags.reserve(cx.state<CombineTab>().files.size());
  for (const CombineFile& f : cx.state<CombineTab>().files) {
    const bool selected = tab.selected.contains(f.id);
    frame.selected_flags.push_back(selected);
    frame.selected_count += selected ? 1 : 0;
  }
  frame.blocker = blocker(cx.state<CombineTab>().files, frame.ranges);
  return frame;
}

KeyFocus key_focus(RoomContext cx, ui::Context& ctx) {
  KeyFocus focus;
  const CombineTab& tab = cx.state<CombineTab>();
  focus.modal = tab.unlock || tab.preview || tab.skip_prompt || tab.close_prompt || cx.host.modal_open();
  focus.text_field = ctx.text_field_focused();
  focus.popup = ui::popup_open(ctx);
  const std::optional<ui::Id> focused = ctx.focused();
  // Lets read_keys leave the arrow keys to the focused zoom slider.
  focus.slider = focused && tab.zoom_slider && *focused == *tab.zoom_slider;
  focus.free_focus = !focused || (tab.current_card_id && *focused == *tab.current_card_id);
  return focus;
}

// Sets at most one list action. Select all is tried first, then the commands that need a
// selection, then the arrow steps. Each matched press is consumed, so what is drawn later doesn't
// act on it again.
void read_keys(RoomContext cx, ui::InputState& in, Frame& frame, const KeyFocus& focus) {
  CombineTab& tab = cx.state<CombineTab>();
  // List view drops both requests, so neither lingers until the grid is shown again.
  if (!frame.grid_view) {
    tab.zoom_request.reset();
    tab.reveal.reset();
  }
  const bool open = !focus.modal && frame.file_count > 0 && !focus.text_field && !focus.popup;
  if (open && !(frame.grid_view && focus.slider)) {
    const ui::Modifiers none;
    const ui::Modifiers command{.command = true};
    const ui::Modifiers alt{.alt = true};
    const ui::Modifiers shift{.shift = true};
    if (take_key(in, Key::A, command)) {
      frame.action = act::SelectAll{};
    } else if (frame.selected_count > 0 || !tab.picked.empty()) {
      // With focus on some other control, Space belongs to that control.
      if (focus.free_focus && take_key(in, Key::Space, none)) {
        frame.action = act::ShowPreview{};
      } else if (take_key(in, Key::ArrowUp, alt)) {
        frame.action = act::MoveEarlier{};
      } else if (take_key(in, Key::ArrowDown, alt)) {
        frame.action = act::MoveLater{};
      } else if (take_key(in, Key::Delete, none) || take_key(in, Key::Backspace, none)) {
        frame.action = act::Remove{};
      }
    }
    if (!frame.action) {
      struct Move {
        Key key;
        bool forward;
        bool grid_only;
        bool vertical;
      };
      const Move moves[] = {{Key::ArrowUp, false, false, true},
                            {Key::ArrowDown, true, false, true},
                            {Key::ArrowLeft, false, true, false},
                            {Key::ArrowRight, true, true, false}};
      const std::size_t columns = std::max<std::size_t>(tab.grid_columns, 1);
      for (const Move& m : moves) {
        if (m.grid_only && !frame.grid_view) continue;
        // In a grid of 4 columns, Up and Down step by 4 and Left and Right by 1. A column count of
        // 0 is taken as 1.
        const std::size_t count = frame.grid_view && m.vertical ? columns : 1;
        if (take_key(in, m.key, shift)) {
          frame.action = act::Step{m.forward, true, count};
          break;
        }
        if (take_key(in, m.key, none)) {
          frame.action = act::Step{m.forward, false, count};
          break;
        }
      }
    }
  }
  if (open && frame.grid_view) {
    const ui::Modifiers command{.command = true};
    const bool reset = in.count_and_consume_key(command, Key::Num0) > 0;
    // The counts are added rather than joined with `||`, so both keys are consumed even when the
    // first was pressed.
    const bool larger =
        (in.count_and_consume_key(command, Key::Plus) + in.count_and_consume_key(command, Key::Equals)) > 0;
    const bool smaller = in.count_and_consume_key(command, Key::Minus) > 0;
    // Reset wins over the other two, and larger and smaller in one frame cancel out.
    if (reset) {
      tab.zoom_request = 1.0f;
    } else if (larger && !smaller) {
      tab.zoom_request = zoom_larger(cx.state<CombineLook>().zoom);
    } else if (smaller && !larger) {
      tab.zoom_request = zoom_smaller(cx.state<CombineLook>().zoom);
    }
  }
}

// The edit's undo step is pushed before the action runs, so the two keep their order in the
// history. Combining comes last and looks at the files as the action left them.
void finish_frame(RoomContext cx, Frame& frame) {
  CombineTab& tab = cx.state<CombineTab>();
  // The snapshot is taken on focus, and only the first edit turns it into an undo step. It is then
  // gone, so typing "1", "1-", "1-3" in one visit to the field undoes in one step, and a visit
  // without an edit adds none.
  if (frame.range_focused) {
    combine_ui::Snapshot before = combine_ui::snapshot(cx.state<CombineTab>());
    // A field focused and edited in the same frame: the step holds the text
    // from before the edit, which the frame's range check still names.
    for (std::shared_ptr<const CombineFile>& f : before.files) {
      if (!f->checked || f->checked->first == f->range) continue;
      // Snapshot entries are shared and const, so the earlier text goes into a copy.
      auto earlier = std::make_shared<CombineFile>(*f);
      earlier->range = earlier->checked->first;
      f = std::move(earlier);
    }
    tab.pending = std::move(before);
  }
  if (frame.range_edited && tab.pending) {
    combine_ui::Snapshot pending = std::move(*tab.pending);
    tab.pending.reset();
    combine_ui::push_undo(cx.state<CombineTab>(), std::move(pending));
  }
  if (frame.action) combine_ui::apply(cx, std::move(*frame.action));
  if (frame.combine_requested && !frame.blocker) {
    // Files that can't be read are left out only once the user agrees.
    if (std::ranges::any_of(cx.state<CombineTab>().files, [](const CombineFile& f) { return !usable(f); })) {
      tab.skip_prompt = true;
    } else {
      combine_ui::staged(cx);
    }
  }
}

void page(RoomContext cx, ui::Ui& ui) {
  ui::Context& ctx = ui.ctx();
  const ui::Tokens tokens = ui::Tokens::get(ctx);
  Frame frame = begin_frame(cx, !ctx.input().hovered_files.empty());
  read_keys(cx, ctx.input_mut(), frame, key_focus(cx, ctx));

  ui::FrameStyle outer;
  outer.inner_margin = ui::Margin{28, 28, 20, 20};
  ui.frame(outer, std::nullopt, [&](ui::Ui& in) {
    // The heading and, at the right edge, Combine.
    in.horizontal([&](ui::Ui& row) {
      row.label_in(i18n::t("Combine files"), ui::theme::semibold(20));
      row.horizontal_right_to_left([&](ui::Ui& right) {
        right.add_enabled(!frame.blocker, [&](ui::Ui& scope) {
          const ui::Response combine = ui::widgets::icon_pill(scope, "files", i18n::t("Combine"), true);
          if (frame.blocker) {
            scope.hover_text(combine, *frame.blocker);
            // Gives assistive technology the same reason that the hover text shows.
            if (ui::AccessNode* node = ctx.find_access_node(combine.id)) node->description = *frame.blocker;
          }
          if (combine.clicked) frame.combine_requested = true;
        });
      });
    });
    in.label_in(frame.grid_view
                    ? i18n::t("Files are combined in the order shown. Drag them to change it.")
                    : i18n::t("Files are combined from top to bottom. Leave Pages empty to take every page."),
                ctx.style().text_style(ui::TextStyle::Body), tokens.text_muted);
    in.add_space(12);
    toolbar(in, cx, tokens, frame);
    in.add_space(10);

    // Holds back 34 for the space and status line below, but never goes under 120. An available
    // height of 500 gives 466; the content gets 12 less, 454, because the frame has vertical
    // margins of 6 and 6.
    const float h = std::max(in.available_rect().height() - 34, 120.0f);
    ui::FrameStyle body;
    body.fill = tokens.surface;
    body.stroke = frame.files_hovering ? ui::Stroke{2, tokens.accent} : ui::Stroke{1, tokens.border};
    body.corner_radius = ui::CornerRadius::same(tokens.radius);
    body.inner_margin = ui::Margin{8, 8, 6, 6};
    in.frame(body, std::max(in.available_rect().width() - 16, 0.0f), [&](ui::Ui& list) {
      const float top = list.available_rect().min.y;
      if (frame.file_count == 0) {
        empty_state(list, frame.files_hovering, tokens, cx);
      } else if (!frame.grid_view) {
        const ui::Rect area = list.allocate_exact_size({list.available_rect().width(), h - 12});
        list.child(list.make_id("combine-list-view"), area, [&](ui::Ui& box) { table(cx, box, tokens, frame); });
      } else {
        const ui::Rect area = list.allocate_exact_size({list.available_rect().width(), h - 12});
        list.child(list.make_id("combine-cards-view"), area,
                   [&](ui::Ui& box) { combine_grid::grid(cx, box, tokens, frame); });
      }
      // Content shorter than the box is padded, so the box keeps its height from view to view.
      const float used = list.available_rect().min.y - top;
      if (used < h - 12) list.add_space(h - 12 - used);
    });
    in.add_space(8);
    if (frame.file_count > 0) {
      in.horizontal([&](ui::Ui& row) { status_line(row, cx.state<CombineTab>().files, frame.ranges, tokens); });
    }
  });
  finish_frame(cx, frame);
  if (!cx.host.palette_open()) combine_grid::preview(cx, ctx, tokens);
  // Drawn after finish_frame, which can raise the leave-out prompt; it then appears in the same
  // frame.
  unlock_prompt(cx, ctx);
  skip_prompt(cx, ctx);
}

void close_prompt(RoomContext cx, ui::Context& ctx) {
  if (!cx.state<CombineTab>().close_prompt) return;
  const ui::Tokens tokens = ui::Tokens::get(ctx);
  // Unset means no answer yet, true is Close and false is Cancel. Dismissing the modal counts as
  // Cancel, but doesn't override a button clicked in the same frame.
  std::optional<bool> close;
  // Drawn after every other modal, so it lies on top and answers Escape.
  const bool asks_close = ctx.modal(kClosePromptModal, true, [&](ui::Ui& ui) {
    ui.set_max_width(380);
    ui.label_in(i18n::t("Close Combine files?"), ui::theme::semibold(16));
    ui.add_space(6);
    ui.label_wrapped(i18n::t("The files and their order will be lost."), ctx.style().text_style(ui::TextStyle::Body),
                     tokens.text_muted);
    ui.add_space(14);
    ui.horizontal_right_to_left([&](ui::Ui& row) {
      if (ui::widgets::pill_button(row, i18n::t("Close"), true).clicked) close = true;
      if (ui::widgets::pill_button(row, i18n::t("Cancel"), false).clicked) close = false;
    });
  });
  if (!close && asks_close) close = false;
  if (!close) return;
  if (*close) {
    combine_ui::close_tab(cx);
  } else {
    cx.state<CombineTab>().close_prompt = false;
  }
}

}  // namespace combine_ui
}  // namespace tavrel::desktop
