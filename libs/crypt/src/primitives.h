// The building blocks of the security handler: digests and the AES block
// cipher from libcrypto, RC4 and the CBC mode our own.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>

#include "crypt/security.h"

namespace tavrel::crypt {

using Md5Value = std::array<std::uint8_t, 16>;

// Digests over the concatenation of the parts.
Md5Value md5(std::initializer_list<ByteSpan> parts);
std::array<std::uint8_t, 32> sha256(std::initializer_list<ByteSpan> parts);
std::array<std::uint8_t, 48> sha384(ByteSpan data);
std::array<std::uint8_t, 64> sha512(ByteSpan data);

namespace rc4 {
// RC4 of the data under the key; an empty key gives the data unchanged.
ByteVector rc4(ByteSpan key, ByteSpan data);
}  // namespace rc4

namespace aes_cbc {

// The AES block cipher under one key: AES-256 with the first 32 bytes of a
// key of 32 bytes or more, else AES-128 with the first 16 (a shorter key
// filled up with zero bytes).
class Cipher {
 public:
  explicit Cipher(ByteSpan key);
  ~Cipher();
  Cipher(const Cipher&) = delete;
  Cipher& operator=(const Cipher&) = delete;

  // Whole 16-byte blocks, in place (ECB); `size` is a multiple of 16.
  void encrypt_blocks(std::uint8_t* data, std::size_t size) const;
  void decrypt_blocks(std::uint8_t* data, std::size_t size) const;

 private:
  struct Contexts;
  std::unique_ptr<Contexts> ctx_;
};

using Iv = std::array<std::uint8_t, 16>;

// CBC encryption without the IV in front; with `pad`, PKCS #7 padding (1 to
// 16 bytes), else the last block filled up with zero bytes.
ByteVector aes_cbc_encrypt(const Cipher& cipher, const Iv& iv, ByteSpan data, bool pad);
// Decrypts IV-prefixed data: shorter than 16 bytes gives nothing, bytes
// beyond a whole block are ignored, and well-formed PKCS #7 padding is
// removed (malformed padding stays).
ByteVector aes_cbc_decrypt(const Cipher& cipher, ByteSpan data);
// CBC decryption of whole blocks with a given IV and no padding rule.
ByteVector aes_cbc_decrypt_raw(const Cipher& cipher, const Iv& iv, ByteSpan data);

}  // namespace aes_cbc

}  // namespace tavrel::crypt
