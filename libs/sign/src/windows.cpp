// Certificate-store identities over the store operations: each certificate
// examined for whether its store key can sign (silently, so that listing
// never prompts), references by fingerprint, finding one identity with its
// chain, signing through the store, and the texts of store errors.
#include "sign/windows.h"

#include <fmt/format.h>

#include <array>
#include <optional>
#include <utility>

namespace tavrel::sign::windows {

namespace {

using keys::PublicKey;

// Starts each reference; find also strips it before it compares common names.
constexpr std::string_view kPrefix = "windows:";

// The digits string supplies 16 characters and so sets the case. The separator goes before each
// byte but the first: 0A FF with lowercase digits and a colon gives 0a:ff.
std::string hex(ByteView bytes, const char* digits, std::string_view separator) {
  std::string out;
  for (const std::uint8_t b : bytes) {
    if (!out.empty()) out += separator;
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

Bytes sha256(ByteView der) { return keys::DigestAlg(keys::DigestAlg::Sha256).digest({der}); }

// How a reason speaks of a key of the group: "an RSA", "an ECDSA", "a Ecdh".
std::string_view phrase(KeyGroup group) {
  switch (group) {
    case KeyGroup::Rsa: return "an RSA";
    case KeyGroup::Ecdsa: return "an ECDSA";
    case KeyGroup::Ecdh: return "a Ecdh";
  }
  // Reached only by a value outside the enumeration.
  return "";
}

// Why a certificate is listed as unusable. The flag is set only when the store reports that no key
// belongs to the certificate, so that this case can be told from a key that fails to open.
struct Refusal {
  std::string reason;
  bool no_private_key = false;
};

// Why the store key of a certificate with the public key `key` (RSA, P-256
// or P-384) cannot sign for it, if it cannot. The key is opened silently and
// closed again before the answer.
std::optional<Refusal> key_refusal(Store& store, const CertificateContext& context, const PublicKey& key) {
  // True asks for a silent opening; WindowsKey::sign passes false, so a prompt can appear only
  // when signing.
  auto handle = store.acquire_key(context, true);
  if (!handle) {
    const StoreError& e = handle.error();
    // The code is compared only for errors of the Windows kind.
    const bool windows = e.kind == StoreError::Kind::Windows;
    // A key that opens only with a prompt is there: it is tested when it signs.
    if (windows && (e.code == kSilentContext || e.code == kUiRequired)) return std::nullopt;
    if (windows && e.code == kNoKeyProperty) return Refusal{"it has no private key in the store", true};
    return Refusal{"its private key can't be opened: " + describe(e)};
  }
  auto group = (*handle)->algorithm_group();
  if (!group) return Refusal{"its private key's algorithm couldn't be read: " + describe(group.error())};
  // Whatever is not RSA is taken for ECDSA, which holds because entries lets only RSA, P-256 and
  // P-384 through to here.
  const bool rsa = key.get<PublicKey::Rsa>() != nullptr;
  if (*group != (rsa ? KeyGroup::Rsa : KeyGroup::Ecdsa))
    return Refusal{fmt::format("its certificate holds {} key but the store's private key is {} key",
                               rsa ? "an RSA" : "an ECDSA", phrase(*group))};
  // The groups agree by now, so this is the RSA case, for which no size is compared.
  if (*group != KeyGroup::Ecdsa) return std::nullopt;
  auto bits = (*handle)->length();
  if (!bits) return Refusal{"its private key's size couldn't be read: " + describe(bits.error())};
  // The curve is named by its size, so a P-256 certificate whose store key reports 384 bits is
  // refused, although both are ECDSA.
  const std::uint32_t wanted = key.get<PublicKey::P256>() ? 256 : 384;
  if (*bits != wanted)
    return Refusal{
        fmt::format("its certificate holds a P-{} key but the store's private key has {} bits", wanted, *bits)};
  return std::nullopt;
}

}  // namespace

// Hashes the message here and hands the store only the digest. The key is opened anew for each
// signature, so a card removed since the listing shows up as an error here.
SignResult<Bytes> WindowsKey::sign(keys::DigestAlg digest, ByteView message) const {
  const Bytes hash = digest.digest({message});
  auto key = store_->acquire_key(*certificate_, false);
  if (!key)
    return std::unexpected(SignError::failed(
        "the Windows certificate store key couldn't be opened for signing (is the smart card or token connected?): " +
        describe(key.error())));
  // Starts as the digest length error. A digest of another size, such as the 20 bytes of SHA-1,
  // skips the store call and takes the same error path as a failed signing.
  StoreResult<Bytes> raw = std::unexpected(StoreError{StoreError::Kind::DigestLength});
  if (hash.size() == 32 || hash.size() == 48 || hash.size() == 64)
    raw = (*key)->sign_digest(hash, public_.get<PublicKey::Rsa>() != nullptr);
  // Gives up the key handle before the result is looked at, on success and failure alike.
  key->reset();
  if (!raw)
    return std::unexpected(SignError::failed(
        "the Windows certificate store didn't sign (key use may have been cancelled): " + describe(raw.error())));
  // The public key knows its own type, so turning the store's output into the signature's final
  // form is left to it.
  return public_.store_signature_der(*raw);
}

// Only a store that can't be opened fails the whole call. Otherwise each certificate lands in
// exactly one of the two lists, so one bad certificate never hides the others.
SignResult<Entries> entries(const std::shared_ptr<Store>& store) {
  auto certificates = store->certificates();
  if (!certificates)
    return std::unexpected(SignError::failed("the Windows Current User Personal store couldn't be opened: " +
                                             describe(certificates.error())));
  Entries out;
  for (StoreCertificate& found : *certificates) {
    // Taken from the raw bytes before parsing, so that a certificate that can't be parsed still
    // has a fingerprint to show.
    std::string print = x509::fingerprint_of(found.der);
    auto certificate = x509::Certificate::parse(found.der);
    if (!certificate) {
      // The full parse failed, but the subject alone may still be readable and give the entry a
      // name.
      const auto subject = x509::subject_of(found.der);
      out.unusable.push_back({subject ? subject->display_name() : "(unreadable certificate)", std::move(print),
                              "the certificate can't be read: " + certificate.error().display()});
      continue;
    }
    // A reference into the certificate, so its last use must come before the certificate is moved
    // into the entry below.
    const PublicKey& key = certificate->public_key;
    std::string name = certificate->subject.display_name();
    // key_refusal relies on this filter, as it tells only these three key types apart.
    if (!key.get<PublicKey::Rsa>() && !key.get<PublicKey::P256>() && !key.get<PublicKey::P384>()) {
      out.unusable.push_back(
          {std::move(name), std::move(print),
           fmt::format("its {} key can't sign through Tavrel yet (RSA, P-256 and P-384 only)", key.describe())});
      continue;
    }
    if (auto refusal = key_refusal(*store, *found.context, key)) {
      out.unusable.push_back({std::move(name), std::move(print), std::move(refusal->reason), refusal->no_private_key});
      continue;
    }
    // The context is passed without a move because the entry below takes it too: the signer needs
    // it to open the key, and find needs it to ask for the chain.
    auto signer = std::make_shared<const WindowsKey>(store, key, found.context);
    keys::PrivateKey private_key = keys::PrivateKey::external(std::move(signer), key);
    out.usable.push_back(
        {std::move(found.context), pkcs12::DigitalId{std::move(private_key), std::move(*certificate), {}, name}});
  }
  return out;
}

SignResult<Listing> list(const std::shared_ptr<Store>& store) {
  auto all = entries(store);
  if (!all) return std::unexpected(std::move(all.error()));
  Listing out;
  out.ids.reserve(all->usable.size());
  // Keeps the store's order and drops the contexts, which only find needs.
  for (Entry& entry : all->usable) out.ids.push_back(std::move(entry.id));
  out.unusable = std::move(all->unusable);
  return out;
}

SignResult<Listing> list() { return list(personal_store()); }

// Searches the usable identities only, first by reference and then by common name. A certificate
// refused by entries is therefore reported as not found, whatever its reason.
SignResult<pkcs12::DigitalId> find(const std::shared_ptr<Store>& store, std::string_view wanted) {
  auto all = entries(store);
  if (!all) return std::unexpected(std::move(all.error()));
  // A reference names one certificate; it wins over a common name, which an
  // older identity of the same person may share.
  Entry* chosen = nullptr;
  for (Entry& entry : all->usable) {
    // The whole text must match, prefix and lowercase digits included.
    if (reference(entry.id.certificate) == wanted) {
      chosen = &entry;
      break;
    }
  }
  if (!chosen) {
    // The prefix is optional for names: both windows:Office and Office find the common name
    // Office.
    const std::string_view name = wanted.starts_with(kPrefix) ? wanted.substr(kPrefix.size()) : wanted;
    for (Entry& entry : all->usable) {
      const auto common_name = entry.id.certificate.subject.common_name();
      if (!common_name || *common_name != name) continue;
      // A second match is an error and not a choice, since either identity could be the one meant.
      if (chosen)
        return std::unexpected(SignError::failed(fmt::format(
            "several Windows certificate store identities have the common name {}; use a windows: reference", name)));
      chosen = &entry;
    }
  }
  if (!chosen)
    return std::unexpected(SignError::failed(fmt::format("no Windows certificate store identity {}", wanted)));

  // Only the identity is moved out; the context stays in the entry for the chain request that
  // follows.
  pkcs12::DigitalId id = std::move(chosen->id);
  // Without a chain the identity still signs.
  if (auto chain = store->chain(*chosen->context)) {
    for (const Bytes& der : *chain) {
      // The chain can contain the identity's own certificate, which must not appear a second time
      // as an issuer. An issuer that doesn't parse is skipped.
      if (der == id.certificate.der) continue;
      if (auto certificate = x509::Certificate::parse(der)) id.chain.push_back(std::move(*certificate));
    }
  }
  return id;
}

SignResult<pkcs12::DigitalId> find(std::string_view reference) { return find(personal_store(), reference); }

// The prefix and 64 lowercase hex digits, 72 characters in all. find compares this text exactly,
// so a change of case or separator would stop references already stored from matching.
std::string reference(const x509::Certificate& certificate) {
  return std::string(kPrefix) + hex(sha256(certificate.der), "0123456789abcdef", "");
}

// The two kinds without a Windows code have fixed texts; only the Windows kind goes on to the
// table.
std::string describe(const StoreError& error) {
  switch (error.kind) {
    case StoreError::Kind::DigestLength: return "Invalid hash length";
    case StoreError::Kind::KeyGroup: return "Unsupported key algorithm group";
    case StoreError::Kind::Windows: break;
  }
  struct Known {
    std::uint32_t code;
    const char* text;
  };
  static constexpr const char* kMissing =
      "the key is missing from its key store (deleted, or imported under another Windows account)";
  static constexpr const char* kProvider =
      "its key provider isn't available to CNG (a legacy CryptoAPI-only provider, or its driver isn't installed)";
  static constexpr const char* kDevice = "the smart card or token isn't available";
  // The size must follow the rows: a row too many does not compile, and a row too few leaves an
  // entry with code 0 and no text.
  static constexpr std::array<Known, 14> kKnown = {{
      {0x8009000D, kMissing},
      {0x80090011, kMissing},
      {0x80090016, kMissing},
      {0x80090010, "access to the key was denied"},
      {0x80090013, kProvider},
      {0x80090014, kProvider},
      {0x8009001E, kProvider},
      {kSilentContext, "the key needs a prompt to open"},
      {kUiRequired, "the key needs a prompt to open"},
      {0x80090029, "its key provider doesn't support the operation"},
      {0x80090030, kDevice},
      {0x80090035, kDevice},
      {0x80090036, "the request was cancelled"},
      {kNoKeyProperty, "the certificate has no private key"},
  }};
  const std::uint32_t code = error.code;
  const char* text = nullptr;
  for (const Known& known : kKnown)
    if (known.code == code) text = known.text;
  // The smart-card subsystem's codes.
  if (code >= 0x80100000 && code <= 0x8010FFFF) text = "the smart card isn't available";
  // An unknown code is shown alone, so 5 gives Windows error 0x00000005; a known one follows its
  // text in parentheses.
  if (text == nullptr) return fmt::format("Windows error 0x{:08X}", code);
  return fmt::format("{} (Windows error 0x{:08X})", text, code);
}

}  // namespace tavrel::sign::windows
