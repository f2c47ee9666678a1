// The steps run on a generated file by the test program, checked with other
// tools.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>

#include "builder.h"
#include "cos/writer.h"
#include "create/pixels.h"
#include "filters/filters.h"
#include "platform/files.h"
#include "platform/process.h"

namespace tavrel::optimize {
namespace {

using testing::Pdf;

// The default status of -1 stands for a program that was not found or could not be run, so a check
// for status 0 fails in those cases too.
struct Output {
  int status = -1;
  std::string out;
};

// A bare name is looked up first, while one with a slash is used as it is; argv must have at least
// one element. Standard output and error are joined, so a search of the text also sees
// diagnostics.
Output run(std::vector<std::string> argv) {
  if (argv[0].find('/') == std::string::npos) {
    const auto found = platform::find_program(argv[0]);
    if (!found) return {};
    argv[0] = found->string();
  }
  auto r = platform::run_captured(argv, {});
  if (!r || !r->exit) return {};
  return {r->exit->code.value_or(-1), r->out + r->err};
}

// Smooth waves in red and green, with a ramp and a little noise in blue. The noise starts from a
// fixed seed and wraps in unsigned arithmetic, so each run gives the same picture.
std::vector<std::uint8_t> photo(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> out(std::size_t{w} * h * 3);
  std::uint32_t noise = 7;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      noise = noise * 1103515245u + 12345u;
      std::uint8_t* p = &out[(std::size_t{y} * w + x) * 3];
      p[0] = static_cast<std::uint8_t>(128 + 100 * std::sin(x / 90.0));
      p[1] = static_cast<std::uint8_t>(128 + 100 * std::cos(y / 70.0));
      // The top three bits of the noise add 0 to 7. At 3000 × 2000 the ramp ends at 4998 / 24 =
      // 208, so the sum is at most 215 and fits a byte.
      p[2] = static_cast<std::uint8_t>((x + y) / 24 + (noise >> 29));
    }
  return out;
}

// The picture of page 1 as a PPM at 72 dpi.
std::string raster(const std::string& file) { return run({"pdftoppm", "-r", "72", "-f", "1", "-l", "1", file}).out; }

// Peak signal-to-noise ratio in decibels, higher meaning closer. Different sizes or a very short
// text, such as the empty output of a failed run, give 0 and so fail a lower bound. Equal pictures
// give 99, because the formula would divide by zero. The bound of 30 used below allows a mean
// square error of about 65, or roughly 8 levels per sample.
double psnr(const std::string& a, const std::string& b) {
  // Both P6 of the same size: compare from the end, past the header.
  if (a.size() != b.size() || a.size() < 100) return 0;
  const std::size_t header = a.find("255\n") + 4;
  double sum = 0;
  for (std::size_t i = header; i < a.size(); ++i) {
    // Plain char may be signed, which would make 200 read as -56 and distort the difference.
    const double d = static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
    sum += d * d;
  }
  const double mse = sum / static_cast<double>(a.size() - header);
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST(StepsTool, AGeneratedFileThroughEveryStep) {
  for (const char* peer : {"pdfimages", "qpdf", "pdftoppm", "pdftotext"})
    if (!platform::find_program(peer)) GTEST_SKIP() << peer << " is not installed";
  Pdf pdf;
  const auto jpeg = create::encode_jpeg(3000, 2000, 3, photo(3000, 2000), 92);
  ASSERT_TRUE(jpeg);
  const std::uint32_t big = pdf.stream(
      "/Type /XObject /Subtype /Image /Width 3000 /Height 2000 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
      "/Filter /DCTDecode",
      *jpeg);
  std::vector<std::uint8_t> cmyk(200 * 200 * 4);
  for (std::size_t i = 0; i < cmyk.size(); ++i) cmyk[i] = static_cast<std::uint8_t>((i * 7) % 251);
  const std::uint32_t four = pdf.stream(
      "/Type /XObject /Subtype /Image /Width 200 /Height 200 /ColorSpace /DeviceCMYK /BitsPerComponent 8 "
      "/Filter /FlateDecode",
      filters::encode_flate(cmyk));
  const std::uint32_t unused = pdf.stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "0 0 1 1 re f");
  const std::uint32_t font = pdf.object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  // The photo covers 720 by 480 points, 10 by 6.67 inches, so its 3000 × 2000 pixels are at 300
  // ppi. The CMYK image has 200 pixels on one inch, 200 ppi. /Spare is in the page's resources but
  // not drawn here, which makes it the one unused XObject.
  const std::string content =
      "q 720 0 0 480 36 100 cm /Photo Do Q q 72 0 0 72 36 20 cm /Four Do Q "
      "BT /F1 14 Tf 150 40 Td (Smaller and the same) Tj ET";
  const std::uint32_t p1 = pdf.page(
      content, fmt::format("/MediaBox [0 0 792 612] /Resources << /Font << /F1 {} 0 R >> /XObject << /Photo {} 0 R "
                           "/Four {} 0 R /Spare {} 0 R >> >>",
                           font, big, four, unused));
  const std::uint32_t p2 =
      pdf.page("BT /F1 14 Tf 72 500 Td (Page two) Tj ET",
               fmt::format("/MediaBox [0 0 792 612] /Resources << /Font << /F1 {} 0 R >> >>", font));
  // Page 99 does not exist in a document of two pages, so this link is invalid; the other goes
  // through a destination name that the catalog defines below.
  const std::uint32_t dead = pdf.object("<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest [99 /Fit] >>");
  const std::uint32_t live = pdf.object("<< /Type /Annot /Subtype /Link /Rect [20 0 30 10] /Dest (used) >>");
  // Replaces the second page to give it both links. Its content stream was made by the builder, so
  // the reference is read back from the page before that is overwritten.
  pdf.set(p2, fmt::format("<< /Type /Page /Parent 1 0 R /MediaBox [0 0 792 612] /Contents {} 0 R /Resources << "
                          "/Font << /F1 {} 0 R >> >> /Annots [{} 0 R {} 0 R] >>",
                          *pdf.doc.get(p2)->dict_of()->reference("Contents").transform([](auto r) { return r.num; }),
                          font, dead, live));
  // Both names lead to the first page and are valid. They differ only in use: the live link refers
  // to (used), and nothing refers to (unused), which gives the one unreferenced destination.
  pdf.set(2, fmt::format("<< /Type /Catalog /Pages 1 0 R /Names << /Dests << /Names [(unused) [{0} 0 R /Fit] "
                         "(used) [{0} 0 R /Fit]] >> >> >>",
                         p1));

  // The process id keeps test programs running at the same time out of each other's files.
  const auto dir = std::filesystem::temp_directory_path() / fmt::format("optimize-steps-{}", ::getpid());
  std::filesystem::create_directories(dir);
  const std::string in = (dir / "in.pdf").string();
  const std::string out = (dir / "out.pdf").string();
  const auto written = cos::writer::write_full(pdf.doc, {});
  ASSERT_TRUE(written);
  ASSERT_TRUE(platform::write_file_atomically(
      in, std::string_view(reinterpret_cast<const char*>(written->data()), written->size())));

  const Output steps = run({TAVREL_OPTIMIZE_STEPS, in, out, "--images", "--unused", "--links", "--dests"});
  ASSERT_EQ(steps.status, 0) << steps.out;
  EXPECT_NE(steps.out.find("\"images_resampled\": 1"), std::string::npos) << steps.out;
  EXPECT_NE(steps.out.find("\"unused_xobjects\": 1"), std::string::npos) << steps.out;
  EXPECT_NE(steps.out.find("\"invalid_links\": 1"), std::string::npos) << steps.out;
  EXPECT_NE(steps.out.find("\"unreferenced_dests\": 1"), std::string::npos) << steps.out;

  // The photo is halved to 150 ppi; the CMYK image is as it was.
  const std::string images = run({"pdfimages", "-list", out}).out;
  EXPECT_TRUE(std::regex_search(images, std::regex(R"(image\s+1500\s+1000\s+rgb\s+3\s+8\s+jpeg\s.*\s150\s+150\s)")))
      << images;
  EXPECT_TRUE(std::regex_search(images, std::regex(R"(image\s+200\s+200\s+cmyk\s+4\s+8\s+image)"))) << images;

  // The measured resolution is the smaller one pdfimages gives the input,
  // image by image.
  const std::string table = run({TAVREL_OPTIMIZE_STEPS, "--ppi", in}).out;
  const std::string listed = run({"pdfimages", "-list", in}).out;
  // Captures object number, generation, and horizontal and vertical ppi. The first two form the
  // key under which the tool prints its own figure.
  const std::regex line(R"(image\s+\d+\s+\d+\s+\w+\s+\d+\s+\d+\s+\w+\s+\w+\s+(\d+)\s+(\d+)\s+(\d+)\s+(\d+))");
  std::size_t compared = 0;
  for (auto it = std::sregex_iterator(listed.begin(), listed.end(), line); it != std::sregex_iterator(); ++it) {
    const auto& row = *it;
    std::smatch m;
    ASSERT_TRUE(
        std::regex_search(table, m, std::regex(fmt::format("\"{} {}\": ([0-9.]+)", row[1].str(), row[2].str()))))
        << table;
    // pdfimages prints whole numbers, hence the tolerance of 1.
    EXPECT_NEAR(std::stod(m[1]), std::min(std::stod(row[3]), std::stod(row[4])), 1) << row.str();
    ++compared;
  }
  // Without this count the loop would pass unnoticed if the pattern matched no row.
  EXPECT_EQ(compared, 2u) << listed;

  const std::string json = run({"qpdf", "--json", out}).out;
  std::size_t links = 0;
  // Moving one character past each match keeps the search from finding the same link again.
  for (std::size_t at = 0; (at = json.find("\"/Subtype\": \"/Link\"", at)) != std::string::npos; ++at) ++links;
  EXPECT_EQ(links, 1u);
  // qpdf writes text strings with a u: prefix in its JSON. Searching with it keeps "used" from
  // being found inside "unused".
  EXPECT_NE(json.find("u:used"), std::string::npos);
  EXPECT_EQ(json.find("u:unused"), std::string::npos);

  const Output check = run({"qpdf", "--check", out});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(check.out.find("WARNING"), std::string::npos) << check.out;
  // The first page holds the resampled photo, so the pictures may differ a little, but the text of
  // both pages must stay exactly the same.
  EXPECT_GE(psnr(raster(in), raster(out)), 30);
  EXPECT_EQ(run({"pdftotext", out, "-"}).out, run({"pdftotext", in, "-"}).out);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tavrel::optimize
