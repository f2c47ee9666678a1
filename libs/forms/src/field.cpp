// The field walk: one node of the AcroForm field tree and everything below it
// flattened into terminal fields, and the readers it uses.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>

#include "cos/document.h"
#include "forms/field.h"
#include "forms/listing.h"
#include "platform/text.h"
#include "read.h"

namespace tavrel::forms {

using detail::dict_of;
using detail::text_of;

namespace {

// Stands in when neither a field nor its ancestors give a /DA: the font Helv at size 0, which PDF
// takes as automatic size, in black.
constexpr std::string_view kDefaultDa = "/Helv 0 Tf 0 g";

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Valid only for a character that passed is_hex_digit. Setting bit 0x20 folds upper case onto
// lower: 'B' becomes 'b' and gives 1 + 10 = 11.
int hex_value(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// An integer, or a finite real without a fraction (saturated).
std::optional<std::int64_t> whole(const cos::SharedObject& value) { return value ? value->as_int() : std::nullopt; }

// The type alone does not settle the kind of a choice or button field, the flags do. For a button
// the push button bit is tested first and wins over the radio bit. A missing or unknown type gives
// nothing, and walk_node then lists no field for the node.
std::optional<FieldKind> kind_of(const std::optional<std::string>& type, std::uint32_t flags) {
  if (!type) return std::nullopt;
  if (*type == "Tx") return FieldKind::Text;
  if (*type == "Ch") return flags & flag::kCombo ? FieldKind::Combo : FieldKind::List;
  if (*type == "Sig") return FieldKind::Signature;
  if (*type == "Btn") {
    if (flags & flag::kPushButton) return FieldKind::PushButton;
    return flags & flag::kRadio ? FieldKind::Radio : FieldKind::CheckBox;
  }
  return std::nullopt;
}

// Applies a node's own keys to what it inherits; `text` counts what is taken.
void apply_own_keys(const cos::Document& doc, const cos::Dict& dict, Inherited& own, std::uint64_t& text) {
  // Partial names are joined from the root down: a parent "a" and an own /T of "b" give "a.b". A
  // node without a readable /T keeps its parent's name. The whole joined name is counted, not just
  // the new part, so long names in deep trees use up the listing's text budget as well.
  if (const cos::Object* t = dict.get("T")) {
    if (auto partial = text_of(*doc.resolve(*t))) {
      own.name = own.name.empty() ? std::move(*partial) : own.name + "." + *partial;
      text += own.name.size();
    }
  }
  if (auto type = dict.name("FT")) own.type_name = std::string(*type);
  if (const cos::Object* ff = dict.get("Ff")) {
    const auto v = whole(doc.resolve(*ff));
    // A value that is negative, too large for 32 bits or not whole leaves the inherited flags in
    // force.
    if (v && *v >= 0 && *v <= std::numeric_limits<std::uint32_t>::max()) own.flags = static_cast<std::uint32_t>(*v);
  }
  // The value is kept as written, perhaps still a reference. It is resolved and decoded once a
  // terminal field is built, so values that are overridden further down cost no decoding.
  if (const cos::Object* v = dict.get("V")) own.value = std::make_shared<const cos::Object>(*v);
  if (const cos::Object* dv = dict.get("DV")) own.default_value = std::make_shared<const cos::Object>(*dv);
  if (const cos::Object* da = dict.get("DA")) {
    if (auto t = text_of(*doc.resolve(*da))) own.da = std::move(*t);
  }
  if (const cos::Object* q = dict.get("Q")) {
    if (auto v = whole(doc.resolve(*q))) own.alignment = *v;
  }
  if (const cos::Object* max = dict.get("MaxLen")) {
    if (auto v = whole(doc.resolve(*max))) {
      // A negative length lifts an inherited limit, whereas an unreadable one leaves it in place.
      if (*v >= 0)
        own.max_length = static_cast<std::uint64_t>(*v);
      else
        own.max_length.reset();
    }
  }
}

// The scripts of an /AA dictionary, recognised where they can be.
af::Actions read_actions(const cos::Document& doc, const cos::Dict& aa, std::uint64_t bound) {
  af::Actions actions;
  // An action with no readable script, or one of white space only, counts as absent and so does
  // not show up among the unparsed ones.
  const auto script_of = [&](std::string_view key) -> std::optional<std::string> {
    const cos::Object* action = aa.get(key);
    if (!action) return std::nullopt;
    auto text = detail::script_within(doc, *action, bound);
    if (!text || platform::trim_white_space(*text).empty()) return std::nullopt;
    return text;
  };
  if (auto text = script_of("F")) {
    if (auto format = af::parse_format(*text)) {
      actions.format = std::move(*format);
    } else {
      actions.format_script = std::move(*text);
      actions.unparsed.push_back("format");
    }
  }
  // The keystroke script is looked at only while no format is known. Of the formats it can be
  // recognised as, only a mask is taken over; a script that is not recognised at all is kept as
  // text and noted as unparsed.
  if (std::holds_alternative<af::Format::None>(actions.format.value)) {
    if (auto text = script_of("K")) {
      if (auto format = af::parse_format(*text)) {
        if (std::holds_alternative<af::Format::Mask>(format->value)) actions.format = std::move(*format);
      } else {
        actions.keystroke_script = std::move(*text);
        actions.unparsed.push_back("keystroke");
      }
    }
  }
  if (auto text = script_of("V")) {
    if (auto validate = af::parse_validate(*text)) {
      actions.validate = *validate;
    } else {
      actions.validate_script = std::move(*text);
      actions.unparsed.push_back("validate");
    }
  }
  if (auto text = script_of("C")) {
    if (auto calculate = af::parse_calculate(*text)) {
      actions.calculate = std::move(*calculate);
    } else {
      actions.calculate_script = std::move(*text);
      actions.unparsed.push_back("calculate");
    }
  }
  return actions;
}

// A missing or malformed /Rect gives a default Rect. The two corners may be any opposite pair, so
// they are sorted: [100 50 20 80] gives 20, 50, 100, 80.
Rect read_rect(const cos::Document& doc, const cos::Dict& dict) {
  const cos::Object* value = dict.get("Rect");
  if (!value) return {};
  const cos::SharedObject resolved = doc.resolve(*value);
  const cos::Array* items = resolved->as_array();
  if (!items || items->size() != 4) return {};
  std::array<double, 4> v{};
  for (std::size_t i = 0; i < 4; ++i) {
    const cos::SharedObject element = doc.resolve((*items)[i]);
    const auto kind = element->kind();
    if (kind != cos::Object::Kind::Integer && kind != cos::Object::Kind::Real) return {};
    v[i] = *element->as_f64();
  }
  return {std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3])};
}

// The widget `ref`, read already as `object`.
std::optional<Widget> read_widget(const cos::Document& doc, cos::ObjRef ref, const cos::SharedObject& object,
                                  FieldKind kind, const PageMap& pages) {
  const cos::Dict* dict = dict_of(object);
  if (!dict) return std::nullopt;
  Widget widget;
  widget.object = ref;
  widget.rect = read_rect(doc, *dict);
  std::int64_t annotation_flags = 0;
  // Flags that are missing or not a whole number count as 0, which makes the widget neither locked
  // nor hidden.
  if (const cos::Object* f = dict->get("F")) annotation_flags = whole(doc.resolve(*f)).value_or(0);
  widget.locked = annotation_flags & 128;
  widget.hidden = annotation_flags & (2 | 32);
  if (kind == FieldKind::CheckBox || kind == FieldKind::Radio) {
    const cos::Object* ap = dict->get("AP");
    const cos::SharedObject ap_value = ap ? doc.resolve(*ap) : nullptr;
    const cos::Dict* ap_dict = dict_of(ap_value);
    const cos::Object* n = ap_dict ? ap_dict->get("N") : nullptr;
    const cos::SharedObject n_value = n ? doc.resolve(*n) : nullptr;
    // The on state is the first key of the normal appearances other than Off; with several, the
    // dictionary's own order decides. Both this key and /AS below pass through name_text, so the
    // two can be compared as text.
    if (const cos::Dict* states = dict_of(n_value)) {
      for (const auto& [key, value] : *states) {
        std::string state = name_text(key);
        if (state == "Off") continue;
        widget.on_state = std::move(state);
        break;
      }
    }
  }
  // A widget that the page map does not know keeps an empty page, and users of Widget::page must
  // allow for that.
  if (auto found = pages.find(ref)) widget.page = found->page;
  if (auto state = dict->name("AS")) widget.state = name_text(*state);
  widget.rotation = appearance::mk_rotation(doc, *dict);
  return widget;
}

// Counts the bytes of text a finished field holds. walk_node adds this to the running total that
// is measured against kMaxListingText, so a new text member of Field that can grow large belongs
// in this sum.
std::uint64_t text_size(const Field& field) {
  std::uint64_t n = field.name.size() + field.da.size() + field.tooltip.value_or("").size();
  for (const auto& v : field.value) n += v.size();
  for (const auto& v : field.default_value) n += v.size();
  for (const auto& [e, d] : field.options) n += e.size() + d.size();
  for (const auto* s : {&field.actions.format_script, &field.actions.keystroke_script, &field.actions.validate_script,
                        &field.actions.calculate_script})
    n += s->value_or("").size();
  return n;
}

// The export texts of the options that a choice field's own /I selects, in
// its order; none when /I is no array of indices into the options.
std::vector<std::string> selected_options(const cos::Document& doc, const cos::Dict& field,
                                          const std::vector<std::pair<std::string, std::string>>& options) {
  std::vector<std::string> out;
  const cos::Object* selection = field.get("I");
  const cos::SharedObject resolved = selection ? doc.resolve(*selection) : nullptr;
  const cos::Array* indices = resolved ? resolved->as_array() : nullptr;
  if (!indices) return out;
  for (const cos::Object& item : *indices) {
    const auto index = whole(doc.resolve(item));
    // One bad index voids the whole selection: with three options, [0 3] gives nothing, not the
    // first option alone.
    if (!index || *index < 0 || static_cast<std::uint64_t>(*index) >= options.size()) return {};
    out.push_back(options[static_cast<std::size_t>(*index)].first);
  }
  return out;
}

// The limit for decoding the next stream: the general bound, or what is left of the listing's text
// budget if that is less. The test comes first because the unsigned subtraction would wrap once
// the budget is overdrawn.
std::uint64_t remaining(const WalkState& state) {
  return state.text >= kMaxListingText ? 0 : std::min(detail::kDecodeBound, kMaxListingText - state.text);
}

}  // namespace

