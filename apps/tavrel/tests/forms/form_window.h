// The running program for the form window tests: a window driven through
// the control channel, the screen place of a page point, the boxes of
// field widgets as the window records them, and the fields of a saved file
// as qpdf lists them.
#pragma once

#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "canvas/controlled_window.h"
#include "engine_fixture.h"
#include "forms/saved_fields.h"
#include "json/read.h"
#include "json/write.h"
#include "peer_tools.h"

namespace tavrel::desktop::testing {

inline void write_bodies(const std::filesystem::path& path, const std::vector<std::string>& bodies,
                         const std::string& trailer = "/Root 1 0 R") {
  const cos::SharedBuffer pdf = engine::testing::pdf_of(bodies, trailer);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(pdf->data()), static_cast<std::streamsize>(pdf->size()));
}

inline std::string json_point(double x, double y) { return "[" + std::to_string(x) + "," + std::to_string(y) + "]"; }

// Where page 1 (612 by 792 points, upright) is on screen now, if shown.
inline std::optional<Box> page_now(ControlledWindow& w) {
  std::optional<Box> now;
  const json::Value view = w.view();
  if (const json::Array* shown = view["pages_on_screen"].as_array()) {
    for (const json::Value& entry : *shown) {
      const json::Array* r = entry["rect"].as_array();
      if (entry["page"].as_u64() != 1u || r == nullptr || r->size() != 4) continue;
      now = Box{(*r)[0].as_f64().value_or(0), (*r)[1].as_f64().value_or(0), (*r)[2].as_f64().value_or(0),
                (*r)[3].as_f64().value_or(0)};
    }
  }
  return now;
}

// The screen rectangle of page 1 once shown and no longer moving.
inline std::optional<Box> page_one(ControlledWindow& w) {
  std::optional<Box> last;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::optional<Box> now = page_now(w);
    if (now && last && *now == *last) return now;
    last = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return std::nullopt;
}

// A user-space point of page 1 on screen.
inline std::array<double, 2> on_page(const Box& page, double x, double y) {
  return {page[0] + x / 612 * (page[2] - page[0]), page[1] + (792 - y) / 792 * (page[3] - page[1])};
}

// The boxes the window records over the widgets of `field` on `page`, in
// the order recorded.
inline std::vector<Box> field_boxes(ControlledWindow& w, const std::string& field, const Box& page) {
  std::vector<Box> out;
  const json::Value widgets = w.widgets(field);
  const json::Array* list = widgets.as_array();
  if (list == nullptr) return out;
  for (const json::Value& node : *list) {
    const json::Array* r = node["rect"].as_array();
    if (node["label"] != json::Value(field) || node["role"] != json::Value("Button") || r == nullptr ||
        r->size() != 4) {
      continue;
    }
    const Box b{(*r)[0].as_f64().value_or(0), (*r)[1].as_f64().value_or(0), (*r)[2].as_f64().value_or(0),
                (*r)[3].as_f64().value_or(0)};
    if (b[0] >= page[0] - 1 && b[2] <= page[2] + 1 && b[1] >= page[1] - 1 && b[3] <= page[3] + 1) out.push_back(b);
  }
  return out;
}

// The boxes of `field` once there are `count` of them (20 seconds at most).
inline std::vector<Box> boxes_when(ControlledWindow& w, const std::string& field, const Box& page, std::size_t count) {
  std::vector<Box> boxes;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    // The page may have moved since it was read (panels change width as
    // fields come): the boxes are looked for on the page where it is now.
    boxes = field_boxes(w, field, page_now(w).value_or(page));
    if (boxes.size() == count) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return boxes;
}

// A value of the state report once `done` holds for it (60 seconds at most:
// a loaded machine may take a while to apply and save).
inline json::Value state_when(ControlledWindow& w, const std::function<bool(const json::Value&)>& done) {
  json::Value last;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    last = w.state();
    if (done(last)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return last;
}

inline bool saved(ControlledWindow& w) {
  w.call("ui.command", R"({"id":"file.save"})");
  const json::Value s = state_when(w, [](const json::Value& v) {
    const json::Array* docs = v["documents"].as_array();
    return docs != nullptr && !docs->empty() && (*docs)[0]["dirty"] == json::Value(false);
  });
  const json::Array* docs = s["documents"].as_array();
  return docs != nullptr && !docs->empty() && (*docs)[0]["dirty"] == json::Value(false);
}

inline void expect_box(const std::optional<Box>& got, const Box& want, const std::string& what) {
  ASSERT_TRUE(got) << what;
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR((*got)[i], want[i], 1.5) << what << " side " << i;
}

}  // namespace tavrel::desktop::testing
