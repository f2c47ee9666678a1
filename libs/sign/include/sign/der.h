// Reading and writing X.690 encodings: a borrowed view of one BER or DER
// element with typed readers on top, the DER writers every encoded structure
// is built from, and the UTC calendar time of certificates and signatures.
#pragma once

#include <compare>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "sign/error.h"

namespace tavrel::sign::der {

// Tags that the readers and writers name.
inline constexpr std::uint8_t kBoolean = 0x01;
inline constexpr std::uint8_t kInteger = 0x02;
inline constexpr std::uint8_t kBitString = 0x03;
inline constexpr std::uint8_t kOctetString = 0x04;
inline constexpr std::uint8_t kNull = 0x05;
inline constexpr std::uint8_t kOid = 0x06;
inline constexpr std::uint8_t kUtf8String = 0x0C;
inline constexpr std::uint8_t kPrintableString = 0x13;
inline constexpr std::uint8_t kTeletexString = 0x14;
inline constexpr std::uint8_t kIa5String = 0x16;
inline constexpr std::uint8_t kUtcTime = 0x17;
inline constexpr std::uint8_t kGeneralizedTime = 0x18;
inline constexpr std::uint8_t kBmpString = 0x1E;
inline constexpr std::uint8_t kSegmentedOctetString = 0x24;
inline constexpr std::uint8_t kSequence = 0x30;
inline constexpr std::uint8_t kSet = 0x31;
// Context-specific [n]: primitive 0x80 + n, constructed 0xA0 + n.
constexpr std::uint8_t context(std::uint8_t n) { return static_cast<std::uint8_t>(0x80 + n); }
constexpr std::uint8_t context_constructed(std::uint8_t n) { return static_cast<std::uint8_t>(0xA0 + n); }

// A malformed-data error with the message, ready to return from any reader.
std::unexpected<SignError> bad(std::string message);

// A UTC calendar time. Read from DER, the fields keep the digits as they
// stood, unchecked; times order field by field, year first.
struct Time {
  std::uint32_t year = 0;
  std::uint32_t month = 0;
  std::uint32_t day = 0;
  std::uint32_t hour = 0;
  std::uint32_t minute = 0;
  std::uint32_t second = 0;

  // A PDF date string ("D:YYYYMMDDHHmmSS+HH'mm'", everything after the year
  // optional); absent when it cannot be read. An offset is applied and the
  // result normalised; without one the fields are taken as they stand.
  static std::optional<Time> from_pdf(std::string_view text);
  // The time of a count of seconds since 1970-01-01 00:00:00 UTC.
  static Time from_unix(std::int64_t seconds);
  // This time moved by a number of seconds (fields not validated first).
  Time add_seconds(std::int64_t seconds) const;
  // "2024.03.05 14:07:09 UTC".
  std::string display() const;
  // UTCTime for the years 1950 to 2049, GeneralizedTime otherwise.
  Bytes encode() const;

  friend auto operator<=>(const Time&, const Time&) = default;
};

// The bytes of an OCTET STRING: a view of a primitive one's contents, or the
// joined segments of a segmented one.
class Octets {
 public:
  explicit Octets(ByteView view) : data_(view) {}
  explicit Octets(Bytes joined) : data_(std::move(joined)) {}
  ByteView bytes() const {
    if (const auto* view = std::get_if<ByteView>(&data_)) return *view;
    return std::get<Bytes>(data_);
  }

 private:
  std::variant<ByteView, Bytes> data_;
};

// One element, viewed in a buffer that the caller owns and keeps alive.
struct Tlv {
  // The identifier octet: class, constructed bit 0x20, tag number 0 to 30.
  std::uint8_t tag = 0;
  // The contents; for an indefinite length, without the end-of-contents octets.
  ByteView value;
  // The whole encoding: identifier, length, contents, end-of-contents.
  ByteView raw;
  // Read in BER mode; elements read from the contents inherit it.
  bool ber = false;

  bool constructed() const { return (tag & 0x20) != 0; }

  // The element at the start of `bytes` and the bytes after it. `depth`
  // counts the indefinite-length elements around this one (0 from outside).
  static SignResult<std::pair<Tlv, ByteView>> read(ByteView bytes, bool ber, std::uint32_t depth);
  // The one element that fills `bytes` exactly.
  static SignResult<Tlv> only(ByteView bytes, bool ber);

  // The elements of the contents, in order (the tag is not tested).
  SignResult<std::vector<Tlv>> children() const;
  // This element when its tag is `tag`; else "{what}: expected tag 0x.., found 0x..".
  SignResult<Tlv> expect(std::uint8_t tag, std::string_view what) const;
  // An OBJECT IDENTIFIER as dotted text.
  SignResult<std::string> oid() const;
  // A non-negative INTEGER that fits 64 bits.
  SignResult<std::uint64_t> u64() const;
  // A BIT STRING with no unused bits, without its unused-bits octet.
  SignResult<ByteView> bits() const;
  // An OCTET STRING (segmented ones in BER mode, up to 16 levels); `what`
  // names it in messages, `depth` is 0 from outside.
  SignResult<Octets> join(std::string_view what, std::uint32_t depth) const;
  // The text of a text string type (UTF8String, PrintableString, IA5String,
  // TeletexString, BMPString); absent for other tags.
  std::optional<std::string> text() const;
  // A UTCTime or GeneralizedTime in UTC.
  SignResult<Time> time() const;
};

// Where indefinite-length contents end: the length of `bytes` up to the
// end-of-contents octets. BER mode only; nests at most 48 levels.
SignResult<std::size_t> contents_len(ByteView bytes, std::uint32_t depth);

// Writers. Results are DER: shortest lengths, minimal INTEGERs, sorted SETs.
Bytes tlv(std::uint8_t tag, ByteView contents);
// SEQUENCE around the parts in the given order.
Bytes seq(std::initializer_list<ByteView> parts);
Bytes seq(std::span<const Bytes> parts);
// SET OF around the parts sorted ascending as byte strings.
Bytes set_of(std::initializer_list<ByteView> parts);
Bytes set_of(std::span<const Bytes> parts);
// INTEGER of an unsigned big-endian magnitude.
Bytes uint(ByteView magnitude);
Bytes null();
// BIT STRING with no unused bits.
Bytes bit_string(ByteView bytes);
// OBJECT IDENTIFIER of one of our own constants; a malformed constant is a
// programming error and stops the program.
Bytes oid(std::string_view dotted);
// OBJECT IDENTIFIER of dotted text from outside.
SignResult<Bytes> try_oid(std::string_view dotted);
// AlgorithmIdentifier: the OID and, when given, the parameters' encoding.
Bytes algorithm(std::string_view dotted, std::optional<ByteView> params);

}  // namespace tavrel::sign::der
