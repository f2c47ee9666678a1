// What changed after a signature: the signed version and the current
// document compared object by object, each change named by kind and judged
// against the signature's DocMDP level. Both documents come from the file
// and may be hostile: store walks and growth tests are bounded, and what
// does not load counts as absent.
#include <algorithm>
#include <unordered_set>

#include "annot/dict.h"
#include "sign/validation.h"

namespace tavrel::sign::pdf {

namespace {

// These names are both the text reported to the caller and the keys that file() decides by. A kind
// that file() does not mention is refused, so a new constant is refused until it gets a rule
// there.
constexpr std::string_view kSignature = "signature";
constexpr std::string_view kFormFill = "form fill";
constexpr std::string_view kComments = "comments";
constexpr std::string_view kMetadata = "metadata";
constexpr std::string_view kStore = "document security store";
constexpr std::string_view kLinks = "links";
constexpr std::string_view kPageContent = "page content";
constexpr std::string_view kPagesChanged = "pages added or removed";
constexpr std::string_view kStructure = "document structure";
constexpr std::string_view kOther = "other changes";
constexpr std::string_view kUnreadable = "the signed version could not be read";

// The work all growth tests of one classification may do: calls, keys and
// pairwise element comparisons. Past it a test fails, which is the
// conservative answer.
constexpr std::uint64_t kGrowthBudget = 100'000'000;

// A kind with whether every object that gave it is a document time-stamp,
// the one kind of signature a no-changes certification still permits.
struct Judged {
  // Views one of the constants above, so it stays valid after the documents are gone.
  std::string_view kind;
  bool timestamp = false;
};

// The entry is tested as stored, without following a reference.
bool first_name_is(const cos::Dict& d, std::string_view key, std::string_view name) {
  const cos::Object* v = d.get(key);
  return v && v->is_name(name);
}

// A field or widget whose /V is a document time-stamp.
bool holds_timestamp(const cos::Document& doc, const cos::Dict& d) {
  const cos::Object* v = d.get("V");
  if (!v) return false;
  const cos::SharedObject value = doc.resolve(*v);
  const cos::Dict* sig = value->dict_of();
  return sig && is_doc_timestamp(*sig);
}

bool same_value(const cos::Object& a, const cos::Object& b);

// The entries without the ignored keys, by key bytes (equal keys keep their
// order), compared position by position. The order a writer stored them in
// means nothing, so rewriting a dictionary with its keys shuffled is no
// change.
bool same_entries(const cos::Dict& a, const cos::Dict& b, std::initializer_list<std::string_view> ignored = {}) {
  // Sorts pointers, so no entry is copied. They point into the two dictionaries and live only for
  // this comparison.
  const auto sorted = [&](const cos::Dict& d) {
    std::vector<const cos::Dict::Entry*> out;
    out.reserve(d.size());
    for (const cos::Dict::Entry& e : d)
      if (std::find(ignored.begin(), ignored.end(), e.first) == ignored.end()) out.push_back(&e);
    std::stable_sort(out.begin(), out.end(), [](const auto* x, const auto* y) { return x->first < y->first; });
    return out;
  };
  // The early exit holds only when nothing is ignored: a catalog that merely gained /DSS differs
  // in size but can still be equal without that key.
  if (ignored.size() == 0 && a.size() != b.size()) return false;
  const auto x = sorted(a), y = sorted(b);
  return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), [](const auto* p, const auto* q) {
           return p->first == q->first && same_value(p->second, q->second);
         });
}

// Deep equality with dictionaries compared as sets of entries; references
// are compared as references. Direct values nest only as deep as the
// parser allows, so the recursion is bounded.
bool same_value(const cos::Object& a, const cos::Object& b) {
  if (const cos::Dict* x = a.as_dict()) {
    const cos::Dict* y = b.as_dict();
    return y && same_entries(*x, *y);
  }
  if (const cos::Stream* x = a.as_stream()) {
    const cos::Stream* y = b.as_stream();
    return y && x->data == y->data && same_entries(x->dict, y->dict);
  }
  if (const cos::Array* x = a.as_array()) {
    const cos::Array* y = b.as_array();
    return y && x->size() == y->size() &&
           std::equal(x->begin(), x->end(), y->begin(), [](const auto& p, const auto& q) { return same_value(p, q); });
  }
  // An unchanged reference is equal even if its target changed. The target is compared under its
  // own object number.
  return a == b;
}

