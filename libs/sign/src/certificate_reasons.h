// Wordings about a certificate shared by the signing check and the chain
// builder.
#pragma once

#include <string>

#include "sign/x509.h"

namespace tavrel::sign::x509 {

// "has critical extensions Tavrel does not recognize (OID, OID)".
std::string unrecognised_critical_reason(const Certificate& certificate);

}  // namespace tavrel::sign::x509
