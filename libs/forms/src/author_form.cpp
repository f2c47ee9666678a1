// The steps every authoring operation shares: the form dictionary made fit
// for fields, a field registered in /Fields and a widget on its page, and the
// plain frame of push buttons and signature fields.
#include <algorithm>

#include <fmt/format.h>

#include "authoring.h"
#include "cos/document.h"
#include "forms/author.h"
#include "forms/listing.h"
#include "forms/look.h"
#include "read.h"

namespace tavrel::forms::author {

using forms::detail::dict_of;

namespace {

// Carries no widths and no font program, which PDF permits for its standard Type 1 fonts, so
// `base` should be one of those.
cos::Object font(std::string_view base) {
  return cos::Object(cos::Dict{{"Type", cos::Object::name("Font")},
                               {"Subtype", cos::Object::name("Type1")},
                               {"BaseFont", cos::Object::name(base)},
                               {"Encoding", cos::Object::name("WinAnsiEncoding")}});
}

// The dictionary of the object under the reference, copied; empty when it is
// not a dictionary or stream.
cos::Dict dict_copy(const cos::Document& doc, cos::ObjRef ref) {
  // The local keeps the object alive while the pointer into it is used; the copy can then be
  // edited freely until write_dict stores it.
  const cos::SharedObject object = doc.get(ref);
  const cos::Dict* dict = dict_of(object);
  return dict ? *dict : cos::Dict{};
}

// Stores the dictionary under the reference: as a stream's dictionary when a
// stream is there, else as the object itself.
void write_dict(cos::Document& doc, cos::ObjRef ref, cos::Dict dict) {
  // Setting a plain dictionary under a stream's reference would throw away the stream's data, so
  // only its dictionary is exchanged.
  if (doc.get(ref)->as_stream()) {
    (void)doc.update_dict(ref.num, ref.gen, [&](cos::Dict& d) { d = std::move(dict); });
    return;
  }
  doc.set(ref.num, ref.gen, cos::Object(std::move(dict)));
}

// The RGB operands of a direct colour array of exactly three numbers.
std::optional<std::string> rgb_operands(const cos::Dict* mk, std::string_view key) {
  const cos::Object* value = mk ? mk->get(key) : nullptr;
  const cos::Array* items = value ? value->as_array() : nullptr;
  if (!items) return std::nullopt;
  std::string out;
  std::size_t count = 0;
  for (const cos::Object& item : *items) {
    // Items that are not numbers are passed over without being counted.
    if (item.kind() != cos::Object::Kind::Integer && item.kind() != cos::Object::Kind::Real) continue;
    // Four numbers, a CMYK colour, stop here; a single grey value or an empty array fails the
    // final count. In both cases the caller draws nothing for that colour.
    if (++count > 3) return std::nullopt;
    out += std::string(out.empty() ? "" : " ") + appearance::n(*item.as_f64());
  }
  if (count != 3) return std::nullopt;
  return out;
}

}  // namespace

FormError invalid(std::string message) { return FormError::invalid(std::move(message)); }

// Returns the form dictionary as an object of its own, adding what is missing and keeping entries
// that exist, so calling it again for the same document is harmless.
FormResult<cos::ObjRef> ensure_form(cos::Document& doc) {
  const auto root = doc.root();
  if (!root) return std::unexpected(FormError::no_form());
  std::optional<cos::ObjRef> form;
  {
    const cos::SharedObject catalog = doc.get(*root);
    const cos::Dict* catalog_dict = dict_of(catalog);
    const cos::Object* stored = catalog_dict ? catalog_dict->get("AcroForm") : nullptr;
    // Receives a form stored directly in the catalog, whose entries then move to a new object. It
    // stays empty when there is no form or the reference does not lead to a dictionary.
    cos::Dict fresh;
    if (stored) {
      if (const auto ref = stored->as_ref()) {
        if (dict_of(doc.get(*ref))) form = *ref;
      } else if (const cos::Dict* inline_form = stored->dict_of()) {
        fresh = *inline_form;
      }
    }
    if (!form) {
      const cos::ObjRef added{doc.add(cos::Object(std::move(fresh))), 0};
      // The catalog is pointed at the new object; if that fails, the error goes back before any
      // defaults are filled in.
      auto linked = doc.update_dict(root->num, root->gen, [&](cos::Dict& d) { d.set("AcroForm", cos::Object(added)); });
      if (!linked) return std::unexpected(FormError::cos(linked.error()));
      form = added;
    }
  }

  cos::Dict dict = dict_copy(doc, *form);
  if (!dict.contains("Fields")) dict.set("Fields", cos::Object(cos::Array{}));
  // Size 0 lets the viewer choose the text size, and "0 g" is black. /Helv must be found in the
  // form's resources, which is why the fonts are added below.
  if (!dict.contains("DA")) dict.set("DA", cos::Object::string("/Helv 0 Tf 0 g"));
  const cos::Object* dr_value = dict.get("DR");
  const cos::SharedObject dr_object = dr_value ? doc.resolve(*dr_value) : nullptr;
  const cos::Dict* dr_found = dict_of(dr_object);
  cos::Dict resources = dr_found ? *dr_found : cos::Dict{};
  const cos::Object* font_value = resources.get("Font");
  const cos::SharedObject font_object = font_value ? doc.resolve(*font_value) : nullptr;
  const cos::Dict* font_found = dict_of(font_object);
  cos::Dict fonts = font_found ? *font_found : cos::Dict{};
  bool added = false;
  for (const auto& [resource, base] : {std::pair{"Helv", "Helvetica"}, {"TiRo", "Times-Roman"}, {"Cour", "Courier"}}) {
    // A font already registered under the name is kept, whatever its base font is, since existing
    // fields may rely on it.
    if (fonts.contains(resource)) continue;
    fonts.set(resource, font(base));
    added = true;
  }
  // The resources are written only when a font was added. They then become direct copies in the
  // form, and dictionaries that were shared by reference stay unchanged.
  if (added) {
    resources.set("Font", cos::Object(std::move(fonts)));
    dict.set("DR", cos::Object(std::move(resources)));
  }
  write_dict(doc, *form, std::move(dict));
  return *form;
}

void add_to_fields(cos::Document& doc, cos::ObjRef form, std::uint32_t field) {
  cos::Dict dict = dict_copy(doc, form);
  // A /Fields array held by reference is read through it, but the longer array is stored directly
  // in the form. Nothing checks for duplicates, so this is meant to run once per field.
  cos::Array fields = detail::elements(doc, dict.get("Fields"));
  fields.emplace_back(cos::ObjRef{field, 0});
  dict.set("Fields", cos::Object(std::move(fields)));
  write_dict(doc, form, std::move(dict));
}

FormResult<> add_to_page(cos::Document& doc, cos::ObjRef page, std::uint32_t widget) {
  const cos::Object entry(cos::ObjRef{widget, 0});
  const cos::SharedObject object = doc.get(page);
  const cos::Dict* dict = dict_of(object);
  if (!dict) return std::unexpected(FormError::cos(cos::CosError::not_dictionary(page)));
  cos::Array annots;
  if (const cos::Object* stored = dict->get("Annots")) {
    if (const auto ref = stored->as_ref()) {
      // An array of its own object grows there; the page stays as it is.
      const cos::SharedObject held = doc.get(*ref);
      if (const cos::Array* items = held->as_array()) {
        cos::Array grown = *items;
        grown.push_back(entry);
        doc.set(ref->num, ref->gen, cos::Object(std::move(grown)));
        return {};
      }
    } else if (const cos::Array* items = stored->as_array()) {
      annots = *items;
    }
  }
  // Also reached with an empty array when /Annots is missing or is no array; the entry is then
  // replaced by one that holds just this widget.
  annots.push_back(entry);
  auto written = doc.update_dict(page.num, page.gen, [&](cos::Dict& d) { d.set("Annots", cos::Object(annots)); });
  if (!written) return std::unexpected(FormError::cos(written.error()));
  return {};
}

// A form XObject is a reusable drawing, here a widget's appearance, and has nothing to do with the
// interactive form dictionary.
cos::Object form_stream(std::string_view content, const FormBox& box, cos::Dict resources) {
  cos::Dict dict{{"Type", cos::Object::name("XObject")}, {"Subtype", cos::Object::name("Form")}};
  appearance::set_form_box(dict, box);
  dict.set("Resources", cos::Object(std::move(resources)));
  return cos::Object(cos::Stream::flate(std::move(dict), content));
}

PlainFrame frame_only(const cos::Document& doc, const Widget& widget) {
  const cos::Dict dict = dict_copy(doc, widget.object);
  PlainFrame out;
  // The box takes the widget's rotation from /MK into account, so the frame must use its width and
  // height, not those of the rectangle.
  out.box = appearance::form_box(widget.rect, appearance::mk_rotation(doc, dict));
  const cos::Object* mk_value = dict.get("MK");
  const cos::Dict* mk = mk_value ? mk_value->dict_of() : nullptr;
  const double w = out.box.width;
  const double h = out.box.height;
  // The background comes first so that the border is painted over it. Without /MK neither colour
  // is found and the content stays empty.
  if (const auto fill = rgb_operands(mk, "BG"))
    out.content += fmt::format("{} rg 0 0 {:.3f} {:.3f} re f\n", *fill, w, h);
  // A line of width 1 reaches half a unit to each side of its path. For a width of 100 the path
  // runs from 0.5 to 99.5, so the stroke ends exactly at the box edges.
  if (const auto border = rgb_operands(mk, "BC"))
    out.content += fmt::format("{} RG 1 w 0.5 0.5 {:.3f} {:.3f} re S\n", *border, w - 1, h - 1);
  return out;
}

namespace detail {

// A missing value or one that is no array gives an empty array, so callers can append without a
// check.
cos::Array elements(const cos::Document& doc, const cos::Object* value) {
  if (!value) return {};
  const cos::SharedObject resolved = doc.resolve(*value);
  const cos::Array* items = resolved->as_array();
  return items ? *items : cos::Array{};
}

FormResult<Field> field_named(const cos::Document& doc, std::string_view name) {
  std::vector<Field> listed = fields(doc);
  // The name must match exactly, and the first match in listing order wins.
  const auto found = std::find_if(listed.begin(), listed.end(), [&](const Field& f) { return f.name == name; });
  if (found == listed.end()) return std::unexpected(FormError::no_field(std::string(name)));
  return std::move(*found);
}

// Splits a field that is its own widget. The field keeps its reference, so /Fields and other links
// to it hold; the widget gets a new object, and the page must be pointed at that. The field must
// have no other children, as /Kids is overwritten.
FormResult<cos::ObjRef> split_merged(cos::Document& doc, const Field& field) {
  static constexpr std::string_view kWidgetKeys[] = {"Type", "Subtype", "Rect", "P",      "AP", "AS",
                                                     "MK",   "F",       "BS",   "Border", "H",  "StructParent"};
  const cos::ObjRef self = field.object;
  // Copied before the update below removes the widget keys from the original.
  const cos::Dict dict = dict_copy(doc, self);
  cos::Dict widget;
  for (const std::string_view key : kWidgetKeys)
    if (const cos::Object* value = dict.get(key)) widget.set(key, *value);
  widget.set("Parent", cos::Object(self));
  const cos::ObjRef split{doc.add(cos::Object(std::move(widget))), 0};
  // Entries outside the key list, such as /T and /V, remain on the field, and the widget reaches
  // them through /Parent.
  auto written = doc.update_dict(self.num, self.gen, [&](cos::Dict& d) {
    for (const std::string_view key : kWidgetKeys) d.remove(key);
    d.set("Kids", cos::Object(cos::Array{cos::Object(split)}));
  });
  if (!written) return std::unexpected(FormError::cos(written.error()));

  const std::optional<std::size_t> page = field.widgets.empty() ? std::nullopt : field.widgets.front().page;
  // With no known page, or an index beyond the page list, the split still stands and only the
  // page's array is left alone.
  if (!page) return split;
  const std::vector<cos::ObjRef> pages = page_refs(doc);
  if (*page >= pages.size()) return split;
  const cos::ObjRef page_ref = pages[*page];
  const cos::SharedObject page_object = doc.get(page_ref);
  const cos::Dict* page_dict = dict_of(page_object);
  const cos::Object* stored = page_dict ? page_dict->get("Annots") : nullptr;
  if (!stored) return split;
  // Replaces the reference in place, so the order of the annotations, and with it the order they
  // are drawn in, does not change.
  const auto renamed = [&](const cos::Array& items) {
    cos::Array out = items;
    for (cos::Object& item : out)
      if (item.as_ref() == self) item = cos::Object(split);
    return out;
  };
  if (const auto ref = stored->as_ref()) {
    // Only an array is rewritten: the object a malformed entry names stays.
    const cos::SharedObject held = doc.get(*ref);
    if (const cos::Array* items = held->as_array()) doc.set(ref->num, ref->gen, cos::Object(renamed(*items)));
    return split;
  }
  const cos::Array* items = stored->as_array();
  if (!items) return split;
  cos::Array annots = renamed(*items);
  auto moved = doc.update_dict(page_ref.num, page_ref.gen, [&](cos::Dict& d) { d.set("Annots", cos::Object(annots)); });
  if (!moved) return std::unexpected(FormError::cos(moved.error()));
  return split;
}

}  // namespace detail

}  // namespace tavrel::forms::author
