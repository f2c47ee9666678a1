// The edit script between two lists of word hashes: common prefix and
// suffix, then an exact shortest script for small middles and, for large
// ones, a cut at elements unique on both sides.
#include <algorithm>
#include <array>
#include <limits>
#include <unordered_map>

#include "compare/compare.h"
#include "platform/siphash.h"

namespace tavrel::compare {
namespace {

using Hashes = std::span<const std::uint64_t>;

// Above this many elements in all, the exact script's memory (a copy of V
// per step) would grow too large.
constexpr std::size_t kExactLimit = 3000;
constexpr int kDeepest = 8;

void replaced(Hashes a, Hashes b, std::vector<Op>& ops) {
  ops.insert(ops.end(), a.size(), Op::Delete);
  ops.insert(ops.end(), b.size(), Op::Insert);
}

// Myers' greedy shortest edit script; both parts non-empty and n ≤ 3000.
void exact(Hashes a, Hashes b, std::vector<Op>& ops) {
  const long na = static_cast<long>(a.size()), nb = static_cast<long>(b.size());
  const long n = na + nb, off = n + 1;
  std::vector<std::int32_t> v(static_cast<std::size_t>(2 * n + 3), 0);
  // Step d keeps diagonals -d-1 .. d+1 (2d + 3 entries) from d(d + 2) on.
  std::vector<std::int32_t> saved;
  long last = 0;
  for (long d = 0;; ++d) {
    saved.insert(saved.end(), v.begin() + (off - d - 1), v.begin() + (off + d + 2));
    bool reached = false;
    for (long k = -d; k <= d; k += 2) {
      long x = (k == -d || (k != d && v[off + k - 1] < v[off + k + 1])) ? v[off + k + 1] : v[off + k - 1] + 1;
      long y = x - k;
      while (x < na && y < nb && a[x] == b[y]) ++x, ++y;
      v[off + k] = static_cast<std::int32_t>(x);
      if (x >= na && y >= nb) {
        reached = true;
        break;
      }
    }
    if (reached) {
      last = d;
      break;
    }
  }
  std::vector<Op> back;
  long x = na, y = nb;
  for (long d = last; d >= 0; --d) {
    const std::int32_t* at = saved.data() + d * (d + 2) + d + 1;  // at[k] for k in -d-1 .. d+1
    const long k = x - y;
    const long prev = (k == -d || (k != d && at[k - 1] < at[k + 1])) ? k + 1 : k - 1;
    const long px = at[prev], py = px - prev;
    while (x > px && y > py) back.push_back(Op::Equal), --x, --y;
    if (d > 0) back.push_back(x == px ? Op::Insert : Op::Delete);
    x = px, y = py;
  }
  ops.insert(ops.end(), back.rbegin(), back.rend());
}

// The anchors of a large middle: a longest chain of pairs unique on both
// sides whose positions increase on both; false when there is none.
bool by_anchors(Hashes a, Hashes b, std::vector<Op>& ops, int depth) {
  struct Seen {
    std::uint32_t in_a = 0, in_b = 0;
    std::size_t at_a = 0, at_b = 0;
  };
  std::unordered_map<std::uint64_t, Seen> seen;
  seen.reserve(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    Seen& s = seen[a[i]];
    if (s.in_a < 2) ++s.in_a;
    s.at_a = i;
  }
  for (std::size_t j = 0; j < b.size(); ++j) {
    auto it = seen.find(b[j]);
    if (it == seen.end()) continue;
    if (it->second.in_b < 2) ++it->second.in_b;
    it->second.at_b = j;
  }
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (const auto& [key, s] : seen)
    if (s.in_a == 1 && s.in_b == 1) pairs.emplace_back(s.at_a, s.at_b);
  if (pairs.empty()) return false;
  std::sort(pairs.begin(), pairs.end());

  // Patience sorting: each pile is represented by the pair on its top.
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> tops, before(pairs.size(), kNone);
  for (std::size_t p = 0; p < pairs.size(); ++p) {
    const auto pile = std::lower_bound(tops.begin(), tops.end(), pairs[p].second,
                                       [&](std::size_t top, std::size_t j) { return pairs[top].second < j; });
    if (pile != tops.begin()) before[p] = *(pile - 1);
    if (pile == tops.end())
      tops.push_back(p);
    else
      *pile = p;
  }
  std::vector<std::size_t> chain;
  for (std::size_t p = tops.back(); p != kNone; p = before[p]) chain.push_back(p);
  std::reverse(chain.begin(), chain.end());

  std::size_t from_a = 0, from_b = 0;
  for (std::size_t p : chain) {
    const auto [i, j] = pairs[p];
    diff(a.subspan(from_a, i - from_a), b.subspan(from_b, j - from_b), ops, depth + 1);
    ops.push_back(Op::Equal);
    from_a = i + 1, from_b = j + 1;
  }
  diff(a.subspan(from_a), b.subspan(from_b), ops, depth + 1);
  return true;
}

}  // namespace

std::uint64_t hash(std::string_view text) {
  // Most words fit the buffer on the stack.
  std::array<std::uint8_t, 64> small;
  std::vector<std::uint8_t> large;
  std::span<std::uint8_t> bytes(small);
  if (text.size() < small.size()) {
    bytes = bytes.first(text.size() + 1);
  } else {
    large.resize(text.size() + 1);
    bytes = large;
  }
  std::copy(text.begin(), text.end(), bytes.begin());
  bytes.back() = 0xFF;
  return platform::siphash<1, 3>(0, 0, bytes);
}

void diff(Hashes a, Hashes b, std::vector<Op>& ops, int depth) {
  std::size_t prefix = 0;
  while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
         a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
    ++suffix;
  ops.insert(ops.end(), prefix, Op::Equal);
  const Hashes ma = a.subspan(prefix, a.size() - prefix - suffix);
  const Hashes mb = b.subspan(prefix, b.size() - prefix - suffix);
  if (ma.size() + mb.size() > kExactLimit) {
    if (depth > kDeepest || !by_anchors(ma, mb, ops, depth)) replaced(ma, mb, ops);
  } else if (ma.empty() || mb.empty()) {
    replaced(ma, mb, ops);
  } else {
    exact(ma, mb, ops);
  }
  ops.insert(ops.end(), suffix, Op::Equal);
}

}  // namespace tavrel::compare
