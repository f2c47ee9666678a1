// A document's pages handed to the office writers: the paragraphs in
// reading order with bold and italic read from the font name, and the
// pictures drawn from image objects, each as an image file.
#include "engine/office_export.h"

#include "create/extract.h"
#include "edit/images.h"
#include "edit/text/lines.h"
#include "engine/session.h"
#include "office/items.h"
#include "office/writers.h"
#include "platform/text.h"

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
  std::vector<office::Page> pages;
  if (!editor) return pages;
  const cos::Document& graph = editor->graph;
  for (std::size_t n = 0; n < info.pages.size(); ++n) {
    office::Page page;
    page.width = info.pages[n].width;
    page.height = info.pages[n].height;
    for (const edit::text::TextBlock& b :
         edit::text::reading_blocks(graph, n).value_or(std::vector<edit::text::TextBlock>{})) {
      if (!platform::trim_white_space(b.text).empty()) page.blocks.push_back(block_of(b));
    }
    for (const edit::images::PageImage& image :
         edit::images::reading_images(graph, n).value_or(std::vector<edit::images::PageImage>{})) {
      if (!image.object) continue;
      auto file = create::extract::image_file(graph, *image.object);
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
  const std::vector<office::Page> pages = export_pages();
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
