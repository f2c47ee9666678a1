/*
 * Reads and writes entries of the document information dictionary that the trailer names. Reading
 * gives text or nothing, while writing changes an indirect dictionary in place and otherwise moves
 * the entries into a new object. Text passes through the general entry setter, which also does the
 * removal.
 */
#include "organize/info.h"

#include "platform/text.h"

namespace tavrel::organize {

// A missing dictionary, a missing key and a value that is no string all give nullopt, so a caller
// can't tell them apart.
std::optional<std::string> info(const cos::Document& doc, std::string_view key) {
  const cos::Object* entry = doc.trailer().get("Info");
  if (!entry) return std::nullopt;
  const cos::SharedObject dict_object = doc.resolve(*entry);
  const cos::Dict* dict = dict_object ? dict_object->dict_of() : nullptr;
  const cos::Object* value = dict ? dict->get(key) : nullptr;
  if (!value) return std::nullopt;
  const cos::SharedObject resolved = doc.resolve(*value);
  const cos::PdfString* text = resolved ? resolved->as_string() : nullptr;
  if (!text) return std::nullopt;
  return text->to_text();
}

OrganizeResult<> set_info(cos::Document& doc, std::string_view key, std::string_view text) {
  const std::string_view trimmed = platform::trim_white_space(text);
  // Blank text removes the key instead of storing an empty string.
  if (trimmed.empty()) return set_info_entry(doc, key, std::nullopt);
  return set_info_entry(doc, key, cos::Object(cos::PdfString::text(trimmed)));
}

// No value means removal.
OrganizeResult<> set_info_entry(cos::Document& doc, std::string_view key, std::optional<cos::Object> value) {
  const cos::Object* entry = doc.trailer().get("Info");
  const auto ref = entry ? entry->as_ref() : std::nullopt;
  const cos::SharedObject target = ref ? doc.get(*ref) : nullptr;
  const cos::Dict* in_place = target ? target->dict_of() : nullptr;
  if (in_place) {
    // Removing an absent key must not count as a change to the document.
    if (!value && !in_place->contains(key)) return {};
    auto changed = doc.update_dict(ref->num, ref->gen, [&](cos::Dict& dict) {
      if (value)
        dict.set(key, std::move(*value));
      else
        dict.remove(key);
    });
    if (!changed) return std::unexpected(OrganizeError::from_cos(changed.error()));
    return {};
  }

  // A direct dictionary keeps its other entries in the new object, for a
  // removal too; anything else is replaced by a new dictionary.
  const cos::Dict* direct = entry ? entry->as_dict() : nullptr;
  // Here too a removal without effect returns early, or it would create an Info dictionary for
  // nothing.
  if (!value && !(direct && direct->contains(key))) return {};
  cos::Dict dict = direct ? *direct : cos::Dict{};
  if (value)
    dict.set(key, std::move(*value));
  else
    dict.remove(key);
  const std::uint32_t number = doc.add(std::move(dict));
  // The trailer has to name the new object, or the entries would not be found again.
  doc.trailer_mut().set("Info", cos::Object(cos::ObjRef{number, 0}));
  return {};
}

}  // namespace tavrel::organize
