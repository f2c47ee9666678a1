// The key algorithms of the Standard security handler: password
// preparation, the MD5/RC4 keys of revisions 2 to 4, and the SHA-2/AES
// hash of revisions 5 and 6.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "crypt/security.h"

namespace tavrel::crypt {

using Key32 = std::array<std::uint8_t, 32>;

// The PDFDocEncoding byte of one character, if it has one.
std::optional<std::uint8_t> pdfdoc_byte(char32_t c);
// Revisions 2 to 4: the password's characters as PDFDocEncoding bytes,
// those without a byte dropped, at most 32 bytes.
ByteVector legacy_password(std::string_view utf8);
// Whether some character of the password has no PDFDocEncoding byte.
bool has_char_outside_pdfdoc(std::string_view utf8);
// Revisions 5 and 6: SASLprep of the password, or its own UTF-8 bytes when
// SASLprep refuses it; at most 127 bytes.
ByteVector sasl_password(std::string_view utf8);

// The first 32 bytes of the password, filled up from the padding string.
Key32 padded(ByteSpan password);

// The key length in bytes of revisions 2 to 4.
std::size_t key_length(const EncryptDict& dict);

// Revisions 2 to 4 (ISO 32000-1 algorithms 2 to 7).
ByteVector owner_rc4_key(ByteSpan owner_password, std::int64_t revision, std::size_t n);
ByteVector file_key_r4(ByteSpan password, const EncryptDict& dict, ByteSpan id, bool encrypt_metadata);
ByteVector u_value_r4(ByteSpan file_key, std::int64_t revision, ByteSpan id);
// The file key when the password is the user password.
std::optional<ByteVector> user_key_r4(ByteSpan password, const EncryptDict& dict, ByteSpan id);
// The file key when the password is the owner password.
std::optional<ByteVector> owner_key_r4(ByteSpan password, const EncryptDict& dict, ByteSpan id);
// /O for new encryption: the padded user password under the owner key.
ByteVector o_value_r4(ByteSpan user_password, ByteSpan owner_password, std::int64_t revision, std::size_t n);

// Revisions 5 and 6 (ISO 32000-2 algorithm 2.B; revision 5 is its first
// SHA-256 alone).
Key32 hash_r6(std::int64_t revision, ByteSpan password, ByteSpan salt, ByteSpan extra);
// The file key when the password matches as owner (or user); none when it
// does not match.
std::expected<std::optional<ByteVector>, CryptError> key_r6(ByteSpan password, const EncryptDict& dict, bool as_owner);

// The first m (at most 32) bytes of SHA-256 over the seed, the label and
// four zero bytes.
ByteVector expand(const std::array<std::uint8_t, 32>& seed, std::string_view label, std::size_t m);

}  // namespace tavrel::crypt
