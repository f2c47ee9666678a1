// What the rendering tests share: other programs run on a written file, the
// lines of their standard error that matter, and the ink of a raster.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace tavrel::annot::peers {

// An RGB raster from a binary PPM.
struct Raster {
  int width = 0, height = 0;
  std::string pixels;

  static std::optional<Raster> read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int max = 0;
    Raster r;
    if (!(in >> magic >> r.width >> r.height >> max) || magic != "P6" || max != 255) return std::nullopt;
    in.get();
    r.pixels.resize(static_cast<std::size_t>(r.width) * r.height * 3);
    if (!in.read(r.pixels.data(), static_cast<std::streamsize>(r.pixels.size()))) return std::nullopt;
    return r;
  }
  // Whether some pixel of the page-space rectangle (at 72 dpi on a 792-high
  // page) is not white.
  bool ink(const std::array<double, 4>& rect) const {
    for (int y = static_cast<int>(792 - rect[3]); y < static_cast<int>(792 - rect[1]); ++y) {
      for (int x = static_cast<int>(rect[0]); x < static_cast<int>(rect[2]); ++x) {
        const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
        if (at + 2 < pixels.size() && (pixels[at] != '\xFF' || pixels[at + 1] != '\xFF' || pixels[at + 2] != '\xFF'))
          return true;
      }
    }
    return false;
  }
};

inline platform::CapturedRun run(const std::vector<std::string>& argv) {
  platform::RunOptions options;
  options.capture_errors = true;
  options.time_limit = std::chrono::seconds(60);
  auto r = platform::run_captured(argv, options);
  EXPECT_TRUE(r) << argv[0];
  return r ? *r : platform::CapturedRun{};
}

// Standard error without the lines that say the same for every file.
inline std::string unusual(const std::string& err, std::string_view constant) {
  std::istringstream in(err);
  std::string out, line;
  while (std::getline(in, line)) {
    if (line != constant) out += line + "\n";
  }
  return out;
}

}  // namespace tavrel::annot::peers
