// Recalculation: every calculated field once, in the form's calculation
// order, natively for recognised calculations and through the script seam
// for the others.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "cos/document.h"
#include "forms/af_calculate.h"
#include "forms/listing.h"
#include "forms/value.h"
#include "read.h"

namespace tavrel::forms {

namespace {

bool calculated(const Field& f) { return f.actions.calculate || f.actions.calculate_script; }

const Field* named(const std::vector<Field>& listed, std::string_view name) {
  const auto at = std::find_if(listed.begin(), listed.end(), [&](const Field& f) { return f.name == name; });
  return at == listed.end() ? nullptr : &*at;
}

// The names to calculate: the /CO entries that name listed fields, each
// field at its first place only (a /CO repeating one reference a million
// times would otherwise repeat the whole run as often), then the other
// calculated fields in list order.
std::vector<std::string> calculation_order(const cos::Document& doc, const std::vector<Field>& listed) {
  std::unordered_map<cos::ObjRef, const Field*> by_object;
  for (const Field& f : listed) by_object.emplace(f.object, &f);
  std::vector<std::string> order;
  std::unordered_set<std::string_view> placed;
  // Read in place: the order may be long, and a direct value is not copied.
  const FormDict form = acroform(doc);
  const cos::Object* co = form ? form->get("CO") : nullptr;
  cos::SharedObject held;
  if (co && co->as_ref()) {
    held = doc.resolve(*co);
    co = held.get();
  }
  if (const cos::Array* items = co ? co->as_array() : nullptr)
    for (const cos::Object& item : *items) {
      const auto ref = item.as_ref();
      if (!ref) continue;
      const auto at = by_object.find(*ref);
      if (at == by_object.end() || !placed.insert(at->second->name).second) continue;
      order.push_back(at->second->name);
    }
  for (const Field& f : listed)
    if (calculated(f) && placed.insert(f.name).second) order.push_back(f.name);
  return order;
}

}  // namespace

std::vector<std::string> lookup_values(const std::vector<Field>& listed, std::string_view name) {
  std::vector<std::string> out;
  for (const Field& f : listed) {
    if (f.value.empty()) continue;
    const std::string_view n = f.name;
    if (n == name || (n.size() > name.size() && n.starts_with(name) && n[name.size()] == '.'))
      out.push_back(f.value.front());
  }
  return out;
}

FormResult<std::size_t> recalculate_with(cos::Document& doc, scripting::Scripts& scripts) {
  std::vector<Field> listed = fields(doc);
  if (std::none_of(listed.begin(), listed.end(), calculated)) return 0;
  const std::vector<std::string> order = calculation_order(doc, listed);
  // The listing is taken again only after a script may have written other
  // fields; a native result is written into it directly, as a fresh listing
  // would read it.
  bool stale = false;
  std::size_t count = 0;
  for (const std::string& name : order) {
    if (stale) {
      listed = fields(doc);
      stale = false;
    }
    const Field* field = named(listed, name);
    if (!field) continue;
    const std::string current = field->value.empty() ? std::string() : field->value.front();
    std::optional<std::string> result;
    if (!field->actions.calculate_script) {
      if (!field->actions.calculate) continue;
      result = af::calculate(*field->actions.calculate, [&](std::string_view n) { return lookup_values(listed, n); });
    } else {
      const Field copy = *field;
      scripting::ScriptResult ran =
          scripts.run(scripting::FieldEvent::Calculate, *copy.actions.calculate_script, copy, current, listed);
      if (!ran.changes.empty()) {
        stale = true;
        if (auto applied = scripting::apply_changes(doc, ran.changes, copy.name); !applied)
          return std::unexpected(applied.error());
        listed = fields(doc);
        stale = false;
        field = named(listed, name);
        if (!field) continue;
      }
      if (!ran.accepted) continue;
      result = std::move(ran.value);
    }
    if (!result || *result == current) continue;
    if (field->kind != FieldKind::Text && field->kind != FieldKind::Combo) continue;
    const Field target = *field;
    auto written = doc.update_dict(target.object.num, target.object.gen,
                                   [&](cos::Dict& d) { d.set("V", cos::Object(cos::PdfString::text(*result))); });
    if (!written) return std::unexpected(FormError::cos(written.error()));
    if (auto drawn = redraw(doc, target, {*result}, scripts); !drawn) return std::unexpected(drawn.error());
    // What a fresh listing would now read: the new value, and widgets
    // without /AS.
    for (Field& f : listed)
      if (f.object == target.object) {
        f.value = result->empty() || *result == "Off" ? std::vector<std::string>{} : std::vector{*result};
        for (Widget& w : f.widgets) w.state.reset();
      }
    ++count;
  }
  return count;
}

FormResult<std::size_t> recalculate(cos::Document& doc) {
  scripting::NoScripts none;
  return recalculate_with(doc, none);
}

}  // namespace tavrel::forms
