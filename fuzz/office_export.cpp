// Two halves, by the input's first bytes. Input that starts like a PDF file
// is opened as a document in a session and exported to each office format,
// as "Export to Word, HTML or RTF" does: its text read in reading order, its
// pictures decoded or drawn. Any other input is built page content handed to
// the writers: paragraphs with text from the input (any bytes), positions,
// sizes and colours, and pictures of any bytes. Either way every XML part of
// a DOCX package must read back as XML and the RTF braces must balance.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "automation/automation.h"
#include "byte_reader.h"
#include "cos/document.h"
#include "engine/features.h"
#include "engine/office_export.h"
#include "engine/session.h"
#include "office/items.h"
#include "office/writers.h"
#include "office_readers.h"
#include "xml/xml.h"

using namespace tavrel;
using namespace tavrel::office;

namespace {

struct Reader : tavrel::fuzz::ByteReader {
  double number(double scale) {
    switch (const std::uint8_t b = byte(); b) {
      case 255: return std::nan("");
      case 254: return 1e300;
      case 253: return -INFINITY;
      default: return (b - 64) * scale;
    }
  }
  std::string text() {
    const std::size_t n = std::min<std::size_t>(byte() % 48, size - at);
    std::string out(reinterpret_cast<const char*>(data) + at, n);
    at += n;
    return out;
  }
};

// Braces outside escapes: never closing more than opened, all closed.
bool balanced(std::string_view rtf) {
  long depth = 0;
  for (std::size_t i = 0; i < rtf.size(); ++i) {
    if (rtf[i] == '\\') {
      ++i;
    } else if (rtf[i] == '{') {
      ++depth;
    } else if (rtf[i] == '}' && --depth < 0) {
      return false;
    }
  }
  return depth == 0;
}

void check_docx(const std::string& file) {
  for (const testing::Part& part : testing::read_zip(file)) {
    const std::string_view name = part.name;
    if (!name.ends_with(".xml") && !name.ends_with(".rels")) continue;
    if (!xml::parse(part.content, 1 << 20)) std::abort();
  }
}

// One session for every input, as the console keeps one: each document is
// closed before the next opens. It has no render pool: the export draws the
// pictures only the renderer decodes with a renderer of its own, and a
// closed document's render threads end on their own after the input, which
// the leak check then counts.
engine::Session& session() {
  static auto* a = [] {
    engine::Features features = engine::Features::defaults();
    features.make_pool = nullptr;
    return new automation::Automation(std::move(features));
  }();
  return a->session();
}

void export_document(const std::uint8_t* data, std::size_t size) {
  auto bytes = std::make_shared<const cos::Buffer>(data, data + size);
  auto id = session().open("fuzz.pdf", std::nullopt, std::move(bytes), std::nullopt);
  if (!id) return;
  if (const engine::Document* doc = session().get(*id)) {
    using Format = engine::OfficeFormat;
    if (auto file = doc->export_office(Format{Format::Docx})) check_docx(*file);
    (void)doc->export_office(Format{Format::Html});
    if (auto file = doc->export_office(Format{Format::Rtf}); file && !balanced(*file)) std::abort();
  }
  session().close(*id);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (std::string_view(reinterpret_cast<const char*>(data), size).starts_with("%PDF-")) {
    export_document(data, size);
    return 0;
  }
  Reader in{{data, size}};
  std::vector<Page> pages(in.byte() % 3);
  for (Page& page : pages) {
    page.width = in.number(8);
    page.height = in.number(8);
    for (std::uint8_t n = in.byte() % 24; n > 0 && in.at < size; --n) {
      Block b;
      b.text = in.text();
      b.x0 = in.number(4), b.y0 = in.number(4);
      b.x1 = b.x0 + in.number(2), b.y1 = b.y0 + in.number(0.25);
      b.size = in.number(0.25);
      b.color = {in.number(0.01), in.number(0.01), in.number(0.01)};
      const std::uint8_t style = in.byte();
      b.bold = style & 1, b.italic = style & 2;
      page.blocks.push_back(std::move(b));
    }
    for (std::uint8_t n = in.byte() % 3; n > 0; --n) {
      Image image;
      const std::string bytes = in.text();
      image.data.assign(bytes.begin(), bytes.end());
      image.ext = in.byte() & 1 ? "jpg" : "png";
      image.x0 = in.number(4), image.y0 = in.number(4), image.x1 = in.number(4), image.y1 = in.number(4);
      page.images.push_back(std::move(image));
    }
  }
  const std::string title = in.text();

  for (const Item& item : items(pages))
    if (const auto* table = std::get_if<Item::Table>(&item.value)) {
      const auto& columns = table->table.columns;
      if (columns.size() < 2 || columns.size() > 63) std::abort();
      for (const auto& row : table->table.rows)
        for (const Cell& cell : row)
          if (cell.span < 1) std::abort();
    }

  if (auto file = docx(pages, title)) check_docx(*file);
  (void)html(pages, title);
  if (!balanced(rtf(pages))) std::abort();
  return 0;
}
