// Writing a digital ID as a PKCS #12 file that other programs open: the
// certificates in an encrypted SafeContents, the key in a shrouded key bag,
// both with PBES2 (PBKDF2 with HMAC-SHA-256 and AES-256-CBC), and an
// HMAC-SHA-256 MAC over the whole. Salts and IVs are new for every file.
#include "oids.h"
#include "pkcs12_parts.h"

namespace tavrel::sign::pkcs12 {

namespace {

using keys::DigestAlg;

constexpr std::uint32_t kIterations = 2048;
// Made when a file is written, not at every start.
const Bytes& iteration_count() {
  static const Bytes count = der::uint(Bytes{kIterations >> 8, kIterations & 0xFF});
  return count;
}

// The name as a BMPString's contents: UTF-16 big-endian, no terminator.
Bytes bmp_string(std::string_view name) {
  const keys::SecretBytes form = bmp(name);
  return Bytes(form.begin(), form.end() - 2);
}

struct Sealed {
  Bytes algorithm;
  Bytes ciphertext;
};

// PBES2 encryption of the plaintext with a fresh salt and IV (drawn in this
// order).
SignResult<Sealed> seal(ByteView plaintext, std::string_view password) {
  const auto salt = random();
  if (!salt) return std::unexpected(salt.error());
  const auto iv = random();
  if (!iv) return std::unexpected(iv.error());
  const keys::SecretBytes key =
      pbkdf2(DigestAlg::Sha256, ByteView(reinterpret_cast<const std::uint8_t*>(password.data()), password.size()),
             *salt, kIterations, 32);
  auto ciphertext = Cipher(Cipher::Aes256Cbc).encrypt(key, *iv, plaintext);
  if (!ciphertext) return std::unexpected(std::move(ciphertext.error()));
  const Bytes kdf = der::seq({der::oid(oids::kPbkdf2), der::seq({der::tlv(der::kOctetString, *salt), iteration_count(),
                                                                 der::algorithm(oids::kHmacWithSha256, der::null())})});
  const Bytes scheme = der::seq({der::oid(oids::kAes256Cbc), der::tlv(der::kOctetString, *iv)});
  return Sealed{der::algorithm(oids::kPbes2, der::seq({kdf, scheme})), std::move(*ciphertext)};
}

// A ContentInfo of type data holding the bytes.
Bytes data_content(ByteView bytes) {
  return der::seq({der::oid(oids::kData), der::tlv(der::context_constructed(0), der::tlv(der::kOctetString, bytes))});
}

}  // namespace

SignResult<Bytes> write(const DigitalId& id, std::string_view password) {
  if (id.key.pkcs8().empty())
    return std::unexpected(SignError::not_supported("exporting a key held outside the process"));

  // Both the signer's certificate bag and the key bag carry the attributes.
  const Bytes key_id = DigestAlg(DigestAlg::Sha1).digest({id.certificate.der});
  std::vector<Bytes> attributes = {
      der::seq({der::oid(oids::kLocalKeyId), der::set_of({der::tlv(der::kOctetString, key_id)})})};
  if (id.name)
    attributes.push_back(
        der::seq({der::oid(oids::kFriendlyName), der::set_of({der::tlv(der::kBmpString, bmp_string(*id.name))})}));
  const Bytes attribute_set = der::set_of(attributes);

  const auto cert_bag = [](const x509::Certificate& cert) {
    return der::tlv(der::context_constructed(0),
                    der::seq({der::oid(oids::kX509Certificate),
                              der::tlv(der::context_constructed(0), der::tlv(der::kOctetString, cert.der))}));
  };
  std::vector<Bytes> cert_bags = {der::seq({der::oid(oids::kCertBag), cert_bag(id.certificate), attribute_set})};
  for (const x509::Certificate& cert : id.chain)
    cert_bags.push_back(der::seq({der::oid(oids::kCertBag), cert_bag(cert)}));

  auto certs = seal(der::seq(cert_bags), password);
  if (!certs) return std::unexpected(std::move(certs.error()));
  const Bytes encrypted_content_info =
      der::seq({der::oid(oids::kData), certs->algorithm, der::tlv(der::context(0), certs->ciphertext)});
  const Bytes cert_content =
      der::seq({der::oid(oids::kEncryptedData),
                der::tlv(der::context_constructed(0), der::seq({der::uint(Bytes{0}), encrypted_content_info}))});

  auto key = seal(id.key.pkcs8(), password);
  if (!key) return std::unexpected(std::move(key.error()));
  const Bytes key_bag = der::seq(
      {der::oid(oids::kShroudedKeyBag),
       der::tlv(der::context_constructed(0), der::seq({key->algorithm, der::tlv(der::kOctetString, key->ciphertext)})),
       attribute_set});
  const Bytes auth_safe = der::seq({cert_content, data_content(der::seq({key_bag}))});

  const auto salt = random();
  if (!salt) return std::unexpected(salt.error());
  const keys::SecretBytes mac_key = pkcs12_kdf(DigestAlg::Sha256, bmp(password), *salt, 3, kIterations, 32);
  const Bytes mac = hmac(DigestAlg::Sha256, mac_key, auth_safe);
  const Bytes mac_data = der::seq(
      {der::seq({der::algorithm(DigestAlg(DigestAlg::Sha256).oid(), std::nullopt), der::tlv(der::kOctetString, mac)}),
       der::tlv(der::kOctetString, *salt), iteration_count()});
  return der::seq({der::uint(Bytes{3}), data_content(auth_safe), mac_data});
}

}  // namespace tavrel::sign::pkcs12
