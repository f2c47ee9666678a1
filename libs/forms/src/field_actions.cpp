// A field's actions read from its first widget and written into all of its
// widgets, one action per trigger.
#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "cos/document.h"
#include "forms/actions.h"
#include "forms/field.h"
#include "forms/listing.h"
#include "platform/text.h"
#include "read.h"

namespace tavrel::forms::actions {

using forms::detail::dict_of;

namespace {

// The /AA key of each trigger after mouse up, in trigger order.
constexpr std::array<std::string_view, 6> kAaKeys = {"U", "D", "E", "X", "Fo", "Bl"};

// Finds a field by its full name in a fresh listing. The field is moved out of the local listing,
// so the caller owns it, and an unknown name becomes a no_field error.
FormResult<Field> listed_field(const cos::Document& doc, std::string_view name) {
  Listing listing = fields_with_adopted(doc);
  const auto found =
      std::find_if(listing.fields.begin(), listing.fields.end(), [&](const Field& f) { return f.name == name; });
  if (found == listing.fields.end()) return std::unexpected(FormError::no_field(std::string(name)));
  return std::move(*found);
}

// Returns a copy, never a view into the document: set_field_actions edits it freely and writes it
// back at the end. A missing value, or one that isn't a dictionary, gives an empty dictionary, so
// callers need no separate check.
cos::Dict resolved_dict(const cos::Document& doc, const cos::Object* value) {
  if (!value) return {};
  const cos::SharedObject resolved = doc.resolve(*value);
  const cos::Dict* dict = dict_of(resolved);
  return dict ? *dict : cos::Dict{};
}

// Turns a stored action, direct or referenced, into the model. Nothing is returned only when there
// is no dictionary or no /S name; a known type with a missing or mistyped entry still reads, with
// an empty text or a default in its place.
std::optional<FieldAction> read_action(const cos::Document& doc, const cos::Object& stored,
                                       const std::vector<cos::ObjRef>& pages) {
  const cos::SharedObject resolved = doc.resolve(stored);
  const cos::Dict* action = dict_of(resolved);
  const auto type = action ? action->name("S") : std::nullopt;
  if (!type) return std::nullopt;
  using A = FieldAction;
  const auto entry = [&](std::string_view key) -> cos::SharedObject {
    const cos::Object* value = action->get(key);
    return value ? doc.resolve(*value) : nullptr;
  };
  if (*type == "URI") {
    const cos::SharedObject uri = entry("URI");
    const cos::PdfString* s = uri ? uri->as_string() : nullptr;
    return A{A::Uri{s ? s->to_text() : std::string()}};
  }
  if (*type == "GoTo") {
    const cos::SharedObject d = entry("D");
    const cos::Array* dest = d ? d->as_array() : nullptr;
    // Only an explicit destination whose first item is a reference can name a page. The result is
    // the zero-based position in `pages`, so a reference to the third page gives 2. The rest of
    // the array, such as a zoom, isn't carried.
    const auto target = dest && !dest->empty() ? dest->front().as_ref() : std::nullopt;
    if (target) {
      const auto page = std::find(pages.begin(), pages.end(), *target);
      if (page != pages.end()) return A{A::GoTo{static_cast<std::size_t>(page - pages.begin())}};
    }
    // A named destination or a jump to no page is kept as it is, not lost
    // when the list is written back.
    return A{A::Other{"GoTo"}};
  }
  if (*type == "Hide") {
    A::Hide hide;
    if (const cos::Object* t = action->get("T")) hide.names = texts(doc, *t);
    const cos::SharedObject h = entry("H");
    const auto flag = h ? h->as_bool() : std::nullopt;
    // An absent /H, or one that isn't a boolean, means hide; only an explicit false shows the
    // fields.
    hide.hide = flag.value_or(true);
    return A{std::move(hide)};
  }
  if (*type == "Named") {
    const cos::SharedObject n = entry("N");
    const auto item = n ? n->as_name() : std::nullopt;
    return A{A::Named{item ? menu_item_text(*item) : std::string()}};
  }
  if (*type == "ResetForm") {
    A::ResetForm reset;
    if (const cos::Object* f = action->get("Fields")) reset.names = texts(doc, *f);
    const cos::SharedObject flags = entry("Flags");
    // Only the lowest bit decides: /Flags 3 excludes the named fields, /Flags 2 or no flags resets
    // them.
    reset.exclude = flags && (flags->as_int().value_or(0) & 1);
    return A{std::move(reset)};
  }
  if (*type == "JavaScript") return A{A::JavaScript{script(doc, *resolved).value_or("")}};
  if (*type == "SubmitForm") {
    const cos::SharedObject f = entry("F");
    return A{A::SubmitForm{f ? file_spec_text(doc, *f).value_or("") : std::string()}};
  }
  // Only the type name survives here, which is why set_field_actions never tries to rebuild an
  // `Other`.
  return A{A::Other{platform::utf8_lossy(*type)}};
}

cos::Object text_array(const std::vector<std::string>& names) {
  cos::Array out;
  for (const std::string& n : names) out.emplace_back(cos::PdfString::text(n));
  return cos::Object(std::move(out));
}

// The action dictionary of everything but `Other`.
FormResult<cos::Dict> action_dict(const FieldAction& action, const std::vector<cos::ObjRef>& pages) {
  using A = FieldAction;
  cos::Dict d{{"Type", cos::Object::name("Action")}};
  const auto kind = [&](std::string_view s) { d.set("S", cos::Object::name(s)); };
  if (const auto* js = std::get_if<A::JavaScript>(&action.value)) {
    kind("JavaScript");
    d.set("JS", cos::Object(cos::PdfString::text(js->script)));
  } else if (const auto* uri = std::get_if<A::Uri>(&action.value)) {
    kind("URI");
    d.set("URI", cos::Object::string(uri->address));
  } else if (const auto* reset = std::get_if<A::ResetForm>(&action.value)) {
    kind("ResetForm");
    // Without /Fields a reset covers the whole form, so an empty list is written as no entry
    // rather than as an empty array.
    if (!reset->names.empty()) d.set("Fields", text_array(reset->names));
    if (reset->exclude) d.set("Flags", cos::Object(1));
  } else if (const auto* named = std::get_if<A::Named>(&action.value)) {
    kind("Named");
    d.set("N", cos::Object::name(named->name));
  } else if (const auto* go = std::get_if<A::GoTo>(&action.value)) {
    // Pages count from zero in the model and from one in the message: with 3 pages, index 3 is
    // refused as page 4. This is the only way building an action can fail.
    if (go->page >= pages.size())
      return std::unexpected(FormError::invalid(fmt::format("the document has no page {}", go->page + 1)));
    kind("GoTo");
    d.set("D", cos::Object(cos::Array{cos::Object(pages[go->page]), cos::Object::name("Fit")}));
  } else if (const auto* hide = std::get_if<A::Hide>(&action.value)) {
    kind("Hide");
    d.set("T", text_array(hide->names));
    d.set("H", cos::Object(hide->hide));
  } else if (const auto* submit = std::get_if<A::SubmitForm>(&action.value)) {
    kind("SubmitForm");
    d.set("F", cos::Object(cos::Dict{{"FS", cos::Object::name("URL")}, {"F", cos::Object::string(submit->address)}}));
    d.set("Flags", cos::Object(4));
  }
  // An `Other` matches no branch and would leave here without /S, so callers must filter it out
  // first.
  return d;
}

}  // namespace

// Accepts a lone string or an array of strings. Array items that resolve to something else, such
// as a field dictionary given by reference, are skipped, so the result can be shorter than the
// array.
std::vector<std::string> texts(const cos::Document& doc, const cos::Object& value) {
  const cos::SharedObject resolved = doc.resolve(value);
  if (const cos::PdfString* s = resolved->as_string()) return {s->to_text()};
  std::vector<std::string> out;
  if (const cos::Array* items = resolved->as_array()) {
    for (const cos::Object& item : *items) {
      const cos::SharedObject element = doc.resolve(item);
      if (const cos::PdfString* s = element->as_string()) out.push_back(s->to_text());
    }
  }
  return out;
}

// Reads the first widget alone; the others are taken to carry the same actions, as
// set_field_actions writes them. A field without widgets gives an empty list, not an error, and a
// trigger whose action can't be read is left out.
FormResult<Pairs> field_actions(const cos::Document& doc, std::string_view name) {
  auto field = listed_field(doc, name);
  if (!field) return std::unexpected(field.error());
  Pairs out;
  if (field->widgets.empty()) return out;
  const std::vector<cos::ObjRef> pages = page_refs(doc);
  const cos::SharedObject widget = doc.get(field->widgets.front().object);
  const cos::Dict* found = dict_of(widget);
  const cos::Dict dict = found ? *found : cos::Dict{};
  const cos::Dict aa = resolved_dict(doc, dict.get("AA"));
  for (std::size_t t = 0; t < kAaKeys.size(); ++t) {
    const cos::Object* stored = aa.get(kAaKeys[t]);
    // /A and the /U entry of /AA both stand for index 0, and /A wins when both exist. The writing
    // side keeps to the same precedence.
    if (t == 0)
      if (const cos::Object* a = dict.get("A")) stored = a;
    if (!stored) continue;
    // The cast relies on the Trigger values running in the same order as kAaKeys, from 0.
    if (auto action = read_action(doc, *stored, pages)) out.emplace_back(static_cast<Trigger>(t), std::move(*action));
  }
  return out;
}

// `pairs` is the whole wanted state, not a change: a trigger missing from it loses its action, and
// an empty list clears /A and the six known /AA keys. Other /AA keys stay, because the edit starts
// from a copy. If a trigger is given twice, the first pair counts.
FormResult<> set_field_actions(cos::Document& doc, std::string_view name, const Pairs& pairs) {
  auto field = listed_field(doc, name);
  if (!field) return std::unexpected(field.error());
  const std::vector<cos::ObjRef> pages = page_refs(doc);
  for (const Widget& widget : field->widgets) {
    const cos::SharedObject object = doc.get(widget.object);
    const cos::Dict* found = dict_of(object);
    const cos::Dict dict = found ? *found : cos::Dict{};
    cos::Dict aa = resolved_dict(doc, dict.get("AA"));
    std::optional<cos::Object> a;
    // Kept unresolved, so an /A that is a reference goes back as the same reference.
    if (const cos::Object* current = dict.get("A")) a = *current;
    for (std::size_t t = 0; t < kAaKeys.size(); ++t) {
      const auto pair = std::find_if(pairs.begin(), pairs.end(),
                                     [&](const auto& p) { return static_cast<std::size_t>(p.first) == t; });
      if (pair == pairs.end()) {
        if (t == 0) a.reset();
        aa.remove(kAaKeys[t]);
        continue;
      }
      // An `Other` can't be rebuilt from its type name, so each widget keeps whatever it holds for
      // this trigger.
      if (std::holds_alternative<FieldAction::Other>(pair->second.value)) continue;
      // An action that reads as the one given is kept as it is, with what the
      // model doesn't carry (a /Next chain, fields named by reference).
      const cos::Object* held = t == 0 && a ? &*a : aa.get(kAaKeys[t]);
      // The comparison is made on the model, so a held jump to page 2 with its own zoom equals a
      // given GoTo of index 1 and keeps that zoom. When /A is the one kept, a /U beside it is
      // dropped as the losing duplicate.
      if (held && read_action(doc, *held, pages) == pair->second) {
        if (t == 0 && a) aa.remove("U");
        continue;
      }
      auto built = action_dict(pair->second, pages);
      // A page out of range can never equal a held action, so it fails on the first widget, before
      // any widget dictionary is updated.
      if (!built) return std::unexpected(built.error());
      // Each widget gets its own new action object, referenced with generation 0.
      const cos::ObjRef ref{doc.add(std::move(*built)), 0};
      if (t == 0) {
        a = cos::Object(ref);
        aa.remove("U");
      } else {
        aa.set(kAaKeys[t], cos::Object(ref));
      }
    }
    // Only /A and /AA are replaced; the widget's other entries stay. An /AA that was a reference
    // becomes a direct dictionary here, so another widget sharing the old object isn't changed
    // through it.
    auto written = doc.update_dict(widget.object.num, widget.object.gen, [&](cos::Dict& d) {
      if (a)
        d.set("A", *a);
      else
        d.remove("A");
      if (aa.empty())
        d.remove("AA");
      else
        d.set("AA", cos::Object(aa));
    });
    if (!written) return std::unexpected(FormError::cos(written.error()));
  }
  return {};
}

}  // namespace tavrel::forms::actions
