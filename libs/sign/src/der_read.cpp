// The element reader and its typed readers. Everything here walks untrusted
// bytes: each step is bounded by the input, recursion only follows
// indefinite lengths (48 levels) and segmented OCTET STRINGs (16 levels).
#include <fmt/format.h>

#include <limits>

#include "platform/text.h"
#include "sign/der.h"

namespace tavrel::sign::der {

namespace {

// Depth counts from 0, so a limit of 47 admits 48 nested indefinite lengths.
constexpr std::uint32_t kMaxIndefiniteDepth = 47;
constexpr std::uint32_t kMaxSegmentDepth = 16;

bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

std::string tag_text(std::uint8_t tag) { return fmt::format("0x{:02x}", tag); }

// Appends the octets of an OCTET STRING, primitive or segmented, to `out`.
std::expected<void, SignError> join_into(const Tlv& t, std::string_view what, std::uint32_t depth, Bytes& out) {
  // A primitive string is accepted before the depth is looked at, so it may sit inside the
  // sixteenth segmented level. The segmented form is refused when the element was read as strict
  // DER.
  if (t.tag == kOctetString) {
    out.insert(out.end(), t.value.begin(), t.value.end());
    return {};
  }
  if (t.tag != kSegmentedOctetString || !t.ber)
    return bad(fmt::format("{}: expected an OCTET STRING, found tag {}", what, tag_text(t.tag)));
  if (depth >= kMaxSegmentDepth) return bad(fmt::format("{}: OCTET STRING segments nested too deeply", what));
  ByteView rest = t.value;
  // Segments are appended in order and may themselves be segmented: "ab" followed by "c" gives
  // "abc". After a failure `out` may hold a partial result, which join() discards along with its
  // buffer.
  while (!rest.empty()) {
    auto child = Tlv::read(rest, t.ber, 0);
    if (!child) return std::unexpected(std::move(child.error()));
    if (auto joined = join_into(child->first, what, depth + 1, out); !joined) return joined;
    rest = child->second;
  }
  return {};
}

// A field of decimal digits at [pos, pos + n) of `s`, which the caller has
// checked lies within it.
std::uint32_t digits_value(std::string_view s, std::size_t pos, std::size_t n) {
  std::uint32_t v = 0;
  for (std::size_t i = pos; i < pos + n; ++i) v = v * 10 + static_cast<std::uint32_t>(s[i] - '0');
  return v;
}

bool all_digits(std::string_view s, std::size_t pos, std::size_t n) {
  // Testing `pos` first keeps the subtraction from wrapping below zero, and comparing `n` with the
  // remainder avoids an overflow in pos + n.
  if (pos > s.size() || n > s.size() - pos) return false;
  for (std::size_t i = pos; i < pos + n; ++i)
    if (!is_digit(static_cast<std::uint8_t>(s[i]))) return false;
  return true;
}

}  // namespace

std::unexpected<SignError> bad(std::string message) {
  return std::unexpected(SignError::malformed(std::move(message)));
}

// Returns the first element and the bytes behind it. Both are views into `bytes`, so the input
// must outlive them. `depth` matters to indefinite lengths alone, where it is handed to
// contents_len().
SignResult<std::pair<Tlv, ByteView>> Tlv::read(ByteView bytes, bool ber, std::uint32_t depth) {
  if (bytes.empty()) return bad("truncated DER");
  const std::uint8_t tag = bytes[0];
  if ((tag & 0x1F) == 0x1F) return bad("multi-byte DER tags are not supported");
  if (bytes.size() < 2) return bad("truncated DER length");
  const std::uint8_t first = bytes[1];
  std::size_t header = 2;
  std::uint64_t length = 0;
  std::uint64_t end_octets = 0;
  if (first < 0x80) {
    length = first;
  } else if (first == 0x80) {
    if (!ber) return bad("indefinite lengths are not allowed in DER");
    if ((tag & 0x20) == 0) return bad("an indefinite length needs a constructed element");
    // The length is not stated, so the contents are scanned for their end marker. The two marker
    // bytes count towards `raw` but not towards `value`.
    auto scanned = contents_len(bytes.subspan(2), depth);
    if (!scanned) return std::unexpected(std::move(scanned.error()));
    length = *scanned;
    end_octets = 2;
  } else {
    // The low seven bits give the number of length bytes: 82 01 00 has n = 2, so the length is 256
    // and the header grows to 4 bytes. The cap of four also bounds the shift below.
    const std::size_t n = first - 0x80u;
    if (n > 4 || bytes.size() - 2 < n) return bad("unsupported DER length");
    for (std::size_t i = 0; i < n; ++i) length = (length << 8) | bytes[2 + i];
    header += n;
  }
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // This comes before the addition below, so length + end_octets cannot wrap around and slip past
  // the bounds check.
  if (length > kMax - header - end_octets) return bad("DER length overflow");
  const std::uint64_t available = bytes.size() - header;
  if (available < length + end_octets) return bad("DER element runs past the end");
  const auto contents = static_cast<std::size_t>(length);
  const std::size_t total = header + contents + static_cast<std::size_t>(end_octets);
  Tlv t;
  t.tag = tag;
  t.value = bytes.subspan(header, contents);
  t.raw = bytes.first(total);
  // The flag travels with the element, so children() and join_into() read nested elements under
  // the same rules.
  t.ber = ber;
  return std::pair{t, bytes.subspan(total)};
}

// Returns the number of bytes before the end-of-contents marker, which is not included. It and
// Tlv::read() call each other, and the depth grows by one with each indefinite length inside
// another.
SignResult<std::size_t> contents_len(ByteView bytes, std::uint32_t depth) {
  if (depth > kMaxIndefiniteDepth) return bad("BER elements nested too deeply");
  std::size_t pos = 0;
  for (;;) {
    if (pos == bytes.size()) return bad("an indefinite length with no end-of-contents");
    // The marker must be tested before reading a child, because 00 00 would otherwise read as an
    // empty element with tag 0.
    if (bytes.size() - pos >= 2 && bytes[pos] == 0 && bytes[pos + 1] == 0) return pos;
    // A definite-length child is skipped by its length; only indefinite
    // ones scan on, one level deeper.
    auto child = Tlv::read(bytes.subspan(pos), true, depth + 1);
    if (!child) return std::unexpected(std::move(child.error()));
    // The child's remainder reaches to the end of `bytes`, so its size gives the new position. A
    // child takes at least two bytes, which guarantees progress.
    pos = bytes.size() - child->second.size();
  }
}

SignResult<Tlv> Tlv::only(ByteView bytes, bool ber) {
  auto r = read(bytes, ber, 0);
  if (!r) return std::unexpected(std::move(r.error()));
  if (!r->second.empty()) return bad("trailing bytes after DER element");
  return r->first;
}

// The tag is not checked, so a caller that needs a certain type must test it first. Empty contents
// give an empty list, and one unreadable element fails the whole call.
SignResult<std::vector<Tlv>> Tlv::children() const {
  std::vector<Tlv> out;
  ByteView rest = value;
  while (!rest.empty()) {
    auto r = read(rest, ber, 0);
    if (!r) return std::unexpected(std::move(r.error()));
    out.push_back(r->first);
    rest = r->second;
  }
  return out;
}

SignResult<Tlv> Tlv::expect(std::uint8_t wanted, std::string_view what) const {
  if (tag != wanted) return bad(fmt::format("{}: expected tag {}, found {}", what, tag_text(wanted), tag_text(tag)));
  return *this;
}

SignResult<std::string> Tlv::oid() const {
  if (tag != kOid) return bad("expected an OID");
  if (value.empty()) return std::string();
  if ((value.back() & 0x80) != 0) return bad("truncated OID");
  // An arc at or below this limit still fits in 64 bits after the next shift by seven. The test
  // runs only when another byte of the same arc follows.
  constexpr std::uint64_t kShiftLimit = (std::uint64_t{1} << 57) - 1;
  std::string out;
  std::uint64_t acc = 0;
  bool first = true;
  for (const std::uint8_t b : value) {
    acc = (acc << 7) | (b & 0x7F);
    if ((b & 0x80) != 0) {
      if (acc > kShiftLimit) return bad("OID arc too large");
      continue;
    }
    if (first) {
      // The first number packs two arcs, and the first of them is at most 2: 42 becomes 1.2, while
      // 85 becomes 2.5 because everything from 80 up belongs to 2.
      const std::uint64_t x = std::min<std::uint64_t>(acc / 40, 2);
      out = fmt::format("{}.{}", x, acc - 40 * x);
      first = false;
    } else {
      fmt::format_to(std::back_inserter(out), ".{}", acc);
    }
    acc = 0;
  }
  return out;
}

SignResult<std::uint64_t> Tlv::u64() const {
  // Nine bytes are allowed only when the first is a zero sign byte, so the value fits in 64 bits.
  // A set top bit would mean a negative number and is refused.
  const bool ok = tag == kInteger && !value.empty() && value.size() <= 9 && (value[0] & 0x80) == 0 &&
                  (value.size() < 9 || value[0] == 0);
  if (!ok) return bad("expected a small non-negative INTEGER");
  std::uint64_t v = 0;
  for (const std::uint8_t b : value) v = (v << 8) | b;
  return v;
}

SignResult<ByteView> Tlv::bits() const {
  // The first content byte counts the unused bits at the end; it must be 0 and is not part of the
  // result.
  if (tag != kBitString || value.empty() || value[0] != 0) return bad("expected a whole-byte BIT STRING");
  return value.subspan(1);
}

SignResult<Octets> Tlv::join(std::string_view what, std::uint32_t depth) const {
  if (tag == kOctetString) return Octets(value);
  Bytes out;
  if (auto joined = join_into(*this, what, depth, out); !joined) return std::unexpected(std::move(joined.error()));
  return Octets(std::move(out));
}

std::optional<std::string> Tlv::text() const {
  const std::string_view bytes(reinterpret_cast<const char*>(value.data()), value.size());
  switch (tag) {
    case kUtf8String:
    case kPrintableString:
    case kIa5String: return platform::utf8_lossy(bytes);
    // Each byte is taken as the code point of the same number, so E9 becomes U+00E9.
    case kTeletexString: {
      std::string out;
      for (const std::uint8_t b : value) platform::append_utf8(out, b);
      return out;
    }
    case kBmpString: {
      std::string out;
      // Halving drops an odd last byte, which keeps the two-byte reads below inside the value.
      const std::size_t units = value.size() / 2;
      for (std::size_t i = 0; i < units; ++i) {
        const char32_t u = (char32_t{value[2 * i]} << 8) | value[2 * i + 1];
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units) {
          const char32_t low = (char32_t{value[2 * i + 2]} << 8) | value[2 * i + 3];
          if (low >= 0xDC00 && low < 0xE000) {
            // Each half of the pair adds ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // U+1F600. The extra increment skips the low half, which is already used.
            platform::append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
            ++i;
            continue;
          }
        }
        // A surrogate without its partner becomes U+FFFD.
        platform::append_utf8(out, u >= 0xD800 && u < 0xE000 ? platform::kReplacement : u);
      }
      return out;
    }
    default: return std::nullopt;
  }
}

