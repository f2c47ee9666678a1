// Page pictures, text files and Word files of the real-world files against
// poppler: each first page drawn at 150 dpi and written as PNG is within a
// pixel of pdftoppm's size with nearly all pixels within 32 levels, and the
// text file, like the Word file as python-docx reads it, holds nearly all
// of pdftotext's words. Where poppler reads a file
// otherwise, the picture or text must be what MuPDF itself makes of it
// (mutool draw): the difference is then the interpreter's, not the export's.
#include <gtest/gtest.h>
#include <png.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <numeric>
#include <string>
#include <vector>

#include "corpus.h"
#include "corpus_paths.h"
#include "engine/image_export.h"
#include "engine/office_export.h"
#include "engine/session.h"
#include "office_readers.h"
#include "text_compare.h"

namespace tavrel::engine::image_export {
namespace {

namespace fs = std::filesystem;
using render::testing::Words;
using render::testing::words_of;

// A peer takes well under a second on these files but hangs on some
// damaged ones; such a file is passed over and counted.
constexpr std::chrono::seconds kPeerLimit{10};
constexpr double kDpi = 150;
// The largest difference, out of 255, that a colour channel may have for its pixel to count as
// alike.
constexpr int kLevels = 32;
// The floor against poppler is looser than the one against MuPDF below: poppler is another
// renderer with its own edges and glyph shapes, while mutool draws with the engine's own
// interpreter and should agree almost pixel for pixel.
constexpr double kMinShare = 0.97;
constexpr double kMinShareOfMupdf = 0.999;
constexpr double kMinWords = 0.95;

// Files whose page picture or text is neither poppler's nor MuPDF's, and why.
const std::map<std::string, std::string> kPictureDifferences = {};
// Keys are "folder/file", as over_corpus() builds the names. A listed file is still opened,
// compared and scored; Tally::problem() just drops its failure.
const std::map<std::string, std::string> kTextDifferences = {
    {"qpdf/append-xref-loop.pdf",
     "the newest cross-reference section frees the page tree's root: no page opens, poppler finds the old one"},
    {"qpdf/xref-compressed-in-compressed.pdf",
     "the repaired file draws two lines over each other, which the text layer reads as one line, letter by letter; "
     "poppler also counts one page more"},
};

// Files whose Word file holds fewer of pdftotext's words, and why: the
// export reads the pages' own text with the paragraph reader of text
// editing, not the rendered text layer that the text file takes.
const std::map<std::string, std::string> kDocxDifferences = {
    {"pdfjs/Type3WordSpacing.pdf",
     "Type 3 glyphs without a Unicode mapping: the paragraph reader gives the glyphs' shapes, pdftotext their names"},
    {"pdfjs/annotation-tx.pdf",
     "the missing words are in comment or form-field appearances, which pdftotext reads and the export leaves out"},
    {"pdfjs/annotation-tx2.pdf",
     "the missing words are in comment or form-field appearances, which pdftotext reads and the export leaves out"},
    {"pdfjs/annotation-tx3.pdf",
     "the missing words are in comment or form-field appearances, which pdftotext reads and the export leaves out"},
    {"pdfjs/annotation_hidden_noview.pdf",
     "the missing words are in comment or form-field appearances, which pdftotext reads and the export leaves out"},
    {"pdfjs/encrypted-attachment.pdf",
     "the page-text reader that text editing uses reads no line here (text_lines is empty too)"},
    {"pdfjs/issue10542_reduced.pdf",
     "pdftotext cuts the link text at the crop box (\"www.go\"); the paragraph holds the whole address"},
    {"pdfjs/issue11016_reduced.pdf",
     "a ligature glyph without a Unicode mapping: \"stu\" where pdftotext reads \"stuff\""},
    {"pdfjs/issue11131_reduced.pdf",
     "the page-text reader that text editing uses reads no line here (text_lines is empty too)"},
    {"pdfjs/issue11150_reduced.pdf",
     "a symbol font without a Unicode mapping: its codes as letters (\"qqqqqq\"), pdftotext's Greek (\"θθθ\")"},
    {"pdfjs/issue11242_reduced.pdf",
     "the page-text reader that text editing uses reads no line here (text_lines is empty too)"},
    {"pdfjs/issue11578_reduced.pdf",
     "the page-text reader that text editing uses reads no line here (text_lines is empty too)"},
    {"pdfjs/issue11740_reduced.pdf",
     "a font without a Unicode mapping read as Latin-1 by both, one letter more in the paragraph"},
    {"pdfjs/issue12418_reduced.pdf",
     "the page-text reader that text editing uses reads no line here (text_lines is empty too)"},
    {"qpdf/annotations-rotated-180.pdf",
     "the missing words are in comment or form-field appearances, which pdftotext reads and the export leaves out"},
    {"qpdf/annotations-rotated-270.pdf",
     "the missing words are in comment or form-field appearances, which pdftotext reads and the export leaves out"},
    {"qpdf/annotations-rotated-90.pdf",
     "the missing words are in comment or form-field appearances, which pdftotext reads and the export leaves out"},
    {"qpdf/append-xref-loop.pdf",
     "the newest cross-reference section frees the page tree's root: no page opens, poppler finds the old one"},
    {"qpdf/button-set.pdf",
     "the missing words are in comment or form-field appearances, which pdftotext reads and the export leaves out"},
    {"qpdf/digitally-signed.pdf",
     "the missing words are in comment or form-field appearances, which pdftotext reads and the export leaves out"},
    {"qpdf/direct-dr.pdf",
     "the missing words are in comment or form-field appearances, which pdftotext reads and the export leaves out"},
    {"qpdf/field-types.pdf",
     "the missing words are in comment or form-field appearances, which pdftotext reads and the export leaves out"},
    {"qpdf/form-fields-and-annotations-shared.pdf",
     "the missing words are in comment or form-field appearances, which pdftotext reads and the export leaves out"},
    {"qpdf/form-fields-and-annotations.pdf",
     "the missing words are in comment or form-field appearances, which pdftotext reads and the export leaves out"},
    {"qpdf/form-no-need-appearances-filled.pdf",
     "the missing words are in comment or form-field appearances, which pdftotext reads and the export leaves out"},
    {"qpdf/form-xobjects-some-resources2.pdf",
     "the second form's text takes its font from resources the form lacks; the paragraph reader leaves it out"},
    {"qpdf/need-appearances.pdf",
     "the missing words are in comment or form-field appearances, which pdftotext reads and the export leaves out"},
    {"qpdf/nontrivial-crypt-filter-decrypted.pdf",
     "the missing words are in comment or form-field appearances, which pdftotext reads and the export leaves out"},
    {"qpdf/nontrivial-crypt-filter.pdf",
     "the page-text reader that text editing uses reads no line here (text_lines is empty too)"},
};

// Runs a peer on the file: `args`, its password, the file, then `last`.
cos::testing::PeerRun peer(std::vector<std::string> args, const fs::path& path,
                           const std::optional<std::string>& password, const std::vector<std::string>& last = {}) {
  // The password option goes after the options already in args and ahead of the file. mutool
  // spells it -p and the poppler tools -upw, so args must begin with the tool's full path for this
  // test to tell them apart.
  if (password) args.insert(args.end(), {args.front() == "/usr/bin/mutool" ? "-p" : "-upw", *password});
  args.push_back(path.string());
  // These follow the file name: the page "1" for mutool, or "-" to make pdftotext write to
  // standard output.
  args.insert(args.end(), last.begin(), last.end());
  // mutool's errors on a page still leave what it drew or read.
  return cos::testing::run_peer(args, kPeerLimit, args.front() == "/usr/bin/mutool");
}

// One document of the corpus opened as the tools open it.
struct Opened {
  Session session;
  std::optional<std::string> password;
  // Left empty when the file does not open or has no pages, so testing it covers both cases.
  std::optional<Exporter> exporter;
  // Obtained from session and to be used no longer than this object lives. It is null when the
  // file does not open, but set for a document that opens with no pages.
  const Document* document = nullptr;
  std::size_t pages = 0;

