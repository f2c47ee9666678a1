// The reading of PDF values into a model of objects: the object layer's own
// (CosModel), or another library's, which then builds its objects straight
// from the file's bytes instead of converting the object layer's.
//
// A model gives the types Object, Array, Dict, Name, String, Real and Null;
// Object is constructible from std::in_place_type<T> and a T for each of
// them and for bool, std::int64_t and ObjRef; and the functions
//   name(std::string_view) and string(PdfString&&): what in-place-constructs
//     its Name and String;
//   array(std::span<Object>): an Array of the items, moved (and, where the
//     model has it, array(std::vector<Object>&&): the vector taken over);
//   dict(std::span<PendingEntry<Object>>): a Dict of the entries, moved,
//     whose keys are distinct;
//   is_dict(const Object&).
#pragma once

#include <algorithm>
#include <cstdint>
#include <forward_list>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cos/document.h"
#include "cos/parser.h"

namespace tavrel::cos::parser {

// A dictionary entry while its dictionary is parsed: its key is a view of
// the data (or of a decoded copy), made a string once, in the final entry.
template <class Value>
struct PendingEntry {
  template <class... Args>
  explicit PendingEntry(std::string_view k, Args&&... args) : key(k), value(std::forward<Args>(args)...) {}

  std::string_view key;
  Value value;
};

// The object layer's values.
struct CosModel {
  using Object = cos::Object;
  using Array = cos::Array;
  using Dict = cos::Dict;
  using Name = cos::Name;
  using String = PdfString;
  using Real = double;
  using Null = cos::Null;

  static std::string name(std::string_view bytes) { return std::string(bytes); }
  static PdfString&& string(PdfString&& s) { return std::move(s); }
  static Array array(std::span<Object> items) {
    return Array(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
  }
  static Array array(std::vector<Object>&& items) { return std::move(items); }
  static Dict dict(std::span<PendingEntry<Object>> entries) {
    Dict dict;
    auto& out = dict.entries_mut();
    out.reserve(entries.size());
    for (auto& e : entries)
      out.emplace_back(std::piecewise_construct, std::forward_as_tuple(e.key),
                       std::forward_as_tuple(std::move(e.value)));
    return dict;
  }
  static bool is_dict(const Object& object) { return object.kind() == Object::Kind::Dictionary; }
};

namespace detail {

// Containers are parsed onto per-thread stacks and moved into a vector of
// their final size once complete, instead of growing one vector per container
// element by element. Nested containers use the same stack above their
// parent's elements and take theirs off before the parent goes on.
template <class Model>
struct Scratch {
  std::vector<typename Model::Object> items;
  std::vector<PendingEntry<typename Model::Object>> entries;
};

template <class Model>
Scratch<Model>& scratch() {
  thread_local Scratch<Model> s;
  return s;
}

// Room a thread keeps between parses; a huge container's is given back.
inline constexpr std::size_t kKeptScratch = 4096;

template <class T>
class ScratchFrame {
 public:
  explicit ScratchFrame(std::vector<T>& stack) : stack_(stack), base_(stack.size()) {}
  ~ScratchFrame() {
    stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(base_), stack_.end());
    if (base_ == 0 && stack_.capacity() > kKeptScratch) std::vector<T>().swap(stack_);
  }
  ScratchFrame(const ScratchFrame&) = delete;
  ScratchFrame& operator=(const ScratchFrame&) = delete;

  std::vector<T>& stack() { return stack_; }
  const std::vector<T>& stack() const { return stack_; }
  std::size_t base() const { return base_; }
  std::span<T> parsed() { return std::span<T>(stack_).subspan(base_); }

 private:
  std::vector<T>& stack_;
  std::size_t base_;
};

// The keys of a dictionary being parsed. A key is compared with the others
// only when its bit in a mask of the keys so far is set, which for most keys
// of a usual dictionary it is not; a large dictionary's keys are hashed, so
// that many keys are not quadratic.
template <class Entry>
class KeyFinder {
 public:
  static constexpr std::size_t kScanned = 32;

