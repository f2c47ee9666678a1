// Ghostscript's PDF/A-2b output of real-world files (with its own sRGB
// profile as the output intent): each file verifies compliant, or every
// issue left is listed with the reason, and the declared conformance agrees
// with exiftool's reading of the same XMP.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <fmt/format.h>

#include "corpus.h"
#include "preflight/preflight.h"

namespace tavrel::preflight {
namespace {

namespace fs = std::filesystem;

constexpr const char* kGhostscriptProfile = "/usr/share/color/icc/ghostscript/srgb.icc";

// Ghostscript's PDF/A prefix with the profile it is to embed.
fs::path prefix_in(const fs::path& dir) {
  fs::copy_file(kGhostscriptProfile, dir / "srgb.icc");
  std::ifstream in("/usr/share/ghostscript/10.00.0/lib/PDFA_def.ps");
  std::stringstream text;
  text << in.rdbuf();
  std::string ps = text.str();
  const std::string from = "/ICCProfile (srgb.icc)";
  ps.replace(ps.find(from), from.size(), "/ICCProfile (" + (dir / "srgb.icc").string() + ")");
  std::ofstream(dir / "PDFA_def.ps") << ps;
  return dir / "PDFA_def.ps";
}

std::string exiftool_declared(const fs::path& file) {
  const auto run =
      cos::testing::capture({"exiftool", "-s3", "-XMP-pdfaid:Part", "-XMP-pdfaid:Conformance", file.string()});
  return run ? run->out : "";
}

TEST(CorpusPdfa, GhostscriptOutputVerifies) {
  if (!fs::is_directory(TAVREL_CORPUS_DIR)) GTEST_SKIP() << "no corpus";
  // Files whose output keeps issues, and why.
  const std::map<std::string, std::vector<std::string>> kept = {
      // Ghostscript copies annotations without making appearances for them.
      {"pdfjs/annotation-highlight-without-appearance.pdf", {"A Highlight annotation has no appearance stream"}},
      // Its hidden ink annotation keeps its flags.
      {"pdfjs/annotation_hidden_print.pdf", {"A Ink annotation isn't set to print, or is hidden"}},
      // A file attachment annotation keeps its (non-PDF/A) embedded file.
      {"qpdf/annotations-rotated-90.pdf", {"Embedded files must be PDF/A files themselves (use PDF/A-3 for others)"}},
  };
  const std::vector<std::string> files = {
      "pdfjs/Embedded_font.pdf",
      "pdfjs/TrueType_without_cmap.pdf",
      "pdfjs/annotation-button-widget.pdf",
      "pdfjs/annotation-highlight-without-appearance.pdf",
      "pdfjs/annotation-tx.pdf",
      "pdfjs/annotation_hidden_noview.pdf",
      "pdfjs/annotation_hidden_print.pdf",
      "pdfjs/ccitt_EndOfBlock_false.pdf",
      "pdfjs/checkbox-bad-appearance.pdf",
      "pdfjs/issue10084_reduced.pdf",
      "pdfjs/issue11016_reduced.pdf",
      "pdfjs/issue12120_reduced.pdf",
      "pdfjs/issue13316_reduced.pdf",
      "qpdf/11-pages-with-labels.pdf",
      "qpdf/20-pages.pdf",
      "qpdf/annotations-rotated-90.pdf",
      "qpdf/boxes.pdf",
      "qpdf/V4-aes.pdf",
      "qpdf/c-r3.pdf",
      "qpdf/bad-jpeg.pdf",
  };
  cos::testing::TempDir dir;
  const fs::path base = (dir / "out.pdf").parent_path();
  const fs::path prefix = prefix_in(base);
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    const fs::path out = base / "out.pdf";
    const auto gs = cos::testing::capture(
        {"gs", "-q", "-dPDFA=2", "-dBATCH", "-dNOPAUSE", "--permit-file-read=" + base.string() + "/",
         "-sDEVICE=pdfwrite", "-sColorConversionStrategy=RGB", "-dPDFACompatibilityPolicy=1",
         "-sOutputFile=" + out.string(), prefix.string(), (fs::path(TAVREL_CORPUS_DIR) / name).string()});
    ASSERT_TRUE(gs && gs->status == 0);
    auto doc = cos::Document::open(cos::testing::read_file(out));
    ASSERT_TRUE(doc);
    std::vector<std::string> messages;
    for (const Issue& issue : verify(*doc, Level::A2b)) messages.push_back(issue.message);
    const auto reason = kept.find(name);
    EXPECT_EQ(messages, reason == kept.end() ? std::vector<std::string>{} : reason->second);
    const Declared declared = preflight::declared(*doc);
    ASSERT_TRUE(declared.pdfa);
    EXPECT_EQ(fmt::format("{}\n{}\n", declared.pdfa->first, declared.pdfa->second), exiftool_declared(out));
    EXPECT_EQ(declared.output_intents, std::vector<std::string>{"sRGB"});
  }
}

}  // namespace
}  // namespace tavrel::preflight
