// Opening a digital-ID file: the input's form (binary, base64 or PEM), the
// PFX and its MAC, the authenticated safe with its encrypted parts, and the
// pairing of the key with its certificate. The bytes are hostile: every step
// reads through the bounded element reader, and iteration counts are held
// below a limit before any derivation runs.
#include <openssl/crypto.h>

#include <algorithm>
#include <cerrno>

#include "oids.h"
#include "pkcs12_parts.h"
#include "platform/files.h"
#include "platform/text.h"

namespace tavrel::sign::pkcs12 {

namespace {

// Turns the bytes of a digital-ID file into a private key, its certificate and the rest of the
// chain. open() settles the input's form, strips PEM or base64 where needed and hands the binary
// result to open_pfx(). That function checks the MAC if there is one, then lets content_info()
// gather the bags of each part into one shared vector, from which pair() builds the result. The
// order matters: a MAC mismatch is reported as a wrong password before any part is decrypted, and
// pairing waits until every part has been read, because key and certificate may sit in different
// parts. Each step returns its error at once, so no partial identity comes out.
bool blank(std::uint8_t b) { return b == ' ' || b == '\t' || b == '\n' || b == '\f' || b == '\r'; }

// Gives the 6-bit value of a base64 symbol, or -1 for any other byte. Padding and white space also
// give -1, so callers test for those separately.
int symbol_value(std::uint8_t b) {
  if (b >= 'A' && b <= 'Z') return b - 'A';
  if (b >= 'a' && b <= 'z') return b - 'a' + 26;
  if (b >= '0' && b <= '9') return b - '0' + 52;
  if (b == '+') return 62;
  if (b == '/') return 63;
  return -1;
}

// Goes through broken(), so both prefixes appear: "PKCS #12: base64: Invalid padding".
std::unexpected<SignError> base64_fault(std::string text) { return broken(fmt::format("base64: {}", text)); }

// The view shares the input's memory and has one char per byte, so an offset found in the text is
// valid in the bytes too; pem() relies on this.
std::string_view as_text(ByteView bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

// The body of the first PEM block, decoded.
SignResult<Bytes> pem(ByteView input) {
  // The block's label is not examined. What counts is that the decoded body reads as a PFX, which
  // open_pfx() decides.
  const std::string_view text = as_text(input);
  if (!platform::is_valid_utf8(text)) return broken("PEM file is not valid text");
  const std::size_t begin = text.find("-----BEGIN ");
  if (begin == std::string_view::npos) return broken("PEM file has no BEGIN marker");
  const std::size_t line_end = text.find('\n', begin);
  // A BEGIN line without a line break puts the body at the end of the text, so the next test
  // refuses it as having no END marker.
  const std::size_t body = line_end == std::string_view::npos ? text.size() : line_end + 1;
  const std::size_t end = text.find("-----END ");
  // The comparison with `body` also keeps `end - body` below from wrapping round, since both are
  // unsigned.
  if (end == std::string_view::npos || end < body) return broken("PEM file has no END marker");
  const ByteView contents = input.subspan(body, end - body);
  // An empty body would decode without error to zero bytes, and the failure would then be reported
  // by a later step in less exact words.
  if (std::all_of(contents.begin(), contents.end(), blank)) return broken("PEM file has an empty body");
  return decode_base64(contents);
}

// The MAC test of E: the key from the password, HMAC over the authenticated
// safe, compared with the expected value.
SignResult<void> check_mac(const der::Tlv& mac_data, ByteView safe, std::string_view password) {
  auto fields = mac_data.children();
  if (!fields) return std::unexpected(std::move(fields.error()));
  if (fields->empty()) return broken("MacData");
  auto digest_info = (*fields)[0].children();
  if (!digest_info) return std::unexpected(std::move(digest_info.error()));
  if (digest_info->empty()) return broken("MAC algorithm");
  auto algorithm = (*digest_info)[0].children();
  if (!algorithm) return std::unexpected(std::move(algorithm.error()));
  if (algorithm->empty()) return broken("MAC algorithm");
  auto oid = (*algorithm)[0].oid();
  if (!oid) return std::unexpected(std::move(oid.error()));
  const auto digest = keys::DigestAlg::from_oid(*oid);
  // The comparison relies on the order of the DigestAlg values: a digest numbered after Sha512 is
  // refused here even though from_oid() knows it.
  if (!digest || *digest > keys::DigestAlg::Sha512)
    return std::unexpected(SignError::not_supported(fmt::format("MAC digest {}", *oid)));
  if (digest_info->size() < 2) return broken("MAC");
  auto expected = (*digest_info)[1].join("MAC", 0);
  if (!expected) return std::unexpected(std::move(expected.error()));
  if (fields->size() < 2) return broken("MAC salt");
  auto salt = (*fields)[1].join("MAC salt", 0);
  if (!salt) return std::unexpected(std::move(salt.error()));
  // The count is optional in MacData; a file that leaves it out means one round.
  std::uint64_t count = 1;
  if (fields->size() >= 3) {
    auto given = (*fields)[2].u64();
    if (!given) return std::unexpected(std::move(given.error()));
    count = *given;
  }
  // The limit has to be applied before pkcs12_kdf(), whose work grows with the count that the file
  // itself chose.
  auto rounds = iterations(count);
  if (!rounds) return std::unexpected(std::move(rounds.error()));

  // The 3 and the BMP form of the password must agree with the call in write(), or files written
  // here would fail this test. The key is as long as the digest, for example 32 bytes for SHA-256.
  const keys::SecretBytes key = pkcs12_kdf(*digest, bmp(password), salt->bytes(), 3, *rounds, digest->size());
  const Bytes computed = hmac(*digest, key, safe);
  const ByteView want = expected->bytes();
  // The lengths are compared first because CRYPTO_memcmp reads want.size() bytes from both sides.
  // Its running time does not depend on where the values differ. A mismatch is taken as a wrong
  // password, although a damaged file gives the same result.
  if (computed.size() != want.size() || CRYPTO_memcmp(computed.data(), want.data(), want.size()) != 0)
    return std::unexpected(SignError::bad_password());
  return {};
}

// The bags of one ContentInfo of the authenticated safe (F.2 to F.5).
SignResult<void> content_info(const der::Tlv& info, std::string_view password, std::vector<Bag>& out) {
  auto fields = info.children();
  if (!fields) return std::unexpected(std::move(fields.error()));
  if (fields->empty()) return broken("ContentInfo");
  auto type = (*fields)[0].oid();
  if (!type) return std::unexpected(std::move(type.error()));
  if (fields->size() < 2) return broken("ContentInfo content");
  // The content is unwrapped before the type is looked at, so even a part of an unknown type must
  // hold one well-formed element.
  auto content = der::Tlv::only((*fields)[1].value, (*fields)[1].ber);
  if (!content) return std::unexpected(std::move(content.error()));

  if (*type == oids::kData) {
    auto safe = content->join("SafeContents", 0);
    if (!safe) return std::unexpected(std::move(safe.error()));
    return bags(safe->bytes(), password, out);
  }
  // Parts of other types are passed over without an error. If the key was in one of them, pair()
  // later reports that there is no private key.
  if (*type != oids::kEncryptedData) return {};
  auto encrypted_data = content->children();
  if (!encrypted_data) return std::unexpected(std::move(encrypted_data.error()));
  if (encrypted_data->size() < 2) return broken("EncryptedContentInfo");
  auto info_fields = (*encrypted_data)[1].children();
  if (!info_fields) return std::unexpected(std::move(info_fields.error()));
  if (info_fields->size() < 2) return broken("content encryption algorithm");
  if (info_fields->size() < 3) return broken("encryptedContent");
  const der::Tlv& sealed = (*info_fields)[2];
  // Declared outside the branches because `bytes` may view it until the decryption below is done.
  Bytes joined;
  ByteView bytes;
  // The ciphertext comes in two forms: one primitive [0], as write() produces it, or a constructed
  // [0] whose octet strings are joined in order.
  if (sealed.tag == der::context(0)) {
    bytes = sealed.value;
  } else if (sealed.tag == der::context_constructed(0)) {
    auto parts = sealed.children();
    if (!parts) return std::unexpected(std::move(parts.error()));
    for (const der::Tlv& part : *parts) {
      auto octets = part.join("encryptedContent", 0);
      if (!octets) return std::unexpected(std::move(octets.error()));
      joined.insert(joined.end(), octets->bytes().begin(), octets->bytes().end());
    }
    bytes = joined;
  } else {
    return broken("encryptedContent");
  }
  auto plain = pbe_decrypt((*info_fields)[1], password, bytes);
  if (!plain) return std::unexpected(std::move(plain.error()));
  // Padding that a wrong password left valid by chance (the file has no MAC
  // to tell) shows in a plaintext that is no DER element.
  if (!der::Tlv::only(*plain, true)) return std::unexpected(SignError::bad_password());
  return bags(*plain, password, out);
}

struct Candidate {
  x509::Certificate certificate;
  const Bag* bag;
};

// G: the first key with its certificate, the other certificates as the chain.
SignResult<DigitalId> pair(const std::vector<Bag>& found) {
  // Only the first key bag counts; further keys in the file are ignored.
  const auto key_bag = std::find_if(found.begin(), found.end(), [](const Bag& b) { return b.kind == Bag::Kind::Key; });
  if (key_bag == found.end()) return broken("no private key");
  auto key = keys::PrivateKey::from_pkcs8(key_bag->bytes);
  if (!key) return std::unexpected(std::move(key.error()));

  std::vector<Candidate> candidates;
  for (const Bag& bag : found) {
    if (bag.kind != Bag::Kind::Certificate) continue;
    // A certificate that does not parse is dropped rather than failing the file, so one odd chain
    // entry does no harm. If the signer's own is dropped, the search below ends in "no certificate
    // for the private key".
    if (auto cert = x509::Certificate::parse(bag.bytes)) candidates.push_back({std::move(*cert), &bag});
  }
  // Taken after the loop, since push_back may move the vector's storage and invalidate earlier
  // iterators. The end position stands for "not found yet".
  auto signer = candidates.end();
  if (key_bag->local_key_id)
    signer = std::find_if(candidates.begin(), candidates.end(),
                          [&](const Candidate& c) { return c.bag->local_key_id == key_bag->local_key_id; });
  // Runs when the key bag has no local key ID or no certificate carries the same one; the public
  // key then decides.
  if (signer == candidates.end())
    signer = std::find_if(candidates.begin(), candidates.end(),
                          [&](const Candidate& c) { return c.certificate.public_key == key->public_key(); });
  if (signer == candidates.end()) return broken("no certificate for the private key");

  // The key's friendly name wins, and the certificate's is used only when the key has none.
  std::optional<std::string> name = key_bag->friendly_name ? key_bag->friendly_name : signer->bag->friendly_name;
  std::vector<x509::Certificate> chain;
  // The signer is left out by position, not by content, so a second copy of the same certificate
  // stays in the chain.
  for (auto c = candidates.begin(); c != candidates.end(); ++c)
    if (c != signer) chain.push_back(c->certificate);
  // A match by local key ID says nothing about the keys themselves, so it is confirmed here. This
  // has to come before the return, which moves both the key and the certificate away.
  if (!(signer->certificate.public_key == key->public_key()))
    return broken("the certificate does not match the private key");
  return DigitalId{std::move(*key), std::move(signer->certificate), std::move(chain), std::move(name)};
}

// D to G over the bytes of a PFX; in `binary` input only white space may
// follow the PFX.
SignResult<DigitalId> open_pfx(ByteView bytes, std::string_view password, bool binary) {
  auto read = der::Tlv::read(bytes, true, 0);
  if (!read) {
    // Only malformed data gets the "not a PKCS #12 file" wording; errors of another kind keep
    // their own meaning.
    if (read.error().kind() != SignError::Kind::Malformed) return std::unexpected(std::move(read.error()));
    return broken(fmt::format("not a PKCS #12 file: {}", read.error().message()));
  }
  const ByteView rest = read->second;
  if (!rest.empty() && (!binary || !std::all_of(rest.begin(), rest.end(), blank)))
    return broken("not a PKCS #12 file: trailing bytes after DER element");
  const der::Tlv& pfx = read->first;

  auto fields = pfx.children();
  if (!fields) return std::unexpected(std::move(fields.error()));
  if (fields->size() < 2) return broken("authSafe");
  auto auth_safe = (*fields)[1].children();
  if (!auth_safe) return std::unexpected(std::move(auth_safe.error()));
  const auto public_key_protected = [] {
    return std::unexpected(SignError::not_supported("public-key protected PKCS #12 files"));
  };
  if (auth_safe->empty()) return public_key_protected();
  auto type = (*auth_safe)[0].oid();
  if (!type) return std::unexpected(std::move(type.error()));
  // An outer type other than data means integrity by signature instead of by password, for which
  // there is no support here.
  if (*type != oids::kData) return public_key_protected();
  if (auth_safe->size() < 2) return broken("authSafe content");
  auto content = der::Tlv::only((*auth_safe)[1].value, (*auth_safe)[1].ber);
  if (!content) return std::unexpected(std::move(content.error()));
  auto safe = content->join("authSafe", 0);
  if (!safe) return std::unexpected(std::move(safe.error()));

  // The MAC is optional. Without one, a wrong password shows up only when a part is decrypted. The
  // MAC covers the joined contents of the octet string, without its tag and length.
  if (fields->size() > 2)
    if (auto mac = check_mac((*fields)[2], safe->bytes(), password); !mac) return std::unexpected(mac.error());

  auto safe_element = der::Tlv::only(safe->bytes(), true);
  if (!safe_element) return std::unexpected(std::move(safe_element.error()));
  auto infos = safe_element->children();
  if (!infos) return std::unexpected(std::move(infos.error()));
  std::vector<Bag> found;
  for (const der::Tlv& info : *infos)
    if (auto read_bags = content_info(info, password, found); !read_bags) return std::unexpected(read_bags.error());
  return pair(found);
}

}  // namespace

// Strict decoding: white space is dropped first, so offsets in the errors count only the remaining
// symbols, and missing padding is an error. Empty input gives empty output.
SignResult<Bytes> decode_base64(ByteView text) {
  Bytes symbols;
  symbols.reserve(text.size());
  for (const std::uint8_t b : text)
    if (!blank(b)) symbols.push_back(b);
  // The symbols before the padding, then only "=" may follow them.
  const std::size_t data_len =
      static_cast<std::size_t>(std::find(symbols.begin(), symbols.end(), '=') - symbols.begin());
  for (std::size_t i = 0; i < symbols.size(); ++i)
    if (symbol_value(symbols[i]) < 0 && symbols[i] != '=')
      return base64_fault(fmt::format("Invalid symbol {}, offset {}.", unsigned{symbols[i]}, i));
  // The padding sign is what gets reported, not the symbol after it: "QQ=A" fails with symbol 61
  // at offset 2.
  for (std::size_t i = data_len; i < symbols.size(); ++i)
    if (symbols[i] != '=') return base64_fault(fmt::format("Invalid symbol {}, offset {}.", unsigned{'='}, data_len));
  // One symbol left over carries 6 bits, too few for a byte. The padding test alone would let it
  // through: 5 symbols and 3 signs make 8, and (4 - 1) % 4 is 3.
  if (data_len % 4 == 1) return base64_fault(fmt::format("Invalid input length: {}", data_len));
  if (symbols.size() % 4 != 0 || symbols.size() - data_len != (4 - data_len % 4) % 4)
    return base64_fault("Invalid padding");
  // The bits of the last symbol that fall past the last byte must be zero.
  if (data_len % 4 != 0) {
    const std::uint8_t last = symbols[data_len - 1];
    // Two leftover symbols hold 12 bits for one byte, leaving 4 unused; three hold 18 bits for two
    // bytes, leaving 2. So "QQ==" passes (Q is 16, low four bits zero) and "QR==" is refused (R is
    // 17).
    const int unused = data_len % 4 == 2 ? 0x0F : 0x03;
    if ((symbol_value(last) & unused) != 0)
      return base64_fault(fmt::format("Invalid last symbol {}, offset {}.", unsigned{last}, data_len - 1));
  }
  Bytes out;
  out.reserve(data_len / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < data_len; ++i) {
    // For "QQ==" the accumulator reaches 16 * 64 + 16 = 1040 with 12 bits; shifting right by 4
    // gives 65, the byte "A". At most 12 low bits are ever needed, so older bits may fall off the
    // top of the unsigned value.
    acc = (acc << 6) | static_cast<std::uint32_t>(symbol_value(symbols[i]));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(acc >> bits));
    }
  }
  return out;
}

