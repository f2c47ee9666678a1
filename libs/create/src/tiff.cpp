// TIFF through libtiff: every image of the file, its samples read strip by
// strip or tile by tile into one buffer, within the bounds below.
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include <fmt/format.h>

#include "read_util.h"
#include "readers.h"

namespace tavrel::create::detail {
namespace {

// The decoded image, one strip or tile, and the tag values (the strip or
// tile table) that reading may take.
constexpr std::uint64_t kImageLimit = 2147483648ull;
constexpr std::uint64_t kChunkLimit = 134217728ull;
constexpr std::uint64_t kTableLimit = 1048576ull;

// One Source serves as the client handle of the read, seek, size and map callbacks and as the user
// pointer of the error handler. libtiff keeps its address, so it must stay in place until
// TIFFClose.
struct Source {
  ByteView bytes;
  // May lie past the end of the bytes, since seek_proc sets it without clamping; read_proc then
  // returns 0.
  std::uint64_t at = 0;
  std::string error;
};

// A read near the end is cut short: with 100 bytes and the position at 90, a request for 20 copies
// 10 and leaves the position at 100. The test against the size comes first because the unsigned
// subtraction below it would wrap for a position past the end.
tmsize_t read_proc(thandle_t h, void* out, tmsize_t size) {
  auto* s = static_cast<Source*>(h);
  if (size <= 0 || s->at >= s->bytes.size()) return 0;
  const auto n = std::min<std::uint64_t>(static_cast<std::uint64_t>(size), s->bytes.size() - s->at);
  std::memcpy(out, s->bytes.data() + s->at, n);
  s->at += n;
  return static_cast<tmsize_t>(n);
}
// libtiff wants a write callback even for a file opened with "r".
tmsize_t write_proc(thandle_t, void*, tmsize_t) { return 0; }
toff_t seek_proc(thandle_t h, toff_t offset, int whence) {
  auto* s = static_cast<Source*>(h);
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) base = s->at;
  if (whence == SEEK_END) base = s->bytes.size();
  // SEEK_SET keeps the base at 0. The sum is tested before it is made, because a wrapped one would
  // be a small position inside the file instead of a failed seek.
  if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
  s->at = base + offset;
  return s->at;
}
int close_proc(thandle_t) { return 0; }
toff_t size_proc(thandle_t h) { return static_cast<Source*>(h)->bytes.size(); }
// Returning 1 tells libtiff that the whole file is already in memory, so it can take data from
// there without read_proc. The caller owns the bytes, which is why unmapping and closing do
// nothing.
int map_proc(thandle_t h, void** base, toff_t* size) {
  auto* s = static_cast<Source*>(h);
  // Read-only use: libtiff never writes through a mapping opened for reading.
  *base = const_cast<std::uint8_t*>(s->bytes.data());
  *size = s->bytes.size();
  return 1;
}
void unmap_proc(thandle_t, void*, toff_t) {}

// Each message replaces the one before, cut to 511 characters. The nonzero return keeps libtiff
// from passing the error on to its global handler as well.
int on_error(TIFF*, void* user, const char*, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  static_cast<Source*>(user)->error = text;
  return 1;
}
int on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

using Read = std::expected<Embedded, std::string>;

struct Layout {
  std::uint32_t width = 0, height = 0;
  // The integer widths must match what libtiff stores for each tag: TIFFGetField writes through
  // untyped variadic pointers, so a narrower field would be overrun without any compiler error.
  std::uint16_t samples = 1, bits = 1, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG, photometric = 0;
};

// Used for the message about unsupported images. The sample count must fit the colour type: RGB
// with 4 samples of 16 bits gives "RGBA(16)", while RGB with 5 samples falls through to the
// Multiband text.
std::string colour_label(const Layout& l) {
  const char* word = nullptr;
  switch (l.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE: word = l.samples == 1 ? "Gray" : l.samples == 2 ? "GrayA" : nullptr; break;
    case PHOTOMETRIC_RGB: word = l.samples == 3 ? "RGB" : l.samples == 4 ? "RGBA" : nullptr; break;
    case PHOTOMETRIC_PALETTE: word = l.samples == 1 ? "Palette" : nullptr; break;
    case PHOTOMETRIC_SEPARATED: word = l.samples == 4 ? "CMYK" : l.samples == 5 ? "CMYKA" : nullptr; break;
    case PHOTOMETRIC_YCBCR: word = l.samples == 3 ? "YCbCr" : nullptr; break;
    case PHOTOMETRIC_CIELAB: word = l.samples == 3 ? "Lab" : nullptr; break;
    default: break;
  }
  if (!word) return fmt::format("Multiband {{ bit_depth: {}, num_samples: {} }}", l.bits, l.samples);
  return fmt::format("{}({})", word, l.bits);
}

// ResolutionUnit 3 is the centimetre; a value below 1 or missing gives 72.
Resolution resolution_of(TIFF* tif) {
  std::uint16_t unit = RESUNIT_INCH;
  // A missing tag leaves the variable as it was, so the unit stays the inch.
  TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  auto axis = [&](ttag_t tag) {
    float value = 0;
    if (!TIFFGetField(tif, tag, &value)) return 72.0;
    double dpi = value;
    // 100 dots per centimetre become 254 per inch.
    if (unit == RESUNIT_CENTIMETER) dpi *= 2.54;
    return std::isfinite(dpi) && dpi >= 1 ? dpi : 72.0;
  };
  return {axis(TIFFTAG_XRESOLUTION), axis(TIFFTAG_YRESOLUTION)};
}

// The Orientation tag (1 to 8); anything else shows the image as stored.
std::uint8_t orientation_of(TIFF* tif) {
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation);
  return orientation >= 1 && orientation <= 8 ? static_cast<std::uint8_t>(orientation) : 1;
}

