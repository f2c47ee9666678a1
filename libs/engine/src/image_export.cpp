// The encoders run entirely in memory: PNG and JPEG through their libraries'
// write callbacks, TIFF through a client-opened stream over a growing buffer.
#include "engine/image_export.h"

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <fmt/format.h>
#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <optional>

namespace tavrel::engine::image_export {
namespace {

std::optional<std::string> check(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
  if (width == 0 || height == 0) return fmt::format("cannot encode an empty image ({}×{})", width, height);
  if (rgba.size() != std::size_t{width} * height * 4)
    return fmt::format("the image holds {} bytes, not {}×{}×4", rgba.size(), width, height);
  return std::nullopt;
}

// --- PNG ---

struct PngState {
  std::vector<std::uint8_t>* out;
  std::string error;
};

void png_write(png_structp png, png_bytep data, png_size_t size) {
  auto* state = static_cast<PngState*>(png_get_io_ptr(png));
  state->out->insert(state->out->end(), data, data + size);
}
void png_flush(png_structp) {}
void png_error_fn(png_structp png, png_const_charp message) {
  auto* state = static_cast<PngState*>(png_get_error_ptr(png));
  state->error = message ? message : "PNG encoding failed";
  png_longjmp(png, 1);
}
void png_warning_fn(png_structp, png_const_charp) {}

// Straight colour from premultiplied: c × 255 / alpha, rounded, at most 255;
// fully transparent and opaque pixels stay as they are.
void unpremultiply(std::span<std::uint8_t> pixels) {
  for (std::size_t i = 0; i + 4 <= pixels.size(); i += 4) {
    const unsigned a = pixels[i + 3];
    if (a == 0 || a == 255) continue;
    for (std::size_t c = i; c < i + 3; ++c)
      pixels[c] = static_cast<std::uint8_t>(std::min(255u, (pixels[c] * 255u + a / 2) / a));
  }
}

// The libpng part, one row at a time through `row`. Its errors jump back
// into this function, which therefore owns no object with a destructor.
bool write_png(PngState& state, std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba,
               std::span<std::uint8_t> row) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, png_error_fn, png_warning_fn);
  if (!png) {
    state.error = "PNG encoder could not start";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    state.error = "PNG encoder could not start";
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &state, png_write, png_flush);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 6);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_write_info(png, info);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::memcpy(row.data(), rgba.data() + std::size_t{y} * width * 4, row.size());
    unpremultiply(row);
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// --- JPEG ---

struct JpegError {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  std::string message;
};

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
  std::uint64_t position = 0;
};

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
  if (end > s->data.size()) s->data.resize(end);
  std::memcpy(s->data.data() + s->position, buf, static_cast<std::size_t>(size));
  s->position = end;
  return size;
}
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
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t h) { return static_cast<TiffStream*>(h)->data.size(); }
int tiff_map(thandle_t, void**, toff_t*) { return 0; }
void tiff_unmap(thandle_t, void*, toff_t) {}

}  // namespace

Encoded encode_png(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
  if (auto e = check(width, height, rgba)) return std::unexpected(*e);
  std::vector<std::uint8_t> out;
  PngState state{&out, {}};
  std::vector<std::uint8_t> row(std::size_t{width} * 4);
  if (!write_png(state, width, height, rgba, row)) return std::unexpected(state.error);
  return out;
}

Encoded encode_jpeg(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba,
                    std::uint8_t quality) {
  if (auto e = check(width, height, rgba)) return std::unexpected(*e);
  if (width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION)
    return std::unexpected(fmt::format("the image is too large for JPEG ({}×{})", width, height));
  jpeg_compress_struct cinfo{};
  JpegError err{};
  cinfo.err = jpeg_std_error(&err.base);
  err.base.error_exit = jpeg_error_exit;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Alpha composited onto white, one row at a time.
  std::vector<std::uint8_t> row(std::size_t{width} * 3);
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return std::unexpected(err.message);
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, std::clamp<int>(quality, 1, 100), TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < height) {
    const std::uint8_t* src = rgba.data() + std::size_t{cinfo.next_scanline} * width * 4;
    for (std::uint32_t x = 0; x < width; ++x) {
      const unsigned a = src[x * 4 + 3];
      for (int c = 0; c < 3; ++c)
        row[x * 3 + c] = static_cast<std::uint8_t>((src[x * 4 + c] * a + 255 * (255 - a) + 127) / 255);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<std::uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

Encoded encode_tiff(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
  if (auto e = check(width, height, rgba)) return std::unexpected(*e);
  TiffStream stream;
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  TIFF* tiff = TIFFClientOpen("page.tif", "w", &stream, tiff_read, tiff_write, tiff_seek, tiff_close, tiff_size,
                              tiff_map, tiff_unmap);
  if (!tiff) return std::unexpected(std::string("TIFF encoder could not start"));
  const std::uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
  std::vector<std::uint8_t> row(std::size_t{width} * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::memcpy(row.data(), rgba.data() + std::size_t{y} * width * 4, row.size());
    if (TIFFWriteScanline(tiff, row.data(), y, 0) < 0) {
      TIFFClose(tiff);
      return std::unexpected(std::string("TIFF encoding failed"));
    }
  }
  TIFFClose(tiff);
  return std::move(stream.data);
}

Encoded encode_image(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba, ImageFormat format,
                     std::uint8_t quality) {
  switch (format) {
    case ImageFormat::Png: return encode_png(width, height, rgba);
    case ImageFormat::Jpeg: return encode_jpeg(width, height, rgba, quality);
    case ImageFormat::Tiff: return encode_tiff(width, height, rgba);
  }
  return std::unexpected(std::string("unknown image format"));
}

}  // namespace tavrel::engine::image_export
