/*
 * Reads, checks and writes page labels, and keeps them in step when pages are renumbered, inserted
 * or removed. Reading walks the number tree under limits on depth and entries and gives ranges in
 * ascending order with distinct first pages. Changes are worked out on such lists, with plain
 * numbering put in front where page 0 has no range, then reduced by merging ranges that merely
 * continue. Writing checks the whole list before it stores a new flat tree, so refused labels
 * leave the document as it was.
 */
#include "organize/labels.h"

#include <algorithm>
#include <limits>

#include "cos/page_labels.h"
#include "organize/pages.h"

namespace tavrel::organize::labels {
namespace {

constexpr std::uint64_t kNumbers = std::uint64_t{1} << 32;  // numbers are below this
// Units for one whole read of the tree, shared by all its nodes through a reference. Nodes, pairs
// and kids draw on it.
constexpr std::size_t kBudget = 200'000;
// The root has depth 0. A node at depth 32 may hold labels but no further kids.
constexpr unsigned kMaxDepth = 32;
constexpr std::size_t kMaxChain = 32;
// Checked on the stored bytes, before they are decoded.
constexpr std::size_t kMaxRawPrefix = 2050;

// Every refusal of the labels says what it is about before its detail.
std::unexpected<OrganizeError> invalid(std::string_view detail) {
  return std::unexpected(OrganizeError::invalid(std::string(kRefusal) + std::string(detail)));
}

// ASCII letters are enough here, since the text is a roman or alphabetic number and not a prefix.
std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Follows references to references, at most 32, none twice. A value that
// is not a reference is given back without an owner: it lives in an object
// that the caller holds for as long as it uses the result.
OrganizeResult<cos::SharedObject> follow(const cos::Document& doc, const cos::Object& value) {
  cos::SharedObject current(cos::SharedObject(), &value);
  std::unordered_set<cos::ObjRef> chain;
  while (auto ref = current->as_ref()) {
    // With 32 references followed, one more is refused, as is one that was seen before.
    if (chain.size() == kMaxChain || !chain.insert(*ref).second)
      return invalid("a number tree reference is cyclic or too deeply nested");
    current = doc.get(*ref);
    // A missing object becomes a null value, so callers can use the result without testing the
    // pointer.
    if (!current) current = std::make_shared<const cos::Object>();
  }
  return current;
}

OrganizeResult<> charge(std::size_t& budget, std::size_t units) {
  // Comparing before subtracting keeps the unsigned budget from wrapping around.
  if (budget < units) return invalid("the number tree has too many entries");
  budget -= units;
  return {};
}

// Turns one label dictionary into a range. A prefix that is no string counts as empty, while one
// that is too long refuses the labels as a whole.
OrganizeResult<LabelRange> range_of(const cos::Document& doc, std::uint64_t first_page, const cos::Dict& dict) {
  LabelRange range;
  range.first_page = first_page;
  if (const cos::Object* p = dict.get("P")) {
    auto prefix = follow(doc, *p);
    if (!prefix) return std::unexpected(prefix.error());
    if (const cos::PdfString* text = (*prefix)->as_string()) {
      if (text->bytes.size() > kMaxRawPrefix) return invalid("a raw prefix exceeds 2050 bytes");
      range.prefix = text->to_text();
      if (range.prefix.size() > kMaxLabelBytes) return invalid("a decoded prefix exceeds 1024 UTF-8 bytes");
    }
  }
  const cos::Object* s = dict.get("S");
  const auto style_name = s ? s->as_name() : std::nullopt;
  range.style = style_name ? LabelStyle::from_name(*style_name) : LabelStyle(LabelStyle::None);

  // A missing first number, one that is not numeric and one below 1 all become 1, so -5 starts at
  // 1.
  std::int64_t start = 1;
  if (const cos::Object* st = dict.get("St")) {
    if (st->kind() == cos::Object::Kind::Integer || st->kind() == cos::Object::Kind::Real)
      start = std::max<std::int64_t>(st->as_int().value_or(1), 1);
  }
  const auto wide = static_cast<std::uint64_t>(start);
  // An unnumbered range never shows its number, so a huge one is cut to the largest that fits. For
  // the other styles cutting would change labels, so it is refused.
  if (range.style == LabelStyle::None)
    range.start = static_cast<std::uint32_t>(std::min(wide, kNumbers - 1));
  else if (wide >= kNumbers)
    return invalid("a first number exceeds the supported integer range");
  else
    range.start = static_cast<std::uint32_t>(wide);
  return range;
}

std::size_t decimal_length(std::uint64_t n) {
  std::size_t length = 1;
  for (; n >= 10; n /= 10) ++length;
  return length;
}

// The length of a roman numeral: one m a thousand, then its three digits.
std::size_t roman_length(std::uint64_t n) {
  // The table gives the letters needed for each digit from 0 to 9. For 1994 that is 1 for the
  // thousand, then 2, 2 and 2, in all 7 as in mcmxciv.
  static constexpr std::size_t kDigit[] = {0, 1, 2, 3, 2, 1, 2, 3, 4, 2};
  return static_cast<std::size_t>(n / 1000) + kDigit[n / 100 % 10] + kDigit[n / 10 % 10] + kDigit[n % 10];
}

// The longest roman numeral of the numbers from `low` to `high`: the first
// and last thousand-block are scanned; a whole block between them reaches
// its thousands plus 12 (888).
std::size_t longest_roman(std::uint64_t low, std::uint64_t high) {
  // Longer numbers may have shorter numerals, so the last number alone is not enough. From 995 to
  // 3010, the scans cover 995 to 999 and 3000 to 3010, and the whole blocks between give 2 plus
  // 12, the length of 2888. At most two thousand numbers are looked at, however wide the span.
  std::size_t longest = 0;
  const std::uint64_t first_block_end = std::min(high, low / 1000 * 1000 + 999);
  for (std::uint64_t n = low; n <= first_block_end; ++n) longest = std::max(longest, roman_length(n));
  if (high / 1000 == low / 1000) return longest;
  for (std::uint64_t n = high / 1000 * 1000; n <= high; ++n) longest = std::max(longest, roman_length(n));
  if (high / 1000 - low / 1000 > 1) longest = std::max(longest, static_cast<std::size_t>(high / 1000 - 1) + 12);
  return longest;
}

bool is_default(const LabelRange& range) {
  // Numbering 1, 2, 3 from page 0 is what a document shows without labels, so such a range needs
  // no storing.
  return range.first_page == 0 && range.style == LabelStyle::Decimal && range.prefix.empty() && range.start == 1;
}

// Drops each range that only continues the one kept before it; a list of
// plain page numbers becomes empty.
std::vector<LabelRange> merged(std::vector<LabelRange> ranges) {
  // Expects ascending first pages, as the distance is unsigned. Decimal from 1 at page 0 followed
  // by decimal from 6 at page 5 has distance 5, and 1 + 5 is 6, so the second range is dropped.
  std::vector<LabelRange> kept;
  kept.reserve(ranges.size());
  for (LabelRange& range : ranges) {
    if (!kept.empty()) {
      const LabelRange& last = kept.back();
      const std::uint64_t distance = range.first_page - last.first_page;
      // The comparison is made with the range last kept, not the one last seen, so a run of
      // several continuing ranges shrinks to its first.
      if (range.style == last.style && range.prefix == last.prefix && distance < kNumbers &&
          std::uint64_t{last.start} + distance < kNumbers && range.start == last.start + distance)
        continue;
    }
    kept.push_back(std::move(range));
  }
  if (kept.size() == 1 && is_default(kept.front())) kept.clear();
  return kept;
}

// The ranges as read, with plain numbering in front when the first does not
// start at page 0.
std::vector<LabelRange> with_implicit_front(std::vector<LabelRange> ranges) {
  // An empty list gets a range too. The searches for a covering range rely on this: whatever the
  // page, some range starts at or before it.
  if (ranges.empty() || ranges.front().first_page != 0) ranges.insert(ranges.begin(), LabelRange{});
  return ranges;
}

}  // namespace

// --- Styles and ranges ---

LabelStyle LabelStyle::from_name(std::string_view name) {
  if (name == "D") return Decimal;
  if (name == "R") return UpperRoman;
  if (name == "r") return LowerRoman;
  if (name == "A") return UpperAlpha;
  if (name == "a") return LowerAlpha;
  // An unknown style is treated as no number, which leaves the prefix as the whole label.
  return None;
}

std::string_view LabelStyle::name() const {
  switch (value_) {
    case Decimal: return "D";
    case UpperRoman: return "R";
    case LowerRoman: return "r";
    case UpperAlpha: return "A";
    case LowerAlpha: return "a";
    // The writer leaves the S entry out for this style, so the empty name is not stored.
    case None: return "";
  }
  return "";
}

// The limit applies to the number alone; a caller with a prefix passes what the prefix leaves
// over.
OrganizeResult<std::string> LabelStyle::format_checked(std::uint32_t n, std::size_t limit) const {
  std::optional<std::string> text;
  switch (value_) {
    case Decimal: text = std::to_string(n); break;
    case UpperRoman:
    case LowerRoman: text = cos::page_labels::roman(n, limit); break;
    case UpperAlpha:
    case LowerAlpha: text = cos::page_labels::alpha(n, limit); break;
    case None: text.emplace(); break;
  }
  // Covers both a helper that gave no text and the decimal form, which is made without regard to
  // the limit.
  if (!text || text->size() > limit) return invalid("a label exceeds 1024 UTF-8 bytes");
  if (value_ == UpperRoman || value_ == UpperAlpha) return upper(std::move(*text));
  return std::move(*text);
}

// Falls back to decimal digits where the styled form would be too long, so there is always a text
// to show.
std::string LabelStyle::format(std::uint32_t n) const {
  auto text = format_checked(n, kMaxLabelBytes);
  return text ? std::move(*text) : std::to_string(n);
}

// Gives the number shown on a page: a range from page 4 that starts at 3 gives 5 for page 6. An
// unnumbered range returns its start for whatever page is asked.
OrganizeResult<std::uint32_t> LabelRange::number(std::uint64_t page) const {
  if (style == LabelStyle::None) return start;
  if (page < first_page || page - first_page >= kNumbers) return invalid("a page number is too large");
  // The sum is formed in 64 bits, so passing the 32-bit limit is noticed and does not wrap.
  const std::uint64_t n = start + (page - first_page);
  if (n >= kNumbers) return invalid("a page number overflows");
  return static_cast<std::uint32_t>(n);
}

// --- Reading ---

OrganizeResult<> read_label_node(const cos::Document& doc, const cos::Object& node, unsigned depth, std::size_t& budget,
                                 std::unordered_set<cos::ObjRef>& visited, std::vector<LabelRange>& ranges) {
  // Adds the ranges of one node and its kids in reading order. The charge comes first, so even
  // nodes without content use up the budget.
  if (auto charged = charge(budget, 1); !charged) return charged;
  if (depth > kMaxDepth) return invalid("the number tree is too deep");
  // The set covers the whole tree, so a node shared by two parents is refused as well as a true
  // cycle. Nodes without a reference are not recorded; depth and budget bound them.
  if (auto ref = node.as_ref(); ref && !visited.insert(*ref).second)
    return invalid("the number tree repeats a node or contains a cycle");
  auto object = follow(doc, node);
  if (!object) return std::unexpected(object.error());
  const cos::Dict* dict = (*object)->dict_of();
  if (dict == nullptr) return {};

  if (const cos::Object* nums_value = dict->get("Nums")) {
    auto nums = follow(doc, *nums_value);
    if (!nums) return std::unexpected(nums.error());
    if (const cos::Array* pairs = (*nums)->as_array()) {
      // Paid for before the loop starts. An odd element at the end is charged like a pair: five
      // elements cost 3, though two pairs are read.
      if (auto charged = charge(budget, (pairs->size() + 1) / 2); !charged) return charged;
      for (std::size_t k = 0; k < pairs->size() / 2; ++k) {
        const cos::Object& key = (*pairs)[2 * k];
        // An unusable key or label skips its pair and the rest of the tree still counts, while
        // broken references and exceeded limits end the reading.
        if (key.kind() != cos::Object::Kind::Integer && key.kind() != cos::Object::Kind::Real) continue;
        const auto first_page = key.as_int();
        if (!first_page || *first_page < 0) continue;
        auto value = follow(doc, (*pairs)[2 * k + 1]);
        if (!value) return std::unexpected(value.error());
        const cos::Dict* label = (*value)->dict_of();
        if (label == nullptr) continue;
        auto range = range_of(doc, static_cast<std::uint64_t>(*first_page), *label);
        if (!range) return std::unexpected(range.error());
        ranges.push_back(std::move(*range));
      }
    }
  }
  // A node with both Nums and Kids has both read, the Nums first. That order decides which of two
  // ranges for the same page is the later one.
  if (const cos::Object* kids_value = dict->get("Kids")) {
    auto kids = follow(doc, *kids_value);
    if (!kids) return std::unexpected(kids.error());
    if (const cos::Array* list = (*kids)->as_array()) {
      // Kids are charged as a list here and once more when each is visited, so a kid costs two
      // units.
      if (auto charged = charge(budget, list->size()); !charged) return charged;
      if (!list->empty() && depth == kMaxDepth) return invalid("the number tree is too deep");
      for (const cos::Object& kid : *list)
        if (auto read = read_label_node(doc, kid, depth + 1, budget, visited, ranges); !read) return read;
    }
  }
  return {};
}

// Gives ascending ranges with distinct first pages. A document without labels gives an empty list,
// not an error, and no front range is added for pages before the first key.
OrganizeResult<std::vector<LabelRange>> checked_ranges(const cos::Document& doc) {
  const auto root = doc.root();
  const cos::SharedObject catalog = root ? doc.get(*root) : nullptr;
  const cos::Dict* dict = catalog ? catalog->dict_of() : nullptr;
  const cos::Object* tree = dict ? dict->get("PageLabels") : nullptr;
  if (tree == nullptr) return std::vector<LabelRange>{};

  std::vector<LabelRange> ranges;
  std::size_t budget = kBudget;
  std::unordered_set<cos::ObjRef> visited;
  if (auto read = read_label_node(doc, *tree, 0, budget, visited, ranges); !read) return std::unexpected(read.error());
  // The sort has to be stable: with equal first pages the reading order survives, and the loop
  // below lets the later range overwrite the earlier.
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const LabelRange& a, const LabelRange& b) { return a.first_page < b.first_page; });
  // Of ranges with the same first page, the one read last stays.
  std::vector<LabelRange> unique;
  unique.reserve(ranges.size());
  for (LabelRange& range : ranges) {
    if (!unique.empty() && unique.back().first_page == range.first_page)
      unique.back() = std::move(range);
    else
      unique.push_back(std::move(range));
  }
  return unique;
}