  // The position of `key` among the frame's entries, or none; remembers the
  // key as one that will be added when it is not found.
  std::optional<std::size_t> find(const ScratchFrame<Entry>& frame, std::string_view key) {
    const std::uint64_t bit = key_bit(key);
    const bool maybe = (seen_ & bit) != 0;
    seen_ |= bit;
    if (!maybe) return std::nullopt;
    return search(frame, key);
  }

 private:
  [[gnu::noinline]] std::optional<std::size_t> search(const ScratchFrame<Entry>& frame, std::string_view key) {
    const auto& stack = frame.stack();
    const std::size_t count = stack.size() - frame.base();
    if (count <= kScanned) {
      for (std::size_t i = frame.base(); i < stack.size(); ++i)
        if (stack[i].key == key) return i;
      return std::nullopt;
    }
    while (hashed_ < count) {
      positions_.emplace(std::hash<std::string_view>{}(stack[frame.base() + hashed_].key), frame.base() + hashed_);
      ++hashed_;
    }
    auto [first, last] = positions_.equal_range(std::hash<std::string_view>{}(key));
    for (auto it = first; it != last; ++it)
      if (stack[it->second].key == key) return it->second;
    return std::nullopt;
  }

  std::uint64_t seen_ = 0;
  std::unordered_multimap<std::size_t, std::size_t> positions_;
  std::size_t hashed_ = 0;
};

inline constexpr std::size_t kNotSkipped = std::size_t(-1);

// A token of digits alone that a reference look-ahead passed over without
// finding the R: where it starts and ends, and where the white space after
// it ends, so that the next number of a run is not scanned twice.
struct KnownDigits {
  std::size_t at = kNotSkipped;
  std::size_t end = 0;
  std::size_t next = 0;
};

// A number as ValueReader::value reads it without its general token path
// (an optional minus, at most 15 digits with at most one point), at `p`; a
// whole number followed by a generation and R is the reference it begins.
// Its end, or kNotSkipped. `known`, when given, is what the look-ahead of
// the number before found, and takes what this one's finds.
[[gnu::always_inline]] inline std::size_t skip_number(ByteSpan data, std::size_t p, KnownDigits* known = nullptr) {
  const std::uint8_t* d = data.data();
  const std::size_t n = data.size();
  const auto digit = [](std::uint8_t c) { return c >= '0' && c <= '9'; };
  std::size_t digits = 0;
  std::size_t q = 0;
  if (known && known->at == p) {
    // Digits alone: a whole number, neither negative nor with a point.
    digits = known->end - p;
    if (digits > 15) return kNotSkipped;
    p = known->end;
    q = known->next;
  } else {
    // Digits, at most one point, digits: what follows must end the token.
    const bool negative = d[p] == '-';
    if (negative) ++p;
    const std::size_t first = p;
    while (p < n && digit(d[p])) ++p;
    digits = p - first;
    const bool point = p < n && d[p] == '.';
    if (point) {
      const std::size_t after = ++p;
      while (p < n && digit(d[p])) ++p;
      digits += p - after;
    }
    // A number with a point never fails, however many its digits.
    if (digits == 0 || (p < n && is_regular(d[p]))) return kNotSkipped;
    if (point) return p;
    if (digits > 15) return kNotSkipped;
    // Minus zero is zero, and may begin a reference as zero does.
    if (negative && std::any_of(d + first, d + p, [](std::uint8_t c) { return c != '0'; })) return p;
    q = skip_white(data, p);
  }
  // "N G R": G all digits, then R standing alone. N is below 2^32 with at
  // most nine digits; a longer N is left to the reader, which tells.
  if (q >= n || !digit(d[q])) return p;
  const std::size_t gen_at = q;
  while (q < n && digit(d[q])) ++q;
  if (q < n && is_regular(d[q])) return p;
  const std::size_t gen_end = q;
  q = skip_white(data, q);
  if (q < n && d[q] == 'R' && (q + 1 >= n || !is_regular(d[q + 1]))) return digits > 9 ? kNotSkipped : q + 1;
  if (known) *known = KnownDigits{gen_at, gen_end, q};
  return p;
}

// The end of the value at `p` (after white space), as ValueReader::value
// reads it without a fault at `depth`; kNotSkipped where that cannot be told
// so cheaply: any byte that is not plainly part of a name, a number of the
// usual form, a reference, true, false, null, a string, or an array or
// dictionary of such values, and any depth beyond `max_depth`.
inline std::size_t skip_value(ByteSpan data, std::size_t p, std::uint32_t depth, std::uint32_t max_depth) {
  const std::uint8_t* d = data.data();
  const std::size_t n = data.size();
  if (depth > max_depth) return kNotSkipped;
  p = skip_white(data, p);
  if (p >= n) return kNotSkipped;
  const std::uint8_t b = d[p];
  switch (b) {
    case '/': p = regular_end(d, p + 1, n); return p;
    case '(': {
      int nesting = 1;
      for (++p; p < n; ++p) {
        const std::uint8_t c = d[p];
        if (c == '\\') {
          // The escaped byte never opens or closes; what follows an octal
          // escape or a line break reads as itself.
          if (++p == n) return kNotSkipped;
        } else if (c == '(') {
          ++nesting;
        } else if (c == ')' && --nesting == 0) {
          return p + 1;
        }
      }
      return kNotSkipped;
    }
    case '[': {
      // Numbers are taken here, as skip_value would take them, each with
      // what the look-ahead of the one before found.
      KnownDigits known;
      for (++p;;) {
        p = skip_white(data, p);
        if (p >= n) return kNotSkipped;
        const std::uint8_t c = d[p];
        if (c == ']') return p + 1;
        if (c == '-' || c == '.' || (c >= '0' && c <= '9')) {
          if (depth + 1 > max_depth) return kNotSkipped;
          p = skip_number(data, p, &known);
        } else if (c == '/' && depth + 1 <= max_depth) {
          p = regular_end(d, p + 1, n);
        } else {
          p = skip_value(data, p, depth + 1, max_depth);
        }
        if (p == kNotSkipped) return p;
      }
    }
    case '<':
      if (p + 1 < n && d[p + 1] == '<') {
        for (p += 2;;) {
          p = skip_white(data, p);
          if (p >= n) return kNotSkipped;
          if (d[p] == '>' && p + 1 < n && d[p + 1] == '>') return p + 2;
          if (d[p] != '/') return kNotSkipped;
          p = regular_end(d, p + 1, n);
          p = skip_white(data, p);
          if (p + 1 < n && d[p] == '>' && d[p + 1] == '>') continue;
          // A number or a name is passed over here, as the call would.
          const std::uint8_t c = p < n ? d[p] : 0;
          if (p < n && depth + 1 <= max_depth && (c == '-' || c == '.' || (c >= '0' && c <= '9'))) {
            p = skip_number(data, p);
          } else if (p < n && depth + 1 <= max_depth && c == '/') {
            p = regular_end(d, p + 1, n);
          } else {
            p = skip_value(data, p, depth + 1, max_depth);
          }
          if (p == kNotSkipped) return p;
        }
      }
      for (++p; p < n; ++p) {
        const std::uint8_t c = d[p];
        if (c == '>') return p + 1;
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!is_white(c) && !hex) return kNotSkipped;
      }
      return kNotSkipped;
    default: break;
  }
  if (b == '-' || b == '.' || (b >= '0' && b <= '9')) return skip_number(data, p);
  const std::size_t start = p;
  p = regular_end(d, p, n);
  const std::string_view word(reinterpret_cast<const char*>(d) + start, p - start);
  return word == "true" || word == "false" || word == "null" ? p : kNotSkipped;
}

// The items an array holds from `p` (after its "[") to its "]", when each
// is one skip_value passes over; none otherwise. `end`, when given, takes
// the place past the "]".
inline std::optional<std::size_t> count_items(ByteSpan data, std::size_t p, std::uint32_t depth,
                                              std::uint32_t max_depth, std::size_t* end = nullptr) {
  std::size_t count = 0;
  for (;;) {
    p = skip_white(data, p);
    if (p >= data.size()) return std::nullopt;
    if (data[p] == ']') {
      if (end) *end = p + 1;
      return count;
    }
    p = skip_value(data, p, depth, max_depth);
    if (p == kNotSkipped) return std::nullopt;
    ++count;
  }
}

// Items of one array past which its remaining ones are counted.
inline constexpr std::size_t kLongArray = std::size_t{1} << 16;

}  // namespace detail

