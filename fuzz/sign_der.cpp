// Feeds arbitrary bytes to the DER and BER reader and walks what reads: every
// element (to a bounded depth) goes through each typed reader and through the
// name, public-key and signature-algorithm readers. Views must stay inside
// the input, and what the writers make of a key must read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sign/der.h"
#include "sign/keys.h"
#include "sign/x509.h"

using namespace tavrel::sign;

namespace {

const std::uint8_t* g_begin = nullptr;
const std::uint8_t* g_end = nullptr;

void inside(ByteView v) {
  if (!v.empty() && (v.data() < g_begin || v.data() + v.size() > g_end)) std::abort();
}

void walk(const der::Tlv& t, int depth) {
  inside(t.raw);
  if (t.value.data() < t.raw.data() || t.value.data() + t.value.size() > t.raw.data() + t.raw.size()) std::abort();
  if (auto oid = t.oid()) {
    // Text read from an element is valid dotted text, and writes back.
    if (!oid->empty() && !der::try_oid(*oid)) std::abort();
  }
  (void)t.u64();
  if (auto bits = t.bits()) inside(*bits);
  (void)t.join("fuzz", 0);
  (void)t.text();
  if (auto time = t.time()) (void)time->display();
  if (auto name = x509::Name::parse(t)) {
    (void)name->display();
    (void)name->display_name();
    if (!std::equal(name->der.begin(), name->der.end(), t.raw.begin(), t.raw.end())) std::abort();
  }
  if (auto key = keys::PublicKey::from_spki(t)) {
    (void)key->describe();
    (void)key->key_bits();
    const Bytes written = key->spki();
    auto again = der::Tlv::only(written, t.ber);
    if (!again || !keys::PublicKey::from_spki(*again)) std::abort();
  }
  if (auto alg = keys::signature_algorithm(t)) (void)alg->scheme.variant().index();
  if (depth >= 24) return;
  if (auto children = t.children())
    for (const der::Tlv& child : *children) walk(child, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  g_begin = data;
  g_end = data + size;
  const ByteView bytes(data, size);
  for (const bool ber : {false, true}) {
    auto read = der::Tlv::read(bytes, ber, 0);
    if (!read) {
      (void)read.error().display();
      continue;
    }
    if (read->first.raw.size() + read->second.size() != size) std::abort();
    walk(read->first, 0);
  }
  keys::Notes notes;
  (void)keys::ecdsa_rs(bytes, 32, notes);
  (void)keys::ecdsa_rs(bytes, 66, notes);
  if (auto t = der::Time::from_pdf(std::string_view(reinterpret_cast<const char*>(data), size)))
    (void)t->add_seconds(-86400).display();
  return 0;
}
