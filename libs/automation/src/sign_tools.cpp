// The signing tools: the certificate and signature objects they answer with,
// the listing of a document's validated signatures, a new
// self-signed digital ID written as a password-protected PKCS #12 file, and
// signing a document with a digital ID into a new file, and the session's
// list of trusted certificates. Passwords and keys
// live only for the length of the call: they are never part of a message, a
// log line or the result.
#include <fmt/format.h>

#include <algorithm>
#include <any>

#include "automation/automation.h"
#include "automation/comments.h"
#include "automation/paths.h"
#include "automation/signing.h"
#include "engine/signatures.h"
#include "platform/text.h"
#include "sign/new_id.h"
#include "sign/pkcs12.h"
#include "sign/windows.h"
#include "sign_tools.h"

namespace tavrel::automation {

using json::Object;
using json::Value;

namespace signing {

// Shared by the signing tools that show a certificate, so all of them answer with the same keys. A
// subject without an email address still gets the "email" key, holding null.
Value cert_json(const sign::x509::Certificate& certificate) {
  const std::optional<std::string> email = certificate.subject.email();
  return Object{
      {"email", email ? Value(*email) : Value()},
      {"issuer", certificate.issuer.display()},
      {"key", certificate.public_key.describe()},
      {"name", certificate.subject.display_name()},
      {"self_signed", certificate.is_self_signed()},
      {"serial", certificate.serial_hex()},
      {"sha256", certificate.fingerprint()},
      {"subject", certificate.subject.display()},
      {"valid_from", certificate.not_before.display()},
      {"valid_to", certificate.not_after.display()},
  };
}

}  // namespace signing

namespace {

constexpr std::int64_t kDefaultYears = 5;

// Counts code points rather than bytes: "pässwö" is 8 bytes in UTF-8 but 6 characters. The loop
// header counts while next_code_point moves i forward, and ok is ignored, so a malformed sequence
// adds to the count instead of being refused.
std::size_t characters(std::string_view utf8) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < utf8.size(); ++n) {
    bool ok = true;
    platform::next_code_point(utf8, i, ok);
  }
  return n;
}

}  // namespace

// Checks every argument before the key pair is made, encodes the PKCS #12 file in memory, and
// writes it last. An error in any earlier step therefore returns before the path is written.
ToolResult<Value> Automation::sign_id_create(const Args& args) {
  auto given_name = args.str("name");
  if (!given_name) return std::unexpected(given_name.error());
  const std::string_view name = platform::trim_white_space(*given_name);
  // Tested after trimming, so a name made only of white space is refused as well. The trimmed form
  // is what goes into the subject and the new ID.
  if (name.empty()) return std::unexpected(ToolError::invalid("name must not be empty"));
  auto password = args.str("password");
  if (!password) return std::unexpected(password.error());
  if (characters(*password) < 6)
    return std::unexpected(ToolError::invalid("the password must have at least 6 characters"));
  auto path_text = args.str("path");
  if (!path_text) return std::unexpected(path_text.error());
  auto path = resolve(*path_text, true);
  if (!path) return std::unexpected(path.error());
  auto kind = args.opt_str("key");
  if (!kind) return std::unexpected(kind.error());
  const std::string_view key_name = kind->value_or("rsa2048");
  // The accepted names come from kNewIdKeys, but the message spells them out by hand, so a change
  // to that list needs the same change in the text.
  if (std::find(std::begin(sign::kNewIdKeys), std::end(sign::kNewIdKeys), key_name) == std::end(sign::kNewIdKeys))
    return std::unexpected(ToolError::invalid(
        fmt::format("unknown key {} (rsa2048, rsa3072, rsa4096, p256)", platform::quoted(key_name))));
  std::string_view parts[4];
  const char* const part_keys[4] = {"unit", "organization", "email", "country"};
  // part_keys follows the order in which the parts are handed to Name::build below: unit,
  // organization, email, country. Reordering one without the other would put values into the wrong
  // subject fields.
  for (std::size_t i = 0; i < 4; ++i) {
    auto part = args.opt_str(part_keys[i]);
    if (!part) return std::unexpected(part.error());
    parts[i] = part->value_or("");
  }
  const sign::x509::Name subject = sign::x509::Name::build(name, parts[0], parts[1], parts[2], parts[3]);
  auto years = args.opt_int("years");
  if (!years) return std::unexpected(years.error());
  // Out-of-range values are pulled to the nearest bound rather than refused: 0 or -3 gives 1 year,
  // 80 gives 50, and no value gives 5. Clamping before the cast keeps a negative number from
  // wrapping to a huge unsigned one.
  const auto validity = static_cast<std::uint32_t>(std::clamp<std::int64_t>(years->value_or(kDefaultYears), 1, 50));

  auto id = sign::new_self_signed_id(key_name, subject, std::string(name), session_.now_secs(), validity);
  if (!id) return std::unexpected(failed(id.error()));
  // A reference into id, read again when the result is built, so id must stay alive and unmoved
  // until the return.
  const sign::x509::Certificate& certificate = id->certificate;
  auto file = sign::pkcs12::write(*id, *password);
  if (!file) return std::unexpected(failed(file.error()));
  if (auto written =
          write_atomic(*path, std::string_view(reinterpret_cast<const char*>(file->data()), file->size()), true);
      !written)
    return std::unexpected(written.error());
  return Object{{"certificate", signing::cert_json(certificate)}, {"path", lossy_text(*path)}};
}

