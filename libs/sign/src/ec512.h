// ECDSA verification on brainpoolP512r1 with our own plain curve arithmetic:
// affine points, one modular inversion per addition or doubling, left-to-right
// double-and-add, the constants parsed from their texts on every
// verification. It only ever sees public data, so nothing here needs to run
// in constant time.
#pragma once

#include <optional>
#include <string_view>

#include "libcrypto.h"
#include "sign/error.h"
#include "sign/keys.h"

namespace tavrel::sign::ec512 {

// An unsigned integer (512 bits for the curve's values; products are wider
// until they are reduced).
class Int {
 public:
  Int() : n_(bn::zero()) {}
  explicit Int(bn::Num n) : n_(std::move(n)) {}
  Int(const Int& other) : n_(bn::made(BN_dup(other.get()))) {}
  Int& operator=(const Int& other) {
    if (this != &other) n_.reset(bn::made(BN_dup(other.get())));
    return *this;
  }
  Int(Int&&) noexcept = default;
  Int& operator=(Int&&) noexcept = default;

  const BIGNUM* get() const { return n_.get(); }
  BIGNUM* get() { return n_.get(); }
  bool is_zero() const { return BN_is_zero(n_.get()) != 0; }
  // Big-endian in exactly `width` bytes; the caller knows it fits.
  Bytes bytes(std::size_t width) const { return bn::to_bytes(n_.get(), width); }

  friend bool operator==(const Int& a, const Int& b) { return BN_cmp(a.get(), b.get()) == 0; }

 private:
  bn::Num n_;
};

// A big-endian byte string of at most 64 bytes; nothing for a longer one.
std::optional<Int> big(ByteView bytes);
// Exactly 128 hexadecimal digits, either case; nothing otherwise.
std::optional<Int> hex(std::string_view text);
// The inverse of a modulo m; nothing when there is none.
std::optional<Int> inverse(const Int& a, const Int& m);

struct Field {
  Int p;
  // v < p.
  bool is_reduced(const Int& v) const;
};

struct Affine {
  Int x;
  Int y;
  friend bool operator==(const Affine&, const Affine&) = default;
};
// Absent: the point at infinity.
using Point = std::optional<Affine>;

// y^2 = x^3 + ax + b over the field, with base point g of order n.
class Curve {
 public:
  // brainpoolP512r1 from its constants' texts; nothing if one does not parse.
  static std::optional<Curve> brainpool_p512r1();

  Field field;
  Int a;
  Int b;
  Affine g;
  Int n;

  bool on_curve(const Int& x, const Int& y) const;
  Point add(const Point& p, const Point& q) const;
  // Twice a point (the name `double` is taken by the language).
  Point double_(const Point& p) const;
  // k times P, bit by bit from k's highest set bit.
  Point mul(const Int& k, const Point& p) const;

 private:
  Curve(Field field, Int a, Int b, Affine g, Int n);
  bn::Ctx ctx_;  // scratch space of the modular operations
};

// ECDSA over `digest` with the key's stored point: true, false, or the
// error "brainpoolP512r1 key or signature" for a key that is not an
// uncompressed point on the curve. A signature that does not read is false
// before the key is looked at.
SignResult<bool> verify(ByteView point, ByteView digest, ByteView signature, keys::Notes& notes);

}  // namespace tavrel::sign::ec512
