// X.509 distinguished names (read for display, matched by their encodings),
// certificates with the extensions that signing and chain building use,
// certification paths and PEM text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sign/der.h"
#include "sign/error.h"
#include "sign/keys.h"

namespace tavrel::sign::keys {
class PrivateKey;
}

namespace tavrel::sign::x509 {

// A distinguished name (an RDNSequence). Two names are the same name when
// their encodings are equal, whatever their texts.
struct Name {
  struct Attribute {
    std::string oid;
    // The value as text; empty for a value that is no text string.
    std::string value;
    friend bool operator==(const Attribute&, const Attribute&) = default;
  };
  // Every attribute of every RDN, in encoding order.
  std::vector<Attribute> attributes;
  // The whole encoding of the Name element.
  Bytes der;

  static SignResult<Name> parse(const der::Tlv& tlv);
  // A new name of the non-empty fields (trimmed; a two-letter country in
  // upper case), one attribute per RDN in the order C, O, OU, CN, E.
  static Name build(std::string_view common_name, std::string_view organizational_unit, std::string_view organization,
                    std::string_view email, std::string_view country);

  // "C=ZA, O=Acme, CN=Test Signer": labels (else the dotted OID), values
  // unescaped, in stored order.
  std::string display() const;
  // The first CN, else the first O, else the whole display text.
  std::string display_name() const;
  std::optional<std::string> common_name() const;
  std::optional<std::string> organization() const;
  std::optional<std::string> email() const;

  friend bool operator==(const Name& a, const Name& b) { return a.der == b.der; }
};

// KeyUsage bits (RFC 5280): bit i of Extensions::key_usage.
inline constexpr std::uint16_t kDigitalSignature = 1u << 0;
inline constexpr std::uint16_t kNonRepudiation = 1u << 1;
inline constexpr std::uint16_t kKeyEncipherment = 1u << 2;
inline constexpr std::uint16_t kDataEncipherment = 1u << 3;
inline constexpr std::uint16_t kKeyAgreement = 1u << 4;
inline constexpr std::uint16_t kKeyCertSign = 1u << 5;
inline constexpr std::uint16_t kCrlSign = 1u << 6;
inline constexpr std::uint16_t kEncipherOnly = 1u << 7;
inline constexpr std::uint16_t kDecipherOnly = 1u << 8;

// The extensions of a certificate that are read; what no extension set
// keeps its initial value.
struct Extensions {
  // authorityInfoAccess: the OCSP locations.
  std::vector<std::string> ocsp_urls;
  // cRLDistributionPoints: the URIs of full names.
  std::vector<std::string> crl_urls;
  std::optional<Bytes> subject_key_id;
  // authorityKeyIdentifier: its keyIdentifier [0].
  std::optional<Bytes> authority_key_id;
  // extKeyUsage: the purposes' OIDs.
  std::optional<std::vector<std::string>> extended_key_usage;
  // basicConstraints: pathLenConstraint, held to 32 bits.
  std::optional<std::uint32_t> path_len;
  // keyUsage: the bits above.
  std::optional<std::uint16_t> key_usage;
  bool is_ca = false;
  bool has_basic_constraints = false;

  // Reads one extension's value (the contents of its extnValue) into the
  // record. Never fails: a damaged value leaves what each extension's rule
  // says; an extension given twice overwrites fields and adds to lists.
  void read(std::string_view oid, ByteView value);

  friend bool operator==(const Extensions&, const Extensions&) = default;
};

// An X.509 certificate, version 1 to 3, read in strict DER. It owns its
// encodings, so that it outlives the bytes it came from.
struct Certificate {
  keys::PublicKey public_key;
  // The whole certificate as read.
  Bytes der;
  // The whole TBSCertificate: the signed bytes.
  Bytes tbs;
  // The whole outer signatureAlgorithm element.
  Bytes signature_algorithm;
  // The signatureValue's bits.
  Bytes signature;
  // The serialNumber's contents as they stand (a leading 00 stays).
  Bytes serial;
  Name issuer;
  Name subject;
  // The validity period; both ends are inside it.
  der::Time not_before;
  der::Time not_after;
  // As encoded: 0 without a version element (version 1), normally 2.
  std::uint64_t version = 0;
  Extensions extensions;
  // The OIDs of critical extensions that are not recognised, in order.
  std::vector<std::string> unrecognised_critical;

  // The one certificate that `bytes` hold exactly.
  static SignResult<Certificate> parse(ByteView bytes);
  // A new version 3 certificate of `subject` issued by itself and signed
  // with `key` (SHA-384 for a P-384 key, else SHA-256), valid for `years`
  // from `start`, for signing documents: key usage digitalSignature and
  // nonRepudiation (critical), the subject key identifier, and the extended
  // key usages emailProtection and Authentic Documents Trust.
  static SignResult<Certificate> self_signed(const Name& subject, const keys::PrivateKey& key, const der::Time& start,
                                             std::uint32_t years, ByteView serial);

  // "0123AB": two upper-case digits per serial octet.
  std::string serial_hex() const;
  // The SHA-256 of the whole encoding as 32 pairs of upper-case digits
  // joined by blanks (95 characters).
  std::string fingerprint() const;
  // The subject's display name.
  std::string display_name() const;
  // Issued by its own subject and verified by its own key.
  bool is_self_signed() const;
  bool valid_at(const der::Time& time) const;
  // Whether `issuer`'s key verifies this certificate's signature; every
  // failure (an unsupported algorithm or key included) is false.
  bool signed_by(const Certificate& issuer) const;
  // Why this certificate may not sign documents, if it may not.
  std::optional<std::string> signing_problem() const;

  friend bool operator==(const Certificate& a, const Certificate& b) { return a.der == b.der; }
};

// A certification path: the signer, then issuer after issuer, as references
// to the certificates given (at most ten).
struct Chain {
  std::vector<const Certificate*> certificates;
  // One sentence on why the path stops where it does, when its last search
  // refused an issuer.
  std::optional<std::string> note;
};

// The path of `signer` through the certificates of `pool` (in their order),
// each issuer tested as a CA (basic constraints, key usage, path length,
// critical extensions we do not recognise) and, when `at` is given, for
// validity at that time. Never fails.
Chain build_chain_noted(const Certificate& signer, std::span<const Certificate> pool,
                        const std::optional<der::Time>& at);

// The SHA-256 fingerprint text of encoded bytes, as Certificate::fingerprint
// gives it; also for certificates that cannot be read.
std::string fingerprint_of(ByteView der);

// The subject of the certificate encoded in `bytes`, reading nothing else of
// it; absent when that cannot be read.
std::optional<Name> subject_of(ByteView bytes);

// The certificates of a DER file (one) or of PEM text (every CERTIFICATE
// block, in order); one bad block fails the whole load.
SignResult<std::vector<Certificate>> load_certificates(ByteView bytes);

// The certificate as a PEM CERTIFICATE block, lines of 64 characters, each
// line ended by a line feed.
std::string to_pem(const Certificate& certificate);

}  // namespace tavrel::sign::x509