  explicit Opened(const fs::path& path) : password(render::testing::password_of(path)) {
    auto id = session.open(path.filename().string(), path, cos::testing::read_file(path), password);
    if (id) document = session.get(*id);
    if (id) pages = document->page_count();
    if (pages > 0) exporter = Exporter::from_source(session.get(*id)->export_source());
  }
};

// One tally is shared by all workers of a test. While they run, its counters and lists are changed
// with the mutex held; over_corpus() sorts and prints them after the workers are done.
struct Tally {
  std::mutex mutex;
  std::size_t files = 0, timed_out = 0;
  std::vector<std::string> problems, as_mupdf;
  // The share comes first in the pair so that sorting puts the least alike files at the front,
  // with the name settling ties.
  std::vector<std::pair<double, std::string>> scores;

  // Takes the mutex itself, and std::mutex cannot be locked twice by one thread, so a caller must
  // let go of its own lock first. That is why the tests keep their locks in small blocks.
  void problem(const std::string& name, const std::map<std::string, std::string>& known, const std::string& what) {
    if (known.contains(name)) return;
    std::lock_guard lock(mutex);
    problems.push_back(name + ": " + what);
  }
};

// Runs check(corpus name, path, tally) over every corpus file on all cores,
// then reports.
template <class Check>
void over_corpus(const char* what, Tally& tally, Check&& check) {
  const std::vector<fs::path> files = render::testing::corpus_files();
  std::atomic<std::size_t> next{0};
  cos::testing::run_in_parallel([&] {
    // Workers draw indexes from one shared counter, so a slow file holds up one worker while the
    // others carry on with the rest.
    for (std::size_t i; (i = next++) < files.size();) {
      const fs::path& path = files[i];
      // The folder is part of the name, which keeps files of the same name in two corpora apart
      // and matches the keys of the lists of known differences.
      check(path.parent_path().filename().string() + "/" + path.filename().string(), path, tally);
    }
  });
  std::sort(tally.problems.begin(), tally.problems.end());
  for (const std::string& p : tally.problems) ADD_FAILURE() << p;
  std::sort(tally.as_mupdf.begin(), tally.as_mupdf.end());
  std::sort(tally.scores.begin(), tally.scores.end());
  std::cout << tally.files << " " << what << " compared; " << tally.timed_out << " peer runs past "
            << kPeerLimit.count() << " s passed over; " << tally.as_mupdf.size()
            << " unlike poppler's but as MuPDF makes them:\n";
  for (const std::string& f : tally.as_mupdf) std::cout << "  " << f << "\n";
  std::cout << "least alike poppler's:\n";
  for (std::size_t i = 0; i < std::min<std::size_t>(tally.scores.size(), 5); ++i)
    std::cout << "  " << tally.scores[i].first * 100 << "% " << tally.scores[i].second << "\n";
  // Without this a run in which every file was passed over, for instance because a tool gave no
  // output, would succeed without comparing anything.
  EXPECT_GT(tally.files, 0u);
}

// A binary PPM: "P6\n{w} {h}\n255\n" and the pixels.
struct Ppm {
  std::uint32_t width = 0, height = 0;
  // Points into the string given to read_ppm(), with no copy made, so that output must outlive the
  // Ppm.
  const std::uint8_t* rgb = nullptr;
};
std::optional<Ppm> read_ppm(const std::optional<std::string>& out) {
  Ppm ppm;
  unsigned max = 0;
  int used = 0;
  // %n stores how many characters were read and does not count as a conversion, hence 3 and not 4.
  // A maximum other than 255 is refused because the pixels are then not on the scale compared
  // here.
  if (!out || std::sscanf(out->c_str(), "P6 %u %u %u%n", &ppm.width, &ppm.height, &max, &used) != 3 || max != 255)
    return std::nullopt;
  // A single whitespace byte separates the header from the pixels. In "P6\n1240 1754\n255\n" the
  // scan stops after 16 characters, so the pixels begin at 17.
  const std::size_t at = static_cast<std::size_t>(used) + 1;
  // Makes sure the pixels promised by the header are all there before anything points at them. The
  // std::size_t factor comes first so that the product is not cut to 32 bits.
  if (out->size() < at + std::size_t{ppm.width} * ppm.height * 3) return std::nullopt;
  ppm.rgb = reinterpret_cast<const std::uint8_t*>(out->data()) + at;
  return ppm;
}

// Our PNG read back by libpng: straight RGBA.
struct Picture {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};
std::optional<Picture> read_png(const std::vector<std::uint8_t>& file) {
  png_image image{};
  // libpng's simplified interface wants the structure zeroed and its version set before the first
  // call.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return std::nullopt;
  // The format must be chosen after the header is read and before the buffer is sized, since
  // PNG_IMAGE_SIZE depends on it: four bytes a pixel for RGBA.
  image.format = PNG_FORMAT_RGBA;
  Picture picture{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  // With no background given, and alpha kept in the format, nothing is composited here; likeness()
  // does that itself. A row stride of 0 means rows without gaps, which its indexing relies on.
  if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) return std::nullopt;
  return picture;
}

// The default value fails at_least() for any share because size_close is false, so it can stand
// for a peer that drew nothing.
struct Likeness {
  bool size_close = false;
  // The share of the overlapping pixels whose channels all lie within 32
  // levels, ours composited over white.
  double share = 0;
  bool at_least(double share_needed) const { return size_close && share >= share_needed; }
};

Likeness likeness(const Picture& ours, const Ppm& theirs) {
  // The widths are unsigned, so the smaller is taken from the larger; a plain a - b would wrap
  // round to a huge number when b is larger.
  const auto off = [](std::uint32_t a, std::uint32_t b) { return a > b ? a - b : b - a; };
  Likeness l;
  // One pixel either way is allowed because the programs may round a page's size in points to
  // pixels differently.
  l.size_close = off(ours.width, theirs.width) <= 1 && off(ours.height, theirs.height) <= 1;
  const std::uint32_t w = std::min(ours.width, theirs.width), h = std::min(ours.height, theirs.height);
  // With no overlap the share stays 0, and the division at the end is never by zero.
  if (w == 0 || h == 0) return l;
  std::size_t close = 0;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      // Each picture is indexed by its own width. The two may differ by a pixel, and a common
      // width would shift every row after the first.
      const std::uint8_t* a = &ours.rgba[(std::size_t{y} * ours.width + x) * 4];
      const std::uint8_t* b = &theirs.rgb[(std::size_t{y} * theirs.width + x) * 3];
      int d = 0;
      // The peers draw on white, so ours is put on white first. Black at alpha 128 becomes 255 *
      // 127 / 255 = 127, which against a peer's 100 is 27 levels off and still alike. The worst of
      // the three channels decides.
      for (int c = 0; c < 3; ++c) d = std::max(d, std::abs((a[c] * a[3] + 255 * (255 - a[3])) / 255 - b[c]));
      close += d <= kLevels;
    }
  }
  l.share = static_cast<double>(close) / (double(w) * h);
  return l;
}

