// Reads arbitrary bytes as every kind of form data file the program takes
// values from: the field section of an XFDF file (the whole text parsed as
// XML), XML form data, CSV or tab text applied to a small form, and the
// field tree of an FDF file. Seed it with files that doc_export_data wrote.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cos/document.h"
#include "cos/parser.h"
#include "xfdf/fdf.h"
#include "xfdf/table.h"
#include "xfdf/xfdf.h"
#include "xml/xml.h"

using namespace tavrel;

namespace {

// A text field "a", a check box "b" and a multiple-selection list "c".
cos::Document small_form() {
  cos::Document doc = cos::Document::new_empty();
  auto put = [&](std::uint32_t num, std::string_view text) {
    cos::parser::Lexer lexer(cos::parser::as_bytes(text), 0);
    doc.set(num, 0, lexer.object().value_or(cos::Object()));
  };
  put(1, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  put(2, "<< /Type /Catalog /Pages 1 0 R /AcroForm << /Fields [10 0 R 11 0 R 12 0 R] /DA (/Helv 0 Tf 0 g) >> >>");
  put(3, "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] /Annots [10 0 R 11 0 R 12 0 R] >>");
  put(10, "<< /Subtype /Widget /T (a) /FT /Tx /Rect [0 0 9 9] >>");
  put(11, "<< /Subtype /Widget /T (b) /FT /Btn /Rect [0 0 9 9] >>");
  put(12, "<< /Subtype /Widget /T (c) /FT /Ch /Ff 2097152 /Opt [(x) (y)] /Rect [0 0 9 9] >>");
  return doc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto xml = xml::parse(text, xfdf::kMaxXmlNodes)) {
    xfdf::ValueList values;
    xfdf::walk_xfdf(xml->root(), "", values);
  }
  static const cos::Document form = small_form();
  cos::Document copy = form.clone();
  (void)xfdf::import_table(copy, text);

  auto buffer = std::make_shared<const cos::Buffer>(data, data + size);
  auto fdf = cos::Document::open_with_stream_limit(buffer, std::nullopt, 1 << 20);
  if (!fdf) return 0;
  auto body = xfdf::fdf_body(*fdf);
  if (!body) return 0;
  if (const cos::Object* fields = body->get("Fields")) {
    // The resolved array lives as long as this handle.
    const cos::SharedObject resolved = fdf->resolve(*fields);
    if (const cos::Array* items = resolved->as_array()) {
      xfdf::ValueList values;
      xfdf::walk_fdf(*fdf, *items, "", values);
    }
  }
  return 0;
}
