// The overview walk: its order of sections, and the document-level ones
// (metadata, fields, XFA, layers, fonts, attachments and scripts).
#include <algorithm>
#include <tuple>
#include <unordered_set>

#include "inspect/inspector.h"
#include "platform/text.h"

namespace tavrel::inspect {

namespace {

// What makes two fonts one line in the list. The encoding is not part of it, so the font met first
// decides which encoding is shown.
struct FontKey {
  std::string name;
  std::string kind;
  bool embedded = false;
  bool operator==(const FontKey&) const = default;
};

struct FontKeyHash {
  std::size_t operator()(const FontKey& k) const {
    const std::size_t h = std::hash<std::string>()(k.name);
    // Doubling frees the lowest bit for `embedded`, so two keys that differ in nothing else still
    // hash differently.
    return (h * 31 + std::hash<std::string>()(k.kind)) * 2 + (k.embedded ? 1 : 0);
  }
};

// "ABCDEF+Name": six capital letters and a plus sign before the name.
bool subset_tag(std::string_view name) {
  // Eight characters leave at least one after the plus sign, so cutting off the tag never yields
  // an empty name.
  if (name.size() < 8 || name[6] != '+') return false;
  return std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; });
}

}  // namespace

// The order matters: read_annotations() gathers the widgets that read_fields() needs, and the XFA
// test needs the finished field list. Without a readable catalog only the encryption flag and the
// metadata are filled in.
void Inspector::fill(DocInfo& info, Scope scope) const {
  info.encrypted = structure_.encrypted();

  const Object* info_entry = structure_.trailer().get("Info");
  if (const Dictionary* meta = info_entry ? dict(*info_entry) : nullptr) {
    info.title = text(*meta, "Title");
    info.author = text(*meta, "Author");
    info.subject = text(*meta, "Subject");
    info.keywords = text(*meta, "Keywords");
    info.creator = text(*meta, "Creator");
    info.producer = text(*meta, "Producer");
  }

  auto catalog = structure_.catalog();
  if (!catalog) return;
  const Dictionary& root = **catalog;

  if (const Dictionary* mark = dict_entry(root, "MarkInfo")) {
    // Only a Boolean given directly counts.
    if (const Object* marked = mark->get("Marked"); marked && marked->as_bool()) info.tagged = *marked->as_bool();
  }

  read_page_labels(root, info);
  read_outline(root, info);
  std::vector<ListedWidget> widgets;
  read_annotations(info, widgets);
  read_fields(root, info, widgets);
  // The flag is only ever raised here and in read_names(), so neither undoes what an earlier step
  // found.
  if (std::ranges::any_of(info.fields, &Field::has_actions)) info.has_javascript = true;

  const Object* needs_rendering = root.get("NeedsRendering");
  const bool* rendering = needs_rendering ? resolve(*needs_rendering).as_bool() : nullptr;
  const bool dynamic = rendering && *rendering;
  if (const Dictionary* form = dict_entry(root, "AcroForm"); form && form->contains("XFA")) {
    // XFA counts when the document asks for rendering or no ordinary fields were found. A form
    // with XFA, three fields and no NeedsRendering gives false.
    info.xfa = dynamic || info.fields.empty();
  }

  read_layers(root, info);
  // Fonts are the one section that depends on the scope, as they need a look at the resources of
  // the pages.
  if (scope == Scope::Full) read_fonts(info);
  read_names(root, info);
}

