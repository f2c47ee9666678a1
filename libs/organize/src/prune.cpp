#include "organize/prune.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <tuple>
#include <vector>

#include "content/op.h"
#include "organize/pages.h"

namespace tavrel::organize::prune {
namespace {

// The dictionary of a dictionary or stream object, to change in place.
cos::Dict* dict_mut(cos::Object& object) {
  if (cos::Dict* dict = object.as_dict_mut()) return dict;
  if (cos::Stream* stream = object.as_stream_mut()) return &stream->dict;
  return nullptr;
}

// A Type 3 font without resources of its own draws its glyphs from those of
// the content that shows it, with names no scan of that content sees.
bool has_open_type3_font(const cos::Document& doc, const cos::Dict& resources) {
  const cos::Object* fonts = resources.get("Font");
  const cos::SharedObject resolved = fonts ? doc.resolve(*fonts) : nullptr;
  const cos::Dict* dict = resolved ? resolved->dict_of() : nullptr;
  if (!dict) return false;
  for (const auto& [name, value] : *dict) {
    const cos::SharedObject font = doc.resolve(value);
    const cos::Dict* font_dict = font ? font->dict_of() : nullptr;
    if (font_dict && font_dict->name("Subtype") == "Type3" && !font_dict->contains("Resources")) return true;
  }
  return false;
}

// The decoded bytes of a page's /Contents (the parts of an array each
// followed by a line feed); none when a stream does not decode.
std::optional<cos::Buffer> page_content(const cos::Document& doc, const cos::Dict& page) {
  cos::Buffer out;
  const cos::Object* contents = page.get("Contents");
  const cos::SharedObject resolved = contents ? doc.resolve(*contents) : nullptr;
  if (!resolved) return out;
  if (const cos::Stream* stream = resolved->as_stream()) {
    auto decoded = stream->decoded_within(kDecodeBound);
    if (!decoded) return std::nullopt;
    return std::move(*decoded);
  }
  if (const cos::Array* parts = resolved->as_array()) {
    for (const cos::Object& part : *parts) {
      const cos::SharedObject element = doc.resolve(part);
      const cos::Stream* stream = element ? element->as_stream() : nullptr;
      if (!stream) continue;
      auto decoded = stream->decoded_within(kDecodeBound);
      if (!decoded) return std::nullopt;
      out.insert(out.end(), decoded->begin(), decoded->end());
      out.push_back(0x0A);
    }
  }
  return out;
}

// The appearance streams of the page's annotations: every stream that /N,
// /R and /D of an /AP name, directly or as one of their states.
std::vector<cos::ObjRef> appearance_streams(const cos::Document& doc, const cos::Dict& page) {
  std::vector<cos::ObjRef> out;
  const cos::Object* annots = page.get("Annots");
  const cos::SharedObject list = annots ? doc.resolve(*annots) : nullptr;
  const cos::Array* array = list ? list->as_array() : nullptr;
  if (!array) return out;
  for (const cos::Object& element : *array) {
    const cos::SharedObject annotation = doc.resolve(element);
    const cos::Dict* dict = annotation ? annotation->dict_of() : nullptr;
    const cos::Object* ap = dict ? dict->get("AP") : nullptr;
    const cos::SharedObject ap_object = ap ? doc.resolve(*ap) : nullptr;
    const cos::Dict* ap_dict = ap_object ? ap_object->dict_of() : nullptr;
    if (!ap_dict) continue;
    for (std::string_view kind : {"N", "R", "D"}) {
      const cos::Object* value = ap_dict->get(kind);
      if (!value) continue;
      const auto ref = value->as_ref();
      const cos::SharedObject resolved = doc.resolve(*value);
      if (!resolved) continue;
      if (resolved->as_stream()) {
        if (ref) out.push_back(*ref);
      } else if (const cos::Dict* states = resolved->as_dict()) {
        for (const auto& [state, stream] : *states)
          if (auto state_ref = stream.as_ref()) out.push_back(*state_ref);
      }
    }
  }
  return out;
}

// Removes the unused names of the XObject dictionary at `key`; a key whose
// dictionary is not where the key says is passed over.
OrganizeResult<> remove_unused(cos::Document& doc, const XKey& key, const Names& names) {
  const cos::SharedObject object = doc.get(key.object);
  if (!object || !object->dict_of()) return {};
  cos::Object copy = *object;
  cos::Dict* dict = dict_mut(copy);
  cos::Dict* target = nullptr;
  if (key.place == 0) {
    target = dict;
  } else {
    cos::Dict* holder = dict;
    if (key.place == 2) {
      cos::Object* resources = holder->get_mut("Resources");
      holder = resources ? resources->as_dict_mut() : nullptr;
    }
    cos::Object* xobjects = holder ? holder->get_mut("XObject") : nullptr;
    target = xobjects ? xobjects->as_dict_mut() : nullptr;
  }
  if (!target || drop_unused(*target, names) == 0) return {};
  doc.set(key.object.num, key.object.gen, std::move(copy));
  return {};
}

}  // namespace

std::optional<std::pair<cos::Dict, XKey>> Pruner::xobjects(const cos::Dict& resources, XKey key) const {
  const cos::Object* value = resources.get("XObject");
  if (!value) return std::nullopt;
  if (auto ref = value->as_ref()) {
    const cos::SharedObject object = document_->get(*ref);
    const cos::Dict* dict = object ? object->dict_of() : nullptr;
    if (!dict) return std::nullopt;
    return std::pair{*dict, XKey{0, *ref}};
  }
  const cos::Dict* dict = value->dict_of();
  if (!dict) return std::nullopt;
  return std::pair{*dict, XKey{static_cast<std::uint8_t>(key.place + 1), key.object}};
}

void Pruner::distrust(const cos::Dict& resources, XKey key) {
  if (auto found = xobjects(resources, key)) distrusted.insert(found->second);
}

void Pruner::content(std::span<const std::uint8_t> bytes, const cos::Dict& resources, XKey key, std::uint8_t depth) {
  const auto found = xobjects(resources, key);
  if (!found) return;
  const auto& [xobjects, xkey] = *found;
  if (depth > kMaxFormDepth || has_open_type3_font(*document_, resources)) {
    distrusted.insert(xkey);
    return;
  }
  // Content read through that draws no XObject at all uses none of the
  // dictionary's: it is pruned to what other content draws.
  used.try_emplace(xkey);
  for (const content::Op& op : content::parse(bytes).ops) {
    if (op.operator_name != "Do" || op.operands.empty()) continue;
    const auto name = op.operands.front().as_name();
    if (!name) continue;
    used[xkey].emplace(*name);
    const cos::Object* value = xobjects.get(*name);
    const auto ref = value ? value->as_ref() : std::nullopt;
    if (!ref) continue;
    const cos::SharedObject object = document_->get(*ref);
    const cos::Stream* stream = object ? object->as_stream() : nullptr;
    if (stream && stream->dict.name("Subtype") == "Form")
      form(*ref, resources, key, static_cast<std::uint8_t>(depth + 1));
  }
}

void Pruner::form(cos::ObjRef ref, const cos::Dict& resources, XKey key, std::uint8_t depth) {
  // The names a form records depend only on the resources it meets and
  // its depth, so a form drawn many times is scanned once for each.
  if (!scanned_.insert(Visit{ref, key, depth}).second) return;
  const cos::SharedObject object = document_->get(ref);
  const cos::Stream* stream = object ? object->as_stream() : nullptr;
  if (!stream) return;

  const cos::Dict* own = &resources;
  XKey own_key = key;
  cos::SharedObject holder;
  if (const cos::Object* value = stream->dict.get("Resources")) {
    if (auto resources_ref = value->as_ref()) {
      holder = document_->get(*resources_ref);
      own = holder ? holder->dict_of() : nullptr;
      own_key = {0, *resources_ref};
    } else {
      own = value->dict_of();
      own_key = {1, ref};
    }
    if (!own) return;
  }
  if (auto decoded = stream->decoded_within(kDecodeBound))
    content(*decoded, *own, own_key, depth);
  else
    distrust(*own, own_key);
}

std::size_t drop_unused(cos::Dict& dictionary, const Names& used) {
  std::vector<std::string> unused;
  for (const auto& [key, value] : dictionary)
    if (!used.contains(key)) unused.push_back(key);
  for (const std::string& key : unused) dictionary.remove(key);
  return unused.size();
}

OrganizeResult<> prune_unused(cos::Document& document) {
  const auto pages = walk(document);
  if (!pages) return {};
  Pruner pruner(document);
  for (const PageEntry& entry : *pages) {
    // A page without usable resources draws nothing from a dictionary of
    // its own; its appearances may still draw from theirs.
    cos::Dict resources;
    XKey key{1, entry.ref};
    if (const cos::Object* value = entry.attributes.get("Resources")) {
      if (auto ref = value->as_ref()) {
        const cos::SharedObject object = document.get(*ref);
        if (const cos::Dict* dict = object ? object->dict_of() : nullptr) {
          resources = *dict;
          key = {0, *ref};
        }
      } else if (const cos::Dict* dict = value->as_dict()) {
        resources = *dict;
      }
    }
    const cos::SharedObject page = document.get(entry.ref);
    const cos::Dict* page_dict = page ? page->dict_of() : nullptr;
    if (!page_dict) continue;
    if (auto bytes = page_content(document, *page_dict)) {
      if (!bytes->empty()) pruner.content(*bytes, resources, key, 0);
    } else {
      pruner.distrust(resources, key);
    }
    // Appearances are forms that the page draws, with its resources.
    for (cos::ObjRef appearance : appearance_streams(document, *page_dict)) pruner.form(appearance, resources, key, 1);
  }

  std::vector<std::pair<XKey, const Names*>> removals;
  for (const auto& [key, names] : pruner.used)
    if (!pruner.distrusted.contains(key)) removals.emplace_back(key, &names);
  std::sort(removals.begin(), removals.end(), [](const auto& a, const auto& b) {
    return std::tie(a.first.object.num, a.first.object.gen, a.first.place) <
           std::tie(b.first.object.num, b.first.object.gen, b.first.place);
  });
  for (const auto& [key, names] : removals)
    if (auto removed = remove_unused(document, key, *names); !removed) return removed;
  return {};
}

}  // namespace tavrel::organize::prune
