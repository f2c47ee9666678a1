// The JavaScript console and the document scripts editor: a typed script
// run against the active document with its output listed, and the named
// document-level scripts listed, saved and deleted.
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "app/room_context.h"
#include "preferences/js_ui.h"
#include "ui/context.h"
#include "ui/i18n.h"
#include "ui/theme.h"

namespace tavrel::desktop::js_ui {
namespace {

namespace i18n = ui::i18n;

// The look shared by the console's output and the script list, filled with the theme's hover
// colour.
ui::FrameStyle panel(const ui::Tokens& colours) {
  ui::FrameStyle frame;
  frame.inner_margin = ui::Margin::same(6);
  frame.corner_radius = ui::CornerRadius::same(8);
  frame.fill = colours.hover;
  return frame;
}

// Keeps at least `least` points of height for what `add` drew.
void at_least(ui::Ui& area, float least, const std::function<void(ui::Ui&)>& add) {
  // The top of the free space moves down as things are drawn, so the difference between the two
  // readings is the height used. With 160 wanted and 100 used, 60 points are added.
  const float top = area.available_rect().min.y;
  add(area);
  const float used = area.available_rect().min.y - top;
  if (used < least) area.add_space(least - used);
}

}  // namespace

// Draws the console and carries out its buttons; true asks the caller to close the dialog.
bool console_body(ui::Ui& ui, RoomContext cx, JsConsole& console, const ui::Tokens& colours) {
  const ui::FontId body = ui.ctx().style().text_style(ui::TextStyle::Body);
  const ui::FontId mono = ui.ctx().style().text_style(ui::TextStyle::Monospace);
  // This only tells the user: the field and Run stay, and a run that is refused lists its error in
  // the output.
  if (cx.session.scripts_off)
    ui.label_in(i18n::t("JavaScript is turned off (Preferences ▸ JavaScript)."), body, colours.text_muted);
  ui.add_space(6);
  ui.frame(panel(colours), std::nullopt, [&](ui::Ui& inner) {
    // Scrolled to the end: the newest lines stay in view.
    inner.scroll_area(inner.make_id("js-console-output"), 220, [&](ui::Ui& area) {
      at_least(area, 160, [&](ui::Ui& lines) {
        if (console.output.empty()) lines.label_in(i18n::t("Output appears here."), body, colours.text_muted);
        for (const std::string& line : console.output) lines.label_in(line, mono);
      });
    });
  });
  ui.add_space(6);
  const ui::Id input_id = ui.make_id("js-console-input");
  const ui::Response input =
      ui.code_area(input_id, console.input, i18n::t("JavaScript, e.g. getField(\"total\").value"),
                   {ui.available_rect().width(), 4 * 18.0f}, false);
  // Ctrl+Enter in the field (which ends its editing) counts as Run.
  const ui::InputState& keys = ui.ctx().input();
  // The focus test keeps the same keys pressed elsewhere from running the script.
  const bool run_key =
      (input.has_focus || input.lost_focus) && keys.modifiers.command && keys.key_pressed(ui::Key::Enter);
  ui.add_space(8);
  static constexpr std::array<std::string_view, 2> kOthers{"Close", "Clear"};
  // The answer is compared with the English names handed in here, so a renamed button needs its
  // test below renamed too.
  const std::optional<std::string> clicked = buttons(ui, "Run", kOthers);
  // One test covers the click and the key, so both at once still run the script once. The output
  // was drawn above, so new lines appear at the next drawing.
  if (clicked == "Run" || run_key) run_console(cx, console);
  if (clicked == "Clear") console.output.clear();
  return clicked == "Close";
}

// Draws the editor for document scripts. The draft holds the name and source being edited and
// reaches the document only through Save; true asks the caller to close.
bool document_js_body(ui::Ui& ui, RoomContext cx, DocJsDraft& draft, const ui::Tokens& colours) {
  const ui::FontId body = ui.ctx().style().text_style(ui::TextStyle::Body);
  const engine::Document* doc = cx.document();
  // The list is copied for this drawing, and is empty without a document. Delete gets the same
  // copy, so it judges the name by the scripts the user saw.
  const std::vector<std::pair<std::string, std::string>> scripts =
      doc != nullptr ? doc->document_scripts() : std::vector<std::pair<std::string, std::string>>{};
  ui.add_space(6);
  ui.horizontal([&](ui::Ui& row) {
    const std::string_view label = i18n::t("Script Name:");
    row.label(label);
    const ui::Response field =
        row.text_field_with_id(row.make_id("js-script-name"), draft.name, label, 240, body, false);
    (void)field;
  });
  ui.add_space(4);
  ui.frame(panel(colours), std::nullopt, [&](ui::Ui& inner) {
    inner.scroll_area(inner.make_id("js-script-list"), 120, [&](ui::Ui& area) {
      if (scripts.empty())
        area.label_in(i18n::t("This document has no document-level scripts."), body, colours.text_muted);
      for (std::size_t i = 0; i < scripts.size(); ++i) {
        // The index gives each row a scope of its own, even where two rows show the same text.
        area.scope("js-script", i, [&](ui::Ui& entry) {
          // The marked row follows the name field, so typing the exact name of a script marks it
          // as well.
          if (entry.selectable(scripts[i].first == draft.name, scripts[i].first).clicked) {
            // Picking a row replaces both halves of the draft, including text typed but not saved.
            draft.name = scripts[i].first;
            draft.source = scripts[i].second;
          }
        });
      }
    });
  });
  ui.add_space(6);
  ui.code_area(ui.make_id("js-script-source"), draft.source, i18n::t("Script"),
               {ui.available_rect().width(), 8 * 18.0f}, false);
  ui.add_space(8);
  static constexpr std::array<std::string_view, 2> kOthers{"Close", "Delete"};
  const std::optional<std::string> clicked = buttons(ui, "Save", kOthers);
  if (clicked == "Save") save_script(cx, draft);
  if (clicked == "Delete") delete_script(cx, draft, scripts);
  return clicked == "Close";
}

}  // namespace tavrel::desktop::js_ui
