// Imports arbitrary bytes into a small commented form as a data file: the
// route by content, the comment readers, placing, pop-up notes and replies,
// the bounded copy of FDF comments and the values. Seed it with files that
// doc_export_data wrote.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "cos/document.h"
#include "xfdf/import.h"

using namespace tavrel;

namespace {

// Two pages; a text field "a" and a check box "b", a square named "sq"
// with a pop-up note, and a locked circle named "lk" on the second page
// through an /Annots array object. The file has no cross-reference table:
// opening it indexes the objects from their headers.
constexpr std::string_view kForm =
    "%PDF-1.7\n"
    "1 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj\n"
    "2 0 obj << /Type /Catalog /Pages 1 0 R /AcroForm << /Fields [10 0 R 11 0 R] /DA (/Helv 0 Tf 0 g) >> >> endobj\n"
    "3 0 obj << /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] /Annots [10 0 R 11 0 R 12 0 R 13 0 R] >> endobj\n"
    "4 0 obj << /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] /Annots 14 0 R >> endobj\n"
    "10 0 obj << /Subtype /Widget /T (a) /FT /Tx /Rect [0 0 9 9] >> endobj\n"
    "11 0 obj << /Subtype /Widget /T (b) /FT /Btn /Rect [0 0 9 9] >> endobj\n"
    "12 0 obj << /Subtype /Square /Rect [0 0 9 9] /NM (sq) /Popup 13 0 R >> endobj\n"
    "13 0 obj << /Subtype /Popup /Rect [0 0 9 9] /Parent 12 0 R >> endobj\n"
    "14 0 obj [15 0 R] endobj\n"
    "15 0 obj << /Subtype /Circle /Rect [0 0 9 9] /NM (lk) /F 128 >> endobj\n"
    "trailer << /Root 2 0 R >>\n%%EOF\n";

cos::Document small_form() {
  auto bytes = std::make_shared<const cos::Buffer>(kForm.begin(), kForm.end());
  auto doc = cos::Document::open(cos::SharedBuffer(std::move(bytes)));
  return doc ? std::move(*doc) : cos::Document::new_empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const cos::Document form = small_form();
  cos::Document copy = form.clone();
  (void)xfdf::import(copy, std::span<const std::uint8_t>(data, size));
  return 0;
}