// Keeps the order of the current list. Entries that were removed do not show, so a list that only
// shrank gives an empty result.
std::vector<cos::ObjRef> not_among(const std::vector<cos::ObjRef>& now, const std::vector<cos::ObjRef>& before) {
  const std::unordered_set<cos::ObjRef> old(before.begin(), before.end());
  std::vector<cos::ObjRef> out;
  for (const cos::ObjRef& r : now)
    if (!old.contains(r)) out.push_back(r);
  return out;
}

// The catalog of the trailer's /Root reference.
const cos::Dict* catalog_of(const cos::Document& doc, cos::SharedObject& holder) {
  const auto ref = doc.root();
  if (!ref) return nullptr;
  // The returned pointer points into this object, so the caller has to keep the holder for as long
  // as it uses the dictionary.
  holder = doc.get(*ref);
  return holder->dict_of();
}

// The group gets the narrowest kind that fits all its members: a signature widget with a text
// field widget is form fill, and one sticky note among them makes it comments. An empty group, as
// after a removal or a reordering, is comments too.
Judged judge_added(const cos::Document& doc, const std::vector<cos::ObjRef>& annots) {
  if (annots.empty()) return {kComments};
  bool signatures = true, widgets = true, timestamps = true;
  for (const cos::ObjRef& r : annots) {
    const cos::SharedObject object = doc.get(r);
    const cos::Dict* d = object->dict_of();
    const bool widget = d && first_name_is(*d, "Subtype", "Widget");
    const bool signature = d && first_name_is(*d, "FT", "Sig");
    widgets = widgets && widget;
    signatures = signatures && widget && signature;
    // One member without a document time-stamp clears the flag for the group, since the flag can
    // permit a signature that the level would refuse.
    timestamps = timestamps && d && holds_timestamp(doc, *d);
  }
  if (signatures) return {kSignature, timestamps};
  return {widgets ? kFormFill : kComments};
}

Judged judge_acroform(const cos::Document& doc, const cos::Document& signed_version, const cos::Dict& now,
                      const cos::Dict* old) {
  // Without an old dictionary under the same object number, the form is measured against the
  // signed version's form, or against an empty one if it had none. A new form object therefore
  // gets no easier treatment than an edited one.
  const cos::Dict before = old ? *old : acroform(signed_version).value_or(cos::Dict{});
  if (!same_entries(now, before, {"SigFlags", "Fields"})) return {kFormFill};
  // Each list is resolved in its own document, because an indirect /Fields array can differ
  // between the two under the same number.
  const std::vector<cos::ObjRef> fresh = refs(doc, now.get("Fields"));
  const std::vector<cos::ObjRef> added = not_among(fresh, refs(signed_version, before.get("Fields")));
  // Fields removed or only /SigFlags touched: a signature matter, but no
  // time-stamp, so a no-changes certification does not permit it.
  if (added.empty()) return {kSignature};
  const Judged fields = judge_added(doc, added);
  // A list of fields is a form matter, so added objects that judge_added calls comments are still
  // form fill here.
  return fields.kind == kSignature ? fields : Judged{kFormFill};
}

