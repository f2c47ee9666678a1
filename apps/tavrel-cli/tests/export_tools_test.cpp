// The export tools run from a script: the files land in the folder and the
// result is printed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli_fixture.h"
#include "json/write.h"

namespace tavrel::cli {
namespace {

namespace fs = std::filesystem;
using testing::run_cli;
using testing::TempDir;
using testing::write_file;

// One page drawing a 2 × 2 gray image.
std::string image_pdf() {
  render::testing::PdfFixture pdf;
  // The pages node and the page name each other (/Kids and /Parent), so object numbers are
  // reserved here first and the bodies filled in with set once both are known.
  const int catalog = pdf.reserve();
  const int pages = pdf.reserve();
  // One component of 8 bits makes one byte per pixel, so 2 × 2 pixels need exactly the four bytes
  // of the stream.
  const int image =
      pdf.add_stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8",
                     "\x10\x20\x30\x40");
  const int content = pdf.add_stream("", "q 100 0 0 100 0 0 cm /Im0 Do Q");
  const int page = pdf.add("<< /Type /Page /Parent " + std::to_string(pages) +
                           " 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /Im0 " + std::to_string(image) +
                           " 0 R >> >> /Contents " + std::to_string(content) + " 0 R >>");
  pdf.set(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>");
  return pdf.build(catalog);
}

TEST(ExportScript, AllImagesWrittenAndPrinted) {
  TempDir dir;
  const std::string source = image_pdf();
  write_file(dir / "scan.pdf", source);
  const fs::path out = dir / "images";
  // The paths are pasted into the JSON as they are, so they must hold no quote or backslash. The
  // script opens a single document, and the next step addresses it as doc 1.
  write_file(dir / "steps.json", R"([{"tool": "doc_open", "args": {"path": ")" + (dir / "scan.pdf").string() +
                                     R"("}}, {"tool": "doc_export_all_images", "args": {"doc": 1, "folder": ")" +
                                     out.string() + R"("}}])");
  const auto r = run_cli({"run", "--script", (dir / "steps.json").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  // The name joins the source's stem, the page number and an image number padded to four digits.
  // The test never creates the images folder, so the export has to make it.
  const fs::path written = out / "scan_Page_1_Image_0001.png";
  EXPECT_TRUE(fs::is_regular_file(written));
  EXPECT_NE(r.out.find("\"count\": 1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"path\": \"" + written.string() + "\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"skipped\": []"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace tavrel::cli
