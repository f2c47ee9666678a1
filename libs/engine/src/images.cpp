// JPEG photos carry their orientation in EXIF, which an image object has no
// place for: a sideways photo placed on a page is decoded, turned upright and
// encoded again before it is embedded. Everything else reaches the creation
// library as it came.
#include "engine/images.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "cos/document.h"
#include "create/image.h"
#include "create/pixels.h"
#include "create/source.h"
#include "flatten_rows.h"
#include "organize/page_form.h"
#include "oriented.h"
#include "platform/text.h"

namespace tavrel::engine {
namespace {

using ByteView = std::span<const std::uint8_t>;

constexpr std::uint64_t kMaxPixels = 67108864;

std::uint32_t be16(ByteView b, std::size_t at) { return std::uint32_t{b[at]} << 8 | b[at + 1]; }

// The units and densities of the first JFIF segment, when it gives them per
// inch or per centimetre.
std::optional<std::array<unsigned, 3>> jfif_density(ByteView b) {
  if (b.size() < 6) return std::nullopt;
  std::size_t i = 2;
  while (i + 4 <= b.size() && b[i] == 0xFF && b[i + 1] != 0xDA) {
    const std::size_t length = be16(b, i + 2);
    if (length < 2 || i + 2 + length > b.size()) break;
    const ByteView payload = b.subspan(i + 4, length - 2);
    if (b[i + 1] == 0xE0 && payload.size() >= 12 && std::memcmp(payload.data(), "JFIF\0", 5) == 0) {
      if (payload[7] != 1 && payload[7] != 2) return std::nullopt;
      return std::array<unsigned, 3>{payload[7], be16(payload, 8), be16(payload, 10)};
    }
    i += 2 + length;
  }
  return std::nullopt;
}

struct JpegError {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};
void error_exit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }
void quiet(j_common_ptr, int) {}

// Only plain C data lives in this frame between setjmp and a longjmp from
// libjpeg; the C++ objects it fills belong to the caller.
bool encode(jpeg_compress_struct& out, JpegError& err, const Pixels& px,
            const std::optional<std::array<unsigned, 3>>& density, unsigned char** buffer, unsigned long* size) {
  if (setjmp(err.jump)) return false;
  jpeg_create_compress(&out);
  jpeg_mem_dest(&out, buffer, size);
  out.image_width = px.width;
  out.image_height = px.height;
  out.input_components = px.channels;
  out.in_color_space = px.channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&out);
  jpeg_set_quality(&out, 92, TRUE);
  out.write_JFIF_header = TRUE;
  if (density) {
    out.density_unit = static_cast<UINT8>((*density)[0]);
    out.X_density = static_cast<UINT16>((*density)[1]);
    out.Y_density = static_cast<UINT16>((*density)[2]);
  }
  jpeg_start_compress(&out, TRUE);
  const std::size_t row = std::size_t{px.width} * px.channels;
  while (out.next_scanline < out.image_height) {
    JSAMPROW rows[1] = {const_cast<std::uint8_t*>(px.data.data()) + std::size_t{out.next_scanline} * row};
    jpeg_write_scanlines(&out, rows, 1);
  }
  jpeg_finish_compress(&out);
  return true;
}

// A photo turned upright and encoded again, with its natural size in points
// at its own resolution (the axes swapped by a quarter turn). The turned file
// keeps the JFIF density only, so a resolution from EXIF is applied here.
struct Upright {
  std::vector<std::uint8_t> bytes;
  double width = 0, height = 0;
};

// None to keep the given bytes.
std::optional<Upright> upright(ByteView bytes) {
  int orientation = 1;
  create::Resolution resolution;
  if (auto header = create::jpeg({}, bytes)) orientation = header->orientation, resolution = header->resolution;
  if (orientation == 1) return std::nullopt;
  auto decoded = create::decode_jpeg(bytes, kMaxPixels);
  if (!decoded) return std::nullopt;
  Pixels px{decoded->width, decoded->height, static_cast<int>(decoded->channels), std::move(decoded->samples)};
  Pixels up = turned(px, orientation);
  px = {};
  if (up.width == 0 || up.height == 0 || up.width > 65535 || up.height > 65535) return std::nullopt;
  auto density = jfif_density(bytes);
  if (orientation >= 5) {
    if (density) std::swap((*density)[1], (*density)[2]);
    std::swap(resolution.x, resolution.y);
  }

  jpeg_compress_struct out{};
  JpegError out_err{};
  out.err = jpeg_std_error(&out_err.base);
  out_err.base.error_exit = error_exit;
  out_err.base.emit_message = quiet;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const bool ok = encode(out, out_err, up, density, &buffer, &size);
  jpeg_destroy_compress(&out);
  std::optional<Upright> result;
  if (ok && buffer)
    result.emplace(Upright{{buffer, buffer + size}, up.width * 72 / resolution.x, up.height * 72 / resolution.y});
  std::free(buffer);
  return result;
}

}  // namespace

