// The encoders run entirely in memory: PNG through the creation library's
// encoder, JPEG through its library's write callbacks, TIFF through a
// client-opened stream over a growing buffer.
#include "engine/image_export.h"

#include "cos/document.h"
#include "create/pixels.h"
#include "engine/session.h"
#include "platform/text.h"
#include "render/interpreter.h"
#include "render/page_renderer.h"
#include "render/raster.h"

#include <jpeglib.h>
#include <tiffio.h>

#include <fmt/format.h>
#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

namespace tavrel::engine::image_export {
namespace {

// zlib's default level; the rows filtered one by one.
constexpr int kPngLevel = 6;

// Each encoder calls this first, so the row arithmetic after it can't run past the end of rgba. A
// 2×3 image must hold exactly 24 bytes; a longer buffer is refused as well as a shorter one.
std::optional<std::string> check(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
  if (width == 0 || height == 0) return fmt::format("cannot encode an empty image ({}×{})", width, height);
  if (rgba.size() != std::size_t{width} * height * 4)
    return fmt::format("the image holds {} bytes, not {}×{}×4", rgba.size(), width, height);
  return std::nullopt;
}

// Premultiplied colour over white paper: c + (255 − alpha), saturating.
void over_white(const std::uint8_t* rgba, std::uint32_t width, std::uint8_t* rgb) {
  for (std::uint32_t x = 0; x < width; ++x) {
    // Half-covered red, stored as (128, 0, 0, 128), gives paper 127 and comes out as (255, 127,
    // 127); a fully transparent pixel comes out white. The cap at 255 matters where a colour
    // exceeds its alpha, which would otherwise wrap round to a dark value.
    const unsigned paper = 255u - rgba[x * 4 + 3];
    for (int c = 0; c < 3; ++c) rgb[x * 3 + c] = static_cast<std::uint8_t>(std::min(255u, rgba[x * 4 + c] + paper));
  }
}

// --- JPEG ---

struct JpegError {
  // Must stay the first member: libjpeg knows only this part, and jpeg_error_exit casts its
  // address back to the whole JpegError.
  jpeg_error_mgr base;
  std::jmp_buf jump;
  std::string message;
};

// libjpeg requires that error_exit doesn't return to it. The message is therefore stored in the
// JpegError first, and the jump then lands at the setjmp in encode_jpeg.
void jpeg_error_exit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  char buffer[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, buffer);
  err->message = buffer;
  std::longjmp(err->jump, 1);
}

// --- TIFF: an in-memory stream ---

struct TiffStream {
  std::vector<std::uint8_t> data;
  // May lie beyond the end of data after a seek; the next write closes the gap.
  std::uint64_t position = 0;
};

// Reads are cut at the end of the data: 10 bytes asked for at position 6 of 8 give 2, and a
// position at or past the end gives 0.
tmsize_t tiff_read(thandle_t h, void* buf, tmsize_t size) {
  auto* s = static_cast<TiffStream*>(h);
  if (s->position >= s->data.size()) return 0;
  const auto n = std::min<std::uint64_t>(static_cast<std::uint64_t>(size), s->data.size() - s->position);
  std::memcpy(buf, s->data.data() + s->position, n);
  s->position += n;
  return static_cast<tmsize_t>(n);
}
tmsize_t tiff_write(thandle_t h, void* buf, tmsize_t size) {
  auto* s = static_cast<TiffStream*>(h);
  const auto end = s->position + static_cast<std::uint64_t>(size);
  // Grows only when the write passes the end, so going back to patch earlier bytes keeps what
  // follows them. Writing 2 bytes at position 10 of a 4-byte stream makes it 12 bytes long, with
  // zeros in bytes 4 to 9.
  if (end > s->data.size()) s->data.resize(end);
  std::memcpy(s->data.data() + s->position, buf, static_cast<std::size_t>(size));
  s->position = end;
  return size;
}
// Any whence other than SEEK_CUR and SEEK_END counts from the start. A target before the start
// fails and leaves the position as it was; one past the end is accepted without growing the data.
toff_t tiff_seek(thandle_t h, toff_t offset, int whence) {
  auto* s = static_cast<TiffStream*>(h);
  std::int64_t base = 0;
  if (whence == SEEK_CUR) base = static_cast<std::int64_t>(s->position);
  if (whence == SEEK_END) base = static_cast<std::int64_t>(s->data.size());
  const std::int64_t target = base + static_cast<std::int64_t>(offset);
  if (target < 0) return static_cast<toff_t>(-1);
  s->position = static_cast<std::uint64_t>(target);
  return s->position;
}
// Nothing to release: the TiffStream belongs to encode_tiff, which still needs its data after
// TIFFClose.
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t h) { return static_cast<TiffStream*>(h)->data.size(); }
// Zero tells libtiff that the stream can't be mapped, so it goes through tiff_read instead.
int tiff_map(thandle_t, void**, toff_t*) { return 0; }
void tiff_unmap(thandle_t, void*, toff_t) {}

}  // namespace