std::string_view kind_name(FieldKind kind) {
  // Indexed by the number of the enumerator, so this order must follow that of FieldKind, and a
  // new kind needs its name at the same position.
  static constexpr std::string_view kNames[] = {"Text",  "CheckBox", "Radio",    "PushButton",
                                                "Combo", "List",     "Signature"};
  return kNames[static_cast<std::size_t>(kind)];
}

std::string FieldValue::debug() const {
  const auto quoted_list = [](const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i) out += ", ";
      out += platform::quoted(items[i]);
    }
    return out + "]";
  };
  if (const auto* t = std::get_if<Text>(&value)) return "Text(" + platform::quoted(t->text) + ")";
  if (const auto* c = std::get_if<Check>(&value)) return c->on ? "Check(true)" : "Check(false)";
  if (const auto* r = std::get_if<Radio>(&value))
    return r->choice ? "Radio(Some(" + platform::quoted(*r->choice) + "))" : "Radio(None)";
  return "Choice(" + quoted_list(std::get<Choice>(value).items) + ")";
}

// One locked widget is enough to make the whole field count as locked.
bool Field::locked() const {
  return std::any_of(widgets.begin(), widgets.end(), [](const Widget& w) { return w.locked; });
}

// Tells whether the options can be matched to the widgets by position. The three lookups below
// index options with a widget's index only after this has held, which keeps that index in range.
bool Field::one_option_per_widget() const {
  return (kind == FieldKind::CheckBox || kind == FieldKind::Radio) && !options.empty() &&
         options.size() == widgets.size();
}

