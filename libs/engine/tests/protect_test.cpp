// Encrypted documents in a session: passwords at opening, the permissions of
// a user-password opening, and password protection added and taken away.
#include <gtest/gtest.h>

#include <string_view>

#include "corpus.h"
#include "engine_fixture.h"

namespace tavrel::engine {
namespace {

using testing::encrypted_pdf;

// Only a view into the buffer, so the buffer has to outlive it.
std::string_view text_of(const cos::SharedBuffer& bytes) {
  return {reinterpret_cast<const char*>(bytes->data()), bytes->size()};
}

// What `qpdf --show-encryption` says of the bytes, read with `password`.
std::string qpdf_encryption(const cos::SharedBuffer& bytes, const std::optional<std::string>& password) {
  cos::testing::TempDir dir;
  const auto path = dir / "saved.pdf";
  cos::testing::write_file(path, text_of(bytes));
  std::vector<std::string> args{"qpdf"};
  // With no password the option is left out, not passed empty.
  if (password) args.push_back("--password=" + *password);
  args.push_back("--show-encryption");
  args.push_back(path.string());
  auto shown = cos::testing::capture(args, true);
  // A failed run comes back as text too, so the search for an expected line fails and prints the
  // reason.
  return shown ? shown->out : std::string("qpdf did not run");
}

// -4 has all bits set but the lowest two, which the PDF standard reserves as 0.
constexpr std::int32_t kAll = -4;                 // every permission
// Clearing 0x20, the bit for annotations, gives -36.
constexpr std::int32_t kNoComments = -4 & ~0x20;  // everything but comments

TEST(EncryptedFileTest, WrongPasswordThenTheRightOne) {
  const auto bytes = encrypted_pdf(kAll);
  Session session;
  auto none = session.open("secret.pdf", std::nullopt, bytes, std::nullopt);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().display(), "the document is protected by a password");
  auto wrong = session.open("secret.pdf", std::nullopt, bytes, "guess");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().display(), "the password is incorrect");
  // Neither refusal used up an id: the counter is still 0, and the first document that opens gets
  // 1.
  EXPECT_EQ(session.next_id(), 0u);

  auto right = session.open("secret.pdf", std::nullopt, bytes, "user");
  ASSERT_TRUE(right) << right.error().display();
  EXPECT_EQ(right->value, 1u);
  const Document& doc = *session.get(*right);
  ASSERT_TRUE(doc.editor) << doc.unreadable.value_or("");
  EXPECT_TRUE(doc.info.encrypted);
  EXPECT_EQ(doc.info.title, "Secret");
  EXPECT_EQ(doc.page_count(), 1u);
  // The password that opened the file is kept in three places: on the document, for the renderer
  // and in the editor's keys.
  EXPECT_EQ(doc.password, "user");
  EXPECT_EQ(*doc.render_config.password, "user");
  EXPECT_EQ(doc.editor->keys, (Keys{"user", "user"}));
}

TEST(EncryptedFileTest, UserOpeningIsHeldToThePermissions) {
  const auto bytes = encrypted_pdf(kNoComments);
  Session session;
  auto user = *session.open("secret.pdf", std::nullopt, bytes, "user");
  auto owner = *session.open("secret.pdf", std::nullopt, bytes, "owner");
  // Being empty, it shows the order of the checks: under the user password the answer is about
  // permissions, so these are looked at before the content of the edit.
  const Edit comment = Edit::AddAnnotation{{}, {}};
  auto refused = session.apply(user, comment);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), EditError::Kind::NotPermitted);
  EXPECT_EQ(refused.error().display(),
            "the document's security settings don't allow comments; open it with the owner password to make this "
            "change");
  // The owner passes the check; an edit that carries no comment fails.
  EXPECT_EQ(session.apply(owner, comment).error().kind(), EditError::Kind::Failed);
}

