// What the added-items sources share among themselves.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "edit/added.h"
#include "edit/error.h"
#include "fonts/outline.h"

namespace tavrel::edit::added {

// Whether the text holds a character of the Arabic range.
bool holds_arabic(std::string_view text);
// The refusal of Arabic text in a build without the Arabic face.
EditError no_arabic_face();
// The refusal of a text the Arabic face can't shape or draw.
EditError arabic_error(const fonts::GlyphError& error, std::string_view text);
// "LVF" and the box's base font name without hyphens: LVFTimesBold.
std::string standard_font_name(const Content::Text& box);
// draw_arabic over lines already wrapped.
EditResult<void> draw_arabic_lines(cos::Document& doc, const Content::Text& box, const std::vector<Line>& lines,
                                   const cos::Dict& existing, cos::Dict& fonts, std::string& content,
                                   const ArabicFace& face);

}  // namespace tavrel::edit::added
