/*
 * Draws the buttons and crop fields for an added picture and tells the caller what changed,
 * without making an edit itself. The buttons rewrite the caller's copy; the crop fields keep a
 * running drag in the context's data and write the percents once it ends, so one drag gives one
 * change.
 */
#include "page_edit/added/image_panel.h"

#include <optional>
#include <string_view>

#include "page_edit/added/add_image.h"
#include "page_edit/added/added_content.h"
#include "panels/workspace/panel_context.h"
#include "ui/i18n.h"
#include "ui/icons.h"

namespace tavrel::desktop::content_ui {

namespace i18n = ui::i18n;

// `Changed` means that `copy` already holds the new picture; `Replace` leaves it as it was.
panels::ImageAction image_buttons(ui::Ui& ui, edit::added::Picture& copy) {
  using panels::ImageAction;
  ImageAction action = ImageAction::None;
  const auto button = [&](std::string_view icon, std::string_view tip) {
    return ui::icons::button(ui, icon, 28, false, i18n::t(tip)).clicked;
  };
  if (button("rotate-ccw", "Rotate counterclockwise")) {
    copy = turned(copy, true);
    action = ImageAction::Changed;
  }
  if (button("rotate-cw", "Rotate clockwise")) {
    copy = turned(copy, false);
    action = ImageAction::Changed;
  }
  if (button("flip-horizontal-2", "Flip horizontal")) {
    copy = flipped(copy, true);
    action = ImageAction::Changed;
  }
  if (button("flip-vertical-2", "Flip vertical")) {
    copy = flipped(copy, false);
    action = ImageAction::Changed;
  }
  if (button("replace", "Replace image")) action = ImageAction::Replace;
  return action;
}

bool crop_fields(ui::Ui& ui, std::array<int, 4>& percents) {
  ui::Context& ctx = ui.ctx();
  const ui::Id id = ui::Id::from("added picture crop");
  // While a grip is held the values being dragged are shown; they become
  // the crop when it is let go.
  std::optional<std::array<double, 4>> held = ctx.data_get<std::array<double, 4>>(id);
  std::array<double, 4> values{};
  for (std::size_t i = 0; i < 4; ++i) values[i] = held ? (*held)[i] : percents[i];
  const ui::InputState& in = ctx.input();
  const bool down = in.button_down(ui::PointerButton::Primary);
  bool typed = false;
  bool grabbed = false;
  static constexpr std::string_view kSides[] = {"L", "B", "R", "T"};
  for (std::size_t i = 0; i < 4; ++i) {
    ui.label(kSides[i]);
    const double before = values[i];
    const ui::Response r = ui.drag_value(values[i], 0, 45, 0.5, "%", kSides[i], 46);
    // The test area is 14 wider on both sides than the field. A press in a field that has the
    // keyboard is text editing, not a grab.
    const bool pressed_here = in.press_origin && r.rect.expand2({14, 0}).contains(*in.press_origin) && !r.has_focus;
    if (down && (pressed_here || (held && values[i] != before))) grabbed = true;
    // With the button down a change belongs to a drag and must wait for the release.
    if (r.changed && !down) typed = true;
  }
  // `percents` stays untouched while the button is held, so the caller sees no steps in between.
  if (down && (grabbed || held)) {
    ctx.data_insert(id, values);
    return false;
  }
  if (held) ctx.data_remove<std::array<double, 4>>(id);
  if (!held && !typed) return false;
  // Rounds to whole percent, halves upwards here: 12.5 becomes 13.
  for (std::size_t i = 0; i < 4; ++i) percents[i] = static_cast<int>(std::lround(values[i]));
  return true;
}

void replace_image(const panels::PanelContext& cx, engine::ItemRef item) { replace_image_dialog(cx.room, item); }

}  // namespace tavrel::desktop::content_ui
