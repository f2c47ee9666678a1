// The data of an XFA form: the datasets tree read from the datasets packet,
// data paths (how a field finds its data, by the names of its SOM
// expression), the changes scripts make to the tree, the values written back
// along the paths, and dates between the data's ISO form and the display
// patterns of date fields. Nothing here reports an error: data that cannot
// be read gives no tree, a path that does not match gives nothing.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cos/ref.h"
#include "xml/xml.h"

namespace tavrel::cos {
class Dict;
class Document;
}  // namespace tavrel::cos

namespace tavrel::xfa::model {
class Node;
struct Subform;
}  // namespace tavrel::xfa::model

namespace tavrel::xfa::data {

// Occurrences read from a SOM expression are clamped to this.
inline constexpr std::uint64_t kMaxOccurrence = 100'000;

// Selects, among a node's children, the one with this name whose rank among
// the children of that name is `occurrence` (from 0).
struct Step {
  std::string name;
  std::uint64_t occurrence = 0;
  friend auto operator<=>(const Step&, const Step&) = default;
};

// Steps from the data root.
using DataPath = std::vector<Step>;

// The XML reader's node limit for datasets.
inline constexpr std::size_t kDatasetsNodes = 1'000'000;
// Element children are read down to this many levels below "data" (level 0).
inline constexpr std::size_t kMaxDataDepth = 64;
// The highest occurrence `DataNode::ensure` creates.
inline constexpr std::uint64_t kMaxCreatedOccurrence = 9'999;
// The most values `DataNode::value_at` joins.
inline constexpr std::size_t kMaxJoinedValues = 1'000;
// How deep `named` searches unnamed subforms and areas.
inline constexpr std::size_t kMaxSearchDepth = 64;

// One change to a data tree.
struct DataOp {
  // Gives the node at the path this value, creating missing nodes.
  struct Set {
    DataPath path;
    std::string value;
    friend bool operator==(const Set&, const Set&) = default;
  };
  // Makes sure that at least `count` children named `name` exist under the
  // node at `parent`.
  struct Instances {
    DataPath parent;
    std::string name;
    std::uint64_t count = 0;
    friend bool operator==(const Instances&, const Instances&) = default;
  };
  // Deletes the node at the path with its subtree.
  struct Remove {
    DataPath path;
    friend bool operator==(const Remove&, const Remove&) = default;
  };
  // In this order.
  std::variant<Set, Instances, Remove> op;
  friend bool operator==(const DataOp&, const DataOp&) = default;
};

// One data element. Each node owns its children; the root is the caller's.
// Move-only; destroying a tree never recurses, however deep `ensure` made it.
struct DataNode {
  // The local name, without a prefix.
  std::string name;
  // The character content (never trimmed); empty for a parsed node with
  // element children.
  std::string value;
  std::vector<DataNode> children;

  DataNode() = default;
  explicit DataNode(std::string name, std::string value = {}) : name(std::move(name)), value(std::move(value)) {}
  DataNode(DataNode&&) noexcept = default;
  DataNode& operator=(DataNode&&) noexcept = default;
  ~DataNode();

  // The stored value of the node at the path; none when a step does not
  // match.
  std::optional<std::string_view> text_at(const DataPath& path) const;
  // The value as a field shows it: when every child (at least one) is named
  // "value", their values trimmed, the empty ones left out, at most
  // kMaxJoinedValues, joined with LF; otherwise the node's own value.
  std::optional<std::string> value_at(const DataPath& path) const;
  // How many children of the node at the path are named `name`; 0 when a
  // step does not match.
  std::size_t count(const DataPath& path, std::string_view name) const;
  // The node at the path, creating the children each step needs (empty,
  // at the end of the list); none, after the nodes of the earlier steps were
  // made, for an occurrence above kMaxCreatedOccurrence.
  DataNode* ensure(const DataPath& path);
  // Applies one change; a change that cannot be made changes nothing beyond
  // the nodes `ensure` made.
  void apply(const DataOp& op);

  // The node at the path, or null.
  const DataNode* find(const DataPath& path) const;
};

// The first "datasets" element of a datasets packet or a whole XDP
// document: the document element itself, else the first in document order
// (namespaces ignored).
std::optional<xml::Node> datasets_element(const xml::Document& doc);

// The tree under the "data" child of the first "datasets" element of a
// datasets packet or a whole XDP document (namespaces ignored). None when the
// text is not well-formed within kDatasetsNodes nodes (no document type
// declaration) or holds no such element.
std::optional<DataNode> parse_datasets(std::string_view text);

// The data path of the template node named by the SOM expression: its steps
// without those of areas; the steps after the last one that names a
// template node (or after a field, draw or exclusion group) are kept as
// written. `root` is the template's root subform.
DataPath data_path(const model::Subform& root, std::string_view som);

// The node named `name` in a list of template nodes: a node of the list
// itself first, else the first found inside its unnamed subforms and areas
// (depth first, at most kMaxSearchDepth levels below `level`).
const model::Node* named(const std::vector<model::Node>& nodes, std::string_view name, std::size_t level = 0);

// The steps written in a SOM expression: its pieces between "." trimmed,
// those that are empty or start with "#" or "$" skipped, "name[i]" giving
// (name, i) (an unreadable index gives 0) and a piece without "[" (name, 0).
DataPath som_to_path(std::string_view som);

// One value to be written into the datasets.
struct Want {
  // The name a note reports it under.
  std::string som;
  DataPath path;
  // The character content, unescaped.
  std::string value;
  // Only asks that the element exist.
  bool instance = false;
  friend bool operator==(const Want&, const Want&) = default;
};

// Of the wants with the same path and instance flag only the last remains;
// the rest keep their order.
std::vector<Want> keep_last_wants(std::vector<Want> wants);

// --- Form fields in the document ---

// The SOM expression of a form field: the text of its dictionary's "LVSom"
// string (through a reference), else its full name.
std::string som_of(const cos::Document& doc, cos::ObjRef field, std::string_view full_name);

// The text of the first entry named `key` when it is a string (through a
// reference).
std::optional<std::string> text_of(const cos::Document& doc, const cos::Dict& dict, std::string_view key);

// Whether a check button's data value means on: the trimmed value equals
// `on`, else it is off when empty or "0", "no", "off", "false" in any ASCII
// case, else on only when `on` is blank.
bool is_on(std::string_view value, std::string_view on);

// --- Dates ---

// The display pattern of a date field: the text between the first two double
// quotes after "AFDate_FormatEx(" in the script of its format action
// (/AA /F /JS, a string); none without one.
std::optional<std::string> date_pattern_of(const cos::Document& doc, cos::ObjRef field);

// The tokens of a pattern: each run of one of the letters y, m, d (either
// case) lower-cased ("MMm" is "mmm"), every other character alone.
std::vector<std::string> date_tokens(std::string_view pattern);

// An ISO date (three numbers joined by "-", trimmed) shown in the pattern:
// yyyy, yy, mm, dd, m and d are filled, every other token copied. Any other
// value comes back unchanged.
std::string iso_to_pattern(std::string_view value, std::string_view pattern);

// A date shown in the pattern as an ISO date (yyyy-mm-dd). None unless the
// whole trimmed value fits the pattern, sets year, month and day, every
// yyyy took four digits, and the day exists in that month of the Gregorian
// calendar ("yy" below 50 is 20yy, else 19yy).
std::optional<std::string> pattern_to_iso(std::string_view value, std::string_view pattern);

}  // namespace tavrel::xfa::data