// Rounds up to whole bytes: 10 pixels of one 1-bit sample take (10 + 7) / 8 = 2 bytes. With a
// 32-bit width and 16-bit sample and bit counts, the 64-bit product can't overflow.
std::uint64_t row_bytes(std::uint64_t width, std::uint64_t samples, std::uint64_t bits) {
  return (width * samples * bits + 7) / 8;
}

// The samples as libtiff decodes them, rows of interleaved samples (planes
// one after another for separate planes), bounded before anything is read.
std::expected<cos::Buffer, std::string> read_samples(TIFF* tif, Source& src, const Layout& l) {
  // With a single sample both planar settings store the same thing, so that case takes the simpler
  // path with one plane.
  const bool separate = l.planar == PLANARCONFIG_SEPARATE && l.samples > 1;
  const std::uint16_t planes = separate ? l.samples : 1;
  const std::uint16_t per_plane = separate ? 1 : l.samples;
  const std::uint64_t row = row_bytes(l.width, per_plane, l.bits);
  const std::uint64_t plane_size = row * l.height;
  // Compares by division because row * height * planes could wrap. A row of 65536 bytes and a
  // height of 32768 just pass with one plane (2147483648 / 32768 = 65536) but fail with three. The
  // plane size computed above may itself have wrapped and is used only after this test.
  if (l.height != 0 && row > kImageLimit / l.height / planes) return std::unexpected("image too large");
  const bool tiled = TIFFIsTiled(tif);
  const std::uint64_t chunks = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  // At 8 bytes an entry the limit allows 131072 strips or tiles; at 16 bytes, for BigTIFF, 65536.
  if (chunks * (TIFFIsBigTIFF(tif) ? 16 : 8) > kTableLimit) return std::unexpected("the TIFF strip table is too large");
  const std::uint64_t chunk = tiled ? TIFFTileSize64(tif) : TIFFStripSize64(tif);
  if (chunk > kChunkLimit) return std::unexpected("the TIFF strips are too large");
  // Called only after a libtiff call has failed, so that it picks up the message on_error stored
  // during that call.
  auto failed = [&] { return std::unexpected(src.error.empty() ? "the TIFF image data can't be read" : src.error); };

  // Reserved, then grown strip by strip (or by rows of tiles), so that a
  // forged size costs memory only for the data the file really holds.
  cos::Buffer data;
  try {
    data.reserve(plane_size * planes);
  } catch (const std::bad_alloc&) {
    return std::unexpected("image too large");
  }
  auto grow_to = [&](std::uint64_t end) {
    if (data.size() < end) data.resize(end);
  };
  if (!tiled) {
    std::uint32_t rows_per_strip = l.height;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
    // Without the tag libtiff's default is the largest 32-bit value, meaning one strip for the
    // whole image; the clamp turns that into the height. The lower bound of 1 keeps the division
    // below from dividing by zero, and the inner max keeps the clamp's bounds in order for a
    // height of 0.
    rows_per_strip = std::clamp<std::uint32_t>(rows_per_strip, 1, std::max<std::uint32_t>(l.height, 1));
    // 100 rows in strips of 30 give 129 / 30 = 4 strips, the last with 10 rows.
    const std::uint64_t strips_per_plane = (std::uint64_t{l.height} + rows_per_strip - 1) / rows_per_strip;
    for (std::uint16_t p = 0; p < planes; ++p)
      for (std::uint64_t s = 0; s < strips_per_plane; ++s) {
        const std::uint64_t first = s * rows_per_strip;
        const std::uint64_t rows = std::min<std::uint64_t>(rows_per_strip, l.height - first);
        const std::uint64_t at = p * plane_size + first * row;
        // Must come before data.data() is taken for the read, as the strip is decoded straight
        // into the buffer.
        grow_to(at + rows * row);
        // The strips of one plane follow those of the plane before: with 4 strips a plane, strip 2
        // of plane 1 is number 6.
        const auto strip = static_cast<std::uint32_t>(p * strips_per_plane + s);
        if (TIFFReadEncodedStrip(tif, strip, data.data() + at, static_cast<tmsize_t>(rows * row)) < 0) return failed();
      }
  } else {
    std::uint32_t tile_w = 0, tile_h = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tile_w);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tile_h);
    // A zero side would keep the loops below from advancing. A width that is a multiple of 16 puts
    // the left edge of each tile on a whole byte at any bit depth, so tiles can be joined with
    // memcpy and no bit shifting.
    if (tile_w == 0 || tile_h == 0 || tile_w % 16) return std::unexpected("the TIFF tiles are malformed");
    const std::uint64_t tile_row = row_bytes(tile_w, per_plane, l.bits);
    std::unique_ptr<std::uint8_t[]> tile(new (std::nothrow) std::uint8_t[chunk]);
    if (!tile) return std::unexpected("image too large");
    for (std::uint16_t p = 0; p < planes; ++p)
      for (std::uint32_t y = 0; y < l.height; y += tile_h) {
        const std::uint64_t rows = std::min<std::uint64_t>(tile_h, l.height - y);
        grow_to(p * plane_size + (y + rows) * row);
        for (std::uint32_t x = 0; x < l.width; x += tile_w) {
          const tmsize_t got =
              TIFFReadEncodedTile(tif, TIFFComputeTile(tif, x, y, 0, p), tile.get(), static_cast<tmsize_t>(chunk));
          if (got < 0) return failed();
          // The buffer is reused for the next tile, so after a short read the rest is cleared;
          // otherwise pixels of the previous tile would be copied.
          if (static_cast<std::uint64_t>(got) < chunk) std::memset(tile.get() + got, 0, chunk - got);
          const std::uint64_t offset = row_bytes(x, per_plane, l.bits);
          // Cuts the padding off tiles at the right edge. For 8-bit RGB, 100 pixels wide with
          // tiles of 64, a row has 300 bytes and a tile row 192; the second tile starts at 192 and
          // gives min(192, 108) = 108 bytes.
          const std::uint64_t length = std::min(tile_row, row - offset);
          // The second condition keeps the copy inside the tile buffer when libtiff's tile size is
          // smaller than full rows of this layout would need.
          for (std::uint64_t r = 0; r < rows && (r + 1) * tile_row <= chunk; ++r)
            std::memcpy(data.data() + p * plane_size + (y + r) * row + offset, tile.get() + r * tile_row, length);
        }
      }
  }
  // Samples that don't fill whole bytes can't be interleaved by copying bytes. Such planes go back
  // one after another, and read_image refuses every image of that kind.
  if (!separate || l.bits % 8) return data;
  // Separate planes interleaved, sample by sample.
  const std::size_t width = l.bits / 8;
  cos::Buffer mixed(data.size());
  const std::uint64_t pixels = std::uint64_t{l.width} * l.height;
  // With three 8-bit planes, sample 1 of pixel 5 moves from plane_size + 5 to 5 * 3 + 1 = 16.
  // Counting pixels across rows works because whole-byte samples leave no padding at the end of a
  // row.
  for (std::uint64_t i = 0; i < pixels; ++i)
    for (std::uint16_t p = 0; p < planes; ++p)
      std::memcpy(mixed.data() + (i * planes + p) * width, data.data() + p * plane_size + i * width, width);
  return mixed;
}

