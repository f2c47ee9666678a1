/*
 * Turns the glyphs a page shows into placed records, then sets those records in reading order.
 * record_glyph_into filters one glyph, boxes it and stores its direction as a unit vector with a
 * rotation class. arrange_page splits the records into curved runs, slanted groups and
 * axis-aligned buckets, makes a Flow of each, and lets Assembly emit the axis lines with the
 * slanted flows slotted between them. All of these steps pass indices into one glyph span, so its
 * order must not change meanwhile, and the search for curves relies on that order being the
 * drawing order.
 */
#include "render/text_extraction.h"

#include "glyph_frame.h"

#include <fmt/format.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numeric>

#include "platform/float_order.h"
#include "platform/text.h"

namespace tavrel::render::text {
namespace {

using platform::max_ignoring_nan;
using platform::min_ignoring_nan;

// Above every real rank, so it can start a minimum search, and a flow that keeps it as its key
// sorts last.
constexpr std::size_t kUnranked = std::numeric_limits<std::size_t>::max();

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Whether the text holds control characters only; ASCII text (nearly every
// glyph) is read byte by byte without decoding.
bool only_control(std::string_view text) {
  // One byte of 0x80 or more sends the whole text through the decoder, because the controls U+0080
  // to U+009F take two bytes in UTF-8. An empty text yields true.
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      const std::u32string chars = platform::decode_utf8_lossy(text);
      return std::all_of(chars.begin(), chars.end(), is_control);
    }
  }
  return std::all_of(text.begin(), text.end(), [](char c) { return is_control(static_cast<unsigned char>(c)); });
}

std::string show(const Matrix& m) { return fmt::format("[{}, {}, {}, {}, {}, {}]", m.a, m.b, m.c, m.d, m.e, m.f); }

// The text in double quotes, control characters, quotes and backslashes
// escaped.
std::string escaped(std::string_view text) {
  std::string out = "\"";
  for (char32_t c : platform::decode_utf8_lossy(text)) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (is_control(c)) {
          out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        } else {
          platform::append_utf8(out, c);
        }
    }
  }
  return out + '"';
}

// One line to standard error in one write, so that threads do not mix lines.
void debug_line(const std::string& line) {
  // An empty line is how debug_text says there is nothing to report.
  if (!line.empty()) std::fwrite(line.data(), 1, line.size(), stderr);
}

struct Vec {
  double x = 0;
  double y = 0;
};

double dot(double ax, double ay, double bx, double by) { return ax * bx + ay * by; }
// For unit vectors this is the sine of the angle between them, and dot is the cosine; the
// thresholds below depend on that.
double cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

bool slanted(const ExtractedGlyph& g) { return std::min(std::abs(g.dx), std::abs(g.dy)) > 0.15; }

// The positive dot product rules out opposite directions, whose cross product is also near zero.
bool parallel(double ax, double ay, double bx, double by) {
  return dot(ax, ay, bx, by) > 0 && std::abs(cross(ax, ay, bx, by)) <= 0.15;
}

// Whether glyph c continues the run of the glyph p drawn before it, seen
// along p's direction: a direction within 45 degrees, the same line, and
// close behind it. `ep` and `own_c` are the glyphs' extents along their own
// directions.
bool continues(const ExtractedGlyph& p, const Extent& ep, const ExtractedGlyph& c, const Extent& own_c) {
  // Sine below cosine means less than 45 degrees. The negated form makes a NaN end the run too.
  if (!(std::abs(cross(p.dx, p.dy, c.dx, c.dy)) < dot(p.dx, p.dy, c.dx, c.dy))) return false;
  // Both extents must be measured along p's direction to be comparable; c's own extent serves when
  // the directions are equal.
  const Extent ec = c.dx == p.dx && c.dy == p.dy ? own_c : extent(c.glyph, p.dx, p.dy);
  // The smaller of the two heights sets the tolerances, with a floor of 0.1 for flat glyphs. With
  // heights 10 and 8, m is 8: the centres must lie less than 4 apart, the gap must stay under 24,
  // and c may start less than 16 before p's start.
  const double m = max_ignoring_nan(min_ignoring_nan(own_c.high - own_c.low, ep.high - ep.low), 0.1);
  return std::abs((ec.low + ec.high) / 2 - (ep.low + ep.high) / 2) < 0.5 * m && ec.start - ep.end < 3 * m &&
         ec.start > ep.start - 2 * m;
}

