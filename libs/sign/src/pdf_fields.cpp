// Finding the signature fields of a form. The field tree comes from the file,
// so it is walked with an explicit stack and a set of visited references:
// no recursion, no cycles, and names kept as links to their parents so that
// a deep chain costs time in proportion to its length.
#include <unordered_set>

#include "platform/text.h"
#include "sign/pdf.h"

namespace tavrel::sign::pdf {

namespace {

constexpr std::size_t kNoParent = static_cast<std::size_t>(-1);

// One step of a full name: the partial name added at a field, after the
// name of the step it hangs under.
struct NameStep {
  std::size_t parent;
  std::string partial;
  // The length of the full name ending here, known without joining it.
  std::uint64_t length;
};

std::string full_name(const std::vector<NameStep>& steps, std::size_t at) {
  std::vector<const std::string*> parts;
  for (; at != kNoParent; at = steps[at].parent) parts.push_back(&steps[at].partial);
  std::string out;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    if (!out.empty()) out += '.';
    out += **it;
  }
  return out;
}

struct Pending {
  // The name step of the parent (kNoParent at the roots).
  std::size_t parent;
  cos::Object object;
  std::optional<std::string> field_type;
  // What `object` leads to, when its parent read it already.
  cos::SharedObject read;
};

// The entries the walk reads of every node.
bool node_key(std::string_view key) { return key == "T" || key == "FT" || key == "Kids"; }

// The node `item` leads to, with only those entries when the file stores it
// plainly: every field of a form is read, and none is kept in the
// document's memory for that (a form of a few hundred thousand fields would
// hold them all). A signature field is read in full.
cos::SharedObject brief_node(const cos::Document& doc, const cos::Object& item) {
  if (const auto ref = item.as_ref())
    if (auto stored = doc.stored_entries(ref->num, node_key))
      return std::make_shared<const cos::Object>(std::move(*stored));
  return doc.resolve(item);
}

}  // namespace

std::optional<std::string> text(const cos::Document& doc, const cos::Dict& entries, std::string_view key) {
  // The first entry of that key (Dict::get), should the file repeat it.
  const cos::Object* entry = entries.get(key);
  if (!entry) return std::nullopt;
  const cos::SharedObject value = doc.resolve(*entry);
  std::string decoded;
  if (const cos::PdfString* s = value->as_string())
    decoded = s->to_text();
  else if (const auto name = value->as_name())
    decoded = platform::utf8_lossy(*name);
  else
    return std::nullopt;
  const std::string_view trimmed = platform::trim_nuls_and_white_space(decoded);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::vector<Field> sig_fields(const cos::Document& doc, std::uint64_t name_budget) {
  std::vector<Field> out;
  const auto root = doc.root();
  if (!root) return out;
  const cos::SharedObject catalog = doc.get(root->num);
  const cos::Dict* catalog_dict = catalog->dict_of();
  if (!catalog_dict) return out;
  const cos::Object* acroform_entry = catalog_dict->get("AcroForm");
  if (!acroform_entry) return out;
  const cos::SharedObject acroform = doc.resolve(*acroform_entry);
  const cos::Dict* acroform_dict = acroform->dict_of();
  if (!acroform_dict) return out;
  const cos::Object* fields_entry = acroform_dict->get("Fields");
  if (!fields_entry) return out;
  const cos::SharedObject fields = doc.resolve(*fields_entry);
  const cos::Array* roots = fields->as_array();
  if (!roots) return out;

  std::vector<NameStep> steps;
  std::vector<Pending> stack;
  std::unordered_set<cos::ObjRef> visited;
  std::uint64_t name_bytes = 0;
  for (auto it = roots->rbegin(); it != roots->rend(); ++it) stack.push_back({kNoParent, *it, std::nullopt, nullptr});

  while (!stack.empty()) {
    Pending item = std::move(stack.back());
    stack.pop_back();
    const std::optional<cos::ObjRef> reference = item.object.as_ref();
    if (reference && !visited.insert(*reference).second) continue;
    const cos::SharedObject resolved = item.read ? std::move(item.read) : brief_node(doc, item.object);
    const cos::Dict* found = resolved->dict_of();
    if (!found) continue;
    // Held by `resolved`.
    const cos::Dict& dict = *found;

    const std::optional<std::string> partial = text(doc, dict, "T");
    std::size_t name = item.parent;
    if (partial) {
      const std::uint64_t above = item.parent == kNoParent ? 0 : steps[item.parent].length + 1;
      steps.push_back({item.parent, *partial, above + partial->size()});
      name = steps.size() - 1;
    }
    std::optional<std::string> field_type = item.field_type;
    if (const auto own = dict.name("FT")) field_type = std::string(*own);

    std::vector<std::pair<cos::Object, cos::SharedObject>> children;
    std::vector<cos::Object> widget_candidates;
    if (const cos::Object* kids_entry = dict.get("Kids")) {
      const cos::SharedObject kids = doc.resolve(*kids_entry);
      if (const cos::Array* kids_array = kids->as_array()) {
        for (const cos::Object& kid : *kids_array) {
          cos::SharedObject resolved_kid = brief_node(doc, kid);
          const cos::Dict* kid_dict = resolved_kid->dict_of();
          if (kid_dict && kid_dict->contains("T"))
            children.push_back({kid, std::move(resolved_kid)});
          else
            widget_candidates.push_back(kid);
        }
      }
    }
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      stack.push_back({name, std::move(it->first), field_type, std::move(it->second)});

    if (field_type != "Sig" || !partial) continue;
    if (steps[name].length > name_budget - name_bytes) break;
    name_bytes += steps[name].length;
    const cos::SharedObject whole = reference ? doc.resolve(item.object) : resolved;
    const cos::Dict* whole_dict = whole->dict_of();
    if (!whole_dict) continue;
    Field field{full_name(steps, name), *whole_dict, {}, reference};
    if (field.dict.name("Subtype") == std::optional<std::string_view>("Widget"))
      field.widgets.emplace_back(reference, field.dict);
    for (const cos::Object& candidate : widget_candidates) {
      const cos::SharedObject widget = doc.resolve(candidate);
      if (const cos::Dict* widget_dict = widget->dict_of())
        field.widgets.emplace_back(candidate.as_ref(), *widget_dict);
    }
    out.push_back(std::move(field));
  }
  return out;
}

}  // namespace tavrel::sign::pdf
