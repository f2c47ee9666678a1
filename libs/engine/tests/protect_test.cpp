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

}  // namespace
}  // namespace tavrel::engine