// Reads fields in two passes that share one FieldWalk: first down from the form's Fields array,
// then up from each widget to its topmost ancestor and down from there. The shared visited set
// keeps the second pass from listing again what the first has read.
void Inspector::read_fields(const Dictionary& catalog, DocInfo& info, std::span<const ListedWidget> widgets) const {
  FieldWalk walk;
  if (const Dictionary* form = dict_entry(catalog, "AcroForm")) {
    if (const structure::Array* fields = array_entry(*form, "Fields")) {
      for (const Object& node : *fields) field(node, nullptr, info.fields, walk, 0);
    }
  }

  // Fields that only their widgets lead to, found through the pages in
  // ascending order so that the list is the same from run to run.
  const std::unordered_set<ObjRef>& seen = walk.visited;
  // `seen` is a reference to the walk's own set, so it also covers fields read for earlier widgets
  // in this loop.
  for (const ListedWidget& widget : widgets) {
    if (!widget.of_field) continue;
    // Starts with the widget itself, so a Parent that leads back to it is noticed as a loop.
    std::unordered_set<ObjRef> chain{widget.id};
    ObjRef top = widget.id;
    std::optional<ObjRef> parent_id = widget.parent;
    bool skip = false;
    while (parent_id) {
      // Gives the widget up on a loop, on too long a chain, or when an ancestor was already
      // walked. The insert comes first, so the id that ends the climb is also among those released
      // below.
      if (!chain.insert(*parent_id).second || chain.size() >= kMaxWidgetChain || seen.contains(*parent_id)) {
        skip = true;
        break;
      }
      // With widget 9 under 7 and 7 under 3, `top` goes from 9 to 7 to 3, and the field walk
      // starts at 3.
      top = *parent_id;
      const Dictionary* node = field_dict(Object(top));
      if (!node) {
        skip = true;
        break;
      }
      const Object* parent = node->get("Parent");
      const ObjRef* next = parent ? parent->as_reference() : nullptr;
      parent_id = next ? std::optional(*next) : std::nullopt;
    }
    // The climb has checked the ancestors; this check matters for a widget without a parent, which
    // is its own top.
    if (!skip && !seen.contains(top)) field(Object(top), nullptr, info.fields, walk, 0);
    // No field is being read here: what the climb read is let go.
    for (const ObjRef& climbed : chain) structure_.done_with_field(climbed);
  }
}

// Lists the layers with their initial visibility from the configuration D, then the radio groups.
// Without D each layer is visible and there are no groups.
void Inspector::read_layers(const Dictionary& catalog, DocInfo& info) const {
  const Dictionary* properties = dict_entry(catalog, "OCProperties");
  if (!properties) return;
  const Dictionary* config = dict_entry(*properties, "D");

  std::unordered_set<ObjRef> off, on;
  bool base_on = true;
  if (config) {
    const auto collect = [&](std::string_view key, std::unordered_set<ObjRef>& into) {
      const structure::Array* list = array_entry(*config, key);
      if (!list) return;
      for (const Object& item : *list) {
        if (const ObjRef* ref = item.as_reference()) into.insert(*ref);
      }
    };
    collect("OFF", off);
    // A missing BaseState differs from "OFF" too, so the default is on.
    base_on = name(*config, "BaseState") != "OFF";
    collect("ON", on);
  }

  if (const structure::Array* groups = array_entry(*properties, "OCGs")) {
    for (const Object& element : *groups) {
      const ObjRef* id = element.as_reference();
      const Dictionary* group = dict(element);
      // ON, OFF and the radio groups name layers by id, so an element without a reference could
      // not be matched and is left out.
      if (!id || !group) continue;
      Layer layer;
      layer.name = text(*group, "Name").value_or("Layer");
      layer.id = *id;
      // OFF wins over ON, and both win over the base state. With BaseState OFF and ON holding 5
      // alone, layer 5 is visible and layer 6 is not.
      layer.visible = off.contains(*id) ? false : on.contains(*id) ? true : base_on;
      info.layers.push_back(std::move(layer));
    }
  }

  // Radio groups: at most the budget's references over all groups.
  std::vector<std::vector<ObjRef>> radio_groups;
  if (const structure::Array* rb = config ? array_entry(*config, "RBGroups") : nullptr) {
    std::size_t budget = kRadioGroupBudget;
    for (const Object& element : *rb) {
      const structure::Array* group = resolve(element).as_array();
      if (!group) continue;
      if (budget == 0) break;
      std::vector<ObjRef> refs;
      for (const Object& item : *group) {
        // A group may be cut short: with 3 references left in the budget, a group of 5 keeps its
        // first 3, and the next group ends the loop.
        if (refs.size() >= budget) break;
        if (const ObjRef* ref = item.as_reference()) refs.push_back(*ref);
      }
      // Must come before the move below empties `refs`. It cannot wrap, since a group never holds
      // more than the budget. Groups too small to be kept are charged as well.
      budget -= refs.size();
      if (refs.size() >= 2) radio_groups.push_back(std::move(refs));
    }
  }
  info.radio_groups = std::move(radio_groups);
}