// Turns an ID reference into an opened digital ID. The prefix decides: "keychain:" ends in an
// error, "windows:" is looked up through sign::windows, and anything else is taken as the path of
// a PKCS #12 file. The prefixes are tested before resolve, so such a reference is not treated as a
// path.
ToolResult<sign::pkcs12::DigitalId> Automation::open_id(std::string_view reference, const Args& args) const {
  if (reference.starts_with("keychain:"))
    return std::unexpected(
        ToolError::failed(fmt::format("{}: Keychain identities are only available on macOS", reference)));
  // The whole reference is passed on, prefix included. The password argument is not read in this
  // branch.
  if (reference.starts_with("windows:")) {
    auto found = sign::windows::find(reference);
    if (!found) return std::unexpected(failed(found.error()));
    return std::move(*found);
  }
  auto path = resolve(reference, false);
  if (!path) return std::unexpected(path.error());
  // The file is read through the pinned path, while the error message names the resolved one.
  // pinned stays in scope until the read is done.
  auto pinned = pin_input(*path);
  if (!pinned) return std::unexpected(pinned.error());
  auto bytes = sign::pkcs12::read_file(pinned->path);
  if (!bytes)
    return std::unexpected(ToolError::failed(fmt::format("{}: {}", lossy_text(*path), bytes.error().display())));
  auto password = args.opt_str("password");
  if (!password) return std::unexpected(password.error());
  auto id = sign::pkcs12::open(*bytes, password->value_or(""));
  if (!id) {
    // A wrong password is reported as an invalid argument with a fixed text; other failures to
    // open the file go through failed().
    if (id.error().kind() == sign::SignError::Kind::BadPassword)
      return std::unexpected(ToolError::invalid("the digital ID password is incorrect"));
    return std::unexpected(failed(id.error()));
  }
  return std::move(*id);
}

