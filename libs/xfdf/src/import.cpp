// The import of a data file: its kind told from its content, its comments
// placed and linked, its values applied.
#include "xfdf/import.h"

#include <cmath>
#include <functional>
#include <limits>
#include <unordered_map>

#include "forms/field.h"
#include "kinds.h"
#include "leading.h"
#include "model/page.h"
#include "platform/text.h"
#include "xfdf/apply.h"
#include "xfdf/fdf.h"
#include "xfdf/table.h"
#include "xfdf/xfdf.h"

namespace tavrel::xfdf {
namespace {

// Sorts a data file by its leading bytes and root element into FDF, XFDF or table form and gathers
// the outcome in one Report. Both comment importers follow the same order: collect the page
// references, place the comments through one Placer while noting the replies, call finish, link
// the replies to their parents, and apply the field values last. Linking has to wait for finish,
// because the lookup by name reads the pages' own /Annots lists and the Placer writes those only
// there. A report that holds nothing is turned into an error at the public entry.
constexpr std::uint64_t kDecodeBound = std::uint64_t{1} << 30;

// Visits (name, reference) of every comment the pages list by reference, in
// page order, until the visit returns true.
void visit_named(const cos::Document& doc, const std::function<bool(const std::string&, cos::ObjRef)>& visit) {
  for (const model::Page& page : model::pages(doc)) {
    const cos::Object* value = page.dict.get("Annots");
    if (value == nullptr) continue;
    // /Annots may be the array itself or a reference to it, so it is resolved before it is read as
    // an array.
    const cos::SharedObject annots = doc.resolve(*value);
    const cos::Array* array = annots->as_array();
    if (array == nullptr) continue;
    for (const cos::Object& entry : *array) {
      const auto ref = entry.as_ref();
      // An entry written straight into the array has no reference that a reply could point to, so
      // it is passed over.
      if (!ref) continue;
      const cos::SharedObject object = doc.get(ref->num);
      const cos::Dict* dict = object->dict_of();
      if (dict == nullptr) continue;
      // A true from the visitor ends the walk over all pages, not only this one.
      if (auto name = text_of(doc, *dict))
        if (visit(*name, *ref)) return;
    }
  }
}

// The answers of find_by_name for the document as it stands once every
// comment of the file is in: the pages are walked once, at the first
// question, instead of once for each.
class NameIndex {
 public:
  // Keeps a reference, so the document must outlive the index. Nothing is read yet: the first find
  // fixes what the index knows, so it must come after Placer::finish.
  explicit NameIndex(const cos::Document& doc) : doc_(doc) {}
  std::optional<cos::ObjRef> find(const std::string& name) {
    if (!built_) {
      // Set before the walk and apart from the map, so that a document without any names is not
      // walked again at each question.
      built_ = true;
      visit_named(doc_, [&](const std::string& text, cos::ObjRef ref) {
        // emplace leaves an existing key alone, so of several comments with one name the first in
        // page order wins, as it does in find_by_name.
        first_.emplace(text, ref);
        return false;
      });
    }
    if (auto found = first_.find(name); found != first_.end()) return found->second;
    return std::nullopt;
  }

