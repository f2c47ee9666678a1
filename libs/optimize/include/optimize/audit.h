// The space audit: how many bytes of a document each kind of content takes,
// in sixteen fixed categories. Every object reached from the catalog's and
// the pages' entries belongs to the first category that reaches it; what
// nothing claims is overhead.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cos/document.h"

namespace tavrel::optimize {

enum class SpaceCategory : std::uint8_t {
  Images,
  ContentStreams,
  Fonts,
  XObjectForms,
  StructureInfo,
  Bookmarks,
  Thumbnails,
  Comments,
  Forms,
  NamedDestinations,
  ColorSpaces,
  Shadings,
  Patterns,
  ExtGStates,
  EmbeddedFiles,
  DocumentOverhead,
};
inline constexpr std::size_t kSpaceCategories = 16;

// "Images", "Content Streams", ... in code order.
std::string_view label(SpaceCategory category);

struct SpaceUse {
  SpaceCategory category = SpaceCategory::DocumentOverhead;
  std::uint64_t bytes = 0;
  // Of the larger of the file size and the claimed sum.
  double percent = 0;

  friend bool operator==(const SpaceUse&, const SpaceUse&) = default;
};

namespace audit {

// The bytes an object is counted with beyond its PDF syntax: its header,
// "endobj" and cross-reference entry.
inline constexpr std::uint64_t kObjectFrame = 40;

class Audit {
 public:
  explicit Audit(const cos::Document& doc) : doc_(doc) {}

  // Claims every object the value reaches that no category holds yet;
  // never climbs to parents (/Parent, /P) nor into pages.
  void claim(const cos::Object& value, SpaceCategory category);
  // The objects of a resource dictionary, by kind; form XObjects with their
  // own resources.
  void resources(const cos::Dict& resources);
  // The dictionary the value resolves to (a stream's included); empty for
  // a missing value or any other object.
  cos::Dict resolve_dict(const cos::Object* value) const;

  const std::unordered_map<std::uint32_t, SpaceCategory>& claims() const { return claims_; }

 private:
  const cos::Document& doc_;
  std::unordered_map<std::uint32_t, SpaceCategory> claims_;
};

// The claims of a document's catalog and pages, in the audit's order.
Audit claim_all(const cos::Document& doc);
// Exactly 16 rows in category order. Never fails.
std::vector<SpaceUse> audit_space(const cos::Document& doc, std::uint64_t file_size);

}  // namespace audit
}  // namespace tavrel::optimize
