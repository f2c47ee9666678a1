// Password-based encryption of PKCS #12 files: the password's two forms, the
// PKCS #12 key derivation and PBKDF2 (our own, over libcrypto's digests and
// HMAC), the block ciphers with our own padding test, and the reading of an
// encryption AlgorithmIdentifier. RC2 lives only in libcrypto's legacy
// provider, so the ciphers come from a library context of their own.
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/provider.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "evp_digest.h"
#include "libcrypto.h"
#include "oids.h"
#include "pkcs12_parts.h"
#include "platform/files.h"
#include "platform/text.h"

namespace tavrel::sign::pkcs12 {

namespace {

using keys::DigestAlg;
using keys::SecretBytes;

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct MacCtxFree {
  void operator()(EVP_MAC_CTX* c) const { EVP_MAC_CTX_free(c); }
};
using MacCtx = std::unique_ptr<EVP_MAC_CTX, MacCtxFree>;

// Indexed by the numeric value of Cipher::Kind, here and in fetched(), so the order must match
// that enumeration. A new kind needs its name at the same position and both arrays made longer.
constexpr std::array<const char*, 5> kCipherNames = {"AES-128-CBC", "AES-192-CBC", "AES-256-CBC", "DES-EDE3-CBC",
                                                     "RC2-CBC"};

// The ciphers, fetched once from a library context with the default and
// legacy providers; one that libcrypto lacks stays null.
const EVP_CIPHER* fetched(Cipher::Kind kind) {
  // The initialiser of a function-local static runs once, even with several threads calling at the
  // same time. Whatever that one run produced, nulls included, is the answer for the rest of the
  // process.
  static const std::array<EVP_CIPHER*, 5> ciphers = [] {
    std::array<EVP_CIPHER*, 5> out{};
    const bn::QuietErrors quiet;
    OSSL_LIB_CTX* ctx = OSSL_LIB_CTX_new();
    if (ctx == nullptr) return out;
    OSSL_PROVIDER_load(ctx, "default");
    OSSL_PROVIDER_load(ctx, "legacy");
    // Each fetch stands on its own. If the legacy provider does not load, RC2-CBC comes back null
    // while the AES and Triple DES entries can still be filled, so files that need no RC2 stay
    // readable.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = EVP_CIPHER_fetch(ctx, kCipherNames[i], nullptr);
    return out;
  }();
  return ciphers[kind];
}

// A failed fetch is remembered too, so each later call throws again rather than retrying.
const EVP_MAC* hmac_algorithm() {
  static EVP_MAC* const mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  if (mac == nullptr) throw std::runtime_error("libcrypto has no HMAC");
  return mac;
}

// An HMAC context keyed with `key`; libcrypto fails here only when memory
// runs out.
MacCtx keyed_hmac(DigestAlg digest, ByteView key) {
  MacCtx ctx(EVP_MAC_CTX_new(const_cast<EVP_MAC*>(hmac_algorithm())));
  char* name = const_cast<char*>(keys::evp_name(digest));
  // A size of 0 makes libcrypto measure the zero-terminated name itself.
  const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, name, 0),
                               OSSL_PARAM_construct_end()};
  // A null key would mean "keep the last one": an empty key needs an address.
  static constexpr std::uint8_t kNoKey = 0;
  if (!ctx || EVP_MAC_init(ctx.get(), key.empty() ? &kNoKey : key.data(), key.size(), params) != 1)
    throw std::runtime_error("HMAC failed to start");
  return ctx;
}

// Feeds the parts in order, as if they were one joined message, and finishes the MAC into `out`.
// `size` must be the digest's full length, since any other count of written bytes throws. All
// input is consumed before the output is written, so `out` may be the buffer a part points to;
// pbkdf2() relies on this.
void mac_into(EVP_MAC_CTX* ctx, std::initializer_list<ByteView> parts, std::uint8_t* out, std::size_t size) {
  bool ok = true;
  for (const ByteView part : parts) ok = ok && EVP_MAC_update(ctx, part.data(), part.size()) == 1;
  std::size_t written = 0;
  if (!ok || EVP_MAC_final(ctx, out, &written, size) != 1 || written != size) throw std::runtime_error("HMAC failed");
}

