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
  Digester running(*this);
  for (const ByteView slice : slices) running.update(slice);
  return running.finish();
}

// Digesting fails only when memory runs out.
[[noreturn]] static void digest_failed(DigestAlg alg) {
  throw std::runtime_error(std::string("digest failed: ") + std::string(alg.name()));
}

Digester::Digester(DigestAlg alg) : alg_(alg), ctx_(EVP_MD_CTX_new()) {
  if (!ctx_ || EVP_DigestInit_ex(ctx_, evp_md(alg), nullptr) != 1) {
    EVP_MD_CTX_free(ctx_);
    digest_failed(alg);
  }
}

Digester::~Digester() { EVP_MD_CTX_free(ctx_); }

void Digester::update(ByteView bytes) {
  if (EVP_DigestUpdate(ctx_, bytes.data(), bytes.size()) != 1) digest_failed(alg_);
}

Bytes Digester::finish() {
  Bytes out(alg_.size());
  unsigned int written = 0;
  if (EVP_DigestFinal_ex(ctx_, out.data(), &written) != 1 || written != out.size()) digest_failed(alg_);
  return out;
}

Bytes DigestAlg::digest(std::initializer_list<ByteView> slices) const {
  return digest(std::span<const ByteView>(slices.begin(), slices.size()));
}

}  // namespace tavrel::sign::keys
