/*
 * Walks a PDF structure tree depth first and hands each structure element to a visitor as a frame,
 * using a stack of tasks instead of recursion. run() seeds the stack with the root's /K; dict()
 * turns a dictionary into a frame, announces it with enter and pushes an Exit task below the
 * element's kids, so exit comes after all of them. Content met on the way marks the innermost open
 * frame, and at exit those marks pass to the parent. An element's type goes through the role map
 * before its kind is judged. A referenced object is entered once per Walker, which ends loops and
 * repeated kids.
 */
#include <algorithm>
#include <array>
#include <limits>

#include "a11y/structure.h"
#include "platform/text.h"

namespace tavrel::a11y::structure {
namespace {

// Sorted, for binary search.
constexpr std::array<std::string_view, 57> kStandard = [] {
  std::array<std::string_view, 57> names{"Document",   "DocumentFragment",
                                         "Part",       "Art",
                                         "Sect",       "Div",
                                         "BlockQuote", "Caption",
                                         "TOC",        "TOCI",
                                         "Index",      "NonStruct",
                                         "Private",    "Aside",
                                         "Title",      "FENote",
                                         "P",          "H",
                                         "H1",         "H2",
                                         "H3",         "H4",
                                         "H5",         "H6",
                                         "L",          "LI",
                                         "Lbl",        "LBody",
                                         "Table",      "TR",
                                         "TH",         "TD",
                                         "THead",      "TBody",
                                         "TFoot",      "Span",
                                         "Quote",      "Note",
                                         "Reference",  "BibEntry",
                                         "Code",       "Link",
                                         "Annot",      "Ruby",
                                         "RB",         "RT",
                                         "RP",         "Warichu",
                                         "WT",         "WP",
                                         "Figure",     "Formula",
                                         "Form",       "Sub",
                                         "Em",         "Strong",
                                         "Artifact"};
  // is_standard() does a binary search and would miss names in an unsorted array, so the order
  // above is free. The array size has to match the number of names: with a size too large, the
  // spare entries would be empty strings and an empty type would count as standard.
  std::sort(names.begin(), names.end());
  return names;
}();

// Passes null through, so the result of a Loc::follow() that led nowhere can be handed over
// unchecked.
const cos::Dict* dict_of(const cos::Object* value) { return value ? value->dict_of() : nullptr; }

// The level is an output and is set for every type: "H3" gives Heading with level 3, anything that
// isn't H1 to H6 gives 0. A plain "H" has no row in the table either and ends as Other, as "H7"
// does. Custom names have to be role-mapped first, as dict() does.
Kind kind_of(std::string_view type, std::uint8_t& level) {
  level = 0;
  if (type.size() == 2 && type[0] == 'H' && type[1] >= '1' && type[1] <= '6') {
    level = static_cast<std::uint8_t>(type[1] - '0');
    return Kind::Heading;
  }
  struct Row {
    std::string_view name;
    Kind kind;
  };
  static constexpr Row kKinds[] = {
      {"Figure", Kind::Figure},
      {"Formula", Kind::Formula},
      {"Table", Kind::Table},
      {"THead", Kind::RowGroup},
      {"TBody", Kind::RowGroup},
      {"TFoot", Kind::RowGroup},
      {"TR", Kind::Row},
      {"TH", Kind::HeaderCell},
      {"TD", Kind::DataCell},
      {"L", Kind::List},
      {"LI", Kind::ListItem},
      {"Lbl", Kind::Label},
      {"LBody", Kind::ListBody},
      {"TOCI", Kind::LabelOwner},
      {"Note", Kind::LabelOwner},
      {"FENote", Kind::LabelOwner},
      {"BibEntry", Kind::LabelOwner},
  };
  for (const Row& row : kKinds)
    if (row.name == type) return row.kind;
  return Kind::Other;
}

// A span attribute taken as written (a reference is not followed): a
// positive integral number, clamped; anything else is 1.
std::uint64_t span_of(const std::vector<const cos::Dict*>& attributes, std::string_view key) {
  // The first dictionary that has the key decides, even with an unusable value: a /ColSpan of 0
  // there gives 1, and a good one in a later dictionary isn't looked at.
  for (const cos::Dict* a : attributes) {
    const cos::Object* value = a->get(key);
    if (!value) continue;
    const auto k = value->kind();
    if (k != cos::Object::Kind::Integer && k != cos::Object::Kind::Real) return 1;
    const std::optional<std::int64_t> n = value->as_int();
    if (!n || *n <= 0) return 1;
    // The number is known to be positive here, so the cast to unsigned can't wrap.
    return std::min<std::uint64_t>(static_cast<std::uint64_t>(*n), kMaxSpan);
  }
  return 1;
}

}  // namespace

cos::SharedObject struct_root(const cos::Document& doc) {
  const cos::Object* root = doc.trailer().get("Root");
  // The trailer's /Root counts only as a reference; anything else is treated like a document
  // without tags.
  const auto ref = root ? root->as_ref() : std::nullopt;
  if (!ref) return nullptr;
  const cos::SharedObject catalog = doc.get(*ref);
  const cos::Dict* dict = catalog->dict_of();
  const cos::Object* entry = dict ? dict->get("StructTreeRoot") : nullptr;
  if (!entry) return nullptr;
  cos::SharedObject tree = doc.resolve(*entry);
  // A tree root that isn't a dictionary counts as none, so a caller that gets an object can rely
  // on its dict_of().
  return tree && tree->dict_of() ? tree : nullptr;
}

// The match is exact and case-sensitive: "table" isn't standard and goes on through the role map.
bool is_standard(std::string_view type) { return std::binary_search(kStandard.begin(), kStandard.end(), type); }

namespace {

// The role-mapping steps, over a lookup of a name's target.
template <class Next>
std::string follow_roles(std::string_view type, const Next& next) {
  // A standard name is returned at once, so a role map can't redefine one: with /P mapped to
  // /Figure, P stays P. The chain also ends at a name without a target, at one mapped to itself,
  // and after kMaxRoleSteps steps, which stops a cycle such as X to Y to X. The name reached by
  // then is returned, so the result need not be standard.
  std::string name(type);
  for (int step = 0; step < kMaxRoleSteps && !is_standard(name); ++step) {
    std::optional<std::string> to = next(name);
    if (!to || *to == name) break;
    name = std::move(*to);
  }
  return name;
}

std::optional<std::string> target_name(const cos::Document& doc, const cos::Object& entry) {
  const cos::SharedObject target = doc.resolve(entry);
  const auto name = target->as_name();
  return name ? std::optional<std::string>(*name) : std::nullopt;
}

}  // namespace

// Reads the role map entry by entry as the chain needs it, which suits a single lookup. RoleMap
// gives the same answers from entries read once, for a caller with many types to map.
std::string map_role(const cos::Document& doc, const cos::Dict& role_map, std::string_view type) {
  return follow_roles(type, [&](const std::string& name) -> std::optional<std::string> {
    const cos::Object* entry = role_map.get(name);
    return entry ? target_name(doc, *entry) : std::nullopt;
  });
}

// All targets are resolved up front, so standard() needs neither the document nor the dictionary.
// A target that isn't a name is stored as nullopt and ends a chain just as a missing key does.
RoleMap::RoleMap(const cos::Document& doc, const cos::Dict& role_map) {
  next_.reserve(role_map.size());
  for (const auto& [key, value] : role_map) next_.try_emplace(key, target_name(doc, value));
}

// Each type is worked out once and then answered from mapped_. The reference returned points into
// that map, so it must not outlive this object.
const std::string& RoleMap::standard(std::string_view type) {
  const std::string key(type);
  if (auto it = mapped_.find(key); it != mapped_.end()) return it->second;
  std::string mapped = follow_roles(type, [&](const std::string& name) -> std::optional<std::string> {
    const auto it = next_.find(name);
    return it != next_.end() ? it->second : std::nullopt;
  });
  return mapped_.emplace(key, std::move(mapped)).first->second;
}

// Returns a longer copy and leaves this location as it is, because a Kids task keeps using its own
// location for the items that follow.
Loc Loc::with(Step step) const {
  Loc out{root, path};
  out.path.push_back(step);
  return out;
}

// A step without an index enters the /K of a dictionary, one with an index takes that item of an
// array. In a root with /K [5 << /S /P /K 7 >>] the steps K, 1, K lead to 7. A step that doesn't
// fit gives null. References aren't resolved here; run() starts a new Loc at the resolved object
// instead. The pointer returned lives as long as the root object.
const cos::Object* Loc::follow() const {
  const cos::Object* at = root.get();
  for (const Step& step : path) {
    if (!at) return nullptr;
    if (!step.index) {
      const cos::Dict* d = at->dict_of();
      at = d ? d->get("K") : nullptr;
    } else {
      const cos::Array* a = at->as_array();
      at = a && *step.index < a->size() ? &(*a)[*step.index] : nullptr;
    }
  }
  return at;
}

Walker::Walker(const cos::Document& doc, const cos::Object& root, const std::vector<model::Page>& pages) : doc_(doc) {
  if (const cos::Dict* d = root.dict_of())
    if (const cos::Object* entry = d->get("RoleMap")) {
      const cos::SharedObject map = doc.resolve(*entry);
      if (const cos::Dict* entries = map->dict_of()) roles_ = RoleMap(doc, *entries);
    }
  // The bound keeps the cast to a 32-bit index from wrapping. If two pages had the same id, the
  // later index would win.
  for (std::size_t i = 0; i < pages.size() && i <= std::numeric_limits<std::uint32_t>::max(); ++i)
    page_index_[pages[i].id] = static_cast<std::uint32_t>(i);
}

// True only for a string, direct or referenced, with something left after trimming, so /Alt (  )
// counts as no alternate text.
bool Walker::has_text(const cos::Document& doc, const cos::Dict& entries, std::string_view key) {
  const cos::Object* entry = entries.get(key);
  if (!entry) return false;
  const cos::SharedObject value = doc.resolve(*entry);
  const cos::PdfString* s = value->as_string();
  return s && !platform::trim_white_space(s->to_text()).empty();
}

// The task pushed last runs next, so whatever has to wait is pushed before the thing it waits for.
// visited_ and next_seq_ aren't reset here: a fresh walk of the same tree needs a fresh Walker.
void Walker::run(const cos::SharedObject& root, Visitor& visitor) {
  const cos::Dict* d = root ? root->dict_of() : nullptr;
  if (!d || !d->contains("K")) return;
  // The walk starts at the root's /K and not at the root, so the tree root itself gets no frame.
  tasks_.push_back({Task::Visit{std::nullopt, Loc{root, {Loc::Step{}}}, 0}});
  while (!tasks_.empty()) {
    Task task = std::move(tasks_.back());
    tasks_.pop_back();
    if (auto* visit = std::get_if<Task::Visit>(&task.v)) {
      // Depth counts /K entries and array levels, not elements: a kid in a /K array lies two
      // levels below its parent, a single direct kid one level.
      if (visit->depth > kMaxDepth) continue;
      const cos::Object* value = visit->loc.follow();
      if (!value) continue;
      switch (value->kind()) {
        case cos::Object::Kind::Integer: mcid(visit->depth); break;
        case cos::Object::Kind::Array:
          if (const std::size_t n = value->as_array()->size())
            tasks_.push_back({Task::Kids{visit->page, std::move(visit->loc), 0, n, visit->depth + 1}});
          break;
        case cos::Object::Kind::Dictionary: dict(visit->loc, visit->depth, visit->page, visitor); break;
        case cos::Object::Kind::Reference: {
          const cos::ObjRef ref = *value->as_ref();
          // The reference is noted before its object is read, so an element that lists itself or
          // an ancestor as a kid isn't entered again, and one listed twice appears at its first
          // place only.
          if (!visited_.insert(ref).second) break;
          // A long /K is read item by item, the element without it.
          cos::SharedObject object;
          std::shared_ptr<cos::StoredItems> kids;
          if (auto items = cos::StoredItems::open(doc_, ref.num, "K", kLongKids))
            if (auto apart = doc_.stored_entries(ref.num, [](std::string_view key) { return key != "K"; });
                apart && apart->dict_of()) {
              object = std::make_shared<const cos::Object>(std::move(*apart));
              kids = std::make_shared<cos::StoredItems>(std::move(*items));
            }
          // Reached when either step above gives nothing; the object then still has its own /K and
          // is walked like any other.
          if (!object) object = cos::resolve_unkept(doc_, *value);
          // The new Loc starts at the resolved object with an empty path. The tasks for its kids
          // share ownership through it, which keeps the object alive after this block ends.
          if (object->dict_of()) dict(Loc{std::move(object), {}}, visit->depth, visit->page, visitor, std::move(kids));
          break;
        }
        default: break;
      }
    } else if (auto* kids = std::get_if<Task::Kids>(&task.v)) {
      // Numbers, the bulk of a long /K, are taken here without a task each.
      if (const cos::Object* value = kids->loc.follow(); const cos::Array* items = value ? value->as_array() : nullptr)
        while (kids->next < kids->length && kids->next < items->size() &&
               (*items)[kids->next].kind() == cos::Object::Kind::Integer) {
          mcid(kids->depth);
          ++kids->next;
        }
      // The list ended in numbers, so there is no element left to visit.
      if (kids->next >= kids->length) continue;
      // What the visit needs is copied out first, because kids points into the task that is moved
      // back onto the stack below.
      Loc element = kids->loc.with(Loc::Step{kids->next});
      const std::optional<std::uint32_t> page = kids->page;
      const std::uint32_t depth = kids->depth;
      // The list goes back beneath its element, so the element's whole subtree is done before the
      // next item is read. With /K [0 20 0 R 1 21 0 R] the first round takes 0, puts the list back
      // at index 2 and visits item 1; the second takes the 1 and visits item 3 without putting the
      // list back.
      if (kids->next + 1 < kids->length) {
        ++kids->next;
        tasks_.push_back(std::move(task));
      }
      tasks_.push_back({Task::Visit{page, std::move(element), depth}});
    } else if (auto* stored = std::get_if<Task::Stored>(&task.v)) {
      std::optional<cos::Object> item;
      while ((item = stored->items->next()) && item->kind() == cos::Object::Kind::Integer) mcid(stored->depth);
      // No item means the stored list is used up, and its task isn't put back.
      if (!item) continue;
      const std::optional<std::uint32_t> page = stored->page;
      const std::uint32_t depth = stored->depth;
      // An item read this way belongs to no larger object in memory, so it becomes the root of its
      // own location.
      Loc element{std::make_shared<const cos::Object>(std::move(*item)), {}};
      tasks_.push_back(std::move(task));
      tasks_.push_back({Task::Visit{page, std::move(element), depth}});
    } else {
      // dict() pushes one frame and one Exit task together, and every kid's Exit has already
      // removed its own frame, so the last frame is the element being closed.
      Frame frame = std::move(frames_.back());
      frames_.pop_back();
      if (!frames_.empty()) {
        Frame& parent = frames_.back();
        // content and annot stand for what lies directly in an element, the inner flags for
        // anything below it. As a child passes on its own inner flags too, a number in a paragraph
        // reaches the section and all elements above it.
        parent.inner_content = parent.inner_content || frame.content || frame.inner_content;
        parent.inner_annot = parent.inner_annot || frame.annot || frame.inner_annot;
      }
      visitor.exit(frames_, frame);
    }
  }
}

// The loops over numbers in run() skip the depth test made for a visit, so it is repeated here. A
// number directly under the tree root has no open element and is dropped.
void Walker::mcid(std::uint32_t depth) {
  if (depth <= kMaxDepth && !frames_.empty()) frames_.back().content = true;
}

// The page is the one inherited from the parent. When stored_kids is given, the dictionary at loc
// has no /K of its own, and the kids come from there.
void Walker::dict(const Loc& loc, std::uint32_t depth, std::optional<std::uint32_t> page, Visitor& visitor,
                  std::shared_ptr<cos::StoredItems> stored_kids) {
  const cos::Dict* d = dict_of(loc.follow());
  if (!d) return;
  if (const auto type = d->name("Type")) {
    // Marked-content and object references stand for content, not for elements: they mark the open
    // frame and end here.
    if (*type == "MCR") {
      if (!frames_.empty()) frames_.back().content = true;
      return;
    }
    if (*type == "OBJR") {
      if (frames_.empty()) return;
      frames_.back().content = true;
      if (const auto obj = d->reference("Obj")) {
        const cos::SharedObject object = doc_.get(*obj);
        const cos::Dict* target = object->dict_of();
        // /Type is optional in an annotation, so the required /Subtype and /Rect tell it from
        // other objects such as an image, which has no /Rect.
        if (target && target->contains("Subtype") && target->contains("Rect")) frames_.back().annot = true;
      }
      return;
    }
  }
  const auto s = d->name("S");
  if (!s) return;

  Frame frame;
  frame.page = page;
  // A /Pg that names none of the known pages leaves the inherited page in place.
  if (const auto pg = d->reference("Pg"))
    if (auto it = page_index_.find(*pg); it != page_index_.end()) frame.page = it->second;
  frame.has_alt = has_text(doc_, *d, "Alt") || has_text(doc_, *d, "ActualText");
  frame.type = roles_.standard(*s);
  frame.kind = kind_of(frame.type, frame.level);
  if (frame.kind == Kind::Table || frame.kind == Kind::HeaderCell || frame.kind == Kind::DataCell) {
    // Attribute dictionaries: /A resolved, or each element of it when it is
    // an array, resolved.
    std::vector<cos::SharedObject> held;
    if (const cos::Object* a = d->get("A")) {
      // held owns the resolved objects while attributes only points into them, so it has to live
      // as long. Adding to held moves the pointers, not the objects, and list stays valid.
      held.push_back(doc_.resolve(*a));
      if (const cos::Array* list = held.front()->as_array())
        for (const cos::Object& item : *list) held.push_back(doc_.resolve(item));
    }
    std::vector<const cos::Dict*> attributes;
    // held[0] is /A itself. More than one entry means that it was an array, whose items start at
    // 1; otherwise /A alone is tried, and an empty array gives no attributes. Items that aren't
    // dictionaries are passed over.
    for (std::size_t i = held.size() > 1 ? 1 : 0; i < held.size(); ++i)
      if (const cos::Dict* ad = held[i]->dict_of()) attributes.push_back(ad);
    frame.has_summary =
        std::any_of(attributes.begin(), attributes.end(), [](const cos::Dict* ad) { return ad->contains("Summary"); });
    frame.col_span = span_of(attributes, "ColSpan");
    frame.row_span = span_of(attributes, "RowSpan");
  }
  // The parent already carries the answer for all its ancestors, so one look is enough. The
  // element's own alternate text doesn't count.
  if (!frames_.empty()) frame.in_alt = frames_.back().has_alt || frames_.back().in_alt;
  frame.seq = next_seq_;
  // Stays at the largest value instead of wrapping, so a later element can't get a smaller number.
  if (next_seq_ != std::numeric_limits<std::uint64_t>::max()) ++next_seq_;

  const bool has_kids = d->contains("K");
  // Copied now because the frame is moved onto the stack next; the kids inherit this page.
  const std::optional<std::uint32_t> kid_page = frame.page;
  frames_.push_back(std::move(frame));
  // The visitor gets the ancestors without the element, and the element apart. It must not keep
  // either past the call, since the next push can move the frames.
  visitor.enter(std::span<const Frame>(frames_.data(), frames_.size() - 1), frames_.back());
  // Pushed before the kids and therefore run after them; an element without kids gets its exit as
  // well.
  tasks_.push_back({Task::Exit{}});
  // Stored kids are the items of an array one level down, as a /K array's
  // items are.
  if (stored_kids && depth + 1 <= kMaxDepth)
    tasks_.push_back({Task::Stored{kid_page, std::move(stored_kids), depth + 2}});
  else if (has_kids)
    tasks_.push_back({Task::Visit{kid_page, loc.with(Loc::Step{}), depth + 1}});
}

}  // namespace tavrel::a11y::structure
