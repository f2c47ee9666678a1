// Feeds arbitrary bytes to the OCSP response reader: what reads keeps only
// copies the size of the input, and is judged for a fixed certificate under
// its own issuer and under the response's own certificate at several times.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "sign/private_key.h"
#include "sign/revocation.h"
#include "sign/x509.h"

using namespace tavrel::sign;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const x509::Certificate issuer = [] {
    const auto key = keys::PrivateKey::generate_p256();
    if (!key) std::abort();
    auto cert = x509::Certificate::self_signed(x509::Name::build("Fuzz CA", "", "", "", ""), *key,
                                               der::Time{2024, 1, 1, 0, 0, 0}, 3, Bytes{0x01});
    if (!cert) std::abort();
    return *cert;
  }();
  const ByteView bytes(data, size);
  auto read = revocation::OcspResponse::parse(bytes);
  if (!read) {
    (void)read.error().display();
    return 0;
  }
  if (read->tbs.size() > size || read->signature.size() > size || read->signature_algorithm.size() > size) std::abort();
  for (const revocation::SingleResponse& r : read->responses) {
    if (r.cert_id.serial.size() > size) std::abort();
    if (r.cert_id.serial.size() > 1 && r.cert_id.serial[0] == 0) std::abort();
  }
  for (const der::Time& at : {der::Time{2025, 1, 1, 0, 0, 0}, der::Time{}, der::Time{9999, 12, 31, 23, 59, 59}}) {
    (void)revocation::OcspResponse::check(*read, issuer, issuer, at);
    if (read->certificate) {
      (void)revocation::OcspResponse::check(*read, *read->certificate, issuer, at);
      (void)revocation::OcspResponse::check(*read, issuer, *read->certificate, at);
    }
  }
  return 0;
}
