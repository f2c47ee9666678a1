// Digital IDs: the identity with which the program signs, and the PKCS #12
// files (RFC 7292) that carry them: opened in binary, base64 or PEM form with
// their password, and written anew with fresh salts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sign/der.h"
#include "sign/digest.h"
#include "sign/error.h"
#include "sign/private_key.h"
#include "sign/x509.h"

namespace tavrel::sign::pkcs12 {

// A private key, the certificate that binds it to a person, the further
// certificates that came with it and a display name. Owns all of its parts.
struct DigitalId {
  // Held in memory, or kept outside the process (a certificate store's key).
  keys::PrivateKey key;
  // The signer's certificate; its public key is the key's.
  x509::Certificate certificate;
  // The other certificates, in the order found; never the signer's own.
  std::vector<x509::Certificate> chain;
  // The display name carried with the identity.
  std::optional<std::string> name;
};

// The most iterations a file may ask of any derivation: more would hold the
// caller for minutes or hours.
inline constexpr std::uint64_t kMaxIterations = 10'000'000;

// The largest digital-ID file that is read.
inline constexpr std::size_t kMaxFileSize = std::size_t{16} << 20;

// The content ciphers, all in CBC mode with PKCS #7 padding.
class Cipher {
 public:
  // In this order.
  enum Kind : std::uint8_t { Aes128Cbc, Aes192Cbc, Aes256Cbc, DesEde3Cbc, Rc2Cbc };

  constexpr Cipher(Kind kind) : kind_(kind) {}  // NOLINT: a value of the enumeration
  // RC2 with an effective key length of 128 or 40 bits.
  static constexpr Cipher rc2(std::uint32_t effective_bits) { return Cipher(Rc2Cbc, effective_bits); }

  constexpr Kind kind() const { return kind_; }
  constexpr std::uint32_t rc2_bits() const { return rc2_bits_; }
  // The key length in bytes (RC2: as derived, 16 or 5).
  std::size_t key_len() const;
  // The block size, which is also the IV length: 16 for AES, else 8.
  std::size_t block_size() const;

  // The plaintext with its padding removed. A key or IV of the wrong length,
  // data that is empty or not whole blocks, and bad padding are all the
  // password error: a damaged file cannot be told from a wrong password.
  SignResult<keys::SecretBytes> decrypt(ByteView key, ByteView iv, ByteView data) const;
  // The ciphertext of the plaintext padded with PKCS #7.
  SignResult<Bytes> encrypt(ByteView key, ByteView iv, ByteView plaintext) const;

  friend constexpr bool operator==(Cipher, Cipher) = default;

 private:
  constexpr Cipher(Kind kind, std::uint32_t bits) : kind_(kind), rc2_bits_(bits) {}
  Kind kind_;
  std::uint32_t rc2_bits_ = 128;
};

// The password's BMPString form: UTF-16 code units big-endian (surrogate
// pairs above U+FFFF), then two zero bytes. Invalid UTF-8 counts as U+FFFD.
keys::SecretBytes bmp(std::string_view password);

// The PKCS #12 key derivation (RFC 7292 appendix B.2) over SHA-1, SHA-224,
// SHA-256, SHA-384 or SHA-512: `length` bytes for the purpose 1 (key), 2 (IV)
// or 3 (MAC key). A count of 0 digests once, as 1 does.
keys::SecretBytes pkcs12_kdf(keys::DigestAlg digest, ByteView password, ByteView salt, std::uint8_t purpose,
                             std::uint32_t iterations, std::size_t length);

// PBKDF2 (RFC 8018 section 5.2) with HMAC over `prf`; a count below 2 takes
// only the first value of each block.
keys::SecretBytes pbkdf2(keys::DigestAlg prf, ByteView password, ByteView salt, std::uint32_t iterations,
                         std::size_t length);

// HMAC (RFC 2104) over SHA-1, SHA-224, SHA-256, SHA-384 or SHA-512.
Bytes hmac(keys::DigestAlg digest, ByteView key, ByteView data);

// The bytes that a password-based encryption AlgorithmIdentifier protects:
// the four legacy PKCS #12 schemes (3-key and 2-key Triple DES, 128-bit and
// 40-bit RC2) and PBES2 with PBKDF2 (HMAC-SHA-1/256/384/512) and AES or
// Triple DES.
SignResult<keys::SecretBytes> pbe_decrypt(const der::Tlv& algorithm, std::string_view password, ByteView data);

// One usable safe bag.
struct Bag {
  enum class Kind : std::uint8_t { Key, Certificate };
  Kind kind = Kind::Key;
  // A key's PKCS #8 PrivateKeyInfo, or a certificate's DER.
  keys::SecretBytes bytes;
  std::optional<Bytes> local_key_id;
  std::optional<std::string> friendly_name;
};

// Appends the key and certificate bags of one SafeContents (DER or BER) to
// `out`, decrypting shrouded keys; bags of other kinds and unreadable
// optional parts are skipped. After an error `out` may hold some bags.
SignResult<void> bags(ByteView safe_contents, std::string_view password, std::vector<Bag>& out);

// Base64 with white space anywhere, "=" padding required, unused bits zero.
SignResult<Bytes> decode_base64(ByteView text);

// The digital ID in a PKCS #12 file's bytes (binary, base64, or the first
// block of PEM text) with its password. Touches no file.
SignResult<DigitalId> open(ByteView bytes, std::string_view password);

// The bytes of a digital-ID file, at most kMaxFileSize of them.
SignResult<Bytes> read_file(const std::filesystem::path& path);

// Sixteen bytes of the system's random source.
SignResult<std::array<std::uint8_t, 16>> random();

// A new PKCS #12 file of the identity: certificates and key each encrypted
// with PBES2 (PBKDF2 with HMAC-SHA-256, 2048 iterations, AES-256-CBC), the
// whole under an HMAC-SHA-256 MAC, salts and IVs fresh for every file. An
// identity whose key is held outside the process cannot be written.
SignResult<Bytes> write(const DigitalId& id, std::string_view password);

}  // namespace tavrel::sign::pkcs12
