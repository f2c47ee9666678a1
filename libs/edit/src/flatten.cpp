#include "edit/flatten.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "cos/followed.h"
#include "dicts.h"
#include "edit/marks.h"
#include "model/page.h"
#include "platform/number_text.h"

namespace tavrel::edit::flatten {
namespace {

constexpr std::string_view kTag = "Flattened";
constexpr std::int64_t kHidden = 2;
constexpr std::int64_t kNoView = 32;
constexpr std::int64_t kPushButton = 1 << 16;
// How far a widget's /Parent chain is followed for its name and inherited
// entries.
constexpr unsigned kMaxFieldDepth = 64;

using cos::followed;
using dicts::dict_copy;
using dicts::not_dictionary;

const cos::Dict& entries_of(const cos::Object& object) {
  // What a non-dictionary reads as; made on first use, not at every start.
  static const cos::Dict no_entries;
  const cos::Dict* dict = object.dict_of();
  return dict ? *dict : no_entries;
}

cos::Dict* dict_mut(cos::Object& object) {
  if (auto* dict = object.as_dict_mut()) return dict;
  if (auto* stream = object.as_stream_mut()) return &stream->dict;
  return nullptr;
}

// Loads an object, lets `change` edit its dictionary and stores it back.
EditResult<void> change_object(cos::Document& doc, cos::ObjRef ref, const std::function<void(cos::Dict&)>& change) {
  cos::Object object = *doc.get(ref.num);
  cos::Dict* dict = dict_mut(object);
  if (!dict) return std::unexpected(not_dictionary(ref));
  change(*dict);
  doc.set(ref.num, ref.gen, std::move(object));
  return {};
}

bool hidden(const cos::Document& doc, const cos::Dict& annot) {
  const cos::Object* f = annot.get("F");
  if (!f) return false;
  cos::SharedObject holder;
  const auto flags = followed(doc, *f, holder)->as_int();
  return flags && (*flags & (kHidden | kNoView)) != 0;
}

bool qualifies(const cos::Document& doc, const cos::Dict& annot, const FlattenSelection& selection,
               const Helpers& helpers) {
  const auto subtype = annot.name("Subtype");
  if (subtype == "Link" || subtype == "Popup") return false;
  if (selection.fill_sign_only) {
    return subtype != "Widget" && helpers.is_fill_sign && helpers.is_fill_sign(doc, annot);
  }
  return subtype == "Widget" ? selection.fields : selection.comments;
}

bool drawable(const cos::Document& doc, const cos::Dict& annot, const FlattenSelection& selection,
              const Helpers& helpers) {
  return qualifies(doc, annot, selection, helpers) && !hidden(doc, annot);
}

// The next "LVFl{}" name that the page's XObjects do not use; the counter
// only grows, so no earlier drawing of this page has it either.
std::string next_name(std::uint32_t& counter, const std::unordered_set<std::string_view>& existing) {
  while (counter < std::numeric_limits<std::uint32_t>::max()) {
    std::string name = fmt::format("LVFl{}", counter++);
    if (!existing.contains(name)) return name;
  }
  return fmt::format("LVFl{}", std::numeric_limits<std::uint32_t>::max());
}

struct Placement {
  double sx, sy, tx, ty;
};

// An appearance's box (its /BBox through its /Matrix) on the page.
struct Box {
  double min_x, min_y, max_x, max_y;
};

std::optional<Box> box_of(const cos::Document& doc, cos::ObjRef stream_ref) {
  const auto stream = doc.get(stream_ref.num);
  const cos::Dict* sd = stream->dict_of();
  if (!sd) return std::nullopt;
  const auto box = nums(doc, sd->get("BBox"));
  if (!box || box->size() != 4) return std::nullopt;
  std::vector<double> m{1, 0, 0, 1, 0, 0};
  if (auto matrix = nums(doc, sd->get("Matrix")); matrix && matrix->size() == 6) m = std::move(*matrix);

  double min_x = std::numeric_limits<double>::max(), min_y = min_x;
  double max_x = -min_x, max_y = -min_x;
  const double xs[2] = {(*box)[0], (*box)[2]};
  const double ys[2] = {(*box)[1], (*box)[3]};
  for (const double x : xs) {
    for (const double y : ys) {
      const double px = m[0] * x + m[2] * y + m[4];
      const double py = m[1] * x + m[3] * y + m[5];
      min_x = std::min(min_x, px), max_x = std::max(max_x, px);
      min_y = std::min(min_y, py), max_y = std::max(max_y, py);
    }
  }
  return Box{min_x, min_y, max_x, max_y};
}

// How the appearance's box maps onto the annotation's rectangle; none when
// either is unusable.
std::optional<Placement> placement(const cos::Document& doc, const cos::Dict& annot, const std::optional<Box>& box) {
  if (!box) return std::nullopt;
  const auto rect = nums(doc, annot.get("Rect"));
  if (!rect || rect->size() != 4) return std::nullopt;
  const auto lo = [](double a, double b) { return std::fmin(a, b); };
  const auto hi = [](double a, double b) { return std::fmax(a, b); };
  const double x0 = lo((*rect)[0], (*rect)[2]), y0 = lo((*rect)[1], (*rect)[3]);
  const double x1 = hi((*rect)[0], (*rect)[2]), y1 = hi((*rect)[1], (*rect)[3]);
  const auto [min_x, min_y, max_x, max_y] = *box;
  const double bw = max_x - min_x, bh = max_y - min_y;
  // A non-finite box (a hostile number) can't be fitted either.
  if (!(bw >= 1e-9) || !(bh >= 1e-9) || !std::isfinite(bw) || !std::isfinite(bh)) return std::nullopt;
  Placement p{};
  p.sx = (x1 - x0) / bw;
  p.sy = (y1 - y0) / bh;
  p.tx = x0 - min_x * p.sx;
  p.ty = y0 - min_y * p.sy;
  return p;
}

// Strict renderers draw only a Form XObject: an appearance without the
// entries gets them.
void mark_as_form(cos::Document& doc, cos::ObjRef ref) {
  const auto stream = doc.get(ref.num);
  const cos::Dict* sd = stream->dict_of();
  if (!sd || sd->contains("Subtype")) return;
  const bool typed = sd->contains("Type");
  (void)doc.update_dict(ref.num, ref.gen, [typed](cos::Dict& d) {
    if (!typed) d.set("Type", cos::Object::name("XObject"));
    d.set("Subtype", cos::Object::name("Form"));
  });
}

// --- Field redraw before flattening ---

// A widget's field as the redraw sees it: full name and inherited entries.
struct FieldOf {
  std::string name;
  std::optional<std::string> type;
  std::int64_t flags = 0;
  bool has_value = false;
};

bool is_value(const cos::Document& doc, const cos::Object& v) {
  const auto resolved = doc.resolve(v);
  if (resolved->is_null()) return false;
  if (const auto* s = resolved->as_string()) return !s->bytes.empty();
  if (const auto* a = resolved->as_array()) return !a->empty();
  return true;
}

FieldOf field_of(const cos::Document& doc, const cos::Dict& widget) {
  FieldOf out;
  std::vector<std::string> parts;
  std::set<cos::ObjRef> seen;
  cos::Dict current = widget;
  bool have_flags = false, have_value = false;
  for (unsigned depth = 0; depth <= kMaxFieldDepth; ++depth) {
    if (const auto* t = current.get("T")) {
      const auto resolved = doc.resolve(*t);
      if (const auto* s = resolved->as_string()) parts.push_back(s->to_text());
    }
    if (!out.type) {
      if (const auto* ft = current.get("FT")) {
        const auto type = doc.resolve(*ft);
        if (auto name = type->as_name()) out.type = std::string(*name);
      }
    }
    if (!have_flags) {
      if (const auto* ff = current.get("Ff")) {
        have_flags = true;
        out.flags = doc.resolve(*ff)->as_int().value_or(0);
      }
    }
    if (!have_value) {
      if (const auto* v = current.get("V")) {
        have_value = true;
        out.has_value = is_value(doc, *v);
      }
    }
    const auto parent = current.reference("Parent");
    if (!parent || !seen.insert(*parent).second) break;
    current = dict_copy(doc, &*doc.get(parent->num));
  }
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    if (!out.name.empty()) out.name += '.';
    out.name += *it;
  }
  return out;
}

bool need_appearances(const cos::Document& doc) {
  const auto root = doc.root();
  if (!root) return false;
  const cos::Dict catalog = dict_copy(doc, &*doc.get(root->num));
  const cos::Dict form = dict_copy(doc, catalog.get("AcroForm"));
  const auto* flag = form.get("NeedAppearances");
  return flag && doc.resolve(*flag)->as_bool().value_or(false);
}

// Widgets whose values only a viewer would draw (/NeedAppearances, or no
// appearance at all) are redrawn first, so that flattening keeps the value.
EditResult<void> redraw_fields(cos::Document& doc, const std::vector<model::Page>& pages,
                               const std::vector<std::size_t>& indexes, const FlattenSelection& selection,
                               const Helpers& helpers) {
  const bool needed = need_appearances(doc);
  std::set<std::string> done;
  std::set<std::size_t> visited;
  for (const std::size_t index : indexes) {
    if (!visited.insert(index).second) continue;
    // Read in place: a page of 100,000 comments has few widgets to copy.
    const cos::SharedObject page = doc.get(pages[index].id.num);
    const cos::Object* annots_entry = entries_of(*page).get("Annots");
    cos::SharedObject annots_holder;
    const cos::Array* list = annots_entry ? followed(doc, *annots_entry, annots_holder)->as_array() : nullptr;
    if (!list) continue;
    for (const cos::Object& item : *list) {
      const auto ref = item.as_ref();
      if (!ref) continue;
      const cos::SharedObject object = doc.get(*ref);
      const cos::Dict& widget = entries_of(*object);
      if (widget.name("Subtype") != "Widget" || !drawable(doc, widget, selection, helpers)) continue;
      const FieldOf field = field_of(doc, widget);
      if (field.name.empty() || done.contains(field.name) || !field.type) continue;
      bool redraw = false;
      if (*field.type == "Tx" || *field.type == "Ch") {
        redraw = needed || !appearance(doc, widget);
      } else if (*field.type == "Btn" && (field.flags & kPushButton) == 0) {
        redraw = widget.name("AS").has_value() && !appearance(doc, widget);
      }
      if (!redraw) continue;
      done.insert(field.name);
      if (auto r = helpers.redraw_field(doc, field.name); !r && field.has_value)
        return std::unexpected(EditError::message(r.error()));
    }
  }
  return {};
}

// --- Reading ahead ---

// Below this many annotations the threads cost more than they save.
constexpr std::size_t kAheadAtLeast = 4096;
constexpr std::size_t kAheadThreads = 4;

// The annotations of the pages to flatten are read on several threads
// before the passes read them one by one: on a page of 100,000 comments
// reading them was most of the flattening. They are what the passes would
// have read; the numbers read are given (none below the threshold).
std::vector<std::uint32_t> read_annotations_ahead(const cos::Document& doc, const std::vector<model::Page>& pages,
                                                  const std::vector<std::size_t>& indexes) {
  std::vector<std::uint32_t> numbers;
  std::vector<bool> listed(pages.size(), false);
  for (const std::size_t index : indexes) {
    if (listed[index]) continue;
    listed[index] = true;
    const cos::SharedObject page = doc.get(pages[index].id.num);
    const cos::Object* annots_entry = entries_of(*page).get("Annots");
    cos::SharedObject annots_holder;
    const cos::Array* list = annots_entry ? followed(doc, *annots_entry, annots_holder)->as_array() : nullptr;
    if (!list) continue;
    for (const cos::Object& item : *list)
      if (const auto ref = item.as_ref()) numbers.push_back(ref->num);
  }
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  if (numbers.size() < kAheadAtLeast) return {};
  static const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  doc.read_ahead(numbers, std::min(cores, kAheadThreads));
  return numbers;
}

// --- Field tree ---

EditResult<void> prune_form(cos::Document& doc, const std::set<cos::ObjRef>& removed_widgets) {
  const auto root = doc.root();
  if (!root) return {};
  cos::Object catalog = *doc.get(root->num);
  cos::Dict* cat = dict_mut(catalog);
  if (!cat) return {};
  const cos::Object* entry = cat->get("AcroForm");
  if (!entry) return {};
  const auto form_ref = entry->as_ref();
  cos::Dict form = dict_copy(doc, entry);
  const auto fields = doc.resolve(form.get("Fields") ? *form.get("Fields") : cos::Object());
  cos::Array kept;
  prune_fields::Memo memo;
  if (const cos::Array* list = fields->as_array()) {
    for (const cos::Object& item : *list) {
      const auto ref = item.as_ref();
      if (!ref || prune_fields::keep(doc, *ref, removed_widgets, 0, memo)) kept.push_back(item);
    }
  }
  form.set("Fields", cos::Object(std::move(kept)));
  // XFA viewers would still show the live fields; the flat page is the form.
  form.remove("XFA");
  const bool rendering = cat->remove("NeedsRendering").has_value();
  if (form_ref) {
    doc.set(form_ref->num, form_ref->gen, cos::Object(std::move(form)));
    if (rendering) doc.set(root->num, root->gen, std::move(catalog));
  } else {
    cat->set("AcroForm", cos::Object(std::move(form)));
    doc.set(root->num, root->gen, std::move(catalog));
  }
  return {};
}

// --- One page ---

EditResult<std::size_t> flatten_page(cos::Document& doc, const model::Page& listed, const FlattenSelection& selection,
                                     const Helpers& helpers, std::set<cos::ObjRef>& removed_widgets) {
  const cos::ObjRef page_ref = listed.id;
  // The page as stored now (an earlier pass may have changed it); resources
  // it inherits come from the page list. Held rather than copied: the page
  // and its list stay as they were read while the pass changes the document.
  const cos::SharedObject stored_object = doc.get(page_ref.num);
  const cos::Dict& stored = entries_of(*stored_object);
  const cos::Object* annots_entry = stored.get("Annots");
  if (!annots_entry) return 0;
  cos::SharedObject annots_holder;
  const cos::Object* annots_object = followed(doc, *annots_entry, annots_holder);
  if (!annots_object->as_array()) return 0;
  const cos::Array& annots = *annots_object->as_array();

  const cos::Object* resources_entry =
      stored.contains("Resources") ? stored.get("Resources") : listed.dict.get("Resources");
  cos::Dict resources = dict_copy(doc, resources_entry);
  cos::Dict existing = dict_copy(doc, resources.get("XObject"));

  // Comments referenced from /Annots without an appearance get one first,
  // drawn from where it was made: the comments leave the page.
  std::unordered_map<cos::ObjRef, cos::ObjRef> built;
  if (helpers.build_appearance) {
    for (const cos::Object& item : annots) {
      const auto ref = item.as_ref();
      if (!ref) continue;
      const cos::SharedObject object = doc.get(*ref);
      const cos::Dict& annot = entries_of(*object);
      if (annot.name("Subtype") == "Widget" || !drawable(doc, annot, selection, helpers)) continue;
      if (appearance(doc, annot)) continue;
      if (const auto made = helpers.build_appearance(doc, *ref)) built.emplace(*ref, *made);
    }
  }
  const auto appearance_of = [&](const cos::Object& item, const cos::Dict& annot) -> std::optional<cos::ObjRef> {
    if (const auto ref = item.as_ref(); ref && !built.empty())
      if (const auto found = built.find(*ref); found != built.end()) return found->second;
    return appearance(doc, annot);
  };

  std::string content;
  // Names are looked up by hash and the drawings appended: a page of
  // 100,000 comments made this quadratic.
  std::unordered_set<std::string_view> taken;
  taken.reserve(existing.size());
  for (const auto& entry : existing.entries()) taken.insert(entry.first);
  std::vector<cos::Dict::Entry> given;
  std::uint32_t counter = 0;
  std::size_t drawn = 0;
  std::unordered_set<cos::ObjRef> removed;
  removed.reserve(annots.size());
  std::vector<bool> removed_at(annots.size(), false);
  bool any_removed_at = false;
  // The boxes of the appearances, by stream, and whether the stream is
  // marked as a form yet: comments often share one.
  struct Seen {
    std::optional<Box> box;
    bool marked = false;
  };
  std::unordered_map<std::uint32_t, Seen> streams;
  // What the pass over dependents asks of each element, read on the way:
  // the comment a pop-up belongs to and the one a reply answers.
  struct Ties {
    std::optional<cos::ObjRef> popup_of, reply_to;
  };
  std::vector<Ties> ties(annots.size());
  for (std::size_t i = 0; i < annots.size(); ++i) {
    cos::SharedObject holder;
    const cos::Dict* annot = followed(doc, annots[i], holder)->dict_of();
    if (!annot) continue;
    if (annot->name("Subtype") == "Popup") ties[i].popup_of = annot->reference("Parent");
    ties[i].reply_to = annot->reference("IRT");
    if (!drawable(doc, *annot, selection, helpers)) continue;
    if (const auto ap = appearance_of(annots[i], *annot)) {
      auto [seen, fresh] = streams.try_emplace(ap->num);
      if (fresh) seen->second.box = box_of(doc, *ap);
      if (const auto p = placement(doc, *annot, seen->second.box)) {
        if (!std::exchange(seen->second.marked, true)) mark_as_form(doc, *ap);
        std::string name = next_name(counter, taken);
        content += fmt::format("q {} 0 0 {} {} {} cm /{} Do Q\n", scale_number(p->sx), scale_number(p->sy), n(p->tx),
                               n(p->ty), name);
        given.emplace_back(std::move(name), cos::Object(*ap));
        ++drawn;
      }
    }
    if (const auto ref = annots[i].as_ref()) {
      removed.insert(*ref);
      if (annot->name("Subtype") == "Widget") removed_widgets.insert(*ref);
    } else {
      removed_at[i] = any_removed_at = true;
    }
  }
  if (removed.empty() && !any_removed_at) return drawn;

  // Pop-ups of removed comments and replies to them go too.
  for (std::size_t i = 0; i < annots.size(); ++i) {
    const auto ref = annots[i].as_ref();
    if (!ref) continue;
    const auto& [parent, irt] = ties[i];
    if ((parent && removed.contains(*parent)) || (irt && removed.contains(*irt))) removed.insert(*ref);
  }
  cos::Array left;
  for (std::size_t i = 0; i < annots.size(); ++i) {
    if (removed_at[i]) continue;
    if (const auto ref = annots[i].as_ref(); ref && removed.contains(*ref)) continue;
    left.push_back(annots[i]);
  }

  if (!content.empty()) {
    // The new names go in in byte order: readers that keep a dictionary's
    // keys sorted (the renderer among them) then append each, where the
    // counter's order (LVFl9 before LVFl10) had them shift the keys for
    // every one of 100,000 names.
    std::sort(given.begin(), given.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    cos::Dict xobjects = std::move(existing);
    auto& entries = xobjects.entries_mut();
    entries.insert(entries.end(), std::make_move_iterator(given.begin()), std::make_move_iterator(given.end()));
    resources.set("XObject", cos::Object(std::move(xobjects)));
    auto stored_resources = change_object(
        doc, page_ref, [&resources](cos::Dict& d) { d.set("Resources", cos::Object(std::move(resources))); });
    if (!stored_resources) return std::unexpected(stored_resources.error());
    if (auto placed = place_tagged(doc, page_ref.num, page_ref.gen, kTag, content, false); !placed)
      return std::unexpected(placed.error());
  }

  const cos::SharedObject now = doc.get(page_ref.num);
  const cos::Object* entry = entries_of(*now).get("Annots");
  if (const auto list_ref = entry ? entry->as_ref() : std::nullopt; list_ref && doc.get(list_ref->num)->as_array()) {
    doc.set(list_ref->num, list_ref->gen, cos::Object(std::move(left)));
    return drawn;
  }
  auto stored_annots = change_object(doc, page_ref, [&left](cos::Dict& d) {
    if (left.empty()) {
      d.remove("Annots");
    } else {
      d.set("Annots", cos::Object(std::move(left)));
    }
  });
  if (!stored_annots) return std::unexpected(stored_annots.error());
  return drawn;
}

}  // namespace

std::optional<cos::ObjRef> appearance(const cos::Document& doc, const cos::Dict& annot) {
  const cos::Object* ap_entry = annot.get("AP");
  if (!ap_entry) return std::nullopt;
  cos::SharedObject ap_holder;
  const cos::Dict* ap_dict = followed(doc, *ap_entry, ap_holder)->dict_of();
  if (!ap_dict) return std::nullopt;
  const cos::Object* normal = ap_dict->get("N");
  if (!normal) return std::nullopt;
  if (const auto ref = normal->as_ref(); ref && doc.get(ref->num)->as_stream()) return ref;
  cos::SharedObject states_holder;
  const cos::Object* states = followed(doc, *normal, states_holder);
  const auto state = annot.name("AS");
  const cos::Dict* states_dict = states->dict_of();
  if (!state || !states_dict) return std::nullopt;
  const cos::Object* chosen = states_dict->get(*state);
  if (!chosen) return std::nullopt;
  if (const auto ref = chosen->as_ref(); ref && doc.get(ref->num)->as_stream()) return ref;
  return std::nullopt;
}

std::optional<std::vector<double>> nums(const cos::Document& doc, const cos::Object* value) {
  if (!value) return std::nullopt;
  cos::SharedObject holder;
  const cos::Array* array = followed(doc, *value, holder)->as_array();
  if (!array) return std::nullopt;
  std::vector<double> out;
  out.reserve(array->size());
  for (const cos::Object& item : *array) {
    cos::SharedObject item_holder;
    const auto number = followed(doc, item, item_holder)->as_f64();
    if (!number) return std::nullopt;
    out.push_back(*number);
  }
  return out;
}

std::string scale_number(double v) {
  v = platform::drawing_value(v);
  if (v == 0) return "0";
  const int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(v))));
  const int decimals = std::clamp(5 - magnitude, 0, 20);
  return platform::trimmed_decimals(v, static_cast<std::uint8_t>(decimals));
}

