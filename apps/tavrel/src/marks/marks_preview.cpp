// The page-marks preview: a schematic of the mark on the page's outline,
// worked out from the draft alone (no document work, no rendering), so it
// follows every change of the form at once.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "marks/marks_dialog.h"
#include "ui/context.h"
#include "ui/i18n.h"
#include "ui/theme.h"

namespace tavrel::desktop::marks_ui {
namespace {

namespace i18n = ui::i18n;

constexpr ui::Color32 kGrey = ui::Color32::rgb(0xa0, 0xa0, 0xa0);
constexpr float kNameSize = 10;

// The colour at `opacity`, premultiplied.
ui::Color32 premultiplied(const engine::Rgb& c, double opacity) {
  const double a = std::clamp(opacity, 0.0, 1.0);
  // The channel is scaled by the opacity before rounding, so it never exceeds the alpha: full red
  // at 0.5 gives red 128 and alpha 128.
  const auto part = [a](double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255 * a)); };
  return {part(c[0]), part(c[1]), part(c[2]), static_cast<std::uint8_t>(std::lround(255 * a))};
}

// A text with its tokens' angle brackets taken out.
std::string without_brackets(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Takes out every doubled bracket, whether or not it belongs to a known token: "<<Page 1>>"
    // becomes "Page 1", while a single "<" stays. The extra step here and the loop's own skip both
    // characters.
    if (i + 1 < text.size() && ((text[i] == '<' && text[i + 1] == '<') || (text[i] == '>' && text[i + 1] == '>'))) {
      ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

// True for an empty text too, so a box never filled in and one holding only spaces or line breaks
// are treated alike.
bool blank(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

// Returns a view into the caller's text, valid only as long as that text is; one that is all white
// space comes back empty.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && blank(text.substr(0, 1))) text.remove_prefix(1);
  while (!text.empty() && blank(text.substr(text.size() - 1))) text.remove_suffix(1);
  return text;
}

}  // namespace

// Takes page sizes, margins and offsets in page units and returns positions inside the preview
// square; preview_row later moves them to the square's place on screen. `picture` is the name to
// show for a file source, and its absence selects the text or colour branch.
Preview preview_of(const MarksDraft& d, std::uint8_t kind, ui::Vec2 page_size,
                   std::optional<std::string_view> picture) {
  // At least 1, so that an empty page size can't cause a division by zero below.
  const float w = std::max(page_size.x, 1.0f);
  const float h = std::max(page_size.y, 1.0f);
  Preview out;
  // The longer side fills kPreviewPage: a page of 612 by 792 is scaled by kPreviewPage / 792,
  // making its width about 0.77 of its height.
  out.scale = kPreviewPage / std::max(w, h);
  const float f = out.scale;
  out.page = ui::Rect::from_center_size({kPreviewSide / 2, kPreviewSide / 2}, {w * f, h * f});
  const ui::Rect& page = out.page;
  const ui::Vec2 centre = page.center();
  const auto shifted = [&] {
    return ui::Vec2{centre.x + static_cast<float>(d.wm_offset[0]) * f,
                    centre.y - static_cast<float>(d.wm_offset[1]) * f};
  };
  if (kind == kHeaderFooter) {
    const float size = std::max(static_cast<float>(d.size) * f, 5.0f);
    const auto margin = [&](std::size_t i) { return static_cast<float>(d.margins[i]) * f; };
    for (std::size_t i = 0; i < 6; ++i) {
      if (blank(d.texts[i])) continue;
      PreviewText t;
      t.text = without_brackets(d.texts[i]);
      t.size = size;
      t.color = premultiplied(d.color, 1);
      // 0 left, 1 centre, 2 right: box 4 gives column 1 and, not being below 3, the footer.
      t.align = static_cast<int>(i % 3);
      t.at.x = t.align == 0 ? page.min.x + margin(2) : t.align == 1 ? centre.x : page.max.x - margin(3);
      t.at.y = i < 3 ? page.min.y + margin(0) : page.max.y - margin(1);
      out.texts.push_back(std::move(t));
    }
  } else if (kind == kWatermark) {
    if (picture) {
      // The picture's own proportions play no part: its place is a square measured on the page's
      // shorter side, so a scale of 0.5 on a drawn page of 200 by 260 gives 100 by 100.
      const float side = static_cast<float>(d.wm_scale) * std::min(page.width(), page.height());
      out.picture = ui::Rect::from_center_size(shifted(), {side, side});
      out.texts.push_back({std::string(*picture), shifted(), 1, kNameSize, kGrey, 0});
    } else {
      std::string_view text = trimmed(d.wm_text);
      if (text.empty()) text = "CONFIDENTIAL";
      PreviewText t;
      t.text = std::string(text);
      if (d.fit) {
        // A fitted text aims at half the diagonal, counting each byte as 0.55 of the size wide. On
        // a drawn page of 300 by 400 the diagonal is 500, so 12 letters get 250 / 6.6, about 38,
        // within the limits of 6 and 80.
        const float diagonal = std::hypot(page.width(), page.height());
        t.size = std::clamp(diagonal * 0.5f / (static_cast<float>(std::max<std::size_t>(text.size(), 1)) * 0.55f), 6.0f,
                            80.0f);
      } else {
        t.size = std::max(static_cast<float>(d.wm_size) * f, 5.0f);
      }
      t.color = premultiplied(d.wm_color, d.wm_opacity);
      t.at = shifted();
      t.rotation = static_cast<float>(d.wm_rotation);
      out.texts.push_back(std::move(t));
    }
  } else if (picture) {
    out.picture = page.shrink(6);
    out.texts.push_back({std::string(*picture), centre, 1, kNameSize, kGrey, 0});
  } else {
    out.fill = premultiplied(d.bg_color, d.bg_opacity);
  }
  return out;
}

std::vector<std::string> preview_captions(const MarksDraft& d, std::size_t page, std::size_t page_count) {
  std::vector<std::string> out;
  out.push_back(i18n::fmt(i18n::t("Preview: page {p} of {n}"),
                          {{"p", std::to_string(page + 1)}, {"n", std::to_string(page_count)}}));
  // Counted by the same expansion that yields the page indexes: even pages from 2 to 9 in a
  // document of 6 are 2, 4 and 6, so 3. A span that ends before it starts counts 0.
  const std::size_t chosen = PageRange::pages(d.range, page_count).size();
  out.push_back(chosen == 1 ? std::string(i18n::t("Applies to 1 page"))
                            : i18n::fmt(i18n::t("Applies to {n} pages"), {{"n", std::to_string(chosen)}}));
  if (d.present) out.emplace_back(i18n::t("Replaces the existing one on those pages."));
  return out;
}

void preview_row(ui::Ui& ui, const Preview& preview, const std::vector<std::string>& captions,
                 const ui::Tokens& colours) {
  ui.horizontal([&](ui::Ui& row) {
    const ui::Rect area = row.allocate_exact_size({kPreviewSide, kPreviewSide});
    ui::Painter p = row.painter();
    const ui::Vec2 origin = area.min;
    const ui::Rect page{preview.page.min + origin, preview.page.max + origin};
    // White goes first so that a translucent fill blends with it as with paper; the outline
    // follows so that the fill can't cover it.
    p.rect_filled(page, {}, ui::Color32::white());
    if (preview.fill) p.rect_filled(page, {}, *preview.fill);
    p.rect_stroke_inside(page, {}, 1, colours.border);
    if (preview.picture)
      p.rect_stroke_inside({preview.picture->min + origin, preview.picture->max + origin}, {}, 1, kGrey);
    ui::Context& ctx = row.ctx();
    // A large offset can push a text outside the square; the clip keeps it off the captions and
    // the rest of the form.
    p.clipped(area, [&] {
      for (const PreviewText& t : preview.texts) {
        // Drawn at whole points so that the font's glyphs are made once per
        // size, not for every fraction a fitted text passes through.
        const ui::FontId font{"proportional", std::max(1.0f, std::round(t.size))};
        std::vector<std::string_view> lines;
        // The `<=` keeps an empty last line, and gives an empty text one line, so `lines` is never
        // empty. "A\nB" yields "A" from 0 and "B" from 2, then stops at 4.
        for (std::size_t at = 0; at <= t.text.size();) {
          const std::size_t end = std::min(t.text.find('\n', at), t.text.size());
          lines.push_back(std::string_view(t.text).substr(at, end - at));
          at = end + 1;
        }
        const float line_height = ctx.text_size(font, "Ag").y;
        const ui::Vec2 anchor = t.at + origin;
        // Centres the block of lines on the anchor: two lines of height 12 start 12 above it.
        float top = anchor.y - line_height * static_cast<float>(lines.size()) / 2;
        if (t.rotation == 0) {
          for (const std::string_view line : lines) {
            const float width = ctx.text_width(font, line);
            const float x = t.align == 0 ? anchor.x : t.align == 1 ? anchor.x - width / 2 : anchor.x - width;
            p.text({x, top}, font, line, t.color);
            top += line_height;
          }
          continue;
        }
        // The toolkit draws no turned text: each character stands upright
        // on the turned line through the text's centre.
        const std::string_view line = lines.front();
        const double turn = t.rotation * 3.14159265358979323846 / 180;
        // The sine is negated because y grows downwards: 45 degrees gives about (0.71, -0.71), a
        // line rising to the right.
        const ui::Vec2 along{static_cast<float>(std::cos(turn)), static_cast<float>(-std::sin(turn))};
        float offset = -ctx.text_width(font, line) / 2;
        // Steps by whole UTF-8 characters: continuation bytes, whose top bits are 10, stay with
        // their lead byte, so a two-byte letter is drawn as one glyph. `offset` runs from minus
        // half the text's width and grows by each glyph's width.
        for (std::size_t i = 0; i < line.size();) {
          std::size_t n = 1;
          while (i + n < line.size() && (static_cast<unsigned char>(line[i + n]) & 0xC0) == 0x80) ++n;
          const std::string_view glyph = line.substr(i, n);
          const float width = ctx.text_width(font, glyph);
          const ui::Vec2 mid{anchor.x + along.x * (offset + width / 2), anchor.y + along.y * (offset + width / 2)};
          p.text({mid.x - width / 2, mid.y - line_height / 2}, font, glyph, t.color);
          offset += width;
          i += n;
        }
      }
    });
    row.add_space(12);
    const ui::Rect column = row.allocate_exact_size({std::max(0.0f, row.available_rect().width()), kPreviewSide});
    row.child(row.make_id("marks-captions"), column, [&](ui::Ui& lines) {
      const ui::FontId body = lines.ctx().style().text_style(ui::TextStyle::Body);
      for (const std::string& caption : captions) lines.label_in(caption, body, colours.text);
    });
  });
}

}  // namespace tavrel::desktop::marks_ui
