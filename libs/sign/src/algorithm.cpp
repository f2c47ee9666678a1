// Signature algorithm identifiers, RSASSA-PSS parameters and ECDSA values.
#include <fmt/format.h>

#include <algorithm>

#include "oids.h"
#include "sign/keys.h"

namespace tavrel::sign::keys {

namespace {

// A hash AlgorithmIdentifier of PSS or MGF1: its OID names the digest.
SignResult<DigestAlg> hash_of(const der::Tlv& alg) {
  auto parts = alg.children();
  if (!parts) return std::unexpected(std::move(parts.error()));
  // An empty sequence is malformed, while a readable OID that names no known digest is reported
  // below as not supported, so the two errors stay apart.
  if (parts->empty()) return der::bad("PSS hash");
  auto oid = (*parts)[0].oid();
  if (!oid) return std::unexpected(std::move(oid.error()));
  if (auto digest = DigestAlg::from_oid(*oid)) return *digest;
  return std::unexpected(SignError::not_supported(fmt::format("digest {}", *oid)));
}

// The digest inside an MGF1 AlgorithmIdentifier. The first child is the mask function's OID; its
// parameter, the second child, is itself a hash AlgorithmIdentifier and goes through `hash_of`. An
// empty sequence counts as some other mask function, MGF1 without its parameter as malformed.
SignResult<DigestAlg> mgf1_digest(const der::Tlv& alg) {
  auto parts = alg.children();
  if (!parts) return std::unexpected(std::move(parts.error()));
  const auto not_mgf1 = [] {
    return std::unexpected(SignError::not_supported("PSS mask generation function other than MGF1"));
  };
  if (parts->empty()) return not_mgf1();
  auto oid = (*parts)[0].oid();
  if (!oid) return std::unexpected(std::move(oid.error()));
  if (*oid != oids::kMgf1) return not_mgf1();
  if (parts->size() < 2) return der::bad("MGF1 hash");
  return hash_of((*parts)[1]);
}

// Whether `v` is the shortest encoding of a non-negative INTEGER's contents. 00 80 passes, because
// the 00 keeps the sign bit clear; 00 7F fails, because its 00 is superfluous; 80 fails as
// negative, and so do empty contents. A lone 00 passes.
bool canonical_integer(ByteView v) { return !v.empty() && v[0] < 0x80 && !(v.size() >= 2 && v[0] == 0 && v[1] < 0x80); }

// A scalar without its leading zeros, left-padded to `width`; nothing when
// it is longer.
bool put_scalar(ByteView v, std::size_t width, Bytes& out) {
  while (!v.empty() && v[0] == 0) v = v.subspan(1);
  // Must come before the insert: the subtraction there is unsigned and would wrap. With a width of
  // 32, a 31-byte scalar gets one 00 in front.
  if (v.size() > width) return false;
  out.insert(out.end(), width - v.size(), 0);
  out.insert(out.end(), v.begin(), v.end());
  return true;
}

}  // namespace

// Starts from the initial values of `PssParams` and overwrites just the fields that are present,
// so absent parameters, or ones that are no SEQUENCE, give those values and no error. A hash, mask
// or salt field that is present but unreadable fails the whole call.
SignResult<PssParams> pss_params(const std::optional<der::Tlv>& params) {
  PssParams out;
  if (!params || params->tag != der::kSequence) return out;
  auto fields = params->children();
  if (!fields) return std::unexpected(std::move(fields.error()));
  for (const der::Tlv& field : *fields) {
    const std::uint8_t tag = field.tag;
    if (tag != der::context_constructed(0) && tag != der::context_constructed(1) && tag != der::context_constructed(2))
      continue;  // trailerField and anything else
    // The context tag is explicit: it wraps one complete element, which is unwrapped before its
    // own tag means anything.
    auto inner = der::Tlv::only(field.value, field.ber);
    if (!inner) return std::unexpected(std::move(inner.error()));
    if (tag == der::context_constructed(0)) {
      auto hash = hash_of(*inner);
      if (!hash) return std::unexpected(std::move(hash.error()));
      out.hash = *hash;
    } else if (tag == der::context_constructed(1)) {
      auto mgf = mgf1_digest(*inner);
      if (!mgf) return std::unexpected(std::move(mgf.error()));
      out.mgf_digest = *mgf;
    } else {
      auto salt = inner->u64();
      if (!salt) return std::unexpected(std::move(salt.error()));
      out.salt_len = *salt;
    }
  }
  return out;
}

SignResult<SignatureAlgorithm> signature_algorithm(const der::Tlv& alg) {
  auto parts = alg.children();
  if (!parts) return std::unexpected(std::move(parts.error()));
  if (parts->empty()) return der::bad("empty algorithm");
  auto oid = (*parts)[0].oid();
  if (!oid) return std::unexpected(std::move(oid.error()));
  // The table row fixes the scheme for every OID and the digest for all schemes but RSA-PSS, whose
  // digest is taken from the parameters.
  const auto row = std::find_if(oids::kSignatureAlgorithms.begin(), oids::kSignatureAlgorithms.end(),
                                [&](const oids::SignatureRow& r) { return r.oid == *oid; });
  if (row == oids::kSignatureAlgorithms.end())
    return std::unexpected(SignError::not_supported(fmt::format("signature algorithm {}", *oid)));
  switch (row->scheme) {
    case oids::SchemeKind::RsaPkcs1v15: return SignatureAlgorithm{Scheme::RsaPkcs1v15{}, row->digest};
    case oids::SchemeKind::Ecdsa: return SignatureAlgorithm{Scheme::Ecdsa{}, row->digest};
    case oids::SchemeKind::Ed25519: return SignatureAlgorithm{Scheme::Ed25519{}, row->digest};
    case oids::SchemeKind::RsaPss: break;
  }
  const auto params = pss_params(parts->size() >= 2 ? std::optional((*parts)[1]) : std::nullopt);
  if (!params) return std::unexpected(std::move(params.error()));
  return SignatureAlgorithm{Scheme::RsaPss{params->salt_len, params->mgf_digest}, params->hash};
}

// Brings an ECDSA signature value to r and s side by side, each `width` bytes (64 bytes in all for
// a width of 32). The value may be a DER SEQUENCE of two INTEGERs or already the raw pair, which
// adds a note; anything else gives nothing.
std::optional<Bytes> ecdsa_rs(ByteView signature, std::size_t width, Notes& notes) {
  const auto read = der::Tlv::read(signature, false, 0);
  std::optional<std::vector<der::Tlv>> ints;
  // Zero bytes after the SEQUENCE are let through here so that a zero-padded DER value whose
  // length happens to be 2 * width is not taken for a raw pair; the comparison with the canonical
  // encoding then refuses it.
  if (read && read->first.tag == der::kSequence &&
      std::all_of(read->second.begin(), read->second.end(), [](std::uint8_t b) { return b == 0; })) {
    auto children = read->first.children();
    if (children && children->size() == 2 && (*children)[0].tag == der::kInteger && (*children)[1].tag == der::kInteger)
      ints = std::move(*children);
  }
  if (!ints) {
    if (signature.size() != 2 * width) return std::nullopt;
    notes.push_back(kNoteEcdsaRaw);
    return Bytes(signature.begin(), signature.end());
  }
  const ByteView r = (*ints)[0].value;
  const ByteView s = (*ints)[1].value;
  // Strict DER only, as the strict verifiers read it: the canonical encoding
  // of the two INTEGERs must be the whole value, so long-form or padded
  // lengths, padded or negative INTEGERs and trailing bytes are refused. A
  // lenient reading would let one signature stand in many encodings.
  if (!canonical_integer(r) || !canonical_integer(s)) return std::nullopt;
  const Bytes canonical = der::seq({der::tlv(der::kInteger, r), der::tlv(der::kInteger, s)});
  // With both ends given, `std::equal` compares the lengths too, so extra bytes after the SEQUENCE
  // make the values differ.
  if (!std::equal(signature.begin(), signature.end(), canonical.begin(), canonical.end())) return std::nullopt;
  Bytes out;
  out.reserve(2 * width);
  // An INTEGER may be one byte longer than the width, as when a 32-byte scalar has its top bit set
  // and carries a 00; `put_scalar` drops that byte and refuses what is still too long.
  if (!put_scalar(r, width, out) || !put_scalar(s, width, out)) return std::nullopt;
  return out;
}

}  // namespace tavrel::sign::keys
