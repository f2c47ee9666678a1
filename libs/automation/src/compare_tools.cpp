// The comparison tools: the changes from an older open document ("other")
// to a newer one ("doc") as JSON, as comments on the newer one, or as a
// report file.
#include "compare_tools.h"

#include <fmt/format.h>

#include "automation/paths.h"
#include "platform/text.h"
#include "rounding.h"

namespace tavrel::automation {
namespace {

using json::Array;
using json::Object;
using json::Value;

// The session's comparison calls take the older document first; named fields keep the two ids from
// being swapped.
struct Pair {
  engine::DocId older, newer;
};

// The newer document, then the older one by "other".
ToolResult<Pair> documents(Automation& a, const Args& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  auto other = args.int_("other");
  if (!other) return std::unexpected(other.error());
  const engine::DocId older{static_cast<std::uint64_t>(*other)};
  // The sign is tested first, so the large id that the cast makes of a negative number is never
  // looked up.
  if (*other < 0 || a.session().get(older) == nullptr)
    return std::unexpected(ToolError::invalid(fmt::format("no open document {}", *other)));
  return Pair{older, (*d)->id};
}

Value rect_json(const compare::Rect& r) {
  return Array{hundredths(r[0]), hundredths(r[1]), hundredths(r[2]), hundredths(r[3])};
}

Value side_json(const compare::Side& s) {
  Array rects;
  rects.reserve(s.rects.size());
  for (const compare::Rect& r : s.rects) rects.push_back(rect_json(r));
  // Pages are reported from one, while the comparison counts them from zero.
  return Object{{"page", s.page + 1}, {"rects", std::move(rects)}, {"text", s.text}};
}

ToolResult<Value> doc_compare(Automation& a, const Args& args) {
  auto pair = documents(a, args);
  if (!pair) return std::unexpected(pair.error());
  // The comparison runs before `limit` and `visual` are read, so a failed comparison is reported
  // ahead of a bad value in either.
  auto comparison = a.session().compare(pair->older, pair->newer);
  if (!comparison) return std::unexpected(failed(comparison.error()));
  auto limit = args.opt_int("limit");
  if (!limit) return std::unexpected(limit.error());
  // Zero or a negative limit still lists one change, and the default is 500. The limit shortens
  // only the `changes` array: with 800 changes, 500 are listed while the counts in the result
  // still cover all 800.
  const auto listed = static_cast<std::size_t>(std::max<std::int64_t>(1, limit->value_or(500)));
  Array changes;
  for (const compare::Change& c : comparison->changes) {
    if (changes.size() >= listed) break;
    changes.push_back(Object{{"kind", platform::ascii_lowercase(compare::kind_name(c.kind))},
                             {"new", side_json(c.newer)},
                             {"old", side_json(c.older)}});
  }
  auto visual = args.opt_bool("visual");
  if (!visual) return std::unexpected(visual.error());
  Array regions;
  // The visual comparison is run only on request. Otherwise `visual` is an empty array, which does
  // not mean that no visual difference exists.
  if (visual->value_or(false)) {
    auto found = a.session().compare_visual(pair->older, pair->newer, 72);
    if (!found) return std::unexpected(failed(found.error()));
    for (const engine::VisualDifference& v : *found)
      regions.push_back(Object{{"page", v.page + 1}, {"rect", rect_json(v.rect)}});
  }
  // Without a word on either side the comparison cannot tell whether the
  // documents are the same (two scans): neither true nor false.
  const bool unknown = comparison->old_words == 0 && comparison->new_words == 0;
  // `identical` follows from the list of changes alone, not from the visual regions, so it can be
  // true while `visual` lists some. The untruncated list is used, so `limit` does not affect it.
  return Object{
      {"changes", std::move(changes)},
      {"deleted", comparison->count(compare::Kind::Deleted)},
      {"identical", unknown ? Value() : Value(comparison->changes.empty())},
      {"inserted", comparison->count(compare::Kind::Inserted)},
      {"new_words", comparison->new_words},
      {"old_words", comparison->old_words},
      {"replaced", comparison->count(compare::Kind::Replaced)},
      {"visual", std::move(regions)},
  };
}

// The ids go in as older and newer, and the direction matters: the comments are placed on the
// newer document. The answer gives only what mark_differences returns, not the changes themselves.
ToolResult<Value> doc_compare_mark(Automation& a, const Args& args) {
  auto pair = documents(a, args);
  if (!pair) return std::unexpected(pair.error());
  auto marked = a.session().mark_differences(pair->older, pair->newer);
  if (!marked) return std::unexpected(failed(marked.error()));
  return Object{{"comments", *marked}};
}

// Nothing reaches the disk until the comparison, the path argument and its resolution have all
// succeeded. The answer gives the path as resolved, which may differ from the text the caller
// sent.
ToolResult<Value> doc_compare_report(Automation& a, const Args& args) {
  auto pair = documents(a, args);
  if (!pair) return std::unexpected(pair.error());
  auto bytes = a.session().compare_report(pair->older, pair->newer);
  if (!bytes) return std::unexpected(failed(bytes.error()));
  // Read once the report is made, as the call's last check.
  auto text = args.str("path");
  if (!text) return std::unexpected(text.error());
  auto path = a.resolve(*text, true);
  if (!path) return std::unexpected(path.error());
  // Only a reference: the bytes belong to the result above, which has to stay alive until the
  // write is done.
  const cos::ByteStore& report = **bytes;
  // The view covers the whole report by pointer and length, so zero bytes inside it do not cut it
  // short. A failed write is returned as the error of the call.
  if (auto written = write_atomic(*path, {reinterpret_cast<const char*>(report.data()), report.size()}); !written)
    return std::unexpected(written.error());
  return Object{{"bytes", report.size()}, {"path", lossy_text(*path)}};
}

}  // namespace

void install_compare_tools(Automation& automation) {
  static constexpr std::pair<std::string_view, ValueTool> kTools[] = {
      {"doc_compare", doc_compare}, {"doc_compare_mark", doc_compare_mark}, {"doc_compare_report", doc_compare_report}};
  install_value_tools(automation, kTools);
}

}  // namespace tavrel::automation
