// The PNG encoder (our own framing, zlib through the filters library), the
// JPEG decoder (libjpeg-turbo) and the triangle-filter resampler.
#include "create/pixels.h"

#include <jpeglib.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>

#include "filters/filters.h"

namespace tavrel::create {
namespace {

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void put_chunk(std::vector<std::uint8_t>& out, const char (&type)[5], std::span<const std::uint8_t> data) {
  put32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32(out, static_cast<std::uint32_t>(::crc32_z(0, out.data() + start, out.size() - start)));
}

// The Paeth predictor of PNG: of a (left), b (above) and c (above left),
// the one nearest a + b − c, in that order of preference. The distances are
// those of the definition with p − a, p − b and p − c written out, so that
// the compiler can make vector code of the loop that calls it.
[[gnu::always_inline]] inline std::uint8_t paeth(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  const auto pa = static_cast<std::int16_t>(std::abs(std::int16_t{b} - std::int16_t{c}));
  const auto pb = static_cast<std::int16_t>(std::abs(std::int16_t{a} - std::int16_t{c}));
  const auto pc = static_cast<std::int16_t>(std::abs(std::int16_t{a} + std::int16_t{b} - 2 * std::int16_t{c}));
  const std::uint8_t b_or_c = pb <= pc ? b : c;
  return pa <= pb && pa <= pc ? a : b_or_c;
}

// --- PNG rows ---

// The loops below run over every byte of a page raster: they are written so
// that the compiler makes vector code of them (sums of bytes in 32 bits).

// A filtered byte read as signed, without its sign.
[[gnu::always_inline]] inline std::uint8_t magnitude(std::uint8_t v) {
  return std::min(v, static_cast<std::uint8_t>(-v));
}

// The sum of byte(i) over [from, to), each at most 255. Inlined, so that
// the loop is compiled for each version of a function that has several.
template <class Byte>
[[gnu::always_inline]] inline std::uint64_t sum_bytes(std::size_t from, std::size_t to, Byte byte) {
  // 2^24 bytes of 255 still fit in 32 bits.
  constexpr std::size_t kBlock = std::size_t{1} << 24;
  std::uint64_t total = 0;
  for (std::size_t start = from; start < to; start += kBlock) {
    const std::size_t end = std::min(to, start + kBlock);
    std::uint32_t sum = 0;
    for (std::size_t i = start; i < end; ++i) sum += byte(i);
    total += sum;
  }
  return total;
}

// Two sums; a plain aggregate, so the vector clones below call no
// constructor that only the default target would emit.
struct Sums {
  std::uint64_t first = 0;
  std::uint64_t second = 0;
};

// The sums of first(i) and of second(i) over [from, to) in one pass.
template <class First, class Second>
[[gnu::always_inline]] inline Sums sum_byte_pairs(std::size_t from, std::size_t to, First first, Second second) {
  constexpr std::size_t kBlock = std::size_t{1} << 24;
  Sums total{0, 0};
  for (std::size_t start = from; start < to; start += kBlock) {
    const std::size_t end = std::min(to, start + kBlock);
    std::uint32_t a = 0, b = 0;
    for (std::size_t i = start; i < end; ++i) {
      a += first(i);
      b += second(i);
    }
    total.first += a;
    total.second += b;
  }
  return total;
}

// How far the bytes are from black and white: what a row costs unfiltered.
[[gnu::always_inline]] inline std::uint64_t extremes(const std::uint8_t* row, std::size_t length) {
  return sum_bytes(0, length, [&](std::size_t i) { return std::min(row[i], static_cast<std::uint8_t>(~row[i])); });
}

// What the row costs filtered by Sub and by Up, read in one pass.
[[gnu::always_inline]] inline Sums sub_up_costs(const std::uint8_t* row, const std::uint8_t* above, std::size_t length,
                                                unsigned bpp) {
  const std::size_t lead = std::min<std::size_t>(bpp, length);
  auto plain = [&](std::size_t i) { return magnitude(row[i]); };
  auto sub = [&](std::size_t i) { return magnitude(static_cast<std::uint8_t>(row[i] - row[i - bpp])); };
  if (!above) {
    const std::uint64_t lead_cost = sum_bytes(0, lead, plain);
    const auto [rest_sub, rest_up] = sum_byte_pairs(lead, length, sub, plain);
    return {lead_cost + rest_sub, lead_cost + rest_up};
  }
  auto up = [&](std::size_t i) { return magnitude(static_cast<std::uint8_t>(row[i] - above[i])); };
  const auto [lead_sub, lead_up] = sum_byte_pairs(0, lead, plain, up);
  const auto [rest_sub, rest_up] = sum_byte_pairs(lead, length, sub, up);
  return {lead_sub + rest_sub, lead_up + rest_up};
}

// Writes the row filtered by Paeth to `out`; what its bytes cost. The
// costliest of the filters, tried on every photographic row: made also in
// the wider vector code of processors that have it (their 16-bit absolute
// values and minima), which takes a third of the time.
[[gnu::target_clones("avx2", "default")]] std::uint64_t paeth_filtered(const std::uint8_t* row,
                                                                       const std::uint8_t* above, std::size_t length,
                                                                       unsigned bpp, std::uint8_t* out) {
  const std::size_t lead = std::min<std::size_t>(bpp, length);
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < lead; ++i) total += magnitude(out[i] = static_cast<std::uint8_t>(row[i] - above[i]));
  // Written out here rather than through sum_bytes, so that the loop is
  // compiled in each of the function's versions.
  constexpr std::size_t kBlock = std::size_t{1} << 24;
  for (std::size_t start = lead; start < length; start += kBlock) {
    const std::size_t end = std::min(length, start + kBlock);
    std::uint32_t sum = 0;
    for (std::size_t i = start; i < end; ++i) {
      const auto v = static_cast<std::uint8_t>(row[i] - paeth(row[i - bpp], above[i], above[i - bpp]));
      out[i] = v;
      sum += magnitude(v);
    }
    total += sum;
  }
  return total;
}

// Writes the row filtered with `type` (None, Sub, Up or Paeth) to `out`.
void write_filtered(int type, const std::uint8_t* row, const std::uint8_t* above, std::size_t length, unsigned bpp,
                    std::uint8_t* out) {
  const std::size_t lead = std::min<std::size_t>(bpp, length);
  switch (type) {
    case 1:
      std::memcpy(out, row, lead);
      for (std::size_t i = bpp; i < length; ++i) out[i] = static_cast<std::uint8_t>(row[i] - row[i - bpp]);
      return;
    case 2:
      if (!above) break;
      for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<std::uint8_t>(row[i] - above[i]);
      return;
    case 4:
      if (!above) {
        write_filtered(1, row, above, length, bpp, out);
        return;
      }
      paeth_filtered(row, above, length, bpp, out);
      return;
    default: break;
  }
  std::memcpy(out, row, length);
}

// The filter type of a row, with the row filtered by Paeth in `out` when
// that was tried. Rows of text and line art on paper stay
// unfiltered: a glyph drawn twice is then the same bytes twice, which the
// compressor finds, where a difference filter would mix each glyph with
// what lies above or beside it. A photographic row, whose bytes are far
// from black and white, takes of Sub, Up and Paeth the filter whose bytes,
// read as signed, sum to the least magnitude. In wider vector code too,
// as the Paeth filter.
[[gnu::target_clones("avx2", "default")]] int choose_filter(const std::uint8_t* row, const std::uint8_t* above,
                                                            std::size_t length, unsigned bpp, std::uint8_t* out) {
  // How much closer to zero a difference filter must bring a row before it
  // is used.
  constexpr std::uint64_t kGain = 8;
  const std::uint64_t plain = extremes(row, length);
  if (plain == 0) return 0;
  const auto [sub, up] = sub_up_costs(row, above, length, bpp);
  const std::uint64_t best = std::min(sub, up);
  if (plain <= kGain * best) return 0;
  // Paeth of the first row is Sub, written as such.
  const std::uint64_t paeth = above ? paeth_filtered(row, above, length, bpp, out) : sub;
  if (paeth < best) return 4;
  return sub <= up ? 1 : 2;
}

// Whether some pixel of the row is neither fully transparent nor opaque.
// Read a pixel at a time as a word, so that the loop becomes vector code
// (a page's every row is read here, nearly always opaque).
[[gnu::target_clones("avx2", "default")]] bool partly_transparent(const std::uint8_t* row, std::size_t pixels) {
  // Alpha 255 and 0 become 0 here.
  std::uint32_t partial = 0;
  for (std::size_t x = 0; x < pixels; ++x) {
    std::uint32_t pixel;
    std::memcpy(&pixel, row + x * 4, 4);
    partial |= ((pixel >> 24) + 1) & 0xFE;
  }
  return partial != 0;
}

// Straight colour from premultiplied, into `out`: c × 255 / alpha, rounded,
// at most 255; fully transparent and opaque pixels stay as they are. The
// row itself when none of its pixels needs it.
const std::uint8_t* straight_row(const std::uint8_t* row, std::size_t pixels, std::uint8_t* out) {
  if (!partly_transparent(row, pixels)) return row;
  std::memcpy(out, row, pixels * 4);
  for (std::size_t x = 0; x < pixels; ++x) {
    std::uint8_t* p = out + x * 4;
    const unsigned a = p[3];
    if (a == 0 || a == 255) continue;
    for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(std::min(255u, (p[c] * 255u + a / 2) / a));
  }
  return out;
}

// --- JPEG decoding ---

constexpr long kDecodeMemory = 512L << 20;

struct JpegError {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  // The decoder's text of the error that ended the work.
  char message[JMSG_LENGTH_MAX];
};
void error_exit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  err->base.format_message(cinfo, err->message);
  std::longjmp(err->jump, 1);
}
void quiet(j_common_ptr, int) {}

