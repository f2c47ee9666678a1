// The issuer that the revocation targets judge every item for: one P-256
// CA made once per process.
#pragma once

#include <cstdlib>

#include "sign/private_key.h"
#include "sign/x509.h"

inline const tavrel::sign::x509::Certificate& fuzz_issuer() {
  using namespace tavrel::sign;
  static const x509::Certificate issuer = [] {
    const auto key = keys::PrivateKey::generate_p256();
    if (!key) std::abort();
    auto cert = x509::Certificate::self_signed(x509::Name::build("Fuzz CA", "", "", "", ""), *key,
                                               der::Time{2024, 1, 1, 0, 0, 0}, 3, Bytes{0x01});
    if (!cert) std::abort();
    return *cert;
  }();
  return issuer;
}
