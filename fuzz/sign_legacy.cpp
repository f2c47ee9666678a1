// Validates a one-field document whose signature dictionary is built around
// the input: the first byte picks a legacy adbe.x509.rsa_sha1 signature or a
// document time-stamp, the next two give the length of the /Cert string, and
// the rest is the /Contents value, under an exact byte range. Once with no
// trusted certificates and once trusting what /Cert holds, if it reads;
// each record's covered length lies inside the file and a record is never
// Valid without a certificate.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "cos/document.h"
#include "sign/validation.h"

using namespace tavrel;
using namespace tavrel::sign;

namespace {

constexpr der::Time kNow{2025, 1, 1, 0, 0, 0};

std::string hex(const std::uint8_t* data, std::size_t size) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}

// The file and where its /Contents string starts and ends.
std::string file(const std::string& entries, const std::string& contents) {
  const std::string bodies[] = {
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /SigFlags 3 >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>",
      "<< /FT /Sig /T (S) /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /P 3 0 R /V 5 0 R >>",
      "<< " + entries + " /ByteRange [0 1111111111 2222222222 3333333333] /Contents <" + contents + "> >>",
  };
  std::string text = "%PDF-1.7\n";
  std::string table = "xref\n0 6\n0000000000 65535 f \n";
  for (int i = 0; i < 5; ++i) {
    char line[24];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", text.size());
    table += line;
    text += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
  }
  const std::size_t at = text.size();
  text += table + "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
  const std::size_t b = text.find("/Contents <") + 10, c = text.find('>', b) + 1;
  char range[40];
  std::snprintf(range, sizeof range, "0 %010zu %010zu %010zu", b, c, text.size() - c);
  text.replace(text.find("0 1111111111"), 34, range);
  return text;
}

void check(const std::vector<pdf::SignatureInfo>& records, std::size_t size) {
  for (const pdf::SignatureInfo& r : records) {
    if (r.covered_length > size) std::abort();
    if (r.status == pdf::SignatureStatus::Valid && !r.certificate) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const bool legacy = data[0] % 2 == 0;
  const std::size_t cert_length = std::min<std::size_t>(std::size_t{data[1]} << 8 | data[2], size - 3);
  const std::uint8_t* cert = data + 3;
  const std::uint8_t* value = cert + cert_length;
  const std::size_t value_length = size - 3 - cert_length;
  const std::string entries =
      legacy ? "/Type /Sig /SubFilter /adbe.x509.rsa_sha1 /M (D:20240101000000Z) /Cert <" + hex(cert, cert_length) + ">"
             : "/Type /DocTimeStamp /SubFilter /ETSI.RFC3161";
  const std::string text = file(entries, hex(value, value_length));
  const cos::SharedBuffer bytes = std::make_shared<const cos::Buffer>(text.begin(), text.end());
  auto doc = cos::Document::open(bytes);
  if (!doc) std::abort();
  pdf::DigestCache cache;
  check(pdf::list_cached(*doc, bytes, {}, cache, kNow), text.size());
  pdf::TrustStore trust;
  if (auto c = x509::Certificate::parse(ByteView(cert, cert_length))) trust.certificates.push_back(std::move(*c));
  check(pdf::list_cached(*doc, bytes, trust, cache, kNow), text.size());
  return 0;
}