// The one answer decrypt() gives when key, data or padding do not fit, so the caller cannot tell
// which test failed.
std::unexpected<SignError> wrong_password() { return std::unexpected(SignError::bad_password()); }

// CBC over whole blocks without libcrypto's padding; none when libcrypto
// refuses the key (an RC2 key of no bytes).
SignResult<std::optional<SecretBytes>> cbc(const Cipher& cipher, bool encrypt, ByteView key, ByteView iv,
                                           ByteView data) {
  const EVP_CIPHER* algorithm = fetched(cipher.kind());
  // Three outcomes leave this function: an error when the cipher itself is missing, an empty
  // optional when libcrypto refuses the key or the data, and otherwise the bytes. decrypt() turns
  // the empty optional into a wrong password, encrypt() into a failure.
  if (algorithm == nullptr)
    return std::unexpected(SignError::failed(fmt::format("libcrypto has no {}", kCipherNames[cipher.kind()])));
  const bn::QuietErrors quiet;
  const std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(bn::made(EVP_CIPHER_CTX_new()));
  const int enc = encrypt ? 1 : 0;
  // The first call names the cipher without a key, because RC2's key length and effective bits
  // have to be set before the key schedule is computed. The second call below then supplies key
  // and IV.
  bool ok = EVP_CipherInit_ex2(ctx.get(), algorithm, nullptr, nullptr, enc, nullptr) == 1;
  if (ok && cipher.kind() == Cipher::Rc2Cbc) {
    std::size_t key_len = key.size();
    std::size_t bits = cipher.rc2_bits();
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_size_t(OSSL_CIPHER_PARAM_KEYLEN, &key_len),
                                 OSSL_PARAM_construct_size_t(OSSL_CIPHER_PARAM_RC2_KEYBITS, &bits),
                                 OSSL_PARAM_construct_end()};
    ok = EVP_CIPHER_CTX_set_params(ctx.get(), params) == 1;
  }
  ok = ok && EVP_CipherInit_ex2(ctx.get(), nullptr, key.data(), iv.data(), enc, nullptr) == 1 &&
       EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1;
  if (!ok) return std::optional<SecretBytes>();
  // One block more than the input leaves the room libcrypto may ask of an output buffer. The
  // resize at the end cuts it back to what was written. With padding off, the final step adds no
  // bytes and fails on an incomplete block.
  SecretBytes out(data.size() + cipher.block_size());
  int written = 0;
  int last = 0;
  ok = EVP_CipherUpdate(ctx.get(), out.data(), &written, data.data(), static_cast<int>(data.size())) == 1 &&
       EVP_CipherFinal_ex(ctx.get(), out.data() + written, &last) == 1;
  if (!ok) return std::optional<SecretBytes>();
  out.resize(static_cast<std::size_t>(written + last));
  return std::optional(std::move(out));
}

// Whether the key and IV have the lengths the cipher takes.
bool fits(const Cipher& cipher, ByteView key, ByteView iv) {
  // RC2 takes keys of varying length, so its key is not measured here. The IV must be exactly one
  // block for each kind, since libcrypto receives only a pointer to it and cannot notice a short
  // one.
  return (cipher.kind() == Cipher::Rc2Cbc || key.size() == cipher.key_len()) && iv.size() == cipher.block_size();
}

SecretBytes raw(std::string_view password) { return SecretBytes(password.begin(), password.end()); }

// The salt and the count that begin the parameters of a legacy scheme and of
// PBKDF2, and the parameters' elements.
struct Salted {
  // A successful salted() guarantees at least two elements here, salt and count. pbes2() depends
  // on that when it starts its search at begin() + 2.
  std::vector<der::Tlv> fields;
  der::Octets salt;
  std::uint32_t rounds;
};
SignResult<Salted> salted(const der::Tlv& params) {
  auto fields = params.children();
  if (!fields) return std::unexpected(std::move(fields.error()));
  if (fields->empty()) return broken("salt");
  auto salt = (*fields)[0].join("salt", 0);
  if (!salt) return std::unexpected(std::move(salt.error()));
  if (fields->size() < 2) return broken("iterations");
  auto count = (*fields)[1].u64();
  if (!count) return std::unexpected(std::move(count.error()));
  auto rounds = iterations(*count);
  if (!rounds) return std::unexpected(std::move(rounds.error()));
  return Salted{std::move(*fields), std::move(*salt), *rounds};
}