Read read_image(TIFF* tif, Source& src) {
  Layout l;
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height) ||
      !TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric))
    return std::unexpected(src.error.empty() ? "the TIFF image has no size or colour type" : src.error);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &l.format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
  const Resolution resolution = resolution_of(tif);

  // The samples are read before the format is judged, so an image that is both unreadable and
  // unsupported reports the reading error.
  auto samples = read_samples(tif, src, l);
  if (!samples) return std::unexpected(std::move(samples.error()));
  cos::Buffer data = std::move(*samples);

  // Depths below 8 bits pass here; of those, only 1-bit gray with one sample gets past the direct
  // test further down.
  if (l.format != SAMPLEFORMAT_UINT || (l.bits > 8 && l.bits != 16))
    return std::unexpected("this TIFF sample format isn't supported");
  if (l.bits == 16) {
    // libtiff gives samples in the machine's order: keep the high byte.
    cos::Buffer high(data.size() / 2);
    for (std::size_t i = 0; i < high.size(); ++i) {
      std::uint16_t v;
      std::memcpy(&v, data.data() + 2 * i, 2);
      high[i] = static_cast<std::uint8_t>(v >> 8);
    }
    data = std::move(high);
  }
  const bool gray = l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE;
  // l.bits still says 16 after the reduction above, although the data now holds one byte a sample.
  const bool wide = l.bits == 8 || l.bits == 16;
  // For images with alpha this is also the index of the alpha sample: 1 after gray, 3 after RGB.
  const std::uint16_t colours = gray ? 1 : l.photometric == PHOTOMETRIC_RGB ? 3 : 4;
  const bool direct = (gray && l.samples == 1 && (l.bits == 1 || wide)) ||
                      (l.photometric == PHOTOMETRIC_RGB && l.samples == 3 && wide) ||
                      (l.photometric == PHOTOMETRIC_SEPARATED && l.samples == 4 && wide);
  const bool with_alpha = ((gray && l.samples == 2) || (l.photometric == PHOTOMETRIC_RGB && l.samples == 4)) && wide;
  if (!direct && !with_alpha)
    return std::unexpected(fmt::format("{} TIFF images aren't supported yet", colour_label(l)));

  // White-is-zero gray is stored as a negative of what DeviceGray shows.
  if (l.photometric == PHOTOMETRIC_MINISWHITE) {
    // Flipping whole bytes serves both depths: it inverts one 8-bit sample, or eight packed 1-bit
    // pixels at once.
    if (l.samples == 1) {
      for (auto& b : data) b = static_cast<std::uint8_t>(~b);
    } else {
      // Steps from gray sample to gray sample, so the alpha between them keeps its value.
      for (std::size_t i = 0; i < data.size(); i += l.samples) data[i] = static_cast<std::uint8_t>(~data[i]);
    }
  }
  if (with_alpha) {
    const std::size_t pixels = data.size() / l.samples;
    cos::Buffer rgba(pixels * 4);
    for (std::size_t i = 0; i < pixels; ++i) {
      const std::uint8_t* px = data.data() + i * l.samples;
      rgba[4 * i] = px[0];
      rgba[4 * i + 1] = gray ? px[0] : px[1];
      rgba[4 * i + 2] = gray ? px[0] : px[2];
      rgba[4 * i + 3] = px[colours];
    }
    // Drops the samples before rgba_image starts its own work, to keep the peak memory down.
    data = {};
    return rgba_image(rgba, l.width, l.height, resolution);
  }
  Embedded image;
  image.dict.set("ColorSpace", cos::Object::name(gray ? "DeviceGray" : colours == 3 ? "DeviceRGB" : "DeviceCMYK"));
  image.dict.set("BitsPerComponent", l.bits == 1 ? 1 : 8);
  image.data = std::move(data);
  image.width = l.width;
  image.height = l.height;
  image.resolution = resolution;
  return image;
}

}  // namespace

