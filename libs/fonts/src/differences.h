// The glyph names that a simple font's encoding dictionary lists in its
// /Differences, shared by the readers of standard faces and font programs.
#pragma once

#include <array>
#include <string>

namespace tavrel::cos {
class Document;
class Dict;
}  // namespace tavrel::cos

namespace tavrel::fonts::pdf {

// The name that /Encoding /Differences gives each code 0-255; empty where it
// gives none (or the font has no such dictionary).
std::array<std::string, 256> difference_names(const cos::Document& doc, const cos::Dict& font);

}  // namespace tavrel::fonts::pdf
