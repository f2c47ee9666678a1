// Encrypted files: authentication while opening, decryption of what is
// loaded, the /Encrypt dictionary as read, and the walk's exemptions.
#include <gtest/gtest.h>

#include "cos/parser.h"
#include "cos/security.h"
#include "cos/writer.h"
#include "crypt_file.h"

namespace tavrel::cos {
namespace {

using crypt::CryptTarget;
using crypt::EncryptLevel;
using testing::EncryptedFile;
using testing::hex_text;
using testing::request;

// OpensAtEveryLevelWithEitherPassword runs its whole body once for each entry, so a level added
// here is covered there without further code.
constexpr EncryptLevel kLevels[] = {EncryptLevel::Rc4_40, EncryptLevel::Rc4_128, EncryptLevel::Aes_128,
                                    EncryptLevel::Aes_256};

// The text is copied into a buffer of its own, so the document does not depend on the caller's
// string. An empty password and std::nullopt are different inputs: the first is a password that
// was given, the second means none was.
CosResult<Document> open_text(const std::string& text, std::optional<std::string> password) {
  return Document::open_with_stream_limit(std::make_shared<const Buffer>(text.begin(), text.end()), std::move(password),
                                          Document::kDefaultStreamLimit);
}

// A small encrypted file: strings in the Info dictionary, a content stream,
// a stream with an indirect /Length, and the /Encrypt dictionary as 5 0 R.
std::string sample(const EncryptedFile& e, std::string_view trailer_extra = "") {
  testing::TestFile f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  f.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  // The number passed to e.str and e.data must be that of the object that holds the result. RC4
  // and AES-128 mix it into the key, so a string encrypted for another object would decrypt to
  // garbage. The empty keyword covers a plaintext of no bytes.
  f.object(3, "<< /Title " + e.str(3, "Secret title") + " /Keywords [" + e.str(3, "a") + " " + e.str(3, "") + "] >>");
  f.stream(4, e.data(4, "BT (Hello) Tj ET"));
  f.object(5, e.encrypt_dict());
  // Encrypted before object 8 is written, because /Length counts the encrypted bytes. With AES the
  // 20 characters are padded to 32 and follow a 16-byte initialization vector, so object 8 then
  // says 48; with RC4 it stays 20.
  const std::string seven = e.data(7, "indirect length data");
  f.object(7, "<< /Length 8 0 R >>\nstream\n" + seven + "\nendstream");
  f.object(8, std::to_string(seven.size()));
  f.xref_table("/Size 9 /Root 1 0 R /Info 3 0 R /Encrypt 5 0 R " + e.id_entry() + " " + std::string(trailer_extra));
  return f.text();
}

// The result is unwrapped without a check, so the text has to be one well-formed object.
Object parse(std::string_view text) {
  parser::Lexer lx(crypt::as_bytes(text), 0);
  return *lx.object_depth(0);
}

// Reads object 3 directly, the number sample() gives the Info dictionary. A missing title, or one
// that is not a string, becomes "(none)", so the caller's comparison fails with a readable value
// instead of a null dereference.
std::string title(const Document& d) {
  const SharedObject info = d.get(3);
  const Object* t = info->as_dict() ? info->as_dict()->get("Title") : nullptr;
  return t && t->as_string() ? t->as_string()->bytes : "(none)";
}

// Both passwords must lead to the same file key and the same plaintext at every level; they differ
// only in opened_as_user and in the password reported back.
TEST(Encrypted, OpensAtEveryLevelWithEitherPassword) {
  for (EncryptLevel level : kLevels) {
    SCOPED_TRACE(static_cast<int>(level));
    const EncryptedFile e(request(level, "user", "owner"));
    const std::string text = sample(e);
    for (auto [password, as_user] : {std::pair{"user", true}, {"owner", false}}) {
      auto d = open_text(text, password);
      ASSERT_TRUE(d.has_value()) << d.error().display();
      // An ASSERT, because the lines below dereference this handler.
      ASSERT_TRUE(d->handlers()[0]);
      EXPECT_EQ(d->handlers()[0]->opened_as_user(), as_user);
      // The password is a C string here; strlen leaves its terminating zero out of the expected
      // bytes.
      EXPECT_EQ(d->handlers()[0]->accepted_password(), crypt::ByteVector(password, password + std::strlen(password)));
      EXPECT_EQ(d->handlers()[0]->file_key(), e.handler.file_key());
      EXPECT_FALSE(d->handlers()[1]);
      // The 5 comes from /Encrypt 5 0 R in the trailer that sample() writes.
      EXPECT_EQ(d->encrypt_numbers()[0], std::optional<std::uint32_t>(5));
      EXPECT_TRUE(d->repair_notes().empty());

      EXPECT_EQ(title(*d), "Secret title");
      EXPECT_TRUE(d->get(3)->as_dict()->get("Title")->as_string()->hex);  // the mark stays
      const Array& keywords = *d->get(3)->as_dict()->get("Keywords")->as_array();
      EXPECT_EQ(keywords[0].as_string()->bytes, "a");
      EXPECT_EQ(keywords[1].as_string()->bytes, "");
      EXPECT_EQ(d->get(4)->as_stream()->data.view(), "BT (Hello) Tj ET");
      // The stream can only be cut out after 8 0 R has been resolved, so this also covers a load
      // that needs a second object of the same encrypted file.
      EXPECT_EQ(d->get(7)->as_stream()->data.view(), "indirect length data");
      // The /Encrypt dictionary is never decrypted.
      EXPECT_EQ(security::bytes_of(*d, *d->get(5)->as_dict(), "O"), testing::text_of(e.handler.dict().o));
    }
    // The empty string is tried as a password and found incorrect, while std::nullopt gets the
    // message that asks for one. The user password of this file is not empty, so opening without a
    // password cannot succeed.
    for (auto [password, text_shown] :
         {std::pair<std::optional<std::string>, const char*>{"wrong", "the password is incorrect"},
          {"", "the password is incorrect"},
          {std::nullopt, "the document is protected by a password"}}) {
      auto d = open_text(text, password);
      ASSERT_FALSE(d.has_value());
      EXPECT_EQ(d.error().display(), text_shown);
    }
  }
}

// With an empty user password, opening without a password succeeds and counts as the user. The
// owner password must still be recognized as the owner's on the same file, not hidden by the empty
// one that would also fit.
TEST(Encrypted, EmptyUserPasswordNeedsNoPassword) {
  const EncryptedFile e(request(EncryptLevel::Aes_256, "", "owner"));
  auto d = open_text(sample(e), std::nullopt);
  ASSERT_TRUE(d.has_value()) << d.error().display();
  EXPECT_TRUE(d->handlers()[0]->opened_as_user());
  EXPECT_EQ(title(*d), "Secret title");
  d = open_text(sample(e), "owner");
  ASSERT_TRUE(d.has_value());
  EXPECT_FALSE(d->handlers()[0]->opened_as_user());
}

// Each case edits the text of a valid /Encrypt dictionary and puts it back into the file. The
// refusals must name the cause instead of blaming the password; the last case is a defect that is
// tolerated.
TEST(Encrypted, RefusedHandlers) {
  const EncryptedFile e(request(EncryptLevel::Aes_256, "user", "owner"));
  // Finds the dictionary by its exact text, so encrypt_dict() has to give the same text on every
  // call. If it did not, find would return npos and replace would throw.
  auto with_dict = [&](const std::string& dict) {
    std::string text = sample(e);
    const std::string original = e.encrypt_dict();
    text.replace(text.find(original), original.size(), dict);
    return text;  // objects after 5 move: loading finds them by their headers
  };
  std::string r7 = e.encrypt_dict();
  // Old and new text are both 4 characters, so in this case nothing in the file moves.
  r7.replace(r7.find("/R 6"), 4, "/R 7");
  auto d = open_text(with_dict(r7), "user");
  ASSERT_FALSE(d.has_value());
  EXPECT_EQ(d.error().kind(), CosError::Kind::Unsupported);
  EXPECT_EQ(d.error().display(), "unsupported security: unsupported security handler: revision 7");

  std::string foreign = e.encrypt_dict();
  // The 9 characters of /Standard become 7. No password is given below, yet the error is about the
  // filter: the handler is judged before a password is asked for.
  foreign.replace(foreign.find("/Standard"), 9, "/FooSec");
  d = open_text(with_dict(foreign), std::nullopt);
  ASSERT_FALSE(d.has_value());
  EXPECT_EQ(d.error().display(), "unsupported security: unsupported security handler: /Filter /FooSec");

  std::string short_u = e.encrypt_dict();
  // Points at the first hexadecimal digit of /U. The space in the search text keeps it from
  // stopping at /UE.
  const std::size_t u = short_u.find("/U <") + 4;
  // Two digits make a byte, so 16 digits leave 40 of the 48 bytes. The right password is passed on
  // purpose: the length must be refused before the password is tested.
  short_u.erase(u, 16);  // 8 bytes fewer
  d = open_text(with_dict(short_u), "user");
  ASSERT_FALSE(d.has_value());
  EXPECT_EQ(d.error().display(),
            "unsupported security: malformed encryption dictionary: /O and /U must be 48 bytes for R5/R6");

  // Without /Filter the file opens.
  std::string no_filter = e.encrypt_dict();
  // The 17 characters are /Filter, a space and /Standard. A dictionary without the entry is read
  // as one of the standard handler.
  no_filter.erase(no_filter.find("/Filter /Standard"), 17);
  d = open_text(with_dict(no_filter), "user");
  ASSERT_TRUE(d.has_value()) << d.error().display();
  EXPECT_EQ(title(*d), "Secret title");
}

// Without /Length the key would be taken as 40 bits and the right password would fail. The reader
// then has to try 128 bits, and say so in its repair notes.
TEST(Encrypted, MissingKeyLengthTriesA128BitKey) {
  const EncryptedFile e(request(EncryptLevel::Rc4_128, "user", "owner"));
  std::string text = sample(e);
  // Changing one letter makes the key unknown to the reader and keeps the length at 11 characters,
  // so the offsets in the cross-reference table still hold.
  text.replace(text.find("/Length 128"), 11, "/Wength 128");
  auto d = open_text(text, "user");
  ASSERT_TRUE(d.has_value()) << d.error().display();
  EXPECT_EQ(
      d->repair_notes(),
      std::vector<std::string>{"the encryption dictionary gives no key length; the file opened with a 128-bit key"});
  EXPECT_EQ(title(*d), "Secret title");
  // The second attempt must not change the outcome for a wrong password: it is refused with the
  // usual message.
  EXPECT_EQ(open_text(text, "other").error().display(), "the password is incorrect");
  // A full rewrite states the key length it was read with, so that readers
  // do not take the 40-bit default and fail on the password.
  auto written = writer::write_full(*d, {});
  ASSERT_TRUE(written) << written.error().display();
  auto again = open_text(std::string(written->begin(), written->end()), "user");
  ASSERT_TRUE(again.has_value()) << again.error().display();
  // No note here means that the written file opened at the first attempt, with its key length
  // stated.
  EXPECT_TRUE(again->repair_notes().empty());
  EXPECT_EQ(again->handlers()[0]->dict().length, 128);
  // Info is looked up through the trailer, so the check does not rest on the rewrite keeping
  // number 3, as title() would.
  const SharedObject info = again->get(again->trailer().reference("Info").value());
  EXPECT_EQ(info->as_dict()->get("Title")->as_string()->bytes, "Secret title");
}

// Two other ways to reach the /Encrypt dictionary: written directly in the trailer, and found
// after the index had to be rebuilt.
TEST(Encrypted, DirectEncryptDictionaryAndRebuiltFiles) {
  const EncryptedFile e(request(EncryptLevel::Aes_128, "user", "owner"));
  testing::TestFile f;
  f.object(1, "<< /Type /Catalog /Pages 2 0 R /Lang " + e.str(1, "de") + " >>");
  f.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  // The dictionary stands in the trailer itself, so it has no object number and
  // encrypt_numbers()[0] is expected to be empty.
  f.xref_table("/Size 3 /Root 1 0 R /Encrypt " + e.encrypt_dict() + " " + e.id_entry());
  auto d = open_text(f.text(), "user");
  ASSERT_TRUE(d.has_value()) << d.error().display();
  EXPECT_FALSE(d->encrypt_numbers()[0].has_value());
  EXPECT_EQ(d->get(1)->as_dict()->get("Lang")->as_string()->bytes, "de");

  // Without startxref the index is rebuilt, and authentication follows.
  std::string cut = sample(e);
  // Everything from the last startxref on is cut, but the trailer dictionary stays, and with it
  // /Encrypt and the /ID entry that authentication needs.
  cut.erase(cut.rfind("startxref"));
  d = open_text(cut, "owner");
  ASSERT_TRUE(d.has_value()) << d.error().display();
  // Empty revisions show that the index was rebuilt and not read from the table, which is still in
  // the file.
  EXPECT_TRUE(d->revisions().empty());
  EXPECT_FALSE(d->handlers()[0]->opened_as_user());
  EXPECT_EQ(title(*d), "Secret title");
  EXPECT_FALSE(open_text(cut, "wrong").has_value());
}

// Only the object stream as a whole is encrypted. Decrypting the strings of its members once more
// would turn readable text into garbage.
TEST(Encrypted, ObjectStreamMembersAreDecryptedWithTheirStream) {
  for (EncryptLevel level : {EncryptLevel::Rc4_128, EncryptLevel::Aes_256}) {
    const EncryptedFile e(request(level, "", "owner"));
    testing::TestFile f;
    f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    f.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    // Members are stored in the clear inside the encrypted object stream.
    const std::string header = "10 0 11 16 ";
    // The first member takes 15 characters and a newline, so the second begins at 16, the offset
    // given in header. A change to the first text must be carried over to that number.
    const std::string body = "(member string)\n<< /K (plain) >>\n";
    f.stream(9, e.data(9, header + body), "/Type /ObjStm /N 2 /First " + std::to_string(header.size()));
    f.entry(10, XrefEntry::compressed(9, 0));
    f.entry(11, XrefEntry::compressed(9, 1));
    f.object(5, e.encrypt_dict());
    // A cross-reference stream is needed here: xref_table leaves out compressed entries, so
    // objects 10 and 11 could not be found.
    f.xref_stream(12, "/Root 1 0 R /Encrypt 5 0 R " + e.id_entry());
    auto d = open_text(f.text(), std::nullopt);
    ASSERT_TRUE(d.has_value()) << d.error().display();
    auto member = d->try_get(10);
    ASSERT_TRUE(member.has_value()) << member.error().display();
    ASSERT_TRUE((*member)->as_string()) << static_cast<int>((*member)->kind());
    EXPECT_EQ((*member)->as_string()->bytes, "member string");
    EXPECT_EQ(d->get(11)->as_dict()->get("K")->as_string()->bytes, "plain");
  }
}

// Tests the reading alone, without any decryption: the document only supplies the objects that the
// dictionaries refer to.
TEST(Encrypted, EncryptDictionaryAsRead) {
  testing::TestFile f;
  f.object(1, "<< /Type /Catalog >>");
  f.object(6, "(owner bytes)");
  // This is 2^32 - 4, the unsigned form of -4; reading /P has to wrap it to 32 signed bits.
  f.object(7, "4294967292");
  f.object(8, "<< /StdCF << /CFM /AESV2 /Length 16 >> /Bad 5 /Ref 9 0 R >>");
  f.object(9, "<< /CFM /V2 >>");
  const Document doc = f.document();
  // Expected length is in bits. From V4 on, the StdCF length counts: 16 is bytes and gives 128, 5
  // gives 40, and 128 is already bits. V5 gives 256 even where /Length says 40. Missing or
  // mistyped values fall back to 0 for /V and /R, 40 for the length below V4, and -1 for /P. The
  // real 1.0 is accepted as 1, but 2.5 is not a whole number and becomes 0.
  struct Case {
    std::string dict;
    std::int64_t v, r, length;
    std::int32_t p;
  } cases[] = {
      {"<< /V 1 /R 2 /P -4 >>", 1, 2, 40, -4},
      {"<< /V 2 /R 3 /Length 44 /P 7 0 R >>", 2, 3, 44, -4},  // /P written as 4294967292
      {"<< /V 4 /R 4 /CF 8 0 R >>", 4, 4, 128, -1},           // StdCF /Length 16 counts as bytes
      {"<< /V 4 /R 4 /CF << /StdCF << /Length 128 >> >> >>", 4, 4, 128, -1},
      {"<< /V 4 /R 4 /CF << /StdCF << /Length 5 >> >> >>", 4, 4, 40, -1},
      {"<< /V 4 /R 4 >>", 4, 4, 128, -1},
      {"<< /V 5 /R 6 /Length 40 /P 1.0 >>", 5, 6, 256, 1},
      {"<< /V /Four /R 2.5 /P (x) >>", 0, 0, 40, -1},
  };
  for (const auto& c : cases) {
    const Object parsed = parse(c.dict);
    const crypt::EncryptDict e = security::encrypt_dict(doc, *parsed.as_dict());
    // Comparing ties checks the four fields together; the dictionary text is printed to tell which
    // row failed.
    EXPECT_EQ(std::tie(e.v, e.r, e.length, e.p), std::tie(c.v, c.r, c.length, c.p)) << c.dict;
  }
  const Object parsed = parse(
      "<< /Filter /Standard /O 6 0 R /U (u) /CF 8 0 R /StmF /StdCF /StrF (x) "
      "/EFF /Emb /EncryptMetadata false >>");
  const crypt::EncryptDict e = security::encrypt_dict(doc, *parsed.as_dict());
  EXPECT_EQ(e.filter, "Standard");
  EXPECT_EQ(testing::text_of(e.o), "owner bytes");
  EXPECT_EQ(testing::text_of(e.u), "u");
  EXPECT_TRUE(e.oe.empty());
  // Entries that are not dictionaries are skipped; references are followed.
  EXPECT_EQ(e.cf, (std::vector<std::pair<std::string, crypt::Method>>{{"StdCF", crypt::Method::AESV2},
                                                                      {"Ref", crypt::Method::V2}}));
  EXPECT_EQ(e.stm_f, "StdCF");
  // /StrF was written as a string and not as a name, so it counts as not given and the default
  // Identity applies.
  EXPECT_EQ(e.str_f, "Identity");
  // The name is reported as written, although /CF has no entry Emb.
  EXPECT_EQ(e.eff, "Emb");
  EXPECT_FALSE(e.encrypt_metadata);
}

// Checks which strings and stream data the walk changes and which it must leave alone, with
// AES-128 and handlers made directly, without a file.
TEST(Walk, ExemptionsAndMarks) {
  crypt::EncryptionRequest req = request(EncryptLevel::Aes_128, "u", "o");
  // This makes the /Type /Metadata row below expect unchanged data; the handler at the end of the
  // test leaves the setting as request() gives it and expects the opposite.
  req.encrypt_metadata = false;
  const crypt::SecurityHandler h = crypt::create(req, crypt::as_bytes("id"));
  // The last argument selects the direction: false encrypts, true decrypts. The later decryption
  // has to repeat 12 and 0, since the AES-128 key depends on the object's number and generation.
  auto sealed = [&](const Object& o) { return security::walk(o, h, 12, 0, false); };
  // Compares bytes only. Whole strings would differ through the hexadecimal mark alone, even where
  // the text was left as it was.
  auto changed_string = [](const Object& before, const Object& after, std::string_view key) {
    return before.dict_of()->get(key)->as_string()->bytes != after.dict_of()->get(key)->as_string()->bytes;
  };

  // A signature dictionary keeps /Contents; every other string changes.
  for (std::string_view sig :
       {"<< /Type /Sig /Contents <0102> /Name (n) >>", "<< /Contents <0102> /ByteRange [0 1 2 3] /Name (n) >>",
        "<< /Type /DocTimeStamp /Contents (c) /Name (n) >>"}) {
    // A dictionary counts as a signature by either /Type or, without one, by having /ByteRange
    // beside /Contents.
    const Object before = parse(sig);
    const Object after = sealed(before);
    EXPECT_FALSE(changed_string(before, after, "Contents")) << sig;
    EXPECT_TRUE(changed_string(before, after, "Name")) << sig;
  }
  // With neither a signature type nor /ByteRange, /Contents is an ordinary string and has to be
  // encrypted.
  const Object plain = parse("<< /Contents (c) /Name (n) >>");
  EXPECT_TRUE(changed_string(plain, sealed(plain), "Contents"));

  // Streams: which data change.
  struct Case {
    // A /Crypt filter decides by its /Name, and without one it means Identity, which leaves the
    // data in clear. Parameters belong to the filter at the same place in the array: [null <<
    // /Name /StdCF >>] reaches a /Crypt in second place, but a single dictionary does not, so that
    // row stays unchanged.
    std::string_view dict;
    bool changes;
  } cases[] = {
      {"<< /Type /XRef /Contents (x) /ByteRange [] >>", false},
      {"<< /Type /Metadata /Subtype /XML >>", false},  // metadata left in clear
      {"<< /Filter [/Crypt] /DecodeParms << /Name /Identity >> >>", false},
      {"<< /Filter /Crypt >>", false},
      {"<< /Filter [/FlateDecode /Crypt] /DecodeParms [null << /Name /StdCF >>] >>", true},
      {"<< /Filter /Crypt /DecodeParms << /Name /StdCF >> >>", true},
      {"<< /Filter [/FlateDecode /Crypt] /DecodeParms << /Name /StdCF >> >>",
       false},  // a dictionary serves the first only
      {"<< /Type /EmbeddedFile >>", true},
      {"<< /Filter /FlateDecode >>", true},
  };
  for (const auto& c : cases) {
    Stream s;
    s.dict = *parse(c.dict).as_dict();
    s.data = Bytes::owned(std::string_view("stream bytes"));
    const Object after = sealed(Object(s));
    EXPECT_EQ(after.as_stream()->data.view() != "stream bytes", c.changes) << c.dict;
    // The stream dictionary's strings change whatever the data do: no
    // signature rule for stream dictionaries.
    if (s.dict.contains("Contents")) {
      // Reached by the /XRef row only. It also has /ByteRange, which in a plain dictionary would
      // have exempted /Contents.
      EXPECT_TRUE(changed_string(Object(s), after, "Contents"));
    }
  }

  // Encrypting marks strings hexadecimal; encrypting twice gives the same
  // bytes; decrypting gives the plaintext back, mark kept.
  const Object text = Object::string("plain text");
  const Object once = sealed(text);
  EXPECT_TRUE(once.as_string()->hex);
  // Holds only if the AES initialization vector is not drawn afresh for each call; with a random
  // one the two results would differ.
  EXPECT_EQ(once, sealed(text));
  const Object back = security::walk(once, h, 12, 0, true);
  EXPECT_EQ(back.as_string()->bytes, "plain text");
  EXPECT_TRUE(back.as_string()->hex);
  // Other values are copied; a stream's /Length is left for the writer.
  const Object mixed = parse("[1 2.5 /N true null 3 0 R << /Length 99 >>]");
  // The array holds no strings or stream data, so it must come back equal, with 3 0 R still a
  // reference.
  EXPECT_EQ(sealed(mixed), mixed);

  // Metadata streams are encrypted when the handler says so.
  const crypt::SecurityHandler all = crypt::create(request(EncryptLevel::Aes_128, "u", "o"), crypt::as_bytes("id"));
  Stream meta;
  meta.dict = *parse("<< /Type /Metadata >>").as_dict();
  meta.data = Bytes::owned(std::string_view("xmp"));
  // AES output is never as short as the 3 bytes put in, so this cannot pass or fail by chance.
  EXPECT_NE(security::walk(Object(meta), all, 1, 0, false).as_stream()->data.view(), "xmp");
}

}  // namespace
}  // namespace tavrel::cos
