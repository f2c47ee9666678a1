// The twelve message digests that signing and validation compute and
// recognise, in their fixed order.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "sign/error.h"

struct evp_md_ctx_st;

namespace tavrel::sign::keys {

class DigestAlg {
 public:
  // In this order; other code indexes tables by it.
  enum Value : std::uint8_t {
    Sha1,
    Sha224,
    Sha256,
    Sha384,
    Sha512,
    Sha512_224,
    Sha512_256,
    Sha3_224,
    Sha3_256,
    Sha3_384,
    Sha3_512,
    Ripemd160,
  };
  static constexpr std::size_t kCount = 12;

  constexpr DigestAlg(Value value) : value_(value) {}  // NOLINT: a value of the enumeration
  constexpr Value value() const { return value_; }
  // All twelve, in order.
  static constexpr std::array<DigestAlg, kCount> all() {
    return {Sha1,       Sha224,   Sha256,   Sha384,   Sha512,   Sha512_224,
            Sha512_256, Sha3_224, Sha3_256, Sha3_384, Sha3_512, Ripemd160};
  }

  // "SHA-256", "SHA-512/224", "SHA3-384", "RIPEMD-160", ...
  std::string_view name() const;
  // The dotted object identifier.
  std::string_view oid() const;
  // The digest length in bytes.
  std::size_t size() const;
  // The algorithm whose identifier is exactly `dotted`, byte for byte.
  static std::optional<DigestAlg> from_oid(std::string_view dotted);

  // The digest of the slices' concatenation, fed one after another into one
  // running state (never joined into a copy).
  Bytes digest(std::span<const ByteView> slices) const;
  Bytes digest(std::initializer_list<ByteView> slices) const;

  friend constexpr auto operator<=>(DigestAlg, DigestAlg) = default;

 private:
  Value value_;
};

// One running digest fed piece by piece, for input that is read (and let
// go of) a part at a time. Finished once.
class Digester {
 public:
  explicit Digester(DigestAlg alg);
  ~Digester();
  Digester(const Digester&) = delete;
  Digester& operator=(const Digester&) = delete;

  void update(ByteView bytes);
  Bytes finish();

 private:
  DigestAlg alg_;
  evp_md_ctx_st* ctx_;
};

}  // namespace tavrel::sign::keys
