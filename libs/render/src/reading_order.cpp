#include "render/reading_order.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "platform/bidi.h"
#include "platform/float_order.h"
#include "text_chars.h"

namespace tavrel::render::text {
namespace {

using platform::max_ignoring_nan;
using platform::min_ignoring_nan;

bool total_less(float a, float b) { return platform::total_cmp(a, b) < 0; }

float height(const Rect& r) { return r.y1 - r.y0; }
float width(const Rect& r) { return r.x1 - r.x0; }
float centre_y(const Rect& r) { return (r.y0 + r.y1) / 2; }
// A glyph's height, never below 0.1 so that ratios and tolerances stay usable.
float floor_height(const Rect& r) { return max_ignoring_nan(height(r), 0.1f); }

Rect unite(const Rect& a, const Rect& b) {
  return {min_ignoring_nan(a.x0, b.x0), min_ignoring_nan(a.y0, b.y0), max_ignoring_nan(a.x1, b.x1),
          max_ignoring_nan(a.y1, b.y1)};
}

bool in(char32_t c, char32_t first, char32_t last) { return c >= first && c <= last; }

bool is_cjk(char32_t c) {
  return in(c, 0x1100, 0x11FF) || in(c, 0x2E80, 0x9FFF) || in(c, 0xAC00, 0xD7AF) || in(c, 0xF900, 0xFAFF) ||
         in(c, 0xFF00, 0xFFEF) || in(c, 0x20000, 0x3134F);
}

// Scripts written without spaces between words, or with combining marks
// that sit apart from their base.
bool is_unspaced_script(char32_t c) {
  return in(c, 0x0300, 0x036F) || in(c, 0x0900, 0x0DFF) || in(c, 0x0E00, 0x0EFF) || in(c, 0x1000, 0x109F) ||
         in(c, 0x1780, 0x17FF);
}

// Characters that fill the space between an entry and its page number.
bool is_leader(char32_t c) { return c == '.' || c == 0x00B7 || c == 0x2026 || c == '_' || c == '-'; }

// What the gap and right-to-left rules ask of a glyph's text.
struct Traits {
  bool cjk = false;
  bool unspaced = false;
  bool rtl = false;
  bool blank = true;
  // No letter, mark or digit: white space, punctuation, symbols.
  bool neutral = true;
  // The number of its characters when all are leader characters, else 0.
  std::size_t leaders = 0;
  // Only full stops.
  bool stops = true;
};

bool is_letter_mark_or_digit(char32_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
  const auto cp = static_cast<UChar32>(c);
  return u_isalnum(cp) || (U_GET_GC_MASK(cp) & U_GC_M_MASK) != 0;
}

Traits traits_of(std::string_view text) {
  Traits t;
  bool only_leaders = true;
  for (char32_t c : platform::decode_utf8_lossy(text)) {
    t.cjk |= is_cjk(c);
    t.unspaced |= is_unspaced_script(c);
    t.rtl |= is_strong_rtl(c);
    t.blank &= is_white_space(c);
    t.neutral &= !is_letter_mark_or_digit(c);
    only_leaders &= is_leader(c);
    t.stops &= c == '.';
    ++t.leaders;
  }
  if (!only_leaders) t.leaders = 0;
  return t;
}

bool finite(const Rect& r) {
  return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1);
}

// How far an overprinted copy of a glyph may stand from it.
float copy_tolerance(const Rect& r) { return 0.2f * floor_height(r); }

// Whether `later` is an overprinted copy of `earlier` (their texts aside):
// nearly the same place and size, and covering at least half of the
// narrower one along the line. The same letter set tight after itself, as
// in a kerned "ll", starts within the tolerance too but covers less. Both
// boxes are finite, so no value compared is NaN.
bool covers_as_copy(const Rect& earlier, const Rect& later) {
  const float tolerance = copy_tolerance(later);
  const float overlap = std::min(earlier.x1, later.x1) - std::max(earlier.x0, later.x0);
  return std::abs(later.x0 - earlier.x0) < tolerance && std::abs(later.y0 - earlier.y0) < tolerance &&
         std::abs(height(later) - height(earlier)) < tolerance &&
         overlap >= 0.5f * std::min(width(earlier), width(later));
}

// A string drawn again whole a little beside its first drawing (a shadow, a
// fake bold a few points wide): the same glyphs, at least two, on the same
// line in the same size, its span meeting the first's. Glyph by glyph such
// copies stand too far apart to be found, and sorted along the line they
// interleave ("twtwicicee"); a reader sees the word once. Marks every glyph
// of such a copy in `dropped`. Strings are the runs of glyphs drawn one
// after another along a line; copies drawn apart stay.
void drop_string_copies(const std::vector<Rect>& box, const std::vector<std::size_t>& source,
                        std::span<const ExtractedGlyph> glyphs, std::vector<bool>& dropped) {
  const std::size_t n = box.size();
  struct Drawn {
    std::size_t first, end;
    Rect box;
    std::string text;
  };
  std::vector<Drawn> drawn;
  for (std::size_t i = 0; i < n; ++i) {
    const Rect& b = box[i];
    if (!drawn.empty()) {
      Drawn& d = drawn.back();
      const Rect& p = box[i - 1];
      const float m = min_ignoring_nan(floor_height(p), floor_height(b));
      if (b.x0 >= p.x0 && b.x0 - p.x1 < 3 * m && std::abs(centre_y(b) - centre_y(p)) < 0.5f * m) {
        d.end = i + 1;
        d.box = unite(d.box, b);
        d.text += glyphs[source[i]].glyph.text;
        d.text += '\0';
        continue;
      }
    }
    drawn.push_back(Drawn{i, i + 1, b, glyphs[source[i]].glyph.text + '\0'});
  }
  // Earlier strings by text, the latest few of each: a copy is drawn soon
  // after its original, and the bound keeps a page of one repeated string
  // linear.
  constexpr std::size_t kLooked = 32;
  std::unordered_map<std::string_view, std::vector<std::size_t>> by_text;
  for (std::size_t r = 0; r < drawn.size(); ++r) {
    const Drawn& d = drawn[r];
    if (d.end - d.first < 2 || !finite(d.box)) continue;
    std::vector<std::size_t>& earlier = by_text[d.text];
    const float h = floor_height(d.box);
    const bool copy = std::any_of(earlier.begin(), earlier.end(), [&](std::size_t e) {
      const Rect& o = drawn[e].box;
      const float overlap = std::min(o.x1, d.box.x1) - std::max(o.x0, d.box.x0);
      if (!(overlap > 0 && std::abs(o.y0 - d.box.y0) < 0.3f * h && std::abs(height(o) - height(d.box)) < 0.2f * h)) {
        return false;
      }
      // Moved as a whole: every glyph by the same step as the first.
      if (drawn[e].end - drawn[e].first != d.end - d.first) return false;
      const std::size_t from = drawn[e].first;
      const float dx = box[d.first].x0 - box[from].x0, dy = box[d.first].y0 - box[from].y0;
      for (std::size_t k = 1; k < d.end - d.first; ++k) {
        const Rect& a = box[from + k];
        const Rect& b = box[d.first + k];
        if (!(std::abs(b.x0 - a.x0 - dx) < 0.1f * h && std::abs(b.y0 - a.y0 - dy) < 0.1f * h)) return false;
      }
      return true;
    });
    if (copy) {
      for (std::size_t i = d.first; i < d.end; ++i) dropped[i] = true;
      continue;
    }
    if (earlier.size() == kLooked) earlier.erase(earlier.begin());
    earlier.push_back(r);
  }
}

// Set in the key of a text longer than seven bytes, which is its hash.
constexpr std::uint64_t kHashedText = std::uint64_t{1} << 63;

// A key of a glyph's text for hashing: for texts of up to seven bytes
// (nearly every glyph) their bytes and length, so that equal keys mean
// equal texts; for longer ones their hash, kHashedText set.
std::uint64_t text_key(std::string_view text) {
  if (text.size() > 7) return std::hash<std::string_view>{}(text) | kHashedText;
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < text.size(); ++i) bytes |= std::uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
  return bytes | (std::uint64_t{text.size()} << 56);
}

