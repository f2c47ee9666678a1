// The verdict on a signature whose value verified: its times, its chain and
// whether a trusted certificate is on it, what the document security store
// says of the signer's revocation, whether the changes made after the
// signed version are permitted, and the signer certificate's validity and
// fitness. Every outcome is a status and a message line.
#include <fmt/format.h>

#include <algorithm>

#include "sign/revocation.h"
#include "sign/validation.h"

namespace tavrel::sign::pdf {

namespace {

// The six white-space bytes of PDF syntax; the vertical tab, 0x0B, is not among them.
bool is_white_space(std::uint8_t c) {
  return c == 0x00 || c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
}

// The store dictionary: the catalog of the trailer's /Root reference, its
// /DSS, each a dictionary or a stream's.
const cos::Dict* store_of(const cos::Document& doc, cos::SharedObject& catalog, cos::SharedObject& store) {
  // The returned dictionary lies inside the object that store holds, so the caller must keep that
  // alive while it uses the pointer. A missing or direct /Root, or a catalog without /DSS, gives
  // null.
  const cos::Object* root = doc.trailer().get("Root");
  const auto ref = root ? root->as_ref() : std::nullopt;
  if (!ref) return nullptr;
  catalog = doc.get(*ref);
  const cos::Dict* c = catalog->dict_of();
  const cos::Object* dss = c ? c->get("DSS") : nullptr;
  if (!dss) return nullptr;
  store = doc.resolve(*dss);
  return store->dict_of();
}

// The decoded streams of one list of the store, in array order, within what
// is left of the store's bound.
std::vector<cos::Buffer> items(const cos::Document& doc, const cos::Dict& store, std::string_view key,
                               std::uint64_t& budget) {
  std::vector<cos::Buffer> out;
  const cos::Object* value = store.get(key);
  if (!value) return out;
  const cos::SharedObject list = doc.resolve(*value);
  const cos::Array* array = list->as_array();
  if (!array) return out;
  for (const cos::Object& element : *array) {
    if (budget == 0) break;
    const cos::SharedObject item = doc.resolve(element);
    const cos::Stream* stream = item->as_stream();
    if (!stream) continue;
    // One stream may take the item bound, or less when the store has less left. With an item bound
    // of 10 and a budget of 25, a stream of 4 bytes leaves 21, one that fails to decode is charged
    // 10 and leaves 11, and a second failure leaves 1 as the bound of the next.
    const std::uint64_t bound = std::min(kDssItemBound, budget);
    auto decoded = stream->decoded_within(bound);
    // A stream that did not fit may have cost the whole bound.
    budget -= decoded ? std::min<std::uint64_t>(decoded->size(), budget) : bound;
    if (decoded) out.push_back(std::move(*decoded));
  }
  return out;
}

// One kind of item judged in turn; true when one revoked the certificate.
template <class Item>
bool judge(const std::vector<cos::Buffer>& list, std::string_view kind, const x509::Certificate& certificate,
           const x509::Certificate& issuer, const der::Time& at, RevocationAnswer& answer) {
  // An item that does not parse counts for nothing. A good answer does not end the loop, since a
  // later item may still revoke; a revocation does, so no later good answer can replace it.
  for (const cos::Buffer& bytes : list) {
    auto parsed = Item::parse(bytes);
    if (!parsed) continue;
    answer.sources.emplace_back(kind);
    const revocation::CertStatus status = Item::check(*parsed, certificate, issuer, at);
    if (const auto* revoked = status.revoked()) {
      answer.kind = RevocationAnswer::Kind::Revoked;
      answer.time = revoked->time;
      return true;
    }
    if (status.good()) answer.kind = RevocationAnswer::Kind::NotRevoked;
  }
  return false;
}

}  // namespace

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : ", ") + p;
  return out;
}

// The chain includes the certificate it was built for, so trusting that one directly is enough,
// with no trusted issuer above it.
bool holds_trusted(const x509::Chain& chain, const std::vector<x509::Certificate>& trusted) {
  return std::any_of(chain.certificates.begin(), chain.certificates.end(), [&](const x509::Certificate* c) {
    return std::find(trusted.begin(), trusted.end(), *c) != trusted.end();
  });
}

