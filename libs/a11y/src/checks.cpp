/*
 * Judges the rules about the tag tree while a walker reports each element on the way in and on the
 * way out. Parent and child rules are decided on entry from the ancestor frames, while rules that
 * depend on what lies inside an element wait for its exit. Open tables sit on a stack, where each
 * one tracks its column layout row by row. Findings are kept per rule up to a limit, those
 * earliest by sequence number first, while the count goes on.
 */
#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "a11y/structure.h"
#include "platform/text.h"

namespace tavrel::a11y::structure {
namespace {

constexpr Rule kStructureRules[] = {
    Rule::FiguresAltText,       Rule::NestedAltText, Rule::AltTextAssociated, Rule::AltTextHidesAnnotation,
    Rule::OtherElementsAltText, Rule::TableRows,     Rule::TableCells,        Rule::TableHeaders,
    Rule::TableRegularity,      Rule::TableSummary,  Rule::ListItems,         Rule::LblLBody,
    Rule::HeadingNesting,
};

// Spans come from the document and can be huge. Clamping at the maximum instead of wrapping keeps
// a run's end from falling below its start, which the run logic relies on.
std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Despite its name this orders by ascending `seq`. With the heap functions it puts the largest
// `seq` at the front, and with sort it gives ascending order.
bool later(const Kept& a, const Kept& b) { return a.seq < b.seq; }

// The run of an ascending list that covers `at`, moving `next` forward.
const Run* covering(const std::vector<Run>& runs, std::size_t& next, std::uint64_t at) {
  while (next < runs.size() && runs[next].end <= at) ++next;
  // Needs `at` to grow from call to call with the same `next`, as runs already passed aren't
  // looked at again. Ends are exclusive: a run from 1 to 3 covers 1 and 2.
  return next < runs.size() && runs[next].start <= at ? &runs[next] : nullptr;
}

}  // namespace

// Table regularity --------------------------------------------------------------

void Table::start_row() {
  // `carried` stays, as it holds the cells from earlier rows that reach into this one. The cursor
  // and the index into it restart at the left edge.
  started.clear();
  cursor = 0;
  next_carried = 0;
}

// The first column at or after `pos` that no carried run covers. Runs that touch are jumped in
// turn: with runs 0 to 1 and 1 to 3, position 0 becomes 3. `next_carried` just moves forward, so
// positions must not go back within a row.
std::uint64_t Table::skip_carried(std::uint64_t pos) {
  for (;;) {
    while (next_carried < carried.size() && carried[next_carried].end <= pos) ++next_carried;
    if (next_carried == carried.size() || carried[next_carried].start > pos) return pos;
    pos = carried[next_carried].end;
  }
}

// Puts a cell in the next free column. With column 0 taken from the row above, a cell spanning 2
// columns covers 1 and 2 and leaves the cursor at 3. A row span of 3 is stored as 2 rows still to
// come, as the current row uses one.
void Table::place(std::uint64_t col_span, std::uint64_t row_span) {
  const std::uint64_t pos = skip_carried(cursor);
  const std::uint64_t end = add_saturating(pos, col_span);
  if (row_span > 1) started.push_back({pos, end, row_span - 1});
  cursor = end;
}

void Table::end_row() {
  // Cells from above that directly follow the last placed cell count too. In a two-column table
  // whose first cell spans two rows, the second row has one cell of its own but still a width of
  // 2.
  const std::uint64_t width = skip_carried(cursor);
  widths =
      widths ? std::pair{std::min(widths->first, width), std::max(widths->second, width)} : std::pair{width, width};

  // What the next row finds occupied: per segment between the boundaries of
  // all runs, the longer of what is left of a carried run and a started one.
  std::vector<std::uint64_t> bounds;
  bounds.reserve(2 * (carried.size() + started.size()));
  for (const std::vector<Run>* runs : {&carried, &started})
    for (const Run& r : *runs) bounds.push_back(r.start), bounds.push_back(r.end);
  std::sort(bounds.begin(), bounds.end());
  // Without duplicates each pair of neighbours is a real segment, and inside it neither list
  // changes, so testing its start is enough.
  bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
  std::vector<Run> next;
  std::size_t in_carried = 0, in_started = 0;
  for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
    const std::uint64_t b = bounds[i];
    std::uint64_t rows = 0;
    // The row just closed used up one row of the carried run. A cell with a row span of 3 is thus
    // carried with 2, then with 1, and is gone for the fourth row.
    if (const Run* c = covering(carried, in_carried, b); c && c->rows_left > 0) rows = c->rows_left - 1;
    // Both runs can cover a segment when a wide cell reaches over a carried one. A carried run
    // with 1 left and a new one with 2 left give 2.
    if (const Run* s = covering(started, in_started, b)) rows = std::max(rows, s->rows_left);
    if (rows == 0) continue;
    // Joins neighbours with the same remainder, so the list doesn't split further with every row.
    // It stays ascending and free of overlaps, as skip_carried and covering need.
    if (!next.empty() && next.back().end == b && next.back().rows_left == rows)
      next.back().end = bounds[i + 1];
    else
      next.push_back({b, bounds[i + 1], rows});
  }
  carried = std::move(next);
  started.clear();
}

