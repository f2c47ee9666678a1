// Private keys: PKCS #8 read with our DER reader (libcrypto holds RSA keys),
// keys generated anew, signature algorithm identifiers, and signing (RSA by
// libcrypto, ECDSA by our own deterministic code).
#include "sign/private_key.h"

#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "ec_sign.h"
#include "libcrypto.h"
#include "oids.h"
#include "platform/files.h"
#include "sign/der.h"

namespace tavrel::sign::keys {

// Loads, creates and uses private keys. Imported keys and both kinds of generated key pass through
// PrivateKey::from_pkcs8(), which picks read_ec() or read_rsa() by the algorithm identifier,
// derives the public half and keeps a copy of the encoding for later export. Signing then branches
// on the kind of key held: RSA goes to libcrypto, the two curves to the EC code, and an external
// key to the object that stands for it. External keys carry no encoding, and the PKCS #12 writer
// refuses them for that reason.
struct RsaKeyPair {
  evp::Pkey key;
};

// OPENSSL_cleanse is used because a plain memset just before memory is released may be optimised
// away. The null test covers empty vectors, whose data() may be null.
void wipe(void* data, std::size_t size) {
  if (data != nullptr) OPENSSL_cleanse(data, size);
}

namespace {

using Loaded = std::pair<PrivateKey::Inner, PublicKey>;

// Encoded key material, overwritten when it goes.
struct Scrubbed {
  Bytes bytes;
  // Only the buffer held at the end is overwritten. The bytes should therefore be complete when
  // the object is made; growing them later could leave an old copy behind in freed memory.
  ~Scrubbed() { wipe(bytes.data(), bytes.size()); }
};

struct Pkcs8Free {
  void operator()(PKCS8_PRIV_KEY_INFO* p) const { PKCS8_PRIV_KEY_INFO_free(p); }
};

// A single leading zero is the DER sign byte.
Bytes magnitude(ByteView v) {
  // For example 00 80 01 becomes 80 01, while a lone 00 stays as it is, so the value zero keeps
  // one byte.
  if (v.size() > 1 && v[0] == 0) v = v.subspan(1);
  return Bytes(v.begin(), v.end());
}

// The SEC 1 ECPrivateKey in `octets`; `alg` is the privateKeyAlgorithm's
// children, whose parameters name the curve when present.
SignResult<Loaded> read_ec(ByteView octets, const std::vector<der::Tlv>& alg) {
  // Read with the BER flag off, unlike the outer PKCS #12 layers, and `octets` must hold exactly
  // one element.
  auto ec_key = der::Tlv::only(octets, false);
  if (!ec_key) return std::unexpected(std::move(ec_key.error()));
  auto fields = ec_key->children();
  if (!fields) return std::unexpected(std::move(fields.error()));
  if (fields->size() < 2) return der::bad("ECPrivateKey");
  auto scalar = (*fields)[1].expect(der::kOctetString, "EC private key");
  if (!scalar) return std::unexpected(std::move(scalar.error()));

  std::string curve;
  if (alg.size() >= 2) {
    auto named = alg[1].oid();
    if (!named) return std::unexpected(std::move(named.error()));
    curve = std::move(*named);
  } else {
    // Without parameters in the algorithm, the key's own [0] names the curve.
    const auto params = std::find_if(fields->begin(), fields->end(),
                                     [](const der::Tlv& t) { return t.tag == der::context_constructed(0); });
    if (params == fields->end()) return der::bad("EC curve");
    auto inner = der::Tlv::only(params->value, false);
    auto named = inner ? inner->oid() : SignResult<std::string>(der::bad("EC curve"));
    // A failed `inner` makes `named` fail too, so the tag is read only when there is an element to
    // read it from.
    if (!named || inner->tag != der::kOid) return der::bad("EC curve");
    curve = std::move(*named);
  }
  ec::Curve which{};
  // The order of kCurves matters: entry 0 is P-256 and entry 1 is P-384. generate_p256() relies on
  // entry 0 as well.
  if (curve == oids::kCurves[0].oid) {
    which = ec::Curve::P256;
  } else if (curve == oids::kCurves[1].oid) {
    which = ec::Curve::P384;
  } else {
    return std::unexpected(SignError::not_supported(fmt::format("elliptic curve {}", curve)));
  }

  // Some writers drop the scalar's leading zero bytes: 24 bytes and more
  // are padded back.
  const std::size_t len = ec::scalar_len(which);
  const ByteView given = scalar->value;
  const char* what = which == ec::Curve::P256 ? "P-256 key" : "P-384 key";
  // The upper bound also protects the subtraction below, which would wrap round for a scalar
  // longer than the curve allows. A P-256 scalar of 31 bytes gets 32 - 31 = 1 zero byte in front.
  if (given.size() < 24 || given.size() > len) return der::bad(what);
  SecretBytes d(len - given.size(), 0);
  d.insert(d.end(), given.begin(), given.end());
  if (!ec::in_range(which, d)) return der::bad(what);
  // The point is computed from the scalar, and a public key stored in the file is not consulted.
  // The range check has to come first, as it does in generate_p256().
  Bytes point = ec::public_point(which, d);
  if (which == ec::Curve::P256) return Loaded{PrivateKey::P256{std::move(d)}, PublicKey::P256{std::move(point)}};
  return Loaded{PrivateKey::P384{std::move(d)}, PublicKey::P384{std::move(point)}};
}

// The RSA key pair libcrypto reads from the whole PKCS #8 input, else from
// the RSAPrivateKey inside it; else libcrypto's reason for the second refusal.
SignResult<std::shared_ptr<const RsaKeyPair>> rsa_key_pair(ByteView pkcs8, ByteView pkcs1) {
  const bn::QuietErrors quiet;
  // The d2i functions move the pointer they are given, so a separate variable is used, and it is
  // set anew for the second attempt.
  const unsigned char* at = pkcs8.data();
  const std::unique_ptr<PKCS8_PRIV_KEY_INFO, Pkcs8Free> info(
      d2i_PKCS8_PRIV_KEY_INFO(nullptr, &at, static_cast<long>(pkcs8.size())));
  evp::Pkey key(info ? EVP_PKCS82PKEY(info.get()) : nullptr);
  // A key that parsed but is not RSA is treated like a failed parse, so the inner RSAPrivateKey
  // gets its chance in both cases.
  if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) {
    // Clears what the first attempt left in the error queue, so that the reason reported below
    // belongs to the second.
    ERR_clear_error();
    at = pkcs1.data();
    key.reset(d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &at, static_cast<long>(pkcs1.size())));
    if (!key) {
      // libcrypto may have no text for an error and return null, hence the fallback word below.
      const char* reason = ERR_reason_error_string(ERR_peek_last_error());
      return der::bad(fmt::format("RSA private key: {}", reason ? reason : "unreadable"));
    }
  }
  return std::make_shared<const RsaKeyPair>(RsaKeyPair{std::move(key)});
}

