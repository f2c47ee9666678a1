// The logic step: once a frame, before anything is drawn, everything that
// arrived from outside the frame's widgets is taken in, in a fixed order,
// each part seeing what the parts before it changed. Parts whose state comes
// with a later feature keep their place and do nothing yet.
#include <algorithm>
#include <array>

#include "actions/wizard_state.h"
#include "app/tavrel_app.h"
#include "combine/plug_in.h"
#include "creation/create_ui.h"
#include "export/export_job.h"
#include "forms/fields/field_drafts.h"
#include "ocr/ocr_state.h"
#include "optimize/optimize_ui.h"
#include "print/print_state.h"
#include "ui/i18n.h"
#include "ui/scroll_speed.h"
#include "ui/theme.h"
#include "ui/ui_scale.h"
#include "updates/updates.h"

namespace tavrel::desktop {

namespace i18n = ui::i18n;

struct TavrelApp::LogicStep {
  std::string_view name;
  void (TavrelApp::*run)(ui::Context&);
};

std::span<const TavrelApp::LogicStep> TavrelApp::logic_steps() {
  static constexpr std::array<LogicStep, 22> kSteps = {{
      {"context", &TavrelApp::context_step},
      {"dialog generation", &TavrelApp::dialog_step},
      {"language", &TavrelApp::language_step},
      {"fonts", &TavrelApp::fonts_step},
      {"look", &TavrelApp::look_step},
      {"interface scale", &TavrelApp::scale_step},
      {"wheel speed", &TavrelApp::wheel_step},
      {"dropped files", &TavrelApp::dropped_files_step},
      {"hand-over", &TavrelApp::hand_over_step},
      {"script output", &TavrelApp::script_output_step},
      {"control channel", &TavrelApp::control_step},
      {"window close", &TavrelApp::close_step},
      {"recovery autosave", &TavrelApp::autosave_step},
      {"update check", &TavrelApp::update_check_step},
      {"printer list", &TavrelApp::printers_step},
      {"print results", &TavrelApp::print_results_step},
      {"keyboard", &TavrelApp::keyboard_step},
      {"canvas input", &TavrelApp::canvas_input_step},
      {"queued work", &TavrelApp::queued_work_step},
      {"export progress", &TavrelApp::export_progress_step},
      {"background jobs", &TavrelApp::jobs_step},
      {"file dialogs", &TavrelApp::file_dialogs_step},
  }};
  return kSteps;
}

std::span<const std::string_view> TavrelApp::logic_step_names() {
  static const auto kNames = [] {
    std::array<std::string_view, 22> names;
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = logic_steps()[i].name;
    return names;
  }();
  return kNames;
}

void TavrelApp::logic(ui::Context& c) {
  for (const LogicStep& step : logic_steps()) (this->*step.run)(c);
  // What the steps asked of the rooms is settled before the frame draws.
  requests.drain();
}

// Line scrolling follows the wheel-speed preference, but zooming with Ctrl
// and the wheel keeps the toolkit's standard 40 points a line whatever it is.
void TavrelApp::raw_input_hook(ui::Context& c, ui::RawInput& input) {
  ui::scroll_speed::set_line_speed(scroll_speed, c);
  const float factor = 40 / c.line_scroll_points();
  for (ui::Event& e : input.events) {
    auto* wheel = std::get_if<ui::event::Wheel>(&e);
    if (wheel != nullptr && wheel->unit == ui::WheelUnit::Line && wheel->modifiers.command) {
      wheel->delta = wheel->delta * factor;
    }
  }
  // A drop is taken in without waiting for further input.
  if (!input.hovered_files.empty() || !input.dropped_files.empty()) c.request_repaint();
}

void TavrelApp::context_step(ui::Context& c) {
  ctx = &c;
  if (!waker) waker = c.repaint_signal();
}

void TavrelApp::dialog_step(ui::Context&) {
  if (!dialog_changed(dialog, last_dialog)) return;
  last_dialog = dialog;
  ++dialog_generation;
}

void TavrelApp::language_step(ui::Context&) { i18n::set_current(i18n::frame_lang(language)); }

void TavrelApp::update_check_step(ui::Context&) { updates::take_answer(*updates); }

// The first frame installs the fonts and the look and draws nothing, so that
// no text is laid out before its fonts are there.
void TavrelApp::fonts_step(ui::Context& c) {
  const i18n::Lang lang = i18n::current();
  const ui::theme::HanForms forms = ui::theme::han_forms(lang);
  if (!fonts_installed) {
    c.set_fonts(ui::theme::installed_font_definitions(lang));
    han_forms = forms;
    ui::theme::apply(c, dark);
    fonts_installed = true;
    return;
  }
  can_draw = true;
  if (forms != han_forms) {
    c.set_fonts(ui::theme::installed_font_definitions(lang));
    han_forms = forms;
  }
}

void TavrelApp::look_step(ui::Context& c) {
  if (const auto answer = desktop_theme.take_change()) desktop_theme_dark = *answer ? 1 : 0;
  std::optional<bool> wanted;
  switch (theme) {
    case ui::ThemePreference::Light: wanted = false; break;
    case ui::ThemePreference::Dark: wanted = true; break;
    case ui::ThemePreference::System: wanted = system_dark(); break;
  }
  if (!wanted || *wanted == dark) return;
  dark = *wanted;
  ui::theme::apply(c, dark);
}

void TavrelApp::scale_step(ui::Context& c) {
  const float zoom = ui::ui_scale::zoom_to_apply(ui_scale, auto_scale, c.input().native_pixels_per_point);
  ui::ui_scale::sync(c, zoom, ui_scale_state);
}

void TavrelApp::wheel_step(ui::Context& c) { ui::scroll_speed::set_line_speed(scroll_speed, c); }

// Insertion of earlier drops into the page organiser, then this frame's
// dropped files; between them a document tab in front puts the combine page
// behind.
void TavrelApp::dropped_files_step(ui::Context& c) {
  file_layer.insert_grid_drop(c);
  if (active) combine_ui::put_behind(room());
  file_layer.take_dropped_files(c);
}

void TavrelApp::hand_over_step(ui::Context&) {
  if (!os_events) return;
  for (ui::OsEvent& event : os_events()) {
    if (auto* open = std::get_if<ui::os_event::Open>(&event)) {
      for (std::string& path : open->paths) open_path(std::move(path));
    }
  }
}

// The active document's script output, handed to the script console.
// What the active document's own scripts collected, carried out once a frame.
void TavrelApp::script_output_step(ui::Context&) {
  const std::optional<engine::DocId> id = room().active_doc();
  if (!id) return;
  engine::JsOutput output = session.take_js_output(*id);
  if (output.console.empty() && output.messages.empty() && output.requests.empty() && output.notices.empty() &&
      output.errors.empty())
    return;
  requests.push(asks::ScriptOutput{std::move(output), *id});
}

// Requests of the control channel. The channel is taken out while its
// methods run, so that nothing they reach can replace it underneath.
void TavrelApp::control_step(ui::Context& c) {
  if (!control) return;
  control::Control channel = std::move(*control);
  control.reset();
  channel.handle(*this, c);
  if (!control) control = std::move(channel);
}

// With unsaved work the window stays open and the unsaved-changes prompt
// asks; otherwise it closes.
void TavrelApp::close_step(ui::Context& c) {
  if (!c.input().close_requested) return;
  if (!quitting) {
    for (std::size_t i = 0; i < tabs.size(); ++i) {
      if (!has_unsaved_work(i)) continue;
      c.send_viewport_cmd(ui::viewport::CancelClose{});
      pending_close = pending_close::Quit{};
      return;
    }
  }
  shutdown_recovery();
}

// Every 60 seconds of GUI time while crash recovery is on. Frames come only
// with input, so a change still waiting for its copy asks for the frame that
// is due to write it: an idle window autosaves too.
void TavrelApp::autosave_step(ui::Context& c) {
  if (!recovery_store) return;
  const double now = c.input().time;
  if (now - last_autosave >= 60.0) {
    last_autosave = now;
    autosave_now();
  }
  for (const auto& doc : session.documents()) {
    if (doc->modified && doc->revision != doc->snapshot_revision) {
      c.request_repaint_after(std::max(0.0, last_autosave + 60.0 - now));
      break;
    }
  }
}

// The update check's result is taken without waiting (updates.cpp).

// The printer list, taken without waiting.
void TavrelApp::printers_step(ui::Context&) { print_ui::take_printers(room()); }

// Results of running print jobs.
void TavrelApp::print_results_step(ui::Context&) { print_ui::poll_print(room()); }

// A tab's canvas takes pointer and keys only while it is in front and
// nothing modal holds the window, which has the keyboard focus.
void TavrelApp::canvas_input_step(ui::Context& c) {
  const bool held = modal_open() || pending_close.has_value() || palette_open || !c.input().focused;
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    if (!held && active == i) {
      tabs[i].input_suspended = false;
    } else {
      tabs[i].suspend_input();
    }
  }
}

// The progress of a running export.
void TavrelApp::export_progress_step(ui::Context& ctx) { export_ui::poll_export(room(), &ctx); }

// Text recognition, size reduction, shared field changes and batch actions; the clipboard's image
// read for a new document.
void TavrelApp::jobs_step(ui::Context& ctx) {
  if (creation->clipboard_read) create_ui::take_clipboard(room());
  ocr_ui::poll_ocr(room(), &ctx);
  optimize_ui::poll_optimize(room(), &ctx);
  forms_ui::poll_bulk_run(room());
  actions_ui::jobs_step(room(), ctx);
}

}  // namespace tavrel::desktop
