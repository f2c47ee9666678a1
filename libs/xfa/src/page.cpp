// Page content: each laid-out page as a PDF page drawn in the standard
// fonts, with its pictures stored once per document however often they
// appear, and its widget annotations.
#include <openssl/evp.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "cos/document.h"
#include "fonts/written.h"
#include "xfa/image.h"
#include "xfa/pdf.h"

namespace tavrel::xfa::pdf {

namespace {

// Images remembered by digest; more are written, not remembered.
constexpr std::size_t kMaxImages = 1000;

using Digest = std::array<std::uint8_t, 32>;

// SHA-256 yields exactly the 32 bytes that Digest holds; a longer digest would need a larger
// array, as EVP_Digest writes straight into it.
Digest sha256(std::span<const std::uint8_t> bytes) {
  Digest out{};
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), out.data(), &size, EVP_sha256(), nullptr);
  return out;
}

// The width of two with a leading zero keeps every byte at two digits, so the result is 64
// characters long: byte 0x0A gives "0a".
std::string hex(const Digest& digest) {
  std::string out;
  out.reserve(64);
  for (std::uint8_t b : digest) out += fmt::format("{:02x}", b);
  return out;
}

// Tests the stream's own Subtype, so other streams, and objects that are not streams at all, give
// false.
bool is_image(const cos::Object& object) {
  const cos::Stream* stream = object.as_stream();
  return stream && stream->dict.name("Subtype") == "Image";
}

// The arc as Bezier curves of at most a quarter turn each, in page space (y
// upwards, so that angles turn counter-clockwise as the page shows them).
std::string arc_path(const layout::Item::Arc& a, double page_height) {
  const double rx = a.w / 2, ry = a.h / 2;
  // Only the centre is flipped into page space. The sines below are added as they are, because
  // with y upwards a growing angle already turns counter-clockwise.
  const double cx = a.x + rx, cy = page_height - (a.y + ry);
  const double pi = std::acos(-1.0);
  // The small amount taken off keeps rounding noise from adding a curve: a sweep of 90 gives one
  // part, 100 gives two and 360 gives four. A sweep of 0 still gives one part, so the division
  // below is by at least 1.
  const int parts = std::max(1, static_cast<int>(std::ceil(std::abs(a.sweep) / 90 - 1e-9)));
  const double step = a.sweep / parts * pi / 180;
  // The length of the control arms, as a share of the radius, for one part. A quarter turn gives
  // about 0.5523. A negative sweep makes both step and k negative, so the same formulas draw
  // clockwise.
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  double t = a.start * pi / 180;
  std::string out = fmt::format("{} {} m ", n(cx + rx * std::cos(t)), n(cy + ry * std::sin(t)));
  for (int i = 0; i < parts; ++i) {
    const double u = t + step;
    // The first control point leaves the start along its tangent, the second reaches the end
    // against its tangent, and the third point is the end itself. Each curve starts where the last
    // one ended.
    fmt::format_to(std::back_inserter(out), "{} {} {} {} {} {} c ", n(cx + rx * (std::cos(t) - k * std::sin(t))),
                   n(cy + ry * (std::sin(t) + k * std::cos(t))), n(cx + rx * (std::cos(u) + k * std::sin(u))),
                   n(cy + ry * (std::sin(u) - k * std::cos(u))), n(cx + rx * std::cos(u)), n(cy + ry * std::sin(u)));
    t = u;
  }
  // The path is left open and ends in a space; the caller adds the closing and painting operators
  // straight after it.
  return out;
}

}  // namespace

