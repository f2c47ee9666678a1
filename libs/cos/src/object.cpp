/*
 * Implements the value layer for PDF objects: typed reads of an Object, a Dict kept as a flat list
 * of entries, streams held in deep-copying boxes, and conversion between PDF strings and UTF-8.
 * The typed getters answer nullopt or null for a value of another type, and Dict's typed getters
 * build on them, so a missing key and a wrongly typed value look the same to a caller. Dict
 * lookups scan in order and stop at the first match, which is also the entry that set replaces and
 * remove erases. Nothing here follows a reference: a caller that meets an ObjRef has to resolve
 * it.
 */
#include "cos/object.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_set>

#include <fmt/format.h>

#include "platform/pdfdoc.h"
#include "platform/text.h"

namespace tavrel::cos {

std::string ObjRef::shown() const { return fmt::format("{} {} R", num, gen); }

std::string CosError::display() const {
  switch (kind_) {
    case Kind::NotPdf: return "not a PDF file (no %PDF- header)";
    case Kind::Syntax: return fmt::format("syntax error at byte {}: {}", offset_, message_);
    case Kind::Missing: return fmt::format("object {} is missing", ref_.num);
    case Kind::NotDictionary: return fmt::format("object {} is not a dictionary", ref_.shown());
    case Kind::Decode: return fmt::format("stream data could not be decoded: {}", message_);
    case Kind::PasswordRequired: return "the document is protected by a password";
    case Kind::WrongPassword: return "the password is incorrect";
    case Kind::Unsupported: return fmt::format("unsupported security: {}", message_);
    case Kind::LockPoisoned: return "internal lock poisoned";
    case Kind::ReadOnly: return "this document was opened read-only with a decode limit and cannot be saved";
    case Kind::Truncated: return "the file was truncated by another program while it was open";
    // For this kind offset_ carries an errno value, not a byte position.
    case Kind::Io: return fmt::format("the file could not be written: {}", std::strerror(static_cast<int>(offset_)));
  }
  return {};
}

Bytes Bytes::owned(Buffer data) {
  // The size is taken before the move, because the arguments of the call below are evaluated in no
  // fixed order and the move may empty data.
  const auto n = data.size();
  return Bytes(std::make_shared<const ByteStore>(std::move(data)), 0, n);
}

Bytes Bytes::owned(std::string_view data) { return owned(Buffer(data.begin(), data.end())); }

// Equality is by content; the first test merely spares the comparison when both sides view the
// same range of one buffer. Empty spans skip memcmp, since their data pointers may be null.
bool Bytes::operator==(const Bytes& other) const {
  if (buffer == other.buffer && start == other.start && end == other.end) return true;
  const auto a = span();
  const auto b = other.span();
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

// Converts finite whole values: 3.0 gives 3, while 3.5, NaN and infinity give nullopt. Larger
// magnitudes are clamped, as casting them would be undefined behaviour.
std::optional<std::int64_t> real_to_int(double d) {
  if (!std::isfinite(d) || std::trunc(d) != d) return std::nullopt;
  // 2^63 is exactly representable; everything at or above it saturates.
  if (d >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  // Strictly less, because -2^63 itself fits and goes through the cast.
  if (d < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}

std::optional<bool> Object::as_bool() const {
  if (auto* b = std::get_if<bool>(&v_)) return *b;
  return std::nullopt;
}

std::optional<std::int64_t> Object::as_int() const {
  if (auto* i = std::get_if<std::int64_t>(&v_)) return *i;
  if (auto* d = std::get_if<double>(&v_)) return real_to_int(*d);
  return std::nullopt;
}

std::optional<double> Object::as_f64() const {
  if (auto* i = std::get_if<std::int64_t>(&v_)) return static_cast<double>(*i);
  if (auto* d = std::get_if<double>(&v_)) return *d;
  return std::nullopt;
}

std::optional<ObjRef> Object::as_ref() const {
  if (auto* r = std::get_if<ObjRef>(&v_)) return *r;
  return std::nullopt;
}

std::optional<std::string_view> Object::as_name() const {
  if (auto* n = std::get_if<Name>(&v_)) return std::string_view(n->bytes);
  return std::nullopt;
}

// A stream answers with its own dictionary, so callers can read keys without telling the two types
// apart. The pointer refers into this Object and does not outlive it.
const Dict* Object::dict_of() const {
  if (auto* d = std::get_if<Dict>(&v_)) return d;
  if (auto* s = std::get_if<StreamBox>(&v_)) return &s->get().dict;
  return nullptr;
}

Dict::Dict(std::initializer_list<Entry> entries) {
  entries_.reserve(entries.size());
  // Going through set means a repeated key keeps its first position and takes its last value.
  for (const auto& e : entries) set(e.first, e.second);
}

namespace {

// Keys are short and mostly differ in length or first letter: those are
// compared before the bytes, so a lookup seldom calls memcmp.
inline bool same_key(const std::string& stored, std::string_view key) {
  // Equal sizes and a non-empty key together guarantee that stored[0] exists.
  return stored.size() == key.size() &&
         (key.empty() || (stored[0] == key[0] && std::memcmp(stored.data(), key.data(), key.size()) == 0));
}

}  // namespace

const Object* Dict::get(std::string_view key) const {
  for (const auto& e : entries_)
    if (same_key(e.first, key)) return &e.second;
  return nullptr;
}

Object* Dict::get_mut(std::string_view key) {
  for (auto& e : entries_)
    if (same_key(e.first, key)) return &e.second;
  return nullptr;
}

bool Dict::keys_distinct() const {
  // Past a few dozen keys the bits are all taken; hashing keeps a large
  // dictionary (a page's 100,000 drawings) linear.
  if (entries_.size() > 64) {
    std::unordered_set<std::string_view> keys;
    keys.reserve(entries_.size());
    for (const auto& e : entries_)
      if (!keys.insert(e.first).second) return false;
    return true;
  }
  std::uint64_t seen = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const std::string& key = entries_[i].first;
    // A clear bit proves the key is new. A taken bit may come from a different key, so the earlier
    // entries are then compared one by one before the key counts as a duplicate.
    const std::uint64_t bit = key_bit(key);
    if ((seen & bit) != 0) {
      for (std::size_t j = 0; j < i; ++j) {
        if (entries_[j].first == key) return false;
      }
    }
    seen |= bit;
  }
  return true;
}

// Replacing keeps the entry's place in the order, while a new key goes to the end. Appending can
// move the entries, so pointers from get or get_mut must not be kept across a call.
void Dict::set(std::string_view key, Object value) {
  if (Object* existing = get_mut(key)) {
    *existing = std::move(value);
    return;
  }
  entries_.emplace_back(std::string(key), std::move(value));
}

std::optional<std::int64_t> Dict::integer(std::string_view key) const {
  const Object* v = get(key);
  return v ? v->as_int() : std::nullopt;
}

std::optional<std::string_view> Dict::name(std::string_view key) const {
  const Object* v = get(key);
  return v ? v->as_name() : std::nullopt;
}

std::optional<ObjRef> Dict::reference(std::string_view key) const {
  const Object* v = get(key);
  return v ? v->as_ref() : std::nullopt;
}

std::optional<Object> Dict::remove(std::string_view key) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->first == key) {
      Object value = std::move(it->second);
      entries_.erase(it);
      return value;
    }
  }
  return std::nullopt;
}

