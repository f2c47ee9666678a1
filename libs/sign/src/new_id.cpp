/*
 * Makes a digital identity from scratch: a fresh key, a random serial number and a certificate the
 * key signs for itself. The first step that fails ends the work with its error.
 */
#include "sign/new_id.h"

#include "sign/private_key.h"

namespace tavrel::sign {

// A key kind other than "p256", "rsa4096" or "rsa3072" gives RSA with 2048 bits, not an error.
SignResult<pkcs12::DigitalId> new_self_signed_id(std::string_view key_kind, const x509::Name& subject,
                                                 std::string display_name, std::int64_t now_secs, std::uint32_t years) {
  auto key = key_kind == "p256" ? keys::PrivateKey::generate_p256()
                                : keys::PrivateKey::generate_rsa(key_kind == "rsa4096"   ? 4096
                                                                 : key_kind == "rsa3072" ? 3072
                                                                                         : 2048);
  if (!key) return std::unexpected(key.error());
  // The first byte keeps the number positive and sixteen bytes long.
  auto serial = pkcs12::random();
  if (!serial) return std::unexpected(serial.error());
  (*serial)[0] = static_cast<std::uint8_t>(((*serial)[0] & 0x3F) | 0x40);
  const der::Time start = der::Time::from_unix(now_secs);
  auto certificate = x509::Certificate::self_signed(subject, *key, start, years, *serial);
  if (!certificate) return std::unexpected(certificate.error());
  // The key is moved only now, because signing the certificate needed it. The chain stays empty.
  return pkcs12::DigitalId{std::move(*key), std::move(*certificate), {}, std::move(display_name)};
}

}  // namespace tavrel::sign