// The legacy schemes of RFC 7292 appendix C: SHA-1 derivations of the key
// and the IV from the salt and count in `params`.
SignResult<SecretBytes> legacy(const oids::LegacyPbeRow& row, const der::Tlv& params, std::string_view password,
                               ByteView data) {
  auto read = salted(params);
  if (!read) return std::unexpected(std::move(read.error()));
  const ByteView salt = read->salt.bytes();
  const std::uint32_t rounds = read->rounds;

  // The legacy schemes feed the derivation the two-byte form of the password with its final zero
  // unit, whereas PBES2 uses the password's bytes as they are. Swapping the two gives a different
  // key and shows up as a wrong password.
  const SecretBytes form = bmp(password);
  const DigestAlg sha1 = DigestAlg::Sha1;
  SecretBytes key = pkcs12_kdf(sha1, form, salt, 1, rounds, row.key_len);
  // Two-key Triple DES: K1 K2 K1.
  if (row.key_len == 16 && row.rc2_bits == 0) key.insert(key.end(), key.begin(), key.begin() + 8);
  // Purpose 2 separates the IV from the key, derived with purpose 1 from the same password, salt
  // and count. Its 8 bytes are the block size of both Triple DES and RC2.
  const SecretBytes iv = pkcs12_kdf(sha1, form, salt, 2, rounds, 8);
  // An rc2_bits of zero marks a Triple DES row in the table.
  const Cipher cipher = row.rc2_bits == 0 ? Cipher(Cipher::DesEde3Cbc) : Cipher::rc2(row.rc2_bits);
  return cipher.decrypt(key, iv, data);
}

// PBES2 (RFC 8018 section 6.2) with PBKDF2.
SignResult<SecretBytes> pbes2(const der::Tlv& params, std::string_view password, ByteView data) {
  auto parts = params.children();
  if (!parts) return std::unexpected(std::move(parts.error()));
  if (parts->size() != 2) return broken("PBES2 parameters");

  auto kdf = (*parts)[0].children();
  if (!kdf) return std::unexpected(std::move(kdf.error()));
  const auto not_pbkdf2 = [] {
    return std::unexpected(SignError::not_supported("PBES2 key derivation other than PBKDF2"));
  };
  if (kdf->empty()) return not_pbkdf2();
  auto kdf_oid = (*kdf)[0].oid();
  if (!kdf_oid) return std::unexpected(std::move(kdf_oid.error()));
  if (*kdf_oid != oids::kPbkdf2) return not_pbkdf2();
  if (kdf->size() < 2) return broken("PBKDF2 parameters");
  auto read = salted((*kdf)[1]);
  if (!read) return std::unexpected(std::move(read.error()));
  const std::vector<der::Tlv>& fields = read->fields;

  // The PRF is the first SEQUENCE after the count (a keyLength before it is
  // not used); HMAC-SHA-1 when there is none that can be read.
  DigestAlg prf = DigestAlg::Sha1;
  // The search goes by tag because the optional elements have no fixed position: with salt, count,
  // INTEGER, SEQUENCE it passes over the INTEGER and stops at the fourth element.
  const auto prf_alg =
      std::find_if(fields.begin() + 2, fields.end(), [](const der::Tlv& t) { return t.tag == der::kSequence; });
  if (prf_alg != fields.end()) {
    const auto prf_fields = prf_alg->children();
    const auto prf_oid = prf_fields && !prf_fields->empty() ? std::optional((*prf_fields)[0].oid()) : std::nullopt;
    if (prf_oid && *prf_oid) {
      const auto row = std::find_if(oids::kPbkdf2Prfs.begin(), oids::kPbkdf2Prfs.end(),
                                    [&](const oids::PrfRow& r) { return r.oid == **prf_oid; });
      // A PRF that is named but not in the table is an error, unlike one that cannot be read.
      // Falling back to SHA-1 here would derive a wrong key and blame the password.
      if (row == oids::kPbkdf2Prfs.end())
        return std::unexpected(SignError::not_supported(fmt::format("PBKDF2 PRF {}", **prf_oid)));
      prf = row->digest;
    }
  }

  auto scheme = (*parts)[1].children();
  if (!scheme) return std::unexpected(std::move(scheme.error()));
  if (scheme->empty()) return std::unexpected(SignError::not_supported("PBES2 cipher ?"));
  auto cipher_oid = (*scheme)[0].oid();
  if (!cipher_oid) return std::unexpected(std::move(cipher_oid.error()));
  const auto row = std::find_if(oids::kPbes2Ciphers.begin(), oids::kPbes2Ciphers.end(),
                                [&](const oids::Pbes2CipherRow& r) { return r.oid == *cipher_oid; });
  if (row == oids::kPbes2Ciphers.end())
    return std::unexpected(SignError::not_supported(fmt::format("PBES2 cipher {}", *cipher_oid)));
  if (scheme->size() < 2) return broken("IV");
  // The IV's length is not tested here. decrypt() compares it with the block size, and a mismatch
  // is reported as a wrong password.
  auto iv = (*scheme)[1].join("IV", 0);
  if (!iv) return std::unexpected(std::move(iv.error()));

  // The table's kind numbers are cast directly, so they must agree with the values of
  // Cipher::Kind.
  const Cipher cipher(static_cast<Cipher::Kind>(row->kind));
  // The key length comes from the cipher, not from the file: AES-256 asks for 32 bytes whatever
  // keyLength the parameters state.
  const SecretBytes key = pbkdf2(prf, raw(password), read->salt.bytes(), read->rounds, cipher.key_len());
  return cipher.decrypt(key, iv->bytes(), data);
}

}  // namespace

