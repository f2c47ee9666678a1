// A field's appearances rebuilt from the field as it stands, and a picture
// made a push button's icon.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "authoring.h"
#include "cos/document.h"
#include "fonts/standard.h"
#include "fonts/written.h"
#include "forms/appearance.h"
#include "forms/author.h"
#include "forms/listing.h"
#include "forms/value.h"
#include "read.h"

namespace tavrel::forms::author {

using detail::field_named;
using forms::detail::dict_of;

namespace {

// Rebuilds the /AP entry of a field's widgets from its record and the widget dictionaries, and
// wraps an image as a push button's icon. The entry points find or list fields and hand each one
// to detail::redraw_listed, which picks a drawing by field kind, adds the new streams to the
// document and writes the result into each widget. A button's icon travels through the document
// itself: set_button_icon stores it under /MK and redraws last, and push_button_appearance reads
// it back from there. The font key Helv made here is the one the caption's text operators select.
cos::Dict helvetica_resources() {
  cos::Dict helv{{"Type", cos::Object::name("Font")},
                 {"Subtype", cos::Object::name("Type1")},
                 {"BaseFont", cos::Object::name("Helvetica")},
                 {"Encoding", cos::Object::name("WinAnsiEncoding")}};
  return cos::Dict{{"Font", cos::Object(cos::Dict{{"Helv", cos::Object(std::move(helv))}})}};
}

// The icon drawn into a box of w by h: a stream referred to by /MK /I whose
// direct /BBox has a width and a height.
struct Icon {
  cos::ObjRef ref;
  std::array<double, 4> box{};
};

// Gives nothing unless /I is an indirect reference to a stream with four finite numbers in /BBox.
// The reference itself is kept because the button's resources point to the icon instead of copying
// it.
std::optional<Icon> icon_of(const cos::Document& doc, const cos::Dict* mk) {
  const cos::Object* value = mk ? mk->get("I") : nullptr;
  const auto ref = value ? value->as_ref() : std::nullopt;
  if (!ref) return std::nullopt;
  const cos::SharedObject object = doc.get(*ref);
  const cos::Stream* stream = object->as_stream();
  const cos::Object* bbox = stream ? stream->dict.get("BBox") : nullptr;
  const cos::Array* items = bbox ? bbox->as_array() : nullptr;
  if (!items || items->size() != 4) return std::nullopt;
  Icon icon{*ref, {}};
  for (std::size_t k = 0; k < 4; ++k) {
    const auto v = (*items)[k].as_f64();
    if (!v || !std::isfinite(*v)) return std::nullopt;
    icon.box[k] = *v;
  }
  // The corners are taken in stored order, so a box of 10 0 0 10 has a width of -10 and counts as
  // no icon.
  const double iw = icon.box[2] - icon.box[0];
  const double ih = icon.box[3] - icon.box[1];
  // A box whose sides overflow would scale the icon by nothing meaningful.
  if (!(iw > 0) || !(ih > 0) || !std::isfinite(iw) || !std::isfinite(ih)) return std::nullopt;
  return icon;
}

// Paints in layers, later ones on top: the plain frame, then the icon, then the caption. A widget
// without /MK gets the frame alone.
cos::Object push_button_appearance(const cos::Document& doc, const Widget& widget) {
  const PlainFrame frame = frame_only(doc, widget);
  const double w = frame.box.width;
  const double h = frame.box.height;
  const cos::SharedObject object = doc.get(widget.object);
  const cos::Dict* dict = dict_of(object);
  const cos::Object* mk_value = dict ? dict->get("MK") : nullptr;
  const cos::SharedObject mk_object = mk_value ? doc.resolve(*mk_value) : nullptr;
  const cos::Dict* mk = dict_of(mk_object);

  std::string caption;
  bool icon_only = false;
  if (mk) {
    if (const cos::Object* ca = mk->get("CA"))
      if (const cos::PdfString* s = ca->as_string()) caption = s->to_text();
    // A /TP of 1 means icon without caption. With any other value the icon and the caption are
    // both drawn, the caption over the icon.
    if (const cos::Object* tp = mk->get("TP")) icon_only = tp->as_int() == 1;
  }

  std::string content = frame.content;
  cos::Dict resources = helvetica_resources();
  if (const auto icon = icon_of(doc, mk)) {
    const auto [x1, y1, x2, y2] = icon->box;
    // The smaller ratio keeps the proportions and leaves a margin of at least 1 on each side. An
    // icon of 200 by 100 in a button of 100 by 50 gives 0.49 and 0.48, so it is drawn at 96 by 48.
    // A button under 2 units wide or high would give a negative scale and mirror the icon, hence
    // the floor of 0.
    const double t = std::max(0.0, std::min((w - 2) / (x2 - x1), (h - 2) / (y2 - y1)));
    // Centres the scaled icon, then takes off its scaled origin, since its box need not start at
    // 0. In the example above, with the origin at 0, tx is 2 and ty is 1.
    const double tx = (w - (x2 - x1) * t) / 2 - x1 * t;
    const double ty = (h - (y2 - y1) * t) / 2 - y1 * t;
    content += fmt::format("q {:.6f} 0 0 {:.6f} {:.3f} {:.3f} cm /Icon Do Q\n", t, t, tx, ty);
    resources.set("XObject", cos::Object(cos::Dict{{"Icon", cos::Object(icon->ref)}}));
  }
  if (!caption.empty() && !icon_only) {
    // The size follows the height between 4 and 14: a height of 20 gives 9.6, and one of 40 would
    // give 21.6 and is held at 14.
    const double f = std::min(14.0, std::max(4.0, (h - 4) * 0.6));
    // Measured in the face it is drawn in, so that it sits in the middle.
    const double cw = fonts::standard_width(fonts::StandardFace::Helvetica, caption, f);
    // The baseline centres a band of 0.7 of the font size: height 20 and size 9.6 put it at 6.64.
    // A caption wider than the button gets a negative x and starts left of the box.
    content += fmt::format("BT /Helv {:.2f} Tf 0 g 1 0 0 1 {:.3f} {:.3f} Tm {} Tj ET\n", f, (w - cw) / 2,
                           (h - 0.7 * f) / 2, fonts::literal(fonts::win_ansi(caption)));
  }
  return form_stream(content, frame.box, std::move(resources));
}

cos::Dict normal(cos::Document& doc, cos::Object stream) {
  return cos::Dict{{"N", cos::Object(cos::ObjRef{doc.add(std::move(stream)), 0})}};
}

}  // namespace

FormResult<> redraw_field(cos::Document& doc, std::string_view name) {
  auto field = field_named(doc, name);
  if (!field) return std::unexpected(field.error());
  return detail::redraw_listed(doc, *field);
}

// Stops at the first field that fails and returns its name with the error; the fields before it
// stay redrawn.
std::expected<void, std::pair<std::string, FormError>> redraw_unsigned_fields(cos::Document& doc) {
  // One listing serves every field: listing again for each would take the
  // square of the field count. The fields share the form's fonts.
  const appearance::FontReadings fonts;
  for (const Field& field : fields(doc)) {
    if (field.kind == FieldKind::Signature) {
      // A signature field whose dictionary has /V keeps the appearance it has, while one without
      // /V is drawn as an empty frame.
      const cos::SharedObject dict = doc.get(field.object);
      if (dict && dict->dict_of() && dict->dict_of()->contains("V")) continue;
    }
    if (auto redrawn = detail::redraw_listed(doc, field); !redrawn)
      return std::unexpected(std::pair{field.name, std::move(redrawn.error())});
  }
  return {};
}

// Draws from the record passed in and does not list the form again, so a caller that has just
// changed the field must pass a record already brought up to date. Widgets are written one by one,
// and an error leaves the earlier ones redrawn.
FormResult<> detail::redraw_listed(cos::Document& doc, const Field& listed) {
  const Field* field = &listed;
  for (const Widget& widget : field->widgets) {
    cos::Dict fresh;
    switch (field->kind) {
      case FieldKind::Text:
      case FieldKind::Combo:
      case FieldKind::List:
        fresh = normal(doc, appearance::field_appearance_as(doc, *field, widget, field->value, true));
        break;
      case FieldKind::CheckBox:
      case FieldKind::Radio: {
        // The states already form the contents of an /AP dictionary, so they are not wrapped by
        // normal() as a single stream is.
        const cos::Object states =
            appearance::check_box_states(doc, widget, field->kind, widget.on_state.value_or("Yes"));
        fresh = *states.as_dict();
        break;
      }
      case FieldKind::PushButton: fresh = normal(doc, push_button_appearance(doc, widget)); break;
      case FieldKind::Signature: {
        const PlainFrame frame = frame_only(doc, widget);
        fresh = normal(doc, form_stream(frame.content, frame.box, cos::Dict{}));
        break;
      }
    }
    // Worked out before update_dict is called, so that the change has only to store it. The lambda
    // moves it away and can therefore serve one call.
    cos::Dict merged = merged_appearance(doc, widget.object, fresh);
    auto written = doc.update_dict(widget.object.num, widget.object.gen,
                                   [&](cos::Dict& d) { d.set("AP", cos::Object(std::move(merged))); });
    if (!written) return std::unexpected(FormError::cos(written.error()));
  }
  return {};
}

FormResult<> set_button_icon(cos::Document& doc, std::string_view name, cos::ObjRef image, std::uint32_t width,
                             std::uint32_t height) {
  auto field = field_named(doc, name);
  if (!field) return std::unexpected(field.error());
  if (field->kind != FieldKind::PushButton)
    return std::unexpected(invalid(fmt::format("{} is not a button or image field", name)));
  // A side of 0 would give the icon a box without area, which icon_of refuses, so each side is at
  // least 1.
  const std::uint32_t w = std::max<std::uint32_t>(width, 1);
  const std::uint32_t h = std::max<std::uint32_t>(height, 1);
  // An image paints into the unit square, so the matrix stretches it to w by h, the same size as
  // the form's box. One stream serves all widgets of the field.
  const cos::ObjRef icon{
      doc.add(form_stream(fmt::format("q {} 0 0 {} 0 0 cm /Im0 Do Q\n", w, h),
                          FormBox{std::nullopt, static_cast<double>(w), static_cast<double>(h)},
                          cos::Dict{{"XObject", cos::Object(cos::Dict{{"Im0", cos::Object(image)}})}})),
      0};
  for (const Widget& widget : field->widgets) {
    const cos::SharedObject object = doc.get(widget.object);
    const cos::Dict* dict = dict_of(object);
    const cos::Object* mk_value = dict ? dict->get("MK") : nullptr;
    const cos::SharedObject mk_object = mk_value ? doc.resolve(*mk_value) : nullptr;
    const cos::Dict* mk_found = dict_of(mk_object);
    // Works on a copy that is stored directly in the widget, so an /MK dictionary shared by
    // reference with other widgets is not altered through this one.
    cos::Dict mk = mk_found ? *mk_found : cos::Dict{};
    mk.set("I", cos::Object(icon));
    // Without /TP a button shows its caption only, so the icon would not appear in a viewer. A /TP
    // already there is kept.
    if (!mk.contains("TP")) mk.set("TP", cos::Object(1));
    auto written = doc.update_dict(widget.object.num, widget.object.gen,
                                   [&](cos::Dict& d) { d.set("MK", cos::Object(std::move(mk))); });
    if (!written) return std::unexpected(FormError::cos(written.error()));
  }
  return redraw_field(doc, name);
}

}  // namespace tavrel::forms::author
