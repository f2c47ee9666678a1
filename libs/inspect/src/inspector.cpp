/*
 * Answers lookups over a parsed document structure and converts between page and view coordinates.
 * Construction indexes the pages first and then gathers the named destinations, which later
 * destination lookups rely on. Most dictionary lookups go through resolve, which follows
 * references and hands back objects the structure holds, so results are often pointers or views
 * rather than copies. The map from annotations to pages is built on first demand and kept. The
 * free functions and the page geometry at the end work on their arguments and the page's own
 * fields alone.
 */
#include "inspect/inspector.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "cos/object.h"
#include "platform/text.h"

namespace tavrel::inspect {

Inspector::Inspector(const structure::Structure& structure) : structure_(structure) {
  // Ascending page numbers: an id listed twice keeps its later page. The
  // pages, in ascending index, are then each id at the page it kept.
  const structure::PageMap listed = structure_.get_pages();
  page_index_.reserve(listed.size());
  for (const auto& [number, id] : listed) page_index_[id] = number - 1;
  // With pages 1: A, 2: B, 3: A, the index holds A at 2 and B at 1, and pages_ becomes B, A. It
  // can thus be shorter than the listing.
  pages_.reserve(page_index_.size());
  for (const auto& [number, id] : listed)
    if (page_index_.at(id) == number - 1) pages_.push_back(id);

  auto catalog = structure_.catalog();
  // Without a catalog the pages stay usable, but named destinations find nothing.
  if (!catalog) return;
  catalog_ = *catalog;
  const auto entry_dict = [&](const Dictionary& dict, std::string_view key) -> const Dictionary* {
    const Object* entry = dict.get(key);
    if (!entry) return nullptr;
    auto resolved = structure_.dereference(*entry);
    return resolved ? resolved->object->dict_of() : nullptr;
  };
  const Dictionary* names = entry_dict(**catalog, "Names");
  const Dictionary* dests = names ? entry_dict(*names, "Dests") : nullptr;
  if (!dests) return;
  std::unordered_set<const Dictionary*> visited;
  // Runs while the object is still being constructed: the walk needs only structure_, which is
  // already set, and fills named_dests_.
  name_tree_raw(*dests, visited, 0, named_dests_);
}

// A target that cannot be read gives the reference itself back instead of an error; the caller's
// test for a name, string or array then fails as for any value of the wrong kind. The result may
// be the argument itself, so it must not outlive it.
const Object& Inspector::resolve(const Object& object) const {
  // Most values stand in place: nothing to follow.
  if (!object.as_reference()) return object;
  auto resolved = structure_.dereference(object);
  return resolved ? *resolved->object : object;
}

const Dictionary* Inspector::dict(const Object& object) const { return resolve(object).dict_of(); }

// The reference is not followed, since its id is the key into the page index. An integer is itself
// the zero-based index, so 0 means the first page; a negative one gives nothing.
std::optional<std::uint64_t> Inspector::page_of(const Object& object) const {
  if (const ObjRef* ref = object.as_reference()) {
    auto it = page_index_.find(*ref);
    if (it == page_index_.end()) return std::nullopt;
    return it->second;
  }
  if (const std::int64_t* i = object.as_integer(); i && *i >= 0) return static_cast<std::uint64_t>(*i);
  return std::nullopt;
}

// The view points into the stored name's bytes and copies nothing; name makes an owned, valid
// UTF-8 string of it.
std::optional<std::string_view> Inspector::name_bytes(const Dictionary& dict, std::string_view key) const {
  const Object* entry = dict.get(key);
  if (!entry) return std::nullopt;
  const auto* n = resolve(*entry).as_name();
  if (!n) return std::nullopt;
  return n->bytes;
}

std::optional<std::string> Inspector::name(const Dictionary& dict, std::string_view key) const {
  auto bytes = name_bytes(dict, key);
  if (!bytes) return std::nullopt;
  return platform::utf8_lossy(*bytes);
}

std::optional<std::string> Inspector::stored_text(const Dictionary& dict, std::string_view key) const {
  const Object* entry = dict.get(key);
  if (!entry) return std::nullopt;
  const Object& value = resolve(*entry);
  if (const auto* n = value.as_name()) return platform::utf8_lossy(n->bytes);
  if (const auto* s = value.as_string()) return text_string(s->bytes);
  return std::nullopt;
}

// Blank text counts as absent, so callers need only one test; stored_text keeps it as it stands.
std::optional<std::string> Inspector::text(const Dictionary& dict, std::string_view key) const {
  const std::optional<std::string> decoded = stored_text(dict, key);
  if (!decoded) return std::nullopt;
  const std::string_view trimmed = platform::trim_nuls_and_white_space(*decoded);
  if (trimmed.empty()) return std::nullopt;
  // The copy is needed: trimmed only looks into decoded, which ends with this call.
  return std::string(trimmed);
}

const Dictionary* Inspector::dict_entry(const Dictionary& d, std::string_view key) const {
  const Object* entry = d.get(key);
  return entry ? dict(*entry) : nullptr;
}

const structure::Array* Inspector::array_entry(const Dictionary& d, std::string_view key) const {
  const Object* entry = d.get(key);
  return entry ? resolve(*entry).as_array() : nullptr;
}

// Finds the lowest page whose /Annots lists one of the ids. The first call reads every page node
// to build the map, and later calls only look ids up.
std::optional<std::uint64_t> Inspector::page_listing(std::span<const ObjRef> ids) const {
  if (!annotation_pages_) {
    // Pages in ascending index, so that the result does not depend on the
    // order of a hash map.
    auto& pages = annotation_pages_.emplace();
    for (std::uint64_t index = 0; index < pages_.size(); ++index) {
      auto page = structure_.get_page_node(pages_[index]);
      if (!page) continue;
      const Object* annots = (*page)->get("Annots");
      if (!annots) continue;
      auto list = structure_.dereference(*annots);
      if (!list || !list->object->as_array()) continue;
      for (const Object& item : *list->object->as_array()) {
        // emplace keeps the entry already there, so an annotation listed at indices 3 and 7 stays
        // at 3.
        if (const ObjRef* ref = item.as_reference()) pages.emplace(*ref, index);
      }
    }
  }
  std::optional<std::uint64_t> best;
  for (const ObjRef& id : ids) {
    auto it = annotation_pages_->find(id);
    if (it != annotation_pages_->end() && (!best || it->second < *best)) best = it->second;
  }
  return best;
}

std::string text_string(std::string_view bytes) { return cos::PdfString(std::string(bytes)).to_text(); }

// Anything but an array of four gives an empty default rectangle, and an edge that is no number
// counts as 0. Opposite corners are put in order: 200, 50, 100, 80 becomes 100, 50, 200, 80.
Rect rect4(const Object& object) {
  const auto* array = object.as_array();
  if (!array || array->size() != 4) return {};
  float a[4];
  for (std::size_t i = 0; i < 4; ++i) a[i] = (*array)[i].as_number().value_or(0.0f);
  // fmin and fmax let a NaN lose to the other value.
  return {std::fmin(a[0], a[2]), std::fmin(a[1], a[3]), std::fmax(a[0], a[2]), std::fmax(a[1], a[3])};
}

// "D:20010203040506" becomes "2001-02-03 04:05": seconds and whatever follows are dropped, and the
// digits' ranges are not checked. Text without twelve leading digits comes back unchanged, prefix
// included.
std::string pretty_date(std::string_view text) {
  std::string_view rest = text;
  while (rest.starts_with("D:")) rest.remove_prefix(2);
  if (rest.size() >= 12 && std::all_of(rest.begin(), rest.begin() + 12, [](char c) { return c >= '0' && c <= '9'; })) {
    return fmt::format("{}-{}-{} {}:{}", rest.substr(0, 4), rest.substr(4, 2), rest.substr(6, 2), rest.substr(8, 2),
                       rest.substr(10, 2));
  }
  return std::string(text);
}

std::string_view to_string(FieldKind kind) {
  switch (kind) {
    case FieldKind::Text: return "Text";
    case FieldKind::CheckBox: return "CheckBox";
    case FieldKind::Radio: return "Radio";
    case FieldKind::PushButton: return "PushButton";
    case FieldKind::Combo: return "Combo";
    case FieldKind::List: return "List";
    case FieldKind::Signature: return "Signature";
    case FieldKind::Unknown: return "Unknown";
  }
  // Reached only by a value outside the enumerators. Leaving out a default case lets compilers
  // warn when a new kind is not handled above.
  return "Unknown";
}

std::pair<float, float> PageInfo::view_to_user(float x, float y) const {
  const float fx = x / std::fmax(width, 0.001f);
  const float fy = y / std::fmax(height, 0.001f);
  float u = fx, v = fy;
  switch (rotation) {
    case 90:
      u = fy;
      v = 1 - fx;
      break;
    case 180:
      u = 1 - fx;
      v = 1 - fy;
      break;
    case 270:
      u = 1 - fy;
      v = fx;
      break;
    default: break;
  }
  return {crop_box.x0 + u * (crop_box.x1 - crop_box.x0), crop_box.y1 - v * (crop_box.y1 - crop_box.y0)};
}

std::array<std::pair<double, double>, 4> PageInfo::view_rect_to_quad(float x0, float y0, float x1, float y1) const {
  std::array<std::pair<double, double>, 4> quad;
  // Upper left, upper right, lower left, lower right as seen in the view. The corners are mapped
  // one by one and not sorted again, so on a turned page the quad still follows the view's
  // directions.
  const std::pair<float, float> corners[4] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto [x, y] = view_to_user(corners[i].first, corners[i].second);
    quad[i] = {x, y};
  }
  return quad;
}

