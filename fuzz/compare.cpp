// Two hostile word lists through the word diff and the comparison, and two
// hostile page pictures through the visual regions. Words come from a small
// vocabulary (so that lists share words) or raw input bytes. The edit script
// must turn the older hashes into the newer ones, a list compared with
// itself must show no change, and every region must lie in the first
// picture.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "byte_reader.h"
#include "compare/compare.h"

using namespace tavrel::compare;

namespace {

struct Reader : tavrel::fuzz::ByteReader {};

const char* const kWords[] = {"the", "a", "The", "cat", "sat", "on", "mat", "", "\xc3\xa9t\xc3\xa9", "\xff\xfe", "-"};

std::vector<Word> words(Reader& in, std::size_t count) {
  std::vector<Word> out;
  for (std::size_t i = 0; i < count; ++i) {
    Word w;
    const std::uint8_t b = in.byte();
    if (b < 200) {
      w.text = kWords[b % std::size(kWords)];
    } else {
      const std::size_t n = std::min<std::size_t>(b - 200, in.size - in.at);
      w.text.assign(reinterpret_cast<const char*>(in.data) + in.at, n);
      in.at += n;
    }
    w.page = in.byte() % 3;
    const double x = static_cast<std::int8_t>(in.byte()) * 8.0, y = in.byte() * 4.0;
    w.rect = {x, y, x + in.byte(), y + (in.byte() == 255 ? NAN : 10.0)};
    out.push_back(std::move(w));
  }
  return out;
}

std::vector<std::uint64_t> hashes(const std::vector<Word>& list) {
  std::vector<std::uint64_t> out;
  for (const Word& w : list) out.push_back(hash(w.text));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in{data, size};
  const std::uint8_t tolerance = in.byte();
  const std::size_t old_count = in.byte() * 4, new_count = in.byte() * 4;
  const std::vector<Word> older = words(in, old_count), newer = words(in, new_count);

  const std::vector<std::uint64_t> a = hashes(older), b = hashes(newer);
  std::vector<Op> ops;
  diff(a, b, ops, 0);
  std::vector<std::uint64_t> made;
  std::size_t i = 0, j = 0;
  for (Op op : ops) {
    if (op == Op::Equal) {
      if (i >= a.size() || j >= b.size() || a[i] != b[j]) std::abort();
      made.push_back(a[i++]), ++j;
    } else if (op == Op::Delete) {
      if (i++ >= a.size()) std::abort();
    } else {
      if (j >= b.size()) std::abort();
      made.push_back(b[j++]);
    }
  }
  if (i != a.size() || made != b) std::abort();

  const Comparison c = compare(older, newer);
  if (c.old_words != older.size() || c.new_words != newer.size()) std::abort();
  if (c.changes.size() > older.size() + newer.size()) std::abort();
  for (const Change& change : c.changes) {
    if (change.kind == Kind::Inserted && !change.older.rects.empty()) std::abort();
    if (change.kind == Kind::Deleted && !change.newer.rects.empty()) std::abort();
  }
  (void)report(c, "old \xff name", "new");
  if (!compare(older, older).changes.empty()) std::abort();

  // The pictures: sizes from the input, pixels from what is left (possibly
  // fewer than the size says).
  const std::uint32_t aw = in.byte() % 80 + 1, ah = in.byte() % 80 + 1;
  const std::uint32_t bw = in.byte() % 80, bh = in.byte() % 80;
  const std::size_t left = size - in.at;
  const std::size_t half = left / 2;
  const Bitmap first{{data + in.at, std::min<std::size_t>(half, std::size_t{aw} * ah * 4)}, aw, ah};
  const Bitmap second{{data + in.at + half, left - half}, bw, bh};
  for (const Region& r : visual_regions(first, second, tolerance))
    if (r[0] > r[2] || r[1] > r[3] || r[2] > aw || r[3] > ah) std::abort();
  if (!visual_regions(first, first, tolerance).empty()) std::abort();
  return 0;
}