namespace {

// The 1-based page of a new field, checked against the page count; the
// first page when absent.
ToolResult<std::size_t> signing_page(const Args& args, std::size_t pages) {
  // The result is 0-based: in a 10-page document page 3 gives index 2, while 0 and 11 are refused.
  // Without the argument index 0 is returned even for a document with no pages, so a caller must
  // still check it before indexing the page list.
  const json::Value* v = args.get("page");
  if (!v) return 0;
  const auto n = v->is_integer() ? v->as_i64() : std::nullopt;
  if (!n) return std::unexpected(ToolError::invalid("page must be an integer"));
  if (*n < 1 || static_cast<std::uint64_t>(*n) > pages)
    return std::unexpected(ToolError::invalid(fmt::format("page {} does not exist", *n)));
  return static_cast<std::size_t>(*n - 1);
}

// The DocMDP level of "certify", or none without it.
ToolResult<std::optional<std::uint8_t>> certify_level(const Args& args) {
  // Accepts either a level name or its number. "form_fill" is entry 1 of kLevels and gives 2, the
  // same as the integer 2.
  const json::Value* v = args.get("certify");
  if (!v) return std::nullopt;
  if (const std::string* name = v->as_string()) {
    // The position in this array is the level minus one, so the order must not change.
    constexpr std::string_view kLevels[] = {"no_changes", "form_fill", "comments"};
    for (std::size_t i = 0; i < 3; ++i)
      if (*name == kLevels[i]) return static_cast<std::uint8_t>(i + 1);
    return std::unexpected(ToolError::invalid(
        fmt::format("unknown certify level {} (no_changes, form_fill, comments)", platform::quoted(*name))));
  }
  const auto n = v->is_integer() ? v->as_i64() : std::nullopt;
  if (!n || *n < 1 || *n > 3) return std::unexpected(ToolError::invalid("certify must be 1, 2 or 3"));
  return static_cast<std::uint8_t>(*n);
}

}  // namespace

// Gathers and checks all options first, then signs in memory, writes the result to the output
// path, tells the session about it, and finally looks up the new signature to describe it.
ToolResult<Value> Automation::sign_document(const Args& args) {
  auto reference = args.str("id");
  if (!reference) return std::unexpected(reference.error());
  // The ID comes first: its errors are reported whatever the document.
  auto id = open_id(*reference, args);
  if (!id) return std::unexpected(id.error());
  auto d = doc(args);
  if (!d) return std::unexpected(d.error());
  // Kept by value because the session calls further down take the ID of the document rather than
  // the document.
  const engine::DocId doc_id = (*d)->id;

  sign::pdf::SignOptions options;
  if (const json::Value* field = args.get("field")) {
    const std::string* name = field->as_string();
    if (!name) return std::unexpected(ToolError::invalid("field must be a string"));
    options.field = *name;
  }
  auto page = signing_page(args, (*d)->page_count());
  if (!page) return std::unexpected(page.error());
  options.page_index = *page;
  // An absent rect is not an error: options.rect is then left unset, while the page index is set
  // either way.
  auto rect = args.nums<4>("rect");
  if (!rect) return std::unexpected(rect.error());
  if (*rect) {
    // Guards the index into info.pages on the next line. signing_page checks against page_count()
    // and lets an absent page through, so with an empty page list this is where the default page
    // is refused.
    if (*page >= (*d)->info.pages.size())
      return std::unexpected(ToolError::invalid(fmt::format("page {} does not exist", *page + 1)));
    // The rectangle arrives in displayed page coordinates and is converted before it is measured,
    // so the minimum of 4 applies to user space units. A result of {100, 100, 103, 150} is 3 wide
    // and refused; a side with reversed corners has a negative length and fails the same test.
    const std::array<double, 4> user = comments::rect_to_user((*d)->info.pages[*page], **rect);
    if (user[2] - user[0] < 4.0 || user[3] - user[1] < 4.0)
      return std::unexpected(ToolError::invalid("the signature rectangle is too small"));
    options.rect = user;
  }
  auto level = certify_level(args);
  if (!level) return std::unexpected(level.error());
  // Level 0 goes together with certify being false; when certify is true, certify_level has
  // already limited the level to 1 to 3.
  options.certify = level->has_value();
  options.mdp_level = level->value_or(0);
  auto out = args.str("out");
  if (!out) return std::unexpected(out.error());
  auto path = resolve(*out, true);
  if (!path) return std::unexpected(path.error());
  // Parallel to text_keys: entry i is the option filled from key i. An absent argument leaves its
  // option unset.
  std::optional<std::string>* texts[] = {&options.reason, &options.location, &options.contact};
  const char* const text_keys[] = {"reason", "location", "contact"};
  for (std::size_t i = 0; i < 3; ++i) {
    auto text = args.opt_str(text_keys[i]);
    if (!text) return std::unexpected(text.error());
    if (*text) *texts[i] = std::string(**text);
  }
  options.show_name = options.show_date = options.show_labels = true;

  // The ID is moved into its record, so *id must not be used after this call. Both records are
  // type-erased, which lets the session carry them without naming the signing types.
  auto signed_bytes = session_.sign(doc_id, engine::LibraryRecord(std::move(*id)), engine::LibraryRecord(options));
  if (!signed_bytes) return std::unexpected(failed(signed_bytes.error()));
  const cos::SharedBuffer bytes = *signed_bytes;
  // The file is written before mark_signed, so a failed write returns while the session has not
  // yet been told of a signed document. The same buffer then goes to mark_signed, which keeps the
  // file and the session on identical bytes.
  if (auto written = write_atomic_with(*path, [&](int fd) { return bytes->write_to(fd); }); !written)
    return std::unexpected(written.error());
  const std::string shown = lossy_text(*path);
  if (auto marked = session_.mark_signed(doc_id, bytes, *path); !marked) return std::unexpected(failed(marked.error()));
  // The signature just made: the signed record covering the most revisions,
  // the last of equals.
  auto reread = doc(args);
  if (!reread) return std::unexpected(reread.error());
  const engine::SignatureInfo* newest = nullptr;
  std::uint32_t newest_revision = 0;
  if ((*reread)->signatures)
    for (const engine::SignatureInfo& s : *(*reread)->signatures) {
      if (!s.is_signed) continue;
      const auto* info = std::any_cast<sign::pdf::SignatureInfo>(&s.details);
      const std::uint32_t revision = info ? info->revision : 0;
      // With revisions 2, 5 and 5 the third record is chosen, since >= lets a later equal replace
      // an earlier one. A record whose details hold another type counts as revision 0.
      if (!newest || revision >= newest_revision) newest = &s, newest_revision = revision;
    }
  // Stays null when no signed record is found; the call still succeeds, because the file has been
  // written by then.
  Value signature;
  if (newest) {
    auto described = sig_json(args, *newest);
    if (!described) return std::unexpected(described.error());
    signature = std::move(*described);
  }
  return Object{
      {"bytes", static_cast<std::uint64_t>(bytes->size())}, {"path", shown}, {"signature", std::move(signature)}};
}

