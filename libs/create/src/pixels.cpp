// The PNG encoder (our own framing, zlib through the filters library), the
// JPEG decoder (libjpeg-turbo) and the triangle-filter resampler.
#include "create/pixels.h"

#include <jpeglib.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "filters/filters.h"
#include "platform/thread.h"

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

std::uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// Writes the filter byte and the filtered row to `out`: of the five filter
// types the one whose bytes, read as signed, sum to the least magnitude.
void filter_row(const std::uint8_t* row, const std::uint8_t* above, std::size_t length, unsigned bpp, std::uint8_t* out,
                std::array<std::vector<std::uint8_t>, 5>& scratch) {
  std::uint64_t best_sum = UINT64_MAX;
  int best = 0;
  for (int type = 0; type < 5; ++type) {
    std::uint8_t* f = scratch[static_cast<std::size_t>(type)].data();
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < length; ++i) {
      const int x = row[i];
      const int a = i >= bpp ? row[i - bpp] : 0;
      const int b = above ? above[i] : 0;
      const int c = above && i >= bpp ? above[i - bpp] : 0;
      int v = x;
      switch (type) {
        case 1: v = x - a; break;
        case 2: v = x - b; break;
        case 3: v = x - (a + b) / 2; break;
        case 4: v = x - paeth(a, b, c); break;
        default: break;
      }
      f[i] = static_cast<std::uint8_t>(v);
      sum += static_cast<std::uint64_t>(std::abs(static_cast<int>(static_cast<std::int8_t>(f[i]))));
      if (sum >= best_sum) break;
    }
    if (sum < best_sum) {
      best_sum = sum;
      best = type;
    }
  }
  out[0] = static_cast<std::uint8_t>(best);
  std::memcpy(out + 1, scratch[static_cast<std::size_t>(best)].data(), length);
}

// --- JPEG decoding ---

constexpr long kDecodeMemory = 512L << 20;

struct JpegError {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};
void error_exit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }
void quiet(j_common_ptr, int) {}

// Only plain C data lives in these frames between setjmp and a longjmp from
// libjpeg; the C++ objects they fill belong to the caller.
bool read_header(jpeg_decompress_struct& in, JpegError& err, std::span<const std::uint8_t> bytes) {
  if (setjmp(err.jump)) return false;
  jpeg_create_decompress(&in);
  in.mem->max_memory_to_use = kDecodeMemory;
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
                                                                 std::span<const std::uint8_t> pixels, int level) {
  if (width == 0 || height == 0 || width > 0x7fffffff || height > 0x7fffffff)
    return std::unexpected(std::string("a PNG image needs a width and height from 1 to 2147483647"));
  if (channels != 3 && channels != 4) return std::unexpected(std::string("a PNG image needs 3 or 4 channels"));
  const std::size_t row = std::size_t{width} * channels;
  if (pixels.size() / row != height || pixels.size() % row != 0)
    return std::unexpected(std::string("the pixel data does not match the image size"));
  try {
    std::vector<std::uint8_t> filtered(std::size_t{height} * (row + 1));
    // Rows are filtered in bands on several threads; each row needs only
    // itself and the row above.
    constexpr std::uint32_t kBandRows = 64;
    const std::size_t bands = (height + kBandRows - 1) / kBandRows;
    platform::run_parallel(bands, std::thread::hardware_concurrency(), [&](std::size_t band) {
      std::array<std::vector<std::uint8_t>, 5> scratch;
      for (auto& s : scratch) s.resize(row);
      const std::uint32_t first = static_cast<std::uint32_t>(band) * kBandRows;
      const std::uint32_t last = std::min(height, first + kBandRows);
      for (std::uint32_t y = first; y < last; ++y) {
        const std::uint8_t* current = pixels.data() + std::size_t{y} * row;
        filter_row(current, y > 0 ? current - row : nullptr, row, channels,
                   filtered.data() + std::size_t{y} * (row + 1), scratch);
      }
    });
    std::vector<std::uint8_t> data = filters::encode_flate(filtered, level);
    filtered = {};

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

std::optional<DecodedJpeg> decode_jpeg(std::span<const std::uint8_t> file, std::uint64_t max_pixels) {
  jpeg_decompress_struct in{};
  JpegError err{};
  in.err = jpeg_std_error(&err.base);
  err.base.error_exit = error_exit;
  err.base.emit_message = quiet;
  DecodedJpeg out;
  unsigned stored = 3;
  bool ok = read_header(in, err, file) && in.image_width > 0 && in.image_height > 0 &&
            std::uint64_t{in.image_width} * in.image_height <= max_pixels;
  if (ok) {
    stored = in.num_components == 1 ? 1 : (in.jpeg_color_space == JCS_CMYK || in.jpeg_color_space == JCS_YCCK) ? 4 : 3;
    try {
      out.samples.resize(std::size_t{in.image_width} * in.image_height * stored);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  const bool inverted = in.saw_Adobe_marker;
  ok = ok && decode(in, err, out.samples.data(), out.samples.size());
  out.width = in.output_width;
  out.height = in.output_height;
  jpeg_destroy_decompress(&in);
  if (!ok || std::size_t{out.width} * out.height * stored != out.samples.size()) return std::nullopt;
  if (stored == 4) cmyk_to_rgb(out.samples, std::size_t{out.width} * out.height, inverted);
  out.channels = stored == 1 ? 1 : 3;
  return out;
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