// A run whose glyphs turn: some slanted, not all parallel to the first.
bool curved(std::span<const ExtractedGlyph> glyphs, const std::vector<std::size_t>& chain) {
  // Each glyph is compared with the first, not with its neighbour, so small turns add up. A
  // straight slanted run stays parallel and returns false, as does a single glyph; arrange_page
  // then groups them by direction.
  const ExtractedGlyph& first = glyphs[chain.front()];
  bool any_slanted = false;
  bool all_parallel = true;
  for (std::size_t i : chain) {
    any_slanted |= slanted(glyphs[i]);
    all_parallel &= parallel(first.dx, first.dy, glyphs[i].dx, glyphs[i].dy);
  }
  return any_slanted && !all_parallel;
}

// The flows of glyphs sorted by rotation class, each in its class's frame,
// highest first.
std::vector<Flow> axis_flows(std::span<const ExtractedGlyph> glyphs, std::array<std::vector<std::size_t>, 4> buckets,
                             float width, float height) {
  std::vector<Flow> flows;
  for (std::size_t rotation = 0; rotation < 4; ++rotation) {
    std::vector<std::size_t>& bucket = buckets[rotation];
    if (bucket.empty()) continue;
    // boxes[n] belongs to bucket[n], so both must be filled in the same order.
    std::vector<Rect> boxes;
    boxes.reserve(bucket.size());
    if (rotation == 0) {
      // Nearly every glyph: the frame is the page's own.
      for (std::size_t i : bucket) boxes.push_back(glyphs[i].glyph.rect);
    } else {
      for (std::size_t i : bucket) boxes.push_back(frame_box(glyphs[i].glyph.rect, rotation, width, height));
    }
    flows.push_back(arrange_flow(glyphs, std::move(bucket), std::move(boxes), 1, static_cast<std::uint8_t>(rotation)));
  }
  // The comparison must be a total order, since a NaN under a plain less-than would break the
  // sort's requirements. Flows with equal tops stay in rotation order.
  std::stable_sort(flows.begin(), flows.end(),
                   [](const Flow& a, const Flow& b) { return platform::total_cmp(a.top, b.top) < 0; });
  return flows;
}

// The text with each character that has a mirror image (a bracket) turned
// into it.
std::string mirrored(std::string_view text) {
  std::string out;
  for (char32_t c : platform::decode_utf8_lossy(text)) {
    // u_charMirror returns a character without a mirror image unchanged, so only characters such
    // as "(" are altered.
    platform::append_utf8(out, static_cast<char32_t>(u_charMirror(static_cast<UChar32>(c))));
  }
  return out;
}

std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) {
  // Compares before adding, since the unsigned sum would wrap to a small line number.
  return b > std::numeric_limits<std::uint32_t>::max() - a ? std::numeric_limits<std::uint32_t>::max() : a + b;
}

// Collects the page text as flows and lines are emitted.
class Assembly {
 public:
  explicit Assembly(std::span<const ExtractedGlyph> glyphs) : glyphs_(glyphs), emitted_(glyphs.size(), false) {
    out_.reserve(glyphs.size());
    lines_.reserve(glyphs.size());
    gaps_.reserve(glyphs.size());
  }

  // Entries [begin, end) of a flow; slanted flows keep their own line
  // numbers above the base, an axis line takes the base.
  void emit(const Flow& flow, std::size_t begin, std::size_t end, bool own_lines) {
    const std::uint32_t base = lines_.empty() ? 0 : saturating_add(lines_.back(), 1);
    for (std::size_t k = begin; k < end; ++k) {
      const std::size_t index = flow.order[k];
      if (emitted_[index]) continue;
      emitted_[index] = true;
      out_.push_back(glyphs_[index].glyph);
      // The mirrored flags may be fewer than the entries; an entry past their end counts as not
      // mirrored.
      if (k < flow.mirrored.size() && flow.mirrored[k]) out_.back().text = mirrored(out_.back().text);
      lines_.push_back(own_lines ? saturating_add(base, flow.lines[k]) : base);
      gaps_.push_back(flow.gaps[k]);
    }
  }

