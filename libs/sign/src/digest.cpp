// Digests through libcrypto's EVP interface (all twelve are in the default
// provider). Each algorithm is fetched once per process.
#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

#include "evp_digest.h"
#include "oids.h"

namespace tavrel::sign::keys {

namespace {

// libcrypto's names, in the order of DigestAlg. SHA-512/224 and SHA-512/256
// are the FIPS 180-4 functions with their own initial values.
constexpr std::array<const char*, DigestAlg::kCount> kFetchNames = {
    "SHA1",         "SHA2-224", "SHA2-256", "SHA2-384", "SHA2-512", "SHA2-512/224",
    "SHA2-512/256", "SHA3-224", "SHA3-256", "SHA3-384", "SHA3-512", "RIPEMD-160",
};

struct CtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

}  // namespace

const char* evp_name(DigestAlg alg) { return kFetchNames[alg.value()]; }

const EVP_MD* evp_md(DigestAlg alg) {
  static const std::array<EVP_MD*, DigestAlg::kCount> mds = [] {
    std::array<EVP_MD*, DigestAlg::kCount> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = EVP_MD_fetch(nullptr, kFetchNames[i], nullptr);
    return out;
  }();
  const EVP_MD* md = mds[alg.value()];
  // Only a libcrypto built without one of the standard digests lands here.
  if (md == nullptr) throw std::runtime_error(std::string("libcrypto has no ") + kFetchNames[alg.value()]);
  return md;
}

std::string_view DigestAlg::name() const { return oids::kDigests[value_].name; }
std::string_view DigestAlg::oid() const { return oids::kDigests[value_].oid; }
std::size_t DigestAlg::size() const { return oids::kDigests[value_].size; }

std::optional<DigestAlg> DigestAlg::from_oid(std::string_view dotted) {
  for (const DigestAlg alg : all())
    if (alg.oid() == dotted) return alg;
  return std::nullopt;
}

Bytes DigestAlg::digest(std::span<const ByteView> slices) const {
  const std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
  Bytes out(size());
  unsigned int written = 0;
  bool ok = ctx && EVP_DigestInit_ex(ctx.get(), evp_md(*this), nullptr) == 1;
  for (const ByteView slice : slices) ok = ok && EVP_DigestUpdate(ctx.get(), slice.data(), slice.size()) == 1;
  ok = ok && EVP_DigestFinal_ex(ctx.get(), out.data(), &written) == 1 && written == out.size();
  // Digesting fails only when memory runs out.
  if (!ok) throw std::runtime_error(std::string("digest failed: ") + std::string(name()));
  return out;
}

Bytes DigestAlg::digest(std::initializer_list<ByteView> slices) const {
  return digest(std::span<const ByteView>(slices.begin(), slices.size()));
}

}  // namespace tavrel::sign::keys
