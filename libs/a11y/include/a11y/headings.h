// The tagged headings of a document (H and H1 to H6 after role mapping) in
// reading order, each with a title, its page, its element and a level: what
// a bookmark tree is made from. The title is the heading's ActualText, else
// the text its marked content shows (read through the fonts' Unicode
// mapping), else its Alt, else its T.
//
// The tree comes from the file and may be anything: each indirect object is
// followed once, the recursion stops 256 levels down, and the whole listing
// takes at most kMaxSteps steps and makes at most kMaxHeadings headings.
// Nothing fails; what cannot be read is left out.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "a11y/structure.h"
#include "cos/document.h"
#include "model/page.h"

namespace tavrel::fonts::pdf {
class Metrics;
}

namespace tavrel::a11y::headings {

// Walk levels below the root at most.
inline constexpr std::uint32_t kMaxDepth = 256;
// Steps of one listing (the heading walk and the mark collection together).
inline constexpr std::uint64_t kMaxSteps = 1'000'000;
// Headings of one listing at most.
inline constexpr std::size_t kMaxHeadings = 10'000;
// Characters of a title.
inline constexpr std::size_t kMaxTitle = 256;
// A marked section's text stops growing once it is longer than this (bytes),
// and a title gathers pieces only while they add up to no more.
inline constexpr std::size_t kMaxMarkedText = 1023;

struct Heading {
  // 1 to kMaxTitle characters, single-spaced, no space at either end.
  std::string title;
  // Index in the document's page list.
  std::uint32_t page = 0;
  // None when the element is a direct dictionary.
  std::optional<cos::ObjRef> element;
  // 1 to 6 for H1 to H6; for H, the number of enclosing Art, Part and Sect
  // elements, at least 1.
  std::uint8_t level = 1;

  friend bool operator==(const Heading&, const Heading&) = default;
};

// One marked-content reference of a heading and the nearest /Pg above it.
struct ContentMark {
  std::optional<cos::ObjRef> page;
  std::int64_t mcid = 0;
};

// The headings in document order; empty without a tag tree.
std::vector<Heading> headings(const cos::Document& doc);

// The first `key` entry of `dict`, resolved: a copy of it when it is a
// dictionary (a stream's dictionary for a stream), else empty.
cos::Dict sub(const cos::Document& doc, const cos::Dict& dict, std::string_view key);

// The state of one listing.
class Walker {
 public:
  explicit Walker(const cos::Document& doc);
  ~Walker();

  std::vector<Heading> run();

  // One value of the tree: an element, a reference or an array of kids.
  void walk(const cos::Object& value, std::optional<cos::ObjRef> page, std::uint8_t sections, std::uint32_t depth);
  // The marked-content references under a value, in order.
  void marks(const cos::Object& value, std::optional<cos::ObjRef> page, std::uint32_t depth,
             std::vector<ContentMark>& out);
  // The heading of one element, when it has a usable page and a title.
  void heading(std::optional<cos::ObjRef> element, const cos::Dict& entries, std::optional<cos::ObjRef> page,
               std::uint8_t level, std::uint32_t depth);

  // The element a value stands for: a direct dictionary or one reached
  // through a reference, when it has /S. `held` keeps the dictionary alive.
  struct ElementOf {
    std::optional<cos::ObjRef> ref;
    const cos::Dict* dict = nullptr;
  };
  std::optional<ElementOf> element_of(const cos::Object& value, cos::SharedObject& held) const;

 private:
  // One step more; false once a bound is reached.
  bool step(std::uint32_t depth);
  // The marked-content texts of a page, by identifier; read on first use.
  const std::map<std::int64_t, std::string>& texts(std::uint32_t page);
  std::map<std::int64_t, std::string> read_texts(std::uint32_t page);
  std::optional<std::string> title(const cos::Dict& entries, const std::vector<ContentMark>& marks, std::uint32_t page);

  const cos::Document& doc_;
  structure::RoleMap roles_;
  std::vector<model::Page> page_list_;
  std::unordered_map<cos::ObjRef, std::uint32_t> page_index_;
  std::unordered_set<cos::ObjRef> visited_;
  std::unordered_map<std::uint32_t, std::map<std::int64_t, std::string>> texts_;
  // Fonts read once a listing, by their object; pages mostly share them.
  std::unordered_map<cos::ObjRef, std::shared_ptr<const fonts::pdf::Metrics>> fonts_;
  std::uint64_t calls_ = 0;
  std::vector<Heading> headings_;
};

}  // namespace tavrel::a11y::headings
