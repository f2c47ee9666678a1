// Page labels of the overview, from the catalog's /PageLabels number tree.
// The tree and its texts come from the file, so every quantity is bounded;
// a broken bound or an unreadable tree leaves every page its physical number
// and says why in one warning.
#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <map>
#include <unordered_set>

#include "cos/page_labels.h"
#include "inspect/inspector.h"

namespace tavrel::inspect {

namespace {

// Units of work: nodes, number-tree entries and child references.
constexpr std::uint64_t kLabelBudget = 200000;
// The root is at depth 0. A node at depth 32 may still hold /Nums, but a non-empty /Kids there
// fails the tree.
constexpr std::uint32_t kMaxLabelTreeDepth = 32;
constexpr std::size_t kMaxRawPrefix = 2050;
constexpr std::size_t kMaxLabelBytes = 1024;
constexpr std::uint64_t kMaxLabelTotal = 4194304;

constexpr std::string_view kMissing = "a number tree reference is missing or cyclic";
constexpr std::string_view kTooMany = "the number tree has too many entries";
constexpr std::string_view kTooDeep = "the number tree is too deep";

// A run of pages labelled alike. It holds no end: the range with the next higher start takes over
// there. Without a style, its pages show the bare prefix.
struct Range {
  std::uint64_t start = 0;
  std::uint64_t first_number = 1;
  std::string prefix;
  std::optional<std::string> style;
};

using Fail = std::unexpected<std::string>;

}  // namespace

void Inspector::read_page_labels(const Dictionary& catalog, DocInfo& info) const {
  const Object* entry = catalog.get("PageLabels");
  if (!entry) return;

  std::vector<std::string> warnings;
  // Works on locals and returns either all labels or one reason, so a failure halfway leaves no
  // page with a label.
  const auto compute = [&]() -> std::expected<std::vector<std::pair<std::uint64_t, std::string>>, std::string> {
    const auto deref = [&](const Object& object) -> std::expected<const Object*, std::string> {
      auto resolved = structure_.dereference(object);
      if (!resolved) return Fail(std::string(kMissing));
      return resolved->object;
    };
    auto root_object = deref(*entry);
    if (!root_object) return Fail(root_object.error());
    const Dictionary* root = (*root_object)->dict_of();
    // A root that resolves to something other than a dictionary gives no labels and no warning,
    // unlike a reference that fails to resolve.
    if (!root) return {};

    // Start page index to the label dictionary of the range there.
    std::map<std::uint64_t, const Dictionary*> label_ranges;
    // An explicit stack keeps a deep tree off the call stack. Kids are popped last first; the map
    // above puts the ranges back in page order.
    std::vector<std::pair<const Dictionary*, std::uint32_t>> stack{{root, 0}};
    // Nodes are told apart by address, so a node shared by two parents fails the tree just as a
    // cycle does.
    std::unordered_set<const Dictionary*> visited;
    // Shared by the whole walk. Each charge is compared with what is left before it is subtracted,
    // so the unsigned value cannot wrap.
    std::uint64_t budget = kLabelBudget;
    while (!stack.empty()) {
      const auto [node, depth] = stack.back();
      stack.pop_back();
      if (budget == 0) return Fail(std::string(kTooMany));
      if (depth > kMaxLabelTreeDepth) return Fail(std::string(kTooDeep));
      if (!visited.insert(node).second) return Fail("the number tree repeats a node or contains a cycle");
      --budget;

      if (const Object* nums_entry = node->get("Nums")) {
        auto nums = deref(*nums_entry);
        if (!nums) return Fail(nums.error());
        if (const structure::Array* list = (*nums)->as_array()) {
          // Half the list, rounded up: 5 items are charged as 3 pairs, though the loop reads 2 and
          // passes over the last key, which has no value.
          const std::uint64_t pairs = list->size() - list->size() / 2;
          if (budget < pairs) return Fail(std::string(kTooMany));
          budget -= pairs;
          for (std::size_t at = 0; at + 1 < list->size(); at += 2) {
            auto key = deref((*list)[at]);
            if (!key) return Fail(key.error());
            auto value = deref((*list)[at + 1]);
            if (!value) return Fail(value.error());
            const Dictionary* range = (*value)->dict_of();
            const std::int64_t* start = (*key)->as_integer();
            // A malformed pair is skipped without failing the tree. Negative starts must go before
            // the cast, which would turn them into huge page indexes.
            if (!range || !start || *start < 0) continue;
            const auto page = static_cast<std::uint64_t>(*start);
            if (auto [it, fresh] = label_ranges.try_emplace(page, range); !fresh) {
              it->second = range;
              warnings.push_back(fmt::format("a range starts on page {} twice; the later one is used", page + 1));
            }
          }
        }
      }

      if (const Object* kids_entry = node->get("Kids")) {
        auto kids = deref(*kids_entry);
        if (!kids) return Fail(kids.error());
        if (const structure::Array* list = (*kids)->as_array()) {
          const std::uint64_t count = list->size();
          if (budget < count) return Fail(std::string(kTooMany));
          budget -= count;
          // The min keeps this subtraction from wrapping.
          const std::uint64_t room = kLabelBudget - std::min<std::uint64_t>(stack.size(), kLabelBudget);
          if (count > room) return Fail("the number tree has too many pending nodes");
          if (depth == kMaxLabelTreeDepth && count != 0) return Fail(std::string(kTooDeep));
          for (const Object& kid : *list) {
            auto child = deref(kid);
            if (!child) return Fail(child.error());
            if (const Dictionary* d = (*child)->dict_of()) stack.emplace_back(d, depth + 1);
          }
        }
      }
    }

    std::vector<Range> ranges;
    ranges.reserve(label_ranges.size());
    for (const auto& [start, d] : label_ranges) {
      Range range;
      range.start = start;
      // Unlike deref in the walk, a reference that does not resolve counts as an absent entry
      // here, so the range falls back to its defaults.
      const auto value_of = [&](std::string_view key) -> const Object* {
        const Object* v = d->get(key);
        if (!v) return nullptr;
        auto resolved = structure_.dereference(*v);
        return resolved ? resolved->object : nullptr;
      };
      if (const Object* st = value_of("St"); st && st->as_integer()) {
        // A /St of 0 or -5 counts from 1, which also keeps the cast from wrapping.
        range.first_number = static_cast<std::uint64_t>(std::max<std::int64_t>(*st->as_integer(), 1));
      }
      if (const Object* p = value_of("P")) {
        const std::string* raw = p->as_name()     ? &p->as_name()->bytes
                                 : p->as_string() ? &p->as_string()->bytes
                                                  : nullptr;
        if (raw) {
          // Measured on the stored bytes, so an oversized prefix is refused before it is decoded.
          if (raw->size() > kMaxRawPrefix) return Fail("a raw prefix exceeds 2050 bytes");
          // A label shows its prefix as stored: "App " numbers "App 1".
          range.prefix = stored_text(*d, "P").value_or("");
          // The page loop subtracts this size from kMaxLabelBytes and relies on it being no
          // larger.
          if (range.prefix.size() > kMaxLabelBytes) return Fail("a decoded prefix exceeds 1024 UTF-8 bytes");
        }
      }
      if (const Object* s = value_of("S"); s && s->as_name()) range.style = s->as_name()->bytes;
      ranges.push_back(std::move(range));
    }

    std::vector<std::pair<std::uint64_t, std::string>> labels;
    // The loop below indexes ranges[0] at once, so an empty list has to leave here.
    if (ranges.empty()) return labels;
    std::uint64_t total = 0;
    std::size_t current = 0;
    // The ranges are sorted by start, so current moves forward and never back. With starts 0 and
    // 4, page index 3 uses the first range and 4 the second.
    for (std::uint64_t page = 0; page < info.pages.size(); ++page) {
      while (current + 1 < ranges.size() && ranges[current + 1].start <= page) ++current;
      const Range& range = ranges[current];
      // True for pages ahead of the first range; they get no label.
      if (range.start > page) continue;

      std::string numeric;
      const char style = range.style && range.style->size() == 1 ? range.style->front() : '\0';
      if (style == 'D' || style == 'R' || style == 'r' || style == 'A' || style == 'a') {
        const std::uint64_t offset = page - range.start;
        if (offset > std::numeric_limits<std::uint64_t>::max() - range.first_number) {
          return Fail("a page number overflows");
        }
        // With a range starting at index 4 and a /St of 10, page index 6 gets 2 + 10 = 12.
        const std::uint64_t n = offset + range.first_number;
        const std::size_t room = kMaxLabelBytes - range.prefix.size();
        std::optional<std::string> digits;
        if (style == 'D') {
          digits = std::to_string(n);
        } else if (style == 'A' || style == 'a') {
          digits = cos::page_labels::alpha(n, room);
        } else {
          digits = cos::page_labels::roman(n, room);
        }
        // Decimal digits are made without regard to room, so their size is checked here too.
        if (!digits || digits->size() > room) {
          const std::uint64_t shown =
              range.start == std::numeric_limits<std::uint64_t>::max() ? range.start : range.start + 1;
          std::string warning =
              fmt::format("labels from page {} exceed {} UTF-8 bytes; those pages show their physical page numbers",
                          shown, kMaxLabelBytes);
          // The text names the start of the range, not the page, so a range with many overlong
          // labels warns once.
          if (std::ranges::find(warnings, warning) == warnings.end()) warnings.push_back(std::move(warning));
          // Drops this page's label alone; the total limit below drops them all.
          continue;
        }
        if (style == 'R' || style == 'A') {
          for (char& c : *digits) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
          }
        }
        numeric = std::move(*digits);
      }
      std::string label = range.prefix + numeric;
      if (label.empty()) continue;
      total += label.size();
      if (total > kMaxLabelTotal) return Fail("custom labels exceed 4 MiB in total");
      labels.emplace_back(page, std::move(label));
    }
    return labels;
  };

  auto labels = compute();
  if (!labels) {
    // Warnings gathered before the failure are left out, since the ranges they speak of are not
    // used.
    info.warnings.push_back(fmt::format("Page labels were skipped: {}; using physical page numbers.", labels.error()));
    return;
  }
  // Each index comes from the loop over info.pages, so it is in bounds, even when a range starts
  // past the last page.
  for (auto& [page, label] : *labels) info.pages[page].label = std::move(label);
  for (const std::string& warning : warnings) info.warnings.push_back(fmt::format("Page labels: {}.", warning));
}

}  // namespace tavrel::inspect
