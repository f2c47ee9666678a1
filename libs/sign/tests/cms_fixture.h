// Helpers of the CMS tests: signers made once (our own keys and openssl's),
// a SignedData assembled from replaceable parts with the DER writers, and the
// children of an element.
#pragma once

#include <string>
#include <vector>

#include "oids.h"
#include "sign/cms.h"
#include "sign/private_key.h"
#include "sign_test.h"

namespace tavrel::sign::testing {

inline const Identity& rsa_signer() {
  static const Identity s = identity_of(must(keys::PrivateKey::generate_rsa(2048)), "RSA Signer",
                                        der::Time{2025, 1, 1, 0, 0, 0}, Bytes{0x85, 0x01});
  return s;
}

// The children of an element, which must read.
inline std::vector<der::Tlv> kids(const der::Tlv& t) { return must(t.children()); }

inline Bytes raw(const der::Tlv& t) { return Bytes(t.raw.begin(), t.raw.end()); }

// A SignedData of replaceable parts around one SignerInfo of replaceable
// elements: the signature is made over the signed attributes by `key`.
struct Assembly {
  Bytes version = der::uint(Bytes{1});
  Bytes digest_algorithms = der::set_of({der::algorithm(oids::kDigests[2].oid, std::nullopt)});
  Bytes encap = der::seq({der::oid(oids::kData)});
  std::vector<Bytes> certificates;
  // The SignerInfo's elements; `signed_attributes` stands for the [0] and
  // `signature` for the OCTET STRING made at the end.
  std::vector<Bytes> signer_prefix;
  std::optional<std::vector<Bytes>> signed_attributes;
  Bytes signature_algorithm;
  std::vector<Bytes> signer_suffix;
  std::vector<Bytes> further_signers;

  // The signed attributes' SET: what the signer signs.
  Bytes signed_set() const { return der::set_of(*signed_attributes); }

  Bytes build(ByteView signature) const {
    std::vector<Bytes> signer = signer_prefix;
    if (signed_attributes) {
      Bytes attrs = signed_set();
      attrs[0] = der::context_constructed(0);
      signer.push_back(attrs);
    }
    signer.push_back(signature_algorithm);
    signer.push_back(der::tlv(der::kOctetString, signature));
    signer.insert(signer.end(), signer_suffix.begin(), signer_suffix.end());
    std::vector<Bytes> infos = {der::seq(signer)};
    infos.insert(infos.end(), further_signers.begin(), further_signers.end());
    // Kept in their order: the first signer is the one read.
    const auto joined = [](const std::vector<Bytes>& parts) {
      Bytes out;
      for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
      return out;
    };
    const Bytes signed_data =
        der::seq({version, digest_algorithms, encap, der::tlv(der::context_constructed(0), joined(certificates)),
                  der::tlv(der::kSet, joined(infos))});
    return der::seq({der::oid(oids::kSignedData), der::tlv(der::context_constructed(0), signed_data)});
  }
};

// The usual signer: issuer and serial of `cert`, SHA-256, the three
// attributes a signature of ours carries (messageDigest of `content`).
inline Assembly assembly(const x509::Certificate& cert, ByteView content,
                         std::string_view signature_oid = "1.2.840.113549.1.1.11") {
  Assembly a;
  a.certificates = {cert.der};
  a.signer_prefix = {der::uint(Bytes{1}), der::seq({cert.issuer.der, der::uint(cert.serial)}),
                     der::algorithm(oids::kDigests[2].oid, std::nullopt)};
  a.signed_attributes = std::vector<Bytes>{
      cms::attribute(oids::kContentTypeAttr, der::oid(oids::kData)),
      cms::attribute(oids::kMessageDigestAttr,
                     der::tlv(der::kOctetString, keys::DigestAlg(keys::DigestAlg::Sha256).digest({content}))),
  };
  a.signature_algorithm = der::algorithm(signature_oid, der::null());
  return a;
}

}  // namespace tavrel::sign::testing