// Reads values at a lexer's position into `Model`'s objects. A value deeper
// than `max_depth` containers fails ("nesting too deep"); a container then
// skips it as it skips any byte it cannot read, and too_deep() tells.
template <class Model>
class ValueReader {
 public:
  using Object = typename Model::Object;

  explicit ValueReader(Lexer& lexer, std::uint32_t max_depth = kMaxDepth) : lx_(lexer), max_depth_(max_depth) {}

  bool too_deep() const { return too_deep_; }

  CosResult<Object> object(std::uint32_t depth) {
    std::optional<Object> out;
    auto done = value(depth, [&out](auto&&... v) { out.emplace(std::forward<decltype(v)>(v)...); });
    if (!done) return std::unexpected(std::move(done.error()));
    return std::move(*out);
  }

  // A dictionary's entries, after its "<<". With `keep`, only the entries
  // whose keys it takes: the others' values are passed over without being
  // built, and the dictionary is what the whole reading gives less those
  // entries (every fault the others' values would give, it gives too).
  CosResult<typename Model::Dict> dict_body(std::uint32_t depth, bool (*keep)(std::string_view) = nullptr) {
    using Entry = PendingEntry<Object>;
    detail::ScratchFrame<Entry> entries(detail::scratch<Model>().entries);
    auto& stack = entries.stack();
    detail::KeyFinder<Entry> keys;
    std::string decoded;
    // Decoded keys, where the views of the pending entries can find them.
    std::forward_list<std::string> decoded_keys;
    std::string_view key;
    // A repeated key keeps its first place and takes the later value.
    auto put = [&](auto&&... v) {
      if (auto at = keys.find(entries, key)) {
        stack[*at].value = Object(std::forward<decltype(v)>(v)...);
      } else {
        stack.emplace_back(key, std::forward<decltype(v)>(v)...);
      }
    };
    const auto data = lx_.data_;
    for (;;) {
      lx_.skip_ws();
      if (lx_.at_end()) return std::unexpected(CosError::syntax(lx_.pos_, "unterminated dictionary"));
      if (data[lx_.pos_] == '>' && lx_.pos_ + 1 < data.size() && data[lx_.pos_ + 1] == '>') {
        lx_.pos_ += 2;
        return Model::dict(entries.parsed());
      }
      if (data[lx_.pos_] == '/') {
        ++lx_.pos_;
        key = lx_.name_bytes(decoded);
        if (key.data() == decoded.data()) {
          decoded_keys.push_front(std::move(decoded));
          key = decoded_keys.front();
          decoded.clear();
        }
        lx_.skip_ws();
        if (lx_.pos_ + 1 < data.size() && data[lx_.pos_] == '>' && data[lx_.pos_ + 1] == '>') {
          if (!keep || keep(key)) put(std::in_place_type<typename Model::Null>);
          continue;
        }
        if (keep && !keep(key)) {
          const std::size_t end = detail::skip_value(data, lx_.pos_, depth + 1, max_depth_);
          if (end != detail::kNotSkipped) {
            lx_.pos_ = end;
            continue;
          }
          // What the skip cannot vouch for is read as the whole reading
          // reads it, and dropped.
          auto dropped = value(depth + 1, [](auto&&...) {});
          if (!dropped) return std::unexpected(std::move(dropped.error()));
          continue;
        }
        auto done = value(depth + 1, put);
        if (!done) return std::unexpected(std::move(done.error()));
        continue;
      }
      const std::uint64_t before = lx_.pos_;
      (void)value(depth + 1, [](auto&&...) {});
      if (lx_.pos_ == before) ++lx_.pos_;
    }
  }

