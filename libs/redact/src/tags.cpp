/*
 * Brings the structure tree back in line after redaction has rewritten a page or removed objects.
 * For a page, the content from before and after becomes two maps from marked-content id to
 * re-serialized operators, and comparing them tells which ids changed and which no longer paint. A
 * shared tree walk then puts two questions to its callers' tests: whether an element loses its
 * alternate descriptions, and whether a kid is dropped. The page variant reads the new content
 * from the document, so it must run after that content is stored, with the old streams passed in.
 */
#include "redact/tags.h"

#include <algorithm>
#include <functional>
#include <unordered_set>

#include "content/op.h"
#include "redact/marks.h"

namespace tavrel::redact::tags {
namespace {

bool non_empty_string(const cos::Object& o) {
  const cos::PdfString* s = o.as_string();
  return s && !s->bytes.empty();
}

// Leans towards answering yes: clipping, colour and text render mode are not consulted. Text
// operators get a closer look because one with an empty string draws nothing and must not keep its
// marked content counted as painting.
bool paints(const content::Op& op) {
  const std::string_view n = op.operator_name;
  if (n == "B" || n == "B*" || n == "b" || n == "b*" || n == "F" || n == "f" || n == "f*" || n == "S" || n == "s" ||
      n == "sh" || n == "Do" || n == "BI" || op.inline_image)
    return true;
  // The string comes last in all three: the double-quote operator takes two spacing numbers before
  // it.
  if (n == "Tj" || n == "'" || n == "\"") return !op.operands.empty() && non_empty_string(op.operands.back());
  if (n == "TJ") {
    const cos::Array* array = op.operands.empty() ? nullptr : op.operands.front().as_array();
    // Numbers in the array only shift the text position, so [-3000] TJ does not paint while [(a)
    // -20 (b)] TJ does.
    return array && std::any_of(array->begin(), array->end(), non_empty_string);
  }
  return false;
}

// Packs number and generation into one hashable value, with the generation in the low 16 bits: 12
// 0 gives 786432 and 12 1 gives 786433.
std::uint64_t key(cos::ObjRef r) { return std::uint64_t{r.num} << 16 | r.gen; }

std::optional<cos::ObjRef> page_of(const cos::Dict& dict, std::optional<cos::ObjRef> inherited) {
  if (auto pg = dict.reference("Pg")) return pg;
  return inherited;
}

// Whether a kid is a marked-content reference into a stream, or an object
// reference, that names one of the redacted objects on this page.
bool names_redacted(const cos::Object& kid, std::optional<cos::ObjRef> element_page, cos::ObjRef page,
                    const std::unordered_set<std::uint64_t>& redacted) {
  const cos::Dict* dict = kid.as_dict();
  if (!dict || redacted.empty()) return false;
  const cos::Object* type = dict->get("Type");
  const char* target = nullptr;
  if (type && type->is_name("MCR")) target = "Stm";
  if (type && type->is_name("OBJR")) target = "Obj";
  if (!target) return false;
  const auto named = dict->reference(target);
  if (!named || !redacted.contains(key(*named))) return false;
  const auto on = page_of(*dict, element_page);
  // With no page known from the kid or its ancestors the answer is yes, so a description is rather
  // lost than left describing redacted content. mcid_of decides the opposite way, because an id
  // means nothing without its page.
  return !on || *on == page;
}

using KidTest = std::function<bool(const cos::Object& kid, std::optional<cos::ObjRef> element_page)>;

// Walks the structure tree (at most `max_elements` elements) and rewrites
// every element with a kid that `hit` names: its alternate descriptions
// go, and so do the kids `gone` names. Gives the number rewritten.
RedactResult<std::uint64_t> prune(cos::Document& doc, const KidTest& hit, const KidTest& gone,
                                  std::size_t max_elements) {
  // A document without a catalog, a structure tree or top-level kids has nothing to prune, which
  // is a count of zero and not an error.
  const auto root = doc.root();
  if (!root) return 0;
  const cos::SharedObject catalog = doc.get(*root);
  const cos::Dict* catalog_dict = catalog ? catalog->dict_of() : nullptr;
  const cos::Object* tree_entry = catalog_dict ? catalog_dict->get("StructTreeRoot") : nullptr;
  if (!tree_entry) return 0;
  const cos::SharedObject tree = doc.resolve(*tree_entry);
  const cos::Dict* tree_dict = tree ? tree->dict_of() : nullptr;
  const cos::Object* top = tree_dict ? tree_dict->get("K") : nullptr;
  if (!top) return 0;

  struct Item {
    cos::Object object;
    std::optional<cos::ObjRef> page;
  };
  // What the walk remembers of an element to rewrite: its dictionary as it was then, and the page
  // its kids were tested against, so that the second pass judges them on the same terms.
  struct Pending {
    cos::ObjRef ref;
    cos::Dict dict;
    std::optional<cos::ObjRef> page;
  };
  std::vector<Item> stack{{*top, std::nullopt}};
  std::unordered_set<std::uint64_t> visited;
  // Rewriting waits until the walk is over, so the tree does not change while it is being read.
  std::vector<Pending> pending;
  while (!stack.empty()) {
    // Moved into a local first: the pushes below can reallocate the stack, which would invalidate
    // a pointer into its top entry.
    Item item = std::move(stack.back());
    stack.pop_back();
    if (const cos::Array* array = item.object.as_array()) {
      for (const cos::Object& element : *array) stack.push_back({element, item.page});
      continue;
    }
    const auto ref = item.object.as_ref();
    // The visited set stops cycles and repeated visits, and its size is the element limit. Each
    // distinct reference uses up a place, even one that turns out not to be an element. Kids
    // written in place end here, having been tested through their parent.
    if (!ref || visited.contains(key(*ref)) || visited.size() >= max_elements) continue;
    visited.insert(key(*ref));
    const cos::SharedObject element = doc.get(*ref);
    const cos::Dict* dict = element ? element->dict_of() : nullptr;
    // A stored object reference or marked-content reference has no /S and is no element.
    if (!dict || !dict->contains("S")) continue;
    const std::optional<cos::ObjRef> element_page = page_of(*dict, item.page);
    std::span<const cos::Object> kids;
    // /K may hold one kid or an array of them; a single kid is viewed as a span of length one, so
    // the code below has one shape to handle.
    if (const cos::Object* k = dict->get("K"))
      kids = k->as_array() ? std::span<const cos::Object>(*k->as_array()) : std::span<const cos::Object>(k, 1);
    if (std::any_of(kids.begin(), kids.end(), [&](const cos::Object& kid) { return hit(kid, element_page); }))
      pending.push_back({*ref, *dict, element_page});
    for (const cos::Object& kid : kids) stack.push_back({kid, element_page});
  }

  std::uint64_t rewritten = 0;
  for (const Pending& p : pending) {
    const cos::SharedObject current = doc.get(p.ref);
    // Edits are made on a copy that replaces the object at the end, with its other entries intact.
    cos::Object fresh = current ? *current : cos::Object();
    cos::Dict* dict = fresh.as_dict_mut();
    if (!dict)
      if (cos::Stream* s = fresh.as_stream_mut()) dict = &s->dict;
    if (!dict) return std::unexpected(RedactError(cos::CosError::not_dictionary(p.ref)));
    // These texts describe the element as a whole, so they go even when just one of its kids was
    // hit; there is no telling which words belonged to the removed part.
    dict->remove("Alt");
    dict->remove("ActualText");
    dict->remove("E");
    if (const cos::Object* k = p.dict.get("K")) {
      if (const cos::Array* array = k->as_array()) {
        // With ids 0 and 1 as kids and 0 gone, [0 1] becomes [1]. An array that loses all its kids
        // stays as an empty array, whereas a single kid takes /K with it.
        cos::Array kept;
        for (const cos::Object& kid : *array)
          if (!gone(kid, p.page)) kept.push_back(kid);
        dict->set("K", cos::Object(std::move(kept)));
      } else if (gone(*k, p.page)) {
        dict->remove("K");
      }
    }
    doc.set(p.ref.num, p.ref.gen, std::move(fresh));
    ++rewritten;
  }
  return rewritten;
}
}  // namespace

// Writing the operators out again evens out spacing and number layout, so that streams differing
// only in those compare equal. All ids share one buffer, and each span is a range in it plus a
// range of the running paint count.
McidMap by_mcid(std::span<const std::uint8_t> content) {
  McidMap map;
  // One entry per open BMC or BDC, with or without an id, so that each EMC closes the sequence it
  // belongs to.
  struct Open {
    std::optional<std::int64_t> mcid;
    std::size_t span = 0;  // index into the MCID's spans
  };
  std::vector<Open> open;
  std::size_t painted = 0;
  const auto close = [&](const Open& o) {
    if (!o.mcid) return;
    // Looked up by index, because a nested sequence with the same id may have grown the vector
    // since this span was opened.
    McidMap::Span& s = map.records_[*o.mcid][o.span];
    s.end = map.buffer_.size();
    s.paint_end = painted;
  };
  cos::Buffer one;
  for (const content::Op& op : content::parse(content).ops) {
    const std::string_view name = op.operator_name;
    if (name == "BMC" || name == "BDC") {
      Open o;
      if (name == "BDC" && op.operands.size() >= 2)
        if (const cos::Dict* props = op.operands[1].as_dict())
          if (const cos::Object* mcid = props->get("MCID")) o.mcid = mcid->as_int();
      if (o.mcid) {
        auto& spans = map.records_[*o.mcid];
        o.span = spans.size();
        spans.push_back({map.buffer_.size(), map.buffer_.size(), painted, painted});
      }
      open.push_back(o);
    } else if (name == "EMC") {
      if (!open.empty()) {
        close(open.back());
        open.pop_back();
      }
    } else if (!open.empty()) {
      // Operators go to the buffer once however deep the nesting, and an outer span covers what
      // its inner ones hold. Content outside any sequence is neither stored nor counted.
      one.clear();
      content::write_op(op, one);
      map.buffer_.append(one.begin(), one.end());
      if (paints(op)) ++painted;
    }
  }
  // Sequences left open at the end of the content run to its end.
  while (!open.empty()) {
    close(open.back());
    open.pop_back();
  }
  return map;
}

std::string McidMap::bytes(std::int64_t mcid) const {
  std::string out;
  if (auto it = records_.find(mcid); it != records_.end())
    for (const Span& s : it->second) out.append(buffer_, s.start, s.end - s.start);
  return out;
}

bool McidMap::paints(std::int64_t mcid) const {
  auto it = records_.find(mcid);
  return it != records_.end() &&
         std::any_of(it->second.begin(), it->second.end(), [](const Span& s) { return s.paint_end > s.paint_start; });
}

// False if either side lacks the id. How the bytes are split into spans does not matter, only
// their concatenation.
bool McidMap::same(std::int64_t mcid, const McidMap& other) const {
  auto a = records_.find(mcid);
  auto b = other.records_.find(mcid);
  if (a == records_.end() || b == other.records_.end()) return false;
  // Walk both lists of spans as one byte sequence each.
  std::size_t ia = 0, ib = 0, oa = 0, ob = 0;
  const auto& sa = a->second;
  const auto& sb = b->second;
  while (true) {
    while (ia < sa.size() && sa[ia].start + oa == sa[ia].end) ++ia, oa = 0;
    while (ib < sb.size() && sb[ib].start + ob == sb[ib].end) ++ib, ob = 0;
    if (ia == sa.size() || ib == sb.size()) return ia == sa.size() && ib == sb.size();
    // Compares up to the nearer span end: spans of 5 and 3 bytes against one of 8 take a step of
    // 5, then one of 3. The loops above skip used-up spans, so n is at least 1 and the walk
    // advances.
    const std::size_t n = std::min(sa[ia].end - sa[ia].start - oa, sb[ib].end - sb[ib].start - ob);
    if (buffer_.compare(sa[ia].start + oa, n, other.buffer_, sb[ib].start + ob, n) != 0) return false;
    oa += n;
    ob += n;
  }
}

std::vector<std::int64_t> McidMap::mcids() const {
  std::vector<std::int64_t> out;
  out.reserve(records_.size());
  for (const auto& entry : records_) out.push_back(entry.first);
  std::sort(out.begin(), out.end());
  return out;
}

std::optional<std::int64_t> mcid_of(const cos::Object& kid, std::optional<cos::ObjRef> element_page, cos::ObjRef page) {
  if (kid.kind() == cos::Object::Kind::Integer) {
    // A bare integer carries no page of its own, so it counts only when the element's page is
    // known and is this one.
    if (element_page && *element_page == page) return kid.as_int();
    return std::nullopt;
  }
  const cos::Dict* dict = kid.as_dict();
  if (!dict) return std::nullopt;
  const cos::Object* type = dict->get("Type");
  // With /Stm the id belongs to another stream's numbering, which names_redacted deals with.
  if (!type || !type->is_name("MCR") || dict->contains("Stm")) return std::nullopt;
  const auto on = page_of(*dict, element_page);
  if (!on || *on != page) return std::nullopt;
  const cos::Object* mcid = dict->get("MCID");
  return mcid ? mcid->as_int() : std::nullopt;
}

RedactResult<std::uint64_t> prune_page(cos::Document& doc, cos::ObjRef page, std::size_t index,
                                       std::span<const cos::Buffer> before, std::span<const cos::ObjRef> redacted,
                                       std::size_t max_elements) {
  const auto joined = [](std::span<const cos::Buffer> streams) {
    cos::Buffer out;
    for (std::size_t i = 0; i < streams.size(); ++i) {
      // The streams are parsed as one because a sequence may span several; the newline keeps the
      // last token of one from running into the first of the next.
      if (i > 0) out.push_back('\n');
      out.insert(out.end(), streams[i].begin(), streams[i].end());
    }
    return out;
  };
  const cos::SharedObject page_object = doc.get(page);
  const cos::Dict* page_dict = page_object ? page_object->dict_of() : nullptr;
  if (!page_dict) return std::unexpected(RedactError(cos::CosError::not_dictionary(page)));
  auto after_streams = page_streams(doc, *page_dict, index);
  if (!after_streams) return std::unexpected(after_streams.error());
  const McidMap old_map = by_mcid(joined(before));
  const McidMap new_map = by_mcid(joined(after_streams->bytes));

  // An id in changed makes its element lose the descriptions; one in gone is dropped as a kid. An
  // id that never painted can be in gone alone: it triggers no rewrite, but is dropped if another
  // kid does.
  std::unordered_set<std::int64_t> changed, gone;
  for (const std::int64_t mcid : old_map.mcids()) {
    if (!new_map.contains(mcid)) {
      changed.insert(mcid);
      gone.insert(mcid);
      continue;
    }
    if (!old_map.same(mcid, new_map)) changed.insert(mcid);
    if (!new_map.paints(mcid)) gone.insert(mcid);
  }
  std::unordered_set<std::uint64_t> redacted_objects;
  for (const cos::ObjRef r : redacted) redacted_objects.insert(key(r));
  if (changed.empty() && redacted_objects.empty()) return 0;

  const auto hit = [&](const cos::Object& kid, std::optional<cos::ObjRef> element_page) {
    const auto mcid = mcid_of(kid, element_page, page);
    return (mcid && changed.contains(*mcid)) || names_redacted(kid, element_page, page, redacted_objects);
  };
  const auto is_gone = [&](const cos::Object& kid, std::optional<cos::ObjRef> element_page) {
    const auto mcid = mcid_of(kid, element_page, page);
    // Redacted objects are not asked about here: a kid naming one stays, and just the descriptions
    // go.
    return mcid && gone.contains(*mcid);
  };
  return prune(doc, hit, is_gone, max_elements);
}

RedactResult<std::uint64_t> prune_removed(cos::Document& doc, std::span<const cos::ObjRef> removed,
                                          std::size_t max_elements) {
  std::unordered_set<std::uint64_t> objects;
  for (const cos::ObjRef r : removed) objects.insert(key(r));
  if (objects.empty()) return 0;
  // A kid written into /K, or an object reference stored as an object of
  // its own, whose /Obj is gone.
  const auto names_removed = [&](const cos::Object& kid, std::optional<cos::ObjRef>) {
    // Keeps the resolved object alive while dict points into it.
    cos::SharedObject held;
    const cos::Dict* dict = kid.as_dict();
    if (const auto ref = kid.as_ref()) {
      held = doc.get(*ref);
      dict = held ? held->dict_of() : nullptr;
    }
    if (!dict) return false;
    const cos::Object* type = dict->get("Type");
    if (!type || !type->is_name("OBJR")) return false;
    const auto obj = dict->reference("Obj");
    return obj && objects.contains(key(*obj));
  };
  return prune(doc, names_removed, names_removed, max_elements);
}

}  // namespace tavrel::redact::tags