TEST(EncryptedFileTest, RemovingSecurityRebuildsEverythingAndUndoes) {
  const auto bytes = encrypted_pdf(kAll);
  auto probe = std::make_shared<testing::Probe>();
  Session session(testing::probed_features(probe));
  auto id = *session.open("secret.pdf", std::nullopt, bytes, "owner");
  // Used through the edits and the undo below: they change the document in place, so the reference
  // stays good.
  Document& doc = *session.get(id);
  // A form edit that also drops the encryption: its narrow scope does not
  // hold, only a fresh inspection can read the new state.
  session.features().rows[Edit(Edit::FillField{}).index()] = [](cos::Document& graph, const Edit&,
                                                                EditCtx&) -> EditResult<> {
    graph.remove_encryption();
    return {};
  };
  // Counted from here, so that inspections made while opening don't matter.
  const int inspections = probe->inspections;
  auto filled = session.apply(id, Edit::FillField{"name", {}});
  ASSERT_TRUE(filled) << filled.error().display();
  EXPECT_EQ(probe->inspections, inspections + 1);
  EXPECT_FALSE(doc.info.encrypted);
  EXPECT_EQ(doc.info.title, "Secret");
  auto plain = cos::Document::open(doc.bytes);
  ASSERT_TRUE(plain.has_value()) << plain.error().display();
  EXPECT_EQ(testing::stored_info(*plain, "Title"), "Secret");

  // Undo returns to the file as read: encrypted, its own bytes.
  EXPECT_EQ(*session.undo(id), "Fill in name");
  EXPECT_TRUE(doc.info.encrypted);
  // The shared pointers are compared, so this asks for the very buffer that was opened and not
  // merely for equal content.
  EXPECT_EQ(doc.bytes, bytes);
  EXPECT_EQ(session.apply(id, Edit::RemoveSecurity{}).has_value(), true);
  EXPECT_FALSE(doc.info.encrypted);
  // The passwords must go from the keys, the document and the renderer alike, because the new
  // bytes are no longer encrypted.
  EXPECT_EQ(doc.editor->keys, Keys{});
  EXPECT_FALSE(doc.password);
  EXPECT_FALSE(doc.render_config.password);
  // Nothing left to remove.
  EXPECT_EQ(session.apply(id, Edit::RemoveSecurity{}).error().display(), "the document isn't protected");
}

TEST(ProtectTest, SignedDocumentIsNotEncrypted) {
  auto probe = std::make_shared<testing::Probe>();
  // Set before opening, so that the session finds the signature when it first reads the document.
  probe->signatures = {SignatureInfo{"Signature1", true, {}}};
  Session session(testing::probed_features(probe));
  auto id = *session.open("signed.pdf", std::nullopt, testing::make_pdf(), std::nullopt);
  Protection p;
  p.open_password = "open";
  auto applied = session.apply(id, Edit::Protect{p});
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().kind(), EditError::Kind::SignedDocument);
  EXPECT_EQ(applied.error().display(),
            "Protect with password isn't possible in a signed document: it would rewrite the file and invalidate the "
            "signatures");
  EXPECT_TRUE(session.get(id)->editor->undo.empty());
  // The refusal has to come before the graph is told of any encryption, or a refused edit would
  // leave its mark on the document.
  EXPECT_FALSE(session.get(id)->editor->graph.encryption_changed());
}

