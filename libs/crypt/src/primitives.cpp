/*
 * Supplies the digests and ciphers on which key derivation and data encryption are built. Digests
 * share a reusable libcrypto context per thread and digest size. AES runs as bare ECB inside
 * Cipher, and the CBC functions add the chaining, IV and padding around it. A libcrypto failure is
 * thrown as an exception, while odd input lengths are tolerated by the rules of each function.
 */
#include "primitives.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace tavrel::crypt {
namespace {

// Fetched once: an implicit fetch on every digest costs more than a short
// digest itself.
const EVP_MD* digest_md(const char* name) {
  // The callers keep the result in a function-local static and do not free it, so it lasts for the
  // whole process.
  EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  if (!md) throw std::runtime_error("libcrypto lacks a digest the security handler needs");
  return md;
}

struct MdCtx {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  MdCtx() {
    if (!ctx) throw std::bad_alloc();
  }
  ~MdCtx() { EVP_MD_CTX_free(ctx); }
};

template <std::size_t N>
std::array<std::uint8_t, N> digest(const EVP_MD* md, std::initializer_list<ByteSpan> parts) {
  // The context is reused from call to call; EVP_DigestInit_ex starts it afresh, so no data
  // carries over from an earlier digest.
  thread_local MdCtx c;
  std::array<std::uint8_t, N> out{};
  unsigned int len = 0;
  bool ok = EVP_DigestInit_ex(c.ctx, md, nullptr) == 1;
  for (ByteSpan p : parts) ok = ok && EVP_DigestUpdate(c.ctx, p.data(), p.size()) == 1;
  // The length check catches a digest whose size differs from the template argument N.
  ok = ok && EVP_DigestFinal_ex(c.ctx, out.data(), &len) == 1 && len == N;
  if (!ok) throw std::runtime_error("digest failed");
  return out;
}

}  // namespace

Md5Value md5(std::initializer_list<ByteSpan> parts) {
  static const EVP_MD* md = digest_md("MD5");
  return digest<16>(md, parts);
}

std::array<std::uint8_t, 32> sha256(std::initializer_list<ByteSpan> parts) {
  static const EVP_MD* md = digest_md("SHA256");
  return digest<32>(md, parts);
}

std::array<std::uint8_t, 48> sha384(ByteSpan data) {
  static const EVP_MD* md = digest_md("SHA384");
  return digest<48>(md, {data});
}

std::array<std::uint8_t, 64> sha512(ByteSpan data) {
  static const EVP_MD* md = digest_md("SHA512");
  return digest<64>(md, {data});
}

namespace rc4 {

ByteVector rc4(ByteSpan key, ByteSpan data) {
  ByteVector out(data.begin(), data.end());
  // Without this return the key index below would be a modulo by zero.
  if (key.empty()) return out;
  std::uint8_t s[256];
  for (int i = 0; i < 256; ++i) s[i] = static_cast<std::uint8_t>(i);
  std::uint8_t j = 0;
  for (int i = 0; i < 256; ++i) {
    j = static_cast<std::uint8_t>(j + s[i] + key[static_cast<std::size_t>(i) % key.size()]);
    std::swap(s[i], s[j]);
  }
  std::uint8_t a = 0, b = 0;
  for (std::uint8_t& byte : out) {
    a = static_cast<std::uint8_t>(a + 1);
    b = static_cast<std::uint8_t>(b + s[a]);
    std::swap(s[a], s[b]);
    // The index is cast back to 8 bits, as the sum of two bytes can reach 510 while s has 256
    // entries.
    byte ^= s[static_cast<std::uint8_t>(s[a] + s[b])];
  }
  return out;
}

}  // namespace rc4

