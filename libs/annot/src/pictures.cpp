// The picture marks of Fill & Sign and the appearances drawn for display.
#include "annot/pictures.h"

#include <array>

#include "annot/appearance.h"
#include "annot/change.h"
#include "annot/dict.h"
#include "annot/read.h"
#include "model/page.h"

namespace tavrel::annot {
namespace {

// The entry at (page, index), followed to its object: PageMissing and
// NoComment by position only, so that a damaged entry reads as no picture.
AnnotResult<cos::SharedObject> entry_at(const cos::Document& doc, std::uint64_t page, std::uint64_t index) {
  // The position is checked in two steps, page first and then index, and only these two steps give
  // errors.
  auto pages = page_refs(doc);
  if (!pages) return std::unexpected(pages.error());
  if (page >= pages->size()) return std::unexpected(AnnotError::page_missing(page));
  // A page with no usable list comes back as an empty array, so there each index reads as
  // NoComment.
  const cos::Array list = annots(doc, (*pages)[page]);
  if (index >= list.size()) return std::unexpected(AnnotError::no_comment(index, page));
  // The object can be null when the entry leads nowhere, so callers test it before asking for its
  // dictionary.
  return follow(doc, list[index]).object;
}

// A missing key or a value that is not a name compares unequal, so damaged entries simply read as
// false.
bool is_name(const cos::Dict& dict, std::string_view key, std::string_view name) {
  const cos::Object* value = dict.get(key);
  return value && value->as_name() == name;
}

bool is_true(const cos::Object* value) { return value && value->as_bool() == true; }

}  // namespace

// Errors concern the position only. An entry that is not a stamp, has another /Name or lacks the
// picture flag gives an empty optional, and so does an /LVPicture that is not itself a reference.
AnnotResult<std::optional<cos::ObjRef>> signature_image(const cos::Document& doc, std::uint64_t page,
                                                        std::uint64_t index) {
  auto object = entry_at(doc, page, index);
  if (!object) return std::unexpected(object.error());
  const cos::Dict* dict = *object ? (*object)->dict_of() : nullptr;
  if (!dict || !is_name(*dict, "Subtype", "Stamp")) return std::nullopt;
  if (!is_name(*dict, "Name", "LVCustomSignature") && !is_name(*dict, "Name", "LVCustomInitials")) return std::nullopt;
  if (!is_true(dict->get("LVPictureImage"))) return std::nullopt;
  const cos::Object* picture = dict->get("LVPicture");
  if (!picture) return std::nullopt;
  return picture->as_ref();
}

// An entry that leads to no dictionary counts as unturned and gives 0, while a wrong page or index
// is still an error.
AnnotResult<int> picture_rotation(const cos::Document& doc, std::uint64_t page, std::uint64_t index) {
  auto object = entry_at(doc, page, index);
  if (!object) return std::unexpected(object.error());
  const cos::Dict* dict = *object ? (*object)->dict_of() : nullptr;
  return dict ? appearance::picture_turn(*dict).degrees : 0;
}

AnnotResult<> orient_image_stamp(cos::Document& doc, std::uint64_t page, std::uint64_t index, int degrees) {
  // Other angles, 0 included, succeed without touching the document, even when page or index is
  // out of range.
  if (degrees != 90 && degrees != 180 && degrees != 270) return {};
  auto found = annot_ref(doc, page, index);
  if (!found) return std::unexpected(found.error());
  const cos::Dict dict = annot_dict(doc, found->second.num);
  if (!is_name(dict, "Subtype", "Stamp") || !is_true(dict.get("LVPictureImage")))
    return std::unexpected(AnnotError::message("only an image stamp can be oriented"));
  const cos::Object* ap = dict.get("AP");
  const cos::SharedObject ap_object = ap ? doc.resolve(*ap) : nullptr;
  const cos::Dict* ap_dict = ap_object ? ap_object->dict_of() : nullptr;
  const cos::Object* normal = ap_dict ? ap_dict->get("N") : nullptr;
  // /N has to be a reference, because the turned stream is stored again under that number and
  // generation.
  const std::optional<cos::ObjRef> normal_ref = normal ? normal->as_ref() : std::nullopt;
  if (!normal_ref) return std::unexpected(AnnotError::message("the stamp has no normal appearance"));
  const cos::SharedObject stream_object = doc.get(*normal_ref);
  const cos::Stream* stream = stream_object ? stream_object->as_stream() : nullptr;
  if (!stream) return std::unexpected(AnnotError::message("the stamp's normal appearance is not a stream"));
  // The fetched stream is read-only, so a copy is changed and stored. /Matrix is replaced, not
  // multiplied: 90 applied twice still gives quarter_turn(1), and 270 gives quarter_turn(3).
  cos::Stream turned = *stream;
  turned.dict.set("Matrix", num_array(appearance::quarter_turn(degrees / 90)));
  doc.set(normal_ref->num, normal_ref->gen, cos::Object(std::move(turned)));
  return {};
}

// The source document is left as it is. An empty result means that there was nothing to draw and
// the caller can go on using the source.
std::optional<cos::Document> with_missing_appearances(const cos::Document& doc) {
  // Only the pages with an /Annots entry are read in full: a million plain
  // pages are then neither read again nor kept.
  const model::PageRefs pages = model::page_refs_with(doc, "Annots");
  std::optional<cos::Document> copy;
  for (const std::size_t p : pages.with_key) {
    for (const cos::Object& entry : annots(doc, pages.refs[p])) {
      // A direct dictionary is passed over, since set_appearance addresses the annotation by its
      // reference.
      const std::optional<cos::ObjRef> ref = entry.as_ref();
      if (!ref) continue;
      const cos::SharedObject object = doc.get(*ref);
      const cos::Dict* dict = object ? object->dict_of() : nullptr;
      if (!dict) continue;
      const cos::Object* subtype = dict->get("Subtype");
      const std::optional<std::string_view> kind = subtype ? subtype->as_name() : std::nullopt;
      if (!kind || *kind == "Link" || *kind == "Popup" || *kind == "Widget") continue;
      const cos::Object* ap = dict->get("AP");
      const cos::SharedObject ap_object = ap ? doc.resolve(*ap) : nullptr;
      const cos::Dict* ap_dict = ap_object ? ap_object->dict_of() : nullptr;
      // The presence of /N is enough here; what it holds is not examined.
      if (ap_dict && ap_dict->get("N")) continue;
      // This trial build on the source decides whether a clone is worth making at all.
      if (!appearance::build(*dict)) continue;
      // The clone is made once, at the first annotation that needs it. The walk keeps reading the
      // source, and its references are used unchanged in the clone.
      if (!copy) copy.emplace(doc.clone());
      // A comment whose appearance can't be stored stays undrawn; the walk
      // goes on with the others.
      (void)set_appearance(*copy, *ref);
    }
  }
  return copy;
}

}  // namespace tavrel::annot
