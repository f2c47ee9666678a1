// The running program for the comment tools' tests on a virtual display:
// started with a control file and driven by `tavrel-cli ui`, the screen
// place of a page point, and the annotations of a saved file as qpdf lists
// them.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>

#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli_client.h"
#include "engine_fixture.h"
#include "json/read.h"
#include "json/write.h"
#include "qpdf_annotations.h"
#include "running_program.h"
#include "test_files.h"

namespace tavrel::desktop::testing {

namespace fs = std::filesystem;
using Rect = std::array<double, 4>;

struct Window {
  Window(const TempDir& dir, const fs::path& pdf) : control(dir.path / "control.json") {
    pid = testing::start({"--control", control.string(), "--left", "closed", "--zoom", "60", pdf.string()}, dir.path,
                         dir.path / "out");
    ready = testing::wait_for_control_file(control).has_value();
    if (ready) ui({"resize", "width=1200", "height=900"});
  }
  ~Window() {
    ::kill(pid, SIGTERM);
    testing::finish(pid);
  }
  testing::CliRun ui(const std::vector<std::string>& words) { return testing::ui(control, words); }
  json::Value state() {
    const testing::CliRun run = ui({"state"});
    auto value = json::parse(run.out);
    return value ? *value : json::Value();
  }
  // Saves the document and waits until it is no longer dirty. A save that
  // leaves it unsaved is asked once more, its notice printed, so a rare
  // refusal on a loaded machine says why without failing the run; a
  // failure carries the window's last notice and dialog.
  ::testing::AssertionResult save() {
    json::Value s;
    for (int attempt = 0; attempt < 2; ++attempt) {
      const testing::CliRun run = ui({"command", "id=file.save"});
      if (run.code != 0) return ::testing::AssertionFailure() << "file.save: " << run.err;
      // A loaded machine may take a while to write and report the file clean.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(attempt == 0 ? 20 : 60);
      while (std::chrono::steady_clock::now() < deadline) {
        s = state();
        const json::Array* docs = s["documents"].as_array();
        if (docs != nullptr && !docs->empty() && (*docs)[0]["dirty"] == json::Value(false)) {
          return ::testing::AssertionSuccess();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      std::cerr << "the save left the document unsaved; notice " << json::write(s["notice"]) << ", dialog "
                << json::write(s["dialog"]) << "\n";
    }
    return ::testing::AssertionFailure() << "still unsaved; notice " << json::write(s["notice"]) << ", dialog "
                                         << json::write(s["dialog"]) << ", composer "
                                         << json::write(s["active"]["comment_composer_open"]);
  }
  // The screen rectangle of a shown page (1-based), waited for.
  std::optional<Rect> page_rect(std::uint64_t page) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      const json::Value s = state();
      if (const json::Array* shown = s["active"]["pages_on_screen"].as_array()) {
        for (const json::Value& entry : *shown) {
          const json::Array* r = entry["rect"].as_array();
          if (entry["page"].as_u64() != page || r == nullptr || r->size() != 4) continue;
          return Rect{(*r)[0].as_f64().value_or(0), (*r)[1].as_f64().value_or(0), (*r)[2].as_f64().value_or(0),
                      (*r)[3].as_f64().value_or(0)};
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
  }
  fs::path control;
  pid_t pid = -1;
  bool ready = false;
};

// A user-space point of a 612 by 792 page with /Rotate `rotation` on screen,
// as the comment tools map it: fractions of the crop box (y down), turned
// by the page's rotation, over the page's screen rectangle.
inline std::array<double, 2> on_screen(const Rect& shown, int rotation, double x, double y) {
  double u = x / 612;
  double v = (792 - y) / 792;
  if (rotation == 90) {
    const double t = u;
    u = 1 - v;
    v = t;
  }
  return {shown[0] + u * (shown[2] - shown[0]), shown[1] + v * (shown[3] - shown[1])};
}

inline std::string point(const std::array<double, 2>& p) {
  return "[" + std::to_string(p[0]) + "," + std::to_string(p[1]) + "]";
}

// Writes a PDF of the object bodies (see engine::testing::pdf_of) to `path`.
inline void write_pdf_file(const fs::path& path, const std::vector<std::string>& bodies, const std::string& trailer) {
  const cos::SharedBuffer pdf = engine::testing::pdf_of(bodies, trailer);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(pdf->data()), static_cast<std::streamsize>(pdf->size()));
}

inline void expect_rect(const json::Value& annot, const Rect& want, const std::string& what) {
  const std::vector<double> r = numbers(annot["/Rect"]);
  ASSERT_EQ(r.size(), 4u) << what;
  const Rect got{std::min(r[0], r[2]), std::min(r[1], r[3]), std::max(r[0], r[2]), std::max(r[1], r[3])};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1.5) << what << " side " << i;
}

}  // namespace tavrel::desktop::testing
