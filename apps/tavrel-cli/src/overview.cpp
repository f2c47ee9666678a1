/*
 * Builds a document summary: basic facts from the engine, then bookmarks, links, comments, form
 * fields, layers and attachments from the PDF's object structure. inspect_document tries the
 * structure walk over a lazy view first and, if that view is refused or throws, repeats it over a
 * fallback view. Each attempt fills its own copy of the basic result, so entries from an abandoned
 * walk cannot leak into the answer. If both fail, the basic result is returned with a warning.
 */
#include "overview.h"

#include <fmt/format.h>

#include <unordered_set>
#include <utility>
#include <vector>

#include "cos/document.h"
#include "engine/features.h"
#include "render/fallback_structure.h"
#include "render/inspector.h"
#include "render/lazy_structure.h"

namespace tavrel::cli {
namespace {

namespace inspect = render::inspect;
namespace structure = render::structure;
using structure::Dictionary;
using structure::Object;

// The inspector's decode bound: a document read with it cannot be saved.
constexpr std::uint64_t kInspectBound = 268435456;
// Reaching either limit sets outline_more, so a caller can tell that the outline was cut.
constexpr std::size_t kMaxOutlineItems = 10000;
// Counts stack levels, with the top-level bookmarks as the first.
constexpr std::size_t kMaxOutlineDepth = 33;

// Gives null both for an absent key and for a value that is not a dictionary, so callers need one
// test.
const Dictionary* entry_dict(const inspect::Inspector& in, const Dictionary& d, std::string_view key) {
  const Object* e = d.get(key);
  return e ? in.dict(*e) : nullptr;
}

const structure::Array* entry_array(const inspect::Inspector& in, const Dictionary& d, std::string_view key) {
  const Object* e = d.get(key);
  return e ? in.resolve(*e).as_array() : nullptr;
}

// Depth-first, each bookmark once, within the item and depth limits.
void outline(const inspect::Inspector& in, const Dictionary& catalog, inspect::DocInfo& info) {
  const Dictionary* root = entry_dict(in, catalog, "Outlines");
  if (!root || !root->get("First")) return;
  // Holds references only. It stops Next or First chains that lead back to an item already seen.
  std::unordered_set<structure::ObjRef> visited;
  // One sibling chain being read. The items pointer aims into the parent's last entry; it stays
  // valid because the parent list grows again only after this level has been popped.
  struct Level {
    std::optional<Object> cursor;
    std::vector<inspect::OutlineItem>* items;
  };
  std::vector<Level> stack{{*root->get("First"), &info.outline}};
  std::size_t count = 0;
  while (!stack.empty()) {
    if (!stack.back().cursor) {
      stack.pop_back();
      continue;
    }
    Object value = std::move(*stack.back().cursor);
    // Moving the value out leaves the optional engaged, so it must be reset, or a chain without
    // Next would never end.
    stack.back().cursor.reset();
    if (const auto* ref = value.as_reference(); ref && !visited.insert(*ref).second) continue;
    const Dictionary* item = in.dict(value);
    if (!item) continue;
    // Tested only once a further real item is in hand, so an outline of exactly 10000 items is not
    // marked as cut.
    if (count == kMaxOutlineItems) {
      info.outline_more = true;
      return;
    }
    ++count;
    // Must be stored before a child level is pushed, because stack.back() is then the child. The
    // children are read first and this sibling afterwards.
    if (const Object* next = item->get("Next")) stack.back().cursor = *next;
    inspect::OutlineItem entry;
    entry.title = in.text(*item, "Title").value_or("");
    if (const Object* dest = item->get("Dest")) entry.dest = in.dest(*dest, 0);
    if (!entry.dest) {
      if (const Dictionary* action = entry_dict(in, *item, "A"))
        if (const Object* d = action->get("D")) entry.dest = in.dest(*d, 0);
    }
    const Object* count_entry = item->get("Count");
    // In PDF a positive Count means the item is shown expanded; a negative or absent one means it
    // is not.
    entry.open = count_entry && count_entry->as_integer() && *count_entry->as_integer() > 0;
    std::vector<inspect::OutlineItem>* items = stack.back().items;
    items->push_back(std::move(entry));
    if (const Object* first = item->get("First")) {
      if (stack.size() >= kMaxOutlineDepth)
        info.outline_more = true;
      else
        stack.push_back({*first, &items->back().children});
    }
  }
}

// Returns nothing when the annotation has no Rect or no target that can be read, and the caller
// then leaves the link out. It also raises has_javascript in info for a script action.
std::optional<inspect::Link> link(const inspect::Inspector& in, const Dictionary& annot, std::uint64_t page,
                                  inspect::DocInfo& info) {
  const Object* rect = annot.get("Rect");
  if (!rect) return std::nullopt;
  inspect::Link out;
  out.page = page;
  out.rect = inspect::rect4(in.resolve(*rect));
  // Dest takes precedence over an action. One that cannot be resolved drops the link without
  // trying the action.
  if (const Object* dest = annot.get("Dest")) {
    auto d = in.dest(*dest, 0);
    if (!d) return std::nullopt;
    out.target.value = inspect::LinkTarget::Page{*d};
    return out;
  }
  const Dictionary* action = entry_dict(in, annot, "A");
  if (!action) return std::nullopt;
  auto kind = in.name(*action, "S");
  if (!kind) return std::nullopt;
  if (*kind == "URI") {
    const Object* uri = action->get("URI");
    const auto* s = uri ? in.resolve(*uri).as_string() : nullptr;
    if (!s) return std::nullopt;
    out.target.value = inspect::LinkTarget::Uri{s->bytes};
  } else if (*kind == "GoTo") {
    const Object* d = action->get("D");
    auto dest = d ? in.dest(*d, 0) : std::nullopt;
    if (!dest) return std::nullopt;
    out.target.value = inspect::LinkTarget::Page{*dest};
  } else if (*kind == "SetOCGState") {
    out.target.value = in.layer_state(*action);
  } else {
    if (*kind == "JavaScript") info.has_javascript = true;
    out.target.value = inspect::LinkTarget::Other{*kind};
  }
  return out;
}

void annotations(const inspect::Inspector& in, inspect::DocInfo& info) {
  static const std::unordered_set<std::string_view> skipped = {
      "3D", "RichMedia", "Watermark", "Widget", "Screen", "Popup", "Movie", "PrinterMark", "TrapNet"};
  for (const auto& [number, ref] : in.structure().get_pages()) {
    // get_pages numbers pages from one, while the summary counts from zero.
    const std::uint64_t page = number - 1;
    auto page_dict = in.structure().get_dictionary(ref);
    if (!page_dict) continue;
    const structure::Array* annots = entry_array(in, **page_dict, "Annots");
    if (!annots) continue;
    // The index is the position in Annots, counting entries that are skipped: a comment after two
    // links has index 2.
    for (std::uint64_t index = 0; index < annots->size(); ++index) {
      const Dictionary* annot = in.dict((*annots)[index]);
      if (!annot) continue;
      auto subtype = in.name(*annot, "Subtype");
      if (!subtype) continue;
      if (*subtype == "Link") {
        if (auto l = link(in, *annot, page, info)) info.links.push_back(std::move(*l));
        continue;
      }
      if (skipped.contains(*subtype)) continue;
      // There is no continue after this block, so a file attachment appears both among the
      // attachments and among the annotations.
      if (*subtype == "FileAttachment") {
        if (const Object* fs = annot->get("FS"))
          info.attachments.push_back(in.attachment(*fs, in.text(*annot, "Contents").value_or("attachment"),
                                                   inspect::AttachmentSource{inspect::AttachmentSource::Annotation{page, index}}));
      }
      inspect::Annotation comment;
      comment.subtype = *subtype;
      comment.page = page;
      comment.index = index;
      if (const Object* rect = annot->get("Rect")) comment.rect = inspect::rect4(in.resolve(*rect));
      comment.author = in.text(*annot, "T");
      comment.contents = in.text(*annot, "Contents");
      info.annotations.push_back(std::move(comment));
    }
  }
}

void fields(const inspect::Inspector& in, const Dictionary& catalog, inspect::DocInfo& info) {
  const Dictionary* form = entry_dict(in, catalog, "AcroForm");
  if (form) {
    if (const structure::Array* list = entry_array(in, *form, "Fields")) {
      // Shared by all root fields, so the record of visited nodes covers the whole form and not
      // one branch.
      std::unordered_set<structure::ObjRef> visited;
      for (const Object& node : *list) in.field(node, nullptr, info.fields, visited, 0);
    }
  }
  for (const inspect::Field& f : info.fields)
    if (f.has_actions) info.has_javascript = true;
  const Object* needs = catalog.get("NeedsRendering");
  const bool needs_rendering = needs && in.resolve(*needs).as_bool() && *in.resolve(*needs).as_bool();
  // Needs the field list filled above. With an XFA entry present, the flag is set if the catalog
  // asks for rendering or if no ordinary fields were found.
  if (form && form->get("XFA")) info.xfa = needs_rendering || info.fields.empty();
}

void layers(const inspect::Inspector& in, const Dictionary& catalog, inspect::DocInfo& info) {
  const Dictionary* props = entry_dict(in, catalog, "OCProperties");
  if (!props) return;
  const Dictionary* config = entry_dict(in, *props, "D");
  if (!config) return;
  auto refs = [&](std::string_view key) {
    std::unordered_set<structure::ObjRef> set;
    // Only references are collected, since a layer is matched by its object reference.
    if (const structure::Array* list = entry_array(in, *config, key))
      for (const Object& o : *list)
        if (const auto* r = o.as_reference()) set.insert(*r);
    return set;
  };
  const auto on = refs("ON");
  const auto off = refs("OFF");
  // An absent BaseState, or a value other than OFF, counts as on.
  const bool base_on = in.name(*config, "BaseState").value_or("ON") != "OFF";
  const structure::Array* groups = entry_array(in, *props, "OCGs");
  if (!groups) return;
  for (const Object& element : *groups) {
    const auto* ref = element.as_reference();
    const Dictionary* group = in.dict(element);
    // A group written inline has no reference to serve as its id, so it is left out.
    if (!ref || !group) continue;
    inspect::Layer layer;
    layer.name = in.text(*group, "Name").value_or("Layer");
    layer.id = *ref;
    // OFF wins over ON, and the base state decides for a layer in neither list. With base state
    // OFF, a layer listed only in ON is visible, and one in both lists is hidden.
    layer.visible = off.contains(*ref) ? false : on.contains(*ref) ? true : base_on;
    info.layers.push_back(std::move(layer));
  }
}

void names(const inspect::Inspector& in, const Dictionary& catalog, inspect::DocInfo& info) {
  const Dictionary* names = entry_dict(in, catalog, "Names");
  if (!names) return;
  if (const Dictionary* files = entry_dict(in, *names, "EmbeddedFiles")) {
    std::unordered_set<const Dictionary*> visited;
    // The tree key serves both as the name passed along and as the source by which the attachment
    // is identified.
    for (auto& [key, value] : in.name_tree(*files, visited, 0))
      info.attachments.push_back(
          in.attachment(*value, key, inspect::AttachmentSource{inspect::AttachmentSource::NameTree{key}}));
  }
  // Presence of the entry is enough; the scripts in it are not read.
  if (names->get("JavaScript")) info.has_javascript = true;
}

// The structure part of the overview over one view.
void walk(const structure::Structure& view, inspect::DocInfo& info) {
  inspect::Inspector in(view);
  auto catalog = view.catalog();
  // Without a catalog there is nothing to walk, and info keeps its basic content.
  if (!catalog) return;
  const Dictionary& cat = **catalog;
  if (const Dictionary* mark = entry_dict(in, cat, "MarkInfo")) {
    const Object* marked = mark->get("Marked");
    info.tagged = marked && marked->as_bool() && *marked->as_bool();
  }
  // The passes add to separate lists, and has_javascript is only ever raised, so one pass cannot
  // undo another's finding.
  outline(in, cat, info);
  annotations(in, info);
  fields(in, cat, info);
  layers(in, cat, info);
  names(in, cat, info);
}

// The walk over the object layer, when it reads the file faithfully.
std::optional<inspect::DocInfo> lazy_route(const cos::SharedBuffer& bytes, const std::optional<std::string>& password,
                                           const inspect::DocInfo& start) {
  auto doc = cos::Document::open_with_stream_limit(bytes, password, kInspectBound);
  // A file that had to be repaired is left to the fallback reader, as an empty result here sends
  // the caller there.
  if (!doc || !doc->repair_notes().empty()) return std::nullopt;
  auto view = structure::LazyStructure::create(std::move(*doc));
  if (!view) return std::nullopt;
  // The page count must agree with the basic inspection, because links and comments refer to pages
  // by index.
  if (inspect::Inspector(*view).page_count() != start.pages.size()) return std::nullopt;
  inspect::DocInfo info = start;
  walk(*view, info);
  // Can be asked only after the walk, since it is the walk that reads objects through the view.
  // Damage discards all that was collected.
  if (view->damaged()) return std::nullopt;
  return info;
}

}  // namespace

// An error is returned only when the basic inspection fails. Trouble in the structure walk costs
// detail, not the result.
std::expected<inspect::DocInfo, render::OpenError> inspect_document(const cos::SharedBuffer& bytes,
                                                                    const std::optional<std::string>& password) {
  // Built once, on the first call, and shared by later ones.
  static const engine::Features features = engine::Features::defaults();
  auto basic = features.inspect(bytes, password);
  if (!basic) return std::unexpected(basic.error());
  inspect::DocInfo info = std::move(*basic);

  std::optional<inspect::DocInfo> walked;
  try {
    walked = lazy_route(bytes, password, info);
  } catch (const std::exception&) {
    walked.reset();  // read again through the second reader
  }
  if (walked) return std::move(*walked);
  try {
    auto view = structure::FallbackStructure::open(bytes, password, kInspectBound);
    if (!view) {
      info.warnings.push_back(
          fmt::format("Some document structure (bookmarks, comments, fields) could not be read: {}", view.error()));
      return info;
    }
    // Walked on a copy, so that if the walk throws, the handler below still has the basic result
    // without half-filled lists.
    inspect::DocInfo fallback = info;
    walk(**view, fallback);
    return fallback;
  } catch (const std::exception& e) {
    info.warnings.push_back(fmt::format("Document structure inspection crashed and was skipped: {}", e.what()));
    return info;
  }
}

}  // namespace tavrel::cli