// The PKCS #1 RSAPrivateKey in `octets` of the PKCS #8 input `whole`.
SignResult<Loaded> read_rsa(ByteView whole, ByteView octets) {
  auto rsa = der::Tlv::only(octets, false);
  if (!rsa) return std::unexpected(std::move(rsa.error()));
  auto fields = rsa->children();
  if (!fields) return std::unexpected(std::move(fields.error()));
  if (fields->size() < 3) return der::bad("RSAPrivateKey");
  // Field 0 is the version; modulus and public exponent follow. They are taken from the DER
  // directly, without asking libcrypto for them.
  PublicKey public_key(PublicKey::Rsa{magnitude((*fields)[1].value), magnitude((*fields)[2].value)});
  auto pair = rsa_key_pair(whole, rsa->raw);
  if (!pair) return std::unexpected(std::move(pair.error()));
  return Loaded{PrivateKey::Rsa{std::move(*pair)}, std::move(public_key)};
}

// The libcrypto name of a digest that new signatures may use.
const char* signing_digest(DigestAlg digest) {
  // Null marks a digest that may be known for reading but not for new signatures. sign() turns it
  // into an error before any key is used, external ones included.
  switch (digest.value()) {
    case DigestAlg::Sha256: return "SHA2-256";
    case DigestAlg::Sha384: return "SHA2-384";
    case DigestAlg::Sha512: return "SHA2-512";
    default: return nullptr;
  }
}

