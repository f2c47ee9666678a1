// Owners of libcrypto's big integers, keys and contexts for verification and
// signing, and the conversions between big integers and big-endian bytes.
// Allocation failures throw: they are internal failures, never an answer
// about a signature.
#pragma once

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <memory>
#include <new>

#include "sign/error.h"

namespace tavrel::sign::bn {

struct NumFree {
  void operator()(BIGNUM* n) const { BN_free(n); }
};
struct CtxFree {
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
struct NumClearFree {
  void operator()(BIGNUM* n) const { BN_clear_free(n); }
};
using Num = std::unique_ptr<BIGNUM, NumFree>;
// A number that holds a secret: cleared when freed.
using SecretNum = std::unique_ptr<BIGNUM, NumClearFree>;
using Ctx = std::unique_ptr<BN_CTX, CtxFree>;

// `p` itself, or bad_alloc when libcrypto could not allocate it.
template <class T>
T* made(T* p) {
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

inline Num zero() { return Num(made(BN_new())); }
inline Ctx context() { return Ctx(made(BN_CTX_new())); }

inline Num from_bytes(ByteView big_endian) {
  return Num(made(BN_bin2bn(big_endian.data(), static_cast<int>(big_endian.size()), nullptr)));
}

// The value in exactly `width` big-endian bytes; the caller knows it fits.
inline Bytes to_bytes(const BIGNUM* n, std::size_t width) {
  Bytes out(width);
  if (BN_bn2binpad(n, out.data(), static_cast<int>(width)) < 0) throw std::bad_alloc();
  return out;
}

// Keeps libcrypto's error queue as it was: failures that are answers (no
// inverse, no square root, a signature that does not verify) leave nothing
// behind for unrelated code to find.
class QuietErrors {
 public:
  QuietErrors() { ERR_set_mark(); }
  ~QuietErrors() { ERR_pop_to_mark(); }
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;
};

}  // namespace tavrel::sign::bn

namespace tavrel::sign::evp {

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

}  // namespace tavrel::sign::evp
