// Rewriting a paragraph: one self-contained block of operations (q … Q)
// that wraps the new text to the paragraph's width, aligns and justifies
// each line and restores the text state afterwards.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <unordered_set>

#include "edit/text/rewrite.h"
#include "edit/text/type3.h"
#include "edit/text/wrap.h"
#include "fonts/standard.h"
#include "fonts/written.h"
#include "page_text.h"
#include "platform/bidi.h"
#include "platform/text.h"
#include "separators.h"

namespace tavrel::edit::text {
namespace {

using content::Op;
using detail::op;
using detail::shows_text;

constexpr double kMaxWidth = 14400;

std::string normalised(std::string_view text) {
  std::string out;
  for (const std::string_view word : platform::split_if(text, is_separator)) {
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

// The larger of two candidates; one that is not a number never wins.
double larger(double a, double b) {
  if (std::isnan(b)) return a;
  if (std::isnan(a)) return b;
  return std::max(a, b);
}

std::string_view stroke_of(std::string_view fill) {
  if (fill == "rg") return "RG";
  if (fill == "g") return "G";
  if (fill == "k") return "K";
  if (fill == "cs") return "CS";
  if (fill == "sc") return "SC";
  return "SCN";
}

std::vector<cos::Object> six(const Matrix& m) {
  return {number_operand(m.a), number_operand(m.b), number_operand(m.c),
          number_operand(m.d), number_operand(m.e), number_operand(m.f)};
}

struct Run {
  std::string font;
  std::string codes;
};

// How the new text is written: one kind of font for the whole paragraph,
// or the paragraph's own font with a standard one for what it lacks.
struct Encoder {
  enum class Kind : std::uint8_t { Own, Type3, Standard, Mixed };
  Kind kind = Kind::Standard;
  std::string primary;
  const fonts::pdf::Metrics* metrics = nullptr;
  const Type3Fallback* fallback = nullptr;
  // Mixed: the characters the own font shows and the substitute's name.
  const std::unordered_set<char32_t>* own_characters = nullptr;
  std::string substitute{};

  std::optional<std::vector<Run>> runs(std::string_view t) const {
    switch (kind) {
      case Kind::Own: {
        auto codes = metrics->encode(t);
        if (!codes) return std::nullopt;
        return std::vector<Run>{{primary, std::move(*codes)}};
      }
      case Kind::Type3: {
        auto encoded = type3_encode(*fallback, t);
        if (!encoded) return std::nullopt;
        std::vector<Run> out;
        for (Type3Run& r : *encoded) out.push_back({std::move(r.font), std::move(r.codes)});
        return out;
      }
      case Kind::Standard: return std::vector<Run>{{primary, fonts::win_ansi(t)}};
      case Kind::Mixed: return std::nullopt;
    }
    return std::nullopt;
  }

  // Mixed: the shows of one line at size z, the current font carried from
  // line to line. A space the own font lacks is a move of `gap` em, and
  // every space moves `extra` text-space units further (justification).
  std::vector<Op> mixed_ops(std::string_view t, double z, double char_spacing, double gap, double extra,
                            std::string& current) const {
    std::vector<Op> out;
    cos::Array items;
    std::string codes;
    const auto flush_codes = [&] {
      if (!codes.empty()) items.emplace_back(cos::Object::string(codes));
      codes.clear();
    };
    const auto flush = [&] {
      flush_codes();
      if (!items.empty()) out.push_back(op("TJ", {cos::Object(std::move(items))}));
      items = cos::Array();
    };
    const auto use = [&](const std::string& font) {
      if (font == current) return;
      flush();
      out.push_back(op("Tf", {cos::Object::name(font), number_operand(z)}));
      current = font;
    };
    const auto move = [&](double by) {
      if (by == 0) return;
      flush_codes();
      items.emplace_back(number_operand(-by * 1000 / z));
    };
    std::string one;
    for (const char32_t c : platform::decode_utf8_lossy(t)) {
      one.clear();
      platform::append_utf8(one, c);
      if (own_characters->contains(c)) {
        const std::optional<std::string> encoded = metrics->encode(one);
        if (!encoded) return {};
        use(primary);
        codes += *encoded;
        if (c == U' ') move(extra);
      } else if (c == U' ') {
        move(gap * z + char_spacing + extra);
      } else {
        use(substitute);
        codes += fonts::win_ansi(one);
      }
    }
    flush();
    return out;
  }
};

// The paragraph's rows: its lines on one baseline (a word in italics, a
// bullet and the text after it) joined into one box.
std::vector<Rect> row_boxes(std::span<const TextLine> lines, const TextBlock& paragraph) {
  std::vector<Rect> rows;
  double y = 0;
  for (const std::size_t i : paragraph.lines) {
    const TextLine& l = lines[i];
    const double h = std::max({l.size, paragraph.size, 1.0});
    if (!rows.empty() && std::fabs(l.origin.y - y) < 0.5 * h) {
      Rect& r = rows.back();
      r = Rect{std::min(r.x0, l.bbox.x0), std::min(r.y0, l.bbox.y0), std::max(r.x1, l.bbox.x1),
               std::max(r.y1, l.bbox.y1)};
    } else {
      rows.push_back(l.bbox);
      y = l.origin.y;
    }
  }
  return rows;
}

// The words of each row, its lines joined where a gap or a space parts
// them.
std::vector<std::vector<std::string>> row_words(std::span<const TextLine> lines, const TextBlock& paragraph) {
  std::vector<std::string> texts;
  double y = 0;
  const TextLine* last = nullptr;
  for (const std::size_t i : paragraph.lines) {
    const TextLine& l = lines[i];
    const double h = std::max({l.size, paragraph.size, 1.0});
    if (last && std::fabs(l.origin.y - y) < 0.5 * h) {
      if (l.bbox.x0 - last->bbox.x1 > 0.2 * h) texts.back() += ' ';
      texts.back() += l.text;
    } else {
      texts.push_back(l.text);
      y = l.origin.y;
    }
    last = &l;
  }
  std::vector<std::vector<std::string>> out;
  for (const std::string& t : texts) {
    std::vector<std::string>& words = out.emplace_back();
    for (const std::string_view word : platform::split_if(t, is_separator)) words.emplace_back(word);
  }
  return out;
}

// How far the first row starts right of the others (left of them when
// negative, as a bullet hangs), when the others share their left edge and
// the first does not.
double first_indent(std::span<const Rect> rows, double near) {
  if (rows.size() < 2) return 0;
  const double left = rows[1].x0;
  for (std::size_t j = 2; j < rows.size(); ++j) {
    if (std::fabs(rows[j].x0 - left) > near) return 0;
  }
  const double indent = rows[0].x0 - left;
  return std::fabs(indent) > near ? indent : 0;
}

// The alignment the paragraph's rows show, its first row taken where its
// indent puts it: flush at both edges but for the last row is justified,
// flush at the right edge alone right, centred alone centre. Two rows say
// too little to tell justified from left.
Align drawn_align(std::span<const Rect> rows, const Rect& box, double indent, double near) {
  const std::size_t n = rows.size();
  if (n < 2) return Align::Left;
  const double left_edge = n > 1 && indent != 0 ? rows[1].x0 : box.x0;
  bool left = true, right = true, centre = true, full = true;
  for (std::size_t j = 0; j < n; ++j) {
    const Rect& b = rows[j];
    left = left && std::fabs(b.x0 - (j == 0 ? indent : 0) - left_edge) <= near;
    right = right && std::fabs(b.x1 - box.x1) <= near;
    centre = centre && std::fabs((b.x0 + b.x1) / 2 - (box.x0 + box.x1) / 2) <= near;
    if (j + 1 < n) full = full && std::fabs(b.x1 - box.x1) <= near;
  }
  if (left && full && n >= 3) return Align::Justify;
  if (right && !left) return Align::Right;
  if (centre && !left) return Align::Centre;
  return Align::Left;
}

// The text with each ligature (U+FB00 to U+FB06) the font can't show
// spelt out in its letters.
std::string spelt_ligatures(std::string_view text, const std::function<bool(char32_t)>& shows) {
  static constexpr std::string_view kLetters[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
  std::string out;
  for (const char32_t c : platform::decode_utf8_lossy(text)) {
    if (c >= 0xFB00 && c <= 0xFB06 && !shows(c)) {
      out += kLetters[c - 0xFB00];
    } else {
      platform::append_utf8(out, c);
    }
  }
  return out;
}

struct Segment {
  double x0, x1, y;
};

}  // namespace

EditResult<Notice> rewrite_block_with_limit(cos::Document& doc, std::size_t page, std::size_t block,
                                            const std::optional<std::string>& new_text, const BlockStyle& style,
                                            Faces faces) {
  auto lines = text_lines(doc, page);
  if (!lines) return std::unexpected(lines.error());
  const std::vector<TextBlock> blocks = group_blocks(*lines);
  if (block >= blocks.size())
    return std::unexpected(EditError::message(fmt::format("page {} has no paragraph {}", page + 1, block + 1)));
  const TextBlock& paragraph = blocks[block];
  const TextLine& l0 = (*lines)[paragraph.lines.front()];
  // The text's own style is that of the line holding most of the first
  // row's text: a bullet or a symbol before it does not choose the face.
  const auto length = [](std::string_view t) { return platform::decode_utf8_lossy(t).size(); };
  const auto on_first_row = [&](const TextLine& l) {
    return std::fabs(l.origin.y - l0.origin.y) < 0.5 * std::max({l0.size, l.size, 1.0});
  };
  std::size_t body_index = paragraph.lines.front();
  for (const std::size_t i : paragraph.lines) {
    if (!on_first_row((*lines)[i])) break;
    if (length((*lines)[i].text) > length((*lines)[body_index].text)) body_index = i;
  }
  const TextLine& body = (*lines)[body_index];
  auto loaded = detail::page_text(doc, page);
  if (!loaded) return std::unexpected(loaded.error());
  detail::PageText& p = *loaded;
  const std::vector<Op>& ops = p.parsed.ops;

  if (!body.state.font) return std::unexpected(EditError::message("the paragraph has no font"));
  const std::string& own_font = *body.state.font;
  const std::optional<fonts::pdf::Metrics> metrics = detail::font_metrics(doc, p.fonts, own_font);
  const bool restyled = style.font || style.bold;
  // A ligature the paragraph's font draws stays one glyph; one it can't
  // draw is spelt out, never a reason to refuse the edit.
  const std::string text = spelt_ligatures(normalised(new_text ? *new_text : paragraph.text), [&](char32_t c) {
    if (restyled || !metrics) return false;
    std::string one;
    platform::append_utf8(one, c);
    return detail::own_codes(doc, p, own_font, *metrics, one).has_value();
  });
  // Every character the lines may draw: right-to-left runs are drawn as
  // they are seen, some brackets mirrored.
  const std::string seen = platform::bidi::seen_text(text);
  const std::string shown = seen == text ? text : text + seen;

  // A subset lacking some characters still sets the ones it has: the
  // others go to the standard face that matches it, when it has them.
  std::unordered_set<char32_t> own_characters;
  const bool own =
      !restyled && metrics && detail::own_codes(doc, p, own_font, *metrics, shown, &own_characters).has_value();
  std::string lacking;
  for (const char32_t c : platform::decode_utf8_lossy(shown)) {
    if (c != U' ' && !own_characters.contains(c)) platform::append_utf8(lacking, c);
  }
  if (needs_type3(lacking)) own_characters.clear();
  const bool mixed = !own_characters.empty();

  const double k = body.scale >= 1e-6 ? body.scale : 1e-6;
  double z = body.state.size;
  if (style.size) {
    z = *style.size / k;
    if (!(z >= 0.1)) z = 0.1;
  }
  const double char_spacing = style.char_spacing ? *style.char_spacing / k : body.state.char_spacing;
  const double h = style.scale ? std::clamp(*style.scale / 100, 0.1, 10.0) : body.state.scale;
  const added::Family family =
      style.font ? style.font->family : detail::face_family(doc, p.fonts, own_font, body.base_font);
  const bool bold = style.bold ? *style.bold : (style.font ? style.font->bold : body.bold);
  const bool italic = style.font ? style.font->italic : body.italic;
  const Point offset = style.offset.value_or(Point{0, 0});

  if (!std::isfinite(offset.x) || !std::isfinite(offset.y))
    return std::unexpected(EditError::message("the paragraph can't be moved that far"));
  if (style.width && !std::isfinite(*style.width))
    return std::unexpected(EditError::message("the paragraph's width must be a number"));

  std::optional<Point> move;
  if (offset.x != 0 || offset.y != 0) {
    const Matrix linear{l0.ctm.a, l0.ctm.b, l0.ctm.c, l0.ctm.d, 0, 0};
    const std::optional<Matrix> inverse = linear.invert();
    if (!inverse) return std::unexpected(EditError::message("the paragraph is drawn in a space it can't be moved in"));
    move = Point{offset.x * inverse->a + offset.y * inverse->c, offset.x * inverse->b + offset.y * inverse->d};
  }

  // The width in page points. A displayed size beyond the largest width
  // still gets one size per line.
  const double displayed = z * k;
  double width = 0;
  if (style.width) {
    width = std::max(displayed, std::min(*style.width, kMaxWidth));
  } else {
    width = larger(paragraph.bbox.x1 - paragraph.bbox.x0, displayed);
    if (paragraph.lines.size() == 1) width = larger(width, p.page.crop(doc).x1 - 36 - (paragraph.bbox.x0 + offset.x));
  }

  std::optional<Type3Fallback> fallback;
  if (!own && !mixed && needs_type3(text)) {
    auto built = type3_font(doc, p.fonts, shown, faces);
    if (!built) return std::unexpected(built.error());
    fallback = std::move(*built);
  }

  Encoder encoder;
  Notice notice;
  bool font_added = !own;
  if (own) {
    encoder = Encoder{.kind = Encoder::Kind::Own, .primary = own_font, .metrics = &*metrics};
  } else if (mixed) {
    encoder = Encoder{
        .kind = Encoder::Kind::Mixed, .primary = own_font, .metrics = &*metrics, .own_characters = &own_characters};
    font_added = !lacking.empty();
    if (font_added) {
      const std::string base(added::base_font(family, bold, italic));
      if (detail::win_ansi_loses(lacking, fonts::win_ansi(lacking))) {
        return std::unexpected(EditError::message(
            fmt::format("\"{}\" has characters neither {} nor {} can show", text, paragraph.font, base)));
      }
      encoder.substitute = detail::substitute_name(base);
      p.fonts.set(encoder.substitute, cos::Object(fonts::standard_font_dict(base)));
      notice = base;
    }
  } else if (fallback) {
    if (fallback->font_names.empty()) return std::unexpected(no_japanese_font());
    encoder = Encoder{.kind = Encoder::Kind::Type3, .primary = fallback->font_names.front(), .fallback = &*fallback};
    notice = fmt::format("{} Type3", fallback->family);
  } else {
    const std::string base(added::base_font(family, bold, italic));
    if (detail::win_ansi_loses(text, fonts::win_ansi(text))) {
      return std::unexpected(EditError::message(
          fmt::format("\"{}\" has characters neither {} nor {} can show", text, paragraph.font, base)));
    }
    const std::string name = detail::substitute_name(base);
    p.fonts.set(name, cos::Object(fonts::standard_font_dict(base)));
    encoder = Encoder{.kind = Encoder::Kind::Standard, .primary = name};
    if (!style.font) notice = base;
  }

  Measuring measuring;
  measuring.own_font = metrics ? &*metrics : nullptr;
  measuring.own_font_usable = own;
  if (mixed) measuring.own_characters = &own_characters;
  const double gap = fonts::standard_advance(fonts::standard_face(family, bold, italic), U' ').value_or(250) / 1000.0;
  measuring.gap = gap;
  measuring.size = z;
  measuring.char_spacing = char_spacing;
  measuring.word_spacing = body.state.word_spacing;
  measuring.horizontal_scale = h;
  if (fallback) measuring.fallback = std::span<const Advance>(fallback->widths);
  measuring.family = family;
  measuring.bold = bold;
  measuring.italic = italic;
  measuring.scale = k;
  const auto measure = [&](std::string_view t) { return paragraph_width(measuring, t); };

  // A first row set further in (an indent) or further out (a hanging
  // bullet) than the others keeps that start: the others start at their
  // own left edge, and every row ends at the paragraph's right edge.
  const double near = std::max(0.5, 0.2 * paragraph.size);
  const std::vector<Rect> rows = row_boxes(*lines, paragraph);
  const double drawn_indent = first_indent(rows, near);
  const Align align = style.align.value_or(drawn_align(rows, paragraph.bbox, drawn_indent, near));
  const double indent = style.width || align == Align::Centre || align == Align::Right ? 0 : drawn_indent;
  const double first_width = width - std::max(0.0, indent);
  const double rest_width = width - std::max(0.0, -indent);
  // Rows before the last whose words the new text still starts with keep
  // their breaks (a typesetter may have squeezed them tighter than this
  // measure allows): text added or changed further on never re-flows them.
  std::vector<std::string> wrapped;
  std::string_view rest = text;
  if (!style.width && !style.size && !restyled && rows.size() > 1) {
    const std::vector<std::vector<std::string>> old_rows = row_words(*lines, paragraph);
    for (std::size_t r = 0; r + 1 < old_rows.size() && !old_rows[r].empty(); ++r) {
      std::string_view after = rest;
      std::string kept;
      bool same = true;
      for (const std::string& word : old_rows[r]) {
        while (after.starts_with(' ')) after.remove_prefix(1);
        same = after.starts_with(word) && (after.size() == word.size() || after[word.size()] == ' ');
        if (!same) break;
        if (!kept.empty()) kept += ' ';
        kept += word;
        after.remove_prefix(word.size());
      }
      if (!same || after.empty()) break;
      wrapped.push_back(std::move(kept));
      rest = after;
    }
    while (rest.starts_with(' ')) rest.remove_prefix(1);
  }
  if (wrapped.empty()) {
    wrapped = wrap(rest, first_width + 0.5, measure);
    rest = {};
    if (indent != 0 && wrapped.size() > 1 && text.starts_with(wrapped.front())) {
      rest = std::string_view(text).substr(wrapped.front().size());
      while (rest.starts_with(' ')) rest.remove_prefix(1);
      wrapped.resize(1);
    }
  }
  if (!rest.empty()) {
    std::vector<std::string> more = wrap(rest, rest_width + 0.5, measure);
    wrapped.insert(wrapped.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  }

  double leading = 0;
  if (style.line_spacing) {
    leading = std::clamp(*style.line_spacing, 0.5, 5.0) * z;
  } else if (paragraph.lines.size() == 1) {
    leading = l0.state.leading > 0 ? l0.state.leading : 1.2 * z;
  } else {
    // The distance to the next row: lines on the first row's baseline
    // (an italic word, the text after a bullet) are not a row.
    const auto next = std::ranges::find_if(paragraph.lines, [&](std::size_t i) { return !on_first_row((*lines)[i]); });
    if (next != paragraph.lines.end()) leading = (l0.origin.y - (*lines)[*next].origin.y) / k * z / body.state.size;
  }
  // A size of 0 in the text state makes the old distance infinite.
  if (!(std::isfinite(leading) && leading > 0)) leading = 1.2 * z;

  TextState ns = body.state;
  ns.font = encoder.primary;
  ns.size = z;
  ns.char_spacing = char_spacing;
  ns.scale = h;
  if (style.color) {
    ns.color_ops = {
        op("rg", {number_operand(style.color->r), number_operand(style.color->g), number_operand(style.color->b)})};
  }

  std::vector<Op> n;
  n.push_back(op("q"));
  if (move) {
    n.push_back(op("cm", {cos::Object(std::int64_t{1}), cos::Object(std::int64_t{0}), cos::Object(std::int64_t{0}),
                          cos::Object(std::int64_t{1}), number_operand(move->x), number_operand(move->y)}));
  }
  n.push_back(op("BT"));
  for (Op& o : TextState::ops(ns)) n.push_back(std::move(o));
  // Where the first line starts: left of its first run when it was set
  // from its right end.
  const Matrix start = Matrix{1, 0, 0, 1, -l0.lead, 0}.then(l0.tm);
  n.push_back(op("Tm", six(start)));

  const bool justifiable = !(encoder.kind == Encoder::Kind::Own && metrics->composite);
  double word_spacing = 0;
  std::string current_font = encoder.primary;
  double previous_x = 0;
  std::vector<Segment> segments;
  // Words drawn in another face of the paragraph (an italic word) keep
  // that face where the new text keeps them, as do words typed right after
  // them; a word the face can't show takes the paragraph's.
  struct OtherFace {
    std::string font;
    fonts::pdf::Metrics metrics;
    double size = 0;
  };
  std::vector<OtherFace> others;
  std::vector<int> word_face;  // per word of the text: -1 the paragraph's own, else into `others`
  if (!restyled && (encoder.kind == Encoder::Kind::Own || encoder.kind == Encoder::Kind::Mixed) && !needs_type3(text) &&
      seen == text) {
    std::vector<std::pair<std::string, std::size_t>> old_words;
    const TextLine* previous = nullptr;
    for (const std::size_t i : paragraph.lines) {
      const TextLine& l = (*lines)[i];
      const double lh = std::max({l.size, paragraph.size, 1.0});
      const bool glued = previous && std::fabs(l.origin.y - previous->origin.y) < 0.5 * lh &&
                         l.bbox.x0 - previous->bbox.x1 <= 0.2 * lh && !previous->text.ends_with(' ') &&
                         !l.text.starts_with(' ');
      bool first = true;
      for (const std::string_view word : platform::split_if(l.text, is_separator)) {
        if (first && glued && !old_words.empty()) {
          old_words.back().first += word;
        } else {
          old_words.emplace_back(std::string(word), i);
        }
        first = false;
      }
      previous = &l;
    }
    std::vector<std::string_view> new_words;
    for (const std::string_view word : platform::split_if(text, [](char32_t c) { return c == U' '; }))
      new_words.push_back(word);
    const std::size_t nn = new_words.size(), no = old_words.size();
    std::size_t prefix = 0, suffix = 0;
    while (prefix < nn && prefix < no && new_words[prefix] == old_words[prefix].first) ++prefix;
    while (suffix < nn - prefix && suffix < no - prefix &&
           new_words[nn - 1 - suffix] == old_words[no - 1 - suffix].first)
      ++suffix;
    std::map<std::string, int> known;
    bool any = false;
    for (std::size_t j = 0; j < nn; ++j) {
      std::size_t from = body_index;
      if (j < prefix) {
        from = old_words[j].second;
      } else if (j >= nn - suffix) {
        from = old_words[j + no - nn].second;
      } else if (j > 0 && word_face[j - 1] >= 0) {
        word_face.push_back(word_face[j - 1]);
        continue;
      }
      const TextLine& l = (*lines)[from];
      int face = -1;
      if (l.state.font && *l.state.font != own_font && l.state.size > 0 && body.state.size > 0) {
        const auto [it, fresh] = known.try_emplace(*l.state.font, -1);
        if (fresh) {
          if (std::optional<fonts::pdf::Metrics> m = detail::font_metrics(doc, p.fonts, *l.state.font)) {
            it->second = static_cast<int>(others.size());
            others.push_back(OtherFace{*l.state.font, std::move(*m), z * l.state.size / body.state.size});
          }
        }
        if (it->second >= 0) {
          const OtherFace& o = others[static_cast<std::size_t>(it->second)];
          if (detail::own_codes(doc, p, o.font, o.metrics, new_words[j])) face = it->second;
        }
      }
      any = any || face >= 0;
      word_face.push_back(face);
    }
    if (!any) word_face.clear();
  }
  const auto face_width = [&](const OtherFace& o, std::string_view t) {
    Measuring m = measuring;
    m.own_font = &o.metrics;
    m.own_font_usable = true;
    m.own_characters = nullptr;
    m.size = o.size;
    return paragraph_width(m, t);
  };
  struct Part {
    int face = -1;
    std::string text;
  };
  std::size_t next_word = 0;

  for (std::size_t i = 0; i < wrapped.size(); ++i) {
    const std::string& t = wrapped[i];
    // The line in parts of one face, the spaces in the paragraph's own.
    std::vector<Part> parts;
    if (word_face.empty()) {
      parts.push_back(Part{-1, platform::bidi::seen_text(t)});
    } else {
      for (const std::string_view word : platform::split_if(t, [](char32_t c) { return c == U' '; })) {
        const int face = next_word < word_face.size() ? word_face[next_word] : -1;
        ++next_word;
        const bool spaced = !parts.empty();
        if (face < 0) {
          if (parts.empty() || parts.back().face >= 0) parts.push_back(Part{-1, {}});
          if (spaced) parts.back().text += ' ';
          parts.back().text += word;
        } else {
          if (spaced) {
            if (parts.back().face >= 0) parts.push_back(Part{-1, {}});
            parts.back().text += ' ';
          }
          parts.push_back(Part{face, std::string(word)});
        }
      }
    }
    double w = 0;
    for (const Part& part : parts)
      w += part.face < 0 ? measure(part.text) : face_width(others[static_cast<std::size_t>(part.face)], part.text);
    const double line_width = i == 0 ? first_width : rest_width;
    const double slack = std::max(0.0, line_width - w) / k;
    const double left = i == 0 ? 0 : -indent / k;
    const double x = left + (align == Align::Right ? slack : (align == Align::Centre ? slack / 2 : 0));
    if (i > 0 || x != 0) n.push_back(op("Td", {number_operand(x - previous_x), number_operand(i > 0 ? -leading : 0)}));
    const auto spaces = static_cast<double>(std::ranges::count(t, ' '));
    double tw = 0;
    if (align == Align::Justify && justifiable && spaces > 0 && i + 1 < wrapped.size())
      tw = (line_width - w) / k / h / spaces;  // below 0 for a row the typesetter squeezed
    if (encoder.kind != Encoder::Kind::Mixed && tw != word_spacing) {
      n.push_back(op("Tw", {number_operand(tw)}));
      word_spacing = tw;
    }
    // Each line in logical order, drawn from left to right as it is seen.
    for (const Part& part : parts) {
      if (part.face >= 0) {
        const OtherFace& o = others[static_cast<std::size_t>(part.face)];
        const std::optional<std::string> codes = o.metrics.encode(part.text);
        if (!codes) return std::unexpected(EditError::message(fmt::format("\"{}\" can't be shown", part.text)));
        // A size of its own: the next part of the paragraph's face sets its font again.
        n.push_back(op("Tf", {cos::Object::name(o.font), number_operand(o.size)}));
        current_font.clear();
        n.push_back(op("Tj", {cos::Object::string(*codes)}));
        continue;
      }
      if (encoder.kind == Encoder::Kind::Mixed) {
        // Spaces are justified by moves: a space the font lacks has no
        // glyph for word spacing to widen.
        std::vector<Op> shows = encoder.mixed_ops(part.text, z, char_spacing, gap, tw, current_font);
        if (shows.empty() && !part.text.empty())
          return std::unexpected(EditError::message(fmt::format("\"{}\" can't be shown", t)));
        for (Op& o : shows) n.push_back(std::move(o));
        continue;
      }
      auto runs = encoder.runs(part.text);
      if (!runs) return std::unexpected(EditError::message(fmt::format("\"{}\" can't be shown", t)));
      for (Run& run : *runs) {
        if (run.font != current_font) {
          n.push_back(op("Tf", {cos::Object::name(run.font), number_operand(z)}));
          current_font = run.font;
        }
        n.push_back(op("Tj", {cos::Object::string(run.codes)}));
      }
    }
    segments.push_back(Segment{x, x + w / k + tw * spaces * h, -0.12 * z - static_cast<double>(i) * leading});
    previous_x = x;
  }
  n.push_back(op("ET"));
  if (style.underline.value_or(false)) {
    n.push_back(op("q"));
    n.push_back(op("cm", six(start)));
    for (const Op& c : ns.color_ops) n.push_back(op(stroke_of(c.operator_name), c.operands));
    n.push_back(op("w", {number_operand(0.06 * z)}));
    for (const Segment& s : segments) {
      n.push_back(op("m", {number_operand(s.x0), number_operand(s.y)}));
      n.push_back(op("l", {number_operand(s.x1), number_operand(s.y)}));
    }
    n.push_back(op("S"));
    n.push_back(op("Q"));
  }
  n.push_back(op("Q"));

  std::vector<Rect> boxes;
  for (const std::size_t i : paragraph.lines) boxes.push_back((*lines)[i].bbox);
  std::set<std::size_t> removed = coincident_ops(*lines, boxes);
  for (const std::size_t i : paragraph.lines) removed.insert((*lines)[i].ops.begin(), (*lines)[i].ops.end());

  const std::size_t first = l0.ops.empty() ? l0.bt_op : l0.ops.front();
  bool inside = false;
  if (l0.bt_op <= first && first <= ops.size()) {
    for (std::size_t i = l0.bt_op; i < first && !inside; ++i) inside = shows_text(ops[i]) && !removed.contains(i);
  }
  std::size_t at = l0.bt_op;
  if (inside) {
    n.insert(n.begin(), op("ET"));
    for (Op& o : TextState::ops(l0.state)) n.push_back(std::move(o));
    n.push_back(op("BT"));
    n.push_back(op("Tm", six(l0.line_matrix)));
    at = first;
  } else {
    for (Op& o : TextState::ops(l0.start)) n.push_back(std::move(o));
  }

  const cos::Buffer written = content::serialize_ops(n);
  const std::vector<cos::Buffer> bytes = splice(p.pieces, ops, [&](std::size_t i) {
    if (i == at)
      return SpliceChoice{removed.contains(i) ? SpliceChoice::Action::Replace : SpliceChoice::Action::InsertBefore,
                          written};
    if (removed.contains(i)) return detail::removal(ops[i]);
    return SpliceChoice{};
  });
  cos::Object contents = rewritten_contents(doc, p.streams, bytes);
  if (font_added) p.resources.set("Font", cos::Object(p.fonts));
  auto stored = detail::store_page(doc, p, std::move(contents), font_added);
  if (!stored) return std::unexpected(stored.error());
  return notice;
}

EditResult<Notice> rewrite_block_with_limit(cos::Document& doc, std::size_t page, std::size_t block,
                                            const std::optional<std::string>& text, const BlockStyle& style) {
  const std::vector<const fonts::QuarnFont*> faces = fonts::quarn::document_fallback_faces();
  return rewrite_block_with_limit(doc, page, block, text, style, faces);
}

EditResult<Notice> rewrite_block(cos::Document& doc, std::size_t page, std::size_t block,
                                 const std::optional<std::string>& text, const BlockStyle& style) {
  return rewrite_block_with_limit(doc, page, block, text, style);
}

}  // namespace tavrel::edit::text
