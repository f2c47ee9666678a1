// PNG through libpng, normalised to 8-bit gray or RGB with an optional alpha
// byte, and turned as its eXIf chunk says when it is placed. Rows are decoded
// into storage that is reserved but not filled, so a forged header costs
// memory only for the rows the file really holds.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

#include "read_util.h"
#include "readers.h"

namespace tavrel::create::detail {
namespace {

constexpr std::uint64_t kPngLimit = 2147483648ull;
constexpr png_alloc_size_t kChunkLimit = 64u << 20;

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

struct Reader {
  std::string error;
  // Filled by the callbacks: the colour bytes and the alpha plane.
  cos::Buffer data;
  cos::Buffer alpha;
  // The whole image while an interlaced one is completed pass by pass.
  std::unique_ptr<std::uint8_t[]> scratch;
  Header* h = nullptr;
  const PixelLimit* limit = nullptr;
  int passes = 1;
  std::uint64_t row = 0;
  std::uint32_t rows = 0;  // rows of a plain image received
  bool ended = false;      // the end chunk was read
  bool last_row = false;   // an interlaced image's last row of its last pass was received
  // Decoding stopped on purpose: these say why.
  bool stopped = false;
  bool over_limit = false;
  bool too_large = false;
};

void error_fn(png_structp png, png_const_charp message) {
  auto* r = static_cast<Reader*>(png_get_error_ptr(png));
  r->error = message ? message : "the PNG data can't be read";
  png_longjmp(png, 1);
}
void warning_fn(png_structp, png_const_charp) {}

// Ends the decoding from inside a callback; no C++ object may be live in the
// calling frame, as libpng jumps over it.
[[noreturn]] void stop(png_structp png, Reader& r) {
  r.stopped = true;
  png_error(png, "stopped");
}

bool append_row(Reader& r, const std::uint8_t* px) {
  const Header& h = *r.h;
  const std::size_t colour = h.channels - (h.alpha ? 1 : 0);
  try {
    // Growing the reserved storage cannot fail; this is for its first pages.
    if (!h.alpha) {
      r.data.insert(r.data.end(), px, px + r.row);
      return true;
    }
    for (std::uint32_t x = 0; x < h.width; ++x, px += h.channels) {
      r.data.insert(r.data.end(), px, px + colour);
      r.alpha.push_back(px[colour]);
    }
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// What the header and the chunks before the image data say; sets the
// transforms and reserves (does not fill) the output.
bool start_image(png_structp png, png_infop info, Reader& r) {
  Header& h = *r.h;
  const int type = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_strip_16(png);
  r.passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);

  png_uint_32 xres = 0, yres = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &xres, &yres, &unit) && unit == PNG_RESOLUTION_METER && xres && yres)
    h.resolution = {xres * 0.0254, yres * 0.0254};
  png_charp icc_name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 profile_size = 0;
  try {
    if (png_get_iCCP(png, info, &icc_name, &compression, &profile, &profile_size) && profile)
      h.icc.emplace(profile, profile + profile_size);
  } catch (const std::bad_alloc&) {
    r.too_large = true;
    return false;
  }