TEST(ProtectTest, Aes256ProtectionAndItsUndoAsQpdfReadsThem) {
  Session session;
  auto id = *session.open("plain.pdf", std::nullopt, testing::make_pdf(1, "/Title (Plain)"), std::nullopt);
  Protection p;
  p.open_password = "U";
  p.permissions_password = "O";
  p.printing = 1;  // low resolution
  p.changes = 2;   // filling in forms and signing
  p.allow_copy = true;
  // Makes no difference beside allow_copy: copying brings both 0x010 and 0x200, the second being
  // the bit for screen readers, as the value checked below shows.
  p.allow_screen_readers = false;
  p.method = 3;  // AES-256
  auto applied = session.apply(id, Edit::Protect{p});
  ASSERT_TRUE(applied) << applied.error().display();
  const Document& doc = *session.get(id);
  EXPECT_TRUE(doc.info.encrypted);
  EXPECT_EQ(doc.info.title, "Plain");
  // Read by the key of the encryption it made, with no password text; the
  // permissions password is kept once, in a secret buffer.
  const Keys& keys = doc.editor->keys;
  ASSERT_TRUE(keys.encryption);
  // The keys and the renderer hold the handler that the graph itself has, so the protected
  // document can be read without the text of U.
  EXPECT_EQ(keys.encryption, doc.editor->graph.handlers()[1]);
  EXPECT_FALSE(keys.password || keys.permissions_password);
  ASSERT_TRUE(keys.set_password);
  EXPECT_EQ(keys.set_password->view(), "O");
  EXPECT_FALSE(doc.password);
  EXPECT_FALSE(doc.render_config.password);
  EXPECT_EQ(doc.render_config.encryption, keys.encryption);

  auto saved = session.save_bytes(id);
  ASSERT_TRUE(saved) << saved.error().display();
  // -3116 is 0xFFFFF3D4. Its low twelve bits, 0x3D4, are 0x004 for printing, 0x010 and 0x200 for
  // copying, 0x100 for forms and the reserved 0x0C0. Clear are 0x800 for high resolution, 0x400
  // for assembling, 0x020 for annotations and 0x008 for other changes.
  const std::string encrypted = qpdf_encryption(*saved, "U");
  // 0x004 | 0x100 | 0x210 kept, the reserved bits set.
  for (const char* line : {"R = 6", "P = -3116", "print low resolution: allowed", "print high resolution: not allowed",
                           "modify forms: allowed", "modify annotations: not allowed",
                           "modify document assembly: not allowed", "extract for any purpose: allowed"})
    EXPECT_NE(encrypted.find(line), std::string::npos) << line << " in\n" << encrypted;
  // The title is kept, and only the password opens it.
  EXPECT_EQ(text_of(*saved).find("Plain"), std::string_view::npos);
  // A second session has none of the keys kept by the first, so the file must open by its password
  // alone.
  Session reader;
  EXPECT_EQ(reader.open("saved.pdf", std::nullopt, *saved, std::nullopt).error().display(),
            "the document is protected by a password");
  auto reopened = reader.open("saved.pdf", std::nullopt, *saved, "U");
  ASSERT_TRUE(reopened) << reopened.error().display();
  EXPECT_EQ(reader.get(*reopened)->info.title, "Plain");

  EXPECT_EQ(*session.undo(id), "Protect with password");
  EXPECT_FALSE(doc.info.encrypted);
  EXPECT_EQ(doc.editor->keys, (Keys{std::nullopt, std::nullopt}));
  auto plain = session.save_bytes(id);
  ASSERT_TRUE(plain) << plain.error().display();
  // No password is passed: the file saved after the undo has to be plain for qpdf as well.
  const std::string shown = qpdf_encryption(*plain, std::nullopt);
  EXPECT_NE(shown.find("File is not encrypted"), std::string::npos) << shown;
}

TEST(ProtectTest, EditOfAnEncryptedFileIsSavedEncrypted) {
  const auto bytes = encrypted_pdf(kAll);
  Session session;
  auto id = *session.open("secret.pdf", std::nullopt, bytes, "owner");
  ASSERT_TRUE(session.apply(id, Edit::SetInfo{"Title", "Changed in place"}));
  auto saved = session.save_bytes(id);
  ASSERT_TRUE(saved) << saved.error().display();
  // Appended to the file as read, under the same encryption.
  ASSERT_GT((*saved)->size(), bytes->size());
  // The size check above ends the test on a shorter file, so this comparison never reads past its
  // end.
  EXPECT_TRUE(std::equal(bytes->begin(), bytes->end(), (*saved)->begin()));
  // Strings in the appended part must be encrypted as well, so the new title can't be found as
  // plain text.
  EXPECT_EQ(text_of(*saved).find("Changed in place"), std::string_view::npos);
  // The edit was made under the owner password, yet the user password must still open the saved
  // file.
  const std::string shown = qpdf_encryption(*saved, "user");
  EXPECT_NE(shown.find("R = 6"), std::string::npos) << shown;

  Session reader;
  auto reopened = reader.open("secret.pdf", std::nullopt, *saved, "user");
  ASSERT_TRUE(reopened) << reopened.error().display();
  EXPECT_EQ(reader.get(*reopened)->info.title, "Changed in place");
  EXPECT_TRUE(reader.get(*reopened)->info.encrypted);
}

}  // namespace
}  // namespace tavrel::engine
