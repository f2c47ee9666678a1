// Every page of the shared corpus, rendered at 100 dpi and compared with
// poppler's pdftoppm, an independent renderer: the raster sizes agree
// within a pixel and nearly all pixels within 32 levels. Every page is also
// rendered and its text extracted whatever pdftoppm makes of it, so that no
// file crashes the renderer. The files are split into shards that CTest
// runs in parallel.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>

#include "corpus_paths.h"
#include "cos/document.h"
#include "model/page.h"
#include "platform/files.h"
#include "render/config.h"
#include "render/raster.h"

namespace tavrel::render {
namespace {

namespace fs = std::filesystem;
using raster::work_queue::Key;
using testing::corpus_files;
using testing::password_of;

constexpr int kShards = 16;
constexpr float kDpi = 100;
constexpr double kMinShare = 0.97;
constexpr int kLevels = 32;

struct Image {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};

std::optional<Image> read_ppm(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string magic;
  std::uint32_t w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  if (magic != "P6" || max != 255 || w == 0 || h == 0) return std::nullopt;
  in.get();
  Image image{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 3)};
  in.read(reinterpret_cast<char*>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()));
  if (!in) return std::nullopt;
  return image;
}

// pdftoppm's pages of one file, by page number (only the first when asked).
std::map<std::uint64_t, Image> poppler_pages(const fs::path& file, const std::optional<std::string>& password,
                                             const fs::path& folder, bool first_only = false) {
  std::vector<std::string> args = {"timeout", "15", "pdftoppm", "-cropbox", "-r", "100"};
  if (first_only) args.insert(args.end(), {"-f", "1", "-l", "1"});
  if (password) {
    args.push_back("-upw");
    args.push_back(*password);
  }
  args.push_back(file.string());
  args.push_back((folder / "p").string());
  std::map<std::uint64_t, Image> pages;
  (void)platform::run_quietly(args);  // a partial failure still leaves the pages it drew
  static const std::regex name("p-0*([0-9]+)\\.ppm");
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::smatch m;
    const std::string leaf = entry.path().filename().string();
    if (!std::regex_match(leaf, m, name)) continue;
    if (auto image = read_ppm(entry.path())) pages[std::stoull(m[1].str())] = std::move(*image);
    fs::remove(entry.path());
  }
  return pages;
}

// MuPDF's own rendering of one page at 100 dpi (mutool draw), to tell the
// interpreter's differences from poppler apart from faults of the adapter.
std::optional<Image> mupdf_page(const fs::path& file, const std::optional<std::string>& password, std::uint64_t page,
                                const fs::path& folder) {
  const fs::path out = folder / "mutool.ppm";
  std::vector<std::string> args = {"timeout", "20", "mutool", "draw", "-q",        "-r",
                                   "100",     "-c", "rgb",    "-o",   out.string()};
  if (password) {
    args.push_back("-p");
    args.push_back(*password);
  }
  args.push_back(file.string());
  args.push_back(std::to_string(page));
  (void)platform::run_quietly(args);  // errors on the page still leave the image it drew
  std::optional<Image> image;
  if (fs::exists(out)) image = read_ppm(out);
  fs::remove(out);
  return image;
}

struct Comparison {
  bool size_close = false;
  double share = 0;
};

// Sizes within a pixel, and the share of the overlapping pixels whose
// channels all lie within 32 levels.
Comparison compare(const raster::Rendered& ours, const Image& theirs) {
  Comparison c;
  c.size_close = std::abs(static_cast<int>(ours.width) - static_cast<int>(theirs.width)) <= 1 &&
                 std::abs(static_cast<int>(ours.height) - static_cast<int>(theirs.height)) <= 1;
  const std::uint32_t w = std::min(ours.width, theirs.width), h = std::min(ours.height, theirs.height);
  std::size_t close = 0;
  const auto pixels = ours.pixels.pixels();
  for (std::uint32_t y = 0; y < h; ++y) {
    const Rgba* row = pixels.data() + std::size_t{y} * ours.width;
    const std::uint8_t* other = theirs.rgb.data() + std::size_t{y} * theirs.width * 3;
    for (std::uint32_t x = 0; x < w; ++x) {
      const int d = std::max({std::abs(row[x].r - other[3 * x]), std::abs(row[x].g - other[3 * x + 1]),
                              std::abs(row[x].b - other[3 * x + 2])});
      close += d <= kLevels;
    }
  }
  c.share = w && h ? static_cast<double>(close) / (double(w) * h) : 0;
  return c;
}

