/*
 * Sorts the indirect objects of a document into space categories and adds up their written size.
 * claim_all walks the catalog and the pages in a fixed order and fills the one map inside Audit;
 * since an object keeps its first category, that order decides where a shared object counts.
 * audit_space then serializes the claimed objects, sums them by category and books the rest of the
 * file size as overhead.
 */
#include "optimize/audit.h"

#include <algorithm>
#include <unordered_set>

#include "cos/writer.h"
#include "model/page.h"

namespace tavrel::optimize {

std::string_view label(SpaceCategory category) {
  static constexpr std::array<std::string_view, kSpaceCategories> kLabels = {
      "Images",         "Content Streams",
      "Fonts",          "X Object Forms",
      "Structure Info", "Bookmarks",
      "Thumbnails",     "Comments",
      "Forms",          "Named Destinations",
      "Color Spaces",   "Shadings",
      "Patterns",       "Extended Graphics States",
      "Embedded Files", "Document Overhead"};
  // The modulo keeps a value outside the enum within the table: 16 would give the first label.
  return kLabels[static_cast<std::size_t>(category) % kSpaceCategories];
}

namespace audit {
namespace {

// Goes by /Type alone. claim stops at these objects; otherwise a bookmark's destination would pull
// a whole page with its content into Bookmarks.
bool is_page_or_tree(const cos::Object& object) {
  const cos::Dict* dict = object.dict_of();
  if (!dict) return false;
  const auto type = dict->name("Type");
  return type == "Page" || type == "Pages";
}

}  // namespace

// Walks depth first with its own stack, so deep nesting cannot exhaust the call stack. Only
// references are recorded; direct values are walked through, and their bytes count with the object
// that holds them.
void Audit::claim(const cos::Object& value, SpaceCategory category) {
  // Held so that the values pushed stay alive while they wait.
  std::vector<cos::SharedObject> held;
  std::vector<const cos::Object*> stack{&value};
  std::unordered_set<std::uint32_t> met;
  while (!stack.empty()) {
    const cos::Object* current = stack.back();
    stack.pop_back();
    if (const cos::Array* array = current->as_array()) {
      for (const cos::Object& element : *array) stack.push_back(&element);
    } else if (const cos::Stream* stream = current->as_stream()) {
      for (const auto& [key, v] : stream->dict)
        if (key != "Parent") stack.push_back(&v);
    } else if (const cos::Dict* dict = current->as_dict()) {
      // In a dictionary /P leads from an annotation to its page or from a structure element to its
      // parent, so following it would leave the subtree being claimed.
      for (const auto& [key, v] : *dict)
        if (key != "Parent" && key != "P") stack.push_back(&v);
    } else if (auto ref = current->as_ref()) {
      // Ends cycles. An object that is already claimed is not entered either, whichever category
      // holds it. Pages never enter claims_, so met is what stops them from being loaded again.
      if (!met.insert(ref->num).second || claims_.contains(ref->num)) continue;
      cos::SharedObject object = doc_.get(*ref);
      if (is_page_or_tree(*object)) continue;
      claims_.emplace(ref->num, category);
      held.push_back(std::move(object));
      stack.push_back(held.back().get());
    }
  }
}

cos::Dict Audit::resolve_dict(const cos::Object* value) const {
  if (!value) return {};
  const cos::SharedObject object = doc_.resolve(*value);
  if (const cos::Dict* dict = object->dict_of()) return *dict;
  return {};
}

// Per dictionary the order is images and forms, then the kinds below, then the resources of the
// forms found in it.
void Audit::resources(const cos::Dict& resources) {
  // Forms nest as deep as their files make them: walked with a stack of our own.
  std::vector<cos::Dict> pending{resources};
  while (!pending.empty()) {
    const cos::Dict current = std::move(pending.back());
    pending.pop_back();
    std::vector<cos::Dict> nested;
    for (const auto& [name, value] : resolve_dict(current.get("XObject"))) {
      const auto ref = value.as_ref();
      if (!ref) continue;
      const cos::SharedObject object = doc_.get(*ref);
      const cos::Stream* stream = object->as_stream();
      if (stream && stream->dict.name("Subtype") == "Image") {
        // Takes along what the image refers to, such as its soft mask. An indirect colour space of
        // the image counts as Images too, because the ColorSpace entry is claimed only later.
        claim(value, SpaceCategory::Images);
        continue;
      }
      // Claimed here, before claim sees it, so that claim stops at the form and does not put its
      // fonts and images under XObjectForms; its resources are queued and sorted by kind instead.
      // A form that names itself is already held the second time and is not queued again.
      if (stream && !claims_.contains(ref->num)) {
        claims_.emplace(ref->num, SpaceCategory::XObjectForms);
        nested.push_back(resolve_dict(stream->dict.get("Resources")));
      }
      // Has an effect only for an entry that is no stream; a form is held by now.
      claim(value, SpaceCategory::XObjectForms);
    }
    constexpr std::pair<std::string_view, SpaceCategory> kinds[] = {{"Font", SpaceCategory::Fonts},
                                                                    {"ColorSpace", SpaceCategory::ColorSpaces},
                                                                    {"Shading", SpaceCategory::Shadings},
                                                                    {"Pattern", SpaceCategory::Patterns},
                                                                    {"ExtGState", SpaceCategory::ExtGStates}};
    for (const auto& [key, category] : kinds)
      if (const cos::Object* entry = current.get(key)) claim(*entry, category);
    // The forms' resources come after this dictionary's own, in order.
    for (auto it = nested.rbegin(); it != nested.rend(); ++it) pending.push_back(std::move(*it));
  }
}

namespace {

// Only a referenced element can be recognised as a widget. A direct one goes under Comments, which
// matters just for the objects it refers to.
void claim_annotations(Audit& audit, const cos::Document& doc, const cos::Dict& page) {
  const cos::Object* annots = page.get("Annots");
  if (!annots) return;
  const cos::SharedObject list = doc.resolve(*annots);
  const cos::Array* array = list->as_array();
  if (!array) return;
  for (const cos::Object& element : *array) {
    SpaceCategory category = SpaceCategory::Comments;
    if (auto ref = element.as_ref()) {
      auto loaded = doc.try_get(ref->num);
      const cos::Dict* dict = loaded ? (*loaded)->dict_of() : nullptr;
      if (dict && dict->name("Subtype") == "Widget") category = SpaceCategory::Forms;
    }
    audit.claim(element, category);
  }
}

}  // namespace

Audit claim_all(const cos::Document& doc) {
  Audit audit(doc);
  cos::Dict catalog;
  // A /Root that is no reference leaves the catalog empty, and the lookups in it below find
  // nothing.
  if (const cos::Object* root = doc.trailer().get("Root"); root && root->as_ref()) catalog = audit.resolve_dict(root);
  const std::vector<model::Page> pages = model::pages(doc);
  // Structure elements can refer to annotations, which would then count as StructureInfo, so the
  // annotations are claimed first. The same call in the page loop adds nothing more in that case.
  if (const cos::Object* tree = catalog.get("StructTreeRoot")) {
    for (const model::Page& page : pages) claim_annotations(audit, doc, page.dict);
    audit.claim(*tree, SpaceCategory::StructureInfo);
  }
  // Comes before the pages' resources: a font shared by the form's default resources and a page
  // counts as Forms.
  if (const cos::Object* form = catalog.get("AcroForm")) audit.claim(*form, SpaceCategory::Forms);
  for (const model::Page& page : pages) {
    claim_annotations(audit, doc, page.dict);
    audit.resources(audit.resolve_dict(page.dict.get("Resources")));
    if (const cos::Object* contents = page.dict.get("Contents")) audit.claim(*contents, SpaceCategory::ContentStreams);
    if (const cos::Object* thumb = page.dict.get("Thumb")) audit.claim(*thumb, SpaceCategory::Thumbnails);
  }
  if (const cos::Object* outlines = catalog.get("Outlines")) audit.claim(*outlines, SpaceCategory::Bookmarks);
  const cos::Dict names = audit.resolve_dict(catalog.get("Names"));
  // The catalog's own /Dests is read only when the name tree is absent.
  if (const cos::Object* dests = names.get("Dests"))
    audit.claim(*dests, SpaceCategory::NamedDestinations);
  else if (const cos::Object* old = catalog.get("Dests"))
    audit.claim(*old, SpaceCategory::NamedDestinations);
  if (const cos::Object* files = names.get("EmbeddedFiles")) audit.claim(*files, SpaceCategory::EmbeddedFiles);
  return audit;
}

std::vector<SpaceUse> audit_space(const cos::Document& doc, std::uint64_t file_size) {
  const Audit audit = claim_all(doc);

  std::array<std::uint64_t, kSpaceCategories> totals{};
  cos::Buffer scratch;
  // Goes by the document's object list, so a claimed number that is not in it adds no bytes.
  for (std::uint32_t num : doc.object_numbers()) {
    const auto it = audit.claims().find(num);
    if (it == audit.claims().end()) continue;
    scratch.clear();
    cos::writer::serialize(*doc.get(num), scratch);
    totals[static_cast<std::size_t>(it->second)] += scratch.size() + kObjectFrame;
  }
  std::uint64_t claimed = 0;
  for (std::uint64_t t : totals) claimed += t;
  // The claimed sum can exceed the file, for example where objects are packed in compressed object
  // streams. With a file of 1000 and 700 claimed, overhead is 300; with 1200 claimed, the whole is
  // 1200 and overhead 0, so the subtraction cannot wrap.
  const std::uint64_t whole = std::max(file_size, claimed);
  totals[static_cast<std::size_t>(SpaceCategory::DocumentOverhead)] = whole - claimed;
  // An empty document without a file shares nothing out: every row at 0.
  const std::uint64_t reference = whole == 0 ? 1 : whole;
  std::vector<SpaceUse> out;
  out.reserve(kSpaceCategories);
  for (std::size_t i = 0; i < kSpaceCategories; ++i)
    out.push_back({static_cast<SpaceCategory>(i), totals[i],
                   static_cast<double>(totals[i]) * 100.0 / static_cast<double>(reference)});
  return out;
}

}  // namespace audit
}  // namespace tavrel::optimize