 private:
  // Parses one object and hands its value to `emit`, which constructs the
  // object where it belongs; on failure nothing is handed over.
  template <class Emit>
  CosResult<void> value(std::uint32_t depth, Emit&& emit) {
    if (depth > max_depth_) {
      too_deep_ = true;
      return std::unexpected(CosError::syntax(lx_.pos_, "nesting too deep"));
    }
    lx_.skip_ws();
    if (lx_.at_end()) return std::unexpected(CosError::syntax(lx_.pos_, "unexpected end of data"));
    // Hands over a parsed part, or passes its error on.
    auto hand_over = [&emit]<class T>(CosResult<T>&& parsed) -> CosResult<void> {
      if (!parsed) return std::unexpected(std::move(parsed.error()));
      emit(std::in_place_type<T>, std::move(*parsed));
      return {};
    };
    auto hand_over_string = [&emit](CosResult<PdfString>&& parsed) -> CosResult<void> {
      if (!parsed) return std::unexpected(std::move(parsed.error()));
      emit(std::in_place_type<typename Model::String>, Model::string(std::move(*parsed)));
      return {};
    };
    const auto data = lx_.data_;
    const std::uint8_t b = data[lx_.pos_];
    switch (b) {
      case '(': ++lx_.pos_; return hand_over_string(lx_.literal_string());
      case '/': {
        ++lx_.pos_;
        std::string decoded;
        emit(std::in_place_type<typename Model::Name>, Model::name(lx_.name_bytes(decoded)));
        return {};
      }
      case '[': ++lx_.pos_; return hand_over(array(depth));
      case '<':
        if (lx_.pos_ + 1 < data.size() && data[lx_.pos_ + 1] == '<') {
          lx_.pos_ += 2;
          return hand_over(dict_body(depth));
        }
        ++lx_.pos_;
        return hand_over_string(lx_.hex_string());
      default:
        if (b == '+' || b == '-' || b == '.' || (b >= '0' && b <= '9')) {
          // The usual forms without a call; the others by the general rules.
          Lexer::Number usual;
          if (lx_.usual_number(usual)) {
            switch (usual.kind) {
              case cos::Object::Kind::Real:
                emit(std::in_place_type<typename Model::Real>, static_cast<typename Model::Real>(usual.real));
                break;
              case cos::Object::Kind::Reference: emit(std::in_place_type<ObjRef>, usual.ref); break;
              default: emit(std::in_place_type<std::int64_t>, usual.integer);
            }
            return {};
          }
          auto n = lx_.number();
          if (!n) return std::unexpected(std::move(n.error()));
          switch (n->kind) {
            case cos::Object::Kind::Real:
              emit(std::in_place_type<typename Model::Real>, static_cast<typename Model::Real>(n->real));
              break;
            case cos::Object::Kind::Reference: emit(std::in_place_type<ObjRef>, n->ref); break;
            default: emit(std::in_place_type<std::int64_t>, n->integer);
          }
          return {};
        }
        auto k = lx_.keyword();
        if (!k) return std::unexpected(std::move(k.error()));
        if (*k) {
          emit(std::in_place_type<bool>, **k);
        } else {
          emit(std::in_place_type<typename Model::Null>);
        }
        return {};
    }
  }