// --- Checking and writing ---

OrganizeResult<> check_spans(std::span<const LabelRange> ranges, std::uint64_t page_count) {
  // Finds out whether each label on an existing page fits, without formatting them one by one.
  // Expects the ranges in ascending order, since a range is taken to end where the next begins.
  if (page_count == 0 || ranges.empty()) return {};
  const std::uint64_t last_page = page_count - 1;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const LabelRange& range = ranges[i];
    // A range behind the last page labels nothing, and an unnumbered one has no number that could
    // grow.
    if (range.first_page > last_page || range.style == LabelStyle::None) continue;
    std::uint64_t end = last_page;
    // With ten pages and ranges at 0 and 4, the first ends at page 3. The test for a first page
    // above 0 keeps the subtraction from wrapping.
    if (i + 1 < ranges.size() && ranges[i + 1].first_page > 0) end = std::min(end, ranges[i + 1].first_page - 1);
    if (range.prefix.size() > kMaxLabelBytes) return invalid("a prefix exceeds 1024 UTF-8 bytes");
    const std::uint64_t length = end >= range.first_page ? end - range.first_page + 1 : 1;
    const std::uint64_t last_number = range.start + (length - 1);
    // Capped so that the length is measured on a number that can occur; the overflow itself is
    // reported after the length check.
    const std::uint64_t largest = std::min(last_number, kNumbers - 1);
    std::size_t longest = 0;
    switch (range.style) {
      case LabelStyle::Decimal: longest = decimal_length(largest); break;
      case LabelStyle::UpperAlpha:
      case LabelStyle::LowerAlpha:
        // Alphabetic numbers repeat one letter: 26 is z, 27 is aa, and (27 - 1) / 26 + 1 gives 2.
        longest = static_cast<std::size_t>((std::max<std::uint64_t>(largest, 1) - 1) / 26 + 1);
        break;
      case LabelStyle::UpperRoman:
      // Roman length doesn't rise steadily, as viii is longer than x, so the whole span from the
      // first number is considered.
      case LabelStyle::LowerRoman: longest = longest_roman(range.start, largest); break;
      case LabelStyle::None: break;
    }
    if (range.prefix.size() + longest > kMaxLabelBytes) return invalid("a label exceeds 1024 UTF-8 bytes");
    if (last_number >= kNumbers) return invalid("a page number overflows");
  }
  return {};
}