// Findings ---------------------------------------------------------------------

bool Found::admit(std::uint64_t seq) {
  if (count != std::numeric_limits<std::uint64_t>::max()) ++count;
  if (kept.size() < kMaxFindings) return true;
  if (seq >= kept.front().seq) return false;
  std::pop_heap(kept.begin(), kept.end(), later);
  kept.pop_back();
  return true;
}

void Found::keep(Finding finding, std::uint64_t seq) {
  kept.push_back({std::move(finding), seq});
  std::push_heap(kept.begin(), kept.end(), later);
}

// The sort puts findings back in sequence order, since a heap is only partly ordered. `count` may
// exceed the length of the list.
RuleFindings Found::into_result() && {
  std::sort(kept.begin(), kept.end(), later);
  RuleFindings out;
  out.count = count;
  out.findings.reserve(kept.size());
  for (Kept& k : kept) out.findings.push_back(std::move(k.finding));
  return out;
}

Finding finding(const Frame& frame, std::string_view message) {
  std::string text = platform::utf8_lossy(frame.type) + " element";
  // Page indexes start at 0 and messages at 1. The index is widened first so that adding 1 can't
  // wrap.
  if (frame.page) text += fmt::format(" on page {}", std::uint64_t{*frame.page} + 1);
  text += ": ";
  text += message;
  return Finding{frame.page, std::move(text)};
}

// The checks -------------------------------------------------------------------

Checks::Checks(const std::set<Rule>& rules) {
  for (Rule r : kStructureRules)
    if (rules.contains(r)) found_[r];
}

void Checks::record(Rule rule, const Frame& frame, std::string_view message) {
  auto it = found_.find(rule);
  // Asking admit first avoids building message text for findings that would be dropped.
  if (it == found_.end() || !it->second.admit(frame.seq)) return;
  it->second.keep(finding(frame, message), frame.seq);
}

Table* Checks::innermost(std::size_t depth) {
  // `depth` is the number of ancestors the table had on entry. If the top of the stack has another
  // depth, the row or cell at hand doesn't belong to that table.
  return !tables_.empty() && tables_.back().depth == depth ? &tables_.back() : nullptr;
}

Table* Checks::row_table(std::span<const Frame> ancestors) {
  const std::size_t n = ancestors.size();
  // A frame's place in `ancestors` equals its own number of ancestors, so a table at index n - 1
  // was stored with depth n - 1. A row group in between moves that to n - 2.
  if (n >= 1 && ancestors[n - 1].kind == Kind::Table) return innermost(n - 1);
  if (n >= 2 && ancestors[n - 1].kind == Kind::RowGroup && ancestors[n - 2].kind == Kind::Table)
    return innermost(n - 2);
  return nullptr;
}

Table* Checks::cell_table(std::span<const Frame> ancestors) {
  const std::size_t n = ancestors.size();
  if (n < 1 || ancestors[n - 1].kind != Kind::Row) return nullptr;
  return row_table(ancestors.first(n - 1));
}