// Only plain C data lives in these frames between setjmp and a longjmp from
// libjpeg; the C++ objects they fill belong to the caller.
bool read_header(jpeg_decompress_struct& in, JpegError& err, std::span<const std::uint8_t> bytes, long memory) {
  if (setjmp(err.jump)) return false;
  jpeg_create_decompress(&in);
  in.mem->max_memory_to_use = memory;
  jpeg_mem_src(&in, bytes.data(), static_cast<unsigned long>(bytes.size()));
  return jpeg_read_header(&in, TRUE) == JPEG_HEADER_OK;
}

bool decode(jpeg_decompress_struct& in, JpegError& err, std::uint8_t* out, std::size_t capacity) {
  if (setjmp(err.jump)) return false;
  const bool gray = in.num_components == 1;
  const bool cmyk = in.jpeg_color_space == JCS_CMYK || in.jpeg_color_space == JCS_YCCK;
  in.out_color_space = gray ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&in);
  const std::size_t row = std::size_t{in.output_width} * static_cast<unsigned>(in.output_components);
  if (row * in.output_height > capacity) return false;
  while (in.output_scanline < in.output_height) {
    JSAMPROW rows[1] = {out + std::size_t{in.output_scanline} * row};
    jpeg_read_scanlines(&in, rows, 1);
  }
  jpeg_finish_decompress(&in);
  return true;
}

