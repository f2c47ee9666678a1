// A news page as word processors write one: a headline over two justified
// columns of Times (or Helvetica) at 9.5 points, words hyphenated at the
// column's edge, each line in marked content of its own and the columns
// drawn interleaved, a line of the left one, then the line beside it in the
// right one. Tagged, the structure tree reads the lines in that drawing
// order, MCID by MCID.
#pragma once

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "fonts/standard.h"
#include "pdf_fixture.h"

namespace tavrel::render::testing {

// Builds a one-page PDF set in two newspaper columns, together with the text expected from it in
// reading order. The paragraphs are first broken into measured lines, with hyphens where a long
// word is split, and then the finished list is halved into two columns. One loop over the rows
// writes the content stream and collects the expected text from the same strings, but the stream
// runs row by row and the expected text column by column. Objects that refer to each other get
// their numbers first and their dictionaries last.
struct NewsPage {
  std::string pdf;
  // The headline, then every line of the left column, then every line of
  // the right one, as drawn, one a line.
  std::string reading;
};

struct NewsLayout {
  // Space between the columns, in points.
  double gutter = 18;
  // Both the measuring and the /BaseFont entry follow this face, so another face moves the line
  // breaks and hyphens, and the expected text with them. The headline stays in Helvetica-Bold.
  fonts::StandardFace face = fonts::StandardFace::TimesRoman;
  // Adds the structure tree and the page's key into it. The marked content with its MCIDs is
  // written either way.
  bool tagged = false;
  // Each line drawn with the space after its last word, as some word
  // processors draw them.
  bool trailing_space = false;
};

// Built on the first call and handed out by reference after that. The text goes into PDF string
// literals unescaped, so it must hold no backslash and no unbalanced parenthesis.
inline const std::vector<std::string>& news_paragraphs() {
  static const std::vector<std::string> paragraphs{
      "Kreate was able to improve margins in the fourth quarter as orders for bridges, tunnels and rail "
      "works picked up across the region, the company said on Thursday, following the Q4 report. In 2024, "
      "earnings forecasts were moderate. The outlook for infrastructure spending had been clouded by higher "
      "interest rates, by delays in public tenders and by a weaker housing market that kept several smaller "
      "contractors on the sidelines for most of the year.",
      "Chief executive Marta Lindqvist told analysts that the order backlog stood at a record level at the "
      "end of December, driven by long-term framework agreements with municipalities and the national "
      "transport agency. She said the group had become more selective in the projects it bids for, "
      "preferring contracts with clear indexation clauses that protect against sudden increases in the "
      "price of steel, concrete and fuel.",
      "Operating profit for the quarter rose to 14.2 million euros from 9.8 million a year earlier, while "
      "revenue grew by eleven per cent. The operating margin improved to 5.9 per cent, the highest level "
      "since the company listed its shares. Analysts had expected a margin of about 5.1 per cent, according "
      "to a poll of six brokers compiled before the release.",
      "The improvement came mainly from the bridge and foundation engineering unit, which completed two "
      "large river crossings ahead of schedule and released provisions that had been set aside for "
      "penalties. The rail segment also contributed, as maintenance contracts signed in the spring began to "
      "generate steady cash flow during the autumn months.",
      "Not every division performed well. The environmental construction business, which handles soil "
      "remediation and water treatment sites, reported a small loss after heavy rainfall in October halted "
      "work at several locations. Management said the delays were temporary and that the affected projects "
      "would be completed during the first half of the coming year.",
      "Investors welcomed the figures. The shares climbed more than seven per cent in early trading in "
      "Helsinki before paring some of the gains in the afternoon. Trading volumes were roughly three times "
      "the daily average of the past month, suggesting that institutional holders were adding to their "
      "positions after a long period of caution.",
      "The board proposed a dividend of 0.42 euros per share, up from 0.38 euros, and said it would "
      "consider additional distributions if the cash position remained strong. Net debt fell during the "
      "quarter thanks to advance payments from clients and a disciplined approach to working capital, which "
      "the finance director described as a priority for the whole organisation.",
      "Looking ahead, the company expects revenue to grow moderately next year and the operating margin to "
      "remain above five per cent. Lindqvist cautioned that the timing of large tenders remains difficult "
      "to predict, and that competition for the biggest contracts has intensified as international builders "
      "return to the Nordic market after years of focusing on their home countries.",
      "Several analysts raised their price targets after the report. One said the backlog now covers almost "
      "eighteen months of production, which gives the group an unusual degree of visibility in a sector "
      "where order books are usually short. Another pointed to the growing share of maintenance work, which "
      "tends to be less cyclical than new construction and carries somewhat higher margins.",
      "The government has promised to increase funding for transport infrastructure over the next decade, "
      "with particular emphasis on rail connections between the largest cities and on the renovation of "
      "ageing bridges. Industry associations estimate that hundreds of structures built in the nineteen "
      "sixties and seventies will need major repairs or replacement within the next fifteen years.",
      "Kreate said it was well placed to benefit from that programme, having invested in specialised "
      "equipment and in training for its engineers. The company employs around fourteen hundred people and "
      "plans to recruit further staff in the coming year, especially project managers and site supervisors "
      "with experience of complex underground works."};
  return paragraphs;
}

// Lines are broken before any is given a place, because the height of the columns is half the list
// and is known only once the last paragraph has been broken.
inline NewsPage news_page(const NewsLayout& layout) {
  constexpr double kSize = 9.5, kLeading = 11.5, kMargin = 54, kIndent = 9, kTop = 740;
  // With the default gutter this is (612 - 108 - 18) / 2 = 243 points.
  const double column = (612 - 2 * kMargin - layout.gutter) / 2;
  auto width = [&](const std::string& s) { return fonts::standard_width(layout.face, s, kSize); };
  struct Line {
    std::string text;
    double indent;
    bool justified;
  };
  std::vector<Line> lines;
  for (const std::string& paragraph : news_paragraphs()) {
    std::istringstream in(paragraph);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    std::string line;
    double indent = kIndent;
    // The index moves on only when a word, or what is left of it, has been placed. A word that
    // does not fit is tried again on the next line, so the column must be wide enough for every
    // word that cannot be broken.
    for (std::size_t i = 0; i < words.size();) {
      const std::string trial = line.empty() ? words[i] : line + " " + words[i];
      if (indent + width(trial) <= column) {
        line = trial;
        ++i;
        continue;
      }
      // A long word is broken after a vowel that a consonant follows, as
      // far along as the line has room for.
      const std::string& w = words[i];
      const std::string before = line.empty() ? "" : line + " ";
      std::size_t cut = 0;
      // At least three characters stay on either side of the hyphen, and words shorter than eight
      // are left whole. The last cut that fits wins: "infrastructure" can give "infra-" (k = 5) or
      // "infrastru-" (k = 9), but not k = 12, which would leave two letters.
      for (std::size_t k = 3; w.size() >= 8 && k + 3 <= w.size(); ++k) {
        const bool vowel = std::string_view("aeiouy").find(w[k - 1]) != std::string_view::npos;
        const bool next = std::string_view("aeiouy").find(w[k]) == std::string_view::npos;
        bool letters = true;
        // Everything up to and including the character after the cut must be a letter, so figures
        // and words already hyphenated are not split past their digit or hyphen. The cast matters
        // because isalpha is undefined for negative values.
        for (std::size_t j = 0; j <= k; ++j) letters &= std::isalpha(static_cast<unsigned char>(w[j])) != 0;
        if (vowel && next && letters && indent + width(before + w.substr(0, k) + "-") <= column) cut = k;
      }
      if (cut > 0) {
        // The head is taken before words[i] is overwritten, since w refers to that same element.
        // The tail then stands as an ordinary word, opens the next line and may be broken again.
        line = before + w.substr(0, cut) + "-";
        words[i] = w.substr(cut);
      }
      // Reached with or without a cut; without one the line simply ends after its last whole word.
      // Only the first line of a paragraph keeps the indent.
      lines.push_back({line, indent, true});
      line.clear();
      indent = 0;
    }
    // The last line of a paragraph keeps its natural width, as usual in justified text.
    lines.push_back({line, indent, false});
  }

  // Rounded up, so an odd line goes to the left column.
  const std::size_t rows = (lines.size() + 1) / 2;
  const std::string headline = "Kreate lifts margins as infrastructure orders grow";
  std::string content = "BT /F2 16 Tf 54 760 Td (" + headline + ") Tj ET\n";
  // The left text starts with the headline and each line brings its own newline in front, so
  // joining the two strings at the end needs no separator and leaves no newline behind.
  std::string left = headline, right;
  std::string kids;
  int mcid = 0;
  for (std::size_t row = 0; row < rows; ++row) {
    for (std::size_t side = 0; side < 2; ++side) {
      const std::size_t n = row + side * rows;
      if (n >= lines.size()) continue;
      const Line& l = lines[n];
      std::size_t spaces = 0;
      for (char c : l.text) spaces += c == ' ';
      // The slack is shared among the spaces: a line without indent that measures 237 points and
      // has 6 spaces gets (243 - 237) / 6 = 1 point each. Zero is written out too, because Tw
      // outlives ET and the previous line's spacing would otherwise carry over.
      const double tw = l.justified && spaces > 0 ? (column - l.indent - width(l.text)) / double(spaces) : 0;
      // The added space is not counted in tw, so the last word still ends at the column's edge and
      // the space hangs beyond it. It also appears in the expected text.
      const std::string drawn = layout.trailing_space ? l.text + " " : l.text;
      const double x = kMargin + double(side) * (column + layout.gutter) + l.indent;
      const double y = kTop - kLeading * double(row);
      char place[96];
      std::snprintf(place, sizeof place, "%.4f Tw 1 0 0 1 %.3f %.3f Tm", tw, x, y);
      // The 9.5 repeats kSize, at which the lines were measured. If the two differ, the justified
      // lines no longer end at the column's edge.
      content +=
          "/P <</MCID " + std::to_string(mcid) + ">> BDC BT /F1 9.5 Tf " + place + " (" + drawn + ") Tj ET EMC\n";
      (side == 0 ? left : right) += "\n" + drawn;
      kids += std::to_string(mcid) + " ";
      ++mcid;
    }
  }

  PdfFixture pdf;
  // Catalog, page tree and page refer to objects added later, or to each other, so their numbers
  // are taken now and their bodies set at the end.
  const int catalog = pdf.reserve();
  const int pages = pdf.reserve();
  const int page = pdf.reserve();
  const int stream = pdf.add_stream("", content);
  // No /Widths array is written, so a reader has to use its own metrics for the standard face.
  const std::string body = "<< /Type /Font /Subtype /Type1 /BaseFont /" +
                           std::string(fonts::standard_face_name(layout.face)) + " /Encoding /WinAnsiEncoding >>";
  const int font = pdf.add(body);
  const int bold = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");
  std::string catalog_entries, page_entries;
  if (layout.tagged) {
    const int root = pdf.reserve();
    const int document = pdf.reserve();
    // Elements are added in MCID order. The one string serves as the document's children and as
    // the parent tree's array, which is indexed by MCID, so the order must hold for both.
    std::string elements;
    for (int k = 0; k < mcid; ++k) {
      elements += std::to_string(pdf.add("<< /Type /StructElem /S /P /P " + std::to_string(document) + " 0 R /Pg " +
                                         std::to_string(page) + " 0 R /K " + std::to_string(k) + " >>")) +
                  " 0 R ";
    }
    pdf.set(root, "<< /Type /StructTreeRoot /K " + std::to_string(document) + " 0 R /ParentTree << /Nums [0 [" +
                      elements + "]] >> /ParentTreeNextKey 1 >>");
    pdf.set(document, "<< /Type /StructElem /S /Document /P " + std::to_string(root) + " 0 R /K [" + elements + "] >>");
    catalog_entries = " /StructTreeRoot " + std::to_string(root) + " 0 R /MarkInfo << /Marked true >>";
    // This 0 is the key under which the parent tree's /Nums holds the page's elements.
    page_entries = " /StructParents 0";
  }
  pdf.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R" + catalog_entries + " >>");
  pdf.set(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
  pdf.set(page, "<< /Type /Page /Parent " + std::to_string(pages) + " 0 R /MediaBox [0 0 612 792] /Contents " +
                    std::to_string(stream) + " 0 R /Resources << /Font << /F1 " + std::to_string(font) + " 0 R /F2 " +
                    std::to_string(bold) + " 0 R >> >>" + page_entries + " >>");
  return {pdf.build(catalog), left + right};
}

}  // namespace tavrel::render::testing
