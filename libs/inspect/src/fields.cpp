// Form fields, destinations and name trees of the document overview.
#include <algorithm>
#include <cmath>

#include "inspect/inspector.h"
#include "platform/text.h"

namespace tavrel::inspect {

namespace {

// The order of the button tests decides when both bits are set: flags 0x18000 on a Btn give
// PushButton, and a Btn with neither bit is a CheckBox. Flags play no part for Tx and Sig.
FieldKind field_kind(const std::optional<std::string>& type, std::int64_t flags) {
  if (!type) return FieldKind::Unknown;
  if (*type == "Btn") {
    if (flags & 0x10000) return FieldKind::PushButton;
    if (flags & 0x8000) return FieldKind::Radio;
    return FieldKind::CheckBox;
  }
  if (*type == "Tx") return FieldKind::Text;
  if (*type == "Ch") return flags & 0x20000 ? FieldKind::Combo : FieldKind::List;
  if (*type == "Sig") return FieldKind::Signature;
  return FieldKind::Unknown;
}

// Visits a name tree's (resolved key, stored value) pairs: each node's own
// pairs, then its kids' in order. Nodes are visited once, to a bounded depth.
template <class Visit>
void walk_name_tree(const Inspector& in, const Dictionary& node, std::unordered_set<const Dictionary*>& visited,
                    std::uint32_t depth, const Visit& visit) {
  // The depth test comes first, so a node refused for its depth is not marked as visited and can
  // still be read when a shorter path reaches it.
  if (depth > kMaxNameTreeDepth || !visited.insert(&node).second) return;
  if (const Object* names = node.get("Names")) {
    if (const auto* pairs = in.resolve(*names).as_array()) {
      // A key left without a value at the end is dropped: five elements give two pairs. The value
      // is handed over as the array's own element, so visitors may keep its address.
      for (std::size_t i = 0; i + 1 < pairs->size(); i += 2) visit(in.resolve((*pairs)[i]), (*pairs)[i + 1]);
    }
  }
  if (const Object* kids = node.get("Kids")) {
    if (const auto* list = in.resolve(*kids).as_array()) {
      for (const Object& kid : *list) {
        if (const Dictionary* kd = in.dict(kid)) walk_name_tree(in, *kd, visited, depth + 1, visit);
      }
    }
  }
}

}  // namespace

// A reference is first looked up in the view's brief reading of fields; direct objects, and
// references without such a reading, go through dict.
const Dictionary* Inspector::field_dict(const Object& node) const {
  if (const ObjRef* ref = node.as_reference())
    if (const Dictionary* brief = structure_.brief_field(*ref)) return brief;
  return dict(node);
}

// Walks one node of the field tree. A node with named kids only hands its name, type and flags
// down to them; a node without any becomes one Field, its unnamed kids serving as its widgets. The
// caller's walk carries the references met so far, so a field reached by two paths is reported
// once.
void Inspector::field(const Object& node, const FieldInherit* inherited, std::vector<Field>& out, FieldWalk& walk,
                      std::uint32_t depth) const {
  if (depth > kMaxFieldDepth) return;
  const ObjRef* ref = node.as_reference();
  if (ref && !walk.visited.insert(*ref).second) return;
  const Dictionary* d = field_dict(node);
  if (!d) return;
  // Pushed only once the dictionary is known, so the returns above leave the stack balanced. Each
  // return below has to call let_go first, or the node would stay open for the rest of the walk.
  if (ref) walk.open.push_back(*ref);
  // The node's reading and its kids' are let go as the node ends, each kid
  // unless it is a node still being read further up (a file may name a
  // field among its own descendants).
  const structure::Array* kids = nullptr;
  const auto let_go = [&] {
    if (kids) {
      for (const Object& kid : *kids)
        if (const ObjRef* id = kid.as_reference(); id && std::ranges::find(walk.open, *id) == walk.open.end())
          structure_.done_with_field(*id);
    }
    // The node itself goes last: the kids array just walked may belong to its reading, and while
    // it is still on the stack a kid entry naming this same node is passed over. No pointer into
    // the node may be used afterwards.
    if (ref) {
      walk.open.pop_back();
      structure_.done_with_field(*ref);
    }
  };
  FieldInherit own;
  const std::string parent_name = inherited ? inherited->full_name : std::string();
  // Names join with dots: "b" under "a" becomes "a.b". A missing or blank /T adds nothing, and the
  // node goes by its parent's name.
  if (auto t = text(*d, "T")) {
    own.full_name = parent_name.empty() ? std::move(*t) : parent_name + "." + *t;
  } else {
    own.full_name = parent_name;
  }
  own.type = name(*d, "FT");
  if (!own.type && inherited) own.type = inherited->type;
  // A node's own flags replace the inherited ones as a whole; the two sets of bits are not
  // combined.
  if (const Object* ff = d->get("Ff"); ff && ff->as_integer()) {
    own.flags = *ff->as_integer();
  } else if (inherited) {
    own.flags = inherited->flags;
  }

  if (const Object* k = d->get("Kids")) kids = resolve(*k).as_array();
  if (kids) {
    std::vector<const Object*> named;
    for (const Object& kid : *kids) {
      if (const Dictionary* kd = field_dict(kid); kd && kd->contains("T")) named.push_back(&kid);
    }
    // One kid with a /T is enough to make this node a group, which yields no Field of its own.
    if (!named.empty()) {
      for (const Object* kid : named) field(*kid, &own, out, walk, depth + 1);
      let_go();
      return;
    }
  }

  Field result;
  // The name can be moved out here because no recursion follows that would still read it through
  // own.
  result.name = std::move(own.full_name);
  result.kind = field_kind(own.type, own.flags.value_or(0));

  if (const Object* v = d->get("V")) {
    const Object& value = resolve(*v);
    if (const auto* s = value.as_string()) {
      result.value = text_string(s->bytes);
    } else if (const auto* n = value.as_name()) {
      result.value = platform::utf8_lossy(n->bytes);
    } else if (const auto* items = value.as_array()) {
      std::string joined;
      bool first = true;
      // Several chosen options become one text: the strings "a" and "b" give "a, b". Items of
      // other kinds are left out. The flag, not an empty joined, tells the first string, since
      // that string may itself be empty.
      for (const Object& item : *items) {
        const auto* s = resolve(item).as_string();
        if (!s) continue;
        if (!first) joined += ", ";
        joined += text_string(s->bytes);
        first = false;
      }
      result.value = std::move(joined);
    } else if (value.as_dictionary() && result.kind == FieldKind::Signature) {
      // Says only that a dictionary is present as the value; the signature in it is not examined
      // here.
      result.value = "signed";
    }
  }

  // Field and widget may share one dictionary, which /Rect tells; otherwise the first kid stands
  // for all of them in page, rectangle and actions. This stays null when there is neither.
  const Dictionary* widget = nullptr;
  if (d->contains("Rect")) {
    widget = d;
  } else if (kids && !kids->empty()) {
    widget = field_dict(kids->front());
  }

  if (widget) {
    if (const Object* p = widget->get("P")) result.page = page_of(*p);
  }
  // Without a usable /P the pages' own annotation lists are searched. The kids' ids go along
  // because a page may list the widgets rather than the field.
  if (!result.page) {
    std::vector<ObjRef> ids;
    if (const ObjRef* ref = node.as_reference()) ids.push_back(*ref);
    if (kids) {
      for (const Object& kid : *kids) {
        if (const ObjRef* ref = kid.as_reference()) ids.push_back(*ref);
      }
    }
    if (!ids.empty()) result.page = page_listing(ids);
  }

  result.has_actions = d->contains("AA") || (widget && (widget->contains("AA") || widget->contains("A")));
  if (widget) {
    if (const Object* r = widget->get("Rect")) result.rect = rect4(resolve(*r));
  }
  result.tooltip = text(*d, "TU");
  out.push_back(std::move(result));
  let_go();
}

DestView DestView::from_operands(std::optional<std::string_view> kind,
                                 const std::vector<std::optional<float>>& operands) {
  // Folds an operand that is absent, not a number, NaN or infinite into one case, so the branches
  // below need only test for a value.
  const auto usable = [&](std::size_t i) -> std::optional<float> {
    if (i >= operands.size() || !operands[i] || !std::isfinite(*operands[i])) return std::nullopt;
    return operands[i];
  };
  if (!kind) return {Unspecified{}};
  if (*kind == "XYZ") {
    auto zoom = usable(2);
    // A zoom of zero or less counts as not given: operands 10, 700, 0 keep left 10 and top 700 and
    // leave the zoom empty. The negated test would also drop a NaN.
    if (zoom && !(*zoom > 0)) zoom.reset();
    return {XYZ{usable(0), usable(1), zoom}};
  }
  if (*kind == "Fit" || *kind == "FitB") return {FitPage{}};
  if (*kind == "FitH" || *kind == "FitBH") return {FitWidth{usable(0)}};
  if (*kind == "FitV" || *kind == "FitBV") return {FitHeight{usable(0)}};
  if (*kind == "FitR") {
    const auto a = usable(0), b = usable(1), c = usable(2), d = usable(3);
    // A rectangle needs all four edges. Its corners may come in any order: 300, 500, 100, 200
    // gives 100, 200, 300, 500.
    if (!a || !b || !c || !d) return {Unspecified{}};
    return {FitRect{std::fmin(*a, *c), std::fmin(*b, *d), std::fmax(*a, *c), std::fmax(*b, *d)}};
  }
  return {Unspecified{}};
}

// Follows a destination through names, strings and the /D of dictionaries until an explicit array
// is reached. Each hop adds one to the depth, so names that lead back to each other end with
// nothing.
std::optional<Destination> Inspector::dest(const Object& destination, std::uint32_t depth) const {
  if (depth > kMaxDestDepth) return std::nullopt;
  const Object& d = resolve(destination);

  const std::string* key = nullptr;
  if (const auto* n = d.as_name()) key = &n->bytes;
  if (const auto* s = d.as_string()) key = &s->bytes;
  if (key) {
    if (!catalog_) return std::nullopt;
    // The name tree takes precedence over the catalog's /Dests dictionary: a key found in the tree
    // is settled there, even when its value leads nowhere.
    if (auto it = named_dests_.find(*key); it != named_dests_.end()) return dest(*it->second, depth + 1);
    const Object* dests = catalog_->get("Dests");
    const Dictionary* table = dests ? dict(*dests) : nullptr;
    const Object* found = table ? table->get(*key) : nullptr;
    if (!found) return std::nullopt;
    return dest(*found, depth + 1);
  }

  if (const auto* array = d.as_array()) {
    if (array->empty()) return std::nullopt;
    auto page = page_of(array->front());
    if (!page) return std::nullopt;
    if (array->size() == 1) return Destination{*page, DestView::from_operands(std::nullopt, {})};
    std::optional<std::string_view> kind;
    if (const auto* n = resolve((*array)[1]).as_name()) kind = n->bytes;
    std::vector<std::optional<float>> operands;
    // An element that is no number keeps its place as an empty operand, so that later ones do not
    // shift: null, 700, 0 after XYZ still means top 700.
    for (std::size_t i = 2; i < array->size() && operands.size() < 4; ++i) {
      operands.push_back(resolve((*array)[i]).as_number());
    }
    return Destination{*page, DestView::from_operands(kind, operands)};
  }

  if (const auto* action = d.as_dictionary()) {
    const Object* target = action->get("D");
    if (!target) return std::nullopt;
    return dest(*target, depth + 1);
  }
  return std::nullopt;
}

// Keys stay as undecoded bytes because dest looks them up that way. With a map's emplace the first
// of two equal keys wins, and the stored pointers lead into the tree's arrays.
void Inspector::name_tree_raw(const Dictionary& node, std::unordered_set<const Dictionary*>& visited,
                              std::uint32_t depth, NamedDests& out) const {
  walk_name_tree(*this, node, visited, depth, [&](const Object& key, const Object& value) {
    const std::string* bytes = nullptr;
    if (const auto* s = key.as_string()) bytes = &s->bytes;
    if (const auto* n = key.as_name()) bytes = &n->bytes;
    if (bytes) out.emplace(*bytes, &value);
  });
}

// Unlike name_tree_raw, this decodes the keys for display, keeps duplicates and preserves the
// tree's order. A key that is not a string still yields an entry, with an empty name.
std::vector<std::pair<std::string, const Object*>> Inspector::name_tree(const Dictionary& node,
                                                                        std::unordered_set<const Dictionary*>& visited,
                                                                        std::uint32_t depth) const {
  std::vector<std::pair<std::string, const Object*>> out;
  walk_name_tree(*this, node, visited, depth, [&](const Object& key, const Object& value) {
    const auto* s = key.as_string();
    out.emplace_back(s ? text_string(s->bytes) : std::string(), &value);
  });
  return out;
}

}  // namespace tavrel::inspect
