// Helpers of the digital-ID tests: PKCS #12 structures built from parts with
// the DER writers, a PFX under a MAC, one element of a file replaced, small
// identities, and encryption by libcrypto's own PKCS #12 code.
#pragma once

#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "oids.h"
#include "sign/pkcs12.h"
#include "sign_test.h"

namespace tavrel::sign::testing {

using oids::kCertBag;
using oids::kData;
using oids::kEncryptedData;
using oids::kFriendlyName;
using oids::kKeyBag;
using oids::kLocalKeyId;
using oids::kShroudedKeyBag;
using oids::kX509Certificate;

inline Bytes octets(ByteView bytes) { return der::tlv(der::kOctetString, bytes); }
inline Bytes explicit0(ByteView bytes) { return der::tlv(der::context_constructed(0), bytes); }

// One bag attribute of one value.
inline Bytes attribute(std::string_view oid, const Bytes& value) {
  return der::seq({der::oid(oid), der::set_of({value})});
}
inline Bytes local_key_id(ByteView id) { return attribute(kLocalKeyId, octets(id)); }
inline Bytes friendly_name(std::string_view utf8) {
  const keys::SecretBytes form = pkcs12::bmp(utf8);
  return attribute(kFriendlyName, der::tlv(der::kBmpString, Bytes(form.begin(), form.end() - 2)));
}

// A SafeBag of the type around the value (the bag's [0] is added), with an
// attribute SET (in the order given) when attributes are given.
inline Bytes safe_bag(std::string_view type, const Bytes& value, const std::vector<Bytes>& attributes = {}) {
  if (attributes.empty()) return der::seq({der::oid(type), explicit0(value)});
  Bytes set;
  for (const Bytes& a : attributes) set.insert(set.end(), a.begin(), a.end());
  return der::seq({der::oid(type), explicit0(value), der::tlv(der::kSet, set)});
}
inline Bytes key_bag(ByteView pkcs8, const std::vector<Bytes>& attributes = {}) {
  return safe_bag(kKeyBag, Bytes(pkcs8.begin(), pkcs8.end()), attributes);
}
inline Bytes cert_bag(ByteView cert, const std::vector<Bytes>& attributes = {}) {
  return safe_bag(kCertBag, der::seq({der::oid(kX509Certificate), explicit0(octets(cert))}), attributes);
}

// ContentInfos of the authenticated safe.
inline Bytes data_info(const Bytes& safe_contents) {
  return der::seq({der::oid(kData), explicit0(octets(safe_contents))});
}
inline Bytes encrypted_info(const Bytes& algorithm, ByteView ciphertext) {
  const Bytes content_info = der::seq({der::oid(kData), algorithm, der::tlv(der::context(0), ciphertext)});
  return der::seq({der::oid(kEncryptedData), explicit0(der::seq({der::uint(Bytes{0}), content_info}))});
}

struct Mac {
  keys::DigestAlg digest = keys::DigestAlg::Sha256;
  std::optional<std::uint64_t> count = 2048;
  Bytes salt = Bytes(8, 0x5A);
};

// A PFX of the ContentInfos, with a MacData computed for the password when
// `mac` is given.
inline Bytes pfx(const std::vector<Bytes>& infos, std::optional<Mac> mac = std::nullopt,
                 std::string_view password = "") {
  const Bytes auth_safe = der::seq(infos);
  const Bytes outer = der::seq({der::oid(kData), explicit0(octets(auth_safe))});
  if (!mac) return der::seq({der::uint(Bytes{3}), outer});
  const auto count = static_cast<std::uint32_t>(mac->count.value_or(1));
  const keys::SecretBytes key =
      pkcs12::pkcs12_kdf(mac->digest, pkcs12::bmp(password), mac->salt, 3, count, mac->digest.size());
  const Bytes value = pkcs12::hmac(mac->digest, key, auth_safe);
  std::vector<Bytes> mac_data = {der::seq({der::algorithm(mac->digest.oid(), der::null()), octets(value)}),
                                 octets(mac->salt)};
  if (mac->count) {
    Bytes be;
    for (int shift = 56; shift >= 0; shift -= 8) be.push_back(static_cast<std::uint8_t>(*mac->count >> shift));
    mac_data.push_back(der::uint(be));
  }
  return der::seq({der::uint(Bytes{3}), outer, der::seq(mac_data)});
}

// `t` with the element at `path` replaced: each step picks a child of a
// constructed element, or (step 0) the element an OCTET STRING holds.
inline Bytes rebuild(const der::Tlv& t, std::span<const std::size_t> path, const Bytes& replacement) {
  if (path.empty()) return replacement;
  if (t.tag == der::kOctetString) {
    const der::Tlv inner = must(der::Tlv::only(t.value, t.ber));
    return octets(rebuild(inner, path.subspan(1), replacement));
  }
  std::vector<der::Tlv> children = must(t.children());
  std::vector<Bytes> parts;
  for (std::size_t i = 0; i < children.size(); ++i)
    parts.push_back(i == path[0] ? rebuild(children[i], path.subspan(1), replacement)
                                 : Bytes(children[i].raw.begin(), children[i].raw.end()));
  Bytes contents;
  for (const Bytes& p : parts) contents.insert(contents.end(), p.begin(), p.end());
  return der::tlv(t.tag, contents);
}
inline Bytes rebuild(const Bytes& file, std::initializer_list<std::size_t> path, const Bytes& replacement) {
  return rebuild(element(file, true), std::span(path.begin(), path.size()), replacement);
}

// libcrypto's own PKCS #12 encryption under the AlgorithmIdentifier (its DER),
// RC2 included.
inline Bytes openssl_encrypt(const Bytes& algorithm, std::string_view password, ByteView plaintext) {
  static OSSL_LIB_CTX* const ctx = [] {
    OSSL_LIB_CTX* c = OSSL_LIB_CTX_new();
    OSSL_PROVIDER_load(c, "default");
    OSSL_PROVIDER_load(c, "legacy");
    return c;
  }();
  const unsigned char* at = algorithm.data();
  X509_ALGOR* alg = d2i_X509_ALGOR(nullptr, &at, static_cast<long>(algorithm.size()));
  if (alg == nullptr) throw std::runtime_error("libcrypto does not read the AlgorithmIdentifier");
  unsigned char* out = nullptr;
  int out_len = 0;
  const bool ok = PKCS12_pbe_crypt_ex(alg, password.data(), static_cast<int>(password.size()), plaintext.data(),
                                      static_cast<int>(plaintext.size()), &out, &out_len, 1, ctx, nullptr) != nullptr;
  X509_ALGOR_free(alg);
  if (!ok) throw std::runtime_error("libcrypto does not encrypt with the AlgorithmIdentifier");
  Bytes result(out, out + out_len);
  OPENSSL_free(out);
  return result;
}

// The AlgorithmIdentifier of a legacy PKCS #12 scheme (its last arc, 3 to 6).
inline Bytes legacy_algorithm(int scheme, ByteView salt, std::uint32_t count) {
  const Bytes params = der::seq(
      {octets(salt), der::uint(Bytes{static_cast<std::uint8_t>(count >> 24), static_cast<std::uint8_t>(count >> 16),
                                     static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count)})});
  return der::algorithm("1.2.840.113549.1.12.1." + std::to_string(scheme), params);
}

// A PBES2 AlgorithmIdentifier from its two parameter elements.
inline Bytes pbes2_algorithm(const Bytes& kdf, const Bytes& scheme) {
  return der::algorithm("1.2.840.113549.1.5.13", der::seq({kdf, scheme}));
}
// PBKDF2 with the salt, the count's encoding and further parameters.
inline Bytes pbkdf2_kdf(ByteView salt, const Bytes& count, const std::vector<Bytes>& more = {}) {
  std::vector<Bytes> params = {octets(salt), count};
  params.insert(params.end(), more.begin(), more.end());
  return der::seq({der::oid("1.2.840.113549.1.5.12"), der::seq(params)});
}

}  // namespace tavrel::sign::testing
