// The export: the job's base name, and the Export dialog's confirmation,
// which asks for a folder and then hands every page over with the job.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "dialogs/result_apply.h"
#include "export/export_job.h"
#include "recording_app.h"

namespace tavrel::desktop {
namespace {

TEST(ExportJob, BaseNameDropsTheTrailingPdfExtensions) {
  EXPECT_EQ(export_ui::export_base_name("Report.pdf.pdf"), "Report");
  EXPECT_EQ(export_ui::export_base_name("Report.Pdf"), "Report.Pdf");
  EXPECT_EQ(export_ui::export_base_name("Scan.pdf.PDF"), "Scan.pdf");
}

TEST(ExportJob, TheConfirmationAsksForAFolderThenHandsOverEveryPage) {
  ui::Harness h;
  testing::RecordingApp app;
  std::deque<Paths> answers{{"/chosen/folder"}};
  std::vector<Ask> asked;
  testing::answer_at_once(app.pickers, answers, asked);
  testing::start_quickly(h, app);
  testing::open_tab(app, "Report.pdf", engine::testing::make_pdf(3));
  std::vector<asks::ExportPages> handed;
  app.requests.handle<asks::ExportPages>([&](asks::ExportPages& r) { handed.push_back(std::move(r)); });

  // An export outcome from another dialog exports nothing.
  DialogOutcome stray;
  stray.export_pages = true;
  dialogs::apply_before_close(app.room(), stray, Dialog::marks(engine::commands::MarkKind::Watermark));
  EXPECT_TRUE(asked.empty());

  DialogOutcome o;
  o.export_pages = true;
  dialogs::apply_before_close(app.room(), o, Dialog::export_of(ExportKind::Text));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].kind, AskKind::Folder);
  EXPECT_EQ(asked[0].title, "Choose a folder for the exported files");
  EXPECT_TRUE(handed.empty()) << "the job waits for the folder";
  h.frame(app);
  ASSERT_EQ(handed.size(), 1u);
  const export_ui::ExportJob& job = handed[0].job;
  EXPECT_EQ(handed[0].folder, std::filesystem::path("/chosen/folder"));
  EXPECT_EQ(job.base_name, "Report");
  EXPECT_EQ(job.pages, (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(job.kind, static_cast<std::uint8_t>(ExportKind::Text));
  ASSERT_TRUE(job.progress);
  EXPECT_EQ(job.progress->total, 3u);
  EXPECT_EQ(job.progress->done, 0u);
}

}  // namespace
}  // namespace tavrel::desktop
