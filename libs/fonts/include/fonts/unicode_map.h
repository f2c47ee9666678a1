// The text of each character code of one PDF font: the font's encoding (the
// base map) overlaid by its ToUnicode CMap, and the lexer that reads CMaps.
// Reading never fails: malformed entries are dropped one by one, and a budget
// bounds what a hostile CMap can make us store.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace tavrel::fonts::pdf {

// Hashing of codes with a seed chosen at random once per process, so that
// nobody can prepare codes that all fall into one bucket.
struct CodeHash {
  std::size_t operator()(std::uint32_t code) const noexcept;
};
template <class V>
using CodeMap = std::unordered_map<std::uint32_t, V, CodeHash>;

// A map from code to value kept as a vector of items in insertion order with
// an open-addressing index over it: a ToUnicode map can hold a million
// entries, which node-based maps make slow to fill and to free.
template <class V>
class CodeTable {
 public:
  struct Item {
    std::uint32_t code;
    V value;
  };

  const V* find(std::uint32_t code) const {
    if (slots_.empty()) return nullptr;
    for (std::size_t i = CodeHash{}(code)&mask();; i = (i + 1) & mask()) {
      const Slot& s = slots_[i];
      if (s.index == kEmpty) return nullptr;
      if (s.code == code) return &items_[s.index].value;
    }
  }
  bool contains(std::uint32_t code) const { return find(code) != nullptr; }
  void insert_or_assign(std::uint32_t code, V value) {
    if ((items_.size() + 1) * 2 > slots_.size()) rehash(std::max<std::size_t>(16, slots_.size() * 2));
    std::size_t i = CodeHash{}(code)&mask();
    for (; slots_[i].index != kEmpty; i = (i + 1) & mask()) {
      if (slots_[i].code == code) {
        items_[slots_[i].index].value = std::move(value);
        return;
      }
    }
    slots_[i] = Slot{code, static_cast<std::uint32_t>(items_.size())};
    items_.push_back(Item{code, std::move(value)});
  }
  // Room for n items without growing.
  void reserve(std::size_t n) {
    items_.reserve(n);
    std::size_t slots = 16;
    while (slots < n * 2) slots *= 2;
    if (slots > slots_.size()) rehash(slots);
  }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  typename std::vector<Item>::const_iterator begin() const { return items_.begin(); }
  typename std::vector<Item>::const_iterator end() const { return items_.end(); }

 private:
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
  // The code is kept beside the index so that a probe reads one place.
  struct Slot {
    std::uint32_t code = 0;
    std::uint32_t index = kEmpty;
  };

  std::size_t mask() const { return slots_.size() - 1; }
  void rehash(std::size_t count) {
    slots_.assign(count, Slot{});
    for (std::uint32_t k = 0; k < items_.size(); ++k) {
      std::size_t i = CodeHash{}(items_[k].code) & mask();
      while (slots_[i].index != kEmpty) i = (i + 1) & mask();
      slots_[i] = Slot{items_[k].code, k};
    }
  }

  std::vector<Item> items_;
  std::vector<Slot> slots_;
};

// One token of a CMap.
struct Tok {
  enum Kind : std::uint8_t {
    Open,   // [
    Close,  // ]
    Word,   // bytes as they stand: a regular word, a literal string, << >> ) { } >
    Hex,    // a usable hex string; `bytes` holds its decoded bytes
    Bad,    // empty, odd, holding a non-hex byte, or unclosed
  };
  Kind kind = Bad;
  // Word: the word as it stands in the data; Hex: the decoded bytes.
  std::string bytes;

  bool is_word(std::string_view w) const { return kind == Word && bytes == w; }
};

class Lexer {
 public:
  explicit Lexer(std::string_view data) : data_(data) {}

  // The next token; none at the end of the data.
  std::optional<Tok> next();
  std::size_t position() const { return pos_; }

 private:
  std::string_view data_;
  std::size_t pos_ = 0;
};