// The reverse of view_to_user, as fractions of the view and with a further rotation. In a crop box
// of 0, 0, 200, 100, left 50 and top 75 are both 0.25 unrotated; at 90 they become 0.75 across and
// 0.25 down.
std::pair<std::optional<float>, std::optional<float>> PageInfo::dest_fraction(std::optional<float> left,
                                                                              std::optional<float> top,
                                                                              std::uint16_t extra) const {
  const auto fraction = [](std::optional<float> value, float numerator_of, float span, bool from_top) {
    std::optional<float> out;
    if (!value) return out;
    const float q = (from_top ? numerator_of - *value : *value - numerator_of) / std::fmax(span, 0.001f);
    // A position outside the crop box is held at its nearest edge; a quotient that is not finite
    // counts as not given.
    if (std::isfinite(q)) out = std::clamp(q, 0.0f, 1.0f);
    return out;
  };
  const auto fx = fraction(left, crop_box.x0, crop_box.x1 - crop_box.x0, false);
  const auto fy = fraction(top, crop_box.y1, crop_box.y1 - crop_box.y0, true);
  const auto flip = [](std::optional<float> f) { return f ? std::optional<float>(1 - *f) : std::nullopt; };
  // The two rotations add up before wrapping: 270 and 180 make 450, handled as 90. A quarter turn
  // swaps the axes, so a missing top then leaves the horizontal fraction empty.
  switch ((std::uint32_t{extra} + rotation) % 360) {
    case 90: return {flip(fy), fx};
    case 180: return {flip(fx), flip(fy)};
    case 270: return {fy, flip(fx)};
    default: return {fx, fy};
  }
}

}  // namespace tavrel::inspect
