// Word lists to changes: the edit script's runs of deletions and insertions
// grouped into passages, each side with its text, line boxes and anchor;
// and the report text of a comparison.
#include <algorithm>
#include <cmath>

#include "compare/compare.h"

namespace tavrel::compare {
namespace {

// The word a side without words is placed at: the one at `pos`, the last
// one past the end, none in an empty list.
const Word* anchor_at(std::span<const Word> list, std::size_t pos) {
  if (list.empty()) return nullptr;
  return pos < list.size() ? &list[pos] : &list.back();
}

// The word continues the box's line: about the same bottom, not far to
// its right, and not before it.
bool continues(const Rect& box, const Rect& word) {
  const double h = word[3] - word[1];
  return std::abs(box[1] - word[1]) < std::max(h, 1.0) / 2 && word[0] - box[2] < 2 * std::max(h, 4.0) &&
         word[0] >= box[0] - 1;
}

}  // namespace

std::string_view kind_name(Kind kind) {
  switch (kind) {
    case Kind::Inserted: return "Inserted";
    case Kind::Deleted: return "Deleted";
    case Kind::Replaced: break;
  }
  return "Replaced";
}

std::size_t Comparison::count(Kind kind) const {
  return static_cast<std::size_t>(std::ranges::count(changes, kind, &Change::kind));
}

Side side(std::span<const Word> words, const Word* anchor) {
  Side out;
  if (words.empty()) {
    if (anchor) {
      out.page = anchor->page;
      out.at = anchor->rect;
    }
    return out;
  }
  out.page = words.front().page;
  for (const Word& w : words) {
    if (!out.text.empty()) out.text += ' ';
    out.text += w.text;
    if (!out.rects.empty() && continues(out.rects.back(), w.rect)) {
      Rect& box = out.rects.back();
      box = {std::min(box[0], w.rect[0]), std::min(box[1], w.rect[1]), std::max(box[2], w.rect[2]),
             std::max(box[3], w.rect[3])};
    } else {
      out.rects.push_back(w.rect);
    }
  }
  return out;
}

Comparison compare(std::span<const Word> older, std::span<const Word> newer) {
  std::vector<std::uint64_t> a, b;
  a.reserve(older.size());
  b.reserve(newer.size());
  for (const Word& w : older) a.push_back(hash(w.text));
  for (const Word& w : newer) b.push_back(hash(w.text));
  std::vector<Op> ops;
  ops.reserve(std::max(a.size(), b.size()));
  diff(a, b, ops, 0);

  Comparison out;
  out.old_words = older.size();
  out.new_words = newer.size();
  std::size_t i = 0, j = 0;
  for (std::size_t p = 0; p < ops.size();) {
    if (ops[p] == Op::Equal) {
      ++i, ++j, ++p;
      continue;
    }
    const std::size_t i0 = i, j0 = j;
    for (; p < ops.size() && ops[p] != Op::Equal; ++p) (ops[p] == Op::Delete ? i : j) += 1;
    Change change;
    change.older = side(older.subspan(i0, i - i0), anchor_at(older, i));
    change.newer = side(newer.subspan(j0, j - j0), anchor_at(newer, j));
    change.kind = i == i0 ? Kind::Inserted : j == j0 ? Kind::Deleted : Kind::Replaced;
    out.changes.push_back(std::move(change));
  }
  return out;
}

std::string report(const Comparison& comparison, std::string_view old_name, std::string_view new_name) {
  using std::to_string;
  std::string out = "Compare Report\n\nOld file: ";
  out += old_name;
  out += "\nNew file: ";
  out += new_name;
  const std::size_t n = comparison.changes.size();
  out += "\n\n" + to_string(n) + (n == 1 ? " change: " : " changes: ") + to_string(comparison.count(Kind::Replaced)) +
         " replaced, " + to_string(comparison.count(Kind::Inserted)) + " inserted, " +
         to_string(comparison.count(Kind::Deleted)) + " deleted.\n";
  if (comparison.changes.empty()) return out + "\nThe documents' text is identical.\n";
  std::size_t number = 0;
  for (const Change& c : comparison.changes) {
    out += "\n" + to_string(++number) + ". ";
    out += kind_name(c.kind);
    out += " (old page " + to_string(c.older.page + 1) + ", new page " + to_string(c.newer.page + 1) + ")\n";
    if (!c.older.text.empty()) out += "   Old: " + c.older.text + "\n";
    if (!c.newer.text.empty()) out += "   New: " + c.newer.text + "\n";
  }
  return out;
}

}  // namespace tavrel::compare
