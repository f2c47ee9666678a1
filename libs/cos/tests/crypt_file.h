// Builds small encrypted PDF files for the tests: strings and stream data
// encrypted for their object numbers, and the /Encrypt dictionary's text.
#pragma once

#include <string>
#include <string_view>

#include <fmt/format.h>

#include "crypt/security.h"
#include "test_file.h"

namespace tavrel::cos::testing {

// Two uppercase digits for each byte between angle brackets, so "a" gives <61> and no byte needs
// an escape. The loop takes unsigned char because a negative char would be formatted with a minus
// sign.
inline std::string hex_text(std::string_view bytes) {
  std::string out = "<";
  for (unsigned char c : bytes) out += fmt::format("{:02X}", c);
  return out + ">";
}

inline std::string text_of(const crypt::ByteVector& b) { return std::string(b.begin(), b.end()); }

inline crypt::EncryptionRequest request(crypt::EncryptLevel level, std::string user, std::string owner) {
  crypt::EncryptionRequest r;
  // A fixed seed (11, 12, 13 and so on) gives the same request on every run.
  for (std::size_t i = 0; i < r.seed.size(); ++i) r.seed[i] = static_cast<std::uint8_t>(i + 11);
  r.user_password = std::move(user);
  r.owner_password = std::move(owner);
  r.level = level;
  return r;
}

class EncryptedFile {
 public:
  // The constructor derives the handler from these bytes and id_entry() writes them out; the two
  // must agree for a reader to arrive at the same key.
  static constexpr std::string_view kId = "0123456789abcdef";

  explicit EncryptedFile(const crypt::EncryptionRequest& request)
      : handler(crypt::create(request, crypt::as_bytes(kId))) {}

  // An encrypted string in hexadecimal form.
  std::string str(std::uint32_t num, std::string_view plain,
                  crypt::CryptTarget target = crypt::CryptTarget::string()) const {
    // Encrypted for generation 0 of object `num`, so the result belongs in that object only.
    return hex_text(
        text_of(handler.apply(handler.method(target), num, 0, crypt::as_bytes(plain), crypt::Direction::Encrypt)));
  }
  // Raw bytes, not hexadecimal text. A cipher may lengthen them, so /Length has to count the
  // result and not `plain`.
  std::string data(std::uint32_t num, std::string_view plain,
                   crypt::CryptTarget target = crypt::CryptTarget::stream()) const {
    return text_of(handler.apply(handler.method(target), num, 0, crypt::as_bytes(plain), crypt::Direction::Encrypt));
  }

  std::string encrypt_dict() const {
    const crypt::EncryptDict& d = handler.dict();
    std::string s = fmt::format("<< /Filter /Standard /V {} /R {} /Length {} /O {} /U {} /P {}", d.v, d.r, d.length,
                                hex_text(text_of(d.o)), hex_text(text_of(d.u)), d.p);
    // Strings and streams share one crypt filter: AESV2 with 16 bytes for /V 4, otherwise AESV3
    // with 32.
    if (d.v >= 4)
      s += fmt::format(
          " /CF << /StdCF << /Type /CryptFilter /CFM /{} /Length {} /AuthEvent /DocOpen >> >>"
          " /StmF /StdCF /StrF /StdCF",
          d.v == 4 ? "AESV2" : "AESV3", d.v == 4 ? 16 : 32);
    if (!d.encrypt_metadata) s += " /EncryptMetadata false";
    if (d.v == 5)
      s += fmt::format(" /OE {} /UE {} /Perms {}", hex_text(text_of(d.oe)), hex_text(text_of(d.ue)),
                       hex_text(text_of(d.perms)));
    return s + " >>";
  }
  std::string id_entry() const { return fmt::format("/ID [{0} {0}]", hex_text(kId)); }

  crypt::SecurityHandler handler;
  TestFile file;
};

}  // namespace tavrel::cos::testing
