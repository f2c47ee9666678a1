// Choosing the encryption of the next save: the /ID, the new /Encrypt
// dictionary, the handlers and what is freed.
#include <gtest/gtest.h>

#include "cos/security.h"
#include "crypt_file.h"
#include "platform/siphash.h"

namespace tavrel::cos {
namespace {

using crypt::EncryptLevel;
using testing::request;

TEST(SipHash, ReferenceVector) {
  // The SipHash-2-4 example of its paper; 1-3 is the same code with fewer rounds.
  std::vector<std::uint8_t> m(15);
  for (std::size_t i = 0; i < m.size(); ++i) m[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ((platform::siphash<2, 4>(0x0706050403020100ULL, 0x0F0E0D0C0B0A0908ULL, m)), 0xa129ca6149be45e5ULL);
  EXPECT_NE((platform::siphash<1, 3>(0, 0, m)), (platform::siphash<2, 4>(0, 0, m)));
}

// The two /ID strings of the trailer.
std::pair<std::string, std::string> ids(const Document& d) {
  const Array& a = *d.trailer().get("ID")->as_array();
  return {a.at(0).as_string()->bytes, a.at(1).as_string()->bytes};
}

// Opens the new /Encrypt dictionary as a file reader would.
std::expected<crypt::SecurityHandler, crypt::CryptError> reopen(const Document& d, const std::string& password) {
  const SharedObject dict = d.resolve(*d.trailer().get("Encrypt"));
  return crypt::SecurityHandler::open(security::encrypt_dict(d, *dict->as_dict()), crypt::as_bytes(ids(d).first),
                                      password);
}

TEST(SetEncryption, NewIdFromTheSeed) {
  Document a = Document::new_empty(), b = Document::new_empty();
  a.set_encryption(request(EncryptLevel::Aes_256, "u", "o"));
  b.set_encryption(request(EncryptLevel::Aes_256, "u", "o"));
  const auto [first, second] = ids(a);
  EXPECT_EQ(first.size(), 16u);
  EXPECT_EQ(first, second);
  EXPECT_TRUE(a.trailer().get("ID")->as_array()->at(0).as_string()->hex);
  EXPECT_EQ(ids(a), ids(b));  // the same seed, the same ID
  crypt::EncryptionRequest other = request(EncryptLevel::Aes_256, "u", "o");
  other.seed[0] ^= 1;
  Document c = Document::new_empty();
  c.set_encryption(other);
  EXPECT_NE(ids(c), ids(a));

  // /ID [<a> <b>] stays, and the key comes from <a>; one or three elements
  // are replaced.
  Document kept = Document::new_empty();
  kept.trailer_mut().set("ID", Object(Array{Object::string("first"), Object::string("second")}));
  kept.set_encryption(request(EncryptLevel::Rc4_128, "u", "o"));
  EXPECT_EQ(ids(kept), (std::pair<std::string, std::string>{"first", "second"}));
  EXPECT_TRUE(reopen(kept, "u").has_value());
  for (std::size_t n : {1u, 3u}) {
    Document odd = Document::new_empty();
    odd.trailer_mut().set("ID", Object(Array(n, Object::string("x"))));
    odd.set_encryption(request(EncryptLevel::Rc4_128, "u", "o"));
    EXPECT_EQ(ids(odd), ids(a)) << n;
  }
}

TEST(SetEncryption, DictionaryAtEachLevel) {
  struct Case {
    EncryptLevel level;
    bool encrypt_metadata;
    std::vector<std::string> keys;
  } cases[] = {
      {EncryptLevel::Rc4_40, false, {"Filter", "V", "R", "Length", "O", "U", "P"}},
      {EncryptLevel::Rc4_128, true, {"Filter", "V", "R", "Length", "O", "U", "P"}},
      {EncryptLevel::Aes_128,
       false,
       {"Filter", "V", "R", "Length", "O", "U", "P", "CF", "StmF", "StrF", "EncryptMetadata"}},
      {EncryptLevel::Aes_128, true, {"Filter", "V", "R", "Length", "O", "U", "P", "CF", "StmF", "StrF"}},
      {EncryptLevel::Aes_256,
       true,
       {"Filter", "V", "R", "Length", "O", "U", "P", "CF", "StmF", "StrF", "OE", "UE", "Perms"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.level));
    Document d = Document::new_empty();
    crypt::EncryptionRequest r = request(c.level, "view", "master");
    r.encrypt_metadata = c.encrypt_metadata;
    r.permissions = 0;
    d.set_encryption(r);
    const auto ref = d.trailer().reference("Encrypt");
    ASSERT_TRUE(ref);
    EXPECT_EQ(*ref, (ObjRef{3, 0}));
    const Dict& e = *d.get(*ref)->as_dict();
    std::vector<std::string> keys;
    for (const auto& [key, value] : e) keys.push_back(key);
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(e.integer("P"), -3904);
    EXPECT_TRUE(e.get("O")->as_string()->hex);
    if (const Object* cf = e.get("CF")) {
      const Dict& std_cf = *cf->as_dict()->get("StdCF")->as_dict();
      EXPECT_EQ(std_cf.name("CFM"), c.level == EncryptLevel::Aes_128 ? "AESV2" : "AESV3");
      EXPECT_EQ(std_cf.integer("Length"), c.level == EncryptLevel::Aes_128 ? 16 : 32);
      EXPECT_EQ(std_cf.name("AuthEvent"), "DocOpen");
    }
    const crypt::EncryptDict& made = d.handlers()[1]->dict();
    const crypt::EncryptDict read = security::encrypt_dict(d, e);
    EXPECT_EQ(std::tie(read.v, read.r, read.length, read.p, read.o, read.u, read.oe, read.ue, read.perms, read.cf,
                       read.encrypt_metadata),
              std::tie(made.v, made.r, made.length, made.p, made.o, made.u, made.oe, made.ue, made.perms, made.cf,
                       made.encrypt_metadata));
    // Read back as a reader reads it, it opens with both passwords.
    for (auto [password, as_user] : {std::pair{"view", true}, {"master", false}}) {
      auto h = reopen(d, password);
      ASSERT_TRUE(h.has_value()) << password;
      EXPECT_EQ(h->file_key(), d.handlers()[1]->file_key());
      EXPECT_EQ(h->opened_as_user(), as_user);
    }
    EXPECT_FALSE(d.handlers()[0]);
    EXPECT_EQ(d.encrypt_numbers()[1], std::optional<std::uint32_t>(3));
    EXPECT_TRUE(d.encryption_changed());
  }
}

// A document opened from an encrypted file whose /Encrypt is 5 0 R.
Document opened_encrypted() {
  testing::EncryptedFile e(request(EncryptLevel::Rc4_128, "", "owner"));
  e.file.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  e.file.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  e.file.object(5, e.encrypt_dict());
  e.file.xref_table("/Size 6 /Root 1 0 R /Encrypt 5 0 R " + e.id_entry());
  return *Document::open(e.file.buffer());
}

TEST(SetEncryption, ReplacingAndRemoving) {
  Document d = opened_encrypted();
  const auto source_ids = ids(d);
  const auto input = d.handlers()[0];
  d.set_encryption(request(EncryptLevel::Aes_256, "a", "b"));
  EXPECT_FALSE(d.overlay().at(5).is_live());
  EXPECT_EQ(d.generation(5), 1);  // freed for its next use
  EXPECT_EQ(d.trailer().reference("Encrypt"), (ObjRef{6, 0}));
  EXPECT_EQ(d.handlers()[0], input);  // what is still loaded decrypts as before
  EXPECT_EQ(ids(d), source_ids);

  // A second call frees the first new object and adds another.
  d.set_encryption(request(EncryptLevel::Aes_128, "a", "b"));
  EXPECT_FALSE(d.overlay().at(6).is_live());
  EXPECT_EQ(d.trailer().reference("Encrypt"), (ObjRef{7, 0}));
  EXPECT_EQ(d.encrypt_numbers()[1], std::optional<std::uint32_t>(7));
  EXPECT_EQ(d.handlers()[1]->dict().r, 4);

  d.remove_encryption();
  EXPECT_FALSE(d.trailer().contains("Encrypt"));
  EXPECT_FALSE(d.overlay().at(7).is_live());
  EXPECT_FALSE(d.handlers()[1]);
  EXPECT_FALSE(d.encrypt_numbers()[1]);
  EXPECT_TRUE(d.encryption_changed());
  EXPECT_EQ(ids(d), source_ids);  // /ID stays
  EXPECT_EQ(d.encrypt_numbers()[0], std::optional<std::uint32_t>(5));

  // On a document without encryption nothing is freed, but the next save
  // is still marked as changed.
  Document plain = Document::new_empty();
  plain.remove_encryption();
  EXPECT_TRUE(plain.overlay().size() == 2 && plain.encryption_changed());
  // An inline /Encrypt dictionary is replaced, nothing freed.
  Document inline_dict = Document::new_empty();
  inline_dict.trailer_mut().set("Encrypt", Object(Dict{{"Filter", Object::name("Standard")}}));
  inline_dict.set_encryption(request(EncryptLevel::Rc4_40, "a", ""));
  EXPECT_EQ(inline_dict.trailer().reference("Encrypt"), (ObjRef{3, 0}));
  EXPECT_EQ(inline_dict.overlay().size(), 3u);

  // Clones made earlier keep their own handlers and flags.
  Document before = opened_encrypted();
  const Document snapshot = before.clone();
  before.remove_encryption();
  EXPECT_FALSE(snapshot.encryption_changed());
  EXPECT_TRUE(snapshot.trailer().contains("Encrypt"));
}

}  // namespace
}  // namespace tavrel::cos
