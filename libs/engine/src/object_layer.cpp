/*
 * Writes a document as an update or a full rewrite, and handles its passwords, permissions and
 * encryption. The writers share write_dated, which picks the document and options and then runs
 * the writing function it is given. Saving leaves the caller's document alone: a PDF/A date is
 * stamped into a clone. By contrast, date_pdfa_metadata, set_encryption and remove_encryption
 * change the document they are given.
 */
#include "object_layer.h"

#include <fmt/format.h>

#include "cos/document.h"
#include "cos/object.h"
#include "cos/writer.h"
#include "crypt/security.h"
#include "engine/queries.h"
#include "platform/secret.h"
#include "platform/text.h"
#include "preflight/preflight.h"
#include "preflight/xmp.h"

namespace tavrel::engine {

std::string pdf_date(std::int64_t secs) { return cos::writer::pdf_date(secs); }

namespace {

cos::writer::WriteOptions write_options(const cos::Document& doc, std::optional<std::string> mod_date) {
  cos::writer::WriteOptions options;
  // A document that withholds its date gets none in the options, even when the caller passed one.
  if (!doc.mod_date_withheld()) options.mod_date = std::move(mod_date);
  options.id_seed = cos::writer::kIdSeed;
  options.compact = true;
  return options;
}

// A document that declares PDF/A gets the save's modification instant in
// its XMP metadata too, so that the two dates agree: the copy to write,
// when the metadata was changed. When the metadata cannot take the date,
// the save writes no /ModDate instead.
std::optional<cos::Document> pdfa_dated(const cos::Document& doc, std::optional<std::string>& mod_date) {
  // These tests come before the clone, so a save that needs no stamp makes no copy.
  if (!mod_date || doc.mod_date_withheld() || !preflight::declared(doc).pdfa) return std::nullopt;
  cos::Document copy = doc.clone();
  // On failure this call has also cleared the caller's mod_date, which is how the save ends up
  // without a date.
  if (!date_pdfa_metadata(copy, mod_date)) return std::nullopt;
  return copy;
}

// Writes `doc`, or its PDF/A-dated copy, with the save's options.
template <class Write>
auto write_dated(const cos::Document& doc, std::optional<std::string> mod_date, Write write) {
  // This must run before mod_date is moved into the options, because it may clear it. `dated` also
  // has to live until the write ends, since `source` may refer to it.
  const std::optional<cos::Document> dated = pdfa_dated(doc, mod_date);
  const cos::Document& source = dated ? *dated : doc;
  return write(source, write_options(source, std::move(mod_date)));
}

std::expected<cos::SharedBuffer, std::string> shared(cos::CosResult<cos::Buffer> written) {
  if (!written) return std::unexpected(written.error().display());
  return std::make_shared<const cos::Buffer>(std::move(*written));
}

}  // namespace

// True means the metadata was changed. False covers two cases that mod_date tells apart: it is
// untouched when there was nothing to stamp, and empty when stamping failed.
bool date_pdfa_metadata(cos::Document& doc, std::optional<std::string>& mod_date) {
  if (!mod_date || doc.mod_date_withheld() || !preflight::declared(doc).pdfa) return false;
  const std::optional<std::string> iso = preflight::xmp::iso_date(*mod_date);
  // The PDF date has to be turned into XMP's ISO form first; a date that does not convert is
  // treated like a failed stamp.
  if (!iso || !preflight::xmp::stamp_modify_date(doc, *iso)) {
    mod_date.reset();
    return false;
  }
  return true;
}

// An empty overlay is not enough: a changed encryption or a required full rewrite also makes the
// document count as edited.
bool unedited(const cos::Document& doc) {
  return doc.overlay().empty() && !doc.encryption_changed() && !doc.full_rewrite_required();
}

std::expected<cos::SharedBuffer, std::string> write_update(const cos::Document& doc,
                                                           std::optional<std::string> mod_date) {
  auto written = write_dated(doc, std::move(mod_date), [](const cos::Document& d, const auto& options) {
    return cos::writer::write_incremental_shared(d, options);
  });
  if (!written) return std::unexpected(written.error().display());
  // This writer already yields a shared buffer, so it needs no wrapping as write_rewrite does.
  return *written;
}

std::expected<cos::SharedBuffer, std::string> write_rewrite(const cos::Document& doc,
                                                            std::optional<std::string> mod_date) {
  return shared(write_dated(doc, std::move(mod_date), [](const cos::Document& d, const auto& options) {
    return cos::writer::write_full(d, options);
  }));
}

std::expected<std::uint64_t, std::string> write_rewrite_to(const cos::Document& doc,
                                                           std::optional<std::string> mod_date, int fd) {
  // The descriptor is only passed on to the writer; it is neither opened nor closed here.
  auto written = write_dated(doc, std::move(mod_date), [fd](const cos::Document& d, const auto& options) {
    return cos::writer::write_full_to(d, options, fd);
  });
  if (!written) return std::unexpected(written.error().display());
  return *written;
}

std::optional<std::string> accepted_password(const cos::Document& doc) {
  const auto& handler = doc.handlers()[0];
  // Without a handler there is no password to report, which differs from a handler that accepted
  // an empty one.
  if (!handler) return std::nullopt;
  const auto& bytes = handler->accepted_password();
  return std::string(bytes.begin(), bytes.end());
}

bool encrypted_for_saving(const cos::Document& doc) {
  // A changed encryption decides the answer alone; the trailer's /Encrypt entry counts only when
  // nothing was changed.
  if (doc.encryption_changed()) return doc.encrypt_numbers()[1].has_value();
  return doc.trailer().contains("Encrypt");
}

std::optional<Permissions> opening_permissions(const cos::Document& doc) {
  const auto& handler = doc.handlers()[0];
  if (!handler) return std::nullopt;
  Permissions p;
  // The revision goes along with /P because the meaning of some permission bits depends on it.
  p.bits = permissions_in_effect(handler->dict().p, handler->dict().r);
  p.owner = !handler->opened_as_user();
  return p;
}

std::expected<void, std::string> set_encryption(cos::Document& doc, const EncryptionRequest& request) {
  // The method is cast to EncryptLevel below, so only 0 to 3 may pass.
  if (request.method > 3) return std::unexpected(std::string("unknown encryption method"));
  crypt::EncryptionRequest r;
  r.seed = request.random;
  r.user_password = request.user_password;
  r.owner_password = request.owner_password;
  // PDF stores /P as a signed 32-bit number, so 0xFFFFFFFC becomes -4 with the same bits.
  r.permissions = static_cast<std::int32_t>(request.permissions);
  r.level = static_cast<crypt::EncryptLevel>(request.method);
  r.encrypt_metadata = request.encrypt_metadata;
  doc.set_encryption(r);
  // The wipe comes after set_encryption has read the passwords, and clears only these local
  // copies; the request's strings remain the caller's concern.
  platform::wipe_secret(r.user_password);
  platform::wipe_secret(r.owner_password);
  return {};
}

void remove_encryption(cos::Document& doc) { doc.remove_encryption(); }

std::string password_text(std::string_view bytes) {
  // Valid UTF-8 is kept as it is, which includes plain ASCII. Other bytes are read one by one as
  // PDFDocEncoding: a lone 0xE9 becomes "é", two bytes in the result.
  if (platform::is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  // The cast keeps bytes above 0x7F positive where char is signed, so 0xE9 is looked up as 233.
  for (char c : bytes) platform::append_utf8(out, cos::pdf_doc_char(static_cast<std::uint8_t>(c)));
  return out;
}

}  // namespace tavrel::engine
