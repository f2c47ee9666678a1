/*
 * Opens an encrypted PDF with a password, creates the encryption dictionary for a new one, and
 * encrypts or decrypts the data of single objects. Opening and creating both end in a
 * SecurityHandler that holds the dictionary and the file key. For an object's data, the dictionary
 * gives the method, the file key and object number give the object key, and transform() applies
 * both. Creation must fill the dictionary in a fixed order, since later values are hashed over
 * earlier ones.
 */
#include "crypt/security.h"

#include <fmt/format.h>

#include <algorithm>

#include "keys.h"
#include "platform/secret.h"
#include "platform/text.h"
#include "primitives.h"

namespace tavrel::crypt {
namespace {

std::array<std::uint8_t, 4> le32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24)};
}

std::array<std::uint8_t, 2> le16(std::uint16_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
}

bool is_aes(Method m) { return m == Method::AESV2 || m == Method::AESV3; }

}  // namespace

std::string CryptError::display() const {
  switch (kind_) {
    case Kind::WrongPassword: return "the password is incorrect";
    case Kind::Unsupported: return fmt::format("unsupported security handler: {}", message_);
    case Kind::Malformed: return fmt::format("malformed encryption dictionary: {}", message_);
  }
  // Reached only if kind_ holds a value outside the enumeration.
  return {};
}

// A missing password is treated as an empty one, which opens files whose user password is empty.
// The owner reading is tried before the user reading, so a password that fits both opens the file
// as owner; the handler's third argument is true only for a user match.
std::expected<SecurityHandler, CryptError> SecurityHandler::open(EncryptDict dict, ByteSpan id,
                                                                 const std::optional<std::string>& password) {
  const std::string text = password.value_or(std::string());
  if (!dict.filter.empty() && dict.filter != "Standard")
    return std::unexpected(CryptError::unsupported("/Filter /" + platform::utf8_lossy(dict.filter)));

  if (dict.r >= 2 && dict.r <= 4) {
    std::vector<ByteVector> candidates{legacy_password(text)};
    // A password that PDFDocEncoding cannot hold may have been stored as
    // its UTF-8 bytes by the program that made the file.
    if (has_char_outside_pdfdoc(text))
      candidates.emplace_back(text.begin(),
                              text.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(text.size(), 32)));
    for (ByteVector& candidate : candidates) {
      // The dictionary is moved only once a key has been found and the function returns at once,
      // so later candidates still see it whole.
      if (auto key = owner_key_r4(candidate, dict, id))
        return SecurityHandler(std::move(dict), std::move(*key), false, std::move(candidate));
      if (auto key = user_key_r4(candidate, dict, id))
        return SecurityHandler(std::move(dict), std::move(*key), true, std::move(candidate));
    }
    return std::unexpected(CryptError::wrong_password());
  }
  if (dict.r == 5 || dict.r == 6) {
    ByteVector prepared = sasl_password(text);
    for (bool as_owner : {true, false}) {
      auto key = key_r6(prepared, dict, as_owner);
      // A malformed dictionary ends the search at once; only a plain mismatch goes on to the user
      // attempt.
      if (!key) return std::unexpected(std::move(key.error()));
      if (*key) return SecurityHandler(std::move(dict), std::move(**key), !as_owner, std::move(prepared));
    }
    return std::unexpected(CryptError::wrong_password());
  }
  return std::unexpected(CryptError::unsupported(fmt::format("revision {}", dict.r)));
}

Method SecurityHandler::method(const CryptTarget& target) const {
  // Below /V 4 there are no crypt filters, so RC4 applies whatever the target is.
  if (dict_.v < 4) return Method::V2;
  const std::string* name = &target.name;
  switch (target.kind) {
    case CryptTarget::Kind::String: name = &dict_.str_f; break;
    case CryptTarget::Kind::Stream: name = &dict_.stm_f; break;
    // Embedded files fall back to the stream filter when the dictionary names none for them.
    case CryptTarget::Kind::EmbeddedFile: name = dict_.eff.empty() ? &dict_.stm_f : &dict_.eff; break;
    case CryptTarget::Kind::Named: break;
  }
  if (name->empty() || *name == "Identity") return Method::None;
  for (const auto& [filter, method] : dict_.cf)
    if (filter == *name) return method;
  // A filter name that /CF does not define means no encryption, so transform() then copies the
  // data unchanged.
  return Method::None;
}

ByteVector SecurityHandler::object_key(ByteSpan file_key, Method method, std::uint32_t num, std::uint16_t gen) {
  // AES-256 uses the file key for every object; the other methods mix in the object and generation
  // numbers.
  if (method == Method::AESV3) return ByteVector(file_key.begin(), file_key.end());
  const std::uint8_t n[3] = {static_cast<std::uint8_t>(num), static_cast<std::uint8_t>(num >> 8),
                             static_cast<std::uint8_t>(num >> 16)};
  const auto g = le16(gen);
  static constexpr std::uint8_t kSalt[4] = {'s', 'A', 'l', 'T'};
  const Md5Value h = md5({file_key, n, g, method == Method::AESV2 ? ByteSpan(kSalt) : ByteSpan()});
  // The object key is 5 bytes longer than the file key, up to the 16 bytes of an MD5 value: 5
  // gives 10, and 16 stays 16.
  return ByteVector(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(file_key.size() + 5, 16)));
}