// CMYK as stored by Adobe (inverted) or plainly, to RGB in place.
void cmyk_to_rgb(std::vector<std::uint8_t>& data, std::size_t pixels, bool inverted) {
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* s = data.data() + 4 * i;
    const unsigned k = inverted ? s[3] : 255u - s[3];
    std::uint8_t rgb[3];
    for (int c = 0; c < 3; ++c) {
      const unsigned v = inverted ? s[c] : 255u - s[c];
      rgb[c] = static_cast<std::uint8_t>((v * k + 127) / 255);
    }
    std::memcpy(data.data() + 3 * i, rgb, 3);
  }
  data.resize(pixels * 3);
}

// Source positions and weights of one output position.
struct Taps {
  std::size_t first = 0;
  std::vector<float> weights;
};

std::vector<Taps> triangle_taps(std::uint32_t from, std::uint32_t to) {
  const double scale = static_cast<double>(from) / to;
  const double radius = std::max(1.0, scale);
  std::vector<Taps> taps(to);
  for (std::uint32_t x = 0; x < to; ++x) {
    const double centre = (x + 0.5) * scale - 0.5;
    const auto lo = static_cast<std::int64_t>(std::ceil(centre - radius));
    const auto hi = static_cast<std::int64_t>(std::floor(centre + radius));
    const std::int64_t first = std::clamp<std::int64_t>(lo, 0, from - 1);
    const std::int64_t last = std::clamp<std::int64_t>(hi, 0, from - 1);
    Taps& t = taps[x];
    t.first = static_cast<std::size_t>(first);
    t.weights.assign(static_cast<std::size_t>(last - first + 1), 0.0f);
    double total = 0;
    for (std::int64_t s = lo; s <= hi; ++s) {
      const double w = std::max(0.0, 1.0 - std::abs(static_cast<double>(s) - centre) / radius);
      if (w == 0) continue;
      // Positions past the edges take the edge's value.
      const std::int64_t at = std::clamp<std::int64_t>(s, 0, from - 1);
      t.weights[static_cast<std::size_t>(at - first)] += static_cast<float>(w);
      total += w;
    }
    if (total > 0)
      for (float& w : t.weights) w = static_cast<float>(w / total);
  }
  return taps;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> encode_png(std::uint32_t width, std::uint32_t height,
                                                                 unsigned channels,
                                                                 std::span<const std::uint8_t> pixels, int level,
                                                                 Alpha alpha) {
  if (width == 0 || height == 0 || width > 0x7fffffff || height > 0x7fffffff)
    return std::unexpected(std::string("a PNG image needs a width and height from 1 to 2147483647"));
  if (channels != 3 && channels != 4) return std::unexpected(std::string("a PNG image needs 3 or 4 channels"));
  const std::size_t row = std::size_t{width} * channels;
  if (pixels.size() / row != height || pixels.size() % row != 0)
    return std::unexpected(std::string("the pixel data does not match the image size"));
  const bool premultiplied = alpha == Alpha::Premultiplied && channels == 4;
  try {
    // The filtered rows are made and compressed in parts of whole rows, on
    // several threads, a few rows at a time, so that what a thread writes is
    // still in its cache when the compressor reads it. A part whose
    // compressor has not just read the part before first filters the rows
    // just before it that the compressor may refer back to (each filtered row
    // needs only itself and the row above).
    constexpr std::size_t kPartBytes = 512 * 1024;
    constexpr std::size_t kWindow = 32 * 1024;
    constexpr std::size_t kPieceBytes = 64 * 1024;
    const std::size_t line = row + 1;
    const std::size_t part_rows = std::max<std::size_t>(1, kPartBytes / line);
    const std::size_t lead_rows = (kWindow + line - 1) / line;
    const std::size_t piece_rows = std::max<std::size_t>(1, kPieceBytes / line);
    const std::size_t parts = (height + part_rows - 1) / part_rows;
    // A part whose rows, those before it that its window and its first
    // filter read included, are those of the part before (a run of blank
    // paper) compresses to the same bytes: it is compressed once.
    std::vector<std::size_t> same_as(parts);
    for (std::size_t p = 0; p < parts; ++p) {
      same_as[p] = p;
      const std::size_t first = p * part_rows;
      if (p < 2 || first - part_rows < lead_rows + 1 || first + part_rows > height) continue;
      const std::size_t span = (part_rows + lead_rows + 1) * row;
      const std::uint8_t* here = pixels.data() + (first - lead_rows - 1) * row;
      if (std::memcmp(here - part_rows * row, here, span) == 0) same_as[p] = same_as[p - 1];
    }
    std::vector<std::uint8_t> data = filters::encode_flate_pieces(
        parts, level,
        [&](std::size_t part, filters::FlateScratch& scratch, filters::FlateWriter& writer) {
          const std::size_t first = part * part_rows;
          const std::size_t last = std::min<std::size_t>(height, first + part_rows);
          const std::size_t from = first - std::min(first, lead_rows);
          // Filtered rows of one piece, then two straight rows.
          const std::size_t held = std::max(lead_rows, piece_rows) * line;
          std::uint8_t* const bytes = scratch.take(held + 2 * row);
          std::uint8_t* straight[2] = {bytes + held, bytes + held + row};
          auto source = [&](std::size_t y, std::uint8_t* buffer) {
            const std::uint8_t* at = pixels.data() + y * row;
            return premultiplied ? straight_row(at, width, buffer) : at;
          };
          const std::size_t lead_from = writer.wants_window() ? from : first;
          const std::uint8_t* above = lead_from > 0 ? source(lead_from - 1, straight[(lead_from + 1) % 2]) : nullptr;
          // Rows [begin, end) filtered into `bytes`.
          auto filter_rows = [&](std::size_t begin, std::size_t end) {
            for (std::size_t y = begin; y < end; ++y) {
              const std::uint8_t* current = source(y, straight[y % 2]);
              std::uint8_t* out = bytes + (y - begin) * line;
              const int type = choose_filter(current, above, row, channels, out + 1);
              out[0] = static_cast<std::uint8_t>(type);
              if (type != 4) write_filtered(type, current, above, row, channels, out + 1);
              above = current;
            }
            return filters::ByteSpan(bytes, (end - begin) * line);
          };
          if (writer.wants_window()) writer.window(filter_rows(from, first));
          for (std::size_t y = first; y < last; y += piece_rows)
            writer.write(filter_rows(y, std::min(last, y + piece_rows)));
        },
        same_as);

    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    constexpr std::size_t kChunk = 0x7fffffff;
    out.reserve(data.size() + 64 + data.size() / kChunk * 12);
    std::vector<std::uint8_t> header;
    put32(header, width);
    put32(header, height);
    header.insert(header.end(), {8, static_cast<std::uint8_t>(channels == 4 ? 6 : 2), 0, 0, 0});
    put_chunk(out, "IHDR", header);
    for (std::size_t at = 0; at < data.size(); at += kChunk)
      put_chunk(out, "IDAT", std::span(data).subspan(at, std::min(kChunk, data.size() - at)));
    put_chunk(out, "IEND", {});
    return out;
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string("not enough memory to write the PNG image"));
  }
}