// The binary exponent of a finite positive float of at least the smallest
// normal one (ilogb without the library call).
int exponent_of(float v) { return static_cast<int>((std::bit_cast<std::uint32_t>(v) >> 23) & 0xFF) - 127; }

// Whether every coordinate of a box lies within 10^12 of the origin: then
// every cell that the search for its originals reads can be computed (see
// CopyIndex::cell), being less than 1.5 × 10^12 units out at at most 2^3
// cells per unit.
bool near_origin(const Rect& r) {
  // The bits of a float's magnitude order as the magnitudes do, NaN above
  // infinity; one comparison of the largest tests all four.
  auto magnitude = [](float v) { return std::bit_cast<std::uint32_t>(v) & 0x7FFFFFFFu; };
  const std::uint32_t largest =
      std::max(std::max(magnitude(r.x0), magnitude(r.y0)), std::max(magnitude(r.x1), magnitude(r.y1)));
  return largest < magnitude(1e12f);
}

// The glyphs kept so far, filed by text and place, so that looking for an
// earlier copy of a glyph reads a few cells instead of every glyph before
// it. A glyph goes into the grid of its scale (its tolerance rounded down
// to a power of two), whose cells are eight times that, in the cell of its
// x0 and y0. A copy of a glyph has nearly its height, so it is filed at one
// of at most two scales, within the glyph's tolerance: a window that meets
// at most two cells each way. Glyphs whose box or tolerance is not finite
// are neither filed nor looked for.
class CopyIndex {
 public:
  // Empties the index for a flow of `glyphs` glyphs, keeping its storage.
  void reset(std::size_t glyphs) {
    std::size_t buckets = 16;
    while (buckets < glyphs) buckets *= 2;
    heads_.assign(buckets, kNone);
    nodes_.clear();
    nodes_.reserve(glyphs);
  }

  // Lets go of storage for more than `glyphs` glyphs.
  void trim(std::size_t glyphs) {
    // Swapped with empty lists: assigning `{}` keeps the storage.
    if (heads_.capacity() > glyphs) decltype(heads_)().swap(heads_);
    if (nodes_.capacity() > glyphs) decltype(nodes_)().swap(nodes_);
  }

  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

  // The filing of a glyph filed so far that glyph `pos`, whose text has the
  // key `key_of_text`, copies; kNone when there is none, and then glyph
  // `pos` is filed (filings are numbered in the order filed).
  //
  // The filing `hint` (or kNone) is tried first: a run drawn again copies
  // its first drawing glyph by glyph, so the filing after the one the last
  // copy matched is nearly always the next match. Taking it without reading
  // the cells gives the search's answer: a filed glyph that glyph `pos`
  // covers as a copy lies within its tolerance of it and has nearly its
  // height, which puts its filing at a scale the search reads and in a cell
  // of that scale's window (every comparison rounds the way that keeps it
  // so). The search reads a window only where its cells can be computed, so
  // the hint is taken only for boxes near enough the origin for every
  // window to be.
  template <class Text>
  [[gnu::always_inline]] std::size_t copied_or_filed(std::size_t pos, const std::vector<Rect>& boxes,
                                                     std::uint64_t key_of_text, Text text, std::size_t hint) {
    if (hint < nodes_.size() && nodes_[hint].key.text == key_of_text && near_origin(boxes[pos]) &&
        copies(nodes_[hint], pos, boxes, key_of_text, text)) {
      return hint;
    }
    return searched_or_filed(pos, boxes, key_of_text, text);
  }

 private:
  struct Key {
    std::uint64_t text = 0;
    std::int64_t x = 0;
    std::int64_t y = 0;
    int scale = 0;
    bool operator==(const Key&) const = default;
  };
  struct Node {
    Key key;
    std::size_t pos = 0;
    std::size_t next = kNone;
  };
  // The cells, at one scale, that a glyph's copies can be filed in.
  struct Window {
    std::int64_t x0, x1, y0, y1;
  };

  // Whether glyph `pos`, whose box is finite, copies the glyph filed as
  // `node`, whose text has the same key. Equal keys of texts that were not
  // hashed are equal texts.
  template <class Text>
  static bool copies(const Node& node, std::size_t pos, const std::vector<Rect>& boxes, std::uint64_t key_of_text,
                     Text text) {
    return covers_as_copy(boxes[node.pos], boxes[pos]) &&
           ((key_of_text & kHashedText) == 0 || text(node.pos) == text(pos));
  }

