// Certificates as files: DER or PEM text in, PEM text out, and the subject
// alone for certificates that a full reading would refuse.
#include <string>
#include <string_view>

#include "platform/base64.h"
#include "platform/text.h"
#include "sign/x509.h"

namespace tavrel::sign::x509 {

namespace {

constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view kEnd = "-----END CERTIFICATE-----";

// The bytes of a block's base64: blanks and "=" skipped wherever they stand,
// a last group of two or three characters giving one or two bytes, one
// character alone giving none; unused bits are not tested.
SignResult<Bytes> decode_block(std::string_view text) {
  std::string letters;
  letters.reserve(text.size());
  for (const char c : text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\f' && c != '\r' && c != '=') letters.push_back(c);
  // A lone last character is still checked: "A" makes a pair of it, whose
  // byte is then dropped.
  const bool lone = letters.size() % 4 == 1;
  if (lone) letters.push_back('A');
  auto bytes = platform::base64_decode(letters);
  if (!bytes) return der::bad("PEM base64");
  if (lone) bytes->pop_back();
  return std::move(*bytes);
}

}  // namespace

std::optional<Name> subject_of(ByteView bytes) {
  const auto cert = der::Tlv::only(bytes, false);
  if (!cert || cert->tag != der::kSequence) return std::nullopt;
  const auto parts = cert->children();
  if (!parts || parts->empty()) return std::nullopt;
  const auto tbs = (*parts)[0].children();
  if (!tbs) return std::nullopt;
  const std::size_t at = !tbs->empty() && (*tbs)[0].tag == der::context_constructed(0) ? 5 : 4;
  if (tbs->size() <= at) return std::nullopt;
  auto name = Name::parse((*tbs)[at]);
  if (!name) return std::nullopt;
  return std::move(*name);
}

SignResult<std::vector<Certificate>> load_certificates(ByteView bytes) {
  std::vector<Certificate> out;
  if (!bytes.empty() && bytes[0] == der::kSequence) {
    auto cert = Certificate::parse(bytes);
    if (!cert) return std::unexpected(std::move(cert.error()));
    out.push_back(std::move(*cert));
    return out;
  }
  const std::string text =
      platform::utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  std::optional<std::string> collecting;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = platform::trim_white_space(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line == kBegin) {
      collecting.emplace();
    } else if (line == kEnd) {
      if (!collecting) continue;
      auto der = decode_block(*collecting);
      collecting.reset();
      if (!der) return std::unexpected(std::move(der.error()));
      auto cert = Certificate::parse(*der);
      if (!cert) return std::unexpected(std::move(cert.error()));
      out.push_back(std::move(*cert));
    } else if (collecting) {
      collecting->append(line);
    }
  }
  if (out.empty()) return der::bad("no certificate found (expected DER or PEM)");
  return out;
}

std::string to_pem(const Certificate& certificate) {
  const std::string encoded = platform::base64_encode(
      std::string_view(reinterpret_cast<const char*>(certificate.der.data()), certificate.der.size()));
  std::string out;
  out.reserve(encoded.size() + encoded.size() / 64 + kBegin.size() + kEnd.size() + 3);
  out.append(kBegin).push_back('\n');
  for (std::size_t at = 0; at < encoded.size(); at += 64) out.append(encoded, at, 64).push_back('\n');
  out.append(kEnd).push_back('\n');
  return out;
}

}  // namespace tavrel::sign::x509
