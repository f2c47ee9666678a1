// The AcroForm's side of the script model: the fields written for SOM
// expressions, and the presence and access changes of scripts, stored in
// "LVXfaOverrides" and applied to a copy of the template before layout.
#include <unordered_set>

#include "cos/document.h"
#include "layout_internal.h"
#include "platform/text.h"
#include "script_internal.h"
#include "xfa/layout.h"

namespace tavrel::xfa::script {
namespace {

using model::Node;

constexpr std::size_t kMaxFieldDepth = 64;

// The result points into the object, so callers keep the SharedObject in a local for as long as
// they use the dictionary.
const cos::Dict* dict_of(const cos::SharedObject& object) { return object ? object->dict_of() : nullptr; }

// A stream's dictionary counts as well, and changes go straight into the object passed in.
cos::Dict* dict_mut(cos::Object& object) {
  if (auto* d = object.as_dict_mut()) return d;
  if (auto* s = object.as_stream_mut()) return &s->dict;
  return nullptr;
}

// Walks the field tree depth first and fills map from each stored SOM expression to the full field
// name. The visit count and the seen numbers belong to the walk, so one instance must serve all
// the top-level fields.
class FieldWalk {
 public:
  explicit FieldWalk(const cos::Document& doc) : doc_(doc) {}

  void visit(const cos::Object& element, const std::string& parent, std::size_t depth) {
    const auto ref = element.as_ref();
    // Elements that are not references are passed over, since an object number is needed to
    // recognise repeats.
    if (!ref || depth > kMaxFieldDepth || map.size() > kMaxSomFields || visits_ >= kMaxFieldVisits) return;
    ++visits_;
    // A field listed again, under its own kids or by many parents, is not
    // walked again: repeats would multiply at every level.
    if (!seen_.insert(ref->num).second) return;
    const cos::SharedObject object = doc_.get(ref->num);
    const cos::Dict* dict = dict_of(object);
    if (!dict) return;
    std::string name = parent;
    bool own_name = false;
    if (const cos::Object* t = dict->get("T")) {
      const cos::SharedObject text = doc_.resolve(*t);
      if (const cos::PdfString* s = text ? text->as_string() : nullptr) {
        // Names are joined with dots: "name" below "form" gives "form.name". An element without
        // its own T hands its parent's name on to its kids.
        name = parent.empty() ? s->to_text() : parent + "." + s->to_text();
        own_name = true;
      }
    }
    // An element without a name of its own is not recorded, as it would only stand for its
    // parent's name. If two fields carry the same SOM expression, the later one wins.
    if (own_name)
      if (auto som = data::text_of(doc_, *dict, "LVSom")) map.insert_or_assign(std::move(*som), name);
    if (const cos::Object* kids = dict->get("Kids")) {
      const cos::SharedObject list = doc_.resolve(*kids);
      if (const cos::Array* array = list ? list->as_array() : nullptr)
        for (const cos::Object& kid : *array) {
          // Ends the loop once the allowance is used up, rather than making a call for each
          // remaining kid that returns at once.
          if (visits_ >= kMaxFieldVisits) break;
          visit(kid, name, depth + 1);
        }
    }
  }

  std::map<std::string, std::string> map;

 private:
  const cos::Document& doc_;
  std::unordered_set<std::uint32_t> seen_;
  std::size_t visits_ = 0;
};

void read_map(const cos::Document& doc, const cos::Dict& stored, std::string_view key,
              std::map<std::string, std::string>& out) {
  const cos::Object* entry = stored.get(key);
  if (!entry) return;
  const cos::SharedObject resolved = doc.resolve(*entry);
  const cos::Dict* dict = dict_of(resolved);
  if (!dict) return;
  std::size_t examined = 0;
  for (const auto& [name, value] : *dict) {
    // Counts every entry looked at, not just the strings stored, so a dictionary full of other
    // values ends the loop as well.
    if (examined++ >= kMaxStoredOverrides) break;
    if (const cos::PdfString* s = value.as_string()) out.insert_or_assign(platform::utf8_lossy(name), s->to_text());
  }
}

cos::Dict written_map(const std::map<std::string, std::string>& map) {
  cos::Dict out;
  for (const auto& [som, value] : map) {
    // The same limit as in read_map(), so what is written can be read back in full. The map is
    // sorted, so entries past the limit are the last ones in key order.
    if (out.entries().size() >= kMaxStoredOverrides) break;
    // Keys of a map are distinct already.
    out.entries_mut().emplace_back(som, cos::Object(cos::PdfString::text(value)));
  }
  return out;
}

// Walks the template and rebuilds the SOM expression of each node, which is the key of the
// override maps. A key must match exactly, so the numbering and the default names here decide
// whether an override takes effect.
class Applier {
 public:
  explicit Applier(const Overrides& overrides) : o_(overrides) {}

  void presence(model::Common& c, const std::string& som) const {
    if (const auto it = o_.presence.find(som); it != o_.presence.end()) c.presence = model::parse_presence(it->second);
  }