// The carried certificates can link the authority to an issuer but lend no trust themselves: that
// takes a match in trusted. The chain points into pool, so it must not outlive this call.
bool trusted_authority(const x509::Certificate& authority, const std::vector<x509::Certificate>& carried,
                       const std::vector<x509::Certificate>& trusted, const der::Time& at) {
  std::vector<x509::Certificate> pool = carried;
  pool.insert(pool.end(), trusted.begin(), trusted.end());
  return holds_trusted(x509::build_chain_noted(authority, pool, at), trusted);
}

Modification changes_after(const cos::Document& doc, const cos::SharedBuffer& data, DigestCache& cache,
                           std::uint64_t end, bool restricted, std::uint8_t level) {
  const ByteView all = data ? data->span() : ByteView();
  // An end at or past the file's size gives an empty tail, which passes the test below. So does a
  // lone CR LF after a version signed to byte 7000: the document counts as unmodified and the
  // signed revision is not fetched.
  const ByteView tail = end < all.size() ? all.subspan(static_cast<std::size_t>(end)) : ByteView();
  if (std::all_of(tail.begin(), tail.end(), is_white_space)) return {};
  return classify_changes(doc, cache.revision(data, end), restricted, level);
}

void note_changes(SignatureInfo& record, std::string_view what) {
  // Disallowed alone touches the status. A caller that assigns the status afterwards has to carry
  // that Invalid over itself.
  switch (record.modification.kind) {
    case Modification::Kind::None:
      record.messages.push_back(fmt::format("This document has not been modified since this {} was applied.", what));
      break;
    case Modification::Kind::Allowed:
      record.messages.push_back(
          fmt::format("The document has been modified since this {} was applied, but the changes are permitted ({}).",
                      what, joined(record.modification.kinds)));
      break;
    case Modification::Kind::Disallowed:
      record.status = SignatureStatus::Invalid;
      record.messages.push_back(
          fmt::format("The document has been altered since this {} was applied in ways it does not permit ({}).", what,
                      joined(record.modification.kinds)));
      break;
  }
}

RevocationAnswer check_dss_revocation(const cos::Document& doc, const der::Time& at,
                                      const x509::Certificate& certificate, const x509::Certificate& issuer) {
  RevocationAnswer answer;
  cos::SharedObject catalog, holder;
  const cos::Dict* store = store_of(doc, catalog, holder);
  if (!store) return answer;
  // One budget serves both lists, so what the CRLs use is gone for the OCSP responses. A CRL that
  // revokes ends the search before the responses are decoded; otherwise a response that revokes
  // replaces a CRL's NotRevoked.
  std::uint64_t budget = kDssStoreBound;
  const std::vector<cos::Buffer> crls = items(doc, *store, "CRLs", budget);
  if (judge<revocation::CertificateList>(crls, "CRL", certificate, issuer, at, answer)) return answer;
  const std::vector<cos::Buffer> responses = items(doc, *store, "OCSPs", budget);
  judge<revocation::OcspResponse>(responses, "OCSP", certificate, issuer, at, answer);
  return answer;
}