std::size_t Cipher::key_len() const {
  switch (kind_) {
    case Aes128Cbc: return 16;
    case Aes192Cbc:
    case DesEde3Cbc: return 24;
    case Aes256Cbc: return 32;
    // Effective bits to bytes: 40 bits give a 5-byte key, 128 bits give 16.
    case Rc2Cbc: return rc2_bits_ / 8;
  }
  return 0;
}

// Depends on the three AES kinds coming before the others in the enumeration. A 16-byte-block
// cipher added after them would get 8.
std::size_t Cipher::block_size() const { return kind_ <= Aes256Cbc ? 16 : 8; }

SignResult<SecretBytes> Cipher::decrypt(ByteView key, ByteView iv, ByteView data) const {
  const std::size_t block = block_size();
  // Padded CBC data is at least one block and a whole number of blocks. Ruling out empty data here
  // also makes the later out.back() valid.
  if (!fits(*this, key, iv) || data.empty() || data.size() % block != 0) return wrong_password();
  auto plain = cbc(*this, false, key, iv, data);
  if (!plain) return std::unexpected(std::move(plain.error()));
  if (!*plain || (*plain)->size() != data.size()) return wrong_password();
  SecretBytes& out = **plain;
  // PKCS #7: p bytes of the value p, 1 <= p <= the block size.
  const std::uint8_t p = out.back();
  // The upper bound must hold before the next line steps back p bytes from the end. With a block
  // of 16, a last byte of 3 requires three trailing 3s and leaves 13 bytes of a single block; a
  // last byte of 16 leaves none.
  if (p == 0 || p > block) return wrong_password();
  if (!std::all_of(out.end() - p, out.end(), [p](std::uint8_t b) { return b == p; })) return wrong_password();
  out.resize(out.size() - p);
  return std::move(out);
}

