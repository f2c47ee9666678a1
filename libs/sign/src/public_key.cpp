/*
 * Turns SubjectPublicKeyInfo DER into the PublicKey variant and back into bytes or text. from_spki
 * picks the alternative by algorithm OID and, for curves, by the matching row of oids::kCurves.
 * The other methods visit that variant, and a curve alternative finds its OID and description
 * again through its own index, so the order of the alternatives must follow the order of the
 * table. An unknown algorithm or curve is not an error: the key keeps its whole DER.
 */
#include <fmt/format.h>

#include "oids.h"
#include "sign/keys.h"

namespace tavrel::sign::keys {

namespace {

// The index of a curve variant in kCurves: variants 1 to 6 of PublicKey.
constexpr std::size_t kFirstCurve = 1;
// This proves the count only: one alternative before the curves and two after them. The order is
// not checked, and a swapped pair would give keys the wrong curve.
static_assert(std::variant_size_v<PublicKey::Variant> == kFirstCurve + oids::kCurves.size() + 2);

// Having a member named `point` is what makes an alternative a curve. Ed25519 must not gain one:
// it would take the curve branches, where curve_of would index outside the table.
template <class T>
concept CurveKey = requires(const T& k) {
  k.point;
};

// A curve key of the variant `index`, made at run time from the curve table.
template <std::size_t I = kFirstCurve>
PublicKey curve_key(std::size_t index, Bytes point) {
  // The recursion turns a run-time index into a type: index 3 fails at I = 1 and I = 2 and builds
  // alternative 3. The bound ends the recursion at compile time.
  if constexpr (I < kFirstCurve + oids::kCurves.size()) {
    if (index == I) return PublicKey(std::variant_alternative_t<I, PublicKey::Variant>{std::move(point)});
    return curve_key<I + 1>(index, std::move(point));
  } else {
    return PublicKey(PublicKey::Unsupported{});  // not reached: the index comes from the table
  }
}

// Valid for curve alternatives only: index 0 would wrap around, and those after the curves lie
// past the last row.
const oids::CurveRow& curve_of(const PublicKey& key) { return oids::kCurves[key.variant().index() - kFirstCurve]; }

// A single leading zero is the DER sign byte; further zeros stay.
Bytes strip_sign_byte(ByteView v) {
  // 00 C1 05 becomes C1 05, while a lone 00 stays, so the number zero keeps its one byte.
  if (v.size() > 1 && v[0] == 0) v = v.subspan(1);
  return Bytes(v.begin(), v.end());
}

Bytes rsa_public_key(const PublicKey::Rsa& k) { return der::seq({der::uint(k.modulus), der::uint(k.exponent)}); }

}  // namespace

SignResult<PublicKey> PublicKey::from_spki(const der::Tlv& spki) {
  auto parts = spki.children();
  if (!parts) return std::unexpected(std::move(parts.error()));
  if (parts->size() != 2) return der::bad("SubjectPublicKeyInfo");
  auto alg = (*parts)[0].children();
  if (!alg) return std::unexpected(std::move(alg.error()));
  if (alg->empty()) return der::bad("key algorithm");
  auto oid = (*alg)[0].oid();
  if (!oid) return std::unexpected(std::move(oid.error()));
  auto bits = (*parts)[1].bits();
  if (!bits) return std::unexpected(std::move(bits.error()));
  const Bytes key_bits(bits->begin(), bits->end());
  // The whole element is kept, not just the key bits, so that spki() can return it unchanged and
  // key_bits() can read it again.
  auto unsupported = [&](std::string what) {
    return PublicKey(Unsupported{std::move(what), Bytes(spki.raw.begin(), spki.raw.end())});
  };

  if (*oid == oids::kRsaEncryption) {
    auto rsa = der::Tlv::only(*bits, false);
    if (!rsa) return std::unexpected(std::move(rsa.error()));
    auto ints = rsa->children();
    if (!ints) return std::unexpected(std::move(ints.error()));
    if (ints->size() != 2) return der::bad("RSAPublicKey");
    return PublicKey(Rsa{strip_sign_byte((*ints)[0].value), strip_sign_byte((*ints)[1].value)});
  }
  if (*oid == oids::kEcPublicKey) {
    // Without parameters the curve cannot be told, so the key is kept as unsupported; parameters
    // that do not read as an OID are an error.
    if (alg->size() < 2) return unsupported("elliptic curve ?");
    auto curve = (*alg)[1].oid();
    if (!curve) return std::unexpected(std::move(curve.error()));
    for (std::size_t i = 0; i < oids::kCurves.size(); ++i)
      if (oids::kCurves[i].oid == *curve) return curve_key(kFirstCurve + i, key_bits);
    return unsupported(fmt::format("elliptic curve {}", *curve));
  }
  if (*oid == oids::kEd25519) return PublicKey(Ed25519{key_bits});
  return unsupported(fmt::format("public key algorithm {}", *oid));
}

Bytes PublicKey::spki() const {
  return std::visit(
      [this](const auto& k) -> Bytes {
        using T = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<T, Rsa>) {
          return der::seq({der::algorithm(oids::kRsaEncryption, der::null()), der::bit_string(rsa_public_key(k))});
        } else if constexpr (CurveKey<T>) {
          return der::seq(
              {der::seq({der::oid(oids::kEcPublicKey), der::oid(curve_of(*this).oid)}), der::bit_string(k.point)});
        } else if constexpr (std::is_same_v<T, Ed25519>) {
          return der::seq({der::algorithm(oids::kEd25519, std::nullopt), der::bit_string(k.key)});
        } else {
          return k.spki_der;
        }
      },
      key_);
}

std::string PublicKey::describe() const {
  return std::visit(
      [this](const auto& k) -> std::string {
        using T = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<T, Rsa>) {
          // Counts whole bytes: 256 bytes print as 2048-bit even if the top bit of the first byte
          // is clear.
          return fmt::format("RSA {}-bit", 8 * k.modulus.size());
        } else if constexpr (CurveKey<T>) {
          return std::string(curve_of(*this).description);
        } else if constexpr (std::is_same_v<T, Ed25519>) {
          return "Ed25519";
        } else {
          return fmt::format("unsupported ({})", k.what);
        }
      },
      key_);
}

// The content of the SPKI's bit string, which the OCSP checks hash to match a key.
Bytes PublicKey::key_bits() const {
  return std::visit(
      [](const auto& k) -> Bytes {
        using T = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<T, Rsa>) {
          return rsa_public_key(k);
        } else if constexpr (CurveKey<T>) {
          return k.point;
        } else if constexpr (std::is_same_v<T, Ed25519>) {
          return k.key;
        } else {
          // No error can be returned from here, so kept DER that does not read gives empty bytes.
          auto spki = der::Tlv::only(k.spki_der, false);
          if (!spki) return {};
          auto parts = spki->children();
          if (!parts || parts->size() < 2) return {};
          auto bits = (*parts)[1].bits();
          if (!bits) return {};
          return Bytes(bits->begin(), bits->end());
        }
      },
      key_);
}

}  // namespace tavrel::sign::keys