// Gives one entry for each directory, in file order. One image that can't be read fails the whole
// file, and the images already collected are dropped.
CreateResult<std::vector<Embedded>> read_tiff(std::string_view name, ByteView bytes) {
  Source src;
  src.bytes = bytes;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kImageLimit));
  TIFFOpenOptionsSetErrorHandlerExtR(options, on_error, &src);
  TIFFOpenOptionsSetWarningHandlerExtR(options, on_warning, &src);
  // Opening also reads the first directory, so the loop can read an image before it ever calls
  // TIFFReadDirectory. The options may be freed right after the open.
  TIFF* tif = TIFFClientOpenExt("image.tif", "r", &src, read_proc, write_proc, seek_proc, close_proc, size_proc,
                                map_proc, unmap_proc, options);
  TIFFOpenOptionsFree(options);
  if (!tif) return file_error(name, src.error.empty() ? "the TIFF file can't be opened" : src.error);
  std::vector<Embedded> images;
  for (;;) {
    // Cleared for each image, so that a message libtiff gave for an earlier one isn't reported for
    // this one.
    src.error.clear();
    Read image = std::unexpected("image too large");
    try {
      image = read_image(tif, src);
    } catch (const std::bad_alloc&) {
      // Keeps the message set above.
    }
    if (!image) {
      TIFFClose(tif);
      return file_error(name, std::move(image.error()));
    }
    // Tags are read from the current directory, so this has to come before TIFFReadDirectory moves
    // on.
    image->orientation = orientation_of(tif);
    images.push_back(std::move(*image));
    // Tested first so that a failed TIFFReadDirectory means a damaged file and not the normal end.
    if (TIFFLastDirectory(tif)) break;
    if (!TIFFReadDirectory(tif)) {
      std::string message = src.error.empty() ? "the next TIFF image can't be read" : src.error;
      TIFFClose(tif);
      return file_error(name, std::move(message));
    }
  }
  TIFFClose(tif);
  return images;
}

}  // namespace tavrel::create::detail
