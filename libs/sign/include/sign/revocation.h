// Revocation data a document keeps for its signatures: DER OCSP responses
// (BasicOCSPResponse only) and X.509 certificate revocation lists, each read
// strictly and within 2 MiB, and judged for one certificate at one time.
// Nothing is fetched; an item only answers for what it holds.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "sign/der.h"
#include "sign/digest.h"
#include "sign/error.h"
#include "sign/x509.h"

namespace tavrel::sign::revocation {

// The largest response or list that is read.
inline constexpr std::size_t kMaxItemSize = std::size_t{2} << 20;

// What an item says about one certificate.
struct CertStatus {
  struct Good {
    friend bool operator==(const Good&, const Good&) = default;
  };
  struct Revoked {
    der::Time time;
    friend bool operator==(const Revoked&, const Revoked&) = default;
  };
  // No answer: the responder does not know, or the item does not concern
  // this certificate, does not verify or does not cover the time.
  struct Unknown {
    friend bool operator==(const Unknown&, const Unknown&) = default;
  };
  // In this order.
  using Variant = std::variant<Good, Revoked, Unknown>;
  Variant value = Unknown{};

  bool good() const { return std::holds_alternative<Good>(value); }
  bool unknown() const { return std::holds_alternative<Unknown>(value); }
  const Revoked* revoked() const { return std::get_if<Revoked>(&value); }
  friend bool operator==(const CertStatus&, const CertStatus&) = default;
};

// The malformed-data error "revocation: {detail}".
std::unexpected<SignError> bad(std::string_view detail);

// INTEGER content bytes compared as serial numbers: the leading zero bytes
// of a longer number dropped (one zero stays zero).
ByteView normalised_serial(ByteView serial);

// Whether `signature` over `signed_bytes` verifies under the certificate's
// key with the scheme and digest the DER AlgorithmIdentifier names. Every
// doubt is false.
bool verify_signature(ByteView signed_bytes, ByteView algorithm, ByteView signature,
                      const x509::Certificate& certificate);

// How an OCSP response names its responder.
struct ResponderId {
  // The complete encoding of the responder's Name.
  struct ByName {
    Bytes name;
    friend bool operator==(const ByName&, const ByName&) = default;
  };
  // The SHA-1 of the responder's public key bits.
  struct ByKey {
    Bytes hash;
    friend bool operator==(const ByKey&, const ByKey&) = default;
  };
  std::variant<ByName, ByKey> value;
};

struct CertId {
  keys::DigestAlg hash = keys::DigestAlg::Sha1;
  Bytes issuer_name_hash;
  Bytes issuer_key_hash;
  // Normalised.
  Bytes serial;
};

struct SingleResponse {
  CertId cert_id;
  der::Time this_update;
  std::optional<der::Time> next_update;
  CertStatus status;
};

struct OcspResponse {
  ResponderId responder;
  // The first certificate of the response's certs that reads.
  std::optional<x509::Certificate> certificate;
  // The complete encodings of tbsResponseData and signatureAlgorithm.
  Bytes tbs;
  Bytes signature_algorithm;
  Bytes signature;
  std::vector<SingleResponse> responses;

  static SignResult<OcspResponse> parse(ByteView bytes);
  // The first entry for `certificate` under `issuer` decides, judged at
  // `time`; the response must be signed by the issuer or by a delegated
  // OCSP signer it certified.
  static CertStatus check(const OcspResponse& response, const x509::Certificate& certificate,
                          const x509::Certificate& issuer, const der::Time& time);
};

struct CertificateList {
  struct Entry {
    // Normalised.
    Bytes serial;
    der::Time time;
  };
  Bytes tbs;
  Bytes signature_algorithm;
  Bytes signature;
  // The complete encoding of the issuer Name.
  Bytes issuer;
  der::Time this_update;
  std::optional<der::Time> next_update;
  std::vector<Entry> revoked;

  static SignResult<CertificateList> parse(ByteView bytes);
  // Good unless an entry names the certificate; Unknown when the list is
  // not the issuer's, does not verify or does not cover `time`.
  static CertStatus check(const CertificateList& list, const x509::Certificate& certificate,
                          const x509::Certificate& issuer, const der::Time& time);
};

}  // namespace tavrel::sign::revocation