  void list(std::vector<Node>& nodes, const std::string& parent, std::size_t depth) const {
    if (depth > kMaxTreeDepth || nodes.empty()) return;
    // Numbering starts afresh for each list of siblings.
    layout::SomIndex indices;
    for (Node& n : nodes) {
      model::Common& c = n.common();
      // Must run for every node in order, whether or not it has an override, because the indices
      // of later siblings depend on it.
      const std::uint64_t index = indices.next(c);
      const std::optional<std::string_view> own = c.name ? std::optional<std::string_view>(*c.name) : std::nullopt;
      if (model::Field* f = n.field()) {
        field(*f, child_som(parent, own.value_or("field"), index), true);
      } else if (model::ExclGroup* g = n.excl_group()) {
        const std::string som = child_som(parent, own.value_or("group"), index);
        presence(c, som);
        layout::SomIndex members;
        for (model::Field& member : g->fields) {
          const std::uint64_t at = members.next(member.common);
          // Members of a group take presence overrides only; their access stays as the template
          // has it.
          field(member, child_som(som, member.common.name.value_or("field"), at), false);
        }
      } else {
        const std::string som = child_som(parent, own, index);
        presence(c, som);
        // A node holds one kind, so at most one of these two calls runs; the others have no
        // children to visit.
        if (model::Subform* s = n.subform()) list(s->children, som, depth + 1);
        if (model::Area* a = n.area()) list(a->children, som, depth + 1);
      }
    }
  }

 private:
  void field(model::Field& f, const std::string& som, bool takes_access) const {
    presence(f.common, som);
    if (!takes_access) return;
    if (const auto it = o_.access.find(som); it != o_.access.end()) f.access = model::parse_access(it->second);
  }

  const Overrides& o_;
};

}  // namespace

// Returns a copy of the dictionary together with where it was found. Changes to the copy reach the
// document only through store_acroform(), which uses the stored reference to put it back in the
// same place.
std::optional<AcroFormEntry> acroform(const cos::Document& doc) {
  const auto root = doc.trailer().reference("Root");
  if (!root) return std::nullopt;
  const cos::SharedObject catalog = doc.get(root->num);
  const cos::Dict* catalog_dict = dict_of(catalog);
  const cos::Object* entry = catalog_dict ? catalog_dict->get("AcroForm") : nullptr;
  if (!entry) return std::nullopt;
  AcroFormEntry out;
  if (const auto ref = entry->as_ref()) {
    out.indirect = true;
    out.reference = *ref;
  }
  const cos::SharedObject resolved = doc.resolve(*entry);
  const cos::Dict* dict = dict_of(resolved);
  if (!dict) return std::nullopt;
  out.dict = *dict;
  return out;
}

cos::CosResult<void> store_acroform(cos::Document& doc, const AcroFormEntry& entry) {
  if (entry.indirect) {
    const cos::SharedObject old = doc.get(entry.reference);
    // If the object was a stream it stays one and just its dictionary is exchanged, so the stream
    // data is kept.
    cos::Object stored = old && old->as_stream() ? *old : cos::Object(entry.dict);
    if (cos::Stream* s = stored.as_stream_mut()) s->dict = entry.dict;
    doc.set(entry.reference.num, entry.reference.gen, std::move(stored));
    return {};
  }
  const auto root = doc.trailer().reference("Root");
  if (!root) return {};
  const cos::SharedObject old = doc.get(root->num);
  // The catalog is changed as a copy and then set as a whole, so the other entries remain.
  cos::Object catalog = old ? *old : cos::Object();
  cos::Dict* dict = dict_mut(catalog);
  if (!dict) return std::unexpected(cos::CosError::not_dictionary(*root));
  dict->set("AcroForm", cos::Object(entry.dict));
  doc.set(root->num, root->gen, std::move(catalog));
  return {};
}

std::map<std::string, std::string> fields_by_som(const cos::Document& doc) {
  const auto form = acroform(doc);
  if (!form) return {};
  const cos::Object* fields = form->dict.get("Fields");
  const cos::SharedObject list = fields ? doc.resolve(*fields) : nullptr;
  const cos::Array* array = list ? list->as_array() : nullptr;
  if (!array) return {};
  FieldWalk walk(doc);
  for (const cos::Object& element : *array) walk.visit(element, {}, 0);
  // A member of a local is not moved by a plain return, so without std::move the map would be
  // copied.
  return std::move(walk.map);
}

Overrides overrides(const cos::Document& doc) {
  Overrides out;
  const auto form = acroform(doc);
  const cos::Object* entry = form ? form->dict.get("LVXfaOverrides") : nullptr;
  if (!entry) return out;
  const cos::SharedObject stored = doc.resolve(*entry);
  const cos::Dict* dict = dict_of(stored);
  if (!dict) return out;
  read_map(doc, *dict, "Presence", out.presence);
  read_map(doc, *dict, "Access", out.access);
  return out;
}

cos::CosResult<void> set_overrides(cos::Document& doc, const Overrides& overrides) {
  if (!doc.trailer().reference("Root")) return {};
  auto form = acroform(doc);
  if (!form) return {};
  // With no overrides left the entry is removed, so that no empty dictionary stays behind.
  if (overrides.empty()) {
    form->dict.remove("LVXfaOverrides");
  } else {
    cos::Dict stored;
    if (!overrides.presence.empty()) stored.set("Presence", written_map(overrides.presence));
    if (!overrides.access.empty()) stored.set("Access", written_map(overrides.access));
    form->dict.set("LVXfaOverrides", std::move(stored));
  }
  return store_acroform(doc, *form);
}

model::Template apply_overrides(const model::Template& tmpl, const Overrides& overrides) {
  // The caller's template is left unchanged; overrides act on this copy.
  model::Template copy = tmpl;
  if (overrides.empty()) return copy;
  const Applier applier(overrides);
  // The root subform as the one node of the root list.
  const std::string som =
      child_som({}, copy.root.common.name ? std::optional<std::string_view>(*copy.root.common.name) : std::nullopt, 0);
  // The root is not part of any list that list() walks, so its own presence is applied here; its
  // children then start at depth 1.
  applier.presence(copy.root.common, som);
  applier.list(copy.root.children, som, 1);
  return copy;
}

}  // namespace tavrel::xfa::script
