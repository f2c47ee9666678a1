/*
 * Reads the bfchar and bfrange sections of a ToUnicode CMap and answers which text a character
 * code shows. The Lexer cuts the data into tokens, read_to_unicode stores single mappings and
 * ranges under one running counter, and build_index then prepares the tables that Unicode::text
 * searches. Where a single mapping and a range cover the same code, the counter lets the later
 * definition win. The index holds positions in the ranges vector, so build_index must run again
 * after ranges or single mappings change.
 */
#include "fonts/unicode_map.h"

#include <algorithm>
#include <queue>
#include <random>

#include "platform/text.h"

namespace tavrel::fonts::pdf {
namespace {

bool is_space(unsigned char b) { return b == 0x00 || b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D || b == 0x20; }

bool is_delimiter(unsigned char b) {
  switch (b) {
    case '%':
    case '(':
    case ')':
    case '/':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}': return true;
    default: return false;
  }
}

int hex_value(unsigned char b) {
  if (b >= '0' && b <= '9') return b - '0';
  if (b >= 'A' && b <= 'F') return b - 'A' + 10;
  if (b >= 'a' && b <= 'f') return b - 'a' + 10;
  return -1;
}

// Drawn once per process, on the first call. The hash of a code therefore differs from run to run,
// and nothing may depend on the iteration order of a container that uses CodeHash.
std::uint64_t process_seed() {
  static const std::uint64_t seed = [] {
    std::random_device device;
    return (std::uint64_t{device()} << 32) ^ device();
  }();
  return seed;
}

// Stops at the largest value instead of wrapping: after a wrap to 0, later definitions would lose
// to earlier ones.
void next_number(std::uint32_t& counter) {
  if (counter != 0xFFFFFFFF) ++counter;
}

// Skips tokens up to and including the next "]".
void skip_array(Lexer& lexer) {
  // Also ends when the data runs out. Nested "[" are not counted, so the first "]" closes the
  // array.
  while (auto t = lexer.next()) {
    if (t->kind == Tok::Close) return;
  }
}

}  // namespace

std::size_t CodeHash::operator()(std::uint32_t code) const noexcept {
  // splitmix64 finaliser over the seeded code
  std::uint64_t z = code + process_seed() + 0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return static_cast<std::size_t>(z ^ (z >> 31));
}

// Every token moves pos_ on by at least one byte, even a malformed one, so a loop over next() ends
// on any input. White space and comments before a token are dropped; nullopt means that nothing
// else is left.
std::optional<Tok> Lexer::next() {
  const std::size_t n = data_.size();
  const auto at = [this](std::size_t i) { return static_cast<unsigned char>(data_[i]); };
  while (pos_ < n) {
    if (is_space(at(pos_))) {
      ++pos_;
    } else if (at(pos_) == '%') {
      while (pos_ < n && at(pos_) != '\r' && at(pos_) != '\n') ++pos_;
    } else {
      break;
    }
  }
  if (pos_ >= n) return std::nullopt;

  const std::size_t start = pos_;
  const unsigned char b = at(pos_);
  const auto word = [&](std::size_t end) {
    pos_ = end;
    return Tok{Tok::Word, std::string(data_.substr(start, end - start))};
  };
  switch (b) {
    case '(': {
      // A literal string becomes one Word, parentheses included, so that a "]" or an operator name
      // inside it is not taken for a token. Nested pairs are counted: "(a(b)c)" ends at the second
      // ")".
      std::size_t depth = 0;
      std::size_t i = pos_;
      while (i < n) {
        const unsigned char c = at(i);
        if (c == '\\') {
          // The escaped byte is skipped with its backslash, so "\)" closes nothing. The step can
          // pass the end of the data, hence the min below.
          i += 2;
          continue;
        }
        if (c == '(') ++depth;
        if (c == ')' && --depth == 0) {
          ++i;
          break;
        }
        ++i;
      }
      return word(std::min(i, n));
    }
    case '<': {
      // "<<" opens a dictionary and must be told apart here, before the hex string is read.
      if (pos_ + 1 < n && at(pos_ + 1) == '<') return word(pos_ + 2);
      std::string bytes;
      bool bad = false;
      std::size_t digits = 0;
      int high = 0;
      for (std::size_t i = pos_ + 1; i < n; ++i) {
        const unsigned char c = at(i);
        if (c == '>') {
          pos_ = i + 1;
          // A stray character or an odd count of digits spoils the token, but reading still goes
          // on to ">", so the next token starts in the right place. "<00 41>" gives the bytes 00
          // 41; "<004>" and "<>" give Bad.
          if (bad || digits == 0 || digits % 2 != 0) return Tok{Tok::Bad, {}};
          return Tok{Tok::Hex, std::move(bytes)};
        }
        if (is_space(c)) continue;
        const int v = hex_value(c);
        if (v < 0) {
          bad = true;
          continue;
        }
        if (digits % 2 == 0) {
          high = v;
        } else {
          bytes += static_cast<char>(high * 16 + v);
        }
        ++digits;
      }
      // Without a closing ">" the rest of the data belongs to the broken string.
      pos_ = n;
      return Tok{Tok::Bad, {}};
    }
    case '>': return word(pos_ + 1 < n && at(pos_ + 1) == '>' ? pos_ + 2 : pos_ + 1);
    case ')':
    case '{':
    case '}': return word(pos_ + 1);
    case '[': ++pos_; return Tok{Tok::Open, {}};
    case ']': ++pos_; return Tok{Tok::Close, {}};
    default: {
      // Starts one byte on, so that a leading "/" stays part of the name instead of ending it at
      // once.
      std::size_t i = pos_ + 1;
      while (i < n && !is_space(at(i)) && !is_delimiter(at(i))) ++i;
      return word(i);
    }
  }
}

