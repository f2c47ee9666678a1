// Reading CMS signed data from other programs: BER is accepted, what
// validation does not use is skipped unread, and every leniency becomes a
// note. The input is hostile: only the bounded element reader walks it.
#include <fmt/format.h>

#include <algorithm>

#include "oids.h"
#include "sign/cms.h"

namespace tavrel::sign::cms {

namespace {

Bytes bytes_of(ByteView view) { return Bytes(view.begin(), view.end()); }

// The first value of an attribute's SET, when the SET can be listed and
// holds one.
std::optional<der::Tlv> first_value(const std::vector<der::Tlv>& attribute) {
  // An attribute is a type followed by its SET, so fewer than two elements means there is no
  // value. An empty or unreadable SET gives the same nullopt, and callers treat all of these as an
  // attribute without a value.
  if (attribute.size() < 2) return std::nullopt;
  auto values = attribute[1].children();
  if (!values || values->empty()) return std::nullopt;
  return values->front();
}

// Calls `take` with the type and the elements of every attribute of a SET
// whose type reads; an attribute that cannot be listed ends the walk.
template <class Take>
std::expected<void, SignError> each_attribute(const der::Tlv& set, Take take) {
  auto attributes = set.children();
  if (!attributes) return std::unexpected(std::move(attributes.error()));
  // Failures have two weights here: an attribute whose elements cannot be listed fails the whole
  // walk, while one that is empty or whose type does not read as an OID is stepped over. A missing
  // value still reaches `take`, as nullopt.
  for (const der::Tlv& attribute : *attributes) {
    auto parts = attribute.children();
    if (!parts) return std::unexpected(std::move(parts.error()));
    if (parts->empty()) continue;
    if (const auto type = (*parts)[0].oid()) take(*type, first_value(*parts));
  }
  return {};
}

// The signed attributes that validation reads.
std::expected<void, SignError> read_signed_attributes(const der::Tlv& set, SignerInfo& signer) {
  // The first three branches clear their field before filling it, so when an attribute is repeated
  // the last one decides, even if it has no value. A messageDigest followed by a second one with
  // an empty SET ends as no digest, which verify_signature_noting() then refuses. The signing
  // certificate flag differs: presence alone sets it.
  return each_attribute(set, [&signer](std::string_view type, const std::optional<der::Tlv>& value) {
    if (type == oids::kContentTypeAttr) {
      signer.content_type.reset();
      if (value)
        if (auto oid = value->oid()) signer.content_type = std::move(*oid);
    } else if (type == oids::kMessageDigestAttr) {
      signer.message_digest.reset();
      if (value) signer.message_digest = bytes_of(value->value);
    } else if (type == oids::kSigningTimeAttr) {
      signer.signing_time.reset();
      if (value)
        if (auto time = value->time()) signer.signing_time = *time;
    } else if (type == oids::kSigningCertificateV2 || type == oids::kSigningCertificate) {
      signer.has_signing_certificate = true;
    }
  });
}

std::expected<void, SignError> read_unsigned_attributes(const der::Tlv& set, SignerInfo& signer) {
  return each_attribute(set, [&signer](std::string_view type, const std::optional<der::Tlv>& value) {
    if (type != oids::kTimeStampTokenAttr) return;
    signer.has_timestamp = true;
    // The token is a complete element, so its tag and length are kept with it, unlike
    // messageDigest, where the contents are enough. An attribute without a value leaves
    // has_timestamp true and the token empty: the flag does not promise a token.
    signer.timestamp_token = value ? std::optional<Bytes>(bytes_of(value->raw)) : std::nullopt;
  });
}

// Serial numbers compare with one leading zero byte dropped from a side of
// two bytes or more.
ByteView without_sign_byte(ByteView serial) {
  // {00, 8F} and {8F} come out equal, while {00} stays as it is, so a zero serial does not become
  // empty. At most one byte goes: {00, 00, 01} becomes {00, 01}.
  return serial.size() >= 2 && serial[0] == 0 ? serial.subspan(1) : serial;
}

// The OIDs of a digestAlgorithms SET; identifiers that do not read are
// left out, and so is everything of an element that is no SET.
std::vector<std::string> declared_digests(const der::Tlv& set) {
  // An empty result is no error at this point. It shows later, when verify_signature_noting()
  // finds no declared digest equal to the signer's and refuses the value.
  std::vector<std::string> out;
  if (set.tag != der::kSet) return out;
  auto identifiers = set.children();
  if (!identifiers) return out;
  for (const der::Tlv& identifier : *identifiers) {
    auto parts = identifier.children();
    if (!parts || parts->empty()) continue;
    if (auto oid = parts->front().oid()) out.push_back(std::move(*oid));
  }
  return out;
}

}  // namespace

// Elements are taken by position, and the size is checked before each new index because children()
// accepts any count. The version in e[0] is not examined. A Tlv is a view into the input, so the
// byte fields are copied into the SignerInfo.
SignResult<SignerInfo> parse_signer(const der::Tlv& signer_info) {
  auto elements = signer_info.children();
  if (!elements) return std::unexpected(std::move(elements.error()));
  const std::vector<der::Tlv>& e = *elements;
  SignerInfo signer;

  if (e.size() < 2) return der::bad("CMS: sid");
  if (e[1].tag == der::kSequence) {
    auto parts = e[1].children();
    if (!parts) return std::unexpected(std::move(parts.error()));
    if (parts->size() != 2) return der::bad("CMS: issuerAndSerialNumber");
    // The issuer keeps its tag and length because signer_certificate() compares it byte for byte
    // with a certificate's encoded name. The serial is stored as bare contents, the form
    // without_sign_byte() works on.
    signer.sid = IssuerAndSerial{bytes_of((*parts)[0].raw), bytes_of((*parts)[1].value)};
  } else {
    signer.sid = KeyIdentifier{bytes_of(e[1].value)};
  }

  if (e.size() < 3) return der::bad("CMS: digestAlgorithm");
  auto digest_parts = e[2].children();
  if (!digest_parts) return std::unexpected(std::move(digest_parts.error()));
  if (digest_parts->empty()) return der::bad("CMS: digestAlgorithm");
  auto digest_oid = digest_parts->front().oid();
  if (!digest_oid) return std::unexpected(std::move(digest_oid.error()));
  const auto digest = keys::DigestAlg::from_oid(*digest_oid);
  // An unknown digest is reported as not supported, while a structure that does not fit is
  // reported as malformed through der::bad().
  if (!digest) return std::unexpected(SignError::not_supported("digest " + *digest_oid));
  signer.digest = *digest;

  // A cursor is needed because the signed attributes are optional: with them the signature
  // algorithm is element 4 and the signature element 5, without them 3 and 4.
  std::size_t next = 3;
  if (e.size() <= next) return der::bad("CMS: signatureAlgorithm");
  if (e[next].tag == der::context_constructed(0)) {
    const der::Tlv& attrs = e[next];
    // The signature covers the attributes under a SET tag, not the [0] tag they carry in the
    // message. With a definite length, swapping the first byte is enough, and the signer's own
    // order and length bytes must stay untouched or the digest changes. With an indefinite length
    // (0x80) the header is rebuilt with a definite one, which also leaves out the end-of-contents
    // bytes.
    if (attrs.raw.size() >= 2 && attrs.raw[1] == 0x80) {
      signer.signed_attrs = der::tlv(der::kSet, attrs.value);
    } else {
      signer.signed_attrs = bytes_of(attrs.raw);
      signer.signed_attrs->front() = der::kSet;
    }
    if (auto read = read_signed_attributes(attrs, signer); !read) return std::unexpected(std::move(read.error()));
    ++next;
    if (e.size() <= next) return der::bad("CMS: signatureAlgorithm");
  }
  auto algorithm = keys::signature_algorithm(e[next]);
  if (!algorithm) return std::unexpected(std::move(algorithm.error()));
  signer.signature_algorithm = std::move(*algorithm);
  ++next;

  if (e.size() <= next) return der::bad("CMS: signature");
  // The signature goes through join() because BER allows this OCTET STRING to arrive in segments;
  // the verifier needs the octets in one piece.
  auto signature = e[next].join("signature", 0);
  if (!signature) return std::unexpected(std::move(signature.error()));
  signer.signature = bytes_of(signature->bytes());
  ++next;

  // Trailing elements with another tag are stepped over. If several [1] elements appear, all are
  // read into the same fields, so the last time-stamp attribute wins.
  for (; next < e.size(); ++next) {
    if (e[next].tag != der::context_constructed(1)) continue;
    if (auto read = read_unsigned_attributes(e[next], signer); !read) return std::unexpected(std::move(read.error()));
  }
  return signer;
}

SignResult<SignedData> SignedData::parse(ByteView bytes) {
  SignedData out;
  // The outer element is taken with read(), so bytes that follow it are ignored. The SignedData
  // and the eContent inside go through only(), which refuses trailing bytes.
  auto read = der::Tlv::read(bytes, true, 0);
  if (!read) return std::unexpected(std::move(read.error()));
  const der::Tlv& outer = read->first;
  if (outer.raw.size() >= 2 && outer.raw[1] == 0x80) out.notes.push_back(kNoteBer);
  auto info = outer.expect(der::kSequence, "ContentInfo");
  if (!info) return std::unexpected(std::move(info.error()));
  auto parts = info->children();
  if (!parts) return std::unexpected(std::move(parts.error()));
  if (parts->size() != 2) return der::bad("CMS: ContentInfo");
  auto type = (*parts)[0].oid();
  if (!type) return std::unexpected(std::move(type.error()));
  if (*type != oids::kSignedData) return der::bad("CMS: not SignedData");
  auto content = (*parts)[1].expect(der::context_constructed(0), "content");
  if (!content) return std::unexpected(std::move(content.error()));
  auto signed_data = der::Tlv::only(content->value, true);
  if (!signed_data) return std::unexpected(std::move(signed_data.error()));
  auto elements = signed_data->children();
  if (!elements) return std::unexpected(std::move(elements.error()));

  if (elements->size() < 3) return der::bad("CMS: encapContentInfo");
  out.digest_algorithms = declared_digests((*elements)[1]);
  auto encap = (*elements)[2].children();
  if (!encap) return std::unexpected(std::move(encap.error()));
  // A detached signature has just the content type here, and out.content then stays unset. Content
  // that is present is joined, and a note is added when its tag is not the plain OCTET STRING.
  if (encap->size() >= 2 && (*encap)[1].tag == der::context_constructed(0)) {
    auto econtent = der::Tlv::only((*encap)[1].value, true);
    if (!econtent) return std::unexpected(std::move(econtent.error()));
    if (econtent->tag != der::kOctetString) out.notes.push_back(kNoteSegmentedContent);
    auto joined = econtent->join("eContent", 0);
    if (!joined) return std::unexpected(std::move(joined.error()));
    out.content = bytes_of(joined->bytes());
  }

  std::optional<der::Tlv> signer_infos;
  // The walk starts behind the three fixed elements, so digestAlgorithms, also a SET, cannot be
  // mistaken for signerInfos. If more than one SET follows, the last is used; elements with other
  // tags are passed over.
  for (std::size_t i = 3; i < elements->size(); ++i) {
    const der::Tlv& element = (*elements)[i];
    if (element.tag == der::kSet) {
      signer_infos = element;
    } else if (element.tag == der::context_constructed(0)) {
      auto certificates = element.children();
      if (!certificates) return std::unexpected(std::move(certificates.error()));
      // One certificate that does not parse must not spoil the signature, so it is left out, as
      // are entries that are no SEQUENCE. A list that cannot be split into elements still fails
      // the parse.
      for (const der::Tlv& c : *certificates)
        if (c.tag == der::kSequence)
          if (auto certificate = x509::Certificate::parse(c.raw)) out.certificates.push_back(std::move(*certificate));
    }
  }
  if (!signer_infos) return der::bad("CMS: no signerInfos");
  if (signer_infos->value.empty()) return der::bad("CMS: no signer");
  // The first SignerInfo alone is read; any further ones in the SET are neither parsed nor
  // checked.
  auto first = der::Tlv::read(signer_infos->value, true, 0);
  if (!first) return std::unexpected(std::move(first.error()));
  auto signer = parse_signer(first->first);
  if (!signer) return std::unexpected(std::move(signer.error()));
  out.signer = std::move(*signer);
  return out;
}

// The result points into `certificates`, so it lasts only as long as this object and that vector
// stay unchanged. It is null when nothing matches, and the first match wins among duplicates.
const x509::Certificate* SignedData::signer_certificate() const {
  if (const auto* by_issuer = std::get_if<IssuerAndSerial>(&signer.sid)) {
    const ByteView wanted = without_sign_byte(by_issuer->serial);
    for (const x509::Certificate& c : certificates) {
      if (c.issuer.der != by_issuer->issuer) continue;
      const ByteView serial = without_sign_byte(c.serial);
      if (std::equal(serial.begin(), serial.end(), wanted.begin(), wanted.end())) return &c;
    }
    return nullptr;
  }
  const Bytes& id = std::get<KeyIdentifier>(signer.sid).id;
  for (const x509::Certificate& c : certificates)
    if (c.extensions.subject_key_id == id) return &c;
  return nullptr;
}

// There are three outcomes: true for a match, false when no candidate hash fits, and an error when
// the value cannot be judged or is refused. `notes` is appended to on success only. With signed
// attributes the signature covers those and `content_digest` is not consulted, so comparing
// messageDigest with the content is left to the caller.
SignResult<bool> SignedData::verify_signature_noting(const keys::PublicKey& public_key, ByteView content_digest,
                                                     keys::Notes& notes) const {
  // RFC 5652 (5.3) requires messageDigest among signed attributes: without
  // it the signature would cover no content at all.
  if (signer.signed_attrs && !signer.message_digest) return der::bad("CMS: signed attributes without messageDigest");
  // A verifier digests the content with the algorithms the SignedData
  // declares; a signer's digest outside them has nothing to be compared with
  // (the strict verifiers fail such a value on its content), so it does not
  // verify here either.
  const auto declared = [&](const std::string& oid) { return keys::DigestAlg::from_oid(oid) == signer.digest; };
  // An OID that from_oid() does not know yields no algorithm and so never equals the signer's
  // digest. An empty list also ends here, with "none" in the message.
  if (std::none_of(digest_algorithms.begin(), digest_algorithms.end(), declared)) {
    std::string names;
    for (const std::string& oid : digest_algorithms) {
      const auto known = keys::DigestAlg::from_oid(oid);
      names += (names.empty() ? "" : ", ") + (known ? std::string(known->name()) : oid);
    }
    return der::bad(fmt::format("CMS: the SignerInfo's digest algorithm {} is not among the SignedData's ({})",
                                signer.digest.name(), names.empty() ? "none" : names));
  }
  const keys::SignatureAlgorithm& algorithm = signer.signature_algorithm;
  // Ed25519 takes the message itself, not a digest of it. The signed attributes are at hand in
  // full, but of the content there is just a digest, hence the refusal without attributes.
  if (algorithm.scheme.get<keys::Scheme::Ed25519>()) {
    if (!signer.signed_attrs)
      return std::unexpected(SignError::not_supported("Ed25519 signature without signed attributes"));
    return public_key.verify_message(algorithm.scheme, *signer.signed_attrs, signer.signature);
  }

  // The hash named by the signature algorithm is tried first, then the SignerInfo's digest if it
  // differs. If the algorithm names SHA-256 and the SignerInfo SHA-512, the list is {SHA-256,
  // SHA-512}; an algorithm that names no hash leaves one candidate.
  std::vector<keys::DigestAlg> candidates = {algorithm.digest.value_or(signer.digest)};
  if (signer.digest != candidates.front()) candidates.push_back(signer.digest);
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const keys::DigestAlg candidate = candidates[i];
    const Bytes digest = signer.signed_attrs ? candidate.digest({*signer.signed_attrs})
                                             : Bytes(content_digest.begin(), content_digest.end());
    // Notes are collected per attempt so that a candidate that fails leaves none behind. An error
    // ends the search at once, while a plain false moves on to the next candidate.
    keys::Notes attempt;
    auto verified = public_key.verify_noting(algorithm.scheme, candidate, digest, signer.signature, attempt);
    if (!verified) return std::unexpected(std::move(verified.error()));
    if (!*verified) continue;
    notes.insert(notes.end(), attempt.begin(), attempt.end());
    // Both the content's digest and the hash that verified are looked at, since either may be an
    // old one. The search in `notes` keeps the same note from appearing twice, as when both are
    // SHA-1.
    for (const keys::DigestAlg used : {signer.digest, candidate}) {
      const std::string_view note = used == keys::DigestAlg::Sha1        ? kNoteSha1
                                    : used == keys::DigestAlg::Ripemd160 ? kNoteRipemd160
                                                                         : std::string_view();
      if (!note.empty() && std::find(notes.begin(), notes.end(), note) == notes.end()) notes.push_back(note);
    }
    // Index 1 means that the hash named by the signature algorithm failed and the SignerInfo's
    // digest verified instead.
    if (i != 0) notes.push_back(kNoteDifferentHashes);
    return true;
  }
  return false;
}

SignResult<bool> SignedData::verify_signature(const keys::PublicKey& public_key, ByteView content_digest) const {
  keys::Notes ignored;
  return verify_signature_noting(public_key, content_digest, ignored);
}

}  // namespace tavrel::sign::cms
