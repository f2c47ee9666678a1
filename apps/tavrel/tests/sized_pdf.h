// A document of blank pages of given sizes, for the tests of page geometry.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine_fixture.h"

namespace tavrel::desktop::testing {

// A PDF whose pages have these sizes (width, height in points).
inline cos::SharedBuffer sized_pdf(const std::vector<std::pair<float, float>>& sizes) {
  std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R >>"};
  std::string kids;
  for (std::size_t i = 0; i < sizes.size(); ++i) kids += std::to_string(3 + i) + " 0 R ";
  bodies.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(sizes.size()) + " >>");
  for (const auto& [w, h] : sizes) {
    bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(w) + " " + std::to_string(h) +
                     "] >>");
  }
  return engine::testing::pdf_of(bodies, "/Root 1 0 R");
}

}  // namespace tavrel::desktop::testing
