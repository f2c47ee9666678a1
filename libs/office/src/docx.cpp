// The Word package: five XML parts written as single-line strings and
// deflated, then the pictures stored as they are.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

#include "numbers.h"
#include "office/writers.h"
#include "office/zip.h"
#include "platform/text.h"

namespace tavrel::office {
namespace {

// Each part starts from this declaration, so the builders below append to a copy of it.
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kSchemas = "http://schemas.openxmlformats.org";
constexpr std::string_view kWordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::string_view kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kDrawingNs = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
constexpr std::string_view kMainNs = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr std::string_view kPictureNs = "http://schemas.openxmlformats.org/drawingml/2006/picture";
constexpr std::string_view kPackageRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";

// Twips of a length in points, clamped.
std::int64_t twips(double points, std::int64_t lo, std::int64_t hi) {
  // A twip is a twentieth of a point: 612 points become 12240. The bounds apply after rounding, so
  // the result is within lo and hi.
  return std::clamp<std::int64_t>(detail::round_half_away(points * 20), lo, hi);
}

// The element with text content, or its empty form.
std::string element(std::string_view open, std::string_view name, const std::string& content) {
  // `open` may carry attributes, which a closing tag cannot repeat, so the bare `name` is passed
  // separately. `content` goes in as it stands; callers escape it first.
  if (content.empty()) return fmt::format("<{}/>", open);
  return fmt::format("<{}>{}</{}>", open, content, name);
}

// Lengths are in twips except `usable`. The defaults are US Letter with one-inch margins.
struct Setup {
  std::int64_t width = 12240, height = 15840;
  std::int64_t margin_x = 1440, margin_y = 1440;
  double usable = 0;  // points
};

// Only the first page decides the size, since the document has a single section; later pages of
// other sizes flow into it.
Setup page_setup(std::span<const Page> pages) {
  Setup s;
  if (!pages.empty()) {
    const Page& first = pages.front();
    // The range 144 to 31680 twips is a tenth of an inch to 22 inches.
    s.width = std::isfinite(first.width) ? twips(first.width, 144, 31680) : 12240;
    s.height = std::isfinite(first.height) ? twips(first.height, 144, 31680) : 12240;
  }
  // An eighth of the side, at most one inch: Letter's 12240 gives 1530, cut to 1440, which leaves
  // (12240 - 2880) / 20 = 468 usable points. Margins take at most a quarter of the width, so
  // `usable` stays above zero even on the smallest page.
  s.margin_x = std::min<std::int64_t>(s.width / 8, 1440);
  s.margin_y = std::min<std::int64_t>(s.height / 8, 1440);
  s.usable = static_cast<double>(s.width - 2 * s.margin_x) / 20;
  return s;
}

// `n` counts from 1 and must match the rIdImg number that document_rels_xml writes for the same
// picture, or the drawing points at nothing.
std::string picture_xml(std::size_t n, const std::string& name, const Image& image, double usable) {
  // Sides of at least one point keep an empty or inverted rectangle from dividing by zero below or
  // giving a negative extent.
  const double w = std::max(image.x1 - image.x0, 1.0);
  const double h = std::max(image.y1 - image.y0, 1.0);
  // Pictures shrink to the usable width but never grow, and both sides share the factor: 936 by
  // 400 points in 468 usable points becomes 468 by 200. The height is not limited.
  const double s = std::min(usable / w, 1.0);
  // Drawing extents are in EMU, 12700 to the point, so 468 points give 5943600.
  const std::int64_t cx = detail::saturate(w * s * 12700);
  const std::int64_t cy = detail::saturate(h * s * 12700);
  return fmt::format(
      "<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"{cx}\" cy=\"{cy}\"/><wp:docPr id=\"{n}\" name=\"Picture "
      "{n}\"/><a:graphic xmlns:a=\"{a}\"><a:graphicData uri=\"{pic}\"><pic:pic xmlns:pic=\"{pic}\"><pic:nvPicPr>"
      "<pic:cNvPr id=\"{n}\" name=\"{name}\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip "
      "r:embed=\"rIdImg{n}\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" "
      "y=\"0\"/><a:ext cx=\"{cx}\" cy=\"{cy}\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>"
      "</pic:spPr></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>",
      fmt::arg("cx", cx), fmt::arg("cy", cy), fmt::arg("n", n), fmt::arg("a", kMainNs), fmt::arg("pic", kPictureNs),
      fmt::arg("name", name));
}

// The headings set no font size because run_xml writes one on each run.
std::string styles_xml() {
  std::string out(kDeclaration);
  out += fmt::format("<w:styles xmlns:w=\"{}\">", kWordNs);
  out +=
      "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/><w:pPr>"
      "<w:spacing w:after=\"120\"/></w:pPr></w:style>";
  // The ids must stay equal to the Heading1 and Heading2 that docx() refers to. Spacing is in
  // twips, so 240 is 12 points; outline levels count from 0, one below the heading's number.
  for (const auto& [id, name, before, level] :
       {std::tuple{"Heading1", "heading 1", "240", "0"}, std::tuple{"Heading2", "heading 2", "200", "1"}}) {
    out += fmt::format(
        "<w:style w:type=\"paragraph\" w:styleId=\"{}\"><w:name w:val=\"{}\"/><w:basedOn w:val=\"Normal\"/>"
        "<w:next w:val=\"Normal\"/><w:pPr><w:keepNext/><w:spacing w:before=\"{}\"/><w:outlineLvl w:val=\"{}\"/>"
        "</w:pPr><w:rPr><w:b/></w:rPr></w:style>",
        id, name, before, level);
  }
  out += "</w:styles>";
  return out;
}

// A part's type comes from its extension unless an override names the part. A new kind of part or
// picture extension needs an entry here as well as its zip entry.
std::string content_types_xml() {
  std::string out(kDeclaration);
  out += fmt::format(
      "<Types xmlns=\"{0}/package/2006/content-types\"><Default Extension=\"rels\" "
      "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
      "ContentType=\"application/xml\"/><Default Extension=\"png\" ContentType=\"image/png\"/><Default "
      "Extension=\"jpg\" ContentType=\"image/jpeg\"/><Override PartName=\"/word/document.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/><Override "
      "PartName=\"/word/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/><Override "
      "PartName=\"/docProps/core.xml\" ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
      "</Types>",
      kSchemas);
  return out;
}

// Targets here are relative to the package root. A reader finds the main document through the
// officeDocument relationship, not by its path.
std::string package_rels_xml() {
  std::string out(kDeclaration);
  out += fmt::format(
      "<Relationships xmlns=\"{1}\"><Relationship Id=\"rId1\" Type=\"{0}/officeDocument/2006/relationships/"
      "officeDocument\" Target=\"word/document.xml\"/><Relationship Id=\"rId2\" Type=\"{1}/metadata/"
      "core-properties\" Target=\"docProps/core.xml\"/></Relationships>",
      kSchemas, kPackageRelNs);
  return out;
}

std::string core_xml(std::string_view title) {
  std::string out(kDeclaration);
  out += fmt::format(
      "<cp:coreProperties xmlns:cp=\"{}/package/2006/metadata/core-properties\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">",
      kSchemas);
  out += element("dc:title", "dc:title", esc(title));
  out += "</cp:coreProperties>";
  return out;
}

// Ids follow the position in `pictures`, so the list must be complete and in the order docx()
// numbered it. Targets are relative to the word folder: media/image1.png is the entry
// word/media/image1.png.
std::string document_rels_xml(const std::vector<std::pair<std::string, const Image*>>& pictures) {
  std::string out(kDeclaration);
  out += fmt::format(
      "<Relationships xmlns=\"{}\"><Relationship Id=\"rIdStyles\" Type=\"{}/styles\" "
      "Target=\"styles.xml\"/>",
      kPackageRelNs, kRelNs);
  for (std::size_t n = 0; n < pictures.size(); ++n) {
    out += fmt::format("<Relationship Id=\"rIdImg{}\" Type=\"{}/image\" Target=\"media/{}\"/>", n + 1, kRelNs,
                       pictures[n].first);
  }
  out += "</Relationships>";
  return out;
}

}  // namespace

// Works one character at a time, so the ampersand of an entity just written is not escaped again.
std::string esc(std::string_view text) {
  return detail::map_characters(text, [](std::string& out, char32_t c) {
    switch (c) {
      case '"': out += "&quot;"; return;
      case '&': out += "&amp;"; return;
      case '<': out += "&lt;"; return;
      case '>': out += "&gt;"; return;
      default: break;
    }
    if (!detail::dropped(c)) platform::append_utf8(out, c);
  });
}

// The properties are appended in the order the schema prescribes: bold, italic, colour, size. Keep
// to it when adding one.
std::string run_xml(std::string_view text, double size, bool bold, bool italic, const Rgb& color) {
  std::string out = "<w:r><w:rPr>";
  if (bold) out += "<w:b/>";
  if (italic) out += "<w:i/>";
  if (const auto bytes = detail::color_bytes(color); !detail::is_black(bytes)) {
    out += fmt::format("<w:color w:val=\"{}\"/>", detail::hex(bytes));
  }
  // Sizes are in half points: 11 points give 22. The limits 2 and 3276 stand for 1 and 1638
  // points, and a size that is not finite becomes 24, or 12 points.
  const std::int64_t half = std::isfinite(size) ? std::clamp<std::int64_t>(detail::half_points(size), 2, 3276) : 24;
  out += fmt::format("<w:sz w:val=\"{}\"/></w:rPr>", half);
  // Without xml:space, leading and trailing spaces of the text could be lost.
  out += element("w:t xml:space=\"preserve\"", "w:t", esc(text));
  out += "</w:r>";
  return out;
}

std::string docx_table(const Table& table) {
  // Adding the right edge as a last boundary gives each column a width, the last one included.
  std::vector<double> edges = table.columns;
  edges.push_back(table.x1);
  std::vector<std::int64_t> widths;
  // Columns at 40 and 200 with x1 at 300 give 160 and 100 points, or 3200 and 2000 twips. A gap
  // under 20 points is widened to 20, so narrow columns stay visible.
  for (std::size_t i = 0; i + 1 < edges.size(); ++i)
    widths.push_back(twips(std::max(edges[i + 1] - edges[i], 20.0), 60, 31680));

  std::string out = "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblBorders>";
  // Border sizes are in eighths of a point, so 4 draws a half-point line.
  for (std::string_view side : {"top", "left", "bottom", "right", "insideH", "insideV"}) {
    out += fmt::format("<w:{} w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"999999\"/>", side);
  }
  out += "</w:tblBorders></w:tblPr><w:tblGrid>";
  for (std::int64_t w : widths) out += fmt::format("<w:gridCol w:w=\"{}\"/>", w);
  out += "</w:tblGrid>";
  for (const auto& row : table.rows) {
    out += "<w:tr>";
    // The grid column where the next cell begins; it advances by spans, not by cells.
    std::size_t first = 0;
    for (const Cell& cell : row) {
      const std::size_t span = std::max<std::uint32_t>(cell.span, 1);
      std::int64_t width = 0;
      // A spanning cell is as wide as its columns together, 3200 + 2000 = 5200 twips for two. The
      // sum stops at the last grid column if the span runs past it.
      for (std::size_t c = first; c < std::min(first + span, widths.size()); ++c) width += widths[c];
      out += fmt::format("<w:tc><w:tcPr><w:tcW w:w=\"{}\" w:type=\"dxa\"/>", width);
      if (cell.span >= 2) out += fmt::format("<w:gridSpan w:val=\"{}\"/>", cell.span);
      out += "</w:tcPr><w:p>";
      out += run_xml(cell.text, cell.size, cell.bold, cell.italic, cell.color);
      out += "</w:p></w:tc>";
      first += span;
    }
    // Rows that cover fewer columns than the grid are filled up with blank cells. Each still holds
    // a paragraph, which a cell must have.
    for (; first < widths.size(); ++first)
      out += "<w:tc><w:tcPr><w:tcW w:w=\"0\" w:type=\"auto\"/></w:tcPr><w:p/></w:tc>";
    out += "</w:tr>";
  }
  out += "</w:tbl>";
  return out;
}

std::expected<std::string, std::string> docx(std::span<const Page> pages, std::string_view title) {
  const Setup setup = page_setup(pages);
  // Filled while the body is written, then read for the relationships and the media entries. The
  // pointers lead into `pages`, so they stay valid after the list of items is gone.
  std::vector<std::pair<std::string, const Image*>> pictures;
  std::string body(kDeclaration);
  body +=
      fmt::format("<w:document xmlns:w=\"{}\" xmlns:r=\"{}\" xmlns:wp=\"{}\"><w:body>", kWordNs, kRelNs, kDrawingNs);
  bool after_table = false;
  for (const Item& item : items(pages)) {
    const bool table = std::holds_alternative<Item::Table>(item.value);
    // Word joins tables that directly follow each other, so an empty paragraph keeps them apart.
    if (table && after_table) body += "<w:p/>";
    after_table = table;
    if (const auto* text = std::get_if<Item::Text>(&item.value)) {
      const Block& b = *text->block;
      body += "<w:p>";
      if (text->level == 1 || text->level == 2) {
        body += fmt::format("<w:pPr><w:pStyle w:val=\"Heading{}\"/></w:pPr>", text->level);
      }
      body += run_xml(b.text, b.size, b.bold, b.italic, b.color);
      body += "</w:p>";
    } else if (const auto* t = std::get_if<Item::Table>(&item.value)) {
      body += docx_table(t->table);
    } else if (const auto* image = std::get_if<Item::Image>(&item.value)) {
      // Numbered by placement: a picture placed twice gets two numbers and two media entries.
      const std::size_t n = pictures.size() + 1;
      // The extension is limited to the two that content_types_xml declares.
      std::string name = fmt::format("image{}.{}", n, image->image->ext == "jpg" ? "jpg" : "png");
      body += picture_xml(n, name, *image->image, setup.usable);
      pictures.emplace_back(std::move(name), image->image);
    } else {
      body += "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
    }
  }
  if (after_table) body += "<w:p/>";
  // The section properties must be the body's last element. Header and footer distances are half
  // the vertical margin, 720 twips for a one-inch margin.
  body += fmt::format(
      "<w:sectPr><w:pgSz w:w=\"{}\" w:h=\"{}\"/><w:pgMar w:top=\"{}\" w:right=\"{}\" w:bottom=\"{}\" w:left=\"{}\" "
      "w:header=\"{}\" w:footer=\"{}\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>",
      setup.width, setup.height, setup.margin_y, setup.margin_x, setup.margin_y, setup.margin_x, setup.margin_y / 2,
      setup.margin_y / 2);

  zip::Zip zip;
  // The chain stops at the first entry that is refused, and `fits` then keeps the picture loop
  // from starting.
  bool fits = zip.add("[Content_Types].xml", content_types_xml(), true) &&
              zip.add("_rels/.rels", package_rels_xml(), true) && zip.add("docProps/core.xml", core_xml(title), true) &&
              zip.add("word/document.xml", body, true) && zip.add("word/styles.xml", styles_xml(), true) &&
              zip.add("word/_rels/document.xml.rels", document_rels_xml(pictures), true);
  for (std::size_t n = 0; fits && n < pictures.size(); ++n) {
    const auto& data = pictures[n].second->data;
    // Not deflated, because JPEG and PNG data is already compressed and would hardly shrink.
    fits = zip.add("word/media/" + pictures[n].first,
                   std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), false);
  }
  // One refused entry fails the whole document; the partly filled archive is dropped, not
  // returned.
  if (!fits) return std::unexpected(std::string(kZipLimits));
  return std::move(zip).finish();
}

}  // namespace tavrel::office
