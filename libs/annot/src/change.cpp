/*
 * Edits comments (annotations) already in a PDF document: text, style, fill, author, icon and box,
 * and adds the strike-out and caret pair that replaces text. An edit works on a dictionary taken
 * from the document, checks its input, changes entries, stores the dictionary and, where the look
 * depends on the change, calls set_appearance, which reads the stored dictionary back; storing
 * therefore comes before drawing. Drawing goes through add_normal, which either reuses a stream by
 * way of SharedAppearances or adds one under a new number. Most edits return their error before
 * the first store, so a refused value leaves the document as it was.
 */
#include "annot/change.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "annot/add.h"
#include "annot/appearance.h"
#include "annot/dict.h"
#include "annot/read.h"
#include "cos/shared_objects.h"
#include "cos/writer.h"
#include "fonts/written.h"
#include "model/page.h"
#include "platform/text.h"
#include "stored.h"

namespace tavrel::annot {
namespace {

// The bound is exclusive: 9,999,999 passes and 10,000,000 does not. NaN and the infinities fail
// the first test.
bool valid(double v) { return std::isfinite(v) && std::fabs(v) < 10'000'000; }

bool valid_color(const Rgb& c) {
  return std::all_of(c.begin(), c.end(), [](double v) { return valid(v); });
}

// Adds the appearance stream under a new number. An appearance written
// alike to the one this thread added last (the same icon, colour and size,
// comment after comment) is that very object, held once in memory.
cos::ObjRef add_appearance(cos::Document& doc, cos::Object stream) {
  // Held per thread, so no lock is needed; it outlives the document that the object was first
  // added to.
  thread_local cos::SharedObject last;
  // The kept object still gets a number of its own in this document; only the memory is shared.
  if (last && cos::written_alike(*last, stream)) return {cos::add_shared(doc, last), 0};
  // Only a small one is kept past its document.
  constexpr std::size_t kKept = 65536;
  const cos::Stream* s = stream.as_stream();
  // Worked out before the move below, because s points into stream.
  const bool keep = s && s->data.size() <= kKept;
  const cos::ObjRef made{doc.add(std::move(stream)), 0};
  // A stream over the limit clears the slot, so the previous one is let go too.
  last = keep ? doc.get(made) : nullptr;
  return made;
}

}  // namespace

// Without a date in meta the comment keeps the /M it had.
void touch(cos::Dict& dict, const Meta& meta) {
  if (meta.date) dict.set("M", cos::Object::string(*meta.date));
}

namespace {

// The comment's normal appearance drawn anew and added to the document; the
// comment itself is left as it is.
AnnotResult<cos::ObjRef> add_normal(cos::Document& doc, const cos::Dict& dict, const cos::Dict& ap,
                                    SharedAppearances* shared) {
  // An icon drawn alike earlier in the run is that stream: drawing and
  // writing it again for each of 100,000 notes was most of flattening them.
  const cos::Object* image = dict.get("LVPictureImage");
  const bool picture = image && image->as_bool() == true;
  // A picture gets no key: its stream also takes a matrix from the old appearance, and build_key
  // sees only the comment's dictionary.
  std::optional<std::string> key = shared && !picture ? appearance::build_key(dict) : std::nullopt;
  if (key)
    if (const auto earlier = shared->drawn(*key)) return *earlier;
  // Built before anything is added, so a kind that can't be drawn leaves the document unchanged.
  std::optional<cos::Stream> stream = appearance::build(dict);
  if (!stream) {
    const auto subtype = dict.name("Subtype");
    return std::unexpected(AnnotError::not_restylable(subtype ? platform::utf8_lossy(*subtype) : std::string()));
  }
  // A Fill & Sign picture keeps the turn that orienting it stored.
  if (picture) {
    // ap must still hold the old /N here. If that is no stream or has no /Matrix, the new stream
    // stays as build made it.
    if (const cos::Object* normal = ap.get("N")) {
      const cos::SharedObject old = doc.resolve(*normal);
      const cos::Stream* old_stream = old ? old->as_stream() : nullptr;
      if (const cos::Object* matrix = old_stream ? old_stream->dict.get("Matrix") : nullptr)
        stream->dict.set("Matrix", *matrix);
    }
  }
  // Within a run whose comments leave the page together, one stream serves
  // every comment drawn alike; otherwise each gets a number of its own (an
  // alike one still held once in memory).
  if (!shared) return add_appearance(doc, cos::Object(std::move(*stream)));
  // This second check compares the finished stream, so comments with different keys, or with none,
  // still share one when the result is identical.
  const cos::ObjRef made = shared->add(doc, std::move(*stream));
  if (key) shared->note_drawn(std::move(*key), made);
  return made;
}

// Returns a copy that the caller may edit. A missing /AP, or one that is no dictionary, gives an
// empty dictionary.
cos::Dict appearance_entries(const cos::Document& doc, const cos::Dict& dict) {
  if (const cos::Object* old = dict.get("AP")) {
    const cos::SharedObject resolved = doc.resolve(*old);
    if (const cos::Dict* entries = resolved ? resolved->dict_of() : nullptr) return *entries;
  }
  return cos::Dict{};
}

// Common body of both set_appearance overloads; a null shared means that the comment gets an
// object number of its own.
AnnotResult<> set_appearance_with(cos::Document& doc, cos::ObjRef annot_ref, SharedAppearances* shared) {
  auto dict = dict_at(doc, annot_ref);
  if (!dict) return std::unexpected(dict.error());
  cos::Dict ap = appearance_entries(doc, *dict);
  // Runs before /N is replaced below, since a picture's matrix is read from the old one.
  const auto made = add_normal(doc, *dict, ap, shared);
  if (!made) return std::unexpected(made.error());
  // The rollover and down appearances would go on showing the old look, so only the normal one is
  // kept.
  remove_all(ap, "D");
  remove_all(ap, "R");
  ap.set("N", *made);
  dict->set("AP", cos::Object(std::move(ap)));
  // /AS picks one of several named states; /N is now a single stream, with no states to pick from.
  remove_all(*dict, "AS");
  return store(doc, annot_ref, std::move(*dict));
}

}  // namespace

// Returns the number of an equal stream added before, or adds this one. The map keeps object
// numbers, which mean something only in the document they came from, so one SharedAppearances
// belongs to one document.
cos::ObjRef SharedAppearances::add(cos::Document& doc, cos::Stream stream) {
  cos::Buffer written;
  cos::writer::write_dict(stream.dict, written);
  // The dictionary's length comes first so that the border between dictionary and data is part of
  // the key: "ab" with data "c" gives "2 abc", while "a" with data "bc" gives "1 abc".
  std::string key = fmt::format("{} ", written.size());
  key.append(written.begin(), written.end());
  key.append(stream.data.view());
  if (const auto it = made_.find(key); it != made_.end()) return it->second;
  const cos::ObjRef made{doc.add(cos::Object(std::move(stream))), 0};
  made_.emplace(std::move(key), made);
  return made;
}

// Looks up by the key of the comment's dictionary, before any drawing; add looks up by the bytes
// of the finished stream.
std::optional<cos::ObjRef> SharedAppearances::drawn(const std::string& key) const {
  if (const auto it = drawn_.find(key); it != drawn_.end()) return it->second;
  return std::nullopt;
}

AnnotResult<> set_appearance(cos::Document& doc, cos::ObjRef annot_ref) {
  return set_appearance_with(doc, annot_ref, nullptr);
}

AnnotResult<> set_appearance(cos::Document& doc, cos::ObjRef annot_ref, SharedAppearances& shared) {
  return set_appearance_with(doc, annot_ref, &shared);
}

// Gives the appearance without storing anything in the comment, for a comment that is about to
// leave the page. Its /AP, /AS and date stay as they are.
AnnotResult<cos::ObjRef> leaving_appearance(cos::Document& doc, cos::ObjRef annot_ref, SharedAppearances& shared) {
  const cos::SharedObject object = doc.get(annot_ref);
  const cos::Dict* dict = object ? object->dict_of() : nullptr;
  if (!dict) return std::unexpected(AnnotError::message("invalid annotation dictionary"));
  return add_normal(doc, *dict, appearance_entries(doc, *dict), &shared);
}

// Gives a comment a new box, whose corners may come in any order, and redraws it. For a callout
// the box is that of the text alone, and /Rect is worked out around box and line together.
AnnotResult<> apply_text_box(cos::Document& doc, cos::ObjRef annot_ref, const Rect& box, const Meta& meta) {
  const double x0 = std::min(box[0], box[2]), y0 = std::min(box[1], box[3]);
  const double x1 = std::max(box[0], box[2]), y1 = std::max(box[1], box[3]);
  // Each side must be at least 1 long. The comparisons are negated so that a NaN would fail them
  // as well.
  if (!std::all_of(box.begin(), box.end(), [](double v) { return valid(v); }) || !(x1 - x0 >= 1) || !(y1 - y0 >= 1))
    return std::unexpected(AnnotError::message("invalid rectangle (too small)"));
  auto dict = dict_at(doc, annot_ref);
  if (!dict) return std::unexpected(dict.error());

  Rect rect{x0, y0, x1, y1};
  const std::vector<double> cl = direct_numbers(*dict, "CL");
  // Six numbers are a line of three points: tip, knee and the end at the box. Tip and knee stay
  // where they are; only the end follows the box.
  if (cl.size() == 6) {
    const Point tip{cl[0], cl[1]}, knee{cl[2], cl[3]};
    // The line ends at the middle of the side facing the knee, left and right going before top and
    // bottom. With a box from (100, 100) to (200, 150), a knee at (50, 120) gives the end (100,
    // 125) and a knee at (150, 200) gives (150, 150).
    Point end{(x0 + x1) / 2, knee[1] > y1 ? y1 : y0};
    if (x0 > knee[0]) {
      end = {x0, (y0 + y1) / 2};
    } else if (knee[0] > x1) {
      end = {x1, (y0 + y1) / 2};
    }
    // Half the line width and the reach of its ending. The defaults are those of width 1: 1 / 2 =
    // 0.5 and 3 * 1 + 6 = 9.
    double h = 0.5, e = 9;
    if (const auto w = border_style_width(*dict)) {
      h = std::max(*w, 0.0) / 2;
      e = 3 * std::max(*w, 0.0) + 6;
    }
    // For width 1 the room is 0.5 + 9 + 1 = 10.5; a tip at x = 20 left of the box then puts the
    // left edge of /Rect at 9.5.
    const double room = h + e + 1;
    rect = {std::min(x0, std::min(tip[0], knee[0]) - room), std::min(y0, std::min(tip[1], knee[1]) - room),
            std::max(x1, std::max(tip[0], knee[0]) + room), std::max(y1, std::max(tip[1], knee[1]) + room)};
    dict->set("Rect", num_array(rect));
    dict->set("CL", num_array(std::array{tip[0], tip[1], knee[0], knee[1], end[0], end[1]}));
    // /RD holds the insets from the grown /Rect to the text box; without them the two could not be
    // told apart later.
    dict->set("RD", num_array(appearance::callout_insets(rect, {x0, y0, x1, y1})));
  } else {
    dict->set("Rect", num_array(rect));
    // Here /Rect is the box itself, so old insets would shrink it.
    remove_all(*dict, "RD");
  }
  touch(*dict, meta);
  // set_appearance reads the comment from the document, so the new entries have to be there first.
  if (auto stored = store(doc, annot_ref, std::move(*dict)); !stored) return stored;
  return set_appearance(doc, annot_ref);
}

// Replaces a comment's text. A FreeText comment shows its text on the page, so its box is fitted
// and redrawn as well; other kinds are only stored.
AnnotResult<> set_contents(cos::Document& doc, std::uint64_t page, std::uint64_t index, std::string_view text,
                           const Meta& meta) {
  auto refs = annot_ref(doc, page, index);
  if (!refs) return std::unexpected(refs.error());
  const cos::ObjRef ref = refs->second;
  auto dict = dict_at(doc, ref);
  if (!dict) return std::unexpected(dict.error());
  const cos::Object* subtype = dict->get("Subtype");
  const bool free_text = subtype && subtype->is_name("FreeText");

  dict->set("Contents", cos::PdfString::text(text));
  if (free_text) {
    // Must follow the change of /Contents, as the dictionary is all that it is given.
    rich_text(*dict);
  } else {
    // A rich text left in place would still carry the old words.
    remove_all(*dict, "RC");
  }
  touch(*dict, meta);
  // A copy for measuring, since dict itself is moved into the document on each path below.
  const cos::Dict fitted = *dict;
  if (!free_text) return store(doc, ref, std::move(*dict));

  // The box keeps its left and top edges as its text stands (a turned box
  // other ones of its rectangle) and takes the height of the text wrapped
  // to its width (a box without width takes the text's widest line); it
  // grows no further than the page's edge.
  const double size = appearance::parse_da(fitted).font_size;
  const auto w = border_style_width(fitted);
  // Border and padding on both sides: width 1 gives 2 * (1 + 2) = 6, the same as a box that states
  // no width.
  const double margin = w ? 2 * (std::max(*w, 0.0) + 2) : 6;
  const auto rect = appearance::nums(fitted, "Rect");
  if (!rect || rect->size() != 4 ||
      !std::all_of(rect->begin(), rect->end(), [](double v) { return std::isfinite(v); })) {
    // Without a usable rectangle there is nothing to fit to; the text is still saved and drawn.
    if (auto stored = store(doc, ref, std::move(*dict)); !stored) return stored;
    return set_appearance(doc, ref);
  }
  double x0 = std::min((*rect)[0], (*rect)[2]), y0 = std::min((*rect)[1], (*rect)[3]);
  double x1 = std::max((*rect)[0], (*rect)[2]), y1 = std::max((*rect)[1], (*rect)[3]);
  if (fitted.contains("CL")) {
    // The text wraps to the inner box, not to /Rect, which also spans the line. If no inner box
    // can be told, the fitting is left out.
    const auto box = appearance::callout_box(fitted, {x0, y0, x1, y1});
    if (!box) {
      if (auto stored = store(doc, ref, std::move(*dict)); !stored) return stored;
      return set_appearance(doc, ref);
    }
    x0 = (*box)[0];
    y0 = (*box)[1];
    x1 = (*box)[2];
    y1 = (*box)[3];
  }
  const int turn = fitted.contains("CL") ? 0 : appearance::text_box_turn(fitted);
  // In a box turned by a quarter the lines run along the y axis, so its width is the vertical side
  // and its height the horizontal one.
  const bool across = turn == 90 || turn == 270;
  double width = across ? y1 - y0 : x1 - x0;
  if (!std::isfinite(width) || width < 1) {
    double widest = 0;
    std::string_view rest = text;
    // Measures line by line. The last piece has no line feed after it and ends the loop; a "\r" is
    // dropped only before a "\n", so "ab\r\ncd" gives "ab" and "cd".
    while (true) {
      const std::size_t lf = rest.find('\n');
      std::string_view piece = rest.substr(0, lf);
      if (lf != std::string_view::npos && !piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
      widest = std::max(widest, fonts::helvetica_width(piece, size));
      if (lf == std::string_view::npos) break;
      rest.remove_prefix(lf + 1);
    }
    // Held between 40 and 300; a widest line of 100 with margin 6 gives 110.
    width = std::min(300.0, std::max(40.0, widest + margin + 4));
  }
  // Empty text counts as one line, so the box never falls to bare margins.
  const std::size_t lines = std::max<std::size_t>(fonts::wrap(text, size, std::max(width - margin, 1.0)).size(), 1);
  // Three lines at size 12 with margin 6 take 1.2 * 12 * 3 + 6 + 2 = 51.2.
  const double height = 1.2 * size * static_cast<double>(lines) + margin + 2;
  // The text grows down as it stands: towards the page's bottom, right,
  // top or left edge.
  Rect box{x0, y1 - height, x0 + width, y1};
  double room = 0;
  const std::optional<model::Page> shown = model::page_at(doc, page);
  const content::Rect edge = shown ? shown->crop(doc) : content::Rect{x0, y0, x1, y1};
  // Each turn keeps two edges and grows away from them; room is the distance from the kept edge to
  // the page's edge in the direction of growth.
  switch (turn) {
    case 90:
      box = {x0, y0, x0 + height, y0 + width};
      room = edge.x1 - x0;
      break;
    case 180:
      box = {x1 - width, y0, x1, y0 + height};
      room = edge.y1 - y0;
      break;
    case 270:
      box = {x1 - height, y1 - width, x1, y1};
      room = x1 - edge.x0;
      break;
    default: room = y1 - edge.y0; break;
  }
  const double had = across ? x1 - x0 : y1 - y0;
  // Text is refused only when the box would both pass the page's edge and be taller than it was,
  // so a box already over the edge can still be edited. With room 60 and a former height of 80, 70
  // is accepted and 90 refused. The 0.01 absorbs rounding.
  if (shown && height > room + 0.01 && height > had + 0.01)
    return std::unexpected(AnnotError::message("the text does not fit on the page"));
  // apply_text_box reads the comment anew, so the new text must be stored before it or would be
  // missing from the result.
  if (auto stored = store(doc, ref, std::move(*dict)); !stored) return stored;
  return apply_text_box(doc, ref, box, meta);
}

// The width used for drawing: 1 when none is stated, and 0 for a negative one.
double border_width_of(const cos::Dict& dict) {
  const auto w = border_style_width(dict);
  return w ? std::max(*w, 0.0) : 1;
}

// The endings in the form that set_style takes: two for a Line or PolyLine, one for a callout. A
// missing /LE means None; no value means that the kind has no endings or that /LE is malformed.
std::optional<std::vector<LineEnding>> line_endings_of(const cos::Dict& dict) {
  const cos::Object* le = dict.get("LE");
  if (is_kind(dict, "Line") || is_kind(dict, "PolyLine")) {
    if (!le) return std::vector<LineEnding>{LineEnding::None, LineEnding::None};
    const cos::Array* pair = le->as_array();
    if (!pair || pair->size() != 2) return std::nullopt;
    std::vector<LineEnding> out;
    for (const cos::Object& item : *pair) {
      const auto name = item.as_name();
      const auto ending = name ? LineEnding::parse(*name) : std::nullopt;
      if (!ending) return std::nullopt;
      out.push_back(*ending);
    }
    return out;
  }
  if (is_kind(dict, "FreeText") && dict.contains("CL")) {
    if (!le) return std::vector<LineEnding>{LineEnding::None};
    const auto name = le->as_name();
    const auto ending = name ? LineEnding::parse(*name) : std::nullopt;
    if (!ending) return std::nullopt;
    return std::vector<LineEnding>{*ending};
  }
  return std::nullopt;
}

// Grows /Rect so that arrowheads and the like aren't cut off at its edge. It never shrinks the
// rectangle, and does nothing when every ending is None.
void ensure_ending_room(cos::Dict& dict) {
  const bool line = is_kind(dict, "Line");
  if (!line && !is_kind(dict, "PolyLine")) return;
  const auto endings = line_endings_of(dict);
  if (!endings || std::all_of(endings->begin(), endings->end(), [](LineEnding e) { return e == LineEnding::None; }))
    return;
  const auto points = pair_points(dict, line ? "L" : "Vertices");
  const auto box = points ? bounds(*points) : std::nullopt;
  if (!box) return;
  const double w = border_width_of(dict);
  // Reach of an ending, half the line and 1 to spare: width 1 gives 9 + 0.5 + 1 = 10.5 on every
  // side of the points.
  const double g = 3 * w + 6 + w / 2 + 1;
  const std::vector<double> old = direct_numbers(dict, "Rect");
  // The comparison below reads four numbers from old.
  if (old.size() < 4) return;
  const std::array<double, 4> grown{std::min(old[0], (*box)[0] - g), std::min(old[1], (*box)[1] - g),
                                    std::max(old[2], (*box)[2] + g), std::max(old[3], (*box)[3] + g)};
  if (!std::equal(grown.begin(), grown.end(), old.begin())) dict.set("Rect", num_array(grown));
}

// Changes only what is given; an empty option leaves that entry alone. All checks come before the
// first change.
AnnotResult<> set_style(cos::Document& doc, std::uint64_t page, std::uint64_t index, std::optional<Rgb> color,
                        std::optional<double> opacity, std::optional<double> width,
                        std::optional<std::vector<LineEnding>> endings, const Meta& meta) {
  auto found = unlocked(doc, page, index);
  if (!found) return std::unexpected(found.error());
  auto& [ref, dict] = *found;
  // A trial drawing whose result is dropped: a kind that can't be redrawn is refused before its
  // entries change.
  if (!appearance::build(dict)) return std::unexpected(AnnotError::not_restylable(subtype_text(dict)));
  if ((color && !valid_color(*color)) || (opacity && !std::isfinite(*opacity)) || (width && !std::isfinite(*width)))
    return std::unexpected(AnnotError::message("invalid style"));
  const bool free_text = is_kind(dict, "FreeText");
  if (endings) {
    // The number of endings the comment has; the caller must give exactly that many.
    std::size_t takes = 0;
    if (free_text && dict.contains("CL")) takes = 1;
    if (is_kind(dict, "Line") || is_kind(dict, "PolyLine")) takes = 2;
    if (takes == 0 || endings->size() != takes)
      return std::unexpected(AnnotError::message("this comment has no line endings to change"));
  }

  if (color) {
    const Rgb c{std::clamp((*color)[0], 0.0, 1.0), std::clamp((*color)[1], 0.0, 1.0),
                std::clamp((*color)[2], 0.0, 1.0)};
    // The colour of a FreeText comment's text sits in its /DA string, which is written anew with
    // the old font size; other kinds use /C.
    if (free_text) {
      const double size = appearance::parse_da(dict).font_size;
      dict.set("DA", cos::Object::string(fmt::format("{} {} {} rg /Helv {} Tf", n(c[0]), n(c[1]), n(c[2]), n(size))));
      rich_text(dict);
    } else {
      dict.set("C", rgb(c));
    }
  }
  if (opacity) {
    const double o = std::clamp(*opacity, 0.0, 1.0);
    // Full opacity is the default in PDF, so 1 is stored as no entry.
    if (o < 1) {
      dict.set("CA", cos::Object::real(o));
    } else {
      remove_all(dict, "CA");
    }
  }
  if (width) {
    cos::Dict bs;
    // The old style is copied first so that its other entries, such as a dash pattern, outlast the
    // new width.
    if (const cos::Object* old = dict.get("BS"); old && old->dict_of()) bs = *old->dict_of();
    bs.set("W", cos::Object::real(std::max(*width, 0.0)));
    dict.set("BS", cos::Object(std::move(bs)));
    // /Border is the older way to state a width and would contradict /BS.
    remove_all(dict, "Border");
  }
  if (endings) {
    if (endings->size() == 1) {
      dict.set("LE", cos::Object::name((*endings)[0].name()));
    } else {
      dict.set("LE", ending_pair((*endings)[0], (*endings)[1]));
    }
  }
  // Comes after width and endings, since both decide how much room is needed.
  ensure_ending_room(dict);
  touch(dict, meta);
  if (auto stored = store(doc, ref, std::move(dict)); !stored) return stored;
  return set_appearance(doc, ref);
}

// Sets the inner colour, or with no fill given takes it away. Components outside 0 to 1 are
// accepted and clamped by rgb.
AnnotResult<> set_fill(cos::Document& doc, std::uint64_t page, std::uint64_t index, std::optional<Rgb> fill,
                       const Meta& meta) {
  auto found = unlocked(doc, page, index);
  if (!found) return std::unexpected(found.error());
  auto& [ref, dict] = *found;
  if (!is_kind(dict, "Polygon") && !is_kind(dict, "Square") && !is_kind(dict, "Circle"))
    return std::unexpected(AnnotError::message("only rectangles, ovals and polygons can be filled"));
  if (!appearance::build(dict)) return std::unexpected(AnnotError::not_restylable(subtype_text(dict)));
  if (fill && !std::all_of(fill->begin(), fill->end(), [](double v) { return valid(v); }))
    return std::unexpected(AnnotError::message("invalid fill colour"));
  if (fill) {
    dict.set("IC", rgb(*fill));
  } else {
    remove_all(dict, "IC");
  }
  touch(dict, meta);
  if (auto stored = store(doc, ref, std::move(dict)); !stored) return stored;
  return set_appearance(doc, ref);
}

// An option without a value leaves its entry alone, while an empty string given as author or
// subject is written.
AnnotResult<> set_info(cos::Document& doc, std::uint64_t page, std::uint64_t index,
                       std::optional<std::string_view> author, std::optional<std::string_view> subject,
                       std::optional<NoteIcon> icon, const Meta& meta) {
  auto found = unlocked(doc, page, index);
  if (!found) return std::unexpected(found.error());
  auto& [ref, dict] = *found;
  if (icon && !is_kind(dict, "Text")) return std::unexpected(AnnotError::message("only sticky notes have an icon"));
  if (author) dict.set("T", cos::PdfString::text(*author));
  if (subject) dict.set("Subj", cos::PdfString::text(*subject));
  if (icon) dict.set("Name", cos::Object::name(icon->name()));
  touch(dict, meta);
  if (auto stored = store(doc, ref, std::move(dict)); !stored) return stored;
  // Author and subject aren't part of the drawing, so only a new icon calls for a new appearance.
  if (!icon) return {};
  return set_appearance(doc, ref);
}

// Marks text for replacement with two linked comments: a strike-out over the quads and a caret
// carrying the new text. Returns the index of the strike-out on the page.
AnnotResult<std::size_t> add_text_replacement(cos::Document& doc, std::uint64_t page, std::span<const Quad> quads,
                                              std::string_view text, std::string_view author, const Style& strike,
                                              const Style& caret, const Meta& meta, const Meta& caret_meta) {
  if (quads.empty()) return std::unexpected(AnnotError::message("select the text to replace first"));
  const auto request = [&](Shape shape, const Style& look, std::string_view contents) {
    return NewAnnotation{page,       std::move(shape),      look.color,         look.fill, look.opacity,
                         look.width, std::string(contents), std::string(author)};
  };
  auto struck = add_annotation(
      doc, request(Shape{Shape::TextMarkup{MarkupKind::StrikeOut, {quads.begin(), quads.end()}}}, strike, ""), meta);
  if (!struck) return std::unexpected(struck.error());
  // add_annotation gives an index, while the link from the caret needs the object's reference.
  auto strike_ref = annot_ref(doc, page, *struck);
  if (!strike_ref) return std::unexpected(strike_ref.error());
  const cos::ObjRef strike_out = strike_ref->second;
  if (auto stored = doc.update_dict(strike_out.num, strike_out.gen,
                                    [](cos::Dict& d) { d.set("IT", cos::Object::name("StrikeOutTextEdit")); });
      !stored)
    return std::unexpected(AnnotError::cos(stored.error()));

  // The caret stands at the right end of the last quad, sized from its height.
  const Quad& last = quads.back();
  // Takes the extremes of all four corners, so their order in the quad doesn't matter.
  double xr = last[0], yb = last[1], yt = last[1];
  for (std::size_t i = 0; i < 4; ++i) {
    xr = std::max(xr, last[2 * i]);
    yb = std::min(yb, last[2 * i + 1]);
    yt = std::max(yt, last[2 * i + 1]);
  }
  // A quad 20 high gives size 12 and a box from 6 left to 6 right of xr and from 7.2 below to 4.8
  // above yb.
  const double size = std::clamp(0.6 * (yt - yb), 4.0, 24.0);
  const Rect box{xr - 0.5 * size, yb - 0.6 * size, xr + 0.5 * size, yb + 0.4 * size};
  auto added = add_annotation(doc, request(Shape{Shape::Caret{box}}, caret, text), caret_meta);
  if (!added) return std::unexpected(added.error());
  auto caret_ref = annot_ref(doc, page, *added);
  if (!caret_ref) return std::unexpected(caret_ref.error());
  if (auto stored = doc.update_dict(caret_ref->second.num, caret_ref->second.gen,
                                    [&](cos::Dict& d) {
                                      // /IRT names the strike-out as the parent, and /RT Group
                                      // makes viewers treat the two as one comment rather than as
                                      // a reply.
                                      d.set("IRT", cos::Object(strike_out));
                                      d.set("RT", cos::Object::name("Group"));
                                      d.set("Subj", cos::PdfString::text("Replace Text"));
                                    });
      !stored)
    return std::unexpected(AnnotError::cos(stored.error()));
  return *struck;
}

}  // namespace tavrel::annot