namespace {

Value text_or_null(const std::optional<std::string>& text) { return text ? Value(*text) : Value(); }

// The record's rectangle on its displayed page, or null.
Value displayed_rect(const sign::pdf::SignatureInfo& info, const engine::Document& d) {
  // The page range test comes last but must stay before the lookup below, which indexes info.pages
  // with this value.
  if (!info.page || !info.rect || !info.visible || *info.page >= d.info.pages.size()) return Value();
  const auto& r = *info.rect;
  const std::array<float, 4> view = comments::rect_to_view_unrounded(
      d.info.pages[*info.page],
      {static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2]), static_cast<float>(r[3])});
  json::Array out;
  for (const float v : view) out.push_back(Value::shortest(v));
  return out;
}

}  // namespace

// Describes one signature record for both sign_document and sign_list. Every key is present in
// each answer, with null standing for a value the record lacks.
ToolResult<Value> Automation::sig_json(const Args& args, const engine::SignatureInfo& record) {
  auto d = doc(args);
  if (!d) return std::unexpected(d.error());
  // The pointer form of any_cast gives null instead of throwing when the details hold another
  // type. The fallback then supplies the field name and signed flag, with defaults elsewhere; it
  // is declared at this level because info may refer to it until the return.
  const auto* found = std::any_cast<sign::pdf::SignatureInfo>(&record.details);
  sign::pdf::SignatureInfo fallback;
  fallback.field_name = record.field;
  fallback.is_signed = record.is_signed;
  const sign::pdf::SignatureInfo& info = found ? *found : fallback;

  using Status = sign::pdf::SignatureStatus;
  // These values stand for a field that is not signed; info.status is consulted only for signed
  // ones.
  std::string_view status = "unsigned", summary = "Unsigned signature field";
  if (info.is_signed) switch (info.status) {
      case Status::Valid: status = "valid", summary = "Signature is valid"; break;
      case Status::Unknown: status = "unknown", summary = "Signature validity is unknown"; break;
      case Status::Invalid: status = "invalid", summary = "Signature is invalid"; break;
    }
  using Kind = sign::pdf::Modification::Kind;
  const Kind kind = info.modification.kind;
  json::Array changes;
  if (kind != Kind::None)
    for (const std::string& c : info.modification.kinds) changes.push_back(c);
  json::Array chain;
  // Starts at entry 1, so a chain of three lists two certificates, and an empty or single-entry
  // chain gives an empty array.
  for (std::size_t i = 1; i < info.chain.size(); ++i) chain.push_back(signing::cert_json(info.chain[i]));
  json::Array details;
  for (const std::string& m : info.messages) details.push_back(m);
  return Object{
      {"algorithm", text_or_null(info.algorithm)},
      {"certificate", info.certificate ? signing::cert_json(*info.certificate) : Value()},
      {"certify", info.certified ? Value(info.docmdp_permission) : Value()},
      {"chain", std::move(chain)},
      {"changes", std::move(changes)},
      {"contact", text_or_null(info.contact)},
      {"date", text_or_null(info.date)},
      {"details", std::move(details)},
      {"field", info.field_name},
      {"location", text_or_null(info.location)},
      {"modification", kind == Kind::None      ? "none"
                       : kind == Kind::Allowed ? "allowed"
                                               : "disallowed"},
      {"page", info.page ? Value(*info.page + 1) : Value()},
      {"reason", text_or_null(info.reason)},
      {"rect", displayed_rect(info, **d)},
      {"revision", info.revision},
      {"signed", info.is_signed},
      {"signer", text_or_null(info.signer)},
      {"status", status},
      {"sub_filter", text_or_null(info.subfilter)},
      {"summary", summary},
      {"timestamp", info.has_timestamp},
      {"timestamp_time", info.timestamp_time ? Value(info.timestamp_time->display()) : Value()},
      {"visible", info.visible},
  };
}