SignResult<Bytes> Cipher::encrypt(ByteView key, ByteView iv, ByteView plaintext) const {
  if (!fits(*this, key, iv)) return std::unexpected(SignError::failed("cipher key or IV of the wrong length"));
  const std::size_t block = block_size();
  // Lies between 1 and the block size. For a block of 16, 20 bytes get 12 more and become 32,
  // while 32 bytes get a whole extra block and become 48, so that decrypt() finds padding to
  // remove in both cases.
  const auto p = static_cast<std::uint8_t>(block - plaintext.size() % block);
  SecretBytes padded(plaintext.begin(), plaintext.end());
  // The first p is the count, the second the byte value.
  padded.insert(padded.end(), p, p);
  auto sealed = cbc(*this, true, key, iv, padded);
  if (!sealed) return std::unexpected(std::move(sealed.error()));
  if (!*sealed) return std::unexpected(SignError::failed("libcrypto refused to encrypt"));
  return Bytes((*sealed)->begin(), (*sealed)->end());
}

// Big-endian UTF-16 closed by a zero unit: "a" becomes 00 61 00 00, and an empty password becomes
// 00 00 rather than nothing, which changes the derived key.
SecretBytes bmp(std::string_view password) {
  SecretBytes out;
  out.reserve(2 * password.size() + 2);
  const auto unit = [&out](char32_t u) {
    out.push_back(static_cast<std::uint8_t>(u >> 8));
    out.push_back(static_cast<std::uint8_t>(u & 0xFF));
  };
  for (std::size_t i = 0; i < password.size();) {
    bool ok = true;
    // Moves `i` past the character it read, which is why the loop has no increment.
    const char32_t c = platform::next_code_point(password, i, ok);
    if (c > 0xFFFF) {
      // Above U+FFFF a character takes a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose top
      // bits 0x3D give D83D and whose low ten bits 0x200 give DE00.
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      unit(c);
    }
  }
  unit(0);
  return out;
}

SecretBytes pkcs12_kdf(DigestAlg digest, ByteView password, ByteView salt, std::uint8_t purpose,
                       std::uint32_t iterations, std::size_t length) {
  SecretBytes out;
  if (length == 0) return out;
  const EVP_MD* md = keys::evp_md(digest);
  // v is the digest's input block and u its output: 64 and 20 bytes for SHA-1.
  const auto v = static_cast<std::size_t>(EVP_MD_get_block_size(md));
  const std::size_t u = digest.size();
  const SecretBytes d(v, purpose);
  // I = S || P, each its source repeated to a whole number of v-byte blocks.
  SecretBytes i_blocks;
  for (const ByteView source : {salt, password}) {
    if (source.empty()) continue;
    // Rounds up to whole blocks: with v = 64, a salt of 8 bytes is repeated eight times to fill
    // 64, and a password form of 66 bytes is stretched to 128.
    const std::size_t n = v * ((source.size() + v - 1) / v);
    for (std::size_t k = 0; k < n; ++k) i_blocks.push_back(source[k % source.size()]);
  }
  const evp::MdCtx ctx(bn::made(EVP_MD_CTX_new()));
  SecretBytes a(u);
  SecretBytes b(v);
  unsigned int written = 0;
  out.reserve(length + u);
  for (;;) {
    bool ok = EVP_DigestInit_ex(ctx.get(), md, nullptr) == 1 && EVP_DigestUpdate(ctx.get(), d.data(), v) == 1 &&
              EVP_DigestUpdate(ctx.get(), i_blocks.data(), i_blocks.size()) == 1 &&
              EVP_DigestFinal_ex(ctx.get(), a.data(), &written) == 1;
    // The digest above counts as the first iteration, so j starts at 1, and a count of 1 leaves
    // this loop unused.
    for (std::uint32_t j = 1; ok && j < iterations; ++j)
      ok = EVP_DigestInit_ex(ctx.get(), md, nullptr) == 1 && EVP_DigestUpdate(ctx.get(), a.data(), u) == 1 &&
           EVP_DigestFinal_ex(ctx.get(), a.data(), &written) == 1;
    if (!ok) throw std::runtime_error("digest failed in the PKCS #12 key derivation");
    out.insert(out.end(), a.begin(), a.begin() + static_cast<std::ptrdiff_t>(std::min(u, length - out.size())));
    if (out.size() >= length) return out;
    for (std::size_t k = 0; k < v; ++k) b[k] = a[k % u];
    // Each block of I becomes (block + B + 1) mod 2^(8v).
    for (std::size_t start = 0; start < i_blocks.size(); start += v) {
      // Starting the carry at 1 supplies the "+ 1". The bytes are added from the last to the
      // first, as a big-endian number: FF + 00 + 1 stores 00 and carries 1. The carry out of the
      // first byte is dropped, which is the modulus, and does not spill into the neighbouring
      // block.
      unsigned carry = 1;
      for (std::size_t k = v; k-- > 0;) {
        const unsigned sum = i_blocks[start + k] + b[k] + carry;
        i_blocks[start + k] = static_cast<std::uint8_t>(sum);
        carry = sum >> 8;
      }
    }
  }
}

