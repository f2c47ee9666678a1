// New documents read back by the peer tools: qpdf checks every file, pdfinfo
// and pdfimages agree on page sizes and the images of generated photos,
// pdftotext gives Latin-1 text back and pdffonts lists plain Helvetica.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "cos/writer.h"
#include "create/document.h"
#include "image_files.h"

namespace tavrel::create {
namespace {

using namespace testing;

// Saves the document under the temporary directory and has qpdf check it, then hands back the path
// for the other tools. The checks are EXPECT because ASSERT can't be used in a function that
// returns a value. A failed write therefore still leaves an empty file, and the later steps run on
// that.
std::string write_out(const TempDir& dir, std::string_view name, const cos::Document& doc) {
  auto written = cos::writer::write_full(doc, {});
  EXPECT_TRUE(written);
  const auto path = dir.path / name;
  write_file(path, written ? *written : Bytes{});
  const std::string check = run({"qpdf", "--check", path.string()});
  EXPECT_NE(check.find("No syntax or stream encoding errors found"), std::string::npos) << name << "\n" << check;
  return path.string();
}

// A size as pdfinfo writes it: at most three decimals, no trailing zeros.
std::string points(double v) {
  // The fixed three decimals guarantee a point in the string, so the loop can't eat zeros of the
  // whole part: 144 becomes "144.000", then "144.", then "144", while 180.0251 stays "180.025".
  std::string s = fmt::format("{:.3f}", v);
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

TEST(DocumentPeers, PhotosAtTheirDensities) {
  struct Photo {
    const char* name;
    std::uint32_t width, height;
    int dpi;      // as the file records it
    double read;  // as the reader takes it: GIF and BMP are always 72
    std::vector<std::string> format;
    const char* colour;
    int bpc;
  };
  const std::vector<Photo> photos = {
      {"photo.jpg", 300, 200, 150, 150, {"-quality", "90", "jpg:-"}, "rgb", 8},
      // ImageMagick writes 96 dpi as 3779 per metre.
      {"photo.png", 240, 160, 96, 3779 * 0.0254, {"png24:-"}, "rgb", 8},
      {"photo.tif", 200, 100, 300, 300, {"-compress", "lzw", "tiff:-"}, "rgb", 8},
      {"photo.gif", 144, 72, 72, 72, {"gif:-"}, "rgb", 8},
      {"photo.bmp", 120, 60, 200, 72, {"bmp3:-"}, "rgb", 8},
  };
  TempDir dir;
  std::vector<Bytes> files;
  std::vector<ImageFile> inputs;
  for (const Photo& p : photos) {
    // The size and the fixed seed come before "plasma:" because they act on the image read after
    // them. The seed keeps the pictures the same from run to run. The format arguments are
    // appended last, since the output name must end the command.
    std::vector<std::string> args = {"-size",
                                     fmt::format("{}x{}", p.width, p.height),
                                     "-seed",
                                     "4",
                                     "plasma:",
                                     "-units",
                                     "PixelsPerInch",
                                     "-density",
                                     std::to_string(p.dpi)};
    args.insert(args.end(), p.format.begin(), p.format.end());
    files.push_back(magick(args));
  }
  // The inputs are made in a second loop, once `files` has its final size, because growing a
  // vector can move its elements.
  for (std::size_t i = 0; i < photos.size(); ++i) inputs.push_back({photos[i].name, files[i]});
  auto doc = from_images(inputs);
  ASSERT_TRUE(doc) << doc.error().display();
  const std::string path = write_out(dir, "photos.pdf", *doc);

  // With a page range pdfinfo prints one size line for each page, numbered in a field four wide,
  // instead of a single "Page size" line.
  const std::string info = run({"pdfinfo", "-f", "1", "-l", std::to_string(photos.size()), path});
  const std::string list = run({"pdfimages", "-list", path});
  for (std::size_t i = 0; i < photos.size(); ++i) {
    const Photo& p = photos[i];
    SCOPED_TRACE(p.name);
    // For photo.tif this is 200 * 72 / 300 = 48 by 100 * 72 / 300 = 24, so the line sought is
    // "Page    3 size:  48 x 24 pts".
    const std::string size = fmt::format("Page {:4} size:  {} x {} pts", i + 1, points(p.width * 72.0 / p.read),
                                         points(p.height * 72.0 / p.read));
    EXPECT_NE(info.find(size), std::string::npos) << size << "\n" << info;
    // page num type width height color comp bpc enc interp object ID x-ppi y-ppi
    const std::regex row(
        fmt::format(R"(\n\s+{}\s+{}\s+image\s+{}\s+{}\s+{}\s+\d+\s+{}\s+\S+\s+\S+\s+\d+\s+\d+\s+{}\s+{}\s)", i + 1, i,
                    p.width, p.height, p.colour, p.bpc, std::lround(p.read), std::lround(p.read)));
    // Pages count from 1 but images from 0. The image number equals `i` only while no photo has a
    // soft mask, which pdfimages would list as a row of its own. The densities are rounded, so the
    // PNG's 95.99 is sought as 96.
    EXPECT_TRUE(std::regex_search(list, row)) << list;
  }
}

TEST(DocumentPeers, TextInHelvetica) {
  TempDir dir;
  const std::string text = "Caf\u00e9 cr\u00e8me, na\u00efve \u00fcber \u00c5ngstr\u00f6m \u00a3 \u00a9 \u00bd";
  // The form feed starts the second page, which the page count below confirms.
  auto doc = from_text("Latin", text + "\n\fsecond page", 612, 792, 11);
  ASSERT_TRUE(doc);
  const std::string path = write_out(dir, "text.pdf", *doc);
  const std::string back = run({"pdftotext", "-enc", "UTF-8", "-f", "1", "-l", "1", path, "-"});
  EXPECT_NE(back.find(text), std::string::npos) << back;
  const std::string fonts = run({"pdffonts", path});
  // The three "no" columns say that the font is not embedded, not a subset and has no Unicode map,
  // so the text read back above rests on the WinAnsi encoding alone.
  EXPECT_NE(fonts.find("Helvetica                            Type 1            WinAnsi          no  no  no"),
            std::string::npos)
      << fonts;
  EXPECT_TRUE(std::regex_search(run({"pdfinfo", path}), std::regex(R"(\nPages:\s+2\n)")));

  auto blank_doc = blank(595.5, 842, 3);
  ASSERT_TRUE(blank_doc);
  const std::string blank_path = write_out(dir, "blank.pdf", *blank_doc);
  const std::string blank_info = run({"pdfinfo", blank_path});
  EXPECT_TRUE(std::regex_search(blank_info, std::regex(R"(\nPage size:\s+595.5 x 842 pts)"))) << blank_info;
  EXPECT_TRUE(std::regex_search(blank_info, std::regex(R"(\nPages:\s+3\n)"))) << blank_info;
}

}  // namespace
}  // namespace tavrel::create
