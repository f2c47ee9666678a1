// Pruning the XObject dictionaries of a document down to the names that its
// pages draw, so that a few pages extracted from a file whose pages share
// one resources dictionary do not carry every image of it. Only /XObject
// dictionaries are pruned. The rule is conservative: a name stays when any
// scanned content draws it with Do, and a dictionary whose use cannot be
// established (undecodable content, forms nested too deep, a Type 3 font
// that may draw from it) is kept whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "cos/document.h"
#include "organize/error.h"

namespace tavrel::organize::prune {

// Content streams are decoded up to this size each.
inline constexpr std::uint64_t kDecodeBound = 1ull << 30;
// Forms are followed this deep (a page's own content is depth 0).
inline constexpr std::uint8_t kMaxFormDepth = 8;

// Where a dictionary lives. For an XObject dictionary: 0 the object itself,
// 1 the /XObject of the object (an indirect resources dictionary), 2 the
// /XObject of the object's own /Resources (a page or form). For a resources
// dictionary: 0 the object itself, 1 the /Resources of the object.
struct XKey {
  std::uint8_t place = 0;
  cos::ObjRef object;

  friend bool operator==(const XKey&, const XKey&) = default;
};
struct XKeyHash {
  std::size_t operator()(const XKey& key) const { return std::hash<cos::ObjRef>()(key.object) * 3 + key.place; }
};

using Names = std::set<std::string>;

class Pruner {
 public:
  explicit Pruner(const cos::Document& document) : document_(&document) {}

  // The XObject dictionary (a copy) of a resources dictionary with its key;
  // none without an /XObject that resolves to a dictionary.
  std::optional<std::pair<cos::Dict, XKey>> xobjects(const cos::Dict& resources, XKey key) const;
  // Records the names that the content and the forms it draws use, the
  // forms with `depth` + 1.
  void content(std::span<const std::uint8_t> bytes, const cos::Dict& resources, XKey key, std::uint8_t depth);
  // Marks the resources' XObject dictionary, if any, to be kept whole.
  void distrust(const cos::Dict& resources, XKey key);
  // Scans the form stream at `form` as drawn at `depth` by content whose
  // resources are `resources` (which a form without /Resources draws from).
  // A form is scanned once for each resources and depth it is met with.
  void form(cos::ObjRef form, const cos::Dict& resources, XKey key, std::uint8_t depth);

  std::unordered_map<XKey, Names, XKeyHash> used;
  std::unordered_set<XKey, XKeyHash> distrusted;

 private:
  struct Visit {
    cos::ObjRef form;
    XKey resources;
    std::uint8_t depth;
    friend bool operator==(const Visit&, const Visit&) = default;
  };
  struct VisitHash {
    std::size_t operator()(const Visit& v) const {
      return XKeyHash()(v.resources) * 31 + std::hash<cos::ObjRef>()(v.form) * 7 + v.depth;
    }
  };

  const cos::Document* document_;
  std::unordered_set<Visit, VisitHash> scanned_;
};

// Removes every entry whose key is not in `used`; the number removed.
std::size_t drop_unused(cos::Dict& dictionary, const Names& used);

// Scans every page's content and the appearance streams of its annotations
// and removes the XObject entries that nothing drew. Fails only when a
// dictionary found by the scan is no longer one when it is written.
OrganizeResult<> prune_unused(cos::Document& document);

}  // namespace tavrel::organize::prune
