// The logical structure tree (tagged PDF) walked once in document order, and
// the thirteen rules judged from it: alternate text, tables, lists and
// heading levels.
//
// The tree comes from the file and may be anything: loops, kids shared
// between parents, missing or mistyped entries, absurd depth. The walk keeps
// its own work list (no recursion), follows each indirect object at most
// once, drops what lies deeper than kMaxDepth locations, and never fails.
// Elements are read without being kept in the document's cache: a tree of
// hundreds of thousands would otherwise stay in memory until it closes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "a11y/rules.h"
#include "cos/document.h"
#include "cos/stored_items.h"
#include "model/page.h"

namespace tavrel::a11y::structure {

// Locations nested deeper than this are not walked.
inline constexpr std::uint32_t kMaxDepth = 256;
// A type is mapped through the RoleMap at most this many times.
inline constexpr int kMaxRoleSteps = 12;
// Spans are clamped to this so that the table tracker stays small.
inline constexpr std::uint64_t kMaxSpan = 10000;
// Findings each rule keeps (the earliest in document order); the rest are
// only counted.
inline constexpr std::size_t kMaxFindings = 200;
// An element's /K written in more bytes than this is read from the file one
// item at a time (when the file allows) instead of with its element, so that
// millions of marked-content numbers are never held at once.
inline constexpr std::size_t kLongKids = std::size_t{1} << 16;

// The catalog's /StructTreeRoot when it is a dictionary or a stream; null
// when any link is missing.
cos::SharedObject struct_root(const cos::Document& doc);

// One of the 57 standard structure type names (the role mapping stops there).
bool is_standard(std::string_view type);
// The type after role mapping through `role_map`: standard names stay, others
// follow the first entry of their name (a Name, resolved) at most
// kMaxRoleSteps times; a name mapped to itself or to a non-name stays.
std::string map_role(const cos::Document& doc, const cos::Dict& role_map, std::string_view type);

// A role map read once, for walks that map many elements: each name's entry
// found by hashing and each type's mapping kept, so a map of many names costs
// one pass however many elements use it. Maps as map_role does.
class RoleMap {
 public:
  RoleMap() = default;
  RoleMap(const cos::Document& doc, const cos::Dict& role_map);
  const std::string& standard(std::string_view type);

 private:
  // A name's first entry: its target when that is a name, else none.
  std::unordered_map<std::string, std::optional<std::string>> next_;
  std::unordered_map<std::string, std::string> mapped_;
};

enum class Kind : std::uint8_t {
  Figure,
  Formula,
  Table,
  RowGroup,    // THead, TBody, TFoot
  Row,         // TR
  HeaderCell,  // TH
  DataCell,    // TD
  List,        // L
  ListItem,    // LI
  Label,       // Lbl
  ListBody,    // LBody
  LabelOwner,  // TOCI, Note, FENote, BibEntry: the other parents of Lbl and LBody
  Heading,     // H1 to H6
  Other,
};

// Where a value lies in the tree, without copying direct objects: the
// indirect object that holds it and the steps from there.
struct Loc {
  struct Step {
    // std::nullopt: the /K entry of a dictionary (or stream); else element n
    // of an array.
    std::optional<std::size_t> index;
  };
  cos::SharedObject root;
  std::vector<Step> path;

  Loc with(Step step) const;
  // The value, or null when a step cannot be taken (references are not
  // followed).
  const cos::Object* follow() const;
};

// One open structure element.
struct Frame {
  std::optional<std::uint32_t> page;
  std::string type;  // after role mapping
  std::uint64_t seq = 0;
  std::uint64_t col_span = 1;
  std::uint64_t row_span = 1;
  Kind kind = Kind::Other;
  std::uint8_t level = 0;      // 1 to 6 for a heading
  bool has_alt = false;        // a non-blank /Alt or /ActualText
  bool in_alt = false;         // inside an element with alternate text
  bool has_summary = false;    // an attribute dictionary has /Summary
  bool content = false;        // a direct kid is an MCID, an MCR or an OBJR
  bool annot = false;          // a direct kid is an OBJR to an annotation
  bool inner_content = false;  // some descendant has `content`
  bool inner_annot = false;    // some descendant has `annot`
};

class Visitor {
 public:
  virtual ~Visitor() = default;
  // `frame` is on the stack already; `ancestors` are the frames outside it,
  // outermost first.
  virtual void enter(std::span<const Frame> ancestors, const Frame& frame) = 0;
  // All of the element's descendants are finished; `frame` has been popped.
  virtual void exit(std::span<const Frame> ancestors, const Frame& frame) = 0;
};

struct Task {
  struct Visit {
    std::optional<std::uint32_t> page;
    Loc loc;
    std::uint32_t depth = 0;
  };
  struct Kids {
    std::optional<std::uint32_t> page;
    Loc loc;
    std::size_t next = 0;
    std::size_t length = 0;
    std::uint32_t depth = 0;
  };
  // The items of an element's /K read from the file one at a time.
  struct Stored {
    std::optional<std::uint32_t> page;
    std::shared_ptr<cos::StoredItems> items;
    std::uint32_t depth = 0;
  };
  struct Exit {};
  std::variant<Visit, Kids, Stored, Exit> v;
};

class Walker {
 public:
  Walker(const cos::Document& doc, const cos::Object& root, const std::vector<model::Page>& pages);