SecretBytes pbkdf2(DigestAlg prf, ByteView password, ByteView salt, std::uint32_t iterations, std::size_t length) {
  SecretBytes out;
  out.reserve(length);
  // The password is keyed in once, and each output block starts from a copy of this context, which
  // spares setting up the key again.
  const MacCtx keyed = keyed_hmac(prf, password);
  const std::size_t u = prf.size();
  SecretBytes t(u);
  SecretBytes x(u);
  // Block numbers start at 1 and enter the MAC as four big-endian bytes after the salt. For 32
  // bytes with a 20-byte PRF, block 1 gives 20 and block 2 the remaining 12.
  for (std::uint32_t block = 1; out.size() < length; ++block) {
    const MacCtx ctx(EVP_MAC_CTX_dup(keyed.get()));
    if (!ctx) throw std::bad_alloc();
    const std::uint8_t counter[4] = {static_cast<std::uint8_t>(block >> 24), static_cast<std::uint8_t>(block >> 16),
                                     static_cast<std::uint8_t>(block >> 8), static_cast<std::uint8_t>(block)};
    mac_into(ctx.get(), {salt, ByteView(counter)}, x.data(), u);
    t = x;
    // x holds the latest MAC and t the XOR of all so far. The first MAC is already in t, so a
    // count of 1 runs no further rounds.
    for (std::uint32_t j = 1; j < iterations; ++j) {
      // A null key starts over with the key already set.
      if (EVP_MAC_init(ctx.get(), nullptr, 0, nullptr) != 1) throw std::runtime_error("HMAC failed to restart");
      mac_into(ctx.get(), {x}, x.data(), u);
      for (std::size_t k = 0; k < u; ++k) t[k] ^= x[k];
    }
    out.insert(out.end(), t.begin(), t.begin() + static_cast<std::ptrdiff_t>(std::min(u, length - out.size())));
  }
  return out;
}

Bytes hmac(DigestAlg digest, ByteView key, ByteView data) {
  const MacCtx ctx = keyed_hmac(digest, key);
  Bytes out(digest.size());
  mac_into(ctx.get(), {data}, out.data(), out.size());
  return out;
}

SignResult<SecretBytes> pbe_decrypt(const der::Tlv& algorithm, std::string_view password, ByteView data) {
  auto parts = algorithm.children();
  if (!parts) return std::unexpected(std::move(parts.error()));
  if (parts->empty()) return broken("algorithm");
  auto oid = (*parts)[0].oid();
  if (!oid) return std::unexpected(std::move(oid.error()));
  if (parts->size() < 2) return broken("algorithm parameters");
  // The legacy table is tried first and PBES2 after it. An identifier found in neither is reported
  // as unsupported rather than as a wrong password, so the user is not sent to retype it.
  for (const oids::LegacyPbeRow& row : oids::kLegacyPbe)
    if (row.oid == *oid) return legacy(row, (*parts)[1], password, data);
  if (*oid == oids::kPbes2) return pbes2((*parts)[1], password, data);
  return std::unexpected(SignError::not_supported(fmt::format("PKCS #12 encryption {}", *oid)));
}

SignResult<std::array<std::uint8_t, 16>> random() {
  std::array<std::uint8_t, 16> out{};
  // A non-zero result is treated as a system error number and turned into its message; the array
  // is returned only on zero.
  if (const int error = platform::random_bytes(out); error != 0)
    return std::unexpected(SignError::failed(fmt::format("no randomness: {}", std::generic_category().message(error))));
  return out;
}

}  // namespace tavrel::sign::pkcs12