namespace {

// set_page_label_ranges with the page count known (none: counted here), so
// that callers who have just counted the pages do not walk them again.
OrganizeResult<> write_ranges(cos::Document& doc, std::vector<LabelRange> ranges, std::optional<std::size_t> pages) {
  // The checks from here to check_spans only read the document. The first change comes after the
  // last of them, apart from the removal for an empty list.
  if (auto root = pages_root(doc); !root) return std::unexpected(root.error());
  const auto catalog = doc.root();
  if (!catalog) return std::unexpected(OrganizeError::no_page_tree());

  if (ranges.empty()) {
    const cos::SharedObject object = doc.get(*catalog);
    const cos::Dict* dict = object ? object->dict_of() : nullptr;
    if (dict == nullptr) return std::unexpected(OrganizeError::from_cos(cos::CosError::not_dictionary(*catalog)));
    // Without labels there is nothing to remove, and nothing is stored.
    if (!dict->contains("PageLabels")) return {};
    auto removed = doc.update_dict(catalog->num, catalog->gen, [](cos::Dict& d) { d.remove("PageLabels"); });
    if (!removed) return std::unexpected(OrganizeError::from_cos(removed.error()));
    return {};
  }
  if (ranges.size() > kMaxRanges) return invalid("the number tree has too many entries");
  for (const LabelRange& range : ranges) {
    // A first page above the signed 64-bit range could not be written as an integer key.
    if (range.start == 0 || range.first_page > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return invalid("range starts and first numbers must be valid positive PDF integers");
    if (range.prefix.size() > kMaxLabelBytes) return invalid("a prefix exceeds 1024 UTF-8 bytes");
    // Also covers ranges behind the last page, which check_spans skips. With a prefix of 1000
    // bytes, 24 of the 1024 are left for the number.
    if (auto first = range.style.format_checked(range.start, kMaxLabelBytes - range.prefix.size()); !first)
      return std::unexpected(first.error());
  }
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const LabelRange& a, const LabelRange& b) { return a.first_page < b.first_page; });
  // After sorting, equal first pages stand next to each other, so comparing neighbours finds them
  // all.
  for (std::size_t i = 1; i < ranges.size(); ++i)
    if (ranges[i].first_page == ranges[i - 1].first_page) return invalid("range start pages must be unique");
  if (!pages) {
    auto count = page_count(doc);
    if (!count) return std::unexpected(count.error());
    pages = *count;
  }
  if (auto checked = check_spans(ranges, *pages); !checked) return checked;