// The pixels as the EXIF orientation says they are seen.
Pixels turned(const Pixels& src, int orientation) {
  return turned(src.data, src.width, src.height, src.channels, orientation);
}

Pixels turned(std::span<const std::uint8_t> data, std::uint32_t width, std::uint32_t height, int channels,
              int orientation) {
  Pixels dst;
  const bool swap = orientation >= 5;
  dst.width = swap ? height : width;
  dst.height = swap ? width : height;
  dst.channels = channels;
  dst.data.resize(data.size());
  const std::uint32_t w = width, h = height;
  const std::size_t n = static_cast<std::size_t>(channels);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint32_t tx = x, ty = y;
      switch (orientation) {
        case 2: tx = w - 1 - x; break;
        case 3: tx = w - 1 - x, ty = h - 1 - y; break;
        case 4: ty = h - 1 - y; break;
        case 5: tx = y, ty = x; break;
        case 6: tx = h - 1 - y, ty = x; break;
        case 7: tx = h - 1 - y, ty = w - 1 - x; break;
        case 8: tx = y, ty = w - 1 - x; break;
        default: break;
      }
      std::memcpy(dst.data.data() + (std::size_t{ty} * dst.width + tx) * n, data.data() + (std::size_t{y} * w + x) * n,
                  n);
    }
  return dst;
}

std::expected<Placed, create::CreateError> embed_image(cos::Document& doc, std::string_view name,
                                                       std::span<const std::uint8_t> bytes) {
  std::optional<Upright> turned_photo;
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) turned_photo = upright(bytes);
  auto placed = create::image_xobject(doc, name, turned_photo ? ByteView(turned_photo->bytes) : bytes);
  if (!placed) return std::unexpected(placed.error());
  if (turned_photo) return Placed{placed->ref, turned_photo->width, turned_photo->height};
  return Placed{placed->ref, placed->width, placed->height};
}

std::expected<MarkSource, EditError> mark_source(cos::Document& doc, const MarkFile& file) {
  const ByteView bytes = file.bytes ? ByteView(*file.bytes) : ByteView();
  const auto kind = bytes.size() > 4 ? create::source_kind({}, bytes) : std::nullopt;
  // A file named as a PDF that is no picture is read as a PDF, so that a
  // broken one says why rather than asking for an image.
  const bool named_pdf = platform::ascii_lowercase(file.name).ends_with(".pdf") && kind != create::SourceKind::Image;
  if (kind == create::SourceKind::Pdf || named_pdf) {
    cos::CosResult<cos::Document> source = std::unexpected(cos::CosError::not_pdf());
    // Only a header within the first 1024 bytes makes a PDF, as elsewhere.
    if (file.bytes && kind == create::SourceKind::Pdf)
      source = cos::Document::open_with_stream_limit(file.bytes, std::nullopt, cos::Document::kDefaultStreamLimit);
    if (!source)
      return std::unexpected(EditError(EditError::Kind::Source, fmt::format("{}: could not be read as a PDF: {}",
                                                                            file.name, source.error().display())));
    // The page as it is shown: its comments and fields drawn into it, as
    // printing draws them. A page they can't be drawn into is taken as it is.
    (void)flatten_page(*source, file.page);
    auto form = organize::import::page_as_form(doc, *source, file.page);
    if (!form) return std::unexpected(EditError(EditError::Kind::Organize, form.error().display()));
    return MarkSource{Placed{form->form, form->width, form->height}, false};
  }
  auto placed = embed_image(doc, file.name, bytes);
  if (!placed) return std::unexpected(EditError(EditError::Kind::Create, placed.error().display()));
  return MarkSource{*placed, true};
}

}  // namespace tavrel::engine
