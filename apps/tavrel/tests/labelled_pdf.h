// A document of eight pages labelled i to iv, then 1 to 4, for the page
// field's tests.
#pragma once

#include <string>
#include <vector>

#include "engine_fixture.h"

namespace tavrel::desktop::testing {

inline cos::SharedBuffer labelled_pdf() {
  std::vector<std::string> bodies{
      "<< /Type /Catalog /Pages 2 0 R /PageLabels << /Nums [0 << /S /r >> 4 << /S /D >>] >> >>"};
  std::string kids;
  for (int i = 0; i < 8; ++i) kids += std::to_string(3 + i) + " 0 R ";
  bodies.push_back("<< /Type /Pages /Kids [" + kids + "] /Count 8 >>");
  for (int i = 0; i < 8; ++i) bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
  return engine::testing::pdf_of(bodies, "/Root 1 0 R");
}

}  // namespace tavrel::desktop::testing