namespace aes_cbc {

// Encryption and decryption each have their own context, as both are set up once with the key and
// then reused. Freeing a null context is allowed, so a half-failed allocation is still cleaned up
// when the constructor throws.
struct Cipher::Contexts {
  EVP_CIPHER_CTX* enc = EVP_CIPHER_CTX_new();
  EVP_CIPHER_CTX* dec = EVP_CIPHER_CTX_new();
  ~Contexts() {
    EVP_CIPHER_CTX_free(enc);
    EVP_CIPHER_CTX_free(dec);
  }
};

Cipher::Cipher(ByteSpan key) : ctx_(std::make_unique<Contexts>()) {
  if (!ctx_->enc || !ctx_->dec) throw std::bad_alloc();
  static EVP_CIPHER* aes128 = EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr);
  static EVP_CIPHER* aes256 = EVP_CIPHER_fetch(nullptr, "AES-256-ECB", nullptr);
  std::uint8_t k[32] = {};
  const bool wide = key.size() >= 32;
  // A 24-byte key counts as AES-128 and only its first 16 bytes are used. The array starts zeroed,
  // which supplies the filling for shorter keys.
  std::memcpy(k, key.data(), std::min<std::size_t>(key.size(), wide ? 32 : 16));
  const EVP_CIPHER* which = wide ? aes256 : aes128;
  const bool ok = which && EVP_EncryptInit_ex2(ctx_->enc, which, k, nullptr, nullptr) == 1 &&
                  EVP_DecryptInit_ex2(ctx_->dec, which, k, nullptr, nullptr) == 1 &&
                  EVP_CIPHER_CTX_set_padding(ctx_->enc, 0) == 1 && EVP_CIPHER_CTX_set_padding(ctx_->dec, 0) == 1;
  // The key copy is wiped before the failure check, so the throwing path clears it too.
  OPENSSL_cleanse(k, sizeof k);
  if (!ok) throw std::runtime_error("libcrypto could not set up AES");
}

Cipher::~Cipher() = default;

namespace {

void run(EVP_CIPHER_CTX* ctx, std::uint8_t* data, std::size_t size) {
  // ECB over whole blocks without padding: the output length is the input's.
  while (size > 0) {
    // The length parameter is an int, so large input is split. 2^30 is a multiple of 16, which
    // keeps every chunk on a block boundary.
    const int chunk = static_cast<int>(std::min<std::size_t>(size, std::size_t{1} << 30));
    int out = 0;
    if (EVP_CipherUpdate(ctx, data, &out, data, chunk) != 1 || out != chunk) throw std::runtime_error("AES failed");
    data += chunk;
    size -= static_cast<std::size_t>(chunk);
  }
}

}  // namespace

void Cipher::encrypt_blocks(std::uint8_t* data, std::size_t size) const { run(ctx_->enc, data, size); }
void Cipher::decrypt_blocks(std::uint8_t* data, std::size_t size) const { run(ctx_->dec, data, size); }

ByteVector aes_cbc_encrypt(const Cipher& cipher, const Iv& iv, ByteSpan data, bool pad) {
  const std::size_t whole = data.size() / 16 * 16;
  const std::size_t rest = data.size() - whole;
  // With pad, 16 input bytes give 32, the last 16 all of value 16. Without it, 16 bytes stay 16, 5
  // bytes become 16, and empty input stays empty.
  const std::size_t size = pad ? whole + 16 : whole + (rest ? 16 : 0);
  ByteVector out(size, 0);
  std::copy(data.begin(), data.end(), out.begin());
  if (pad)
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(data.size()), out.end(),
              static_cast<std::uint8_t>(size - data.size()));
  const std::uint8_t* prev = iv.data();
  for (std::size_t at = 0; at < size; at += 16) {
    for (std::size_t k = 0; k < 16; ++k) out[at + k] ^= prev[k];
    cipher.encrypt_blocks(out.data() + at, 16);
    // The next block is chained to this ciphertext block, which is why blocks are encrypted one at
    // a time.
    prev = out.data() + at;
  }
  return out;
}

ByteVector aes_cbc_decrypt_raw(const Cipher& cipher, const Iv& iv, ByteSpan data) {
  const std::size_t size = data.size() / 16 * 16;
  ByteVector out(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(size));
  cipher.decrypt_blocks(out.data(), size);
  // The XOR reads the ciphertext from data, because out already holds decrypted blocks: byte 20 is
  // combined with data[4].
  for (std::size_t at = 0; at < size; ++at) out[at] ^= at < 16 ? iv[at] : data[at - 16];
  return out;
}

ByteVector aes_cbc_decrypt(const Cipher& cipher, ByteSpan data) {
  if (data.size() < 16) return {};
  Iv iv;
  std::copy_n(data.begin(), 16, iv.begin());
  ByteVector out = aes_cbc_decrypt_raw(cipher, iv, data.subspan(16));
  if (!out.empty()) {
    const std::uint8_t b = out.back();
    // All b last bytes must have the value b: an ending of 03 03 03 loses three bytes, while 07 07
    // 03 is left alone.
    if (b >= 1 && b <= 16 && b <= out.size() &&
        std::all_of(out.end() - b, out.end(), [b](std::uint8_t x) { return x == b; }))
      out.resize(out.size() - b);
  }
  return out;
}

}  // namespace aes_cbc

}  // namespace tavrel::crypt