class CorpusShard : public ::testing::TestWithParam<int> {};

TEST_P(CorpusShard, RendersLikePdftoppm) {
  const std::vector<fs::path> files = corpus_files();
  if (files.empty()) GTEST_SKIP() << "no corpus at " << TAVREL_CORPUS_DIR;
  char folder_template[] = "/tmp/tavrel-corpus-XXXXXX";
  ASSERT_NE(mkdtemp(folder_template), nullptr);
  const fs::path folder = folder_template;
  std::size_t compared = 0, like_poppler = 0;

  for (std::size_t f = static_cast<std::size_t>(GetParam()); f < files.size(); f += kShards) {
    const fs::path& file = files[f];
    SCOPED_TRACE(file.string());
    std::ifstream in(file, std::ios::binary);
    auto bytes =
        std::make_shared<const cos::Buffer>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const std::optional<std::string> password = password_of(file);
    std::map<std::uint64_t, Image> reference = poppler_pages(file, password, folder);
    // A 1 × 1 raster is poppler finding no page box: it drew nothing.
    std::erase_if(reference, [](const auto& page) { return page.second.width <= 1 && page.second.height <= 1; });

    auto document = raster::parse(bytes, password ? &*password : nullptr);
    if (!document) {
      EXPECT_TRUE(reference.empty()) << "pdftoppm renders " << reference.size() << " pages that we cannot parse";
      continue;
    }
    auto cache = document->new_cache();
    const InterpreterSettings settings = RenderConfig::settings(nullptr, false);
    for (std::uint64_t index = 0; index < document->page_count(); ++index) {
      const std::string page = file.filename().string() + " page " + std::to_string(index + 1);
      const auto theirs = reference.find(index + 1);
      const bool poppler_drew = theirs != reference.end();
      raster::PageOutcome text = std::unexpected(raster::PageError{});
      raster::PageOutcome ours = std::unexpected(raster::PageError{});
      try {
        text = raster::render_page(*document, *cache, settings, false, Key{index, 0, std::nullopt, 1, true});
        ours = raster::render_page(*document, *cache, settings, false, Key{index, 0, std::nullopt, kDpi / 72, false});
      } catch (const std::exception& e) {
        // The interpreter cannot load the page at all; that must be MuPDF's
        // own verdict too.
        if (poppler_drew) {
          EXPECT_FALSE(mupdf_page(file, password, index + 1, folder)) << page << ": " << e.what();
          std::cout << "differs from pdftoppm: " << page << ": MuPDF cannot load the page (" << e.what() << ")\n";
        }
        continue;
      }
      EXPECT_TRUE(text || !text.error().reparse || !poppler_drew) << page << ": " << text.error().message;
      if (!poppler_drew) continue;
      ASSERT_TRUE(ours) << page << ": " << ours.error().message;

      const Comparison with_poppler = compare(*ours, theirs->second);
      ++compared;
      if (with_poppler.size_close && with_poppler.share >= kMinShare) {
        ++like_poppler;
        continue;
      }
      // The two interpreters disagree. Then the page must be exactly what
      // MuPDF itself draws: the difference is the interpreter's, not ours.
      const std::optional<Image> mupdf = mupdf_page(file, password, index + 1, folder);
      ASSERT_TRUE(mupdf) << page << ": mutool draw failed";
      const Comparison with_mupdf = compare(*ours, *mupdf);
      EXPECT_TRUE(with_mupdf.size_close && with_mupdf.share >= 0.999)
          << page << ": " << with_mupdf.share * 100 << "% like mutool draw, " << with_poppler.share * 100
          << "% like pdftoppm";
      std::cout << "differs from pdftoppm: " << page << ": " << with_poppler.share * 100 << "% of the pixels within "
                << kLevels << " levels"
                << (with_poppler.size_close
                        ? ""
                        : ", size " + std::to_string(ours->width) + "x" + std::to_string(ours->height) + " against " +
                              std::to_string(theirs->second.width) + "x" + std::to_string(theirs->second.height))
                << "; as MuPDF draws it\n";
    }
  }
  fs::remove_all(folder);
  std::cout << "pages compared with pdftoppm: " << compared << ", within the bounds: " << like_poppler << "\n";
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusShard, ::testing::Range(0, kShards));