namespace prune_fields {

bool keep(cos::Document& doc, cos::ObjRef field, const std::set<cos::ObjRef>& removed, unsigned depth) {
  Memo memo;
  return keep(doc, field, removed, depth, memo);
}

bool keep(cos::Document& doc, cos::ObjRef field, const std::set<cos::ObjRef>& removed, unsigned depth, Memo& memo) {
  if (removed.contains(field)) return depth > 64;
  if (depth > 64) return true;
  if (const auto known = memo.find(field); known != memo.end()) return known->second.value_or(true);
  memo[field] = std::nullopt;
  const bool answer = [&] {
    const auto object = doc.get(field.num);
    const cos::Dict* dict = object->dict_of();
    if (!dict) return true;
    const cos::Object* kids_entry = dict->get("Kids");
    if (!kids_entry) return true;
    const auto kids_object = doc.resolve(*kids_entry);
    const cos::Array* kids = kids_object->as_array();
    if (!kids) return true;
    cos::Array kept;
    for (const cos::Object& kid : *kids) {
      const auto ref = kid.as_ref();
      if (!ref || keep(doc, *ref, removed, depth + 1, memo)) kept.push_back(kid);
    }
    const bool any = !kept.empty();
    if (kept.size() < kids->size()) {
      (void)change_object(doc, field, [&kept](cos::Dict& d) { d.set("Kids", cos::Object(std::move(kept))); });
    }
    return any;
  }();
  memo[field] = answer;
  return answer;
}

}  // namespace prune_fields

