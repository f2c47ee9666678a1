// The storage behind xml::Document: every node in one array in document
// order, so that a subtree is a contiguous run of it and nothing is ever
// walked or freed recursively.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "xml/xml.h"

namespace tavrel::xml::detail {

inline constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// A name interned once per document.
struct NameData {
  std::string name;  // as written
  std::string local;
  std::string ns;
};

struct NodeData {
  std::uint32_t parent = kNone;
  std::uint32_t first_child = kNone;
  std::uint32_t last_child = kNone;
  std::uint32_t next_sibling = kNone;
  // One past the last node of the subtree.
  std::uint32_t end = 0;
  // Elements and processing instructions.
  std::uint32_t name = kNone;
  std::uint32_t attr_begin = 0;
  std::uint32_t attr_end = 0;
  NodeKind kind = NodeKind::Element;
  // In Tree::text.
  std::size_t text_begin = 0;
  std::size_t text_size = 0;
  std::size_t range_begin = 0;
  std::size_t range_end = 0;
};

struct AttrData {
  std::uint32_t name;
  std::size_t value_begin;
  std::size_t value_size;
};

struct Tree {
  // nodes[0] stands for the document; it is not a node of the public tree.
  std::vector<NodeData> nodes;
  std::vector<AttrData> attrs;
  std::vector<NameData> names;
  // Every text, comment, processing-instruction datum and attribute value.
  std::string text;
  std::uint32_t root = kNone;

  std::string_view slice(std::size_t begin, std::size_t size) const {
    return std::string_view(text).substr(begin, size);
  }
};

}  // namespace tavrel::xml::detail