// Order counts: the entries A, B and the same entries as B, A compare unequal.
bool operator==(const Dict& a, const Dict& b) { return a.entries_ == b.entries_; }

bool operator==(const Stream& a, const Stream& b) { return a.dict == b.dict && a.data == b.data; }

StreamBox::StreamBox(Stream s) : value_(std::make_unique<Stream>(std::move(s))) {}
StreamBox::StreamBox(const StreamBox& other)
    : value_(other.value_ ? std::make_unique<Stream>(*other.value_) : nullptr) {}
StreamBox& StreamBox::operator=(const StreamBox& other) {
  // The copy is complete before the old stream is released, so a failed allocation leaves this box
  // unchanged.
  if (this != &other) value_ = other.value_ ? std::make_unique<Stream>(*other.value_) : nullptr;
  return *this;
}
StreamBox::~StreamBox() = default;

// A moved-from box holds no Stream. Reading it yields one shared empty stream, so it also compares
// equal to a box that holds an empty one.
const Stream& StreamBox::get() const {
  static const Stream empty;
  return value_ ? *value_ : empty;
}

Stream& StreamBox::get_mut() {
  if (!value_) value_ = std::make_unique<Stream>();
  return *value_;
}

bool operator==(const StreamBox& a, const StreamBox& b) { return a.get() == b.get(); }

