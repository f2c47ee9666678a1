// The one XML reader of the program: a read-only tree of elements, text,
// CDATA sections, comments and processing instructions, read from UTF-8 text
// over expat. Hostile input is bounded: a document type declaration is an
// error (refused before any entity is declared), the caller limits the
// number of nodes, elements nest at most kMaxDepth levels, and an element
// has at most kMaxAttributes attributes in a start tag of at most
// kMaxAttributeBytes bytes. Names are
// resolved against their namespace declarations; every element keeps the byte
// range it spans in the input, so that writers can splice the original text.
// Walking and freeing the tree never recurse on the document's depth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel::xml {

// Elements nested this deep are read (the document element is level 1); one
// level more is an error.
inline constexpr std::size_t kMaxDepth = 1000;
// The attributes of one element: how many, and how many bytes its start tag
// takes as written (names, values, quotes and spaces). A longer start tag is
// refused while it is still being read, so that it is never held whole.
inline constexpr std::size_t kMaxAttributes = 10'000;
inline constexpr std::size_t kMaxAttributeBytes = std::size_t{16} << 20;

class Error {
 public:
  enum class Kind : std::uint8_t {
    // Not well-formed (or not namespace-well-formed); the message is expat's.
    Syntax,
    // "document type declarations are not allowed", reported where the
    // declaration's name and external identifier end, before its subset.
    DocumentType,
    // "the document has more than {limit} nodes".
    TooManyNodes,
    // "elements are nested more than 1000 levels deep".
    TooDeep,
    // "an element has more than 10000 attributes".
    TooManyAttributes,
    // "an element's attributes take more than 16777216 bytes", reported at
    // the start of the element.
    AttributesTooLong,
  };

  Error(Kind kind, std::string message, std::size_t line, std::size_t column)
      : kind_(kind), message_(std::move(message)), line_(line), column_(column) {}

  Kind kind() const { return kind_; }
  const std::string& message() const { return message_; }
  // Both 1-based; the column counts characters of the line.
  std::size_t line() const { return line_; }
  std::size_t column() const { return column_; }
  // "{message} at line {line} column {column}".
  std::string display() const;

  bool operator==(const Error&) const = default;

 private:
  Kind kind_;
  std::string message_;
  std::size_t line_;
  std::size_t column_;
};

template <class T>
using Result = std::expected<T, Error>;

enum class NodeKind : std::uint8_t { Element, Text, CData, Comment, ProcessingInstruction };

// Byte offsets into the parsed text; `end` is exclusive.
struct ByteRange {
  std::size_t begin = 0;
  std::size_t end = 0;
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

struct Attribute {
  // As written, with its prefix.
  std::string_view name;
  std::string_view local_name;
  // Empty for an attribute without a prefix.
  std::string_view namespace_uri;
  // References resolved and white space normalised as XML requires.
  std::string_view value;
};

namespace detail {
struct Tree;
}

class Node;

// The children of a node, in document order.
class Children {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Node;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    Node operator*() const;
    iterator& operator++();
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.index_ == b.index_; }

   private:
    friend class Children;
    iterator(const detail::Tree* tree, std::uint32_t index) : tree_(tree), index_(index) {}
    const detail::Tree* tree_ = nullptr;
    std::uint32_t index_ = 0;
  };
  iterator begin() const { return {tree_, first_}; }
  iterator end() const;
  bool empty() const { return begin() == end(); }

 private:
  friend class Node;
  friend class Document;
  Children(const detail::Tree* tree, std::uint32_t first) : tree_(tree), first_(first) {}
  const detail::Tree* tree_;
  std::uint32_t first_;
};

namespace detail {

// Items stored in one run of the tree's arrays: the nodes of a subtree, the
// attributes of an element.
template <class Item>
class Run {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Item;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    Item operator*() const;
    iterator& operator++() {
      ++index_;
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++index_;
      return old;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.index_ == b.index_; }

   private:
    friend class Run;
    iterator(const Tree* tree, std::uint32_t index) : tree_(tree), index_(index) {}
    const Tree* tree_ = nullptr;
    std::uint32_t index_ = 0;
  };
  Run(const Tree* tree, std::uint32_t first, std::uint32_t last) : tree_(tree), first_(first), last_(last) {}
  iterator begin() const { return {tree_, first_}; }
  iterator end() const { return {tree_, last_}; }
  bool empty() const { return first_ == last_; }
  std::size_t size() const { return last_ - first_; }

 private:
  const Tree* tree_;
  std::uint32_t first_;
  std::uint32_t last_;
};

}  // namespace detail

// The nodes inside a node (not the node itself), in document order.
using Descendants = detail::Run<Node>;
using Attributes = detail::Run<Attribute>;

// A handle to one node of a Document; valid while the document lives (also
// after the document was moved).
class Node {
 public:
  NodeKind kind() const;
  bool is_element() const { return kind() == NodeKind::Element; }
  // A text node or a CDATA section.
  bool is_text() const;

  // Elements: the local name; processing instructions: the target.
  std::string_view local_name() const;
  // Elements: the namespace name (empty when the element has none).
  std::string_view namespace_uri() const;
  // Elements: the name as written, with its prefix.
  std::string_view name() const;
  // Text and CDATA: the characters (references resolved, line ends as LF);
  // comments: the comment's text; processing instructions: their data;
  // elements: empty (see the XFA helpers for an element's text content).
  std::string_view text() const;
  // Elements: from the "<" of the start tag to the end of the end tag (of
  // the start tag for an empty-element tag). Other nodes: empty.
  ByteRange range() const;

  Attributes attributes() const;
  // The value of the attribute whose name, as written, is `name`: an
  // attribute without a prefix is found by its plain name.
  std::optional<std::string_view> attribute(std::string_view name) const;

  // None for the document element and the nodes beside it.
  std::optional<Node> parent() const;
  std::optional<Node> first_child() const;
  std::optional<Node> next_sibling() const;
  Children children() const;
  Descendants descendants() const;

  // The node's position in document order, from 0.
  std::uint32_t position() const;

  friend bool operator==(const Node& a, const Node& b) { return a.tree_ == b.tree_ && a.index_ == b.index_; }

 private:
  friend class Document;
  friend class Children;
  friend class detail::Run<Node>;
  Node(const detail::Tree* tree, std::uint32_t index) : tree_(tree), index_(index) {}
  const detail::Tree* tree_;
  std::uint32_t index_;
};

class Document {
 public:
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  ~Document();

  // The document element.
  Node root() const;
  // The document element with the comments and processing instructions
  // before and after it.
  Children top_level() const;
  // Every node of the tree (the limit counts these).
  std::size_t node_count() const;

 private:
  friend Result<Document> parse(std::string_view, std::size_t);
  explicit Document(std::unique_ptr<detail::Tree> tree);
  std::unique_ptr<detail::Tree> tree_;
};

template <>
Node detail::Run<Node>::iterator::operator*() const;
template <>
Attribute detail::Run<Attribute>::iterator::operator*() const;

// Reads UTF-8 text (an encoding declaration is ignored; a leading byte-order
// mark is allowed) into a tree of at most `max_nodes` nodes: elements, text
// runs, CDATA sections, comments and processing instructions each count one.
Result<Document> parse(std::string_view utf8, std::size_t max_nodes);

// The text with each "&" that starts no predefined entity or character
// reference written as "&amp;", outside comments, CDATA sections and
// processing instructions; nullopt when there is none. Damaged files carry a
// bare "&" in a value, which this makes readable without guessing more.
std::optional<std::string> escape_stray_ampersands(std::string_view text);

}  // namespace tavrel::xml