TEST(CorpusExport, FirstPagesDrawnLikePdftoppm) {
  if (render::testing::corpus_files().empty()) GTEST_SKIP() << "no corpus at " << TAVREL_CORPUS_DIR;
  for (const char* peer : {"/usr/bin/pdftoppm", "/usr/bin/mutool"})
    if (!fs::exists(peer)) GTEST_SKIP() << peer << " is not installed";
  Tally tally;
  over_corpus("first pages", tally, [](const std::string& name, const fs::path& path, Tally& tally) {
    Opened doc(path);
    // Nothing to draw, so the picture test passes over it; the text test reports a file that does
    // not open when pdftotext finds words in it.
    if (!doc.exporter) return;
    // Large pages are drawn at a lower resolution; the peers draw them at that one.
    const std::string dpi = fmt::format("{}", doc.exporter->dpi_used(0, kDpi));
    // Without an output name pdftoppm writes the picture to standard output, where read_ppm()
    // takes it up.
    const cos::testing::PeerRun poppler =
        peer({"/usr/bin/pdftoppm", "-q", "-cropbox", "-r", dpi, "-f", "1", "-l", "1"}, path, doc.password);
    const std::optional<Ppm> theirs = read_ppm(poppler.out);
    // A 1 × 1 picture is poppler finding no page box: it drew nothing.
    if (!theirs || (theirs->width <= 1 && theirs->height <= 1)) {
      std::lock_guard lock(tally.mutex);
      // Adds one for a run past the limit and nothing when the peer failed for another reason;
      // either way the file is not compared.
      tally.timed_out += poppler.timed_out;
      return;
    }
    // Asks for kDpi, not the lowered figure: the exporter reduces the resolution itself, and
    // dpi_used() told the peers what it would be.
    const auto png = doc.exporter->image(0, kDpi, ImageFormat::Png, 85);
    if (!png) return tally.problem(name, kPictureDifferences, png.error());
    const std::optional<Picture> read = read_png(*png);
    if (!read) return tally.problem(name, kPictureDifferences, "libpng cannot read the picture");
    const Picture& ours = *read;
    // Scored against poppler in every case, so the closing list of the least alike files also
    // holds those that pass.
    const Likeness like_poppler = likeness(ours, *theirs);
    {
      std::lock_guard lock(tally.mutex);
      ++tally.files;
      tally.scores.emplace_back(like_poppler.share, name);
    }
    if (like_poppler.at_least(kMinShare)) return;
    // A second opinion, sought just for pictures under the poppler floor. It is drawn at the same
    // resolution, and if it matches almost fully the file is noted as MuPDF's reading and not as a
    // failure.
    const cos::testing::PeerRun mupdf = peer(
        {"/usr/bin/mutool", "draw", "-q", "-r", dpi, "-c", "rgb", "-F", "pnm", "-o", "-"}, path, doc.password, {"1"});
    const std::optional<Ppm> drawn = read_ppm(mupdf.out);
    const Likeness like_mupdf = drawn ? likeness(ours, *drawn) : Likeness{};
    if (like_mupdf.at_least(kMinShareOfMupdf)) {
      std::lock_guard lock(tally.mutex);
      tally.as_mupdf.push_back(fmt::format("{} ({:.2f}% like pdftoppm)", name, like_poppler.share * 100));
      return;
    }
    tally.problem(name, kPictureDifferences,
                  fmt::format("{}×{} px, pdftoppm {}×{}; {:.2f}% of the pixels within {} levels of pdftoppm's, "
                              "{:.2f}% of mutool's",
                              ours.width, ours.height, theirs->width, theirs->height, like_poppler.share * 100, kLevels,
                              like_mupdf.share * 100));
  });
}

