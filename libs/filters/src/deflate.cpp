/*
 * Turns input into raw Deflate through a 64 KiB sliding window. write, flush and set_dictionary
 * point the state at their bytes and fill_window copies them in; compress then looks for repeats
 * through hash chains and tallies each decision as a literal or a match. A full symbol buffer or a
 * flush ends a block: write_block builds the Huffman trees from the tallied counts, picks the
 * cheapest of three encodings and appends its bits to the output, which take hands over. A stream
 * starts with reset, then an optional dictionary, then writes, and has to be flushed before its
 * bytes are taken, since bits and undecided input stay inside until then.
 */
#include "deflate.h"

#if defined(__SSE2__)
#include <emmintrin.h>  // part of every x86-64 processor
#endif

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace tavrel::filters::detail {

namespace {

constexpr unsigned kWSize = 1u << 15;
constexpr unsigned kWMask = kWSize - 1;
constexpr unsigned kHashSize = 1u << 15;  // memory level 8
constexpr unsigned kHashMask = kHashSize - 1;
constexpr unsigned kMinMatch = 3;
constexpr unsigned kMaxMatch = 258;
// With this much input ahead, a match of full length can be measured and the next string hashed.
// Without a flush, compress waits for this amount, so its choices do not depend on how the input
// was cut into writes.
constexpr unsigned kMinLookahead = kMaxMatch + kMinMatch + 1;
constexpr unsigned kMaxDist = kWSize - kMinLookahead;
constexpr unsigned kWindowSize = 2 * kWSize;
// A match of three bytes further back than this costs more than its
// literals; zlib drops it.
constexpr unsigned kTooFar = 4096;
// Symbols a block holds at memory level 8 before it is written.
constexpr unsigned kBlockSymbols = (1u << 14) - 1;

constexpr int kLiterals = 256;
constexpr int kLengthCodes = 29;
constexpr int kLCodes = kLiterals + 1 + kLengthCodes;
constexpr int kDCodes = 30;
constexpr int kBLCodes = 19;
// Room for every leaf and inner node: 286 leaves need 285 inner nodes, and the heap leaves index 0
// unused.
constexpr int kHeapSize = 2 * kLCodes + 1;
constexpr int kMaxBits = 15;
constexpr int kMaxBLBits = 7;
constexpr int kEndBlock = 256;
constexpr int kRep3To6 = 16;
constexpr int kZeros3To10 = 17;
constexpr int kZeros11To138 = 18;

constexpr std::uint8_t kExtraLBits[kLengthCodes] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                    2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint8_t kExtraDBits[kDCodes] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                               6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::uint8_t kExtraBLBits[kBLCodes] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};
// The order in which a dynamic block lists the lengths of the code-length codes. write_block cuts
// the unused codes off its end, so a block that needs few of them sends a shorter list.
constexpr std::uint8_t kBLOrder[kBLCodes] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// zlib's parameters of levels 4 to 9: a match long enough to search less,
// long enough not to look for a better one at the next byte, long enough to
// stop searching, and how many earlier strings are tried.
struct Config {
  unsigned good, lazy, nice, chain;
};
constexpr Config kConfigs[10] = {{},
                                 {},
                                 {},
                                 {},
                                 {4, 4, 16, 16},
                                 {8, 16, 32, 32},
                                 {8, 16, 128, 128},
                                 {8, 32, 128, 256},
                                 {32, 128, 258, 1024},
                                 {32, 258, 258, 4096}};

// Deflate sends a Huffman code from its top bit, while send_bits packs from the low bit, so codes
// are stored reversed: 110 of length 3 is kept as 011.
unsigned reverse_bits(unsigned code, int length) {
  unsigned reversed = 0;
  for (int i = 0; i < length; ++i, code >>= 1) reversed = (reversed << 1) | (code & 1);
  return reversed;
}

struct Code {
  std::uint16_t code = 0;
  std::uint16_t length = 0;
};

// Codes of `lengths` in canonical order, bit-reversed for sending.
void assign_codes(Code* tree, int max_code, const std::uint16_t* count) {
  std::uint16_t next[kMaxBits + 1];
  // The first code of each length follows from the counts of the shorter ones. With one code of
  // length 1 and two of length 2, next[1] is 0 and next[2] is (0 + 1) << 1 = 2, which gives 0, 10
  // and 11. count[0] has to be zero, or every code would shift.
  unsigned code = 0;
  for (int bits = 1; bits <= kMaxBits; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = static_cast<std::uint16_t>(code);
  }
  for (int n = 0; n <= max_code; ++n) {
    const int length = tree[n].length;
    if (length != 0) tree[n].code = static_cast<std::uint16_t>(reverse_bits(next[length]++, length));
  }
}

// Lookups from lengths and distances to their codes, with the static trees. Lengths are indexed
// less 3 and distances less 1, so both start at zero.
struct Tables {
  std::uint8_t length_code[256];
  std::uint8_t dist_code[512];
  int base_length[kLengthCodes] = {};
  int base_dist[kDCodes] = {};
  Code static_l[kLCodes + 2];
  Code static_d[kDCodes];

  Tables() {
    int length = 0;
    int code = 0;
    for (; code < kLengthCodes - 1; ++code) {
      base_length[code] = length;
      for (int n = 0; n < (1 << kExtraLBits[code]); ++n) length_code[length++] = static_cast<std::uint8_t>(code);
    }
    // Length 258 (255 here) has a code of its own.
    length_code[length - 1] = static_cast<std::uint8_t>(code);
    int dist = 0;
    for (code = 0; code < 16; ++code) {
      base_dist[code] = dist;
      for (int n = 0; n < (1 << kExtraDBits[code]); ++n) dist_code[dist++] = static_cast<std::uint8_t>(code);
    }
    // From here on each code spans a multiple of 128 distances, so one entry stands for 128 of
    // them and the table stays at 512 entries.
    dist >>= 7;
    for (; code < kDCodes; ++code) {
      base_dist[code] = dist << 7;
      for (int n = 0; n < (1 << (kExtraDBits[code] - 7)); ++n)
        dist_code[256 + dist++] = static_cast<std::uint8_t>(code);
    }
    // dist_of cannot reach these two entries, because a distance of 256 or more gives an index of
    // at least 258; they are set so that the whole table has defined values.
    dist_code[256] = dist_code[257] = 0;
    std::uint16_t count[kMaxBits + 1] = {};
    // Symbols 286 and 287 are not sent but count as eight-bit codes. Without them the nine-bit
    // codes would begin at a lower value and no decoder would agree.
    for (int n = 0; n <= kLCodes + 1; ++n) {
      const int bits = n <= 143 ? 8 : n <= 255 ? 9 : n <= 279 ? 7 : 8;
      static_l[n].length = static_cast<std::uint16_t>(bits);
      ++count[bits];
    }
    assign_codes(static_l, kLCodes + 1, count);
    for (int n = 0; n < kDCodes; ++n) static_d[n] = {static_cast<std::uint16_t>(reverse_bits(n, 5)), 5};
  }
  // Takes the distance less 1. For 1000 the entry is 256 + (1000 >> 7) = 263, which holds code 19;
  // that code starts at 768 and the remaining 232 goes into its extra bits.
  unsigned dist_of(unsigned dist) const { return dist < 256 ? dist_code[dist] : dist_code[256 + (dist >> 7)]; }
};

// Built at the first call; the language makes this initialization run once even when several
// threads compress at the same time.
const Tables& tables() {
  static const Tables t;
  return t;
}

// A dynamic Huffman tree: leaves, then the inner nodes made from them.
struct Tree {
  // Leaves are indexed by symbol and inner nodes follow from the kind's element count on.
  // build_tree overwrites the inner entries for each block, while the leaf counts are collected
  // between blocks.
  std::uint32_t freq[kHeapSize];
  std::uint16_t dad[kHeapSize];
  Code nodes[kHeapSize];
  int max_code = 0;
};

// What each kind of tree codes: its static counterpart, extra bits from
// which symbol on, how many symbols, the longest code.
struct TreeKind {
  // Null for the code-length tree, which has no static form; static_len is then left alone.
  const Code* fixed;
  const std::uint8_t* extra;
  int extra_base;
  int elements;
  int max_length;
};

std::uint16_t load16(const std::uint8_t* p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
std::uint64_t load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

enum class Flush { None, Sync, Finish };

}  // namespace

struct LazyDeflater::State {
  Config config{};
  // Reads of a match's bytes may go a little past the data held.
  alignas(16) std::uint8_t window[kWindowSize + 16];
  alignas(16) std::uint16_t head[kHashSize];
  alignas(16) std::uint16_t prev[kWSize];
  unsigned strstart = 0;
  unsigned lookahead = 0;
  // How many bytes just before strstart still have no entry in the tables, because the three bytes
  // of their strings had not all arrived.
  unsigned insert = 0;
  unsigned match_start = 0;
  unsigned prev_match = 0;
  unsigned match_length = kMinMatch - 1;
  unsigned prev_length = kMinMatch - 1;
  // Signed, because sliding the window can move the start of a long block below zero. Its bytes
  // are then partly gone and the block can no longer be stored as it is.
  long block_start = 0;
  // True while the byte at strstart - 1 has not been sent: it becomes a literal or the start of a
  // match once the string after it has been searched.
  bool match_available = false;
  bool after_sync = false;

  const std::uint8_t* next_in = nullptr;
  std::size_t avail_in = 0;

  // A distance of 0 marks a literal, whose byte is in sym_lc; for a match sym_lc holds the length
  // less 3, so 258 still fits as 255.
  std::uint16_t sym_dist[kBlockSymbols];
  std::uint8_t sym_lc[kBlockSymbols];
  unsigned sym_next = 0;

  Tree ltree, dtree, bltree;
  std::uint16_t bl_count[kMaxBits + 1];
  // A heap from index 1 with the rarest node on top. The tail from heap_max on collects the nodes
  // taken out, so read upwards it gives the root first and each parent before its children.
  int heap[kHeapSize];
  int heap_len = 0;
  int heap_max = 0;
  std::uint8_t depth[kHeapSize];
  // Bits the block takes with its own trees. Some steps subtract before the matching amount is
  // added; the unsigned value wraps and comes out right at the end.
  std::uint64_t opt_len = 0;
  std::uint64_t static_len = 0;

  std::unique_ptr<std::uint8_t[]> out;
  std::size_t out_size = 0;
  std::size_t out_capacity = 0;
  std::uint64_t bit_buf = 0;
  int bit_count = 0;

  State() {
    // longest_match may compare bytes past the input before it cuts its result to the lookahead,
    // so they need defined values from the start.
    std::memset(window, 0, sizeof window);
    std::memset(prev, 0, sizeof prev);
  }

  // --- the window and the string tables ---

  unsigned hash(unsigned p) const {
    // The third byte enters unshifted, so equal hashes and equal first two bytes mean equal third
    // bytes, which longest_match relies on. The first byte loses its top three bits, so different
    // strings can share a hash. Needs three bytes at p.
    return ((unsigned{window[p]} << 10) ^ (unsigned{window[p + 1]} << 5) ^ window[p + 2]) & kHashMask;
  }
  // The string at p goes into the tables; the last one with its hash.
  unsigned insert_string(unsigned p) {
    const unsigned h = hash(p);
    const unsigned before = head[h];
    // Indexed by the position modulo 32 KiB: a string replaces the link of the one a full window
    // before it, which is out of reach by then. A link of 0 ends a chain, so position 0 cannot
    // serve as a match.
    prev[p & kWMask] = static_cast<std::uint16_t>(before);
    head[h] = static_cast<std::uint16_t>(p);
    return before;
  }
  // The strings at [from, to), in order. In a run of one hash each string
  // follows the one before: the table's head is written once at the run's
  // end rather than read back for every string.
  void insert_strings(unsigned from, unsigned to) {
    if (from >= to) return;
    unsigned run = hash(from);
    // The first string of a run links to what the table held. For positions 10 to 13 with one
    // hash, 11 links to 10, 12 to 11 and 13 to 12, and the head is written once, as 13.
    prev[from & kWMask] = head[run];
    for (unsigned p = from + 1; p < to; ++p) {
      const unsigned h = hash(p);
      if (h == run) {
        prev[p & kWMask] = static_cast<std::uint16_t>(p - 1);
        continue;
      }
      head[run] = static_cast<std::uint16_t>(p - 1);
      prev[p & kWMask] = head[h];
      run = h;
    }
    head[run] = static_cast<std::uint16_t>(to - 1);
  }
  // Positions a window back; those that leave it become 0, no string.
  void slide_tables() {
#if defined(__SSE2__)
    // The subtraction saturates at zero: position 40000 becomes 7232 and 20000 becomes 0. Eight
    // entries go at a time, so the tables need their 16-byte alignment and a size divisible by
    // eight.
    const __m128i by = _mm_set1_epi16(static_cast<short>(kWSize));
    auto slide = [&](std::uint16_t* table, unsigned size) {
      for (unsigned i = 0; i < size; i += 8) {
        auto* at = reinterpret_cast<__m128i*>(table + i);
        _mm_store_si128(at, _mm_subs_epu16(_mm_load_si128(at), by));
      }
    };
#else
    auto slide = [](std::uint16_t* table, unsigned size) {
      for (unsigned i = 0; i < size; ++i)
        table[i] = static_cast<std::uint16_t>(table[i] >= kWSize ? table[i] - kWSize : 0);
    };
#endif
    slide(head, kHashSize);
    slide(prev, kWSize);
  }
  void fill_window() {
    do {
      unsigned more = kWindowSize - lookahead - strstart;
      if (strstart >= kWSize + kMaxDist) {
        // Only the filled part of the upper half moves down. Every stored position has to drop by
        // the same 32 KiB here; one left behind would point at other bytes.
        std::memcpy(window, window + kWSize, kWSize - more);
        match_start -= kWSize;
        strstart -= kWSize;
        block_start -= static_cast<long>(kWSize);
        if (insert > strstart) insert = strstart;
        slide_tables();
        more += kWSize;
      }
      if (avail_in == 0) break;
      const auto n = static_cast<unsigned>(std::min<std::size_t>(avail_in, more));
      std::memcpy(window + strstart + lookahead, next_in, n);
      next_in += n;
      avail_in -= n;
      lookahead += n;
      // Strings left over from before the input ran out go in as soon as their bytes arrive. With
      // insert at 2 and one new byte, the string at strstart - 2 is complete and goes in; the next
      // one lacks a byte and waits.
      if (lookahead + insert >= kMinMatch) {
        unsigned str = strstart - insert;
        while (insert) {
          insert_string(str);
          ++str;
          --insert;
          if (lookahead + insert < kMinMatch) break;
        }
      }
    } while (lookahead < kMinLookahead && avail_in != 0);
  }

  // The longest match at strstart along the chain from `cur`, as zlib finds
  // it (the same candidates in the same order, the first of the longest).
  unsigned longest_match(unsigned cur) {
    unsigned chain = config.chain;
    const std::uint8_t* scan = window + strstart;
    // Starting from the previous match's length means that only a strictly longer match replaces
    // match_start; without one the old length is returned, and compress then prefers the earlier
    // match.
    auto best = prev_length;
    unsigned nice = config.nice;
    // Positions at or below the limit are too far back. Near the start it is 0, so the same test
    // also ends a chain at an empty link.
    const unsigned limit = strstart > kMaxDist ? strstart - kMaxDist : 0;
    // With a good match in hand the search is cut to a quarter: at level 6 a previous length of 8
    // or more leaves 32 tries of 128.
    if (prev_length >= config.good) chain >>= 2;
    if (nice > lookahead) nice = lookahead;
    const std::uint16_t start = load16(scan);
    // The last two bytes that a longer match must share. Testing them first rejects most
    // candidates without a full comparison; best is at least 2 here, so the index stays in range.
    std::uint16_t end = load16(scan + best - 1);
    do {
      const std::uint8_t* match = window + cur;
      if (load16(match + best - 1) != end || load16(match) != start) continue;
      // The third bytes are equal when the first two and the hash are.
      unsigned length = kMaxMatch;
      for (unsigned at = 2; at < kMaxMatch; at += 8) {
        if (const std::uint64_t differ = load64(scan + at) ^ load64(match + at)) {
          // The lowest set bit lies in the first differing byte: bit 19 is byte 2, so with at = 10
          // the match is 12 bytes long. Steps of eight from 2 end exactly at 258.
          length = std::min(kMaxMatch, at + static_cast<unsigned>(std::countr_zero(differ)) / 8);
          break;
        }
      }
      if (length > best) {
        match_start = cur;
        best = length;
        if (length >= nice) break;
        end = load16(scan + best - 1);
      }
    } while ((cur = prev[cur & kWMask]) > limit && --chain != 0);
    // The comparison may have run past the input into stale bytes, which must not be counted.
    return best <= lookahead ? best : lookahead;
  }

  // --- symbols and blocks ---

  bool tally_literal(unsigned c) {
    sym_dist[sym_next] = 0;
    sym_lc[sym_next++] = static_cast<std::uint8_t>(c);
    ++ltree.freq[c];
    return sym_next == kBlockSymbols;
  }
  bool tally_match(unsigned dist, unsigned length) {
    sym_dist[sym_next] = static_cast<std::uint16_t>(dist);
    sym_lc[sym_next++] = static_cast<std::uint8_t>(length);
    ++ltree.freq[tables().length_code[length] + kLiterals + 1];
    ++dtree.freq[tables().dist_of(dist - 1)];
    return sym_next == kBlockSymbols;
  }
  void start_block() {
    std::fill_n(ltree.freq, kLCodes, 0u);
    std::fill_n(dtree.freq, kDCodes, 0u);
    std::fill_n(bltree.freq, kBLCodes, 0u);
    // Every block ends with this symbol once, so it is counted before any data.
    ltree.freq[kEndBlock] = 1;
    opt_len = static_len = 0;
    sym_next = 0;
  }

  void reserve(std::size_t more) {
    // Senders write without checking space, so a block's worst case has to be reserved before its
    // first bit. Growth at least doubles the buffer, which keeps repeated copying cheap.
    if (out_capacity - out_size >= more) return;
    const std::size_t capacity = std::max(out_capacity * 2, out_size + more + 4096);
    std::unique_ptr<std::uint8_t[]> larger(new std::uint8_t[capacity]);
    if (out_size) std::memcpy(larger.get(), out.get(), out_size);
    out = std::move(larger);
    out_capacity = capacity;
  }
  // Bits, first bit first; space is reserved a block at a time.
  void send_bits(unsigned value, int length) {
    // Fewer than 32 bits are pending between calls, so a value of up to 16 bits fits in the 64-bit
    // buffer, and full words leave four bytes at a time.
    bit_buf |= std::uint64_t{value} << bit_count;
    bit_count += length;
    if (bit_count >= 32) {
      const auto word = static_cast<std::uint32_t>(bit_buf);
      std::memcpy(out.get() + out_size, &word, 4);
      out_size += 4;
      bit_buf >>= 32;
      bit_count -= 32;
    }
  }
  void send_code(const Code& c) { send_bits(c.code, c.length); }
  void align_to_byte() {
    while (bit_count > 0) {
      out[out_size++] = static_cast<std::uint8_t>(bit_buf);
      bit_buf >>= 8;
      bit_count -= 8;
    }
    bit_buf = 0;
    bit_count = 0;
  }
  // Three header bits, padding to a byte, then the length and its complement, low byte first. With
  // no bytes this is the marker 00 00 FF FF, which flush uses to reach a byte boundary.
  void stored_block(const std::uint8_t* bytes, std::size_t length, bool last) {
    reserve(length + 16);
    send_bits(last ? 1 : 0, 3);
    align_to_byte();
    const auto n = static_cast<std::uint16_t>(length);
    const std::uint8_t header[4] = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                                    static_cast<std::uint8_t>(~n), static_cast<std::uint8_t>(~n >> 8)};
    std::memcpy(out.get() + out_size, header, 4);
    out_size += 4;
    if (length) std::memcpy(out.get() + out_size, bytes, length);
    out_size += length;
  }

  bool smaller(const Tree& tree, int n, int m) const {
    // Equal counts go to the shallower node, which keeps the tree flat and its longest codes
    // short. The order of ties also decides the lengths, and with them the exact output bytes.
    return tree.freq[n] < tree.freq[m] || (tree.freq[n] == tree.freq[m] && depth[n] <= depth[m]);
  }
  void sift_down(const Tree& tree, int k) {
    const int v = heap[k];
    int j = k << 1;
    while (j <= heap_len) {
      if (j < heap_len && smaller(tree, heap[j + 1], heap[j])) ++j;
      if (smaller(tree, v, heap[j])) break;
      heap[k] = heap[j];
      k = j;
      j <<= 1;
    }
    heap[k] = v;
  }
  // Code lengths from the tree's shape, held to the kind's longest code as
  // zlib holds them; the block's cost at these lengths and at the static
  // ones.
  void assign_lengths(Tree& tree, const TreeKind& kind) {
    const int max_code = tree.max_code;
    int overflow = 0;
    std::fill_n(bl_count, kMaxBits + 1, std::uint16_t{0});
    tree.nodes[heap[heap_max]].length = 0;
    int h = heap_max + 1;
    for (; h < kHeapSize; ++h) {
      const int n = heap[h];
      // The parent comes earlier in the heap's tail, so its length is already known. Nodes deeper
      // than the limit are clamped here and repaired below.
      int bits = tree.nodes[tree.dad[n]].length + 1;
      if (bits > kind.max_length) bits = kind.max_length, ++overflow;
      tree.nodes[n].length = static_cast<std::uint16_t>(bits);
      if (n > max_code) continue;
      ++bl_count[bits];
      const int extra = n >= kind.extra_base ? kind.extra[n - kind.extra_base] : 0;
      const std::uint64_t f = tree.freq[n];
      opt_len += f * static_cast<unsigned>(bits + extra);
      if (kind.fixed) static_len += f * static_cast<unsigned>(kind.fixed[n].length + extra);
    }
    if (overflow == 0) return;
    do {
      int bits = kind.max_length - 1;
      while (bl_count[bits] == 0) --bits;
      // One shorter leaf moves down a level and takes a clamped leaf as its sibling. With a limit
      // of 7 and the deepest shorter leaf at 5, a 5 and a 7 become two 6s: the number of codes is
      // unchanged and two clamped nodes are settled.
      --bl_count[bits];
      bl_count[bits + 1] = static_cast<std::uint16_t>(bl_count[bits + 1] + 2);
      --bl_count[kind.max_length];
      overflow -= 2;
    } while (overflow > 0);
    for (int bits = kind.max_length; bits != 0; --bits) {
      int n = bl_count[bits];
      while (n != 0) {
        // The heap's tail is read from its end, the rarest symbols first, so these receive the
        // longest codes.
        const int m = heap[--h];
        if (m > max_code) continue;
        if (tree.nodes[m].length != static_cast<unsigned>(bits)) {
          opt_len += (static_cast<std::uint64_t>(bits) - tree.nodes[m].length) * tree.freq[m];
          tree.nodes[m].length = static_cast<std::uint16_t>(bits);
        }
        --n;
      }
    }
  }
  void build_tree(Tree& tree, const TreeKind& kind) {
    int max_code = -1;
    heap_len = 0;
    heap_max = kHeapSize;
    for (int n = 0; n < kind.elements; ++n) {
      if (tree.freq[n] != 0) {
        heap[++heap_len] = max_code = n;
        depth[n] = 0;
      } else {
        tree.nodes[n].length = 0;
      }
    }
    // At least two codes, even when the block uses one or none.
    while (heap_len < 2) {
      // The added symbol cannot be one already in use: with no distances in the block, codes 0 and
      // 1 are added; with only code 5, code 0. Each gets a one-bit code that is not sent, so its
      // cost is taken off here and assign_lengths adds it back.
      const int node = heap[++heap_len] = max_code < 2 ? ++max_code : 0;
      tree.freq[node] = 1;
      depth[node] = 0;
      --opt_len;
      if (kind.fixed) static_len -= kind.fixed[node].length;
    }
    tree.max_code = max_code;
    for (int n = heap_len / 2; n >= 1; --n) sift_down(tree, n);
    int node = kind.elements;
    do {
      const int n = heap[1];
      heap[1] = heap[heap_len--];
      sift_down(tree, 1);
      const int m = heap[1];
      // The two rarest nodes go to the tail and their parent takes the top of the heap. For counts
      // 1, 1 and 2 the first two join, then meet the third, giving lengths 2, 2 and 1.
      heap[--heap_max] = n;
      heap[--heap_max] = m;
      tree.freq[node] = tree.freq[n] + tree.freq[m];
      depth[node] = static_cast<std::uint8_t>(std::max(depth[n], depth[m]) + 1);
      tree.dad[n] = tree.dad[m] = static_cast<std::uint16_t>(node);
      heap[1] = node++;
      sift_down(tree, 1);
    } while (heap_len >= 2);
    heap[--heap_max] = heap[1];
    assign_lengths(tree, kind);
    assign_codes(tree.nodes, max_code, bl_count);
  }
  // Counts (scan) or sends the code lengths of a tree in the run-length
  // codes of the code-length tree.
  template <bool kSend>
  void code_lengths(Tree& tree, int max_code) {
    int prevlen = -1;
    int nextlen = tree.nodes[0].length;
    int count = 0;
    int max_count = 7;
    int min_count = 4;
    if (nextlen == 0) max_count = 138, min_count = 3;
    // Stops the last run at the end of the tree. Only the counting pass sets it, and it is still
    // in place when the same tree is sent.
    if (!kSend) tree.nodes[max_code + 1].length = 0xffff;  // guard
    for (int n = 0; n <= max_code; ++n) {
      const int curlen = nextlen;
      nextlen = tree.nodes[n + 1].length;
      if (++count < max_count && curlen == nextlen) continue;
      if (count < min_count) {
        if (kSend) {
          do send_code(bltree.nodes[curlen]);
          while (--count != 0);
        } else {
          bltree.freq[curlen] += static_cast<unsigned>(count);
        }
      } else if (curlen != 0) {
        if (kSend) {
          if (curlen != prevlen) {
            send_code(bltree.nodes[curlen]);
            --count;
          }
          send_code(bltree.nodes[kRep3To6]);
          send_bits(static_cast<unsigned>(count - 3), 2);
        } else {
          if (curlen != prevlen) ++bltree.freq[curlen];
          ++bltree.freq[kRep3To6];
        }
      } else if (count <= 10) {
        if (kSend) {
          send_code(bltree.nodes[kZeros3To10]);
          send_bits(static_cast<unsigned>(count - 3), 3);
        } else {
          ++bltree.freq[kZeros3To10];
        }
      } else {
        if (kSend) {
          send_code(bltree.nodes[kZeros11To138]);
          send_bits(static_cast<unsigned>(count - 11), 7);
        } else {
          ++bltree.freq[kZeros11To138];
        }
      }
      count = 0;
      prevlen = curlen;
      if (nextlen == 0) {
        max_count = 138, min_count = 3;
      } else if (curlen == nextlen) {
        // The length is already known to the decoder, so a repeat code alone covers 3 to 6 more; a
        // new length is sent once first, which allows 7.
        max_count = 6, min_count = 3;
      } else {
        max_count = 7, min_count = 4;
      }
    }
  }
  void compress_block(const Code* lcodes, const Code* dcodes) {
    const Tables& t = tables();
    for (unsigned i = 0; i < sym_next; ++i) {
      unsigned dist = sym_dist[i];
      unsigned lc = sym_lc[i];
      if (dist == 0) {
        send_code(lcodes[lc]);
        continue;
      }
      unsigned code = t.length_code[lc];
      send_code(lcodes[code + kLiterals + 1]);
      // A length of 20 is held as 17: code 12, symbol 269, starts at 16 and has two extra bits,
      // which carry 1.
      if (const int extra = kExtraLBits[code]) send_bits(lc - static_cast<unsigned>(t.base_length[code]), extra);
      --dist;
      code = t.dist_of(dist);
      send_code(dcodes[code]);
      if (const int extra = kExtraDBits[code]) send_bits(dist - static_cast<unsigned>(t.base_dist[code]), extra);
    }
    send_code(lcodes[kEndBlock]);
  }
  void write_block(const std::uint8_t* stored, std::uint64_t stored_len, bool last) {
    const Tables& t = tables();
    static constexpr TreeKind kLiteralsKind{nullptr, kExtraLBits, kLiterals + 1, kLCodes, kMaxBits};
    static constexpr TreeKind kDistKind{nullptr, kExtraDBits, 0, kDCodes, kMaxBits};
    static constexpr TreeKind kLengthsKind{nullptr, kExtraBLBits, 0, kBLCodes, kMaxBLBits};
    TreeKind lkind = kLiteralsKind, dkind = kDistKind;
    lkind.fixed = t.static_l;
    dkind.fixed = t.static_d;
    build_tree(ltree, lkind);
    build_tree(dtree, dkind);
    code_lengths<false>(ltree, ltree.max_code);
    code_lengths<false>(dtree, dtree.max_code);
    // Has to follow both counting passes, as they supply the counts of this tree.
    build_tree(bltree, kLengthsKind);
    // The format sends at least four of these lengths, so trimming stops at index 3.
    int max_blindex = kBLCodes - 1;
    for (; max_blindex >= 3; --max_blindex)
      if (bltree.nodes[kBLOrder[max_blindex]].length != 0) break;
    opt_len += 3 * (static_cast<std::uint64_t>(max_blindex) + 1) + 5 + 5 + 4;
    // Bits to whole bytes, rounded up, with the three bits of the block header.
    std::uint64_t opt_lenb = (opt_len + 3 + 7) >> 3;
    const std::uint64_t static_lenb = (static_len + 3 + 7) >> 3;
    if (static_lenb <= opt_lenb) opt_lenb = static_lenb;

    // The 4 is the stored length and its complement. Storing wins a tie, and a null pointer means
    // the bytes have left the window.
    if (stored_len + 4 <= opt_lenb && stored != nullptr) {
      stored_block(stored, stored_len, last);
    } else {
      // Every symbol takes at most 48 bits, the trees a few hundred bytes.
      reserve(std::size_t{sym_next} * 6 + 1024);
      // Equal only when the static cost was the smaller or tied above, so a tie goes to the static
      // trees.
      if (static_lenb == opt_lenb) {
        send_bits((1u << 1) + (last ? 1 : 0), 3);
        compress_block(t.static_l, t.static_d);
      } else {
        send_bits((2u << 1) + (last ? 1 : 0), 3);
        const int lcodes = ltree.max_code + 1, dcodes = dtree.max_code + 1, blcodes = max_blindex + 1;
        send_bits(static_cast<unsigned>(lcodes - 257), 5);
        send_bits(static_cast<unsigned>(dcodes - 1), 5);
        send_bits(static_cast<unsigned>(blcodes - 4), 4);
        for (int rank = 0; rank < blcodes; ++rank) send_bits(bltree.nodes[kBLOrder[rank]].length, 3);
        code_lengths<true>(ltree, lcodes - 1);
        code_lengths<true>(dtree, dcodes - 1);
        compress_block(ltree.nodes, dtree.nodes);
      }
    }
    start_block();
    if (last) {
      reserve(16);
      align_to_byte();
    }
  }
  void flush_block(bool last) {
    write_block(block_start >= 0 ? window + block_start : nullptr,
                static_cast<std::uint64_t>(static_cast<long>(strstart) - block_start), last);
    block_start = strstart;
  }

  // Compresses what the window holds, as zlib's lazy matcher does; without
  // a flush it stops when it needs more input.
  void compress(Flush flush) {
    for (;;) {
      if (lookahead < kMinLookahead) {
        fill_window();
        // Fewer bytes than a full decision needs stay in the window for the next write or flush.
        if (lookahead < kMinLookahead && flush == Flush::None) return;
        if (lookahead == 0) break;
      }
      unsigned hash_head = 0;
      if (lookahead >= kMinMatch) hash_head = insert_string(strstart);
      // The match found for the previous byte is kept while this one is searched; the earlier
      // match is used unless the new one is longer.
      prev_length = match_length;
      prev_match = match_start;
      match_length = kMinMatch - 1;
      if (hash_head != 0 && prev_length < config.lazy && strstart - hash_head <= kMaxDist) {
        match_length = longest_match(hash_head);
        if (match_length == kMinMatch && strstart - match_start > kTooFar) match_length = kMinMatch - 1;
      }
      if (prev_length >= kMinMatch && match_length <= prev_length) {
        // The last position with three bytes of input, so no string is hashed beyond the data.
        const unsigned max_insert = strstart + lookahead - kMinMatch;
        const bool full = tally_match(strstart - 1 - prev_match, prev_length - kMinMatch);
        // The match began one byte back, and that byte has already left the lookahead. For a
        // length of 5 found at 100, strstart is 101: strings 102 to 104 go in and strstart becomes
        // 105.
        lookahead -= prev_length - 1;
        // The strings inside the match, the two already in left out.
        insert_strings(strstart + 1, std::min(strstart + prev_length - 2, max_insert) + 1);
        strstart += prev_length - 1;
        prev_length = 0;
        match_available = false;
        match_length = kMinMatch - 1;
        if (full) flush_block(false);
      } else if (match_available) {
        // The longer match at strstart turns the byte before it into a literal. A block written
        // here ends before strstart, so the byte still pending belongs to the next one.
        if (tally_literal(window[strstart - 1])) flush_block(false);
        ++strstart;
        --lookahead;
      } else {
        match_available = true;
        ++strstart;
        --lookahead;
      }
    }
    if (match_available) {
      // The result can be ignored: a flush of the block follows below in either case.
      tally_literal(window[strstart - 1]);
      match_available = false;
    }
    // The last two strings lack their third byte; fill_window puts them in when more input comes.
    insert = strstart < kMinMatch - 1 ? strstart : kMinMatch - 1;
    if (flush == Flush::Finish) {
      // Written even without symbols, because the stream needs a block marked as last.
      flush_block(true);
    } else if (sym_next) {
      flush_block(false);
    }
  }
};

