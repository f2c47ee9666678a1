// Putting one imported comment on its page: namesakes replaced, a fresh
// appearance built.
#include <algorithm>

#include "annot/change.h"
#include "kinds.h"
#include "xfdf/import.h"

namespace tavrel::xfdf {
namespace {

constexpr std::int64_t kLockedFlag = 128;

// The /NM string's text; none for other types.
std::optional<std::string> string_name(const cos::Document& doc, const cos::Dict& dict) {
  const cos::Object* nm = dict.get("NM");
  if (nm == nullptr) return std::nullopt;
  const cos::SharedObject value = doc.resolve(*nm);
  if (const cos::PdfString* s = value->as_string()) return s->to_text();
  return std::nullopt;
}

}  // namespace

DataResult<std::optional<cos::ObjRef>> place(cos::Document& doc, cos::ObjRef page, cos::Dict annot) {
  const std::optional<std::string> own = [&]() -> std::optional<std::string> {
    if (const cos::Object* nm = annot.get("NM"))
      if (const cos::PdfString* s = nm->as_string()) return s->to_text();
    return std::nullopt;
  }();

  cos::Array list;
  {
    const cos::SharedObject object = doc.get(page.num);
    if (const cos::Dict* dict = object->dict_of())
      if (const cos::Object* annots = dict->get("Annots")) {
        const cos::SharedObject value = doc.resolve(*annots);
        if (const cos::Array* array = value->as_array()) list = *array;
      }
  }

  if (own) {
    // Only comments of the kinds that travel are replaced, and a locked one
    // keeps its place: the newcomer then stays out.
    std::vector<cos::ObjRef> replaced;
    std::vector<bool> drop(list.size(), false);
    for (std::size_t i = 0; i < list.size(); ++i) {
      const auto ref = list[i].as_ref();
      if (!ref) continue;
      const cos::SharedObject object = doc.get(ref->num);
      const cos::Dict* dict = object->dict_of();
      if (dict == nullptr || string_name(doc, *dict) != own) continue;
      const auto subtype = dict->name("Subtype");
      if (!subtype || !kind_of_subtype(*subtype)) continue;
      std::int64_t flags = 0;
      if (const cos::Object* f = dict->get("F")) {
        const cos::SharedObject value = doc.resolve(*f);
        flags = value->as_int().value_or(0);
      }
      if ((flags & kLockedFlag) != 0) return std::optional<cos::ObjRef>();
      drop[i] = true;
      replaced.push_back(*ref);
    }
    if (!replaced.empty()) {
      for (std::size_t i = 0; i < list.size(); ++i) {
        const auto ref = list[i].as_ref();
        if (!ref || drop[i]) continue;
        const cos::SharedObject object = doc.get(ref->num);
        const cos::Dict* dict = object->dict_of();
        if (dict == nullptr || dict->name("Subtype") != "Popup") continue;
        const auto parent = dict->reference("Parent");
        if (parent && std::ranges::find(replaced, *parent) != replaced.end()) drop[i] = true;
      }
      cos::Array kept;
      kept.reserve(list.size());
      for (std::size_t i = 0; i < list.size(); ++i)
        if (!drop[i]) kept.push_back(std::move(list[i]));
      list = std::move(kept);
    }
  }

  const cos::ObjRef added{doc.add(std::move(annot)), 0};
  // A comment that cannot be drawn is placed without an appearance.
  (void)annot::set_appearance(doc, added);
  list.emplace_back(added);
  auto stored =
      doc.update_dict(page.num, page.gen, [&](cos::Dict& dict) { dict.set("Annots", cos::Object(std::move(list))); });
  if (!stored) return std::unexpected(DataError::cos(cos::CosError::not_dictionary(page)));
  return std::optional(added);
}

}  // namespace tavrel::xfdf