ToolResult<Value> Automation::sign_list(const Args& args) {
  auto d = doc(args);
  if (!d) return std::unexpected(d.error());
  // A handle of its own on the list, held for the whole loop while sig_json looks the document up
  // again for each record.
  const engine::SharedSignatures list = (*d)->signatures;
  json::Array signatures;
  std::uint64_t signed_count = 0;
  bool all_valid = true;
  if (list)
    for (const engine::SignatureInfo& record : *list) {
      auto described = sig_json(args, record);
      if (!described) return std::unexpected(described.error());
      signatures.push_back(std::move(*described));
      // Unsigned fields are listed and counted but do not affect all_valid. Two valid signatures
      // and one empty field give count 3, signed 2 and all_valid true.
      if (!record.is_signed) continue;
      ++signed_count;
      const auto* info = std::any_cast<sign::pdf::SignatureInfo>(&record.details);
      // Once false it stays false. A signed record without readable details also makes it false.
      all_valid = all_valid && info && info->status == sign::pdf::SignatureStatus::Valid;
    }
  // Taken before the array is moved into the result.
  const std::uint64_t count = signatures.size();
  // Without the signed_count test, a document with no signatures would report all_valid as true.
  return Object{{"all_valid", signed_count > 0 && all_valid},
                {"count", count},
                {"signatures", std::move(signatures)},
                {"signed", signed_count}};
}

namespace {

// Whether the path as given names a digital-ID file (by its extension alone).
bool is_digital_id_path(std::string_view path) {
  // Compares the last four bytes in ASCII lower case, so "ID.P12" matches. A path of four bytes or
  // fewer is compared whole.
  std::string lowered(path.size() > 4 ? path.substr(path.size() - 4) : path);
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lowered == ".p12" || lowered == ".pfx";
}

}  // namespace