namespace {

// `raster_memory` bounds the decoded samples, `memory` what libjpeg
// allocates for its own work.
std::expected<DecodedJpeg, DecodeFailure> decode_jpeg_bounded(std::span<const std::uint8_t> file, PixelLimit limit,
                                                              long memory, std::uint64_t raster_memory) {
  jpeg_decompress_struct in{};
  JpegError err{};
  in.err = jpeg_std_error(&err.base);
  err.base.error_exit = error_exit;
  err.base.emit_message = quiet;
  DecodedJpeg out;
  unsigned stored = 3;
  DecodeFailure failure;
  bool ok = read_header(in, err, file, memory);
  if (ok && !(in.image_width > 0 && in.image_height > 0 && limit.allows(in.image_width, in.image_height))) {
    ok = false;
    failure.over_limit = true;
  }
  if (ok) {
    stored = in.num_components == 1 ? 1 : (in.jpeg_color_space == JCS_CMYK || in.jpeg_color_space == JCS_YCCK) ? 4 : 3;
    const std::uint64_t bytes = std::uint64_t{in.image_width} * in.image_height * stored;
    if (bytes > raster_memory) {
      ok = false;
      failure.over_limit = true;
    }
    try {
      if (ok) out.samples.resize(static_cast<std::size_t>(bytes));
    } catch (const std::bad_alloc&) {
      ok = false;
      failure.text = "image too large";
    }
  }
  const bool inverted = in.saw_Adobe_marker;
  ok = ok && decode(in, err, out.samples.data(), out.samples.size());
  out.width = in.output_width;
  out.height = in.output_height;
  jpeg_destroy_decompress(&in);
  if (ok && std::size_t{out.width} * out.height * stored != out.samples.size()) {
    ok = false;
    failure.text = "the decoded image has an unexpected size";
  }
  if (!ok) {
    if (!failure.over_limit && failure.text.empty())
      failure.text = err.message[0] != '\0' ? std::string(err.message) : std::string("not a readable JPEG image");
    return std::unexpected(std::move(failure));
  }
  if (stored == 4) cmyk_to_rgb(out.samples, std::size_t{out.width} * out.height, inverted);
  out.channels = stored == 1 ? 1 : 3;
  return out;
}

}  // namespace