// Accepts digits with an optional "+"; a minus sign or a decimal point gives nullopt. The limit is
// tested after each digit, so the 64-bit value cannot overflow.
std::optional<std::uint32_t> number(const Tok& tok) {
  if (tok.kind != Tok::Word) return std::nullopt;
  std::string_view s = tok.bytes;
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 0xFFFFFFFF) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// Big-endian: the bytes 01 02 give 0x0102, or 258. The length is lost, so 41 and 00 41 are the
// same code, and of more than four bytes only the last four count.
std::uint32_t code_of(std::string_view bytes) {
  std::uint32_t code = 0;
  for (const char b : bytes) code = (code << 8) | static_cast<unsigned char>(b);
  return code;
}

std::vector<std::uint16_t> code_units(std::string_view bytes) {
  std::vector<std::uint16_t> units;
  units.reserve((bytes.size() + 1) / 2);
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    const unsigned hi = static_cast<unsigned char>(bytes[i]);
    // An odd last byte becomes the high half of a unit: 00 41 42 gives 0x0041 and 0x4200. The
    // short path in utf16 pads in the same way.
    const unsigned lo = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
    units.push_back(static_cast<std::uint16_t>(hi << 8 | lo));
  }
  return units;
}

std::string utf16_units(const std::vector<std::uint16_t>& units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const std::uint16_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // For D83D DE00 the sum is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      platform::append_utf8(out, 0x10000 + ((char32_t{u} - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else {
      // append_utf8 turns a lone surrogate into U+FFFD
      platform::append_utf8(out, u);
    }
  }
  return out;
}

std::string utf16(std::string_view bytes) {
  if (bytes.size() <= 2) {
    // The common case of one unit, without building a list of units.
    const unsigned hi = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]);
    const unsigned lo = bytes.size() > 1 ? static_cast<unsigned char>(bytes[1]) : 0;
    std::string out;
    if (!bytes.empty()) platform::append_utf8(out, hi << 8 | lo);
    return out;
  }
  return utf16_units(code_units(bytes));
}

// The distance from lo is added to the last unit only and wraps at 16 bits without a carry into
// the unit before. With lo 0x20 and dst 0x0041, code 0x22 gives 0x0043, "C". An empty dst gives
// empty text.
std::string BfRange::text_at(std::uint32_t code) const {
  std::vector<std::uint16_t> units = dst;
  if (!units.empty()) {
    const std::uint32_t step = code >= lo ? code - lo : 0;
    units.back() = static_cast<std::uint16_t>(units.back() + step);
  }
  return utf16_units(units);
}

// Costs one unit of the budget. When none is left, nothing is stored and false is returned. A code
// defined again replaces its entry and takes the newer counter.
bool add_explicit(CodeTable<ExplicitEntry>& entries, std::uint32_t& budget, std::uint32_t& counter, std::uint32_t code,
                  std::string text) {
  if (budget < 1) return false;
  budget -= 1;
  next_number(counter);
  entries.insert_or_assign(code, ExplicitEntry{counter, std::move(text)});
  return true;
}