// On states are tried before export texts. With on states "0" and "1" and export texts "Yes" and
// "No", the text "No" matches no state, is found as the second option and gives "1".
std::optional<std::string> Field::state_for(std::string_view text) const {
  for (const Widget& w : widgets)
    if (w.on_state && *w.on_state == text) return w.on_state;
  if (!one_option_per_widget()) return std::nullopt;
  for (std::size_t i = 0; i < widgets.size(); ++i)
    if (widgets[i].on_state && options[i].first == text) return widgets[i].on_state;
  return std::nullopt;
}

std::optional<std::string> Field::export_of(std::size_t i) const {
  if (i >= widgets.size() || !widgets[i].on_state) return std::nullopt;
  if (one_option_per_widget()) return options[i].first;
  return widgets[i].on_state;
}

// The way back from state_for: in the example there, "1" gives "No". A state that no widget has as
// its on state, such as "Off", is returned unchanged.
std::string Field::export_for_state(std::string_view state) const {
  for (std::size_t i = 0; i < widgets.size(); ++i)
    if (widgets[i].on_state && *widgets[i].on_state == state)
      return one_option_per_widget() ? options[i].first : std::string(state);
  return std::string(state);
}

void add_widget(const cos::Document& doc, Field& field, cos::ObjRef widget, const PageMap& pages) {
  if (auto read = read_widget(doc, widget, detail::read_apart(doc, widget), field.kind, pages))
    field.widgets.push_back(std::move(*read));
}