Judged judge_catalog(const cos::Document& doc, const cos::Document& signed_version, const cos::Dict& now,
                     const cos::Dict* old) {
  // A catalog new in the file answers to the signed catalog: otherwise
  // moving /Root to an edited copy would escape every catalog rule.
  cos::SharedObject holder;
  if (!old) old = catalog_of(signed_version, holder);
  // With no signed catalog to compare against, the change cannot be shown to be harmless and takes
  // a kind that is always refused.
  if (!old) return {kStructure};
  // The ignored keys are the ones that may change without touching the document's structure. A
  // difference in any other entry, such as /Pages or /OpenAction, ends here.
  if (!same_entries(*old, now, {"AcroForm", "DSS", "Perms", "Metadata", "NeedsRendering"})) return {kStructure};
  const cos::Object* form_before = old->get("AcroForm");
  const cos::Object* form_now = now.get("AcroForm");
  // The first test is true when just one side has the entry. The second is reached only when both
  // or neither have it, so form_before is not null where it is dereferenced. The forms are then
  // compared resolved, not as references.
  if (!form_before != !form_now || (form_now && !same_value(*form_before, *form_now)))
    return judge_acroform(doc, signed_version, acroform(doc).value_or(cos::Dict{}), nullptr);
  const cos::Object* perms_before = old->get("Perms");
  const cos::Object* perms_now = now.get("Perms");
  if (!perms_before != !perms_now || (perms_now && !same_value(*perms_before, *perms_now))) return {kSignature};
  // Whatever differs now lies in /DSS, /Metadata or /NeedsRendering, or in nothing at all.
  return {kMetadata};
}

// The first match wins, and the tests run from explicit to vague: /Type, then /Subtype, then
// telltale keys. Moving a test changes the verdict for dictionaries that fit several of them.
Judged judge_dict(const cos::Document& doc, const cos::Document& signed_version, const cos::Dict& now,
                  const cos::Dict* old) {
  bool annot_type = false;
  if (const cos::Object* t = now.get("Type"); t && t->as_name()) {
    const std::string_view type = *t->as_name();
    if (type == "Sig" || type == "SigRef" || type == "DocTimeStamp" || type == "TransformParams")
      return {kSignature, is_doc_timestamp(now)};
    if (type == "Page") {
      // A new page is not judged as content here. Listing it in the page tree changes a /Pages
      // node, which has its own rule below.
      if (!old) return {kComments};
      // All entries but /Annots must be equal, so a new rotation or crop box counts as page
      // content just as a new /Contents does.
      if (!same_entries(*old, now, {"Annots"})) return {kPageContent};
      return judge_added(doc, not_among(refs(doc, now.get("Annots")), refs(signed_version, old->get("Annots"))));
    }
    if (type == "Pages") return {old ? kPagesChanged : kStructure};
    if (type == "Catalog") return judge_catalog(doc, signed_version, now, old);
    annot_type = type == "Annot";
  }
  if (const cos::Object* s = now.get("Subtype"); s && s->as_name()) {
    const std::string_view subtype = *s->as_name();
    if (subtype == "Widget")
      return first_name_is(now, "FT", "Sig") ? Judged{kSignature, holds_timestamp(doc, now)} : Judged{kFormFill};
    if (subtype == "Link") return {kLinks};
    // /Type is optional in annotations, so a /Rect is enough. A dictionary with some other
    // /Subtype and no /Rect, such as a font, falls through to the key tests.
    if (annot_type || now.contains("Rect")) return {kComments};
  }
  if (first_name_is(now, "FT", "Sig")) return {kSignature, holds_timestamp(doc, now)};
  // Must come before the /DR test: a form dictionary usually has both keys, and /DR alone would
  // name it form fill without comparing its fields.
  if (now.contains("Fields")) return judge_acroform(doc, signed_version, now, old);
  if (now.contains("FT")) return {kFormFill};
  // A field that only groups others has a partial name and children but may lack /FT.
  if (now.contains("T") && now.contains("Kids")) return {kFormFill};
  if (now.contains("DR")) return {kFormFill};
  if (now.contains("Producer") || now.contains("ModDate") || now.contains("CreationDate")) return {kMetadata};
  // An unknown object that is new is taken for a helper of a filled field, such as a font
  // resource. An unknown object that changed is not given that benefit.
  return {old ? kOther : kFormFill};
}