// Expects a signature value that has already verified, and a record whose date, timestamp_time,
// certification and has_timestamp are filled in. Findings add up as messages, while the status
// stays with the first finding that set it, except that a disallowed change forces Invalid.
void finish_validation(const cos::Document& doc, const cos::SharedBuffer& data,
                       const std::vector<x509::Certificate>& trusted, SignatureInfo& record, DigestCache& cache,
                       std::uint64_t end, const x509::Certificate& signer,
                       const std::vector<x509::Certificate>& certificates, const std::optional<der::Time>& signing_time,
                       const std::optional<UnverifiedTimestamp>& unverified_timestamp, const der::Time& now) {
  if (signing_time)
    record.signing_time = signing_time;
  else if (record.date)
    record.signing_time = der::Time::from_pdf(*record.date);
  else
    record.signing_time.reset();
  std::vector<x509::Certificate> pool = certificates;
  pool.insert(pool.end(), trusted.begin(), trusted.end());

  // A signature with no time of its own is judged now: leaving the time out
  // must not spare a revoked or expired signer the checks.
  std::optional<der::Time> claimed = record.timestamp_time ? record.timestamp_time : record.signing_time;
  // A trusted timestamp outranks the claimed signing time. This one instant then governs the
  // chain, the revocation check and the validity test.
  const der::Time at = claimed.value_or(now);
  if (!claimed)
    record.messages.push_back(fmt::format(
        "The signature carries no signing time, so the signer's certificate was checked at the current time ({}).",
        now.display()));

  const x509::Chain chain = x509::build_chain_noted(signer, pool, at);
  // The chain holds pointers, some of them into the local pool, so the record takes copies that
  // outlast this call.
  record.chain.clear();
  for (const x509::Certificate* c : chain.certificates) record.chain.push_back(*c);
  record.certificate = signer;

  const bool is_trusted = holds_trusted(chain, trusted);
  if (chain.note && !is_trusted) record.messages.push_back(*chain.note);

  std::optional<SignatureStatus> status;
  // Position 0 is the signer and position 1 its issuer. In a chain of one the signer stands as its
  // own issuer, as with a self-signed certificate.
  const x509::Certificate& issuer = chain.certificates.size() >= 2 ? *chain.certificates[1] : signer;
  const RevocationAnswer revocation = check_dss_revocation(doc, at, signer, issuer);
  if (revocation.kind == RevocationAnswer::Kind::Revoked) {
    status = SignatureStatus::Invalid;
    record.messages.push_back(fmt::format("The signer's certificate has been revoked ({}, {}).",
                                          joined(revocation.sources), revocation.time.display()));
  } else if (revocation.kind == RevocationAnswer::Kind::NotRevoked) {
    record.messages.emplace_back(
        "The document's embedded revocation information shows that the signer's certificate has not been revoked.");
  }

  record.modification = changes_after(doc, data, cache, end, record.certified, record.docmdp_permission);
  note_changes(record, "signature");
  // note_changes wrote Invalid to the record, but the assignment to record.status further down
  // replaces it, so the local status must carry it too.
  if (record.modification.kind == Modification::Kind::Disallowed) status = SignatureStatus::Invalid;

  // Both ends count as valid: for a certificate valid from day 10 to day 20, day 20 passes and day
  // 21 gives Unknown, unless a status is already set.
  if (at < signer.not_before || at > signer.not_after) {
    record.messages.emplace_back("The signer's certificate was not valid at the time of signing.");
    if (!status) status = SignatureStatus::Unknown;
  }
  if (const auto problem = signer.signing_problem()) {
    record.messages.push_back(*problem);
    if (!status) status = SignatureStatus::Unknown;
  }
  // Both branches fill an empty status, so the dereference below has a value. A trusted signer
  // whose certificate had expired gets the identity line, yet the status stays Unknown.
  if (is_trusted) {
    record.messages.emplace_back("The signer's identity is valid.");
    if (!status) status = SignatureStatus::Valid;
  } else {
    record.messages.emplace_back(
        "The signer's identity is unknown because it has not been included in your list of trusted certificates and "
        "none of its parent certificates are trusted certificates.");
    if (!status) status = SignatureStatus::Unknown;
  }
  record.status = *status;

  // has_timestamp says that a token is present, timestamp_time that its authority was accepted, so
  // the first can hold without the second. These closing lines leave the status alone.
  record.messages.emplace_back(record.has_timestamp ? "The signature includes an embedded timestamp."
                                                    : "Signing time is from the clock on the signer's computer.");
  if (record.timestamp_time)
    record.messages.push_back(
        fmt::format("The embedded timestamp token is valid and its authority is trusted; trusted time is {}.",
                    record.timestamp_time->display()));
  else if (unverified_timestamp)
    record.messages.push_back(
        fmt::format("The signature carries an unverified timestamp ({}): {}, so the signing time claimed by the "
                    "signer is used instead.",
                    unverified_timestamp->time.display(), unverified_timestamp->why));
}

}  // namespace tavrel::sign::pdf
