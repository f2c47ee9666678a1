// The two text writers: RTF with a colour table of the colours met, and one
// HTML page with its pictures as data addresses.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "numbers.h"
#include "office/writers.h"
#include "platform/base64.h"

namespace tavrel::office {
namespace {

using Bytes3 = std::array<std::uint8_t, 3>;

// Kept out of the format string and passed as an argument, so that fmt does not read its braces as
// fields.
constexpr std::string_view kStyle =
    "body{max-width:46em;margin:2em auto;font-family:sans-serif;line-height:1.45}img{max-width:100%}hr{border:0;"
    "border-top:1px solid #ccc;margin:2em 0}table{border-collapse:collapse;margin:1em 0}td,th{border:1px solid "
    "#999;padding:2px 6px;vertical-align:top}";

// The colours that are not black, each once, in the order first met.
class Colors {
 public:
  // Repeats and black add nothing. Comparison is on the bytes, so two reals that round to the same
  // bytes share one entry.
  void meet(const Rgb& color) {
    const Bytes3 bytes = detail::color_bytes(color);
    if (!detail::is_black(bytes) && number(bytes) == 0) list_.push_back(bytes);
  }
  // From 1; 0 for black.
  std::size_t number(const Bytes3& bytes) const {
    // A colour that was not met also gives 0, the same as black, so meet() must have seen the
    // colours before numbers are asked for.
    const auto it = std::find(list_.begin(), list_.end(), bytes);
    return it == list_.end() ? 0 : static_cast<std::size_t>(it - list_.begin()) + 1;
  }
  const std::vector<Bytes3>& list() const { return list_; }

 private:
  std::vector<Bytes3> list_;
};

// \fs, \b, \i and \cf of RTF character formatting.
std::string rtf_format(const Colors& colors, double size, bool bold, bool italic, const Rgb& color) {
  // RTF counts font sizes in half points: 10 points give \fs20, 10.25 rounds to \fs21.
  std::string out = fmt::format("\\fs{}", detail::half_points(size));
  if (bold) out += "\\b";
  if (italic) out += "\\i";
  // Without \cf the text keeps the default colour, which stands for black here.
  if (const std::size_t n = colors.number(detail::color_bytes(color)); n != 0) out += fmt::format("\\cf{}", n);
  return out;
}

// The style attribute of a colour that is not black.
std::string html_color(const Rgb& color) {
  const Bytes3 bytes = detail::color_bytes(color);
  if (detail::is_black(bytes)) return {};
  return fmt::format(" style=\"color:#{}\"", detail::hex(bytes));
}

std::string html_content(std::string_view text, bool italic, bool strong) {
  // Escaping comes first; done after the tags were added, it would escape them too.
  std::string out = esc(text);
  if (italic) out = "<em>" + out + "</em>";
  if (strong) out = "<strong>" + out + "</strong>";
  return out;
}

}  // namespace

std::string rtf_text(std::string_view text) {
  return detail::map_characters(text, [](std::string& out, char32_t c) {
    if (detail::dropped(c)) return;
    if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      auto unit = [&](std::uint32_t u) { out += fmt::format("\\u{}?", static_cast<std::int16_t>(u)); };
      if (c >= 0x10000) {
        // Beyond the basic plane a character becomes two surrogates: U+1F600 leaves 0xF600, which
        // gives 0xD83D and 0xDE00, written as -10179 and -8704.
        const std::uint32_t v = c - 0x10000;
        unit(0xD800 + (v >> 10));
        unit(0xDC00 + (v & 0x3FF));
      } else {
        unit(c);
      }
    }
  });
}

