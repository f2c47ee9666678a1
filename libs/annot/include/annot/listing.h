// Comments read back out of a document: every comment as a `Summary`
// record, from which the engine rebuilds its comment list after each
// change, and the editable properties of one comment (`Props`).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "annot/kinds.h"
#include "cos/document.h"

namespace tavrel::annot {

// One comment as listed.
struct Summary {
  std::string subtype;
  // /QuadPoints in groups of eight; a shorter rest is dropped.
  std::vector<std::array<float, 8>> quads;
  std::optional<std::string> author;
  std::optional<std::string> contents;
  // /M as stored.
  std::optional<std::string> modified;
  std::optional<std::string> name;
  // The /NM of the annotation /IRT refers to.
  std::optional<std::string> in_reply_to;
  std::optional<std::string> state;
  // /IT when it is a name.
  std::optional<std::string> intent;
  // /C with three numbers; a text box's /DA colour when it sets one.
  std::optional<std::array<float, 3>> color;
  std::uint64_t page = 0;
  // The position in the page's /Annots, counting every entry.
  std::uint64_t index = 0;
  // Normalised (x0 <= x1, y0 <= y1); zeros unless /Rect has four numbers.
  std::array<float, 4> rect{};
  bool locked = false;
  bool fill_sign = false;
  friend bool operator==(const Summary&, const Summary&) = default;
};

// Every comment of the document, by page and then from the top edge down
// (ties in /Annots order); empty when the page tree can't be found. An
// annotation that a page's /Annots names more than once is listed once
// there, where it is named first.
std::vector<Summary> summaries(const cos::Document& doc);

// Whether the annotation is a Fill & Sign mark: /LVFillSign true, a drawing
// with the subject "Signature", a Fill & Sign stamp or picture, or
// typewriter text.
bool is_fill_sign(const cos::Document& doc, const cos::Dict& dict);
// Whether some page holds a Fill & Sign mark that is neither hidden nor
// NoView; false without a page tree.
bool has_visible_fill_sign(const cos::Document& doc);

// The editable properties of one comment.
struct Props {
  std::optional<Rgb> color;
  // Drawings, lines, rectangles, ovals, polygons and connected lines only.
  std::optional<double> width;
  std::optional<Rgb> fill;
  std::string subtype;
  std::string author;
  std::string subject;
  std::optional<std::string> modified;
  std::optional<std::vector<LineEnding>> line_endings;
  double opacity = 1;
  // The appearance builder can draw it.
  bool restylable = false;
  bool locked = false;
  // A rectangle, oval or polygon.
  bool fillable = false;
  // Sticky notes only.
  std::optional<NoteIcon> icon;
  friend bool operator==(const Props&, const Props&) = default;
};

// The properties of entry `index` of page `page` (any kind, also links);
// none when it doesn't exist, isn't a dictionary or has no /Subtype name.
std::optional<Props> props(const cos::Document& doc, std::uint64_t page, std::uint64_t index);

}  // namespace tavrel::annot
