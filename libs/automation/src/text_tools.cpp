// text_extract and text_find over the page-text cache.
#include <algorithm>

#include <fmt/format.h>

#include "automation/automation.h"
#include "render/page_text.h"

namespace tavrel::automation {

using json::Array;
using json::Object;
using json::Value;

namespace {

// The first search batch; each next one twice as long, up to the largest.
constexpr std::size_t kFirstBatch = 8;
// The batches run 8, 16, 32, 64, 128 and then stay at 128, so an early hit costs few pages while a
// long search makes fewer page_texts calls.
constexpr std::size_t kLargestBatch = 128;
constexpr std::int64_t kDefaultLimit = 500;

// Gives one [x0, y0, x1, y1] array per rectangle from line_rects, so a single match can have
// several.
Value rects_of(const render::PageText& text, const render::GlyphRange& range) {
  Array rects;
  for (const render::Rect& r : text.line_rects(range.start, range.end)) rects.push_back(Array{r.x0, r.y0, r.x1, r.y1});
  return rects;
}

// An integer argument in the signed 64-bit range, or none when absent.
ToolResult<std::optional<std::int64_t>> whole(const Args& args, std::string_view key) {
  const Value* v = args.get(key);
  if (v == nullptr) return std::optional<std::int64_t>();
  auto n = v->as_i64();
  if (!n) return std::unexpected(must_be(key, "an integer"));
  return n;
}

}  // namespace

ToolResult<Value> Automation::text_extract(const Args& args) {
  auto d = doc(args);
  if (!d) return std::unexpected(d.error());
  const engine::DocId id = (*d)->id;
  auto chosen = pages_or_all(args);
  if (!chosen) return std::unexpected(chosen.error());
  const std::vector<std::size_t> list = std::move(*chosen);
  auto rect = args.nums<4>("rect");
  if (!rect) return std::unexpected(rect.error());
  // texts runs parallel to list: entry i is the text of page list[i], which is 0-based and shown
  // with 1 added.
  auto texts = page_texts(id, list);
  if (!texts) return std::unexpected(texts.error());

  Array out;
  out.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    const render::PageText& text = *(*texts)[i];
    std::string shown;
    if (*rect) {
      const auto& r = **rect;
      const render::Rect area{static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2]),
                              static_cast<float>(r[3])};
      shown = text.column_text(text.glyphs_in(area));
    } else {
      shown = text.plain_text();
    }
    out.push_back(Object{{"page", list[i] + 1}, {"text", std::move(shown)}});
  }
  return Object{{"pages", std::move(out)}};
}

// Searches page by page from start_page and stops at the limit, returning in "next" the arguments
// that continue the search.
ToolResult<Value> Automation::text_find(const Args& args) {
  auto d = doc(args);
  if (!d) return std::unexpected(d.error());
  const engine::DocId id = (*d)->id;
  const std::size_t count = (*d)->page_count();
  auto query = args.str("query");
  if (!query) return std::unexpected(query.error());
  auto given_limit = whole(args, "limit");
  if (!given_limit) return std::unexpected(given_limit.error());
  // A limit of 0 or less becomes 1, so each call can return at least one match and a continued
  // search moves forward.
  const std::int64_t limit = std::max<std::int64_t>(given_limit->value_or(kDefaultLimit), 1);
  auto given_start = whole(args, "start_page");
  if (!given_start) return std::unexpected(given_start.error());
  // Without a start page, a document without pages has simply nothing to find.
  const std::int64_t start = given_start->value_or(1);
  // With no pages and no start_page the check is skipped, the loop never runs, and the answer is
  // complete with no matches. An explicit start_page of 1 is refused for that document.
  if ((*given_start || count > 0) && (start < 1 || static_cast<std::uint64_t>(start) > count))
    return std::unexpected(
        ToolError::invalid(fmt::format("start_page {} is out of range: the document has {} pages", start, count)));
  auto skip = args.opt_int("skip");
  if (!skip) return std::unexpected(skip.error());

  Array matches;
  // Also the stop signal: both outer loops end once it is no longer null.
  Value next;
  const std::size_t first = static_cast<std::size_t>(start - 1);
  std::size_t batch = kFirstBatch;
  // from must advance by the old batch before batch doubles. From index 0 of 300 pages the batches
  // start at 0, 8, 24, 56, 120 and 248, the last one cut to 52 pages.
  for (std::size_t from = first; from < count && next.is_null();
       from += batch, batch = std::min(batch * 2, kLargestBatch)) {
    std::vector<std::size_t> list;
    for (std::size_t p = from; p < count && p < from + batch; ++p) list.push_back(p);
    auto texts = page_texts(id, list);
    if (!texts) return std::unexpected(texts.error());
    for (std::size_t i = 0; i < list.size() && next.is_null(); ++i) {
      const render::PageText& text = *(*texts)[i];
      const std::vector<render::GlyphRange> found = text.find_opts(*query, false, false);
      std::size_t at = 0;
      // skip applies to the start page alone. A negative value counts as 0, and one beyond the
      // matches found passes over the whole page.
      if (list[i] == first && *skip)
        at = std::min<std::size_t>(found.size(), static_cast<std::size_t>(std::max<std::int64_t>(**skip, 0)));
      for (; at < found.size(); ++at) {
        // Tested before adding, so next is set only when a further match exists: with limit 2 and
        // exactly two matches the result is complete. If a third is entry 2 on page 4, next is
        // skip 2, start_page 4.
        if (matches.size() == static_cast<std::uint64_t>(limit)) {
          next = Object{{"skip", at}, {"start_page", list[i] + 1}};
          break;
        }
        matches.push_back(Object{{"page", list[i] + 1},
                                 {"rects", rects_of(text, found[at])},
                                 {"text", text.text_of(found[at].start, found[at].end)}});
      }
    }
  }
  const bool complete = next.is_null();
  // Braced initializers are evaluated left to right, so the size is read before matches is moved;
  // "count" must stay ahead of "matches".
  Object result{{"complete", complete}, {"count", matches.size()}, {"matches", std::move(matches)}, {"query", *query}};
  if (!complete) result.insert("next", std::move(next));
  return Value(std::move(result));
}

}  // namespace tavrel::automation