// The next N tokens of a section; none when the data ends or the section's
// end keyword stands among them (the tokens already read are dropped).
template <std::size_t N>
std::optional<std::array<Tok, N>> entry(Lexer& lexer, std::string_view end_keyword) {
  std::array<Tok, N> tokens;
  for (Tok& tok : tokens) {
    auto t = lexer.next();
    if (!t || t->is_word(end_keyword)) return std::nullopt;
    tok = std::move(*t);
  }
  return tokens;
}

// An unsigned 32-bit decimal word (an optional leading "+"), or none.
std::optional<std::uint32_t> number(const Tok& tok);
// The bytes read big-endian into 32 bits; bytes beyond four shift the first out.
std::uint32_t code_of(std::string_view bytes);
// The bytes as big-endian 16-bit units (an odd last byte is a high byte).
std::vector<std::uint16_t> code_units(std::string_view bytes);
// UTF-16BE bytes as UTF-8 text; unpaired surrogates give U+FFFD.
std::string utf16(std::string_view bytes);
std::string utf16_units(const std::vector<std::uint16_t>& units);

// A bfrange whose destination is a hex string.
struct BfRange {
  std::vector<std::uint16_t> dst;
  std::uint32_t lo = 0;
  std::uint32_t hi = 0;
  std::uint32_t seq = 0;  // definition number

  // The destination with its last unit counted up by code - lo (wrapping).
  std::string text_at(std::uint32_t code) const;
};

struct ExplicitEntry {
  std::uint32_t seq = 0;  // definition number
  std::string text;
};

// A code's text: lent from a map, or made for a range.
class CodeText {
 public:
  explicit CodeText(std::string_view lent) : v_(lent) {}
  explicit CodeText(std::string made) : v_(std::move(made)) {}
  std::string_view view() const {
    if (auto* s = std::get_if<std::string>(&v_)) return *s;
    return std::get<std::string_view>(v_);
  }
  bool operator==(std::string_view other) const { return view() == other; }

 private:
  std::variant<std::string_view, std::string> v_;
};

class Unicode {
 public:
  static constexpr std::uint32_t kNoRange = 0xFFFFFFFF;

  struct RangePoint {
    std::uint64_t code = 0;
    bool applies = false;
    std::size_t range = 0;
  };

  // Ranges in definition order.
  std::vector<BfRange> ranges;
  // Single-code entries: bfchar, bfrange with lo = hi, array-form codes.
  CodeTable<ExplicitEntry> explicit_entries;
  // The text of each code by the font's encoding.
  CodeMap<std::string> base;
  // For codes below 65,536: the position of the applying range, or kNoRange.
  std::vector<std::uint32_t> range_table;
  // Change points of the applying range, by code.
  std::vector<RangePoint> range_points;
  // Codes below 65,536 with an explicit entry.
  std::vector<std::uint64_t> explicit_bits;

  // The text of a code: the later of the applying range and the explicit
  // entry, else the base map; none when nothing maps the code.
  std::optional<CodeText> text(std::uint32_t code) const;
  // The range that applies to a code (the last defined among those covering it).
  const BfRange* applying_range(std::uint32_t code) const;

  // Rebuilds the range index and the bit set from the ranges and entries.
  void build_index();
};

// Storing costs budget: an entry 1, a range 2. False (nothing stored) when
// the budget is spent. The counter gives each stored entry its number.
bool add_explicit(CodeTable<ExplicitEntry>& entries, std::uint32_t& budget, std::uint32_t& counter, std::uint32_t code,
                  std::string text);
bool add_range(std::vector<BfRange>& ranges, std::uint32_t& budget, std::uint32_t& counter, std::uint32_t lo,
               std::uint32_t hi, std::vector<std::uint16_t> dst);

inline constexpr std::uint32_t kToUnicodeBudget = 1048576;

// Reads the bfchar and bfrange sections of decoded ToUnicode CMap bytes into
// the map, then rebuilds its index. The budget is for tests of its limit.
void read_to_unicode(std::string_view data, Unicode& map, std::uint32_t budget = kToUnicodeBudget);

}  // namespace tavrel::fonts::pdf
