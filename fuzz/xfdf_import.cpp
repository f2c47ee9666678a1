// Imports arbitrary bytes into a small commented form as a data file: the
// route by content, the comment readers, placing, pop-up notes and replies,
// the bounded copy of FDF comments and the values. Seed it with files that
// doc_export_data wrote.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "cos/document.h"
#include "cos/parser.h"
#include "xfdf/import.h"

using namespace tavrel;

namespace {

// Two pages; a text field "a" and a check box "b", a square named "sq"
// with a pop-up note, and a locked circle named "lk".
cos::Document small_form() {
  cos::Document doc = cos::Document::new_empty();
  auto put = [&](std::uint32_t num, std::string_view text) {
    cos::parser::Lexer lexer(cos::parser::as_bytes(text), 0);
    doc.set(num, 0, lexer.object().value_or(cos::Object()));
  };
  put(1, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  put(2, "<< /Type /Catalog /Pages 1 0 R /AcroForm << /Fields [10 0 R 11 0 R] /DA (/Helv 0 Tf 0 g) >> >>");
  put(3, "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] /Annots [10 0 R 11 0 R 12 0 R 13 0 R] >>");
  put(4, "<< /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] /Annots 14 0 R >>");
  put(10, "<< /Subtype /Widget /T (a) /FT /Tx /Rect [0 0 9 9] >>");
  put(11, "<< /Subtype /Widget /T (b) /FT /Btn /Rect [0 0 9 9] >>");
  put(12, "<< /Subtype /Square /Rect [0 0 9 9] /NM (sq) /Popup 13 0 R >>");
  put(13, "<< /Subtype /Popup /Rect [0 0 9 9] /Parent 12 0 R >>");
  put(14, "[15 0 R]");
  put(15, "<< /Subtype /Circle /Rect [0 0 9 9] /NM (lk) /F 128 >>");
  return doc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const cos::Document form = small_form();
  cos::Document copy = form.clone();
  (void)xfdf::import(copy, std::span<const std::uint8_t>(data, size));
  return 0;
}