// Costs two units of the budget. Ranges may overlap; they must stay in the order of definition,
// because build_index takes the larger position for the later range.
bool add_range(std::vector<BfRange>& ranges, std::uint32_t& budget, std::uint32_t& counter, std::uint32_t lo,
               std::uint32_t hi, std::vector<std::uint16_t> dst) {
  if (budget < 2) return false;
  budget -= 2;
  next_number(counter);
  ranges.push_back(BfRange{std::move(dst), lo, hi, counter});
  return true;
}

namespace {

// False when the budget ran out and the reading must end.
bool read_bfrange(Lexer& lexer, const std::array<Tok, 3>& e, Unicode& map, std::uint32_t& budget,
                  std::uint32_t& counter) {
  // A malformed entry is passed over at no cost and reading goes on; false is kept for an empty
  // budget.
  if (e[0].kind != Tok::Hex || e[1].kind != Tok::Hex) return true;
  const std::uint32_t lo = code_of(e[0].bytes);
  const std::uint32_t hi = code_of(e[1].bytes);
  if (e[2].kind == Tok::Hex) {
    // The order test comes first, as the unsigned difference would wrap for a reversed range.
    // Ranges of more than 65,536 codes are ignored.
    if (lo > hi || hi - lo >= 65536) return true;
    if (lo == hi) return add_explicit(map.explicit_entries, budget, counter, lo, utf16(e[2].bytes));
    return add_range(map.ranges, budget, counter, lo, hi, code_units(e[2].bytes));
  }
  if (e[2].kind != Tok::Open) return true;
  if (lo > hi) {
    // The strings of the array must still be consumed, or they would be read as the next entries.
    skip_array(lexer);
    return true;
  }
  // The 64-bit counter lets the loop end when hi is 0xFFFFFFFF. An item that is no hex string
  // still uses up its code: for codes 5 to 7, "[<0041> x <0043>]" maps 5 and 7. A short array
  // leaves the remaining codes unmapped.
  for (std::uint64_t code = lo; code <= hi; ++code) {
    auto t = lexer.next();
    if (!t || t->kind == Tok::Close) return true;
    if (t->kind == Tok::Hex &&
        !add_explicit(map.explicit_entries, budget, counter, static_cast<std::uint32_t>(code), utf16(t->bytes))) {
      return false;
    }
  }
  // Drops surplus items, so that the next entry starts after the "]".
  skip_array(lexer);
  return true;
}

}  // namespace

// Tokens outside the two kinds of section are ignored. When the budget runs out, reading stops but
// what was stored stays, and the index is built in either case.
void read_to_unicode(std::string_view data, Unicode& map, std::uint32_t budget) {
  std::uint32_t counter = 0;
  Lexer lexer(data);
  // A bfchar entry takes at least 8 bytes ("<a> <b>" and a separator); room
  // for that many spares the growth of a large map.
  map.explicit_entries.reserve(std::min<std::size_t>(data.size() / 8, budget));
  bool going = true;
  while (going) {
    auto tok = lexer.next();
    if (!tok) break;
    if (tok->is_word("beginbfchar")) {
      while (auto e = entry<2>(lexer, "endbfchar")) {
        if ((*e)[0].kind != Tok::Hex || (*e)[1].kind != Tok::Hex) continue;
        if (!add_explicit(map.explicit_entries, budget, counter, code_of((*e)[0].bytes), utf16((*e)[1].bytes))) {
          going = false;
          break;
        }
      }
    } else if (tok->is_word("beginbfrange")) {
      while (auto e = entry<3>(lexer, "endbfrange")) {
        if (!read_bfrange(lexer, *e, map, budget, counter)) {
          going = false;
          break;
        }
      }
    }
  }
  map.build_index();
}

