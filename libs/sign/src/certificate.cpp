// X.509 certificates: strict DER for the structure, forgiving inside
// extensions (one that cannot be read is skipped, never failing the
// certificate), and the checks that signing and validation ask of them.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

#include "certificate_reasons.h"
#include "oids.h"
#include "platform/text.h"
#include "sign/x509.h"

namespace tavrel::sign::x509 {

namespace {

// Malformed UTF-8 is no error here, so a URL with stray bytes does not fail the extension that
// holds it.
std::string text_of(ByteView v) {
  return platform::utf8_lossy(std::string_view(reinterpret_cast<const char*>(v.data()), v.size()));
}

// A BOOLEAN's contents count as TRUE unless they are exactly one 00 octet.
bool truthy(ByteView contents) { return !(contents.size() == 1 && contents[0] == 0); }

// pathLenConstraint: a non-negative INTEGER of up to nine octets, held to
// 32 bits; any other INTEGER gives 0.
std::uint32_t path_len_of(ByteView v) {
  // Nine octets leave room for a 64-bit value behind a 00 sign octet; a set top bit means a
  // negative number.
  if (v.empty() || v.size() > 9 || (v[0] & 0x80) != 0) return 0;
  constexpr std::uint64_t kMax = 0xFFFFFFFF;
  std::uint64_t n = 0;
  for (const std::uint8_t b : v) {
    // Tested before the shift, so `n` has at most 32 bits when it is shifted and cannot overflow.
    // The octets 01 00 00 00 00 end the loop as 0x100000000 and are cut by the `min` below; one
    // more octet would return here.
    if (n > kMax) return static_cast<std::uint32_t>(kMax);
    n = n << 8 | b;
  }
  return static_cast<std::uint32_t>(std::min(n, kMax));
}

// KeyUsage bits from one octet of the BIT STRING: its top bit is the first.
std::uint16_t usage_bits(std::uint8_t octet, int first) {
  // The encoding counts bits from the top, the constants from the bottom. Octet C0 with `first` 0
  // gives 0x0003, digitalSignature and nonRepudiation; octet 80 with `first` 8 gives 0x0100,
  // decipherOnly.
  std::uint16_t out = 0;
  for (int i = 0; i < 8; ++i)
    if (octet & (0x80 >> i)) out |= static_cast<std::uint16_t>(1u << (first + i));
  return out;
}

bool recognised(std::string_view oid) {
  return std::find(oids::kRecognisedExtensions.begin(), oids::kRecognisedExtensions.end(), oid) !=
         oids::kRecognisedExtensions.end();
}

}  // namespace

void Extensions::read(std::string_view oid, ByteView value) {
  // Parsed once for all branches, each of which decides what a failure leaves behind. An OID
  // without a branch changes nothing.
  const auto element = der::Tlv::only(value, false);
  if (oid == oids::kBasicConstraints) {
    // Set before the value is looked at, so a damaged extension still counts as present.
    has_basic_constraints = true;
    if (!element) return;
    const auto children = element->children();
    is_ca = false;
    path_len.reset();
    if (!children) return;
    // The cA flag defaults to FALSE and may be left out, so an empty sequence or one that begins
    // with the path length is no CA. The path length is therefore found by its tag, not by its
    // position.
    is_ca = !children->empty() && (*children)[0].tag == der::kBoolean && truthy((*children)[0].value);
    const auto integer =
        std::find_if(children->begin(), children->end(), [](const der::Tlv& c) { return c.tag == der::kInteger; });
    if (integer != children->end()) path_len = path_len_of(integer->value);
  } else if (oid == oids::kKeyUsage) {
    // A key usage that is present but unreadable grants no bits. That differs from an absent one:
    // `signing_problem` refuses zero and accepts no value.
    key_usage = 0;
    if (!element || element->value.size() < 2) return;
    // The first octet counts the unused bits; it changes nothing here.
    key_usage = usage_bits(element->value[1], 0);
    if (element->value.size() > 2) *key_usage |= usage_bits(element->value[2], 8);
  } else if (oid == oids::kSubjectKeyIdentifier) {
    if (element) subject_key_id = Bytes(element->value.begin(), element->value.end());
  } else if (oid == oids::kAuthorityKeyIdentifier) {
    if (!element) return;
    authority_key_id.reset();
    const auto children = element->children();
    if (!children) return;
    // The issuer name and serial number that may stand beside the key identifier are passed over;
    // without a [0] the field stays empty.
    for (const der::Tlv& c : *children)
      if (c.tag == der::context(0)) {
        authority_key_id = Bytes(c.value.begin(), c.value.end());
        break;
      }
  } else if (oid == oids::kExtKeyUsage) {
    if (!element) return;
    const auto children = element->children();
    if (!children) {
      extended_key_usage.reset();
      return;
    }
    // Created even if no purpose follows: an empty list is an extension that allows nothing,
    // whereas no list means no restriction.
    extended_key_usage.emplace();
    for (const der::Tlv& c : *children)
      if (auto purpose = c.oid()) extended_key_usage->push_back(std::move(*purpose));
  } else if (oid == oids::kCrlDistributionPoints) {
    // The default result holds an empty list, not an error, so the next line has to test `element`
    // as well as `points`.
    const auto points = element ? element->children() : SignResult<std::vector<der::Tlv>>();
    if (!element || !points) return;
    for (const der::Tlv& point : *points) {
      const auto fields = point.children();
      if (!fields) continue;
      for (const der::Tlv& field : *fields) {
        if (field.tag != der::context_constructed(0)) continue;
        const auto name = der::Tlv::only(field.value, field.ber);
        if (!name || name->tag != der::context_constructed(0)) continue;  // fullName only
        // The [0] of fullName replaces the SEQUENCE tag of the names, so they follow one another
        // directly in its contents. One that cannot be read ends this list, but the URLs found
        // before it stay and the next point is still read.
        ByteView rest = name->value;
        while (!rest.empty()) {
          const auto general = der::Tlv::read(rest, false, 0);
          if (!general) break;
          if (general->first.tag == der::context(6)) crl_urls.push_back(text_of(general->first.value));
          rest = general->second;
        }
      }
    }
  } else if (oid == oids::kAuthorityInfoAccess) {
    if (!element) return;
    const auto descriptions = element->children();
    if (!descriptions) return;
    for (const der::Tlv& description : *descriptions) {
      const auto fields = description.children();
      // An access description is a method OID and a location. Just the OCSP method with a URI
      // location ([6]) is kept; other methods are skipped.
      if (!fields || fields->size() < 2) continue;
      const auto method = (*fields)[0].oid();
      if (method && *method == oids::kOcsp && (*fields)[1].tag == der::context(6))
        ocsp_urls.push_back(text_of((*fields)[1].value));
    }
  }
}

// Takes the three outer parts, walks the TBS fields by position, then reads the extensions, the
// signature bits and the times. Each call of `next` uses up one field, so the order of these calls
// is the order of the fields in the encoding and must not change.
SignResult<Certificate> Certificate::parse(ByteView bytes) {
  const auto outer = der::Tlv::only(bytes, false);
  if (!outer) return std::unexpected(outer.error());
  const auto cert = outer->expect(der::kSequence, "Certificate");
  if (!cert) return std::unexpected(cert.error());
  const auto parts = cert->children();
  if (!parts) return std::unexpected(parts.error());
  if (parts->size() != 3) return der::bad("Certificate");
  const auto tbs = (*parts)[0].children();
  if (!tbs) return std::unexpected(tbs.error());

  std::size_t at = 0;
  // Gives null past the last field, hence the null test after each required one. What `at` points
  // to after the public key is where the optional fields begin.
  const auto next = [&]() -> const der::Tlv* { return at < tbs->size() ? &(*tbs)[at++] : nullptr; };
  std::uint64_t version = 0;
  // The version is optional, so it is taken only if its tag is there; otherwise the first field is
  // already the serial number. A version element whose number cannot be read counts as 2.
  if (!tbs->empty() && (*tbs)[0].tag == der::context_constructed(0)) {
    const der::Tlv& wrapper = *next();
    const auto number = der::Tlv::only(wrapper.value, wrapper.ber);
    const auto value = number ? number->u64() : SignResult<std::uint64_t>();
    version = number && value ? *value : 2;
  }
  const der::Tlv* serial = next();
  if (!serial) return der::bad("serial");
  if (const auto integer = serial->expect(der::kInteger, "serial"); !integer) return std::unexpected(integer.error());
  next();  // the TBS signature algorithm: not compared with the outer one
  const der::Tlv* issuer_element = next();
  if (!issuer_element) return der::bad("issuer");
  auto issuer = Name::parse(*issuer_element);
  if (!issuer) return std::unexpected(std::move(issuer.error()));
  const der::Tlv* validity = next();
  const auto times = validity ? validity->children() : SignResult<std::vector<der::Tlv>>();
  if (!validity || !times || times->size() != 2) return der::bad("validity");
  const der::Tlv* subject_element = next();
  if (!subject_element) return der::bad("subject");
  auto subject = Name::parse(*subject_element);
  if (!subject) return std::unexpected(std::move(subject.error()));
  const der::Tlv* spki = next();
  if (!spki) return der::bad("public key");
  auto key = keys::PublicKey::from_spki(*spki);
  if (!key) return std::unexpected(std::move(key.error()));

  Extensions extensions;
  std::vector<std::string> unrecognised;
  for (; at < tbs->size(); ++at) {
    const der::Tlv& wrapper = (*tbs)[at];
    if (wrapper.tag != der::context_constructed(3)) continue;  // unique identifiers and the like
    const auto list = der::Tlv::only(wrapper.value, wrapper.ber);
    // The extension list itself must be well formed, or the certificate fails; an entry without a
    // readable OID or without an OCTET STRING at its end is passed over.
    if (!list) return std::unexpected(list.error());
    const auto entries = list->children();
    if (!entries) return std::unexpected(entries.error());
    for (const der::Tlv& entry : *entries) {
      const auto fields = entry.children();
      if (!fields) return std::unexpected(fields.error());
      if (fields->empty()) continue;
      auto oid = fields->front().oid();
      if (!oid) continue;
      // The value is the last field whether or not the optional critical flag stands before it:
      // two fields mean a non-critical extension, three carry the flag in the middle.
      const der::Tlv& value = fields->back();
      if (value.tag != der::kOctetString) continue;
      const bool critical = fields->size() == 3 && (*fields)[1].tag == der::kBoolean && truthy((*fields)[1].value);
      // Only collected here, so a certificate with such an extension can still be loaded and
      // shown; `signing_problem` is what turns the list into a refusal.
      if (critical && !recognised(*oid)) unrecognised.push_back(*oid);
      extensions.read(*oid, value.value);
    }
  }

  const auto signature = (*parts)[2].bits();
  if (!signature) return std::unexpected(signature.error());
  const auto not_before = (*times)[0].time();
  if (!not_before) return std::unexpected(not_before.error());
  const auto not_after = (*times)[1].time();
  if (!not_after) return std::unexpected(not_after.error());
  // The parsed elements are views into `bytes`, so what the certificate keeps is copied. The `raw`
  // views include tag and length, which the signature over the TBS part covers too.
  const auto copy = [](ByteView v) { return Bytes(v.begin(), v.end()); };
  return Certificate{
      .public_key = std::move(*key),
      .der = copy(bytes),
      .tbs = copy((*parts)[0].raw),
      .signature_algorithm = copy((*parts)[1].raw),
      .signature = copy(*signature),
      .serial = copy(serial->value),
      .issuer = std::move(*issuer),
      .subject = std::move(*subject),
      .not_before = *not_before,
      .not_after = *not_after,
      .version = version,
      .extensions = std::move(extensions),
      .unrecognised_critical = std::move(unrecognised),
  };
}

// Leading zero octets are kept: a serial of 00 AB gives "00AB".
std::string Certificate::serial_hex() const {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(2 * serial.size());
  for (const std::uint8_t b : serial) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

std::string Certificate::display_name() const { return subject.display_name(); }

std::string Certificate::fingerprint() const { return fingerprint_of(der); }

std::string fingerprint_of(ByteView der) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const std::uint8_t b : keys::DigestAlg(keys::DigestAlg::Sha256).digest({der})) {
    // A blank before every pair but the first: 64 digits and 31 blanks make the 95 characters.
    if (!out.empty()) out.push_back(' ');
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

// Equal names alone prove nothing, since a CA may issue a certificate for its own name and a new
// key with its old key; the signature check tells these apart. Names go first, which spares the
// verification for most certificates with a different issuer.
bool Certificate::is_self_signed() const { return issuer == subject && signed_by(*this); }

bool Certificate::valid_at(const der::Time& time) const { return not_before <= time && time <= not_after; }

// Checks the signature alone, over the TBS bytes as they were read. Whether the subject of
// `issuer_cert` is this certificate's issuer is not compared here; `is_self_signed` does that
// itself.
bool Certificate::signed_by(const Certificate& issuer_cert) const {
  const auto element = der::Tlv::only(signature_algorithm, false);
  if (!element) return false;
  const auto algorithm = keys::signature_algorithm(*element);
  if (!algorithm) return false;
  // Ed25519 signs the message itself, not a digest of it, so it must branch off before the digest
  // is required and computed.
  if (algorithm->scheme.get<keys::Scheme::Ed25519>())
    return issuer_cert.public_key.verify_message(algorithm->scheme, tbs, signature).value_or(false);
  // Guards the dereferences below, which would be undefined on an empty optional.
  if (!algorithm->digest) return false;
  const Bytes digest = algorithm->digest->digest({ByteView(tbs)});
  keys::Notes ignored;
  return issuer_cert.public_key.verify_noting(algorithm->scheme, *algorithm->digest, digest, signature, ignored)
      .value_or(false);
}

// Gives the first problem found, in the order key usage, extended key usage, critical extensions.
// An absent extension restricts nothing. The validity period is not looked at; `valid_at` answers
// that separately.
std::optional<std::string> Certificate::signing_problem() const {
  // Either bit is enough: a key usage of 0x0002 passes, while 0x0020 (certificate signing alone)
  // leaves 0 after the mask and is refused.
  if (extensions.key_usage && (*extensions.key_usage & (kDigitalSignature | kNonRepudiation)) == 0)
    return "The signer's certificate does not allow digital signatures (its key usage has neither digital signature "
           "nor non-repudiation).";
  if (const auto& eku = extensions.extended_key_usage) {
    // One matching purpose suffices, whatever else is listed; an empty list matches nothing and is
    // refused.
    const bool for_documents = std::any_of(eku->begin(), eku->end(), [](const std::string& purpose) {
      return std::find(oids::kDocumentSigningPurposes.begin(), oids::kDocumentSigningPurposes.end(), purpose) !=
             oids::kDocumentSigningPurposes.end();
    });
    if (!for_documents)
      return "The signer's certificate is not issued for signing documents (its extended key usage has no "
             "document-signing purpose).";
  }
  if (!unrecognised_critical.empty())
    return fmt::format("The signer's certificate {}.", unrecognised_critical_reason(*this));
  return std::nullopt;
}

// A phrase without subject or full stop, for the caller to build a sentence around, as
// `signing_problem` does. It expects at least one OID in the list, or the parentheses stay empty.
std::string unrecognised_critical_reason(const Certificate& certificate) {
  return fmt::format("has critical extensions Tavrel does not recognize ({})",
                     fmt::join(certificate.unrecognised_critical, ", "));
}

}  // namespace tavrel::sign::x509
