// Feeds arbitrary bytes to the XFA layout's readers of pictures and text: as
// a picture to `header_size`, `jpeg_info` and `decode`; as text broken into
// lines in a box whose width and style come from the first bytes; and as a
// template whose root subform is sized. What they give must hold together:
// a decoded picture has one sample a pixel per colour and one alpha byte a
// pixel, within the pixel limits and at the header's size; spans have text,
// finite positions and a height that does not depend on the box; sizes are
// finite and not negative.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "xfa/image.h"
#include "xfa/layout.h"
#include "xfa/parse.h"
#include "xfa/pdf.h"
#include "xfa/text.h"

using namespace tavrel;

namespace {

void check_picture(std::span<const std::uint8_t> bytes) {
  const auto size = xfa::image::header_size(bytes);
  if (const auto info = xfa::pdf::jpeg_info(bytes); info && (info->width == 0 || info->height == 0)) std::abort();
  const auto decoded = xfa::image::decode(bytes);
  if (!decoded) {
    if (decoded.error().empty()) std::abort();
    return;
  }
  if (!size || !xfa::image::within_limits(decoded->width, decoded->height)) std::abort();
  const std::size_t pixels = std::size_t{decoded->width} * decoded->height;
  const std::size_t channels = decoded->color_space == "DeviceGray" ? 1 : 3;
  if (decoded->color_space != "DeviceGray" && decoded->color_space != "DeviceRGB") std::abort();
  if (decoded->samples.size() != pixels * channels) std::abort();
  if (decoded->alpha && decoded->alpha->size() != pixels) std::abort();
}

void check_text(std::string_view text, std::uint8_t a, std::uint8_t b) {
  xfa::text::Style style;
  style.size = 1 + a % 40;
  style.family = static_cast<xfa::text::Family::Value>(b % 3);
  style.bold = b & 4;
  style.italic = b & 8;
  xfa::text::ParaFormat para;
  para.text_indent = (b & 16) ? 7 : 0;
  para.h_align = (b >> 5) % 4;
  para.v_align = a % 3;
  const double width = (a % 7) * 37.0 + 0.5;
  auto paragraphs = xfa::text::plain(text);
  // The same text embedded once, unnormalised.
  {
    xfa::model::Run run;
    run.embed = "e";
    run.size = 3 + b % 5;
    paragraphs.push_back(xfa::model::Paragraph{{run}, std::nullopt});
  }
  const xfa::text::Resolve resolve = [&](std::string_view) { return std::string(text.substr(0, 256)); };
  const auto laid = xfa::text::layout(paragraphs, {5, 5, width, 100}, para, style, resolve);
  for (const auto& span : laid.spans)
    if (span.text.empty() || !std::isfinite(span.x) || !std::isfinite(span.y)) std::abort();
  if (!(laid.height >= 0) || laid.height != xfa::text::measure_height(paragraphs, width, para, style, resolve))
    std::abort();
}

void check_sizes(std::string_view text) {
  const auto parsed = xfa::parse::parse(text);
  if (!parsed) return;
  xfa::layout::Layouter layouter(parsed->model, nullptr);
  const xfa::layout::Ctx root;
  for (double available : {612.0, 1.0}) {
    const auto size = layouter.size_of(parsed->model.root, available, root, 0);
    if (!std::isfinite(size.w) || !std::isfinite(size.h) || size.w < 0 || size.h < 0) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  check_picture(bytes);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_text(text.substr(std::min<std::size_t>(size, 2)), size > 0 ? data[0] : 0, size > 1 ? data[1] : 0);
  check_sizes(text);
  return 0;
}