  // copied_or_filed() without the hint. Out of line: inlined, it crowds
  // the arrangement's own loops out of inlining.
  template <class Text>
  [[gnu::noinline]] std::size_t searched_or_filed(std::size_t pos, const std::vector<Rect>& boxes,
                                                  std::uint64_t key_of_text, Text text) {
    const Rect& r = boxes[pos];
    const float tolerance = copy_tolerance(r);
    if (!finite(r) || !std::isfinite(tolerance)) return kNone;
    const int low = exponent_of(0.2f * max_ignoring_nan(height(r) - tolerance, 0.1f));
    const int high = exponent_of(0.2f * max_ignoring_nan(height(r) + tolerance, 0.1f));
    // A little more than the tolerance, against rounding at a cell's edge.
    const float reach = 1.01f * tolerance;
    for (int scale = low; scale <= high; ++scale) {
      const std::optional<Window> w = window(r, reach, scale);
      if (!w) continue;
      for (std::int64_t x = w->x0; x <= w->x1; ++x) {
        for (std::int64_t y = w->y0; y <= w->y1; ++y) {
          const Key key{key_of_text, x, y, scale};
          for (std::size_t k = heads_[bucket(key)]; k != kNone; k = nodes_[k].next) {
            if (nodes_[k].key == key && copies(nodes_[k], pos, boxes, key_of_text, text)) return k;
          }
        }
      }
    }
    add(pos, r, tolerance, key_of_text);
    return kNone;
  }

  // Files glyph `pos`, whose box `r` is finite, as is its tolerance.
  void add(std::size_t pos, const Rect& r, float tolerance, std::uint64_t text) {
    const int scale = exponent_of(tolerance);
    const double per = per_cell(scale);
    const auto x = cell(r.x0, per);
    const auto y = cell(r.y0, per);
    if (!x || !y) return;
    const Key key{text, *x, *y, scale};
    std::size_t& head = heads_[bucket(key)];
    nodes_.push_back(Node{key, pos, head});
    head = nodes_.size() - 1;
  }

  // Inlined: called for every glyph and scale, out of line it costs as much
  // as the cells themselves.
  [[gnu::always_inline]] static std::optional<Window> window(const Rect& r, float reach, int scale) {
    const double per = per_cell(scale);
    const auto x0 = cell(r.x0 - reach, per), x1 = cell(r.x0 + reach, per);
    const auto y0 = cell(r.y0 - reach, per), y1 = cell(r.y0 + reach, per);
    if (!x0 || !x1 || !y0 || !y1) return std::nullopt;
    return Window{*x0, *x1, *y0, *y1};
  }

  // Cells per unit at a scale, 2^-(scale + 3), built from its bits: a power
  // of two, so that multiplying by it is exact. Scales run from -6 (the
  // smallest tolerance, 0.02) to 125.
  static double per_cell(int scale) {
    const int exponent = std::clamp(-(scale + 3), -1022, 1023);
    return std::bit_cast<double>(static_cast<std::uint64_t>(exponent + 1023) << 52);
  }

  // The cell of a coordinate; none far outside any page. The conversion
  // rounds toward zero; one step down makes it the floor.
  static std::optional<std::int64_t> cell(float v, double per) {
    const double c = double{v} * per;
    if (!(std::abs(c) < 1e15)) return std::nullopt;
    const auto whole = static_cast<std::int64_t>(c);
    return static_cast<double>(whole) > c ? whole - 1 : whole;
  }

  // Rows, scales and texts are spread by a multiplication; neighbouring
  // cells of a row go to neighbouring buckets. The text must take part:
  // without it, glyphs of many different texts drawn at one spot (which
  // are no copies, so all are filed) share one bucket, and looking for
  // copies becomes quadratic.
  std::size_t bucket(const Key& key) const {
    std::uint64_t row = static_cast<std::uint64_t>(key.y) * 0x9E3779B97F4A7C15ull;
    row ^= static_cast<std::uint64_t>(static_cast<std::int64_t>(key.scale)) * 0xC2B2AE3D27D4EB4Full;
    row ^= key.text * 0xD6E8FEB86659FD93ull;
    row ^= row >> 29;
    return static_cast<std::size_t>(row + static_cast<std::uint64_t>(key.x)) & (heads_.size() - 1);
  }

  std::vector<std::size_t> heads_;
  std::vector<Node> nodes_;
};

// The working lists of an arrangement, kept on each thread from one flow to
// the next: allocated afresh for every page, the heap gave their memory back
// to the system and took it again, page faults that cost as much as the
// arrangement itself. Lists grown past kKeptGlyphs entries are let go.
struct Workspace {
  static constexpr std::size_t kKeptGlyphs = 32768;
  // Positions of the glyphs kept, in drawing order.
  std::vector<std::size_t> kept;
  std::vector<Traits> traits;
  CopyIndex copies;

  // Lets go of storage for more than `glyphs` glyphs.
  void trim(std::size_t glyphs = kKeptGlyphs) {
    auto let_go = [&](auto& list) {
      if (list.capacity() > glyphs) std::remove_reference_t<decltype(list)>().swap(list);
    };
    let_go(kept);
    let_go(traits);
    copies.trim(glyphs);
  }
};

// Each thread's lists, kept from flow to flow.
thread_local Workspace t_workspace;

// A line fragment: glyph positions, their united box and the largest
// (floored) glyph height.
struct Seg {
  std::vector<std::size_t> members;
  Rect box;
  float max_height = 0.1f;
};

// Two fragments of one line. Fragments that cover each other for more than
// half of the narrower one are not: that is different text printed over
// other text (a correction stamped over a word, a value over a
// placeholder), each read as a line of its own.
bool mergeable(const Seg& a, const Seg& b) {
  const float m = min_ignoring_nan(a.max_height, b.max_height);
  const float overlap = min_ignoring_nan(a.box.x1, b.box.x1) - max_ignoring_nan(a.box.x0, b.box.x0);
  if (overlap > 0.5f * min_ignoring_nan(width(a.box), width(b.box))) return false;
  return std::abs(centre_y(a.box) - centre_y(b.box)) < 0.3f * m && std::abs(a.max_height / b.max_height - 1) < 0.35f &&
         max_ignoring_nan(b.box.x0 - a.box.x1, a.box.x0 - b.box.x1) < 1.2f * m;
}

