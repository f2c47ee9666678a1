// comment_add: one comment of any of the nineteen types, given in displayed
// points, converted to user space, styled by its kind's default look and
// added as one undoable edit; "replace" strikes text out and puts the new
// text in a caret.

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "annot/dict.h"
#include "annot/model.h"
#include "annot/read.h"
#include "automation/automation.h"
#include "automation/comments.h"
#include "automation/paths.h"
#include "engine/comments.h"
#include "platform/files.h"
#include "platform/text.h"
#include "render/page_text.h"

namespace tavrel::automation {

using json::Array;
using json::Object;
using json::Value;

namespace {

using annot::LineEnding;
using annot::Shape;

// Shown in the error for an unknown ending. The matching itself is done by LineEnding::parse, so a
// name added there has to be added here by hand as well.
constexpr std::string_view kEndingNames =
    "None, Square, Circle, Diamond, OpenArrow, ClosedArrow, Butt, ROpenArrow, RClosedArrow, Slash";

ToolError invalid(std::string text) { return ToolError::invalid(std::move(text)); }

// The endings argument: none, or one or two line-ending names.
ToolResult<std::optional<std::vector<LineEnding>>> read_endings(const Args& args) {
  const Value* v = args.get("endings");
  // An absent argument is not an error: the empty optional tells comment_add that nothing was
  // given, so ending_pair or the callout branch uses its own default.
  if (v == nullptr) return std::optional<std::vector<LineEnding>>();
  const Array* items = v->as_array();
  if (items == nullptr) return std::unexpected(invalid("endings must be an array of line-ending names"));
  // Checks only that there are one or two names. Which count suits which type is settled later:
  // ending_pair insists on two, the callout branch on one.
  if (items->empty() || items->size() > 2)
    return std::unexpected(invalid("endings takes one name for a callout, or two for a line or polyline"));
  std::vector<LineEnding> out;
  for (const Value& item : *items) {
    const std::string* name = item.as_string();
    if (name == nullptr) return std::unexpected(invalid("endings must be line-ending names"));
    const auto ending = LineEnding::parse(*name);
    if (!ending)
      return std::unexpected(
          invalid(fmt::format("unknown line ending {} ({})", platform::quoted(*name), kEndingNames)));
    out.push_back(*ending);
  }
  return std::optional(std::move(out));
}

// An array of exactly two finite numbers.
std::optional<std::array<double, 2>> point_of(const Value& v) {
  const Array* xy = v.as_array();
  // Exactly two entries, so [x, y, z] is refused rather than cut short.
  if (xy == nullptr || xy->size() != 2) return std::nullopt;
  std::array<double, 2> out{};
  for (std::size_t i = 0; i < 2; ++i) {
    const auto n = (*xy)[i].as_f64();
    // Infinities and NaN stop here, before they can spread through the page conversion into the
    // stored coordinates.
    if (!n || !std::isfinite(*n)) return std::nullopt;
    out[i] = *n;
  }
  return out;
}

// The points of a polygon, cloud or polyline, in user space.
ToolResult<std::vector<annot::Point>> read_points(const Args& args, const inspect::PageInfo& page,
                                                  std::string_view type) {
  // Built before the checks because one message serves them all: no argument, something other than
  // an array, or a single malformed point. One bad point rejects the whole list, and an empty
  // array comes back as an empty list.
  const ToolError fault = invalid(fmt::format("{} needs `points`: an array of [x, y] points", type));
  const Value* v = args.get("points");
  const Array* items = v ? v->as_array() : nullptr;
  if (items == nullptr) return std::unexpected(fault);
  std::vector<annot::Point> out;
  for (const Value& item : *items) {
    const auto p = point_of(item);
    if (!p) return std::unexpected(fault);
    out.push_back(comments::to_user(page, (*p)[0], (*p)[1]));
  }
  return out;
}

// Each inner array becomes one stroke, in the order given, with its points converted to user space
// one by one. A bad point anywhere rejects the whole argument, so a partly read drawing is never
// returned.
ToolResult<std::vector<annot::Stroke>> read_strokes(const Args& args, const inspect::PageInfo& page) {
  const Value* v = args.get("strokes");
  // A missing argument gets its own message, apart from the one for a malformed value below.
  if (v == nullptr) return std::unexpected(invalid("ink needs `strokes`"));
  const ToolError fault = invalid("strokes must be an array of arrays of [x, y] points");
  const Array* strokes = v->as_array();
  if (strokes == nullptr) return std::unexpected(fault);
  std::vector<annot::Stroke> out;
  for (const Value& s : *strokes) {
    const Array* points = s.as_array();
    if (points == nullptr) return std::unexpected(fault);
    annot::Stroke stroke;
    for (const Value& item : *points) {
      const auto p = point_of(item);
      if (!p) return std::unexpected(fault);
      stroke.push_back(comments::to_user(page, (*p)[0], (*p)[1]));
    }
    out.push_back(std::move(stroke));
  }
  return out;
}

// The quads argument: arrays of eight numbers, each pair a displayed point.
ToolResult<std::vector<annot::Quad>> read_quads(const Args& args, const inspect::PageInfo& page,
                                                std::string_view type) {
  const Value* v = args.get("quads");
  // This function is reached only when `find` was not given, so the message offers both ways of
  // choosing the text.
  if (v == nullptr) return std::unexpected(invalid(fmt::format("{} needs `find` (text to mark) or `quads`", type)));
  const ToolError fault = invalid("quads must be arrays of 8 numbers");
  const Array* items = v->as_array();
  if (items == nullptr) return std::unexpected(fault);
  std::vector<annot::Quad> out;
  for (const Value& item : *items) {
    const Array* numbers = item.as_array();
    if (numbers == nullptr || numbers->size() != 8) return std::unexpected(fault);
    annot::Quad quad{};
    // Steps through the eight numbers in pairs: 0 and 1 are the first corner, 6 and 7 the fourth.
    // Each pair is converted by itself and written back to the same two places, so the corner
    // order stays as the caller gave it.
    for (std::size_t i = 0; i < 8; i += 2) {
      const auto x = (*numbers)[i].as_f64();
      const auto y = (*numbers)[i + 1].as_f64();
      if (!x || !y || !std::isfinite(*x) || !std::isfinite(*y)) return std::unexpected(fault);
      const auto user = comments::to_user(page, *x, *y);
      quad[i] = user[0];
      quad[i + 1] = user[1];
    }
    out.push_back(quad);
  }
  return out;
}

// A stamp kind by its normalised name (lower case, no spaces, hyphens or
// underscores) and whether it is dynamic.
std::optional<annot::StampKind> stamp_named(std::string_view normalised, bool dynamic) {
  for (const annot::StampKind kind : annot::StampKind::all()) {
    std::string text = platform::ascii_lowercase(kind.text());
    std::erase(text, ' ');
    // The text alone does not settle the match; the dynamic flag has to agree too. A dynamic stamp
    // asked for without dynamic set to true therefore matches only if a plain kind has the same
    // text, and otherwise ends as an unknown stamp.
    if (text == normalised && kind.dynamic() == dynamic) return kind;
  }
  return std::nullopt;
}

// Compares without regard to ASCII case and casts the position in kNames to the enum value, so the
// names must stay in the order of the enumerators.
std::optional<annot::AttachIcon> attach_icon_named(std::string_view name) {
  for (std::size_t i = 0; i < std::size(annot::AttachIcon::kNames); ++i) {
    if (platform::ascii_equal_ignoring_case(name, annot::AttachIcon::kNames[i]))
      return annot::AttachIcon(static_cast<annot::AttachIcon::Value>(i));
  }
  return std::nullopt;
}

}  // namespace

// Works in three stages: the type picks a branch that builds the shape, the style arguments are
// laid over the default look of that shape, and one edit is applied and its result described.
// Arguments are read as the stages reach them, so the first bad one decides the error, and the
// document is not edited before apply is called.
ToolResult<Value> Automation::comment_add(const Args& args) {
  auto page_index = page(args);
  if (!page_index) return std::unexpected(page_index.error());
  auto d = doc(args);
  if (!d) return std::unexpected(d.error());
  // The id is kept besides the pointer because the document is looked up afresh after the edit, in
  // records().
  const engine::DocId id = (*d)->id;
  // Every conversion below needs the page record, so an index past the records ends the call here.
  // Messages and results count pages from one: index 4 is reported as page 5.
  if (*page_index >= (*d)->info.pages.size())
    return std::unexpected(ToolError::failed(fmt::format("page {} has no page record", *page_index + 1)));
  // A copy, so the conversions do not hold on to the document's own page list.
  const inspect::PageInfo pg = (*d)->info.pages[*page_index];
  const std::size_t page_number = *page_index + 1;

  auto type_arg = args.str("type");
  if (!type_arg) return std::unexpected(type_arg.error());
  const std::string type(*type_arg);
  auto endings = read_endings(args);
  if (!endings) return std::unexpected(endings.error());
  // Endings given for a type that has none are refused instead of being silently dropped. The test
  // comes before the branches, so those for other types need not look at endings.
  if (*endings && type != "line" && type != "arrow" && type != "callout" && type != "polyline")
    return std::unexpected(invalid("endings apply to a line, arrow, polyline or callout"));

  // The text to mark: every line of the first match of find (every match
  // with all), else the quads.
  const auto marked_text = [&]() -> ToolResult<std::vector<annot::Quad>> {
    auto query = args.opt_str("find");
    if (!query) return std::unexpected(query.error());
    // `find` wins over `quads`: when both are given, the quads are not even read.
    if (!*query) return read_quads(args, pg, type);
    auto texts = page_texts(id, {*page_index});
    if (!texts) return std::unexpected(texts.error());
    // Only one page was asked for, so the front entry is the text of that page.
    const render::PageText& text = *texts->front();
    std::vector<render::GlyphRange> found = text.find_opts(**query, false, false);
    if (found.empty())
      return std::unexpected(
          invalid(fmt::format("{} was not found on page {}", platform::quoted(**query), page_number)));
    auto all = args.opt_bool("all");
    if (!all) return std::unexpected(all.error());
    // At least one match exists after the check above, so the resize can only shorten the list:
    // three matches without `all` leave the first.
    if (!all->value_or(false)) found.resize(1);
    std::vector<annot::Quad> quads;
    for (const render::GlyphRange& range : found) {
      // A match that runs over a line end gives one rectangle for each line it touches. The quads
      // of all chosen matches go into one list, hence into one comment, and their number is what
      // the result reports as `lines`.
      for (const render::Rect& r : text.line_rects(range.start, range.end)) {
        const auto corners = pg.view_rect_to_quad(r.x0, r.y0, r.x1, r.y1);
        annot::Quad quad{};
        // Flattens four corner points into eight numbers, keeping the order view_rect_to_quad
        // gives them: corner 2 lands in quad[4] and quad[5].
        for (std::size_t i = 0; i < 4; ++i) {
          quad[2 * i] = corners[i].first;
          quad[2 * i + 1] = corners[i].second;
        }
        quads.push_back(quad);
      }
    }
    return quads;
  };
  // The fallback is a parameter because it depends on the type: 12 for a text box, 10 for a
  // callout.
  const auto font_size = [&](double fallback) -> ToolResult<double> {
    auto size = args.opt_num("font_size");
    if (!size) return std::unexpected(size.error());
    return size->value_or(fallback);
  };

  // The shape and its detail (markup or stamp kind) for the default look.
  Shape shape{Shape::Caret{}};
  // Stays 0 unless the text markup or stamp branch sets it.
  std::size_t detail = 0;
  // The position in this list is cast to annot::MarkupKind, so the order must match that enum. The
  // index 2, strikeout, is also relied on for "replace" below.
  constexpr std::string_view kMarkups[] = {"highlight", "underline", "strikeout", "squiggly"};
  if (type == "note") {
    auto at = args.need<2>("at", "a note");
    if (!at) return std::unexpected(at.error());
    auto icon_name = args.opt_str("icon");
    if (!icon_name) return std::unexpected(icon_name.error());
    annot::NoteIcon icon = annot::NoteIcon::Comment;
    if (*icon_name) {
      const auto named = annot::NoteIcon::from_name(**icon_name);
      if (!named) return std::unexpected(invalid(fmt::format("unknown icon {}", platform::quoted(**icon_name))));
      icon = *named;
    }
    // The caller names the icon's top-left on the displayed page, and icon_anchor finds the
    // matching corner in user space.
    shape.value = Shape::Note{icon, comments::icon_anchor(pg, (*at)[0], (*at)[1])};
  } else if (const auto markup = std::find(std::begin(kMarkups), std::end(kMarkups), type);
             markup != std::end(kMarkups) || type == "replace") {
    auto quads = marked_text();
    if (!quads) return std::unexpected(quads.error());
    // A listed type takes its own position, so "squiggly" gives 3. "replace" is not in the list
    // and borrows 2, since its old text is struck out and should start from the strikeout look.
    detail = markup != std::end(kMarkups) ? static_cast<std::size_t>(markup - std::begin(kMarkups)) : 2;
    shape.value = Shape::TextMarkup{static_cast<annot::MarkupKind>(detail), std::move(*quads)};
  } else if (type == "rectangle" || type == "oval") {
    auto rect = args.need<4>("rect", type == "oval" ? "an oval" : "a rectangle");
    if (!rect) return std::unexpected(rect.error());
    // rect_to_user puts the corners in order, so the caller may give any two opposite ones.
    const annot::Rect user = comments::rect_to_user(pg, *rect);
    if (type == "oval") {
      shape.value = Shape::Oval{user};
    } else {
      shape.value = Shape::Rectangle{user};
    }
  } else if (type == "line" || type == "arrow") {
    auto from = args.need<2>("from", "a line");
    if (!from) return std::unexpected(from.error());
    auto to = args.need<2>("to", "a line");
    if (!to) return std::unexpected(to.error());
    // Without endings an arrow gets an open head at its `to` end and a line gets none; given
    // endings must be two.
    auto ends = comments::ending_pair(type, *endings);
    if (!ends) return std::unexpected(ends.error());
    shape.value = Shape::Line{ends->first, ends->second, comments::to_user(pg, (*from)[0], (*from)[1]),
                              comments::to_user(pg, (*to)[0], (*to)[1])};
  } else if (type == "ink") {
    auto strokes = read_strokes(args, pg);
    if (!strokes) return std::unexpected(strokes.error());
    shape.value = Shape::Ink{std::move(*strokes)};
  } else if (type == "textbox") {
    auto size = font_size(12);
    if (!size) return std::unexpected(size.error());
    auto rect = args.need<4>("rect", "a text box");
    if (!rect) return std::unexpected(rect.error());
    shape.value = Shape::TextBox{*size, comments::rect_to_user(pg, *rect)};
  } else if (type == "stamp") {
    auto name = args.opt_str("stamp");
    if (!name) return std::unexpected(name.error());
    // Without a name the stamp is "approved". Lower-casing here and dropping separators on the
    // next line make "As_Is", "as-is" and "AS IS" all arrive at stamp_named as "asis".
    std::string normalised = platform::ascii_lowercase(name->value_or("approved"));
    std::erase_if(normalised, [](char c) { return c == ' ' || c == '-' || c == '_'; });
    auto dynamic = args.opt_bool("dynamic");
    if (!dynamic) return std::unexpected(dynamic.error());
    const auto kind = stamp_named(normalised, dynamic->value_or(false));
    if (!kind)
      return std::unexpected(
          invalid(fmt::format("unknown stamp {} (see the tool description)", platform::quoted(normalised))));
    const auto [w, h] = kind->size();
    auto at = args.need<2>("at", "a stamp (its centre)");
    if (!at) return std::unexpected(at.error());
    auto author = args.opt_str("author");
    if (!author) return std::unexpected(author.error());
    std::optional<std::string> by_line;
    // Only a dynamic stamp carries this line of text. The author is read here to build it and read
    // again below for the comment itself, and both places must fall back to the same name.
    if (kind->dynamic()) by_line = session_.stamp_by_line(author->value_or("Tavrel"));
    const auto [x, y] = *at;
    // `at` is the centre, so half the size goes to each side: at (100, 200) with a stamp of 120 by
    // 40, the displayed rectangle runs from (40, 180) to (160, 220) before it is converted.
    shape.value = Shape::Stamp{*kind, comments::rect_to_user(pg, {x - w / 2, y - h / 2, x + w / 2, y + h / 2}),
                               std::move(by_line)};
    // Lets the default style depend on which stamp was chosen.
    detail = kind->value();
  } else if (type == "polygon" || type == "cloud" || type == "polyline") {
    auto points = read_points(args, pg, type);
    if (!points) return std::unexpected(points.error());
    if (type == "polyline") {
      // A polyline has no default head, so both ends are None unless two endings are given.
      auto ends = comments::ending_pair(type, *endings);
      if (!ends) return std::unexpected(ends.error());
      shape.value = Shape::PolyLine{ends->first, ends->second, std::move(*points)};
    } else {
      // A cloud is a polygon with its first field set, so both types share this shape and differ
      // in nothing else here.
      shape.value = Shape::Polygon{type == "cloud", std::move(*points)};
    }
  } else if (type == "callout") {
    auto rect = args.need<4>("rect", "a callout (its text box)");
    if (!rect) return std::unexpected(rect.error());
    auto to = args.need<2>("to", "a callout (the point it points at)");
    if (!to) return std::unexpected(to.error());
    auto knee_arg = args.nums<2>("knee");
    if (!knee_arg) return std::unexpected(knee_arg.error());
    auto size = font_size(10);
    if (!size) return std::unexpected(size.error());
    // Box and tip are converted before the knee is worked out, because the default knee is
    // calculated in user space and relies on box[0] being the smaller x and box[2] the larger.
    const annot::Rect box = comments::rect_to_user(pg, *rect);
    const annot::Point tip = comments::to_user(pg, (*to)[0], (*to)[1]);
    annot::Point knee{};
    if (*knee_arg) {
      // A knee given by the caller is in displayed points like the rest and is used where it
      // stands, without being tied to the box or the tip.
      knee = comments::to_user(pg, (**knee_arg)[0], (**knee_arg)[1]);
    } else {
      // Halfway between the point and the nearer side of the box (its
      // middle when the point lies within the box's width), at mid-height.
      const double edge = box[0] > tip[0] ? box[0] : tip[0] > box[2] ? box[2] : (box[0] + box[2]) / 2;
      // With a box from x 100 to 200 and y 50 to 90 and a tip at x 20, the edge is 100 and the
      // knee is (60, 70). With the tip at x 120, inside the width, the edge is the middle, 150,
      // and the knee is at x 135.
      knee = {(tip[0] + edge) / 2, (box[1] + box[3]) / 2};
    }
    LineEnding ending = LineEnding::OpenArrow;
    if (*endings) {
      // read_endings lets two names through, so the count has to be checked again for a callout.
      if ((*endings)->size() != 1) return std::unexpected(invalid("a callout needs one ending"));
      ending = (**endings)[0];
    }
    shape.value = Shape::Callout{ending, box, knee, tip, *size};
  } else if (type == "caret") {
    auto at = args.need<2>("at", "a caret (the insertion point on the baseline)");
    if (!at) return std::unexpected(at.error());
    const auto [x, y] = *at;
    // The mark is 8 points wide and 8 high: at (100, 300) gives x 96 to 104 and y 300 to 308.
    // Displayed y grows downwards, so the box hangs below the given point.
    shape.value = Shape::Caret{comments::rect_to_user(pg, {x - 4, y, x + 4, y + 8})};
  } else if (type == "attachment") {
    auto at = args.need<2>("at", "an attachment (its icon's top-left)");
    if (!at) return std::unexpected(at.error());
    auto path_arg = args.str("path");
    if (!path_arg) return std::unexpected(path_arg.error());
    auto path = resolve(*path_arg, false);
    if (!path) return std::unexpected(path.error());
    // The file is read in full before any edit is made, so a missing or oversized one leaves the
    // document as it was.
    auto data = read_limited(*path);
    if (!data) return std::unexpected(data.error());
    // A path without a last component, such as one ending in a separator, gives an empty name.
    const std::string name = path->has_filename() ? lossy_text(path->filename()) : std::string();
    auto icon_name = args.opt_str("icon");
    if (!icon_name) return std::unexpected(icon_name.error());
    annot::AttachIcon icon = annot::AttachIcon::PushPin;
    if (*icon_name) {
      const auto named = attach_icon_named(**icon_name);
      if (!named)
        return std::unexpected(
            invalid(fmt::format("unknown icon {} (PushPin, Paperclip, Graph, Tag)", platform::quoted(**icon_name))));
      icon = *named;
    }
    shape.value = Shape::FileAttachment{icon, comments::icon_anchor(pg, (*at)[0], (*at)[1]), name, std::move(*data)};
  } else {
    return std::unexpected(invalid(fmt::format("unknown comment type {}", type)));
  }

  // The look starts from the default for this kind and detail. An argument that is left out keeps
  // the default colour, opacity or width; fill is treated differently below.
  annot::Style style = annot::Style::default_for(shape.kind(), detail);
  auto color = args.color("color");
  if (!color) return std::unexpected(color.error());
  if (*color) style.color = **color;
  auto fill = args.color("fill");
  if (!fill) return std::unexpected(fill.error());
  // Assigned even when the argument is absent, so no `fill` means no fill, whatever the default
  // style holds.
  style.fill = *fill;
  auto opacity = args.opt_num("opacity");
  if (!opacity) return std::unexpected(opacity.error());
  // Out-of-range values are pulled in rather than refused: 1.7 becomes 1 and -0.2 becomes 0.
  if (*opacity) style.opacity = std::clamp(**opacity, 0.0, 1.0);
  auto width = args.opt_num("width");
  if (!width) return std::unexpected(width.error());
  // A negative width becomes 0.
  if (*width) style.width = std::max(**width, 0.0);
  auto contents = args.opt_str("contents");
  if (!contents) return std::unexpected(contents.error());
  auto author_arg = args.opt_str("author");
  if (!author_arg) return std::unexpected(author_arg.error());
  const std::string text(contents->value_or(""));
  const std::string author(author_arg->value_or("Tavrel"));

  if (type == "replace") {
    // Text of nothing but white space counts as missing, since the caret would then have nothing
    // to insert.
    if (platform::trim_white_space(text).empty())
      return std::unexpected(invalid("replace needs `contents`: the replacement text"));
    // The caret keeps the look of inserted text whatever the arguments say.
    const annot::Style caret = annot::Style::default_for(17, 0);
    engine::Edit::ReplaceText edit;
    // The strikeout takes the colour, opacity and width arguments, while the caret below keeps its
    // own. The fill plays no part in this edit.
    edit.strike = {style.color, style.opacity, style.width};
    edit.caret = {caret.color, caret.opacity, caret.width};
    // The get cannot fail: "replace" always passes through the text markup branch, which stores a
    // TextMarkup.
    edit.quads = std::get<Shape::TextMarkup>(shape.value).quads;
    edit.replacement = text;
    edit.author = author;
    edit.page = *page_index;
    auto summary = apply(args, std::move(edit));
    if (!summary) return summary;
    // The answer names only page and type. The search for a new id further down is skipped,
    // because this branch returns before it.
    summary->as_object()->insert("comment", Object{{"page", page_number}, {"type", "replace"}});
    return summary;
  }

  // Counted now because the shape is moved into the request below and can no longer be read
  // afterwards. Kind 1 is the TextMarkup alternative.
  const std::size_t lines = shape.kind() == 1 ? std::get<Shape::TextMarkup>(shape.value).quads.size() : std::size_t{0};
  const bool markup = shape.kind() == 1;
  // The records the engine refreshes after every comment edit.
  const auto records = [&]() -> std::vector<engine::Annotation> {
    // Looks the document up by id on each call and returns a copy, so the list taken before the
    // edit does not change when the engine refreshes its own. A document that is no longer open
    // gives an empty list.
    const engine::Document* now = session_.get(id);
    return now ? now->info.annotations : std::vector<engine::Annotation>{};
  };
  // Must be taken before apply: the new comment is recognised only by comparing this list with the
  // one after the edit.
  const std::vector<engine::Annotation> before = records();

  annot::NewAnnotation request{*page_index,   std::move(shape), style.color, style.fill,
                               style.opacity, style.width,      text,        author};
  auto summary = apply(args, engine::add_annotation_edit(std::move(request)));
  if (!summary) return summary;

  // The new comment: the first one on the page whose id was not there before
  // (one without an id only when every earlier comment had one).
  std::vector<std::string> old_ids;
  // Names are gathered from the whole document, not just this page. The flag records whether a
  // comment without a name could have been there already.
  bool all_named = true;
  for (const engine::Annotation& a : before) {
    if (a.name) {
      old_ids.push_back(*a.name);
    } else {
      all_named = false;
    }
  }
  // binary_search below needs the names sorted.
  std::sort(old_ids.begin(), old_ids.end());
  Value found_id, found_index;
  for (const engine::Annotation& a : records()) {
    // Popup records are passed over so that a comment's popup window is not reported as the
    // comment.
    if (a.page != *page_index || a.subtype == "Popup") continue;
    // With a and b before the edit and a, b and c after it, c is the fresh one. If some earlier
    // comment had no name, a nameless record cannot be told from an old one, so it is not counted
    // as new.
    const bool fresh = a.name ? !std::binary_search(old_ids.begin(), old_ids.end(), *a.name) : all_named;
    if (!fresh) continue;
    found_id = a.name ? Value(*a.name) : Value();
    // Reported from one, like the page number.
    found_index = Value(a.index + 1);
    break;
  }
  // When no fresh record was found, id and index are both null; the edit itself has still been
  // made.
  Object comment{{"id", std::move(found_id)}, {"index", std::move(found_index)}, {"page", page_number}};
  if (markup) comment.insert("lines", lines);
  summary->as_object()->insert("comment", std::move(comment));
  return summary;
}

}  // namespace tavrel::automation
