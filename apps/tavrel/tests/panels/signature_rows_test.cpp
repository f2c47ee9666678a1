// The Signatures page's rows come from the engine's validated list: the
// validation record in each entry's details gives the signer, revision,
// certification and status.
#include <gtest/gtest.h>

#include "engine/session.h"
#include "engine/signatures.h"
#include "engine_fixture.h"
#include "panels/inspector/inspector.h"

namespace tavrel::desktop {
namespace {

TEST(SignatureRows, ReadTheValidationRecords) {
  sign::pdf::SignatureInfo info;
  info.field_name = "Approval";
  info.is_signed = true;
  info.signer = "Ann Example";
  info.revision = 2;
  info.certified = true;
  info.status = sign::pdf::SignatureStatus::Invalid;
  engine::Session session;
  const auto id = session.open("a.pdf", std::nullopt, engine::testing::make_pdf(), std::nullopt);
  ASSERT_TRUE(id);
  engine::Document& doc = *session.get(*id);
  doc.signatures = std::make_shared<const std::vector<engine::SignatureInfo>>(std::vector<engine::SignatureInfo>{
      {"Approval", true, info}, {"Empty", false, std::string("a record of another kind")}});
  const auto rows = sign_ui::rows_of(doc);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].signer.value_or("-") + " " + std::to_string(rows[0].revision) + " " +
                std::to_string(rows[0].status) + (rows[0].certified ? " certified" : ""),
            "Ann Example 2 2 certified");
  EXPECT_EQ(rows[1].field + " " + std::to_string(rows[1].status) + (rows[1].is_signed ? " signed" : " unsigned"),
            "Empty 1 unsigned");
}

}  // namespace
}  // namespace tavrel::desktop
