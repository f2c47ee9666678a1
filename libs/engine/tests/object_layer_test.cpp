// What the engine reads of an encrypted document: the permissions of the
// opening and the password bytes the object layer accepted.
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "object_layer.h"

namespace tavrel::engine {
namespace {

// The same bytes are opened once with each password. The permission bits read are equal both
// times; only the owner flag differs, and that flag alone decides whether the edit is allowed.
TEST(ObjectLayer, PermissionsAndAcceptedPasswordOfTheOpening) {
  const cos::SharedBuffer bytes = testing::encrypted_pdf(0);
  for (auto [password, owner] : {std::pair{"user", false}, {"owner", true}}) {
    auto doc = cos::Document::open_with_password(bytes, password);
    ASSERT_TRUE(doc.has_value()) << doc.error().display();
    const auto p = opening_permissions(*doc);
    ASSERT_TRUE(p.has_value());
    // As 32 bits, -3904 is 0xFFFFF0C0, the same base value the next test combines with its
    // requested permissions.
    EXPECT_EQ(p->bits, static_cast<std::uint32_t>(-3904));
    EXPECT_EQ(p->owner, owner);
    EXPECT_EQ(accepted_password(*doc), std::optional<std::string>(password));
    // A user-password opening is held to /P; the owner's is not.
    EXPECT_EQ(check_permission(Edit::SetInfo{"Title", "x"}, *p).has_value(), owner);
  }
  auto plain = cos::Document::open(testing::make_pdf());
  ASSERT_TRUE(plain.has_value());
  // An unencrypted document yields no value at all, rather than a set of permissions with
  // everything granted.
  EXPECT_FALSE(opening_permissions(*plain).has_value());
  EXPECT_FALSE(accepted_password(*plain).has_value());
}

// Walks one document from unprotected to protected and back; `encrypted_for_saving` must follow
// each change.
TEST(ObjectLayer, ProtectionRequestsReachTheObjectLayer) {
  auto doc = cos::Document::open(testing::make_pdf());
  ASSERT_TRUE(doc.has_value());
  EXPECT_FALSE(encrypted_for_saving(*doc));
  EncryptionRequest r;
  r.user_password = "user";
  r.owner_password = "owner";
  r.permissions = 0x804;
  r.method = 2;
  r.encrypt_metadata = false;
  ASSERT_TRUE(set_encryption(*doc, r).has_value());
  EXPECT_TRUE(encrypted_for_saving(*doc));
  const crypt::EncryptDict& made = doc->handlers()[1]->dict();
  // Method 2 of the request comes out as revision 4 in the encryption dictionary.
  EXPECT_EQ(made.r, 4);
  // The requested bits are set on top of the base: 0xFFFFF0C0 | 0x804 = 0xFFFFF8C4, stored as a
  // signed number.
  EXPECT_EQ(made.p, static_cast<std::int32_t>(0xFFFFF0C0u | 0x804u));
  EXPECT_FALSE(made.encrypt_metadata);
  // An unknown method is reported as a failure. The protection set earlier is then taken off
  // explicitly.
  r.method = 4;
  EXPECT_FALSE(set_encryption(*doc, r).has_value());
  remove_encryption(*doc);
  EXPECT_FALSE(encrypted_for_saving(*doc));
}

}  // namespace
}  // namespace tavrel::engine
