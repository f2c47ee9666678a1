// Feeds arbitrary bytes as a page's content to the text reading: the lines
// in content order, the paragraphs in reading order, and each paragraph
// wrapped as a rewrite would; then rewrites the first line and the first
// paragraph (in the own font or a standard one) and reads the page again. The page has fixed fonts (a simple font with
// widths, a composite font with a ToUnicode map, a Type 3 font) and two Form
// XObjects holding the same bytes that draw each other and themselves.
// Run with -dict=fuzz/edit_text.dict.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cos/document.h"
#include "edit/text/lines.h"
#include "edit/text/rewrite.h"
#include "edit/text/wrap.h"
#include "fonts/metrics.h"
#include "page_with_forms.h"

using namespace tavrel;

namespace {

cos::Object name(std::string_view n) { return cos::Object::name(n); }

cos::Document make_document(const cos::Buffer& content) {
  cos::Document doc = cos::Document::new_empty();  // 1 the page tree, 2 the catalog
  cos::Array widths;
  for (int i = 32; i <= 126; ++i) widths.emplace_back(300 + 7 * (i % 50));
  doc.set(3, 0,
          cos::Dict{{"Type", name("Font")},
                    {"Subtype", name("Type1")},
                    {"BaseFont", name("Helvetica-Bold")},
                    {"FirstChar", 32},
                    {"LastChar", 126},
                    {"Widths", cos::Object(widths)},
                    {"Encoding", name("WinAnsiEncoding")}});
  const std::string cmap =
      "1 begincodespacerange <0000> <FFFF> endcodespacerange 2 beginbfrange <0000> <00FF> <0000> <3000> <30FF> "
      "<3000> endbfrange 1 beginbfchar <0041> <D835DC9C> endbfchar";
  doc.set(4, 0, cos::Object(cos::Stream::from_raw({}, cos::Buffer(cmap.begin(), cmap.end()))));
  doc.set(5, 0,
          cos::Dict{{"Type", name("Font")},
                    {"Subtype", name("Type0")},
                    {"BaseFont", name("Wide")},
                    {"Encoding", name("Identity-H")},
                    {"DescendantFonts",
                     cos::Object(cos::Array{cos::Object(cos::Dict{{"Subtype", name("CIDFontType2")}, {"DW", 1000}})})},
                    {"ToUnicode", cos::Object(cos::ObjRef{4, 0})}});
  doc.set(6, 0,
          cos::Dict{
              {"Type", name("Font")},
              {"Subtype", name("Type3")},
              {"Name", name("LVJapanese")},
              {"FontMatrix", cos::Object(cos::Array{0.001, 0, 0, 0.001, 0, 0})},
              {"FontBBox", cos::Object(cos::Array{0, -200, 1000, 800})},
              {"FirstChar", 65},
              {"Widths", cos::Object(cos::Array{1000, 500})},
              {"Encoding", cos::Object(cos::Dict{{"Differences", cos::Object(cos::Array{65, name("A"), name("x1")})}})},
              {"CharProcs", cos::Object(cos::Dict{})}});
  const cos::Dict fonts{{"F1", cos::Object(cos::ObjRef{3, 0})},
                        {"F2", cos::Object(cos::ObjRef{5, 0})},
                        {"F3", cos::Object(cos::ObjRef{6, 0})}};
  const cos::Dict xobjects{{"Fm0", cos::Object(cos::ObjRef{7, 0})}, {"Fm1", cos::Object(cos::ObjRef{8, 0})}};
  const cos::Dict resources{{"Font", cos::Object(fonts)}, {"XObject", cos::Object(xobjects)}};
  fuzz::add_page_with_forms(doc, content, resources);
  return doc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const cos::Document doc = make_document(cos::Buffer(data, data + size));
  // A page that exists is refused only when it costs more than the page
  // budget (the forms drawing each other can make it do so).
  const auto refused = [](const edit::EditError& e) { return e.kind() == edit::EditError::Kind::Message; };
  const auto lines = edit::text::text_lines(doc, 0);
  if (!lines && !refused(lines.error())) __builtin_trap();
  for (const edit::text::TextLine& line : lines ? *lines : std::vector<edit::text::TextLine>{}) {
    if (line.ops.empty() || !std::is_sorted(line.ops.begin(), line.ops.end())) __builtin_trap();
  }
  if (edit::text::text_lines(doc, 1)) __builtin_trap();
  if (lines && !lines->empty()) {
    const std::vector<const fonts::QuarnFont*> no_faces;
    cos::Document line_doc = doc.clone();
    if (edit::text::replace_line_with_limit(line_doc, 0, 0, "Edited \xC3\xA9", no_faces)) {
      const auto again = edit::text::text_lines(line_doc, 0);
      if (!again && !refused(again.error())) __builtin_trap();
    }
    cos::Document block_doc = doc.clone();
    edit::text::BlockStyle style;
    style.align = edit::text::Align::Justify;
    style.underline = true;
    style.offset = edit::text::Point{3, -4};
    style.width = 60;
    if (edit::text::rewrite_block_with_limit(block_doc, 0, 0, std::nullopt, style, no_faces)) {
      const auto again = edit::text::text_lines(block_doc, 0);
      if (!again && !refused(again.error())) __builtin_trap();
    }
  }
  const auto blocks = edit::text::reading_blocks(doc, 0);
  if (!blocks && !refused(blocks.error())) __builtin_trap();
  if (!blocks) return 0;
  const fonts::pdf::Metrics own = fonts::pdf::Metrics::from_dict(doc, *doc.get(3)->as_dict());
  edit::text::Measuring m;
  m.own_font = &own;
  m.own_font_usable = true;
  m.size = 10;
  for (const edit::text::TextBlock& block : *blocks) {
    m.own_font_usable = own.encode(block.text).has_value();
    const auto wrapped =
        edit::text::wrap(block.text, 100, [&m](std::string_view t) { return edit::text::paragraph_width(m, t); });
    if (wrapped.empty()) __builtin_trap();
  }
  return 0;
}
