// The form view of a tab: the field being filled in with what was typed
// into it, the focus to put back when a queued value is refused, and the
// two requests a click on a field leaves for the end of the frame (a
// notice why it cannot be used, a push button's action).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/edit.h"
#include "engine/session.h"
#include "forms/button.h"
#include "ui/types.h"

namespace tavrel::desktop::forms_ui {

// A month of the calendar: year and month (1 to 12).
struct Month {
  std::int32_t year = 2000;
  std::uint32_t month = 1;
  friend bool operator==(const Month&, const Month&) = default;
};

// The focused field: its full name, the widget, the typed text and, for
// lists, the chosen values.
struct Focus {
  std::string field;
  std::size_t widget = 0;
  std::string draft;
  std::vector<std::string> chosen;
  // The month the date picker shows, once it was drawn, and where.
  std::optional<Month> shown_month;
  std::optional<ui::Rect> picker_rect;
  // The editor takes the keyboard focus on its next frame, selecting the
  // whole text when `select_all` is set (reached with Tab).
  bool request_focus = true;
  bool select_all = false;
  friend bool operator==(const Focus&, const Focus&) = default;
};

// Why a clicked field cannot be used.
struct BlockedField {
  enum class Reason : std::uint8_t { NotAllowed, ReadOnly, NoAction };
  Reason reason = Reason::NotAllowed;
  std::string name;
  friend bool operator==(const BlockedField&, const BlockedField&) = default;
};

// A push button pressed: its field and its action.
struct ButtonPress {
  std::string name;
  forms::af::ButtonAction action;
  friend bool operator==(const ButtonPress&, const ButtonPress&) = default;
};

// What the engine's field list leaves out and filling needs, read from the
// document once for each list: each field's default appearance and which
// of its widgets are hidden (annotation flag Hidden or NoView), by the
// list's indexes.
struct FieldLooks {
  // The list they were read for.
  engine::SharedFields of;
  std::vector<std::string> da;
  std::vector<std::vector<bool>> hidden;

  // Reads them again when the document's list is another one.
  void refresh(const engine::Document& doc);
  bool is_hidden(std::size_t field, std::size_t widget) const;
  // "/Helv 0 Tf 0 g" when unknown.
  std::string_view da_of(std::size_t field) const;
};

struct FormView {
  std::optional<Focus> focus;
  // The focused field is being typed into.
  bool typing = false;
  // The focus a queued value edit came from; it comes back, being typed
  // into, when the value is refused.
  std::optional<Focus> restore;
  std::optional<BlockedField> blocked_field;
  std::optional<ButtonPress> button_press;
  FieldLooks looks;
};

// The value edit for what was typed into the focused field; none when it
// equals the stored value or the field is not there.
std::optional<engine::Edit> draft_edit(const Focus& focus, const engine::Document& doc);
std::optional<engine::Edit> draft_edit(const Focus& focus, std::span<const engine::FormField> fields);

// A new focus on a widget of `field`: its current value as the draft.
Focus open_focus(const engine::FormField& field, std::size_t widget);

// Takes the open focus: when it changed the field, its edit joins the
// queued edits and the focus becomes the one to restore; otherwise it is
// dropped.
void commit(FormView& view, std::span<const engine::FormField> fields, std::vector<engine::Edit>& queued);

}  // namespace tavrel::desktop::forms_ui