SignResult<DigitalId> open(ByteView bytes, std::string_view password) {
  // The form is decided in the order binary, PEM, base64. The first byte of a binary file, 0x30,
  // is also the digit "0", but base64 of such a file begins with "M" (0x30 >> 2 is 12), so the two
  // do not collide.
  const auto first = std::find_if_not(bytes.begin(), bytes.end(), blank);
  const ByteView lead_trimmed = bytes.subspan(static_cast<std::size_t>(first - bytes.begin()));
  // Binary is told by its first byte; it is read as it stands, since white
  // space values may end it (a MAC count of 10 ends in 0x0A).
  if (!lead_trimmed.empty() && lead_trimmed[0] == der::kSequence) return open_pfx(lead_trimmed, password, true);
  const auto last = std::find_if_not(lead_trimmed.rbegin(), lead_trimmed.rend(), blank);
  const ByteView trimmed =
      lead_trimmed.first(lead_trimmed.size() - static_cast<std::size_t>(last - lead_trimmed.rbegin()));
  constexpr std::string_view kBegin = "-----BEGIN";
  if (trimmed.size() >= 10 && as_text(trimmed).starts_with(kBegin)) {
    auto decoded = pem(trimmed);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    return open_pfx(*decoded, password, false);
  }
  // Input of nothing but white space passes this test as well and reaches open_pfx() as zero
  // bytes.
  if (std::all_of(trimmed.begin(), trimmed.end(),
                  [](std::uint8_t b) { return symbol_value(b) >= 0 || b == '=' || blank(b); })) {
    auto decoded = decode_base64(trimmed);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    return open_pfx(*decoded, password, false);
  }
  // Input of no known form is still tried as binary, with its end left untrimmed, so that
  // open_pfx() supplies the error text.
  return open_pfx(lead_trimmed, password, true);
}

SignResult<Bytes> read_file(const std::filesystem::path& path) {
  auto text = platform::read_file(path, kMaxFileSize);
  if (!text) {
    // The size limit gets its own message. The figure in it is plain text and must be changed
    // together with kMaxFileSize.
    if (text.error().code() == EFBIG)
      return std::unexpected(SignError::invalid("the digital ID file is larger than 16 MiB"));
    return std::unexpected(SignError::failed(text.error().display()));
  }
  return Bytes(text->begin(), text->end());
}

}  // namespace tavrel::sign::pkcs12