  // Walks the tree under `root` (the structure tree root, which is no
  // element itself) and reports every element to `visitor`.
  void run(const cos::SharedObject& root, Visitor& visitor);

  // The first `key` entry, resolved, is a string that is not blank.
  static bool has_text(const cos::Document& doc, const cos::Dict& entries, std::string_view key);

 private:
  void dict(const Loc& loc, std::uint32_t depth, std::optional<std::uint32_t> page, Visitor& visitor,
            std::shared_ptr<cos::StoredItems> stored_kids = nullptr);
  // Marks the open element as having content for a number among its kids.
  void mcid(std::uint32_t depth);

  const cos::Document& doc_;
  RoleMap roles_;
  std::unordered_map<cos::ObjRef, std::uint32_t> page_index_;
  std::unordered_set<cos::ObjRef> visited_;
  std::vector<Task> tasks_;
  std::vector<Frame> frames_;
  std::uint64_t next_seq_ = 0;
};

// Column ranges [start, end) that stay occupied for `rows_left` further rows.
struct Run {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint64_t rows_left = 0;
};

// The regularity tracker of one Table element.
struct Table {
  std::optional<std::pair<std::uint64_t, std::uint64_t>> widths;  // (min, max) of finished rows
  std::vector<Run> carried;  // of the current row, from earlier rows: ascending, disjoint
  std::vector<Run> started;  // cells of the current row that reach into later rows
  std::size_t depth = 0;     // the Table element's number of ancestors
  std::uint64_t cursor = 0;
  std::size_t next_carried = 0;
  bool has_header = false;

  void start_row();
  void place(std::uint64_t col_span, std::uint64_t row_span);
  void end_row();

 private:
  std::uint64_t skip_carried(std::uint64_t pos);
};

struct RuleFindings {
  std::vector<Finding> findings;  // at most kMaxFindings, in document order
  std::uint64_t count = 0;        // all that were found

  friend bool operator==(const RuleFindings&, const RuleFindings&) = default;
};

struct Kept {
  Finding finding;
  std::uint64_t seq = 0;
};

// The findings of one rule: the kMaxFindings of the earliest elements (a
// max-heap on the element number) and how many were made in all.
struct Found {
  std::vector<Kept> kept;
  std::uint64_t count = 0;

  // Counts one finding of element `seq`; true when it is to be kept (room
  // made by dropping the latest kept one), so that the caller builds it.
  bool admit(std::uint64_t seq);
  void keep(Finding finding, std::uint64_t seq);
  // The kept findings by ascending element number, and the count.
  RuleFindings into_result() &&;
};

// "{type} element[ on page {n}]: {message}", on the element's page.
Finding finding(const Frame& frame, std::string_view message);

// The thirteen structure rules as one visitor.
class Checks final : public Visitor {
 public:
  explicit Checks(const std::set<Rule>& rules);

  void enter(std::span<const Frame> ancestors, const Frame& frame) override;
  void exit(std::span<const Frame> ancestors, const Frame& frame) override;

  bool empty() const { return found_.empty(); }
  std::map<Rule, RuleFindings> into_results() &&;

 private:
  void record(Rule rule, const Frame& frame, std::string_view message);
  // The tracker of the table a row or a cell belongs to, when that table is
  // the innermost open one.
  Table* row_table(std::span<const Frame> ancestors);
  Table* cell_table(std::span<const Frame> ancestors);
  Table* innermost(std::size_t depth);

  std::vector<Table> tables_;
  std::map<Rule, Found> found_;
  std::uint8_t last_level_ = 0;
};

struct Results {
  // Whether the document has a structure tree root (a root without /K
  // counts). False when no structure rule was enabled: nothing was read.
  // Without a root the rules' checks never ran, so the checker reports them
  // Skipped rather than Passed.
  bool root_found = false;
  // One entry per enabled structure rule.
  std::map<Rule, RuleFindings> rules;

  friend bool operator==(const Results&, const Results&) = default;
};

// The structure rules among `rules`, judged in one walk of the whole
// document's tree; `pages` is the document's whole page list. Reads nothing
// when no structure rule is enabled.
Results run(const cos::Document& doc, const std::vector<model::Page>& pages, const std::set<Rule>& rules);

}  // namespace tavrel::a11y::structure