// Writes one picture as an image object, or says why it is left out.
static std::optional<cos::ObjRef> image_object(Emitter& e, const layout::Item::Image& image) {
  // Stands in for a picture without data, so that the code below can take a reference. Being
  // static, it outlives that reference. Empty data matches no signature and ends in the warning at
  // the bottom.
  static const std::vector<std::uint8_t> none;
  const std::vector<std::uint8_t>& data = image.data ? *image.data : none;
  const Digest digest = sha256(data);
  // A remembered reference is used only if its object is still there and still an image. Otherwise
  // the picture is written again below.
  if (const auto it = e.images.find(digest); it != e.images.end()) {
    const auto object = e.doc.get(it->second);
    if (object && is_image(*object)) return it->second;
  }
  const std::string label = image.content_type.empty() ? "picture" : image.content_type;
  // "an image/bmp image", "a picture image".
  const std::string_view article =
      !label.empty() && std::string_view("aeiouAEIOU").find(label[0]) != std::string_view::npos ? "an" : "a";
  cos::Dict dict;
  // The digest is of the picture's bytes as given, not of the samples stored, so it can be
  // compared with the key in e.images.
  dict.set("LVXfaSHA256", cos::Object::string(hex(digest)));
  dict.set("Type", cos::Object::name("XObject"));
  dict.set("Subtype", cos::Object::name("Image"));
  dict.set("BitsPerComponent", cos::Object::integer(8));
  static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const std::string_view head(reinterpret_cast<const char*>(data.data()), std::min<std::size_t>(data.size(), 6));
  std::uint32_t number = 0;
  // The format is chosen by the leading bytes, not by content_type, which serves only for the
  // wording of warnings. A PNG labelled as a JPEG is still read as a PNG.
  if (data.size() >= 2 && data[0] == 0xFF && data[1] == 0xD8) {
    const auto info = jpeg_info(data);
    if (!info) {
      e.warnings.push_back(fmt::format("{} {} image is not a readable JPEG and is left out", article, label));
      return std::nullopt;
    }
    dict.set("Width", cos::Object::integer(info->width));
    dict.set("Height", cos::Object::integer(info->height));
    dict.set("ColorSpace", cos::Object::name(info->components == 4   ? "DeviceCMYK"
                                             : info->components == 1 ? "DeviceGray"
                                                                     : "DeviceRGB"));
    // Four-component JPEGs with an Adobe APP14 marker commonly hold inverted inks. The pairs 1 0
    // turn each component round, so a stored 255 is read as no ink.
    if (info->components == 4 && info->app14) {
      cos::Array decode;
      for (int i = 0; i < 4; ++i) {
        decode.push_back(cos::Object::integer(1));
        decode.push_back(cos::Object::integer(0));
      }
      dict.set("Decode", std::move(decode));
    }
    dict.set("Filter", cos::Object::name("DCTDecode"));
    // The JPEG file goes into the stream unchanged, since a PDF reader decodes it through
    // DCTDecode. There is no second compression and no loss.
    number = e.doc.add(cos::Stream::from_raw(std::move(dict), cos::Buffer(data.begin(), data.end())));
  } else if ((data.size() >= 8 && std::equal(std::begin(kPng), std::end(kPng), data.begin())) ||
             (data.size() >= 6 && (head == "GIF87a" || head == "GIF89a"))) {
    auto decoded = image::decode(data);
    if (!decoded) {
      e.warnings.push_back(decoded.error());
      return std::nullopt;
    }
    dict.set("Width", cos::Object::integer(decoded->width));
    dict.set("Height", cos::Object::integer(decoded->height));
    dict.set("ColorSpace", cos::Object::name(decoded->color_space));
    if (decoded->alpha) {
      // Transparency needs an image of its own: an 8-bit grey mask of the same size, which the
      // picture refers to as SMask. It is added first because its number is needed in the
      // picture's dictionary.
      cos::Dict mask;
      mask.set("Type", cos::Object::name("XObject"));
      mask.set("Subtype", cos::Object::name("Image"));
      mask.set("Width", cos::Object::integer(decoded->width));
      mask.set("Height", cos::Object::integer(decoded->height));
      mask.set("ColorSpace", cos::Object::name("DeviceGray"));
      mask.set("BitsPerComponent", cos::Object::integer(8));
      const std::uint32_t smask = e.doc.add(cos::Stream::flate(std::move(mask), *decoded->alpha));
      dict.set("SMask", cos::ObjRef{smask, 0});
    }
    number = e.doc.add(cos::Stream::flate(std::move(dict), decoded->samples));
  } else {
    e.warnings.push_back(fmt::format("{} {} image is not a JPEG, PNG or GIF and is left out", article, label));
    return std::nullopt;
  }
  const cos::ObjRef ref{number, 0};
  // Once the map is full, pictures are still written and returned, but a repeat of a picture that
  // is not in it makes a new object. This bounds the map, not the number of pictures.
  if (e.images.size() < kMaxImages) e.images[digest] = ref;
  return ref;
}

