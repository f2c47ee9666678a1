// The signing tools: the certificate object they answer with, and a new
// self-signed digital ID written as a password-protected PKCS #12 file. The
// password and the key live only for the length of the call: they are never
// part of a message, a log line or the result.
#include <fmt/format.h>

#include <algorithm>

#include "automation/automation.h"
#include "automation/paths.h"
#include "automation/signing.h"
#include "platform/text.h"
#include "sign/pkcs12.h"
#include "sign_tools.h"

namespace tavrel::automation {

using json::Object;
using json::Value;

namespace signing {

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

// The key table of the tool: its names and what each generates.
sign::SignResult<sign::keys::PrivateKey> generate(std::string_view kind) {
  if (kind == "p256") return sign::keys::PrivateKey::generate_p256();
  return sign::keys::PrivateKey::generate_rsa(kind == "rsa4096" ? 4096 : kind == "rsa3072" ? 3072 : 2048);
}
constexpr std::string_view kKeys[] = {"rsa2048", "rsa3072", "rsa4096", "p256"};

std::size_t characters(std::string_view utf8) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < utf8.size(); ++n) {
    bool ok = true;
    platform::next_code_point(utf8, i, ok);
  }
  return n;
}

}  // namespace

ToolResult<Value> Automation::sign_id_create(const Args& args) {
  auto given_name = args.str("name");
  if (!given_name) return std::unexpected(given_name.error());
  const std::string_view name = platform::trim_white_space(*given_name);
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
  if (std::find(std::begin(kKeys), std::end(kKeys), key_name) == std::end(kKeys))
    return std::unexpected(ToolError::invalid(
        fmt::format("unknown key {} (rsa2048, rsa3072, rsa4096, p256)", platform::quoted(key_name))));
  auto key = generate(key_name);
  if (!key) return std::unexpected(failed(key.error()));

  std::string_view parts[4];
  const char* const part_keys[4] = {"unit", "organization", "email", "country"};
  for (std::size_t i = 0; i < 4; ++i) {
    auto part = args.opt_str(part_keys[i]);
    if (!part) return std::unexpected(part.error());
    parts[i] = part->value_or("");
  }
  const sign::x509::Name subject = sign::x509::Name::build(name, parts[0], parts[1], parts[2], parts[3]);
  auto years = args.opt_int("years");
  if (!years) return std::unexpected(years.error());
  const auto validity = static_cast<std::uint32_t>(std::clamp<std::int64_t>(years->value_or(kDefaultYears), 1, 50));

  // A random serial: one derived from the name and the second would repeat
  // for two IDs of one name made within a second. The first byte keeps the
  // number positive and sixteen bytes long.
  auto serial = sign::pkcs12::random();
  if (!serial) return std::unexpected(failed(serial.error()));
  (*serial)[0] = static_cast<std::uint8_t>(((*serial)[0] & 0x3F) | 0x40);
  const sign::der::Time start = sign::der::Time::from_unix(session_.now_secs());
  auto certificate = sign::x509::Certificate::self_signed(subject, *key, start, validity, *serial);
  if (!certificate) return std::unexpected(failed(certificate.error()));

  const sign::pkcs12::DigitalId id{std::move(*key), *certificate, {}, std::string(name)};
  auto file = sign::pkcs12::write(id, *password);
  if (!file) return std::unexpected(failed(file.error()));
  if (auto written =
          write_atomic(*path, std::string_view(reinterpret_cast<const char*>(file->data()), file->size()), true);
      !written)
    return std::unexpected(written.error());
  return Object{{"certificate", signing::cert_json(*certificate)}, {"path", lossy_text(*path)}};
}

void install_sign_tools(Automation& automation) {
  automation.install("sign_id_create", [](Automation& a, const Args& args) -> ToolResult<std::vector<Content>> {
    auto result = a.sign_id_create(args);
    if (!result) return std::unexpected(result.error());
    std::vector<Content> out;
    out.emplace_back(std::move(*result));
    return out;
  });
}

}  // namespace tavrel::automation
