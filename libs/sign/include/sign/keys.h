// Public keys read from and written to SubjectPublicKeyInfo and verifying
// signatures, signature algorithm identifiers mapped to a scheme and a
// digest, and ECDSA signature values read into fixed-width r and s.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "sign/der.h"
#include "sign/digest.h"
#include "sign/error.h"

namespace tavrel::sign::keys {

class Scheme;

// The caller's list of notes on lenient readings: fixed sentences.
using Notes = std::vector<std::string_view>;

inline constexpr std::string_view kNoteEcdsaRaw =
    "The ECDSA signature is the raw r and s values instead of a DER sequence; it was read anyway.";

// A verification key. Byte fields are owned copies; points and Ed25519 keys
// are kept as stored, unchecked, and compared as stored bytes.
class PublicKey {
 public:
  // An RSA key; a single leading zero (the DER sign byte) removed from each.
  struct Rsa {
    Bytes modulus;
    Bytes exponent;
    friend bool operator==(const Rsa&, const Rsa&) = default;
  };
  // Encoded points on the named curves.
  struct P256 {
    Bytes point;
    friend bool operator==(const P256&, const P256&) = default;
  };
  struct P384 {
    Bytes point;
    friend bool operator==(const P384&, const P384&) = default;
  };
  struct P521 {
    Bytes point;
    friend bool operator==(const P521&, const P521&) = default;
  };
  struct BrainpoolP256r1 {
    Bytes point;
    friend bool operator==(const BrainpoolP256r1&, const BrainpoolP256r1&) = default;
  };
  struct BrainpoolP384r1 {
    Bytes point;
    friend bool operator==(const BrainpoolP384r1&, const BrainpoolP384r1&) = default;
  };
  struct BrainpoolP512r1 {
    Bytes point;
    friend bool operator==(const BrainpoolP512r1&, const BrainpoolP512r1&) = default;
  };
  struct Ed25519 {
    Bytes key;
    friend bool operator==(const Ed25519&, const Ed25519&) = default;
  };
  // An algorithm or curve we cannot use: what it is, and the whole
  // SubjectPublicKeyInfo element as read.
  struct Unsupported {
    std::string what;
    Bytes spki_der;
    friend bool operator==(const Unsupported&, const Unsupported&) = default;
  };
  // In this order.
  using Variant =
      std::variant<Rsa, P256, P384, P521, BrainpoolP256r1, BrainpoolP384r1, BrainpoolP512r1, Ed25519, Unsupported>;

  // Any of the variants is a key.
  template <class T>
  requires std::is_constructible_v<Variant, T&&> PublicKey(T&& key) : key_(std::forward<T>(key)) {}  // NOLINT

  // Reads a SubjectPublicKeyInfo. An unknown algorithm or curve gives an
  // Unsupported key; only a key that cannot be read at all is an error.
  static SignResult<PublicKey> from_spki(const der::Tlv& spki);

  // The DER SubjectPublicKeyInfo of the key.
  Bytes spki() const;
  // "RSA 2048-bit", "ECDSA P-256", "Ed25519", "unsupported (...)".
  std::string describe() const;
  // The subjectPublicKey bit string's contents; possibly empty.
  Bytes key_bits() const;

  // Whether `signature` verifies over `digest`, which `digest_alg` made,
  // under this key and `scheme` (RSA PKCS #1 v1.5 and PSS, ECDSA). A scheme
  // the key cannot make, or a signature that does not verify, is false; an
  // error says the key itself cannot be used (or is Ed25519, which signs
  // messages). RSA values are read strictly: exactly the modulus's length,
  // the one PKCS #1 v1.5 encoding (its DigestInfo with the NULL parameter).
  // Lenient readings (raw ECDSA r and s) append a note, also before a false
  // answer.
  SignResult<bool> verify_noting(const Scheme& scheme, DigestAlg digest_alg, ByteView digest, ByteView signature,
                                 Notes& notes) const;
  // Whether an Ed25519 `signature` verifies over the whole message, strictly
  // (no small-order points, S reduced). False for other keys and schemes.
  SignResult<bool> verify_message(const Scheme& scheme, ByteView message, ByteView signature) const;

  // The signature a key store made with this key's private key, in the
  // form certificates and CMS carry: RSA values unchanged, the raw r and s
  // of a P-256 or P-384 key as their DER SEQUENCE. Other keys cannot sign.
  SignResult<Bytes> store_signature_der(ByteView raw) const;

  const Variant& variant() const { return key_; }
  template <class T>
  const T* get() const {
    return std::get_if<T>(&key_);
  }

  friend bool operator==(const PublicKey&, const PublicKey&) = default;

 private:
  Variant key_;
};

// The verification scheme that a signature algorithm identifier names.
class Scheme {
 public:
  struct RsaPkcs1v15 {
    friend bool operator==(const RsaPkcs1v15&, const RsaPkcs1v15&) = default;
  };
  // RSASSA-PSS with MGF1 over `mgf_digest` and a salt of exactly `salt_len` bytes.
  struct RsaPss {
    std::uint64_t salt_len = 20;
    DigestAlg mgf_digest = DigestAlg::Sha1;
    friend bool operator==(const RsaPss&, const RsaPss&) = default;
  };
  struct Ecdsa {
    friend bool operator==(const Ecdsa&, const Ecdsa&) = default;
  };
  struct Ed25519 {
    friend bool operator==(const Ed25519&, const Ed25519&) = default;
  };
  // In this order.
  using Variant = std::variant<RsaPkcs1v15, RsaPss, Ecdsa, Ed25519>;

  // Any of the variants is a scheme.
  template <class T>
  requires std::is_constructible_v<Variant, T&&> Scheme(T&& scheme) : scheme_(std::forward<T>(scheme)) {}  // NOLINT

  const Variant& variant() const { return scheme_; }
  template <class T>
  const T* get() const {
    return std::get_if<T>(&scheme_);
  }

  friend bool operator==(const Scheme&, const Scheme&) = default;

 private:
  Variant scheme_;
};

// What an AlgorithmIdentifier of a signature names. The digest is absent
// where the identifier names none (rsaEncryption, id-ecPublicKey, Ed25519).
struct SignatureAlgorithm {
  Scheme scheme;
  std::optional<DigestAlg> digest;
  friend bool operator==(const SignatureAlgorithm&, const SignatureAlgorithm&) = default;
};

// RSASSA-PSS-params, with the defaults of RFC 8017 for what is left out.
struct PssParams {
  DigestAlg hash = DigestAlg::Sha1;
  std::uint64_t salt_len = 20;
  DigestAlg mgf_digest = DigestAlg::Sha1;
  friend bool operator==(const PssParams&, const PssParams&) = default;
};

// The scheme and digest of a signature's AlgorithmIdentifier element.
SignResult<SignatureAlgorithm> signature_algorithm(const der::Tlv& alg);
// The parameters element of an RSASSA-PSS identifier (absent when the
// identifier has only its OID).
SignResult<PssParams> pss_params(const std::optional<der::Tlv>& params);
// r followed by s, each `width` bytes (the curve's scalar length), from a
// DER ECDSA-Sig-Value in strict DER (minimal lengths and INTEGERs, nothing
// after it) or raw r and s; nothing when the value cannot be read so. Raw
// values append a note.
std::optional<Bytes> ecdsa_rs(ByteView signature, std::size_t width, Notes& notes);

}  // namespace tavrel::sign::keys
