// The words of a saved file as pdftotext -bbox places them, for the window
// tests that read an edited page back.
#pragma once

#include <array>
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

}  // namespace tavrel::desktop::testing
