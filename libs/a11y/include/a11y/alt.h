// Figures of a tagged document: listing them with their page, alternate
// text and drawn area, setting or clearing their alternate text, and turning
// one into decoration (its content an artifact, the element out of the
// tree); and the content bytes of a page as the accessibility tools read
// them.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/budget.h"
#include "cos/document.h"
#include "cos/error.h"

namespace tavrel::a11y::alt {

// The page's /Contents decoded: one stream's data, or the streams of an
// array joined, each followed by a newline (a stream that cannot be decoded
// gives the newline alone, anything else nothing). Empty when absent or
// undecodable. All of it together decodes within `budget`; `unreadable`,
// when given, is set when some content stream could not be decoded.
cos::Buffer page_content(const cos::Document& doc, const cos::Dict& page, tavrel::content::PageBudget& budget,
                         bool* unreadable = nullptr);
// Within a page budget of its own.
cos::Buffer page_content(const cos::Document& doc, const cos::Dict& page);

class AltError {
 public:
  // In this order.
  enum class Kind : std::uint8_t { NoTags, NotFigure, Cos, Unreadable };

  static AltError no_tags() { return AltError(Kind::NoTags, 0, std::nullopt); }
  static AltError not_figure(std::uint32_t num) { return AltError(Kind::NotFigure, num, std::nullopt); }
  static AltError cos(cos::CosError error) { return AltError(Kind::Cos, 0, std::move(error)); }
  // The page (counted from 1) has content that cannot be decoded.
  static AltError unreadable(std::uint64_t page) { return AltError(Kind::Unreadable, page, std::nullopt); }

  Kind kind() const { return kind_; }
  // "the document has no tags", "object {n} is not a figure", the object
  // layer's text, or "page {n} has content that can't be read".
  std::string display() const;

  bool operator==(const AltError&) const = default;

 private:
  AltError(Kind kind, std::uint64_t number, std::optional<cos::CosError> error)
      : kind_(kind), number_(number), error_(std::move(error)) {}
  Kind kind_;
  std::uint64_t number_;
  std::optional<cos::CosError> error_;
};

template <class T = void>
using AltResult = std::expected<T, AltError>;

// One figure: its element, page index, /Alt as text and the bounds of what
// its marked content draws on the page (x0, y0, x1, y1 in default user
// space).
struct Figure {
  cos::ObjRef element;
  std::optional<std::uint32_t> page;
  std::optional<std::string> alt;
  std::optional<std::array<double, 4>> rect;

  friend bool operator==(const Figure&, const Figure&) = default;
};

// A structure element reached through a reference: its dictionary and the
// page it is on (its own /Pg, else the nearest ancestor's).
struct Element {
  cos::ObjRef ref;
  cos::Dict dict;
  std::optional<cos::ObjRef> page;
};

// Elements recorded by one listing at most.
inline constexpr std::size_t kMaxElements = 1'000'000;

// The structure tree root's dictionary; none when any link is missing.
std::optional<cos::Dict> tree_root(const cos::Document& doc);
// What a walk of the tree met besides the elements it told.
struct ListingNotes {
  // Elements written directly into their parent: they have no object to
  // name, so they are walked into but not told.
  std::uint64_t direct = 0;
  // More than kMaxElements were met; the rest were not walked.
  bool stopped = false;
  friend bool operator==(const ListingNotes&, const ListingNotes&) = default;
};

// An element as the walk meets it; `dict` lives until the visitor returns.
struct ElementView {
  cos::ObjRef ref;
  const cos::Dict& dict;
  std::optional<cos::ObjRef> page;
};
// Tells every element in tree order (a parent before its kids), each object
// once, without keeping what it reads. An element stored in the file with a
// long /K (64 KiB of text or more) whose dictionary without it `reads_kids`
// (when given) turns down is told without its /K, whose items are then read
// from the file one at a time: a /K of millions of marked-content numbers is
// never held.
void for_each_element(const cos::Document& doc, const std::function<void(const ElementView&)>& visit,
                      ListingNotes* notes = nullptr, const std::function<bool(const cos::Dict&)>& reads_kids = {});
// Every element in tree order (a parent before its kids), each object once.
std::vector<Element> elements(const cos::Document& doc);
// The standard type behind a structure type, through the role map.
std::string standard(const cos::Document& doc, const cos::Dict& role_map, std::string_view type);
// The root's /RoleMap (resolved, a stream's dictionary for a stream); empty
// when it is missing or no dictionary.
cos::Dict role_map(const cos::Document& doc, const cos::Dict& root);
// The element's marked-content identifiers in /K order, repeats kept.
std::vector<std::int64_t> mcids(const cos::Dict& element);

// The figures in tree order; empty without a tag tree. `notes`, when given,
// tells what the walk could not list.
std::vector<Figure> figures(const cos::Document& doc, ListingNotes* notes = nullptr);
// The element `num` when it is a Figure (through the role map).
AltResult<cos::Dict> check_figure(const cos::Document& doc, std::uint32_t num);
// Sets the figure's /Alt to the trimmed text, or removes it when there is
// none or it is blank.
AltResult<> set_alt(cos::Document& doc, cos::ObjRef element, std::optional<std::string_view> text);
// The figure's marked content on its page becomes an Artifact section (in
// one new content stream), the parent tree forgets it, and it leaves its
// parent's /K. A page with a content stream that cannot be decoded is left
// alone and the call fails before changing anything.
AltResult<> mark_decorative(cos::Document& doc, cos::ObjRef element);
// The parent-tree entries under `key` that refer to `element` become null.
AltResult<> clear_parent_tree(cos::Document& doc, std::int64_t key, cos::ObjRef element);

}  // namespace tavrel::a11y::alt