  CosResult<typename Model::Array> array(std::uint32_t depth) {
    detail::ScratchFrame<Object> items(detail::scratch<Model>().items);
    auto& stack = items.stack();
    // A long array goes into room of its own, of the size a count of its
    // remaining items gives: growing the shared stack to millions of items
    // and then copying them would hold about three times the array.
    std::vector<Object> sized;
    bool counted = false;
    std::vector<Object>* into = &stack;
    auto push = [&into](auto&&... v) { into->emplace_back(std::forward<decltype(v)>(v)...); };
    const auto data = lx_.data_;
    for (;;) {
      lx_.skip_ws();
      if (lx_.at_end()) return std::unexpected(CosError::syntax(lx_.pos_, "unterminated array"));
      if (data[lx_.pos_] == ']') {
        ++lx_.pos_;
        if (into == &sized) {
          if constexpr (requires { Model::array(std::move(sized)); })
            return Model::array(std::move(sized));
          else
            return Model::array(std::span<Object>(sized));
        }
        return Model::array(items.parsed());
      }
      if (!counted && stack.size() - items.base() >= detail::kLongArray) {
        counted = true;
        if (const auto left = detail::count_items(data, lx_.pos_, depth + 1, max_depth_)) {
          sized.reserve(stack.size() - items.base() + *left);
          for (Object& item : items.parsed()) sized.push_back(std::move(item));
          stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(items.base()), stack.end());
          into = &sized;
        }
      }
      const std::uint64_t before = lx_.pos_;
      auto element = value(depth + 1, push);
      if (!element) {
        if (lx_.pos_ != before) return std::unexpected(std::move(element.error()));
        ++lx_.pos_;
      }
    }
  }

  Lexer& lx_;
  std::uint32_t max_depth_;
  bool too_deep_ = false;
};

