// Signing keys: RSA and ECDSA P-256 and P-384 keys held in memory (read from
// PKCS #8 or generated), and keys that stay with a keeper outside the process
// behind the ExternalKey interface. The key material is overwritten before
// its memory is released.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "sign/digest.h"
#include "sign/error.h"
#include "sign/keys.h"

namespace tavrel::sign::keys {

// Overwrites `size` bytes at `data` so that the compiler cannot skip it.
void wipe(void* data, std::size_t size);

// An allocator whose memory is overwritten before it is released, also when
// a vector grows.
template <class T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) {}  // NOLINT: rebinding
  T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, std::size_t n) {
    wipe(p, n * sizeof(T));
    std::allocator<T>().deallocate(p, n);
  }
  template <class U>
  friend bool operator==(const WipingAllocator&, const WipingAllocator<U>&) {
    return true;
  }
};

// Bytes of key material.
using SecretBytes = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;

// A private key that never leaves its keeper (a certificate store, a smart
// card): the keeper signs.
class ExternalKey {
 public:
  virtual ~ExternalKey() = default;
  // The signature over `message` (the message itself: the keeper digests
  // it with `digest`), in DER form: the raw PKCS #1 v1.5 value for RSA, the
  // SEQUENCE of r and s for ECDSA.
  virtual SignResult<Bytes> sign(DigestAlg digest, ByteView message) const = 0;
};

// libcrypto's RSA key pair, private to the library.
struct RsaKeyPair;

// The signing key of a digital ID. Immutable; copies share an RSA key pair
// or an external key and copy an EC scalar.
class PrivateKey {
 public:
  struct Rsa {
    std::shared_ptr<const RsaKeyPair> key;
  };
  // The secret scalar d (1 <= d < n) as 32 or 48 big-endian bytes; the
  // point d·G is the public key.
  struct P256 {
    SecretBytes d;
  };
  struct P384 {
    SecretBytes d;
  };
  struct External {
    std::shared_ptr<const ExternalKey> key;
  };
  // In this order.
  using Inner = std::variant<Rsa, P256, P384, External>;

  // A DER PrivateKeyInfo (PKCS #8) holding an RSA, P-256 or P-384 key; RSA
  // keys are also taken as PKCS #1 inside it.
  static SignResult<PrivateKey> from_pkcs8(ByteView der);
  // A new RSA key of 2048, 3072 or 4096 bits with the exponent 65537.
  static SignResult<PrivateKey> generate_rsa(std::uint64_t bits);
  // A new ECDSA P-256 key from the system's random source.
  static SignResult<PrivateKey> generate_p256();
  // A key held by `key`, whose public key (a certificate's) is `public_key`.
  static PrivateKey external(std::shared_ptr<const ExternalKey> key, PublicKey public_key);

  // The DER AlgorithmIdentifier of this key's signatures over `digest`:
  // RSA PKCS #1 v1.5 with NULL parameters for an RSA public key, ECDSA
  // without parameters for every other.
  Bytes signature_algorithm(DigestAlg digest) const;
  // The signature over `message` with `digest` (SHA-256, SHA-384 or
  // SHA-512): the raw RSA value of the modulus's length, or the DER SEQUENCE
  // of r and s with a deterministic nonce (RFC 6979), the same every time.
  SignResult<Bytes> sign(DigestAlg digest, ByteView message) const;

  const Inner& inner() const { return inner_; }
  const PublicKey& public_key() const { return public_; }
  // The PKCS #8 DER the key was read from or generated as; empty for an
  // external key.
  ByteView pkcs8() const { return pkcs8_; }

 private:
  PrivateKey(Inner inner, PublicKey public_key, SecretBytes pkcs8)
      : inner_(std::move(inner)), public_(std::move(public_key)), pkcs8_(std::move(pkcs8)) {}

  Inner inner_;
  PublicKey public_;
  SecretBytes pkcs8_;
};

}  // namespace tavrel::sign::keys
