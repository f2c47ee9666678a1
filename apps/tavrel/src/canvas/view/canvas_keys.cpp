// The document view's own keys, once a frame after the command table's
// shortcuts, Select All and the tool keys: find, view rotation, zoom steps
// and fits, find next and previous, page history, copying the selected
// text, Escape, and the keys that step through pages or scroll. Chords
// (Ctrl with a key, Shift when named, Alt ignored) consume their presses;
// plain keys are counted and left in the input.
#include <limits>
#include <variant>

#include "canvas/area/canvas.h"
#include "canvas/view/doc_view.h"
#include "canvas/view/zoom_steps.h"
#include "platform/clipboard.h"

namespace tavrel::desktop::canvas {
namespace {

using ui::Key;

// One arrow press scrolls this far; a page key the visible height less it.
constexpr float kArrowScroll = 40;
// The organiser's grid zooms by this factor a step.
constexpr float kGridZoomStep = 1.25f;

// Presses of Ctrl (plus Shift when `shift`) with `key`, consumed.
int chord(ui::InputState& in, Key key, bool shift = false) {
  return in.count_and_consume_key({.shift = shift, .command = true}, key);
}

// Ctrl+Shift+Plus rotates; Ctrl+Shift+Equals where Plus is a shifted key.
void rotation_keys(DocView& view, ui::InputState& in) {
  if (chord(in, Key::Plus, true) > 0 || chord(in, Key::Equals, true) > 0) {
    view.rotation = static_cast<std::uint16_t>((view.rotation + 90) % 360);
    view.scroll_to_current();
  }
  if (chord(in, Key::Minus, true) > 0) {
    view.rotation = static_cast<std::uint16_t>((view.rotation + 270) % 360);
    view.scroll_to_current();
  }
}

void zoom_keys(DocView& view, ui::InputState& in) {
  const bool in_key = chord(in, Key::Plus) > 0 || chord(in, Key::Equals) > 0;
  const bool out_key = chord(in, Key::Minus) > 0;
  const bool reset = chord(in, Key::Num0) > 0;
  const ui::Vec2 centre = view.viewport.center();
  if (view.organize) {
    // The grid's thumbnails: a later key of the frame wins.
    const float before = view.grid_zoom;
    if (in_key) view.grid_zoom_request = before * kGridZoomStep;
    if (out_key) view.grid_zoom_request = before / kGridZoomStep;
    if (reset) view.grid_zoom_request = 1.0f;
  } else {
    if (in_key) {
      if (const auto z = zoom_step_up(view.zoom)) view.zoom_at(*z, centre);
    }
    if (out_key) {
      if (const auto z = zoom_step_down(view.zoom)) view.zoom_at(*z, centre);
    }
    if (reset) {
      view.fit = Fit::Page;
      view.scroll_to_current();
    }
  }
  if (chord(in, Key::Num1) > 0) view.zoom_at(1.0f, centre);
  if (chord(in, Key::Num2) > 0) {
    view.fit = Fit::Width;
    view.scroll_to_current();
  }
}

bool copy_asked(const ui::InputState& in) {
  for (const ui::Event& e : in.events()) {
    if (std::holds_alternative<ui::event::Copy>(e)) return true;
  }
  return false;
}

// Escape undoes one thing: the camera corners, else the text selection,
// else the find.
void escape(DocView& view) {
  if (view.camera_edit.state != CameraEdit::kNoCorners || view.camera_enhanced) {
    view.page_command = static_cast<std::uint8_t>(PageCommand::LeaveCamera);
  } else if (view.selection) {
    view.selection.reset();
  } else if (view.find) {
    view.find.reset();
  }
}

// The single layout's arrows scroll the page and turn it at its edges, as
// the last frame recorded them for the page still current.
void single_page_arrows(DocView& view, const ui::InputState& in) {
  auto edges = [&]() -> std::optional<std::pair<bool, bool>> {
    if (view.scroll_to || view.first_shown != view.page) return std::nullopt;
    return view.at_top_bottom;
  };
  if (in.key_pressed(Key::ArrowDown)) {
    const auto at = edges();
    if (at && at->second) {
      view.step_page(true);
      view.at_top_bottom.reset();
    } else {
      view.scroll_delta += kArrowScroll;
    }
  }
  if (in.key_pressed(Key::ArrowUp)) {
    const auto at = edges();
    if (at && at->first) {
      const std::size_t before = view.page;
      view.step_page(false);
      // The previous page shows from its bottom.
      if (view.page != before) view.scroll_to = ScrollTarget{view.page, 1.0f};
      view.at_top_bottom.reset();
    } else {
      view.scroll_delta -= kArrowScroll;
    }
  }
}

}  // namespace

void shortcuts(DocView& view, ui::Context& ctx, platform::Clipboard* clipboard) {
  ui::InputState& in = ctx.input_mut();
  if (chord(in, Key::F) > 0) {
    if (!view.find) view.find.emplace();
    view.find->focus_query = true;
  }
  if (ctx.wants_keyboard_input()) return;

  rotation_keys(view, in);
  zoom_keys(view, in);
  const bool previous = chord(in, Key::G, true) > 0;
  const bool next = !previous && chord(in, Key::G) > 0;
  if (previous || next) view.step_match(next);
  if (chord(in, Key::OpenBracket) > 0) view.view_history(false);
  if (chord(in, Key::CloseBracket) > 0) view.view_history(true);
  if (clipboard != nullptr && copy_asked(in)) {
    if (auto text = view.selected_text()) clipboard->put_text(std::move(*text));
  }
  if (in.key_pressed(Key::Escape)) escape(view);
  if (in.key_pressed(Key::Home)) view.go_to_page(0);
  if (in.key_pressed(Key::End)) view.go_to_page(std::numeric_limits<std::size_t>::max());

  const bool ctrl = in.modifiers.ctrl || in.modifiers.command;
  const bool single = view.layout == PageLayout::Single;
  if (in.key_pressed(Key::ArrowRight) || (in.key_pressed(Key::PageDown) && (single || ctrl))) view.step_page(true);
  if (in.key_pressed(Key::ArrowLeft)) {
    view.step_page(false);
    if (ctrl) return;
  } else if (in.key_pressed(Key::PageUp)) {
    if (ctrl) {
      view.step_page(false);
      return;
    }
    if (single) view.step_page(false);
  } else if (ctrl) {
    return;
  }

  if (single) {
    single_page_arrows(view, in);
    return;
  }
  const float page = std::max(view.viewport_size.y - kArrowScroll, kArrowScroll);
  if (in.key_pressed(Key::ArrowDown)) view.scroll_delta += kArrowScroll;
  if (in.key_pressed(Key::ArrowUp)) view.scroll_delta -= kArrowScroll;
  if (in.key_pressed(Key::PageDown)) view.scroll_delta += page;
  if (in.key_pressed(Key::PageUp)) view.scroll_delta -= page;
}

}  // namespace tavrel::desktop::canvas