// A new compressor is a new stream at level 6.
LazyDeflater::LazyDeflater() : s_(std::make_unique<State>()) { reset(6); }
// Defined here because destroying the pointer needs the complete State.
LazyDeflater::~LazyDeflater() = default;

void LazyDeflater::reset(int level) {
  if (level < 4 || level > 9) throw std::invalid_argument("lazy matching is for levels 4 to 9");
  State& s = *s_;
  s.config = kConfigs[level];
  // Clearing the heads is enough: a chain starts there, and a position's link is written before a
  // head names it, so old links cannot be reached.
  std::memset(s.head, 0, sizeof s.head);
  s.strstart = s.lookahead = s.insert = 0;
  s.match_start = s.prev_match = 0;
  s.match_length = s.prev_length = kMinMatch - 1;
  s.block_start = 0;
  s.match_available = false;
  s.after_sync = false;
  s.next_in = nullptr;
  s.avail_in = 0;
  s.start_block();
  s.bit_buf = 0;
  s.bit_count = 0;
}

void LazyDeflater::set_dictionary(std::span<const std::uint8_t> before) {
  State& s = *s_;
  // A full window leaves nothing earlier within reach, so the tables start empty and only the last
  // 32 KiB are loaded.
  if (before.size() >= kWSize) {
    std::memset(s.head, 0, sizeof s.head);
    s.strstart = 0;
    s.block_start = 0;
    s.insert = 0;
    before = before.last(kWSize);
  }
  s.next_in = before.data();
  s.avail_in = before.size();
  s.fill_window();
  while (s.lookahead >= kMinMatch) {
    // All strings but the last two are complete: ten bytes give eight strings, and the other two
    // are left to insert.
    const unsigned n = s.lookahead - (kMinMatch - 1);
    s.insert_strings(s.strstart, s.strstart + n);
    s.strstart += n;
    s.lookahead = kMinMatch - 1;
    s.fill_window();
  }
  s.strstart += s.lookahead;
  // The dictionary can be matched against but is not part of the first block.
  s.block_start = s.strstart;
  s.insert = s.lookahead;
  s.lookahead = 0;
  s.match_length = s.prev_length = kMinMatch - 1;
  s.match_available = false;
  s.next_in = nullptr;
  s.avail_in = 0;
}

void LazyDeflater::write(std::span<const std::uint8_t> data) {
  if (data.empty()) return;
  State& s = *s_;
  s.after_sync = false;
  s.next_in = data.data();
  s.avail_in = data.size();
  // Returns once the input is copied into the window, so the caller may reuse its buffer.
  s.compress(Flush::None);
}

void LazyDeflater::flush(bool last) {
  State& s = *s_;
  // zlib gives nothing for a second flush in a row with no input between.
  if (!last && s.after_sync) return;
  s.next_in = nullptr;
  s.avail_in = 0;
  s.compress(last ? Flush::Finish : Flush::Sync);
  if (!last) {
    // The empty stored block leaves the output on a byte boundary, so another part can be appended
    // directly.
    s.stored_block(nullptr, 0, false);
    s.after_sync = true;
  }
}

LazyDeflater::Output LazyDeflater::take() {
  State& s = *s_;
  Output made{std::move(s.out), s.out_size};
  // The capacity is cleared with the buffer, or the next reserve would find room in memory that is
  // gone. Pending bits are not included, so a flush has to come first.
  s.out_size = s.out_capacity = 0;
  return made;
}

}  // namespace tavrel::filters::detail
