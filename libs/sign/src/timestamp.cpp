// RFC 3161 requests, responses and tokens. Responses and tokens come from
// outside: each is bounded in size before it is read, and only the bounded
// element reader walks them.
#include "sign/timestamp.h"

#include <fmt/format.h>

#include <algorithm>

#include "oids.h"
#include "sign/cms.h"

namespace tavrel::sign::timestamp {

namespace {

// Copies the bytes out of a view, because the token handed back outlives the parsed elements it is
// read from.
Bytes bytes_of(ByteView view) { return Bytes(view.begin(), view.end()); }

// The TSTInfo fields that are read, by position: version, policy,
// messageImprint, serialNumber, genTime.
SignResult<TimestampToken> read_tst_info(ByteView content) {
  // The checks follow the order of the fields, each size test standing before the index it guards,
  // so a TSTInfo cut short is reported by the first field it lacks.
  auto only = der::Tlv::only(content, false);
  if (!only) return std::unexpected(std::move(only.error()));
  auto info = only->expect(der::kSequence, "TSTInfo");
  if (!info) return std::unexpected(std::move(info.error()));
  auto fields = info->children();
  if (!fields) return std::unexpected(std::move(fields.error()));
  const std::vector<der::Tlv>& f = *fields;
  TimestampToken token;

  if (f.size() < 2) return bad("TSTInfo has no policy");
  auto policy = f[1].oid();
  if (!policy) return std::unexpected(std::move(policy.error()));
  token.policy = std::move(*policy);

  if (f.size() < 3) return bad("TSTInfo has no message imprint");
  // The imprint nests two levels: its first child is the algorithm identifier, whose own first
  // child is the OID, and its second child is the digest itself.
  auto imprint = f[2].children();
  if (!imprint) return std::unexpected(std::move(imprint.error()));
  if (imprint->empty()) return bad("message imprint has no algorithm");
  auto algorithm = (*imprint)[0].children();
  if (!algorithm) return std::unexpected(std::move(algorithm.error()));
  if (algorithm->empty()) return bad("message imprint has no digest algorithm");
  auto oid = (*algorithm)[0].oid();
  if (!oid) return std::unexpected(std::move(oid.error()));
  const auto digest = keys::DigestAlg::from_oid(*oid);
  if (!digest) return bad("unsupported imprint digest algorithm");
  token.digest = *digest;
  if (imprint->size() < 2) return bad("message imprint has no digest");
  auto hashed = (*imprint)[1].expect(der::kOctetString, "message imprint digest");
  if (!hashed) return std::unexpected(std::move(hashed.error()));
  token.imprint = bytes_of(hashed->value);

  if (f.size() < 4) return bad("TSTInfo has no serial number");
  ByteView serial = f[3].value;
  // DER puts a zero byte before a number whose first bit is set; it is dropped here, so 00 9F 01
  // is kept as 9F 01. The size test leaves a lone 00 alone, so a serial of zero does not become
  // empty.
  if (serial.size() >= 2 && serial[0] == 0) serial = serial.subspan(1);
  token.serial = bytes_of(serial);
  if (f.size() < 5) return bad("TSTInfo has no generation time");
  auto time = f[4].time();
  if (!time) return std::unexpected(std::move(time.error()));
  token.gen_time = *time;
  return token;
}

}  // namespace

// Puts the RFC's name before the message. TimestampQuery::make calls der::bad directly because its
// text already names the RFC.
std::unexpected<SignError> bad(std::string_view message) { return der::bad(fmt::format("RFC 3161: {}", message)); }

// Takes a digest that is already computed, not the data. Its length must be that of the algorithm,
// so SHA-256 needs 32 bytes.
SignResult<TimestampQuery> TimestampQuery::make(keys::DigestAlg digest, Bytes imprint) {
  if (imprint.size() != digest.size()) return der::bad("RFC 3161 imprint length does not match its digest algorithm");
  TimestampQuery query;
  query.digest = digest;
  query.imprint = std::move(imprint);
  return query;
}

// The optional parts go in the order policy, nonce, certificate request, which is their order in
// the ASN.1 type; a reader tells them apart by order and tag.
SignResult<Bytes> TimestampQuery::encode() const {
  std::vector<Bytes> parts = {
      der::uint(Bytes{1}),
      der::seq({der::seq({der::oid(digest.oid())}), der::tlv(der::kOctetString, imprint)}),
  };
  if (policy) {
    // The policy is text, so one that is no OID ends the encoding with an error.
    auto oid = der::try_oid(*policy);
    if (!oid) return std::unexpected(std::move(oid.error()));
    parts.push_back(std::move(*oid));
  }
  if (nonce) {
    Bytes magnitude(8);
    // Big-endian: the first byte is the nonce shifted right by 56 and the last by 0, so 0x0102
    // becomes six zero bytes, then 01 02.
    for (int i = 0; i < 8; ++i)
      magnitude[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(*nonce >> (56 - 8 * i));
    parts.push_back(der::uint(magnitude));
  }
  // False is the default of this field, and DER leaves defaults out, so it is written only when
  // true.
  if (cert_req) parts.push_back(Bytes{der::kBoolean, 0x01, 0xFF});
  return der::seq(parts);
}

// Works from the outside in: size, status, token, and last the match with the query. A token that
// verifies but covers another digest is still refused.
SignResult<TimestampToken> parse_response(ByteView response, const TimestampQuery& query) {
  if (response.empty() || response.size() > kResponseLimit) return bad("response is empty or exceeds the 4 MiB limit");
  auto only = der::Tlv::only(response, false);
  if (!only) return std::unexpected(std::move(only.error()));
  auto outer = only->expect(der::kSequence, "TimeStampResp");
  if (!outer) return std::unexpected(std::move(outer.error()));
  auto parts = outer->children();
  if (!parts) return std::unexpected(std::move(parts.error()));
  if (parts->empty()) return bad("missing status");
  auto status_info = (*parts)[0].children();
  if (!status_info) return std::unexpected(std::move(status_info.error()));
  if (status_info->empty()) return bad("missing status value");
  auto status = (*status_info)[0].u64();
  if (!status) return std::unexpected(std::move(status.error()));
  // Status 0 (granted) and 1 (granted with modifications) go on to the token. From 2 up the answer
  // is a refusal and is reported by its number, before its lack of a token could be.
  if (*status > 1) return bad(fmt::format("TSA rejected the request (status {})", *status));
  if (parts->size() < 2) return bad("granted response has no time-stamp token");
  // The token is parsed from the whole element, header included, since parse_token expects a
  // complete encoding.
  auto token = parse_token((*parts)[1].raw);
  if (!token) return std::unexpected(std::move(token.error()));
  if (token->digest != query.digest || token->imprint != query.imprint)
    return bad("message imprint does not match the requested digest");
  return token;
}

// Success means that the content matches the signed digest and that the key of the certificate
// found for the signer verifies the signature. The certificate's chain and purpose are not judged
// here; issued_for_timestamping answers for the purpose.
SignResult<TimestampToken> parse_token(ByteView bytes) {
  if (bytes.empty() || bytes.size() > kTokenLimit) return bad("token is empty or exceeds the 2 MiB limit");
  auto parsed = cms::SignedData::parse(bytes);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  const cms::SignedData& sd = *parsed;
  if (sd.signer.content_type != oids::kTstInfo) return bad("token content is not TSTInfo");
  if (!sd.content) return bad("token has no TSTInfo content");
  auto token = read_tst_info(*sd.content);
  if (!token) return std::unexpected(std::move(token.error()));

  // This digest uses the signer's algorithm, which may differ from the one of the imprint inside
  // TSTInfo.
  const Bytes content_digest = sd.signer.digest.digest({ByteView(*sd.content)});
  // An absent message digest is refused just as a wrong one is.
  if (!sd.signer.message_digest || *sd.signer.message_digest != content_digest)
    return bad("token signed message digest does not match TSTInfo");
  const x509::Certificate* certificate = sd.signer_certificate();
  if (!certificate) return bad("TSA certificate is missing");
  auto verified = sd.verify_signature(certificate->public_key, content_digest);
  // An error means the check could not be made, while false means it was made and failed; both end
  // the parse.
  if (!verified) return std::unexpected(std::move(verified.error()));
  if (!*verified) return bad("TSA signature is invalid");
  // The full encoding stays with the token because signer_certificate parses it again.
  token->der = bytes_of(bytes);
  return token;
}

// Bytes that do not parse give an empty list, the same answer as a token without certificates. No
// signature is checked.
std::vector<x509::Certificate> token_certs(ByteView token) {
  auto parsed = cms::SignedData::parse(token);
  if (!parsed) return {};
  return std::move(parsed->certificates);
}

std::optional<x509::Certificate> TimestampToken::signer_certificate() const {
  auto parsed = cms::SignedData::parse(der);
  if (!parsed) return std::nullopt;
  const x509::Certificate* certificate = parsed->signer_certificate();
  if (!certificate) return std::nullopt;
  // Returned as a copy, since the pointer leads into the parsed data, which ends with this call.
  return *certificate;
}

bool issued_for_timestamping(const x509::Certificate& certificate) {
  const auto& purposes = certificate.extensions.extended_key_usage;
  // A certificate without the extended key usage extension answers false.
  return purposes && std::find(purposes->begin(), purposes->end(), oids::kTimeStamping) != purposes->end();
}

}  // namespace tavrel::sign::timestamp
