// The engine's use of the object layer's writer and security handler, in
// one place.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "cos/bytes.h"
#include "cos/document.h"
#include "engine/edit.h"

namespace tavrel::cos {
class Document;
}

namespace tavrel::engine {

// The decode bound of every document the engine parses, so that it can be saved.
inline constexpr std::uint64_t kDecodeBound = 1073741824;

// "D:YYYYMMDDHHmmSSZ".
std::string pdf_date(std::int64_t secs);

// Nothing was added, changed or freed and no rewrite is pending: the source
// bytes are the document's current bytes.
bool unedited(const cos::Document& doc);

// The document's current bytes written as an incremental update (a full
// rewrite where one is needed), compact, with the usual ID seed; the
// object layer's error text on failure.
std::expected<cos::SharedBuffer, std::string> write_update(const cos::Document& doc,
                                                           std::optional<std::string> mod_date);

// The document written as a complete new file, compact, with the usual ID
// seed; the object layer's error text on failure.
std::expected<cos::SharedBuffer, std::string> write_rewrite(const cos::Document& doc,
                                                            std::optional<std::string> mod_date);
// As write_rewrite, into the file descriptor as it is made: the bytes written.
std::expected<std::uint64_t, std::string> write_rewrite_to(const cos::Document& doc,
                                                           std::optional<std::string> mod_date, int fd);

// A document that declares PDF/A gets the modification instant in its XMP
// metadata too, so that the two dates agree: true when it was stamped.
// When the metadata cannot take it, `mod_date` is cleared: the copy is then
// written without /ModDate.
bool date_pdfa_metadata(cos::Document& doc, std::optional<std::string>& mod_date);

// The password bytes the opening security handler accepted, if any.
std::optional<std::string> accepted_password(const cos::Document& doc);

// What the saved bytes of a state with these keys are parsed with: the
// encryption set in this session, else the owner's password.
inline cos::Credential reader_of(const Keys& keys) {
  return keys.encryption ? cos::Credential::of_encryption(keys.encryption) : cos::Credential(keys.permissions_password);
}

// Whether the next save writes the document encrypted.
bool encrypted_for_saving(const cos::Document& doc);

// For a document read from an encrypted file: /P of the opening handler, read
// as its revision defines it (permissions_in_effect), and whether the owner
// password opened it.
std::optional<Permissions> opening_permissions(const cos::Document& doc);

struct EncryptionRequest {
  std::array<std::uint8_t, 32> random{};
  std::string user_password;
  std::string owner_password;
  std::uint32_t permissions = 0;
  std::uint8_t method = 3;
  bool encrypt_metadata = true;
};
std::expected<void, std::string> set_encryption(cos::Document& doc, const EncryptionRequest& request);
void remove_encryption(cos::Document& doc);

// Text of password bytes: as they are when valid UTF-8, else PDFDocEncoding.
std::string password_text(std::string_view bytes);

}  // namespace tavrel::engine
