// bench-deps: tavrel::cos tavrel::crypt
// Opening a revision 6 (AES-256) file, where each password check runs the
// SHA-2/AES hash, and decrypting stream data per object.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <string>

#include "cos/document.h"
#include "cos/security.h"
#include "crypt/security.h"

namespace {

using namespace tavrel;
using namespace tavrel::cos;

// Writes the bytes as a PDF hex string, two digits each, so that binary values can stand in the
// file's text without escapes: 0x07 and 0xAB give <07AB>, no bytes give <>.
std::string hex(const crypt::ByteVector& b) {
  std::string out = "<";
  for (std::uint8_t c : b) out += fmt::format("{:02X}", c);
  return out + ">";
}

// The passwords here must match those the BM_OpenR6 captures pass in, or the open fails and the
// run is skipped with an error.
crypt::EncryptionRequest request(crypt::EncryptLevel level) {
  crypt::EncryptionRequest r;
  r.seed.fill(7);
  r.user_password = "view";
  r.owner_password = "master";
  r.level = level;
  return r;
}

// A one-page file encrypted with AES-256: catalog, page tree, /Encrypt.
SharedBuffer r6_file() {
  const std::string id = "0123456789abcdef";
  const crypt::SecurityHandler h = crypt::create(request(crypt::EncryptLevel::Aes_256), crypt::as_bytes(id));
  const crypt::EncryptDict& d = h.dict();
  // The order sets the object numbers: the body at index i becomes object i + 1, which the
  // references 1 0 R, 2 0 R and 3 0 R and the trailer's /Size 4 rely on.
  std::vector<std::string> bodies = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
      fmt::format("<< /Filter /Standard /V 5 /R 6 /Length 256 /O {} /U {} /OE {} /UE {} /Perms {} /P {} "
                  "/CF << /StdCF << /CFM /AESV3 /Length 32 >> >> /StmF /StdCF /StrF /StdCF >>",
                  hex(d.o), hex(d.u), hex(d.oe), hex(d.ue), hex(d.perms), d.p)};
  std::string text = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    // Taken before the object is appended, so that the offset points at its "N 0 obj" line.
    offsets.push_back(text.size());
    text += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, bodies[i]);
  }
  const std::size_t xref = text.size();
  text += fmt::format("xref\n0 {}\n0000000000 65535 f \n", offsets.size() + 1);
  // A cross-reference entry must be exactly 20 bytes, 10 + 1 + 5 + 1 + 1 and a two-byte line end,
  // hence the space before the newline.
  for (std::size_t o : offsets) text += fmt::format("{:010} 00000 n \n", o);
  text += fmt::format("trailer\n<< /Size 4 /Root 1 0 R /Encrypt 3 0 R /ID [{0} {0}] >>\nstartxref\n{1}\n%%EOF\n",
                      hex(crypt::ByteVector(id.begin(), id.end())), xref);
  return std::make_shared<const Buffer>(text.begin(), text.end());
}

void BM_OpenR6(benchmark::State& state, std::string password) {
  // Built once, outside the timed loop, and shared by both captures.
  static const SharedBuffer file = r6_file();
  for (auto _ : state) {
    auto d = Document::open_with_password(file, password);
    if (!d) state.SkipWithError("did not open");
    benchmark::DoNotOptimize(d);
  }
}
// The user password is checked after the owner password fails.
BENCHMARK_CAPTURE(BM_OpenR6, user_password, std::string("view"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenR6, owner_password, std::string("master"))->Unit(benchmark::kMillisecond);

void BM_DecryptStream(benchmark::State& state, crypt::EncryptLevel level) {
  const crypt::SecurityHandler h = crypt::create(request(level), crypt::as_bytes("id"));
  Stream s;
  s.data = Bytes::owned(Buffer(static_cast<std::size_t>(state.range(0)), 0x5A));
  // The same call encrypts with false and decrypts with true. Object number 12 and generation 0
  // must agree in both, since RC4 derives its key from them.
  const Object sealed = security::walk(Object(s), h, 12, 0, false);
  for (auto _ : state) benchmark::DoNotOptimize(security::walk(sealed, h, 12, 0, true));
  // Counts the plaintext size, 1 MiB a pass for Arg(1 << 20).
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK_CAPTURE(BM_DecryptStream, rc4, crypt::EncryptLevel::Rc4_128)->Arg(1 << 20);
BENCHMARK_CAPTURE(BM_DecryptStream, aes256, crypt::EncryptLevel::Aes_256)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