// The value of the indirect object whose header starts at `offset`, read
// into `Model`'s objects, when the header is object `num`'s and the value
// reads without a fault, no part of it deeper than `max_depth` containers,
// and is no stream's dictionary; nothing otherwise, and the object is then
// to be read the general way, which also finds objects whose offset is wrong.
// With `end`, where the value ends is stored there.
template <class Model>
std::optional<typename Model::Object> plain_indirect(ByteSpan data, std::uint64_t offset, std::uint32_t num,
                                                     std::uint32_t max_depth, std::uint64_t* end = nullptr) {
  Lexer lx(data, offset);
  const auto header = indirect_header(lx);
  if (!header || header->num != num) return std::nullopt;
  ValueReader<Model> values(lx, max_depth);
  auto parsed = values.object(0);
  if (!parsed || values.too_deep() || (Model::is_dict(*parsed) && lx.eat_keyword("stream"))) return std::nullopt;
  if (end) *end = lx.pos();
  return std::move(*parsed);
}

// The dictionary of the indirect object whose header starts at `offset`,
// with only the entries whose keys `keep` takes, when plain_indirect would
// read that object as a dictionary: the same dictionary less the other
// entries, whose values are passed over unbuilt. Nothing otherwise.
namespace detail {

// The dictionary at the lexer's position (after white space) with the
// entries `keep` takes; nothing when it is none, does not read without a
// fault within `max_depth`, or, with `stream_refused`, is followed by the
// keyword stream (a stream's dictionary).
template <class Model>
std::optional<typename Model::Object> dict_entries_at(Lexer& lx, std::uint32_t max_depth,
                                                      bool (*keep)(std::string_view), bool stream_refused) {
  const ByteSpan data = lx.data();
  lx.skip_ws();
  if (lx.pos() + 1 >= data.size() || data[lx.pos()] != '<' || data[lx.pos() + 1] != '<') return std::nullopt;
  lx.set_pos(lx.pos() + 2);
  ValueReader<Model> values(lx, max_depth);
  auto parsed = values.dict_body(0, keep);
  if (!parsed || values.too_deep() || (stream_refused && lx.eat_keyword("stream"))) return std::nullopt;
  return typename Model::Object(std::in_place_type<typename Model::Dict>, std::move(*parsed));
}

}  // namespace detail

template <class Model>
std::optional<typename Model::Object> plain_indirect_entries(ByteSpan data, std::uint64_t offset, std::uint32_t num,
                                                             std::uint32_t max_depth, bool (*keep)(std::string_view)) {
  Lexer lx(data, offset);
  const auto header = indirect_header(lx);
  if (!header || header->num != num) return std::nullopt;
  return detail::dict_entries_at<Model>(lx, max_depth, keep, true);
}