SignResult<Bytes> sign_rsa(const RsaKeyPair& pair, const char* digest, ByteView message) {
  const bn::QuietErrors quiet;
  const evp::MdCtx ctx(bn::made(EVP_MD_CTX_new()));
  // An RSA signature is as long as the modulus, for example 256 bytes for a 2048-bit key. The
  // buffer gets that size, and any other written length counts as a failure.
  const auto size = static_cast<std::size_t>(EVP_PKEY_get_size(pair.key.get()));
  Bytes signature(size);
  // Goes in as the room in the buffer and comes back as the length of the signature.
  std::size_t written = size;
  // An empty message may have a null data pointer; this gives libcrypto a valid address with
  // length zero.
  static constexpr std::uint8_t kNothing = 0;
  // No padding is set, so libcrypto's default for RSA keys applies, PKCS #1 v1.5. The message
  // itself is passed, not its hash, because this call does the hashing.
  if (EVP_DigestSignInit_ex(ctx.get(), nullptr, digest, nullptr, nullptr, pair.key.get(), nullptr) != 1 ||
      EVP_DigestSign(ctx.get(), signature.data(), &written, message.empty() ? &kNothing : message.data(),
                     message.size()) != 1 ||
      written != size)
    return std::unexpected(SignError::failed("RSA signing failed"));
  return signature;
}

}  // namespace

SignResult<PrivateKey> PrivateKey::from_pkcs8(ByteView der) {
  auto info = der::Tlv::only(der, false);
  if (!info) return std::unexpected(std::move(info.error()));
  auto parts = info->children();
  if (!parts) return std::unexpected(std::move(parts.error()));
  // Version, algorithm and key are required; later fields such as attributes are accepted and not
  // looked at.
  if (parts->size() < 3) return der::bad("PrivateKeyInfo");
  auto alg = (*parts)[1].children();
  if (!alg) return std::unexpected(std::move(alg.error()));
  if (alg->empty()) return der::bad("key algorithm");
  auto oid = (*alg)[0].oid();
  if (!oid) return std::unexpected(std::move(oid.error()));
  auto octets = (*parts)[2].expect(der::kOctetString, "private key");
  if (!octets) return std::unexpected(std::move(octets.error()));

  // Starts out as the refusal, which stays in place unless one of the two known algorithms
  // replaces it.
  SignResult<Loaded> loaded = std::unexpected(SignError::not_supported("private key algorithm " + *oid));
  if (*oid == oids::kEcPublicKey) loaded = read_ec(octets->value, *alg);
  if (*oid == oids::kRsaEncryption) loaded = read_rsa(der, octets->value);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  // The input is copied whole into wiped storage, so the caller may release its own buffer
  // straight away. write() later exports these very bytes.
  return PrivateKey(std::move(loaded->first), std::move(loaded->second), SecretBytes(der.begin(), der.end()));
}

SignResult<PrivateKey> PrivateKey::generate_rsa(std::uint64_t bits) {
  if (bits != 2048 && bits != 3072 && bits != 4096)
    return std::unexpected(SignError::not_supported(fmt::format("{}-bit RSA keys", bits)));
  const bn::QuietErrors quiet;
  const evp::Pkey key(EVP_RSA_gen(static_cast<unsigned int>(bits)));
  if (!key) return std::unexpected(SignError::failed("RSA key generation failed"));
  const std::unique_ptr<PKCS8_PRIV_KEY_INFO, Pkcs8Free> info(EVP_PKEY2PKCS8(key.get()));
  unsigned char* der = nullptr;
  // With a null pointer given, libcrypto allocates the buffer itself, and this function has to
  // free it. A failed conversion to PKCS #8 is folded into the same error by the -1.
  const int len = info ? i2d_PKCS8_PRIV_KEY_INFO(info.get(), &der) : -1;
  if (len <= 0) return std::unexpected(SignError::failed("RSA key encoding failed"));
  auto loaded = from_pkcs8(ByteView(der, static_cast<std::size_t>(len)));
  // Clears the plain encoding before freeing it. `loaded` holds its own copy by then, and this
  // line runs whether or not the key could be read back.
  OPENSSL_clear_free(der, static_cast<std::size_t>(len));
  return loaded;
}

