// Choosing the encryption of the next save: a new Standard security handler
// with its /Encrypt dictionary, or none.
#include <string>

#include "cos/document.h"
#include "crypt/security.h"
#include "platform/siphash.h"

namespace tavrel::cos {
namespace {

Object hex_string(const crypt::ByteVector& bytes) {
  return Object(PdfString(std::string(bytes.begin(), bytes.end()), true));
}

// A new file ID from the seed: two SipHash-1-3 values (keys zero) over the
// seed's length, the seed, a tag byte, and the length-prefixed words
// "tavrel id"; the same seed always gives the same ID.
std::string id_from_seed(const std::array<std::uint8_t, 32>& seed) {
  std::string id;
  for (std::uint8_t tag : {0, 1}) {
    std::vector<std::uint8_t> m;
    auto le64 = [&m](std::uint64_t v) {
      for (int k = 0; k < 8; ++k) m.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    };
    le64(32);
    m.insert(m.end(), seed.begin(), seed.end());
    m.push_back(tag);
    le64(9);
    for (char c : std::string_view("tavrel id")) m.push_back(static_cast<std::uint8_t>(c));
    const std::uint64_t h = platform::siphash<1, 3>(0, 0, m);
    for (int k = 7; k >= 0; --k) id.push_back(static_cast<char>((h >> (8 * k)) & 0xFF));
  }
  return id;
}

Dict encrypt_dictionary(const crypt::EncryptDict& d) {
  Dict out;
  out.set("Filter", Object::name("Standard"));
  out.set("V", Object(d.v));
  out.set("R", Object(d.r));
  out.set("Length", Object(d.length));
  out.set("O", hex_string(d.o));
  out.set("U", hex_string(d.u));
  out.set("P", Object(d.p));
  if (d.v >= 4) {
    Dict std_cf{{"Type", Object::name("CryptFilter")},
                {"CFM", Object::name(d.v == 4 ? "AESV2" : "AESV3")},
                {"Length", Object(d.v == 4 ? 16 : 32)},
                {"AuthEvent", Object::name("DocOpen")}};
    out.set("CF", Object(Dict{{"StdCF", Object(std::move(std_cf))}}));
    out.set("StmF", Object::name("StdCF"));
    out.set("StrF", Object::name("StdCF"));
    if (!d.encrypt_metadata) out.set("EncryptMetadata", Object(false));
  }
  if (d.v == 5) {
    out.set("OE", hex_string(d.oe));
    out.set("UE", hex_string(d.ue));
    out.set("Perms", hex_string(d.perms));
  }
  return out;
}

// The trailer's /Encrypt object, when it is one, is freed: the next save
// writes another or none.
void free_encrypt_object(Document& doc) {
  if (auto ref = doc.trailer().reference("Encrypt")) doc.free(ref->num, ref->gen);
}

}  // namespace

void Document::set_encryption(const crypt::EncryptionRequest& request) {
  std::string id;
  const Object* ids = trailer_.get("ID");
  if (ids && ids->as_array() && ids->as_array()->size() == 2) {
    if (const PdfString* first = ids->as_array()->front().as_string()) id = first->bytes;
  } else {
    id = id_from_seed(request.seed);
    trailer_.set("ID", Object(Array{Object(PdfString(id, true)), Object(PdfString(id, true))}));
  }
  auto handler = std::make_shared<const crypt::SecurityHandler>(crypt::create(request, crypt::as_bytes(id)));
  free_encrypt_object(*this);
  const std::uint32_t num = add(encrypt_dictionary(handler->dict()));
  trailer_.set("Encrypt", Object(ObjRef{num, 0}));
  handlers_[1] = std::move(handler);
  encrypt_numbers_[1] = num;
  encryption_changed_ = true;
}

void Document::remove_encryption() {
  free_encrypt_object(*this);
  trailer_.remove("Encrypt");
  handlers_[1].reset();
  encrypt_numbers_[1].reset();
  encryption_changed_ = true;
}

}  // namespace tavrel::cos
