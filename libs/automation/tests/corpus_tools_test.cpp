// The report, page and text tools over the shared corpus against poppler:
// pages, sizes and rotations against pdfinfo, the font count against
// pdffonts, picture sizes against pdftoppm and the words of single-column
// files against pdftotext.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <cmath>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "automation_fixture.h"
#include "corpus.h"
#include "corpus_paths.h"
#include "render/page_text.h"
#include "text_compare.h"

namespace tavrel::automation {
namespace {

namespace fs = std::filesystem;
using json::Object;
using json::Value;
using testing::call_value;

constexpr std::size_t kRenderedPages = 3;
constexpr double kMinWords = 0.95;

// What poppler's pdfinfo says of each page: "Page    2 size: 612 x 792 pts
// (letter)" and "Page    2 rot:  90".
struct PeerPage {
  double width = 0, height = 0;
  int rotation = 0;
};

std::optional<std::vector<PeerPage>> pdfinfo_pages(const fs::path& file, const std::optional<std::string>& password) {
  std::vector<std::string> args{"timeout", "60", "pdfinfo", "-f", "1", "-l", "1000000"};
  if (password) args.insert(args.end(), {"-upw", *password});
  args.push_back(file.string());
  const auto run = cos::testing::capture(args);
  if (!run || run->status != 0) return std::nullopt;
  std::vector<PeerPage> pages;
  std::istringstream lines(run->out);
  for (std::string line; std::getline(lines, line);) {
    std::size_t number = 0;
    char what[8] = {};
    int used = 0;
    if (std::sscanf(line.c_str(), "Page %zu %7[a-z]:%n", &number, what, &used) < 2 || number == 0) continue;
    if (pages.size() < number) pages.resize(number);
    PeerPage& page = pages[number - 1];
    if (std::string_view(what) == "size")
      std::sscanf(line.c_str() + used, "%lf x %lf", &page.width, &page.height);
    else if (std::string_view(what) == "rot")
      std::sscanf(line.c_str() + used, "%d", &page.rotation);
  }
  return pages;
}

// The number of fonts pdffonts lists (the lines after its two header
// lines), one font object each; the report lists a font once however many
// objects describe it, so rows that differ only in their object (and their
// subset tag) count once.
std::optional<std::size_t> pdffonts_count(const fs::path& file, const std::optional<std::string>& password) {
  std::vector<std::string> args{"timeout", "60", "pdffonts"};
  if (password) args.insert(args.end(), {"-upw", *password});
  args.push_back(file.string());
  const auto run = cos::testing::capture(args);
  if (!run || run->status != 0) return std::nullopt;
  std::istringstream lines(run->out);
  std::set<std::string> fonts;
  int number = 0;
  for (std::string line; std::getline(lines, line); ++number) {
    if (number < 2) continue;
    // The object number and generation end the line.
    for (int field = 0; field < 2; ++field) line.erase(line.find_last_not_of(' ', line.find_last_of(' ')) + 1);
    if (line.size() > 7 && line[6] == '+') line.erase(0, 7);
    fonts.insert(line);
  }
  return fonts.size();
}

// The pixel sizes of the first pages as pdftoppm draws them at 96 dpi (their
// crop boxes, as we do).
std::vector<std::pair<std::uint32_t, std::uint32_t>> pdftoppm_sizes(const fs::path& file,
                                                                    const std::optional<std::string>& password) {
  std::vector<std::string> args{
      "timeout", "60", "pdftoppm", "-q", "-cropbox", "-r", "96", "-f", "1", "-l", std::to_string(kRenderedPages)};
  if (password) args.insert(args.end(), {"-upw", *password});
  args.push_back(file.string());
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
  const auto run = cos::testing::capture(args);
  if (!run) return sizes;
  // Binary PPM pictures one after the other: "P6\n{w} {h}\n255\n" and the pixels.
  for (std::size_t at = 0; at < run->out.size();) {
    unsigned w = 0, h = 0, max = 0;
    int used = 0;
    if (std::sscanf(run->out.c_str() + at, "P6 %u %u %u%n", &w, &h, &max, &used) != 3) break;
    sizes.emplace_back(w, h);
    at += static_cast<std::size_t>(used) + 1 + std::size_t{w} * h * 3;
  }
  return sizes;
}

// Files where our answers differ from poppler's, and why.
const std::map<std::string, std::string> kKnown = {
    // The report lists the fonts of the pages' own resources; pdffonts also
    // those of annotation appearances and form XObjects.
    {"annotation-tx2.pdf", "a font of an annotation appearance"},
    {"annotation-tx3.pdf", "a font of an annotation appearance"},
    {"annotation_hidden_noview.pdf", "fonts of annotation appearances"},
    {"annotations-rotated-180.pdf", "a font of an annotation appearance"},
    {"annotations-rotated-270.pdf", "a font of an annotation appearance"},
    {"annotations-rotated-90.pdf", "a font of an annotation appearance"},
    {"digitally-signed.pdf", "a font of the signature appearance"},
    {"direct-dr.pdf", "a font of a field appearance"},
    {"form-fields-and-annotations-shared.pdf", "a font of a field appearance"},
    {"form-fields-and-annotations.pdf", "a font of a field appearance"},
    {"duplicate-page-inherited.pdf", "a font of a form XObject"},
    {"form-xobjects-no-resources.pdf", "a font of a form XObject"},
    {"form-xobjects-some-resources1.pdf", "a font of a form XObject"},
    {"form-xobjects-some-resources2.pdf", "a font of a form XObject"},
    {"shared-images-errors.pdf", "a font of a form XObject"},
    {"shared-images.pdf", "a font of a form XObject"},
    // The overview of these is read by qpdf's reader, which cannot read the
    // file or refuses its encryption: no structure, no fonts.
    {"bad16.pdf", "no structure, no fonts"},
    {"minimal-linearize-pass1.pdf", "no structure, no fonts"},
    {"encrypted-attachment.pdf", "no structure, no fonts"},
    {"nontrivial-crypt-filter.pdf", "no structure, no fonts"},
    {"no-pages-types.pdf", "the page tree's nodes have no /Type: no page fonts"},
    // Page trees that the renderer refuses (a cycle, no reachable page), so
    // the document does not open; poppler finds pages.
    {"Pages-tree-refs.pdf", "a cycle in the page tree"},
    {"deep-pages.pdf", "a cycle in the page tree"},
    {"append-xref-loop.pdf", "no reachable page"},
    {"bad11.pdf", "no reachable page"},
    {"fuzz-16214.pdf", "no reachable page"},
    {"indirect-r-arg.pdf", "no reachable page"},
    // Pages given as direct objects in /Kids: poppler sees no media box
    // (0 x 0 points, a 1 x 1 picture).
    {"direct-pages.pdf", "direct page objects"},
};

struct Tally {
  std::mutex mutex;
  std::size_t files = 0, pages = 0, rendered = 0, text_files = 0;
  std::size_t peer_words = 0, held_words = 0;
  std::vector<std::pair<double, std::string>> word_scores;
  std::vector<std::string> differences;

