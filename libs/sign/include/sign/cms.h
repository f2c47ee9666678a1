// CMS signed data (RFC 5652): the detached value a new signature carries,
// written in DER with the ESS signing-certificate attribute, a time-stamp
// token added to it afterwards, and values from other programs read leniently
// (BER, segmented strings) with the signer's signature checked.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "sign/der.h"
#include "sign/digest.h"
#include "sign/error.h"
#include "sign/keys.h"
#include "sign/private_key.h"
#include "sign/x509.h"

namespace tavrel::sign::cms {

// The notes of lenient readings, fixed sentences.
inline constexpr std::string_view kNoteBer =
    "The signature is BER-encoded (indefinite lengths) rather than DER; it was read leniently.";
inline constexpr std::string_view kNoteSegmentedContent =
    "The signed content is a constructed (segmented) OCTET STRING, as BER allows; it was read anyway.";
inline constexpr std::string_view kNoteSha1 =
    "This signature uses SHA-1, a weak hash algorithm: collisions in it have been demonstrated. It still validates "
    "because many documents signed years ago use it, but it should not be relied on.";
inline constexpr std::string_view kNoteRipemd160 =
    "This signature uses RIPEMD-160, a legacy 160-bit hash algorithm that is no longer recommended for signatures. "
    "It still validates, but it should not be relied on.";
inline constexpr std::string_view kNoteDifferentHashes =
    "The signature algorithm and the SignerInfo's digest algorithm name different hashes; the signature was made "
    "with the SignerInfo's.";

// The signer's identifier: its certificate's issuer and serial number, or
// its subject key identifier.
struct IssuerAndSerial {
  // The complete issuer Name element, unchanged.
  Bytes issuer;
  // The serialNumber INTEGER's contents, unchanged.
  Bytes serial;
  friend bool operator==(const IssuerAndSerial&, const IssuerAndSerial&) = default;
};
struct KeyIdentifier {
  Bytes id;
  friend bool operator==(const KeyIdentifier&, const KeyIdentifier&) = default;
};
using SignerId = std::variant<IssuerAndSerial, KeyIdentifier>;

// The first SignerInfo of a SignedData, as read.
struct SignerInfo {
  SignerId sid;
  keys::DigestAlg digest = keys::DigestAlg::Sha256;
  // The signed attributes exactly as signed (a SET, tag 0x31).
  std::optional<Bytes> signed_attrs;
  std::optional<Bytes> message_digest;
  // The contentType attribute's OID.
  std::optional<std::string> content_type;
  std::optional<der::Time> signing_time;
  // An ESS signing-certificate attribute (version 1 or 2) is present.
  bool has_signing_certificate = false;
  keys::SignatureAlgorithm signature_algorithm{keys::Scheme::RsaPkcs1v15{}, std::nullopt};
  Bytes signature;
  // The whole first value of the last time-stamp token attribute.
  std::optional<Bytes> timestamp_token;
  // A time-stamp token attribute is present, readable or not.
  bool has_timestamp = false;
};

// A SignedData as read from a signature or a time-stamp token. It owns its
// bytes.
struct SignedData {
  // Every certificate of the certificate sets that parses, in order.
  std::vector<x509::Certificate> certificates;
  SignerInfo signer;
  // The encapsulated content, when the value carries it.
  std::optional<Bytes> content;
  // Notes on what was read leniently, in the order they arose.
  keys::Notes notes;
  // The OIDs of the digestAlgorithms SET that read, in order. The signer's
  // digest must be among them for its signature to verify.
  std::vector<std::string> digest_algorithms;

  // Reads a ContentInfo holding a SignedData; bytes after it are ignored.
  static SignResult<SignedData> parse(ByteView bytes);

  // The certificate of `certificates` that the signer's identifier names.
  const x509::Certificate* signer_certificate() const;

  // Whether the signer's signature verifies under `public_key`. The content
  // digest is used only without signed attributes; comparing the signed
  // messageDigest with the content is the caller's. Weak or mismatched
  // digests of a signature that verifies add notes to `notes`. A signer's
  // digest that the SignedData does not declare is a malformed-data error
  // naming both.
  SignResult<bool> verify_signature_noting(const keys::PublicKey& public_key, ByteView content_digest,
                                           keys::Notes& notes) const;
  SignResult<bool> verify_signature(const keys::PublicKey& public_key, ByteView content_digest) const;
};

// One SignerInfo element read into its record.
SignResult<SignerInfo> parse_signer(const der::Tlv& signer_info);

// An Attribute: the type and a SET of the one value (its DER).
Bytes attribute(std::string_view type, ByteView value);

// The DER ContentInfo of a detached signature by `key` over the signed
// attributes for `message_digest`, the digest of the content made with
// `digest`: the signer's certificate, then the chain without it.
SignResult<Bytes> build(const keys::PrivateKey& key, const x509::Certificate& certificate,
                        std::span<const x509::Certificate> chain, keys::DigestAlg digest, ByteView message_digest);

// A value `build` made, its signer given the time-stamp token (a DER
// ContentInfo) as an unsigned attribute; every other element keeps its bytes.
SignResult<Bytes> attach_timestamp_token(ByteView cms, ByteView token);

}  // namespace tavrel::sign::cms
