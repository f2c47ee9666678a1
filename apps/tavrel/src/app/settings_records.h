// The records of the settings document that hold the user's own work (saved
// actions, known digital IDs, trusted certificates), read from its values
// and written back, apart from the window so that hostile settings can be
// read without one.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "app/saved_signatures.h"
#include "engine/actions.h"
#include "json/value.h"
#include "sign/x509.h"

namespace tavrel::desktop::settings_records {

// A saved action: {"name", "description", "steps": [[id, text], …]}. Steps
// of an unknown id are left out; none without a name or a step list.
std::optional<engine::actions::Action> action_of(const json::Value& v);
json::Value action_value(const engine::actions::Action& action);

// A known digital ID: five strings and an optional "unusable" reason.
std::optional<DigitalIdEntry> digital_id_of(const json::Value& v);
json::Value digital_id_value(const DigitalIdEntry& id);

// The trusted certificates of an array of PEM texts: a text that does not
// load is left out; none for anything but an array of strings.
std::optional<std::vector<sign::x509::Certificate>> trusted_of(const json::Value* v);
json::Value trusted_value(std::span<const sign::x509::Certificate> certificates);

}  // namespace tavrel::desktop::settings_records
