// Encryption seen from the object layer: reading an /Encrypt dictionary for
// the security handler, and decrypting or encrypting whole objects.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cos/document.h"
#include "crypt/security.h"

namespace tavrel::cos::security {

// A new object with every string and stream inside decrypted (`decrypt`,
// when loading) or encrypted (when saving) for object `num` and generation
// `gen`, except what the format keeps in the clear: a signature's
// /Contents, cross-reference streams, metadata streams when the handler
// leaves metadata unencrypted, and streams whose crypt filter is Identity.
Object walk(const Object& object, const crypt::SecurityHandler& handler, std::uint32_t num, std::uint16_t gen,
            bool decrypt);

// The bytes of the string under the first `key` of `dict` (one reference
// followed); empty when there is none.
std::string bytes_of(const Document& doc, const Dict& dict, std::string_view key);

// The file identifier that a Standard security handler's key is made from:
// the first string of the trailer's /ID when that is a direct array
// beginning with a non-empty string, else empty.
std::string file_identifier(const Dict& trailer);

// What the handler needs of an /Encrypt dictionary; absent and unusable
// values take their defaults.
crypt::EncryptDict encrypt_dict(const Document& doc, const Dict& dict);

}  // namespace tavrel::cos::security
