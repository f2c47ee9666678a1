/*
 * Turns a prepared password into the file key of an encrypted PDF, and builds the stored values
 * against which a password is later checked. For revisions 2 to 4 the padded password is hashed
 * into a key, and the key is proved by recomputing /U; an owner password first decrypts /O back to
 * the user password and then joins that same path. For revisions 5 and 6 one salted hash checks
 * the password and a second, with another salt, unwraps the stored file key. Callers must prepare
 * the password bytes first, with legacy_password or sasl_password to suit the revision. Nothing is
 * kept between calls.
 */
#include "keys.h"

#include <unicode/usprep.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <memory>

#include "platform/pdfdoc.h"
#include "platform/secret.h"
#include "platform/text.h"
#include "primitives.h"

namespace tavrel::crypt {
namespace {

// Fills short passwords in padded() and is also the plaintext behind /U in u_value_r4, so a
// changed byte would give other keys for existing files.
constexpr std::uint8_t kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                       0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                       0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
constexpr std::size_t kMaxSaslBytes = 127;

// Clamps the count, so an /O shorter than 32 bytes is hashed as it is instead of being read past
// its end.
ByteSpan first(ByteSpan s, std::size_t n) { return s.first(std::min(n, s.size())); }

// Low byte first whatever the host's byte order: -4 is 0xFFFFFFFC and gives FC FF FF FF.
std::array<std::uint8_t, 4> le32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24)};
}

// 19 further RC4 passes (or 20 passes counting down) under the key with
// every byte XORed with the pass number.
ByteVector rc4_passes(ByteVector data, ByteSpan key, int from, int to) {
  ByteVector k(key.begin(), key.end());
  const int step = from <= to ? 1 : -1;
  for (int i = from;; i += step) {
    // Each pass key is made from the original key, not from the previous pass key; pass 0
    // therefore uses the key itself.
    for (std::size_t j = 0; j < k.size(); ++j) k[j] = static_cast<std::uint8_t>(key[j] ^ i);
    data = rc4::rc4(k, data);
    if (i == to) break;
  }
  return data;
}

// The size checks come first, so a stored value that is too short counts as a mismatch and is
// never read past its end.
bool same_prefix(ByteSpan stored, ByteSpan computed, std::size_t n) {
  return stored.size() >= n && computed.size() >= n &&
         std::equal(computed.begin(), computed.begin() + n, stored.begin());
}