  // Keys and label dictionaries alternate in a single node. A lower roman range from page 4
  // starting at 3 becomes the key 4 and a dictionary with S as r and St as 3.
  cos::Array nums;
  nums.reserve(2 * ranges.size());
  for (const LabelRange& range : ranges) {
    nums.emplace_back(static_cast<std::int64_t>(range.first_page));
    cos::Dict label;
    // What equals the default is left out and reads back the same: no S means no number, no P an
    // empty prefix and no St a start of 1.
    if (range.style != LabelStyle::None) label.set("S", cos::Object::name(range.style.name()));
    if (!range.prefix.empty()) label.set("P", cos::Object(cos::PdfString::text(range.prefix)));
    if (range.start != 1) label.set("St", cos::Object(std::int64_t{range.start}));
    nums.emplace_back(std::move(label));
  }
  const cos::ObjRef tree{doc.add(cos::Dict{{"Nums", cos::Object(std::move(nums))}}), 0};
  // The tree is added first, so the catalog never names an object that does not exist yet.
  auto linked =
      doc.update_dict(catalog->num, catalog->gen, [&](cos::Dict& d) { d.set("PageLabels", cos::Object(tree)); });
  if (!linked) return std::unexpected(OrganizeError::from_cos(linked.error()));
  return {};
}

}  // namespace

