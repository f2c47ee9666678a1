#include "fill_sign/records.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "json/value.h"
#include "platform/base64.h"
#include "platform/text.h"

namespace tavrel::desktop::fill_sign {
namespace {

using json::Array;
using json::Object;
using json::Value;

// The smallest move that adds a point to a stroke, in pad units.
constexpr float kMinStep = 0.002f;

bool same_buffer_or_bytes(const cos::SharedBuffer& a, const cos::SharedBuffer& b) {
  if (a.get() == b.get()) return true;
  return a && b && *a == *b;
}

bool same_pixels(const std::shared_ptr<const std::vector<std::uint8_t>>& a,
                 const std::shared_ptr<const std::vector<std::uint8_t>>& b) {
  if (a.get() == b.get()) return true;
  return a && b && *a == *b;
}

// A coordinate in single precision; none beyond its range or not a number.
std::optional<float> coordinate(const Value& v) {
  const auto d = v.is_number() ? v.as_f64() : std::nullopt;
  if (!d || !std::isfinite(*d) || std::fabs(*d) > FLT_MAX) return std::nullopt;
  return static_cast<float>(*d);
}

// Base64 as it is written: padded, and no stray bits in the last group.
std::optional<std::vector<std::uint8_t>> canonical_base64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  auto bytes = platform::base64_decode(text);
  if (!bytes) return std::nullopt;
  const std::string_view raw(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (platform::base64_encode(raw) != text) return std::nullopt;
  return bytes;
}

}  // namespace

bool SavedSig::eq(const SavedSig& a, const SavedSig& b) {
  if (a.index() != b.index()) return false;
  if (const auto* d = std::get_if<saved_sig::Drawn>(&a)) {
    const Strokes& other = std::get<saved_sig::Drawn>(b).strokes;
    if (d->strokes.size() != other.size()) return false;
    for (std::size_t i = 0; i < other.size(); ++i) {
      if (d->strokes[i].size() != other[i].size()) return false;
      // == is false for a NaN, as it should be.
      for (std::size_t j = 0; j < other[i].size(); ++j) {
        if (!(d->strokes[i][j][0] == other[i][j][0]) || !(d->strokes[i][j][1] == other[i][j][1])) return false;
      }
    }
    return true;
  }
  if (const auto* t = std::get_if<saved_sig::Typed>(&a)) return t->text == std::get<saved_sig::Typed>(b).text;
  const engine::SignatureImage& p = std::get<saved_sig::Image>(a).picture;
  const engine::SignatureImage& q = std::get<saved_sig::Image>(b).picture;
  return p.width() == q.width() && p.height() == q.height() && same_buffer_or_bytes(p.png(), q.png()) &&
         same_pixels(p.pixels(), q.pixels());
}

Value strokes_value(const Strokes& strokes) {
  Array out;
  out.reserve(strokes.size());
  for (const auto& stroke : strokes) {
    Array points;
    points.reserve(stroke.size());
    for (const auto& p : stroke) points.push_back(Array{p[0], p[1]});
    out.push_back(std::move(points));
  }
  return out;
}

std::optional<Strokes> strokes_of(const Value& v) {
  const Array* list = v.as_array();
  if (list == nullptr) return std::nullopt;
  Strokes out;
  out.reserve(list->size());
  for (const Value& stroke : *list) {
    const Array* points = stroke.as_array();
    if (points == nullptr) return std::nullopt;
    auto& into = out.emplace_back();
    into.reserve(points->size());
    for (const Value& point : *points) {
      const Array* xy = point.as_array();
      if (xy == nullptr || xy->size() != 2) return std::nullopt;
      const auto x = coordinate((*xy)[0]);
      const auto y = coordinate((*xy)[1]);
      if (!x || !y) return std::nullopt;
      into.push_back({*x, *y});
    }
  }
  return out;
}

Value SavedSig::serialize() const {
  if (const auto* d = std::get_if<saved_sig::Drawn>(this)) return Object{{"Drawn", strokes_value(d->strokes)}};
  if (const auto* t = std::get_if<saved_sig::Typed>(this)) return Object{{"Typed", t->text}};
  const cos::SharedBuffer& png = std::get<saved_sig::Image>(*this).picture.png();
  const std::string_view raw =
      png ? std::string_view(reinterpret_cast<const char*>(png->data()), png->size()) : std::string_view();
  return Object{{"Image", platform::base64_encode(raw)}};
}

std::expected<SavedSig, std::string> SavedSig::deserialize(const Value& v) {
  const Object* o = v.as_object();
  if (o == nullptr || o->size() != 1) return std::unexpected("a saved signature is an object of one member");
  const auto& [form, value] = *o->begin();
  if (form == "Drawn" || form == "Draw") {
    if (auto strokes = strokes_of(value)) return saved_sig::Drawn{std::move(*strokes)};
    return std::unexpected("the strokes are not arrays of two finite numbers");
  }
  if (form == "Typed" || form == "Type") {
    if (const auto* text = value.as_string()) return saved_sig::Typed{*text};
    return std::unexpected("a typed signature is a string");
  }
  if (form == "Image") {
    const auto* text = value.as_string();
    if (text == nullptr) return std::unexpected("a picture is a Base64 string");
    if (text->size() > kMaxPictureBase64) return std::unexpected("signature image exceeds 4 MiB");
    auto bytes = canonical_base64(*text);
    if (!bytes) return std::unexpected("the picture is not canonical Base64");
    auto picture = engine::SignatureImage::from_bytes(*bytes);
    if (!picture) return std::unexpected(picture.error().display());
    return saved_sig::Image{std::move(*picture)};
  }
  return std::unexpected("unknown signature form " + form);
}

void write_saved(const std::optional<SavedSig>& signature, const std::optional<SavedSig>& initials, json::Object& doc) {
  Value drawn, typed, image;
  if (signature) {
    if (const auto* d = std::get_if<saved_sig::Drawn>(&*signature)) {
      drawn = strokes_value(d->strokes);
    } else if (const auto* t = std::get_if<saved_sig::Typed>(&*signature)) {
      typed = t->text;
    } else {
      image = signature->serialize();
    }
  }
  doc.insert("signature", std::move(drawn));
  doc.insert("signature_text", std::move(typed));
  doc.insert("signature_image", std::move(image));
  doc.insert("initials", initials ? initials->serialize() : Value());
}

void read_saved(const json::Object& doc, std::optional<SavedSig>& signature, std::optional<SavedSig>& initials) {
  if (const Value* drawn = doc.find("signature")) {
    if (auto strokes = strokes_of(*drawn)) signature = saved_sig::Drawn{std::move(*strokes)};
  }
  if (const Value* typed = doc.find("signature_text"); typed != nullptr && typed->is_string()) {
    if (!platform::trim_white_space(*typed->as_string()).empty()) signature = saved_sig::Typed{*typed->as_string()};
  }
  if (const Value* image = doc.find("signature_image")) {
    auto read = SavedSig::deserialize(*image);
    if (read && std::holds_alternative<saved_sig::Image>(*read)) signature = std::move(*read);
  }
  if (const Value* found = doc.find("initials")) {
    if (auto read = SavedSig::deserialize(*found)) initials = std::move(*read);
  }
}

std::string initials_of(std::string_view name) {
  std::string out;
  for (const std::string_view word : platform::split_white_space(name)) {
    std::size_t at = 0;
    bool ok = true;
    const char32_t first = platform::next_code_point(word, at, ok);
    if (ok) platform::append_utf8(out, first);
  }
  return out;
}

std::size_t char_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++count) {
    bool ok = true;
    platform::next_code_point(text, at, ok);
  }
  return count;
}