SignResult<PrivateKey> PrivateKey::generate_p256() {
  SecretBytes d(32);
  // A value outside the curve's range is thrown away and drawn again. Reducing it into the range
  // instead would make some scalars more likely than others.
  do {
    if (const int error = platform::random_bytes(d); error != 0)
      return std::unexpected(
          SignError::failed(fmt::format("no randomness: {}", std::generic_category().message(error))));
  } while (!ec::in_range(ec::Curve::P256, d));
  const Bytes point = ec::public_point(ec::Curve::P256, d);
  // ECPrivateKey without parameters (the algorithm names the curve), with
  // the public key; the scalar is always 32 bytes, so the whole is 138.
  const Scrubbed scalar{der::tlv(der::kOctetString, d)};
  const Scrubbed ec_key{
      der::seq({der::uint(Bytes{1}), scalar.bytes, der::tlv(der::context_constructed(1), der::bit_string(point))})};
  const Scrubbed wrapped{der::tlv(der::kOctetString, ec_key.bytes)};
  const Scrubbed pkcs8{der::seq(
      {der::uint(Bytes{0}), der::seq({der::oid(oids::kEcPublicKey), der::oid(oids::kCurves[0].oid)}), wrapped.bytes})};
  return from_pkcs8(pkcs8.bytes);
}

// The empty encoding marks the key as one that cannot be exported. The public key must come from
// the caller, as nothing here can derive it.
PrivateKey PrivateKey::external(std::shared_ptr<const ExternalKey> key, PublicKey public_key) {
  return PrivateKey(External{std::move(key)}, std::move(public_key), {});
}

Bytes PrivateKey::signature_algorithm(DigestAlg digest) const {
  // The digest's value is the row index, so the table must keep the order of the DigestAlg values.
  const auto& row = oids::kSigningAlgorithms[digest.value()];
  // RSA identifiers carry an explicit NULL as parameters, ECDSA ones have none. Every key that is
  // not RSA gets the ECDSA row.
  if (public_.get<PublicKey::Rsa>()) return der::algorithm(row.rsa, der::null());
  return der::algorithm(row.ecdsa, std::nullopt);
}

SignResult<Bytes> PrivateKey::sign(DigestAlg digest, ByteView message) const {
  const char* name = signing_digest(digest);
  if (name == nullptr)
    return std::unexpected(SignError::not_supported(fmt::format("{} for new signatures", digest.name())));
  return std::visit(
      [&](const auto& key) -> SignResult<Bytes> {
        using T = std::decay_t<decltype(key)>;
        if constexpr (std::is_same_v<T, Rsa>) {
          return sign_rsa(*key.key, name, message);
        } else if constexpr (std::is_same_v<T, External>) {
          // An external key receives the digest's name and the full message, so the hashing is
          // left to its implementation.
          return key.key->sign(digest, message);
        } else {
          // Whatever is not P256 is taken as P-384 here, so a further kind of key needs its own
          // branch above. Unlike the other two branches, this one hashes the message itself.
          const ec::Curve curve = std::is_same_v<T, P256> ? ec::Curve::P256 : ec::Curve::P384;
          return ec::sign(curve, key.d, digest.digest({message}));
        }
      },
      inner_);
}

SignResult<Bytes> PublicKey::store_signature_der(ByteView raw) const {
  // RSA signatures need no conversion and are copied as they are; only the raw form of the two
  // curves is rewritten as DER.
  if (get<Rsa>()) return Bytes(raw.begin(), raw.end());
  const bool p256 = get<P256>() != nullptr;
  if (!p256 && !get<P384>())
    return std::unexpected(SignError::not_supported(fmt::format("signing with {} keys", describe())));
  auto der = ec::der_from_raw(p256 ? ec::Curve::P256 : ec::Curve::P384, raw);
  if (!der)
    return std::unexpected(SignError::failed(fmt::format("the key store returned an invalid {} signature: {}",
                                                         p256 ? "P-256" : "P-384", "signature error")));
  return std::move(*der);
}

}  // namespace tavrel::sign::keys
