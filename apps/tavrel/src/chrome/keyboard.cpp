// Keys that no widget owns, decided once a frame in the logic step before
// the widgets draw: the unsaved-changes prompt's keys while a close waits,
// Escape for the autoscroll, the command table's shortcuts (held back while
// an in-place edit is uncommitted), leaving full screen, Select All, the
// Select and Hand tools with the space bar as a passing Hand, and the
// document view's own keys. Shortcuts match the framework's list of the
// frame's input events, so injected input reaches them as real keys do.
#include <algorithm>
#include <utility>

#include "app/tavrel_app.h"
#include "canvas/area/canvas.h"
#include "combine/plug_in.h"
#include "forms/prepare/prepare_commands.h"
#include "panels/workspace/regions.h"

namespace tavrel::desktop {
namespace {

namespace commands = engine::commands;
using ui::Key;

#ifdef __APPLE__
constexpr bool kMacOs = true;
#else
constexpr bool kMacOs = false;
#endif

// The rows with a shortcut, most modifiers first and in table order among
// equals: the matching accepts Shift held beyond a pattern's modifiers, so
// Ctrl+Shift+Z must reach "edit.redo" before Ctrl+Z takes it for "edit.undo".
const std::vector<const commands::CommandSpec*>& shortcut_rows() {
  static const std::vector<const commands::CommandSpec*> rows = [] {
    std::vector<const commands::CommandSpec*> out;
    for (const commands::CommandSpec& row : commands::table()) {
      if (row.shortcut) out.push_back(&row);
    }
    auto flags = [](const commands::CommandSpec* row) {
      return int{row->shortcut->command} + int{row->shortcut->shift} + int{row->shortcut->control};
    };
    std::stable_sort(out.begin(), out.end(), [&](auto* a, auto* b) { return flags(a) > flags(b); });
    return out;
  }();
  return rows;
}

}  // namespace

void TavrelApp::keyboard_step(ui::Context& c) {
  taken_shortcuts_ = std::exchange(queued_shortcuts, {});
  ui::InputState& in = c.input_mut();
  // While a close waits for its answer, no other key acts; its keys answer
  // only while no modal lies above the save prompt (that one takes Escape).
  if (pending_close) {
    if (!pending_link && !dialog_kinds.modal_open() && !dialog) close_prompt_keys(in);
    return;
  }
  if (modal_open()) return;
  if (const auto doc = active_doc()) {
    DocView& view = tabs[*active];
    if (view.auto_scroll.dragging && in.consume_key_any(Key::Escape) > 0) {
      view.auto_scroll.stop();
      return;
    }
  }
  command_shortcuts(c);
  view_keys(c);
}

// Enter saves, Escape cancels, Ctrl+D, Alt+D or Alt+N close without saving.
void TavrelApp::close_prompt_keys(ui::InputState& in) {
  const ui::Modifiers none;
  const ui::Modifiers alt{.alt = true};
  if (in.count_and_consume_key(none, Key::Enter) > 0) {
    resolve_close(CloseChoice::Save);
  } else if (in.count_and_consume_key(none, Key::Escape) > 0) {
    resolve_close(CloseChoice::Cancel);
  } else if (in.count_and_consume_key({.command = true}, Key::D) > 0 || in.count_and_consume_key(alt, Key::D) > 0 ||
             in.count_and_consume_key(alt, Key::N) > 0) {
    resolve_close(CloseChoice::DontSave);
  }
}

void TavrelApp::command_shortcuts(ui::Context& c) {
  ui::InputState& in = c.input_mut();
  const bool text_field = c.text_field_focused();
  const std::optional<engine::DocId> doc = active_doc();
  const bool edit_waits = doc && tabs[*active].pending_edit.has_value();
  // Every row is tried: several shortcuts can fire in one frame.
  for (const commands::CommandSpec* row : shortcut_rows()) {
    if (text_field && !row->in_text_fields) continue;
    const std::optional<Key> key = ui::key_from_name(row->shortcut->key);
    if (!key) continue;
    const ui::Modifiers pattern{
        .ctrl = row->shortcut->control, .shift = row->shortcut->shift, .command = row->shortcut->command};
    if (in.count_and_consume_key(pattern, *key) == 0) continue;
    if (edit_waits) {
      // Runs once the edit is committed.
      queued_shortcuts.emplace_back(std::string(row->id), true, *doc);
      c.request_repaint();
    } else if (kMacOs && row->id == "file.close" && !doc) {
      c.send_viewport_cmd(ui::viewport::Close{});
    } else {
      execute(row->id);
    }
  }
}

void TavrelApp::view_keys(ui::Context& c) {
  ui::InputState& in = c.input_mut();
  if (full_screen && !combine_ui::previewing(room()) && in.key_pressed(Key::Escape)) {
    full_screen = false;
    c.send_viewport_cmd(ui::viewport::Fullscreen{false});
  }
  if (!active_doc()) return;
  DocView& view = tabs[*active];
  if (!palette_open && !c.wants_keyboard_input() && in.count_and_consume_key({.command = true}, Key::A) > 0) {
    if (is_preparing()) {
      prepare::select_all(room());
    } else {
      view.select_all();
    }
  }
  const bool typing = palette_open || c.wants_keyboard_input() || view.pending_edit.has_value();
  const bool space = in.key_down(Key::Space);
  if (tool_before_pan && !space) {
    const CanvasTool before = *tool_before_pan;
    tool_before_pan.reset();
    if (canvas_tool == CanvasTool::hand()) canvas_tool = before;
  }
  if (!in.modifiers.any() && !typing) {
    if (in.key_pressed(Key::V)) {
      canvas_tool = CanvasTool::select();
      tool_before_pan.reset();
    }
    if (in.key_pressed(Key::H)) {
      canvas_tool = CanvasTool::hand();
      tool_before_pan.reset();
    }
    // The Hand while the space bar is held.
    if (space && !tool_before_pan && canvas_tool != CanvasTool::hand()) {
      tool_before_pan = canvas_tool;
      canvas_tool = CanvasTool::hand();
    }
  }
  canvas::shortcuts(view, c, clipboard.get());
}

// After the canvas hand-off: the edits are committed, then the shortcuts that
// waited for them run, each only for the tab it was pressed in.
void TavrelApp::queued_work_step(ui::Context&) {
  const std::vector<QueuedShortcut> taken = std::exchange(taken_shortcuts_, {});
  if (!process_pending_edits() || pending_close) return;
  const std::optional<engine::DocId> doc = active_doc();
  for (const auto& [id, tied, for_doc] : taken) {
    if (doc ? tied && for_doc == *doc : !tied) execute(id);
  }
}

}  // namespace tavrel::desktop