  // Moves the three lists out, so this is the last call on an Assembly.
  PageText finish() { return PageText(std::move(out_), std::move(lines_), std::move(gaps_)); }

 private:
  std::span<const ExtractedGlyph> glyphs_;
  // One flag per glyph of the page, so that no glyph is written twice whichever flows hold it.
  std::vector<char> emitted_;
  // This list and the next two grow together: entry n of each describes the same glyph.
  std::vector<TextGlyph> out_;
  std::vector<std::uint32_t> lines_;
  std::vector<bool> gaps_;
};

}  // namespace

// Applies m first, then n, so the order of the arguments matters. Scaling by 2 and then moving by
// 10 gives e = 10; moving first and then scaling gives e = 20.
Matrix concat(const Matrix& m, const Matrix& n) {
  return {m.a * n.a + m.b * n.c, m.a * n.b + m.b * n.d,       m.c * n.a + m.d * n.c,
          m.c * n.b + m.d * n.d, m.e * n.a + m.f * n.c + n.e, m.e * n.b + m.f * n.d + n.f};
}

// The result is in thousandths: 0.5 gives 500. A code outside one byte, or a width that is zero,
// negative or not finite, falls back to 600.
double type3_advance(int code, double width_times_matrix) {
  if (code < 0 || code > 255) return 600;
  const double w = width_times_matrix * 1000;
  return std::isfinite(w) && w > 0 ? w : 600;
}

// The font's own advance wins when it is usable. Otherwise the outline's width serves, but never
// below 500: 320 gives 500, 730 gives 730.
double outline_font_advance(double font_advance, double outline_width) {
  if (std::isfinite(font_advance) && font_advance > 0) return font_advance;
  return max_ignoring_nan(outline_width, 500.0);
}

// Only the variable's presence counts, not its value.
bool text_debugging() { return std::getenv("TAVREL_TEXT_DEBUG") != nullptr; }

// Looks at the environment on every call; a caller with many glyphs can read the flag once and
// pass it.
std::optional<ExtractedGlyph> record_glyph(const ShownGlyph& shown) { return record_glyph(shown, text_debugging()); }

std::optional<ExtractedGlyph> record_glyph(const ShownGlyph& shown, bool debug) {
  ExtractedGlyph record;
  if (!record_glyph_into(shown, debug, record)) return std::nullopt;
  return record;
}

bool recordable_text(std::string_view text) { return !text.empty() && !only_control(text); }

// Returns an empty string for text of control characters only. A glyph without Unicode text shows
// its combined matrix, any other glyph its two matrices separately.
std::string debug_text(const ShownGlyph& shown) {
  const char* kind = shown.type3 ? "t3" : "ol";
  if (shown.text.empty()) {
    return fmt::format("NOUNICODE {} {}\n", kind, show(concat(shown.glyph_transform, shown.transform)));
  }
  if (only_control(shown.text)) return {};
  return fmt::format("{} {} transform={} glyph_transform={}\n", kind, escaped(shown.text), show(shown.transform),
                     show(shown.glyph_transform));
}

void write_debug_text(const std::string& text) { debug_line(text); }

bool record_glyph_into(const ShownGlyph& shown, bool debug, ExtractedGlyph& record) {
  // Comes before the filters, so that glyphs dropped below, such as those without Unicode text,
  // still appear in the debug output.
  if (debug) debug_line(debug_text(shown));
  if (!recordable_text(shown.text)) return false;
  const Matrix m = concat(shown.glyph_transform, shown.transform);

  TextGlyph& g = record.glyph;
  const GlyphFrame frame = shown.vertical
                               ? GlyphFrame{m, shown.advance, true, shown.vertical_bottom, shown.vertical_top}
                               : GlyphFrame{m, shown.advance, false};
  // From here on a false return can leave the record partly written, so callers use it only after
  // true.
  if (!place_glyph(frame, g)) return false;
  g.text = shown.text;
  // The direction of writing: the image of (1, 0) for horizontal text, and of (0, -1) for vertical
  // text.
  const Vec v = shown.vertical ? Vec{-m.c, -m.d} : Vec{m.a, m.b};
  // The longer component picks the class: 0 for +x, 1 for +y, 2 for -x, 3 for -y. (3, -4) gives 3,
  // and a tie goes to the x axis.
  if (std::abs(v.x) >= std::abs(v.y)) {
    record.rotation = v.x >= 0 ? 0 : 2;
  } else {
    record.rotation = v.y > 0 ? 1 : 3;
  }
  // Stays in place when the vector has no usable length, so that the record holds a unit vector
  // either way; (3, 4) becomes (0.6, 0.8).
  record.dx = 1;
  record.dy = 0;
  const double length = std::hypot(v.x, v.y);
  if (length > 0 && std::isfinite(length)) {
    record.dx = v.x / length;
    record.dy = v.y / length;
  }
  g.dir = {static_cast<float>(record.dx), static_cast<float>(record.dy)};
  return true;
}