OrganizeResult<> set_page_label_ranges(cos::Document& doc, std::vector<LabelRange> ranges) {
  return write_ranges(doc, std::move(ranges), std::nullopt);
}

// --- Changing ---

OrganizeResult<> number_pages(cos::Document& doc, std::size_t first, std::size_t last, LabelStyle style,
                              std::string_view prefix, std::uint32_t start) {
  // Both ends are 0-based and belong to the span. In ten plainly numbered pages, giving pages 2 to
  // 4 lower roman from 1 yields decimal 1 at page 0, roman 1 at page 2 and decimal 6 at page 5.
  if (prefix.size() > kMaxLabelBytes) return invalid("a prefix exceeds 1024 UTF-8 bytes");
  auto count = page_count(doc);
  if (!count) return std::unexpected(count.error());
  if (last >= *count) return std::unexpected(OrganizeError::no_such_page(last));
  // A reversed span is reported as a missing first page.
  if (first > last) return std::unexpected(OrganizeError::no_such_page(first));
  auto read = checked_ranges(doc);
  if (!read) return std::unexpected(read.error());
  const std::vector<LabelRange> old = with_implicit_front(std::move(*read));

  std::vector<LabelRange> ranges;
  for (const LabelRange& range : old)
    if (range.first_page < first) ranges.push_back(range);
  // A start of 0 is taken as 1, since the writer refuses 0.
  ranges.push_back({first, style, std::string(prefix), start == 0 ? 1 : start});
  const std::uint64_t after = std::uint64_t{last} + 1;
  if (after < *count) {
    // The pages after the span keep their labels.
    const auto covering =
        std::find_if(old.rbegin(), old.rend(), [&](const LabelRange& range) { return range.first_page <= after; });
    // Picks up the old number of the first page behind the span. If an old range begins right
    // there, this gives its own start, and the loop below passes over it, so no page gets two
    // ranges.
    auto number = covering->number(after);
    if (!number) return std::unexpected(number.error());
    ranges.push_back({after, covering->style, covering->prefix, *number});
  }
  for (const LabelRange& range : old)
    if (range.first_page > after) ranges.push_back(range);
  // Merging removes a break that changes nothing, for instance when the span gets the numbers it
  // already had.
  return write_ranges(doc, merged(std::move(ranges)), *count);
}

