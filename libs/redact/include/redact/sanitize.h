// Hidden information: nine kinds of it counted in a document (the scan),
// and removed by kind or all at once (sanitising). Hidden text and the
// content of hidden layers are cut out of the pages by the content
// interpreter (the content pass); fields are flattened so that their values
// stay; the rest are entries of the catalog, the pages, the annotations and
// the trailer. A removal asks the next save for a full rewrite, which keeps
// only what is still reachable.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "cos/document.h"
#include "redact/error.h"

namespace tavrel::redact::sanitize {

// One kind of hidden information; its number orders every list of kinds.
class Hidden {
 public:
  // In this order; the order is part of the interface.
  enum class Kind : std::uint8_t {
    Metadata,
    Attachments,
    Comments,
    FormFields,
    HiddenText,
    HiddenLayers,
    Bookmarks,
    LinksActionsScripts,
    PrivateData,
  };
  static constexpr std::size_t kCount = 9;

  constexpr Hidden(Kind kind) : kind_(kind) {}  // NOLINT: a kind is a Hidden

  // The kind of that id ("metadata", "form-fields", ...), exactly; none for
  // any other text.
  static std::optional<Hidden> from_id(std::string_view id);
  // The kind of that number (0 to 8); none for any other.
  static std::optional<Hidden> from_number(std::uint64_t number);
  // The nine kinds in number order.
  static std::array<Hidden, kCount> all();

  Kind kind() const { return kind_; }
  std::uint8_t number() const { return static_cast<std::uint8_t>(kind_); }
  // The id the automation tools name it by, and the label shown beside it.
  std::string_view id() const;
  std::string_view label() const;

  friend bool operator==(const Hidden&, const Hidden&) = default;

 private:
  Kind kind_;
};

// A kind with how many items of it were found.
using Finding = std::pair<Hidden, std::uint64_t>;

// The catalog: the reference that the trailer's /Root names and a copy of
// its dictionary.
struct Catalog {
  cos::ObjRef ref;
  cos::Dict dict;
};

// None when /Root is missing or not a reference, or names no dictionary.
std::optional<Catalog> catalog(const cos::Document& doc);

// A copy of the dictionary that the first `key` entry resolves to (a
// Dictionary, or a Stream's dictionary); none otherwise.
std::optional<cos::Dict> sub(const cos::Document& doc, const cos::Dict& dict, std::string_view key);

// The optional-content groups that the default configuration switches off:
// with /BaseState /OFF every group of /OCGs not in /ON, otherwise the /OFF
// entries that /OCGs lists. Never fails.
std::vector<cos::ObjRef> hidden_layers(const cos::Document& doc);

// Runs the content interpreter over every page for hidden text (glyphs
// drawn invisibly or outside the crop box) and for the content of hidden
// layers. Counting (`write` false) changes nothing and passes over pages
// that cannot be read; writing replaces each changed content stream with a
// new Flate stream and fails with Unreadable on the first page that cannot
// be read. The number of hidden items found or removed.
RedactResult<std::uint64_t> content_pass(cos::Document& doc, bool hidden_text, bool hidden_layers, bool write);

// How much hidden information the document holds: the nine kinds in number
// order, zero counts included. Only reads; never fails.
std::vector<Finding> scan(const cos::Document& doc);

// The outline items of the chain starting at `first` (as written, usually a
// reference) and below it: at most 65 levels and 100,000 items in one
// chain, each object counted once.
std::uint64_t outline_len(const cos::Document& doc, const cos::Object* first, std::uint32_t depth = 0);

// The entries (key and value pairs) of a name tree: at most 33 levels, each
// node object counted once.
std::uint64_t name_tree_len(const cos::Document& doc, const cos::Dict& node, std::uint32_t depth = 0);

// Removes the requested kinds (a kind may be listed twice). The result holds
// each requested kind whose scan count was not zero, in request order, with
// that count. NothingHidden when nothing was found for any requested kind
// or there is no catalog; on every error the document may be half changed,
// so callers work on a copy. Success sets the full-rewrite flag, and, when
// metadata went, the flag that keeps the next save from writing /ModDate.
RedactResult<std::vector<Finding>> remove_hidden(cos::Document& doc, std::span<const Hidden> request);

// Removes all nine kinds. A document with nothing hidden gives an empty
// result; the next save is a full rewrite without /ModDate either way.
RedactResult<std::vector<Finding>> sanitize(cos::Document& doc);

}  // namespace tavrel::redact::sanitize