// Transparency survives here, unlike in the other two formats: all four channels are passed on,
// marked as premultiplied.
Encoded encode_png(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
  if (auto e = check(width, height, rgba)) return std::unexpected(*e);
  return create::encode_png(width, height, 4, rgba, kPngLevel, create::Alpha::Premultiplied);
}

Encoded encode_jpeg(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba,
                    std::uint8_t quality) {
  if (auto e = check(width, height, rgba)) return std::unexpected(*e);
  // Tested before libjpeg starts, so that the caller gets the dimensions in the message.
  if (width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION)
    return std::unexpected(fmt::format("the image is too large for JPEG ({}×{})", width, height));
  // Zeroed so that jpeg_destroy_compress does nothing harmful if jpeg_create_compress itself
  // fails.
  jpeg_compress_struct cinfo{};
  JpegError err{};
  cinfo.err = jpeg_std_error(&err.base);
  err.base.error_exit = jpeg_error_exit;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Alpha composited onto white, one row at a time.
  std::vector<std::uint8_t> row(std::size_t{width} * 3);
  // Set before the first libjpeg call that can fail. It gives 0 now and 1 when jpeg_error_exit
  // jumps back; row is built above it, so the jump doesn't cross its construction.
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return std::unexpected(err.message);
  }
  jpeg_create_compress(&cinfo);
  // Given a null buffer, libjpeg allocates one and replaces it as the output grows; freeing it is
  // left to this function.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // Needs in_color_space to be set already, and must come before jpeg_set_quality, whose tables it
  // would overwrite with the default ones.
  jpeg_set_defaults(&cinfo);
  // Quality 0 becomes 1, and anything above 100 becomes 100.
  jpeg_set_quality(&cinfo, std::clamp<int>(quality, 1, 100), TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // jpeg_write_scanlines advances next_scanline, which is what ends the loop and selects the
  // source row.
  while (cinfo.next_scanline < height) {
    const std::uint8_t* src = rgba.data() + std::size_t{cinfo.next_scanline} * width * 4;
    over_white(src, width, row.data());
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  // Flushes the last bytes and sets the final buffer and size, so the copy below has to come after
  // it.
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<std::uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

// Writes uncompressed RGB with no alpha channel, each row laid over white as for JPEG.
Encoded encode_tiff(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
  if (auto e = check(width, height, rgba)) return std::unexpected(*e);
  TiffStream stream;
  // Null handlers stop libtiff from printing; failures are still seen through its return values.
  // The setting is global to the library, not tied to this stream.
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  TIFF* tiff = TIFFClientOpen("page.tif", "w", &stream, tiff_read, tiff_write, tiff_seek, tiff_close, tiff_size,
                              tiff_map, tiff_unmap);
  if (!tiff) return std::unexpected(std::string("TIFF encoder could not start"));
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_NONE);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, tiff_rows_per_strip(width));
  // With no unit, 1:1 states only that the pixels are square; the file carries no dpi.
  TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 1.0f);
  TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 1.0f);
  TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_NONE);
  std::vector<std::uint8_t> row(std::size_t{width} * 3);
  for (std::uint32_t y = 0; y < height; ++y) {
    over_white(rgba.data() + std::size_t{y} * width * 4, width, row.data());
    if (TIFFWriteScanline(tiff, row.data(), y, 0) < 0) {
      TIFFClose(tiff);
      return std::unexpected(std::string("TIFF encoding failed"));
    }
  }
  // Closing writes what is still pending, the directory included, through the callbacks. Taking
  // stream.data earlier would give an incomplete file.
  TIFFClose(tiff);
  return std::move(stream.data);
}

