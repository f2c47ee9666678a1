/*
 * Encodes test pictures with the image libraries, starts outside programs and turns their output
 * into bytes or pixels. To see a page as drawn, the parts are chained: page_with_image wraps an
 * image object in a PDF, draw saves it and runs pdftoppm, and read_pnm parses the result. Programs
 * are started through run, which answers a failure with a gtest failure and an empty string, so
 * callers go on with empty bytes unless they check. Calls share no state but the folder handed to
 * draw.
 */
#include "image_files.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include <jpeglib.h>

#include "cos/writer.h"
#include "platform/process.h"

namespace tavrel::create::testing {

namespace {
// libpng hands over the file piece by piece; each piece is appended to the vector registered as
// the io pointer in png().
void png_write(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}
void png_flush(png_structp) {}
}  // namespace

Bytes png(const PngSpec& spec) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here, so this must come before the calls that set
  // fields and write.
  if (setjmp(png_jmpbuf(png))) {
    ADD_FAILURE() << "libpng could not write the test image";
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, png_write, png_flush);
  png_set_IHDR(png, info, spec.width, spec.height, spec.depth, spec.colour_type,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!spec.palette.empty()) png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
  if (!spec.transparency.empty())
    png_set_tRNS(png, info, spec.transparency.data(), static_cast<int>(spec.transparency.size()), nullptr);
  if (spec.phys) png_set_pHYs(png, info, spec.phys->first, spec.phys->second, spec.phys_unit);
  if (spec.icc)
    png_set_iCCP(png, info, "test", PNG_COMPRESSION_TYPE_BASE, spec.icc->data(),
                 static_cast<png_uint_32>(spec.icc->size()));
  if (spec.exif)
    png_set_eXIf_1(png, info, static_cast<png_uint_32>(spec.exif->size()), const_cast<png_bytep>(spec.exif->data()));
  png_write_info(png, info);
  // The row length follows from the header fields set above: 3 RGB pixels at depth 8 take 9 bytes,
  // 5 gray pixels at depth 1 take one. The samples must hold height times this many bytes, as the
  // row pointers below are formed without a check.
  const std::size_t row = png_get_rowbytes(png, info);
  std::vector<png_bytep> rows(spec.height);
  for (std::uint32_t y = 0; y < spec.height; ++y) rows[y] = const_cast<png_bytep>(spec.samples.data() + y * row);
  // Takes whole rows even for an interlaced picture; libpng splits them into the Adam7 passes
  // itself.
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

Bytes jpeg_photo(const JpegSpec& spec) {
  jpeg_compress_struct out{};
  jpeg_error_mgr err{};
  out.err = jpeg_std_error(&err);
  jpeg_create_compress(&out);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&out, &buffer, &size);
  out.image_width = spec.width;
  out.image_height = spec.height;
  out.input_components = 3;
  out.in_color_space = JCS_RGB;
  // Needs the input colour space set first, and resets the JFIF and density fields, so the values
  // from the spec are assigned after it.
  jpeg_set_defaults(&out);
  jpeg_set_quality(&out, 95, TRUE);
  out.write_JFIF_header = spec.jfif ? TRUE : FALSE;
  out.density_unit = spec.units;
  out.X_density = spec.x_density;
  out.Y_density = spec.y_density;
  jpeg_start_compress(&out, TRUE);
  if (spec.exif) {
    // The six-byte identifier that marks an APP1 segment as EXIF. The segment has to be written
    // after jpeg_start_compress, which puts out the JFIF header, and before the first scanline.
    Bytes payload = {'E', 'x', 'i', 'f', 0, 0};
    payload.insert(payload.end(), spec.exif->begin(), spec.exif->end());
    jpeg_write_marker(&out, JPEG_APP0 + 1, payload.data(), static_cast<unsigned>(payload.size()));
  }
  while (out.next_scanline < out.image_height) {
    // next_scanline is advanced by jpeg_write_scanlines. With a width of 64, row 2 starts at byte
    // 2 * 64 * 3 = 384.
    JSAMPROW row = const_cast<std::uint8_t*>(spec.rgb.data()) + std::size_t{out.next_scanline} * spec.width * 3;
    jpeg_write_scanlines(&out, &row, 1);
  }
  jpeg_finish_compress(&out);
  jpeg_destroy_compress(&out);
  // The buffer and its size are final only after jpeg_finish_compress. libjpeg allocated it with
  // malloc and leaves it to the caller, hence the copy and the free.
  Bytes file(buffer, buffer + size);
  std::free(buffer);
  return file;
}

