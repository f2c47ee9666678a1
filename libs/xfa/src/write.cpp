// Writing the laid-out form into the document: the new page tree, the radio
// groups completed, the AcroForm's fields and default resources, and the
// layout record a later opening reads back.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "cos/document.h"
#include "xfa/pdf.h"

namespace tavrel::xfa::pdf {

namespace {

// Bounds of the walks over the document's own structure.
constexpr std::size_t kMaxSeedKids = 10'000;
constexpr std::size_t kMaxSeedImages = 999;
// XObject entries looked at in all, and widgets searched for a signature's
// appearance, so that a page or field listed many times stays cheap.
constexpr std::size_t kMaxSeedEntries = 100'000;
constexpr std::size_t kMaxAppearanceKids = 1'000;
constexpr std::size_t kMaxFieldEntries = 20'000;
constexpr std::size_t kMaxFieldDepth = 32;
// Longer full names match no widget's SOM expression; building them for
// every entry of a hostile tree would take too long.
constexpr std::size_t kMaxFieldName = 65'536;
constexpr std::size_t kMaxRecordWarnings = 100;

cos::Dict* dict_mut(cos::Object& object) {
  if (auto* d = object.as_dict_mut()) return d;
  if (auto* s = object.as_stream_mut()) return &s->dict;
  return nullptr;
}

// Each distinct warning once, in the order first given, with how often it
// came when more than once: one form with many pictures of a kind that can't
// be shown would otherwise list the same sentence for every picture.
std::vector<std::string> collapsed(const std::vector<std::string>& warnings) {
  std::vector<std::string> order;
  std::unordered_map<std::string_view, std::size_t> counts;
  for (const std::string& w : warnings)
    if (counts[w]++ == 0) order.push_back(w);
  for (std::string& w : order)
    if (const std::size_t n = counts[w]; n > 1) w += fmt::format(" ({} times)", n);
  return order;
}

// The dictionary an entry resolves to, a copy; empty when it is none.
cos::Dict resolved_dict(const cos::Document& doc, const cos::Object* value) {
  if (!value) return {};
  const auto object = doc.resolve(*value);
  const cos::Dict* d = object ? object->dict_of() : nullptr;
  return d ? *d : cos::Dict{};
}

std::optional<std::uint8_t> hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

std::optional<std::array<std::uint8_t, 32>> digest_of(const cos::Dict& dict) {
  const cos::Object* value = dict.get("LVXfaSHA256");
  const cos::PdfString* s = value ? value->as_string() : nullptr;
  if (!s || s->bytes.size() != 64) return std::nullopt;
  std::array<std::uint8_t, 32> out{};
  for (std::size_t i = 0; i < 32; ++i) {
    const auto hi = hex_digit(s->bytes[2 * i]);
    const auto lo = hex_digit(s->bytes[2 * i + 1]);
    if (!hi || !lo) return std::nullopt;
    out[i] = static_cast<std::uint8_t>(*hi << 4 | *lo);
  }
  return out;
}

// The image objects of the pages being replaced, by their recorded digest.
void seed_images(Emitter& e, const cos::Dict& root) {
  const auto kids = root.get("Kids") ? e.doc.resolve(*root.get("Kids")) : nullptr;
  const cos::Array* array = kids ? kids->as_array() : nullptr;
  if (!array) return;
  std::size_t visited = 0;
  std::size_t entries = 0;
  for (const cos::Object& kid : *array) {
    const auto ref = kid.as_ref();
    if (!ref) continue;
    if (++visited > kMaxSeedKids) return;
    const auto page = e.doc.get(*ref);
    const cos::Dict* page_dict = page ? page->dict_of() : nullptr;
    if (!page_dict) continue;
    const cos::Dict resources = resolved_dict(e.doc, page_dict->get("Resources"));
    const cos::Dict xobjects = resolved_dict(e.doc, resources.get("XObject"));
    for (const auto& [name, value] : xobjects) {
      if (e.images.size() > kMaxSeedImages || ++entries > kMaxSeedEntries) return;
      const auto image_ref = value.as_ref();
      if (!image_ref) continue;
      const auto image = e.doc.get(*image_ref);
      const cos::Stream* stream = image ? image->as_stream() : nullptr;
      if (!stream || stream->dict.name("Subtype") != "Image") continue;
      if (const auto digest = digest_of(stream->dict)) e.images.emplace(*digest, *image_ref);
    }
  }
}

// Whether a widget belongs to a field of an earlier layout: it or a field
// above it carries the layout's SOM record.
bool laid_out_widget(const cos::Document& doc, const cos::Dict& widget) {
  const cos::Dict* at = &widget;
  cos::SharedObject holder;
  for (std::size_t depth = 0; at && depth < kMaxFieldDepth; ++depth) {
    if (at->contains("LVSom")) return true;
    const cos::Object* parent = at->get("Parent");
    if (!parent) return false;
    holder = parent->as_ref() ? doc.get(*parent->as_ref()) : nullptr;
    at = parent->as_ref() ? (holder ? holder->dict_of() : nullptr) : parent->as_dict();
  }
  return false;
}

// For each page being replaced (the tree's own kids), the widgets on it of
// AcroForm fields that no layout wrote, such as a signature field kept
// beside the XFA: the new pages take them, so that they stay on a page.
std::vector<std::vector<cos::ObjRef>> kept_widgets(const cos::Document& doc, const cos::Dict& root) {
  std::vector<std::vector<cos::ObjRef>> out;
  const auto kids = root.get("Kids") ? doc.resolve(*root.get("Kids")) : nullptr;
  const cos::Array* array = kids ? kids->as_array() : nullptr;
  if (!array) return out;
  std::size_t entries = 0;
  for (std::size_t k = 0; k < std::min(array->size(), kMaxSeedKids); ++k) {
    out.emplace_back();
    const auto ref = (*array)[k].as_ref();
    const auto page = ref ? doc.get(*ref) : nullptr;
    const cos::Dict* page_dict = page ? page->dict_of() : nullptr;
    const auto annots = page_dict && page_dict->get("Annots") ? doc.resolve(*page_dict->get("Annots")) : nullptr;
    const cos::Array* list = annots ? annots->as_array() : nullptr;
    if (!list) continue;
    for (const cos::Object& item : *list) {
      if (++entries > kMaxSeedEntries) return out;
      const auto annot_ref = item.as_ref();
      const auto annot = annot_ref ? doc.get(*annot_ref) : nullptr;
      const cos::Dict* dict = annot ? annot->dict_of() : nullptr;
      if (!dict || dict->name("Subtype") != "Widget" || laid_out_widget(doc, *dict)) continue;
      out.back().push_back(*annot_ref);
    }
  }
  return out;
}

// The widgets join the page's /Annots and name it as theirs.
void add_widgets(cos::Document& doc, cos::ObjRef page, const std::vector<cos::ObjRef>& widgets) {
  if (widgets.empty()) return;
  cos::Object object = *doc.get(page);
  cos::Dict* dict = dict_mut(object);
  if (!dict) return;
  cos::Array annots;
  if (const cos::Object* old = dict->get("Annots"))
    if (const auto resolved = doc.resolve(*old); resolved && resolved->as_array()) annots = *resolved->as_array();
  for (const cos::ObjRef w : widgets) {
    annots.push_back(w);
    const auto stored = doc.get(w);
    if (!stored) continue;
    cos::Object widget = *stored;
    if (cos::Dict* wd = dict_mut(widget)) {
      wd->set("P", page);
      doc.set(w.num, w.gen, std::move(widget));
    }
  }
  dict->set("Annots", std::move(annots));
  doc.set(page.num, page.gen, std::move(object));
}

// Signature fields of the AcroForm that carry a signature, by full name;
// fields of an earlier layout are not looked into.
void collect_signed(Emitter& e, const cos::Dict& acroform) {
  const auto fields = acroform.get("Fields") ? e.doc.resolve(*acroform.get("Fields")) : nullptr;
  const cos::Array* array = fields ? fields->as_array() : nullptr;
  if (!array) return;
  // Last in, first out, one frame per array: its entries are taken from
  // the end, so the last array entry is visited first, as if each had been
  // pushed on its own, and a long array costs nothing until it is taken.
  struct Frame {
    cos::SharedObject holder;
    const cos::Array* list = nullptr;
    std::size_t end = 0;
    std::shared_ptr<const std::string> parent;
    bool signature = false;
    std::size_t depth = 0;
  };
  std::vector<Frame> stack{{fields, array, array->size(), std::make_shared<const std::string>(), false, 0}};
  for (std::size_t taken = 0; !stack.empty() && taken < kMaxFieldEntries;) {
    Frame& top = stack.back();
    if (top.end == 0) {
      stack.pop_back();
      continue;
    }
    ++taken;
    const Frame entry{nullptr, nullptr, 0, top.parent, top.signature, top.depth};
    // Direct values are used where they stand, never copied: the same
    // array may be listed by many fields.
    const cos::Object& value = (*top.list)[--top.end];
    const cos::SharedObject object = value.as_ref() ? e.doc.get(*value.as_ref()) : top.holder;
    const cos::Object* field = value.as_ref() ? object.get() : &value;
    const cos::Dict* dict = field ? field->dict_of() : nullptr;
    if (!dict || dict->contains("LVSom")) continue;
    std::shared_ptr<const std::string> name = entry.parent;
    if (const cos::Object* t = dict->get("T"); t && t->as_string()) {
      if (t->as_string()->bytes.size() + entry.parent->size() >= kMaxFieldName) continue;
      const std::string partial = t->as_string()->to_text();
      name = std::make_shared<const std::string>(entry.parent->empty() ? partial : *entry.parent + "." + partial);
    }
    bool signature = entry.signature;
    if (const auto ft = dict->name("FT")) signature = *ft == "Sig";
    const cos::Object* kids_entry = dict->get("Kids");
    const cos::SharedObject kids_object =
        kids_entry && kids_entry->as_ref() ? e.doc.get(*kids_entry->as_ref()) : object;
    const cos::Object* kids_value = kids_entry && kids_entry->as_ref() ? kids_object.get() : kids_entry;
    const cos::Array* kids = kids_value ? kids_value->as_array() : nullptr;
    if (signature && !e.signed_fields.contains(*name)) {
      const auto v = dict->get("V") ? e.doc.resolve(*dict->get("V")) : nullptr;
      if (v && v->dict_of()) {
        Signed record{*dict->get("V"), std::nullopt};
        if (const cos::Object* ap = dict->get("AP")) {
          record.appearance = *ap;
        } else if (kids) {
          for (std::size_t i = 0; i < std::min(kids->size(), kMaxAppearanceKids); ++i) {
            const auto k = e.doc.resolve((*kids)[i]);
            const cos::Dict* kd = k ? k->dict_of() : nullptr;
            if (kd && kd->get("AP")) {
              record.appearance = *kd->get("AP");
              break;
            }
          }
        }
        e.signed_fields.emplace(*name, std::move(record));
      }
    }
    if (kids && entry.depth < kMaxFieldDepth)
      stack.push_back({kids_object, kids, kids->size(), name, signature, entry.depth + 1});
  }
}

cos::Dict default_resources(const cos::Document& doc, const cos::Dict& acroform) {
  cos::Dict dr = resolved_dict(doc, acroform.get("DR"));
  cos::Dict fonts = resolved_dict(doc, dr.get("Font"));
  // Regular, bold, italic, bold italic, as the AcroForm lists them.
  for (const std::size_t i : {0, 2, 1, 3, 4, 6, 5, 7, 8, 10, 9, 11}) {
    const FontName font = font_names()[i];
    if (!fonts.contains(font.resource)) fonts.set(font.resource, standard_font(font.base_font));
  }
  if (!fonts.contains("ZaDb"))
    fonts.set("ZaDb", cos::Dict{{"Type", cos::Object::name("Font")},
                                {"Subtype", cos::Object::name("Type1")},
                                {"BaseFont", cos::Object::name("ZapfDingbats")}});
  dr.set("Font", std::move(fonts));
  return dr;
}

}  // namespace

XfaResult<Written> write_form(cos::Document& doc, const layout::Form& form) {
  const cos::Object* root_entry = doc.trailer().get("Root");
  const auto catalog_ref = root_entry ? root_entry->as_ref() : std::nullopt;
  if (!catalog_ref) return std::unexpected(XfaError::bad_template("the document has no catalog"));
  const auto stored_catalog = doc.get(*catalog_ref);
  if (!stored_catalog || !stored_catalog->dict_of())
    return std::unexpected(XfaError::bad_template("the catalog is not a dictionary"));
  cos::Object catalog = *stored_catalog;
  bool catalog_changed = false;

  std::optional<cos::ObjRef> tree;
  if (const auto pages = dict_mut(catalog)->reference("Pages")) {
    const auto object = doc.get(*pages);
    if (object && object->dict_of()) tree = *pages;
  }
  if (!tree) {
    tree = cos::ObjRef{doc.add(cos::Dict{{"Type", cos::Object::name("Pages")}}), 0};
    dict_mut(catalog)->set("Pages", *tree);
    catalog_changed = true;
  }

  Emitter e(doc);
  seed_images(e, *doc.get(*tree)->dict_of());
  const std::vector<std::vector<cos::ObjRef>> kept = kept_widgets(doc, *doc.get(*tree)->dict_of());
  const cos::Object* acroform_entry = dict_mut(catalog)->get("AcroForm");
  const auto acroform_ref = acroform_entry ? acroform_entry->as_ref() : std::nullopt;
  cos::Dict acroform = resolved_dict(doc, acroform_entry);
  collect_signed(e, acroform);

  cos::Array kids;
  for (const layout::Page& page : form.pages) {
    auto ref = e.page(page, *tree);
    if (!ref) return std::unexpected(ref.error());
    kids.push_back(*ref);
  }
  // A page beyond the new ones gives its widgets to the last.
  for (std::size_t i = 0; i < kept.size() && !kids.empty(); ++i)
    add_widgets(doc, *kids[std::min(i, kids.size() - 1)].as_ref(), kept[i]);

  for (const auto& [group, entry] : e.radio_groups) {
    cos::Object parent = *doc.get(entry.first);
    cos::Dict* dict = dict_mut(parent);
    if (!dict) return std::unexpected(XfaError::cos(cos::CosError::not_dictionary(entry.first)));
    cos::Array buttons(entry.second.begin(), entry.second.end());
    dict->set("Kids", std::move(buttons));
    if (const auto it = e.radio_values.find(group); it != e.radio_values.end())
      dict->set("V", cos::Object::name(it->second));
    doc.set(entry.first.num, entry.first.gen, std::move(parent));
  }

  cos::Object root = *doc.get(*tree);
  cos::Dict* root_dict = dict_mut(root);
  if (!root_dict) return std::unexpected(XfaError::cos(cos::CosError::not_dictionary(*tree)));
  const std::size_t page_count = kids.size();
  root_dict->set("Type", cos::Object::name("Pages"));
  root_dict->set("Kids", std::move(kids));
  root_dict->set("Count", cos::Object::integer(static_cast<std::int64_t>(page_count)));
  root_dict->remove("Parent");
  doc.set(tree->num, tree->gen, std::move(root));

  cos::Array fields;
  if (const auto old = acroform.get("Fields") ? doc.resolve(*acroform.get("Fields")) : nullptr; old && old->as_array())
    fields = *old->as_array();
  fields.insert(fields.end(), e.fields.begin(), e.fields.end());
  acroform.set("Fields", std::move(fields));
  acroform.set("DR", default_resources(doc, acroform));
  if (!acroform.contains("DA")) acroform.set("DA", cos::Object::string("/Helv 0 Tf 0 g"));
  e.warnings = collapsed(e.warnings);
  cos::Array warnings;
  for (const std::string& w : e.warnings) warnings.push_back(cos::PdfString::text(w));
  acroform.set("LVXfaLayout", cos::Dict{{"Pages", cos::Object::integer(static_cast<std::int64_t>(page_count))},
                                        {"Fields", cos::Object::integer(static_cast<std::int64_t>(e.field_count))},
                                        {"Warnings", std::move(warnings)}});

  if (acroform_ref) {
    // A stream keeps its data; only its dictionary is the AcroForm's.
    cos::Object stored = *doc.get(*acroform_ref);
    if (cos::Stream* s = stored.as_stream_mut())
      s->dict = std::move(acroform);
    else
      stored = std::move(acroform);
    doc.set(acroform_ref->num, acroform_ref->gen, std::move(stored));
  } else {
    dict_mut(catalog)->set("AcroForm", std::move(acroform));
    catalog_changed = true;
  }
  if (catalog_changed) doc.set(catalog_ref->num, catalog_ref->gen, std::move(catalog));
  return Written{std::move(e.warnings), page_count, e.field_count};
}

std::optional<Report> existing_layout(const cos::Document& doc) {
  const auto catalog_ref = doc.root();
  if (!catalog_ref) return std::nullopt;
  const auto catalog = doc.get(*catalog_ref);
  const cos::Dict* catalog_dict = catalog ? catalog->dict_of() : nullptr;
  if (!catalog_dict || !catalog_dict->get("AcroForm")) return std::nullopt;
  const auto acroform = doc.resolve(*catalog_dict->get("AcroForm"));
  const cos::Dict* acroform_dict = acroform ? acroform->as_dict() : nullptr;
  if (!acroform_dict || !acroform_dict->get("LVXfaLayout")) return std::nullopt;
  const auto record = doc.resolve(*acroform_dict->get("LVXfaLayout"));
  const cos::Dict* r = record ? record->as_dict() : nullptr;
  if (!r) return std::nullopt;

  const auto count = [&](std::string_view key, double most) -> std::uint64_t {
    const cos::Object* value = r->get(key);
    double v = 0;
    if (const auto* i = value ? std::get_if<std::int64_t>(&value->variant()) : nullptr) {
      v = static_cast<double>(*i);
    } else if (const auto* d = value ? std::get_if<double>(&value->variant()) : nullptr;
               d && std::isfinite(*d) && std::trunc(*d) == *d) {
      v = *d;
    }
    return static_cast<std::uint64_t>(std::clamp(v, 0.0, most));
  };
  Report report;
  report.pages = count("Pages", 100'000);
  report.fields = count("Fields", 1'000'000);
  if (const cos::Object* w = r->get("Warnings")) {
    const auto list = doc.resolve(*w);
    if (const cos::Array* array = list ? list->as_array() : nullptr)
      for (const cos::Object& entry : *array) {
        if (report.warnings.size() >= kMaxRecordWarnings) break;
        if (const cos::PdfString* s = entry.as_string()) report.warnings.push_back(s->to_text());
      }
  }
  return report;
}

}  // namespace tavrel::xfa::pdf
