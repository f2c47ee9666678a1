// libcrypto's digests behind DigestAlg, for the code that drives libcrypto
// with them (HMAC, key derivation).
#pragma once

#include <openssl/evp.h>

#include "sign/digest.h"

namespace tavrel::sign::keys {

// libcrypto's name of the algorithm ("SHA2-256").
const char* evp_name(DigestAlg alg);
// The algorithm, fetched once per process.
const EVP_MD* evp_md(DigestAlg alg);

}  // namespace tavrel::sign::keys