SignResult<Time> Tlv::time() const {
  const std::string_view s(reinterpret_cast<const char*>(value.data()), value.size());
  if (!platform::is_valid_utf8(s)) return bad("time");
  // A time with an offset such as +0100 is refused here, so no conversion is needed later.
  if (s.empty() || s.back() != 'Z') return bad("times must be in UTC (Z)");
  Time t;
  std::size_t p = 0;
  if (tag == kUtcTime) {
    if (s.size() < 3 || !all_digits(s, 0, 2)) return bad("time");
    const std::uint32_t yy = digits_value(s, 0, 2);
    // Two-digit years split at 50: 49 means 2049 and 50 means 1950.
    t.year = yy >= 50 ? 1900 + yy : 2000 + yy;
    p = 2;
  } else if (tag == kGeneralizedTime) {
    if (s.size() < 5 || !all_digits(s, 0, 4)) return bad("time");
    t.year = digits_value(s, 0, 4);
    p = 4;
  } else {
    return bad("expected a time");
  }
  const std::string_view fields = s.substr(0, s.size() - 1);
  std::uint32_t* const targets[] = {&t.month, &t.day, &t.hour, &t.minute};
  // Month, day, hour and minute are required and lie two digits apart from `p`, the end of the
  // year. all_digits() also does the bounds check, so a short string fails before digits_value()
  // reads it.
  for (std::size_t i = 0; i < 4; ++i) {
    if (!all_digits(fields, p + 2 * i, 2)) return bad("time");
    *targets[i] = digits_value(fields, p + 2 * i, 2);
  }
  // Seconds may be absent: 2405011230Z has ten digits, fewer than p + 10 = 12, and leaves the
  // field at its initial value, while 240501123045Z sets it to 45.
  if (fields.size() >= p + 10) {
    if (!all_digits(fields, p + 8, 2)) return bad("time");
    t.second = digits_value(fields, p + 8, 2);
  }
  // Whatever lies between the seconds and the Z (a fraction) is ignored.
  return t;
}

}  // namespace tavrel::sign::der
