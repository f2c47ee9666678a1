// A new self-signed digital ID: what the console's ID tool and the desktop's
// signing dialog both make before writing it as a PKCS #12 file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sign/error.h"
#include "sign/pkcs12.h"
#include "sign/x509.h"

namespace tavrel::sign {

// The key kinds a new ID may have: "rsa2048", "rsa3072", "rsa4096", "p256".
inline constexpr std::string_view kNewIdKeys[] = {"rsa2048", "rsa3072", "rsa4096", "p256"};

// A new key of the kind ("p256" is ECDSA P-256; "rsa3072" and "rsa4096"
// RSA of that size; anything else 2048-bit RSA), a self-signed certificate of
// `subject` valid for `years` from `now_secs` (seconds since 1970, UTC)
// with a random 16-byte serial, and `display_name` as the ID's name. The
// serial is random because one derived from the name and the second would
// repeat for two IDs of one name made within a second.
SignResult<pkcs12::DigitalId> new_self_signed_id(std::string_view key_kind, const x509::Name& subject,
                                                 std::string display_name, std::int64_t now_secs, std::uint32_t years);

}  // namespace tavrel::sign
