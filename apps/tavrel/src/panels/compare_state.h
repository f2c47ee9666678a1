// The app's document comparison as the inspector's Compare page reads it:
// which document it was made for, its differences and the one selected.
// The comparison feature fills it in, with the two services that act on it
// (marking the differences as comments and making the report); until then
// it is a record the tests fill.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cos/bytes.h"
#include "engine/session.h"

namespace tavrel::desktop::compare_ui {

struct Difference {
  enum class Kind : std::uint8_t { Inserted, Deleted, Replaced };
  Kind kind = Kind::Inserted;
  std::string old_text;
  std::string new_text;
  std::size_t page = 0;
  // Displayed-page points (x0, y0, x1, y1): its own rectangle, and the
  // rectangles of its lines when it has several.
  std::optional<std::array<float, 4>> rect;
  std::vector<std::array<float, 4>> rects;
};

struct CompareState {
  engine::DocId doc;
  std::optional<std::size_t> selected;
  std::vector<Difference> differences;
  // Adds the differences to the document as comments: how many were added,
  // or the error text.
  std::function<std::expected<std::size_t, std::string>(engine::Session&)> mark;
  // The comparison report as a PDF, or the error text.
  std::function<std::expected<cos::SharedBuffer, std::string>(const engine::Session&)> report;
};

}  // namespace tavrel::desktop::compare_ui
