// The outline (bookmark tree) of a document: listed depth first a batch at
// a time, and edited through index paths. Every structural edit re-links the
// sibling and parent references of the lists it changed and recounts every
// /Count of the outline, whatever state the outline was in before.
//
// Index paths are 0-based positions, one per level from the top down: [2]
// is the third top-level bookmark, [2, 0] its first child. The empty path
// names the outline root: accepted where a parent is expected, refused where
// a bookmark is. Paths are valid for the outline as it is when they are
// listed; every edit can shift the paths of the items after it.
//
// Malformed outlines (cycles, shared items, items that are not dictionaries,
// /First or /Next that are not references) are read without error: every
// operation works on the part that can be reached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "cos/document.h"
#include "organize/error.h"

namespace tavrel::organize::outline {

using Path = std::vector<std::size_t>;

// A set of references, kept as bits for the object numbers of ordinary
// files (below 2^24, generation 0), so that walking a large outline costs no
// allocation per item.
class Visited {
 public:
  Visited() = default;
  Visited(std::initializer_list<cos::ObjRef> refs) {
    for (cos::ObjRef ref : refs) insert(ref);
  }
  // False when the reference was in the set already.
  bool insert(cos::ObjRef ref);
  bool contains(cos::ObjRef ref) const;
  std::size_t size() const { return size_; }

 private:
  static constexpr std::uint32_t kDense = 1u << 24;
  std::vector<std::uint64_t> bits_;
  std::unordered_set<cos::ObjRef> others_;
  std::size_t size_ = 0;
};

// One listed bookmark.
struct Bookmark {
  // The 0-based page its destination leads to, when it leads to one.
  std::optional<std::size_t> page;
  // Its length minus one is the nesting level.
  Path path;
  // Without NUL characters and white space at its ends.
  std::string title;
  cos::ObjRef item;
  // Its /Count is a positive integral number.
  bool open = false;

  friend bool operator==(const Bookmark&, const Bookmark&) = default;
};

// One batch of a listing.
struct Listing {
  // Where the following batch starts; none when this one reaches the end.
  std::optional<std::size_t> next;
  std::vector<Bookmark> bookmarks;
};

inline constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

// The catalog's /Outlines, when it is a reference (a direct dictionary
// counts as no outline).
std::optional<cos::ObjRef> outline_root(const cos::Document& doc);

// The items of the node's /First and /Next chain that are dictionaries, in
// order; each item reached goes into `visited`, and the chain ends at the
// first item already there.
std::vector<cos::ObjRef> children_of(const cos::Document& doc, cos::ObjRef node, Visited& visited);

class Resume;

// Skips `offset` bookmarks in depth-first order (each item before its
// children) and lists at most `limit`; children of an item at depth d (top
// level 0) are entered only when d is below `depth_limit`. `next` is offset
// + limit when at least one more bookmark follows. With `resume`, a batch
// that starts where the batch listed with it stopped goes on from there
// instead of walking again from the first bookmark. Never fails.
Listing list(const cos::Document& doc, std::size_t depth_limit, std::size_t offset, std::size_t limit,
             Resume* resume = nullptr);

// A batch of the listing the tools show: bookmarks at most 33 levels deep.
Listing bookmark_page(const cos::Document& doc, std::size_t offset, std::size_t limit, Resume* resume = nullptr);

namespace detail {
class Visit;
}

// Where a listing stopped. It belongs to the caller and stands for the
// document as it was when listed: after any change it must be dropped.
class Resume {
 private:
  friend Listing list(const cos::Document&, std::size_t, std::size_t, std::size_t, Resume*);
  std::shared_ptr<const detail::Visit> visit_;
  std::size_t offset_ = 0;
  std::size_t depth_limit_ = 0;
};

// The top-level bookmarks, all of them.
std::vector<Bookmark> top_level_bookmarks(const cos::Document& doc);

// An item counts as open when its /Count is an Integer of at least 1 or a
// finite Real with an integral value of at least 1.
bool is_open(const cos::Dict& item);

// --- Editing ---

class OutlineError {
 public:
  // In this order; the order is part of the interface.
  enum class Kind : std::uint8_t {
    NoBookmark,  // "there is no bookmark at {}", the path as given
    IntoItself,  // "a bookmark cannot be moved inside itself"
    EmptyTitle,  // "the title must not be empty"
    NoHeadings,  // "this document has no tagged headings to make bookmarks from"
    Organize,    // a page-organisation error, with its own text
    Cos,         // an object-layer error, with its own text
  };