// Merges fragments that belong to one line until no pair merges. The scan
// restarts after every merge; rows before the fragment that just grew were
// found unmergeable with everything but it, so only their pairs with it are
// tried again. The outcome is that of the full restart.
void merge_fragments(std::vector<Seg>& segs) {
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  std::size_t grown = kNone;
  for (;;) {
    bool merged = false;
    for (std::size_t a = 0; a < segs.size() && !merged; ++a) {
      for (std::size_t b = 0; b < segs.size(); ++b) {
        if (a == b || (grown != kNone && a < grown && b != grown)) continue;
        if (!mergeable(segs[a], segs[b])) continue;
        Seg& into = segs[a];
        into.members.insert(into.members.end(), segs[b].members.begin(), segs[b].members.end());
        into.box = unite(into.box, segs[b].box);
        into.max_height = max_ignoring_nan(into.max_height, segs[b].max_height);
        segs.erase(segs.begin() + static_cast<std::ptrdiff_t>(b));
        grown = b < a ? a - 1 : a;
        merged = true;
        break;
      }
    }
    if (!merged) return;
  }
}

// A gap of a fragment, whose members are in x0 order, before member k:
// from the right end of the glyphs before it to the left end of member k.
struct Gap {
  std::size_t k;
  float x0, x1;
};

// The gaps of a fragment, in order. Blank glyphs count: space drawn as
// spaces (a table set in a fixed-pitch face) is part of one line.
void gaps_of(const Seg& seg, const std::vector<Rect>& box, std::vector<Gap>& out) {
  out.clear();
  float end = -std::numeric_limits<float>::infinity();
  for (std::size_t k = 0; k < seg.members.size(); ++k) {
    const Rect& r = box[seg.members[k]];
    if (k > 0) out.push_back(Gap{k, end, r.x0});
    end = max_ignoring_nan(end, r.x1);
  }
}

// A strip of white space running down between text on both of its sides.
struct Gutter {
  float x0, x1;
  // The lines it runs through.
  float top, bottom;
  // The glyph height of the line that opened it.
  float height;
  // Lines that show it with a column of text on each side.
  std::size_t shown = 0;
};

// Columns set closer than three glyph heights, drawn line by line across the
// page as many producers write them, come out of the fragment walk as lines
// that run across both; closer than 1.2 heights, the merging joins them even
// drawn apart. The space between the columns is a gutter: a strip, wider
// than the lines' word spaces, that stays empty down a run of lines whose
// text on each side is a column's width; a line drawn over the strip ends
// the run. Every fragment of that run that is empty over the strip, with
// text on both sides, is cut in two there. A loose justified line or a
// river has no such run; table rows, whose cells are narrow or a few word
// spaces apart, show none either. Fragments' members are in x0 order; the
// cut parts keep that order and follow each other in `segs`.
void split_at_gutters(std::vector<Seg>& segs, const std::vector<Rect>& box, const std::vector<Rect>& on_line,
                      const std::vector<Traits>& traits) {
  // Gaps this wide against the line's glyphs, and against its word space,
  // may part columns.
  constexpr float kWide = 0.8f;
  constexpr float kSpaces = 2.5f;
  // The strip, and what each line showing it leaves of it, is at least
  // this wide; other lines in its run leave this share of it empty.
  constexpr float kStrip = 0.6f;
  constexpr float kCover = 0.75f;
  // A column is at least this many glyph heights wide.
  constexpr float kColumn = 6;
  // Lines showing the strip before it counts, and how far apart they may
  // stand.
  constexpr std::size_t kShown = 4;
  constexpr float kReach = 2.5f;
  // Bounds on the strips followed at once and found in one flow.
  constexpr std::size_t kOpen = 16;
  constexpr std::size_t kFound = 256;

  std::vector<std::size_t> down(segs.size());
  std::iota(down.begin(), down.end(), std::size_t{0});
  std::erase_if(down, [&](std::size_t s) { return !finite(segs[s].box) || !std::isfinite(segs[s].max_height); });
  if (down.size() < kShown) return;
  std::stable_sort(down.begin(), down.end(),
                   [&](std::size_t a, std::size_t b) { return total_less(segs[a].box.y0, segs[b].box.y0); });

  // Whether a line lies wholly on one side of a strip.
  auto beside = [](const Seg& seg, const Gutter& g) {
    return seg.box.x1 <= g.x0 + 0.25f * g.height || seg.box.x0 >= g.x1 - 0.25f * g.height;
  };
  // The gap of the line that leaves most of a strip empty (its place in
  // `gaps`), and how much.
  std::vector<Gap> gaps;
  auto widest = [&](const Gutter& strip, std::size_t& best) {
    float most = 0;
    for (std::size_t i = 0; i < gaps.size(); ++i) {
      const float w = std::min(strip.x1, gaps[i].x1) - std::max(strip.x0, gaps[i].x0);
      if (w > most) {
        most = w;
        best = i;
      }
    }
    return most;
  };
  // The line's word space: the middle one of the spaces, wider than
  // letters are set apart, between its glyphs that are not blank (a space
  // drawn as a glyph is part of it). Cells of a table set in a fixed-pitch
  // face stand two or three spaces apart; columns stand further apart.
  std::vector<float> spaces;
  auto word_space = [&](const Seg& seg) {
    spaces.clear();
    bool inked = false;
    float end = 0;
    for (const std::size_t m : seg.members) {
      if (traits[m].blank) continue;
      const Rect& r = box[m];
      if (inked && r.x0 - end > 0.15f * seg.max_height) spaces.push_back(r.x0 - end);
      end = inked ? max_ignoring_nan(end, r.x1) : r.x1;
      inked = true;
    }
    if (spaces.empty()) return 0.0f;
    const auto middle = spaces.begin() + static_cast<std::ptrdiff_t>((spaces.size() - 1) / 2);
    std::nth_element(spaces.begin(), middle, spaces.end(), total_less);
    return *middle;
  };
  // Whether that leaves the strip empty: a word space that meets it does
  // not.
  auto empties = [](const Gutter& strip, float width) { return width >= kCover * (strip.x1 - strip.x0); };
  // Whether a gap, `width` of it in the strip, parts two columns' worth of
  // text in its line whose word space is `space`.
  // For each gap of the line, where the text beside it ends: at the
  // nearest gap on either side wide enough to part columns, else at the
  // line's ends. Found once a line, so that a line of many gaps costs in
  // proportion to them.
  std::vector<float> left_end, right_end;
  auto text_ends = [&](const Seg& seg) {
    const float wide = kWide * seg.max_height;
    left_end.resize(gaps.size());
    right_end.resize(gaps.size());
    float edge = seg.box.x0;
    for (std::size_t k = 0; k < gaps.size(); ++k) {
      left_end[k] = edge;
      if (gaps[k].x1 - gaps[k].x0 >= wide) edge = gaps[k].x1;
    }
    edge = seg.box.x1;
    for (std::size_t k = gaps.size(); k-- > 0;) {
      right_end[k] = edge;
      if (gaps[k].x1 - gaps[k].x0 >= wide) edge = gaps[k].x0;
    }
  };
  auto parts_columns = [&](const Seg& seg, std::size_t k, float width, float space) {
    const float h = seg.max_height;
    if (!(width >= kWide * h && width >= kSpaces * space)) return false;
    const Gap& g = gaps[k];
    return g.x0 - left_end[k] >= kColumn * h && right_end[k] - g.x1 >= kColumn * h;
  };

  std::vector<Gutter> open, found;
  auto close = [&](std::size_t i) {
    if (open[i].shown >= kShown && found.size() < kFound) found.push_back(open[i]);
    open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
  };
  std::vector<bool> taken;
  for (const std::size_t s : down) {
    const Seg& seg = segs[s];
    gaps_of(seg, box, gaps);
    text_ends(seg);
    const float space = word_space(seg);
    taken.assign(gaps.size(), false);
    for (std::size_t i = open.size(); i-- > 0;) {
      Gutter& g = open[i];
      if (seg.box.y0 - g.bottom > kReach * g.height) {
        close(i);
        continue;
      }
      if (beside(seg, g)) continue;
      std::size_t best = 0;
      const float left = widest(g, best);
      if (left >= kStrip * g.height && parts_columns(seg, best, left, space)) {
        // A column's edge may stand a little into the strip.
        g.x0 = std::max(g.x0, gaps[best].x0);
        g.x1 = std::min(g.x1, gaps[best].x1);
        ++g.shown;
        taken[best] = true;
      } else if (!empties(g, left)) {
        close(i);
        continue;
      }
      g.bottom = max_ignoring_nan(g.bottom, seg.box.y1);
    }
    for (std::size_t k = 0; k < gaps.size() && open.size() < kOpen; ++k) {
      if (!taken[k] && parts_columns(seg, k, gaps[k].x1 - gaps[k].x0, space)) {
        open.push_back(Gutter{gaps[k].x0, gaps[k].x1, seg.box.y0, seg.box.y1, seg.max_height, 1});
      }
    }
  }
  while (!open.empty()) close(open.size() - 1);
  if (found.empty()) return;

  // The cuts, each fragment's parts in x0 order after it.
  auto part = [&](std::vector<std::size_t> members) {
    const Rect first = on_line[members.front()];
    Seg out{std::move(members), first, floor_height(first)};
    for (const std::size_t i : out.members) {
      out.box = unite(out.box, on_line[i]);
      out.max_height = max_ignoring_nan(out.max_height, floor_height(on_line[i]));
    }
    return out;
  };
  std::vector<Seg> cut;
  cut.reserve(segs.size());
  std::vector<Seg> pieces;
  for (Seg& seg : segs) {
    pieces.clear();
    pieces.push_back(std::move(seg));
    for (const Gutter& g : found) {
      const float reach = kReach * g.height;
      for (std::size_t p = 0; p < pieces.size(); ++p) {
        const Seg& piece = pieces[p];
        if (!finite(piece.box) || !(piece.box.y1 > g.top - reach && piece.box.y0 < g.bottom + reach)) continue;
        if (!(piece.box.x0 < g.x0 && piece.box.x1 > g.x1)) continue;
        gaps_of(piece, box, gaps);
        std::size_t best = 0;
        if (!empties(g, widest(g, best))) continue;
        const auto at = piece.members.begin() + static_cast<std::ptrdiff_t>(gaps[best].k);
        Seg right = part({at, piece.members.end()});
        Seg left = part({piece.members.begin(), at});
        pieces[p] = std::move(left);
        pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(p) + 1, std::move(right));
        break;
      }
    }
    for (Seg& piece : pieces) cut.push_back(std::move(piece));
  }
  segs = std::move(cut);
}

