/*
 * Counts and removes the parts of a PDF that a reader of its pages does not see or may not expect,
 * from metadata to scripts. The function scan gives one count for each kind; remove_hidden takes
 * those counts first and then edits content streams, form fields, page dictionaries and resource
 * metadata in that order. What hangs on the catalog comes last: it is edited in a copy, which is
 * stored once the requested kinds are done. Walks over object graphs carry a set of visited object
 * numbers and limits on depth or steps, because a damaged file may contain loops. The function
 * sanitize runs the removal for all kinds and takes "nothing found" as success.
 */
#include "redact/sanitize.h"

#include <algorithm>
#include <numeric>
#include <set>
#include <string>
#include <unordered_set>

#include "edit/flatten.h"
#include "forms/author.h"
#include "forms/listing.h"
#include "model/page.h"
#include "redact/interp.h"
#include "redact/marks.h"
#include "xfa/packets.h"

namespace tavrel::redact::sanitize {
namespace {

using Kind = Hidden::Kind;

// The identifier that Hidden::from_id looks up, with the label shown for it.
struct KindText {
  std::string_view id;
  std::string_view label;
};

// Indexed by Hidden::number(), and from_id turns an index back into a Kind, so the rows must stay
// in enumerator order. A row moved here would silently rename a kind.
constexpr KindText kTexts[Hidden::kCount] = {
    {"metadata", "Metadata"},
    {"attachments", "File attachments"},
    {"comments", "Comments and markups"},
    {"form-fields", "Form fields"},
    {"hidden-text", "Hidden text"},
    {"hidden-layers", "Hidden layers"},
    {"bookmarks", "Bookmarks"},
    {"links-actions-scripts", "Links, actions and JavaScripts"},
    {"private-data", "Private data of other applications"},
};

// Outline chains and name trees: their depth limits, the longest chain, and
// how many objects one walk may visit at all.
constexpr std::uint32_t kOutlineDepth = 64;
constexpr std::uint64_t kChainItems = 100'000;
constexpr std::uint32_t kNameTreeDepth = 32;
// Field trees, action chains and resource graphs.
constexpr std::uint32_t kTreeDepth = 64;
constexpr std::uint64_t kWalkSteps = 2'000'000;

// Hands out a plain pointer obtained from the shared object, so callers keep that object in a
// named local for as long as they use the dictionary. Null when there is no object or no
// dictionary.
const cos::Dict* dict_in(const cos::SharedObject& object) { return object ? object->dict_of() : nullptr; }

// The /Subtype as written (a reference there is not followed); empty when it
// is no name.
std::string_view subtype_of(const cos::Dict& annot) {
  const cos::Object* value = annot.get("Subtype");
  if (!value) return {};
  return value->as_name().value_or(std::string_view{});
}

// Defined by exclusion: an annotation of an unknown or absent subtype counts as a comment. Popups
// are left out here because rewrite_pages removes them together with the annotation they belong
// to.
bool is_comment(std::string_view subtype) {
  return subtype != "Link" && subtype != "Popup" && subtype != "Redact" && subtype != "Widget" &&
         subtype != "FileAttachment";
}

void remove_all(cos::Dict& dict, std::string_view key) {
  // Repeats until nothing is removed, so that a key entered more than once leaves no second value
  // behind.
  while (dict.remove(key)) {
  }
}

bool requested(std::span<const Hidden> request, Kind kind) {
  return std::any_of(request.begin(), request.end(), [&](Hidden h) { return h.kind() == kind; });
}

// --- Outline walk ---

// Visits every outline item of the chain at `item` and below it, each object
// once, within the depth and chain limits.
template <class Visit>
std::uint64_t walk_outline(const cos::Document& doc, const cos::Object* item, std::uint32_t depth,
                           std::unordered_set<std::uint32_t>& seen, Visit& visit) {
  // Siblings are followed in the loop and children by recursion, so a long chain does not deepen
  // the stack and the nesting is bounded by kOutlineDepth. The set is shared by the whole walk,
  // which ends loops through references; direct items have no number and are held by the two
  // limits alone.
  if (!item || depth > kOutlineDepth) return 0;
  std::uint64_t count = 0;
  cos::Object current = *item;
  for (std::uint64_t step = 0; step < kChainItems; ++step) {
    std::optional<cos::ObjRef> ref = current.as_ref();
    if (ref && !seen.insert(ref->num).second) break;
    const cos::SharedObject resolved = doc.resolve(current);
    const cos::Dict* dict = dict_in(resolved);
    if (!dict) break;
    ++count;
    visit(ref, *dict);
    count += walk_outline(doc, dict->get("First"), depth + 1, seen, visit);
    const cos::Object* next = dict->get("Next");
    if (!next) break;
    // Copied, because next points into the object that resolved lets go of at the end of this
    // turn.
    current = *next;
  }
  return count;
}

std::uint64_t name_tree_walk(const cos::Document& doc, const cos::Dict& node, std::uint32_t depth,
                             std::unordered_set<std::uint32_t>& seen) {
  if (depth > kNameTreeDepth) return 0;
  std::uint64_t count = 0;
  if (const cos::Object* names = node.get("Names")) {
    const cos::SharedObject resolved = doc.resolve(*names);
    // Names alternates keys and values, so two elements make one entry; an odd one at the end is
    // not counted: 7 elements give 3.
    if (const cos::Array* array = resolved ? resolved->as_array() : nullptr) count += array->size() / 2;
  }
  if (const cos::Object* kids = node.get("Kids")) {
    const cos::SharedObject resolved = doc.resolve(*kids);
    if (const cos::Array* array = resolved ? resolved->as_array() : nullptr) {
      for (const cos::Object& kid : *array) {
        // A node reached twice is counted once, which also ends a tree that names one of its own
        // ancestors. Kids written directly have no number and are held by the depth limit.
        if (const auto ref = kid.as_ref(); ref && !seen.insert(ref->num).second) continue;
        const cos::SharedObject child = doc.resolve(kid);
        if (const cos::Dict* dict = dict_in(child)) count += name_tree_walk(doc, *dict, depth + 1, seen);
      }
    }
  }
  return count;
}

std::uint64_t tree_len(const cos::Document& doc, const std::optional<cos::Dict>& names, std::string_view key) {
  if (!names) return 0;
  const std::optional<cos::Dict> tree = sub(doc, *names, key);
  return tree ? name_tree_len(doc, *tree, 0) : 0;
}

// --- Scripts in action chains ---

// Whether the action (or one after it through /Next) is a JavaScript action.
bool chain_has_script(const cos::Document& doc, const cos::Object& action, std::uint32_t depth,
                      std::unordered_set<std::uint32_t>& seen, std::uint64_t& steps) {
  // Running into a limit reads as "no script". The step counter is shared by all branches of one
  // chain, so wide /Next arrays are bounded as well as deep ones.
  if (depth > kTreeDepth || ++steps > kWalkSteps) return false;
  if (const auto ref = action.as_ref(); ref && !seen.insert(ref->num).second) return false;
  const cos::SharedObject resolved = doc.resolve(action);
  // An action value may be a list of actions, as /Next allows; one script anywhere in it is
  // enough.
  if (const cos::Array* list = resolved ? resolved->as_array() : nullptr) {
    return std::any_of(list->begin(), list->end(),
                       [&](const cos::Object& a) { return chain_has_script(doc, a, depth + 1, seen, steps); });
  }
  const cos::Dict* dict = dict_in(resolved);
  if (!dict) return false;
  if (dict->name("S") == "JavaScript") return true;
  const cos::Object* next = dict->get("Next");
  return next && chain_has_script(doc, *next, depth + 1, seen, steps);
}

bool has_script(const cos::Document& doc, const cos::Dict& dict, std::string_view key) {
  const cos::Object* action = dict.get(key);
  if (!action) return false;
  // The set and the counter start afresh for each chain, so an action shared by two annotations is
  // found for both.
  std::unordered_set<std::uint32_t> seen;
  std::uint64_t steps = 0;
  return chain_has_script(doc, *action, 0, seen, steps);
}

// Annotations that carry actions other than a link's own: /AA, a widget's
// /A, or an /A whose chain runs a script.
bool carries_actions(const cos::Document& doc, const cos::Dict& annot) {
  if (annot.contains("AA")) return true;
  if (!annot.contains("A")) return false;
  // An ordinary link with, say, a /URI action does not count here; it is handled as a link through
  // its subtype. For a widget any /A is enough, whether it runs a script or not.
  return subtype_of(annot) == "Widget" || has_script(doc, annot, "A");
}

// Outline items (by reference) whose action chain runs a script.
std::vector<cos::ObjRef> scripted_outline_items(const cos::Document& doc, const cos::Dict& catalog) {
  std::vector<cos::ObjRef> items;
  const std::optional<cos::Dict> outlines = sub(doc, catalog, "Outlines");
  if (!outlines) return items;
  std::unordered_set<std::uint32_t> seen;
  auto visit = [&](const std::optional<cos::ObjRef>& ref, const cos::Dict& item) {
    // Items without a reference are passed over, since drop_other_scripts stores its changes by
    // object number.
    if (ref && has_script(doc, item, "A")) items.push_back(*ref);
  };
  walk_outline(doc, outlines->get("First"), 0, seen, visit);
  return items;
}

// The field dictionaries of the form's tree (by reference), each once.
std::vector<cos::ObjRef> field_nodes(const cos::Document& doc, const cos::Dict& catalog) {
  std::vector<cos::ObjRef> nodes;
  const std::optional<cos::Dict> form = sub(doc, catalog, "AcroForm");
  if (!form) return nodes;
  std::unordered_set<std::uint32_t> seen;
  std::uint64_t steps = 0;
  // Depth-first with an explicit stack: a deep /Kids chain must not deepen
  // the native stack.
  std::vector<std::pair<cos::Object, std::uint32_t>> stack;
  const auto push_kids = [&](const cos::Dict& node, std::uint32_t depth, std::string_view key) {
    const cos::Object* kids = node.get(key);
    if (!kids || depth > kTreeDepth) return;
    const cos::SharedObject resolved = doc.resolve(*kids);
    const cos::Array* array = resolved ? resolved->as_array() : nullptr;
    if (!array) return;
    // Pushed in reverse, so that the stack gives the kids back in their written order.
    for (auto it = array->rbegin(); it != array->rend(); ++it) stack.emplace_back(*it, depth);
  };
  push_kids(*form, 0, "Fields");
  while (!stack.empty() && ++steps <= kWalkSteps) {
    auto [value, depth] = std::move(stack.back());
    stack.pop_back();
    const auto ref = value.as_ref();
    // Only nodes with a reference are returned, because the caller updates them by number. The set
    // keeps a field that is listed twice, or a loop in /Kids, from being followed again.
    if (!ref || !seen.insert(ref->num).second) continue;
    const cos::SharedObject object = doc.get(*ref);
    const cos::Dict* dict = dict_in(object);
    if (!dict) continue;
    nodes.push_back(*ref);
    push_kids(*dict, depth + 1, "Kids");
  }
  return nodes;
}

// The script elements of the XFA packets; 0 when there are none or they
// cannot be read.
std::uint64_t xfa_scripts(const cos::Document& doc) {
  // Searches the packet text without parsing the XML. The count serves scan as a figure and
  // drop_other_scripts as a yes or no.
  auto packets = xfa::packets::read_packets(doc);
  if (!packets || !*packets) return 0;
  const std::string& xml = (*packets)->xml;
  std::uint64_t count = 0;
  constexpr std::string_view kTag = "<script";
  for (std::size_t at = xml.find(kTag); at != std::string::npos; at = xml.find(kTag, at + kTag.size())) {
    const std::size_t after = at + kTag.size();
    if (after >= xml.size()) break;
    const char c = xml[after];
    // The character after the name must end it, so "<scripts>" is not counted; a closing
    // "</script>" does not contain the searched text at all.
    if (c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\r' || c == '\n') ++count;
  }
  return count;
}

// --- Metadata of fonts and XObjects ---

// Walks what the pages' resources reach (fonts with their descendants,
// descriptors and font files, XObjects with their soft masks and, for forms
// and Type 3 fonts, their own resources), counting the objects that carry
// /Metadata and, when writing, removing it. Referenced objects are visited
// once; a changed one is stored back, a changed direct value is reported to
// its holder.
class MetadataWalk {
 public:
  // What the walk expects a value to be, given by the key that led to it and not read from the
  // object. The role decides which entries are followed and whether /Metadata is looked for.
  enum class Role : std::uint8_t { Resources, FontMap, FontList, Font, Descriptor, XObjectMap, XObject, Plain };

  MetadataWalk(const cos::Document& doc, cos::Document* out) : doc_(doc), out_(out) {}

  std::uint64_t found = 0;

  // Whether the direct value changed.
  bool value(cos::Object& v, Role role, std::uint32_t depth) {
    if (depth > kTreeDepth || ++steps_ > kWalkSteps) return false;
    // For a reference the result is false even when the target changed: the target has been stored
    // under its own number, and the holder still has the same reference. True means that the
    // holder must store its own copy.
    if (const auto ref = v.as_ref()) {
      if (!seen_.insert(ref->num).second) return false;
      const cos::SharedObject object = doc_.get(*ref);
      if (!object) return false;
      // Edited as a copy, so the document's object is replaced only when something changed and
      // there is a document to write to.
      cos::Object copy = *object;
      if (inner(copy, role, depth) && out_) out_->set(ref->num, ref->gen, std::move(copy));
      return false;
    }
    return inner(v, role, depth);
  }

 private:
  bool inner(cos::Object& o, Role role, std::uint32_t depth) {
    cos::Dict* d = o.as_dict_mut();
    // For a stream the entries are in its dictionary, so images, forms and font files are treated
    // like plain dictionaries.
    if (cos::Stream* s = o.as_stream_mut()) d = &s->dict;
    if (role == Role::FontList) {
      cos::Array* list = o.as_array_mut();
      if (!list) return false;
      bool changed = false;
      // The |= is deliberate here and below: with a short-circuiting || the walk would stop
      // visiting elements after the first change and leave their metadata in place.
      for (cos::Object& element : *list) changed |= value(element, Role::Font, depth + 1);
      return changed;
    }
    if (!d) return false;
    bool changed = false;
    switch (role) {
      case Role::Resources:
        changed |= entry(*d, "Font", Role::FontMap, depth);
        changed |= entry(*d, "XObject", Role::XObjectMap, depth);
        break;
      case Role::FontMap:
      case Role::XObjectMap:
        for (auto& [key, element] : d->entries_mut())
          changed |= value(element, role == Role::FontMap ? Role::Font : Role::XObject, depth + 1);
        break;
      case Role::Font:
        changed |= strip(*d);
        changed |= entry(*d, "DescendantFonts", Role::FontList, depth);
        changed |= entry(*d, "FontDescriptor", Role::Descriptor, depth);
        changed |= entry(*d, "Resources", Role::Resources, depth);
        break;
      case Role::Descriptor:
        changed |= strip(*d);
        for (std::string_view key : {"FontFile", "FontFile2", "FontFile3"})
          changed |= entry(*d, key, Role::Plain, depth);
        break;
      case Role::XObject:
        changed |= strip(*d);
        changed |= entry(*d, "SMask", Role::Plain, depth);
        // Only form XObjects have resources of their own to follow.
        if (d->name("Subtype") == "Form") changed |= entry(*d, "Resources", Role::Resources, depth);
        break;
      case Role::Plain: changed |= strip(*d); break;
      case Role::FontList: break;
    }
    return changed;
  }

  bool entry(cos::Dict& d, std::string_view key, Role role, std::uint32_t depth) {
    cos::Object* v = d.get_mut(key);
    return v && value(*v, role, depth + 1);
  }

  // Counts the entry in both modes but reports a change only when writing, so a counting walk
  // never asks a holder to store anything.
  bool strip(cos::Dict& d) {
    if (!d.contains("Metadata")) return false;
    ++found;
    if (!out_) return false;
    remove_all(d, "Metadata");
    return true;
  }

  const cos::Document& doc_;
  cos::Document* out_;
  // Kept for the whole walk over all pages: a font used on ten pages is counted and rewritten
  // once.
  std::unordered_set<std::uint32_t> seen_;
  std::uint64_t steps_ = 0;
};

// Counts (out null) or removes the metadata that the pages' resources reach.
RedactResult<std::uint64_t> resource_metadata(const cos::Document& doc, cos::Document* out) {
  // One walk serves all pages, so that objects they share are counted once.
  MetadataWalk walk(doc, out);
  for (const model::Page& page : model::pages(doc)) {
    const cos::Object* resources = page.dict.get("Resources");
    if (!resources) continue;
    cos::Object copy = *resources;
    // True comes back only for resources written directly into the page that were changed; those
    // are stored through the page. Resources behind a reference have been stored by the walk
    // itself.
    if (!walk.value(copy, MetadataWalk::Role::Resources, 0) || !out) continue;
    auto stored = out->update_dict(page.id.num, page.id.gen, [&](cos::Dict& d) { d.set("Resources", copy); });
    if (!stored) return std::unexpected(RedactError(stored.error()));
  }
  return walk.found;
}

// --- Scan ---

struct Annotations {
  // Copies of the annotation dictionaries of all pages, in page order. They do not follow later
  // edits of the document.
  std::vector<cos::Dict> dicts;
  // The objects that the pages' /Annots name.
  std::unordered_set<std::uint32_t> refs;
};

Annotations annotations(const cos::Document& doc, const std::vector<model::Page>& pages) {
  Annotations out;
  for (const model::Page& page : pages) {
    for (const cos::Object& entry : annots_of(doc, page.dict)) {
      if (const auto ref = entry.as_ref()) out.refs.insert(ref->num);
      const cos::SharedObject resolved = doc.resolve(entry);
      if (const cos::Dict* dict = dict_in(resolved)) out.dicts.push_back(*dict);
    }
  }
  return out;
}

std::uint64_t count_pages_with(const std::vector<model::Page>& pages, std::string_view key) {
  return static_cast<std::uint64_t>(
      std::count_if(pages.begin(), pages.end(), [&](const model::Page& p) { return p.dict.contains(key); }));
}

template <class Pred>
std::uint64_t count_annots(const Annotations& annots, Pred pred) {
  return static_cast<std::uint64_t>(std::count_if(annots.dicts.begin(), annots.dicts.end(), pred));
}

// An /OpenAction may also be an array, a destination that only chooses the opening view. That is
// not counted, and remove_hidden leaves it in place.
bool opens_with_action(const cos::Document& doc, const cos::Dict& catalog) {
  const cos::Object* open = catalog.get("OpenAction");
  if (!open) return false;
  const cos::SharedObject resolved = doc.resolve(*open);
  return resolved && (resolved->as_dict() || resolved->as_stream());
}

// --- Removal steps ---

cos::Dict dict_or_empty(const cos::SharedObject& object) {
  const cos::Dict* dict = dict_in(object);
  return dict ? *dict : cos::Dict{};
}

RedactResult<> remove_fields(cos::Document& doc, const Catalog& cat) {
  // Flattening draws a widget's appearance into the page, so a field with even one widget that
  // lacks /AP is redrawn first. Without that, its value would have nothing to be drawn from.
  for (const forms::Field& field : forms::fields_with_adopted(doc).fields) {
    const bool missing = std::any_of(field.widgets.begin(), field.widgets.end(), [&](const forms::Widget& w) {
      const cos::SharedObject dict_object = doc.get(w.object.num);
      const cos::Dict* dict = dict_in(dict_object);
      return !dict || !dict->contains("AP");
    });
    if (!missing) continue;
    if (auto redrawn = forms::author::redraw_field(doc, field.name); !redrawn)
      return std::unexpected(RedactError(redrawn.error()));
  }
  // All page indices from 0 up, since the fields of the whole document are to be flattened.
  std::vector<std::size_t> every(model::pages(doc).size());
  std::iota(every.begin(), every.end(), std::size_t{0});
  edit::flatten::Helpers helpers;
  // A field whose appearance only a viewer would draw (/NeedAppearances) is
  // redrawn too, so that the value drawn into the page is the field's own.
  helpers.redraw_field = [](cos::Document& d, const std::string& name) -> std::expected<void, std::string> {
    if (auto redrawn = forms::author::redraw_field(d, name); !redrawn)
      return std::unexpected(redrawn.error().display());
    return {};
  };
  auto flattened =
      edit::flatten::flatten_which(doc, every, edit::flatten::FlattenSelection{false, true, false}, helpers);
  if (!flattened) return std::unexpected(RedactError(flattened.error()));
  // Read again and not taken from cat, whose copy dates from before the fields were redrawn and
  // flattened; storing that copy would undo whatever these steps changed in the catalog.
  const cos::SharedObject object = doc.get(cat.ref.num);
  const cos::Dict* dict = dict_in(object);
  if (!dict) return std::unexpected(RedactError(cos::CosError::not_dictionary(cat.ref)));
  cos::Dict changed = *dict;
  remove_all(changed, "AcroForm");
  doc.set(cat.ref.num, cat.ref.gen, cos::Object(std::move(changed)));
  return {};
}

// Strips /AA and /A from an annotation dictionary.
void drop_actions(cos::Dict& annot) {
  remove_all(annot, "AA");
  remove_all(annot, "A");
}

// Makes the changes that belong to pages and their annotations for all requested kinds in a single
// pass. Each page is stored again, even when the request concerns something else.
RedactResult<> rewrite_pages(cos::Document& doc, std::span<const Hidden> request) {
  const bool comments = requested(request, Kind::Comments);
  const bool attachments = requested(request, Kind::Attachments);
  const bool links = requested(request, Kind::LinksActionsScripts);
  const bool metadata = requested(request, Kind::Metadata);
  const bool private_data = requested(request, Kind::PrivateData);
  // Decides by subtype whether an annotation goes as a whole. Widgets do not go here;
  // remove_fields deals with them.
  const auto doomed = [&](const cos::Dict& annot) {
    if (request.empty()) return false;
    const std::string_view subtype = subtype_of(annot);
    return (comments && is_comment(subtype)) || (attachments && subtype == "FileAttachment") ||
           (links && subtype == "Link");
  };
  for (const model::Page& page : model::pages(doc)) {
    const cos::Array entries = annots_of(doc, page.dict);
    // Collected in a pass of its own, because a popup may stand before its parent in /Annots and
    // can be judged only once all deletions on the page are known.
    std::set<cos::ObjRef> deleted;
    for (const cos::Object& entry : entries) {
      const auto ref = entry.as_ref();
      if (!ref) continue;
      const cos::SharedObject dict_object = doc.get(ref->num);
      const cos::Dict* dict = dict_in(dict_object);
      if (dict && doomed(*dict)) deleted.insert(*ref);
    }
    cos::Array kept;
    for (const cos::Object& entry : entries) {
      const auto ref = entry.as_ref();
      if (!ref) {
        // Written directly into /Annots: judged like the others.
        const cos::Dict* dict = entry.dict_of();
        if (dict && doomed(*dict)) continue;
        cos::Object copy = entry;
        cos::Dict* own = copy.as_dict_mut();
        if (cos::Stream* s = copy.as_stream_mut()) own = &s->dict;
        // A direct annotation has no object to update, so its actions are taken from the copy that
        // goes into the new array.
        if (own && links && carries_actions(doc, *own)) drop_actions(*own);
        kept.push_back(std::move(copy));
        continue;
      }
      if (deleted.contains(*ref)) continue;
      const cos::SharedObject object = doc.get(ref->num);
      const cos::Dict* dict = dict_in(object);
      if (dict && subtype_of(*dict) == "Popup") {
        const cos::Object* parent = dict->get("Parent");
        const auto parent_ref = parent ? parent->as_ref() : std::nullopt;
        // A popup goes with its parent; left behind, it would still point to the deleted
        // annotation and so keep that object reachable.
        if (parent_ref && deleted.contains(*parent_ref)) continue;
      }
      // The annotation stays but loses its actions. Its object is changed in place, and the array
      // keeps the same reference.
      if (dict && links && carries_actions(doc, *dict)) {
        auto stored = doc.update_dict(ref->num, ref->gen, drop_actions);
        if (!stored) return std::unexpected(RedactError(cos::CosError::not_dictionary(*ref)));
      }
      kept.push_back(entry);
    }
    // The new dictionary starts from the page object as it is stored now, not from the copy that
    // the page walk handed out.
    const cos::SharedObject own_object = doc.get(page.id.num);
    const cos::Dict* own = dict_in(own_object);
    if (!own) return std::unexpected(RedactError(cos::CosError::not_dictionary(page.id)));
    cos::Dict changed = *own;
    // A page without remaining annotations loses the key. Otherwise the array is written directly
    // into the page, even if it was a reference before.
    if (kept.empty())
      remove_all(changed, "Annots");
    else
      changed.set("Annots", cos::Object(std::move(kept)));
    if (private_data) remove_all(changed, "PieceInfo");
    if (metadata) remove_all(changed, "Metadata");
    if (links) remove_all(changed, "AA");
    auto stored = doc.update_dict(page.id.num, page.id.gen, [&](cos::Dict& d) { d = std::move(changed); });
    if (!stored) return std::unexpected(RedactError(stored.error()));
  }
  return {};
}

// Keeps the order of what remains. Elements that are not references stay as they are.
cos::Array without_refs(const cos::Array& array, const std::vector<cos::ObjRef>& hidden) {
  cos::Array kept;
  for (const cos::Object& element : array) {
    const auto ref = element.as_ref();
    if (ref && std::find(hidden.begin(), hidden.end(), *ref) != hidden.end()) continue;
    kept.push_back(element);
  }
  return kept;
}

// The array under `key` (resolved) without the references to hidden groups;
// none when it is no array.
std::optional<cos::Array> without_groups(const cos::Document& doc, const cos::Dict& dict, std::string_view key,
                                         const std::vector<cos::ObjRef>& hidden) {
  const cos::Object* value = dict.get(key);
  if (!value) return std::nullopt;
  const cos::SharedObject resolved = doc.resolve(*value);
  const cos::Array* array = resolved ? resolved->as_array() : nullptr;
  if (!array) return std::nullopt;
  return without_refs(*array, hidden);
}

void drop_layers(const cos::Document& doc, cos::Dict& catalog, const std::vector<cos::ObjRef>& hidden) {
  if (hidden.empty()) return;
  // These are copies, and so is the configuration below; changes count only once they are set
  // back, the configuration into properties and properties into the catalog.
  std::optional<cos::Dict> properties = sub(doc, catalog, "OCProperties");
  if (!properties) return;
  if (auto groups = without_groups(doc, *properties, "OCGs", hidden))
    properties->set("OCGs", cos::Object(std::move(*groups)));
  if (std::optional<cos::Dict> config = sub(doc, *properties, "D")) {
    // A key that is absent or holds no array is left as it was.
    for (std::string_view key : {"ON", "OFF", "Order", "Locked"})
      if (auto list = without_groups(doc, *config, key, hidden)) config->set(key, cos::Object(std::move(*list)));
    // The radio-button groups and the usage rules list groups too: each
    // list loses the hidden ones, and a list left empty goes.
    const auto lists = [&](std::string_view key, std::string_view inner) {
      const cos::Object* value = config->get(key);
      const cos::SharedObject resolved = value ? doc.resolve(*value) : nullptr;
      const cos::Array* items = resolved ? resolved->as_array() : nullptr;
      if (!items) return;
      cos::Array kept;
      for (const cos::Object& item : *items) {
        const cos::SharedObject entry = doc.resolve(item);
        const cos::Dict* rule = inner.empty() ? nullptr : dict_in(entry);
        const cos::Array* group = inner.empty() && entry ? entry->as_array() : nullptr;
        std::optional<cos::Array> groups = group  ? std::optional(without_refs(*group, hidden))
                                           : rule ? without_groups(doc, *rule, inner, hidden)
                                                  : std::nullopt;
        // An item of another shape is kept unread. With group 3 hidden, [[1 2] [3]] becomes [[1
        // 2]]: the second list is left empty and goes.
        if (!groups) {
          kept.push_back(item);
        } else if (!groups->empty() && rule) {
          cos::Dict copy = *rule;
          copy.set(inner, cos::Object(std::move(*groups)));
          kept.emplace_back(std::move(copy));
        } else if (!groups->empty()) {
          kept.emplace_back(std::move(*groups));
        }
      }
      config->set(key, cos::Object(std::move(kept)));
    };
    lists("RBGroups", {});
    lists("AS", "OCGs");
    properties->set("D", cos::Object(std::move(*config)));
  }
  // Written as a direct value even if it was a reference, so the catalog no longer leads to the
  // former object with its full list of groups.
  catalog.set("OCProperties", cos::Object(std::move(*properties)));
}

// A membership dictionary that some shown group keeps showing still lists
// the hidden groups: they leave the lists that show their content when any
// group is on or when all are off, which read the same without a group that
// is never on. Dictionaries with another policy or an expression stay.
void unlist_from_memberships(cos::Document& doc, const std::vector<cos::ObjRef>& hidden) {
  if (hidden.empty()) return;
  for (const std::uint32_t num : doc.object_numbers()) {
    const cos::SharedObject object = doc.get(num);
    const cos::Dict* dict = object ? object->as_dict() : nullptr;
    if (!dict || dict->name("Type") != "OCMD" || dict->contains("VE")) continue;
    // A missing /P passes this test, because the default policy is AnyOn.
    if (const auto policy = dict->name("P"); policy && *policy != "AnyOn" && *policy != "AllOff") continue;
    const cos::Object* groups = dict->get("OCGs");
    const cos::SharedObject resolved = groups ? doc.resolve(*groups) : nullptr;
    const cos::Array* listed = resolved ? resolved->as_array() : nullptr;
    if (!listed) continue;
    cos::Array kept = without_refs(*listed, hidden);
    // Nothing to store when no hidden group was listed. A list of hidden groups alone is also
    // left: an empty one has no effect on visibility, so the content it governs would appear.
    if (kept.size() == listed->size() || kept.empty()) continue;
    cos::Dict copy = *dict;
    copy.set("OCGs", cos::Object(std::move(kept)));
    doc.set(num, doc.generation(num), cos::Object(std::move(copy)));
  }
}

// Scripts outside the annotations and the document's own actions: in the
// outline items' actions, in the field dictionaries' /AA and in the XFA
// packets (which go with /NeedsRendering; the fields stay).
RedactResult<> drop_other_scripts(cos::Document& doc, cos::Dict& catalog) {
  for (const cos::ObjRef item : scripted_outline_items(doc, catalog)) {
    const cos::SharedObject dict_object = doc.get(item.num);
    const cos::Dict* dict = dict_in(dict_object);
    if (!dict) continue;
    cos::Dict changed = *dict;
    const cos::Object* action = changed.get("A");
    const cos::SharedObject head_object = action ? doc.resolve(*action) : nullptr;
    const cos::Dict* head = dict_in(head_object);
    // When the chain starts with a script, or its head is not a dictionary, the whole action goes.
    // For a /GoTo followed by a script, the /GoTo stays and only its /Next is cut.
    if (!head || head->name("S") == "JavaScript") {
      remove_all(changed, "A");
    } else {
      // A script further along the chain costs the actions after the first.
      cos::Dict first = *head;
      remove_all(first, "Next");
      // Set as a direct copy, so an action object that others also refer to is not altered through
      // this item.
      changed.set("A", cos::Object(std::move(first)));
    }
    doc.set(item.num, item.gen, cos::Object(std::move(changed)));
  }
  // Reaches the field nodes that are not on any page, such as parents that pass their actions down
  // to widgets; the annotations on pages have been through rewrite_pages before.
  for (const cos::ObjRef node : field_nodes(doc, catalog)) {
    const cos::SharedObject dict_object = doc.get(node.num);
    const cos::Dict* dict = dict_in(dict_object);
    if (!dict || !dict->contains("AA")) continue;
    auto stored = doc.update_dict(node.num, node.gen, [](cos::Dict& d) { remove_all(d, "AA"); });
    if (!stored) return std::unexpected(RedactError(stored.error()));
  }
  // A form whose XFA packets contain no script element keeps them.
  if (xfa_scripts(doc) == 0) return {};
  remove_all(catalog, "NeedsRendering");
  cos::Object* form = catalog.get_mut("AcroForm");
  if (!form) return {};
  // The form dictionary may be an object of its own or be written into the catalog; the first is
  // stored here, the second with the catalog.
  if (const auto ref = form->as_ref()) {
    const cos::SharedObject dict_object = doc.get(ref->num);
    const cos::Dict* dict = dict_in(dict_object);
    if (!dict) return {};
    cos::Dict changed = *dict;
    remove_all(changed, "XFA");
    remove_all(changed, "NeedsRendering");
    doc.set(ref->num, ref->gen, cos::Object(std::move(changed)));
  } else if (cos::Dict* dict = form->as_dict_mut()) {
    remove_all(*dict, "XFA");
    remove_all(*dict, "NeedsRendering");
  }
  return {};
}

}  // namespace

// --- Kinds ---

std::optional<Hidden> Hidden::from_id(std::string_view id) {
  for (std::size_t i = 0; i < kCount; ++i)
    if (kTexts[i].id == id) return Hidden(static_cast<Kind>(i));
  return std::nullopt;
}

// The check comes before the cast, so no Hidden is made whose number would lie outside kTexts.
std::optional<Hidden> Hidden::from_number(std::uint64_t number) {
  if (number >= kCount) return std::nullopt;
  return Hidden(static_cast<Kind>(number));
}

std::array<Hidden, Hidden::kCount> Hidden::all() {
  // The order is that of the enumerators, the same as in kTexts and in the result of scan.
  return {Kind::Metadata,   Kind::Attachments,         Kind::Comments,
          Kind::FormFields, Kind::HiddenText,          Kind::HiddenLayers,
          Kind::Bookmarks,  Kind::LinksActionsScripts, Kind::PrivateData};
}

std::string_view Hidden::id() const { return kTexts[number()].id; }
std::string_view Hidden::label() const { return kTexts[number()].label; }

// --- Lookups ---

std::optional<Catalog> catalog(const cos::Document& doc) {
  // The root must be a reference, since its number and generation are needed to store a changed
  // catalog. The dictionary returned is a copy from the time of the call.
  const cos::Object* root = doc.trailer().get("Root");
  const auto ref = root ? root->as_ref() : std::nullopt;
  if (!ref) return std::nullopt;
  const cos::SharedObject dict_object = doc.get(ref->num);
  const cos::Dict* dict = dict_in(dict_object);
  if (!dict) return std::nullopt;
  return Catalog{*ref, *dict};
}

// Follows a reference and returns a copy, so a caller who changes the result has to set it back. A
// missing key and a value that is no dictionary give the same empty answer.
std::optional<cos::Dict> sub(const cos::Document& doc, const cos::Dict& dict, std::string_view key) {
  const cos::Object* value = dict.get(key);
  if (!value) return std::nullopt;
  const cos::SharedObject found_object = doc.resolve(*value);
  const cos::Dict* found = dict_in(found_object);
  if (!found) return std::nullopt;
  return *found;
}

// The groups that the default configuration /D leaves off. Without a catalog, /OCProperties or /D
// there are none.
std::vector<cos::ObjRef> hidden_layers(const cos::Document& doc) {
  const std::optional<Catalog> cat = catalog(doc);
  if (!cat) return {};
  const std::optional<cos::Dict> properties = sub(doc, cat->dict, "OCProperties");
  if (!properties) return {};
  const std::optional<cos::Dict> config = sub(doc, *properties, "D");
  if (!config) return {};
  const auto refs = [&](const cos::Dict& dict, std::string_view key) {
    std::vector<cos::ObjRef> out;
    const cos::Object* value = dict.get(key);
    if (!value) return out;
    const cos::SharedObject resolved = doc.resolve(*value);
    const cos::Array* array = resolved ? resolved->as_array() : nullptr;
    if (!array) return out;
    for (const cos::Object& element : *array)
      if (const auto ref = element.as_ref()) out.push_back(*ref);
    return out;
  };
  const std::vector<cos::ObjRef> groups = refs(*properties, "OCGs");
  const std::vector<cos::ObjRef> on = refs(*config, "ON");
  const std::vector<cos::ObjRef> off = refs(*config, "OFF");
  const auto among = [](const std::vector<cos::ObjRef>& list, cos::ObjRef r) {
    return std::find(list.begin(), list.end(), r) != list.end();
  };
  std::vector<cos::ObjRef> hidden;
  const cos::Object* base = config->get("BaseState");
  // With /BaseState OFF a group is hidden unless /ON lists it: groups 5, 6, 7 and /ON [6] give 5
  // and 7. Otherwise /OFF decides, limited to known groups: /OFF [6 9] gives just 6.
  if (base && base->is_name("OFF")) {
    for (const cos::ObjRef g : groups)
      if (!among(on, g)) hidden.push_back(g);
  } else {
    for (const cos::ObjRef g : off)
      if (among(groups, g)) hidden.push_back(g);
  }
  return hidden;
}

namespace {

// The page-tree nodes above the pages hand their /Resources down: those
// that name hidden layers lose the entries too, in place (a page that
// inherits them has already been read, and its kept content names none).
// The nodes are those the page walk passes through: the pages inherit
// from them whatever their /Parent says.
void unlist_from_nodes(cos::Document& doc, const std::vector<cos::ObjRef>& hidden) {
  if (hidden.empty()) return;
  // Collected first and changed afterwards, so the page tree is not altered while it is being
  // walked.
  std::vector<cos::ObjRef> nodes;
  model::walk_pages(
      doc, [](cos::ObjRef, const cos::Dict&, const cos::Dict&) {},
      [&](cos::ObjRef ref, const cos::Array&) { nodes.push_back(ref); });
  for (const cos::ObjRef ref : nodes) {
    const cos::SharedObject node = doc.get(ref);
    const cos::Dict* dict = dict_in(node);
    const cos::Object* value = dict ? dict->get("Resources") : nullptr;
    if (!value) continue;
    const auto shared = value->as_ref();
    const cos::SharedObject resolved = doc.resolve(*value);
    cos::Dict resources = dict_or_empty(resolved);
    if (!interp::drop_layer_properties(doc, resources, hidden)) continue;
    // Shared resources are changed in their own object, so that other users of the reference lose
    // the names too; direct ones are set back into the node.
    if (shared && resolved && resolved->as_dict())
      doc.set(shared->num, shared->gen, cos::Object(std::move(resources)));
    else if (!shared)
      (void)doc.update_dict(ref.num, ref.gen, [&](cos::Dict& d) { d.set("Resources", cos::Object(resources)); });
  }
}

}  // namespace

// --- Content pass ---

RedactResult<std::uint64_t> content_pass(cos::Document& doc, bool hidden_text, bool hidden_layers_on, bool write) {
  // Runs the interpreter over the content of each page and returns how much hidden text and how
  // many hidden sections it found. With write off, nothing is stored and the result is only a
  // count. Without hidden text requested and without hidden groups there is no work.
  const std::vector<cos::ObjRef> groups = hidden_layers_on ? hidden_layers(doc) : std::vector<cos::ObjRef>{};
  if (!hidden_text && groups.empty()) return 0;
  const std::size_t page_count = model::pages(doc).size();
  std::uint64_t count = 0;
  for (std::size_t index = 0; index < page_count; ++index) {
    // Afresh: writing changes the pages before this one.
    const std::vector<model::Page> pages = model::pages(doc);
    if (index >= pages.size()) break;
    const model::Page& page = pages[index];
    auto content = page_streams(doc, page.dict, index);
    if (!content) {
      // A page whose streams cannot be read is skipped when counting but stops a removal: going on
      // would leave its hidden content in place while reporting success.
      if (!write) continue;
      return std::unexpected(content.error());
    }
    const cos::Dict resources = interp::res_dict(doc, page.dict, "Resources");
    Tally tally;
    interp::Scope scope(tally);
    if (hidden_text) {
      const content::Rect crop = page.crop(doc);
      // A box may be given by any two opposite corners; the area is put in order so that its lower
      // bounds come first.
      scope.hidden_text_area = Rect{std::min(crop.x0, crop.x1), std::min(crop.y0, crop.y1), std::max(crop.x0, crop.x1),
                                    std::max(crop.y0, crop.y1)};
    }
    scope.hidden_layers = groups;
    scope.count_only = !write;
    const interp::Output out = interp::process(doc, scope, content->bytes, resources, content::Matrix::identity());
    count += scope.layers_removed + out.found + tally.glyphs_removed;
    if (!write) continue;

    cos::Array elements = content->streams;
    bool replaced = false;
    for (std::size_t i = 0; i < out.streams.size() && i < elements.size(); ++i) {
      // An empty slot means that this stream needs no change, so its reference stays in the array.
      if (!out.streams[i]) continue;
      cos::Dict dict;
      const cos::SharedObject old = doc.resolve(elements[i]);
      if (const cos::Stream* stream = old ? old->as_stream() : nullptr) dict = stream->dict;
      // The old length does not fit the new data.
      remove_all(dict, "Length");
      // Stored as a new object; the old one is not overwritten, because another page may use the
      // same stream.
      elements[i] = cos::ObjRef{doc.add(cos::Object(cos::Stream::flate(std::move(dict), *out.streams[i]))), 0};
      replaced = true;
    }
    cos::Dict new_resources = resources;
    cos::Dict xobjects = interp::res_dict(doc, resources, "XObject");
    for (const auto& [name, ref] : out.xobjects) xobjects.set(name, cos::Object(ref));
    // The page no longer paints the XObjects on hidden layers; were their
    // names kept, the next save would still write what they hold.
    const std::size_t named = xobjects.size();
    // Nor the forms it now paints through copies.
    for (const std::string& name : out.retired_xobjects)
      while (xobjects.remove(name)) {
      }
    std::erase_if(xobjects.entries_mut(), [&](const auto& entry) {
      const cos::SharedObject object = doc.resolve(entry.second);
      const cos::Dict* dict = dict_in(object);
      const cos::Object* oc = dict ? dict->get("OC") : nullptr;
      return oc && interp::Scope::layer_hidden(groups, doc, *oc);
    });
    const bool pruned = xobjects.size() != named;
    if (!out.xobjects.empty() || pruned) new_resources.set("XObject", cos::Object(std::move(xobjects)));
    // Nor may the page name the hidden layers, or the property lists that
    // only the removed sections used: the next save would write them, the
    // layers' names with them.
    bool unlisted = false;
    if (!out.retired_properties.empty() && new_resources.contains("Properties")) {
      cos::Dict properties = interp::res_dict(doc, new_resources, "Properties");
      for (const std::string& name : out.retired_properties)
        while (properties.remove(name)) unlisted = true;
      if (unlisted) new_resources.set("Properties", cos::Object(std::move(properties)));
    }
    if (interp::drop_layer_properties(doc, new_resources, groups)) unlisted = true;
    // Leaves the page object alone when neither its content nor the names it uses have changed.
    if (!replaced && out.xobjects.empty() && !pruned && !unlisted) continue;
    auto stored = doc.update_dict(page.id.num, page.id.gen, [&](cos::Dict& d) {
      if (replaced) d.set("Contents", cos::Object(std::move(elements)));
      d.set("Resources", cos::Object(std::move(new_resources)));
    });
    if (!stored) return std::unexpected(RedactError(cos::CosError::not_dictionary(page.id)));
  }
  // Comes after the page loop: pages that inherit resources from these nodes must have been read
  // with the layer names still in place, or their hidden sections could not be recognised.
  if (write) unlist_from_nodes(doc, groups);
  return count;
}

// --- Counts ---

std::uint64_t outline_len(const cos::Document& doc, const cos::Object* first, std::uint32_t depth) {
  std::unordered_set<std::uint32_t> seen;
  auto nothing = [](const std::optional<cos::ObjRef>&, const cos::Dict&) {};
  return walk_outline(doc, first, depth, seen, nothing);
}

std::uint64_t name_tree_len(const cos::Document& doc, const cos::Dict& node, std::uint32_t depth) {
  std::unordered_set<std::uint32_t> seen;
  return name_tree_walk(doc, node, depth, seen);
}

// Returns one entry for each kind in enumerator order, zeros included; remove_hidden looks its
// counts up by kind number and depends on that. Without a catalog the catalog's share is zero,
// while pages are still counted.
std::vector<Finding> scan(const cos::Document& doc) {
  const std::optional<Catalog> cat = catalog(doc);
  const cos::Dict root = cat ? cat->dict : cos::Dict{};
  const std::vector<model::Page> pages = model::pages(doc);
  const Annotations annots = annotations(doc, pages);
  const std::optional<cos::Dict> names = sub(doc, root, "Names");
  // content_pass takes a document it may change, so the counting passes get a clone and the
  // caller's document stays const.
  cos::Document copy = doc.clone();

  std::vector<Finding> out;
  const auto add = [&](Kind kind, std::uint64_t count) { out.emplace_back(Hidden(kind), count); };

  std::uint64_t metadata = 0;
  if (const cos::Object* info = doc.trailer().get("Info")) {
    const cos::SharedObject resolved = doc.resolve(*info);
    // Each entry of the information dictionary counts as one: a title, an author and a date add 3.
    if (const cos::Dict* dict = dict_in(resolved)) metadata += dict->size();
  }
  metadata += root.contains("Metadata") ? 1 : 0;
  metadata += count_pages_with(pages, "Metadata");
  metadata += resource_metadata(doc, nullptr).value_or(0);
  add(Kind::Metadata, metadata);

  add(Kind::Attachments, tree_len(doc, names, "EmbeddedFiles") + count_annots(annots, [](const cos::Dict& a) {
                           return subtype_of(a) == "FileAttachment";
                         }));
  add(Kind::Comments, count_annots(annots, [](const cos::Dict& a) { return is_comment(subtype_of(a)); }));
  add(Kind::FormFields, forms::fields_with_adopted(doc).fields.size());
  add(Kind::HiddenText, content_pass(copy, true, false, false).value_or(0));
  std::uint64_t layers = hidden_layers(doc).size();
  // The figure adds the hidden groups themselves to the pieces of content found on them: 2 groups
  // with 5 pieces give 7.
  if (layers != 0) layers += content_pass(copy, false, true, false).value_or(0);
  add(Kind::HiddenLayers, layers);
  std::uint64_t bookmarks = 0;
  if (const std::optional<cos::Dict> outlines = sub(doc, root, "Outlines"))
    bookmarks = outline_len(doc, outlines->get("First"), 0);
  add(Kind::Bookmarks, bookmarks);

  std::uint64_t links = count_annots(annots, [](const cos::Dict& a) { return subtype_of(a) == "Link"; });
  links += opens_with_action(doc, root) ? 1 : 0;
  links += root.contains("AA") ? 1 : 0;
  links += count_pages_with(pages, "AA");
  // These are added to the links counted above, so a link whose action runs a script adds to both
  // counts.
  links += count_annots(annots, [&](const cos::Dict& a) { return carries_actions(doc, a); });
  links += tree_len(doc, names, "JavaScript");
  links += scripted_outline_items(doc, root).size();
  for (const cos::ObjRef node : field_nodes(doc, root)) {
    // A field that is also an annotation on a page has had its /AA counted with the annotations.
    if (annots.refs.contains(node.num)) continue;
    const cos::SharedObject dict_object = doc.get(node.num);
    const cos::Dict* dict = dict_in(dict_object);
    if (dict && dict->contains("AA")) ++links;
  }
  links += cat ? xfa_scripts(doc) : 0;
  add(Kind::LinksActionsScripts, links);

  add(Kind::PrivateData, (root.contains("PieceInfo") ? 1 : 0) + count_pages_with(pages, "PieceInfo"));
  return out;
}

// --- Removal ---

RedactResult<std::vector<Finding>> remove_hidden(cos::Document& doc, std::span<const Hidden> request) {
  // Taken before anything changes, since the result reports what was there and the later steps
  // consult it.
  const std::vector<Finding> counts = scan(doc);
  const auto counted = [&](Kind kind) { return counts[static_cast<std::size_t>(kind)].second != 0; };
  const auto wanted = [&](Kind kind) { return requested(request, kind) && counted(kind); };
  const std::optional<Catalog> cat = catalog(doc);
  if (!cat) return std::unexpected(RedactError::nothing_hidden());

  // Comes before the fields are drawn into the pages, so the values drawn there are not examined
  // as page content. The pass is skipped when the scan counted nothing for the requested kinds.
  if (wanted(Kind::HiddenText) || wanted(Kind::HiddenLayers)) {
    auto cut = content_pass(doc, requested(request, Kind::HiddenText), requested(request, Kind::HiddenLayers), true);
    if (!cut) return std::unexpected(cut.error());
  }
  if (wanted(Kind::FormFields)) {
    if (auto removed = remove_fields(doc, *cat); !removed) return std::unexpected(removed.error());
  }
  if (auto pages = rewrite_pages(doc, request); !pages) return std::unexpected(pages.error());
  if (requested(request, Kind::Metadata)) {
    if (auto stripped = resource_metadata(doc, &doc); !stripped) return std::unexpected(stripped.error());
  }

  // Read while the stored catalog still has its layer configuration; drop_layers works on the copy
  // below, so this list stays complete for both layer steps.
  const std::vector<cos::ObjRef> groups = hidden_layers(doc);
  // Read from the document again, because remove_fields may have stored a catalog without
  // /AcroForm; starting from cat->dict would bring the form back.
  cos::Dict root = dict_or_empty(doc.get(cat->ref.num));
  // A copy that several kinds take trees out of; it is put back, or dropped if empty, after the
  // loop.
  std::optional<cos::Dict> names = sub(doc, root, "Names");
  std::vector<Finding> result;
  for (const Hidden kind : request) {
    switch (kind.kind()) {
      case Kind::Metadata:
        remove_all(root, "Metadata");
        remove_all(doc.trailer_mut(), "Info");
        break;
      case Kind::Attachments:
        if (names) remove_all(*names, "EmbeddedFiles");
        remove_all(root, "AF");
        // Opening on the attachments pane would show an empty pane.
        if (const cos::Object* mode = root.get("PageMode"); mode && mode->is_name("UseAttachments"))
          remove_all(root, "PageMode");
        break;
      // Fully handled by the steps before the loop; nothing of theirs remains in the catalog copy.
      case Kind::Comments:
      case Kind::FormFields:
      case Kind::HiddenText: break;
      case Kind::HiddenLayers:
        drop_layers(doc, root, groups);
        unlist_from_memberships(doc, groups);
        break;
      case Kind::Bookmarks:
        remove_all(root, "Outlines");
        if (const cos::Object* mode = root.get("PageMode"); mode && mode->is_name("UseOutlines"))
          remove_all(root, "PageMode");
        break;
      case Kind::LinksActionsScripts:
        if (opens_with_action(doc, root)) remove_all(root, "OpenAction");
        remove_all(root, "AA");
        if (names) remove_all(*names, "JavaScript");
        // Works on root and not on the stored catalog, so an outline that an earlier kind has
        // already dropped is not walked again.
        if (auto dropped = drop_other_scripts(doc, root); !dropped) return std::unexpected(dropped.error());
        break;
      case Kind::PrivateData: remove_all(root, "PieceInfo"); break;
    }
    // Kinds for which the scan found nothing are processed too but left out of the result.
    if (counted(kind.kind())) result.emplace_back(kind, counts[kind.number()].second);
  }
  // A names dictionary left with no trees says nothing; it goes too.
  if (names && names->empty())
    remove_all(root, "Names");
  else if (names)
    root.set("Names", cos::Object(std::move(*names)));
  // Stored only now, when all kinds have made their changes to the copy; an earlier store would
  // miss the later ones.
  doc.set(cat->ref.num, cat->ref.gen, cos::Object(std::move(root)));
  if (result.empty()) return std::unexpected(RedactError::nothing_hidden());
  // An incremental save appends changes and leaves the former objects in the file, where the
  // removed data could still be read.
  doc.require_full_rewrite();
  if (requested(request, Kind::Metadata)) doc.withhold_mod_date();
  return result;
}

RedactResult<std::vector<Finding>> sanitize(cos::Document& doc) {
  const std::array<Hidden, Hidden::kCount> every = Hidden::all();
  auto removed = remove_hidden(doc, every);
  // Finding nothing is no failure here: the document is still marked for a full rewrite and the
  // result is an empty list. Any other error is returned before these marks are set.
  if (!removed && removed.error().kind() != RedactError::Kind::NothingHidden) return removed;
  doc.require_full_rewrite();
  doc.withhold_mod_date();
  if (!removed) return std::vector<Finding>{};
  return removed;
}

}  // namespace tavrel::redact::sanitize
