/*
 * Chooses embedded faces by the script they serve. The functions ending in _in work on a table
 * passed to them, and their namesakes run the same choice on the built-in table. The lists hold
 * pointers into that table, so it must outlive them. A list is ordered by preference, and the
 * functions that return one face take its front, or null when the list is empty.
 */
#include "fonts/faces.h"

#include <algorithm>

#include "faces_embedded.h"

namespace tavrel::fonts {

std::string QuarnFont::name() const {
  std::string out(family);
  out += ' ';
  out += style;
  return out;
}

bool QuarnFont::serves(std::string_view script) const {
  return std::find(scripts.begin(), scripts.end(), script) != scripts.end();
}

namespace quarn {

namespace {

// The faces serving one of the scripts, "Regular" ones first, each group in
// table order.
std::vector<const QuarnFont*> regular_first(std::span<const QuarnFont> table,
                                            std::initializer_list<std::string_view> scripts) {
  auto serves_any = [&](const QuarnFont& f) {
    return std::any_of(scripts.begin(), scripts.end(), [&](std::string_view s) { return f.serves(s); });
  };
  // Two passes keep table order within each group: Bold, Regular, Light, all serving the script,
  // come out as Regular, Bold, Light.
  std::vector<const QuarnFont*> out;
  for (const QuarnFont& f : table)
    if (serves_any(f) && f.style == "Regular") out.push_back(&f);
  // Faces already taken are recognised by address, so a face that serves several of the scripts is
  // listed once.
  for (const QuarnFont& f : table)
    if (serves_any(f) && std::find(out.begin(), out.end(), &f) == out.end()) out.push_back(&f);
  return out;
}

}  // namespace

std::span<const QuarnFont> table() { return detail::quarn_table(); }

std::vector<const QuarnFont*> document_faces_in(std::span<const QuarnFont> table) {
  return regular_first(table, {"Jpan"});
}

std::vector<const QuarnFont*> ui_cjk_fonts_in(std::span<const QuarnFont> table) {
  return regular_first(table, {"Jpan", "Hani", "Hang"});
}

std::vector<const QuarnFont*> ui_arabic_fonts_in(std::span<const QuarnFont> table) {
  return regular_first(table, {"Arab"});
}

const QuarnFont* document_arabic_font_in(std::span<const QuarnFont> table) {
  const auto faces = ui_arabic_fonts_in(table);
  return faces.empty() ? nullptr : faces.front();
}

std::vector<const QuarnFont*> document_faces() { return document_faces_in(table()); }

std::vector<const QuarnFont*> document_fallback_faces() {
  static constexpr std::string_view kScripts[] = {"Latn", "Grek", "Cyrl"};
  // Static because the returned list holds its address, which has to stay valid after the call.
  static const QuarnFont fallback{"Inter", "Regular", kScripts, detail::fallback_face_bytes()};
  std::vector<const QuarnFont*> out = document_faces();
  // Without a Japanese face the list stays empty, which callers report as
  // the face missing from the build.
  if (!out.empty()) out.push_back(&fallback);
  // The fallback goes last, so a caller that tries the faces in order reaches it after every
  // Japanese one.
  return out;
}

const QuarnFont* document_japanese_font() {
  const auto faces = document_faces();
  return faces.empty() ? nullptr : faces.front();
}

std::vector<const QuarnFont*> document_japanese_fonts_for_style() { return document_faces(); }

std::vector<const QuarnFont*> ui_cjk_fonts() { return ui_cjk_fonts_in(table()); }

std::vector<const QuarnFont*> ui_arabic_fonts() { return ui_arabic_fonts_in(table()); }

const QuarnFont* document_arabic_font() { return document_arabic_font_in(table()); }

}  // namespace quarn
}  // namespace tavrel::fonts
