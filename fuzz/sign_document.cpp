// Signs arbitrary files with one digital ID made at start: as a new
// invisible field, in their first signature field, and certifying. A signing
// that succeeds must give a file that opens again and begins with the input
// (when it was appended to). The readers of signature dictionaries (number
// arrays, DocMDP levels) and the placeholder search run on every input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "cos/document.h"
#include "sign/pdf.h"
#include "sign/private_key.h"

using namespace tavrel;
using namespace tavrel::sign;

namespace {

const pkcs12::DigitalId& digital_id() {
  static const pkcs12::DigitalId id = [] {
    auto key = keys::PrivateKey::generate_p256();
    if (!key) std::abort();
    auto certificate = x509::Certificate::self_signed(x509::Name::build("Fuzz Signer", "", "", "", ""), *key,
                                                      der::Time{2026, 1, 1, 0, 0, 0}, 1, Bytes{0x01});
    if (!certificate) std::abort();
    return pkcs12::DigitalId{*key, *certificate, {}, std::nullopt};
  }();
  return id;
}

void sign_as(const cos::Document& doc, pdf::SignOptions options) {
  options.date = "D:20260301120000Z";
  options.show_name = options.show_date = options.show_dn = options.show_labels = true;
  auto bytes = pdf::sign(doc, digital_id(), options);
  if (!bytes) return;
  if (!cos::Document::open(*bytes)) std::abort();
  const cos::ByteStore& source = *doc.source();
  if (!doc.revisions().empty() &&
      ((*bytes)->size() < source.size() || !std::equal(source.begin(), source.end(), (*bytes)->begin())))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)pdf::locate(ByteView(data, size), 4);
  auto opened = cos::Document::open(std::make_shared<const cos::Buffer>(data, data + size));
  if (!opened) return 0;
  const cos::Document& doc = *opened;
  const std::vector<pdf::Field> fields = pdf::sig_fields(doc);
  for (const pdf::Field& field : fields) {
    (void)pdf::nums(doc, field.dict, "Rect");
    if (const cos::Object* v = field.dict.get("V"))
      if (const cos::Dict* signature = doc.resolve(*v)->dict_of()) {
        (void)pdf::nums(doc, *signature, "ByteRange");
        (void)pdf::docmdp_permission(doc, *signature);
      }
  }
  pdf::SignOptions fresh;
  fresh.rect = std::array<double, 4>{10, 10, 110, 50};
  sign_as(doc, fresh);
  if (!fields.empty()) {
    pdf::SignOptions existing;
    existing.field = fields.front().name;
    existing.certify = true;
    existing.mdp_level = 2;
    sign_as(doc, existing);
  }
  return 0;
}
