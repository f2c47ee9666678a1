/*
 * Reads the page boxes of a document and writes one box on chosen pages. Reading walks the page
 * tree and gives each page five rectangles, the missing ones filled in from the others. Writing
 * works out and checks the new rectangle of every listed page against those sets before it touches
 * the document, so a bad index or rectangle changes nothing. Once a media or crop box is written,
 * values on the tree's intermediate nodes that no page depends on any more are removed.
 */
#include "organize/boxes.h"

#include <cmath>

#include <fmt/format.h>

#include "organize/pages.h"

namespace tavrel::organize::boxes {
namespace {

constexpr Rect kLetter{0, 0, 612, 792};

// The overlap of both rectangles. Without an overlap the result is inverted: an x0 of 700 against
// a media box ending at 612 gives a width of -88, which the size check in set_page_box turns down.
Rect clipped(const Rect& box, const Rect& media) {
  return {std::max(box.x0, media.x0), std::max(box.y0, media.y0), std::min(box.x1, media.x1),
          std::min(box.y1, media.y1)};
}

cos::Object array_of(const Rect& r) {
  return cos::Object(
      cos::Array{cos::Object::real(r.x0), cos::Object::real(r.y0), cos::Object::real(r.x1), cos::Object::real(r.y1)});
}

// The page's own value of a key, else the inherited one.
const cos::Object* own_or_inherited(const cos::Dict& own, const PageEntry& entry, std::string_view key) {
  const cos::Object* value = own.get(key);
  return value ? value : entry.attributes.get(key);
}

// The order matters: crop is cut to media and falls back to it, and the other three fall back to
// crop. With a media box of 0 0 612 792, a crop box of 10 10 700 700 becomes 10 10 612 700, and a
// page without a TrimBox gets that same rectangle as its trim box.
BoxSet boxes_of(const cos::Document& doc, const PageEntry& entry) {
  const cos::SharedObject object = doc.get(entry.ref);
  const cos::Dict* dict = object ? object->dict_of() : nullptr;
  const cos::Dict own = dict ? *dict : cos::Dict();
  BoxSet set;
  set.media = rect_of(own_or_inherited(own, entry, "MediaBox"), doc).value_or(kLetter);
  const auto crop = rect_of(own_or_inherited(own, entry, "CropBox"), doc);
  set.crop = crop ? clipped(*crop, set.media) : set.media;
  // Looked up on the page alone, because PDF lets only MediaBox and CropBox be inherited.
  auto other = [&](std::string_view key) {
    const auto box = rect_of(own.get(key), doc);
    return box ? clipped(*box, set.media) : set.crop;
  };
  set.bleed = other("BleedBox");
  set.trim = other("TrimBox");
  set.art = other("ArtBox");
  return set;
}

// Once every page holds its own value of an inherited box, a value left on
// the tree's intermediate nodes applies to no page: readers that honour it
// over a page's own (or a later page moved in) would see a box nobody set.
OrganizeResult<> drop_unused_inherited(cos::Document& doc, std::string_view key) {
  bool every_page_own = true;
  // Nodes are only collected during the walk and changed after it, so the tree isn't modified
  // while it is being traversed.
  std::vector<cos::ObjRef> holders;
  const bool walked = model::walk_pages(
      doc, [&](cos::ObjRef, const cos::Dict& page, const cos::Dict&) { every_page_own &= page.contains(key); },
      [&](cos::ObjRef ref, const cos::Array&) {
        const cos::SharedObject node = doc.get(ref);
        const cos::Dict* dict = node ? node->dict_of() : nullptr;
        if (dict && dict->contains(key)) holders.push_back(ref);
      });
  // A single page without its own value may still rely on an inherited one, so then every node
  // keeps its value.
  if (!walked || !every_page_own) return {};
  for (const cos::ObjRef& ref : holders) {
    auto changed = doc.update_dict(ref.num, ref.gen, [&](cos::Dict& node) { node.remove(key); });
    if (!changed) return std::unexpected(OrganizeError::from_cos(changed.error()));
  }
  return {};
}

}  // namespace

std::string_view PageBox::key() const {
  switch (value_) {
    case MediaBox: return "MediaBox";
    case CropBox: return "CropBox";
    case BleedBox: return "BleedBox";
    case TrimBox: return "TrimBox";
    case ArtBox: return "ArtBox";
  }
  return "CropBox";
}

// Case is folded for ASCII letters only and the "box" ending is optional: "TrimBox", "TRIMBOX" and
// "trim" all give TrimBox.
std::optional<PageBox> PageBox::from_name(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  std::string_view rest = lower;
  while (rest.ends_with("box")) rest.remove_suffix(3);
  if (rest == "media") return MediaBox;
  if (rest == "crop") return CropBox;
  if (rest == "bleed") return BleedBox;
  if (rest == "trim") return TrimBox;
  if (rest == "art") return ArtBox;
  return std::nullopt;
}

OrganizeResult<std::vector<BoxSet>> page_boxes(const cos::Document& doc) {
  auto list = walk(doc);
  if (!list) return std::unexpected(list.error());
  std::vector<BoxSet> out;
  out.reserve(list->size());
  for (const PageEntry& entry : *list) out.push_back(boxes_of(doc, entry));
  return out;
}

OrganizeResult<> set_page_box(cos::Document& doc, std::span<const std::size_t> pages, PageBox kind,
                              const BoxSetting& setting) {
  auto list = walk(doc);
  if (!list) return std::unexpected(list.error());
  if (auto checked = check_indices(pages, list->size()); !checked) return checked;
  std::vector<BoxSet> boxes;
  boxes.reserve(list->size());
  for (const PageEntry& entry : *list) boxes.push_back(boxes_of(doc, entry));
  const bool removing = std::holds_alternative<BoxSetting::Remove>(setting.value);
  if (kind == PageBox::MediaBox && removing)
    return std::unexpected(OrganizeError::bad_box("the media box can't be removed"));

  // What to write on each listed page: a rectangle, or removal.
  struct Change {
    std::size_t page;
    std::optional<Rect> rect;
    bool inherited = false;
  };
  // All changes are gathered before the first write. Each is derived from the boxes read above, so
  // a page given twice doesn't have its margins taken off twice.
  std::vector<Change> changes;
  changes.reserve(pages.size());
  for (std::size_t page : pages) {
    const Rect& media = boxes[page].media;
    Change change{page, std::nullopt, false};
    if (const auto* r = std::get_if<BoxSetting::Rect>(&setting.value)) {
      // Tested before min and max, which give no meaningful order for NaN.
      if (!std::isfinite(r->x0) || !std::isfinite(r->y0) || !std::isfinite(r->x1) || !std::isfinite(r->y1))
        return std::unexpected(OrganizeError::bad_box("the rectangle is not a number"));
      // Opposite corners may come in either order: 500 700 100 50 becomes 100 50 500 700. Only a
      // new media box may reach beyond the present one.
      Rect ordered{std::min(r->x0, r->x1), std::min(r->y0, r->y1), std::max(r->x0, r->x1), std::max(r->y0, r->y1)};
      change.rect = kind == PageBox::MediaBox ? ordered : clipped(ordered, media);
    } else if (const auto* m = std::get_if<BoxSetting::Margins>(&setting.value)) {
      for (double v : {m->left, m->bottom, m->right, m->top})
        if (!std::isfinite(v) || v < 0) return std::unexpected(OrganizeError::bad_box("margins must be zero or more"));
      // Margins count from the media box, not from the present value of the box being set: 36 on
      // each side of 612 by 792 gives 36 36 576 756.
      change.rect = Rect{media.x0 + m->left, media.y0 + m->bottom, media.x1 - m->right, media.y1 - m->top};
    }
    // This also catches inverted rectangles: left and right margins of 400 on a width of 612 give
    // x from 400 to 212.
    if (change.rect && (change.rect->x1 - change.rect->x0 < 1 || change.rect->y1 - change.rect->y0 < 1))
      return std::unexpected(OrganizeError::bad_box(fmt::format("page {} would be smaller than a point", page + 1)));
    change.inherited = (*list)[page].attributes.contains(kind.key());
    changes.push_back(change);
  }

  for (const Change& change : changes) {
    const PageEntry& entry = (*list)[change.page];
    const Rect& media = boxes[change.page].media;
    auto changed = doc.update_dict(entry.ref.num, entry.ref.gen, [&](cos::Dict& page) {
      if (change.rect)
        page.set(kind.key(), array_of(*change.rect));
      else if (change.inherited)
        page.set(kind.key(), array_of(media));
      else
        page.remove(kind.key());
    });
    if (!changed) return std::unexpected(OrganizeError::from_cos(changed.error()));
  }
  if (kind == PageBox::MediaBox || kind == PageBox::CropBox) return drop_unused_inherited(doc, kind.key());
  return {};
}

}  // namespace tavrel::organize::boxes