std::string rtf(std::span<const Page> pages) {
  const std::vector<Item> list = items(pages);
  Colors colors;
  // A pass of its own over the items, because the colour table stands in the header, ahead of the
  // text that refers to it by number.
  for (const Item& item : list) {
    if (const auto* text = std::get_if<Item::Text>(&item.value)) colors.meet(text->block->color);
    if (const auto* t = std::get_if<Item::Table>(&item.value)) {
      for (const auto& row : t->table.rows) {
        for (const Cell& cell : row) colors.meet(cell.color);
      }
    }
  }
  std::string out = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}}\n";
  if (!colors.list().empty()) {
    // The semicolon right after \colortbl leaves entry 0 as the automatic colour, so the first
    // colour listed is number 1, in step with Colors::number().
    out += "{\\colortbl;";
    for (const Bytes3& c : colors.list()) out += fmt::format("\\red{}\\green{}\\blue{};", c[0], c[1], c[2]);
    out += "}\n";
  }
  for (const Item& item : list) {
    if (const auto* text = std::get_if<Item::Text>(&item.value)) {
      const Block& b = *text->block;
      out += "{\\pard" + rtf_format(colors, b.size, b.bold, b.italic, b.color) + " " + rtf_text(b.text) + "\\par}\n";
    } else if (const auto* t = std::get_if<Item::Table>(&item.value)) {
      const Table& table = t->table;
      // Right edges in twips: the next column's position, the last one's x1.
      std::vector<std::int64_t> right;
      for (std::size_t c = 1; c <= table.columns.size(); ++c) {
        // A twip is a twentieth of a point: columns 100, 200, 300 with x1 at 404 give 4000, 6000
        // and 8080.
        right.push_back(detail::round_half_away((c < table.columns.size() ? table.columns[c] : table.x1) * 20));
      }
      for (const auto& row : table.rows) {
        out += "\\trowd\\trgaph108";
        std::uint64_t total = 0;
        for (const Cell& cell : row) {
          // A running count of columns covered so far, with a span of 0 taken as 1. Spans 2 and 1
          // give totals 2 and 3, so the cells end at right[1] and right[2].
          total += std::max<std::uint32_t>(cell.span, 1);
          // The minimum keeps a row whose spans exceed the table at the last edge, and a table
          // without columns gets no \cellx.
          if (!right.empty()) out += fmt::format("\\cellx{}", right[std::min<std::uint64_t>(total, right.size()) - 1]);
        }
        // RTF wants the edges of the whole row defined before the first cell's content, hence a
        // second loop over the same cells.
        for (const Cell& cell : row) {
          out += "{\\intbl" + rtf_format(colors, cell.size, cell.bold, cell.italic, cell.color) + " " +
                 rtf_text(cell.text) + "}\\cell";
        }
        out += "\\row\n";
      }
    } else if (std::holds_alternative<Item::PageBreak>(item.value)) {
      // Pictures have no branch in this chain, so they add nothing to the RTF.
      out += "\\page\n";
    }
  }
  out += "}";
  return out;
}

std::string html(std::span<const Page> pages, std::string_view title) {
  std::string out = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n";
  out += "<title>" + esc(title) + "</title>\n";
  out += fmt::format("<style>{}</style>\n</head>\n<body>\n", kStyle);
  for (const Item& item : items(pages)) {
    if (const auto* text = std::get_if<Item::Text>(&item.value)) {
      const Block& b = *text->block;
      // Level 0 is a paragraph, the others h1 or h2. Bold becomes a strong element just at level
      // 0, since browsers show headings bold by themselves.
      const std::string tag = text->level == 0 ? "p" : fmt::format("h{}", text->level);
      out += fmt::format("<{}{}>{}</{}>\n", tag, html_color(b.color),
                         html_content(b.text, b.italic, text->level == 0 && b.bold), tag);
    } else if (const auto* t = std::get_if<Item::Table>(&item.value)) {
      out += "<table>\n";
      for (const auto& row : t->table.rows) {
        out += "<tr>";
        for (const Cell& cell : row) {
          out += "<td";
          // A span of 0 or 1 needs no attribute, as one column is the HTML default.
          if (cell.span >= 2) out += fmt::format(" colspan=\"{}\"", cell.span);
          out += html_color(cell.color) + ">" + html_content(cell.text, cell.italic, cell.bold) + "</td>";
        }
        out += "</tr>\n";
      }
      out += "</table>\n";
    } else if (const auto* image = std::get_if<Item::Image>(&item.value)) {
      const auto& data = image->image->data;
      // An extension other than jpg is labelled as PNG.
      out += fmt::format("<p><img alt=\"\" src=\"data:{};base64,",
                         image->image->ext == "jpg" ? "image/jpeg" : "image/png");
      out += platform::base64_encode(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
      out += "\"></p>\n";
    } else {
      // What is left of the kinds that items() emits is the page break, shown as a rule.
      out += "<hr>\n";
    }
  }
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace tavrel::office
