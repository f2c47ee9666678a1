// A page of a real file placed as a form on a blank page of its displayed
// size draws like the page itself, as poppler renders both.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "corpus.h"
#include "cos/writer.h"
#include "organize/page_form.h"
#include "organize/pages.h"

namespace tavrel::organize::import {
namespace {

namespace fs = std::filesystem;
using cos::testing::capture;

// The pixels of a binary PPM image (P6, maximum 255); empty when it is not one.
std::string ppm_pixels(const std::string& bytes, int& width, int& height) {
  // The position is shared by all calls of token, so each call continues where the last one
  // stopped. The header is read strictly in order: format, width, height, maximum.
  std::size_t at = 0;
  auto token = [&]() {
    while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
    const std::size_t from = at;
    while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
    return bytes.substr(from, at - from);
  };
  if (token() != "P6") return {};
  width = std::atoi(token().c_str());
  height = std::atoi(token().c_str());
  // A maximum of 255 means one byte per sample and so three bytes per pixel, which the comparison
  // in the test relies on.
  if (token() != "255") return {};
  // Exactly one whitespace byte ends the header. Skipping more would swallow pixels whose bytes
  // happen to look like whitespace.
  return bytes.substr(at + 1);
}

std::string render(const fs::path& file, int& width, int& height) {
  // At 72 dots per inch one point becomes one pixel, and without an output name the image goes to
  // standard output.
  const auto run = capture({"pdftoppm", "-r", "72", "-f", "1", "-l", "1", file.string()});
  return run && run->status == 0 ? ppm_pixels(run->out, width, height) : std::string();
}

TEST(PageAsFormCorpus, LooksLikeThePage) {
  for (const char* name : {"link-annots.pdf", "minimal-rotated.pdf", "inherited-rotate.pdf"}) {
    const fs::path source_path = fs::path(TAVREL_CORPUS_DIR) / "qpdf" / name;
    if (!fs::exists(source_path)) GTEST_SKIP() << "no corpus";
    const cos::Document source = cos::Document::open(cos::testing::read_file(source_path)).value();
    cos::Document target = cos::Document::new_empty();
    const PageForm form = page_as_form(target, source, 0).value();
    const cos::ObjRef page = insert_blank_page(target, 0, form.width, form.height).value();
    // The content only draws the form, under the name P, which must match the key in the XObject
    // resources set below.
    const std::uint32_t content = target.add(cos::Object(cos::Stream::flate({}, "q /P Do Q")));
    ASSERT_TRUE(target.update_dict(page.num, page.gen, [&](cos::Dict& d) {
      d.set("Contents", cos::Object(cos::ObjRef{content, 0}));
      d.set("Resources", cos::Object(cos::Dict{{"XObject", cos::Object(cos::Dict{{"P", cos::Object(form.form)}})}}));
    }));
    cos::testing::TempDir dir;
    const fs::path placed = dir / "placed.pdf";
    cos::testing::write_file(placed, [&] {
      const cos::Buffer bytes = cos::writer::write_full(target, {}).value();
      return std::string(bytes.begin(), bytes.end());
    }());

    int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    const std::string expected = render(source_path, w1, h1);
    const std::string got = render(placed, w2, h2);
    ASSERT_FALSE(expected.empty()) << name;
    ASSERT_EQ(w1, w2) << name;
    ASSERT_EQ(h1, h2) << name;
    ASSERT_EQ(expected.size(), got.size()) << name;
    // Pixels are compared whole, so a difference in one channel or in all three counts once. Inked
    // means anything but pure white.
    std::size_t differing = 0, inked = 0;
    for (std::size_t i = 0; i + 2 < expected.size(); i += 3) {
      if (expected.compare(i, 3, got, i, 3) != 0) ++differing;
      if (expected.compare(i, 3, "\xff\xff\xff") != 0) ++inked;
    }
    // The page draws something, so that two blank pictures prove nothing.
    EXPECT_GT(inked, 100u) << name;
    // The share is taken over all pixels: for a page of 612 by 792 points that is 484,704, so at
    // most 484 may differ.
    const double share = static_cast<double>(differing) / (static_cast<double>(w1) * h1);
    EXPECT_LT(share, 0.001) << name << ": " << differing << " pixels differ";
  }
}

}  // namespace
}  // namespace tavrel::organize::import
