// A request for a new comment: its kind and geometry (`Shape`), its look and
// its texts (`NewAnnotation`), and the identifier and date the document
// engine gives every new annotation (`Meta`). Plain values that copy deeply.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "annot/kinds.h"
#include "cos/ref.h"

namespace tavrel::annot {

// One kind of comment with its geometry, in page user space.
struct Shape {
  struct Note {
    NoteIcon icon = NoteIcon::Note;
    Point at{};  // the icon's top-left corner
    friend bool operator==(const Note&, const Note&) = default;
  };
  struct TextMarkup {
    MarkupKind kind = MarkupKind::Highlight;
    std::vector<Quad> quads;
    friend bool operator==(const TextMarkup&, const TextMarkup&) = default;
  };
  struct Rectangle {
    Rect rect{};
    friend bool operator==(const Rectangle&, const Rectangle&) = default;
  };
  struct Oval {
    Rect rect{};
    friend bool operator==(const Oval&, const Oval&) = default;
  };
  struct Line {
    LineEnding start = LineEnding::None;
    LineEnding end = LineEnding::None;
    Point from{};
    Point to{};
    friend bool operator==(const Line&, const Line&) = default;
  };
  struct Ink {
    std::vector<Stroke> strokes;
    friend bool operator==(const Ink&, const Ink&) = default;
  };
  struct TextBox {
    double font_size = 0;
    Rect rect{};
    // Degrees counter-clockwise (0, 90, 180, 270) the text is turned inside
    // the rectangle: a text box on a turned page is upright as shown.
    std::uint16_t rotate = 0;
    friend bool operator==(const TextBox&, const TextBox&) = default;
  };
  struct Typewriter {
    double font_size = 0;
    Rect rect{};
    friend bool operator==(const Typewriter&, const Typewriter&) = default;
  };
  struct Mark {
    SignMark kind = SignMark::Check;
    Rect rect{};
    friend bool operator==(const Mark&, const Mark&) = default;
  };
  struct Signature {
    std::vector<Stroke> strokes;
    friend bool operator==(const Signature&, const Signature&) = default;
  };
  struct Stamp {
    StampKind kind = StampKind::Approved;
    Rect rect{};
    std::optional<std::string> by_line;
    friend bool operator==(const Stamp&, const Stamp&) = default;
  };
  struct TypedSignature {
    Rect rect{};
    std::vector<Stroke> strokes;  // glyph outlines
    friend bool operator==(const TypedSignature&, const TypedSignature&) = default;
  };
  struct Picture {
    bool fill_sign = false;
    Rect rect{};
    cos::ObjRef image;             // an image XObject already in the document
    std::array<double, 2> size{};  // the picture's own width and height
    std::string name;
    friend bool operator==(const Picture&, const Picture&) = default;
  };
  struct Redact {
    double font_size = 0;
    Rgb text_color{};
    std::uint8_t align = 0;  // 0 left, 1 centre, 2 right
    RedactFont font = RedactFont::Helvetica;
    bool repeat = false;
    std::vector<Quad> quads;
    std::string overlay_text;
    friend bool operator==(const Redact&, const Redact&) = default;
  };
  struct Polygon {
    bool cloud = false;
    std::vector<Point> points;
    friend bool operator==(const Polygon&, const Polygon&) = default;
  };
  struct PolyLine {
    LineEnding start = LineEnding::None;
    LineEnding end = LineEnding::None;
    std::vector<Point> points;
    friend bool operator==(const PolyLine&, const PolyLine&) = default;
  };
  struct Callout {
    LineEnding ending = LineEnding::None;
    Rect box{};  // the text box
    Point knee{};
    Point tip{};
    double font_size = 0;
    // Degrees counter-clockwise (0, 90, 180, 270) the box's text is turned,
    // as a text box's: the box of a callout on a turned page stands upright
    // as shown, and its leader meets it as shown.
    std::uint16_t rotate = 0;
    friend bool operator==(const Callout&, const Callout&) = default;
  };
  struct Caret {
    Rect rect{};
    friend bool operator==(const Caret&, const Caret&) = default;
  };
  struct FileAttachment {
    AttachIcon icon = AttachIcon::PushPin;
    Point at{};        // the icon's top-left corner
    std::string name;  // file name
    std::string data;  // file contents
    friend bool operator==(const FileAttachment&, const FileAttachment&) = default;
  };

  // In this order: the index is the kind's number, which other code uses
  // (undo labels, default looks).
  using Variant =
      std::variant<Note, TextMarkup, Rectangle, Oval, Line, Ink, TextBox, Typewriter, Mark, Signature, Stamp,
                   TypedSignature, Picture, Redact, Polygon, PolyLine, Callout, Caret, FileAttachment>;

  Variant value;

  std::size_t kind() const { return value.index(); }
  friend bool operator==(const Shape&, const Shape&) = default;
};

// The look of a new comment.
struct Style {
  std::optional<Rgb> fill;  // none: no fill
  Rgb color{};
  double opacity = 1;
  double width = 1;  // points

  // The default look of a new comment of a shape kind (the index of
  // Shape::Variant); `detail` is the markup kind for text markup and the
  // stamp kind for stamps, ignored otherwise.
  static Style default_for(std::size_t kind, std::size_t detail);
  friend bool operator==(const Style&, const Style&) = default;
};

struct NewAnnotation {
  std::uint64_t page = 0;  // zero-based, in page_refs order
  Shape shape;
  // Stroke colour; the text colour of text boxes, typewriter text and
  // callouts.
  Rgb color{};
  // Interior or background colour; none means no fill.
  std::optional<Rgb> fill;
  double opacity = 1;
  double width = 1;  // points; below 0 counts as 0
  std::string contents;
  std::string author;  // empty: no /T
  friend bool operator==(const NewAnnotation&, const NewAnnotation&) = default;
};

// What the document engine gives every new annotation.
struct Meta {
  std::string nm;                   // written as /NM unless empty
  std::optional<std::string> date;  // a PDF date, written as /M and /CreationDate
  friend bool operator==(const Meta&, const Meta&) = default;
};

}  // namespace tavrel::annot