// Rows enough to reach about a million bytes per strip, rounded up. A width of 1000 has 3000-byte
// rows and gives 334 rows, or 1,002,000 bytes. A row that is longer than the target gets a strip
// to itself, and width 0 gives 1 rather than a division by zero.
std::uint32_t tiff_rows_per_strip(std::uint32_t width) {
  constexpr std::uint64_t kStripBytes = 1'000'000;
  const std::uint64_t row = std::uint64_t{width} * 3;
  if (row == 0 || row > kStripBytes) return 1;
  return static_cast<std::uint32_t>((kStripBytes + row - 1) / row);
}

// Only JPEG uses quality; the other formats ignore it.
Encoded encode_image(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba, ImageFormat format,
                     std::uint8_t quality) {
  switch (format) {
    case ImageFormat::Png: return encode_png(width, height, rgba);
    case ImageFormat::Jpeg: return encode_jpeg(width, height, rgba, quality);
    case ImageFormat::Tiff: return encode_tiff(width, height, rgba);
  }
  return std::unexpected(std::string("unknown image format"));
}

namespace {

constexpr double kMinDpi = 18;
constexpr double kMaxDpi = 1200;

// NaN is caught first because std::clamp would hand it back unchanged. So 5 gives 18, and infinity
// gives 1200.
double bounded_dpi(double dpi) { return std::isnan(dpi) ? kMinDpi : std::clamp(dpi, kMinDpi, kMaxDpi); }

// Pages count from 0 in the code and from 1 in messages.
std::string missing(std::size_t page) { return fmt::format("page {} does not exist", page + 1); }

// The text without the Unicode white space at its end.
std::string_view without_trailing_space(std::string_view text) {
  const std::string_view trimmed = platform::trim_white_space(text);
  if (trimmed.empty()) return {};
  // The trimmed view points into text, so its offset plus its length marks where the content ends.
  // In "  ab  " that is 2 + 2, which keeps "  ab" with its leading spaces.
  return text.substr(0, static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size());
}

}  // namespace

}  // namespace tavrel::engine::image_export

namespace tavrel::engine {

// Gathers all that an Exporter or extract_images needs, so that neither has to refer to the
// Document.
image_export::ExportSource Document::export_source() const {
  image_export::ExportSource source;
  source.page_sizes.reserve(info.pages.size());
  for (const auto& page : info.pages) source.page_sizes.emplace_back(page.width, page.height);
  source.render_config = render_config;
  source.display_bytes = display_bytes;
  source.page_count = page_count();
  return source;
}

}  // namespace tavrel::engine

namespace tavrel::engine::image_export {

Exporter Exporter::from_source(ExportSource source, std::shared_ptr<const render::Interpreter> interpreter) {
  Exporter out;
  out.page_sizes_ = std::move(source.page_sizes);
  out.page_count_ = source.page_count;
  // A null interpreter selects the standard PDF one.
  out.renderer_ =
      std::make_unique<render::PageRenderer>(std::move(source.display_bytes), std::move(source.render_config),
                                             interpreter ? std::move(interpreter) : render::pdf_interpreter());
  return out;
}

// Defaulted here, where page_renderer.h is included, because destroying the renderer needs its
// complete type.
Exporter::Exporter(Exporter&&) noexcept = default;
Exporter& Exporter::operator=(Exporter&&) noexcept = default;
Exporter::~Exporter() = default;

Text Exporter::text(std::size_t page) {
  if (page >= page_count_) return std::unexpected(missing(page));
  render::raster::work_queue::Key request;
  request.page = page;
  request.scale = 1;
  // Asks the renderer for the text layer; the result is judged by whether that layer is there, and
  // an error only supplies the message.
  request.text = true;
  const render::RenderedPage rendered = renderer_->render(request);
  if (rendered.text) return rendered.text->plain_text();
  return std::unexpected(fmt::format("page {}: {}", page + 1, rendered.error.value_or("no text layer")));
}

Text Exporter::text_of(std::span<const std::size_t> pages) {
  std::string out;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    auto page = text(pages[i]);
    // The first page that fails ends the whole call, and the text gathered so far is dropped.
    if (!page) return page;
    // The form feed stands between pages, never before the first: "A " and "B" become "A\n\fB\n".
    // A blank page still adds its newline.
    if (i > 0) out += '\f';
    out += without_trailing_space(*page);
    out += '\n';
  }
  return out;
}

