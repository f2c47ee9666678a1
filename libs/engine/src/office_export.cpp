// A document's pages handed to the office writers: the paragraphs in
// reading order with bold and italic read from the font name, and the
// pictures drawn from image objects, each as an image file.
#include "engine/office_export.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "cos/writer.h"
#include "create/extract.h"
#include "edit/images.h"
#include "edit/text/lines.h"
#include "engine/image_export.h"
#include "engine/session.h"
#include "office/items.h"
#include "office/writers.h"
#include "platform/text.h"
#include "render/page_renderer.h"
#include "render/raster.h"

namespace tavrel::engine {
namespace {

bool names_any(std::string_view lower, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words) {
    if (lower.find(w) != std::string_view::npos) return true;
  }
  return false;
}

office::Block block_of(const edit::text::TextBlock& b) {
  office::Block out;
  out.text = b.text;
  out.x0 = b.bbox.x0;
  out.y0 = b.bbox.y0;
  out.x1 = b.bbox.x1;
  out.y1 = b.bbox.y1;
  out.size = b.size;
  out.color = {b.color.r, b.color.g, b.color.b};
  const std::string font = platform::ascii_lowercase(b.font);
  out.bold = names_any(font, {"bold", "black", "heavy"});
  out.italic = names_any(font, {"italic", "oblique"});
  return out;
}

// Whether the image's data is in a coding that only the renderer decodes:
// JBIG2, JPEG 2000 and CCITT fax.
bool renderer_decodes(const cos::Document& graph, cos::ObjRef ref) {
  const cos::SharedObject object = graph.get(ref);
  const cos::Stream* stream = object ? object->as_stream() : nullptr;
  if (!stream) return false;
  const std::vector<std::string> names = create::extract::filters(stream->dict);
  if (names.empty()) return false;
  const std::string& last = names.back();
  return last == "JBIG2Decode" || last == "JPXDecode" || last == "CCITTFaxDecode" || last == "CCF";
}

// A fuzzing build draws a picture of at most a quarter megapixel: a large one
// takes its instrumented code a second, and the fuzzer a few runs a second.
#ifdef TAVREL_FUZZING
constexpr double kMaxDrawnPixels = 1 << 18;
#else
constexpr double kMaxDrawnPixels = render::raster::kMaxPixels;
#endif

// The image drawn by the renderer, one pixel a sample (fewer within the
// renderer's raster limits), as PNG: a page of the image's size in a copy
// that keeps only the image and what it refers to.
std::optional<std::vector<std::uint8_t>> drawn_image(const cos::Document& graph, cos::ObjRef ref, std::uint32_t width,
                                                     std::uint32_t height) {
  if (width == 0 || height == 0) return std::nullopt;
  const double w = width, h = height;
  const double scale = std::min({1.0, render::raster::kMaxSide / std::max(w, h), std::sqrt(kMaxDrawnPixels / (w * h))});
  cos::Document copy = graph.clone();
  const std::string content = fmt::format("q {} 0 0 {} 0 0 cm /Im0 Do Q", width, height);
  const std::uint32_t stream = copy.add(cos::Object(cos::Stream::flate(cos::Dict{}, content)));
  const std::uint32_t tree = copy.add(cos::Object());
  const auto real = [](double v) { return cos::Object::real(v); };
  cos::Dict page{{"Type", cos::Object::name("Page")},
                 {"Parent", cos::Object(cos::ObjRef{tree, 0})},
                 {"MediaBox", cos::Object(cos::Array{real(0), real(0), real(w), real(h)})},
                 {"Resources", cos::Object(cos::Dict{{"XObject", cos::Object(cos::Dict{{"Im0", cos::Object(ref)}})}})},
                 {"Contents", cos::Object(cos::ObjRef{stream, 0})}};
  const std::uint32_t page_num = copy.add(std::move(page));
  copy.set(tree, 0,
           cos::Object(cos::Dict{{"Type", cos::Object::name("Pages")},
                                 {"Count", cos::Object::integer(1)},
                                 {"Kids", cos::Object(cos::Array{cos::Object(cos::ObjRef{page_num, 0})})}}));
  const std::uint32_t root =
      copy.add(cos::Dict{{"Type", cos::Object::name("Catalog")}, {"Pages", cos::Object(cos::ObjRef{tree, 0})}});
  copy.trailer_mut().set("Root", cos::Object(cos::ObjRef{root, 0}));
  copy.trailer_mut().remove("Info");
  if (copy.trailer().contains("Encrypt")) copy.remove_encryption();
  auto written = cos::writer::write_full(copy, cos::writer::WriteOptions{std::nullopt, cos::writer::kIdSeed, true});
  if (!written) return std::nullopt;
  render::PageRenderer renderer(std::make_shared<const cos::Buffer>(std::move(*written)), render::RenderConfig{});
  render::raster::work_queue::Key request;
  request.scale = static_cast<float>(scale);
  const render::RenderedPage drawn = renderer.render(request);
  if (drawn.error || drawn.width == 0 || drawn.height == 0) return std::nullopt;
  auto png = image_export::encode_png(drawn.width, drawn.height, drawn.pixels.bytes());
  if (!png) return std::nullopt;
  return std::move(*png);
}

}  // namespace