// The key must be the one object_key() gives for the same method and object. RC4 ignores the
// direction, as applying it twice restores the input.
ByteVector SecurityHandler::transform(ByteSpan key, Method method, std::uint32_t num, std::uint16_t gen, ByteSpan input,
                                      Direction direction) {
  if (method == Method::None) return ByteVector(input.begin(), input.end());
  if (!is_aes(method)) return rc4::rc4(key, input);
  const aes_cbc::Cipher cipher(key);
  if (direction == Direction::Decrypt) return aes_cbc::aes_cbc_decrypt(cipher, input);
  // The IV comes from the object and its plaintext, so that saving the
  // same object twice gives the same bytes.
  const auto digest = sha256({key, le32(num), le16(gen), input});
  aes_cbc::Iv iv;
  std::copy_n(digest.begin(), 16, iv.begin());
  ByteVector body = aes_cbc::aes_cbc_encrypt(cipher, iv, input, true);
  // The IV goes in front, where aes_cbc_decrypt looks for it. 20 input bytes give 48: 16 of IV and
  // 32 of padded data.
  ByteVector out(iv.begin(), iv.end());
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

SecurityHandler create(const EncryptionRequest& request, ByteSpan id) {
  EncryptDict d;
  d.filter = "Standard";
  // Only the request bits inside 0xF3C count; the lowest two end up clear and the others are
  // forced on. A request of 0 gives 0xFFFFF0C0, or -3904, and one with all bits set gives -4.
  d.p = static_cast<std::int32_t>((static_cast<std::uint32_t>(request.permissions) & 0xF3Cu) | 0xFFFFF0C0u);
  d.stm_f.clear();
  d.str_f.clear();
  switch (request.level) {
    case EncryptLevel::Rc4_40: d.v = 1, d.r = 2, d.length = 40; break;
    case EncryptLevel::Rc4_128: d.v = 2, d.r = 3, d.length = 128; break;
    case EncryptLevel::Aes_128: d.v = 4, d.r = 4, d.length = 128; break;
    case EncryptLevel::Aes_256: d.v = 5, d.r = 6, d.length = 256; break;
  }
  if (d.v >= 4) {
    d.cf = {{"StdCF", d.v == 4 ? Method::AESV2 : Method::AESV3}};
    d.stm_f = d.str_f = "StdCF";
    d.encrypt_metadata = request.encrypt_metadata;
  }
  // Without an owner password the user password fills both roles, and open() then matches it as
  // owner because that is tried first.
  const std::string& owner = request.owner_password.empty() ? request.user_password : request.owner_password;

  if (d.r <= 4) {
    ByteVector user_bytes = legacy_password(request.user_password);
    ByteVector owner_bytes = legacy_password(owner);
    // The order matters: the file key hashes /O and /P, and /U is made with the file key.
    d.o = o_value_r4(user_bytes, owner_bytes, d.r, key_length(d));
    ByteVector key = file_key_r4(user_bytes, d, id, d.encrypt_metadata);
    d.u = u_value_r4(key, d.r, id);
    platform::wipe_secret(user_bytes);
    platform::wipe_secret(owner_bytes);
    return SecurityHandler(std::move(d), std::move(key), false);
  }

  ByteVector key = expand(request.seed, "file key", 32);
  // One 32-byte value is cut into four salts of 8 bytes: check and key salt for the user, then the
  // same for the owner. The spans only point into it.
  const ByteVector salts = expand(request.seed, "salts", 32);
  const ByteSpan uvs = ByteSpan(salts).subspan(0, 8), uks = ByteSpan(salts).subspan(8, 8);
  const ByteSpan ovs = ByteSpan(salts).subspan(16, 8), oks = ByteSpan(salts).subspan(24, 8);
  ByteVector user_pw = sasl_password(request.user_password);
  ByteVector owner_pw = sasl_password(owner);
  // The 32-byte file key fills two blocks exactly, so no padding is added; the zero IV matches the
  // one key_r6 uses. The key is captured by reference and must not be moved before the last wrap.
  auto wrap = [&key](const Key32& kek) {
    const aes_cbc::Cipher cipher(kek);
    return aes_cbc::aes_cbc_encrypt(cipher, aes_cbc::Iv{}, key, false);
  };
  const Key32 u_hash = hash_r6(6, user_pw, uvs, {});
  d.u.assign(u_hash.begin(), u_hash.end());
  d.u.insert(d.u.end(), uvs.begin(), uvs.end());
  d.u.insert(d.u.end(), uks.begin(), uks.end());
  d.ue = wrap(hash_r6(6, user_pw, uks, {}));
  // /U must already have all its 48 bytes (32 + 8 + 8) here, because key_r6 hashes the whole of it
  // when checking an owner password.
  const Key32 o_hash = hash_r6(6, owner_pw, ovs, d.u);
  d.o.assign(o_hash.begin(), o_hash.end());
  d.o.insert(d.o.end(), ovs.begin(), ovs.end());
  d.o.insert(d.o.end(), oks.begin(), oks.end());
  d.oe = wrap(hash_r6(6, owner_pw, oks, d.u));
  platform::wipe_secret(user_pw);
  platform::wipe_secret(owner_pw);

  // The parts add up to one AES block: 4 bytes of /P, 4 of FF, 1 flag, 3 letters and 4 derived
  // bytes.
  ByteVector perms;
  const auto p = le32(static_cast<std::uint32_t>(d.p));
  perms.insert(perms.end(), p.begin(), p.end());
  perms.insert(perms.end(), {0xFF, 0xFF, 0xFF, 0xFF});
  perms.push_back(d.encrypt_metadata ? 'T' : 'F');
  perms.insert(perms.end(), {'a', 'd', 'b'});
  const ByteVector random = expand(request.seed, "perms", 4);
  perms.insert(perms.end(), random.begin(), random.end());
  // Encrypted with the file key itself, so this must come before the key is moved into the
  // handler.
  const aes_cbc::Cipher cipher(key);
  d.perms = aes_cbc::aes_cbc_encrypt(cipher, aes_cbc::Iv{}, perms, false);
  return SecurityHandler(std::move(d), std::move(key), false);
}

}  // namespace tavrel::crypt