// The share of `theirs` that `ours` holds, counted as multisets.
double held(const Words& ours, const Words& theirs) {
  // Words that ours has beyond theirs cost nothing, and repeats count: "a a b" against our "a b c"
  // shares two of three words, or 67%. With no words to hold the share is 1, which also avoids
  // dividing by zero.
  return theirs.empty() ? 1 : double(render::testing::common_words(ours, theirs)) / double(theirs.size());
}

// pdftotext's words of the file; a run past the time limit is counted.
Words pdftotext_words(const fs::path& path, const std::optional<std::string>& password, Tally& tally) {
  const cos::testing::PeerRun poppler = peer({"/usr/bin/pdftotext", "-q", "-enc", "UTF-8"}, path, password, {"-"});
  if (poppler.timed_out) {
    std::lock_guard lock(tally.mutex);
    ++tally.timed_out;
  }
  // A run without output gives no words, and both callers pass over a file for which this list is
  // empty.
  return words_of(poppler.out.value_or(""));
}

TEST(CorpusExport, TextHoldsPdftotextsWords) {
  if (render::testing::corpus_files().empty()) GTEST_SKIP() << "no corpus at " << TAVREL_CORPUS_DIR;
  for (const char* peer : {"/usr/bin/pdftotext", "/usr/bin/mutool"})
    if (!fs::exists(peer)) GTEST_SKIP() << peer << " is not installed";
  Tally tally;
  over_corpus("files with text", tally, [](const std::string& name, const fs::path& path, Tally& tally) {
    const std::optional<std::string> password = render::testing::password_of(path);
    const Words theirs = pdftotext_words(path, password, tally);
    // pdftotext is asked before the file is opened here, so one without words, such as a scan,
    // costs no further work and is not counted.
    if (theirs.empty()) return;
    Opened doc(path);
    // A document that opens with no pages lands here as well, since it gets no exporter either.
    if (!doc.exporter) return tally.problem(name, kTextDifferences, "does not open");
    std::vector<std::size_t> pages(doc.pages);
    // All pages in order, because pdftotext, given no page range, reads the whole file.
    std::iota(pages.begin(), pages.end(), std::size_t{0});
    const auto text = doc.exporter->text_of(pages);
    if (!text) return tally.problem(name, kTextDifferences, text.error());
    const Words ours = words_of(*text);
    const double share = held(ours, theirs);
    {
      std::lock_guard lock(tally.mutex);
      ++tally.files;
      tally.scores.emplace_back(share, name);
    }
    if (share >= kMinWords) return;
    // No page is named, so mutool too writes the text of the whole document.
    const cos::testing::PeerRun mupdf = peer({"/usr/bin/mutool", "draw", "-q", "-F", "txt", "-o", "-"}, path, password);
    // No answer from mutool counts as sharing nothing, so the poor match with poppler is then
    // reported as a problem.
    const double share_of_mupdf = mupdf.out ? held(ours, words_of(*mupdf.out)) : 0;
    if (share_of_mupdf >= kMinWords) {
      std::lock_guard lock(tally.mutex);
      tally.as_mupdf.push_back(fmt::format("{} ({} of pdftotext's words)", name, theirs.size()));
      return;
    }
    tally.problem(name, kTextDifferences,
                  fmt::format("{:.1f}% of pdftotext's {} words, {:.1f}% of mutool's", share * 100, theirs.size(),
                              share_of_mupdf * 100));
  });
}