  static OutlineError no_bookmark(Path path) {
    OutlineError e(Kind::NoBookmark);
    e.path_ = std::move(path);
    return e;
  }
  static OutlineError into_itself() { return OutlineError(Kind::IntoItself); }
  static OutlineError empty_title() { return OutlineError(Kind::EmptyTitle); }
  static OutlineError no_headings() { return OutlineError(Kind::NoHeadings); }
  static OutlineError organize(OrganizeError error) {
    OutlineError e(Kind::Organize);
    e.organize_.emplace(std::move(error));
    return e;
  }
  static OutlineError from_cos(cos::CosError error) {
    OutlineError e(Kind::Cos);
    e.cos_.emplace(std::move(error));
    return e;
  }

  Kind kind() const { return kind_; }
  // NoBookmark: the path.
  const Path& path() const { return path_; }
  const std::optional<OrganizeError>& organize_error() const { return organize_; }
  const std::optional<cos::CosError>& cos_error() const { return cos_; }

  // The path of NoBookmark is shown in list form, [1, 0] or [], each
  // position counted from `first` (1 for callers that number from 1).
  std::string display(std::size_t first = 0) const;

  bool operator==(const OutlineError&) const = default;

 private:
  explicit OutlineError(Kind kind) : kind_(kind) {}
  Kind kind_;
  Path path_;
  std::optional<OrganizeError> organize_;
  std::optional<cos::CosError> cos_;
};

template <class T = void>
using OutlineResult = std::expected<T, OutlineError>;

// One item of a bookmark tree to create.
struct OutlineEntry {
  std::string title;
  // The nesting level (a heading's level; any value).
  std::uint8_t level = 0;
  std::size_t page = 0;
  // The structure element the item stands for.
  std::optional<cos::ObjRef> element;
};

// Adds a bookmark titled `title` (stored as given; blank fails) that goes
// to `page`, at `position` (clamped) among the children of `parent`; the
// empty parent path creates the outline root when there is none. A parent
// that was closed or a leaf is opened. Returns the new bookmark's path.
OutlineResult<Path> add_bookmark(cos::Document& doc, const Path& parent, std::size_t position, std::string_view title,
                                 std::size_t page);

// Moves the bookmark with its subtree under `new_parent` at `position`
// (clamped, counted among the new parent's children without the moved
// one); its open state stays and no parent is opened. The new parent is
// found before anything changes, so a failed move changes nothing. Returns
// the bookmark's new path.
OutlineResult<Path> move_bookmark(cos::Document& doc, const Path& path, const Path& new_parent, std::size_t position);

// Takes the bookmark and its subtree out of the outline (their objects stay
// in the file, unreachable).
OutlineResult<> delete_bookmark(cos::Document& doc, const Path& path);

// Sets the title (stored as given; blank fails before the path is read).
OutlineResult<> rename_bookmark(cos::Document& doc, const Path& path, std::string_view title);

// Points the bookmark at `page` ([page /XYZ null null null]) and drops its
// action.
OutlineResult<> set_bookmark_page(cos::Document& doc, const Path& path, std::size_t page);

// Makes a new first top-level bookmark titled `title` holding the entries,
// nested by level: each entry goes under the most recent entry of a smaller
// level (or under the new bookmark). Every item with children is open.
// Returns [0].
OutlineResult<Path> add_bookmark_tree(cos::Document& doc, std::string_view title,
                                      const std::vector<OutlineEntry>& entries);

}  // namespace tavrel::organize::outline