XfaResult<cos::ObjRef> Emitter::page(const layout::Page& page, cos::ObjRef parent) {
  const double H = page.height;
  // The page's number is taken at once with an empty dictionary, because widget annotations need
  // it before the page is complete. The real dictionary replaces the empty one under the same
  // number at the end.
  const cos::ObjRef self{doc.add(cos::Dict{}), 0};
  std::string content;
  cos::Dict xobjects;
  cos::Array annots;
  std::map<std::string, std::string> fonts_used;
  for (std::size_t i = 0; i < page.items.size(); ++i) {
    const auto& variant = page.items[i].item;
    if (const auto* r = std::get_if<layout::Item::Rect>(&variant)) {
      // Layout measures y downwards from the top, while PDF measures upwards from the bottom. On a
      // page 800 high, a box at y 100 with height 50 has its lower edge at 650. The colour set
      // here stays in force, so every later fill has to set its own.
      fmt::format_to(std::back_inserter(content), "{} rg {} {} {} {} re f\n", rgb(r->color), n(r->x),
                     n(H - (r->y + r->h)), n(r->w), n(r->h));
    } else if (const auto* l = std::get_if<layout::Item::Line>(&variant)) {
      // The q and Q around the line keep its width and dash pattern from reaching later items.
      fmt::format_to(std::back_inserter(content), "q {} RG {} w {}{} {} m {} {} l S Q\n", rgb(l->color), n(l->width),
                     l->dashed ? "[2 2] 0 d " : "", n(l->x1), n(H - l->y1), n(l->x2), n(H - l->y2));
    } else if (const auto* a = std::get_if<layout::Item::Arc>(&variant)) {
      // The fill is closed by the chord; the edge follows the curve only.
      const std::string path = arc_path(*a, H);
      // A full turn is closed with h, so its two ends are joined like any corner. A shorter arc
      // stays open and gets no line along the chord.
      const bool whole = std::abs(a->sweep) >= 360;
      if (a->fill) fmt::format_to(std::back_inserter(content), "q {} rg {}h f Q\n", rgb(*a->fill), path);
      if (a->width > 0)
        fmt::format_to(std::back_inserter(content), "q {} RG {} w {}{}{} Q\n", rgb(a->color), n(a->width),
                       a->dashed ? "[2 2] 0 d " : "", path, whole ? "h S" : "S");
    } else if (const auto* t = std::get_if<layout::Item::Text>(&variant)) {
      const text::Span& s = t->span;
      const FontName font = font_name(s.family, s.bold, s.italic);
      // Keyed by resource name, so a font used by many spans is listed once in the page's
      // resources.
      fonts_used.emplace(font.resource, font.base_font);
      fmt::format_to(std::back_inserter(content), "BT /{} {} Tf {} rg 1 0 0 1 {} {} Tm ", font.resource, n(s.size),
                     rgb(s.color), n(s.x), n(H - s.y));
      // The flag belongs to the Emitter, so the warning is given once for all its pages. The text
      // is drawn in either case, through win_ansi.
      if (!unshown_warned && fonts::first_non_win_ansi(s.text)) {
        unshown_warned = true;
        warnings.emplace_back(kUnshownCharacters);
      }
      content += fonts::literal(fonts::win_ansi(s.text));
      content += " Tj ET\n";
    } else if (const auto* w = std::get_if<layout::Item::Widget>(&variant)) {
      if (!w->widget) continue;
      auto annot = widget(*w->widget, H, self.num);
      // A widget that fails ends the page with its error, whereas a picture that can't be used is
      // skipped with a warning.
      if (!annot) return std::unexpected(annot.error());
      annots.push_back(*annot);
    } else if (const auto* image = std::get_if<layout::Item::Image>(&variant)) {
      const auto ref = image_object(*this, *image);
      if (!ref) continue;
      // The item's index makes the name unique on the page. Numbers may have gaps, and a picture
      // drawn twice has two names for one object.
      const std::string resource = fmt::format("Im{}", i);
      xobjects.set(resource, *ref);
      // An image fills the unit square, so the matrix scales it to w by h and moves its lower left
      // corner into place.
      fmt::format_to(std::back_inserter(content), "q {} 0 0 {} {} {} cm /{} Do Q\n", n(image->w), n(image->h),
                     n(image->x), n(H - (image->y + image->h)), resource);
    }
  }
  cos::Dict font_resources;
  for (const auto& [resource, base] : fonts_used) font_resources.set(resource, standard_font(base));
  cos::Dict resources;
  resources.set("Font", std::move(font_resources));
  if (!xobjects.empty()) resources.set("XObject", std::move(xobjects));
  const std::uint32_t contents = doc.add(cos::Stream::flate(cos::Dict{}, content));

  cos::Dict dict;
  dict.set("Type", cos::Object::name("Page"));
  dict.set("Parent", parent);
  dict.set("MediaBox", cos::Array{cos::Object::real(0), cos::Object::real(0), cos::Object::real(page.width),
                                  cos::Object::real(page.height)});
  dict.set("Resources", std::move(resources));
  dict.set("Contents", cos::ObjRef{contents, 0});
  if (!annots.empty()) dict.set("Annots", std::move(annots));
  // This must come after the items are done, since content, fonts, pictures and annotations are
  // gathered in the loop above.
  doc.set(self.num, 0, std::move(dict));
  return self;
}

}  // namespace tavrel::xfa::pdf
