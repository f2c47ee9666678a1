// The DER writers: each allocates its result once and copies the parts in.
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "sign/der.h"

namespace tavrel::sign::der {

namespace {

// One octet holds a length up to 127; a longer one takes a count octet plus the bytes of the
// value. For 300 (0x012C) the loop shifts twice, so the answer is 3.
std::size_t length_octets(std::size_t length) {
  if (length < 0x80) return 1;
  std::size_t n = 0;
  for (std::size_t v = length; v != 0; v >>= 8) ++n;
  return 1 + n;
}

// Writes the same form that length_octets() counts, so the two must change together or the
// reservation in wrap() no longer fits. A length of 300 comes out as 0x82 0x01 0x2C.
void put_header(Bytes& out, std::uint8_t tag, std::size_t length) {
  out.push_back(tag);
  if (length < 0x80) {
    out.push_back(static_cast<std::uint8_t>(length));
    return;
  }
  const std::size_t n = length_octets(length) - 1;
  out.push_back(static_cast<std::uint8_t>(0x80 + n));
  for (std::size_t i = n; i-- > 0;) out.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
}

template <class Parts>
Bytes wrap(std::uint8_t tag, const Parts& parts) {
  std::size_t length = 0;
  for (const auto& p : parts) length += p.size();
  Bytes out;
  out.reserve(1 + length_octets(length) + length);
  put_header(out, tag, length);
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

template <class Parts>
Bytes sorted_set(const Parts& parts) {
  // DER wants the elements of a SET OF in ascending order of their encodings. Only the views are
  // sorted, so the bytes behind the parts must stay alive until wrap() has copied them; duplicates
  // are kept.
  std::vector<ByteView> sorted(parts.begin(), parts.end());
  std::stable_sort(sorted.begin(), sorted.end(), [](ByteView a, ByteView b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
  });
  return wrap(kSet, sorted);
}

// One arc: a decimal number that fits 64 bits.
std::optional<std::uint64_t> arc(std::string_view text) {
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars stops at the first character that is no digit, so "12a" is caught by the end check,
  // and a number over 64 bits by the error code.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

// The seven-bit groups are collected lowest first and written highest first, with the top bit set
// on each but the last: 840 becomes 0x86 0x48.
void put_base128(Bytes& out, std::uint64_t v) {
  // Ten groups hold 70 bits, enough for any 64-bit value.
  std::uint8_t groups[10];
  std::size_t n = 0;
  // The body runs once even for zero, which still needs one octet.
  do {
    groups[n++] = static_cast<std::uint8_t>(v & 0x7F);
    v >>= 7;
  } while (v != 0);
  while (n-- > 0) out.push_back(static_cast<std::uint8_t>(groups[n] | (n != 0 ? 0x80 : 0)));
}

}  // namespace

Bytes tlv(std::uint8_t tag, ByteView contents) { return wrap(tag, std::initializer_list<ByteView>{contents}); }

Bytes seq(std::initializer_list<ByteView> parts) { return wrap(kSequence, parts); }
Bytes seq(std::span<const Bytes> parts) { return wrap(kSequence, parts); }
Bytes set_of(std::initializer_list<ByteView> parts) { return sorted_set(parts); }
Bytes set_of(std::span<const Bytes> parts) { return sorted_set(parts); }

Bytes uint(ByteView magnitude) {
  while (!magnitude.empty() && magnitude.front() == 0) magnitude = magnitude.subspan(1);
  // An empty or all-zero magnitude is the number zero, which DER writes with one content octet.
  if (magnitude.empty()) return {kInteger, 0x01, 0x00};
  if ((magnitude.front() & 0x80) == 0) return tlv(kInteger, magnitude);
  // A set top bit would read as a negative number, so a zero octet goes first: the magnitude 0x80
  // becomes 02 02 00 80.
  const std::uint8_t sign = 0;
  return wrap(kInteger, std::initializer_list<ByteView>{ByteView(&sign, 1), magnitude});
}

Bytes null() { return {kNull, 0x00}; }

Bytes bit_string(ByteView bytes) {
  // The first content octet counts the unused bits of the last byte; whole bytes leave none.
  const std::uint8_t unused = 0;
  return wrap(kBitString, std::initializer_list<ByteView>{ByteView(&unused, 1), bytes});
}

SignResult<Bytes> try_oid(std::string_view dotted) {
  const std::size_t dot = dotted.find('.');
  const auto x = arc(dotted.substr(0, dot));
  if (!x) return bad("invalid OID arc");
  if (dot == std::string_view::npos) return bad("OID needs two arcs");
  std::string_view rest = dotted.substr(dot + 1);
  std::size_t next = rest.find('.');
  const auto y = arc(rest.substr(0, next));
  if (!y) return bad("invalid OID arc");
  // The first two arcs share one number, 40 * x + y, so 1.2 is stored as 42. The order of the
  // tests matters: x is known to be at most 2 before 40 * x is computed, and the last test keeps
  // the sum from wrapping.
  if (*x > 2 || (*x < 2 && *y > 39) || *y > UINT64_MAX - 40 * *x) return bad("invalid OID prefix");
  Bytes contents;
  put_base128(contents, 40 * *x + *y);
  while (next != std::string_view::npos) {
    // A trailing dot leaves an empty rest, which arc() refuses.
    rest = rest.substr(next + 1);
    next = rest.find('.');
    const auto a = arc(rest.substr(0, next));
    if (!a) return bad("invalid OID arc");
    put_base128(contents, *a);
  }
  return tlv(kOid, contents);
}

Bytes oid(std::string_view dotted) {
  auto encoded = try_oid(dotted);
  if (!encoded) {
    // Only our own constants come here: a bad one is a fault of the program.
    fmt::print(stderr, "assertion failed: valid OID constant ({}: {})\n", dotted, encoded.error().display());
    std::abort();
  }
  return std::move(*encoded);
}

// `params` must already be a complete encoding, as it is appended unchanged. Without it the field
// is left out altogether, which differs from passing an encoded NULL.
Bytes algorithm(std::string_view dotted, std::optional<ByteView> params) {
  const Bytes id = oid(dotted);
  if (!params) return seq({id});
  return seq({id, *params});
}

}  // namespace tavrel::sign::der