char32_t pdf_doc_char(std::uint8_t b) { return platform::pdf_doc_char(b); }

// Printable ASCII, tab and line ends are stored as they are; a single other byte switches the
// whole string to big-endian UTF-16 behind the byte order mark FE FF.
PdfString PdfString::text(std::string_view utf8) {
  bool plain = true;
  for (unsigned char c : utf8) {
    if (!((c >= 0x20 && c <= 0x7E) || c == '\t' || c == '\n' || c == '\r')) {
      plain = false;
      break;
    }
  }
  if (plain) return PdfString(std::string(utf8), false);
  std::string out = "\xFE\xFF";
  for (char32_t c : platform::decode_utf8_lossy(utf8)) {
    auto unit = [&out](char32_t u) {
      out.push_back(static_cast<char>((u >> 8) & 0xFF));
      out.push_back(static_cast<char>(u & 0xFF));
    };
    // Code points past 16 bits become a surrogate pair: U+1F600 leaves v = 0xF600, giving the
    // units D83D and DE00.
    if (c >= 0x10000) {
      const char32_t v = c - 0x10000;
      unit(0xD800 + (v >> 10));
      unit(0xDC00 + (v & 0x3FF));
    } else {
      unit(c);
    }
  }
  return PdfString(std::move(out), false);
}

// Picks the encoding by byte order mark first: UTF-16BE, then UTF-8. Unmarked bytes are read as
// UTF-8 if some are above 0x7F and all form valid UTF-8, otherwise through pdf_doc_char.
std::string PdfString::to_text() const {
  const std::string_view b(bytes);
  std::u32string chars;
  if (b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0xFE && static_cast<unsigned char>(b[1]) == 0xFF) {
    // An odd last byte is dropped by the division, so unit_at stays within the string.
    const std::size_t n = (b.size() - 2) / 2;
    chars.reserve(n);
    auto unit_at = [&](std::size_t i) -> char32_t {
      return (static_cast<unsigned char>(b[2 + 2 * i]) << 8) | static_cast<unsigned char>(b[3 + 2 * i]);
    };
    for (std::size_t i = 0; i < n; ++i) {
      const char32_t u = unit_at(i);
      if (u >= 0xD800 && u <= 0xDBFF) {
        // A high surrogate without a low one after it becomes one replacement character, and the
        // following unit is then read on its own.
        if (i + 1 < n) {
          const char32_t lo = unit_at(i + 1);
          if (lo >= 0xDC00 && lo <= 0xDFFF) {
            chars.push_back(0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
            ++i;
            continue;
          }
        }
        chars.push_back(platform::kReplacement);
      } else if (u >= 0xDC00 && u <= 0xDFFF) {
        chars.push_back(platform::kReplacement);
      } else {
        chars.push_back(u);
      }
    }
  } else if (b.size() >= 3 && b.substr(0, 3) == "\xEF\xBB\xBF") {
    chars = platform::decode_utf8_lossy(b.substr(3));
  } else {
    bool high = false;
    for (unsigned char c : b) high |= c >= 0x80;
    if (high && platform::is_valid_utf8(b)) {
      chars = platform::decode_utf8_lossy(b);
    } else {
      chars.reserve(b.size());
      for (unsigned char c : b) chars.push_back(pdf_doc_char(c));
    }
  }
  // Any further U+FEFF at the start is stripped, whichever branch decoded the text.
  std::size_t lead = 0;
  while (lead < chars.size() && chars[lead] == 0xFEFF) ++lead;
  return platform::to_utf8(std::u32string_view(chars).substr(lead));
}

}  // namespace tavrel::cos
