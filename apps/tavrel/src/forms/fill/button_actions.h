// What a click on a form field leaves for the end of the frame: the notice
// why the field cannot be used, and a push button's action, run natively
// where the system knows it. An address never opens directly: it goes
// through the application's check and prompt.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/prompts.h"
#include "engine/edit.h"
#include "engine/features.h"
#include "forms/fill/form_view.h"

namespace tavrel::desktop {
struct RoomContext;
}

namespace tavrel::desktop::asks {

// An address a button of the document asks to open: the application
// checks it and asks before opening it.
struct OpenAddress {
  std::string address;
  LinkSource source = LinkSource::Button;
};
// A push button's script to run as that button's (the field's full name).
struct ButtonScript {
  engine::DocId doc;
  std::string field;
  std::string script;
};

}  // namespace tavrel::desktop::asks

namespace tavrel::desktop::forms_ui {

// A listed name stands for the field of that full name and its
// descendants ("name." and more).
bool name_matches(std::string_view listed, std::string_view full);
// The reset of a Reset action: every field when it lists none; else the
// fields it names (or, excluding, those it does not name). None when that
// leaves no field.
std::optional<engine::Edit> reset_edit(std::span<const engine::FormField> fields,
                                       const forms::af::ButtonAction::ResetForm& reset);
// One "Hide a field" or "Show a field" batch over the fields a Hide action
// names; none when it names no field of the document.
std::optional<engine::Edit> hide_edit(std::span<const engine::FormField> fields,
                                      const forms::af::ButtonAction::Hide& hide);
// The page a go-to lands on: `page`, at most the last one (0 without
// pages).
std::size_t last_page_within(std::size_t page, std::size_t page_count);
// An address of the document as a notice shows it: without control or
// bidirectional control characters, cut to 200 characters and "…".
std::string shown_address(std::string_view address);
// The status of a Submit button; nothing is sent.
std::string submit_notice(std::string_view name, std::string_view address);
// The status of a field that cannot be used.
std::string blocked_notice(const BlockedField& blocked);
// Carries out the tab's blocked-field notice and button press, each taken
// once (asks::FormButtons); an address is asked for (asks::OpenAddress).
void button_requests(RoomContext room, std::size_t tab);

}  // namespace tavrel::desktop::forms_ui