// Every file that the object layer opens with at least one page and whose
// first page pdftoppm draws has its first page drawn, page trees that MuPDF
// refuses among them (drawn from the rebuilt copy), and drawn like
// pdftoppm's, or else exactly as MuPDF draws it.
class FirstPageShard : public ::testing::TestWithParam<int> {};

TEST_P(FirstPageShard, EveryFileWithPagesDrawsItsFirstPage) {
  const std::vector<fs::path> files = corpus_files();
  if (files.empty()) GTEST_SKIP() << "no corpus at " << TAVREL_CORPUS_DIR;
  char folder_template[] = "/tmp/tavrel-corpus-XXXXXX";
  ASSERT_NE(mkdtemp(folder_template), nullptr);
  const fs::path folder = folder_template;
  std::size_t drawn = 0, rebuilt = 0;
  for (std::size_t f = static_cast<std::size_t>(GetParam()); f < files.size(); f += kShards) {
    const fs::path& file = files[f];
    const std::string name = file.filename().string();
    SCOPED_TRACE(name);
    std::ifstream in(file, std::ios::binary);
    auto bytes =
        std::make_shared<const cos::Buffer>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const std::optional<std::string> password = password_of(file);
    auto graph = cos::Document::open_with_stream_limit(bytes, password, cos::Document::kDefaultStreamLimit);
    if (!graph || model::pages(*graph).empty()) continue;
    std::map<std::uint64_t, Image> reference = poppler_pages(file, password, folder, true);
    const auto theirs = reference.find(1);
    if (theirs == reference.end() || (theirs->second.width <= 1 && theirs->second.height <= 1)) continue;

    auto document = raster::parse(bytes, password ? &*password : nullptr);
    ASSERT_TRUE(document && document->page_count() > 0) << name << ": no page to draw";
    rebuilt += document->page_tree_rebuilt();
    auto cache = document->new_cache();
    const raster::PageOutcome ours = raster::render_page(*document, *cache, RenderConfig::settings(nullptr, false),
                                                         false, Key{0, 0, std::nullopt, kDpi / 72, false});
    ASSERT_TRUE(ours) << name << ": " << ours.error().message;
    ++drawn;
    const Comparison with_poppler = compare(*ours, theirs->second);
    if (with_poppler.size_close && with_poppler.share >= kMinShare) continue;
    const std::optional<Image> mupdf =
        document->page_tree_rebuilt() ? std::nullopt : mupdf_page(file, password, 1, folder);
    ASSERT_TRUE(mupdf) << name << ": " << with_poppler.share * 100 << "% like pdftoppm";
    const Comparison with_mupdf = compare(*ours, *mupdf);
    EXPECT_TRUE(with_mupdf.size_close && with_mupdf.share >= 0.999)
        << name << ": " << with_mupdf.share * 100 << "% like mutool draw, " << with_poppler.share * 100
        << "% like pdftoppm";
  }
  fs::remove_all(folder);
  std::cout << "first pages drawn: " << drawn << ", from a rebuilt page tree: " << rebuilt << "\n";
}

INSTANTIATE_TEST_SUITE_P(Corpus, FirstPageShard, ::testing::Range(0, kShards));

}  // namespace
}  // namespace tavrel::render
