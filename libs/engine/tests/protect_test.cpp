// Encrypted documents in a session: passwords at opening, the permissions of
// a user-password opening, and password protection added and taken away.
#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace tavrel::engine {
namespace {

using testing::encrypted_pdf;

constexpr std::int32_t kAll = -4;                // every permission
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
  EXPECT_EQ(session.next_id(), 0u);

  auto right = session.open("secret.pdf", std::nullopt, bytes, "user");
  ASSERT_TRUE(right) << right.error().display();
  EXPECT_EQ(right->value, 1u);
  const Document& doc = *session.get(*right);
  ASSERT_TRUE(doc.editor) << doc.unreadable.value_or("");
  EXPECT_TRUE(doc.info.encrypted);
  EXPECT_EQ(doc.info.title, "Secret");
  EXPECT_EQ(doc.page_count(), 1u);
  EXPECT_EQ(doc.password, "user");
  EXPECT_EQ(*doc.render_config.password, "user");
  EXPECT_EQ(doc.editor->keys, (Keys{"user", "user"}));
}

TEST(EncryptedFileTest, UserOpeningIsHeldToThePermissions) {
  const auto bytes = encrypted_pdf(kNoComments);
  Session session;
  auto user = *session.open("secret.pdf", std::nullopt, bytes, "user");
  auto owner = *session.open("secret.pdf", std::nullopt, bytes, "owner");
  const Edit comment = Edit::AddAnnotation{{}, {}};
  auto refused = session.apply(user, comment);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), EditError::Kind::NotPermitted);
  EXPECT_EQ(refused.error().display(),
            "the document's security settings don't allow comments; open it with the owner password to make this "
            "change");
  // The owner passes the check; this build has no comment library.
  EXPECT_EQ(session.apply(owner, comment).error().kind(), EditError::Kind::Failed);

}

TEST(EncryptedFileTest, RemovingSecurityRebuildsEverythingAndUndoes) {
  const auto bytes = encrypted_pdf(kAll);
  auto probe = std::make_shared<testing::Probe>();
  Session session(testing::probed_features(probe));
  auto id = *session.open("secret.pdf", std::nullopt, bytes, "owner");
  Document& doc = *session.get(id);
  // A form edit that also drops the encryption: its narrow scope does not
  // hold, only a fresh inspection can read the new state.
  session.features().rows[Edit(Edit::FillField{}).index()] = [](cos::Document& graph, const Edit&,
                                                                 EditCtx&) -> EditResult<> {
    graph.remove_encryption();
    return {};
  };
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
  EXPECT_EQ(doc.bytes, bytes);
  EXPECT_EQ(session.apply(id, Edit::RemoveSecurity{}).has_value(), true);
  EXPECT_FALSE(doc.info.encrypted);
  EXPECT_EQ(doc.editor->keys, Keys{});
  EXPECT_FALSE(doc.password);
  EXPECT_FALSE(doc.render_config.password);
  // Nothing left to remove.
  EXPECT_EQ(session.apply(id, Edit::RemoveSecurity{}).error().display(), "the document isn't protected");
}

TEST(ProtectTest, SignedDocumentIsNotEncrypted) {
  auto probe = std::make_shared<testing::Probe>();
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
  EXPECT_FALSE(session.get(id)->editor->graph.encryption_changed());
}

}  // namespace
}  // namespace tavrel::engine