// True when everything in the old value is still in the new one: arrays may gain elements,
// dictionaries may gain keys, and other values must be equal. The budget is shared by the whole
// recursion, and running out gives false.
bool grew(const cos::Document& doc, const cos::Document& signed_version, const cos::Object& old_value,
          const cos::Object& new_value, std::uint8_t depth, std::uint64_t& budget) {
  if (budget == 0) return false;
  --budget;
  const cos::Array* old_array = old_value.as_array();
  const cos::Array* new_array = new_value.as_array();
  if (old_array && new_array) {
    if (new_array->size() < old_array->size()) return false;
    const auto is_ref = [](const cos::Object& o) { return o.as_ref().has_value(); };
    // Lists of references are compared as sets, which avoids the pairwise search and ignores order
    // and repeats. [5 0 R, 6 0 R] grows into [6 0 R, 7 0 R, 5 0 R] but not into [5 0 R, 7 0 R]. An
    // empty old list passes this test and grows into any list of references.
    if (std::all_of(old_array->begin(), old_array->end(), is_ref) &&
        std::all_of(new_array->begin(), new_array->end(), is_ref)) {
      std::unordered_set<cos::ObjRef> old_set, new_set;
      for (const cos::Object& o : *old_array) old_set.insert(*o.as_ref());
      for (const cos::Object& o : *new_array) new_set.insert(*o.as_ref());
      if (new_set.size() < old_set.size()) return false;
      return std::all_of(old_set.begin(), old_set.end(), [&](const cos::ObjRef& r) { return new_set.contains(r); });
    }
    // The search below can take old size times new size steps, so long mixed arrays are refused
    // before it starts.
    if (old_array->size() > kGrowthPairwiseLimit || new_array->size() > kGrowthPairwiseLimit) return false;
    for (std::size_t i = 0; i < old_array->size(); ++i) {
      const cos::Object& element = (*old_array)[i];
      // An element kept in place is the common case and costs one look.
      if (i < new_array->size() && same_value(element, (*new_array)[i])) continue;
      bool found = false;
      // Elements have to be equal, not grown: an inner array that gained an entry is not found.
      for (const cos::Object& candidate : *new_array) {
        if (budget == 0) return false;
        --budget;
        if (same_value(element, candidate)) {
          found = true;
          break;
        }
      }
      if (!found) return false;
    }
    return true;
  }
  const cos::Dict* old_dict = old_value.as_dict();
  const cos::Dict* new_dict = new_value.as_dict();
  if (old_dict && new_dict) {
    for (const auto& [key, value] : *old_dict) {
      if (budget == 0) return false;
      --budget;
      // Keys that are new are not looked at. For the document security store, store_shape limits
      // which ones may appear.
      const cos::Object* now = new_dict->get(key);
      if (!now) return false;
      if (same_value(value, *now)) continue;
      // Bounds the descent and ends reference cycles. Depths 0 to 3 may follow a differing value
      // one level down; at depth 4 a difference means no growth.
      if (depth > 3) return false;
      // Each side is resolved in its own document, because the same number may name different
      // content in the two.
      const cos::SharedObject before = signed_version.resolve(value);
      const cos::SharedObject after = doc.resolve(*now);
      if (!grew(doc, signed_version, *before, *after, static_cast<std::uint8_t>(depth + 1), budget)) return false;
    }
    return true;
  }
  return same_value(old_value, new_value);
}

// Whether an object of the current store has the shape its role allows.
bool store_shape(const cos::Document& doc, const cos::Object& object, DssRole role) {
  const auto keys_among = [](const cos::Dict& d, std::initializer_list<std::string_view> allowed) {
    return std::all_of(d.begin(), d.end(), [&](const cos::Dict::Entry& e) {
      return std::find(allowed.begin(), allowed.end(), e.first) != allowed.end();
    });
  };
  const cos::Dict* d = object.as_dict();
  switch (role) {
    case DssRole::Store: return d && keys_among(*d, {"VRI", "Certs", "OCSPs", "CRLs", "Type"});
    case DssRole::List: {
      const cos::Array* a = object.as_array();
      // Each element must be a reference to a stream that exists now. A direct value or a dangling
      // reference spoils the list.
      return a && std::all_of(a->begin(), a->end(), [&](const cos::Object& e) {
               return e.as_ref() && doc.get(*e.as_ref())->as_stream() != nullptr;
             });
    }
    // Certificate and revocation data may be added but not altered. New streams need no permit,
    // since changed() files nothing for them, while a changed one must not get a permit here.
    case DssRole::Data: return false;
    case DssRole::Vri:
      // The keys are free, since they name signatures; only the values are held to a shape.
      return d && std::all_of(d->begin(), d->end(),
                              [&](const cos::Dict::Entry& e) { return doc.resolve(e.second)->as_dict() != nullptr; });
    case DssRole::VriEntry: return d && keys_among(*d, {"TS", "TU", "CRL", "Cert", "OCSP", "Type"});
  }
  return false;
}

