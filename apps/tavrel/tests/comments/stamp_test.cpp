// Create Custom Stamp's confirmation: the stamp, trimmed, joins the custom
// stamps and the stamp tool takes it.
#include <gtest/gtest.h>

#include "comments/comment_prefs.h"
#include "comments/stamps/custom_stamp.h"
#include "comments/stamps/stamp_draft.h"
#include "dialogs/result_apply.h"
#include "recording_app.h"

namespace tavrel::desktop {
namespace {

TEST(StampResults, ANewStampArmsTheStampTool) {
  testing::RecordingApp app;
  testing::open_tab(app, "Report.pdf");
  *app.stamp_draft = {" Approved ", " Office ", "stamp.pdf", nullptr};
  DialogOutcome o;
  o.create_stamp = true;
  dialogs::apply_after_close(app.room(), o, Dialog{Dialog::Kind::CreateStamp});
  ASSERT_EQ(app.custom_stamps.size(), 1u);
  EXPECT_EQ(app.custom_stamps[0].name, "Approved");
  EXPECT_EQ(app.custom_stamps[0].category, "Office");
  EXPECT_EQ(app.canvas_tool, (CanvasTool{CanvasTool::Kind::CustomStamp, 0}));
  EXPECT_TRUE(app.stamp_draft->name.empty());
}

}  // namespace
}  // namespace tavrel::desktop
