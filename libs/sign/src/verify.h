// The curve verifications behind PublicKey::verify_noting and
// PublicKey::verify_message, each with its own point decoding.
#pragma once

#include <cstddef>

#include "sign/error.h"
#include "sign/keys.h"

namespace tavrel::sign::keys {

// ECDSA on the curve of row `curve` of oids::kCurves (P-256 to
// brainpoolP384r1): SEC 1 point decoding (uncompressed, compressed and
// compact), then libcrypto over the digest as it stands.
SignResult<bool> verify_ecdsa(std::size_t curve, ByteView point, ByteView digest, ByteView signature, Notes& notes);

// Strict Ed25519 (RFC 8032, section 5.1.7): a key that does not decode is an
// error; small-order keys and R, a non-canonical R and S not below L are false.
SignResult<bool> verify_ed25519(ByteView key, ByteView message, ByteView signature);

}  // namespace tavrel::sign::keys
