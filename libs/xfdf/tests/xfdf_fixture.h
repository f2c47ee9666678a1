// Documents the data-exchange tests build object by object: a small form
// (person.first, person.last, an unticked check box agree) and helpers to
// read what the writers made.
#pragma once

#include <string>
#include <string_view>

#include "cos/document.h"
#include "forms_fixture.h"
#include "xml/xml.h"

namespace tavrel::xfdf::testing {

using forms::testing::Doc;

// One page with the widgets 10 to 19 on it; `fields` are the form's /Fields.
inline Doc one_page(std::string_view fields, std::string_view more_annots = "") {
  Doc d;
  d.pages({"/Annots [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R 16 0 R 17 0 R 18 0 R 19 0 R " +
           std::string(more_annots) + "]"});
  d.form("/Fields [" + std::string(fields) + "] /DA (/Helv 0 Tf 0 g)");
  return d;
}

// person.first = Ann, person.last = Lee (kids of person), agree: a check
// box with the on-state Yes, unticked.
inline Doc person_form() {
  Doc d = one_page("20 0 R 12 0 R");
  d.obj(20, "<< /T (person) /Kids [10 0 R 11 0 R] >>")
      .obj(10, "<< /Subtype /Widget /Parent 20 0 R /T (first) /FT /Tx /V (Ann) /Rect [0 0 100 20] >>")
      .obj(11, "<< /Subtype /Widget /Parent 20 0 R /T (last) /FT /Tx /V (Lee) /Rect [0 30 100 50] >>")
      .obj(12,
           "<< /Subtype /Widget /T (agree) /FT /Btn /Rect [0 60 12 72] /AP << /N << /Yes 30 0 R /Off 31 0 R >> >> "
           ">>")
      .obj(30, "<< >>")
      .obj(31, "<< >>");
  return d;
}

inline cos::SharedBuffer buffer(std::string_view bytes) {
  return cos::SharedBuffer(std::make_shared<const cos::Buffer>(bytes.begin(), bytes.end()));
}

}  // namespace tavrel::xfdf::testing
