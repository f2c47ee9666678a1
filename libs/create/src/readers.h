// The decoding readers behind create::embed, one format each.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "create/image.h"
#include "create/pixels.h"

namespace tavrel::create::detail {

// The alpha plane as a soft mask, or none when every pixel is opaque.
std::optional<SoftMask> soft_mask_of(cos::Buffer alpha, std::uint32_t width, std::uint32_t height);

CreateResult<Embedded> read_png(std::string_view name, ByteView bytes);
CreateResult<std::vector<Embedded>> read_tiff(std::string_view name, ByteView bytes);

// The general decoder's output.
using Rgba = create::Rgba;
// The decoders' own limit on what they allocate for an image: 512 MiB.
inline constexpr std::uint64_t kDecodedLimit = 512ull << 20;
std::expected<Rgba, std::string> decode_gif(ByteView bytes);
std::expected<Rgba, std::string> decode_bmp(ByteView bytes);

}  // namespace tavrel::create::detail