void Checks::enter(std::span<const Frame> ancestors, const Frame& f) {
  // Kind::Other stands in for no parent: no rule asks for it.
  const Kind parent = ancestors.empty() ? Kind::Other : ancestors.back().kind;
  if (f.has_alt && f.in_alt)
    record(Rule::NestedAltText, f, "its alternate text is inside another element's and will never be read");
  switch (f.kind) {
    case Kind::Figure:
      if (!f.has_alt && !f.in_alt) record(Rule::FiguresAltText, f, "no alternate text");
      break;
    case Kind::Formula:
      if (!f.has_alt && !f.in_alt) record(Rule::OtherElementsAltText, f, "no alternate text");
      break;
    case Kind::Table:
      // The depth must be stored before any row inside is entered. The matching exit takes the
      // table off the stack again.
      tables_.emplace_back().depth = ancestors.size();
      if (!f.has_summary) record(Rule::TableSummary, f, "no summary");
      break;
    case Kind::Row:
      if (parent != Kind::Table && parent != Kind::RowGroup)
        record(Rule::TableRows, f, "not in a Table, THead, TBody or TFoot");
      if (Table* t = row_table(ancestors)) t->start_row();
      break;
    case Kind::HeaderCell:
    case Kind::DataCell:
      if (parent != Kind::Row) {
        record(Rule::TableCells, f, "not in a TR");
      } else if (Table* t = cell_table(ancestors)) {
        t->place(f.col_span, f.row_span);
        if (f.kind == Kind::HeaderCell) t->has_header = true;
      }
      break;
    case Kind::ListItem:
      if (parent != Kind::List) record(Rule::ListItems, f, "not in an L (list)");
      break;
    case Kind::Label:
    case Kind::ListBody:
      if (parent != Kind::ListItem && parent != Kind::LabelOwner) record(Rule::LblLBody, f, "not in an LI (list item)");
      break;
    case Kind::Heading:
      // Going back up is fine, a jump down by more than one is not: H2 then H4 is reported, H4
      // then H2 isn't. As the last level starts at 0, a document that opens with H2 is reported
      // too.
      if (f.level > last_level_ + 1) {
        const std::string skip = last_level_ == 0
                                     ? fmt::format("the first heading is an H{}", unsigned{f.level})
                                     : fmt::format("H{} follows an H{}", unsigned{f.level}, unsigned{last_level_});
        record(Rule::HeadingNesting, f, skip + "; headings should not skip levels");
      }
      // Set even after a finding, so one skip is reported once and the next heading is compared
      // with the level really used.
      last_level_ = f.level;
      break;
    default: break;
  }
}

void Checks::exit(std::span<const Frame> ancestors, const Frame& f) {
  if (f.kind == Kind::Table) {
    if (Table* t = innermost(ancestors.size())) {
      // Moved out first because pop_back destroys the object `t` points to, and its results are
      // still needed below.
      const Table done = std::move(*t);
      tables_.pop_back();
      if (!done.has_header) record(Rule::TableHeaders, f, "no header cells (TH)");
      if (done.widths && done.widths->first != done.widths->second)
        record(Rule::TableRegularity, f,
               fmt::format("rows have between {} and {} columns", done.widths->first, done.widths->second));
    }
  } else if (f.kind == Kind::Row) {
    if (Table* t = row_table(ancestors)) t->end_row();
  }
  // Decided on the way out, as what lies inside the element matters as well as what it holds
  // directly.
  if (f.has_alt) {
    if (!f.content && !f.inner_content)
      record(Rule::AltTextAssociated, f, "alternate text on an element with no page content");
    if (f.annot || f.inner_annot)
      record(Rule::AltTextHidesAnnotation, f, "alternate text hides an annotation inside it");
  }
}

std::map<Rule, RuleFindings> Checks::into_results() && {
  std::map<Rule, RuleFindings> out;
  for (auto& [rule, found] : found_) out.emplace(rule, std::move(found).into_result());
  return out;
}

Results run(const cos::Document& doc, const std::vector<model::Page>& pages, const std::set<Rule>& rules) {
  Checks checks(rules);
  Results results;
  // With no structure rule enabled the tree isn't walked, and `root_found` stays false whether or
  // not the document has a tree.
  if (checks.empty()) return results;
  const cos::SharedObject root = struct_root(doc);
  if (root) {
    results.root_found = true;
    Walker walker(doc, *root, pages);
    walker.run(root, checks);
  }
  results.rules = std::move(checks).into_results();
  return results;
}

}  // namespace tavrel::a11y::structure
