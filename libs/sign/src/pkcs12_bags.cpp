// The safe bags of one SafeContents: keys (shrouded ones decrypted) and X.509
// certificates with their local key id and friendly name. Bags of other kinds
// and optional parts that cannot be read are skipped; a structural fault, or
// a key that cannot be decrypted, ends the reading.
#include "oids.h"
#include "pkcs12_parts.h"

namespace tavrel::sign::pkcs12 {

namespace {

// Reads the attributes of a SafeBag into the bag.
SignResult<void> attributes(const der::Tlv& set, Bag& bag) {
  auto list = set.children();
  if (!list) return std::unexpected(std::move(list.error()));
  for (const der::Tlv& attribute : *list) {
    auto fields = attribute.children();
    if (!fields) return std::unexpected(std::move(fields.error()));
    if (fields->empty()) continue;
    std::optional<der::Tlv> value;
    if (fields->size() >= 2)
      if (auto values = (*fields)[1].children(); values && !values->empty()) value = values->front();
    auto oid = (*fields)[0].oid();
    if (!oid || !value) continue;
    if (*oid == oids::kLocalKeyId) {
      auto id = value->join("local key id", 0);
      bag.local_key_id = id ? std::optional(Bytes(id->bytes().begin(), id->bytes().end())) : std::nullopt;
    } else if (*oid == oids::kFriendlyName) {
      bag.friendly_name = value->text();
    }
  }
  return {};
}

// The plaintext of a pkcs8ShroudedKeyBag's EncryptedPrivateKeyInfo.
SignResult<keys::SecretBytes> shrouded(const der::Tlv& value, std::string_view password) {
  auto fields = value.children();
  if (!fields) return std::unexpected(std::move(fields.error()));
  if (fields->size() != 2) return broken("EncryptedPrivateKeyInfo");
  auto sealed = (*fields)[1].join("encrypted private key", 0);
  if (!sealed) return std::unexpected(std::move(sealed.error()));
  auto plain = pbe_decrypt((*fields)[0], password, sealed->bytes());
  // Padding that a wrong password left valid by chance (the file has no MAC
  // to tell) shows in a plaintext that is no DER element.
  if (plain && !der::Tlv::only(*plain, true)) return std::unexpected(SignError::bad_password());
  return plain;
}

// The certificate of a certBag's value; none when the bag is to be skipped.
SignResult<std::optional<keys::SecretBytes>> certificate(const der::Tlv& value) {
  auto fields = value.children();
  if (!fields) return std::unexpected(std::move(fields.error()));
  if (fields->size() < 2) return std::nullopt;
  const auto type = (*fields)[0].oid();
  if (!type || *type != oids::kX509Certificate) return std::nullopt;
  const auto inner = der::Tlv::only((*fields)[1].value, (*fields)[1].ber);
  if (!inner) return std::nullopt;
  const auto octets = inner->join("certificate", 0);
  if (!octets) return std::nullopt;
  return std::optional(keys::SecretBytes(octets->bytes().begin(), octets->bytes().end()));
}

}  // namespace

SignResult<void> bags(ByteView safe_contents, std::string_view password, std::vector<Bag>& out) {
  auto contents = der::Tlv::only(safe_contents, true);
  if (!contents) return std::unexpected(std::move(contents.error()));
  auto list = contents->children();
  if (!list) return std::unexpected(std::move(list.error()));
  for (const der::Tlv& safe_bag : *list) {
    auto fields = safe_bag.children();
    if (!fields) return std::unexpected(std::move(fields.error()));
    if (fields->empty()) continue;
    const auto type = (*fields)[0].oid();
    if (!type) continue;
    if (fields->size() < 2 || (*fields)[1].tag != der::context_constructed(0)) continue;
    const auto value = der::Tlv::only((*fields)[1].value, (*fields)[1].ber);
    if (!value) continue;

    Bag bag;
    if (fields->size() >= 3)
      if (auto read = attributes((*fields)[2], bag); !read) return read;
    if (*type == oids::kKeyBag) {
      bag.bytes.assign(value->raw.begin(), value->raw.end());
    } else if (*type == oids::kShroudedKeyBag) {
      auto plain = shrouded(*value, password);
      if (!plain) return std::unexpected(std::move(plain.error()));
      bag.bytes = std::move(*plain);
    } else if (*type == oids::kCertBag) {
      auto cert = certificate(*value);
      if (!cert) return std::unexpected(std::move(cert.error()));
      if (!*cert) continue;
      bag.kind = Bag::Kind::Certificate;
      bag.bytes = std::move(**cert);
    } else {
      continue;
    }
    out.push_back(std::move(bag));
  }
  return {};
}

}  // namespace tavrel::sign::pkcs12
