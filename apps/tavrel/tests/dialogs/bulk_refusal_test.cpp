// Shared field properties that the document refuses: the dialog stays open
// and shows why, and nothing of the batch is applied.
#include <gtest/gtest.h>

#include "comments/dialogs/props_draft.h"
#include "dialogs/result_apply.h"
#include "forms/fields/field_drafts.h"
#include "recording_app.h"

namespace tavrel::desktop {
namespace {

TEST(BulkFieldRefusal, TheEnginesReasonStaysInTheDialog) {
  testing::RecordingApp app;
  testing::open_tab(app, "Form.pdf", engine::testing::form_pdf());
  const engine::DocId id = app.tabs[0].doc_id;
  // Kept to compare at the end: an unchanged revision shows that the refused batch left the
  // document alone.
  const std::uint64_t revision = app.session.get(id)->revision;
  auto draft = bulk_fields::Draft::make(*app.session.get(id), {"a", "b"});
  ASSERT_TRUE(draft) << draft.error();
  draft->font_size.tick = true;
  // A negative font size passes into the draft and is refused only when the engine is asked to
  // apply it.
  draft->font_size.value = -1;
  app.field_drafts->bulk = std::move(*draft);
  DialogOutcome o;
  // The outcome of a dialog that wants to apply its draft and close. `apply_before_close` must
  // take `close` back on failure, or the dialog would vanish together with the reason stored in
  // its draft.
  o.bulk_fields = true;
  o.close = true;
  dialogs::apply_before_close(app.room(), o, Dialog{Dialog::Kind::BulkFieldProps});
  EXPECT_FALSE(o.close);
  ASSERT_TRUE(app.field_drafts->bulk && app.field_drafts->bulk->message);
  const std::string& message = *app.field_drafts->bulk->message;
  EXPECT_TRUE(message.starts_with("Change field properties failed: ")) << message;
  EXPECT_NE(message.find("font size"), std::string::npos);
  EXPECT_EQ(app.session.get(id)->revision, revision) << "neither field changed";
}

}  // namespace
}  // namespace tavrel::desktop
