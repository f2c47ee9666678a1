/*
 * Turns one page of a source document into a form XObject in a target document, with the page's
 * rotation built into the form's matrix. The page is looked up and its streams are decoded first;
 * then its resources are copied across, the layers met in that copy are registered, and the
 * finished stream is added. The source is only read. The caller gets the form's reference together
 * with the width and height of the page as turned.
 */
#include "organize/page_form.h"

#include <cmath>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "organize/boxes.h"
#include "organize/copier.h"
#include "organize/pages.h"
#include "organize/registries.h"

namespace tavrel::organize::import {
namespace {

// Decoded content streams are bounded like every stream of a document that may be saved.
constexpr std::uint64_t kContentBound = 1073741824;

// The rotation of a /Rotate value: an integer, or a finite whole real
// (saturated to the 64-bit range); anything else is 0. Reduced to 0..359.
int rotation_of(const cos::Document& doc, const cos::Object* value) {
  // A missing value counts as 0. Whole reals work like integers: 450.0 gives 90, while 90.5 gives
  // 0. A value of -90 leaves the remainder -90, which is lifted to 270.
  if (!value) return 0;
  const cos::SharedObject resolved = doc.resolve(*value);
  std::int64_t degrees = 0;
  if (const auto* i = std::get_if<std::int64_t>(&resolved->variant())) {
    degrees = *i;
  } else if (const auto* d = std::get_if<double>(&resolved->variant())) {
    if (std::isfinite(*d) && std::trunc(*d) == *d) {
      constexpr double kLimit = 9223372036854775808.0;  // 2^63
      // 2^63 is exact as a double but one more than the largest 64-bit integer, hence >= here and
      // < for the lower limit. Casting a double outside the range would be undefined.
      if (*d >= kLimit)
        degrees = std::numeric_limits<std::int64_t>::max();
      else if (*d < -kLimit)
        degrees = std::numeric_limits<std::int64_t>::min();
      else
        degrees = static_cast<std::int64_t>(*d);
    }
  }
  const std::int64_t r = degrees % 360;
  return static_cast<int>(r < 0 ? r + 360 : r);
}

cos::Object reals(std::initializer_list<double> values) {
  cos::Array out;
  for (double v : values) out.push_back(cos::Object::real(v));
  return cos::Object(std::move(out));
}

}  // namespace

OrganizeResult<PageForm> page_as_form(cos::Document& target, const cos::Document& source, std::size_t page) {
  auto list = walk(source);
  if (!list) return std::unexpected(list.error());
  if (page >= list->size()) return std::unexpected(OrganizeError::no_such_page(page));
  const PageEntry& entry = (*list)[page];
  // Contents is not inheritable, so it is read from the page object itself, while the boxes,
  // rotation and resources come from the entry's attributes.
  const cos::SharedObject object = source.get(entry.ref);
  const cos::Dict* own_dict = object ? object->dict_of() : nullptr;
  const cos::Dict own = own_dict ? *own_dict : cos::Dict();

  boxes::Rect box{0, 0, 612, 792};
  if (auto crop = boxes::rect_of(entry.attributes.get("CropBox"), source))
    box = *crop;
  else if (auto media = boxes::rect_of(entry.attributes.get("MediaBox"), source))
    box = *media;
  const int rotation = rotation_of(source, entry.attributes.get("Rotate"));

  // All content is decoded before the target is touched, so a stream that fails to decode leaves
  // the target unchanged. A page without contents gives a form with an empty stream.
  std::string content;
  if (const cos::Object* contents = own.get("Contents")) {
    const cos::SharedObject resolved = source.resolve(*contents);
    auto append = [&](const cos::Object& element) -> OrganizeResult<> {
      const cos::SharedObject stream = source.resolve(element);
      const cos::Stream* s = stream->as_stream();
      if (!s) return {};
      auto decoded = s->decoded_within(kContentBound);
      if (!decoded)
        return std::unexpected(
            OrganizeError::invalid(fmt::format("page {} content: {}", page + 1, decoded.error().display())));
      content.append(decoded->begin(), decoded->end());
      // Keeps the last token of one part from running into the first token of the next, as "q" and
      // "Q" would into "qQ".
      content.push_back('\n');
      return {};
    };
    if (const cos::Array* array = resolved->as_array()) {
      for (const cos::Object& element : *array)
        if (auto added = append(element); !added) return std::unexpected(added.error());
    } else if (auto added = append(*resolved); !added) {
      return std::unexpected(added.error());
    }
  }

  Copier copier(source);
  cos::Object resources(cos::Dict{});
  if (const cos::Object* value = entry.attributes.get("Resources")) resources = copier.copy_value(target, *value);
  if (auto registered = register_layers(target, source, copier.layers); !registered)
    return std::unexpected(registered.error());

  const auto [x0, y0, x1, y1] = box;
  // Each matrix moves the turned box to the origin. With the box 10 20 110 220 and rotation 90,
  // (x, y) goes to (y - 20, 110 - x): corner (10, 20) lands on (0, 100) and (110, 220) on (200,
  // 0), a box 200 wide and 100 high.
  cos::Object matrix = reals({1, 0, 0, 1, -x0, -y0});
  if (rotation == 90)
    matrix = reals({0, -1, 1, 0, -y0, x1});
  else if (rotation == 180)
    matrix = reals({-1, 0, 0, -1, x1, y1});
  else if (rotation == 270)
    matrix = reals({0, 1, -1, 0, y1, -x0});
  // BBox stays in the page's own coordinates, because a form's matrix is applied to its box as
  // well as to its content.
  cos::Dict dict{
      {"Type", cos::Object::name("XObject")}, {"Subtype", cos::Object::name("Form")}, {"BBox", reals({x0, y0, x1, y1})},
      {"Matrix", std::move(matrix)},          {"Resources", std::move(resources)},
  };
  const cos::ObjRef form{target.add(cos::Object(cos::Stream::flate(std::move(dict), content))), 0};
  const bool turned = rotation == 90 || rotation == 270;
  const double width = x1 - x0, height = y1 - y0;
  return PageForm{form, turned ? height : width, turned ? width : height};
}

}  // namespace tavrel::organize::import
