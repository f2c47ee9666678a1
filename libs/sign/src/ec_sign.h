// ECDSA signing on P-256 and P-384 with deterministic nonces (RFC 6979),
// our own because libcrypto 3.0 has no deterministic nonces. Secret scalars
// stay on constant-time paths and are overwritten after use.
#pragma once

#include <cstddef>
#include <optional>

#include "sign/error.h"

namespace tavrel::sign::keys::ec {

enum class Curve : std::uint8_t { P256, P384 };

// The length of a scalar (and of a coordinate): 32 or 48 bytes.
std::size_t scalar_len(Curve curve);
// Whether the big-endian `scalar` lies in 1 .. n - 1.
bool in_range(Curve curve, ByteView scalar);
// The uncompressed point d·G (04, X, Y) of a scalar in range.
Bytes public_point(Curve curve, ByteView d);
// The DER SEQUENCE of r and s over `digest` with the scalar `d` of
// `scalar_len` bytes in range. HMAC-DRBG takes SHA-256 (P-256) or SHA-384
// (P-384) whatever digest made `digest`.
Bytes sign(Curve curve, ByteView d, ByteView digest);
// The DER SEQUENCE of r and s from r followed by s, each `scalar_len` bytes
// and in range; absent otherwise.
std::optional<Bytes> der_from_raw(Curve curve, ByteView raw);

}  // namespace tavrel::sign::keys::ec