// Each element stands for a page of the new order and holds its old index, or nothing for an
// inserted page. The page tree must already have its new order, because the new labels are checked
// against that many pages.
OrganizeResult<> shift_labels(cos::Document& doc, std::span<const std::optional<std::size_t>> origins) {
  auto read = checked_ranges(doc);
  // Labels that can't be read stay as they are, and the page operation goes on without an error.
  if (!read || read->empty()) return {};
  // A range that only continues the one before it is no key of its own.
  const std::vector<LabelRange> old = with_implicit_front(merged(*read));
  // The index of the range that covers an old page.
  auto covering = [&](std::size_t page) {
    // The search finds the first range that starts behind the page, and the one before it covers
    // the page. With ranges at 0, 5 and 9, page 7 finds index 2 and gives 1. The range at page 0
    // keeps the subtraction from going below zero.
    const auto after = std::upper_bound(old.begin(), old.end(), page,
                                        [](std::uint64_t p, const LabelRange& range) { return p < range.first_page; });
    return static_cast<std::size_t>(after - old.begin()) - 1;
  };

  std::vector<LabelRange> ranges;
  std::optional<std::size_t> previous;  // the range of the last page kept
  for (std::size_t position = 0; position < origins.size(); ++position) {
    if (!origins[position]) continue;  // inserted: it continues the range before it
    const std::size_t page = *origins[position];
    const std::size_t index = covering(page);
    const LabelRange& range = old[index];
    // A first page that is kept starts its range again at the new position. If it was removed, the
    // first kept page of that range starts it with its old number: with decimal 1 at page 4,
    // removing page 4 leaves decimal 2 at position 4. Pages removed from the middle make no new
    // range, so the numbers close up.
    if (page == range.first_page) {
      ranges.push_back({position, range.style, range.prefix, range.start});
    } else if (previous != index) {
      auto number = range.number(page);
      if (!number) return std::unexpected(number.error());
      ranges.push_back({position, range.style, range.prefix, *number});
    }
    previous = index;
  }
  // Pages inserted at the front join the first range.
  if (!ranges.empty()) ranges.front().first_page = 0;

  std::vector<LabelRange> shifted = merged(std::move(ranges));
  // Labels that come out unchanged are not written, which avoids storing a new tree for nothing.
  if (shifted == *read) return {};
  return write_ranges(doc, std::move(shifted), origins.size());
}

OrganizeResult<> shift_labels_inserted(cos::Document& doc, std::size_t old_count, std::size_t at, std::size_t count) {
  // Describes the insertion as origins: three old pages with two inserted at 1 give 0, none, none,
  // 1, 2. The elements start out empty, so the loop leaves the inserted positions alone.
  std::vector<std::optional<std::size_t>> origins(old_count + count);
  for (std::size_t i = 0; i < origins.size(); ++i) {
    if (i < at)
      origins[i] = i;
    else if (i >= at + count)
      origins[i] = i - count;
  }
  return shift_labels(doc, origins);
}

}  // namespace tavrel::organize::labels
