// The pictures of the real-world files' pages against pdfimages: every
// raster image the page list gives is an object pdfimages lists on that
// page, saved as a file it is what pdfimages writes (JPEG byte for byte,
// 8-bit gray and RGB pixel for pixel), and the images the export listing
// finds on each page are pdfimages' image rows of that page.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <map>
#include <set>

#include "corpus.h"
#include "corpus_files.h"
#include "create/extract.h"
#include "edit/images.h"
#include "model/page.h"
#include "pdfimages_listing.h"

namespace tavrel::engine {
namespace {

namespace fs = std::filesystem;
namespace corpus = model::testing;
using create::testing::ListedImage;

// The limit holds for each run of pdfimages separately; checking one file takes two runs, one to
// list its images and one to write them.
constexpr std::chrono::seconds kPeerLimit{10};

// A fresh folder for pdfimages' files, removed at the end.
struct Folder {
  fs::path path;
  // mkdtemp replaces the X's in place, so the name has to be a writable string that lives until
  // path has copied the result.
  Folder() {
    std::string name = (fs::temp_directory_path() / "tavrel-images-XXXXXX").string();
    path = ::mkdtemp(name.data());
  }
  // The error_code overload reports a failed removal instead of throwing, since an exception
  // leaving a destructor would end the whole test program.
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// A null buffer gives an empty vector, so a picture file that is absent counts as differing and
// the comparison goes on.
std::vector<std::uint8_t> bytes_of(const fs::path& path) {
  const cos::SharedBuffer bytes = cos::testing::read_file(path);
  return bytes ? std::vector<std::uint8_t>(bytes->begin(), bytes->end()) : std::vector<std::uint8_t>();
}

// Pages whose export listing differs from pdfimages' rows, and why.
const std::map<std::string, std::string> kKnownCounts = {
    {"qpdf/form-filled-by-acrobat.pdf page 3",
     "its one image is drawn by a form field's appearance, which pdfimages scans and the page content does not reach"},
    {"qpdf/form-xobjects-some-resources1.pdf page 1",
     "a form with resources of its own draws a name only the page's resources hold; pdfimages looks names up in the "
     "enclosing resources too, the export listing uses the form's own"},
    {"qpdf/form-xobjects-some-resources2.pdf page 1", "as some-resources1, for four of the six images"},
};

TEST(CorpusPageImages, AgreeWithPdfimages) {
  const auto files = corpus::all_corpus_files();
  if (files.empty()) GTEST_SKIP() << "no corpus at " << TAVREL_CORPUS_DIR;
  if (!cos::testing::run_peer({"/usr/bin/pdfimages", "-v"}, kPeerLimit).out)
    GTEST_SKIP() << "pdfimages is not installed";
  std::atomic<std::size_t> pictures = 0, jpegs = 0, compared = 0, pages_counted = 0;
  const auto problems = corpus::check_corpus(files, [&](const fs::path& path, const cos::Document& doc) -> std::string {
    // A file that pdfimages cannot list, or lists without images, returns the same empty string as
    // a file without problems.
    const auto listed = cos::testing::run_peer({"/usr/bin/pdfimages", "-list", path.string()}, kPeerLimit);
    if (!listed.out) return {};
    const std::vector<ListedImage> rows = create::testing::listed_images(*listed.out);
    if (rows.empty()) return {};
    const Folder dir;
    // With -j JPEG images are written as they are stored, and -png writes others as PNG. A failed
    // run only skips the comparison of files; the object and count checks need the listing alone.
    const auto written = cos::testing::run_peer(
        {"/usr/bin/pdfimages", "-j", "-png", path.string(), (dir.path / "img").string()}, kPeerLimit);

    // emplace keeps the first row of an object, so an image listed on pages 2 and 5 is compared
    // with the file numbered by its row for page 2.
    std::map<std::uint32_t, const ListedImage*> first;
    for (const ListedImage& r : rows)
      if (r.object != 0) first.emplace(r.object, &r);
    std::vector<std::string> problems;
    const std::size_t count = model::pages(doc).size();
    for (std::size_t p = 0; p < count; ++p) {
      // The set answers whether an object is on the page, while drawn counts rows: object 12
      // listed twice gives one entry but a count of 2. Rows number pages from 1, p from 0.
      std::set<std::uint32_t> theirs;
      std::size_t drawn = 0;
      for (const ListedImage& r : rows)
        if (r.page == p + 1 && r.object != 0 && (r.type == "image" || r.type == "stencil")) {
          theirs.insert(r.object);
          ++drawn;
        }
      const auto images = edit::images::page_images(doc, p);
      if (!images) continue;
      for (const edit::images::PageImage& image : *images) {
        if (image.form || !image.object) continue;
        ++pictures;
        if (!theirs.contains(image.object->num)) {
          problems.push_back(fmt::format("page {}: object {} is not in pdfimages' list", p + 1, image.object->num));
          continue;
        }
        // at() finds a row here, because every object in theirs came from a row that also went
        // into first.
        const ListedImage& row = *first.at(image.object->num);
        const auto file = create::extract::image_file(doc, *image.object);
        if (!file || !written.out) continue;
        std::uint32_t n = 0;
        std::from_chars(row.num.data(), row.num.data() + row.num.size(), n);
        if (file->extension == "jpg") {
          ++jpegs;
          if (bytes_of(dir.path / create::testing::pdfimages_name(n, "jpg")) != file->bytes)
            problems.push_back(fmt::format("object {}: the JPEG differs", image.object->num));
        } else if (row.bpc == "8" && row.enc == "image" && (row.color == "gray" || row.color == "rgb")) {
          ++compared;
          const auto ours = create::testing::rgb_of(file->bytes);
          const auto peer = create::testing::rgb_of(bytes_of(dir.path / create::testing::pdfimages_name(n, "png")));
          // Two pictures that both fail to decode would compare equal, so an empty result of ours
          // counts as a difference.
          if (ours.empty() || ours != peer)
            problems.push_back(fmt::format("object {}: {} pixels differ", image.object->num, row.color));
        }
      }
      const auto reading = edit::images::reading_images(doc, p);
      if (!reading) continue;
      ++pages_counted;
      const std::string key = fmt::format("{} page {}", corpus::corpus_name(path), p + 1);
      if (reading->size() != drawn && !kKnownCounts.contains(key))
        problems.push_back(fmt::format("page {}: {} images read, pdfimages lists {}", p + 1, reading->size(), drawn));
    }
    return fmt::format("{}", fmt::join(problems, "; "));
  });
  for (const auto& [file, problem] : problems) ADD_FAILURE() << file << ": " << problem;
  std::cout << pictures << " raster pictures, " << jpegs << " JPEGs and " << compared << " 8-bit images compared, "
            << pages_counted << " pages counted\n";
  // Without this the test would pass even if no picture had ever reached a comparison.
  EXPECT_GT(jpegs + compared, 0u);
}

}  // namespace
}  // namespace tavrel::engine
