// Images out of the real-world files, against pdfimages: every JPEG written
// byte for byte as pdfimages -j writes it, every 8-bit gray, RGB and indexed
// image with the very pixels of pdfimages -png, and each image object that
// pdfimages lists either written or skipped with a reason.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "corpus.h"
#include "corpus_files.h"
#include "cos/document.h"
#include "create/extract.h"
#include "image_files.h"
#include "model/page.h"
#include "pdfimages_listing.h"

namespace tavrel::create::extract {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
namespace corpus = model::testing;

// pdfimages takes well under a second on any of these files, but hangs on
// some damaged ones; such a file is passed over.
constexpr std::chrono::seconds kPeerLimit{10};

// Files whose image objects are not those pdfimages lists, and why.
struct Known {
  // Object numbers. The first set holds those we write or skip but pdfimages doesn't list, the
  // second those it lists but we neither write nor skip.
  std::set<std::uint32_t> only_ours, only_theirs;
  const char* why;
};
// Keyed by corpus_name. Both sets are compared for equality, so an entry also makes the test fail
// once its difference is gone and must then be removed.
const std::map<std::string, Known> kKnownDifferences = {
    {"qpdf/form-filled-by-acrobat.pdf",
     {{},
      {85},
      "its one image is drawn only by a form field's appearance, which pdfimages scans and the pages do not reach"}},
    {"qpdf/shared-images-errors.pdf",
     {{21},
      {},
      "page 2 takes object 21 from the page tree's resources; its content stream does not decode, so pdfimages sees "
      "no image drawn there"}},
};

using Row = testing::ListedImage;
using testing::rgb_of;

std::vector<Row> rows_of(const std::string& listing) { return testing::listed_images(listing); }
std::string name_of(std::uint32_t n, std::string_view ext) { return testing::pdfimages_name(n, ext); }

TEST(CorpusExtract, AgreesWithPdfimages) {
  const auto files = corpus::all_corpus_files();
  if (files.empty()) GTEST_SKIP() << "no corpus at " << TAVREL_CORPUS_DIR;
  // Run only to see whether the tool gives any output; without it there is nothing to compare
  // with, so the test is skipped and doesn't fail.
  if (!cos::testing::run_peer({"/usr/bin/pdfimages", "-v"}, kPeerLimit).out)
    GTEST_SKIP() << "pdfimages is not installed";
  // Atomic, so that the callback may add to them from several threads at once.
  std::atomic<std::size_t> with_images = 0, jpegs = 0, compared = 0, skipped = 0, objects = 0, timed_out = 0;
  // The callback returns its findings as text, and an empty string means that nothing is wrong
  // with the file.
  const auto problems = corpus::check_corpus(files, [&](const fs::path& path, const cos::Document& doc) -> std::string {
    const std::string name = corpus::corpus_name(path);
    const auto listed = cos::testing::run_peer({"/usr/bin/pdfimages", "-list", path.string()}, kPeerLimit);
    timed_out += listed.timed_out;
    // A listing that failed or ran past the limit passes the file over without a problem; the
    // timeout is still counted.
    if (!listed.out) return {};
    const std::vector<Row> rows = rows_of(*listed.out);
    if (rows.empty()) return {};
    ++with_images;
    // Asks for every page by its zero-based index.
    std::vector<std::size_t> pages(model::pages(doc).size());
    for (std::size_t i = 0; i < pages.size(); ++i) pages[i] = i;
    const ImageExport out = extract_images(doc, pages, 0);

    // An object drawn several times has several rows, and emplace keeps the first of them. Masks
    // of other types and rows with object number 0 are left out, as they can't be matched to an
    // image object of ours. The pointers go into rows, which must stay unchanged while the map is
    // used.
    std::map<std::uint32_t, const Row*> first;
    for (const Row& r : rows)
      if ((r.type == "image" || r.type == "stencil") && r.object != 0) first.emplace(r.object, &r);
    objects += first.size();
    skipped += out.skipped.size();
    std::vector<std::string> problems;

    const testing::TempDir dir;
    const auto written = cos::testing::run_peer(
        {"/usr/bin/pdfimages", "-j", "-png", path.string(), (dir.path / "img").string()}, kPeerLimit);
    timed_out += written.timed_out;
    for (const ExtractedImage& image : out.images) {
      // An image that pdfimages doesn't list is not lost here: the comparison of the sets below
      // reports it.
      const auto it = first.find(image.object.num);
      if (it == first.end() || !written.out) continue;
      const Row& row = *it->second;
      // The number in the listing is also the number in the name of the file pdfimages writes,
      // which is how a row leads to its output.
      std::uint32_t n = 0;
      std::from_chars(row.num.data(), row.num.data() + row.num.size(), n);
      if (image.extension == "jpg") {
        ++jpegs;
        if (testing::read_file(dir.path / name_of(n, "jpg")) != image.bytes)
          problems.push_back(fmt::format("object {}: the JPEG differs", image.object.num));
      } else if (row.bpc == "8" && row.enc == "image" &&
                 (row.color == "gray" || row.color == "rgb" || row.color == "index")) {
        // Rows of another depth, encoding or colour get no pixel comparison, but their objects
        // still take part in the sets below.
        ++compared;
        const Bytes ours = rgb_of(image.bytes);
        // Checked first, because two images that both fail to read would be empty and so compare
        // equal.
        if (ours.empty())
          problems.push_back(fmt::format("object {}: our PNG does not read back", image.object.num));
        else if (ours != rgb_of(testing::read_file(dir.path / name_of(n, "png"))))
          problems.push_back(fmt::format("object {}: {} pixels differ", image.object.num, row.color));
      }
    }

    std::set<std::uint32_t> only_ours, only_theirs;
    for (const auto& i : out.images)
      if (!first.contains(i.object.num)) only_ours.insert(i.object.num);
    // A skipped image counts as found, since it was reported with a reason.
    for (const auto& s : out.skipped)
      if (!first.contains(s.object.num)) only_ours.insert(s.object.num);
    for (const auto& [num, row] : first)
      if (std::none_of(out.images.begin(), out.images.end(), [&](const auto& i) { return i.object.num == num; }) &&
          std::none_of(out.skipped.begin(), out.skipped.end(), [&](const auto& s) { return s.object.num == num; }))
        only_theirs.insert(num);
    const auto known = kKnownDifferences.find(name);
    // A named object, so that the conditional below can bind a reference to either side.
    const Known none{{}, {}, ""};
    const Known& expected = known == kKnownDifferences.end() ? none : known->second;
    if (only_ours != expected.only_ours || only_theirs != expected.only_theirs)
      problems.push_back(fmt::format("objects only we give: [{}], only pdfimages lists: [{}]",
                                     fmt::join(only_ours, " "), fmt::join(only_theirs, " ")));
    return fmt::format("{}", fmt::join(problems, "; "));
  });
  // Reported here, after all files are done, so one bad file doesn't hide the others.
  for (const auto& [file, problem] : problems) ADD_FAILURE() << file << ": " << problem;
  std::cout << with_images << " files with images, " << objects << " image objects listed, " << jpegs
            << " JPEGs compared, " << compared << " 8-bit images compared, " << skipped << " skipped; " << timed_out
            << " peer runs past " << kPeerLimit.count() << " s passed over\n";
  // Guards against passing without work, for example when each run of pdfimages timed out.
  EXPECT_GT(jpegs + compared, 0u);
}

}  // namespace
}  // namespace tavrel::create::extract
