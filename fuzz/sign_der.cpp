// Feeds arbitrary bytes to the DER and BER reader and walks what reads: every
// element (to a bounded depth) goes through each typed reader, the name,
// public-key and signature-algorithm readers and every extension reader.
// Views must stay inside the input, and what the writers make of a key must
// read back. The whole input is also read as a certificate (checked against
// its own key), and cut into a key, a digest and a signature that every kind
// of key and scheme verifies. The whole input is loaded as a certificate
// file (each certificate found must come back through PEM unchanged, and the
// first gets a path through all of them) and read for a subject alone, and
// read as a PKCS #8 private key, whose signatures must verify. Last it is read
// as CMS signed data, whose signer is looked up and checked, and given a
// time-stamp token.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sign/cms.h"
#include "sign/der.h"
#include "sign/keys.h"
#include "sign/private_key.h"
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
  x509::Extensions extensions;
  for (const char* oid :
       {"2.5.29.19", "2.5.29.15", "2.5.29.14", "2.5.29.35", "2.5.29.37", "2.5.29.31", "1.3.6.1.5.5.7.1.1"})
    extensions.read(oid, t.raw);
  if (depth >= 24) return;
  if (auto children = t.children())
    for (const der::Tlv& child : *children) walk(child, depth + 1);
}

// The bytes after a small header: the key kind, the scheme, the digest
// algorithm, the salt length, then the lengths of the key, the RSA exponent
// and the digest (the rest is the signature).
void verify_cut(ByteView bytes) {
  if (bytes.size() < 8) return;
  const std::uint8_t kind = bytes[0];
  const std::uint8_t scheme_pick = bytes[1];
  const keys::DigestAlg alg = keys::DigestAlg::all()[bytes[2] % keys::DigestAlg::kCount];
  const std::uint64_t salt = bytes[3];
  std::size_t key_len = std::size_t{bytes[4]} << 8 | bytes[5];
  std::size_t exponent_len = bytes[6];
  std::size_t digest_len = bytes[7];
  ByteView rest = bytes.subspan(8);
  auto take = [&rest](std::size_t n) {
    n = std::min(n, rest.size());
    const ByteView out = rest.first(n);
    rest = rest.subspan(n);
    return out;
  };
  const ByteView key = take(key_len);
  const ByteView exponent = take(exponent_len);
  const ByteView digest = take(digest_len);
  const ByteView signature = rest;
  const Bytes k(key.begin(), key.end());
  const keys::PublicKey::Variant variants[] = {
      keys::PublicKey::Rsa{k, Bytes(exponent.begin(), exponent.end())},
      keys::PublicKey::P256{k},
      keys::PublicKey::P384{k},
      keys::PublicKey::P521{k},
      keys::PublicKey::BrainpoolP256r1{k},
      keys::PublicKey::BrainpoolP384r1{k},
      keys::PublicKey::BrainpoolP512r1{k},
      keys::PublicKey::Ed25519{k},
      keys::PublicKey::Unsupported{"fuzz", k},
  };
  const keys::Scheme schemes[] = {keys::Scheme::RsaPkcs1v15{},
                                  keys::Scheme::RsaPss{salt, keys::DigestAlg::all()[kind % keys::DigestAlg::kCount]},
                                  keys::Scheme::Ecdsa{}, keys::Scheme::Ed25519{}};
  const keys::PublicKey public_key =
      std::visit([](const auto& v) { return keys::PublicKey(v); }, variants[kind % std::size(variants)]);
  const keys::Scheme& scheme = schemes[scheme_pick % std::size(schemes)];
  keys::Notes notes;
  if (auto r = public_key.verify_noting(scheme, alg, digest, signature, notes); !r) (void)r.error().display();
  (void)public_key.verify_message(scheme, digest, signature);
}

// A private key read from the input keeps the input as its PKCS #8, and
// what an EC key signs verifies. RSA keys are left to libcrypto: a hostile
// modulus of 16384 bits would only slow the search down.
void private_key(ByteView bytes) {
  auto key = keys::PrivateKey::from_pkcs8(bytes);
  if (!key) {
    (void)key.error().display();
    return;
  }
  if (!std::equal(key->pkcs8().begin(), key->pkcs8().end(), bytes.begin(), bytes.end())) std::abort();
  for (const keys::DigestAlg digest : keys::DigestAlg::all()) (void)key->signature_algorithm(digest);
  if (key->public_key().get<keys::PublicKey::Rsa>()) return;
  const keys::DigestAlg sha256 = keys::DigestAlg::Sha256;
  const auto signature = key->sign(sha256, bytes);
  keys::Notes notes;
  const auto verified = signature ? key->public_key().verify_noting(keys::Scheme::Ecdsa{}, sha256,
                                                                    sha256.digest({bytes}), *signature, notes)
                                  : SignResult<bool>(false);
  if (!verified || !*verified || !notes.empty()) std::abort();
}

// Signed data that reads: its signer's certificate (or a fixed key) checks
// the signature, which never verifies over signed attributes that lack a
// messageDigest.
void signed_data(ByteView bytes) {
  auto read = cms::SignedData::parse(bytes);
  if (!read) {
    (void)read.error().display();
    return;
  }
  const x509::Certificate* signer = read->signer_certificate();
  if (signer && std::find(read->certificates.begin(), read->certificates.end(), *signer) == read->certificates.end())
    std::abort();
  const keys::PublicKey key = signer ? signer->public_key : keys::PublicKey(keys::PublicKey::Ed25519{Bytes(32, 0x11)});
  keys::Notes notes = read->notes;
  const Bytes digest = read->signer.digest.digest({read->content ? ByteView(*read->content) : bytes});
  auto verified = read->verify_signature_noting(key, digest, notes);
  if (!verified)
    (void)verified.error().display();
  else if (*verified && read->signer.signed_attrs && !read->signer.message_digest)
    std::abort();
  if (auto stamped = cms::attach_timestamp_token(bytes, bytes.first(std::min<std::size_t>(bytes.size(), 64))))
    if (!der::Tlv::only(*stamped, false)) std::abort();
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
  if (auto cert = x509::Certificate::parse(bytes)) {
    if (cert->der.size() != size) std::abort();
    (void)cert->serial_hex();
    (void)cert->display_name();
    (void)cert->signing_problem();
    if (!cert->valid_at(cert->not_before) && cert->not_before <= cert->not_after) std::abort();
    (void)cert->is_self_signed();
    if (const auto copy = *cert; !(copy == *cert)) std::abort();
  }
  if (auto certs = x509::load_certificates(bytes)) {
    for (const x509::Certificate& cert : *certs) {
      const std::string pem = x509::to_pem(cert);
      const auto again =
          x509::load_certificates(ByteView(reinterpret_cast<const std::uint8_t*>(pem.data()), pem.size()));
      if (!again || again->size() != 1 || !(again->front() == cert)) std::abort();
    }
    const auto chain = x509::build_chain_noted(certs->front(), *certs, certs->front().not_before);
    if (chain.certificates.empty() || chain.certificates.size() > 10) std::abort();
  }
  const auto subject = x509::subject_of(bytes);
  if (auto cert = x509::Certificate::parse(bytes); cert && !(subject && *subject == cert->subject)) std::abort();
  private_key(bytes);
  verify_cut(bytes);
  keys::Notes notes;
  (void)keys::ecdsa_rs(bytes, 32, notes);
  (void)keys::ecdsa_rs(bytes, 66, notes);
  if (auto t = der::Time::from_pdf(std::string_view(reinterpret_cast<const char*>(data), size)))
    (void)t->add_seconds(-86400).display();
  signed_data(bytes);
  return 0;
}
