// Writing field values and rebuilding the appearances that show them.
#include "forms/value.h"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "cos/document.h"
#include "forms/af_calculate.h"
#include "forms/af_format.h"
#include "forms/appearance.h"
#include "forms/listing.h"
#include "platform/text.h"
#include "read.h"

namespace tavrel::forms {

using detail::dict_of;
using platform::quoted;

namespace {

// Turns a document error into a form error, so callers can return the result of an update
// unchanged.
FormResult<> stored(const cos::CosResult<void>& written) {
  if (!written) return std::unexpected(FormError::cos(written.error()));
  return {};
}

FormError invalid(std::string message) { return FormError::invalid(std::move(message)); }

// Built from the value's debug text, so the message shows both the field's kind and what was
// offered to it.
FormError wrong_kind(const Field& field, const FieldValue& value) {
  return invalid(
      fmt::format("{} is a {} field and can't take {}", quoted(field.name), kind_name(field.kind), value.debug()));
}

// Only the letters A to Z change. Bytes of multi-byte UTF-8 characters pass through untouched, and
// the result doesn't depend on the locale.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Each step may replace or refuse the text: the length limit sees what the caller gave, the
// keystroke rule returns the text that validation checks, and accept has the last word on what is
// stored. The document is not updated here until all of them have passed, so a refusal leaves the
// old /V in place.
FormResult<> write_text(cos::Document& doc, const Field& field, const FieldValue& value, scripting::Scripts& scripts) {
  const auto* text = std::get_if<FieldValue::Text>(&value.value);
  if (!text) return std::unexpected(wrong_kind(field, value));
  // The limit counts decoded text, not UTF-8 bytes: "é" takes two bytes but counts once.
  if (field.max_length && platform::decode_utf8_lossy(text->text).size() > *field.max_length)
    return std::unexpected(
        invalid(fmt::format("{} takes at most {} characters", quoted(field.name), *field.max_length)));
  auto typed = af::keystroke(field.actions.format, field.name, text->text);
  if (!typed) return std::unexpected(invalid(std::move(typed.error())));
  if (auto refused = af::validate(field.actions.validate, *typed)) return std::unexpected(invalid(std::move(*refused)));
  auto accepted = scripting::accept(doc, field, *typed, scripts);
  if (!accepted) return std::unexpected(accepted.error());
  const std::string final_text = std::move(*accepted);
  // An empty result removes /V instead of storing an empty string.
  auto written = stored(doc.update_dict(field.object.num, field.object.gen, [&](cos::Dict& d) {
    if (final_text.empty())
      d.remove("V");
    else
      d.set("V", cos::Object(cos::PdfString::text(final_text)));
    // /RV is the rich text form of the value. Left behind, it would still hold the old text beside
    // the new /V.
    d.remove("RV");
  }));
  if (!written) return written;
  return redraw(doc, field, {final_text}, scripts);
}

// Accepts a plain on/off, a radio choice or a text, and reduces them all to one flag before
// writing. Text is trimmed first, then compared with the state names, and only then with the
// common words, so a box whose on-state is called "no" is switched on by "no".
FormResult<> write_check(cos::Document& doc, const Field& field, const FieldValue& value) {
  // The first widget that has an on-state names the value to write; "Yes" is used only when none
  // has one.
  std::string on_name = "Yes";
  for (const Widget& w : field.widgets)
    if (w.on_state) {
      on_name = *w.on_state;
      break;
    }
  const FormError refusal = invalid(fmt::format("{} is a check box: use true or false", quoted(field.name)));
  bool on = false;
  std::optional<std::string> text;
  if (const auto* c = std::get_if<FieldValue::Check>(&value.value)) on = c->on;
  if (const auto* t = std::get_if<FieldValue::Text>(&value.value)) text = t->text;
  // A radio value without a choice leaves the text unset, so the box is switched off.
  if (const auto* r = std::get_if<FieldValue::Radio>(&value.value)) text = r->choice;
  if (std::holds_alternative<FieldValue::Choice>(value.value)) return std::unexpected(refusal);
  if (text) {
    // State names are compared with their case kept, the word list without it: " TRUE " becomes
    // "TRUE", then "true", and checks the box. Text of nothing but white space unchecks it.
    const std::string trimmed(platform::trim_white_space(*text));
    const std::string word = lower_ascii(trimmed);
    if (trimmed == on_name || field.state_for(trimmed))
      on = true;
    else if (word == "1" || word == "x" || word == "on" || word == "yes" || word == "true" || word == "checked")
      on = true;
    else if (word.empty() || word == "0" || word == "no" || word == "off" || word == "false" || word == "unchecked")
      on = false;
    else
      return std::unexpected(refusal);
  }
  return set_states(doc, field, on ? std::optional<std::string>(on_name) : std::nullopt);
}

// Switching a check to off, an empty text and a radio value without a choice all mean "clear the
// group". A check that is on is refused, since it doesn't say which button to select.
FormResult<> write_radio(cos::Document& doc, const Field& field, const FieldValue& value) {
  const auto* check = std::get_if<FieldValue::Check>(&value.value);
  if ((check && check->on) || std::holds_alternative<FieldValue::Choice>(value.value))
    return std::unexpected(invalid(fmt::format("{} is a radio group: choose one of its options", quoted(field.name))));
  std::optional<std::string> text;
  if (const auto* t = std::get_if<FieldValue::Text>(&value.value))
    if (!t->text.empty()) text = t->text;
  if (const auto* r = std::get_if<FieldValue::Radio>(&value.value)) text = r->choice;
  if (!text) {
    // The flag only protects an existing selection: a group that has no value yet may be "cleared"
    // again without an error. reset takes this flag off its copy of the field to get past this
    // test.
    if ((field.flags & flag::kNoToggleToOff) && !field.value.empty())
      return std::unexpected(invalid(fmt::format("{} must keep one option selected", quoted(field.name))));
    return set_states(doc, field, std::nullopt);
  }
  // The text may be a name that state_for knows or the state itself; when nothing maps, it is
  // tried as a state as it stands.
  const std::string state = field.state_for(*text).value_or(*text);
  // A state that no widget can show is refused, as writing it would set /V while every button of
  // the group turned Off.
  if (std::none_of(field.widgets.begin(), field.widgets.end(),
                   [&](const Widget& w) { return w.on_state && *w.on_state == state; })) {
    std::string choices;
    // Options can be paired with widgets by position only when there are as many of one as of the
    // other. Otherwise the message falls back on the on-state names. Widgets without an on-state
    // are left out, because they can't be chosen by name.
    const bool by_option = field.options.size() == field.widgets.size();
    for (std::size_t i = 0; i < field.widgets.size(); ++i) {
      if (!field.widgets[i].on_state) continue;
      if (!choices.empty()) choices += ", ";
      choices += by_option ? field.options[i].first : *field.widgets[i].on_state;
    }
    return std::unexpected(
        invalid(fmt::format("{} has no option {} (options: {})", quoted(field.name), quoted(*text), choices)));
  }
  return set_states(doc, field, state);
}

// Maps each item to the export value of an option, works out the option positions, then writes /V
// and /I in one update so that they agree. An empty list or an empty text clears both.
FormResult<> write_choice(cos::Document& doc, const Field& field, const FieldValue& value,
                          scripting::Scripts& scripts) {
  std::vector<std::string> items;
  if (const auto* c = std::get_if<FieldValue::Choice>(&value.value))
    items = c->items;
  else if (const auto* t = std::get_if<FieldValue::Text>(&value.value)) {
    if (!t->text.empty()) items.push_back(t->text);
  } else
    return std::unexpected(wrong_kind(field, value));
  // Only a list box can hold several values; the multi-select flag on a combo box has no effect
  // here.
  const bool multiple = field.kind == FieldKind::List && (field.flags & flag::kMultiSelect);
  if (items.size() > 1 && !multiple)
    return std::unexpected(invalid(fmt::format("{} takes a single value", quoted(field.name))));
  // A combo box with the edit flag takes text that is not among its options. List boxes and other
  // combo boxes do not.
  const bool strict = !(field.kind == FieldKind::Combo && (field.flags & flag::kEdit));
  std::vector<std::string> mapped;
  std::vector<std::int64_t> indices;
  for (const std::string& item : items) {
    // Without options there is nothing to check against, so the item is taken as it is, even in a
    // strict field.
    if (field.options.empty()) {
      mapped.push_back(item);
      continue;
    }
    auto match =
        std::find_if(field.options.begin(), field.options.end(), [&](const auto& o) { return o.first == item; });
    // Export values go before display texts. With the options ("1", "2") and ("2", "3"), the item
    // "2" selects the second one by its export value, and the first one's display text is never
    // looked at.
    if (match == field.options.end())
      match = std::find_if(field.options.begin(), field.options.end(), [&](const auto& o) { return o.second == item; });
    if (match != field.options.end()) {
      mapped.push_back(match->first);
    } else if (strict) {
      std::string shown;
      for (const auto& o : field.options) shown += (shown.empty() ? "" : ", ") + o.second;
      return std::unexpected(
          invalid(fmt::format("{} has no option {} (options: {})", quoted(field.name), quoted(item), shown)));
    } else {
      mapped.push_back(item);
    }
  }
  // Positions count from zero: with the options a, b and c, choosing c gives /V (c) and /I [2].
  // Free text has no position, and where two options share an export value the first one's
  // position is used.
  for (const std::string& m : mapped) {
    const auto at =
        std::find_if(field.options.begin(), field.options.end(), [&](const auto& o) { return o.first == m; });
    if (at != field.options.end()) indices.push_back(at - field.options.begin());
  }
  auto written = stored(doc.update_dict(field.object.num, field.object.gen, [&](cos::Dict& d) {
    if (mapped.empty()) {
      // One value is written as a string and several as an array, also in a list box that allows
      // several.
      d.remove("V");
    } else if (mapped.size() == 1) {
      d.set("V", cos::Object(cos::PdfString::text(mapped.front())));
    } else {
      cos::Array v;
      for (const std::string& m : mapped) v.emplace_back(cos::PdfString::text(m));
      d.set("V", cos::Object(std::move(v)));
    }
    // An old /I must go when no position is known, or it would still point at the previous choice.
    if (indices.empty()) {
      d.remove("I");
    } else {
      cos::Array i;
      for (const std::int64_t n : indices) i.emplace_back(n);
      d.set("I", cos::Object(std::move(i)));
    }
  }));
  if (!written) return written;
  return redraw(doc, field, mapped, scripts);
}

}  // namespace

// The way in for a single value: finds the field by its full name, refuses read-only ones, writes,
// then recalculates. The read-only test is made here and not in write_value, so a direct caller of
// write_value has to decide that itself.
FormResult<> set_value_with(cos::Document& doc, std::string_view name, const FieldValue& value,
                            scripting::Scripts& scripts) {
  const std::vector<Field> listed = fields(doc);
  if (listed.empty()) return std::unexpected(FormError::no_form());
  const auto field = std::find_if(listed.begin(), listed.end(), [&](const Field& f) { return f.name == name; });
  if (field == listed.end()) return std::unexpected(FormError::no_field(std::string(name)));
  if (field->flags & flag::kReadOnly) return std::unexpected(FormError::read_only(field->name));
  if (auto written = write_value(doc, *field, value, scripts); !written) return written;
  // Calculation comes after the write, so that fields that depend on this one work with its new
  // value.
  if (auto calculated = recalculate_with(doc, scripts); !calculated) return std::unexpected(calculated.error());
  return {};
}

// The same path with a script host that stands for having none.
FormResult<> set_value(cos::Document& doc, std::string_view name, const FieldValue& value) {
  scripting::NoScripts none;
  return set_value_with(doc, name, value, none);
}

FormResult<> write_value(cos::Document& doc, const Field& field, const FieldValue& value, scripting::Scripts& scripts) {
  switch (field.kind) {
    case FieldKind::Text: return write_text(doc, field, value, scripts);
    case FieldKind::CheckBox: return write_check(doc, field, value);
    case FieldKind::Radio: return write_radio(doc, field, value);
    case FieldKind::PushButton:
      return std::unexpected(invalid(fmt::format("{} is a button; it has no value", quoted(field.name))));
    case FieldKind::Signature:
      return std::unexpected(invalid(
          fmt::format("{} is a signature field; sign it with Fill & Sign or a digital ID", quoted(field.name))));
    case FieldKind::Combo:
    case FieldKind::List: return write_choice(doc, field, value, scripts);
  }
  return {};
}

// Shared by check boxes and radio groups; no state means Off. /V on the field and /AS on each
// widget must name the same state, so both are written here. With the state "Red", a widget whose
// on-state is "Red" gets /AS /Red and its neighbours get /AS /Off.
FormResult<> set_states(cos::Document& doc, const Field& field, const std::optional<std::string>& state) {
  auto written = stored(doc.update_dict(field.object.num, field.object.gen, [&](cos::Dict& d) {
    d.set("V", cos::Object::name(name_bytes(state.value_or("Off"))));
  }));
  if (!written) return written;
  for (const Widget& widget : field.widgets) {
    std::string shown = state && widget.on_state == state ? *state : std::string("Off");
    const cos::SharedObject current = doc.get(widget.object);
    const cos::Dict* dict = dict_of(current);
    std::optional<cos::Object> ap;
    // /AS only selects among the appearances in /AP, so a widget without /AP gets a set drawn for
    // it first. An existing /AP is kept.
    if (dict && !dict->contains("AP")) {
      const std::string on_name = widget.on_state.value_or(state.value_or("Yes"));
      ap = appearance::check_box_states(doc, widget, field.kind, on_name);
      // A widget that had no on-state shows the state it was just given.
      if (!widget.on_state && state) shown = on_name;
    }
    auto changed = stored(doc.update_dict(widget.object.num, widget.object.gen, [&](cos::Dict& d) {
      if (ap) d.set("AP", std::move(*ap));
      d.set("AS", cos::Object::name(name_bytes(shown)));
    }));
    if (!changed) return changed;
  }
  return {};
}

// Draws the given values on every widget of the field. It doesn't change /V, so a caller has to
// store the value itself, as write_text and write_choice do first.
FormResult<> redraw(cos::Document& doc, const Field& field, const std::vector<std::string>& values,
                    scripting::Scripts& scripts) {
  std::vector<std::string> shown = values;
  bool apply_format = true;
  // A custom format script changes only what is shown. It needs exactly one value, so a cleared
  // combo box skips it, while a cleared text field still runs it with an empty string.
  if (values.size() == 1 && (field.kind == FieldKind::Text || field.kind == FieldKind::Combo) &&
      field.actions.format_script) {
    const scripting::ScriptResult result =
        scripts.run(scripting::FieldEvent::Format, *field.actions.format_script, field, values.front(), fields(doc));
    shown = {result.value};
    // The script's result is already formatted; the drawing step must not apply a format to it
    // again.
    apply_format = false;
  }
  for (const Widget& widget : field.widgets) {
    // A list box scrolls to its first chosen option, so that what was chosen
    // shows; the field keeps the same top index for other viewers.
    if (const auto top = appearance::list_top_index(doc, field, widget, shown)) {
      const auto scroll = [&](cos::Dict& d) { d.set("TI", cos::Object(static_cast<std::int64_t>(*top))); };
      if (auto changed = stored(doc.update_dict(widget.object.num, widget.object.gen, scroll)); !changed)
        return changed;
      // When the field and its only widget are one object, the first update has already set /TI on
      // it.
      if (field.object != widget.object) {
        if (auto changed = stored(doc.update_dict(field.object.num, field.object.gen, scroll)); !changed)
          return changed;
      }
    }
    cos::Object stream = appearance::field_appearance_as(doc, field, widget, shown, apply_format);
    const std::uint32_t num = doc.add(std::move(stream));
    cos::Dict fresh;
    fresh.set("N", cos::Object(cos::ObjRef{num, 0}));
    // Merged before the update begins, because it reads the widget's present /AP from the
    // document.
    cos::Dict merged = merged_appearance(doc, widget.object, fresh);
    auto changed = stored(doc.update_dict(widget.object.num, widget.object.gen, [&](cos::Dict& d) {
      d.set("AP", cos::Object(std::move(merged)));
      // /N is now a single stream with no states to pick from, so a leftover /AS would name a
      // state that isn't there.
      d.remove("AS");
    }));
    if (!changed) return changed;
  }
  return {};
}

// Starts from the widget's present /AP and lays the fresh entries over it. The pressed (/D) and
// rollover (/R) looks show the old value, so they survive only for states that the fresh /N also
// has.
cos::Dict merged_appearance(const cos::Document& doc, cos::ObjRef widget, const cos::Dict& fresh) {
  cos::Dict out;
  const cos::SharedObject object = doc.get(widget);
  if (const cos::Dict* dict = dict_of(object))
    if (const cos::Object* ap = dict->get("AP")) {
      const cos::SharedObject resolved = doc.resolve(*ap);
      if (const cos::Dict* current = dict_of(resolved)) out = *current;
    }
  // Stays unset when /N is not a dictionary of states, in which case the old /D and /R are dropped
  // whole.
  std::optional<std::unordered_set<std::string>> states;
  if (const cos::Object* n = fresh.get("N")) {
    const cos::SharedObject resolved = doc.resolve(*n);
    if (const cos::Dict* d = resolved ? resolved->as_dict() : nullptr) {
      states.emplace();
      for (const auto& [key, value] : *d) states->insert(key);
    }
  }
  for (const std::string_view key : {"D", "R"}) {
    if (fresh.contains(key)) continue;
    const cos::Object* entry = out.get(key);
    if (!entry) continue;
    const cos::SharedObject resolved = doc.resolve(*entry);
    const cos::Dict* current = states ? dict_of(resolved) : nullptr;
    if (!current) {
      out.remove(key);
      continue;
    }
    // With /Yes and /Off in the fresh /N, an old /D holding /On and /Off keeps only /Off. If
    // nothing is left, the entry goes too.
    cos::Dict kept;
    for (const auto& [name, value] : *current)
      if (states->contains(name)) kept.set(name, value);
    if (kept.empty())
      out.remove(key);
    else
      out.set(key, cos::Object(std::move(kept)));
  }
  for (const auto& [key, value] : fresh) out.set(key, value);
  return out;
}

// Wraps a list of texts, such as a field's default, as the value that write_value expects for the
// kind. For a check box any text counts as on, whatever it says, so "off" must be passed as an
// empty list.
FieldValue value_of_texts(FieldKind kind, const std::vector<std::string>& texts) {
  FieldValue value;
  switch (kind) {
    case FieldKind::CheckBox: value.value = FieldValue::Check{!texts.empty()}; break;
    case FieldKind::Radio:
      value.value = FieldValue::Radio{texts.empty() ? std::nullopt : std::optional<std::string>(texts.front())};
      break;
    case FieldKind::Combo:
    case FieldKind::List: value.value = FieldValue::Choice{texts}; break;
    default: value.value = FieldValue::Text{texts.empty() ? std::string() : texts.front()}; break;
  }
  return value;
}

// Without names all fields are reset; with an empty list none is, though calculation still runs.
// Returns how many fields were written, which leaves out buttons, signatures and fields already at
// their default.
FormResult<std::size_t> reset(cos::Document& doc, const std::optional<std::vector<std::string>>& names) {
  const std::vector<Field> listed = fields(doc);
  if (listed.empty()) return std::unexpected(FormError::no_form());
  // The sets hold views into the listing and the caller's names, both of which live until the
  // function ends.
  std::unordered_set<std::string_view> wanted;
  if (names) {
    std::unordered_set<std::string_view> present;
    for (const Field& f : listed) present.insert(f.name);
    // All names are checked before the first write, so one unknown name leaves every field as it
    // was.
    for (const std::string& n : *names) {
      if (!present.contains(n)) return std::unexpected(FormError::no_field(n));
      wanted.insert(n);
    }
  }
  scripting::NoScripts none;
  std::size_t count = 0;
  for (const Field& field : listed) {
    if (names && !wanted.contains(field.name)) continue;
    if (field.value == field.default_value) continue;
    if (field.kind == FieldKind::PushButton || field.kind == FieldKind::Signature) continue;
    const FieldValue value = value_of_texts(field.kind, field.default_value);
    // A radio group that must keep a selection may still have no default. The flag is cleared on a
    // copy, so the group can be emptied here without changing the flag in the document.
    Field loose = field;
    loose.flags &= ~flag::kNoToggleToOff;
    if (auto written = write_value(doc, loose, value, none); !written) return std::unexpected(written.error());
    ++count;
  }
  // Calculated once after the loop, when all defaults are in place, not after each field.
  if (auto calculated = recalculate_with(doc, none); !calculated) return std::unexpected(calculated.error());
  return count;
}

}  // namespace tavrel::forms
