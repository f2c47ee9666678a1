// Feeds arbitrary bytes to the CRL reader: what reads keeps only copies the
// size of the input with every serial normalised, and is judged for a fixed
// certificate under itself and for a certificate of the list's own issuer
// name at several times.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "sign/revocation.h"
#include "sign_issuer.h"

using namespace tavrel::sign;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const x509::Certificate& issuer = fuzz_issuer();
  const ByteView bytes(data, size);
  auto read = revocation::CertificateList::parse(bytes);
  if (!read) {
    (void)read.error().display();
    return 0;
  }
  if (read->tbs.size() > size || read->issuer.size() > size || read->signature.size() > size) std::abort();
  for (const revocation::CertificateList::Entry& e : read->revoked)
    if (e.serial.size() > 1 && e.serial[0] == 0) std::abort();
  x509::Certificate named = issuer;
  named.issuer.der = read->issuer;
  if (!read->revoked.empty()) named.serial = read->revoked.front().serial;
  for (const der::Time& at : {der::Time{2025, 1, 1, 0, 0, 0}, der::Time{}, der::Time{9999, 12, 31, 23, 59, 59}}) {
    (void)revocation::CertificateList::check(*read, issuer, issuer, at);
    const revocation::CertStatus s = revocation::CertificateList::check(*read, named, issuer, at);
    // Only a list that verifies under the issuer's key can answer.
    if (!s.unknown() && !revocation::verify_signature(read->tbs, read->signature_algorithm, read->signature, issuer))
      std::abort();
  }
  return 0;
}
