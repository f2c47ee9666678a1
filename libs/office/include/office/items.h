// The reading order of a document for the office writers: each page's
// paragraphs and pictures as one flat list of paragraphs, headings of two
// levels, tables rebuilt from paragraphs that line up in columns, pictures
// and page breaks. Coordinates are page points with y growing upwards, so
// y1 is a rectangle's top edge; every text is UTF-8 and every length counts
// its bytes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace tavrel::office {

// Red, green and blue, each nominally 0 to 1.
using Rgb = std::array<double, 3>;

// One paragraph (never blank).
struct Block {
  std::string text;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double size = 0;  // points
  Rgb color{};
  bool bold = false;
  bool italic = false;
};

// One placed picture: the bytes of an image file, "jpg" for a JPEG file and
// "png" for anything else.
struct Image {
  std::vector<std::uint8_t> data;
  std::string ext;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct Page {
  std::vector<Block> blocks;  // in the caller's reading order
  std::vector<Image> images;  // in drawing order
  double width = 0, height = 0;
};

// An empty cell is the default one.
struct Cell {
  std::string text;
  double size = 11;
  Rgb color{};
  bool bold = false;
  bool italic = false;
  std::uint32_t span = 1;  // columns covered, at least 1
};

struct Table {
  std::vector<double> columns;  // ascending x positions, 2 to 63 of them
  std::vector<std::vector<Cell>> rows;
  // x0 the first column; x1 the paragraphs' largest right edge plus 4; y0
  // and y1 their lowest bottom and highest top.
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

// One entry of the reading order. Text and picture entries point into the
// pages, which must outlive the list; a table owns its cells.
struct Item {
  struct Text {
    const Block* block = nullptr;
    std::uint8_t level = 0;  // 0 a paragraph, 1 or 2 a heading
  };
  struct Table {
    office::Table table;
  };
  struct Image {
    const office::Image* image = nullptr;
  };
  struct PageBreak {};
  std::variant<Text, Table, Image, PageBreak> value;
};

std::vector<Item> items(std::span<const Page> pages);

// The tables found on one page and, per paragraph, whether a table took it.
struct PageTables {
  std::vector<Table> tables;
  std::vector<bool> consumed;
};
PageTables tables(const Page& page);

}  // namespace tavrel::office
