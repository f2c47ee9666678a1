// The inline editor of one existing paragraph of a page, as the tools panel
// reads and restyles it. A click on a paragraph with the Edit text tool opens
// it (page_edit/text/paragraphs.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "edit/added.h"
#include "edit/text/lines.h"

namespace tavrel::desktop {

// What a paragraph looks like in the editor.
struct ParagraphLook {
  edit::added::Family family = edit::added::Family::Helvetica;
  bool bold = false;
  bool italic = false;
  // 0 left, 1 centre, 2 right, 3 justify.
  std::uint8_t align = 0;
  double size = 12;
  edit::Rgb color{0, 0, 0};
  bool underline = false;
  // Baseline distance over size.
  double line_spacing = 1.2;
  // Points.
  double char_spacing = 0;
  // Percent.
  double scale = 100;
  friend bool operator==(const ParagraphLook&, const ParagraphLook&) = default;
};

struct LineEditor {
  // The text shown now, and as last applied to the document.
  std::string text;
  std::string applied_text;
  // The paragraph: its page and its index among the page's text blocks.
  std::size_t page = 0;
  std::size_t block = 0;
  // The values shown now, and those last applied to the document.
  ParagraphLook look;
  ParagraphLook baseline;
  // The editor's box on the page, and whether the paragraph has several lines.
  edit::text::Rect rect;
  bool multi_line = false;
  // The widest the field may grow on screen, and its font size there, in
  // points.
  float width = 0;
  float font_points = 12;
  // The field takes the keyboard on its next frame.
  bool want_focus = false;

  // The shown values become the applied ones, and the field takes the
  // keyboard again.
  void applied() {
    baseline = look;
    applied_text = text;
    want_focus = true;
  }
};

}  // namespace tavrel::desktop
