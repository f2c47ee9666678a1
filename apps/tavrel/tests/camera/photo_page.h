// A photographed sheet for the camera tests: a 300 by 400 point page showing
// one 150 by 200 grey picture, dark all over but for a pale upright sheet.
#pragma once

#include <array>
#include <string>

#include "engine_fixture.h"
#include "ui/types.h"

namespace tavrel::desktop::testing {

// The sheet's corners on the page in displayed-page points (top-left,
// top-right, bottom-right, bottom-left): 180 wide, 260 high.
inline constexpr std::array<ui::Vec2, 4> kSheet{ui::Vec2{60, 80}, {240, 80}, {240, 340}, {60, 340}};

inline cos::SharedBuffer photo_pdf() {
  constexpr int kWide = 150;
  constexpr int kHigh = 200;
  std::string pixels(kWide * kHigh, static_cast<char>(30));
  // Two points a pixel.
  for (int y = static_cast<int>(kSheet[0].y / 2); y < static_cast<int>(kSheet[2].y / 2); ++y) {
    for (int x = static_cast<int>(kSheet[0].x / 2); x < static_cast<int>(kSheet[1].x / 2); ++x) {
      pixels[static_cast<std::size_t>(y * kWide + x)] = static_cast<char>(235);
    }
  }
  const std::string content = "q 300 0 0 400 0 0 cm /Im1 Do Q\n";
  return engine::testing::pdf_of(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 4 0 R /Resources << /XObject << /Im1 5 0 R "
       ">> >> >>",
       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
       "<< /Type /XObject /Subtype /Image /Width 150 /Height 200 /ColorSpace /DeviceGray /BitsPerComponent 8 "
       "/Length " +
           std::to_string(pixels.size()) + " >>\nstream\n" + pixels + "\nendstream"},
      "/Root 1 0 R");
}

}  // namespace tavrel::desktop::testing