EditResult<std::size_t> flatten_which(cos::Document& doc, const std::vector<std::size_t>& indexes,
                                      const FlattenSelection& selection, const Helpers& helpers) {
  const std::vector<model::Page> pages = model::pages(doc);
  for (const std::size_t index : indexes)
    if (index >= pages.size()) return std::unexpected(EditError::page_missing(index));
  const std::vector<std::uint32_t> ahead = read_annotations_ahead(doc, pages, indexes);
  if (selection.fields && !selection.fill_sign_only && helpers.redraw_field) {
    if (auto r = redraw_fields(doc, pages, indexes, selection, helpers); !r) return std::unexpected(r.error());
  }
  std::set<cos::ObjRef> removed_widgets;
  std::size_t drawn = 0;
  for (const std::size_t index : indexes) {
    auto page = flatten_page(doc, pages[index], selection, helpers, removed_widgets);
    if (!page) return std::unexpected(page.error());
    drawn += *page;
  }
  if (!removed_widgets.empty()) {
    if (auto r = prune_form(doc, removed_widgets); !r) return std::unexpected(r.error());
  }
  // The annotations have left their pages: kept, 100,000 of them held about
  // 200 MB through the reading of the new state that follows.
  doc.let_go(ahead);
  return drawn;
}

EditResult<std::size_t> flatten(cos::Document& doc, const std::vector<std::size_t>& pages, bool comments, bool fields,
                                const Helpers& helpers) {
  return flatten_which(doc, pages, FlattenSelection{comments, fields, false}, helpers);
}

EditResult<std::size_t> flatten_fill_sign(cos::Document& doc, const std::vector<std::size_t>& pages,
                                          const Helpers& helpers) {
  return flatten_which(doc, pages, FlattenSelection::fill_sign(), helpers);
}

}  // namespace tavrel::edit::flatten
