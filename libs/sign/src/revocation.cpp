// OCSP responses and CRLs: strict DER readers that keep only what the checks
// use, and checks that never fail. Inputs are refused above 2 MiB before a
// byte is read; every element read stays inside the input.
#include "sign/revocation.h"

#include <fmt/format.h>

#include <algorithm>

namespace tavrel::sign::revocation {

namespace {

// id-pkix-ocsp-basic, the one response type that OcspResponse::parse accepts.
constexpr std::string_view kOcspBasic = "1.3.6.1.5.5.7.48.1.1";
// id-kp-OCSPSigning, the key usage a responder needs when it signs in place of the issuer.
constexpr std::string_view kOcspSigning = "1.3.6.1.5.5.7.3.9";

Bytes copy(ByteView v) { return Bytes(v.begin(), v.end()); }

// The four-iterator form compares lengths as well, so a serial is not equal to a longer one that
// starts with it.
bool equal(ByteView a, ByteView b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

// The one outermost element of an item: bytes after it are the reader's
// own error, not a revocation detail.
SignResult<der::Tlv> outermost(ByteView bytes) {
  auto read = der::Tlv::read(bytes, false, 0);
  if (!read) return std::unexpected(std::move(read.error()));
  if (!read->second.empty()) return der::bad("trailing bytes after DER element");
  return read->first;
}

// The first element of a value (bytes after it are not looked at).
SignResult<der::Tlv> first_of(ByteView value) {
  auto read = der::Tlv::read(value, false, 0);
  if (!read) return std::unexpected(std::move(read.error()));
  return read->first;
}

// Both ends belong to the window: a time equal to this_update or next_update is inside. Without
// next_update there is no upper end.
bool outside(const der::Time& time, const der::Time& this_update, const std::optional<der::Time>& next_update) {
  return time < this_update || (next_update && time > *next_update);
}

// Reads certID, certStatus, thisUpdate and an optional nextUpdate by position, so the number of
// children is checked before each index is used. Extensions after them are not read.
SignResult<SingleResponse> single_response(const der::Tlv& element) {
  auto c = element.children();
  if (!c) return std::unexpected(std::move(c.error()));
  if (c->empty()) return bad("SingleResponse");
  SingleResponse out;
  auto id = (*c)[0].children();
  if (!id) return std::unexpected(std::move(id.error()));
  // The four parts are the hash algorithm, the hash of the issuer's name, the hash of the issuer's
  // key, and the serial.
  if (id->size() != 4) return bad("CertID");
  auto hash_alg = (*id)[0].children();
  if (!hash_alg) return std::unexpected(std::move(hash_alg.error()));
  if (hash_alg->empty()) return bad("CertID");
  auto oid = hash_alg->front().oid();
  if (!oid) return std::unexpected(std::move(oid.error()));
  const auto hash = keys::DigestAlg::from_oid(*oid);
  // check could not recompute hashes of an unknown algorithm. The error travels up through
  // response_data, so one such entry refuses the whole response, even if another entry would have
  // matched.
  if (!hash) return bad("unsupported CertID hash");
  // The serial is stored in normalised form because check compares it byte by byte with a serial
  // treated the same way.
  out.cert_id = CertId{*hash, copy((*id)[1].value), copy((*id)[2].value), copy(normalised_serial((*id)[3].value))};

  if (c->size() < 2) return bad("certStatus");
  const der::Tlv& status = (*c)[1];
  // The tags are implicit: good and unknown replace a NULL and stay primitive, while revoked
  // replaces a SEQUENCE and is therefore constructed.
  if (status.tag == der::context(0)) {
    out.status.value = CertStatus::Good{};
  } else if (status.tag == der::context(2)) {
    out.status.value = CertStatus::Unknown{};
  } else if (status.tag == der::context_constructed(1)) {
    // With the sequence's own tag replaced, the value starts directly with the revocation time. An
    // optional reason may follow it, which is why this uses first_of and not Tlv::only.
    auto at = first_of(status.value);
    if (!at) return std::unexpected(std::move(at.error()));
    auto time = at->time();
    if (!time) return std::unexpected(std::move(time.error()));
    out.status.value = CertStatus::Revoked{*time};
  } else {
    return bad("certStatus");
  }

  if (c->size() < 3) return bad("SingleResponse");
  auto this_update = (*c)[2].time();
  if (!this_update) return std::unexpected(std::move(this_update.error()));
  out.this_update = *this_update;
  // nextUpdate has an explicit tag, so a complete time element sits inside it. If the fourth child
  // is something else, such as extensions, next_update stays empty and the entry has no upper time
  // limit.
  if (c->size() > 3 && (*c)[3].tag == der::context_constructed(0)) {
    auto inner = der::Tlv::only((*c)[3].value, false);
    if (!inner) return std::unexpected(std::move(inner.error()));
    auto next = inner->time();
    if (!next) return std::unexpected(std::move(next.error()));
    out.next_update = *next;
  }
  return out;
}

// The response data (tbsResponseData's children) into `out`.
std::expected<void, SignError> response_data(const der::Tlv& tbs, OcspResponse& out) {
  auto c = tbs.children();
  if (!c) return std::unexpected(std::move(c.error()));
  // Index of the responder ID: 0, or 1 when an explicit version [0] comes first. The production
  // time and the list of responses are then found at `at + 1` and `at + 2`.
  std::size_t at = 0;
  if (c->empty()) return bad("ResponseData");
  if ((*c)[0].tag == der::context_constructed(0)) {
    at = 1;
    if (c->size() < 2) return bad("ResponseData");
  }
  const der::Tlv& responder = (*c)[at];
  if (responder.tag == der::context_constructed(1)) {
    // Behind the explicit tag lies the name's complete DER, so response_signer can compare it
    // directly with a certificate's subject.
    out.responder.value = ResponderId::ByName{copy(responder.value)};
  } else if (responder.tag == der::context_constructed(2)) {
    auto inner = der::Tlv::only(responder.value, false);
    if (!inner) return std::unexpected(std::move(inner.error()));
    // Here only the content of the octet string is kept, since it is compared with a bare hash.
    auto key = inner->expect(der::kOctetString, "byKey responderID");
    if (!key) return std::unexpected(std::move(key.error()));
    out.responder.value = ResponderId::ByKey{copy(key->value)};
  } else {
    return bad("responderID");
  }
  if (c->size() <= at + 1) return bad("ResponseData");
  // The production time must read as a time but is not stored: check judges by the update times of
  // the matching entry.
  if (auto produced = (*c)[at + 1].time(); !produced) return std::unexpected(std::move(produced.error()));
  if (c->size() <= at + 2) return bad("ResponseData");
  auto responses = (*c)[at + 2].children();
  if (!responses) return std::unexpected(std::move(responses.error()));
  out.responses.reserve(responses->size());
  for (const der::Tlv& r : *responses) {
    auto single = single_response(r);
    if (!single) return std::unexpected(std::move(single.error()));
    out.responses.push_back(std::move(*single));
  }
  return {};
}

// The responder certificates: the first of every certs field that reads.
std::expected<void, SignError> responder_certificate(const der::Tlv& certs, OcspResponse& out) {
  // The field's tag is explicit, so its value is one sequence holding the certificates.
  auto list = der::Tlv::only(certs.value, false);
  if (!list) return std::unexpected(std::move(list.error()));
  auto elements = list->children();
  if (!elements) return std::unexpected(std::move(elements.error()));
  for (const der::Tlv& e : *elements) {
    // parse may call this for more than one field; a certificate found earlier is kept and the
    // rest is not looked at.
    if (out.certificate) return {};
    if (e.tag != der::kSequence) continue;
    // A certificate that does not parse is passed over and the next one is tried, whereas a list
    // that does not read as DER fails the response.
    if (auto cert = x509::Certificate::parse(e.raw)) out.certificate = std::move(*cert);
  }
  return {};
}

// A byKey responder ID is a SHA-1 hash by definition, whatever hash the CertIDs use.
Bytes sha1(ByteView bytes) { return keys::DigestAlg(keys::DigestAlg::Sha1).digest({bytes}); }

// The certificate whose key must have signed the response, if any may.
const x509::Certificate* response_signer(const OcspResponse& response, const x509::Certificate& issuer) {
  // The result points into `response` or at `issuer`, so both must outlive it. Null means that no
  // acceptable certificate matches the responder ID.
  const x509::Certificate* responder = nullptr;
  const std::optional<x509::Certificate>& own = response.certificate;
  if (const auto* by_key = std::get_if<ResponderId::ByKey>(&response.responder.value)) {
    // The issuer is tried first, so an enclosed certificate with the issuer's own key does not
    // have to pass the delegation tests below.
    if (sha1(issuer.public_key.key_bits()) == by_key->hash)
      responder = &issuer;
    else if (own && sha1(own->public_key.key_bits()) == by_key->hash)
      responder = &*own;
  } else {
    const auto& by_name = std::get<ResponderId::ByName>(response.responder.value);
    if (by_name.name == issuer.subject.der)
      responder = &issuer;
    else if (own && own->subject.der == by_name.name)
      responder = &*own;
  }
  // The issuer may sign for itself without any special key usage; a missing match leaves here too.
  if (!responder || responder == &issuer) return responder;
  // A certificate under the issuer's own name stands for the issuer: only
  // the issuer's key counts for it.
  if (responder->subject.der == issuer.subject.der) return &issuer;
  // A delegated responder must name the issuer as its own issuer, carry a signature that verifies
  // under the issuer's key, and list OCSP signing. A certificate without the extended key usage
  // extension is refused: absence does not mean that all uses are allowed.
  const auto& purposes = responder->extensions.extended_key_usage;
  const bool delegated = responder->issuer.der == issuer.subject.der && responder->signed_by(issuer) && purposes &&
                         std::find(purposes->begin(), purposes->end(), kOcspSigning) != purposes->end();
  return delegated ? responder : nullptr;
}

}  // namespace

// Adds the prefix to errors made in this namespace; those passed up from the DER reader come
// without it.
std::unexpected<SignError> bad(std::string_view detail) { return der::bad(fmt::format("revocation: {}", detail)); }

// Returns a view into the argument, so the argument's bytes must outlive it. The last byte always
// stays: 00 12 34 becomes 12 34, and 00 00 becomes 00, not an empty serial.
ByteView normalised_serial(ByteView serial) {
  // BER lets a writer put any number of zero bytes before a positive number.
  while (serial.size() > 1 && serial[0] == 0) serial = serial.subspan(1);
  return serial;
}

// `algorithm` is the complete DER of the AlgorithmIdentifier, as both parsers store it, and
// `signed_bytes` is the message itself, which is hashed here.
bool verify_signature(ByteView signed_bytes, ByteView algorithm, ByteView signature,
                      const x509::Certificate& certificate) {
  auto element = der::Tlv::only(algorithm, false);
  if (!element) return false;
  auto alg = keys::signature_algorithm(*element);
  // The key is handed a digest, not the message, so an algorithm that names no digest cannot be
  // checked here and counts as not verified.
  if (!alg || !alg->digest) return false;
  const Bytes digest = alg->digest->digest({signed_bytes});
  keys::Notes notes;
  auto verified = certificate.public_key.verify_noting(alg->scheme, *alg->digest, digest, signature, notes);
  // A check that could not be carried out and a signature that does not match both give false;
  // callers cannot tell them apart.
  return verified && *verified;
}

// Peels the layers from the outside in: status, the [0] wrapper, responseBytes, and the
// BasicOCSPResponse stored as DER within an octet string. The signature is only copied; check
// verifies it, because that needs the issuer's certificate.
SignResult<OcspResponse> OcspResponse::parse(ByteView bytes) {
  if (bytes.empty() || bytes.size() > kMaxItemSize) return bad("OCSP response is empty or exceeds the 2 MiB limit");
  auto top = outermost(bytes);
  if (!top) return std::unexpected(std::move(top.error()));
  if (auto ok = top->expect(der::kSequence, "OCSPResponse"); !ok) return std::unexpected(std::move(ok.error()));
  auto c = top->children();
  if (!c) return std::unexpected(std::move(c.error()));
  if (c->empty()) return bad("missing responseStatus");
  const der::Tlv& status = (*c)[0];
  // 0x0A is the tag of ENUMERATED. A first byte of 0x80 or more would make the number negative.
  if (status.tag != 0x0A || status.value.empty() || status.value.size() > 9 || status.value[0] >= 0x80)
    return bad("responseStatus");
  std::uint64_t n = 0;
  for (const std::uint8_t b : status.value) n = n << 8 | b;
  // Only status 0 comes with an answer. A content byte of 03, for instance, gives n = 3 (try
  // later) and ends here with that number in the message.
  if (n != 0) return bad(fmt::format("responder reported an error (status {})", n));
  if (c->size() < 2) return bad("successful response has no responseBytes");
  auto wrapper = (*c)[1].expect(der::context_constructed(0), "responseBytes");
  if (!wrapper) return std::unexpected(std::move(wrapper.error()));
  auto response_bytes = der::Tlv::only(wrapper->value, false);
  if (!response_bytes) return std::unexpected(std::move(response_bytes.error()));
  auto parts = response_bytes->children();
  if (!parts) return std::unexpected(std::move(parts.error()));
  if (parts->size() != 2) return bad("responseBytes");
  auto type = (*parts)[0].oid();
  if (!type) return std::unexpected(std::move(type.error()));
  if (*type != kOcspBasic) return bad("unsupported response type");
  auto basic = der::Tlv::only((*parts)[1].value, false);
  if (!basic) return std::unexpected(std::move(basic.error()));
  if (auto ok = basic->expect(der::kSequence, "BasicOCSPResponse"); !ok) return std::unexpected(std::move(ok.error()));
  auto b = basic->children();
  if (!b) return std::unexpected(std::move(b.error()));
  // The response data, the algorithm and the signature are required; certificates may follow from
  // index 3.
  if (b->size() < 3) return bad("BasicOCSPResponse");

  // `raw` includes tag and length, and the signature covers exactly those bytes of the response
  // data, so `value` would not verify. The empty ByKey only fills the place until response_data
  // sets the real responder.
  OcspResponse out{ResponderId{ResponderId::ByKey{}}, std::nullopt, copy((*b)[0].raw), copy((*b)[1].raw), {}, {}};
  auto signature = (*b)[2].expect(der::kBitString, "signature");
  if (!signature) return std::unexpected(std::move(signature.error()));
  auto bits = signature->bits();
  if (!bits) return std::unexpected(std::move(bits.error()));
  out.signature = copy(*bits);
  for (std::size_t i = 3; i < b->size(); ++i)
    if ((*b)[i].tag == der::context_constructed(0))
      if (auto read = responder_certificate((*b)[i], out); !read) return std::unexpected(std::move(read.error()));
  if (auto data = response_data((*b)[0], out); !data) return std::unexpected(std::move(data.error()));
  return out;
}

// A default CertStatus is returned wherever the response cannot decide: no accepted signer, a
// signature that does not verify, no matching entry, or a time outside the entry's window.
CertStatus OcspResponse::check(const OcspResponse& response, const x509::Certificate& certificate,
                               const x509::Certificate& issuer, const der::Time& time) {
  const x509::Certificate* signer = response_signer(response, issuer);
  // This comes before the loop so that no entry is used from a response whose signature has not
  // been verified.
  if (!signer || !verify_signature(response.tbs, response.signature_algorithm, response.signature, *signer)) return {};
  const ByteView serial = normalised_serial(certificate.serial);
  const Bytes key_bits = issuer.public_key.key_bits();
  for (const SingleResponse& r : response.responses) {
    // An entry matches only if serial, issuer name and issuer key all agree. The serial goes first
    // because it costs no hashing.
    if (!equal(r.cert_id.serial, serial)) continue;
    // Each entry names its own hash algorithm, so both hashes are computed per entry. The name
    // comes from the certificate and the key from `issuer`, which ties the two together.
    if (r.cert_id.hash.digest({certificate.issuer.der}) != r.cert_id.issuer_name_hash) continue;
    if (r.cert_id.hash.digest({key_bits}) != r.cert_id.issuer_key_hash) continue;
    // The first matching entry decides. If it is out of its window, later entries for the same
    // certificate are not tried.
    if (outside(time, r.this_update, r.next_update)) return {};
    return r.status;
  }
  return {};
}

SignResult<CertificateList> CertificateList::parse(ByteView bytes) {
  if (bytes.empty() || bytes.size() > kMaxItemSize) return bad("CRL is empty or exceeds the 2 MiB limit");
  auto top = outermost(bytes);
  if (!top) return std::unexpected(std::move(top.error()));
  if (auto ok = top->expect(der::kSequence, "CertificateList"); !ok) return std::unexpected(std::move(ok.error()));
  auto c = top->children();
  if (!c) return std::unexpected(std::move(c.error()));
  if (c->size() != 3) return bad("CertificateList");
  auto t = (*c)[0].children();
  if (!t) return std::unexpected(std::move(t.error()));
  if (t->empty()) return bad("tbsCertList");
  // The version is optional: with an INTEGER in front the order is version, algorithm, issuer, so
  // the issuer is at 2; otherwise it is at 1.
  const std::size_t issuer = (*t)[0].tag == der::kInteger ? 2 : 1;
  if (t->size() <= issuer + 1) return bad("tbsCertList");
  CertificateList out;
  // Kept with tag and length, the form in which check compares it with the names of the
  // certificates.
  out.issuer = copy((*t)[issuer].raw);
  auto this_update = (*t)[issuer + 1].time();
  if (!this_update) return std::unexpected(std::move(this_update.error()));
  out.this_update = *this_update;
  std::size_t candidate = issuer + 2;
  // nextUpdate is optional and known only by its time tag. If it is missing, `candidate` stays put
  // and the same element is tested as the list of revoked certificates.
  if (candidate < t->size() && ((*t)[candidate].tag == der::kUtcTime || (*t)[candidate].tag == der::kGeneralizedTime)) {
    auto next = (*t)[candidate].time();
    if (!next) return std::unexpected(std::move(next.error()));
    out.next_update = *next;
    ++candidate;
  }
  // A CRL that revokes nothing may leave the list out. What stands here then, such as the tagged
  // extensions, is not a SEQUENCE, and `revoked` stays empty.
  if (candidate < t->size() && (*t)[candidate].tag == der::kSequence) {
    ByteView rest = (*t)[candidate].value;
    while (!rest.empty()) {
      auto entry = der::Tlv::read(rest, false, 0);
      if (!entry) return std::unexpected(std::move(entry.error()));
      // Moves on before the fields are read, since everything below works on this entry alone.
      rest = entry->second;
      // The two fields an entry is judged by, read without a list of all.
      ByteView fields = entry->first.value;
      if (fields.empty()) return bad("revoked entry");
      auto serial = der::Tlv::read(fields, false, 0);
      if (!serial) return std::unexpected(std::move(serial.error()));
      // Nothing after the serial means that the revocation date is missing.
      if (serial->second.empty()) return bad("revoked entry");
      auto date = der::Tlv::read(serial->second, false, 0);
      if (!date) return std::unexpected(std::move(date.error()));
      auto time = date->first.time();
      if (!time) return std::unexpected(std::move(time.error()));
      // Entry extensions are not used, but must read as elements.
      for (ByteView more = date->second; !more.empty();) {
        auto extension = der::Tlv::read(more, false, 0);
        if (!extension) return std::unexpected(std::move(extension.error()));
        more = extension->second;
      }
      out.revoked.push_back(Entry{copy(normalised_serial(serial->first.value)), *time});
    }
  }
  // The signed bytes again include their own tag and length.
  out.tbs = copy((*c)[0].raw);
  out.signature_algorithm = copy((*c)[1].raw);
  auto bits = (*c)[2].bits();
  if (!bits) return std::unexpected(std::move(bits.error()));
  out.signature = copy(*bits);
  return out;
}

CertStatus CertificateList::check(const CertificateList& list, const x509::Certificate& certificate,
                                  const x509::Certificate& issuer, const der::Time& time) {
  // All three names must be the same, so the list speaks for this certificate only if its direct
  // issuer published it. There is no delegation as with OCSP: the signature must verify under the
  // issuer's own key.
  if (list.issuer != issuer.subject.der || list.issuer != certificate.issuer.der) return {};
  if (!verify_signature(list.tbs, list.signature_algorithm, list.signature, issuer)) return {};
  // Outside its window a list says nothing, not even about serials it contains.
  if (outside(time, list.this_update, list.next_update)) return {};
  const ByteView serial = normalised_serial(certificate.serial);
  // The entry's date is returned without being compared with `time`, so a revocation later than
  // `time` is reported as well.
  for (const Entry& entry : list.revoked)
    if (equal(entry.serial, serial)) return {CertStatus::Revoked{entry.time}};
  // Reached only with a verified list that covers `time` and does not contain the serial.
  return {CertStatus::Good{}};
}

}  // namespace tavrel::sign::revocation
