// What every change of an existing comment starts and ends with: its
// dictionary read, the lock tested, the kind asked, and the dictionary
// stored back under the annotation's own number.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "annot/error.h"
#include "annot/read.h"
#include "cos/document.h"
#include "platform/text.h"

namespace tavrel::annot {

// A copy of the annotation's dictionary (a stream's dictionary too), or the
// object layer's "not a dictionary".
inline AnnotResult<cos::Dict> dict_at(const cos::Document& doc, cos::ObjRef ref) {
  const cos::SharedObject object = doc.get(ref);
  const cos::Dict* dict = object ? object->dict_of() : nullptr;
  if (!dict) return std::unexpected(AnnotError::cos(cos::CosError::not_dictionary(ref)));
  return *dict;
}

// Stores the whole dictionary back under the annotation's own number (a
// stream keeps its data), without the spare room its entries grew: a key
// added to a dictionary read whole doubles its room, and comments are
// stored by the hundred thousand.
inline AnnotResult<> store(cos::Document& doc, cos::ObjRef ref, cos::Dict dict) {
  dict.entries_mut().shrink_to_fit();
  auto stored = doc.update_dict(ref.num, ref.gen, [&](cos::Dict& d) { d = std::move(dict); });
  if (!stored) return std::unexpected(AnnotError::cos(stored.error()));
  return {};
}

inline void remove_all(cos::Dict& d, std::string_view key) {
  while (d.remove(key)) {
  }
}

// The comment's reference and a copy of its dictionary, refused when locked.
inline AnnotResult<std::pair<cos::ObjRef, cos::Dict>> unlocked(cos::Document& doc, std::uint64_t page,
                                                               std::uint64_t index) {
  auto refs = annot_ref(doc, page, index);
  if (!refs) return std::unexpected(refs.error());
  auto dict = dict_at(doc, refs->second);
  if (!dict) return std::unexpected(dict.error());
  if (flags(doc, refs->second) & 128) return std::unexpected(AnnotError::message("the comment is locked"));
  return std::pair{refs->second, std::move(*dict)};
}

// The /Subtype name as text; empty when missing or not a name.
inline std::string subtype_text(const cos::Dict& dict) {
  const auto subtype = dict.name("Subtype");
  return subtype ? platform::utf8_lossy(*subtype) : std::string();
}

// The /W of a direct /BS dictionary, as it stands.
inline std::optional<double> border_style_width(const cos::Dict& dict) {
  const cos::Object* bs = dict.get("BS");
  const cos::Dict* style = bs ? bs->dict_of() : nullptr;
  const cos::Object* w = style ? style->get("W") : nullptr;
  return w ? w->as_f64() : std::nullopt;
}

inline bool is_kind(const cos::Dict& dict, std::string_view name) {
  const cos::Object* subtype = dict.get("Subtype");
  return subtype && subtype->is_name(name);
}

}  // namespace tavrel::annot
