// A document of Letter pages, one for each content stream given, whose
// resources name Helvetica as /F1.
#pragma once

#include <string>
#include <vector>

#include "engine_fixture.h"

namespace tavrel::engine::testing {

inline cos::SharedBuffer content_pages(const std::vector<std::string>& contents) {
  std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R >>", "",
                                  "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (const std::string& content : contents) {
    // The page is pushed before its content stream, so its own number is the size plus one and the
    // stream's is one higher: 4 and 5 for the first content, 6 and 7 for the next.
    const std::size_t page = bodies.size() + 1;
    kids += std::to_string(page) + " 0 R ";
    bodies.push_back(
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
        "/Contents " +
        std::to_string(page + 1) + " 0 R >>");
    bodies.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  // Fills the slot held for object 2 now that the kids are known. The font must stay object 3,
  // which the pages' resources name.
  bodies[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " >>";
  return pdf_of(bodies, "/Root 1 0 R");
}

}  // namespace tavrel::engine::testing
