// The encoders run entirely in memory: PNG with zlib, JPEG through its
// library's write callbacks, TIFF through a client-opened stream over a
// growing buffer.
#include "engine/image_export.h"

#include <jpeglib.h>
#include <tiffio.h>
#include <zlib.h>

#include <fmt/format.h>
#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <optional>
#include <thread>

namespace tavrel::engine::image_export {
namespace {

std::optional<std::string> check(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
  if (width == 0 || height == 0) return fmt::format("cannot encode an empty image ({}×{})", width, height);
  if (rgba.size() != std::size_t{width} * height * 4)
    return fmt::format("the image holds {} bytes, not {}×{}×4", rgba.size(), width, height);
  return std::nullopt;
}

// --- PNG ---
//
// Written here rather than through libpng: 8-bit RGBA with straight
// colour, rows unfiltered (rendered pages are mostly flat, where filters
// gain little and cost most of the time), deflate at level 3 (within about
// a tenth of level 6 on rendered pages, in a third of the time), and the
// image data deflated in bands on several threads at once, each band ending
// on a byte boundary of its own so that the bands join into one zlib stream
// (as pigz does).

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void put_chunk(std::vector<std::uint8_t>& out, const char (&type)[5], std::span<const std::uint8_t> data) {
  put32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32(out, static_cast<std::uint32_t>(::crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

constexpr int kLevel = 3;

struct Band {
  std::vector<std::uint8_t> deflated;
  uLong adler = 1;
  std::size_t length = 0;
  bool ok = false;
};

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

// Rows [first, last) with their filter bytes, deflated raw; the last band
// ends the stream, the others end on a byte boundary.
void deflate_band(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t first, std::uint32_t last,
                  bool final, Band& band) {
  const std::size_t row = std::size_t{width} * 4;
  std::vector<std::uint8_t> raw((1 + row) * (last - first));
  std::uint8_t* at = raw.data();
  for (std::uint32_t y = first; y < last; ++y) {
    *at++ = 0;
    std::memcpy(at, rgba.data() + std::size_t{y} * row, row);
    unpremultiply({at, row});
    at += row;
  }
  band.length = raw.size();
  band.adler = ::adler32_z(1, raw.data(), raw.size());
  z_stream z{};
  if (deflateInit2(&z, kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
  band.deflated.resize(deflateBound(&z, static_cast<uLong>(raw.size())) + 16);
  z.next_in = raw.data();
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = band.deflated.data();
  z.avail_out = static_cast<uInt>(band.deflated.size());
  const int result = deflate(&z, final ? Z_FINISH : Z_SYNC_FLUSH);
  band.ok = final ? result == Z_STREAM_END : result == Z_OK && z.avail_in == 0;
  band.deflated.resize(band.deflated.size() - z.avail_out);
  deflateEnd(&z);
}

// A band is compressed on its own only when it is worth a thread.
constexpr std::uint32_t kMinBandRows = 128;
constexpr unsigned kMaxBands = 4;
// zlib takes at most 4 GiB at once: bands stay well below.
constexpr std::size_t kMaxBandBytes = std::size_t{1} << 30;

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
  if (width > 0x7fffffff || height > 0x7fffffff) return std::unexpected(std::string("the image is too large for PNG"));

  const std::size_t row = 1 + std::size_t{width} * 4;
  unsigned count = std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, kMaxBands);
  count = std::max<unsigned>(1, std::min<unsigned>(count, height / kMinBandRows));
  while (row * ((height + count - 1) / count) > kMaxBandBytes) ++count;
  std::vector<Band> bands(count);
  const std::uint32_t per_band = (height + count - 1) / count;
  {
    std::vector<std::jthread> workers;
    for (unsigned i = 1; i < count; ++i) {
      const std::uint32_t first = std::min(height, i * per_band);
      const std::uint32_t last = std::min(height, first + per_band);
      workers.emplace_back([&, i, first, last] { deflate_band(rgba, width, first, last, i + 1 == count, bands[i]); });
    }
    deflate_band(rgba, width, 0, std::min(height, per_band), count == 1, bands[0]);
  }

  // The zlib header of the fast levels (FLEVEL 1).
  std::vector<std::uint8_t> data{0x78, 0x5e};
  uLong adler = 1;
  for (const Band& band : bands) {
    if (!band.ok) return std::unexpected(std::string("PNG encoding failed"));
    data.insert(data.end(), band.deflated.begin(), band.deflated.end());
    adler = ::adler32_combine(adler, band.adler, static_cast<z_off_t>(band.length));
  }
  put32(data, static_cast<std::uint32_t>(adler));

  std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  out.reserve(data.size() + 64 + data.size() / (1 << 20) * 12);
  std::vector<std::uint8_t> header;
  put32(header, width);
  put32(header, height);
  header.insert(header.end(), {8, 6, 0, 0, 0});
  put_chunk(out, "IHDR", header);
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  for (std::size_t at = 0; at < data.size(); at += kChunk)
    put_chunk(out, "IDAT", std::span(data).subspan(at, std::min(kChunk, data.size() - at)));
  put_chunk(out, "IEND", {});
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