// Both entries name the same stored bytes: the same offset, or the same
// slot of an object stream that is itself unchanged.
bool same_entry(const cos::Document& doc, const cos::Document& signed_version, std::uint32_t num) {
  // An edit in memory leaves the cross-reference entry as it was, so this has to be asked first.
  if (doc.is_edited(num)) return false;
  const auto now = doc.xref_entry(num), before = signed_version.xref_entry(num);
  if (!now || !before || now->kind != before->kind) return false;
  if (now->kind == cos::XrefEntry::Kind::InUse) return now->offset == before->offset && now->gen == before->gen;
  if (now->kind != cos::XrefEntry::Kind::Compressed || now->stream != before->stream || now->index != before->index)
    return false;
  // Equal slots mean nothing if the containing object stream was replaced. A false answer here
  // costs only time, as the caller then compares the objects themselves.
  return !doc.is_edited(now->stream) && doc.xref_entry(now->stream) == signed_version.xref_entry(now->stream);
}

// Serves for one run: the gather steps fill the sets, the walk files a kind for what changed, and
// run moves the lists out. It holds references, so both documents must outlive it.
class Classifier {
 public:
  Classifier(const cos::Document& doc, const cos::Document& signed_version, bool restricted, std::uint8_t level)
      : doc_(doc), signed_(signed_version), restricted_(restricted), level_(level) {}

  Modification run() {
    // This step has to come first, because gather_store reads the signed store's numbers that it
    // collects.
    gather_signed();
    gather_store();
    const std::vector<std::uint32_t> now = doc_.object_numbers();
    const std::vector<std::uint32_t> before = signed_.object_numbers();
    std::vector<std::uint32_t> gone;
    // Needs both lists in ascending order. From {1, 2, 4, 7} to {1, 2, 5, 7} the result is {4},
    // which the walk below handles between 2 and 5.
    std::set_difference(before.begin(), before.end(), now.begin(), now.end(), std::back_inserter(gone));
    // Both walks in one ascending order, so kinds keep the order of the
    // object numbers that produced them.
    auto g = gone.begin();
    for (const std::uint32_t num : now) {
      for (; g != gone.end() && *g < num; ++g) removed(*g);
      changed(num);
    }
    for (; g != gone.end(); ++g) removed(*g);
    // One refused kind decides the outcome, and then only the refused kinds are reported.
    if (!refused_.empty()) return {Modification::Kind::Disallowed, std::move(refused_)};
    return {Modification::Kind::Allowed, std::move(permitted_)};
  }

 private:
  void gather_signed() {
    for (const cos::ObjRef& page : annot::page_refs(signed_).value_or(std::vector<cos::ObjRef>{})) {
      const cos::SharedObject object = signed_.get(page);
      const cos::Dict* d = object->dict_of();
      const cos::Object* contents = d ? d->get("Contents") : nullptr;
      if (!contents) continue;
      if (const cos::Array* a = contents->as_array()) {
        for (const cos::Object& e : *a)
          if (const auto r = e.as_ref()) content_.insert(*r);
      } else if (const auto r = contents->as_ref()) {
        // The reference may lead to one stream or to an array of them. For an array its elements
        // are added, for a stream refs returns nothing, and the reference itself is added in both
        // cases.
        for (const cos::ObjRef& inner : refs(signed_, contents)) content_.insert(inner);
        content_.insert(*r);
      }
    }
    cos::SharedObject holder;
    // Stays empty when /Metadata is missing or direct, and then no stream can match it.
    if (const cos::Dict* catalog = catalog_of(signed_, holder))
      if (const cos::Object* m = catalog->get("Metadata")) metadata_ = m->as_ref();
    for (const auto& [r, role] : dss_walk(signed_)) signed_store_.insert(r.num);
    // Both versions are read, so an array counts whether the signed pages or the current pages
    // refer to it.
    annot_lists(signed_);
    annot_lists(doc_);
  }

