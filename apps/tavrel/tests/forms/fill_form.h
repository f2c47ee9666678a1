// A one-page Letter form for the filling tests, written with our own
// writer: a text field "name", a read-only "ro", a date field "when"
// (mm/dd/yyyy), a check box "agree", a radio group "color" (red, blue), a
// drop-down "size" (S, M, L), a multiple-choice list "tags" (a, b, c),
// "address.city" and "addressee", and the push buttons "reset" (resets
// "address"), "hide" (hides "addressee") and "js" (a javascript: address).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "cos/bytes.h"
#include "engine_fixture.h"

namespace tavrel::desktop::testing {

// Where each field's widget lies (user space, x0 y0 x1 y1).
struct FillFormRects {
  // Rows stay clear of each other so a click lands in one widget. Tests click 5 points in and
  // halfway up: for this rectangle that is (105, 711).
  static constexpr std::array<double, 4> name{100, 700, 300, 722};
  static constexpr std::array<double, 4> ro{100, 660, 300, 682};
  static constexpr std::array<double, 4> when{100, 620, 300, 642};
  // A square of 14 by 14, the size of the /BBox of the form XObject that the button widgets share
  // as their appearance.
  static constexpr std::array<double, 4> agree{100, 580, 114, 594};
  static constexpr std::array<double, 4> red{100, 540, 114, 554};
  // Starts 16 points right of where "red" ends at x 114, so the click at (105, 547) for red and
  // the one at (135, 547) for blue can't be mixed up.
  static constexpr std::array<double, 4> blue{130, 540, 144, 554};
  static constexpr std::array<double, 4> size{100, 500, 300, 522};
  static constexpr std::array<double, 4> tags{100, 400, 300, 460};
  static constexpr std::array<double, 4> city{320, 700, 500, 722};
  static constexpr std::array<double, 4> addressee{320, 660, 500, 682};
  static constexpr std::array<double, 4> reset{320, 600, 400, 622};
  static constexpr std::array<double, 4> hide{320, 560, 400, 582};
  static constexpr std::array<double, 4> js{320, 520, 400, 542};
};

// Builds the file from one string per object. The place in the list is the object number: the
// first body is object 1, the catalog, and the tenth is object 10, the widget of "name". Inserting
// or removing a body shifts the later ones, and every "n 0 R" that points at them must change too.
inline cos::SharedBuffer fill_form_pdf() {
  // std::to_string writes a double with six decimals and no exponent, so 100 becomes 100.000000,
  // which PDF reads as a real number.
  const auto rect = [](const std::array<double, 4>& r) {
    return " /Rect [" + std::to_string(r[0]) + " " + std::to_string(r[1]) + " " + std::to_string(r[2]) + " " +
           std::to_string(r[3]) + "]";
  };
  using R = FillFormRects;
  // Shared by each widget of the form. /P names object 3, the only page, and /F 4 leaves the
  // hidden bit (2) clear, so a test can see that bit being set later.
  const std::string w = "/Type /Annot /Subtype /Widget /P 3 0 R /F 4";
  // The format action is what marks "when" as a date field, as its type is plain /Tx. In the raw
  // string the backslashes reach the PDF as written, where they escape the parentheses inside the
  // script's literal string.
  const std::string date = R"(/AA << /F << /S /JavaScript /JS (AFDate_FormatEx\("mm/dd/yyyy"\);) >> >>)";
  // The three empty dictionaries hold the numbers 7 to 9, so that the fields start at 10. The
  // page's /Annots lists widgets, while the form's /Fields lists root fields: the radio group 14
  // and "address" 19 appear only in /Fields, and their kids 15, 16 and 20 only in /Annots.
  const std::vector<std::string> bodies{
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [10 0 R 11 0 R 12 0 R 13 0 R 15 0 R 16 0 R 17 0 R "
      "18 0 R 20 0 R 21 0 R 22 0 R 23 0 R 24 0 R] >>",
      "<< /Fields [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 17 0 R 18 0 R 19 0 R 21 0 R 22 0 R 23 0 R 24 0 R] /DA (/Helv 0 "
      "Tf 0 g) /DR << /Font << /Helv 5 0 R >> >> >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      "<< /Type /XObject /Subtype /Form /BBox [0 0 14 14] /Length 0 >>\nstream\n\nendstream",
      "<< >>",
      "<< >>",
      "<< >>",
      "<< " + w + " /FT /Tx /T (name)" + rect(R::name) + " >>",
      "<< " + w + " /FT /Tx /T (ro) /Ff 1 /V (fixed)" + rect(R::ro) + " >>",
      "<< " + w + " /FT /Tx /T (when) " + date + rect(R::when) + " >>",
      "<< " + w + " /FT /Btn /T (agree) /AS /Off /AP << /N << /Yes 6 0 R /Off 6 0 R >> >>" + rect(R::agree) + " >>",
      "<< /FT /Btn /Ff 49152 /T (color) /Kids [15 0 R 16 0 R] >>",
      "<< " + w + " /Parent 14 0 R /AS /Off /AP << /N << /red 6 0 R /Off 6 0 R >> >>" + rect(R::red) + " >>",
      "<< " + w + " /Parent 14 0 R /AS /Off /AP << /N << /blue 6 0 R /Off 6 0 R >> >>" + rect(R::blue) + " >>",
      "<< " + w + " /FT /Ch /Ff 131072 /T (size) /Opt [(S) (M) (L)]" + rect(R::size) + " >>",
      "<< " + w + " /FT /Ch /Ff 2097152 /T (tags) /Opt [(a) (b) (c)]" + rect(R::tags) + " >>",
      "<< /T (address) /Kids [20 0 R] >>",
      "<< " + w + " /FT /Tx /Parent 19 0 R /T (city)" + rect(R::city) + " >>",
      "<< " + w + " /FT /Tx /T (addressee)" + rect(R::addressee) + " >>",
      "<< " + w + " /FT /Btn /Ff 65536 /T (reset) /A << /S /ResetForm /Fields [(address)] >>" + rect(R::reset) + " >>",
      "<< " + w + " /FT /Btn /Ff 65536 /T (hide) /A << /S /Hide /T (addressee) >>" + rect(R::hide) + " >>",
      "<< " + w + " /FT /Btn /Ff 65536 /T (js) /A << /S /URI /URI (javascript:alert\\(1\\)) >>" + rect(R::js) + " >>",
  };
  // The root is object 1, so the catalog has to stay the first body.
  return engine::testing::pdf_of(bodies, "/Root 1 0 R");
}

// A three-page form: on page 1 "Text Box 1", a radio group and three check
// boxes, nothing on page 2, on page 3 a radio group and "Text Box 2".
inline cos::SharedBuffer three_page_form() {
  // Without a /P entry, unlike in the one-page form, because these widgets lie on two pages and
  // each adds its own.
  const std::string w = "/Type /Annot /Subtype /Widget /F 4";
  // Both states draw the same empty object 9, so a check box is told on from off by the state's
  // name and not by its look.
  const std::string on = " /AS /Off /AP << /N << /On 9 0 R /Off 9 0 R >> >>";
  // Takes the lower left corner and adds 14 each way: box(130, 560) gives [130 560 144 574].
  const auto box = [](int x0, int y0) {
    return " /Rect [" + std::to_string(x0) + " " + std::to_string(y0) + " " + std::to_string(x0 + 14) + " " +
           std::to_string(y0 + 14) + "]";
  };
  // The page and the parent are object numbers, not page indexes: 3 is the first page and 5 the
  // third. The parent's /Kids must list the widget as well. The y of 600 is fixed, so buttons of
  // one page need different x0 values.
  const auto radio = [&](int page, int parent, int x0, std::string_view state) {
    return "<< " + w + " /P " + std::to_string(page) + " 0 R /Parent " + std::to_string(parent) + " 0 R /AS /Off " +
           "/AP << /N << /" + std::string(state) + " 9 0 R /Off 9 0 R >> >>" + box(x0, 600) + " >>";
  };
  // Position is the object number here too, and the empty eighth body keeps the shared appearance
  // at 9. Both groups name their states Choice1 and Choice2, so only the parent, 11 or 17, tells
  // them apart.
  return engine::testing::pdf_of(
      {
          "<< /Type /Catalog /Pages 2 0 R /AcroForm 6 0 R >>",
          "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [10 0 R 12 0 R 13 0 R 14 0 R 15 0 R 16 0 R] >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [18 0 R 19 0 R 20 0 R] >>",
          "<< /Fields [10 0 R 11 0 R 14 0 R 15 0 R 16 0 R 17 0 R 20 0 R] /DA (/Helv 0 Tf 0 g) "
          "/DR << /Font << /Helv 7 0 R >> >> >>",
          "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
          "<< >>",
          "<< /Type /XObject /Subtype /Form /BBox [0 0 14 14] /Length 0 >>\nstream\n\nendstream",
          "<< " + w + " /P 3 0 R /FT /Tx /T (Text Box 1) /Rect [100 700 300 722] >>",
          "<< /FT /Btn /Ff 49152 /T (Group1) /Kids [12 0 R 13 0 R] >>",
          radio(3, 11, 100, "Choice1"),
          radio(3, 11, 130, "Choice2"),
          "<< " + w + " /P 3 0 R /FT /Btn /T (Check Box 1)" + on + box(100, 560) + " >>",
          "<< " + w + " /P 3 0 R /FT /Btn /T (Check Box 2)" + on + box(130, 560) + " >>",
          "<< " + w + " /P 3 0 R /FT /Btn /T (Check Box 3)" + on + box(160, 560) + " >>",
          "<< /FT /Btn /Ff 49152 /T (Group2) /Kids [18 0 R 19 0 R] >>",
          radio(5, 17, 100, "Choice1"),
          radio(5, 17, 130, "Choice2"),
          "<< " + w + " /P 5 0 R /FT /Tx /T (Text Box 2) /Rect [100 500 300 522] >>",
      },
      "/Root 1 0 R");
}

}  // namespace tavrel::desktop::testing