std::optional<OfficeFormat> OfficeFormat::from_extension(std::string_view extension) {
  const std::string lower = platform::ascii_lowercase(extension);
  if (lower == "docx") return OfficeFormat{Docx};
  if (lower == "htm" || lower == "html") return OfficeFormat{Html};
  if (lower == "rtf") return OfficeFormat{Rtf};
  return std::nullopt;
}

std::string_view OfficeFormat::word() const {
  switch (value) {
    case Docx: return "docx";
    case Html: return "html";
    case Rtf: return "rtf";
  }
  return "docx";
}

std::vector<office::Page> Document::export_pages() const {
  return *export_pages_within(std::numeric_limits<std::size_t>::max());
}

std::optional<std::vector<office::Page>> Document::export_pages_within(std::size_t pictures) const {
  std::vector<office::Page> pages;
  if (!editor) return pages;
  const cos::Document& graph = editor->graph;
  // The pictures are counted before any is decoded, so that a document of
  // too many is refused at once.
  std::vector<std::vector<edit::images::PageImage>> placed(info.pages.size());
  std::size_t count = 0;
  for (std::size_t n = 0; n < info.pages.size(); ++n) {
    placed[n] = edit::images::reading_images(graph, n).value_or(std::vector<edit::images::PageImage>{});
    count += static_cast<std::size_t>(
        std::count_if(placed[n].begin(), placed[n].end(), [](const auto& image) { return image.object.has_value(); }));
    if (count > pictures) return std::nullopt;
  }
  for (std::size_t n = 0; n < info.pages.size(); ++n) {
    office::Page page;
    page.width = info.pages[n].width;
    page.height = info.pages[n].height;
    for (const edit::text::TextBlock& b :
         edit::text::reading_blocks(graph, n).value_or(std::vector<edit::text::TextBlock>{})) {
      if (!platform::trim_white_space(b.text).empty()) page.blocks.push_back(block_of(b));
    }
    for (const edit::images::PageImage& image : placed[n]) {
      if (!image.object) continue;
      auto file = create::extract::image_file(graph, *image.object);
      if (!file && renderer_decodes(graph, *image.object))
        if (auto drawn = drawn_image(graph, *image.object, image.width, image.height))
          file = create::extract::ImageFile{std::move(*drawn), "png"};
      if (!file) continue;
      office::Image out;
      out.data = std::move(file->bytes);
      out.ext = file->extension == "jpg" ? "jpg" : "png";
      out.x0 = image.bounds[0];
      out.y0 = image.bounds[1];
      out.x1 = image.bounds[2];
      out.y1 = image.bounds[3];
      page.images.push_back(std::move(out));
    }
    pages.push_back(std::move(page));
  }
  return pages;
}

std::expected<std::string, std::string> Document::export_office(OfficeFormat format) const {
  // A DOCX holds each picture as a part of its own, beside its six others.
  constexpr std::size_t kDocxPictures = 65'535 - 6;
  auto within =
      export_pages_within(format.value == OfficeFormat::Docx ? kDocxPictures : std::numeric_limits<std::size_t>::max());
  if (!within) return std::unexpected(std::string(office::kZipLimits));
  const std::vector<office::Page> pages = std::move(*within);
  std::string title;
  if (std::optional<std::string> info_title = info_value("Title")) {
    title = std::move(*info_title);
  } else {
    title = name;
    while (title.ends_with(".pdf")) title.resize(title.size() - 4);
  }
  switch (format.value) {
    case OfficeFormat::Html: return office::html(pages, title);
    case OfficeFormat::Rtf: return office::rtf(pages);
    case OfficeFormat::Docx: break;
  }
  return office::docx(pages, title);
}

}  // namespace tavrel::engine