  // The numbers of /Annots arrays that pages hold by reference: such an
  // array changes where a direct one would change its page.
  void annot_lists(const cos::Document& d) {
    for (const cos::ObjRef& page : annot::page_refs(d).value_or(std::vector<cos::ObjRef>{})) {
      const cos::SharedObject object = d.get(page);
      const cos::Dict* dict = object->dict_of();
      const cos::Object* annots = dict ? dict->get("Annots") : nullptr;
      if (const auto r = annots ? annots->as_ref() : std::nullopt) annot_lists_.insert(r->num);
    }
  }

  void gather_store() {
    for (const auto& [r, role] : dss_walk(doc_)) {
      const cos::SharedObject object = doc_.get(r);
      const bool shape = store_shape(doc_, *object, role);
      // There are three cases. A number that was free needs just the right shape. One already in
      // the signed store must also have grown. Any other signed object gets no permit, so pointing
      // the store at it does not excuse a change to it.
      auto before = signed_.try_get(r.num);
      if (!before || (*before)->is_null()) {
        if (shape) permitted_store_.insert(r.num);
      } else if (signed_store_.contains(r.num)) {
        // The cheap shape test comes first and saves budget, which all store objects of this run
        // share.
        if (shape && grew(doc_, signed_, **before, *object, 0, budget_)) permitted_store_.insert(r.num);
      }
    }
  }

  void changed(std::uint32_t num) {
    if (same_entry(doc_, signed_, num)) return;
    const cos::ObjRef ref{num, doc_.generation(num)};
    const cos::SharedObject now = doc_.get(num);
    cos::SharedObject before;
    // An object that does not load or is null in the signed version counts as new.
    if (auto loaded = signed_.try_get(num); loaded && !(*loaded)->is_null()) before = *loaded;
    // Rewriting an object unchanged at another offset is no change.
    if (before && same_value(*before, *now)) return;
    // Has to precede the general rules, which have no test for store dictionaries and would call a
    // changed one other changes.
    if (permitted_store_.contains(num)) return file({kStore});
    if (const cos::Stream* stream = now->as_stream()) {
      // Comes before the test for new streams, so that content a signed page referred to without
      // having it is still caught when it appears.
      if (content_.contains(ref)) return file({kPageContent});
      const cos::Object* type = stream->dict.get("Type");
      // Containers of the file format: the objects packed in them are compared under their own
      // numbers.
      if (type && (type->is_name("XRef") || type->is_name("ObjStm"))) return;
      // A new stream is not filed itself. Dictionaries and existing arrays that come to refer to
      // it are compared in their own right.
      if (!before) return;
      if (type && type->is_name("Metadata") && metadata_ == ref) return file({kMetadata});
      return file({kOther});
    }
    if (const cos::Dict* d = now->as_dict()) {
      Judged judged = judge_dict(doc_, signed_, *d, before ? before->dict_of() : nullptr);
      // The document information dictionary is metadata whatever entries
      // it holds (a title alone, say), once no form rule claimed it.
      const bool untyped =
          judged.kind == kOther || (judged.kind == kFormFill && !d->contains("FT") && !d->contains("Kids") &&
                                    !d->contains("DR") && !d->contains("Fields"));
      // Both trailers are asked, which covers an information dictionary that moved to a new object
      // number.
      if (untyped && (info_of(doc_) == num || info_of(signed_) == num)) judged = {kMetadata};
      return file(judged);
    }
    // The array is judged like a page's direct /Annots, by what was added to it. An array that is
    // new is not filed here.
    if (before && now->as_array() && annot_lists_.contains(num))
      return file(judge_added(doc_, not_among(refs(doc_, now.get()), refs(signed_, before.get()))));
    // Changed numbers, strings and other arrays end here, as do objects that became null.
    if (before) file({kOther});
  }

