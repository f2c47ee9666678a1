// The peer programs that the desktop tests read their files back with
// (pdfinfo, pdfimages, qpdf, cmp, ImageMagick).
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.h"

namespace tavrel::desktop::testing {

// What the program printed, or "failed" when it did not run to a clean end
// within 20 seconds.
inline std::string peer_output(const std::vector<std::string>& argv) {
  platform::RunOptions options;
  options.time_limit = std::chrono::seconds(20);
  auto done = platform::run_captured(argv, options);
  if (!done || !done->exit || done->exit->code != 0) return "failed";
  return done->out;
}

// The text pdftotext reads on page `page` (from 1), without its trailing
// line breaks, spaces and form feed.
inline std::string pdftotext_page(const std::filesystem::path& pdf, int page) {
  const std::string k = std::to_string(page);
  std::string text = peer_output({"/usr/bin/pdftotext", "-f", k, "-l", k, pdf.string(), "-"});
  while (!text.empty() && (text.back() == '\n' || text.back() == '\f' || text.back() == ' ')) text.pop_back();
  return text;
}

// The size pdfinfo gives each page (of the first 100), in points.
inline std::vector<std::pair<double, double>> pdfinfo_page_sizes(const std::filesystem::path& pdf) {
  std::istringstream lines(peer_output({"/usr/bin/pdfinfo", "-f", "1", "-l", "100", pdf.string()}));
  std::vector<std::pair<double, double>> sizes;
  std::string line;
  while (std::getline(lines, line)) {
    double width = 0, height = 0;
    int page = 0;
    if (std::sscanf(line.c_str(), "Page %d size: %lf x %lf pts", &page, &width, &height) == 3)
      sizes.emplace_back(width, height);
  }
  return sizes;
}

// Writes a PNG of one colour made by ImageMagick: at `dpi` when given, else
// without a resolution of its own (no pHYs chunk). False when it failed.
inline bool write_png(const std::filesystem::path& path, int width, int height, std::optional<int> dpi = {}) {
  std::vector<std::string> argv{"/usr/bin/convert", "-size", std::to_string(width) + "x" + std::to_string(height),
                                "xc:#336699"};
  if (dpi) {
    argv.insert(argv.end(), {"-units", "PixelsPerInch", "-density", std::to_string(*dpi)});
  } else {
    argv.insert(argv.end(), {"-define", "png:exclude-chunks=pHYs,date,tIME"});
  }
  argv.push_back(path.string());
  return peer_output(argv) != "failed";
}

}  // namespace tavrel::desktop::testing
