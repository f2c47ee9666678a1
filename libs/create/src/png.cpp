// PNG through libpng, normalised to 8-bit gray or RGB with an optional alpha
// byte, and turned as its eXIf chunk says when it is placed. Rows are decoded
// into storage that is reserved but not filled, so a forged header costs
// memory only for the rows the file really holds.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>

#include "read_util.h"
#include "readers.h"

namespace tavrel::create::detail {
namespace {

constexpr std::uint64_t kPngLimit = 2147483648ull;
constexpr png_alloc_size_t kChunkLimit = 64u << 20;

struct Reader {
  ByteView bytes;
  std::size_t at = 0;
  std::string error;
  // Filled by decode(): the colour bytes and the alpha plane.
  cos::Buffer data;
  cos::Buffer alpha;
  // One row, or the whole image when it is interlaced.
  std::unique_ptr<std::uint8_t[]> scratch;
};

void read_fn(png_structp png, png_bytep out, png_size_t size) {
  auto* r = static_cast<Reader*>(png_get_io_ptr(png));
  if (size > r->bytes.size() - r->at) png_error(png, "the PNG data ends early");
  std::memcpy(out, r->bytes.data() + r->at, size);
  r->at += size;
}
void error_fn(png_structp png, png_const_charp message) {
  auto* r = static_cast<Reader*>(png_get_error_ptr(png));
  r->error = message ? message : "the PNG data can't be read";
  png_longjmp(png, 1);
}
void warning_fn(png_structp, png_const_charp) {}

struct Header {
  std::uint32_t width = 0, height = 0;
  int channels = 0;
  bool alpha = false;
  bool gray = false;
  bool palette = false;
  Resolution resolution;
  std::optional<cos::Buffer> icc;
  std::uint8_t orientation = 1;
  std::uint64_t size = 0;  // the decoded size, 0 when above the limit
};

// Only plain C data lives in this frame between setjmp and a longjmp from
// libpng; every C++ object it fills is owned by the caller.
bool decode(png_structp png, png_infop info, Reader& r, Header& h, const PixelLimit& limit, bool& over_limit,
            bool& too_large) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, &r, read_fn);
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_chunk_malloc_max(png, kChunkLimit);
  png_read_info(png, info);
  const int type = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_strip_16(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);

  png_uint_32 xres = 0, yres = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &xres, &yres, &unit) && unit == PNG_RESOLUTION_METER && xres && yres)
    h.resolution = {xres * 0.0254, yres * 0.0254};
  png_charp icc_name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 profile_size = 0;
  if (png_get_iCCP(png, info, &icc_name, &compression, &profile, &profile_size) && profile)
    h.icc.emplace(profile, profile + profile_size);
  // An eXIf chunk before the image data says how the photo is turned.
  png_uint_32 exif_size = 0;
  png_bytep exif = nullptr;
  if (png_get_eXIf_1(png, info, &exif_size, &exif) && exif) h.orientation = read_exif({exif, exif_size}).orientation;

  h.width = png_get_image_width(png, info);
  h.height = png_get_image_height(png, info);
  const int out_type = png_get_color_type(png, info);
  h.palette = out_type == PNG_COLOR_TYPE_PALETTE;
  if (h.palette) return true;
  if (!limit.allows(h.width, h.height)) {
    over_limit = true;
    return true;
  }
  h.channels = png_get_channels(png, info);
  h.alpha = (out_type & PNG_COLOR_MASK_ALPHA) != 0;
  h.gray = (out_type & PNG_COLOR_MASK_COLOR) == 0;
  const std::uint64_t row = std::uint64_t{h.width} * h.channels;
  if (h.height != 0 && row > kPngLimit / h.height) {
    too_large = true;
    return true;
  }
  h.size = row * h.height;
  const std::size_t colour = h.channels - (h.alpha ? 1 : 0);
  const std::size_t pixels = std::size_t{h.width} * h.height;
  try {
    // Reserved, not filled: pages are committed only as rows arrive.
    r.data.reserve(pixels * colour);
    if (h.alpha) r.alpha.reserve(pixels);
  } catch (const std::bad_alloc&) {
    too_large = true;
    return true;
  }
  auto append_row = [&](const std::uint8_t* px) {
    if (!h.alpha) {
      r.data.insert(r.data.end(), px, px + row);
      return;
    }
    for (std::uint32_t x = 0; x < h.width; ++x, px += h.channels) {
      r.data.insert(r.data.end(), px, px + colour);
      r.alpha.push_back(px[colour]);
    }
  };
  // Interlaced rows are completed pass by pass over the whole image; that
  // buffer is left unfilled too, so its pages are committed as passes touch them.
  r.scratch.reset(new (std::nothrow) std::uint8_t[passes == 1 ? row : h.size]);
  if (!r.scratch) {
    too_large = true;
    return true;
  }
  std::uint8_t* const buffer = r.scratch.get();
  if (passes == 1) {
    for (std::uint32_t y = 0; y < h.height; ++y) {
      png_read_row(png, buffer, nullptr);
      append_row(buffer);
    }
  } else {
    for (int pass = 0; pass < passes; ++pass)
      for (std::uint32_t y = 0; y < h.height; ++y) png_read_row(png, buffer + y * row, nullptr);
    for (std::uint32_t y = 0; y < h.height; ++y) append_row(buffer + y * row);
  }
  // What follows the image data is not needed.
  return true;
}

