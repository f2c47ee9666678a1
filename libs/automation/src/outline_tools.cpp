// The bookmark tools, the bookmark listing and page numbering.
#include <array>
#include <limits>

#include <fmt/format.h>

#include "automation/automation.h"
#include "automation/report.h"
#include "platform/text.h"

namespace tavrel::automation {

using json::Array;
using json::Object;
using json::Value;

namespace {

// The largest std::size_t, so no ordinary child position collides with it.
constexpr std::size_t kLast = std::numeric_limits<std::size_t>::max();

// The page-number styles, in the order of their codes.
constexpr std::array<std::string_view, 6> kStyles = {"decimal",     "upper-roman", "lower-roman",
                                                     "upper-alpha", "lower-alpha", "none"};

// A 1-based position among a parent's children, 0-based; absent: after the
// last; below 1 counts as 1.
ToolResult<std::size_t> child_position(const Args& args) {
  auto given = args.opt_int("position");
  if (!given) return std::unexpected(given.error());
  if (!*given) return kLast;
  // The lower bound is applied before subtracting and casting, since a negative number would wrap
  // to a huge position. 3 gives 2, while 1, 0 and -4 all give 0.
  return static_cast<std::size_t>(std::max<std::int64_t>(**given, 1) - 1);
}

// Turns a 0-based path into the 1-based form shown to callers: {0, 2} becomes [1, 3], and an empty
// path becomes an empty array.
Value path_value(const std::vector<std::size_t>& path) {
  Array out;
  out.reserve(path.size());
  for (std::size_t position : path) out.emplace_back(position + 1);
  return out;
}

}  // namespace

// Fetches one stretch of bookmark rows from the session and rebuilds the tree from the flat list.
ToolResult<Value> Automation::bookmark_listing(const Args& args) {
  auto id = args.int_("doc");
  if (!id) return std::unexpected(id.error());
  // Tested before the cast to unsigned below, which would turn -1 into a huge id. The offset gets
  // the same test for the same reason.
  if (*id < 0) return std::unexpected(ToolError::invalid("doc must be positive"));
  auto offset = args.opt_int("offset");
  if (!offset) return std::unexpected(offset.error());
  if (offset->value_or(0) < 0) return std::unexpected(ToolError::invalid("offset must be 0 or more"));
  auto limit = args.opt_int("limit");
  if (!limit) return std::unexpected(limit.error());
  const std::int64_t count = limit->value_or(100);
  // A limit out of range is refused, not clamped; without one, up to 100 rows are asked for.
  if (count < 1 || count > 1000) return std::unexpected(ToolError::invalid("limit must be from 1 to 1000"));

  auto listed = session_.bookmark_page(engine::DocId{static_cast<std::uint64_t>(*id)},
                                       static_cast<std::size_t>(offset->value_or(0)), static_cast<std::size_t>(count));
  if (!listed)
    return std::unexpected(ToolError::failed(fmt::format("no open document with id {} (see doc_list)", *id)));

  // The rows nest by depth: a row closes the open rows at its depth or deeper.
  Array top;
  // Holds the chain of rows that can still receive children, the deepest at the back. For the
  // paths {0}, {0, 0} and {1} the depths are 0, 1 and 0, so the third row closes the second and
  // then the first before it opens.
  std::vector<OpenRow> stack;
  for (engine::BookmarkRow& row : listed->rows) {
    // The test for an empty path keeps the unsigned subtraction from wrapping.
    const std::size_t depth = row.path.empty() ? 0 : row.path.size() - 1;
    while (!stack.empty() && stack.back().level >= depth) close_row(stack, top);
    Object shown{
        {"open", row.open},
        {"page", row.page ? Value(*row.page + 1) : Value()},
        {"path", path_value(row.path)},
        {"title", std::move(row.title)},
    };
    // Only shallower rows are left open at this point, so levels rise strictly from front to back.
    stack.push_back({std::move(shown), depth, {}});
  }
  while (!stack.empty()) close_row(stack, top);
  return Object{
      {"bookmarks", std::move(top)},
      {"next", listed->next ? Value(*listed->next) : Value()},
      {"truncated", listed->truncated},
  };
}

// Runs the tool called `name`. `served` tells the caller whether the name belongs here: an error
// with `served` true comes from a known tool that failed.
ToolResult<Value> Automation::outline_tool(std::string_view name, const Args& args, bool& served) {
  served = true;
  if (name == "bookmark_list") return bookmark_listing(args);
  if (name == "bookmark_add") {
    auto page = this->page(args);
    if (!page) return std::unexpected(page.error());
    auto parent = args.opt_path("parent");
    if (!parent) return std::unexpected(parent.error());
    auto at = child_position(args);
    if (!at) return std::unexpected(at.error());
    auto title = args.str("title");
    if (!title) return std::unexpected(title.error());
    // An absent parent becomes the empty path, which stands for the top level, since a top-level
    // bookmark's own path holds one position.
    return apply(args, engine::Edit::AddBookmark{parent->value_or(engine::Edit::BookmarkPath{}), std::string(*title),
                                                 *at, *page});
  }
  if (name == "bookmark_rename") {
    auto path = args.path();
    if (!path) return std::unexpected(path.error());
    auto title = args.str("title");
    if (!title) return std::unexpected(title.error());
    return apply(args, engine::Edit::RenameBookmark{std::move(*path), std::string(*title)});
  }
  if (name == "bookmark_delete") {
    auto path = args.path();
    if (!path) return std::unexpected(path.error());
    return apply(args, engine::Edit::DeleteBookmark{std::move(*path)});
  }
  if (name == "bookmark_move") {
    auto path = args.path();
    if (!path) return std::unexpected(path.error());
    auto parent = args.opt_path("parent");
    if (!parent) return std::unexpected(parent.error());
    auto at = child_position(args);
    if (!at) return std::unexpected(at.error());
    // Without a parent the bookmark goes to the top level; it does not stay under its present
    // parent.
    return apply(args,
                 engine::Edit::MoveBookmark{std::move(*path), parent->value_or(engine::Edit::BookmarkPath{}), *at});
  }
  if (name == "bookmark_set_page") {
    auto path = args.path();
    if (!path) return std::unexpected(path.error());
    auto page = this->page(args);
    if (!page) return std::unexpected(page.error());
    return apply(args, engine::Edit::SetBookmarkPage{std::move(*path), *page});
  }
  if (name == "bookmark_from_structure") {
    auto result = apply(args, engine::Edit::BookmarksFromStructure{});
    if (!result) return result;
    // Read after the edit, so it shows the new bookmarks. It takes the same arguments, so offset
    // and limit work as in bookmark_list.
    auto listing = bookmark_listing(args);
    if (!listing) return listing;
    for (std::string_view key : {"bookmarks", "next"}) result->as_object()->insert(std::string(key), (*listing)[key]);
    return result;
  }
  if (name == "page_number") {
    auto d = doc(args);
    if (!d) return std::unexpected(d.error());
    const std::size_t count = (*d)->page_count();
    auto from = args.int_("from");
    if (!from) return std::unexpected(from.error());
    auto to = args.int_("to");
    if (!to) return std::unexpected(to.error());
    // The first two tests ensure that `to` is at least 1 before it is cast to unsigned. With 10
    // pages, 1 to 10 passes, while 0 to 3, 5 to 4 and 1 to 11 are refused.
    if (*from < 1 || *from > *to || static_cast<std::uint64_t>(*to) > count)
      return std::unexpected(
          ToolError::invalid(fmt::format("from and to must satisfy 1 \u2264 from \u2264 to \u2264 {}", count)));
    auto style = args.opt_str("style");
    if (!style) return std::unexpected(style.error());
    const std::string_view style_name = style->value_or("decimal");
    // The position found is the style code passed to the edit: "lower-roman" gives 2. The order of
    // kStyles must therefore stay as it is.
    const auto code = std::find(kStyles.begin(), kStyles.end(), style_name);
    if (code == kStyles.end())
      return std::unexpected(ToolError::invalid(fmt::format("unknown style {}", platform::quoted(style_name))));
    auto prefix = args.opt_str("prefix");
    if (!prefix) return std::unexpected(prefix.error());
    auto start = args.opt_int("start");
    if (!start) return std::unexpected(start.error());
    // Clamped so that the cast to 32 bits below keeps the value; a start of 0 or less becomes 1.
    const auto first = std::clamp<std::int64_t>(start->value_or(1), 1, std::numeric_limits<std::uint32_t>::max());

    // Kept so the document can be looked up afresh after the edit, without relying on the pointer
    // obtained before it.
    const engine::DocId id = (*d)->id;
    auto result =
        apply(args, engine::Edit::NumberPages{std::string(prefix->value_or("")), static_cast<std::size_t>(*from - 1),
                                              static_cast<std::size_t>(*to - 1), static_cast<std::uint32_t>(first),
                                              static_cast<std::uint8_t>(code - kStyles.begin())});
    if (!result) return result;
    const engine::Document* numbered = session_.get(id);
    if (numbered == nullptr) return std::unexpected(ToolError::failed("the document vanished"));
    // Covers all the document's pages in order, not just the range that was numbered.
    Array labels;
    labels.reserve(numbered->info.pages.size());
    for (const engine::PageInfo& page : numbered->info.pages) labels.emplace_back(page.label);
    result->as_object()->insert("labels", std::move(labels));
    return result;
  }
  // No name matched. The null value is only a filler, and callers must go by `served`.
  served = false;
  return Value();
}

}  // namespace tavrel::automation
