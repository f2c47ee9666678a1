// The values through which the whole system sees a PDF document. Values are
// plain owned trees; only stream data is shared, by its byte buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "cos/bytes.h"
#include "cos/error.h"
#include "cos/ref.h"
#include "filters/filters.h"

namespace tavrel::cos {

class Object;

struct Null {
  friend bool operator==(Null, Null) { return true; }
};

// String bytes (escapes decoded) and whether they were written in hexadecimal.
struct PdfString {
  std::string bytes;
  bool hex = false;

  PdfString() = default;
  explicit PdfString(std::string b, bool is_hex = false) : bytes(std::move(b)), hex(is_hex) {}

  // A string for a Unicode text (UTF-8 in): printable ASCII stays as it is,
  // anything else becomes FE FF and UTF-16BE.
  static PdfString text(std::string_view utf8);
  // The text of the bytes (UTF-8 out): UTF-16BE or UTF-8 with a byte-order
  // mark, other valid UTF-8 with a high byte, else PDFDocEncoding.
  std::string to_text() const;

  friend bool operator==(const PdfString&, const PdfString&) = default;
};

// A name's bytes, without the slash, #xx escapes decoded.
struct Name {
  std::string bytes;

  Name() = default;
  explicit Name(std::string b) : bytes(std::move(b)) {}

  friend bool operator==(const Name&, const Name&) = default;
};

using Array = std::vector<Object>;

// One of 64 bits for a dictionary key: keys with different bits differ, so
// a repeated key need only be looked for among those sharing its bit.
inline std::uint64_t key_bit(std::string_view key) {
  if (key.empty()) return 1;
  const std::size_t mix =
      key.size() * 7 + static_cast<unsigned char>(key.front()) * 3 + static_cast<unsigned char>(key.back());
  return std::uint64_t{1} << (mix % 64);
}

// Ordered entries; a key occurs at most once when built through set().
class Dict {
 public:
  using Entry = std::pair<std::string, Object>;

  Dict() = default;
  Dict(std::initializer_list<Entry> entries);

  const Object* get(std::string_view key) const;
  Object* get_mut(std::string_view key);
  // Replaces the value in place when the key exists, else appends.
  void set(std::string_view key, Object value);
  // The first entry's value as an integer (Integer, or a Real that converts).
  std::optional<std::int64_t> integer(std::string_view key) const;
  std::optional<std::string_view> name(std::string_view key) const;
  std::optional<ObjRef> reference(std::string_view key) const;
  bool contains(std::string_view key) const { return get(key) != nullptr; }
  std::optional<Object> remove(std::string_view key);
  // Whether no key occurs twice (entries added through entries_mut() may
  // repeat one).
  bool keys_distinct() const;

  const std::vector<Entry>& entries() const { return entries_; }
  std::vector<Entry>& entries_mut() { return entries_; }
  std::size_t size() const;
  bool empty() const;
  std::vector<Entry>::const_iterator begin() const;
  std::vector<Entry>::const_iterator end() const;

  friend bool operator==(const Dict&, const Dict&);

 private:
  std::vector<Entry> entries_;
};

// A stream dictionary and its stored (still encoded) bytes.
struct Stream {
  Dict dict;
  Bytes data;

  // The filter chain of the dictionary (/Crypt entries left out, the
  // parameters keeping their positions).
  tavrel::filters::Chain filters() const;
  // An owned copy of the raw bytes, when they fit the bound (at most 1 GiB).
  CosResult<Buffer> raw_within(std::uint64_t bound) const;
  // Tolerant decoding: damaged data give what could be decoded. `expect`,
  // when known (an image's sample bytes), lets a large stream be decoded
  // in one pass.
  CosResult<Buffer> decoded_within(std::uint64_t bound, std::uint64_t expect = 0) const;
  CosResult<Buffer> decoded() const { return decoded_within(tavrel::filters::kMaxBound); }
  // Strict decoding with the bound 1 GiB: any damage is an error.
  CosResult<Buffer> decoded_strict() const;
  // Only the first filter of the chain, strictly.
  CosResult<Buffer> decoded_first_filter_strict(std::uint64_t bound) const;

  // A stream holding the zlib encoding of `plain`, /Filter set to
  // FlateDecode and /DecodeParms removed; /Length is the writer's.
  static Stream flate(Dict dict, std::span<const std::uint8_t> plain);
  static Stream flate(Dict dict, std::string_view plain);
  // A stream holding `raw` unchanged.
  static Stream from_raw(Dict dict, Buffer raw);