struct Block {
  std::vector<std::size_t> segs;
  Rect box;
};

bool joins(const Seg& fragment, const Seg& last, const Rect& block) {
  const float g = fragment.box.y0 - last.box.y1;
  const float overlap = min_ignoring_nan(fragment.box.x1, block.x1) - max_ignoring_nan(fragment.box.x0, block.x0);
  return g > -0.5f * last.max_height && g < 1.1f * max_ignoring_nan(last.max_height, fragment.max_height) &&
         overlap > 0.3f * max_ignoring_nan(min_ignoring_nan(width(fragment.box), width(block)), 1.0f) &&
         std::abs(last.max_height / fragment.max_height - 1) < 0.6f;
}

// A heading or a blank line splits a column into several blocks; unless
// they are read as one, the block order below can take the top of the next
// column between them. Block b stacks under block a when it starts below
// a's end, less than three line heights after it, lies within a's column
// (most of b over a, b not much wider than a) and no other block stands
// beside or between them at the height of the space between them, except
// wholly to their right (the next column). Each block goes under the
// nearest such block above it; its fragments then follow that block's.
void stack_columns(std::vector<Block>& blocks, const std::vector<Seg>& segs) {
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  std::vector<bool> gone(blocks.size(), false);
  for (std::size_t b = 1; b < blocks.size(); ++b) {
    const Rect& lower = blocks[b].box;
    const float first_height = segs[blocks[b].segs.front()].max_height;
    std::size_t above = kNone;
    for (std::size_t a = 0; a < b; ++a) {
      if (gone[a]) continue;
      const Rect& upper = blocks[a].box;
      const float h = max_ignoring_nan(segs[blocks[a].segs.back()].max_height, first_height);
      const float gap = lower.y0 - upper.y1;
      const float overlap = min_ignoring_nan(lower.x1, upper.x1) - max_ignoring_nan(lower.x0, upper.x0);
      if (!(gap > -0.5f * h && gap < 3 * h && overlap > 0.6f * width(lower) && width(lower) < 1.5f * width(upper))) {
        continue;
      }
      if (above == kNone || total_less(blocks[above].box.y1, upper.y1)) above = a;
    }
    if (above == kNone) continue;
    const Rect& upper = blocks[above].box;
    bool between = false;
    for (std::size_t c = 0; c < blocks.size() && !between; ++c) {
      if (c == b || c == above || gone[c]) continue;
      const Rect& other = blocks[c].box;
      between = other.y0 < lower.y0 && other.y1 > upper.y1 && other.x0 < max_ignoring_nan(lower.x1, upper.x1);
    }
    if (between) continue;
    Block& into = blocks[above];
    into.segs.insert(into.segs.end(), blocks[b].segs.begin(), blocks[b].segs.end());
    into.box = unite(into.box, lower);
    gone[b] = true;
  }
  std::size_t kept = 0;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    if (gone[b]) continue;
    if (kept != b) blocks[kept] = std::move(blocks[b]);
    ++kept;
  }
  blocks.resize(kept);
}

