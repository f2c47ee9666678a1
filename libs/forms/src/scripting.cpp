// The script seam: writing what scripts changed, the commit check of a typed
// value, and the field and document scripts kept in the file.
#include "forms/scripting.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "cos/document.h"
#include "forms/listing.h"
#include "forms/value.h"
#include "platform/text.h"
#include "read.h"

namespace tavrel::forms::scripting {

using detail::dict_of;

namespace {

// Carries what scripts changed into the document, and stores or removes the scripts of fields and
// of the document. A typed value passes through accept, which runs the keystroke script and then
// the validate script and sends the field changes each one asks for to apply_changes. That
// function writes values with the field's actions cleared, so that one script's result does not
// set off another; apply_script_changes recalculates once afterwards. The setters share a pattern:
// copy a dictionary out, edit the copy and store it back with update_dict, while the calculation
// order goes through update_form.
FormResult<> stored(const cos::CosResult<void>& written) {
  if (!written) return std::unexpected(FormError::cos(written.error()));
  return {};
}

// A copy of the dictionary a value resolves to (a stream's dictionary
// counts); empty for anything else.
cos::Dict dict_copy(const cos::Document& doc, const cos::Object* value) {
  if (!value) return {};
  const cos::SharedObject resolved = doc.resolve(*value);
  const cos::Dict* d = dict_of(resolved);
  return d ? *d : cos::Dict{};
}

// A copy of the array a value resolves to; empty for anything else.
cos::Array array_copy(const cos::Document& doc, const cos::Object* value) {
  if (!value) return {};
  const cos::SharedObject resolved = doc.resolve(*value);
  const cos::Array* a = resolved->as_array();
  return a ? *a : cos::Array{};
}

// A new JavaScript action object holding the script.
cos::ObjRef add_action(cos::Document& doc, std::string_view script) {
  cos::Dict action;
  action.set("S", cos::Object::name("JavaScript"));
  action.set("JS", cos::Object(cos::PdfString::text(script)));
  return cos::ObjRef{doc.add(std::move(action)), 0};
}

// Changes the catalog's /AcroForm where it is (made, with empty /Fields,
// when there is none).
FormResult<> update_form(cos::Document& doc, const std::function<void(cos::Dict&)>& change) {
  const std::optional<cos::ObjRef> root = doc.root();
  if (!root) return std::unexpected(FormError::no_form());
  const cos::SharedObject catalog = doc.get(*root);
  const cos::Dict* dict = dict_of(catalog);
  // A form held by reference is changed in its own object, so whatever else refers to it sees the
  // change and the catalog is left alone.
  if (dict)
    if (const auto ref = dict->reference("AcroForm"); ref && dict_of(doc.get(*ref)))
      return stored(doc.update_dict(ref->num, ref->gen, change));
  return stored(doc.update_dict(root->num, root->gen, [&](cos::Dict& d) {
    cos::Dict form;
    // Reached for a direct form, and also for a reference that leads to no dictionary; dict_copy
    // then gives an empty one and the form starts afresh.
    if (const cos::Object* direct = d.get("AcroForm")) form = dict_copy(doc, direct);
    if (!form.contains("Fields")) form.set("Fields", cos::Object(cos::Array{}));
    change(form);
    d.set("AcroForm", cos::Object(std::move(form)));
  }));
}

}  // namespace

// Applies the changes in order and stops at the first error, keeping what was already written.
// Names that are not in the form are passed over. The field named by own keeps its value, because
// accept hands that value back to its caller; its flags and display can still change here.
FormResult<> apply_changes(cos::Document& doc, const std::vector<FieldChange>& changes, std::string_view own) {
  NoScripts none;
  // Listed once: a change writes its own field only, so the listing stays
  // true for the others; a field changed twice is listed again.
  std::vector<Field> listed = fields(doc);
  std::unordered_map<std::string, std::size_t> by_name;
  const auto index = [&] {
    by_name.clear();
    // try_emplace keeps the first of several fields with one name, the same one a search from the
    // front would find.
    for (std::size_t i = 0; i < listed.size(); ++i) by_name.try_emplace(listed[i].name, i);
  };
  index();
  std::unordered_set<std::string> changed;
  for (const FieldChange& change : changes) {
    // A failed insert means this field was already changed and its listed record is stale. For
    // changes to A, B, A, B the form is listed again at the second A; that listing already holds
    // B's first change, so the second B needs no other.
    if (!changed.insert(change.name).second) {
      listed = fields(doc);
      index();
      changed = {change.name};
    }
    const auto at = by_name.find(change.name);
    if (at == by_name.end()) continue;
    Field field = listed[at->second];
    // A value aimed at a push button or a signature voids the whole entry, its flags and display
    // included.
    if (change.value && (field.kind == FieldKind::PushButton || field.kind == FieldKind::Signature)) continue;
    if (change.value && field.name != own && *change.value != field.value) {
      // The value is written through a copy stripped of its actions and of the no-toggle-to-off
      // bit, so that a script can switch a radio group off. The flags further down start from
      // field, which still has the bit.
      Field bare = field;
      bare.actions = af::Actions{};
      bare.flags &= ~flag::kNoToggleToOff;
      if (auto written = write_value(doc, bare, value_of_texts(field.kind, *change.value), none); !written)
        return written;
    }
    std::uint32_t flags = field.flags;
    if (change.read_only) flags = *change.read_only ? (flags | flag::kReadOnly) : (flags & ~flag::kReadOnly);
    if (change.required) flags = *change.required ? (flags | flag::kRequired) : (flags & ~flag::kRequired);
    // /Ff is written only when a bit really changes, which spares the document an update for a
    // request that repeats the present state.
    if (flags != field.flags) {
      auto written = stored(doc.update_dict(field.object.num, field.object.gen,
                                            [&](cos::Dict& d) { d.set("Ff", cos::Object::integer(flags)); }));
      if (!written) return written;
    }
    if (!change.display) continue;
    for (const Widget& widget : field.widgets) {
      const cos::SharedObject object = doc.get(widget.object);
      const cos::Dict* dict = dict_of(object);
      if (!dict) return std::unexpected(FormError::cos(cos::CosError::not_dictionary(widget.object)));
      std::int64_t f = 0;
      if (const cos::Object* stored_flags = dict->get("F")) {
        const cos::SharedObject value = doc.resolve(*stored_flags);
        // A whole number stored as a real is accepted, so 4.0 counts as 4, while 4.5 leaves the
        // flags at 0.
        if (auto i = value->as_int())
          f = *i;
        else if (auto r = value->as_f64(); r && *r == static_cast<double>(static_cast<std::int64_t>(*r)))
          f = static_cast<std::int64_t>(*r);
      }
      // Clears hidden (2), print (4) and no-view (32) and keeps the other bits, then sets what the
      // display asks for. Flags of 132, which are 128 and 4, become 134 for display 1, 128 for 2,
      // 164 for 3 and stay 132 for anything else.
      std::int64_t next = f & ~std::int64_t{2 | 4 | 32};
      switch (*change.display) {
        case 1: next |= 6; break;
        case 2: break;
        case 3: next |= 36; break;
        default: next |= 4; break;
      }
      if (next == f) continue;
      auto written = stored(doc.update_dict(widget.object.num, widget.object.gen,
                                            [&](cos::Dict& d) { d.set("F", cos::Object::integer(next)); }));
      if (!written) return written;
    }
  }
  return {};
}

// Passes no own field, so the values of named fields are all open to change. The calculation runs
// after the last change and so works from the final values.
FormResult<> apply_script_changes(cos::Document& doc, const std::vector<FieldChange>& changes, Scripts& scripts) {
  if (auto applied = apply_changes(doc, changes, {}); !applied) return applied;
  if (auto calculated = recalculate_with(doc, scripts); !calculated) return std::unexpected(calculated.error());
  return {};
}

// Returns the text that is to be stored and does not store it. Each script gets the text the one
// before it left: if the keystroke script turns 12 into 12.00, the validate script sees 12.00. The
// form is listed anew for each step, so the second script also sees the fields the first one
// changed.
FormResult<std::string> accept(cos::Document& doc, const Field& field, std::string_view value, Scripts& scripts) {
  struct Step {
    const std::optional<std::string>* script;
    FieldEvent event;
    std::string_view fallback;
  };
  // The order matters: keystroke may rewrite the text, and validate must judge the rewritten one.
  // The fallback text is used when a script refuses without a message of its own.
  const Step steps[] = {
      {&field.actions.keystroke_script, FieldEvent::Keystroke,
       "The value entered does not match the format of the field"},
      {&field.actions.validate_script, FieldEvent::Validate, "The value entered is not valid for the field"},
  };
  std::string current(value);
  for (const Step& step : steps) {
    if (!*step.script) continue;
    ScriptResult result = scripts.run(step.event, **step.script, field, current, fields(doc));
    // Applied before the verdict is looked at, so changes to other fields stay even when the value
    // is refused.
    if (auto applied = apply_changes(doc, result.changes, field.name); !applied)
      return std::unexpected(applied.error());
    if (!result.accepted)
      return std::unexpected(
          FormError::invalid(result.message ? *result.message : fmt::format("{} [ {} ]", step.fallback, field.name)));
    current = std::move(result.value);
  }
  return current;
}

// Sets one script of a field, or removes it when none is given. An unknown trigger is refused
// before anything is written.
FormResult<> set_field_script(cos::Document& doc, std::string_view name, std::string_view trigger,
                              const std::optional<std::string>& script) {
  const std::vector<Field> listed = fields(doc);
  const auto at = std::find_if(listed.begin(), listed.end(), [&](const Field& f) { return f.name == name; });
  if (at == listed.end()) return std::unexpected(FormError::no_field(std::string(name)));
  const Field& field = *at;
  // Stays empty for mouse_up alone, which marks the one trigger that is stored in the widgets and
  // not under the field's /AA.
  std::string_view key;
  if (trigger == "keystroke")
    key = "K";
  else if (trigger == "format")
    key = "F";
  else if (trigger == "validate")
    key = "V";
  else if (trigger == "calculate")
    key = "C";
  else if (trigger != "mouse_up")
    return std::unexpected(FormError::invalid(fmt::format(
        "unknown field event {} (keystroke, format, validate, calculate, mouse_up)", platform::quoted(trigger))));
  // Each widget gets an action object of its own. Removing takes /A away whatever kind of action
  // it held.
  if (key.empty()) {
    for (const Widget& widget : field.widgets) {
      std::optional<cos::ObjRef> action;
      if (script) action = add_action(doc, *script);
      auto written = stored(doc.update_dict(widget.object.num, widget.object.gen, [&](cos::Dict& d) {
        if (action)
          d.set("A", cos::Object(*action));
        else
          d.remove("A");
      }));
      if (!written) return written;
    }
    return {};
  }
  const cos::SharedObject object = doc.get(field.object);
  const cos::Dict* dict = dict_of(object);
  if (!dict) return std::unexpected(FormError::cos(cos::CosError::not_dictionary(field.object)));
  // The copy is written back as a direct dictionary, so an /AA shared by reference with another
  // field keeps its old contents for that field.
  cos::Dict aa = dict_copy(doc, dict->get("AA"));
  if (script)
    aa.set(key, cos::Object(add_action(doc, *script)));
  else
    aa.remove(key);
  auto written = stored(doc.update_dict(field.object.num, field.object.gen, [&](cos::Dict& d) {
    if (aa.empty())
      d.remove("AA");
    else
      d.set("AA", cos::Object(std::move(aa)));
  }));
  // Only a calculate script has a place in the calculation order, so the other triggers end here.
  if (!written || key != "C") return written;
  return update_form(doc, [&](cos::Dict& d) {
    cos::Array order = array_copy(doc, d.get("CO"));
    // Taking out each mention of the field first avoids a double entry. Setting a script on field
    // 5 turns an order of 5 7 9 into 7 9 5; removing the script leaves 7 9.
    std::erase_if(order, [&](const cos::Object& o) { return o.as_ref() == field.object; });
    if (script) order.emplace_back(field.object);
    if (order.empty())
      d.remove("CO");
    else
      d.set("CO", cos::Object(std::move(order)));
  });
}

// Collects name and script from the tree under the catalog's /Names /JavaScript. A missing step on
// the way gives an empty list, and a pair whose key is no string or whose value yields no script
// is left out.
std::vector<std::pair<std::string, std::string>> document_scripts_named(const cos::Document& doc) {
  std::vector<std::pair<std::string, std::string>> out;
  const std::optional<cos::ObjRef> root = doc.root();
  if (!root) return out;
  const cos::SharedObject catalog = doc.get(*root);
  const cos::Dict* dict = dict_of(catalog);
  const cos::Object* names = dict ? dict->get("Names") : nullptr;
  const cos::SharedObject names_value = names ? doc.resolve(*names) : nullptr;
  const cos::Dict* names_dict = dict_of(names_value);
  const cos::Object* js = names_dict ? names_dict->get("JavaScript") : nullptr;
  if (!js) return out;
  // Last in, first out; only the top (budget left) entries can still be
  // visited, so the ones below them are dropped as the stack grows.
  std::deque<cos::SharedObject> stack{doc.resolve(*js)};
  std::size_t visited = 0;
  // The visit limit ends the walk even when kids refer back to their own parents.
  while (!stack.empty() && visited < kMaxNameTreeNodes) {
    const cos::SharedObject node = std::move(stack.back());
    stack.pop_back();
    ++visited;
    const cos::Dict* d = dict_of(node);
    if (!d) continue;
    for (const cos::Object& kid : array_copy(doc, d->get("Kids"))) {
      stack.push_back(doc.resolve(kid));
      // With a limit of 10 and 8 nodes visited, two more can be taken, so at most two are held and
      // the oldest is dropped from the front. A node with a huge /Kids array therefore cannot fill
      // the memory with entries that would not be reached.
      if (stack.size() > kMaxNameTreeNodes - visited) stack.pop_front();
    }
    const cos::Object* pairs = d->get("Names");
    const cos::SharedObject pairs_value = pairs ? doc.resolve(*pairs) : nullptr;
    const cos::Array* items = pairs_value ? pairs_value->as_array() : nullptr;
    if (!items) continue;
    // Keys and values alternate; the bound on i + 1 ignores a last key that has no value.
    for (std::size_t i = 0; i + 1 < items->size(); i += 2) {
      const cos::SharedObject key = doc.resolve((*items)[i]);
      const cos::PdfString* s = key->as_string();
      if (!s) continue;
      auto text = script(doc, (*items)[i + 1]);
      if (!text) continue;
      out.emplace_back(s->to_text(), std::move(*text));
    }
  }
  // Orders by name and then by script text, so the result does not depend on the order in which
  // the stack visited the nodes.
  std::stable_sort(out.begin(), out.end());
  return out;
}

// The scripts in the order of their names, with the names dropped.
std::vector<std::string> document_scripts(const cos::Document& doc) {
  std::vector<std::string> out;
  for (auto& [name, text] : document_scripts_named(doc)) out.push_back(std::move(text));
  return out;
}

// Replaces, adds or, when no script is given, removes one named script. The catalog is written
// once at the end, and the other entries of /Names are carried over in the copy.
FormResult<> set_document_script(cos::Document& doc, std::string_view name, const std::optional<std::string>& script) {
  const std::optional<cos::ObjRef> root = doc.root();
  if (!root) return std::unexpected(FormError::no_form());
  const cos::SharedObject catalog = doc.get(*root);
  const cos::Dict* dict = dict_of(catalog);
  cos::Dict names = dict_copy(doc, dict ? dict->get("Names") : nullptr);
  const cos::Dict tree = dict_copy(doc, names.get("JavaScript"));
  // The code below rebuilds a single flat node, which would lose the scripts held in kids, so such
  // a tree is refused before any write.
  if (tree.contains("Kids"))
    return std::unexpected(
        FormError::invalid("the document's JavaScript name tree has kids; edit it with a full editor"));
  const auto key_text = [&](const cos::Object& key) {
    const cos::SharedObject resolved = doc.resolve(key);
    const cos::PdfString* s = resolved->as_string();
    return s ? std::optional<std::string>(s->to_text()) : std::nullopt;
  };
  std::vector<std::pair<cos::Object, cos::Object>> pairs;
  const cos::Array items = array_copy(doc, tree.get("Names"));
  for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
    // Drops each pair of this name, duplicates too, so that at most one remains after the new one
    // is added. A key that is not a string has no text and never matches.
    if (key_text(items[i]) == std::optional<std::string>(std::string(name))) continue;
    pairs.emplace_back(items[i], items[i + 1]);
  }
  if (script) pairs.emplace_back(cos::Object(cos::PdfString::text(name)), cos::Object(add_action(doc, *script)));
  // Readers search a name tree by its order, so the pairs are sorted by their decoded key. The
  // index carried along finds the pair again; keys without text sort as empty, and equal keys keep
  // their order.
  std::vector<std::pair<std::string, std::size_t>> keys;
  for (std::size_t i = 0; i < pairs.size(); ++i) keys.emplace_back(key_text(pairs[i].first).value_or(""), i);
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  cos::Array flat;
  for (const auto& [key, i] : keys) {
    // Key and value are laid down side by side, so pairs B b and A a end up as A a B b.
    flat.push_back(pairs[i].first);
    flat.push_back(pairs[i].second);
  }
  cos::Dict fresh_tree;
  fresh_tree.set("Names", cos::Object(std::move(flat)));
  names.set("JavaScript", cos::Object(std::move(fresh_tree)));
  return stored(
      doc.update_dict(root->num, root->gen, [&](cos::Dict& d) { d.set("Names", cos::Object(std::move(names))); }));
}

}  // namespace tavrel::forms::scripting
