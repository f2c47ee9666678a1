// The words of a saved file as pdftotext -bbox places them, and its first
// page as pdftoppm draws it, for the window tests that read an edited page
// back.
#pragma once

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <string>

#include "peer_tools.h"

namespace tavrel::desktop::testing {

// Each word's box (x0, y0, x1, y1 in points, y from the top); a word seen
// again gets a "'" more on each showing.
inline std::map<std::string, std::array<double, 4>> word_boxes(const std::filesystem::path& pdf) {
  const std::string html = peer_output({"/usr/bin/pdftotext", "-bbox", pdf.string(), "-"});
  std::map<std::string, std::array<double, 4>> out;
  const std::regex word(
      R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]+)</word>)re");
  for (std::sregex_iterator it(html.begin(), html.end(), word), end; it != end; ++it) {
    std::string name = (*it)[5].str();
    while (out.contains(name)) name += "'";
    out[name] = {std::stod((*it)[1].str()), std::stod((*it)[2].str()), std::stod((*it)[3].str()),
                 std::stod((*it)[4].str())};
  }
  return out;
}

// The page as pdftoppm draws it in grey at 100 dpi: width, height, pixels.
struct Grey {
  int w = 0, h = 0;
  std::string px;
};
inline Grey render_grey(const std::filesystem::path& pdf) {
  const std::string pgm = peer_output({"/usr/bin/pdftoppm", "-r", "100", "-gray", pdf.string()});
  Grey g;
  std::size_t at = 0;
  int maxval = 0;
  if (std::sscanf(pgm.c_str(), "P5 %d %d %d%zn", &g.w, &g.h, &maxval, &at) != 3) return {};
  g.px = pgm.substr(at + 1);
  if (g.px.size() != static_cast<std::size_t>(g.w) * g.h) return {};
  return g;
}

// The pixels (of two drawings by render_grey) that differ outside a box of
// the page (points, y from the top) grown by `margin` points.
inline std::size_t differing_outside(const Grey& a, const Grey& b, const std::array<double, 4>& box, double margin) {
  const double k = 100.0 / 72;
  std::size_t differing = 0;
  for (int y = 0; y < a.h; ++y) {
    for (int x = 0; x < a.w; ++x) {
      const bool inside = x >= (box[0] - margin) * k && x <= (box[2] + margin) * k && y >= (box[1] - margin) * k &&
                          y <= (box[3] + margin) * k;
      const std::size_t i = static_cast<std::size_t>(y) * a.w + x;
      if (!inside && i < b.px.size() && a.px[i] != b.px[i]) ++differing;
    }
  }
  return differing;
}

}  // namespace tavrel::desktop::testing
