/*
 * Turns the page's columns and look into three settings entries and back. Columns are stored by
 * name rather than by number, and while no widths are kept the "widths" entry holds no list.
 * Reading takes an order or a width list whole or not at all, and clamps widths and zoom to their
 * limits.
 */
#include "combine/page/columns.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "quarn_ui/docking/json_form.h"

namespace tavrel::desktop::combine_ui {
namespace {

constexpr const auto& kColumnIds = kSortKeyNames;
// Indexed by column number, not by place on screen, just as the saved widths are.
constexpr std::array<float, 5> kColumnMinWidths = {120, 110, 60, 80, 100};
constexpr float kColumnMaxWidth = 4000;

// A number in single precision (beyond its range: infinite).
std::optional<float> single_of(const json::Value* v) {
  if (v == nullptr || !v->is_number()) return std::nullopt;
  auto f = quarn_ui::json_form::read_f32(*v);
  return f ? std::optional(*f) : std::nullopt;
}

}  // namespace

void write_layout(const CombineColumns& columns, const CombineLook& look, json::Object& doc) {
  json::Array order;
  for (const std::uint8_t column : columns.order) order.push_back(kColumnIds[column % kColumnIds.size()]);
  json::Value widths;
  if (columns.widths) widths = json::Array(columns.widths->begin(), columns.widths->end());
  doc.insert("combine_columns", json::Object{{"order", std::move(order)}, {"widths", std::move(widths)}});
  doc.insert("combine_view", look.view == 1 ? "list" : "grid");
  doc.insert("combine_zoom", look.zoom);
}

void read_layout(CombineColumns& columns, CombineLook& look, const json::Object& doc) {
  const json::Value* read_columns = doc.find("combine_columns");
  columns = CombineColumns{};
  if (const json::Array* order = read_columns != nullptr ? (*read_columns)["order"].as_array() : nullptr;
      order != nullptr && order->size() == kColumnIds.size()) {
    // Five known names without a repeat can only be a full permutation, so each column is drawn
    // exactly once. An unknown or repeated name ends the loop and leaves the default order.
    std::array<std::uint8_t, 5> read{};
    std::array<bool, 5> seen{};
    bool ok = true;
    for (std::size_t i = 0; i < read.size() && ok; ++i) {
      const std::string* id = (*order)[i].as_string();
      const auto at = id != nullptr ? std::find(kColumnIds.begin(), kColumnIds.end(), *id) : kColumnIds.end();
      ok = at != kColumnIds.end() && !seen[at - kColumnIds.begin()];
      if (ok) {
        seen[at - kColumnIds.begin()] = true;
        read[i] = static_cast<std::uint8_t>(at - kColumnIds.begin());
      }
    }
    if (ok) columns.order = read;
  }
  if (const json::Array* widths = read_columns != nullptr ? (*read_columns)["widths"].as_array() : nullptr;
      widths != nullptr && widths->size() == kColumnIds.size()) {
    std::array<float, 5> read{};
    bool ok = true;
    for (std::size_t i = 0; i < read.size() && ok; ++i) {
      const auto w = single_of(&(*widths)[i]);
      // Clamping would let a NaN through, so one entry that isn't finite drops the whole list. A
      // first width of 5 is raised to 120, one of 9000 cut to 4000.
      ok = w && std::isfinite(*w);
      if (ok) read[i] = std::clamp(*w, kColumnMinWidths[i], kColumnMaxWidth);
    }
    if (ok) columns.widths = read;
  }

  const json::Value* view = doc.find("combine_view");
  if (const std::string* word = view != nullptr ? view->as_string() : nullptr) {
    if (*word == "grid") look.view = 0;
    if (*word == "list") look.view = 1;
  }
  // The limits are the ends of the page's zoom steps: a saved 5 reads as 2.0.
  if (const auto zoom = single_of(doc.find("combine_zoom")); zoom && std::isfinite(*zoom)) {
    look.zoom = std::clamp(*zoom, 0.6f, 2.0f);
  }
}

}  // namespace tavrel::desktop::combine_ui
