// The two kinds of signature that validation sends away from its CMS check:
// legacy adbe.x509.rsa_sha1 signatures, a bare PKCS #1 value with the
// certificates beside it in /Cert, and document time-stamps, an RFC 3161
// token over the byte ranges that gets its verdict here.
#include <fmt/format.h>

#include "sign/cms.h"
#include "sign/pdf.h"
#include "sign/timestamp.h"
#include "sign/validation.h"

namespace tavrel::sign::pdf {

namespace {

constexpr std::string_view kLegacyNote = "The signature uses the legacy adbe.x509.rsa_sha1 format.";

// The DER of the first /Cert entry: one string, or the strings of an array
// in order (other elements skipped).
std::vector<x509::Certificate> legacy_certificates(const cos::Document& doc, const cos::Dict& signature) {
  std::vector<x509::Certificate> out;
  const cos::Object* entry = signature.get("Cert");
  if (!entry) return out;
  // A value that is not a string or does not parse as a certificate is dropped silently, so the
  // front of the result, which the caller takes for the signer, is the first entry that parsed.
  const auto take = [&out](const cos::Object& value) {
    if (const cos::PdfString* s = value.as_string())
      if (auto c = x509::Certificate::parse(
              ByteView(reinterpret_cast<const std::uint8_t*>(s->bytes.data()), s->bytes.size())))
        out.push_back(std::move(*c));
  };
  const cos::SharedObject value = doc.resolve(*entry);
  if (const cos::Array* array = value->as_array())
    for (const cos::Object& element : *array) take(*doc.resolve(element));
  else
    take(*value);
  return out;
}

}  // namespace

// Checks a bare RSA value against the SHA-1 digest of the two signed ranges and hands a match to
// finish_validation, which settles the status. The offsets must already have passed
// check_byte_range; contents is the hex-decoded gap between the ranges.
void validate_x509_rsa_sha1(const cos::Document& doc, const cos::SharedBuffer& data,
                            const std::vector<x509::Certificate>& trusted, const cos::Dict& signature,
                            SignatureInfo& record, DigestCache& cache, std::uint64_t first_length,
                            std::uint64_t second_start, std::uint64_t end, ByteView contents, const der::Time& now) {
  const std::vector<x509::Certificate> certificates = legacy_certificates(doc, signature);
  if (certificates.empty()) {
    record.mark_invalid("The signer's certificate is not in the signature.");
    return;
  }
  const x509::Certificate& signer = certificates.front();
  // The zeros that pad /Contents follow the value and are ignored.
  auto element = der::Tlv::read(contents, true, 0);
  // A failed read passes its error on to value, so the one test below covers both a bad element
  // and a bad string inside it.
  auto value = element ? element->first.join("signature", 0) : std::unexpected(element.error());
  if (!value) {
    record.mark_invalid(fmt::format("The signature could not be read ({}).", value.error().display()));
    return;
  }
  const keys::DigestAlg sha1 = keys::DigestAlg::Sha1;
  record.digest = sha1;
  // Set ahead of the check, so that a signature that fails it still shows its algorithm and
  // signer.
  record.algorithm = fmt::format("{} with SHA-1", signer.public_key.describe());
  record.signer = signer.subject.display_name();
  const Bytes digest = cache.digest(sha1, data->span(), first_length, second_start, end);

  keys::Notes notes;
  auto verified = signer.public_key.verify_noting(keys::Scheme::RsaPkcs1v15{}, sha1, digest, value->bytes(), notes);
  // An error means the check could not be carried out: Unknown if it is NotSupported, otherwise
  // Invalid. A plain false means the check ran and the value did not match the digest, which is
  // reported as an altered document.
  if (!verified || !*verified) {
    record.certificate = signer;
    if (!verified && verified.error().kind() == SignError::Kind::NotSupported) {
      record.mark_unknown(verified.error().message());
    } else if (!verified) {
      record.status = SignatureStatus::Invalid;
      record.messages.push_back(fmt::format("The signature could not be verified ({}).", verified.error().display()));
    } else {
      record.mark_invalid("The document has been altered or corrupted since the signature was applied.");
    }
    return;
  }
  for (const std::string_view note : notes) record.messages.emplace_back(note);
  record.messages.emplace_back(kLegacyNote);
  record.messages.emplace_back(cms::kNoteSha1);
  // With no signing time passed on, finish_validation takes the /M text in record.date, and now if
  // that gives no time either.
  finish_validation(doc, data, trusted, record, cache, end, signer, certificates, std::nullopt, std::nullopt, now);
}

// Settles the whole verdict without finish_validation: the range, the token and its imprint, the
// later changes, then the authority. data must not be null.
void validate_doc_timestamp(const cos::Document& doc, const cos::SharedBuffer& data,
                            std::optional<std::uint32_t> holder, const cos::Dict& timestamp, SignatureInfo& record,
                            DigestCache& cache, const std::vector<x509::Certificate>& trusted) {
  record.date = text(doc, timestamp, "M");
  const auto range = check_byte_range(record, doc, holder, timestamp, data, cache, kTimestampRangeTexts);
  if (!range) return;
  auto token = timestamp::parse_token(range->contents);
  if (!token) {
    record.mark_invalid(fmt::format("The timestamp token could not be read ({}).", token.error().display()));
    return;
  }
  record.digest = token->digest;
  record.timestamp_time = token->gen_time;
  record.algorithm = fmt::format("RFC 3161 timestamp ({})", token->digest.name());

  // Digested directly on every run, not through the cache: the imprint's
  // algorithm is the token's to choose.
  const ByteView all = data->span();
  // With /ByteRange [0 1000 5000 2000], first_length is 1000, second_start 5000 and end 7000:
  // bytes 0 to 999 and 5000 to 6999 are hashed, and the 4000 between them, which hold the token in
  // hex, are left out.
  const Bytes digest = token->digest.digest({all.first(static_cast<std::size_t>(range->first_length)),
                                             all.subspan(static_cast<std::size_t>(range->second_start),
                                                         static_cast<std::size_t>(range->end - range->second_start))});
  if (digest != token->imprint) {
    record.mark_invalid("The document has been altered or corrupted since the timestamp was applied.");
    return;
  }

  const std::optional<x509::Certificate> authority = token->signer_certificate();
  // Also false when the token yields no authority certificate, a case that ends below as an
  // untrusted authority.
  const bool valid_at = authority && authority->valid_at(token->gen_time);
  if (authority) {
    record.signer = authority->subject.display_name();
    record.certificate = *authority;
    if (!valid_at) {
      record.status = SignatureStatus::Unknown;
      record.messages.emplace_back("The timestamp authority's certificate was not valid at the time of timestamping.");
    }
  }

  // The false and 0 stand where finish_validation passes the certification and its permission
  // level; a time-stamp brings neither.
  record.modification = changes_after(doc, data, cache, range->end, false, 0);
  note_changes(record, "timestamp");
  // note_changes has set Invalid if the later changes are not permitted. Without this return, the
  // branches below would overwrite it, as each of them assigns the status.
  if (record.status == SignatureStatus::Invalid) return;

  // The authority is judged at the time the token states, not the current one. Since is_trusted
  // implies an authority, the next test can dereference it.
  const bool is_trusted =
      authority && trusted_authority(*authority, timestamp::token_certs(range->contents), trusted, token->gen_time);
  // A trusted certificate that is not issued for time-stamping vouches for
  // no time: any certificate someone trusts for signing would otherwise do.
  if (is_trusted && !timestamp::issued_for_timestamping(*authority)) {
    record.status = SignatureStatus::Unknown;
    record.messages.emplace_back("The timestamp authority's certificate is not issued for time-stamping.");
  } else if (is_trusted && valid_at) {
    record.status = SignatureStatus::Valid;
    record.messages.emplace_back("The timestamp token is valid and its authority is trusted.");
  } else if (is_trusted) {
    // The message for this case was added above, where valid_at was found false.
    record.status = SignatureStatus::Unknown;
  } else {
    record.status = SignatureStatus::Unknown;
    record.messages.emplace_back(
        "The timestamp token is valid, but the timestamp authority is not in your list of trusted certificates.");
  }
}

}  // namespace tavrel::sign::pdf