  static std::optional<std::uint32_t> info_of(const cos::Document& d) {
    const cos::Object* info = d.trailer().get("Info");
    const auto ref = info ? info->as_ref() : std::nullopt;
    return ref ? std::optional(ref->num) : std::nullopt;
  }

  // A number live in the signed version and free or absent now: what the
  // signed pages drew or showed is gone.
  void removed(std::uint32_t num) {
    auto loaded = signed_.try_get(num);
    // There was nothing under this number in the signed version, so nothing was lost.
    if (!loaded || (*loaded)->is_null()) return;
    const cos::Object& before = **loaded;
    if (content_.contains(cos::ObjRef{num, signed_.generation(num)})) return file({kPageContent});
    if (const cos::Dict* d = before.dict_of()) {
      const cos::Object* type = d->get("Type");
      if (before.as_stream() && type && (type->is_name("XRef") || type->is_name("ObjStm"))) return;
      const cos::Object* subtype = d->get("Subtype");
      // Removed widgets count as comments as well; no signature or form rule applies to a removal.
      if (subtype && subtype->as_name() && (first_name_is(*d, "Type", "Annot") || d->contains("Rect")))
        return file({subtype->is_name("Link") ? kLinks : kComments});
    }
    file({kOther});
  }

  void file(Judged judged) {
    const std::string_view kind = judged.kind;
    // Without restriction the level is ignored. Otherwise level 2 permits signatures and form
    // fill, level 3 adds comments, and any other level leaves metadata, the store and document
    // time-stamps.
    const bool fills = !restricted_ || level_ == 2 || level_ == 3;
    bool allowed = false;
    if (kind == kSignature)
      allowed = fills || judged.timestamp;
    else if (kind == kMetadata || kind == kStore)
      allowed = true;
    else if (kind == kFormFill)
      allowed = fills;
    else if (kind == kComments)
      allowed = !restricted_ || level_ == 3;
    std::vector<std::string>& list = allowed ? permitted_ : refused_;
    // Each kind is listed once, at its first occurrence. A signature can still stand in both
    // lists, when a time-stamp was permitted and another signature was not.
    if (std::find(list.begin(), list.end(), kind) == list.end()) list.emplace_back(kind);
  }

  const cos::Document& doc_;
  const cos::Document& signed_;
  bool restricted_;
  std::uint8_t level_;
  std::uint64_t budget_ = kGrowthBudget;
  std::unordered_set<cos::ObjRef> content_;
  std::optional<cos::ObjRef> metadata_;
  std::unordered_set<std::uint32_t> signed_store_, permitted_store_, annot_lists_;
  std::vector<std::string> permitted_, refused_;
};

}  // namespace

