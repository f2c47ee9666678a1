// Pruning a page's tagged structure after redaction: the marked content of
// the page before and after is compared by marked-content identifier, and
// the structure elements that referred to changed content lose their
// alternate descriptions (/Alt, /ActualText, /E) and the kids whose content
// is gone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "cos/document.h"
#include "redact/error.h"

namespace tavrel::redact::tags {

// The marked content of one content, by MCID: the operators inside each
// MCID's sequences (serialised by the content writer, marked-content
// operators left out) and whether one of them paints. An operator inside
// nested sequences belongs to every enclosing MCID; each is serialised once
// and the records keep ranges of one buffer, so deep nesting costs no
// copies.
class McidMap {
 public:
  bool contains(std::int64_t mcid) const { return records_.contains(mcid); }
  std::size_t size() const { return records_.size(); }
  // The record's bytes, in content order (empty for an unknown MCID).
  std::string bytes(std::int64_t mcid) const;
  bool paints(std::int64_t mcid) const;
  // Whether both maps hold the MCID with the same bytes.
  bool same(std::int64_t mcid, const McidMap& other) const;
  std::vector<std::int64_t> mcids() const;

 private:
  friend McidMap by_mcid(std::span<const std::uint8_t> content);
  struct Span {
    std::size_t start = 0, end = 0;              // in buffer_
    std::size_t paint_start = 0, paint_end = 0;  // painting operators before
  };
  std::string buffer_;
  std::unordered_map<std::int64_t, std::vector<Span>> records_;
};

McidMap by_mcid(std::span<const std::uint8_t> content);

// The MCID on `page` that one kid of a structure element refers to: an
// integer kid on the element's page, or a marked-content reference
// (/Type /MCR) on its /Pg or the element's page. A reference naming a
// stream (/Stm) marks content of that stream, not of the page, and has none.
std::optional<std::int64_t> mcid_of(const cos::Object& kid, std::optional<cos::ObjRef> element_page, cos::ObjRef page);

inline constexpr std::size_t kMaxElements = 2'000'000;

// The pruning step for the page `page` (zero-based `index`) after its new
// content was stored: `before` holds its content streams as they were, and
// `redacted` the form and image objects the page now paints through copies
// or no longer paints, whose marked-content and object references lose the
// alternate descriptions too. Visits at most `max_elements` structure
// elements. Gives the number of elements rewritten; the errors of
// page_streams, or Cos when an element stopped being a dictionary.
RedactResult<std::uint64_t> prune_page(cos::Document& doc, cos::ObjRef page, std::size_t index,
                                       std::span<const cos::Buffer> before, std::span<const cos::ObjRef> redacted,
                                       std::size_t max_elements = kMaxElements);

// The pruning step after annotations, widgets or fields were removed from
// the pages (`removed`): every element with an object reference to one of
// them, written into its /K or stored as an object of its own, loses that
// kid and its alternate descriptions, which would otherwise keep the
// removed object (and what it said) reachable. Gives the number of
// elements rewritten; Cos when an element stopped being a dictionary.
RedactResult<std::uint64_t> prune_removed(cos::Document& doc, std::span<const cos::ObjRef> removed,
                                          std::size_t max_elements = kMaxElements);

}  // namespace tavrel::redact::tags
