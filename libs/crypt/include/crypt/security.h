// The Standard security handler of PDF, revisions 2 to 6: checking a
// password against an encryption dictionary, making new encryption, and
// encrypting or decrypting the bytes of one string or stream.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrel::crypt {

using ByteVector = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;

inline ByteSpan as_bytes(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

// A crypt filter method.
enum class Method : std::uint8_t { None = 0, V2 = 1, AESV2 = 2, AESV3 = 3 };

// What an /Encrypt dictionary says, as far as the handler needs it. The
// defaults are those of a key that is absent or unusable.
struct EncryptDict {
  std::string filter;  // the /Filter name's bytes
  ByteVector o, u, oe, ue, perms;
  std::vector<std::pair<std::string, Method>> cf;  // crypt filters, in dictionary order
  std::string stm_f = "Identity";
  std::string str_f = "Identity";
  std::string eff;  // empty: as /StmF
  std::int64_t v = 0;
  std::int64_t r = 0;
  std::int64_t length = 40;  // key length in bits
  std::int32_t p = -1;
  bool encrypt_metadata = true;

  friend bool operator==(const EncryptDict&, const EncryptDict&) = default;
};

// What is being transformed.
struct CryptTarget {
  enum class Kind : std::uint8_t { String, Stream, EmbeddedFile, Named };
  Kind kind = Kind::String;
  std::string name;  // Named: the crypt filter's name

  static CryptTarget string() { return {Kind::String, {}}; }
  static CryptTarget stream() { return {Kind::Stream, {}}; }
  static CryptTarget embedded_file() { return {Kind::EmbeddedFile, {}}; }
  static CryptTarget named(std::string name) { return {Kind::Named, std::move(name)}; }
};

enum class EncryptLevel : std::uint8_t { Rc4_40 = 0, Rc4_128 = 1, Aes_128 = 2, Aes_256 = 3 };

// A request for new encryption.
struct EncryptionRequest {
  // From an unpredictable source: every key, salt and random byte made for
  // the new encryption is derived from it.
  std::array<std::uint8_t, 32> seed{};
  std::string user_password;   // UTF-8; empty when none
  std::string owner_password;  // UTF-8; empty: the user password
  // Permission bits as numbered by the PDF standard; only bits 3 to 6 and 9
  // to 12 are taken.
  std::int32_t permissions = -1;
  EncryptLevel level = EncryptLevel::Aes_256;
  // Honoured by the AES levels only.
  bool encrypt_metadata = true;
};

class CryptError {
 public:
  enum class Kind : std::uint8_t { WrongPassword, Unsupported, Malformed };

  static CryptError wrong_password() { return CryptError(Kind::WrongPassword, {}); }
  static CryptError unsupported(std::string what) { return CryptError(Kind::Unsupported, std::move(what)); }
  static CryptError malformed(std::string what) { return CryptError(Kind::Malformed, std::move(what)); }

  Kind kind() const { return kind_; }
  const std::string& message() const { return message_; }
  std::string display() const;

  bool operator==(const CryptError&) const = default;

 private:
  CryptError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
  Kind kind_;
  std::string message_;
};

enum class Direction : std::uint8_t { Encrypt, Decrypt };

// An authenticated or newly made handler; it never changes once made, so
// any number of threads may use it at once.
class SecurityHandler {
 public:
  SecurityHandler(EncryptDict dict, ByteVector file_key, bool opened_as_user, ByteVector accepted_password = {})
      : dict_(std::move(dict)),
        file_key_(std::move(file_key)),
        accepted_password_(std::move(accepted_password)),
        opened_as_user_(opened_as_user) {}

  // Checks the password (absent: the empty one) as owner, then as user,
  // against the dictionary and the first /ID string's bytes.
  static std::expected<SecurityHandler, CryptError> open(EncryptDict dict, ByteSpan id,
                                                         const std::optional<std::string>& password);

  const EncryptDict& dict() const { return dict_; }
  const ByteVector& file_key() const { return file_key_; }
  // True when the password matched as the user password: then the /P bits
  // restrict what may be done.
  bool opened_as_user() const { return opened_as_user_; }
  // The password bytes that matched, as prepared for the check; empty for a
  // handler made for new encryption.
  const ByteVector& accepted_password() const { return accepted_password_; }

  Method method(const CryptTarget& target) const;

  static ByteVector object_key(ByteSpan file_key, Method method, std::uint32_t num, std::uint16_t gen);
  // RC4 or AES-CBC of one string's or stream's bytes. Never fails: a short
  // AES input decrypts to nothing and malformed padding stays in place.
  static ByteVector apply(ByteSpan file_key, Method method, std::uint32_t num, std::uint16_t gen, ByteSpan input,
                          Direction direction) {
    if (method == Method::None) return ByteVector(input.begin(), input.end());
    return transform(object_key(file_key, method, num, gen), method, num, gen, input, direction);
  }
  // As apply, with the per-object key already made (callers that transform
  // many strings of one object make it once).
  static ByteVector transform(ByteSpan object_key, Method method, std::uint32_t num, std::uint16_t gen, ByteSpan input,
                              Direction direction);
  ByteVector apply(Method method, std::uint32_t num, std::uint16_t gen, ByteSpan input, Direction direction) const {
    return apply(file_key_, method, num, gen, input, direction);
  }

 private:
  EncryptDict dict_;
  ByteVector file_key_;
  ByteVector accepted_password_;
  bool opened_as_user_ = false;
};

// A new handler whose dictionary is ready to be written, for a file whose
// first /ID string is `id`.
SecurityHandler create(const EncryptionRequest& request, ByteSpan id);

}  // namespace tavrel::crypt
