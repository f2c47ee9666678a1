/*
 * Walks the pages and rebuilds added text boxes and images from the parameters kept beside each
 * marked content stream. list_added offers the elements of /Contents to read_item, which checks
 * the mark and the kind, fills in defaults for absent parameters and rescales the result to the
 * page's present user unit. The drawing operators themselves are not read. find picks an item by
 * its place on a page, so a number holds only until an earlier item of that page is removed.
 */
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "edit/added.h"
#include "model/page.h"

namespace tavrel::edit::added {
namespace {

// The stored user unit: a finite number of at least 1, at most 75000.
double stored_unit(const cos::Object* value) {
  const auto u = value ? value->as_f64() : std::nullopt;
  // The result divides the page's unit in read_item, so zero must not get through: 0, 0.5, NaN and
  // a missing entry all give 1.
  if (!u || !std::isfinite(*u) || *u < 1) return 1;
  return std::min(*u, 75000.0);
}

std::optional<Content::Text> read_text(const cos::Document& doc, const cos::Dict& p) {
  Content::Text t;
  if (const cos::Object* text = p.get("Text")) {
    const auto resolved = doc.resolve(*text);
    if (const auto* s = resolved->as_string()) t.text = s->to_text();
  }
  const auto font = p.name("Font");
  const FamilyStyle style = from_base(font ? *font : "Helvetica");
  t.family = style.family;
  t.bold = style.bold;
  t.italic = style.italic;
  const cos::Object* size = p.get("Size");
  t.size = (size ? size->as_f64() : std::nullopt).value_or(12);
  // The default colour stays unless exactly three numbers were read.
  if (const auto color = nums(doc, p.get("Color")); color.size() == 3) t.color = {color[0], color[1], color[2]};
  const auto align = p.integer("Align");
  // The range is tested before the cast to eight bits, which would otherwise turn 257 into a valid
  // 1.
  t.align = align && *align >= 0 && *align <= 3 ? static_cast<std::uint8_t>(*align) : 0;
  return t;
}

std::optional<Content::Image> read_image(const cos::Document& doc, const cos::Dict& p) {
  const cos::Object* image = p.get("Image");
  // Only a reference is accepted and nothing is loaded here; write checks that the target really
  // is an image.
  const auto ref = image ? image->as_ref() : std::nullopt;
  if (!ref) return std::nullopt;
  Content::Image im;
  im.image = *ref;
  if (const auto r = p.integer("Rotate")) {
    // The remainder keeps the sign of a negative angle, hence the added turn: -90 becomes 270 and
    // so 3 quarter turns, 450 becomes 90 and so 1. An angle between quarters is rounded down, 100
    // to 1.
    std::int64_t degrees = *r % 360;
    if (degrees < 0) degrees += 360;
    im.quarter_turns = static_cast<std::uint8_t>(degrees / 90);
  }
  const cos::Object* flip_h = p.get("FlipH");
  const cos::Object* flip_v = p.get("FlipV");
  im.flip_h = (flip_h ? flip_h->as_bool() : std::nullopt).value_or(false);
  im.flip_v = (flip_v ? flip_v->as_bool() : std::nullopt).value_or(false);
  if (const auto crop = nums(doc, p.get("Crop")); crop.size() == 4) im.crop = {crop[0], crop[1], crop[2], crop[3]};
  return im;
}

// The item a /Contents element stands for, if it is one.
std::optional<Content> read_item(const cos::Document& doc, const cos::Object& candidate, double page_unit) {
  const auto ref = candidate.as_ref();
  if (!ref) return std::nullopt;
  // An object that can't be loaded is passed over as not being an item, so one bad element doesn't
  // stop the listing.
  auto loaded = doc.try_get(ref->num);
  if (!loaded) return std::nullopt;
  const cos::Dict* dict = (*loaded)->dict_of();
  if (!dict) return std::nullopt;
  const cos::Object* tag = dict->get("LVMark");
  if (!tag || !tag->is_name("Added")) return std::nullopt;
  const cos::Object* params_entry = dict->get("LVAdded");
  if (!params_entry) return std::nullopt;
  const auto params_object = doc.resolve(*params_entry);
  const cos::Dict* params = params_object->dict_of();
  if (!params) return std::nullopt;

  const auto rect = nums(doc, params->get("Rect"));
  if (rect.size() != 4) return std::nullopt;
  const auto kind = params->name("Kind");
  if (!kind || (*kind != "Text" && *kind != "Image")) return std::nullopt;

  Content content;
  if (*kind == "Text") {
    auto t = read_text(doc, *params);
    if (!t) return std::nullopt;
    content.item = std::move(*t);
  } else {
    auto im = read_image(doc, *params);
    if (!im) return std::nullopt;
    content.item = *im;
  }
  Rect4 box{rect[0], rect[1], rect[2], rect[3]};
  // The stored numbers are in the unit the page had when the item was written. Written under 2 and
  // read on a page of unit 1, the factor is 0.5: a side at 300 moves to 150 and size 12 becomes 6.
  // Crops are fractions and stay as they are.
  const double factor = page_unit / stored_unit(params->get("UserUnit"));
  if (factor != 1) {
    for (double& v : box) v *= factor;
    if (auto* t = std::get_if<Content::Text>(&content.item)) t->size *= factor;
  }
  return content.with_rect(box);
}

}  // namespace

const Rect4& Content::rect() const {
  return std::visit([](const auto& v) -> const Rect4& { return v.rect; }, item);
}

Content Content::with_rect(const Rect4& rect) const {
  Content copy = *this;
  std::visit([&](auto& v) { v.rect = rect; }, copy.item);
  return copy;
}

// An element that yields no number is left out, not read as zero, so callers must check the count:
// a /Rect with one name among its four elements gives three values and is refused.
std::vector<double> nums(const cos::Document& doc, const cos::Object* value) {
  std::vector<double> out;
  if (!value) return out;
  const auto resolved = doc.resolve(*value);
  const cos::Array* array = resolved->as_array();
  if (!array) return out;
  for (const cos::Object& element : *array)
    if (const auto v = element.as_f64()) out.push_back(*v);
  return out;
}

std::vector<Added> list_added(const cos::Document& doc) {
  std::vector<Added> items;
  std::size_t index = 0;
  // Pages in a row often draw the same single stream: once it is known to
  // hold no added content, it is not read again.
  std::optional<cos::ObjRef> last_plain;
  // The page's own dictionary as the walk meets it: /Contents and /UserUnit
  // are never inherited, so nothing is copied, and no page is kept.
  const auto keep = [](std::string_view key) {
    return model::page_tree_entry(key) || key == "Contents" || key == "UserUnit";
  };
  model::walk_pages_brief(doc, keep, [&](cos::ObjRef, const cos::Dict& page, const cos::Dict&) {
    // Counted before any early return, so that pages without /Contents still take up an index.
    const std::size_t i = index++;
    const cos::Object* contents = page.get("Contents");
    if (!contents) return;
    const auto single = contents->as_ref();
    // Skipping is right whatever this page's unit is, as the unit only scales an item and has no
    // say in whether the stream is one.
    if (single && single == last_plain) return;
    // A page holding just this entry lets user_unit apply the same reading that write uses for the
    // unit it stores.
    model::Page unit_only;
    if (const cos::Object* unit = page.get("UserUnit")) unit_only.dict.set("UserUnit", *unit);
    const double page_unit = unit_only.user_unit(doc);
    const auto resolved = doc.resolve(*contents);
    const auto each = [&](const cos::Object& candidate) {
      if (auto content = read_item(doc, candidate, page_unit))
        items.push_back(Added{std::move(*content), i, *candidate.as_ref()});
    };
    if (const cos::Array* array = resolved->as_array()) {
      for (const cos::Object& candidate : *array) each(candidate);
    } else {
      const std::size_t before = items.size();
      each(*contents);
      // Remembered only if this stream added nothing to the list; a stream that is an item must be
      // listed again for the next page that draws it.
      if (single && items.size() == before) last_plain = single;
    }
  });
  return items;
}

EditResult<Added> find(const cos::Document& doc, std::size_t page, std::size_t item) {
  std::size_t seen = 0;
  for (Added& a : list_added(doc)) {
    if (a.page != page) continue;
    // Items on other pages don't advance the count. Both arguments start at 0, while the message
    // below counts from 1.
    if (seen++ == item) return std::move(a);
  }
  return std::unexpected(EditError::message(fmt::format("page {} has no added item {}", page + 1, item + 1)));
}

}  // namespace tavrel::edit::added