// Lists each distinct font of the document once, sorted by name. A page whose fonts cannot be read
// is passed over.
void Inspector::read_fonts(DocInfo& info) const {
  std::unordered_set<FontKey, FontKeyHash> listed;
  std::vector<FontInfo> fonts;
  // Pages of one parent that name the same resources by reference (or none
  // of their own) list the same fonts: a run of them is read once.
  std::optional<std::pair<ObjRef, std::optional<ObjRef>>> last;
  for (const ObjRef& page_id : pages_) {
    if (auto page = structure_.get_dictionary(page_id)) {
      const Object* parent = (*page)->get("Parent");
      const Object* own = (*page)->get("Resources");
      const ObjRef* parent_ref = parent ? parent->as_reference() : nullptr;
      const ObjRef* own_ref = own ? own->as_reference() : nullptr;
      if (parent_ref && (!own || own_ref)) {
        std::pair<ObjRef, std::optional<ObjRef>> key{*parent_ref, own_ref ? std::optional(*own_ref) : std::nullopt};
        if (key == last) continue;
        last = key;
      } else {
        // Resources written directly into a page have no id to compare, so such a page is always
        // read and ends the run.
        last.reset();
      }
    }
    auto page_fonts = structure_.get_page_fonts(page_id);
    if (!page_fonts) continue;
    for (const auto& [resource, font] : *page_fonts) {
      FontInfo out;
      const Object* base = font->get("BaseFont");
      const structure::Name* base_name = base ? base->as_name() : nullptr;
      out.name = base_name ? platform::utf8_lossy(base_name->bytes) : "(unnamed)";
      out.kind = name(*font, "Subtype").value_or("");
      if (const Object* encoding = font->get("Encoding")) {
        const Object& value = resolve(*encoding);
        if (value.as_stream()) {
          out.encoding = "Embedded CMap";
        } else if (value.as_dictionary()) {
          out.encoding = "Custom";
        } else if (const auto* n = value.as_name()) {
          out.encoding = platform::utf8_lossy(n->bytes);
        }
      }
      const Dictionary* descriptor = dict_entry(*font, "FontDescriptor");
      if (!descriptor) {
        // A composite font has its descriptor on the descendant font, not on itself; the first
        // descendant is the one consulted.
        const structure::Array* descendants = array_entry(*font, "DescendantFonts");
        if (descendants && !descendants->empty()) {
          if (const Dictionary* descendant = dict(descendants->front())) {
            descriptor = dict_entry(*descendant, "FontDescriptor");
          }
        }
      }
      // A Type3 font carries its glyphs as procedures in its own dictionary, so it needs no font
      // file to count as embedded.
      out.embedded = out.kind == "Type3" ||
                     (descriptor && (descriptor->contains("FontFile") || descriptor->contains("FontFile2") ||
                                     descriptor->contains("FontFile3")));
      // The test is on bytes; the tag is ASCII, so the name after it stays
      // valid UTF-8.
      out.subset = subset_tag(out.name);
      // Seven characters are the six letters and the plus sign. "ABCDEF+Name" and "GHIJKL+Name"
      // both become "Name" and, with equal kind and embedding, share one entry below.
      if (out.subset) out.name.erase(0, 7);
      if (!listed.insert(FontKey{out.name, out.kind, out.embedded}).second) continue;
      fonts.push_back(std::move(out));
    }
  }
  // Stable, so fonts of the same name stay in the order in which they were met.
  std::ranges::stable_sort(fonts, std::less<>(), &FontInfo::name);
  info.fonts = std::move(fonts);
}

// Takes attachments from the EmbeddedFiles name tree. For scripts the mere presence of a
// JavaScript entry is enough; its tree is not read.
void Inspector::read_names(const Dictionary& catalog, DocInfo& info) const {
  const Dictionary* names = dict_entry(catalog, "Names");
  if (!names) return;
  if (const Dictionary* files = dict_entry(*names, "EmbeddedFiles")) {
    std::unordered_set<const Dictionary*> visited;
    for (auto& [key, value] : name_tree(*files, visited, 0)) {
      // The source keeps the tree key, not the file name, because the key is what finds the entry
      // again when its data is asked for.
      AttachmentSource source{AttachmentSource::NameTree{key}};
      info.attachments.push_back(attachment(*value, key, std::move(source)));
    }
  }
  if (names->contains("JavaScript")) info.has_javascript = true;
}

}  // namespace tavrel::inspect