  void differ(const fs::path& file, const std::string& what) {
    const std::string name = file.filename().string();
    if (kKnown.contains(name)) return;
    std::lock_guard lock(mutex);
    differences.push_back(name + ": " + what);
  }
};

void compare_file(const fs::path& file, Tally& tally) {
  const std::optional<std::string> password = render::testing::password_of(file);
  const auto peer_pages = pdfinfo_pages(file, password);
  if (!peer_pages) return;  // poppler cannot read it either
  Automation a;
  a.set_processors(1);
  Object opening{{"path", file.string()}};
  if (password) opening.insert("password", *password);
  const Value opened = call_value(a, "doc_open", opening);
  if (!opened.is_object()) return tally.differ(file, "doc_open: " + json::write(opened));
  const Value report = call_value(a, "doc_info", Object{{"doc", 1}});
  const json::Array& pages = *report["pages"].as_array();

  std::size_t differing = 0;
  std::string first_difference;
  if (pages.size() != peer_pages->size()) {
    tally.differ(file, fmt::format("{} pages, pdfinfo {}", pages.size(), peer_pages->size()));
  } else {
    for (std::size_t i = 0; i < pages.size(); ++i) {
      const PeerPage& p = (*peer_pages)[i];
      double w = pages[i]["width"].as_f64().value_or(NAN), h = pages[i]["height"].as_f64().value_or(NAN);
      const auto r = pages[i]["rotation"].as_i64().value_or(-1);
      // pdfinfo gives the crop box's size as it lies, unturned.
      if (r == 90 || r == 270) std::swap(w, h);
      // pdfinfo writes six significant digits.
      const auto near = [](double a, double b) { return std::abs(a - b) <= std::max(0.01, std::abs(b) * 1e-5); };
      if (near(w, p.width) && near(h, p.height) && r == p.rotation) continue;
      if (differing++ == 0)
        first_difference = fmt::format("page {}: {} x {} rot {}, pdfinfo {} x {} rot {}", i + 1, w, h, r, p.width,
                                       p.height, p.rotation);
    }
  }
  if (differing) tally.differ(file, fmt::format("{} pages differ, first {}", differing, first_difference));
  if (const auto fonts = pdffonts_count(file, password); fonts && *fonts != report["fonts"].as_array()->size())
    tally.differ(file, fmt::format("{} fonts, pdffonts {}", report["fonts"].as_array()->size(), *fonts));

  const auto sizes = pdftoppm_sizes(file, password);
  for (std::size_t i = 0; i < sizes.size() && i < pages.size(); ++i) {
    auto r = a.call("page_render", Object{{"doc", 1}, {"page", i + 1}});
    if (!r) {
      tally.differ(file, fmt::format("page {}: {}", i + 1, r.error().display()));
      continue;
    }
    const Image& image = std::get<Image>(r->at(0));
    const auto off = [](std::uint32_t a, std::uint32_t b) { return a > b ? a - b : b - a; };
    if (off(image.width, sizes[i].first) > 1 || off(image.height, sizes[i].second) > 1)
      tally.differ(file, fmt::format("page {}: {}×{} px, pdftoppm {}×{}", i + 1, image.width, image.height,
                                     sizes[i].first, sizes[i].second));
  }

  // Words, on files whose every page reads as one column.
  std::vector<std::size_t> all(pages.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  const auto texts = a.page_texts(engine::DocId{1}, all);
  bool single = texts.has_value();
  for (std::size_t i = 0; single && i < texts->size(); ++i) single = render::testing::single_column(*(*texts)[i]);
  const std::vector<std::string> theirs = render::testing::poppler_pages(file, password);
  std::size_t peer_words = 0, held = 0;
  if (single && theirs.size() == pages.size()) {
    const Value extracted = call_value(a, "text_extract", Object{{"doc", 1}});
    for (std::size_t i = 0; i < pages.size(); ++i) {
      const render::testing::Words peer = render::testing::words_of(theirs[i]);
      peer_words += peer.size();
      held += render::testing::common_words(
          render::testing::words_of(*extracted["pages"].as_array()->at(i)["text"].as_string()), peer);
    }
  }

  std::lock_guard lock(tally.mutex);
  ++tally.files;
  tally.pages += pages.size();
  tally.rendered += std::min(sizes.size(), pages.size());
  if (peer_words > 0) {
    ++tally.text_files;
    tally.peer_words += peer_words;
    tally.held_words += held;
    tally.word_scores.emplace_back(double(held) / double(peer_words), file.filename().string());
  }
}

TEST(ToolsCorpus, ReportPicturesAndTextAgreeWithPoppler) {
  const std::vector<fs::path> files = render::testing::corpus_files();
  if (files.empty()) GTEST_SKIP() << "no corpus at " << TAVREL_CORPUS_DIR;
  Tally tally;
  std::atomic<std::size_t> next{0};
  cos::testing::run_in_parallel([&] {
    for (std::size_t f; (f = next++) < files.size();) compare_file(files[f], tally);
  });
  std::sort(tally.word_scores.begin(), tally.word_scores.end());
  std::cout << tally.files << " files, " << tally.pages << " pages, " << tally.rendered << " pictures; "
            << tally.text_files << " single-column files hold " << tally.held_words << " of pdftotext's "
            << tally.peer_words << " words; fewest:\n";
  for (std::size_t i = 0; i < std::min<std::size_t>(tally.word_scores.size(), 8); ++i)
    std::cout << "  " << tally.word_scores[i].first * 100 << "% " << tally.word_scores[i].second << "\n";
  EXPECT_GE(double(tally.held_words), kMinWords * double(tally.peer_words));
  std::sort(tally.differences.begin(), tally.differences.end());
  for (const std::string& d : tally.differences) ADD_FAILURE() << d;
}

}  // namespace
}  // namespace tavrel::automation
