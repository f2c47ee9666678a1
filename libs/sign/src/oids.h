// Every object identifier the library knows, with the tables that map them.
// They are written with der::oid, which stops the program on a malformed
// constant; a unit test encodes each of them once, so a new constant belongs
// in one of these tables or in kSingles.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "sign/digest.h"

namespace tavrel::sign::oids {

inline constexpr std::string_view kRsaEncryption = "1.2.840.113549.1.1.1";
inline constexpr std::string_view kRsaPss = "1.2.840.113549.1.1.10";
inline constexpr std::string_view kMgf1 = "1.2.840.113549.1.1.8";
inline constexpr std::string_view kEcPublicKey = "1.2.840.10045.2.1";
inline constexpr std::string_view kEd25519 = "1.3.101.112";
inline constexpr std::string_view kCommonName = "2.5.4.3";
inline constexpr std::string_view kCountryName = "2.5.4.6";
inline constexpr std::string_view kOrganizationName = "2.5.4.10";
inline constexpr std::string_view kOrganizationalUnitName = "2.5.4.11";
inline constexpr std::string_view kEmailAddress = "1.2.840.113549.1.9.1";
inline constexpr std::string_view kOcsp = "1.3.6.1.5.5.7.48.1";

// Certificate extensions that are read.
inline constexpr std::string_view kBasicConstraints = "2.5.29.19";
inline constexpr std::string_view kKeyUsage = "2.5.29.15";
inline constexpr std::string_view kSubjectKeyIdentifier = "2.5.29.14";
inline constexpr std::string_view kAuthorityKeyIdentifier = "2.5.29.35";
inline constexpr std::string_view kExtKeyUsage = "2.5.29.37";
inline constexpr std::string_view kCrlDistributionPoints = "2.5.29.31";
inline constexpr std::string_view kAuthorityInfoAccess = "1.3.6.1.5.5.7.1.1";

// Extended key usages of the self-signed certificates we make.
inline constexpr std::string_view kEmailProtection = "1.3.6.1.5.5.7.3.4";
inline constexpr std::string_view kAuthenticDocumentsTrust = "1.2.840.113583.1.1.5";

inline constexpr std::array kSingles = {
    kRsaEncryption,          kRsaPss,       kMgf1, kEcPublicKey, kEd25519, kCommonName, kCountryName, kOrganizationName,
    kOrganizationalUnitName, kEmailAddress, kOcsp};

// Every extension a certificate may mark critical without making it unfit:
// those that are read, and subjectAltName, issuerAltName,
// certificatePolicies and qcStatements.
inline constexpr std::array<std::string_view, 11> kRecognisedExtensions = {
    kBasicConstraints,     kKeyUsage,
    kSubjectKeyIdentifier, kAuthorityKeyIdentifier,
    kExtKeyUsage,          kCrlDistributionPoints,
    kAuthorityInfoAccess,  "2.5.29.17",
    "2.5.29.18",           "2.5.29.32",
    "1.3.6.1.5.5.7.1.3",
};

// Extended key usages that allow signing documents: any purpose, code
// signing, e-mail protection, document signing (RFC 9336), and the document
// signing purposes of a PDF tool's maker and of an operating system's maker.
inline constexpr std::array<std::string_view, 6> kDocumentSigningPurposes = {
    "2.5.29.37.0",        "1.3.6.1.5.5.7.3.3",      kEmailProtection,
    "1.3.6.1.5.5.7.3.36", kAuthenticDocumentsTrust, "1.3.6.1.4.1.311.10.3.12",
};

// PKCS #12 files: content types, bag types and bag attributes, and what
// the writer names.
inline constexpr std::string_view kData = "1.2.840.113549.1.7.1";
inline constexpr std::string_view kEncryptedData = "1.2.840.113549.1.7.6";
inline constexpr std::string_view kKeyBag = "1.2.840.113549.1.12.10.1.1";
inline constexpr std::string_view kShroudedKeyBag = "1.2.840.113549.1.12.10.1.2";
inline constexpr std::string_view kCertBag = "1.2.840.113549.1.12.10.1.3";
inline constexpr std::string_view kX509Certificate = "1.2.840.113549.1.9.22.1";
inline constexpr std::string_view kLocalKeyId = "1.2.840.113549.1.9.21";
inline constexpr std::string_view kFriendlyName = "1.2.840.113549.1.9.20";
inline constexpr std::string_view kPbes2 = "1.2.840.113549.1.5.13";
inline constexpr std::string_view kPbkdf2 = "1.2.840.113549.1.5.12";
inline constexpr std::string_view kHmacWithSha256 = "1.2.840.113549.2.9";
inline constexpr std::string_view kAes256Cbc = "2.16.840.1.101.3.4.1.42";

inline constexpr std::array kPkcs12 = {kData,    kEncryptedData,   kKeyBag,     kShroudedKeyBag,
                                       kCertBag, kX509Certificate, kLocalKeyId, kFriendlyName,
                                       kPbes2,   kPbkdf2};

// CMS signed data: content types and the attributes that are written or read.
inline constexpr std::string_view kSignedData = "1.2.840.113549.1.7.2";
inline constexpr std::string_view kContentTypeAttr = "1.2.840.113549.1.9.3";
inline constexpr std::string_view kMessageDigestAttr = "1.2.840.113549.1.9.4";
inline constexpr std::string_view kSigningTimeAttr = "1.2.840.113549.1.9.5";
inline constexpr std::string_view kSigningCertificateV2 = "1.2.840.113549.1.9.16.2.47";
inline constexpr std::string_view kSigningCertificate = "1.2.840.113549.1.9.16.2.12";
inline constexpr std::string_view kTimeStampTokenAttr = "1.2.840.113549.1.9.16.2.14";
// RFC 3161: the content type of a time-stamp token's TSTInfo, and the
// extended key usage of a time-stamp authority's certificate.
inline constexpr std::string_view kTstInfo = "1.2.840.113549.1.9.16.1.4";
inline constexpr std::string_view kTimeStamping = "1.3.6.1.5.5.7.3.8";

inline constexpr std::array kCms = {kSignedData,           kContentTypeAttr,    kMessageDigestAttr,  kSigningTimeAttr,
                                    kSigningCertificateV2, kSigningCertificate, kTimeStampTokenAttr, kTstInfo,
                                    kTimeStamping};

// The legacy password-based schemes of PKCS #12: the key length, and RC2's
// effective bits (0 for Triple DES).
struct LegacyPbeRow {
  std::string_view oid;
  std::size_t key_len;
  std::uint32_t rc2_bits;
};
inline constexpr std::array<LegacyPbeRow, 4> kLegacyPbe = {{
    {"1.2.840.113549.1.12.1.3", 24, 0},
    {"1.2.840.113549.1.12.1.4", 16, 0},
    {"1.2.840.113549.1.12.1.5", 16, 128},
    {"1.2.840.113549.1.12.1.6", 5, 40},
}};

// The PRFs of PBKDF2.
struct PrfRow {
  std::string_view oid;
  keys::DigestAlg digest;
};
inline constexpr std::array<PrfRow, 4> kPbkdf2Prfs = {{
    {"1.2.840.113549.2.7", keys::DigestAlg::Sha1},
    {kHmacWithSha256, keys::DigestAlg::Sha256},
    {"1.2.840.113549.2.10", keys::DigestAlg::Sha384},
    {"1.2.840.113549.2.11", keys::DigestAlg::Sha512},
}};

// The ciphers of PBES2, by the value of pkcs12::Cipher::Kind.
struct Pbes2CipherRow {
  std::string_view oid;
  std::uint8_t kind;
};
inline constexpr std::array<Pbes2CipherRow, 4> kPbes2Ciphers = {{
    {"2.16.840.1.101.3.4.1.2", 0},
    {"2.16.840.1.101.3.4.1.22", 1},
    {kAes256Cbc, 2},
    {"1.2.840.113549.3.7", 3},
}};

// The digests, in the order of DigestAlg.
struct DigestRow {
  std::string_view name;
  std::string_view oid;
  std::size_t size;
};
inline constexpr std::array<DigestRow, keys::DigestAlg::kCount> kDigests = {{
    {"SHA-1", "1.3.14.3.2.26", 20},
    {"SHA-224", "2.16.840.1.101.3.4.2.4", 28},
    {"SHA-256", "2.16.840.1.101.3.4.2.1", 32},
    {"SHA-384", "2.16.840.1.101.3.4.2.2", 48},
    {"SHA-512", "2.16.840.1.101.3.4.2.3", 64},
    {"SHA-512/224", "2.16.840.1.101.3.4.2.5", 28},
    {"SHA-512/256", "2.16.840.1.101.3.4.2.6", 32},
    {"SHA3-224", "2.16.840.1.101.3.4.2.7", 28},
    {"SHA3-256", "2.16.840.1.101.3.4.2.8", 32},
    {"SHA3-384", "2.16.840.1.101.3.4.2.9", 48},
    {"SHA3-512", "2.16.840.1.101.3.4.2.10", 64},
    {"RIPEMD-160", "1.3.36.3.2.1", 20},
}};

// The named curves of id-ecPublicKey keys, in the order of the curve
// variants of keys::PublicKey.
struct CurveRow {
  std::string_view oid;
  std::string_view description;
};
inline constexpr std::array<CurveRow, 6> kCurves = {{
    {"1.2.840.10045.3.1.7", "ECDSA P-256"},
    {"1.3.132.0.34", "ECDSA P-384"},
    {"1.3.132.0.35", "ECDSA P-521"},
    {"1.3.36.3.3.2.8.1.1.7", "ECDSA brainpoolP256r1"},
    {"1.3.36.3.3.2.8.1.1.11", "ECDSA brainpoolP384r1"},
    {"1.3.36.3.3.2.8.1.1.13", "ECDSA brainpoolP512r1"},
}};

// Attribute labels of names.
struct LabelRow {
  std::string_view oid;
  std::string_view label;
};
inline constexpr std::array<LabelRow, 7> kNameLabels = {{
    {kCommonName, "CN"},
    {kCountryName, "C"},
    {"2.5.4.7", "L"},
    {"2.5.4.8", "ST"},
    {kOrganizationName, "O"},
    {kOrganizationalUnitName, "OU"},
    {kEmailAddress, "E"},
}};

// Signature algorithm identifiers: the scheme (by the index of its variant
// in keys::Scheme) and the digest the signature is made over.
enum class SchemeKind : std::uint8_t { RsaPkcs1v15, RsaPss, Ecdsa, Ed25519 };
struct SignatureRow {
  std::string_view oid;
  SchemeKind scheme;
  std::optional<keys::DigestAlg> digest;
};
using D = keys::DigestAlg;
inline constexpr std::array<SignatureRow, 31> kSignatureAlgorithms = {{
    {kRsaEncryption, SchemeKind::RsaPkcs1v15, std::nullopt},
    {"1.2.840.113549.1.1.5", SchemeKind::RsaPkcs1v15, D::Sha1},
    {"1.2.840.113549.1.1.14", SchemeKind::RsaPkcs1v15, D::Sha224},
    {"1.2.840.113549.1.1.11", SchemeKind::RsaPkcs1v15, D::Sha256},
    {"1.2.840.113549.1.1.12", SchemeKind::RsaPkcs1v15, D::Sha384},
    {"1.2.840.113549.1.1.13", SchemeKind::RsaPkcs1v15, D::Sha512},
    {"1.2.840.113549.1.1.15", SchemeKind::RsaPkcs1v15, D::Sha512_224},
    {"1.2.840.113549.1.1.16", SchemeKind::RsaPkcs1v15, D::Sha512_256},
    {"2.16.840.1.101.3.4.3.13", SchemeKind::RsaPkcs1v15, D::Sha3_224},
    {"2.16.840.1.101.3.4.3.14", SchemeKind::RsaPkcs1v15, D::Sha3_256},
    {"2.16.840.1.101.3.4.3.15", SchemeKind::RsaPkcs1v15, D::Sha3_384},
    {"2.16.840.1.101.3.4.3.16", SchemeKind::RsaPkcs1v15, D::Sha3_512},
    {"1.3.36.3.3.1.2", SchemeKind::RsaPkcs1v15, D::Ripemd160},
    // The digest of PSS comes from its parameters.
    {kRsaPss, SchemeKind::RsaPss, std::nullopt},
    {kEcPublicKey, SchemeKind::Ecdsa, std::nullopt},
    {"1.2.840.10045.4.1", SchemeKind::Ecdsa, D::Sha1},
    {"1.2.840.10045.4.3.1", SchemeKind::Ecdsa, D::Sha224},
    {"1.2.840.10045.4.3.2", SchemeKind::Ecdsa, D::Sha256},
    {"1.2.840.10045.4.3.3", SchemeKind::Ecdsa, D::Sha384},
    {"1.2.840.10045.4.3.4", SchemeKind::Ecdsa, D::Sha512},
    {"2.16.840.1.101.3.4.3.9", SchemeKind::Ecdsa, D::Sha3_224},
    {"2.16.840.1.101.3.4.3.10", SchemeKind::Ecdsa, D::Sha3_256},
    {"2.16.840.1.101.3.4.3.11", SchemeKind::Ecdsa, D::Sha3_384},
    {"2.16.840.1.101.3.4.3.12", SchemeKind::Ecdsa, D::Sha3_512},
    // BSI TR-03111 plain ECDSA: raw r and s values.
    {"0.4.0.127.0.7.1.1.4.1.1", SchemeKind::Ecdsa, D::Sha1},
    {"0.4.0.127.0.7.1.1.4.1.2", SchemeKind::Ecdsa, D::Sha224},
    {"0.4.0.127.0.7.1.1.4.1.3", SchemeKind::Ecdsa, D::Sha256},
    {"0.4.0.127.0.7.1.1.4.1.4", SchemeKind::Ecdsa, D::Sha384},
    {"0.4.0.127.0.7.1.1.4.1.5", SchemeKind::Ecdsa, D::Sha512},
    {"0.4.0.127.0.7.1.1.4.1.6", SchemeKind::Ecdsa, D::Ripemd160},
    {kEd25519, SchemeKind::Ed25519, std::nullopt},
}};

// The identifiers of the signatures a key makes, in the order of DigestAlg:
// RSA PKCS #1 v1.5, and ECDSA (whose SHA-512/224 and SHA-512/256 rows are
// ecdsa-with-SHA256, and whose RIPEMD-160 row is the plain form).
struct SigningRow {
  std::string_view rsa;
  std::string_view ecdsa;
};
inline constexpr std::array<SigningRow, keys::DigestAlg::kCount> kSigningAlgorithms = {{
    {"1.2.840.113549.1.1.5", "1.2.840.10045.4.1"},
    {"1.2.840.113549.1.1.14", "1.2.840.10045.4.3.1"},
    {"1.2.840.113549.1.1.11", "1.2.840.10045.4.3.2"},
    {"1.2.840.113549.1.1.12", "1.2.840.10045.4.3.3"},
    {"1.2.840.113549.1.1.13", "1.2.840.10045.4.3.4"},
    {"1.2.840.113549.1.1.15", "1.2.840.10045.4.3.2"},
    {"1.2.840.113549.1.1.16", "1.2.840.10045.4.3.2"},
    {"2.16.840.1.101.3.4.3.13", "2.16.840.1.101.3.4.3.9"},
    {"2.16.840.1.101.3.4.3.14", "2.16.840.1.101.3.4.3.10"},
    {"2.16.840.1.101.3.4.3.15", "2.16.840.1.101.3.4.3.11"},
    {"2.16.840.1.101.3.4.3.16", "2.16.840.1.101.3.4.3.12"},
    {"1.3.36.3.3.1.2", "0.4.0.127.0.7.1.1.4.1.6"},
}};

}  // namespace tavrel::sign::oids