void keep_on_page(std::vector<ExtractedGlyph>& glyphs, float width, float height) {
  std::erase_if(glyphs, [&](const ExtractedGlyph& g) {
    const Rect& r = g.glyph.rect;
    // Keeps a glyph that overlaps the page even partly. On a page 600 wide, a box from 590 to 610
    // stays and one starting at 600 goes. The negation also drops boxes with NaN coordinates.
    return !(r.x0 < width && r.x1 > 0 && r.y0 < height && r.y1 > 0);
  });
}

PageText arrange_page(std::span<const ExtractedGlyph> glyphs, float width, float height) {
  // Runs of glyphs set along a curve. Only a run holding a slanted glyph
  // can be one, so a page without slanted text skips the search.
  std::vector<std::vector<std::size_t>> curves;
  // Filled only when the page has slanted text, and read only in that case.
  std::vector<bool> on_curve;
  // One pass over the glyphs for both: they are read again and again.
  bool any_slanted = false;
  std::array<std::size_t, 4> counts{};
  for (const ExtractedGlyph& g : glyphs) {
    any_slanted |= slanted(g);
    ++counts[g.rotation % 4];
  }
  if (any_slanted) {
    on_curve.assign(glyphs.size(), false);
    std::vector<std::size_t> chain;
    auto close_chain = [&] {
      // A run that is not curved is simply forgotten: its glyphs stay unmarked and are sorted by
      // direction below. A curved run takes all its glyphs with it, including those not slanted
      // themselves.
      if (!chain.empty() && curved(glyphs, chain)) {
        for (std::size_t i : chain) on_curve[i] = true;
        curves.push_back(std::move(chain));
      }
      chain.clear();
    };
    Extent previous;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      const Extent own = extent(glyphs[i].glyph, glyphs[i].dx, glyphs[i].dy);
      // Looks only at the glyph just before, so a run can turn through a full circle in steps of
      // 20 degrees.
      if (i > 0 && !continues(glyphs[i - 1], previous, glyphs[i], own)) close_chain();
      chain.push_back(i);
      previous = own;
    }
    // The last run has no following glyph to end it.
    close_chain();
  }

  // The others by direction: slanted ones in groups of one direction,
  // axis-aligned ones by rotation class.
  std::vector<std::vector<std::size_t>> groups;
  // Each group keeps the direction of its first glyph; later members do not shift it.
  std::vector<std::array<double, 2>> group_dirs;
  std::array<std::vector<std::size_t>, 4> buckets;
  if (!any_slanted) {
    // Nearly every page: each glyph to its rotation class, on most pages
    // all to one.
    for (std::size_t r = 0; r < 4; ++r) buckets[r].resize(counts[r]);
    // One class holding every glyph needs no sorting. On a page without glyphs the first count, 0,
    // matches and nothing is filled.
    const auto all = std::find(counts.begin(), counts.end(), glyphs.size());
    if (all != counts.end()) {
      std::vector<std::size_t>& bucket = buckets[static_cast<std::size_t>(all - counts.begin())];
      std::iota(bucket.begin(), bucket.end(), std::size_t{0});
    } else {
      // The next free slot of each bucket; the buckets were resized to the exact counts, so the
      // writes stay in range.
      std::array<std::size_t, 4> filled{};
      for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const std::size_t r = glyphs[i].rotation % 4;
        buckets[r][filled[r]++] = i;
      }
    }
  } else {
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
      if (on_curve[i]) continue;
      const ExtractedGlyph& g = glyphs[i];
      if (!slanted(g)) {
        buckets[g.rotation % 4].push_back(i);
        continue;
      }
      std::size_t k = 0;
      while (k < groups.size() && !parallel(group_dirs[k][0], group_dirs[k][1], g.dx, g.dy)) ++k;
      if (k == groups.size()) {
        groups.emplace_back();
        group_dirs.push_back({g.dx, g.dy});
      }
      groups[k].push_back(i);
    }
  }

  const std::vector<Flow> axis = axis_flows(glyphs, std::move(buckets), width, height);
  std::vector<Flow> slants;
  for (std::vector<std::size_t>& run : curves) {
    // Must be computed in a statement of its own, before the run is moved into the next call.
    std::vector<Rect> boxes = unrolled_boxes(glyphs, run);
    slants.push_back(arrange_flow(glyphs, std::move(run), std::move(boxes), 0, 0));
  }
  for (std::size_t k = 0; k < groups.size(); ++k) {
    std::vector<Rect> boxes;
    // All members are measured along the group's one direction, so that their boxes share a frame.
    for (std::size_t i : groups[k]) boxes.push_back(slanted_box(glyphs[i].glyph, group_dirs[k][0], group_dirs[k][1]));
    slants.push_back(arrange_flow(glyphs, std::move(groups[k]), std::move(boxes), 0, 0));
  }

  // Where slanted text goes: the place its first glyph would take if the
  // whole page were read as axis-aligned text.
  std::vector<std::size_t> rank;
  std::vector<std::size_t> keys;
  if (!slants.empty()) {
    // rank[i] is the position of glyph i in that imagined reading, which covers slanted and curved
    // glyphs too.
    rank.assign(glyphs.size(), kUnranked);
    std::array<std::vector<std::size_t>, 4> all;
    for (std::size_t i = 0; i < glyphs.size(); ++i) all[glyphs[i].rotation % 4].push_back(i);
    std::size_t next = 0;
    for (const Flow& flow : axis_flows(glyphs, std::move(all), width, height)) {
      for (std::size_t i : flow.order) rank[i] = next++;
    }
    std::vector<std::size_t> order(slants.size());
    keys.resize(slants.size(), kUnranked);
    for (std::size_t k = 0; k < slants.size(); ++k) {
      order[k] = k;
      for (std::size_t i : slants[k].order) keys[k] = std::min(keys[k], rank[i]);
    }
    // Sorts indices rather than flows, because the flows and their keys have to be rearranged
    // alike.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<Flow> sorted;
    std::vector<std::size_t> sorted_keys;
    for (std::size_t k : order) {
      sorted.push_back(std::move(slants[k]));
      sorted_keys.push_back(keys[k]);
    }
    slants = std::move(sorted);
    keys = std::move(sorted_keys);
  }

  Assembly page(glyphs);
  std::size_t next_slant = 0;
  for (const Flow& flow : axis) {
    for (std::size_t begin = 0; begin < flow.order.size();) {
      std::size_t end = begin + 1;
      while (end < flow.order.size() && flow.lines[end] == flow.lines[begin]) ++end;
      // Also guards the lookup below: rank is empty when there are no slanted flows.
      if (next_slant < slants.size()) {
        std::size_t smallest = kUnranked;
        for (std::size_t k = begin; k < end; ++k) smallest = std::min(smallest, rank[flow.order[k]]);
        // A slanted flow goes before the first axis line whose smallest rank exceeds its key. With
        // keys 12 and 40 and lines starting at 0, 20 and 50, the first flow precedes the second
        // line and the other the third.
        while (next_slant < slants.size() && keys[next_slant] < smallest) {
          page.emit(slants[next_slant], 0, slants[next_slant].order.size(), true);
          ++next_slant;
        }
      }
      page.emit(flow, begin, end, false);
      begin = end;
    }
  }
  // Flows ranked after every axis line, or all of them on a page that has no axis lines.
  for (; next_slant < slants.size(); ++next_slant)
    page.emit(slants[next_slant], 0, slants[next_slant].order.size(), true);
  return page.finish();
}

std::optional<PageText> extract_page(const Document& pages, std::size_t index, const InterpreterSettings& settings) {
  if (index >= pages.page_count()) return std::nullopt;
  return pages.extract_text(index, settings);
}

}  // namespace tavrel::render::text
