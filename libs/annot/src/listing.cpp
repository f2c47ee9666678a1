#include "annot/listing.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "annot/appearance.h"
#include "annot/change.h"
#include "annot/dict.h"
#include "annot/read.h"
#include "cos/parser.h"
#include "platform/float_order.h"
#include "platform/text.h"

namespace tavrel::annot {
namespace {

// The first `key` entry resolved; null when absent or unresolvable.
cos::SharedObject entry_of(const cos::Document& doc, const cos::Dict& dict, std::string_view key) {
  const cos::Object* entry = dict.get(key);
  return entry ? doc.resolve(*entry) : nullptr;
}

// The first `key` entry resolved, when it is an array: every element
// resolved, a number as f32 and anything else as 0; else empty.
std::vector<float> listed_numbers(const cos::Document& doc, const cos::Dict& dict, std::string_view key) {
  std::vector<float> out;
  const cos::SharedObject value = entry_of(doc, dict, key);
  const cos::Array* items = value ? value->as_array() : nullptr;
  if (!items) return out;
  out.reserve(items->size());
  for (const cos::Object& item : *items) {
    std::optional<double> n = item.as_f64();
    if (item.as_ref()) {
      const cos::SharedObject target = doc.resolve(item);
      n = target ? target->as_f64() : std::nullopt;
    }
    out.push_back(static_cast<float>(n.value_or(0)));
  }
  return out;
}

// The colour set by the first "rg" of a default appearance with three
// tokens before it; a token that isn't a number counts as 0.
std::optional<std::array<float, 3>> da_colour(std::string_view da) {
  std::vector<std::string_view> tokens;
  std::size_t at = 0;
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  while (at < da.size()) {
    const std::size_t start = da.find_first_not_of(kSpace, at);
    if (start == std::string_view::npos) break;
    const std::size_t end = std::min(da.find_first_of(kSpace, start), da.size());
    tokens.push_back(da.substr(start, end - start));
    if (tokens.back() == "rg") break;
    at = end;
  }
  if (tokens.empty() || tokens.back() != "rg" || tokens.size() < 4) return std::nullopt;
  std::array<float, 3> colour{};
  for (std::size_t i = 0; i < 3; ++i)
    colour[i] = static_cast<float>(cos::parser::parse_float(tokens[tokens.size() - 4 + i]).value_or(0));
  return colour;
}

bool is_true(const cos::SharedObject& value) { return value && value->as_bool() == true; }

Summary summary_of(const cos::Document& doc, const cos::Dict& d, std::string_view subtype) {
  Summary s;
  s.subtype = platform::utf8_lossy(subtype);
  const std::vector<float> quads = listed_numbers(doc, d, "QuadPoints");
  for (std::size_t at = 0; at + 8 <= quads.size(); at += 8) {
    std::array<float, 8> quad{};
    std::copy_n(quads.begin() + static_cast<std::ptrdiff_t>(at), 8, quad.begin());
    s.quads.push_back(quad);
  }
  s.author = text_value(doc, d, "T");
  s.contents = text_value(doc, d, "Contents");
  s.modified = text_value(doc, d, "M");
  s.name = text_value(doc, d, "NM");
  if (const cos::SharedObject parent = entry_of(doc, d, "IRT"); parent && parent->dict_of())
    s.in_reply_to = text_value(doc, *parent->dict_of(), "NM");
  s.state = text_value(doc, d, "State");
  if (const cos::SharedObject it = entry_of(doc, d, "IT")) {
    if (const auto name = it->as_name()) s.intent = platform::utf8_lossy(*name);
  }
  if (const std::vector<float> c = listed_numbers(doc, d, "C"); c.size() == 3) s.color = {c[0], c[1], c[2]};
  if (subtype == "FreeText") {
    if (const auto da = text_value(doc, d, "DA")) {
      if (const auto colour = da_colour(*da)) s.color = colour;
    }
  }
  if (const std::vector<float> r = listed_numbers(doc, d, "Rect"); r.size() == 4) {
    // fmin and fmax let a NaN lose to the other value.
    s.rect = {std::fmin(r[0], r[2]), std::fmin(r[1], r[3]), std::fmax(r[0], r[2]), std::fmax(r[1], r[3])};
  }
  if (const cos::SharedObject f = entry_of(doc, d, "F")) s.locked = (f->as_int().value_or(0) & 128) != 0;
  s.fill_sign = is_fill_sign(doc, d);
  return s;
}

// /IC as RGB: one number grey, three RGB, four CMYK; none for another count
// or a component beyond 1e7; clamped to 0..1.
std::optional<Rgb> interior_colour(const cos::Dict& dict) {
  const std::vector<double> c = direct_numbers(dict, "IC");
  Rgb out{};
  switch (c.size()) {
    case 1: out = {c[0], c[0], c[0]}; break;
    case 3: out = {c[0], c[1], c[2]}; break;
    case 4: out = {(1 - c[0]) * (1 - c[3]), (1 - c[1]) * (1 - c[3]), (1 - c[2]) * (1 - c[3])}; break;
    default: return std::nullopt;
  }
  for (double& v : out) {
    if (!std::isfinite(v) || std::fabs(v) >= 1e7) return std::nullopt;
    v = std::clamp(v, 0.0, 1.0);
  }
  return out;
}

}  // namespace

bool is_fill_sign(const cos::Document& doc, const cos::Dict& dict) {
  if (is_true(entry_of(doc, dict, "LVFillSign"))) return true;
  const cos::Object* subtype = dict.get("Subtype");
  if (subtype == nullptr) return false;
  if (subtype->is_name("Ink")) return text_value(doc, dict, "Subj") == "Signature";
  if (subtype->is_name("Stamp")) {
    const cos::Object* entry = dict.get("Name");
    const auto name = entry ? entry->as_name() : std::nullopt;
    if (!name) return false;
    if (*name == "LVDot" || *name == "LVLine" || *name == "LVCross" || *name == "LVCheck" ||
        *name == "LVTypedSignature")
      return true;
    if (*name == "LVCustomSignature" || *name == "LVCustomInitials")
      return is_true(entry_of(doc, dict, "LVPictureImage"));
    return false;
  }
  if (subtype->is_name("FreeText")) {
    const cos::Object* it = dict.get("IT");
    return it && it->is_name("FreeTextTypeWriter");
  }
  return false;
}

bool has_visible_fill_sign(const cos::Document& doc) {
  constexpr std::int64_t kHidden = 2, kNoView = 32;
  const auto pages = page_refs(doc);
  if (!pages) return false;
  for (const cos::ObjRef page : *pages) {
    for (const cos::Object& item : annots(doc, page)) {
      const cos::SharedObject object = follow(doc, item).object;
      const cos::Dict* dict = object ? object->dict_of() : nullptr;
      if (!dict) continue;
      const cos::Object* f = dict->get("F");
      const std::int64_t flags = f ? doc.resolve(*f)->as_int().value_or(0) : 0;
      if ((flags & (kHidden | kNoView)) != 0) continue;
      if (is_fill_sign(doc, *dict)) return true;
    }
  }
  return false;
}

std::vector<Summary> summaries(const cos::Document& doc) {
  std::vector<Summary> out;
  auto pages = page_refs(doc);
  if (!pages) return out;
  for (std::uint64_t page = 0; page < pages->size(); ++page) {
    const cos::Array list = annots(doc, (*pages)[page]);
    // An annotation that the page names more than once is listed where it
    // is named first, and read once.
    std::unordered_set<std::uint64_t> seen;
    for (std::uint64_t index = 0; index < list.size(); ++index) {
      const Followed target = follow(doc, list[index]);
      if (const auto& ref = target.ref; ref && !seen.insert(std::uint64_t{ref->num} << 16 | ref->gen).second) continue;
      const cos::SharedObject& object = target.object;
      const cos::Dict* dict = object ? object->dict_of() : nullptr;
      const cos::Object* subtype = dict ? dict->get("Subtype") : nullptr;
      const auto name = subtype ? subtype->as_name() : std::nullopt;
      if (!name || !is_comment_subtype(*name)) continue;
      Summary s = summary_of(doc, *dict, *name);
      s.page = page;
      s.index = index;
      out.push_back(std::move(s));
    }
  }
  std::ranges::stable_sort(out, [](const Summary& a, const Summary& b) {
    if (a.page != b.page) return a.page < b.page;
    return platform::total_cmp(b.rect[3], a.rect[3]) < 0;
  });
  return out;
}

std::optional<Props> props(const cos::Document& doc, std::uint64_t page, std::uint64_t index) {
  auto pages = page_refs(doc);
  if (!pages || page >= pages->size()) return std::nullopt;
  const cos::Array list = annots(doc, (*pages)[page]);
  if (index >= list.size()) return std::nullopt;
  const cos::SharedObject object = follow(doc, list[index]).object;
  const cos::Dict* found = object ? object->dict_of() : nullptr;
  const cos::Object* subtype_entry = found ? found->get("Subtype") : nullptr;
  const auto subtype = subtype_entry ? subtype_entry->as_name() : std::nullopt;
  if (!subtype) return std::nullopt;
  const cos::Dict& d = *found;

  Props p;
  p.subtype = platform::utf8_lossy(*subtype);
  if (*subtype == "FreeText") {
    const appearance::DefaultAppearance da = appearance::parse_da(d);
    p.color = Rgb{da.red, da.green, da.blue};
  } else if (const std::vector<double> c = direct_numbers(d, "C"); c.size() == 3) {
    p.color = Rgb{c[0], c[1], c[2]};
  }
  constexpr std::string_view kBordered[] = {"Ink", "Line", "Square", "Circle", "Polygon", "PolyLine"};
  if (std::ranges::find(kBordered, *subtype) != std::end(kBordered)) {
    const cos::Object* bs = d.get("BS");
    const cos::Dict* style = bs ? bs->dict_of() : nullptr;
    const cos::Object* w = style ? style->get("W") : nullptr;
    p.width = (w ? w->as_f64() : std::nullopt).value_or(1);
  }
  p.fill = interior_colour(d);
  p.author = text_value(doc, d, "T").value_or("");
  p.subject = text_value(doc, d, "Subj").value_or("");
  p.modified = text_value(doc, d, "M");
  p.line_endings = line_endings_of(d);
  if (const cos::Object* ca = d.get("CA")) p.opacity = ca->as_f64().value_or(1);
  p.restylable = appearance::build(d).has_value();
  if (const cos::SharedObject f = entry_of(doc, d, "F")) p.locked = (f->as_int().value_or(0) & 128) != 0;
  p.fillable = *subtype == "Square" || *subtype == "Circle" || *subtype == "Polygon";
  if (*subtype == "Text") {
    const cos::Object* icon = d.get("Name");
    const auto icon_name = icon ? icon->as_name() : std::nullopt;
    p.icon = (icon_name ? NoteIcon::from_name(*icon_name) : std::nullopt).value_or(NoteIcon::Note);
  }
  return p;
}

}  // namespace tavrel::annot
