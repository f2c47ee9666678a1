// Small pages for the office tests: paragraphs by their rectangle and size,
// grids of them, and a readable listing of the reading order.
#pragma once

#include <fmt/format.h>

#include <string>
#include <vector>

#include "office/items.h"

namespace tavrel::office::testing {

// A paragraph of one line: its top at `top`, as tall as its size.
inline Block block(std::string text, double x0, double top, double x1, double size = 10, bool bold = false) {
  Block b;
  b.text = std::move(text);
  b.x0 = x0;
  b.x1 = x1;
  b.y1 = top;
  b.y0 = top - size;
  b.size = size;
  b.bold = bold;
  return b;
}

// `rows` lines of one paragraph per left edge, 20 points apart from 700 down,
// each 60 wide, named "r{row}c{column}".
inline std::vector<Block> grid(std::size_t rows, const std::vector<double>& lefts, double top = 700) {
  std::vector<Block> out;
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < lefts.size(); ++c) {
      out.push_back(block(fmt::format("r{}c{}", r, c), lefts[c], top - 20.0 * static_cast<double>(r), lefts[c] + 60));
    }
  }
  return out;
}

inline Image image(double x0, double y0, double x1, double y1, std::string ext = "png") {
  Image i;
  i.data = {1, 2, 3};
  i.ext = std::move(ext);
  i.x0 = x0;
  i.y0 = y0;
  i.x1 = x1;
  i.y1 = y1;
  return i;
}

// "p text", "h1 text", "h2 text", "image", "break", and a table as
// "table 3: a|b*2 / c|d|" (a cell with its span when it spans).
inline std::vector<std::string> listing(const std::vector<Item>& items) {
  std::vector<std::string> out;
  for (const Item& item : items) {
    if (const auto* t = std::get_if<Item::Text>(&item.value)) {
      out.push_back((t->level == 0 ? "p " : fmt::format("h{} ", t->level)) + t->block->text);
    } else if (const auto* table = std::get_if<Item::Table>(&item.value)) {
      std::string s = fmt::format("table {}:", table->table.columns.size());
      for (std::size_t r = 0; r < table->table.rows.size(); ++r) {
        s += r == 0 ? " " : " / ";
        for (std::size_t c = 0; c < table->table.rows[r].size(); ++c) {
          const Cell& cell = table->table.rows[r][c];
          s += (c == 0 ? "" : "|") + cell.text + (cell.span > 1 ? fmt::format("*{}", cell.span) : "");
        }
      }
      out.push_back(s);
    } else if (std::holds_alternative<Item::Image>(item.value)) {
      out.push_back("image");
    } else {
      out.push_back("break");
    }
  }
  return out;
}

}  // namespace tavrel::office::testing