// Blocks in reading order: the highest first, unless blocks lie wholly to
// its left beside it (a column read before it), then the leftmost of those.
std::vector<std::size_t> block_order(const std::vector<Block>& blocks) {
  std::vector<std::size_t> remaining(blocks.size());
  std::iota(remaining.begin(), remaining.end(), std::size_t{0});
  std::vector<std::size_t> order;
  order.reserve(blocks.size());
  while (!remaining.empty()) {
    std::size_t top = 0;
    for (std::size_t i = 1; i < remaining.size(); ++i) {
      if (total_less(blocks[remaining[i]].box.y0, blocks[remaining[top]].box.y0)) top = i;
    }
    const Rect& taken = blocks[remaining[top]].box;
    std::size_t pick = top;
    bool left_found = false;
    for (std::size_t i = 0; i < remaining.size(); ++i) {
      if (i == top) continue;
      const Rect& other = blocks[remaining[i]].box;
      const float overlap = min_ignoring_nan(other.y1, taken.y1) - max_ignoring_nan(other.y0, taken.y0);
      if (!(other.x1 <= taken.x0 + 1) || !(overlap > 0.5f * min_ignoring_nan(height(other), height(taken)))) continue;
      if (!left_found || total_less(other.x0, blocks[remaining[pick]].box.x0)) pick = i;
      left_found = true;
    }
    order.push_back(remaining[pick]);
    remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(pick));
  }
  return order;
}

// A run of more than three leader characters drawn close together between
// words (the dots of a contents line glued to the title and the page
// number) is set off from the words it touches; so is a run of three unless
// it is three full stops, an ellipsis. Words here hold a letter or a digit:
// dots between punctuation belong to code or a path. Leaders spaced dot by
// dot already stand apart where their gaps say.
void set_off_leaders(const std::vector<std::size_t>& members, std::vector<bool>& gaps,
                     const std::vector<Traits>& traits) {
  const std::size_t n = members.size();
  auto at = [&](std::size_t k) -> const Traits& { return traits[members[k]]; };
  for (std::size_t i = 0; i < n;) {
    if (at(i).leaders == 0) {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    std::size_t count = at(i).leaders;
    bool stops = at(i).stops;
    for (; end < n && at(end).leaders && !gaps[end]; ++end) {
      count += at(end).leaders;
      stops &= at(end).stops;
    }
    std::size_t before = i;
    while (before > 0 && at(before - 1).blank) --before;
    std::size_t after = end;
    while (after < n && at(after).blank) ++after;
    const bool between = before > 0 && !at(before - 1).neutral && after < n && !at(after).neutral;
    if (between && (count > 3 || (count == 3 && !stops))) {
      if (before == i) gaps[i] = true;
      if (after == end) gaps[end] = true;
    }
    i = end;
  }
}

// Drops from a fragment, whose members are in x0 order, every blank glyph
// that the glyph before it covers for more than half its width, that glyph
// starting left of it: a space followed by a backward kern wider than
// itself (as visual-order right-to-left lines are often set) separates
// nothing, and sorted along the line it would fall inside the word or after
// the punctuation drawn over it. A blank that the next glyph starts on (no
// advance) stays where it was drawn, a word gap.
void drop_covered_blanks(std::vector<std::size_t>& members, const std::vector<Rect>& boxes,
                         const std::vector<Traits>& traits) {
  const std::size_t n = members.size();
  if (n < 2) return;
  auto covered = [&](std::size_t k) {
    if (k == 0 || !traits[members[k]].blank || traits[members[k - 1]].blank) return false;
    const Rect& b = boxes[members[k]];
    const Rect& o = boxes[members[k - 1]];
    return o.x0 < b.x0 && std::min(b.x1, o.x1) - b.x0 > 0.5f * width(b);
  };
  std::vector<bool> drop(n, false);
  bool any = false;
  for (std::size_t k = 1; k < n; ++k) {
    drop[k] = covered(k);
    any |= drop[k];
  }
  if (!any) return;
  std::size_t kept = 0;
  for (std::size_t k = 0; k < n; ++k) {
    if (!drop[k]) members[kept++] = members[k];
  }
  members.resize(kept);
}

// Word-gap flags of one fragment whose members are in x0 order.
std::vector<bool> gap_flags(const Seg& seg, const std::vector<Rect>& boxes, const std::vector<Traits>& traits) {
  const std::size_t n = seg.members.size();
  std::vector<bool> gaps(n, false);
  if (n < 2) return gaps;
  std::vector<float> spacings(n - 1);
  for (std::size_t i = 0; i + 1 < n; ++i) spacings[i] = boxes[seg.members[i + 1]].x0 - boxes[seg.members[i]].x1;
  // The lower third of the spacings is taken as the letter spacing. The
  // order is total, so the element found is the one a full sort puts there.
  std::vector<float> sorted = spacings;
  const auto third = sorted.begin() + static_cast<std::ptrdiff_t>((sorted.size() - 1) / 3);
  std::nth_element(sorted.begin(), third, sorted.end(), total_less);
  const float lower = max_ignoring_nan(*third, 0.0f);
  const float threshold = lower + 0.15f * seg.max_height;
  // Boxes taller than an em (a font's whole ascent and descent) make that
  // threshold wider than the gaps of a tight justified line. A gap clearly
  // wider than the letter spacing is a word gap all the same: past `clear`,
  // on a line whose spacings below it keep well under the narrowest above.
  const float clear = lower + 0.12f * seg.max_height;
  float letters = lower;
  float words = std::numeric_limits<float>::infinity();
  for (const float s : spacings) {
    if (s > clear) {
      words = std::min(words, s);
    } else if (s > letters) {
      letters = s;
    }
  }
  const bool parted = letters - lower <= 0.6f * (words - lower);
  for (std::size_t i = 1; i < n; ++i) {
    const float s = spacings[i - 1];
    const Traits& a = traits[seg.members[i - 1]];
    const Traits& b = traits[seg.members[i]];
    // Where every letter is set apart (tracking, one glyph per operator),
    // the lower third is as wide as the gaps a reader sees between them;
    // such a gap is still wide against the glyphs themselves.
    const float own = max_ignoring_nan(width(boxes[seg.members[i - 1]]), width(boxes[seg.members[i]]));
    const bool wide = s > 0.15f * seg.max_height && s > 0.25f * own;
    gaps[i] = (s > threshold || wide || (parted && s > clear)) && !(a.cjk && b.cjk && s < 0.5f * seg.max_height) &&
              (!(a.unspaced || b.unspaced) || s >= 0.6f * seg.max_height) && !a.blank && !b.blank;
  }
  set_off_leaders(seg.members, gaps, traits);
  return gaps;
}

// Puts a line that holds right-to-left text, whose members are in visual
// order (x0), into logical order (see platform/bidi.h), word gaps standing
// as spaces. Gap flags follow the spaces. Returns per member whether its
// text reads as its mirror image. Lines without right-to-left text stay as
// they are.
template <class Text>
std::vector<bool> logical_order(std::vector<std::size_t>& members, std::vector<bool>& gaps,
                                const std::vector<Traits>& traits, Text text) {
  const std::size_t n = members.size();
  std::vector<bool> mirrored(n, false);
  if (std::none_of(members.begin(), members.end(), [&](std::size_t m) { return traits[m].rtl; })) return mirrored;

  constexpr std::size_t kGap = std::numeric_limits<std::size_t>::max();
  std::u32string seen;
  std::vector<std::size_t> owner;  // member of each character, kGap for a word gap
  for (std::size_t k = 0; k < n; ++k) {
    if (k > 0 && gaps[k]) {
      seen.push_back(U' ');
      owner.push_back(kGap);
    }
    for (char32_t c : platform::decode_utf8_lossy(text(members[k]))) {
      seen.push_back(c);
      owner.push_back(k);
    }
  }
  const std::vector<platform::bidi::Logical> order = platform::bidi::logical_order(seen);
  if (order.empty()) return mirrored;

  std::vector<std::size_t> logical;
  std::vector<bool> logical_gaps, logical_mirrored;
  std::vector<std::size_t> place(n, kGap);  // of each member in the logical order
  logical.reserve(n);
  bool gap = false;
  for (const platform::bidi::Logical& c : order) {
    const std::size_t k = owner[c.seen];
    if (k == kGap) {
      gap = !logical.empty();
      continue;
    }
    if (place[k] != kGap) {
      if (c.mirrored) logical_mirrored[place[k]] = true;
      continue;
    }
    place[k] = logical.size();
    logical.push_back(members[k]);
    logical_gaps.push_back(gap);
    logical_mirrored.push_back(c.mirrored);
    gap = false;
  }
  if (logical.size() != n) return mirrored;
  // A line set in the order it is written, glyph by glyph or a word at a
  // time, each drawn left of the one before (members are in drawing
  // order), holds its brackets as the text has them: none reads as its
  // mirror image. The glyphs one string draws from the left follow each
  // other and say nothing of the order the strings are drawn in.
  std::size_t leftward = 0, rightward = 0;
  for (std::size_t k = 1; k < n; ++k) {
    if (members[k] < members[k - 1]) {
      ++leftward;
    } else if (members[k] - members[k - 1] > 1) {
      ++rightward;
    }
  }
  const bool as_written = leftward > rightward;
  members = std::move(logical);
  for (std::size_t k = 0; k < n; ++k) gaps[k] = logical_gaps[k];
  if (as_written) return mirrored;
  return logical_mirrored;
}

}  // namespace

