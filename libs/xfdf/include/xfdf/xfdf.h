// XFDF: a document's form values and comments written as one XFDF file, and
// the field section of an XFDF file read back into a value list.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cos/document.h"
#include "xfdf/data.h"
#include "xml/xml.h"

namespace tavrel::xfdf {

// The namespace of XFDF files, and the one XML form data marks the original
// names of renamed elements with.
inline constexpr std::string_view kXfdfNamespace = "http://ns.adobe.com/xfdf/";
inline constexpr std::string_view kTransitionNamespace = "http://ns.adobe.com/xfdf-transition/";

namespace xfdf_fields {

// One node of the tree of dotted name segments: the values of the field
// whose full name ends here, and the child segments in first-insertion
// order, each the index of its node in the tree.
struct Node {
  std::vector<std::string> values;
  std::vector<std::pair<std::string, std::size_t>> children;
};

// The tree, flat: a name of a million dots is a million nodes, and neither
// building, writing nor freeing it recurses.
class Tree {
 public:
  Tree() : nodes_(1) {}
  // Descends from the unnamed root (node 0) along the segments of the full
  // name split at every "." (empty segments kept), adding missing nodes, and
  // replaces the last node's values.
  void add(std::string_view full_name, std::vector<std::string> values);
  const std::vector<Node>& nodes() const { return nodes_; }

 private:
  struct Key {
    std::size_t parent;
    std::string segment;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const;
  };
  std::vector<Node> nodes_;
  std::unordered_map<Key, std::size_t, KeyHash> index_;
};

// Appends the field element of node `node` under `name` and its subtree:
// the start tag, each value element, the children, "</field>" and LF.
void write_node(const Tree& tree, std::string_view name, std::size_t node, std::string& out);

}  // namespace xfdf_fields

// The whole XFDF file: declaration, root, the comment section when
// `comments`, the field section when `fields`, and the f element naming
// `href`. Push buttons and signature fields are left out; a check box or
// radio group without a value is written as Off.
std::string export_xfdf(const cos::Document& doc, bool comments, bool fields, std::string_view href);

// Appends the pairs of the field elements under `element`: each named field
// element with at least one value child gives (full name, values), its
// nested field elements the longer names, in document order.
void walk_xfdf(xml::Node element, std::string_view prefix, ValueList& out);

// Appends one element per comment of the 17 kinds on the document's pages,
// each ending in LF.
void xfdf_annots(const cos::Document& doc, std::string& out);

// The numbers of an array entry (resolved; integers and reals of its
// resolved elements, others skipped); empty for anything else.
std::vector<double> nums_of(const cos::Document& doc, const cos::Object* value);

// The leading character data of an element: its text and CDATA children up
// to the first child of another kind.
std::string element_text(xml::Node element);

}  // namespace tavrel::xfdf
