// RFC 3161 time-stamps: the request signing sends to a time-stamp
// authority, the authority's answer, and the token read and checked
// wherever it comes from (a signature's unsigned attribute or a document
// time-stamp's /Contents). Whether the authority is trusted and whether the
// time-stamped data match is the caller's to judge.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sign/der.h"
#include "sign/digest.h"
#include "sign/error.h"
#include "sign/x509.h"

namespace tavrel::sign::timestamp {

// The largest answer and token read; larger ones are refused unread.
inline constexpr std::size_t kResponseLimit = std::size_t{4} << 20;
inline constexpr std::size_t kTokenLimit = std::size_t{2} << 20;

// A TimeStampReq before encoding.
struct TimestampQuery {
  keys::DigestAlg digest = keys::DigestAlg::Sha256;
  Bytes imprint;
  std::optional<std::uint64_t> nonce;
  // A dotted policy OID.
  std::optional<std::string> policy;
  bool cert_req = true;

  // A query without nonce or policy that asks for the authority's
  // certificate; the imprint must have the algorithm's digest length.
  static SignResult<TimestampQuery> make(keys::DigestAlg digest, Bytes imprint);
  // The DER TimeStampReq (no extensions).
  SignResult<Bytes> encode() const;
};

// A token that passed every check of parse_token.
struct TimestampToken {
  // The bytes exactly as given, with whatever followed the token in them.
  Bytes der;
  keys::DigestAlg digest = keys::DigestAlg::Sha256;
  Bytes imprint;
  std::string policy;
  // The serialNumber's contents, one leading zero byte dropped from two or more.
  Bytes serial;
  der::Time gen_time;

  // The certificate that signed the token, read again from `der`; none when
  // it is not carried or the token does not read.
  std::optional<x509::Certificate> signer_certificate() const;
};

// Malformed data whose detail is "RFC 3161: {message}".
std::unexpected<SignError> bad(std::string_view message);

// The token of a granted TimeStampResp (strict DER, at most kResponseLimit
// bytes) whose imprint is the query's.
SignResult<TimestampToken> parse_response(ByteView response, const TimestampQuery& query);
// A ContentInfo holding a SignedData over a TSTInfo (BER read leniently, at
// most kTokenLimit bytes), signed by a certificate it carries.
SignResult<TimestampToken> parse_token(ByteView token);
// The certificates a token carries; none when it cannot be read.
std::vector<x509::Certificate> token_certs(ByteView token);

// Whether a certificate is issued for time-stamping (its extended key usage
// lists id-kp-timeStamping).
bool issued_for_timestamping(const x509::Certificate& certificate);

}  // namespace tavrel::sign::timestamp