// For range 0 over 10-20 and range 1 over 15-17 the points are 10, 15, 18 and 21: range 0 applies
// from 10, range 1 from 15, range 0 again from 18 and none from 21. The direct table then has 21
// entries.
void Unicode::build_index() {
  range_table.clear();
  range_points.clear();
  explicit_bits.clear();

  // Sweep over range starts and ends; the applying range is the one defined
  // last (the largest position) among those that have started and not ended.
  std::vector<std::size_t> by_start(ranges.size());
  for (std::size_t i = 0; i < ranges.size(); ++i) by_start[i] = i;
  std::sort(by_start.begin(), by_start.end(), [this](std::size_t a, std::size_t b) {
    return ranges[a].lo != ranges[b].lo ? ranges[a].lo < ranges[b].lo : a < b;
  });
  std::vector<std::uint64_t> points;
  points.reserve(ranges.size() * 2);
  for (const BfRange& r : ranges) {
    points.push_back(r.lo);
    // One past the end, in 64 bits because hi may be 0xFFFFFFFF.
    points.push_back(std::uint64_t{r.hi} + 1);
  }
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());

  // Holds positions with the largest on top. A range that has ended is removed only once it
  // reaches the top; until then it lies under a later one and does no harm.
  std::priority_queue<std::size_t> started;
  std::size_t next_start = 0;
  bool applies = false;
  std::size_t current = 0;
  for (const std::uint64_t p : points) {
    // Equality is enough, since every lo is itself one of the points and these are visited in
    // ascending order.
    while (next_start < by_start.size() && ranges[by_start[next_start]].lo == p) {
      started.push(by_start[next_start++]);
    }
    while (!started.empty() && std::uint64_t{ranges[started.top()].hi} + 1 <= p) started.pop();
    const bool now = !started.empty();
    const std::size_t top = now ? started.top() : 0;
    // A point is kept only where the answer changes, so neighbouring points always differ.
    if (now != applies || (now && top != current)) {
      range_points.push_back(RangePoint{p, now, top});
      applies = now;
      current = top;
    }
  }

  // The direct table for codes below 65,536, up to the end of the last
  // covered stretch there.
  std::size_t table_size = 0;
  for (std::size_t i = 0; i < range_points.size() && range_points[i].code < 65536; ++i) {
    if (!range_points[i].applies) continue;
    const std::uint64_t end = i + 1 < range_points.size() ? range_points[i + 1].code : 65536;
    // A stretch that crosses 65,536 is cut there; applying_range searches range_points for the
    // codes above.
    table_size = static_cast<std::size_t>(std::min<std::uint64_t>(end, 65536));
  }
  range_table.assign(table_size, kNoRange);
  for (std::size_t i = 0; i < range_points.size() && range_points[i].code < table_size; ++i) {
    if (!range_points[i].applies) continue;
    const std::uint64_t end =
        std::min<std::uint64_t>(i + 1 < range_points.size() ? range_points[i + 1].code : table_size, table_size);
    std::fill(range_table.begin() + static_cast<std::ptrdiff_t>(range_points[i].code),
              range_table.begin() + static_cast<std::ptrdiff_t>(end),
              static_cast<std::uint32_t>(range_points[i].range));
  }

  std::uint32_t largest = 0;
  // Tells a largest code of 0 from no code at all.
  bool any = false;
  for (const auto& item : explicit_entries) {
    if (item.code < 65536) {
      largest = std::max(largest, item.code);
      any = true;
    }
  }
  if (any) {
    // One bit per code lets text() skip the search for codes without an entry. With 130 as the
    // largest code there are three words, and code 130 is bit 2 of the last.
    explicit_bits.assign(largest / 64 + 1, 0);
    for (const auto& item : explicit_entries) {
      if (item.code < 65536) explicit_bits[item.code / 64] |= std::uint64_t{1} << (item.code % 64);
    }
  }
}

// The pointer leads into ranges and is good only until that vector changes.
const BfRange* Unicode::applying_range(std::uint32_t code) const {
  if (code < 65536) {
    if (code < range_table.size() && range_table[code] != kNoRange) return &ranges[range_table[code]];
    return nullptr;
  }
  // Finds the first point beyond the code; the one before it holds the state at the code. A code
  // before the first point has no range.
  auto it = std::upper_bound(range_points.begin(), range_points.end(), std::uint64_t{code},
                             [](std::uint64_t c, const RangePoint& p) { return c < p.code; });
  if (it == range_points.begin()) return nullptr;
  --it;
  return it->applies ? &ranges[it->range] : nullptr;
}

std::optional<CodeText> Unicode::text(std::uint32_t code) const {
  const BfRange* r = applying_range(code);
  // The bits cover only codes below 65,536, so a larger code is always searched for.
  const bool marked =
      code >= 65536 || (code / 64 < explicit_bits.size() && (explicit_bits[code / 64] >> (code % 64)) & 1);
  if (marked) {
    if (const ExplicitEntry* e = explicit_entries.find(code)) {
      // Equal counters occur only once the counter has stopped at its limit; the range wins then.
      if (r && r->seq >= e->seq) return CodeText(r->text_at(code));
      return CodeText(std::string_view(e->text));
    }
  }
  if (r) return CodeText(r->text_at(code));
  // The base map is asked last, when neither an entry nor a range covers the code.
  auto b = base.find(code);
  if (b != base.end()) return CodeText(std::string_view(b->second));
  return std::nullopt;
}

}  // namespace tavrel::fonts::pdf
