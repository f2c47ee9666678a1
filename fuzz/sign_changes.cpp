// Classifies an update made of arbitrary bytes appended to a small form
// with a note, a content stream and a document security store: the input
// is what follows the signed version, as an attacker would write it. Each
// certification level is tried; the result must never be None and never
// list a kind twice.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "cos/document.h"
#include "sign/validation.h"

using namespace tavrel;
using namespace tavrel::sign;

namespace {

// The signed version: objects at known offsets with a classic table.
std::string signed_text() {
  const char* bodies[] = {
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R /DSS 7 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R /Annots [5 0 R] >>",
      "<< /Fields [5 0 R] >>",
      "<< /FT /Sig /T (S) /Type /Annot /Subtype /Widget /Rect [0 0 0 0] /P 3 0 R >>",
      "<< /Length 5 >>\nstream\nBT ET\nendstream",
      "<< /Certs 8 0 R /VRI << /K << /Cert 8 0 R >> >> >>",
      "[9 0 R]",
      "<< /Length 3 >>\nstream\nDER\nendstream",
  };
  std::string text = "%PDF-1.7\n";
  std::string table = "xref\n0 10\n0000000000 65535 f \n";
  for (int i = 0; i < 9; ++i) {
    char line[24];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", text.size());
    table += line;
    text += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
  }
  const std::size_t at = text.size();
  return text + table + "trailer\n<< /Size 10 /Root 1 0 R >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string base = signed_text();
  const cos::SharedBuffer signed_bytes = std::make_shared<const cos::Buffer>(base.begin(), base.end());
  cos::Buffer all(base.begin(), base.end());
  all.insert(all.end(), data, data + size);
  const cos::SharedBuffer bytes = std::make_shared<const cos::Buffer>(std::move(all));
  auto now = cos::Document::open(bytes);
  if (!now) return 0;
  for (const std::uint8_t level : {0, 1, 2, 3}) {
    auto signed_version = cos::Document::open(signed_bytes);
    if (!signed_version) std::abort();
    const pdf::Modification m = pdf::classify_changes(*now, std::move(*signed_version), level != 0, level);
    if (m.kind == pdf::Modification::Kind::None) std::abort();
    for (std::size_t i = 0; i < m.kinds.size(); ++i)
      if (std::find(m.kinds.begin() + static_cast<std::ptrdiff_t>(i) + 1, m.kinds.end(), m.kinds[i]) != m.kinds.end())
        std::abort();
  }
  return 0;
}
