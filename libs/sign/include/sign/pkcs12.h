// Digital IDs: the identity with which the program signs.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sign/private_key.h"
#include "sign/x509.h"

namespace tavrel::sign::pkcs12 {

// A private key, the certificate that binds it to a person, the further
// certificates that came with it and a display name. Owns all of its parts.
struct DigitalId {
  // Held in memory, or kept outside the process (a certificate store's key).
  keys::PrivateKey key;
  // The signer's certificate; its public key is the key's.
  x509::Certificate certificate;
  // The other certificates, in the order found; never the signer's own.
  std::vector<x509::Certificate> chain;
  // The display name carried with the identity.
  std::optional<std::string> name;
};

}  // namespace tavrel::sign::pkcs12