// Builds the new list in a working copy and installs it in one step at the end, so an error in any
// path leaves the session's list as it was. With "clear" and no paths the list becomes empty; with
// neither, the current certificates are put back and reported.
ToolResult<Value> Automation::sign_trust(const Args& args) {
  auto clear = args.opt_bool("clear");
  if (!clear) return std::unexpected(clear.error());
  std::vector<sign::x509::Certificate> working;
  // A reference into the session, read only here, before set_trusted_certificates replaces the
  // list.
  const engine::SharedTrustStore& current = session_.trusted_certificates();
  if (!clear->value_or(false) && current)
    for (const engine::LibraryRecord& record : current->certificates)
      if (const auto* certificate = std::any_cast<sign::x509::Certificate>(&record)) working.push_back(*certificate);

  std::vector<std::string> paths;
  // All elements are checked to be strings before the first file is read.
  if (const json::Value* given = args.get("paths")) {
    const json::Array* array = given->as_array();
    if (!array) return std::unexpected(ToolError::invalid("paths must be an array"));
    for (const json::Value& element : *array) {
      const std::string* text = element.as_string();
      if (!text) return std::unexpected(ToolError::invalid("paths must be strings"));
      paths.push_back(*text);
    }
  }

  for (const std::string& given : paths) {
    auto path = resolve(given, false);
    if (!path) return std::unexpected(path.error());
    // The bound of digital-ID files holds for certificate files too: a
    // certificate list is far smaller.
    auto bytes = read_limited(*path, sign::pkcs12::kMaxFileSize, "16 MiB");
    if (!bytes) return std::unexpected(bytes.error());
    // Only a view: bytes must outlive the parsing below.
    const sign::ByteView view(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
    std::vector<sign::x509::Certificate> taken;
    // The extension is taken from the path as given, not the resolved one. One password argument
    // serves every digital-ID file in the call.
    if (is_digital_id_path(given)) {
      auto password = args.opt_str("password");
      if (!password) return std::unexpected(password.error());
      auto id = sign::pkcs12::open(view, password->value_or(""));
      if (!id) return std::unexpected(failed(id.error()));
      // Only the certificate and its chain are taken from the digital ID; the rest of it is
      // dropped at the end of this block.
      taken.push_back(std::move(id->certificate));
      for (sign::x509::Certificate& c : id->chain) taken.push_back(std::move(c));
    } else {
      auto loaded = sign::x509::load_certificates(view);
      if (!loaded) return std::unexpected(failed(loaded.error()));
      taken = std::move(*loaded);
    }
    // working grows during the loop, so repeats within one file are caught too: with A already
    // trusted, a file holding A, B, B adds B once.
    for (sign::x509::Certificate& c : taken)
      if (std::find(working.begin(), working.end(), c) == working.end()) working.push_back(std::move(c));
  }

  engine::TrustStore store;
  for (sign::x509::Certificate& c : working) store.certificates.emplace_back(std::move(c));
  session_.set_trusted_certificates(std::move(store));
  json::Array trusted;
  // Read back from the session after the install, so the answer shows the list now in force.
  if (const engine::SharedTrustStore& installed = session_.trusted_certificates())
    for (const engine::LibraryRecord& record : installed->certificates)
      if (const auto* certificate = std::any_cast<sign::x509::Certificate>(&record))
        trusted.push_back(signing::cert_json(*certificate));
  return Object{{"trusted", std::move(trusted)}};
}

void install_sign_tools(Automation& automation) {
  // The table has static storage, so it outlives this call. A new signing tool needs a row here to
  // be served.
  static constexpr std::pair<std::string_view, ValueTool> kTools[] = {
      {"sign_id_create", [](Automation& a, const Args& args) { return a.sign_id_create(args); }},
      {"sign_document", [](Automation& a, const Args& args) { return a.sign_document(args); }},
      {"sign_list", [](Automation& a, const Args& args) { return a.sign_list(args); }},
      {"sign_trust", [](Automation& a, const Args& args) { return a.sign_trust(args); }},
  };
  install_value_tools(automation, kTools);
}

}  // namespace tavrel::automation
