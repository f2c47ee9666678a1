// What the signing tools share: the JSON object that describes a certificate.
#pragma once

#include "json/value.h"
#include "sign/x509.h"

namespace tavrel::automation::signing {

// "email", "issuer", "key", "name", "self_signed", "serial", "sha256",
// "subject", "valid_from" and "valid_to" of the certificate.
json::Value cert_json(const sign::x509::Certificate& certificate);

}  // namespace tavrel::automation::signing
