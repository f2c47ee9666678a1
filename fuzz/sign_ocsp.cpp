// Feeds arbitrary bytes to the OCSP response reader: what reads keeps only
// copies the size of the input, and is judged for a fixed certificate under
// its own issuer and under the response's own certificate at several times.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "sign/revocation.h"
#include "sign_issuer.h"

using namespace tavrel::sign;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const x509::Certificate& issuer = fuzz_issuer();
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
