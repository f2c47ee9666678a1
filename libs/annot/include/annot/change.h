// Changing an existing comment: its text (a text box refitted to it), a text
// box's new box with a callout's leader re-attached, the rebuilt normal
// appearance and the modification date that every change stamps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "annot/error.h"
#include "annot/kinds.h"
#include "annot/model.h"
#include "cos/document.h"

namespace tavrel::annot {

// Sets /M to the meta's date (a byte string); nothing without a date.
void touch(cos::Dict& dict, const Meta& meta);

// Draws the comment's normal appearance anew and stores it as /AP /N (the
// other /AP entries kept, /D and /R dropped, /AS removed); a Fill & Sign
// picture keeps the /Matrix of its old appearance. NotRestylable when the
// kind or its entries cannot be drawn. The old streams stay in the file.
AnnotResult<> set_appearance(cos::Document& doc, cos::ObjRef annot_ref);

// The streams that set_appearance added for a run over many comments, found
// by their dictionary and bytes as written: comments drawn alike (the
// replies of a long thread, say) then share one stream rather than adding
// one each. For a run whose comments leave the page together (flattening),
// as a later change of one would otherwise show on the others.
class SharedAppearances {
 public:
  // The reference of an equal stream added earlier in this run, else the
  // stream added as a new object.
  cos::ObjRef add(cos::Document& doc, cos::Stream stream);

  // The stream drawn earlier in this run for an icon whose drawn entries
  // are `key` (appearance::build_key), and keeping one so drawn.
  std::optional<cos::ObjRef> drawn(const std::string& key) const;
  void note_drawn(std::string key, cos::ObjRef made) { drawn_.emplace(std::move(key), made); }

 private:
  std::unordered_map<std::string, cos::ObjRef> made_;
  std::unordered_map<std::string, cos::ObjRef> drawn_;
};

// As above, an appearance equal to one already in `shared` taken from there.
AnnotResult<> set_appearance(cos::Document& doc, cos::ObjRef annot_ref, SharedAppearances& shared);
// The appearance set_appearance would give a comment that is about to leave
// its page (flattened): the stream added or shared and its reference given,
// the comment not stored again, so that a hundred thousand of them are not
// held twice for nothing.
AnnotResult<cos::ObjRef> leaving_appearance(cos::Document& doc, cos::ObjRef annot_ref, SharedAppearances& shared);

// Gives a text box, rectangle or oval the box (two opposite corners): a
// callout's leader line is re-attached to the nearest edge and /Rect grown
// around it; "invalid rectangle (too small)" for a box under 1 by 1 or with
// a coordinate not finite or beyond 10,000,000.
AnnotResult<> apply_text_box(cos::Document& doc, cos::ObjRef annot_ref, const Rect& box, const Meta& meta);

// Replaces a comment's text (also of a locked comment). A text box gets new
// rich text and is refitted to its text, keeping its left and top edges;
// other kinds lose /RC and keep their appearance.
AnnotResult<> set_contents(cos::Document& doc, std::uint64_t page, std::uint64_t index, std::string_view text,
                           const Meta& meta);

// Colour (a text box's /DA colour, else /C), opacity (/CA, removed at 1),
// line width (/BS /W, /Border removed) and line endings (one for a callout,
// two for a line or connected lines), each only when given; a line's /Rect
// grows to hold its endings. Refused: a locked comment, one that cannot be
// drawn ("… can't be restyled yet"), "invalid style" and "this comment has
// no line endings to change".
AnnotResult<> set_style(cos::Document& doc, std::uint64_t page, std::uint64_t index, std::optional<Rgb> color,
                        std::optional<double> opacity, std::optional<double> width,
                        std::optional<std::vector<LineEnding>> endings, const Meta& meta);
// The interior colour of a rectangle, oval or polygon; none removes it.
AnnotResult<> set_fill(cos::Document& doc, std::uint64_t page, std::uint64_t index, std::optional<Rgb> fill,
                       const Meta& meta);
// Author (/T), subject (/Subj) and a sticky note's icon (/Name), each only
// when given; only a new icon redraws the appearance.
AnnotResult<> set_info(cos::Document& doc, std::uint64_t page, std::uint64_t index,
                       std::optional<std::string_view> author, std::optional<std::string_view> subject,
                       std::optional<NoteIcon> icon, const Meta& meta);

// A strike-out over the quads (intent StrikeOutTextEdit) and, at the end of
// the last quad, a caret holding the replacement text, tied to it by /IRT
// and /RT /Group. The caret gets its own identifier (`caret_meta`), so that
// threads and data exchange, which go by /NM, keep the two apart. Gives the
// strike-out's position; "select the text to replace first" without quads.
// When the caret fails the strike-out stays: the caller works on a copy.
AnnotResult<std::size_t> add_text_replacement(cos::Document& doc, std::uint64_t page, std::span<const Quad> quads,
                                              std::string_view text, std::string_view author, const Style& strike,
                                              const Style& caret, const Meta& meta, const Meta& caret_meta);

// /W of a direct /BS as max(W, 0), else 1.
double border_width_of(const cos::Dict& dict);
// The endings a line or connected lines ([None, None] without /LE) or a
// callout (one) has; none for other kinds or endings that aren't names.
std::optional<std::vector<LineEnding>> line_endings_of(const cos::Dict& dict);
// Grows a line's or connected lines' /Rect (never shrinks it) so that
// endings other than None fit: 3w + 6 + w/2 + 1 around the points.
void ensure_ending_room(cos::Dict& dict);

}  // namespace tavrel::annot