TempDir::TempDir() {
  std::random_device rd;
  path = std::filesystem::temp_directory_path() / fmt::format("tavrel-create-{:x}", rd());
  std::filesystem::create_directories(path);
}
TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path, ec);
}

Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as empty bytes, with no error raised.
  return Bytes(std::istreambuf_iterator<char>(in), {});
}
void write_file(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  // The stream closes on return, so a program started afterwards finds the data on disk.
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes tiff(const std::vector<TiffPage>& pages) {
  TempDir dir;
  const auto file = dir.path / "t.tif";
  TIFF* tif = TIFFOpen(file.c_str(), "w");
  if (!tif) {
    ADD_FAILURE() << "libtiff could not write the test image";
    return {};
  }
  for (const auto& p : pages) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, p.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, p.height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, p.samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, p.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, p.format);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, p.photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, p.compression);
    // One strip spans the page, so the single strip 0 written below carries all its data.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, p.height);
    if (!p.extra.empty())
      TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, static_cast<std::uint16_t>(p.extra.size()), p.extra.data());
    if (p.x_resolution) {
      TIFFSetField(tif, TIFFTAG_XRESOLUTION, *p.x_resolution);
      TIFFSetField(tif, TIFFTAG_YRESOLUTION, *p.x_resolution);
      TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, p.unit);
    }
    if (p.orientation) TIFFSetField(tif, TIFFTAG_ORIENTATION, *p.orientation);
    if (p.palette) {
      // One entry for each sample value, 256 at 8 bits, all black. libtiff takes the length from
      // BITSPERSAMPLE, which must therefore be set already; the three channels share the one
      // array.
      std::vector<std::uint16_t> map(std::size_t{1} << p.bits, 0);
      TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
    }
    if (pages.size() > 1) TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFWriteEncodedStrip(tif, 0, const_cast<std::uint8_t*>(p.data.data()), static_cast<tmsize_t>(p.data.size()));
    // Finishes this page and starts an empty directory, so each page sets all its fields anew.
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
  return read_file(file);
}

namespace {
// The program as found on the PATH.
std::string on_path(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "/usr/bin:/bin";
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::filesystem::path candidate = std::filesystem::path(rest.substr(0, colon)) / program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    // Steps past the colon; after the last entry the rest is empty and the loop ends. "/a:/b"
    // tries /a, then /b.
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  return program;
}
}  // namespace

std::string run(std::vector<std::string> argv) {
  argv.front() = on_path(argv.front());
  platform::RunOptions options;
  options.capture_errors = true;
  // 256 MiB, counted in bytes.
  options.output_limit = std::size_t{256} << 20;
  auto r = platform::run_captured(argv, options);
  // Success takes a started program, a known exit status and a code of 0.
  if (!r || !r->exit || r->exit->code != 0) {
    ADD_FAILURE() << argv.front() << " failed: " << (r ? r->err : std::string("could not start"));
    return {};
  }
  return std::move(r->out);
}

Bytes magick(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"convert-im6.q16"};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::string out = run(argv);
  return Bytes(out.begin(), out.end());
}

Drawn read_pnm(const Bytes& file) {
  std::string text(file.begin(), file.end());
  std::istringstream in(text);
  std::string magic;
  unsigned w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  // Exactly one whitespace byte parts the header from the pixels. Skipping more could swallow
  // pixels whose value happens to be that of a space or newline.
  in.get();
  const std::size_t channels = magic == "P6" ? 3 : 1;
  // For "P6\n4 2\n255\n" the pixels start at byte 11, and 4 * 2 * 3 = 24 bytes are expected after
  // it.
  const auto at = static_cast<std::size_t>(in.tellg());
  Drawn d{w, h, Bytes(file.begin() + static_cast<std::ptrdiff_t>(at), file.end())};
  EXPECT_EQ(d.rgb.size(), std::size_t{w} * h * channels);
  return d;
}

Drawn draw(const TempDir& dir, const Bytes& pdf, double dpi, bool gray) {
  const auto file = dir.path / "page.pdf";
  write_file(file, pdf);
  // With -singlefile no page number is added to the output name, so the result is page.ppm, or
  // page.pgm for gray.
  std::vector<std::string> argv = {"pdftoppm", "-r", fmt::format("{}", dpi), "-singlefile"};
  if (gray) argv.push_back("-gray");
  argv.insert(argv.end(), {file.string(), (dir.path / "page").string()});
  run(argv);
  return read_pnm(read_file(dir.path / (gray ? "page.pgm" : "page.ppm")));
}

Bytes page_with_image(cos::Document doc, cos::ObjRef image, double width, double height) {
  // An image fills the unit square in PDF, so the matrix scales it to the page: 200 by 100 gives
  // "200 0 0 100 0 0 cm".
  const std::string content = fmt::format("q {} 0 0 {} 0 0 cm /Im0 Do Q\n", width, height);
  const auto contents = doc.add(cos::Object(cos::Stream::flate(cos::Dict{}, content)));
  // The document must already have a root with a Pages reference, and the image reference must
  // belong to this same document.
  const auto pages = doc.get(*doc.root())->as_dict()->reference("Pages");
  cos::Dict page;
  page.set("Type", cos::Object::name("Page"));
  page.set("Parent", *pages);
  page.set("MediaBox", cos::Array{0, 0, width, height});
  page.set("Resources", cos::Dict{{"XObject", cos::Dict{{"Im0", image}}}});
  page.set("Contents", cos::ObjRef{contents, 0});
  const auto page_num = doc.add(std::move(page));
  (void)doc.update_dict(pages->num, pages->gen, [&](cos::Dict& d) {
    // Replaces the list of pages, leaving the new page as the only one, in step with the Count of
    // 1.
    d.set("Kids", cos::Array{cos::ObjRef{page_num, 0}});
    d.set("Count", 1);
  });
  auto written = cos::writer::write_full(doc, {});
  EXPECT_TRUE(written);
  return written ? *written : Bytes{};
}

}  // namespace tavrel::create::testing
