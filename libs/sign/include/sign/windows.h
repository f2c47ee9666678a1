// Identities of the Windows certificate store: certificates of the current
// user's Personal store whose private keys stay with their key storage
// provider. The logic (which identities can sign and why the others cannot,
// references, error texts, signing through the store) runs over the store
// operations of `Store`; on this system the store is empty.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sign/error.h"
#include "sign/pkcs12.h"
#include "sign/private_key.h"
#include "sign/x509.h"

namespace tavrel::sign::windows {

// The error of one store operation, worded only by `describe`.
struct StoreError {
  enum class Kind : std::uint8_t {
    // The digest to sign is not 32, 48 or 64 bytes long.
    DigestLength,
    // The key's algorithm group is none of RSA, ECDSA and ECDH.
    KeyGroup,
    // A Windows call failed with `code` (a GetLastError value or a CNG status).
    Windows,
  };
  Kind kind = Kind::Windows;
  std::uint32_t code = 0;

  static StoreError windows(std::uint32_t code) { return {Kind::Windows, code}; }
  friend bool operator==(const StoreError&, const StoreError&) = default;
};

template <class T>
using StoreResult = std::expected<T, StoreError>;

// Windows codes the logic tells apart.
inline constexpr std::uint32_t kSilentContext = 0x80090022;  // NTE_SILENT_CONTEXT
inline constexpr std::uint32_t kUiRequired = 0x8009002E;     // NTE_UI_REQUIRED
inline constexpr std::uint32_t kNoKeyProperty = 0x8009200B;  // CRYPT_E_NO_KEY_PROPERTY

enum class KeyGroup : std::uint8_t { Rsa, Ecdsa, Ecdh };

// A certificate context of the store; the store's own handle is released
// when the last holder lets go.
class CertificateContext {
 public:
  virtual ~CertificateContext() = default;
};

// A private key opened for one acquisition; closed when destroyed.
class KeyHandle {
 public:
  virtual ~KeyHandle() = default;
  virtual StoreResult<KeyGroup> algorithm_group() = 0;
  // The key's size in bits.
  virtual StoreResult<std::uint32_t> length() = 0;
  // The raw signature of a SHA-256, SHA-384 or SHA-512 digest (32, 48 or 64
  // bytes, checked before the call): PKCS #1 v1.5 padded when `pkcs1`.
  virtual StoreResult<Bytes> sign_digest(ByteView digest, bool pkcs1) = 0;
};

struct StoreCertificate {
  std::shared_ptr<const CertificateContext> context;
  Bytes der;
};

// The store operations: the only code that would call Windows.
class Store {
 public:
  virtual ~Store() = default;
  // Every certificate of the Personal store, in the store's order; the store
  // is opened for the call and closed again. Only opening it can fail.
  virtual StoreResult<std::vector<StoreCertificate>> certificates() = 0;
  // The certificate's private key; `silent` forbids the provider to prompt.
  virtual StoreResult<std::unique_ptr<KeyHandle>> acquire_key(const CertificateContext& certificate, bool silent) = 0;
  // The DER of each certificate of the certificate's chain, its own first.
  virtual StoreResult<std::vector<Bytes>> chain(const CertificateContext& certificate) = 0;
};

// The current user's store of this system: on Linux there is none, so it
// lists nothing.
std::shared_ptr<Store> personal_store();

// The private key of a store identity: opened at each signature, so the key
// storage provider may ask for a PIN or a card then.
class WindowsKey final : public keys::ExternalKey {
 public:
  WindowsKey(std::shared_ptr<Store> store, keys::PublicKey public_key,
             std::shared_ptr<const CertificateContext> certificate)
      : store_(std::move(store)), public_(std::move(public_key)), certificate_(std::move(certificate)) {}

  SignResult<Bytes> sign(keys::DigestAlg digest, ByteView message) const override;
  const keys::PublicKey& public_key() const { return public_; }

 private:
  std::shared_ptr<Store> store_;
  keys::PublicKey public_;
  std::shared_ptr<const CertificateContext> certificate_;
};

// A certificate of the store that cannot sign.
struct Unusable {
  // The subject's display name, or "(unreadable certificate)".
  std::string name;
  // SHA-256 of the certificate as "AB 01 ...": upper-case, 95 characters.
  std::string fingerprint;
  std::string reason;
  // True only when the store holds no private key for it.
  bool no_private_key = false;
  friend bool operator==(const Unusable&, const Unusable&) = default;
};

struct Listing {
  // Identities that can sign (without chains), in store order.
  std::vector<pkcs12::DigitalId> ids;
  std::vector<Unusable> unusable;
};

struct Entry {
  std::shared_ptr<const CertificateContext> context;
  pkcs12::DigitalId id;
};

struct Entries {
  std::vector<Entry> usable;
  std::vector<Unusable> unusable;
};

// Every certificate of the store, as an identity that can sign or with the
// reason it cannot.
SignResult<Entries> entries(const std::shared_ptr<Store>& store);
SignResult<Listing> list(const std::shared_ptr<Store>& store);
SignResult<Listing> list();
// The identity whose reference is `reference`, else the one whose subject's
// common name is `reference` (a leading "windows:" removed), with its chain.
SignResult<pkcs12::DigitalId> find(const std::shared_ptr<Store>& store, std::string_view reference);
SignResult<pkcs12::DigitalId> find(std::string_view reference);

// "windows:" and the SHA-256 of the certificate in lower-case hexadecimal.
std::string reference(const x509::Certificate& certificate);
// The text of a store error.
std::string describe(const StoreError& error);

}  // namespace tavrel::sign::windows