// Collects what a node inherits from parents written directly inside it as dictionaries. The climb
// stops at the first /Parent that is absent or a reference, or at the depth limit. Keys are then
// applied from the outermost parent inwards, so that nearer ones win and names join in the right
// order. The node's own keys are left out, since the walk applies them itself.
Inherited inline_parents(const cos::Document& doc, const cos::Dict& node, const Inherited& top, WalkState& state) {
  std::vector<const cos::Dict*> chain;
  for (const cos::Dict* at = &node; chain.size() < kMaxFieldDepth;) {
    const cos::Object* parent = at->get("Parent");
    const cos::Dict* written = parent ? parent->as_dict() : nullptr;
    if (!written) break;
    chain.push_back(written);
    at = written;
  }
  Inherited own = top;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) apply_own_keys(doc, **it, own, state.text);
  return own;
}

namespace {

// Kids that carry the same name (radio widgets that each repeat their
// group's /T) are one field with a full name: the first takes the widgets
// of the others, so that every name is listed once.
void merge_same_names(std::vector<Field>& out, std::size_t first) {
  if (out.size() - first < 2) return;
  std::unordered_map<std::string, std::size_t> seen;
  std::size_t kept = first;
  // Compacts in place: kept is the next free slot and never passes i, so no unread field is
  // overwritten. For a, b, a of one kind, the third gives its widgets to slot 0 and two fields
  // remain. The map stores the slot a field ends up in, not the one it came from.
  for (std::size_t i = first; i < out.size(); ++i) {
    const auto [at, fresh] = seen.try_emplace(out[i].name, kept);
    if (fresh) {
      if (kept != i) out[kept] = std::move(out[i]);
      ++kept;
    } else if (out[at->second].kind == out[i].kind) {
      std::vector<Widget>& widgets = out[at->second].widgets;
      for (Widget& w : out[i].widgets) widgets.push_back(std::move(w));
    } else {
      // Same name, another kind: kept apart as it was.
      if (kept != i) out[kept] = std::move(out[i]);
      ++kept;
    }
  }
  out.erase(out.begin() + static_cast<std::ptrdiff_t>(kept), out.end());
}

// As walk, with the node read already when `node` is given: a parent reads
// its kids to tell fields from widgets, and each is read once.
void walk_node(const cos::Document& doc, cos::ObjRef ref, cos::SharedObject node, const Inherited& parent,
               const PageMap& pages, WalkState& state, std::vector<Field>& out, std::uint32_t depth) {
  if (depth > kMaxFieldDepth) return;
  // The set is shared by the whole walk, so a loop in Kids ends here and an object reached by two
  // paths is listed once.
  if (!state.visited.insert(ref).second) return;
  if (state.text >= kMaxListingText) return;
  if (!node) node = detail::read_apart(doc, ref);
  const cos::Dict* dict = dict_of(node);
  if (!dict) return;

  // Works on a copy, so that the keys of one node reach its descendants but not its siblings.
  Inherited own = parent;
  apply_own_keys(doc, *dict, own, state.text);

  std::vector<cos::ObjRef> kids;
  if (const cos::Object* kids_value = dict->get("Kids")) {
    const cos::SharedObject resolved = doc.resolve(*kids_value);
    if (const cos::Array* items = resolved->as_array()) {
      for (const cos::Object& item : *items)
        if (auto kid = item.as_ref()) kids.push_back(*kid);
    }
  }
  // A kid with its own /T is a field, one without is a widget. A single named kid makes this node
  // a mere group: only the named kids are walked and the node itself is not listed. The objects
  // are kept for the recursion or for read_widget below.
  std::vector<cos::SharedObject> kid_objects;
  kid_objects.reserve(kids.size());
  std::vector<bool> named(kids.size());
  bool non_terminal = false;
  for (std::size_t i = 0; i < kids.size(); ++i) {
    kid_objects.push_back(detail::read_apart(doc, kids[i]));
    const cos::Dict* kid = dict_of(kid_objects.back());
    named[i] = kid && kid->contains("T");
    non_terminal = non_terminal || named[i];
  }
  if (non_terminal) {
    const std::size_t first = out.size();
    for (std::size_t i = 0; i < kids.size(); ++i)
      if (named[i]) walk_node(doc, kids[i], std::move(kid_objects[i]), own, pages, state, out, depth + 1);
    merge_same_names(out, first);
    return;
  }

  // A /Rect on the node means that it is its own widget, and its kids are then not read as
  // widgets.
  const bool merged = dict->contains("Rect");
  const std::vector<cos::ObjRef> widget_refs = merged ? std::vector<cos::ObjRef>{ref} : kids;

  Field field;
  const cos::Object* aa = dict->get("AA");
  cos::SharedObject aa_value = aa ? doc.resolve(*aa) : nullptr;
  // A field with exactly one separate widget may carry its scripts on that widget. They are used
  // only if the field has no /AA dictionary of its own.
  if (!dict_of(aa_value) && !merged && kids.size() == 1) {
    const cos::Dict* kid_dict = dict_of(kid_objects.front());
    const cos::Object* kid_aa = kid_dict ? kid_dict->get("AA") : nullptr;
    aa_value = kid_aa ? doc.resolve(*kid_aa) : nullptr;
  }
  if (const cos::Dict* aa_dict = dict_of(aa_value)) field.actions = read_actions(doc, *aa_dict, remaining(state));

  const auto kind = kind_of(own.type_name, own.flags.value_or(0));
  if (!kind) return;
  field.kind = *kind;
  if (field.kind == FieldKind::PushButton) {
    // The page list is built for the first push button and then reused through the state; forms
    // without one do not pay for it.
    if (!state.pages) state.pages = page_refs(doc);
    field.button = af::button_action(doc, *dict, widget_refs, *state.pages);
  }
  for (std::size_t i = 0; i < widget_refs.size(); ++i)
    if (auto widget = read_widget(doc, widget_refs[i], merged ? node : kid_objects[i], field.kind, pages))
      field.widgets.push_back(std::move(*widget));

  // Must come before the value, because selected_options looks up its indices in this list. A pair
  // [(1) (One)] gives export text "1" shown as "One", and a plain (One) serves as both.
  if (const cos::Object* opt = dict->get("Opt")) {
    const cos::SharedObject resolved = doc.resolve(*opt);
    if (const cos::Array* items = resolved->as_array()) {
      for (const cos::Object& item : *items) {
        const cos::SharedObject element = doc.resolve(item);
        if (const cos::Array* pair = element->as_array()) {
          if (pair->size() < 2) continue;
          auto first = text_of(*doc.resolve((*pair)[0]));
          auto second = text_of(*doc.resolve((*pair)[1]));
          if (first && second) field.options.emplace_back(std::move(*first), std::move(*second));
        } else if (auto text = text_of(*element)) {
          field.options.emplace_back(*text, *text);
        }
      }
    }
  }
  field.value = detail::values_within(doc, own.value.get(), remaining(state));
  // A choice field whose /V gives no option is shown with the options its
  // /I selects (the indices into /Opt of a list box's chosen options).
  if (field.value.empty() && (field.kind == FieldKind::List || field.kind == FieldKind::Combo))
    field.value = selected_options(doc, *dict, field.options);
  field.default_value = detail::values_within(doc, own.default_value.get(), remaining(state));
  field.name = std::move(own.name);
  field.flags = own.flags.value_or(0);
  field.max_length = own.max_length;
  field.da = own.da ? std::move(*own.da) : std::string(kDefaultDa);
  field.alignment = own.alignment.value_or(0);
  if (const cos::Object* tu = dict->get("TU")) field.tooltip = text_of(*doc.resolve(*tu));
  field.object = ref;
  // The field that reaches the limit is dropped itself. The total only grows, so later calls of
  // walk_node with this state return at once and the listing ends here.
  state.text += text_size(field);
  if (state.text >= kMaxListingText) return;
  out.push_back(std::move(field));
}

}  // namespace

