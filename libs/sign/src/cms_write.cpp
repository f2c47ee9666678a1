// Writing the detached CMS value of a signature, and adding a time-stamp
// token to one we wrote. Every element is definite-length DER.
#include <algorithm>

#include "oids.h"
#include "sign/cms.h"

namespace tavrel::sign::cms {

namespace {

// Joins encoded elements without a header of their own; build() needs this because the
// certificates sit directly under the [0] tag.
Bytes concat(std::span<const Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes bytes_of(ByteView view) { return Bytes(view.begin(), view.end()); }

// The ContentInfo's SignedData: its elements, read in strict DER.
SignResult<std::vector<der::Tlv>> signed_data_elements(ByteView cms) {
  // With BER off, an indefinite length is refused at every level, since children() passes the
  // setting on. The returned elements are views into `cms`, which must outlive them.
  auto read = der::Tlv::read(cms, false, 0);
  if (!read) return std::unexpected(std::move(read.error()));
  auto info = read->first.expect(der::kSequence, "ContentInfo");
  if (!info) return std::unexpected(std::move(info.error()));
  auto parts = info->children();
  if (!parts) return std::unexpected(std::move(parts.error()));
  if (parts->size() != 2) return der::bad("CMS: ContentInfo");
  if (auto type = (*parts)[0].oid(); !type || *type != oids::kSignedData) return der::bad("CMS: not SignedData");
  auto content = (*parts)[1].expect(der::context_constructed(0), "content");
  if (!content) return std::unexpected(std::move(content.error()));
  auto signed_data = der::Tlv::only(content->value, false);
  if (!signed_data) return std::unexpected(std::move(signed_data.error()));
  return signed_data->children();
}

}  // namespace

// `value` must already be a complete encoded element, because it becomes the single member of the
// SET as it stands.
Bytes attribute(std::string_view type, ByteView value) { return der::seq({der::oid(type), der::set_of({value})}); }

// `message_digest` must be the content's digest made with `digest`; neither its length nor its
// origin is checked here. The key is likewise not compared with the certificate.
SignResult<Bytes> build(const keys::PrivateKey& key, const x509::Certificate& certificate,
                        std::span<const x509::Certificate> chain, keys::DigestAlg digest, ByteView message_digest) {
  // This hash stays SHA-256 whatever `digest` is, because the identifier below leaves out its
  // algorithm field and so relies on the default.
  const Bytes cert_hash = keys::DigestAlg(keys::DigestAlg::Sha256).digest({certificate.der});
  const Bytes serial = der::uint(certificate.serial);
  // ESSCertIDv2 without hashAlgorithm (SHA-256 is the default) and with the
  // issuer as a directoryName.
  const Bytes issuer_serial =
      der::seq({der::seq({der::tlv(der::context_constructed(4), certificate.issuer.der)}), serial});
  const Bytes cert_id = der::seq({der::tlv(der::kOctetString, cert_hash), issuer_serial});
  // The inner sequence is the list of certificate identifiers, here with one entry, and the outer
  // one is the attribute value that holds the list.
  const Bytes signing_certificate = der::seq({der::seq({cert_id})});

  const Bytes attributes[] = {
      attribute(oids::kContentTypeAttr, der::oid(oids::kData)),
      attribute(oids::kMessageDigestAttr, der::tlv(der::kOctetString, message_digest)),
      attribute(oids::kSigningCertificateV2, signing_certificate),
  };
  // The signature is made over the SET form, while the message carries the same bytes under a [0]
  // tag. Only the first byte of the copy changes, and it must change after signing; parse_signer()
  // swaps it back before verification.
  const Bytes signed_set = der::set_of(attributes);
  auto signature = key.sign(digest, signed_set);
  if (!signature) return std::unexpected(std::move(signature.error()));
  Bytes signed_attrs = signed_set;
  signed_attrs[0] = der::context_constructed(0);

  const Bytes digest_id = der::algorithm(digest.oid(), std::nullopt);
  // The same `digest_id` goes into the SignerInfo and into digestAlgorithms below, so the check in
  // verify_signature_noting() that the signer's digest is declared holds for values built here.
  const Bytes signer_info =
      der::seq({der::uint(Bytes{1}), der::seq({certificate.issuer.der, serial}), digest_id, signed_attrs,
                key.signature_algorithm(digest), der::tlv(der::kOctetString, *signature)});

  // The signing certificate comes first and is skipped if `chain` contains it again. Repeats among
  // the other certificates are not removed.
  std::vector<Bytes> certificates = {certificate.der};
  for (const x509::Certificate& c : chain)
    if (c.der != certificate.der) certificates.push_back(c.der);

  // The third element names the content type and holds no content, which is what makes the
  // signature detached.
  const Bytes signed_data =
      der::seq({der::uint(Bytes{1}), der::set_of({digest_id}), der::seq({der::oid(oids::kData)}),
                der::tlv(der::context_constructed(0), concat(certificates)), der::set_of({signer_info})});
  return der::seq({der::oid(oids::kSignedData), der::tlv(der::context_constructed(0), signed_data)});
}

// Adding the token changes the length of every enclosing element, so the wrappers are encoded anew
// from the inside out. The signer's existing elements are copied byte for byte, which keeps the
// signed attributes and the signature valid. `token` must be a complete encoded element.
SignResult<Bytes> attach_timestamp_token(ByteView cms, ByteView token) {
  auto elements = signed_data_elements(cms);
  if (!elements) return std::unexpected(std::move(elements.error()));
  // digestAlgorithms is a SET too: signerInfos is the last one.
  const auto infos =
      std::find_if(elements->rbegin(), elements->rend(), [](const der::Tlv& t) { return t.tag == der::kSet; });
  if (infos == elements->rend()) return der::bad("CMS: no signerInfos");
  if (infos->value.empty()) return der::bad("CMS: no signer");
  auto first = der::Tlv::read(infos->value, false, 0);
  if (!first) return std::unexpected(std::move(first.error()));
  auto signer_elements = first->first.children();
  if (!signer_elements) return std::unexpected(std::move(signer_elements.error()));
  // build() writes six elements: version, signer identifier, digest algorithm, signed attributes,
  // signature algorithm and signature. Fewer cannot be one of its values.
  if (signer_elements->size() < 6) return der::bad("CMS: malformed signerInfo");
  // Only our own values come here; a second token would need its place
  // among attributes already written.
  if (std::any_of(signer_elements->begin(), signer_elements->end(),
                  [](const der::Tlv& t) { return t.tag == der::context_constructed(1); }))
    return der::bad("CMS: signer already has unsigned attributes");

  std::vector<Bytes> signer;
  for (const der::Tlv& t : *signer_elements) signer.push_back(bytes_of(t.raw));
  signer.push_back(
      der::tlv(der::context_constructed(1), der::seq({der::oid(oids::kTimeStampTokenAttr), der::set_of({token})})));
  // The new SET holds just the signer that was read, matching the single one build() writes.
  const Bytes new_infos = der::set_of({der::seq(signer)});

  std::vector<Bytes> signed_data;
  // The element to replace is found by address, because its tag would also match digestAlgorithms.
  // Dereferencing the reverse iterator gives the element itself, so the two addresses are
  // comparable.
  for (auto it = elements->begin(); it != elements->end(); ++it)
    signed_data.push_back(&*it == &*infos ? new_infos : bytes_of(it->raw));
  return der::seq({der::oid(oids::kSignedData), der::tlv(der::context_constructed(0), der::seq(signed_data))});
}

}  // namespace tavrel::sign::cms