void keep_within_limit(std::string& text, const std::string& before) {
  const std::size_t now = char_count(text);
  if (now > kMaxTypedChars && now > char_count(before)) text = before;
}

SigDraft SigDraft::fresh(bool initials, std::string_view author) {
  SigDraft d;
  d.initials = initials;
  d.text = initials ? initials_of(author) : std::string(platform::trim_white_space(author));
  return d;
}

SigDraft SigDraft::from_saved(bool initials, const SavedSig& saved) {
  SigDraft d;
  d.initials = initials;
  d.editing = true;
  if (const auto* drawn = std::get_if<saved_sig::Drawn>(&saved)) {
    d.strokes = drawn->strokes;
    fit_to_pad(d.strokes);
    d.draw = true;
  } else if (const auto* typed = std::get_if<saved_sig::Typed>(&saved)) {
    d.text = typed->text;
  } else {
    d.image = std::get<saved_sig::Image>(saved).picture;
    d.picture = true;
  }
  return d;
}

std::optional<SavedSig> SigDraft::saved(const SigDraft& draft) {
  switch (draft.mode()) {
    case Mode::Image:
      if (!draft.image) return std::nullopt;
      return saved_sig::Image{*draft.image};
    case Mode::Draw: return saved_sig::Drawn{draft.strokes};
    case Mode::Type: return saved_sig::Typed{std::string(platform::trim_white_space(draft.text))};
  }
  return std::nullopt;
}

