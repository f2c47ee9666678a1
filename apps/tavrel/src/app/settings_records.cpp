/*
 * Turns saved actions, digital IDs and trusted certificates into JSON values and back. A reader
 * gives none when the outer form of its record is wrong, but treats bad parts differently: an
 * unreadable step or PEM text is skipped, while a bad field refuses the whole ID. Readers and
 * writers share their key names, so a key renamed on one side must be renamed on the other.
 */
#include "app/settings_records.h"

#include <string>

namespace tavrel::desktop::settings_records {

using json::Array;
using json::Object;
using json::Value;

std::optional<engine::actions::Action> action_of(const Value& v) {
  const std::string* name = v["name"].as_string();
  const Array* steps = v["steps"].as_array();
  if (name == nullptr || steps == nullptr) return std::nullopt;
  engine::actions::Action out;
  out.name = *name;
  if (const auto* description = v["description"].as_string()) out.description = *description;
  for (const Value& step : *steps) {
    const Array* parts = step.as_array();
    if (parts == nullptr || parts->empty() || !(*parts)[0].is_string()) continue;
    // The text is optional: a step holding just its id is read with an empty one.
    const std::string* text = parts->size() > 1 ? (*parts)[1].as_string() : nullptr;
    auto read = engine::actions::Step::from_id(*(*parts)[0].as_string(), text != nullptr ? *text : "");
    if (read) out.steps.push_back(std::move(*read));
  }
  return out;
}

Value action_value(const engine::actions::Action& action) {
  Array steps;
  for (const engine::actions::Step& step : action.steps) {
    // Both items are written for every step; one that takes no text gets an empty string, whatever
    // its text field holds.
    steps.push_back(Array{step.id(), step.takes_text() ? step.text : std::string()});
  }
  return Object{{"description", action.description}, {"name", action.name}, {"steps", std::move(steps)}};
}

std::optional<DigitalIdEntry> digital_id_of(const Value& v) {
  // The order is that of DigitalIdEntry's members, since the entry below is filled by position.
  const std::string* fields[5] = {v["path"].as_string(), v["name"].as_string(), v["issuer"].as_string(),
                                  v["email"].as_string(), v["expires"].as_string()};
  for (const auto* f : fields) {
    if (f == nullptr) return std::nullopt;
  }
  DigitalIdEntry out{*fields[0], *fields[1], *fields[2], *fields[3], *fields[4], std::nullopt};
  // A missing reason and null both mean a usable ID; any other value that is not a string refuses
  // the record.
  if (const Value* unusable = v.get("unusable"); unusable != nullptr && !unusable->is_null()) {
    if (!unusable->is_string()) return std::nullopt;
    out.unusable = *unusable->as_string();
  }
  return out;
}

Value digital_id_value(const DigitalIdEntry& id) {
  Object entry{
      {"email", id.email}, {"expires", id.expires}, {"issuer", id.issuer}, {"name", id.name}, {"path", id.path}};
  if (id.unusable) entry.insert("unusable", *id.unusable);
  return entry;
}

std::optional<std::vector<sign::x509::Certificate>> trusted_of(const Value* v) {
  const Array* texts = v != nullptr ? v->as_array() : nullptr;
  if (texts == nullptr) return std::nullopt;
  // Checked in full before any text is loaded, so a PEM text followed by 5 gives none, not a list
  // of one. It also lets the loop below dereference as_string() without a test.
  for (const Value& text : *texts) {
    if (!text.is_string()) return std::nullopt;
  }
  std::vector<sign::x509::Certificate> out;
  for (const Value& text : *texts) {
    const std::string& pem = *text.as_string();
    auto certificates =
        sign::x509::load_certificates(std::span(reinterpret_cast<const std::uint8_t*>(pem.data()), pem.size()));
    if (!certificates) continue;
    // One text may hold several certificates. Each becomes an entry of its own, and trusted_value
    // then writes one text for each.
    for (auto& c : *certificates) out.push_back(std::move(c));
  }
  return out;
}

Value trusted_value(std::span<const sign::x509::Certificate> certificates) {
  Array out;
  for (const sign::x509::Certificate& certificate : certificates) out.push_back(sign::x509::to_pem(certificate));
  return out;
}

}  // namespace tavrel::desktop::settings_records