double along(Point p, double dx, double dy) { return double{p.x} * dx + double{p.y} * dy; }
double across(Point p, double dx, double dy) { return double{p.y} * dx - double{p.x} * dy; }

Extent extent(const TextGlyph& g, double dx, double dy) {
  const auto& q = g.quad;
  const double left = (along(q[0], dx, dy) + along(q[3], dx, dy)) / 2;
  const double right = (along(q[1], dx, dy) + along(q[2], dx, dy)) / 2;
  Extent m;
  m.start = min_ignoring_nan(left, right);
  m.end = max_ignoring_nan(left, right);
  m.low = across(q[0], dx, dy);
  m.high = m.low;
  for (std::size_t i = 1; i < 4; ++i) {
    const double c = across(q[i], dx, dy);
    m.low = min_ignoring_nan(m.low, c);
    m.high = max_ignoring_nan(m.high, c);
  }
  return m;
}

Rect frame_box(const Rect& r, std::size_t rotation, float w, float h) {
  switch (rotation) {
    case 1: return {r.y0, w - r.x1, r.y1, w - r.x0};
    case 2: return {w - r.x1, h - r.y1, w - r.x0, h - r.y0};
    case 3: return {h - r.y1, r.x0, h - r.y0, r.x1};
    default: return r;
  }
}

Rect slanted_box(const TextGlyph& glyph, double dx, double dy) {
  const Extent m = extent(glyph, dx, dy);
  return {static_cast<float>(m.start), static_cast<float>(m.low), static_cast<float>(m.end),
          static_cast<float>(m.high)};
}

std::vector<Rect> unrolled_boxes(std::span<const ExtractedGlyph> glyphs, std::span<const std::size_t> run) {
  std::vector<Rect> boxes;
  boxes.reserve(run.size());
  double x = 0;
  double centre = 0;
  const ExtractedGlyph* previous = nullptr;
  for (std::size_t index : run) {
    if (index >= glyphs.size()) continue;
    const ExtractedGlyph& g = glyphs[index];
    const Extent own = extent(g.glyph, g.dx, g.dy);
    if (previous) {
      // Step from the previous glyph to this one, seen along the previous
      // glyph's direction.
      const Extent before = extent(previous->glyph, previous->dx, previous->dy);
      const Extent here = extent(g.glyph, previous->dx, previous->dy);
      x += here.start - before.start;
      centre += (here.high + here.low - before.low - before.high) / 2;
    }
    const double half = (own.high - own.low) / 2;
    boxes.push_back({static_cast<float>(x), static_cast<float>(centre - half),
                     static_cast<float>(x + own.end - own.start), static_cast<float>(centre + half)});
    previous = &g;
  }
  return boxes;
}

