// The redaction dialogs' confirmations: what their statuses say, which
// hidden-information codes are removed, and a refusal said instead of the
// dialog's own message.
#include <gtest/gtest.h>

#include <utility>

#include "dialogs/result_apply.h"
#include "recording_app.h"
#include "redaction/redaction.h"

namespace tavrel::desktop {
namespace {

using testing::open_tab;
using Kind = Dialog::Kind;

TEST(RedactionResults, MessagesAndCodes) {
  EXPECT_EQ(redact_ui::redactions_applied(1), "Applied 1 redaction mark. Save to remove the content from the file.");
  EXPECT_EQ(redact_ui::redactions_applied(0), "Applied 0 redaction marks. Save to remove the content from the file.");
  EXPECT_EQ(redact_ui::hidden_removed(1), "Removed 1 hidden item. Save to remove them from the file.");
  EXPECT_EQ(redact_ui::hidden_removed(3), "Removed 3 hidden items. Save to remove them from the file.");

  const redact_ui::HiddenCategory categories[] = {{2, 4, true}, {0, 7, true}, {5, 1, false}, {1, 9, true}};
  const auto [codes, items] = redact_ui::hidden_codes(categories);
  EXPECT_EQ(codes, (std::vector<std::uint8_t>{4, 9})) << "a checked category of count 0 adds no code";
  EXPECT_EQ(items, 3u);
}

// The dialog's main button pressed, through the dialog host's fixed order.
void confirm(testing::RecordingApp& app, Kind kind) {
  DialogOutcome o;
  o.confirmed = Dialog{kind};
  dialogs::apply_before_close(app.room(), o, Dialog{kind});
}

TEST(RedactionResults, ARefusedRedactionSaysWhyInsteadOfItsMessage) {
  // A file without marks has nothing to apply, and the marked file holds no
  // metadata (category 0) to remove: the refusal is what the status says.
  for (const auto& [kind, bytes] : {std::pair{Kind::RedactApply, engine::testing::make_pdf(1)},
                                    std::pair{Kind::RemoveHidden, engine::testing::marked_pdf()}}) {
    testing::RecordingApp app;
    open_tab(app, "r.pdf", bytes);
    app.redact_drafts->hidden = {{1, 0, true}};
    confirm(app, kind);
    ASSERT_TRUE(app.status);
    EXPECT_NE(app.status->find(" failed: "), std::string::npos) << *app.status;
    EXPECT_NE(*app.status, redact_ui::redactions_applied(2));
  }
  // Marks that apply give the dialog's own message.
  {
    testing::RecordingApp app;
    open_tab(app, "r.pdf", engine::testing::marked_pdf());
    confirm(app, Kind::RedactApply);
    EXPECT_EQ(app.status, redact_ui::redactions_applied(2));
  }
  // Sanitising succeeds even with nothing to remove.
  testing::RecordingApp app;
  open_tab(app, "r.pdf", engine::testing::marked_pdf());
  confirm(app, Kind::Sanitize);
  ASSERT_TRUE(app.status);
  EXPECT_EQ(app.status->find(" failed: "), std::string::npos) << *app.status;
}

}  // namespace
}  // namespace tavrel::desktop