// Every paragraph and table cell of a Word file, one a line.
constexpr std::string_view kDocxText = R"(import sys, docx
d = docx.Document(sys.argv[1])
for p in d.paragraphs:
    print(p.text)
for t in d.tables:
    for r in t.rows:
        for c in r.cells:
            print(c.text)
)";

TEST(CorpusExport, WordFilesHoldPdftotextsWords) {
  if (render::testing::corpus_files().empty()) GTEST_SKIP() << "no corpus at " << TAVREL_CORPUS_DIR;
  for (const char* peer : {"/usr/bin/pdftotext", "/usr/bin/python3"})
    if (!fs::exists(peer)) GTEST_SKIP() << peer << " is not installed";
  // mkdtemp writes the name it chose over the X's, so this must be a writable array, and the path
  // below is made from it after the call.
  char pattern[] = "/tmp/tavrel-corpus-docx-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path scratch = pattern;
  // Atomic, so workers running side by side write under different names in the one folder.
  std::atomic<std::size_t> number{0};
  Tally tally;
  over_corpus("Word files", tally, [&](const std::string& name, const fs::path& path, Tally& tally) {
    const Words theirs = pdftotext_words(path, render::testing::password_of(path), tally);
    if (theirs.empty()) return;
    Opened doc(path);
    // The Word export starts from the document and not from the exporter, so a document without
    // pages passes this check and goes on to export_office().
    if (!doc.document) return tally.problem(name, kDocxDifferences, "does not open");
    const auto made = doc.document->export_office(OfficeFormat{OfficeFormat::Docx});
    if (!made) return tally.problem(name, kDocxDifferences, made.error());
    const fs::path file = scratch / fmt::format("{}.docx", number++);
    office::testing::write_file(file, *made);
    // Python gets six times the usual limit, 60 seconds, as it must load python-docx before it
    // reads the file.
    const cos::testing::PeerRun read =
        cos::testing::run_peer({"/usr/bin/python3", "-c", std::string(kDocxText), file.string()}, kPeerLimit * 6);
    // Removed before the result is looked at, so the file goes on the failing path too.
    fs::remove(file);
    if (!read.out) return tally.problem(name, kDocxDifferences, "python-docx cannot read the file");
    const double share = held(words_of(*read.out), theirs);
    {
      std::lock_guard lock(tally.mutex);
      ++tally.files;
      tally.scores.emplace_back(share, name);
    }
    // mutool is not consulted here: the export reads text by another route than the text file
    // does, so each known shortfall is listed with its reason in kDocxDifferences.
    if (share < kMinWords) {
      tally.problem(name, kDocxDifferences, fmt::format("{:.1f}% of pdftotext's {} words", share * 100, theirs.size()));
    }
  });
  // Comes after over_corpus() returns, when no worker writes to the folder any more.
  fs::remove_all(scratch);
}

}  // namespace
}  // namespace tavrel::engine::image_export
