// Set Alternate Text's confirmation takes its draft, as one batch.
#include <gtest/gtest.h>

#include "a11y/a11y_drafts.h"
#include "dialogs/result_apply.h"
#include "recording_app.h"

namespace tavrel::desktop {
namespace {

TEST(AltTextResults, TheConfirmationTakesTheDraft) {
  testing::RecordingApp app;
  testing::open_tab(app, "Report.pdf");
  app.alt_draft->figures = {{1, "Chart"}, {2, std::nullopt}, {3, "Logo"}};
  app.alt_draft->texts = {" Chart ", "A river", "Logo"};
  app.alt_draft->decorative = {false, false, true};
  DialogOutcome o;
  o.alt_text = true;
  // The engine refuses alt text on a document without structure; what
  // counts here is the batch handed over and the draft taken.
  dialogs::apply_after_close(app.room(), o, Dialog{Dialog::Kind::AltText});
  EXPECT_TRUE(app.alt_draft->figures.empty());
  ASSERT_TRUE(app.status);
  EXPECT_TRUE(app.status->starts_with("Set alternate text failed: ")) << *app.status;
}

}  // namespace
}  // namespace tavrel::desktop
