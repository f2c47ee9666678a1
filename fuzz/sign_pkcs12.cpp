// Feeds arbitrary bytes to the digital-ID reader: as a whole file (in every
// form it recognises) with a password and with none, as one SafeContents, and
// as base64 text. An identity that opens must hold a key that its certificate
// names, and must come back unchanged through the writer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sign/pkcs12.h"

using namespace tavrel::sign;

namespace {

void round_trip(const pkcs12::DigitalId& id) {
  if (!(id.certificate.public_key == id.key.public_key())) std::abort();
  auto written = pkcs12::write(id, "again");
  if (!written) std::abort();
  auto again = pkcs12::open(*written, "again");
  if (!again || !(again->certificate == id.certificate) || again->chain != id.chain || again->name != id.name ||
      !(again->key.public_key() == id.key.public_key()))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ByteView bytes(data, size);
  for (const char* password : {"secret1", ""}) {
    auto id = pkcs12::open(bytes, password);
    if (id)
      round_trip(*id);
    else
      (void)id.error().display();
  }
  std::vector<pkcs12::Bag> found;
  if (auto read = pkcs12::bags(bytes, "secret1", found); !read) (void)read.error().display();
  if (auto decoded = pkcs12::decode_base64(bytes); decoded && decoded->size() > size) std::abort();
  return 0;
}
