// The export job's base name: the document's name without its trailing
// ".pdf" and ".PDF" extensions.
#include <gtest/gtest.h>

#include "export/export_job.h"

namespace tavrel::desktop {
namespace {

TEST(ExportJob, BaseNameDropsTheTrailingPdfExtensions) {
  EXPECT_EQ(export_ui::export_base_name("Report.pdf.pdf"), "Report");
  EXPECT_EQ(export_ui::export_base_name("Report.Pdf"), "Report.Pdf");
  EXPECT_EQ(export_ui::export_base_name("Scan.pdf.PDF"), "Scan.pdf");
}

}  // namespace
}  // namespace tavrel::desktop