// Lists the references met in the store with the role of the place that holds them; direct values
// are walked through but not listed. A /DSS 10 0 R with a direct /Certs [11 0 R] gives 10 as Store
// and 11 as Data. An object reached twice is listed twice.
std::vector<std::pair<cos::ObjRef, DssRole>> dss_walk(const cos::Document& doc) {
  std::vector<std::pair<cos::ObjRef, DssRole>> out;
  cos::SharedObject catalog;
  const cos::Dict* c = catalog_of(doc, catalog);
  const cos::Object* dss = c ? c->get("DSS") : nullptr;
  if (!dss) return out;
  // Values are kept with the object that holds them, so nothing is copied.
  struct Item {
    // Keeps alive the object that the value pointer points into, after the loop has moved on.
    cos::SharedObject owner;
    const cos::Object* value;
    DssRole role;
  };
  std::vector<Item> stack{{catalog, dss, DssRole::Store}};
  // The limit ends the walk on a huge store. References past it are not listed and so earn no
  // permit from gather_store.
  for (std::size_t steps = 0; !stack.empty() && steps < kDssWalkSteps; ++steps) {
    const Item item = std::move(stack.back());
    stack.pop_back();
    if (const auto r = item.value->as_ref()) out.emplace_back(*r, item.role);
    const cos::SharedObject target = doc.resolve(*item.value);
    const auto push = [&](const cos::Object* v, DssRole role) {
      if (v) stack.push_back({target, v, role});
    };
    const cos::Dict* d = target->as_dict();
    switch (item.role) {
      case DssRole::Store:
        if (!d) break;
        push(d->get("VRI"), DssRole::Vri);
        push(d->get("Certs"), DssRole::List);
        push(d->get("OCSPs"), DssRole::List);
        push(d->get("CRLs"), DssRole::List);
        break;
      case DssRole::List:
        if (const cos::Array* a = target->as_array())
          for (const cos::Object& e : *a) push(&e, DssRole::Data);
        break;
      case DssRole::Data: break;
      case DssRole::Vri:
        if (d)
          for (const auto& [key, value] : *d) push(&value, DssRole::VriEntry);
        break;
      case DssRole::VriEntry:
        if (!d) break;
        // Other keys, such as /TU, hold no store objects and are not followed.
        for (const auto& [key, value] : *d) {
          if (key == "TS")
            push(&value, DssRole::Data);
          else if (key == "CRL" || key == "Cert" || key == "OCSP")
            push(&value, DssRole::List);
        }
        break;
    }
  }
  return out;
}

// Each call gets a full budget of its own, unlike the classifier, whose tests all draw on one.
bool only_grew(const cos::Document& doc, const cos::Document& signed_version, const cos::Object& old_value,
               const cos::Object& new_value, std::uint8_t depth) {
  std::uint64_t budget = kGrowthBudget;
  return grew(doc, signed_version, old_value, new_value, depth, budget);
}

// Elements that are not references are skipped. A null pointer or a value that is not an array
// gives an empty list.
std::vector<cos::ObjRef> refs(const cos::Document& doc, const cos::Object* value) {
  std::vector<cos::ObjRef> out;
  if (!value) return out;
  const cos::SharedObject target = doc.resolve(*value);
  if (const cos::Array* a = target->as_array())
    for (const cos::Object& e : *a)
      if (const auto r = e.as_ref()) out.push_back(*r);
  return out;
}

std::optional<cos::Dict> acroform(const cos::Document& doc) {
  cos::SharedObject holder;
  const cos::Dict* catalog = catalog_of(doc, holder);
  const cos::Object* form = catalog ? catalog->get("AcroForm") : nullptr;
  if (!form) return std::nullopt;
  const cos::SharedObject target = doc.resolve(*form);
  // Returns a copy, because the objects that hold the dictionary are released when this function
  // ends.
  if (const cos::Dict* d = target->dict_of()) return *d;
  return std::nullopt;
}

std::string_view added_annots(const cos::Document& doc, const std::vector<cos::ObjRef>& annots) {
  // This and the next two functions give the bare kind. The time-stamp flag is dropped, so the
  // kind alone does not settle what a no-changes certification permits.
  return judge_added(doc, annots).kind;
}

std::string_view acroform_kind(const cos::Document& doc, const cos::Document& signed_version, const cos::Dict& now,
                               const cos::Dict* old) {
  return judge_acroform(doc, signed_version, now, old).kind;
}

std::string_view change_kind(const cos::Document& doc, const cos::Document& signed_version, const cos::Dict& now,
                             const cos::Dict* old) {
  return judge_dict(doc, signed_version, now, old).kind;
}

Modification classify_changes(const cos::Document& doc, std::optional<cos::Document> signed_version, bool restricted,
                              std::uint8_t level) {
  // Without a readable signed version nothing can be compared, so the answer is a refusal even
  // when the signature sets no restriction.
  if (!signed_version) return {Modification::Kind::Disallowed, {std::string(kUnreadable)}};
  return Classifier(doc, *signed_version, restricted, level).run();
}

}  // namespace tavrel::sign::pdf