// Goes from UTF-8 to UTF-16, through the SASLprep profile and back to UTF-8. Any ICU failure, such
// as malformed UTF-8 or a prohibited character, gives nullopt, and sasl_password then falls back
// to the raw bytes.
std::optional<ByteVector> sasl_prep(std::string_view utf8) {
  UErrorCode status = U_ZERO_ERROR;
  std::int32_t units = 0;
  u_strFromUTF8(nullptr, 0, &units, utf8.data(), static_cast<std::int32_t>(utf8.size()), &status);
  // The call above only measures, so a buffer overflow status is the expected result here and not
  // a failure.
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
  std::u16string in(static_cast<std::size_t>(units), u'\0');
  status = U_ZERO_ERROR;
  u_strFromUTF8(in.data(), units, nullptr, utf8.data(), static_cast<std::int32_t>(utf8.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;

  std::unique_ptr<UStringPrepProfile, decltype(&usprep_close)> profile(
      usprep_openByType(USPREP_RFC4013_SASLPREP, &status), &usprep_close);
  if (U_FAILURE(status) || !profile) return std::nullopt;
  // Mapping and normalisation can grow the text; two tries are enough.
  std::u16string out(in.size() * 4 + 16, u'\0');
  UParseError where;
  std::int32_t len = usprep_prepare(profile.get(), in.data(), static_cast<std::int32_t>(in.size()), out.data(),
                                    static_cast<std::int32_t>(out.size()), USPREP_DEFAULT, &where, &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    // ICU functions return at once when handed a failing status, so it must be cleared before the
    // retry. The first try has left the needed length in len.
    status = U_ZERO_ERROR;
    out.assign(static_cast<std::size_t>(len), u'\0');
    len = usprep_prepare(profile.get(), in.data(), static_cast<std::int32_t>(in.size()), out.data(), len,
                         USPREP_DEFAULT, &where, &status);
  }
  if (U_FAILURE(status)) return std::nullopt;
  std::int32_t bytes = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(nullptr, 0, &bytes, out.data(), len, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
  std::string result(static_cast<std::size_t>(bytes), '\0');
  status = U_ZERO_ERROR;
  u_strToUTF8(result.data(), bytes, nullptr, out.data(), len, &status);
  if (U_FAILURE(status)) return std::nullopt;
  return ByteVector(result.begin(), result.end());
}

}  // namespace

std::optional<std::uint8_t> pdfdoc_byte(char32_t c) { return platform::pdf_doc_byte(c); }

ByteVector legacy_password(std::string_view utf8) {
  ByteVector out;
  for (char32_t c : platform::decode_utf8_lossy(utf8)) {
    // The limit counts bytes kept, not characters read, so dropped characters do not use up any of
    // the 32.
    if (out.size() == 32) break;
    if (auto b = pdfdoc_byte(c)) out.push_back(*b);
  }
  return out;
}

bool has_char_outside_pdfdoc(std::string_view utf8) {
  const std::u32string chars = platform::decode_utf8_lossy(utf8);
  return std::any_of(chars.begin(), chars.end(), [](char32_t c) { return !pdfdoc_byte(c); });
}

ByteVector sasl_password(std::string_view utf8) {
  ByteVector out = sasl_prep(utf8).value_or(ByteVector(utf8.begin(), utf8.end()));
  // The cut counts bytes, not characters.
  if (out.size() > kMaxSaslBytes) out.resize(kMaxSaslBytes);
  return out;
}

Key32 padded(ByteSpan password) {
  Key32 out;
  const std::size_t n = std::min<std::size_t>(password.size(), 32);
  std::copy_n(password.begin(), n, out.begin());
  // A 5-byte password is followed by the first 27 padding bytes; an empty one gives the whole
  // padding string, and one of 32 bytes or more gets none.
  std::copy_n(kPadding, 32 - n, out.begin() + static_cast<std::ptrdiff_t>(n));
  return out;
}

std::size_t key_length(const EncryptDict& dict) {
  if (dict.r == 2) return 5;
  // The length is in bits and is clamped before the division: 128 gives 16 bytes, 256 also gives
  // 16, and 0 gives 5.
  return static_cast<std::size_t>(std::clamp<std::int64_t>(dict.length, 40, 128) / 8);
}

// Uses the owner password alone, without /P or the file ID. From revision 3 on, the 50 extra
// rounds hash all 16 bytes, unlike file_key_r4, which feeds back only the first n.
ByteVector owner_rc4_key(ByteSpan owner_password, std::int64_t revision, std::size_t n) {
  const Key32 pw = padded(owner_password);
  Md5Value h = md5({pw});
  if (revision >= 3)
    for (int i = 0; i < 50; ++i) h = md5({h});
  return ByteVector(h.begin(),
                    h.begin() + static_cast<std::ptrdiff_t>(revision == 2 ? 5 : std::min<std::size_t>(n, 16)));
}

ByteVector file_key_r4(ByteSpan password, const EncryptDict& dict, ByteSpan id, bool encrypt_metadata) {
  const std::size_t n = std::min<std::size_t>(key_length(dict), 16);
  const Key32 pw = padded(password);
  const auto p = le32(static_cast<std::uint32_t>(dict.p));
  static constexpr std::uint8_t kNoMetadata[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  const ByteSpan tail = dict.r >= 4 && !encrypt_metadata ? ByteSpan(kNoMetadata) : ByteSpan();
  // The order of the parts is fixed by the format. /O goes into the hash, so it must be final
  // before a key is derived for a new file.
  Md5Value h = md5({pw, first(dict.o, 32), p, id, tail});
  if (dict.r >= 3)
    for (int i = 0; i < 50; ++i) h = md5({ByteSpan(h).first(n)});
  return ByteVector(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(n));
}

ByteVector u_value_r4(ByteSpan file_key, std::int64_t revision, ByteSpan id) {
  // Revision 2 encrypts the bare padding string, so its /U depends on the key but not on the file
  // ID.
  if (revision == 2) return rc4::rc4(file_key, kPadding);
  const Md5Value h = md5({kPadding, id});
  ByteVector u = rc4_passes(rc4::rc4(file_key, h), file_key, 1, 19);
  // Only the first 16 bytes carry the check; the rest is filler, which is why user_key_r4 compares
  // just 16 bytes from revision 3 on.
  u.resize(32, 0);
  return u;
}

std::optional<ByteVector> user_key_r4(ByteSpan password, const EncryptDict& dict, ByteSpan id) {
  const std::size_t compared = dict.r == 2 ? 32 : 16;
  // A second attempt happens only for revision 4 and up with /EncryptMetadata false; in the other
  // cases both attempts would derive the same key, and the break below ends the loop.
  for (bool metadata : {dict.encrypt_metadata, true}) {
    ByteVector key = file_key_r4(password, dict, id, metadata);
    if (same_prefix(dict.u, u_value_r4(key, dict.r, id), compared)) return key;
    // Files whose key was made without the FF FF FF FF bytes are tried once
    // more as if /EncryptMetadata were true.
    if (dict.r < 4 || dict.encrypt_metadata) break;
  }
  return std::nullopt;
}

std::optional<ByteVector> owner_key_r4(ByteSpan password, const EncryptDict& dict, ByteSpan id) {
  const ByteVector key = owner_rc4_key(password, dict.r, key_length(dict));
  const ByteVector o(dict.o.begin(),
                     dict.o.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(dict.o.size(), 32)));
  // RC4 is its own inverse, so passes 19 down to 0 undo the 20 encryptions made in o_value_r4. A
  // wrong owner password yields garbage here, which the /U check in user_key_r4 then rejects.
  const ByteVector user = dict.r == 2 ? rc4::rc4(key, o) : rc4_passes(o, key, 19, 0);
  return user_key_r4(user, dict, id);
}

ByteVector o_value_r4(ByteSpan user_password, ByteSpan owner_password, std::int64_t revision, std::size_t n) {
  const ByteVector key = owner_rc4_key(owner_password, revision, n);
  const Key32 user = padded(user_password);
  ByteVector o = rc4::rc4(key, user);
  if (revision >= 3) o = rc4_passes(std::move(o), key, 1, 19);
  return o;
}

// Each round encrypts 64 copies of password, k and extra under a key and IV taken from k, then
// hashes the result into the next k. That k is 32, 48 or 64 bytes long, and the first 32 bytes of
// the last one are the result.
Key32 hash_r6(std::int64_t revision, ByteSpan password, ByteSpan salt, ByteSpan extra) {
  const auto k0 = sha256({password, salt, extra});
  if (revision != 6) return k0;
  ByteVector k(k0.begin(), k0.end());
  ByteVector k1, e;
  for (std::size_t round = 1;; ++round) {
    k1.clear();
    k1.reserve(64 * (password.size() + k.size() + extra.size()));
    for (int i = 0; i < 64; ++i) {
      k1.insert(k1.end(), password.begin(), password.end());
      k1.insert(k1.end(), k.begin(), k.end());
      k1.insert(k1.end(), extra.begin(), extra.end());
    }
    // The first 16 bytes of k are the AES-128 key and the next 16 the IV. The input is 64 copies
    // of one string, so its length is a multiple of 16 and needs no filling.
    const aes_cbc::Cipher cipher(ByteSpan(k).first(16));
    aes_cbc::Iv iv;
    std::copy_n(k.begin() + 16, 16, iv.begin());
    e = aes_cbc::aes_cbc_encrypt(cipher, iv, k1, false);
    unsigned sum = 0;
    // The choice of hash is the first 16 bytes, read as one big number, modulo 3. Since 256 leaves
    // remainder 1 when divided by 3, the plain byte sum gives the same remainder.
    for (std::size_t i = 0; i < 16; ++i) sum += e[i];
    switch (sum % 3) {
      case 0: {
        const auto h = sha256({e});
        k.assign(h.begin(), h.end());
        break;
      }
      case 1: {
        const auto h = sha384(e);
        k.assign(h.begin(), h.end());
        break;
      }
      default: {
        const auto h = sha512(e);
        k.assign(h.begin(), h.end());
        break;
      }
    }
    // At round 64 a last byte of 32 stops the loop and 33 continues it. The bound rises with each
    // round, so even a last byte of 255 ends it at round 287.
    if (round >= 64 && e.back() + std::size_t{32} <= round) break;
  }
  Key32 out;
  std::copy_n(k.begin(), 32, out.begin());
  // The rounds' input repeats the password 64 times.
  platform::wipe_secret(k1);
  return out;
}

// /O and /U hold a 32-byte hash, then 8 salt bytes for the check, then 8 for the key. The owner
// hashes also take in the first 48 bytes of /U, tying /O to that /U. An error means a broken
// dictionary, while an empty optional means only that the password did not match.
std::expected<std::optional<ByteVector>, CryptError> key_r6(ByteSpan password, const EncryptDict& dict, bool as_owner) {
  if (dict.o.size() < 48 || dict.u.size() < 48)
    return std::unexpected(CryptError::malformed("/O and /U must be 48 bytes for R5/R6"));
  const ByteSpan own = as_owner ? ByteSpan(dict.o) : ByteSpan(dict.u);
  const ByteSpan extra = as_owner ? ByteSpan(dict.u).first(48) : ByteSpan();
  const Key32 check = hash_r6(dict.r, password, own.subspan(32, 8), extra);
  if (!std::equal(check.begin(), check.end(), own.begin())) return std::optional<ByteVector>();
  const ByteVector& wrapped = as_owner ? dict.oe : dict.ue;
  if (wrapped.size() < 32) return std::unexpected(CryptError::malformed("/OE or /UE must be 32 bytes"));
  const Key32 key = hash_r6(dict.r, password, own.subspan(40, 8), extra);
  const aes_cbc::Cipher cipher(key);
  // The wrapped key is exactly two blocks under a zero IV, so there is no padding to remove.
  return std::optional<ByteVector>(aes_cbc::aes_cbc_decrypt_raw(cipher, aes_cbc::Iv{}, ByteSpan(wrapped).first(32)));
}

// Different labels draw unrelated values from one seed, and the same seed and label give the same
// bytes again.
ByteVector expand(const std::array<std::uint8_t, 32>& seed, std::string_view label, std::size_t m) {
  static constexpr std::uint8_t kZero[4] = {};
  const auto h = sha256({seed, as_bytes(label), kZero});
  return ByteVector(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(m, 32)));
}

}  // namespace tavrel::crypt