bool SigDraft::usable() const {
  switch (mode()) {
    case Mode::Image: return image.has_value();
    case Mode::Draw: return std::ranges::any_of(strokes, [](const auto& s) { return s.size() > 1; });
    case Mode::Type: {
      const std::string_view trimmed = platform::trim_white_space(text);
      return !trimmed.empty() && char_count(trimmed) <= kMaxTypedChars;
    }
  }
  return false;
}

void SigDraft::clear() {
  strokes.clear();
  text.clear();
  image.reset();
}

void begin_stroke(Strokes& strokes) { strokes.emplace_back(); }

void extend_stroke(Strokes& strokes, ui::Vec2 pointer, ui::Rect pad) {
  if (strokes.empty() || !pointer.is_finite() || !pad.is_finite() || pad.width() <= 0) return;
  const float x = std::clamp(pointer.x, pad.min.x, pad.max.x);
  const float y = std::clamp(pointer.y, pad.min.y, pad.max.y);
  const std::array<float, 2> point{(x - pad.min.x) / pad.width(), (pad.max.y - y) / pad.width()};
  auto& last = strokes.back();
  if (!last.empty() && std::fabs(point[0] - last.back()[0]) + std::fabs(point[1] - last.back()[1]) <= kMinStep) return;
  last.push_back(point);
}

void fit_to_pad(Strokes& strokes) {
  constexpr float kTop = kPadHeight / kPadWidth;
  float x0 = FLT_MAX, y0 = FLT_MAX, x1 = -FLT_MAX, y1 = -FLT_MAX;
  for (const auto& stroke : strokes)
    for (const auto& [x, y] : stroke) {
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
    }
  if (x0 > x1 || (x0 >= 0 && x1 <= 1 && y0 >= 0 && y1 <= kTop)) return;
  // Computed in double: stored points are any finite floats.
  const double w = static_cast<double>(x1) - x0, h = static_cast<double>(y1) - y0;
  const double scale = std::min({1.0, w > 0 ? 1.0 / w : 1.0, h > 0 ? kTop / h : 1.0});
  const double dx = (1 - w * scale) / 2, dy = (kTop - h * scale) / 2;
  for (auto& stroke : strokes)
    for (auto& [x, y] : stroke) {
      x = std::clamp(static_cast<float>((x - x0) * scale + dx), 0.0f, 1.0f);
      y = std::clamp(static_cast<float>((y - y0) * scale + dy), 0.0f, kTop);
    }
}

ui::Vec2 on_pad(const std::array<float, 2>& point, ui::Rect pad) {
  return {point[0] * pad.width() + pad.min.x, pad.max.y - point[1] * pad.width()};
}

}  // namespace tavrel::desktop::fill_sign
