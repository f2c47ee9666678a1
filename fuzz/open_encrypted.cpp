// Opens arbitrary bytes as a PDF file, without a password or with one of
// two, and loads every object, so that damaged /Encrypt dictionaries, keys
// and encrypted strings and streams all pass through authentication and
// decryption. Seed it with the encrypted files of the corpus.
#include <cstddef>
#include <cstdint>

#include "cos/document.h"

using namespace tavrel::cos;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto buffer = std::make_shared<const Buffer>(data, data + size);
  auto doc = Document::open_with_stream_limit(buffer, std::nullopt, 1 << 20);
  if (!doc && doc.error().kind() == CosError::Kind::PasswordRequired)
    doc = Document::open_with_stream_limit(buffer, size % 2 ? "view" : "user", 1 << 20);
  if (!doc) return 0;
  for (std::uint32_t n : doc->object_numbers()) {
    const SharedObject o = doc->get(n);
    if (const Stream* s = o->as_stream()) (void)s->decoded_within(1 << 20);
  }
  return 0;
}