  friend bool operator==(const Stream&, const Stream&);
};

// A stream held on the heap. Streams are rare among values and the largest
// of them; boxed, every other value (ten million of them in one array, for
// instance) takes three quarters of the room. Copies are deep, the data
// buffer shared, as for the stream itself; a box moved from reads as an
// empty stream.
class StreamBox {
 public:
  explicit StreamBox(Stream s);
  StreamBox(const StreamBox& other);
  StreamBox(StreamBox&&) noexcept = default;
  StreamBox& operator=(const StreamBox& other);
  StreamBox& operator=(StreamBox&&) noexcept = default;
  ~StreamBox();

  const Stream& get() const;
  Stream& get_mut();

  friend bool operator==(const StreamBox& a, const StreamBox& b);

 private:
  std::unique_ptr<Stream> value_;
};

class Object {
 public:
  // In this order; the order is part of the interface.
  enum class Kind : std::uint8_t { Null, Bool, Integer, Real, String, Name, Array, Dictionary, Stream, Reference };
  using Variant = std::variant<Null, bool, std::int64_t, double, PdfString, Name, Array, Dict, StreamBox, ObjRef>;

  Object() = default;
  Object(Null) {}
  Object(bool b) : v_(b) {}
  template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) Object(T i) : v_(static_cast<std::int64_t>(i)) {}
  Object(double d) : v_(d) {}
  Object(float f) : v_(static_cast<double>(f)) {}
  Object(PdfString s) : v_(std::move(s)) {}
  Object(Name n) : v_(std::move(n)) {}
  Object(Array a) : v_(std::move(a)) {}
  Object(Dict d) : v_(std::move(d)) {}
  Object(Stream s) : v_(StreamBox(std::move(s))) {}
  Object(ObjRef r) : v_(r) {}
  // The value of type T constructed in place from `args`.
  template <class T, class... Args>
  explicit Object(std::in_place_type_t<T> type, Args&&... args) : v_(type, std::forward<Args>(args)...) {}

  static Object name(std::string_view bytes) { return Object(Name(std::string(bytes))); }
  static Object string(std::string_view bytes, bool hex = false) { return Object(PdfString(std::string(bytes), hex)); }
  static Object real(double d) { return Object(d); }
  static Object integer(std::int64_t i) { return Object(i); }

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool is_null() const { return kind() == Kind::Null; }

  std::optional<bool> as_bool() const;
  // An Integer, or a finite Real without a fraction, saturated.
  std::optional<std::int64_t> as_int() const;
  // An Integer or a Real as a 64-bit float.
  std::optional<double> as_f64() const;
  std::optional<ObjRef> as_ref() const;
  std::optional<std::string_view> as_name() const;

  const PdfString* as_string() const { return std::get_if<PdfString>(&v_); }
  const Array* as_array() const { return std::get_if<Array>(&v_); }
  const Dict* as_dict() const { return std::get_if<Dict>(&v_); }
  const Stream* as_stream() const {
    const auto* box = std::get_if<StreamBox>(&v_);
    return box ? &box->get() : nullptr;
  }
  PdfString* as_string_mut() { return std::get_if<PdfString>(&v_); }
  Array* as_array_mut() { return std::get_if<Array>(&v_); }
  Dict* as_dict_mut() { return std::get_if<Dict>(&v_); }
  Stream* as_stream_mut() {
    auto* box = std::get_if<StreamBox>(&v_);
    return box ? &box->get_mut() : nullptr;
  }

  // The dictionary of a Dictionary, or of a Stream.
  const Dict* dict_of() const;

  bool is_name(std::string_view bytes) const {
    auto n = as_name();
    return n && *n == bytes;
  }

  const Variant& variant() const { return v_; }
  Variant& variant_mut() { return v_; }

  // A deep copy; stream data buffers are shared.
  Object clone() const { return *this; }

  friend bool operator==(const Object& a, const Object& b) { return a.v_ == b.v_; }

 private:
  Variant v_;
};

// Out of the class: moving a Dict needs Object complete (clang checks).
inline Stream Stream::flate(Dict dict, std::string_view plain) {
  return flate(std::move(dict), tavrel::filters::as_bytes(plain));
}

inline std::size_t Dict::size() const { return entries_.size(); }
inline bool Dict::empty() const { return entries_.empty(); }
inline std::vector<Dict::Entry>::const_iterator Dict::begin() const { return entries_.begin(); }
inline std::vector<Dict::Entry>::const_iterator Dict::end() const { return entries_.end(); }

// Conversion of a Real to an integer: only finite values without a fraction,
// saturated to the signed 64-bit range.
std::optional<std::int64_t> real_to_int(double d);

// PDFDocEncoding of one byte (0x9F, undefined, gives U+FFFD).
char32_t pdf_doc_char(std::uint8_t b);

}  // namespace tavrel::cos