// The same for a value that starts at `offset` without a header, as the
// objects of an object stream do (none of which is a stream): the
// dictionary reading it as a value gives, less the entries `keep` leaves.
template <class Model>
std::optional<typename Model::Object> plain_dict_entries(ByteSpan data, std::uint64_t offset, std::uint32_t max_depth,
                                                         bool (*keep)(std::string_view)) {
  Lexer lx(data, offset);
  return detail::dict_entries_at<Model>(lx, max_depth, keep, false);
}

// Of the dictionary of the indirect object whose header starts at `offset`,
// when plain_indirect would read that object as a dictionary (no stream's):
// its entries but `key`, read as it reads them, and the sizes of the arrays
// that the array under `key` holds directly, told by passing over those
// values unbuilt (the last value of a repeated key; an item that is not an
// array counts as none; no sizes when `key` is missing or not an array).
// Nothing when that cannot be told so: a value the skip cannot vouch for,
// or a number (which may be a reference) under `key` or among its items.
// `num` 0 reads a value that starts at `offset` without a header, as the
// objects of an object stream do (none of which is a stream).
inline std::optional<CountedEntries> stored_item_counts(ByteSpan data, std::uint64_t offset, std::uint32_t num,
                                                        std::uint32_t max_depth, std::string_view key) {
  Lexer lx(data, offset);
  if (num != 0) {
    const auto header = indirect_header(lx);
    if (!header || header->num != num) return std::nullopt;
  }
  if (max_depth < 3) return std::nullopt;
  const std::uint8_t* d = data.data();
  const std::size_t n = data.size();
  const auto number_start = [&](std::size_t at) {
    return d[at] == '-' || d[at] == '+' || d[at] == '.' || (d[at] >= '0' && d[at] <= '9');
  };
  std::size_t p = skip_white(data, lx.pos());
  if (p + 1 >= n || d[p] != '<' || d[p + 1] != '<') return std::nullopt;
  CountedEntries out;
  for (p += 2;;) {
    p = skip_white(data, p);
    if (p >= n || d[p] != '/') return std::nullopt;
    lx.set_pos(p + 1);
    std::string name = lx.name_body();
    const bool wanted = name == key;
    p = skip_white(data, lx.pos());
    if (p + 1 < n && d[p] == '>' && d[p + 1] == '>') {
      // A key without a value holds null; the dictionary ends here.
      if (wanted) out.sizes.clear();
      if (!wanted) out.others.set(name, Object());
      p += 2;
      break;
    }
    if (p >= n) return std::nullopt;
    if (!wanted) {
      lx.set_pos(p);
      ValueReader<CosModel> values(lx, max_depth);
      auto value = values.object(1);
      if (!value || values.too_deep()) return std::nullopt;
      out.others.set(name, std::move(*value));
      p = lx.pos();
    } else if (d[p] != '[') {
      if (number_start(p)) return std::nullopt;
      p = detail::skip_value(data, p, 1, max_depth);
      if (p == detail::kNotSkipped) return std::nullopt;
      out.sizes.clear();
    } else {
      std::vector<std::uint64_t> items;
      for (++p;;) {
        p = skip_white(data, p);
        if (p >= n) return std::nullopt;
        if (d[p] == ']') {
          ++p;
          break;
        }
        if (d[p] == '[') {
          std::size_t end = 0;
          const auto count = detail::count_items(data, p + 1, 3, max_depth, &end);
          if (!count) return std::nullopt;
          items.push_back(*count);
          p = end;
          continue;
        }
        if (number_start(p)) return std::nullopt;
        p = detail::skip_value(data, p, 2, max_depth);
        if (p == detail::kNotSkipped) return std::nullopt;
        items.push_back(0);
      }
      out.sizes = std::move(items);
    }
    p = skip_white(data, p);
    if (p + 1 < n && d[p] == '>' && d[p + 1] == '>') {
      p += 2;
      break;
    }
  }
  lx.set_pos(p);
  if (num != 0 && lx.eat_keyword("stream")) return std::nullopt;
  return out;
}

}  // namespace tavrel::cos::parser