  h.width = png_get_image_width(png, info);
  h.height = png_get_image_height(png, info);
  const int out_type = png_get_color_type(png, info);
  h.palette = out_type == PNG_COLOR_TYPE_PALETTE;
  if (h.palette) return false;
  if (!r.limit->allows(h.width, h.height)) {
    r.over_limit = true;
    return false;
  }
  h.channels = png_get_channels(png, info);
  h.alpha = (out_type & PNG_COLOR_MASK_ALPHA) != 0;
  h.gray = (out_type & PNG_COLOR_MASK_COLOR) == 0;
  r.row = std::uint64_t{h.width} * h.channels;
  if (h.height != 0 && r.row > kPngLimit / h.height) {
    r.too_large = true;
    return false;
  }
  h.size = r.row * h.height;
  const std::size_t colour = h.channels - (h.alpha ? 1 : 0);
  const std::size_t pixels = std::size_t{h.width} * h.height;
  try {
    // Reserved, not filled: pages are committed only as rows arrive.
    r.data.reserve(pixels * colour);
    if (h.alpha) r.alpha.reserve(pixels);
  } catch (const std::bad_alloc&) {
    r.too_large = true;
    return false;
  }
  if (r.passes > 1) {
    // Left unfilled too, so its pages are committed as passes touch them.
    r.scratch.reset(new (std::nothrow) std::uint8_t[h.size]);
    if (!r.scratch) {
      r.too_large = true;
      return false;
    }
  }
  return true;
}

void on_info(png_structp png, png_infop info) {
  auto& r = *static_cast<Reader*>(png_get_progressive_ptr(png));
  if (!start_image(png, info, r)) stop(png, r);
}

void on_row(png_structp png, png_bytep new_row, png_uint_32 y, int pass) {
  auto& r = *static_cast<Reader*>(png_get_progressive_ptr(png));
  if (y >= r.h->height) return;
  if (r.passes == 1) {
    if (!new_row || y != r.rows) return;
    if (!append_row(r, new_row)) {
      r.too_large = true;
      stop(png, r);
    }
    ++r.rows;
    return;
  }
  png_progressive_combine_row(png, r.scratch.get() + y * r.row, new_row);
  // Every pass of some width is called row by row, the last one always.
  if (pass == r.passes - 1 && y + 1 == r.h->height) r.last_row = true;
}

void on_end(png_structp png, png_infop) { static_cast<Reader*>(png_get_progressive_ptr(png))->ended = true; }

bool complete(const Reader& r) {
  if (!r.h->width && !r.h->height) return false;
  return r.passes == 1 ? r.rows == r.h->height : r.last_row;
}

// One chunk as stored: its type, where its length field begins, and one
// past its CRC as its length says (which may lie past the end of the file).
struct Chunk {
  std::string_view type;
  std::size_t at = 0;
  std::uint64_t end = 0;
};

// The chunk at `at`, when the file holds its length and type.
std::optional<Chunk> chunk_at(ByteView bytes, std::uint64_t at) {
  if (at > bytes.size() || bytes.size() - at < 8) return std::nullopt;
  const auto type = std::string_view(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
  return Chunk{type, static_cast<std::size_t>(at), at + be32(bytes, at) + 12};
}

// Whether libpng is given the chunk: every critical one, and of the
// ancillary ones (a lower-case first letter) only those the pictures use.
// The others are passed over by their lengths: the progressive reader
// gathers a chunk whole before it looks at it, growing its buffer a piece
// at a time, so a large text chunk would cost seconds without being read.
bool handed_over(std::string_view type) {
  const bool ancillary = (static_cast<unsigned char>(type[0]) & 0x20) != 0;
  return !ancillary || type == "tRNS" || type == "pHYs" || type == "iCCP";
}

// The progressive reader: the file is handed over chunk by chunk (the image
// data in pieces, every other chunk whole so that libpng reads it where it
// lies), and once the last row is in nothing more is read. libpng also cuts
// off deflate data that runs past the image instead of inflating it to its
// end.
bool decode(png_structp png, png_infop info, Reader& r, ByteView bytes) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_progressive_read_fn(png, &r, on_info, on_row, on_end);
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_chunk_malloc_max(png, kChunkLimit);
  const auto feed = [&](std::size_t from, std::size_t to) {
    png_process_data(png, info, const_cast<png_bytep>(bytes.data() + from), to - from);
  };
  feed(0, std::min<std::size_t>(8, bytes.size()));
  constexpr std::size_t kPiece = 64 << 10;
  for (auto c = chunk_at(bytes, 8); c && !complete(r) && !r.ended; c = chunk_at(bytes, c->end)) {
    if (!handed_over(c->type)) continue;
    const auto end = static_cast<std::size_t>(std::min<std::uint64_t>(c->end, bytes.size()));
    if (c->type != "IDAT") {
      feed(c->at, end);
      continue;
    }
    for (std::size_t at = c->at; at < end && !complete(r) && !r.ended;) {
      const std::size_t n = std::min(kPiece, end - at);
      feed(at, at + n);
      at += n;
    }
  }
  return true;
}

// The eXIf chunk before the image data, which says how the photo is turned
// (libpng's progressive reader passes it over). The chunks are walked by
// their lengths only, up to the first image data.
std::optional<ByteView> exif_before_image(ByteView bytes) {
  for (auto c = chunk_at(bytes, 8); c; c = chunk_at(bytes, c->end)) {
    if (c->type == "IDAT" || c->end > bytes.size()) return std::nullopt;
    if (c->type == "eXIf") return bytes.subspan(c->at + 8, c->end - c->at - 12);
  }
  return std::nullopt;
}

// The whole decode; the reader and header hold what it gave.
std::optional<DecodeFailure> run(ByteView bytes, const PixelLimit& limit, Reader& r, Header& h) {
  if (bytes.size() >= 8)
    if (auto exif = exif_before_image(bytes)) h.orientation = read_exif(*exif).orientation;
  r.h = &h;
  r.limit = &limit;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, error_fn, warning_fn);
  if (!png) return DecodeFailure{false, "the PNG decoder could not start"};
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return DecodeFailure{false, "the PNG decoder could not start"};
  }
  const bool ok = decode(png, info, r, bytes);
  png_destroy_read_struct(&png, &info, nullptr);
  if (h.palette) return DecodeFailure{false, "unexpected palette output"};
  if (r.over_limit) return DecodeFailure{true, {}};
  if (r.too_large) return DecodeFailure{false, "image too large"};
  if (!ok) return DecodeFailure{false, r.error};
  if (!complete(r)) return DecodeFailure{false, "the PNG data ends early"};
  if (r.passes > 1)
    for (std::uint32_t y = 0; y < h.height; ++y)
      if (!append_row(r, r.scratch.get() + y * r.row)) return DecodeFailure{false, "image too large"};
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
