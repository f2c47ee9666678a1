// The certificate of a new self-signed digital ID: version 3, issuer and
// subject the same name, marked for signing documents, signed with the ID's
// own key and read back as any certificate is.
#include <limits>

#include "oids.h"
#include "sign/private_key.h"
#include "sign/x509.h"

namespace tavrel::sign::x509 {

namespace {

bool leap(std::uint32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

Bytes extension(std::string_view oid, bool critical, const Bytes& value) {
  if (critical)
    return der::seq({der::oid(oid), der::tlv(der::kBoolean, Bytes{0xFF}), der::tlv(der::kOctetString, value)});
  return der::seq({der::oid(oid), der::tlv(der::kOctetString, value)});
}

}  // namespace

SignResult<Certificate> Certificate::self_signed(const Name& subject, const keys::PrivateKey& key,
                                                 const der::Time& start, std::uint32_t years, ByteView serial) {
  const keys::DigestAlg digest =
      key.public_key().get<keys::PublicKey::P384>() ? keys::DigestAlg::Sha384 : keys::DigestAlg::Sha256;
  const Bytes algorithm = key.signature_algorithm(digest);

  der::Time end = start;
  end.year = years > std::numeric_limits<std::uint32_t>::max() - start.year ? std::numeric_limits<std::uint32_t>::max()
                                                                            : start.year + years;
  // 29 February of a year that has none would be a date no reader takes.
  if (end.month == 2 && end.day == 29 && !leap(end.year)) end.day = 28;

  const Bytes spki = key.public_key().spki();
  const Bytes key_id = keys::DigestAlg(keys::DigestAlg::Sha1).digest({spki});
  // digitalSignature and nonRepudiation.
  const Bytes key_usage = {der::kBitString, 0x02, 0x06, 0xC0};
  const Bytes extensions = der::seq({
      extension(oids::kKeyUsage, true, key_usage),
      extension(oids::kSubjectKeyIdentifier, false, der::tlv(der::kOctetString, key_id)),
      extension(oids::kExtKeyUsage, false,
                der::seq({der::oid(oids::kEmailProtection), der::oid(oids::kAuthenticDocumentsTrust)})),
  });
  const Bytes tbs = der::seq({
      der::tlv(der::context_constructed(0), der::uint(Bytes{2})),
      der::uint(serial),
      algorithm,
      subject.der,
      der::seq({start.encode(), end.encode()}),
      subject.der,
      spki,
      der::tlv(der::context_constructed(3), extensions),
  });
  auto signature = key.sign(digest, tbs);
  if (!signature) return std::unexpected(std::move(signature.error()));
  return Certificate::parse(der::seq({tbs, algorithm, der::bit_string(*signature)}));
}

}  // namespace tavrel::sign::x509
