// The digital IDs the signing dialog offers: the remembered files and the
// system store's identities, and new self-signed IDs saved into the
// digital-ID folder.
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/text.h"
#include "sign/new_id.h"
#include "signing/signing.h"

namespace tavrel::desktop::sign_ui {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kValidYears = 5;
constexpr int kLastNumber = 10000;

std::string expiry_text(const sign::der::Time& t) { return fmt::format("{:04}.{:02}.{:02}", t.year, t.month, t.day); }

std::string first_value(const sign::x509::Name& name, std::string_view oid) {
  for (const auto& attribute : name.attributes)
    if (attribute.oid == oid) return attribute.value;
  return {};
}

std::string system_text(int error) { return std::error_code(error, std::generic_category()).message(); }

}  // namespace

bool is_store_path(std::string_view path) { return path.starts_with("windows:") || path.starts_with("keychain:"); }

DigitalIdEntry entry_for(std::string path, const sign::x509::Certificate& certificate) {
  std::string issuer = first_value(certificate.issuer, "2.5.4.3");
  if (issuer.empty()) issuer = certificate.issuer.display();
  return DigitalIdEntry{std::move(path),
                        certificate.subject.display_name(),
                        std::move(issuer),
                        first_value(certificate.subject, "1.2.840.113549.1.9.1"),
                        expiry_text(certificate.not_after),
                        std::nullopt};
}

std::size_t add_digital_id(std::vector<DigitalIdEntry>& ids, std::string path,
                           const sign::x509::Certificate& certificate) {
  for (std::size_t i = 0; i < ids.size(); ++i)
    if (ids[i].path == path) {
      ids[i] = entry_for(std::move(path), certificate);
      return i;
    }
  ids.push_back(entry_for(std::move(path), certificate));
  return ids.size() - 1;
}

std::optional<std::string> relist_store(Signing& s) {
  std::erase_if(*s.ids, [](const DigitalIdEntry& e) { return is_store_path(e.path); });
  auto listing = s.list_store();
  if (!listing) return listing.error().display();
  for (const sign::pkcs12::DigitalId& id : listing->ids)
    s.ids->push_back(entry_for(sign::windows::reference(id.certificate), id.certificate));
  for (const sign::windows::Unusable& u : listing->unusable) {
    if (u.no_private_key) continue;
    std::string reference = "windows:";
    for (const char c : u.fingerprint)
      if (c != ' ') reference.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    s.ids->push_back(DigitalIdEntry{std::move(reference), u.name, {}, {}, {}, u.reason});
  }
  return std::nullopt;
}

std::optional<std::string> check_new_id(const NewIdDraft& form) {
  if (platform::trim_white_space(form.name).empty()) return "Enter a name.";
  if (platform::decode_utf8_lossy(form.password).size() < 6) return "The password must have at least 6 characters.";
  if (form.password != form.confirm_password) return "The passwords do not match.";
  return std::nullopt;
}

std::string id_stem(std::string_view name) {
  const std::string_view trimmed = platform::trim_white_space(name);
  std::string out;
  for (std::size_t i = 0; i < trimmed.size();) {
    const std::size_t start = i;
    bool ok = true;
    const char32_t c = platform::next_code_point(trimmed, i, ok);
    if (ok && (c == '-' || c == ' ' || platform::is_alphabetic(c) || platform::is_numeric(c)))
      out.append(trimmed.substr(start, i - start));
    else
      out.push_back('_');
  }
  return out;
}

std::expected<fs::path, std::string> save_new_id_file(const fs::path& folder, std::string_view stem,
                                                      std::span<const std::uint8_t> bytes) {
  for (int n = 1; n <= kLastNumber; ++n) {
    const std::string file = n == 1 ? fmt::format("{}.p12", stem) : fmt::format("{} {}.p12", stem, n);
    const fs::path path = folder / file;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      const int e = errno;
      struct stat st {};
      if (e == EEXIST || ((e == EACCES || e == EISDIR) && ::lstat(path.c_str(), &st) == 0)) continue;
      return std::unexpected(system_text(e));
    }
    std::size_t done = 0;
    int failure = 0;
    while (done < bytes.size()) {
      const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        failure = w < 0 ? errno : EIO;
        break;
      }
      done += static_cast<std::size_t>(w);
    }
    if (failure == 0 && ::fsync(fd) != 0) failure = errno;
    if (::close(fd) != 0 && failure == 0) failure = errno;
    if (failure != 0) {
      ::unlink(path.c_str());
      return std::unexpected(system_text(failure));
    }
    return path;
  }
  return std::unexpected(std::string("no free file name for the digital ID"));
}

std::expected<std::size_t, std::string> create_digital_id(Signing& s, std::int64_t now_secs, const NewIdDraft& form) {
  const sign::x509::Name subject =
      sign::x509::Name::build(form.name, form.unit, form.organization, form.email, form.country);
  auto id = sign::new_self_signed_id(form.algorithm().id, subject, std::string(platform::trim_white_space(form.name)),
                                     now_secs, kValidYears);
  if (!id) return std::unexpected(id.error().display());
  auto bytes = sign::pkcs12::write(*id, form.password);
  if (!bytes) return std::unexpected(bytes.error().display());
  const std::optional<fs::path> folder = s.hooks.id_dir ? s.hooks.id_dir() : std::nullopt;
  if (!folder) return std::unexpected(std::string("There is no folder to save the digital ID in."));
  std::error_code ec;
  fs::create_directories(*folder, ec);
  if (ec) return std::unexpected(ec.message());
  // Only the user reads the folder of private keys.
  ::chmod(folder->c_str(), 0700);
  auto saved = save_new_id_file(*folder, id_stem(form.name), *bytes);
  if (!saved) return std::unexpected(saved.error());
  return add_digital_id(*s.ids, platform::utf8_lossy(saved->native()), id->certificate);
}

std::expected<sign::pkcs12::DigitalId, std::string> open_id_file(std::string_view path, std::string_view password) {
  auto bytes = sign::pkcs12::read_file(fs::path(std::string(path)));
  if (!bytes) return std::unexpected(fmt::format("{}: {}", path, bytes.error().display()));
  auto id = sign::pkcs12::open(*bytes, password);
  if (!id) {
    if (id.error().kind() == sign::SignError::Kind::BadPassword) return std::unexpected("The password is incorrect.");
    return std::unexpected(id.error().display());
  }
  return std::move(*id);
}

}  // namespace tavrel::desktop::sign_ui