Encoded Exporter::image(std::size_t page, double dpi, ImageFormat format, std::uint8_t quality) {
  if (page >= page_count_) return std::unexpected(missing(page));
  render::raster::work_queue::Key request;
  request.page = page;
  // PDF units are 1/72 inch, so 144 dpi is a scale of 2.
  request.scale = static_cast<float>(bounded_dpi(dpi) / 72);
  const render::RenderedPage rendered = renderer_->render(request);
  if (rendered.error) return std::unexpected(fmt::format("page {}: {}", page + 1, *rendered.error));
  // Uses the size the renderer returned, which can be smaller than the scale asked for; dpi_used
  // works out the resolution that results.
  return encode_image(rendered.width, rendered.height, rendered.pixels.bytes(), format, quality);
}

double Exporter::dpi_used(std::size_t page, double dpi) const {
  const double d = bounded_dpi(dpi);
  // Without a known page size the limits can't be worked out, so the bounded request is returned.
  if (page >= page_count_ || page >= page_sizes_.size()) return d;
  // Mirrors the renderer's limits on a whole-page raster, in single precision.
  const float w = std::max(page_sizes_[page].first, 1.0f);
  // Sides count as at least one point, which keeps the divisions below away from zero.
  const float h = std::max(page_sizes_[page].second, 1.0f);
  const float a = static_cast<float>(render::raster::kMaxSide) / std::max(w, h);
  const float b = std::sqrt(static_cast<float>(render::raster::kMaxPixels) / (w * h));
  // The smallest of the request, the scale that brings the longer side to kMaxSide and the one
  // that brings the area to kMaxPixels. For 600×800 points at 144 dpi these are 2, kMaxSide / 800
  // and √(kMaxPixels / 480000).
  float scale = std::min({static_cast<float>(d / 72), a, b});
  // An infinite side makes both limits 0; the smallest normal float then keeps the result
  // positive.
  if (!std::isfinite(scale) || !(scale > 0)) scale = std::max(std::min(a, b), std::numeric_limits<float>::min());
  return static_cast<double>(scale) * 72;
}

std::expected<create::extract::ImageExport, std::string> extract_images(const ExportSource& source,
                                                                        std::span<const std::size_t> pages,
                                                                        std::uint32_t min_side) {
  std::optional<std::string> password;
  if (source.render_config.password) password = *source.render_config.password;
  const render::Encryption& encryption = source.render_config.encryption;
  // Opens its own document from the displayed bytes. Encryption details, when present, take
  // precedence over the password.
  auto doc = cos::Document::open_with_stream_limit(
      source.display_bytes, encryption ? cos::Credential::of_encryption(encryption) : cos::Credential(password),
      cos::Document::kDefaultStreamLimit);
  if (!doc) return std::unexpected(doc.error().display());
  return create::extract::extract_images(*doc, pages, min_side);
}

// Stem "scan", page index 0, number 7 and extension "png" give "scan_Page_1_Image_0007.png". Four
// digits is a minimum width, so 12345 is written in full.
std::string image_file_name(std::string_view stem, const create::extract::ExtractedImage& image, std::uint64_t number) {
  return fmt::format("{}_Page_{}_Image_{:04}.{}", stem, image.page + 1, number, image.extension);
}

}  // namespace tavrel::engine::image_export