 private:
  const cos::Document& doc_;
  bool built_ = false;
  // Filled once and not refreshed. Writing /IRT links between two questions does no harm, since
  // they change neither names nor page lists.
  std::unordered_map<std::string, cos::ObjRef> first_;
};

// The position in the result is the page number the data files use: page 0 is the first entry.
std::vector<cos::ObjRef> page_refs(const cos::Document& doc) {
  std::vector<cos::ObjRef> out;
  for (const model::Page& page : model::pages(doc)) out.push_back(page.id);
  return out;
}

// Writes the parent under /IRT of the reply, replacing a link already there. Both references must
// belong to the document being changed, not to the data file.
DataResult<> link(cos::Document& doc, cos::ObjRef reply, cos::ObjRef parent) {
  auto stored = doc.update_dict(reply.num, reply.gen, [&](cos::Dict& d) { d.set("IRT", cos::Object(parent)); });
  if (!stored) return std::unexpected(DataError::cos(stored.error()));
  return {};
}

// An unsigned decimal page number with at most one leading "+".
std::optional<std::size_t> page_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  // Catches a missing attribute, which the caller passes as empty text, and also a lone "+".
  if (text.empty()) return std::nullopt;
  std::size_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::size_t digit = static_cast<std::size_t>(c - '0');
    // Tests for overflow before multiplying. With a 64-bit size the maximum is
    // 18446744073709551615: after 1844674407370955161 a digit 5 still fits, while a digit 6 lowers
    // the bound to 1844674407370955160 and the text is refused.
    if (value > (std::numeric_limits<std::size_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<std::string_view> subtype_of_element(std::string_view local) {
  // The element names in the table are all lower case, so lowering the input makes the match
  // ignore case: "FreeText" finds "freetext" and gives the subtype FreeText.
  const std::string lower = platform::ascii_lowercase(local);
  for (const auto& kind : kCommentKinds)
    if (kind.element == lower) return kind.subtype;
  return std::nullopt;
}

// Works on a comment that is already placed, because the two objects point at each other: /Parent
// leads from the pop-up to the comment and /Popup leads back.
DataResult<> add_popup(cos::Document& doc, Placer& placer, xml::Node element, cos::ObjRef comment, cos::ObjRef page) {
  std::optional<xml::Node> popup;
  for (const xml::Node child : element.children())
    if (child.is_element() && child.local_name() == "popup") {
      // Only the first pop-up child counts, as /Popup holds a single reference.
      popup = child;
      break;
    }
  if (!popup) return {};
  const auto rect = csv(popup->attribute("rect").value_or(""));
  // A missing or malformed rectangle costs only the pop-up. The comment stays and the import goes
  // on.
  if (rect.size() != 4) return {};
  cos::Dict d;
  d.set("Type", cos::Object(cos::Name("Annot")));
  d.set("Subtype", cos::Object(cos::Name("Popup")));
  cos::Array box;
  for (const double v : rect) box.emplace_back(v);
  d.set("Rect", cos::Object(std::move(box)));
  d.set("Parent", cos::Object(comment));
  d.set("Open", cos::Object(popup->attribute("open") == "yes"));
  // The pop-up must be added first, since its new object number is what the comment's /Popup entry
  // stores.
  const cos::ObjRef added{doc.add(std::move(d)), 0};
  auto linked = doc.update_dict(comment.num, comment.gen, [&](cos::Dict& c) { c.set("Popup", cos::Object(added)); });
  if (!linked) return std::unexpected(DataError::cos(linked.error()));
  // Goes through the same Placer, so the page list is written once, and a later comment that
  // replaces this one also drops its pop-up.
  placer.hang(page, added);
  return {};
}

// A file attachment or a sound comes without its file or sound (the data
// carries none), and one without /FS or /Sound is no valid annotation: it
// comes in as a note of the same place, text and author. Whether it was
// turned.
bool attachment_as_note(cos::Dict& d) {
  const auto subtype = d.name("Subtype");
  if (!subtype) return false;
  // Only the presence of the entry is tested. annot_from_xml sets neither /FS nor /Sound, so from
  // XFDF both kinds always become notes, while an FDF comment that brings its file or sound is
  // left as it is.
  const bool file = *subtype == "FileAttachment" && !d.get("FS");
  const bool sound = *subtype == "Sound" && !d.get("Sound");
  if (!file && !sound) return false;
  d.set("Subtype", cos::Object::name("Text"));
  // The attachment and sound icons (Paperclip, Speaker, …) are none of a
  // note's.
  d.remove("Name");
  return true;
}

DataResult<Report> import_xfdf(cos::Document& doc, const xml::Document& xml) {
  Report report;
  const std::vector<cos::ObjRef> pages = page_refs(doc);
  std::unordered_map<std::string, cos::ObjRef> names;
  // The parent is kept by name and looked up after the loop, because a reply may stand before its
  // parent in the file.
  std::vector<std::pair<cos::ObjRef, std::string>> replies;
  Placer placer(doc);
  std::optional<xml::Node> annots, fields;
  for (const xml::Node child : xml.root().children()) {
    if (!child.is_element()) continue;
    // The first element of each name is used and later ones are ignored, whichever of the two
    // comes first.
    if (!annots && child.local_name() == "annots") annots = child;
    if (!fields && child.local_name() == "fields") fields = child;
  }
  if (annots)
    for (const xml::Node element : annots->children()) {
      if (!element.is_element()) continue;
      const auto subtype = subtype_of_element(element.local_name());
      if (!subtype) continue;
      const auto index = page_number(element.attribute("page").value_or(""));
      // The index is zero-based, so with three pages 0 to 2 are accepted. A comment for any other
      // page is skipped without an error.
      if (!index || *index >= pages.size()) continue;
      const cos::ObjRef page = pages[*index];
      auto dict = annot_from_xml(element, *subtype, page);
      if (!dict) continue;
      // Must happen before place, which builds the appearance from the subtype it is given. The
      // count waits until the comment is really in.
      const bool turned = attachment_as_note(*dict);
      auto placed = placer.place(page, std::move(*dict));
      if (!placed) return std::unexpected(placed.error());
      // An empty result means a locked comment of the same name kept its place. The newcomer then
      // gets no pop-up, no link and no count.
      if (!*placed) continue;
      if (turned) ++report.as_notes;
      const cos::ObjRef added = **placed;
      // With a repeated name the last one wins. On the same page that fits place, which has just
      // dropped the earlier one.
      if (auto name = element.attribute("name")) names.insert_or_assign(std::string(*name), added);
      if (auto parent = element.attribute("inreplyto")) replies.emplace_back(added, std::string(*parent));
      if (auto popped = add_popup(doc, placer, element, added, page); !popped) return std::unexpected(popped.error());
      ++report.comments;
    }
  if (auto written = placer.finish(); !written) return std::unexpected(written.error());
  NameIndex index(doc);
  for (const auto& [reply, name] : replies) {
    std::optional<cos::ObjRef> parent;
    // Comments of this file take precedence over those the document held before.
    if (auto found = names.find(name); found != names.end())
      parent = found->second;
    else
      parent = index.find(name);
    // A reply whose parent is nowhere to be found stays in as a comment of its own.
    if (parent)
      if (auto linked = link(doc, reply, *parent); !linked) return std::unexpected(linked.error());
  }
  if (fields) {
    ValueList values;
    walk_xfdf(*fields, "", values);
    apply_values(doc, values, report);
  }
  return report;
}

// A page number of an FDF comment: an integer, or a whole finite real.
std::optional<std::int64_t> fdf_page(const cos::Object& value) {
  if (value.kind() == cos::Object::Kind::Integer) return value.as_int();
  if (value.kind() != cos::Object::Kind::Real) return std::nullopt;
  const double v = *value.as_f64();
  // Infinities, NaN and fractions give no page: 2.0 becomes 2, 2.5 is refused.
  if (!std::isfinite(v) || v != std::floor(v)) return std::nullopt;
  // The literal is two to the power of 63, one more than the largest int64. Casting such a value
  // would be undefined, so it is clamped, and the caller's range check then turns it away.
  if (v >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

// Repeats until remove reports nothing more to take, so that a key held more than once does not
// survive.
void remove_all(cos::Dict& d, std::string_view key) {
  while (d.remove(key)) {
  }
}

DataResult<Report> import_fdf(cos::Document& doc, std::span<const std::uint8_t> bytes) {
  // The buffer owns a copy of the bytes, so the opened FDF does not depend on the caller's span.
  auto buffer = cos::SharedBuffer(std::make_shared<cos::ByteStore>(bytes.begin(), bytes.end()));
  auto opened = cos::Document::open_with_stream_limit(buffer, std::nullopt, kDecodeBound);
  if (!opened) return std::unexpected(DataError::unreadable(opened.error().display()));
  const cos::Document& fdf = *opened;
  auto body = fdf_body(fdf);
  if (!body) return std::unexpected(body.error());

  ValueList values;
  if (const cos::Object* list = body->get("Fields")) {
    const cos::SharedObject items = fdf.resolve(*list);
    if (const cos::Array* array = items->as_array()) walk_fdf(fdf, *array, "", values);
  }

  Report report;
  const std::vector<cos::ObjRef> pages = page_refs(doc);
  // What is needed to link a reply once all comments are in. The parent reference is numbered as
  // in the FDF and must go through added_for; the name is the second way to find it.
  struct Pending {
    cos::ObjRef reply;
    std::optional<cos::ObjRef> parent;
    std::optional<std::string> name;
  };
  // Leads from an object of the FDF to the comment made from it. The two files number their
  // objects independently, so an FDF reference must not be used in the document directly.
  std::unordered_map<cos::ObjRef, cos::ObjRef> added_for;
  std::vector<Pending> replies;
  DeepCopy copier(fdf);
  Placer placer(doc);
  if (const cos::Object* list = body->get("Annots")) {
    const cos::SharedObject items = fdf.resolve(*list);
    if (const cos::Array* array = items->as_array())
      for (const cos::Object& element : *array) {
        const cos::SharedObject object = fdf.resolve(element);
        const cos::Dict* source = object->dict_of();
        if (source == nullptr) continue;
        // Entries are taken out of a copy before the deep copy runs, so that whatever hangs on
        // them is not copied along.
        cos::Dict entries = *source;
        std::optional<cos::Object> irt;
        if (const cos::Object* value = entries.get("IRT")) irt = *value;
        // Scripts and actions never enter the document, and the links to a
        // pop-up or parent would come back as nested copies of the comment.
        for (const char* key : {"IRT", "A", "AA", "Popup", "Parent"}) remove_all(entries, key);
        copier.rewind(0);
        auto copied = copier.copy(cos::Object(std::move(entries)));
        if (!copied) return std::unexpected(DataError::unreadable("a comment refers to more than 100,000 objects"));
        cos::Dict dict = std::move(*copied->as_dict_mut());
        const cos::Object* page_value = dict.get("Page");
        const auto index = page_value ? fdf_page(*page_value) : std::nullopt;
        // The sign is tested before the cast to unsigned. A missing, fractional, negative or too
        // large page skips this comment alone.
        if (!index || *index < 0 || static_cast<std::uint64_t>(*index) >= pages.size()) continue;
        const auto subtype = dict.name("Subtype");
        // Popup is not among the kinds, so a pop-up listed as an entry of its own is skipped here
        // too.
        if (!subtype || !kind_of_subtype(*subtype)) continue;
        const cos::ObjRef page = pages[static_cast<std::size_t>(*index)];
        // /Page is a number that belongs to the data file. In the document the reference under /P
        // takes its place.
        remove_all(dict, "Page");
        dict.set("P", cos::Object(page));
        const bool turned = attachment_as_note(dict);
        auto placed = placer.place(page, std::move(dict));
        if (!placed) return std::unexpected(placed.error());
        if (!*placed) continue;
        if (turned) ++report.as_notes;
        const cos::ObjRef added = **placed;
        if (auto ref = element.as_ref()) added_for.insert_or_assign(*ref, added);
        if (irt) {
          Pending pending{added, irt->as_ref(), std::nullopt};
          // The name is read from the parent inside the FDF, so it is known even when that parent
          // was itself skipped or kept out.
          const cos::SharedObject parent = fdf.resolve(*irt);
          if (const cos::Dict* d = parent->dict_of()) pending.name = text_of(fdf, *d);
          replies.push_back(std::move(pending));
        }
        ++report.comments;
      }
  }
  if (auto written = placer.finish(); !written) return std::unexpected(written.error());
  NameIndex index(doc);
  for (const Pending& pending : replies) {
    std::optional<cos::ObjRef> parent;
    if (pending.parent)
      if (auto found = added_for.find(*pending.parent); found != added_for.end()) parent = found->second;
    // Reached when the parent was not placed from this file, for example because a locked namesake
    // stayed. The name can then lead to the comment already in the document.
    if (!parent && pending.name) parent = index.find(*pending.name);
    // A lookup by name may return the reply itself when both carry the same name, and a comment
    // must not answer itself.
    if (parent && *parent != pending.reply)
      if (auto linked = link(doc, pending.reply, *parent); !linked) return std::unexpected(linked.error());
  }
  apply_values(doc, values, report);
  return report;
}

DataResult<Report> routed(cos::Document& doc, std::span<const std::uint8_t> bytes) {
  // The length is checked first because the view reads four bytes. The marker counts only at the
  // very start, with nothing before it.
  if (bytes.size() >= 4 && std::string_view(reinterpret_cast<const char*>(bytes.data()), 4) == "%FDF")
    return import_fdf(doc, bytes);
  const std::string text =
      platform::utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  // A view into the decoded text, which must therefore live until the import returns.
  const std::string_view trimmed = after_leading_space(text);
  // Content that does not begin as markup goes to the table import with its leading space intact,
  // while markup with another root goes there trimmed.
  if (!trimmed.starts_with('<')) return import_table(doc, text);
  auto parsed = xml::parse(trimmed, kMaxXmlNodes);
  if (!parsed) return std::unexpected(DataError::unreadable(parsed.error().display()));
  if (parsed->root().local_name() == "xfdf") return import_xfdf(doc, *parsed);
  return import_table(doc, trimmed);
}

}  // namespace

// Accepts /NM as a string or as a name object. Matching for replacement in the Placer is stricter
// and takes strings only.
std::optional<std::string> text_of(const cos::Document& doc, const cos::Dict& dict) {
  const cos::Object* nm = dict.get("NM");
  if (nm == nullptr) return std::nullopt;
  const cos::SharedObject value = doc.resolve(*nm);
  if (const cos::PdfString* s = value->as_string()) return s->to_text();
  if (const auto name = value->as_name()) return forms::name_text(*name);
  return std::nullopt;
}

// Walks the pages anew on each call and stops at the first match in page order. For many questions
// on an unchanging document NameIndex does it in one walk.
std::optional<cos::ObjRef> find_by_name(const cos::Document& doc, std::string_view name) {
  std::optional<cos::ObjRef> found;
  visit_named(doc, [&](const std::string& text, cos::ObjRef ref) {
    if (text != name) return false;
    found = ref;
    return true;
  });
  return found;
}

DataResult<Report> import(cos::Document& doc, std::span<const std::uint8_t> bytes) {
  auto report = routed(doc, bytes);
  // Entries in not_set also count as an outcome, so a file whose fields were found but not set
  // returns its report instead of the error.
  if (report && report->not_set.empty() && report->comments == 0 && report->fields == 0)
    return std::unexpected(DataError::no_match());
  return report;
}

}  // namespace tavrel::xfdf
