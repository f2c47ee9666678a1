// Feeds arbitrary bytes to the RFC 3161 readers: as a token, and as an
// authority's answer to a query whose imprint (SHA-256, or SHA-1 when the
// input is short) is taken from the input's first bytes, so that answers
// which carry it reach the last check. A token that reads keeps the input
// as its bytes and finds its signer again; an answer that reads carries the
// query's imprint. A query with a policy spelt by the input encodes as one
// strict DER element or fails.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sign/der.h"
#include "sign/timestamp.h"

using namespace tavrel::sign;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ByteView bytes(data, size);
  if (auto token = timestamp::parse_token(bytes)) {
    if (!std::equal(token->der.begin(), token->der.end(), bytes.begin(), bytes.end())) std::abort();
    if (token->imprint.size() > size || token->serial.size() > size) std::abort();
    if (!token->signer_certificate()) std::abort();
    (void)token->gen_time.display();
  } else {
    (void)token.error().display();
  }
  (void)timestamp::token_certs(bytes);

  const keys::DigestAlg digest = size >= 32 ? keys::DigestAlg::Sha256 : keys::DigestAlg::Sha1;
  Bytes imprint(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(size, digest.size())));
  imprint.resize(digest.size(), 0);
  auto query = timestamp::TimestampQuery::make(digest, imprint);
  if (!query) std::abort();
  if (auto answered = timestamp::parse_response(bytes, *query)) {
    if (answered->imprint != imprint || answered->digest != digest) std::abort();
  } else {
    (void)answered.error().display();
  }

  query->policy = std::string(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 64));
  query->nonce = size;
  query->cert_req = size % 2 == 0;
  if (auto encoded = query->encode())
    if (!der::Tlv::only(*encoded, false)) std::abort();
  return 0;
}