// The whole decode; the reader and header hold what it gave.
std::optional<DecodeFailure> run(ByteView bytes, const PixelLimit& limit, Reader& r, Header& h) {
  r.bytes = bytes;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, error_fn, warning_fn);
  if (!png) return DecodeFailure{false, "the PNG decoder could not start"};
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return DecodeFailure{false, "the PNG decoder could not start"};
  }
  bool over_limit = false;
  bool too_large = false;
  bool ok = false;
  try {
    ok = decode(png, info, r, h, limit, over_limit, too_large);
  } catch (const std::bad_alloc&) {
    // Growing the reserved storage cannot fail; the row buffers can.
    too_large = true;
    ok = true;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) return DecodeFailure{false, r.error};
  if (h.palette) return DecodeFailure{false, "unexpected palette output"};
  if (over_limit) return DecodeFailure{true, {}};
  if (too_large) return DecodeFailure{false, "image too large"};
  return std::nullopt;
}

}  // namespace

CreateResult<Embedded> read_png(std::string_view name, ByteView bytes) {
  Reader r;
  Header h;
  if (auto failure = run(bytes, PixelLimit{}, r, h)) return file_error(name, std::move(failure->text));

  Embedded image;
  image.dict.set("ColorSpace", cos::Object::name(h.gray ? "DeviceGray" : "DeviceRGB"));
  image.dict.set("BitsPerComponent", 8);
  image.data = std::move(r.data);
  if (h.alpha) image.soft_mask = soft_mask_of(std::move(r.alpha), h.width, h.height);
  image.icc_profile = std::move(h.icc);
  image.width = h.width;
  image.height = h.height;
  image.resolution = h.resolution;
  image.orientation = h.orientation;
  return image;
}

}  // namespace tavrel::create::detail

namespace tavrel::create {

std::expected<DecodedPng, DecodeFailure> decode_png(std::span<const std::uint8_t> file, PixelLimit limit) {
  detail::Reader r;
  detail::Header h;
  if (auto failure = detail::run(file, limit, r, h)) return std::unexpected(std::move(*failure));
  DecodedPng out;
  out.width = h.width;
  out.height = h.height;
  out.gray = h.gray;
  out.has_alpha = h.alpha;
  out.samples = std::move(r.data);
  out.alpha = std::move(r.alpha);
  return out;
}

}  // namespace tavrel::create
