// The page the editing tests work on: a Letter page (612 by 792) holding two
// paragraphs of 12-point Helvetica, "First paragraph" with its baseline at
// (72, 700) and "Second paragraph" at (72, 500), and a grey picture 100 by
// 50 at (300, 200).
#pragma once

#include <string>
#include <vector>

#include "engine_fixture.h"

namespace tavrel::desktop::testing {

inline std::string paragraphs_content() {
  return "BT /F1 12 Tf 72 700 Td (First paragraph) Tj ET\n"
         "BT /F1 12 Tf 72 500 Td (Second paragraph) Tj ET\n"
         "q 100 0 0 50 300 200 cm /Im1 Do Q\n";
}

// The objects of the file; `rotate`: the page's /Rotate, `content`: what
// the page draws.
inline std::vector<std::string> paragraph_bodies(int rotate = 0, const std::string& content = paragraphs_content()) {
  return {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate " + std::to_string(rotate) +
          " /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> /XObject << /Im1 6 0 R >> >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
      "/Length 1 >>\nstream\nA\nendstream",
  };
}

inline cos::SharedBuffer paragraphs_pdf(int rotate = 0, const std::string& content = paragraphs_content()) {
  return engine::testing::pdf_of(paragraph_bodies(rotate, content), "/Root 1 0 R");
}

}  // namespace tavrel::desktop::testing
