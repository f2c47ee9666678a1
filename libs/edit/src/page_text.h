// What a rewrite of a page's own text works on: the page, working copies of
// its resources and fonts, its content streams joined and parsed exactly as
// the line reader parses them (so that line operation indexes hold), and
// the font rules shared by line and paragraph rewrites.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "content/pieces.h"
#include "edit/text/lines.h"
#include "edit/text/rewrite.h"

namespace tavrel::edit::text::detail {

struct PageText {
  model::Page page;
  cos::Dict resources;  // working copy
  cos::Dict fonts;      // working copy of its /Font
  std::vector<ContentStream> streams;
  content::Pieces pieces;
  content::Parsed parsed;
};

// Fails as the line reader does: a missing page, a page past the budget.
EditResult<PageText> page_text(const cos::Document& doc, std::size_t page);

// The metrics of a font resource of the working font dictionary, when it
// is a dictionary.
std::optional<fonts::pdf::Metrics> font_metrics(const cos::Document& doc, const cos::Dict& fonts,
                                                std::string_view name);

// The codes that show the text in the named font, when it can show it: a
// subset font only with codes the page already shows in it, or whose
// embedded program has their glyphs. When it can't and `usable` is given,
// that gets the characters it can show (as own_characters gives them), so
// that the font is not read twice.
std::optional<std::string> own_codes(const cos::Document& doc, const PageText& page, std::string_view name,
                                     const fonts::pdf::Metrics& metrics, std::string_view text,
                                     std::unordered_set<char32_t>* usable = nullptr);

// The characters of the text that the named font can show, by the same
// rule.
std::unordered_set<char32_t> own_characters(const cos::Document& doc, const PageText& page, std::string_view name,
                                            const fonts::pdf::Metrics& metrics, std::string_view text);

// The standard family that matches a font resource: the one its name
// names, else by its descriptor's fixed-pitch and serif flags, else
// Helvetica.
added::Family face_family(const cos::Document& doc, const cos::Dict& fonts, std::string_view name,
                          std::string_view base_font);

// The resource name "LVEd..." of a base font's standard substitute (its
// dictionary is `fonts::standard_font_dict`).
std::string substitute_name(std::string_view base_font);

// Whether WinAnsi bytes lose a character of the text ("?" for one that is not).
bool win_ansi_loses(std::string_view text, std::string_view bytes);

// Stores the new /Contents, and the working resources when given, in the
// page object.
EditResult<void> store_page(cos::Document& doc, const PageText& page, cos::Object contents, bool with_resources);

// What the quote operators do besides showing: " sets the word and
// character spacing, both move to the next line. Empty for others.
std::vector<content::Op> quote_moves(const content::Op& shown);
// Taking a show operation out: a quote operator leaves its moves behind,
// so that the text after it stays where it was.
SpliceChoice removal(const content::Op& o);

// Tj, TJ, ' and ".
bool shows_text(const content::Op& o);
content::Op op(std::string_view name, std::vector<cos::Object> operands = {});

}  // namespace tavrel::edit::text::detail
