#include "engine/comment_summary.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/text.h"

namespace tavrel::engine {
namespace {

// Reply chains that loop, or run deeper, end here.
constexpr int kMaxDepth = 64;

// The replies of every name: the records without a state that reply to it,
// in record order, with how many of them are written already. A reply sits
// in the list of its own target only, so each is written at most once
// however many records share a name.
class Replies {
 public:
  explicit Replies(std::span<const Annotation> records) : records_(records) {
    for (std::size_t i = 0; i < records.size(); ++i) {
      const Annotation& r = records[i];
      if (r.in_reply_to && !r.state) lists_[*r.in_reply_to].items.push_back(i);
    }
  }

  void write(std::string& out, const std::string& parent, int depth) {
    if (depth > kMaxDepth) return;
    const auto found = lists_.find(parent);
    if (found == lists_.end()) return;
    List& list = found->second;
    const std::string indent(static_cast<std::size_t>(4 * (depth + 1)), ' ');
    while (list.written < list.items.size()) {
      const Annotation& reply = records_[list.items[list.written++]];
      fmt::format_to(std::back_inserter(out), "{}Author: {}  Subject: Reply  Date: {}\n", indent,
                     reply.author.value_or(""), reply.modified.value_or(""));
      std::string_view rest = reply.contents ? std::string_view(*reply.contents) : std::string_view();
      while (!rest.empty()) {
        const std::size_t lf = rest.find('\n');
        std::string_view line = rest.substr(0, lf);
        if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        out += indent;
        out += line;
        out += '\n';
        rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
      }
      if (reply.name) write(out, *reply.name, depth + 1);
    }
  }

 private:
  struct List {
    std::vector<std::size_t> items;
    std::size_t written = 0;
  };
  std::span<const Annotation> records_;
  std::unordered_map<std::string, List> lists_;
};

// Absent texts first, then by bytes.
bool before(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (!a || !b) return !a && b;
  return *a < *b;
}

}  // namespace

std::optional<SummarySort> SummarySort::parse(std::string_view text) {
  constexpr std::array<std::pair<std::string_view, Value>, 4> kNames = {
      {{"page", Page}, {"author", Author}, {"date", Date}, {"type", Type}}};
  for (const auto& [name, value] : kNames)
    if (platform::ascii_equal_ignoring_case(text, name)) return SummarySort(value);
  return std::nullopt;
}

std::string comment_type_name(std::string_view subtype) {
  constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kNames = {{
      {"Text", "Sticky Note"},
      {"FreeText", "Text Box"},
      {"Line", "Line"},
      {"Square", "Rectangle"},
      {"Circle", "Oval"},
      {"Polygon", "Polygon"},
      {"PolyLine", "Polygonal Line"},
      {"Highlight", "Highlight"},
      {"Underline", "Underline"},
      {"Squiggly", "Squiggly"},
      {"StrikeOut", "Strikethrough"},
      {"Stamp", "Stamp"},
      {"Caret", "Inserted Text"},
      {"Ink", "Pencil"},
      {"FileAttachment", "File Attachment"},
      {"Sound", "Sound"},
      {"Redact", "Redaction"},
  }};
  for (const auto& [name, shown] : kNames)
    if (name == subtype) return std::string(shown);
  return std::string(subtype);
}

std::string comment_kind(const Annotation& record) {
  if (record.intent == "FreeTextCallout") return "Callout";
  if (record.intent == "FreeTextTypeWriter") return "Typewriter";
  if (record.intent == "PolygonCloud") return "Cloud";
  return comment_type_name(record.subtype);
}

std::string comment_summary(std::string_view name, std::span<const Annotation> records, SummarySort sort) {
  // Top-level comments with their numbers, counted per run of one page.
  struct Entry {
    const Annotation* record;
    std::size_t number;
    std::string kind;
  };
  std::vector<Entry> entries;
  for (const Annotation& r : records) {
    if (r.in_reply_to || r.state) continue;
    const bool same_page = !entries.empty() && entries.back().record->page == r.page;
    entries.push_back({&r, same_page ? entries.back().number + 1 : 1, comment_kind(r)});
  }
  switch (sort.value()) {
    case SummarySort::Page: break;
    case SummarySort::Author:
      std::ranges::stable_sort(
          entries, [](const Entry& a, const Entry& b) { return before(a.record->author, b.record->author); });
      break;
    case SummarySort::Date:
      std::ranges::stable_sort(
          entries, [](const Entry& a, const Entry& b) { return before(a.record->modified, b.record->modified); });
      break;
    case SummarySort::Type:
      std::ranges::stable_sort(entries, [](const Entry& a, const Entry& b) { return a.kind < b.kind; });
      break;
  }

  std::string out = fmt::format("Summary of Comments on {}\n\n", name);
  if (entries.empty()) {
    out += "This document has no comments.\n";
    return out;
  }
  Replies replies(records);
  const bool by_page = sort == SummarySort::Page;
  std::optional<std::uint64_t> last_page;
  for (const Entry& e : entries) {
    const Annotation& r = *e.record;
    if (by_page && last_page != r.page) fmt::format_to(std::back_inserter(out), "Page: {}\n", r.page + 1);
    last_page = r.page;
    fmt::format_to(std::back_inserter(out), "Number: {}  Author: {}  Subject: {}", e.number, r.author.value_or(""),
                   e.kind);
    if (!by_page) fmt::format_to(std::back_inserter(out), "  Page: {}", r.page + 1);
    fmt::format_to(std::back_inserter(out), "  Date: {}\n", r.modified.value_or(""));
    if (r.contents && !r.contents->empty()) {
      out += *r.contents;
      out += '\n';
    }
    if (r.name) replies.write(out, *r.name, 0);
    out += '\n';
  }
  return out;
}

}  // namespace tavrel::engine
