// The RSA steps of signature verification (RFC 8017): the public operation
// with its key checks, the PKCS #1 v1.5 DigestInfo, MGF1 and the PSS
// encoding check. Signing builds its DigestInfo here too.
#pragma once

#include <cstdint>
#include <optional>

#include "sign/digest.h"
#include "sign/error.h"
#include "sign/keys.h"

namespace tavrel::sign::rsa_pad {

// SEQUENCE { SEQUENCE { digest OID, NULL when `with_null` }, OCTET STRING
// digest }.
Bytes digest_info(keys::DigestAlg alg, ByteView digest, bool with_null);

// The encoded message s^e mod n in exactly as many bytes as the modulus is
// stored in; nothing when the signature is not exactly as long as the
// modulus (in bytes, from its first non-zero one), is zero or is not below
// the modulus. A key that cannot be used is an "RSA key: …" error.
SignResult<std::optional<Bytes>> encoded_message(ByteView modulus, ByteView exponent, ByteView signature);

// `length` bytes of MGF1 over `seed` with `alg`.
Bytes mgf1(keys::DigestAlg alg, ByteView seed, std::size_t length);

// EMSA-PSS-VERIFY with a salt of exactly `salt_len` bytes: whether `em`
// (the encoded message, as long as the stored modulus) encodes `digest`.
bool pss_verify(ByteView em, ByteView modulus, keys::DigestAlg digest_alg, ByteView digest, keys::DigestAlg mgf_digest,
                std::uint64_t salt_len);

}  // namespace tavrel::sign::rsa_pad
