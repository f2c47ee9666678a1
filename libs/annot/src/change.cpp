#include "annot/change.h"

#include <algorithm>
#include <cmath>

#include "annot/appearance.h"
#include "annot/dict.h"
#include "annot/read.h"
#include "fonts/written.h"
#include "platform/text.h"

namespace tavrel::annot {
namespace {

// A copy of the annotation's dictionary (a stream's dictionary too), or the
// object layer's "not a dictionary".
AnnotResult<cos::Dict> dict_at(const cos::Document& doc, cos::ObjRef ref) {
  const cos::SharedObject object = doc.get(ref);
  const cos::Dict* dict = object ? object->dict_of() : nullptr;
  if (!dict) return std::unexpected(AnnotError::cos(cos::CosError::not_dictionary(ref)));
  return *dict;
}

// Stores the whole dictionary back under the annotation's own number (a
// stream keeps its data).
AnnotResult<> store(cos::Document& doc, cos::ObjRef ref, cos::Dict dict) {
  auto stored = doc.update_dict(ref.num, ref.gen, [&](cos::Dict& d) { d = std::move(dict); });
  if (!stored) return std::unexpected(AnnotError::cos(stored.error()));
  return {};
}

void remove_all(cos::Dict& d, std::string_view key) {
  while (d.remove(key)) {
  }
}

// The numbers of a direct array, other elements skipped.
std::vector<double> lenient_numbers(const cos::Dict& dict, std::string_view key) {
  std::vector<double> out;
  const cos::Object* value = dict.get(key);
  const cos::Array* items = value ? value->as_array() : nullptr;
  if (!items) return out;
  for (const cos::Object& item : *items) {
    if (const auto v = item.as_f64()) out.push_back(*v);
  }
  return out;
}

// The /W of a direct /BS dictionary.
std::optional<double> border_style_width(const cos::Dict& dict) {
  const cos::Object* bs = dict.get("BS");
  const cos::Dict* style = bs ? bs->dict_of() : nullptr;
  const cos::Object* w = style ? style->get("W") : nullptr;
  return w ? w->as_f64() : std::nullopt;
}

bool valid(double v) { return std::isfinite(v) && std::fabs(v) < 10'000'000; }

}  // namespace

void touch(cos::Dict& dict, const Meta& meta) {
  if (meta.date) dict.set("M", cos::Object::string(*meta.date));
}

AnnotResult<> set_appearance(cos::Document& doc, cos::ObjRef annot_ref) {
  auto dict = dict_at(doc, annot_ref);
  if (!dict) return std::unexpected(dict.error());
  std::optional<cos::Stream> stream = appearance::build(*dict);
  if (!stream) {
    const auto subtype = dict->name("Subtype");
    return std::unexpected(AnnotError::not_restylable(subtype ? platform::utf8_lossy(*subtype) : std::string()));
  }

  cos::Dict ap;
  if (const cos::Object* old = dict->get("AP")) {
    const cos::SharedObject resolved = doc.resolve(*old);
    if (const cos::Dict* entries = resolved ? resolved->dict_of() : nullptr) ap = *entries;
  }
  // A Fill & Sign picture keeps the turn that orienting it stored.
  const cos::Object* image = dict->get("LVPictureImage");
  if (image && image->as_bool() == true) {
    if (const cos::Object* normal = ap.get("N")) {
      const cos::SharedObject old = doc.resolve(*normal);
      const cos::Stream* old_stream = old ? old->as_stream() : nullptr;
      if (const cos::Object* matrix = old_stream ? old_stream->dict.get("Matrix") : nullptr)
        stream->dict.set("Matrix", *matrix);
    }
  }
  const cos::ObjRef made{doc.add(cos::Object(std::move(*stream))), 0};
  remove_all(ap, "D");
  remove_all(ap, "R");
  ap.set("N", made);
  dict->set("AP", cos::Object(std::move(ap)));
  remove_all(*dict, "AS");
  return store(doc, annot_ref, std::move(*dict));
}

AnnotResult<> apply_text_box(cos::Document& doc, cos::ObjRef annot_ref, const Rect& box, const Meta& meta) {
  const double x0 = std::min(box[0], box[2]), y0 = std::min(box[1], box[3]);
  const double x1 = std::max(box[0], box[2]), y1 = std::max(box[1], box[3]);
  if (!std::all_of(box.begin(), box.end(), [](double v) { return valid(v); }) || !(x1 - x0 >= 1) || !(y1 - y0 >= 1))
    return std::unexpected(AnnotError::message("invalid rectangle (too small)"));
  auto dict = dict_at(doc, annot_ref);
  if (!dict) return std::unexpected(dict.error());

  Rect rect{x0, y0, x1, y1};
  const std::vector<double> cl = lenient_numbers(*dict, "CL");
  if (cl.size() == 6) {
    const Point tip{cl[0], cl[1]}, knee{cl[2], cl[3]};
    Point end{(x0 + x1) / 2, knee[1] > y1 ? y1 : y0};
    if (x0 > knee[0]) {
      end = {x0, (y0 + y1) / 2};
    } else if (knee[0] > x1) {
      end = {x1, (y0 + y1) / 2};
    }
    double h = 0.5, e = 9;
    if (const auto w = border_style_width(*dict)) {
      h = std::max(*w, 0.0) / 2;
      e = 3 * std::max(*w, 0.0) + 6;
    }
    const double room = h + e + 1;
    rect = {std::min(x0, std::min(tip[0], knee[0]) - room), std::min(y0, std::min(tip[1], knee[1]) - room),
            std::max(x1, std::max(tip[0], knee[0]) + room), std::max(y1, std::max(tip[1], knee[1]) + room)};
    dict->set("Rect", num_array(rect));
    dict->set("CL", num_array(std::array{tip[0], tip[1], knee[0], knee[1], end[0], end[1]}));
    dict->set("RD", num_array(std::array{x0 - rect[0], y0 - rect[1], rect[2] - x1, rect[3] - y1}));
  } else {
    dict->set("Rect", num_array(rect));
    remove_all(*dict, "RD");
  }
  touch(*dict, meta);
  if (auto stored = store(doc, annot_ref, std::move(*dict)); !stored) return stored;
  return set_appearance(doc, annot_ref);
}

AnnotResult<> set_contents(cos::Document& doc, std::uint64_t page, std::uint64_t index, std::string_view text,
                           const Meta& meta) {
  auto refs = annot_ref(doc, page, index);
  if (!refs) return std::unexpected(refs.error());
  const cos::ObjRef ref = refs->second;
  auto dict = dict_at(doc, ref);
  if (!dict) return std::unexpected(dict.error());
  const cos::Object* subtype = dict->get("Subtype");
  const bool free_text = subtype && subtype->is_name("FreeText");

  dict->set("Contents", cos::PdfString::text(text));
  if (free_text) {
    rich_text(*dict);
  } else {
    remove_all(*dict, "RC");
  }
  touch(*dict, meta);
  const cos::Dict fitted = *dict;
  if (auto stored = store(doc, ref, std::move(*dict)); !stored) return stored;
  if (!free_text) return {};

  // The box keeps its left and top edges and takes the height of the text
  // wrapped to its width (a box without width takes the text's widest line).
  const double size = appearance::parse_da(fitted).font_size;
  const auto w = border_style_width(fitted);
  const double margin = w ? 2 * (std::max(*w, 0.0) + 2) : 6;
  const auto rect = appearance::nums(fitted, "Rect");
  if (!rect || rect->size() != 4 || !std::all_of(rect->begin(), rect->end(), [](double v) { return std::isfinite(v); }))
    return set_appearance(doc, ref);
  double x0 = (*rect)[0], y0 = (*rect)[1], x1 = (*rect)[2], y1 = (*rect)[3];
  if (fitted.contains("CL")) {
    const auto rd = appearance::nums(fitted, "RD");
    if (!rd || rd->size() != 4 || !std::all_of(rd->begin(), rd->end(), [](double v) { return v >= 0; }))
      return set_appearance(doc, ref);
    x0 += (*rd)[0];
    y0 += (*rd)[1];
    x1 -= (*rd)[2];
    y1 -= (*rd)[3];
  }
  double width = x1 - x0;
  if (!std::isfinite(width) || width < 1) {
    double widest = 0;
    std::string_view rest = text;
    while (true) {
      const std::size_t lf = rest.find('\n');
      std::string_view piece = rest.substr(0, lf);
      if (lf != std::string_view::npos && !piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
      widest = std::max(widest, fonts::helvetica_width(piece, size));
      if (lf == std::string_view::npos) break;
      rest.remove_prefix(lf + 1);
    }
    width = std::min(300.0, std::max(40.0, widest + margin + 4));
  }
  const std::size_t lines = std::max<std::size_t>(fonts::wrap(text, size, std::max(width - margin, 1.0)).size(), 1);
  const double left = std::min(x0, x1), top = std::max(y0, y1);
  return apply_text_box(doc, ref, {left, top - 1.2 * size * static_cast<double>(lines) - margin - 2, left + width, top},
                        meta);
}

}  // namespace tavrel::annot