std::optional<DecodedJpeg> decode_jpeg(std::span<const std::uint8_t> file, std::uint64_t max_pixels) {
  auto decoded = decode_jpeg_bounded(file, PixelLimit{UINT32_MAX, max_pixels}, kDecodeMemory, UINT64_MAX);
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
}

std::expected<DecodedJpeg, DecodeFailure> decode_jpeg(std::span<const std::uint8_t> file, PixelLimit limit,
                                                      std::uint64_t max_memory) {
  const auto memory = static_cast<long>(std::min<std::uint64_t>(max_memory, kDecodeMemory));
  return decode_jpeg_bounded(file, limit, memory, max_memory);
}

namespace {

// Plain C data only between setjmp and a longjmp from libjpeg: the output
// is libjpeg's own buffer, copied by the caller.
bool compress(jpeg_compress_struct& out, JpegError& err, std::uint32_t width, std::uint32_t height, unsigned components,
              const std::uint8_t* samples, int quality, unsigned char** buffer, unsigned long* size) {
  if (setjmp(err.jump)) return false;
  jpeg_create_compress(&out);
  jpeg_mem_dest(&out, buffer, size);
  out.image_width = width;
  out.image_height = height;
  out.input_components = static_cast<int>(components);
  out.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&out);
  jpeg_set_quality(&out, quality, TRUE);
  // Every component at full resolution.
  for (int i = 0; i < out.num_components; ++i) {
    out.comp_info[i].h_samp_factor = 1;
    out.comp_info[i].v_samp_factor = 1;
  }
  jpeg_start_compress(&out, TRUE);
  const std::size_t row = std::size_t{width} * components;
  while (out.next_scanline < height) {
    JSAMPROW rows[1] = {const_cast<JSAMPROW>(samples + out.next_scanline * row)};
    jpeg_write_scanlines(&out, rows, 1);
  }
  jpeg_finish_compress(&out);
  return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> encode_jpeg(std::uint32_t width, std::uint32_t height, unsigned components,
                                                     std::span<const std::uint8_t> samples, int quality) {
  if (width == 0 || height == 0 || width > 65535 || height > 65535 || (components != 1 && components != 3) ||
      samples.size() / components / width < height)
    return std::nullopt;
  jpeg_compress_struct out{};
  JpegError err{};
  out.err = jpeg_std_error(&err.base);
  err.base.error_exit = error_exit;
  err.base.emit_message = quiet;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const bool ok =
      compress(out, err, width, height, components, samples.data(), std::clamp(quality, 1, 100), &buffer, &size);
  jpeg_destroy_compress(&out);
  std::optional<std::vector<std::uint8_t>> result;
  if (ok) {
    try {
      result.emplace(buffer, buffer + size);
    } catch (const std::bad_alloc&) {
      result.reset();
    }
  }
  std::free(buffer);
  return result;
}

std::vector<std::uint8_t> resample_gray(std::span<const std::uint8_t> plane, std::uint32_t width, std::uint32_t height,
                                        std::uint32_t to_width, std::uint32_t to_height) {
  const std::vector<Taps> across = triangle_taps(width, to_width);
  const std::vector<Taps> down = triangle_taps(height, to_height);
  std::vector<std::uint8_t> out(std::size_t{to_width} * to_height);
  std::vector<float> line(width);
  for (std::uint32_t y = 0; y < to_height; ++y) {
    // The source rows weighted into one line, then the line across.
    std::fill(line.begin(), line.end(), 0.0f);
    const Taps& v = down[y];
    for (std::size_t k = 0; k < v.weights.size(); ++k) {
      const float w = v.weights[k];
      if (w == 0) continue;
      const std::uint8_t* src = plane.data() + (v.first + k) * width;
      for (std::uint32_t x = 0; x < width; ++x) line[x] += w * static_cast<float>(src[x]);
    }
    std::uint8_t* dst = out.data() + std::size_t{y} * to_width;
    for (std::uint32_t x = 0; x < to_width; ++x) {
      const Taps& h = across[x];
      float sum = 0;
      for (std::size_t k = 0; k < h.weights.size(); ++k) sum += h.weights[k] * line[h.first + k];
      dst[x] = static_cast<std::uint8_t>(std::clamp(std::lround(sum), 0L, 255L));
    }
  }
  return out;
}

}  // namespace tavrel::create
