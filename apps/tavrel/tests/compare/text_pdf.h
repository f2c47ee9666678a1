// A document whose pages each show one line of 12-point Helvetica, for
// comparing versions of a text.
#pragma once

#include <string>
#include <vector>

#include "engine_fixture.h"

namespace tavrel::desktop::testing {

// One 400 by 200 page per line (an empty line: a page without text).
inline cos::SharedBuffer text_pdf(const std::vector<std::string>& lines) {
  std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R >>", "",
                                  "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (const std::string& line : lines) {
    const std::size_t page = bodies.size() + 1;
    kids += std::to_string(page) + " 0 R ";
    const std::string content = line.empty() ? "" : "BT /F1 12 Tf 40 100 Td (" + line + ") Tj ET";
    bodies.push_back(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 200] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
        std::to_string(page + 1) + " 0 R >>");
    bodies.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  bodies[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(lines.size()) + " >>";
  return engine::testing::pdf_of(bodies, "/Root 1 0 R");
}

}  // namespace tavrel::desktop::testing
