#include "organize/registries.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <unordered_set>

#include "catalog_store.h"
#include "content/op.h"

namespace tavrel::organize::import {
namespace {

using detail::store_catalog;

struct Catalog {
  cos::ObjRef ref;
  cos::Dict dict;
};

// The trailer's /Root when it names a dictionary (or a stream's dictionary).
std::optional<Catalog> find_catalog(const cos::Document& doc) {
  const auto root = doc.root();
  const cos::SharedObject object = root ? doc.get(*root) : nullptr;
  const cos::Dict* dict = object ? object->dict_of() : nullptr;
  if (!dict) return std::nullopt;
  return Catalog{*root, *dict};
}

// A dictionary held by an entry: a copy of what a reference names (empty
// when that is no dictionary), remembering the reference; a copy of a direct
// dictionary; else an empty one.
struct Held {
  cos::Dict dict;
  std::optional<cos::ObjRef> ref;
};
Held held(const cos::Document& doc, const cos::Object* value) {
  if (!value) return {};
  if (auto ref = value->as_ref()) {
    const cos::SharedObject object = doc.get(*ref);
    const cos::Dict* dict = object ? object->dict_of() : nullptr;
    return {dict ? *dict : cos::Dict(), *ref};
  }
  if (const cos::Dict* dict = value->as_dict()) return {*dict, std::nullopt};
  return {};
}

// The elements of an array, given directly or by reference; else none.
cos::Array items(const cos::Document& doc, const cos::Object* value) {
  const cos::SharedObject array = value ? doc.resolve(*value) : nullptr;
  const cos::Array* list = array ? array->as_array() : nullptr;
  return list ? *list : cos::Array();
}

// A dictionary, given directly or by reference (a stream's too); else none.
const cos::Dict* resolved_dict(const cos::Document& doc, const cos::Object* value, cos::SharedObject& holder) {
  holder = value ? doc.resolve(*value) : nullptr;
  return holder ? holder->dict_of() : nullptr;
}

bool holds(const cos::Array& list, cos::ObjRef ref) {
  return std::find(list.begin(), list.end(), cos::Object(ref)) != list.end();
}

// --- Form fields ---

// Bounds the comparison of two fonts that follows references.
constexpr std::size_t kMaxComparedPairs = 10000;

// Whether two values of one document are the same, references followed
// (each pair of objects compared once, so cycles end); a comparison that
// would exceed the bound counts as different.
bool same_value(const cos::Document& doc, const cos::Object& a, const cos::Object& b) {
  struct Pair {
    cos::SharedObject a_owner, b_owner;
    const cos::Object* a;
    const cos::Object* b;
  };
  std::set<std::pair<cos::ObjRef, cos::ObjRef>> seen;
  std::vector<Pair> pending{{nullptr, nullptr, &a, &b}};
  std::size_t budget = kMaxComparedPairs;
  while (!pending.empty()) {
    if (budget-- == 0) return false;
    Pair p = std::move(pending.back());
    pending.pop_back();
    const auto ra = p.a->as_ref();
    const auto rb = p.b->as_ref();
    if (ra && rb) {
      if (*ra == *rb || !seen.emplace(*ra, *rb).second) continue;
      cos::SharedObject oa = doc.get(*ra), ob = doc.get(*rb);
      if (!oa || !ob) return false;
      pending.push_back({oa, ob, oa.get(), ob.get()});
      continue;
    }
    if (p.a->kind() != p.b->kind()) return false;
    const cos::Dict* da = p.a->dict_of();
    const cos::Dict* db = p.b->dict_of();
    if (const cos::Stream* sa = p.a->as_stream()) {
      if (!(sa->data == p.b->as_stream()->data)) return false;
    }
    if (da) {
      if (da->size() != db->size()) return false;
      for (const auto& [key, value] : *da) {
        const cos::Object* other = db->get(key);
        if (!other) return false;
        pending.push_back({p.a_owner, p.b_owner, &value, other});
      }
    } else if (const cos::Array* xa = p.a->as_array()) {
      const cos::Array& xb = *p.b->as_array();
      if (xa->size() != xb.size()) return false;
      for (std::size_t i = 0; i < xa->size(); ++i) pending.push_back({p.a_owner, p.b_owner, &(*xa)[i], &xb[i]});
    } else if (!(*p.a == *p.b)) {
      return false;
    }
  }
  return true;
}

// A /DA text with the font names of its Tf operators renamed; none when it
// names none of them. The rest of the text stays byte for byte.
std::optional<std::string> renamed_da(std::string_view da, const std::map<std::string, std::string>& renames) {
  content::Parsed parsed = content::parse(da);
  std::string out(da);
  bool changed = false;
  for (auto op = parsed.ops.rbegin(); op != parsed.ops.rend(); ++op) {
    if (op->operator_name != "Tf" || op->operands.size() < 2) continue;
    cos::Object& font = op->operands[op->operands.size() - 2];
    const auto name = font.as_name();
    const auto to = name ? renames.find(std::string(*name)) : renames.end();
    if (to == renames.end()) continue;
    font = cos::Object::name(to->second);
    cos::Buffer bytes;
    content::write_op(*op, bytes);
    if (!bytes.empty() && bytes.back() == '\n') bytes.pop_back();
    out.replace(op->range.start, op->range.end - op->range.start,
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    changed = true;
  }
  if (!changed) return std::nullopt;
  return out;
}

// The text of a field's /T, when it is a string.
std::optional<std::string> field_name(const cos::Document& doc, const cos::Object& field) {
  const cos::SharedObject object = doc.resolve(field);
  const cos::Dict* dict = object ? object->dict_of() : nullptr;
  const cos::Object* t = dict ? dict->get("T") : nullptr;
  const cos::SharedObject value = t ? doc.resolve(*t) : nullptr;
  const cos::PdfString* text = value ? value->as_string() : nullptr;
  if (!text) return std::nullopt;
  return text->to_text();
}

// What the source's form brings: its /DA, the entries of its /DR /Font, and
// whether its stored appearances are to be made afresh (/NeedAppearances).
struct SourceForm {
  std::optional<cos::Object> da;
  cos::Dict fonts;
  bool need_appearances = false;
};
SourceForm source_form(const cos::Document& source) {
  SourceForm form;
  const auto catalog = find_catalog(source);
  if (!catalog) return form;
  cos::SharedObject acroform_holder, dr_holder, fonts_holder;
  const cos::Dict* acroform = resolved_dict(source, catalog->dict.get("AcroForm"), acroform_holder);
  if (!acroform) return form;
  if (const cos::Object* da = acroform->get("DA")) {
    const cos::SharedObject value = source.resolve(*da);
    if (value && value->as_string()) form.da = *value;
  }
  const cos::Dict* dr = resolved_dict(source, acroform->get("DR"), dr_holder);
  const cos::Dict* fonts = dr ? resolved_dict(source, dr->get("Font"), fonts_holder) : nullptr;
  if (fonts) form.fonts = *fonts;
  if (const cos::Object* need = acroform->get("NeedAppearances")) {
    const cos::SharedObject value = source.resolve(*need);
    form.need_appearances = value && value->as_bool() == true;
  }
  return form;
}

// Adds the source's form fonts to the form's /DR /Font; the names that had
// to change, old to new.
std::map<std::string, std::string> merge_fonts(cos::Document& target, Copier& copier, const cos::Dict& incoming,
                                               cos::Dict& form) {
  std::map<std::string, std::string> renames;
  if (incoming.empty()) return renames;
  cos::SharedObject dr_holder, fonts_holder;
  const cos::Dict* dr_found = resolved_dict(target, form.get("DR"), dr_holder);
  cos::Dict dr = dr_found ? *dr_found : cos::Dict();
  const cos::Dict* fonts_found = resolved_dict(target, dr.get("Font"), fonts_holder);
  cos::Dict fonts = fonts_found ? *fonts_found : cos::Dict();

  bool added = false;
  for (const auto& [name, value] : incoming) {
    cos::Object copy = copier.copy_value(target, value);
    const cos::Object* held = fonts.get(name);
    if (held && same_value(target, *held, copy)) continue;
    if (held) {
      // The same font under another name (from an earlier import) serves;
      // else the first free "name_2", "name_3", ….
      const auto same = std::find_if(fonts.begin(), fonts.end(), [&](const cos::Dict::Entry& font) {
        return font.first.starts_with(name + "_") && same_value(target, font.second, copy);
      });
      std::string fresh = same != fonts.end() ? same->first : name;
      for (int n = 2; same == fonts.end() && (fonts.contains(fresh) || incoming.contains(fresh)); ++n)
        fresh = fmt::format("{}_{}", name, n);
      renames.emplace(name, fresh);
      if (same != fonts.end()) continue;
      fonts.set(fresh, std::move(copy));
    } else {
      fonts.set(name, std::move(copy));
    }
    added = true;
  }
  if (added) {
    dr.set("Font", cos::Object(std::move(fonts)));
    form.set("DR", cos::Object(std::move(dr)));
  }
  return renames;
}

// Rewrites the /DA of every field and widget under the given root fields.
void rename_fonts_below(cos::Document& target, std::span<const cos::ObjRef> roots,
                        const std::map<std::string, std::string>& renames) {
  std::unordered_set<cos::ObjRef> seen;
  std::vector<cos::ObjRef> pending(roots.rbegin(), roots.rend());
  while (!pending.empty()) {
    const cos::ObjRef ref = pending.back();
    pending.pop_back();
    if (!seen.insert(ref).second) continue;
    const cos::SharedObject object = target.get(ref);
    const cos::Dict* dict = object ? object->dict_of() : nullptr;
    if (!dict) continue;
    const cos::Object* da = dict->get("DA");
    const cos::PdfString* text = da ? da->as_string() : nullptr;
    if (auto renamed = text ? renamed_da(text->bytes, renames) : std::nullopt) {
      (void)target.update_dict(ref.num, ref.gen, [&](cos::Dict& d) {
        d.set("DA", cos::Object(cos::PdfString(std::move(*renamed), text->hex)));
      });
    }
    const cos::Array kids = items(target, dict->get("Kids"));
    for (auto kid = kids.rbegin(); kid != kids.rend(); ++kid)
      if (auto r = kid->as_ref()) pending.push_back(*r);
  }
}

// The name, or the first of `pattern` with the name and 2, 3, … that is not
// used yet; the result counts as used from now on.
std::string unique_name(const std::string& name, std::string_view pattern, std::set<std::string>& used) {
  std::string candidate = name;
  for (std::size_t n = 2; used.contains(candidate); ++n) candidate = fmt::format(fmt::runtime(pattern), name, n);
  used.insert(candidate);
  return candidate;
}

}  // namespace

OrganizeResult<> register_fields(cos::Document& target, Copier& copier) {
  if (copier.fields.empty()) return {};
  const auto catalog = find_catalog(target);
  if (!catalog) return std::unexpected(OrganizeError::no_page_tree());
  Held form = held(target, catalog->dict.get("AcroForm"));
  cos::Array list = items(target, form.dict.get("Fields"));

  std::set<std::string> taken;
  for (const cos::Object& field : list)
    if (auto name = field_name(target, field)) taken.insert(*name);
  std::vector<cos::ObjRef> added;
  for (cos::ObjRef field : copier.fields) {
    if (holds(list, field)) continue;
    list.emplace_back(field);
    added.push_back(field);
  }

  const SourceForm source = source_form(copier.source());
  const auto renames = merge_fonts(target, copier, source.fonts, form.dict);
  // The copied widgets' appearances are as stale here as they were there.
  if (source.need_appearances) form.dict.set("NeedAppearances", cos::Object(true));
  for (cos::ObjRef field : added) {
    std::optional<std::string> name = field_name(target, cos::Object(field));
    std::string fresh = name ? unique_name(*name, "{}#{}", taken) : std::string();
    const bool rename = name && fresh != *name;
    const cos::SharedObject object = target.get(field);
    const cos::Dict* dict = object ? object->dict_of() : nullptr;
    const bool carry_da = source.da && dict && !dict->contains("DA");
    if (!rename && !carry_da) continue;
    (void)target.update_dict(field.num, field.gen, [&](cos::Dict& d) {
      if (rename) d.set("T", cos::Object(cos::PdfString::text(fresh)));
      if (carry_da) d.set("DA", *source.da);
    });
  }
  if (!renames.empty()) rename_fonts_below(target, added, renames);

  form.dict.set("Fields", cos::Object(std::move(list)));
  if (form.ref) {
    target.set(form.ref->num, form.ref->gen, cos::Object(std::move(form.dict)));
    return {};
  }
  const cos::ObjRef made{target.add(std::move(form.dict)), 0};
  return store_catalog(target, catalog->ref, [&](cos::Dict& d) { d.set("AcroForm", cos::Object(made)); });
}

OrganizeResult<> register_layers(cos::Document& target, const cos::Document& source,
                                 std::span<const std::pair<cos::ObjRef, cos::ObjRef>> layers) {
  if (layers.empty()) return {};
  // The source's default configuration: what it hides.
  cos::Array source_off, source_on;
  bool base_off = false;
  if (const auto source_catalog = find_catalog(source)) {
    cos::SharedObject properties_holder, config_holder;
    const cos::Dict* properties = resolved_dict(source, source_catalog->dict.get("OCProperties"), properties_holder);
    const cos::Dict* config = properties ? resolved_dict(source, properties->get("D"), config_holder) : nullptr;
    if (config) {
      source_off = items(source, config->get("OFF"));
      source_on = items(source, config->get("ON"));
      const cos::Object* base = config->get("BaseState");
      const cos::SharedObject base_value = base ? source.resolve(*base) : nullptr;
      base_off = base_value && base_value->is_name("OFF");
    }
  }

  const auto catalog = find_catalog(target);
  if (!catalog) return std::unexpected(OrganizeError::no_page_tree());
  Held properties = held(target, catalog->dict.get("OCProperties"));
  cos::Array ocgs = items(target, properties.dict.get("OCGs"));
  cos::SharedObject config_holder;
  const cos::Dict* config_found = resolved_dict(target, properties.dict.get("D"), config_holder);
  cos::Dict config = config_found ? *config_found : cos::Dict();
  cos::Array on = items(target, config.get("ON"));
  cos::Array off = items(target, config.get("OFF"));
  cos::Array order = items(target, config.get("Order"));

  for (const auto& [from, to] : layers) {
    if (holds(ocgs, to)) continue;
    ocgs.emplace_back(to);
    order.emplace_back(to);
    const bool hidden = holds(source_off, from) || (base_off && !holds(source_on, from));
    (hidden ? off : on).emplace_back(to);
  }
  properties.dict.set("OCGs", cos::Object(std::move(ocgs)));
  config.set("ON", cos::Object(std::move(on)));
  config.set("OFF", cos::Object(std::move(off)));
  config.set("Order", cos::Object(std::move(order)));
  properties.dict.set("D", cos::Object(std::move(config)));

  if (properties.ref) {
    target.set(properties.ref->num, properties.ref->gen, cos::Object(std::move(properties.dict)));
    return {};
  }
  return store_catalog(target, catalog->ref,
                       [&](cos::Dict& d) { d.set("OCProperties", cos::Object(std::move(properties.dict))); });
}

void collect_attachments(cos::Document& target, const cos::Document& source, std::vector<NameTreeEntry>& out) {
  const auto catalog = find_catalog(source);
  if (!catalog) return;
  cos::SharedObject names_holder;
  const cos::Dict* names = resolved_dict(source, catalog->dict.get("Names"), names_holder);
  const cos::Object* tree = names ? names->get("EmbeddedFiles") : nullptr;
  if (!tree) return;
  std::vector<NameTreeEntry> entries;
  name_tree_entries(source, *tree, 0, entries);
  Copier copier(source);
  for (auto& [key, value] : entries) out.emplace_back(std::move(key), copier.copy_value(target, value));
}

OrganizeResult<> set_attachments(cos::Document& target, std::vector<NameTreeEntry> entries) {
  if (entries.empty()) return {};
  std::set<std::string> used;
  for (auto& entry : entries) entry.first = unique_name(entry.first, "{} ({})", used);
  std::stable_sort(entries.begin(), entries.end(), [](const NameTreeEntry& a, const NameTreeEntry& b) {
    return std::lexicographical_compare(
        a.first.begin(), a.first.end(), b.first.begin(), b.first.end(),
        [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
  });
  cos::Array pairs;
  pairs.reserve(entries.size() * 2);
  for (auto& [name, value] : entries) {
    pairs.emplace_back(cos::PdfString(std::move(name), false));
    pairs.push_back(std::move(value));
  }
  // The catalog is checked first, so that a refusal changes nothing.
  const auto root = target.root();
  if (!root) return std::unexpected(OrganizeError::no_page_tree());
  const cos::SharedObject catalog = target.get(*root);
  const cos::Dict* dict = catalog ? catalog->dict_of() : nullptr;
  if (!dict) return std::unexpected(OrganizeError::from_cos(cos::CosError::not_dictionary(*root)));
  const cos::ObjRef tree{target.add(cos::Dict{{"Names", cos::Object(std::move(pairs))}}), 0};

  // A /Names dictionary held by reference is changed where it is, so that
  // its other trees stay; anything else that is no dictionary is replaced.
  Held names = held(target, dict->get("Names"));
  names.dict.set("EmbeddedFiles", cos::Object(tree));
  const cos::SharedObject names_object = names.ref ? target.get(*names.ref) : nullptr;
  if (names_object && names_object->dict_of()) {
    target.set(names.ref->num, names.ref->gen, cos::Object(std::move(names.dict)));
    return {};
  }
  return store_catalog(target, *root, [&](cos::Dict& d) { d.set("Names", cos::Object(std::move(names.dict))); });
}

}  // namespace tavrel::organize::import