void walk(const cos::Document& doc, cos::ObjRef ref, const Inherited& parent, const PageMap& pages, WalkState& state,
          std::vector<Field>& out, std::uint32_t depth) {
  walk_node(doc, ref, nullptr, parent, pages, state, out, depth);
}

// Valid UTF-8 stays readable, with only '#' escaped so that name_bytes can undo it. In other names
// each byte outside visible ASCII is escaped too: the bytes 41 E9 give "A#E9".
std::string name_text(std::string_view bytes) {
  std::string out;
  if (platform::is_valid_utf8(bytes)) {
    for (const char c : bytes) {
      if (c == '#')
        out += "#23";
      else
        out.push_back(c);
    }
    return out;
  }
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x21 || b > 0x7E || c == '#')
      out += fmt::format("#{:02X}", b);
    else
      out.push_back(c);
  }
  return out;
}

std::string name_bytes(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The length is tested before the two digits are read. A '#' without two hex digits after it
    // is taken literally: "A#E9" gives the bytes 41 E9, while "A#" stays as it is.
    if (text[i] == '#' && i + 2 < text.size() && is_hex_digit(text[i + 1]) && is_hex_digit(text[i + 2])) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// For single lookups outside a walk: the general bound applies, not what is left of a listing's
// budget.
std::vector<std::string> values_of(const cos::Document& doc, const cos::Object* value) {
  return detail::values_within(doc, value, detail::kDecodeBound);
}

std::optional<std::string> script(const cos::Document& doc, const cos::Object& action) {
  return detail::script_within(doc, action, detail::kDecodeBound);
}

namespace appearance {

// Gives 0, 90, 180 or 270. 450 becomes 90 and -90 becomes 270, while an angle such as 45, or a
// value that is no number, counts as no rotation.
int mk_rotation(const cos::Document& doc, const cos::Dict& widget) {
  const cos::Object* mk = widget.get("MK");
  const cos::SharedObject mk_value = mk ? doc.resolve(*mk) : nullptr;
  const cos::Dict* mk_dict = dict_of(mk_value);
  const cos::Object* r = mk_dict ? mk_dict->get("R") : nullptr;
  if (!r) return 0;
  const cos::SharedObject value = doc.resolve(*r);
  double degrees = 0;
  if (value->kind() == cos::Object::Kind::Integer) {
    // Reduced while still an integer, since a very large one would lose its last digits as a
    // double.
    degrees = static_cast<double>(*value->as_int() % 360);
  } else if (value->kind() == cos::Object::Kind::Real) {
    const double v = *value->as_f64();
    if (!std::isfinite(v)) return 0;
    // A fraction is rounded to the nearest degree, so 89.6 counts as 90, but only up to a million
    // either way; whole reals of any size go on to the reduction below.
    if (v != std::trunc(v)) {
      if (std::fabs(v) > 1'000'000) return 0;
      degrees = std::round(v);
    } else {
      degrees = v;
    }
    degrees = std::fmod(degrees, 360.0);
  } else {
    return 0;
  }
  // The remainder keeps the sign of its input. Adding a full turn brings it into 0 to 360, which
  // the conversion to int below can hold.
  if (degrees < 0) degrees += 360;
  const int whole = static_cast<int>(degrees);
  return whole == 90 || whole == 180 || whole == 270 ? whole : 0;
}

}  // namespace appearance

namespace detail {

std::optional<std::string> text_of(const cos::Object& value) {
  if (const cos::PdfString* s = value.as_string()) return s->to_text();
  if (auto name = value.as_name()) return name_text(*name);
  return std::nullopt;
}

std::vector<std::string> values_within(const cos::Document& doc, const cos::Object* value, std::uint64_t bound) {
  std::vector<std::string> out;
  if (!value) return out;
  const cos::SharedObject resolved = doc.resolve(*value);
  if (const cos::Array* items = resolved->as_array()) {
    for (const cos::Object& item : *items) {
      const cos::SharedObject element = doc.resolve(item);
      // An [export display] pair, as some writers put a chosen option of
      // /Opt into /V, names the option by its export text.
      const cos::Array* pair = element->as_array();
      if (auto text = pair ? (pair->empty() ? std::nullopt : text_of(*doc.resolve(pair->front()))) : text_of(*element))
        out.push_back(std::move(*text));
    }
    return out;
  }
  if (auto text = text_of(*resolved)) {
    // Alone, an empty string or "Off" means that nothing is chosen, and walk_node may then fall
    // back on /I. Inside an array both are kept, as each element stands for an entry.
    if (!text->empty() && *text != "Off") out.push_back(std::move(*text));
    return out;
  }
  if (const cos::Stream* stream = resolved->as_stream()) {
    // Long text may be stored as a stream. If it does not decode within the bound, the result
    // stays empty and no error is reported.
    auto data = stream->decoded_within(bound);
    if (data)
      out.push_back(cos::PdfString(std::string(reinterpret_cast<const char*>(data->data()), data->size())).to_text());
  }
  return out;
}

std::optional<std::string> script_within(const cos::Document& doc, const cos::Object& action, std::uint64_t bound) {
  const cos::SharedObject resolved = doc.resolve(action);
  const cos::Dict* dict = resolved->dict_of();
  const cos::Object* js = dict ? dict->get("JS") : nullptr;
  if (!js) return std::nullopt;
  const cos::SharedObject value = doc.resolve(*js);
  if (const cos::PdfString* s = value->as_string()) return s->to_text();
  if (const cos::Stream* stream = value->as_stream()) {
    auto data = stream->decoded_within(bound);
    if (!data) return std::nullopt;
    // Stream bytes are read as UTF-8 with bad sequences replaced, unlike a string above, which
    // goes through the PDF text decoding.
    return platform::utf8_lossy(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
  }
  return std::nullopt;
}

// Prefers the object the document already holds and otherwise reads it with read_uncached. A
// failed read becomes a default object instead of an error, which callers notice when dict_of
// finds no dictionary in it.
cos::SharedObject read_apart(const cos::Document& doc, cos::ObjRef ref) {
  if (auto held = doc.held(ref.num)) return *held ? std::move(**held) : std::make_shared<const cos::Object>();
  auto read = doc.read_uncached(ref.num);
  return std::make_shared<const cos::Object>(read ? std::move(*read) : cos::Object());
}

std::optional<std::string> full_name_of(const cos::Document& doc, cos::ObjRef ref) {
  constexpr std::size_t kMaxDictionaries = 65;
  std::vector<std::string> parts;
  std::unordered_set<cos::ObjRef> seen;
  std::optional<cos::ObjRef> at = ref;
  // Climbs from the field towards the root. The climb ends at the count limit, at an object seen
  // before, which breaks a loop of parents, or where /Parent is not a reference. Nodes without a
  // readable /T add no part.
  for (std::size_t count = 0; at && count < kMaxDictionaries && seen.insert(*at).second; ++count) {
    const cos::SharedObject node = doc.get(*at);
    const cos::Dict* dict = dict_of(node);
    if (!dict) break;
    if (const cos::Object* t = dict->get("T")) {
      if (auto text = text_of(*doc.resolve(*t))) parts.push_back(std::move(*text));
    }
    at = dict->reference("Parent");
  }
  // With no /T on the whole way up, the object itself may be a string or a name, and its text is
  // then the result.
  if (parts.empty()) return text_of(*doc.get(ref));
  // Joined as the walk joins them.
  std::string name;
  // The parts were collected from the leaf up, so they are joined in reverse: "c", "a" gives
  // "a.c". An empty part at the root adds no leading dot.
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) name = name.empty() ? *it : name + "." + *it;
  return name;
}

}  // namespace detail

}  // namespace tavrel::forms