Flow arrange_flow(std::span<const ExtractedGlyph> glyphs, std::vector<std::size_t> indices, std::vector<Rect> boxes,
                  std::uint8_t aligned, std::uint8_t rotation) {
  Flow flow;
  flow.aligned = aligned;
  flow.rotation = rotation;
  flow.top = std::numeric_limits<float>::infinity();

  Workspace& workspace = t_workspace;
  struct Trim {
    Workspace& workspace;
    ~Trim() { workspace.trim(); }
  } trim{workspace};

  // The arranged glyphs: caller index and frame box, those of indices
  // outside the list left out.
  const std::size_t pairs = std::min(indices.size(), boxes.size());
  std::size_t n = 0;
  for (std::size_t i = 0; i < pairs; ++i) {
    if (indices[i] >= glyphs.size()) continue;
    // The top never is NaN, so a NaN y0 leaves it as it is.
    const float y0 = glyphs[indices[i]].glyph.rect.y0;
    if (y0 < flow.top) flow.top = y0;
    indices[n] = indices[i];
    boxes[n] = boxes[i];
    ++n;
  }
  if (n == 0) return flow;
  indices.resize(n);
  boxes.resize(n);
  const std::vector<std::size_t>& source = indices;
  const std::vector<Rect>& box = boxes;
  auto text = [&](std::size_t pos) -> const std::string& { return glyphs[source[pos]].glyph.text; };

  // Overprinted copies (fake bold, shadows) keep their first drawing,
  // wherever in the flow it was drawn; the later steps read only the kept
  // glyphs, in drawing order.
  std::vector<std::size_t>& kept = workspace.kept;
  kept.clear();
  kept.reserve(n);
  {
    CopyIndex& copies = workspace.copies;
    copies.reset(n);
    // The filing after the one the last copy matched.
    std::size_t hint = CopyIndex::kNone;
    std::vector<bool> dropped(n, false);
    drop_string_copies(box, source, glyphs, dropped);
    for (std::size_t i = 0; i < n; ++i) {
      if (dropped[i]) continue;
      const std::size_t found = copies.copied_or_filed(i, box, text_key(text(i)), text, hint);
      if (found == CopyIndex::kNone) {
        kept.push_back(i);
      } else {
        hint = found + 1;
      }
    }
  }

  // Lines are found by the glyphs' baselines without the text rise.
  std::vector<Rect> unraised;
  for (std::size_t i = 0; i < n; ++i) {
    const float rise = glyphs[source[i]].rise;
    if (rise == 0) continue;
    if (unraised.empty()) unraised = box;
    unraised[i].y0 += rise;
    unraised[i].y1 += rise;
  }
  const std::vector<Rect>& on_line = unraised.empty() ? box : unraised;

  // Fragments: runs of glyphs that follow each other on one line.
  std::vector<Seg> segs;
  for (const std::size_t i : kept) {
    const Rect& b = on_line[i];
    if (!segs.empty()) {
      Seg& seg = segs.back();
      const Rect& p = on_line[seg.members.back()];
      const float m = min_ignoring_nan(floor_height(p), floor_height(b));
      if (b.x0 - p.x1 < 3 * m && std::abs(centre_y(b) - centre_y(p)) < 0.5f * m && b.x0 > p.x0 - 2 * m) {
        seg.members.push_back(i);
        seg.box = unite(seg.box, b);
        seg.max_height = max_ignoring_nan(seg.max_height, floor_height(b));
        continue;
      }
    }
    segs.push_back(Seg{{i}, b, floor_height(b)});
  }
  merge_fragments(segs);

  auto by_x0 = [&](std::size_t a, std::size_t b) { return total_less(box[a].x0, box[b].x0); };
  for (Seg& seg : segs) {
    // Most fragments are drawn left to right already.
    if (!std::is_sorted(seg.members.begin(), seg.members.end(), by_x0)) {
      std::stable_sort(seg.members.begin(), seg.members.end(), by_x0);
    }
  }
  // Only the kept glyphs' traits are read.
  std::vector<Traits>& traits = workspace.traits;
  traits.resize(n);
  for (const std::size_t i : kept) traits[i] = traits_of(text(i));
  split_at_gutters(segs, box, on_line, traits);
  std::stable_sort(segs.begin(), segs.end(), [](const Seg& a, const Seg& b) { return total_less(a.box.y0, b.box.y0); });

  // Blocks: fragments stacked as the lines of one paragraph or column.
  std::vector<Block> blocks;
  for (std::size_t f = 0; f < segs.size(); ++f) {
    bool placed = false;
    for (Block& block : blocks) {
      if (!joins(segs[f], segs[block.segs.back()], block.box)) continue;
      block.segs.push_back(f);
      block.box = unite(block.box, segs[f].box);
      placed = true;
      break;
    }
    if (!placed) blocks.push_back(Block{{f}, segs[f].box});
  }
  stack_columns(blocks, segs);

  flow.order.reserve(kept.size());
  flow.lines.reserve(kept.size());
  flow.gaps.reserve(kept.size());
  flow.mirrored.reserve(kept.size());
  std::uint32_t line = 0;
  bool first = true;
  for (std::size_t b : block_order(blocks)) {
    for (std::size_t s : blocks[b].segs) {
      Seg& seg = segs[s];
      drop_covered_blanks(seg.members, box, traits);
      std::vector<bool> gaps = gap_flags(seg, box, traits);
      const std::vector<bool> mirrored = logical_order(seg.members, gaps, traits, text);
      if (!first && line < std::numeric_limits<std::uint32_t>::max()) ++line;
      first = false;
      for (std::size_t k = 0; k < seg.members.size(); ++k) {
        flow.order.push_back(source[seg.members[k]]);
        flow.lines.push_back(line);
        flow.gaps.push_back(gaps[k]);
        flow.mirrored.push_back(mirrored[k]);
      }
    }
  }
  return flow;
}

void let_go_of_workspace() { t_workspace.trim(0); }

}  // namespace tavrel::render::text
